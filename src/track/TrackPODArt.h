#pragma once

// Loading a track's art and models from the user's Art and Models folders.
// Tracks store only names ("ART\ROCK.RAW", "MODELS\TREE"); the files are
// found afterwards with the letter case ignored, and a name that would leave
// the folder it is looked up in counts as missing. What cannot be found gets
// a placeholder and a line in a report text the document shows.

#include "track/TextureEntry.h"
#include "track/TrackModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;

namespace trackart {

// The pixel buffer the loaders hand the HD decode callback.
inline constexpr std::size_t kHDDecodeBufferBytes = 1024 * 1024;
// Report lines counted before "(more...)".
inline constexpr int kReportLineLimit = 32;
// The side of the placeholder that stands in for missing art.
inline constexpr int kPlaceholderSide = 64;
// The longest path (bytes) a probe may build; longer probes are skipped.
inline constexpr std::size_t kMaxProbePath = 259;

// ---- Path helpers ----

// folder joined with the components of a stored name, as written; no value
// when the name would leave the folder or the path is longer than 259.
std::optional<std::string> JoinPath(std::string_view folder, std::string_view name);
// The existing file (not folder) in folder that the stored name names, with
// the letter case ignored; no value when there is none or the probe is refused.
std::optional<std::string> FindFileInFolder(std::string_view folder, std::string_view name);
// The folder part of a path; empty when it has none.
std::string GetFolderOfPath(std::string_view path);
// The name without a leading folderName + "\" (case ignored); otherwise the name.
std::string_view StripFolderPrefix(std::string_view path, std::string_view folderName);
// The name with ".bin" added unless it already ends in ".bin" (case ignored).
std::string AppendBinExtension(std::string_view path);
// The existing model file for a stored name in folder, ".bin" added when missing.
std::optional<std::string> OpenModelFile(std::string_view folder, std::string_view name);

// ---- Reading art ----

// A legacy .RAW at path: a file of 32^2, 64^2, ..., 1024^2 bytes read into the
// entry under name and remapped into the track palette from the .ACT beside it
// (or the built-in default palette). False leaves the entry unchanged.
bool ReadArtFile(CTrackPOD& track, const std::string& path, TextureEntry& entry, std::string_view name);
// ReadArtFile on the file fileName names in folder; failing that, with both
// fileName and name given the extension RAW (when that changes the file name),
// and then the entry carries the .RAW name.
bool ReadArtFileOrRaw(CTrackPOD& track, std::string_view folder, std::string_view fileName,
                      TextureEntry& entry, std::string_view name);

// The core of the view's HD decode callback: the legacy picture made from the
// PNG or TGA of the name's stem in the track's Art folder. Writes side x side
// indices and the palette only when they fit the buffer; returns the side, or
// 0 when there is no usable source or the picture does not fit.
int DecodeHDTexture(const CTrackPOD& track, const std::string& artFolder, std::string_view name,
                    std::span<uint8_t> pixels, std::span<uint8_t, 768> palette);

// ---- Where the loaders look ----

// Whether LoadTextures, looking for a terrain texture's stored name
// ("ART\ROCK.RAW"), comes to the file at path before any other file; the
// file itself need not exist yet.
bool TextureLoadReachesFile(const CTrackPOD& track, const std::string& artFolder, std::string_view name,
                            const std::string& path);
// The same for LoadModels and a model's stored name ("MODELS\TREE"); the
// backdrop is not looked for in a FarCards folder.
bool ModelLoadReachesFile(const CTrackPOD& track, const std::string& modelsFolder, std::string_view name,
                          const std::string& path, bool backdrop = false);
// The folders LoadTextures looks in, in the order it tries them, each once.
std::vector<std::string> TextureSearchFolders(const CTrackPOD& track, const std::string& artFolder);
// The folders LoadModels looks in for model files and then for their textures.
std::vector<std::string> ModelSearchFolders(const CTrackPOD& track, const std::string& modelsFolder,
                                            const std::string& artFolder);

// The texture names LoadModelTextures takes from a model, in the order it
// takes them, each once: cut to 31 characters and upper-cased.
std::vector<std::string> ModelTextureNames(const CTrackModel& model);
// The art file LoadModelTextures reads a model texture name from: the Art
// folder, then beside the track's own file; none when no file there is art.
std::optional<std::string> FindModelTextureFile(const CTrackPOD& track, const std::string& artFolder,
                                                std::string_view name);
// The art file the same look finds in the folder of modelFile instead of the
// track's: "ART\" + name there, then name.
std::optional<std::string> FindModelTextureBeside(const std::string& modelFile, std::string_view name);
// The folders LoadModelTextures looks in, then those beside modelFile.
std::vector<std::string> ModelTextureSearchFolders(const CTrackPOD& track, const std::string& artFolder,
                                                   const std::string& modelFile);
// The lines that follow a report of missing files: where they were looked for.
std::string FoldersSearchedText(const std::vector<std::string>& folders);

// ---- The loaders (members of CTrackPOD) ----

// The model file a stored name is read from, looked for as LoadModels looks
// (the Models folder, then beside the track's own file); no value when none exists.
std::optional<std::string> FindModelFile(const CTrackPOD& track, const std::string& modelsFolder,
                                         std::string_view name);
// One model the track lacks, read by its stored name as LoadModels reads every
// model: into the first free model slot, with its textures and the animation
// frames it lists. Its slot, or -1 with the track unchanged when no slot is
// free or no file is found. The report gets LoadModels' lines for what was
// found only in part (missing textures, which get the placeholder).
long LoadNamedModel(CTrackPOD& track, std::string_view name, const std::string& modelsFolder,
                    const std::string& artFolder, std::string& report);

// Fills every terrain texture slot that has no pixels; true when none got a placeholder.
bool LoadTextures(CTrackPOD& track, const std::string& artFolder, std::string& report);
// Reads every model's file (and the backdrop's) and loads their textures;
// true when every model and texture was found.
bool LoadModels(CTrackPOD& track, const std::string& modelsFolder, const std::string& artFolder,
                std::string& report);
// Puts the textures the model names into the model texture slots; the report
// gets this model's missing-texture lines only.
bool LoadModelTextures(CTrackPOD& track, const CTrackModel& model, const std::string& artFolder,
                       std::string& report);
// Reads a model texture slot again as LoadModelTextures reads a name it does
// not hold yet; true when the slot now has its art (the placeholder mark is
// cleared), false leaves the slot as it was.
bool ReadModelTextureAgain(CTrackPOD& track, long slot, const std::string& artFolder);
// Fills model texture slots that have no pixels (no HD decode here).
bool ReloadModelTextures(CTrackPOD& track, const std::string& artFolder, std::string& report);
// Re-reads a model from its remembered source file; false leaves it unchanged.
bool ReloadModel(CTrackPOD& track, CTrackModel& model, const std::string& artFolder, std::string& report);

} // namespace trackart
