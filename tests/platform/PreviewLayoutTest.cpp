// The open dialog's preview window apart from any window: cells, size,
// placement beside the dialog and the paths it shows.

#include "platform/PreviewLayout.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(PreviewLayout, CellsAndClientSize)
{
    PreviewGeometry g;
    ASSERT_TRUE(MakePreviewGeometry(6, 3, 64, 48, 96, g));
    EXPECT_EQ(g.rows, 2);
    EXPECT_EQ(g.clientWidth, 216);
    EXPECT_EQ(g.clientHeight, 114);
    ASSERT_EQ(g.cellRects.size(), 6u);
    EXPECT_EQ(g.cellRects[4], (PreviewRect{76, 60, 140, 108}));

    // At 144 dots per inch everything is half as large again; 0 reads as 96.
    ASSERT_TRUE(MakePreviewGeometry(1, 0, 64, 48, 144, g));
    EXPECT_EQ(g.cellWidth, 96);
    EXPECT_EQ(g.gap, 9);
    ASSERT_TRUE(MakePreviewGeometry(4, 0, 10, 10, 0, g));
    EXPECT_EQ(g.columns, 4);
    EXPECT_EQ(g.rows, 1);

    EXPECT_FALSE(MakePreviewGeometry(0, 3, 64, 48, 96, g));
    EXPECT_FALSE(MakePreviewGeometry(17, 3, 64, 48, 96, g));
}

TEST(PreviewLayout, PlacedBesideTheDialogInsideTheWorkArea)
{
    const PreviewRect work{0, 0, 1920, 1040};
    struct Case
    {
        PreviewRect dialog;
        int x, y;
    };
    const Case cases[] = {
        {{100, 100, 900, 700}, 902, 100},    // right of it
        {{1500, 100, 1900, 700}, 1278, 100}, // near the right edge: left of it
        {{0, 100, 1920, 700}, 0, 702},       // the whole width: below it
        {{0, 100, 1920, 1000}, 1700, 920},   // and no room below: bottom right
        {{100, 1000, 900, 1040}, 902, 920},  // never past the bottom
        {{100, -50, 900, 700}, 902, 0},      // nor above the top
    };
    for (const Case& c : cases) {
        int x = 0;
        int y = 0;
        PlacePreview(c.dialog, 220, 120, work, x, y);
        EXPECT_EQ(x, c.x) << c.dialog.left << "," << c.dialog.top;
        EXPECT_EQ(y, c.y) << c.dialog.left << "," << c.dialog.top;
    }
}

TEST(PreviewLayout, ShowsFilesOnlyUpToTheCellCount)
{
    const std::string longPath = "/" + std::string(300, 'a') + ".bin";
    auto kind = [](const std::string& path) {
        if (path == "/models")
            return PreviewPathKind::Folder;
        if (path == "/gone.bin")
            return PreviewPathKind::Missing;
        return PreviewPathKind::File;
    };
    const std::vector<std::string> selection{"/models", "/a.bin", longPath, "/gone.bin", "/b.bin", "/c.bin"};
    EXPECT_EQ(CollectPreviewPaths(selection, 2, kind), (std::vector<std::string>{"/a.bin", "/b.bin"}));
    EXPECT_EQ(CollectPreviewPaths(selection, 16, kind),
              (std::vector<std::string>{"/a.bin", "/b.bin", "/c.bin"}));
    EXPECT_TRUE(FitsMaxPath(std::string(259, 'a')));
    EXPECT_FALSE(FitsMaxPath(std::string(260, 'a')));
}
