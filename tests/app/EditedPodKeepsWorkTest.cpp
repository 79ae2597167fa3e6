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
#include "art/ui/TexturesDlg.h"
#include "atmosphere/ui/ObjectPropertiesDlg.h"
#include "platform/NumberText.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "pod/GzDataFile.h"
#include "render/DrawList.h"
#include "render/PolyMesh.h"
#include "render/TextureDB.h"
#include "support/MessageBoxLines.h"
#include "support/ObjectLook.h"
#include "support/PlainUserFileRights.h"
#include "support/ScriptedPrompts.h"
#include "track/MusicChoice.h"
#include "track/TrackModel.h"
#include "track/TrackObject.h"
#include "track/TrackPOD.h"
#include "view/ModelBytes.h"
#include "view/ModelMesh.h"
#include "view/OrmelView.h"
#include "water/WaterfallList.h"
#include "water/ui/WaterfallDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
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

    // Write POD of the trimmed pod's track, made editable: the default sun
    // kept, and the Incomplete Track list with just what that pod lacks.
    void WriteTrimmedTrack(const fs::path& target)
    {
        fs::remove(target);
        ScriptedPrompts prompts;
        prompts.Expect("Write POD", IDYES);
        prompts.ExpectDialog("165", [](QDialog& dialog) {
            EXPECT_EQ(FromQString(Control<QPlainTextEdit>(&dialog, 1122)->toPlainText()),
                      "Backdrop model not specified.\nMain course segments not specified.\n"
                      "Extended courses not specified.\n");
            dialog.accept();
            return IDOK;
        });
        prompts.ExpectSaveFile(target.string());
        Run(ID_FILE_WRITE_POD);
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

// Properties of the object in slot in objects mode; null when the window did not open.
QDialog* OpenProperties(COrmelFrame& frame, int slot)
{
    COrmelView* view = frame.View();
    frame.PostViewSetting(14, kEditObjects);
    QCoreApplication::sendPostedEvents();
    view->SetCurrentObject(slot);
    frame.Router().Execute(32806); // Properties
    auto* window = dynamic_cast<QDialog*>(view->PropertiesWindow());
    EXPECT_NE(window, nullptr);
    return window;
}

// The same with Top-Crush chosen from the type list (its last entry, which a
// Top-Crush keeps).
QDialog* OpenPropertiesAsTopCrush(COrmelFrame& frame, int slot)
{
    QDialog* window = OpenProperties(frame, slot);
    if (window)
        QTest::keyClick(Control<QComboBox>(window, 1156), Qt::Key_End);
    return window;
}

// The Properties window closed with the button.
void CloseProperties(COrmelFrame& frame, QDialog& window, int button)
{
    QTest::mouseClick(Control<QAbstractButton>(&window, button), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.View()->PropertiesWindow(), nullptr);
}

// Properties as a Top-Crush, "..." beside the cab answered with these
// prompts, then the window closed with close. Returns the boxes shown.
std::vector<ScriptedPrompts::Shown>
PickCab(COrmelFrame& frame, int slot, const std::function<void(ScriptedPrompts&)>& answers, int close = IDOK)
{
    QDialog* window = OpenPropertiesAsTopCrush(frame, slot);
    if (!window)
        return {};
    ScriptedPrompts prompts;
    answers(prompts);
    auto* cab = Control<QAbstractButton>(window, 1340);
    EXPECT_TRUE(cab && cab->isEnabled());
    if (cab)
        QTest::mouseClick(cab, Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    std::vector<ScriptedPrompts::Shown> shown = prompts.History();
    CloseProperties(frame, *window, close);
    return shown;
}

// The object in slot made a Top-Crush in its Properties, without a cab picked,
// and the window closed with OK.
void SetTypeToTopCrush(COrmelFrame& frame, int slot)
{
    if (QDialog* window = OpenPropertiesAsTopCrush(frame, slot))
        CloseProperties(frame, *window, IDOK);
}

// A box placed on the ground of the track in slot.
void PlaceBox(CTrackPOD& track, int slot)
{
    auto box = std::make_unique<TrackObject>();
    box->x = 4000;
    box->z = 4000;
    TrackObject& ref = *box;
    track.objects.Set(slot, std::move(box));
    track.PlaceObjectOnGround(ref);
}

// A top-crush as a user makes one: a box placed on the track, then its cab
// picked as PickCab does, the prompts answering the cab and base pickers and
// their boxes.
std::vector<ScriptedPrompts::Shown> MakeTopCrush(COrmelFrame& frame, int slot,
                                                 const std::function<void(ScriptedPrompts&)>& answers,
                                                 int close = IDOK)
{
    PlaceBox(frame.View()->Document().track, slot);
    return PickCab(frame, slot, answers, close);
}

// The ways a Top-Crush made with the cab and base pickers comes into the track.
enum class CrushWay
{
    Picked,
    Reopened,
    ViewPod,
    EditThisTrack,
    Pasted,
    PastedIntoANewTrack,
    NewCabApplied,
    SetToTree,
    CabWithoutFrames,
};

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
    // Brings the Top-Crush that MakeCrush put in slot 1 of a complete track
    // into the track the way given (picked and without frames: as it was made).
    void BringCrushIn(CrushWay way);
    // Reset and OK in the Properties window of that Top-Crush after a new cab.
    void ResetAfterANewCab(bool deepNew);
    // What follows a new cab picked in the Properties window of that Top-Crush.
    enum class AfterTheNewCab
    {
        ResetAndCancel,
        Cancel,
        ResetAndOk,
        ResetApplyAnotherCabAndCancel,
        OldCabCutAndCancel,
    };
    void CancelOrKeepANewCab(AfterTheNewCab then);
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

// How much of a Models window preview shows the model (another colour than
// the picture's corner), and how much of that is red.
struct PreviewLook
{
    int shown = 0, red = 0;
    bool Red() const { return shown >= 40 && red * 10 >= shown * 9; }
};

std::ostream& operator<<(std::ostream& out, const PreviewLook& look)
{
    return out << look.shown << " shown, " << look.red << " red";
}

PreviewLook LookAtPreview(const QImage& preview)
{
    PreviewLook look;
    const QImage picture = preview.convertToFormat(QImage::Format_RGB32);
    if (picture.isNull())
        return look;
    const QRgb corner = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (p == corner)
                continue;
            ++look.shown;
            look.red += qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60 ? 1 : 0;
        }
    return look;
}

QImage SoftwareFrame(COrmelView& view)
{
    view.Redraw();
    return ToImage(view.FrameBuffer()).convertToFormat(QImage::Format_RGB32);
}

// Stands the object a little ahead of the camera, its foot 16 ft below the
// eye, where the software frame shows it.
void StandAheadOfCamera(COrmelView& view, CTrackPOD& track, long slot)
{
    Settings().alwaysShowObjects = 1;
    Settings().useOpenGL = 0;
    TrackObject* object = track.objects.Get(slot);
    ASSERT_NE(object, nullptr);
    bool drawn = false;
    for (std::array<int, 2> d : {std::array{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        object->x = view.CameraX() + d[0] * 300;
        object->z = view.CameraY() + d[1] * 300;
        object->xFraction = object->zFraction = object->yFraction = 0;
        object->y = view.CameraAltitude() / 3 - 8;
        object->psi = object->phi = object->theta = 0.0f;
        view.Redraw();
        const auto list = view.DrawList();
        if (std::any_of(list.begin(), list.end(), [&](const ViewDrawEntry& e) { return e.Slot() == slot; })) {
            drawn = true;
            break;
        }
    }
    EXPECT_TRUE(drawn) << "no place ahead of the camera";
}

// The same, and what the software frame shows of the object there.
ObjectLook LookAtObjectAhead(COrmelView& view, CTrackPOD& track, long slot)
{
    if (!track.objects.Get(slot))
        return {};
    StandAheadOfCamera(view, track, slot);
    const QImage with = SoftwareFrame(view);
    std::unique_ptr<TrackObject> taken = track.objects.Take(slot);
    const QImage without = SoftwareFrame(view);
    track.objects.Set(slot, std::move(taken));
    view.Redraw();
    return LookAt(with, without);
}

// A Top-Crush whose cab, frames or their texture were gone when the project
// was opened: the user brings the files back and picks the cab again. The
// slots the open left without their files are filled where they stand, never
// doubled; the frames and the cab are drawn, and the frame chosen in the
// Models window is shown there at once, with the texture found on the way in
// its colours; Write POD lists no frame and packs both.
TEST_F(TopCrushCab, PickingTheCabAgainFillsTheSlotsAReopenLeftEmptyAndShowsWhatItFound)
{
    const std::vector<uint8_t> cabBytes = KeyframedCabBytes({"CRUSHF1.BIN", "CRUSHF2.BIN"});
    const std::vector<uint8_t> frame1 = TriangleModelBytes(); // names bark.raw
    std::vector<uint8_t> frame2 = TriangleModelBytes();
    frame2[32] = 80; // the second vertex elsewhere
    const std::vector<uint8_t> bark(64 * 64, 5);
    std::vector<uint8_t> barkPalette(768, 0);
    barkPalette[15] = 220; // colour 5 red
    barkPalette[16] = barkPalette[17] = 30;
    const struct
    {
        const char* what;
        bool cabGone;    // the cab was gone from the Models folder at the reopen
        bool framesGone; // the frames were
        bool barkGone;   // their texture was gone from the Art folder
        bool fromMine;   // the cab is picked again where the files lie beside it, not in the Models folder
    } cases[] = {
        {"the frames copied back into the Models folder", false, true, false, false},
        {"the frames and their texture beside the cab", false, true, true, true},
        {"the frames' texture beside the cab", false, false, true, true},
        {"the cab copied back into the Models folder", true, false, false, false},
        {"the cab and its frames beside it", true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / "writer"));
        app->Frame()->OnTimer(kTimerStartup);
        const fs::path models = folder / "Models";
        const fs::path art = folder / "Art";
        const fs::path mine = pods / "mine";
        fs::remove_all(mine);
        fs::create_directories(mine);
        WriteAll(mine / "crushcab.bin", cabBytes);
        WriteAll(mine / "crushbase.bin", TriangleModelBytes());
        WriteAll(mine / "crushf1.bin", frame1);
        WriteAll(mine / "crushf2.bin", frame2);
        Complete();
        WriteAll(art / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40)); // Complete's texture
        WriteAll(art / "BARK.RAW", bark);
        WriteAll(art / "BARK.ACT", barkPalette);
        WriteAll(models / "SKY.BIN", *Doc().track.backdropModel->GetFileData()); // Complete's backdrop
        MakeTopCrush(*app->Frame(), 1, [&](ScriptedPrompts& prompts) {
            prompts.ExpectOpenFile((mine / "crushcab.bin").string());
            prompts.Expect("Top-Crush: base model", IDOK);
            prompts.ExpectOpenFile((mine / "crushbase.bin").string());
        });
        ASSERT_EQ(ReadAll(models / "crushf1.bin"), frame1);

        // Gone when the project is opened after a new start.
        if (c.cabGone)
            fs::remove(models / "crushcab.bin");
        if (c.framesGone) {
            fs::remove(models / "crushf1.bin");
            fs::remove(models / "crushf2.bin");
        }
        if (c.barkGone) {
            fs::remove(art / "BARK.RAW");
            fs::remove(art / "BARK.ACT");
        }
        const fs::path project = pods / "projects" / "crush.oml";
        fs::create_directories(project.parent_path());
        SaveRestartAndOpen(project, {"Error loading model(s)"});
        const CTrackPOD& track = Doc().track;
        auto slotsNamed = [&](const std::string& name) {
            std::vector<const CTrackModel*> named;
            for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
                if (const CTrackModel* model = track.models.Get(i); model && model->GetName() == name)
                    named.push_back(model);
            return named;
        };
        ASSERT_EQ(slotsNamed("MODELS\\CRUSHF1.BIN").size(), 1u);
        EXPECT_EQ(slotsNamed("MODELS\\CRUSHF1.BIN")[0]->GetFileSize() == 0, c.framesGone);
        ASSERT_EQ(slotsNamed("MODELS\\CRUSHCAB.BIN").size(), 1u);
        EXPECT_EQ(slotsNamed("MODELS\\CRUSHCAB.BIN")[0]->GetFileSize() == 0, c.cabGone);
        const std::size_t filled = track.models.CountFilled();

        // Brought back.
        if (!c.fromMine) {
            if (c.cabGone)
                WriteAll(models / "crushcab.bin", cabBytes);
            if (c.framesGone) {
                WriteAll(models / "crushf1.bin", frame1);
                WriteAll(models / "crushf2.bin", frame2);
            }
        }
        if (c.barkGone) {
            WriteAll(mine / "BARK.RAW", bark);
            WriteAll(mine / "BARK.ACT", barkPalette);
        }
        // The first frame chosen in the Models window, near.
        auto* window = static_cast<COrmelObjectsDlg*>(ToolWindows().models->Widget());
        auto* list = Control<QListWidget>(window, 1045);
        const QList<QListWidgetItem*> rows = list->findItems("MODELS\\CRUSHF1.BIN", Qt::MatchExactly);
        ASSERT_EQ(rows.size(), 1);
        list->setCurrentItem(rows[0]);
        window->OnZoomSlider(56);

        const auto shown = PickCab(*app->Frame(), 1, [&](ScriptedPrompts& prompts) {
            prompts.ExpectOpenFile(((c.fromMine ? mine : models) / "crushcab.bin").string());
        });
        EXPECT_EQ(shown.size(), 1u) << (shown.size() > 1 ? shown[1].text : "");
        EXPECT_EQ(track.models.CountFilled(), filled);
        for (const auto& [name, bytes] :
             {std::pair{"MODELS\\CRUSHF1.BIN", frame1}, {"MODELS\\CRUSHF2.BIN", frame2}}) {
            SCOPED_TRACE(name);
            const std::vector<const CTrackModel*> named = slotsNamed(name);
            ASSERT_EQ(named.size(), 1u);
            const platform::Blob& data = named[0]->GetFileData();
            EXPECT_EQ(data ? *data : std::vector<uint8_t>(), bytes);
            const auto* mesh = static_cast<const CPolyMesh*>(named[0]->displayMesh);
            EXPECT_EQ(mesh ? mesh->GetVertexCount() : 0, 3);
        }
        ASSERT_EQ(slotsNamed("MODELS\\CRUSHCAB.BIN").size(), 1u);
        const CTrackModel* cab = slotsNamed("MODELS\\CRUSHCAB.BIN")[0];
        const platform::Blob& cabData = cab->GetFileData();
        EXPECT_EQ(cabData ? *cabData : std::vector<uint8_t>(), cabBytes);
        const auto* cabMesh = static_cast<const CPolyMesh*>(cab->displayMesh);
        EXPECT_EQ(cabMesh ? cabMesh->GetVertexCount() : 0, 3);
        // The frame chosen is shown at once, in the texture's colours; the cab with it.
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(FromQString(list->currentItem()->text()), "MODELS\\CRUSHF1.BIN");
        EXPECT_EQ(FromQString(Control<QLineEdit>(window, 1074)->text()), "3"); // its vertices
        EXPECT_TRUE(LookAtPreview(window->Picture()).Red()) << LookAtPreview(window->Picture());
        EXPECT_TRUE(LookAtPreview(ModelPreview("MODELS\\CRUSHCAB.BIN")).Red())
            << LookAtPreview(ModelPreview("MODELS\\CRUSHCAB.BIN"));

        const fs::path pod = pods / "CRUSH.POD";
        fs::remove(pod);
        EXPECT_EQ(WritePodListed(pod, false), "");
        EXPECT_EQ(PodEntryBytes(pod, "MODELS\\CRUSHF1.BIN"), frame1);
        EXPECT_EQ(PodEntryBytes(pod, "MODELS\\CRUSHF2.BIN"), frame2);
    }
}

// The slot of the only Top-Crush on the track, -1 for none.
long TopCrushSlot(const CTrackPOD& track)
{
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i)
        if (const TrackObject* o = track.objects.Get(i); o && o->type == kObjectTopCrush)
            return i;
    return -1;
}

