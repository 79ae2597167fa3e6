// Music, backdrop and arena settings of the Track Components dialog with
// scripted prompts: which files each game takes, stock music, saving, the
// backdrop open dialog with its Arena box and the Arena Properties dialog.

#include "app/ArenaPropertiesDlg.h"
#include "app/ComponentsDlg.h"
#include "ComponentsFixture.h"

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/StockMusicDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"

#include <QLabel>
#include <QLineEdit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using platform::Control;

namespace {

// The length comes from strlen, so the bytes end before the first zero. "RIFF\x10\x00..." gives
// five bytes: the four letters and 0x10.
Bytes Text(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

// Reads in binary so that line breaks aren't converted. A file that can't be opened gives an empty
// vector, and the comparison with the expected bytes then fails.
Bytes Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ComponentsMusicTest : public ComponentsFixture
{
protected:
    // The base SetUp must run first: it saves the settings that the lines below overwrite, and
    // TearDown restores that copy. The two folders are markers, so a changed start folder is easy
    // to see.
    void SetUp() override
    {
        ComponentsFixture::SetUp();
        UseFolder("components-music-");
        Settings().soundFolder = "/sounds";
        Settings().modelsFolder = "/models";
    }

    // Runs OnInitDialog itself, so the tests get a dialog that is already filled. Music or flags
    // set afterwards count as changes made while it is open.
    std::unique_ptr<COrmelComponentsDlg> Make(bool mtm2 = true)
    {
        auto dlg = NewDialog();
        dlg->trackName = "Mud Pit";
        dlg->worldName = "MUDPIT";
        dlg->backdropName = "FARMDROP.BIN";
        dlg->mtm2 = mtm2;
        dlg->OnInitDialog();
        return dlg;
    }
};

} // namespace

// The content of the file decides, not its name: each case is written as music.bin. A refusal must
// leave both the old music and the remembered folder alone.
TEST_F(ComponentsMusicTest, LoadMusicTakesWhatTheGameCanPlay)
{
    // 95 + 7 = 102, so the Vorbis mark ends on the very last byte and is still found.
    Bytes ogg95(102, 0);
    std::memcpy(ogg95.data(), "OggS", 4);
    std::memcpy(ogg95.data() + 95, "\x01vorbis", 7);
    // One byte further on, the mark at 96 is no longer found. The file is 200 bytes long, so the
    // refusal comes from the position and not from a lack of data.
    Bytes ogg96(200, 0);
    std::memcpy(ogg96.data(), "OggS", 4);
    std::memcpy(ogg96.data() + 96, "\x01vorbis", 7);
    const std::string notMusic = "That file is not a WAV, MP3 or OGG Vorbis file.";
    const std::string mtm1Only = "This is an MTM1 track (made with File > New (MTM1)), and MTM1 only plays MOD "
                                 "music.  WAV, MP3 and OGG music need an MTM2 track.";
    // An empty refusal means the file is taken. The same text also decides whether a message is
    // queued and which checks run after loading.
    struct Case
    {
        const char* name;
        bool mtm2;
        Bytes bytes;
        std::string refusal;
    };
    // The two games are opposites: MTM2 needs a format it recognises, while MTM1 refuses the
    // formats it can't play and lets three unknown bytes through as MOD. Text that looks like a
    // stock reference isn't music when it comes from a file.
    const Case cases[] = {
        {"wav", true, Text("RIFF\x10\x00\x00\x00WAVEfmt "), ""},
        {"mp3", true, Bytes{0xFF, 0xFB, 0x90, 0x44, 0x00}, ""},
        {"three bytes on MTM2", true, Bytes{1, 2, 3}, notMusic},
        {"three bytes on MTM1", false, Bytes{1, 2, 3}, ""},
        {"stock text on MTM2", true, Text("MUSIC\\FARM.WAV"), notMusic},
        {"wav on MTM1", false, Text("RIFF\x10\x00\x00\x00WAVE"), mtm1Only},
        {"vorbis at 95", true, ogg95, ""},
        {"vorbis at 96", true, ogg96,
         "That Ogg file does not hold Vorbis audio (Opus and FLAC are not supported).  Convert it to OGG Vorbis."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An accepted file changes this folder, so it is reset before each case or the next start
        // folder would be wrong.
        Settings().soundFolder = "/sounds";
        platform::ScriptedPrompts prompts;
        auto dlg = Make(c.mtm2);
        const platform::Blob before = dlg->music;
        prompts.ExpectOpenFile(File("music.bin", c.bytes));
        if (!c.refusal.empty())
            prompts.Expect("Load music", platform::IDOK, c.refusal);
        dlg->LoadMusic();
        // The open dialog is the first prompt of the case; a refusal message, if there is one,
        // follows it.
        const auto& shown = prompts.History().front().request;
        EXPECT_EQ(shown.title, c.mtm2 ? "Load music (WAV, MP3 or OGG)" : "Load music MOD file");
        EXPECT_EQ(shown.startFolder, "/sounds");
        if (c.refusal.empty()) {
            ASSERT_TRUE(dlg->music);
            EXPECT_EQ(*dlg->music, c.bytes);
            EXPECT_EQ(Control<QLabel>(dlg.get(), 1032)->property("bitmap").toInt(), 175);
            // The folder of an accepted file becomes the next start folder.
            EXPECT_EQ(Settings().soundFolder, folder.string());
        } else {
            EXPECT_EQ(dlg->music, before);
            EXPECT_EQ(Settings().soundFolder, "/sounds");
        }
    }
}

// An empty file opens but holds nothing, and a missing one can't be opened, so each has its own
// message. The dialog started without music and must end without it.
TEST_F(ComponentsMusicTest, MusicFileErrors)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    prompts.ExpectOpenFile(File("empty.wav", {}));
    prompts.Expect("Load music", platform::IDOK, std::string("The music file is empty."));
    dlg->LoadMusic();
    prompts.ExpectOpenFile((folder / "missing.wav").string());
    prompts.Expect("Load music", platform::IDOK, std::string("The music file could not be opened."));
    dlg->LoadMusic();
    EXPECT_FALSE(dlg->music);
}

TEST_F(ComponentsMusicTest, SaveMusicAndStockMusic)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    // The leading "ID3" marks an MP3, and the save dialog takes its filter and extension from
    // these bytes, since the blob carries no file name.
    const Bytes mp3 = {'I', 'D', '3', 3, 0, 0, 9, 9};
    dlg->music = platform::MakeBlob(mp3);
    prompts.ExpectSaveFile((folder / "tune.mp3").string());
    dlg->SaveMusic();
    EXPECT_EQ(prompts.History().back().request.title, "Save music file");
    EXPECT_EQ(prompts.History().back().request.filter, "Music MP3 files (*.mp3)|*.MP3||");
    EXPECT_EQ(prompts.History().back().request.defaultExtension, "mp3");
    EXPECT_EQ(Read(folder / "tune.mp3"), mp3);
    EXPECT_EQ(Settings().soundFolder, folder.string());

