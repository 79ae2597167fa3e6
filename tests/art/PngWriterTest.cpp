/*
 * Encodes generated pictures as PNG and takes the files apart with zlib and a small filter decoder
 * kept here, so the writer is not judged by its own code. A picture carries both the pixels handed
 * to the encoder and the rows the file must hold; the file is split into chunks, its IDAT data
 * joined, inflated and unfiltered, and the result compared with those rows. Stored files also have
 * their deflate blocks walked one by one. The remaining tests cover the CRC, a round trip through
 * stb_image and arguments that must be refused.
 */
#include "art/PngWriter.h"

#include "ArtTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

using namespace arttest;

namespace {

// PNG stores numbers high byte first. Widening before the shift keeps a top byte of 128 or more
// from overflowing a signed int.
uint32_t U32BE(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

struct Chunk
{
    std::string type;
    Bytes data;
};

// Splits a PNG file into its chunks, checking the signature and every CRC
// with zlib's.
std::vector<Chunk> Chunks(const Bytes& png)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<Chunk> chunks;
    EXPECT_GE(png.size(), 8u);
    EXPECT_EQ(std::memcmp(png.data(), kSignature, 8), 0);
    std::size_t at = 8;
    // 12 bytes is the smallest chunk: length, type and CRC with no data between them.
    while (at + 12 <= png.size()) {
        const uint32_t length = U32BE(&png[at]);
        // The expectation only records the failure; the test after it leaves the loop before the
        // data and CRC are read past the end.
        EXPECT_LE(at + 12 + length, png.size());
        if (at + 12 + length > png.size())
            break;
        Chunk c{std::string(reinterpret_cast<const char*>(&png[at + 4]), 4),
                Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)};
        // The CRC covers the type and the data but not the length field, hence the start at at + 4
        // and the 4 extra bytes.
        const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[at + 4], length + 4));
        EXPECT_EQ(U32BE(&png[at + 8 + length]), crc) << c.type;
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    // Fails on stray bytes after the last chunk as well as on a chunk that broke off the loop.
    EXPECT_EQ(at, png.size());
    return chunks;
}

// One zlib stream may be spread over several IDAT chunks, and the split can fall anywhere, so the
// pieces are joined in file order before inflating.
Bytes IdatStream(const std::vector<Chunk>& chunks)
{
    Bytes stream;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT")
            stream.insert(stream.end(), c.data.begin(), c.data.end());
    return stream;
}

