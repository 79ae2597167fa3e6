// Lighting, Palette, Texture Transitions, Weather Mask and Vegetation from the
// Special menu, Extract Models and Art from the Edit menu, Display Models and Patterns Box
// from the object popup, and the truck popup's Reverse and Properties: each
// runs its dialog or shows its window on the track and stores what the user
// accepted.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "app/ToolWindows.h"
#include "art/ui/TrackPaletteDlg.h"
#include "atmosphere/ui/LightingDlg.h"
#include "atmosphere/ui/WeatherMaskDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"
#include "pod/PodExtract.h"
#include "track/TruckProperties.h"
#include "view/OrmelView.h"
#include "view/TruckPropertiesDlg.h"

#include <QPointer>
#include <new>

namespace {

// These numbers tie menu items to handlers. The two truck ids must equal those in kTruckItems of
// the context menu, which leaves out any item whose id has no registered command.
constexpr int kLightingCommand = 32828;
constexpr int kPaletteCommand = 32897;
constexpr int kTextureTransitionsCommand = 32899;
constexpr int kVegetationCommand = 32943;
constexpr int kWeatherMaskCommand = 32873;
constexpr int kExtractCommand = 32832;
constexpr int kTruckReverseCommand = 32815;
constexpr int kTruckPropertiesCommand = 32814;
constexpr std::size_t kExtractReportCapacity = 16384;
constexpr int kModelSlotsChanged = 20;

// One factory serves every view. As a function-local static it is constructed on first use, so
// setting it early cannot run into the order of static initialisation. It starts empty, and
// HasVegetationDialogFactory tests for that.
VegetationDialogFactory& VegetationFactory()
{
    static VegetationDialogFactory factory;
    return factory;
}

} // namespace

void COrmelView::SetVegetationDialogFactory(VegetationDialogFactory factory)
{
    VegetationFactory() = std::move(factory);
}

bool COrmelView::HasVegetationDialogFactory()
{
    return bool(VegetationFactory());
}

// The vegetation factory has to be set before this runs: without it the command is not registered
// at all, and setting a factory later does not add it.
void COrmelView::RegisterDialogCommands()
{
    // One update rule serves all the commands that IsDialogCommandEnabled decides. A missing
    // transitions window disables only its own command; for the others the visible flag just keeps
    // its default. The handlers test ViewOnlyMode again themselves, so they do not depend on the
    // menu state.
    auto rule = [this](platform::CmdUi& ui) {
        DialogCommandState state;
        state.viewOnly = ViewOnlyMode();
        state.mtm2 = document.track.IsMTM2();
        if (TransitionsWindow* transitions = ToolWindows().transitions)
            state.transitionsVisible = transitions->Widget()->isVisible();
        else if (ui.id == kTextureTransitionsCommand) {
            // No window to show.
            ui.Enable(false);
            return;
        }
        ui.Enable(IsDialogCommandEnabled(ui.id, state));
    };
    commands.OnCommand(kLightingCommand, [this] { OnLighting(); });
    commands.OnUpdate(kLightingCommand, rule);
    commands.OnCommand(kPaletteCommand, [this] { OnPalette(); });
    commands.OnUpdate(kPaletteCommand, rule);
    commands.OnCommand(kTextureTransitionsCommand, [this] { OnTextureTransitions(); });
    commands.OnUpdate(kTextureTransitionsCommand, rule);
    commands.OnCommand(kWeatherMaskCommand, [this] { OnWeatherMask(); });
    commands.OnUpdate(kWeatherMaskCommand, rule);
    if (HasVegetationDialogFactory()) {
        commands.OnCommand(kVegetationCommand, [this] { OnVegetation(); });
        commands.OnUpdate(kVegetationCommand, rule);
    }
    commands.OnCommand(kExtractCommand, [this] { OnExtractComponents(); });
    // Extraction runs the opposite way to the other commands here: it is enabled only in view-only
    // mode, and OnExtractComponents returns at once outside it.
    commands.OnUpdate(kExtractCommand, [](platform::CmdUi& ui) { ui.Enable(ViewOnlyMode()); });
    commands.OnCommand(kTruckReverseCommand, [this] { OnTruckReverse(); });
    commands.OnCommand(kTruckPropertiesCommand, [this] { OnTruckProperties(); });
}

void COrmelView::OnLighting()
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    // The previews shade the heights as they are now.
    track.terrain.SyncHeights();
    CLightingDlg dialog(this);
    // The dialog edits its own sun and ambient values; the track's lighting is set only after OK,
    // so Cancel needs no undo.
    dialog.sun = track.lighting.sun;
    dialog.ambient = track.lighting.ambient;
    dialog.track = &track;
    if (platform::RunModal(dialog) != platform::IDOK)
        return;
    {
        platform::WaitCursor wait;
        track.SetLighting(dialog.sun, dialog.ambient);
        // The detail maps must be invalidated after the new lighting is stored and before Redraw,
        // or the frame could be drawn from maps made under the old light.
        renderer.InvalidateDetailMaps(0);
    }
    document.SetModifiedFlag(true);
    Redraw();
}

