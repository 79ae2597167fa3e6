/*
 * Computes list rows, slider distances and previews for models, and copies a chosen model's files
 * to where the project will find them. The copying runs from the model file to its surface mesh to
 * its textures, and the steps leave their lines in a KeptModelFile, from which
 * ModelTexturesMessage builds one notice. A refused model file ends the chain before mesh and
 * textures; a refused mesh or texture does not. The software preview draws through the global
 * raster target, while the wireframe uses no shared state.
 */
#include "art/ModelsWindowRules.h"

#include "art/ArtFiles.h"
#include "art/FolderCopy.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "pod/PodNames.h"
#include "render/MatrixStack.h"
#include "render/PolyMesh.h"
#include "render/RasterSettings.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"
#include "track/TrackPODArt.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace models {

// The cut comes last, so a long name loses part of the suffix: names up to 36 characters keep all
// 11 characters of it, one of 40 keeps 7.
std::string RowText(std::string_view name, bool hasSurfaceMesh)
{
    std::string text(name);
    if (hasSurfaceMesh)
        text += "  (surface)";
    if (text.size() > std::size_t(kRowTextLimit))
        text.resize(std::size_t(kRowTextLimit));
    return text;
}

// A row number is an index into this list, not a slot: with slots 0, 2 and 5 filled, row 1 is slot
// 2.
std::vector<int> ListedSlots(const CTrackPOD& track)
{
    std::vector<int> slots;
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (track.models.Get(i))
            slots.push_back(static_cast<int>(i));
    return slots;
}

int ClampDistance(int distance)
{
    return std::clamp(distance, kNearest, kFarthest);
}

int DistanceForZoom(int position)
{
    return ClampDistance(kFarthest - 10 * std::clamp(position, 0, kZoomSliderMax));
}

// The division drops the remainder, so only multiples of ten survive the round trip: 200 gives 40
// and comes back as 200, but 205 gives 39, which is 210.
int ZoomForDistance(int distance)
{
    return (kFarthest - ClampDistance(distance)) / 10;
}

// Positions 0 to 36 cover -180 to 180 degrees, 18 being no turn; the position is not clamped here.
float TurnDegrees(int turnPosition)
{
    return float((turnPosition - kTurnSliderStart) * 10);
}

float TiltDegrees(int tiltPosition)
{
    return float((tiltPosition - kTiltSliderStart) * 5);
}

Area PreviewArea(int width, int height)
{
    // The minimum keeps the area positive in a window shrunk to nothing. The tighter direction
    // then rules: 1000 x 600 gives h = min(600, 750) = 600 and w = 800, at left 100, top 0.
    width = std::max(width, 8);
    height = std::max(height, 6);
    const int h = std::max(std::min(height, width * 3 / 4), 6);
    const int w = std::max(h * 4 / 3, 8);
    return {(width - w) / 2, (height - h) / 2, w, h};
}

std::string ModelSlotName(std::string_view name)
{
    std::string full = "MODELS\\" + platform::AsciiUpper(name);
    // The prefix takes 7 of the 31 characters, so names that differ only after their 24th become
    // equal.
    if (full.size() > 31)
        full.resize(31);
    return full;
}

