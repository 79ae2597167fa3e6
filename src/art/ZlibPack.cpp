/*
 * Packs bytes into a zlib stream: two header bytes, a deflate body, then the Adler-32 of the
 * input. The main loop finds earlier places through a hash of the next three bytes, measures them
 * with MatchLength, and writes a length/distance pair or a literal through BitSink. BitSink hands
 * whole bytes to the output vector and holds back the rest, so EndByte must run before anything is
 * appended to the vector directly. If the packed body turns out larger than stored blocks would
 * be, it is dropped and the input copied instead.
 */
#include "art/ZlibPack.h"

#include "art/PngWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int kHashBuckets = 16384;
constexpr int kLongestMatch = 258;

// Reads p[0] to p[2], so three bytes must remain. Different triples can share a bucket; that costs
// time but no correctness, because MatchLength compares the real bytes.
uint32_t HashOf3(const uint8_t* p)
{
    uint32_t hash = p[0] + (uint32_t(p[1]) << 8) + (uint32_t(p[2]) << 16);
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}

// Deflate sends a Huffman code from its top bit, while BitSink fills bytes from the lowest bit, so
// codes are turned round first: 6 (110) in 3 bits becomes 3 (011).
int ReverseBits(int code, int bits)
{
    int reversed = 0;
    while (bits--) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

// How many bytes from a and b agree, at most limit and the longest match.
int MatchLength(const uint8_t* a, const uint8_t* b, int limit)
{
    limit = std::min(limit, kLongestMatch);
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // In a little-endian word the lowest byte comes first in memory, so the lowest differing
        // bit marks the first differing byte: bit 26 gives 26 / 8 = 3 more equal bytes.
        for (; i + 8 <= limit; i += 8) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y)
                return i + std::countr_zero(x ^ y) / 8;
        }
    }
    while (i < limit && a[i] == b[i])
        ++i;
    return i;
}

// The fixed Huffman code of each literal/length symbol, bits reversed for
// the least-significant-first bit order, and its length.
struct FixedCode
{
    uint16_t code;
    uint8_t bits;
};

const std::array<FixedCode, 288>& FixedCodes()
{
    static const std::array<FixedCode, 288> codes = [] {
        std::array<FixedCode, 288> table{};
        for (int n = 0; n < 288; ++n) {
            int code;
            int bits;
            if (n <= 143) {
                // Byte 65 gets 0x30 + 65 = 0x71 in 8 bits, stored reversed as 0x8E.
                code = 0x30 + n;
                bits = 8;
            } else if (n <= 255) {
                code = 0x190 + n - 144;
                bits = 9;
            } else if (n <= 279) {
                code = n - 256;
                bits = 7;
            } else {
                code = 0xC0 + n - 280;
                bits = 8;
            }
            table[std::size_t(n)] = FixedCode{uint16_t(ReverseBits(code, bits)), uint8_t(bits)};
        }
        return table;
    }();
    return codes;
}

class BitSink
{
public:
    explicit BitSink(std::vector<uint8_t>& out) : out_(out) {}

    void Add(uint32_t code, int bits)
    {
        // The code must have no bits set above its length, or they would mix into whatever is
        // added next. Fewer than 8 bits are left waiting after the loop.
        buffer_ |= uint64_t(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            out_.push_back(uint8_t(buffer_));
            buffer_ >>= 8;
            count_ -= 8;
        }
    }

    void Symbol(int n)
    {
        const FixedCode& c = FixedCodes()[std::size_t(n)];
        Add(c.code, c.bits);
    }

