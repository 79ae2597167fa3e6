/*
 * Packs many kinds of data with ZlibPackLikeImageWriter and requires the very bytes that
 * stbi_zlib_compress gives for the same data and quality. The helpers build inputs that stress
 * matching: noise, short and long periods, copies around the window limit and filtered picture
 * rows. Each non-empty stream is then unpacked with zlib, so the format is also checked by a
 * reader independent of both packers.
 */
#include "art/ZlibPack.h"

#include "ArtTestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <zlib.h>

// Built into the core library with the image library's writer, but declared
// only inside its implementation part.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int data_len, int* out_len, int quality);

namespace {

using Data = std::vector<uint8_t>;

// The image library's own packer, the one the pictures were packed with.
Data LibraryPacked(const Data& data, int quality)
{
    // The library writes the packed size here; the buffer it returns belongs to the caller, so it
    // is copied before being freed.
    int length = 0;
    unsigned char* packed = stbi_zlib_compress(const_cast<unsigned char*>(data.data()),
                                               static_cast<int>(data.size()), &length, quality);
    Data out(packed, packed + length);
    std::free(packed);
    return out;
}

// The same seed repeats the same bytes within a build. The range must lie between 1 and 256 for
// the values to fit a byte; a small one gives data with many chance matches.
Data RandomBytes(std::size_t n, unsigned seed, int range = 256)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> pick(0, range - 1);
    Data out(n);
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(pick(generator));
    return out;
}

// The period must not be 0, since it divides the index. It also seeds the unit, so each period has
// its own content.
Data Periodic(std::size_t n, std::size_t period)
{
    const Data unit = RandomBytes(period, static_cast<unsigned>(period));
    Data out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = unit[i % period];
    return out;
}

// Runs of repeated bytes and copied stretches, some just inside and some just
// beyond the 32 KiB window.
Data RunsAndRepeats(std::size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    // The start is longer than the largest distance used below, 32769, so every copy has enough
    // bytes behind it.
    Data out = RandomBytes(40000, seed);
    while (out.size() < n) {
        switch (generator() % 4) {
        case 0:
            out.insert(out.end(), 1 + generator() % 600, static_cast<uint8_t>(generator()));
            break;
        case 1: {
            // Distances run from 32766 to 32769, while deflate reaches back 32768 at most: three
            // of the four can be coded as a match and the last cannot.
            const std::size_t back = 32766 + generator() % 4;
            const std::size_t count = 3 + generator() % 300;
            // The vector grows with each byte, so the source moves along too. In the
            // shorter-distance case below, a count above the distance repeats bytes just written:
            // distance 2 after "ab" gives "abab".
            for (std::size_t k = 0; k < count; ++k)
                out.push_back(out[out.size() - back]);
            break;
        }
        case 2: {
            const std::size_t back = 1 + generator() % 5000;
            const std::size_t count = 3 + generator() % 400;
            for (std::size_t k = 0; k < count; ++k)
                out.push_back(out[out.size() - back]);
            break;
        }
        default: {
            const Data noise = RandomBytes(1 + generator() % 200, generator(), 4);
            out.insert(out.end(), noise.begin(), noise.end());
        }
        }
    }
    // The last piece may overshoot the requested size, so the surplus is cut off.
    out.resize(n);
    return out;
}

// Paeth-filtered rows of smooth 16-bit heights, as a height picture holds.
Data FilteredHeights(int side)
{
    Data out;
    Data above(std::size_t(side) * 2, 0);
    Data row(above.size());
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // For a side of 300 the largest height is below 39500, so it fits 16 bits. The high
            // byte goes first, as PNG stores it.
            const int h = 20000 + 40 * x + 25 * y + ((x * y) % 7);
            row[std::size_t(x) * 2] = static_cast<uint8_t>(h >> 8);
            row[std::size_t(x) * 2 + 1] = static_cast<uint8_t>(h);
        }
        // Each row starts with its filter type, 4 for Paeth, which makes it 2 * side + 1 bytes
        // long.
        out.push_back(4);
        for (std::size_t i = 0; i < row.size(); ++i) {
            // The left neighbour is two bytes back, so high bytes are predicted from high bytes
            // and low from low. In the first row 20000 is followed by 20040, bytes 78, 32 and 78,
            // 72, which filter to 0 and 40.
            const int a = i >= 2 ? row[i - 2] : 0;
            const int c = i >= 2 ? above[i - 2] : 0;
            const int b = above[i];
            const int p = a + b - c;
            const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            out.push_back(static_cast<uint8_t>(row[i] - predictor));
        }
        above = row;
    }
    return out;
}

} // namespace

TEST(ZlibPack, TheSameStreamAsTheImageLibraryForEveryKindOfData)
{
    struct Case
    {
        std::string what;
        Data data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {7}},
        {"three bytes", {1, 2, 3}},
        {"four bytes", {1, 1, 1, 1}},
        {"five equal bytes", Data(5, 9)},
        {"random, does not shrink", RandomBytes(100000, 1)},
        {"few values", RandomBytes(70000, 2, 3)},
        {"zeros", Data(200000, 0)},
        {"runs and repeats near the window's edge", RunsAndRepeats(300000, 3)},
        {"filtered heights", FilteredHeights(300)},
    };
    // The periods lie around deflate's limits: 258 is its longest match and 32768 its farthest
    // distance.
    for (std::size_t period : {1, 2, 3, 4, 7, 8, 9, 255, 258, 259, 300, 32767, 32768})
        cases.push_back({"period " + std::to_string(period), Periodic(100000, period)});
    for (const Case& c : cases) {
        for (int quality : {1, 5, 8, 12}) {
            SCOPED_TRACE(c.what + ", quality " + std::to_string(quality));
            const Data packed = ZlibPackLikeImageWriter(c.data, quality);
            ASSERT_EQ(packed, LibraryPacked(c.data, quality));
            if (c.data.empty())
                continue;
            // And it is a sound stream of the data.
            Data back(c.data.size());
            // On entry this is the room in the buffer, and afterwards the number of bytes written,
            // so a stream that ends early shows up in the length check.
            uLongf length = back.size();
            ASSERT_EQ(uncompress(back.data(), &length, packed.data(), packed.size()), Z_OK);
            EXPECT_EQ(length, c.data.size());
            EXPECT_EQ(back, c.data);
        }
    }
}
