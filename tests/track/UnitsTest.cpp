/*
 * Checks the conversions between feet, stored positions and heights and dialog text, along with
 * byte access, file extensions, fog slots and music detection. Positions are whole half-feet plus
 * a fraction in 1/256 of one; heights count 128 units to a foot. Most tests run a table of cases
 * through one function and name the failing row with a trace or a streamed value. The functions
 * are called with plain values, and the one process-wide setting touched is LC_NUMERIC, which
 * CommaLocale changes and puts back.
 */
#include "track/Units.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Converting NaN, infinity or an out-of-range double to an integer is undefined in C++, so the
// height conversion must settle on an answer for such inputs itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Taking a string_view lets a caller pass an explicit length and so keep zero bytes inside a blob;
// a bare literal would end at its first zero.
std::vector<uint8_t> Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

// Readable failure messages for the dropped-mist lists; static so that other
// test files may print the type their own way.
static void PrintTo(const DroppedMist& m, std::ostream* os)
{
    *os << "(" << m.waterfall << ", " << m.mist << ")";
}

// ---------------------------------------------------------------------------
// Position and height conversions

TEST(UnitsTest, SplitFixed8RoundsTheFractionAndCarries)
{
    struct Case
    {
        double value;
        int32_t whole;
        int16_t fraction;
    };
    // clang-format off
    const Case cases[] = {
        {0.0, 0, 0},
        {1000.25, 1000, 64},
        {1.5, 1, 128},
        {1.0 / 256, 0, 1},
        {2.998, 2, 255},       // 255.488 + 0.5 stays below 256
        {2.999, 3, 0},         // 255.744 + 0.5 rounds to 256 and carries
        {-0.5, -1, 128},       // the whole part is the floor, the fraction positive
        {-1.0 / 256, -1, 255},
        {-0.001, 0, 0},        // carries from -1 up to 0
        {-3.75, -4, 64},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Both outputs start at a value that no case expects, so an output left unwritten fails
        // the test.
        int32_t whole = 12345;
        int16_t fraction = 12345;
        SplitFixed8(c.value, &whole, &fraction);
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(fraction, c.fraction);
    }
}

// Either output may be null, and the carry must still reach the other: 2.999 gives the whole part
// 3 even when nobody asks for the fraction.
TEST(UnitsTest, SplitFixed8AcceptsMissingOutputs)
{
    int32_t whole = 0;
    int16_t fraction = 0;
    SplitFixed8(2.999, &whole, nullptr);
    EXPECT_EQ(whole, 3);
    SplitFixed8(-0.5, nullptr, &fraction);
    EXPECT_EQ(fraction, 128);
    SplitFixed8(7.25, nullptr, nullptr);

    // -1 ft is -2 half-feet, and a world of 256 cells of 64 half-feet adds 16384, which gives
    // 16382.
    FeetToPosition(-1.0, &whole, nullptr, 256);
    EXPECT_EQ(whole, 16382);
    FeetToPosition(0.625, nullptr, &fraction, 256);
    EXPECT_EQ(fraction, 64);
    FeetToPosition(3.0, nullptr, nullptr, 256);
}

