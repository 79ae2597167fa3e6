#include "pod/PodFileOps.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int PodFileOps::CreateUnique(std::string& pathTemplate, int suffixLength)
{
    // mkstemps creates the file with O_EXCL and mode 0600.
    const int fd = ::mkstemps(pathTemplate.data(), suffixLength);
    if (fd >= 0)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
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

int PodFileOps::Sync(int fd)
{
    return ::fsync(fd);
}

int PodFileOps::Close(int fd)
{
    return ::close(fd);
}

int PodFileOps::Rename(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str());
}

int PodFileOps::Remove(const std::string& path)
{
    return ::unlink(path.c_str());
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
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
