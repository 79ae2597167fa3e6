// Loading a track's art and models from the user's folders: terrain textures,
// model files with their textures, and reloading what changed or is missing.

#include "track/TrackPODArt.h"

#include "art/ArtFiles.h"
#include "art/ImageDecode.h"
#include "art/LegacyArt.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/ProgressSink.h"
#include "pod/DefaultPalette.h"
#include "track/ObjectModels.h"
#include "track/TrackPOD.h"
#include "track/Units.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace trackart {

namespace {

// A texture takes one byte per pixel, so this is exactly a square of side 1024.
constexpr std::size_t kLargestArtFile = 1024 * 1024;
// Names are cut to this length before they are compared, so two names that differ only after their
// 31st character count as one texture.
constexpr std::size_t kTextureNameCut = 31;
// A longer name is skipped, not cut. With the seven characters of "MODELS\" in front, a frame's
// stored name is at most 31 characters.
constexpr std::size_t kAnimationNameLimit = 24;
// Facets of this kind add nothing to a model's list of textures, even if their name field holds
// text.
constexpr uint16_t kUntexturedFacet = 25;
// Counted in filled slots: the position moves, and a cancel is noticed, at the 1st, 9th, 17th
// texture and so on.
constexpr int kTexturesPerProgressStep = 8;

// A report text with one line counter for the whole call: after the last
// counted line one "(more...)" line, then nothing.
class Report
{
public:
    // Keeps a reference, so the string must outlive the report. Clearing here means a second
    // Report on the same string drops what the first one wrote.
    explicit Report(std::string& text) : text_(text) { text_.clear(); }

    void BadTexture(std::string_view name) { Add("Bad texture ", name, false); }
    void BadModel(std::string_view name) { Add("Bad model ", name, false); }
    void TextureLine(std::string_view name) { Add("    ", name, true); }

private:
    // The limit is tested before a line is added, so a report of exactly kReportLineLimit lines
    // ends without a "(more...)" line; only the next line brings it. Its indent follows the line
    // that did not fit.
    void Add(std::string_view lead, std::string_view name, bool indented)
    {
        if (full_)
            return;
        if (lines_ >= kReportLineLimit) {
            text_ += indented ? "    (more...)\r\n" : "(more...)\r\n";
            full_ = true;
            return;
        }
        text_ += lead;
        text_ += name;
        text_ += "\r\n";
        ++lines_;
    }

    std::string& text_;
    int lines_ = 0;
    bool full_ = false;
};

// Puts a square of zero indices under the wanted name, so the slot keeps its name and has
// something to draw. The notLoaded flag is what tells this entry from real art later:
// LoadModelTextures reports a held entry as missing when it is set.
void SetPlaceholder(TextureEntry& entry, std::string_view name)
{
    static const std::array<uint8_t, kPlaceholderSide * kPlaceholderSide> kZeros{};
    entry.Set(name, kPlaceholderSide, kPlaceholderSide, kZeros.data());
    entry.notLoaded = true;
}

// One place to look: a folder and a stored name inside it.
struct Probe
{
    std::string folder;
    std::string name;
};

// Adds a probe unless its folder is unknown or an earlier probe is the same.
void AddProbe(std::vector<Probe>& probes, const std::string& folder, std::string name)
{
    // The folder is empty when the user has set none, or when the track has no source path or one
    // without a folder part.
    if (folder.empty())
        return;
    for (const Probe& probe : probes)
        if (probe.folder == folder && platform::EqualsNoCase(probe.name, name))
            return;
    probes.push_back({folder, std::move(name)});
}

// The places a stored name is looked for: the user's folder by file name and
// by the name without its folder prefix, then beside the track's own file.
std::vector<Probe> StoredNameProbes(const CTrackPOD& track, const std::string& userFolder,
                                    std::string_view name, std::string_view prefix, bool farCards)
{
    // The order of the probes is the order of preference, as callers stop at the first hit. For
    // "ART\GRASS.RAW" with prefix "ART" the list is GRASS.RAW in the user's folder, then
    // ART\GRASS.RAW and GRASS.RAW beside the track; the repeats are dropped by AddProbe.
    const std::string n(name);
    const std::string f(FileNamePart(n));
    const std::string stripped(StripFolderPrefix(n, prefix));
    std::vector<Probe> probes;
    AddProbe(probes, userFolder, f);
    // This differs from the file name alone only when the name has a deeper folder:
    // "ART\SUB\A.RAW" gives SUB\A.RAW here.
    if (stripped != n)
        AddProbe(probes, userFolder, stripped);
    const std::string trackFolder = GetFolderOfPath(track.sourcePath);
    AddProbe(probes, trackFolder, n);
    if (stripped != n)
        AddProbe(probes, trackFolder, stripped);
    // Needed for a name stored without a folder: "A.RAW" is then still found as ART\A.RAW beside
    // the track.
    AddProbe(probes, trackFolder, std::string(prefix) + "\\" + f);
    if (farCards)
        AddProbe(probes, trackFolder, "FarCards\\" + f);
    return probes;
}

// The places LoadModelTextures looks for a model texture's name: the Art
// folder, then the ART folder beside a file and that file's folder itself.
std::vector<Probe> ModelTextureProbes(const std::string& artFolder, const std::string& folder,
                                      std::string_view name)
{
    std::vector<Probe> probes;
    // The name comes without its "ART\" prefix; the prefix is added only for the folder beside the
    // file. An empty artFolder leaves just the two places beside the file.
    AddProbe(probes, artFolder, std::string(name));
    AddProbe(probes, folder, "ART\\" + std::string(name));
    AddProbe(probes, folder, std::string(name));
    return probes;
}

// Does the work of one load call on one track. It writes straight into the track's tables, so a
// cancelled load leaves what was read so far in place. The sink may be null: progress calls then
// do nothing and the load can't be cancelled.
class ArtLoader
{
public:
    explicit ArtLoader(CTrackPOD& track) : track_(track), sink_(track.GetProgressSink()) {}
    // A loader that reports no progress (a single model read on the user's request).
    ArtLoader(CTrackPOD& track, platform::ProgressSink* sink) : track_(track), sink_(sink) {}

