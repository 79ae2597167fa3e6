/*
 * Makes flat picture cards that stand in for the track's tree models at a distance, and enters
 * them as far models in the vegetation list. MakeFarCards drives the run: it gathers the models
 * that need a card, has each one drawn, names the card by a hash of its inputs, writes the art and
 * model files, loads the card into the track, and in a last pass gives it to the entries. The hash
 * register is passed along by reference, from StartFarCardHash through the rasteriser to
 * FarCardName, so a name is known only once the picture is drawn. Equal inputs give equal names,
 * which is how cards in the track or on disk are found again. Output folders are first tested
 * against the protected game folder, by spelling and by file identity.
 */
#include "vegetation/FarCards.h"

#include "art/ArtFiles.h"
#include "art/ColourQuantizer.h"
#include "art/ImageWriters.h"
#include "platform/FileOps.h"
#include "platform/NumberText.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"
#include "vegetation/FarCardModel.h"
#include "vegetation/FarCardRaster.h"
#include "vegetation/Vegetation.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Failure reasons from the rasteriser are cut to one less than this, 511 characters, before they
// go into the report.
constexpr std::size_t kErrorCapacity = 512;
constexpr std::size_t kNotesCapacity = 1024;
// Longest far model name stored in an entry; a generated name such as V0123ABCD.BIN has 13
// characters and is never cut.
constexpr std::size_t kFarModelCapacity = 63;
constexpr std::size_t kMaxCardModelFile = 64 * 1024 * 1024;
// Side of the square paletted picture. The .RAW is 256 x 256 even when the atlas and its PNG are
// 512 x 512.
constexpr int kLegacySide = 256;

// Formats in two passes: the first only measures, the second writes into a string with one spare
// character for the terminator, which is then trimmed off. A formatting error gives a negative
// length and so an empty string. The arguments go straight to snprintf, so strings must be passed
// with c_str().
template <typename... Args> std::string FarText(const char* format, Args... args)
{
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<std::size_t>(std::max(n, 0)) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

std::string JoinFolder(const std::string& folder, const std::string& name)
{
    return (fs::path(folder) / name).string();
}

// "MODELS\OAK.BIN" gives "OAK.BIN"; a name without a backslash comes back whole.
std::string AfterLastBackslash(std::string_view name)
{
    const std::size_t cut = name.find_last_of('\\');
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

bool IsExistingFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// Device and inode number together, which are the same for a folder whatever path leads to it.
// stat follows symbolic links; a path that cannot be examined has no identity.
std::optional<std::pair<dev_t, ino_t>> FileIdentity(const fs::path& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return std::make_pair(info.st_dev, info.st_ino);
}

// The path as an absolute one with "." and ".." folded, symbolic links left.
fs::path AbsolutePath(const std::string& path)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec)
        absolute = path;
    return absolute.lexically_normal();
}

// Resolves symbolic links in the part of the path that exists and keeps the rest as written, so it
// also works for a folder that is yet to be created. Falls back to the unresolved absolute path on
// an error.
fs::path CanonicalPath(const std::string& path)
{
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(AbsolutePath(path), ec);
    return ec ? AbsolutePath(path) : canonical;
}

// The path is the folder or lies below it, component by component.
bool StartsWithFolder(const fs::path& path, const fs::path& folder)
{
    // Comparing whole components keeps "/gamedata" from counting as being inside "/game", which a
    // plain text prefix would allow.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // This test has to come before the end-of-path test: with folder "/game/" and path "/game"
        // the path has run out when the folder's empty last component is reached, and the two
        // still match.
        if (f->empty() && std::next(f) == folder.end())
            return true; // a trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// Climbs from the path to the root and compares each level's identity. Levels that do not exist
// yet have none and are passed over, so a file about to be written is judged by its nearest
// existing parents. The root is its own parent, which ends the climb, and 64 levels bound it in
// any case.
bool AncestorHasIdentity(fs::path path, const std::pair<dev_t, ino_t>& identity)
{
    for (int level = 0; level < 64 && !path.empty(); ++level) {
        if (FileIdentity(path) == identity)
            return true;
        const fs::path parent = path.parent_path();
        if (parent == path)
            break;
        path = parent;
    }
    return false;
}

// Sets only alpha to 0, in the top rows and the outer columns of each card. The colours stay for
// filtering to use, and the bottom rows stay opaque because the plant stands on the card's lower
// edge.
void ClearCardBorders(CardAtlas& atlas, int cards, int margin)
{
    const int cardWidth = atlas.width / cards;
    for (int card = 0; card < cards; ++card)
        for (int y = 0; y < atlas.height; ++y)
            for (int x = card * cardWidth; x < (card + 1) * cardWidth; ++x)
                if (y < margin || x < card * cardWidth + margin || x >= (card + 1) * cardWidth - margin)
                    atlas.rgba[(static_cast<std::size_t>(y) * atlas.width + x) * 4 + 3] = 0;
}

} // namespace