const CTrackModel* ModelNamed(const CTrackPOD& track, const char* name)
{
    const int slot = track.FindModel(name);
    return slot < 0 ? nullptr : track.models.Get(slot);
}

// The Models window: the row of the model selected, then one of its commands.
void ModelsWindowCommand(const CTrackPOD& track, const char* model, const char* command)
{
    auto* window = static_cast<COrmelObjectsDlg*>(ToolWindows().models->Widget());
    if (model) {
        const int slot = track.FindModel(model);
        ASSERT_GE(slot, 0) << model;
        auto* list = Control<QListWidget>(window, 1045);
        for (int i = 0; i < list->count(); ++i)
            if (FromQString(list->item(i)->text()) == track.models.Get(slot)->GetName())
                list->setCurrentRow(i);
        EXPECT_EQ(window->SelectedSlot(), slot) << model;
    }
    if (std::string(command) == "Apply") {
        QTest::mouseClick(Control<QAbstractButton>(window, 1039), Qt::LeftButton);
    } else {
        auto* action = window->findChild<QAction*>(command);
        EXPECT_NE(action, nullptr) << command;
        if (action)
            action->trigger();
    }
    QCoreApplication::sendPostedEvents();
}

// The files of a Top-Crush and the models a user may apply to it, in the
// Models and Art folders of the program's folder: the cab CRUSHCAB.BIN whose
// frame CRUSHF1.BIN (when given) is a tree in red bark, the base CRUSHBASE.BIN
// in leaves, a second cab NEWCAB.BIN with its frame, and the plain TREE7.BIN;
// with the texture and backdrop of a complete track.
void WriteCrushFiles(const fs::path& folder, bool frames)
{
    const fs::path models = folder / "Models";
    const fs::path art = folder / "Art";
    WriteAll(models / "crushcab.bin", KeyframedCabBytes({"CRUSHF1.BIN"}));
    if (frames)
        WriteAll(models / "crushf1.bin", DataFile("tree-48ft.bin"));
    WriteAll(models / "crushbase.bin", WallBesideModelBytes());
    WriteAll(models / "newcab.bin", KeyframedCabBytes({"NEWF1"})); // as Load Model names it
    WriteAll(models / "newf1.bin", DataFile("tree-48ft.bin"));
    WriteAll(models / "tree7.bin", TriangleModelBytes());
    WriteRedBarkAndLeavesArt(art);
    // A complete track's texture.
    WriteAll(art / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40));
    std::vector<uint8_t> sky(64, 0); // and a complete track's backdrop
    sky[0] = 20;
    WriteAll(models / "SKY.BIN", sky);
}

// The Top-Crush of those files in slot 1, made with the cab and base pickers.
void MakeCrush(COrmelFrame& frame, const fs::path& folder)
{
    MakeTopCrush(frame, 1, [&](ScriptedPrompts& prompts) {
        prompts.ExpectOpenFile((folder / "Models" / "crushcab.bin").string());
        prompts.Expect("Top-Crush: base model", IDOK);
        prompts.ExpectOpenFile((folder / "Models" / "crushbase.bin").string());
    });
    const TrackObject* crush = frame.View()->Document().track.objects.Get(1);
    ASSERT_NE(crush, nullptr);
    EXPECT_EQ(crush->GetCabModelName(), "CRUSHCAB.BIN");
    EXPECT_EQ(crush->GetModelName(), "CRUSHBASE.BIN");
}

