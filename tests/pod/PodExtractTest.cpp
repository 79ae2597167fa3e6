// The track list of View POD, extraction into the Art and Models folders,
// editable copies and the two pod readers for Write POD.

#include "pod/PodExtract.h"

#include "platform/FileOps.h"
#include "pod/PodNames.h"
#include "pod/PodTestSupport.h"
#include "support/PlainUserFileRights.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace podtest;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Situation(const std::string& trackName)
{
    return Bytes("X.lvl\r\n!Race Track Name\r\n" + trackName + "\r\n");
}

TEST(ListPodTracks, ListsNamesInDirectoryOrderAndReportsShortNameClashes)
{
    PodFile file;
    file.OpenBytes(MakePod({{"WORLD\\CANYONA1.SIT", Situation("Canyon One")},
                            {"ART\\X.RAW", Bytes("x")},
                            {"WORLD\\CANYONA2.SI3", Situation("Canyon Two, a name longer than thirty-one")},
                            {"WORLD\\CANYON1.SI2", Situation("Plain 1")},
                            {"WORLD\\CANYON2.SIT", Situation("Plain 2")}}));
    PodTrackList tracks;
    std::string report;
    ASSERT_EQ(ListPodTracks(file, tracks, report), 4);
    EXPECT_EQ(tracks.names[0], "Canyon One");
    EXPECT_EQ(tracks.names[1], "Canyon Two, a name longer than ") << "31 characters";
    EXPECT_EQ(tracks.baseNames[2], "CANYON1");
    EXPECT_EQ(report, "Tracks \"CANYONA1\" and \"CANYONA2\" share their first 7 characters. Under the original "
                      "8.3 UI\\ naming they would resolve to the same UI\\ picture and icon.\r\n");

    std::vector<Item> many;
    for (int i = 0; i < 150; ++i)
        many.push_back({"WORLD\\T" + std::to_string(i) + ".SIT", Situation("T")});
    PodFile big;
    big.OpenBytes(MakePod(many));
    EXPECT_EQ(ListPodTracks(big, tracks, report), 100);

    PodFile none;
    none.OpenBytes(MakePod({{"ART\\X.RAW", Bytes("x")}}));
    EXPECT_EQ(ListPodTracks(none, tracks, report), 0);
    PodFile junk;
    junk.OpenBytes(Bytes("not a pod"));
    EXPECT_EQ(ListPodTracks(junk, tracks, report), 0);
}

