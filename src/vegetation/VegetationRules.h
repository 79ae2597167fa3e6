#pragma once

// The text form of a vegetation's rules: "key=value" lines ending in CR LF
// (seed, corridor and margin, the mask names with their CRCs, and every class
// of both layers with its model entries). It is the RULE chunk of the
// vegetation file. The reader is lenient, so hand-edited text loads as far as
// it makes sense; what the writer writes reads back to the same rules.

#include "vegetation/Vegetation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Appends the rule text. The world name names the mask entries
// ("ART\<WORLD>_V.PNG"); control characters in names become spaces.
void WriteRules(std::string& out, const CVegetation& vegetation, std::string_view worldName);

// What a reading of rule text passed over, for the load's note: the writer
// writes neither, so either means the text was damaged or hand-edited.
struct RulesReading
{
    // Lines (other than empty and comment lines) that set nothing: no "=",
    // an unknown key, a class index that is no number below 16, an unknown
    // class field, an entry index that is no number below 8, an entry line
    // without a model, an rgb value that is not three numbers.
    int linesNotUnderstood = 0;
    // Number fields holding more than their number, or no number: they are
    // read as far as the number goes ("0-V19319ECA.BIN" reads as 0). Empty
    // entry fields keep their defaults and do not count.
    int numbersWithText = 0;
    // Lines after a zero byte: the rules end at the first one, and the
    // writer writes none.
    int linesAfterZero = 0;
    // The keys ("v.0.entry.1") of entry lines that do not have the fields
    // the writer writes: a comma lost or added moves the far card and the
    // fields after it.
    std::vector<std::string> entriesOffFields;
    // Word fields of entry lines that have the written fields but hold a word
    // the writer never writes there ("modem" for "model"): how many, and the
    // first one's key and field number (4, 5, 10, 13 or 14). Empty fields do
    // not count.
    int unknownWords = 0;
    std::string firstUnknownWordKey;
    int firstUnknownWordField = -1;
    // Lines that set what an earlier line had set (a key given again, even
    // spelt otherwise, as "v.00.name" for "v.0.name"): the later line
    // replaces the earlier one. How many, and the first one's key as the
    // writer spells it.
    int repeatedKeys = 0;
    std::string firstRepeatedKey;
};

// Reads rule text into the rules of a vegetation whose rule defaults the
// caller has already restored (ResetRules), so absent keys keep them. Both
// layers' classes are rebuilt from the text. The text ends at its first NUL.
RulesReading ParseRules(CVegetation& vegetation, std::string_view text);

// One entry line ("model,weight,scaleMin,..."); nothing when the model is
// empty. Number fields that are not wholly a number are added to
// numbersWithText when it is given.
std::optional<VegetationEntry> ParseEntryLine(std::string_view text, int layer,
                                              int* numbersWithText = nullptr);
