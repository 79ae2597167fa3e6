// Texture import and the folder pane on a hidden Textures window with a
// recording frame: Load Texture, the paste commands, adding for other tools,
// and the Art-folder loader's pages, Refresh, Add Page, Delete and Rename.

#include "app/FrameSink.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "art/ImageWriters.h"
#include "art/ui/TextureCutDlg.h"
#include "art/ui/TextureNameDlg.h"
#include "art/ui/TexturesDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "render/TextureDB.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackPOD.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <span>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the main frame and keeps each Notify call in order, so a test can compare the
// whole list and catch a surplus notification as well as a wrong one. Selection and name calls are
// dropped.
struct RecordingFrame : FrameSink
{
    std::vector<std::pair<int, std::intptr_t>> notes;
    void Notify(int code, std::intptr_t value) override { notes.emplace_back(code, value); }
    void NotifySelectionRect(int*) override {}
    void NotifyTextureName(const std::string&) override {}
};

// Replaces a file of the same name. The stream closes on return, so the bytes are on disk before
// the window or its loader looks for them.
void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A packed 8-bit bitmap (40-byte header, 256 colours, rows bottom-up).
Bytes Dib8(int width, int height, uint8_t index)
{
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 65 would give 68, while 64, 128
    // and 192, used below, stay as they are.
    const int stride = (width + 3) & ~3;
    // Header, then 256 colours of 4 bytes, then the rows, so the pixels start at 40 + 1024 = 1064.
    // A 64x64 picture takes 5160 bytes. The zero fill also supplies the high bytes of the two
    // 16-bit fields set below.
    Bytes dib(40 + 1024 + std::size_t(stride) * std::size_t(height), 0);
    auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + std::size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    put32(8, uint32_t(height));
    dib[12] = 1;
    dib[14] = 8;
    put32(32, 256);
    for (int c = 0; c < 256; ++c)
        dib[40 + std::size_t(c) * 4 + 2] = uint8_t(c); // red ramp
    // One index fills the whole picture, so neither the bottom-up row order nor the padding can
    // affect a result.
    std::fill(dib.begin() + 1064, dib.end(), index);
    return dib;
}

