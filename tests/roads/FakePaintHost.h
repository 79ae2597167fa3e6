/*
 * Answers the paint tool's calls from public fields that a test sets beforehand, and records
 * notices, questions and counts in others that it reads afterwards. PaintToolTrack joins a track,
 * this host and the real tool, and fills the ground with a known pattern. Its Drag turns cells
 * into screen points with At, and PickCell turns such points back into cells. Added textures go
 * into the same track the tool works on, so their effect can be checked there.
 */
#pragma once

// A stand-in for the view and the windows around the Rozoz-I-Dizuv tool: a
// patterns window of named sets, an Art folder in a temporary directory, a
// question box that answers from a list, and a screen on which cell (c, r)
// lies at (10c .. 10c + 9, 10r .. 10r + 9).

#include "roads/ClickNPaintTool.h"
#include "roads/PaintSet.h"
#include "track/TextureEntry.h"
#include "track/TrackPOD.h"

#include <array>
#include <deque>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace roadtest {

// Holds the track by reference, so the track must outlive the host.
class FakePaintHost : public ClickNPaintHost
{
public:
    explicit FakePaintHost(CTrackPOD& trackRef, const std::string& testName) : track(trackRef)
    {
        // Test name and process id keep tests running in parallel apart. Two hosts with the same
        // name in one process would share the folder, and the second constructor would empty it.
        artFolder = (std::filesystem::temp_directory_path() /
                     ("ormel_paint_" + testName + "_" + std::to_string(::getpid())))
                        .string();
        std::filesystem::remove_all(artFolder);
        std::filesystem::create_directories(artFolder);
    }
    ~FakePaintHost() override { std::filesystem::remove_all(artFolder); }

    // Stores a copy; a set with the same name is replaced.
    void AddSet(const CPaintSet& set) { sets[set.GetName()] = set; }
    void WriteArtFile(const std::string& fileName)
    {
        // The temporary stream closes at the end of the statement, so the file is on disk on
        // return. One byte is enough, as AddTextureFile never opens the file.
        std::ofstream(std::filesystem::path(artFolder) / fileName) << "x";
    }
    // The Art files of every texture name of the set ("ART\NAME.RAW" -> name.raw).
    void WriteArtFiles(const CPaintSet& set)
    {
        for (const std::string& name : set.textureNames)
            if (name.size() > 4)
                WriteArtFile(name.substr(4));
    }
    bool SawStatus(const std::string& text) const
    {
        for (const std::string& s : statuses)
            if (s == text)
                return true;
        return false;
    }

