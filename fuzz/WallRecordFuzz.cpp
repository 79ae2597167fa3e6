// The walls record of a project file.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "water/WallList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    CWallList walls;
    walls.SetWorldSize(fuzz::TakeByte(bytes) & 1 ? 512 : 256);
    platform::ByteReader in(bytes);
    if (!walls.Read(in)) {
        FUZZ_CHECK(walls.GetCount() == 0);
        return 0;
    }
    // Write always gives a record that Read accepts.
    platform::ByteWriter out;
    FUZZ_CHECK(walls.Write(out));
    CWallList again;
    again.SetWorldSize(walls.GetWorldSize());
    platform::ByteReader back(out.Bytes());
    FUZZ_CHECK(again.Read(back));
    return 0;
}