void TopCrushCab::BringCrushIn(CrushWay way)
{
    const fs::path models = folder / "Models";
    COrmelView* view = app->Frame()->View();
    switch (way) {
    case CrushWay::Reopened:
        fs::create_directories(pods / "projects");
        SaveRestartAndOpen(pods / "projects" / "crush.oml");
        break;
    case CrushWay::ViewPod:
    case CrushWay::EditThisTrack: {
        const fs::path pod = pods / "CRUSH.POD";
        WritePodListed(pod, false);
        ASSERT_TRUE(fs::exists(pod));
        Doc().SetModifiedFlag(false); // the user keeps no project of it
        if (way == CrushWay::ViewPod)
            ViewPod(pod);
        else
            ViewAndEdit(pod);
        break;
    }
    case CrushWay::Pasted: {
        view->SetCurrentObject(1);
        Run(32854); // Copy Object
        view->SetCommandPoint(QPoint(320, 440));
        Run(32855); // Paste Object
        ASSERT_NE(view->CurrentObject(), 1);
        view->SetCurrentObject(1);
        Run(32810); // Delete
        ASSERT_EQ(Doc().track.objects.Get(1), nullptr);
        break;
    }
    case CrushWay::PastedIntoANewTrack:
        // The new track holds none of its models: the paste brings them
        // from the Models folder, the base with the cab.
        view->SetCurrentObject(1);
        Run(32854); // Copy Object
        Doc().SetModifiedFlag(false);
        Run(ID_FILE_NEW);
        ASSERT_EQ(Doc().track.models.CountFilled(), 0u);
        view = app->Frame()->View();
        view->SetCommandPoint(QPoint(320, 440));
        Run(32855); // Paste Object
        break;
    case CrushWay::NewCabApplied:
        LoadModels({models / "newf1.bin", models / "newcab.bin"});
        ASSERT_NE(ModelNamed(Doc().track, "NEWCAB"), nullptr);
        view->SetCurrentObject(1);
        ModelsWindowCommand(Doc().track, "NEWCAB", "Apply");
        break;
    case CrushWay::SetToTree:
        view->SetCurrentObject(1);
        Run(32910 + 3); // Set Type > Tree
        ASSERT_EQ(Doc().track.objects.Get(1)->type, kObjectTree);
        break;
    default:
        break;
    }
}

// One Top-Crush, whichever way it came into the track, is one object: its
// names give its two pointers as a project load binds them (the cab shown,
// the base riding as the cab pointer), both renderers draw its cab with the
// base (OpenGL draws the first mesh only; a cab without frames leaves the
// base), Purge keeps every model it names, and Apply of a plain model makes
// that model its base. Pasted into a track that holds none of its models, it
// brings its base with its cab; the Models window lists what the track holds.
TEST_F(TopCrushCab, ATopCrushIsOneObjectWhicheverWayItCameIn)
{
    using Way = CrushWay;
    const struct
    {
        const char* what;
        Way way;
        const char* cab;                 // the cab name it keeps, or none
        std::vector<const char*> purged; // what Purge Models removes
    } cases[] = {
        {"picked", Way::Picked, "CRUSHCAB.BIN", {}},
        {"project reopened", Way::Reopened, "CRUSHCAB.BIN", {}},
        {"pod opened with View POD", Way::ViewPod, "CRUSHCAB.BIN", {}},
        {"after Edit This Track", Way::EditThisTrack, "CRUSHCAB.BIN", {}},
        {"pasted, the original deleted", Way::Pasted, "CRUSHCAB.BIN", {}},
        {"pasted into a new track", Way::PastedIntoANewTrack, "CRUSHCAB.BIN", {}},
        {"a new cab applied", Way::NewCabApplied, "NEWCAB", {"CRUSHCAB.BIN", "CRUSHF1.BIN"}},
        {"set to Tree", Way::SetToTree, nullptr, {"CRUSHCAB.BIN", "CRUSHF1.BIN"}},
        {"its cab without frames", Way::CabWithoutFrames, "CRUSHCAB.BIN", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / "editor"));
        app->Frame()->OnTimer(kTimerStartup);
        const fs::path models = folder / "Models";
        WriteCrushFiles(folder, c.way != Way::CabWithoutFrames);
        Complete();
        MakeCrush(*app->Frame(), folder);
        ASSERT_NO_FATAL_FAILURE(BringCrushIn(c.way));
        // A reopen started the program again: the view is the new one.
        COrmelView* view = app->Frame()->View();
        QCoreApplication::sendPostedEvents();
        CTrackPOD& track = Doc().track;
        const long slot = c.way == Way::SetToTree ? 1 : TopCrushSlot(track);
        ASSERT_GE(slot, 0);
        TrackObject* crush = track.objects.Get(slot);
        ASSERT_NE(crush, nullptr);

        // The Models window lists every model the track holds.
        EXPECT_EQ(ModelRows(), TrackModelRows(track));

        // The pointers, as the names give them.
        EXPECT_EQ(crush->GetModelName(), "CRUSHBASE.BIN");
        EXPECT_EQ(crush->GetCabModelName(), c.cab ? c.cab : "");
        const CTrackModel* base = ModelNamed(track, "CRUSHBASE.BIN");
        const CTrackModel* cab = c.cab ? ModelNamed(track, c.cab) : nullptr;
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(crush->GetModel(), cab ? cab : base);
        EXPECT_EQ(crush->GetCabModel(), cab ? base : nullptr);

        // What each renderer draws: the software frame the cab (when it has
        // frames) and the base, OpenGL the first mesh of the two.
        const bool cabDrawn = cab && c.way != Way::CabWithoutFrames;
        if (cab) {
            EXPECT_EQ(cab->displayMesh != nullptr, cabDrawn);
        }
        const ObjectLook look = LookAtObjectAhead(*view, track, slot);
        EXPECT_EQ(look.Cab(), cabDrawn) << look;
        EXPECT_TRUE(look.Base()) << look;
        EXPECT_EQ(MeshesOfObject(*crush).shown, cabDrawn ? cab->displayMesh : base->displayMesh);
        // What click picking and the selection outline follow: the cab's
        // frame with the base under it, or the base.
        const ObjectDrawnModels drawn = ModelsDrawnOfObject(track, *crush);
        const CTrackModel* cabFrame =
            cabDrawn ? ModelNamed(track, c.way == Way::NewCabApplied ? "NEWF1" : "CRUSHF1.BIN") : nullptr;
        EXPECT_EQ(drawn.shown, cabDrawn ? cabFrame : base);
        EXPECT_EQ(drawn.under, cabDrawn ? base : nullptr);
        if (c.way == Way::ViewPod)
            continue; // Purge and Apply change nothing there

        // Purge Models removes no model the object names.
        {
            ScriptedPrompts prompts;
            prompts.Expect("Purge Models", c.purged.empty() ? IDOK : IDYES);
            ModelsWindowCommand(track, nullptr, "32884");
            ASSERT_EQ(prompts.History().size(), 1u);
            EXPECT_EQ(prompts.History()[0].text, c.purged.empty()
                                                     ? "There are no unused models."
                                                     : "There are " + std::to_string(c.purged.size()) +
                                                           " unused models.\nGo ahead and remove them?");
        }
        for (const char* name : {"CRUSHBASE.BIN", c.cab, "CRUSHCAB.BIN", "CRUSHF1.BIN"}) {
            if (!name || (c.way == Way::CabWithoutFrames && std::string(name) == "CRUSHF1.BIN"))
                continue;
            const bool purged = std::any_of(c.purged.begin(), c.purged.end(),
                                            [&](const char* gone) { return std::string(gone) == name; });
            EXPECT_EQ(ModelNamed(track, name) == nullptr, purged) << name;
        }
        crush = track.objects.Get(slot);
        ASSERT_NE(crush, nullptr);
        cab = c.cab ? ModelNamed(track, c.cab) : nullptr;

        // Apply Model of a plain model makes it the base; the cab stays shown.
        LoadModels({models / "tree7.bin"});
        view->SetCurrentObject(int(slot));
        ModelsWindowCommand(track, "TREE7", "Apply");
        const CTrackModel* tree7 = ModelNamed(track, "TREE7");
        ASSERT_NE(tree7, nullptr);
        EXPECT_EQ(crush->GetModelName(), "TREE7");
        EXPECT_EQ(crush->GetCabModelName(), c.cab ? c.cab : "");
        EXPECT_EQ(crush->GetModel(), cab ? cab : tree7);
        EXPECT_EQ(crush->GetCabModel(), cab ? tree7 : nullptr);
    }
}

// The lines of the pod's situation file that name the models of its first
// top crush: the line after "modelName" and the line after "cabModelName".
std::vector<std::string> TopCrushModelLines(const fs::path& pod, const std::string& world)
{
    const std::optional<std::vector<uint8_t>> file = PodEntryBytes(pod, "WORLD\\" + world + ".SIT");
    if (!file)
        return {"(no situation file " + world + ")"};
    const std::string text(file->begin(), file->end());
    std::vector<std::string> lines;
    std::size_t at = text.find("*** Top Crush ***\r\n");
    for (const char* label : {"modelName\r\n", "cabModelName\r\n"}) {
        at = at == std::string::npos ? at : text.find(label, at);
        if (at == std::string::npos)
            return {"(no top crush naming its models)"};
        at += std::string(label).size();
        lines.push_back(text.substr(at, text.find("\r\n", at) - at));
    }
    return lines;
}

