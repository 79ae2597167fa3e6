// The Art-folder loader: what it lists, how it fills a page, and its thread
// (run these under ThreadSanitizer with ORMEL_TSAN).

#include "art/ArtFolderLoader.h"

#include "ArtTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

using namespace arttest;

namespace {

// prefix + number + extension (built step by step: GCC 12 warns wrongly on a
// literal added to a temporary string here).
std::string Numbered(const char* prefix, int n, const char* extension)
{
    std::string name(prefix);
    name += std::to_string(n);
    name += extension;
    return name;
}

// Runs the loader on the test's own thread: ListAll and FillPage need no Start, so results do not
// depend on timing.
class ArtLoader : public TempFolderTest
{
protected:
    // Path("") joins an empty name to the scratch folder, so the folder text ends with a
    // separator.
    ArtLoaderSetup Setup(std::string filter = "") { return {Path(""), std::move(filter), {}}; }
    std::vector<std::string> ListAll(ArtFolderLoader& loader, std::string filter = "")
    {
        // The new filter has to be in place before Restart begins the listing again; a test may
        // call this twice on one loader.
        loader.Configure(Setup(std::move(filter)));
        loader.Restart();
        // ScanStep returns false once the listing is done. The bound of 1000 turns an endless scan
        // into a failed test instead of a hang.
        for (int guard = 0; guard < 1000 && loader.ScanStep(); ++guard) {
        }
        // The returned vector is built before the guard is destroyed, so the names are read under
        // the mutex.
        std::lock_guard lock(loader.Mutex());
        return loader.Names();
    }
};

TEST_F(ArtLoader, ListsUsableNamesOnceInPassOrder)
{
    WriteBytes(Path("ROCK.RAW"), Bytes(65536, 1));
    // ROCK has both a .RAW and a .PNG, and the name must come out once, in the RAW pass.
    WriteBytes(Path("ROCK.PNG"), StbPng(Flat(64, 64, 1, 2, 3), 64, 64, 3));
    WriteBytes(Path("Grass.png"), StbPng(Flat(64, 64, 1, 2, 3), 64, 64, 3));
    WriteBytes(Path("GRASS_N.PNG"), StbPng(Flat(64, 64, 1, 2, 3), 64, 64, 3));
    WriteBytes(Path("dirt.tga"), MakeTga(Flat(32, 32, 1, 2, 3), 32, 32));
    WriteBytes(Path("MID.RAW"), Bytes(16384, 1));  // 128 x 128: not listed
    WriteBytes(Path("small.raw"), Bytes(1024, 1)); // 32 x 32
    // A name of 24 letters is left out, while the 23 letters on the next line are still accepted.
    WriteBytes(Path(std::string(24, 'A') + ".RAW"), Bytes(4096, 1));
    WriteBytes(Path(std::string(23, 'B') + ".RAW"), Bytes(4096, 1));
    ArtFolderLoader loader;
    std::vector<std::string> names = ListAll(loader);
    // PNG names, then TGA, then RAW; order within a pass is the folder's.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], "Grass");
    EXPECT_EQ(names[1], "dirt");
    // Only one PNG name and one TGA name survive, so their places are fixed. The three RAW names
    // come in folder order and are sorted before comparing.
    std::vector<std::string> raws(names.begin() + 2, names.end());
    std::sort(raws.begin(), raws.end());
    EXPECT_EQ(raws, (std::vector<std::string>{"BBBBBBBBBBBBBBBBBBBBBBB", "ROCK", "small"}));
    EXPECT_TRUE(loader.ScanFinished());
}

TEST_F(ArtLoader, FilterIgnoresLetterCase)
{
    WriteBytes(Path("ROCK.RAW"), Bytes(4096, 1));
    WriteBytes(Path("bigrock.raw"), Bytes(4096, 1));
    WriteBytes(Path("sand.raw"), Bytes(4096, 1));
    ArtFolderLoader loader;
    auto names = ListAll(loader, "rOcK");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ROCK", "bigrock"}));
    // A filter without a wildcard matches anywhere in the name. With a star it is used as written,
    // so "ROCK*" must match from the start and bigrock drops out.
    names = ListAll(loader, "ROCK*");
    EXPECT_EQ(names, std::vector<std::string>{"ROCK"});
}

TEST(ArtLoaderRules, FindPatternAndPageSpin)
{
    EXPECT_EQ(BuildArtFindPattern("C:\\Art", "", ".png"), "C:\\Art\\*.png");
    EXPECT_EQ(BuildArtFindPattern("C:\\Art\\", "rock", ".raw"), "C:\\Art\\*rock*.raw");
    EXPECT_EQ(BuildArtFindPattern("/art/", "r*k", ".tga"), "/art/r*k.tga");
    // 49 names at 24 a page give 49 / 24 = 2. The result does not drop below 1, even for one exact
    // page or no names.
    EXPECT_EQ(FolderPageSpinMax(30, 24), 1);
    EXPECT_EQ(FolderPageSpinMax(24, 24), 1);
    EXPECT_EQ(FolderPageSpinMax(49, 24), 2);
    EXPECT_EQ(FolderPageSpinMax(0, 24), 1);
}

TEST_F(ArtLoader, PageFillReadsPicturesPalettesAndCachesSomeSlots)
{
    WriteBytes(Path("a.raw"), Bytes(65536, 4));
    Bytes act(768, 0);
    // Byte 0 is the red of palette entry 0, which marks a.act as the palette used for a.raw.
    act[0] = 200;
    WriteBytes(Path("a.act"), act);
    WriteBytes(Path("b.raw"), Bytes(4096, 6));
    WriteBytes(Path("c.png"), StbPng(Flat(128, 128, 255, 0, 0), 128, 128, 3));
    ArtFolderLoader loader;
    ListAll(loader);
    int posts = 0, lastNames = 0;
    {
        // The inner scope frees the mutex before FillPage runs on this same thread; it is taken
        // again to read the slots.
        std::lock_guard lock(loader.Mutex());
        loader.firstIndex = 0;
        loader.pageSize = 24;
    }
    loader.FillPage();
    std::lock_guard lock(loader.Mutex());
    (void)posts;
    (void)lastNames;
    ASSERT_EQ(loader.filled, 3);
    for (int k = 0; k < 3; ++k) {
        const TexturePageSlot& slot = loader.Slots()[std::size_t(k)];
        EXPECT_FALSE(slot.remapped);
        // Slots are told apart by name because a and b come in folder order.
        if (slot.name == "a") {
            EXPECT_EQ(slot.edge, 256);
            // 65535 is the last pixel of 256 x 256, so a picture cut short would show here.
            EXPECT_EQ(slot.pixels[65535], 4);
            EXPECT_EQ(slot.palette[0], 200);
        } else if (slot.name == "b") {
            EXPECT_EQ(slot.edge, 64);
            EXPECT_EQ(slot.pixels[4095], 6);
        } else {
            EXPECT_EQ(slot.name, "c");
            EXPECT_EQ(slot.edge, 64); // the legacy picture of a 128-pixel source
            // Row 32, column 32 is pixel 2080. The colour is checked through the palette, so the
            // test does not depend on which index red was given.
            const int index = slot.pixels[32 * 64 + 32];
            EXPECT_GT(slot.palette[std::size_t(index) * 3], 200);
        }
    }
}

TEST(ArtLoaderSlots, DamagedLegacyBytesAreBounded)
{
    TexturePageSlot slot;
    // 70000 bytes are more than the 65536 of a 256 x 256 picture, and 5 palette bytes fill entry 0
    // but only two thirds of entry 1.
    FillSlotFromLegacyBytes(slot, Bytes(70000, 9), Bytes(5, 1), true);
    EXPECT_EQ(slot.edge, 64);
    EXPECT_EQ(slot.pixels.size(), 65536u);
    EXPECT_EQ(slot.palette[2], 1);
    EXPECT_NE(slot.palette[3] + slot.palette[4] + slot.palette[5] == 3, true);
}

// ---- The thread ----

struct PostCounter
{
    // Guards pages and names, which the loader's callback writes while the test thread waits on
    // them.
    std::mutex mutex;
    std::condition_variable posted;
    int pages = 0;
    int names = 0;
    void Post(int found, int page)
    {
        std::lock_guard lock(mutex);
        names = found;
        // names keeps the latest count, while pages adds up the posts whose page value is 1.
        pages += page == 1 ? 1 : 0;
        posted.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        // The condition is evaluated with the mutex held, so callers' lambdas read the counters
        // without locking. It is also tested before sleeping, so an earlier post is not missed;
        // after 20 seconds the result is false.
        std::unique_lock lock(mutex);
        return posted.wait_for(lock, std::chrono::seconds(20), done);
    }
};

TEST_F(ArtLoader, ThreadListsAndFillsAPage)
{
    for (int i = 0; i < 30; ++i)
        WriteBytes(Path(Numbered("t", i, ".raw")), Bytes(4096, uint8_t(i)));
    // Declared before the loader, so it is destroyed after it: the callback holds a reference to
    // it, even when an ASSERT returns early.
    PostCounter counter;
    ArtFolderLoader loader;
    loader.Start(Setup(), [&](int n, int p) { counter.Post(n, p); });
    loader.RequestPage();
    ASSERT_TRUE(counter.WaitFor([&] { return counter.names == 30 && counter.pages > 0; }));
    loader.RequestPage();
    ASSERT_TRUE(counter.WaitFor([&] { return counter.pages > 1; }));
    loader.Stop();
    EXPECT_FALSE(loader.Running());
    std::lock_guard lock(loader.Mutex());
    // 30 names are listed, but one page holds no more than 24.
    EXPECT_EQ(loader.filled, 24);
}

TEST_F(ArtLoader, StopDuringAPageFillWaitsForIt)
{
    for (int i = 0; i < 40; ++i)
        WriteBytes(Path(Numbered("p", i, ".png")), StbPng(Flat(256, 256, uint8_t(i), 9, 9), 256, 256, 3));
    PostCounter counter;
    ArtFolderLoader loader;
    loader.Start(Setup(), [&](int n, int p) { counter.Post(n, p); });
    // No page has been requested yet, so this wait relies on the loader posting one by itself
    // after Start.
    ASSERT_TRUE(counter.WaitFor([&] { return counter.pages > 0 && counter.names >= 24; }));
    loader.RequestPage();
    // Rescan while a page may be filling, then stop: the loader ends cleanly.
    loader.RequestRescan(Setup("p1"));
    loader.RequestPage();
    loader.Stop();
    EXPECT_FALSE(loader.Running());
    std::lock_guard lock(loader.Mutex());
    // Stop may land before, during or after the refill, so only the upper limit is certain. "p1"
    // matches 11 names: p1 and p10 to p19.
    EXPECT_LE(loader.filled, 24);
}

TEST_F(ArtLoader, DestroyedWhileScanning)
{
    for (int i = 0; i < 200; ++i)
        WriteBytes(Path(Numbered("s", i, ".raw")), Bytes(1024, 1));
    for (int round = 0; round < 5; ++round) {
        // Each round destroys the loader without calling Stop, so the destructor has to end the
        // thread.
        ArtFolderLoader loader;
        loader.Start(Setup(), [](int, int) {});
        loader.RequestPage();
        loader.RequestRescan(Setup());
    }
    // There is no value to compare; a crash, a hang or a ThreadSanitizer report is what fails this
    // test.
    SUCCEED();
}

} // namespace

