// The rules of placing, pasting, deleting and retyping objects, the game's
// type limits, the checkpoint bookkeeping, and models and sounds on objects.

#include "track/ObjectEdit.h"

#include "pod/Checkpoints.h"
#include "pod/PodNames.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh track on the heap and a selection made of three loose fields. Renumbering
// moves checkpoint records between slots, so the tests hold on to record addresses and compare
// them with what a slot contains afterwards. Replacing the track frees its objects, so references
// taken from the old one must not be used after that.
class ObjectEditTest : public ::testing::Test
{
protected:
    // The reference stays good after the move into the table, because only ownership changes hands
    // and the object keeps its address. It also follows the record when a renumbering puts it into
    // another slot, which is how later checks tell records apart.
    TrackObject& Add(long slot, int type = kObjectDefault)
    {
        auto object = std::make_unique<TrackObject>();
        object->type = type;
        TrackObject& ref = *object;
        EXPECT_TRUE(track->objects.Set(slot, std::move(object)));
        return ref;
    }
    TrackObject& Checkpoint(long slot, int32_t number, int32_t split = 0, int32_t lane = 0)
    {
        TrackObject& object = Add(slot, kObjectCheckpoint);
        object.checkpointNumber = number;
        object.checkpointSplit = split;
        object.lane = lane;
        return object;
    }
    TrackObject* At(long slot) { return track->objects.Get(slot); }
    // The returned selection refers to the fixture's own fields, so what an edit does to it can be
    // read from current, flags and count once the call is over.
    ObjectSelectionRef Selection() { return ObjectSelectionRef{current, flags, count}; }

    // Places an object where the view would and pastes the clipboard onto it.
    PasteResult Paste(const TrackObject& clipboard, GroundPoint point = {})
    {
        // The paste works on the current object, so current has to name the new slot before the
        // selection is built. A full track gives -1 here, which the check reports.
        const int slot = PlaceNewObject(*track, point);
        EXPECT_GE(slot, 0);
        current = slot;
        ObjectSelectionRef selection = Selection();
        return PasteObjectProperties(*track, selection, clipboard);
    }

    // The mode has to change before the 16-bit heights are written. One whole height step is 256
    // units: 50 * 256 + 64 puts the ground at y 50 with a fraction of 64. Marking the heights as
    // changed afterwards tells the terrain that its buffer was written directly.
    void SetFlat16(int32_t height)
    {
        ASSERT_TRUE(track->terrain.SetMode(kTerrainFiner16));
        const std::size_t cells = std::size_t(track->terrain.GetCells()) * track->terrain.GetCells();
        std::fill_n(track->terrain.GetHeights16(), cells, height);
        track->terrain.MarkHeightsChanged();
    }

    // Walks the slots upward and collects the numbers, skipping empty slots and other types. A
    // result that rises therefore proves two things at once: the numbers are right, and the
    // records lie in the slots in that order.
    std::vector<int32_t> CheckpointNumbersInSlotOrder()
    {
        std::vector<int32_t> numbers;
        for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
            if (const TrackObject* o = At(i); o && o->type == kObjectCheckpoint)
                numbers.push_back(o->checkpointNumber);
        return numbers;
    }

    std::unique_ptr<CTrackPOD> track = std::make_unique<CTrackPOD>();
    int current = -1;
    // There is one flag for each slot, and count is kept beside it as the number of flags set, so
    // a test that marks slots by hand has to set both.
    std::vector<uint8_t> flags = std::vector<uint8_t>(CTrackPOD::kObjectSlots, 0);
    int count = 0;
};

// Little-endian words and fixed text fields of a model file.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& W(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bytes& Text(const std::string& text, std::size_t size)
    {
        std::string field = text;
        // The field always ends up exactly size bytes long: a shorter text is padded with zeros
        // and a longer one is cut, so the fields after it keep their offsets.
        field.resize(size, '\0');
        data.insert(data.end(), field.begin(), field.end());
        return *this;
    }
};

// The model gets a name and a base height without any file data, which is enough for the tests on
// names, pointers and ground clearance. The base is negative when the lowest point lies below the
// origin.
std::unique_ptr<CTrackModel> PlainModel(const std::string& name, int32_t base)
{
    auto model = std::make_unique<CTrackModel>();
    model->Reset(name);
    model->SetBase(base);
    return model;
}

std::unique_ptr<CTrackModel> KeyframeModel(const std::string& name, const std::vector<std::string>& frames)
{
    Bytes bin;
    // Six words come first, the third being the number of frames, and then a 64-byte field for
    // each frame name. A model with one frame is thus 24 + 64 = 88 bytes long. The count check
    // after loading catches a layout that the loader reads differently.
    bin.W(65).W(0).W(uint32_t(frames.size())).W(0).W(0).W(0);
    for (const std::string& frame : frames)
        bin.Text(frame, 64);
    auto model = std::make_unique<CTrackModel>();
    EXPECT_TRUE(model->LoadFromBytes(bin.data, name));
    EXPECT_EQ(model->GetAnimationNameCount(), int(frames.size()));
    return model;
}

} // namespace

// ---------------------------------------------------------------------------
// Type limits

TEST_F(ObjectEditTest, GroupsLimitsAndTheirMessages)
{
    struct Case
    {
        int type;
        int group;
        int limit;
        const char* message;
    };
    // Train and Moving share one group, so their objects are counted together. Types without a
    // group of their own carry the whole track's object capacity as their limit and have no
    // message, since running into it is reported elsewhere.
    const Case cases[] = {
        {kObjectDefault, kLimitNone, 4096, ""},
        {kObjectTree, kLimitNone, 4096, ""},
        {kObjectCheckpoint, kLimitCheckpoints, 100, "Max. 100 Checkpoints!"},
        {kObjectRamp, kLimitRamps, 100, "Max. 100 Ramps!"},
        {kObjectTopCrush, kLimitTopCrush, 100, "Max. 100 Top-Crush!"},
        {kObjectTrain, kLimitMoving, 100, "Max. 100 Moving objects (Train and Moving combined)!"},
        {kObjectMoving, kLimitMoving, 100, "Max. 100 Moving objects (Train and Moving combined)!"},
        {kObjectLight, kLimitLights, 100, "Max. 100 Lights!"},
        {kObjectFog, kLimitFog, 64, "Max. 64 Fog objects!"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ObjectLimitGroup(c.type), c.group) << c.type;
        EXPECT_EQ(ObjectGroupLimit(c.group, *track), c.limit) << c.type;
        EXPECT_EQ(ObjectGroupLimitMessage(c.group), c.message) << c.type;
    }
    EXPECT_EQ(FormatMaxCheckpoints(), "Max. 100 Checkpoints!");
    // The large world raises the capacity from 4096 to 16384, and the limit of the ungrouped types
    // follows it. That is why the limit function needs the track as well as the group.
    ASSERT_TRUE(track->SetWorldSize(true, 256, false));
    EXPECT_EQ(ObjectGroupLimit(kLimitNone, *track), 16384);

    // The type list's codes.
    EXPECT_EQ(ObjectTypeToIndex(99), 15);
    // List positions and type codes agree up to 14, then the last two positions stand for codes 99
    // and 98, in falling order. An unknown code such as 50 and a position past the end such as 17
    // both come back as 0, the Default type.
    EXPECT_EQ(ObjectTypeToIndex(98), 16);
    EXPECT_EQ(ObjectTypeToIndex(14), 14);
    EXPECT_EQ(ObjectTypeToIndex(50), 0);
    EXPECT_EQ(ObjectIndexToType(15), 99);
    EXPECT_EQ(ObjectIndexToType(16), 98);
    EXPECT_EQ(ObjectIndexToType(17), 0);
    const std::vector<std::string> names = LoadObjectTypeNames();
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names.front(), "Default");
    EXPECT_EQ(names[8], "No collide (facing)");
    EXPECT_EQ(names.back(), "Top-Crush");
}

TEST_F(ObjectEditTest, InsertStopsAtTheTracksCapacity)
{
    // Fills slots 0 to 4095, so a track of the small size has no room left. The insert then
    // returns -1 instead of a slot, and the message function gives the reason separately.
    for (long i = 0; i < CTrackPOD::kClassicObjectLimit; ++i)
        Add(i);
    EXPECT_EQ(ObjectCapacityMessage(*track), "This track holds at most 4096 objects.");
    EXPECT_EQ(PlaceNewObject(*track, {}), -1);

    ASSERT_TRUE(track->SetWorldSize(true, 256, false));
    EXPECT_FALSE(ObjectCapacityMessage(*track));
    // Enlarging the world opens slots without moving any object, so the first free one is directly
    // behind the old limit. The loop below starts one slot later because this insert has already
    // filled that slot.
    EXPECT_EQ(PlaceNewObject(*track, {}), CTrackPOD::kClassicObjectLimit);
    for (long i = CTrackPOD::kClassicObjectLimit + 1; i < CTrackPOD::kObjectSlots; ++i)
        Add(i);
    EXPECT_EQ(ObjectCapacityMessage(*track), "This track holds at most 16384 objects.");
}