void COrmelView::OnPalette()
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    CTrackPaletteDlg dialog(this);
    dialog.track = &track;
    if (platform::RunModal(dialog) != platform::IDOK)
        return;
    {
        platform::WaitCursor wait;
        // The new palette goes in first, because the textures are rebuilt from it and the
        // FindNearest calls below search it for the marker colours. An overlayIndex of 0 is left
        // at 0 rather than matched to a colour.
        document.SetCustomPalette(dialog.entries);
        RebuildTextures();
        RefreshViewArea();
        // The marker colours follow the new palette.
        if (overlayIndex != 0)
            overlayIndex = track.palette.FindNearest(192, 192, 192);
        wireIndex = track.palette.FindNearest(64, 128, 0);
        redrawRequested = 1;
        overviewRequested = 1;
    }
    document.SetModifiedFlag(true);
    // The folder pane's thumbnails were mapped into the old palette.
    if (TexturesWindow* textures = ToolWindows().textures)
        textures->PaletteChanged();
    // The kept frame holds the old palette's indices, and the timer that
    // reads the requests stands still while the view lacks the focus (the
    // dialog had it): the new colours show now.
    if (!TrackBusy()) {
        // Both drawings are done right here, so their requests are withdrawn to keep the timer
        // from repeating them. While the track is busy this block is skipped and the requests stay
        // set for the timer to pick up.
        redrawRequested = 0;
        overviewRequested = 0;
        hoveredTriangle = -1;
        Redraw();
        DrawMiniMap();
    }
}

// This only ever shows the window: choosing the command while it is visible changes nothing, and
// it never hides it.
void COrmelView::OnTextureTransitions()
{
    if (ViewOnlyMode())
        return;
    TransitionsWindow* transitions = ToolWindows().transitions;
    if (!transitions)
        return;
    QWidget* window = transitions->Widget();
    if (!window->isVisible())
        platform::ShowModeless(*window, window->parentWidget(), platform::ToolKind::Tool);
}

void COrmelView::ShowToolWindowFromMenu(QWidget* window, int viewCommand)
{
    if (window && window->isVisible()) {
        // The View menu's item would hide a window the user asked to see: bring it forward instead.
        window->raise();
        window->activateWindow();
        return;
    }
    // The View menu's item shows the window; the frame runs it once the popup has gone.
    QPointer<COrmelFrame> frame = dynamic_cast<COrmelFrame*>(frameSink);
    if (!frame)
        return;
    // The frame is also the context object of the queued call, so Qt drops the call if the frame
    // is destroyed before the event loop reaches it.
    QMetaObject::invokeMethod(
        frame, [frame, viewCommand] { frame->Router().Execute(viewCommand); }, Qt::QueuedConnection);
}

void COrmelView::OnDisplayModelsBox()
{
    // A missing window is passed on as null, which counts as not visible, so the request still
    // goes to the frame's View command.
    ModelsWindow* models = ToolWindows().models;
    ShowToolWindowFromMenu(models ? models->Widget() : nullptr, kViewModelsCommand);
}

void COrmelView::OnDisplayPatternsBox()
{
    PatternsWindow* patterns = ToolWindows().patterns;
    ShowToolWindowFromMenu(patterns ? patterns->Widget() : nullptr, kViewPatternsCommand);
}

void COrmelView::OnWeatherMask()
{
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    CWeatherMaskDlg dialog(this);
    dialog.mask = WeatherMask(track.weatherMask);
    if (platform::RunModal(dialog) != platform::IDOK)
        return;
    track.weatherMask = dialog.mask;
    document.SetModifiedFlag(true);
}

