/*
 * Builds track folders as text and bytes in memory, writes them to a temporary folder and hands
 * the situation file's path to CTrackPOD::CloneKestravTrack. Small string builders make the
 * records of the situation file, and Tree's constructor joins them and fills a map from relative
 * path to file bytes. A test makes a Tree, may edit its texts or map entries, and then calls
 * CloneTree, which writes the tree at that moment, so edits have to come before it. The written
 * files live as long as the Tree, whose folder is deleted with it. ExpectNewTrack compares a track
 * with a default one after a clone that failed.
 */
#pragma once

// Fixture trees of tracks made with the Kestrav editor, written from the
// game's file layouts: the situation file's labelled lines, the level file's
// 17 name lines with its lighting and water lines, the texture and surface
// lists, and the binary height, ground-box, tile-map and cell-record files of
// a 256-cell world. The files are spelled in mixed letter case on disk.

#include "pod/PodNames.h"
#include "track/HeightMap.h"
#include "track/TrackPOD.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrav {

namespace fs = std::filesystem;

// Cells along one side of the square world. The binary files are sized from kCellCount, 65536, and
// the PNG uses kCells for both its width and its height.
inline constexpr std::size_t kCells = 256;
inline constexpr std::size_t kCellCount = kCells * kCells;

// Ends every line with CR LF, the last one too, so results can be joined with + and the next
// record starts on a line of its own.
inline std::string Lines(std::initializer_list<std::string> lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

inline const std::string kStars = "*********************************************";

// ---- Situation file sections ----

inline std::string Header(const std::string& firstLine, const std::string& name, bool ambient)
{
    // The level file's name goes first, ahead of the labelled lines. From there on most labels are
    // followed by a line with their value.
    std::string text = Lines({firstLine,
                              "!Race Track Name",
                              name,
                              "Race Track Locale",
                              "Muddy Flats",
                              "Track Longtitude, Latitude",
                              "7947984,7947988",
                              "Track Logo .BMP file",
                              "LOGO.BMP",
                              "Track Map .BMP file",
                              "MAP.BMP",
                              "Track Fly-By .AVI file",
                              "Sonic",
                              "Track Announcer .WAV file",
                              "Track",
                              "Track Description .TXT file",
                              "0,0",
                              "Track Race Type",
                              "3",
                              "@Redbook Audio Track",
                              "2"});
    // This label and value pair is optional and has to stay between the audio track and the view
    // mode lines, so the text is built in three steps.
    if (ambient)
        text += Lines({"!ambient sound,track length,weather mask", "5,5000.000000,7"});
    text += Lines({"viewmode,spotd,spotp,spoth,zoom", "0,16384,-16383,24832,98304",
                   "$racetime, raceStartTime, dragDebugTimer", "0.000000,0.000000,0.000000",
                   "controlflag, autoShift, autoStage, bothStaged, bothStagedPrev", "0,1,0,0,0",
                   "stageComFlag, bonusLapFlag", "0,0"});
    return text;
}

// One truck record. Position and angles are ready-made comma lists, and course is the number
// written under the courseToFollow label.
inline std::string Truck(const std::string& file, const std::string& position, const std::string& angles,
                         int course)
{
    return Lines({kStars, "truckFile", file, "ipos", position, "bvel", "0,0,0", "theta,phi,psi", angles,
                  "p,q,r", "0,0,0", "xm.gear", "4", "!ap.courseToFollow", std::to_string(course),
                  "***Lap time***", "0"});
}

inline std::string Trucks(int vehicles)
{
    // The first truck stands before the vehicle count and is not included in it, so Trucks(2)
    // writes three truck records under a count of 2.
    std::string text = "*** Your Truck (Not used anymore) ***\r\n" +
                       Truck("YOURS.TRK", "4096.000000,200.000000,4096.000000", "0,0,0", 0);
    text += "*** Vehicles ***\r\n" + std::to_string(vehicles) + "\r\n";
    // Numbering starts at 1 and gives each vehicle its own file name and x position: k = 2 yields
    // V2.TRK at x = 20 on course 2. The course wraps through 0 to 4, so k = 5 gets course 0.
    for (int k = 1; k <= vehicles; ++k)
        text +=
            Truck("V" + std::to_string(k) + ".TRK", std::to_string(10 * k) + ".000000,20.000000,100.000000",
                  "0.000000,0.000000,1.500000", k % 5);
    return text;
}

// The mass, velocity and rotation lines shared by ramp, box and top-crush records. The three
// velocity values differ, as do the three rotation values, so swapped components show up.
inline std::string Motion()
{
    return Lines({"mass", "100.000000", "bvel", "1.000000,3.000000,2.000000", "p,q,r", "0.1,0.2,0.3"});
}

// The label decides how value is read: "model" goes with a file name, "length,width,height" with
// three sizes. Box takes the same pair.
inline std::string Ramp(const std::string& position, const std::string& label, const std::string& value)
{
    return Lines({kStars, "ipos", position, "theta,phi,psi", "0.500000,0.000000,0.250000", label, value}) +
           Motion();
}

// Extra is added after the sound entries and must be whole lines ending in CR LF. Objects uses it
// for the label and value lines of the lamp and the fog box; for other boxes it stays empty.
inline std::string Box(const std::string& position, const std::string& label, const std::string& value,
                       int type, const std::string& extra = "")
{
    return Lines({kStars, "ipos", position, "theta,phi,psi", "0,0,0", label, value}) + Motion() +
           Lines({"!type,flags", std::to_string(type) + ",2", "priority", "1", "@sound effect entries",
                  "NULL.WAV", "NULL.WAV", "0,0"}) +
           extra;
}

// Carries two positions, ipos and ipos2, and two model names. Objects passes "NULL" as the cab's
// name.
inline std::string Crush(const std::string& model, const std::string& cab)
{
    return Lines({kStars, "ipos", "64.000000,40.500000,128.000000", "ipos2", "65.000000,43.500000,130.000000",
                  "theta,phi,psi", "0,0,0", "modelName", model, "cabModelName", cab}) +
           Motion();
}

// Writes the count as given without comparing it with the records, so whoever adds or drops a
// record must change the count as well.
inline std::string Section(const std::string& marker, int count, const std::string& records)
{
    return marker + "\r\n" + std::to_string(count) + "\r\n" + records;
}

// Unlike the other records, the row of stars here ends in " 1". Limits holds the speed limit and
// the track width as one comma pair.
inline std::string Segment(const std::string& start, const std::string& end, const std::string& limits)
{
    return Lines({kStars + " 1", "ctype,cspeed_type", "1,0", "cstart", start, "cend", end,
                  "cdec_point,cspeed,lastentry", "30.000000,0.000000,0", "&cSpeedLimit,cTrackWidth", limits});
}

inline std::string Courses()
{
    // The first number on a course's count line must equal the Segment records after it. The main
    // course has 2, the second starting where the first ends. Of the four extended courses only
    // Course 2 has one; the others are empty at 0.
    return Lines({"*** Course ***", "c1Count,course_direction", "2,0"}) +
           Segment("50.000000,10.000000,100.000000", "150.000000,12.000000,200.000000",
                   "50.000000,16.000000") +
           Segment("150.000000,12.000000,200.000000", "250.000000,14.000000,300.000000",
                   "0.000000,20.000000") +
           Lines({"@*********** Extended Course Definitions *************", "4",
                  "[Course 1] c1Count,course_direction", "0,0", "[Course 2] c1Count,course_direction",
                  "1,0"}) +
           Segment("5.000000,2.000000,10.000000", "15.000000,4.000000,20.000000", "1.000000,16.000000") +
           Lines({"[Course 3] c1Count,course_direction", "0,0", "[Course 4] c1Count,course_direction", "0,0",
                  "*** Stadium ***", "!stadiumFlag,x,z,sx,sz,stadiumModelName", "1,100,110,20,22,ARENA.BIN",
                  "*** Backdrop ***", "backdropType,backdropCount", "0,1", "backdropModelName", "SKY.BIN"});
}

// Names 13 values, and the value line in Objects supplies 13 in the same order. The fog label
// below likewise pairs with 18 values, so a change to a label needs the same change in its values.
inline const std::string kLightLine =
    "Llight rad,hgt,r,g,b,glow,glowRad,coneLen,coneRim,coneBase,bright,aimOff,allWx";
inline const std::string kFogLine =
    "Ffog w,l,h,base,vis,r,g,b,half,edge,top,maxOp,wmask,round,wisp,wsize,wspd,bot";

// The objects of every fixture: a ramp with a model and one with a size, a
// lamp, a fog box, two boxes of one model, two checkpoints and a top-crush car.
inline std::string Objects()
{
    std::string ramps =
        Ramp("320.250000,20.000000,640.000000", "model", "ramp.bin") +
        Ramp("32.000000,0.000000,32.000000", "length,width,height", "40.700000,30.200000,8.900000");
    // Six boxes, matching the count passed to Section below. The two model boxes spell the name
    // "rock" and "Rock", so they are one model only when case is ignored.
    std::string boxes =
        Box("32.000000,0.000000,32.000000", "length,width,height", "64.000000,64.000000,20.000000", 12,
            Lines({kLightLine,
                   "80.000000,9.000000,1.000000,0.500000,0.250000,2,6.000000,125.000000,10.000000,"
                   "4.500000,1.000000,0.000000,1"})) +
        Box("64.000000,0.000000,64.000000", "length,width,height", "50.000000,40.000000,60.000000", 14,
            Lines({kFogLine, "40.000000,50.000000,60.000000,0.000000,300.000000,0.750000,0.780000,0.820000,"
                             "8.000000,20.000000,5.000000,1.000000,511,1.000000,0.500000,40.000000,3.000000,"
                             "0.000000"})) +
        Box("96.000000,0.000000,96.000000", "model", "rock", 3) +
        Box("100.000000,0.000000,96.000000", "model", "Rock", 3) +
        Box("110.000000,0.000000,96.000000", "length,width,height", "64,64,20", 6) +
        Box("120.000000,0.000000,96.000000", "length,width,height", "64,64,20", 6);
    // The cylinder section is just a count and names, with no records, so it is written with Lines
    // instead of Section.
    return Section("*** Ramps ***", 2, ramps) + Section("*** Boxes ***", 6, boxes) +
           Lines({"*** Cylinders ***", "2", "cylA", "cylB"}) +
           Section("*** Top Crush ***", 1, Crush("crush.bin", "NULL"));
}

// ---- Binary data files ----

inline std::vector<uint8_t> Filled(std::size_t size, uint8_t value)
{
    return std::vector<uint8_t>(size, value);
}

// Stores the low byte first: 20000 is 0x4E20 and becomes 20 4E. The offset counts bytes, not
// values, so entry i of a 16-bit array is at 2 * i, and at + 1 must lie inside the vector.
inline void PutU16(std::vector<uint8_t>& bytes, std::size_t at, uint16_t value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A 16-bit grey PNG of 256 x 256 samples (PNG layout: signature, IHDR, IDAT of
// filter-0 rows in stored zlib blocks, IEND).
inline std::vector<uint8_t> GreyPng16(uint16_t everywhere, uint16_t atOrigin)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width and height fill the first 8 of the 13 bytes. The last three stay 0, which in PNG means
    // the standard compression and filter methods and no interlacing.
    std::vector<uint8_t> ihdr(13, 0);
    WriteU32BE(ihdr.data(), kCells);
    WriteU32BE(ihdr.data() + 4, kCells);
    ihdr[8] = 16; // bit depth
    ihdr[9] = 0;  // grey
    WritePngChunk(png, "IHDR", ihdr);
    // Each row takes 1 + 2 * 256 = 513 bytes, 131328 in total. A stored block holds at most 65535
    // bytes, so this image needs more than one.
    std::vector<uint8_t> rows;
    for (std::size_t y = 0; y < kCells; ++y) {
        // Every row begins with its filter type, and 0 means the samples follow unchanged.
        rows.push_back(0);
        for (std::size_t x = 0; x < kCells; ++x) {
            const uint16_t v = x == 0 && y == 0 ? atOrigin : everywhere;
            // PNG samples have the high byte first, the reverse of PutU16, so that helper can't be
            // used here.
            rows.push_back(static_cast<uint8_t>(v >> 8));
            rows.push_back(static_cast<uint8_t>(v & 0xFF));
        }
    }
    WritePngChunk(png, "IDAT", ZlibStoreOnly(rows));
    WritePngChunk(png, "IEND", {});
    return png;
}

// ---- The tree ----

class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, hence the writable string. The path is
        // kept only when the folder was really created.
        std::string pattern = (fs::temp_directory_path() / "ormel-clone-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor. An
        // empty path means no folder was made, so there is nothing to remove.
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Selects how heights are stored: one byte per cell, two bytes per cell with the low byte first,
// or a 16-bit PNG named by a text file of settings. It also sets the file stem and the case of the
// folder names.
enum class Kind
{
    Classic8,
    Classic16,
    Version6Png,
};

// A whole track of the given kind, its files in mixed letter case on disk.
struct Tree
{
    explicit Tree(Kind kind) : kind(kind)
    {
        const bool v6 = kind == Kind::Version6Png;
        situationName = v6 ? "world/Peak.si3" : "world/Hills.sit";
        // The level name given here differs in case from the file on disk: "Hills.lvl" against
        // "levels/HILLS.LVL". A lookup that respects case would miss it on a case-sensitive file
        // system.
        situation =
            Header(v6 ? "peak.lvl" : "Hills.lvl", "Hill Run", true) + Trucks(2) + Objects() + Courses();
        const std::string stem = v6 ? "peak" : "hills";
        levelName = v6 ? "Levels/PEAK.lvl" : "levels/HILLS.LVL";
        // The order of these lines is their meaning, since the 17 names carry no labels. Only some
        // of them have an entry in the files map; the .txt and .act names, for example, do not.
        level = Lines(
            {"0",           stem + ".txt",    stem + ".raw", stem + ".clr", stem + ".act",  stem + ".tex",
             "zero.raw",    stem + ".pup",    stem + ".ani", stem + ".tdf", "cloudy2.raw",  "cloudy2.act",
             stem + ".def", stem + ".nav",    stem + ".wav", stem + ".fog", stem + ".lte",  "-46333,-46333,0",
             "32768",       "32000,-46333,0", "64000",       "255",         "!waterHeight", "5"});
        const std::string data = v6 ? "DATA/" : "Data/";
        std::vector<uint8_t> heights;
        if (kind == Kind::Classic8) {
            heights = Filled(kCellCount, 100);
            // One sample differs from the rest, so a test can tell whether values end up in the
            // right place. The 16-bit case does the same with its second sample, at byte offset 2.
            heights[1] = 7;
        } else if (kind == Kind::Classic16) {
            heights = Filled(2 * kCellCount, 0);
            for (std::size_t i = 0; i < kCellCount; ++i)
                PutU16(heights, 2 * i, 12800);
            PutU16(heights, 2, 20000);
        }
        if (!v6)
            files[data + (kind == Kind::Classic8 ? "Hills.RAW" : "HILLS.raw")] = heights;
        if (v6) {
            // The settings name the image with a backslash and in lower case, while the file is
            // stored as DATA/Peak.PNG, so finding it takes both a separator change and a search
            // that ignores case.
            files[data + "PEAK.omv"] =
                Bytes("formatVersion=6\r\nworldCells=256\r\nterrainHeightMap=data\\peak.png\r\n"
                      "terrainHeightStep=64\r\nterrainHeightBase=100\r\n");
            files["DATA/Peak.PNG"] = GreyPng16(1000, 3000);
        }
        // Low, high and records are parallel arrays over the cells, with 1, 1 and 12 bytes per
        // cell. Cell 5 is the only one filled: low 1, high 3, and 2 in the first two bytes of its
        // record, at byte 5 * 12 = 60.
        std::vector<uint8_t> low = Filled(kCellCount, 0);
        std::vector<uint8_t> high = Filled(kCellCount, 0);
        low[5] = 1;
        high[5] = 3;
        std::vector<uint8_t> records = Filled(kCellCount * 12, 0);
        PutU16(records, 5 * 12, 2);
        files[data + stem + ".ra0"] = low;
        files[data + stem + ".RA1"] = high;
        files[data + stem + ".Cl0"] = records;
        std::vector<uint8_t> tiles = Filled(2 * kCellCount, 0);
        // The two bytes differ, stored as 02 01, so reading them in the wrong order gives 0x0201
        // instead.
        PutU16(tiles, 0, 0x0102);
        files[data + stem + ".CLR"] = tiles;
        // Seven bytes per cell, so index 3 is the fourth byte of the first cell's record.
        std::vector<uint8_t> cellRecords = Filled(7 * kCellCount, 0);
        cellRecords[3] = 99;
        files[data + stem + ".lte"] = cellRecords;
        files[data + stem + ".Tex"] = Bytes(Lines({"3", "grass.raw", "RUSTPLAT.RAW", "Rock.raw"}));
        // The surface list has the same three names in another order and case. Pairing by position
        // would give RUSTPLAT.RAW 1205, while matching by name gives 1305.
        files[data + stem + ".tty"] =
            Bytes(Lines({"3", "GRASS.RAW,307", "ROCK.RAW,1205", "RUSTPLAT.RAW,1305"}));
    }

    // Copies the characters alone, without a terminating zero, so file sizes equal text lengths.
    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

    // The tree's root is a folder of its own, so that names may point outside it.
    fs::path Write() const
    {
        const fs::path root = folder.Path() / "track";
        auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
            // rfind with position 0 tests only for a prefix. A name such as "../other.raw" lands
            // beside the track folder, still inside the temporary one, and is deleted with it.
            const fs::path path = (name.rfind("../", 0) == 0 ? folder.Path() / name.substr(3) : root / name);
            fs::create_directories(path.parent_path());
            // Binary mode keeps CR LF and raw bytes as they are. Truncating lets a second Write
            // replace contents, but a file removed from the map in between stays on disk.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        };
        put(situationName, Bytes(situation));
        put(levelName, Bytes(level));
        for (const auto& [name, bytes] : files)
            put(name, bytes);
        return root / situationName;
    }

    // The file's name in the map whatever its case; empty when none.
    std::string FileNamed(const std::string& name) const
    {
        for (const auto& [key, bytes] : files)
            if (EqualsNoCase(key, name))
                return key;
        return {};
    }
    // When no entry matches, FileNamed gives an empty name and nothing is erased.
    void Remove(const std::string& name) { files.erase(FileNamed(name)); }
    // Shrinking drops bytes from the end, and growing adds zero bytes.
    void Resize(const std::string& name, std::size_t size) { files[FileNamed(name)].resize(size); }
    // Changes only the first occurrence. If the text isn't found, the assertion records a fatal
    // failure and returns from this function alone, leaving the text unchanged while the calling
    // test goes on.
    void ReplaceInSituation(const std::string& from, const std::string& to)
    {
        const std::size_t at = situation.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        situation.replace(at, from.size(), to);
    }
    void ReplaceInLevel(const std::string& from, const std::string& to)
    {
        const std::size_t at = level.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        level.replace(at, from.size(), to);
    }

    Kind kind;
    TempFolder folder;
    std::string situationName;
    std::string situation;
    std::string levelName;
    std::string level;
    // Keys are paths relative to the track's root, spelled as they will be on disk. The situation
    // and level files are kept apart as text and are not in this map.
    std::map<std::string, std::vector<uint8_t>> files;
};

struct Clone
{
    bool ok = false;
    std::string error;
};

inline Clone CloneTree(CTrackPOD& track, const Tree& tree)
{
    Clone result;
    // Writes the tree first, then clones from the situation file's path. The error text is filled
    // through the reference.
    result.ok = track.CloneKestravTrack(tree.Write(), result.error);
    return result;
}

// Nothing of a tree is left in a track that failed to clone.
inline void ExpectNewTrack(const CTrackPOD& track)
{
    // A default track supplies most expected values, so the check follows any change in the
    // defaults.
    CTrackPOD fresh;
    EXPECT_EQ(track.trackName, fresh.trackName);
    EXPECT_EQ(track.worldName, fresh.worldName);
    EXPECT_EQ(track.locale, fresh.locale);
    EXPECT_FALSE(track.IsVersion6Track());
    EXPECT_EQ(track.GetWorldCells(), 256);
    // Slot 0 being the first free one stands for an empty list, here and in the three checks
    // below.
    EXPECT_EQ(track.objects.FirstFree(), 0) << "no object";
    EXPECT_EQ(track.models.FirstFree(), 0) << "no model";
    EXPECT_EQ(track.terrainTextures.FirstFree(), 0) << "no texture";
    EXPECT_EQ(track.groundBoxes.FirstFree(), 0) << "no ground box";
    EXPECT_EQ(track.mainCourse.GetCount(), 0);
    EXPECT_EQ(track.GetWaterLevel(), 0);
    EXPECT_EQ(track.trucks[1].GetFileName(), fresh.trucks[1].GetFileName());
    EXPECT_EQ(track.soundTheme, fresh.soundTheme);
    EXPECT_EQ(track.weatherMask, fresh.weatherMask);
    // Copying both height arrays into vectors compares all 65536 values rather than two addresses.
    EXPECT_EQ(std::vector<uint8_t>(track.terrain.GetHeights8(), track.terrain.GetHeights8() + kCellCount),
              std::vector<uint8_t>(fresh.terrain.GetHeights8(), fresh.terrain.GetHeights8() + kCellCount));
    EXPECT_TRUE(track.IsMTM2());
}

} // namespace kestrav
