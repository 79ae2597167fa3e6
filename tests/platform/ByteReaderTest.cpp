/*
 * Pins down the byte layout and failure rules of the reader, the writer and the unaligned endian
 * helpers. Reader tests feed hand-written bytes and check values, offsets and errors; writer tests
 * compare the output with literal bytes, and some read it back. A failed read returns false,
 * leaves its output untouched and puts the reader into a lasting error state that keeps the first
 * message.
 */
#include "platform/ByteReader.h"

#include "platform/Endian.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <vector>

using platform::ByteReader;
using platform::ByteWriter;

namespace {

using Bytes = std::vector<uint8_t>;

} // namespace

TEST(ByteReader, ReadsLittleEndianValues)
{
    const Bytes data = {0x01,                                            // u8
                        0x34, 0x12,                                      // u16
                        0x78, 0x56, 0x34, 0x12,                          // u32
                        0xFE, 0xFF,                                      // s16 -2
                        0xFE, 0xFF, 0xFF, 0xFF,                          // s32 -2
                        0x00, 0x00, 0xC0, 0x3F,                          // f32 1.5
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}; // f64 -2.5
    // The leading single byte puts the later fields at odd offsets: the u16 at 1, the u32 at 3,
    // the f32 at 13 and the f64 at 17. Reads must therefore not depend on alignment.
    ByteReader r(data);
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    int16_t s16 = 0;
    int32_t s32 = 0;
    float f32 = 0;
    double f64 = 0;
    ASSERT_TRUE(r.ReadU8(u8));
    ASSERT_TRUE(r.ReadU16(u16));
    ASSERT_TRUE(r.ReadU32(u32));
    ASSERT_TRUE(r.ReadS16(s16));
    ASSERT_TRUE(r.ReadS32(s32));
    ASSERT_TRUE(r.ReadF32(f32));
    ASSERT_TRUE(r.ReadF64(f64));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(s16, -2);
    EXPECT_EQ(s32, -2);
    // Exact comparison works because 1.5 and -2.5 have exact binary forms.
    EXPECT_EQ(f32, 1.5f);
    EXPECT_EQ(f64, -2.5);
    EXPECT_TRUE(r.AtEnd());
    // The fields add up to 1 + 2 + 4 + 2 + 4 + 4 + 8 = 25 bytes, so a read that consumed too much
    // or too little would show here.
    EXPECT_EQ(r.Offset(), data.size());
    EXPECT_TRUE(r.Ok());
}

