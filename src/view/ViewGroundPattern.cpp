// The ground pattern commands of the view: a pattern laid over the whole
// terrain as the track's ground (or taken off), and the one-level undo that
// each view keeps of its last ground change. What changes is decided by
// GroundPatternUndo; here the view keeps its flags, redraws and reports.

#include "app/OrmelDoc.h"
#include "roads/TexturePattern.h"
#include "view/OrmelView.h"

void COrmelView::UseAsTrackGround(const CTexturePattern& pattern)
{
    if (ViewOnlyMode())
        return;
    const GroundPatternOutcome outcome = ::UseAsTrackGround(
        document.track, pattern, groundUndo,
        [this](const std::string& patternName, const std::vector<std::string>& names, bool& declined) {
            return LoadGroundPatternTextures(patternName, names, declined);
        });
    if (outcome.changed) {
        // The ground change is now this view's one tile undo.
        textureUndo = TextureUndoRect{};
        textureUndo.valid = true;
        textureUndo.roadUndo = true;
        document.SetModifiedFlag(true);
        DiscardUndoInAllViews();
    }
    if (!outcome.status.empty())
        SetToolStatus(outcome.status);
}

void COrmelView::UndoGroundPattern()
{
    if (ViewOnlyMode() || !HasGroundPatternUndo())
        return;
    textureUndo = TextureUndoRect{};
    const GroundPatternOutcome outcome = ::UndoGroundPattern(document.track, groundUndo);
    if (!outcome.changed)
        return;
    document.SetModifiedFlag(true);
    DiscardUndoInAllViews();
    SetToolStatus(outcome.status);
}

void COrmelView::DiscardGroundPatternUndo()
{
    // A texture-tool undo shares the flag: after another view's ground change
    // its saved tiles may no longer fit the ground around them.
    textureUndo = TextureUndoRect{};
    groundUndo.changes.clear();
}

void COrmelView::DiscardUndoInAllViews()
{
    for (DocumentView* other : document.Views()) {
        auto* view = dynamic_cast<COrmelView*>(other);
        if (!view)
            continue;
        // The ground under every view changed: no stroke undo fits it any more.
        view->clickNPaint->DiscardUndo();
        if (view != this)
            view->DiscardGroundPatternUndo();
        view->RefreshViewArea();
        view->Redraw();
    }
}

bool COrmelView::LoadGroundPatternTextures(const std::string& patternName,
                                           const std::vector<std::string>& names, bool& declined)
{
    // The same question and loading as a road set's missing textures.
    return clickNPaint->EnsureSetTexturesLoaded(patternName, names, declined, "Ground pattern");
}
