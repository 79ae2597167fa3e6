/*
 * Keeps the track pane's current texture and multi-selection in step, and holds the edits made
 * from that pane. Toggle and SelectInRectangle change both together and record the list length the
 * set belongs to; Refresh compares that length later and drops the set when it differs. Both
 * finish with EmptyWhenSmall, so afterwards the set is either empty or has at least two members.
 * The free functions append a clicked texture to an animation, label its frames and set surface
 * values by texture name.
 */
#include "art/TextureSelection.h"

#include "platform/WinCodes.h"
#include "track/TextureAnimationList.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstdio>

std::vector<int> TextureSelection::Members() const
{
    std::vector<int> out;
    for (int i = 0; i < kSlots; ++i)
        if (flags[std::size_t(i)])
            out.push_back(i);
    return out;
}

void TextureSelection::ClearSet()
{
    flags.reset();
}

void TextureSelection::Add(int index)
{
    flags.set(std::size_t(index));
}

void TextureSelection::Remove(int index)
{
    flags.reset(std::size_t(index));
}

// A single member would say no more than the current index does, so a set of one is cleared and
// the current index stays.
void TextureSelection::EmptyWhenSmall()
{
    if (Count() < 2)
        ClearSet();
}

void TextureSelection::Toggle(int index, int listCount)
{
    if (index < 0 || index >= listCount || index >= kSlots)
        return;
    listLength = listCount;
    // The first pick pulls the current texture into the set: with current 2, a click on 5 gives
    // the set {2, 5} and current 5. Clicking the current texture itself, or having none, only sets
    // the current index.
    if (Count() == 0) {
        if (current < 0 || current == index) {
            current = index;
            return;
        }
        // An index past the flags cannot join; bitset::set throws for a position out of range.
        if (current < kSlots)
            Add(current);
    }
    if (!Contains(index)) {
        Add(index);
        current = index;
    } else {
        Remove(index);
        // Removing the current texture passes the role to the lowest member left. From {2, 5} with
        // current 5, a click on 5 leaves current 2, and the set of one is then emptied.
        if (current == index) {
            const std::vector<int> left = Members();
            current = left.empty() ? -1 : left.front();
        }
    }
    EmptyWhenSmall();
}

PaneRect BandCell(int n, int pitch, int columns)
{
    columns = std::max(1, columns);
    const int column = n % columns, row = n / columns;
    // The 2 and 1 pixel margins match TrackPaneHit. With pitch 67 and 4 columns, texture 5 is in
    // column 1, row 1: left 69, top 68, right 136, bottom 135.
    return {pitch * column + 2, pitch * row + 1, pitch * (column + 1) + 2, pitch * (row + 1) + 1};
}

void TextureSelection::SelectInRectangle(const PaneRect& band, PanePoint press, bool shift, int pitch,
                                         int columns, int listCount)
{
    listLength = listCount;
    // With shift the band adds to the set, and a current texture not yet in any set joins first so
    // it is not lost.
    if (!shift)
        ClearSet();
    else if (Count() == 0 && current >= 0 && current < std::min(listCount, kSlots))
        Add(current);

    int lowest = -1, underPress = -1;
    const int last = std::min(listCount, kSlots);
    for (int n = 0; n < last; ++n) {
        const PaneRect cell = BandCell(n, pitch, columns);
        if (press.x >= cell.left && press.x < cell.right && press.y >= cell.top && press.y < cell.bottom)
            underPress = n;
        // Cells and band are half-open on their right and bottom edges.
        if (cell.left < band.right && band.left < cell.right && cell.top < band.bottom &&
            band.top < cell.bottom) {
            Add(n);
            if (lowest < 0)
                lowest = n;
        }
    }
    // A plain band that touches nothing clears the current index. Otherwise a plain band, or a
    // shift band without a current texture, prefers the texture under the press point and falls
    // back to the lowest one hit, which is -1 if there was none. A shift band with a current
    // texture moves it to the lowest hit, or leaves it alone.
    if (lowest < 0 && !shift)
        current = -1;
    else if (!shift || current < 0)
        current = underPress >= 0 && Contains(underPress) ? underPress : lowest;
    else if (lowest >= 0)
        current = lowest;
    EmptyWhenSmall();
}

