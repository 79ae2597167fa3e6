// The sound records of a project file: name, size and flags, then the data.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/PascalString.h"
#include "track/SoundEntry.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::ByteReader in(fuzz::Bytes(data, size));
    while (in.Ok() && !in.AtEnd()) {
        std::string name;
        uint32_t byteCount = 0, flags = 0;
        if (!ReadPascalString(in, SoundEntry::kNameCapacity, name) || !in.ReadU32(byteCount) ||
            !in.ReadU32(flags))
            break;
        SoundEntry sound;
        if (!sound.Read(in, name, byteCount))
            break;
        FUZZ_CHECK(sound.GetDataSize() == byteCount);
    }
    return 0;
}
