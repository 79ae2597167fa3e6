// The view's object commands inside the running program: insert and paste
// under the clicked point, delete with its question, Set Type through the
// command route, the object popup's labels and checks, and models applied,
// removed and purged through the Models window's notifications.

#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/RunningApp.h"
#include "platform/ui/Messages.h"
#include "support/ScriptedPrompts.h"
#include "view/OrmelView.h"
#include "view/ViewAppFixture.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A point in the lower half of the 640 x 480 frame: the ground before the camera.
const QPoint kGroundPoint(320, 440);

// Puts the view into the object mode for each test and offers helpers that fill object slots, run
// commands by id and look up popup items.
class ObjectCommandsTest : public ViewAppFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartView("ormel-object-commands-"));
        app->Frame()->PostViewSetting(14, kEditObjects);
        // The setting is posted, not applied at once, so the queue is emptied here; without that
        // the mode check below could run before the view had received it.
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(view->GetEditMode(), kEditObjects);
        view->Redraw();
    }
    // Puts an object straight into a slot, past the commands' limits and messages, so a test can
    // also build a track that is already over a limit. The track owns the object; the returned
    // reference is good until the slot is emptied or filled again.
    TrackObject& Add(long slot, int type = kObjectDefault)
    {
        auto object = std::make_unique<TrackObject>();
        object->type = type;
        TrackObject& ref = *object;
        Track().objects.Set(slot, std::move(object));
        return ref;
    }
    // Sends the id through the frame's router and then delivers posted events, so that whatever
    // the command posts has taken effect before the caller checks. The result is the router's own
    // answer, taken before those events run.
    bool Execute(int id)
    {
        const bool ran = app->Frame()->Router().Execute(id);
        QCoreApplication::sendPostedEvents();
        return ran;
    }
    // Separators are left out, so a position in the result counts real entries. The title of a
    // sub-menu is one of them, but not the items inside it.
    static std::vector<std::string> Texts(const QMenu& menu)
    {
        std::vector<std::string> texts;
        for (const QAction* action : menu.actions())
            if (!action->isSeparator())
                texts.push_back(action->text().toStdString());
        return texts;
    }
    // Searches one level: a sub-menu's title is passed over, and to find an item inside it the
    // sub-menu itself must be passed in. Null when no item carries the id.
    static QAction* Item(const QMenu& menu, int id)
    {
        for (QAction* action : menu.actions())
            if (action->data().toInt() == id && !action->menu())
                return action;
        return nullptr;
    }
    // Finds the type list by its having a sub-menu and not by its label, because the label changes
    // with the number of selected objects.
    static QAction* TypesItem(const QMenu& menu)
    {
        for (QAction* action : menu.actions())
            if (action->menu())
                return action;
        return nullptr;
    }
};

} // namespace

TEST_F(ObjectCommandsTest, InsertPlacesADefaultObjectOnTheGroundUnderThePoint)
{
    // Flat 8-bit ground at 40 steps, as the view's meshes show it.
    CTerrainGrid& terrain = Track().terrain;
    // With one height everywhere, the expected y is 40 wherever exactly the clicked point meets
    // the ground.
    std::fill_n(terrain.GetHeights8(), std::size_t(terrain.GetCells()) * terrain.GetCells(), uint8_t(40));
    // The heights were written directly into the grid, so the view is updated and redrawn before a
    // point is picked on them.
    view->OnUpdate();
    view->Redraw();
    ASSERT_GE(view->PickTerrainTriangle(kGroundPoint.x(), kGroundPoint.y(), nullptr), 0);
    Add(0);
    view->SelectObject(0, true);
    doc->SetModifiedFlag(false);
    view->SetCommandPoint(kGroundPoint);
    EXPECT_TRUE(Execute(32811));
    // Slot 0 is taken, so the new object lands in slot 1 and becomes the current one.
    ASSERT_EQ(view->CurrentObject(), 1);
    const TrackObject* object = Track().objects.Get(1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->type, kObjectDefault);
    // The object stands on the ground under it, near the camera's cell.
    EXPECT_EQ(object->y, 40);
    EXPECT_LT(std::abs(object->x - view->CameraX()), 64 * 64);
    EXPECT_LT(std::abs(object->z - view->CameraY()), 64 * 64);
    EXPECT_FALSE(view->IsObjectSelected(0));
    EXPECT_TRUE(doc->modified);

    // No ground under the point: nothing, and no message.
    platform::ScriptedPrompts prompts;
    view->SetCommandPoint(QPoint(320, 2));
    view->OnInsertObject();
    // The current object is given up even though nothing was inserted; the track still holds the
    // two objects from before.
    EXPECT_EQ(view->CurrentObject(), -1);
    EXPECT_EQ(Track().objects.CountFilled(), 2u);
    EXPECT_TRUE(prompts.History().empty());

    // A full classic track says so.
    for (long i = 2; i < CTrackPOD::kClassicObjectLimit; ++i)
        Add(i);
    // Slots 0 to 4095 are full now. The point is back on the ground, so the limit is the one thing
    // left to refuse the insert.
    view->SetCommandPoint(kGroundPoint);
    prompts.Expect("Ormel", platform::IDOK);
    view->OnInsertObject();
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].text, "This track holds at most 4096 objects.");
    EXPECT_EQ(Track().objects.CountFilled(), std::size_t(CTrackPOD::kClassicObjectLimit));

    // In view-only mode only the selection goes.
    Track().objects.Set(5, nullptr);
    // Slot 5 is free again and the point still lies on the ground, so neither the limit nor a
    // missed pick can explain why the slot stays empty below.
    view->SetCurrentObject(6);
    ViewOnlyMode() = true;
    view->OnInsertObject();
    EXPECT_EQ(view->CurrentObject(), -1);
    EXPECT_EQ(Track().objects.Get(5), nullptr);
}

