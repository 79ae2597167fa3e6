/*
 * Reads, replaces and looks up files for the image code, with failures reported through return
 * values. Reading goes through plain descriptors: a small owner closes the descriptor on each
 * return path, and one loop gathers the bytes for both whole files and file heads. The lookups
 * build on one another: a legacy path gets a new extension, its spelling is matched to the
 * folder's, and the result counts only if it is a regular file. No state is kept between calls.
 */
#include "art/ArtFiles.h"

#include "platform/FileOps.h"
#include "platform/NumberText.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file opened for reading, closed when it goes.
struct ReadFd
{
    explicit ReadFd(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~ReadFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    ReadFd(const ReadFd&) = delete;
    ReadFd& operator=(const ReadFd&) = delete;
    int fd;
};

// Reads up to size bytes; the count read, or -1 on an error.
long ReadUpTo(int fd, uint8_t* to, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, to + done, size - done);
        // A signal may interrupt the read before any byte arrives; that is no error, so the same
        // read is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // End of file before size bytes: the short count goes back and the caller judges it.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

} // namespace

// Plain system calls: an art folder is read a thousand small files at a time.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::size_t maxBytes,
                                                  bool* outOfMemory)
{
    const ReadFd file(path);
    struct stat info
    {
    };
    // Type and size are asked of the open descriptor, not the path, so they belong to the very
    // file that is read below.
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    if (info.st_size <= 0 || static_cast<unsigned long long>(info.st_size) > maxBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        // Set only on this failure and never cleared, so the caller must start it as false.
        if (outOfMemory)
            *outOfMemory = true;
        return std::nullopt;
    }
    // A file that shrank after fstat reads short and gives no value; one that grew is read only up
    // to the size first seen.
    if (ReadUpTo(file.fd, bytes.data(), bytes.size()) != static_cast<long>(bytes.size()))
        return std::nullopt;
    return bytes;
}

int ReadFileHead(const std::string& path, std::span<uint8_t> buffer)
{
    const ReadFd file(path);
    if (file.fd < 0)
        return -1;
    const long got = ReadUpTo(file.fd, buffer.data(), buffer.size());
    // A read error after a successful open counts as an empty file, so -1 keeps its one meaning.
    // The buffer's size must fit an int.
    return got < 0 ? 0 : static_cast<int>(got);
}

void RemoveQuietly(const std::string& path)
{
    std::error_code ec;
    // A folder of the same name is someone else's, never ours to remove.
    if (!fs::is_directory(path, ec))
        fs::remove(path, ec);
}

bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes)
{
    return platform::SaveFileSafely(path, bytes);
}

std::string ResolveNameCase(const std::string& path)
{
    std::error_code ec;
    if (fs::exists(path, ec))
        return path;
    fs::path full(path);
    fs::path folder = full.parent_path();
    // A bare file name has no parent; the current folder is searched, and the last line strips
    // that "." again so the result stays a bare name.
    if (folder.empty())
        folder = ".";
    auto found = platform::FindNoCase(folder, full.filename().string());
    if (!found || !fs::exists(*found, ec))
        return path;
    return full.has_parent_path() ? found->string() : found->filename().string();
}

std::string_view FileNamePart(std::string_view path)
{
    auto slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> SetPathExtension(std::string_view path, std::string_view extension,
                                            std::size_t size)
{
    if (size < 1 || path.empty())
        return std::nullopt;
    std::string_view file = FileNamePart(path);
    std::size_t kept = path.size();
    // Only a dot in the file part counts, so "a.b/rock" keeps its whole length. For
    // "art/rock.raw", 12 - 8 + 4 keeps the 8 characters of "art/rock".
    if (auto dot = file.find_last_of('.'); dot != std::string_view::npos)
        kept = path.size() - file.size() + dot;
    // The 2 stands for the dot and the terminator: "art/rock" with "PNG" needs 8 + 3 + 2 = 13.
    if (size < kept + extension.size() + 2)
        return std::nullopt;
    std::string out(path.substr(0, kept));
    out += '.';
    out += extension;
    return out;
}

bool IsPngOrTgaName(std::string_view name)
{
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return false;
    std::string extension = platform::AsciiUpper(name.substr(dot));
    return extension == ".PNG" || extension == ".TGA";
}

bool IsExistingFile(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::optional<std::string> FindHdSourceFile(std::string_view path)
{
    if (path.empty())
        return std::nullopt;
    // PNG is tried first, so it wins when both pictures lie beside the path.
    for (const char* extension : {"PNG", "TGA"}) {
        auto candidate = SetPathExtension(path, extension);
        if (!candidate)
            continue;
        std::string found = ResolveNameCase(*candidate);
        if (IsExistingFile(found))
            return found;
    }
    return std::nullopt;
}

std::string JoinArtPath(const std::string& folder, std::string_view file)
{
    // Must come first, as back() may not be called on an empty string.
    if (folder.empty())
        return std::string(file);
    const char last = folder.back();
    return folder + (last == '/' || last == '\\' ? "" : "/") + std::string(file);
}

std::optional<std::filesystem::path> FindArtFile(const std::string& folder, std::string_view file)
{
    if (folder.empty())
        return std::nullopt;
    auto found = platform::FindNoCase(folder, file);
    std::error_code ec;
    // The name search may also hit a folder called like the file, which is turned down here.
    if (!found || !std::filesystem::is_regular_file(*found, ec))
        return std::nullopt;
    return found;
}