// Each kind of read, one byte short, after one byte already read: it must
// fail, name offset 1, leave its output alone and not touch the bytes that lie
// beyond the reader's view.
TEST(ByteReader, EveryReadFailsWhenShortAndReportsWhere)
{
    struct Case
    {
        const char* name;
        // How many bytes the read wants. The loop sizes the storage from it, so it must match what
        // the lambda asks for.
        std::size_t needed;
        // Returns true when something is wrong: the read succeeded, or it failed but changed its
        // output. Each output starts with a value that the data, all 0x11, could not produce.
        std::function<bool(ByteReader&)> read;
    };
    const std::vector<Case> cases = {
        {"u8", 1,
         [](ByteReader& r) {
             uint8_t v = 0xAA;
             return r.ReadU8(v) || v != 0xAA;
         }},
        {"u16", 2,
         [](ByteReader& r) {
             uint16_t v = 0xAAAA;
             return r.ReadU16(v) || v != 0xAAAA;
         }},
        {"u32", 4,
         [](ByteReader& r) {
             uint32_t v = 7;
             return r.ReadU32(v) || v != 7;
         }},
        {"s16", 2,
         [](ByteReader& r) {
             int16_t v = 7;
             return r.ReadS16(v) || v != 7;
         }},
        {"s32", 4,
         [](ByteReader& r) {
             int32_t v = 7;
             return r.ReadS32(v) || v != 7;
         }},
        {"f32", 4,
         [](ByteReader& r) {
             float v = 7;
             return r.ReadF32(v) || v != 7;
         }},
        {"f64", 8,
         [](ByteReader& r) {
             double v = 7;
             return r.ReadF64(v) || v != 7;
         }},
        {"bytes span", 5,
         [](ByteReader& r) {
             uint8_t out[5] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
             bool ok = r.ReadBytes(out);
             // Looking at the first and last byte catches a partial copy from either end.
             return ok || out[0] != 0xAA || out[4] != 0xAA;
         }},
        {"bytes vector", 5,
         [](ByteReader& r) {
             Bytes out = {9};
             return r.ReadBytes(5, out) || out != Bytes{9};
         }},
        {"take", 5,
         [](ByteReader& r) {
             std::span<const uint8_t> out;
             // The span starts empty and must stay so; a shorter view of what is left would count
             // as a failure.
             return r.Take(5, out) || !out.empty();
         }},
        {"skip", 5, [](ByteReader& r) { return r.Skip(5); }},
        {"fixed string", 5,
         [](ByteReader& r) {
             std::string out = "keep";
             return r.ReadFixedString(5, out) || out != "keep";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view ends one byte short; the byte after it is a marker that
        // must never be read.
        Bytes storage(1 + c.needed, 0x11);
        storage.back() = 0xEE;
        // For the u32 case the storage has 5 bytes and the view 4. Skip(1) leaves 3 where 4 are
        // wanted, and the marker sits just where a fourth byte would be read. Starting at offset 1
        // also shows that the error carries the real position and not a constant 0.
        ByteReader r(std::span<const uint8_t>(storage.data(), c.needed));
        ASSERT_TRUE(r.Skip(1));
        EXPECT_FALSE(c.read(r));
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.Error().find("offset 1"), std::string::npos) << r.Error();
    }
}

TEST(ByteReader, FailureIsSticky)
{
    const Bytes data = {1, 2, 3, 4, 5, 6};
    ByteReader r(data);
    uint32_t value = 0;
    ASSERT_TRUE(r.ReadU32(value));
    EXPECT_FALSE(r.ReadU32(value)); // 2 left
    // Still the value of the first read, bytes 1 to 4 in little-endian order; the failed read did
    // not store the two bytes that were left.
    EXPECT_EQ(value, 0x04030201u);
    const std::string first = r.Error();
    EXPECT_NE(first.find("offset 4"), std::string::npos) << first;

    // Bytes were left, and offset 0 is valid, yet nothing works any more and
    // the first error stays.
    uint8_t byte = 0;
    EXPECT_FALSE(r.ReadU8(byte));
    EXPECT_FALSE(r.Seek(0));
    // Even a skip of nothing fails, so a caller may run a series of reads and check Ok once at the
    // end.
    EXPECT_FALSE(r.Skip(0));
    // Fail returns false, which lets a parser report and return in one statement. The first
    // message is kept because it names the real cause.
    EXPECT_FALSE(r.Fail("Another problem"));
    EXPECT_EQ(r.Error(), first);
    EXPECT_FALSE(r.Ok());
}

TEST(ByteReader, FailAppendsOffset)
{
    const Bytes data = {1, 2, 3, 4};
    ByteReader r(data);
    ASSERT_TRUE(r.Skip(3));
    EXPECT_FALSE(r.Fail("Bad tag"));
    // The reader adds the position itself, so callers pass only the reason.
    EXPECT_EQ(r.Error(), "Bad tag at offset 3");
}

TEST(ByteReader, SeekWithinAndOutside)
{
    const Bytes data = {10, 20, 30};
    ByteReader r(data);
    uint8_t v = 0;
    ASSERT_TRUE(r.Seek(2));
    ASSERT_TRUE(r.ReadU8(v));
    EXPECT_EQ(v, 30);
    ASSERT_TRUE(r.Seek(0));
    ASSERT_TRUE(r.ReadU8(v));
    EXPECT_EQ(v, 10);
    // Offset 3 equals the size and is allowed; it only means that nothing is left to read. Offset
    // 4 is the first one refused.
    ASSERT_TRUE(r.Seek(3)); // the end itself
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(r.Ok());

    ASSERT_TRUE(r.Seek(1));
    EXPECT_FALSE(r.Seek(4));
    EXPECT_FALSE(r.Ok());
    // The reader stands at 1 when the seek fails, so the digit 4 in the message must come from the
    // requested target.
    EXPECT_NE(r.Error().find('4'), std::string::npos) << r.Error();
    EXPECT_FALSE(r.ReadU8(v));
}

TEST(ByteReader, CountedStrings)
{
    // L = 4: "ABC" and its NUL, then a marker byte.
    const Bytes data = {4, 'A', 'B', 'C', 0, 0x99};
    struct Case
    {
        // Counts the terminating NUL, as a C buffer would: 4 holds "ABC", 3 keeps only "AB" and 1
        // leaves room for no characters. A short capacity cuts the text but is not an error.
        std::size_t capacity;
        const char* text;
    };
    for (const Case& c : {Case{16, "ABC"}, Case{4, "ABC"}, Case{3, "AB"}, Case{1, ""}}) {
        SCOPED_TRACE(c.capacity);
        ByteReader r(data);
        std::string out = "old";
        ASSERT_TRUE(r.ReadCountedString(c.capacity, out));
        EXPECT_EQ(out, c.text);
        // The characters that did not fit are skipped, never left for the next read.
        EXPECT_EQ(r.Offset(), 5u);
        uint8_t next = 0;
        ASSERT_TRUE(r.ReadU8(next));
        EXPECT_EQ(next, 0x99);
    }

    // The text ends at the first NUL, but all L bytes are consumed.
    const Bytes earlyNul = {4, 'A', 0, 'C', 0};
    ByteReader r(earlyNul);
    std::string out;
    ASSERT_TRUE(r.ReadCountedString(16, out));
    EXPECT_EQ(out, "A");
    EXPECT_TRUE(r.AtEnd());
}

TEST(ByteReader, CountedStringLongerThanData)
{
    const Bytes data = {10, 'A', 'B'};
    ByteReader r(data);
    std::string out = "keep";
    EXPECT_FALSE(r.ReadCountedString(32, out));
    EXPECT_EQ(out, "keep");
    // The length byte at offset 0 was read, and the error is placed where the 10 missing
    // characters should begin. In the empty case below, the length byte itself is missing, hence
    // offset 0.
    EXPECT_NE(r.Error().find("offset 1"), std::string::npos) << r.Error();

    ByteReader empty{std::span<const uint8_t>()};
    EXPECT_FALSE(empty.ReadCountedString(32, out));
    EXPECT_NE(empty.Error().find("offset 0"), std::string::npos) << empty.Error();
}

TEST(ByteReader, FixedStrings)
{
    const Bytes data = {'A', 'B', 0, 'Z', 'C', 'D', 'E', 'F', 0x99};
    ByteReader r(data);
    std::string out;
    ASSERT_TRUE(r.ReadFixedString(4, out)); // padding after the NUL is skipped
    EXPECT_EQ(out, "AB");
    ASSERT_TRUE(r.ReadFixedString(4, out)); // no NUL: the whole field
    EXPECT_EQ(out, "CDEF");
    // Two fields of 4 bytes each; the marker at offset 8 was not looked at as a terminator for the
    // second one.
    EXPECT_EQ(r.Offset(), 8u);
}

TEST(ByteReader, SizedBlocks)
{
    const Bytes data = {3, 0, 0, 0, 7, 8, 9, 0x99};
    {
        ByteReader r(data);
        Bytes out;
        // The limit is inclusive: a block of 3 passes with a limit of 3, and the first refused
        // case fails with 2. The offset afterwards is 4 bytes of size plus 3 of data.
        ASSERT_TRUE(r.ReadSizedBlock(3, out));
        EXPECT_EQ(out, (Bytes{7, 8, 9}));
        EXPECT_EQ(r.Offset(), 7u);
    }
    struct Case
    {
        const char* name;
        Bytes data;
        std::size_t maxSize;
    };
    // Each case breaks a different check. The huge size passes its limit of SIZE_MAX, so only the
    // comparison with the bytes left can refuse it. That comparison must not add the size to the
    // offset in a way that could wrap around.
    const std::vector<Case> refused = {
        {"above the limit", data, 2},
        {"above the bytes left", {4, 0, 0, 0, 7, 8, 9}, 100},
        {"huge size", {0xFF, 0xFF, 0xFF, 0xFF, 1}, SIZE_MAX},
        {"size field cut", {3, 0, 0}, 100},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ByteReader r(c.data);
        Bytes out = {42};
        EXPECT_FALSE(r.ReadSizedBlock(c.maxSize, out));
        EXPECT_EQ(out, Bytes{42});
        EXPECT_FALSE(r.Ok());
        EXPECT_NE(r.Error().find("offset"), std::string::npos) << r.Error();
    }
}

TEST(ByteReaderWriter, NumbersHaveLittleEndianLayout)
{
    ByteWriter w;
    // The argument is wider than the field, and the upper bits are dropped: 0x1AB is written as
    // 0xAB.
    w.WriteU8(0x1AB); // only the low byte
    w.WriteU16(0xABCD);
    w.WriteU32(0x12345678);
    w.WriteS16(-2);
    w.WriteS32(-2);
    w.WriteF32(1.5f);
    w.WriteF64(-2.5);
    w.WriteZeros(2);
    const uint8_t raw[] = {9, 8};
    w.WriteBytes(raw);
    // The same two bytes as above, now preceded by a 32-bit count of 2. WriteBytes adds no prefix.
    w.WriteSizedBlock(raw);
    const Bytes expected = {0xAB,                                           //
                            0xCD, 0xAB,                                     //
                            0x78, 0x56, 0x34, 0x12,                         //
                            0xFE, 0xFF,                                     //
                            0xFE, 0xFF, 0xFF, 0xFF,                         //
                            0x00, 0x00, 0xC0, 0x3F,                         //
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0, //
                            0x00, 0x00,                                     //
                            9,    8,                                        //
                            2,    0,    0,    0,    9,    8};
    EXPECT_EQ(w.Bytes(), expected);
    EXPECT_EQ(w.Size(), expected.size());
}

TEST(ByteReaderWriter, CountedStringLayout)
{
    struct Case
    {
        std::string text;
        // The length byte includes the NUL, so "AB" gives 3 and an empty string is written as 1
        // followed by the NUL.
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"", {1, 0}},
        {"AB", {3, 'A', 'B', 0}},
    };
    for (const auto& c : cases) {
        ByteWriter w;
        w.WriteCountedString(c.text);
        EXPECT_EQ(w.Bytes(), c.expected) << c.text;
    }

    // 254 characters is the most a length byte of text length + 1 can carry.
    for (std::size_t length : {254u, 255u, 300u}) {
        SCOPED_TRACE(length);
        ByteWriter w;
        w.WriteCountedString(std::string(length, 'x'));
        const Bytes& b = w.Bytes();
        // All three lengths give the same size: 1 length byte, 254 characters and the NUL. 254
        // fits exactly, while 255 and 300 are cut. Without the cut the length byte would wrap, 255
        // + 1 giving 0, and a reader would lose its place.
        ASSERT_EQ(b.size(), 256u);
        EXPECT_EQ(b[0], 255);
        EXPECT_EQ(b[254], 'x');
        EXPECT_EQ(b[255], 0);

        ByteReader r(b);
        std::string back;
        ASSERT_TRUE(r.ReadCountedString(256, back));
        EXPECT_EQ(back, std::string(254, 'x'));
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(ByteReaderWriter, FixedStringLayout)
{
    struct Case
    {
        std::string text;
        // The full width of the field, terminator included. "ABC" in 4 just fits, shorter text is
        // filled with zeros, and a width of 0 writes nothing, not even a NUL.
        std::size_t count;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"HELLO", 4, {'H', 'E', 'L', 0}}, // cut to count - 1, always terminated
        {"AB", 5, {'A', 'B', 0, 0, 0}},   {"ABC", 4, {'A', 'B', 'C', 0}}, {"", 2, {0, 0}}, {"AB", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.count));
        ByteWriter w;
        w.WriteFixedString(c.text, c.count);
        EXPECT_EQ(w.Bytes(), c.expected);
    }
}

