/*
 * Checks how custom sounds and trucks pass between memory and the bytes of a track project. The
 * helpers build truck records by hand or fill a truck with known values, so reading and writing
 * are each checked against fixed offsets before the last test joins them in a round trip. A reader
 * moves forward through its bytes as entries consume them, so what it has left shows whether an
 * entry took exactly its share. Failed reads differ by type: a sound loses its earlier data, while
 * a truck keeps its earlier values.
 */
#include "track/SoundEntry.h"
#include "track/TrackPOD.h"
#include "track/TruckEntry.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Lowest byte first, whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t U32At(const std::vector<uint8_t>& bytes, std::size_t offset)
{
    // The bytes promote to int, so the top one is cast to unsigned before its shift; a value such
    // as 0xDE moved up by 24 would not fit a signed int. The caller must ensure that offset + 3 is
    // inside the vector, as nothing here checks it.
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
           (static_cast<uint32_t>(bytes[offset + 3]) << 24);
}

// A truck record as the project file holds it, with a name field of any stored length.
void AppendTruckRecord(std::vector<uint8_t>& out, int32_t x, std::string_view storedName)
{
    AppendU32(out, static_cast<uint32_t>(x));
    AppendU32(out, 2);
    AppendU32(out, 3);
    AppendU32(out, std::bit_cast<uint32_t>(0.5f));
    AppendU32(out, std::bit_cast<uint32_t>(-0.25f));
    AppendU32(out, std::bit_cast<uint32_t>(3.0f));
    AppendU32(out, 4);
    // Nonzero filler proves that Read steps over these 16 bytes without judging them; Write puts
    // zeros there.
    for (int i = 0; i < 4; ++i)
        AppendU32(out, 0xDEAD0000u + static_cast<uint32_t>(i)); // reserved: ignored
    // The length counts the closing zero, so 29 characters store 30. Names must stay within 254
    // characters, or the byte wraps.
    out.push_back(static_cast<uint8_t>(storedName.size() + 1));
    out.insert(out.end(), storedName.begin(), storedName.end());
    out.push_back(0);
}

// The fields get distinct values so that a swapped pair shows up, and a positive x gives a
// negative z to exercise the sign.
TruckEntry MakeTruck(int32_t x, std::string_view name)
{
    TruckEntry truck;
    truck.x = x;
    truck.z = -x;
    truck.y = 7;
    truck.theta = 0.125f;
    truck.phi = -1.5f;
    truck.psi = 3.25f;
    truck.courseToFollow = 2;
    truck.SetFileName(name);
    return truck;
}

} // namespace

// ---------------------------------------------------------------------------
// Custom sounds

TEST(SoundEntryTest, ReadTakesTheNameAndExactlyTheGivenBytes)
{
    const std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 1, 2, 3, 4, 0xAA};
    SoundEntry sound;
    EXPECT_EQ(sound.GetDataSize(), 0u);
    platform::ByteReader in(bytes);
    ASSERT_TRUE(sound.Read(in, "SOUND\\A_VERY_LONG_SOUND_FILE_NAME_INDEED.WAV", 8));
    EXPECT_EQ(sound.GetName(), "SOUND\\A_VERY_LONG_SOUND_FILE_NA");
    EXPECT_EQ(sound.GetName().size(), 31u);
    EXPECT_EQ(sound.GetDataSize(), 8u);
    EXPECT_EQ(in.Remaining(), 1u);

    platform::ByteWriter out;
    EXPECT_TRUE(sound.WriteData(out));
    EXPECT_EQ(out.Bytes(), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8));
}

