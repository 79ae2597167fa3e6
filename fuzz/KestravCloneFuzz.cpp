// Feeds bytes to the Kestrav clone as the situation file and the level file of
// a tree whose data files are sound (a 256-cell classic world written once,
// the level file LEVELS\F.LVL naming DATA\F.RAW, F.CLR, F.TEX and F.LTE):
// the first byte picks .SIT or .SI3, the next two (low byte first) how many of
// the rest are the situation file, whose first line names the level file; the
// level file is what follows. The version-6 record F.OMV is in the tree only
// for a .SI3: a .SIT is refused against it, and a .SI3 without it. A failed
// clone must leave a new track. One track serves every input: the clone
// resets it, the rest is put back first. SeedMaker writes seeds in this form.

#include "FuzzSupport.h"
#include "FuzzTrack.h"
#include "track/TrackPOD.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Write(const std::filesystem::path& path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::span<const uint8_t> TextBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

const std::filesystem::path& Tree()
{
    static const std::filesystem::path root = [] {
        const std::filesystem::path folder = fuzz::TempFolder() / "clone";
        for (const char* sub : {"WORLD", "LEVELS", "DATA"})
            std::filesystem::create_directories(folder / sub);
        const std::filesystem::path data = folder / "DATA";
        const std::size_t cells = 256 * 256;
        Write(data / "F.RAW", std::vector<uint8_t>(cells, 100));
        Write(data / "F.RA0", std::vector<uint8_t>(cells, 1));
        Write(data / "F.RA1", std::vector<uint8_t>(cells, 2));
        Write(data / "F.CL0", std::vector<uint8_t>(cells * 12, 0));
        Write(data / "F.CLR", std::vector<uint8_t>(cells * 2, 0));
        Write(data / "F.LTE", std::vector<uint8_t>(cells * 7, 0));
        Write(data / "F.TEX", TextBytes("1\r\nA.RAW\r\n"));
        Write(data / "F.TTY", TextBytes("1\r\nA.RAW,305\r\n"));
        return folder;
    }();
    return root;
}

// Puts the version-6 record in the tree for a .SI3 and takes it out for a .SIT.
void KeepVersionRecordFor(bool si3)
{
    const std::filesystem::path record = Tree() / "DATA" / "F.OMV";
    std::error_code ignored;
    if (si3 == std::filesystem::exists(record, ignored))
        return;
    if (si3)
        Write(record, TextBytes("formatVersion=6\r\nworldCells=256\r\n"));
    else
        std::filesystem::remove(record, ignored);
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
    KeepVersionRecordFor(si3);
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
