/*
 * Tests the course list in memory and in its binary form. Some tests feed the reader bytes built
 * by hand, others the output of the writer, so the layout itself is pinned down as well as the
 * agreement of both sides. A list is a 32-bit count followed by ten 32-bit words per segment; the
 * courses section is the main list, a count of extended lists, then those lists. MakeList gives
 * the words of a list distinct values, so a swapped field or segment shows up in an assertion.
 */
#include "track/CourseList.h"

#include "track/TrackPOD.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Lowest byte first: 0x12345678 becomes 78 56 34 12. Callers cast signed words to uint32_t, which
// keeps their bits.
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reverses AppendU32. The top byte is widened before its shift because a set high bit would not
// fit an int. There is no bounds check, so offset + 4 must lie within the vector.
int32_t S32At(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    return static_cast<int32_t>(bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
                                (static_cast<uint32_t>(bytes[offset + 3]) << 24));
}

// A list whose segment i carries i + 1 in every word, so order and fields can be told apart.
CourseList MakeList(int count)
{
    CourseList list;
    for (int i = 0; i < count; ++i) {
        // An index of -1 appends, so pass i fills position i. The pointer is used only until the
        // next insertion.
        CourseSegment* s = list.InsertSegment(-1);
        // The last digit is the word's place in the file form, which runs x, z, y: the second
        // segment holds 200 to 208 in its first nine words.
        s->startX = 100 * (i + 1) + 0;
        s->startZ = 100 * (i + 1) + 1;
        s->startY = 100 * (i + 1) + 2;
        s->endX = 100 * (i + 1) + 3;
        s->endZ = 100 * (i + 1) + 4;
        s->endY = 100 * (i + 1) + 5;
        s->cSpeedLimit = 100 * (i + 1) + 6;
        s->cTrackWidth = 100 * (i + 1) + 7;
        s->reserved[0] = 100 * (i + 1) + 8;
        // The one negative word, so that the writer's handling of the sign is tested too.
        s->reserved[1] = -(100 * (i + 1) + 9);
    }
    return list;
}

// A course list as the project file holds it: count, then segments whose first word is a marker.
void AppendList(std::vector<uint8_t>& out, std::vector<int32_t> markers)
{
    // The count comes from the markers and so fits the data; a test that wants a wrong count
    // appends its own.
    AppendU32(out, static_cast<uint32_t>(markers.size()));
    for (int32_t m : markers) {
        AppendU32(out, static_cast<uint32_t>(m));
        // Nine more words complete the 40 bytes of a segment. The marker, being the first word, is
        // read back as startX.
        for (int w = 1; w < 10; ++w)
            AppendU32(out, static_cast<uint32_t>(w));
    }
}

// A fresh segment is zero except for a track width of 16. Checking every field would expose an
// insertion that copied a neighbour.
bool IsNewSegment(const CourseSegment& s)
{
    return s.startX == 0 && s.startZ == 0 && s.startY == 0 && s.endX == 0 && s.endZ == 0 && s.endY == 0 &&
           s.cSpeedLimit == 0 && s.cTrackWidth == 16 && s.reserved[0] == 0 && s.reserved[1] == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Editing

TEST(CourseListTest, InsertSegmentPlacesOrAppendsTheNewSegment)
{
    struct Case
    {
        int initial;
        int index;
        int expectedPosition;
    };
    // An index inside the list puts the new segment before the one already there; -1 and indices
    // at or past the end append, so {3, 99, 3} lands at position 3.
    const Case cases[] = {
        {0, -1, 0}, {0, 0, 0}, {0, 5, 0}, {3, -1, 3}, {3, 3, 3}, {3, 99, 3}, {3, 0, 0}, {3, 2, 2}, {3, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "initial " << c.initial << ", index " << c.index);
        CourseList list = MakeList(c.initial);
        CourseSegment* added = list.InsertSegment(c.index);
        EXPECT_EQ(list.GetCount(), c.initial + 1);
        // Moves on to the next case, since the position checks below mean nothing, and could
        // dereference null, with a wrong count.
        if (list.GetCount() != c.initial + 1)
            continue;
        EXPECT_EQ(added, list.GetSegment(c.expectedPosition));
        EXPECT_TRUE(IsNewSegment(*list.GetSegment(c.expectedPosition)));
        // The old segments keep their order around the new one.
        int old = 0;
        for (int i = 0; i < list.GetCount(); ++i) {
            if (i == c.expectedPosition)
                continue;
            // For {3, 1, 1} the positions 0, 2 and 3 must hold 100, 200 and 300.
            EXPECT_EQ(list.GetSegment(i)->startX, 100 * (old + 1)) << "segment " << i;
            ++old;
        }
    }
}

TEST(CourseListTest, RemoveSegmentIgnoresIndicesOutsideTheList)
{
    CourseList empty;
    empty.RemoveSegment(0);
    empty.RemoveSegment(-1);
    EXPECT_EQ(empty.GetCount(), 0);

    CourseList list = MakeList(3);
    list.RemoveSegment(3);
    list.RemoveSegment(-1);
    ASSERT_EQ(list.GetCount(), 3);
    // The last segment still being 300 shows that neither call took an end segment instead.
    EXPECT_EQ(list.GetSegment(2)->startX, 300);

    list.RemoveSegment(1);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetSegment(0)->startX, 100);
    EXPECT_EQ(list.GetSegment(1)->startX, 300);
    // Position 2 was valid before the removal; now it gives null, as a negative index does.
    EXPECT_EQ(list.GetSegment(2), nullptr);
    EXPECT_EQ(list.GetSegment(-1), nullptr);
}

