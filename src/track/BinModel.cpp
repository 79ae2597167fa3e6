// The game's .BIN models: the record stream, the parser that turns it into
// vertices and facets, and the probes the renderer and the vegetation use.

#include "platform/ByteReader.h"
#include "platform/NumberText.h"
#include "track/TrackModel.h"
#include "track/Units.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Reads a model made of little-endian 32-bit words: a 20-byte header whose last word is the vertex
// count, 12 bytes per vertex, then records that each begin with an opcode and run until opcode 0.
// ParseBin fills the vertices and facets, carrying the current texture name from record to record
// so that each facet copies the latest one. Records it has no case for are measured by
// BinRecordLength, which shares the ShapeOf table and ShapeLength with BinRecordBytes. The extent
// probes read the raw vertex list once ProbeVertexList has accepted the header, while
// GetBinModelFirstTexture runs the whole parser on a scratch model.
enum : uint32_t
{
    kOpEnd = 0,
    kOpVertexNormals = 3,
    kOpColour = 10,
    kOpTexture = 13,
    kOpUntexturedFace = 25,
    kOpAnimatedTexture = 29,
    kOpRestOfFile = 38,
    kOpTexture64 = 62,
    kOpMaterial = 63,
};

// How long a record is: fixed bytes plus perItem bytes for each of the count
// word's items. Which readers know it: the parser, the instancing check or both.
struct RecordShape
{
    // The index counts 32-bit words from the start of the record, with the opcode as word 0, so 2
    // means the count lies at byte 8.
    int countWord = -1; // -1: a fixed length
    int64_t fixed = 0;
    int64_t perItem = 0;
    // A reader whose flag is false treats the opcode as unknown, even though the table has a shape
    // for it.
    bool parser = true;
    bool check = true;
    bool restOfFile = false;
};

// The fixed part already includes the opcode and the count word. Opcode 14 with 4 points is
// therefore 24 + 4 x 12 = 72 bytes.
std::optional<RecordShape> ShapeOf(uint32_t opcode)
{
    switch (opcode) {
    case 0:
        return RecordShape{-1, 4, 0};
    case 1:
        return RecordShape{-1, 16, 0};
    case 2:
    case 3:
        return RecordShape{2, 12, 12};
    case 4:
        return RecordShape{2, 12, 8};
    case 31:
        return RecordShape{2, 12, 4};
    case 5:
    case 6:
    case 7:
    case 8:
    case 15:
    case 21:
    case 26:
    case 27:
    case 33:
    case 25:
        return RecordShape{1, 24, 4};
    case 14:
    case 17:
    case 24:
    case 41:
    case 51:
    case 52:
    case 64:
    case 30:
    case 34:
    case 56:
        return RecordShape{1, 24, 12};
    case 22:
        return RecordShape{1, 8, 4};
    case 29:
        return RecordShape{2, 28, 32};
    case 9:
    case 66:
        return RecordShape{-1, 32, 0};
    case 10:
    case 11:
    case 18:
    case 20:
    case 61:
        return RecordShape{-1, 8, 0};
    case 12:
        return RecordShape{-1, 28, 0};
    case 13:
        return RecordShape{-1, 24, 0};
    case 16:
        return RecordShape{-1, 20, 0};
    case 23:
        return RecordShape{-1, 12, 0};
    case 32:
        return RecordShape{-1, 344, 0};
    case 62:
        return RecordShape{-1, 72, 0};
    case 63:
        return RecordShape{-1, 48, 0};
    case 67:
        return RecordShape{-1, 72, 0, true, false};
    case 65:
        return RecordShape{-1, 4376, 0, false, true};
    // The zero length is only a placeholder: BinRecordBytes tests restOfFile before it would
    // compute a length, and the parser's side refuses the opcode as unknown.
    case 38:
        return RecordShape{-1, 0, 0, false, true, true};
    default:
        return std::nullopt;
    }
}

// The record's length in bytes, or no value when it (or its count word)
// runs past the end of record or its count is negative.
std::optional<int64_t> ShapeLength(const RecordShape& shape, std::span<const uint8_t> record)
{
    // Kept in 64 bits because the largest count, 0x7FFFFFFF, times 32 bytes per item does not fit
    // in 32.
    int64_t length = shape.fixed;
    if (shape.countWord >= 0) {
        const std::size_t at = static_cast<std::size_t>(shape.countWord) * 4;
        if (record.size() < at + 4)
            return std::nullopt;
        const auto count = static_cast<int32_t>(ReadU32LE(record.data() + at));
        if (count < 0)
            return std::nullopt;
        length += shape.perItem * count;
    }
    if (length > static_cast<int64_t>(UINT32_MAX) || static_cast<uint64_t>(length) > record.size())
        return std::nullopt;
    return length;
}

