// Feeds bytes to the Kestrav clone as the situation file and the level file of
// a tree whose data files are sound (a 256-cell classic world written once):
// the first byte picks .SIT or .SI3, the next two where the input is split.
// A failed clone must leave a new track. One track serves every input: the
// clone resets it, the rest is put back first.

#include "FuzzSupport.h"
#include "FuzzTrack.h"
#include "track/TrackPOD.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::filesystem::path& Tree()
{
    static const std::filesystem::path root = [] {
        const std::filesystem::path folder = fuzz::TempFolder() / "clone";
        for (const char* sub : {"WORLD", "LEVELS", "DATA"})
            std::filesystem::create_directories(folder / sub);
        auto put = [&](const char* name, std::vector<uint8_t> bytes) {
            std::ofstream out(folder / "DATA" / name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        };
        const std::size_t cells = 256 * 256;
        put("F.RAW", std::vector<uint8_t>(cells, 100));
        put("F.RA0", std::vector<uint8_t>(cells, 1));
        put("F.RA1", std::vector<uint8_t>(cells, 2));
        put("F.CL0", std::vector<uint8_t>(cells * 12, 0));
        put("F.CLR", std::vector<uint8_t>(cells * 2, 0));
        put("F.LTE", std::vector<uint8_t>(cells * 7, 0));
        const std::string list = "1\r\nA.RAW\r\n";
        put("F.TEX", std::vector<uint8_t>(list.begin(), list.end()));
        const std::string types = "1\r\nA.RAW,305\r\n";
        put("F.TTY", std::vector<uint8_t>(types.begin(), types.end()));
        const std::string record = "formatVersion=6\r\nworldCells=256\r\n";
        put("F.OMV", std::vector<uint8_t>(record.begin(), record.end()));
        return folder;
    }();
    return root;
}

void Write(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::span<const uint8_t> bytes = fuzz::Bytes(data, size);
    const bool si3 = (fuzz::TakeByte(bytes) & 1) != 0;
    std::size_t split = fuzz::TakeByte(bytes);
    split |= static_cast<std::size_t>(fuzz::TakeByte(bytes)) << 8;
    split = bytes.empty() ? 0 : split % (bytes.size() + 1);

    const std::filesystem::path& root = Tree();
    const std::filesystem::path situation = root / "WORLD" / (si3 ? "F.SI3" : "F.SIT");
    std::error_code ignored;
    std::filesystem::remove(root / "WORLD" / (si3 ? "F.SIT" : "F.SI3"), ignored);
    Write(situation, bytes.first(split));
    Write(root / "LEVELS" / "F.LVL", bytes.subspan(split));

    static CTrackPOD track;
    fuzz::ResetDocumentSettings(track);
    std::string error;
    if (!track.CloneKestravTrack(situation, error)) {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(track.objects.FirstFree() == 0);
        FUZZ_CHECK(track.terrainTextures.FirstFree() == 0);
    }
    return 0;
}
