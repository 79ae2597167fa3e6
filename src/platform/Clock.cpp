#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace platform {

namespace {

class SystemClock : public Clock
{
public:
    std::uint32_t TickCount() const override
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        // Wraps every 49.7 days, as the tick count the design compares against does.
        return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
    }

    std::int64_t PerfNanos() const override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    LocalDate Today() const override
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }
};

const SystemClock g_systemClock;
std::atomic<const Clock*> g_clock{nullptr};

} // namespace

const Clock& CurrentClock()
{
    const Clock* clock = g_clock.load();
    return clock ? *clock : g_systemClock;
}

const Clock* InstallClock(const Clock* clock)
{
    // Hand back the clock that was in use, so a test can put it back.
    const Clock* previous = g_clock.exchange(clock);
    return previous ? previous : &g_systemClock;
}

} // namespace platform
