/*
 * Checks a list of texture animations in two ways: by editing it and by passing it through its
 * binary project form. An animation is known by its first frame, its key, so adding, finding and
 * removing textures all turn on that frame. The editing tests fill a list through a helper and
 * compare frames after each change. The file tests send lists through a byte writer and reader, or
 * assemble sections by hand to reach values that must be refused. A failed read has to leave the
 * list empty, whatever it held before.
 */
#include "track/TextureAnimationList.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Appends the lowest byte first, so 0x01020304 becomes 04 03 02 01.
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

int32_t S32At(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    // The top byte is widened to unsigned before its shift, because a value of 0x80 or more moved
    // up 24 bits does not fit a signed int.
    return static_cast<int32_t>(bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
                                (static_cast<uint32_t>(bytes[offset + 3]) << 24));
}

// Adds an animation of the given frames (the first is its key).
void AddAnimation(TextureAnimationList& list, std::vector<int> frames, int delay = 250)
{
    // Needs one to kMaxFrames frames: the first is read unconditionally and the rest are written
    // straight into the animation's fixed array. The assertion below returns from this helper
    // only, so the calling test runs on after a failure.
    const int index = list.Add(frames[0]);
    ASSERT_GE(index, 0);
    TextureAnimation* a = list.Get(index);
    a->delay = delay;
    a->frameCount = static_cast<int32_t>(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        a->frames[i] = frames[i];
}

std::vector<int> FramesOf(const TextureAnimation& a)
{
    return std::vector<int>(a.frames, a.frames + a.frameCount);
}

// An animation record as the project file holds it.
void AppendRecord(std::vector<uint8_t>& out, int32_t delay, int32_t frameCount, std::vector<int32_t> frames)
{
    AppendU32(out, static_cast<uint32_t>(delay));
    AppendU32(out, static_cast<uint32_t>(frameCount));
    // Pads or cuts to kMaxFrames, so a record is 40 bytes whatever frameCount claims. That lets a
    // test store a false count without shifting the records after it.
    frames.resize(TextureAnimation::kMaxFrames, 0);
    for (int32_t f : frames)
        AppendU32(out, static_cast<uint32_t>(f));
}

} // namespace

// ---------------------------------------------------------------------------
// Editing

TEST(TextureAnimationListTest, AddMakesAOneFrameAnimationKeyedByItsSlot)
{
    TextureAnimationList list;
    EXPECT_EQ(list.Add(12), 0);
    EXPECT_EQ(list.Add(3), 1);
    const TextureAnimation* a = list.Get(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->delay, 250);
    EXPECT_EQ(a->frameCount, 1);
    EXPECT_EQ(a->frames[0], 3);
    for (int f = 1; f < TextureAnimation::kMaxFrames; ++f)
        EXPECT_EQ(a->frames[f], 0);
    EXPECT_EQ(list.Find(12), 0);
    EXPECT_EQ(list.Find(3), 1);
    EXPECT_EQ(list.Find(4), -1);
    EXPECT_EQ(list.Get(2), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
}

TEST(TextureAnimationListTest, AddRefusesADuplicateKeyAndThe65thAnimation)
{
    TextureAnimationList list;
    AddAnimation(list, {40, 12});
    // 12 is a frame, not a key: it may get its own animation; 40 may not.
    EXPECT_EQ(list.Add(40), -1);
    EXPECT_EQ(list.Add(12), 1);
    // Two animations exist already, so slots 100 to 161 fill the list to 64. Slot 500 is then
    // still an unused key, and only the full list can refuse it.
    for (int slot = 100; list.GetCount() < 64; ++slot)
        ASSERT_GE(list.Add(slot), 0);
    EXPECT_EQ(list.Add(500), -1);
    EXPECT_EQ(list.GetCount(), 64);
}

TEST(TextureAnimationListTest, RemoveMovesTheLaterAnimationsDown)
{
    TextureAnimationList list;
    list.Add(1);
    list.Add(2);
    list.Add(3);
    // Remove takes an index, not a key: 3 is a key here but lies one past the last index, so
    // nothing goes.
    list.Remove(3);
    list.Remove(-1);
    EXPECT_EQ(list.GetCount(), 3);
    list.Remove(0);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Find(2), 0);
    EXPECT_EQ(list.Find(3), 1);
}

