/*
 * Serialises two crossed quads as a fixed 384-byte model and answers questions about model bytes:
 * too flat, keyframed, or which scale. WriteFarCardModel checks its arguments, streams the words
 * through CardWriter in file order, then runs IsModelTooFlat over its own output, so writer and
 * reader must agree on where the vertex list lies.
 */
#include "vegetation/FarCardModel.h"

#include "platform/Endian.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kUnit = 65536;

struct CardPoint
{
    uint32_t vertex;
    uint32_t u;
    uint32_t v;
};

// Appends little-endian words at a running offset. Nothing here checks the remaining room, so the
// caller must supply a span as large as all it writes.
class CardWriter
{
public:
    explicit CardWriter(std::span<uint8_t> out) : out_(out) {}
    void Word(uint32_t value)
    {
        platform::WriteU32LE(out_.data() + at_, value);
        at_ += 4;
    }
    void Signed(int32_t value) { Word(static_cast<uint32_t>(value)); }
    void Bytes(std::string_view text, std::size_t width)
    {
        std::fill_n(out_.begin() + static_cast<std::ptrdiff_t>(at_), width, uint8_t(0));
        std::copy(text.begin(), text.end(), out_.begin() + static_cast<std::ptrdiff_t>(at_));
        at_ += width;
    }
    void Face(int32_t nx, int32_t nz, const std::array<CardPoint, 4>& points)
    {
        Word(64);
        Word(4);
        Signed(nx);
        Signed(0);
        Signed(nz);
        Word(0);
        for (const CardPoint& p : points) {
            Word(p.vertex);
            Word(p.u);
            Word(p.v);
        }
    }
    std::size_t At() const { return at_; }

private:
    std::span<uint8_t> out_;
    std::size_t at_ = 0;
};

} // namespace

int WriteFarCardModel(std::span<uint8_t> buffer, int32_t x0, int32_t x1, int32_t zmin, int32_t zmax,
                      int32_t base, int32_t top, int32_t scale, std::string_view textureName)
{
    // A name of 63 characters still leaves one zero byte in its 64-byte field.
    if (buffer.size() < static_cast<std::size_t>(kFarCardModelBytes) || x0 >= x1 || zmin >= zmax ||
        base >= top || textureName.empty() || textureName.size() > 63)
        return 0;
    CardWriter w(buffer.first(kFarCardModelBytes));
    w.Word(20);
    w.Signed(scale);
    w.Word(2);
    w.Word(0);
    w.Word(8);
    // The first four lie in the plane z = 0, the last four in x = 0, so the cards cross on the
    // vertical axis through the origin.
    const int32_t vertices[8][3] = {{x0, top, 0},   {x0, base, 0},   {x1, base, 0},   {x1, top, 0},
                                    {0, top, zmax}, {0, base, zmax}, {0, base, zmin}, {0, top, zmin}};
    for (const auto& v : vertices)
        for (int32_t c : v)
            w.Signed(c);
    w.Word(62);
    w.Word(0);
    w.Bytes(textureName, 64);
    // The material record: opaque, alpha-tested, as the game's instanced cards want it.
    for (uint32_t value : {63u, 0x1089u, 0u, 0u, 0u, kUnit, 0u, 0u, kUnit, kUnit, kUnit, 0x80000000u})
        w.Word(value);
    // The front card's u stops one short of where the side card's begins, so each keeps to its own
    // half of the art.
    constexpr uint32_t kFrontRight = 0x7FFFFF, kSideLeft = 0x800000, kSideRight = 0xFFFFFF,
                       kBottom = 0xFFFFFF;
    w.Face(0, -static_cast<int32_t>(kUnit),
           {CardPoint{0, 0, 0}, {1, 0, kBottom}, {2, kFrontRight, kBottom}, {3, kFrontRight, 0}});
    w.Face(
        -static_cast<int32_t>(kUnit), 0,
        {CardPoint{4, kSideLeft, 0}, {5, kSideLeft, kBottom}, {6, kSideRight, kBottom}, {7, kSideRight, 0}});
    w.Word(0);
    // On this refusal the buffer has already been overwritten; only the return value tells.
    if (IsModelTooFlat(buffer.first(kFarCardModelBytes)))
        return 0;
    return kFarCardModelBytes;
}

bool IsModelTooFlat(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4)
        return false;
    // A leading 20 is followed by the scale, so the vertex list starts at byte 8; otherwise at 0.
    const std::size_t list = platform::ReadU32LE(bytes.data()) == 20 ? 8 : 0;
    if (bytes.size() < list + 12 || platform::ReadU32LE(bytes.data() + list) != 2)
        return false;
    const uint32_t count = platform::ReadU32LE(bytes.data() + list + 8);
    const std::size_t first = list + 12;
    // Dividing the bytes left, rather than multiplying count, keeps a huge count from overflowing
    // the test.
    if (count == 0 || (bytes.size() - first) / 12 < count)
        return false;
    // 64-bit, since the distance between two int32_t extremes does not fit in 32 bits.
    std::array<int64_t, 3> low{INT64_MAX, INT64_MAX, INT64_MAX};
    std::array<int64_t, 3> high{INT64_MIN, INT64_MIN, INT64_MIN};
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < 3; ++c) {
            const auto value =
                static_cast<int32_t>(platform::ReadU32LE(bytes.data() + first + i * 12 + c * 4));
            low[c] = std::min<int64_t>(low[c], value);
            high[c] = std::max<int64_t>(high[c], value);
        }
    std::array<int64_t, 3> extent{};
    for (std::size_t c = 0; c < 3; ++c)
        extent[c] = high[c] - low[c];
    const int64_t largest = *std::max_element(extent.begin(), extent.end());
    const int64_t smallest = *std::min_element(extent.begin(), extent.end());
    // Extents 2100 and 100 are too flat, 2000 and 100 are not; a smallest of 0 is too flat
    // whenever the largest is above 0.
    return largest > 0 && largest > kFlatModelRatio * smallest;
}

bool IsKeyframeModel(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4)
        return false;
    const uint32_t first = platform::ReadU32LE(bytes.data());
    return first == 32 || first == 65;
}

int32_t FarCardScale(std::span<const uint8_t> bytes)
{
    if (bytes.size() >= 8 && platform::ReadU32LE(bytes.data()) == 20) {
        const auto scale = static_cast<int32_t>(platform::ReadU32LE(bytes.data() + 4));
        if (scale > 0)
            return scale;
    }
    return static_cast<int32_t>(kUnit);
}