// Cut Model of a Top-Crush's cab or base takes that name off the object,
// which then shows what its other name gives, however it came into the track;
// the next pod names only what it holds. With Cut Model + Objects the
// Top-Crush goes.
TEST_F(TopCrushCab, CuttingTheCabOrTheBaseTakesOffThatNameWhicheverWayTheTopCrushCameIn)
{
    enum class Way
    {
        Picked,
        Reopened,
        ViewedAndEdited,
    };
    const struct
    {
        const char* what;
        Way way;
    } ways[] = {{"picked", Way::Picked},
                {"project reopened", Way::Reopened},
                {"after View POD and Edit This Track", Way::ViewedAndEdited}};
    const struct
    {
        const char* what;
        const char* cut;       // the model cut
        bool withObjects;      // Cut Model + Objects
        const char* modelName; // what the object names then
        const char* cabName;
        const char* listed; // the Incomplete Track list at the next Write POD
    } cuts[] = {
        {"the cab cut", "CRUSHCAB.BIN", false, "CRUSHBASE.BIN", "", "Top-Crush object 2 has no cab model\n"},
        {"the base cut", "CRUSHBASE.BIN", false, "", "CRUSHCAB.BIN", "Top-Crush object 2 has no base model\n"},
        {"the cab cut with its objects", "CRUSHCAB.BIN", true, nullptr, nullptr, ""},
    };
    for (const auto& way : ways)
        for (const auto& c : cuts) {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            ASSERT_TRUE(StartElsewhere(pods / "editor"));
            app->Frame()->OnTimer(kTimerStartup);
            WriteCrushFiles(folder, true);
            Complete();
            MakeCrush(*app->Frame(), folder);
            if (way.way == Way::Reopened) {
                fs::create_directories(pods / "projects");
                SaveRestartAndOpen(pods / "projects" / "crush.oml");
            } else if (way.way == Way::ViewedAndEdited) {
                const fs::path pod = pods / "CRUSH.POD";
                WritePodListed(pod, false);
                Doc().SetModifiedFlag(false); // the user keeps no project of it
                ViewAndEdit(pod);
            }
            CTrackPOD& track = Doc().track;
            const long slot = TopCrushSlot(track);
            ASSERT_GE(slot, 0);

            ModelsWindowCommand(track, c.cut, c.withObjects ? "32889" : "32856");
            EXPECT_EQ(ModelNamed(track, c.cut), nullptr);
            const TrackObject* crush = track.objects.Get(slot);
            if (c.withObjects) {
                EXPECT_EQ(crush, nullptr);
                EXPECT_EQ(TopCrushSlot(track), -1);
                continue;
            }
            ASSERT_NE(crush, nullptr);
            EXPECT_EQ(crush->GetModelName(), c.modelName);
            EXPECT_EQ(crush->GetCabModelName(), c.cabName);
            const char* shown = *c.cabName ? c.cabName : c.modelName;
            EXPECT_EQ(crush->GetModel(), ModelNamed(track, shown));
            EXPECT_NE(crush->GetModel(), nullptr);
            EXPECT_EQ(crush->GetCabModel(), nullptr);

            const fs::path next = pods / "NEXT.POD";
            fs::remove(next);
            EXPECT_EQ(WritePodListed(next, *c.listed != '\0'), c.listed);
            ASSERT_TRUE(fs::exists(next));
            const std::string world = track.worldName;
            EXPECT_EQ(TopCrushModelLines(next, world),
                      (std::vector<std::string>{*c.modelName ? c.modelName : "NULL",
                                                *c.cabName ? c.cabName : "NULL"}));
            EXPECT_TRUE(PodEntryBytes(next, std::string("MODELS\\") + shown).has_value()) << shown;
            EXPECT_FALSE(PodEntryBytes(next, std::string("MODELS\\") + c.cut).has_value()) << c.cut;
        }
}

// Reset in the Properties window; the Above ground it gives.
std::string ResetAboveGround(QDialog& window)
{
    QTest::mouseClick(Control<QAbstractButton>(&window, 1297), Qt::LeftButton);
    return FromQString(Control<QLineEdit>(&window, 1283)->text());
}

// The object's height above the ground as the Properties window shows it.
std::string ClearanceText(CTrackPOD& track, const TrackObject& object)
{
    int32_t whole = 0, fraction = 0;
    track.GetObjectClearance(object, whole, fraction);
    return FromQString(QString::asprintf("%f", whole + fraction / 256.0));
}

// What Object Properties > Reset gives the Top-Crush in slot; the window is
// cancelled, so the object stays where it was.
std::string ResetAboveGround(COrmelFrame& frame, int slot)
{
    QDialog* window = OpenProperties(frame, slot);
    if (!window)
        return "(no Properties window)";
    const std::string above = ResetAboveGround(*window);
    CloseProperties(frame, *window, IDCANCEL);
    return above;
}

// Object Properties > Reset stands a Top-Crush on the ground by the lowest
// point of what it stands on: its cab's first frame while the track holds
// it. After Cut Model of the frame only the base is drawn, and the cab stands
// on what its own file gives, as the same project opened without the frame
// has it: Reset no longer lifts the base by the frame's depth. So it goes
// whichever way the Top-Crush came in, also with the window left open across
// the cut.
TEST_F(TopCrushCab, ResetStandsATopCrushOnItsFrameWhileTheTrackHoldsItAndAsAReopenAfterItIsCut)
{
    const struct
    {
        const char* what;
        CrushWay way;
        bool openAcrossCut; // the Properties window stays open while the frame is cut
    } cases[] = {
        {"picked", CrushWay::Picked, false},
        {"picked, its Properties open across the cut", CrushWay::Picked, true},
        {"project reopened", CrushWay::Reopened, false},
        {"after View POD and Edit This Track", CrushWay::EditThisTrack, true},
        {"pasted, the original deleted", CrushWay::Pasted, false},
        {"pasted into a new track", CrushWay::PastedIntoANewTrack, true},
    };
    constexpr const char* kOnTheFrame = "20.000000"; // the frame's 40 ft in 2-ft steps
    constexpr const char* kOnItsOwn = "0.000000";    // a keyframe file has no vertices of its own
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / "editor"));
        app->Frame()->OnTimer(kTimerStartup);
        WriteCrushFiles(folder, true);
        WriteAll(folder / "Models" / "crushf1.bin", DeepFrameBytes());
        Complete();
        MakeCrush(*app->Frame(), folder);
        ASSERT_NO_FATAL_FAILURE(BringCrushIn(c.way));
        COrmelFrame& frame = *app->Frame();
        const long slot = TopCrushSlot(Doc().track);
        ASSERT_GE(slot, 0);
        const CTrackModel* cab = ModelNamed(Doc().track, "CRUSHCAB.BIN");
        const CTrackModel* frame1 = ModelNamed(Doc().track, "CRUSHF1.BIN");
        ASSERT_NE(cab, nullptr);
        ASSERT_NE(frame1, nullptr);
        EXPECT_EQ(cab->GetBase(), frame1->GetBase());
        EXPECT_EQ(ResetAboveGround(frame, int(slot)), kOnTheFrame);

        // Cut Model of the frame, from the Models window.
        QDialog* window = c.openAcrossCut ? OpenProperties(frame, int(slot)) : nullptr;
        ModelsWindowCommand(Doc().track, "CRUSHF1.BIN", "32856");
        ASSERT_EQ(ModelNamed(Doc().track, "CRUSHF1.BIN"), nullptr);
        ASSERT_EQ(ModelNamed(Doc().track, "CRUSHCAB.BIN"), cab);
        const int32_t cutBase = cab->GetBase();
        std::string cutAbove;
        if (window) {
            ASSERT_EQ(dynamic_cast<QDialog*>(frame.View()->PropertiesWindow()), window);
            cutAbove = ResetAboveGround(*window);
            CloseProperties(frame, *window, IDCANCEL);
        } else {
            cutAbove = ResetAboveGround(frame, int(slot));
        }
        EXPECT_EQ(cutAbove, kOnItsOwn);

        // The same project saved and opened again without the frame's file.
        fs::create_directories(pods / "projects");
        const fs::path project = pods / "projects" / "cut.oml";
        {
            ScriptedPrompts prompts;
            prompts.ExpectSaveFile(project.string());
            Run(ID_FILE_SAVE_AS);
        }
        ASSERT_TRUE(fs::exists(project));
        for (const fs::directory_entry& file : fs::directory_iterator(folder / "Models"))
            if (AsciiUpper(file.path().filename().string()) == "CRUSHF1.BIN")
                fs::remove(file.path());
        ASSERT_TRUE(Restart(false));
        {
            ScriptedPrompts prompts;
            prompts.ExpectOpenFile(project.string()).Expect("Error loading model(s)", IDOK);
            Run(ID_FILE_OPEN);
        }
        ASSERT_EQ(Doc().GetPathName(), project.string());
        const CTrackModel* reopened = ModelNamed(Doc().track, "CRUSHCAB.BIN");
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->GetBase(), cutBase);
        EXPECT_EQ(ResetAboveGround(*app->Frame(), int(TopCrushSlot(Doc().track))), cutAbove);
    }
}

