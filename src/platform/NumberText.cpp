/*
 * Converts numbers to text and back with results that do not follow the process locale, and does
 * ASCII-only case, comparison and trimming work. Real numbers go through std::to_chars and
 * std::from_chars; a number beyond a double's range is read a second time by strtod_l under a "C"
 * locale. ParseNumber and AtoF rest on ParseNumberPrefix and differ in how they treat trailing
 * text and a missing number.
 */
#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale.h>
#include <stdlib.h>

namespace platform {

std::string FormatFixed(double value, int decimals)
{
    // A negative precision means six decimals, as printf treats it.
    if (decimals < 0)
        decimals = 6;
    // Large enough for any double in fixed notation with the decimals asked for.
    char buffer[400 + 64];
    // The largest double has 309 digits before the point; with a sign, the point and 64 decimals
    // that makes 375 of the buffer's 464 characters.
    if (decimals > 64)
        decimals = 64;
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer, result.ptr);
}

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// from_chars leaves the value alone when the number is out of range; strtod in
// the "C" locale gives the infinity, zero or denormal it stands for.
double OutOfRangeValue(const char* begin, const char* end)
{
    // Made at the first call and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // strtod_l needs a terminated string, which a view's characters need not have; the copy also
    // ends its reading where from_chars stopped.
    std::string copy(begin, end);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The digits of value with the separator before every group of three from the right.
std::string GroupedDigits(unsigned long long value, char separator)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where a multiple of three digits remains: 4154 gets one at i = 1,
        // with three left. The test for i > 0 keeps 262144 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(separator);
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace

std::optional<double> ParseNumberPrefix(std::string_view text, std::size_t* consumed)
{
    if (consumed)
        *consumed = 0;
    std::size_t pos = 0;
    while (pos < text.size() && IsCSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const char* begin = text.data() + pos;
    const char* end = text.data() + text.size();
    // One sign is already taken, and from_chars accepts a minus itself, so "+-5" would otherwise
    // be read as a number.
    if (begin == end || *begin == '-' || *begin == '+')
        return std::nullopt;
    double value = 0.0;

    // Hexadecimal form: "0x" followed by at least one hex digit (or ".digit").
    if (end - begin >= 3 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X') &&
        (IsHexDigit(begin[2]) || (begin[2] == '.' && end - begin >= 4 && IsHexDigit(begin[3])))) {
        // from_chars takes hex digits without their "0x", while strtod needs the prefix to see
        // that they are hex, so OutOfRangeValue is given begin.
        auto result = std::from_chars(begin + 2, end, value, std::chars_format::hex);
        if (result.ec == std::errc() || result.ec == std::errc::result_out_of_range) {
            if (result.ec == std::errc::result_out_of_range)
                value = OutOfRangeValue(begin, result.ptr);
            if (consumed)
                *consumed = static_cast<std::size_t>(result.ptr - text.data());
            return negative ? -value : value;
        }
    }

    // "0x" without a hex digit after it also arrives here and gives 0 with only the "0" consumed.
    auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ptr == begin)
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        value = OutOfRangeValue(begin, result.ptr);
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    if (consumed)
        *consumed = static_cast<std::size_t>(result.ptr - text.data());
    // The sign is applied last, so "-0" gives negative zero.
    return negative ? -value : value;
}

std::optional<double> ParseNumber(std::string_view text)
{
    std::size_t used = 0;
    auto value = ParseNumberPrefix(text, &used);
    if (!value)
        return std::nullopt;
    // Only white space may follow the number: "12 " is accepted and "12a" is not.
    for (std::size_t i = used; i < text.size(); ++i)
        if (!IsCSpace(text[i]))
            return std::nullopt;
    return value;
}

double AtoF(std::string_view text)
{
    return ParseNumberPrefix(text).value_or(0.0);
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = AsciiUpper(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string FormatGroupedNumber(long long value)
{
    const bool negative = value < 0;
    // Negating as unsigned keeps the lowest long long defined, whose magnitude does not fit in the
    // signed type.
    const unsigned long long magnitude =
        negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    return (negative ? "-" : "") + GroupedDigits(magnitude, ' ');
}

std::string FormatCount(unsigned long long value)
{
    return GroupedDigits(value, ',');
}

std::string NamedThenCounted(std::span<const std::string> names, std::size_t named)
{
    const std::size_t shown = std::min(names.size(), named);
    const std::size_t rest = names.size() - shown;
    std::string text;
    // The last name takes " and " only when no count follows; otherwise the names are joined by
    // commas and " and " goes before the count.
    for (std::size_t i = 0; i < shown; ++i)
        text += (i == 0 ? "" : i + 1 == shown && rest == 0 ? " and " : ", ") + names[i];
    if (rest > 0)
        text += " and " + FormatCount(rest) + " more";
    return text;
}

} // namespace platform
