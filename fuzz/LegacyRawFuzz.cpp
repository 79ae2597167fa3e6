// Legacy art files in an Art folder: NAME.RAW (side x side palette indices,
// no header) with its palette NAME.ACT beside it, as read for a track's
// textures and for the palette builder. The first byte picks the .RAW length
// (a square side or not) and the second the .ACT length.
#include "FuzzSupport.h"

#include "art/PaletteBuilder.h"
#include "track/TextureEntry.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"

#include <array>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CTrackPOD* track = new CTrackPOD();
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t rawChoice = fuzz::TakeByte(bytes);
    const uint8_t actChoice = fuzz::TakeByte(bytes);

    static const std::size_t kRawSizes[] = {1024, 4096, 16384, 65536, 100, 0};
    const std::size_t rawSize = kRawSizes[rawChoice % 6] ? kRawSizes[rawChoice % 6] : bytes.size();
    const std::size_t actSize = actChoice & 1 ? 768 : std::min<std::size_t>(actChoice, 1000);

    // The .ACT comes from the input's first bytes, the .RAW from the rest, repeated to its length.
    const std::size_t actTaken = std::min(actSize, bytes.size());
    std::vector<uint8_t> act(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(actTaken));
    act.resize(actSize);
    const auto rest = bytes.subspan(actTaken);
    std::vector<uint8_t> raw(rawSize);
    for (std::size_t i = 0; i < rawSize && !rest.empty(); ++i)
        raw[i] = rest[i % rest.size()];

    const std::string folder = fuzz::TempFolder().string();
    fuzz::WriteTempFile("FUZZ.RAW", raw);
    if (actChoice & 2)
        fuzz::WriteTempFile("fuzz.act", act);
    else
        fuzz::RemoveTempFile("fuzz.act");

    TextureEntry entry;
    if (trackart::ReadArtFileOrRaw(*track, folder, "FUZZ.PNG", entry, "ART\\FUZZ.PNG"))
        FUZZ_CHECK(entry.HasPixels());

    std::vector<uint8_t> pixels(1024 * 1024);
    std::array<uint8_t, 768> palette{};
    const int side = palettebuilder::ReadArtTexture("ART\\FUZZ.RAW", folder, pixels, palette);
    FUZZ_CHECK(side == 0 || static_cast<std::size_t>(side) * side == rawSize);
    return 0;
}
