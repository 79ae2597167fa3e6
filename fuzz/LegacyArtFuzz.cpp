// Building the games' legacy picture (.RAW indices and .ACT palette) from HD
// art bytes; the first byte picks the border.
#include "FuzzSupport.h"

#include "art/LegacyArt.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const bool noBorder = fuzz::TakeByte(bytes) & 1;
    std::string err;
    const auto texture = BuildLegacyTextureFromImage(bytes, "fuzz.png", noBorder, err);
    if (!texture) {
        FUZZ_CHECK(!err.empty());
        return 0;
    }
    FUZZ_CHECK(texture->side == 64 || texture->side == 256);
    FUZZ_CHECK(texture->indices.size() == static_cast<std::size_t>(texture->side) * texture->side);
    return 0;
}
