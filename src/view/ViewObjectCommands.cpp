// The object commands of the view: Insert, Copy Object, Paste Object, Delete
// and Set Type on the object popup (with Properties and Group Properties once
// their windows can be made), the models the Models window applies and
// removes, and the sounds objects name. The rules are the track's
// (track/ObjectEdit.h); the view picks the ground, asks, and shows the texts.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "app/StockTables.h"
#include "app/ToolWindows.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackPODArt.h"
#include "view/ModelMesh.h"
#include "view/OrmelView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <algorithm>

namespace {

// These ids join two separate tables: AddItem stores one in each menu action, and RunCommand looks
// up the same number among the handlers registered in ObjectCommands. An item whose id has no
// handler there would do nothing useful when chosen.
constexpr int kCommandProperties = 32806;
constexpr int kCommandDelete = 32810;
constexpr int kCommandInsert = 32811;
constexpr int kCommandCopyObject = 32854;
constexpr int kCommandPasteObject = 32855;
// The Set Type commands take a run of 32 ids, and the id minus the first one is the type index:
// 32913 asks for index 3. The next number, 32942, already belongs to Group Properties, so the run
// cannot grow in place.
constexpr int kCommandSetTypeFirst = 32910;
constexpr int kCommandSetTypeLast = 32941;
constexpr int kCommandGroupProperties = 32942;
constexpr int kCommandDisplayModelsBox = 32805;
constexpr int kCommandDisplayPatternsBox = 32870;
// Matches the length of the id range above. A 33rd type name would get id 32942 and so run Group
// Properties.
constexpr int kSetTypeMenuLimit = 32;
constexpr const char* kPasteObjectCaption = "Paste Object";

// The id is stored twice: as the action's data, which FindItem and the popup's dispatch read, and
// as text in its object name. The menu owns the action.
QAction* AddItem(QMenu& menu, int id, const char* text)
{
    QAction* action = menu.addAction(QString::fromUtf8(text));
    action->setObjectName(QString::number(id));
    action->setData(id);
    return action;
}

// Searches only the menu's own level, so the types inside the Set Type submenu are not found from
// the popup. Returns null for an item that was not added, such as Properties when no window
// factory is set.
QAction* FindItem(QMenu& menu, int id)
{
    for (QAction* action : menu.actions())
        if (action->data().toInt() == id && !action->menu())
            return action;
    return nullptr;
}

} // namespace

// Bundles the current object, the per-slot flags and the selected count into the one argument the
// track's selection functions take. Callers build it right before use, so that it starts from the
// present selection.
ObjectSelectionRef COrmelView::ObjectSelectionState()
{
    return ObjectSelectionRef{currentObject, objectSelected, selectedCount};
}

bool COrmelView::ObjectPropertiesOpen() const
{
    return propertiesWindow != nullptr;
}

