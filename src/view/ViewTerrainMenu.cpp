// The lake and terrain commands in the view's command map with their menu
// states, and the lake items the terrain popup gains for the hovered cell.

#include "app/OrmelDoc.h"
#include "platform/NumberText.h"
#include "track/LakeCommands.h"
#include "view/OrmelView.h"

#include <QMenu>
#include <string>

namespace {

// Binds the terrain and lake command ids to the view's handlers and menu states, and builds the
// lake part of the terrain popup. AppendLakeItems keeps the hovered cell as the context cell, and
// its items send their ids back through the command map, so RegisterTerrainCommands must have run
// before an item can act. Adding a seed uses a block of ids, one per possible lake, which ends at
// this constant.
constexpr int kAddSeedToLakeLast = COrmelView::kAddSeedToLakeFirst + CLakeSet::kMaxLakes - 1;

// "Lake %d - %.2f ft" on version-6 tracks, "Lake %d - %g" (terrain steps) otherwise.
std::string AddSeedItemText(int lake, int32_t waterHeight, bool version6)
{
    // Lakes are counted from 0 inside and from 1 in the menu.
    const std::string number = "Lake " + std::to_string(lake + 1) + " - ";
    // The stored height counts half feet here: 25 reads "12.50 ft".
    if (version6)
        return number + platform::FormatFixed(waterHeight * 0.5, 2) + " ft";
    // Four stored units make one terrain step, so 10 reads as 2.5.
    return number + FormatLakeNumber(waterHeight * 0.25);
}

} // namespace

// The update handlers read the track each time they run, so menu states follow the current
// document. The lake commands get none here; AppendLakeItems decides which of them to offer.
void COrmelView::RegisterTerrainCommands()
{
    commands.OnCommand(kCreateLakeCommand, [this] { OnCreateLake(); });
    commands.OnCommand(kEditLakeCommand, [this] { OnEditLake(); });
    commands.OnCommand(kDeleteLakeCommand, [this] { OnDeleteLake(); });
    commands.OnCommand(kRemoveLakeSeedCommand, [this] { OnRemoveLakeSeed(); });
    // The lake is told by the id's offset: kAddSeedToLakeFirst + 2 belongs to lake index 2, shown
    // as "Lake 3".
    commands.OnCommandRange(kAddSeedToLakeFirst, kAddSeedToLakeLast, [this](int id) { OnAddSeedToLake(id); });

    auto notViewOnly = [this](platform::CmdUi& ui) { ui.Enable(!ViewOnlyMode()); };
    commands.OnCommand(kAdjustTerrainHeightsCommand, [this] { OnAdjustTerrainHeights(); });
    commands.OnUpdate(kAdjustTerrainHeightsCommand, notViewOnly);

    // Four grid modes, 0 to 3, the same range OnTerrainGrid accepts.
    const int gridLast = kTerrainGridFirst + 3;
    commands.OnCommandRange(kTerrainGridFirst, gridLast, [this](int id) { OnTerrainGrid(id); });
    commands.OnUpdateRange(kTerrainGridFirst, gridLast, [this](platform::CmdUi& ui) {
        ui.Enable(IsTerrainGridEnabled(ui.id));
        ui.SetRadio(ui.id - kTerrainGridFirst == document.track.terrain.GetMode());
    });
    commands.OnCommand(kSmoothFullMapCommand, [this] { OnSmoothFullMap(); });
    commands.OnUpdate(kSmoothFullMapCommand, [this](platform::CmdUi& ui) {
        // Matches the test in OnSmoothFullMap, so the item is gray whenever the command would do
        // nothing.
        ui.Enable(!ViewOnlyMode() && document.track.terrain.GetMode() == kTerrainFullMap);
    });
    commands.OnCommand(kTrackTypeCommand, [this] { OnTrackType(); });
    commands.OnUpdate(kTrackTypeCommand, notViewOnly);
    commands.OnCommand(kStoreHeightsAsPngCommand, [this] { OnStoreHeightsAsPng(); });
    commands.OnUpdate(kStoreHeightsAsPngCommand, [this](platform::CmdUi& ui) {
        ui.Enable(!ViewOnlyMode());
        ui.SetCheck(document.track.storeHeightsAsPng ? 1 : 0);
    });

    commands.OnCommand(kImportHeightmapCommand, [this] { OnImportHeightmap(); });
    commands.OnUpdate(kImportHeightmapCommand, notViewOnly);
    commands.OnCommand(kExportHeightmapCommand, [this] { OnExportHeightmap(); });
    commands.OnCommand(kCopyTerrainBitmapCommand, [this] { OnCopyTerrainBitmap(); });
    commands.OnCommand(kPasteTerrainBitmapCommand, [this] { OnPasteTerrainBitmap(); });
    commands.OnUpdate(kPasteTerrainBitmapCommand, [this](platform::CmdUi& ui) {
        // Pasting a bitmap is not offered on a Full Map grid.
        ui.Enable(!ViewOnlyMode() && document.track.terrain.GetMode() != kTerrainFullMap);
    });
    commands.OnCommand(kRandomTerrainCommand, [this] { OnRandomTerrain(); });
    commands.OnUpdate(kRandomTerrainCommand, notViewOnly);

    commands.OnCommand(kEnlargeWorldCommand, [this] { OnEnlargeWorld(); });
    commands.OnUpdate(kEnlargeWorldCommand, [this](platform::CmdUi& ui) {
        // The same 256-cell test as in OnEnlargeWorld; an enlarged world grays the item.
        ui.Enable(!ViewOnlyMode() && document.track.GetWorldCells() == 256);
    });
    RegisterWaterfallCommands();
}

