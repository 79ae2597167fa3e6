// Writes small seed inputs for the fuzz targets that tests/data has no files
// for: each section of the sample projects as its own writer gives it, the
// sample pictures with the choice byte their targets take, small pictures,
// models, version records, and the Kestrav clone's situation and level files.
// Usage: SeedMaker <tests/data> <out>; the seeds go to <out>/<Target>/. A seed
// for a target that takes a choice byte first carries that byte.

#include "art/PngWriter.h"
#include "platform/ByteReader.h"
#include "platform/DibFile.h"
#include "pod/VersionRecord.h"
#include "track/CourseList.h"
#include "track/GroundBox.h"
#include "track/HeightMap.h"
#include "track/HeightmapTransfer.h"
#include "track/PascalString.h"
#include "track/TerrainFiles.h"
#include "track/TextureEntry.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "track/TruckEntry.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

fs::path g_out;
int g_written = 0;

void Seed(const std::string& target, const std::string& name, const Bytes& bytes, int choice = -1)
{
    fs::create_directories(g_out / target);
    std::ofstream out(g_out / target / name, std::ios::binary | std::ios::trunc);
    if (choice >= 0)
        out.put(static_cast<char>(choice));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++g_written;
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Le32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Le32At(Bytes& out, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}
void Be32(Bytes& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}
void Be16(Bytes& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// The sections of one sample project, each through its own writer.
void SeedsFromProject(const fs::path& path)
{
    CTrackPOD track;
    if (!track.LoadBinary(path)) {
        std::cerr << "seed project not loaded: " << path << '\n';
        return;
    }
    const std::string stem = path.stem().string();
    const int version = std::stoi(stem.substr(stem.find("-v") + 2));
    const int sizeBit = track.GetWorldCells() == 512 ? 1 : 0;
    const bool version6 = track.version6;

    auto emit = [&](const std::string& target, auto&& write, int choice = -1) {
        platform::ByteWriter out;
        write(out);
        if (out.Size() > 0)
            Seed(target, stem + "-" + std::to_string(choice & 0xFF), out.Bytes(), choice);
    };

    emit("GroundPatternFuzz", [&](auto& out) { track.WriteGroundPatternChunk(out); });
    emit("RoadNetworkFuzz", [&](auto& out) { track.GetRoadNetwork().Write(out, PieceNameLookup()); }, sizeBit);
    emit("LakeRecordFuzz", [&](auto& out) { track.lakes.Write(out); }, sizeBit);
    emit("LakeRecordFuzz", [&](auto& out) { track.lakes.WriteStoredMap(out); }, sizeBit | 2);
    emit("WaterfallRecordFuzz", [&](auto& out) { track.waterfalls.Write(out); }, sizeBit);
    emit("WallRecordFuzz", [&](auto& out) { track.walls.Write(out); }, sizeBit);
    const int form = version6 ? kHeightsBlockVersion6 : kHeightsBlockClassic;
    emit("TerrainRecordFuzz", [&](auto& out) {
        WriteProjectRecord(track.terrain, out);
        WriteHeights16Block(track.terrain, out, form);
    }, sizeBit | (version6 ? 4 : 0));
    emit("TerrainFilesFuzz", [&](auto& out) { WriteHeightFile(track.terrain, out); }, sizeBit);
    emit("TerrainFilesFuzz", [&](auto& out) { WriteTileMapFile(track.terrain, out); }, sizeBit | 4);
    emit("TerrainFilesFuzz", [&](auto& out) { WriteCellRecordsFile(track.terrain, out); }, sizeBit | 6);
    emit("TrackObjectFuzz", [&](auto& out) {
        for (std::size_t i = 0; i < track.objects.Capacity() && out.Size() < 4000; ++i)
            if (const TrackObject* object = track.objects.Get(static_cast<long>(i)))
                object->Write(out, version);
    }, version - 1);
    emit("TextureSectionFuzz", [&](auto& out) { WriteTerrainTextureSection(out, track); }, version - 1);
    emit("CourseSectionFuzz", [&](auto& out) { WriteCoursesSection(out, track); });
    emit("TruckSectionFuzz", [&](auto& out) { WriteTrucks(out, track); });
    emit("GroundBoxSectionFuzz", [&](auto& out) { WriteGroundBoxSection(out, version, track); },
         (version - 1) | (version6 && sizeBit ? 0x80 : 0));
    emit("TextureAnimationFuzz", [&](auto& out) { track.textureAnimations.Write(out); });
    emit("PaletteActFuzz", [&](auto& out) { track.palette.WriteAct(out); });
    emit("SoundEntryFuzz", [&](auto& out) {
        for (std::size_t i = 0; i < track.sounds.Capacity(); ++i)
            if (const SoundEntry* sound = track.sounds.Get(static_cast<long>(i))) {
                WritePascalString(out, sound->GetName());
                out.WriteU32(static_cast<uint32_t>(sound->GetDataSize()));
                out.WriteU32(sound->flags);
                sound->WriteData(out);
            }
    });
    std::vector<uint8_t> water;
    if (track.lakes.BuildWaterFile(water))
        Seed("LakesFileFuzz", stem, water, sizeBit);
    VersionRecordOptions options;
    options.heightMapName = "TERRAIN.PNG";
    options.heightStep = version6 ? 8 : 0;
    const std::string record = BuildVersionRecord(track, options);
    Seed("VersionRecordFuzz", stem, Bytes(record.begin(), record.end()));
}

// A TGA: 18-byte header, then the pixels as given (bottom row first).
Bytes Tga(uint8_t type, int width, int height, uint8_t bits, const Bytes& pixels, uint8_t descriptor = 0)
{
    Bytes out = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(width >> 8));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(static_cast<uint8_t>(height >> 8));
    out.push_back(bits);
    out.push_back(descriptor);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes Png(int width, int height, int bitDepth, PngColour colour)
{
    const int channels = colour == PngColour::Rgb ? 3 : colour == PngColour::Rgba ? 4 : colour == PngColour::GreyAlpha ? 2 : 1;
    const int rowBytes = width * channels * bitDepth / 8;
    auto png = EncodePaethPng(width, height, bitDepth, colour, [&](int y, std::span<uint8_t> row) {
        for (int x = 0; x < rowBytes; ++x)
            row[static_cast<std::size_t>(x)] = static_cast<uint8_t>(x * 7 + y * 13);
    });
    return png ? *png : Bytes();
}

void PictureSeeds()
{
    auto pattern = [](std::size_t n) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<uint8_t>(i * 31 + i / 7);
        return b;
    };
    Bytes rle;
    for (int i = 0; i < 32; ++i) { // 32 rows of one 32-pixel run
        rle.push_back(0x80 | 31);
        rle.insert(rle.end(), {static_cast<uint8_t>(i * 8), 40, 200});
    }
    const std::vector<std::pair<std::string, Bytes>> pictures = {
        {"rgb32.png", Png(32, 32, 8, PngColour::Rgb)},
        {"rgba64.png", Png(64, 64, 8, PngColour::Rgba)},
        {"grey32.png", Png(32, 32, 8, PngColour::Grey)},
        {"grey16.png", Png(16, 16, 16, PngColour::Grey)},
        {"rgb32.tga", Tga(2, 32, 32, 24, pattern(32 * 32 * 3))},
        {"rgba32.tga", Tga(2, 32, 32, 32, pattern(32 * 32 * 4), 0x28)},
        {"grey32.tga", Tga(3, 32, 32, 8, pattern(32 * 32))},
        {"rle32.tga", Tga(10, 32, 32, 24, rle)},
    };
    for (const auto& [name, bytes] : pictures) {
        Seed("ImageDecodeFuzz", name + "-rgb", bytes, 0);
        Seed("ImageDecodeFuzz", name + "-rgba", bytes, 3);
        Seed("ImageDecodeFuzz", name + "-grey", bytes, 4);
        Seed("ImageHeaderFuzz", name, bytes);
        Seed("LegacyArtFuzz", name, bytes, 0);
        Seed("EnlargeImageFuzz", name, bytes);
        Seed("VegetationMaskFuzz", name, bytes);
        Seed("DetailMaskFuzz", name, bytes, 0);
        Bytes sized{6};
        sized.insert(sized.end(), bytes.begin(), bytes.end());
        Seed("CellWashMaskFuzz", name, sized);
    }
    // Height maps the size of a world: 256 points a side, 8- and 16-bit grey.
    Seed("HeightmapImageFuzz", "grey8-256.png", Png(256, 256, 8, PngColour::Grey), 0);
    Seed("HeightmapImageFuzz", "grey16-256.png", Png(256, 256, 16, PngColour::Grey), 2);
    Seed("HeightmapImageFuzz", "grey8-256.tga", Tga(3, 256, 256, 8, pattern(256 * 256)), 4);
    Seed("HeightmapImageFuzz", "grey8-512.png", Png(512, 512, 8, PngColour::Grey), 1);
    // The clipboard's terrain bitmap of a 256 world.
    {
        CTerrainGrid grid;
        if (const auto bitmap = BuildTerrainBitmap(grid, false))
            Seed("TerrainBitmapFuzz", "terrain-256.dib", Bytes(bitmap->begin(), bitmap->end()), 0);
        // The same as the clipboard's bitmap file.
        if (const auto bitmap = BuildTerrainBitmap(grid, false))
            Seed("DibFileFuzz", "terrain-256.bmp", platform::BmpFileFromDib(*bitmap));
    }
    // Track pictures: an 8-bit bitmap file, a 24-bit DIB, a 32-bit DIB with
    // masks and a stock icon reference; music files by their first bytes.
    {
        Bytes dib8(40 + 1024 + 8 * 6, 0);
        Le32At(dib8, 0, 40);
        Le32At(dib8, 4, 8);
        Le32At(dib8, 8, 6);
        dib8[12] = 1;
        dib8[14] = 8;
        Bytes file = {'B', 'M'};
        Le32(file, static_cast<uint32_t>(14 + dib8.size()));
        Le32(file, 0);
        Le32(file, 1078);
        file.insert(file.end(), dib8.begin(), dib8.end());
        Seed("TrackPictureFuzz", "photo8.bmp", file, 8 | 4);
        Seed("TrackPictureFuzz", "icon8.dib", dib8, 1 | 4);
        Bytes dib24(40 + 12 * 3, 0);
        Le32At(dib24, 0, 40);
        Le32At(dib24, 4, 3);
        Le32At(dib24, 8, static_cast<uint32_t>(-3));
        dib24[12] = 1;
        dib24[14] = 24;
        Seed("TrackPictureFuzz", "art24.dib", dib24, 0);
        Bytes dib32(40 + 12 + 16, 0);
        Le32At(dib32, 0, 40);
        Le32At(dib32, 4, 2);
        Le32At(dib32, 8, 2);
        dib32[12] = 1;
        dib32[14] = 32;
        dib32[16] = 3;
        Le32At(dib32, 40, 0xFF0000);
        Le32At(dib32, 44, 0xFF00);
        Le32At(dib32, 48, 0xFF);
        Seed("TrackPictureFuzz", "art32.dib", dib32, 16);
        Seed("ClipboardBitmapFuzz", "art24.dib", dib24);
        Seed("ClipboardBitmapFuzz", "art32.dib", dib32);
        Seed("ClipboardBitmapFuzz", "icon8.dib", dib8);
        Bytes stock(32, 0);
        const std::string name = "TNRALLY.BMP";
        std::copy(name.begin(), name.end(), stock.begin());
        stock[31] = 1;
        Seed("TrackPictureFuzz", "stock.ref", stock, 1 | 4);
        const Bytes wav = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'A', 'V', 'E'};
        Seed("MusicFileFuzz", "music.wav", wav);
        Bytes ogg = {'O', 'g', 'g', 'S'};
        ogg.resize(28, 0);
        for (uint8_t b : {uint8_t(1), uint8_t('v'), uint8_t('o'), uint8_t('r'), uint8_t('b'), uint8_t('i'), uint8_t('s')})
            ogg.push_back(b);
        Seed("MusicFileFuzz", "music.ogg", ogg);
        const std::string reference = std::string("MUSIC\\FARM.WAV") + std::string(6, '\0');
        Seed("MusicFileFuzz", "stock.ref", Bytes(reference.begin(), reference.end()));
    }
    // Legacy art: the .RAW length choice (1: 4,096 bytes), the .ACT choice
    // (bit 1: written; odd: 768 bytes, else its own length), the .ACT bytes, the indices.
    for (const uint8_t act : {uint8_t(3), uint8_t(102), uint8_t(0)}) {
        Bytes art = {1, act};
        const Bytes rest = pattern(768 + 64 * 64);
        art.insert(art.end(), rest.begin(), rest.end());
        Seed("LegacyRawFuzz", "raw64-act" + std::to_string(act), art);
    }
}