// The complement is the final step of the CRC, left out until now so that the register could keep
// taking data. The result is "V" and eight hex digits; a register of 0 gives VFFFFFFFF.
std::string FarCardName(uint32_t hash)
{
    return FarText("V%08X", static_cast<unsigned>(~hash));
}

// Feeds the tag, the model's name and its whole file into the register, in that order. The name
// goes in without folder and in upper case, so "MODELS\Oak.bin" and "OAK.BIN" start alike when the
// file bytes are the same. The rasteriser adds the texture data afterwards. Changing the tag
// renames every card, so those already made are no longer found for reuse.
uint32_t StartFarCardHash(std::string_view modelName, std::span<const uint8_t> modelFile)
{
    static constexpr std::string_view kTag = "FARCARD5";
    uint32_t hash = CardHashUpdate(
        0xFFFFFFFFu, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(kTag.data()), kTag.size()));
    std::string base = platform::AsciiUpper(AfterLastBackslash(modelName));
    base.resize(std::min<std::size_t>(base.size(), 100));
    hash = CardHashUpdate(
        hash, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(base.data()), base.size()));
    return CardHashUpdate(hash, modelFile);
}

// Produces both forms of the art from one atlas: the paletted 256 x 256 picture, and the full-size
// one with its channels in BGRA order for the PNG writer. The atlas must be square and its buffer
// must match its size, since the loops and the downsampling rely on both.
bool BuildCardLegacyArt(const CardAtlas& atlas, CardLegacyArt& art, std::string& error)
{
    try {
        if (atlas.width < kLegacySide || atlas.height != atlas.width ||
            atlas.rgba.size() != static_cast<std::size_t>(atlas.width) * atlas.height * 4) {
            error = "the card picture has an unexpected size";
            return false;
        }
        CardAtlas legacy;
        if (atlas.width == kLegacySide) {
            legacy = atlas;
        } else {
            legacy = DownsampleRgba(atlas, atlas.width / kLegacySide);
            // Averaging can pull card texels into the border, so it is cleared again, at a margin
            // scaled down from 4 texels and rounded up. For a 512 atlas that is (1024 + 511) / 512
            // = 2 texels.
            ClearCardBorders(legacy, 2, (kLegacySide * 4 + atlas.width - 1) / atlas.width);
        }
        art.indices.assign(static_cast<std::size_t>(kLegacySide) * kLegacySide, 0);
        if (!QuantizeRgbaTransparent(legacy.rgba, kLegacySide, kLegacySide, art.indices, art.palette)) {
            error =
                FarText("the model is too thin to draw: at the legacy %dx%d size not one texel is at least "
                        "half covered, so the .RAW/.ACT pair cannot be built (nothing was written)",
                        kLegacySide, kLegacySide);
            return false;
        }
        art.width = atlas.width;
        art.height = atlas.height;
        art.bgra = atlas.rgba;
        // Swaps red and blue in each texel; alpha keeps its place.
        for (std::size_t i = 0; i + 3 < art.bgra.size(); i += 4)
            std::swap(art.bgra[i], art.bgra[i + 2]);
        return true;
    } catch (const std::bad_alloc&) {
        // The picture buffers are large, so running out of memory is reported as this card's
        // failure and the run can go on with the next model.
        error = "out of memory";
        return false;
    }
}