// The arguments go through C varargs, so a std::string must be passed as c_str(). Text beyond 511
// characters is cut off.
std::string Format(const char* format, auto... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// A NUL-terminated text of at most maximum characters at the start of bytes.
std::string FieldText(std::span<const uint8_t> bytes, std::size_t maximum)
{
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < maximum && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);
    return text;
}

// Does no bounds check: the caller must have made sure that four bytes exist at offset.
int32_t Word(std::span<const uint8_t> bytes, std::size_t offset)
{
    return static_cast<int32_t>(ReadU32LE(bytes.data() + offset));
}

// The product of a coordinate and the model's 16.16 scale factor. The factor
// 2 x (0x7FFFFFFF / scale) does not fit 32 bits for a scale of 1, so the
// product is taken in 64 bits and saturated.
int32_t ScaleCoordinate(int32_t value, int64_t factor)
{
    // Even the extreme case, -2^31 times the factor for a scale of 1, stays just inside 64 bits.
    // The shift rounds down, so with a factor of 65534 a value of 1000 gives 999 and -1000 gives
    // -1000.
    const int64_t product = (static_cast<int64_t>(value) * factor) >> 16;
    return static_cast<int32_t>(std::clamp<int64_t>(product, INT32_MIN, INT32_MAX));
}

int32_t Saturate(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The checks the probes share: MAGNIFY, then a vertex list of at least one
// vertex that the file holds whole.
struct ProbedVertices
{
    int64_t factor = 0;
    std::size_t count = 0;
};

std::optional<ProbedVertices> ProbeVertexList(std::span<const uint8_t> bytes)
{
    // 32 bytes are the header plus one vertex, which covers the fixed offsets read here: opcode 20
    // at byte 0, the scale at 4, opcode 2 at 8 and the count at 16.
    if (bytes.size() < 32 || Word(bytes, 0) != 20 || Word(bytes, 8) != 2)
        return std::nullopt;
    const int32_t scale = Word(bytes, 4);
    const int32_t count = Word(bytes, 16);
    // Unlike ParseBin, which cuts an excessive count down, this refuses the file. The scale test
    // also protects the division below from zero.
    if (scale <= 0 || count <= 0 || static_cast<uint64_t>(count) * 12 + 20 > bytes.size())
        return std::nullopt;
    // A scale of 65536 gives 2 x 32767 = 65534, just under 1.0 in 16.16.
    return ProbedVertices{2 * static_cast<int64_t>(0x7FFFFFFF / scale), static_cast<std::size_t>(count)};
}

// Lets the probes run the parser on bytes without copying them into a model.
class ScratchModel : public CTrackModel
{
public:
    bool Parse(std::span<const uint8_t> bytes) { return ParseBin(bytes); }
};

} // namespace

// Returns the length in 32-bit words, -1 for an opcode the parser does not know and 0 for a record
// that does not fit. ParseBin gives the last two different warnings, so they must stay distinct.
// The division is exact because the table's sizes are all multiples of four.
int BinRecordLength(std::span<const uint8_t> record)
{
    if (record.size() < 4)
        return 0;
    auto shape = ShapeOf(ReadU32LE(record.data()));
    if (!shape || !shape->parser)
        return -1;
    auto length = ShapeLength(*shape, record);
    if (!length || *length / 4 > INT_MAX)
        return 0;
    return static_cast<int>(*length / 4);
}

int64_t BinRecordBytes(std::span<const uint8_t> bytes, std::size_t offset)
{
    // The offset is compared first, since the unsigned subtraction would wrap for an offset past
    // the end.
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return kBinRecordPastEnd;
    const std::span<const uint8_t> record = bytes.subspan(offset);
    auto shape = ShapeOf(ReadU32LE(record.data()));
    if (!shape || !shape->check)
        return kBinRecordUnknown;
    if (shape->restOfFile)
        return kBinRecordRestOfFile;
    auto length = ShapeLength(*shape, record);
    if (!length)
        return kBinRecordPastEnd;
    // A zero length is never passed on, because a caller stepping by the result would stay on the
    // same record forever.
    return *length == 0 ? kBinRecordUnknown : *length;
}