// .BIN: magnify, three vertices, a texture, a textured face, an untextured face, the end.
Bytes TriangleModelSeed()
{
    Bytes bin;
    Le32(bin, 20);
    Le32(bin, 65535);
    Le32(bin, 2);
    Le32(bin, 0);
    Le32(bin, 3);
    for (uint32_t v : {0u, 0u, 0u, 64u, 0u, 0u, 0u, 64u, 0u})
        Le32(bin, v);
    Le32(bin, 13);
    Le32(bin, 0);
    const char texture[16] = "bark.raw";
    bin.insert(bin.end(), texture, texture + 16);
    Le32(bin, 14);
    Le32(bin, 3);
    for (int i = 0; i < 4; ++i)
        Le32(bin, 0);
    for (uint32_t p : {0u, 0u, 0u, 1u, 64u << 16, 0u, 2u, 0u, 64u << 16})
        Le32(bin, p);
    Le32(bin, 25);
    Le32(bin, 3);
    for (int i = 0; i < 4; ++i)
        Le32(bin, 0);
    for (uint32_t index : {0u, 1u, 2u})
        Le32(bin, index);
    Le32(bin, 0);
    return bin;
}

void ModelSeeds()
{
    const Bytes bin = TriangleModelSeed();
    Seed("ModelFuzz", "triangle.bin", bin);

    // LWOB: points, one surface with a colour, one triangle.
    Bytes body = {'L', 'W', 'O', 'B'};
    auto chunk = [&](const char* tag, const Bytes& data) {
        body.insert(body.end(), tag, tag + 4);
        Be32(body, static_cast<uint32_t>(data.size()));
        body.insert(body.end(), data.begin(), data.end());
    };
    Bytes points;
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        Be32(points, std::bit_cast<uint32_t>(f));
    chunk("PNTS", points);
    chunk("SRFS", {'R', 'E', 'D', 0});
    Bytes surface = {'R', 'E', 'D', 0, 'C', 'O', 'L', 'R'};
    Be16(surface, 4);
    surface.insert(surface.end(), {255, 0, 0, 0});
    chunk("SURF", surface);
    Bytes pols;
    Be16(pols, 3);
    Be16(pols, 0);
    Be16(pols, 1);
    Be16(pols, 2);
    Be16(pols, 1);
    chunk("POLS", pols);
    Bytes lwob = {'F', 'O', 'R', 'M'};
    Be32(lwob, static_cast<uint32_t>(body.size()));
    lwob.insert(lwob.end(), body.begin(), body.end());
    Seed("ModelFuzz", "triangle.lwo", lwob);
}

