// The waterfalls record of a project file.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "water/WaterfallList.h"

// Reads the input as a waterfalls record, checks that a failed read leaves no waterfalls, and
// otherwise that what Write accepts can be read by a second list of the same world size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    CWaterfallList falls;
    falls.SetWorldSize(fuzz::TakeByte(bytes) & 1 ? 512 : 256);
    platform::ByteReader in(bytes);
    if (!falls.Read(in)) {
        FUZZ_CHECK(falls.GetCount() == 0);
        return 0;
    }
    platform::ByteWriter out;
    if (!falls.Write(out))
        return 0;
    CWaterfallList again;
    again.SetWorldSize(falls.GetWorldCells());
    platform::ByteReader back(out.Bytes());
    FUZZ_CHECK(again.Read(back));
    return 0;
}
