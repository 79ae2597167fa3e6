// The version record text of a pod: the keys that set the world size, the
// height scale, the height map and the terrain grid.
#include "FuzzSupport.h"

#include "pod/HeightScale.h"
#include "track/TerrainFiles.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    VersionRecordV6Keys keys;
    if (ParseVersionRecordV6Keys(text, keys) && keys.invalidKey.empty()) {
        FUZZ_CHECK(keys.worldCells == 256 || keys.worldCells == 512);
    }
    GetVersionRecordFormatVersion(&text);
    CheckSituationKindAgainstVersionRecord(true, &text);
    CheckSituationKindAgainstVersionRecord(false, &text);
    if (auto value = FindVersionRecordValue(text, "terrainHeightStep"))
        ParseVersionRecordInt(*value);
    ParseVersionRecordTerrainGrid(text);
    FUZZ_CHECK(ParseVersionRecordTerrainHeights(text).size() < 260);
    return 0;
}