    bool LoadTextures(const std::string& artFolder, std::string& reportText);
    // False means that a model or texture was missing or that the user cancelled; the report lists
    // only the former.
    bool LoadModels(const std::string& modelsFolder, const std::string& artFolder, std::string& reportText);
    bool ReloadModelTextures(const std::string& artFolder, std::string& reportText);
    // Returns the slot of the new model, or -1 with the track's slots unchanged.
    long LoadNamedModel(std::string_view name, const std::string& modelsFolder, const std::string& artFolder,
                        std::string& reportText);
    // The "ART\" names of the model's textures that are missing; true when none is.
    bool LoadModelTextures(const CTrackModel& model, const std::string& artFolder,
                           std::vector<std::string>& missing);
    // Reads a model texture name ("BARK.RAW") into the entry from the first
    // place LoadModelTextures looks, else from its HD picture.
    bool ReadModelTexture(const std::string& name, const std::string& artFolder, TextureEntry& entry);

private:
    // Fills every filled slot of a table that has no pixels from its stored
    // art; the rest go to missing, which loads them another way (true) or
    // reports them (false).
    bool FillTable(SlotTable<TextureEntry>& table, const std::string& artFolder,
                   const std::function<bool(TextureEntry&, const std::string&)>& missing);
    bool ReadStoredArt(TextureEntry& entry, const std::string& artFolder);
    // The name is what the decoder is asked for, storeName is what the entry is called afterwards.
    // The kind is 0 for terrain textures and 1 for model textures.
    bool DecodeHD(const std::string& name, int kind, TextureEntry& entry, std::string_view storeName);
    // False covers two cases, no readable file and missing textures. A caller that must tell them
    // apart looks at the model's source path, which is set only once a file was opened.
    bool LoadModelFile(CTrackModel& model, const std::string& modelsFolder, const std::string& artFolder,
                       bool farCards, Report& report);
    // The cursor is the slot the caller's walk has reached. Frames placed at or before it go to
    // pending, since the walk won't come back to them; total grows with each frame added.
    void AddAnimationModels(const CTrackModel& model, long cursor, std::vector<long>& pending, int& total);
    void BindObjects();

    void SetRange(int count)
    {
        if (sink_)
            sink_->SetRange(0, count);
    }
    void SetPos(int position)
    {
        if (sink_)
            sink_->SetPos(position);
    }
    bool Cancelled() const { return sink_ && sink_->Cancelled(); }

