// The Waterfall dialog on its own, over a track of its own: typed fields and
// their clamps, the rough-water switch, the sound and texture pickers with
// their refusals, the looping-sounds line, and Cancel.

#include "water/ui/WaterfallDlg.h"

#include "app/ToolWindows.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "water/WaterfallDrawList.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs the Waterfall dialog against a track, a solution cache and a textures window that the tests
// control. The dialog reaches everything outside the track through hooks, and the fixture answers
// these from plain members that a test sets beforehand: the picked file, the result of loading it,
// the number of object sounds. Edits go straight into fall 0 of the track, and a copy taken on
// opening lets Cancel put it back. A test adds the fall, opens the dialog, works a field and
// compares the stored entry with the text shown.
class FakeTextures : public TexturesWindow
{
public:
    // -1 means that no texture is selected.
    int selected = -1;
    // What the next add returns: a texture index, or a negative number for failure.
    int added = -1;
    std::string addedPath;
    QWidget* Widget() override { return nullptr; }
    void SavePlacement() override {}
    void SetTrackPOD(CTrackPOD*, CTextureDB*) override {}
    int GetSelectedTexture() const override { return selected; }
    void SelectTexture(int index) override { selected = index; }
    // Notes the path and returns the prepared result. The reason for a failure is left unfilled,
    // so the dialog can show only its general message.
    int AddTextureFromPath(const std::string& path, TextureNotAdded*) override
    {
        addedPath = path;
        return added;
    }
    void PostTexturesChanged() override {}
};

class WaterfallDlgTest : public ::testing::Test
{
protected:
    // The ground lies at 0 everywhere, well below the spring's crest at 100 ft.
    void SetUp() override { std::fill_n(track.terrain.GetHeights8(), 256 * 256, uint8_t(0)); }

