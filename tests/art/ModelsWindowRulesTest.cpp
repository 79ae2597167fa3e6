/*
 * Checks the rules behind the models window apart from any window: which file names are accepted,
 * how slots and rows are named, how the view controls map to distances and angles, and how the
 * preview and its wireframe fit their cell. The last three tests work on real files in a temporary
 * folder. They follow a chosen model, its textures and a cab's frames into the Models and Art
 * folders, where a file already present wins over a newcomer of the same name. Those tests build
 * up state step by step, so the order of their calls matters.
 */
#include "art/ModelsWindowRules.h"

#include "platform/WinCodes.h"
#include "pod/PodNames.h"
#include "support/TriangleModelBin.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty vector, not an error, so tests that depend on a
// fixture check that it has contents.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the bytes can be read back
// as soon as this returns. The folder has to exist already.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ModelDataFile(const std::string& name)
{
    return ReadBytes(std::string(ORMEL_TEST_DATA) + "/" + name);
}

// The model gets a name and no geometry, which is enough for the rules that look only at slots and
// names.
void AddRulesModel(CTrackPOD& track, long slot, const std::string& name)
{
    auto model = std::make_unique<CTrackModel>();
    model->Reset(name);
    track.models.Set(slot, std::move(model));
}

// CheckModelFile takes the name from the path, without folder and last extension, and reports a
// refusal as text; an empty refusal means accepted. The track holds MODELS\ROCK so that the
// duplicate rule has something to meet.
TEST(ModelsWindowRules, NameRules)
{
    CTrackPOD track;
    AddRulesModel(track, 3, "MODELS\\ROCK");
    struct Case
    {
        const char* path;
        const char* name;
        // An empty string is not the same as nullptr here: the "already loaded" refusal is
        // expected to come with an empty caption.
        const char* caption; // nullptr: accepted
        std::string text;
    };
    const std::string longName = "ABCDEFGHIJKLMNOPQRS"; // 19 characters, one more than a pod name takes
    // The limit is tested on both sides: 18 letters pass and 19 are refused. The duplicate check
    // ignores case, so both rock and ROCK collide, and the message repeats the spelling of the
    // file. Only the last extension is dropped, so car.v2.bin becomes car.v2.
    const Case cases[] = {
        {"/m/tree.bin", "tree", nullptr, ""},
        {"/m/ABCDEFGHIJKLMNOPQR.BIN", "ABCDEFGHIJKLMNOPQR", nullptr, ""},
        {"/m/ABCDEFGHIJKLMNOPQRS.BIN", "ABCDEFGHIJKLMNOPQRS", "Model name too long",
         FormatNameTooLong("MODELS\\", ".BIN", longName)},
        {"/m/rock.bin", "rock", "", "Model \"rock\" already loaded."},
        {"/m/ROCK.BIN", "ROCK", "", "Model \"ROCK\" already loaded."},
        {"/m/big rock.bin", "big rock", "Load Model",
         "\"big rock.bin\": a model file name may not contain a space. Rename the file and load it again."},
        {"/m/car.v2.bin", "car.v2", nullptr, ""},
        {"/m/plain", "plain", nullptr, ""},
    };
    for (const Case& c : cases) {
        const models::ModelFileName got = models::CheckModelFile(c.path, track);
        EXPECT_EQ(got.name, c.name) << c.path;
        if (!c.caption) {
            EXPECT_TRUE(got.refusal.empty()) << c.path << ": " << got.refusal;
            continue;
        }
        EXPECT_EQ(got.caption, c.caption) << c.path;
        EXPECT_EQ(got.refusal, c.text) << c.path;
    }
    EXPECT_EQ(models::ModelSlotName("tree"), "MODELS\\TREE");
    // Slot names are upper case and cut to 31 characters: the 7 of the folder prefix leave room
    // for 24, which ends this one at X.
    EXPECT_EQ(models::ModelSlotName("abcdefghijklmnopqrstuvwxyz0123456789"),
              "MODELS\\ABCDEFGHIJKLMNOPQRSTUVWX");
}

