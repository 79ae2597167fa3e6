#pragma once

// Messages of the image module are formatted into a fixed length and cut
// there, so a long file name cannot make an endless message box.

#include <cstddef>
#include <string>

inline constexpr std::size_t kMessageLimit = 323;         // most messages
inline constexpr std::size_t kProbeMessageLimit = 419;    // the header probe's
inline constexpr std::size_t kSizeRuleMessageLimit = 399; // the texture size rules'
inline constexpr std::size_t kShortFileMessageLimit = 95; // "only %d bytes"

// printf-style text cut to at most limit characters.
std::string FormatLimited(std::size_t limit, const char* format, ...) __attribute__((format(printf, 2, 3)));
