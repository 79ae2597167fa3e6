#pragma once

// Number text that does not depend on the process locale. The game's files and
// the dialogs always use a '.' decimal point, whatever the user's locale says.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The text printf("%.*f", decimals, value) gives in the "C" locale.
std::string FormatFixed(double value, int decimals);

// A whole number with a space before every group of three digits from the
// right and "-" in front of a negative one: 262144 gives "262 144".
std::string FormatGroupedNumber(long long value);

// A count as the load messages give it, with a comma before every group of
// three digits from the right: 4154 gives "4,154".
std::string FormatCount(unsigned long long value);

// Names as the load messages list them, "A", "A and B", "A, B and C", the
// first `named` of them, the rest counted: "A, B, C and 4 more".
std::string NamedThenCounted(std::span<const std::string> names, std::size_t named);

// A real number read from the start of text as strtod reads it in the "C"
// locale: leading white space, an optional sign, decimal or hexadecimal
// digits with an optional exponent, "inf", "infinity" or "nan". On success
// consumed (when given) is the number of characters used, white space included.
// Nothing parsed gives no value and consumed 0.
std::optional<double> ParseNumberPrefix(std::string_view text, std::size_t* consumed = nullptr);

// A whole text as one number: optional white space around it, nothing else.
std::optional<double> ParseNumber(std::string_view text);

// atof: the number at the start of the text, 0 when there is none.
double AtoF(std::string_view text);

// ASCII-only case mapping; bytes of 0x80 and above pass unchanged.
char AsciiUpper(char c);
char AsciiLower(char c);
std::string AsciiUpper(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Blanks and tabs, the white space of the game's key=value lines.
bool IsBlank(char c);
std::string_view TrimBlanks(std::string_view text);

} // namespace platform
