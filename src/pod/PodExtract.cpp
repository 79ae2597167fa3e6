// The tracks of a pod for View POD, copying a viewed pod's art and models
// into the user's folders, turning a viewed track into an editable one, and
// two pod readers for Write POD.

#include "pod/PodExtract.h"

#include "platform/FileOps.h"
#include "platform/Paths.h"
#include "pod/PodNames.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"
#include "track/Units.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <set>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxExtractPath = 258;
constexpr uint64_t kMaxExtractEntryBytes = 256 * 1024 * 1024;
constexpr int kNoEntry = -1;
constexpr std::size_t kStandInBytes = 4096;

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The name with its letters in upper case, as EqualsNoCase compares them.
std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return folded;
}

std::string Cut(std::string_view text, std::size_t limit)
{
    return std::string(text.substr(0, std::min(text.size(), limit)));
}

// The entry's base name: after its last backslash, up to its last dot.
std::string EntryBaseName(std::string_view name)
{
    const std::size_t slash = name.rfind('\\');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);
    return Cut(name, kPodTrackBaseLimit);
}

// A file an extraction may write, and what stands at its name.
struct ExtractTargetFile
{
    fs::path path;
    fs::file_status status;
};

// The file a name below the folder stands for. The program looks its files
// up with letter case ignored, so a file or folder there whose name differs
// only in case is the one of that name: it is found, never written beside.
// No value when a part below the folder is not a folder or is a symbolic
// link, or when a part is not there under its own spelling and the folder
// it would be in cannot be listed: another spelling of it may be there.
// The folders' names come from the extraction's own listings; the target
// comes with what is there now (a symbolic link not followed).
std::optional<ExtractTargetFile> ExtractTarget(platform::FolderNames& names, const fs::path& folder,
                                               std::string_view relative)
{
    fs::path at = folder;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string part(
            relative.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        fs::path next = at / part;
        std::error_code ec;
        fs::file_status status = fs::symlink_status(next, ec);
        if (!fs::exists(status)) {
            if (names.Unreadable(at))
                return std::nullopt;
            if (const std::optional<fs::path> found = names.Find(at, part)) {
                const fs::file_status there = fs::symlink_status(*found, ec);
                if (fs::exists(there)) {
                    next = *found;
                    status = there;
                }
            }
        }
        if (slash == std::string_view::npos)
            return ExtractTargetFile{std::move(next), status};
        if (!fs::is_directory(status))
            return std::nullopt;
        at = next;
        start = slash + 1;
    }
}

