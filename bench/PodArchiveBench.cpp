// Reading a large pod: its directory and every entry through the bounded
// entry reads, beside a plain read of the same file in the same run. The pod
// is generated in the temporary folder. The default run is modest (about
// 64 MB); set ORMEL_POD_BENCH_LARGE=1 for a pod of about 390 MB.

#include "pod/PodArchive.h"
#include "support/ScopedTempFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes the value lowest byte first whatever the machine's own byte order: 0x12345678 becomes 78
// 56 34 12. It overwrites and never grows the vector, so at + 4 must not pass its end.
void PutU32(std::vector<uint8_t>& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// A pod of count entries of about entrySize bytes each (sizes vary a little).
bool WritePod(const fs::path& path, int count, int entrySize)
{
    // The head is 84 bytes, beginning with the entry count, then 40 bytes per entry: a name in 32,
    // the size and the offset. The zero fill also pads the names.
    std::vector<uint8_t> head(84 + 40 * static_cast<std::size_t>(count), 0);
    PutU32(head, 0, static_cast<uint32_t>(count));
    // Data begins right after the head. With 4,000 entries of 16,384 bytes, entry 0 starts at
    // 160,084 and entry 1 at 176,468.
    uint64_t offset = head.size();
    std::vector<uint32_t> sizes;
    for (int i = 0; i < count; ++i) {
        // Sizes cycle through seven values, from entrySize down to entrySize - 600, so entrySize
        // must be above 600 or the unsigned size wraps round.
        const uint32_t size = static_cast<uint32_t>(entrySize - (i % 7) * 100);
        // A name must stay shorter than 32 characters, or it would run into the size field; these
        // have at most 13.
        const std::string name = "ART\\E" + std::to_string(i) + ".RAW";
        const std::size_t at = 84 + 40 * static_cast<std::size_t>(i);
        std::copy(name.begin(), name.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
        PutU32(head, at + 32, size);
        // Offsets are stored in 32 bits, so the whole pod must stay below 4 GiB.
        PutU32(head, at + 36, static_cast<uint32_t>(offset));
        offset += size;
        sizes.push_back(size);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // One buffer of the largest size serves every entry; smaller entries write just its beginning.
    std::vector<char> data(static_cast<std::size_t>(entrySize));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 31);
    // Entries are written in directory order with no gaps, which is what makes the offsets
    // computed above correct.
    for (uint32_t size : sizes)
        out.write(data.data(), size);
    return static_cast<bool>(out);
}

// Every byte of the file in 1 MiB blocks: the baseline.
uint64_t PlainRead(const fs::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 0;
    std::vector<char> block(1 << 20);
    uint64_t total = 0;
    // A return of 0 stands for a file that could not be opened as well as for one that gave no
    // bytes, and the caller treats both as failure.
    for (;;) {
        const std::size_t n = std::fread(block.data(), 1, block.size(), file);
        if (n == 0)
            break;
        total += n;
        benchmark::DoNotOptimize(block.data());
    }
    std::fclose(file);
    return total;
}

void BM_ReadPodEntries(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int entrySize = static_cast<int>(state.range(1));
    const ScopedTempFolder folder("ormel-bench-entries-");
    const fs::path path = folder.path / (std::to_string(count) + ".pod");
    if (!WritePod(path, count, entrySize)) {
        state.SkipWithError("cannot write the pod");
        return;
    }
    double podSeconds = 0.0;
    double plainSeconds = 0.0;
    uint64_t bytesRead = 0;
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The file is opened anew in each iteration, so the pod's time includes the opening and
        // the directory as well as the entries.
        PodFile file;
        std::string error;
        PodDirectory directory;
        if (!file.Open(path, error) || !ReadPodDirectory(file, directory, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        uint64_t total = 0;
        for (const PodEntry& entry : directory.entries) {
            if (!ReadPodEntryBytes(file, entry, kMaxHDPictureBytes, bytes)) {
                state.SkipWithError("an entry could not be read");
                break;
            }
            total += bytes.size();
            benchmark::DoNotOptimize(bytes.data());
        }
        // This one reading of the clock ends the pod's part and starts the plain read's.
        const auto middle = std::chrono::steady_clock::now();
        const uint64_t plain = PlainRead(path);
        const auto end = std::chrono::steady_clock::now();
        // Checked after both timings, so the test itself costs neither side anything.
        if (plain == 0 || directory.entries.size() != static_cast<std::size_t>(count)) {
            state.SkipWithError("the plain read failed");
            break;
        }
        const double pod = std::chrono::duration<double>(middle - start).count();
        podSeconds += pod;
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        bytesRead = total;
        // Manual timing takes its figure from here. The plain read is left out of it and shows up
        // only in the ratio.
        state.SetIterationTime(pod);
    }
    // The bytes counted are the entries' contents, without the head, and are the same in each
    // iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesRead));
    state.counters["entries"] = count;
    state.counters["pod_mb"] = static_cast<double>(fs::file_size(path)) / (1024.0 * 1024.0);
    if (plainSeconds > 0)
        state.counters["ratio_to_plain_read"] = podSeconds / plainSeconds;
    fs::remove(path);
}

// Runs while the benchmark is being registered, before main, so the environment variable must be
// set before the program starts. The large pod is added to the default one and does not replace
// it.
void PodSizes(benchmark::internal::Benchmark* b)
{
    b->Args({4000, 16384});
    if (const char* large = std::getenv("ORMEL_POD_BENCH_LARGE"); large && *large == '1')
        b->Args({6000, 65536});
}
BENCHMARK(BM_ReadPodEntries)->Apply(PodSizes)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
