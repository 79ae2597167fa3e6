/*
 * Tests how a track object is set up, measured for its lowest record version, and turned into
 * bytes and back. The builders make objects with telling values, WriteRecord turns one into the
 * bytes of a given version, and ReadRecord takes those bytes back into an object. Between the two
 * steps a test may compare bytes at fixed offsets, patch or splice them, or cut them short. Whole
 * objects are compared by writing both again at a version that stores all the tested fields. A
 * second, plain reader in the later tests walks the same layout field by field and supplies the
 * error text a cut record must give. The tests share no mutable state, so their order does not
 * matter.
 */
#include "track/TrackObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// NaN compares false with every number, so a range check built from plain less-than tests can let
// it through. The clamp, version and fog reading tests use it for that reason.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// A failed write is recorded but does not stop the test, because EXPECT_TRUE carries on and
// whatever was written is still returned. Tests that index into the result therefore check its
// size first or go through at().
std::vector<uint8_t> WriteRecord(const TrackObject& object, int version)
{
    platform::ByteWriter out;
    EXPECT_TRUE(object.Write(out, version));
    return out.Take();
}

// Besides passing on the result of Read, this checks that a successful read used up the input.
// That catches a reader that skips a trailing field, which would otherwise still report success.
// The caller has to assert the returned value itself, since a failed read is not recorded here.
bool ReadRecord(const std::vector<uint8_t>& bytes, int version, TrackObject& object, bool wholeRecord = true)
{
    platform::ByteReader in(bytes);
    const bool ok = object.Read(in, version);
    if (ok && wholeRecord) {
        EXPECT_TRUE(in.AtEnd()) << "record of " << bytes.size() << " bytes read only to " << in.Offset();
    }
    return ok;
}

