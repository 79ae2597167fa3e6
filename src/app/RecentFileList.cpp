/*
 * Keeps recently used paths in memory and mirrors them to numbered values in a settings store. Add
 * and Remove touch only the memory, so a change lasts only if Save follows.
 */
#include "app/RecentFileList.h"

#include "platform/SettingsStore.h"

#include <algorithm>

void RecentFileList::Load(const platform::SettingsStore& store)
{
    entries.clear();
    for (int i = 1; i <= kSize; ++i) {
        const auto value = store.Query("File" + std::to_string(i));
        // Missing or unusable slots are skipped and later ones move up: without File2, File3
        // becomes the second entry.
        if (!value || value->type != platform::ValueType::String || value->bytes.empty())
            continue;
        std::string path(value->bytes.begin(), value->bytes.end());
        // Cutting at the first NUL keeps a stored terminator out of the path, where it would
        // defeat the comparison in Add.
        if (const auto nul = path.find('\0'); nul != std::string::npos)
            path.resize(nul);
        if (!path.empty())
            entries.push_back(path);
    }
}

void RecentFileList::Save(platform::SettingsStore& store) const
{
    for (int i = 0; i < kSize; ++i) {
        const std::string name = "File" + std::to_string(i + 1);
        // Unused slots are removed, or the next Load would bring old entries back.
        if (i < static_cast<int>(entries.size()))
            store.SetString(name, entries[static_cast<std::size_t>(i)]);
        else
            store.Remove(name);
    }
}

void RecentFileList::Add(const std::string& path)
{
    if (path.empty())
        return;
    // File names are case-sensitive here: Track.oml and track.oml are two files.
    std::erase_if(entries, [&](const std::string& e) { return e == path; });
    entries.insert(entries.begin(), path);
    if (entries.size() > static_cast<std::size_t>(kSize))
        entries.resize(kSize);
}

void RecentFileList::Remove(int index)
{
    if (index >= 0 && index < static_cast<int>(entries.size()))
        entries.erase(entries.begin() + index);
}

std::string RecentStartFolder(const RecentFileList& list)
{
    if (list.Entries().empty())
        return {};
    // Example: /maps/Track.oml gives /maps.
    std::string first = list.Entries().front().substr(0, 259);
    const auto cut = first.find_last_of("\\/");
    if (cut == std::string::npos)
        return {};
    first.resize(cut);
    return first;
}