class Extraction : public ::testing::Test
{
protected:
    Extraction()
    {
        root = fs::temp_directory_path() / ("ormel-extract-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "art");
        fs::create_directories(root / "models");
        fs::create_directories(root / "outside");
    }
    ~Extraction() override { fs::remove_all(root); }

    void UsePod(const std::vector<Item>& items)
    {
        const std::vector<uint8_t> bytes = MakePod(items);
        const fs::path pod = root / "track.pod";
        std::ofstream(pod, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        PodFile file;
        file.OpenBytes(bytes);
        PodDirectory directory;
        std::string error;
        ASSERT_TRUE(ReadPodDirectory(file, directory, error));
        track.podDirectory = directory.entries;
        track.sourcePath = pod.string();
    }
    int Extract(ExtractionReport& report, bool editable = false)
    {
        return track.ExtractPodComponents((root / "art").string(), (root / "models").string(), report,
                                          kExtractReportSize, editable);
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names of the folder's files, sorted.
    static std::vector<std::string> Names(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root;
    CTrackPOD track;
};

TEST_F(Extraction, HostileNamesWriteNothingOutsideTheFoldersAndAreReported)
{
    fs::create_symlink(root / "outside" / "planted.raw", root / "art" / "PLANTED.RAW");
    fs::create_directory_symlink(root / "outside", root / "art" / "LINKED");
    UsePod({{"ART\\..\\..\\X.RAW", Bytes("a")},
            {"ART\\C:\\X.RAW", Bytes("b")},
            {"ART\\/etc/x", Bytes("c")},
            {"ART\\PLANTED.RAW", Bytes("d")},
            {"ART\\LINKED\\Y.RAW", Bytes("e")},
            {"ART\\GOOD.RAW", Bytes("f")},
            {"MODELS\\BOX.BIN", Bytes("g")},
            {"DATA\\SKIP.TXT", Bytes("h")}});
    ExtractionReport report;
    EXPECT_EQ(Extract(report), 2);
    EXPECT_EQ(report.unwrittenLines, 5);
    EXPECT_EQ(report.unwritten,
              "ART\\..\\..\\X.RAW (could not write)\nART\\C:\\X.RAW (could not write)\nART\\/etc/x "
              "(could not write)\nART\\PLANTED.RAW (could not write)\nART\\LINKED\\Y.RAW (could not "
              "write)\n");
    EXPECT_EQ(report.differing, "");
    EXPECT_FALSE(fs::exists(root / "outside" / "planted.raw"));
    EXPECT_FALSE(fs::exists(root / "outside" / "Y.RAW"));
    EXPECT_FALSE(fs::exists(root / "X.RAW"));
    EXPECT_EQ(Read(root / "art" / "GOOD.RAW"), "f");
    EXPECT_EQ(Read(root / "models" / "BOX.BIN"), "g");
    EXPECT_FALSE(fs::exists(root / "art" / "SKIP.TXT"));

    // A second extraction replaces nothing: equal files are passed over, a
    // changed one is reported and kept.
    std::ofstream(root / "art" / "GOOD.RAW") << "mine";
    EXPECT_EQ(Extract(report), 0);
    EXPECT_EQ(Read(root / "art" / "GOOD.RAW"), "mine");
    EXPECT_NE(report.differing.find("ART\\GOOD.RAW\n"), std::string::npos);
    EXPECT_EQ(report.differing.find("MODELS\\BOX.BIN"), std::string::npos);
}

TEST_F(Extraction, AnHDPictureWaitsWhenYourLegacyCompanionDiffers)
{
    std::ofstream(root / "art" / "ROCK.RAW") << "yours";
    UsePod({{"ART\\ROCK.PNG", Bytes("png")}, {"ART\\ROCK.RAW", Bytes("pods")}});
    ExtractionReport report;
    EXPECT_EQ(Extract(report), 0);
    EXPECT_EQ(report.differing, "ART\\ROCK.PNG (not copied: your ROCK.RAW differs)\nART\\ROCK.RAW\n");
    EXPECT_FALSE(fs::exists(root / "art" / "ROCK.PNG"));
    EXPECT_EQ(report.differingLines, 2);
}

TEST_F(Extraction, YourFilesInAnotherLetterCaseAreTheFilesOfThatName)
{
    // The program finds its files with letter case ignored, so grass.raw is
    // GRASS.RAW: extraction neither writes beside it nor overlooks it.
    auto write = [](const fs::path& path, const std::string& text) { std::ofstream(path) << text; };
    fs::create_directories(root / "art" / "tiles");
    write(root / "art" / "grass.raw", "mine");
    write(root / "art" / "rock.raw", "rock");
    write(root / "art" / "tiles" / "Stone.Raw", "my stone");
    write(root / "models" / "box.bin", "my box");
    write(root / "models" / "tree.bin", "tree");
    // Your legacy art is older than the pod: a picture beside it takes its time.
    const fs::file_time_type older = fs::last_write_time(root / "art" / "rock.raw") - std::chrono::hours(48);
    fs::last_write_time(root / "art" / "rock.raw", older);
    auto tree = std::make_unique<CTrackModel>();
    tree->Reset("MODELS\\TREE.BIN");
    track.models.Set(0, std::move(tree));
    UsePod({{"ART\\GRASS.PNG", Bytes("png")},
            {"ART\\GRASS.RAW", Bytes("pods")},
            {"ART\\ROCK.RAW", Bytes("rock")},
            {"ART\\ROCK.PNG", Bytes("rock png")},
            {"ART\\TILES\\STONE.RAW", Bytes("stone")},
            {"MODELS\\BOX.BIN", Bytes("box")},
            {"MODELS\\TREE.BIN", Bytes("tree")}});
    ExtractionReport report;
    EXPECT_EQ(Extract(report), 1);
    EXPECT_EQ(report.differing, "ART\\GRASS.PNG (not copied: your grass.raw differs)\nART\\GRASS.RAW\n"
                                "ART\\TILES\\STONE.RAW\nMODELS\\BOX.BIN\n");
    EXPECT_EQ(report.differingLines, 4);

    auto names = [](const fs::path& folder) {
        std::vector<std::string> out;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
            out.push_back(fs::relative(entry.path(), folder).string());
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(root / "art"),
              (std::vector<std::string>{"ROCK.PNG", "grass.raw", "rock.raw", "tiles", "tiles/Stone.Raw"}));
    EXPECT_EQ(names(root / "models"), (std::vector<std::string>{"box.bin", "tree.bin"}));
    EXPECT_EQ(Read(root / "art" / "grass.raw"), "mine");
    EXPECT_EQ(Read(root / "art" / "tiles" / "Stone.Raw"), "my stone");
    EXPECT_EQ(Read(root / "models" / "box.bin"), "my box");
    EXPECT_EQ(Read(root / "art" / "ROCK.PNG"), "rock png");
    EXPECT_EQ(fs::last_write_time(root / "art" / "ROCK.PNG"), older);
    EXPECT_EQ(track.models.Get(0)->GetSourcePath(), (root / "models" / "tree.bin").string());

    // The same again: nothing is written, the same files are reported.
    EXPECT_EQ(Extract(report), 0);
    EXPECT_EQ(names(root / "art").size(), 5u);
    EXPECT_EQ(report.differing, "ART\\GRASS.PNG (not copied: your grass.raw differs)\nART\\GRASS.RAW\n"
                                "ART\\TILES\\STONE.RAW\nMODELS\\BOX.BIN\n");
}

// The folders are listed once for the whole extraction, and each file it
// writes joins that listing: a name in another letter case is the file of
// that name whether it was there before or was written a moment ago.
TEST_F(Extraction, NamesInAnotherLetterCaseWrittenEarlierInTheSameRunAreTheFilesOfThatName)
{
    std::ofstream(root / "art" / "grass.raw") << "mine";
    std::ofstream(root / "models" / "box.bin") << "my box";
    auto tree = std::make_unique<CTrackModel>();
    tree->Reset("MODELS\\MY.TREE");
    track.models.Set(0, std::move(tree));
    UsePod({{"ART\\GRASS.RAW", Bytes("pods")},
            {"ART\\ROCK.RAW", Bytes("rock")},
            {"ART\\rock.raw", Bytes("another rock")},
            {"ART\\Rock.Raw", Bytes("rock")},
            // Its legacy companion is the one written above: it is copied.
            {"ART\\ROCK.PNG", Bytes("rock png")},
            {"ART\\sand.png", Bytes("sand png")},
            {"ART\\SAND.PNG", Bytes("other sand png")},
            {"MODELS\\BOX.BIN", Bytes("box")},
            {"MODELS\\MY.TREE", Bytes("tree")},
            {"MODELS\\my.tree.bin", Bytes("another tree")},
            {"MODELS\\my.tree.srf", Bytes("tree mesh")},
            // The tree's mesh beside it is the one written above.
            {"MODELS\\MY.SRF", Bytes("base mesh")}});
    ExtractionReport report;
    EXPECT_EQ(Extract(report), 6);
    EXPECT_EQ(report.differing, "ART\\GRASS.RAW\nART\\rock.raw\nART\\SAND.PNG\nMODELS\\BOX.BIN\n"
                                "MODELS\\my.tree.bin\nMODELS\\MY.SRF (your my.tree.srf differs)\n");
    EXPECT_EQ(report.unwritten, "");
    EXPECT_EQ(Names(root / "art"),
              (std::vector<std::string>{"ROCK.PNG", "ROCK.RAW", "grass.raw", "sand.png"}));
    EXPECT_EQ(Names(root / "models"),
              (std::vector<std::string>{"MY.SRF", "MY.TREE.bin", "box.bin", "my.tree.srf"}));
    EXPECT_EQ(Read(root / "art" / "ROCK.RAW"), "rock");
    EXPECT_EQ(Read(root / "models" / "MY.TREE.bin"), "tree");
    EXPECT_EQ(track.models.Get(0)->FindSurfaceMeshFile(), (root / "models" / "my.tree.srf").string());

    // The same again, listed anew: nothing is written, the same is told.
    EXPECT_EQ(Extract(report), 0);
    EXPECT_EQ(report.differing, "ART\\GRASS.RAW\nART\\rock.raw\nART\\SAND.PNG\nMODELS\\BOX.BIN\n"
                                "MODELS\\my.tree.bin\nMODELS\\MY.SRF (your my.tree.srf differs)\n");
}

// Another program may make a file in the folder while the extraction runs,
// after the folder was listed: the exclusive create refuses its name, the
// entry is told as not written, and the folder is listed again, so a later
// entry of that name in another letter case finds the file too.
TEST_F(Extraction, AFileMadeMeanwhileByAnotherProgramIsNeverReplaced)
{
    struct PlantOnCommit
    {
        PlantOnCommit()
        {
            platform::SetNoReplaceCalls({[](int folder, const char* from, const char* to) {
                if (std::string_view(to) == "B.RAW") {
                    const int fd = ::openat(folder, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    if (fd >= 0) {
                        [[maybe_unused]] const ssize_t n = ::write(fd, "theirs", 6);
                        ::close(fd);
                    }
                }
                return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
            }});
        }
        ~PlantOnCommit() { platform::SetNoReplaceCalls({}); }
    } plant;
    UsePod({{"ART\\A.RAW", Bytes("a")},
            {"ART\\B.RAW", Bytes("b")},
            {"ART\\b.raw", Bytes("b")},
            {"ART\\C.RAW", Bytes("c")}});
    ExtractionReport report;
    EXPECT_EQ(Extract(report), 2);
    EXPECT_EQ(report.unwritten, "ART\\B.RAW (could not write)\n");
    EXPECT_EQ(report.differing, "ART\\b.raw\n");
    EXPECT_EQ(Read(root / "art" / "B.RAW"), "theirs");
    EXPECT_EQ(Names(root / "art"), (std::vector<std::string>{"A.RAW", "B.RAW", "C.RAW"}));
}

TEST_F(Extraction, AModelNamedWithoutAnExtensionIsCopiedAsTheBinFileTheLoaderFinds)
{
    std::ofstream(root / "models" / "rock.bin") << "my rock";
    for (long slot : {0, 1}) {
        auto model = std::make_unique<CTrackModel>();
        model->Reset(slot == 0 ? "MODELS\\TREE" : "MODELS\\ROCK");
        track.models.Set(slot, std::move(model));
    }
    UsePod({{"MODELS\\TREE", Bytes("tree")},
            {"MODELS\\TREE.SRF", Bytes("mesh")},
            {"MODELS\\ROCK", Bytes("rock")},
            {"MODELS\\BUSH.BIN", Bytes("bush")}});
    ExtractionReport report;
    EXPECT_EQ(Extract(report), 3);
    // Your rock.bin is the file of that name: it is reported, not written beside.
    EXPECT_EQ(report.differing, "MODELS\\ROCK\n");
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "models"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BUSH.BIN", "TREE.SRF", "TREE.bin", "rock.bin"}));
    EXPECT_EQ(Read(root / "models" / "TREE.bin"), "tree");
    EXPECT_EQ(Read(root / "models" / "rock.bin"), "my rock");
    EXPECT_EQ(track.models.Get(0)->GetSourcePath(), (root / "models" / "TREE.bin").string());

    // The same again: the copy is found under its .bin name.
    EXPECT_EQ(Extract(report), 0);
    EXPECT_EQ(report.differing, "MODELS\\ROCK\n");
}

TEST_F(Extraction, ATrackModelIsCopiedUnderTheNameTheLoaderOpens)
{
    // A model's name is its file's title up to the last dot, so it may hold a
    // dot of its own; the loader then opens the name with ".bin" added.
    const char* const names[] = {"MODELS\\MY.TREE", "MODELS\\A.B.C", "MODELS\\SKY.BIN", "MODELS\\ROCK.Bin"};
    std::vector<Item> items;
    for (long slot = 0; slot < long(std::size(names)); ++slot) {
        auto model = std::make_unique<CTrackModel>();
        model->Reset(names[slot]);
        track.models.Set(slot, std::move(model));
        items.push_back({names[slot], Bytes(std::string("model ") + names[slot])});
    }
    // Entries no model of the track names keep their names.
    items.push_back({"MODELS\\MY.TREE.SRF", Bytes("mesh")});
    items.push_back({"MODELS\\NOTES.TXT", Bytes("notes")});
    UsePod(items);
    ExtractionReport report;
    EXPECT_EQ(Extract(report), 6);
    EXPECT_EQ(report.differing, "");

    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "models"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"A.B.C.bin", "MY.TREE.SRF", "MY.TREE.bin", "NOTES.TXT",
                                               "ROCK.Bin", "SKY.BIN"}));
    for (long slot = 0; slot < long(std::size(names)); ++slot) {
        SCOPED_TRACE(names[slot]);
        const std::optional<std::string> opened =
            trackart::FindModelFile(track, (root / "models").string(), names[slot]);
        ASSERT_TRUE(opened);
        EXPECT_EQ(Read(*opened), std::string("model ") + names[slot]);
        EXPECT_EQ(track.models.Get(slot)->GetSourcePath(), *opened);
    }

    // The same again: each copy is found under that name and nothing is written.
    EXPECT_EQ(Extract(report), 0);
    EXPECT_EQ(report.differing, "");
}

// The pod holds a model's surface mesh under the model's base name, the name
// up to its first dot, while the model looks for it beside its file under the
// file's own name: the mesh is copied there too, never over a file that is.
TEST_F(Extraction, ASurfaceMeshIsAlsoCopiedWhereEachModelOfItsBaseNameLooksForIt)
{
    const char* const names[] = {"MODELS\\MY.TREE", "MODELS\\MY.ROCK", "MODELS\\MY", "MODELS\\OAK"};
    std::vector<Item> items{{"MODELS\\MY.SRF", Bytes("mesh")}};
    for (long slot = 0; slot < long(std::size(names)); ++slot) {
        auto model = std::make_unique<CTrackModel>();
        model->Reset(names[slot]);
        track.models.Set(slot, std::move(model));
        items.push_back({names[slot], Bytes(std::string("model ") + names[slot])});
    }
    // A mesh of your own where the rock looks for one.
    std::ofstream(root / "models" / "my.rock.srf") << "my mesh";
    UsePod(items);
    ExtractionReport report;
    EXPECT_EQ(Extract(report), 6);
    EXPECT_EQ(report.differing, "MODELS\\MY.SRF (your my.rock.srf differs)\n");
    EXPECT_EQ(report.differingLines, 1);
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "models"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"MY.ROCK.bin", "MY.SRF", "MY.TREE.SRF", "MY.TREE.bin",
                                               "MY.bin", "OAK.bin", "my.rock.srf"}));
    EXPECT_EQ(Read(root / "models" / "MY.TREE.SRF"), "mesh");
    EXPECT_EQ(Read(root / "models" / "my.rock.srf"), "my mesh");
    EXPECT_EQ(track.models.Get(0)->FindSurfaceMeshFile(), (root / "models" / "MY.TREE.SRF").string());
    EXPECT_EQ(track.models.Get(2)->FindSurfaceMeshFile(), (root / "models" / "MY.SRF").string());
    EXPECT_FALSE(track.models.Get(3)->FindSurfaceMeshFile());

    // The same again: nothing is written.
    EXPECT_EQ(Extract(report), 0);
    EXPECT_EQ(report.differing, "MODELS\\MY.SRF (your my.rock.srf differs)\n");
}

