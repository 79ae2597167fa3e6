// The lakes record and the stored lake map of a project file.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "water/LakeSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    CLakeSet lakes;
    lakes.SetWorldSize(choice & 1 ? 512 : 256);
    platform::ByteReader in(bytes);
    if (choice & 2) {
        bool inUse = false;
        lakes.ReadStoredMap(in, inUse);
        return 0;
    }
    if (!lakes.Read(in)) {
        FUZZ_CHECK(lakes.IsEmpty());
        return 0;
    }
    // What was read is written back and read again.
    platform::ByteWriter out;
    if (!lakes.Write(out))
        return 0;
    CLakeSet again;
    again.SetWorldSize(lakes.GetWorldSize());
    platform::ByteReader back(out.Bytes());
    FUZZ_CHECK(again.Read(back));
    return 0;
}