    // A spring at 100 ft whose crest runs 20 ft along x.
    void AddSpring()
    {
        WaterfallEntry e;
        InitWaterfallEntry(e);
        e.crestHeight = 200;
        e.pointCount = 2;
        // Points are in sixteenths of a foot and the crest height in half feet: 1600 is 100 ft,
        // 320 is 20 ft, and a height of 200 is 100 ft.
        e.points[0] = {1600, 1600};
        e.points[1] = {1600 + 320, 1600};
        // The fall must land at index 0, the one Open and Fall use, so the list has to be empty
        // before this call.
        ASSERT_EQ(track.waterfalls.Add(e), 0);
    }
    // Needs fall 0 to exist. The index, the new flag and the saved copy are set before
    // OnInitDialog, which fills the fields from the fall; anything a test changes in the fall
    // beforehand is part of what Cancel restores.
    void Open(bool isNew = false)
    {
        WaterfallDialogHooks hooks;
        // Every refresh is counted, but the cached solutions are dropped only when the dialog says
        // that they no longer hold.
        hooks.refresh = [this](bool invalidate) {
            ++refreshes;
            if (invalidate)
                cache.Invalidate();
        };
        // The cache is brought up to date with the track before it is handed out, so the dialog
        // never reads solutions of an earlier crest.
        hooks.solutions = [this] {
            cache.Update(track);
            return &cache;
        };
        hooks.loopingObjectSounds = [this] { return objectSounds; };
        // Notes what was asked for, even when the prepared result is a failure: 1 is success, 0 an
        // unreadable file and -1 a full sound table.
        hooks.addSound = [this](const std::string& name, const std::string& path) {
            addedSound = name + " " + path;
            return addSoundResult;
        };
        hooks.browseSound = [this](QWidget*, std::string& path, std::string& name) {
            path = "/sounds/" + pickedSound + ".wav";
            name = pickedSound;
            // An empty name plays the part of a file picker that was cancelled.
            return !pickedSound.empty();
        };
        hooks.browseTexture = [this](QWidget*) -> std::optional<std::string> { return pickedTexture; };
        hooks.textures = [this] { return &textures; };
        dialog = std::make_unique<CWaterfallDlg>(track, std::move(hooks));
        dialog->index = 0;
        dialog->isNew = isNew;
        dialog->saved = *track.waterfalls.GetEntry(0);
        dialog->OnInitDialog();
    }
    QLineEdit* Edit(int id) { return platform::Control<QLineEdit>(dialog.get(), id); }
    QCheckBox* Box(int id) { return platform::Control<QCheckBox>(dialog.get(), id); }
    std::string Text(int id) { return platform::Control<QLabel>(dialog.get(), id)->text().toStdString(); }
    // Types a value and leaves the field.
    void Commit(int id, const char* text)
    {
        Edit(id)->setText(text);
        // Setting the text only applies what is typed. Leaving the field is a separate step, which
        // clamps the value and rewrites the text.
        dialog->OnCommitted(id);
    }
    std::vector<std::string> Problems()
    {
        std::vector<std::string> lines;
        auto* list = platform::Control<QListWidget>(dialog.get(), CWaterfallDlg::kProblems);
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
    WaterfallEntry& Fall() { return *track.waterfalls.GetEntry(0); }

    CTrackPOD track;
    CWaterfallSolutionCache cache;
    FakeTextures textures;
    std::unique_ptr<CWaterfallDlg> dialog;
    int refreshes = 0;
    int objectSounds = 0;
    std::string pickedSound;
    std::optional<std::string> pickedTexture;
    std::string addedSound;
    int addSoundResult = 1;
};

TEST_F(WaterfallDlgTest, FieldsFollowTheFallAndClampWhenLeft)
{
    AddSpring();
    Open();
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Waterfall 1");
    EXPECT_EQ(Edit(CWaterfallDlg::kCrestHeight)->text().toStdString(), "100");
    EXPECT_EQ(Text(CWaterfallDlg::kHeightText), "100 ft (200 raw)");
    EXPECT_EQ(Edit(CWaterfallDlg::kFlowSpeed)->text().toStdString(), "6");
    EXPECT_EQ(Text(CWaterfallDlg::kCrestText), "Crest: 2 points, 20 ft wide");

    // Typing takes a whole number in range at once; letters change nothing.
    Edit(CWaterfallDlg::kCrestHeight)->setText("12.3");
    // 12.3 ft is 24.6 half feet, which rounds to 25.
    EXPECT_EQ(Fall().crestHeight, 25);
    Edit(CWaterfallDlg::kCrestHeight)->setText("abc");
    EXPECT_EQ(Fall().crestHeight, 25);
    Commit(CWaterfallDlg::kCrestHeight, "0");
    // The lowest crest is one half foot, so 0 becomes 1 and the field shows 0.5.
    EXPECT_EQ(Fall().crestHeight, 1);
    EXPECT_EQ(Edit(CWaterfallDlg::kCrestHeight)->text().toStdString(), "0.5");

    Commit(CWaterfallDlg::kFlowSpeed, "0.5");
    // Flow speed is stored in sixteenths and kept between 1 and 100: 0.5 is raised to 1, stored as
    // 16, and 150 is cut to 100, stored as 1600.
    EXPECT_EQ(Fall().flowSpeed, 16);
    EXPECT_EQ(Edit(CWaterfallDlg::kFlowSpeed)->text().toStdString(), "1");
    Commit(CWaterfallDlg::kFlowSpeed, "150");
    EXPECT_EQ(Fall().flowSpeed, 1600);

    Commit(CWaterfallDlg::kOpacity, "150");
    EXPECT_EQ(Fall().opacity, 100);
    Commit(CWaterfallDlg::kMist, "250");
    EXPECT_EQ(Fall().mist, 200);
    Commit(CWaterfallDlg::kMistDepth, "0");
    EXPECT_EQ(Fall().mistDepth, 1);
    dialog->OnSpin(CWaterfallDlg::kMistHeight, 1);
    EXPECT_EQ(Fall().mistHeight, 105) << "0 reads as 100, the spin steps by 5";
    EXPECT_GT(refreshes, 0);
}

TEST_F(WaterfallDlgTest, OnALakeTheHeightIsTheLakes)
{
    LakeEntry lake;
    lake.waterHeight = 300;
    lake.seedCount = 1;
    track.lakes.AddLake(lake);
    AddSpring();
    // Lakes are numbered from 1 here, because 0 marks a spring. The number is set before Open so
    // that the dialog starts with the height field locked.
    Fall().lake = 1;
    Open();
    EXPECT_FALSE(Edit(CWaterfallDlg::kCrestHeight)->isEnabled());
    EXPECT_FALSE(platform::Control<QWidget>(dialog.get(), CWaterfallDlg::kCrestSpin)->isEnabled());
    EXPECT_TRUE(platform::Control<QWidget>(dialog.get(), CWaterfallDlg::kSnap)->isEnabled());
    // The text shows the lake's 300 half feet, not the 200 that the fall itself still stores.
    EXPECT_EQ(Text(CWaterfallDlg::kHeightText), "150 ft (300 raw) - the lake's height");
}

TEST_F(WaterfallDlgTest, RoughWaterSwitchesAndRemembersItsSpeed)
{
    AddSpring();
    Open();
    EXPECT_EQ(Edit(CWaterfallDlg::kRoughFrom)->text().toStdString(), "25");
    Edit(CWaterfallDlg::kRoughFrom)->setText("250");
    // 25 is the default and is stored as 0, so the field shows 25 for a stored 0 and typing 25
    // stores 0 again. Other speeds, such as 250, are stored as typed.
    EXPECT_EQ(Fall().roughFrom, 250);
    Edit(CWaterfallDlg::kRoughFrom)->setText("25");
    EXPECT_EQ(Fall().roughFrom, 0);
    Edit(CWaterfallDlg::kRoughFrom)->setText("40");
    Box(CWaterfallDlg::kRough)->setChecked(false);
    // setChecked does not emit a clicked signal, so the test runs the handler itself.
    dialog->OnCheck(CWaterfallDlg::kRough);
    // 255 stands for no rough water, which overwrites the 40 in the fall. The dialog has to
    // remember the speed itself to bring it back when the box is checked again.
    EXPECT_EQ(Fall().roughFrom, 255);
    EXPECT_FALSE(Edit(CWaterfallDlg::kRoughFrom)->isEnabled());
    Box(CWaterfallDlg::kRough)->setChecked(true);
    dialog->OnCheck(CWaterfallDlg::kRough);
    EXPECT_EQ(Fall().roughFrom, 40);
    EXPECT_TRUE(Edit(CWaterfallDlg::kRoughFrom)->isEnabled());

    Box(CWaterfallDlg::kFreeze)->setChecked(false);
    dialog->OnCheck(CWaterfallDlg::kFreeze);
    // Clearing one box must leave the other two flags set.
    EXPECT_EQ(Fall().flags, kWaterfallSplash | kWaterfallSound);
}

TEST_F(WaterfallDlgTest, SoundNamesAreCheckedAndMissingSoundsLoaded)
{
    AddSpring();
    Open();
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK,
                   "The waterfall's sound name holds 15 characters (the .WFL file's field), and this one is "
                   "longer.\nRename the WAV file to 15 characters or fewer and pick it again.");
    // 16 letters, one more than fits: the field has 16 bytes and the last is needed for the
    // closing zero.
    pickedSound = "ABCDEFGHIJKLMNOP";
    dialog->OnBrowseSound();
    EXPECT_EQ(WaterfallNameText(Fall().sound), "");
    // The length is checked before the file is loaded, so a refused name adds nothing to the sound
    // table.
    EXPECT_TRUE(addedSound.empty());