namespace {

class LegacyPairFiles : public TempFolderTest
{
};

TEST_F(LegacyPairFiles, RenameMovesBothOrLeavesThePairWhole)
{
    WriteBytes(Path("OLD.RAW"), Bytes(4096, 1));
    WriteBytes(Path("OLD.ACT"), Bytes(768, 2));
    // The .RAW cannot move: a file of the new name is in the way.
    WriteBytes(Path("NEW.RAW"), Bytes(10, 3));
    std::string err;
    EXPECT_FALSE(RenameLegacyPair(Path(""), "old", "NEW", err));
    EXPECT_NE(err.find("Could not rename \"OLD.RAW\""), std::string::npos) << err;
    // OLD.ACT must still carry its old name although nothing blocked it, or the pair would be
    // split.
    EXPECT_EQ(Names(), (std::vector<std::string>{"NEW.RAW", "OLD.ACT", "OLD.RAW"}));
    EXPECT_EQ(ReadBytes(Path("NEW.RAW")), Bytes(10, 3));

    std::filesystem::remove(Path("NEW.RAW"));
    EXPECT_TRUE(LegacyPairNameFree(Path(""), "new"));
    // "old" counts as taken by OLD.RAW and OLD.ACT, so letter case is ignored.
    EXPECT_FALSE(LegacyPairNameFree(Path(""), "old"));
    ASSERT_TRUE(RenameLegacyPair(Path(""), "old", "Fine", err)) << err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"Fine.ACT", "Fine.RAW"}));
    EXPECT_EQ(ReadBytes(Path("Fine.ACT")), Bytes(768, 2));
}