TEST_F(ObjectCommandsTest, CopyAndPasteWithTheTypeLimit)
{
    platform::ScriptedPrompts prompts;
    view->SetCommandPoint(kGroundPoint);
    // Nothing to paste yet: the command is greyed.
    EXPECT_FALSE(app->Frame()->Router().Query(32855).enabled);
    // These fill the track exactly to the limit of 100 lights, so the one pasted later is the
    // first over it.
    for (int i = 0; i < 100; ++i)
        Add(i, kObjectLight).light.radius = 20.0f;
    view->SetCurrentObject(3);
    // Copy takes the current object, slot 3; no object was selected by a separate call.
    EXPECT_TRUE(Execute(32854));
    ASSERT_NE(view->ObjectClipboard(), nullptr);
    EXPECT_EQ(view->ObjectClipboard()->type, kObjectLight);
    EXPECT_TRUE(app->Frame()->Router().Query(32855).enabled);

    prompts.Expect("Ormel", platform::IDOK);
    EXPECT_TRUE(Execute(32855));
    ASSERT_EQ(view->CurrentObject(), 100);
    const TrackObject* pasted = Track().objects.Get(100);
    ASSERT_NE(pasted, nullptr);
    // The 101st light stays as a Default object after the message.
    EXPECT_EQ(pasted->type, kObjectDefault);
    // The type falls back to Default, but the copied light data stays in the object.
    EXPECT_EQ(pasted->light.radius, 20.0f);
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].text, "Max. 100 Lights!");
    EXPECT_EQ(prompts.History()[0].style, platform::MB_OK);

    // Without ground under the point the paste stops silently.
    view->SetCommandPoint(QPoint(320, 2));
    view->OnPasteObject();
    EXPECT_EQ(Track().objects.CountFilled(), 101u);
    EXPECT_EQ(prompts.History().size(), 1u);
}

TEST_F(ObjectCommandsTest, DeleteAsksOnlyForTwoOrMore)
{
    Add(0);
    Add(1);
    Add(2);
    view->SetCurrentObject(1);
    // One object goes without a question, by the Delete key too.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(Track().objects.Get(1), nullptr);
    EXPECT_EQ(view->CurrentObject(), -1);

    platform::ScriptedPrompts prompts;
    // The answer is No, so both objects must survive the command.
    prompts.Expect("Delete Objects", platform::IDNO,
                   "Delete the 2 selected objects?\n\nThis cannot be undone.");
    view->SetCurrentObject(0);
    view->SelectObject(0, true);
    view->SelectObject(2, true);
    EXPECT_TRUE(Execute(32810));
    EXPECT_NE(Track().objects.Get(0), nullptr);
    EXPECT_NE(Track().objects.Get(2), nullptr);
    ASSERT_EQ(prompts.History().size(), 1u);
    // The second button, No, is the default, so pressing Enter at the question keeps the objects.
    EXPECT_EQ(prompts.History()[0].style,
              platform::MB_YESNO | platform::MB_DEFBUTTON2 | platform::MB_ICONQUESTION);

    // The No left the selection as it was, so the same command asks about the same two objects
    // again.
    prompts.Expect("Delete Objects", platform::IDYES);
    EXPECT_TRUE(Execute(32810));
    EXPECT_EQ(Track().objects.CountFilled(), 0u);
    EXPECT_FALSE(view->IsObjectSelected(2));
}

