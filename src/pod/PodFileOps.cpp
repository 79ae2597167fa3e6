/*
 * Hands the file operations of a pod build to POSIX and Linux calls and passes their results back
 * with errno as the call left it. Folder arguments are translated once before they reach a call
 * that takes a folder descriptor. WriteAll is built on top of the virtual Write, so an object that
 * overrides Write also governs what WriteAll does.
 */
#include "pod/PodFileOps.h"

#include "platform/FileOps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int AtFolder(int folder)
{
    return folder == PodFileOps::kWorkingFolder ? AT_FDCWD : folder;
}

} // namespace

int PodFileOps::OpenFolder(const std::string& path)
{
    // O_DIRECTORY refuses a path that is not a folder, and O_CLOEXEC keeps the descriptor out of
    // programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder one may write in but not list still takes new files by name.
    if (fd < 0 && errno == EACCES)
        return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

int PodFileOps::CreateUnique(int folder, std::string& nameTemplate, int suffixLength)
{
    return platform::CreateUniqueFile(AtFolder(folder), nameTemplate, suffixLength, 0600);
}

long PodFileOps::Write(int fd, const void* data, std::size_t size)
{
    return static_cast<long>(::write(fd, data, size));
}

long PodFileOps::Read(int fd, void* data, std::size_t size)
{
    return static_cast<long>(::read(fd, data, size));
}

bool PodFileOps::Rewind(int fd)
{
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

long PodFileOps::CopyRange(int from, int to, std::size_t size)
{
    // Null offsets make the call use and advance both files' own positions, so repeated calls
    // carry on where the last one ended.
    return static_cast<long>(::copy_file_range(from, nullptr, to, nullptr, size, 0));
}

int PodFileOps::Sync(int fd)
{
    return ::fsync(fd);
}

int PodFileOps::Close(int fd)
{
    return ::close(fd);
}

int PodFileOps::Rename(int folder, const std::string& from, const std::string& to)
{
    return ::renameat(AtFolder(folder), from.c_str(), AtFolder(folder), to.c_str());
}

int PodFileOps::Remove(int folder, const std::string& name)
{
    return ::unlinkat(AtFolder(folder), name.c_str(), 0);
}

void PodFileOps::SetMode(int fd, unsigned mode)
{
    ::fchmod(fd, static_cast<mode_t>(mode));
}

PodFileOps& SystemPodFileOps()
{
    static PodFileOps ops;
    return ops;
}

bool WriteAll(PodFileOps& ops, int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const long n = ops.Write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of 0 bytes sets no errno and would repeat forever, so it ends here with an error
        // the caller can report.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        // A short write moves on by what was taken: of 10 bytes with 6 written, the next round
        // offers the last 4.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