TEST(ModelsWindowRules, RowsInSlotOrder)
{
    CTrackPOD track;
    AddRulesModel(track, 9, "MODELS\\B");
    AddRulesModel(track, 2, "MODELS\\A");
    AddRulesModel(track, 4095, "MODELS\\Z");
    // The slots were filled in the order 9, 2, 4095, so the ascending result comes from the slot
    // numbers and not from the order of insertion.
    EXPECT_EQ(models::ListedSlots(track), (std::vector<int>{2, 9, 4095}));
    EXPECT_EQ(models::RowText("MODELS\\TREE", false), "MODELS\\TREE");
    EXPECT_EQ(models::RowText("MODELS\\TREE", true), "MODELS\\TREE  (surface)");
    const std::string name(31, 'N');
    EXPECT_EQ(models::RowText(name, true), name + "  (surface)");
    // Rows end at 47 characters. The surface mark takes 11, so a name of 31 fits with it (42),
    // while a name of 40 leaves room for only 7 of them.
    EXPECT_EQ(models::RowText(std::string(40, 'N'), true), std::string(40, 'N') + "  (surf");
    EXPECT_EQ(models::RowText(std::string(60, 'X'), false).size(), 47u);
}

// The two controls run against each other: zoom 0 is the farthest distance, 600, and zoom 56 the
// nearest, 40. The pairs tested fit distance = 600 - 10 * zoom, for example 600 - 10 * 40 = 200.
TEST(ModelsWindowRules, DistanceAndZoomFollowEachOther)
{
    EXPECT_EQ(models::DistanceForZoom(56), 40);
    EXPECT_EQ(models::ZoomForDistance(40), 56);
    EXPECT_EQ(models::DistanceForZoom(0), 600);
    EXPECT_EQ(models::ZoomForDistance(600), 0);
    EXPECT_EQ(models::ZoomForDistance(200), 40);
    EXPECT_EQ(models::DistanceForZoom(40), 200);
    EXPECT_EQ(models::ClampDistance(10), 40);
    EXPECT_EQ(models::ClampDistance(900), 600);
    // A distance between two zoom steps is rounded down: (600 - 205) / 10 is 39.5 and gives 39.
    EXPECT_EQ(models::ZoomForDistance(205), 39);
    // Position 18 is the zero of the turn, and 18 positions further the model has turned by half a
    // circle.
    EXPECT_FLOAT_EQ(models::TurnDegrees(18), 0);
    EXPECT_FLOAT_EQ(models::TurnDegrees(36), 180);
    EXPECT_FLOAT_EQ(models::TiltDegrees(0), -45);
}

TEST(ModelsWindowRules, PreviewAreaIsTheLargestCentredFourByThree)
{
    struct Case
    {
        int w, h;
        models::Area area;
    };
    // The tighter side decides. For 400 x 240 the height allows 320 across, and the spare 80 puts
    // the left edge at 40; for 320 x 300 the spare 60 puts the top at 30. In 101 x 75 the one
    // spare pixel halves to 0. A 2 x 2 space still yields 8 x 6, placed at 0 and not at a negative
    // offset.
    const Case cases[] = {
        {320, 240, {0, 0, 320, 240}}, {400, 240, {40, 0, 320, 240}}, {320, 300, {0, 30, 320, 240}},
        {2, 2, {0, 0, 8, 6}},         {101, 75, {0, 0, 100, 75}},
    };
    for (const Case& c : cases) {
        const models::Area a = models::PreviewArea(c.w, c.h);
        EXPECT_EQ(a.left, c.area.left) << c.w << "x" << c.h;
        EXPECT_EQ(a.top, c.area.top) << c.w << "x" << c.h;
        EXPECT_EQ(a.width, c.area.width) << c.w << "x" << c.h;
        EXPECT_EQ(a.height, c.area.height) << c.w << "x" << c.h;
    }
}

TEST(ModelsWindowRules, WireframeOfAFixtureModelStaysInItsCell)
{
    CTrackModel model;
    ASSERT_TRUE(model.LoadFromBytes(ModelDataFile("tree-48ft.bin"), "MODELS\\TREE"));
    // The result is a list of point lists in cell pixels, so valid coordinates run from 0 to 127
    // across and from 0 to 95 down.
    const auto lines = models::WireframeLines(model, 128, 96);
    ASSERT_FALSE(lines.empty());
    // The limits start inside out, the minimum at the cell's size and the maximum at 0, so that
    // the first point replaces the minimum and the spread comes from real points.
    int minX = 128, maxX = 0, minY = 96, maxY = 0;
    for (const auto& line : lines) {
        EXPECT_GE(line.size(), 3u);
        for (const auto& [x, y] : line) {
            ASSERT_TRUE(x >= 0 && x < 128 && y >= 0 && y < 96);
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
            maxY = std::max(maxY, y);
        }
    }
    // The tall, thin tree stands up in the cell, a fair part of its height.
    EXPECT_GT(maxY - minY, 15);
    EXPECT_LT(maxX - minX, 8);
    // The wide, flat ring spreads across it.
    CTrackModel ring;
    ASSERT_TRUE(ring.LoadFromBytes(ModelDataFile("backdrop-ring.bin"), "MODELS\\RING"));
    int ringMin = 128, ringMax = 0;
    for (const auto& line : models::WireframeLines(ring, 128, 96))
        for (const auto& [x, y] : line) {
            ASSERT_TRUE(x >= 0 && x < 128 && y >= 0 && y < 96);
            ringMin = std::min(ringMin, x), ringMax = std::max(ringMax, x);
        }
    EXPECT_GT(ringMax - ringMin, 10);
    // A model without geometry gives no lines at all, so callers must cope with an empty list.
    EXPECT_TRUE(models::WireframeLines(CTrackModel{}, 128, 96).empty());
}

