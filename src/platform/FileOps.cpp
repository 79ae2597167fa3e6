#include "platform/FileOps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <new>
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

bool WriteFileSynced(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string* error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetError(error, SystemText("Cannot create", path));
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SetError(error, SystemText("Cannot write", path));
            ::close(fd);
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        SetError(error, SystemText("Cannot commit", path));
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        SetError(error, SystemText("Cannot close", path));
        return false;
    }
    return true;
}

bool ReplaceFile(const std::filesystem::path& temporary, const std::filesystem::path& target,
                 std::string* error)
{
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        SetError(error, SystemText("Cannot replace", target));
        RemoveFileQuietly(temporary);
        return false;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void RemoveFileQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

bool CreateFileExclusive(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(path.c_str());
    return ok;
}

} // namespace platform