// With no grid point hovered the menu is left as it is, without even a separator.
void COrmelView::AppendLakeItems(QMenu& menu)
{
    int column = 0, row = 0;
    if (!GetHoveredVertexXZ(column, row))
        return;
    // Kept now because the pointer leaves the cell on its way to a menu item.
    SetContextCell(column, row);
    menu.addSeparator();
    // The id is captured by value, since this helper has long returned when the action fires. The
    // action is handed back so the caller can gray it.
    auto add = [this](QMenu& into, int id, const std::string& text) {
        QAction* action = into.addAction(QString::fromStdString(text));
        action->setObjectName(QString::number(id));
        connect(action, &QAction::triggered, this, [this, id] { Commands().RunCommand(id); });
        return action;
    };

    const CLakeSet& lakes = document.track.lakes;
    const int lake = lakes.LakeAtTile(column, row);
    // A negative index means no lake covers the cell: it can start a lake or seed an existing one.
    // Otherwise the items act on the lake found.
    if (lake < 0) {
        add(menu, kCreateLakeCommand, "Create Lake...");
        if (lakes.GetCount() > 0) {
            QMenu* seeds = menu.addMenu("Add Seed to Lake");
            const bool version6 = document.track.IsVersion6Track();
            // The kMaxLakes bound keeps the ids inside the registered range.
            for (int i = 0; i < lakes.GetCount() && i < CLakeSet::kMaxLakes; ++i) {
                const LakeEntry* entry = lakes.GetLake(i);
                QAction* item =
                    add(*seeds, kAddSeedToLakeFirst + i, AddSeedItemText(i, entry->waterHeight, version6));
                // A lake with all its seeds used stays in the list, but grayed.
                item->setEnabled(entry->seedCount < LakeEntry::kMaxSeeds);
            }
        }
        return;
    }
    add(menu, kEditLakeCommand, "Edit Lake...");
    add(menu, kDeleteLakeCommand, "Delete Lake");
    const LakeEntry* entry = lakes.GetLake(lake);
    // Offered only on a seed's own tile and only while another seed remains, so a lake is not left
    // without one.
    if (entry && entry->seedCount > 1 && lakes.SeedAtTile(lake, column, row) >= 0)
        add(menu, kRemoveLakeSeedCommand, "Remove This Seed");
}
