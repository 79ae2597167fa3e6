#include "art/ModelsWindowRules.h"

#include "platform/WinCodes.h"
#include "pod/PodNames.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <unistd.h>

namespace {

std::vector<uint8_t> ModelDataFile(const std::string& name)
{
    std::ifstream in(std::string(ORMEL_TEST_DATA) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void AddRulesModel(CTrackPOD& track, long slot, const std::string& name)
{
    auto model = std::make_unique<CTrackModel>();
    model->Reset(name);
    track.models.Set(slot, std::move(model));
}

TEST(ModelsWindowRules, NameRules)
{
    CTrackPOD track;
    AddRulesModel(track, 3, "MODELS\\ROCK");
    struct Case
    {
        const char* path;
        const char* name;
        const char* caption; // nullptr: accepted
        std::string text;
    };
    const std::string longName = "ABCDEFGHIJKLMNOPQRS"; // 19 characters, one more than a pod name takes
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
    EXPECT_EQ(models::ModelSlotName("abcdefghijklmnopqrstuvwxyz0123456789"),
              "MODELS\\ABCDEFGHIJKLMNOPQRSTUVWX");
}

TEST(ModelsWindowRules, RowsInSlotOrder)
{
    CTrackPOD track;
    AddRulesModel(track, 9, "MODELS\\B");
    AddRulesModel(track, 2, "MODELS\\A");
    AddRulesModel(track, 4095, "MODELS\\Z");
    EXPECT_EQ(models::ListedSlots(track), (std::vector<int>{2, 9, 4095}));
    EXPECT_EQ(models::RowText("MODELS\\TREE", false), "MODELS\\TREE");
    EXPECT_EQ(models::RowText("MODELS\\TREE", true), "MODELS\\TREE  (surface)");
    const std::string name(31, 'N');
    EXPECT_EQ(models::RowText(name, true), name + "  (surface)");
    EXPECT_EQ(models::RowText(std::string(40, 'N'), true), std::string(40, 'N') + "  (surf");
    EXPECT_EQ(models::RowText(std::string(60, 'X'), false).size(), 47u);
}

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
    EXPECT_EQ(models::ZoomForDistance(205), 39);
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
    const auto lines = models::WireframeLines(model, 128, 96);
    ASSERT_FALSE(lines.empty());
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
    EXPECT_TRUE(models::WireframeLines(CTrackModel{}, 128, 96).empty());
}

// A model file from a folder the project's loader does not search is kept as
// a copy in the Models folder; nothing there is ever replaced.
TEST(ModelsWindowRules, AModelFromElsewhereIsKeptInTheModelsFolder)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("ormel-keep-model-" + std::to_string(::getpid()));
    fs::remove_all(root);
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
    ASSERT_FALSE(tree.empty());
    CTrackPOD track;
    fs::create_directories(mine);
    track.sourcePath = (root / "project" / "track.oml").string();

    // Copied, under the name the loader looks for.
    write(mine / "Tree.bin", tree);
    models::KeptModelFile kept =
        models::KeepModelFileFound(track, models.string(), (mine / "Tree.bin").string(), "Tree");
    EXPECT_EQ(kept.path, (models / "Tree.bin").string());
    EXPECT_TRUE(kept.refusal.empty());
    EXPECT_EQ(read(models / "Tree.bin"), tree);
    // The same file there already: used as it is.
    write(mine / "TREE.BIN", tree);
    kept = models::KeepModelFileFound(track, models.string(), (mine / "TREE.BIN").string(), "TREE");
    EXPECT_EQ(kept.path, (models / "Tree.bin").string());
    // A different file of that name: refused, the folder's file untouched.
    write(mine / "tree.bin", ring);
    kept = models::KeepModelFileFound(track, models.string(), (mine / "tree.bin").string(), "tree");
    EXPECT_TRUE(kept.path.empty());
    EXPECT_EQ(kept.caption, "Model not loaded");
    EXPECT_NE(kept.refusal.find("already holds a different file named \"Tree.bin\""), std::string::npos)
        << kept.refusal;
    EXPECT_EQ(read(models / "Tree.bin"), tree);
    // A file the loader finds where it is stays there: the Models folder, the
    // MODELS folder beside the project.
    const fs::path beside = root / "project" / "MODELS";
    write(beside / "rock.bin", ring);
    kept = models::KeepModelFileFound(track, models.string(), (beside / "rock.bin").string(), "rock");
    EXPECT_EQ(kept.path, (beside / "rock.bin").string());
    kept = models::KeepModelFileFound(track, models.string(), (models / "Tree.bin").string(), "Tree");
    EXPECT_EQ(kept.path, (models / "Tree.bin").string());
    // ... unless a file of that name in the Models folder would be found first.
    write(beside / "tree.bin", ring);
    kept = models::KeepModelFileFound(track, models.string(), (beside / "tree.bin").string(), "tree");
    EXPECT_TRUE(kept.path.empty());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(models))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Tree.bin"});
    fs::remove_all(root);
}

} // namespace
