#pragma once

// One entry of a POD archive's directory: a 32-byte NUL-padded upper-case name
// with its folder prefix (at most 31 characters), the size and the offset of
// its data from the start of the file.

#include <cstdint>
#include <string>

struct PodEntry
{
    static constexpr int kNameCapacity = 32;
    static constexpr int kRecordSize = 40;

    std::string name;
    uint32_t size = 0;
    uint32_t offset = 0;
};
