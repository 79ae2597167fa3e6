#pragma once

// What the document asks of a view of its track. The main view implements
// it; the document keeps a list of them and never owns one.

class CRoadNetwork;
class QWidget;

class DocumentView
{
public:
    virtual ~DocumentView() = default;

    // After every new, opened or reset track: the view drops its transient
    // edit state and refills what it shows from the track.
    virtual void OnUpdate() = 0;

    // The modeless wall dialog: dropped without applying, or closed applying
    // (apply set) or cancelling. False when the dialog refuses to close.
    virtual void AbandonWallDialog() = 0;
    virtual bool CloseWallDialog(bool apply, bool forced) = 0;

    // The modeless object properties window, the same way.
    virtual void DestroyObjectPropertiesWindow() = 0;
    virtual bool CloseObjectPropertiesWindow(bool apply, bool byView) = 0;

    // Lake state 2 (stale), respectively 0 (unchecked), then the lakes are
    // solved again and redrawn.
    virtual void InvalidateLakes() = 0;
    virtual void RevalidateLakes() = 0;

    // Frees a display mesh the view made for a model or ground box, purging
    // it from the renderer's caches first.
    virtual void DeleteModelMesh(void* mesh) = 0;

    // Write POD: models whose files changed on disk since they were loaded
    // are loaded again (a view that holds none has nothing to do); returns how
    // many were.
    virtual int RefreshChangedModels() { return 0; }

    // The road network a Rozoz-I-Dizuv undo of this view would bring back,
    // or null while the view holds no such undo.
    virtual CRoadNetwork* StrokeUndoNetwork() { return nullptr; }

    // The window that owns the document's message boxes.
    virtual QWidget* Widget() = 0;
};
