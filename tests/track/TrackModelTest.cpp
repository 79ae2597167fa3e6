/*
 * Checks the track model reader against files built in memory. The builders write little-endian
 * .BIN records and big-endian LightWave chunks, Load turns the bytes into a CTrackModel, and the
 * tests compare its vertices, facets, names and warning text. Other tests pass the same kind of
 * bytes straight to the free functions that measure records, read keyframe names, probe trunks and
 * decide on instancing. A damaged-file test sends cut and patched copies through those readers and
 * requires the facet limits to hold. The vegetation tests fill a whole track, and the source-path
 * tests use real files in a temporary folder.
 */
#include "track/TrackModel.h"

#include "platform/ByteReader.h"
#include "track/TrackPOD.h"

#include <array>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// A .BIN built record by record (little-endian words).
struct Bin
{
    // Grows at the end only, so its size is also the byte offset at which the next record will
    // start.
    Bytes bytes;

    // Every record goes through here, lowest byte first: 0x01020304 is stored as 04 03 02 01.
    // Signed values are cast to uint32_t first, so -1 becomes four 0xFF bytes. Returning *this
    // lets calls chain in file order.
    Bin& W(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    // Writes exactly `field` bytes: a short text is filled up with zeros and a long one is cut. A
    // text as long as the field leaves no terminating zero, which the keyframe test uses with 64
    // letters in a 64-byte field.
    Bin& Text(std::string_view text, std::size_t field)
    {
        for (std::size_t i = 0; i < field; ++i)
            bytes.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        return *this;
    }
    // The trunk test relies on the default 65535, for which the probes' 16.16 factor comes out as
    // 1.0, so expected sizes equal the file's own coordinates.
    Bin& Magnify(uint32_t scale = 65535) { return W(20).W(scale); }
    // Three header words (opcode 2, first index, count) and then 12 bytes a point, the second
    // value being the height. Faces name vertices counted from `first`: with first = 10, a list of
    // three answers to 10, 11 and 12.
    Bin& Vertices(std::vector<std::array<int32_t, 3>> points, int32_t first = 0)
    {
        W(2).W(static_cast<uint32_t>(first)).W(static_cast<uint32_t>(points.size()));
        for (const auto& p : points)
            W(static_cast<uint32_t>(p[0])).W(static_cast<uint32_t>(p[1])).W(static_cast<uint32_t>(p[2]));
        return *this;
    }
    // 24 bytes in all, of which 16 are the name. The name holds for the faces that follow until
    // another texture record replaces it.
    Bin& Texture(std::string_view name) { return W(13).W(0).Text(name, 16); }
    Bin& Texture64(std::string_view name) { return W(62).W(0).Text(name, 64); }
    Bin& Colour(uint32_t colour = 1) { return W(10).W(colour); }
    // A textured face: points of (vertex index, u, v) with u and v in whole texels.
    Bin& Face(uint32_t opcode, std::vector<std::array<int32_t, 3>> points)
    {
        // Six header words, so a face takes 24 + 12n bytes; three points make 60. Errors about the
        // point count name the byte after these 24.
        W(opcode).W(static_cast<uint32_t>(points.size())).W(0).W(0).W(0).W(0);
        // Texture coordinates are 16.16 fixed point. The cast to unsigned comes before the shift,
        // so -1 is written as 0xFFFF0000, which a signed read turns back into -1.
        for (const auto& p : points)
            W(static_cast<uint32_t>(p[0]))
                .W(static_cast<uint32_t>(p[1]) << 16)
                .W(static_cast<uint32_t>(p[2]) << 16);
        return *this;
    }
    Bin& Untextured(std::vector<int32_t> indices)
    {
        // The same six-word header as a textured face, but each point is a bare index, so the
        // record takes 24 + 4n bytes.
        W(25).W(static_cast<uint32_t>(indices.size())).W(0).W(0).W(0).W(0);
        for (int32_t index : indices)
            W(static_cast<uint32_t>(index));
        return *this;
    }
    Bin& Material(uint32_t flags)
    {
        // Twelve words in all, 48 bytes; only the flags vary here. Opcode 64 faces take their
        // material from the record before them.
        W(63).W(flags);
        for (int i = 0; i < 10; ++i)
            W(0);
        return *this;
    }
    Bin& End() { return W(0); }
    // Tests read this before adding a record to learn the offset that a warning about that record
    // must name.
    std::size_t Size() const { return bytes.size(); }
};

// The second value is the height, so this triangle stands upright. It has three vertices, which
// makes 0 to 2 the valid indices when the list starts at 0.
const std::vector<std::array<int32_t, 3>> kTriangle = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}};

// Leaves the terminator off so that a test can append more records or call End itself. The bytes
// come to 8 for the scale, 48 for the vertices, 24 for the texture and 60 for the face, so the
// next record starts at byte 140.
Bin TexturedTriangle()
{
    Bin bin;
    bin.Magnify().Vertices(kTriangle).Texture("bark.raw").Face(14, {{0, 0, 0}, {1, 64, 0}, {2, 0, 64}});
    return bin;
}

// A LightWave object: big-endian chunks inside FORM ... LWOB.
struct Lwob
{
    // Holds the chunks alone; Build puts the FORM header in front, because its size is known only
    // once they are all there.
    Bytes body;