    bool IsViewOnly() const override { return viewOnly; }
    bool HasPatternWindows() const override { return windows; }
    std::vector<std::string> ListRoadSets() override
    {
        std::vector<std::string> names;
        for (const auto& [name, set] : sets)
            names.push_back(name);
        return names;
    }
    const CPaintSet* GetPaintSet(const std::string& name) override
    {
        const auto it = sets.find(name);
        // Points into the map, so the pointer stays valid while other sets are added.
        return it == sets.end() ? nullptr : &it->second;
    }
    bool IsTileSetFolder(const std::string& name) override
    {
        const CPaintSet* set = GetPaintSet(name);
        return set && set->hasTemplate;
    }
    std::string PatternsPath() const override { return "C:\\Tracks\\patterns.txt"; }
    bool AlwaysLoadTextures() const override { return alwaysLoad; }
    std::string ChosenSetName() const override { return chosen; }
    int ChosenBrushWidth() const override { return width; }
    bool AskYesNo(const std::string& text, const std::string&) override
    {
        questions.push_back(text);
        capture = false; // a box takes the mouse
        // A question the test did not prepare for is answered No, yet it is still recorded in
        // questions.
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void Beep() override { ++beeps; }
    std::string ArtFolder() const override { return artFolder; }
    bool AddTextureFile(const std::string& path, const std::string& fileName) override
    {
        // Recorded before the refusal check, so added lists attempts and not only successes.
        added.push_back(path);
        if (refuseAdd)
            return false;
        for (int slot = 0; slot < CTrackPOD::kTerrainTextureSlots; ++slot)
            if (!track.terrainTextures.Get(slot)) {
                // The first free slot gets an entry with a name but no size or pixels. When every
                // slot is taken the result is false, as with refuseAdd.
                auto entry = std::make_unique<TextureEntry>();
                entry->Set("ART\\" + fileName, 0, 0, nullptr);
                track.terrainTextures.Set(slot, std::move(entry));
                return true;
            }
        return false;
    }
    void TexturesAdded() override { ++textureNotices; }
    void MarkModified() override { ++modified; }
    void ResolveTrackRoadSets() override {}
    bool PickCell(int x, int y, int& column, int& row) override
    {
        // Tested before dividing, because integer division rounds toward zero: -5 / 10 would be
        // column 0. Past the far edge the result is false too, but column and row have already
        // been written.
        if (x < 0 || y < 0)
            return false;
        column = x / 10;
        row = y / 10;
        return column < track.GetWorldCells() && row < track.GetWorldCells();
    }
    bool ProjectCellCentre(int column, int row, int& x, int& y) override
    {
        x = column * 10 + 5;
        y = row * 10 + 5;
        return true;
    }
    bool HasCapture() const override { return capture; }
    void Capture() override { capture = true; }
    void ReleaseCapture() override { capture = false; }
    bool ButtonDown(bool right) const override { return right ? rightDown : leftDown; }
    void Redraw() override { ++redraws; }
    void Redisplay() override { ++redisplays; }

    CTrackPOD& track;
    std::map<std::string, CPaintSet> sets;
    std::string artFolder;
    std::string chosen;
    int width = 1;
    bool viewOnly = false;
    bool windows = true;
    bool alwaysLoad = false;
    bool refuseAdd = false;
    std::deque<bool> answers;
    std::vector<std::string> questions;
    std::vector<std::string> statuses;
    std::vector<std::string> added;
    int beeps = 0;
    int textureNotices = 0;
    int modified = 0;
    bool capture = false;
    // Both buttons count as held until a test says otherwise; Drag does not change these flags.
    bool leftDown = true;
    bool rightDown = true;
    int redraws = 0;
    int redisplays = 0;
};

// The screen point of a cell's centre.
inline int At(int cell)
{
    // The middle of the ten-pixel cell: cell 3 gives 35, and 35 / 10 is 3 again in PickCell.
    return cell * 10 + 5;
}

// The set's texture names as Art-folder textures: "ART\TILEn.RAW".
inline void UseArtTextureNames(CPaintSet& set)
{
    // Names depend only on the index, so several sets on one track share the same Art files.
    for (std::size_t i = 0; i < set.textureNames.size(); ++i)
        set.textureNames[i] = "ART\\TILE" + std::to_string(i) + ".RAW";
}

// A 256-cell track whose Patterns window holds the sets, their textures in
// the Art folder, the tool over it, and ground the strokes overwrite
// (every tile groundBits plus its index modulo groundKinds).
struct PaintToolTrack
{
    // Must be built inside a running test, since current_test_info() is null otherwise.
    PaintToolTrack(std::initializer_list<CPaintSet> sets, uint16_t groundBits, int groundKinds)
        : host(track, ::testing::UnitTest::GetInstance()->current_test_info()->name()), tool(track, host)
    {
        // Taken by value because the list's elements are const and the names are rewritten.
        // Renaming comes first so that the stored set and the files on disk agree.
        for (CPaintSet set : sets) {
            UseArtTextureNames(set);
            host.AddSet(set);
            host.WriteArtFiles(set);
        }
        host.chosen = "Road";
        host.alwaysLoad = true;
        uint16_t* tiles = track.terrain.GetTileMap();
        // The index is combined by OR, so groundBits should leave the low bits clear: 0x4000 with
        // 3 kinds gives 0x4000, 0x4001, 0x4002 and repeats. groundKinds must not be zero.
        for (int i = 0; i < track.GetWorldCells() * track.GetWorldCells(); ++i)
            tiles[i] = uint16_t(groundBits | (i % groundKinds));
    }
    std::vector<uint16_t> Tiles() const
    {
        const uint16_t* t = track.terrain.GetTileMap();
        // A copy, so a snapshot taken before a stroke can be compared with the tiles after it.
        return {t, t + std::size_t(track.GetWorldCells()) * std::size_t(track.GetWorldCells())};
    }
    // A left-button drag through the cells.
    void Drag(std::initializer_list<std::array<int, 2>> cells)
    {
        // Needs at least one cell. {3, 4}, {5, 4} presses at (35, 45), moves to (55, 45) and
        // releases there, with no points sent in between; a single cell is a press and a release
        // without a move.
        auto it = cells.begin();
        tool.OnButtonDown(At((*it)[0]), At((*it)[1]));
        for (++it; it != cells.end(); ++it)
            tool.OnMouseMove(1, At((*it)[0]), At((*it)[1]));
        const auto last = *(cells.end() - 1);
        tool.OnButtonUp(At(last[0]), At(last[1]));
    }

    // Members are constructed in this order: the host refers to the track, and the tool to both.
    CTrackPOD track;
    FakePaintHost host;
    CClickNPaintTool tool;
};

} // namespace roadtest