TEST_F(ObjectCommandsTest, SetTypeThroughTheRouteReportsWhatWasLeft)
{
    platform::ScriptedPrompts prompts;
    // 99 Fog objects are already over the limit of 64, which Add does not check. No place is left
    // for either selected object, hence "2 of the 2" in the message.
    for (int i = 0; i < 99; ++i)
        Add(i, kObjectFog);
    Add(200);
    Add(201);
    view->SetCurrentObject(200);
    view->SelectObject(200, true);
    view->SelectObject(201, true);
    prompts.Expect("Set Type", platform::IDOK);
    // A type's command id is 32910 plus its place in the type list, so this is 32924 and
    // Checkpoint below is 32916.
    EXPECT_TRUE(Execute(32910 + 14)); // Fog: 64 at most
    EXPECT_EQ(Track().objects.Get(200)->type, kObjectDefault);
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].caption, "Set Type");
    EXPECT_EQ(prompts.History()[0].style, platform::MB_OK | platform::MB_ICONINFORMATION);
    EXPECT_EQ(prompts.History()[0].text,
              "2 of the 2 selected objects were left as they were: a track can have at most 64 of type Fog.");

    EXPECT_TRUE(Execute(32910 + 6)); // Checkpoint
    // Still the one message from the Fog attempt: a change that leaves no object out says nothing.
    EXPECT_EQ(prompts.History().size(), 1u);
    // Both are checkpoints now, renumbered and still selected.
    const std::vector<int> selected = view->GetSelectedObjects();
    ASSERT_EQ(selected.size(), 2u);
    // The slots come from the view's selection and not from the numbers 200 and 201, so the check
    // does not depend on where the objects sit after the change.
    for (int slot : selected)
        EXPECT_EQ(Track().objects.Get(slot)->type, kObjectCheckpoint);
    EXPECT_EQ(Track().objects.Get(selected[0])->checkpointNumber, 0);
    EXPECT_EQ(Track().objects.Get(selected[1])->checkpointNumber, 1);

    // Outside the object mode the range is greyed.
    app->Frame()->PostViewSetting(14, kEditTerrain);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(app->Frame()->Router().Query(32910).enabled);
}

TEST_F(ObjectCommandsTest, ObjectMenuLabelsAndTypeChecks)
{
    QMenu popup;
    view->FillObjectMenu(popup);
    // FillObjectMenu makes the items; BuildObjectMenu then sets labels, checks and greying for the
    // given number of selected objects, and can be run again on the same menu.
    view->BuildObjectMenu(popup, 0);
    EXPECT_EQ(Texts(popup), (std::vector<std::string>{"Insert", "Delete", "Set &Type", "Copy Object",
                                                      "Paste Object\tCtrl+V", "Display Models Box"}));
    QAction* types = TypesItem(popup);
    ASSERT_NE(types, nullptr);
    EXPECT_FALSE(types->isEnabled());
    const std::vector<std::string> names = Texts(*types->menu());
    // 17 types take the ids 32910 to 32926, the last being Top-Crush.
    ASSERT_EQ(names.size(), 17u);
    EXPECT_EQ(names[0], "Default");
    EXPECT_EQ(names[15], "Ramp");
    EXPECT_EQ(names[16], "Top-Crush");
    EXPECT_EQ(Item(*types->menu(), 32910 + 16)->text(), "Top-Crush");

    // Two Lights: one check on Light, the count in the labels.
    Add(4, kObjectLight);
    Add(9, kObjectLight);
    view->SetCurrentObject(4);
    view->SelectObject(4, true);
    view->SelectObject(9, true);
    view->BuildObjectMenu(popup, 2);
    EXPECT_EQ(types->text(), "Set &Type of 2 Objects");
    EXPECT_TRUE(types->isEnabled());
    EXPECT_EQ(Item(popup, 32810)->text(), "Delete 2 Objects");
    int checked = -1, checks = 0;
    const QList<QAction*> items = types->menu()->actions();
    for (int i = 0; i < items.size(); ++i)
        if (items[i]->isChecked()) {
            checked = i;
            ++checks;
        }
    EXPECT_EQ(checks, 1);
    // Light is at position 12 of the list, so its id is 32922.
    EXPECT_EQ(checked, 12);
    // The sub-menu is filled once.
    EXPECT_EQ(types->menu()->actions().size(), 17);

    // Mixed types: no check.
    Track().objects.Get(9)->type = kObjectRamp;
    // Slot 4 is a Light and slot 9 now a Ramp, so the selection has no common type to mark.
    view->BuildObjectMenu(popup, 2);
    for (const QAction* item : types->menu()->actions())
        EXPECT_FALSE(item->isChecked());
    // Both objects are still selected, but the count passed in is 1, and the labels follow that
    // count.
    view->BuildObjectMenu(popup, 1);
    EXPECT_EQ(types->text(), "Set &Type");
    EXPECT_TRUE(types->isEnabled());
    EXPECT_EQ(Item(popup, 32810)->text(), "Delete");
}

