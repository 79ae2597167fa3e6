// The editor's saves of a project, a patterns file and a palette file: a link
// planted where an older version wrote its temporary file (NAME.tmp) is never
// written through, and the saved file keeps the permissions of the old one.
#include "art/PaletteFile.h"
#include "platform/FileOps.h"
#include "roads/PatternFile.h"
#include "roads/PatternSet.h"
#include "support/ScopedUmask.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct SaveCase
{
    const char* file;
    // Saves the kind of file at the path; true on success.
    std::function<bool(const fs::path&)> save;
    // Whether the file at the path reads back as that kind.
    std::function<bool(const fs::path&)> readsBack;
};

std::vector<SaveCase> SaveCases()
{
    return {
        {"Track.oml",
         [](const fs::path& path) {
             CTrackPOD track;
             track.comment = "saved";
             return track.Save(path);
         },
         [](const fs::path& path) {
             CTrackPOD track;
             return track.LoadBinary(path) && track.comment == "saved";
         }},
        {"Track.omp",
         [](const fs::path& path) {
             CPatternSet set;
             return set.Save(path);
         },
         [](const fs::path& path) {
             std::vector<PatternFileRecord> records;
             return PatternsFileVersion(path) == 2 && ReadPatternsFile(path, records) && records.empty();
         }},
        {"Colours.pal",
         [](const fs::path& path) {
             PaletteEntries entries{};
             entries[4] = 200;
             return SavePaletteFile(path.string(), PaletteFileKind::Riff, entries);
         },
         [](const fs::path& path) {
             const PaletteFileResult read = LoadPaletteFile(path.string(), PaletteFileKind::Riff);
             return read.ok && !read.shortFile && read.entries[4] == 200;
         }},
    };
}

std::string SavedText(const fs::path& path)
{
    const auto bytes = platform::ReadWholeFile(path, 1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<unreadable>");
}

unsigned PermissionsOf(const fs::path& path)
{
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

std::vector<std::string> EntriesOf(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path FreshSaveFolder(const std::string& name)
{
    const fs::path folder =
        fs::temp_directory_path() / ("ormel-safe-save-" + std::to_string(::getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

} // namespace

TEST(SafeSave, ALinkAtTheOldTemporaryNameIsLeftAloneAndTheModeIsKept)
{
    const ScopedUmask mask(022);
    for (const SaveCase& c : SaveCases()) {
        SCOPED_TRACE(c.file);
        const fs::path folder = FreshSaveFolder(std::string(c.file) + "-folder");
        const fs::path elsewhere = FreshSaveFolder(std::string(c.file) + "-elsewhere");
        const fs::path victim = elsewhere / "victim.txt";
        ASSERT_TRUE(platform::SaveFileSafely(victim, std::vector<uint8_t>{'m', 'i', 'n', 'e'}));

        // The first save makes the file; the owner then keeps it private.
        const fs::path target = folder / c.file;
        ASSERT_TRUE(c.save(target));
        EXPECT_EQ(PermissionsOf(target), 0644u);
        fs::permissions(target, fs::perms(0640));
        fs::path planted = target;
        planted += ".tmp";
        fs::create_symlink(victim, planted);

        ASSERT_TRUE(c.save(target));
        EXPECT_EQ(SavedText(victim), "mine");
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_EQ(fs::read_symlink(planted), victim);
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_TRUE(c.readsBack(target));
        EXPECT_EQ(PermissionsOf(target), 0640u);
        EXPECT_EQ(EntriesOf(folder), (std::vector<std::string>{c.file, planted.filename().string()}));
        EXPECT_EQ(EntriesOf(elsewhere), std::vector<std::string>{"victim.txt"});
    }
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("ormel-safe-save-" + std::to_string(::getpid())), ec);
}

// A new file is as private as the user's file mode mask asks, as any file
// the user's programs make; a saved file that replaces one keeps its bits.
TEST(SafeSave, ANewFileTakesTheFileModeMaskAndAReplacedOneKeepsItsBits)
{
    const struct
    {
        mode_t mask;
        unsigned made;
    } masks[] = {{077, 0600u}, {027, 0640u}, {022, 0644u}};
    for (const auto& m : masks) {
        SCOPED_TRACE("umask " + std::to_string(m.mask));
        for (const SaveCase& c : SaveCases()) {
            SCOPED_TRACE(c.file);
            const fs::path folder = FreshSaveFolder(std::string(c.file) + "-mask");
            const fs::path target = folder / c.file;
            {
                const ScopedUmask mask(m.mask);
                ASSERT_TRUE(c.save(target));
                EXPECT_EQ(PermissionsOf(target), m.made);
                // The owner opens it to the group: the next save keeps that.
                fs::permissions(target, fs::perms(0664));
                ASSERT_TRUE(c.save(target));
                EXPECT_EQ(PermissionsOf(target), 0664u);
            }
            EXPECT_TRUE(c.readsBack(target));
        }
    }
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("ormel-safe-save-" + std::to_string(::getpid())), ec);
}