// Builds the handlers on the first call and returns the same table afterwards. The update
// callbacks read the view's state each time they are called, so a change of mode or selection
// needs no rebuild. The lambdas hold this view's pointer, so the table must not outlive the view.
platform::CommandTarget& COrmelView::ObjectCommands()
{
    if (objectCommands)
        return *objectCommands;
    objectCommands = std::make_unique<platform::CommandTarget>();
    platform::CommandTarget& target = *objectCommands;
    // The object commands belong to the object mode; elsewhere they are greyed.
    auto inObjectMode = [this](platform::CmdUi& ui) { ui.Enable(editMode == kEditObjects); };
    target.OnCommand(kCommandInsert, [this] { OnInsertObject(); });
    // Insert makes another object current, while an open Properties window keeps its own; the two
    // are therefore kept apart here and again in OnInsertObject.
    target.OnUpdate(kCommandInsert, [this](platform::CmdUi& ui) {
        ui.Enable(editMode == kEditObjects && !ObjectPropertiesOpen());
    });
    target.OnCommand(kCommandCopyObject, [this] { OnCopyObject(); });
    // Copying leaves the selection and the track's objects as they are, so an open Properties
    // window does not block it, unlike Insert, Paste and Delete.
    target.OnUpdate(kCommandCopyObject, [this](platform::CmdUi& ui) {
        ui.Enable(editMode == kEditObjects && document.track.objects.Get(currentObject) != nullptr);
    });
    target.OnCommand(kCommandPasteObject, [this] { OnPasteObject(); });
    // The clipboard pointer stays null until the first copy, which makes it the test for having
    // something to paste.
    target.OnUpdate(kCommandPasteObject, [this](platform::CmdUi& ui) {
        ui.Enable(editMode == kEditObjects && objectClipboard && !ObjectPropertiesOpen());
    });
    target.OnCommand(kCommandDelete, [this] { OnDeleteObjects(); });
    target.OnUpdate(kCommandDelete, [this](platform::CmdUi& ui) {
        ui.Enable(editMode == kEditObjects && document.track.objects.Get(currentObject) != nullptr &&
                  !ObjectPropertiesOpen());
    });
    target.OnCommandRange(kCommandSetTypeFirst, kCommandSetTypeLast, [this](int id) { OnSetObjectType(id); });
    target.OnUpdateRange(kCommandSetTypeFirst, kCommandSetTypeLast, inObjectMode);
    // The two property windows are offered once they can be made.
    target.OnCommand(kCommandProperties, [this] { OnObjectProperties(); });
    target.OnUpdate(kCommandProperties, [this](platform::CmdUi& ui) {
        ui.Enable(editMode == kEditObjects && HasObjectPropertiesWindowFactory() &&
                  document.track.objects.Get(currentObject) != nullptr);
    });
    target.OnCommand(kCommandGroupProperties, [this] { OnGroupProperties(); });
    // Needs at least two selected objects; a single one is served by the Properties window.
    target.OnUpdate(kCommandGroupProperties, [this](platform::CmdUi& ui) {
        ui.Enable(editMode == kEditObjects && HasGroupPropertiesDialogFactory() && !ObjectPropertiesOpen() &&
                  GetSelectedObjects().size() >= 2);
    });
    // Shows the Models window from the popup, in every mode.
    target.OnCommand(kCommandDisplayModelsBox, [this] { OnDisplayModelsBox(); });
    target.OnUpdate(kCommandDisplayModelsBox, [](platform::CmdUi& ui) { ui.Enable(true); });
    // And the Patterns window from the texture popup.
    target.OnCommand(kCommandDisplayPatternsBox, [this] { OnDisplayPatternsBox(); });
    target.OnUpdate(kCommandDisplayPatternsBox,
                    [](platform::CmdUi& ui) { ui.Enable(ToolWindows().patterns != nullptr); });
    return target;
}

// ---------------------------------------------------------------------------
// Insert, copy, paste

bool COrmelView::PickGroundForObject(QPoint point, GroundPoint& ground)
{
    FixedPoint3 world;
    // Starts at zero, so a pick that writes no fractions places the object on whole units.
    std::array<int, 3> fraction{};
    if (PickTerrainTriangle(point.x(), point.y(), &world, &fraction) < 0)
        return false;
    // Picked points are relative to the camera cell; the OpenGL pick gives the
    // fractions, the software pick lands on whole units.
    ground.x = cameraCellX * 64 + world.x;
    // The pick's second horizontal axis, y, is the track's z. A cell is 64 units wide: cell 10
    // with a picked y of 20 gives z = 10 * 64 + 20 = 660.
    ground.z = cameraCellY * 64 + world.y;
    // Passed on in the pick's own scale. OnMouseMove divides the same value by 3 to get an
    // object's y, so the two must not be mixed.
    ground.height = world.z;
    ground.xFraction = static_cast<int16_t>(fraction[0]);
    ground.zFraction = static_cast<int16_t>(fraction[1]);
    return true;
}