    // Zero bits up to the next byte.
    void EndByte()
    {
        if (count_ > 0)
            Add(0, 8 - count_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t buffer_ = 0;
    int count_ = 0;
};

} // namespace

std::vector<uint8_t> ZlibPackLikeImageWriter(std::span<const uint8_t> bytes, int quality)
{
    static constexpr uint16_t kLengthBase[] = {3,  4,  5,  6,   7,   8,   9,   10,  11,  13,
                                               15, 17, 19, 23,  27,  31,  35,  43,  51,  59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258, 259};
    static constexpr uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr uint16_t kDistanceBase[] = {
        1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,  193,
        257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32768};
    static constexpr uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    if (quality < 5)
        quality = 5;
    const uint8_t* data = bytes.data();
    const int length = static_cast<int>(bytes.size());
    const std::size_t slots = std::size_t(quality) * 2;

    std::vector<uint8_t> out;
    out.reserve(bytes.size() / 2 + 64);
    out.push_back(0x78);
    out.push_back(0x5E);
    BitSink sink(out);
    sink.Add(1, 1); // the final block
    sink.Add(1, 2); // fixed Huffman codes

    // Each bucket's places, oldest first; a full bucket drops its older half.
    std::vector<int32_t> places(std::size_t(kHashBuckets) * slots);
    std::vector<uint32_t> counts(kHashBuckets, 0);
    int i = 0;
    // Stopping here keeps data[i + 3] readable for the hash at i + 1. The arithmetic is signed, so
    // input shorter than three bytes skips the loop instead of wrapping round.
    while (i < length - 3) {
        const std::size_t h = HashOf3(data + i) & (kHashBuckets - 1);
        int32_t* list = places.data() + h * slots;
        std::size_t n = counts[h];
        // Three is the shortest length deflate can code, and the >= below lets a match of exactly
        // three count.
        int best = 3;
        int bestAt = -1;
        for (std::size_t j = 0; j < n; ++j) {
            if (list[j] > i - 32768) {
                const int d = MatchLength(data + list[j], data + i, length - i);
                if (d >= best) {
                    best = d;
                    bestAt = list[j];
                }
            }
        }
        if (n == slots) {
            // With quality 8 a bucket has 16 slots: entries 8 to 15 move to 0 to 7 and the new
            // place goes into slot 8.
            std::memmove(list, list + quality, sizeof(int32_t) * std::size_t(quality));
            n = std::size_t(quality);
        }
        list[n++] = i;
        counts[h] = uint32_t(n);

        if (bestAt >= 0) {
            const std::size_t next = HashOf3(data + i + 1) & (kHashBuckets - 1);
            const int32_t* nextList = places.data() + next * slots;
            const std::size_t m = counts[next];
            for (std::size_t j = 0; j < m; ++j) {
                if (nextList[j] > i - 32767 &&
                    MatchLength(data + nextList[j], data + i + 1, length - i - 1) > best) {
                    // The current byte then goes out as a literal, and the longer match is
                    // searched for again on the next pass.
                    bestAt = -1;
                    break;
                }
            }
        }

        if (bestAt >= 0) {
            const int distance = i - bestAt;
            int j = 0;
            // A length of 14 stops at j = 9 (base 13), giving symbol 266 and one extra bit of
            // value 1. The closing 259 in the table stops the search at the longest match, 258.
            while (best > kLengthBase[j + 1] - 1)
                ++j;
            sink.Symbol(j + 257);
            if (kLengthExtra[j])
                sink.Add(uint32_t(best - kLengthBase[j]), kLengthExtra[j]);
            j = 0;
            while (distance > kDistanceBase[j + 1] - 1)
                ++j;
            // Distance codes are plain 5-bit numbers, reversed like other codes, while the extra
            // bits go in unreversed. Distance 100 gives code 13 (base 97) and the value 3 in 5
            // extra bits.
            sink.Add(uint32_t(ReverseBits(j, 5)), 5);
            if (kDistanceExtra[j])
                sink.Add(uint32_t(distance - kDistanceBase[j]), kDistanceExtra[j]);
            i += best;
        } else {
            sink.Symbol(data[i]);
            ++i;
        }
    }
    for (; i < length; ++i)
        sink.Symbol(data[i]);
    sink.Symbol(256);
    sink.EndByte();

    // Stored blocks of up to 32,767 bytes when packing did not pay.
    if (out.size() > std::size_t(length) + 2 + std::size_t((length + 32766) / 32767) * 5) {
        // Keeps the two header bytes. For 40,000 input bytes the limit is 40,000 + 2 + 2 x 5 =
        // 40,012.
        out.resize(2);
        for (int at = 0; at < length;) {
            const int block = std::min(length - at, 32767);
            out.push_back(length - at == block ? 1 : 0);
            out.push_back(uint8_t(block));
            out.push_back(uint8_t(block >> 8));
            // A stored block repeats its length with the bits inverted, low byte first as well.
            out.push_back(uint8_t(~block));
            out.push_back(uint8_t(~block >> 8));
            out.insert(out.end(), data + at, data + at + block);
            at += block;
        }
    }
    // The checksum covers the unpacked input, and goes out high byte first, unlike the block
    // lengths.
    const uint32_t adler = PngAdler32(bytes);
    out.push_back(uint8_t(adler >> 24));
    out.push_back(uint8_t(adler >> 16));
    out.push_back(uint8_t(adler >> 8));
    out.push_back(uint8_t(adler));
    return out;
}
