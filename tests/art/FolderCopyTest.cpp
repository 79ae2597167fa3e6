#include "art/FolderCopy.h"

#include "support/PlainUserFileRights.h"
#include "support/ScopedTempFolder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder's files and what each holds.
std::map<std::string, std::string> FilesIn(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadText(entry.path());
    return files;
}

// A folder one may write into but not list (as a user other than root) may
// hold a file of a wanted name in another letter case, which the project
// would find in place of the copy: nothing is copied into it, and the error
// names the folder and says it cannot be listed. A file there under the
// wanted name's own spelling is found without a listing and judged as in any
// folder. Once the folder can be listed again, the file in another letter
// case is found at once.
TEST(FolderCopy, NothingIsCopiedIntoAFolderThatCannotBeListed)
{
    const struct
    {
        const char* what;
        std::map<std::string, std::string> yours; // the folder's files
        std::vector<FolderFile> files;            // sources under "mine/"
        bool ok;
        const char* taken;   // the file named as the one in the way
        const char* unknown; // the name the error gives as maybe there in another case
    } cases[] = {
        {"your file in another letter case",
         {{"GRASS.RAW", "yours"}},
         {{"Grass.raw", "Grass.raw"}},
         false,
         "",
         "Grass.raw"},
        {"an empty folder", {}, {{"Grass.raw", "Grass.raw"}}, false, "", "Grass.raw"},
        {"the same file under its own spelling",
         {{"Grass.raw", "chosen"}},
         {{"Grass.raw", "Grass.raw"}},
         true,
         "",
         ""},
        {"another file under its own spelling",
         {{"Grass.raw", "yours"}},
         {{"Grass.raw", "Grass.raw"}},
         false,
         "Grass.raw",
         ""},
        {"a name that must not be there, under its own spelling",
         {{"Grass.PNG", "yours"}},
         {{"Grass.raw", "Grass.raw"}, {"Grass.PNG", ""}},
         false,
         "Grass.PNG",
         ""},
        {"the texture there, its palette not",
         {{"Grass.raw", "chosen"}},
         {{"Grass.raw", "Grass.raw"}, {"Grass.ACT", "Grass.ACT"}, {"Grass.PNG", ""}},
         false,
         "",
         "Grass.ACT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedTempFolder root("ormel-folder-copy-");
        const fs::path mine = root.path / "mine";
        const fs::path art = root.path / "Art";
        fs::create_directories(mine);
        fs::create_directories(art);
        std::vector<FolderFile> files;
        for (const FolderFile& file : c.files) {
            files.push_back(file);
            if (file.source.empty())
                continue;
            files.back().source = (mine / file.source).string();
            std::ofstream(files.back().source) << "chosen";
        }
        for (const auto& [name, text] : c.yours)
            std::ofstream(art / name) << text;
        // Listed long after its last change, as a user's folder is.
        fs::last_write_time(art, fs::file_time_type::clock::now() - std::chrono::hours(1));

        FolderCopyResult copied;
        ASSERT_TRUE(WithFolderUnlisted(art, [&] { copied = CopyIntoFolder(art.string(), files); }))
            << "the folder can be listed";
        EXPECT_EQ(copied.ok, c.ok);
        EXPECT_TRUE(copied.made.empty());
        EXPECT_EQ(copied.taken, *c.taken ? (art / c.taken).string() : std::string());
        const std::string unlisted = "Could not copy \"" + (mine / c.unknown).string() + "\" into \"" +
                                     art.string() + "\": the folder cannot be listed, so a file named \"" +
                                     c.unknown +
                                     "\" in another letter case may be there already. Nothing was copied "
                                     "into it; make the folder readable and try again.";
        EXPECT_EQ(copied.error, *c.unknown ? unlisted : std::string());
        EXPECT_EQ(FilesIn(art), c.yours);

        // Readable again: a file in another letter case is the one in the way.
        if (c.yours.count("GRASS.RAW")) {
            copied = CopyIntoFolder(art.string(), files);
            EXPECT_FALSE(copied.ok);
            EXPECT_EQ(copied.taken, (art / "GRASS.RAW").string());
            EXPECT_EQ(FilesIn(art), c.yours);
        }
    }
}

} // namespace