TEST_F(ObjectCommandsTest, ModelsAppliedRemovedAndPurgedByNotification)
{
    platform::ScriptedPrompts prompts;
    auto model = std::make_unique<CTrackModel>();
    model->Reset("MODELS\\HOUSE.BIN");
    model->SetBase(-31 - 256);
    Track().models.Set(5, std::move(model));
    // A borrowed pointer: the track owns the model, so it may be used only until the model is
    // removed below.
    CTrackModel* house = Track().models.Get(5);
    Add(0, kObjectSign);
    Add(1, kObjectFog);
    view->SetCurrentObject(0);
    view->SelectObject(0, true);
    view->SelectObject(1, true);
    doc->SetModifiedFlag(false);
    prompts.Expect("Apply Model", platform::IDOK);
    // Notification 18 applies the model in the given slot to the selected objects. The Sign takes
    // it; the Fog object is left out and causes the message.
    Notify(18, 5);
    EXPECT_EQ(Track().objects.Get(0)->GetModel(), house);
    // The object reports the bare file name, without the folder the model was loaded under.
    EXPECT_EQ(Track().objects.Get(0)->GetModelName(), "HOUSE.BIN");
    EXPECT_EQ(Track().objects.Get(0)->heightAboveGround, 1);
    EXPECT_EQ(Track().objects.Get(1)->GetModel(), nullptr);
    EXPECT_TRUE(doc->modified);
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(prompts.History()[0].caption, "Apply Model");
    EXPECT_EQ(prompts.History()[0].text,
              "1 of the 2 selected objects were left as they were: Fog objects are model-less boxes.");

    // Removed with the top bit: the object that used it goes too.
    Notify(21, std::intptr_t(int32_t(0x80000000u | 5u)));
    EXPECT_EQ(Track().models.Get(5), nullptr);
    // The Sign used the model and is deleted with it, while the Fog object, which never took it,
    // stays.
    EXPECT_EQ(Track().objects.Get(0), nullptr);
    EXPECT_NE(Track().objects.Get(1), nullptr);
    EXPECT_EQ(view->CurrentObject(), -1);

    // Purge: nothing unused, then one unused model after the question.
    prompts.Expect("Purge Models", platform::IDOK);
    // Notification 21 removes the model in the given slot, but the value 4096 asks for a purge of
    // unused models instead. The only model is already gone, so there is nothing to purge.
    Notify(21, 4096);
    ASSERT_EQ(prompts.History().size(), 2u);
    EXPECT_EQ(prompts.History()[1].text, "There are no unused models.");
    auto spare = std::make_unique<CTrackModel>();
    spare->Reset("MODELS\\SPARE.BIN");
    Track().models.Set(7, std::move(spare));
    prompts.Expect("Purge Models", platform::IDNO, "There are 1 unused models.\nGo ahead and remove them?");
    // Answered No, so the spare model must still be in its slot.
    Notify(21, 4096);
    EXPECT_NE(Track().models.Get(7), nullptr);
    prompts.Expect("Purge Models", platform::IDYES);
    Notify(21, 4096);
    EXPECT_EQ(Track().models.Get(7), nullptr);

    // A model the vegetation plants asks first.
    auto pine = std::make_unique<CTrackModel>();
    pine->Reset("MODELS\\PINE.BIN");
    Track().models.Set(8, std::move(pine));
    VegetationSpecies species;
    // The species names its model by file name alone, while the model was set up with its folder.
    // No object uses this model, so the species is what brings up the question.
    species.name = "PINE.BIN";
    Track().vegetation.species.push_back(species);
    prompts.Expect("Remove Model", platform::IDNO);
    Notify(21, 8);
    EXPECT_NE(Track().models.Get(8), nullptr);
}