    CTrackPOD& track_;
    platform::ProgressSink* sink_;
    // Filled at the first HD decode and reused for the loader's later textures, so a load without
    // HD art never allocates it.
    std::vector<uint8_t> hdPixels_;
};

bool ArtLoader::ReadStoredArt(TextureEntry& entry, const std::string& artFolder)
{
    // A copy, because the read may rename the entry while the name is still in use as the search
    // key.
    const std::string name = entry.GetName();
    // Each folder is tried with the stored name and then with its .RAW form before the next folder
    // is tried, so a .RAW in the user's folder wins over an exact match beside the track.
    for (const Probe& probe : StoredNameProbes(track_, artFolder, name, "ART", false))
        if (ReadArtFileOrRaw(track_, probe.folder, probe.name, entry, name))
            return true;
    return false;
}

bool ArtLoader::DecodeHD(const std::string& name, int kind, TextureEntry& entry, std::string_view storeName)
{
    const HDTextureDecoder& decoder = track_.GetHDTextureCallback();
    if (!decoder)
        return false;
    std::array<uint8_t, 768> palette{};
    int side = 0;
    try {
        // Inside the try as well, so running out of memory for the buffer also counts as having no
        // HD art.
        if (hdPixels_.empty())
            hdPixels_.assign(kHDDecodeBufferBytes, 0);
        side = decoder(name, kind, hdPixels_, palette);
    } catch (...) {
        // The decoder belongs to the view; whatever it throws means "no HD art".
        return false;
    }
    // A side whose square exceeds the buffer would read past it.
    if (side < 1 || static_cast<std::size_t>(side) * static_cast<std::size_t>(side) > hdPixels_.size())
        return false;
    const std::size_t count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    // The buffer is larger than most pictures need, so only the first side * side bytes are taken:
    // a side of 256 gives 65536 bytes. The copy is what gets recoloured, and the entry stays
    // untouched if it can't be made.
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(hdPixels_.begin(), hdPixels_.begin() + static_cast<std::ptrdiff_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The decoder's indices refer to its own palette. They are translated in place to the track's
    // palette before the entry gets them; without this the picture would show wrong colours.
    track_.palette.Remap(pixels, side, side, palette);
    entry.Set(storeName, side, side, pixels.data());
    entry.notLoaded = false;
    return entry.HasPixels();
}

// One miss doesn't stop the walk; it only makes the result false. A cancel returns false at once
// and leaves the remaining slots as they were, without placeholders.
bool ArtLoader::FillTable(SlotTable<TextureEntry>& table, const std::string& artFolder,
                          const std::function<bool(TextureEntry&, const std::string&)>& missing)
{
    // Counts filled slots only, which matches done below, so an uncancelled walk ends at exactly
    // the full range.
    SetRange(static_cast<int>(table.CountFilled()));
    bool all = true;
    int done = 0;
    for (long slot = 0; slot < static_cast<long>(table.Capacity()); ++slot) {
        TextureEntry* entry = table.Get(slot);
        if (!entry)
            continue;
        if (done % kTexturesPerProgressStep == 0) {
            SetPos(done);
            if (Cancelled())
                return false;
        }
        ++done;
        // An entry that already has pixels is left alone but still counted as progress, so calling
        // this again only works on what is lacking.
        if (entry->HasPixels() || ReadStoredArt(*entry, artFolder))
            continue;
        const std::string name = entry->GetName();
        if (!missing(*entry, name))
            all = false;
    }
    // The loop sets the position only at multiples of eight; this brings it to the end for counts
    // such as 13.
    SetPos(done);
    return all;
}

bool ArtLoader::LoadTextures(const std::string& artFolder, std::string& reportText)
{
    Report report(reportText);
    return FillTable(track_.terrainTextures, artFolder, [&](TextureEntry& entry, const std::string& name) {
        // Reached only after the stored art was looked for, so a file of the user's wins over an
        // HD picture of the same name.
        if (DecodeHD(name, 0, entry, name))
            return true;
        SetPlaceholder(entry, name);
        report.BadTexture(name);
        return false;
    });
}

bool ArtLoader::ReloadModelTextures(const std::string& artFolder, std::string& reportText)
{
    Report report(reportText);
    // Names in this table start with "ART\", which the stored-name probes strip or keep as each
    // folder needs. The report gets indented names only, with no heading line.
    return FillTable(track_.modelTextures, artFolder, [&](TextureEntry& entry, const std::string& name) {
        SetPlaceholder(entry, name);
        report.TextureLine(name);
        return false;
    });
}

bool ArtLoader::LoadModelTextures(const CTrackModel& model, const std::string& artFolder,
                                  std::vector<std::string>& missing)
{
    bool all = true;
    // Names come upper-cased and once each, so a texture shared by many facets is looked up and
    // reported a single time.
    for (const std::string& name : ModelTextureNames(model)) {
        const std::string artName = "ART\\" + name;
        const int held = track_.FindModelTextureOrRaw(artName);
        if (held >= 0) {
            // A texture an earlier model failed to find is already in the table as a placeholder.
            // It is reported for this model too, but the folders are not searched again.
            if (track_.modelTextures.Get(held)->notLoaded) {
                missing.push_back(artName);
                all = false;
            }
            continue;
        }
        const long slot = track_.modelTextures.FirstFree();
        if (slot < 0) {
            // No slot left: the texture cannot be shown, which is a miss, not a success.
            missing.push_back(artName);
            all = false;
            continue;
        }
        // The entry is completed outside the table, so the table never holds a half-read one. It
        // is given its name first, with no pixels.
        auto entry = std::make_unique<TextureEntry>();
        entry->Set(artName, 0, 0, nullptr);
        if (!ReadModelTexture(name, artFolder, *entry)) {
            // The placeholder still takes the slot, so the next model that uses this texture finds
            // it held and doesn't use up another slot.
            SetPlaceholder(*entry, artName);
            missing.push_back(artName);
            all = false;
        }
        track_.modelTextures.Set(slot, std::move(entry));
    }
    return all;
}

bool ArtLoader::ReadModelTexture(const std::string& name, const std::string& artFolder, TextureEntry& entry)
{
    const std::string artName = "ART\\" + name;
    for (const Probe& probe : ModelTextureProbes(artFolder, GetFolderOfPath(track_.sourcePath), name))
        if (ReadArtFileOrRaw(track_, probe.folder, probe.name, entry, artName))
            return true;
    // The last resort. The decoder is asked for the name as the model has it, but the entry is
    // stored as .RAW: "ART\BARK.PNG" becomes "ART\BARK.RAW". If the extension can't be replaced,
    // the name is kept.
    return DecodeHD(artName, 1, entry, ReplaceExtension(artName, "RAW").value_or(artName));
}

bool ArtLoader::LoadModelFile(CTrackModel& model, const std::string& modelsFolder,
                              const std::string& artFolder, bool farCards, Report& report)
{
    const std::string name = model.GetName();
    std::optional<std::string> path;
    // The assignment in the condition is meant: the first file found stays in path and ends the
    // search, and path is empty if no probe hits.
    for (const Probe& probe : StoredNameProbes(track_, modelsFolder, name, "MODELS", farCards))
        if ((path = OpenModelFile(probe.folder, probe.name)))
            break;
    std::error_code ec;
    // The size is asked for without exceptions, and an unknown or zero size leaves the stream
    // closed. The one is_open test below therefore covers no file, an empty file and a file that
    // can't be opened.
    const std::uintmax_t size = path ? fs::file_size(*path, ec) : 0;
    std::ifstream file;
    if (path && !ec && size > 0)
        file.open(*path, std::ios::binary);
    if (!file.is_open()) {
        report.BadModel(name);
        return false;
    }
    // A parse failure leaves what was parsed; the model is still the user's file.
    model.LoadFromFile(&file, name, static_cast<std::size_t>(size));
    // Set even when the parse failed: ReloadModel reads from this path, and LoadModels and
    // LoadNamedModel take an empty path to mean that no file was found.
    model.SetSourcePath(*path);

    std::vector<std::string> missing;
    if (LoadModelTextures(model, artFolder, missing))
        return true;
    // Textures are collected first so that the model's own line can stand above its indented
    // texture names.
    report.BadModel(name);
    for (const std::string& texture : missing)
        report.TextureLine(texture);
    return false;
}

void ArtLoader::AddAnimationModels(const CTrackModel& model, long cursor, std::vector<long>& pending,
                                   int& total)
{
    const int count = model.GetAnimationNameCount();
    for (int n = 0; n < count; ++n) {
        const std::optional<std::string> name = model.GetAnimationName(n);
        // Unlisted, empty and overlong names are passed over, and a name FindModel already knows
        // gets no second slot.
        if (!name || name->empty() || name->size() > kAnimationNameLimit || track_.FindModel(*name) >= 0)
            continue;
        const long slot = track_.models.FirstFree();
        // With the table full the remaining frames are dropped without a report line; the model
        // itself stays loaded.
        if (slot < 0)
            return;
        // Only the name is set here. The file is read when the caller reaches this slot, and that
        // visit may add the frame's own frames in turn.
        auto frame = std::make_unique<CTrackModel>();
        frame->Reset("MODELS\\" + *name);
        track_.models.Set(slot, std::move(frame));
        // A frame put into a slot the walk has passed is read after the walk.
        if (slot <= cursor)
            pending.push_back(slot);
        // The range grows with the work found on the way, so the position doesn't run past the
        // end.
        SetRange(++total);
    }
}

long ArtLoader::LoadNamedModel(std::string_view name, const std::string& modelsFolder,
                               const std::string& artFolder, std::string& reportText)
{
    Report report(reportText);
    const long slot = track_.models.FirstFree();
    // The file is looked for before anything is added, so a name that isn't found changes no slot.
    if (slot < 0 || !FindModelFile(track_, modelsFolder, name))
        return -1;
    auto model = std::make_unique<CTrackModel>();
    model->Reset(name);
    // Taken before the move, after which the local pointer is null; the model stays at the same
    // address.
    CTrackModel& added = *model;
    track_.models.Set(slot, std::move(model));
    // A model whose file was read but whose textures are missing is kept, with the report naming
    // them. Only an empty source path undoes the addition.
    if (!LoadModelFile(added, modelsFolder, artFolder, true, report) && added.GetSourcePath().empty()) {
        // The file went away between the look and the read: the track stays as it was.
        track_.models.Set(slot, nullptr);
        return -1;
    }
    // The frames a keyframe model lists come with it, as in a full load.
    std::vector<long> pending;
    int total = 0;
    // The cursor lies past the last slot, so each frame added goes to pending: there is no walk
    // over the table here that would find it.
    AddAnimationModels(added, CTrackPOD::kModelSlots, pending, total);
    // Goes by index and asks for the size each time, because AddAnimationModels may append to
    // pending inside the loop, which would invalidate iterators.
    for (std::size_t i = 0; i < pending.size(); ++i)
        if (CTrackModel* frame = track_.models.Get(pending[i])) {
            LoadModelFile(*frame, modelsFolder, artFolder, true, report);
            AddAnimationModels(*frame, CTrackPOD::kModelSlots, pending, total);
        }
    return slot;
}

void ArtLoader::BindObjects()
{
    // Each name is found as FindModel finds it, by one index built once.
    const ModelsByName byName(track_);
    for (long i = 0; i < CTrackPOD::kObjectSlots; ++i) {
        TrackObject* object = track_.objects.Get(i);
        if (!object)
            continue;
        const NamedModels named = byName.Find(*object);
        // An object none of whose names finds a model keeps what it had.
        if (named.model || named.cab)
            BindObjectModels(*object, named);
    }
}

bool ArtLoader::LoadModels(const std::string& modelsFolder, const std::string& artFolder,
                           std::string& reportText)
{
    Report report(reportText);
    int total = static_cast<int>(track_.models.CountFilled());
    SetRange(total);
    bool all = true;
    int done = 0;
    std::vector<long> pending;
    // Returns false only when the user cancels. A model that fails to load goes into all and the
    // report, and the walk goes on.
    auto visit = [&](long slot, long cursor) {
        CTrackModel* model = track_.models.Get(slot);
        if (!model)
            return true;
        SetPos(done);
        if (Cancelled())
            return false;
        ++done;
        if (!LoadModelFile(*model, modelsFolder, artFolder, true, report))
            all = false;
        AddAnimationModels(*model, cursor, pending, total);
        return true;
    };
    // Frames placed in a slot ahead are met by this same loop. In a walk at slot 5, a frame put
    // into slot 9 is read here, while one put into a freed slot 3 waits in pending.
    for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot)
        if (!visit(slot, slot))
            return false;
    // Pending may grow while it is walked, hence the index. A cancel here or above returns before
    // objects are bound and before the backdrop is read.
    for (std::size_t i = 0; i < pending.size(); ++i)
        if (!visit(pending[i], CTrackPOD::kModelSlots))
            return false;
    SetPos(done);

    BindObjects();
    // The backdrop lies outside the model slots, so the walks above don't reach it. FarCards isn't
    // searched for it, and it doesn't count in the progress.
    if (track_.backdropModel && !LoadModelFile(*track_.backdropModel, modelsFolder, artFolder, false, report)) {
        all = false;
        // The source path is empty only if no file was found. A backdrop with just a texture
        // missing gets its report lines but not this advice.
        if (track_.backdropNameMayBeCut && track_.backdropModel->GetSourcePath().empty())
            track_.AddLoadWarning(
                "The arena backdrop model \"" + track_.backdropModel->GetName() +
                "\" was not found. A project file keeps only 23 characters of an arena backdrop's name, so "
                "a longer name was cut when the track was saved: choose the backdrop again in Track "
                "Components.");
    }
    track_.UpdateArenaAnchor();
    return all;
}

} // namespace

