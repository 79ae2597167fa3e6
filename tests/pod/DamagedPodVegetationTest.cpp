// A pod the editor wrote, with trees and grass (a far card, a tree mask and a
// grass mask), detail maps and HD pictures, opened after one byte of it (or
// one entry's size word) was damaged: the track loads what is sound, and one
// load warning says what is missing or damaged. The sound pod warns of
// nothing.

#include "DamagedPodFixture.h"
#include "PodTestSupport.h"
#include "art/PngWriter.h"
#include "pod/PodArchive.h"
#include "pod/PodWriter.h"
#include "track/TrackPOD.h"
#include "vegetation/VegetationRules.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using podtest::AddObject;
using podtest::TriangleModel;

uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Where an entry lies in the pod, read straight from the directory layout.
struct Span
{
    std::size_t directory = 0; // the entry's 40-byte directory record
    std::size_t offset = 0;
    std::size_t size = 0;
};

Span EntrySpan(const std::vector<uint8_t>& pod, const std::string& name)
{
    const uint32_t count = U32(pod, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 84 + 40 * std::size_t(i);
        std::string entry;
        for (std::size_t c = 0; c < 32 && pod[at + c]; ++c)
            entry += char(pod[at + c]);
        if (entry == name)
            return {at, U32(pod, at + 36), U32(pod, at + 32)};
    }
    ADD_FAILURE() << "no entry " << name;
    return {};
}

// The first place text occurs inside the entry.
std::size_t Find(const std::vector<uint8_t>& pod, const std::string& entry, const std::string& text)
{
    const Span span = EntrySpan(pod, entry);
    const std::string bytes(pod.begin() + std::ptrdiff_t(span.offset),
                            pod.begin() + std::ptrdiff_t(span.offset + span.size));
    const std::size_t at = bytes.find(text);
    EXPECT_NE(at, std::string::npos) << text << " in " << entry;
    return at == std::string::npos ? span.offset : span.offset + at;
}

