#pragma once

// Damaged copies of whole PNG files for the decoders' tests: one byte changed
// in a chunk's data, in a chunk's CRC, or in the zlib stream of the IDAT chunk
// with the chunk's CRC made to match again (so that only the Adler-32 at the
// end of the stream tells), and a file cut short. CRCs are made with zlib's
// crc32, not with the editor's own.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

namespace pngdamage {

using Bytes = std::vector<uint8_t>;

inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Where a chunk lies: at is the offset of its length field.
struct ChunkPlace
{
    std::size_t at = 0;
    uint32_t length = 0;
    std::size_t Data() const { return at + 8; }
    std::size_t Crc() const { return at + 8 + length; }
};

inline ChunkPlace FindChunk(const Bytes& png, const char* type)
{
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = Be32(&png[at]);
        if (std::memcmp(&png[at + 4], type, 4) == 0)
            return {at, length};
        at += 12 + std::size_t{length};
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return {};
}

inline void MatchCrc(Bytes& png, const ChunkPlace& chunk)
{
    const uint32_t crc = uint32_t(crc32(0, &png[chunk.at + 4], uInt(chunk.length + 4)));
    for (int i = 0; i < 4; ++i)
        png[chunk.Crc() + std::size_t(i)] = uint8_t(crc >> (24 - 8 * i));
}

enum class Damage
{
    IdatData,     // a byte in the middle of the IDAT data
    IdatCrc,      // a byte of the IDAT chunk's CRC
    IhdrCrc,      // a byte of the IHDR chunk's CRC: the header itself reads as before
    Adler32,      // the last byte of the zlib stream, the CRC made to match
    StreamByte,   // a byte of the zlib stream at a given offset, the CRC made to match
    OneByteShort, // the file without its last byte
};

// A copy of the PNG with one change; streamOffset is the offset in the IDAT
// data for StreamByte.
inline Bytes Damaged(Bytes png, Damage damage, std::size_t streamOffset = 0)
{
    const ChunkPlace idat = FindChunk(png, "IDAT");
    switch (damage) {
    case Damage::IdatData:
        png[idat.Data() + idat.length / 2] ^= 0x10;
        break;
    case Damage::IdatCrc:
        png[idat.Crc() + 1] ^= 0x01;
        break;
    case Damage::IhdrCrc:
        png[FindChunk(png, "IHDR").Crc() + 3] ^= 0x80;
        break;
    case Damage::Adler32:
        png[idat.Crc() - 1] ^= 0x01;
        MatchCrc(png, idat);
        break;
    case Damage::StreamByte:
        png[idat.Data() + streamOffset] ^= 0x10;
        MatchCrc(png, idat);
        break;
    case Damage::OneByteShort:
        png.pop_back();
        break;
    }
    return png;
}

inline Bytes ReadDataFile(const std::string& name)
{
    std::ifstream in(std::string(ORMEL_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The height map of tests/data/heights-v6-hill.png: the heights PNG the editor
// writes into a version-6 pod (256 x 256 grey 16-bit samples, step 32, base
// 10 ft) of a round hill with ripples.
inline constexpr const char* kHillFile = "heights-v6-hill.png";
inline constexpr int kHillSide = 256;
inline constexpr uint16_t kHillCornerSample = 150; // (1,880 - 1,280) >> 2
inline constexpr std::size_t kHillPeak = 140 * 256 + 100;
inline constexpr uint16_t kHillPeakSample = 6092; // (25,650 - 1,280) >> 2
// A byte of its zlib stream that, changed with the chunk's CRC made to match,
// still inflates: the decoder alone would hand back 42,059 wrong samples.
inline constexpr std::size_t kHillSilentStreamByte = 5988;

} // namespace pngdamage
