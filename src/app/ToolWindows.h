#pragma once

// What the frame and the document ask of the four modeless tool windows
// (Textures, Models, Patterns, Transitions). The windows implement these; the
// frame creates them, holds them and sets the pointers below right after each
// is made. A pointer is null while its window does not exist.

#include <string>
#include <vector>

class CPaintSet;
class QWidget;
class CTextureDB;
class CTrackPOD;

// Why AddTextureFromPath added nothing.
struct TextureNotAdded
{
    bool told = false;  // the window has said why in a box of its own
    std::string reason; // why the file is no texture, when that is the cause
};

class TexturesWindow
{
public:
    virtual ~TexturesWindow() = default;
    virtual QWidget* Widget() = 0;
    // Stores the rectangle, pane width and thumbnail edge into the settings.
    virtual void SavePlacement() = 0;
    // Attaches the window to the track and the view's terrain texture list
    // (both borrowed until the next call) after every load or new track.
    virtual void SetTrackPOD(CTrackPOD* track, CTextureDB* list) = 0;
    // The texture painted with, -1 for none.
    virtual int GetSelectedTexture() const = 0;
    virtual void SelectTexture(int index) = 0;
    // Adds a texture file to the track (or finds it there): its index, -1 on
    // failure, and then why in notAdded when given.
    virtual int AddTextureFromPath(const std::string& path, TextureNotAdded* notAdded = nullptr) = 0;
    // The texture list or a texture's surface changed: the window shows them again.
    virtual void PostTexturesChanged() = 0;
    // The track palette changed: pictures mapped into the old one are made again.
    virtual void PaletteChanged() {}
};

class ModelsWindow
{
public:
    virtual ~ModelsWindow() = default;
    virtual QWidget* Widget() = 0;
    virtual void SavePlacement() = 0;
    // Lists the track's models again (none: an empty list); called after every
    // load and whenever the track's models change.
    virtual void SetTrackPOD(CTrackPOD* track) = 0;
};

class TransitionsWindow
{
public:
    virtual ~TransitionsWindow() = default;
    virtual QWidget* Widget() = 0;
    virtual void SavePlacement() = 0;
    // Thresholds and fill limits in 1/128 ft (version 6) or in 2-ft steps.
    virtual void SetHeightMode(bool heights16, int highestHeight) = 0;
    // A texture went from the track's list (-1: the whole list changed).
    virtual void OnTextureRemoved(int index) = 0;
};

class PatternsWindow
{
public:
    virtual ~PatternsWindow() = default;
    virtual QWidget* Widget() = 0;
    virtual void SavePlacement() = 0;
    virtual void OpenTrackPatterns(const std::string& projectPath) = 0;
    // After a project's first save: offers to keep the patterns as the
    // project's own patterns file, the one OpenTrackPatterns opens with it.
    virtual void OfferPatternsForProject(const std::string& /*projectPath*/) {}
    // Attaches the window to the track and the view's terrain texture list
    // (both borrowed until the next call) after every reload of the lists.
    virtual void SetTrackPOD(CTrackPOD* /*track*/, CTextureDB* /*list*/) {}
    // The road sets "Paint with:" offers, and how often they changed.
    virtual std::vector<std::string> ListRoadSets() = 0;
    virtual int RoadSetChangeCount() const = 0;
    virtual std::string GetRoadSetCaption(const std::string& name) = 0;
    virtual bool IsTileSetFolder(const std::string& name) = 0;
    // The current pattern's width and height; false when there is none.
    virtual bool GetCurrentPattern(int& width, int& height) = 0;
    // The paint set of a road-set folder, or null. The set changes with the
    // next request for another name: keep a copy.
    virtual const CPaintSet* GetPaintSet(const std::string& name) = 0;
    // The patterns file in use; empty when none.
    virtual std::string PatternsPath() const = 0;
    // The "Always load textures" box: textures a paint set needs come in without a question.
    virtual bool AlwaysLoadTextures() const { return false; }
    // The surface type and grip depth the patterns record for a texture
    // (letter case ignored); false when none does.
    virtual bool FindTextureSurface(const std::string& /*texture*/, int& /*type*/, int& /*depth*/) const
    {
        return false;
    }
};

struct ToolWindowPointers
{
    TexturesWindow* textures = nullptr;
    ModelsWindow* models = nullptr;
    PatternsWindow* patterns = nullptr;
    TransitionsWindow* transitions = nullptr;
};

// The pointers every part of the program reaches the tool windows through.
ToolWindowPointers& ToolWindows();
