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

// Appends the rule text. The world name names the mask entries
// ("ART\<WORLD>_V.PNG"); control characters in names become spaces.
void WriteRules(std::string& out, const CVegetation& vegetation, std::string_view worldName);

// Reads rule text into the rules of a vegetation whose rule defaults the
// caller has already restored (ResetRules), so absent keys keep them. Both
// layers' classes are rebuilt from the text. The text ends at its first NUL.
void ParseRules(CVegetation& vegetation, std::string_view text);

// One entry line ("model,weight,scaleMin,..."); nothing when the model is empty.
std::optional<VegetationEntry> ParseEntryLine(std::string_view text, int layer);