namespace {

// The path of the folder's file of that name, in the letter case the folder
// holds it in.
std::string PathInFolder(const std::string& folder, const std::string& name)
{
    const auto there = FindArtFile(folder, name);
    return there ? there->string() : JoinArtPath(folder, name);
}

// Keeps the chosen file as the Models folder's copy; false with the refusal in kept.
bool KeepInModelsFolder(const std::string& modelsFolder, const std::string& path, const std::string& stored,
                        KeptModelFile& kept)
{
    // The loader looks for the model's name with ".bin".
    const std::string title(FileNamePart(path));
    // An unchanged length tells that the title already has the ending. Otherwise the copy is named
    // after the stored model name, without its folder, and may differ from the chosen file's name.
    const std::string target =
        trackart::AppendBinExtension(title).size() == title.size()
            ? title
            : trackart::AppendBinExtension(trackart::StripFolderPrefix(stored, "MODELS"));
    const FolderFile files[] = {{target, path}};
    const FolderCopyResult copied = CopyIntoFolder(modelsFolder, files);
    if (copied.ok) {
        kept.path = PathInFolder(modelsFolder, target);
        return true;
    }
    // The empty path marks the refusal for the caller. A name clash gets wording of its own; for
    // another failure the copy's error is handed on.
    kept.path.clear();
    kept.caption = "Model not loaded";
    kept.style = platform::MB_OK | platform::MB_ICONWARNING;
    if (!copied.taken.empty())
        kept.refusal = "\"" + title +
                       "\" is in a folder that the project does not look in, so it has to be copied into the "
                       "Models folder, but the Models folder already holds a different file named \"" +
                       std::string(FileNamePart(copied.taken)) +
                       "\".\n\nThat file has been left as it is and the model was not loaded. Rename one of "
                       "the two files and load the model again.";
    else
        kept.refusal = copied.error;
    return false;
}

// The line that names a file beside the model whose copy into a folder was
// not made: the folder's file of that name, or why the copy failed; empty
// when it was made. more follows "left as it is".
std::string NotCopiedLine(const std::string& shown, std::string_view folderName,
                          const FolderCopyResult& copied, std::string_view more)
{
    if (!copied.taken.empty())
        return "\"" + shown + "\" beside the model was not copied into the " + std::string(folderName) +
               " folder, which already holds a different file named \"" +
               std::string(FileNamePart(copied.taken)) + "\"; that file has been left as it is" +
               std::string(more) + ".\r\n";
    return copied.ok ? std::string() : copied.error + "\r\n";
}

// Keeps the surface mesh beside the chosen file with the model file kept in
// the Models folder, under the kept file's title; a different file of that
// name there is left as it is and named. Without one beside the chosen file,
// a mesh of the kept file's title in the Models folder (another model may
// have left it there) becomes the model's, and is named.
void KeepSurfaceMeshBeside(const std::string& path, KeptModelFile& kept)
{
    const std::optional<std::string> mesh = FindSurfaceMeshBeside(path);
    if (!mesh) {
        if (const std::optional<std::string> there = FindSurfaceMeshBeside(kept.path))
            kept.surfaceMeshFound = "\"" + std::string(FileNamePart(path)) +
                                    "\" has no surface mesh beside it: the model will use the surface mesh "
                                    "already in the Models folder, \"" +
                                    std::string(FileNamePart(*there)) + "\".\r\n";
        return;
    }
    const std::string shown(FileNamePart(*mesh));
    // The copy takes its title from the kept model and its extension from the mesh that was found,
    // so model and mesh stay a pair even when the model was kept under another name.
    const std::optional<std::string> name =
        ReplaceExtension(FileNamePart(kept.path), shown.substr(shown.rfind('.') + 1));
    if (!name)
        return;
    const FolderFile files[] = {{*name, *mesh}};
    const FolderCopyResult copied = CopyIntoFolder(trackart::GetFolderOfPath(kept.path), files);
    kept.surfaceMeshNotCopied =
        NotCopiedLine(shown, "Models", copied, " and is the surface mesh the model has");
}

// The texture file at path, read as the loader reads it, gives other pixels
// than the track's texture.
bool DiffersFromHeld(CTrackPOD& track, const std::string& path, const TextureEntry& held)
{
    TextureEntry read;
    if (!trackart::ReadArtFile(track, path, read, held.GetName()))
        return false;
    const std::size_t count = std::size_t(read.GetWidth()) * std::size_t(read.GetHeight());
    // The order of the tests matters: count comes from the file just read, so held's pixels may be
    // compared over that length only once both sizes agree and held has pixels at all.
    return read.GetWidth() != held.GetWidth() || read.GetHeight() != held.GetHeight() || !held.HasPixels() ||
           !std::equal(read.GetPixels(), read.GetPixels() + count, held.GetPixels());
}

// Copies the model's textures that lie beside the chosen file into the Art
// folder, unless the project finds a file of that name anyway. A texture the
// track holds is not copied (one that differs is named), except one that did
// not load: that slot is read again from what the project now finds.
void KeepTexturesBeside(CTrackPOD& track, const std::string& artFolder, const std::string& path,
                        const CTrackModel& model, KeptModelFile& kept)
{
    if (artFolder.empty())
        return;
    for (const std::string& name : trackart::ModelTextureNames(model)) {
        const int held = track.FindModelTextureOrRaw("ART\\" + name);
        const TextureEntry* heldEntry = held >= 0 ? track.modelTextures.Get(held) : nullptr;
        const std::optional<std::string> beside = trackart::FindModelTextureBeside(path, name);
        if (!beside)
            continue;
        const std::string shown(FileNamePart(*beside));
        // A texture beside the model meets one of three cases: loaded in the track (compare and
        // report), found by the project as a file (report if it differs), or not found (copy it).
        // Only the last two reach the slot below.
        if (heldEntry && !heldEntry->notLoaded) {
            if (DiffersFromHeld(track, *beside, *heldEntry))
                kept.texturesNotCopied += "\"" + shown +
                                          "\" beside the model was not copied: the track already holds "
                                          "another texture of that name, " +
                                          heldEntry->GetName() +
                                          ", which has been left as it is and is what the model shows.\r\n";
            continue;
        }
        if (const auto found = trackart::FindModelTextureFile(track, artFolder, name)) {
            std::error_code ec;
            // equivalent catches one file reached by two paths; when it is false or fails, the
            // bytes decide. The error_code form reports a failure without throwing.
            if (!std::filesystem::equivalent(*found, *beside, ec) && !SameFileBytes(*found, *beside))
                kept.texturesNotCopied +=
                    "\"" + shown +
                    "\" beside the model was not copied: the project finds another file "
                    "of that name first, \"" +
                    *found + "\", which has been left as it is and is what the model shows.\r\n";
        } else {
            const std::vector<FolderFile> files = LegacyTextureFiles(*beside);
            kept.texturesNotCopied += NotCopiedLine(shown, "Art", CopyIntoFolder(artFolder, files), "");
        }
        // An entry that gets this far is a placeholder, since loaded ones left the loop above. It
        // is read after the copy, because the texture may only now be where the project looks.
        if (heldEntry)
            trackart::ReadModelTextureAgain(track, held, artFolder);
    }
}

} // namespace

