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
    if (auto nul = query.find('\0'); nul != std::string_view::npos)
        query = query.substr(0, nul);
    std::string cut = platform::AsciiUpper(query.substr(0, std::min<std::size_t>(query.size(), 31)));
    return std::string(AfterFirstBackslash(cut));
}

bool NameMatchesKey(std::string_view stored, std::string_view key)
{
    return AfterFirstBackslash(stored) == key;
}

std::string_view NameStoredKey(std::string_view stored)
{
    return AfterFirstBackslash(stored);
}