// Returns false only for input too short to hold the header. Damage further on gives a warning and
// true, with the vertices and facets read up to that point kept.
bool CTrackModel::ParseBin(std::span<const uint8_t> input)
{
    // Drops one to three trailing bytes. With the size a multiple of four, passing the test below
    // means at least 20 bytes, so size - 20 cannot wrap.
    const std::span<const uint8_t> bytes = input.first(input.size() & ~std::size_t(3));
    const std::size_t size = bytes.size();
    if (size <= 16)
        return false;

    const std::size_t wholeVertices = (size - 20) / 12;
    const int64_t stated = Word(bytes, 16);
    // The stated count is limited to 0..kMaxModelVertices and to what the file holds: 100 bytes
    // have room for (100 - 20) / 12 = 6 vertices, whatever the header says.
    const auto count = static_cast<std::size_t>(
        std::min<int64_t>(std::clamp<int64_t>(stated, 0, kMaxModelVertices), int64_t(wholeVertices)));
    platform::ByteReader in(bytes);
    in.Seek(20);
    vertices_.resize(count);
    for (ModelVertex& vertex : vertices_) {
        int32_t x = 0, y = 0, z = 0;
        in.ReadS32(x);
        in.ReadS32(y);
        in.ReadS32(z);
        // Coordinates are halved, and the file's second and third values change places: (10, 20,
        // 30) is stored as {5, 15, 10}. The shift rounds negatives down, so -3 becomes -2.
        vertex = {x >> 1, z >> 1, y >> 1};
    }
    ComputeBase();

    const int vertexCount = GetVertexCount();
    std::string texture;
    std::size_t offset = 20 + count * 12;

    // The first error ends the parse; what was read before it stays.
    auto stop = [&](std::string_view message, uint32_t opcode, std::size_t at) {
        Warn(Format("%s: %.*s (opcode 0x%X, byte %d, %d polys read)", name_.c_str(), int(message.size()),
                    message.data(), opcode, int(at), GetFacetCount()));
        return true;
    };

    // Each case either returns or moves offset forward by a whole record already checked against
    // the remaining bytes. That keeps offset at or below size, so the subtraction cannot wrap and
    // the loop must end.
    for (;;) {
        if (size - offset < 4)
            return stop("no terminator before end of file", 0, size);
        const std::span<const uint8_t> record = bytes.subspan(offset);
        const uint32_t opcode = ReadU32LE(record.data());
        switch (opcode) {
        case kOpEnd:
            return true;
        case kOpVertexNormals: {
            if (record.size() < 12)
                return stop("truncated vertex-normals record", opcode, offset);
            const int32_t n = Word(record, 8);
            // The count is widened to 64 bits before multiplying, and the size test above keeps
            // record.size() - 12 from wrapping. The normals themselves are skipped, not stored.
            if (n < 0 || static_cast<uint64_t>(n) * 12 > record.size() - 12)
                return stop("bad vertex-normals count", opcode, offset + 12);
            offset += 12 + static_cast<std::size_t>(n) * 12;
            break;
        }
        case kOpColour:
            if (record.size() < 8)
                return stop("truncated colour record", opcode, offset);
            // Facets after a colour record carry no texture name until another texture record sets
            // one.
            texture.clear();
            offset += 8;
            break;
        case kOpTexture:
            if (record.size() < 24)
                return stop("truncated texture record", opcode, offset);
            // Only the first 12 characters of the 16-byte field count; the 64-byte form below
            // takes up to 31.
            texture = platform::AsciiUpper(FieldText(record.subspan(8, 16), 12));
            offset += 24;
            break;
        case kOpTexture64:
            if (record.size() < 72)
                return stop("truncated texture64 record", opcode, offset);
            texture = platform::AsciiUpper(FieldText(record.subspan(8, 64), 31));
            offset += 72;
            break;
        case 14:
        case 17:
        case 24:
        case 41:
        case 51:
        case 52:
        case 64:
        case kOpUntexturedFace: {
            const bool textured = opcode != kOpUntexturedFace;
            // A textured point is a vertex index and two texture coordinates, 12 bytes in all; an
            // untextured one is the index alone.
            const std::size_t pointBytes = textured ? 12 : 4;
            if (record.size() < 24)
                return stop(textured ? "truncated facet record" : "truncated untextured facet record", opcode,
                            offset);
            const int32_t n = Word(record, 4);
            if (n < 0 || static_cast<uint64_t>(n) * pointBytes > record.size() - 24)
                return stop(textured ? "bad facet vertex count" : "bad untextured facet count", opcode,
                            offset + 24);
            ModelFacet facet;
            facet.textureName = texture;
            facet.kind = static_cast<uint16_t>(opcode);
            // A facet stores at most four points. A count of 0 passes the checks too and gives a
            // facet without points, which is kept.
            facet.pointCount = static_cast<uint16_t>(std::min(n, 4));
            bool inside = true;
            int32_t outside = 0;
            for (int i = 0; i < facet.pointCount; ++i) {
                const std::span<const uint8_t> point = record.subspan(24 + std::size_t(i) * pointBytes);
                facet.vertices[i] = Word(point, 0);
                if (textured) {
                    // Keeps the upper half of the 16.16 coordinate: 0x00801234 becomes 0x80, which
                    // is 128.
                    facet.uv[i][0] = static_cast<int16_t>(Word(point, 4) >> 16);
                    facet.uv[i][1] = static_cast<int16_t>(Word(point, 8) >> 16);
                }
                // Only the points that are kept get checked, and the first bad index is remembered
                // for the warning.
                if (facet.vertices[i] < 0 || facet.vertices[i] >= vertexCount) {
                    if (inside)
                        outside = facet.vertices[i];
                    inside = false;
                }
            }
            if (n > 4)
                Warn(Format("%s: facet has %d vertices, clamped to %d (byte %d)", name_.c_str(), n, 4,
                            int(offset)));
            // A face that names a vertex the model does not have is dropped
            // here, so nothing that draws the facets can index past the vertices.
            if (inside)
                facets_.push_back(std::move(facet));
            else
                Warn(Format("%s: facet vertex %d is outside the model's %d vertices, facet dropped (byte %d)",
                            name_.c_str(), outside, vertexCount, int(offset)));
            // Steps by the count in the file, not the clamped one: a textured facet with 6 points
            // takes 24 + 72 = 96 bytes, and stepping by 4 points would land inside its own data.
            offset += 24 + static_cast<std::size_t>(n) * pointBytes;
            break;
        }
        case kOpAnimatedTexture: {
            if (record.size() < 28)
                return stop("truncated animated-texture record", opcode, offset);
            const int32_t n = Word(record, 8);
            if (n < 0 || static_cast<uint64_t>(n) * 32 > record.size() - 28)
                return stop("bad animated-texture count", opcode, offset + 28);
            for (int32_t i = 0; i < n; ++i) {
                const std::span<const uint8_t> field = record.subspan(28 + std::size_t(i) * 32, 32);
                // The first name becomes the current texture and the others are collected: "a",
                // "b", "c" set the texture to "A" and append "B;C;". With a count of 0 the
                // previous texture stays in force.
                if (i == 0) {
                    texture = platform::AsciiUpper(FieldText(field, 12));
                } else {
                    animationNames_ += platform::AsciiUpper(FieldText(field, 31));
                    animationNames_ += ';';
                }
            }
            offset += 28 + static_cast<std::size_t>(n) * 32;
            break;
        }
        case kOpMaterial:
            if (record.size() < 48)
                return stop("truncated material record", opcode, offset);
            offset += 48;
            break;
        default: {
            // Records without a case of their own are stepped over by their table length. Opcode
            // 38 also arrives here and ends the parse as unknown, since its shape is not marked
            // for the parser.
            const int words = BinRecordLength(record);
            if (words < 0)
                return stop("unknown record type", opcode, offset);
            if (words == 0)
                return stop("record runs past the end of the file", opcode, offset);
            offset += static_cast<std::size_t>(words) * 4;
            break;
        }
        }
    }
}