// A file that could not be written is listed apart from your copies, each
// pod entry once; a surface mesh's line names the models left without one.
// What stands in the way is a folder of that name, which no user can write
// through, root included.
TEST_F(Extraction, FilesThatCouldNotBeWrittenAreListedApartOnceEach)
{
    const struct
    {
        std::vector<const char*> inTheWay;
        const char* unwritten;
        bool treeHasMesh;
    } cases[] = {
        {{"MY.SRF", "MY.TREE.SRF"},
         "MODELS\\MY.SRF (could not write: MODELS\\MY.TREE will have no surface mesh)\n",
         false},
        {{"MY.TREE.SRF"},
         "MODELS\\MY.SRF (could not write MY.TREE.SRF: MODELS\\MY.TREE will have no surface mesh)\n",
         false},
        {{"MY.SRF"}, "MODELS\\MY.SRF (could not write)\n", true},
        {{"MY.TREE.bin", "MY.SRF"},
         "MODELS\\MY.TREE (could not write)\nMODELS\\MY.SRF (could not write: MODELS\\MY.TREE will have no "
         "surface mesh)\n",
         false},
    };
    for (const auto& c : cases) {
        for (bool editable : {false, true}) {
            SCOPED_TRACE(std::string(c.inTheWay.back()) + (editable ? ", editable" : ""));
            fs::remove_all(root / "art");
            fs::remove_all(root / "models");
            fs::create_directories(root / "art");
            fs::create_directories(root / "models");
            for (const char* name : c.inTheWay)
                fs::create_directories(root / "models" / name);
            // Your own grass differs from the pod's; your oak is the pod's.
            std::ofstream(root / "art" / "GRASS.RAW") << "mine";
            std::ofstream(root / "models" / "OAK.bin") << "oak";
            for (long slot : {0, 1}) {
                auto model = std::make_unique<CTrackModel>();
                model->Reset(slot == 0 ? "MODELS\\MY.TREE" : "MODELS\\OAK");
                model->SetPodSurfaceMesh(slot == 0);
                track.models.Set(slot, std::move(model));
            }
            UsePod({{"ART\\GRASS.RAW", Bytes("pods")},
                    {"MODELS\\MY.TREE", Bytes("tree")},
                    {"MODELS\\MY.SRF", Bytes("mesh")},
                    {"MODELS\\OAK", Bytes("oak")}});
            ExtractionReport report;
            Extract(report, editable);
            EXPECT_EQ(report.differing, "ART\\GRASS.RAW\n");
            EXPECT_EQ(report.differingLines, 1);
            EXPECT_EQ(report.unwritten, c.unwritten);
            EXPECT_EQ(report.unwrittenLines,
                      std::count(report.unwritten.begin(), report.unwritten.end(), '\n'));
            // Nothing was written through what stood in the way.
            for (const char* name : c.inTheWay)
                EXPECT_TRUE(fs::is_directory(root / "models" / name)) << name;
            const CTrackModel* tree = track.models.Get(0);
            EXPECT_EQ(tree->FindSurfaceMeshFile().has_value(), c.treeHasMesh);
            // An editable track shows no mesh it does not have.
            if (editable) {
                EXPECT_EQ(tree->HasSurfaceMesh(), c.treeHasMesh);
            }
        }
    }
}

