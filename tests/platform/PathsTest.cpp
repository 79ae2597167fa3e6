#include "platform/Paths.h"

#include "support/PlainUserFileRights.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

using platform::FindNoCase;
using platform::MatchNoCase;
using platform::SplitGameName;
using platform::ToFsPath;

namespace {

using Parts = std::vector<std::string>;

// A fresh folder under the system's temporary folder, removed with everything
// in it at the end of the test.
class PathsFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        root_ = fs::temp_directory_path() /
                ("ormel-paths-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(root_)) << root_;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path MakeFile(const fs::path& relative)
    {
        fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }

    fs::path root_;
};

} // namespace

TEST(Paths, SplitGameNameAcceptsBothSeparators)
{
    struct Case
    {
        std::string name;
        Parts parts;
    };
    const std::vector<Case> cases = {
        {"ART\\ROCK.RAW", {"ART", "ROCK.RAW"}},
        {"ART/ROCK.RAW", {"ART", "ROCK.RAW"}},
        {"ROCK.RAW", {"ROCK.RAW"}},
        {"ART\\\\ROCK.RAW", {"ART", "ROCK.RAW"}},
        {"ART\\.\\ROCK.RAW", {"ART", "ROCK.RAW"}},
        {"ART\\", {"ART"}},
        {"..ROCK.RAW", {"..ROCK.RAW"}}, // dots inside a name are harmless
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = SplitGameName(c.name);
        EXPECT_TRUE(parts.has_value());
        if (parts) {
            EXPECT_EQ(*parts, c.parts);
        }
        auto path = ToFsPath("/base", c.name);
        EXPECT_TRUE(path.has_value());
        fs::path expected = "/base";
        for (const auto& part : c.parts)
            expected /= part;
        if (path) {
            EXPECT_EQ(*path, expected);
        }
    }
}

TEST(Paths, SplitGameNameRefusesEscapes)
{
    const std::vector<std::string> refused = {
        "",
        "..",
        "..\\X",
        "../X",
        "ART\\..\\X",
        "ART\\..",
        "\\ART",
        "/ART",
        "\\\\server\\x",
        "C:\\X",
        "C:X",
        "c:/x",
        "ART\\C:\\X",
        "\\",
        ".",
        ".\\",
        "ART\\ROCK:RAW",
        std::string("ART\\A\0B", 8),
    };
    for (const auto& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SplitGameName(name).has_value());
        EXPECT_FALSE(ToFsPath("/base", name).has_value());
    }
}

TEST_F(PathsFolder, FindNoCaseGivesRealSpelling)
{
    const fs::path file = MakeFile("art/rock.raw");
    EXPECT_EQ(FindNoCase(root_, "ART\\ROCK.RAW"), file);
    EXPECT_EQ(FindNoCase(root_, "Art/Rock.Raw"), file);
    EXPECT_EQ(FindNoCase(root_, "ART"), root_ / "art");

    EXPECT_EQ(FindNoCase(root_, "ART\\MISSING.RAW"), std::nullopt);
    EXPECT_EQ(FindNoCase(root_, "NOPE\\ROCK.RAW"), std::nullopt);
    EXPECT_EQ(FindNoCase(root_, "ART\\ROCK.RAW\\X"), std::nullopt); // a file is no folder
    EXPECT_EQ(FindNoCase(root_ / "absent", "ROCK.RAW"), std::nullopt);
}

TEST_F(PathsFolder, FindNoCasePrefersExactSpelling)
{
    const fs::path upper = MakeFile("art/ROCK.RAW");
    const fs::path lower = MakeFile("art/rock.raw");
    EXPECT_EQ(FindNoCase(root_, "ART\\ROCK.RAW"), upper);
    EXPECT_EQ(FindNoCase(root_, "art\\rock.raw"), lower);
    // Neither matches exactly: the spelling that sorts first.
    EXPECT_EQ(FindNoCase(root_, "Art\\Rock.Raw"), upper);
}