// A new cab for a Top-Crush whose Properties window is open, picked with
// "..." beside the cab or applied from the Models window: Reset right after
// it stands the object on the new cab's first frame, as a window opened
// afresh does, and OK stores it so, whichever way the Top-Crush came into the
// track. deepNew: a frame standing on its origin gives way to one reaching
// 40 ft below it, else the other way back.
void TopCrushCab::ResetAfterANewCab(bool deepNew)
{
    constexpr const char* kOnTheOrigin = "0.000000";
    constexpr const char* kOnTheDeepFrame = "20.000000"; // its 40 ft in 2-ft steps
    const struct
    {
        const char* what;
        CrushWay way;
        bool fromModelsWindow;
    } cases[] = {
        {"picked", CrushWay::Picked, false},
        {"reopened", CrushWay::Reopened, false},
        {"from a pod", CrushWay::EditThisTrack, false},
        {"pasted", CrushWay::Pasted, false},
        {"pasted into a new track", CrushWay::PastedIntoANewTrack, false},
        {"picked, the new cab applied from the Models window", CrushWay::Picked, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / "editor"));
        app->Frame()->OnTimer(kTimerStartup);
        const fs::path models = folder / "Models";
        WriteCrushFiles(folder, true);
        const std::vector<uint8_t> onItsOrigin = DataFile("tree-48ft.bin");
        WriteAll(models / "crushf1.bin", deepNew ? onItsOrigin : DeepFrameBytes());
        // The new cab: one to pick, or NEWCAB whose frame NEWF1 the Models window loads.
        WriteAll(models / "pickcab.bin", KeyframedCabBytes({"PICKF1.BIN"}));
        WriteAll(models / (c.fromModelsWindow ? "newf1.bin" : "pickf1.bin"),
                 deepNew ? DeepFrameBytes() : onItsOrigin);
        const std::string newCab = c.fromModelsWindow ? "NEWCAB" : "PICKCAB.BIN";
        const std::string before = deepNew ? kOnTheOrigin : kOnTheDeepFrame;
        const std::string after = deepNew ? kOnTheDeepFrame : kOnTheOrigin;
        Complete();
        MakeCrush(*app->Frame(), folder);
        ASSERT_NO_FATAL_FAILURE(BringCrushIn(c.way));
        COrmelFrame& frame = *app->Frame();
        const long slot = TopCrushSlot(Doc().track);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(ResetAboveGround(frame, int(slot)), before);
        if (c.fromModelsWindow)
            LoadModels({models / "newf1.bin", models / "newcab.bin"});

        QDialog* window = OpenProperties(frame, int(slot));
        ASSERT_NE(window, nullptr);
        if (c.fromModelsWindow) {
            ModelsWindowCommand(Doc().track, "NEWCAB", "Apply");
        } else {
            ScriptedPrompts prompts; // the Top-Crush has its base: none is asked for
            prompts.ExpectOpenFile((models / "pickcab.bin").string());
            QTest::mouseClick(Control<QAbstractButton>(window, 1340), Qt::LeftButton);
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_EQ(dynamic_cast<QDialog*>(frame.View()->PropertiesWindow()), window);
        EXPECT_EQ(FromQString(Control<QLineEdit>(window, 1295)->text()), newCab);
        EXPECT_EQ(ResetAboveGround(*window), after);
        CloseProperties(frame, *window, IDOK);

        const TrackObject* crush = Doc().track.objects.Get(slot);
        ASSERT_NE(crush, nullptr);
        EXPECT_EQ(crush->GetCabModelName(), newCab);
        EXPECT_EQ(crush->GetModelName(), "CRUSHBASE.BIN");
        EXPECT_EQ(ClearanceText(Doc().track, *crush), after);
        // A window opened afresh stands it where it stands.
        EXPECT_EQ(ResetAboveGround(frame, int(slot)), after);
    }
}

TEST_F(TopCrushCab, ResetAfterANewCabStandsTheTopCrushOnTheNewCabsDeeperFrame)
{
    ResetAfterANewCab(true);
}

TEST_F(TopCrushCab, ResetAfterANewCabStandsTheTopCrushOnTheNewCabsFrameOnItsOrigin)
{
    ResetAfterANewCab(false);
}

// A box made a Top-Crush in its Properties window shows its cab only once OK
// gives it that type: Reset after the cab is picked there stands it on the
// cab's first frame all the same, also after a second cab picked in the same
// window, and OK stores it so.
TEST_F(TopCrushCab, ResetAfterACabPickedForABoxMadeATopCrushInTheWindowStandsItOnTheCabsFrame)
{
    constexpr const char* kOnTheOrigin = "0.000000";
    constexpr const char* kOnTheDeepFrame = "20.000000"; // its 40 ft in 2-ft steps
    const struct
    {
        const char* what;
        std::vector<const char*> cabs; // picked in turn with "..."
        const char* standing;
    } cases[] = {
        {"the deep cab", {"deepcab.bin"}, kOnTheDeepFrame},
        {"the cab on its origin, then the deep cab", {"origincab.bin", "deepcab.bin"}, kOnTheDeepFrame},
        {"the deep cab, then the cab on its origin", {"deepcab.bin", "origincab.bin"}, kOnTheOrigin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / "editor"));
        app->Frame()->OnTimer(kTimerStartup);
        const fs::path models = folder / "Models";
        WriteCrushFiles(folder, true);
        WriteAll(models / "deepcab.bin", KeyframedCabBytes({"DEEPF1.BIN"}));
        WriteAll(models / "deepf1.bin", DeepFrameBytes());
        WriteAll(models / "origincab.bin", KeyframedCabBytes({"ORIGINF1.BIN"}));
        WriteAll(models / "originf1.bin", DataFile("tree-48ft.bin"));
        Complete();
        CTrackPOD& track = Doc().track;
        PlaceBox(track, 1);
        COrmelFrame& frame = *app->Frame();

        QDialog* window = OpenPropertiesAsTopCrush(frame, 1);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(track.objects.Get(1)->type, kObjectTopCrush) << "a box until OK";
        bool first = true;
        for (const char* cab : c.cabs) {
            ScriptedPrompts prompts;
            prompts.ExpectOpenFile((models / cab).string());
            if (first) {
                prompts.Expect("Top-Crush: base model", IDOK);
                prompts.ExpectOpenFile((models / "crushbase.bin").string());
            }
            first = false;
            QTest::mouseClick(Control<QAbstractButton>(window, 1340), Qt::LeftButton);
            QCoreApplication::sendPostedEvents();
        }
        EXPECT_EQ(ResetAboveGround(*window), c.standing);
        CloseProperties(frame, *window, IDOK);

        const TrackObject* crush = track.objects.Get(1);
        ASSERT_NE(crush, nullptr);
        EXPECT_EQ(crush->type, kObjectTopCrush);
        EXPECT_EQ(crush->GetModelName(), "CRUSHBASE.BIN");
        EXPECT_EQ(ClearanceText(track, *crush), c.standing);
        // A window opened afresh stands it where it stands.
        EXPECT_EQ(ResetAboveGround(frame, 1), c.standing);
    }
}

