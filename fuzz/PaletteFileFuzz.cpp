// A palette file chosen in the Track Palette dialog (".pal" RIFF palette or ".act" colour table).
#include "FuzzSupport.h"
#include "art/PaletteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes = fuzz::Bytes(data, size);
    for (const PaletteFileKind kind : {PaletteFileKind::Riff, PaletteFileKind::Act}) {
        bool shortFile = false;
        const PaletteEntries entries = DecodePaletteFile(bytes, kind, &shortFile);
        FUZZ_CHECK(shortFile == (size < PaletteFileNeeds(kind)));
        if (kind == PaletteFileKind::Act)
            for (int i = 0; i < 256; ++i)
                FUZZ_CHECK(entries[i * 4 + 3] == 0);
        // What was read writes back as the same entries.
        const std::vector<uint8_t> written = EncodePaletteFile(entries, kind);
        FUZZ_CHECK(DecodePaletteFile(written, kind) == entries);
        if (!shortFile && kind == PaletteFileKind::Riff)
            FUZZ_CHECK(std::equal(written.begin() + 24, written.begin() + 1048, bytes.begin() + 24));
    }
    return 0;
}
