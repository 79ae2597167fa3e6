// The vegetation rule text and its entry lines.
#include "FuzzSupport.h"

#include "vegetation/Vegetation.h"
#include "vegetation/VegetationRules.h"

#include <string_view>

// Passes the raw input, as text with no closing zero, to the rule parser and to the entry line
// parser with 0 and 1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CVegetation vegetation;
    vegetation.ResetRules();
    ParseRules(vegetation, text);
    ParseEntryLine(text, 0);
    ParseEntryLine(text, 1);
    return 0;
}
