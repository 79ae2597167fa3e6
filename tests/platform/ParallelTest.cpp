// Splitting a loop between the caller and a helper thread.

#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(ParallelTest, EveryItemIsWorkedOnceWhateverTheSplit)
{
    struct Case
    {
        int count, workers, minimum;
        std::vector<std::pair<int, int>> bands;
    };
    // Two bands need two workers and at least the minimum count. The split is at half the count
    // rounded down, so 7 items divide at 3. With no items the callback is not called at all.
    const Case cases[] = {
        {0, 2, 2, {}},               // nothing to do
        {1, 2, 2, {{0, 1}}},         // one item: one band
        {5, 1, 2, {{0, 5}}},         // one worker
        {7, 2, 8, {{0, 7}}},         // below the minimum
        {7, 2, 2, {{0, 3}, {3, 7}}}, // two bands, the first on the helper
        {512, 2, 64, {{0, 256}, {256, 512}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Both bands may call back at the same time, so this guards bands and seen. They are read
        // without it afterwards, which relies on the helper having been joined.
        std::mutex lock;
        std::vector<std::pair<int, int>> bands;
        std::vector<int> seen(size_t(c.count), 0);
        platform::ForEachBand(
            c.count,
            [&](int begin, int end) {
                std::lock_guard<std::mutex> hold(lock);
                bands.emplace_back(begin, end);
                for (int i = begin; i < end; ++i)
                    ++seen[size_t(i)];
            },
            c.workers, c.minimum);
        // Either thread may record its band first, so the order is settled before the comparison.
        std::sort(bands.begin(), bands.end());
        EXPECT_EQ(bands, c.bands);
        for (int n : seen)
            EXPECT_EQ(n, 1);
    }
}

TEST(ParallelTest, TheFirstBandRunsOnAHelperThreadAndIsJoinedBeforeTheReturn)
{
    const std::thread::id caller = std::this_thread::get_id();
    // A default id equals no running thread, so the check that first differs from the caller would
    // also pass for a band that never ran. The count in done rules that out.
    std::thread::id first, second;
    int done = 0;
    std::mutex lock;
    platform::ForEachBand(
        10,
        [&](int begin, int) {
            std::lock_guard<std::mutex> hold(lock);
            (begin == 0 ? first : second) = std::this_thread::get_id();
            ++done;
        },
        2, 2);
    EXPECT_EQ(done, 2);
    EXPECT_NE(first, caller);
    EXPECT_EQ(second, caller);
    EXPECT_GE(platform::DefaultBandWorkers(), 1);
    EXPECT_LE(platform::DefaultBandWorkers(), 2);
}

TEST(ParallelTest, AnErrorInEitherBandLeavesTheCallAfterBothAreDone)
{
    // Ten items split at 5, so 0 makes the helper's band throw and 5 the caller's. An exception
    // leaving a std::thread's function ends the process, so the helper's has to be carried over to
    // the caller.
    for (const int failing : {0, 5}) {
        SCOPED_TRACE(failing);
        // Atomic because the helper may increment it. It is captured by reference, so the helper
        // must be finished before the exception leaves the call.
        std::atomic<int> done{0};
        EXPECT_THROW(platform::ForEachBand(
                         10,
                         [&](int begin, int) {
                             if (begin == failing)
                                 throw std::runtime_error("band");
                             ++done;
                         },
                         2, 2),
                     std::runtime_error);
        EXPECT_EQ(done.load(), 1) << "the other band ran to its end";
    }
}

} // namespace
