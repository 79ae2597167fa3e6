/*
 * Adds a chosen texture file to a track's terrain textures and to the session's list, and checks
 * and writes the tiles cut from a larger image. AddTextureToTrack plans any copy into the Art
 * folder, gets square 8-bit pixels from a legacy file or an HD picture, and checks size and name
 * before it makes the copy and fills the slot. A refusal comes back in the result, and one that
 * follows the copying also removes the copies. For cut tiles, FindCompositeConflict is meant to
 * pass for the whole grid before WriteCompositeTile writes the tiles one at a time.
 */
#include "art/TextureImport.h"

#include "art/ArtFiles.h"
#include "art/FolderCopy.h"
#include "art/ImageDecode.h"
#include "art/ImageWriters.h"
#include "art/LegacyArt.h"
#include "art/MessageText.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "pod/PodNames.h"
#include "render/TextureDB.h"
#include "track/TextureEntry.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"
#include "track/Units.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTrackNameLimit = 27; // after "ART\"
constexpr std::size_t kRawDisplayLimit = 63;
constexpr std::size_t kLegacyFileLimit = 1024 * 1024; // the largest square side, 1024

// Only the last dot counts, so "a.b.raw" gives "a.b". The result is a view into the argument and
// lasts no longer than it.
std::string_view StemOf(std::string_view fileName)
{
    const std::size_t dot = fileName.find_last_of('.');
    return dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
}

bool EndsInNormalSuffix(std::string_view stem)
{
    return stem.size() >= 2 && stem[stem.size() - 2] == '_' && (stem.back() == 'N' || stem.back() == 'n');
}

// The separator is dropped, and a bare file name gives an empty string, which AddTextureToTrack
// replaces with the Art folder.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string TakenText(std::string_view chosen, const std::string& taken)
{
    return "\"" + std::string(chosen) +
           "\" is in a folder that the project does not look in, so it has to be copied into the Art "
           "folder, but the Art folder already holds a different file named \"" +
           std::string(FileNamePart(taken)) +
           "\".\n\nThat file has been left as it is and the texture was not added. Rename one of the two "
           "files and load the texture again.";
}

constexpr const char* kNotAddedCaption = "Texture not added";

NameRefusal TakenRefusal(std::string_view chosen, const std::string& taken)
{
    return NameRefusal{TakenText(chosen, taken), kNotAddedCaption, platform::MB_ICONWARNING};
}

// A chosen texture file that the project's loader would not find again: it is
// copied into the Art folder once nothing else can refuse it.
struct ArtFolderCopy
{
    std::string source; // the chosen file; empty when nothing is to be copied
    std::string folder;
    // Set for an HD picture under keep-HD-art-only. No .RAW or .ACT is then copied along with it,
    // and a .RAW of the same name must not exist in the folder.
    bool hdOnly = false;
};