    // The stock picker starts on the tune a stock reference names, else BREAK.
    std::string startedOn;
    // The lambda stands in for the user while the picker is open: it notes the tune selected at
    // the start, picks another and answers OK.
    prompts.ExpectDialog("206", [&](QDialog& d) {
        auto& stock = static_cast<CStockMusicDlg&>(d);
        startedOn = stock.currentName;
        stock.currentName = "SURF";
        return platform::IDOK;
    });
    dlg->ChooseStockMusic();
    // The MP3 loaded above names no stock tune, so the picker falls back to BREAK.
    EXPECT_EQ(startedOn, "BREAK");
    // A stock tune is stored as a path in place of music data: 14 characters of "MUSIC\SURF.WAV"
    // and six zero bytes to fill 20.
    Bytes surf(20, 0);
    std::memcpy(surf.data(), "MUSIC\\SURF.WAV", 14);
    ASSERT_TRUE(dlg->music);
    EXPECT_EQ(*dlg->music, surf);
    EXPECT_EQ(Control<QLabel>(dlg.get(), 1032)->property("bitmap").toInt(), 175);

    // This time the music is the reference stored above, so the picker reads SURF back out of it.
    // Answering OK with the name "X" leaves that reference as it is.
    prompts.ExpectDialog("206", [&](QDialog& d) {
        auto& stock = static_cast<CStockMusicDlg&>(d);
        startedOn = stock.currentName;
        stock.currentName = "X";
        return platform::IDOK;
    });
    dlg->ChooseStockMusic();
    EXPECT_EQ(startedOn, "SURF");
    EXPECT_EQ(*dlg->music, surf);

    // A stock tune has no file: no save dialog.
    prompts.Expect("Save music", platform::IDOK,
                   std::string("This is one of the game's own music tracks, so there is no file to save."));
    dlg->SaveMusic();
    // The last prompt being a message shows that the save was stopped before a file was asked for.
    EXPECT_EQ(prompts.History().back().kind, "message");
    EXPECT_EQ(prompts.History().back().style, unsigned(platform::MB_OK | platform::MB_ICONINFORMATION));

    // MTM1 tracks have no stock music.
    auto mtm1 = Make(false);
    // No picker is scripted for this call, and the music stays null.
    mtm1->ChooseStockMusic();
    EXPECT_FALSE(mtm1->music);
}