// ---- Path helpers ----

std::optional<std::string> JoinPath(std::string_view folder, std::string_view name)
{
    // An empty folder is refused, as the name alone would otherwise be taken relative to the
    // current directory.
    if (folder.empty())
        return std::nullopt;
    auto path = platform::ToFsPath(fs::path(folder), name);
    if (!path)
        return std::nullopt;
    std::string text = path->string();
    if (text.size() > kMaxProbePath)
        return std::nullopt;
    return text;
}

std::optional<std::string> FindFileInFolder(std::string_view folder, std::string_view name)
{
    // Used as a check only: it refuses names that can't be joined or are too long before the disk
    // is searched.
    if (!JoinPath(folder, name))
        return std::nullopt;
    auto found = platform::FindNoCase(fs::path(folder), name);
    std::error_code ec;
    // A folder of the same name doesn't count as a hit, and an error while asking is treated as
    // not found.
    if (!found || !fs::is_regular_file(*found, ec))
        return std::nullopt;
    std::string text = found->string();
    // Measured again, because this is the path as found on disk, not the one checked above.
    if (text.size() > kMaxProbePath)
        return std::nullopt;
    return text;
}

std::string GetFolderOfPath(std::string_view path)
{
    // A bare file name gives an empty result too, which AddProbe takes as a folder not to search.
    if (path.empty())
        return {};
    return fs::path(path).parent_path().string();
}

