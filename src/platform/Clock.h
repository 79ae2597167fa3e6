#pragma once

// Time as the editor reads it: a wrapping 32-bit tick count in milliseconds, a
// fine performance counter, and the local date. Tests inject their own clock.

#include <cstdint>

namespace platform {

struct LocalDate
{
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
};

class Clock
{
public:
    virtual ~Clock() = default;
    virtual std::uint32_t TickCount() const = 0;
    virtual std::int64_t PerfNanos() const = 0;
    virtual LocalDate Today() const = 0;
};

// The system clock unless a test installed another.
const Clock& CurrentClock();
const Clock* InstallClock(const Clock* clock);

} // namespace platform
