/*
 * Exercises the track picture code on bitmaps built in memory, with no image files needed. MakeDib
 * lays out a packed DIB and MakeBmp puts a 14-byte file header before it, so a DIB field at offset
 * n sits at 14 + n in the file. Tests then overwrite chosen header fields or pixels with Put16,
 * Put32 and memcpy, and hand the bytes to the classify, convert or decode functions. Refusals are
 * checked through the returned message or the err string, often word for word. The tests share no
 * state and can run in any order.
 */
#include "art/TrackPictures.h"

#include "art/ImageDecode.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v, low byte first, whatever the host's byte order. The index is
// unchecked, so the vector must already reach at + 1.
void Put16(Bytes& b, std::size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const Bytes& b, std::size_t at)
{
    // Each byte is widened to uint32_t before its shift; left as a promoted int, a top byte of
    // 0x80 or more would not fit once shifted by 24.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// A packed DIB (40-byte header, colour table, rows), built byte by byte from
// the header layout; pixel bytes are filled with a pattern.
Bytes MakeDib(int32_t width, int32_t height, int bits, uint32_t colours, uint32_t compression = 0)
{
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 8 bits are 40 bits, which round up to
    // 64 bits, or 8 bytes.
    const std::size_t rowBytes = ((std::size_t(width) * bits + 31) / 32) * 4;
    // A negative height marks a top-down picture, so only its magnitude counts the rows. The
    // signed value itself still goes into the header below.
    const std::size_t rows = std::size_t(height < 0 ? -height : height);
    // A colour count of 0 means a full table at 8 bits or fewer, 256 entries at 8 bits, and no
    // table at higher depths.
    const std::size_t tableEntries = colours ? colours : (bits <= 8 ? (1u << bits) : 0);
    Bytes dib(40 + tableEntries * 4 + rowBytes * rows, 0);
    Put32(dib, 0, 40);
    Put32(dib, 4, static_cast<uint32_t>(width));
    Put32(dib, 8, static_cast<uint32_t>(height));
    Put16(dib, 12, 1);
    Put16(dib, 14, static_cast<uint32_t>(bits));
    Put32(dib, 16, compression);
    Put32(dib, 20, static_cast<uint32_t>(rowBytes * rows));
    Put32(dib, 32, colours);
    // Entry i is (i, 2i, 255 - i) in blue, green, red order, so a decoded pixel shows which index
    // it came from. Green wraps past 255 from entry 128 on.
    for (std::size_t i = 0; i < tableEntries; ++i) {
        dib[40 + i * 4] = static_cast<uint8_t>(i);          // blue
        dib[40 + i * 4 + 1] = static_cast<uint8_t>(i * 2);  // green
        dib[40 + i * 4 + 2] = static_cast<uint8_t>(255 - i); // red
    }
    for (std::size_t i = 40 + tableEntries * 4; i < dib.size(); ++i)
        dib[i] = static_cast<uint8_t>(i * 7);
    return dib;
}

// A BMP file: the 14-byte file header, then the DIB; the pixels start after
// the DIB's header and table.
Bytes MakeBmp(int32_t width, int32_t height, int bits, uint32_t colours = 0)
{
    const Bytes dib = MakeDib(width, height, bits, colours);
    // Has to follow the same rule as tableEntries in MakeDib, or the pixel offset written below
    // would miss the rows. A full 8-bit table gives 14 + 40 + 1024 = 1078.
    const std::size_t table = colours ? colours : (bits <= 8 ? (1u << bits) : 0);
    Bytes file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    file.insert(file.end(), dib.begin(), dib.end());
    Put32(file, 2, static_cast<uint32_t>(file.size()));
    Put32(file, 10, static_cast<uint32_t>(14 + 40 + table * 4));
    return file;
}

} // namespace

