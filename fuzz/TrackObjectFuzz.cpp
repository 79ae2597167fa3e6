// The object records of a project file; the first byte picks the file version.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/TrackObject.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const int version = 1 + fuzz::TakeByte(bytes) % 25;
    platform::ByteReader in(bytes);
    while (in.Ok() && !in.AtEnd()) {
        const std::size_t before = in.Offset();
        // The loader's way reads the same record to the same end, or fails with the same text.
        platform::ByteReader twin = in;
        const std::unique_ptr<TrackObject> made = TrackObject::ReadNew(twin, version);
        // So does a read into the memory of the object read before.
        static std::unique_ptr<TrackObject> spare;
        platform::ByteReader third = in;
        std::unique_ptr<TrackObject> reused = TrackObject::ReadNew(third, version, std::move(spare));
        TrackObject object;
        const bool read = object.Read(in, version);
        FUZZ_CHECK(read == (made != nullptr) && twin.Offset() == in.Offset() && twin.Error() == in.Error());
        FUZZ_CHECK(read == (reused != nullptr) && third.Offset() == in.Offset() &&
                   third.Error() == in.Error());
        if (!read)
            break;
        platform::ByteWriter madeBytes, reusedBytes;
        FUZZ_CHECK(made->Write(madeBytes, 25) == reused->Write(reusedBytes, 25) &&
                   madeBytes.Bytes() == reusedBytes.Bytes() &&
                   reused->GetCabModelName() == made->GetCabModelName());
        spare = std::move(reused);
        FUZZ_CHECK(in.Offset() > before);
        // A record read is written back and read the same way.
        platform::ByteWriter out;
        if (!object.Write(out, version))
            continue;
        platform::ByteReader back(out.Bytes());
        TrackObject again;
        FUZZ_CHECK(again.Read(back, version));
    }
    return 0;
}
