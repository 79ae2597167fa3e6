// The main of every benchmark program. It runs the benchmarks the command
// line picks and shows them as the library's own main does, but ends with
// status 1 when any of them reported an error (a ratio over its limit, a load
// or a check that failed, a file it could not write), so that a script that
// runs the programs sees the failure: the library's main ends with 0 whatever
// the benchmarks reported.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

// Shows every run through the reporter the command line asks for
// (--benchmark_format) and counts the runs that reported an error.
class ErrorCountingReporter final : public benchmark::BenchmarkReporter
{
public:
    explicit ErrorCountingReporter(benchmark::BenchmarkReporter& shown) : shown_(shown) {}

    bool ReportContext(const Context& context) override { return shown_.ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.error_occurred)
                ++failed_;
        shown_.ReportRuns(runs);
    }

    void Finalize() override { shown_.Finalize(); }

    int Failed() const { return failed_; }

private:
    benchmark::BenchmarkReporter& shown_;
    int failed_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The library keeps the reporter it makes to the end of the process.
    ErrorCountingReporter reporter(*benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.Failed() > 0) {
        std::fprintf(stderr, "%d benchmark run%s reported an error.\n", reporter.Failed(),
                     reporter.Failed() == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
