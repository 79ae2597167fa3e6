// What the user chose survives the way through a pod and back: a track written
// with Write POD, opened with View POD, made editable with Edit This Track,
// then written again, or saved and reopened after the program starts anew.
// Every step runs through the frame's commands, answered by scripted prompts.

#include "RunningApp.h"
#include "app/ComponentsDlg.h"
#include "app/FrameSink.h"
#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "art/ModelsWindowRules.h"
#include "art/PngWriter.h"
#include "art/ui/ObjectsDlg.h"
#include "atmosphere/ui/ObjectPropertiesDlg.h"
#include "platform/NumberText.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "pod/GzDataFile.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"
#include "support/MessageBoxLines.h"
#include "support/ScriptedPrompts.h"
#include "track/MusicChoice.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "view/ModelBytes.h"
#include "view/OrmelView.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest/QTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr int kTrackComponentsCommand = 32791;
constexpr int kExtractModelsAndArtCommand = 32832;

struct QuietSink : FrameSink
{
    void Notify(int, std::intptr_t) override {}
    void NotifySelectionRect(int*) override {}
    void NotifyTextureName(const std::string&) override {}
};

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> DataFile(const std::string& name)
{
    return ReadAll(fs::path(ORMEL_TEST_DATA) / name);
}

// The sample far-card tree at path, its texture and palette beside it.
void WriteTreeWithTexture(const fs::path& path)
{
    WriteAll(path, DataFile("farcard-tree.bin"));
    WriteAll(path.parent_path() / "VDEB239C1.RAW", DataFile("farcard-tree.raw"));
    WriteAll(path.parent_path() / "VDEB239C1.ACT", DataFile("farcard-tree.act"));
}

