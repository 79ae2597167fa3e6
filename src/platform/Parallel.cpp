/*
 * Runs a loop's items as one band on the caller, or as two with the first on a helper thread, and
 * hands an exception from either band to the caller.
 */
#include "platform/Parallel.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace platform {

int DefaultBandWorkers()
{
    // hardware_concurrency may return 0 when the number is not known, which gives one worker.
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
    std::exception_ptr helperError;
    std::thread helper;
    try {
        helper = std::thread([&work, &helperError, half] {
            try {
                work(0, half);
            } catch (...) {
                // An exception leaving the thread's function would end the program, so it is kept
                // for the caller to rethrow after the join.
                helperError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        work(0, count);
        return;
    }
    // The helper is joined before anything leaves this call.
    std::exception_ptr ownError;
    try {
        work(half, count);
    } catch (...) {
        ownError = std::current_exception();
    }
    helper.join();
    if (ownError)
        std::rethrow_exception(ownError);
    if (helperError)
        std::rethrow_exception(helperError);
}

} // namespace platform
