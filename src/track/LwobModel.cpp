// LightWave LWOB objects (an IFF "FORM" file, big-endian throughout) turned
// into the same vertices and facets as a .BIN model. Faces get no texture:
// they keep their surface number and the surface's colour instead.

#include "platform/ByteReader.h"
#include "track/TrackModel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdio>

namespace {

// Names past this count are still read from SRFS, so the reader stays in step, but they are not
// stored.
constexpr std::size_t kMaxSurfaces = 256; // entry 0 "NULL" and 255 more
// ReadEvenName cuts the names of both SRFS and SURF to this length, so a long name still matches
// its own definition.
constexpr std::size_t kSurfaceNameLength = 99;

// A surface's position in the list is the number the polygons use for it, so entries must not be
// reordered or removed while importing. One that never gets a COLR stays white.
struct Surface
{
    std::string name;
    std::array<uint8_t, 3> rgb{255, 255, 255};
};

// Big-endian reads on top of the bounded reader.
bool ReadBE16(platform::ByteReader& in, uint16_t& value)
{
    uint8_t b[2];
    if (!in.ReadBytes(b))
        return false;
    value = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool ReadBE32(platform::ByteReader& in, uint32_t& value)
{
    uint8_t b[4];
    if (!in.ReadBytes(b))
        return false;
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return true;
}

bool ReadBEFloat(platform::ByteReader& in, float& value)
{
    uint32_t raw = 0;
    if (!ReadBE32(in, raw))
        return false;
    value = std::bit_cast<float>(raw);
    return true;
}

// Packs four characters with the first one highest, the same order ReadBE32 gives, so a tag from
// the file can be compared directly. The text must have at least four characters.
uint32_t Tag(const char* text)
{
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint8_t(text[3]);
}

// A NUL-terminated name padded to an even length; an unterminated name takes
// the rest of the data.
std::string ReadEvenName(platform::ByteReader& in)
{
    std::string name;
    uint8_t c = 0;
    while (in.ReadU8(c) && c != 0)
        name += static_cast<char>(c);
    // The terminator counts towards the even length: "AB" takes three bytes and is followed by one
    // pad byte, "ABC" takes four and has none. A pad missing at the very end of the data is
    // tolerated.
    if (in.Ok() && (name.size() + 1) % 2 != 0 && !in.AtEnd())
        in.Skip(1);
    return name.substr(0, std::min(name.size(), kSurfaceNameLength));
}

// Metres to 1/128 ft, each product in single precision and truncated. Values
// outside the 32-bit range saturate (and NaN reads as 0) instead of being
// converted with undefined results.
int32_t MetresToUnits(float metres)
{
    // One metre gives 64, then 209.984, then 419.968, and is stored as 419.
    float value = metres * 64.0f;
    value = value * 3.281f;
    value = value * 2.0f;
    // NaN is the one value that differs from itself. It must be caught here, because both range
    // tests below are false for it.
    if (value != value)
        return 0;
    // INT32_MAX has no exact float, so the test is against 2^31 itself, the first value that no
    // longer fits. The lower limit is exact and still fits, hence the strict comparison there.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value < -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Goes from the high byte down to give the characters in file order. Unprintable bytes become '?'
// so that a damaged tag cannot garble a warning.
std::string TagText(uint32_t tag)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((tag >> shift) & 0xFF);
        text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

} // namespace

// Walks the chunks once in file order, then colours the faces and drops the bad ones, since both
// need data that may come after the polygons. Damage is reported through Warn and whatever was
// read before it is kept; the result is true even then. Facets are appended to facets_, while each
// PNTS chunk replaces vertices_.
bool CTrackModel::ImportLwob(std::span<const uint8_t> bytes)
{
    std::vector<Surface> surfaces{{"NULL"}};
    auto warn = [&](const std::string& message, std::size_t at) {
        char buffer[320];
        std::snprintf(buffer, sizeof buffer, "%s: %s (byte %d)", name_.c_str(), message.c_str(), int(at));
        Warn(buffer);
    };

    platform::ByteReader header(bytes);
    uint32_t formLength = 0;
    // Only the length is taken from the header; the four bytes on either side of it are passed
    // over without a test.
    if (!header.Skip(4) || !ReadBE32(header, formLength) || !header.Skip(4)) {
        warn("truncated LightWave header", 0);
        ComputeBase();
        return true;
    }
    // The FORM's length counts from the form type on; a file cut short ends early.
    const std::size_t end =
        static_cast<std::size_t>(std::min<uint64_t>(uint64_t(formLength) + 8, bytes.size()));
    // Chunks start after the FORM tag, its length and the form type. A FORM length below 4 puts
    // end before this offset, so the loop does not run and end - offset cannot wrap.
    std::size_t offset = 12;
    while (offset < end) {
        if (end - offset < 8) {
            warn("truncated chunk header", offset);
            break;
        }
        platform::ByteReader chunkHeader(bytes.subspan(offset, 8));
        uint32_t id = 0, length = 0;
        ReadBE32(chunkHeader, id);
        ReadBE32(chunkHeader, length);
        // A zero tag ends the walk without a warning.
        if (id == 0)
            break;
        const std::size_t start = offset + 8;
        std::size_t available = end - start;
        // A chunk that claims more than is left is clipped and still read, so its whole records
        // survive. The walk stops after it, because no next chunk can follow.
        const bool cut = length > available;
        if (cut)
            warn("chunk " + TagText(id) + " runs past the end of the file", offset);
        else
            available = length;
        platform::ByteReader in(bytes.subspan(start, available));

        if (id == Tag("SRFS")) {
            while (!in.AtEnd()) {
                std::string name = ReadEvenName(in);
                if (surfaces.size() < kMaxSurfaces)
                    surfaces.push_back({std::move(name)});
            }
        } else if (id == Tag("SURF")) {
            // A SURF that comes before any SRFS has no entry to colour and is passed over.
            if (surfaces.size() > 1) {
                const std::string name = ReadEvenName(in);
                // With duplicate names the first entry takes the colour. When nothing matches, the
                // sub-chunks are still walked, but their colour is ignored.
                auto match = std::find_if(surfaces.begin(), surfaces.end(),
                                          [&](const Surface& surface) { return surface.name == name; });
                // Six bytes are the sub-chunk's tag and its 16-bit length.
                while (in.Remaining() >= 6) {
                    const std::size_t at = start + in.Offset();
                    uint32_t subId = 0;
                    uint16_t subLength = 0;
                    ReadBE32(in, subId);
                    ReadBE16(in, subLength);
                    if (subLength > in.Remaining()) {
                        warn("sub-chunk " + TagText(subId) + " runs past the end of its chunk", at);
                        break;
                    }
                    std::span<const uint8_t> data;
                    in.Take(subLength, data);
                    if (subId == Tag("COLR") && subLength >= 3 && match != surfaces.end())
                        match->rgb = {data[0], data[1], data[2]};
                }
            }
        } else if (id == Tag("POLS")) {
            // Ten bytes make the smallest usable polygon: a count, three point numbers and a
            // surface. Fewer left over are ignored.
            while (in.Remaining() >= 10) {
                const std::size_t at = start + in.Offset();
                uint16_t count = 0;
                ReadBE16(in, count);
                std::array<uint16_t, 4> indices{};
                // Reads every point number, even past the fourth, so that the surface number after
                // them is read from the right place.
                for (uint16_t i = 0; i < count; ++i) {
                    uint16_t index = 0;
                    ReadBE16(in, index);
                    if (i < 4)
                        indices[i] = index;
                }
                uint16_t rawSurface = 0;
                ReadBE16(in, rawSurface);
                // The sign is a flag: a negative number means that detail polygons follow, and its
                // magnitude is the surface.
                const auto surface = static_cast<int16_t>(rawSurface);
                if (in.Ok() && surface < 0) {
                    // Detail polygons sit on their polygon; they are not imported.
                    uint16_t details = 0;
                    ReadBE16(in, details);
                    for (uint16_t d = 0; d < details && in.Ok(); ++d) {
                        uint16_t detailCount = 0;
                        ReadBE16(in, detailCount);
                        // A detail polygon has two bytes per point and two for its surface; one
                        // with three points skips 8 bytes after its count.
                        in.Skip(std::size_t(detailCount) * 2 + 2);
                    }
                }
                // One test covers all the reads above, so nothing from a polygon that was cut
                // short reaches facets_.
                if (!in.Ok()) {
                    warn("polygon runs past the end of its chunk", at);
                    break;
                }
                // A polygon with more than four points keeps its first four; one with fewer than
                // three has no area and is left out.
                const int points = std::min<int>(count, 4);
                if (points < 3)
                    continue;
                ModelFacet facet;
                facet.kind = 24;
                facet.pointCount = static_cast<uint16_t>(points);
                static constexpr int16_t kCorners[4][2] = {{0, 0}, {255, 0}, {0, 255}, {255, 255}};
                for (int i = 0; i < points; ++i) {
                    facet.vertices[i] = indices[static_cast<std::size_t>(i)];
                    facet.uv[i][0] = kCorners[i][0];
                    facet.uv[i][1] = kCorners[i][1];
                }
                // Surface -3 becomes 3. Widening before the negation keeps -32768 in range.
                facet.surface = static_cast<uint32_t>(surface < 0 ? -int32_t(surface) : int32_t(surface));
                facets_.push_back(std::move(facet));
            }
        } else if (id == Tag("PNTS")) {
            // A point is three 4-byte floats; a partial one at the end is not counted. The cap
            // also bounds the allocation, whatever length the chunk claims.
            const std::size_t count = std::min<std::size_t>(available / 12, kMaxModelVertices);
            vertices_.assign(count, ModelVertex{});
            for (ModelVertex& vertex : vertices_) {
                float x = 0, y = 0, z = 0;
                ReadBEFloat(in, x);
                ReadBEFloat(in, y);
                ReadBEFloat(in, z);
                // The second and third axes change places: the point (1, 2, 3) in metres becomes
                // (419, 1259, 839).
                vertex = {MetresToUnits(x), MetresToUnits(z), MetresToUnits(y)};
            }
        }
        if (cut)
            break;
        offset = start + available;
    }

    // Colours wait until here because a SURF chunk may follow the polygons. A surface number past
    // the list leaves the facet's colour as it was.
    for (ModelFacet& facet : facets_) {
        if (facet.surface < surfaces.size()) {
            const auto& rgb = surfaces[facet.surface].rgb;
            // The file has red first; the facet takes blue first.
            facet.colour = {rgb[2], rgb[1], rgb[0]};
        }
    }
    // Points may follow the polygons in the file, so faces are checked
    // against the points only now; a face that names a missing point is
    // dropped so that nothing indexes past the vertices.
    const auto vertexCount = static_cast<int32_t>(vertices_.size());
    auto outside = [&](const ModelFacet& facet) {
        for (int i = 0; i < facet.pointCount; ++i)
            if (facet.vertices[i] >= vertexCount)
                return true;
        return false;
    };
    auto firstOutside = std::find_if(facets_.begin(), facets_.end(), outside);
    if (firstOutside != facets_.end()) {
        char buffer[320];
        std::snprintf(buffer, sizeof buffer,
                      "%s: %d polygons name a point the object does not have (it has %d), dropped",
                      name_.c_str(), int(std::count_if(facets_.begin(), facets_.end(), outside)),
                      int(vertexCount));
        Warn(buffer);
        // Comes after the warning, which has to count the bad facets while they are still in the
        // list. The remaining facets keep their order.
        facets_.erase(std::remove_if(facets_.begin(), facets_.end(), outside), facets_.end());
    }
    // Runs last so that it sees the final vertices and facets.
    ComputeBase();
    return true;
}
