#pragma once

// The rule by which the track finds textures, models and sounds by name: the
// query is cut to 31 characters and upper-cased, and the part after its first
// backslash is compared byte for byte with the part after the first backslash
// of each stored name (stored names are not upper-cased). So ART\STONE.RAW,
// STONE.RAW and X\STONE.RAW all find a slot named ART\STONE.RAW.

#include <array>
#include <string>
#include <string_view>

// The part of a query that is compared.
std::string NameLookupKey(std::string_view query);
// The same, made in a buffer of the cut query's size, for look-ups made by
// the thousand; the key lives as long as the buffer.
using NameKeyBuffer = std::array<char, 31>;
std::string_view NameLookupKey(std::string_view query, NameKeyBuffer& buffer);

// Whether a stored name matches a key made by NameLookupKey.
bool NameMatchesKey(std::string_view stored, std::string_view key);
// The part of a stored name that keys are compared with: stored names that
// give the same part answer the same queries.
std::string_view NameStoredKey(std::string_view stored);
