// The terrain texture section of a project file; the first byte picks the file version.
#include "FuzzSupport.h"

#include "platform/ByteReader.h"
#include "track/TextureEntry.h"
#include "track/TrackPOD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD* track = new CTrackPOD();
    auto bytes = fuzz::Bytes(data, size);
    const int version = 1 + fuzz::TakeByte(bytes) % 25;
    track->ResetToNewTrack();
    platform::ByteReader in(bytes);
    ReadTerrainTextureSection(in, version, *track);
    return 0;
}