    static void BE32(Bytes& out, uint32_t value)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(value >> shift));
    }
    // Keeps the low 16 bits only, so a negative surface number has to arrive through a uint16_t
    // cast, as Polygon does.
    static void BE16(Bytes& out, uint32_t value)
    {
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    }
    // Ends the name with a zero and evens out the length: "Red" takes 4 bytes, "Blue" 5 plus one
    // of padding. The parity is that of the whole buffer, which works because it starts even and
    // each call leaves it even.
    static void Name(Bytes& out, std::string_view name)
    {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        if (out.size() % 2)
            out.push_back(0);
    }
    // The size field counts the data without the 8 bytes of tag and size. No padding byte is
    // written after the data, so the data should have an even length; the callers here pass 16-bit
    // words, 32-bit words and evened names.
    Lwob& Chunk(std::string_view tag, const Bytes& data)
    {
        body.insert(body.end(), tag.begin(), tag.end());
        BE32(body, static_cast<uint32_t>(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        return *this;
    }
    // Stores the bit pattern of each float, since a conversion to an integer would lose the
    // fraction and the NaN that other tests send.
    Lwob& Points(std::vector<std::array<float, 3>> points)
    {
        Bytes data;
        for (const auto& p : points)
            for (float f : p)
                BE32(data, std::bit_cast<uint32_t>(f));
        return Chunk("PNTS", data);
    }
    Lwob& Surfaces(std::vector<std::string> names)
    {
        Bytes data;
        for (const auto& name : names)
            Name(data, name);
        return Chunk("SRFS", data);
    }
    // The colour sits in a sub-chunk inside SURF, after the surface name. Its size is a 16-bit
    // field, unlike the 32-bit size of an outer chunk. The surface is matched by name, so the name
    // must be spelled as in the SRFS list.
    Lwob& SurfaceColour(std::string_view name, uint8_t r, uint8_t g, uint8_t b)
    {
        Bytes data;
        Name(data, name);
        data.insert(data.end(), {'C', 'O', 'L', 'R'});
        BE16(data, 4);
        data.insert(data.end(), {r, g, b, 0});
        return Chunk("SURF", data);
    }
    Bytes Build() const
    {
        Bytes out = {'F', 'O', 'R', 'M'};
        // The FORM size covers the four letters LWOB and the chunks, but not FORM and the size
        // itself, hence body + 4 and not the whole file length.
        BE32(out, static_cast<uint32_t>(body.size() + 4));
        out.insert(out.end(), {'L', 'W', 'O', 'B'});
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

// One polygon of a POLS chunk.
void Polygon(Bytes& out, std::vector<uint16_t> indices, int16_t surface)
{
    // A count, the point indices and a surface number, each 16 bits. Surface numbers start at 1. A
    // negative number announces detail polygons after this one, which a caller must then write
    // itself.
    Lwob::BE16(out, static_cast<uint32_t>(indices.size()));
    for (uint16_t index : indices)
        Lwob::BE16(out, index);
    Lwob::BE16(out, static_cast<uint16_t>(surface));
}

// A quad and a triangle over four points, 140 bytes in all. The colour chunk comes last and takes
// 24 bytes, which the truncation test depends on.
Bytes SmallLwob()
{
    Bytes polygons;
    Polygon(polygons, {0, 1, 2, 3}, 1);
    Polygon(polygons, {3, 2, 1}, 2);
    return Lwob()
        .Points({{1.0f, 2.0f, 3.0f}, {0, 0, 0}, {-1.0f, -0.5f, 0}, {1, 1, 1}})
        .Surfaces({"Red", "Blue"})
        .Chunk("POLS", polygons)
        .SurfaceColour("Blue", 10, 20, 30)
        .Build();
}

// Drops the result of LoadFromBytes, so a test that uses this must look at the model's state. The
// default name is the one that opens the expected warning texts.
CTrackModel Load(const Bytes& bytes, std::string_view name = "MODELS\\M.BIN")
{
    CTrackModel model;
    model.LoadFromBytes(bytes, name);
    return model;
}

// What nothing downstream may ever see, whatever the file held.
void ExpectFacetsInsideVertices(const CTrackModel& model)
{
    // The point count is checked before the inner loop, so a bad count ends the helper before
    // vertices[p] is read past the fourth entry. A failed ASSERT leaves this function only; the
    // caller carries on.
    for (int i = 0; i < model.GetFacetCount(); ++i) {
        const ModelFacet* facet = model.GetFacet(i);
        ASSERT_LE(facet->pointCount, 4);
        for (int p = 0; p < facet->pointCount; ++p) {
            ASSERT_GE(facet->vertices[p], 0);
            ASSERT_LT(facet->vertices[p], model.GetVertexCount());
        }
    }
    // A full list may hold exactly kMaxModelVertices, but the warning must stay shorter than its
    // capacity.
    ASSERT_LE(model.GetVertexCount(), kMaxModelVertices);
    ASSERT_LT(model.GetWarning().size(), CTrackModel::kWarningCapacity);
}

// Every reader of model bytes, for the damaged-file tests.
void RunEveryReader(const Bytes& bytes)
{
    // The results below are mostly dropped. Apart from the facet check, what matters is that each
    // reader returns for such input, so a bad read shows up as a crash or a memory checker's
    // report.
    CTrackModel model = Load(bytes);
    ExpectFacetsInsideVertices(model);
    model.GetAnimationNameCount();
    // Runs past the highest name count, 64, so indices beyond the end are asked for as well.
    for (int i = 0; i < 70; ++i)
        model.GetAnimationName(i);
    std::string reason;
    // Accepting every texture name lets the walk go on to later records instead of stopping at the
    // first texture.
    CheckModelInstancing(bytes, &reason, [](std::string_view) { return true; });
    int32_t lowest = 0, scaled = 0;
    GetBinModelLowestY(bytes, &lowest, &scaled);
    TrunkExtents extents;
    // A zero radius and height ask for automatic sizes, which takes the code through the search
    // for the trunk's base.
    ComputeTrunkExtents(bytes, false, 0, 0, extents);
    GetBinModelFirstTexture(bytes);
    GetBinFirstKeyframeName(bytes);
    // Steps through each word and not through each record, so vertex data and names get read as
    // opcodes and counts too.
    for (std::size_t offset = 0; offset < bytes.size(); offset += 4)
        BinRecordBytes(bytes, offset);
}

// A private folder for file tests, removed afterwards.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "ormel-model-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        // With an error_code, remove_all reports failure through it instead of throwing, which
        // matters because an exception leaving a destructor ends the program.
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& Path() const { return path_; }
    // Replaces a file of the same name. The stream is a temporary that closes at the end of its
    // statement, so the bytes have been written out before the path is returned.
    fs::path Write(std::string_view name, const Bytes& bytes) const
    {
        fs::path file = path_ / name;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return file;
    }

private:
    fs::path path_;
};

} // namespace

// ---- .BIN parser ----

TEST(TrackModelBinTest, ParsesVerticesFacesAndTextures)
{
    // Mixes a short name, a face with no texture and a 64-byte name, so it also shows that each
    // record's length is right: one wrong step would put the later records out of place.
    Bin bin;
    bin.Magnify()
        .Vertices({{10, -300, 21}, {-5, 40, 7}, {100, 200, 300}})
        .Texture("rock.raw")
        .Face(14, {{0, 64, -1}, {1, 0, 0}, {2, 255, 255}})
        .Colour()
        .Untextured({2, 1, 0})
        .Texture64("textures-with-a-very-long-name-indeed.raw")
        .Face(17, {{0, 1, 2}, {1, 3, 4}, {2, 5, 6}, {0, 7, 8}})
        .End();
    CTrackModel model = Load(bin.bytes);
    ASSERT_FALSE(model.HasWarning()) << model.GetWarning();
    ASSERT_EQ(model.GetVertexCount(), 3);
    // Halved with an arithmetic shift; the file's second and third coordinates swap.
    const ModelVertex* v0 = model.GetVertex(0);
    EXPECT_EQ(v0->x, 5);
    EXPECT_EQ(v0->z, 10);
    EXPECT_EQ(v0->y, -150);
    // -5 >> 1 is -3, while -5 / 2 would give -2. The odd negative value is what tells the two
    // apart.
    EXPECT_EQ(model.GetVertex(1)->x, -3);
    // The base is the lowest halved height less 31. The heights become -150, 20 and 100, so it is
    // -181.
    EXPECT_EQ(model.GetBase(), -150 - 31);
    EXPECT_EQ(model.GetVertex(3), nullptr);

    ASSERT_EQ(model.GetFacetCount(), 3);
    const ModelFacet* face = model.GetFacet(0);
    // Texture names are stored in upper case, whatever the file holds.
    EXPECT_EQ(face->textureName, "ROCK.RAW");
    EXPECT_EQ(face->kind, 14);
    EXPECT_EQ(face->pointCount, 3);
    EXPECT_EQ(face->vertices[2], 2);
    EXPECT_EQ(face->uv[0][0], 64);
    EXPECT_EQ(face->uv[0][1], -1);
    EXPECT_EQ(face->uv[2][1], 255);

    const ModelFacet* flat = model.GetFacet(1);
    // ROCK.RAW is still the current texture at this point, but an untextured face must not take it
    // up, and its coordinates must read as 0.
    EXPECT_EQ(flat->textureName, "");
    EXPECT_EQ(flat->kind, 25);
    EXPECT_EQ(flat->vertices[0], 2);
    EXPECT_EQ(flat->uv[0][0], 0);

    const ModelFacet* glass = model.GetFacet(2);
    // The stored name stops after 31 characters, although the record has room for 64.
    EXPECT_EQ(glass->textureName, "TEXTURES-WITH-A-VERY-LONG-NAME-");
    EXPECT_EQ(glass->pointCount, 4);
    EXPECT_EQ(glass->uv[3][1], 8);
    EXPECT_EQ(model.GetFacet(3), nullptr);
    EXPECT_EQ(model.GetFacet(-1), nullptr);
}

// Covers three bounds. A file with 64,001 vertices keeps 64,000; one that states 70,000 but holds
// 10 keeps 10; and 0xFFFFFFFB, which is -5 as a signed number, keeps none. None of these counts as
// a problem worth a warning.
TEST(TrackModelBinTest, VertexCountIsClampedToTheLimitAndToTheFile)
{
    struct Case
    {
        uint32_t stated;
        int stored;
        int kept;
    };
    for (const Case& c : {Case{70000, 64001, 64000}, Case{70000, 10, 10}, Case{0xFFFFFFFB, 2, 0}}) {
        Bin bin;
        bin.Magnify().W(2).W(0).W(c.stated);
        // All-zero vertices: the words after the kept ones read as the terminator.
        for (int i = 0; i < c.stored; ++i)
            bin.W(0).W(0).W(0);
        bin.End();
        CTrackModel model = Load(bin.bytes);
        EXPECT_EQ(model.GetVertexCount(), c.kept) << c.stated;
        EXPECT_FALSE(model.HasWarning()) << model.GetWarning();
    }
}

// The clamped face must still be stepped over at its full length, 24 + 6 x 12 = 96 bytes, or the
// face after it would not be found. Its warning comes first, so the later error about the cut
// record must not replace it.
TEST(TrackModelBinTest, AFaceOfSixPointsKeepsFourAndOnlyTheFirstProblemIsKept)
{
    Bin bin = TexturedTriangle();
    const std::size_t at = bin.Size();
    bin.Face(24, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 3, 3}, {1, 4, 4}, {2, 5, 5}});
    bin.Face(14, {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    bin.W(13).W(0); // truncated texture record
    CTrackModel model = Load(bin.bytes);
    ASSERT_EQ(model.GetFacetCount(), 3);
    EXPECT_EQ(model.GetFacet(1)->pointCount, 4);
    // The fourth point has u = 3, so the first four points are kept and the last two are left out.
    EXPECT_EQ(model.GetFacet(1)->uv[3][0], 3);
    EXPECT_EQ(model.GetWarning(),
              "MODELS\\M.BIN: facet has 6 vertices, clamped to 4 (byte " + std::to_string(at) + ")");
}

// Each case appends a bad tail to a good triangle. An error ends the parse, but what was read
// before it stays: one facet and three vertices.
TEST(TrackModelBinTest, ErrorsStopTheParseAndNameRecordAndOffset)
{
    struct Case
    {
        std::vector<uint32_t> tail;
        std::string message;
        uint32_t opcode;
        int offsetAfterHeader; // the bad counts name the byte after the record's header
    };
    // Five points are not too many in themselves; the count is bad because the file ends after the
    // header. Huge counts must be refused and not wrapped into a small length that seems to fit.
    // Opcodes 65 and 38 count as unknown here, although BinRecordBytes has an answer for both.
    const std::vector<Case> cases = {
        {{}, "no terminator before end of file", 0, -1},
        {{10}, "truncated colour record", 10, 0},
        {{13, 0, 0}, "truncated texture record", 13, 0},
        {{62, 0}, "truncated texture64 record", 62, 0},
        {{14, 3, 0}, "truncated facet record", 14, 0},
        {{14, 5, 0, 0, 0, 0}, "bad facet vertex count", 14, 24},
        {{14, 0xFFFFFFFF, 0, 0, 0, 0}, "bad facet vertex count", 14, 24},
        {{25}, "truncated untextured facet record", 25, 0},
        {{25, 9, 0, 0, 0, 0, 1}, "bad untextured facet count", 25, 24},
        {{3, 0}, "truncated vertex-normals record", 3, 0},
        {{3, 0, 100}, "bad vertex-normals count", 3, 12},
        {{29, 0}, "truncated animated-texture record", 29, 0},
        {{29, 0, 5, 0, 0, 0, 0}, "bad animated-texture count", 29, 28},
        {{63, 0, 0}, "truncated material record", 63, 0},
        {{77, 0}, "unknown record type", 77, 0},
        {{65, 0}, "unknown record type", 65, 0},
        {{38, 0}, "unknown record type", 38, 0},
        {{12, 0}, "record runs past the end of the file", 12, 0},
        {{5, 0xFFFFFFFE, 0, 0, 0, 0}, "record runs past the end of the file", 5, 0},
    };
    for (const Case& c : cases) {
        Bin bin = TexturedTriangle();
        const std::size_t at = bin.Size();
        for (uint32_t word : c.tail)
            bin.W(word);
        // -1 stands for the end of the file. Otherwise the offset is added to the record's start
        // at byte 140: a bad facet count with its 24-byte header is reported at byte 164.
        const std::size_t byte = c.offsetAfterHeader < 0 ? bin.Size() : at + c.offsetAfterHeader;
        char expected[256];
        std::snprintf(expected, sizeof expected, "MODELS\\M.BIN: %s (opcode 0x%X, byte %d, 1 polys read)",
                      c.message.c_str(), c.opcode, int(byte));
        CTrackModel model = Load(bin.bytes);
        EXPECT_EQ(model.GetWarning(), expected);
        EXPECT_EQ(model.GetFacetCount(), 1) << c.message;
        EXPECT_EQ(model.GetVertexCount(), 3) << c.message;
    }
}

// The one face at the end is found only if each record before it is skipped by its exact length.
TEST(TrackModelBinTest, RecordsTheParserDoesNotUseAreSkipped)
{
    Bin bin;
    bin.Magnify().Vertices(kTriangle);
    bin.W(4).W(0).W(2).W(1).W(2).W(3).W(4); // 12 + 8n
    bin.W(67);                              // 72 bytes
    // The filler is not 0, so a skip that falls short cannot land on something that reads as the
    // terminator and pass unnoticed.
    for (int i = 0; i < 17; ++i)
        bin.W(0xFF);
    bin.W(22).W(1).W(9);               // 8 + 4n
    bin.W(3).W(0).W(1).W(1).W(2).W(3); // normals, 12 + 12n
    bin.Material(0x08);
    bin.W(30).W(1).W(0).W(0).W(0).W(0).W(0).W(0).W(0); // a face the parser skips
    bin.Texture("a.raw").Face(14, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}).End();
    CTrackModel model = Load(bin.bytes);
    EXPECT_FALSE(model.HasWarning()) << model.GetWarning();
    ASSERT_EQ(model.GetFacetCount(), 1);
    EXPECT_EQ(model.GetFacet(0)->textureName, "A.RAW");
}