// When the loader would reach the chosen file by itself, or no Models folder is set, path stays as
// chosen and the surface mesh is left alone. After a refusal the function returns before the
// textures, so none are copied for a model that is not loaded.
KeptModelFile KeepModelFileFound(CTrackPOD& track, const ModelFolders& folders, const std::string& path,
                                 const CTrackModel& model, bool backdrop)
{
    KeptModelFile kept;
    kept.path = path;
    const std::string& stored = model.GetName();
    if (!folders.models.empty() &&
        !trackart::ModelLoadReachesFile(track, folders.models, stored, path, backdrop)) {
        if (!KeepInModelsFolder(folders.models, path, stored, kept))
            return kept;
        KeepSurfaceMeshBeside(path, kept);
    }
    KeepTexturesBeside(track, folders.art, path, model, kept);
    kept.textureFolders = trackart::ModelTextureSearchFolders(track, folders.art, path);
    return kept;
}

// Missing textures take the caption whatever else happened, and the lines about copies follow
// below them. Otherwise the caption goes to the first that applies of mesh not copied, textures
// not copied and mesh found, though the text holds the lines of all three.
ModelTexturesNotice ModelTexturesMessage(const KeptModelFile& kept, const std::string& missing)
{
    ModelTexturesNotice notice;
    const std::string notCopied = kept.texturesNotCopied + kept.surfaceMeshNotCopied + kept.surfaceMeshFound;
    if (!missing.empty()) {
        notice.caption = "Bad model textures!";
        notice.text = missing;
        if (notice.text.back() != '\n')
            notice.text += "\r\n";
        notice.text += trackart::FoldersSearchedText(kept.textureFolders);
        if (!notCopied.empty())
            notice.text += "\r\n" + notCopied;
    } else if (!notCopied.empty()) {
        notice.caption = !kept.surfaceMeshNotCopied.empty() ? "Model files not copied"
                         : !kept.texturesNotCopied.empty()  ? "Model textures not copied"
                                                            : "Surface mesh found in the Models folder";
        notice.text = notCopied;
    }
    return notice;
}