// A model file from a folder the project's loader does not search is kept as
// a copy in the Models folder; nothing there is ever replaced.
TEST(ModelsWindowRules, AModelFromElsewhereIsKeptInTheModelsFolder)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes that run side by side out of each other's folders, and
    // the removal clears what an earlier run under the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("ormel-keep-model-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // A local variable of this name does not get in the way of the calls below: a name in front of
    // :: is looked up among namespaces and types only.
    const fs::path models = root / "Models";
    const fs::path mine = root / "mine";
    fs::create_directories(models);
    fs::create_directories(root / "project" / "MODELS");
    auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const std::vector<uint8_t> tree = ModelDataFile("tree-48ft.bin");
    const std::vector<uint8_t> ring = ModelDataFile("backdrop-ring.bin");
    // A missing fixture would read as empty, and comparing one empty file with another would then
    // pass for a correct copy.
    ASSERT_FALSE(tree.empty());
    CTrackPOD track;
    fs::create_directories(mine);
    // The project file itself is not written; its path is enough to place the project's MODELS
    // folder beside it.
    track.sourcePath = (root / "project" / "track.oml").string();

    // A model as the windows read it: named after the file, without art to look for.
    auto keep = [&](const fs::path& path, const std::string& name) {
        // Only the slot name is set on the model. The contents that get compared come from the
        // file at the path.
        CTrackModel model;
        model.Reset(models::ModelSlotName(name));
        return models::KeepModelFileFound(track, {models.string(), ""}, path.string(), model);
    };

    // Copied, under the name the loader looks for.
    write(mine / "Tree.bin", tree);
    models::KeptModelFile kept = keep(mine / "Tree.bin", "Tree");
    EXPECT_EQ(kept.path, (models / "Tree.bin").string());
    EXPECT_TRUE(kept.refusal.empty());
    EXPECT_EQ(read(models / "Tree.bin"), tree);
    // The same file there already: used as it is.
    write(mine / "TREE.BIN", tree);
    // The names match without regard to case and the bytes are equal, so the result is the path of
    // the existing file in its own spelling, Tree.bin, and no second copy appears.
    kept = keep(mine / "TREE.BIN", "TREE");
    EXPECT_EQ(kept.path, (models / "Tree.bin").string());
    // A different file of that name: refused, the folder's file untouched.
    write(mine / "tree.bin", ring);
    kept = keep(mine / "tree.bin", "tree");
    // An empty path is the sign of a refusal; caption and refusal then carry the message for the
    // user.
    EXPECT_TRUE(kept.path.empty());
    EXPECT_EQ(kept.caption, "Model not loaded");
    EXPECT_NE(kept.refusal.find("already holds a different file named \"Tree.bin\""), std::string::npos)
        << kept.refusal;
    EXPECT_EQ(read(models / "Tree.bin"), tree);
    // A file the loader finds where it is stays there: the Models folder, the
    // MODELS folder beside the project.
    const fs::path beside = root / "project" / "MODELS";
    write(beside / "rock.bin", ring);
    kept = keep(beside / "rock.bin", "rock");
    EXPECT_EQ(kept.path, (beside / "rock.bin").string());
    kept = keep(models / "Tree.bin", "Tree");
    EXPECT_EQ(kept.path, (models / "Tree.bin").string());
    // ... unless a file of that name in the Models folder would be found first.
    write(beside / "tree.bin", ring);
    // This file lies where the loader looks, but Models comes earlier in the search and its
    // Tree.bin has other contents. Leaving the file in place would make the project load the wrong
    // model, so it is refused.
    kept = keep(beside / "tree.bin", "tree");
    EXPECT_TRUE(kept.path.empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(models))
        names.push_back(entry.path().filename().string());
    // One name in the folder covers several steps at once: rock.bin was not copied, and neither
    // the equal file nor the refused ones left anything behind.
    EXPECT_EQ(names, std::vector<std::string>{"Tree.bin"});
    fs::remove_all(root);
}