std::vector<uint8_t> Png(uint8_t seed)
{
    std::vector<uint8_t> pixels(8 * 8 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(seed + i * 13);
    PngImageView view;
    view.pixels = pixels;
    view.width = 8;
    view.height = 8;
    view.stride = 8 * 3;
    uint32_t error = 0;
    return EncodePng(view, error).value_or(std::vector<uint8_t>());
}

// An uncompressed 24-bit TGA of 4 x 4 pixels.
std::vector<uint8_t> Tga(uint8_t seed)
{
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = 4;
    bytes[14] = 4;
    bytes[16] = 24;
    for (int i = 0; i < 4 * 4 * 3; ++i)
        bytes.push_back(uint8_t(seed + i * 5));
    return bytes;
}

// The track: objects, trees and grass whose pine has a far card with only an
// HD texture, both vegetation masks, the four detail maps and the three HD
// pictures, written by Write POD.
const std::vector<uint8_t>& WrittenPod()
{
    static const std::vector<uint8_t> pod = [] {
        CTrackPOD track;
        track.ResetToNewTrack();
        track.gameFlags = 1;
        track.SetWorldName("HILLS");
        track.SetTrackName("Hill Trees");
        std::vector<uint8_t> pixels(64 * 64);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(16 + i % 200);
        auto grass = std::make_unique<TextureEntry>();
        grass->Set("ART\\GRASS.RAW", 64, 64, pixels.data());
        track.terrainTextures.Set(0, std::move(grass));
        auto card = std::make_unique<TextureEntry>();
        card->Set("ART\\FARTREE.RAW", 64, 64, pixels.data());
        track.modelTextures.Set(0, std::move(card));
        // The far card's texture goes into the pod as its PNG alone.
        track.omitRawFallback = true;
        auto farCard = std::make_unique<CTrackModel>();
        farCard->LoadFromBytes(TriangleModel("fartree.raw"), "MODELS\\PINE1FAR.BIN");
        track.models.Set(0, std::move(farCard));
        AddObject(track, 0, kObjectCheckpoint, 6400, 7000);
        AddObject(track, 1, kObjectDefault, 9000, 9100);
        AddObject(track, 2, kObjectDefault, 9600, 9100);

        EXPECT_TRUE(track.vegetation.ReadVegetationFile(podtest::ReadDataFile("vegetation-small.veg")));
        track.vegetation.SetMask(0, platform::MakeBlob(Png(1)), ".PNG");
        track.vegetation.SetMask(1, platform::MakeBlob(Tga(2)), ".TGA");
        track.SetTerrainDetailNormal(platform::MakeBlob(Png(3)), ".PNG");
        track.SetTerrainMask(platform::MakeBlob(Png(4)), ".PNG");
        track.SetWaterDetailNormal(platform::MakeBlob(Png(5)), ".PNG");
        track.SetWaterMask(platform::MakeBlob(Tga(6)), ".TGA");
        track.browseBitmap = platform::MakeBlob(podtest::Bytes("BMbrowse"));
        track.iconBitmap = platform::MakeBlob(podtest::Bytes("BMicon"));
        track.infoPhoto = platform::MakeBlob(podtest::Bytes("BMphoto"));
        for (int i = 0; i < 3; ++i)
            track.SetHDArt(i, platform::MakeBlob(Png(uint8_t(7 + i))), ".PNG");

        const fs::path folder =
            fs::temp_directory_path() / ("ormel-damaged-vegetation-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "ART");
        {
            const std::vector<uint8_t> png = Png(10);
            std::ofstream out(folder / "ART" / "FARTREE.PNG", std::ios::binary);
            out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        }
        PodWriteOptions options;
        options.artFolder = (folder / "ART").string();
        static const std::vector<uint8_t> fog(32768, 0);
        options.defaultFogMap = fog;
        options.date = VegetationDate{2026, 12, 16};
        PodWriteResult result;
        const fs::path path = folder / "HILLS.POD";
        EXPECT_TRUE(WriteTrackPod(track, path.string(), options, result));
        for (const LoadNotice& notice : result.notices)
            ADD_FAILURE() << notice.caption << ": " << notice.text;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove_all(folder);
        return bytes;
    }();
    return pod;
}

// What the loader brings of the track, to compare with the sound pod's.
struct Loaded
{
    int objects = 0;
    std::size_t trees = 0;
    std::size_t clumps = 0;
    std::size_t species = 0;
    std::size_t treeEntries = 0; // the planting entries of every tree class
    std::string farCard;         // the first tree entry's far card
    std::string className;       // the first tree class's name
    std::vector<int> treeCollide; // each tree entry's collision
    bool treeMask = false;
    bool grassMask = false;
    bool farCardSource = false; // the far card's texture came with its HD source
    int pictures = 0;           // detail maps and HD pictures kept

    bool operator==(const Loaded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Loaded& l)
{
    return out << l.objects << " objects, " << l.trees << " trees, " << l.clumps << " clumps, " << l.species
               << " species, " << l.treeEntries << " tree entries, far card \"" << l.farCard << "\", class \""
               << l.className << "\", collisions " << ::testing::PrintToString(l.treeCollide) << ", masks "
               << l.treeMask << l.grassMask << ", far card source " << l.farCardSource << ", " << l.pictures
               << " pictures";
}

Loaded Summary(const CTrackPOD& track)
{
    Loaded l;
    for (long slot = 0; slot < CTrackPOD::kObjectSlots; ++slot)
        l.objects += track.objects.Get(slot) ? 1 : 0;
    const CVegetation& v = track.vegetation;
    l.trees = v.trees.size();
    l.clumps = v.clumps.size();
    l.species = v.species.size();
    for (const VegetationClass& c : v.classes[kTreeLayer]) {
        l.treeEntries += c.entries.size();
        for (const VegetationEntry& entry : c.entries)
            l.treeCollide.push_back(entry.collide);
    }
    if (!v.classes[kTreeLayer].empty()) {
        l.className = v.classes[kTreeLayer][0].name;
        if (!v.classes[kTreeLayer][0].entries.empty())
            l.farCard = v.classes[kTreeLayer][0].entries[0].farModel;
    }
    l.treeMask = v.HasMask(kTreeLayer);
    l.grassMask = v.HasMask(kGrassLayer);
    for (long i = 0; i < CTrackPOD::kModelTextureSlots; ++i)
        if (const TextureEntry* texture = track.modelTextures.Get(i);
            texture && texture->GetName() == "ART\\FARTREE.RAW")
            l.farCardSource = !texture->GetHDSource().empty();
    for (const TaggedBlob* map :
         {&track.terrainDetailNormalMap, &track.terrainMask, &track.waterDetailNormalMap, &track.waterMask})
        l.pictures += map->blob ? 1 : 0;
    for (const TaggedBlob& art : track.hdArt)
        l.pictures += art.blob ? 1 : 0;
    return l;
}

struct Opened
{
    bool ok = false;
    std::vector<std::string> warnings;
    Loaded loaded;
};

Opened Open(const std::vector<uint8_t>& pod)
{
    PodFile file;
    file.OpenBytes(pod);
    CTrackPOD track;
    Opened out;
    out.ok = track.LoadFromPod(file, "/pods/hills.pod", 0);
    EXPECT_TRUE(out.ok) << track.GetLoadError();
    out.warnings = track.GetLoadWarnings();
    out.loaded = Summary(track);
    return out;
}

} // namespace

// The sound pod loads whole and warns of nothing. Each case changes one byte
// of it (or one size word) and names the one warning it must give (or none)
// and what of the track it may lose; everything else loads as from the sound
// pod.
TEST(DamagedPodVegetation, OneDamagedByteGivesOneWarningAndLosesNothingElse)
{
    using Damage = void (*)(std::vector<uint8_t>&);
    using Lost = void (*)(Loaded&);
    struct Case
    {
        const char* what;
        Damage damage;
        std::string warning;
        Lost lost;
    };
    static auto setByte = [](std::vector<uint8_t>& pod, const std::string& entry, const std::string& text,
                             std::size_t index,
                             char to) { pod[Find(pod, entry, text) + index] = uint8_t(to); };
    static auto flipInIdat = [](std::vector<uint8_t>& pod, const std::string& entry) {
        pod[Find(pod, entry, "IDAT") + 6] ^= 0x20;
    };
    static auto lowerSize = [](std::vector<uint8_t>& pod, const std::string& entry) {
        const Span span = EntrySpan(pod, entry);
        podtest::PutU32(pod, span.directory + 32, uint32_t(span.size - 1));
    };
    // Adds to one byte of a chunk of the vegetation file.
    static auto addInChunk = [](std::vector<uint8_t>& pod, const char* tag, std::size_t index, uint8_t more) {
        const std::optional<std::size_t> chunk = damagedpod::FindChunk(pod, "WORLD\\HILLS.VEG", tag);
        ASSERT_TRUE(chunk.has_value()) << tag;
        pod[*chunk + index] = uint8_t(pod[*chunk + index] + more);
    };
    // Points a chunk's directory entry inside another chunk.
    static auto moveChunkInto = [](std::vector<uint8_t>& pod, const char* tag, const char* into,
                                   uint32_t plus) {
        const Span span = EntrySpan(pod, "WORLD\\HILLS.VEG");
        const std::optional<std::size_t> target = damagedpod::FindChunk(pod, "WORLD\\HILLS.VEG", into);
        ASSERT_TRUE(target.has_value()) << into;
        for (std::size_t at = span.offset + 32; at < span.offset + 32 + 16 * U32(pod, span.offset + 12);
             at += 16)
            if (std::string(pod.begin() + std::ptrdiff_t(at), pod.begin() + std::ptrdiff_t(at + 4)) == tag)
                podtest::PutU32(pod, at + 8, uint32_t(*target - span.offset + plus));
    };
    const std::string veg = "WORLD\\HILLS.VEG";
    const std::string vegWarning = "Trees and grass (WORLD\\HILLS.VEG): ";
    const Case cases[] = {
        {"the TREE tag in the vegetation file's directory",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "TREE", 1, 'E'); },
         vegWarning + "The vegetation file's INFO says 4 trees; the file holds 0.",
         [](Loaded& l) { l.trees = 0; }},
        {"the GRAS tag in the vegetation file's directory",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "GRAS", 3, 'Z'); },
         vegWarning + "The vegetation file's INFO says 3 grass clumps; the file holds 0.",
         [](Loaded& l) { l.clumps = 0; }},
        {"a planting entry's layer letter",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "v.0.entry.0=", 0, 'w'); },
         vegWarning + "1 line of the planting rules could not be understood and was left out (a planting "
                      "entry, a class or a mask may be missing).",
         [](Loaded& l) {
             l.treeEntries = 1;
             l.farCard.clear(); // the bush is now the first entry, and it has none
             l.treeCollide = {kCollideModel};
         }},
        {"a class name's key",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "v.0.name=", 6, 'n'); },
         vegWarning + "1 line of the planting rules could not be understood and was left out (a planting "
                      "entry, a class or a mask may be missing).",
         [](Loaded& l) { l.className.clear(); }},
        {"the comma before the far card",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", ",PINE1FAR.BIN", 0, '-'); },
         vegWarning +
             "1 number field of the planting rules holds more than a number and was read only as far "
             "as the number goes. The planting entry line v.0.entry.0 does not have the 15 fields an entry "
             "line is written with, so its far card or other fields may be lost.",
         [](Loaded& l) { l.farCard.clear(); }},
        {"a zero byte in the planting rules",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "v.0.name=", 0, '\0'); },
         vegWarning + "The planting rules hold a zero byte, so the 14 lines after it were not read (planting "
                      "entries, far cards, classes or a mask may be missing).",
         [](Loaded& l) {
             l.className.clear();
             l.treeEntries = 0;
             l.farCard.clear();
             l.treeCollide.clear();
         }},
        {"the TREE count raised", [](std::vector<uint8_t>& pod) { addInChunk(pod, "TREE", 2, 1); },
         vegWarning + "The vegetation file's TREE chunk counts 65,540 trees but holds 4.", [](Loaded&) {}},
        {"the GRAS clump count raised", [](std::vector<uint8_t>& pod) { addInChunk(pod, "GRAS", 1, 1); },
         vegWarning + "The vegetation file's GRAS chunk counts 259 grass clumps but holds 3.",
         [](Loaded&) {}},
        {"the TREE length in the directory",
         [](std::vector<uint8_t>& pod) {
             ASSERT_TRUE(damagedpod::RaiseChunkLength(pod, "WORLD\\HILLS.VEG", "TREE", 256));
         },
         "", [](Loaded&) {}},
        {"the GRAS length in the directory",
         [](std::vector<uint8_t>& pod) {
             ASSERT_TRUE(damagedpod::RaiseChunkLength(pod, "WORLD\\HILLS.VEG", "GRAS", 256));
         },
         "", [](Loaded&) {}},
        {"INFO's tree count",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "trees=4", 6, '9'); },
         vegWarning + "The vegetation file's INFO says 9 trees; the file holds 4.", [](Loaded&) {}},
        {"the SPEC count lowered", [](std::vector<uint8_t>& pod) { addInChunk(pod, "SPEC", 0, 0xFF); },
         vegWarning +
             "The vegetation file could not be used whole (its SPEC chunk counts 2 species but holds "
             "1 more record after them); the track has only the 2 species counted. Records that could not be "
             "used "
             "were skipped: 0 trees, 0 grass runs, 3 grass clumps.",
         [](Loaded& l) {
             l.species = 2;
             l.clumps = 0; // the grass was of the species lost
         }},
        {"the GRAS clump count lowered", [](std::vector<uint8_t>& pod) { addInChunk(pod, "GRAS", 0, 0xFF); },
         // The run that reaches past the count goes, with the clump it holds
         // there; the clump past the count is in no run.
         vegWarning + "Records that could not be used were skipped: 0 trees, 1 grass run, 1 grass clump.",
         [](Loaded& l) { l.clumps = 2; }},
        // A skipped run loses its clumps, and only those no accepted run holds.
        {"a grass run's tile row",
         [](std::vector<uint8_t>& pod) { addInChunk(pod, "GRAS", 12 + 12 + 2, 0xFE); },
         // The second run's tile now comes before the first's.
         vegWarning + "Records that could not be used were skipped: 0 trees, 1 grass run, 1 grass clump.",
         [](Loaded& l) { l.clumps = 2; }},
        {"a grass run's first clump",
         [](std::vector<uint8_t>& pod) { addInChunk(pod, "GRAS", 12 + 4 + 3, 1); },
         vegWarning + "Records that could not be used were skipped: 0 trees, 1 grass run, 2 grass clumps.",
         [](Loaded& l) { l.clumps = 1; }},
        {"the SPEC offset moved into the GRAS chunk",
         [](std::vector<uint8_t>& pod) { moveChunkInto(pod, "SPEC", "GRAS", 12 + 24 + 12); },
         // GRAS's bytes end where the species now begin, but the file holds
         // every clump; with no species, nothing planted can be kept.
         vegWarning + "Records that could not be used were skipped: 4 trees, 2 grass runs, 3 grass clumps.",
         [](Loaded& l) {
             l.species = 0;
             l.trees = 0;
             l.clumps = 0;
         }},
        // Read with the larger stride, the records after the first are
        // shifted; the fourth does not fit and is lost with them.
        {"the TREE record size", [](std::vector<uint8_t>& pod) { addInChunk(pod, "TREE", 4, 1); },
         vegWarning + "Records that could not be used were skipped: 3 trees, 0 grass runs, 0 grass clumps.",
         [](Loaded& l) { l.trees = 1; }},
        // A header the writer did not write (a chunk's offset or its run
        // count damaged) counts nothing: its records cannot be counted.
        {"the TREE offset moved into a species name",
         [](std::vector<uint8_t>& pod) { moveChunkInto(pod, "TREE", "SPEC", 8 + 4); },
         // The species' bytes now end where the trees begin: the grass goes with them.
         vegWarning + "The planted trees could not be read. Records that could not be used were skipped: 0 "
                      "trees, 0 grass runs, 3 grass clumps.",
         [](Loaded& l) {
             l.trees = 0;
             l.species = 0;
             l.clumps = 0;
         }},
        // One run more moves the clumps' start by one: the first clump is read
        // as a run, the second run no longer fits the clumps read. The runs end
        // at the clump count, so that count is no raised one.
        {"the GRAS run count raised by one", [](std::vector<uint8_t>& pod) { addInChunk(pod, "GRAS", 8, 1); },
         vegWarning + "Records that could not be used were skipped: 0 trees, 2 grass runs, 1 grass clump.",
         [](Loaded& l) { l.clumps = 2; }},
        {"the GRAS run count raised", [](std::vector<uint8_t>& pod) { addInChunk(pod, "GRAS", 9, 1); },
         vegWarning + "The planted grass could not be read.", [](Loaded& l) { l.clumps = 0; }},
        // Planting rules that read, but not as written.
        {"a collision word",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "model,", 4, 'm'); },
         vegWarning +
             "The planting entry line v.0.entry.1 holds a word the editor never writes in its collision "
             "field (\"none\", \"trunk\" or \"model\"), so it was read as \"none\".",
         [](Loaded& l) {
             l.treeCollide = {kCollideTrunk, kCollideNone};
         }},
        {"an entry key made another entry's",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "v.0.entry.0=", 10, '1'); },
         vegWarning +
             "A later line of the planting rules gives v.0.entry.1 again and replaced the earlier one (a "
             "planting entry, a far card, a class setting or a mask may be missing).",
         [](Loaded& l) {
             l.treeEntries = 1;
             l.farCard.clear();
             l.treeCollide = {kCollideModel};
         }},
        {"the tree mask's entry name",
         [](std::vector<uint8_t>& pod) {
             const Span span = EntrySpan(pod, "ART\\HILLS_V.PNG");
             pod[span.directory + std::string("ART\\HILLS_V.PN").size()] = 'X';
         },
         vegWarning + "The planting rules name a tree mask, but the pod holds neither ART\\HILLS_V.PNG nor "
                      "ART\\HILLS_V.TGA, so the track has no tree mask.",
         [](Loaded& l) { l.treeMask = false; }},
        {"the grass mask's size word emptied",
         [](std::vector<uint8_t>& pod) {
             const Span span = EntrySpan(pod, "ART\\HILLS_G.TGA");
             podtest::PutU32(pod, span.directory + 32, 0);
         },
         vegWarning + "The planting rules name a grass mask, but the pod's ART\\HILLS_G.TGA is empty, so the "
                      "track has no grass mask.",
         [](Loaded& l) { l.grassMask = false; }},
        {"the tree mask's key",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "vMask=", 4, 'c'); },
         vegWarning +
             "1 line of the planting rules could not be understood and was left out (a planting "
             "entry, a class or a mask may be missing). The pod holds the tree mask ART\\HILLS_V.PNG, "
             "but the planting rules name no tree mask, so the mask was not loaded.",
         [](Loaded& l) { l.treeMask = false; }},
        {"the grass mask's name emptied",
         [](std::vector<uint8_t>& pod) { setByte(pod, "WORLD\\HILLS.VEG", "gMask=", 6, '\r'); },
         vegWarning +
             "1 line of the planting rules could not be understood and was left out (a planting "
             "entry, a class or a mask may be missing). The pod holds the grass mask ART\\HILLS_G.TGA, "
             "but the planting rules name no grass mask, so the mask was not loaded.",
         [](Loaded& l) { l.grassMask = false; }},
        {"a byte of the tree mask's pixel data",
         [](std::vector<uint8_t>& pod) { flipInIdat(pod, "ART\\HILLS_V.PNG"); },
         "The tree mask ART\\HILLS_V.PNG in the pod was kept as it is, but the file may be damaged (a PNG "
         "chunk "
         "fails its CRC-32 check).",
         [](Loaded&) {}},
        {"the grass mask's size word", [](std::vector<uint8_t>& pod) { lowerSize(pod, "ART\\HILLS_G.TGA"); },
         "The grass mask ART\\HILLS_G.TGA in the pod was kept as it is, but the file may be damaged (its "
         "pixel "
         "data is cut short).",
         [](Loaded&) {}},
        {"a byte of the terrain detail map",
         [](std::vector<uint8_t>& pod) { flipInIdat(pod, "ART\\HILLS_DTL.PNG"); },
         "The terrain detail map ART\\HILLS_DTL.PNG in the pod was kept as it is, but the file may be "
         "damaged (a "
         "PNG chunk fails its CRC-32 check).",
         [](Loaded&) {}},
        {"the terrain mask's signature",
         [](std::vector<uint8_t>& pod) { setByte(pod, "ART\\HILLS_MASK.PNG", "PNG", 0, 'Q'); },
         "The terrain mask ART\\HILLS_MASK.PNG in the pod was kept as it is, but it is not a picture this "
         "editor "
         "can read (unknown image type).",
         [](Loaded&) {}},
        {"the water detail map's size word",
         [](std::vector<uint8_t>& pod) { lowerSize(pod, "ART\\HILLS_WDTL.PNG"); },
         "The water detail map ART\\HILLS_WDTL.PNG in the pod was kept as it is, but the file may be damaged "
         "(a "
         "PNG chunk is cut short).",
         [](Loaded&) {}},
        {"the water mask's height",
         [](std::vector<uint8_t>& pod) {
             const Span span = EntrySpan(pod, "ART\\HILLS_WMSK.TGA");
             pod[span.offset + 14] = 5;
         },
         "The water mask ART\\HILLS_WMSK.TGA in the pod was kept as it is, but the file may be damaged (its "
         "pixel data is cut short).",
         [](Loaded&) {}},
        {"a byte of the HD browse picture",
         [](std::vector<uint8_t>& pod) { flipInIdat(pod, "UI\\HILLSS.PNG"); },
         "The HD browse picture UI\\HILLSS.PNG in the pod was kept as it is, but the file may be damaged (a "
         "PNG "
         "chunk fails its CRC-32 check).",
         [](Loaded&) {}},
        {"a byte of the HD icon", [](std::vector<uint8_t>& pod) { flipInIdat(pod, "UI\\HILLSL.PNG"); },
         "The HD icon UI\\HILLSL.PNG in the pod was kept as it is, but the file may be damaged (a PNG chunk "
         "fails its CRC-32 check).",
         [](Loaded&) {}},
        {"a byte of the HD info photo", [](std::vector<uint8_t>& pod) { flipInIdat(pod, "UI\\HILLSM.PNG"); },
         "The HD info photo UI\\HILLSM.PNG in the pod was kept as it is, but the file may be damaged (a PNG "
         "chunk fails its CRC-32 check).",
         [](Loaded&) {}},
        {"a byte of the far card's texture",
         [](std::vector<uint8_t>& pod) { flipInIdat(pod, "ART\\FARTREE.PNG"); },
         "The HD texture picture ART\\FARTREE.PNG in the pod was kept as it is, but the file may be damaged "
         "(a "
         "PNG chunk fails its CRC-32 check).",
         [](Loaded&) {}},
    };
    // The sound pod: everything, and no warning.
    const Opened whole = Open(WrittenPod());
    EXPECT_TRUE(whole.warnings.empty()) << whole.warnings.front();
    const Loaded sound = whole.loaded;
    EXPECT_EQ(
        sound,
        (Loaded{
            3, 4, 3, 3, 2, "PINE1FAR.BIN", "Pines", {kCollideTrunk, kCollideModel}, true, true, true, 7}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pod = WrittenPod();
        c.damage(pod);
        ASSERT_NE(pod, WrittenPod());
        const Opened opened = Open(pod);
        std::string all;
        for (const std::string& warning : opened.warnings)
            all += "\n" + warning;
        if (c.warning.empty())
            EXPECT_TRUE(opened.warnings.empty()) << all;
        else if (opened.warnings.size() != 1)
            ADD_FAILURE() << "expected the one warning: " << c.warning << "\nwarnings:" << all;
        else
            EXPECT_EQ(opened.warnings[0], c.warning);
        Loaded expected = sound;
        c.lost(expected);
        EXPECT_EQ(opened.loaded, expected);
    }
}