TEST(TextureAnimationListTest, RemoveTextureRenumbersFramesAndDropsTheDeletedOnes)
{
    struct Case
    {
        std::vector<int> frames;
        int deleted;
        std::vector<int> expected; // empty: the animation goes
    };
    // Frames equal to the deleted slot drop out, higher ones go down by one and lower ones stay:
    // with 5 deleted, {20, 5, 7, 5} becomes {19, 6}. When the key itself is deleted the whole
    // animation goes, even if other frames remain.
    const Case cases[] = {
        {{20, 5, 7, 5}, 5, {19, 6}},
        {{5, 9, 2}, 5, {}},
        {{30}, 4, {29}},
        {{30, 4, 4, 4}, 4, {29}},
        // A frame of the slot just above the deleted one now names it and stays.
        {{20, 6}, 5, {19, 5}},
        {{3, 2, 1}, 10, {3, 2, 1}},
        {{8, 0, 9}, 0, {7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "frames " << testing::PrintToString(c.frames) << ", deleted " << c.deleted);
        TextureAnimationList list;
        AddAnimation(list, c.frames, 77);
        list.RemoveTexture(c.deleted);
        if (c.expected.empty()) {
            EXPECT_EQ(list.GetCount(), 0);
            continue;
        }
        EXPECT_EQ(list.GetCount(), 1);
        if (list.GetCount() != 1 || !list.Get(0))
            continue;
        const TextureAnimation& a = *list.Get(0);
        EXPECT_EQ(FramesOf(a), c.expected);
        EXPECT_EQ(a.delay, 77);
        // Frames dropped from the middle close the gap, and the places freed at the end must be
        // zeroed.
        for (int f = a.frameCount; f < TextureAnimation::kMaxFrames; ++f)
            EXPECT_EQ(a.frames[f], 0) << "unused frame " << f;
        EXPECT_EQ(list.Find(c.expected[0]), 0);
    }
}

TEST(TextureAnimationListTest, RemoveTextureTakesTheDeletedAnimationOutOfAFullList)
{
    TextureAnimationList list;
    AddAnimation(list, {5, 6});
    AddAnimation(list, {30, 5, 31});
    AddAnimation(list, {2, 5});
    // The first animation goes because 5 is its key, and the two that move down must still be
    // renumbered. Afterwards 30 is only a frame of the animation keyed 29, so Find no longer knows
    // it.
    list.RemoveTexture(5);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(FramesOf(*list.Get(0)), (std::vector<int>{29, 30}));
    EXPECT_EQ(FramesOf(*list.Get(1)), (std::vector<int>{2}));
    EXPECT_EQ(list.Find(29), 0);
    EXPECT_EQ(list.Find(30), -1);
}

// ---------------------------------------------------------------------------
// Project file form

TEST(TextureAnimationListTest, WriteStoresCountThenTenWordsPerAnimation)
{
    TextureAnimationList list;
    AddAnimation(list, {20, 21, 22}, 125);
    AddAnimation(list, {7}, 250);
    platform::ByteWriter out;
    EXPECT_TRUE(list.Write(out));
    const auto& bytes = out.Bytes();
    // A count word, then ten words for each animation: delay, frame count and eight frames. The
    // second record therefore starts at byte 44.
    ASSERT_EQ(bytes.size(), 4u + 2 * 40);
    EXPECT_EQ(S32At(bytes, 0), 2);
    EXPECT_EQ(S32At(bytes, 4), 125);
    EXPECT_EQ(S32At(bytes, 8), 3);
    EXPECT_EQ(S32At(bytes, 12), 20);
    EXPECT_EQ(S32At(bytes, 16), 21);
    EXPECT_EQ(S32At(bytes, 20), 22);
    for (std::size_t offset = 24; offset < 44; offset += 4)
        EXPECT_EQ(S32At(bytes, offset), 0);
    EXPECT_EQ(S32At(bytes, 44), 250);
    EXPECT_EQ(S32At(bytes, 48), 1);
    EXPECT_EQ(S32At(bytes, 52), 7);
}

TEST(TextureAnimationListTest, ReadGivesBackWhatWriteStored)
{
    TextureAnimationList written;
    // 1023 is the highest slot a read accepts, and the negative delay below shows that delays keep
    // their sign.
    AddAnimation(written, {20, 21, 22, 23, 24, 25, 26, 1023}, 125);
    AddAnimation(written, {0}, -3);
    platform::ByteWriter out;
    written.Write(out);
    // Read must stop right after the last record, leaving these four bytes to the reader's next
    // user.
    out.WriteU32(99); // the next section

    TextureAnimationList list;
    AddAnimation(list, {600});
    platform::ByteReader in(out.Bytes());
    ASSERT_TRUE(list.Read(in)) << in.Error();
    EXPECT_EQ(in.Remaining(), 4u);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(FramesOf(*list.Get(0)), (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 1023}));
    EXPECT_EQ(list.Get(0)->delay, 125);
    EXPECT_EQ(FramesOf(*list.Get(1)), (std::vector<int>{0}));
    EXPECT_EQ(list.Get(1)->delay, -3);
    EXPECT_EQ(list.Find(600), -1);
}