// Puts at path a file that nobody can read, whatever the permission bits
// (the tests may run as root): a socket. It is made under a short name, as a
// socket's path has room for 107 characters, and moved into place.
void MakeUnreadable(const fs::path& path)
{
    const fs::path made = fs::temp_directory_path() / ("ormel-" + std::to_string(::getpid()) + ".sock");
    fs::remove(made);
    fs::remove(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(made.string().size(), sizeof(address.sun_path));
    std::copy_n(made.string().c_str(), made.string().size() + 1, address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    const int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(socket);
    ASSERT_EQ(bound, 0);
    fs::rename(made, path);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(std::ifstream(path, std::ios::binary).is_open());
}

uint32_t U32(const std::vector<uint8_t>& b, std::size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// An entry's bytes, found in the directory as the game lays it out: u32 count,
// an 80-byte label, then 40-byte entries of a 32-byte name, size and offset.
std::optional<std::vector<uint8_t>> PodEntryBytes(const fs::path& pod, const std::string& name)
{
    const std::vector<uint8_t> bytes = ReadAll(pod);
    if (bytes.size() < 84)
        return std::nullopt;
    for (uint32_t i = 0; i < U32(bytes, 0) && 84 + 40 * (std::size_t(i) + 1) <= bytes.size(); ++i) {
        const std::size_t at = 84 + 40 * std::size_t(i);
        std::string entry;
        for (std::size_t c = 0; c < 32 && bytes[at + c]; ++c)
            entry += char(bytes[at + c]);
        const uint32_t size = U32(bytes, at + 32);
        const uint32_t offset = U32(bytes, at + 36);
        if (entry == name && uint64_t(offset) + size <= bytes.size())
            return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size);
    }
    return std::nullopt;
}

// Line n (from 1) of the pod's level file of the world.
std::string LevelLine(const fs::path& pod, const std::string& world, int n)
{
    const std::optional<std::vector<uint8_t>> level = PodEntryBytes(pod, "LEVELS\\" + world + ".LVL");
    if (!level)
        return "(no level file " + world + ")";
    const std::string text(level->begin(), level->end());
    std::size_t start = 0;
    for (int i = 1; i < n && start != std::string::npos; ++i) {
        start = text.find("\r\n", start);
        if (start != std::string::npos)
            start += 2;
    }
    if (start == std::string::npos)
        return "(no line " + std::to_string(n) + ")";
    return text.substr(start, text.find("\r\n", start) - start);
}

std::vector<std::array<int32_t, 3>> Vertices(const CTrackModel& model)
{
    std::vector<std::array<int32_t, 3>> out;
    for (int i = 0; i < model.GetVertexCount(); ++i)
        if (const ModelVertex* v = model.GetVertex(i))
            out.push_back({v->x, v->y, v->z});
    return out;
}

std::vector<std::array<int32_t, 3>> VerticesOf(const std::string& dataFile)
{
    CTrackModel model;
    EXPECT_TRUE(model.LoadFromBytes(DataFile(dataFile), "MODELS\\PROBE"));
    return Vertices(model);
}

class EditedPodKeepsWork : public ::testing::Test, public RunningApp
{
protected:
    void SetUp() override
    {
        pods = fs::temp_directory_path() / ("ormel-editedpod-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(pods);
        fs::create_directories(pods);
        ASSERT_TRUE(StartIn(pods / "writer", false));
    }
    void TearDown() override
    {
        app.reset();
        std::error_code ec;
        fs::remove_all(pods, ec);
    }

    // The program ended and started in a folder of its own, with empty Art and Models.
    bool StartElsewhere(const fs::path& programFolder)
    {
        app.reset();
        return StartIn(programFolder, false);
    }
    COrmelDoc& Doc() { return *app->Document(); }
    void Run(int command) { app->Frame()->Router().Execute(command); }

    // Everything Write POD asks of a track, and a sun of its own.
    void Complete()
    {
        CTrackPOD& track = Doc().track;
        track.SetTrackName("Keep Me");
        track.music = MakeBlob(MakeStockMusicReference("FARM"));
        auto grass = std::make_unique<TextureEntry>();
        const std::vector<uint8_t> pixels(64 * 64, 40);
        grass->Set("ART\\GRASS.RAW", 64, 64, pixels.data());
        track.terrainTextures.Set(0, std::move(grass));
        // A backdrop of no facets, so that it names no texture.
        std::vector<uint8_t> sky(64, 0);
        sky[0] = 20;
        auto backdrop = std::make_unique<CTrackModel>();
        ASSERT_TRUE(backdrop->LoadFromBytes(sky, "MODELS\\SKY.BIN"));
        track.backdropModel = std::move(backdrop);
        track.mainCourse.InsertSegment(0);
        for (std::unique_ptr<CourseList>& course : track.extendedCourses) {
            course = std::make_unique<CourseList>();
            course->InsertSegment(0);
        }
        auto checkpoint = std::make_unique<TrackObject>();
        checkpoint->type = kObjectCheckpoint;
        track.objects.Set(0, std::move(checkpoint));
        track.lighting.sun = SunVector{-1000, -40000, 2000};
        track.lighting.ambient = 20000;
    }

    void WritePod(const fs::path& target)
    {
        ScriptedPrompts prompts;
        prompts.ExpectSaveFile(target.string());
        Run(ID_FILE_WRITE_POD);
        ASSERT_TRUE(fs::exists(target));
    }

    // Write POD with OK in the Incomplete Track list when one is expected;
    // returns the list's text.
    std::string WritePodListed(const fs::path& target, bool incomplete)
    {
        std::string listed;
        ScriptedPrompts prompts;
        if (incomplete)
            prompts.ExpectDialog("165", [&listed](QDialog& dialog) {
                listed = FromQString(Control<QPlainTextEdit>(&dialog, 1122)->toPlainText());
                dialog.accept();
                return IDOK;
            });
        prompts.ExpectSaveFile(target.string());
        Run(ID_FILE_WRITE_POD);
        return listed;
    }

    void ViewPod(const fs::path& pod)
    {
        {
            ScriptedPrompts prompts;
            prompts.ExpectOpenFile(pod.string());
            Run(ID_FILE_VIEW_POD);
        }
        EXPECT_TRUE(ViewOnlyMode());
    }

    // The view's Extract Models and Art on the pod being viewed.
    void ExtractModelsAndArt()
    {
        ScriptedPrompts prompts;
        prompts.Expect("Extract Components", IDYES);
        Run(kExtractModelsAndArtCommand);
    }

    // View POD on a track nobody changed, then Edit This Track; returns the
    // text Edit This Track ends with.
    std::string ViewAndEdit(const fs::path& pod)
    {
        ViewPod(pod);
        ScriptedPrompts prompts;
        prompts.Expect("Edit This Track", IDYES);
        prompts.Expect("Edit This Track", IDOK);
        Run(ID_EDIT_THIS_TRACK);
        EXPECT_FALSE(ViewOnlyMode());
        return prompts.History().empty() ? std::string() : prompts.History().back().text;
    }

    // Models of the farcard tree's data loaded with the Models window's Load
    // Model from the Models folder of a folder that holds them (as the files
    // named), each with the surface mesh given beside it, and their texture;
    // the folder's Art and Models become the program's.
    void LoadTreesFrom(const fs::path& source, const std::vector<std::string>& files,
                       const std::vector<std::optional<std::string>>& meshes = {})
    {
        fs::remove_all(source);
        fs::create_directories(source / "Art");
        fs::create_directories(source / "Models");
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string& file = files[i];
            fs::copy_file(fs::path(ORMEL_TEST_DATA) / "farcard-tree.bin", source / "Models" / file);
            paths.push_back((source / "Models" / file).string());
            if (i < meshes.size() && meshes[i])
                WriteAll(source / "Models" / (file.substr(0, file.rfind('.')) + ".srf"),
                         std::vector<uint8_t>(meshes[i]->begin(), meshes[i]->end()));
        }
        // The texture the tree names, with its palette.
        WriteAll(source / "Art" / "VDEB239C1.RAW", DataFile("farcard-tree.raw"));
        WriteAll(source / "Art" / "VDEB239C1.ACT", DataFile("farcard-tree.act"));
        Settings().artFolder = (source / "Art").string();
        Settings().modelsFolder = (source / "Models").string();
        QuietSink sink;
        COrmelObjectsDlg window(&sink);
        window.SetTrackPOD(&Doc().track);
        ScriptedPrompts prompts;
        prompts.ExpectOpenFiles(paths);
        window.OnLoadModel();
    }

    // The farcard tree of the test data, loaded with the Models window's Load
    // Model from a folder that holds it (as the file named), its texture and,
    // when given, its surface mesh, into a complete track written to a pod.
    fs::path WriteTreePod(const std::string& file = "farcard-tree.bin",
                          const std::optional<std::string>& mesh = {})
    {
        treeName = "MODELS\\" + AsciiUpper(file.substr(0, file.rfind('.')));
        Complete();
        LoadTreesFrom(pods / "source", {file}, {mesh});
        EXPECT_GE(Doc().track.FindModel(treeName), 0);
        // A tree placed on the track, so that the pod's situation file names it.
        auto object = std::make_unique<TrackObject>();
        object->type = kObjectDefault;
        object->x = 3000;
        object->z = 3100;
        object->SetModelName(treeName);
        Doc().track.objects.Set(1, std::move(object));
        const fs::path pod = pods / "TREE.POD";
        WritePod(pod);
        EXPECT_TRUE(PodEntryBytes(pod, treeName).has_value());
        return pod;
    }

    const CTrackModel* Tree()
    {
        const long slot = Doc().track.FindModel(treeName);
        return slot < 0 ? nullptr : Doc().track.models.Get(slot);
    }

    // Save under a new name, start the program again, File > Open the project,
    // answering the boxes of these captions on the way.
    void SaveRestartAndOpen(const fs::path& project, const std::vector<std::string>& captions = {})
    {
        {
            ScriptedPrompts prompts;
            prompts.ExpectSaveFile(project.string());
            Run(ID_FILE_SAVE);
        }
        ASSERT_TRUE(fs::exists(project));
        ASSERT_TRUE(Restart(false));
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(project.string());
        for (const std::string& caption : captions)
            prompts.Expect(caption, IDOK);
        Run(ID_FILE_OPEN);
        EXPECT_EQ(Doc().GetPathName(), project.string());
    }

    fs::path pods;
    std::string treeName; // the tree's model name, as Load Model gives it
};

TEST_F(EditedPodKeepsWork, StockMusicIsWrittenAgainAfterEditThisTrack)
{
    Complete(); // the stock music FARM
    const fs::path first = pods / "FARM.POD";
    WritePod(first);
    const std::string line = LevelLine(first, "KEEPME", 15);
    EXPECT_EQ(line, "farm.wav");

    ViewAndEdit(first);
    ASSERT_EQ(Doc().track.worldName, "KEEPME2");
    EXPECT_EQ(StockMusicStartName(Doc().track.music), "FARM");

    // No "not specified" line stops the second write.
    const fs::path second = pods / "FARM2.POD";
    WritePod(second);
    EXPECT_EQ(LevelLine(second, "KEEPME2", 15), line);
}

// The model comes back with its surface mesh, which the pod holds under the
// model's base name (the name up to its first dot) while the model looks for
// it beside its file, under the file's own name.
TEST_F(EditedPodKeepsWork, AnEditedPodsModelComesBackWithItsSurfaceMeshWhenTheProjectIsReopened)
{
    const auto tree = VerticesOf("farcard-tree.bin");
    ASSERT_EQ(tree.size(), 8u);
    // The model's name is the file's title up to its last dot, which may
    // leave a dot in it; the loader opens the name with ".bin" added.
    const struct
    {
        const char* file;
        const char* model;
        const char* meshEntry;
    } cases[] = {{"farcard-tree.bin", "FARCARD-TREE", "MODELS\\FARCARD-TREE.SRF"},
                 {"my.tree.bin", "MY.TREE", "MODELS\\MY.SRF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string meshText = std::string("surface types of ") + c.file;
        const std::vector<uint8_t> mesh(meshText.begin(), meshText.end());
        ASSERT_TRUE(StartElsewhere(pods / "writer"));
        const fs::path pod = WriteTreePod(c.file, meshText);
        ASSERT_EQ(treeName, std::string("MODELS\\") + c.model);
        EXPECT_EQ(PodEntryBytes(pod, c.meshEntry), mesh);
        const std::string copy = std::string(c.model) + ".bin";
        const std::string meshCopy = std::string(c.model) + ".SRF";

        // Extract Models and Art puts the mesh where the model looks for it.
        ASSERT_TRUE(StartElsewhere(pods / "extractor"));
        ViewPod(pod);
        ExtractModelsAndArt();
        EXPECT_EQ(ReadAll(folder / "Models" / copy), DataFile("farcard-tree.bin"));
        EXPECT_EQ(ReadAll(folder / "Models" / meshCopy), mesh);
        ASSERT_NE(Tree(), nullptr);
        EXPECT_TRUE(Tree()->HasSurfaceMesh());
        // The writer's blank stand-in under the track's name stays in the pod.
        EXPECT_TRUE(fs::exists(folder / "Art" / "VDEB239C1.RAW"));
        EXPECT_FALSE(fs::exists(folder / "Art" / "KEEPME.RAW"));
        EXPECT_FALSE(fs::exists(folder / "Art" / "KEEPME.ACT"));

        ASSERT_TRUE(StartElsewhere(pods / "editor"));
        const fs::path models = folder / "Models";
        EXPECT_EQ(ViewAndEdit(pod),
                  "This is now an editable track, saved under the new name KEEPME2 when you Write POD.");
        // The loader's name for the model, not the pod's.
        EXPECT_EQ(ReadAll(models / copy), DataFile("farcard-tree.bin"));
        EXPECT_FALSE(fs::exists(models / c.model));
        EXPECT_EQ(ReadAll(models / meshCopy), mesh);
        ASSERT_NE(Tree(), nullptr);
        EXPECT_EQ(Tree()->GetSourcePath(), (models / copy).string());
        EXPECT_EQ(Tree()->FindSurfaceMeshFile(), (models / meshCopy).string());
        EXPECT_FALSE(fs::exists(folder / "Art" / "KEEPME.RAW"));
        EXPECT_FALSE(fs::exists(folder / "Art" / "KEEPME.ACT"));

        // No "Bad model" on the way: the scripted prompts refuse any box.
        SaveRestartAndOpen(folder / "keep.oml");
        ASSERT_NE(Tree(), nullptr);
        EXPECT_EQ(Vertices(*Tree()), tree);
        EXPECT_EQ(Tree()->GetSourcePath(), (models / copy).string());
        EXPECT_TRUE(Tree()->HasSurfaceMesh());

        // Written over the first pod: no surface mesh would be lost (the
        // scripted prompts refuse that question), and the new pod carries it.
        WritePod(pod);
        EXPECT_EQ(PodEntryBytes(pod, c.meshEntry), mesh);
        EXPECT_TRUE(PodEntryBytes(pod, "MODELS\\" + std::string(c.model)).has_value());
    }
}

// Two models of one base name (MY.TREE and MY.ROCK) share the pod's one
// surface-mesh entry, MODELS\MY.SRF, which holds the first one's mesh. When
// the second's mesh has other bytes it is left out, and Write POD says so,
// whose mesh the pod holds and what to do; the same bytes need no word. A
// mesh that cannot be read is listed with the advice to check the files,
// which a mesh left out for its name does not need. Each listed file stays
// on one line of the box the program shows.
TEST_F(EditedPodKeepsWork, TwoModelsOfOneBaseNameShareOneSurfaceMeshAndWritePodTellsOfOneLeftOut)
{
    const std::string treeMesh = "the tree's surface types";
    const std::string rockMesh = "the rock's surface types";
    const std::string heading = "These surface-mesh files could NOT be packed into the pod:\n\n";
    const std::string taken = "    my.rock.srf  -  MODELS\\MY.SRF holds the mesh of MODELS\\MY.TREE: rename "
                              "one of the two models\n";
    const std::string unread = "    oak.srf\n";
    const std::string noSurface = "\nThe track is otherwise complete, but the models they belong to will "
                                  "have no surface\ntypes in game.";
    const std::string rename = " A model's surface-mesh entry is its name up to its last dot and\n\".SRF\": "
                               "rename one of the two models so that their entries differ";
    const struct
    {
        std::string rockMesh;
        bool oakUnreadable;
        std::optional<std::string> told;
    } cases[] = {
        {rockMesh, false, heading + taken + noSurface + rename + ", and build again."},
        {rockMesh, true,
         heading + taken + unread + noSurface + rename +
             ".\nCheck that the files can be read and build again."},
        {treeMesh, true, heading + unread + noSurface + " Check that the files can be read and build again."},
        {treeMesh, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rockMesh + (c.oakUnreadable ? ", oak.srf unreadable" : ""));
        ASSERT_TRUE(StartElsewhere(pods / "writer"));
        Complete();
        LoadTreesFrom(pods / "source", {"my.tree.bin", "my.rock.bin", "oak.bin"}, {treeMesh, c.rockMesh});
        ASSERT_GE(Doc().track.FindModel("MODELS\\MY.TREE"), 0);
        ASSERT_GE(Doc().track.FindModel("MODELS\\MY.ROCK"), 0);
        ASSERT_GE(Doc().track.FindModel("MODELS\\OAK"), 0);
        if (c.oakUnreadable)
            MakeUnreadable(pods / "source" / "Models" / "oak.srf");
        const fs::path pod = pods / "STONES.POD";
        std::vector<ScriptedPrompts::Shown> shown;
        {
            ScriptedPrompts prompts;
            prompts.ExpectSaveFile(pod.string());
            if (c.told)
                prompts.Expect("Surface meshes dropped", IDOK, *c.told);
            Run(ID_FILE_WRITE_POD);
            shown = prompts.History();
        }
        EXPECT_EQ(PodEntryBytes(pod, "MODELS\\MY.SRF"),
                  std::vector<uint8_t>(treeMesh.begin(), treeMesh.end()));
        EXPECT_TRUE(PodEntryBytes(pod, "MODELS\\MY.ROCK").has_value());
        EXPECT_FALSE(PodEntryBytes(pod, "MODELS\\OAK.SRF").has_value());
        // The box as the program shows it keeps each listed file on one line.
        for (const ScriptedPrompts::Shown& box : shown)
            if (box.caption == "Surface meshes dropped") {
                const auto real = boxlines::ShownBox({box.owner, box.text, box.caption, box.style});
                EXPECT_EQ(boxlines::BrokenLines(*real, true), std::vector<std::string>());
                // A box that names a mesh left out for its name is wide enough for all its lines.
                if (c.rockMesh != treeMesh) {
                    EXPECT_EQ(boxlines::BrokenLines(*real, false), std::vector<std::string>());
                }
            }
    }
}

// A track whose ground has no texture: the pod's texture list names the
// empty slot RUSTPLAT.RAW, which the track never had and the pod does not hold.
TEST_F(EditedPodKeepsWork, AGroundWithoutTextureComesBackWithoutOne)
{
    Complete();
    Doc().track.terrainTextures.Take(0);
    const fs::path first = pods / "BARE.POD";
    WritePod(first);
    const std::optional<std::vector<uint8_t>> tex = PodEntryBytes(first, "DATA\\KEEPME.TEX");
    ASSERT_TRUE(tex);
    EXPECT_EQ(std::string(tex->begin(), tex->end()), "1\r\nRUSTPLAT.RAW\r\n");

    ASSERT_TRUE(StartElsewhere(pods / "editor"));
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(first.string());
        Run(ID_FILE_VIEW_POD);
    }
    ASSERT_TRUE(ViewOnlyMode());
    EXPECT_FALSE(Doc().track.terrainTextures.Get(0));
    {
        ScriptedPrompts prompts;
        prompts.Expect("Edit This Track", IDYES);
        prompts.Expect("Edit This Track", IDOK);
        Run(ID_EDIT_THIS_TRACK);
    }
    ASSERT_FALSE(ViewOnlyMode());
    EXPECT_FALSE(Doc().track.terrainTextures.Get(0));

    // No "Bad texture" on the way: the scripted prompts refuse any box.
    SaveRestartAndOpen(folder / "bare.oml");
    EXPECT_FALSE(Doc().track.terrainTextures.Get(0));
    const fs::path second = pods / "BARE2.POD";
    WritePod(second);
    EXPECT_EQ(PodEntryBytes(second, "DATA\\KEEPME2.TEX"), tex);
}

TEST_F(EditedPodKeepsWork, AModelOfYoursOfTheSameNameIsTheOneUsedNowAndAfterReopening)
{
    const fs::path pod = WriteTreePod();
    ASSERT_TRUE(StartElsewhere(pods / "editor"));
    // The user's own model under the name in lower case, with its texture.
    const fs::path mine = folder / "Models" / "farcard-tree.bin";
    WriteAll(mine, DataFile("tree-48ft.bin"));
    WriteAll(folder / "Art" / "BARK.RAW", std::vector<uint8_t>(64 * 64, 20));
    const auto yours = VerticesOf("tree-48ft.bin");
    ASSERT_FALSE(yours.empty());
    ASSERT_NE(yours, VerticesOf("farcard-tree.bin"));

    const std::string told = ViewAndEdit(pod);
    EXPECT_EQ(told,
              "This is now an editable track, saved under the new name KEEPME2 when you Write POD.\n\nThese "
              "files were already in your folders with different contents. Write POD and the reopened .OML "
              "will use your copies, not the pod's:\nMODELS\\FARCARD-TREE\n");
    // Nothing was written beside the user's file.
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "Models"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"SKY.BIN", "farcard-tree.bin"}));
    EXPECT_EQ(ReadAll(mine), DataFile("tree-48ft.bin"));
    ASSERT_NE(Tree(), nullptr);
    EXPECT_EQ(Vertices(*Tree()), yours);
    EXPECT_EQ(Tree()->GetSourcePath(), mine.string());

    SaveRestartAndOpen(folder / "keep.oml");
    ASSERT_NE(Tree(), nullptr);
    EXPECT_EQ(Vertices(*Tree()), yours);
    EXPECT_EQ(Tree()->GetSourcePath(), mine.string());
    EXPECT_EQ(ReadAll(mine), DataFile("tree-48ft.bin"));
}