std::string KeepFramesBeside(CTrackPOD& track, const ModelFolders& folders, const std::string& cabPath,
                             std::span<const std::string> frameNames)
{
    std::string notCopied;
    const std::string cabFolder = trackart::GetFolderOfPath(cabPath);
    std::error_code ec;
    // A cab that already lies in the Models folder needs no copying, as source and target would be
    // one folder. If the comparison fails, the frames are gone through.
    if (folders.models.empty() || cabFolder.empty() ||
        std::filesystem::equivalent(cabFolder, folders.models, ec))
        return notCopied;
    for (const std::string& name : frameNames) {
        const std::optional<std::string> beside = trackart::OpenModelFile(cabFolder, name);
        if (!beside)
            continue;
        const std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(*beside);
        CTrackModel frame;
        // Parsing the frame first keeps a file that is no model out of the folder, and the parsed
        // model then supplies the texture names for KeepTexturesBeside.
        if (!bytes || !frame.LoadFromBytes(*bytes, ModelSlotName(name)))
            continue;
        const std::string shown(FileNamePart(*beside));
        const FolderFile files[] = {{shown, *beside}};
        const FolderCopyResult copied = CopyIntoFolder(folders.models, files);
        notCopied += NotCopiedLine(shown, "Models", copied, " and is the frame the cab uses");
        if (!copied.ok)
            continue;
        KeptModelFile kept;
        // KeepSurfaceMeshBeside takes the folder and title from kept.path, so it has to be set
        // first.
        kept.path = PathInFolder(folders.models, shown);
        KeepSurfaceMeshBeside(*beside, kept);
        KeepTexturesBeside(track, folders.art, *beside, frame, kept);
        notCopied += kept.surfaceMeshNotCopied + kept.texturesNotCopied;
    }
    return notCopied;
}

// The checks run in the order space, length, already loaded, and the first to fail supplies the
// text. name is filled in before them, so it is set on a refusal too and only an empty refusal
// means it may be used. "truck.v2.bin" gives "truck.v2".
ModelFileName CheckModelFile(std::string_view path, const CTrackPOD& track)
{
    ModelFileName result;
    const std::string title(FileNamePart(path));
    const std::size_t dot = title.rfind('.');
    result.name = dot == std::string::npos ? title : title.substr(0, dot);
    if (title.find(' ') != std::string::npos) {
        // There are no short names to fall back on, and the game's names hold no blanks.
        result.refusal = "\"" + title +
                         "\": a model file name may not contain a space. Rename the file and load it again.";
        result.caption = "Load Model";
        result.style = platform::MB_OK | platform::MB_ICONWARNING;
        return result;
    }
    if (int(result.name.size()) > PodNameLimit("MODELS\\", ".BIN")) {
        result.refusal = FormatNameTooLong("MODELS\\", ".BIN", result.name);
        result.caption = "Model name too long";
        result.style = platform::MB_OK | platform::MB_ICONWARNING;
        return result;
    }
    if (track.FindModel(result.name) >= 0) {
        result.refusal = "Model \"" + result.name + "\" already loaded.";
        result.caption = "";
        result.style = platform::MB_OK | platform::MB_ICONINFORMATION;
    }
    return result;
}