TEST_F(ObjectEditTest, InsertStandsTheObjectOnThePickedGround)
{
    track->objects.Set(0, nullptr);
    Add(0);
    // 8-bit terrain: a third of the picked height, fractions ignored.
    GroundPoint point{1000, 2000, 31, 77, 99};
    // Slot 0 is taken, so the object goes to slot 1. The picked height of 31 is divided by three
    // as whole numbers and gives 10; the remainder is dropped, and the fraction 77 is stored as 0.
    int slot = PlaceNewObject(*track, point);
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(At(1)->x, 1000);
    EXPECT_EQ(At(1)->z, 2000);
    EXPECT_EQ(At(1)->y, 10);
    EXPECT_EQ(At(1)->xFraction, 0);
    EXPECT_EQ(At(1)->type, kObjectDefault);

    // 16-bit terrain: the fractions of the pick and the ground under them.
    SetFlat16(50 * 256 + 64);
    slot = PlaceNewObject(*track, point);
    ASSERT_EQ(slot, 2);
    EXPECT_EQ(At(2)->xFraction, 77);
    EXPECT_EQ(At(2)->zFraction, 99);
    EXPECT_EQ(At(2)->y, 50);
    EXPECT_EQ(At(2)->yFraction, 64);
}

TEST_F(ObjectEditTest, PastingPastAGroupLimitLeavesADefaultObject)
{
    struct Case
    {
        int type;
        int existingType;
        int existing;
        const char* message;
    };
    // The Moving row fills the track with Trains, so it passes only if the two types are counted
    // as one group.
    const Case cases[] = {
        {kObjectLight, kObjectLight, 100, "Max. 100 Lights!"},
        {kObjectRamp, kObjectRamp, 100, "Max. 100 Ramps!"},
        {kObjectTopCrush, kObjectTopCrush, 100, "Max. 100 Top-Crush!"},
        {kObjectMoving, kObjectTrain, 100, "Max. 100 Moving objects (Train and Moving combined)!"},
        {kObjectFog, kObjectFog, 64, "Max. 64 Fog objects!"},
    };
    for (const Case& c : cases) {
        track = std::make_unique<CTrackPOD>();
        // One object fewer than the limit is placed, leaving room for a single paste. With lights
        // this makes 99, the first paste brings 100, and the second meets the limit. The refused
        // paste still keeps its object, so the track ends with 101 objects, 100 of them lights.
        for (int i = 0; i < c.existing - 1; ++i)
            Add(i, c.existingType);
        TrackObject clipboard;
        // The length is a marker that has nothing to do with the type. Finding 77 on the refused
        // object shows that only the type is reset and the other properties are still copied.
        clipboard.type = c.type;
        clipboard.length = 77;
        // One below the limit the paste is taken.
        PasteResult result = Paste(clipboard);
        EXPECT_TRUE(result.messages.empty()) << c.type;
        EXPECT_EQ(At(current)->type, c.type);
        // Past it the object stays, as Default, with the copied properties.
        result = Paste(clipboard);
        EXPECT_EQ(result.messages.size(), 1u) << c.type;
        if (!result.messages.empty()) {
            EXPECT_EQ(result.messages[0], c.message);
        }
        EXPECT_EQ(At(current)->type, kObjectDefault);
        EXPECT_EQ(At(current)->length, 77);
        EXPECT_EQ(CountObjects(*track), c.existing + 1);
    }
}

// The 101st Top-Crush, made Default by the limit when its window applies it,
// shows its own model as a reopened project shows a Default object.
TEST_F(ObjectEditTest, ATopCrushPastTheLimitShowsItsOwnModel)
{
    track->models.Set(0, PlainModel("MODELS\\BASE.BIN", 0));
    track->models.Set(1, KeyframeModel("MODELS\\CAB.BIN", {"CAB-A.BIN"}));
    for (int i = 0; i < 100; ++i)
        Add(i, kObjectTopCrush);
    TrackObject& crush = Add(100, kObjectTopCrush);
    crush.SetModelName("BASE.BIN");
    crush.SetCabModelName("CAB.BIN");
    // The pointers start out the way a Top-Crush is bound when it shows its cab: the model pointer
    // holds the cab's model and the cab pointer holds the base. Changing the type alone would
    // leave the cab on display.
    crush.SetModel(track->models.Get(1));
    crush.SetCabModel(track->models.Get(0));
    // The object is already in the table as a Top-Crush, so it counts itself as number 101. The
    // check changes the object it is given: the type falls back to Default, the model is looked up
    // again from the object's own name, and the cab pointer is cleared.
    EXPECT_EQ(CheckTypeLimit(*track, crush), "Max. 100 Top-Crush!");
    EXPECT_EQ(crush.type, kObjectDefault);
    EXPECT_EQ(crush.GetModel(), track->models.Get(0));
    EXPECT_EQ(crush.GetCabModel(), nullptr);
}

TEST_F(ObjectEditTest, CheckpointLimitsOfPaste)
{
    // Without race rules every checkpoint object counts.
    for (int i = 0; i < 100; ++i)
        Checkpoint(i, i);
    TrackObject clipboard;
    clipboard.type = kObjectCheckpoint;
    PasteResult result = Paste(clipboard);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], "Max. 100 Checkpoints!");
    EXPECT_EQ(At(current)->type, kObjectDefault);
    EXPECT_EQ(At(current)->checkpointSplit, 0);

    // With race rules a copy of a checkpoint counts once, up to 8 copies.
    track = std::make_unique<CTrackPOD>();
    // With race rules on, the eight boxes below are copies of one checkpoint and use up only one
    // of the 100 numbers. The paste is therefore stopped by the limit on copies and not by the
    // limit on checkpoints.
    track->raceRulesMode = kRaceRulesParallel;
    for (int i = 0; i < 8; ++i)
        Checkpoint(i, 5, kSplitAnyCopy);
    clipboard.checkpointNumber = 5;
    clipboard.checkpointSplit = kSplitAnyCopy;
    result = Paste(clipboard);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], "Max. 8 copies of one checkpoint!");
    EXPECT_EQ(At(current)->type, kObjectDefault);
    // The refused object is no checkpoint any more, so split and lane are reset with the type.
    // Otherwise a Default object would keep a role that only race rules give a meaning.
    EXPECT_EQ(At(current)->checkpointSplit, 0);
    EXPECT_EQ(At(current)->lane, 0);

    // A new checkpoint past 100 distinct numbers.
    track = std::make_unique<CTrackPOD>();
    track->raceRulesMode = kRaceRulesRace;
    // Integer division gives each number from 0 to 99 to two neighbouring boxes, so 200 objects
    // hold exactly 100 distinct checkpoints and no number has used up its copies.
    for (int i = 0; i < 200; ++i)
        Checkpoint(i, i / 2, kSplitAnyCopy);
    EXPECT_EQ(CountDistinctCheckpoints(*track), 100);
    // Without a split the pasted box is a new checkpoint even though its number, still 5, exists
    // already. It would need a 101st number and is refused. With a split it joins the boxes of its
    // number and needs none.
    clipboard.checkpointSplit = kSplitNone;
    result = Paste(clipboard);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], "Max. 100 Checkpoints!");
    // A copy of an existing one still fits.
    clipboard.checkpointNumber = 7;
    clipboard.checkpointSplit = kSplitAnyCopy;
    result = Paste(clipboard);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(At(current)->type, kObjectCheckpoint);
}

