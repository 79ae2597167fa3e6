#pragma once

// Far cards: for every tree model that the vegetation plants without a far
// model, a picture of the model from the front and the side on two crossed
// upright quads, written as a game model (.BIN) with its art (.PNG, .RAW,
// .ACT) and loaded into the track as one of its models. The card's name comes
// from a hash of the model and its textures, so the same model always gives
// the same card and a card made once is reused.

#include <atomic>
#include <functional>
#include <optional>
#include <string>

class CTrackPOD;
class CVegetation;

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