// A folder the user may write into but not list (mode 0333, met as a user
// other than root): a file of an entry's name in another letter case may be
// there unseen, so no file is made in it and each entry that would be is
// listed as not written. A file under the entry's own spelling is found
// without a listing, as before.
TEST_F(Extraction, NoFileIsMadeInAFolderThatCannotBeListed)
{
    const struct
    {
        const char* what;
        const char* unlisted; // below root
        std::vector<std::pair<std::string, std::string>> yours; // below root, with their text
        const char* model;    // a model of the track, or none
        std::vector<Item> pod;
        int written;
        const char* differing;
        const char* unwritten;
    } cases[] = {
        // The track's blank stand-in and its palette are left out, as ever.
        {"your Grass.raw in Art",
         "art",
         {{"art/Grass.raw", "mine"}},
         nullptr,
         {{"ART\\KEEPME.ACT", std::vector<uint8_t>(768, 7)},
          {"ART\\KEEPME.RAW", std::vector<uint8_t>(4096, 0)},
          {"ART\\GRASS.RAW", Bytes("pods")},
          {"ART\\ROCK.RAW", Bytes("rock")},
          {"MODELS\\BOX.BIN", Bytes("box")}},
         1,
         "",
         "ART\\GRASS.RAW (could not write)\nART\\ROCK.RAW (could not write)\n"},
        {"a folder inside Art",
         "art/tiles",
         {{"art/tiles/Stone.raw", "mine"}},
         nullptr,
         {{"ART\\TILES\\STONE.RAW", Bytes("stone")}, {"ART\\GRASS.RAW", Bytes("grass")}},
         1,
         "",
         "ART\\TILES\\STONE.RAW (could not write)\n"},
        {"your files under the pod's own names",
         "art",
         {{"art/GRASS.RAW", "mine"}, {"art/ROCK.RAW", "rock"}},
         nullptr,
         {{"ART\\GRASS.RAW", Bytes("pods")}, {"ART\\ROCK.RAW", Bytes("rock")}},
         0,
         "ART\\GRASS.RAW\n",
         ""},
        {"a mesh beside your copy of a model",
         "models",
         {{"models/MY.TREE.bin", "tree"}, {"models/my.tree.srf", "my mesh"}},
         "MODELS\\MY.TREE",
         {{"MODELS\\MY.TREE", Bytes("tree")}, {"MODELS\\MY.SRF", Bytes("mesh")}},
         0,
         "",
         "MODELS\\MY.SRF (could not write: MODELS\\MY.TREE will have no surface mesh)\n"},
    };
    for (const auto& c : cases) {
        for (const bool editable : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (editable ? ", editable" : ""));
            for (const char* folder : {"art", "models"}) {
                fs::remove_all(root / folder);
                fs::create_directories(root / folder);
            }
            const fs::path unlisted = root / c.unlisted;
            fs::create_directories(unlisted);
            for (const auto& [name, text] : c.yours)
                std::ofstream(root / name) << text;
            track.worldName = "KEEPME";
            track.models.Set(0, nullptr);
            if (c.model) {
                auto model = std::make_unique<CTrackModel>();
                model->Reset(c.model);
                track.models.Set(0, std::move(model));
            }
            UsePod(c.pod);
            ExtractionReport report;
            int written = -1;
            ASSERT_TRUE(WithFolderUnlisted(unlisted, [&] { written = Extract(report, editable); }))
                << "the folder can be listed";
            EXPECT_EQ(written, c.written);
            EXPECT_EQ(report.differing, c.differing);
            EXPECT_EQ(report.unwritten, c.unwritten);
            EXPECT_EQ(report.unwrittenLines,
                      std::count(report.unwritten.begin(), report.unwritten.end(), '\n'));
            // The folder holds your files alone, as they were.
            std::vector<std::string> yours;
            for (const auto& [name, text] : c.yours) {
                yours.push_back(fs::path(name).filename().string());
                EXPECT_EQ(Read(root / name), text) << name;
            }
            std::sort(yours.begin(), yours.end());
            EXPECT_EQ(Names(unlisted), yours);
        }
    }
}