// Decides where a chosen texture file is added from: itself when the loader
// will find it there again; the Art folder's file when the Art folder already
// holds the same picture (path then names it); else a copy to make. A
// refusal when the Art folder holds a different picture of that name.
std::optional<NameRefusal> PlanArtFolderCopy(const TextureImportContext& context, std::string& path,
                                             ArtFolderCopy& plan)
{
    // No value means only that nothing is refused yet. The caller tells the cases apart by what
    // changed: an unchanged path with an empty plan is used where it lies, a changed path names
    // the Art folder's file, and a filled plan.source asks for a copy.
    const CTrackPOD& track = *context.track;
    const std::string fileName(FileNamePart(path));
    const bool hd = IsPngOrTgaName(fileName);
    const auto rawPath = SetPathExtension(path, "RAW");
    const auto rawName = SetPathExtension(fileName, "RAW");
    if (!rawPath || !rawName)
        return std::nullopt; // the name checks after this refuse it
    // With keep-HD-art-only the HD file itself is what the loader decodes.
    const bool hdOnly = hd && context.keepHdArtOnly;
    // The two modes can look in different folders: the HD-only search uses the folder found for
    // the track, the legacy one the folder in the context. Without a folder there is nowhere to
    // copy to, so the file is used where it lies.
    const std::string folder = hdOnly ? GetTrackArtFolder(track, context.artFolder) : context.artFolder;
    if (folder.empty())
        return std::nullopt;
    std::error_code ec;
    if (hdOnly) {
        const auto found = FindHdSourceFile(JoinArtPath(folder, *rawName));
        // Compares the files themselves, so two spellings of one path count as the same. With the
        // error code passed in, a failed comparison yields false instead of throwing, and the copy
        // is still considered.
        if (found && fs::equivalent(*found, path, ec))
            return std::nullopt;
    } else if (trackart::TextureLoadReachesFile(track, context.artFolder, TrackTextureNameForPath(path),
                                                ResolveNameCase(*rawPath))) {
        return std::nullopt;
    }
    if (hd) {
        // The same picture already there is used as it is, with its own legacy copy.
        if (const auto there = FindArtFile(folder, fileName)) {
            // Equal bytes make a copy needless: a ROCK.PNG picked elsewhere that matches the Art
            // folder's own is simply added from there. Different bytes are refused, so the
            // existing file is not overwritten. Legacy files are not compared here; for them a
            // clash comes from CopyIntoFolder.
            if (!SameFileBytes(path, there->string()))
                return TakenRefusal(fileName, there->string());
            path = there->string();
            return std::nullopt;
        }
    }
    // This only records the copy. The files are written by CopyIntoArtFolder, after the size and
    // name checks have passed.
    plan.source = path;
    plan.folder = folder;
    plan.hdOnly = hdOnly;
    return std::nullopt;
}

// Makes the planned copies: the picture, and the legacy pair it was read from
// (made beside an HD picture by now), with the names that must stay free. On
// success rawPath names the Art folder's .RAW and copied lists what was made.
std::optional<NameRefusal> CopyIntoArtFolder(const ArtFolderCopy& plan, std::string& rawPath,
                                             FolderCopyResult& copied)
{
    const std::string fileName(FileNamePart(plan.source));
    const bool hd = IsPngOrTgaName(fileName);
    const auto raw = SetPathExtension(plan.source, "RAW");
    const auto act = SetPathExtension(plan.source, "ACT");
    const auto rawName = SetPathExtension(fileName, "RAW");
    const auto actName = SetPathExtension(fileName, "ACT");
    const auto pngName = SetPathExtension(fileName, "PNG");
    const auto tgaName = SetPathExtension(fileName, "TGA");
    if (!raw || !act || !rawName || !actName || !pngName || !tgaName)
        return NameRefusal{"That texture's name is too long to build a .RAW name from.", "", platform::MB_OK};
    const std::string rawSource = ResolveNameCase(*raw);
    const std::string actSource = ResolveNameCase(*act);
    // An empty source in the file list stands for a name that must be free in the target folder,
    // with nothing to copy. A missing .ACT therefore becomes such an entry instead of being left
    // out.
    const std::string actIfAny = IsExistingFile(actSource) ? actSource : std::string();

    std::vector<FolderFile> files;
    if (!hd) {
        files = LegacyTextureFiles(plan.source);
    } else {
        files.push_back({fileName, plan.source});
        if (plan.hdOnly) {
            files.push_back({*rawName, {}}); // a .RAW of that name would be read in place of the picture
        } else {
            files.push_back({std::string(FileNamePart(rawSource)), rawSource});
            // another palette would give other colours
            files.push_back({actIfAny.empty() ? *actName : std::string(FileNamePart(actIfAny)), actIfAny});
        }
        // A PNG of that name would be taken in place of a TGA.
        if (!platform::EqualsNoCase(*pngName, fileName))
            files.push_back({*pngName, {}});
    }

    copied = CopyIntoFolder(plan.folder, files);
    // A taken name is tested ahead of the general failure so that the message can name the file in
    // the way.
    if (!copied.taken.empty())
        return TakenRefusal(fileName, copied.taken);
    if (!copied.ok)
        return NameRefusal{copied.error, kNotAddedCaption, platform::MB_ICONWARNING};
    // The path is built from the expected name and then replaced by the file as found on disk, if
    // there is one. In the HD-only case no .RAW was copied, so the built name stands.
    rawPath = JoinArtPath(plan.folder, *rawName);
    if (const auto there = FindArtFile(plan.folder, *rawName))
        rawPath = there->string();
    return std::nullopt;
}