// The scanlines of the PNG undone with zlib and the PNG filters: rows of
// samples in file order (16-bit big-endian).
Bytes Unfilter(const Bytes& stream, std::size_t rowBytes, std::size_t pixelBytes, int height)
{
    // Each scanline is preceded by one byte naming its filter, hence rowBytes + 1.
    Bytes raw((rowBytes + 1) * height);
    uLongf size = static_cast<uLongf>(raw.size());
    // zlib also verifies the Adler-32 here, and a stream that inflates to more than the buffer
    // holds does not return Z_OK. Too little output is caught by the size check that follows.
    EXPECT_EQ(uncompress(raw.data(), &size, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    EXPECT_EQ(size, raw.size());
    Bytes out(rowBytes * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t type = raw[y * (rowBytes + 1)];
        EXPECT_LE(type, 4);
        const uint8_t* f = &raw[y * (rowBytes + 1) + 1];
        uint8_t* row = &out[y * rowBytes];
        const uint8_t* up = y > 0 ? &out[(y - 1) * rowBytes] : nullptr;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The neighbours are a to the left, b above and c above left, taken from rows already
            // rebuilt and not from the filtered bytes. Left means one whole pixel back, so red is
            // predicted from red; outside the picture they count as zero.
            const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
            const int b = up ? up[i] : 0;
            const int c = up && i >= pixelBytes ? up[i - pixelBytes] : 0;
            int predictor = 0;
            if (type == 1)
                predictor = a;
            else if (type == 2)
                predictor = b;
            else if (type == 3)
                predictor = (a + b) / 2;
            else if (type == 4) {
                // The Paeth predictor takes the neighbour closest to a + b - c, with ties going to
                // a, then b. For a = 10, b = 20, c = 12: p = 18, the distances are 8, 2 and 6, so
                // b is used.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            }
            // The sum wraps modulo 256, as the filters require: 250 + 10 gives 4.
            row[i] = static_cast<uint8_t>(f[i] + predictor);
        }
    }
    return out;
}

// The view points into the pixels vector beside it, so the picture must outlive its view. A copy
// of the whole struct would still have a view of the first one's pixels.
struct Picture
{
    Bytes pixels;
    PngImageView view;
    Bytes expectedRows; // what the file must carry, rows in PNG byte order
};

// A picture with smooth areas (so every filter gets used) and noise.
Picture MakePicture(PngColour colour, int depth, int width, int height, std::size_t padding)
{
    const int channels = colour == PngColour::Grey        ? 1
                         : colour == PngColour::GreyAlpha ? 2
                         : colour == PngColour::Rgb       ? 3
                                                          : 4;
    const std::size_t sampleBytes = depth / 8;
    const std::size_t rowBytes = width * channels * sampleBytes;
    Picture p;
    p.view.width = width;
    p.view.height = height;
    p.view.colour = colour;
    p.view.bitDepth = depth;
    p.view.stride = rowBytes + padding;
    // The padding keeps the value 0xCD, so a writer that took row padding for samples would not
    // match expectedRows.
    p.pixels.assign(p.view.stride * height, 0xCD);
    // The seed depends only on the size, so a failing case gives the same picture on the next run.
    std::mt19937 random(width * 31 + height);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * channels; ++i) {
            // The upper half is a smooth ramp, the lower half noise. At 8 bits 257 * i wraps to i,
            // so i = 5 in row 2 gives 5 + 6 = 11. A picture one row high is noise only.
            const uint32_t value = (y < height / 2) ? static_cast<uint32_t>(i * 257 + y * 3) : random();
            uint8_t* at = &p.pixels[y * p.view.stride + i * sampleBytes];
            if (depth == 8) {
                *at = static_cast<uint8_t>(value);
                p.expectedRows.push_back(*at);
            } else {
                const uint16_t sample = static_cast<uint16_t>(value * 7);
                // The encoder gets the sample in the machine's byte order while the expected rows
                // hold the high byte first, so a missing swap shows on a little-endian machine.
                std::memcpy(at, &sample, 2);
                p.expectedRows.push_back(static_cast<uint8_t>(sample >> 8));
                p.expectedRows.push_back(static_cast<uint8_t>(sample));
            }
        }
    }
    p.view.pixels = p.pixels;
    return p;
}

} // namespace

TEST(PngWriter, CrcOfTheCheckString)
{
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits.
    EXPECT_EQ(PngCrc32(std::span(reinterpret_cast<const uint8_t*>(check.data()), check.size())), 0xCBF43926u);
}

