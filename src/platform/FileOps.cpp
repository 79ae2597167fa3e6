#include "platform/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void SetError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

std::string SystemText(const char* what, const std::filesystem::path& path)
{
    return std::string(what) + " \"" + path.string() + "\": " + std::strerror(errno);
}

} // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxSize,
                                                  std::string* error)
{
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        SetError(error, "Cannot read \"" + path.string() + "\": " + ec.message());
        return std::nullopt;
    }
    if (size > maxSize) {
        SetError(error, "\"" + path.string() + "\" is too large (" + std::to_string(size) + " bytes).");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetError(error, "Cannot open \"" + path.string() + "\".");
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        SetError(error, "Cannot read \"" + path.string() + "\".");
        return std::nullopt;
    }
    return bytes;
}

std::optional<FileBytes> ReadFileBytes(const std::filesystem::path& path, std::uint64_t maxSize,
                                       std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, SystemText("Cannot read", path));
        return std::nullopt;
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        SetError(error, "Cannot read \"" + path.string() + "\": not a regular file");
        return std::nullopt;
    }
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxSize || size > std::numeric_limits<std::size_t>::max() / 2) {
        SetError(error, "\"" + path.string() + "\" is too large (" + std::to_string(size) + " bytes).");
        return std::nullopt;
    }
    std::unique_ptr<uint8_t[]> data;
    try {
        // Left unfilled: the read below writes every byte of it.
        data.reset(new uint8_t[std::max<std::size_t>(static_cast<std::size_t>(size), 1)]);
    } catch (const std::bad_alloc&) {
        SetError(error, "\"" + path.string() + "\" is too large to read (" + std::to_string(size) + " bytes).");
        return std::nullopt;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data.get() + done, static_cast<std::size_t>(size) - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // An error, or a file that became shorter while it was read.
            SetError(error, "Cannot read \"" + path.string() + "\".");
            return std::nullopt;
        }
        done += static_cast<std::size_t>(n);
    }
    return FileBytes(std::move(data), static_cast<std::size_t>(size));
}

namespace {

static_assert(kCurrentFolder == AT_FDCWD);

// Letters and digits for the random part of a new file's name.
char RandomNameCharacter()
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        std::seed_seq seed{device(), device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32),
                           static_cast<unsigned>(::getpid())};
        return std::mt19937_64(seed);
    }();
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    return kAlphabet[pick(generator)];
}

bool WriteAllBytes(int fd, std::span<const uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Names longer than this get a short temporary name, so that the dot, the
// random part and ".tmp" never push it past the file system's limit.
constexpr std::size_t kLongestStemInTemporaryName = 200;

} // namespace

namespace {

bool ReadShownMask(unsigned& mask)
{
    bool known = false;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (!known && std::fgets(line, sizeof line, status))
            known = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
    }
    return known;
}

unsigned SwapMask(unsigned mask)
{
    return static_cast<unsigned>(::umask(static_cast<mode_t>(mask)));
}

FileModeMaskCalls& CurrentFileModeMaskCalls()
{
    static FileModeMaskCalls calls{ReadShownMask, SwapMask};
    return calls;
}

} // namespace

void SetFileModeMaskCalls(const FileModeMaskCalls& calls)
{
    CurrentFileModeMaskCalls() = {calls.readShownMask ? calls.readShownMask : ReadShownMask,
                                  calls.swapMask ? calls.swapMask : SwapMask};
}

unsigned NewFileMode()
{
    // The mask is read where the kernel shows it: setting it to read it back
    // would change it for every thread meanwhile.
    const FileModeMaskCalls& calls = CurrentFileModeMaskCalls();
    unsigned mask = 0;
    if (!calls.readShownMask(mask)) {
        // Without that, the mask is swapped briefly for the strictest one, so
        // that a file another thread makes meanwhile is private, never open.
        // One thread at a time: a second one would read the strict mask as
        // the process's own and put it back for good.
        static std::mutex swapping;
        const std::lock_guard<std::mutex> lock(swapping);
        mask = calls.swapMask(077);
        calls.swapMask(mask);
    }
    return 0666u & ~mask;
}

unsigned KeptFileMode(unsigned replacedMode)
{
    return replacedMode & 0777u;
}