constexpr const char* kLoadTextureCaption = "Load Texture";

std::string NotATextureText(const std::string& file, std::uintmax_t size)
{
    return "\"" + file + "\" is not a texture: its " + platform::FormatCount(size) +
           " bytes are not a square picture of 32, 64, 128, 256, 512 or 1,024 pixels a side.";
}

std::string CannotReadText(const std::string& file, const std::string& reason)
{
    return "\"" + file + "\" cannot be read: " + reason + ".";
}

} // namespace

// The cut to 27 characters comes before the prefix, so the whole name is at most 31 long.
// PlanArtFolderCopy uses it to ask whether the loader would reach the file, so it has to match the
// form of name that AddTextureToTrack stores.
std::string TrackTextureNameForPath(std::string_view path)
{
    std::string file = LegacyNameForPath(FileNamePart(path));
    file = platform::AsciiUpper(file);
    if (file.size() > kTrackNameLimit)
        file.resize(kTrackNameLimit);
    return "ART\\" + file;
}

TextureAddResult AddTextureToTrack(const TextureImportContext& context, const std::string& inPath,
                                   std::string_view inDisplayName)
{
    // The result starts as a refusal, and added is set only at the very end. Returning it without
    // a message is a silent refusal, as for a view-only session, a missing track or list, or no
    // free slot.
    TextureAddResult result;
    if (context.viewOnly || !context.track || !context.list)
        return result;
    CTrackPOD& track = *context.track;
    // This variable changes meaning on the way down: the chosen file, then perhaps the Art
    // folder's equal file, then the .RAW beside an HD picture, and last the .RAW name in the Art
    // folder after a copy.
    std::string path = inPath;
    std::string displayName(inDisplayName);

    // A normal map travels with its base texture and is never added on its own.
    const std::string_view fileName = FileNamePart(path);
    // Both views point into path, which may be reassigned further down, so they must not be used
    // after this block. ROCK_N.PNG is caught here and its message names ROCK.
    const std::string_view stem = StemOf(fileName);
    if (stem.size() >= 2 && stem.size() <= 259 && EndsInNormalSuffix(stem)) {
        const std::string base(stem.substr(0, stem.size() - 2));
        const std::string file(fileName);
        result.message =
            NameRefusal{"\"" + file +
                            "\" is a NORMAL MAP, not a texture.\n\nIt does not need to be added: it is "
                            "carried into the pod "
                            "automatically beside \"" +
                            base + "\", and it is never listed or offered for removal on its own.\n\nAdd \"" +
                            base + "\" instead - the map comes with it.",
                        "Normal map", platform::MB_ICONINFORMATION};
        return result;
    }

    ArtFolderCopy copy;
    // The plan has to come before the legacy art is built, because it may point path at the Art
    // folder's own picture, and the .RAW belongs beside that one.
    if (auto refusal = PlanArtFolderCopy(context, path, copy)) {
        result.message = std::move(refusal);
        return result;
    }

    // A non-empty hdPath selects the keep-HD route for the rest of the function: pixels are
    // decoded from the picture, and no legacy file is read.
    std::string hdPath;
    if (IsPngOrTgaName(FileNamePart(path))) {
        auto rawPath = SetPathExtension(path, "RAW");
        auto rawName = SetPathExtension(displayName, "RAW", kRawDisplayLimit + 1);
        if (!rawPath || !rawName) {
            result.message = NameRefusal{"That texture's name is too long to build a .RAW name from.", "",
                                         platform::MB_OK};
            return result;
        }
        if (context.keepHdArtOnly) {
            hdPath = path;
        } else {
            // This builds or refreshes the .RAW beside the picture before any copying, so
            // CopyIntoArtFolder later finds the legacy pair next to plan.source.
            std::string err;
            // The legacy copy keeps the letter case of one already on disk.
            if (!UpdateLegacyArtIfStale(path, ResolveNameCase(*rawPath), true, err)) {
                result.message = NameRefusal{err.empty() ? "Could not build the legacy texture." : err,
                                             "HD texture", platform::MB_ICONWARNING};
                return result;
            }
        }
        // From here both names end in .RAW, even on the keep-HD route where no such file need
        // exist, because the track stores textures under their .RAW names.
        path = ResolveNameCase(*rawPath);
        displayName = *rawName;
    }

    // The slot is only chosen here and stays unfilled until Set, so the refusals in between leave
    // the track's textures as they were.
    const long slot = track.terrainTextures.FirstFree();
    if (slot < 0)
        return result; // every slot taken: refused without a word

    int side = 0;
    std::vector<uint8_t> pixels;
    std::array<uint8_t, kActFileBytes> sourcePalette{};
    if (!hdPath.empty()) {
        std::string err;
        // A terrain texture, without a border, as the project's loader decodes it again.
        std::optional<LegacyTexture> picture;
        if (auto bytes = ReadWholeFile(hdPath))
            picture = BuildLegacyTextureFromImage(*bytes, FileNamePart(hdPath), true, err);
        else
            err = "Cannot read \"" + hdPath + "\".";
        // The remap, the entry and the list later work on side x side bytes, so a picture whose
        // index count differs is refused before any of them sees it.
        if (!picture || picture->side < 1 ||
            picture->indices.size() != std::size_t(picture->side) * std::size_t(picture->side)) {
            result.message = NameRefusal{err.empty() ? "Could not build the texture from that HD file." : err,
                                         "HD texture", platform::MB_ICONWARNING};
            return result;
        }
        side = picture->side;
        pixels = std::move(picture->indices);
        sourcePalette = picture->palette;
    } else {
        // A file that is no texture is named with the reason, never passed over in silence.
        const std::string file = ResolveNameCase(path);
        const std::string shown(FileNamePart(file));
        std::error_code ec;
        // The size is checked before reading, so a large file that is no texture is refused
        // without being loaded. A legacy file holds one byte per pixel: 4,096 bytes make a side of
        // 64.
        const std::uintmax_t size = fs::file_size(file, ec);
        if (ec) {
            result.notATexture = NameRefusal{CannotReadText(shown, ec.message()), kLoadTextureCaption,
                                             platform::MB_ICONWARNING};
            return result;
        }
        if (SquareTextureSide(size) < 1) {
            result.notATexture =
                NameRefusal{NotATextureText(shown, size), kLoadTextureCaption, platform::MB_ICONWARNING};
            return result;
        }
        // Clearing errno keeps an older error from being reported as the reason. If the read fails
        // without setting it, EIO stands in so that the message still has a text.
        errno = 0;
        auto bytes = ReadWholeFile(file, kLegacyFileLimit);
        if (!bytes) {
            result.notATexture = NameRefusal{CannotReadText(shown, std::strerror(errno != 0 ? errno : EIO)),
                                             kLoadTextureCaption, platform::MB_ICONWARNING};
            return result;
        }
        // The side is worked out again from the bytes actually read, since the file may have
        // changed after its size was asked for, and the steps below rely on side x side bytes.
        side = SquareTextureSide(bytes->size());
        if (side < 1) {
            result.notATexture = NameRefusal{NotATextureText(shown, bytes->size()), kLoadTextureCaption,
                                             platform::MB_ICONWARNING};
            return result;
        }
        pixels = std::move(*bytes);
    }

    // The length is tested on the display name, without its extension, while nothing has yet been
    // copied into the Art folder and so nothing needs undoing.
    const std::string_view shownStem = StemOf(FileNamePart(displayName));
    if (int(shownStem.size()) > ArtNameLimit()) {
        result.message = NameRefusal{FormatNameTooLong("ART\\", ".RAW", shownStem), "Texture name too long",
                                     platform::MB_ICONWARNING};
        return result;
    }

    std::string name = platform::AsciiUpper(FileNamePart(displayName));
    if (name.size() > kTrackNameLimit)
        name.resize(kTrackNameLimit);
    name = "ART\\" + name;

    // Late, when little else can refuse the texture: the files the project
    // will look for go into the Art folder, and the session reads what it
    // reads. A refusal after this takes the copies away again.
    FolderCopyResult copied;
    if (!copy.source.empty()) {
        if (auto refusal = CopyIntoArtFolder(copy, path, copied)) {
            result.message = std::move(refusal);
            return result;
        }
    }

    auto entry = std::make_unique<TextureEntry>();
    // The two routes map colours at different moments. HD pixels come with their own palette and
    // are remapped before the entry is made; legacy pixels are stored as read and remapped once
    // they are in the slot, because RemapTerrainTexture works by slot number.
    if (!hdPath.empty()) {
        track.palette.Remap(pixels, side, side, sourcePalette);
        entry->Set(name, side, side, pixels.data());
    } else {
        platform::ByteReader in(pixels);
        if (!entry->ReadPixels(in, name, side, side)) {
            RemoveFolderCopies(copied);
            return result;
        }
    }
    // Ownership moves to the slot and entry is empty afterwards, which is why the texture is
    // fetched back with Get below.
    track.terrainTextures.Set(slot, std::move(entry));
    if (hdPath.empty()) {
        // The remap is given the folder that path ends up in, which is the Art folder after a copy
        // and otherwise the one the file was read from.
        const std::string folder = FolderOf(path);
        track.RemapTerrainTexture(int(slot), folder.empty() ? context.artFolder : folder);
    }

    const TextureEntry* added = track.terrainTextures.Get(slot);
    // The list gets the entry's pixels after either remap, not the local buffer, which on the
    // legacy route still holds the file's own indices.
    const int index =
        context.list->Add(std::span<const uint8_t>(added->GetPixels(), std::size_t(side) * std::size_t(side)),
                          side, side, name);
    // A negative index means the list did not take the texture. Slot and copied files are both
    // undone so that track and list stay in step; added must not be used after the Take.
    if (index < 0) {
        track.terrainTextures.Take(slot);
        RemoveFolderCopies(copied);
        return result;
    }
    result.added = true;
    result.slot = int(slot);
    result.listIndex = index;
    return result;
}