TEST(TrackModelBinTest, AnimatedTexturesSetTheTextureAndListTheFurtherFrames)
{
    Bin bin;
    bin.Magnify().Vertices(kTriangle);
    // Seven header words with the frame count in the third, then 32 bytes for each name. Three
    // frames make 28 + 96 = 124 bytes.
    bin.W(29).W(0).W(3).W(0).W(0).W(0).W(0);
    bin.Text("waterfalls01.raw", 32).Text("water2.raw", 32).Text("Water3.raw", 32);
    bin.Face(14, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    bin.W(29).W(0).W(2).W(0).W(0).W(0).W(0).Text("lava1.raw", 32).Text("lava2.raw", 32);
    bin.End();
    CTrackModel model = Load(bin.bytes);
    EXPECT_FALSE(model.HasWarning()) << model.GetWarning();
    ASSERT_EQ(model.GetFacetCount(), 1);
    // The first frame becomes the texture of the faces that follow, here without its extension,
    // while the listed further frames keep theirs.
    EXPECT_EQ(model.GetFacet(0)->textureName, "WATERFALLS01");
    // The list grows over all such records. Each name is followed by a semicolon, the last one
    // too, and the first frame of a record is left out, so LAVA1 is missing.
    EXPECT_EQ(model.GetAnimatedTextureNames(), "WATER2.RAW;WATER3.RAW;LAVA2.RAW;");
}

// One bad index drops the whole face, and the parse goes on. The second face names vertex 3 of a
// list that ends at 2, the third names -1, and the fourth is kept as facet 1. Only the second is
// reported.
TEST(TrackModelBinTest, FacesNamingMissingVerticesAreDroppedWithTheFirstWarning)
{
    Bin bin = TexturedTriangle();
    const std::size_t at = bin.Size();
    bin.Face(14, {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}});
    bin.Untextured({-1, 0, 1});
    bin.Face(24, {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}});
    bin.End();
    CTrackModel model = Load(bin.bytes);
    ASSERT_EQ(model.GetFacetCount(), 2);
    EXPECT_EQ(model.GetFacet(1)->kind, 24);
    EXPECT_EQ(model.GetWarning(),
              "MODELS\\M.BIN: facet vertex 3 is outside the model's 3 vertices, facet dropped "
              "(byte " +
                  std::to_string(at) + ")");
}

// ---- Loading and the file block ----

TEST(TrackModelTest, LoadFromFileDispatchesOnTheFirstWord)
{
    Bin good = TexturedTriangle();
    good.End();
    Bin small;
    // A valid scale and the start of a vertex record, 16 bytes in all, which is too short to be
    // accepted as a .BIN.
    small.Magnify().W(2).W(0);
    const Bytes unknown = {7, 0, 0, 0, 1, 2, 3, 4};
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::size_t count;
        bool result;
    };
    // The byte count comes from the caller, and a stream that gives fewer bytes is a failure even
    // when those bytes form a whole model.
    const std::vector<Case> cases = {
        {"bin", good.bytes, good.Size(), true},
        {"lwob", SmallLwob(), SmallLwob().size(), true},
        {"three bytes", {20, 0, 0}, 3, false},
        {"unknown first word", unknown, unknown.size(), false},
        {"bin of 16 bytes", small.bytes, small.Size(), false},
        {"file shorter than its count", good.bytes, good.Size() + 1, false},
    };
    for (const Case& c : cases) {
        std::istringstream file(std::string(c.bytes.begin(), c.bytes.end()));
        CTrackModel model;
        EXPECT_EQ(model.LoadFromFile(&file, "MODELS\\X.BIN", c.count), c.result) << c.what;
        // The name is set whether or not the load succeeds.
        EXPECT_EQ(model.GetName(), "MODELS\\X.BIN");
    }
    CTrackModel model;
    EXPECT_FALSE(model.LoadFromFile(nullptr, "MODELS\\X.BIN", 100));
    EXPECT_EQ(model.GetFileSize(), 0u);
}