TEST_F(PathsFolder, FindNoCaseRefusesLeavingTheFolder)
{
    MakeFile("x");
    MakeFile("inner/y");
    const fs::path inner = root_ / "inner";
    ASSERT_TRUE(fs::exists(inner / ".." / "x"));
    EXPECT_EQ(FindNoCase(inner, "..\\x"), std::nullopt);
    EXPECT_EQ(FindNoCase(inner, "../X"), std::nullopt);
    EXPECT_EQ(FindNoCase(inner, "Y\\..\\..\\X"), std::nullopt);
    EXPECT_EQ(FindNoCase(inner, (root_ / "x").string()), std::nullopt); // absolute
    EXPECT_EQ(FindNoCase(inner, "Y"), inner / "y");
}

TEST_F(PathsFolder, FindNoCaseSeesNewFiles)
{
    MakeFile("art/rock.raw");
    ASSERT_TRUE(FindNoCase(root_, "ART\\ROCK.RAW").has_value());
    EXPECT_EQ(FindNoCase(root_, "ART\\SAND.RAW"), std::nullopt);

    const fs::path added = MakeFile("art/sand.raw");
    EXPECT_EQ(FindNoCase(root_, "ART\\SAND.RAW"), added);

    // A new exact spelling beside a known one is preferred from then on.
    const fs::path exact = MakeFile("art/ROCK.RAW");
    EXPECT_EQ(FindNoCase(root_, "ART\\ROCK.RAW"), exact);
}

TEST(PathsMatch, MatchNoCase)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.RAW", "rock.raw", true},
        {"*.raw", "ROCK.RAW", true},
        {"*.RAW", "rock.raw.bak", false},
        {"*.RAW", ".raw", true},
        {"ROCK.RAW", "Rock.Raw", true},
        {"ROCK.RAW", "ROCK.RA", false},
        {"ROCK.RA", "ROCK.RAW", false},
        {"R?CK.*", "rock.bmp", true},
        {"R?CK.*", "rck.bmp", false},
        {"????", "abcd", true},
        {"????", "abc", false},
        {"*", "", true},
        {"*", "anything", true},
        {"**", "x", true},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        {"?", "", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*ab", "aab", true}, // needs a back-track after a false start
        {"*a*", "BANANA", true},
        {"TRK*.SIT", "trk01.sit", true},
        {"\xE9*", "\xC9.RAW", false}, // only ASCII letters fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchNoCase(c.pattern, c.name), c.match) << "[" << c.pattern << "] vs [" << c.name << "]";
    }
}

// A folder's listing answers for the names it lacks until the folder's time
// stamp moves; only a listing made so soon after the last change that a new
// file might not have moved the stamp is made again on a miss.
TEST_F(PathsFolder, FindNoCaseRemembersMissesUntilTheFolderChanges)
{
    const fs::path folder = root_ / "Art";
    fs::create_directories(folder);
    MakeFile("Art/Rock.raw");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(folder, old);
    EXPECT_EQ(FindNoCase(folder, "GRASS.RAW"), std::nullopt);

    // A file that appears without moving the stamp stays unseen: the listing answered.
    MakeFile("Art/Grass.raw");
    fs::last_write_time(folder, old);
    EXPECT_EQ(FindNoCase(folder, "GRASS.RAW"), std::nullopt);
    EXPECT_EQ(FindNoCase(folder, "ROCK.RAW"), folder / "Rock.raw");

    // A moved stamp brings it in.
    fs::last_write_time(folder, old + std::chrono::seconds(1));
    EXPECT_EQ(FindNoCase(folder, "GRASS.RAW"), folder / "Grass.raw");

    // Listed within a stamp step of the last change, a miss looks again.
    const auto recent = fs::file_time_type::clock::now();
    fs::last_write_time(folder, recent);
    EXPECT_EQ(FindNoCase(folder, "SAND.RAW"), std::nullopt);
    MakeFile("Art/Sand.raw");
    fs::last_write_time(folder, recent);
    EXPECT_EQ(FindNoCase(folder, "SAND.RAW"), folder / "Sand.raw");
}