// Many damages at once make a long note: it comes whole, in one warning, with
// each damage told as when it is the only one.
TEST(DamagedPodVegetation, ANoteOfManyDamagesComesWhole)
{
    std::vector<uint8_t> pod = WrittenPod();
    auto setByte = [&](const std::string& entry, const std::string& text, std::size_t index, char to) {
        pod[Find(pod, entry, text) + index] = uint8_t(to);
    };
    const std::string veg = "WORLD\\HILLS.VEG";
    const std::optional<std::size_t> tree = damagedpod::FindChunk(pod, veg, "TREE");
    const std::optional<std::size_t> grass = damagedpod::FindChunk(pod, veg, "GRAS");
    ASSERT_TRUE(tree && grass);
    pod[*tree + 2] = 1;                    // 65,540 trees counted
    pod[*grass + 12 + 12 + 2] = 0;         // the second run's tile row
    setByte(veg, "clumps=3", 7, '9');      // INFO's clump count
    setByte(veg, "v.0.name=", 6, 'n');     // a class field's key
    setByte(veg, ",PINE1FAR.BIN", 0, '-'); // the comma before the far card
    setByte(veg, "model,", 4, 'm');        // a collision word
    setByte(veg, "v.1.rgb=", 2, '0');      // a class index
    setByte(veg, "g.0.entry.0=", 0, '\0'); // a zero byte
    const Span mask = EntrySpan(pod, "ART\\HILLS_V.PNG");
    pod[mask.directory + std::string("ART\\HILLS_V.PN").size()] = 'X';

    const Opened opened = Open(pod);
    const std::string note =
        "Trees and grass (WORLD\\HILLS.VEG): The vegetation file's TREE chunk counts 65,540 trees but holds "
        "4. "
        "Records that could not be used were skipped: 0 trees, 1 grass run, 1 grass clump. The vegetation "
        "file's INFO says 9 grass clumps; the file holds 3. 1 line of the planting rules could not be "
        "understood and was left out (a planting entry, a class or a mask may be missing). 1 number field of "
        "the planting rules holds more than a number and was read only as far as the number goes. The "
        "planting "
        "entry line v.0.entry.0 does not have the 15 fields an entry line is written with, so its far card "
        "or "
        "other fields may be lost. The planting entry line v.0.entry.1 holds a word the editor never writes "
        "in "
        "its collision field (\"none\", \"trunk\" or \"model\"), so it was read as \"none\". A later line of "
        "the planting rules gives v.0.rgb again and replaced the earlier one (a planting entry, a far card, "
        "a "
        "class setting or a mask may be missing). The planting rules hold a zero byte, so the line after it "
        "was not read (planting entries, far cards, classes or a mask may be missing). The planting rules "
        "name "
        "a tree mask, but the pod holds neither ART\\HILLS_V.PNG nor ART\\HILLS_V.TGA, so the track has no "
        "tree mask.";
    ASSERT_EQ(opened.warnings.size(), 1u);
    EXPECT_EQ(opened.warnings[0], note);
    EXPECT_GT(note.size(), 600u);
}

