#include "platform/Parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace platform {

int DefaultBandWorkers()
{
    static const int workers = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    return workers;
}

void ForEachBand(int count, const std::function<void(int begin, int end)>& work, int workers, int minimum)
{
    if (count <= 0)
        return;
    if (workers < 2 || count < std::max(minimum, 2)) {
        work(0, count);
        return;
    }
    const int half = count / 2;
    std::thread helper;
    try {
        helper = std::thread([&work, half] { work(0, half); });
    } catch (const std::system_error&) {
        work(0, count);
        return;
    }
    work(half, count);
    helper.join();
}

} // namespace platform