TEST_F(ComponentsMusicTest, BackdropWithArenaFlag)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    // The second value is the state in which the user leaves the Arena box.
    prompts.ExpectOpenFiles({"/models/arena/Arena2.bin"}, true);
    dlg->LoadBackdrop();
    const auto& request = prompts.History().back().request;
    EXPECT_EQ(request.title, "Load backdrop BIN file");
    EXPECT_EQ(request.startFolder, "/models");
    ASSERT_TRUE(request.checkBox);
    EXPECT_EQ(request.checkBox->label, "Arena");
    // The name is the file part in capitals, while backdropPath keeps the full path with its own
    // letter case.
    EXPECT_EQ(dlg->backdropName, "ARENA2.BIN");
    EXPECT_TRUE(dlg->arena);
    EXPECT_EQ(dlg->backdropPath, "/models/arena/Arena2.bin");
    EXPECT_EQ(platform::FromQString(Control<QLineEdit>(dlg.get(), 1071)->text()), "ARENA2.BIN");

    // An empty answer is a cancelled dialog: the name and the arena flag stay as they were.
    prompts.ExpectOpenFile(std::nullopt);
    dlg->LoadBackdrop();
    EXPECT_EQ(dlg->backdropName, "ARENA2.BIN");
    EXPECT_TRUE(dlg->arena);

    // Loading with the box cleared also clears a flag that was set before.
    prompts.ExpectOpenFiles({"/models/FARMDROP.BIN"}, false);
    dlg->LoadBackdrop();
    EXPECT_EQ(dlg->backdropName, "FARMDROP.BIN");
    EXPECT_FALSE(dlg->arena);
}

TEST_F(ComponentsMusicTest, ArenaSettings)
{
    platform::ScriptedPrompts prompts;
    auto dlg = Make();
    // With a grid of 256 the dialog takes centres from 0 to 255 and sizes from 1 to 128; the range
    // messages below quote those limits.
    dlg->gridSize = 256;
    // Without the arena flag the settings are not offered.
    dlg->EditArenaSettings();
    EXPECT_TRUE(prompts.History().empty());

    dlg->arena = true;
    // Opened with values the test didn't set, 127 for the centre and 18 for the size. The entries
    // that follow touch three limits: 255, 1 and 128.
    prompts.ExpectDialog("234", [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Arena Properties");
        EXPECT_EQ(platform::FromQString(Control<QLineEdit>(&d, 1285)->text()), "127");
        EXPECT_EQ(platform::FromQString(Control<QLineEdit>(&d, 1287)->text()), "18");
        Control<QLineEdit>(&d, 1285)->setText("40");
        Control<QLineEdit>(&d, 1286)->setText("255");
        Control<QLineEdit>(&d, 1287)->setText("1");
        Control<QLineEdit>(&d, 1288)->setText("128");
        // The fields are checked inside accept, so the script calls it and answers by its result
        // instead of simply returning OK.
        d.accept();
        return d.result() == QDialog::Accepted ? platform::IDOK : platform::IDCANCEL;
    });
    dlg->EditArenaSettings();
    EXPECT_EQ(dlg->arenaCentreX, 40);
    EXPECT_EQ(dlg->arenaCentreY, 255);
    EXPECT_EQ(dlg->arenaSizeX, 1);
    EXPECT_EQ(dlg->arenaSizeY, 128);

    // Out of range: the range message, the dialog stays open, nothing changes.
    prompts.ExpectDialog("234", [&](QDialog& d) {
        Control<QLineEdit>(&d, 1285)->setText("256");
        // The message is queued from inside the running dialog, just before the accept that brings
        // it up.
        prompts.Expect("Ormel", platform::IDOK, std::string("Please enter a number between 0 and 255."));
        d.accept();
        EXPECT_NE(d.result(), QDialog::Accepted);
        // The centre is now valid, so the next accept gets past it and stops at the size of 129.
        Control<QLineEdit>(&d, 1285)->setText("10");
        Control<QLineEdit>(&d, 1288)->setText("129");
        prompts.Expect("Ormel", platform::IDOK, std::string("Please enter a number between 1 and 128."));
        d.accept();
        d.reject();
        return platform::IDCANCEL;
    });
    dlg->EditArenaSettings();
    // Still 40 and not 10: a valid entry is thrown away too when the dialog is cancelled.
    EXPECT_EQ(dlg->arenaCentreX, 40);
    EXPECT_EQ(dlg->arenaSizeY, 128);

    // On a track shown for viewing only the values never come back.
    ViewOnlyMode() = true;
    // The viewing mode is switched on first, because Make already runs OnInitDialog.
    auto viewed = Make();
    viewed->arena = true;
    prompts.ExpectDialog("234", [](QDialog& d) {
        Control<QLineEdit>(&d, 1285)->setText("3");
        d.accept();
        return platform::IDOK;
    });
    viewed->EditArenaSettings();
    // The script typed 3 and answered OK, yet the starting 127 stays: the values aren't copied
    // back in this mode.
    EXPECT_EQ(viewed->arenaCentreX, 127);
    // Neither call has an answer queued, since both are to return without opening a file dialog.
    // The count of zero below shows that the answers scripted earlier were used up.
    viewed->LoadMusic();
    viewed->LoadBackdrop();
    EXPECT_EQ(prompts.Remaining(), 0);
}