TEST_F(EditedPodKeepsWork, ABackdropTextureNotFoundIsLeftToTheGameThroughViewAndEdit)
{
    Complete();
    // The ring backdrop names SKY.RAW, which is in no folder of the user's.
    const fs::path ring = pods / "RINGDROP.BIN";
    fs::copy_file(fs::path(ORMEL_TEST_DATA) / "backdrop-ring.bin", ring);
    {
        ScriptedPrompts prompts;
        prompts.ExpectDialog("144", [](QDialog& dialog) {
            dynamic_cast<COrmelComponentsDlg&>(dialog).LoadBackdrop();
            dialog.accept();
            return int(IDOK);
        });
        prompts.ExpectOpenFiles({ring.string()}, false);
        prompts.Expect("Backdrop textures cannot be shown in the editor", IDOK);
        Run(kTrackComponentsCommand);
    }
    ASSERT_NE(Doc().track.backdropModel, nullptr);
    const int sky = Doc().track.FindModelTexture("ART\\SKY.RAW");
    ASSERT_GE(sky, 0);
    EXPECT_TRUE(Doc().track.modelTextures.Get(sky)->notLoaded);

    const fs::path first = pods / "RING.POD";
    {
        ScriptedPrompts prompts;
        prompts.ExpectDialog("165", [](QDialog& dialog) {
            dialog.accept();
            return int(IDOK);
        });
        prompts.ExpectSaveFile(first.string());
        prompts.Expect("Textures not packed", IDOK);
        Run(ID_FILE_WRITE_POD);
        ASSERT_TRUE(fs::exists(first));
        EXPECT_NE(prompts.History()[2].text.find("ART\\SKY.RAW  -  not found when the track was opened; the "
                                                 "game's own art of this name is used"),
                  std::string::npos)
            << prompts.History()[2].text;
    }
    EXPECT_FALSE(PodEntryBytes(first, "ART\\SKY.RAW").has_value());
    EXPECT_FALSE(PodEntryBytes(first, "ART\\SKY.ACT").has_value());
    const std::optional<std::vector<uint8_t>> backdrop = PodEntryBytes(first, "MODELS\\RINGDROP.BIN");
    ASSERT_TRUE(backdrop.has_value());
    EXPECT_EQ(*backdrop, DataFile("backdrop-ring.bin"));

    // Viewed and made editable where nothing holds the sky: nothing to warn
    // of, nothing black copied in.
    ASSERT_TRUE(StartElsewhere(pods / "editor"));
    ViewAndEdit(first);
    EXPECT_FALSE(fs::exists(folder / "Art" / "SKY.RAW"));
    EXPECT_FALSE(fs::exists(folder / "Art" / "SKY.ACT"));
    EXPECT_LT(Doc().track.FindModelTexture("ART\\SKY.RAW"), 0);
    ASSERT_NE(Doc().track.backdropModel, nullptr);
    bool namesSky = false;
    for (int f = 0; f < Doc().track.backdropModel->GetFacetCount(); ++f)
        if (const ModelFacet* facet = Doc().track.backdropModel->GetFacet(f))
            namesSky = namesSky || facet->textureName == "SKY.RAW";
    EXPECT_TRUE(namesSky);

    // The next pod is written whole and still leaves the sky to the game.
    const fs::path second = pods / "RING2.POD";
    WritePod(second);
    EXPECT_FALSE(PodEntryBytes(second, "ART\\SKY.RAW").has_value());
    EXPECT_FALSE(PodEntryBytes(second, "ART\\SKY.ACT").has_value());
    EXPECT_EQ(PodEntryBytes(second, "MODELS\\RINGDROP.BIN"), backdrop);
}

// A model and a backdrop chosen from folders of the user's own, each with its
// textures where the texture loader looks beside a file: the Models window's
// Load Model and Track Components' backdrop bring the files into the Models
// and Art folders, so a new start and File > Open show them, and Write POD
// packs them. A backdrop whose file is gone again is listed by Write POD.
// The Models window's Load Model, answered with these files; the boxes it shows.
std::vector<ScriptedPrompts::Shown> LoadModels(const std::vector<fs::path>& files,
                                               const std::vector<std::string>& captions = {})
{
    ScriptedPrompts prompts;
    std::vector<std::string> paths;
    for (const fs::path& file : files)
        paths.push_back(file.string());
    prompts.ExpectOpenFiles(paths);
    for (const std::string& caption : captions)
        prompts.Expect(caption, IDOK);
    auto* load = ToolWindows().models->Widget()->findChild<QAction*>("32857");
    EXPECT_NE(load, nullptr);
    if (load)
        load->trigger();
    QCoreApplication::sendPostedEvents();
    return prompts.History();
}

// The Models window's rows and the software preview of one model, as the window shows them.
std::vector<std::string> ModelRows()
{
    std::vector<std::string> rows;
    auto* list = Control<QListWidget>(ToolWindows().models->Widget(), 1045);
    for (int i = 0; list && i < list->count(); ++i)
        rows.push_back(FromQString(list->item(i)->text()));
    return rows;
}

QImage ModelPreview(const std::string& row)
{
    auto* window = static_cast<COrmelObjectsDlg*>(ToolWindows().models->Widget());
    auto* list = Control<QListWidget>(window, 1045);
    for (int i = 0; i < list->count(); ++i)
        if (FromQString(list->item(i)->text()) == row)
            list->setCurrentRow(i);
    window->OnZoomSlider(56); // near: the texture fills much of the picture
    return window->Picture().copy();
}