TEST_F(Extraction, NothingIsDoneWithoutAPodOrFolders)
{
    ExtractionReport report;
    report.differingLines = 7;
    EXPECT_EQ(Extract(report), -1);
    EXPECT_EQ(report.differingLines, 0);
    UsePod({{"ART\\A.RAW", Bytes("a")}});
    EXPECT_EQ(track.ExtractPodComponents((root / "missing").string(), (root / "models").string(), report,
                                         kExtractReportSize, false),
              -1);
}

// The fallback a pod may leave out: the legacy copy of every texture with a
// PNG or TGA beside it in the art folder, whatever the letter case of its name.
TEST_F(Extraction, TheLegacyFallbackCountsPicturesNamedInAnyLetterCase)
{
    const std::vector<uint8_t> pixels(64 * 64, 1);
    auto add = [&](SlotTable<TextureEntry>& table, long slot, const char* name) {
        auto texture = std::make_unique<TextureEntry>();
        texture->Set(name, 64, 64, pixels.data());
        table.Set(slot, std::move(texture));
    };
    add(track.terrainTextures, 0, "ART\\GRASS.RAW");
    add(track.terrainTextures, 1, "ART\\SAND.RAW");
    add(track.terrainTextures, 2, "ART\\MUD.RAW"); // no picture
    add(track.modelTextures, 0, "ART\\Bark.RAW");
    for (const char* file : {"grass.png", "Sand.Tga", "BARK.TGA", "MUD.RAW"})
        std::ofstream(root / "art" / file) << "picture";
    int64_t terrain = 0;
    int64_t model = 0;
    EXPECT_EQ(track.GetLegacyFallbackSize((root / "art").string(), terrain, model), 3 * (64 * 64 + 768));
    EXPECT_EQ(terrain, 2 * (64 * 64 + 768));
    EXPECT_EQ(model, 64 * 64 + 768);
    EXPECT_EQ(FindHDSource((root / "art" / "GRASS.RAW").string()), (root / "art" / "grass.png").string());
    EXPECT_EQ(FindHDSource((root / "art" / "MUD.RAW").string()), "");
}