// Assembles a little-endian value by shifts, so the result does not depend on the byte order of
// the machine running the test. Bytes 12 34 00 00 in hex give 0x3412. Each byte is widened before
// its shift, because a byte promoted to int and shifted by 24 could reach the sign bit. An offset
// past the end makes at() throw, which fails the test.
uint32_t U32At(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

int32_t S32At(const std::vector<uint8_t>& b, std::size_t at)
{
    return static_cast<int32_t>(U32At(b, at));
}

// Copies the bits instead of casting a pointer, which keeps clear of aliasing and alignment
// trouble and leaves the bit pattern as it was.
float F32At(const std::vector<uint8_t>& b, std::size_t at)
{
    const uint32_t bits = U32At(b, at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint16_t U16At(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint16_t(b.at(at) | b.at(at + 1) << 8);
}

// Unlike the numeric accessors this has no bounds check, so callers assert the record size first.
// Building from a range keeps embedded NULs, which lets the tests compare terminators and padding
// too.
std::string TextAt(const std::vector<uint8_t>& b, std::size_t at, std::size_t count)
{
    return std::string(b.begin() + at, b.begin() + at + count);
}

// The inverse of U32At: overwrites four existing bytes, lowest first, without changing the length
// of the record. It can patch a value in place but cannot add one.
void PutU32(std::vector<uint8_t>& b, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = uint8_t(value >> (8 * i));
}

void PutF32(std::vector<uint8_t>& b, std::size_t at, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(b, at, bits);
}

// Builds a counted name as the records hold it from version 4 on: a count byte, the text, then a
// NUL that the count includes. "X" becomes 2, 'X', 0. The count has to fit in one byte, so the
// text may have at most 254 characters. The final zero comes from the vector's initial fill.
std::vector<uint8_t> PascalBytes(const std::string& text)
{
    std::vector<uint8_t> b(text.size() + 2, 0);
    b[0] = uint8_t(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        b[i + 1] = uint8_t(text[i]);
    return b;
}

// A Top-Crush with a value in every field, so that a misplaced item shows.
TrackObject MakeTopCrush()
{
    TrackObject o;
    o.x = 1;
    o.z = 2;
    o.y = 3;
    o.theta = 0.5f;
    o.phi = -1.0f;
    o.psi = 2.0f;
    o.length = 10;
    o.width = 11;
    o.height = 12;
    o.mass = 1000.0f;
    o.bvel[0] = 1.5f;
    o.bvel[1] = 2.5f;
    o.bvel[2] = 3.5f;
    o.p = 4.0f;
    o.q = 5.0f;
    o.r = 6.0f;
    o.type = kObjectTopCrush;
    o.flags = 7;
    o.priority = 8;
    o.checkpointNumber = 9;
    o.heightAboveGround = -10;
    o.SetContinuousSound("ENGINELOOP12");
    o.SetImpactSound("");
    o.yFraction = -2;
    o.xFraction = 0x12;
    o.zFraction = 0x34;
    o.SetModelName("CRUSH.BIN");
    o.SetCabModelName("CAB.BIN");
    o.cabOffset[0] = -1;
    o.cabOffset[1] = 2;
    o.cabOffset[2] = -3;
    o.light.radius = 100.0f;
    o.light.visibleSource = 2;
    o.light.coneBase = 4.5f;
    o.light.brightness = 2.0f;
    o.light.aimOffset = -7.0f;
    o.light.allWeathers = 1;
    o.fog.visibility = 50.0f;
    o.fog.weatherMask = 0x1DC;
    o.fog.softBottom = 2.0f;
    o.checkpointSplit = 1;
    o.lane = 2;
    return o;
}

// The continuous sound is longer than 12 characters, so versions before 4 cut it and later ones
// keep it whole. The fractions 255 and 128 both have their top bit set, which would show up if a
// byte were read as signed.
TrackObject MakeLight()
{
    TrackObject o;
    o.type = kObjectLight;
    o.SetContinuousSound("A_VERY_LONG_LOOPING_SOUND.WAV");
    o.SetImpactSound("CRASH.WAV");
    o.light = {32.0f, 12.0f, 0.5f, 0.25f, 0.125f, 1, 3.0f, 200.0f, 20.0f, 1.5f, 3.75f, 16.0f, 1};
    o.xFraction = 255;
    o.zFraction = 128;
    o.yFraction = 77;
    return o;
}

// Each fog value differs from its default and lies within the clamp ranges, so a read brings it
// back unchanged, and a value that fell back to its default can be told from one that was stored.
TrackObject MakeFog()
{
    TrackObject o;
    o.type = kObjectFog;
    o.SetModelName("FOGBOX.BIN");
    o.fog = {100.0f, 200.0f, 30.0f, -5.0f, 120.0f, 0.1f, 0.2f,  0.3f, 4.0f,
             10.0f,  2.0f,   0.75f, 0x0C,  0.25f,  0.8f, 60.0f, 5.0f, 7.0f};
    return o;
}

// Whole objects compared through their fullest record.
void ExpectSameObject(const TrackObject& a, const TrackObject& b)
{
    EXPECT_EQ(WriteRecord(a, 24), WriteRecord(b, 24));
    EXPECT_EQ(a.GetContinuousSound(), b.GetContinuousSound());
    EXPECT_EQ(a.GetImpactSound(), b.GetImpactSound());
    EXPECT_EQ(a.GetModelName(), b.GetModelName());
    EXPECT_EQ(a.GetCabModelName(), b.GetCabModelName());
}

} // namespace

// ---------------------------------------------------------------------------
// Defaults, names and clamps

TEST(TrackObjectTest, DefaultObject)
{
    TrackObject o;
    EXPECT_EQ(o.x, 8192);
    EXPECT_EQ(o.z, 8192);
    EXPECT_EQ(o.y, 100);
    EXPECT_EQ(o.length, 64);
    EXPECT_EQ(o.width, 64);
    EXPECT_EQ(o.height, 20);
    EXPECT_EQ(o.type, kObjectDefault);
    EXPECT_EQ(o.GetContinuousSound(), "NULL.WAV");
    EXPECT_EQ(o.GetImpactSound(), "NULL.WAV");
    EXPECT_TRUE(o.GetModelName().empty());
    EXPECT_TRUE(o.GetCabModelName().empty());
    EXPECT_EQ(o.GetModel(), nullptr);
    EXPECT_EQ(o.GetCabModel(), nullptr);
    EXPECT_EQ(o.heightAboveGround, 0);
    EXPECT_EQ(o.yFraction, 0);

    EXPECT_EQ(o.light.radius, 64.0f);
    EXPECT_EQ(o.light.height, 8.0f);
    EXPECT_EQ(o.light.glowRadius, 6.0f);
    EXPECT_EQ(o.light.coneLength, 125.0f);
    EXPECT_EQ(o.light.coneRim, 10.0f);
    EXPECT_EQ(o.light.coneBase, 3.5f);
    EXPECT_EQ(o.light.brightness, 1.0f);
    EXPECT_EQ(o.light.allWeathers, 0);

    EXPECT_EQ(o.fog.visibility, 300.0f);
    EXPECT_EQ(o.fog.weatherMask, 511u);
    EXPECT_EQ(o.fog.red, 0.75f);
    EXPECT_EQ(o.fog.green, 0.78f);
    EXPECT_EQ(o.fog.blue, 0.82f);
    EXPECT_EQ(o.fog.halfHeight, 8.0f);
    EXPECT_EQ(o.fog.softSides, 20.0f);
    EXPECT_EQ(o.fog.softTop, 5.0f);
    EXPECT_EQ(o.fog.roundness, 1.0f);
    EXPECT_EQ(o.fog.wisps, 0.5f);
    EXPECT_EQ(o.fog.wispSize, 40.0f);
    EXPECT_EQ(o.fog.drift, 3.0f);
    EXPECT_EQ(o.fog.softBottom, 0.0f);

    // Clears the shape values that older fog objects lacked and leaves the others alone, as the
    // last two checks show. FogOfOlderVersions expects the same values from a fog object read from
    // a version before 13.
    o.SetLegacyFogDefaults();
    EXPECT_EQ(o.fog.roundness, 0.0f);
    EXPECT_EQ(o.fog.wisps, 0.0f);
    EXPECT_EQ(o.fog.softBottom, 0.0f);
    EXPECT_EQ(o.fog.visibility, 300.0f);
    EXPECT_EQ(o.fog.wispSize, 40.0f);
}

// List positions and stored type numbers agree from 0 to 14 and then part: position 15 is type 99
// and position 16 is type 98. The two conversions must undo each other, so a change to one needs
// the matching change to the other.
TEST(TrackObjectTest, TypeListPositions)
{
    struct Case
    {
        int position;
        int type;
        const char* name;
    };
    const Case cases[] = {
        {0, 0, "Default"},          {6, 6, "Checkpoint"},  {8, 8, "No collide (facing)"},
        {9, 9, "Collide (facing)"}, {12, 12, "Light"},     {14, 14, "Fog"},
        {15, 99, "Ramp"},           {16, 98, "Top-Crush"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ObjectTypeFromListPosition(c.position), c.type) << c.position;
        EXPECT_EQ(ObjectTypeListPosition(c.type), c.position) << c.type;
        EXPECT_STREQ(ObjectTypeName(c.position), c.name);
    }
    // Covers the positions the table above leaves out, by going to the type and back.
    for (int position = 0; position < kObjectTypeListSize; ++position)
        EXPECT_EQ(ObjectTypeListPosition(ObjectTypeFromListPosition(position)), position);
    for (int bad : {-1, 17, 100})
        EXPECT_EQ(ObjectTypeFromListPosition(bad), -1);
    // 15 and 16 are valid positions but not valid types, so passing a position where a type
    // belongs gives -1 here instead of a wrong entry.
    for (int bad : {-1, 15, 16, 97, 100})
        EXPECT_EQ(ObjectTypeListPosition(bad), -1);
    EXPECT_STREQ(ObjectTypeName(17), "");
    EXPECT_STREQ(ObjectTypeName(-1), "");
}

// Model names keep 31 characters and sound names 63, and longer text is cut rather than refused.
// Text also ends at its first NUL.
TEST(TrackObjectTest, NameSettersKeepWhatTheFieldsHold)
{
    TrackObject o;
    o.SetModelName(std::string(40, 'M'));
    EXPECT_EQ(o.GetModelName(), std::string(31, 'M'));
    // The explicit length of 8 is needed to get the NUL and the text behind it into the string.
    // Without it the literal would end at "CAB" and the case would test nothing new.
    o.SetCabModelName(std::string("CAB\0JUNK", 8));
    EXPECT_EQ(o.GetCabModelName(), "CAB");
    o.SetModelName("");
    EXPECT_TRUE(o.GetModelName().empty());
    o.SetContinuousSound(std::string(80, 'S'));
    EXPECT_EQ(o.GetContinuousSound(), std::string(63, 'S'));
    o.SetImpactSound("HIT.WAV");
    EXPECT_EQ(o.GetImpactSound(), "HIT.WAV");
}

TEST(TrackObjectTest, ClampFloatSendsNaNToTheMinimum)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float value, expected;
    };
    // Both limits are part of the range, so 1 and 10 come back unchanged. Infinities go to the
    // limit on their side, while NaN, which has no side, goes to the lower one.
    for (const Case& c : {Case{kNaNf, 1.0f}, Case{-inf, 1.0f}, Case{0.0f, 1.0f}, Case{1.0f, 1.0f},
                          Case{5.5f, 5.5f}, Case{10.0f, 10.0f}, Case{10.5f, 10.0f}, Case{inf, 10.0f}})
        EXPECT_EQ(ClampFloat(c.value, 1.0f, 10.0f), c.expected) << c.value;
}

TEST(TrackObjectTest, ClampFogBlockRanges)
{
    FogParams low;
    for (float* v : {&low.width, &low.length, &low.height, &low.floorOffset, &low.visibility, &low.red,
                     &low.green, &low.blue, &low.halfHeight, &low.softSides, &low.softTop, &low.opacityCap,
                     &low.roundness, &low.wisps, &low.wispSize, &low.drift, &low.softBottom})
        *v = kNaNf;
    // The mask is not among the clamped values: it must come through with all bits set here, and
    // at its default of 511 in the second half.
    low.weatherMask = 0xFFFFFFFFu;
    ClampFogBlock(low);
    // NaN lands on each field's lower limit, so this list doubles as a table of the minimums. Most
    // are 0, but the floor offset goes down to -10000, and visibility and wisp size stop at 1.
    const FogParams expectLow{0, 0, 0, -10000, 1, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 1, 0, 0};
    // A byte comparison covers the whole block at once. It depends on the block being made of
    // four-byte members with no padding between them, and it tells 0 from negative zero.
    EXPECT_EQ(std::memcmp(&low, &expectLow, sizeof low), 0);

    FogParams high;
    for (float* v :
         {&high.width, &high.length, &high.height, &high.floorOffset, &high.visibility, &high.red,
          &high.green, &high.blue, &high.halfHeight, &high.softSides, &high.softTop, &high.opacityCap,
          &high.roundness, &high.wisps, &high.wispSize, &high.drift, &high.softBottom})
        *v = 1e9f;
    ClampFogBlock(high);
    // The matching table of maximums. Colours, opacity cap, roundness and wisps stop at 1, the
    // floor offset at 10000, and the remaining lengths and distances at 100000.
    const FogParams expectHigh{100000, 100000, 100000, 10000, 100000, 1, 1,      1,      100000,
                               100000, 100000, 1,      511,   1,      1, 100000, 100000, 100000};
    EXPECT_EQ(std::memcmp(&high, &expectHigh, sizeof high), 0);

    FogParams defaults;
    // The defaults must already lie within the ranges, otherwise merely clamping an untouched
    // block would alter it.
    ClampFogBlock(defaults);
    const FogParams untouched;
    EXPECT_EQ(std::memcmp(&defaults, &untouched, sizeof defaults), 0);
}

// ---------------------------------------------------------------------------
// Version rungs

TEST(TrackObjectTest, MinimumVersionForObject)
{
    struct Case
    {
        const char* what;
        int type;
        std::string continuous, impact;
        float brightness, aimOffset;
        int32_t allWeathers;
        int expected;
    };
    // These two lengths sit on either side of the limit: 12 characters fill the old fixed field
    // exactly, and the thirteenth forces version 4.
    const std::string twelve(12, 'A'), thirteen(13, 'A');
    const Case cases[] = {
        {"plain box", 0, "NULL.WAV", "NULL.WAV", 1, 0, 0, 1},
        {"light", 12, "NULL.WAV", "NULL.WAV", 1, 0, 0, 3},
        {"12-character sound", 0, twelve, twelve, 1, 0, 0, 1},
        {"long continuous sound", 0, thirteen, "", 1, 0, 0, 4},
        {"long impact sound", 0, "", thirteen, 1, 0, 0, 4},
        {"bright light", 12, "", "", 2, 0, 0, 5},
        {"bright box", 0, "", "", 2, 0, 0, 1},
        {"aimed light", 12, "", "", 1, 1, 0, 6},
        {"NaN aim", 12, "", "", 1, kNaNf, 0, 6},
        {"negative zero aim", 12, "", "", 1, -0.0f, 0, 3},
        {"NaN brightness", 12, "", "", kNaNf, 0, 0, 5},
        {"aimed box", 5, "", "", 1, 1, 0, 1},
        {"fog", 14, "", "", 1, 0, 0, 14},
        {"stadium light", 12, "", "", 1, 0, 1, 20},
        {"all-weather box", 0, "", "", 1, 0, 1, 1},
        {"everything", 12, thirteen, "", 2, 1, 1, 20},
        {"top-crush", 98, "", "", 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        TrackObject o;
        o.type = c.type;
        o.SetContinuousSound(c.continuous);
        o.SetImpactSound(c.impact);
        o.light.brightness = c.brightness;
        o.light.aimOffset = c.aimOffset;
        o.light.allWeathers = c.allWeathers;
        EXPECT_EQ(MinimumVersionForObject(o), c.expected) << c.what;
    }
    EXPECT_FALSE(IsLongSoundName(twelve));
    EXPECT_TRUE(IsLongSoundName(thirteen));
}

// ---------------------------------------------------------------------------
// The written record against its layout

TEST(TrackObjectTest, RecordLayoutOfATopCrushAtVersion3)
{
    TrackObject o = MakeTopCrush();
    o.SetContinuousSound("ABCDEFGHIJKLMN"); // 14 characters: only 12 fit before version 4
    const std::vector<uint8_t> b = WriteRecord(o, 3);
    ASSERT_EQ(b.size(), 176u);
    EXPECT_EQ(S32At(b, 0), 1);
    EXPECT_EQ(S32At(b, 4), 2);
    EXPECT_EQ(S32At(b, 8), 3);
    EXPECT_EQ(F32At(b, 12), 0.5f);
    EXPECT_EQ(F32At(b, 16), -1.0f);
    EXPECT_EQ(F32At(b, 20), 2.0f);
    EXPECT_EQ(S32At(b, 24), 10);
    EXPECT_EQ(S32At(b, 28), 11);
    EXPECT_EQ(S32At(b, 32), 12);
    EXPECT_EQ(F32At(b, 36), 1000.0f);
    EXPECT_EQ(F32At(b, 40), 1.5f);
    EXPECT_EQ(F32At(b, 44), 2.5f);
    EXPECT_EQ(F32At(b, 48), 3.5f);
    EXPECT_EQ(F32At(b, 52), 4.0f);
    EXPECT_EQ(F32At(b, 56), 5.0f);
    EXPECT_EQ(F32At(b, 60), 6.0f);
    EXPECT_EQ(S32At(b, 64), 98);
    EXPECT_EQ(S32At(b, 68), 7);
    EXPECT_EQ(S32At(b, 72), 8);
    EXPECT_EQ(S32At(b, 76), 9);
    EXPECT_EQ(S32At(b, 80), -10);
    EXPECT_EQ(U32At(b, 84), 1u); // only the continuous sound is named
    EXPECT_EQ(TextAt(b, 88, 12), "ABCDEFGHIJKL");
    // -2 stored as a 16-bit value in two's complement.
    EXPECT_EQ(U16At(b, 100), 0xFFFE);
    // The x fraction 0x12 is the first byte and the z fraction 0x34 the second, so read together
    // as one little-endian value they give 0x3412.
    EXPECT_EQ(U16At(b, 102), 0x3412);
    EXPECT_EQ(b[104], 10);
    EXPECT_EQ(TextAt(b, 105, 10), std::string("CRUSH.BIN\0", 10));
    EXPECT_EQ(b[115], 8);
    EXPECT_EQ(TextAt(b, 116, 8), std::string("CAB.BIN\0", 8));
    EXPECT_EQ(S32At(b, 124), -1);
    EXPECT_EQ(S32At(b, 128), 2);
    EXPECT_EQ(S32At(b, 132), -3);
    EXPECT_EQ(F32At(b, 136), 100.0f); // radius
    EXPECT_EQ(F32At(b, 140), 8.0f);
    EXPECT_EQ(S32At(b, 156), 2);    // visible source
    EXPECT_EQ(F32At(b, 172), 4.5f); // cone base, the last value before version 5

    // A short name is padded with zeros to the full 12 bytes. The record keeps its size and the
    // fractions stay at offset 100.
    o.SetContinuousSound("AB");
    const std::vector<uint8_t> shortName = WriteRecord(o, 3);
    ASSERT_EQ(shortName.size(), 176u);
    EXPECT_EQ(TextAt(shortName, 88, 12), std::string("AB\0\0\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(U16At(shortName, 100), 0xFFFE);
}

// The same check for the longest kind of layout, where names are counted instead of fixed. With
// two sounds of 10 bytes each the fractions begin at 108 and the model name at 112. Its 12 bytes
// put the light at 124, and the later additions follow in the order of the versions that brought
// them.
TEST(TrackObjectTest, RecordLayoutOfAFogObjectAtVersion24)
{
    TrackObject o = MakeFog();
    o.light.brightness = 1.25f;
    o.light.aimOffset = 9.0f;
    o.light.allWeathers = 1;
    o.checkpointSplit = 3;
    o.lane = 4;
    const std::vector<uint8_t> b = WriteRecord(o, 24);
    ASSERT_EQ(b.size(), 256u);
    EXPECT_EQ(S32At(b, 64), 14);
    EXPECT_EQ(U32At(b, 84), 3u);
    EXPECT_EQ(b[88], 9);
    EXPECT_EQ(TextAt(b, 89, 9), std::string("NULL.WAV\0", 9));
    EXPECT_EQ(b[98], 9);
    EXPECT_EQ(TextAt(b, 99, 9), std::string("NULL.WAV\0", 9));
    EXPECT_EQ(b[112], 11);
    EXPECT_EQ(TextAt(b, 113, 11), std::string("FOGBOX.BIN\0", 11));
    // No cab items: this is not a Top-Crush.
    EXPECT_EQ(F32At(b, 124), 64.0f);  // radius
    EXPECT_EQ(F32At(b, 160), 3.5f);   // cone base
    EXPECT_EQ(F32At(b, 164), 1.25f);  // brightness
    EXPECT_EQ(F32At(b, 168), 9.0f);   // aim offset
    EXPECT_EQ(F32At(b, 172), 100.0f); // width
    EXPECT_EQ(F32At(b, 184), -5.0f);  // floor offset
    EXPECT_EQ(F32At(b, 188), 120.0f); // visibility
    EXPECT_EQ(F32At(b, 216), 0.75f);  // opacity cap
    EXPECT_EQ(U32At(b, 220), 0x0Cu);  // weather mask
    EXPECT_EQ(F32At(b, 224), 0.25f);  // roundness
    EXPECT_EQ(F32At(b, 236), 5.0f);   // drift
    EXPECT_EQ(F32At(b, 240), 7.0f);   // soft bottom
    EXPECT_EQ(S32At(b, 244), 1);      // all weathers
    EXPECT_EQ(S32At(b, 248), 3);
    EXPECT_EQ(S32At(b, 252), 4);
}

TEST(TrackObjectTest, RecordSizeGrowsWithTheVersion)
{
    // A default object: two "NULL.WAV" names and an empty model name.
    struct Case
    {
        int version;
        std::size_t size;
    };
    // Each step in size is a group of fields. Version 3 adds ten light values, 40 bytes. Version 4
    // swaps two 12-byte sound fields for two counted names of 10 bytes, so the record shrinks from
    // 158 to 154. Version 12 adds 13 fog values, 52 bytes, and version 13 four more. Version 21
    // adds two race values.
    const Case cases[] = {{1, 118},  {2, 118},  {3, 158},  {4, 154},  {5, 158},  {6, 162},  {11, 162},
                          {12, 214}, {13, 230}, {14, 234}, {19, 234}, {20, 238}, {21, 246}, {24, 246}};
    const TrackObject o;
    for (const Case& c : cases) {
        const std::vector<uint8_t> b = WriteRecord(o, c.version);
        EXPECT_EQ(b.size(), c.size) << "version " << c.version;
        // The name follows 88 bytes of head, two sounds and 4 bytes of fractions: 88 + 24 + 4 =
        // 116 with fixed fields, 88 + 20 + 4 = 112 with counted ones. Its count is 1 even when
        // empty, because the NUL is counted.
        const std::size_t nameAt = c.version < 4 ? 116 : 112;
        EXPECT_EQ(b.at(nameAt), 1) << "empty model name, version " << c.version;
    }
}

// ---------------------------------------------------------------------------
// Reading

TEST(TrackObjectTest, WriteThenReadIsByteIdentical)
{
    // An empty sound name reads back as "NULL.WAV", so every name here is set.
    TrackObject topCrush = MakeTopCrush();
    topCrush.SetImpactSound("BANG.WAV");
    const TrackObject objects[] = {topCrush, MakeLight(), MakeFog(), TrackObject()};
    for (int version : {1, 3, 4, 5, 6, 11, 12, 13, 14, 20, 21, 24}) {
        for (const TrackObject& o : objects) {
            SCOPED_TRACE("version " + std::to_string(version) + ", type " + std::to_string(o.type));
            const std::vector<uint8_t> first = WriteRecord(o, version);
            TrackObject read;
            ASSERT_TRUE(ReadRecord(first, version, read));
            // What an old version cannot hold is lost in the first write, so the objects may
            // differ while the bytes must not. Writing the object just read has to give the same
            // record again.
            EXPECT_EQ(WriteRecord(read, version), first);
            // From version 21 on the record holds the same fields as at 24, so here the objects
            // themselves must match too.
            if (version >= 21)
                ExpectSameObject(read, o);
        }
    }
}

TEST(TrackObjectTest, ReadKeepsEverythingTheVersionHolds)
{
    // At the lowest version that holds it, every object reads back whole.
    for (const TrackObject& o : {MakeLight(), MakeFog()}) {
        // This gives 20 for the light, because of its all-weathers value, and 14 for the fog
        // object. Both leave the race values of version 21 at 0, so nothing is lost by storing
        // them lower.
        const int version = MinimumVersionForObject(o);
        TrackObject read;
        ASSERT_TRUE(ReadRecord(WriteRecord(o, version), version, read));
        ExpectSameObject(read, o);
    }
    TrackObject top = MakeTopCrush();
    TrackObject read;
    // Version 21 is used because this object sets the checkpoint split and the lane, which earlier
    // records do not hold.
    ASSERT_TRUE(ReadRecord(WriteRecord(top, 21), 21, read));
    EXPECT_EQ(read.GetImpactSound(), "NULL.WAV"); // an empty name is not stored
    // Puts back the empty name before the comparison. Otherwise the impact flag bit and the extra
    // name would make the two records differ.
    read.SetImpactSound("");
    ExpectSameObject(read, top);
    EXPECT_EQ(read.GetCabModelName(), "CAB.BIN");
    EXPECT_EQ(read.cabOffset[0], -1);
    EXPECT_EQ(read.cabOffset[1], 2);
    EXPECT_EQ(read.cabOffset[2], -3);
    EXPECT_EQ(read.GetContinuousSound(), "ENGINELOOP12");
    EXPECT_EQ(read.yFraction, -2);
}

TEST(TrackObjectTest, CabItemsBelongToTopCrushOnly)
{
    TrackObject o = MakeTopCrush();
    o.type = kObjectDefault;
    const std::vector<uint8_t> plain = WriteRecord(o, 24);
    o.type = kObjectTopCrush;
    // "CAB.BIN" takes 9 bytes with its count and NUL, and the three offsets take 12. The
    // difference shows that the type alone decides whether they are written, as both records come
    // from the same values.
    EXPECT_EQ(WriteRecord(o, 24).size(), plain.size() + 9 + 12);
    TrackObject read;
    ASSERT_TRUE(ReadRecord(plain, 24, read));
    EXPECT_TRUE(read.GetCabModelName().empty());
    EXPECT_EQ(read.cabOffset[0], 0);
}

TEST(TrackObjectTest, SoundNamesOfOldAndNewFiles)
{
    TrackObject o;
    o.SetContinuousSound("ABCDEFGHIJKLMN");
    o.SetImpactSound("HIT.WAV");
    TrackObject read;
    ASSERT_TRUE(ReadRecord(WriteRecord(o, 3), 3, read));
    EXPECT_EQ(read.GetContinuousSound(), "ABCDEFGHIJKL");
    EXPECT_EQ(read.GetImpactSound(), "HIT.WAV");

    // A 12-byte field keeps the text up to its first NUL.
    std::vector<uint8_t> b = WriteRecord(o, 3);
    std::memcpy(&b[88], "AB\0GARBAGE!!", 12);
    ASSERT_TRUE(ReadRecord(b, 3, read));
    EXPECT_EQ(read.GetContinuousSound(), "AB");

    // A stored name longer than the field keeps 63 characters and skips the rest.
    o.SetImpactSound("");
    o.SetContinuousSound("X");
    b = WriteRecord(o, 4);
    // Makes sure the count byte of "X" is where the splice expects it. The next lines remove its
    // three bytes, 2, 'X' and 0, and put a longer name in their place.
    ASSERT_EQ(b[88], 2);
    const std::vector<uint8_t> longName = PascalBytes(std::string(100, 'L'));
    b.erase(b.begin() + 88, b.begin() + 91);
    b.insert(b.begin() + 88, longName.begin(), longName.end());
    ASSERT_TRUE(ReadRecord(b, 4, read));
    EXPECT_EQ(read.GetContinuousSound(), std::string(63, 'L'));
    EXPECT_EQ(read.GetImpactSound(), "NULL.WAV");
    // Shows that the reader skipped the whole 101 counted bytes. Had it stopped after the 63 it
    // keeps, the light values would be read from the wrong place.
    EXPECT_EQ(read.light.radius, 64.0f);

    // A flag bit that is clear gives the silent sound whatever the object held.
    TrackObject reused;
    reused.SetContinuousSound("OLD.WAV");
    PutU32(b, 84, 0);
    // The name has to go together with its flag bit. With the flag clear the reader expects the
    // fractions right after the head and would take leftover name bytes for them.
    b.erase(b.begin() + 88, b.begin() + 88 + longName.size());
    ASSERT_TRUE(ReadRecord(b, 4, reused));
    EXPECT_EQ(reused.GetContinuousSound(), "NULL.WAV");
}

TEST(TrackObjectTest, LongModelNameKeeps31Characters)
{
    TrackObject o;
    o.SetImpactSound("");
    o.SetContinuousSound("");
    std::vector<uint8_t> b = WriteRecord(o, 24);
    ASSERT_EQ(b[92], 1); // the empty model name after the flags and fractions
    const std::vector<uint8_t> name = PascalBytes(std::string(40, 'N'));
    b.erase(b.begin() + 92, b.begin() + 94);
    b.insert(b.begin() + 92, name.begin(), name.end());
    TrackObject read;
    ASSERT_TRUE(ReadRecord(b, 24, read));
    EXPECT_EQ(read.GetModelName(), std::string(31, 'N'));
    // Correct light and fog values show that the cut of the name did not shift the fields behind
    // it.
    EXPECT_EQ(read.light.radius, 64.0f);
    EXPECT_EQ(read.fog.visibility, 300.0f);
}

TEST(TrackObjectTest, PackedFractions)
{
    std::vector<uint8_t> b = WriteRecord(TrackObject(), 24);
    // With two default sound names the packed pair sits at 110 and 111, x first. The values have
    // their top bit set and must read as unsigned.
    b[110] = 0xFF;
    b[111] = 0x80;
    TrackObject read;
    ASSERT_TRUE(ReadRecord(b, 24, read));
    EXPECT_EQ(read.xFraction, 255);
    EXPECT_EQ(read.zFraction, 128);
}

TEST(TrackObjectTest, FogOfOlderVersions)
{
    struct Case
    {
        int version;
        int type;
        float roundness, wisps, wispSize, drift, softBottom;
    };
    // MakeFog holds roundness 0.25, wisps 0.8, wisp size 60, drift 5, soft bottom 7.
    const Case cases[] = {
        {11, kObjectFog, 0, 0, 40, 3, 0},
        {12, kObjectFog, 0, 0, 40, 3, 0},
        {13, kObjectFog, 0.25f, 0.8f, 60, 5, 0},
        {14, kObjectFog, 0.25f, 0.8f, 60, 5, 7},
        {11, kObjectDefault, 1, 0.5f, 40, 3, 0},
        {12, kObjectDefault, 1, 0.5f, 40, 3, 0},
        {13, kObjectDefault, 0.25f, 0.8f, 60, 5, 0},
        {14, kObjectDefault, 0.25f, 0.8f, 60, 5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + ", type " + std::to_string(c.type));
        TrackObject o = MakeFog();
        o.type = c.type;
        TrackObject read;
        ASSERT_TRUE(ReadRecord(WriteRecord(o, c.version), c.version, read));
        EXPECT_EQ(read.fog.roundness, c.roundness);
        EXPECT_EQ(read.fog.wisps, c.wisps);
        EXPECT_EQ(read.fog.wispSize, c.wispSize);
        EXPECT_EQ(read.fog.drift, c.drift);
        EXPECT_EQ(read.fog.softBottom, c.softBottom);
        if (c.version < 12) {
            // No fog values in the file: the rest are the defaults.
            const FogParams defaults;
            EXPECT_EQ(read.fog.visibility, defaults.visibility);
            EXPECT_EQ(read.fog.width, defaults.width);
            EXPECT_EQ(read.fog.red, defaults.red);
            EXPECT_EQ(read.fog.halfHeight, defaults.halfHeight);
            EXPECT_EQ(read.fog.opacityCap, defaults.opacityCap);
            EXPECT_EQ(read.fog.weatherMask, defaults.weatherMask);
        } else {
            EXPECT_EQ(read.fog.visibility, 120.0f);
            EXPECT_EQ(read.fog.width, 100.0f);
            EXPECT_EQ(read.fog.weatherMask, 0x0Cu);
        }
    }
}

TEST(TrackObjectTest, ReadClampsFogForEveryType)
{
    // The fog block is stored and clamped for other types as well, so both a fog object and a
    // plain one are tried, at the first version with fog values and at a later one.
    for (int type : {kObjectFog, kObjectDefault}) {
        for (int version : {12, 24}) {
            SCOPED_TRACE("version " + std::to_string(version) + ", type " + std::to_string(type));
            TrackObject o;
            o.type = type;
            o.fog.visibility = 0.0f;
            o.fog.floorOffset = -20000.0f;
            o.fog.red = kNaNf;
            o.fog.opacityCap = 2.0f;
            o.fog.weatherMask = 0xFFFFFFFFu;
            TrackObject read;
            ASSERT_TRUE(ReadRecord(WriteRecord(o, version), version, read));
            EXPECT_EQ(read.fog.visibility, 1.0f);
            EXPECT_EQ(read.fog.floorOffset, -10000.0f);
            EXPECT_EQ(read.fog.red, 0.0f);
            EXPECT_EQ(read.fog.opacityCap, 1.0f);
            EXPECT_EQ(read.fog.weatherMask, 0xFFFFFFFFu);
        }
    }
}

TEST(TrackObjectTest, AllWeathersAndRaceRulesValues)
{
    struct Case
    {
        int32_t allWeathers, split, lane;
        int32_t expectAllWeathers, expectSplit, expectLane;
    };
    // Any all-weathers value other than 0 reads as 1, so 5 and -1 both give 1. Negative split and
    // lane values read as 0, down to the smallest integer, while positive ones are kept: the first
    // row turns split 2 and lane -3 into 2 and 0.
    const Case cases[] = {
        {5, 2, -3, 1, 2, 0},
        {-1, -1, 7, 1, 0, 7},
        {0, 0, 0, 0, 0, 0},
        {1, std::numeric_limits<int32_t>::min(), 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        TrackObject o;
        o.type = kObjectCheckpoint;
        o.light.allWeathers = c.allWeathers;
        o.checkpointSplit = c.split;
        o.lane = c.lane;
        TrackObject read;
        ASSERT_TRUE(ReadRecord(WriteRecord(o, 21), 21, read));
        EXPECT_EQ(read.light.allWeathers, c.expectAllWeathers) << c.allWeathers;
        EXPECT_EQ(read.checkpointSplit, c.expectSplit) << c.split;
        EXPECT_EQ(read.lane, c.expectLane) << c.lane;
    }
    // Before version 20 neither is in the file.
    TrackObject o;
    o.light.allWeathers = 1;
    o.lane = 1;
    TrackObject read;
    // Version 19 is the last before all-weathers is stored, so the values set above do not reach
    // the file and the read gives 0 for both.
    ASSERT_TRUE(ReadRecord(WriteRecord(o, 19), 19, read));
    EXPECT_EQ(read.light.allWeathers, 0);
    EXPECT_EQ(read.lane, 0);
}

TEST(TrackObjectTest, EveryTruncatedRecordFails)
{
    TrackObject withBothSounds = MakeTopCrush();
    withBothSounds.SetImpactSound("BANG.WAV");
    const TrackObject objects[] = {withBothSounds, MakeLight(), MakeFog()};
    for (int version : {2, 3, 4, 12, 13, 14, 20, 21, 24}) {
        for (const TrackObject& o : objects) {
            SCOPED_TRACE("version " + std::to_string(version) + ", type " + std::to_string(o.type));
            const std::vector<uint8_t> full = WriteRecord(o, version);
            const TrackObject before = MakeLight();
            // Each length short of the full record must fail, including 0. This also covers cuts
            // inside a number or a name, not just between fields.
            for (std::size_t size = 0; size < full.size(); ++size) {
                // A copy of exactly the prefix, so that a read past it is caught.
                const std::vector<uint8_t> prefix(full.begin(), full.begin() + size);
                platform::ByteReader in(prefix);
                TrackObject read = before;
                ASSERT_FALSE(read.Read(in, version)) << "prefix of " << size << " bytes";
                EXPECT_FALSE(in.Ok());
                // A failed read leaves the object as it was.
                EXPECT_EQ(WriteRecord(read, 24), WriteRecord(before, 24));
            }
        }
    }
}

namespace {

// The record read one field at a time, as its layout lists the fields; the
// reader's error text, or empty when the whole record was there.
std::string ReadFieldByField(const std::vector<uint8_t>& bytes, int version)
{
    platform::ByteReader in(bytes);
    uint32_t word = 0;
    uint16_t half = 0;
    std::string text;
    // The first 22 words are the fixed head of 88 bytes. Word 16, at offset 64, is the type and
    // word 21, at offset 84, the sound flags; both steer what follows. Starting at zero means that
    // words never filled in name no sounds and no Top-Crush.
    uint32_t head[22] = {};
    for (uint32_t& value : head)
        in.ReadU32(value);
    // Bit 1 stands for the continuous sound and bit 2 for the impact sound, in the order they are
    // stored. A sound whose bit is clear takes no bytes at all.
    for (uint32_t bit : {1u, 2u})
        if (head[21] & bit)
            version < 4 ? in.ReadFixedString(12, text) : in.ReadCountedString(256, text);
    in.ReadU16(half);
    in.ReadU16(half);
    in.ReadCountedString(256, text);
    if (static_cast<int32_t>(head[16]) == kObjectTopCrush) {
        in.ReadCountedString(256, text);
        for (int i = 0; i < 3; ++i)
            in.ReadU32(word);
    }
    // Each pair gives the first version with a group of words and the number of words in it. The
    // sum over all pairs is 33 words, 132 bytes, which with the 114 bytes before them gives the
    // 246 of a default object at version 24. A new group in the layout needs a new pair here.
    const std::pair<int, int> rungs[] = {{3, 10}, {5, 1}, {6, 1}, {12, 13}, {13, 4}, {14, 1}, {20, 1}, {21, 2}};
    for (const auto& [from, words] : rungs)
        for (int i = 0; i < words && version >= from; ++i)
            in.ReadU32(word);
    // No read above is checked, so after a failure the walk goes on to the end. The result is
    // right as long as the reader keeps the text of its first error.
    return in.Error();
}

// One object of each kind a record tells apart: one with both sounds, a
// light, a fog object and one without sounds.
std::vector<TrackObject> ObjectsOfEachKind()
{
    TrackObject withBothSounds = MakeTopCrush();
    withBothSounds.SetImpactSound("BANG.WAV");
    TrackObject silent;
    silent.SetContinuousSound("");
    silent.SetImpactSound("");
    return {withBothSounds, MakeLight(), MakeFog(), silent};
}

} // namespace

// A cut record fails with the text and at the offset of the first field that
// is not all there, as a field-by-field reader gives them.
TEST(TrackObjectTest, ACutRecordFailsWhereItsFirstMissingFieldBegins)
{
    const std::vector<TrackObject> objects = ObjectsOfEachKind();
    for (int version : {1, 2, 3, 4, 5, 6, 12, 13, 14, 20, 21, 24, 25}) {
        for (const TrackObject& o : objects) {
            SCOPED_TRACE("version " + std::to_string(version) + ", type " + std::to_string(o.type));
            const std::vector<uint8_t> full = WriteRecord(o, version);
            // Checks the plain reader itself on the full record first. If it had fallen out of
            // step with the layout, its error texts for the cut records would mean nothing.
            ASSERT_EQ(ReadFieldByField(full, version), "");
            for (std::size_t size = 0; size < full.size(); ++size) {
                const std::vector<uint8_t> prefix(full.begin(), full.begin() + size);
                const std::string expected = ReadFieldByField(prefix, version);
                ASSERT_FALSE(expected.empty()) << size;
                platform::ByteReader in(prefix);
                TrackObject read;
                ASSERT_FALSE(read.Read(in, version)) << size;
                EXPECT_EQ(in.Error(), expected) << size;
                // A fresh reader is needed because the first one has already failed. Both ways of
                // reading must give the same text, and ReadNew signals the failure with a null
                // pointer.
                platform::ByteReader again(prefix);
                EXPECT_EQ(TrackObject::ReadNew(again, version), nullptr) << size;
                EXPECT_EQ(again.Error(), expected) << size;
            }
            platform::ByteReader in(full);
            const std::unique_ptr<TrackObject> read = TrackObject::ReadNew(in, version);
            ASSERT_NE(read, nullptr) << in.Error();
            EXPECT_TRUE(in.AtEnd());
            // Starts from a filled object on purpose. If Read left an old value in place, the
            // comparison with the object made by ReadNew would show it.
            TrackObject same = MakeTopCrush();
            ASSERT_TRUE(ReadRecord(full, version, same));
            EXPECT_EQ(WriteRecord(*read, 25), WriteRecord(same, 25));
        }
    }
}

TEST(TrackObjectTest, ReadLeavesTheBytesAfterTheRecord)
{
    std::vector<uint8_t> b = WriteRecord(MakeTopCrush(), 14);
    const std::size_t size = b.size();
    // One byte beyond the record stands in for whatever follows it in a larger file. Read must
    // stop at the record's end and leave that byte for the next reader.
    b.push_back(0xAB);
    platform::ByteReader in(b);
    TrackObject read;
    ASSERT_TRUE(read.Read(in, 14));
    EXPECT_EQ(in.Offset(), size);
}

TEST(TrackObjectTest, ReadOverwritesAReusedObject)
{
    const std::vector<uint8_t> b = WriteRecord(TrackObject(), 24);
    TrackObject reused = MakeTopCrush();
    ASSERT_TRUE(ReadRecord(b, 24, reused));
    ExpectSameObject(reused, TrackObject());
    // A version 2 record has no light or fog values, so those of the old object cannot be
    // overwritten from the file. They must go back to the defaults instead.
    std::vector<uint8_t> legacy = WriteRecord(TrackObject(), 2);
    reused = MakeLight();
    ASSERT_TRUE(ReadRecord(legacy, 2, reused));
    ExpectSameObject(reused, TrackObject());
    // Offset 36 is the mass. The patched value shows that the fixed head of an old record is
    // really read, which a record full of defaults could not prove.
    PutF32(legacy, 36, 12.0f);
    ASSERT_TRUE(ReadRecord(legacy, 2, reused));
    EXPECT_EQ(reused.mass, 12.0f);
}

// An object read into the memory of one no longer needed is the object read
// new, whatever the old one held (long names, models, any values), and a cut
// record fails with the same text.
TEST(TrackObjectTest, ReadIntoASpareIsReadingANewObject)
{
    const std::vector<TrackObject> objects = ObjectsOfEachKind();
    // Fills a spare with long names, odd values and set pointers, so that anything a reused object
    // fails to reset differs from a newly made one.
    auto dirtySpare = [](int kind) {
        auto spare = std::make_unique<TrackObject>(kind == 0   ? MakeTopCrush()
                                                   : kind == 1 ? MakeLight()
                                                               : MakeFog());
        spare->SetContinuousSound(std::string(60, 'C'));
        spare->SetImpactSound(std::string(40, 'I'));
        spare->SetCabModelName(std::string(31, 'M'));
        // The object's own address serves as a marker that is not null. It points to no real model
        // and must not be followed; it lets the null checks after the read notice a pointer that
        // was kept.
        spare->SetModel(reinterpret_cast<CTrackModel*>(spare.get()));
        spare->SetCabModel(reinterpret_cast<CTrackModel*>(spare.get()));
        spare->heightAboveGround = 12345;
        spare->checkpointSplit = 9;
        return spare;
    };
    for (int version : {1, 2, 3, 4, 5, 6, 12, 13, 14, 20, 21, 24, 25}) {
        for (const TrackObject& o : objects) {
            SCOPED_TRACE("version " + std::to_string(version) + ", type " + std::to_string(o.type));
            const std::vector<uint8_t> full = WriteRecord(o, version);
            platform::ByteReader freshIn(full);
            const std::unique_ptr<TrackObject> fresh = TrackObject::ReadNew(freshIn, version);
            ASSERT_NE(fresh, nullptr) << freshIn.Error();
            for (int kind = 0; kind < 3; ++kind) {
                std::unique_ptr<TrackObject> spare = dirtySpare(kind);
                // The address is noted before ownership moves into ReadNew, and comparing it later
                // proves that the spare's memory was used again rather than replaced.
                const TrackObject* memory = spare.get();
                platform::ByteReader in(full);
                const std::unique_ptr<TrackObject> read = TrackObject::ReadNew(in, version, std::move(spare));
                ASSERT_NE(read, nullptr) << in.Error();
                EXPECT_EQ(read.get(), memory);
                EXPECT_EQ(in.Offset(), freshIn.Offset());
                ExpectSameObject(*read, *fresh);
                EXPECT_EQ(WriteRecord(*read, 25), WriteRecord(*fresh, 25));
                EXPECT_EQ(read->heightAboveGround, fresh->heightAboveGround);
                EXPECT_EQ(read->GetModel(), nullptr);
                EXPECT_EQ(read->GetCabModel(), nullptr);
            }
            // Steps by one and two in turn, giving 0, 1, 3, 4, 6, 7 and so on. This keeps the run
            // shorter, since ACutRecordFailsWhereItsFirstMissingFieldBegins already tries each
            // length.
            for (std::size_t size = 0; size < full.size(); size += 1 + size % 3) {
                const std::vector<uint8_t> prefix(full.begin(),
                                                  full.begin() + static_cast<std::ptrdiff_t>(size));
                platform::ByteReader alone(prefix);
                EXPECT_EQ(TrackObject::ReadNew(alone, version), nullptr) << size;
                platform::ByteReader in(prefix);
                // The spare is handed over even when the read fails, so each try needs a new one.
                EXPECT_EQ(TrackObject::ReadNew(in, version, dirtySpare(int(size % 3))), nullptr) << size;
                EXPECT_EQ(in.Error(), alone.Error()) << size;
                EXPECT_FALSE(in.Error().empty()) << size;
            }
        }
    }
}
