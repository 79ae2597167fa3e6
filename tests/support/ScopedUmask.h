#pragma once

// The process's file mode mask set for one test and put back when it ends:
// the mask belongs to the whole process, so no test may leave it changed.

#include <sys/stat.h>

class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};