// A model taken from a folder of the user's own brings the surface mesh that
// lies beside it into the Models folder, under the name of the model's copy,
// so that the window marks it and the pod carries it. A different surface
// mesh of that name already there is left as it is and named.
TEST_F(EditedPodKeepsWork, AModelsSurfaceMeshFromAFolderOfYoursGoesWithItIntoTheModelsFolderAndThePod)
{
    app->Frame()->OnTimer(kTimerStartup);
    const fs::path models = folder / "Models";
    const fs::path mine = pods / "mine";
    fs::create_directories(mine / "trees");
    fs::create_directories(mine / "rocks");
    WriteTreeWithTexture(mine / "trees" / "my.tree.bin");
    const std::vector<uint8_t> treeMesh{'t', 'r', 'e', 'e', ' ', 's', 'r', 'f', 1, 2, 3};
    WriteAll(mine / "trees" / "my.tree.srf", treeMesh);
    // A rock whose surface mesh differs from the one of its name in the Models folder.
    WriteTreeWithTexture(mine / "rocks" / "rock.bin");
    WriteAll(mine / "rocks" / "rock.srf", {'m', 'i', 'n', 'e'});
    const std::vector<uint8_t> otherMesh{'t', 'h', 'e', 'r', 'e'};
    WriteAll(models / "ROCK.SRF", otherMesh);
    Complete();
    WriteAll(folder / "Art" / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40));

    EXPECT_TRUE(LoadModels({mine / "trees" / "my.tree.bin"}).size() == 1) << "nothing to say";
    EXPECT_EQ(ReadAll(models / "my.tree.bin"), DataFile("farcard-tree.bin"));
    EXPECT_EQ(ReadAll(models / "my.tree.srf"), treeMesh);
    const long tree = Doc().track.FindModel("MY.TREE");
    ASSERT_GE(tree, 0);
    EXPECT_EQ(Doc().track.models.Get(tree)->FindSurfaceMeshFile(), (models / "my.tree.srf").string());

    const auto shown = LoadModels({mine / "rocks" / "rock.bin"}, {"Model files not copied"});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text,
              "\"rock.srf\" beside the model was not copied into the Models folder, which already "
              "holds a different file named \"ROCK.SRF\"; that file has been left as it is and is "
              "the surface mesh the model has.\r\n");
    EXPECT_EQ(ReadAll(models / "ROCK.SRF"), otherMesh);
    EXPECT_EQ(ReadAll(models / "rock.bin"), DataFile("farcard-tree.bin"));
    EXPECT_EQ(ModelRows(),
              (std::vector<std::string>{"MODELS\\MY.TREE  (surface)", "MODELS\\ROCK  (surface)"}));

    // A new start and File > Open: the model still has its mesh; the pod carries it.
    WriteAll(models / "SKY.BIN", *Doc().track.backdropModel->GetFileData()); // where the backdrop is found
    const fs::path project = pods / "projects" / "mine.oml";
    fs::create_directories(project.parent_path());
    SaveRestartAndOpen(project);
    EXPECT_EQ(ModelRows(),
              (std::vector<std::string>{"MODELS\\MY.TREE  (surface)", "MODELS\\ROCK  (surface)"}));
    const fs::path pod = pods / "MINE.POD";
    WritePod(pod);
    EXPECT_EQ(PodEntryBytes(pod, "MODELS\\MY.SRF"), treeMesh);
    EXPECT_EQ(PodEntryBytes(pod, "MODELS\\ROCK.SRF"), otherMesh);
}

// A model taken from a folder with no surface mesh beside it, while the
// Models folder holds a mesh of its name (another model's, left there), takes
// that mesh: Load Model says so, the row shows it and the pod carries it. A
// mesh beside the model, or none anywhere, needs no word.
TEST_F(EditedPodKeepsWork, AModelTakesTheSurfaceMeshAlreadyInTheModelsFolderAndLoadModelSaysSo)
{
    const std::string leftText = "left by another model", ownText = "oak's own";
    const std::vector<uint8_t> left(leftText.begin(), leftText.end()), own(ownText.begin(), ownText.end());
    const struct
    {
        const char* folder;
        std::optional<std::vector<uint8_t>> beside;   // oak.srf beside the chosen oak.bin
        std::optional<std::vector<uint8_t>> inModels; // OAK.SRF in the Models folder
        std::optional<std::string> told;              // the Load Model box
        std::optional<std::vector<uint8_t>> packed;   // the pod's MODELS\OAK.SRF
    } cases[] = {
        {"only-in-models", std::nullopt, left,
         "\"oak.bin\" has no surface mesh beside it: the model will use the surface mesh already in the "
         "Models folder, \"OAK.SRF\".\r\n",
         left},
        {"same-beside", left, left, std::nullopt, left},
        {"beside-only", own, std::nullopt, std::nullopt, own},
        {"nowhere", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(StartElsewhere(pods / c.folder));
        app->Frame()->OnTimer(kTimerStartup);
        const fs::path models = folder / "Models";
        const fs::path mine = pods / "mine" / c.folder;
        fs::create_directories(mine);
        WriteAll(mine / "oak.bin", DataFile("farcard-tree.bin"));
        WriteAll(mine / "VDEB239C1.RAW", DataFile("farcard-tree.raw"));
        WriteAll(mine / "VDEB239C1.ACT", DataFile("farcard-tree.act"));
        if (c.beside)
            WriteAll(mine / "oak.srf", *c.beside);
        if (c.inModels)
            WriteAll(models / "OAK.SRF", *c.inModels);
        Complete();
        WriteAll(folder / "Art" / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40));

        std::vector<std::string> captions;
        if (c.told)
            captions.push_back("Surface mesh found in the Models folder");
        const auto shown = LoadModels({mine / "oak.bin"}, captions);
        ASSERT_EQ(shown.size(), c.told ? 2u : 1u);
        if (c.told) {
            EXPECT_EQ(shown[1].text, *c.told);
        }
        EXPECT_EQ(ReadAll(models / "oak.bin"), DataFile("farcard-tree.bin"));
        EXPECT_EQ(ModelRows(), std::vector<std::string>{c.packed ? "MODELS\\OAK  (surface)" : "MODELS\\OAK"});

        const fs::path pod = pods / (std::string(c.folder) + ".POD");
        WritePod(pod);
        EXPECT_EQ(PodEntryBytes(pod, "MODELS\\OAK.SRF"), c.packed);
    }
}

// A texture the track holds as a placeholder (it was found nowhere) is taken
// from beside a model loaded later and read again, so that every model naming
// it shows it and the pod carries it; a texture of that name beside a later
// model that differs from the track's is named, one that is the same is not.
TEST_F(EditedPodKeepsWork, ATextureNotFoundIsTakenFromBesideAModelLoadedLater)
{
    app->Frame()->OnTimer(kTimerStartup);
    const fs::path art = folder / "Art";
    const fs::path mine = pods / "mine";
    for (const char* sub : {"A", "B", "C", "D"})
        fs::create_directories(mine / sub);
    // The same real tree under four names; its texture beside three of them.
    WriteAll(mine / "A" / "tree5.bin", DataFile("farcard-tree.bin"));
    WriteTreeWithTexture(mine / "B" / "tree7.bin");
    std::vector<uint8_t> otherBark = DataFile("farcard-tree.raw");
    std::reverse(otherBark.begin(), otherBark.end());
    WriteAll(mine / "C" / "tree4.bin", DataFile("farcard-tree.bin"));
    WriteAll(mine / "C" / "VDEB239C1.RAW", otherBark);
    WriteTreeWithTexture(mine / "D" / "tree3.bin");
    Complete();
    WriteAll(art / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40));
    CTrackPOD& track = Doc().track;
    auto bark = [&track]() -> const TextureEntry* {
        return track.modelTextures.Get(track.FindModelTextureOrRaw("ART\\VDEB239C1.RAW"));
    };

    auto shown = LoadModels({mine / "A" / "tree5.bin"}, {"Bad model textures!"});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text.rfind("    ART\\VDEB239C1.RAW\r\n", 0), 0u) << shown[1].text;
    ASSERT_NE(bark(), nullptr);
    EXPECT_TRUE(bark()->notLoaded);
    const QImage unfound = ModelPreview("MODELS\\TREE5");

    // Beside the next model: copied with its palette, the slot read again, nothing to say.
    shown = LoadModels({mine / "B" / "tree7.bin"});
    EXPECT_EQ(shown.size(), 1u) << (shown.size() > 1 ? shown[1].text : "");
    EXPECT_EQ(ReadAll(art / "VDEB239C1.RAW"), DataFile("farcard-tree.raw"));
    EXPECT_EQ(ReadAll(art / "VDEB239C1.ACT"), DataFile("farcard-tree.act"));
    ASSERT_NE(bark(), nullptr);
    EXPECT_FALSE(bark()->notLoaded);
    EXPECT_EQ(bark()->GetWidth(), 256);
    const std::vector<uint8_t> barkPixels(bark()->GetPixels(), bark()->GetPixels() + 256 * 256);
    // The view lists the texture read, and both trees show it.
    const TextureDBEntry* listed = app->Frame()->View()->ModelTdb().Find("ART\\VDEB239C1.RAW");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->pixels, barkPixels);
    const QImage tree5 = ModelPreview("MODELS\\TREE5");
    EXPECT_NE(tree5, unfound);
    EXPECT_EQ(tree5, ModelPreview("MODELS\\TREE7"));

    // A different texture of that name beside a model: named, the track's kept.
    shown = LoadModels({mine / "C" / "tree4.bin"}, {"Model textures not copied"});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text,
              "\"VDEB239C1.RAW\" beside the model was not copied: the track already holds another "
              "texture of that name, ART\\VDEB239C1.RAW, which has been left as it is and is "
              "what the model shows.\r\n");
    EXPECT_EQ(std::vector<uint8_t>(bark()->GetPixels(), bark()->GetPixels() + 256 * 256), barkPixels);
    EXPECT_EQ(ReadAll(art / "VDEB239C1.RAW"), DataFile("farcard-tree.raw"));
    // The same texture beside a model: nothing to say.
    shown = LoadModels({mine / "D" / "tree3.bin"});
    EXPECT_EQ(shown.size(), 1u) << (shown.size() > 1 ? shown[1].text : "");

    const fs::path pod = pods / "MINE.POD";
    WritePod(pod);
    EXPECT_TRUE(PodEntryBytes(pod, "ART\\VDEB239C1.RAW").has_value());
}

