#include "platform/FileOps.h"

#include "support/ScopedUmask.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ScratchFile
{
    explicit ScratchFile(const std::string& name)
        : path(fs::temp_directory_path() / ("ormel-fileops-" + std::to_string(::getpid()) + "-" + name))
    {
    }
    ~ScratchFile()
    {
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
};

} // namespace

TEST(FileOps, ReadFileBytesGivesTheWholeFileAndRefusesWhatItCannotRead)
{
    ScratchFile file("bytes.bin");
    std::vector<uint8_t> written(300000);
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    ASSERT_TRUE(platform::SaveFileSafely(file.path, written));

    const auto read = platform::ReadFileBytes(file.path, written.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(std::vector<uint8_t>(read->Bytes().begin(), read->Bytes().end()), written);
    const auto whole = platform::ReadWholeFile(file.path, written.size());
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, written);

    std::string error;
    EXPECT_FALSE(platform::ReadFileBytes(file.path, written.size() - 1, &error));
    EXPECT_NE(error.find("is too large"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(platform::ReadFileBytes(file.path.string() + ".missing", 1000, &error));
    EXPECT_NE(error.find("Cannot read"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(platform::ReadFileBytes(fs::temp_directory_path(), 1000, &error));
    EXPECT_NE(error.find("Cannot read"), std::string::npos) << error;

    ScratchFile empty("empty.bin");
    ASSERT_TRUE(platform::SaveFileSafely(empty.path, {}));
    const auto none = platform::ReadFileBytes(empty.path, 10);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Size(), 0u);
}

namespace {

struct SafeSaveFolder
{
    explicit SafeSaveFolder(const std::string& name)
        : path(fs::temp_directory_path() / ("ormel-fileops-" + std::to_string(::getpid()) + "-" + name))
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~SafeSaveFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

std::vector<uint8_t> SafeBytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

std::string SafeText(const fs::path& path)
{
    const auto bytes = platform::ReadWholeFile(path, 1 << 20);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<unreadable>");
}

unsigned SafeModeOf(const fs::path& path)
{
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::mask);
}

std::vector<std::string> SafeNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(FileOps, SafeSaveWritesBesideTheTargetNeverThroughALinkAndKeepsTheMode)
{
    const ScopedUmask mask(022);
    SafeSaveFolder folder("safe-save");
    SafeSaveFolder elsewhere("safe-save-victim");
    const fs::path victim = elsewhere.path / "victim";
    ASSERT_TRUE(platform::SaveFileSafely(victim, SafeBytes("victim")));

    // A file kept private by its owner, with links planted at the names a
    // temporary file might be given.
    const fs::path target = folder.path / "file.bin";
    ASSERT_TRUE(platform::SaveFileSafely(target, SafeBytes("old")));
    fs::permissions(target, fs::perms(0600));
    fs::create_symlink(victim, folder.path / "file.bin.tmp");
    fs::create_symlink(victim, folder.path / ".file.bin.tmp");

    platform::SafeFile file;
    std::string error;
    ASSERT_TRUE(file.Write(target, SafeBytes("new contents"), &error)) << error;
    const fs::path temporary = file.TemporaryPath();
    EXPECT_EQ(temporary.parent_path(), folder.path);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(temporary)));
    EXPECT_EQ(SafeText(temporary), "new contents");
    EXPECT_EQ(SafeText(target), "old"); // nothing replaced before the commit
    ASSERT_TRUE(file.Commit(&error)) << error;

    EXPECT_EQ(SafeText(target), "new contents");
    EXPECT_EQ(SafeModeOf(target), 0600u);
    // Its permission bits, never a set-id or sticky bit.
    fs::permissions(target, fs::perms(07750));
    ASSERT_TRUE(platform::SaveFileSafely(target, SafeBytes("newer")));
    EXPECT_EQ(SafeModeOf(target), 0750u);
    EXPECT_EQ(SafeText(victim), "victim");
    EXPECT_TRUE(fs::is_symlink(folder.path / "file.bin.tmp"));
    EXPECT_EQ(SafeNames(folder.path),
              (std::vector<std::string>{".file.bin.tmp", "file.bin", "file.bin.tmp"}));

    // A new file gets what the file mode mask lets it have, whatever the
    // temporary file was made with.
    const fs::path fresh = folder.path / "fresh.bin";
    ASSERT_TRUE(platform::SaveFileSafely(fresh, SafeBytes("fresh")));
    EXPECT_EQ(SafeModeOf(fresh), 0644u);
    EXPECT_EQ(SafeText(fresh), "fresh");
}

TEST(FileOps, FailedSafeSavesLeaveTheTargetAndNoFileBehind)
{
    SafeSaveFolder folder("safe-fail");
    const fs::path target = folder.path / "keep.bin";
    ASSERT_TRUE(platform::SaveFileSafely(target, SafeBytes("kept")));

    // Written but never committed.
    {
        platform::SafeFile file;
        ASSERT_TRUE(file.Write(target, SafeBytes("dropped")));
    }
    EXPECT_EQ(SafeNames(folder.path), std::vector<std::string>{"keep.bin"});
    EXPECT_EQ(SafeText(target), "kept");

    // The rename cannot happen: a folder with something in it holds the name.
    fs::create_directories(folder.path / "busy" / "inside");
    std::string error;
    EXPECT_FALSE(platform::SaveFileSafely(folder.path / "busy", SafeBytes("x"), &error));
    EXPECT_FALSE(error.empty());
    // No folder to write in.
    error.clear();
    EXPECT_FALSE(platform::SaveFileSafely(folder.path / "missing" / "x.bin", SafeBytes("x"), &error));
    EXPECT_NE(error.find("Cannot open the folder"), std::string::npos) << error;
    // A commit with nothing written.
    platform::SafeFile nothing;
    EXPECT_FALSE(nothing.Commit());
    EXPECT_EQ(SafeNames(folder.path), (std::vector<std::string>{"busy", "keep.bin"}));
    EXPECT_TRUE(fs::is_directory(folder.path / "busy" / "inside"));
}

TEST(FileOps, ExclusiveCreationNeverReplacesAFileOrALink)
{
    const ScopedUmask mask(022);
    SafeSaveFolder folder("exclusive");
    SafeSaveFolder elsewhere("exclusive-victim");
    const fs::path dangling = elsewhere.path / "not-yet";
    const fs::path existing = folder.path / "there.bin";
    ASSERT_TRUE(platform::SaveFileSafely(existing, SafeBytes("there")));
    fs::create_symlink(dangling, folder.path / "link.bin");

    struct Case
    {
        const char* name;
        bool created;
    };
    for (const Case& c : {Case{"there.bin", false}, Case{"link.bin", false}, Case{"new.bin", true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::CreateFileExclusive(folder.path / c.name, SafeBytes("written")), c.created);
    }
    EXPECT_EQ(SafeText(existing), "there");
    EXPECT_TRUE(fs::is_symlink(folder.path / "link.bin"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
    EXPECT_EQ(SafeText(folder.path / "new.bin"), "written");
    EXPECT_EQ(SafeModeOf(folder.path / "new.bin"), 0644u);
    EXPECT_EQ(SafeNames(folder.path), (std::vector<std::string>{"link.bin", "new.bin", "there.bin"}));

    // The name taken between the write and the commit: still never replaced.
    platform::SafeFile late;
    ASSERT_TRUE(late.Write(folder.path / "late.bin", SafeBytes("late")));
    ASSERT_TRUE(platform::SaveFileSafely(folder.path / "late.bin", SafeBytes("first")));
    EXPECT_FALSE(late.Commit(nullptr, true));
    EXPECT_EQ(SafeText(folder.path / "late.bin"), "first");
    EXPECT_EQ(SafeNames(folder.path),
              (std::vector<std::string>{"late.bin", "link.bin", "new.bin", "there.bin"}));
}

// Many files made in a folder whose new names are committed once, at the
// end: each is made and refused as with the folder committed at once.
TEST(FileOps, ExclusiveCreationWithTheFolderCommittedLater)
{
    SafeSaveFolder folder("exclusive-later");
    ASSERT_TRUE(platform::SaveFileSafely(folder.path / "there.bin", SafeBytes("there")));
    for (const char* name : {"a.bin", "b.bin"})
        EXPECT_TRUE(platform::CreateFileExclusive(folder.path / name, SafeBytes(name), nullptr,
                                                  platform::FolderSync::Later));
    EXPECT_FALSE(platform::CreateFileExclusive(folder.path / "there.bin", SafeBytes("written"), nullptr,
                                               platform::FolderSync::Later));
    EXPECT_TRUE(platform::SyncFolder(folder.path));
    EXPECT_FALSE(platform::SyncFolder(folder.path / "missing"));
    EXPECT_FALSE(platform::SyncFolder(folder.path / "a.bin"));
    EXPECT_EQ(SafeText(folder.path / "a.bin"), "a.bin");
    EXPECT_EQ(SafeText(folder.path / "there.bin"), "there");
    EXPECT_EQ(SafeNames(folder.path), (std::vector<std::string>{"a.bin", "b.bin", "there.bin"}));
}

namespace {

// A folder that has neither no-replace renames nor hard links, as many
// network and FUSE folders: both calls fail the way such folders fail them.
int renameCalls = 0;
int linkCalls = 0;
// Set by a test: the written file turns into something that cannot be read
// when the link is tried, so that the copy into the new name fails half-way.
fs::path spoilOnLink;
// Set by a test: closing the copy made at the name fails with this error, as
// on a network folder that reports a failed write only when the file is closed.
int closeFailsWith = 0;

struct FoldersWithoutNoReplace
{
    FoldersWithoutNoReplace()
    {
        renameCalls = 0;
        linkCalls = 0;
        platform::SetNoReplaceCalls({[](int, const char*, const char*) {
                                         ++renameCalls;
                                         errno = EINVAL;
                                         return -1;
                                     },
                                     [](int, const char*, const char*) {
                                         ++linkCalls;
                                         if (!spoilOnLink.empty()) {
                                             fs::remove(spoilOnLink);
                                             fs::create_directory(spoilOnLink);
                                         }
                                         errno = EPERM;
                                         return -1;
                                     },
                                     [](int fd) {
                                         const int result = ::close(fd);
                                         if (closeFailsWith == 0)
                                             return result;
                                         errno = closeFailsWith;
                                         return -1;
                                     }});
    }
    ~FoldersWithoutNoReplace()
    {
        platform::SetNoReplaceCalls({});
        spoilOnLink.clear();
        closeFailsWith = 0;
    }
};

} // namespace

TEST(FileOps, ExclusiveCreationWithoutNoReplaceRenamesOrLinksCreatesTheNameItself)
{
    const ScopedUmask mask(027);
    SafeSaveFolder folder("exclusive-fallback");
    SafeSaveFolder elsewhere("exclusive-fallback-victim");
    const fs::path dangling = elsewhere.path / "not-yet";
    const fs::path existing = folder.path / "there.bin";
    ASSERT_TRUE(platform::SaveFileSafely(existing, SafeBytes("there")));
    fs::create_symlink(dangling, folder.path / "link.bin");
    const FoldersWithoutNoReplace folders;

    std::vector<uint8_t> large(200000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i * 13 + (i >> 11));
    std::string error;
    ASSERT_TRUE(platform::CreateFileExclusive(folder.path / "new.bin", large, &error)) << error;
    EXPECT_EQ(renameCalls, 1);
    EXPECT_EQ(linkCalls, 1);
    const auto made = platform::ReadWholeFile(folder.path / "new.bin", 1 << 20);
    ASSERT_TRUE(made);
    EXPECT_TRUE(*made == large);
    EXPECT_EQ(SafeModeOf(folder.path / "new.bin"), 0640u);
    // A file or a link at the name is never replaced nor written through.
    for (const char* name : {"there.bin", "link.bin"}) {
        SCOPED_TRACE(name);
        platform::SafeFile file;
        ASSERT_TRUE(file.Write(folder.path / name, SafeBytes("written")));
        EXPECT_FALSE(file.Commit(&error, true));
        EXPECT_NE(error.find("Cannot create"), std::string::npos) << error;
    }
    EXPECT_EQ(SafeText(existing), "there");
    EXPECT_TRUE(fs::is_symlink(folder.path / "link.bin"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));

    // The name taken between the write and the commit: still never replaced.
    platform::SafeFile late;
    ASSERT_TRUE(late.Write(folder.path / "late.bin", SafeBytes("late")));
    ASSERT_TRUE(platform::SaveFileSafely(folder.path / "late.bin", SafeBytes("first")));
    renameCalls = linkCalls = 0;
    EXPECT_FALSE(late.Commit(&error, true));
    EXPECT_EQ(renameCalls, 1);
    EXPECT_EQ(linkCalls, 1);
    EXPECT_NE(error.find("Cannot create"), std::string::npos) << error;
    EXPECT_EQ(SafeText(folder.path / "late.bin"), "first");
    EXPECT_EQ(SafeNames(folder.path),
              (std::vector<std::string>{"late.bin", "link.bin", "new.bin", "there.bin"}));

    // A copy that fails half-way leaves no file at the name.
    platform::SafeFile spoilt;
    ASSERT_TRUE(spoilt.Write(folder.path / "spoilt.bin", SafeBytes("spoilt")));
    spoilOnLink = spoilt.TemporaryPath();
    EXPECT_FALSE(spoilt.Commit(nullptr, true));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.path / "spoilt.bin")));
    fs::remove(spoilOnLink);
    EXPECT_EQ(SafeNames(folder.path),
              (std::vector<std::string>{"late.bin", "link.bin", "new.bin", "there.bin"}));

    // A copy that fails only when it is closed says why, and leaves no file at the name.
    spoilOnLink.clear();
    closeFailsWith = EDQUOT;
    EXPECT_FALSE(platform::CreateFileExclusive(folder.path / "closed.bin", SafeBytes("closed"), &error));
    EXPECT_EQ(error,
              "Cannot create \"" + (folder.path / "closed.bin").string() + "\": " + std::strerror(EDQUOT));
    EXPECT_EQ(SafeNames(folder.path),
              (std::vector<std::string>{"late.bin", "link.bin", "new.bin", "there.bin"}));
}

namespace {

// The process's file mode mask as the fallback of NewFileMode sees it: a
// stand-in, so that the test never leaves the real one changed.
std::atomic<unsigned> shownMask{022};
std::atomic<int> strictMasks{0};

unsigned SwapShownMask(unsigned mask)
{
    const unsigned old = shownMask.exchange(mask);
    if (mask == 077) {
        // The strict mask stays a while, for another thread to come in meanwhile.
        ++strictMasks;
        for (int i = 0; i < 100 && strictMasks.load() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return old;
}

struct MaskNotShown
{
    MaskNotShown()
    {
        platform::SetFileModeMaskCalls({[](unsigned&) { return false; }, SwapShownMask});
    }
    ~MaskNotShown() { platform::SetFileModeMaskCalls({}); }
};

} // namespace

// Without a "Umask:" line in /proc/self/status the mask is read by setting it
// and putting it back: two threads doing so at once each get the process's own
// mask, and leave it as it was.
TEST(FileOps, NewFileModeWithoutTheShownMaskLeavesTheMaskAsItWas)
{
    {
        const MaskNotShown notShown;
        unsigned modes[2] = {};
        std::thread first([&modes] { modes[0] = platform::NewFileMode(); });
        std::thread second([&modes] { modes[1] = platform::NewFileMode(); });
        first.join();
        second.join();
        EXPECT_EQ(modes[0], 0644u);
        EXPECT_EQ(modes[1], 0644u);
        EXPECT_EQ(shownMask.load(), 022u);
    }
    // The system's own calls again.
    const ScopedUmask mask(027);
    EXPECT_EQ(platform::NewFileMode(), 0640u);
    EXPECT_EQ(::umask(027), 027u);
}
