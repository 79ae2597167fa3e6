/*
 * Reads, checks and converts the bitmaps used as track pictures. ClassifyBitmapFile and
 * ClassifyPastedDib sort incoming bytes into HD art (24 or 32 bits), an 8-bit bitmap, or a refusal
 * with its message. HdArtFromDib makes a PNG from a DIB of the first kind, BmpFileFromDib8 a BMP
 * file from one of the second, and DecodeBmpPicture expands a BMP into 24-bit rows. All three
 * converters take their offsets from ReadDibLayout, which proves that palette and pixels lie
 * inside the data before a pixel is read. Nothing is kept between calls; the other functions
 * answer for sizes, names, captions and paths.
 */
#include "art/TrackPictures.h"

#include "art/ImageWriters.h"
#include "art/MessageText.h"
#include "platform/Endian.h"
#include "track/Units.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::size_t kCaptionLimit = 63;

constexpr const char* kDamagedHeader = "That bitmap is damaged: its header runs past the end of the data.";
constexpr const char* kDamagedPalette =
    "That bitmap is damaged: its colour table runs past the end of the data.";
constexpr const char* kDamagedPixels = "That bitmap is damaged: its pixels run past the end of the data.";

// Neither this nor U16At checks the range: the caller must already know that the bytes from offset
// on lie inside the span.
uint32_t U32At(std::span<const uint8_t> bytes, std::size_t offset)
{
    return platform::ReadU32LE(bytes.data() + offset);
}

uint16_t U16At(std::span<const uint8_t> bytes, std::size_t offset)
{
    return platform::ReadU16LE(bytes.data() + offset);
}

bool IsBitmapDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The lowest set bit and the largest value of a colour mask.
struct MaskShape
{
    int shift = 0;
    uint32_t top = 0;
};

MaskShape ShapeOf(uint32_t mask)
{
    MaskShape shape;
    // A zero mask has to leave here, since the loop below would never meet a set bit. For
    // comparison, 0x03E0 gives shift 5 and top 31.
    if (mask == 0)
        return shape;
    while (((mask >> shape.shift) & 1u) == 0)
        ++shape.shift;
    shape.top = mask >> shape.shift;
    return shape;
}

uint8_t Channel(uint32_t value, uint32_t mask, const MaskShape& shape)
{
    // An absent channel reads as 0, which also keeps the division below away from zero.
    if (shape.top == 0)
        return 0;
    // Computed in 64 bits because a full 32-bit mask times 255 would overflow. In a five-bit field
    // 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
    const uint64_t v = (value & mask) >> shape.shift;
    return static_cast<uint8_t>(v * 255 / shape.top);
}

PictureInput Refused(std::string message)
{
    PictureInput input;
    input.message = std::move(message);
    return input;
}

} // namespace

PictureSize OldPictureSize(int slot, bool mtm2)
{
    switch (slot) {
    case kPictureBrowse:
        return {257, 210};
    case kPictureIcon:
        return mtm2 ? PictureSize{32, 24} : PictureSize{640, 480};
    default:
        return {640, 480};
    }
}

int HdPictureLimit(int slot, bool mtm2)
{
    return slot == kPictureIcon && mtm2 ? 128 : 0;
}

const char* PictureSlotName(int slot, bool mtm2)
{
    switch (slot) {
    case kPictureBrowse:
        return "browse picture";
    case kPictureIcon:
        return mtm2 ? "icon" : "zoom picture";
    default:
        return "info photo";
    }
}