TEST_F(EditedPodKeepsWork, AModelAndABackdropFromFoldersOfYourOwnComeBackWithTheirTexturesAndReachThePod)
{
    app->Frame()->OnTimer(kTimerStartup);
    const fs::path art = folder / "Art";
    const fs::path models = folder / "Models";
    const fs::path mine = pods / "mine";
    // The tree with its texture beside it, the ring with its texture in an ART folder beside it.
    fs::create_directories(mine / "trees");
    fs::create_directories(mine / "rings" / "Art");
    WriteTreeWithTexture(mine / "trees" / "farcard-tree.bin");
    WriteAll(mine / "rings" / "backdrop-ring.bin", DataFile("backdrop-ring.bin"));
    std::vector<uint8_t> sky = DataFile("farcard-tree.raw");
    std::reverse(sky.begin(), sky.end());
    WriteAll(mine / "rings" / "Art" / "sky.raw", sky);
    WriteAll(mine / "rings" / "Art" / "sky.act", DataFile("farcard-tree.act"));
    Complete();
    WriteAll(art / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40)); // the terrain texture Complete gives
    {
        // Nothing to say: the model's texture was found beside it.
        ScriptedPrompts prompts;
        prompts.ExpectOpenFiles({(mine / "trees" / "farcard-tree.bin").string()});
        auto* load = ToolWindows().models->Widget()->findChild<QAction*>("32857");
        ASSERT_NE(load, nullptr);
        load->trigger();
        QCoreApplication::sendPostedEvents();
    }
    {
        ScriptedPrompts prompts;
        prompts.ExpectDialog("144", [](QDialog& dialog) {
            Control<QAbstractButton>(&dialog, 1145)->click();
            dialog.accept();
            return IDOK;
        });
        prompts.ExpectOpenFiles({(mine / "rings" / "backdrop-ring.bin").string()}, false);
        Run(32791);
    }
    // Pixels of a model texture, and whether it was found.
    auto texture = [this](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        const int slot = Doc().track.FindModelTextureOrRaw(name);
        const TextureEntry* entry = slot < 0 ? nullptr : Doc().track.modelTextures.Get(slot);
        if (!entry || entry->notLoaded || !entry->HasPixels())
            return std::nullopt;
        return std::vector<uint8_t>(entry->GetPixels(),
                                    entry->GetPixels() + entry->GetWidth() * entry->GetHeight());
    };
    const auto sessionBark = texture("ART\\VDEB239C1.RAW");
    const auto sessionSky = texture("ART\\SKY.RAW");
    ASSERT_TRUE(sessionBark);
    ASSERT_TRUE(sessionSky);
    EXPECT_NE(*sessionBark, *sessionSky);
    ASSERT_NE(Doc().track.backdropModel, nullptr);
    EXPECT_EQ(Doc().track.backdropModel->GetSourcePath(), (models / "backdrop-ring.bin").string());
    EXPECT_EQ(ReadAll(models / "backdrop-ring.bin"), DataFile("backdrop-ring.bin"));
    EXPECT_EQ(ReadAll(models / "farcard-tree.bin"), DataFile("farcard-tree.bin"));
    EXPECT_EQ(ReadAll(art / "VDEB239C1.RAW"), DataFile("farcard-tree.raw"));
    EXPECT_EQ(ReadAll(art / "VDEB239C1.ACT"), DataFile("farcard-tree.act"));
    EXPECT_EQ(ReadAll(art / "sky.raw"), sky);
    EXPECT_EQ(ReadAll(art / "sky.act"), DataFile("farcard-tree.act"));

    // A new start and File > Open: no model, backdrop or texture is missing.
    const fs::path project = pods / "projects" / "mine.oml";
    fs::create_directories(project.parent_path());
    SaveRestartAndOpen(project);
    ASSERT_NE(Doc().track.backdropModel, nullptr);
    ASSERT_NE(Doc().track.backdropModel->GetFileData(), nullptr);
    EXPECT_EQ(*Doc().track.backdropModel->GetFileData(), DataFile("backdrop-ring.bin"));
    EXPECT_EQ(Doc().track.backdropModel->GetName(), "BACKDROP-RING.BIN");
    EXPECT_EQ(texture("ART\\VDEB239C1.RAW"), sessionBark);
    EXPECT_EQ(texture("ART\\SKY.RAW"), sessionSky);

    // The pod holds the backdrop the situation file names, and both textures.
    const fs::path pod = pods / "MINE.POD";
    WritePod(pod);
    EXPECT_EQ(PodEntryBytes(pod, "MODELS\\BACKDROP-RING.BIN"), DataFile("backdrop-ring.bin"));
    EXPECT_TRUE(PodEntryBytes(pod, "MODELS\\FARCARD-TREE").has_value());
    EXPECT_TRUE(PodEntryBytes(pod, "ART\\SKY.RAW").has_value());
    EXPECT_TRUE(PodEntryBytes(pod, "ART\\VDEB239C1.RAW").has_value());

    // The backdrop's file gone: the reopened project says so, and so does Write POD.
    fs::remove(models / "backdrop-ring.bin");
    ASSERT_TRUE(Restart(false));
    {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(project.string()).Expect("Error loading model(s)", IDOK);
        Run(ID_FILE_OPEN);
    }
    ScriptedPrompts prompts;
    std::string listed;
    prompts.ExpectDialog("165", [&listed](QDialog& dialog) {
        listed = platform::FromQString(Control<QPlainTextEdit>(&dialog, 1122)->toPlainText());
        dialog.reject();
        return IDCANCEL;
    });
    Run(ID_FILE_WRITE_POD);
    EXPECT_NE(listed.find("Backdrop model BACKDROP-RING.BIN not loaded, so the pod will have no backdrop."),
              std::string::npos)
        << listed;
}

// Every pod carries a blank stand-in under the track's file name ahead of the
// textures. A texture of that name is listed before Write POD; OK writes the
// pod as it stands, with the stand-in in the texture's place.
TEST_F(EditedPodKeepsWork, ATextureNamedAsTheTrackFileIsListedBeforeThePodHidesIt)
{
    const std::string hidden =
        " has the track file name's name: the pod would hold the track's blank stand-in in its place. Rename "
        "the track or the texture.";
    const struct
    {
        const char* what;
        const char* track;
        const char* terrain; // the terrain texture in slot 0
        const char* model;   // a model texture, or none
        bool hd;             // a PNG source beside the terrain texture's legacy pair
        std::string line;    // the Incomplete Track line, or none
    } cases[] = {
        {"a terrain texture", "Grass", "ART\\GRASS.RAW", nullptr, false, "Texture GRASS.RAW" + hidden},
        {"a model texture", "Grass", "ART\\DIRT.RAW", "ART\\GRASS.RAW", false,
         "Model texture GRASS.RAW" + hidden},
        {"an HD texture's legacy pair", "Grass", "ART\\GRASS.RAW", nullptr, true,
         "Texture GRASS.RAW" + hidden},
        {"another letter case", "grass", "art\\Grass.raw", nullptr, false, "Texture Grass.raw" + hidden},
        {"a world name that differs", "Grassland", "ART\\GRASS.RAW", "ART\\GRASS.RAW", false, ""},
    };
    const std::vector<uint8_t> pixels(64 * 64, 40);
    const std::vector<uint8_t> rgb(128 * 128 * 3, 90);
    uint32_t error = 0;
    const std::vector<uint8_t> png = EncodePng({rgb, 128, 128, 128 * 3, PngColour::Rgb, 8}, error).value();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / "writer"));
        Settings().quietLegacyFallbackNote = 1;
        Complete();
        CTrackPOD& track = Doc().track;
        track.SetTrackName(c.track);
        auto terrain = std::make_unique<TextureEntry>();
        terrain->Set(c.terrain, 64, 64, pixels.data());
        if (c.hd) {
            WriteAll(folder / "Art" / "GRASS.PNG", png);
            terrain->SetHDSource(png);
        }
        track.terrainTextures.Set(0, std::move(terrain));
        if (c.model) {
            auto model = std::make_unique<TextureEntry>();
            model->Set(c.model, 64, 64, pixels.data());
            track.modelTextures.Set(0, std::move(model));
        }
        const std::string world = track.worldName;
        const fs::path pod = pods / (world + ".POD");
        const std::string listed = WritePodListed(pod, !c.line.empty());
        ASSERT_TRUE(fs::exists(pod));
        if (!c.line.empty()) {
            EXPECT_EQ(listed, c.line + "\n") << "the only line";
        }
        // The stand-in comes first, so a texture of its name is left out.
        const std::optional<std::vector<uint8_t>> raw = PodEntryBytes(pod, "ART\\" + world + ".RAW");
        ASSERT_TRUE(raw.has_value());
        EXPECT_EQ(*raw, std::vector<uint8_t>(4096, 0));
        if (c.line.empty()) {
            EXPECT_EQ(PodEntryBytes(pod, "ART\\GRASS.RAW"), pixels);
        }
        if (c.hd) {
            EXPECT_EQ(PodEntryBytes(pod, "ART\\GRASS.PNG"), png);
        }
    }
}

// The lines of a pod's situation file from its stadium section to its end.
std::vector<std::string> StadiumAndBackdropLines(const fs::path& pod, const std::string& world)
{
    const std::optional<std::vector<uint8_t>> file = PodEntryBytes(pod, "WORLD\\" + world + ".SIT");
    if (!file)
        return {"(no situation file " + world + ")"};
    const std::string text(file->begin(), file->end());
    std::size_t start = text.find("*** Stadium ***\r\n");
    if (start == std::string::npos)
        return {"(no stadium section)"};
    std::vector<std::string> lines;
    for (std::size_t end = text.find("\r\n", start); end != std::string::npos;
         end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (start != text.size())
        lines.push_back("(unended: " + text.substr(start) + ")");
    return lines;
}

// A backdrop kept in the Models folder and deleted there: the reopened
// project names a model the pod cannot hold. Write POD lists it; after OK a
// track that is not an arena has no backdrop in its pod, and an arena keeps
// its stadium line, as the list says.
TEST_F(EditedPodKeepsWork, ABackdropWhoseFileIsGoneIsWrittenAsNoBackdropOutsideAnArena)
{
    const struct
    {
        const char* what;
        bool arena;
        const char* line;
        std::vector<std::string> written;
    } cases[] = {
        {"a track that is not an arena",
         false,
         "Backdrop model BACKDROP-RING.BIN not loaded, so the pod will have no backdrop.",
         {"*** Stadium ***", "stadiumFlag,stadiumModelName", "0,none", "*** Backdrop ***",
          "backdropType,backdropCount", "0,0", "backdropModelName", ""}},
        {"an arena",
         true,
         "Backdrop model BACKDROP-RING.BIN not loaded, so the pod would name a model it does not hold.",
         {"*** Stadium ***", "!stadiumFlag,x,z,sx,sz,stadiumModelName", "1,127,127,18,18,BACKDROP-RING.BIN",
          "*** Backdrop ***", "backdropType,backdropCount", "0,0", "backdropModelName", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / "writer"));
        // The ring with the texture it names beside it.
        const fs::path mine = pods / "rings";
        fs::create_directories(mine);
        WriteAll(mine / "backdrop-ring.bin", DataFile("backdrop-ring.bin"));
        WriteAll(mine / "sky.raw", DataFile("farcard-tree.raw"));
        WriteAll(mine / "sky.act", DataFile("farcard-tree.act"));
        Complete();
        WriteAll(folder / "Art" / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40)); // Complete's texture
        {
            // Track Components: the backdrop from a folder of the user's own.
            ScriptedPrompts prompts;
            prompts.ExpectDialog("144", [](QDialog& dialog) {
                Control<QAbstractButton>(&dialog, 1145)->click();
                dialog.accept();
                return IDOK;
            });
            prompts.ExpectOpenFiles({(mine / "backdrop-ring.bin").string()}, false);
            Run(kTrackComponentsCommand);
        }
        Doc().track.stadiumFlag = c.arena;
        const fs::path kept = folder / "Models" / "backdrop-ring.bin";
        ASSERT_EQ(ReadAll(kept), DataFile("backdrop-ring.bin"));
        const fs::path project = pods / "projects" / "ring.oml";
        fs::create_directories(project.parent_path());
        {
            ScriptedPrompts prompts;
            prompts.ExpectSaveFile(project.string());
            Run(ID_FILE_SAVE);
        }

        fs::remove(kept);
        ASSERT_TRUE(Restart(false));
        {
            ScriptedPrompts prompts;
            prompts.ExpectOpenFile(project.string()).Expect("Error loading model(s)", IDOK);
            Run(ID_FILE_OPEN);
        }
        ASSERT_NE(Doc().track.backdropModel, nullptr);
        ASSERT_EQ(Doc().track.stadiumFlag, c.arena);
        const std::string world = Doc().track.worldName;
        const fs::path pod = pods / (world + ".POD");
        EXPECT_EQ(WritePodListed(pod, true), std::string(c.line) + "\n") << "the only line";
        ASSERT_TRUE(fs::exists(pod));
        EXPECT_FALSE(PodEntryBytes(pod, "MODELS\\BACKDROP-RING.BIN").has_value());
        EXPECT_EQ(StadiumAndBackdropLines(pod, world), c.written);
    }
}

