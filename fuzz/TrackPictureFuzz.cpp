// A track picture from a file, a pod or the clipboard: the bitmap file or DIB
// sorted for a slot, decoded for its box, turned into HD art or into the BMP
// file of a pasted 8-bit DIB, and read as a stock icon reference. The first
// byte picks the slot, the game and whether the bytes are a file or a DIB.
#include "FuzzSupport.h"

#include "art/TrackPictures.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = fuzz::Bytes(data, size);
    const uint8_t choice = fuzz::TakeByte(bytes);
    const int slot = choice % 3;
    const bool mtm2 = (choice & 4) != 0;
    const bool asFile = (choice & 8) != 0;
    std::string err;

    const PictureInput input = asFile ? ClassifyBitmapFile(bytes, slot, mtm2) : ClassifyPastedDib(bytes, slot, mtm2);
    switch (input.kind) {
    case PictureInputKind::NotUsable:
        FUZZ_CHECK(!input.message.empty());
        break;
    case PictureInputKind::HdArt:
        FUZZ_CHECK(input.dib.data() >= bytes.data() && input.dib.data() + input.dib.size() <= bytes.data() + bytes.size());
        if (const auto art = HdArtFromDib(input.dib, err)) {
            FUZZ_CHECK(art->png != nullptr);
            FUZZ_CHECK(art->pixels.pixels.size() == std::size_t(art->pixels.stride) * std::size_t(art->pixels.height));
            const auto dib = Dib24FromPixels(art->pixels.pixels, art->pixels.width, art->pixels.height,
                                             art->pixels.stride);
            FUZZ_CHECK(!dib.empty());
        } else {
            FUZZ_CHECK(!err.empty());
        }
        break;
    case PictureInputKind::EightBit:
        if (!asFile) {
            const auto file = BmpFileFromDib8(bytes, err);
            FUZZ_CHECK(file.has_value());
            FUZZ_CHECK(ClassifyBitmapFile(*file, slot, mtm2).kind == PictureInputKind::EightBit);
        }
        break;
    }
    if (const auto image = DecodeBmpPicture(bytes, (choice & 16) != 0, err))
        FUZZ_CHECK(image->pixels.size() == std::size_t(image->stride) * std::size_t(image->height));
    if (const auto cell = ReadStockIconReference(bytes))
        FUZZ_CHECK(cell->column >= 0 && cell->column < 3 && cell->row >= 0 && cell->row < 6);
    return 0;
}