int ExpectedHdHeight(int slot, bool mtm2, int width)
{
    const PictureSize old = OldPictureSize(slot, mtm2);
    // Rounds width * old height / old width to the nearest integer by doubling both sides and
    // adding half the divisor. For the browse picture (257x210), width 600 gives (257 + 252000) /
    // 514 = 490. The 64-bit product cannot overflow, and the clamp makes the result fit an int.
    const int64_t e = (int64_t{old.width} + int64_t{width} * old.height * 2) / (int64_t{old.width} * 2);
    return static_cast<int>(std::clamp<int64_t>(e, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

std::string CheckHdArtSize(int slot, bool mtm2, int width, int height)
{
    const PictureSize old = OldPictureSize(slot, mtm2);
    const int limit = HdPictureLimit(slot, mtm2);
    const char* name = PictureSlotName(slot, mtm2);
    // The upper limit comes first and applies only where HdPictureLimit is not 0. For the icon the
    // message names 128x96, because ExpectedHdHeight gives 96 for a width of 128.
    if (limit > 0 && (width > limit || height > limit))
        return FormatLimited(kMessageLimit,
                             "An HD icon can be at most %d pixels on a side - the game takes anything larger "
                             "for a track picture and shows the race-type icon instead.\n\nThat picture is "
                             "%dx%d.  At the icon's shape the largest is %dx%d.",
                             limit, width, height, limit, ExpectedHdHeight(slot, mtm2, limit));
    if (width < old.width || height < old.height)
        return FormatLimited(kMessageLimit,
                             "An HD %s must be at least the size of the old one, %dx%d.\n\nThat picture is "
                             "%dx%d.",
                             name, old.width, old.height, width, height);
    const int expected = ExpectedHdHeight(slot, mtm2, width);
    // One pixel either way is tolerated for rounding: a browse picture 600 wide may be 489, 490 or
    // 491 high.
    if (height < expected - 1 || height > expected + 1)
        return FormatLimited(kMessageLimit,
                             "An HD %s has to keep the old shape, %dx%d.  The game fits it into the same box "
                             "either way, so any other shape would not fill it the same.\n\nThat picture is "
                             "%dx%d; at %d wide it should be %d high.",
                             name, old.width, old.height, width, height, width, expected);
    return {};
}

std::string CheckEightBitPictureSize(int slot, bool mtm2, int width, int height)
{
    // A negative height marks a bitmap stored top row first, so only its magnitude is measured. It
    // is widened before negation because the lowest int has no positive counterpart.
    const int64_t absHeight = height < 0 ? -int64_t{height} : int64_t{height};
    const int shownHeight = static_cast<int>(std::min<int64_t>(absHeight, std::numeric_limits<int>::max()));
    // The browse picture and the zoom picture have no rule here, so any size of theirs reaches the
    // empty string that means accepted.
    if (slot == kPictureInfoPhoto && (width != 640 || absHeight != 480))
        return FormatLimited(kMessageLimit, "The info photo must be 640x480.\n\nThat bitmap is %dx%d.", width,
                             shownHeight);
    if (slot == kPictureIcon && mtm2 && (width > 48 || absHeight > 48))
        return FormatLimited(kMessageLimit,
                             "An icon bitmap can be at most 48 pixels on a side - the game takes anything "
                             "larger for a track picture and shows the race-type icon instead.\n\nThat bitmap "
                             "is %dx%d.",
                             width, shownHeight);
    return {};
}

// Checks in stages, each relying on the one before: header, size, depth, compression, masks,
// colour table, pixels. A failure sets err and returns no value, so a returned layout has offsets
// that callers can use without testing again. Without pixelOffset the pixels are taken to start
// right after the colour table; with one, it counts from the start of the DIB.
std::optional<DibLayout> ReadDibLayout(std::span<const uint8_t> dib, std::optional<std::size_t> pixelOffset,
                                       std::string& err)
{
    if (dib.size() < 4) {
        err = kDamagedHeader;
        return std::nullopt;
    }
    DibLayout layout;
    layout.headerSize = U32At(dib, 0);
    if (layout.headerSize < kBmpInfoHeaderBytes) {
        err = kBitmapKindText;
        return std::nullopt;
    }
    // Together with the minimum above, this puts all the fixed header fields read below inside the
    // span.
    if (layout.headerSize > dib.size()) {
        err = kDamagedHeader;
        return std::nullopt;
    }
    const int32_t width = static_cast<int32_t>(U32At(dib, 4));
    const int32_t height = static_cast<int32_t>(U32At(dib, 8));
    layout.bits = U16At(dib, 14);
    layout.compression = U32At(dib, 16);
    layout.colorsUsed = U32At(dib, 32);
    // Limiting both signs of the height also guarantees that the negation for absHeight cannot
    // overflow.
    if (width < 1 || width > kMaxBitmapSide || height == 0 || height < -kMaxBitmapSide ||
        height > kMaxBitmapSide) {
        err = FormatLimited(kMessageLimit, "That bitmap is damaged: it claims a size of %dx%d.", width, height);
        return std::nullopt;
    }
    layout.width = width;
    layout.height = height;
    layout.absHeight = height < 0 ? -height : height;
    if (!IsBitmapDepth(layout.bits)) {
        err = kBitmapKindText;
        return std::nullopt;
    }
    // Masks are accepted only for 16 and 32 bits; run-length and other compressed bitmaps are
    // refused, because the row arithmetic below assumes uncompressed rows.
    const bool bitFields = layout.compression == kBiBitFields && (layout.bits == 16 || layout.bits == 32);
    if (layout.compression != kBiRgb && !bitFields) {
        err = kBitmapKindText;
        return std::nullopt;
    }

    uint64_t paletteOffset = layout.headerSize;
    if (bitFields) {
        // A 40-byte header keeps its masks after it; larger ones hold them.
        const std::size_t maskAt = kBmpInfoHeaderBytes;
        if (layout.headerSize == kBmpInfoHeaderBytes) {
            // The header size test above covers only the header itself, so the 12 mask bytes
            // behind it need their own check.
            if (dib.size() < maskAt + 12) {
                err = kDamagedHeader;
                return std::nullopt;
            }
            paletteOffset += 12;
        } else if (layout.headerSize < maskAt + 12) {
            err = kDamagedHeader;
            return std::nullopt;
        }
        // Both header forms keep the masks at offset 40, in the order red, green, blue.
        for (int i = 0; i < 3; ++i)
            layout.masks[i] = U32At(dib, maskAt + 4 * static_cast<std::size_t>(i));
    }
    // A count of 0 means the full table for palette depths, such as 16 entries at 4 bits. Deeper
    // bitmaps may carry a table too, and its entries still push the pixels back.
    uint64_t entries = layout.colorsUsed;
    if (layout.bits <= 8 && entries == 0)
        entries = uint64_t{1} << layout.bits;
    // Done in 64 bits, so even the largest 32-bit colour count cannot wrap round and pass the
    // test.
    const uint64_t paletteEnd = paletteOffset + entries * 4;
    if (paletteEnd > dib.size()) {
        err = kDamagedPalette;
        return std::nullopt;
    }
    layout.paletteOffset = static_cast<std::size_t>(paletteOffset);
    layout.paletteEntries = static_cast<std::size_t>(entries);

    // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32
    // * 4 = 16 bytes.
    const uint64_t rowBytes = ((uint64_t{static_cast<uint32_t>(width)} * layout.bits + 31) / 32) * 4;
    const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(layout.absHeight);
    const uint64_t bitsOffset = pixelOffset ? uint64_t{*pixelOffset} : paletteEnd;
    // The offset is tested first so the subtraction cannot wrap below zero; comparing against the
    // remainder avoids adding two large numbers.
    if (bitsOffset > dib.size() || imageBytes > dib.size() - bitsOffset) {
        err = kDamagedPixels;
        return std::nullopt;
    }
    layout.rowBytes = static_cast<std::size_t>(rowBytes);
    layout.imageBytes = static_cast<std::size_t>(imageBytes);
    layout.bitsOffset = static_cast<std::size_t>(bitsOffset);
    return layout;
}

std::optional<DibLayout> ReadBmpLayout(std::span<const uint8_t> bmp, bool requireMagic, std::string& err)
{
    // The four bytes after the file header are the DIB's header size, the least ReadDibLayout can
    // start from. Input this short is called damaged unless the required "BM" is missing, when it
    // counts as the wrong kind of file.
    if (bmp.size() < kBmpFileHeaderBytes + 4) {
        err = requireMagic && (bmp.size() < 2 || bmp[0] != 'B' || bmp[1] != 'M') ? kBitmapKindText
                                                                                 : kDamagedHeader;
        return std::nullopt;
    }
    if (requireMagic && (bmp[0] != 'B' || bmp[1] != 'M')) {
        err = kBitmapKindText;
        return std::nullopt;
    }
    const uint32_t pixelOffset = U32At(bmp, 10);
    // The file's offset counts from the file header, while ReadDibLayout counts from the DIB, so
    // 1078 becomes 1064. An offset inside the file header would wrap in that unsigned subtraction.
    if (pixelOffset < kBmpFileHeaderBytes) {
        err = kDamagedPixels;
        return std::nullopt;
    }
    return ReadDibLayout(bmp.subspan(kBmpFileHeaderBytes), pixelOffset - kBmpFileHeaderBytes, err);
}

// Gives rows top first, three bytes per pixel in blue, green, red order, whatever the depth and
// row order of the source.
std::optional<DecodedImage> DecodeBmpPicture(std::span<const uint8_t> bmp, bool requireMagic, std::string& err)
{
    const auto layout = ReadBmpLayout(bmp, requireMagic, err);
    if (!layout)
        return std::nullopt;
    if (layout->width > kMaxCutImageSide || layout->absHeight > kMaxCutImageSide) {
        err = "That bitmap is too large to show.";
        return std::nullopt;
    }
    const std::span<const uint8_t> dib = bmp.subspan(kBmpFileHeaderBytes);
    DecodedImage image;
    image.width = layout->width;
    image.height = layout->absHeight;
    // Rounds the row up to a multiple of four: width 5 gives (15 + 3) & ~3 = 16.
    image.stride = (layout->width * 3 + 3) & ~3;
    try {
        image.pixels.assign(static_cast<std::size_t>(image.stride) * image.height, 0);
    } catch (const std::bad_alloc&) {
        err = "Out of memory showing the bitmap.";
        return std::nullopt;
    }
    // Colours of palette bitmaps; indices past the table are black.
    std::array<std::array<uint8_t, 3>, 256> palette{};
    // The header may claim more colours than a palette index can reach, so only the first 256 are
    // read.
    const std::size_t used = std::min<std::size_t>(layout->paletteEntries, 256);
    for (std::size_t i = 0; i < used; ++i) {
        const uint8_t* p = dib.data() + layout->paletteOffset + i * 4;
        palette[i] = {p[0], p[1], p[2]};
    }
    const bool bitFields = layout->compression == kBiBitFields;
    uint32_t masks[3] = {layout->masks[0], layout->masks[1], layout->masks[2]};
    // Without masks in the header, the format fixes them: five bits per colour in 16-bit pixels,
    // eight in 32-bit ones with the top byte unused.
    if (!bitFields && layout->bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (!bitFields && layout->bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    const MaskShape shapes[3] = {ShapeOf(masks[0]), ShapeOf(masks[1]), ShapeOf(masks[2])};
    const bool bottomUp = layout->height > 0;
    for (int y = 0; y < image.height; ++y) {
        // A positive height means the bottom row is stored first: for 10 rows, output row 0 reads
        // stored row 9.
        const int stored = bottomUp ? image.height - 1 - y : y;
        const uint8_t* row = dib.data() + layout->bitsOffset + static_cast<std::size_t>(stored) * layout->rowBytes;
        uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
        for (int x = 0; x < image.width; ++x, out += 3) {
            switch (layout->bits) {
            case 1:
            case 4:
            case 8: {
                const int bits = layout->bits;
                // Pixels are packed from the high bits down. At 4 bits, pixel 3 starts at bit 12,
                // so it is read from byte 1 with shift 8 - 4 - 4 = 0, the low half.
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                const int shift = 8 - bits - static_cast<int>(bit % 8);
                const unsigned index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
                if (index < used)
                    std::memcpy(out, palette[index].data(), 3);
                break;
            }
            case 24:
                std::memcpy(out, row + static_cast<std::size_t>(x) * 3, 3);
                break;
            default: {
                const uint32_t value = layout->bits == 16 ? U16At({row, layout->rowBytes}, std::size_t(x) * 2)
                                                          : U32At({row, layout->rowBytes}, std::size_t(x) * 4);
                // Masks run red, green, blue but the output runs blue, green, red, hence the
                // reversed indices.
                out[0] = Channel(value, masks[2], shapes[2]);
                out[1] = Channel(value, masks[1], shapes[1]);
                out[2] = Channel(value, masks[0], shapes[0]);
                break;
            }
            }
        }
    }
    return image;
}

// Accepts 24-bit pixels, and 32-bit ones whose colours lie in the usual byte order, then keeps
// both the decoded rows and a PNG made from them. The header fields are read before ReadDibLayout
// runs, so an unsupported layout or an excessive side gets its own message instead of a general
// one.
std::optional<HdArtPicture> HdArtFromDib(std::span<const uint8_t> dib, std::string& err)
{
    if (dib.size() < kBmpInfoHeaderBytes || U32At(dib, 0) < kBmpInfoHeaderBytes) {
        err = dib.size() < kBmpInfoHeaderBytes ? kDamagedHeader : "That picture's colour layout cannot be read.";
        return std::nullopt;
    }
    const uint32_t headerSize = U32At(dib, 0);
    const int bits = U16At(dib, 14);
    const uint32_t compression = U32At(dib, 16);
    bool readable = (bits == 24 || bits == 32) && compression == kBiRgb;
    if (!readable && bits == 32 && compression == kBiBitFields) {
        // The masks follow a 40-byte header and lie inside larger ones.
        const std::size_t maskAt = kBmpInfoHeaderBytes;
        if (dib.size() < maskAt + 12 || (headerSize != kBmpInfoHeaderBytes && headerSize < maskAt + 12)) {
            err = kDamagedHeader;
            return std::nullopt;
        }
        // Only these masks store blue, green and red as the first three bytes of a pixel, which
        // the row copy below depends on.
        readable = U32At(dib, maskAt) == 0xFF0000 && U32At(dib, maskAt + 4) == 0xFF00 &&
                   U32At(dib, maskAt + 8) == 0xFF;
    }
    if (!readable) {
        err = "That picture's colour layout cannot be read.";
        return std::nullopt;
    }
    const int32_t width = static_cast<int32_t>(U32At(dib, 4));
    const int32_t height = static_cast<int32_t>(U32At(dib, 8));
    if (width < 1 || width > kMaxDibArtSide || height == 0 || height < -kMaxDibArtSide ||
        height > kMaxDibArtSide) {
        err = "That picture is too large.";
        return std::nullopt;
    }
    // The size is acceptable by now; this call confirms that the colour table and all rows are
    // really present.
    const auto layout = ReadDibLayout(dib, std::nullopt, err);
    if (!layout)
        return std::nullopt;

    HdArtPicture art;
    DecodedImage& image = art.pixels;
    image.width = layout->width;
    image.height = layout->absHeight;
    image.stride = (layout->width * 3 + 3) & ~3;
    try {
        image.pixels.assign(static_cast<std::size_t>(image.stride) * image.height, 0);
    } catch (const std::bad_alloc&) {
        err = "Could not keep that picture.";
        return std::nullopt;
    }
    const std::size_t pixelBytes = static_cast<std::size_t>(bits / 8);
    const bool bottomUp = layout->height > 0;
    for (int y = 0; y < image.height; ++y) {
        const int stored = bottomUp ? image.height - 1 - y : y;
        const uint8_t* row = dib.data() + layout->bitsOffset + static_cast<std::size_t>(stored) * layout->rowBytes;
        uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * image.stride;
        // Source and output advance by different widths: a 32-bit pixel moves row by four bytes,
        // and its fourth byte is dropped, so no transparency is carried over.
        for (int x = 0; x < image.width; ++x, row += pixelBytes, out += 3)
            std::memcpy(out, row, 3);
    }
    std::string encodeError;
    art.png = EncodePngToGlobal(image.pixels, image.width, image.height, image.stride, encodeError);
    // An encoder failure without a text of its own still yields a message, so err is not left
    // empty on a refusal.
    if (!art.png) {
        err = encodeError.empty() ? "Could not keep that picture." : encodeError;
        return std::nullopt;
    }
    return art;
}

namespace {

// Decides by header alone where it can. A 24- or 32-bit picture is passed on by depth, with its
// compression, size and pixel range left to HdArtFromDib, while an 8-bit one must pass both the
// layout check and the slot's size rule here.
PictureInput ClassifyDib(std::span<const uint8_t> dib, std::optional<std::size_t> pixelOffset, int slot,
                         bool mtm2)
{
    if (dib.size() < kBmpInfoHeaderBytes || U32At(dib, 0) < kBmpInfoHeaderBytes)
        return Refused(kBitmapKindText);
    const int bits = U16At(dib, 14);
    const uint32_t compression = U32At(dib, 16);
    if (bits == 24 || bits == 32) {
        PictureInput input;
        input.kind = PictureInputKind::HdArt;
        input.dib = dib;
        return input;
    }
    if (bits != 8 || compression != kBiRgb)
        return Refused(kBitmapKindText);
    std::string err;
    // Checked with the same offset the pixels will be read from, so a truncated 8-bit bitmap is
    // refused before its size is judged.
    const auto layout = ReadDibLayout(dib, pixelOffset, err);
    if (!layout)
        return Refused(err);
    std::string rule = CheckEightBitPictureSize(slot, mtm2, layout->width, layout->height);
    if (!rule.empty())
        return Refused(std::move(rule));
    PictureInput input;
    input.kind = PictureInputKind::EightBit;
    input.dib = dib;
    return input;
}

} // namespace

PictureInput ClassifyBitmapFile(std::span<const uint8_t> file, int slot, bool mtm2)
{
    // Requires at least one byte beyond both headers, which also keeps the fixed field reads below
    // inside the data.
    if (file.size() <= kBmpFileHeaderBytes + kBmpInfoHeaderBytes || file[0] != 'B' || file[1] != 'M')
        return Refused(kBitmapKindText);
    const uint32_t pixelOffset = U32At(file, 10);
    const std::span<const uint8_t> dib = file.subspan(kBmpFileHeaderBytes);
    // Only the 8-bit path keeps the file as it is, so only it needs the file's offset.
    if (pixelOffset < kBmpFileHeaderBytes) {
        const int bits = U16At(dib, 14);
        if (bits == 8 && U32At(dib, 16) == kBiRgb && U32At(dib, 0) >= kBmpInfoHeaderBytes)
            return Refused(kDamagedPixels);
    }
    // The 0 passed for an offset inside the file header is never used: plain 8-bit bitmaps were
    // refused just above, and ClassifyDib settles all others before it looks at the offset.
    return ClassifyDib(dib, pixelOffset >= kBmpFileHeaderBytes ? pixelOffset - kBmpFileHeaderBytes : 0, slot,
                       mtm2);
}

PictureInput ClassifyPastedDib(std::span<const uint8_t> dib, int slot, bool mtm2)
{
    // A bare DIB names no pixel offset, so its pixels are expected straight after the colour
    // table.
    return ClassifyDib(dib, std::nullopt, slot, mtm2);
}

// Rebuilds the file around a fixed layout: file header, 40-byte header, 256 colours, then pixels
// at kBmpEightBitPixelOffset. The source may have a longer header or another table length, since
// its own offsets come from the layout.
std::optional<std::vector<uint8_t>> BmpFileFromDib8(std::span<const uint8_t> dib, std::string& err)
{
    const auto layout = ReadDibLayout(dib, std::nullopt, err);
    if (!layout)
        return std::nullopt;
    if (layout->bits != 8 || layout->compression != kBiRgb) {
        err = kBitmapKindText;
        return std::nullopt;
    }
    std::vector<uint8_t> file;
    try {
        // Filling with zeros makes the colours missing from a short table black and leaves the
        // reserved file header fields at 0.
        file.assign(kBmpEightBitPixelOffset + layout->imageBytes, 0);
    } catch (const std::bad_alloc&) {
        err = "Out of memory pasting the bitmap.";
        return std::nullopt;
    }
    uint8_t* p = file.data();
    p[0] = 'B';
    p[1] = 'M';
    platform::WriteU32LE(p + 2, static_cast<uint32_t>(file.size()));
    platform::WriteU32LE(p + 10, kBmpEightBitPixelOffset);
    // The DIB's own 40-byte header; the colour table is always 256 entries
    // long here, so a shorter one is padded and counted as 256.
    std::memcpy(p + kBmpFileHeaderBytes, dib.data(), kBmpInfoHeaderBytes);
    // A longer source header is cut to its first 40 bytes, so the size field copied with them has
    // to be corrected.
    platform::WriteU32LE(p + kBmpFileHeaderBytes, kBmpInfoHeaderBytes);
    // A count of 0 already means 256 for 8-bit pixels and can stay; a count of 16 becomes 256 to
    // match the padded table.
    if (layout->colorsUsed != 0 && layout->colorsUsed != 256)
        platform::WriteU32LE(p + kBmpFileHeaderBytes + 32, 256);
    // The number of important colours cannot exceed the table; 0 means that all of them matter.
    if (U32At(dib, 36) > 256)
        platform::WriteU32LE(p + kBmpFileHeaderBytes + 36, 0);
    const std::size_t entries = std::min<std::size_t>(layout->paletteEntries, 256);
    std::memcpy(p + kBmpFileHeaderBytes + kBmpInfoHeaderBytes, dib.data() + layout->paletteOffset, entries * 4);
    // Rows are copied in stored order, which stays right because the header copied above keeps the
    // sign of the height.
    std::memcpy(p + kBmpEightBitPixelOffset, dib.data() + layout->bitsOffset, layout->imageBytes);
    return file;
}

std::vector<uint8_t> Dib24FromPixels(std::span<const uint8_t> pixels, int width, int height, int stride)
{
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    // An empty vector means unusable input. The last row must hold the padded rowBytes, not merely
    // its pixels: width 5, height 2 and stride 16 need 16 + 16 = 32 bytes.
    if (width < 1 || height < 1 || stride < width * 3 ||
        pixels.size() < static_cast<std::size_t>(stride) * (static_cast<std::size_t>(height) - 1) + rowBytes)
        return {};
    const std::size_t rows = static_cast<std::size_t>(height);
    std::vector<uint8_t> dib(kBmpInfoHeaderBytes + rowBytes * rows, 0);
    uint8_t* p = dib.data();
    platform::WriteU32LE(p, kBmpInfoHeaderBytes);
    platform::WriteU32LE(p + 4, static_cast<uint32_t>(width));
    platform::WriteU32LE(p + 8, static_cast<uint32_t>(height));
    platform::WriteU16LE(p + 12, 1);
    platform::WriteU16LE(p + 14, 24);
    // The compression field at offset 16 is not written; the zero fill already makes it an
    // uncompressed bitmap.
    platform::WriteU32LE(p + 20, static_cast<uint32_t>(rowBytes * rows));
    // The positive height written above promises the bottom row first, so the source rows are
    // taken from last to first. Padding bytes stay zero.
    for (std::size_t y = 0; y < rows; ++y)
        std::memcpy(p + kBmpInfoHeaderBytes + y * rowBytes,
                    pixels.data() + (rows - 1 - y) * static_cast<std::size_t>(stride), static_cast<std::size_t>(width) * 3);
    return dib;
}

namespace {

constexpr std::array<const char*, kStockIconSheetColumns * kStockIconSheetRows> kStockIconNames = {
    "TNCIRCIT", "TN-FM29",  "TNNONE",   "TNRALLY", "TN-GRAVE", "TN-SWNDR", "TN-98",    "TN-HIGHT", "TN-THORN",
    "TN-BNECK", "TN-JUNK",  "TN-TORT",  "TNDRAG",  "TNKING",   "TN-TWED",  "TN-EXCAV", "TN-NEW",   "TN-VOODO",
};

} // namespace

const char* StockIconName(int column, int row)
{
    // Tested here so that callers may pass any cell; MakeStockIconReference relies on the null
    // result for a cell outside the sheet.
    if (column < 0 || column >= kStockIconSheetColumns || row < 0 || row >= kStockIconSheetRows)
        return nullptr;
    return kStockIconNames[static_cast<std::size_t>(row * kStockIconSheetColumns + column)];
}

std::optional<std::vector<uint8_t>> MakeStockIconReference(int column, int row)
{
    const char* name = StockIconName(column, row);
    if (!name)
        return std::nullopt;
    std::vector<uint8_t> reference(kStockIconReferenceBytes, 0);
    // The longest name, eight characters plus ".BMP" and the terminator, takes 13 of the 30 bytes,
    // so it never reaches the cell numbers in bytes 30 and 31.
    std::snprintf(reinterpret_cast<char*>(reference.data()), 30, "%s.BMP", name);
    reference[30] = static_cast<uint8_t>(column);
    reference[31] = static_cast<uint8_t>(row);
    return reference;
}

std::optional<StockIconCellRef> ReadStockIconReference(std::span<const uint8_t> blob)
{
    // A blob starting with "BM" is a real bitmap. A reference cannot be mistaken for one, because
    // every stock name starts with "TN".
    if (blob.size() < kStockIconReferenceBytes || (blob[0] == 'B' && blob[1] == 'M'))
        return std::nullopt;
    const int column = blob[30];
    const int row = blob[31];
    // Only the two cell bytes are read and checked; the name at the front does not decide the
    // cell.
    if (column >= kStockIconSheetColumns || row >= kStockIconSheetRows)
        return std::nullopt;
    return StockIconCellRef{column, row};
}

std::string PictureCaption(int slot, bool mtm2, std::optional<PictureSize> hd)
{
    const char* stem = slot == kPictureBrowse ? "Browse" : slot == kPictureIcon ? (mtm2 ? "Icon" : "Zoom") : "Photo";
    // With an HD size the caption shows that size instead of the fixed one, for example "Icon (HD
    // 128x96)".
    if (hd)
        return FormatLimited(kCaptionLimit, "%s (HD %dx%d)", stem, hd->width, hd->height);
    switch (slot) {
    case kPictureBrowse:
        return "Browse Bitmap (257x210)";
    case kPictureIcon:
        return mtm2 ? "Icon Bitmap (32x24)" : "Zoom Bitmap (640x480)";
    default:
        return "Info Photo (640x480)";
    }
}

std::string PictureExtensionTag(std::string_view path)
{
    const std::size_t fileStart = [&] {
        const std::size_t slash = path.find_last_of("\\/");
        return slash == std::string_view::npos ? 0 : slash + 1;
    }();
    const std::size_t dot = path.find_last_of('.');
    // A dot in a folder name is no extension: "maps.old\track" gives an empty tag.
    if (dot == std::string_view::npos || dot < fileStart)
        return {};
    // At most seven characters are kept, dot included. That is enough to tell ".PNG" from a longer
    // extension such as ".PNGX", which stays different.
    std::string tag(path.substr(dot, 7));
    for (char& c : tag)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return tag;
}

bool IsHdArtExtension(std::string_view path)
{
    const std::string tag = PictureExtensionTag(path);
    return tag == ".PNG" || tag == ".TGA";
}

std::string HdArtSaveFilter(std::string_view tag)
{
    // No tag counts as PNG. For ".TGA" the result is "HD art (*.tga)|*.TGA|8-bit copy
    // (*.bmp)|*.BMP||", pairs of label and pattern closed by a double bar.
    const std::string kept = tag.empty() ? std::string(".PNG") : std::string(tag);
    const char* shown = kept == ".TGA" ? ".tga" : ".png";
    return "HD art (*" + std::string(shown) + ")|*" + kept + "|8-bit copy (*.bmp)|*.BMP||";
}

std::string HdArtSaveExtension(std::string_view tag)
{
    return tag == ".TGA" ? "tga" : "png";
}

std::string BmpCopyPath(std::string_view path)
{
    // A path that already ends in .bmp, in any letter case, is returned exactly as given.
    if (PictureExtensionTag(path) == ".BMP")
        return std::string(path);
    // The path also comes back unchanged when ReplaceExtension gives no value, so a caller must
    // not assume the result differs from its input.
    return ReplaceExtension(path, "bmp", std::numeric_limits<std::size_t>::max()).value_or(std::string(path));
}