    prompts.Expect("Ormel", platform::IDOK, "The WAV file could not be read.");
    pickedSound = "ROAR";
    addSoundResult = 0;
    dialog->OnBrowseSound();
    EXPECT_EQ(addedSound, "ROAR /sounds/ROAR.wav");
    EXPECT_EQ(WaterfallNameText(Fall().sound), "");

    addSoundResult = -1; // the sound table is full: already told
    // No message is scripted for this call, because the dialog stays silent when the table is
    // full. The fall still keeps its empty name.
    dialog->OnBrowseSound();
    EXPECT_EQ(WaterfallNameText(Fall().sound), "");

    addSoundResult = 1;
    dialog->OnBrowseSound();
    EXPECT_EQ(WaterfallNameText(Fall().sound), "ROAR");
    EXPECT_EQ(Edit(CWaterfallDlg::kSoundFile)->text().toStdString(), "ROAR");
    dialog->OnClearSound();
    EXPECT_EQ(WaterfallNameText(Fall().sound), "");
}

TEST_F(WaterfallDlgTest, TexturesComeFromTheTexturesWindowByTheirStem)
{
    auto add = [&](int slot, const char* name) {
        auto entry = std::make_unique<TextureEntry>();
        entry->Set(name, 64, 64, nullptr);
        ASSERT_TRUE(track.terrainTextures.Set(slot, std::move(entry)));
    };
    // The stored name is the stem in capitals, without folders or extension, so this entry gives
    // WATER.
    add(3, "ART\\HD\\water.png");
    add(4, "ART\\ABCDEFGHIJKLMNOP.RAW");
    AddSpring();
    Open();
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "Select a texture in the Textures window first.");
    // Nothing is selected yet, so the dialog asks for a selection and leaves the fall alone.
    dialog->OnTextureFromWindow();

    textures.selected = 4;
    prompts.Expect(
        "Ormel", platform::IDOK,
        "The waterfall's texture name holds 15 characters (the .WFL file's field), and "
        "\"ABCDEFGHIJKLMNOP\" is longer.\nRename the texture (in the Textures window) or pick another.");
    dialog->OnTextureFromWindow();
    EXPECT_EQ(WaterfallNameText(Fall().texture), "");

    textures.selected = 3;
    dialog->OnTextureFromWindow();
    EXPECT_EQ(WaterfallNameText(Fall().texture), "WATER");
    EXPECT_EQ(Edit(CWaterfallDlg::kTexture)->text().toStdString(), "WATER");

    // Browse adds the file through the Textures window.
    dialog->OnClearTexture();
    pickedTexture = "/art/falls.png";
    textures.added = -1;
    prompts.Expect("Ormel", platform::IDOK, "The texture could not be loaded.");
    dialog->OnBrowseTexture();
    EXPECT_EQ(textures.addedPath, "/art/falls.png");
    EXPECT_EQ(WaterfallNameText(Fall().texture), "");
    textures.added = 3;
    dialog->OnBrowseTexture();
    // The name comes from the texture at the returned index 3, not from the picked path, which
    // would have given FALLS.
    EXPECT_EQ(WaterfallNameText(Fall().texture), "WATER");
}