// The clamp comes before the split. Clamping afterwards would turn -0.5, which splits into -1 and
// 128, into 0 and 128 instead of 0 and 0.
TEST(UnitsTest, SplitFixed8ClampedTreatsNegativeAsZero)
{
    struct Case
    {
        double value;
        int32_t whole;
        int16_t fraction;
    };
    const Case cases[] = {
        {-5.3, 0, 0}, {-0.5, 0, 0}, {0.0, 0, 0}, {2.999, 3, 0}, {7.5, 7, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        int32_t whole = 99;
        int16_t fraction = 99;
        SplitFixed8Clamped(c.value, &whole, &fraction);
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(fraction, c.fraction);
    }
}

TEST(UnitsTest, PositionToFeetCountsHalfFeet)
{
    EXPECT_DOUBLE_EQ(PositionToFeet(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(PositionToFeet(2, 0), 1.0);
    EXPECT_DOUBLE_EQ(PositionToFeet(64, 0), 32.0); // one cell
    EXPECT_DOUBLE_EQ(PositionToFeet(1, 128), 0.75);
    // The fraction counts upwards from the whole part even below zero: (-1 + 128 / 256) / 2 =
    // -0.25 ft.
    EXPECT_DOUBLE_EQ(PositionToFeet(-1, 128), -0.25);
    EXPECT_DOUBLE_EQ(PositionToFeet(0, 255), 255.0 / 512.0);
    EXPECT_DOUBLE_EQ(PositionToFeet(16382, 0), 8191.0);
}

TEST(UnitsTest, FeetToPositionWrapsANegativeWholePartOnce)
{
    struct Case
    {
        double feet;
        // The world's size sets what a negative whole part gains, worldCells * 64. The fraction is
        // not touched by the wrap, so it stays in 0..255.
        int worldCells;
        int32_t whole;
        int16_t fraction;
    };
    // clang-format off
    const Case cases[] = {
        {0.0, 256, 0, 0},
        {1.25, 256, 2, 128},
        {8191.0, 256, 16382, 0},
        {-1.0, 256, 16382, 0},     // -2 half-feet + 256 * 64
        {-1.0, 512, 32766, 0},     // -2 half-feet + 512 * 64
        {-0.25, 256, 16383, 128},  // -0.5 half-feet splits as -1 and 128 first
        {-10000.0, 256, -3616, 0}, // -20000 + 16384: wrapped only once
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.feet << " ft on " << c.worldCells << " cells");
        int32_t whole = 12345;
        int16_t fraction = 12345;
        FeetToPosition(c.feet, &whole, &fraction, c.worldCells);
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(fraction, c.fraction);
    }
}

TEST(UnitsTest, FeetToPositionRoundTripsThroughPositionToFeet)
{
    // Every multiple of 1/512 ft is exact in both directions.
    for (int step = 0; step < 4096; step += 7) {
        // The odd stride of 7 reaches all 512 possible fractions of a foot within the 4096 steps.
        // The 100 ft added keep the values clear of zero, where the wrap would break the round
        // trip.
        double feet = step / 512.0 + 100.0;
        int32_t whole = 0;
        int16_t fraction = 0;
        FeetToPosition(feet, &whole, &fraction, 256);
        ASSERT_GE(fraction, 0);
        ASSERT_LT(fraction, 256);
        ASSERT_DOUBLE_EQ(PositionToFeet(whole, fraction), feet) << step;
    }
}

// The byte is the height divided by 256, rounded down, then held to 0..255. 0x1FF (511) gives 1,
// and 0x10000 would give 256 but stops at 255.
TEST(UnitsTest, HeightToByteFloorFloorsAndClamps)
{
    struct Case
    {
        int32_t height;
        int byte;
    };
    const Case cases[] = {
        {0, 0},
        {255, 0},
        {256, 1},
        {0x1FF, 1},
        {0x7F80, 127},
        {0xFF00, 255},
        {0xFFFF, 255},
        {0x10000, 255},
        {0x100000, 255},
        {-1, 0},
        {-256, 0},
        {-0x100000, 0},
        {std::numeric_limits<int32_t>::max(), 255},
        {std::numeric_limits<int32_t>::min(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeightToByteFloor(c.height), c.byte) << c.height;
}

TEST(UnitsTest, ClampBelowTopAndAboveBottom)
{
    struct Below
    {
        // The result is at most top - 1, and the lower limit of 0 is applied last. That order is
        // what makes top 0 answer 0 instead of -1.
        int32_t value, top, result;
    };
    // clang-format off
    const Below below[] = {
        {5, 10, 5},  // already below
        {10, 10, 9}, // equal to the top moves one under it
        {20, 10, 9},
        {-3, 10, 0}, // never negative
        {5, 0, 0},   // top 0 leaves no room: 0 wins over -1
    };
    // clang-format on
    for (const auto& c : below)
        EXPECT_EQ(ClampBelowTop(c.value, c.top), c.result) << c.value << " under " << c.top;

    struct Above
    {
        // The maximum is applied first and bottom + 1 last. With value 5, bottom 10 and maximum 8
        // the result is 11, so it may exceed the maximum; a caller that needs both limits must
        // keep bottom below maximum.
        int32_t value, bottom, maximum, result;
    };
    const Above above[] = {
        {5, 0, 10, 5},
        {20, 0, 10, 10}, // limited to the maximum
        {0, 0, 10, 1},   // equal to the bottom moves one above it
        {-5, 3, 10, 4},
        {5, 10, 8, 11}, // bottom + 1 wins over the maximum
        {0x200000, 0, 0xFFFF, 0xFFFF},
    };
    for (const auto& c : above)
        EXPECT_EQ(ClampAboveBottom(c.value, c.bottom, c.maximum), c.result)
            << c.value << " over " << c.bottom << " max " << c.maximum;
}

TEST(UnitsTest, FeetToHeightUnitsRoundsAndLimits)
{
    struct Case
    {
        double feet;
        int32_t units;
    };
    const Case cases[] = {
        {0.0, 0},
        {1.0, 128},
        {12.5, 1600},
        {200.0, 25600},
        {-2.0, -256},
        {0.5 / 128, 1},  // halves round up
        {-0.5 / 128, 0}, // ... also below zero
        {-1.5 / 128, -1},
        {0.49 / 128, 0},
        {8192.0, 0x100000},
        {1e12, 1000000000},
        {-1e12, -1000000000},
        {kInf, 1000000000},
        {-kInf, -1000000000},
        {kNaN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeetToHeightUnits(c.feet), c.units) << c.feet;
}

// A side is returned when the byte count is the exact square of a power of two from 32 to 1024, at
// one byte per pixel. Other counts give 0, including 2048, which is 64 x 32 and so not square.
TEST(UnitsTest, SquareTextureSideFromByteCount)
{
    struct Case
    {
        std::size_t bytes;
        int side;
    };
    // clang-format off
    const Case cases[] = {
        {32 * 32, 32},
        {4096, 64},
        {128 * 128, 128},
        {65536, 256},
        {512 * 512, 512},
        {1048576, 1024},
        {4194304, 0}, // 2048 x 2048 is too large
        {16 * 16, 0},
        {1000, 0},
        {0, 0},
        {4097, 0},
        {64 * 32, 0},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(SquareTextureSide(c.bytes), c.side) << c.bytes;
}

TEST(UnitsTest, FixedMul16IsASixteenSixteenProduct)
{
    struct Case
    {
        int32_t a, b, product;
    };
    const Case cases[] = {
        {0x10000, 0x10000, 0x10000},         // 1 x 1
        {0x8000, 6 << 16, 3 << 16},          // 0.5 x 6
        {-0x10000, 0x20000, -0x20000},       // -1 x 2
        {-0x18000, -0x18000, 0x24000},       // -1.5 x -1.5 = 2.25
        {100 << 16, 200 << 16, 20000 << 16}, // needs a 64-bit intermediate
        {-(100 << 16), 200 << 16, -(20000 << 16)},
        {-3, 0x8000, -2}, // -1.5 units: the shift floors
        {-1, 1, -1},
        {0x7FFFFFFF, 0x7FFFFFFF, -65536}, // 2^46 - 2^16 cut to 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixedMul16(c.a, c.b), c.product) << c.a << " x " << c.b;
}

// ---------------------------------------------------------------------------
// Height text in dialogs

TEST(UnitsTest, FormatFeetPrintsTwoDecimals)
{
    struct Case
    {
        // Height units, 128 to a foot: -64 prints as "-0.50".
        int32_t value;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {25600, "200.00"},
        {0, "0.00"},
        {-64, "-0.50"},
        {1, "0.01"},  // 0.0078125
        {3, "0.02"},  // 0.0234375
        {-1, "-0.01"},
        {16, "0.12"}, // 0.125 exactly: printf rounds the tie to even
        {80, "0.62"}, // 0.625 exactly
        {0x100000, "8192.00"},
        {1000000000, "7812500.00"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(FormatFeet(c.value), c.text) << c.value;
}

TEST(UnitsTest, ParseFeetAcceptsOneNumberAndClamps)
{
    // Refused text must leave the caller's value as it was, so the loop expects this number back
    // whenever a case has no value.
    constexpr int32_t kUntouched = 12345;
    struct Case
    {
        std::string text;
        std::optional<int32_t> value; // no value: the text is refused
    };
    // A comma is read as a decimal point, which makes "12,5" 12.5 ft, or 1600 units. It also turns
    // "1,5,5" into a number with text left over, and left-over text is refused. Infinity is a
    // valid number here and is clamped, whereas NaN is refused because it has no place in a range.
    const std::vector<Case> cases = {
        {"  12,5 ", 1600},
        {"12.5", 1600},
        {"\t12.5\t", 1600},
        {"200", 25600},
        {"0x10", 2048}, // strtod reads hexadecimal
        {"-5", 0},      // clamped to the minimum
        {"1e12", 0x100000},
        {"inf", 0x100000},
        {"-inf", 0},
        {"1e-400", 0},
        {"12.5x", std::nullopt},
        {"12.5 x", std::nullopt},
        {"12.5\n", std::nullopt}, // only blanks and tabs may follow
        {"1,5,5", std::nullopt},  // "1.5.5"
        {"", std::nullopt},
        {"   \t ", std::nullopt},
        {"abc", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"nan", std::nullopt},
        {"-nan", std::nullopt},
        {"NAN(123)", std::nullopt},
        // Only the first 63 characters count: the letter lies beyond them.
        {"12.5" + std::string(70, ' ') + "x", 1600},
        // ... and a number can be cut by them: 61 blanks leave room for "12".
        {std::string(61, ' ') + "12.5", 12 * 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text [" + c.text + "]");
        int32_t value = kUntouched;
        bool ok = ParseFeet(c.text, 0, 0x100000, value);
        EXPECT_EQ(ok, c.value.has_value());
        EXPECT_EQ(value, c.value.value_or(kUntouched));
    }
}

// The limits are in height units, not feet. "1" is 128 units and is raised to the minimum of 256;
// "-3.5" is -448 and passes, because a minimum below zero allows negative heights.
TEST(UnitsTest, ParseFeetClampsToTheGivenRange)
{
    int32_t value = 0;
    ASSERT_TRUE(ParseFeet("1000", 0, kOrdinaryMaxHeight, value));
    EXPECT_EQ(value, kOrdinaryMaxHeight);
    ASSERT_TRUE(ParseFeet("1", 256, kOrdinaryMaxHeight, value));
    EXPECT_EQ(value, 256);
    ASSERT_TRUE(ParseFeet("-3.5", -1000, 1000, value));
    EXPECT_EQ(value, -448);
}

namespace {

// Switches LC_NUMERIC to a locale whose decimal point is a comma, if the
// system has one, and puts the previous setting back on destruction.
class CommaLocale
{
public:
    // The constructor leaves either a comma locale active or the old setting restored, and Active
    // tells which. Callers must check it before relying on the comma.
    CommaLocale()
    {
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        // The text that setlocale returns may be overwritten by a later call, so it is copied
        // before the loop tries other names.
        saved_ = current ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
            // Accepting the name is not enough: the decimal point is read back to make sure that
            // it really is a comma.
            if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",") {
                active_ = true;
                return;
            }
        }
        // An attempt may have switched to a locale without a comma, so the old one is put back
        // here as well.
        std::setlocale(LC_NUMERIC, saved_.c_str());
    }
    // Runs on each way out of the test, including a skip or a failed ASSERT, so that later tests
    // do not inherit the comma.
    ~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    // A copy would restore the setting a second time, possibly while the first object still needs
    // the comma.
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

} // namespace

TEST(UnitsTest, HeightTextIgnoresACommaDecimalLocale)
{
    CommaLocale locale;
    // GTEST_SKIP returns from the test, so a system without such a locale reports a skip, not a
    // pass.
    if (!locale.Active())
        GTEST_SKIP() << "no locale with a comma decimal point (de_DE.UTF-8, fr_FR.UTF-8) is installed";

    EXPECT_EQ(FormatFeet(25600), "200.00");
    EXPECT_EQ(FormatFeet(-64), "-0.50");
    int32_t value = 0;
    ASSERT_TRUE(ParseFeet("12.5", 0, 0x100000, value));
    EXPECT_EQ(value, 1600);
    // Reset so that the second parse cannot pass on the result of the first.
    value = 0;
    ASSERT_TRUE(ParseFeet("12,5", 0, 0x100000, value));
    EXPECT_EQ(value, 1600);
    EXPECT_FLOAT_EQ(ParseDlgItemFloat("3.5", 0.0f, 0.0f, 10.0f), 3.5f);
}

TEST(UnitsTest, ParseDlgItemFloatFallsBackOnlyForEmptyText)
{
    struct Case
    {
        const char* text;
        // The fallback is returned as it is when the text holds nothing but white space. Other
        // text is read as far as it forms a number, or as 0, and then clamped: "abc" with a range
        // of 1 to 10 gives 1. Unlike ParseFeet, trailing text is ignored and a comma ends the
        // number.
        float fallback, minimum, maximum, result;
    };
    // clang-format off
    const Case cases[] = {
        {"", 7.5f, 0.0f, 1.0f, 7.5f}, // the fallback is not clamped
        {" \t\r\n ", -3.0f, 0.0f, 1.0f, -3.0f},
        {" 3.5 ", 0.0f, 0.0f, 10.0f, 3.5f},
        {"3.5", 0.0f, 0.0f, 10.0f, 3.5f},
        {"20", 0.0f, 0.0f, 10.0f, 10.0f},
        {"-20", 0.0f, -5.0f, 10.0f, -5.0f},
        {"1e10", 0.0f, 0.0f, 10.0f, 10.0f},
        {"2.5kg", 0.0f, 0.0f, 10.0f, 2.5f}, // the number at the start
        {"3,5", 0.0f, 0.0f, 10.0f, 3.0f},   // '.' is the only decimal point
        {"abc", 9.0f, 1.0f, 10.0f, 1.0f},   // reads as 0, then clamped
        {"abc", 9.0f, -1.0f, 10.0f, 0.0f},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text [") + c.text + "]");
        EXPECT_FLOAT_EQ(ParseDlgItemFloat(c.text, c.fallback, c.minimum, c.maximum), c.result);
    }
}

// Comparisons with NaN are false, so a plain minimum and maximum check can let it through. The
// test asks for some number within the limits and does not fix which one.
TEST(UnitsTest, ParseDlgItemFloatKeepsNaNOutOfTheRange)
{
    for (const char* text : {"nan", "-nan", " NaN "}) {
        float v = ParseDlgItemFloat(text, 5.0f, 1.0f, 10.0f);
        EXPECT_FALSE(std::isnan(v)) << text;
        EXPECT_GE(v, 1.0f) << text;
        EXPECT_LE(v, 10.0f) << text;
    }
}

// ---------------------------------------------------------------------------
// Little-endian access

TEST(UnitsTest, LittleEndianAtUnalignedPointers)
{
    std::array<uint8_t, 12> buffer{};
    // The filler shows up any write outside the six bytes meant: offsets 0, 3, 4 and 9 to 11 must
    // still hold 0xAA.
    buffer.fill(0xAA);

    WriteU16LE(buffer.data() + 1, 0x12345678u); // only the low 16 bits
    WriteU32LE(buffer.data() + 5, 0x89ABCDEFu);
    const std::array<uint8_t, 12> expected = {0xAA, 0x78, 0x56, 0xAA, 0xAA, 0xEF,
                                              0xCD, 0xAB, 0x89, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(buffer, expected);

    EXPECT_EQ(ReadU16LE(buffer.data() + 1), 0x5678u);
    EXPECT_EQ(ReadU32LE(buffer.data() + 5), 0x89ABCDEFu);
    // Offset 7 holds AB 89, the upper half of the 32-bit value, lowest byte first. The read at
    // offset 3 below takes two filler bytes and then EF CD, which gives 0xCDEFAAAA.
    EXPECT_EQ(ReadU16LE(buffer.data() + 7), 0x89ABu);
    EXPECT_EQ(ReadU32LE(buffer.data() + 3), 0xCDEFAAAAu);

    // The leading zero puts the reads at offset 1, and a read that starts one byte too early would
    // pick it up.
    const uint8_t high[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadU16LE(high + 1), 0xFFFFu); // no sign extension
    EXPECT_EQ(ReadU32LE(high + 1), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------------------
// File names

TEST(UnitsTest, ReplaceExtensionOfTheFilePartOnly)
{
    struct Case
    {
        std::string path;
        // Given without its dot, which the function adds itself; an empty extension therefore
        // leaves "X.".
        std::string extension;
        std::optional<std::string> result;
    };
    // Both slashes count as separators, and a dot before the last of them belongs to a directory.
    // "MY.TRACKS\\ARENA" thus gains an extension instead of losing ".TRACKS\\ARENA". An empty path
    // has no name to change and gives no result.
    const std::vector<Case> cases = {
        {"DIR/X.RAW", "ACT", "DIR/X.ACT"},
        {"DIR\\X.RAW", "ACT", "DIR\\X.ACT"},
        {"C:\\GAMES\\MY.TRACKS\\ARENA", "POD", "C:\\GAMES\\MY.TRACKS\\ARENA.POD"},
        {"/home/me/v1.2/arena", "pod", "/home/me/v1.2/arena.pod"},
        {"A\\B.C/D", "ACT", "A\\B.C/D.ACT"}, // the later separator counts
        {"A/B.C\\D", "ACT", "A/B.C\\D.ACT"},
        {"X.RAW", "ACT", "X.ACT"},
        {"X", "ACT", "X.ACT"},
        {"X.TAR.GZ", "ACT", "X.TAR.ACT"}, // the last dot
        {"X.", "ACT", "X.ACT"},
        {".RAW", "ACT", ".ACT"},
        {"X.RAW", "", "X."},
        {"", "ACT", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("path [" + c.path + "] ext [" + c.extension + "]");
        EXPECT_EQ(ReplaceExtension(c.path, c.extension), c.result);
    }
}

TEST(UnitsTest, ReplaceExtensionStaysWithinTheSizeLimit)
{
    // "X" + "." + "ACT" + terminator: 6 bytes.
    EXPECT_EQ(ReplaceExtension("X.RAW", "ACT", 6), "X.ACT");
    EXPECT_EQ(ReplaceExtension("X.RAW", "ACT", 5), std::nullopt);
    EXPECT_EQ(ReplaceExtension("X.RAW", "ACT", 1), std::nullopt);
    EXPECT_EQ(ReplaceExtension("X.RAW", "ACT", 0), std::nullopt);
    // The removed extension does not count, only what is kept.
    EXPECT_EQ(ReplaceExtension("X.VERYLONGEXTENSION", "A", 4), "X.A");

    // The default is the 260-byte path limit.
    const std::string fits = std::string(250, 'p') + "/" + std::string(4, 'f'); // 255 kept
    // 255 kept characters, 4 for ".ACT" and the terminator make exactly 260. One more character
    // needs 261 and is refused below, unless the caller raises the limit.
    EXPECT_EQ(ReplaceExtension(fits + ".RAW", "ACT"), fits + ".ACT");
    EXPECT_EQ(ReplaceExtension(fits + "f.RAW", "ACT"), std::nullopt);
    EXPECT_EQ(ReplaceExtension(fits + "f.RAW", "ACT", 261), fits + "f.ACT");
}

// ---------------------------------------------------------------------------
// Fog slots

TEST(UnitsTest, DroppedMistsAreHandedSlotsRoundByRound)
{
    // 62 fog objects leave 2 of 64 slots. Round 0 gives them to the first mists of waterfalls 0
    // and 1, so waterfall 2 already loses its first. Round 1 drops one mist each of waterfalls 0
    // and 2, and rounds 2 and 3 have only waterfall 2 left.
    const int mists[] = {2, 1, 4};
    int total = -1;
    std::vector<DroppedMist> dropped;
    EXPECT_EQ(ListDroppedMistVolumes(62, mists, &total, &dropped, 64), 5);
    EXPECT_EQ(total, 7);
    const std::vector<DroppedMist> expected = {{2, 0}, {0, 1}, {2, 1}, {2, 2}, {2, 3}};
    EXPECT_EQ(dropped, expected);

    // The outputs are optional; the count does not depend on them.
    EXPECT_EQ(ListDroppedMistVolumes(62, mists, nullptr, nullptr, 64), 5);
}

TEST(UnitsTest, DroppedMistsCapEachWaterfallAtFour)
{
    // 5 and 9 count as 4, 0 and -3 as none.
    const int mists[] = {5, 0, -3, 9};
    int total = -1;
    std::vector<DroppedMist> dropped;
    EXPECT_EQ(ListDroppedMistVolumes(64, mists, &total, &dropped, 64), 8);
    // The total is taken after the cap: 4 + 0 + 0 + 4, not the sum of the raw numbers. With all 64
    // slots taken it equals the dropped count.
    EXPECT_EQ(total, 8);
    const std::vector<DroppedMist> expected = {{0, 0}, {3, 0}, {0, 1}, {3, 1},
                                               {0, 2}, {3, 2}, {0, 3}, {3, 3}};
    EXPECT_EQ(dropped, expected);
}

TEST(UnitsTest, DroppedMistsWithFreeOrExhaustedSlots)
{
    struct Case
    {
        int fogObjects;
        std::vector<int> mists;
        int dropped;
        int total;
    };
    // The total counts mists alone, without the fog objects. What is dropped is the excess of both
    // over 64, but never more than the total: 70 objects and 3 mists exceed by 9, yet 3 are
    // dropped.
    const Case cases[] = {
        {0, {}, 0, 0},
        {64, {}, 0, 0},
        {0, std::vector<int>(16, 4), 0, 64}, // exactly the 64 slots
        {0, std::vector<int>(17, 4), 4, 68}, // the last round runs short
        {63, {1}, 0, 1},
        {64, {1}, 1, 1},
        {70, {1, 2}, 3, 3}, // more fog objects than slots: no mist fits
        {1000, {4, 4}, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.fogObjects << " fog objects, " << c.mists.size() << " waterfalls");
        int total = -1;
        std::vector<DroppedMist> dropped;
        // The capacity of 1000 is far above any count here, so the list's size must agree with the
        // returned number.
        EXPECT_EQ(ListDroppedMistVolumes(c.fogObjects, c.mists, &total, &dropped, 1000), c.dropped);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(dropped.size(), static_cast<std::size_t>(c.dropped));
    }

    // 17 waterfalls of 4: round 3 has 13 slots left for 17 waterfalls.
    std::vector<DroppedMist> dropped;
    ListDroppedMistVolumes(0, std::vector<int>(17, 4), nullptr, &dropped, 1000);
    const std::vector<DroppedMist> expected = {{13, 3}, {14, 3}, {15, 3}, {16, 3}};
    EXPECT_EQ(dropped, expected);
}

// A short list holds the first entries in round order, while the return value still reports all 5,
// so a caller can tell that some were left out.
TEST(UnitsTest, DroppedMistsCapacityLimitsTheListNotTheCount)
{
    const int mists[] = {2, 1, 4};
    std::vector<DroppedMist> dropped;
    EXPECT_EQ(ListDroppedMistVolumes(62, mists, nullptr, &dropped, 2), 5);
    const std::vector<DroppedMist> expected = {{2, 0}, {0, 1}};
    EXPECT_EQ(dropped, expected);

    // Emptied first, so that the check below shows that a capacity of 0 added nothing.
    dropped.clear();
    EXPECT_EQ(ListDroppedMistVolumes(62, mists, nullptr, &dropped, 0), 5);
    EXPECT_TRUE(dropped.empty());
}

// ---------------------------------------------------------------------------
// Music blobs

TEST(UnitsTest, DetectMusicFormatFromTheFirstBytes)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        MusicFormat format;
    };
    // The tracker format is the answer when nothing else matches, even for an empty blob. "RIFF"
    // needs 4 bytes and "MUSIC" 5, while "ID3" or an MPEG header counts only once 4 bytes are
    // present. In an MPEG header the second byte must start with three set bits, followed by two
    // version bits other than 01 and two layer bits other than 00: 0xFB is 111 11 01 1 and passes,
    // 0xF9 is 111 11 00 1 and does not.
    const std::vector<Case> cases = {
        {"RIFF header", Bytes(std::string_view("RIFF\x24\0\0\0WAVEfmt ", 16)), kMusicWav},
        {"RIFF alone", Bytes("RIFF"), kMusicWav},
        {"riff lower case", Bytes("riff1234"), kMusicMod},
        {"stock reference", Bytes("MUSIC\\X.WAV"), kMusicStock},
        {"MUSIC alone", Bytes("MUSIC"), kMusicStock},
        {"MUSI, 4 bytes", Bytes("MUSI"), kMusicMod},
        {"Ogg", Bytes(std::string_view("OggS\0\x02", 6)), kMusicOgg},
        {"ID3 tag", Bytes(std::string_view("ID3\x03\0\0", 6)), kMusicMp3},
        {"ID3, 3 bytes", Bytes("ID3"), kMusicMod},
        {"MPEG-1 layer III", {0xFF, 0xFB, 0x90, 0x00}, kMusicMp3},
        {"MPEG-2 layer III", {0xFF, 0xF3, 0x90, 0x00}, kMusicMp3},
        {"MPEG-2.5 layer III", {0xFF, 0xE3, 0x90, 0x00}, kMusicMp3},
        {"MPEG-1 layer I", {0xFF, 0xFF, 0x90, 0x00}, kMusicMp3},
        {"layer 0", {0xFF, 0xE0, 0x90, 0x00}, kMusicMod},
        {"layer 0, version 1", {0xFF, 0xF9, 0x90, 0x00}, kMusicMod},
        {"version 01", {0xFF, 0xEA, 0x90, 0x00}, kMusicMod},
        {"sync bits short", {0xFF, 0xDB, 0x90, 0x00}, kMusicMod},
        {"first byte not 0xFF", {0xFE, 0xFB, 0x90, 0x00}, kMusicMod},
        {"MPEG header, 3 bytes", {0xFF, 0xFB, 0x90}, kMusicMod},
        {"tracker module", Bytes("Extended Module: tune"), kMusicMod},
        {"empty", {}, kMusicMod},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectMusicFormat(c.bytes), c.format) << c.name;
}