TEST(TrackModelTest, TheFileIsKeptWholeAndWrittenUnchanged)
{
    Bin bin = TexturedTriangle();
    bin.End();
    bin.W(0xDEADBEEF).bytes.push_back(0x55); // trailing bytes and an odd size stay in the file
    std::istringstream file(std::string(bin.bytes.begin(), bin.bytes.end()));
    CTrackModel model;
    ASSERT_TRUE(model.LoadFromFile(&file, "MODELS\\A-VERY-LONG-MODEL-NAME-OVER-31.BIN", bin.Size()));
    // Model names are cut to 31 characters, as texture names are.
    EXPECT_EQ(model.GetName().size(), 31u);
    EXPECT_EQ(*model.GetFileData(), bin.bytes);

    std::ostringstream stream;
    ASSERT_TRUE(model.WriteFileData(stream));
    EXPECT_EQ(stream.str(), std::string(bin.bytes.begin(), bin.bytes.end()));
    platform::ByteWriter writer;
    // A byte already in the writer shows that the model's data is appended: the file starts at
    // index 1, and the total is one byte longer.
    writer.WriteU8(9);
    ASSERT_TRUE(model.WriteFileData(writer));
    ASSERT_EQ(writer.Size(), bin.Size() + 1);
    EXPECT_TRUE(std::equal(bin.bytes.begin(), bin.bytes.end(), writer.Bytes().begin() + 1));

    // A new load drops everything of the old one.
    Bin damaged = TexturedTriangle();
    damaged.W(77);
    // A damaged model still loads: the result is true and the warning tells of the problem.
    // Callers have to look at both.
    ASSERT_TRUE(model.LoadFromBytes(damaged.bytes, "MODELS\\B.BIN"));
    ASSERT_TRUE(model.HasWarning());
    // Two bytes cannot hold the first word, so this load fails. It must leave no file block
    // either, which is why both forms of WriteFileData then return false.
    ASSERT_FALSE(model.LoadFromBytes(Bytes{1, 2}, "MODELS\\C.BIN"));
    EXPECT_FALSE(model.HasWarning());
    EXPECT_EQ(model.GetFacetCount(), 0);
    EXPECT_EQ(model.GetVertexCount(), 0);
    EXPECT_FALSE(model.WriteFileData(writer));
    EXPECT_FALSE(model.WriteFileData(stream));
}

// ---- LightWave ----

TEST(TrackModelLwobTest, ConvertsPointsPolygonsAndSurfaceColours)
{
    // Covers the polygon forms in one chunk. Of the six polygons written, three become facets: the
    // one with two points, the detail polygon and nothing else but the clamped points fall away.
    Bytes polygons;
    Polygon(polygons, {0, 1, 2, 3, 0}, 1); // five points keep four
    Polygon(polygons, {0, 1}, 1);          // two points are dropped
    Lwob::BE16(polygons, 3);               // a triangle with one detail polygon
    for (uint16_t index : {3, 2, 1})
        Lwob::BE16(polygons, index);
    // The minus sign says that a detail count follows, and 2 is the real surface. The next word,
    // 1, is that count; the polygon after it must be read past without becoming a facet.
    Lwob::BE16(polygons, static_cast<uint16_t>(-2));
    Lwob::BE16(polygons, 1);
    Polygon(polygons, {0, 0, 0}, 1);
    Polygon(polygons, {1, 2, 3}, 9); // a surface the table does not have
    const Bytes file = Lwob()
                           .Points({{1.0f, 2.0f, 3.0f}, {0, 0, 0}, {-1.0f, -0.5f, 0}, {1, 1, 1}})
                           .Surfaces({"Red", "Blue"})
                           .Chunk("POLS", polygons)
                           .SurfaceColour("Blue", 10, 20, 30)
                           .SurfaceColour("Green", 1, 2, 3)
                           .Build();
    CTrackModel model = Load(file, "MODELS\\L.BIN");
    EXPECT_FALSE(model.HasWarning()) << model.GetWarning();
    ASSERT_EQ(model.GetVertexCount(), 4);
    // The scaled values are cut, not rounded. Since 3.0 gives 1259, one unit is at least 419.6,
    // yet 1.0 gives 419. For the same reason -0.5, about -209.8, becomes -209 and not -210.
    EXPECT_EQ(model.GetVertex(0)->x, 419);
    EXPECT_EQ(model.GetVertex(0)->z, 1259);
    EXPECT_EQ(model.GetVertex(0)->y, 839);
    EXPECT_EQ(model.GetVertex(2)->y, -209);
    EXPECT_EQ(model.GetBase(), -209 - 31);

    ASSERT_EQ(model.GetFacetCount(), 3);
    const ModelFacet* quad = model.GetFacet(0);
    EXPECT_EQ(quad->kind, 24);
    EXPECT_EQ(quad->pointCount, 4);
    EXPECT_EQ(quad->textureName, "");
    EXPECT_EQ(quad->vertices[3], 3);
    // The object carries no texture coordinates here, so each corner gets fixed ones by its
    // position in the polygon.
    const int16_t corners[4][2] = {{0, 0}, {255, 0}, {0, 255}, {255, 255}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad->uv[i][0], corners[i][0]);
        EXPECT_EQ(quad->uv[i][1], corners[i][1]);
    }
    EXPECT_EQ(quad->surface, 1u);
    // Red is in the surface table but has no colour chunk, so it stays white. Surface 9 is not in
    // the table at all and comes out black. The colour given for Green matches no surface and is
    // ignored without a warning.
    EXPECT_EQ(quad->colour, (std::array<uint8_t, 3>{255, 255, 255}));
    const ModelFacet* detailed = model.GetFacet(1);
    EXPECT_EQ(detailed->pointCount, 3);
    EXPECT_EQ(detailed->surface, 2u);
    EXPECT_EQ(detailed->colour, (std::array<uint8_t, 3>{30, 20, 10})); // B, G, R
    EXPECT_EQ(model.GetFacet(2)->surface, 9u);
    EXPECT_EQ(model.GetFacet(2)->colour, (std::array<uint8_t, 3>{0, 0, 0}));
}

TEST(TrackModelLwobTest, OddInputIsBoundedAndReported)
{
    // Points far outside the 32-bit range saturate; NaN reads as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The three values go to x, y and z in turn, so one point covers both limits and the NaN.
    CTrackModel huge = Load(Lwob().Points({{1e30f, -1e30f, nan}}).Build());
    ASSERT_EQ(huge.GetVertexCount(), 1);
    EXPECT_EQ(huge.GetVertex(0)->x, INT32_MAX);
    EXPECT_EQ(huge.GetVertex(0)->z, 0);
    EXPECT_EQ(huge.GetVertex(0)->y, INT32_MIN);
    // The lowest height is already INT32_MIN, so taking off 31 must stop there and not wrap round
    // to a large positive base.
    EXPECT_EQ(huge.GetBase(), INT32_MIN);

    // A polygon naming a point the object lacks is dropped, whatever the chunk order.
    Bytes polygons;
    Polygon(polygons, {0, 1, 2}, 1);
    Polygon(polygons, {0, 1, 7}, 1);
    // The polygons come before the points, so their indices can be checked only once the whole
    // object has been read.
    CTrackModel missing =
        Load(Lwob().Chunk("POLS", polygons).Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).Build());
    EXPECT_EQ(missing.GetFacetCount(), 1);
    EXPECT_EQ(missing.GetWarning(),
              "MODELS\\M.BIN: 1 polygons name a point the object does not have (it has 3), dropped");

    // A chunk longer than the file keeps what it holds and says so.
    Bytes cut = SmallLwob();
    // The colour chunk is 24 bytes long, so 6 more come off the polygons. The quad is whole, while
    // the triangle keeps only its count and first index. The points lie earlier and all survive.
    cut.resize(cut.size() - 30); // all of the last chunk and part of the polygons
    CTrackModel truncated = Load(cut);
    EXPECT_EQ(truncated.GetVertexCount(), 4);
    EXPECT_NE(truncated.GetWarning().find("runs past the end of the file"), std::string::npos)
        << truncated.GetWarning();

    // A chunk id of 0 ends the object.
    Lwob ended;
    // Eight zero bytes form a chunk header with id 0 and size 0. The points added after it must
    // not be read, and ending this way is no error.
    ended.body = {0, 0, 0, 0, 0, 0, 0, 0};
    ended.Points({{1, 1, 1}});
    CTrackModel stopped = Load(ended.Build());
    EXPECT_TRUE(stopped.GetFileData() != nullptr);
    EXPECT_EQ(stopped.GetVertexCount(), 0);
    EXPECT_FALSE(stopped.HasWarning());
}

