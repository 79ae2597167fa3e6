#pragma once

// Every benchmark here runs its work and a baseline (the plainest way to the
// same bytes or the same result) in turn inside each iteration, so that the
// load of a shared machine falls on both alike, and reports how many times the
// baseline the work takes. The work's own time is the benchmark's time
// (UseManualTime); the baseline's mean is a counter beside the ratio. The
// same ratio of the thread's processor time ("cpu_ratio") holds steadier on a
// busy machine for work that does not wait on the disk.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace benchratio {

class PairTimer
{
public:
    // Times f as the baseline; f returns false when it failed.
    template <class F> bool Baseline(F&& f)
    {
        // The processor clock is read outside the wall-clock window: a
        // reading costs microseconds, which would pull small ratios toward 1.
        const double cpuStart = CpuSeconds();
        const auto start = Clock::now();
        const bool ok = f();
        baseline_ += Seconds(start);
        baselineCpu_ += CpuSeconds() - cpuStart;
        return ok;
    }

    // Times f as the work; its time becomes the iteration's time.
    template <class F> bool Work(benchmark::State& state, F&& f)
    {
        const double cpuStart = CpuSeconds();
        const auto start = Clock::now();
        const bool ok = f();
        const double seconds = Seconds(start);
        workCpu_ += CpuSeconds() - cpuStart;
        work_ += seconds;
        state.SetIterationTime(seconds);
        return ok;
    }

    // The ratio and the baseline's mean time as counters.
    void Report(benchmark::State& state) const
    {
        if (state.iterations() == 0 || baseline_ <= 0.0)
            return;
        const double runs = static_cast<double>(state.iterations());
        state.counters["baseline_ms"] = baseline_ * 1e3 / runs;
        state.counters["ratio"] = work_ / baseline_;
        if (baselineCpu_ > 0.0)
            state.counters["cpu_ratio"] = workCpu_ / baselineCpu_;
    }

    // Reports as above and fails the benchmark when the work took more than
    // limit times the baseline by the wall clock and by the thread's
    // processor clock alike: a burst of a shared machine's load that falls
    // on one side of one clock does not fail it, work grown slower does.
    void ReportWithin(benchmark::State& state, double limit) const
    {
        Report(state);
        if (state.error_occurred() || state.iterations() == 0 || baseline_ <= 0.0 || baselineCpu_ <= 0.0)
            return;
        state.counters["ratio_limit"] = limit;
        const double ratio = work_ / baseline_;
        const double cpuRatio = workCpu_ / baselineCpu_;
        if (ratio > limit && cpuRatio > limit) {
            const double runs = static_cast<double>(state.iterations());
            char text[192];
            std::snprintf(text, sizeof text,
                          "the work took %.1f ms, %.2f times its baseline of %.1f ms (%.2f by the processor "
                          "clock); the limit is %.2f",
                          work_ * 1e3 / runs, ratio, baseline_ * 1e3 / runs, cpuRatio, limit);
            state.SkipWithError(text);
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    static double Seconds(Clock::time_point start)
    {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    static double CpuSeconds()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    double work_ = 0.0;
    double baseline_ = 0.0;
    double workCpu_ = 0.0;
    double baselineCpu_ = 0.0;
};

} // namespace benchratio