// The Models window's rows, and the rows the track's models give.
std::vector<std::string> TrackModelRows(const CTrackPOD& track)
{
    std::vector<std::string> rows;
    for (int slot : models::ListedSlots(track)) {
        const CTrackModel* model = track.models.Get(slot);
        rows.push_back(models::RowText(model->GetName(), model->HasSurfaceMesh()));
    }
    return rows;
}

// A top-crush as a user makes one: a box placed on the track, Properties in
// objects mode, Top-Crush from the type list, "..." beside the cab, answered
// with these prompts (the cab and base pickers and their boxes), then the
// window closed with close. Returns the boxes shown.
std::vector<ScriptedPrompts::Shown> MakeTopCrush(COrmelFrame& frame, int slot,
                                                 const std::function<void(ScriptedPrompts&)>& answers,
                                                 int close = IDOK)
{
    COrmelView* view = frame.View();
    CTrackPOD& track = view->Document().track;
    auto box = std::make_unique<TrackObject>();
    box->x = 4000;
    box->z = 4000;
    TrackObject& ref = *box;
    track.objects.Set(slot, std::move(box));
    track.PlaceObjectOnGround(ref);
    frame.PostViewSetting(14, kEditObjects);
    QCoreApplication::sendPostedEvents();
    view->SetCurrentObject(slot);
    frame.Router().Execute(32806); // Properties
    auto* window = dynamic_cast<QDialog*>(view->PropertiesWindow());
    EXPECT_NE(window, nullptr);
    if (!window)
        return {};
    // Top-Crush is the type list's last entry.
    QTest::keyClick(Control<QComboBox>(window, 1156), Qt::Key_End);
    ScriptedPrompts prompts;
    answers(prompts);
    auto* cab = Control<QAbstractButton>(window, 1340);
    EXPECT_TRUE(cab && cab->isEnabled());
    if (cab)
        QTest::mouseClick(cab, Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    std::vector<ScriptedPrompts::Shown> shown = prompts.History();
    QTest::mouseClick(Control<QAbstractButton>(window, close), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->PropertiesWindow(), nullptr);
    return shown;
}

class TopCrushCab : public EditedPodKeepsWork
{
protected:
    void SetUp() override
    {
        EditedPodKeepsWork::SetUp();
        RegisterObjectPropertyWindows();
    }
    void TearDown() override
    {
        COrmelView::SetObjectPropertiesWindowFactory(nullptr);
        COrmelView::SetGroupPropertiesDialogFactory(nullptr);
        EditedPodKeepsWork::TearDown();
    }
};

// A cab chosen from a folder of the user's own names its frames; the game
// refuses a cab without them. The frames beside the cab go with it into the
// Models folder, so the pod written after a new start and File > Open holds
// them; a frame the Models folder holds with other bytes is left as it is,
// named, and is the one the pod holds. Without the frames the reopened
// project's Write POD lists them.
TEST_F(TopCrushCab, TheFramesBesideACabFromAFolderOfYoursReachThePodOrAreListedMissing)
{
    const std::vector<uint8_t> frame1 = TriangleModelBytes(); // names bark.raw
    std::vector<uint8_t> frame2 = TriangleModelBytes();
    frame2[32] = 80; // the second vertex elsewhere
    std::vector<uint8_t> otherFrame2 = TriangleModelBytes();
    otherFrame2[32] = 96;
    const std::string differs = "\"crushf2.bin\" beside the model was not copied into the Models folder, "
                                "which already holds a different file named \"CRUSHF2.BIN\"; that file has "
                                "been left as it is and is the frame the cab uses.\r\n";
    const struct
    {
        const char* what;
        bool beside;            // the frames lie beside the cab
        bool otherInModels;     // the Models folder holds another CRUSHF2.BIN
        const char* framesNote; // the box the frames give, or none
    } cases[] = {
        {"no frames beside the cab", false, false, nullptr},
        {"the frames beside the cab", true, false, nullptr},
        {"the frames beside, another CRUSHF2.BIN in the Models folder", true, true, differs.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / "writer"));
        app->Frame()->OnTimer(kTimerStartup);
        const fs::path models = folder / "Models";
        const fs::path mine = pods / "mine";
        fs::remove_all(mine);
        fs::create_directories(mine);
        WriteAll(mine / "crushcab.bin", KeyframedCabBytes({"CRUSHF1.BIN", "CRUSHF2.BIN"}));
        WriteAll(mine / "crushbase.bin", TriangleModelBytes());
        if (c.beside) {
            WriteAll(mine / "crushf1.bin", frame1);
            WriteAll(mine / "crushf2.bin", frame2);
        }
        if (c.otherInModels)
            WriteAll(models / "CRUSHF2.BIN", otherFrame2);
        Complete();
        WriteAll(folder / "Art" / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40)); // Complete's texture
        WriteAll(folder / "Art" / "BARK.RAW", std::vector<uint8_t>(64 * 64, 20));  // what the models name
        WriteAll(models / "SKY.BIN", *Doc().track.backdropModel->GetFileData());   // Complete's backdrop

        const auto shown = MakeTopCrush(*app->Frame(), 1, [&](ScriptedPrompts& prompts) {
            prompts.ExpectOpenFile((mine / "crushcab.bin").string());
            if (c.framesNote)
                prompts.Expect("Model files not copied", IDOK, c.framesNote);
            prompts.Expect("Top-Crush: base model", IDOK);
            prompts.ExpectOpenFile((mine / "crushbase.bin").string());
        });
        EXPECT_EQ(shown.size(), c.framesNote ? 4u : 3u);
        const TrackObject* crush = Doc().track.objects.Get(1);
        ASSERT_NE(crush, nullptr);
        EXPECT_EQ(crush->type, kObjectTopCrush);
        EXPECT_EQ(crush->GetCabModelName(), "CRUSHCAB.BIN");
        EXPECT_EQ(crush->GetModelName(), "CRUSHBASE.BIN");
        EXPECT_EQ(ReadAll(models / "crushcab.bin"), KeyframedCabBytes({"CRUSHF1.BIN", "CRUSHF2.BIN"}));
        EXPECT_EQ(ReadAll(models / "crushbase.bin"), TriangleModelBytes());
        if (c.beside) {
            EXPECT_EQ(ReadAll(models / "crushf1.bin"), frame1);
            EXPECT_GE(Doc().track.FindModel("CRUSHF1.BIN"), 0) << "loaded now, not only at the next open";
        }
        if (c.otherInModels) {
            EXPECT_EQ(ReadAll(models / "CRUSHF2.BIN"), otherFrame2) << "never replaced";
            EXPECT_FALSE(fs::exists(models / "crushf2.bin"));
        } else if (c.beside) {
            EXPECT_EQ(ReadAll(models / "crushf2.bin"), frame2);
        }

        const fs::path project = pods / "projects" / "crush.oml";
        fs::create_directories(project.parent_path());
        if (c.beside) {
            // No box on the way: the scripted prompts refuse any.
            SaveRestartAndOpen(project);
        } else {
            SaveRestartAndOpen(project, {"Error loading model(s)"});
        }
        const fs::path pod = pods / "CRUSH.POD";
        const std::string listed = WritePodListed(pod, !c.beside);
        ASSERT_TRUE(fs::exists(pod));
        EXPECT_EQ(PodEntryBytes(pod, "MODELS\\CRUSHCAB.BIN"),
                  KeyframedCabBytes({"CRUSHF1.BIN", "CRUSHF2.BIN"}));
        EXPECT_EQ(PodEntryBytes(pod, "MODELS\\CRUSHBASE.BIN"), TriangleModelBytes());
        if (c.beside) {
            EXPECT_EQ(listed, "");
            EXPECT_EQ(PodEntryBytes(pod, "MODELS\\CRUSHF1.BIN"), frame1);
            EXPECT_EQ(PodEntryBytes(pod, "MODELS\\CRUSHF2.BIN"), c.otherInModels ? otherFrame2 : frame2);
        } else {
            EXPECT_EQ(listed, "Missing BIN animation CRUSHF1.BIN\nMissing BIN animation CRUSHF2.BIN\n");
            EXPECT_FALSE(PodEntryBytes(pod, "MODELS\\CRUSHF1.BIN").has_value());
        }
    }
}