// Writes the three art files as a set. When one cannot be written, those already in place are
// removed as well, because a later run takes a complete set on disk for a finished card.
bool WriteCardArt(const std::string& artFolder, const std::string& cardName, const CardLegacyArt& art,
                  std::string& error)
{
    const std::string png = JoinFolder(artFolder, cardName + ".PNG");
    const std::string raw = JoinFolder(artFolder, cardName + ".RAW");
    const std::string act = JoinFolder(artFolder, cardName + ".ACT");
    std::string reason;
    if (!WritePngFileBgra(png, art.bgra, art.width, art.height, art.width * 4, reason)) {
        platform::RemoveFileQuietly(png);
        error = reason.empty() ? "the PNG could not be written" : reason;
        return false;
    }
    // The index count is tested first, so a picture that is not exactly 65536 bytes is never saved
    // as a .RAW.
    if (art.indices.size() != static_cast<std::size_t>(kLegacySide) * kLegacySide ||
        !platform::SaveFileSafely(raw, art.indices) || !platform::SaveFileSafely(act, art.palette)) {
        for (const std::string& path : {png, raw, act})
            platform::RemoveFileQuietly(path);
        error = "the legacy .RAW / .ACT could not be written";
        return false;
    }
    return true;
}

// Reads the card file back from disk, parses it, puts it into a free slot and loads its texture,
// then has the engine's instancing rules checked against the result. Failures before the slot is
// filled need no cleaning up there; after that point each one goes through undo, so the track does
// not keep a card that cannot be used.
bool LoadCardModelIntoTrack(CTrackPOD& track, const std::string& artFolder, const std::string& cardFilePath,
                            const std::string& cardFileName, std::string& error)
{
    auto bytes = platform::ReadWholeFile(cardFilePath, kMaxCardModelFile);
    if (!bytes) {
        error = FarText("cannot read %s", cardFilePath.c_str());
        return false;
    }
    const long slot = track.models.FirstFree();
    if (slot < 0) {
        error = "the track already holds the maximum number of models";
        return false;
    }
    auto model = std::make_unique<CTrackModel>();
    // The name is held to 31 characters; "MODELS\V0123ABCD.BIN" takes 20.
    const std::string modelName = platform::AsciiUpper("MODELS\\" + cardFileName).substr(0, 31);
    const bool loaded = model->LoadFromBytes(*bytes, modelName);
    model->SetSourcePath(cardFilePath);
    // A card is two crossed quads of four vertices each, so any other count means that the file is
    // not a card.
    if (!loaded || model->GetVertexCount() != 8 || model->GetFacetCount() != 2) {
        error = FarText("the card model would not load (it parsed as %d vertices, %d faces)",
                        loaded ? model->GetVertexCount() : 0, loaded ? model->GetFacetCount() : 0);
        return false;
    }

    const std::string textureName =
        "ART\\" + platform::AsciiUpper(cardFileName.substr(0, cardFileName.find_last_of('.')) + ".RAW");
    // An entry that never loaded, or that holds only a placeholder, would otherwise count as
    // present and keep the newly written art from being read.
    if (const int held = track.FindModelTexture(textureName); held >= 0) {
        const TextureEntry* entry = track.modelTextures.Get(held);
        if (entry->notLoaded || entry->placeholder)
            track.modelTextures.Take(held); // loads afresh below
    }
    // Looked up after the stale entry is gone, so undo can tell a texture that was already there
    // from one this call brings in.
    const bool textureHeld = track.FindModelTexture(textureName) >= 0;
    // The reference is taken before the move because the pointer is empty afterwards.
    const CTrackModel& placed = *model;
    track.models.Set(slot, std::move(model));

    // Takes the model out again, and the texture only if this call added it; a texture held before
    // may be in use by other models.
    auto undo = [&] {
        track.models.Take(slot);
        if (!textureHeld)
            if (const int added = track.FindModelTexture(textureName); added >= 0)
                track.modelTextures.Take(added);
    };
    std::string missing;
    if (!track.LoadModelTextures(placed, artFolder, missing)) {
        error = FarText("the card's texture would not load: %s", missing.c_str());
        undo();
        return false;
    }
    std::string reason;
    // Runs last because the callback asks the track whether the texture can be loaded, which needs
    // the texture step to be complete.
    if (!CheckModelInstancing(*bytes, &reason, [&track](std::string_view name) {
            return IsModelTextureLoadable(name, track);
        })) {
        error = FarText("the engine will not instance the card: %s", reason.c_str());
        undo();
        return false;
    }
    return true;
}