// What Cancel in the Properties window leaves of a Top-Crush: its names, the
// models they give, its place and height, and the mesh OpenGL draws of it.
struct CrushState
{
    std::string modelName, cabModelName;
    const CTrackModel* model = nullptr;
    const CTrackModel* cab = nullptr;
    const CPolyMesh* drawnByOpenGL = nullptr;
    std::array<int32_t, 4> place{}; // x, z, y, height above ground
    std::array<int16_t, 3> fractions{};
    bool operator==(const CrushState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CrushState& s)
{
    return out << "model \"" << s.modelName << "\", cab \"" << s.cabModelName << "\", x " << s.place[0]
               << ", z " << s.place[1] << ", y " << s.place[2] << ", above ground " << s.place[3];
}

CrushState StateOf(const TrackObject& o)
{
    return {o.GetModelName(),
            o.GetCabModelName(),
            o.GetModel(),
            o.GetCabModel(),
            MeshesOfObject(o).shown,
            {o.x, o.z, o.y, o.heightAboveGround},
            {o.xFraction, o.zFraction, o.yFraction}};
}

// "..." beside the cab in the Properties window, the file dialog answered
// with the cab and, when one is asked for, the base.
void PickInWindow(QDialog& window, const fs::path& cab, const std::optional<fs::path>& base = {})
{
    ScriptedPrompts prompts;
    prompts.ExpectOpenFile(cab.string());
    if (base)
        prompts.Expect("Top-Crush: base model", IDOK).ExpectOpenFile(base->string());
    QTest::mouseClick(Control<QAbstractButton>(&window, 1340), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(prompts.Remaining(), 0);
}

// A new cab picked with "..." in a Top-Crush's Properties window is the
// object's at once: the view draws it. Cancel after it, with Reset or
// without, leaves the Top-Crush as it was when the window opened or at its
// last Apply: its cab and base, the models they give, its place and height,
// the software frame's picture and the mesh OpenGL draws; a cab cut from the
// track meanwhile is not named again. OK keeps the new cab where Reset stood
// it. Either way the track is marked modified: it holds the models the pick
// loaded. So it goes whichever way the Top-Crush came into the track. The
// Top-Crush's cab stands on its origin; the new cab's frame reaches 40 ft
// below its own.
void TopCrushCab::CancelOrKeepANewCab(AfterTheNewCab then)
{
    using Then = AfterTheNewCab;
    constexpr const char* kOnTheOrigin = "0.000000";
    constexpr const char* kOnTheDeepFrame = "20.000000"; // its 40 ft in 2-ft steps
    const struct
    {
        const char* what;
        CrushWay way;
    } ways[] = {
        {"picked", CrushWay::Picked},
        {"reopened", CrushWay::Reopened},
        {"from a pod", CrushWay::EditThisTrack},
        {"pasted", CrushWay::Pasted},
        {"pasted into a new track", CrushWay::PastedIntoANewTrack},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        ASSERT_TRUE(StartElsewhere(pods / "editor"));
        app->Frame()->OnTimer(kTimerStartup);
        const fs::path models = folder / "Models";
        WriteCrushFiles(folder, true); // CRUSHF1.BIN stands on its origin
        WriteAll(models / "pickcab.bin", KeyframedCabBytes({"PICKF1.BIN"}));
        WriteAll(models / "pickf1.bin", DeepFrameBytes());
        Complete();
        MakeCrush(*app->Frame(), folder);
        ASSERT_NO_FATAL_FAILURE(BringCrushIn(w.way));
        COrmelFrame& frame = *app->Frame();
        CTrackPOD& track = Doc().track;
        const long slot = TopCrushSlot(track);
        ASSERT_GE(slot, 0);
        ASSERT_NO_FATAL_FAILURE(StandAheadOfCamera(*frame.View(), track, slot));
        Doc().SetModifiedFlag(false);

        QDialog* window = OpenProperties(frame, int(slot));
        ASSERT_NE(window, nullptr);
        COrmelView& view = *frame.View();
        const TrackObject& crush = *track.objects.Get(slot);
        const CrushState opened = StateOf(crush);
        const QImage openedPicture = SoftwareFrame(view);
        PickInWindow(*window, models / "pickcab.bin"); // the Top-Crush has its base: none is asked for
        ASSERT_EQ(dynamic_cast<QDialog*>(view.PropertiesWindow()), window);
        EXPECT_EQ(crush.GetCabModelName(), "PICKCAB.BIN") << "the object shows the new cab at once";
        EXPECT_EQ(crush.GetModel(), ModelNamed(track, "PICKCAB.BIN"));
        if (then != Then::Cancel) {
            EXPECT_EQ(ResetAboveGround(*window), kOnTheDeepFrame);
        }
        const CrushState reset = StateOf(crush);
        const QImage resetPicture = SoftwareFrame(view);
        EXPECT_TRUE(resetPicture != openedPicture) << "the new cab is drawn";

        // What the object is after the window closes, and its picture then.
        CrushState expected = opened;
        QImage expectedPicture = openedPicture;
        switch (then) {
        case Then::ResetAndOk:
            expected = reset;
            expectedPicture = resetPicture;
            CloseProperties(frame, *window, IDOK);
            break;
        case Then::ResetApplyAnotherCabAndCancel: {
            QTest::mouseClick(Control<QAbstractButton>(window, 1650), Qt::LeftButton); // Apply
            QCoreApplication::sendPostedEvents();
            ASSERT_EQ(dynamic_cast<QDialog*>(view.PropertiesWindow()), window);
            expected = StateOf(crush);
            expectedPicture = SoftwareFrame(view);
            EXPECT_EQ(expected, reset) << "Apply stores what the window shows";
            PickInWindow(*window, models / "crushcab.bin");
            EXPECT_EQ(crush.GetCabModelName(), "CRUSHCAB.BIN");
            EXPECT_EQ(ResetAboveGround(*window), kOnTheOrigin);
            CloseProperties(frame, *window, IDCANCEL);
            break;
        }
        case Then::OldCabCutAndCancel:
            // Cut Model of the cab the Top-Crush had, with the window open.
            ModelsWindowCommand(track, "CRUSHCAB.BIN", "32856");
            ASSERT_EQ(ModelNamed(track, "CRUSHCAB.BIN"), nullptr);
            ASSERT_EQ(dynamic_cast<QDialog*>(view.PropertiesWindow()), window);
            CloseProperties(frame, *window, IDCANCEL);
            // The base alone, drawn by both renderers.
            expected.cabModelName.clear();
            expected.model = ModelNamed(track, "CRUSHBASE.BIN");
            expected.cab = nullptr;
            expected.drawnByOpenGL =
                expected.model ? static_cast<const CPolyMesh*>(expected.model->displayMesh) : nullptr;
            expectedPicture = QImage();
            break;
        default:
            CloseProperties(frame, *window, IDCANCEL);
            break;
        }
        ASSERT_EQ(track.objects.Get(slot), &crush);
        EXPECT_EQ(StateOf(crush), expected);
        EXPECT_TRUE(Doc().IsModified()) << "the track holds the models the pick loaded";
        if (!expectedPicture.isNull()) {
            EXPECT_TRUE(SoftwareFrame(view) == expectedPicture) << "the software frame";
        }
        // A window opened afresh stands it on the cab it kept.
        const bool kept = then == Then::ResetAndOk || then == Then::ResetApplyAnotherCabAndCancel;
        if (then != Then::OldCabCutAndCancel) {
            EXPECT_EQ(ResetAboveGround(frame, int(slot)), kept ? kOnTheDeepFrame : kOnTheOrigin);
        }
    }
}

TEST_F(TopCrushCab, CancelAfterANewCabAndResetLeavesTheTopCrushAsTheWindowFoundIt)
{
    CancelOrKeepANewCab(AfterTheNewCab::ResetAndCancel);
}

TEST_F(TopCrushCab, CancelRightAfterANewCabLeavesTheTopCrushAsTheWindowFoundIt)
{
    CancelOrKeepANewCab(AfterTheNewCab::Cancel);
}

TEST_F(TopCrushCab, OkAfterANewCabAndResetKeepsTheNewCabWhereResetStoodIt)
{
    CancelOrKeepANewCab(AfterTheNewCab::ResetAndOk);
}

TEST_F(TopCrushCab, CancelAfterAnApplyLeavesTheTopCrushAsApplied)
{
    CancelOrKeepANewCab(AfterTheNewCab::ResetApplyAnotherCabAndCancel);
}

TEST_F(TopCrushCab, CancelAfterANewCabNamesNoCabCutMeanwhile)
{
    CancelOrKeepANewCab(AfterTheNewCab::OldCabCutAndCancel);
}

// A box made a Top-Crush in its Properties window gets its cab and its base
// from the pickers at once; Cancel leaves it the box it was, drawn as before.
TEST_F(TopCrushCab, CancelAfterACabAndBasePickedForABoxLeavesTheBox)
{
    app->Frame()->OnTimer(kTimerStartup);
    const fs::path models = folder / "Models";
    WriteCrushFiles(folder, true);
    WriteAll(models / "deepcab.bin", KeyframedCabBytes({"DEEPF1.BIN"}));
    WriteAll(models / "deepf1.bin", DeepFrameBytes());
    Complete();
    CTrackPOD& track = Doc().track;
    PlaceBox(track, 1);
    COrmelFrame& frame = *app->Frame();
    ASSERT_NO_FATAL_FAILURE(StandAheadOfCamera(*frame.View(), track, 1));
    QDialog* window = OpenPropertiesAsTopCrush(frame, 1);
    ASSERT_NE(window, nullptr);
    const TrackObject& box = *track.objects.Get(1);
    const CrushState opened = StateOf(box);
    const QImage openedPicture = SoftwareFrame(*frame.View());
    PickInWindow(*window, models / "deepcab.bin", models / "crushbase.bin");
    EXPECT_EQ(box.GetCabModelName(), "DEEPCAB.BIN");
    EXPECT_EQ(box.GetModelName(), "CRUSHBASE.BIN");
    EXPECT_EQ(ResetAboveGround(*window), "20.000000");
    EXPECT_TRUE(SoftwareFrame(*frame.View()) != openedPicture) << "the cab and base are drawn";
    CloseProperties(frame, *window, IDCANCEL);

    ASSERT_EQ(track.objects.Get(1), &box);
    EXPECT_EQ(box.type, kObjectDefault);
    EXPECT_EQ(StateOf(box), opened);
    EXPECT_EQ(box.GetModel(), nullptr);
    EXPECT_TRUE(SoftwareFrame(*frame.View()) == openedPicture) << "the software frame";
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
        WriteTrimmedTrack(second); // the list names nothing of its sounds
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

// A waterfall whose sound the user picked and then switched off still names
// it: the waterfall check wants the sound in the track, and Write POD packs
// it. Opened with View POD, the pod's sound is the waterfall's, not one that
// nothing names; made editable, the track passes the waterfall check and is
// written again with the sound, and the next pod brings it back once more.
TEST_F(EditedPodKeepsWork, AWaterfallsSoundSwitchedOffComesBackThroughViewEditAndWritePod)
{
    const fs::path features = pods / "FEATURES.POD";
    WriteAll(features, podtest::ReadGzDataFile("features-trimmed.pod.gz"));
    const std::vector<uint8_t> roar = {'R', 'I', 'F', 'F', 'f', 'a', 'l', 'l', 's'};
    const fs::path wav = pods / "FALLS.wav";
    WriteAll(wav, roar);
    const std::vector<uint8_t> loop = {'1', ' ', '0', ' ', '0', '\r', '\n'};

    // The load warnings of a pod, told after View POD; the waterfall's change
    // is not saved.
    auto view = [&](const fs::path& pod) {
        ScriptedPrompts prompts;
        prompts.ExpectOpenFile(pod.string());
        if (Doc().IsModified())
            prompts.Expect("Ormel", IDNO);
        std::string told;
        prompts.WhileShown([&](const ScriptedPrompts::Shown& shown) {
            if (shown.caption == "Load warnings")
                told = shown.text;
        });
        prompts.Expect("Load warnings", IDOK);
        Run(ID_FILE_VIEW_POD);
        EXPECT_TRUE(ViewOnlyMode());
        return told;
    };
    auto edit = [&] {
        ScriptedPrompts prompts;
        prompts.Expect("Edit This Track", IDYES);
        prompts.Expect("Edit This Track", IDOK);
        Run(ID_EDIT_THIS_TRACK);
        ASSERT_FALSE(ViewOnlyMode());
    };
    // Write POD with no question but the default sun's and the Incomplete
    // Track list of what the trimmed pod lacks.
    auto write = [&](const fs::path& target) {
        WriteTrimmedTrack(target);
        ASSERT_TRUE(fs::exists(target));
    };
    auto fall = [&] { return Doc().track.waterfalls.GetEntry(0); };
    auto checked = [&] {
        LakeGroundSnapshot snapshot(Doc().track);
        return Doc().track.waterfalls.Validate(0, Doc().track.lakes, MakeWaterfallNameCheck(Doc().track),
                                               snapshot.filled ? &snapshot.ground : nullptr,
                                               Doc().track.GetCrestHeightLimit());
    };

    view(features);
    edit();
    ASSERT_EQ(Doc().track.waterfalls.GetCount(), 1);
    // In the Waterfall dialog: Browse... for FALLS.wav, then Sound off.
    {
        auto before = std::make_unique<CWaterfallList>();
        before->CopyFrom(Doc().track.waterfalls);
        ScriptedPrompts prompts;
        prompts.ExpectDialog("252", [](QDialog& dialog) {
            Control<QAbstractButton>(&dialog, CWaterfallDlg::kSoundBrowse)->click();
            auto* sound = Control<QAbstractButton>(&dialog, CWaterfallDlg::kSound);
            EXPECT_TRUE(sound->isChecked());
            sound->click();
            dialog.accept();
            return IDOK;
        });
        prompts.ExpectOpenFile(wav.string());
        EXPECT_TRUE(app->Frame()->View()->EditWaterfall(0, false, *before, *before->GetEntry(0)));
    }
    ASSERT_NE(fall(), nullptr);
    ASSERT_EQ(WaterfallNameText(fall()->sound), "FALLS");
    ASSERT_EQ(fall()->flags & kWaterfallSound, 0u);
    ASSERT_GE(Doc().track.FindSound("SOUND\\FALLS.WAV"), 0);
    EXPECT_EQ(checked(), 0u);
    const fs::path first = pods / "FIRST.POD";
    write(first);
    EXPECT_EQ(PodEntryBytes(first, "SOUND\\FALLS.WAV"), roar);

    // Viewed, made editable and written again, twice over.
    const fs::path second = pods / "SECOND.POD";
    for (const fs::path& pod : {first, second}) {
        SCOPED_TRACE(pod.filename().string());
        // The trimmed pod's mask, and nothing of the sound.
        EXPECT_EQ(view(pod), "The terrain mask ART\\" + Doc().track.worldName +
                                 "_MASK.PNG in the pod was kept as it is, but it is not a picture this "
                                 "editor can read (unknown image type).");
        ASSERT_NE(fall(), nullptr);
        EXPECT_EQ(WaterfallNameText(fall()->sound), "FALLS");
        EXPECT_EQ(fall()->flags & kWaterfallSound, 0u);
        // The pod holds its .KLP: it loops, as the dialog loaded it.
        const long slot = Doc().track.FindSound("SOUND\\FALLS.WAV");
        EXPECT_EQ(slot < 0 ? -1 : int(Doc().track.sounds.Get(slot)->flags), 1);
        if (pod == second)
            break;
        edit();
        EXPECT_EQ(checked(), 0u);
        write(second);
        EXPECT_EQ(PodEntryBytes(second, "SOUND\\FALLS.WAV"), roar);
        EXPECT_EQ(PodEntryBytes(second, "SOUND\\FALLS.KLP"), loop);
    }
}

// Edit This Track and Extract Models and Art into folders where files cannot
// be written: those files are listed under a heading of their own, each pod
// entry once, and the "different contents" heading keeps only the files that
// differ. What stands in the way is one no user can write through, root
// included: a folder under the file's name, or a Models folder in which no
// file can be made (the process folder); or a Models folder the user may
// write into but not list (mode 0333, as a user other than root meets it),
// which may hold the pod's files in another letter case unseen. The track
// keeps the model it holds, without the surface mesh it was told it loses.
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
    const std::string modelsUnwritten =
        "MODELS\\MY.TREE (could not write)\n" + meshLine + "MODELS\\SKY.BIN (could not write)\n";
    // A tree of the user's own in the folder that cannot be listed.
    const std::vector<uint8_t> yourTree = DataFile("farcard-tree.bin");
    enum Models
    {
        kInTheWay,     // folders stand where MY.SRF and MY.TREE.SRF would be written
        kUnwritable,   // no file can be made in the Models folder
        kCannotBeListed // the user's my.tree.bin in a Models folder that cannot be listed
    };
    const struct
    {
        const char* what;
        Models models;
        bool textureOfYours;   // the Art folder holds its own VDEB239C1.RAW
        std::string differing; // the lines under the "different contents" heading
        std::string unwritten; // the lines under the "could not be written" heading
    } cases[] = {
        {"folders in the way, a texture of yours", kInTheWay, true, "ART\\VDEB239C1.RAW\n", meshLine},
        {"a Models folder no one can write", kUnwritable, false, "", modelsUnwritten},
        {"a Models folder that cannot be listed", kCannotBeListed, false, "", modelsUnwritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Makes the folders as the case has them; the Models folder the program uses.
        auto prepare = [&]() -> fs::path {
            if (c.textureOfYours)
                WriteAll(folder / "Art" / "VDEB239C1.RAW", yours);
            if (c.models == kUnwritable) {
                Settings().modelsFolder = "/proc";
                return "/proc";
            }
            if (c.models == kCannotBeListed) {
                const fs::path unlisted = folder / "Unlisted";
                fs::create_directories(unlisted);
                WriteAll(unlisted / "my.tree.bin", yourTree);
                fs::permissions(unlisted, fs::perms(0333));
                Settings().modelsFolder = unlisted.string();
                return unlisted;
            }
            fs::create_directories(folder / "Models" / "MY.SRF");
            fs::create_directories(folder / "Models" / "MY.TREE.SRF");
            return folder / "Models";
        };
        // The writes really failed: no file is where the lines say none could be written.
        auto checkNotWritten = [&](const fs::path& models) {
            EXPECT_FALSE(fs::is_regular_file(models / "MY.SRF"));
            EXPECT_FALSE(fs::is_regular_file(models / "MY.TREE.SRF"));
            EXPECT_EQ(fs::is_regular_file(models / "MY.TREE.bin"), c.models == kInTheWay);
            EXPECT_EQ(fs::is_regular_file(models / "SKY.BIN"), c.models == kInTheWay);
            if (c.models == kCannotBeListed) {
                EXPECT_EQ(ReadAll(models / "my.tree.bin"), yourTree);
            }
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
                               "readable, then extract again:\n" +
                               c.unwritten);
            std::optional<PlainUserFileRights> plainUser;
            if (c.models == kCannotBeListed)
                plainUser.emplace();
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
                    "them are lost: make the folders writable and readable, then View POD and Edit "
                    "This Track again:\n" +
                    c.unwritten);
            std::optional<PlainUserFileRights> plainUser;
            if (c.models == kCannotBeListed)
                plainUser.emplace();
            Run(ID_EDIT_THIS_TRACK);
            EXPECT_EQ(prompts.History().back().style, MB_OK | MB_ICONEXCLAMATION);
        }
        ASSERT_FALSE(ViewOnlyMode());
        checkNotWritten(models);

        // The track keeps the model it holds, and no mesh it has not.
        ASSERT_NE(Tree(), nullptr);
        EXPECT_EQ(Vertices(*Tree()), tree);
        EXPECT_EQ(Tree()->GetSourcePath(), c.models == kInTheWay ? (models / "MY.TREE.bin").string() : "");
        EXPECT_FALSE(Tree()->HasSurfaceMesh());
        // The next pod carries the model as the track holds it, and no mesh.
        const char* const written[] = {"INTHEWAY.POD", "UNWRITABLE.POD", "UNLISTED.POD"};
        const fs::path second = pods / written[c.models];
        WritePod(second);
        EXPECT_EQ(PodEntryBytes(second, "MODELS\\MY.TREE"), DataFile("farcard-tree.bin"));
        EXPECT_FALSE(PodEntryBytes(second, "MODELS\\MY.SRF").has_value());
        if (c.models == kCannotBeListed)
            fs::permissions(models, fs::perms(0755));
    }
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file chosen in a folder of the user's own is never copied into an Art or
// Models folder that cannot be listed (one the user may write into but not
// read), where a file of its name may be in another letter case: whichever
// way it is chosen, the box names the folder and says so, the track does not
// take the file, and the folder holds the user's file alone, as it was.
TEST_F(TopCrushCab, NothingIsCopiedIntoAFolderThatCannotBeListedWhicheverWayAFileIsChosen)
{
    enum class Way
    {
        LoadTexture,   // the Textures window's Load Texture
        LoadModel,     // the Models window's Load Model
        ModelsTexture, // the texture beside a model the Models window loads
        CabPick,       // the cab picker of a Top-Crush's Properties
        BackdropPick,  // Track Components' backdrop
    };
    const struct
    {
        const char* what;
        Way way;
        const char* unlisted; // the program's folder that cannot be listed
        const char* yours;    // the user's file there, the copy's name in another letter case
        const char* chosen;   // the file chosen in a folder of the user's own
        const char* copied;   // the file beside it that would be copied
        const char* caption;  // the box that says why
    } cases[] = {
        {"load texture", Way::LoadTexture, "Art", "ROCK.RAW", "Rock.raw", "Rock.raw", "Texture not added"},
        {"load model", Way::LoadModel, "Models", "TREE.BIN", "tree.bin", "tree.bin", "Model not loaded"},
        {"model texture", Way::ModelsTexture, "Art", "BARK.RAW", "tri.bin", "bark.raw",
         "Bad model textures!"},
        {"cab", Way::CabPick, "Models", "CRUSHCAB.BIN", "crushcab.bin", "crushcab.bin", "Model not loaded"},
        {"backdrop", Way::BackdropPick, "Models", "FARMDROP.BIN", "farmdrop.bin", "farmdrop.bin",
         "Model not loaded"},
    };
    const std::vector<uint8_t> yours(4096, 90);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(StartElsewhere(pods / c.what));
        app->Frame()->OnTimer(kTimerStartup);
        const fs::path mine = pods / "mine";
        fs::remove_all(mine);
        fs::create_directories(mine);
        switch (c.way) {
        case Way::LoadTexture:
            WriteAll(mine / c.chosen, std::vector<uint8_t>(64 * 64, 30));
            break;
        case Way::ModelsTexture:
            WriteAll(mine / c.copied, std::vector<uint8_t>(64 * 64, 30));
            [[fallthrough]];
        case Way::LoadModel:
            WriteAll(mine / c.chosen, TriangleModelBytes()); // names bark.raw
            break;
        case Way::CabPick:
            WriteAll(mine / c.chosen, KeyframedCabBytes({"CRUSHF1.BIN"}));
            break;
        case Way::BackdropPick:
            WriteAll(mine / c.chosen, DataFile("backdrop-ring.bin"));
            break;
        }
        const std::string unlisted =
            c.unlisted == std::string("Art") ? Settings().artFolder : Settings().modelsFolder;
        ASSERT_EQ(fs::path(unlisted), folder / c.unlisted);
        WriteAll(fs::path(unlisted) / c.yours, yours);
        const int texturesBefore = app->Frame()->View()->TerrainTdb().GetCount();
        const std::string chosen = (mine / c.chosen).string();

        std::vector<ScriptedPrompts::Shown> shown;
        const bool unlistedMeanwhile = WithFolderUnlisted(unlisted, [&] {
            if (c.way == Way::CabPick) {
                shown = MakeTopCrush(*app->Frame(), 1, [&](ScriptedPrompts& prompts) {
                    prompts.ExpectOpenFile(chosen);
                    prompts.Expect(c.caption, IDOK);
                });
            } else {
                ScriptedPrompts prompts;
                if (c.way == Way::LoadTexture) {
                    prompts.ExpectOpenFiles({chosen}).Expect(c.caption, IDOK);
                    auto* load = app->Frame()->TexturesWindow()->findChild<QAction*>(
                        QString::number(COrmelTexturesDlg::kLoadTexture));
                    ASSERT_NE(load, nullptr);
                    load->trigger();
                } else if (c.way == Way::BackdropPick) {
                    prompts.ExpectDialog("144", [](QDialog& dialog) {
                        Control<QAbstractButton>(&dialog, 1145)->click();
                        dialog.accept();
                        return IDOK;
                    });
                    prompts.ExpectOpenFiles({chosen}, false).Expect(c.caption, IDOK);
                    Run(kTrackComponentsCommand);
                } else {
                    prompts.ExpectOpenFiles({chosen}).Expect(c.caption, IDOK);
                    auto* load = ToolWindows().models->Widget()->findChild<QAction*>("32857");
                    ASSERT_NE(load, nullptr);
                    load->trigger();
                }
                QCoreApplication::sendPostedEvents();
                EXPECT_EQ(prompts.Remaining(), 0);
                shown = prompts.History();
            }
        });
        ASSERT_TRUE(unlistedMeanwhile) << "the folder can be listed";

        // The box says which folder, and why.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().caption, c.caption);
        const std::string why = "Could not copy \"" + (mine / c.copied).string() + "\" into \"" + unlisted +
                                "\": the folder cannot be listed, so a file named \"" + c.copied +
                                "\" in another letter case may be there already. Nothing was copied into "
                                "it; make the folder readable and try again.";
        EXPECT_NE(shown.back().text.find(why), std::string::npos) << shown.back().text;
        // The folder holds your file alone, as it was.
        EXPECT_EQ(NamesIn(unlisted), std::vector<std::string>{c.yours});
        EXPECT_EQ(ReadAll(fs::path(unlisted) / c.yours), yours);
        // The track took nothing it could not keep.
        const CTrackPOD& track = Doc().track;
        EXPECT_EQ(app->Frame()->View()->TerrainTdb().GetCount(), texturesBefore);
        EXPECT_LT(track.FindTerrainTexture("ART\\ROCK.RAW"), 0);
        if (c.way == Way::ModelsTexture) {
            // The model itself is kept in the Models folder, which can be listed.
            EXPECT_GE(track.FindModel("tri"), 0);
            EXPECT_EQ(ReadAll(folder / "Models" / c.chosen), TriangleModelBytes());
            EXPECT_EQ(ModelRows(), std::vector<std::string>{"MODELS\\TRI"});
        } else {
            EXPECT_EQ(track.models.CountFilled(), 0u);
            EXPECT_TRUE(ModelRows().empty());
        }
        EXPECT_EQ(track.backdropModel, nullptr);
        if (c.way == Way::CabPick) {
            ASSERT_NE(track.objects.Get(1), nullptr);
            EXPECT_EQ(track.objects.Get(1)->GetCabModelName(), "");
        }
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

// The situation file names an object's models whether the pod holds them or
// not: a base whose file is gone when the project is reopened is named by the
// two Top-Crush objects that use it, and Write POD lists it before it writes a
// pod without it. A Top-Crush whose base pick was cancelled, and a modelled box
// made a Top-Crush without a cab, each lack half of what the game needs.
TEST_F(TopCrushCab, AModelThePodWillNotHoldAndAHalfTopCrushAreListedBeforeWritePod)
{
    app->Frame()->OnTimer(kTimerStartup);
    const fs::path models = folder / "Models";
    WriteAll(models / "crushcab.bin", KeyframedCabBytes({"CRUSHF1.BIN"}));
    WriteAll(models / "crushf1.bin", TriangleModelBytes());
    WriteAll(models / "crushbase.bin", TriangleModelBytes());
    Complete();
    WriteAll(folder / "Art" / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40)); // Complete's texture
    WriteAll(folder / "Art" / "BARK.RAW", std::vector<uint8_t>(64 * 64, 20));  // what the models name
    WriteAll(models / "SKY.BIN", *Doc().track.backdropModel->GetFileData());   // Complete's backdrop

    for (int slot : {1, 2})
        MakeTopCrush(*app->Frame(), slot, [&](ScriptedPrompts& prompts) {
            prompts.ExpectOpenFile((models / "crushcab.bin").string());
            prompts.Expect("Top-Crush: base model", IDOK);
            prompts.ExpectOpenFile((models / "crushbase.bin").string());
        });
    MakeTopCrush(*app->Frame(), 3, [&](ScriptedPrompts& prompts) {
        prompts.ExpectOpenFile((models / "crushcab.bin").string());
        prompts.Expect("Top-Crush: base model", IDOK);
        prompts.ExpectOpenFile(std::nullopt);
    });
    // A box of the base's model, as one placed with it.
    CTrackPOD& track = Doc().track;
    auto box = std::make_unique<TrackObject>();
    box->x = 4200;
    box->z = 4000;
    box->SetModelName("CRUSHBASE.BIN");
    box->SetModel(track.models.Get(track.FindModel("CRUSHBASE.BIN")));
    track.objects.Set(4, std::move(box));
    SetTypeToTopCrush(*app->Frame(), 4);
    ASSERT_EQ(track.objects.Get(4)->type, kObjectTopCrush);
    ASSERT_EQ(track.objects.Get(3)->GetModelName(), "");
    ASSERT_EQ(track.objects.Get(3)->GetCabModelName(), "CRUSHCAB.BIN");

    const std::string halves = "Top-Crush object 4 has no base model\nTop-Crush object 5 has no cab model\n";
    const fs::path first = pods / "CRUSH.POD";
    EXPECT_EQ(WritePodListed(first, true), halves);
    EXPECT_EQ(PodEntryBytes(first, "MODELS\\CRUSHBASE.BIN"), TriangleModelBytes());

    fs::remove(models / "crushbase.bin");
    SaveRestartAndOpen(pods / "crush.oml", {"Error loading model(s)"});
    const fs::path second = pods / "CRUSH2.POD";
    EXPECT_EQ(WritePodListed(second, true),
              "Model CRUSHBASE.BIN not loaded, so the pod will not hold it (named by 3 objects)\n" + halves);
    ASSERT_TRUE(fs::exists(second));
    EXPECT_FALSE(PodEntryBytes(second, "MODELS\\CRUSHBASE.BIN").has_value());
    EXPECT_EQ(PodEntryBytes(second, "MODELS\\CRUSHCAB.BIN"), KeyframedCabBytes({"CRUSHF1.BIN"}));
}

// A pod's cab comes with every frame it names: View POD loads them all from
// the pod, Edit This Track puts them into the Models folder, and the next
// Write POD finds no frame missing and writes them all again.
TEST_F(TopCrushCab, EveryFrameOfAPodsCabComesThroughViewPodEditThisTrackAndWritePod)
{
    const std::vector<uint8_t> frame1 = TriangleModelBytes(); // names bark.raw
    std::vector<uint8_t> frame2 = TriangleModelBytes();
    frame2[32] = 80; // the second vertex elsewhere
    const std::vector<uint8_t> cab = KeyframedCabBytes({"CRUSHF1.BIN", "CRUSHF2.BIN"});
    app->Frame()->OnTimer(kTimerStartup);
    const fs::path models = folder / "Models";
    WriteAll(models / "crushcab.bin", cab);
    WriteAll(models / "crushf1.bin", frame1);
    WriteAll(models / "crushf2.bin", frame2);
    WriteAll(models / "crushbase.bin", TriangleModelBytes());
    Complete();
    WriteAll(folder / "Art" / "GRASS.RAW", std::vector<uint8_t>(64 * 64, 40)); // Complete's texture
    WriteAll(folder / "Art" / "BARK.RAW", std::vector<uint8_t>(64 * 64, 20));  // what the models name
    MakeTopCrush(*app->Frame(), 1, [&](ScriptedPrompts& prompts) {
        prompts.ExpectOpenFile((models / "crushcab.bin").string());
        prompts.Expect("Top-Crush: base model", IDOK);
        prompts.ExpectOpenFile((models / "crushbase.bin").string());
    });
    const fs::path first = pods / "CRUSH.POD";
    EXPECT_EQ(WritePodListed(first, false), "");
    ASSERT_EQ(PodEntryBytes(first, "MODELS\\CRUSHF2.BIN"), frame2);

    // Viewed and made editable in a program of its own, with empty Art and Models.
    ASSERT_TRUE(StartElsewhere(pods / "editor"));
    ViewPod(first);
    for (const char* frame : {"CRUSHF1.BIN", "CRUSHF2.BIN"}) {
        SCOPED_TRACE(frame);
        const int slot = Doc().track.FindModel(frame);
        EXPECT_GE(slot, 0) << "loaded from the pod with its cab";
        EXPECT_TRUE(slot >= 0 && Doc().track.models.Get(slot)->GetFileData());
    }
    ScriptedPrompts prompts;
    prompts.Expect("Edit This Track", IDYES);
    prompts.Expect("Edit This Track", IDOK);
    Run(ID_EDIT_THIS_TRACK);
    ASSERT_FALSE(ViewOnlyMode());
    EXPECT_EQ(ReadAll(folder / "Models" / "CRUSHF1.BIN"), frame1);
    EXPECT_EQ(ReadAll(folder / "Models" / "CRUSHF2.BIN"), frame2);

    const fs::path second = pods / "CRUSH2.POD";
    EXPECT_EQ(WritePodListed(second, false), "");
    EXPECT_EQ(PodEntryBytes(second, "MODELS\\CRUSHCAB.BIN"), cab);
    EXPECT_EQ(PodEntryBytes(second, "MODELS\\CRUSHF1.BIN"), frame1);
    EXPECT_EQ(PodEntryBytes(second, "MODELS\\CRUSHF2.BIN"), frame2);
    EXPECT_EQ(PodEntryBytes(second, "MODELS\\CRUSHBASE.BIN"), TriangleModelBytes());
}

} // namespace