// Either output pointer may be null. Scaling only the minimum is enough, because the factor is
// positive and so keeps the order of the values. The result is in file units, without the halving
// ParseBin applies.
bool GetBinModelLowestY(std::span<const uint8_t> bytes, int32_t* lowest, int32_t* scaled)
{
    auto probe = ProbeVertexList(bytes);
    if (!probe)
        return false;
    int32_t low = INT32_MAX;
    // The extra 4 bytes select the second coordinate, the one ParseBin stores last.
    for (std::size_t i = 0; i < probe->count; ++i)
        low = std::min(low, Word(bytes, 20 + i * 12 + 4));
    if (lowest)
        *lowest = low;
    if (scaled)
        *scaled = ScaleCoordinate(low, probe->factor);
    return true;
}

// Measures the scaled bounding box, derives the trunk's height from it and then its radius, taken
// from the given diameter, from the points near the base or from a share of the model's width. A
// diameter or height of 0 means it is to be worked out here.
bool ComputeTrunkExtents(std::span<const uint8_t> bytes, bool noScan, int32_t trunkDiameter,
                         int32_t trunkHeight, TrunkExtents& out)
{
    auto probe = ProbeVertexList(bytes);
    if (!probe)
        return false;
    struct Point
    {
        int64_t x, y, z;
    };
    auto pointAt = [&](std::size_t i) {
        const std::size_t at = 20 + i * 12;
        return Point{ScaleCoordinate(Word(bytes, at), probe->factor),
                     ScaleCoordinate(Word(bytes, at + 4), probe->factor),
                     ScaleCoordinate(Word(bytes, at + 8), probe->factor)};
    };
    // Held in 64 bits so that the difference of two saturated 32-bit coordinates cannot overflow.
    int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    int64_t minZ = INT64_MAX, maxZ = INT64_MIN;
    for (std::size_t i = 0; i < probe->count; ++i) {
        const Point p = pointAt(i);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    const int64_t base = minY;
    const int64_t top = maxY;
    const int64_t span = top - base;
    const int64_t half = std::max(maxX - minX, maxZ - minZ) / 2;

    // Without a given height the limit is 30% of the model's, but at least 1536, and a model lower
    // than the limit uses its own height. Spans of 10000, 4000 and 1000 give 3000, 1536 and 1000;
    // a flat model gets the limit itself.
    int64_t limit = trunkHeight ? int64_t(trunkHeight) * 16 : span * 3 / 10;
    limit = std::max<int64_t>(limit, 1536);
    const int64_t height = span > 0 && span < limit ? span : limit;

    out = TrunkExtents{};
    out.base = Saturate(base);
    out.top = Saturate(top);
    out.half = Saturate(half);
    out.height = Saturate(height);
    // A given diameter ends the work here, so the base scan is not run and its results keep their
    // defaults.
    if (trunkDiameter) {
        out.radius = Saturate(int64_t(trunkDiameter) * 4);
        out.automatic = false;
        return true;
    }

    // This share of the half width stands when the scan is turned off or finds too few points.
    int64_t width = half * 30 / 100;
    if (!noScan) {
        int found = 0;
        int64_t lowMinX = INT64_MAX, lowMaxX = INT64_MIN, lowMinZ = INT64_MAX, lowMaxZ = INT64_MIN;
        for (std::size_t i = 0; i < probe->count; ++i) {
            const Point p = pointAt(i);
            // Only points at most 1280 above the lowest one count as the base.
            if (p.y > base + 1280)
                continue;
            ++found;
            lowMinX = std::min(lowMinX, p.x);
            lowMaxX = std::max(lowMaxX, p.x);
            lowMinZ = std::min(lowMinZ, p.z);
            lowMaxZ = std::max(lowMaxZ, p.z);
        }
        // With three or more base points their wider side decides: a spread of 1000 gives a width
        // of 650.
        if (found >= 3) {
            const int64_t spread = std::max(lowMaxX - lowMinX, lowMaxZ - lowMinZ);
            width = spread * 65 / 100;
            out.baseFound = true;
            out.baseSpread = Saturate(spread);
            out.distinctTrunk = span > 1280 && half < spread;
        }
    }
    // The radius is at least 256 but does not exceed the model's full width. With a half of 100
    // the full width of 200 wins over 256; a model without width gets the minimum.
    const int64_t least = std::max<int64_t>(width, 256);
    const int64_t twice = 2 * half;
    out.radius = Saturate(twice > 0 && twice < least ? twice : least);
    out.automatic = true;
    return true;
}

// A scale of 4096 means 1.0. The offset is added after scaling and before the division, so it is
// in 1/256 ft and is not scaled: base 512, scale 8192 and offset 256 give (1024 + 256) / 256 = 5
// ft.
TrunkFeet TrunkExtentsToFeet(const TrunkExtents& extents, double baseOffset, double scale)
{
    const double factor = scale / 4096.0;
    TrunkFeet feet;
    feet.diameter = extents.radius * factor / 256.0;
    feet.height = extents.height * factor / 256.0;
    feet.base = (extents.base * factor + baseOffset) / 256.0;
    return feet;
}

std::optional<std::string> GetBinModelFirstTexture(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4 || Word(bytes, 0) != 20)
        return std::nullopt;
    ScratchModel model;
    // The result can be ignored, because input that is too short leaves no facets and the loop
    // then finds nothing.
    model.Parse(bytes);
    for (int i = 0; i < model.GetFacetCount(); ++i) {
        const ModelFacet* facet = model.GetFacet(i);
        // Looks at facets, not texture records, so a texture that no kept facet uses is not
        // reported.
        if (!facet->textureName.empty())
            return facet->textureName;
    }
    return std::nullopt;
}