TEST_F(ObjectEditTest, PastedCheckpointWithoutRaceRulesBecomesTheLast)
{
    Checkpoint(2, 0);
    Checkpoint(5, 3, 0, 2);
    Checkpoint(7, 3, 0, 1);
    Add(8, kObjectTree);
    TrackObject clipboard;
    clipboard.type = kObjectCheckpoint;
    clipboard.checkpointNumber = 3;
    clipboard.checkpointSplit = kSplitAnyCopy;
    clipboard.lane = 2;
    flags[8] = 1;
    count = 1;
    // Slot 8 was selected beforehand and loses its mark: a paste that renumbers moves records
    // about, and here it reports that the selection was dropped so that the caller can update what
    // it shows.
    const PasteResult result = Paste(clipboard);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(result.selectionCleared);
    EXPECT_EQ(count, 0);
    // Slots 0, 1 were free: the paste took slot 0. Every checkpoint object
    // gets its place in (number, lane) order; the new one (1,000) is last.
    EXPECT_EQ(CheckpointNumbersInSlotOrder(), (std::vector<int32_t>{0, 1, 2, 3}));
    // The records are dealt out again over the slots 0, 2, 5 and 7. The box numbered 0 goes to
    // slot 0, the lane 1 box moves from slot 7 to 2, the lane 2 box stays in slot 5, and the
    // pasted one ends in slot 7. The current slot has to follow it there.
    EXPECT_EQ(At(0)->checkpointNumber, 0);
    EXPECT_EQ(At(2)->lane, 1); // lane 1 before lane 2 among the 3s
    EXPECT_EQ(At(5)->lane, 2);
    ASSERT_EQ(At(7)->checkpointNumber, 3);
    // The clipboard asked for a copy of number 3, but without race rules a box cannot be a copy.
    // It gets a number of its own and the split is taken off.
    EXPECT_EQ(At(7)->checkpointSplit, kSplitNone);
    EXPECT_EQ(current, 7);
    EXPECT_EQ(At(8)->type, kObjectTree);
}

TEST_F(ObjectEditTest, PastedPerLaneCopyInRaceModeBecomesAnyCopy)
{
    track->raceRulesMode = kRaceRulesRace;
    // The tree only occupies slot 0, which sends the paste to slot 1, ahead of the checkpoint in
    // slot 3.
    Add(0, kObjectTree);
    Checkpoint(3, 0, kSplitPerLane, 1);
    TrackObject clipboard;
    clipboard.type = kObjectCheckpoint;
    clipboard.checkpointNumber = 0;
    clipboard.checkpointSplit = kSplitPerLane;
    clipboard.lane = 2;
    EXPECT_TRUE(Paste(clipboard).messages.empty());
    // Lanes are not used for copies in this mode, so the pasted box gives up lane 2 and becomes a
    // copy that counts for anyone. Copies of one number have to agree on their split, which is why
    // the older box is changed below as well.
    EXPECT_EQ(At(current)->checkpointSplit, kSplitAnyCopy);
    EXPECT_EQ(At(current)->lane, 0);
    // Its copy took the split, without a lane.
    EXPECT_EQ(At(3)->checkpointSplit, kSplitAnyCopy);
    EXPECT_EQ(At(3)->lane, 0);

    // In parallel mode a per-lane copy takes the free lane; a lone other copy
    // without a lane takes the other one.
    track = std::make_unique<CTrackPOD>();
    track->raceRulesMode = kRaceRulesParallel;
    Add(0, kObjectTree);
    Checkpoint(3, 4, kSplitNone, 0);
    clipboard.checkpointNumber = 4;
    clipboard.lane = 1;
    EXPECT_TRUE(Paste(clipboard).messages.empty());
    const TrackObject* pasted = At(current);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->lane, 1);
    // Putting the records in number and lane order may have exchanged the two slots, so the other
    // box is looked for in whichever of slots 1 and 3 the pasted one does not occupy.
    const TrackObject* other = At(current == 1 ? 3 : 1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->checkpointSplit, kSplitPerLane);
    EXPECT_EQ(other->lane, 2);
}

TEST_F(ObjectEditTest, PastedAnyCopyBeforeTheOldCopiesKeepsTheOldLead)
{
    track->raceRulesMode = kRaceRulesParallel;
    Checkpoint(4, 0, kSplitAnyCopy);
    TrackObject& lead = Checkpoint(6, 1, kSplitAnyCopy);
    TrackObject& second = Checkpoint(9, 1, kSplitAnyCopy);
    TrackObject clipboard;
    clipboard.type = kObjectCheckpoint;
    clipboard.checkpointNumber = 1;
    clipboard.checkpointSplit = kSplitAnyCopy;
    // The paste lands in slot 0, before every copy.
    EXPECT_TRUE(Paste(clipboard).messages.empty());
    // Renumbered by distinct number: slot order 0(new, 1) 4(0) 6(1) 9(1)
    // sorts to 0(old 0) then the 1s in slot order; then the old lead goes first again.
    EXPECT_EQ(CheckpointNumbersInSlotOrder(), (std::vector<int32_t>{0, 1, 1, 1}));
    EXPECT_EQ(At(0)->checkpointNumber, 0);
    // Sorting alone would put the pasted box in slot 4, ahead of the old lead, because it came
    // from slot 0. Moving the old lead to the front afterwards gives slot 4 to the lead and slot 6
    // to the paste, while the second copy stays in slot 9.
    EXPECT_EQ(At(4), &lead);
    EXPECT_NE(At(6), &second);
    EXPECT_EQ(current, 6);
    EXPECT_EQ(At(9), &second);
}

TEST_F(ObjectEditTest, CopyOnSixteenBitTerrainKeepsTheMeasuredClearance)
{
    SetFlat16(100 * 256);
    TrackObject& source = Add(0, kObjectSign);
    source.y = 107;
    source.yFraction = 32;
    source.heightAboveGround = 3; // stale: the measured clearance is 7 and 32/256
    source.length = 12;
    TrackObject clipboard;
    // The clearance is measured from the terrain: 107 and 32/256 over ground at 100 leaves 7 and
    // 32/256. The stored value of 3 is ignored, and the fraction field of the clipboard now holds
    // the fraction of the clearance, not of a position.
    CopyObjectToClipboard(*track, source, clipboard);
    EXPECT_EQ(clipboard.heightAboveGround, 7);
    EXPECT_EQ(clipboard.yFraction, 32);
    EXPECT_EQ(clipboard.type, kObjectSign);

    // Pasted on higher ground, it stands as high above it.
    SetFlat16(200 * 256);
    EXPECT_TRUE(Paste(clipboard, GroundPoint{500, 500, 600, 0, 0}).messages.empty());
    // The ground at 200 plus the measured clearance of 7 and 32/256 gives y 207 and fraction 32.
    // The copied object therefore keeps its distance from the ground, not its old height.
    EXPECT_EQ(At(current)->y, 207);
    EXPECT_EQ(At(current)->yFraction, 32);
    EXPECT_EQ(At(current)->length, 12);
    EXPECT_EQ(At(current)->x, 500);

    // 8-bit terrain: the stored height above ground is added.
    track = std::make_unique<CTrackPOD>();
    // The same clipboard is used on a new 8-bit track, where no fraction is measured. A pick of 30
    // gives 10 whole steps, and the stored 5 is added to reach 15.
    clipboard.heightAboveGround = 5;
    EXPECT_TRUE(Paste(clipboard, GroundPoint{64, 64, 30, 0, 0}).messages.empty());
    EXPECT_EQ(At(current)->y, 15);
}

TEST_F(ObjectEditTest, CopyTakesEveryFieldButTheCabPointer)
{
    track->models.Set(0, PlainModel("MODELS\\TRUCK.BIN", 0));
    track->models.Set(1, KeyframeModel("MODELS\\CAB.BIN", {"CAB-A.BIN"}));
    CTrackModel& model = *track->models.Get(0);
    CTrackModel& cab = *track->models.Get(1);
    TrackObject& source = Add(0, kObjectTopCrush);
    // The source is bound so that the cab is what shows: its model pointer holds the cab although
    // its own name says TRUCK. This tells a copied pointer apart from one looked up by the
    // object's own name.
    source.SetModel(&cab);
    source.SetModelName("TRUCK.BIN");
    source.SetCabModel(&model);
    source.SetCabModelName("CAB.BIN");
    source.SetContinuousSound("HUM.WAV");
    source.light.radius = 42.0f;
    source.fog.width = 33.0f;
    source.cabOffset[1] = 6;
    source.bvel[2] = 1.5f;
    TrackObject clipboard;
    CopyObjectToClipboard(*track, source, clipboard);
    EXPECT_EQ(clipboard.GetModel(), &cab);
    // The cab pointer is left out of the copy while the cab's name is kept. The paste can then
    // rebuild the pair from the two names and the track's model table, as the checks further down
    // show.
    EXPECT_EQ(clipboard.GetCabModel(), nullptr);
    EXPECT_EQ(clipboard.GetCabModelName(), "CAB.BIN");

    // The paste shows what the names give: the cab, with the base as the cab pointer.
    EXPECT_TRUE(Paste(clipboard).messages.empty());
    const TrackObject& pasted = *At(current);
    EXPECT_EQ(pasted.type, kObjectTopCrush);
    EXPECT_EQ(pasted.GetModel(), &cab);
    EXPECT_EQ(pasted.GetModelName(), "TRUCK.BIN");
    EXPECT_EQ(pasted.GetCabModel(), &model);
    EXPECT_EQ(pasted.GetCabModelName(), "CAB.BIN");
    EXPECT_EQ(pasted.GetContinuousSound(), "HUM.WAV");
    EXPECT_EQ(pasted.light.radius, 42.0f);
    EXPECT_EQ(pasted.fog.width, 33.0f);
    EXPECT_EQ(pasted.cabOffset[1], 6);
    EXPECT_EQ(pasted.bvel[2], 1.5f);
}

