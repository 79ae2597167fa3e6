#pragma once

// The checks a new texture name passes before it becomes an Art-folder file
// name: the Texture Name dialog's, in the order it shows them.

#include <optional>
#include <string>
#include <string_view>

struct NameRefusal
{
    std::string text;
    std::string caption; // empty: the program's own caption
    unsigned style = 0;
};

// A space, backslash or slash, then a dot, then more than ArtNameLimit()
// characters; no value for a name that passes.
std::optional<NameRefusal> CheckTextureName(std::string_view name);
// The first refusal only: a space, backslash or slash.
bool HasInvalidNameCharacter(std::string_view name);