// The vegetation is edited in a working copy inside the dialog, but models are loaded straight
// into the track's slots. Cancel therefore discards the vegetation changes and keeps the loaded
// models, which is why the slots are compared before and after on both outcomes.
void COrmelView::OnVegetation()
{
    if (ViewOnlyMode() || !HasVegetationDialogFactory())
        return;
    CTrackPOD& track = document.track;
    std::unique_ptr<VegetationDialog> dialog;
    try {
        // A factory that returns null and one that throws bad_alloc end in the same message; other
        // exceptions pass through to the caller.
        dialog = VegetationFactory()(track);
    } catch (const std::bad_alloc&) {
        dialog.reset();
    }
    if (!dialog) {
        platform::ShowMessage(this, "Out of memory.", "", platform::MB_OK | platform::MB_ICONSTOP);
        return;
    }
    if (!dialog->WorkingVegetation().CopyFrom(track.vegetation)) {
        platform::ShowMessage(this, "Out of memory - the vegetation could not be copied for editing.", "",
                              platform::MB_OK | platform::MB_ICONSTOP);
        return;
    }
    // Records which slots were filled before the dialog opened. Only a slot that goes from empty
    // to filled is reported below.
    std::vector<bool> heldBefore(std::size_t(CTrackPOD::kModelSlots));
    for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot)
        heldBefore[std::size_t(slot)] = track.models.Get(slot) != nullptr;
    const bool accepted = dialog->RunModal(this);

    // Meshes for the models the dialog loaded, whether or not it was accepted.
    bool loaded = false;
    for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot) {
        if (track.models.Get(slot) && !heldBefore[std::size_t(slot)]) {
            // The slot number is sent with its top bit set, so slot 5 goes out as 0x80000005. That
            // keeps it apart from the -1 sent once after the loop, when at least one slot was new.
            OnViewNotify(kModelSlotsChanged, std::intptr_t(uint32_t(slot) | 0x80000000u));
            loaded = true;
        }
    }
    if (loaded)
        OnViewNotify(kModelSlotsChanged, -1);

    if (accepted) {
        // A failed copy leaves the track's vegetation as it was.
        if (!track.vegetation.CopyFrom(dialog->WorkingVegetation()))
            platform::ShowMessage(
                this,
                "Out of memory - the edited vegetation could not be kept; the track keeps the "
                "vegetation it had.",
                "", platform::MB_OK | platform::MB_ICONSTOP);
        document.SetModifiedFlag(true);
        // The renderer drops what it holds for the old vegetation before Redraw, so the next frame
        // has to take it from the track again.
        renderer.DropVegetationAndMasks();
        Redraw();
    }
}

void COrmelView::OnExtractComponents()
{
    if (!ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    if (track.GetPodEntryCount() <= 0) {
        platform::ShowMessage(this, "No items to extract!", "", platform::MB_OK);
        return;
    }
    if (platform::ShowMessage(this,
                              "This will dump all models and textures from the\ncurrent file into the Ormel "
                              "Art/Models folders.\nProceed?",
                              "Extract Components",
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    ExtractionReport report;
    int written = 0;
    {
        // The wait cursor is confined to this block so that it is gone before a message box opens.
        platform::WaitCursor wait;
        written = track.ExtractPodComponents(Settings().artFolder, Settings().modelsFolder, report,
                                             kExtractReportCapacity, false);
    }
    // Only a negative result is a failure of the whole run. Zero or more goes on to the report,
    // where single files may still be listed as differing or unwritten.
    if (written < 0) {
        platform::ShowMessage(this, "Cant access source POD file, or the Art or Models folder is missing!",
                              "", platform::MB_OK);
        return;
    }
    std::string text;
    AppendExtractionLists(
        text, report,
        "These files were already in your folders with different contents. Write POD and a "
        "reopened .OML will use your copies, not the pod's:",
        "These files could not be written into your folders; make them writable and readable, "
        "then extract again:");
    // No text means there is nothing to warn about, and the extraction ends without a message.
    // Unwritten files raise the icon from information to exclamation.
    if (!text.empty())
        platform::ShowMessage(this, text, "Extract Components",
                              platform::MB_OK | (report.unwrittenLines > 0 ? platform::MB_ICONEXCLAMATION
                                                                           : platform::MB_ICONINFORMATION));
}

void COrmelView::OnTruckReverse()
{
    // hoveredTruck is negative when no truck is under the cursor, so both ends of the range are
    // tested before it indexes the array.
    if (ViewOnlyMode() || hoveredTruck < 0 || hoveredTruck >= CTrackPOD::kTruckCount)
        return;
    TruckEntry& truck = document.track.trucks[std::size_t(hoveredTruck)];
    truck.psi = ReversedTruckHeading(truck.psi);
    document.SetModifiedFlag(true);
    ReDisplay();
}

void COrmelView::OnTruckProperties()
{
    if (hoveredTruck < 0 || hoveredTruck >= CTrackPOD::kTruckCount)
        return;
    CTrackPOD& track = document.track;
    TruckEntry& truck = track.trucks[std::size_t(hoveredTruck)];
    CTruckPropertiesDlg dialog(truck, track.IsVersion6Track(), track.terrain.GetMaxHeight(),
                               track.GetWorldCells(), this);
    // View-only mode is tested after the dialog, not before, so the properties can still be looked
    // at there while an OK stores nothing.
    if (platform::RunModal(dialog) != platform::IDOK || ViewOnlyMode())
        return;
    // The dialog's y is the second ground axis, which the track calls z, and its height is the
    // track's y. Entering x 100, y 200 and height 30 stores x 100, z 200, y 30.
    truck.x = dialog.x;
    truck.z = dialog.y;
    truck.y = dialog.height;
    truck.psi = TruckHeadingFromDegrees(dialog.angle);
    // The course is held to 0 through 4 whatever the dialog returns: 7 is stored as 4 and -1 as 0.
    truck.courseToFollow = std::clamp(dialog.course, 0, 4);
    document.SetModifiedFlag(true);
    ReDisplay();
}
