/*
 * Turns a vegetation's planting rules into key=value text and reads such text back. WriteRules
 * appends one line a key, with class and entry keys built by ClassKey. ParseRules walks the lines,
 * sets the plain values on the vegetation at once and gathers the class lines of each layer in a
 * LayerText, which BuildLayer turns into the class list after the last line. Reading is lenient:
 * what can't be used is counted in the RulesReading and the rest still applies. The reader also
 * relies on the writer's key spelling, field order and words to report repeated keys and odd entry
 * lines, so a change to the format must be made on both sides.
 */
#include "vegetation/VegetationRules.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

namespace {

// No single formatted piece of the text may be longer than this.
constexpr std::size_t kMaxPieceLength = 1023;
// Larger than the written field count, so a line with a few fields too many still shows a
// differing count and can be reported.
constexpr int kMaxEntryFields = 24;
// The fields of an entry line as the writer writes it.
constexpr int kWrittenEntryFields = 15;
// The reader's upper bound for a weight; the writer puts out the weight as it stands.
constexpr int kMaxEntryWeight = 1000000;

// Every layer but the tree layer gets 'g'; ParseRules maps the same two letters back to layers.
char LayerLetter(int layer)
{
    return layer == kTreeLayer ? 'v' : 'g';
}

// The text as it goes into the rules: control characters become spaces (a
// CR or LF would break the line), cut to maxLength characters.
std::string CleanName(std::string_view text, std::size_t maxLength)
{
    // Cutting comes first, but the order is free: each control character is replaced by exactly
    // one space, so the length doesn't change.
    std::string name(text.substr(0, std::min(text.size(), maxLength)));
    // Without the cast, bytes from 128 up would be negative where char is signed, and accented
    // letters would turn into spaces.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32)
            c = ' ';
    return name;
}

// printf's "%g" in the "C" locale.
std::string FormatG(double value)
{
    // Six significant digits with sign, point and exponent fit easily in 64 characters. to_chars
    // ignores the locale, so the decimal sign can't become a comma, which would split an entry
    // field in two. Digits past the sixth are lost: 0.1234567 is written as 0.123457.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

// Filled from the last digit backwards over a text of zeros, so short values keep their leading
// zeros: 0x1A2B gives "00001A2B".
std::string FormatHex8(uint32_t value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return text;
}

// Key and value go in unchecked, so free text must have passed through CleanName first; a line
// break inside a value would start a new line for the reader. The 3 reserved characters are the
// equals sign, CR and LF.
void AppendLine(std::string& out, std::string_view key, std::string_view value)
{
    std::string line;
    line.reserve(key.size() + value.size() + 3);
    line.append(key).append("=").append(value).append("\r\n");
    if (line.size() > kMaxPieceLength)
        line.resize(kMaxPieceLength);
    out += line;
}

// Also used while reading, so that the keys in the reading's report and those in the text are
// spelled alike.
std::string ClassKey(int layer, int index, std::string_view field)
{
    std::string key(1, LayerLetter(layer));
    key += '.';
    key += std::to_string(index);
    key += '.';
    key += field;
    return key;
}

// The order of the fields is the format: ParseEntryLine and kWordFields address them by position,
// counting from 0 at the model, and kWrittenEntryFields is their number. A new field belongs at
// the end, with all three brought into line.
std::string EntryText(const VegetationEntry& entry)
{
    static const char* const kCollide[] = {"none", "trunk", "model"};
    // A value outside the three known ones is written as "none", which also keeps the index inside
    // kCollide.
    const int collide = entry.collide >= 0 && entry.collide <= 2 ? entry.collide : 0;
    std::string text = CleanName(entry.model, kMaxVegetationNameLength);
    auto field = [&](std::string_view value) {
        text += ',';
        text += value;
    };
    field(std::to_string(entry.weight));
    field(FormatG(entry.scaleMin));
    field(FormatG(entry.scaleMax));
    field(entry.randomRotation ? "rot" : "norot");
    field(kCollide[collide]);
    field(FormatG(entry.trunkDiameterFt));
    field(FormatG(entry.trunkHeightFt));
    field(FormatG(entry.sinkFt));
    field(std::to_string(entry.detail));
    field(entry.castShadow ? "shadow" : "noshadow");
    field(FormatG(entry.maxSlopeDeg));
    field(CleanName(entry.farModel, kMaxVegetationNameLength));
    // False is written as an empty field, not left out, so that the cross-fade word stays in
    // position 14 and the line keeps its 15 fields.
    field(entry.facing ? "facing" : "");
    field(entry.crossFade ? "crossfade" : "nocrossfade");
    return text;
}

// Leading spaces and tabs; trailing spaces, tabs, CR and LF.
std::string_view Trim(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    std::size_t end = text.size();
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

// A wider set than Trim strips: vertical tab and form feed count too. Comparing characters
// directly also avoids the C library's trouble with negative char values.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The -1 doubles as the end-of-number mark for ReadUnsigned.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A signed decimal integer at the start of the text (leading white space
// skipped, reading stops at the first non-digit), saturated to the range of
// long long; consumed is 0 when there is no number.
long long ReadInteger(std::string_view text, std::size_t* consumed = nullptr)
{
    std::size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    const std::size_t digitsStart = pos;
    long long value = 0;
    // Below this limit, ten times the value plus 9 still fits in a long long. Once the value
    // reaches it, further digits are passed over without being added, so the number stays huge and
    // the callers' clamps bring it to their bounds.
    constexpr long long kLimit = std::numeric_limits<long long>::max() / 10 - 9;
    while (pos < text.size() && IsDigit(text[pos])) {
        if (value < kLimit)
            value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    // The count includes leading white space and the sign, so a caller can go on reading right
    // there. A lone "-" has no digits and gives 0.
    if (consumed)
        *consumed = pos > digitsStart ? pos : 0;
    // The value is zero or more here, so negating it can't overflow.
    return negative ? -value : value;
}

// Text without a number reads as 0 and is then clamped: a weight of "abc" becomes 1, because its
// minimum is 1. The minimum must not exceed the maximum.
int ReadClamped(std::string_view text, int minimum, int maximum)
{
    return static_cast<int>(std::clamp<long long>(ReadInteger(text), minimum, maximum));
}

// Whether nothing but white space follows the first used characters.
bool OnlySpaceFrom(std::string_view text, std::size_t used)
{
    for (std::size_t i = used; i < text.size(); ++i)
        if (!IsSpace(text[i]))
            return false;
    return true;
}

// "12" and "12 " pass; "12x", "1.5" and an empty text don't. The value itself is dropped, since
// only the form is asked for.
bool WholeInteger(std::string_view text)
{
    std::size_t used = 0;
    ReadInteger(text, &used);
    return used > 0 && OnlySpaceFrom(text, used);
}

bool WholeFloat(std::string_view text)
{
    return platform::ParseNumber(text).has_value();
}

// An unsigned 32-bit number as strtoul reads it: an optional sign (a minus
// negates the value modulo 2^32), then digits; too large a value saturates.
// whole tells whether the text is that number and nothing more.
uint32_t ReadUnsigned(std::string_view text, int base, bool& whole)
{
    std::size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        negative = text[pos++] == '-';
    // The prefix is skipped only when a hex digit follows it. A bare "0x" therefore reads as the
    // number 0 with an "x" left over, and whole becomes false.
    if (base == 16 && pos + 2 < text.size() && text[pos] == '0' &&
        (text[pos + 1] == 'x' || text[pos + 1] == 'X') && HexDigit(text[pos + 2]) >= 0)
        pos += 2;
    uint64_t value = 0;
    bool overflow = false;
    const std::size_t digitsStart = pos;
    for (; pos < text.size(); ++pos) {
        const int digit = base == 16 ? HexDigit(text[pos]) : (IsDigit(text[pos]) ? text[pos] - '0' : -1);
        if (digit < 0)
            break;
        // The value is at most 0xFFFFFFFF before this step, so times 16 plus 15 stays far inside
        // 64 bits.
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // The loop runs on after an overflow, so that pos passes the remaining digits and whole is
        // judged on what follows the number.
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    whole = pos > digitsStart && OnlySpaceFrom(text, pos);
    // Saturation wins over the minus sign, while "-1" in range gives 0xFFFFFFFF. Text without
    // digits gives 0, so the caller's old value is not kept as it is in ReadFloat.
    if (overflow)
        return 0xFFFFFFFFu;
    const uint32_t result = static_cast<uint32_t>(value);
    return negative ? static_cast<uint32_t>(0u - result) : result;
}

// A float as atof reads it. Infinities and NaN would poison the planting's
// arithmetic, so they leave the current value.
void ReadFloat(std::string_view text, float& value)
{
    const double number = platform::AtoF(text);
    if (!std::isfinite(number))
        return;
    // Converting a double beyond float's range is undefined in C++, so a number such as 1e39
    // leaves the current value too.
    const double limit = std::numeric_limits<float>::max();
    if (number > limit || number < -limit)
        return;
    value = static_cast<float>(number);
}

// sscanf's "%d , %d , %d": three integers, white space allowed around the commas.
bool ReadRgb(std::string_view text, std::array<uint8_t, 3>& rgb)
{
    // The numbers are gathered here first, so rgb stays untouched when the text turns out to be
    // malformed.
    std::array<long long, 3> values{};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            while (pos < text.size() && IsSpace(text[pos]))
                ++pos;
            if (pos >= text.size() || text[pos] != ',')
                return false;
            ++pos;
        }
        std::size_t used = 0;
        // ReadInteger skips the white space after a comma itself, so the loop above only has to
        // skip what stands before one. Its count is relative to the substring and is added to pos.
        values[static_cast<std::size_t>(i)] = ReadInteger(text.substr(pos), &used);
        if (used == 0)
            return false;
        pos += used;
    }
    // Out-of-range parts are clamped, not refused: "300,-5,12" gives 255, 0, 12.
    for (std::size_t i = 0; i < 3; ++i)
        rgb[i] = static_cast<uint8_t>(std::clamp<long long>(values[i], 0, 255));
    return true;
}

// Digits at the start of the key, ending at the first non-digit or once the
// value passes 999; consumed 0 when there is no digit.
int ReadIndex(std::string_view text, std::size_t& consumed)
{
    // Stopping past 999 keeps the value from overflowing: "12345" gives 1234 with 4 characters
    // consumed. Leading zeros are accepted, so "001" is index 1.
    int value = 0;
    consumed = 0;
    while (consumed < text.size() && IsDigit(text[consumed]) && value <= 999)
        value = value * 10 + (text[consumed++] - '0');
    return value;
}

// An entry line's fields, split at commas into at most kMaxEntryFields
// (commas beyond the last stay in it), each trimmed.
using EntryFields = std::array<std::string_view, kMaxEntryFields>;

// Returns at least 1, since even an empty text has one empty field, and "a," has two. The fields
// are views into text, so the text must outlive them.
int SplitEntryFields(std::string_view text, EntryFields& fields)
{
    int count = 0;
    std::size_t start = 0;
    while (true) {
        // With 23 fields stored the search is skipped, and the last field takes the whole rest,
        // which bounds the array index.
        const std::size_t comma =
            count + 1 < kMaxEntryFields ? text.find(',', start) : std::string_view::npos;
        if (comma == std::string_view::npos) {
            fields[static_cast<std::size_t>(count++)] = Trim(text.substr(start));
            return count;
        }
        fields[static_cast<std::size_t>(count++)] = Trim(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// The words the writer writes into an entry line's word fields.
struct WordField
{
    // The position in EntryText's order, with the model at 0.
    int field;
    std::array<const char*, 3> words; // null after the last
};
// Keep these in ascending field order: CountUnknownWords stops at the first one beyond the line's
// end.
constexpr WordField kWordFields[] = {
    {4, {"rot", "norot", nullptr}},
    {5, {"none", "trunk", "model"}},
    {10, {"shadow", "noshadow", nullptr}},
    {13, {"facing", nullptr, nullptr}},
    {14, {"crossfade", "nocrossfade", nullptr}},
};

// Counts the word fields of an entry line that hold a word the writer never
// writes there; the first one's field number goes to first.
int CountUnknownWords(const EntryFields& fields, int fieldCount, int& first)
{
    // An empty field counts as known, as the writer itself leaves field 13 empty when facing is
    // off. Case is ignored, as in ParseEntryLine. first is written only when an unknown word is
    // found.
    int unknown = 0;
    for (const WordField& word : kWordFields) {
        if (word.field >= fieldCount)
            break;
        const std::string_view value = fields[static_cast<std::size_t>(word.field)];
        if (value.empty() || std::any_of(word.words.begin(), word.words.end(), [&](const char* known) {
                return known && platform::EqualsNoCase(value, known);
            }))
            continue;
        if (unknown++ == 0)
            first = word.field;
    }
    return unknown;
}

// What the lines of one layer have set so far. Classes and entries sit in slots by their number,
// so their lines may come in any order and with gaps.
struct LayerText
{
    // Only a lower bound for the number of classes; BuildLayer also goes by the highest index met.
    int declaredCount = 0;
    int highestIndex = -1;
    std::array<VegetationClass, kMaxVegetationClasses> classes;
    // Set once a class has had a line and so been given its defaults by ResetClass.
    std::array<bool, kMaxVegetationClasses> met{};
    std::array<std::array<std::optional<VegetationEntry>, kMaxVegetationEntries>, kMaxVegetationClasses>
        entries;
};

// Each class field sets what it names; the result is the field as the writer
// spells it ("perTile", "entry.2"), or nothing when the line set nothing.
std::optional<std::string> ReadClassField(LayerText& parsed, int layer, int index, std::string_view field,
                                          std::string_view value, RulesReading& reading)
{
    // ReadLayerKey has already checked the index and reset the class, so each field only
    // overwrites its own default. The layer isn't checked against the field: a grass class accepts
    // a spacing too.
    VegetationClass& target = parsed.classes[static_cast<std::size_t>(index)];
    auto countNumber = [&](bool whole) {
        if (!whole)
            ++reading.numbersWithText;
    };
    if (field == "rgb") {
        std::array<uint8_t, 3> rgb{};
        if (!ReadRgb(value, rgb)) {
            ++reading.linesNotUnderstood;
            return std::nullopt;
        }
        target.rgb = rgb;
        // Text after the third number.
        const std::size_t last = value.rfind(',');
        // A colour followed by text, such as "10,20,30 px", is still used but counted.
        countNumber(last != std::string_view::npos && WholeInteger(value.substr(last + 1)));
        return "rgb";
    }
    if (field == "name") {
        target.name = std::string(value.substr(0, kMaxVegetationClassNameLength));
        return "name";
    }
    if (field == "spacing") {
        ReadFloat(value, target.spacingFt);
        countNumber(WholeFloat(value));
        return "spacing";
    }
    if (field == "density") {
        target.density = ReadClamped(value, 0, 100);
        countNumber(WholeInteger(value));
        return "density";
    }
    // Field names are compared in lower case because ParseRules lowers the whole key; the returned
    // name has the writer's capitals again, so that repeats are matched by one spelling.
    if (field == "pertile") {
        target.perTile = ReadClamped(value, 0, kMaxClumpsPerTile);
        countNumber(WholeInteger(value));
        return "perTile";
    }
    if (!field.starts_with("entry.")) {
        ++reading.linesNotUnderstood;
        return std::nullopt;
    }
    std::size_t used = 0;
    const int entryIndex = ReadIndex(field.substr(6), used);
    std::optional<VegetationEntry> entry;
    // An index out of range and a line without a model name both leave the entry empty and end up
    // counted as not understood; an entry stored earlier in that slot stays.
    if (used > 0 && entryIndex < kMaxVegetationEntries)
        entry = ParseEntryLine(value, layer, &reading.numbersWithText);
    if (!entry) {
        ++reading.linesNotUnderstood;
        return std::nullopt;
    }
    // A second line for the same entry replaces the first as a whole; the two are not merged field
    // by field.
    parsed.entries[static_cast<std::size_t>(index)][static_cast<std::size_t>(entryIndex)] = std::move(*entry);
    // Rebuilt from the number, so "entry.01" and "entry.1" are known as the same key.
    const std::string entryField = "entry." + std::to_string(entryIndex);
    EntryFields fields;
    const int fieldCount = SplitEntryFields(value, fields);
    if (fieldCount != kWrittenEntryFields) {
        reading.entriesOffFields.push_back(ClassKey(layer, index, entryField));
    } else {
        // Only where the fields stand where the writer puts them: a line
        // whose fields moved is told of as such.
        int first = -1;
        const int unknown = CountUnknownWords(fields, fieldCount, first);
        // Tested before the total is raised below, so the key and field kept are those of the
        // first such line in the whole text.
        if (unknown > 0 && reading.unknownWords == 0) {
            reading.firstUnknownWordKey = ClassKey(layer, index, entryField);
            reading.firstUnknownWordField = first;
        }
        reading.unknownWords += unknown;
    }
    return entryField;
}

// The key of what the line set, as the writer spells it ("v.0.entry.1"), or
// nothing when it set nothing.
std::optional<std::string> ReadLayerKey(LayerText& parsed, int layer, std::string_view rest,
                                        std::string_view value, RulesReading& reading)
{
    if (rest == "count") {
        parsed.declaredCount = ReadClamped(value, 0, kMaxVegetationClasses);
        if (!WholeInteger(value))
            ++reading.numbersWithText;
        return std::string(1, LayerLetter(layer)) + ".count";
    }
    std::size_t used = 0;
    const int index = ReadIndex(rest, used);
    // The length test must stand before rest[used], which would otherwise read past the end for a
    // key like "v.3".
    if (used == 0 || used >= rest.size() || rest[used] != '.' || index >= kMaxVegetationClasses) {
        ++reading.linesNotUnderstood;
        return std::nullopt;
    }
    const std::size_t slot = static_cast<std::size_t>(index);
    // Defaults go in only at the first line for this class; doing it on each line would wipe what
    // earlier lines had set.
    if (!parsed.met[slot]) {
        parsed.met[slot] = true;
        ResetClass(parsed.classes[slot]);
    }
    // Raised before the field is read, so even a lone "v.0.colour=5", which sets nothing, makes
    // class 0 exist.
    parsed.highestIndex = std::max(parsed.highestIndex, index);
    const std::optional<std::string> field =
        ReadClassField(parsed, layer, index, rest.substr(used + 1), value, reading);
    if (!field)
        return std::nullopt;
    return ClassKey(layer, index, *field);
}

std::vector<VegetationClass> BuildLayer(LayerText& parsed)
{
    // A count of 3 with only class 0 described gives three classes; a count of 2 with class 4
    // described gives five.
    const int count = std::max(parsed.highestIndex + 1, parsed.declaredCount);
    std::vector<VegetationClass> classes;
    classes.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        const std::size_t slot = static_cast<std::size_t>(index);
        VegetationClass vegetationClass;
        // An index no line mentioned yields a plain default-constructed class, which keeps the
        // later classes at their own numbers.
        if (parsed.met[slot])
            vegetationClass = std::move(parsed.classes[slot]);
        // The entries come from the slots alone. Gaps close here: entries 0 and 3 become 0 and 1
        // and are written back under those numbers. Classes and entries are moved out, so parsed
        // is spent afterwards.
        vegetationClass.entries.clear();
        for (auto& entry : parsed.entries[slot])
            if (entry)
                vegetationClass.entries.push_back(std::move(*entry));
        classes.push_back(std::move(vegetationClass));
    }
    return classes;
}

} // namespace

// Appends to out without clearing it. The vegetation is only read.
void WriteRules(std::string& out, const CVegetation& vegetation, std::string_view worldName)
{
    static const char* const kMaskKey[] = {"vMask", "gMask"};
    static const char* const kCrcKey[] = {"vMaskCRC", "gMaskCRC"};
    static const char* const kSuffix[] = {"_V", "_G"};

    const std::string world = CleanName(worldName, kMaxVegetationNameLength);
    AppendLine(out, "seed", std::to_string(vegetation.seed));
    for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
        // A layer without a mask gets no mask line at all, but its checksum line is written either
        // way.
        if (vegetation.HasMask(layer)) {
            const std::string& tag = vegetation.GetMaskTag(layer);
            // A world called "Alpha" with no tag gives ART\ALPHA_V.PNG for the trees. The name is
            // cleaned again below because the tag hasn't been.
            std::string name = "ART\\" + world + kSuffix[layer] + (tag.empty() ? std::string(".PNG") : tag);
            name = CleanName(platform::AsciiUpper(name), kMaxVegetationNameLength);
            AppendLine(out, kMaskKey[layer], name);
        }
        AppendLine(out, kCrcKey[layer], FormatHex8(vegetation.maskCrc[static_cast<std::size_t>(layer)]));
    }
    AppendLine(out, "corridorFt", FormatG(vegetation.corridorFt));
    AppendLine(out, "objectMarginFt", FormatG(vegetation.objectMarginFt));

    for (int layer = 0; layer < kVegetationLayerCount; ++layer) {
        const auto& classes = vegetation.classes[static_cast<std::size_t>(layer)];
        // Written even for an empty layer, and ahead of its classes, so trailing classes are still
        // counted on reading.
        AppendLine(out, std::string(1, LayerLetter(layer)) + ".count", std::to_string(classes.size()));
        for (std::size_t i = 0; i < classes.size(); ++i) {
            const VegetationClass& c = classes[i];
            const int index = static_cast<int>(i);
            AppendLine(out, ClassKey(layer, index, "rgb"),
                       std::to_string(c.rgb[0]) + "," + std::to_string(c.rgb[1]) + "," +
                           std::to_string(c.rgb[2]));
            AppendLine(out, ClassKey(layer, index, "name"), CleanName(c.name, kMaxVegetationClassNameLength));
            if (layer == kTreeLayer) {
                AppendLine(out, ClassKey(layer, index, "spacing"), FormatG(c.spacingFt));
                AppendLine(out, ClassKey(layer, index, "density"), std::to_string(c.density));
            } else {
                AppendLine(out, ClassKey(layer, index, "perTile"), std::to_string(c.perTile));
            }
            for (std::size_t m = 0; m < c.entries.size(); ++m)
                AppendLine(out, ClassKey(layer, index, "entry." + std::to_string(m)),
                           EntryText(c.entries[m]));
        }
    }
}

// Starts from the layer's defaults and lets each filled field override one of them, so short lines
// work: "oak,5" sets the model and weight only. Without a model name there is no entry.
// numbersWithText may be null; otherwise it is added to, not reset.
std::optional<VegetationEntry> ParseEntryLine(std::string_view text, int layer, int* numbersWithText)
{
    EntryFields fields;
    const int fieldCount = SplitEntryFields(text, fields);
    auto has = [&](int i) { return i < fieldCount && !fields[static_cast<std::size_t>(i)].empty(); };
    auto field = [&](int i) { return fields[static_cast<std::size_t>(i)]; };

    if (!has(0))
        return std::nullopt;
    if (numbersWithText) {
        // These positions hold whole numbers and the next list holds fractions. A malformed one is
        // only counted here; the reading below still takes what it can from it.
        for (int i : {1, 9})
            if (has(i) && !WholeInteger(field(i)))
                ++*numbersWithText;
        for (int i : {2, 3, 6, 7, 8, 11})
            if (has(i) && !WholeFloat(field(i)))
                ++*numbersWithText;
    }
    VegetationEntry entry;
    ResetEntry(entry, layer);
    entry.model = std::string(field(0).substr(0, kMaxVegetationNameLength));
    if (has(1))
        entry.weight = ReadClamped(field(1), 1, kMaxEntryWeight);
    if (has(2))
        ReadFloat(field(2), entry.scaleMin);
    if (has(3))
        ReadFloat(field(3), entry.scaleMax);
    // Goes by the field being there, not by its being filled: an empty field turns rotation on, as
    // does every word but "norot".
    if (fieldCount > 4)
        entry.randomRotation = !platform::EqualsNoCase(field(4), "norot");
    // An unknown word means no collision, while an empty field keeps the layer's default.
    if (has(5)) {
        if (platform::EqualsNoCase(field(5), "trunk"))
            entry.collide = kCollideTrunk;
        else if (platform::EqualsNoCase(field(5), "model"))
            entry.collide = kCollideModel;
        else
            entry.collide = kCollideNone;
    }
    if (has(6))
        ReadFloat(field(6), entry.trunkDiameterFt);
    if (has(7))
        ReadFloat(field(7), entry.trunkHeightFt);
    if (has(8))
        ReadFloat(field(8), entry.sinkFt);
    if (has(9))
        entry.detail = ReadClamped(field(9), 0, 2);
    if (has(10))
        entry.castShadow = !platform::EqualsNoCase(field(10), "noshadow");
    if (has(11))
        ReadFloat(field(11), entry.maxSlopeDeg);
    if (has(12))
        entry.farModel = std::string(field(12).substr(0, kMaxVegetationNameLength));
    // An empty field must switch facing off, since that is how EntryText writes false; testing
    // with has() would keep the default instead.
    if (fieldCount > 13)
        entry.facing = platform::EqualsNoCase(field(13), "facing");
    if (has(14))
        entry.crossFade = !platform::EqualsNoCase(field(14), "nocrossfade");

    // The minimum is settled first because the maximum is then measured against it: scales of 0
    // and 0.5 become 0.8 and 0.8. Afterwards the range is positive and not reversed.
    if (entry.scaleMin <= 0.0f)
        entry.scaleMin = 0.8f;
    if (entry.scaleMax < entry.scaleMin)
        entry.scaleMax = entry.scaleMin;
    return entry;
}

// Both class lists are replaced, even by empty ones when the text has no class lines. The seed,
// checksums, distances and mask flags keep their current values unless a line sets them.
RulesReading ParseRules(CVegetation& vegetation, std::string_view text)
{
    RulesReading reading;
    // The rules were kept as C text: nothing after a NUL counts.
    if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) {
        const std::string_view rest = text.substr(zero + 1);
        // These lines are only counted, and only if they hold something besides white space and
        // zeros; their content isn't applied.
        for (std::size_t pos = 0; pos < rest.size();) {
            std::size_t end = rest.find_first_of("\r\n", pos);
            if (end == std::string_view::npos)
                end = rest.size();
            const std::string_view line = rest.substr(pos, end - pos);
            if (std::any_of(line.begin(), line.end(), [](char c) { return c != '\0' && !IsSpace(c); }))
                ++reading.linesAfterZero;
            pos = end + 1;
        }
        text = text.substr(0, zero);
    }

    std::array<LayerText, kVegetationLayerCount> layers;
    // What the lines so far have set, by key as the writer spells it.
    std::set<std::string> given;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR and LF each end a line, so a CR LF pair yields an extra empty line, which is skipped.
        // A '#' marks a comment only as the very first character.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            if (!Trim(line).empty())
                ++reading.linesNotUnderstood;
            continue;
        }
        // Keys are matched without regard to case, while the value keeps its own. The split is at
        // the first equals sign, so a value may contain more of them.
        const std::string key = [&] {
            std::string lowered(Trim(line.substr(0, equals)));
            for (char& c : lowered)
                c = platform::AsciiLower(c);
            return lowered;
        }();
        const std::string_view value = Trim(line.substr(equals + 1));

        // Stays true for class keys: ReadLayerKey counts their malformed numbers itself, and
        // counting here as well would double them.
        bool whole = true;
        // Stays empty when the line set nothing, so a line that wasn't understood can't count as a
        // repeat.
        std::optional<std::string> written;
        if (key == "seed") {
            vegetation.seed = ReadUnsigned(value, 10, whole);
            written = "seed";
        } else if (key == "vmask" || key == "gmask") {
            // Only whether a name was given is kept; the name itself is not stored.
            vegetation.maskNamed[key[0] == 'v' ? 0 : 1] = !value.empty();
            written = key[0] == 'v' ? "vMask" : "gMask";
        } else if (key == "vmaskcrc" || key == "gmaskcrc") {
            vegetation.maskCrc[key[0] == 'v' ? 0 : 1] = ReadUnsigned(value, 16, whole);
            written = key[0] == 'v' ? "vMaskCRC" : "gMaskCRC";
        } else if (key == "corridorft") {
            ReadFloat(value, vegetation.corridorFt);
            whole = WholeFloat(value);
            written = "corridorFt";
        } else if (key == "objectmarginft") {
            ReadFloat(value, vegetation.objectMarginFt);
            whole = WholeFloat(value);
            written = "objectMarginFt";
        } else if (key.size() > 2 && (key[0] == 'v' || key[0] == 'g') && key[1] == '.') {
            // The layer letter and its dot are cut off, leaving "count" or an index with its
            // field.
            const int layer = key[0] == 'v' ? kTreeLayer : kGrassLayer;
            written = ReadLayerKey(layers[static_cast<std::size_t>(layer)], layer,
                                   std::string_view(key).substr(2), value, reading);
        } else {
            ++reading.linesNotUnderstood;
        }
        if (!whole)
            ++reading.numbersWithText;
        // The writer gives every key once: a second line for it replaced
        // what the first had set.
        if (written && !given.insert(*written).second && reading.repeatedKeys++ == 0)
            reading.firstRepeatedKey = std::move(*written);
    }
    // Done after the last line, because a later line may still raise the count, add a class or
    // replace an entry.
    for (int layer = 0; layer < kVegetationLayerCount; ++layer)
        vegetation.classes[static_cast<std::size_t>(layer)] =
            BuildLayer(layers[static_cast<std::size_t>(layer)]);
    return reading;
}
