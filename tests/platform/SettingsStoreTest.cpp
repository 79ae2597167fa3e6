/*
 * Checks the in-memory settings store, where setters turn values into raw bytes with a type and
 * Query returns both. A successful setter also appends its name to the write order; Put and Remove
 * change the values without touching that order, so it tells the program's own writes from outside
 * edits. Tests steer the store through two public flags: clearing exists makes KeyExists false,
 * and failWrites makes the setters and Remove return false.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using platform::MemorySettingsStore;
using platform::StoredValue;
using platform::ValueType;

namespace {

using Bytes = std::vector<uint8_t>;

TEST(MemorySettingsStore, SettersStoreTypedBytesAndRecordTheirOrder)
{
    MemorySettingsStore store;
    EXPECT_FALSE(store.KeyExists());
    EXPECT_FALSE(store.Query("Seed").has_value());

    const Bytes block{1, 2, 3};
    EXPECT_TRUE(store.SetDword("Seed", 0x12345678u));
    EXPECT_TRUE(store.KeyExists());
    EXPECT_TRUE(store.SetString("ART folder", "/a/Art"));
    EXPECT_TRUE(store.SetBinary("Edit", block));
    EXPECT_TRUE(store.SetDword("Seed", 7));

    const auto seed = store.Query("Seed");
    ASSERT_TRUE(seed.has_value());
    EXPECT_EQ(seed->type, ValueType::Dword);
    EXPECT_EQ(seed->bytes, (Bytes{7, 0, 0, 0}));
    const auto art = store.Query("ART folder");
    ASSERT_TRUE(art.has_value());
    EXPECT_EQ(art->type, ValueType::String);
    EXPECT_EQ(art->bytes, (Bytes{'/', 'a', '/', 'A', 'r', 't'})); // no terminator
    const auto edit = store.Query("Edit");
    ASSERT_TRUE(edit.has_value());
    EXPECT_EQ(edit->type, ValueType::Binary);
    EXPECT_EQ(edit->bytes, block);

    // The order keeps repeats, so Seed appears at both ends, while the second write replaced the
    // first value and leaves three entries.
    EXPECT_EQ(store.WriteOrder(), (std::vector<std::string>{"Seed", "ART folder", "Edit", "Seed"}));
    EXPECT_EQ(store.Values().size(), 3u);
}

TEST(MemorySettingsStore, DwordBytesAreLittleEndian)
{
    MemorySettingsStore store;
    store.SetDword("Flags", 0xA1B2C3D4u);
    // Four different bytes expose any wrong order, which a small number such as 7 would show less
    // fully.
    EXPECT_EQ(store.Query("Flags")->bytes, (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(MemorySettingsStore, FailingWritesChangeNothing)
{
    MemorySettingsStore store;
    store.Put("Seed", {ValueType::Dword, {1, 0, 0, 0}});
    // Put has made the key exist, so the flag is cleared after it. A failing setter that still
    // marked the key as existing would then be noticed.
    store.exists = false;
    store.failWrites = true;

    const Bytes block{9};
    EXPECT_FALSE(store.SetDword("Seed", 5));
    EXPECT_FALSE(store.SetString("Paint Set", "x"));
    EXPECT_FALSE(store.SetBinary("Edit", block));
    // Seed is present, so this false comes from failWrites; removing an absent name normally
    // succeeds.
    EXPECT_FALSE(store.Remove("Seed"));

    EXPECT_FALSE(store.KeyExists());
    EXPECT_TRUE(store.WriteOrder().empty());
    ASSERT_EQ(store.Values().size(), 1u);
    EXPECT_EQ(store.Query("Seed")->bytes, (Bytes{1, 0, 0, 0}));
}

TEST(MemorySettingsStore, PutIsAnOutsideEditAndRemoveDeletes)
{
    MemorySettingsStore store;
    // The type given to Put is kept as it is, so a test can plant a value of a type the reader may
    // not expect.
    store.Put("Paint Set", {ValueType::Binary, {'a'}});
    EXPECT_TRUE(store.KeyExists());
    EXPECT_TRUE(store.WriteOrder().empty());
    EXPECT_EQ(store.Query("Paint Set")->type, ValueType::Binary);

    EXPECT_TRUE(store.Remove("Paint Set"));
    EXPECT_FALSE(store.Query("Paint Set").has_value());
    EXPECT_TRUE(store.Remove("Paint Set")); // already gone is not a failure
    EXPECT_TRUE(store.WriteOrder().empty());
}

} // namespace