// The rule reader's counts on their own: what the writer writes counts
// nothing; comment and empty lines are no damage, and neither are the words
// of the word fields in any case, nor empty word fields.
TEST(DamagedPodVegetation, TheRuleReaderCountsWhatItPassesOver)
{
    using namespace std::string_literals;
    struct Case
    {
        std::string text;
        int notUnderstood;
        int numbersWithText;
        std::vector<std::string> entriesOffFields;
        int linesAfterZero;
        int unknownWords = 0;
        std::string firstUnknownWordKey = {};
        int firstUnknownWordField = -1;
        int repeatedKeys = 0;
        std::string firstRepeatedKey = {};
    };
    const Case cases[] = {
        {"# a comment\r\n\r\n   \r\nseed=12\r\nvMaskCRC=1A2B3C4D\r\ncorridorFt=40\r\nv.count=1\r\n"
         "v.0.rgb=1,2,3\r\nv.0.spacing=1e+06\r\nv.0.entry.0=A.BIN,3,,1.5,rot,none,0,0,0,1,shadow,35,,,"
         "crossfade\r\nv.0.entry.1=B.BIN,1,1,1,NoRot,Model,0,0,0,1,NOSHADOW,0,,FACING,NoCrossFade\r\n"
         "g.0.entry.0=C.BIN,1,1,1,,,0,0,0,1,,0,,,\r\n",
         0,
         0,
         {},
         0},
        {"no equals sign\r\nsize=3\r\nv.x.name=A\r\nv.16.name=A\r\nv.0.colour=1\r\nv.0.entry.8=A.BIN\r\n"
         "v.0.entry.x=A.BIN\r\nv.0.entry.0=,1\r\nv.0.rgb=1,2\r\n",
         9,
         0,
         {},
         0},
        {"seed=12a\r\nvMaskCRC=XYZ\r\ncorridorFt=4O\r\nv.count=1 2\r\nv.0.rgb=1,2,3x\r\nv.0.density=7%\r\n"
         "g.0.perTile=\r\nv.0.entry.0=A.BIN,3q,1,1.5,rot,none,0,0,0,1,shadow,0-FAR.BIN,,crossfade\r\n",
         0,
         9,
         {"v.0.entry.0"},
         0},
        // A comma too many, an entry of the model alone, and text after a
        // zero byte: two lines of it (white space and zero bytes are none).
        // The fields of a line whose commas are off are not taken for words.
        {"v.0.entry.1=A.BIN,1,1,1,rot,none,0,0,0,1,shadow,35,FAR.BIN,,cross,fade\r\ng.1.entry.2=B.BIN\r\n"
         "v.0.name=X\0junk\r\n\r\nv.1.name=Y\r\n \0 \r\n"s,
         0,
         0,
         {"v.0.entry.1", "g.1.entry.2"},
         2},
        // Words in every word field that are none of the field's: the first
        // line's first one is named, all five counted.
        {"g.0.entry.3=A.BIN,1,1,1,rot,nome,0,0,0,1,shadov,0,,facin,crosfade\r\n"
         "v.1.entry.0=B.BIN,1,1,1,rotate,model,0,0,0,1,shadow,0,,,crossfade\r\n",
         0,
         0,
         {},
         0,
         5,
         "g.0.entry.3",
         5},
        // Keys given again, spelt otherwise too: each later line that sets
        // something counts; the first one is named as the writer spells it.
        // Lines that set nothing replace nothing.
        {"seed=1\r\nv.0.entry.1=A.BIN\r\nv.0.rgb=1,2,3\r\nv.0.rgb=4,5\r\nv.0.entry.1=,2\r\n"
         "G.0.PERTILE=4\r\nv.0.entry.01x=B.BIN\r\nSEED=2\r\ng.00.perTile=5\r\nv.count=1\r\nv.count=2\r\n",
         2,
         0,
         {"v.0.entry.1", "v.0.entry.1"},
         0,
         0,
         "",
         -1,
         4,
         "v.0.entry.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CVegetation vegetation;
        vegetation.ResetRules();
        const RulesReading reading = ParseRules(vegetation, c.text);
        EXPECT_EQ(reading.linesNotUnderstood, c.notUnderstood);
        EXPECT_EQ(reading.numbersWithText, c.numbersWithText);
        EXPECT_EQ(reading.entriesOffFields, c.entriesOffFields);
        EXPECT_EQ(reading.linesAfterZero, c.linesAfterZero);
        EXPECT_EQ(reading.unknownWords, c.unknownWords);
        EXPECT_EQ(reading.firstUnknownWordKey, c.firstUnknownWordKey);
        EXPECT_EQ(reading.firstUnknownWordField, c.firstUnknownWordField);
        EXPECT_EQ(reading.repeatedKeys, c.repeatedKeys);
        EXPECT_EQ(reading.firstRepeatedKey, c.firstRepeatedKey);
    }
}

// The pods under tests/data warn of what they warned of before, and of nothing more.
TEST(DamagedPodVegetation, ThePodsOfTheTestDataGiveTheWarningsTheyGaveBefore)
{
    struct Case
    {
        const char* pod;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"pod-small.pod", {}},
        {"pod-short-act.pod",
         {"The palette \"ART\\GRASS.ACT\" in the pod holds 100 of the 768 bytes of a palette, so "
          "\"ART\\GRASS.RAW\" was read with the built-in palette and its colours may be wrong."}},
        // Its vegetation file came from another track without the masks it names.
        {"pod-vegetation-outside.pod",
         {"Trees and grass (WORLD\\HILLS.VEG): The planted trees lie outside the vegetation file and were "
          "not read. The planting rules name a tree mask, but the pod holds neither ART\\HILLS_V.PNG nor "
          "ART\\HILLS_V.TGA, so the track has no tree mask. The planting rules name a grass mask, but the "
          "pod "
          "holds neither ART\\HILLS_G.PNG nor ART\\HILLS_G.TGA, so the track has no grass mask."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pod);
        PodFile file;
        file.OpenBytes(podtest::ReadDataFile(c.pod));
        CTrackPOD track;
        ASSERT_TRUE(track.LoadFromPod(file, c.pod, 0)) << track.GetLoadError();
        EXPECT_EQ(track.GetLoadWarnings(), c.warnings);
    }
}