TEST_F(ObjectCommandsTest, SoundsRefusedForTheOtherUseSayWhy)
{
    platform::ScriptedPrompts prompts;
    auto entry = std::make_unique<SoundEntry>();
    entry->SetName("SOUND\\HUM.WAV");
    // Flag 1 marks the sound as continuous, as the refusal message below confirms.
    entry->flags = 1;
    Track().sounds.Set(0, std::move(entry));
    TrackObject& object = Add(0);
    prompts.Expect("Ormel", platform::IDOK);
    // The second argument picks the use, 0 for impact and 1 for continuous. A result of 0 means
    // refused, and the object keeps NULL.WAV.
    EXPECT_EQ(view->SetObjectSound(object, 0, "HUM.WAV", "", false), 0);
    EXPECT_EQ(object.GetImpactSound(), "NULL.WAV");
    ASSERT_EQ(prompts.History().size(), 1u);
    EXPECT_EQ(
        prompts.History()[0].text,
        "Impact sound already loaded as continuous sound.\nSounds can only be used as one or the other.");
    // The same file is accepted for the use it was loaded for.
    EXPECT_EQ(view->SetObjectSound(object, 1, "HUM.WAV", "", false), 1);
    EXPECT_EQ(object.GetContinuousSound(), "HUM.WAV");
    // No sound: "NULL.WAV", nothing loaded.
    EXPECT_EQ(view->SetObjectSound(object, 0, "", "", false), 1);
    EXPECT_EQ(object.GetImpactSound(), "NULL.WAV");
    EXPECT_EQ(prompts.History().size(), 1u);
}

TEST_F(ObjectCommandsTest, PropertyItemsAppearOnceTheirWindowsCanBeMade)
{
    QMenu plain;
    view->FillObjectMenu(plain);
    // With no factory set, FillObjectMenu leaves the property items out altogether instead of
    // greying them.
    EXPECT_EQ(Item(plain, 32806), nullptr);
    EXPECT_EQ(Item(plain, 32942), nullptr);
    EXPECT_FALSE(app->Frame()->Router().Query(32806).enabled);

    // Having a factory set is enough for the items to appear. These return null, which serves here
    // because the test never opens the windows.
    COrmelView::SetObjectPropertiesWindowFactory([] { return std::unique_ptr<ObjectPropertiesWindow>(); });
    COrmelView::SetGroupPropertiesDialogFactory([] { return std::unique_ptr<GroupPropertiesDialog>(); });
    QMenu popup;
    // A second menu is filled because the items are decided at filling time; the first was filled
    // before the factories were set.
    view->FillObjectMenu(popup);
    Add(2, kObjectSign);
    Add(3, kObjectSign);
    view->SetCurrentObject(2);
    view->BuildObjectMenu(popup, 1);
    ASSERT_NE(Item(popup, 32806), nullptr);
    EXPECT_EQ(Item(popup, 32806)->text(), "Properties\tEnter");
    ASSERT_NE(Item(popup, 32942), nullptr);
    EXPECT_EQ(Item(popup, 32942)->text(), "Group &Properties...");
    // Group properties need at least two objects: the item is there but greyed for one, and
    // enabled once two are selected.
    EXPECT_FALSE(Item(popup, 32942)->isEnabled());
    EXPECT_TRUE(app->Frame()->Router().Query(32806).enabled);
    EXPECT_FALSE(app->Frame()->Router().Query(32942).enabled);

    view->SelectObject(2, true);
    view->SelectObject(3, true);
    view->BuildObjectMenu(popup, 2);
    EXPECT_EQ(Item(popup, 32942)->text(), "Group &Properties of 2 Objects...");
    EXPECT_TRUE(Item(popup, 32942)->isEnabled());
    EXPECT_TRUE(app->Frame()->Router().Query(32942).enabled);
    // The factories are set through static functions and outlive this view, so they are cleared
    // for the tests that follow in the same process.
    COrmelView::SetObjectPropertiesWindowFactory(nullptr);
    COrmelView::SetGroupPropertiesDialogFactory(nullptr);
}