struct PodItem
{
    std::string name;
    Bytes bytes;
};

// A pod of the items in order: the u32 count, an 80-byte label, 40-byte
// entries of a 32-byte name, size and offset, then the data.
Bytes MakeSeedPod(const std::vector<const PodItem*>& order)
{
    Bytes pod;
    Le32(pod, static_cast<uint32_t>(order.size()));
    pod.resize(84, 0);
    uint32_t offset = static_cast<uint32_t>(84 + 40 * order.size());
    for (const PodItem* item : order) {
        Bytes name(item->name.begin(), item->name.end());
        name.resize(32, 0);
        pod.insert(pod.end(), name.begin(), name.end());
        Le32(pod, static_cast<uint32_t>(item->bytes.size()));
        Le32(pod, offset);
        offset += static_cast<uint32_t>(item->bytes.size());
    }
    for (const PodItem* item : order)
        pod.insert(pod.end(), item->bytes.begin(), item->bytes.end());
    return pod;
}

// Pods whose first entry is one of the golden level files (the level file,
// its texture list, types and animations, each first in turn, as the target
// reads the first entry as each of them), with the other files, one texture
// and a palette cut short.
void LevelPodSeeds(const fs::path& data)
{
    const std::vector<PodItem> items = {
        {"LEVELS\\HILLS.LVL", ReadFile(data / "level-hills.lvl")},
        {"DATA\\HILLS.TEX", ReadFile(data / "level-hills.tex")},
        {"DATA\\HILLS.TTY", ReadFile(data / "level-hills.tty")},
        {"DATA\\HILLS.ANI", ReadFile(data / "level-hills.ani")},
        {"ART\\GRASS.RAW", Bytes(32 * 32, 9)},
        {"ART\\ROCK.RAW", Bytes(64 * 64, 3)},
        {"ART\\ROCK.ACT", Bytes(100, 1)},
    };
    static const char* const kSeedNames[] = {"hills-level.pod", "hills-tex.pod", "hills-tty.pod",
                                             "hills-ani.pod"};
    for (std::size_t first = 0; first < std::size(kSeedNames); ++first) {
        std::vector<const PodItem*> order = {&items[first]};
        for (std::size_t i = 0; i < items.size(); ++i)
            if (i != first)
                order.push_back(&items[i]);
        Seed("LevelFileFuzz", kSeedNames[first], MakeSeedPod(order));
    }
}

