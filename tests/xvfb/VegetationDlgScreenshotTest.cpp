// The Vegetation dialog on a real X display: Special offers it, it opens on
// a track with a mask, two colours and a model, fits a 1366 x 768 screen,
// and paints each colour's swatch in the colour list.

#include "app/OrmelApp.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "platform/ui/Controls.h"
#include "support/ScriptedPrompts.h"
#include "track/TrackModel.h"
#include "vegetation/MaskTga.h"
#include "vegetation/ui/VegetationDlg.h"
#include "view/ModelBytes.h"
#include "view/OrmelView.h"
#include "xvfb/ShownProgram.h"

#include <QAction>
#include <QDialog>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Depth-first search through a menu and its submenus. The id is compared as decimal text with each
// action's object name, so 32943 matches the name "32943". An action is tested before its submenu
// is entered, and nullptr means nothing below this menu matched.
QAction* FindCommand(const QMenu* menu, int id)
{
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QString::number(id))
            return action;
        if (action->menu())
            if (QAction* found = FindCommand(action->menu(), id))
                return found;
    }
    return nullptr;
}

} // namespace

TEST(VegetationDialogOnScreen, SpecialOffersItAndItPaintsWithinTheScreen)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    platform::ScriptedPrompts prompts;
    RegisterVegetationDialog();
    {
        xvfbtest::ShownProgram program("ormel-xvfb-vegetation");
        ASSERT_TRUE(program.Start());
        COrmelFrame* frame = program.app->Frame();

        QAction* item = nullptr;
        // The !item test keeps the first match: later menus are still visited but no longer
        // searched.
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && !item)
                item = FindCommand(top->menu(), 32943);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), "&Vegetation...");

        CTrackPOD& track = program.app->Document()->track;
        auto model = std::make_unique<CTrackModel>();
        ASSERT_TRUE(model->LoadFromBytes(TriangleModelBytes(), "MODELS\\OAK.BIN"));
        track.models.Set(0, std::move(model));
        CVegetation& vegetation = track.vegetation;
        // The 64 x 64 mask uses the same two RGB values as the classes below, so the colours in
        // the mask and the class list agree.
        vegetation.SetMask(kTreeLayer,
                           platform::MakeBlob(TwoColourMaskTga(64, 64, {20, 160, 40}, {200, 30, 30})), "tga");
        VegetationClass forest;
        forest.rgb = {20, 160, 40};
        forest.name = "Forest";
        VegetationEntry oak;
        // The reset comes before the model name is set, so it cannot overwrite the name.
        ResetEntry(oak, kTreeLayer);
        oak.model = "OAK.BIN";
        forest.entries.push_back(oak);
        VegetationClass heath;
        heath.rgb = {200, 30, 30};
        heath.name = "Heath";
        // The order matters: swatch row 0 is expected to be Forest's green and row 1 Heath's red.
        // Only Forest has an entry, hence the single model row expected later.
        vegetation.classes[kTreeLayer] = {forest, heath};

        // Filled in by the dialog handler and checked after it returns. The starting values fail
        // the checks if the handler never runs: an empty QSize has width -1, and qRgb sets alpha
        // to 255, so it never equals 0.
        QSize outer;
        QRgb firstSwatch = 0, secondSwatch = 0;
        int rows = 0;
        // The handler must be queued before the command is executed, because it acts as the user
        // once the dialog opens.
        prompts.ExpectDialog("249", [&](QDialog& dialog) {
            dialog.show();
            // The window has to be exposed before frameGeometry is read, since the window
            // manager's borders count towards the screen limit.
            xvfbtest::ProcessUntilShown(
                [&] { return dialog.windowHandle() && dialog.windowHandle()->isExposed(); });
            outer = dialog.frameGeometry().size();
            const QImage shot = dialog.grab().toImage();
            xvfbtest::SaveShot(shot, "vegetation-dialog.png");
            EXPECT_GT(xvfbtest::CountColours(shot, 2), 3);
            auto* colours = platform::Control<QListWidget>(&dialog, CVegetationDlg::kColours);
            auto* models = platform::Control<QTreeWidget>(&dialog, CVegetationDlg::kEntries);
            rows = models->topLevelItemCount();
            // The item rectangle is in viewport coordinates, so it is mapped to the dialog that
            // was grabbed. The grabbed image is in device pixels: at a ratio of 2, point (30, 40)
            // is read at (60, 80).
            auto swatch = [&](int row) {
                const QRect r = colours->visualItemRect(colours->item(row));
                const QPoint inside =
                    colours->viewport()->mapTo(&dialog, QPoint(r.left() + 12, r.center().y()));
                return shot.pixel(inside * shot.devicePixelRatio());
            };
            firstSwatch = swatch(0);
            secondSwatch = swatch(1);
            dialog.reject();
            return platform::IDCANCEL;
        });
        frame->Router().Execute(32943);
        EXPECT_EQ(prompts.Remaining(), 0);
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(firstSwatch, qRgb(20, 160, 40));
        EXPECT_EQ(secondSwatch, qRgb(200, 30, 30));
        EXPECT_GT(outer.width(), 300);
        EXPECT_LE(outer.width(), 1366);
        EXPECT_LE(outer.height(), 768);
        frame->hide();
    }
    // The factory is static and outlives the program object, so it is cleared once the inner block
    // has destroyed that object.
    COrmelView::SetVegetationDialogFactory(nullptr);
}