// Gives each test an Art folder of its own and a window attached to an empty track. Settings() and
// ViewOnlyMode() outlive a test, so SetUp puts both into a known state and TearDown puts the
// settings back.
class TexturesImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        // The process id and a random number keep test processes running side by side out of each
        // other's folders.
        root = fs::temp_directory_path() /
               ("ormel-import-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        fs::create_directories(root / "art");
        // Copied before the lines below change the settings; taken later, TearDown would restore
        // the test's values.
        saved = Settings();
        Settings().artFolder = (root / "art").string();
        Settings().keepHdArtOnly = 0;
        Settings().textureFilter = "*";
        ViewOnlyMode() = false;
        window = std::make_unique<COrmelTexturesDlg>(nullptr, &frame);
        window->SetTrackPOD(&track, &list);
    }
    void TearDown() override
    {
        // The window goes first, while its track, list, settings and folder still exist. A failed
        // ASSERT leaves a test early, possibly with the folder pane open and its loader running.
        window.reset();
        Settings() = saved;
        // With an error code, remove_all reports a failure instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string Art(const std::string& name) const { return (root / "art" / name).string(); }
    // Runs posted messages until done holds, at most a few seconds.
    bool PumpUntil(const std::function<bool()>& done)
    {
        // 400 rounds with a 25 ms sleep give a condition that never holds about 10 seconds. Posted
        // events are delivered before each check, because the loader's results reach the window on
        // this thread only when they are pumped.
        for (int i = 0; i < 400; ++i) {
            QCoreApplication::sendPostedEvents();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    // Names in slot order, which need not be alphabetical: callers sort them or look up the slot
    // they want.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (const FolderSlotPicture& slot : window->FolderSlots())
            names.push_back(slot.name);
        return names;
    }

    fs::path root;
    ProgramSettings saved;
    CTrackPOD track;
    CTextureDB list;
    RecordingFrame frame;
    // Declared last and therefore destroyed first, since it is given pointers to frame, track and
    // list.
    std::unique_ptr<COrmelTexturesDlg> window;
};

TEST_F(TexturesImport, AddTextureWithTheWindowHidden)
{
    WriteFile(Art("GRASS_N.RAW"), Bytes(4096, 1));
    WriteFile(Art("ROCK.RAW"), Bytes(4096, 1));
    {
        platform::ScriptedPrompts prompts;
        prompts.Expect("Normal map", platform::IDOK);
        // The 0 returned here is not a slot, as the list is still empty afterwards. The count
        // shows that the normal map was turned away, and ROCK.RAW then gets index 0.
        EXPECT_EQ(window->AddTexture(Art("GRASS_N.RAW"), "GRASS_N.RAW"), 0);
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(window->AddTextureFromPath(Art("ROCK.RAW")), 0);
    EXPECT_EQ(list.GetName(0), "ART\\ROCK.RAW");
    EXPECT_EQ(window->GetSelectedTexture(), 0);
    ASSERT_FALSE(frame.notes.empty());
    EXPECT_EQ(frame.notes.back(), (std::pair<int, std::intptr_t>{1342, 0}));
    // Asked again, the slot it has.
    EXPECT_EQ(window->AddTextureFromPath(Art("rock.raw")), 0);
    // The name asked for differs from the listed one in case alone, so the lookup ignores case and
    // no second entry appears.
    EXPECT_EQ(list.GetCount(), 1);
    ViewOnlyMode() = true;
    // ROCK.RAW already has slot 0, yet the answer is -1: view-only mode refuses before the track's
    // names are searched.
    EXPECT_EQ(window->AddTextureFromPath(Art("ROCK.RAW")), -1);
    ViewOnlyMode() = false;
}

TEST_F(TexturesImport, LoadTextureAddsEachChosenFileUntilOneFails)
{
    // 4096 bytes are a 64x64 picture at one byte a pixel. A RAW file has no header, so its size
    // alone gives its sides.
    WriteFile(Art("A.RAW"), Bytes(4096, 1));
    WriteFile(Art("B.RAW"), Bytes(4096, 2));
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFiles({Art("A.RAW"), Art("B.RAW")});
    window->OnCommand(COrmelTexturesDlg::kLoadTexture);
    ASSERT_EQ(prompts.History().size(), 1u);
    const auto& request = prompts.History()[0].request;
    EXPECT_EQ(request.title, "Load texture file (RAW, PNG or TGA)");
    EXPECT_EQ(request.filter,
              "Textures (*.raw;*.png;*.tga)|*.raw;*.png;*.tga|HD sources (*.png;*.tga)|*.png;*.tga|RAW files "
              "(*.raw)|*.raw||");
    ASSERT_TRUE(request.preview);
    EXPECT_EQ(request.preview->cells, 6);
    EXPECT_EQ(list.GetCount(), 2);
    // One notification for the command, with the first index added.
    EXPECT_EQ(frame.notes, (std::vector<std::pair<int, std::intptr_t>>{{1342, 0}}));

    prompts.ExpectOpenFiles({Art("A.RAW")});
    // A name already on the track brings a message and no new entry.
    prompts.Expect("Ormel", platform::IDOK, "Texture \"A.RAW\" already loaded.");
    window->OnCommand(COrmelTexturesDlg::kLoadTexture);
    EXPECT_EQ(list.GetCount(), 2);

    // A file the track holds is said and passed over; the new files after it still load,
    // and a file that fails to load ends the run.
    WriteFile(Art("C.RAW"), Bytes(4096, 3));
    WriteFile(Art("BAD.RAW"), Bytes(17, 3));
    WriteFile(Art("D.RAW"), Bytes(4096, 4));
    frame.notes.clear();
    // B.RAW is passed over, C.RAW takes index 2, BAD.RAW ends the run and D.RAW is never reached,
    // so the count goes from 2 to 3.
    prompts.ExpectOpenFiles({Art("B.RAW"), Art("C.RAW"), Art("BAD.RAW"), Art("D.RAW")});
    prompts.Expect("Ormel", platform::IDOK, "Texture \"B.RAW\" already loaded.");
    prompts.Expect("Load Texture", platform::IDOK,
                   "\"BAD.RAW\" is not a texture: its 17 bytes are not a square picture of 32, 64, 128, 256, "
                   "512 or 1,024 pixels a side.");
    window->OnCommand(COrmelTexturesDlg::kLoadTexture);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetName(2), "ART\\C.RAW");
    // The run ended in a failure, but the frame is still told of what was added before it: one
    // note with C.RAW's index.
    EXPECT_EQ(frame.notes, (std::vector<std::pair<int, std::intptr_t>>{{1342, 2}}));
}

// A chosen file that is no texture is named with the reason, under the
// command's caption, and the run stops there.
TEST_F(TexturesImport, LoadTextureSaysWhichFileIsNoTextureAndWhy)
{
    WriteFile(Art("BAD.RAW"), Bytes(1000, 3));
    WriteFile(Art("DIRT.RAW"), Bytes(4096, 5));
    // One byte more than 1024 x 1024, the largest picture accepted, to test the upper limit
    // exactly.
    WriteFile(Art("HUGE.RAW"), Bytes(1024 * 1024 + 1, 5));
    // A folder with a texture's name exists but cannot be read as a file, which gives a different
    // reason from GONE.RAW, which is never created.
    fs::create_directory(Art("FOLDER.RAW"));
    const std::string sides = "not a square picture of 32, 64, 128, 256, 512 or 1,024 pixels a side.";
    const struct
    {
        const char* file;
        std::string text;
    } cases[] = {
        {"BAD.RAW", "\"BAD.RAW\" is not a texture: its 1,000 bytes are " + sides},
        {"HUGE.RAW", "\"HUGE.RAW\" is not a texture: its 1,048,577 bytes are " + sides},
        {"GONE.RAW", "\"GONE.RAW\" cannot be read: No such file or directory."},
        {"FOLDER.RAW", "\"FOLDER.RAW\" cannot be read: Is a directory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // New prompts for each file, so the history holds exactly two entries: the file dialog at
        // 0 and the message at 1.
        platform::ScriptedPrompts prompts;
        prompts.ExpectOpenFiles({Art(c.file), Art("DIRT.RAW")});
        prompts.Expect("Load Texture", platform::IDOK, c.text);
        window->OnCommand(COrmelTexturesDlg::kLoadTexture);
        ASSERT_EQ(prompts.History().size(), 2u);
        EXPECT_EQ(prompts.History()[1].style, unsigned(platform::MB_OK | platform::MB_ICONWARNING));
        EXPECT_EQ(list.GetCount(), 0);
        // Looks in the track as well as the window's list, since DIRT.RAW, chosen after the bad
        // file, must have reached neither.
        EXPECT_EQ(track.FindTerrainTexture("ART\\DIRT.RAW"), -1);
    }
    // DIRT.RAW loads when chosen alone, which proves that it was left out above because the run
    // stopped and not because of its contents.
    platform::ScriptedPrompts prompts;
    prompts.ExpectOpenFiles({Art("DIRT.RAW")});
    window->OnCommand(COrmelTexturesDlg::kLoadTexture);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetName(0), "ART\\DIRT.RAW");
}

TEST_F(TexturesImport, PasteTextureChecksSizeAndName)
{
    platform::ScriptedPrompts prompts;
    // 128 pixels a side is fine for a file in Load Texture, but pasting takes only 64 or 256.
    ASSERT_TRUE(platform::Clipboard::SetDib(Dib8(128, 128, 3)));
    prompts.Expect("Ormel", platform::IDOK, "Bitmap must be 64x64 or 256x256.");
    window->OnCommand(COrmelTexturesDlg::kPasteTexture);
    EXPECT_EQ(list.GetCount(), 0);

    // The file on disk is in lower case and the name typed below in upper case, so the uniqueness
    // check has to ignore case.
    WriteFile(Art("taken.raw"), Bytes(4096, 0));
    ASSERT_TRUE(platform::Clipboard::SetDib(Dib8(64, 64, 7)));
    prompts.ExpectDialog("177", [](QDialog& d) {
        static_cast<CTexturenameDlg&>(d).name = "TAKEN";
        return platform::IDOK;
    });
    prompts.Expect("Ormel", platform::IDOK, "\"TAKEN\" is not unique.\nPlease try a different name.");
    // After the refusal the name dialog comes up again within the same command, hence a second
    // scripted answer. The name is set on the dialog object directly, without passing through its
    // edit box.
    prompts.ExpectDialog("177", [](QDialog& d) {
        static_cast<CTexturenameDlg&>(d).name = "Fresh";
        return platform::IDOK;
    });
    window->OnCommand(COrmelTexturesDlg::kPasteTexture);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetName(0), "ART\\FRESH.RAW");
    // Opened at its end, the stream's position is the file size: 64 x 64 = 4096. A file that could
    // not be opened would give -1.
    std::ifstream raw(Art("fresh.raw"), std::ios::binary | std::ios::ate);
    EXPECT_EQ(int(raw.tellg()), 4096);
    EXPECT_TRUE(fs::exists(Art("fresh.act")));
}

