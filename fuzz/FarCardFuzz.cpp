// Far cards drawn from damaged models: the model's own words (flatness,
// keyframe, scale) and the picture drawn from its faces.
#include "FuzzSupport.h"
#include "track/TextureEntry.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"
#include "vegetation/FarCardModel.h"
#include "vegetation/FarCardRaster.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto bytes = fuzz::Bytes(data, size);
    // These three read the raw bytes before the loader has judged them, so they must cope with
    // input that is no model at all; the scale must be positive even then.
    IsModelTooFlat(bytes);
    IsKeyframeModel(bytes);
    FUZZ_CHECK(FarCardScale(bytes) > 0);

    CTrackModel model;
    if (!model.LoadFromBytes(bytes, "MODELS\\FUZZ.BIN"))
        return 0;
    static CTrackPOD track;
    // The track outlives each input, so the two textures are added only on the first run that gets
    // this far; later runs find BARK.RAW and skip the setup.
    if (track.FindModelTexture("ART\\BARK.RAW") < 0) {
        std::vector<uint8_t> pixels(64 * 64);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i % 3);
        for (const char* name : {"ART\\BARK.RAW", "ART\\LEAF.RAW"}) {
            auto entry = std::make_unique<TextureEntry>();
            entry->Set(name, 64, 64, pixels.data());
            // The track's texture list takes ownership of the entry.
            track.modelTextures.Set(track.modelTextures.FirstFree(), std::move(entry));
        }
        track.palette.entries[4] = 200;
    }
    CardAtlas atlas;
    CardGeometry geometry;
    uint32_t hash = 0xFFFFFFFFu;
    std::string error;
    CardNotes notes;
    if (RasteriseCardAtlas(track, "", model, atlas, geometry, hash, error, notes)) {
        // A drawn atlas is square with four bytes per pixel, so a side of 256 needs exactly
        // 262,144 bytes.
        FUZZ_CHECK(atlas.width == atlas.height && (atlas.width == 256 || atlas.width == 512));
        FUZZ_CHECK(atlas.rgba.size() == std::size_t(atlas.width) * atlas.height * 4);
        FUZZ_CHECK(geometry.front.x0 < geometry.front.x1 && geometry.side.x0 < geometry.side.x1);
        FUZZ_CHECK(geometry.front.y0 < geometry.front.y1);
    } else {
        FUZZ_CHECK(!error.empty());
    }
    // The notes must stay short whether the drawing succeeded or failed.
    FUZZ_CHECK(notes.Text().size() < 1024);
    return 0;
}
