// A program of the benchmark programs' main with benchmarks that pass and
// fail as the real ones do, for the tests of the status it ends with.

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

namespace {

// Some work that the compiler keeps.
bool Spin()
{
    unsigned sum = 0;
    for (unsigned i = 0; i < 20000; ++i)
        benchmark::DoNotOptimize(sum += i * i);
    return true;
}

// The same work as its baseline against a limit of `limit` times it.
void RunAgainstLimit(benchmark::State& state, double limit)
{
    benchratio::PairTimer timer;
    for (auto _ : state) {
        timer.Baseline(Spin);
        timer.Work(state, Spin);
    }
    timer.ReportWithin(state, limit);
}

void BM_WithinItsLimit(benchmark::State& state)
{
    RunAgainstLimit(state, 100.0);
}
BENCHMARK(BM_WithinItsLimit)->UseManualTime();

void BM_OverItsLimit(benchmark::State& state)
{
    RunAgainstLimit(state, 0.01);
}
BENCHMARK(BM_OverItsLimit)->UseManualTime();

void BM_SkippedWithError(benchmark::State& state)
{
    for (auto _ : state) {
        state.SkipWithError("the work failed");
        break;
    }
}
BENCHMARK(BM_SkippedWithError);

} // namespace
