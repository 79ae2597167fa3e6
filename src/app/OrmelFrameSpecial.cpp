// The Special menu's terrain items: the terrain grid, the Full Map smoothing,
// the track type and the world size. The view handles them and says which
// are enabled and which grid is chosen. Below them the lighting, palette,
// vegetation and weather dialogs and the Transitions window.

#include "app/OrmelFrame.h"
#include "view/OrmelView.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

void COrmelFrame::BuildSpecialMenu(QMenu* before)
{
    auto* special = new QMenu("&Special", this);
    menuBar()->insertMenu(before->menuAction(), special);
    QMenu* grid = special->addMenu("Terrain Grid");
    // One choice: the grid the track has.
    auto* gridGroup = new QActionGroup(grid);
    gridGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    const char* grids[4] = {"Traditional 8-bit", "Finer Heights 16-bit", "Finer Heights 16-bit Spline",
                            "Precision 8 ft grid and 16-bit Heights Full Map"};
    for (int i = 0; i < 4; ++i) {
        QAction* action = router.Action(33210 + i, grids[i]);
        action->setCheckable(true);
        gridGroup->addAction(action);
        grid->addAction(action);
    }
    special->addAction(router.Action(33217, "Smooth Full Map from 32 ft grid..."));
    QAction* storePng = router.Action(33218, "Store heights as PNG");
    storePng->setCheckable(true);
    special->addAction(storePng);
    special->addAction(router.Action(32842, "&Random Terrain"));
    special->addSeparator();
    special->addAction(router.Action(33255, "Track &Type..."));
    special->addAction(router.Action(33268, "&Enlarge World to 512 x 512..."));
    special->addSeparator();
    special->addAction(router.Action(32828, "&Lighting"));
    special->addAction(router.Action(32897, "&Palette", "Set the track Palette"));
    special->addAction(router.Action(32899, "&Texture Transitions"));
    if (COrmelView::HasVegetationDialogFactory())
        special->addAction(router.Action(32943, "&Vegetation..."));
    special->addAction(router.Action(32873, "&Weather Mask"));
}