// Covers the step from one segment to none and back, where state left over from the removed
// segment would show.
TEST(CourseListTest, RemovingTheOnlySegmentLeavesAListThatInsertFillsAgain)
{
    CourseList list = MakeList(1);
    list.RemoveSegment(0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetSegment(0), nullptr);
    CourseSegment* s = list.InsertSegment(0);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(s, list.GetSegment(0));
    EXPECT_TRUE(IsNewSegment(*s));
}

TEST(CourseListTest, ClearEmptiesAndRestoresTheTrackLength)
{
    CourseList list = MakeList(2);
    // Differs from the default of 5000, so the reset can be seen.
    list.trackLength = 1234;
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.trackLength, 5000);
}

// ---------------------------------------------------------------------------
// Project file form

TEST(CourseListTest, WriteStoresCountThenTenWordsPerSegment)
{
    const CourseList list = MakeList(2);
    platform::ByteWriter out;
    EXPECT_TRUE(list.Write(out));
    const auto& bytes = out.Bytes();
    // Fatal on mismatch, because S32At below reads without bounds checks.
    ASSERT_EQ(bytes.size(), 4u + 2 * 40);
    EXPECT_EQ(S32At(bytes, 0), 2);
    for (int s = 0; s < 2; ++s) {
        // Word w of segment s sits at 4 + 40s + 4w: segment 1, word 3 is at byte 56 and holds 203.
        for (int w = 0; w < 9; ++w)
            EXPECT_EQ(S32At(bytes, 4 + 40 * s + 4 * w), 100 * (s + 1) + w)
                << "segment " << s << " word " << w;
        EXPECT_EQ(S32At(bytes, 4 + 40 * s + 36), -(100 * (s + 1) + 9));
    }
}

TEST(CourseListTest, ReadGivesBackWhatWriteStored)
{
    platform::ByteWriter out;
    MakeList(3).Write(out);
    out.WriteU32(0xABCDEF01); // the next section

    // The target starts with other contents and another length, so leftovers would be noticed.
    CourseList list = MakeList(1);
    list.trackLength = 77;
    platform::ByteReader in(out.Bytes());
    ASSERT_TRUE(list.Read(in));
    // Reading must stop at byte 124, where the next section begins.
    EXPECT_EQ(in.Offset(), 4u + 3 * 40);
    EXPECT_EQ(list.trackLength, 5000); // the reader clears first; the length is not stored
    const CourseList expected = MakeList(3);
    ASSERT_EQ(list.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const CourseSegment& a = *list.GetSegment(i);
        const CourseSegment& b = *expected.GetSegment(i);
        EXPECT_EQ(a.startX, b.startX);
        EXPECT_EQ(a.endY, b.endY);
        EXPECT_EQ(a.cSpeedLimit, b.cSpeedLimit);
        EXPECT_EQ(a.cTrackWidth, b.cTrackWidth);
        EXPECT_EQ(a.reserved[1], b.reserved[1]);
    }
}

TEST(CourseListTest, ACountOfZeroOrLessReadsAsAnEmptyList)
{
    // As signed counts these are 0, -1 and the lowest 32-bit value; none of them is an error.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes;
        AppendU32(bytes, count);
        CourseList list = MakeList(2);
        platform::ByteReader in(bytes);
        EXPECT_TRUE(list.Read(in));
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(CourseListTest, ACutShortOrOverlongListFailsAndLeavesTheListEmpty)
{
    platform::ByteWriter out;
    MakeList(2).Write(out);
    const auto& full = out.Bytes();
    // Covers cuts inside the count, inside a segment and exactly between segments.
    for (std::size_t size = 0; size < full.size(); ++size) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        CourseList list = MakeList(1);
        platform::ByteReader in(cut);
        EXPECT_FALSE(list.Read(in));
        EXPECT_FALSE(in.Ok());
        EXPECT_FALSE(in.Error().empty());
        // Segments read before the cut must go as well: at 44 bytes the first one is complete, yet
        // the list ends up empty.
        EXPECT_EQ(list.GetCount(), 0);
    }

    // A count far beyond the data is refused before anything is allocated for it.
    std::vector<uint8_t> huge;
    AppendU32(huge, 0x7FFFFFFF);
    AppendList(huge, {1});
    CourseList list;
    platform::ByteReader in(huge);
    EXPECT_FALSE(list.Read(in));
    EXPECT_FALSE(in.Error().empty());
    EXPECT_EQ(list.GetCount(), 0);
}

