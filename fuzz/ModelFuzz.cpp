// Models: the game's .BIN record stream and LightWave LWOB files.
#include "FuzzSupport.h"
#include "atmosphere/ObjectPropertiesRules.h"
#include "track/TrackModel.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CTrackModel model;
    if (!model.LoadFromBytes(fuzz::Bytes(data, size), "FUZZ.BIN"))
        return 0;
    // Every facet names vertices the model has.
    const int vertices = model.GetVertexCount();
    for (int i = 0; i < model.GetFacetCount(); ++i) {
        const ModelFacet* facet = model.GetFacet(i);
        FUZZ_CHECK(facet != nullptr);
        FUZZ_CHECK(facet->pointCount <= 4);
        for (int p = 0; p < facet->pointCount; ++p)
            FUZZ_CHECK(facet->vertices[p] >= 0 && facet->vertices[p] < vertices);
    }
    std::vector<std::string> keyframes;
    for (int n = 0; n < model.GetAnimationNameCount(); ++n)
        if (auto name = model.GetAnimationName(n))
            keyframes.push_back(*name);
    // The cab picker loads frames by bare, short names only.
    for (const std::string& frame : TopCrushFrameNames(keyframes))
        FUZZ_CHECK(frame.size() <= 24 && IsBareFrameName(frame));
    return 0;
}
