/*
 * Holds the patterns in slot order, loads and saves them, and builds the paint set of one folder
 * at a time. The set, its folder name and the slots it was built from form one cache: position i
 * in folderSlots belongs to record i and to workSet.patternPieceIndex[i]. Changes to the list made
 * by the methods here drop that cache and raise the change count. Code that edits a pattern
 * through Get or the public vector has to call InvalidatePaintSets itself.
 */
#include "roads/PatternSet.h"

#include "platform/NumberText.h"
#include "roads/PatternPaintSet.h"

#include <algorithm>

namespace {

// Lowers the ASCII letters alone, independent of the locale; bytes of other characters stay as
// they are.
std::string LowerText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

} // namespace

// The pointer leads into the vector, so it must not be kept across Add, Remove, Load or Clear;
// after Swap it shows the other pattern.
CTexturePattern* CPatternSet::Get(int slot)
{
    return slot >= 0 && slot < Count() ? &patterns[static_cast<std::size_t>(slot)] : nullptr;
}

const CTexturePattern* CPatternSet::Get(int slot) const
{
    return slot >= 0 && slot < Count() ? &patterns[static_cast<std::size_t>(slot)] : nullptr;
}

bool CPatternSet::Load(const std::filesystem::path& path, std::string* error, std::vector<std::string>* notes)
{
    std::vector<PatternFileRecord> records;
    if (!ReadPatternsFile(path, records, error, notes))
        return false;
    // The patterns are converted into a list of their own, so a record that fails halfway leaves
    // the present patterns and their cache in place.
    std::vector<CTexturePattern> read(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!read[i].FromFileRecord(records[i])) {
            if (error)
                *error = "Pattern " + std::to_string(i + 1) + " has no preview";
            return false;
        }
    }
    InvalidatePaintSets();
    patterns = std::move(read);
    return true;
}

bool CPatternSet::Save(const std::filesystem::path& path, std::string* error) const
{
    std::vector<PatternFileRecord> records(patterns.size());
    bool ok = true;
    // The conversion stands before "&& ok" so that it runs for the remaining patterns too after
    // one has failed. A single failure stops the save before the file is touched.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        ok = patterns[i].MakeWriteRecord(records[i]) && ok;
    if (!ok) {
        if (error)
            *error = "A pattern cannot be written";
        return false;
    }
    return SavePatternsFileSafely(path, records, error);
}

void CPatternSet::Clear()
{
    InvalidatePaintSets();
    patterns.clear();
}

int CPatternSet::Add(CTexturePattern pattern)
{
    if (Count() >= kMaxPatterns)
        return -1;
    patterns.push_back(std::move(pattern));
    InvalidatePaintSets();
    return Count() - 1;
}

bool CPatternSet::Remove(int slot)
{
    if (!Get(slot))
        return false;
    // Slot numbers above the removed one go stale: with 5 patterns, removing slot 2 turns slots 3
    // and 4 into 2 and 3.
    patterns.erase(patterns.begin() + slot);
    InvalidatePaintSets();
    return true;
}

bool CPatternSet::Swap(int a, int b)
{
    if (!Get(a) || !Get(b))
        return false;
    std::swap(patterns[static_cast<std::size_t>(a)], patterns[static_cast<std::size_t>(b)]);
    InvalidatePaintSets();
    return true;
}

bool CPatternSet::HasName(std::string_view name) const
{
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const CTexturePattern& p) { return p.name == name; });
}

std::vector<int> CPatternSet::SlotsOfFolder(std::string_view folder) const
{
    std::vector<int> slots;
    // Compares the full folder name, unlike BuildPaintSetForFolder, which cuts it to
    // kPatternNameMax.
    for (int i = 0; i < Count(); ++i)
        if (folder.empty() || patterns[static_cast<std::size_t>(i)].folder == folder)
            slots.push_back(i);
    return slots;
}

std::vector<std::string> CPatternSet::FolderList(const std::vector<std::string>& extra) const
{
    std::vector<std::string> names;
    auto add = [&](const std::string& name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    };
    for (const CTexturePattern& pattern : patterns)
        add(pattern.folder);
    for (const std::string& name : extra)
        add(name);
    // Sorting comes before the cut, so it is the last names in the order that drop out when there
    // are more than 256.
    std::sort(names.begin(), names.end(), FolderOrder);
    if (names.size() > kMaxFolders)
        names.resize(kMaxFolders);
    return names;
}

bool CPatternSet::FolderOrder(const std::string& a, const std::string& b)
{
    const std::string la = LowerText(a);
    const std::string lb = LowerText(b);
    // The second comparison settles names that differ in case alone, "Road" before "road", which
    // keeps the order strict, as std::sort requires.
    return la != lb ? la < lb : a < b;
}

