/*
 * Holds number formatting and parsing to what printf and strtod do in the "C" locale, whatever
 * LC_NUMERIC the process has. Tables of inputs drive most tests. The prefix tables go through
 * CheckParses, which compares each row with both the parser and strtod, so a wrong expectation
 * fails just as a wrong parser does. One test switches the process-wide locale through
 * CommaLocale, whose destructor must put it back because the strtod comparisons need a decimal
 * point. The last tests cover letter case limited to ASCII and the grouping of digits.
 */
#include "platform/NumberText.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using platform::AtoF;
using platform::FormatFixed;
using platform::ParseNumber;
using platform::ParseNumberPrefix;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Switches LC_NUMERIC to a locale whose decimal point is a comma, if the
// system has one, and puts the previous setting back on destruction.
class CommaLocale
{
public:
    CommaLocale()
    {
        // A null name only asks for the current setting. The string returned may be overwritten by
        // the next setlocale call, so it is copied into saved_ before the loop tries any name.
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        saved_ = current ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"}) {
            // Setting a locale successfully is not enough: C.UTF-8 may be installed but keeps the
            // point. localeconv describes the locale in force, so it has to be read after
            // setlocale has succeeded, which the order of the && ensures.
            if (std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",") {
                name_ = name;
                return;
            }
        }
        // The last name tried may have been set and then turned down for its decimal point, so the
        // old setting is restored here. name_ stays empty, which makes Active false.
        std::setlocale(LC_NUMERIC, saved_.c_str());
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    // A copy would restore the locale a second time, possibly after other code had changed it
    // again.
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    bool Active() const { return !name_.empty(); }

private:
    std::string saved_;
    std::string name_;
};

// Stricter than == for zeros and looser for NaN: 0.0 and -0.0 count as different, while two NaNs
// count as the same whatever their sign or payload.
bool SameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

struct ParseCase
{
    std::string text;
    std::optional<double> value; // no value: nothing parsed
    // Offset just past the number, with leading white space counted: " \t\n-2.25x" gives 3 + 5 =
    // 8. It is 0 when nothing parsed, even if the text starts with blanks.
    std::size_t consumed;
};

std::string Printable(const std::string& text)
{
    // Keeps failure messages short for the texts with hundreds of digits: one of 401 characters
    // shows as its first 20 and "...(401 chars)".
    return text.size() > 40 ? text.substr(0, 20) + "...(" + std::to_string(text.size()) + " chars)" : text;
}

void CheckParses(const std::vector<ParseCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE("text [" + Printable(c.text) + "]");
        // No row expects 999, so a parser that leaves consumed unwritten fails even where the
        // right answer is 0.
        std::size_t consumed = 999;
        auto value = ParseNumberPrefix(c.text, &consumed);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(value.has_value(), c.value.has_value());
        // The EXPECT checks above do not stop the test, and reading an empty optional is
        // undefined, so the numbers are compared only when both sides have one.
        if (value && c.value) {
            EXPECT_TRUE(SameNumber(*value, *c.value)) << *value << " vs " << *c.value;
        }
        // The table itself must say what strtod says (tests run in the "C" locale).
        char* end = nullptr;
        double expected = std::strtod(c.text.c_str(), &end);
        EXPECT_EQ(static_cast<std::size_t>(end - c.text.c_str()), c.consumed);
        // When strtod converts nothing it returns 0 and leaves end at the start, hence 0.0 stands
        // in for a missing value. AtoF has to agree with that same result.
        EXPECT_TRUE(SameNumber(c.value.value_or(0.0), expected)) << expected;
        EXPECT_TRUE(SameNumber(AtoF(c.text), expected));
    }
}

} // namespace