// ---- Damaged files ----

TEST(TrackModelFuzzTest, EveryTruncationAndCorruptionStaysInBounds)
{
    // Strings together an animated texture, an untextured face, a material with its face and a
    // five-point face, so the cuts and patches below reach the count fields of several record
    // types.
    Bin bin = TexturedTriangle();
    bin.W(29).W(0).W(2).W(0).W(0).W(0).W(0).Text("w1.raw", 32).Text("w2.raw", 32);
    bin.Untextured({0, 1, 2}).Material(0x88).Face(64, {{0, 0, 0}, {1, 9, 0}, {2, 0, 9}});
    bin.Face(17, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 0, 0}}).End();
    Bin keyframes;
    keyframes.W(32).W(0).W(3).W(0).W(0).W(0).Text("frame1.bin", 16).Text("frame2.bin", 16).Text("f3", 16);
    const std::vector<Bytes> files = {bin.bytes, SmallLwob(), keyframes.bytes};

    for (const Bytes& file : files) {
        // Covers each length from the empty file to the whole one. The copy is exactly as long as
        // the cut, so a read past the cut is also a read past the vector.
        for (std::size_t size = 0; size <= file.size(); ++size)
            RunEveryReader(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    // Values near the signed and unsigned limits, plus one chosen for its product: 0x15555556 x 12
    // is 4,294,967,304, which wraps to 8 in 32 bits and would make a huge vertex count look tiny.
    const uint32_t extremes[] = {0, 1, 2, 3, 0xFFFF, 70000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x15555556};
    for (const Bytes& file : files) {
        // Steps by two bytes because LightWave polygons use 16-bit fields, so a patch can also
        // straddle two of them.
        for (std::size_t at = 0; at + 4 <= file.size(); at += 2) {
            for (uint32_t value : extremes) {
                // A fresh copy for each value keeps the damage to one place. The big-endian pass
                // overwrites the same four bytes, so it needs no copy of its own.
                Bytes damaged = file;
                for (int i = 0; i < 4; ++i)
                    damaged[at + i] = static_cast<uint8_t>(value >> (8 * i));
                RunEveryReader(damaged);
                for (int i = 0; i < 4; ++i) // the same in big-endian for the LightWave file
                    damaged[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
                RunEveryReader(damaged);
            }
        }
    }
}

// ---- Record lengths ----

TEST(TrackModelBinTest, RecordLengthsFollowTheRecordTable)
{
    // Pads the given words with zeros up to the wanted length and never cuts them, so a case lists
    // only the words that decide the record's size.
    auto record = [](std::vector<uint32_t> words, std::size_t totalWords) {
        Bin bin;
        for (uint32_t word : words)
            bin.W(word);
        while (bin.Size() < totalWords * 4)
            bin.W(0);
        return bin.bytes;
    };
    // The two functions differ in more than the unit. For a record that does not fit,
    // BinRecordLength gives 0, and for one it does not know, -1. Opcodes 67, 65 and 38 get a
    // different kind of answer from each, so one cannot stand in for the other.
    struct Case
    {
        std::vector<uint32_t> words;
        std::size_t available; // words of data
        int64_t bytes;         // BinRecordBytes
        int words32;           // BinRecordLength
    };
    // A facet with two points takes 24 + 2 x 12 = 48 bytes, or 12 words; with 11 words it is past
    // the end. For opcode 29 with 0x7FFFFFFF frames, 28 + 32n would wrap to -4 in 32 bits, and the
    // answer must still be past the end.
    const std::vector<Case> cases = {
        {{0}, 1, 4, 1},
        {{1}, 4, 16, 4},
        {{2, 0, 2}, 9, 36, 9},
        {{4, 0, 3}, 9, 36, 9},
        {{31, 0, 3}, 6, 24, 6},
        {{5, 2}, 8, 32, 8},
        {{25, 1}, 7, 28, 7},
        {{14, 2}, 12, 48, 12},
        {{56, 0}, 6, 24, 6},
        {{22, 3}, 5, 20, 5},
        {{29, 0, 1}, 15, 60, 15},
        {{66}, 8, 32, 8},
        {{61}, 2, 8, 2},
        {{12}, 7, 28, 7},
        {{16}, 5, 20, 5},
        {{23}, 3, 12, 3},
        {{32}, 86, 344, 86},
        {{62}, 18, 72, 18},
        {{63}, 12, 48, 12},
        {{67}, 18, kBinRecordUnknown, 18},
        {{65}, 1094, 4376, -1},
        {{38}, 3, kBinRecordRestOfFile, -1},
        {{99}, 4, kBinRecordUnknown, -1},
        {{1}, 3, kBinRecordPastEnd, 0},
        {{14, 2}, 11, kBinRecordPastEnd, 0},
        {{14}, 1, kBinRecordPastEnd, 0},
        {{14, 0xFFFFFFFF}, 6, kBinRecordPastEnd, 0},
        {{29, 0, 0x7FFFFFFF}, 8, kBinRecordPastEnd, 0},
    };
    for (const Case& c : cases) {
        const Bytes bytes = record(c.words, c.available);
        EXPECT_EQ(BinRecordBytes(bytes, 0), c.bytes) << "opcode " << c.words[0];
        EXPECT_EQ(BinRecordLength(bytes), c.words32) << "opcode " << c.words[0];
    }
    // The offset counts from the start of the file.
    const Bytes two = record({20, 1, 10, 7}, 4);
    EXPECT_EQ(BinRecordBytes(two, 8), 8);
    EXPECT_EQ(BinRecordBytes(two, 16), kBinRecordPastEnd);
}

// ---- Keyframe files ----

TEST(TrackModelTest, KeyframeNamesAreCountedWithinTheFile)
{
    // A 24-byte header with the stated count in its third word, then the names. `fields` is the
    // number really stored, so it can differ from the count the header states.
    auto keyframe = [](uint32_t type, uint32_t stated, int fields, std::size_t nameSize) {
        Bin bin;
        bin.W(type).W(0).W(stated).W(0).W(0).W(0);
        for (int i = 0; i < fields; ++i)
            bin.Text("frame" + std::to_string(i) + ".bin", nameSize);
        return bin.bytes;
    };
    struct Case
    {
        uint32_t type;
        uint32_t stated;
        int fields;
        std::size_t nameSize;
        int count;
    };
    // The result is limited by the stated count, by the names that fit in the file and by the
    // type: 16 names for opcode 32 and 64 for opcode 65. A negative count or another opcode gives
    // 0.
    for (const Case& c : {Case{32, 3, 3, 16, 3}, Case{32, 20, 20, 16, 16}, Case{65, 70, 70, 64, 64},
                          Case{32, 5, 2, 16, 2}, Case{32, 0xFFFFFFFF, 2, 16, 0}, Case{20, 2, 2, 16, 0}}) {
        EXPECT_EQ(CountKeyframeNames(keyframe(c.type, c.stated, c.fields, c.nameSize)), c.count)
            << c.type << " " << c.stated;
    }
    // The count of 1 is there, but the file ends halfway through the 24-byte header.
    EXPECT_EQ(CountKeyframeNames(Bytes{32, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}), 0);

    Bin bin;
    // The third name fills its field with no zero at the end, so reading it must stop at 64
    // characters.
    bin.W(65).W(0).W(3).W(0).W(0).W(0).Text("Crush-a.bin", 64).Text("", 64).Text(std::string(64, 'q'), 64);
    EXPECT_EQ(GetBinKeyframeName(bin.bytes, 0), "Crush-a.bin");
    EXPECT_EQ(GetBinKeyframeName(bin.bytes, 2), std::string(64, 'q'));
    EXPECT_EQ(GetBinKeyframeName(bin.bytes, 3), std::nullopt);
    EXPECT_EQ(GetBinKeyframeName(bin.bytes, -1), std::nullopt);
    EXPECT_EQ(GetBinFirstKeyframeName(bin.bytes), "Crush-a.bin");

    CTrackModel model = Load(bin.bytes);
    EXPECT_EQ(model.GetAnimationNameCount(), 3);
    // The model gives names in upper case, whereas the functions that read the raw bytes keep the
    // file's spelling.
    EXPECT_EQ(model.GetAnimationName(0), "CRUSH-A.BIN");
    // An empty name inside the count is an empty string, and only an index outside the count gives
    // nullopt. GetBinFirstKeyframeName differs: it gives nullopt for an empty first name as well.
    EXPECT_EQ(model.GetAnimationName(1), "");
    EXPECT_EQ(model.GetAnimationName(3), std::nullopt);

    Bin empty;
    empty.W(32).W(0).W(1).W(0).W(0).W(0).Text("", 16);
    EXPECT_EQ(GetBinFirstKeyframeName(empty.bytes), std::nullopt);
    EXPECT_EQ(CTrackModel().GetAnimationNameCount(), 0);
}

// ---- Instancing ----

TEST(TrackModelInstancingTest, AcceptsPlainTexturedFacesOverOneVertexList)
{
    // The vertex list starts at 10, so the faces' indices 10 to 12 are valid only if the check
    // takes off the first index.
    Bin bin;
    bin.Magnify().Vertices(kTriangle, 10).Texture("bark.raw");
    bin.W(66);
    for (int i = 0; i < 7; ++i)
        bin.W(0);
    bin.Face(14, {{10, 0, 0}, {11, 64, 0}, {12, 0, 64}});
    bin.Face(17, {{10, 0, 0}, {11, 1, 0}, {12, 0, 0}});
    bin.Material(0x88).Face(64, {{12, 0, 0}, {11, 0, 0}, {10, 0, 0}});
    bin.Material(0x1003).Face(64, {{12, 0, 0}, {11, 0, 0}, {10, 0, 0}}).End();
    // On success the reason must be left as the caller had it, so it starts with a text that can
    // be recognised.
    std::string reason = "untouched";
    std::string tested;
    // Keeps the name it was asked about, which shows that the texture test gets the upper-case
    // form.
    EXPECT_TRUE(CheckModelInstancing(bin.bytes, &reason, [&](std::string_view name) {
        tested = std::string(name);
        return true;
    }));
    EXPECT_EQ(reason, "untouched");
    EXPECT_EQ(tested, "BARK.RAW");
    EXPECT_TRUE(CheckModelInstancing(bin.bytes, nullptr));
}

TEST(TrackModelInstancingTest, RefusalsSayWhy)
{
    // Gives a scale and a vertex list from 10 to 12 but no texture, so each case can add just the
    // records that lead to its refusal.
    auto start = [] {
        Bin bin;
        bin.Magnify().Vertices(kTriangle, 10);
        return bin;
    };
    // The corners have different texture points, so a face built from these is not taken for the
    // glass trick.
    const std::vector<std::array<int32_t, 3>> good = {{10, 0, 0}, {11, 64, 0}, {12, 0, 64}};
    struct Case
    {
        Bytes bytes;
        std::string reason;
    };
    std::vector<Case> cases;
    cases.push_back({{}, "the model has no data"});
    cases.push_back({{20, 0, 0}, "the model has no data"});
    cases.push_back({Bin().W(7).W(0).End().bytes,
                     "the game will not load it at all (its first record, opcode 7, "
                     "is neither MAGNIFY nor a keyframe)"});
    cases.push_back({start().Texture("a.raw").Untextured({10, 11, 12}).End().bytes,
                     "it uses a facet or record type the game cannot instance (opcode 25: flat-colour faces, "
                     "alpha-blend, colour, texture-cycle, opacity and keyframe records all keep a model off "
                     "instancing)"});
    cases.push_back({start().Colour().Texture("a.raw").Face(14, good).End().bytes,
                     "it uses a facet or record type the game cannot instance (opcode 10: flat-colour faces, "
                     "alpha-blend, colour, texture-cycle, opacity and keyframe records all keep a model off "
                     "instancing)"});
    cases.push_back(
        {start().Texture("missing.raw").Face(14, good).End().bytes, "texture MISSING.RAW is not loadable"});
    cases.push_back({start().Texture64("").Face(14, good).End().bytes,
                     "a texture record has an empty name (the game cannot load art with no name)"});
    cases.push_back(
        {start().Face(24, good).Texture("a.raw").End().bytes, "a face (opcode 24) comes before any texture"});
    cases.push_back({start().Texture("a.raw").Face(14, {{10, 0, 0}, {11, 0, 0}}).End().bytes,
                     "a face (opcode 14) has 2 points or no vertex list"});
    // Three points are enough; the fault is the absent vertex list. Both faults share one message,
    // so its point count alone does not tell which it was.
    cases.push_back({Bin().Magnify().Texture("a.raw").Face(14, good).End().bytes,
                     "a face (opcode 14) has 3 points or no vertex list"});
    // The reason shows the index after the list's start is taken off: 13 - 10 = 3, one past the
    // last. In the next case 9 - 10 gives -1.
    cases.push_back({start().Texture("a.raw").Face(14, {{10, 0, 0}, {13, 0, 0}, {11, 0, 0}}).End().bytes,
                     "a face has a vertex index (3) outside its vertex list"});
    cases.push_back({start().Texture("a.raw").Face(14, {{10, 0, 0}, {9, 0, 0}, {11, 0, 0}}).End().bytes,
                     "a face has a vertex index (-1) outside its vertex list"});
    cases.push_back({start().Texture("a.raw").Face(51, {{10, 5, 5}, {11, 5, 5}, {12, 5, 5}}).End().bytes,
                     "it uses the transparent-face glass trick (a face with all its corners on one texture "
                     "point), which the game draws per object"});
    cases.push_back(
        {start().Texture("a.raw").Material(0x80).Face(64, good).End().bytes,
         "its material is two-sided without alpha-test (double-sided opaque has no instanced slot)"});
    cases.push_back(
        {start().Texture("a.raw").Material(0x100).Face(64, good).End().bytes,
         "its material flags 0x0100 are not instanceable (blend, additive, reflect, fresnel, nozwrite, "
         "emissive, tint and alpharef all keep a model off instancing)"});
    cases.push_back({start().Texture("a.raw").Face(64, good).End().bytes,
                     "a material facet with no material before it (malformed model)"});
    cases.push_back({start().Texture("a.raw").End().bytes, "it has no drawable face"});
    // The walk stops at a record that does not fit: nothing after it counts.
    cases.push_back(
        {start().Texture("a.raw").W(5).W(100).Face(14, good).End().bytes, "it has no drawable face"});
    // The 12 bytes and the 332 of filler make 344, the full length of an opcode 32 record, so the
    // walk reaches the keyframe refusal and does not stop for lack of data.
    cases.push_back({Bin().W(32).W(0).W(0).Text("", 332).End().bytes,
                     "it uses a facet or record type the game cannot instance (opcode 32: flat-colour faces, "
                     "alpha-blend, colour, texture-cycle, opacity and keyframe records all keep a model off "
                     "instancing)"});

    const ModelTextureTest test = [](std::string_view name) { return name != "MISSING.RAW"; };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(CheckModelInstancing(c.bytes, &reason, test)) << c.reason;
        EXPECT_EQ(reason, c.reason);
        // The caller may pass no reason string, and the answer must stay the same.
        EXPECT_FALSE(CheckModelInstancing(c.bytes, nullptr, test));
    }
}

TEST(TrackModelInstancingTest, MaterialFlags)
{
    std::string reason;
    // 0x80 alone is refused as two-sided without alpha-test, and adding 0x08 makes it acceptable.
    // 0x108B adds 0x1000 and 0x03, which do not hinder instancing.
    EXPECT_TRUE(CheckMaterialFacet(true, 0x0088, &reason));
    EXPECT_TRUE(CheckMaterialFacet(true, 0x108B, &reason));
    EXPECT_TRUE(reason.empty());
    EXPECT_FALSE(CheckMaterialFacet(true, 0x0080, &reason));
    EXPECT_EQ(reason,
              "its material is two-sided without alpha-test (double-sided opaque has no instanced slot)");
    // The flag lies above the low 16 bits, so the check must look at the whole value, and the text
    // needs five hex digits where 0x0100 is padded to four.
    EXPECT_FALSE(CheckMaterialFacet(true, 0x10000, &reason));
    EXPECT_NE(reason.find("0x10000 are not instanceable"), std::string::npos);
    EXPECT_FALSE(CheckMaterialFacet(false, 0, nullptr));
}

namespace {

// Empty bytes make a model that has a name but no file data. The pointer is taken before the move
// because the track owns the model afterwards; it stays good only while the track keeps that
// model.
CTrackModel* PutModel(CTrackPOD& track, long slot, std::string_view name, const Bytes& bytes)
{
    auto model = std::make_unique<CTrackModel>();
    if (bytes.empty())
        model->Reset(name);
    else
        model->LoadFromBytes(bytes, name);
    CTrackModel* raw = model.get();
    track.models.Set(slot, std::move(model));
    return raw;
}

void PutModelTexture(CTrackPOD& track, long slot, std::string_view name, bool notLoaded)
{
    auto texture = std::make_unique<TextureEntry>();
    texture->Set(name, 64, 64, nullptr);
    texture->notLoaded = notLoaded;
    track.modelTextures.Set(slot, std::move(texture));
}

// A model that can be instanced as long as the texture is loadable, so the texture alone decides
// the result.
Bytes ModelWithTexture(std::string_view texture)
{
    Bin bin;
    bin.Magnify().Vertices(kTriangle).Texture(texture).Face(14, {{0, 0, 0}, {1, 64, 0}, {2, 0, 64}}).End();
    return bin.bytes;
}

} // namespace

TEST(TrackModelInstancingTest, VegetationModelsThatCannotInstanceAreListedOnce)
{
    auto track = std::make_unique<CTrackPOD>();
    PutModelTexture(*track, 0, "ART\\LEAF.RAW", false);
    PutModelTexture(*track, 1, "ART\\BARK.RAW", true);
    EXPECT_TRUE(IsModelTextureLoadable("LEAF.RAW", *track));
    EXPECT_FALSE(IsModelTextureLoadable("BARK.RAW", *track));
    EXPECT_FALSE(IsModelTextureLoadable("bark.png", *track)); // found through its .RAW name
    // A texture the track does not list counts as loadable; only an entry marked notLoaded speaks
    // against it.
    EXPECT_TRUE(IsModelTextureLoadable("NOWHERE.RAW", *track));

    PutModel(*track, 0, "MODELS\\TREE.BIN", ModelWithTexture("leaf.raw"));
    PutModel(*track, 3, "MODELS\\BAD.BIN", ModelWithTexture("bark.raw"));
    Bin flat;
    flat.Magnify().Vertices(kTriangle).Texture("leaf.raw").Untextured({0, 1, 2}).End();
    PutModel(*track, 5, "MODELS\\GRASS.BIN", flat.bytes);
    PutModel(*track, 6, "MODELS\\EMPTY.BIN", {});

    CVegetation& vegetation = track->vegetation;
    auto species = [](std::string name, uint8_t kind) {
        VegetationSpecies s;
        s.name = std::move(name);
        s.kind = kind;
        return s;
    };
    // Two spellings of BAD.BIN as a tree count once, but the same model as grass is listed again.
    // An empty model, a name the track does not have and an empty name are passed over, which
    // leaves three problems.
    vegetation.species = {species("TREE.BIN", 0),    species("BAD.BIN", 0),   species("bad.bin", 0),
                          species("BAD.BIN", 1),     species("GRASS.BIN", 1), species("EMPTY.BIN", 0),
                          species("MISSING.BIN", 0), species("", 1)};
    auto problems = CollectVegetationModelsNotInstancing(*track, vegetation, 16);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].model, "BAD.BIN");
    EXPECT_FALSE(problems[0].grass);
    EXPECT_EQ(problems[0].reason, "texture BARK.RAW is not loadable");
    EXPECT_EQ(problems[1].model, "BAD.BIN");
    EXPECT_TRUE(problems[1].grass);
    EXPECT_EQ(problems[2].model, "GRASS.BIN");
    EXPECT_EQ(problems[2].reason.substr(0, 30), "it uses a facet or record type");
    // The last argument caps the number of results, and 0 gives an empty list.
    EXPECT_EQ(CollectVegetationModelsNotInstancing(*track, vegetation, 2).size(), 2u);
    EXPECT_TRUE(CollectVegetationModelsNotInstancing(*track, vegetation, 0).empty());

    // With nothing planted the rule entries name the models, trees first.
    vegetation.species.clear();
    VegetationClass trees;
    trees.entries.resize(2);
    trees.entries[0].model = "GRASS.BIN";
    trees.entries[1].model = "TREE.BIN";
    VegetationClass grass;
    grass.entries.resize(1);
    grass.entries[0].model = "BAD.BIN";
    vegetation.classes[kTreeLayer] = {trees};
    vegetation.classes[kGrassLayer] = {grass};
    problems = CollectVegetationModelsNotInstancing(*track, vegetation, 16);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].model, "GRASS.BIN");
    // GRASS.BIN is reported as a tree here: the flag follows the layer whose entry names the
    // model, not the model's name.
    EXPECT_FALSE(problems[0].grass);
    EXPECT_EQ(problems[1].model, "BAD.BIN");
    EXPECT_TRUE(problems[1].grass);
}