// Pods whose first entry is the golden MTM2 situation file with its box's
// sounds named after the pod's sound entries, once whole and once with a NUL
// in the impact sound's name, for the reader's sound names and the pod's
// sounds a damaged one is matched with.
void SituationPodSeeds(const fs::path& data)
{
    const Bytes golden = ReadFile(data / "situation-mtm2.si2");
    std::string text(golden.begin(), golden.end());
    const std::string none = "@sound effect entries\r\nNULL.WAV\r\nNULL.WAV\r\n";
    const std::size_t at = text.find(none);
    if (at == std::string::npos)
        return;
    for (const bool damaged : {false, true}) {
        std::string named = "@sound effect entries\r\nHORN.WAV\r\nBOOM.WAV\r\n";
        if (damaged)
            named[named.find("HORN")] = '\0';
        std::string file = text;
        file.replace(at, none.size(), named);
        const std::vector<PodItem> items = {{"WORLD\\SEED.SI2", Bytes(file.begin(), file.end())},
                                            {"SOUND\\HORN.WAV", Bytes(12, 1)},
                                            {"SOUND\\BOOM.WAV", Bytes(12, 2)}};
        Seed("SituationFileFuzz", damaged ? "sounds-damaged.pod" : "sounds.pod",
             MakeSeedPod({&items[0], &items[1], &items[2]}));
    }
}

