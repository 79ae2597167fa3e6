#include "pod/PodFileOps.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int AtFolder(int folder)
{
    return folder == PodFileOps::kWorkingFolder ? AT_FDCWD : folder;
}

// Letters and digits for the unique part of a new file's name.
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

} // namespace

int PodFileOps::OpenFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder one may write in but not list still takes new files by name.
    if (fd < 0 && errno == EACCES)
        return ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

int PodFileOps::CreateUnique(int folder, std::string& nameTemplate, int suffixLength)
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
        const int fd = ::openat(AtFolder(folder), nameTemplate.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
