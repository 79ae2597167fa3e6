// The Textures window's Art-folder pages and texture import: the loader lists
// and reads a folder holding a .RAW, an .ACT and an HD picture made from the
// input, and the import adds each of them to a track. The first byte picks
// the .RAW length, the second the .ACT length and whether a PNG or TGA is
// written from the rest.
#include "FuzzSupport.h"
#include "art/ArtFolderLoader.h"
#include "art/TextureImport.h"
#include "render/TextureDB.h"
#include "track/TrackPOD.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t rawChoice = fuzz::TakeByte(bytes);
    const uint8_t actChoice = fuzz::TakeByte(bytes);

    static const std::size_t kRawSizes[] = {1024, 4096, 65536, 16384, 100, 0};
    const std::size_t rawSize = kRawSizes[rawChoice % 6] ? kRawSizes[rawChoice % 6] : bytes.size();
    std::vector<uint8_t> raw(rawSize);
    for (std::size_t i = 0; i < rawSize && !bytes.empty(); ++i)
        raw[i] = bytes[i % bytes.size()];
    std::vector<uint8_t> act(
        bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min<std::size_t>(actChoice * 4u, bytes.size())));

    for (const char* stale : {"fz.raw", "fz.act", "hd.png", "hd.tga"})
        fuzz::RemoveTempFile(stale);
    fuzz::WriteTempFile("fz.raw", raw);
    if (actChoice & 1)
        fuzz::WriteTempFile("fz.act", act);
    fuzz::WriteTempFile(actChoice & 2 ? "hd.tga" : "hd.png",
                        std::vector<uint8_t>(bytes.begin(), bytes.end()));

    const std::string folder = fuzz::TempFolder().string();
    ArtFolderLoader loader;
    loader.Configure({folder, "", {}});
    loader.Restart();
    for (int step = 0; step < 100 && loader.ScanStep(); ++step) {
    }
    loader.FillPage();
    {
        std::lock_guard lock(loader.Mutex());
        FUZZ_CHECK(loader.filled <= loader.NamesFound());
        for (int k = 0; k < loader.filled; ++k) {
            const TexturePageSlot& slot = loader.Slots()[std::size_t(k)];
            FUZZ_CHECK(slot.edge == 32 || slot.edge == 64 || slot.edge == 256);
            FUZZ_CHECK(slot.pixels.size() >= std::size_t(slot.edge) * std::size_t(slot.edge));
        }
    }

    // One track serves every input, wholly reset before each.
    static CTrackPOD track;
    track.ResetAll();
    CTextureDB list;
    TextureImportContext context{&track, &list, false, (actChoice & 4) != 0, folder};
    for (const char* name : {"fz.raw", "hd.png", "hd.tga"}) {
        const TextureAddResult r = AddTextureToTrack(context, folder + "/" + name, name);
        if (r.added) {
            const TextureEntry* entry = track.terrainTextures.Get(r.slot);
            FUZZ_CHECK(entry && entry->HasPixels());
            int w = 0, h = 0;
            FUZZ_CHECK(list.GetPixels(r.listIndex, w, h) && w == entry->GetWidth() &&
                       h == entry->GetHeight());
        } else {
            FUZZ_CHECK(r.slot < 0);
        }
    }
    return 0;
}