std::string_view StripFolderPrefix(std::string_view path, std::string_view folderName)
{
    // Only a whole folder name is removed: "ART\BARK.RAW" gives "BARK.RAW", but "ARTWORK\A.RAW"
    // stays, since its fourth character is no separator. The strict size test keeps that index in
    // range. The result is a view into path, and it is empty for "ART\" alone.
    if (path.size() > folderName.size() &&
        (path[folderName.size()] == '\\' || path[folderName.size()] == '/') &&
        platform::EqualsNoCase(path.substr(0, folderName.size()), folderName))
        return path.substr(folderName.size() + 1);
    return path;
}

std::string AppendBinExtension(std::string_view path)
{
    std::string out(path);
    // The length test comes first so that size() - 4 can't wrap around. Another extension is kept
    // and added to: "CAR.1" becomes "CAR.1.bin".
    if (out.size() < 4 || !platform::EqualsNoCase(std::string_view(out).substr(out.size() - 4), ".bin"))
        out += ".bin";
    return out;
}

std::optional<std::string> OpenModelFile(std::string_view folder, std::string_view name)
{
    // Nothing is opened here; the result is the path of an existing file.
    return FindFileInFolder(folder, AppendBinExtension(name));
}

// ---- Where the loaders look ----

namespace {

// A probe's stored name split into its folder part and its file name.
std::pair<std::string_view, std::string_view> SplitStoredName(std::string_view name)
{
    // Both parts are views into name, so it must outlive them. "ART\BARK.RAW" gives "ART" and
    // "BARK.RAW"; a name without a separator has an empty folder part.
    const std::size_t slash = name.find_last_of("\\/");
    if (slash == std::string_view::npos)
        return {{}, name};
    return {name.substr(0, slash), name.substr(slash + 1)};
}

// The folder a probe looks in: its folder joined with the stored name's folder
// part, as found on disk in any letter case when it exists.
std::string ProbeFolder(const Probe& probe)
{
    const std::string_view inner = SplitStoredName(probe.name).first;
    if (inner.empty())
        return probe.folder;
    if (auto found = platform::FindNoCase(fs::path(probe.folder), inner))
        return found->string();
    // A folder that doesn't exist is still named, so that a list of searched folders can show it.
    // The result is empty only if the two can't be joined.
    auto joined = platform::ToFsPath(fs::path(probe.folder), inner);
    return joined ? joined->string() : std::string();
}

// Tells whether a load using these probes would pick the file at path, which need not exist yet.
// The probes are walked in load order: a match of folder and file name settles it as true, an
// existing file at an earlier probe as false.
bool ProbesReachFile(const std::vector<Probe>& probes, const std::string& path)
{
    const fs::path target(path);
    const std::string fileName = target.filename().string();
    std::error_code ec;
    for (const Probe& probe : probes) {
        if (!JoinPath(probe.folder, probe.name))
            continue;
        const std::string folder = ProbeFolder(probe);
        // Folders are compared as places on disk, so different spellings of one folder match. A
        // path without a folder part stands for the current directory. This test comes before the
        // search below, which would otherwise take the target itself for another file.
        if (!folder.empty() && platform::EqualsNoCase(SplitStoredName(probe.name).second, fileName) &&
            fs::equivalent(folder, target.parent_path().empty() ? fs::path(".") : target.parent_path(), ec))
            return true;
        if (FindFileInFolder(probe.folder, probe.name))
            return false; // another file of that name is found first
    }
    return false;
}

std::vector<Probe> ModelFileProbes(const CTrackPOD& track, const std::string& modelsFolder,
                                   std::string_view name, bool farCards = true)
{
    std::vector<Probe> probes = StoredNameProbes(track, modelsFolder, name, "MODELS", farCards);
    for (Probe& probe : probes)
        probe.name = AppendBinExtension(probe.name);
    return probes;
}

void AddFolders(std::vector<std::string>& folders, const std::vector<Probe>& probes)
{
    for (const Probe& probe : probes) {
        const std::string folder = ProbeFolder(probe);
        // Keeps search order and lists a folder once, though two spellings of one folder would
        // both be listed.
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
}

// Whether ReadArtFile takes the file at path: a square of a listed side that
// is no PNG.
bool IsArtFile(const std::string& path)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || SquareTextureSide(size) == 0)
        return false;
    std::array<uint8_t, 8> head{};
    // Only eight bytes are read to tell a PNG, and a file too short to give them is refused.
    return ReadFileHead(path, head) == static_cast<int>(head.size()) && SniffImageKind(head) != kImagePng;
}