int CreateUniqueFile(int folder, std::string& nameTemplate, int suffixLength, unsigned mode)
{
    const std::size_t suffix = suffixLength > 0 ? static_cast<std::size_t>(suffixLength) : 0;
    if (nameTemplate.size() < suffix + 6 ||
        nameTemplate.compare(nameTemplate.size() - suffix - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    const std::size_t at = nameTemplate.size() - suffix - 6;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (std::size_t i = 0; i < 6; ++i)
            nameTemplate[at + i] = RandomNameCharacter();
        const int fd =
            ::openat(folder, nameTemplate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     static_cast<mode_t>(mode));
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool SafeFile::Write(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string* error)
{
    Discard();
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") {
        SetError(error, "Cannot write \"" + target.string() + "\": not a file name");
        return false;
    }
    std::filesystem::path folderPath = target.parent_path();
    if (folderPath.empty())
        folderPath = ".";
    // The file is made, renamed and removed inside the folder as opened now.
    int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder one may write in but not list still takes new files by name.
    if (folder < 0 && errno == EACCES)
        folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        SetError(error, SystemText("Cannot open the folder", folderPath));
        return false;
    }
    // A folder at the target's name is found by the rename in Commit.
    struct stat existing{};
    const bool exists = ::fstatat(folder, name.c_str(), &existing, 0) == 0 && S_ISREG(existing.st_mode);
    std::string temporary =
        "." + (name.size() <= kLongestStemInTemporaryName ? name : std::string("ormel")) + ".XXXXXX.tmp";
    const int fd = CreateUniqueFile(folder, temporary, 4, 0600);
    if (fd < 0) {
        SetError(error, SystemText("Cannot create a file beside", target));
        ::close(folder);
        return false;
    }
    folder_ = folder;
    target_ = target;
    name_ = name;
    temporary_ = temporary;
    // The saved file keeps the permissions of the one it replaces.
    ::fchmod(fd, exists ? KeptFileMode(existing.st_mode) : NewFileMode());
    if (!WriteAllBytes(fd, bytes)) {
        SetError(error, SystemText("Cannot write", target));
        ::close(fd);
        Discard();
        return false;
    }
    if (::fsync(fd) != 0) {
        SetError(error, SystemText("Cannot commit", target));
        ::close(fd);
        Discard();
        return false;
    }
    if (::close(fd) != 0) {
        SetError(error, SystemText("Cannot close", target));
        Discard();
        return false;
    }
    return true;
}

namespace {

int SystemRenameNoReplace(int folder, const char* from, const char* to)
{
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}

int SystemLink(int folder, const char* from, const char* to)
{
    return ::linkat(folder, from, folder, to, 0);
}

NoReplaceCalls& CurrentNoReplaceCalls()
{
    static NoReplaceCalls calls{SystemRenameNoReplace, SystemLink, ::close};
    return calls;
}

} // namespace

void SetNoReplaceCalls(const NoReplaceCalls& calls)
{
    CurrentNoReplaceCalls() = {calls.rename ? calls.rename : SystemRenameNoReplace,
                               calls.link ? calls.link : SystemLink, calls.close ? calls.close : ::close};
}

bool SafeFile::CopyIntoNewName()
{
    const int from = ::openat(folder_, temporary_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat written{};
    if (::fstat(from, &written) != 0) {
        const int saved = errno;
        ::close(from);
        errno = saved;
        return false;
    }
    // O_EXCL refuses a taken name, a link at it included.
    const int to =
        ::openat(folder_, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (to < 0) {
        const int saved = errno;
        ::close(from);
        errno = saved;
        return false;
    }
    // The mode the written file was given; a folder that keeps none may refuse it.
    ::fchmod(to, KeptFileMode(written.st_mode));
    // The error of the first call that failed, whichever it was.
    int failure = 0;
    auto failed = [&failure] { failure = errno != 0 ? errno : EIO; };
    std::vector<uint8_t> buffer(1 << 16);
    while (failure == 0) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failed();
        if (n <= 0)
            break;
        if (!WriteAllBytes(to, {buffer.data(), static_cast<std::size_t>(n)}))
            failed();
    }
    if (failure == 0 && ::fsync(to) != 0)
        failed();
    ::close(from);
    if (CurrentNoReplaceCalls().close(to) != 0 && failure == 0)
        failed();
    if (failure != 0) {
        // Only the name made here is removed: no one else's file is at it.
        ::unlinkat(folder_, name_.c_str(), 0);
        errno = failure;
        return false;
    }
    ::unlinkat(folder_, temporary_.c_str(), 0);
    return true;
}

bool SafeFile::Commit(std::string* error, bool keepExisting, FolderSync folderSync)
{
    if (folder_ < 0) {
        SetError(error, "Cannot replace \"" + target_.string() + "\": nothing was written");
        return false;
    }
    int result = 0;
    if (keepExisting) {
        const NoReplaceCalls& calls = CurrentNoReplaceCalls();
        result = calls.rename(folder_, temporary_.c_str(), name_.c_str());
        if (result != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            // A file system without that kind of rename: a second link to the
            // file fails all the same when the name is taken.
            result = calls.link(folder_, temporary_.c_str(), name_.c_str());
            if (result == 0)
                ::unlinkat(folder_, temporary_.c_str(), 0);
            else if (errno != EEXIST)
                // Nor links: the name is made exclusively and the file copied in.
                result = CopyIntoNewName() ? 0 : -1;
        }
    } else {
        result = ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str());
    }
    if (result != 0) {
        SetError(error, SystemText(keepExisting ? "Cannot create" : "Cannot replace", target_));
        Discard();
        return false;
    }
    // The new name is committed with the folder; a failure here loses nothing.
    if (folderSync == FolderSync::WithFile)
        ::fsync(folder_);
    temporary_.clear();
    CloseFolder();
    return true;
}

void SafeFile::Discard()
{
    if (folder_ < 0)
        return;
    if (!temporary_.empty())
        ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    CloseFolder();
}

std::filesystem::path SafeFile::TemporaryPath() const
{
    if (folder_ < 0 || temporary_.empty())
        return {};
    return target_.parent_path() / temporary_;
}

void SafeFile::CloseFolder()
{
    if (folder_ >= 0)
        ::close(folder_);
    folder_ = -1;
}

bool SaveFileSafely(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string* error)
{
    SafeFile file;
    return file.Write(target, bytes, error) && file.Commit(error);
}

void RemoveFileQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool CreateFileExclusive(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         std::string* error, FolderSync folderSync)
{
    std::error_code ec;
    // Cheap refusal first; the commit refuses a file that appears meanwhile.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec) {
        SetError(error, "Cannot create \"" + path.string() + "\": it exists");
        return false;
    }
    SafeFile file;
    return file.Write(path, bytes, error) && file.Commit(error, true, folderSync);
}

bool SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace platform
