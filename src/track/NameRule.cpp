#include "track/NameRule.h"

#include "platform/NumberText.h"

namespace {

std::string_view AfterFirstBackslash(std::string_view name)
{
    auto slash = name.find('\\');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

} // namespace

std::string NameLookupKey(std::string_view query)
{
    NameKeyBuffer buffer;
    return std::string(NameLookupKey(query, buffer));
}

std::string_view NameLookupKey(std::string_view query, NameKeyBuffer& buffer)
{
    if (auto nul = query.find('\0'); nul != std::string_view::npos)
        query = query.substr(0, nul);
    const std::size_t size = std::min(query.size(), buffer.size());
    for (std::size_t i = 0; i < size; ++i)
        buffer[i] = platform::AsciiUpper(query[i]);
    return AfterFirstBackslash(std::string_view(buffer.data(), size));
}

bool NameMatchesKey(std::string_view stored, std::string_view key)
{
    return AfterFirstBackslash(stored) == key;
}

std::string_view NameStoredKey(std::string_view stored)
{
    return AfterFirstBackslash(stored);
}
