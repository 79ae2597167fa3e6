// The game folder index on a small folder: pods listed by pod.ini, loose
// files, a damaged pod.ini and rebuilds after changes.

#include "platform/Clock.h"
#include "pod/GameFolderIndex.h"
#include "pod/PodTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace podtest;
namespace fs = std::filesystem;

namespace {

// Time stands still here unless a test adds to ticks, so the index's check interval passes at a
// chosen moment and without sleeping.
class FakeClock : public platform::Clock
{
public:
    std::uint32_t TickCount() const override { return ticks; }
    std::int64_t PerfNanos() const override { return 0; }
    platform::LocalDate Today() const override { return {2026, 12, 14}; }
    std::uint32_t ticks = 100000;
};

// Members are built before the constructor body and destroyed after the destructor body, so index
// is constructed before the fake clock is installed and destroyed after the previous one is back.
// The clock must outlive the time it is installed, which the destructor ensures by restoring the
// old pointer first.
class GameFolder : public ::testing::Test
{
protected:
    GameFolder()
    {
        previous = platform::InstallClock(&clock);
        // The process id keeps test processes that run at the same time apart, and the test name
        // separates the tests within one process.
        root = fs::temp_directory_path() / ("ormel-game-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An aborted run never reaches the destructor, so a folder of the same name may still hold
        // old files.
        fs::remove_all(root);
        fs::create_directories(root / "system");
        fs::create_directories(root / "art");
    }
    ~GameFolder() override
    {
        platform::InstallClock(previous);
        fs::remove_all(root);
    }
    void Write(const fs::path& path, const std::vector<uint8_t>& bytes)
    {
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before the index looks. Opening truncates, which lets a test replace pod.ini. A failed
        // open goes unreported, so the parent folder must exist already.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
    }
    static std::string AsText(const std::optional<std::vector<uint8_t>>& bytes)
    {
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }

    FakeClock clock;
    const platform::Clock* previous = nullptr;
    fs::path root;
    GameFolderIndex index;
};

TEST_F(GameFolder, PodsInPodIniOrderThenLooseFiles)
{
    // All four names use up the count of 4: two open, while the one with ".." and the absolute one
    // are counted as not opened.
    Write(root / "pod.ini", Bytes("4\r\nfirst.pod\r\nsystem\\second.pod\r\n..\\outside.pod\r\n/etc/abs.pod\r\n"));
    // The entry name is lower case here and upper case in second.pod, yet both must give the same
    // key for the order of the pods to decide.
    Write(root / "first.pod", MakePod({{"art\\cloudy2.raw", Bytes("first")}}));
    Write(root / "system" / "second.pod",
          MakePod({{"ART\\CLOUDY2.RAW", Bytes("second")}, {"ART\\GLOW.RAW", Bytes("glow")}}));
    Write(root / "art" / "LOOSE.RAW", Bytes("loose!"));
    index.SetGameFolder(root.string());

    EXPECT_EQ(index.GetPodCount(), 2);
    EXPECT_EQ(index.NotOpenedCount(), 2) << "the names that leave the folder are not opened";
    EXPECT_TRUE(index.PodIniFound());
    EXPECT_TRUE(index.GameFolderExists());
    std::string path;
    EXPECT_EQ(AsText(index.ReadFile("ART", "cloudy2.raw", &path)), "first") << "the pod listed first wins";
    // For a packed file the path is that of the pod, for a loose file that of the file itself.
    EXPECT_EQ(path, (root / "first.pod").string());
    EXPECT_EQ(AsText(index.ReadFile("ART", "GLOW.RAW")), "glow");
    EXPECT_EQ(index.GetFileSize("ART", "GLOW.RAW"), 4);
    EXPECT_EQ(AsText(index.ReadFile("ART", "LOOSE.RAW", &path)), "loose!");
    EXPECT_EQ(path, (root / "art" / "LOOSE.RAW").string());
    EXPECT_EQ(index.GetFileSize("ART", "LOOSE.RAW"), 6);
    EXPECT_EQ(index.GetFileSize("ART", "MISSING.RAW"), -1);
    EXPECT_FALSE(index.ReadFile("ART", ""));
    // A key of 32 characters or more is looked for only as a loose file.
    EXPECT_EQ(index.GetFileSize("ART", "ABCDEFGHIJKLMNOPQRSTUVWXYZ.RAW"), -1);
}

TEST_F(GameFolder, ADamagedPodIniOrPodIndexesWhatIsSound)
{
    struct Case
    {
        const char* label;
        std::string ini;
        int pods;
        int notOpened;
    };
    // Names that the count promises but the text lacks are not counted as failures: 9 with one
    // name gives 1 and 0. The binary case passes its length of 4 because its zero byte would
    // otherwise end the string early.
    const Case cases[] = {
        {"no count", "garbage\r\nfirst.pod\r\n", 0, 0},
        {"count beyond the names", "9\r\nfirst.pod\r\n", 1, 0},
        {"negative count", "-3\r\nfirst.pod\r\n", 0, 0},
        {"a damaged pod", "2\r\nfirst.pod\r\nbad.pod\r\n", 1, 1},
        {"binary", std::string("\x01\xff\x00\x02", 4), 0, 0},
    };
    Write(root / "first.pod", MakePod({{"ART\\A.RAW", Bytes("a")}}));
    std::vector<uint8_t> bad = MakePod({{"ART\\B.RAW", Bytes("b")}});
    PutU32(bad, 84 + 32, 1000); // the entry passes the end of the file
    Write(root / "bad.pod", bad);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(root / "pod.ini", Bytes(c.ini));
        GameFolderIndex fresh;
        fresh.SetGameFolder(root.string());
        EXPECT_EQ(fresh.GetPodCount(), c.pods);
        EXPECT_EQ(fresh.NotOpenedCount(), c.notOpened);
        // B.RAW is only in bad.pod, so this also shows that a pod with a damaged entry adds
        // nothing to the index.
        EXPECT_FALSE(fresh.ReadFile("ART", "B.RAW"));
    }
}

TEST_F(GameFolder, WithoutPodIniTheSystemPodsAreIndexed)
{
    // Both pods hold the same key, so the text that comes back tells which was indexed first;
    // ui.pod is written first so that creation order does not favour the expected answer.
    Write(root / "system" / "ui.pod", MakePod({{"ART\\UI.RAW", Bytes("ui")}}));
    Write(root / "system" / "game.pod", MakePod({{"ART\\UI.RAW", Bytes("game")}}));
    index.SetGameFolder(root.string());
    EXPECT_FALSE(index.PodIniFound());
    EXPECT_EQ(index.GetPodCount(), 2);
    EXPECT_EQ(index.NotOpenedCount(), 2);
    EXPECT_EQ(AsText(index.ReadFile("ART", "UI.RAW")), "game") << "game.pod comes before ui.pod";
}

TEST_F(GameFolder, AChangedLooseFileRebuildsAfterTheCheckInterval)
{
    Write(root / "pod.ini", Bytes("0\r\n"));
    index.SetGameFolder(root.string());
    EXPECT_EQ(index.GetFileSize("ART", "NEW.RAW"), -1);
    // Taken after a first lookup, so the initial build is already in the number.
    const uint32_t generation = index.GetGeneration();
    Write(root / "art" / "NEW.RAW", Bytes("new"));
    clock.ticks += 1000;
    EXPECT_EQ(index.GetFileSize("ART", "NEW.RAW"), -1) << "within 2,000 ms the old answer stands";
    EXPECT_EQ(index.GetGeneration(), generation);
    // Now 2,500 ms have passed since the folder was set but only 1,500 since the last lookup, so a
    // lookup within the interval must not start it again.
    clock.ticks += 1500;
    EXPECT_EQ(index.GetFileSize("ART", "NEW.RAW"), 3);
    EXPECT_EQ(index.GetGeneration(), generation + 1);
    // Another folder starts again.
    index.SetGameFolder("");
    // The clock has not moved since NEW.RAW was found, so changing the folder must drop the old
    // answers without waiting for the interval.
    EXPECT_EQ(index.GetFileSize("ART", "NEW.RAW"), -1);
    EXPECT_FALSE(index.GameFolderExists());
}

TEST(GameFolderHelpers, PathsKeysAndIniNames)
{
    EXPECT_EQ(GameFolderPath("D:\\GAME\\", "C:\\X.POD"), "C:\\X.POD");
    EXPECT_EQ(GameFolderPath("/game", "\\X.POD"), "/X.POD");
    EXPECT_EQ(GameFolderPath("/game/", "ART"), "/game/ART");
    EXPECT_EQ(GameFolderPath("/game", "system\\ui.pod"), "/game/system/ui.pod");
    EXPECT_EQ(GameFolderPath("", "ART"), "ART");
    EXPECT_EQ(MakeGameFileKey("art", "cloudy2.raw", false), "ART\\CLOUDY2.RAW");
    // With true the name brings its own folder and "art" is left out.
    EXPECT_EQ(MakeGameFileKey("art", "ui\\x.raw", true), "UI\\X.RAW");
    EXPECT_EQ(MakeGameFileKey("", "x.raw", false), "X.RAW");
    EXPECT_FALSE(MakeGameFileKey("art", "", false));
    EXPECT_FALSE(MakeGameFileKey("art", std::string(300, 'a'), false));
    EXPECT_EQ(HashDjb2(""), 5381u);
    EXPECT_EQ(HashDjb2("A"), 5381u * 33 + 'A');

    std::string many = "600";
    for (int i = 0; i < 600; ++i)
        many += " p" + std::to_string(i) + ".pod";
    const PodIniList list = ParsePodIni(many);
    // The list stops at 499 names and counts the rest: 600 - 499 = 101.
    EXPECT_EQ(list.names.size(), 499u);
    EXPECT_EQ(list.dropped, 101);
    const PodIniList longName = ParsePodIni("2 " + std::string(100, 'x'));
    ASSERT_EQ(longName.names.size(), 2u) << "a longer word is read in pieces of 79";
    // The 100 characters split into 79 and 21, and each piece uses up one of the count of 2.
    EXPECT_EQ(longName.names[1], std::string(21, 'x'));
}

} // namespace