TEST(NumberText, FormatFixedLikeCPrintf)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    // Rounding works on the stored binary value. -1.25, 0.5 and 1.5 are exact ties and go to the
    // even digit, giving -1.2, 0 and 2; 2.675 is stored slightly below its decimal spelling, so it
    // gives 2.67. A negative zero keeps its sign.
    const Case cases[] = {
        {1.5, 6, "1.500000"},    {200, 2, "200.00"}, {-1.25, 1, "-1.2"},
        {2.675, 2, "2.67"},      {0.5, 0, "0"},      {1.5, 0, "2"},
        {-0.0, 2, "-0.00"},      {1e-7, 3, "0.000"}, {1e20, 1, "100000000000000000000.0"},
        {123.456, 3, "123.456"}, {kInf, 2, "inf"},   {-kInf, 1, "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
    }
    EXPECT_EQ(FormatFixed(kNaN, 2), "nan");
    // The widest double in fixed notation still fits.
    const std::string widest = FormatFixed(std::numeric_limits<double>::max(), 2);
    // The largest double has 309 digits before the point; the point and two decimals add 3, making
    // 312 characters.
    EXPECT_EQ(widest.size(), 309u + 3u);
    EXPECT_EQ(widest.substr(0, 6), "179769");
}

TEST(NumberText, IgnoresCommaDecimalLocale)
{
    // Lives until the test body is left, so the skip and a failed ASSERT, which both return early,
    // still restore the locale.
    CommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP() << "no locale with a comma decimal point is installed (de_DE.UTF-8, fr_FR.UTF-8)";
    // The process really is in a comma locale: the C library now writes "1,5".
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    ASSERT_STREQ(buffer, "1,5");

    EXPECT_EQ(FormatFixed(1.5, 6), "1.500000");
    EXPECT_EQ(FormatFixed(200, 2), "200.00");
    EXPECT_EQ(FormatFixed(-0.125, 3), "-0.125");
    EXPECT_EQ(ParseNumber("1.5"), 1.5);
    // Parsing stops at the comma, and the ",5" left over is not white space, so the whole text is
    // refused. The prefix parser below accepts the same kind of text and reports where it stopped.
    EXPECT_EQ(ParseNumber("1,5"), std::nullopt);
    EXPECT_EQ(AtoF("2.25"), 2.25);
    std::size_t consumed = 0;
    EXPECT_EQ(ParseNumberPrefix("3,75", &consumed), 3.0);
    EXPECT_EQ(consumed, 1u);
}

TEST(NumberText, ParsePrefixLikeStrtod)
{
    // An exponent or hex prefix without digits is given back: "1e+" reads as 1 with one character
    // used, and "0xg" as the single "0". Hex exponents are powers of two, so "0x1p3" is 8, and
    // "0x.8" is 8/16. Overflow and underflow still count as parsed, giving a signed infinity or a
    // signed zero.
    CheckParses({
        {"1.5", 1.5, 3},          {" \t\n-2.25x", -2.25, 8},
        {"+3", 3.0, 2},           {"-0", -0.0, 2},
        {"--5", std::nullopt, 0}, {"+-5", std::nullopt, 0},
        {"-", std::nullopt, 0},   {"", std::nullopt, 0},
        {"   ", std::nullopt, 0}, {"abc", std::nullopt, 0},
        {".", std::nullopt, 0},   {"12abc", 12.0, 2},
        {".5", 0.5, 2},           {"5.", 5.0, 2},
        {"1e", 1.0, 1},           {"1e+", 1.0, 1},
        {"2E3", 2000.0, 3},       {"1,5", 1.0, 1},
        {"0x10", 16.0, 4},        {"0X1a", 26.0, 4},
        {"-0x10", -16.0, 5},      {"0x", 0.0, 1},
        {"0xg", 0.0, 1},          {"0x1p3", 8.0, 5},
        {"0x.8", 0.5, 4},         {"1e500", kInf, 5},
        {"-1e500", -kInf, 6},     {"1e-500", 0.0, 6},
        {"-1e-500", -0.0, 7},     {"1e-310", 1e-310, 6}, // a denormal is a value, not an underflow
        {"0x1p-2000", 0.0, 9},    {"nan", kNaN, 3},
        {"NaN(123)", kNaN, 8},    {"inf", kInf, 3},
        {"-Infinity", -kInf, 9},  {"infx", kInf, 3},
    });
}