// The models the cab and base pickers load are listed in the Models window at
// once, so they can be chosen there to Apply or Cut; a cab refused as not
// keyframed stays loaded, and listed.
TEST_F(TopCrushCab, TheModelsWindowListsWhatTheCabAndBasePickersLoaded)
{
    app->Frame()->OnTimer(kTimerStartup);
    const fs::path models = folder / "Models";
    WriteAll(models / "plain.bin", TriangleModelBytes());
    WriteAll(models / "cab.bin", KeyframedCabBytes({"FRAME1.BIN"}));
    WriteAll(models / "FRAME1.BIN", TriangleModelBytes());
    WriteAll(models / "base.bin", TriangleModelBytes());
    WriteAll(folder / "Art" / "BARK.RAW", std::vector<uint8_t>(64 * 64, 20));
    ASSERT_TRUE(ModelRows().empty());

    MakeTopCrush(
        *app->Frame(), 1,
        [&](ScriptedPrompts& prompts) {
            prompts.ExpectOpenFile((models / "plain.bin").string());
            prompts.Expect("Not a valid cab model", IDOK);
        },
        IDCANCEL);
    EXPECT_EQ(ModelRows(), std::vector<std::string>{"MODELS\\PLAIN.BIN"});

    MakeTopCrush(*app->Frame(), 2, [&](ScriptedPrompts& prompts) {
        prompts.ExpectOpenFile((models / "cab.bin").string());
        prompts.Expect("Top-Crush: base model", IDOK);
        prompts.ExpectOpenFile((models / "base.bin").string());
    });
    EXPECT_EQ(Doc().track.models.CountFilled(), 4u);
    EXPECT_EQ(ModelRows(), TrackModelRows(Doc().track));
    EXPECT_EQ(ModelRows(), (std::vector<std::string>{"MODELS\\PLAIN.BIN", "MODELS\\CAB.BIN",
                                                     "MODELS\\FRAME1.BIN", "MODELS\\BASE.BIN"}));
    // The cab is drawn, and previewed, with its first frame at once, as a
    // reopened project draws it.
    const CTrackPOD& track = Doc().track;
    const CTrackModel* cab = track.models.Get(track.FindModel("CAB.BIN"));
    const CTrackModel* frame = track.models.Get(track.FindModel("FRAME1.BIN"));
    ASSERT_TRUE(cab && frame);
    const auto* mesh = static_cast<const CPolyMesh*>(cab->displayMesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), frame->GetVertexCount());
}

// A pod the editor wrote, with a box whose impact sound HORN.WAV the pod
// holds as a looping sound (SOUND\HORN.KLP beside SOUND\HORN.WAV). Viewed,
// made editable and written again, the sound keeps its loop; with the "O" of
// the box's sound name damaged to "X", no object names the pod's sound any
// more: the load says that it will not be written again, and it is not.
TEST_F(EditedPodKeepsWork, APodsSoundKeepsItsLoopAndOneNoObjectNamesIsToldBeforeItIsLeftOut)
{
    const std::vector<uint8_t> trimmed = podtest::ReadGzDataFile("features-trimmed.pod.gz");
    constexpr std::size_t kHornO = 109451; // box 2's impact sound "HORN.WAV"
    ASSERT_GT(trimmed.size(), kHornO);
    ASSERT_EQ(trimmed[kHornO], 'O');
    const std::optional<std::vector<uint8_t>> horn = [&] {
        const fs::path original = pods / "ORIGINAL.POD";
        WriteAll(original, trimmed);
        return PodEntryBytes(original, "SOUND\\HORN.WAV");
    }();
    ASSERT_TRUE(horn.has_value());
    const std::vector<uint8_t> loop = {'1', ' ', '0', ' ', '0', '\r', '\n'};

    const struct
    {
        const char* what;
        bool damaged;
    } cases[] = {{"the pod as written", false}, {"HORN.WAV damaged to HXRN.WAV", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / "editor"));
        std::vector<uint8_t> bytes = trimmed;
        if (c.damaged)
            bytes[kHornO] = 'X';
        const fs::path pod = pods / "FEATURES.POD";
        WriteAll(pod, bytes);
        {
            // The pod was trimmed: its tile map, cell records and mask say so too.
            std::string warnings =
                "The tile map PODTRIP.CLR is 2,048 bytes; the world needs 131,072. Ormel loaded what it "
                "holds and filled the rest as a new track has it.\n\n"
                "The cell record file PODTRIP.LTE is 3,584 bytes; the world needs 458,752. Ormel loaded what "
                "it holds and filled the rest as a new track has it.\n\n"
                "The terrain mask ART\\PODTRIP_MASK.PNG in the pod was kept as it is, but it is not a "
                "picture this editor can read (unknown image type).";
            if (c.damaged)
                warnings += "\n\nThe pod holds the sound SOUND\\HORN.WAV, which no object or waterfall "
                            "names; it was not loaded and will not be written again.";
            ScriptedPrompts prompts;
            prompts.ExpectOpenFile(pod.string());
            prompts.Expect("Load warnings", IDOK, warnings);
            Run(ID_FILE_VIEW_POD);
        }
        ASSERT_TRUE(ViewOnlyMode());
        {
            ScriptedPrompts prompts;
            prompts.Expect("Edit This Track", IDYES);
            prompts.Expect("Edit This Track", IDOK);
            Run(ID_EDIT_THIS_TRACK);
        }
        ASSERT_FALSE(ViewOnlyMode());
        const fs::path second = pods / "SECOND.POD";
        fs::remove(second);
        {
            ScriptedPrompts prompts;
            prompts.Expect("Write POD", IDYES); // the sun is still the default one
            // What the trimmed pod lacks, and nothing of its sounds.
            prompts.ExpectDialog("165", [](QDialog& dialog) {
                EXPECT_EQ(FromQString(Control<QPlainTextEdit>(&dialog, 1122)->toPlainText()),
                          "Backdrop model not specified.\nMain course segments not specified.\n"
                          "Extended courses not specified.\n");
                dialog.accept();
                return IDOK;
            });
            prompts.ExpectSaveFile(second.string());
            Run(ID_FILE_WRITE_POD);
        }
        ASSERT_TRUE(fs::exists(second));
        if (c.damaged) {
            EXPECT_FALSE(PodEntryBytes(second, "SOUND\\HORN.WAV").has_value());
            EXPECT_FALSE(PodEntryBytes(second, "SOUND\\HORN.KLP").has_value());
        } else {
            EXPECT_EQ(PodEntryBytes(second, "SOUND\\HORN.WAV"), horn);
            EXPECT_EQ(PodEntryBytes(second, "SOUND\\HORN.KLP"), loop);
        }
        // The track's music is written again under its new name.
        EXPECT_EQ(PodEntryBytes(second, "SOUND\\" + Doc().track.worldName + ".KLP"), loop);
        EXPECT_EQ(PodEntryBytes(second, "SOUND\\" + Doc().track.worldName + ".WAV"),
                  PodEntryBytes(pod, "SOUND\\PODTRIP.WAV"));
    }
}