// The file a model entry is copied to. A model of the track goes under the
// name the project loader opens for it, so the saved project finds it again;
// another entry named without an extension is a model as well and gets its
// .bin file; any other entry keeps its name.
std::string ModelFileName(std::string_view rest, bool trackModel)
{
    const std::size_t slash = rest.find_last_of("\\/");
    const std::string_view file = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (trackModel || (!file.empty() && file.find('.') == std::string_view::npos))
        return trackart::AppendBinExtension(rest);
    return std::string(rest);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The pod holds a model's surface mesh under the model's base name
// (MODELS\MY.SRF for MODELS\MY.TREE), while the model looks for it beside its
// file under the file's own name (MY.TREE.SRF). Each mesh is therefore also
// copied under the name every model of its base name looks for, never over a
// file that is there; a different file there is reported to differs, a copy
// that could not be written to unwritten with the entry's index and the file's
// name (empty when the entry itself could not be read). Only models whose
// file is now the pod's own take the pod's mesh. The folders it writes into
// join madeIn; the names come from the extraction's listings. Returns the
// files written.
int CopySurfaceMeshesBesideModels(const PodFile& file, const std::vector<PodEntry>& directory,
                                  platform::FolderNames& names, std::set<std::string>& madeIn,
                                  const std::string& modelsFolder, const std::vector<CTrackModel*>& podModels,
                                  fs::file_time_type podTime,
                                  const std::function<void(std::string_view, std::string_view)>& differs,
                                  const std::function<void(std::size_t, const std::string&)>& unwritten)
{
    // The models of each base name, in their order.
    std::unordered_map<std::string, std::vector<CTrackModel*>> modelsOfBase;
    for (CTrackModel* model : podModels)
        modelsOfBase[ModelBaseName(model->GetName())].push_back(model);
    int written = 0;
    std::vector<uint8_t> bytes;
    for (std::size_t index = 0; index < directory.size(); ++index) {
        const PodEntry& entry = directory[index];
        if (!StartsWithNoCase(entry.name, "MODELS\\") || !EndsWithNoCase(entry.name, ".SRF"))
            continue;
        const auto ofBase = modelsOfBase.find(ModelBaseName(entry.name));
        if (ofBase == modelsOfBase.end())
            continue;
        const std::optional<std::string> ownName = SafeExtractName(modelsFolder, entry.name.substr(7));
        const std::optional<ExtractTargetFile> own =
            ownName ? ExtractTarget(names, modelsFolder, *ownName) : std::nullopt;
        std::optional<bool> read;
        for (CTrackModel* model : ofBase->second) {
            std::error_code ec;
            const std::optional<std::string> there = FindSurfaceMeshBeside(model->GetSourcePath(), &names);
            if (there && own && fs::equivalent(*there, own->path, ec))
                continue;
            if (!read)
                read = ReadPodEntryBytes(file, entry, kMaxExtractEntryBytes, bytes);
            const std::optional<std::string> mesh = ReplaceExtension(model->GetSourcePath(), "SRF");
            const std::string meshFile = mesh ? fs::path(*mesh).filename().string() : std::string();
            if (there && *read) {
                if (!FileMatchesBytes(*there, bytes))
                    differs(entry.name, " (your " + fs::path(*there).filename().string() + " differs)");
                continue;
            }
            if (!*read) {
                unwritten(index, std::string());
                continue;
            }
            if (there || !mesh || mesh->size() > kMaxExtractPath ||
                names.Unreadable(fs::path(*mesh).parent_path())) {
                unwritten(index, meshFile);
                continue;
            }
            if (!platform::CreateFileExclusive(*mesh, bytes, nullptr, platform::FolderSync::Later)) {
                names.Forget(fs::path(*mesh).parent_path());
                unwritten(index, meshFile);
                continue;
            }
            names.Add(*mesh);
            madeIn.insert(fs::path(*mesh).parent_path().string());
            fs::last_write_time(*mesh, GetExtractedFileTime(*mesh, false, podTime), ec);
            ++written;
        }
    }
    return written;
}

// What kept one pod entry from being written: the entry itself (its own
// name), or only the copies of a surface mesh beside some models.
struct UnwrittenEntry
{
    bool itself = false;
    std::vector<std::string> besideFiles;

    bool Failed() const { return itself || !besideFiles.empty(); }
};

// A line of one of the report's lists, counted when the list has room for it.
void AppendCountedLine(std::string& list, int& lines, std::size_t size, std::string_view text,
                       std::string_view note)
{
    const std::size_t before = list.size();
    AppendReportLine(list, size, text, note);
    if (list.size() != before)
        ++lines;
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

} // namespace

std::optional<std::string> SafeExtractName(std::string_view folder, std::string_view name)
{
    std::string converted(name);
    std::replace(converted.begin(), converted.end(), '\\', '/');
    if (converted.empty() || converted.front() == '/' || converted.find("..") != std::string::npos ||
        converted.find(':') != std::string::npos || converted.find("//") != std::string::npos ||
        converted.back() == '/')
        return std::nullopt;
    if (folder.size() + 1 + converted.size() > kMaxExtractPath)
        return std::nullopt;
    return converted;
}

int ListPodTracks(const fs::path& podPath, PodTrackList& tracks, std::string& report, std::size_t reportSize)
{
    tracks = PodTrackList{};
    report.clear();
    PodFile file;
    std::string error;
    if (!file.Open(podPath, error))
        return 0;
    return ListPodTracks(file, tracks, report, reportSize);
}

int ListPodTracks(const PodFile& file, PodTrackList& tracks, std::string& report, std::size_t reportSize)
{
    tracks = PodTrackList{};
    report.clear();
    PodDirectory directory;
    std::string error;
    if (!ReadPodDirectory(file, directory, error))
        return 0;
    for (const PodEntry& entry : directory.entries) {
        if (!IsSituationFileName(entry.name) && !IsSi3FileName(entry.name))
            continue;
        PodEntryStream in(file, entry);
        std::string line;
        for (int i = 0; i < 3; ++i)
            in.ReadLine(line);
        tracks.names.push_back(Cut(line, kPodTrackNameLimit));
        tracks.baseNames.push_back(EntryBaseName(entry.name));
        if (static_cast<int>(tracks.names.size()) >= kMaxListedPodTracks)
            break;
    }
    ReportUiNameClashes(tracks.baseNames, report, reportSize);
    return static_cast<int>(tracks.names.size());
}

void ReportUiNameClashes(const std::vector<std::string>& baseNames, std::string& report, std::size_t reportSize)
{
    for (std::size_t i = 0; i < baseNames.size(); ++i) {
        for (std::size_t j = i + 1; j < baseNames.size(); ++j) {
            const std::string_view a = baseNames[i];
            const std::string_view b = baseNames[j];
            if (!EqualsNoCase(a.substr(0, std::min<std::size_t>(a.size(), 7)),
                              b.substr(0, std::min<std::size_t>(b.size(), 7))))
                continue;
            std::string line = "Tracks \"" + std::string(a) + "\" and \"" + std::string(b) +
                               "\" share their first 7 characters. Under the original 8.3 UI\\ naming they "
                               "would resolve to the same UI\\ picture and icon.\r\n";
            if (line.size() > 159)
                line.resize(159);
            if (report.size() + line.size() < reportSize)
                report += line;
        }
    }
}

int CTrackPOD::ExtractPodComponents(const std::string& artFolder, const std::string& modelsFolder,
                                    ExtractionReport& report, std::size_t reportSize, bool editableCopy)
{
    report = ExtractionReport{};
    std::error_code ec;
    if (podDirectory.empty() || sourcePath.empty() || !fs::is_directory(artFolder, ec) ||
        !fs::is_directory(modelsFolder, ec))
        return -1;

    fs::file_time_type podTime = fs::last_write_time(sourcePath, ec);
    if (ec)
        podTime = fs::file_time_type::clock::now();

    std::vector<int> entryOfModel;
    std::vector<char> hadSurfaceMesh;
    std::vector<char> takesPodFile; // the model's file is now the pod's, as copied here
    std::vector<char> onlyInMemory; // the model's file could not be written
    std::vector<UnwrittenEntry> unwritten;
    PodFile file;
    std::string error;
    try {
        entryOfModel.assign(kModelSlots + 1, kNoEntry);
        hadSurfaceMesh.assign(kModelSlots + 1, 0);
        takesPodFile.assign(kModelSlots + 1, 0);
        onlyInMemory.assign(kModelSlots + 1, 0);
        unwritten.resize(podDirectory.size());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (!file.Open(sourcePath, error))
        return -1;

    auto modelAt = [this](int slot) -> CTrackModel* {
        return slot == kModelSlots ? backdropModel.get() : models.Get(slot);
    };
    // The slots of the models (and the backdrop) under each entry name that
    // names them, in slot order: the model's own name, and "MODELS\" before
    // a name without it.
    std::unordered_map<std::string, std::vector<int>> slotsOfEntryName;
    try {
        for (int slot = 0; slot <= kModelSlots; ++slot)
            if (const CTrackModel* model = modelAt(slot)) {
                const std::string key = FoldedName(model->GetName());
                slotsOfEntryName[key].push_back(slot);
                if (!StartsWithNoCase(key, "MODELS\\"))
                    slotsOfEntryName["MODELS\\" + key].push_back(slot);
            }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Every model of the track (and the backdrop) that the entry names.
    auto forModelsOf = [&](const PodEntry& entry, const auto& action) {
        const auto named = slotsOfEntryName.find(FoldedName(entry.name));
        if (named != slotsOfEntryName.end())
            for (const int slot : named->second)
                action(slot, *modelAt(slot));
    };
    auto addLine = [&](std::string_view text, std::string_view note) {
        AppendCountedLine(report.differing, report.differingLines, reportSize, text, note);
    };
    // The entry could not be written under its own name; a model it names
    // keeps only what the track holds in memory.
    auto notWritten = [&](int index, bool model) {
        unwritten[static_cast<std::size_t>(index)].itself = true;
        if (model)
            forModelsOf(podDirectory[static_cast<std::size_t>(index)],
                        [&](int slot, CTrackModel&) { onlyInMemory[static_cast<std::size_t>(slot)] = 1; });
    };

    // Every pod the program writes opens with the track's palette and a blank
    // texture under the track's own name. Nothing reads that pair back (the
    // next Write POD writes it again), so it is not copied into the Art
    // folder, where it would stand in the way of the user's own texture of
    // that name; a texture of the track that really has that name is.
    const std::string standInRaw = TrackStandInName(worldName, false);
    const std::string standInAct = TrackStandInName(worldName, true);
    auto isBlankStandIn = [&](const PodEntry& entry, std::span<const uint8_t> data) {
        return !worldName.empty() && EqualsNoCase(entry.name, standInRaw) && data.size() == kStandInBytes &&
               std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; }) &&
               FindTerrainTexture(standInRaw) < 0 && FindModelTexture(standInRaw) < 0;
    };
    bool leaveOutStandIn = false;
    {
        std::vector<uint8_t> data;
        const auto raw = std::find_if(podDirectory.begin(), podDirectory.end(),
                                      [&](const PodEntry& e) { return EqualsNoCase(e.name, standInRaw); });
        leaveOutStandIn = raw != podDirectory.end() && raw->size == kStandInBytes &&
                          ReadPodEntryBytes(file, *raw, kMaxExtractEntryBytes, data) &&
                          isBlankStandIn(*raw, data);
    }

    // The folders are listed once, the files written here added as they are
    // made; the pod's names are looked up in an index of them.
    platform::FolderNames names;
    const PodNameIndex podNames(podDirectory);
    // The files written here, each with the entry it holds, and the folders
    // they were made in, whose new names are committed to the disk at the end.
    std::unordered_map<std::string, int> writtenFrom;
    std::set<std::string> madeIn;
    int written = 0;
    std::vector<uint8_t> bytes;
    for (int index = 0; index < static_cast<int>(podDirectory.size()); ++index) {
        const PodEntry& entry = podDirectory[static_cast<std::size_t>(index)];
        const bool art = StartsWithNoCase(entry.name, "ART\\");
        const bool model = StartsWithNoCase(entry.name, "MODELS\\");
        if (!art && !model)
            continue;
        const std::string_view rest = std::string_view(entry.name).substr(art ? 4 : 7);
        if (rest.empty())
            continue;
        const std::string& folder = art ? artFolder : modelsFolder;
        bool trackModel = false;
        if (model)
            forModelsOf(entry, [&](int, CTrackModel&) { trackModel = true; });
        const std::optional<std::string> fileName =
            SafeExtractName(folder, model ? ModelFileName(rest, trackModel) : std::string(rest));
        const std::optional<ExtractTargetFile> found =
            fileName ? ExtractTarget(names, folder, *fileName) : std::nullopt;
        const bool read = ReadPodEntryBytes(file, entry, kMaxExtractEntryBytes, bytes);
        // The stand-in pair is left out wherever it would have gone.
        if (read && leaveOutStandIn && (EqualsNoCase(entry.name, standInAct) || isBlankStandIn(entry, bytes)))
            continue;
        if (!found || !read) {
            notWritten(index, model);
            continue;
        }
        const fs::path& target = found->path;
        const fs::file_status status = found->status;
        const bool exists = fs::exists(status);
        // A folder or a symbolic link in the way is never written through.
        if (exists && !fs::is_regular_file(status)) {
            notWritten(index, model);
            continue;
        }
        if (exists && FileMatchesBytes(target, bytes)) {
            if (model)
                forModelsOf(entry, [&](int slot, CTrackModel& m) {
                    m.SetSourcePath(target.string());
                    takesPodFile[static_cast<std::size_t>(slot)] = 1;
                });
            continue;
        }
        if (exists) {
            bool marked = false;
            if (editableCopy && model)
                forModelsOf(entry, [&](int slot, CTrackModel& m) {
                    hadSurfaceMesh[static_cast<std::size_t>(slot)] = m.HasPodSurfaceMesh() ? 1 : 0;
                    m.SetSourcePath(target.string());
                    entryOfModel[static_cast<std::size_t>(slot)] = index;
                    marked = true;
                });
            if (!marked)
                addLine(entry.name, "");
            continue;
        }
        if (art && IsHDImageName(entry.name)) {
            bool companionDiffers = false;
            std::string companionFile;
            for (const char* ext : {"RAW", "ACT"}) {
                const std::optional<std::string> companion = ReplaceExtension(entry.name, ext, 32);
                const std::ptrdiff_t companionAt =
                    companion ? podNames.FindWholeName(UpperAscii(*companion)) : -1;
                if (companionAt < 0)
                    continue;
                const std::optional<std::string> companionName =
                    SafeExtractName(artFolder, std::string_view(*companion).substr(4));
                const std::optional<ExtractTargetFile> yours =
                    companionName ? ExtractTarget(names, artFolder, *companionName) : std::nullopt;
                if (!yours || !fs::is_regular_file(yours->status))
                    continue;
                const fs::path& mine = yours->path;
                // A companion written here a moment ago is the pod's.
                if (const auto written = writtenFrom.find(mine.string());
                    written != writtenFrom.end() && written->second == companionAt)
                    continue;
                std::vector<uint8_t> companionBytes;
                if (!ReadPodEntryBytes(file, podDirectory[static_cast<std::size_t>(companionAt)],
                                       kMaxExtractEntryBytes, companionBytes) ||
                    !FileMatchesBytes(mine, companionBytes)) {
                    companionDiffers = true;
                    companionFile = mine.filename().string();
                    break;
                }
            }
            if (companionDiffers) {
                addLine(entry.name, " (not copied: your " + companionFile + " differs)");
                continue;
            }
        }
        if (!platform::CreateFileExclusive(target, bytes, nullptr, platform::FolderSync::Later)) {
            names.Forget(target.parent_path());
            notWritten(index, model);
            continue;
        }
        names.Add(target);
        madeIn.insert(target.parent_path().string());
        writtenFrom.emplace(target.string(), index);
        fs::last_write_time(target, GetExtractedFileTime(target, art, podTime, &names), ec);
        ++written;
        if (model)
            forModelsOf(entry, [&](int slot, CTrackModel& m) {
                m.SetSourcePath(target.string());
                takesPodFile[static_cast<std::size_t>(slot)] = 1;
            });
    }
    std::vector<CTrackModel*> podModels;
    for (int slot = 0; slot <= kModelSlots; ++slot)
        if (CTrackModel* m = modelAt(slot); m && takesPodFile[static_cast<std::size_t>(slot)])
            podModels.push_back(m);
    written += CopySurfaceMeshesBesideModels(
        file, podDirectory, names, madeIn, modelsFolder, podModels, podTime, addLine,
        [&](std::size_t index, const std::string& meshFile) {
            UnwrittenEntry& entry = unwritten[index];
            if (meshFile.empty())
                entry.itself = true;
            else if (std::none_of(entry.besideFiles.begin(), entry.besideFiles.end(),
                                  [&](const std::string& f) { return EqualsNoCase(f, meshFile); }))
                entry.besideFiles.push_back(meshFile);
        });
    file.Close();
    for (const std::string& folder : madeIn)
        platform::SyncFolder(folder);

    // The user's own copies of models win for an editable copy, when they can be read.
    std::vector<char> entryReported(podDirectory.size(), 0);
    for (int slot = 0; slot <= kModelSlots; ++slot) {
        const int index = entryOfModel[static_cast<std::size_t>(slot)];
        CTrackModel* m = modelAt(slot);
        if (index == kNoEntry || !m)
            continue;
        std::string reloadReport;
        const bool reloaded = ReloadModel(*m, artFolder, reloadReport);
        if (!reloaded) {
            m->SetSourcePath("");
            m->SetPodSurfaceMesh(hadSurfaceMesh[static_cast<std::size_t>(slot)] != 0);
        }
        if (!entryReported[static_cast<std::size_t>(index)]) {
            entryReported[static_cast<std::size_t>(index)] = 1;
            addLine(podDirectory[static_cast<std::size_t>(index)].name,
                    reloaded ? "" : " (yours could not be read, so the pod's is kept, without its .SRF)");
        }
    }

    // A model whose file could not be written has no surface mesh beside it
    // either: an editable track no longer shows the pod's.
    if (editableCopy)
        for (int slot = 0; slot <= kModelSlots; ++slot)
            if (CTrackModel* m = modelAt(slot); m && onlyInMemory[static_cast<std::size_t>(slot)])
                m->SetPodSurfaceMesh(false);

    // Each entry that could not be written once; a surface mesh's line names
    // the models of the track that are left without one.
    for (std::size_t index = 0; index < podDirectory.size(); ++index) {
        const UnwrittenEntry& entry = unwritten[index];
        if (!entry.Failed())
            continue;
        const std::string& name = podDirectory[index].name;
        std::string note =
            entry.itself ? " (could not write" : " (could not write " + JoinNames(entry.besideFiles);
        if (StartsWithNoCase(name, "MODELS\\") && EndsWithNoCase(name, ".SRF")) {
            const std::string base = ModelBaseName(name);
            std::vector<std::string> meshless;
            for (int slot = 0; slot <= kModelSlots; ++slot) {
                const std::size_t at = static_cast<std::size_t>(slot);
                const CTrackModel* m = modelAt(slot);
                if (m && (takesPodFile[at] || onlyInMemory[at]) && ModelBaseName(m->GetName()) == base &&
                    !FindSurfaceMeshBeside(m->GetSourcePath(), &names))
                    meshless.push_back(m->GetName());
            }
            if (!meshless.empty())
                note += ": " + JoinNames(meshless) + " will have no surface mesh";
        }
        note += ")";
        AppendCountedLine(report.unwritten, report.unwrittenLines, reportSize, name, note);
    }
    return written;
}

bool CTrackPOD::MakeEditableCopy(std::string& error, std::size_t errorSize)
{
    error.clear();
    auto refuse = [&](const std::string& text) {
        CopyMessage(error, errorSize, text);
        return false;
    };
    if (podDirectory.empty())
        return refuse("There is no opened pod to make an editable track from.");
    if (worldName.empty())
        return refuse("This track has no file name to build an editable copy's name from.");
    const std::vector<PodEntry>& entries = podDirectory;
    const std::optional<std::string> fresh = MakeUniqueTrackName(
        worldName, [&entries](const std::string& candidate) { return TrackNameUsedInPod(candidate, entries); },
        kWorldNameCapacity);
    if (!fresh)
        return refuse("Can't find an unused name for the editable copy - everything from \"" + worldName +
                      "2\" to \"" + worldName +
                      "999\" is already used by a track in this pod.  A track file name can be at most 20 "
                      "characters, because LEVELS\\<name>.LVL has to fit the 31 a pod directory entry holds, so "
                      "the number has to come out of the name itself.");
    int number = 0;
    for (int k = 2; k <= 999 && number == 0; ++k) {
        const std::string digits = std::to_string(k);
        const std::string candidate = Cut(worldName, kTrackFileNameLimit - digits.size()) + digits;
        if (EqualsNoCase(candidate, *fresh))
            number = k;
    }
    worldName = *fresh;
    UpdateWorldNameAutoFlag();
    if (number > 0) {
        const std::string digits = std::to_string(number);
        trackName = Cut(trackName, kTrackNameCapacity - 1 - digits.size()) + digits;
    }

    gameFlags |= 1;
    browseBitmapName.clear();
    iconBitmapName.clear();
    podDirectory.clear();
    sourcePath.clear();
    keptVersionRecord.reset();
    podHeightFileSize = -1;
    podHeightReadResult = 0;
    loadError.clear();
    terrainDetailNormalMap.fromPod = false;
    terrainMask.fromPod = false;
    waterDetailNormalMap.fromPod = false;
    waterMask.fromPod = false;
    vegetation.maskFromPod = {};
    return true;
}

int64_t CTrackPOD::GetLegacyFallbackSize(const std::string& artFolder, int64_t& terrainBytes,
                                         int64_t& modelBytes) const
{
    terrainBytes = 0;
    modelBytes = 0;
    auto add = [&](const SlotTable<TextureEntry>& table, int64_t& part) {
        for (long i = 0; i < static_cast<long>(table.Capacity()); ++i) {
            const TextureEntry* texture = table.Get(i);
            if (!texture || !texture->HasPixels())
                continue;
            const std::string& name = texture->GetName();
            const std::size_t slash = name.find('\\');
            if (slash == std::string::npos)
                continue;
            std::string relative = name.substr(slash);
            std::replace(relative.begin(), relative.end(), '\\', '/');
            if (FindHDSource(artFolder + relative).empty())
                continue;
            part += static_cast<int64_t>(texture->GetWidth()) * texture->GetHeight() + 768;
        }
    };
    add(terrainTextures, terrainBytes);
    add(modelTextures, modelBytes);
    return terrainBytes + modelBytes;
}

int CTrackPOD::FindSurfaceMeshesToLose(const fs::path& podPath, std::string& list, std::size_t size) const
{
    list.clear();
    PodFile file;
    std::string error;
    PodDirectory directory;
    if (!file.Open(podPath, error) || !ReadPodDirectory(file, directory, error, PodCountLimits{1, 1000000}))
        return 0;
    int count = 0;
    for (const PodEntry& entry : directory.entries) {
        const std::string& name = entry.name;
        if (!StartsWithNoCase(name, "MODELS\\") || name.size() <= 4 ||
            !EqualsNoCase(std::string_view(name).substr(name.size() - 4), ".SRF"))
            continue;
        const std::string base = ModelBaseName(name);
        bool named = false;
        bool kept = false;
        auto look = [&](const CTrackModel& model) {
            if (ModelBaseName(model.GetName()) != base)
                return;
            named = true;
            if (model.FindSurfaceMeshFile())
                kept = true;
        };
        for (long i = 0; i < kModelSlots; ++i)
            if (const CTrackModel* model = models.Get(i))
                look(*model);
        if (backdropModel)
            look(*backdropModel);
        if (!named || kept)
            continue;
        ++count;
        const std::string line = "    " + name + "\n";
        if (list.size() + line.size() < size)
            list += line;
    }
    return count;
}
