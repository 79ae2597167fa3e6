#pragma once

// Splitting a loop over independent items between the calling thread and at
// most one helper thread. Each item is worked exactly once and by the same
// code whatever the split, so the results do not depend on how many cores the
// machine has; the helper is joined before the call returns.

#include <functional>

namespace platform {

// The helpers a split may use: 2 on a machine with two or more cores, else 1.
int DefaultBandWorkers();

// Calls work(begin, end) over consecutive bands covering 0 .. count - 1: one
// band with a single worker or fewer than minimum items, else two, the first
// on a helper thread. When no thread can be started the caller works both.
// An exception thrown by either band leaves the call after the helper was
// joined (the caller's own first).
void ForEachBand(int count, const std::function<void(int begin, int end)>& work,
                 int workers = DefaultBandWorkers(), int minimum = 2);

} // namespace platform
