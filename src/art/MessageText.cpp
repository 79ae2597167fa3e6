/*
 * Formats printf-style text into a zero-filled buffer of limit + 1 bytes, so longer results are
 * cut and terminated.
 */
#include "art/MessageText.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

std::string FormatLimited(std::size_t limit, const char* format, ...)
{
    std::vector<char> buffer(limit + 1, '\0');
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    return std::string(buffer.data());
}