TEST_F(ObjectEditTest, TheClipboardKeepsModelsByNameAndFindsThemInTheNextTrack)
{
    CTrackModel truck, cab;
    TrackObject& crush = Add(0, kObjectTopCrush);
    crush.SetModel(&cab);
    crush.SetModelName("TRUCK");
    crush.SetCabModel(&truck);
    crush.SetCabModelName("CAB");
    crush.length = 9;
    ObjectClipboard clipboard;
    // This clipboard type outlives a track, unlike the plain object used in the tests above. It
    // drops both pointers and keeps only the names and the fact that some model was showing. The
    // name to look for is the one that was shown, here the cab's, not the object's own.
    CopyObjectToClipboard(*track, crush, clipboard);
    // No pointer into the track it came from.
    EXPECT_EQ(clipboard.object.GetModel(), nullptr);
    EXPECT_EQ(clipboard.object.GetCabModel(), nullptr);
    EXPECT_TRUE(clipboard.showsModel);
    EXPECT_EQ(ShownModelName(clipboard.object), "CAB");
    EXPECT_EQ(clipboard.object.GetModelName(), "TRUCK");
    EXPECT_EQ(clipboard.object.length, 9);

    // The next track without the model: the paste must read it first.
    track = std::make_unique<CTrackPOD>();
    // The shown model is looked for before anything is placed. While it is missing there is no
    // object to paste, so the caller has to load the model first and then ask again.
    EXPECT_TRUE(ClipboardModelMissing(*track, clipboard));
    EXPECT_FALSE(ClipboardObjectFor(*track, clipboard).has_value());

    // With it, found by name as a model load binds a Top-Crush: the cab's model shows.
    auto own = std::make_unique<CTrackModel>();
    own->Reset(StoredModelNameFor("TRUCK"));
    auto shown = std::make_unique<CTrackModel>();
    // The name is given in small letters on purpose: the stored form is in capitals, so the
    // clipboard's CAB still finds it.
    shown->Reset(StoredModelNameFor("cab"));
    CTrackModel& shownRef = *shown;
    track->models.Set(3, std::move(own));
    track->models.Set(5, std::move(shown));
    EXPECT_FALSE(ClipboardModelMissing(*track, clipboard));
    const std::optional<TrackObject> ready = ClipboardObjectFor(*track, clipboard);
    ASSERT_TRUE(ready.has_value());
    EXPECT_EQ(ready->GetModel(), &shownRef);
    // Looking up the clipboard sets only the model that shows. The cab pointer is filled in by the
    // paste, which finds TRUCK in slot 3; both steps are needed before the new object is fully
    // bound.
    EXPECT_EQ(ready->GetCabModel(), nullptr);
    EXPECT_TRUE(Paste(*ready).messages.empty());
    EXPECT_EQ(At(current)->GetModel(), &shownRef);
    EXPECT_EQ(At(current)->GetCabModel(), track->models.Get(3));
    EXPECT_EQ(At(current)->GetCabModelName(), "CAB");

    // An object showing no model pastes as it is, whatever name it carries.
    TrackObject& box = Add(10, kObjectSign);
    box.SetModelName("GONE");
    CopyObjectToClipboard(*track, box, clipboard);
    EXPECT_FALSE(clipboard.showsModel);
    EXPECT_FALSE(ClipboardModelMissing(*track, clipboard));
    ASSERT_TRUE(ClipboardObjectFor(*track, clipboard).has_value());
    EXPECT_EQ(ClipboardObjectFor(*track, clipboard)->GetModel(), nullptr);
}