// The textures a model names that lie beside its chosen file, where the
// texture loader looks beside a file (its ART folder, the folder itself), go
// into the Art folder with it, by the same rule: what the project finds anyway
// stays where it is, and nothing in the Art folder is ever replaced.
TEST(ModelsWindowRules, AModelsTexturesBesideItAreKeptInTheArtFolder)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("ormel-keep-textures-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Unlike the helper at the top, this one creates the parent folders, so that the steps below
    // can name nested folders freely.
    auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    // Name and size together identify the files here, and a folder that does not exist counts as
    // empty.
    auto listing = [](const fs::path& folder) {
        std::map<std::string, std::uintmax_t> files;
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                files[entry.path().filename().string()] = entry.file_size();
        return files;
    };
    // A legacy pair as the game's art is: 256 x 256 indices and their palette.
    const std::vector<uint8_t> bark = ModelDataFile("farcard-tree.raw");
    const std::vector<uint8_t> barkPalette = ModelDataFile("farcard-tree.act");
    const std::vector<uint8_t> otherBark = ModelDataFile("ART/GRASS.RAW");
    // The sizes have to differ, 256 * 256 against 64 * 64, because the listings below tell the two
    // pictures apart by size.
    ASSERT_EQ(bark.size(), 65536u);
    ASSERT_EQ(otherBark.size(), 4096u);
    const std::vector<uint8_t> tree = testmodels::TriangleBinFile(0); // names "bark.raw"
    // The model is loaded from the same bytes that are written as the chosen file, so the texture
    // name it carries agrees with that file.
    CTrackModel model;
    ASSERT_TRUE(model.LoadFromBytes(tree, "MODELS\\TREE"));

    CTrackPOD track;
    track.sourcePath = (root / "project" / "track.oml").string();
    const fs::path models = root / "Models";
    const fs::path mine = root / "mine";
    fs::create_directories(models);
    fs::create_directories(root / "project");
    struct Step
    {
        const char* what;
        fs::path art;                 // the Art folder
        fs::path file;                // the model chosen
        std::vector<fs::path> beside; // the pair written beside it (bark, palette)
        std::string notCopied;        // a text texturesNotCopied holds; "" for none
        std::map<std::string, std::uintmax_t> artAfter;
        bool besideProject = false; // the same pair in the project's ART folder
    };
    // Three Art folders are filled in advance: one with the same picture, one with a different
    // picture of that name, and one with only an HD picture of that name.
    write(root / "ArtSame" / "BARK.RAW", bark);
    write(root / "ArtOther" / "Bark.raw", otherBark);
    write(root / "ArtHd" / "BARK.png", {1, 2, 3});
    // All steps share one Models folder and one project, so the order counts. The step that writes
    // into the project's ART folder has to come last, since that copy would be found for any step
    // after it. Where the same .RAW is already in the Art folder, the palette beside the model is
    // not brought over either.
    const Step steps[] = {
        {"beside the file: copied with its palette",
         root / "Art",
         mine / "a" / "tree.bin",
         {mine / "a" / "BARK.RAW", mine / "a" / "BARK.ACT"},
         "",
         {{"BARK.ACT", 768}, {"BARK.RAW", 65536}}},
        {"in the ART folder beside it, in other letters: copied",
         root / "ArtB",
         mine / "b" / "tree.bin",
         {mine / "b" / "art" / "bark.raw", mine / "b" / "art" / "bark.act"},
         "",
         {{"bark.act", 768}, {"bark.raw", 65536}}},
        {"the same file in the Art folder: used as it is",
         root / "ArtSame",
         mine / "c" / "tree.bin",
         {mine / "c" / "BARK.RAW", mine / "c" / "BARK.ACT"},
         "",
         {{"BARK.RAW", 65536}}},
        {"another file of that name in the Art folder: left as it is and named",
         root / "ArtOther",
         mine / "d" / "tree.bin",
         {mine / "d" / "BARK.RAW", mine / "d" / "BARK.ACT"},
         "\"BARK.RAW\" beside the model was not copied: the project finds another file of that name first, "
         "\"" +
             (root / "ArtOther" / "Bark.raw").string() + "\", which has been left as it is",
         {{"Bark.raw", 4096}}},
        {"an HD picture of its name, which would rebuild the copy: nothing copied, the picture named",
         root / "ArtHd",
         mine / "e" / "tree.bin",
         {mine / "e" / "BARK.RAW", mine / "e" / "BARK.ACT"},
         "\"BARK.RAW\" beside the model was not copied into the Art folder, which already holds a different "
         "file named \"BARK.png\"; that file has been left as it is.",
         {{"BARK.png", 3}}},
        {"found beside the project: stays there",
         root / "ArtEmpty",
         mine / "f" / "tree.bin",
         {mine / "f" / "BARK.RAW", mine / "f" / "BARK.ACT"},
         "",
         {},
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        fs::create_directories(step.art);
        write(step.file, tree);
        write(step.beside[0], bark);
        write(step.beside[1], barkPalette);
        if (step.besideProject)
            write(root / "project" / "ART" / "BARK.RAW", bark);
        const models::KeptModelFile kept = models::KeepModelFileFound(
            track, {models.string(), step.art.string()}, step.file.string(), model);
        // The first step copies the model, and the later ones meet an identical file there, so the
        // path is the same each time. A texture that stays behind does not refuse the model.
        EXPECT_EQ(kept.path, (models / "tree.bin").string());
        EXPECT_TRUE(kept.refusal.empty()) << kept.refusal;
        if (step.notCopied.empty()) {
            EXPECT_EQ(kept.texturesNotCopied, "");
        } else {
            EXPECT_NE(kept.texturesNotCopied.find(step.notCopied), std::string::npos)
                << kept.texturesNotCopied;
        }
        EXPECT_EQ(listing(step.art), step.artAfter);
        for (const auto& [name, size] : step.artAfter) {
            // 65536 bytes marks the bark picture, whose contents are compared in full; palettes
            // and the other files are checked by size.
            if (size == 65536) {
                EXPECT_EQ(read(step.art / name), bark) << name;
            }
        }
    }
    EXPECT_EQ(read(root / "ArtOther" / "Bark.raw"), otherBark);
    EXPECT_EQ(listing(mine / "b" / "art").size(), 2u) << "the chosen files stay";

    // Where the textures were looked for, in the loader's order, then beside the file.
    models::KeptModelFile kept = models::KeepModelFileFound(track, {models.string(), (root / "Art").string()},
                                                            (mine / "b" / "tree.bin").string(), model);
    // The Art folder comes first, then the project's ART folder and the project folder, and last
    // the two places beside the chosen file. The folder beside the model appears as "art", the way
    // it is spelled on disk.
    EXPECT_EQ(kept.textureFolders,
              (std::vector<std::string>{(root / "Art").string(), (root / "project" / "ART").string(),
                                        (root / "project").string(), (mine / "b" / "art").string(),
                                        (mine / "b").string()}));
    // The note is set by hand so that the message is tested with a known text, whatever the call
    // above reported.
    kept.texturesNotCopied = "\"BARK.RAW\" beside the model was not copied.\r\n";
    // The message is put together from three parts: the textures that failed, the folders
    // searched, and the note about what was not copied, with a blank line between them.
    models::ModelTexturesNotice notice = models::ModelTexturesMessage(kept, "    ART\\BARK.RAW\r\n");
    EXPECT_EQ(notice.caption, "Bad model textures!");
    EXPECT_EQ(notice.text, "    ART\\BARK.RAW\r\n\r\nFolders searched:\r\n    " + (root / "Art").string() +
                               "\r\n    " + (root / "project" / "ART").string() + "\r\n    " +
                               (root / "project").string() + "\r\n    " + (mine / "b" / "art").string() +
                               "\r\n    " + (mine / "b").string() +
                               "\r\n\r\n\"BARK.RAW\" beside the model was not copied.\r\n");
    // With no failed texture the folder list is dropped, the note stands alone and the caption
    // changes.
    notice = models::ModelTexturesMessage(kept, "");
    EXPECT_EQ(notice.caption, "Model textures not copied");
    EXPECT_EQ(notice.text, kept.texturesNotCopied);
    kept.texturesNotCopied.clear();
    // With neither failures nor a note the text is empty, which tells the caller that there is
    // nothing to show.
    EXPECT_TRUE(models::ModelTexturesMessage(kept, "").text.empty());

    // A model file that is refused brings no texture with it.
    write(mine / "g" / "tree.bin", ModelDataFile("backdrop-ring.bin"));
    write(mine / "g" / "BARK.RAW", bark);
    fs::create_directories(root / "ArtRefused");
    // The steps above left a tree.bin with other contents in Models, and that is what gets this
    // one refused.
    kept = models::KeepModelFileFound(track, {models.string(), (root / "ArtRefused").string()},
                                      (mine / "g" / "tree.bin").string(), model);
    EXPECT_TRUE(kept.path.empty());
    EXPECT_TRUE(listing(root / "ArtRefused").empty());
    fs::remove_all(root);
}

// The frames a cab names that lie beside a cab chosen elsewhere go with it into
// the Models folder, with the textures beside them; a file of a frame's name
// that is no model stays where it is; a cab in the Models folder brings nothing.
TEST(ModelsWindowRules, TheFramesBesideACabChosenElsewhereGoWithItIntoTheModelsFolder)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("ormel-keep-frames-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path models = root / "Models";
    const fs::path art = root / "Art";
    const fs::path mine = root / "mine";
    for (const fs::path& folder : {models, art, mine})
        fs::create_directories(folder);
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    auto files = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<uint8_t> frame = testmodels::TriangleBinFile(0); // names "bark.raw"
    WriteBytes(mine / "crushf1.bin", frame);
    WriteBytes(mine / "BARK.RAW", ModelDataFile("farcard-tree.raw"));
    WriteBytes(mine / "BARK.ACT", ModelDataFile("farcard-tree.act"));
    WriteBytes(mine / "CRUSHF2.BIN", {1, 2, 3});
    // The three names stand for three outcomes: a real model, a file of three bytes that is no
    // model, and a frame with no file at all. The last two are passed over without a message. The
    // capitals also show that crushf1.bin is found in any case.
    const std::vector<std::string> frames{"CRUSHF1.BIN", "CRUSHF2.BIN", "CRUSHF3.BIN"};
    CTrackPOD track;

    // No cab file is written in this test; the path serves to give the folder in which the frames
    // are looked for.
    EXPECT_EQ(models::KeepFramesBeside(track, {models.string(), art.string()},
                                       (mine / "crushcab.bin").string(), frames),
              "");
    // The copy keeps the spelling of the file on disk, not the capitals of the frame list, and the
    // texture pair it names goes to Art in the same call.
    EXPECT_EQ(files(models), std::vector<std::string>{"crushf1.bin"});
    EXPECT_EQ(ReadBytes(models / "crushf1.bin"), frame);
    EXPECT_EQ(files(art), (std::vector<std::string>{"BARK.ACT", "BARK.RAW"}));

    // Once more: the same files are there, nothing to say.
    EXPECT_EQ(models::KeepFramesBeside(track, {models.string(), art.string()},
                                       (mine / "crushcab.bin").string(), frames),
              "");
    // A different frame of that name is left as it is and named.
    WriteBytes(mine / "crushf1.bin", testmodels::TriangleBinFile(40));
    // A frame that differs is reported, not treated as a refusal of the cab. The text ends with a
    // line break.
    EXPECT_EQ(models::KeepFramesBeside(track, {models.string(), art.string()},
                                       (mine / "crushcab.bin").string(), frames),
              "\"crushf1.bin\" beside the model was not copied into the Models folder, which already holds a "
              "different file named \"crushf1.bin\"; that file has been left as it is and is the frame the "
              "cab uses.\r\n");
    // The frame in Models still has its first contents, although the one beside the cab has since
    // been rewritten.
    EXPECT_EQ(ReadBytes(models / "crushf1.bin"), frame);

    // A cab in the Models folder: its frames, and the textures beside them, are
    // where they are looked for.
    WriteBytes(models / "crushf3.bin", frame);
    // A new, empty Art folder is needed here because the first one already holds the bark pair,
    // and a copy made by this call would go unnoticed there.
    const fs::path otherArt = root / "OtherArt";
    fs::create_directories(otherArt);
    WriteBytes(models / "BARK.RAW", ModelDataFile("farcard-tree.raw"));
    EXPECT_EQ(models::KeepFramesBeside(track, {models.string(), otherArt.string()},
                                       (models / "crushcab.bin").string(), frames),
              "");
    EXPECT_TRUE(files(otherArt).empty());
    fs::remove_all(root);
}

} // namespace