// The file ReadArtFileOrRaw reads for fileName in folder, without reading it.
std::optional<std::string> FindArtFileOrRaw(std::string_view folder, std::string_view fileName)
{
    // A file that exists but isn't usable art doesn't end the search; the .RAW form is still
    // tried.
    if (auto path = FindFileInFolder(folder, fileName); path && IsArtFile(*path))
        return path;
    const auto rawFile = ReplaceExtension(fileName, "RAW");
    // A name that is already .RAW has no second form to try.
    if (!rawFile || platform::EqualsNoCase(*rawFile, fileName))
        return std::nullopt;
    if (auto path = FindFileInFolder(folder, *rawFile); path && IsArtFile(*path))
        return path;
    return std::nullopt;
}

std::optional<std::string> FindFirstArtFile(const std::vector<Probe>& probes)
{
    for (const Probe& probe : probes)
        if (auto path = FindArtFileOrRaw(probe.folder, probe.name))
            return path;
    return std::nullopt;
}

} // namespace

bool TextureLoadReachesFile(const CTrackPOD& track, const std::string& artFolder, std::string_view name,
                            const std::string& path)
{
    return ProbesReachFile(StoredNameProbes(track, artFolder, name, "ART", false), path);
}

bool ModelLoadReachesFile(const CTrackPOD& track, const std::string& modelsFolder, std::string_view name,
                          const std::string& path, bool backdrop)
{
    // The flag is inverted because LoadModels searches FarCards for the track's models but not for
    // the backdrop.
    return ProbesReachFile(ModelFileProbes(track, modelsFolder, name, !backdrop), path);
}

std::vector<std::string> TextureSearchFolders(const CTrackPOD& track, const std::string& artFolder)
{
    std::vector<std::string> folders;
    // The file name is arbitrary, as only the folders count. The prefix makes the list come out as
    // the user's folder, the track's ART folder and the track's own folder.
    AddFolders(folders, StoredNameProbes(track, artFolder, "ART\\X.RAW", "ART", false));
    return folders;
}

std::vector<std::string> ModelSearchFolders(const CTrackPOD& track, const std::string& modelsFolder,
                                            const std::string& artFolder)
{
    std::vector<std::string> folders;
    // Models come first, so the track's own folder, which both searches use, is listed once in its
    // place among the model folders.
    AddFolders(folders, ModelFileProbes(track, modelsFolder, "MODELS\\X"));
    AddFolders(folders, StoredNameProbes(track, artFolder, "ART\\X.RAW", "ART", false));
    return folders;
}

