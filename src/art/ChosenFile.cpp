/*
 * Reads a whole regular file through one descriptor: type and size are checked on the file already
 * open, the buffer is sized once from that size, and a loop fills it. A failure leaves bytes empty
 * and sets error, so a caller tests error before using the data.
 */
#include "art/ChosenFile.h"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ChosenFile ReadChosenFile(const std::string& path, std::size_t maxBytes)
{
    ChosenFile result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info{};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        result.error = ChosenFileError::CannotOpen;
        return result;
    }
    if (info.st_size <= 0) {
        ::close(fd);
        result.error = ChosenFileError::Empty;
        return result;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        ::close(fd);
        result.error = ChosenFileError::TooLarge;
        return result;
    }
    try {
        result.bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        result.error = ChosenFileError::OutOfMemory;
        return result;
    }
    std::size_t done = 0;
    // A read may return less than was asked for, so the loop carries on from done; zero bytes, as
    // when the file has shrunk, or an error other than an interruption ends it.
    while (done < result.bytes.size()) {
        const ssize_t n = ::read(fd, result.bytes.data() + done, result.bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != result.bytes.size()) {
        result.bytes.clear();
        result.error = ChosenFileError::ShortRead;
    }
    return result;
}
