// The texture animation list of a project file.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/TextureAnimationList.h"

// Reads the input as a texture animation list and, when both that read and the write back succeed,
// checks that a second list can read the written bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextureAnimationList list;
    platform::ByteReader in(fuzz::Bytes(data, size));
    if (!list.Read(in))
        return 0;
    platform::ByteWriter out;
    if (!list.Write(out))
        return 0;
    TextureAnimationList again;
    platform::ByteReader back(out.Bytes());
    FUZZ_CHECK(again.Read(back));
    return 0;
}