std::vector<std::string> ModelTextureNames(const CTrackModel& model)
{
    // Distinct names in first-use order: many facets share a texture, and a
    // missing one is listed once.
    std::vector<std::string> names;
    auto add = [&names](std::string_view raw) {
        // Cut and upper-cased before the comparison, so names that differ only in letter case are
        // one texture.
        std::string name = platform::AsciiUpper(raw.substr(0, std::min(raw.size(), kTextureNameCut)));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    for (int i = 0; i < model.GetFacetCount(); ++i) {
        const ModelFacet* facet = model.GetFacet(i);
        if (facet && facet->kind != kUntexturedFacet)
            add(facet->textureName);
    }
    std::string_view animated = model.GetAnimatedTextureNames();
    while (!animated.empty()) {
        // A last name without a semicolon makes find return npos, which min turns into the rest of
        // the text. For "A;BC" the first pass takes "A" and removes two characters, the second
        // takes "BC" and removes both. An empty name between two semicolons is dropped by add.
        const std::size_t end = std::min(animated.find(';'), animated.size());
        add(animated.substr(0, end));
        animated.remove_prefix(std::min(end + 1, animated.size()));
    }
    return names;
}

std::optional<std::string> FindModelTextureFile(const CTrackPOD& track, const std::string& artFolder,
                                                std::string_view name)
{
    return FindFirstArtFile(ModelTextureProbes(artFolder, GetFolderOfPath(track.sourcePath), name));
}

std::optional<std::string> FindModelTextureBeside(const std::string& modelFile, std::string_view name)
{
    // With no Art folder given, only the ART folder beside the model file and the model's own
    // folder are searched.
    return FindFirstArtFile(ModelTextureProbes({}, GetFolderOfPath(modelFile), name));
}

std::vector<std::string> ModelTextureSearchFolders(const CTrackPOD& track, const std::string& artFolder,
                                                   const std::string& modelFile)
{
    std::vector<std::string> folders;
    AddFolders(folders, ModelTextureProbes(artFolder, GetFolderOfPath(track.sourcePath), "X.RAW"));
    AddFolders(folders, ModelTextureProbes({}, GetFolderOfPath(modelFile), "X.RAW"));
    return folders;
}

std::string FoldersSearchedText(const std::vector<std::string>& folders)
{
    // No folders give an empty text, so the heading never stands alone.
    if (folders.empty())
        return {};
    std::string text = "\r\nFolders searched:\r\n";
    for (const std::string& folder : folders)
        text += "    " + folder + "\r\n";
    return text;
}

// ---- Reading art ----

bool ReadArtFile(CTrackPOD& track, const std::string& path, TextureEntry& entry, std::string_view name)
{
    auto bytes = ReadWholeFile(path, kLargestArtFile);
    if (!bytes)
        return false;
    // The file has no header, so its length alone gives the size: 65536 bytes are a square of side
    // 256. Zero means a length that is not accepted.
    const int side = SquareTextureSide(bytes->size());
    // A PNG whose length happens to be a square is a picture, not indices.
    if (side == 0 || SniffImageKind(*bytes) == kImagePng)
        return false;

    std::array<uint8_t, kActFileBytes> source = BuiltInDefaultPalette();
    const fs::path file(path);
    // Only a .RAW file is checked for a palette of its own, under the same stem in the same
    // folder: BARK.RAW goes with BARK.ACT.
    if (platform::EqualsNoCase(file.extension().string(), ".RAW")) {
        if (auto act = FindFileInFolder(file.parent_path().string(), file.stem().string() + ".ACT")) {
            std::array<uint8_t, kActFileBytes> colours{};
            const int got = ReadFileHead(*act, colours);
            // A short palette is not used in part. The built-in one stays in force and the user
            // gets a warning, but the texture still loads.
            if (got == static_cast<int>(colours.size())) {
                source = colours;
            } else {
                // The built-in palette gives the texture wrong colours: say so.
                track.AddLoadWarning("The palette file \"" + *act + "\" holds " +
                                     platform::FormatCount(std::max(got, 0)) + " of the " +
                                     platform::FormatCount(kActFileBytes) + " bytes of a palette, so \"" +
                                     std::string(name) +
                                     "\" was read with the built-in palette and its colours may be wrong.");
            }
        }
    }

    const std::string kept(name);
    platform::ByteReader in(*bytes);
    if (!entry.ReadPixels(in, kept, side, side))
        return false;
    entry.notLoaded = false;
    const std::size_t count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    // The indices are translated in place from the file's palette to the track's, so this has to
    // follow ReadPixels and run once per read.
    track.palette.Remap(std::span<uint8_t>(entry.GetMutablePixels(), count), side, side, source);
    return true;
}

bool ReadArtFileOrRaw(CTrackPOD& track, std::string_view folder, std::string_view fileName,
                      TextureEntry& entry, std::string_view name)
{
    // A file that is found but can't be read as art falls through to the .RAW form, just like one
    // that isn't there.
    if (auto path = FindFileInFolder(folder, fileName); path && ReadArtFile(track, *path, entry, name))
        return true;
    const auto rawFile = ReplaceExtension(fileName, "RAW");
    const auto rawName = ReplaceExtension(name, "RAW");
    if (!rawFile || !rawName || platform::EqualsNoCase(*rawFile, fileName))
        return false;
    auto path = FindFileInFolder(folder, *rawFile);
    // The entry takes the .RAW name, matching the file it came from: a request for "ART\BARK.PNG"
    // served by BARK.RAW is stored as "ART\BARK.RAW".
    return path && ReadArtFile(track, *path, entry, *rawName);
}

int DecodeHDTexture(const CTrackPOD& track, const std::string& artFolder, std::string_view name,
                    std::span<uint8_t> pixels, std::span<uint8_t, 768> palette)
{
    // Only the bare stem is looked up: "ART\BARK.RAW" asks for "BARK". Returns the side of the
    // square, or 0 with pixels and palette untouched.
    std::string_view stem = FileNamePart(name);
    if (auto dot = stem.find_last_of('.'); dot != std::string_view::npos)
        stem = stem.substr(0, dot);
    if (stem.empty())
        return 0;
    auto texture = DecodeHdTextureForName(track, stem, artFolder);
    if (!texture || texture->side < 1)
        return 0;
    const std::size_t count =
        static_cast<std::size_t>(texture->side) * static_cast<std::size_t>(texture->side);
    // Both ends of the copy are checked: the caller's buffer must hold the square and the decoded
    // picture must really contain it.
    if (count > pixels.size() || texture->indices.size() < count)
        return 0;
    std::copy_n(texture->indices.begin(), count, pixels.begin());
    std::copy(texture->palette.begin(), texture->palette.end(), palette.begin());
    return texture->side;
}

// ---- The loaders ----

std::optional<std::string> FindModelFile(const CTrackPOD& track, const std::string& modelsFolder,
                                         std::string_view name)
{
    // Uses the same probes as LoadModelFile does for a track model, FarCards included, so a hit
    // here is the file the load will pick.
    for (const Probe& probe : StoredNameProbes(track, modelsFolder, name, "MODELS", true))
        if (auto path = OpenModelFile(probe.folder, probe.name))
            return path;
    return std::nullopt;
}

long LoadNamedModel(CTrackPOD& track, std::string_view name, const std::string& modelsFolder,
                    const std::string& artFolder, std::string& report)
{
    return ArtLoader(track, nullptr).LoadNamedModel(name, modelsFolder, artFolder, report);
}

bool LoadTextures(CTrackPOD& track, const std::string& artFolder, std::string& report)
{
    return ArtLoader(track).LoadTextures(artFolder, report);
}

bool LoadModels(CTrackPOD& track, const std::string& modelsFolder, const std::string& artFolder,
                std::string& report)
{
    return ArtLoader(track).LoadModels(modelsFolder, artFolder, report);
}

bool LoadModelTextures(CTrackPOD& track, const CTrackModel& model, const std::string& artFolder,
                       std::string& report)
{
    Report lines(report);
    std::vector<std::string> missing;
    // The loader only collects the names; the lines are written here because no model heading
    // precedes them.
    const bool all = ArtLoader(track).LoadModelTextures(model, artFolder, missing);
    for (const std::string& name : missing)
        lines.TextureLine(name);
    return all;
}

bool ReadModelTextureAgain(CTrackPOD& track, long slot, const std::string& artFolder)
{
    TextureEntry* entry = track.modelTextures.Get(slot);
    if (!entry)
        return false;
    const std::string stored = entry->GetName();
    // The prefix is taken off because ReadModelTexture puts "ART\" in front again itself.
    const std::string name(StripFolderPrefix(stored, "ART"));
    // Read into a copy, so a failed attempt leaves the entry in the table as it was, pixels and
    // name included.
    TextureEntry read = *entry;
    if (name.empty() || !ArtLoader(track, nullptr).ReadModelTexture(name, artFolder, read))
        return false;
    *entry = std::move(read);
    entry->notLoaded = false;
    return true;
}

bool ReloadModelTextures(CTrackPOD& track, const std::string& artFolder, std::string& report)
{
    return ArtLoader(track).ReloadModelTextures(artFolder, report);
}

bool ReloadModel(CTrackPOD& track, CTrackModel& model, const std::string& artFolder, std::string& report)
{
    // Cleared up front, so the early returns below leave an empty report and not the text of an
    // earlier call.
    report.clear();
    const std::string path = model.GetSourcePath();
    if (path.empty())
        return false;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size == 0)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    // Parsed aside first, so a file that no longer parses leaves the model as it was.
    const std::string name = model.GetName();
    CTrackModel scratch;
    if (!scratch.LoadFromFile(&file, name, static_cast<std::size_t>(size)))
        return false;
    // Uses the bytes that were just parsed instead of reading the file again, so a change on disk
    // in between can't slip in an untested version.
    model.LoadFromBlob(scratch.GetFileData(), name);
    model.SetSourcePath(path);
    // Missing textures don't make the reload fail: the model has been replaced by now, and the
    // report lists what was not found.
    LoadModelTextures(track, model, artFolder, report);
    return true;
}

} // namespace trackart

bool CTrackPOD::LoadTextures(const std::string& artFolder, std::string& report)
{
    // The namespace has to be written out in these members: a plain LoadTextures would find the
    // member itself, which takes no track, and would not compile.
    return trackart::LoadTextures(*this, artFolder, report);
}

bool CTrackPOD::LoadModels(const std::string& modelsFolder, const std::string& artFolder, std::string& report)
{
    return trackart::LoadModels(*this, modelsFolder, artFolder, report);
}

bool CTrackPOD::LoadModelTextures(const CTrackModel& model, const std::string& artFolder, std::string& report)
{
    return trackart::LoadModelTextures(*this, model, artFolder, report);
}

bool CTrackPOD::ReloadModelTextures(const std::string& artFolder, std::string& report)
{
    return trackart::ReloadModelTextures(*this, artFolder, report);
}

bool CTrackPOD::ReloadModel(CTrackModel& model, const std::string& artFolder, std::string& report)
{
    return trackart::ReloadModel(*this, model, artFolder, report);
}