TEST(TextureAnimationListTest, ReadClearsTheWordsPastTheFrameCount)
{
    std::vector<uint8_t> bytes;
    AppendU32(bytes, 1);
    // 70000 and -1 would be refused as frames in use, but past the count of 2 they are ignored and
    // cleared.
    AppendRecord(bytes, 250, 2, {4, 5, 70000, -1, 8, 8, 8, 8});
    TextureAnimationList list;
    platform::ByteReader in(bytes);
    ASSERT_TRUE(list.Read(in)) << in.Error();
    const TextureAnimation& a = *list.Get(0);
    EXPECT_EQ(FramesOf(a), (std::vector<int>{4, 5}));
    for (int f = 2; f < TextureAnimation::kMaxFrames; ++f)
        EXPECT_EQ(a.frames[f], 0);
}

TEST(TextureAnimationListTest, ReadRefusesOutOfRangeValuesAndLeavesTheListEmpty)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each record lists its delay, its frame count and then its frames, so it needs at least two
    // values.
    auto make = [](uint32_t count, std::vector<std::vector<int32_t>> records) {
        std::vector<uint8_t> out;
        AppendU32(out, count);
        for (auto& r : records)
            AppendRecord(out, r[0], r[1], std::vector<int32_t>(r.begin() + 2, r.end()));
        return out;
    };
    const std::vector<int32_t> good = {250, 1, 3};
    std::vector<std::vector<int32_t>> sixtyFive(65, good);
    // The 65 records are all present, so the count alone causes that refusal. In the frame count 0
    // case a good record comes first, and it must not stay in the list either.
    const Case cases[] = {
        {"65 animations", make(65, sixtyFive)},
        {"negative count", make(0xFFFFFFFF, {good})},
        {"count beyond the data", make(3, {good, good})},
        {"frame count 0", make(2, {good, {250, 0, 3}})},
        {"frame count 9", make(1, {{250, 9, 1, 2, 3, 4, 5, 6, 7, 8}})},
        {"frame slot 1024", make(1, {{250, 3, 1, 2, 1024}})},
        {"negative frame slot", make(1, {{250, 2, -1, 2}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextureAnimationList list;
        AddAnimation(list, {9});
        platform::ByteReader in(c.bytes);
        EXPECT_FALSE(list.Read(in));
        EXPECT_FALSE(in.Ok());
        EXPECT_FALSE(in.Error().empty());
        EXPECT_EQ(list.GetCount(), 0);
    }
}

TEST(TextureAnimationListTest, EveryCutOfAValidSectionFails)
{
    TextureAnimationList written;
    AddAnimation(written, {20, 21}, 125);
    AddAnimation(written, {7});
    platform::ByteWriter out;
    written.Write(out);
    const auto& full = out.Bytes();
    // Stops one byte short of the full 84. The cut at 44 ends exactly after the first record, yet
    // must fail because the count promises two.
    for (std::size_t size = 0; size < full.size(); ++size) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        TextureAnimationList list;
        AddAnimation(list, {9});
        platform::ByteReader in(cut);
        EXPECT_FALSE(list.Read(in));
        EXPECT_FALSE(in.Error().empty());
        EXPECT_EQ(list.GetCount(), 0);
    }
}
