#pragma once

// What the Models window decides, apart from its widgets: the rows of its
// list, the names models are loaded under, the preview distance and zoom,
// the 4:3 area of the preview, the software preview picture and the
// wireframes of the load dialog's preview cells.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CMatrixStack;
class CPolyMesh;
class CTrackModel;
class CTrackPOD;

namespace models {

inline constexpr int kRowTextLimit = 47;
inline constexpr int kNearest = 40;
inline constexpr int kFarthest = 600;
inline constexpr int kStartDistance = 200;
inline constexpr int kZoomSliderMax = 56;
inline constexpr int kTurnSliderMax = 36;
inline constexpr int kTurnSliderStart = 18;
inline constexpr int kTiltSliderMax = 36;
inline constexpr int kTiltSliderStart = 9;
inline constexpr int kPreviewWidth = 320;
inline constexpr int kPreviewHeight = 240;
// The requests the window sends to the frame: apply, load, cut and purge.
inline constexpr int kApplyRequest = 1039;
inline constexpr int kLoadedRequest = 1078;
inline constexpr int kCutRequest = 1080;
inline constexpr int kPurgeAll = 4096;
inline constexpr int kMoreFollow = int(0x80000000u);

// The list row of a model: its name, and "  (surface)" when it has a surface mesh.
std::string RowText(std::string_view name, bool hasSurfaceMesh);

// The slots of the rows, in slot order.
std::vector<int> ListedSlots(const CTrackPOD& track);

// The distance and the zoom slider follow each other: distance = 600 - 10 x position.
int DistanceForZoom(int position);
int ZoomForDistance(int distance);
int ClampDistance(int distance);
// Turn and tilt of the OpenGL preview in degrees.
float TurnDegrees(int turnPosition);
float TiltDegrees(int tiltPosition);

struct Area
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
// The largest 4:3 area centred in a client area (at least 8 x 6).
Area PreviewArea(int width, int height);

// The name a chosen model file is loaded under, or why it is refused.
struct ModelFileName
{
    std::string name;    // the file's title up to its last dot
    std::string refusal; // empty when the name can be loaded
    std::string caption;
    unsigned style = 0; // MB_* of the refusal's box
};
ModelFileName CheckModelFile(std::string_view path, const CTrackPOD& track);
// "MODELS\" and the name upper-cased, at most 31 characters.
std::string ModelSlotName(std::string_view name);

// The folders a chosen model's files are kept in: the settings.
struct ModelFolders
{
    std::string models;
    std::string art;
};

// Where a chosen model file, read into model under its stored name, is kept:
// the file itself when the project's model loader finds it again there, else
// its copy in the Models folder, made unless the folder already holds the same
// file. A refusal (and no path) when the folder holds a different file of that
// name or the copy fails; nothing is replaced. The textures the model names
// that lie where the texture loader would look beside the chosen file, and
// that the project would not find, are copied into the Art folder by the same
// rule; the ones that cannot be are named in texturesNotCopied. A texture the
// track holds already is not copied and, when the one beside the file
// differs, named; one the track holds as a placeholder (its art was not
// found) is copied like a missing one and its slot read again. The surface
// mesh beside the chosen file goes with the copy into the Models folder,
// under the copy's title, by the same rule; without one, a mesh of the copy's
// title that the Models folder already holds is the model's and is named. The
// backdrop is looked for without a FarCards folder.
struct KeptModelFile
{
    std::string path;
    std::string refusal;
    std::string caption;
    unsigned style = 0;
    std::string texturesNotCopied;           // one line a texture
    std::string surfaceMeshNotCopied;        // one line, or empty
    std::string surfaceMeshFound;            // one line, or empty: the Models folder's mesh the model takes
    std::vector<std::string> textureFolders; // where the model's textures are looked for
};
KeptModelFile KeepModelFileFound(CTrackPOD& track, const ModelFolders& folders, const std::string& path,
                                 const CTrackModel& model, bool backdrop = false);

// What is said after a kept model's textures were loaded, given the loader's
// lines of the textures not found (empty when all were): those lines with the
// folders searched, then the files not copied. No text: nothing to say.
struct ModelTexturesNotice
{
    std::string text;
    std::string caption;
};
ModelTexturesNotice ModelTexturesMessage(const KeptModelFile& kept, const std::string& missing);

// The frame files a keyframed cab names that lie beside the cab chosen outside
// the Models folder go with it into the Models folder, where its frames are
// loaded from, by the rule of KeepModelFileFound: a frame already there with
// the same bytes is simply used, one with other bytes is left as it is and is
// the frame the cab uses. The frames' surface meshes and textures beside them
// go along by the same rule. A file that does not read as a model stays where
// it is. Returns one line for each file not copied; empty when there is
// nothing to say.
std::string KeepFramesBeside(CTrackPOD& track, const ModelFolders& folders, const std::string& cabPath,
                             std::span<const std::string> frameNames);

// The software preview: a 320 x 240 picture of palette indices filled with
// the background, the mesh (when given) drawn at the distance, tilt and turn
// of the sliders. The raster target is put back as it was.
void RenderPreview(const CPolyMesh* mesh, CMatrixStack& stack, int distance, int tiltPosition,
                   int turnPosition, int background, std::span<uint8_t> pixels);

// The wireframe of a model in a preview cell: each facet with at least three
// projected points inside the cell, as a closed polyline through them.
using Polyline = std::vector<std::pair<int, int>>;
std::vector<Polyline> WireframeLines(const CTrackModel& model, int width, int height);

} // namespace models