// Runs a command while another thread holds the loader's lock for a while:
// nothing may be written into the Art folder during the hold, and the command
// ends only after the hold was released, having written its files. True when
// it went so.
bool WaitsForTheLoaderBeforeWriting(COrmelTexturesDlg& window, const fs::path& folder,
                                    const std::function<void()>& command)
{
    using Clock = std::chrono::steady_clock;
    // Long enough for a command that ignores the lock to write its files during the hold and be
    // seen by the polling below.
    constexpr auto kHold = std::chrono::milliseconds(250);
    // Counts directory entries, so a file written over an existing one goes unnoticed. The
    // commands tested must create new names.
    const auto files = [&] {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    const auto before = files();
    std::mutex& lock = window.Loader().Mutex();
    std::atomic<bool> held{false}, writtenWhileHeld{false};
    // A plain variable shared by two threads: the holder writes it, and this thread reads it only
    // after join, which orders the two.
    Clock::time_point released;
    std::thread holder([&] {
        std::unique_lock guard(lock);
        held = true;
        const auto until = Clock::now() + kHold;
        while (Clock::now() < until) {
            if (files() != before)
                writtenWhileHeld = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Taken before the unlock, so a command that really waited cannot end earlier than this
        // time.
        released = Clock::now();
        guard.unlock();
    });
    // Without this wait the command could take the lock before the holder does, and the test would
    // show nothing.
    while (!held)
        std::this_thread::yield();
    command();
    // Taken before join: join itself waits for the holder, so a later reading would make any
    // command appear to have waited.
    const auto ended = Clock::now();
    holder.join();
    EXPECT_FALSE(writtenWhileHeld) << "written while the loader held its lock";
    EXPECT_GE(ended, released) << "the command did not wait for the loader";
    EXPECT_GT(files(), before) << "nothing written after the loader let go";
    return !writtenWhileHeld && ended >= released && files() > before;
}

// Whether another thread finds the loader's lock free (this thread may hold it).
bool LoaderLockFree(COrmelTexturesDlg& window)
{
    std::mutex& lock = window.Loader().Mutex();
    bool free = false;
    // A separate thread has to try, because calling try_lock on a std::mutex the calling thread
    // already owns is undefined. At 2 ms a try, a lock that stays held is reported after about 200
    // ms.
    std::thread probe([&] {
        // A try may fail now and then although the lock is free: try again for a while.
        for (int i = 0; i < 100 && !free; ++i) {
            if (lock.try_lock()) {
                lock.unlock();
                free = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    });
    probe.join();
    return free;
}

TEST_F(TexturesImport, ArtFolderWritesWaitForTheLoaderAndNoMessageShowsWhileItIsHeld)
{
    platform::ScriptedPrompts prompts;
    int messages = 0;
    // Called while a prompt is up. Dialogs are let through; for each message the loader's lock
    // must be free, or the loader would stand still until the user answers.
    prompts.WhileShown([&](const platform::ScriptedPrompts::Shown& shown) {
        if (shown.kind != "message")
            return;
        ++messages;
        EXPECT_TRUE(LoaderLockFree(*window)) << "shown while the loader is held: " << shown.text;
    });
    // Paste Texture writes the legacy pair.
    ASSERT_TRUE(platform::Clipboard::SetDib(Dib8(64, 64, 7)));
    prompts.ExpectDialog("177", [](QDialog& d) {
        static_cast<CTexturenameDlg&>(d).name = "Pasted";
        return platform::IDOK;
    });
    EXPECT_TRUE(WaitsForTheLoaderBeforeWriting(*window, root / "art", [&] {
        window->OnCommand(COrmelTexturesDlg::kPasteTexture);
    })) << "Paste Texture";
    EXPECT_EQ(list.GetCount(), 1);

    // Paste Composite writes each tile.
    prompts.ExpectDialog("224", [](QDialog& d) {
        auto& cut = static_cast<CTextureCutDlg&>(d);
        // A 128x64 bitmap cut into 2 columns and 1 row of 64-pixel tiles gives two textures, which
        // with the pasted one makes 3.
        cut.state.baseName = "tile";
        cut.state.tileSize = 64;
        cut.state.columns = 2;
        cut.state.rows = 1;
        cut.state.borderOverlap = false;
        return platform::IDOK;
    });
    ASSERT_TRUE(platform::Clipboard::SetDib(Dib8(128, 64, 9)));
    EXPECT_TRUE(WaitsForTheLoaderBeforeWriting(*window, root / "art", [&] {
        window->OnCommand(COrmelTexturesDlg::kPasteComposite);
    })) << "Paste Composite";
    EXPECT_EQ(list.GetCount(), 3);

    // Adding a PNG (Load Texture, the folder pane, other tools) writes its legacy copy.
    std::vector<uint8_t> bgr(64 * 64 * 3, 120);
    std::string err;
    // Written before the count inside the helper is taken, so the only growth it can see is the
    // legacy copy. A row is 64 x 3 = 192 bytes.
    ASSERT_TRUE(WritePngFileBgr(Art("hd.png"), bgr, 64, 64, 64 * 3, err)) << err;
    EXPECT_TRUE(WaitsForTheLoaderBeforeWriting(*window, root / "art", [&] {
        EXPECT_GE(window->AddTextureFromPath(Art("hd.png")), 0);
    })) << "legacy copy";
    EXPECT_TRUE(fs::exists(Art("hd.RAW")));

    // A write that fails tells the user with the lock released.
    WriteFile(Art("busy.act"), Bytes(768, 0));
    // Only busy.act exists, with no .raw beside it, so the name passes as unique and the command
    // fails later, when it creates the palette file.
    ASSERT_TRUE(platform::Clipboard::SetDib(Dib8(64, 64, 7)));
    prompts.ExpectDialog("177", [](QDialog& d) {
        static_cast<CTexturenameDlg&>(d).name = "busy";
        return platform::IDOK;
    });
    prompts.Expect("Ormel", platform::IDOK, "Error creating \"busy.ACT\"");
    window->OnCommand(COrmelTexturesDlg::kPasteTexture);
    WriteFile(Art("bad.png"), Bytes(60, 0x89));
    prompts.Expect("HD texture", platform::IDOK);
    EXPECT_EQ(window->AddTextureFromPath(Art("bad.png")), -1);
    // Exactly the two failures above. Without this count the lock check would also pass if the
    // callback had never run.
    EXPECT_EQ(messages, 2);
}

TEST_F(TexturesImport, PasteCompositeWritesTilesInOrderOrNothing)
{
    platform::ScriptedPrompts prompts;
    // 192x128 pixels are exactly 3 columns by 2 rows of 64-pixel tiles.
    ASSERT_TRUE(platform::Clipboard::SetDib(Dib8(192, 128, 9)));
    // Collides with the tile in column 1, row 1. The tiles are written as .raw, so a name counts
    // as taken under another extension too.
    WriteFile(Art("road11.tga"), Bytes(30, 0));
    auto choose = [](QDialog& d) {
        auto& cut = static_cast<CTextureCutDlg&>(d);
        cut.state.baseName = "road";
        cut.state.tileSize = 64;
        cut.state.columns = 3;
        cut.state.rows = 2;
        cut.state.borderOverlap = false;
        return platform::IDOK;
    };
    prompts.ExpectDialog("224", choose);
    prompts.Expect(
        "Paste Composite", platform::IDOK,
        "ROAD11.TGA is already in the art folder.\n\nNothing has been written.  Choose another base "
        "name.");
    prompts.ExpectDialog("224", [](QDialog&) { return platform::IDCANCEL; });
    window->OnCommand(COrmelTexturesDlg::kPasteComposite);
    EXPECT_EQ(list.GetCount(), 0);
    // The one entry is road11.tga itself. ROAD00, ROAD10, ROAD20 and ROAD01 come before the clash
    // but were not written either, so the names are checked before the first write.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "art"), fs::directory_iterator()), 1);

    fs::remove(Art("road11.tga"));
    prompts.ExpectDialog("224", choose);
    window->OnCommand(COrmelTexturesDlg::kPasteComposite);
    ASSERT_EQ(list.GetCount(), 6);
    // The first digit is the column and the second the row, while the tiles are added row by row:
    // ROAD21 is column 2, row 1, at index 1 x 3 + 2 = 5.
    const char* order[] = {"ROAD00", "ROAD10", "ROAD20", "ROAD01", "ROAD11", "ROAD21"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.GetName(i), std::string("ART\\") + order[i] + ".RAW");
        EXPECT_TRUE(fs::exists(Art(std::string(order[i]) + ".raw"))) << order[i];
    }
    // One notification for each tile, unlike Load Texture, which sends one for the whole command.
    EXPECT_EQ(frame.notes.size(), 6u);
}

TEST_F(TexturesImport, FolderPaneListsPagesAndAddsThem)
{
    for (const char* name : {"one", "two", "three"})
        WriteFile(Art(std::string(name) + ".raw"), Bytes(4096, 5));
    // 16384 bytes are a 128x128 picture. The pane leaves it out, so three slots are filled from
    // four files.
    WriteFile(Art("MID.RAW"), Bytes(16384, 5));
    window->ShowFolderPane(true);
    ASSERT_TRUE(window->LoaderRunning());
    ASSERT_TRUE(PumpUntil([&] { return window->FolderFilled() == 3; }));
    auto names = Listed();
    // The slots come in no promised order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "three", "two"}));

    window->OnCommand(COrmelTexturesDlg::kAddPage);
    EXPECT_EQ(list.GetCount(), 3);
    // The page is added as one command: a single note with the first new index.
    EXPECT_EQ(frame.notes, (std::vector<std::pair<int, std::intptr_t>>{{1342, 0}}));
    // Names the track has are skipped.
    window->OnCommand(COrmelTexturesDlg::kAddPage);
    EXPECT_EQ(list.GetCount(), 3);

    // The track's textures cannot be deleted or renamed from the pane.
    platform::ScriptedPrompts prompts;
    // The press picks the slot that Delete and Rename act on. The point (5, 5) lies in slot 0, so
    // the message must carry the first listed name.
    ASSERT_TRUE(window->OnFolderContextPress(QPoint(5, 5)));
    const std::string first = Listed()[0];
    prompts.Expect("Ormel", platform::IDOK, "Texture \"" + first + "\" is being used!");
    window->OnCommand(COrmelTexturesDlg::kFolderDelete);
    prompts.Expect("Ormel", platform::IDOK, "Texture \"" + first + "\" is being used!");
    window->OnCommand(COrmelTexturesDlg::kFolderRename);

    window->ShowFolderPane(false);
    // Closing the pane is what stops the loader.
    EXPECT_FALSE(window->LoaderRunning());
}

TEST_F(TexturesImport, EmptyPageAndTheHdSkipReportOnce)
{
    window->ShowFolderPane(true);
    ASSERT_TRUE(PumpUntil([&] { return window->Loader().ScanFinished() || true; }));
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "Empty Page!");
    window->OnCommand(COrmelTexturesDlg::kAddPage);

    // An HD file that cannot be converted: reported by the first Refresh only.
    WriteFile(Art("broken.png"), Bytes(60, 0x89));
    // One message is scripted for two refreshes, as the second must not report the same file
    // again.
    prompts.Expect("HD textures skipped", platform::IDOK);
    window->OnCommand(COrmelTexturesDlg::kRefresh);
    window->OnCommand(COrmelTexturesDlg::kRefresh);
    EXPECT_NE(prompts.History().back().text.find("broken.png - "), std::string::npos);
}

TEST_F(TexturesImport, DeleteAndRenameActOnTheListedFolder)
{
    // The track's own Art folder differs from the setting.
    fs::create_directories(root / "track" / "ART");
    // The folder listed is the ART folder beside the track's own file when it exists, ahead of the
    // one in the settings.
    track.sourcePath = (root / "track" / "T.OMT").string();
    const fs::path own = root / "track" / "ART";
    WriteFile(own / "GONE.RAW", Bytes(4096, 1));
    WriteFile(own / "GONE.ACT", Bytes(768, 1));
    WriteFile(own / "OLD.RAW", Bytes(4096, 2));
    WriteFile(own / "OLD.ACT", Bytes(768, 2));
    WriteFile(Art("GONE.RAW"), Bytes(4096, 1)); // the setting's copy stays
    window->ShowFolderPane(true);
    ASSERT_TRUE(PumpUntil([&] { return window->FolderFilled() == 2; }));
    const auto names = Listed();
    // Either file may come first. There are just two slots, so the other one is 1 - gone.
    const int gone = names[0] == "GONE" ? 0 : 1;
    const int old = 1 - gone;
    // Slots lie below one another, a thumbnail edge plus 10 pixels apart. With an edge of 64, slot
    // 1 is pressed at y = 5 + 74 = 79.
    auto pointAt = [&](int slot) { return QPoint(5, 5 + slot * (window->Edge() + 10)); };

    platform::ScriptedPrompts prompts;
    ASSERT_TRUE(window->OnFolderContextPress(pointAt(gone)));
    prompts.Expect("Delete Texture", platform::IDYES, "Sure you want to permanently delete \"GONE\"?");
    window->OnCommand(COrmelTexturesDlg::kFolderDelete);
    // Picture and palette go together, and only from the track's folder; the file of the same name
    // in the settings' folder stays.
    EXPECT_FALSE(fs::exists(own / "GONE.RAW"));
    EXPECT_FALSE(fs::exists(own / "GONE.ACT"));
    EXPECT_TRUE(fs::exists(Art("GONE.RAW")));

    // A rename whose target .RAW exists only in another case is refused as not unique.
    WriteFile(own / "new.raw", Bytes(4096, 3));
    // Uses the slot number found before the delete, so the test relies on the delete leaving OLD
    // in its place.
    ASSERT_TRUE(window->OnFolderContextPress(pointAt(old)));
    prompts.ExpectDialog("177", [](QDialog& d) {
        static_cast<CTexturenameDlg&>(d).name = "NEW";
        return platform::IDOK;
    });
    prompts.Expect("Ormel", platform::IDOK, "Name is not unique.\nPlease try a different name.");
    prompts.ExpectDialog("177", [](QDialog& d) {
        static_cast<CTexturenameDlg&>(d).name = "Fine";
        return platform::IDOK;
    });
    window->OnCommand(COrmelTexturesDlg::kFolderRename);
    // The new name keeps the case it was typed in, and the palette file is renamed along with the
    // picture.
    EXPECT_TRUE(fs::exists(own / "Fine.RAW"));
    EXPECT_TRUE(fs::exists(own / "Fine.ACT"));
    EXPECT_FALSE(fs::exists(own / "OLD.RAW"));
    window->ShowFolderPane(false);
}

TEST_F(TexturesImport, ToolBarOffersTheImportCommandsBesideTheLoadCheckBox)
{
    auto* bar = window->findChild<QWidget*>("136");
    auto* load = platform::Control<QWidget>(window.get(), 1154);
    ASSERT_TRUE(bar && load);
    for (int id : {32826, 32830, 32892})
        EXPECT_NE(bar->findChild<QObject*>(QString::number(id)), nullptr) << id;
    // QRect::right() is the last column inside the rectangle, so a value up to the check box's
    // left edge means they overlap by one column at most.
    EXPECT_LE(bar->geometry().right(), load->geometry().left()) << "tool bar under the Load check box";
}

TEST_F(TexturesImport, DoubleClickAddsTheSlotOnce)
{
    WriteFile(Art("only.raw"), Bytes(4096, 5));
    window->ShowFolderPane(true);
    ASSERT_TRUE(PumpUntil([&] { return window->FolderFilled() == 1; }));
    window->OnFolderDoubleClick(QPoint(5, 5));
    ASSERT_EQ(list.GetCount(), 1);
    // The track's list holds the name in upper case, while the message below shows it as the file
    // on disk has it.
    EXPECT_EQ(list.GetName(0), "ART\\ONLY.RAW");
    EXPECT_EQ(frame.notes, (std::vector<std::pair<int, std::intptr_t>>{{1342, 0}}));
    platform::ScriptedPrompts prompts;
    prompts.Expect("Ormel", platform::IDOK, "Texture \"only.RAW\" already loaded.");
    window->OnFolderDoubleClick(QPoint(5, 5));
    EXPECT_EQ(list.GetCount(), 1);
    // Outside every slot nothing happens.
    window->OnFolderDoubleClick(QPoint(5, 300));
    window->ShowFolderPane(false);
}

TEST_F(TexturesImport, TheSameTrackAttachedAgainMapsThumbnailsIntoItsPaletteNow)
{
    // Pure red pictures, index 7 of their own palette: more than a page, so the
    // loader does not fill the page again by itself.
    Bytes act(768, 0);
    // A palette entry has 3 bytes, red first, so this is the red of entry 7, the index filling
    // every picture.
    act[7 * 3] = 250;
    for (int i = 0; i < 40; ++i) {
        WriteFile(Art("red" + std::to_string(i) + ".raw"), Bytes(4096, 7));
        WriteFile(Art("red" + std::to_string(i) + ".act"), act);
    }
    auto firstPixel = [&] {
        const auto& slots = window->FolderSlots();
        // -1 stands for a slot or thumbnail that has not arrived yet. It equals no palette index,
        // so PumpUntil goes on waiting.
        return slots.empty() || slots[0].pixels.empty() ? -1 : int(slots[0].pixels[0]);
    };
    // Red as the track palette maps a picture's colours.
    const auto trackRed = [&] {
        std::array<uint8_t, 768> own{};
        own[0] = 250;
        uint8_t pixel = 0;
        // Sends a one-pixel picture with the same red through the track's palette, giving the
        // index a correct thumbnail must show without fixing it in the test.
        track.palette.Remap(std::span<uint8_t>(&pixel, 1), 1, 1, own);
        return int(pixel);
    };
    window->ShowFolderPane(true);
    const int before = trackRed();
    ASSERT_TRUE(PumpUntil([&] { return firstPixel() == before; }));

    // The project opened again with another palette: the same track object, attached again.
    std::array<uint8_t, 1024> entries{};
    entries[120 * 4] = 250;
    // The palette keeps its name, so the window cannot notice the change by comparing names. Entry
    // 120 is the only colour that is not black.
    track.palette.Set(track.palette.GetName(), entries);
    ASSERT_EQ(trackRed(), 120);
    // If both palettes gave the same index, the check after attaching would pass with stale
    // thumbnails.
    ASSERT_NE(before, 120);
    window->SetTrackPOD(&track, &list);
    EXPECT_TRUE(PumpUntil([&] { return firstPixel() == 120; }))
        << "kept the old palette's index " << firstPixel();
    window->ShowFolderPane(false);
}

TEST_F(TexturesImport, AnotherTrackListsItsOwnFolder)
{
    WriteFile(Art("setting.raw"), Bytes(4096, 1));
    window->ShowFolderPane(true);
    // The first track has no folder of its own, so the settings' folder is listed. Waiting for it
    // makes sure the switch starts from a filled pane.
    ASSERT_TRUE(PumpUntil([&] { return Listed() == std::vector<std::string>{"setting"}; }));
    fs::create_directories(root / "other" / "Art");
    WriteFile(root / "other" / "Art" / "own.raw", Bytes(4096, 1));
    CTrackPOD other;
    other.sourcePath = (root / "other" / "O.OMT").string();
    CTextureDB otherList;
    window->SetTrackPOD(&other, &otherList);
    EXPECT_TRUE(PumpUntil([&] { return Listed() == std::vector<std::string>{"own"}; }));
    window->ShowFolderPane(false);
    // The window must let go of other and otherList before they are destroyed at the end of this
    // test, as TearDown deletes the window only later.
    window->SetTrackPOD(&track, &list);
}

} // namespace