// Places a new object on the ground at commandPoint. It returns no result: success shows only in a
// current object and a higher object count, which is what OnPasteObject checks.
void COrmelView::OnInsertObject()
{
    if (ObjectPropertiesOpen())
        return;
    // Cleared before the steps that can fail, so after a full track or a missed pick no object is
    // current, and a caller cannot mistake the old one for the new.
    currentObject = -1;
    ClearObjectSelection();
    if (ViewOnlyMode())
        return;
    CTrackPOD& track = document.track;
    if (const auto full = ObjectCapacityMessage(track)) {
        platform::ShowMessage(this, *full, "", platform::MB_OK);
        return;
    }
    GroundPoint ground;
    // OnObjectContextMenu stores the click in commandPoint before the command runs. A point with
    // no ground under it ends the command without a message.
    if (!PickGroundForObject(commandPoint, ground))
        return;
    // A negative slot means nothing was placed, so the modified flag is left alone.
    const int slot = PlaceNewObject(track, ground);
    if (slot < 0)
        return;
    currentObject = slot;
    document.SetModifiedFlag();
    Redraw();
}

void COrmelView::OnCopyObject()
{
    if (ViewOnlyMode())
        return;
    const TrackObject* object = document.track.objects.Get(currentObject);
    if (!object)
        return;
    // Made only once there is an object to copy, because a clipboard that exists enables Paste.
    // Later copies reuse it.
    if (!objectClipboard)
        objectClipboard = std::make_unique<::ObjectClipboard>();
    CopyObjectToClipboard(document.track, *object, *objectClipboard);
}