// Each slot has a least size and a shape, with one pixel of slack in height. For browse, 514 wide
// asks for 514 * 210 / 257 = 420 high, so 421 passes and 422 is refused. The 256x209 row expects
// the size message. The icon slot changes its rules with the flag: a 128-pixel limit when it is
// true, and the larger zoom shape with no such limit at 4000x3000 when it is false.
TEST(TrackPicturesTest, HdArtSizeRulesPerSlot)
{
    struct Case
    {
        int slot;
        bool mtm2;
        int width, height;
        const char* expect; // part of the refusal, or "" when accepted
    };
    const Case cases[] = {
        {kPictureBrowse, true, 514, 420, ""},
        {kPictureBrowse, true, 514, 421, ""},
        {kPictureBrowse, true, 514, 422, "has to keep the old shape, 257x210."},
        {kPictureBrowse, true, 256, 209, "must be at least the size of the old one, 257x210."},
        {kPictureBrowse, true, 257, 210, ""},
        {kPictureIcon, true, 128, 96, ""},
        {kPictureIcon, true, 64, 48, ""},
        {kPictureIcon, true, 129, 97, "At the icon's shape the largest is 128x96."},
        {kPictureIcon, true, 31, 24, "An HD icon must be at least"},
        {kPictureIcon, false, 640, 480, ""},
        {kPictureIcon, false, 800, 601, ""},
        {kPictureIcon, false, 800, 602, "An HD zoom picture has to keep the old shape"},
        {kPictureIcon, false, 4000, 3000, ""},
        {kPictureInfoPhoto, true, 639, 480, "An HD info photo must be at least the size of the old one, 640x480."},
        {kPictureInfoPhoto, true, 1280, 960, ""},
    };
    for (const Case& c : cases) {
        const std::string text = CheckHdArtSize(c.slot, c.mtm2, c.width, c.height);
        // Accepted cases need an exact comparison, because find with an empty string succeeds on
        // any text and would hide a refusal.
        if (*c.expect == 0)
            EXPECT_EQ(text, "") << c.slot << " " << c.width << "x" << c.height;
        else
            EXPECT_NE(text.find(c.expect), std::string::npos) << text;
    }
    // The table matches only fragments; these two pin the whole wording, including the line breaks
    // and the suggested size.
    EXPECT_EQ(CheckHdArtSize(kPictureBrowse, true, 514, 422),
              "An HD browse picture has to keep the old shape, 257x210.  The game fits it into the same box either "
              "way, so any other shape would not fill it the same.\n\nThat picture is 514x422; at 514 wide it "
              "should be 420 high.");
    EXPECT_EQ(CheckHdArtSize(kPictureIcon, true, 129, 97),
              "An HD icon can be at most 128 pixels on a side - the game takes anything larger for a track picture "
              "and shows the race-type icon instead.\n\nThat picture is 129x97.  At the icon's shape the largest "
              "is 128x96.");
    // The zoom shape is 640x480, so 1000 wide gives 1000 * 480 / 640 = 750.
    EXPECT_EQ(ExpectedHdHeight(kPictureIcon, false, 1000), 750);
}

TEST(TrackPicturesTest, EightBitSizeRulesPerSlot)
{
    // The sign of the height only gives the row order, so -480 satisfies a 480-high rule.
    EXPECT_EQ(CheckEightBitPictureSize(kPictureInfoPhoto, true, 640, -480), "");
    EXPECT_EQ(CheckEightBitPictureSize(kPictureInfoPhoto, true, 640, 481),
              "The info photo must be 640x480.\n\nThat bitmap is 640x481.");
    // An 8-bit icon is held to 48 pixels a side but not to a shape, so a square passes. The zoom
    // and browse calls below accept unusual sizes too.
    EXPECT_EQ(CheckEightBitPictureSize(kPictureIcon, true, 48, 48), "");
    EXPECT_EQ(CheckEightBitPictureSize(kPictureIcon, true, 49, 24),
              "An icon bitmap can be at most 48 pixels on a side - the game takes anything larger for a track "
              "picture and shows the race-type icon instead.\n\nThat bitmap is 49x24.");
    EXPECT_EQ(CheckEightBitPictureSize(kPictureIcon, false, 1000, 900), "");
    EXPECT_EQ(CheckEightBitPictureSize(kPictureBrowse, true, 999, -7), "");
    // The lowest int has no positive counterpart, so plain negation would overflow. The message
    // shows the height held at the largest int instead.
    EXPECT_EQ(CheckEightBitPictureSize(kPictureInfoPhoto, true, 640, std::numeric_limits<int>::min()),
              "The info photo must be 640x480.\n\nThat bitmap is 640x2147483647.");
}