TEST_F(LegacyPairFiles, DeleteTakesBothAndRefusesWhenNothingIsThere)
{
    WriteBytes(Path("Gone.raw"), Bytes(4096, 1));
    // The two halves differ in letter case and still count as one pair; the .png of the same name
    // is not part of it.
    WriteBytes(Path("GONE.act"), Bytes(768, 1));
    WriteBytes(Path("GONE.png"), Bytes(10, 1));
    std::string err;
    ASSERT_TRUE(DeleteLegacyPair(Path(""), "GONE", err)) << err;
    EXPECT_EQ(Names(), std::vector<std::string>{"GONE.png"});
    // The remaining GONE.png does not count, so a second delete fails with a message.
    EXPECT_FALSE(DeleteLegacyPair(Path(""), "GONE", err));
    EXPECT_EQ(err, "\"GONE\" has no .RAW or .ACT file to delete.");
    EXPECT_EQ(Names(), std::vector<std::string>{"GONE.png"});
}

TEST(HdSkipReport, ShownOnceForTheSameFailures)
{
    HdSkipMemory memory;
    ConversionReport report;
    // Ten failures give eight lines and "...and 2 more".
    for (int i = 0; i < 10; ++i)
        AddConversionFailure(report, "f.png", "Broken.");
    auto text = HdSkipReportText(memory, "C:\\Art", report);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("Some OTHER files in this ART folder cannot be used as HD textures", 0), 0u);
    EXPECT_NE(text->find("    f.png - Broken.\n"), std::string::npos);
    EXPECT_NE(text->find("    ...and 2 more.\n\nEverything else in the folder converted normally."),
              std::string::npos);
    // The folder differs only in letter case, so this counts as the same report and is not shown
    // again.
    EXPECT_FALSE(HdSkipReportText(memory, "c:\\art", report));
    // No failures forget the last report: the same failures later show again.
    EXPECT_FALSE(HdSkipReportText(memory, "C:\\Art", ConversionReport{}));
    EXPECT_TRUE(HdSkipReportText(memory, "C:\\Art", report));
}

} // namespace
