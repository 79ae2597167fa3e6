#pragma once

// The rules of a track's music and arena settings as the Track Components
// dialog applies them: which music files a track takes, the stock music
// reference that names one of the game's own tunes, the save dialog of each
// kind of music, and the limits of the arena values.

#include "platform/Blob.h"
#include "track/Units.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kLoadMusicTitle = "Load music";
inline constexpr const char* kSaveMusicTitle = "Save music";
// Music files are read whole into the track; anything larger is no music file.
inline constexpr std::size_t kMaxMusicFileBytes = 268'435'456;

// The Vorbis identification header (1, "vorbis") begins within the first 96
// bytes and lies wholly inside the file.
bool HasVorbisIdentification(std::span<const uint8_t> bytes);

// Why the file cannot be the music of an MTM2 (or MTM1) track; empty when it can.
std::string CheckMusicFile(std::span<const uint8_t> bytes, bool mtm2);

// The open dialog of music for the track's game.
struct MusicDialogText
{
    const char* title;
    const char* filter;
    const char* defaultExtension;
};
MusicDialogText LoadMusicDialog(bool mtm2);
// The save dialog's filter and default extension for a kind of music.
MusicDialogText SaveMusicDialog(MusicFormat format);

// A stock music reference: 20 zero-filled bytes holding "MUSIC\<name>.WAV".
inline constexpr std::size_t kStockMusicReferenceBytes = 20;
std::vector<uint8_t> MakeStockMusicReference(std::string_view name);
// The stock tune the picker starts on: the name inside a stock reference
// (without ".WAV"), otherwise BREAK.
std::string StockMusicStartName(const platform::Blob& music);

// The game's nine music tracks in the picker's order.
struct StockMusicTrack
{
    std::string_view name;
    std::string_view description;
};
std::span<const StockMusicTrack> StockMusicTracks();
// The stock tune a level file's music line names: one of the nine names
// followed by ".wav", in any letter case. None for any other file name.
std::optional<std::string_view> StockMusicOfFileName(std::string_view fileName);

// The arena values as they come back from the settings dialog: a centre with
// its top bit set counts as 0 and the centre stays inside the world; internal
// sizes stay within 1..128.
struct ArenaSettings
{
    int16_t centreX = 127;
    int16_t centreY = 127;
    int16_t sizeX = 18;
    int16_t sizeY = 18;
};
inline constexpr int kArenaMinSize = 1;
inline constexpr int kArenaMaxSize = 128;
ArenaSettings ArenaSettingsFromDialog(int centreX, int centreY, int sizeX, int sizeY, int gridSize);