TEST(TrackPicturesTest, BitmapFilesSortedByKind)
{
    const Bytes photo = MakeBmp(640, -480, 8);
    const PictureInput eight = ClassifyBitmapFile(photo, kPictureInfoPhoto, true);
    EXPECT_EQ(eight.kind, PictureInputKind::EightBit);

    const Bytes wrongPhoto = MakeBmp(640, 481, 8);
    EXPECT_EQ(ClassifyBitmapFile(wrongPhoto, kPictureInfoPhoto, true).message,
              "The info photo must be 640x480.\n\nThat bitmap is 640x481.");

    const Bytes trueColour = MakeBmp(514, 420, 24);
    const PictureInput hd = ClassifyBitmapFile(trueColour, kPictureBrowse, true);
    ASSERT_EQ(hd.kind, PictureInputKind::HdArt);
    // The result's dib points into the caller's bytes just past the file header rather than at a
    // copy, so the file buffer must outlive any use of it.
    EXPECT_EQ(hd.dib.data(), trueColour.data() + 14);
    EXPECT_EQ(ClassifyBitmapFile(MakeBmp(4, 4, 32), kPictureBrowse, true).kind, PictureInputKind::HdArt);

    // Four inputs that must share one general message: compression set to 1 at DIB offset 16,
    // 4-bit depth, a wrong first letter, and a file cut to its 54 header bytes with no table or
    // pixels.
    Bytes rle = MakeBmp(8, 8, 8);
    Put32(rle, 14 + 16, 1);
    Bytes four = MakeBmp(8, 8, 4);
    Bytes notBitmap = MakeBmp(8, 8, 8);
    notBitmap[0] = 'X';
    Bytes shortFile = MakeBmp(8, 8, 8);
    shortFile.resize(54);
    for (const Bytes* file : {&rle, &four, &notBitmap, &shortFile}) {
        const PictureInput input = ClassifyBitmapFile(*file, kPictureBrowse, true);
        EXPECT_EQ(input.kind, PictureInputKind::NotUsable);
        EXPECT_EQ(input.message, kBitmapKindText);
    }
}

// Breaks one property of a valid 8x8, 8-bit file at a time. That file is 1142 bytes long: 1078 up
// to the pixels, then 64 bytes of rows. Several values are picked so that 32-bit arithmetic would
// wrap: 0x40000000 table entries of 4 bytes come to 0, and a pixel offset of 0xFFFFFFF0 plus 64
// comes to 48, both of which would look as if they fit.
TEST(TrackPicturesTest, DamagedBitmapsRefusedWithinTheirBytes)
{
    struct Case
    {
        const char* name;
        void (*damage)(Bytes&);
        const char* expect;
    };
    const Case cases[] = {
        {"header larger than the blob", [](Bytes& b) { Put32(b, 14, 0x10000); }, "its header runs past"},
        {"palette past the end", [](Bytes& b) { Put32(b, 14 + 32, 0x40000000); }, "its colour table runs past"},
        {"palette one entry too long",
         [](Bytes& b) {
             // 256 entries need 1024 bytes, but the file is cut at 1076, two bytes before the
             // table would end at 1078. A check that allowed for only 255 entries would let this
             // through.
             Put32(b, 14 + 32, 256);
             b.resize(14 + 40 + 255 * 4 + 2);
         },
         "its colour table runs past"},
        {"pixel offset past the end", [](Bytes& b) { Put32(b, 10, 0xFFFFFFF0u); }, "its pixels run past"},
        {"pixel offset inside the file header", [](Bytes& b) { Put32(b, 10, 3); }, "its pixels run past"},
        {"rows cut short", [](Bytes& b) { b.pop_back(); }, "its pixels run past"},
        {"negative width", [](Bytes& b) { Put32(b, 14 + 4, static_cast<uint32_t>(-8)); }, "claims a size of -8x8"},
        {"zero height", [](Bytes& b) { Put32(b, 14 + 8, 0); }, "claims a size of 8x0"},
        {"huge height", [](Bytes& b) { Put32(b, 14 + 8, 0x80000000u); }, "claims a size of 8x-2147483648"},
        {"huge width", [](Bytes& b) { Put32(b, 14 + 4, 0x7FFFFFFF); }, "claims a size of 2147483647x8"},
    };
    for (const Case& c : cases) {
        Bytes file = MakeBmp(8, 8, 8);
        c.damage(file);
        // An exact-size copy: a read past the end would be a read past the allocation.
        const Bytes exact(file.begin(), file.end());
        const PictureInput input = ClassifyBitmapFile(exact, kPictureBrowse, true);
        EXPECT_EQ(input.kind, PictureInputKind::NotUsable) << c.name;
        EXPECT_NE(input.message.find(c.expect), std::string::npos) << c.name << ": " << input.message;
        std::string err;
        EXPECT_FALSE(DecodeBmpPicture(exact, true, err)) << c.name;
        EXPECT_FALSE(err.empty());
        const Bytes dib(exact.begin() + 14, exact.end());
        // The pixel offset lives in the file header, which is cut off here, so those two cases
        // leave a sound DIB and are skipped. The choice rests on the word "offset" in the case
        // name; renaming a case can change which checks it gets.
        if (std::string(c.name).find("offset") == std::string::npos) {
            EXPECT_EQ(ClassifyPastedDib(dib, kPictureBrowse, true).kind, PictureInputKind::NotUsable) << c.name;
            EXPECT_FALSE(BmpFileFromDib8(dib, err)) << c.name;
        }
    }
}