// ---- Probes ----

TEST(TrackModelProbeTest, LowestYAndItsScaledHeight)
{
    Bin bin;
    bin.Magnify(65536).Vertices({{0, 40, 0}, {5, -300, 5}, {0, 200, 0}}).End();
    int32_t lowest = 0, scaled = 0;
    ASSERT_TRUE(GetBinModelLowestY(bin.bytes, &lowest, &scaled));
    EXPECT_EQ(lowest, -300);
    // With a scale of 65536 the factor is 65534, just under 1.0. The product -19,660,200 shifted
    // right by 16 rounds down to -300, so the result looks unscaled.
    EXPECT_EQ(scaled, static_cast<int32_t>((int64_t(-300) * 65534) >> 16));
    EXPECT_TRUE(GetBinModelLowestY(bin.bytes, nullptr, nullptr));

    // A scale of 1 makes a factor beyond 32 bits: the product is still exact.
    Bin one;
    one.Magnify(1).Vertices({{0, -300, 0}, {0, INT32_MIN, 0}}).End();
    ASSERT_TRUE(GetBinModelLowestY(one.bytes, &lowest, &scaled));
    EXPECT_EQ(lowest, INT32_MIN);
    // The shifted product lies far below the 32-bit range, so INT32_MIN here is a clamped result;
    // keeping just the low 32 bits would give another number.
    EXPECT_EQ(scaled, INT32_MIN);

    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    // Both probes must refuse each of these. The extra terminators in the case without vertices
    // bring it to 32 bytes, as long as a file with one vertex, so it is the zero count that is
    // refused and not the length.
    const std::vector<Case> refused = {
        {"short", Bin().Magnify().W(2).W(0).W(1).W(0).W(0).bytes},
        {"no magnify", Bin().W(21).W(65536).Vertices({{0, 0, 0}}).End().bytes},
        {"no vertex list", Bin().Magnify().W(3).W(0).W(1).W(0).W(0).W(0).End().bytes},
        {"scale 0", Bin().Magnify(0).Vertices({{0, 0, 0}}).End().bytes},
        {"negative scale", Bin().Magnify(0xFFFFFFFF).Vertices({{0, 0, 0}}).End().bytes},
        {"no vertices", Bin().Magnify().Vertices({}).End().End().End().bytes},
        {"vertices past the end", Bin().Magnify().W(2).W(0).W(3).W(0).W(0).W(0).W(0).W(0).W(0).bytes},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(GetBinModelLowestY(c.bytes, &lowest, &scaled)) << c.what;
        TrunkExtents extents;
        EXPECT_FALSE(ComputeTrunkExtents(c.bytes, false, 0, 0, extents)) << c.what;
    }
}

