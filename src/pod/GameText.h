#pragma once

// Shared pieces of the game's text files (situation file, level file, texture
// lists): lenient number parsing, comma fields, object-record markers, the
// position and angle lines of objects, and the placeholder texture.

#include "track/TextureEntry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class PodEntryStream;
class TrackObject;

// Decimal digits after optional blanks and sign, up to the first other
// character; 0 when there are none. Values beyond int32 are clamped.
int32_t ParseLenientInt(std::string_view text);
// An ordinary decimal real with an optional exponent; 0 when there is none.
double ParseLenientReal(std::string_view text);
// The length of the real ParseLenientReal reads at the very start of text
// (no blanks before it): a sign, digits with a point, and an exponent when
// digits follow its letter; 0 when there is none. exponent, when given,
// receives where the exponent's letter stands, or npos.
std::size_t LenientRealLength(std::string_view text, std::size_t* exponent = nullptr);
// The text just after the first comma, or the empty end when there is none.
std::string_view NextCommaField(std::string_view text);

// Text of a game file as a message shows it. The files are 8-bit text:
// control bytes and bytes above 0x7E are shown by their codes ("\x0C"), so a
// message says what the file holds and stays valid UTF-8.
std::string ShownBytes(std::string_view text);
// A whole line so shown, quoted and cut after 60 characters; "an empty line"
// when it is empty.
std::string ShownLine(std::string_view line);

// Reads lines until one begins with "********" (true, the line consumed), or
// one begins with "*** " or the entry ends (false, the stream put back to the
// start of that line).
bool SkipToObjectMarker(PodEntryStream& in, std::string& line);

// "%.6f,%.6f,%.6f\r\n" of the object's position in feet (x, y, z), and/or the
// three values as "%.6f" texts.
void FormatObjectPosition(const TrackObject& object, std::string* line, std::array<std::string, 3>* slots);
// "%.6f,%.6f,%.6f\r\n" of the three angles, and/or the heading alone.
void FormatObjectAngles(const TrackObject& object, std::string* line, std::string* heading);

// A 64 x 64 texture of palette index 0 that stands in for one the pod cannot supply.
std::unique_ptr<TextureEntry> MakePlaceholderTexture(std::string_view name);