TEST(ByteReaderWriter, PatchOverwritesInPlace)
{
    ByteWriter w;
    w.WriteU8(0x55);
    w.WriteU32(0); // a size known later
    w.WriteU16(0);
    w.WriteU8(0x66);
    // Patch offsets count from the start of the output: the u32 lies at 1 to 4 and the u16 at 5
    // and 6. The bytes 0x55 and 0x66 on either side show that nothing beyond the fields is
    // touched.
    w.PatchU32(1, 0xAABBCCDD);
    w.PatchU16(5, 0x10203); // only the low 16 bits
    const Bytes expected = {0x55, 0xDD, 0xCC, 0xBB, 0xAA, 0x03, 0x02, 0x66};
    EXPECT_EQ(w.Bytes(), expected);

    // A patch that would run past the end changes nothing and adds nothing.
    w.PatchU32(w.Size() - 3, 0xFFFFFFFF);
    // The output has 8 bytes, so a u16 at 7 would need bytes 7 and 8, one too many. The u32 before
    // it, at 5, is also one byte over, and the one after it begins at the very end, where it must
    // not append.
    w.PatchU16(w.Size() - 1, 0xFFFF);
    w.PatchU32(w.Size(), 0xFFFFFFFF);
    EXPECT_EQ(w.Bytes(), expected);
}

