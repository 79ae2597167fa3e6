/*
 * Keeps the track's animations in one vector, where position is the index callers use and frame 0
 * is the key that Add and Find compare. Deleting a terrain texture drops the animations keyed by
 * it and renumbers the frames of the rest. Read and Write share one layout, a count followed by
 * fixed-size records of delay, frame count and all eight frames. Read checks every record in a
 * local vector and hands it over only at the end, so a failed load leaves the list empty rather
 * than half filled.
 */
#include "track/TextureAnimationList.h"

#include <algorithm>
#include <string>

TextureAnimation* TextureAnimationList::Get(int index)
{
    return index >= 0 && index < GetCount() ? &animations_[static_cast<std::size_t>(index)] : nullptr;
}

const TextureAnimation* TextureAnimationList::Get(int index) const
{
    return index >= 0 && index < GetCount() ? &animations_[static_cast<std::size_t>(index)] : nullptr;
}

int TextureAnimationList::Add(int textureSlot)
{
    if (GetCount() >= kMaxAnimations || Find(textureSlot) >= 0)
        return -1;
    TextureAnimation animation;
    animation.frames[0] = textureSlot;
    // The vector may reallocate here, so pointers obtained earlier from Get must not be used after
    // an Add.
    animations_.push_back(animation);
    return GetCount() - 1;
}

int TextureAnimationList::Find(int textureSlot) const
{
    // The first match wins: Read does not reject a repeated frame 0, and then only the earlier
    // animation is found.
    for (int i = 0; i < GetCount(); ++i)
        if (animations_[static_cast<std::size_t>(i)].frames[0] == textureSlot)
            return i;
    return -1;
}

void TextureAnimationList::Remove(int index)
{
    if (index < 0 || index >= GetCount())
        return;
    // Later animations move down by one, so indices above this one go stale.
    animations_.erase(animations_.begin() + index);
}

void TextureAnimationList::RemoveTexture(int deletedSlot)
{
    // The animation of the deleted texture goes with it (every one, should a
    // file have held the same frame 0 twice).
    std::erase_if(animations_, [&](const TextureAnimation& a) { return a.frames[0] == deletedSlot; });

    for (auto& a : animations_) {
        const int count = std::clamp(a.frameCount, 0, TextureAnimation::kMaxFrames);
        // Decide on the slot numbers from before the delete: a frame that
        // showed the deleted slot is taken out, and only then are the frames
        // above it lowered, so a frame of slot n + 1 (now n) stays.
        int kept = 0;
        for (int f = 0; f < count; ++f) {
            const int slot = a.frames[f];
            if (f > 0 && slot == deletedSlot)
                continue;
            // Compacts in place, as kept never passes f. With slot 5 deleted, frames 3, 5, 6, 9
            // become 3, 5, 8 and the frame count drops to 3.
            a.frames[kept++] = slot > deletedSlot ? slot - 1 : slot;
        }
        for (int f = kept; f < count; ++f)
            a.frames[f] = 0;
        a.frameCount = kept;
    }
}

bool TextureAnimationList::Read(platform::ByteReader& in)
{
    Clear();
    int32_t count = 0;
    if (!in.ReadS32(count))
        return false;
    if (count < 0 || count > kMaxAnimations)
        return in.Fail("Texture animation count " + std::to_string(count) + " is outside 0.." +
                       std::to_string(kMaxAnimations));
    // Checked before anything is allocated; a record is ten 32-bit words, so 3 animations need 120
    // bytes left.
    if (static_cast<uint64_t>(count) * kRecordBytes > in.Remaining())
        return in.Fail("Texture animations (" + std::to_string(count) + ") are longer than the data left");
    std::vector<TextureAnimation> animations(static_cast<std::size_t>(count));
    for (auto& a : animations) {
        const std::size_t start = in.Offset();
        in.ReadS32(a.delay);
        in.ReadS32(a.frameCount);
        for (auto& frame : a.frames)
            in.ReadS32(frame);
        // The reads above ignore their results; this single test per record catches a short one.
        if (!in.Ok())
            return false;
        if (a.frameCount < 1 || a.frameCount > TextureAnimation::kMaxFrames) {
            in.Seek(start);
            return in.Fail("Texture animation frame count " + std::to_string(a.frameCount) +
                           " is outside 1.." + std::to_string(TextureAnimation::kMaxFrames));
        }
        for (int f = 0; f < a.frameCount; ++f) {
            if (a.frames[f] < 0 || a.frames[f] > kMaxTextureSlot) {
                in.Seek(start);
                return in.Fail("Texture animation frame slot " + std::to_string(a.frames[f]) +
                               " is outside 0.." + std::to_string(kMaxTextureSlot));
            }
        }
        // Words past the frame count mean nothing; keep them 0 like a new animation's.
        for (int f = a.frameCount; f < TextureAnimation::kMaxFrames; ++f)
            a.frames[f] = 0;
    }
    animations_ = std::move(animations);
    return true;
}

bool TextureAnimationList::Write(platform::ByteWriter& out) const
{
    out.WriteS32(GetCount());
    for (const auto& a : animations_) {
        out.WriteS32(a.delay);
        out.WriteS32(a.frameCount);
        for (int32_t frame : a.frames)
            out.WriteS32(frame);
    }
    return true;
}
