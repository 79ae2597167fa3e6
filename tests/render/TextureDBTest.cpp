/*
 * Pins down the texture list through a fresh CTextureDB in each test, so no state passes between
 * them. Entries go in by name and come back by index, name or pointer: indices stay dense and
 * shift on removal, while pointers must survive later additions. Names are cut to 31 characters
 * before they are compared. The palette tests push bytes in through one order and read them back
 * through the other.
 */
#include "render/TextureDB.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Pixels(size_t n, uint8_t value = 1)
{
    return std::vector<uint8_t>(n, value);
}

TEST(TextureDBTest, NamesAreUniqueAndCaseSensitive)
{
    CTextureDB db;
    const auto px = Pixels(64 * 64);
    EXPECT_EQ(db.Add(px, 64, 64, "grass"), 0);
    EXPECT_EQ(db.Add(px, 64, 64, "grass"), -1);
    EXPECT_EQ(db.GetCount(), 1);
    EXPECT_EQ(db.Add(px, 64, 64, "Grass"), 1);
    EXPECT_EQ(db.FindIndex("Grass"), 1);
    EXPECT_EQ(db.Find("gras"), nullptr);
    // An empty pixel vector is refused although the name is new, and the count below shows that
    // nothing was added.
    EXPECT_EQ(db.Add({}, 64, 64, "null"), -1);
    EXPECT_EQ(db.GetCount(), 2);
}

// A mesh bound to the list keeps pointers to its textures while a model loaded
// later adds its own: the entries it points at stay where they are.
TEST(TextureDBTest, AnEntryStaysWhereItIsWhileOthersAreAdded)
{
    CTextureDB db;
    ASSERT_EQ(db.Add(Pixels(64 * 64, 7), 64, 64, "tree"), 0);
    const TextureDBEntry* tree = db.Find("tree");
    // Two hundred additions would make a single contiguous array reallocate several times, so
    // storage that moves its entries fails the pointer comparison below.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(db.Add(Pixels(16, uint8_t(i)), 4, 4, "more" + std::to_string(i)), i + 1);
    EXPECT_EQ(db.Find("tree"), tree);
    EXPECT_EQ(tree->name, "tree");
    EXPECT_EQ(tree->pixels, Pixels(64 * 64, 7));
}

TEST(TextureDBTest, LongNamesAreCutBeforeEveryComparison)
{
    CTextureDB db;
    const std::string longName(40, 'x');
    const auto px = Pixels(4);
    ASSERT_EQ(db.Add(px, 2, 2, longName), 0);
    EXPECT_EQ(db.GetName(0), std::string(31, 'x'));
    EXPECT_EQ(db.FindIndex(longName), 0);
    EXPECT_EQ(db.FindIndex(std::string(31, 'x')), 0);
    // Another name equal in its first 31 characters is the same name.
    EXPECT_EQ(db.Add(px, 2, 2, std::string(31, 'x') + "yz"), -1);
    EXPECT_EQ(db.RemoveByName(longName), 0);
}

TEST(TextureDBTest, PixelBytesFollowTheSize)
{
    CTextureDB db;
    std::vector<uint8_t> px(64 * 64);
    // The values wrap at 256 and differ between neighbours, so a shifted or reordered copy shows
    // up.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(i * 7);
    ASSERT_EQ(db.Add(px, 64, 64, "a"), 0);
    EXPECT_EQ(db.Get(0)->pixels.size(), 4096u);
    EXPECT_EQ(db.Get(0)->pixels, px);
    ASSERT_EQ(db.Add(Pixels(10, 3), 5, 2, "b"), 1);
    int w = 0, h = 0;
    const uint8_t* p = db.GetPixels(1, w, h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(db.Get(1)->pixels.size(), 10u);
    // Too few bytes for the size: refused rather than read past.
    EXPECT_EQ(db.Add(Pixels(9), 5, 2, "c"), -1);
    // The -7 is a marker: a failed lookup must leave the caller's width as it was.
    w = h = -7;
    EXPECT_EQ(db.GetPixels(5, w, h), nullptr);
    EXPECT_EQ(w, -7);
}

TEST(TextureDBTest, RemoveAndRename)
{
    CTextureDB db;
    const auto px = Pixels(1);
    db.Add(px, 1, 1, "a");
    db.Add(px, 1, 1, "b");
    db.Add(px, 1, 1, "c");
    // Removing the first entry moves "b" and "c" down by one index.
    db.Remove(0);
    EXPECT_EQ(db.GetName(0), "b");
    EXPECT_EQ(db.GetName(1), "c");
    db.Remove(7);
    EXPECT_EQ(db.GetCount(), 2);
    // The name "c" is taken by index 1, so the rename has no effect.
    db.Rename(0, "c");
    EXPECT_EQ(db.GetName(0), "b");
    db.Rename(0, "d");
    EXPECT_EQ(db.GetName(0), "d");
    db.Remove(0);
    db.Remove(0);
    EXPECT_EQ(db.GetCount(), 0);
    EXPECT_EQ(db.Add(px, 1, 1, "e"), 0);
    EXPECT_EQ(db.Get(-1), nullptr);
    EXPECT_EQ(db.GetName(3), "");
}

TEST(TextureDBTest, PaletteByteOrders)
{
    CTextureDB db;
    std::array<CTextureDB::PaletteEntry, 256> out;
    // The 9 in the fourth byte is a marker: both getters write three colour bytes and leave the
    // fourth alone.
    for (auto& e : out)
        e = {9, 9, 9, 9};
    db.GetPaletteRGBQuad(out);
    EXPECT_EQ(out[0], (CTextureDB::PaletteEntry{0, 0, 0, 9}));
    EXPECT_EQ(out[255], (CTextureDB::PaletteEntry{0, 0, 0, 9}));

    std::array<CTextureDB::PaletteEntry, 256> entries{};
    entries[7] = {10, 20, 30, 99}; // red, green, blue, flags
    db.SetPaletteFromEntries(entries);
    db.GetPaletteRGBQuad(out);
    EXPECT_EQ(out[7], (CTextureDB::PaletteEntry{30, 20, 10, 9}));
    db.GetPaletteEntries(out);
    EXPECT_EQ(out[7], (CTextureDB::PaletteEntry{10, 20, 30, 9}));

    std::array<CTextureDB::PaletteEntry, 256> quads{};
    quads[1] = {1, 2, 3, 4}; // blue, green, red, reserved
    db.SetPaletteFromRGBQuad(quads);
    // Blue and red swap places on the way in, and the reserved 4 is stored as 0.
    EXPECT_EQ(db.GetPalette()[1], (CTextureDB::PaletteEntry{3, 2, 1, 0}));
    db.Clear();
    EXPECT_EQ(db.GetPalette()[1], (CTextureDB::PaletteEntry{0, 0, 0, 0}));
}

} // namespace
