// Lenient parsing and small formats shared by the game's text files.

#include "pod/GameText.h"

#include "platform/NumberText.h"
#include "pod/PodArchive.h"
#include "track/TrackObject.h"
#include "track/Units.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int32_t ParseLenientInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int64_t value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + (text[i++] - '0');
        // The sum is 64-bit and pinned to one past INT32_MAX as soon as it passes the limit, so a
        // digit string of any length cannot overflow it.
        if (value > INT32_MAX)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    // Only the positive side needs this: the pinned 2147483648 turned negative is exactly
    // INT32_MIN, so "-9999999999" gives -2147483648 and "9999999999" gives 2147483647.
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// For "-12.5e3," the exponent's letter stands at 5 and the result is 7. A digit on one side of the
// point is enough: "5." and ".5" have length 2, "." has 0.
std::size_t LenientRealLength(std::string_view text, std::size_t* exponent)
{
    const auto isDigit = [&](std::size_t at) {
        return at < text.size() && text[at] >= '0' && text[at] <= '9';
    };
    if (exponent)
        *exponent = std::string_view::npos;
    // Only ordinary decimal notation: hexadecimal, "inf" and "nan" read as their leading digits.
    std::size_t end = 0;
    if (end < text.size() && (text[end] == '-' || text[end] == '+'))
        ++end;
    bool digits = false;
    while (isDigit(end))
        ++end, digits = true;
    if (end < text.size() && text[end] == '.') {
        ++end;
        while (isDigit(end))
            ++end, digits = true;
    }
    if (!digits)
        return 0;
    // The letter counts only when a digit follows it and its optional sign; otherwise end stays
    // before it, so "1e+" has length 1 and exponent stays npos.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < text.size() && (text[e] == '-' || text[e] == '+'))
            ++e;
        if (isDigit(e)) {
            if (exponent)
                *exponent = end;
            while (isDigit(e))
                ++e;
            end = e;
        }
    }
    return end;
}

double ParseLenientReal(std::string_view text)
{
    // Only the first 128 characters are looked at.
    text = text.substr(0, std::min<std::size_t>(text.size(), 128));
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const std::size_t length = LenientRealLength(text.substr(i));
    if (length == 0)
        return 0.0;
    const std::size_t end = i + length;
    // The checked number alone, read as the "C" locale reads it. A number
    // beyond the range of a double is left to the slower general reader,
    // which gives the infinity, zero or denormal strtod gives.
    const bool negative = text[i] == '-';
    // std::from_chars takes no leading plus, so the sign is left out here and put back after the
    // parse.
    const std::size_t digitsStart = text[i] == '-' || text[i] == '+' ? i + 1 : i;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(text.data() + digitsStart, text.data() + end, value);
    if (error != std::errc() || stop != text.data() + end)
        value = platform::ParseNumberPrefix(text.substr(digitsStart, end - digitsStart)).value_or(0.0);
    if (negative)
        value = -value;
    // An infinity from a number too large for a double becomes 0.0, so callers get a finite value
    // whatever the text holds.
    return std::isfinite(value) ? value : 0.0;
}

std::string_view NextCommaField(std::string_view text)
{
    const std::size_t comma = text.find(',');
    // Without a comma the result is an empty view at the end of text, so stepping on through
    // missing fields keeps giving empty fields.
    return comma == std::string_view::npos ? text.substr(text.size()) : text.substr(comma + 1);
}

std::string ShownBytes(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string ShownLine(std::string_view line)
{
    if (line.empty())
        return "an empty line";
    constexpr std::size_t kShownLength = 60;
    // The cut is made before the bytes are spelled out, so 60 counts bytes of the file and no code
    // such as "\x0C" is split.
    std::string text = "\"" + ShownBytes(line.substr(0, std::min(line.size(), kShownLength)));
    if (line.size() > kShownLength)
        text.append("...");
    text.push_back('"');
    return text;
}

bool SkipToObjectMarker(PodEntryStream& in, std::string& line)
{
    for (;;) {
        // Taken before each read, because both ways of returning false must put the stream back to
        // the start of the line just tried.
        const uint64_t start = in.Tell();
        if (!in.ReadLine(line)) {
            in.Seek(start);
            return false;
        }
        if (line.rfind("********", 0) == 0)
            return true;
        // The blank after three asterisks keeps this apart from the object marker, whose fourth
        // character is another asterisk.
        if (line.rfind("*** ", 0) == 0) {
            in.Seek(start);
            return false;
        }
    }
}

namespace {

std::string Real6(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

} // namespace

void FormatObjectPosition(const TrackObject& object, std::string* line, std::array<std::string, 3>* slots)
{
    const float x = static_cast<float>(PositionToFeet(object.x, object.xFraction));
    const float z = static_cast<float>(PositionToFeet(object.z, object.zFraction));
    // Height counts in steps of 2 feet plus fractions of 1/128 foot: y = 5 with yFraction = 64
    // gives 10.500000.
    const float y = static_cast<float>(object.yFraction) / 128.0f + static_cast<float>(object.y) * 2.0f;
    const std::string values[3] = {Real6(x), Real6(y), Real6(z)};
    if (line)
        *line = values[0] + "," + values[1] + "," + values[2] + "\r\n";
    if (slots)
        for (int i = 0; i < 3; ++i)
            (*slots)[static_cast<std::size_t>(i)] = values[i].substr(0, 31);
}

void FormatObjectAngles(const TrackObject& object, std::string* line, std::string* heading)
{
    if (line)
        *line = Real6(object.theta) + "," + Real6(object.phi) + "," + Real6(object.psi) + "\r\n";
    if (heading)
        *heading = Real6(object.psi).substr(0, 31);
}

std::unique_ptr<TextureEntry> MakePlaceholderTexture(std::string_view name)
{
    auto texture = std::make_unique<TextureEntry>();
    // One byte per pixel; the size has to match the width and height given to Set.
    const std::vector<uint8_t> pixels(64 * 64, 0);
    texture->Set(name, 64, 64, pixels.data());
    texture->placeholder = true;
    return texture;
}