// Listings read once: a folder is listed at its first look-up, answers as
// FindNoCase does, learns the names added to it, and sees nothing else until
// it is forgotten.
TEST_F(PathsFolder, FolderNamesListEachFolderOnceAndLearnWhatIsAdded)
{
    const fs::path art = MakeFile("Art/rock.raw").parent_path();
    MakeFile("Art/Tiles/Stone.Raw");
    platform::FolderNames names;
    EXPECT_EQ(names.Find(root_, "ART\\ROCK.RAW"), art / "rock.raw");
    EXPECT_EQ(names.Find(root_, "art/tiles/STONE.RAW"), art / "Tiles" / "Stone.Raw");
    EXPECT_EQ(names.Find(root_ / "absent", "ROCK.RAW"), std::nullopt);
    EXPECT_EQ(names.Find(art, "..\\ROCK.RAW"), std::nullopt);
    // A folder that could not be read is read again once it is there.
    const fs::path made = MakeFile("absent/Rock.raw");
    EXPECT_EQ(names.Find(root_ / "absent", "ROCK.RAW"), made);

    // Made by someone else after the listing: not seen.
    MakeFile("Art/Grass.raw");
    EXPECT_EQ(names.Find(art, "GRASS.RAW"), std::nullopt);
    EXPECT_EQ(FindNoCase(art, "GRASS.RAW"), art / "Grass.raw");

    // Added: found, an exact spelling first, else the one that sorts first;
    // a folder given with a separator at its end is the same folder.
    const fs::path sand = MakeFile("Art/SAND.RAW");
    names.Add(sand);
    MakeFile("Art/sand.raw");
    names.Add(art.string() + "/" + "sand.raw");
    EXPECT_EQ(names.Find(art, "Sand.Raw"), art / "SAND.RAW");
    EXPECT_EQ(names.Find(fs::path(art.string() + "/"), "sand.raw"), art / "sand.raw");
    // A folder not listed yet is listed whole at its first look-up.
    const fs::path models = MakeFile("Models/box.bin").parent_path();
    names.Add(models / "box.bin");
    EXPECT_EQ(names.Find(models, "BOX.BIN"), models / "box.bin");

    // Forgotten: listed again at the next look-up.
    names.Forget(art);
    EXPECT_EQ(names.Find(art, "GRASS.RAW"), art / "Grass.raw");
    EXPECT_EQ(names.Find(root_, "ART\\ROCK.RAW"), art / "rock.raw");
}

// A folder one may write into but not list (mode 0333, met as a user other
// than root) holds names no look-up can find: it is told apart from a folder
// that is not there, and from one that could be listed, and it is listed
// once it can be.
TEST_F(PathsFolder, FolderNamesTellAFolderThatCannotBeListed)
{
    const fs::path art = MakeFile("Art/Grass.raw").parent_path();
    const fs::path file = MakeFile("Models/box.bin");
    platform::FolderNames names;
    // Changed long before it is listed, as a user's folder is.
    fs::last_write_time(art, fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::permissions(art, fs::perms(0333));
    {
        const PlainUserFileRights plainUser;
        std::error_code refused;
        const fs::directory_iterator listing(art, refused);
        EXPECT_TRUE(refused) << "the folder can be listed";
        EXPECT_TRUE(names.Unreadable(art));
        EXPECT_TRUE(names.Unreadable(art.string() + "/"));
        EXPECT_EQ(names.Find(art, "GRASS.RAW"), std::nullopt);
        EXPECT_EQ(names.Find(root_, "ART\\GRASS.RAW"), std::nullopt);
        EXPECT_EQ(FindNoCase(art, "GRASS.RAW"), std::nullopt);
        EXPECT_FALSE(names.Unreadable(root_ / "absent"));
        EXPECT_FALSE(names.Unreadable(root_ / "absent" / "deeper"));
        EXPECT_FALSE(names.Unreadable(file));
        EXPECT_FALSE(names.Unreadable(file.parent_path()));
        EXPECT_EQ(names.Find(file.parent_path(), "BOX.BIN"), file);
    }
    fs::permissions(art, fs::perms(0755));
    EXPECT_FALSE(names.Unreadable(art));
    EXPECT_EQ(names.Find(art, "GRASS.RAW"), art / "Grass.raw");
    // Making it readable does not change its time: the failed listing was not kept.
    EXPECT_EQ(FindNoCase(art, "GRASS.RAW"), art / "Grass.raw");
}
