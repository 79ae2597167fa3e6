/*
 * Decides whether a file may serve as a track's music and supplies the dialog texts, stock names
 * and arena limits that go with the choice. The format is found from the file's bytes, and the
 * kind of track then decides whether it is accepted; an empty string means yes, any other text is
 * the refusal. Stock music is a short path text instead of audio, written by one function and
 * turned back into a bare name by another. No state is kept, so the calls need no order.
 */
#include "track/MusicChoice.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

// Tries the start positions 0 to 95, because the packet follows an Ogg page header: with a single
// segment that header takes 28 bytes. Data shorter than the pattern gives false.
bool HasVorbisIdentification(std::span<const uint8_t> bytes)
{
    static constexpr uint8_t kHeader[7] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    for (std::size_t i = 0; i < 96 && i + 7 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, kHeader, 7) == 0)
            return true;
    }
    return false;
}

// MOD is the one format an MTM1 track takes, and on an MTM2 track it ends in the default refusal.
// Ogg needs the second look because the container can hold other codecs.
std::string CheckMusicFile(std::span<const uint8_t> bytes, bool mtm2)
{
    const MusicFormat format = DetectMusicFormat(bytes);
    if (!mtm2) {
        if (format == kMusicMod)
            return {};
        return "This is an MTM1 track (made with File > New (MTM1)), and MTM1 only plays MOD music.  WAV, MP3 "
               "and OGG music need an MTM2 track.";
    }
    switch (format) {
    case kMusicWav:
    case kMusicMp3:
        return {};
    case kMusicOgg:
        if (HasVorbisIdentification(bytes))
            return {};
        return "That Ogg file does not hold Vorbis audio (Opus and FLAC are not supported).  Convert it to OGG "
               "Vorbis.";
    default:
        return "That file is not a WAV, MP3 or OGG Vorbis file.";
    }
}

// The filter alternates label and pattern, separated by bars and closed by a double bar; a broken
// pair would shift all those after it.
MusicDialogText LoadMusicDialog(bool mtm2)
{
    if (mtm2)
        return {"Load music (WAV, MP3 or OGG)",
                "Music (*.wav;*.mp3;*.ogg)|*.WAV;*.MP3;*.OGG|Music WAV files (*.wav)|*.WAV|Music MP3 files "
                "(*.mp3)|*.MP3|Music OGG Vorbis files (*.ogg)|*.OGG||",
                "wav"};
    return {"Load music MOD file", "Music MOD files (*.mod)|*.MOD||", "mod"};
}

MusicDialogText SaveMusicDialog(MusicFormat format)
{
    switch (format) {
    case kMusicWav:
        return {"Save music file", "Music WAV files (*.wav)|*.WAV||", "wav"};
    case kMusicMp3:
        return {"Save music file", "Music MP3 files (*.mp3)|*.MP3||", "mp3"};
    case kMusicOgg:
        return {"Save music file", "Music OGG Vorbis files (*.ogg)|*.OGG||", "ogg"};
    default:
        return {"Save music file", "Music MOD files (*.mod)|*.MOD||", "mod"};
    }
}

std::vector<uint8_t> MakeStockMusicReference(std::string_view name)
{
    std::vector<uint8_t> reference(kStockMusicReferenceBytes, 0);
    // A name with an embedded NUL is cut there, otherwise ".WAV" would land behind the terminator.
    // AZTEC becomes MUSIC\AZTEC.WAV, 15 characters.
    const std::string text = "MUSIC\\" + std::string(name.substr(0, name.find('\0'))) + ".WAV";
    // The game reads a terminated text: at most 19 characters fit.
    std::memcpy(reference.data(), text.data(), std::min(text.size(), kStockMusicReferenceBytes - 1));
    return reference;
}

// Music that is not a stock reference gives BREAK, so there is a name to start with in any case.
std::string StockMusicStartName(const platform::Blob& music)
{
    const std::span<const uint8_t> bytes = platform::BlobBytes(music);
    if (DetectMusicFormat(bytes) != kMusicStock)
        return "BREAK";
    std::string text;
    // Starts after the six characters of "MUSIC\" and also stops at the end of the data if no
    // terminator comes.
    for (std::size_t i = 6; i < bytes.size() && bytes[i] != 0; ++i)
        text += static_cast<char>(bytes[i]);
    // The search is case-sensitive, matching what MakeStockMusicReference writes. Text without the
    // extension is returned whole.
    if (const std::size_t wav = text.find(".WAV"); wav != std::string::npos)
        text.resize(wav);
    return text;
}

namespace {

constexpr std::array<StockMusicTrack, 9> kMusicTracks{{
    {"AZTEC", "Excavation"},
    {"BREAK", "B'neck, C98, Torture, Arena, H'cube"},
    {"FARM", "Farm Road"},
    {"GRAVEX", "Graveyard"},
    {"ROCKX", "Heights, Outback, Pyramid"},
    {"SCRAP", "Scrapyard"},
    {"SPLASH", "Pre-race"},
    {"SURF", "Tumbleweed, Sidewinder"},
    {"VOODOO", "Voodoo Island"},
}};

} // namespace

// The span points at a constant table and stays valid for the whole run.
std::span<const StockMusicTrack> StockMusicTracks()
{
    return kMusicTracks;
}

// Needs at least one character before the extension and ignores case. The result is the table's
// own spelling, so "aztec.Wav" gives AZTEC and does not depend on the caller's text.
std::optional<std::string_view> StockMusicOfFileName(std::string_view fileName)
{
    constexpr std::string_view kExtension = ".wav";
    if (fileName.size() <= kExtension.size() ||
        !platform::EqualsNoCase(fileName.substr(fileName.size() - kExtension.size()), kExtension))
        return std::nullopt;
    const std::string_view stem = fileName.substr(0, fileName.size() - kExtension.size());
    for (const StockMusicTrack& track : kMusicTracks)
        if (platform::EqualsNoCase(stem, track.name))
            return track.name;
    return std::nullopt;
}

ArenaSettings ArenaSettingsFromDialog(int centreX, int centreY, int sizeX, int sizeY, int gridSize)
{
    // The last cell of the grid; an empty grid gives 0 instead of -1.
    const int top = std::max(0, gridSize - 1);
    auto centre = [&](int value) {
        // Narrowed to 16 bits before the limits apply: on a grid of 256, 300 becomes 255, but
        // 40000 wraps to -25536 and becomes 0.
        const int16_t stored = static_cast<int16_t>(value);
        return static_cast<int16_t>(stored < 0 ? 0 : std::min<int>(stored, top));
    };
    // Sizes are limited before they are narrowed, so a huge value ends at the maximum instead of
    // wrapping.
    auto size = [](int value) { return static_cast<int16_t>(std::clamp(value, kArenaMinSize, kArenaMaxSize)); };
    ArenaSettings settings;
    settings.centreX = centre(centreX);
    settings.centreY = centre(centreY);
    settings.sizeX = size(sizeX);
    settings.sizeY = size(sizeY);
    return settings;
}
