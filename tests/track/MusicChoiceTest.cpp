/*
 * Checks how a loaded music file is judged for the two track kinds, how a stock tune is stored as
 * a short text reference, and how dialog input becomes arena limits. Byte vectors built by two
 * small helpers go straight into the functions under test, and refusals come back as text, with an
 * empty string meaning that the file is taken. The tests share no state and can run in any order.
 */
#include "track/MusicChoice.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const char* text)
{
    // The terminator is left out, so a case such as MUSIC\SURF ends right after its last letter.
    return Bytes(text, text + std::strlen(text));
}

// An Ogg file whose Vorbis identification header starts at offset, holding
// its last byte exactly when the file is long enough.
Bytes OggWithVorbisAt(std::size_t offset, std::size_t size)
{
    Bytes file(size, 0);
    std::memcpy(file.data(), "OggS", 4);
    const uint8_t header[7] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    // The bound drops header bytes past the end: at offset 95 a size of 102 holds all seven, while
    // 101 loses the last one.
    for (std::size_t i = 0; i < 7 && offset + i < size; ++i)
        file[offset + i] = header[i];
    return file;
}

} // namespace

TEST(MusicChoiceTest, WhichFilesEachGameTakes)
{
    const std::string notMusic = "That file is not a WAV, MP3 or OGG Vorbis file.";
    const std::string mtm1Only =
        "This is an MTM1 track (made with File > New (MTM1)), and MTM1 only plays MOD music.  WAV, MP3 and OGG "
        "music need an MTM2 track.";
    const std::string opus = "That Ogg file does not hold Vorbis audio (Opus and FLAC are not supported).  Convert "
                             "it to OGG Vorbis.";
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::string mtm2; // refusal on an MTM2 track ("" taken)
        std::string mtm1;
    };
    // The MP3 rows differ in the second byte: E2 names a defined version and layer, EA carries the
    // reserved version and E0 the reserved layer. Where the MTM2 column says notMusic, MTM1 mostly
    // takes the bytes, because a MOD is accepted unrecognised; the stock reference is refused by
    // both.
    const Case cases[] = {
        {"3 bytes", Bytes{1, 2, 3}, notMusic, ""},
        {"MUSI", Text("MUSI"), notMusic, ""},
        {"stock reference", Text("MUSIC\\FARM.WAV"), notMusic, mtm1Only},
        {"wav", Text("RIFF....WAVE"), "", mtm1Only},
        {"id3", Text("ID3\x03...."), "", mtm1Only},
        {"FF FB", Bytes{0xFF, 0xFB, 0x90, 0x00}, "", mtm1Only},
        {"FF E2", Bytes{0xFF, 0xE2, 0x90, 0x00}, "", mtm1Only},
        {"FF EA", Bytes{0xFF, 0xEA, 0x90, 0x00}, notMusic, ""},
        {"FF E0", Bytes{0xFF, 0xE0, 0x90, 0x00}, notMusic, ""},
        {"vorbis at 95, whole", OggWithVorbisAt(95, 102), "", mtm1Only},
        {"vorbis at 95, cut", OggWithVorbisAt(95, 101), opus, mtm1Only},
        {"vorbis at 96", OggWithVorbisAt(96, 200), opus, mtm1Only},
        {"opus", Text("OggS\0\x02....OpusHead"), opus, mtm1Only},
        {"mod", Text("a module with any bytes"), notMusic, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckMusicFile(c.bytes, true), c.mtm2) << c.name;
        EXPECT_EQ(CheckMusicFile(c.bytes, false), c.mtm1) << c.name;
    }
}

TEST(MusicChoiceTest, StockMusicReferences)
{
    const Bytes farm = MakeStockMusicReference("FARM");
    Bytes expected(20, 0);
    std::memcpy(expected.data(), "MUSIC\\FARM.WAV", 14);
    EXPECT_EQ(farm, expected);
    EXPECT_EQ(DetectMusicFormat(farm), kMusicStock);
    EXPECT_EQ(StockMusicStartName(platform::MakeBlob(farm)), "FARM");
    EXPECT_EQ(StockMusicStartName(nullptr), "BREAK");
    EXPECT_EQ(StockMusicStartName(platform::MakeBlob(Text("RIFF....WAVE"))), "BREAK");
    // A reference without its terminator is read only to its end.
    EXPECT_EQ(StockMusicStartName(platform::MakeBlob(Text("MUSIC\\SURF"))), "SURF");
    // The bare word still counts as a reference, with an empty name, so the BREAK fallback is not
    // used.
    EXPECT_EQ(StockMusicStartName(platform::MakeBlob(Text("MUSIC"))), "");
    // Folder and name need 22 characters, so the name is cut to keep a zero in the last of the 20
    // bytes.
    const Bytes longName = MakeStockMusicReference("ABCDEFGHIJKLMNOP");
    ASSERT_EQ(longName.size(), 20u);
    EXPECT_EQ(longName[19], 0);
}

TEST(MusicChoiceTest, DialogsAndArenaLimits)
{
    EXPECT_STREQ(LoadMusicDialog(true).title, "Load music (WAV, MP3 or OGG)");
    EXPECT_STREQ(LoadMusicDialog(false).filter, "Music MOD files (*.mod)|*.MOD||");
    EXPECT_STREQ(SaveMusicDialog(kMusicOgg).filter, "Music OGG Vorbis files (*.ogg)|*.OGG||");
    EXPECT_STREQ(SaveMusicDialog(kMusicMp3).defaultExtension, "mp3");
    EXPECT_STREQ(SaveMusicDialog(kMusicMod).defaultExtension, "mod");

    const ArenaSettings inside = ArenaSettingsFromDialog(10, 20, 30, 40, 256);
    EXPECT_EQ(inside.centreX, 10);
    EXPECT_EQ(inside.centreY, 20);
    EXPECT_EQ(inside.sizeX, 30);
    EXPECT_EQ(inside.sizeY, 40);
    // Centres are held to 0..255 on a 256 grid, and sizes to 1..128.
    const ArenaSettings outside = ArenaSettingsFromDialog(-5, 300, 0, 500, 256);
    EXPECT_EQ(outside.centreX, 0);
    EXPECT_EQ(outside.centreY, 255);
    EXPECT_EQ(outside.sizeX, 1);
    EXPECT_EQ(outside.sizeY, 128);
    // A plain clamp would give 511 here; 0 shows that the value is read as a signed 16-bit number,
    // which is negative.
    EXPECT_EQ(ArenaSettingsFromDialog(0x8001, 511, 1, 1, 512).centreX, 0);
    EXPECT_EQ(ArenaSettingsFromDialog(0, 511, 1, 1, 512).centreY, 511);
}