TEST(TrackModelProbeTest, TrunkExtents)
{
    // Scale 65535 makes the 16.16 factor exactly 1.0.
    Bin tree;
    tree.Magnify(65535)
        .Vertices({{-100, 0, -100},
                   {100, 0, -100},
                   {0, 0, 100},
                   {-100, 500, 0},
                   {-1000, 3000, 0},
                   {1000, 3000, 0},
                   {0, 4000, 1000},
                   {0, 4000, -1000}})
        .End();
    TrunkExtents e;
    // A given radius of 40 becomes 160 and a given height of 100 becomes 1600, so the two use
    // different factors, 4 and 16. A height of 300 would be 4800 and is held to the span of 4000.
    ASSERT_TRUE(ComputeTrunkExtents(tree.bytes, false, 40, 0, e));
    EXPECT_EQ(e.base, 0);
    EXPECT_EQ(e.top, 4000);
    EXPECT_EQ(e.half, 1000);
    EXPECT_EQ(e.radius, 160);
    EXPECT_EQ(e.height, 1536); // span x 3 / 10 is below the 1,536 floor
    EXPECT_FALSE(e.automatic);
    ASSERT_TRUE(ComputeTrunkExtents(tree.bytes, false, 40, 100, e));
    EXPECT_EQ(e.height, 1600);
    ASSERT_TRUE(ComputeTrunkExtents(tree.bytes, false, 40, 300, e));
    EXPECT_EQ(e.height, 4000); // the span, below the limit

    ASSERT_TRUE(ComputeTrunkExtents(tree.bytes, false, 0, 0, e));
    EXPECT_TRUE(e.automatic);
    EXPECT_TRUE(e.baseFound);
    EXPECT_EQ(e.baseSpread, 200);
    EXPECT_FALSE(e.distinctTrunk);
    // The width used is 65% of the base spread: 200 gives 130, which is raised to 256. The bush
    // below has a spread of 2000 and gets 1300, well above the floor.
    EXPECT_EQ(e.radius, 256); // width 130 is below the 256 floor
    ASSERT_TRUE(ComputeTrunkExtents(tree.bytes, true, 0, 0, e));
    EXPECT_FALSE(e.baseFound);
    EXPECT_EQ(e.radius, 300); // 30% of half

    Bin bush;
    bush.Magnify(65535).Vertices({{-1000, 0, 0}, {1000, 0, 0}, {0, 0, 500}, {0, 3000, 0}}).End();
    ASSERT_TRUE(ComputeTrunkExtents(bush.bytes, false, 0, 0, e));
    // The flag is set for the bush, whose base is as wide as the whole model, and was not set for
    // the tree with its narrow base.
    EXPECT_TRUE(e.distinctTrunk);
    EXPECT_EQ(e.baseSpread, 2000);
    EXPECT_EQ(e.radius, 1300);

    Bin small;
    small.Magnify(65535).Vertices({{-50, 0, 0}, {50, 0, 0}, {0, 0, 50}, {0, 100, 0}}).End();
    ASSERT_TRUE(ComputeTrunkExtents(small.bytes, false, 0, 0, e));
    // The upper limit is applied over the floor: 65 would be raised to 256, but twice the half
    // extent of 50 allows only 100. The height is likewise held to the span of 100 instead of
    // 1536.
    EXPECT_EQ(e.radius, 100); // twice the half extent, under the floor
    EXPECT_EQ(e.height, 100);

    TrunkExtents feet;
    feet.radius = 256;
    feet.height = 1536;
    feet.base = -512;
    // With these arguments 128 units make one foot: a radius of 256 gives a diameter of 2.0, and a
    // height of 1536 gives 12.0.
    const TrunkFeet f = TrunkExtentsToFeet(feet, 1024.0, 8192.0);
    EXPECT_DOUBLE_EQ(f.diameter, 2.0);
    EXPECT_DOUBLE_EQ(f.height, 12.0);
    EXPECT_DOUBLE_EQ(f.base, 0.0);
}