// A pod whose situation file holds a Top-Crush naming its base and a cab
// whose frames the pod holds in part: the cab's first frame is there, its
// second is not; once more with the cab's second frame name damaged.
void TopCrushPodSeeds(const fs::path& data, const Bytes& frame)
{
    const Bytes golden = ReadFile(data / "situation-mtm2.si2");
    std::string text(golden.begin(), golden.end());
    const std::string plain = "modelName\r\nCRUSH.BIN\r\ncabModelName\r\nNULL\r\n";
    const std::size_t at = text.find(plain);
    if (at == std::string::npos)
        return;
    text.replace(at, plain.size(), "modelName\r\nCRUSHBASE.BIN\r\ncabModelName\r\nCRUSHCAB.BIN\r\n");
    for (const bool damaged : {false, true}) {
        // A keyframe file: its header, then the frame names, 16 bytes each.
        Bytes cab;
        for (uint32_t word : {32u, 0u, 2u, 0u, 0u, 0u})
            Le32(cab, word);
        for (std::string name : {"CRUSHF1.BIN", "CRUSHF2.BIN"}) {
            if (damaged && name == "CRUSHF2.BIN")
                name[3] = '\0';
            name.resize(16, '\0');
            cab.insert(cab.end(), name.begin(), name.end());
        }
        const std::vector<PodItem> items = {{"WORLD\\SEED.SI2", Bytes(text.begin(), text.end())},
                                            {"MODELS\\CRUSHCAB.BIN", cab},
                                            {"MODELS\\CRUSHF1.BIN", frame},
                                            {"MODELS\\CRUSHBASE.BIN", frame}};
        Seed("SituationFileFuzz", damaged ? "topcrush-damaged.pod" : "topcrush.pod",
             MakeSeedPod({&items[0], &items[1], &items[2], &items[3]}));
    }
}