TEST(TrackPicturesTest, TrueColourDibBecomesHdArt)
{
    // 2 x 2, 24 bits, bottom-up: the stored first row is the picture's bottom.
    Bytes dib = MakeDib(2, 2, 24, 0);
    // Two 24-bit pixels take 6 bytes, and two zero bytes pad each row to 8.
    const uint8_t rows[2][8] = {{1, 2, 3, 4, 5, 6, 0, 0}, {7, 8, 9, 10, 11, 12, 0, 0}};
    std::memcpy(dib.data() + 40, rows, sizeof rows);
    std::string err;
    const auto art = HdArtFromDib(dib, err);
    ASSERT_TRUE(art) << err;
    EXPECT_EQ(art->pixels.width, 2);
    EXPECT_EQ(art->pixels.height, 2);
    EXPECT_EQ(art->pixels.stride, 8);
    EXPECT_EQ(art->pixels.pixels, (Bytes{7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}));
    ASSERT_TRUE(art->png);
    // Decoding the PNG made alongside the pixels must give back the same bytes, row order and
    // padding included.
    const auto decoded = DecodeImageBgr(*art->png, "art.png", err);
    ASSERT_TRUE(decoded) << err;
    EXPECT_EQ(decoded->pixels, art->pixels.pixels);

    // 32 bits top-down with the standard masks after the header.
    Bytes masked = MakeDib(1, -2, 32, 0, kBiBitFields);
    // Makes room for three 4-byte masks, red, green and blue, between the header and the rows,
    // which moves the pixels from 40 to 52.
    masked.insert(masked.begin() + 40, 12, 0);
    Put32(masked, 40, 0xFF0000);
    Put32(masked, 44, 0xFF00);
    Put32(masked, 48, 0xFF);
    // The fourth byte of each pixel, 99, must not carry over. One pixel becomes 3 bytes, and the 0
    // after it in the expected result pads the row to 4.
    const uint8_t pixels[8] = {10, 20, 30, 99, 40, 50, 60, 99};
    std::memcpy(masked.data() + 52, pixels, 8);
    const auto top = HdArtFromDib(masked, err);
    ASSERT_TRUE(top) << err;
    EXPECT_EQ(top->pixels.pixels, (Bytes{10, 20, 30, 0, 40, 50, 60, 0}));

    // Swaps the red and blue masks. The layout is refused rather than read with its colours
    // exchanged.
    Put32(masked, 40, 0xFF);
    Put32(masked, 48, 0xFF0000);
    EXPECT_FALSE(HdArtFromDib(masked, err));
    EXPECT_EQ(err, "That picture's colour layout cannot be read.");
    EXPECT_FALSE(HdArtFromDib(MakeDib(2, 2, 16, 0), err));
    EXPECT_EQ(err, "That picture's colour layout cannot be read.");

    Bytes wide = MakeDib(1, 1, 24, 0);
    // The size limit is tested on both sides with the same one-pixel buffer. 8193 is refused as
    // too large; 8192 passes that check and fails on the missing rows instead.
    Put32(wide, 4, 8193);
    EXPECT_FALSE(HdArtFromDib(wide, err));
    EXPECT_EQ(err, "That picture is too large.");
    Put32(wide, 4, 8192);
    EXPECT_FALSE(HdArtFromDib(wide, err));
    EXPECT_NE(err.find("its pixels run past"), std::string::npos);
    Bytes table = MakeDib(1, 1, 24, 0);
    // A 24-bit picture needs no colour table, yet a count given in its header is still checked
    // against the bytes.
    Put32(table, 32, 0xFFFFFFFFu);
    EXPECT_FALSE(HdArtFromDib(table, err));
    EXPECT_NE(err.find("its colour table runs past"), std::string::npos);
    // One byte short of the 40-byte header.
    EXPECT_FALSE(HdArtFromDib(Bytes(39, 0), err));
}