TEST(SoundEntryTest, ADataSizeBeyondTheBytesLeftFailsWithoutData)
{
    const std::vector<uint8_t> bytes(10, 0x55);
    // 11 is just one byte too many, while the huge counts would expose a check that narrows the
    // size to a signed type or allocates before comparing.
    for (std::size_t count :
         {std::size_t{11}, std::size_t{0xFFFFFFFF}, std::numeric_limits<std::size_t>::max()}) {
        SCOPED_TRACE(count);
        SoundEntry sound;
        // Starting with two bytes makes the later size of 0 meaningful: the failed Read has
        // dropped them.
        sound.SetData(platform::MakeBlob(std::vector<uint8_t>{1, 2}));
        platform::ByteReader in(bytes);
        EXPECT_FALSE(sound.Read(in, "SOUND\\BOOM.WAV", count));
        EXPECT_FALSE(in.Error().empty());
        EXPECT_EQ(sound.GetDataSize(), 0u);
        platform::ByteWriter out;
        EXPECT_FALSE(sound.WriteData(out));
        EXPECT_EQ(out.Size(), 0u);
    }
}

TEST(SoundEntryTest, AnEmptySoundHasNoBlockAndWritesNothing)
{
    const std::vector<uint8_t> bytes = {1, 2, 3};
    SoundEntry sound;
    platform::ByteReader in(bytes);
    // A zero size is a successful read that still takes the name; the false from WriteData below
    // then means there was nothing to write.
    ASSERT_TRUE(sound.Read(in, "SOUND\\QUIET.WAV", 0));
    EXPECT_EQ(sound.GetName(), "SOUND\\QUIET.WAV");
    EXPECT_EQ(sound.GetData(), nullptr);
    EXPECT_EQ(in.Offset(), 0u);
    platform::ByteWriter out;
    EXPECT_FALSE(sound.WriteData(out));
}

// ---------------------------------------------------------------------------
// Trucks

TEST(TruckEntryTest, ANewTruckStandsMidWorldAndSetFileNameKeeps19Characters)
{
    TruckEntry truck;
    EXPECT_EQ(truck.x, 8192);
    EXPECT_EQ(truck.z, 8192);
    EXPECT_EQ(truck.y, 100);
    EXPECT_EQ(truck.psi, 0.0f);
    EXPECT_EQ(truck.courseToFollow, 0);
    EXPECT_EQ(truck.GetFileName(), "");
    truck.SetFileName("ABCDEFGHIJKLMNOPQRSTUVWXYZ.TRK");
    EXPECT_EQ(truck.GetFileName(), "ABCDEFGHIJKLMNOPQRS");
    truck.SetFileName("SHORT.TRK");
    EXPECT_EQ(truck.GetFileName(), "SHORT.TRK");
}

TEST(TruckEntryTest, WriteFollowsTheRecordLayout)
{
    const TruckEntry truck = MakeTruck(1000, "DRAGON.TRK");
    platform::ByteWriter out;
    truck.Write(out);
    const auto& bytes = out.Bytes();
    // Eleven four-byte fields make 44, then come the length byte and ten characters with their
    // closing zero.
    ASSERT_EQ(bytes.size(), 44u + 1 + 11);
    EXPECT_EQ(U32At(bytes, 0), 1000u);
    EXPECT_EQ(static_cast<int32_t>(U32At(bytes, 4)), -1000);
    EXPECT_EQ(U32At(bytes, 8), 7u);
    EXPECT_EQ(U32At(bytes, 12), std::bit_cast<uint32_t>(0.125f));
    EXPECT_EQ(U32At(bytes, 16), std::bit_cast<uint32_t>(-1.5f));
    EXPECT_EQ(U32At(bytes, 20), std::bit_cast<uint32_t>(3.25f));
    EXPECT_EQ(U32At(bytes, 24), 2u);
    for (std::size_t offset = 28; offset < 44; offset += 4)
        EXPECT_EQ(U32At(bytes, offset), 0u);
    EXPECT_EQ(bytes[44], 11);
    EXPECT_EQ(std::string(bytes.begin() + 45, bytes.begin() + 55), "DRAGON.TRK");
    EXPECT_EQ(bytes[55], 0);
}

