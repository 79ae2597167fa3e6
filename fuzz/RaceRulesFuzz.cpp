// The race rules file (checkpoint boxes, walls and lead-ins).
#include "FuzzSupport.h"

#include "pod/RaceRules.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto rules = ReadRaceRules(fuzz::Bytes(data, size), error);
    FUZZ_CHECK(rules.has_value() || !error.empty());
    return 0;
}