// Makes workSet the set of the folder, from the cache when it still holds that name. A failure
// returns before workSet is touched, so the set built last stays usable.
bool CPatternSet::BuildPaintSetForFolder(std::string_view folder)
{
    if (folder.empty() || folder.size() > kPatternNameMax)
        return false;
    if (cacheValid && cacheName == folder)
        return true;
    std::vector<int> slots;
    for (int i = 0; i < Count(); ++i)
        if (std::string_view(patterns[static_cast<std::size_t>(i)].folder).substr(0, kPatternNameMax) ==
            folder)
            slots.push_back(i);
    if (slots.empty())
        return false;
    std::vector<PatternFileRecord> records(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i)
        patterns[static_cast<std::size_t>(slots[i])].ToFileRecord(records[i]);
    // Rebuilds workSet in place: a pointer from an earlier GetPaintSet now shows this folder's
    // pieces.
    BuildPaintSetFromRecords(records, folder, workSet);
    folderSlots = std::move(slots);
    cacheName = std::string(folder);
    cacheValid = true;
    return true;
}

const CPaintSet* CPatternSet::GetPaintSet(std::string_view folder)
{
    return BuildPaintSetForFolder(folder) ? &workSet : nullptr;
}

// The position counts the patterns of the folder, templates included, and is the same number
// firstUnusableTemplate uses. For patterns in slots 2, 5 and 9, slot 5 gives 1.
int CPatternSet::SetPositionOf(int slot)
{
    const CTexturePattern* pattern = Get(slot);
    if (!pattern || !BuildPaintSetForFolder(pattern->folder))
        return -1;
    const auto found = std::find(folderSlots.begin(), folderSlots.end(), slot);
    return found == folderSlots.end() ? -1 : static_cast<int>(found - folderSlots.begin());
}

// Translates slot to position to piece. It may build the set of the pattern's folder and so
// replace the one of another folder.
int CPatternSet::PieceIndexOf(int slot)
{
    const int position = SetPositionOf(slot);
    if (position < 0 || position >= static_cast<int>(workSet.patternPieceIndex.size()))
        return -1;
    return workSet.patternPieceIndex[static_cast<std::size_t>(position)];
}

std::string CPatternSet::GetPieceName(std::string_view folder, int piece)
{
    if (piece < 0 || !BuildPaintSetForFolder(folder))
        return {};
    // Goes the way of PieceIndexOf backwards, from the piece to its position and on to the slot.
    // The name is cut to 40 characters.
    for (std::size_t i = 0; i < workSet.patternPieceIndex.size() && i < folderSlots.size(); ++i)
        if (workSet.patternPieceIndex[i] == piece)
            return patterns[static_cast<std::size_t>(folderSlots[i])].name.substr(0, 40);
    return {};
}

void CPatternSet::InvalidatePaintSets()
{
    cacheValid = false;
    ++generation;
}

// Type and depth are written on a match alone; on false the caller's values stay. Names are
// compared up to kPatternTextureNameMax characters.
bool CPatternSet::FindTextureSurface(std::string_view texture, int preferredSlot, int& type, int& depth) const
{
    auto search = [&](const CTexturePattern& pattern) {
        for (const PatternSurface& surface : pattern.surfaces) {
            if (platform::EqualsNoCase(surface.textureName.substr(0, kPatternTextureNameMax),
                                       texture.substr(0, kPatternTextureNameMax))) {
                type = surface.surfaceType;
                depth = surface.gripDepth;
                return true;
            }
        }
        return false;
    };
    if (texture.empty())
        return false;
    if (const CTexturePattern* preferred = Get(preferredSlot); preferred && search(*preferred))
        return true;
    return std::any_of(patterns.begin(), patterns.end(), search);
}

// Patterns that don't list the texture are passed over. In the others the first matching record is
// changed, the one FindTextureSurface reads, or a new one is added. The change count stays as it
// is.
bool CPatternSet::SetTextureSurface(std::string_view texture, int type, int depth)
{
    const std::string key(texture.substr(0, kPatternTextureNameMax));
    bool changed = false;
    for (CTexturePattern& pattern : patterns) {
        const bool uses =
            std::any_of(pattern.textureNames.begin(), pattern.textureNames.end(),
                        [&](const std::string& name) { return platform::EqualsNoCase(name, key); });
        if (!uses)
            continue;
        auto found =
            std::find_if(pattern.surfaces.begin(), pattern.surfaces.end(),
                         [&](const PatternSurface& s) { return platform::EqualsNoCase(s.textureName, key); });
        if (found == pattern.surfaces.end()) {
            pattern.surfaces.push_back({key, type, depth});
            changed = true;
        } else if (found->surfaceType != type || found->gripDepth != depth) {
            found->surfaceType = type;
            found->gripDepth = depth;
            changed = true;
        }
    }
    return changed;
}