// The golden MTM2 situation file as a user leaves it after a text editor:
// empty lines (of either line end, and of blanks and a tab) where values
// belong, blanks and tabs around names, the stadium turned on with a blank
// after its comma, and the first truck's file cut by a CR. Edits whose lines
// the file does not hold are left out.
std::string HandEditedSituation(std::string text)
{
    const auto edit = [&text](const std::string& from, const std::string& to) {
        if (const std::size_t at = text.find(from); at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    edit("stadiumFlag,stadiumModelName\r\n0,none\r\n", "stadiumFlag,stadiumModelName\r\n1, ARENA.BIN \r\n");
    edit("backdropModelName\r\nSKY.BIN", "backdropModelName\r\n\tSKY.BIN");
    edit("priority\r\n1\r\n", "priority\r\n\r\n \t\r\n1\r\n");
    edit("model\r\nRAMP.BIN\r\n", "model\r\n\n RAMP.BIN\t\r\n");
    edit("modelName\r\nCRUSH.BIN\r\n", "modelName\r\nCRUSH.BIN \r\n");
    if (const std::size_t label = text.find("truckFile\r\n"); label != std::string::npos) {
        const std::size_t end = text.find("\r\n", label + 11);
        if (end != std::string::npos && end > label + 11)
            text[end - 1] = '\r';
    }
    return text;
}

// Pods whose first entry is that hand-edited file, with CR LF line ends and
// with line feeds alone, holding the models it names.
void HandEditedPodSeeds(const fs::path& data, const Bytes& model)
{
    const Bytes golden = ReadFile(data / "situation-mtm2.si2");
    const std::string edited = HandEditedSituation(std::string(golden.begin(), golden.end()));
    for (const bool lineFeeds : {false, true}) {
        std::string file = edited;
        if (lineFeeds)
            for (std::size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at))
                file.erase(at, 1);
        const std::vector<PodItem> items = {{"WORLD\\SEED.SI2", Bytes(file.begin(), file.end())},
                                            {"MODELS\\ARENA.BIN", model},
                                            {"MODELS\\RAMP.BIN", model},
                                            {"MODELS\\CRUSH.BIN", model},
                                            {"MODELS\\SKY.BIN", model}};
        Seed("SituationFileFuzz", lineFeeds ? "hand-edited-lf.pod" : "hand-edited.pod",
             MakeSeedPod({&items[0], &items[1], &items[2], &items[3], &items[4]}));
    }
}

// Inputs of the Kestrav clone's target, in its form: the choice byte (odd:
// .SI3), the situation file's length (two bytes, low first), the situation
// file, the level file. The sample situation files (the MTM2 one as a text
// editor leaves it), each as a .SIT and as a .SI3, with their first line naming the target's level file F.LVL, and the
// sample level file naming the target's data files F.RAW, F.CLR, F.TEX, F.LTE.
void KestravCloneSeeds(const fs::path& data)
{
    const Bytes levelBytes = ReadFile(data / "level-hills.lvl");
    std::string level(levelBytes.begin(), levelBytes.end());
    for (std::size_t at = 0; (at = level.find("hills.", at)) != std::string::npos;)
        level.replace(at, 5, "f");
    for (const char* sample : {"situation-mtm1.sit", "situation-v6.si3", "situation-mtm2.si2"}) {
        const Bytes situationBytes = ReadFile(data / sample);
        std::string situation(situationBytes.begin(), situationBytes.end());
        // The MTM2 sample comes as a text editor leaves it.
        const bool edited = std::string_view(sample).ends_with(".si2");
        if (edited)
            situation = HandEditedSituation(situation);
        const std::size_t lineEnd = situation.find("\r\n");
        if (lineEnd == std::string::npos || situation.size() > 0xFFFF || level.empty()) {
            std::cerr << "seed situation file not usable: " << sample << '\n';
            continue;
        }
        situation.replace(0, lineEnd, "F.lvl");
        for (const int si3 : {0, 1}) {
            Bytes input = {static_cast<uint8_t>(si3), static_cast<uint8_t>(situation.size()),
                           static_cast<uint8_t>(situation.size() >> 8)};
            input.insert(input.end(), situation.begin(), situation.end());
            input.insert(input.end(), level.begin(), level.end());
            Seed("KestravCloneFuzz",
                 fs::path(sample).stem().string() + (edited ? "-hand-edited" : "") + (si3 ? "-as.si3" : "-as.sit"),
                 input);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: SeedMaker <tests/data> <out>\n";
        return 2;
    }
    const fs::path data = argv[1];
    g_out = argv[2];
    for (const auto& entry : fs::directory_iterator(data)) {
        const fs::path& path = entry.path();
        const std::string ext = path.extension().string();
        if (ext == ".oml")
            SeedsFromProject(path);
        else if (ext == ".veg") {
            Seed("VegetationFileFuzz", path.filename().string(), ReadFile(path), 0);
            const Bytes bytes = ReadFile(path);
            // The rule text is the file's RULE chunk; the whole file still gives the parser words.
            Seed("VegetationRulesFuzz", path.filename().string(), bytes);
        } else if (ext == ".wtr")
            Seed("LakesFileFuzz", path.filename().string(), ReadFile(path), 0);
        else if (ext == ".wfl")
            Seed("WaterfallsFileFuzz", path.filename().string(), ReadFile(path), 0);
        else if (ext == ".png") {
            // Pictures the editor wrote (a pod's heights PNG): for every decoder that takes them.
            const Bytes bytes = ReadFile(path);
            const std::string name = path.filename().string();
            Seed("HeightmapImageFuzz", name, bytes, 0);
            Seed("PodHeightsFuzz", name, bytes);
            Seed("ImageDecodeFuzz", name + "-rgb", bytes, 0);
            Seed("ImageDecodeFuzz", name + "-grey", bytes, 4);
            Seed("EnlargeImageFuzz", name, bytes);
            Seed("ImageHeaderFuzz", name, bytes);
        }
    }
    const std::string rules = "seed=7\ncorridor=40\nmargin=8\nlayer0=TREE1,3,0.8,1.2,0,1\nlayer1=GRASS,1,1,1,0,0\n";
    Seed("VegetationRulesFuzz", "rules.txt", Bytes(rules.begin(), rules.end()));
    {
        // Two sound records: a counted name, the data size, the flags, the data.
        platform::ByteWriter out;
        for (const char* name : {"SOUND\\boom.wav", "SOUND\\hum.wav"}) {
            WritePascalString(out, name);
            out.WriteU32(12);
            out.WriteU32(1);
            out.WriteBytes(std::span(reinterpret_cast<const uint8_t*>("RIFF....WAVE"), 12));
        }
        Seed("SoundEntryFuzz", "two-sounds", out.Bytes());
    }
    PictureSeeds();
    ModelSeeds();
    LevelPodSeeds(data);
    SituationPodSeeds(data);
    TopCrushPodSeeds(data, TriangleModelSeed());
    HandEditedPodSeeds(data, TriangleModelSeed());
    KestravCloneSeeds(data);
    std::cout << "seeds written: " << g_written << '\n';
    return 0;
}