// Edit This Track and Extract Models and Art into folders where files cannot
// be written: those files are listed under a heading of their own, each pod
// entry once, and the "different contents" heading keeps only the files that
// differ. What stands in the way is one no user can write through, root
// included: a folder under the file's name, or a Models folder in which no
// file can be made (the process folder). The track keeps the model it holds,
// without the surface mesh it was told it loses.
TEST_F(EditedPodKeepsWork, FilesThatCouldNotBeWrittenAreNotCalledYourCopies)
{
    const std::string meshText = "surface types of my.tree.bin";
    const fs::path pod = WriteTreePod("my.tree.bin", meshText);
    ASSERT_EQ(PodEntryBytes(pod, "MODELS\\MY.SRF"), std::vector<uint8_t>(meshText.begin(), meshText.end()));
    const auto tree = VerticesOf("farcard-tree.bin");
    // A texture of the user's own under the name of the tree's, with other pixels.
    std::vector<uint8_t> yours = DataFile("farcard-tree.raw");
    ASSERT_FALSE(yours.empty());
    yours[0] ^= 0x55;
    const std::string meshLine =
        "MODELS\\MY.SRF (could not write: MODELS\\MY.TREE will have no surface mesh)\n";
    const struct
    {
        const char* what;
        bool unwritableModels; // else folders stand where MY.SRF and MY.TREE.SRF would be written
        bool textureOfYours;   // the Art folder holds its own VDEB239C1.RAW
        std::string differing; // the lines under the "different contents" heading
        std::string unwritten; // the lines under the "could not be written" heading
    } cases[] = {
        {"folders in the way, a texture of yours", false, true, "ART\\VDEB239C1.RAW\n", meshLine},
        {"a Models folder no one can write", true, false, "",
         "MODELS\\MY.TREE (could not write)\n" + meshLine + "MODELS\\SKY.BIN (could not write)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the folders as the case has them; the Models folder the program uses.
        auto prepare = [&]() -> fs::path {
            if (c.textureOfYours)
                WriteAll(folder / "Art" / "VDEB239C1.RAW", yours);
            if (c.unwritableModels) {
                Settings().modelsFolder = "/proc";
                return "/proc";
            }
            fs::create_directories(folder / "Models" / "MY.SRF");
            fs::create_directories(folder / "Models" / "MY.TREE.SRF");
            return folder / "Models";
        };
        // The writes really failed: no file is where the lines say none could be written.
        auto checkNotWritten = [&](const fs::path& models) {
            EXPECT_FALSE(fs::is_regular_file(models / "MY.SRF"));
            EXPECT_FALSE(fs::is_regular_file(models / "MY.TREE.SRF"));
            EXPECT_EQ(fs::is_regular_file(models / "MY.TREE.bin"), !c.unwritableModels);
            EXPECT_EQ(fs::is_regular_file(models / "SKY.BIN"), !c.unwritableModels);
            if (c.textureOfYours) {
                EXPECT_EQ(ReadAll(folder / "Art" / "VDEB239C1.RAW"), yours);
            }
        };
        // The "different contents" paragraph, when there is one, with the article each command uses.
        auto differing = [&](const std::string& article) {
            return c.differing.empty()
                       ? std::string()
                       : "These files were already in your folders with different contents. "
                         "Write POD and " +
                             article + " reopened .OML will use your copies, not the pod's:\n" + c.differing +
                             "\n";
        };

        ASSERT_TRUE(StartElsewhere(pods / "extractor"));
        const fs::path extracted = prepare();
        ViewPod(pod);
        {
            ScriptedPrompts prompts;
            prompts.Expect("Extract Components", IDYES);
            prompts.Expect("Extract Components", IDOK,
                           differing("a") +
                               "These files could not be written into your folders; make them writable and "
                               "extract again:\n" +
                               c.unwritten);
            Run(kExtractModelsAndArtCommand);
            EXPECT_EQ(prompts.History().back().style, MB_OK | MB_ICONEXCLAMATION);
        }
        checkNotWritten(extracted);

        ASSERT_TRUE(StartElsewhere(pods / "editor"));
        const fs::path models = prepare();
        ViewPod(pod);
        {
            ScriptedPrompts prompts;
            prompts.Expect("Edit This Track", IDYES);
            prompts.Expect(
                "Edit This Track", IDOK,
                "This is now an editable track, saved under the new name KEEPME2 when you Write POD.\n\n" +
                    differing("the") +
                    "These files could not be written into your folders. The track keeps the models "
                    "and textures among them only until it is closed, and the surface meshes among "
                    "them are lost: make the folders writable, then View POD and Edit This Track "
                    "again:\n" +
                    c.unwritten);
            Run(ID_EDIT_THIS_TRACK);
            EXPECT_EQ(prompts.History().back().style, MB_OK | MB_ICONEXCLAMATION);
        }
        ASSERT_FALSE(ViewOnlyMode());
        checkNotWritten(models);

        // The track keeps the model it holds, and no mesh it has not.
        ASSERT_NE(Tree(), nullptr);
        EXPECT_EQ(Vertices(*Tree()), tree);
        EXPECT_EQ(Tree()->GetSourcePath(), c.unwritableModels ? "" : (models / "MY.TREE.bin").string());
        EXPECT_FALSE(Tree()->HasSurfaceMesh());
        // The next pod carries the model as the track holds it, and no mesh.
        const fs::path second = pods / (c.unwritableModels ? "UNWRITABLE.POD" : "INTHEWAY.POD");
        WritePod(second);
        EXPECT_EQ(PodEntryBytes(second, "MODELS\\MY.TREE"), DataFile("farcard-tree.bin"));
        EXPECT_FALSE(PodEntryBytes(second, "MODELS\\MY.SRF").has_value());
    }
}

// What of a track a damaged situation file can cost, one line a part: the
// courses, the stadium, the backdrop and every object with its sounds.
std::vector<std::string> SituationParts(const CTrackPOD& track)
{
    std::vector<std::string> parts;
    auto course = [&](const std::string& name, const CourseList& list) {
        std::string line = name + ":";
        for (int i = 0; i < list.GetCount(); ++i) {
            const CourseSegment& s = *list.GetSegment(i);
            line += " " + std::to_string(s.startX) + "," + std::to_string(s.startZ) + "-" +
                    std::to_string(s.endX) + "," + std::to_string(s.endZ);
        }
        parts.push_back(line);
    };
    course("course", track.mainCourse);
    for (std::size_t k = 0; k < track.extendedCourses.size(); ++k)
        if (track.extendedCourses[k])
            course("extended course " + std::to_string(k + 1), *track.extendedCourses[k]);
    parts.push_back("stadium " + std::to_string(track.stadiumFlag));
    parts.push_back(track.backdropModel
                        ? "backdrop " + track.backdropModel->GetName() + " of " +
                              std::to_string(BlobBytes(track.backdropModel->GetFileData()).size()) + " bytes"
                        : "no backdrop");
    for (std::size_t i = 0; i < track.objects.Capacity(); ++i)
        if (const TrackObject* o = track.objects.Get(static_cast<long>(i)))
            parts.push_back("object " + std::to_string(i) + ": type " + std::to_string(o->type) + " at " +
                            std::to_string(o->x) + "," + std::to_string(o->z) + ", " + o->GetModelName() +
                            ", sounds " + o->GetImpactSound() + " " + o->GetContinuousSound());
    return parts;
}

// The damaged pods of the repro folder, one byte each, opened with View POD,
// made editable and written with Write POD, then the new pod opened again.
// A line end damaged after "*** Top Crush ***" (the count "0" joined the
// marker's line) loses nothing: the courses, the stadium and the backdrop
// come back and reach the new pod. Nor does one after "*** Course ***" (the
// course's label joined the marker's line): the main course keeps its three
// segments. A NUL in place of the first byte of an impact sound's name loses
// that sound, and the user is told which one; the continuous sound after it
// is read as ever.
TEST_F(EditedPodKeepsWork, ADamagedSituationFileLosesOnlyWhatTheDamageTookThroughViewEditAndWritePod)
{
    const struct
    {
        const char* what;
        const char* file;
        std::size_t at;        // the damaged byte, counted from 0
        uint8_t value;         // what it was made
        const char* around;    // the bytes before it and itself, undamaged
        const char* warning;   // what View POD tells of the damaged pod, if anything
        const char* lostSound; // the impact sound the damage lost, if any
        // The trimmed pod's other files give load warnings of their own
        // (its tile map is short, its terrain mask no picture); Write POD
        // lists what the tracks lack before it writes.
        bool trimmed;
        bool incomplete;
    } cases[] = {
        {"the top-crush marker's line end", "classic.pod.gz", 2960245, 0x00, "*** Top Crush ***\r\n", nullptr,
         nullptr, false, true},
        {"the course marker's line end", "classic.pod.gz", 2960264, 0x2A, "*** Course ***\r\n", nullptr,
         nullptr, false, true},
        {"the first byte of an impact sound's name", "features-trimmed.pod.gz", 109450, 0x00,
         "@sound effect entries\r\nH",
         "The situation file has \"\\x00ORN.WAV\" as the impact sound of box 2 of its Boxes section: a byte "
         "of that name was damaged, so the impact sound of that box, HORN.WAV (the pod's SOUND\\HORN.WAV), "
         "was not loaded.",
         "HORN.WAV", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pod = podtest::ReadGzDataFile(c.file);
        const std::string around = c.around;
        ASSERT_GE(pod.size(), c.at + 1);
        ASSERT_EQ(std::string(pod.begin() + static_cast<std::ptrdiff_t>(c.at + 1 - around.size()),
                              pod.begin() + static_cast<std::ptrdiff_t>(c.at + 1)),
                  around);
        // View POD; returns what its load warnings said.
        auto view = [&](const fs::path& path, bool warned) {
            ScriptedPrompts prompts;
            prompts.ExpectOpenFile(path.string());
            if (warned)
                prompts.Expect("Load warnings", IDOK);
            Run(ID_FILE_VIEW_POD);
            EXPECT_TRUE(ViewOnlyMode());
            return warned && !prompts.History().empty() ? prompts.History().back().text : std::string();
        };

        ASSERT_TRUE(StartElsewhere(pods / "viewer"));
        const fs::path whole = pods / "WHOLE.POD";
        WriteAll(whole, pod);
        EXPECT_EQ(view(whole, c.trimmed).find("The situation file"), std::string::npos);
        std::vector<std::string> expected = SituationParts(Doc().track);
        if (c.lostSound) {
            // The first box that names it loses it as its impact sound.
            const std::string sounds = std::string("sounds ") + c.lostSound + " ";
            const auto box = std::find_if(expected.begin(), expected.end(), [&](const std::string& line) {
                return line.find(sounds) != std::string::npos;
            });
            ASSERT_NE(box, expected.end());
            box->replace(box->find(sounds), sounds.size(), "sounds NULL.WAV ");
        }

        pod[c.at] = c.value;
        const fs::path damaged = pods / "DAMAGED.POD";
        WriteAll(damaged, pod);
        const std::string told = view(damaged, c.trimmed || c.warning);
        if (c.warning) {
            EXPECT_NE(told.find(c.warning), std::string::npos) << told;
            EXPECT_EQ(told.find("took in the line after it"), std::string::npos) << told;
        } else {
            EXPECT_EQ(told.find("The situation file"), std::string::npos) << told;
        }
        EXPECT_EQ(SituationParts(Doc().track), expected);

        // Edit This Track and Write POD in a program of its own.
        ASSERT_TRUE(StartElsewhere(pods / "editor"));
        view(damaged, c.trimmed || c.warning);
        {
            ScriptedPrompts prompts;
            prompts.Expect("Edit This Track", IDYES);
            prompts.Expect("Edit This Track", IDOK);
            Run(ID_EDIT_THIS_TRACK);
        }
        ASSERT_FALSE(ViewOnlyMode());
        const fs::path written = pods / (Doc().track.worldName + ".POD");
        {
            ScriptedPrompts prompts;
            // The pods' sun and ambient are the editor's defaults.
            prompts.Expect("Write POD", IDYES);
            if (c.incomplete)
                prompts.ExpectDialog("165", [](QDialog& dialog) {
                    dialog.accept();
                    return IDOK;
                });
            prompts.ExpectSaveFile(written.string());
            Run(ID_FILE_WRITE_POD);
        }
        ASSERT_TRUE(fs::exists(written));
        if (Doc().track.backdropModel) {
            EXPECT_TRUE(
                PodEntryBytes(written, "MODELS\\" + Doc().track.backdropModel->GetName()).has_value());
        }

        // The new pod opens without a word of the situation file, and holds what the damaged one gave.
        ASSERT_TRUE(StartElsewhere(pods / "reader"));
        EXPECT_EQ(view(written, c.trimmed).find("The situation file"), std::string::npos);
        EXPECT_EQ(SituationParts(Doc().track), expected);
    }
}

// The cab and base pickers add the textures of the models they load to the
// view's list; the models loaded before keep drawing theirs.
TEST_F(TopCrushCab, TheModelsLoadedBeforeTheCabAndBasePickersStillDrawTheirTextures)
{
    app->Frame()->OnTimer(kTimerStartup);
    const fs::path mine = pods / "mine";
    fs::create_directories(mine / "tree");
    fs::create_directories(mine / "cab");
    WriteTreeWithTexture(mine / "tree" / "tree7.bin");
    WriteAll(mine / "cab" / "crushcab.bin", KeyframedCabBytes({"CRUSHF1.BIN"}));
    WriteAll(mine / "cab" / "crushf1.bin", TriangleModelBytes());
    WriteAll(mine / "cab" / "crushbase.bin", TriangleModelBytes());
    WriteAll(mine / "cab" / "BARK.RAW", std::vector<uint8_t>(64 * 64, 20));
    LoadModels({mine / "tree" / "tree7.bin"});
    const QImage tree = ModelPreview("MODELS\\TREE7");

    MakeTopCrush(*app->Frame(), 1, [&](ScriptedPrompts& prompts) {
        prompts.ExpectOpenFile((mine / "cab" / "crushcab.bin").string());
        prompts.Expect("Top-Crush: base model", IDOK);
        prompts.ExpectOpenFile((mine / "cab" / "crushbase.bin").string());
    });
    ASSERT_GE(Doc().track.FindModel("CRUSHBASE.BIN"), 0);
    EXPECT_EQ(ModelPreview("MODELS\\TREE7"), tree);
}

} // namespace
