/*
 * Checks a settings record on its way through a settings store: the defaults built from two paths,
 * the limits and old values applied on load, the packing of switches into one word, and the order
 * and bytes of a save. Small builders make raw stored values; Loaded puts them into a memory store
 * and reads a record from it, while Saved writes a record to a fresh store and returns what
 * arrived. Whole records are compared through Saved, so anything that isn't stored, such as
 * patternsFilePath, needs a check of its own.
 */
#include "app/ProgramSettings.h"

#include "platform/SettingsStore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {
// Found by the comparisons of whole stores below.
static bool operator==(const StoredValue& a, const StoredValue& b)
{
    // The type counts as well as the bytes: four binary bytes differ from a Dword holding the same
    // four. The operator sits in the namespace of its type because the standard containers find it
    // there by argument-dependent lookup.
    return a.type == b.type && a.bytes == b.bytes;
}
} // namespace platform

using platform::MemorySettingsStore;
using platform::StoredValue;
using platform::ValueType;

namespace {

using Bytes = std::vector<uint8_t>;

// Fixed paths let the expected folders be spelled out without depending on where the tests run.
const std::string kCurrent = "/home/user/tracks";
const std::string kProgram = "/opt/ormel/bin/ormel";

// Splits the number lowest byte first, so 0x18 becomes 18 00 00 00 whatever the byte order of the
// machine. Negative numbers are passed as their unsigned bit pattern.
StoredValue Dw(std::uint32_t value)
{
    return {ValueType::Dword,
            {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
             static_cast<uint8_t>(value >> 24)}};
}

// Adds no terminator and keeps a zero byte inside the text, which the folder test with an embedded
// zero needs.
StoredValue Sz(const std::string& text)
{
    return {ValueType::String, Bytes(text.begin(), text.end())};
}

StoredValue Bin(Bytes bytes)
{
    return {ValueType::Binary, std::move(bytes)};
}

// Lays out 32-bit words lowest byte first, the form in which blocks and rectangles are stored. For
// example 237 gives ED 00 00 00, and 0xFFFFFFFB is read back as -5.
Bytes Le32(std::initializer_list<std::uint32_t> words)
{
    Bytes bytes;
    for (const std::uint32_t w : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(w >> shift));
    return bytes;
}

ProgramSettings Defaults()
{
    return ProgramSettings(kCurrent, kProgram);
}

// Everything a record stores, as the store receives it: two records with the
// same saved values hold the same settings.
std::map<std::string, StoredValue> Saved(const ProgramSettings& settings)
{
    // A fresh store for each call means that nothing from an earlier record can hide a value that
    // was not written.
    MemorySettingsStore store;
    settings.Save(store);
    return store.Values();
}

// Loads the given values over a record, by default one with the defaults. Passing a changed record
// shows which fields a missing value leaves alone and which it resets. The record is taken by
// value, so the caller's copy is not altered.
ProgramSettings Loaded(const std::vector<std::pair<std::string, StoredValue>>& values,
                       ProgramSettings settings = Defaults())
{
    MemorySettingsStore store;
    for (const auto& [name, value] : values)
        store.Put(name, value);
    // The key has to be marked as existing, because a load ignores the values of a key that
    // doesn't exist. This also makes an empty list stand for an existing but empty key.
    store.exists = true;
    settings.Load(store);
    return settings;
}

// ---------------------------------------------------------------- defaults

TEST(ProgramSettingsDefaults, FoldersComeFromTheCurrentFolderAndTheProgramFolder)
{
    const ProgramSettings s = Defaults();
    // Art and Models get a subfolder of the current folder, the next four are the current folder
    // itself, and the OML and GAME folders start empty. The patterns file alone follows the
    // program's folder.
    EXPECT_EQ(s.artFolder, kCurrent + "/Art");
    EXPECT_EQ(s.modelsFolder, kCurrent + "/Models");
    EXPECT_EQ(s.podFolder, kCurrent);
    EXPECT_EQ(s.sitFolder, kCurrent);
    EXPECT_EQ(s.soundFolder, kCurrent);
    EXPECT_EQ(s.bitmapsFolder, kCurrent);
    EXPECT_EQ(s.omlFolder, "");
    EXPECT_EQ(s.gameFolder, "");
    EXPECT_EQ(s.patternsFilePath, "/opt/ormel/bin/Patterns.omp");
    EXPECT_EQ(s.textureFilter, "*");
    EXPECT_EQ(s.paintSet, "");
}

TEST(ProgramSettingsDefaults, ValuesAndBlocks)
{
    const ProgramSettings s = Defaults();
    EXPECT_EQ(s.gamma, 1.0f);
    EXPECT_EQ(s.quality, 1);
    EXPECT_EQ(s.gridSize, 64);
    EXPECT_EQ(s.fieldOfView, 70);
    EXPECT_EQ(s.waterOpacity, 50);
    EXPECT_EQ(s.paintWidth, 1);
    // 0x18 is bit 3 plus bit 4, 8 + 16.
    EXPECT_EQ(s.PackFlags(), 0x18u); // water and backdrop on; the inverted switches are on with clear bits
    EXPECT_EQ(s.lighting, (std::array<std::int32_t, 4>{0, 237, 0, 153}));
    EXPECT_EQ(s.autoTerrain, (std::array<std::int32_t, 4>{100, 20, 50, 40}));
    // The first number switches autosave on and the third holds the minutes, as the load cases
    // below show; it is off by default with 15 minutes.
    EXPECT_EQ(s.autosave, (std::array<std::int32_t, 4>{0, 1, 15, 0}));
    EXPECT_EQ(s.edit, (std::array<std::uint8_t, 12>{2, 0, 0, 3, 32, 0, 5, 5, 1, 1, 1, 0}));
    // A left edge of -1000 marks a rectangle that was never stored, so callers can tell it from a
    // real position.
    EXPECT_EQ(s.windowPos.left, -1000);
    EXPECT_EQ(s.modelsRect.left, -1000);
    EXPECT_EQ(s.texturesRect.left, -1000);
    EXPECT_EQ(s.colors[1], 0x008000u);
    EXPECT_EQ(s.colors[2], 0xC0C0C0u);
    EXPECT_EQ(s.colors[5], 0x00FFFFu); // yellow as a COLORREF: red in the low byte
}

// The rule has three steps: the program's folder, else the current folder, else the bare file
// name. A step is passed over when its result would exceed 259 characters, and the first also when
// the program path is empty, has no separator or is itself too long.
TEST(ProgramSettingsDefaults, PatternsFilePathRule)
{
    const std::string folder246(246, 'p'); // "/" + 246 + "/Patterns.omp" = 260 characters: one too many
    const std::string folder245 = "/" + std::string(245, 'p'); // 246 + 13 = 259: fits
    // 251 characters plus the 13 of "/Patterns.omp" make 264, so this current folder can't hold
    // the file name either.
    const std::string longCurrent = "/" + std::string(250, 'c');
    struct Case
    {
        const char* what;
        std::string current;
        std::string program;
        std::string expected;
    };
    // In the case of 260 characters the program lies at the root, where "/Patterns.omp" would fit
    // easily. The current folder is still used, because the length of the program path itself is
    // tested and not just that of the result.
    const Case cases[] = {
        {"program folder", kCurrent, kProgram, "/opt/ormel/bin/Patterns.omp"},
        {"program at the root", kCurrent, "/ormel", "/Patterns.omp"},
        {"no program path", kCurrent, "", kCurrent + "/Patterns.omp"},
        {"program path without a separator", kCurrent, "ormel", kCurrent + "/Patterns.omp"},
        {"program path of 260 characters", kCurrent, "/" + std::string(259, 'x'), kCurrent + "/Patterns.omp"},
        {"program folder exactly fits", kCurrent, folder245 + "/ormel", folder245 + "/Patterns.omp"},
        {"program folder too long", kCurrent, "/" + folder246 + "/ormel", kCurrent + "/Patterns.omp"},
        {"both too long", longCurrent, "/" + folder246 + "/ormel", "Patterns.omp"},
        {"program folder is the too long current folder", longCurrent, longCurrent + "/ormel",
         "Patterns.omp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramSettings(c.current, c.program).patternsFilePath, c.expected) << c.what;
}

// A folder is limited to 259 characters. One that would be longer is left empty instead of being
// cut, since a cut path would name some other folder.
TEST(ProgramSettingsDefaults, FoldersThatWouldNotFitStayEmpty)
{
    const std::string current255 = "/" + std::string(254, 'c');
    const ProgramSettings fits(current255, kProgram);
    EXPECT_EQ(fits.artFolder, current255 + "/Art"); // 259 characters
    EXPECT_EQ(fits.modelsFolder, "");               // 262 would be cut to a wrong folder
    EXPECT_EQ(fits.podFolder, current255);

    // At 260 characters even the current folder no longer fits, so the folders taken from it are
    // empty. The patterns file is unaffected because it is derived from the program path.
    const ProgramSettings tooLong("/" + std::string(259, 'c'), kProgram);
    EXPECT_EQ(tooLong.artFolder, "");
    EXPECT_EQ(tooLong.modelsFolder, "");
    EXPECT_EQ(tooLong.podFolder, "");
    EXPECT_EQ(tooLong.patternsFilePath, "/opt/ormel/bin/Patterns.omp");

    // The root already ends in a separator, so no second one may be added: the result is "/Art"
    // and not "//Art".
    const ProgramSettings root("/", kProgram);
    EXPECT_EQ(root.artFolder, "/Art");
    EXPECT_EQ(root.podFolder, "/");
}

TEST(ProgramSettingsDefaults, DefaultConstructorUsesTheRunningProgram)
{
    namespace fs = std::filesystem;
    const std::string current = fs::current_path().string();
    // On Linux this link points to the executable of the running process, here the test program.
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const ProgramSettings s;
    EXPECT_EQ(Saved(s), Saved(ProgramSettings(current, program)));
    // The patterns path is not among the stored values, so the comparison through Saved can't
    // cover it.
    EXPECT_EQ(s.patternsFilePath, ProgramSettings(current, program).patternsFilePath);
    EXPECT_EQ(fs::path(s.patternsFilePath).parent_path(), fs::path(program).parent_path());
}

TEST(ProgramSettingsDefaults, OneRecordForTheProgram)
{
    // Equal addresses prove that both calls return a reference to one object and not a copy.
    EXPECT_EQ(&Settings(), &Settings());
    // Other tests change the record; a change made through one call is seen by the next.
    const ProgramSettings kept = Settings();
    Settings().quality = 3;
    EXPECT_EQ(Settings().quality, 3);
    // Puts the copy back, as the record is shared by the whole process and the changed quality
    // would otherwise reach later tests.
    Settings() = kept;
}

// ---------------------------------------------------------------- load

TEST(ProgramSettingsLoad, NoKeyKeepsEveryDefault)
{
    MemorySettingsStore store;
    store.Put("Polysize", Dw(128));
    store.Put("ART folder", Sz("/elsewhere"));
    // The two values are in the store, but without the key they must not be read.
    store.exists = false;
    ProgramSettings s = Defaults();
    s.Load(store);
    EXPECT_EQ(Saved(s), Saved(Defaults()));

    // An empty key changes nothing either.
    EXPECT_EQ(Saved(Loaded({})), Saved(Defaults()));
}

// One row of the load table: the values to store, a function that picks the field to look at, and
// the number it must hold after loading over the defaults.
struct LoadCase
{
    const char* what;
    std::vector<std::pair<std::string, StoredValue>> values;
    std::function<int(const ProgramSettings&)> field;
    int expected;
};

// Grid sizes are rounded to the nearest multiple of 8, halves upwards, and held within 16 to 256:
// 19 gives 16, 20 gives 24, 251 gives 248 and 252 gives 256. Text or two bytes leave the default
// 64, while four binary bytes are read like a Dword.
TEST(ProgramSettingsLoad, RulesAfterReading)
{
    const auto grid = [](const ProgramSettings& s) { return s.gridSize; };
    const auto mode = [](const ProgramSettings& s) { return s.viewDistanceMode; };
    const auto fov = [](const ProgramSettings& s) { return s.fieldOfView; };
    const auto display = [](const ProgramSettings& s) { return s.displaySize; };
    const auto opacity = [](const ProgramSettings& s) { return s.waterOpacity; };
    const auto weather = [](const ProgramSettings& s) { return s.previewWeather; };
    const auto width = [](const ProgramSettings& s) { return s.paintWidth; };
    const auto minutes = [](const ProgramSettings& s) { return s.autosave[2]; };
    // Bit 10 of "Flags" stands for view distance mode 2. It decides when "Grid Mode" is missing or
    // outside 0 to 2; a valid "Grid Mode" wins over it, even when it is 0.
    const std::uint32_t bit10 = 1u << 10;
    // Out-of-range values are treated in two ways. Paint Width and the autosave minutes move to
    // the nearest limit, so 17 becomes 16 and 45 becomes 30. Display, Water Opacity and Preview
    // Weather fall back to one fixed value, so an opacity of 101 becomes 50 and not 100. On/off
    // values turn any tested nonzero number, such as 7 or -1, into 1.
    const LoadCase cases[] = {
        {"Polysize 7", {{"Polysize", Dw(7)}}, grid, 16},
        {"Polysize 20", {{"Polysize", Dw(20)}}, grid, 24},
        {"Polysize 19", {{"Polysize", Dw(19)}}, grid, 16},
        {"Polysize 300", {{"Polysize", Dw(300)}}, grid, 256},
        {"Polysize 251", {{"Polysize", Dw(251)}}, grid, 248},
        {"Polysize 252", {{"Polysize", Dw(252)}}, grid, 256},
        {"Polysize negative", {{"Polysize", Dw(0xFFFFFFF0u)}}, grid, 16},
        {"Polysize as text", {{"Polysize", Sz("24")}}, grid, 64},
        {"Polysize of two bytes", {{"Polysize", Bin({24, 0})}}, grid, 64},
        {"Polysize as 4 binary bytes", {{"Polysize", Bin({24, 0, 0, 0})}}, grid, 24},
        {"Grid Mode 1 beats bit 10", {{"Grid Mode", Dw(1)}, {"Flags", Dw(bit10)}}, mode, 1},
        {"Grid Mode 0 beats bit 10", {{"Grid Mode", Dw(0)}, {"Flags", Dw(bit10)}}, mode, 0},
        {"Grid Mode 5 ignored, bit 10 set", {{"Grid Mode", Dw(5)}, {"Flags", Dw(bit10)}}, mode, 2},
        {"Grid Mode 5 ignored, bit 10 clear", {{"Grid Mode", Dw(5)}, {"Flags", Dw(0)}}, mode, 0},
        {"Grid Mode -1 ignored", {{"Grid Mode", Dw(0xFFFFFFFFu)}, {"Flags", Dw(bit10)}}, mode, 2},
        {"Grid Mode 2 without Flags", {{"Grid Mode", Dw(2)}}, mode, 2},
        {"FOV 75", {{"OpenGL FOV", Dw(75)}}, fov, 70},
        {"FOV 0", {{"OpenGL FOV", Dw(0)}}, fov, 0},
        {"FOV 90", {{"OpenGL FOV", Dw(90)}}, fov, 90},
        {"FOV 50", {{"OpenGL FOV", Dw(50)}}, fov, 50},
        {"FOV -60", {{"OpenGL FOV", Dw(static_cast<std::uint32_t>(-60))}}, fov, 70},
        {"Display 7", {{"Display", Dw(7)}}, display, 0},
        {"Display 4", {{"Display", Dw(4)}}, display, 4},
        {"Display 5", {{"Display", Dw(5)}}, display, 0},
        {"Display -1", {{"Display", Dw(0xFFFFFFFFu)}}, display, 0},
        {"Water Opacity 101", {{"Water Opacity", Dw(101)}}, opacity, 50},
        {"Water Opacity -1", {{"Water Opacity", Dw(0xFFFFFFFFu)}}, opacity, 50},
        {"Water Opacity 0", {{"Water Opacity", Dw(0)}}, opacity, 0},
        {"Water Opacity 100", {{"Water Opacity", Dw(100)}}, opacity, 100},
        {"Preview Weather 9", {{"Preview Weather", Dw(9)}}, weather, 0},
        {"Preview Weather 8", {{"Preview Weather", Dw(8)}}, weather, 8},
        {"Paint Width 0", {{"Paint Width", Dw(0)}}, width, 1},
        {"Paint Width 17", {{"Paint Width", Dw(17)}}, width, 16},
        {"Paint Width 16", {{"Paint Width", Dw(16)}}, width, 16},
        {"Paint Width 9", {{"Paint Width", Dw(9)}}, width, 9},
        {"Traditional Clicking 7",
         {{"Traditional Clicking", Dw(7)}},
         [](const ProgramSettings& s) { return s.traditionalClicking; },
         1},
        {"Show Walls 0", {{"Show Walls", Dw(0)}}, [](const ProgramSettings& s) { return s.showWalls; }, 0},
        {"Show Painted Area -1",
         {{"Show Painted Area", Dw(0xFFFFFFFFu)}},
         [](const ProgramSettings& s) { return s.showPaintedArea; },
         1},
        {"Autosave minutes 0", {{"Autosave", Bin(Le32({1, 0, 0, 0}))}}, minutes, 1},
        {"Autosave minutes 45", {{"Autosave", Bin(Le32({1, 0, 45, 0}))}}, minutes, 30},
        {"Autosave minutes 20", {{"Autosave", Bin(Le32({1, 0, 20, 0}))}}, minutes, 20},
        {"Autosave enabled",
         {{"Autosave", Bin(Le32({1, 1, 20, 0}))}},
         [](auto& s) { return s.autosave[0]; },
         1},
        {"Seed negative", {{"Seed", Dw(0xFFFFFFFEu)}}, [](auto& s) { return s.seed; }, -2},
        {"Maximized as 4 bytes", {{"Maximized", Bin({1, 0, 0, 0})}}, [](auto& s) { return s.maximized; }, 1},
    };
    // The row's name is printed on failure, since all rows share this one line.
    for (const LoadCase& c : cases)
        EXPECT_EQ(c.field(Loaded(c.values)), c.expected) << c.what;
}

TEST(ProgramSettingsLoad, FlagsZeroWithoutGridMode)
{
    // These fields start opposite to what is expected below, so a load that left them alone would
    // be noticed.
    ProgramSettings before = Defaults();
    before.viewDistanceMode = 2;
    before.useOpenGL = 1;
    before.showVegetation = 0;
    const ProgramSettings s = Loaded({{"Flags", Dw(0)}}, before);
    EXPECT_EQ(s.showWater, 0);
    EXPECT_EQ(s.showBackdrop, 0);
    EXPECT_EQ(s.useOpenGL, 0);
    // From here to fastRenderPaths the fields are stored inverted: a clear bit means on. A zero
    // word therefore turns them on while it turns water, backdrop and OpenGL off.
    EXPECT_EQ(s.showVegetation, 1);
    EXPECT_EQ(s.showSun, 1);
    EXPECT_EQ(s.showSky, 1);
    EXPECT_EQ(s.showDetailMaps, 1);
    EXPECT_EQ(s.showLightGlows, 1);
    EXPECT_EQ(s.fastRenderPaths, 1);
    // Bit 10 is clear and there is no "Grid Mode", so the mode falls from 2 to 0.
    EXPECT_EQ(s.viewDistanceMode, 0);
    EXPECT_EQ(s.PackFlags(), 0u);
}

TEST(ProgramSettingsLoad, LegacySwitchesOnlyWithoutFlags)
{
    ProgramSettings expected = Defaults();
    expected.showWater = 0;
    // Comparing all saved values shows that the one old switch changed nothing besides the water.
    EXPECT_EQ(Saved(Loaded({{"Show Water", Dw(0)}})), Saved(expected));

    // Without "Flags" each old switch sets its own field, and any nonzero number counts as on: 5
    // for "Show Objects" becomes 1.
    const ProgramSettings all = Loaded({{"Show Course", Dw(1)},
                                        {"Show Objects", Dw(5)},
                                        {"Show Buildings", Dw(1)},
                                        {"Show Water", Dw(0)},
                                        {"Backdrop", Dw(0)}});
    EXPECT_EQ(all.alwaysShowCourse, 1);
    EXPECT_EQ(all.alwaysShowObjects, 1);
    EXPECT_EQ(all.alwaysShowGroundBoxes, 1);
    EXPECT_EQ(all.showWater, 0);
    EXPECT_EQ(all.showBackdrop, 0);

    // With "Flags" present the legacy values are ignored.
    const ProgramSettings withFlags = Loaded({{"Show Water", Dw(0)}, {"Flags", Dw(1u << 3)}});
    // The word has bit 3 set and bit 4 clear. Water is on despite the old value 0, and the
    // backdrop is off although nothing else mentions it.
    EXPECT_EQ(withFlags.showWater, 1);
    EXPECT_EQ(withFlags.showBackdrop, 0);
}

TEST(ProgramSettingsLoad, Texts)
{
    // Values unlike the defaults are set first, to tell a field that is reset from one that is
    // kept.
    ProgramSettings before = Defaults();
    before.paintSet = "Old set";
    before.gameFolder = "/games/old";
    before.paintWidth = 5;

    // Paint Set only as text; GAME folder cleared when missing; a missing Paint Width is 1.
    const ProgramSettings binary = Loaded({{"Paint Set", Bin({'D', 'i', 'r', 't'})}}, before);
    // Binary bytes are not accepted as a paint set, and the old name is cleared instead of kept.
    // The missing GAME folder and Paint Width are reset in the same way, whereas the missing ART
    // folder keeps its value.
    EXPECT_EQ(binary.paintSet, "");
    EXPECT_EQ(binary.gameFolder, "");
    EXPECT_EQ(binary.paintWidth, 1);
    EXPECT_EQ(binary.artFolder, kCurrent + "/Art");

    const std::string long300(300, 'f');
    // Texts are cut to what their field holds: 39 bytes for the paint set, 259 for a folder and 10
    // for the texture filter. The explicit length 9 keeps the zero byte inside the ART folder;
    // without it the string would already end at "/art".
    const ProgramSettings s = Loaded({
        {"Paint Set", Sz(std::string(50, 's'))},
        {"GAME folder", Sz("/" + long300)},
        {"OML folder", Sz("/" + long300)},
        {"ART folder", Sz(std::string("/art\0junk", 9))},
        {"MODELS folder", Sz(std::string(258, 'm') + "\xC3\xA9")}, // a 2-byte character at 259..260
        {"SOUND folder", Bin({'/', 's'})},                         // not text: kept
        {"Texture Filter", Sz("ROCK*ABCDEFGHIJ")},
        {"POD folder", Sz("")},
    });
    EXPECT_EQ(s.paintSet, std::string(39, 's'));
    EXPECT_EQ(s.gameFolder, "/" + std::string(258, 'f'));
    EXPECT_EQ(s.omlFolder, "/" + std::string(258, 'f'));
    // The text ends at its first zero byte, so "junk" is dropped.
    EXPECT_EQ(s.artFolder, "/art");
    // 258 letters and a two-byte character make 260 bytes. Cutting at 259 would leave half a
    // character, so the whole character goes and 258 bytes remain.
    EXPECT_EQ(s.modelsFolder, std::string(258, 'm'));
    EXPECT_EQ(s.soundFolder, kCurrent);
    EXPECT_EQ(s.textureFilter, "ROCK*ABCDE");
    // An empty text is a valid value and replaces the default, unlike a value of the wrong type,
    // which leaves the SOUND folder as it was.
    EXPECT_EQ(s.podFolder, "");
}

TEST(ProgramSettingsLoad, Gamma)
{
    // Gamma is stored as the raw bits of a float inside a Dword, not as a rounded number.
    const auto bits = [](float f) { return Dw(std::bit_cast<std::uint32_t>(f)); };
    EXPECT_EQ(Loaded({{"Gamma", bits(1.5f)}}).gamma, 1.5f);
    EXPECT_EQ(Loaded({{"Gamma", bits(0.5f)}}).gamma, 0.5f);
    EXPECT_EQ(Loaded({{"Gamma", Dw(0x7FC00000u)}}).gamma, 1.0f); // NaN
    EXPECT_EQ(Loaded({{"Gamma", Dw(0x7F800000u)}}).gamma, 1.0f); // infinity
    // Zero, negative and non-finite values all give 1.0, so a loaded gamma is a positive finite
    // number in each of these cases.
    EXPECT_EQ(Loaded({{"Gamma", bits(0.0f)}}).gamma, 1.0f);
    EXPECT_EQ(Loaded({{"Gamma", bits(-1.0f)}}).gamma, 1.0f);
    EXPECT_EQ(Loaded({{"Gamma", Sz("1.5")}}).gamma, 1.0f);
}

TEST(ProgramSettingsLoad, BlocksAndRectangles)
{
    // The legacy rectangles are read first; the current ones win when present.
    const ProgramSettings legacy = Loaded({{"Models Pos", Bin(Le32({1, 2, 3, 4}))}});
    EXPECT_EQ(legacy.modelsRect.left, 1);
    EXPECT_EQ(legacy.modelsRect.bottom, 4);
    // The old and the current value are chosen separately for each window: Models takes 5 to 8
    // from "Models Rect", while Textures, which has just the old value, still takes 9 to 12.
    const ProgramSettings both = Loaded({{"Models Pos", Bin(Le32({1, 2, 3, 4}))},
                                         {"Models Rect", Bin(Le32({5, 6, 7, 8}))},
                                         {"Textures Pos", Bin(Le32({9, 10, 11, 12}))}});
    EXPECT_EQ(both.modelsRect.left, 5);
    EXPECT_EQ(both.modelsRect.top, 6);
    EXPECT_EQ(both.modelsRect.right, 7);
    EXPECT_EQ(both.modelsRect.bottom, 8);
    EXPECT_EQ(both.texturesRect.left, 9);
    EXPECT_EQ(both.texturesRect.bottom, 12);

    const ProgramSettings rects = Loaded({{"Window Pos", Bin(Le32({0xFFFFFFFBu, 10, 300, 400}))},
                                          {"Stock Music Size", Bin(Le32({640, 480}))},
                                          {"Colors", Bin(Le32({1, 2, 3, 4, 5, 6, 7, 8}))}});
    // 0xFFFFFFFB is -5 as a signed number; a window may well lie partly left of the screen, so
    // negative edges are kept.
    EXPECT_EQ(rects.windowPos.left, -5);
    EXPECT_EQ(rects.windowPos.right, 300);
    EXPECT_EQ(rects.stockMusicSize.width, 640);
    EXPECT_EQ(rects.stockMusicSize.height, 480);
    EXPECT_EQ(rects.colors[7], 8u);

    // A shorter block fills what it has; a longer one or text is not taken.
    const ProgramSettings shortEdit = Loaded({{"Edit", Bin({9, 9, 9, 9, 9, 9, 9, 9})}});
    // Eight bytes replace the first eight fields, and the last four keep their defaults 1, 1, 1,
    // 0.
    EXPECT_EQ(shortEdit.edit, (std::array<std::uint8_t, 12>{9, 9, 9, 9, 9, 9, 9, 9, 1, 1, 1, 0}));
    // Thirteen bytes are one too many for a block of twelve, and the whole value is refused
    // instead of being cut.
    EXPECT_EQ(Loaded({{"Edit", Bin(Bytes(13, 9))}}).edit, Defaults().edit);
    // The length of 32 bytes would be right for eight colors, so it is the type that makes this
    // value fail.
    EXPECT_EQ(Loaded({{"Colors", Sz(std::string(32, 'c'))}}).colors, Defaults().colors);
    EXPECT_EQ(Loaded({{"Window Pos", Bin(Bytes(20, 0))}}).windowPos.left, -1000);
}

// ---------------------------------------------------------------- flags

TEST(ProgramSettingsFlags, EveryBitHasItsField)
{
    // Ties a bit of the flags word to its field through a pointer to member, so that one loop can
    // test them all. Inverted means that the field is on while the bit is clear, so a zero word
    // gives 1.
    struct Bit
    {
        int bit;
        int ProgramSettings::*field;
        bool inverted;
    };
    // Bit 10 has no row because it belongs to the view distance mode, which has three values; it
    // is tested after the loop.
    const Bit bits[] = {
        {0, &ProgramSettings::alwaysShowCourse, false},
        {1, &ProgramSettings::alwaysShowObjects, false},
        {2, &ProgramSettings::alwaysShowGroundBoxes, false},
        {3, &ProgramSettings::showWater, false},
        {4, &ProgramSettings::showBackdrop, false},
        {5, &ProgramSettings::useOpenGL, false},
        {6, &ProgramSettings::displayFps, false},
        {7, &ProgramSettings::modelTransparency, false},
        {8, &ProgramSettings::vSync, false},
        {9, &ProgramSettings::hideColliderBoxes, false},
        {11, &ProgramSettings::keepHdArtOnly, false},
        {12, &ProgramSettings::objectXYInSitUnits, false},
        {13, &ProgramSettings::quietLegacyFallbackNote, false},
        {14, &ProgramSettings::showDetailStrength, false},
        {15, &ProgramSettings::texturesWindowMayGoBehind, false},
        {16, &ProgramSettings::showVegetation, true},
        {17, &ProgramSettings::showGrass, false},
        {18, &ProgramSettings::vegetationMaskWash, false},
        {19, &ProgramSettings::vegetationAids, false},
        {20, &ProgramSettings::allowWritingIntoGameFolder, false},
        {21, &ProgramSettings::showLakeWalls, false},
        {22, &ProgramSettings::performanceReadout, false},
        {23, &ProgramSettings::terrainBufferObjects, false},
        {24, &ProgramSettings::fastRenderPaths, true},
        {25, &ProgramSettings::showSun, true},
        {26, &ProgramSettings::showWaterStrength, false},
        {27, &ProgramSettings::showLightCoreAndExtent, false},
        {28, &ProgramSettings::showSky, true},
        {29, &ProgramSettings::showDetailMaps, true},
        {30, &ProgramSettings::showLightGlows, true},
        {31, &ProgramSettings::drawAllFogVolumes, false},
    };
    for (const Bit& b : bits) {
        const std::uint32_t mask = 1u << b.bit;

        // Starting from a zero word and changing a single field must produce exactly that field's
        // bit. This catches a field packed into a wrong bit and one packed into two.
        ProgramSettings off = Defaults();
        off.UnpackFlags(0);
        EXPECT_EQ(off.*b.field, b.inverted ? 1 : 0) << "bit " << b.bit;
        // For an inverted field the changed state is 0: turning showVegetation off sets bit 16 and
        // gives 0x10000.
        off.*b.field = b.inverted ? 0 : 1;
        EXPECT_EQ(off.PackFlags(), mask) << "bit " << b.bit;

        // The other direction: unpacking a word with the single bit must reach the field, and
        // packing must return the same word.
        ProgramSettings on = Defaults();
        on.UnpackFlags(mask);
        EXPECT_EQ(on.*b.field, b.inverted ? 0 : 1) << "bit " << b.bit;
        EXPECT_EQ(on.PackFlags(), mask) << "bit " << b.bit;
    }

    ProgramSettings s = Defaults();
    s.UnpackFlags(0);
    s.viewDistanceMode = 2;
    EXPECT_EQ(s.PackFlags(), 1u << 10);
    // Mode 1 leaves bit 10 clear just as mode 0 does, so the word alone can't tell them apart.
    // That is what the separate "Grid Mode" value is for.
    s.viewDistanceMode = 1;
    EXPECT_EQ(s.PackFlags(), 0u);
    s.UnpackFlags(1u << 10);
    EXPECT_EQ(s.viewDistanceMode, 2);
    EXPECT_EQ(s.PackFlags(), 1u << 10);
    // With all 32 bits set nothing is lost on the way through the fields, which shows that no bit
    // lacks a place.
    s.UnpackFlags(0xFFFFFFFFu);
    EXPECT_EQ(s.PackFlags(), 0xFFFFFFFFu);
}

// ---------------------------------------------------------------- save

const std::vector<std::string> kSaveOrder = {
    "Gamma",
    "Polysize",
    "Grid Mode",
    "Quality",
    "Display",
    "Flags",
    "ART folder",
    "GAME folder",
    "MODELS folder",
    "POD folder",
    "OML folder",
    "SIT folder",
    "SOUND folder",
    "BITMAPS folder",
    "Texture Filter",
    "Lighting",
    "Lighting Dialog Size",
    "Auto Terrain",
    "Autosave",
    "Edit",
    "Water Opacity",
    "Traditional Clicking",
    "Show Walls",
    "Paint Set",
    "Show Painted Area",
    "Paint Width",
    "OpenGL FOV",
    "Preview Weather",
    "Seed",
    "TerrainGen Size",
    "Window Pos",
    "Models Rect",
    "Textures Rect",
    "Texture Zoom",
    "Texture Pane Width",
    "Models List Width",
    "Components Size",
    "ObjProps Size",
    "TexCut Size",
    "Transitions Size",
    "Patterns Size",
    "Stock Music Size",
    "TexCut Format",
    "Maximized",
    "Colors",
};

// A record with every stored field away from its default, each within what a load keeps.
ProgramSettings EveryFieldChanged()
{
    // When a stored field is added, it needs a line here as well; the identity test fails for any
    // saved value that still equals its default.
    ProgramSettings s = Defaults();
    s.gamma = 1.7f;
    s.quality = 3;
    s.gridSize = 128;
    s.displaySize = 4;
    // Unpacking must come before the next line, because bit 10 is set in this pattern and would
    // set the view distance mode to 2.
    s.UnpackFlags(0xA5A5A5A5u);
    s.viewDistanceMode = 1;
    s.waterOpacity = 0;
    s.traditionalClicking = 1;
    s.fieldOfView = 0;
    // This and several other values, such as 16 for the paint width and 30 for the autosave
    // minutes, sit on the upper limit of what a load accepts, so they also show that the limits
    // are inclusive.
    s.previewWeather = 8;
    s.showWalls = 0;
    s.paintSet = "Mud and grass";
    s.showPaintedArea = 0;
    s.paintWidth = 16;
    s.artFolder = "/data/art";
    s.gameFolder = "/games/mtm2";
    s.modelsFolder = "/data/models";
    s.podFolder = "/data/pods";
    s.omlFolder = "/data/oml";
    s.sitFolder = "/data/sit";
    s.soundFolder = "/data/sound";
    s.bitmapsFolder = "/data/bitmaps";
    s.textureFilter = "ROCK*";
    s.lighting = {1, -2, 3, -4};
    s.lightingDialogSize = {500, 400};
    s.autoTerrain = {1, 2, 3, 4};
    s.seed = -12345;
    s.terrainGeneratorSize = {640, 480};
    s.autosave = {1, 0, 30, 9};
    s.edit = {0, 7, 7, 6, 1, 2, 25, 25, 0, 32, 32, 3};
    s.windowPos = {-5, 10, 300, 400};
    s.textureZoom = 96;
    s.texturePaneWidth = 200;
    s.modelsListWidth = 40;
    s.modelsRect = {10, 20, 30, 40};
    s.texturesRect = {50, 60, 70, 80};
    s.componentsSize = {1, 2};
    s.objPropsSize = {3, 4};
    s.texCutSize = {5, 6};
    s.transitionsSize = {7, 8};
    s.patternsSize = {9, 10};
    s.stockMusicSize = {11, 12};
    s.texCutFormat = 2;
    s.maximized = 1;
    // Red and green depend on the index, which makes the eight colors differ from one another; an
    // exchange of two entries would be noticed.
    for (std::size_t i = 0; i < s.colors.size(); ++i)
        s.colors[i] = platform::Rgb(static_cast<int>(i), 100 + static_cast<int>(i), 200);
    return s;
}

TEST(ProgramSettingsSave, SaveThenLoadIsTheIdentity)
{
    const ProgramSettings changed = EveryFieldChanged();
    const auto saved = Saved(changed);
    const auto defaults = Saved(Defaults());
    // Ensures that the saved names are as many as the order list holds, before the names are used
    // to look up the defaults.
    ASSERT_EQ(saved.size(), kSaveOrder.size());
    // A value equal to its default would pass the identity check even if it were never loaded, so
    // each one has to differ first.
    for (const auto& [name, value] : saved)
        EXPECT_FALSE(value == defaults.at(name)) << name << " is not changed by the fixture";

    MemorySettingsStore store;
    changed.Save(store);
    ProgramSettings loaded = Defaults();
    loaded.Load(store);
    // Saving the loaded record again must give the same bytes for all names. The field checks that
    // follow look at the record directly, since a mistake made alike by both saves would not show
    // here.
    EXPECT_EQ(Saved(loaded), saved);
    EXPECT_EQ(loaded.gamma, 1.7f);
    EXPECT_EQ(loaded.viewDistanceMode, 1);
    // The fixture chose mode 1, so bit 10 is cleared from the pattern and the word becomes
    // 0xA5A5A1A5.
    EXPECT_EQ(loaded.PackFlags(), 0xA5A5A5A5u & ~(1u << 10));
    EXPECT_EQ(loaded.paintSet, "Mud and grass");
    EXPECT_EQ(loaded.edit, changed.edit);
    EXPECT_EQ(loaded.colors, changed.colors);
    EXPECT_EQ(loaded.windowPos.left, -5);
    EXPECT_EQ(loaded.stockMusicSize.height, 12);
}

TEST(ProgramSettingsSave, OrderAndTypes)
{
    MemorySettingsStore store;
    Defaults().Save(store);
    EXPECT_TRUE(store.KeyExists());
    // The order of writing is fixed along with the set of names, so a new, missing or moved value
    // fails here.
    EXPECT_EQ(store.WriteOrder(), kSaveOrder);

    // Type and size in bytes of each value that isn't text. Rectangles and blocks of four numbers
    // take 16 bytes, sizes 8, and the eight colors 32. "Maximized" is a number but is stored as
    // four binary bytes, not as a Dword.
    const std::map<std::string, std::pair<ValueType, std::size_t>> layout = {
        {"Gamma", {ValueType::Dword, 4}},
        {"Polysize", {ValueType::Dword, 4}},
        {"Grid Mode", {ValueType::Dword, 4}},
        {"Quality", {ValueType::Dword, 4}},
        {"Display", {ValueType::Dword, 4}},
        {"Flags", {ValueType::Dword, 4}},
        {"Lighting", {ValueType::Binary, 16}},
        {"Lighting Dialog Size", {ValueType::Binary, 8}},
        {"Auto Terrain", {ValueType::Binary, 16}},
        {"Autosave", {ValueType::Binary, 16}},
        {"Edit", {ValueType::Binary, 12}},
        {"Water Opacity", {ValueType::Dword, 4}},
        {"Traditional Clicking", {ValueType::Dword, 4}},
        {"Show Walls", {ValueType::Dword, 4}},
        {"Show Painted Area", {ValueType::Dword, 4}},
        {"Paint Width", {ValueType::Dword, 4}},
        {"OpenGL FOV", {ValueType::Dword, 4}},
        {"Preview Weather", {ValueType::Dword, 4}},
        {"Seed", {ValueType::Dword, 4}},
        {"TerrainGen Size", {ValueType::Binary, 8}},
        {"Window Pos", {ValueType::Binary, 16}},
        {"Models Rect", {ValueType::Binary, 16}},
        {"Textures Rect", {ValueType::Binary, 16}},
        {"Texture Zoom", {ValueType::Dword, 4}},
        {"Texture Pane Width", {ValueType::Dword, 4}},
        {"Models List Width", {ValueType::Dword, 4}},
        {"Components Size", {ValueType::Binary, 8}},
        {"ObjProps Size", {ValueType::Binary, 8}},
        {"TexCut Size", {ValueType::Binary, 8}},
        {"Transitions Size", {ValueType::Binary, 8}},
        {"Patterns Size", {ValueType::Binary, 8}},
        {"Stock Music Size", {ValueType::Binary, 8}},
        {"TexCut Format", {ValueType::Dword, 4}},
        {"Maximized", {ValueType::Binary, 4}},
        {"Colors", {ValueType::Binary, 32}},
    };
    for (const auto& name : kSaveOrder) {
        const auto value = store.Query(name);
        ASSERT_TRUE(value.has_value()) << name;
        const auto it = layout.find(name);
        // A name without a layout row has to be a text. Its length depends on the content, so no
        // size is checked.
        if (it == layout.end()) {
            EXPECT_EQ(value->type, ValueType::String) << name;
            continue;
        }
        EXPECT_EQ(value->type, it->second.first) << name;
        EXPECT_EQ(value->bytes.size(), it->second.second) << name;
    }
}

TEST(ProgramSettingsSave, ByteLayout)
{
    // The chosen values make byte order and sign visible: negative numbers, a float and colors
    // whose three parts all differ.
    ProgramSettings s = Defaults();
    s.gamma = 1.5f;
    s.windowPos = {-5, 10, 300, 400};
    s.componentsSize = {640, 480};
    s.seed = -2;
    s.maximized = 1;
    s.artFolder = "/data/Art";
    s.edit = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    s.colors[0] = platform::Rgb(0x11, 0x22, 0x33);
    s.colors[7] = platform::Rgb(0xAA, 0xBB, 0xCC);
    MemorySettingsStore store;
    s.Save(store);

    EXPECT_EQ(store.Query("Gamma")->bytes, (Bytes{0x00, 0x00, 0xC0, 0x3F})); // 1.5f = 0x3FC00000
    EXPECT_EQ(store.Query("Polysize")->bytes, Le32({64}));
    // The default switches, bits 3 and 4, land in the first byte because the lowest byte comes
    // first.
    EXPECT_EQ(store.Query("Flags")->bytes, (Bytes{0x18, 0, 0, 0}));
    // -2 is 0xFFFFFFFE in two's complement, which puts FE first.
    EXPECT_EQ(store.Query("Seed")->bytes, (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(store.Query("Window Pos")->bytes, Le32({0xFFFFFFFBu, 10, 300, 400}));
    // The marker for no position is written like any other rectangle; -1000 is 0xFFFFFC18.
    EXPECT_EQ(store.Query("Models Rect")->bytes, Le32({0xFFFFFC18u, 0, 0, 0})); // left -1000 = none
    EXPECT_EQ(store.Query("Components Size")->bytes, Le32({640, 480}));
    EXPECT_EQ(store.Query("Lighting")->bytes, Le32({0, 237, 0, 153}));
    EXPECT_EQ(store.Query("Autosave")->bytes, Le32({0, 1, 15, 0}));
    EXPECT_EQ(store.Query("Maximized")->bytes, Le32({1}));
    EXPECT_EQ(store.Query("Edit")->bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(store.Query("ART folder")->bytes, Bytes(s.artFolder.begin(), s.artFolder.end()));
    // One byte for one character: the text is stored without a terminator.
    EXPECT_EQ(store.Query("Texture Filter")->bytes, Bytes{'*'});

    const Bytes colors = store.Query("Colors")->bytes;
    ASSERT_EQ(colors.size(), 32u);
    // Each color takes four bytes in the order red, green, blue, zero. Entry 0 starts at byte 0,
    // entry 1 at 4, entry 5 at 20 and entry 7 at 28.
    EXPECT_EQ(Bytes(colors.begin(), colors.begin() + 4), (Bytes{0x11, 0x22, 0x33, 0x00}));
    EXPECT_EQ(Bytes(colors.begin() + 4, colors.begin() + 8), (Bytes{0x00, 0x80, 0x00, 0x00}));
    // Entry 5 is still the default yellow, 0x00FFFF, so red and green are FF and blue is 0.
    EXPECT_EQ(Bytes(colors.begin() + 20, colors.begin() + 24), (Bytes{0xFF, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(Bytes(colors.begin() + 28, colors.begin() + 32), (Bytes{0xAA, 0xBB, 0xCC, 0x00}));
}

TEST(ProgramSettingsSave, LegacyValuesAreNeverWrittenAndStay)
{
    MemorySettingsStore store;
    // Put fills the store without appearing in the write order. Otherwise the count for "Show
    // Water" below could not be 0.
    store.Put("Show Water", Dw(0));
    store.Put("Models Pos", Bin(Le32({1, 2, 3, 4})));
    Defaults().Save(store);
    for (const char* legacy : {"Show Course", "Show Objects", "Show Buildings", "Show Water", "Backdrop",
                               "Models Pos", "Textures Pos"})
        EXPECT_EQ(std::count(store.WriteOrder().begin(), store.WriteOrder().end(), legacy), 0) << legacy;
    // Saving neither changes nor removes the old values; they keep exactly the bytes that were put
    // in.
    EXPECT_EQ(store.Query("Show Water")->bytes, Le32({0}));
    EXPECT_EQ(store.Query("Models Pos")->bytes, Le32({1, 2, 3, 4}));

    // The next load ignores them because "Flags" is there now.
    ProgramSettings loaded = Defaults();
    loaded.Load(store);
    EXPECT_EQ(loaded.showWater, 1);
    // The save wrote "Models Rect" with its marker -1000, and this current value wins over the
    // left edge 1 in "Models Pos".
    EXPECT_EQ(loaded.modelsRect.left, -1000);
}

// A save applies the same lengths as a load: 45 characters become 39, 16 become 10 and 301 become
// 259. What was written is therefore not cut again when it is read.
TEST(ProgramSettingsSave, TextsAreCutToWhatTheFieldHolds)
{
    ProgramSettings s = Defaults();
    s.paintSet = std::string(45, 'p');
    s.textureFilter = "ABCDEFGHIJKLMNOP";
    s.omlFolder = "/" + std::string(300, 'o');
    MemorySettingsStore store;
    s.Save(store);
    EXPECT_EQ(store.Query("Paint Set")->bytes.size(), 39u);
    EXPECT_EQ(store.Query("Texture Filter")->bytes.size(), 10u);
    EXPECT_EQ(store.Query("OML folder")->bytes.size(), 259u);
}

TEST(ProgramSettingsSave, FailingStoreWritesNothing)
{
    MemorySettingsStore store;
    // With writes failing, the save creates no key at all, so no half-written record is left
    // behind for the next load.
    store.failWrites = true;
    EveryFieldChanged().Save(store);
    EXPECT_FALSE(store.KeyExists());
    EXPECT_TRUE(store.Values().empty());
    EXPECT_TRUE(store.WriteOrder().empty());

    // Loading from it afterwards keeps the defaults.
    ProgramSettings s = Defaults();
    s.Load(store);
    // The store has no key, so this load takes the same path as a first start and every saved
    // value equals its default.
    EXPECT_EQ(Saved(s), Saved(Defaults()));
}

} // namespace

// The first argument is the data folder and the second the path found by the program's own rule,
// which serves as the fallback.
TEST(ProgramSettingsDefaults, PatternsFileGoesToTheDataFolder)
{
    EXPECT_EQ(DefaultPatternsPath("/home/u/.local/share/Quillmoor/Ormel", "/opt/ormel/bin/Patterns.omp"),
              "/home/u/.local/share/Quillmoor/Ormel/Patterns.omp");
    // Unknown, or too long to hold the name: the program's rule stays.
    EXPECT_EQ(DefaultPatternsPath("", "/opt/ormel/bin/Patterns.omp"), "/opt/ormel/bin/Patterns.omp");
    // The folder has 251 characters; with the 13 of "/Patterns.omp" it would reach 264 and pass
    // the limit of 259.
    EXPECT_EQ(DefaultPatternsPath("/" + std::string(250, 'd'), "/opt/ormel/bin/Patterns.omp"),
              "/opt/ormel/bin/Patterns.omp");
}
