#pragma once

// Length-prefixed strings of the editor's own files: one byte L = text length
// + 1 (at most 255), then L bytes (the text and its NUL).

#include "platform/ByteReader.h"

#include <cstddef>
#include <string>
#include <string_view>

// Keeps at most size - 1 characters and skips the rest of the stored bytes.
// The text is cleared first; false when a byte could not be read.
inline bool ReadPascalString(platform::ByteReader& in, std::size_t size, std::string& text)
{
    text.clear();
    return in.ReadCountedString(size, text);
}

// Writes at most 254 characters.
inline void WritePascalString(platform::ByteWriter& out, std::string_view text)
{
    out.WriteCountedString(text);
}