TEST_F(WaterfallDlgTest, LoopingSoundsAreCountedAndTooManyWarned)
{
    AddSpring();
    auto sound = std::make_unique<SoundEntry>();
    sound->SetName("SOUND\\ROAR.WAV");
    track.sounds.Set(0, std::move(sound));
    // The fall names its sound by the stem, while the sound table holds the full path.
    SetWaterfallName(Fall().sound, "ROAR");
    // 29 object sounds and the fall make exactly 30, which is still allowed. The warning starts at
    // 31.
    objectSounds = 29;
    Open();
    EXPECT_EQ(Text(CWaterfallDlg::kLooping), "Looping sounds: 30 of 30 (29 objects + 1 waterfall)");
    const std::string warning = "Warning: 31 looping sounds of 30: some falls will be silent (the engine "
                                "keeps the ones nearest the start)";
    std::vector<std::string> lines = Problems();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), warning), lines.end());
    objectSounds = 30;
    // The number of object sounds changed outside the dialog, so the status has to be worked out
    // again before the labels follow.
    dialog->UpdateStatus();
    EXPECT_EQ(Text(CWaterfallDlg::kLooping), "Looping sounds: 31 of 30 (30 objects + 1 waterfall)");
    lines = Problems();
    EXPECT_NE(std::find(lines.begin(), lines.end(), warning), lines.end());

    // Without the sound flag the fall plays nothing.
    Box(CWaterfallDlg::kSound)->setChecked(false);
    dialog->OnCheck(CWaterfallDlg::kSound);
    EXPECT_EQ(Text(CWaterfallDlg::kLooping), "Looping sounds: 30 of 30 (30 objects + 0 waterfalls)");
}