// Picks the folder for card models in order of preference: the configured Models folder, then
// "FarCards" beside the track file, then whatever the user picks. No picker, a cancelled picker
// and an empty choice all give no folder.
std::optional<std::string> ChooseFarCardFolder(const FarCardFolders& folders,
                                               const FarCardFolderPicker& pickFolder)
{
    if (!folders.modelsFolder.empty()) {
        std::string folder = folders.modelsFolder;
        // A trailing separator is dropped, except from a path of three characters or fewer: "C:\"
        // without its backslash would no longer mean the root of the drive.
        if (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/'))
            folder.pop_back();
        return folder;
    }
    if (!folders.trackFilePath.empty())
        return JoinFolder(fs::path(folders.trackFilePath).parent_path().string(), "FarCards");
    if (!pickFolder)
        return std::nullopt;
    auto chosen =
        pickFolder("This track has no file yet. Choose a folder for the generated far card models (not "
                   "the game folder).");
    if (chosen && chosen->empty())
        return std::nullopt;
    return chosen;
}

// Answers false when the user has allowed writing there or when no game folder is set, as there is
// then nothing to protect.
bool IsInsideProtectedGameFolder(const FarCardFolders& folders, const std::string& path)
{
    if (folders.allowWritingIntoGameFolder || folders.gameFolder.empty())
        return false;
    return IsPathInsideFolder(path, folders.gameFolder);
}

// Tests the path both with links resolved and as written. A link inside the folder that points
// elsewhere is outside once resolved but inside as written, and either answer counts as inside.
// Only when both spellings fail are the parents compared by identity. An empty path or folder is
// never inside.
bool IsPathInsideFolder(const std::string& path, const std::string& folder)
{
    if (path.empty() || folder.empty())
        return false;
    const fs::path canonicalFolder = CanonicalPath(folder);
    const fs::path canonicalPath = CanonicalPath(path);
    const fs::path plainPath = AbsolutePath(path);
    if (StartsWithFolder(canonicalPath, canonicalFolder) || StartsWithFolder(plainPath, AbsolutePath(folder)))
        return true;
    // The same folder reached another way (a bind mount, a hard-linked tree).
    const auto identity = FileIdentity(canonicalFolder);
    // A folder that cannot be examined has no identity to look for, so the spelling tests have
    // decided.
    if (!identity)
        return false;
    if (AncestorHasIdentity(canonicalPath, *identity))
        return true;
    // The climb is repeated for the unresolved path only if it differs, since the same path would
    // give the same answer.
    return plainPath != canonicalPath && AncestorHasIdentity(plainPath, *identity);
}

namespace {

struct RunCounts
{
    // Flat and animated models are counted apart from failures, because needing no card is not an
    // error.
    int made = 0, reused = 0, failed = 0, flat = 0, animated = 0;
};

std::string Plural(int n, const char* one, const char* many)
{
    return n == 1 ? one : many;
}

// Used both to gather the models and to hand out the cards, so the two passes agree on which
// entries qualify and a far model already set is never overwritten.
bool NeedsFarCard(const VegetationEntry& entry)
{
    return !entry.model.empty() && !entry.facing && entry.farModel.empty();
}

// 256 units make a foot, so 1280 units read "5.0".
std::string FeetText(int64_t units)
{
    return FarText("%.1f", double(units) / 256.0);
}

} // namespace

// Returns the number of entries changed, not of cards made: several entries can share one model,
// and a reused card changes entries too. The report is filled in on every return. One model's
// failure is noted and the loop goes on, while a missing or protected folder ends the run with 0.
int MakeFarCards(CTrackPOD& track, CVegetation& vegetation, const FarCardFolders& folders,
                 const FarCardFolderPicker& pickFolder, std::string& report, const FarCardProgress& progress,
                 const std::atomic<bool>* cancel)
{
    report.clear();
    // 1. The tree models that want a card, each once.
    std::vector<std::string> wanted;
    int facingSkipped = 0;
    for (const VegetationClass& c : vegetation.classes[0])
        for (const VegetationEntry& entry : c.entries) {
            if (entry.model.empty())
                continue;
            if (entry.facing) {
                ++facingSkipped;
                continue;
            }
            if (!NeedsFarCard(entry))
                continue;
            // Names are compared without regard to case, in step with the upper-case keys of
            // cardOf, so "oak.bin" and "OAK.BIN" are drawn once.
            if (std::none_of(wanted.begin(), wanted.end(),
                             [&](const std::string& m) { return platform::EqualsNoCase(m, entry.model); }))
                wanted.push_back(entry.model);
        }
    if (wanted.empty()) {
        report = "Nothing to do.\r\n\r\nEvery tree and bush entry already has a far model of its own, or "
                 "there are "
                 "no tree or bush entries yet. (Grass never gets a far card.)";
        if (facingSkipped > 0)
            report += FarText("\r\n\r\n%d facing entr%s skipped: a facing plant needs no far card.",
                              facingSkipped, Plural(facingSkipped, "y was", "ies were").c_str());
        return 0;
    }

    // 2. The Art folder must exist and be writable by the rules.
    const std::string& artFolder = folders.artFolder;
    if (artFolder.empty()) {
        report = "Far cards were not made: Ormel has no ART folder set (Options > Folders).";
        return 0;
    }
    if (IsInsideProtectedGameFolder(folders, artFolder)) {
        report = FarText(
            "Far cards were not made.\r\n\r\nThe ART folder %s is inside the protected game folder %s. "
            "Make Far Cards writes its card art there. To allow it, tick 'Allow Ormel to write "
            "generated art into the game folder' in Options > Folders, or point the ART folder "
            "somewhere else.",
            artFolder.c_str(), folders.gameFolder.c_str());
        return 0;
    }
    if (!IsExistingFolder(artFolder)) {
        report =
            FarText("Far cards were not made.\r\n\r\nThe ART folder (%s) does not exist.", artFolder.c_str());
        return 0;
    }

    RunCounts counts;
    std::string lines;
    CardNotes notes(kNotesCapacity);
    std::map<std::string, std::string> cardOf; // model (upper case) -> card model name
    std::optional<std::string> cardFolder;
    bool folderCreated = false;
    const int total = static_cast<int>(wanted.size());
    for (int index = 0; index < total; ++index) {
        const std::string& name = wanted[static_cast<std::size_t>(index)];
        // Cancelling is noticed only between models, so a card in progress is completed. The loop
        // is left rather than the function, and the cards finished so far still reach their
        // entries below.
        if (cancel && cancel->load()) {
            lines +=
                "  Stopped before " + name + ": the run was cancelled, the remaining models were left.\r\n";
            break;
        }
        if (progress)
            progress(index, total, name);
        // Notes the reason and counts it; the caller still has to continue with the next model
        // itself.
        auto fail = [&](const std::string& why) {
            lines += "  Failed  " + name + ": " + why + "\r\n";
            ++counts.failed;
        };

        const CTrackModel* model = track.models.Get(track.FindModel(name));
        if (!model || model->GetFileSize() == 0) {
            fail("the model is not in the track.");
            continue;
        }
        const std::span<const uint8_t> file = platform::BlobBytes(model->GetFileData());
        uint32_t hash = StartFarCardHash(name, file);
        const int32_t scale = FarCardScale(file);
        if (IsKeyframeModel(file)) {
            lines += "  Skipped " + name + " is an animated (keyframe) model - no far card made\r\n";
            ++counts.animated;
            continue;
        }
        if (IsModelTooFlat(file)) {
            lines += "  Skipped " + name + " is already a flat card - no far card made\r\n";
            ++counts.flat;
            continue;
        }

        CardAtlas atlas;
        CardGeometry geometry;
        std::string error;
        // Takes the hash by reference and adds the texture data to it, so a changed texture gives
        // a new card name even when the model file is the same. This is also why a model is drawn
        // before it can be known that its card exists.
        if (!RasteriseCardAtlas(track, artFolder, *model, atlas, geometry, hash, error, notes)) {
            fail(error.substr(0, kErrorCapacity - 1));
            continue;
        }
        const std::string cardName = FarCardName(hash);
        const std::string cardModel = cardName + ".BIN";
        // Entered before the card is known to be usable. The last pass checks that the card is in
        // the track, so a failure further down leaves no entry pointing at it.
        cardOf[platform::AsciiUpper(name)] = cardModel;
        if (track.FindModel(cardModel) >= 0) {
            lines += "  Reused  " + name + " -> " + cardModel + " (already in the track)\r\n";
            ++counts.reused;
            continue;
        }

        // The folder is settled only when a card first has to go to disk, so a run that finds all
        // its cards in the track never asks the user. Giving up here leaves nothing half done, as
        // no card has been written before this point.
        if (!cardFolder) {
            cardFolder = ChooseFarCardFolder(folders, pickFolder);
            if (!cardFolder) {
                report = "Far cards were not made: no folder was chosen for them.";
                return 0;
            }
            if (IsInsideProtectedGameFolder(folders, *cardFolder)) {
                report = FarText(
                    "Far cards were not made.\r\n\r\nThe card model folder %s is inside the protected "
                    "game folder %s. Make Far Cards writes the card models there. To allow it, tick "
                    "'Allow Ormel to write generated art into the game folder' in Options > Folders, "
                    "or point the Models folder somewhere else.",
                    cardFolder->c_str(), folders.gameFolder.c_str());
                return 0;
            }
        }
        if (!folderCreated) {
            std::error_code ec;
            fs::create_directories(*cardFolder, ec);
            // Judged by whether the folder is there, not by the error code. folderCreated is set
            // only on success, so the next model tries again after a failure.
            if (!IsExistingFolder(*cardFolder)) {
                fail("cannot create the card folder " + *cardFolder);
                continue;
            }
            folderCreated = true;
        }

        const std::string modelPath = JoinFolder(*cardFolder, cardModel);
        const std::array<std::string, 3> artPaths{JoinFolder(artFolder, cardName + ".PNG"),
                                                  JoinFolder(artFolder, cardName + ".RAW"),
                                                  JoinFolder(artFolder, cardName + ".ACT")};
        // The art counts as present only when all three files exist; with one missing, the set is
        // built and written anew. The card model is tested separately, as it lives in another
        // folder.
        const bool artExisted = std::all_of(artPaths.begin(), artPaths.end(), IsExistingFile);
        const bool modelExisted = IsExistingFile(modelPath);

        std::array<uint8_t, kFarCardModelBytes> card{};
        // The bounds are 64-bit while the model file takes 32-bit values; clamping keeps an
        // extreme bound from wrapping round to the other sign.
        const auto narrow = [](int64_t v) {
            return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        // The side card is measured across -z, so its edges change sign and trade places to give z
        // in rising order: a side from -300 to 500 becomes z from -500 to 300.
        if (WriteFarCardModel(card, narrow(geometry.front.x0), narrow(geometry.front.x1),
                              narrow(-geometry.side.x1), narrow(-geometry.side.x0), narrow(geometry.front.y0),
                              narrow(geometry.front.y1), scale, cardName + ".RAW") != kFarCardModelBytes) {
            fail("the card model could not be built (or the engine would take it for a flat card).");
            continue;
        }
        std::string reason;
        // Checked in memory, before any file of this card is written, and without a texture
        // callback because the art may not exist yet.
        if (!CheckModelInstancing(card, &reason)) {
            fail("the generated card would not instance: " + reason);
            continue;
        }
        // Records whether this run wrote the art, so that a failure to save the model removes only
        // new art and leaves a set that was there before.
        bool artWritten = false;
        if (!artExisted) {
            CardLegacyArt art;
            if (!BuildCardLegacyArt(atlas, art, error) || !WriteCardArt(artFolder, cardName, art, error)) {
                fail(error);
                continue;
            }
            artWritten = true;
        }
        if (!modelExisted && !platform::SaveFileSafely(modelPath, card)) {
            platform::RemoveFileQuietly(modelPath);
            if (artWritten)
                for (const std::string& path : artPaths)
                    platform::RemoveFileQuietly(path);
            fail("cannot write " + modelPath);
            continue;
        }
        // On failure the track is restored by the callee but the files stay on disk, where a later
        // run with the same hash finds them.
        if (!LoadCardModelIntoTrack(track, artFolder, modelPath, cardModel, error)) {
            fail(error);
            continue;
        }
        // The art decides how the card is counted: with the art found it is a reuse even if the
        // model file had to be written, and with new art it is made even if the model file was
        // there.
        if (artExisted) {
            lines += "  Reused  " + name + " -> " + cardModel +
                     (modelExisted ? " (found on disk)\r\n"
                                   : " (art found in the ART folder, card model written)\r\n");
            ++counts.reused;
            continue;
        }
        lines += FarText(
            "  Made    %s -> %s  (crossed cards, %dx%d atlas, model %s wide x %s deep x %s high ft)\r\n",
            name.c_str(), cardModel.c_str(), atlas.width, atlas.height, FeetText(geometry.width).c_str(),
            FeetText(geometry.depth).c_str(), FeetText(geometry.height).c_str());
        if (geometry.baseFromFaces)
            lines +=
                "          note: some faces reach below the model's first vertex list, so the card's base is "
                "the faces' lowest point, not the engine's base for the model\r\n";
        if (geometry.frontWidened || geometry.sideWidened)
            lines +=
                std::string("          the ") +
                (geometry.frontWidened && geometry.sideWidened ? "front and side quads were"
                 : geometry.frontWidened                       ? "front quad was"
                                                               : "side quad was") +
                " widened to 5% of the height, or the engine would take the card for a flat one and turn it "
                "to the camera\r\n";
        ++counts.made;
    }
    // Closes the progress display at its full count, with an empty name, after a cancelled run as
    // well.
    if (progress)
        progress(total, total, std::string());

    // 3. The entries get the cards that are now models of the track.
    int changed = 0;
    for (VegetationClass& c : vegetation.classes[0])
        for (VegetationEntry& entry : c.entries) {
            if (!NeedsFarCard(entry))
                continue;
            // Entries whose model failed, was skipped or was never reached have no card in the
            // track and keep their empty far model.
            const auto card = cardOf.find(platform::AsciiUpper(entry.model));
            if (card == cardOf.end() || track.FindModel(card->second) < 0)
                continue;
            entry.farModel = card->second.substr(0, kFarModelCapacity);
            ++changed;
        }
    // The vegetation is marked only when an entry really changed, so a run without effect does not
    // flag it as modified.
    if (changed > 0)
        vegetation.MarkChanged();

    report = FarText("Far cards: %d made, %d reused, %d failed", counts.made, counts.reused, counts.failed);
    if (counts.flat > 0)
        report += FarText(", %d already flat (none needed)", counts.flat);
    if (counts.animated > 0)
        report += FarText(", %d animated (none made)", counts.animated);
    report += ".\r\n\r\n" + lines;
    if (facingSkipped > 0)
        report +=
            FarText("\r\n%d facing entr%s skipped: a facing plant needs no far card, and its far model field "
                    "was not touched.\r\n",
                    facingSkipped, Plural(facingSkipped, "y was", "ies were").c_str());
    if (!notes.Text().empty())
        report += "\r\nNotes:\r\n" + notes.Text();
    if (cardFolder)
        report += "\r\nCard models: " + *cardFolder + "\r\nCard art (.PNG/.RAW/.ACT): " + artFolder + "\r\n";
    if (counts.made + counts.reused > 0)
        report += "\r\nThe cards are now models of this track.  If you Cancel this session they stay in the "
                  "track's "
                  "model list (they are not undone) until you use Purge Unused Models.\r\n";
    if (changed > 0)
        report += "\r\nRe-plant to carry the far models into the planted species.";
    else if (counts.failed == total)
        report += "\r\nNo entry was changed.";
    return changed;
}
