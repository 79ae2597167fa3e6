#pragma once

// Reading a file the user chose in a dialog whole, with the reason when it
// cannot be read, so the caller can say which of its messages applies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ChosenFileError
{
    None,
    CannotOpen,
    Empty,
    TooLarge,    // above the caller's limit
    OutOfMemory,
    ShortRead,   // fewer bytes than the file's size arrived
};

struct ChosenFile
{
    std::vector<uint8_t> bytes;
    ChosenFileError error = ChosenFileError::None;
};

// A file larger than maxBytes is refused before anything is allocated.
ChosenFile ReadChosenFile(const std::string& path, std::size_t maxBytes);