TEST(TrackModelProbeTest, FirstTextureIsTheFirstOneAFaceUses)
{
    // The untextured face uses no texture, and unused.raw is replaced before a textured face
    // comes, so the answer must be the name in force at the first textured face.
    Bin bin;
    bin.Magnify()
        .Vertices(kTriangle)
        .Colour()
        .Untextured({0, 1, 2})
        .Texture("unused.raw")
        .Texture("bark.raw");
    bin.Face(14, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}})
        .Texture("leaf.raw")
        .Face(14, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    bin.End();
    EXPECT_EQ(GetBinModelFirstTexture(bin.bytes), "BARK.RAW");

    Bin none;
    none.Magnify().Vertices(kTriangle).Texture("bark.raw").Colour().Untextured({0, 1, 2}).End();
    EXPECT_EQ(GetBinModelFirstTexture(none.bytes), std::nullopt);
    EXPECT_EQ(GetBinModelFirstTexture(SmallLwob()), std::nullopt);
    EXPECT_EQ(GetBinModelFirstTexture(Bytes{}), std::nullopt);
}

// ---- Source file, change detection and surface mesh ----

TEST(TrackModelSourceTest, KeepsThePathAndNoticesAChangedFile)
{
    TempFolder folder;
    const fs::path file = folder.Write("Tree.bin", {1, 2, 3, 4});
    CTrackModel model;
    // Set beforehand to show that SetSourcePath clears the flag, so a caller must set the path
    // first and the flag after it.
    model.SetPodSurfaceMesh(true);
    model.SetSourcePath(file.string());
    EXPECT_EQ(model.GetSourcePath(), file.string());
    EXPECT_FALSE(model.HasPodSurfaceMesh());
    EXPECT_FALSE(model.HasChangedOnDisk());

    // Moves the file's time on by 10 seconds; simply writing the file again could leave the same
    // time if the clock's steps are coarse.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(10));
    EXPECT_TRUE(model.HasChangedOnDisk());
    fs::remove(file);
    // A file that has gone is not reported as changed, so a true result means there is a file to
    // load again.
    EXPECT_FALSE(model.HasChangedOnDisk());

    model.SetSourcePath(file.string()); // gone: nothing kept
    EXPECT_EQ(model.GetSourcePath(), "");
    EXPECT_FALSE(model.HasChangedOnDisk());
    model.SetSourcePath("");
    EXPECT_EQ(model.GetSourcePath(), "");

    // 259 characters are kept, 260 are not.
    const std::string base = folder.Path().string() + "/";
    // The letters fill up whatever the folder's path leaves, so the whole path has exactly the
    // wanted length. That needs a folder path shorter than 259 characters.
    for (std::size_t length : {std::size_t(259), std::size_t(260)}) {
        const std::string name(length - base.size(), 'n');
        const fs::path longFile = folder.Write(name, {1});
        model.SetSourcePath(longFile.string());
        EXPECT_EQ(model.GetSourcePath().empty(), length >= 260) << length;
    }
}

TEST(TrackModelSourceTest, FindsTheSurfaceMeshBesideTheSourceWithCaseIgnored)
{
    TempFolder folder;
    const fs::path file = folder.Write("Tree.bin", {1, 2, 3, 4});
    CTrackModel model;
    EXPECT_EQ(model.FindSurfaceMeshFile(), std::nullopt); // no source
    model.SetSourcePath(file.string());
    EXPECT_EQ(model.FindSurfaceMeshFile(), std::nullopt);
    EXPECT_FALSE(model.HasSurfaceMesh());

    const fs::path mesh = folder.Write("tree.Srf", {9});
    // The source's extension is replaced by the mesh's and compared without regard to case. The
    // path returned carries the name as it stands on disk, tree.Srf.
    EXPECT_EQ(model.FindSurfaceMeshFile(), mesh.string());
    EXPECT_TRUE(model.HasSurfaceMesh());

    // A source without an extension gets the mesh's extension added: Rock finds ROCK.SRF.
    const fs::path bare = folder.Write("Rock", {1});
    const fs::path rockMesh = folder.Write("ROCK.SRF", {9});
    model.SetSourcePath(bare.string());
    EXPECT_EQ(model.FindSurfaceMeshFile(), rockMesh.string());

    const fs::path bush = folder.Write("Bush.bin", {1});
    fs::create_directory(folder.Path() / "BUSH.SRF"); // a folder does not count
    model.SetSourcePath(bush.string());
    EXPECT_EQ(model.FindSurfaceMeshFile(), std::nullopt);

    model.SetSourcePath("");
    EXPECT_FALSE(model.HasSurfaceMesh());
    // The flag is enough by itself, with no source path and no file on disk. It is set after the
    // path because setting the path clears it.
    model.SetPodSurfaceMesh(true);
    EXPECT_TRUE(model.HasSurfaceMesh());
}