void TextureSelection::Refresh(int listCount)
{
    // An empty list turns the current index into -1.
    if (current >= listCount)
        current = listCount - 1;
    // After a change of length the stored indices may stand for other textures, so the set cannot
    // be kept.
    if (Count() > 0 && listLength != listCount)
        ClearSet();
}

std::string_view WithoutArtPrefix(std::string_view name)
{
    if (name.size() >= 4 && (name[0] == 'A' || name[0] == 'a') && (name[1] == 'R' || name[1] == 'r') &&
        (name[2] == 'T' || name[2] == 't') && name[3] == '\\')
        name.remove_prefix(4);
    return name;
}

FrameClickResult AddAnimationFrame(TextureAnimationList& animations, int current, int clicked,
                                   std::string_view name)
{
    FrameClickResult out;
    // A negative result means the current texture has no animation yet; the refusals below are all
    // decided before one is created.
    out.animation = animations.Find(current);
    if (out.animation < 0 && animations.GetCount() >= TextureAnimationList::kMaxAnimations) {
        out.result = FrameClick::ListFull;
        out.text = "Max. number of animations reached.";
        return out;
    }
    const std::string frameName(WithoutArtPrefix(name));
    if (int(frameName.size()) > kMaxFrameNameLength) {
        char buffer[1024];
        std::snprintf(buffer, sizeof buffer,
                      "\"%s\" is %d characters.\n\nAn animation frame name may be at most %d characters "
                      "INCLUDING the extension (an 11-character stem with .RAW).\n\nThe engine stores each "
                      "frame's name next to that frame's sound name, so a longer name overwrites the sound "
                      "instead of truncating.\n\nRename the texture file and add it again.",
                      frameName.c_str(), int(frameName.size()), kMaxFrameNameLength);
        out.result = FrameClick::NameTooLong;
        out.text = buffer;
        out.caption = "Frame name too long";
        out.style = platform::MB_ICONWARNING;
        return out;
    }
    if (const TextureAnimation* existing = animations.Get(out.animation);
        existing && existing->frameCount >= TextureAnimation::kMaxFrames) {
        out.result = FrameClick::TooManyFrames;
        out.text = "Max. 8 frames per animation.";
        return out;
    }
    // The animation is made only once the frame is sure to be taken, so a
    // refusal leaves no animation of one frame behind.
    if (out.animation < 0)
        out.animation = animations.Add(current);
    TextureAnimation* animation = animations.Get(out.animation);
    if (!animation) {
        out.result = FrameClick::ListFull;
        out.text = "Max. number of animations reached.";
        return out;
    }
    // The count is raised to at least 1, so the clicked texture never overwrites frame 0. A count
    // of 1 puts it in frames[1] and becomes 2.
    animation->frameCount = std::clamp(animation->frameCount, 1, TextureAnimation::kMaxFrames);
    animation->frames[animation->frameCount++] = clicked;
    out.result = FrameClick::Added;
    return out;
}

std::string AnimationFrameLabel(const TextureAnimation& animation, int n)
{
    std::string label;
    const int frames = std::clamp(animation.frameCount, 0, TextureAnimation::kMaxFrames);
    // Frame 0 is skipped, and a texture used several times collects all its numbers, as in "1,3".
    for (int k = 1; k < frames; ++k)
        if (animation.frames[k] == n) {
            if (!label.empty())
                label += ',';
            label += std::to_string(k);
        }
    return label;
}

bool SetTextureSurfaceByName(CTrackPOD& track, bool viewOnly, std::string_view name, int surfaceType,
                             int gripDepth)
{
    if (viewOnly || name.empty())
        return false;
    const int slot = track.FindTerrainTexture(name.substr(0, 39));
    TextureEntry* entry = slot >= 0 ? track.terrainTextures.Get(slot) : nullptr;
    if (!entry)
        return false;
    if (surfaceType != -1)
        entry->SetSurfaceType(surfaceType);
    if (gripDepth != -1)
        entry->SetGripDepth(gripDepth);
    return true;
}