TEST(ByteReaderWriter, ReaderReadsWhatWriterWrote)
{
    ByteWriter w;
    w.WriteS32(-123456);
    w.WriteCountedString("ROCK.RAW");
    w.WriteFixedString("ART", 8);
    const uint8_t block[] = {1, 2, 3};
    w.WriteSizedBlock(block);
    w.WriteF32(-0.25f);
    const Bytes bytes = w.Take();

    // The stream carries no tags, so the reads must come in the order of the writes. The fixed
    // width must also match, 8 on both sides, or all that follows shifts. The limits of 260 and 16
    // only need to be large enough.
    ByteReader r(bytes);
    int32_t s = 0;
    std::string counted, fixed;
    Bytes blockBack;
    float f = 0;
    ASSERT_TRUE(r.ReadS32(s));
    ASSERT_TRUE(r.ReadCountedString(260, counted));
    ASSERT_TRUE(r.ReadFixedString(8, fixed));
    ASSERT_TRUE(r.ReadSizedBlock(16, blockBack));
    ASSERT_TRUE(r.ReadF32(f));
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(s, -123456);
    EXPECT_EQ(counted, "ROCK.RAW");
    EXPECT_EQ(fixed, "ART");
    EXPECT_EQ(blockBack, (Bytes{1, 2, 3}));
    EXPECT_EQ(f, -0.25f);
}

TEST(ByteReaderEndian, UnalignedAccess)
{
    uint8_t b[9] = {0x00, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFE, 0xFD, 0x80};
    EXPECT_EQ(platform::ReadU32LE(b + 1), 0x12345678u);
    EXPECT_EQ(platform::ReadU16LE(b + 5), 0xFEFF);
    // Bytes with the top bit set must not sign-extend into the others.
    EXPECT_EQ(platform::ReadU32LE(b + 5), 0x80FDFEFFu);
    // Runs up to the last byte of the array, so reading more than two bytes would go past its end.
    EXPECT_EQ(platform::ReadU16LE(b + 7), 0x80FD);

    uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    platform::WriteU32LE(out + 1, 0xA1B2C3D4);
    platform::WriteU16LE(out + 5, 0x1FEDC); // only the low 16 bits
    // The writes cover bytes 1 to 4 and 5 to 6. Bytes 0 and 7 keep 0xEE, which shows that neither
    // write spills over, even with 0x1FEDC, whose upper bits are dropped.
    const uint8_t expected[8] = {0xEE, 0xD4, 0xC3, 0xB2, 0xA1, 0xDC, 0xFE, 0xEE};
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(expected)));
}