// Out of range only by the size of the digits, or against the sign of the
// exponent: what strtod gives follows the magnitude, not the exponent's sign.
TEST(NumberText, OutOfRangeFollowsMagnitude)
{
    // These 403 characters spell 1e-401, far below the smallest denormal, so the result is 0
    // although no exponent is written.
    const std::string tinyDigits = "0." + std::string(400, '0') + "1";
    const std::string hugeDigits = "1" + std::string(400, '0');
    // The value is 1e390, still beyond the largest double of about 1.8e308. Taking the negative
    // exponent as a sign of underflow would wrongly give 0.
    const std::string hugeDespiteExponent = hugeDigits + "e-10";
    CheckParses({
        {"0x1p2000", kInf, 8},
        {"-0x1p2000", -kInf, 9},
        {tinyDigits, 0.0, tinyDigits.size()},
        {hugeDigits, kInf, hugeDigits.size()},
        {hugeDespiteExponent, kInf, hugeDespiteExponent.size()},
    });
}

TEST(NumberText, ParseWholeText)
{
    struct Case
    {
        const char* text;
        std::optional<double> value;
    };
    // Blanks may stand on either side of the number, but anything else left over refuses the text,
    // even a second number as in "1 2". Overflow is a value here: "1e500" gives infinity, not an
    // empty result.
    const Case cases[] = {
        {"7", 7.0},
        {"  7 \t", 7.0},
        {"-0x10", -16.0},
        {"1e500", kInf},
        {"12abc", std::nullopt},
        {"1,5", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"--5", std::nullopt},
        {"1 2", std::nullopt},
        {"inf", kInf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseNumber(c.text), c.value) << "[" << c.text << "]";
    }
    // NaN is unequal to itself, so comparing optionals as the table does would fail even on a
    // right answer.
    auto nan = ParseNumber(" nan ");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(NumberText, AtoFGivesZeroForNoNumber)
{
    // AtoF returns a bare double, so a caller cannot tell these texts from a real zero;
    // ParseNumber makes that difference.
    EXPECT_EQ(AtoF("abc"), 0.0);
    EXPECT_EQ(AtoF(""), 0.0);
    EXPECT_EQ(AtoF("--5"), 0.0);
    EXPECT_EQ(AtoF("12abc"), 12.0);
    EXPECT_EQ(AtoF(" -3.5e1x"), -35.0);
}

TEST(NumberText, AsciiCaseOnly)
{
    EXPECT_EQ(platform::AsciiUpper("rock.raw\xE9\xFF"), "ROCK.RAW\xE9\xFF");
    EXPECT_EQ(platform::AsciiLower('Q'), 'q');
    // In Latin-1 this byte is a capital letter whose small form is 0xE9, yet it must come back
    // unchanged because only A to Z are folded.
    EXPECT_EQ(platform::AsciiLower('\xC9'), '\xC9');
    EXPECT_TRUE(platform::EqualsNoCase("Art\\Rock.Raw", "ART\\ROCK.RAW"));
    EXPECT_FALSE(platform::EqualsNoCase("ROCK", "ROCKS"));
    EXPECT_FALSE(platform::EqualsNoCase("\xE9", "\xC9")); // Latin-1 é and É stay distinct
    EXPECT_TRUE(platform::EqualsNoCase("", ""));
}

TEST(NumberText, CountsGroupTheirDigitsWithCommas)
{
    // 999 and 1000 sit on either side of the first comma. Inner groups keep their leading zeros,
    // as in 1,048,577. The largest 64-bit value needs 20 digits and 6 commas, 26 characters in
    // all.
    const std::pair<unsigned long long, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {4154, "4,154"},
        {65540, "65,540"},
        {1048577, "1,048,577"},
        {18446744073709551615ULL, "18,446,744,073,709,551,615"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(platform::FormatCount(value), text) << value;
    // The waterfall dialog's numbers keep their spaces.
    EXPECT_EQ(platform::FormatGroupedNumber(1048577), "1 048 577");
}