TEST(TruckEntryTest, ALongStoredNameKeeps19CharactersAndTheNextRecordStillReads)
{
    std::vector<uint8_t> bytes;
    // Read has to consume all 30 name bytes although it keeps 19 characters. The second record
    // starts at 44 + 1 + 30 = 75, and stopping early would parse it from the middle of this name.
    AppendTruckRecord(bytes, 11, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012"); // length byte 30
    AppendTruckRecord(bytes, 22, "NEXT.TRK");
    ASSERT_EQ(bytes[44], 30);

    TruckEntry first, second;
    platform::ByteReader in(bytes);
    ASSERT_TRUE(first.Read(in)) << in.Error();
    ASSERT_TRUE(second.Read(in)) << in.Error();
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(first.GetFileName(), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(first.x, 11);
    EXPECT_EQ(first.theta, 0.5f);
    EXPECT_EQ(first.phi, -0.25f);
    EXPECT_EQ(first.psi, 3.0f);
    EXPECT_EQ(first.courseToFollow, 4);
    EXPECT_EQ(second.x, 22);
    EXPECT_EQ(second.GetFileName(), "NEXT.TRK");
}

TEST(TruckEntryTest, EveryCutOfARecordFailsAndChangesNothing)
{
    std::vector<uint8_t> full;
    AppendTruckRecord(full, 11, "MONSTER.TRK");
    // The record has 57 bytes, so the cuts run from nothing at all to a record lacking just its
    // closing zero. Passing them all requires Read to have the whole record before it changes a
    // field.
    for (std::size_t size = 0; size < full.size(); ++size) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        TruckEntry truck = MakeTruck(5, "KEEP.TRK");
        platform::ByteReader in(cut);
        EXPECT_FALSE(truck.Read(in));
        EXPECT_FALSE(in.Error().empty());
        EXPECT_EQ(truck.x, 5);
        EXPECT_EQ(truck.courseToFollow, 2);
        EXPECT_EQ(truck.GetFileName(), "KEEP.TRK");
    }
}

TEST(TruckEntryTest, TheNineTrucksRoundTripInSlotOrder)
{
    auto track = std::make_unique<CTrackPOD>();
    for (int i = 0; i < CTrackPOD::kTruckCount; ++i)
        track->trucks[static_cast<std::size_t>(i)] = MakeTruck(100 + i, "T" + std::to_string(i) + ".TRK");
    platform::ByteWriter out;
    WriteTrucks(out, *track);
    const auto& bytes = out.Bytes();
    // "T0.TRK" to "T8.TRK" each take seven bytes with the zero, so records are 52 bytes long and
    // slot 8 starts at 416.
    ASSERT_EQ(bytes.size(), 9u * (44 + 1 + 7));
    EXPECT_EQ(U32At(bytes, 0), 100u);
    EXPECT_EQ(U32At(bytes, 52 * 8), 108u);

    auto loaded = std::make_unique<CTrackPOD>();
    platform::ByteReader in(bytes);
    ASSERT_TRUE(ReadTrucks(in, *loaded)) << in.Error();
    EXPECT_TRUE(in.AtEnd());
    for (int i = 0; i < CTrackPOD::kTruckCount; ++i) {
        const TruckEntry& t = loaded->trucks[static_cast<std::size_t>(i)];
        EXPECT_EQ(t.x, 100 + i);
        EXPECT_EQ(t.z, -(100 + i));
        EXPECT_EQ(t.psi, 3.25f);
        EXPECT_EQ(t.GetFileName(), "T" + std::to_string(i) + ".TRK");
    }

    // Cuts on a record boundary, such as 52, must fail too: whole trucks do not make up for absent
    // ones. The contents of the reused track are not checked after a failure, so this promises
    // nothing about them.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        platform::ByteReader cutIn(cut);
        EXPECT_FALSE(ReadTrucks(cutIn, *loaded));
        EXPECT_FALSE(cutIn.Error().empty());
    }
}
