#pragma once

// The most-recent-file list of File > Open: at most four paths, newest first,
// kept as "File1".."File4" in its own settings group.

#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

class RecentFileList
{
public:
    static constexpr int kSize = 4;
    static constexpr int kFirstCommand = 57616; // File1; the entries take 57616..57619

    void Load(const platform::SettingsStore& store);
    void Save(platform::SettingsStore& store) const;
    // Moves the path to the top (an equal path is not kept twice).
    void Add(const std::string& path);
    void Remove(int index);
    const std::vector<std::string>& Entries() const { return entries; }

private:
    std::vector<std::string> entries;
};

// File > Open's start folder when "OML folder" is empty: the first entry's
// first 259 characters cut at the last backslash or slash; empty when none.
std::string RecentStartFolder(const RecentFileList& list);
