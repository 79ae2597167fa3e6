/*
 * Checks a texture entry and the byte formats around it: raw pixels read and written as plain
 * rows, and the name record of the project file. Byte vectors stand in for files, and the two
 * append helpers build records independently of the writer under test, so reading is not checked
 * against the code's own output. The tests share no state; each makes its entries, readers and
 * writers afresh. Refused input is checked by what it leaves behind as well as by the return
 * value.
 */
#include "track/TextureEntry.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each char converts to uint8_t, so the escape \x89 becomes 137 even where char is signed. A view
// made from a literal ends at its first NUL, so zero bytes cannot be passed this way.
std::vector<uint8_t> Bytes(std::string_view text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Low byte first: 0xDEADBEEF goes out as EF BE AD DE.
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A texture record as the project file holds it.
void AppendRecord(std::vector<uint8_t>& out, std::string_view name, bool withWords, uint32_t surface = 0,
                  uint32_t grip = 1)
{
    // The length counts the terminating NUL, so the 12 characters of "ART\ROCK.RAW" write 13. It
    // must fit one byte, which limits a name here to 254 characters.
    out.push_back(static_cast<uint8_t>(name.size() + 1));
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    if (withWords) {
        AppendU32(out, surface);
        AppendU32(out, grip);
        AppendU32(out, 0xDEADBEEF); // reserved: ignored
    }
}

} // namespace

TEST(TextureEntryTest, ANewEntryHasGripOneAndNothingElse)
{
    TextureEntry entry;
    // Starting from -1 shows that GetPixels writes both sizes even when it returns null.
    int w = -1, h = -1;
    EXPECT_EQ(entry.GetPixels(&w, &h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(entry.GetName(), "");
    EXPECT_EQ(entry.GetSurfaceType(), 0);
    EXPECT_EQ(entry.GetGripDepth(), 1);
    EXPECT_TRUE(entry.GetHDSource().empty());
    EXPECT_FALSE(entry.notLoaded);
    EXPECT_FALSE(entry.placeholder);
    EXPECT_FALSE(entry.legacyCopyPending);
}

TEST(TextureEntryTest, SetCopiesNameSizeAndPixelsAndClearsThePlaceholderMark)
{
    TextureEntry entry;
    entry.placeholder = true;
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6};
    // The name has 44 characters and 31 are kept: "ART\" (4), the alphabet (26) and the "0".
    entry.Set("ART\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.RAW", 3, 2, pixels.data());
    EXPECT_EQ(entry.GetName(), "ART\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
    EXPECT_FALSE(entry.placeholder);
    int w = 0, h = 0;
    const uint8_t* got = entry.GetPixels(&w, &h);
    ASSERT_NE(got, nullptr);
    // A different address means the entry holds its own copy and does not depend on the caller's
    // vector.
    EXPECT_NE(got, pixels.data());
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 6), pixels);

    // Its own name, and no pixels: the old ones go.
    entry.Set(entry.GetName(), 64, 64, nullptr);
    EXPECT_EQ(entry.GetName(), "ART\\ABCDEFGHIJKLMNOPQRSTUVWXYZ0");
    EXPECT_FALSE(entry.HasPixels());
    // The new size stands although there are no pixels, so a nonzero size does not prove that
    // GetPixels returns data.
    EXPECT_EQ(entry.GetWidth(), 64);
    EXPECT_EQ(entry.GetHeight(), 64);
}

TEST(TextureEntryTest, SetFailsCleanlyWhenThePixelsCannotBeAllocated)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer aborts on an impossible allocation instead of failing it";
#else
    TextureEntry entry;
    // The source is a single byte, so a copy attempted after the failed allocation would read past
    // it.
    const uint8_t one = 7;
    // INT_MAX x INT_MAX bytes can never be had; nothing may be copied.
    entry.Set("ART\\HUGE.RAW", INT_MAX, INT_MAX, &one);
    EXPECT_FALSE(entry.HasPixels());
    // Name and size are kept on this failure; HasPixels is what reveals it.
    EXPECT_EQ(entry.GetWidth(), INT_MAX);
    EXPECT_EQ(entry.GetHeight(), INT_MAX);
    EXPECT_EQ(entry.GetName(), "ART\\HUGE.RAW");
#endif
}