TEST_F(WaterfallDlgTest, CancelRemovesANewFallAndRestoresAnEditedOne)
{
    AddSpring();
    Open(true);
    // For a new fall, Cancel removes the entry itself, which also leaves the list empty for the
    // next AddSpring.
    dialog->reject();
    EXPECT_EQ(track.waterfalls.GetCount(), 0);

    AddSpring();
    const WaterfallEntry before = Fall();
    Open(false);
    Commit(CWaterfallDlg::kCrestHeight, "300");
    Commit(CWaterfallDlg::kOpacity, "10");
    dialog->OnFlip();
    // Makes sure that the edits and the flip really changed the fall, since otherwise the
    // comparison after Cancel would prove nothing.
    ASSERT_NE(Fall(), before);
    dialog->reject();
    EXPECT_EQ(track.waterfalls.GetCount(), 1);
    EXPECT_EQ(Fall(), before);
}

TEST_F(WaterfallDlgTest, OkCommitsEveryFieldAndKeepsAnUnterminatedName)
{
    AddSpring();
    std::fill(Fall().texture.begin(), Fall().texture.end(), 'A'); // 16 bytes, no zero
    Open();
    // The fields are typed in but not left, so the clamping checked below is done by OK itself.
    Edit(CWaterfallDlg::kOpacity)->setText("500");
    Edit(CWaterfallDlg::kFlowSpeed)->setText("0.2");
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Fall().opacity, 100);
    EXPECT_EQ(Fall().flowSpeed, 16);
    // OK must not write back the shortened text of a name that nobody edited, as that would add
    // the missing zero.
    EXPECT_FALSE(WaterfallNameTerminated(Fall().texture)) << "the check still sees the damaged field";
}

// Text that is no number is refused by OK in every number field: the field
// has the focus, the dialog stays open and the fall keeps what it had. An
// empty field and a number out of range keep their own rules (above).
TEST_F(WaterfallDlgTest, OkRefusesTextThatIsNoNumber)
{
    AddSpring();
    // Neither 0 for the default nor 255 for off, so the rough-water field is enabled and has a
    // value of its own to keep.
    Fall().roughFrom = 30;
    const WaterfallEntry before = Fall();
    const std::pair<int, const char*> cases[] = {
        {CWaterfallDlg::kCrestHeight, "12a"}, {CWaterfallDlg::kFlowSpeed, "fast"},
        {CWaterfallDlg::kOpacity, "50%"},     {CWaterfallDlg::kMist, "1e400"},
        {CWaterfallDlg::kMistDepth, "x"},     {CWaterfallDlg::kMistHeight, "7 7"},
        {CWaterfallDlg::kRoughFrom, "2o"},    {CWaterfallDlg::kSoundVolume, "loud"},
    };
    for (const auto& [id, text] : cases) {
        SCOPED_TRACE(std::to_string(id) + " \"" + text + "\"");
        Open();
        // The checks on visibility and focus need a dialog that is really shown.
        dialog->show();
        Edit(id)->setText(text);
        platform::ScriptedPrompts prompts;
        prompts.Expect("Ormel", platform::IDOK, "Please enter a number.");
        dialog->accept();
        // A successful OK would have set the result to Accepted, which is 1.
        EXPECT_EQ(dialog->result(), 0);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->focusWidget(), Edit(id));
        // Compared before the reject below, which would restore the fall and hide a change made by
        // the refused OK.
        EXPECT_EQ(Fall(), before);
        dialog->reject();
    }
}

} // namespace