TEST(EditableCopy, TakesTheNextFreeNameAndLetsGoOfThePod)
{
    CTrackPOD track;
    std::string error;
    EXPECT_FALSE(track.MakeEditableCopy(error));
    EXPECT_EQ(error, "There is no opened pod to make an editable track from.");

    track.podDirectory = {{"WORLD\\CANYON.SIT", 10, 84}, {"LEVELS\\CANYON2.LVL", 10, 94}};
    track.SetWorldName("CANYON");
    track.SetTrackName("Canyon Run");
    track.sourcePath = "/pods/canyon.pod";
    track.keptVersionRecord = std::make_unique<std::string>("formatVersion=1");
    track.terrainMask.fromPod = true;
    track.vegetation.maskFromPod[1] = true;
    ASSERT_TRUE(track.MakeEditableCopy(error)) << error;
    EXPECT_EQ(track.worldName, "CANYON3");
    EXPECT_EQ(track.trackName, "Canyon Run3");
    EXPECT_TRUE(track.IsMTM2());
    EXPECT_EQ(track.GetPodEntryCount(), 0);
    EXPECT_TRUE(track.sourcePath.empty());
    EXPECT_FALSE(track.keptVersionRecord);
    EXPECT_FALSE(track.terrainMask.fromPod);
    EXPECT_FALSE(track.vegetation.maskFromPod[1]);
    EXPECT_EQ(track.podHeightFileSize, -1);

    // A 20-character world name keeps 19 characters for k = 2.
    CTrackPOD longName;
    longName.podDirectory = {{"WORLD\\X.SIT", 10, 84}};
    longName.SetWorldName("ABCDEFGHIJKLMNOPQR");
    longName.worldName = "ABCDEFGHIJKLMNOPQRST";
    ASSERT_TRUE(longName.MakeEditableCopy(error)) << error;
    EXPECT_EQ(longName.worldName, "ABCDEFGHIJKLMNOPQRS2");
}

TEST(PodReadersForWritePod, SurfaceMeshesThatWouldBeLost)
{
    const fs::path pod = fs::temp_directory_path() / ("ormel-srf-" + std::to_string(::getpid()) + ".pod");
    const std::vector<uint8_t> bytes =
        MakePod({{"MODELS\\ROCK.SRF", Bytes("s")}, {"MODELS\\TREE.SRF", Bytes("t")}, {"ART\\A.SRF", Bytes("u")}});
    std::ofstream(pod, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    CTrackPOD track;
    auto model = std::make_unique<CTrackModel>();
    model->Reset("ROCK.BIN");
    track.models.Set(0, std::move(model));
    std::string list;
    EXPECT_EQ(track.FindSurfaceMeshesToLose(pod, list, 1024), 1);
    EXPECT_EQ(list, "    MODELS\\ROCK.SRF\n");
    fs::remove(pod);
    EXPECT_EQ(track.FindSurfaceMeshesToLose(pod, list, 1024), 0);
}

} // namespace