TEST(TextureEntryTest, SurfaceTypeAndGripDepthTakeOnlyTheirRanges)
{
    struct Case
    {
        int value;
        int surfaceAfter; // from 5
        int gripAfter;    // from 50
    };
    // Surface types run from 0 to 12 and grip depths from 0 to 99. The value 13 separates them:
    // the surface keeps its 5 while the grip becomes 13.
    const Case cases[] = {
        {0, 0, 0}, {12, 12, 12}, {13, 5, 13}, {-1, 5, 50}, {99, 5, 99}, {100, 5, 50}, {INT_MIN, 5, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TextureEntry entry;
        // Both fields first get valid values, so a refused value shows as the old one staying,
        // neither clamped nor reset to a default.
        entry.SetSurfaceType(5);
        entry.SetGripDepth(50);
        entry.SetSurfaceType(c.value);
        entry.SetGripDepth(c.value);
        EXPECT_EQ(entry.GetSurfaceType(), c.surfaceAfter);
        EXPECT_EQ(entry.GetGripDepth(), c.gripAfter);
    }
    EXPECT_STREQ(SurfaceTypeName(0), "Default");
    EXPECT_STREQ(SurfaceTypeName(3), "Water");
    EXPECT_STREQ(SurfaceTypeName(12), "Rocks");
    // Out of range gives an empty string and not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(SurfaceTypeName(13), "");
    EXPECT_STREQ(SurfaceTypeName(-1), "");
}

TEST(TextureEntryTest, HDSourceIsACopyAndAnEmptyOneClearsIt)
{
    TextureEntry entry;
    std::vector<uint8_t> png = Bytes("\x89PNG....");
    entry.SetHDSource(png);
    png[0] = 0;
    ASSERT_EQ(entry.GetHDSource().size(), 8u);
    EXPECT_EQ(entry.GetHDSource()[0], 0x89);
    // The argument views the entry's own storage, so a setter that cleared its bytes before
    // copying would lose them.
    entry.SetHDSource(entry.GetHDSource()); // its own bytes
    EXPECT_EQ(entry.GetHDSource().size(), 8u);
    EXPECT_EQ(entry.GetHDSource()[1], 'P');
    entry.SetHDSource({});
    EXPECT_TRUE(entry.GetHDSource().empty());
}

TEST(TextureEntryTest, ReadPixelsReadsRowsAndWritePixelsGivesThemBack)
{
    // 0xAA and 0xBB are guards around the 2 x 3 pixels. Skipping one byte and reading six ends at
    // offset 7, with 0xBB unread.
    std::vector<uint8_t> file = {0xAA, 1, 2, 3, 4, 5, 6, 0xBB};
    platform::ByteReader in(file);
    in.Skip(1);
    TextureEntry entry;
    entry.placeholder = true;
    ASSERT_TRUE(entry.ReadPixels(in, "ART\\SMALL.RAW", 2, 3));
    EXPECT_EQ(in.Offset(), 7u);
    EXPECT_EQ(entry.GetName(), "ART\\SMALL.RAW");
    EXPECT_EQ(entry.GetWidth(), 2);
    EXPECT_EQ(entry.GetHeight(), 3);
    EXPECT_FALSE(entry.placeholder);

    platform::ByteWriter out;
    ASSERT_TRUE(entry.WritePixels(out));
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));

    TextureEntry empty;
    platform::ByteWriter none;
    // Without pixels the write reports failure and adds nothing to the output.
    EXPECT_FALSE(empty.WritePixels(none));
    EXPECT_EQ(none.Size(), 0u);
}

TEST(TextureEntryTest, ReadPixelsWithTooFewBytesOrABadSizeLeavesAnEmptyEntry)
{
    struct Case
    {
        int width;
        int height;
    };
    // 4 x 2 needs 8 bytes and the file has 7. A size of 0 x 2 would need none, so it must be
    // refused for the size itself, and -3 x -3 multiplies to a positive 9, which hides the signs.
    const Case cases[] = {{4, 2}, {0, 2}, {2, -1}, {INT_MAX, INT_MAX}, {-3, -3}};
    const std::vector<uint8_t> file = {1, 2, 3, 4, 5, 6, 7};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TextureEntry entry;
        const uint8_t old[4] = {9, 9, 9, 9};
        // The entry starts filled, so the checks below show that a failed read drops the old
        // content as well as not taking the new name.
        entry.Set("ART\\OLD.RAW", 2, 2, old);
        platform::ByteReader in(file);
        EXPECT_FALSE(entry.ReadPixels(in, "ART\\NEW.RAW", c.width, c.height));
        EXPECT_FALSE(entry.HasPixels());
        EXPECT_EQ(entry.GetName(), "");
        EXPECT_EQ(entry.GetWidth(), 0);
        EXPECT_EQ(entry.GetHeight(), 0);
    }
}