// ---------------------------------------------------------------------------
// The courses section

TEST(CourseListTest, SixExtendedCoursesKeepFourAndCountTwoDropped)
{
    std::vector<uint8_t> bytes;
    AppendList(bytes, {7});
    AppendU32(bytes, 6);
    // Course k has k segments marked 10k, so length and content both identify it.
    for (int k = 1; k <= 6; ++k)
        AppendList(bytes, std::vector<int32_t>(static_cast<std::size_t>(k), 10 * k));
    AppendU32(bytes, 0x12345678); // the next section

    auto track = std::make_unique<CTrackPOD>();
    platform::ByteReader in(bytes);
    ASSERT_TRUE(ReadCoursesSection(in, *track)) << in.Error();
    // The two surplus courses must still be read through; otherwise their bytes would be taken for
    // the next section.
    EXPECT_EQ(in.Remaining(), 4u);
    ASSERT_EQ(track->mainCourse.GetCount(), 1);
    EXPECT_EQ(track->mainCourse.GetSegment(0)->startX, 7);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        const auto& course = track->extendedCourses[static_cast<std::size_t>(k - 1)];
        ASSERT_NE(course, nullptr);
        ASSERT_EQ(course->GetCount(), k);
        EXPECT_EQ(course->GetSegment(k - 1)->startX, 10 * k);
    }
    EXPECT_EQ(track->loadCounters.droppedRecords, 2);
}

TEST(CourseListTest, TheCoursesSectionStoresOnlyExistingExtendedCoursesAndGapsCloseOnReading)
{
    auto track = std::make_unique<CTrackPOD>();
    track->mainCourse = MakeList(1);
    track->extendedCourses[1] = std::make_unique<CourseList>(MakeList(2));
    track->extendedCourses[3] = std::make_unique<CourseList>(); // exists, but empty

    platform::ByteWriter out;
    WriteCoursesSection(out, *track);
    const auto& bytes = out.Bytes();
    // main (4 + 40), n, course 2 (4 + 80), course 4 (4).
    ASSERT_EQ(bytes.size(), 44u + 4 + 84 + 4);
    EXPECT_EQ(S32At(bytes, 0), 1);
    // Counts the lists that exist, not the slots.
    EXPECT_EQ(S32At(bytes, 44), 2);
    EXPECT_EQ(S32At(bytes, 48), 2);
    EXPECT_EQ(S32At(bytes, 52), 100);
    EXPECT_EQ(S32At(bytes, 132), 0);

    auto loaded = std::make_unique<CTrackPOD>();
    loaded->extendedCourses[2] = std::make_unique<CourseList>(MakeList(5)); // replaced by the file's state
    platform::ByteReader in(bytes);
    ASSERT_TRUE(ReadCoursesSection(in, *loaded)) << in.Error();
    EXPECT_TRUE(in.AtEnd());
    // The file holds no slot numbers, so slot 1 comes back as 0 and slot 3 as 1. An existing empty
    // list stays distinct from a missing one.
    ASSERT_NE(loaded->extendedCourses[0], nullptr);
    EXPECT_EQ(loaded->extendedCourses[0]->GetCount(), 2);
    ASSERT_NE(loaded->extendedCourses[1], nullptr);
    EXPECT_EQ(loaded->extendedCourses[1]->GetCount(), 0);
    EXPECT_EQ(loaded->extendedCourses[2], nullptr);
    EXPECT_EQ(loaded->extendedCourses[3], nullptr);
    EXPECT_EQ(loaded->loadCounters.droppedRecords, 0);
}

TEST(CourseListTest, EveryCutOfTheCoursesSectionFails)
{
    std::vector<uint8_t> bytes;
    // Five extended courses are one more than the track keeps, so cuts inside a dropped course are
    // tested too.
    AppendList(bytes, {1, 2});
    AppendU32(bytes, 5);
    for (int k = 1; k <= 5; ++k)
        AppendList(bytes, {k});
    auto track = std::make_unique<CTrackPOD>();
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        platform::ByteReader in(cut);
        EXPECT_FALSE(ReadCoursesSection(in, *track));
        EXPECT_FALSE(in.Error().empty());
    }

    // An extended count the data cannot hold fails at once.
    std::vector<uint8_t> overlong;
    AppendList(overlong, {});
    // Each list needs at least a 4-byte count, but only four bytes follow.
    AppendU32(overlong, 0x40000000);
    AppendList(overlong, {});
    platform::ByteReader in(overlong);
    EXPECT_FALSE(ReadCoursesSection(in, *track));
    EXPECT_FALSE(in.Error().empty());
}
