// The patterns file (.omp): the set header and its pattern records. Whatever
// reads back is written again and must read back the same.
#include "FuzzSupport.h"
#include "roads/PatternFile.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<PatternFileRecord> records;
    std::string error;
    if (!ReadPatternsFileBytes(fuzz::Bytes(data, size), records, &error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(records.empty());
        return 0;
    }
    FUZZ_CHECK(records.size() <= 256);
    // Every record read can be written back: a nameless one has been named.
    std::vector<uint8_t> bytes;
    FUZZ_CHECK(BuildPatternsFileBytes(records, bytes));
    std::vector<PatternFileRecord> again;
    std::vector<std::string> notes;
    FUZZ_CHECK(ReadPatternsFileBytes(bytes, again, nullptr, &notes));
    FUZZ_CHECK(notes.empty());
    FUZZ_CHECK(again.size() == records.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        FUZZ_CHECK(again[i].name == records[i].name);
        FUZZ_CHECK(again[i].cells == records[i].cells);
        FUZZ_CHECK(again[i].previewPixels == records[i].previewPixels);
        FUZZ_CHECK(again[i].surfaces == records[i].surfaces);
    }
    return 0;
}