TEST(TextureEntryTest, RenumberCellAfterTextureDeleteKeepsTheFlagBits)
{
    struct Case
    {
        uint16_t cell;
        int deleted;
        uint16_t expected;
    };
    // The low ten bits hold the slot. A cell on the deleted slot goes to 0 (0x1005 to 0x1000), a
    // higher one moves down by one (0x2007 to 0x2006), a lower one stays. Deleting -1 must change
    // nothing: lowering slot 0 in 0x1000 would borrow from the flag bits.
    const Case cases[] = {
        {0x1005, 5, 0x1000}, {0x2007, 5, 0x2006}, {0x0003, 5, 0x0003}, {0xF006, 5, 0xF005},
        {0x8000, 0, 0x8000}, {0x8001, 0, 0x8000}, {0x03FF, 5, 0x03FE}, {0x1000, -1, 0x1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(RenumberCellAfterTextureDelete(c.cell, c.deleted), c.expected);
    }
}

TEST(TextureEntryTest, WriteTextureRecordMatchesTheLayout)
{
    TextureEntry entry;
    entry.Set("ART\\ROCK.RAW", 64, 64, nullptr);
    entry.SetSurfaceType(12);
    entry.SetGripDepth(42);
    platform::ByteWriter out;
    WriteTextureRecord(out, entry);
    // L = 13, "ART\ROCK.RAW", NUL, surface type, grip depth, reserved 0.
    const std::vector<uint8_t> expected = {13, 'A', 'R', 'T', '\\', 'R', 'O', 'C', 'K', '.', 'R', 'A', 'W',
                                           0,  12,  0,   0,   0,    42,  0,   0,   0,   0,   0,   0,   0};
    EXPECT_EQ(out.Bytes(), expected);

    // An empty name still writes its NUL, so the length is 1 and the record takes 1 + 1 + 12 = 14
    // bytes. The 1 at byte 6 is the default grip depth.
    TextureEntry unnamed;
    platform::ByteWriter empty;
    WriteTextureRecord(empty, unnamed);
    EXPECT_EQ(empty.Bytes(), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TextureEntryTest, ReadTextureRecordKeeps31CharactersAndTheNextRecordStillReads)
{
    const std::string longName = "ART\\" + std::string(32, 'X') + ".RAW"; // 40 characters
    std::vector<uint8_t> file;
    AppendRecord(file, longName, true, 4, 77);
    AppendRecord(file, "ART\\NEXT.RAW", true, 2, 3);

    platform::ByteReader in(file);
    TextureRecord record;
    ASSERT_TRUE(ReadTextureRecord(in, 2, record));
    // The length byte says 41 and all 41 bytes must be consumed although 31 characters are kept;
    // otherwise the second record would be read from the middle of this name.
    EXPECT_EQ(record.name, longName.substr(0, 31));
    EXPECT_EQ(record.surfaceType, 4);
    EXPECT_EQ(record.gripDepth, 77);
    ASSERT_TRUE(ReadTextureRecord(in, 2, record));
    EXPECT_EQ(record.name, "ART\\NEXT.RAW");
    EXPECT_EQ(record.surfaceType, 2);
    EXPECT_EQ(record.gripDepth, 3);
    EXPECT_TRUE(in.AtEnd());
}

TEST(TextureEntryTest, ReadTextureRecordOfOldFilesAndEmptyNames)
{
    // Version 1: the name only; the defaults stand.
    std::vector<uint8_t> file;
    AppendRecord(file, "ART\\OLD.RAW", false);
    file.push_back(0); // L = 0: an empty name
    // The other form of an empty name: length 1 and a lone NUL. Both forms read as "ERROR".
    AppendRecord(file, "", false);
    platform::ByteReader in(file);
    TextureRecord record;
    ASSERT_TRUE(ReadTextureRecord(in, 1, record));
    EXPECT_EQ(record.name, "ART\\OLD.RAW");
    EXPECT_EQ(record.surfaceType, 0);
    EXPECT_EQ(record.gripDepth, 1);
    ASSERT_TRUE(ReadTextureRecord(in, 1, record));
    EXPECT_EQ(record.name, "ERROR");
    ASSERT_TRUE(ReadTextureRecord(in, 1, record));
    EXPECT_EQ(record.name, "ERROR");
    EXPECT_TRUE(in.AtEnd());
}

TEST(TextureEntryTest, ReadTextureRecordFailsOnAShortRead)
{
    std::vector<uint8_t> full;
    // The record takes 26 bytes: length 1, name with NUL 13, three words 12. The cuts at 15, 20
    // and 25 fall in the surface, grip and reserved words, so even the ignored word must be
    // present.
    AppendRecord(full, "ART\\ROCK.RAW", true, 1, 2);
    // Cut inside the name and inside each of the three words.
    for (std::size_t size :
         {std::size_t(0), std::size_t(5), std::size_t(15), std::size_t(20), full.size() - 1}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> file(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        platform::ByteReader in(file);
        TextureRecord record;
        EXPECT_FALSE(ReadTextureRecord(in, 2, record));
        EXPECT_FALSE(in.Ok());
    }
}