// Stricter than the sizes accepted from files: a square picture of 128 a side can be loaded but
// not pasted.
bool IsPastableTextureSize(int width, int height)
{
    return width == height && (width == 64 || width == 256);
}

std::string CutTypedTextureName(std::string_view typed)
{
    // The length is cut before the dot is looked for, so an extension starting past the 31st
    // character is already gone. "rock.v2.raw" becomes "rock.v2".
    std::string name(typed.substr(0, 31));
    if (const std::size_t dot = name.find_last_of('.'); dot != std::string::npos)
        name.resize(dot);
    return name;
}

// Only a .raw of that name counts here; FindCompositeConflict is the wider check, covering the
// track and four extensions.
bool IsArtNameUnique(const std::string& artFolder, std::string_view name)
{
    return !FindArtFile(artFolder, std::string(name) + ".raw");
}

std::string NotUniqueText(std::string_view name)
{
    std::string text = "\"";
    text += name;
    text += "\" is not unique.\nPlease try a different name.";
    return text;
}

std::vector<std::string> CompositeTileNames(std::string_view baseName, int columns, int rows)
{
    std::vector<std::string> names;
    // Names run along a row before moving down. A 2 x 2 grid of NEW gives NEW00, NEW10, NEW01,
    // NEW11, because the column is the first digit.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            names.push_back(TileName(baseName, c, r));
    return names;
}