TEST(PngWriter, FilesDecodeWithZlibAtEveryDepthAndLayout)
{
    struct Case
    {
        PngColour colour;
        int depth;
        int width, height;
        PngCompression compression;
    };
    const Case cases[] = {
        {PngColour::Rgb, 8, 37, 20, PngCompression::Deflate},
        {PngColour::Rgba, 8, 16, 9, PngCompression::Deflate},
        {PngColour::Grey, 8, 5, 3, PngCompression::Deflate},
        {PngColour::GreyAlpha, 8, 7, 7, PngCompression::StoreOnly},
        {PngColour::Grey, 16, 33, 17, PngCompression::Deflate},
        {PngColour::Rgba, 16, 12, 10, PngCompression::StoreOnly},
        {PngColour::Rgb, 16, 1, 1, PngCompression::Deflate},
        // Past one stored block of 65,535 bytes.
        {PngColour::Rgb, 8, 300, 100, PngCompression::StoreOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(c.colour) << "/" << c.depth << " " << c.width << "x" << c.height
                     << (c.compression == PngCompression::StoreOnly ? " stored" : ""));
        Picture p = MakePicture(c.colour, c.depth, c.width, c.height, 3);
        // Starts at a value that is not success, so the writer has to set it even when nothing
        // goes wrong.
        uint32_t error = 99;
        auto png = EncodePng(p.view, error, c.compression);
        ASSERT_TRUE(png);
        EXPECT_EQ(error, kPngErrorNone);
        auto chunks = Chunks(*png);
        // IHDR, IDAT and IEND are the least a PNG can have; stopping here also keeps front and
        // back valid.
        ASSERT_GE(chunks.size(), 3u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_TRUE(chunks.back().data.empty());
        const Bytes& h = chunks.front().data;
        ASSERT_EQ(h.size(), 13u);
        EXPECT_EQ(U32BE(&h[0]), static_cast<uint32_t>(c.width));
        EXPECT_EQ(U32BE(&h[4]), static_cast<uint32_t>(c.height));
        EXPECT_EQ(h[8], c.depth);
        // The enum values double as the colour type codes of the PNG header.
        EXPECT_EQ(h[9], static_cast<uint8_t>(c.colour));
        EXPECT_EQ(h[10], 0);
        EXPECT_EQ(h[11], 0);
        EXPECT_EQ(h[12], 0);

        // Derived from the expected rows, which have no padding: 37 x 20 RGB gives 2220 / 20 = 111
        // bytes a row and 111 / 37 = 3 a pixel.
        const std::size_t rowBytes = p.expectedRows.size() / c.height;
        const std::size_t pixelBytes = rowBytes / c.width;
        Bytes stream = IdatStream(chunks);
        EXPECT_EQ(Unfilter(stream, rowBytes, pixelBytes, c.height), p.expectedRows);

        if (c.compression == PngCompression::StoreOnly) {
            // zlib header, then stored blocks (BTYPE 00) with LEN and ~LEN.
            ASSERT_GE(stream.size(), 7u);
            EXPECT_EQ(stream[0], 0x78);
            // The two zlib header bytes read as one big-endian number must be a multiple of 31;
            // 0x7801 = 30721 = 31 * 991 is one such pair.
            EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
            std::size_t at = 2, total = 0;
            bool last = false;
            int blocks = 0;
            while (!last && at + 5 <= stream.size()) {
                // Bit 0 marks the final block. Stored data is made of whole bytes, so the next
                // block header starts on a byte boundary and the walk needs no bit reader.
                last = (stream[at] & 1) != 0;
                EXPECT_EQ((stream[at] >> 1) & 3, 0);
                const unsigned length = stream[at + 1] | (stream[at + 2] << 8);
                const unsigned inverse = stream[at + 3] | (stream[at + 4] << 8);
                EXPECT_EQ(length ^ 0xFFFF, inverse);
                at += 5 + length;
                total += length;
                ++blocks;
            }
            EXPECT_TRUE(last);
            EXPECT_EQ(total, (rowBytes + 1) * c.height);
            EXPECT_EQ(at + 4, stream.size()); // then the Adler-32
            // Rounds up to the fewest blocks that fit: 300 x 100 RGB is 901 * 100 = 90,100 bytes
            // and needs two.
            EXPECT_EQ(blocks, static_cast<int>((total + 65534) / 65535));
        }
    }
}

TEST(PngWriter, SixteenBitSamplesReadBackThroughStb)
{
    Picture p = MakePicture(PngColour::Rgb, 16, 9, 4, 0);
    uint32_t error = 0;
    auto png = EncodePng(p.view, error);
    ASSERT_TRUE(png);
    int width = 0, height = 0, channels = 0;
    uint16_t* decoded =
        stbi_load_16_from_memory(png->data(), static_cast<int>(png->size()), &width, &height, &channels, 3);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(height, 4);
    // stb returns 16-bit samples in the machine's order, the same as the source. The picture was
    // made without padding, so both buffers can be compared in one piece.
    EXPECT_EQ(std::memcmp(decoded, p.pixels.data(), p.pixels.size()), 0);
    stbi_image_free(decoded);
}

TEST(PngWriter, RefusesWhatCannotBeEncoded)
{
    Picture p = MakePicture(PngColour::Rgb, 8, 4, 4, 0);
    uint32_t error = 0;
    PngImageView view = p.view;
    view.bitDepth = 12;
    EXPECT_FALSE(EncodePng(view, error));
    EXPECT_EQ(error, kPngErrorBadArguments);
    // Each attempt starts again from the valid view, so a single wrong field causes the refusal.
    view = p.view;
    // One byte less than the 4 * 3 = 12 that a row needs.
    view.stride = 11;
    EXPECT_FALSE(EncodePng(view, error));
    view = p.view;
    // Leaves 47 of the 48 bytes that 4 rows of 12 take up.
    view.pixels = view.pixels.first(view.pixels.size() - 1);
    EXPECT_FALSE(EncodePng(view, error));
    view = p.view;
    view.width = 0;
    EXPECT_FALSE(EncodePng(view, error));
    EXPECT_EQ(error, kPngErrorBadArguments);
}
