// The level file (LEVELS\<world>.LVL) and its data files .ANI, .TEX and .TTY:
// small CR LF text files that the game reads for a track.

#include "pod/PodBuild.h"
#include "pod/PodNames.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Appends text and its line ending straight to out. The Write methods below return out.Size()
// minus the size at their start, so these endings count in their results.
void Line(platform::ByteWriter& out, std::string_view text)
{
    out.WriteBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // The length 2 keeps the literal's closing NUL out of the file.
    out.WriteBytes(std::span(reinterpret_cast<const uint8_t*>("\r\n"), 2));
}

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, which bytes above 127 become
    // where char is signed, hence the cast.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Cuts at the first backslash only: "A\B\C.RAW" gives "B\C.RAW", and a name without one comes back
// whole.
std::string AfterFirstBackslash(std::string_view name)
{
    const std::size_t slash = name.find('\\');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// The music line: the file the level names for the track's music blob.
std::string MusicFileName(const CTrackPOD& track)
{
    const std::span<const uint8_t> bytes = platform::BlobBytes(track.music);
    // An empty blob takes the MOD case without being examined, so a track without music still
    // fills its line in the level file.
    switch (bytes.empty() ? kMusicMod : DetectMusicFormat(bytes)) {
    case kMusicWav:
        return track.worldName + ".wav";
    case kMusicMp3:
        return track.worldName + ".mp3";
    case kMusicOgg:
        return track.worldName + ".ogg";
    case kMusicStock: {
        // "MUSIC\<file>": a reference must hold its whole text, NUL included.
        const void* end = std::memchr(bytes.data(), 0, bytes.size());
        if (end) {
            // The prefix "MUSIC\" is 6 characters, so "MUSIC\A.MOD" (11) gives "A.MOD". A text of
            // 6 or fewer has no file name left and falls back to the world's .mod.
            const std::size_t length =
                static_cast<std::size_t>(static_cast<const uint8_t*>(end) - bytes.data());
            if (length > 6)
                return std::string(reinterpret_cast<const char*>(bytes.data()) + 6, length - 6);
        }
        return track.worldName + ".mod";
    }
    default:
        return track.worldName + ".mod";
    }
}

// The .ANI name of a terrain texture slot.
std::string AnimationTextureName(const CTrackPOD& track, int slot)
{
    const TextureEntry* texture = track.terrainTextures.Get(slot);
    if (!texture)
        return "NULL.RAW";
    const std::string& name = texture->GetName();
    // Only a leading "ART\" is dropped; a name in another folder keeps its whole path.
    return name.rfind("ART\\", 0) == 0 ? name.substr(4) : name;
}

} // namespace

std::size_t CTrackPOD::WriteLevelFile(platform::ByteWriter& out) const
{
    const std::size_t start = out.Size();
    const bool mtm2 = IsMTM2();
    Line(out, mtm2 ? "0" : "4");
    auto named = [&](const char* extension) { Line(out, Lower(worldName + extension)); };
    named(".txt");
    named(".raw");
    named(".clr");
    named(".act");
    named(".tex");
    Line(out, "zero.raw");
    named(".pup");
    named(".ani");
    named(".tdf");
    Line(out, mtm2 ? "cloudy2.raw" : "aliensky.raw");
    Line(out, mtm2 ? "cloudy2.act" : "earthsky.act");
    named(".def");
    named(".nav");
    Line(out, Lower(MusicFileName(*this)));
    named(".fog");
    named(".lte");
    // These five lines must keep the order in which ReadLevelLighting takes them: sun, ambient,
    // second vector, secondValue, lastValue.
    Line(out, std::to_string(lighting.sun.x) + "," + std::to_string(lighting.sun.y) + "," +
                  std::to_string(lighting.sun.z));
    Line(out, std::to_string(lighting.ambient));
    Line(out, std::to_string(lighting.second.x) + "," + std::to_string(lighting.second.y) + "," +
                  std::to_string(lighting.second.z));
    Line(out, std::to_string(lighting.secondValue));
    Line(out, std::to_string(lighting.lastValue));
    // The water pair is optional and comes last; a level below 1 writes neither line.
    if ((mtm2 || version6) && GetWaterLevel() >= 1) {
        Line(out, "!waterHeight");
        Line(out, std::to_string(GetWaterLevel()));
    }
    return out.Size() - start;
}

std::size_t CTrackPOD::WriteTextureAnimations(platform::ByteWriter& out, PodBuildReports* reports) const
{
    const std::size_t start = out.Size();
    // The 2 is the CR LF, so names of 16 characters or more are reported. They are still written
    // in full.
    auto nameLine = [&](const std::string& name) {
        Line(out, name);
        // The game keeps 15 characters of a frame name.
        if (reports && name.size() + 2 > 17)
            reports->NoteLongFrameName(name);
    };
    const int count = std::min(textureAnimations.GetCount(), TextureAnimationList::kMaxAnimations);
    Line(out, std::to_string(count));
    for (int i = 0; i < count; ++i) {
        const TextureAnimation* animation = textureAnimations.Get(i);
        const int frames = std::clamp(animation->frameCount, 0, TextureAnimation::kMaxFrames);
        nameLine(AnimationTextureName(*this, animation->frames[0]));
        // ReadTextureAnimations undoes the factor with (ticks + 32) / 65: a delay of 3 is written
        // as 195 and read back as 227 / 65 = 3.
        Line(out, std::to_string(frames) + "," + std::to_string(animation->delay * 65));
        for (int f = 0; f < frames; ++f)
            nameLine(AnimationTextureName(*this, animation->frames[f]));
    }
    return out.Size() - start;
}

std::size_t CTrackPOD::WriteTextureList(platform::ByteWriter& out) const
{
    const std::size_t start = out.Size();
    // A name's place in the list is its slot number, so empty slots below the highest used one
    // need a line too.
    const int n = GetHighestTextureIndex() + 1;
    Line(out, std::to_string(n));
    for (int slot = 0; slot < n; ++slot) {
        const TextureEntry* texture = terrainTextures.Get(slot);
        Line(out, texture ? AfterFirstBackslash(texture->GetName()) : std::string(kEmptyTextureSlotName));
    }
    return out.Size() - start;
}

std::size_t CTrackPOD::WriteTextureTypes(platform::ByteWriter& out) const
{
    const std::size_t start = out.Size();
    int count = 0;
    // The count comes before the entries, so this test must match the one in the writing loop;
    // ReadTextureTypes stops after that many lines.
    for (int slot = 0; slot < kTerrainTextureSlots; ++slot)
        if (const TextureEntry* texture = terrainTextures.Get(slot);
            texture && texture->GetSurfaceType() != 0)
            ++count;
    Line(out, std::to_string(count));
    for (int slot = 0; slot < kTerrainTextureSlots; ++slot) {
        const TextureEntry* texture = terrainTextures.Get(slot);
        if (!texture || texture->GetSurfaceType() == 0)
            continue;
        // Type 3 with depth 25 becomes 325, which the reader splits by / 100 and % 100. This only
        // works for depths 0 to 99: a depth of 100 would read back as the next type with depth 0.
        Line(out, AfterFirstBackslash(texture->GetName()) + "," +
                      std::to_string(texture->GetSurfaceType() * 100 + texture->GetGripDepth()));
    }
    return out.Size() - start;
}