std::optional<std::string> FindCompositeConflict(const CTrackPOD& track, const std::string& artFolder,
                                                 std::string_view baseName, int columns, int rows)
{
    for (const std::string& name : CompositeTileNames(baseName, columns, rows)) {
        if (track.FindTerrainTexture("ART\\" + platform::AsciiUpper(name) + ".RAW") >= 0)
            return "The track already has a texture called " + name + ".";
        // All four extensions are tested whatever format will be written, since an HD picture and
        // a legacy pair of one name belong together. An old .PNG beside a new .RAW would be taken
        // as its source.
        for (const char* extension : {".RAW", ".ACT", ".PNG", ".TGA"})
            if (FindArtFile(artFolder, name + extension).has_value())
                return name + extension + " is already in the art folder.";
    }
    return std::nullopt;
}

std::string CompositeConflictText(std::string_view conflict)
{
    return std::string(conflict) + "\n\nNothing has been written.  Choose another base name.";
}

bool WriteCompositeTile(const std::string& artFolder, const TextureCutState& state,
                        const IndexedImage& source8, const BgrImage& trueColour, int column, int row,
                        std::string& path, std::string& err)
{
    // The base name goes in untrimmed, so the state must already hold the very name that was given
    // to FindCompositeConflict, or the check covered other files.
    const std::string name = TileName(state.baseName, column, row);
    const CutPoint at = TileOrigin(state, column, row);
    const int side = state.tileSize;
    if (state.sourceKind == kCutSource8) {
        // The fixed-size span built below requires at least this many palette bytes, so a shorter
        // palette must be turned away first.
        if (source8.palette.size() < kActFileBytes) {
            err = "Texture \"" + name + "\" out of bounds!";
            return false;
        }
        if (!WriteArtTile(artFolder, name, side, source8.width, source8.height, source8.pixels, at.x, at.y,
                          std::span<const uint8_t, kActFileBytes>(source8.palette.data(), kActFileBytes),
                          err))
            return false;
        path = JoinArtPath(artFolder, name + ".raw");
        return true;
    }
    // The sums are done in 64 bits so that a large origin cannot overflow and slip past the test.
    // With the buffer size checked as well, the offset computed below stays inside the pixels.
    if (state.sourceKind != kCutTrueColour || side < 1 || at.x < 0 || at.y < 0 ||
        int64_t{at.x} + side > trueColour.width || int64_t{at.y} + side > trueColour.height ||
        trueColour.pixels.size() < std::size_t(trueColour.stride) * std::size_t(trueColour.height)) {
        err = "Could not write the tile.";
        return false;
    }
    // The tile is a view into the whole picture, not a copy, so the writers are given the
    // picture's stride to step from row to row. In a picture 512 wide the stride is 1536, and a
    // tile at (256, 256) starts at 256 x 1536 + 768 = 393984.
    const std::size_t offset = std::size_t(at.y) * std::size_t(trueColour.stride) + std::size_t(at.x) * 3;
    const std::span<const uint8_t> tile(trueColour.pixels.data() + offset, trueColour.pixels.size() - offset);
    bool ok = false;
    // The path is set before writing, so on failure it names the file that was attempted; the
    // 8-bit branch sets it only after success. Any format other than 0 or 1 is written as a legacy
    // tile.
    switch (state.format) {
    case 0:
        path = JoinArtPath(artFolder, name + ".PNG");
        ok = WritePngFileBgr(path, tile, side, side, trueColour.stride, err);
        break;
    case 1:
        path = JoinArtPath(artFolder, name + ".TGA");
        ok = WriteTgaFileBgr(path, tile, side, side, trueColour.stride, err);
        break;
    default:
        path = JoinArtPath(artFolder, name + ".RAW");
        ok = WriteLegacyTile(path, tile, side, trueColour.stride, err);
        break;
    }
    // A writer may fail without giving a reason, and this makes sure a false return comes with a
    // text to show.
    if (!ok && err.empty())
        err = "Could not write the tile.";
    return ok;
}