TEST(TrackPicturesTest, PastedEightBitDibBecomesBmpWithPixelsAt1078)
{
    // A full 256-colour DIB: the file is the file header followed by the DIB as it is.
    const Bytes full = MakeDib(5, 3, 8, 0);
    std::string err;
    const auto file = BmpFileFromDib8(full, err);
    ASSERT_TRUE(file) << err;
    ASSERT_EQ(file->size(), full.size() + 14);
    EXPECT_EQ((*file)[0], 'B');
    EXPECT_EQ((*file)[1], 'M');
    EXPECT_EQ(Get32(*file, 2), full.size() + 14);
    EXPECT_EQ(Get32(*file, 6), 0u);
    EXPECT_EQ(Get32(*file, 10), 1078u);
    EXPECT_TRUE(std::equal(full.begin(), full.end(), file->begin() + 14));

    // Sixteen colours: still pixels at 1078, the table padded to 256 entries.
    const Bytes small = MakeDib(5, 3, 8, 16);
    const auto padded = BmpFileFromDib8(small, err);
    ASSERT_TRUE(padded) << err;
    const std::size_t imageBytes = 8 * 3;
    ASSERT_EQ(padded->size(), 1078 + imageBytes);
    EXPECT_EQ(Get32(*padded, 2), 1078 + imageBytes);
    EXPECT_EQ(Get32(*padded, 10), 1078u);
    EXPECT_EQ(Get32(*padded, 14), 40u);
    EXPECT_EQ(Get32(*padded, 14 + 32), 256u);
    EXPECT_TRUE(std::equal(small.begin() + 40, small.begin() + 40 + 64, padded->begin() + 54));
    // The 240 added entries are zero, and the rows must follow them unchanged.
    EXPECT_TRUE(std::all_of(padded->begin() + 54 + 64, padded->begin() + 1078, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(small.end() - imageBytes, small.end(), padded->begin() + 1078));
    const PictureInput reread = ClassifyBitmapFile(*padded, kPictureBrowse, true);
    EXPECT_EQ(reread.kind, PictureInputKind::EightBit);

    EXPECT_EQ(ClassifyPastedDib(MakeDib(640, 480, 8, 0), kPictureInfoPhoto, true).kind, PictureInputKind::EightBit);
    EXPECT_EQ(ClassifyPastedDib(MakeDib(64, 48, 8, 0), kPictureIcon, true).message,
              "An icon bitmap can be at most 48 pixels on a side - the game takes anything larger for a track "
              "picture and shows the race-type icon instead.\n\nThat bitmap is 64x48.");
    // Depth decides which limit applies: 64x48 is too big for an 8-bit icon but within the 128
    // pixels allowed to HD art.
    EXPECT_EQ(ClassifyPastedDib(MakeDib(64, 48, 24, 0), kPictureIcon, true).kind, PictureInputKind::HdArt);
    EXPECT_EQ(ClassifyPastedDib(MakeDib(64, 48, 1, 0), kPictureIcon, true).message, kBitmapKindText);
}

TEST(TrackPicturesTest, CopiedHdArtIsABottomUpDib)
{
    DecodedImage image;
    image.width = 2;
    image.height = 2;
    image.stride = 8;
    // Here the top row comes first, so the DIB, with its positive height, must store these two
    // rows in the opposite order.
    image.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    const Bytes dib = Dib24FromPixels(image.pixels, image.width, image.height, image.stride);
    ASSERT_EQ(dib.size(), 40u + 16u);
    EXPECT_EQ(Get32(dib, 0), 40u);
    EXPECT_EQ(Get32(dib, 4), 2u);
    EXPECT_EQ(Get32(dib, 8), 2u);
    EXPECT_EQ(dib[12], 1);
    EXPECT_EQ(dib[14], 24);
    EXPECT_EQ(Get32(dib, 16), 0u);
    EXPECT_EQ(Get32(dib, 20), 16u);
    EXPECT_EQ(Bytes(dib.begin() + 40, dib.end()), (Bytes{7, 8, 9, 10, 11, 12, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}));
    // Two rows of stride 8 need 16 bytes; with 15 the result is empty rather than a partial
    // picture.
    EXPECT_TRUE(Dib24FromPixels(Bytes(15), 2, 2, 8).empty());
}

TEST(TrackPicturesTest, BitmapsDecodedForTheBoxes)
{
    // 8 bits, 3 x 2 bottom-up: colours from the file's own table.
    Bytes file = MakeBmp(3, 2, 8);
    const std::size_t pixels = Get32(file, 10);
    // Each row is three indices and one padding byte. The output has 3 bytes a pixel, so its rows
    // are 9 bytes padded to the stride of 12, and the second one starts at byte 12.
    const uint8_t rows[8] = {0, 1, 2, 0, 3, 4, 5, 0};
    std::memcpy(file.data() + pixels, rows, 8);
    std::string err;
    auto image = DecodeBmpPicture(file, true, err);
    ASSERT_TRUE(image) << err;
    EXPECT_EQ(image->stride, 12);
    // Top row first: indices 3, 4, 5; entry i is (blue i, green 2i, red 255 - i).
    EXPECT_EQ(Bytes(image->pixels.begin(), image->pixels.begin() + 9), (Bytes{3, 6, 252, 4, 8, 251, 5, 10, 250}));
    EXPECT_EQ(Bytes(image->pixels.begin() + 12, image->pixels.begin() + 21), (Bytes{0, 0, 255, 1, 2, 254, 2, 4, 253}));

    // 1 bit: the highest bit is the leftmost pixel.
    Bytes mono = MakeBmp(3, -1, 1);
    // The top three bits, 0, 1, 0, are the three pixels, giving table entries 0, 1, 0. The bits
    // after them lie beyond the width.
    mono[Get32(mono, 10)] = 0b01000000;
    image = DecodeBmpPicture(mono, true, err);
    ASSERT_TRUE(image) << err;
    EXPECT_EQ(Bytes(image->pixels.begin(), image->pixels.begin() + 9), (Bytes{0, 0, 255, 1, 2, 254, 0, 0, 255}));

    // The browse box draws without looking at the magic; the rest needs it.
    Bytes unmarked = MakeBmp(3, 2, 24);
    unmarked[0] = 0;
    EXPECT_FALSE(DecodeBmpPicture(unmarked, true, err));
    // Passing false waives only the "BM" check; the three-byte input below is still refused.
    EXPECT_TRUE(DecodeBmpPicture(unmarked, false, err)) << err;
    EXPECT_FALSE(DecodeBmpPicture(Bytes{'B', 'M', 1}, false, err));
}

TEST(TrackPicturesTest, StockIconReferences)
{
    const auto rally = MakeStockIconReference(0, 1);
    ASSERT_TRUE(rally);
    // A reference is 32 bytes: the bitmap's file name, zero fill, then the two cell numbers in
    // bytes 30 and 31.
    Bytes expected(32, 0);
    std::memcpy(expected.data(), "TNRALLY.BMP", 11);
    expected[30] = 0;
    expected[31] = 1;
    EXPECT_EQ(*rally, expected);
    EXPECT_EQ(ReadStockIconReference(*rally), (StockIconCellRef{0, 1}));
    EXPECT_STREQ(StockIconName(2, 5), "TN-VOODO");
    EXPECT_STREQ(StockIconName(0, 0), "TNCIRCIT");
    // The first number runs from 0 to 2 and the second from 0 to 5. Outside that the name is null
    // and no reference is made, so callers must test the result.
    EXPECT_EQ(StockIconName(3, 0), nullptr);
    EXPECT_FALSE(MakeStockIconReference(0, 6));

    Bytes bad = *rally;
    bad[30] = 3;
    EXPECT_FALSE(ReadStockIconReference(bad));
    bad = *rally;
    bad[31] = 6;
    EXPECT_FALSE(ReadStockIconReference(bad));
    EXPECT_FALSE(ReadStockIconReference(Bytes(rally->begin(), rally->begin() + 31)));
    // Bytes 30 and 31 of this BMP are part of its compression field and both zero, which would
    // pass as cell 0, 0. The refusal has to rest on something other than the cell numbers.
    EXPECT_FALSE(ReadStockIconReference(MakeBmp(32, 24, 8)));
}

TEST(TrackPicturesTest, CaptionsAndNames)
{
    // Without a size the caption names the slot's fixed bitmap size; with one it is marked HD and
    // shows the size given. The icon slot reads as zoom when the flag is false.
    EXPECT_EQ(PictureCaption(kPictureBrowse, true, std::nullopt), "Browse Bitmap (257x210)");
    EXPECT_EQ(PictureCaption(kPictureBrowse, true, PictureSize{514, 420}), "Browse (HD 514x420)");
    EXPECT_EQ(PictureCaption(kPictureIcon, true, std::nullopt), "Icon Bitmap (32x24)");
    EXPECT_EQ(PictureCaption(kPictureIcon, true, PictureSize{128, 96}), "Icon (HD 128x96)");
    EXPECT_EQ(PictureCaption(kPictureIcon, false, std::nullopt), "Zoom Bitmap (640x480)");
    EXPECT_EQ(PictureCaption(kPictureIcon, false, PictureSize{1280, 960}), "Zoom (HD 1280x960)");
    EXPECT_EQ(PictureCaption(kPictureInfoPhoto, true, std::nullopt), "Info Photo (640x480)");
    EXPECT_EQ(PictureCaption(kPictureInfoPhoto, false, PictureSize{640, 480}), "Photo (HD 640x480)");
    EXPECT_STREQ(PictureSlotName(kPictureIcon, false), "zoom picture");

    EXPECT_EQ(PictureExtensionTag("/art/Pic.png"), ".PNG");
    EXPECT_EQ(PictureExtensionTag("/art/pic.tga"), ".TGA");
    // The tag is upper-cased and cut to seven characters, dot included.
    EXPECT_EQ(PictureExtensionTag("/art/pic.longextension"), ".LONGEX");
    // A dot in a folder name does not start an extension.
    EXPECT_EQ(PictureExtensionTag("/art.d/pic"), "");
    EXPECT_TRUE(IsHdArtExtension("x.Png"));
    EXPECT_FALSE(IsHdArtExtension("x.bmp"));

    // An empty tag falls back to PNG.
    EXPECT_EQ(HdArtSaveFilter(""), "HD art (*.png)|*.PNG|8-bit copy (*.bmp)|*.BMP||");
    EXPECT_EQ(HdArtSaveFilter(".TGA"), "HD art (*.tga)|*.TGA|8-bit copy (*.bmp)|*.BMP||");
    EXPECT_EQ(HdArtSaveExtension(".TGA"), "tga");
    EXPECT_EQ(HdArtSaveExtension(".PNG"), "png");
    EXPECT_EQ(BmpCopyPath("/pics/NAME.PNG"), "/pics/NAME.bmp");
    // An existing .BMP ending is kept with its case; another extension is replaced, and a name
    // without one gets .bmp added.
    EXPECT_EQ(BmpCopyPath("/pics/NAME.BMP"), "/pics/NAME.BMP");
    EXPECT_EQ(BmpCopyPath("/pics.d/NAME"), "/pics.d/NAME.bmp");
}