void RenderPreview(const CPolyMesh* mesh, CMatrixStack& stack, int distance, int tiltPosition,
                   int turnPosition, int background, std::span<uint8_t> pixels)
{
    const std::size_t size = std::size_t(kPreviewWidth) * kPreviewHeight;
    // Too small a buffer is left untouched, background included; a missing mesh still gives a
    // cleared picture, because the fill comes before that test.
    if (pixels.size() < size)
        return;
    std::fill_n(pixels.begin(), size, uint8_t(background));
    if (!mesh)
        return;
    // The target is global, so it is saved before the viewport call replaces it. No return lies
    // between here and the restore; adding one would leave the preview's 320 x 240 target in
    // force.
    const RasterTarget kept = GetRasterTarget();
    SetRasterViewport(kPreviewWidth, kPreviewHeight, 2048, 8);
    stack.Reset();
    stack.PushTranslateZ(distance, false);
    stack.PushRotateX(-100 * tiltPosition);
    stack.PushRotateZ(-100 * turnPosition);
    ResetSplitPools();
    // The rasteriser draws and sorts through the mesh it is given.
    const_cast<CPolyMesh*>(mesh)->ProjectAndRasterize(pixels.first(size), &stack, 0);
    stack.Reset();
    SetRasterViewport(kept.width, kept.height, kept.farDepth, kept.bitsPerPixel);
    SetRasterRowBytes(kept.rowBytes);
}

std::vector<Polyline> WireframeLines(const CTrackModel& model, int width, int height)
{
    std::vector<Polyline> lines;
    const int count = model.GetVertexCount();
    if (count <= 0 || width <= 0 || height <= 0)
        return lines;
    double largest = 1;
    for (int i = 0; i < count; ++i) {
        const ModelVertex* v = model.GetVertex(i);
        largest =
            std::max({largest, std::fabs(double(v->x)), std::fabs(double(v->y)), std::fabs(double(v->z))});
    }
    // Points are taken at a quarter of their size, like the radius.
    const double radius = largest / 4;
    const double cameraDistance = radius + 400;
    // The whole model fits the cell from that distance.
    const double reach = std::sqrt(std::max(1.0, cameraDistance * cameraDistance - radius * radius));
    // The scale puts the edge of a sphere of this radius at 0.9 of half the cell's smaller side.
    // With largest 400 the radius is 100, the camera 500 away and reach about 490; a 100 x 80 cell
    // then gives 40 x 4.9 x 0.9, a focal length of about 176.
    const double focal = std::min(width, height) / 2.0 * reach / std::max(radius, 1.0) * 0.9;
    const double pi = 3.14159265358979323846;
    const double turn = -30 * pi / 180, tilt = -60 * pi / 180;
    const double cz = std::cos(turn), sz = std::sin(turn), cx = std::cos(tilt), sx = std::sin(tilt);
    std::vector<std::optional<std::pair<int, int>>> screen(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const ModelVertex* v = model.GetVertex(i);
        // Across the ground x and z, the height last.
        const double px = v->x / 4.0, py = v->z / 4.0, pz = v->y / 4.0;
        const double x1 = px * cz - py * sz, y1 = px * sz + py * cz;
        const double y2 = y1 * cx - pz * sx, z2 = y1 * sx + pz * cx;
        const double depth = z2 + cameraDistance;
        // Points level with the camera or behind it are left out before the division, which would
        // blow up or mirror them.
        if (depth < 1)
            continue;
        const double sxp = width / 2.0 + x1 * focal / depth;
        const double syp = height / 2.0 - y2 * focal / depth;
        if (sxp < 0 || syp < 0 || sxp >= width || syp >= height)
            continue;
        screen[std::size_t(i)] = std::pair<int, int>(int(sxp), int(syp));
    }
    for (int f = 0; f < model.GetFacetCount(); ++f) {
        const ModelFacet* facet = model.GetFacet(f);
        Polyline line;
        for (int k = 0; k < facet->pointCount && k < 4; ++k) {
            const int index = facet->vertices[k];
            if (index >= 0 && index < count && screen[std::size_t(index)])
                line.push_back(*screen[std::size_t(index)]);
        }
        // Points outside the cell are dropped, not clipped to its edge: a four-sided facet with
        // one lost corner is drawn as a triangle, and with two lost it vanishes.
        if (line.size() >= 3)
            lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace models