TEST(ObjectClipboardNames, AModelReadForAPasteIsFoundByTheObjectsName)
{
    struct Case
    {
        const char* objectName;
        const char* stored;
    };
    const Case cases[] = {
        {"rock", "MODELS\\ROCK"},
        {"Tree.bin", "MODELS\\TREE.BIN"},
        {"MODELS\\Hut", "MODELS\\HUT"},
        {"OTHER\\HUT", "OTHER\\HUT"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY"}, // no room for the folder
        {"ABCDEFGHIJKLMNOPQRSTUVWX", "MODELS\\ABCDEFGHIJKLMNOPQRSTUVWX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectName);
        EXPECT_EQ(StoredModelNameFor(c.objectName), c.stored);
        CTrackPOD track;
        auto model = std::make_unique<CTrackModel>();
        model->Reset(StoredModelNameFor(c.objectName));
        EXPECT_EQ(model->GetName(), c.stored);
        track.models.Set(2, std::move(model));
        // The round trip matters more than the exact spelling: whatever form the name is stored
        // in, a look-up with the object's own spelling has to reach that slot, or a model just
        // read for a paste would count as missing.
        EXPECT_EQ(track.FindModel(c.objectName), 2);
    }
    EXPECT_NE(PasteModelNotFoundMessage("ROCK").find("\"ROCK\""), std::string::npos);
    EXPECT_NE(PasteModelTableFullMessage("ROCK").find("Nothing was pasted."), std::string::npos);
}

// ---------------------------------------------------------------------------
// Checkpoint bookkeeping

TEST_F(ObjectEditTest, RenumberingMovesRecordsAndTheSelectionFollows)
{
    TrackObject& c = Checkpoint(1, 30);
    TrackObject& a = Checkpoint(4, 10);
    Add(5, kObjectTree);
    TrackObject& b = Checkpoint(8, 20);
    TrackObject& b2 = Checkpoint(9, 20);
    current = 1;
    // Slot 1 holds the box numbered 30, slot 9 a box numbered 20 and slot 5 the tree. Two of the
    // selected records are about to move, while the tree is no checkpoint and must keep both its
    // slot and its mark.
    flags[1] = flags[9] = flags[5] = 1;
    count = 3;
    ObjectSelectionRef selection = Selection();
    // By distinct number: 10 -> 0, 20 -> 1, 30 -> 2; copies share.
    EXPECT_EQ(RenumberCheckpoints(*track, &selection, false), 3);
    EXPECT_EQ(At(1), &a);
    EXPECT_EQ(At(4), &b);
    EXPECT_EQ(At(8), &b2);
    EXPECT_EQ(At(9), &c);
    EXPECT_EQ(CheckpointNumbersInSlotOrder(), (std::vector<int32_t>{0, 1, 1, 2}));
    // The box numbered 30 went from slot 1 to slot 9, so the current slot follows it. Its old
    // neighbour in slot 9 is now in slot 8. The marks belong to the records and not to the slots,
    // so slot 1 is no longer marked and the count stays at 3.
    EXPECT_EQ(current, 9);
    EXPECT_TRUE(flags[9] && flags[8] && flags[5]);
    EXPECT_FALSE(flags[1] || flags[4]);
    EXPECT_EQ(count, 3);
    // One number a box.
    EXPECT_EQ(RenumberCheckpoints(*track, &selection, true), 4);
    EXPECT_EQ(CheckpointNumbersInSlotOrder(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(RenumberCheckpoints(*track, nullptr, true), 4);

    track = std::make_unique<CTrackPOD>();
    EXPECT_EQ(RenumberCheckpoints(*track, nullptr, false), 0);
}

TEST_F(ObjectEditTest, LeadCopyOnlyOverContiguousCopies)
{
    TrackObject& a = Checkpoint(0, 0);
    TrackObject& b = Checkpoint(2, 1);
    TrackObject& c = Checkpoint(3, 1);
    TrackObject& d = Checkpoint(7, 1);
    // The last of three copies goes to the front and the others move back by one place each: slots
    // 2, 3 and 7 change from b, c, d to d, b, c. Empty slots in between do not break the run, and
    // the checkpoint with another number is not touched. The result is the slot the object now
    // has.
    EXPECT_EQ(MakeLeadCheckpointCopy(*track, &d), 2);
    EXPECT_EQ(At(2), &d);
    EXPECT_EQ(At(3), &b);
    EXPECT_EQ(At(7), &c);
    EXPECT_EQ(At(0), &a);
    Add(1, kObjectTree);
    EXPECT_EQ(MakeLeadCheckpointCopy(*track, At(1)), -1);
    EXPECT_EQ(MakeLeadCheckpointCopy(*track, nullptr), -1);
    // A different number between the first copy and the object: nothing changes.
    At(3)->checkpointNumber = 5;
    // After the move above, c lies in slot 7, and slot 3 between it and the first copy now has
    // number 5. Moving c forward would push a different checkpoint out of its place in the order,
    // so the call returns -1 and leaves every slot alone.
    EXPECT_EQ(MakeLeadCheckpointCopy(*track, &c), -1);
    EXPECT_EQ(At(7), &c);
}

TEST_F(ObjectEditTest, ClearingRolesNumbersEveryBox)
{
    Checkpoint(0, 4, kSplitPerLane, 2);
    Checkpoint(1, 4, kSplitPerLane, 1);
    Add(2, kObjectLight).lane = 2;
    flags[2] = 1;
    count = 1;
    ObjectSelectionRef selection = Selection();
    // Both boxes were copies of number 4, and without their roles they become two separate
    // checkpoints, 0 and 1. The lane of the light is cleared too, so the walk covers all objects
    // and not just checkpoints. Because records may move, the selection is emptied.
    ClearCheckpointRoles(*track, selection);
    EXPECT_EQ(CheckpointNumbersInSlotOrder(), (std::vector<int32_t>{0, 1}));
    for (long i = 0; i < 3; ++i) {
        EXPECT_EQ(At(i)->checkpointSplit, 0);
        EXPECT_EQ(At(i)->lane, 0);
    }
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(flags[2]);
}

// ---------------------------------------------------------------------------
// Delete and Set Type

TEST_F(ObjectEditTest, DeleteLeavesTheOtherCheckpointNumbers)
{
    Checkpoint(0, 0);
    Checkpoint(1, 1);
    Checkpoint(2, 2);
    const int slots[] = {1};
    // The numbers 0 and 2 keep their gap: deleting does not renumber. Anything that needs an
    // unbroken sequence has to call the renumbering itself.
    DeleteObjects(*track, slots);
    EXPECT_EQ(At(1), nullptr);
    EXPECT_EQ(CheckpointNumbersInSlotOrder(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(DeleteObjectsQuestion(2), "Delete the 2 selected objects?\n\nThis cannot be undone.");
}

TEST_F(ObjectEditTest, SetTypeChangesOnlyWhatTheLimitLeavesRoomFor)
{
    for (int i = 0; i < 95; ++i)
        Add(i, kObjectLight);
    std::vector<int> slots;
    for (int i = 200; i < 210; ++i) {
        Add(i);
        slots.push_back(i);
    }
    ObjectSelectionRef selection = Selection();
    std::string message;
    // Position 12 in the type list is Light. With 95 lights there is room for five, and the list
    // is worked through in order, so slots 200 to 204 change and 205 to 209 stay. The result
    // counts the objects left alone, so 0 means that all of them were changed.
    EXPECT_EQ(SetTypeOfObjects(*track, selection, 12, slots, message), 5);
    for (int i = 200; i < 210; ++i)
        EXPECT_EQ(At(i)->type, i < 205 ? kObjectLight : kObjectDefault) << i;
    EXPECT_EQ(
        message,
        "5 of the 10 selected objects were left as they were: a track can have at most 100 of type Light.");

    // Train to Moving stays within the group.
    track = std::make_unique<CTrackPOD>();
    for (int i = 0; i < 100; ++i)
        Add(i, kObjectTrain);
    slots = {3, 4};
    // The group is full with 100 Trains, yet both changes succeed, because an object that already
    // belongs to the group takes no new place in it. The object added next comes from outside the
    // group and is refused.
    EXPECT_EQ(SetTypeOfObjects(*track, selection, 13, slots, message), 0);
    EXPECT_EQ(At(3)->type, kObjectMoving);
    EXPECT_TRUE(message.empty());
    Add(100);
    slots = {100};
    EXPECT_EQ(SetTypeOfObjects(*track, selection, 10, slots, message), 1);
    EXPECT_EQ(message,
              "1 of the 1 selected objects were left as they were: a track can have at most 100 Train "
              "and Moving objects between them.");

    // The type list runs from 0 to 16, so 17 and -1 name no type. The answer is -1 and not a count
    // of refused objects, which lets a caller tell a bad choice from a full group.
    EXPECT_EQ(SetTypeOfObjects(*track, selection, 17, slots, message), -1);
    EXPECT_EQ(SetTypeOfObjects(*track, selection, -1, slots, message), -1);
}

TEST_F(ObjectEditTest, FogRefusesModelsAndRampClearsThem)
{
    CTrackModel model;
    TrackObject& a = Add(0, kObjectSign);
    a.SetModel(&model);
    a.SetModelName("HOUSE.BIN");
    a.SetCabModelName("CAB.BIN");
    Add(1, kObjectSign);
    // Slots 2 to 64 make 63 Fog objects, one below the limit of 64. The sign in slot 1 takes the
    // last place, and the object in slot 70 finds none.
    for (int i = 2; i < 65; ++i)
        Add(i, kObjectFog);
    Add(70);
    ObjectSelectionRef selection = Selection();
    std::string message;
    std::vector<int> slots{0, 1, 70};
    // One model and, with 63 fog objects, room for one more.
    EXPECT_EQ(SetTypeOfObjects(*track, selection, 14, slots, message), 2);
    EXPECT_EQ(At(0)->type, kObjectSign);
    EXPECT_EQ(At(1)->type, kObjectFog);
    EXPECT_EQ(At(70)->type, kObjectDefault);
    EXPECT_EQ(
        message,
        "1 of the 3 selected objects have a model and were left as they were: Fog objects are model-less "
        "boxes. To take a model off, set the object to Ramp first (that clears it), then to Fog - or place "
        "a new box and set that to Fog.\n\n"
        "1 of the 3 selected objects were left as they were: a track can have at most 64 of type Fog.");

    slots = {0};
    EXPECT_EQ(SetTypeOfObjects(*track, selection, 15, slots, message), 0);
    EXPECT_EQ(At(0)->type, kObjectRamp);
    EXPECT_EQ(At(0)->GetModel(), nullptr);
    EXPECT_EQ(At(0)->GetModelName(), "");
    EXPECT_EQ(At(0)->GetCabModelName(), "");

    // Top-Crush keeps its models and shows its cab; other types drop the cab
    // model name and show their own model, without a cab pointer.
    track->models.Set(1, PlainModel("MODELS\\HOUSE.BIN", 0));
    track->models.Set(2, KeyframeModel("MODELS\\CAB.BIN", {"CAB-A.BIN"}));
    TrackObject object;
    object.SetModelName("HOUSE.BIN");
    object.SetCabModelName("CAB.BIN");
    // The object starts with names only. As a Top-Crush it shows the cab, so the model pointer is
    // set from the cab's name and the cab pointer from its own name, the reverse of what the two
    // field names suggest.
    SetObjectTypeFromIndex(*track, object, 16);
    EXPECT_EQ(object.type, kObjectTopCrush);
    EXPECT_EQ(object.GetCabModelName(), "CAB.BIN");
    EXPECT_EQ(object.GetModel(), track->models.Get(2));
    EXPECT_EQ(object.GetCabModel(), track->models.Get(1));
    // Leaving Top-Crush turns this around: the cab name is erased, the cab pointer is cleared and
    // the object shows HOUSE.BIN again. Going back to Top-Crush would therefore not bring the cab
    // back.
    SetObjectTypeFromIndex(*track, object, 4);
    EXPECT_EQ(object.type, kObjectCone);
    EXPECT_EQ(object.GetCabModelName(), "");
    EXPECT_EQ(object.GetModel(), track->models.Get(1));
    EXPECT_EQ(object.GetCabModel(), nullptr);
    // A Ramp set to Ramp keeps what it has.
    object.type = kObjectRamp;
    object.SetModelName("KEEP.BIN");
    SetObjectTypeFromIndex(*track, object, 15);
    EXPECT_EQ(object.GetModelName(), "KEEP.BIN");
}

TEST_F(ObjectEditTest, NewCheckpointsFollowInListOrderAndStaySelected)
{
    Checkpoint(1, 0);
    Checkpoint(6, 1);
    TrackObject& x = Add(0);
    TrackObject& y = Add(3);
    TrackObject& z = Add(9);
    TrackObject& gone = Checkpoint(4, 2);
    // Listed z, x, y: z is the current object.
    std::vector<int> slots{9, 0, 3, 4};
    ObjectSelectionRef selection = Selection();
    std::string message;
    EXPECT_EQ(SetTypeOfObjects(*track, selection, 6, slots, message), 0);
    EXPECT_TRUE(message.empty());
    // Existing 0 and 1, then z, x, y as 2, 3, 4; the listed checkpoint stays one.
    std::vector<std::pair<const TrackObject*, int32_t>> bySlot;
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
        if (const TrackObject* o = At(i); o && o->type == kObjectCheckpoint)
            bySlot.emplace_back(o, o->checkpointNumber);
    ASSERT_EQ(bySlot.size(), 6u);
    // The checkpoint in slot 4 was already number 2 and keeps it. The new ones follow the highest
    // number in use, in list order: z gets 3, x gets 4 and y gets 5.
    EXPECT_EQ(gone.checkpointNumber, 2);
    EXPECT_EQ(z.checkpointNumber, 3);
    EXPECT_EQ(x.checkpointNumber, 4);
    EXPECT_EQ(y.checkpointNumber, 5);
    // All four still selected where they now are, z current.
    EXPECT_EQ(At(current), &z);
    EXPECT_EQ(count, 4);
    for (const TrackObject* record : {&x, &y, &z, &gone}) {
        long slot = -1;
        for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
            if (At(i) == record)
                slot = i;
        EXPECT_TRUE(flags[std::size_t(slot)]) << slot;
    }

    // A checkpoint turned into another type loses split and lane, not its number.
    track->raceRulesMode = kRaceRulesParallel;
    z.checkpointSplit = kSplitPerLane;
    z.lane = 2;
    // The number is not checked here because it is kept on purpose, as with any deleted checkpoint
    // role. The selection marks are dropped, but the current slot still leads to the same object,
    // so the caller does not lose what was being edited.
    slots = {current};
    EXPECT_EQ(SetTypeOfObjects(*track, selection, 0, slots, message), 0);
    EXPECT_EQ(z.type, kObjectDefault);
    EXPECT_EQ(z.checkpointSplit, 0);
    EXPECT_EQ(z.lane, 0);
    EXPECT_EQ(At(current), &z);
    EXPECT_EQ(count, 0);
}

// ---------------------------------------------------------------------------
// Models

TEST_F(ObjectEditTest, ApplyingAModelLiftsTheObjectOntoItsLowestPoint)
{
    // The base of -631 is chosen so that it is no whole number of steps. A step has 256 units, so
    // 631 leaves 2 whole steps and a remainder of 119, which must appear in two separate fields.
    track->models.Set(3, PlainModel("MODELS\\HOUSE.BIN", -31 - 600));
    track->models.Set(4, KeyframeModel("MODELS\\CRUSH.BIN", {"CRUSH-A.BIN", "CRUSH-B.BIN"}));
    TrackObject& sign = Add(0, kObjectSign);
    sign.y = 20;
    sign.heightAboveGround = 4;
    TrackObject& crush = Add(1, kObjectTopCrush);
    TrackObject& fog1 = Add(2, kObjectFog);
    Add(5, kObjectFog);
    const std::vector<int> slots{0, 1, 2, 5};
    ApplyModelResult result = ApplyModelToObjects(*track, 3, slots);
    EXPECT_TRUE(result.applied);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.fogLeft, 2);
    EXPECT_EQ(result.message,
              "2 of the 4 selected objects were left as they were: Fog objects are model-less boxes.");
    EXPECT_EQ(sign.GetModel(), track->models.Get(3));
    EXPECT_EQ(sign.GetModelName(), "HOUSE.BIN");
    // 631/128 ft below the origin: 2 whole steps and 119/256 above ground.
    EXPECT_EQ(sign.heightAboveGround, 2);
    EXPECT_EQ(sign.yFraction, 631 - 512);
    // The sign stood at y 20 with 4 above the ground, so the ground is at 16. Adding the new
    // clearance of 2 gives 18. The old clearance has to be taken off first, or applying models
    // repeatedly would lift the object each time.
    EXPECT_EQ(sign.y, 18);
    // A Top-Crush without a cab name shows the model as its own.
    EXPECT_EQ(crush.GetModel(), track->models.Get(3));
    EXPECT_EQ(crush.GetCabModel(), nullptr);
    EXPECT_EQ(fog1.GetModel(), nullptr);

    // A keyframe model only names the Top-Crush's cab, which it then shows,
    // its own model riding as the cab pointer, as a reopened project binds it.
    result = ApplyModelToObjects(*track, 4, std::vector<int>{1});
    EXPECT_EQ(crush.GetCabModelName(), "CRUSH.BIN");
    EXPECT_EQ(crush.GetModelName(), "HOUSE.BIN");
    EXPECT_EQ(crush.GetModel(), track->models.Get(4));
    EXPECT_EQ(crush.GetCabModel(), track->models.Get(3));

    // Nothing to do: no model in the slot, a slot outside the table, no objects.
    EXPECT_FALSE(ApplyModelToObjects(*track, 5, slots).applied);
    EXPECT_FALSE(ApplyModelToObjects(*track, 4096, slots).applied);
    EXPECT_FALSE(ApplyModelToObjects(*track, 3, std::vector<int>{}).applied);
    // Only Fog objects: nothing changes.
    result = ApplyModelToObjects(*track, 3, std::vector<int>{2});
    EXPECT_FALSE(result.changed);
}

TEST_F(ObjectEditTest, PurgeKeepsModelsInUseKeyframesAndVegetation)
{
    track->models.Set(0, KeyframeModel("MODELS\\CRUSH.BIN", {"FRAME-B.BIN"}));
    track->models.Set(1, PlainModel("MODELS\\frame-b.bin", 0));
    track->models.Set(2, PlainModel("MODELS\\Pine.bin", 0));
    track->models.Set(3, PlainModel("MODELS\\LOST.BIN", 0));
    track->models.Set(4, PlainModel("CAB.BIN", 0));
    track->models.Set(7, PlainModel("MODELS\\ALSO.BIN", 0));
    Add(0, kObjectTopCrush).SetModel(track->models.Get(0));
    At(0)->SetCabModel(track->models.Get(4));
    VegetationSpecies pine;
    pine.name = "PINE.BIN";
    track->vegetation.species.push_back(pine);
    EXPECT_TRUE(VegetationUsesModelSlot(*track, 2));
    EXPECT_FALSE(VegetationUsesModelSlot(*track, 3));
    // Slot 0 is held by an object's pointer, slot 4 by a cab pointer, and slot 2 by the vegetation
    // list. Slot 1 is held only by the frame name inside the model in slot 0, which matches
    // despite its folder and small letters. Slots 3 and 7 have no user yet.
    EXPECT_EQ(FindUnusedModels(*track), (std::vector<int>{3, 7}));
    // A model an object names is kept though no pointer shows it: the pod names it.
    Add(2, kObjectSign).SetModelName("also.bin");
    Add(3, kObjectTopCrush).SetCabModelName("MODELS\\LOST.BIN");
    EXPECT_EQ(FindUnusedModels(*track), (std::vector<int>{}));
    EXPECT_EQ(ModelNameWithoutFolder("models\\X.BIN"), "X.BIN");
    // Only the MODELS folder is taken off, in capitals or small letters. Any other folder is part
    // of the name, so a model in ART does not pass for one of the same name in MODELS.
    EXPECT_EQ(ModelNameWithoutFolder("ART\\X.BIN"), "ART\\X.BIN");
}

TEST_F(ObjectEditTest, RemovingAModelLeavesBoxesOrDeletesTheObjects)
{
    track->models.Set(2, PlainModel("MODELS\\HOUSE.BIN", 0));
    CTrackModel* house = track->models.Get(2);
    Add(0, kObjectSign).SetModel(house);
    At(0)->SetModelName("HOUSE.BIN");
    Add(1, kObjectTopCrush).SetCabModel(house);
    Add(3, kObjectSign).SetModel(house);
    int dropped = 0;
    // The callback receives the model while it still exists, so a caller can release whatever it
    // keeps for that model. It has to run once for each removed model; the second removal in this
    // test passes null, which is allowed.
    auto drop = [&](CTrackModel& model) {
        EXPECT_EQ(&model, house);
        ++dropped;
    };
    RemoveModelFromTrack(*track, 2, false, drop);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(track->models.Get(2), nullptr);
    ASSERT_NE(At(0), nullptr);
    EXPECT_EQ(At(0)->GetModel(), nullptr);
    EXPECT_EQ(At(0)->GetModelName(), "");
    EXPECT_EQ(At(1)->GetCabModel(), nullptr);

    track->models.Set(2, PlainModel("MODELS\\HOUSE.BIN", 0));
    house = track->models.Get(2);
    At(0)->SetModel(house);
    RemoveModelFromTrack(*track, 2, true, nullptr);
    EXPECT_EQ(At(0), nullptr);
    // These two objects used the first house, but its removal has already cleared their pointers.
    // Only slot 0 was bound to the second one, so it alone goes. An object is deleted for what it
    // uses now, not for what it used before.
    EXPECT_NE(At(1), nullptr);
    EXPECT_NE(At(3), nullptr);
}

// Cutting a Top-Crush's cab or base takes that name off it, whichever way its
// pointers were bound before, and it shows what the other name gives; with
// the objects, the Top-Crush goes.
TEST_F(ObjectEditTest, CuttingATopCrushsCabOrBaseClearsThatNameAndShowsTheOther)
{
    enum Binding
    {
        kPicked,   // model pointer the base, cab pointer the cab
        kReopened, // model pointer the cab, cab pointer the base
        kPod,      // both pointers the cab
    };
    // Two cuts, three bindings and two ways of treating objects give twelve runs, each on a new
    // track. The outcome must not depend on the binding, so the expected values below mention only
    // which model was cut.
    for (const bool cutCab : {true, false})
        for (const Binding binding : {kPicked, kReopened, kPod})
            for (const bool withObjects : {false, true}) {
                SCOPED_TRACE(std::string(cutCab ? "cab" : "base") + " cut, binding " +
                             std::to_string(int(binding)) + (withObjects ? ", with objects" : ""));
                track = std::make_unique<CTrackPOD>();
                track->models.Set(0, PlainModel("MODELS\\BIGBASE.BIN", 0));
                track->models.Set(1, KeyframeModel("MODELS\\BIGCAB.BIN", {"BIGF1.BIN"}));
                CTrackModel* base = track->models.Get(0);
                CTrackModel* cab = track->models.Get(1);
                TrackObject& crush = Add(4, kObjectTopCrush);
                crush.SetModelName("BIGBASE.BIN");
                crush.SetCabModelName("bigcab.bin");
                crush.SetModel(binding == kPicked ? base : cab);
                crush.SetCabModel(binding == kReopened ? base : cab);
                RemoveModelFromTrack(*track, cutCab ? 1 : 0, withObjects, nullptr);
                if (withObjects) {
                    // The Top-Crush goes in all three bindings. In kPod both pointers hold the
                    // cab, so when the base is cut only the object's name links it to the removed
                    // model, and that alone is enough.
                    EXPECT_EQ(At(4), nullptr);
                    continue;
                }
                ASSERT_EQ(At(4), &crush);
                EXPECT_EQ(crush.GetModelName(), cutCab ? "BIGBASE.BIN" : "");
                EXPECT_EQ(crush.GetCabModelName(), cutCab ? "" : "bigcab.bin");
                // The remaining name decides what is shown: the base if the cab was cut, and the
                // cab if the base was. The one model left is always put in the model pointer, and
                // the cab pointer is cleared, even in the binding where it held that same model
                // before.
                EXPECT_EQ(crush.GetModel(), cutCab ? base : cab);
                EXPECT_EQ(crush.GetCabModel(), nullptr);
            }
}

// Purge removes all its models in one walk over the objects; the track ends
// as removing them one by one leaves it: which names go, where each object
// points and which objects go with their models. Here two slots answer one
// name, a stored name no look-up finds, pointers their names do not give, and
// Top-Crushes bound each way.
TEST_F(ObjectEditTest, RemovingModelsAtOnceLeavesTheTrackAsRemovingThemOneByOne)
{
    // Both tracks are built by this one function, so any difference found later comes from the way
    // models were removed. A model position of -1 stands for no pointer.
    auto build = [](CTrackPOD& t) {
        t.models.Set(0, PlainModel("MODELS\\TREE.BIN", 0));
        t.models.Set(1, PlainModel("X\\TREE.BIN", 0)); // the same name, a higher slot
        t.models.Set(2, PlainModel("MODELS\\rock.bin", 0));
        t.models.Set(3, KeyframeModel("MODELS\\CAB.BIN", {"TREE.BIN"}));
        t.models.Set(4, PlainModel("MODELS\\BASE.BIN", 0));
        t.models.Set(5, PlainModel("MODELS\\HOUSE.BIN", 0));
        auto add = [&](long slot, int type, const char* name, const char* cab, int model, int cabModel) {
            auto o = std::make_unique<TrackObject>();
            o->type = type;
            o->SetModelName(name);
            o->SetCabModelName(cab);
            o->SetModel(t.models.Get(model));
            o->SetCabModel(t.models.Get(cabModel));
            t.objects.Set(slot, std::move(o));
        };
        add(0, kObjectDefault, "TREE.BIN", "", 0, -1);
        add(1, kObjectDefault, "tree.bin", "", 1, -1);            // a pointer its name does not give
        add(2, kObjectDefault, "ROCK.BIN", "", 2, -1);            // a name that finds nothing
        add(3, kObjectTopCrush, "BASE.BIN", "CAB.BIN", 4, 3);     // picked
        add(4, kObjectTopCrush, "BASE.BIN", "CAB.BIN", 3, 4);     // reopened
        add(5, kObjectTopCrush, "TREE.BIN", "X\\TREE.BIN", 0, 0); // both names one model
        add(6, kObjectDefault, "HOUSE.BIN", "", -1, -1);          // named only
        add(7, kObjectSign, "MODELS\\TREE.BIN", "", 5, -1);       // applied where the name finds another
        add(9, kObjectTopCrush, "", "CAB.BIN", 3, -1);
    };
    // Each object as names and slots: "-" for no object, -1 for no pointer.
    auto state = [](const CTrackPOD& t) {
        // The two tracks own different models, so pointers cannot be compared directly and are
        // turned into slot numbers. A pointer that matches no slot is given as text of its own,
        // which makes a pointer left behind after a removal visible instead of hiding it as -1.
        auto slotOf = [&](const CTrackModel* model) {
            for (long slot = 0; model && slot < CTrackPOD::kModelSlots; ++slot)
                if (t.models.Get(slot) == model)
                    return std::to_string(slot);
            return std::string(model ? "a removed model" : "-1");
        };
        std::vector<std::string> objects;
        for (long i = 0; i < 10; ++i) {
            const TrackObject* o = t.objects.Get(i);
            objects.push_back(!o ? "-"
                                 : o->GetModelName() + " / " + o->GetCabModelName() + " -> " +
                                       slotOf(o->GetModel()) + ", " + slotOf(o->GetCabModel()));
        }
        return objects;
    };
    // The sets cover both orders of the two slots that answer to one name, since removing the
    // lower one changes which slot the name finds. One list has a slot twice, two positions
    // outside the table and an empty slot, all of which must be passed over, and the last list is
    // empty and must change nothing.
    const std::vector<std::vector<int>> removals = {
        {0}, {1}, {0, 1}, {1, 0}, {3, 4}, {2, 5}, {0, 1, 2, 3, 4, 5}, {5, 5, 4096, -1, 7}, {4, 3, 1}, {}};
    for (const std::vector<int>& slots : removals)
        for (const bool deleteObjects : {false, true}) {
            std::string shown;
            for (int slot : slots)
                shown += std::to_string(slot) + " ";
            SCOPED_TRACE("slots " + shown + (deleteObjects ? "with their objects" : ""));
            CTrackPOD once;
            CTrackPOD steps;
            build(once);
            build(steps);
            std::vector<std::string> dropped;
            std::vector<std::string> droppedInSteps;
            RemoveModelsFromTrack(once, slots, deleteObjects,
                                  [&](CTrackModel& model) { dropped.push_back(model.GetName()); });
            for (int slot : slots)
                RemoveModelFromTrack(steps, slot, deleteObjects,
                                     [&](CTrackModel& model) { droppedInSteps.push_back(model.GetName()); });
            EXPECT_EQ(state(once), state(steps));
            // Removing slot 0 takes every name that finds it; removing slot 1,
            // which the same name finds only after slot 0, takes only the name
            // of the box that points at it.
            if (!deleteObjects && slots == std::vector<int>{0}) {
                // Object 7 shows the wider reach of the name: its pointer held HOUSE in slot 5,
                // but its name finds slot 0, so it loses both. Object 1 pointed at slot 1 and is
                // emptied in the same way. Object 6 is named after a model that stays and is left
                // alone.
                EXPECT_EQ(state(once),
                          (std::vector<std::string>{
                              " /  -> -1, -1", " /  -> -1, -1", "ROCK.BIN /  -> 2, -1",
                              "BASE.BIN / CAB.BIN -> 4, 3", "BASE.BIN / CAB.BIN -> 3, 4", " /  -> -1, -1",
                              "HOUSE.BIN /  -> -1, -1", " /  -> -1, -1", "-", " / CAB.BIN -> 3, -1"}));
            }
            if (!deleteObjects && slots == std::vector<int>{1}) {
                // Here object 5 keeps both names, because each of them finds slot 0 first, even
                // the one spelled with the folder of slot 1. Only object 1 has a pointer to the
                // removed model, so it alone loses its name.
                EXPECT_EQ(state(once), (std::vector<std::string>{
                                           "TREE.BIN /  -> 0, -1", " /  -> -1, -1", "ROCK.BIN /  -> 2, -1",
                                           "BASE.BIN / CAB.BIN -> 4, 3", "BASE.BIN / CAB.BIN -> 3, 4",
                                           "TREE.BIN / X\\TREE.BIN -> 0, 0", "HOUSE.BIN /  -> -1, -1",
                                           "MODELS\\TREE.BIN /  -> 5, -1", "-", " / CAB.BIN -> 3, -1"}));
            }
            // The callbacks must match in number and order as well. The slot listed twice is empty
            // by its second turn and must not be reported again.
            EXPECT_EQ(dropped, droppedInSteps);
            for (int slot : slots)
                EXPECT_EQ(once.models.Get(slot), nullptr);
            for (const std::string& object : state(once))
                EXPECT_EQ(object.find("a removed model"), std::string::npos) << object;
        }
}

// ---------------------------------------------------------------------------
// Sounds

class ObjectSoundTest : public ObjectEditTest
{
protected:
    void SetUp() override
    {
        // The process number is part of the folder name, so test programs running at the same time
        // do not remove each other's files.
        folder = fs::temp_directory_path() / ("ormel-object-sound-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ec;
        // The form with an error code does not throw, so a folder that cannot be removed does not
        // turn a passed test into a failed one.
        fs::remove_all(folder, ec);
    }
    std::string WriteWav(const std::string& name, std::size_t size)
    {
        const fs::path path = folder / name;
        std::ofstream out(path, std::ios::binary);
        // The bytes simply count up and have no WAV header. Loading takes them all the same, so a
        // sound file is stored without a look at its content and only its size matters here.
        for (std::size_t i = 0; i < size; ++i)
            out.put(char(i));
        return path.string();
    }
    // Stands in for the question whether the game already has a sound. Answering no for everything
    // makes the functions under test load the file.
    static bool NotStock(std::string_view) { return false; }

    fs::path folder;
};

TEST_F(ObjectSoundTest, SoundNamesAreCutAndEndInWav)
{
    const int n = SoundNameLimit();
    // Only the part after the last dot is replaced, so the first dot stays in the name. An empty
    // name becomes NULL.WAV, which is also how an object without a sound is marked. Names longer
    // than the limit are cut before the ending is added.
    EXPECT_EQ(MakeObjectSoundName("Boom.old.wav", n), "Boom.old.WAV");
    EXPECT_EQ(MakeObjectSoundName("", n), "NULL.WAV");
    EXPECT_EQ(MakeObjectSoundName("noext", n), "noext.WAV");
    EXPECT_EQ(MakeObjectSoundName(std::string(40, 'a') + ".wav", n),
              std::string(std::size_t(n), 'a') + ".WAV");
    // Cut to 59 first: the dot beyond it is gone, so nothing is taken off.
    EXPECT_EQ(MakeObjectSoundName(std::string(60, 'b') + ".x", 100), std::string(59, 'b') + ".WAV");
}

TEST_F(ObjectSoundTest, NewSoundsAreLoadedOnceForOneUse)
{
    const std::string path = WriteWav("hum.wav", 10);
    TrackObject& object = Add(0);
    SoundChange change = SetObjectSound(*track, object, kContinuousSound, "HUM.wav", path, false, NotStock);
    EXPECT_EQ(change.result, 1);
    EXPECT_TRUE(change.message.empty());
    EXPECT_EQ(object.GetContinuousSound(), "HUM.WAV");
    const int slot = track->FindSound("HUM.WAV");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(track->sounds.Get(slot)->GetName(), "SOUND\\HUM.WAV");
    // The flag records the use the sound was loaded for: 1 for continuous and 0 for impact. It is
    // what the next call compares against, since a sound in the table can serve only one of the
    // two.
    EXPECT_EQ(track->sounds.Get(slot)->flags, 1u);
    EXPECT_EQ(track->sounds.Get(slot)->GetDataSize(), 10u);

    // The same sound as an impact sound is refused.
    change = SetObjectSound(*track, object, kImpactSound, "HUM.wav", path, false, NotStock);
    EXPECT_EQ(change.result, 0);
    EXPECT_EQ(object.GetImpactSound(), "NULL.WAV");
    EXPECT_EQ(
        change.message,
        "Impact sound already loaded as continuous sound.\nSounds can only be used as one or the other.");
    // The extra argument keeps the refusal quiet: the result is 0 again, but no text comes back. A
    // caller can use it when the user has already been told.
    change = SetObjectSound(*track, object, kImpactSound, "HUM.wav", path, true, NotStock);
    EXPECT_EQ(change.result, 0);
    EXPECT_TRUE(change.message.empty());

    // Stock sounds are not loaded; a missing file loads nothing but is named.
    change = SetObjectSound(*track, object, kImpactSound, "CRASH1", "", false,
                            [](std::string_view name) { return name == "CRASH1.WAV"; });
    EXPECT_EQ(change.result, 1);
    EXPECT_EQ(object.GetImpactSound(), "CRASH1.WAV");
    change = SetObjectSound(*track, object, kImpactSound, "gone.wav", (folder / "gone.wav").string(), false,
                            NotStock);
    EXPECT_EQ(change.result, 1);
    EXPECT_EQ(object.GetImpactSound(), "gone.WAV");
    // After two more names were set the table still holds only HUM.WAV. The object's name and the
    // table entry are separate: the stock sound and the missing file each gave the object a name
    // without adding an entry.
    EXPECT_EQ(track->sounds.CountFilled(), 1u);
}

TEST_F(ObjectSoundTest, AFullSoundTableRefusesAndKeepsTheOldName)
{
    const std::string path = WriteWav("bang.wav", 4);
    for (long i = 0; i < CTrackPOD::kSoundSlots; ++i) {
        auto entry = std::make_unique<SoundEntry>();
        entry->SetName("SOUND\\S" + std::to_string(i) + ".WAV");
        track->sounds.Set(i, std::move(entry));
    }
    std::string message;
    // The result has three values: 1 when the sound was added, 0 when nothing was loaded, and -1
    // when the table is full. Only the last one makes the caller below give up the new name.
    EXPECT_EQ(AddSoundFile(*track, "bang.WAV", 0, path, message), -1);
    EXPECT_EQ(message, "Max. 512 Sounds! Sound dropped.");

    TrackObject& object = Add(0);
    object.SetImpactSound("OLD.WAV");
    const SoundChange change =
        SetObjectSound(*track, object, kImpactSound, "bang.wav", path, false, NotStock);
    // The call counts as done although the sound was dropped, so the result alone does not show
    // that the name changed. The old name stays, as the new one would have no sound behind it.
    EXPECT_EQ(change.result, 1);
    EXPECT_EQ(change.message, "Max. 512 Sounds! Sound dropped.");
    EXPECT_EQ(object.GetImpactSound(), "OLD.WAV");
}

TEST_F(ObjectSoundTest, AddSoundReadsUpTo64MiB)
{
    std::string message;
    EXPECT_EQ(AddSoundFile(*track, "X.WAV", 1, "", message), 0);
    // An empty path and a missing file both give 0 without a message, so a caller that needs to
    // report them must notice that itself.
    EXPECT_EQ(AddSoundFile(*track, "X.WAV", 1, (folder / "none.wav").string(), message), 0);
    EXPECT_TRUE(message.empty());
    // A sparse file one byte over the limit is refused before it is read.
    const fs::path big = folder / "big.wav";
    {
        // The unnamed stream closes at the end of the statement, so the byte is on disk before the
        // file is stretched below.
        std::ofstream(big, std::ios::binary).put('x');
    }
    // Stretching the file gives it the size without writing the content, so the limit can be
    // tested at its exact edge at little cost.
    fs::resize_file(big, kMaxSoundFileBytes + 1);
    EXPECT_EQ(AddSoundFile(*track, "BIG.WAV", 1, big.string(), message), 0);
    EXPECT_EQ(message, "The sound file big.wav is larger than 64 MB and was not loaded.");
    EXPECT_EQ(track->sounds.CountFilled(), 0u);
    const std::string path = WriteWav("small.wav", 3);
    // A normal file is still accepted after the refusals and lands in slot 0, which shows that the
    // earlier calls left no half-made entry behind.
    EXPECT_EQ(AddSoundFile(*track, "SMALL.WAV", 0, path, message), 1);
    EXPECT_EQ(track->sounds.Get(0)->flags, 0u);
    EXPECT_EQ(track->sounds.Get(0)->GetName(), "SOUND\\SMALL.WAV");
}
