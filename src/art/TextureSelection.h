#pragma once

// Which textures of the Textures window's track pane are picked: the current
// texture (the one painted with) and a multi-selection of several textures
// whose surface type and grip depth are set together. Also the Ctrl-click
// that builds a texture animation and the frame numbers the pane shows.

#include "art/TexturePanes.h"

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

class TextureAnimationList;
struct TextureAnimation;

class TextureSelection
{
public:
    static constexpr int kSlots = 1024;

    int Current() const { return current; }
    void SetCurrent(int index) { current = index; }
    int Count() const { return int(flags.count()); }
    bool Contains(int index) const { return index >= 0 && index < kSlots && flags[std::size_t(index)]; }
    // The members in index order.
    std::vector<int> Members() const;
    int MadeForLength() const { return listLength; }

    void ClearSet();
    // Shift-click on a texture of a list of listCount textures.
    void Toggle(int index, int listCount);
    // A band in content coordinates (pane y plus scroll x pitch), normalised;
    // press is the point the drag began at.
    void SelectInRectangle(const PaneRect& band, PanePoint press, bool shift, int pitch, int columns,
                           int listCount);
    // Keeps the current index inside the list (the last texture when past
    // its end) and drops a set made on a list of another length.
    void Refresh(int listCount);

private:
    void Add(int index);
    void Remove(int index);
    void EmptyWhenSmall();

    int current = -1;
    std::bitset<kSlots> flags;
    int listLength = 0;
};

// The content-coordinate cell of texture n for the band test.
PaneRect BandCell(int n, int pitch, int columns);

// What a Ctrl-click on another texture does to the current texture's animation.
enum class FrameClick
{
    Added,         // the clicked texture is the animation's new last frame
    ListFull,      // no animation and 64 exist: the clicked texture becomes current
    NameTooLong,   // refused, nothing changes
    TooManyFrames, // refused, nothing changes
};
struct FrameClickResult
{
    FrameClick result = FrameClick::Added;
    std::string text;
    std::string caption;
    unsigned style = 0;
    int animation = -1; // the current texture's animation afterwards
};
inline constexpr int kMaxFrameNameLength = 15;
// name: the clicked texture's track name ("ART\" is dropped before counting).
FrameClickResult AddAnimationFrame(TextureAnimationList& animations, int current, int clicked,
                                   std::string_view name);

// "1" or "1,3": the frame numbers (from 1) texture n has in the animation;
// empty when it is none of its frames after the first.
std::string AnimationFrameLabel(const TextureAnimation& animation, int n);

// A track texture name without a leading "ART\" (any letter case).
std::string_view WithoutArtPrefix(std::string_view name);

class CTrackPOD;
// Sets the surface type (0..12) and grip depth (0..99) of the track texture of
// that name; -1 leaves a value alone. False in view-only mode, without a name
// or when the track has no texture of that name (the name cut to 39
// characters); the caller marks the document modified after a true.
bool SetTextureSurfaceByName(CTrackPOD& track, bool viewOnly, std::string_view name, int surfaceType,
                             int gripDepth);