// Loads a named model into the track and brings textures, meshes and the Models window up to date.
// It shows its own message on failure, so callers need only the result.
bool COrmelView::LoadModelForPaste(const std::string& objectModelName)
{
    CTrackPOD& track = document.track;
    std::string report;
    const long slot = trackart::LoadNamedModel(track, StoredModelNameFor(objectModelName),
                                               Settings().modelsFolder, Settings().artFolder, report);
    if (slot < 0) {
        platform::ShowMessage(this, PasteModelNotFoundMessage(objectModelName), kPasteObjectCaption,
                              platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    // The new model's textures join the model list; then every model without a mesh gets one.
    RebuildTextures();
    // Models that already have a mesh are skipped. This runs after RebuildTextures, so the new
    // mesh is built when the model's textures are already in the list.
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (CTrackModel* model = track.models.Get(i); model && !model->displayMesh)
            BuildModelMesh(*model);
    // Has to follow the loop, so that the new model's mesh exists when the meshes are bound again.
    RebindMeshes();
    if (textureLinks.trackChanged)
        textureLinks.trackChanged();
    RefillModelsWindow();
    // Textures that were not found got placeholders, as after opening a project.
    if (!report.empty())
        platform::ShowMessage(this, report, "Error loading model(s)", platform::MB_OK);
    // Missing textures do not count as failure: the model is in the track and the paste can go on.
    return true;
}

// Works in stages: check that the model can be had, place a plain object through OnInsertObject,
// load the model, then write the copied properties onto the new object. Placing comes before
// loading, so a paste that finds no ground adds no model to the track.
void COrmelView::OnPasteObject()
{
    if (ViewOnlyMode() || ObjectPropertiesOpen() || !objectClipboard)
        return;
    CTrackPOD& track = document.track;
    // The copied object names its model; one this track lacks comes from the
    // Models folder, and without it nothing is pasted.
    const std::string modelName = ShownModelName(objectClipboard->object);
    // Decided once, before anything changes, since it controls both the refusals below and the
    // later load.
    const bool loadModel = ClipboardModelMissing(track, *objectClipboard);
    if (loadModel) {
        // Both refusals are settled before OnInsertObject runs, so a refused paste places nothing
        // and keeps the current selection.
        std::optional<std::string> refusal;
        if (track.models.FirstFree() < 0)
            refusal = PasteModelTableFullMessage(modelName);
        else if (!trackart::FindModelFile(track, Settings().modelsFolder, StoredModelNameFor(modelName)))
            refusal = PasteModelNotFoundMessage(modelName);
        if (refusal) {
            platform::ShowMessage(this, *refusal, kPasteObjectCaption,
                                  platform::MB_OK | platform::MB_ICONINFORMATION);
            return;
        }
    }
    // The count is the evidence that an object was placed: 12 before must be 13 after, with a live
    // current object. Otherwise the paste stops.
    const int before = CountObjects(track);
    // Saved here because OnInsertObject sets the modified flag, and backing out below has to
    // restore the earlier state.
    const bool wasModified = document.modified;
    OnInsertObject();
    if (CountObjects(track) != before + 1 || !track.objects.Get(currentObject))
        return;
    // LoadModelForPaste runs only when the model is missing; loaded therefore stays false when the
    // track already had it.
    const bool loaded = loadModel && LoadModelForPaste(modelName);
    // Stays empty when a needed model failed to load, which leads to the removal of the placed
    // object below.
    std::optional<TrackObject> pasted;
    if (!loadModel || loaded)
        pasted = ClipboardObjectFor(track, *objectClipboard);
    // A Top-Crush's base comes in with its cab, as the pickers bring both:
    // a base this track lacks is loaded from the Models folder when it is there.
    if (const TrackObject& copied = objectClipboard->object;
        pasted && copied.type == kObjectTopCrush && !copied.GetCabModelName().empty() &&
        !copied.GetModelName().empty() && track.FindModel(copied.GetModelName()) < 0 &&
        track.models.FirstFree() >= 0 &&
        trackart::FindModelFile(track, Settings().modelsFolder, StoredModelNameFor(copied.GetModelName())))
        LoadModelForPaste(copied.GetModelName());
    if (!pasted) {
        // The model could not be had after all: the object placed for it goes again.
        const int slot = currentObject;
        DeleteObjects(track, std::span<const int>(&slot, 1));
        currentObject = -1;
        // An unmodified document becomes unmodified again, unless a model was loaded: that model
        // stays in the track even though the object is gone, and so counts as a change.
        document.SetModifiedFlag(wasModified || loaded);
        Redraw();
        return;
    }
    // Taken after the insertion, so its current object is the one just placed and not the one
    // selected before the paste.
    ObjectSelectionRef selection = ObjectSelectionState();
    const PasteResult result = PasteObjectProperties(track, selection, *pasted);
    for (const std::string& message : result.messages)
        platform::ShowMessage(this, message, "", platform::MB_OK);
    // No modified flag is set here, because OnInsertObject has already set it.
    Redraw();
}

// ---------------------------------------------------------------------------
// Delete and Set Type

void COrmelView::OnDeleteObjects()
{
    if (ViewOnlyMode() || ObjectPropertiesOpen())
        return;
    // Held in a local list, since the selection itself is cleared after the deletion.
    const std::vector<int> slots = GetSelectedObjects();
    if (slots.empty())
        return;
    // One object goes without a question. For two or more the second button, No, is the default,
    // so pressing Enter by habit deletes nothing.
    if (slots.size() >= 2 &&
        platform::ShowMessage(this, DeleteObjectsQuestion(int(slots.size())), "Delete Objects",
                              platform::MB_YESNO | platform::MB_DEFBUTTON2 | platform::MB_ICONQUESTION) !=
            platform::IDYES)
        return;
    DeleteObjects(document.track, slots);
    // The current slot and the selection marks would otherwise still point at slots that were just
    // emptied.
    currentObject = -1;
    ClearObjectSelection();
    document.SetModifiedFlag();
    Redraw();
}

// Takes a type index, not a command id. The leading :: is needed because this member has the same
// name as the track's function and would otherwise call itself by name.
int COrmelView::SetTypeOfObjects(int index, std::span<const int> slots, std::string& message)
{
    ObjectSelectionRef selection = ObjectSelectionState();
    return ::SetTypeOfObjects(document.track, selection, index, slots, message);
}

void COrmelView::OnSetObjectType(int command)
{
    if (ViewOnlyMode() || ObjectPropertiesOpen())
        return;
    const std::vector<int> slots = GetSelectedObjects();
    if (slots.empty())
        return;
    std::string message;
    // A negative result ends the command before the modified flag is set. A message can also come
    // with success, and is then shown before the redraw.
    if (SetTypeOfObjects(command - kCommandSetTypeFirst, slots, message) < 0)
        return;
    if (!message.empty())
        platform::ShowMessage(this, message, "Set Type", platform::MB_OK | platform::MB_ICONINFORMATION);
    document.SetModifiedFlag();
    Redraw();
}

// Passes the selection along with the track, and returns the track function's result. This wrapper
// neither marks the document modified nor redraws; the same holds for ClearCheckpointRoles.
int COrmelView::RenumberCheckpoints(bool numberEachBox)
{
    ObjectSelectionRef selection = ObjectSelectionState();
    return ::RenumberCheckpoints(document.track, &selection, numberEachBox);
}

int COrmelView::CountDistinctCheckpoints() const
{
    return ::CountDistinctCheckpoints(document.track);
}

void COrmelView::ClearCheckpointRoles()
{
    ObjectSelectionRef selection = ObjectSelectionState();
    ::ClearCheckpointRoles(document.track, selection);
}

// ---------------------------------------------------------------------------
// The object popup

void COrmelView::FillObjectMenu(QMenu& popup)
{
    // Insert, Delete, Copy and Paste are added unconditionally, and OnObjectContextMenu uses them
    // without a null check. Making one of them optional needs a check there.
    AddItem(popup, kCommandInsert, "Insert");
    AddItem(popup, kCommandDelete, "Delete");
    if (HasObjectPropertiesWindowFactory())
        AddItem(popup, kCommandProperties, "Properties\tEnter");
    if (HasGroupPropertiesDialogFactory())
        AddItem(popup, kCommandGroupProperties, "Group &Properties...");
    popup.addSeparator();
    QMenu* types = popup.addMenu(QStringLiteral("Set &Type"));
    types->setObjectName(QStringLiteral("SetType"));
    // More than a filler: BuildObjectMenu recognises the submenu by the id of its first entry, and
    // would pass over an empty one.
    AddItem(*types, kCommandSetTypeFirst, "(types)");
    popup.addSeparator();
    AddItem(popup, kCommandCopyObject, "Copy Object");
    // The text after the tab is only displayed as a shortcut hint; it does not bind the key.
    AddItem(popup, kCommandPasteObject, "Paste Object\tCtrl+V");
    popup.addSeparator();
    AddItem(popup, kCommandDisplayModelsBox, "Display Models Box");
}

// Fits a popup already filled by FillObjectMenu to the selection: type names, the tick on a shared
// type, and captions with the object count.
void COrmelView::BuildObjectMenu(QMenu& popup, int selectedCount)
{
    CTrackPOD& track = document.track;
    // Stays -1 unless the selected objects all share a type: indices 4, 4, 4 give 4, while 4, 4, 7
    // give -1 and no tick.
    int commonType = -1;
    if (selectedCount > 0) {
        const std::vector<int> slots = GetSelectedObjects();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Relies on GetSelectedObjects listing only slots that hold an object, as the result
            // of Get is used directly.
            const int index = ObjectTypeToIndex(track.objects.Get(slots[i])->type);
            if (i == 0)
                commonType = index;
            else if (index != commonType) {
                commonType = -1;
                break;
            }
        }
    }

    QMenu* types = nullptr;
    QAction* typesItem = nullptr;
    // The submenu is found by its first entry's id and not by its caption, because the caption is
    // rewritten below with the number of objects.
    for (QAction* action : popup.actions())
        if (QMenu* sub = action->menu(); sub && !sub->actions().isEmpty() &&
                                         sub->actions().front()->data().toInt() == kCommandSetTypeFirst) {
            types = sub;
            typesItem = action;
            break;
        }
    if (types) {
        const std::vector<std::string> names = LoadObjectTypeNames();
        // The names are filled in only while the placeholder stands alone, so a second call on the
        // same popup does not add them twice. With fewer than two names the placeholder stays.
        if (types->actions().size() == 1 && names.size() > 1) {
            QAction* placeholder = types->actions().front();
            types->removeAction(placeholder);
            delete placeholder;
            for (int i = 0; i < int(names.size()) && i < kSetTypeMenuLimit; ++i)
                AddItem(*types, kCommandSetTypeFirst + i, names[std::size_t(i)].c_str())->setCheckable(true);
        }
        // Entries were added in index order, so the position in the list is the type index. A
        // common type of -1 matches no position and clears earlier ticks.
        const QList<QAction*> items = types->actions();
        for (int i = 0; i < items.size(); ++i) {
            items[i]->setCheckable(true);
            items[i]->setChecked(i == commonType);
        }
        // The caption counts objects from two upward. With one object the item is enabled under
        // its plain caption, with none it is greyed.
        if (selectedCount < 2) {
            typesItem->setText(QStringLiteral("Set &Type"));
            typesItem->setEnabled(selectedCount != 0 && !ObjectPropertiesOpen());
        } else {
            typesItem->setText(QStringLiteral("Set &Type of %1 Objects").arg(selectedCount));
            typesItem->setEnabled(!ObjectPropertiesOpen());
        }
    }
    if (QAction* remove = FindItem(popup, kCommandDelete))
        remove->setText(selectedCount < 2 ? QStringLiteral("Delete")
                                          : QStringLiteral("Delete %1 Objects").arg(selectedCount));
    if (QAction* group = FindItem(popup, kCommandGroupProperties)) {
        group->setText(selectedCount < 2
                           ? QStringLiteral("Group &Properties...")
                           : QStringLiteral("Group &Properties of %1 Objects...").arg(selectedCount));
        group->setEnabled(selectedCount >= 2 && !ObjectPropertiesOpen());
    }
}

void COrmelView::OnObjectContextMenu(QPoint point, QPoint globalPoint)
{
    if (ViewOnlyMode())
        return;
    // Stored before the popup opens, because Insert and Paste place their object at this point
    // once chosen.
    commandPoint = point;
    if (editMode != kEditObjects)
        return;
    // With the Properties window open its object stays current, so the click picks nothing new.
    if (!ObjectPropertiesOpen()) {
        const int slot = PickObjectAt(point.x(), point.y());
        currentObject = document.track.objects.Get(slot) ? slot : -1;
        ReDisplay();
    }
    QMenu popup(this);
    popup.setObjectName(QStringLiteral("ObjectMenu"));
    FillObjectMenu(popup);
    // The selection is counted after the pick above, so captions and ticks fit the object under
    // the click.
    BuildObjectMenu(popup, int(GetSelectedObjects().size()));
    const bool hasCurrent = document.track.objects.Get(currentObject) != nullptr;
    const bool windowOpen = ObjectPropertiesOpen();
    // These states are set by hand before the popup is shown; the update callbacks in
    // ObjectCommands are not consulted for them here. A changed rule has to be changed in both
    // places.
    FindItem(popup, kCommandInsert)->setEnabled(!windowOpen);
    FindItem(popup, kCommandDelete)->setEnabled(hasCurrent && !windowOpen);
    FindItem(popup, kCommandCopyObject)->setEnabled(hasCurrent);
    FindItem(popup, kCommandPasteObject)->setEnabled(objectClipboard && !windowOpen);
    if (QAction* properties = FindItem(popup, kCommandProperties))
        properties->setEnabled(hasCurrent && !windowOpen);
    // Blocks until the menu closes and gives null when it is dismissed. The chosen action belongs
    // to the local popup, so it is used before this function returns.
    QAction* chosen = popup.exec(globalPoint);
    if (chosen && chosen->isEnabled() && chosen->data().isValid())
        ObjectCommands().RunCommand(chosen->data().toInt());
}

// ---------------------------------------------------------------------------
// Models

void COrmelView::ApplyModelToSelection(int modelSlot)
{
    if (ViewOnlyMode())
        return;
    const ApplyModelResult result = ApplyModelToObjects(document.track, modelSlot, GetSelectedObjects());
    // Applied and changed are separate results: a model that was applied without changing anything
    // still redraws and may show its message, but does not mark the document modified.
    if (!result.applied)
        return;
    if (result.changed)
        document.SetModifiedFlag();
    Redraw();
    if (!result.message.empty())
        platform::ShowMessage(this, result.message, "Apply Model",
                              platform::MB_OK | platform::MB_ICONINFORMATION);
}

// The value carries three requests: a plain slot removes that model, a slot with the top bit set
// removes its objects too, and kModelSlots or more purges the unused models.
void COrmelView::RemoveModels(int value)
{
    CTrackPOD& track = document.track;
    // A model the vegetation plants is removed only when the user agrees.
    auto mayRemove = [&](int slot) {
        // The tests run left to right, so the question appears only for a model that exists and is
        // used by the vegetation.
        return !track.models.Get(slot) || !VegetationUsesModelSlot(track, slot) ||
               platform::ShowMessage(
                   this,
                   "The vegetation uses this model.\nIf you remove it, its trees and grass are "
                   "skipped until you plant them again.\n\nRemove it anyway?",
                   "Remove Model", platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES;
    };
    std::vector<int> remove;
    bool deleteObjects = false;
    // The comparison is signed: a value with the top bit set is negative, and so lands in this
    // branch and not in the purge.
    if (value < CTrackPOD::kModelSlots) {
        // The top bit asks for the objects that use the model to go too.
        deleteObjects = value < 0;
        // Strips the request bit. For slot 5 with its objects the value is 0x80000005; masked, it
        // is 5 again.
        const int slot = int(uint32_t(value) & 0x7FFFFFFFu);
        if (slot < CTrackPOD::kModelSlots) {
            if (!mayRemove(slot))
                return;
            remove.push_back(slot);
        }
    } else {
        // A purge leaves deleteObjects false, so it asks for no objects to be removed.
        remove = FindUnusedModels(track);
        if (remove.empty()) {
            platform::ShowMessage(this, "There are no unused models.", "Purge Models", platform::MB_OK);
            return;
        }
        const std::string question =
            "There are " + std::to_string(remove.size()) + " unused models.\nGo ahead and remove them?";
        if (platform::ShowMessage(this, question, "Purge Models",
                                  platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
            return;
    }
    // Handed to the track's removal code, which leaves the freeing of meshes to the view. The
    // pointer is cleared because LoadModelForPaste takes a null mesh as the sign that one must be
    // built.
    auto dropMesh = [this](CTrackModel& model) {
        DeleteModelMesh(model.displayMesh);
        model.displayMesh = nullptr;
    };
    // Must come before the loop below, which tests each remaining model against what the track
    // still holds.
    RemoveModelsFromTrack(track, remove, deleteObjects, dropMesh);
    // A model drawn with a removed model's vertices (a keyframed cab whose
    // first frame went) is drawn again from what the track still holds.
    for (long i = 0; i < CTrackPOD::kModelSlots; ++i)
        if (CTrackModel* model = track.models.Get(i); model && MeshSourceGone(track, *model))
            BuildModelMesh(*model);
    // Objects that went with their model are no longer current or selected.
    if (!track.objects.Get(currentObject))
        currentObject = -1;
    // Only slots whose object is gone are deselected; the other selected objects stay selected,
    // whereas OnDeleteObjects clears the whole selection.
    for (std::size_t i = 0; i < objectSelected.size(); ++i)
        if (objectSelected[i] && !track.objects.Get(long(i)))
            SelectObject(int(i), false);
    // Follows the correction of currentObject and the selection, and closes a stale window before
    // the refresh.
    CloseStaleObjectWindow();
    RefreshObjectPropertiesWindow();
    document.SetModifiedFlag();
    Redraw();
}

// ---------------------------------------------------------------------------
// Sounds

int COrmelView::SetObjectSound(TrackObject& object, int kind, std::string_view name, std::string_view path,
                               bool quiet)
{
    // The stock-name test goes in as a callback, so the track's function can ask about a name
    // without knowing the application's tables.
    const SoundChange change =
        ::SetObjectSound(document.track, object, kind, name, path, quiet,
                         [](std::string_view sound) { return IsStockSoundName(sound); });
    if (!change.message.empty())
        platform::ShowMessage(this, change.message, "", platform::MB_OK);
    // The result goes back unchanged; marking the document modified is not done here.
    return change.result;
}

// The owner is the window a message appears over, so a dialog can pass itself; with null the view
// is used.
int COrmelView::AddSound(std::string_view name, int kind, std::string_view path, QWidget* owner)
{
    std::string message;
    const int result = AddSoundFile(document.track, name, kind, path, message);
    if (!message.empty())
        platform::ShowMessage(owner ? owner : this, message, "", platform::MB_OK);
    return result;
}
