#pragma once

// Far cards: for every tree model that the vegetation plants without a far
// model, a picture of the model from the front and the side on two crossed
// upright quads, written as a game model (.BIN) with its art (.PNG, .RAW,
// .ACT) and loaded into the track as one of its models. The card's name comes
// from a hash of the model and its textures, so the same model always gives
// the same card and a card made once is reused.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTrackPOD;
class CVegetation;
struct CardAtlas;

// The folders Make Far Cards works with, as the program's settings hold them.
struct FarCardFolders
{
    std::string artFolder;    // where the card art goes; must exist
    std::string modelsFolder; // where the card models go; empty: beside the track file
    std::string gameFolder;   // the installed game, never written into unless allowed
    bool allowWritingIntoGameFolder = false;
    // The track's own file, or empty when it has none yet. Without a Models
    // folder the card models go to "FarCards" beside it.
    std::string trackFilePath;
};

// Asks the user for a folder for the card models (only when neither a Models
// folder nor a track file gives one). Gets the prompt's title; no value means
// the user cancelled.
using FarCardFolderPicker = std::function<std::optional<std::string>(const std::string& title)>;

// Told before each model is worked on: models done so far, models in all,
// and the model's name.
using FarCardProgress = std::function<void(int done, int total, const std::string& model)>;

// Makes the far cards of the vegetation's tree entries and fills their far
// models. report receives the whole text to show the user (lines end in
// CR LF). Returns the number of entries given a far model; the caller marks
// its rules changed when that is above 0. Cards made stay in the track's
// model table whatever the caller does afterwards. When cancel becomes true
// the run stops before the next model; what was made so far is kept and the
// report says where it stopped. Never opens a window itself: the folder
// question goes through pickFolder.
int MakeFarCards(CTrackPOD& track, CVegetation& vegetation, const FarCardFolders& folders,
                 const FarCardFolderPicker& pickFolder, std::string& report,
                 const FarCardProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

// ---- The pieces of a run ----

// The card's name, "V" and 8 hex digits, from the hash register as the
// rasteriser left it.
std::string FarCardName(uint32_t hash);
// The hash register started for a model: "FARCARD5", the model's base name
// (after its last '\', at most 100 characters, upper-cased), its file bytes.
uint32_t StartFarCardHash(std::string_view modelName, std::span<const uint8_t> modelFile);

// The card's art: the atlas as B, G, R, A (for the PNG), and the 256 x 256
// legacy indices with their palette.
struct CardLegacyArt
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
    std::vector<uint8_t> indices;
    std::array<uint8_t, 768> palette{};
};
bool BuildCardLegacyArt(const CardAtlas& atlas, CardLegacyArt& art, std::string& error);
// Writes NAME.PNG, NAME.RAW and NAME.ACT into the Art folder; on a failure
// the files it wrote are removed again.
bool WriteCardArt(const std::string& artFolder, const std::string& cardName, const CardLegacyArt& art,
                  std::string& error);

// Loads a written card model (cardFileName "V....BIN") into the first free
// model slot with its texture; on failure the track is as it was.
bool LoadCardModelIntoTrack(CTrackPOD& track, const std::string& artFolder, const std::string& cardFilePath,
                            const std::string& cardFileName, std::string& error);

// The folder for the card models: the Models folder, else "FarCards" beside
// the track's file, else what the user picks; no value when cancelled.
std::optional<std::string> ChooseFarCardFolder(const FarCardFolders& folders,
                                               const FarCardFolderPicker& pickFolder);

// The path lies inside the game folder and writing there is not allowed.
bool IsInsideProtectedGameFolder(const FarCardFolders& folders, const std::string& path);
// The path is the folder or lies inside it: compared as canonical paths
// (symbolic links resolved, letter case significant), then by the folder's
// device and inode against every folder above the path.
bool IsPathInsideFolder(const std::string& path, const std::string& folder);
