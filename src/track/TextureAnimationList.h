#pragma once

// Animated terrain textures: up to 64 animations, each a list of up to 8
// terrain texture slots shown in turn. Frame 0 is the animated texture itself
// and the animation's key.

#include "platform/ByteReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TextureAnimation
{
    static constexpr int kMaxFrames = 8;
    int32_t delay = 250;
    int32_t frameCount = 1;
    int32_t frames[kMaxFrames] = {0, 0, 0, 0, 0, 0, 0, 0};
};

class TextureAnimationList
{
public:
    static constexpr int kMaxAnimations = 64;

    int GetCount() const { return static_cast<int>(animations_.size()); }
    TextureAnimation* Get(int index);
    const TextureAnimation* Get(int index) const;
    void Clear() { animations_.clear(); }
    // The index of a new animation of the slot; -1 when 64 exist or the slot
    // already is some animation's frame 0.
    int Add(int textureSlot);
    int Find(int textureSlot) const;
    void Remove(int index);
    // Terrain slot n was deleted and the slots above it moved down by one.
    void RemoveTexture(int deletedSlot);

    static constexpr std::size_t kRecordBytes = 40;
    static constexpr int kMaxTextureSlot = 1023;

    // 32-bit count, then 40-byte records. The reader clears the list first and
    // leaves it empty when the count, a frame count or a frame is out of range
    // or the records are cut short.
    bool Read(platform::ByteReader& in);
    bool Write(platform::ByteWriter& out) const;

private:
    std::vector<TextureAnimation> animations_;
};
