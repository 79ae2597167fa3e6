#pragma once

// The patterns the Patterns window holds: up to 256, packed from slot 0, read
// from and saved to one patterns file, sorted into folders. Each folder can
// be made into a paint set; the last one built is kept until the patterns
// change.

#include "roads/PaintSet.h"
#include "roads/TexturePattern.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class CPatternSet
{
public:
    static constexpr int kMaxPatterns = kPatternsPerFile;
    static constexpr int kMaxFolders = 256;

    int Count() const { return static_cast<int>(patterns.size()); }
    CTexturePattern* Get(int slot);
    const CTexturePattern* Get(int slot) const;

    // Replaces the whole set by the file's; false (set untouched) with the
    // reason. What was mended on reading is told in notes.
    bool Load(const std::filesystem::path& path, std::string* error = nullptr,
              std::vector<std::string>* notes = nullptr);
    // The safe save of the whole set; false leaves the file as it was.
    bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;
    void Clear();

    // Adds a pattern in the first empty slot; its slot, or -1 when all 256 are taken.
    int Add(CTexturePattern pattern);
    // Frees the pattern and moves the later ones down by one.
    bool Remove(int slot);
    // Exchanges the patterns of two slots.
    bool Swap(int a, int b);
    bool HasName(std::string_view name) const; // case counts

    // Slots whose folder equals the name exactly (every slot for an empty name).
    std::vector<int> SlotsOfFolder(std::string_view folder) const;
    // The folders of the patterns together with the extra names: distinct
    // (exact), sorted without regard to case, equal names in case order.
    std::vector<std::string> FolderList(const std::vector<std::string>& extra) const;
    // The folder list's order: letter case ignored, equal names in case order.
    static bool FolderOrder(const std::string& a, const std::string& b);

    // The paint set of a folder, built or cached; null when no pattern has
    // that folder (the cache is then kept). The pointer stays valid, its
    // content changes with the next build for another name.
    const CPaintSet* GetPaintSet(std::string_view folder);
    // The pattern's place among the patterns its folder's set is built from
    // (the set is built), or -1 when it has no folder or the set cannot be built.
    int SetPositionOf(int slot);
    // The piece the pattern became in its folder's set, or -1.
    int PieceIndexOf(int slot);
    // The name of the pattern that became that piece, or "".
    std::string GetPieceName(std::string_view folder, int piece);
    // Drops the cached set; counts the changes.
    void InvalidatePaintSets();
    // Drops the cached set without counting a change (before an edit).
    void DropPaintSetCache() { cacheValid = false; }
    int ChangeCount() const { return generation; }

    // The first surface record of that texture (case ignored): of the
    // preferred pattern, else of the patterns in slot order.
    bool FindTextureSurface(std::string_view texture, int preferredSlot, int& type, int& depth) const;
    // Gives every pattern that uses the texture that surface; true when any changed.
    bool SetTextureSurface(std::string_view texture, int type, int depth);

    std::vector<CTexturePattern> patterns;

private:
    bool BuildPaintSetForFolder(std::string_view folder);

    CPaintSet workSet;
    bool cacheValid = false;
    std::string cacheName;
    std::vector<int> folderSlots;
    int generation = 0;
};
