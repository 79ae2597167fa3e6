// The right-click popups of the edit modes: each is built fresh from the
// table of the view's popups, with the items of the commands that exist,
// enabled for what lies under the cursor.

#include "app/OrmelDoc.h"
#include "platform/ui/Clipboard.h"
#include "view/OrmelView.h"

#include <QMenu>
#include <span>

namespace {

struct PopupItem
{
    int id; // 0: a separator
    const char* text;
};

// The view's popups by their position in the menu resource.
enum Popup : int
{
    kPopupTexture = 0,
    kPopupCourse = 1,
    kPopupObject = 2,
    kPopupTerrain = 5,
    kPopupBuilding = 6,
    kPopupTruck = 8,
};

constexpr PopupItem kCourseItems[] = {
    {32801, "Insert Segment"},
    {32802, "Delete Segment"},
    {32774, "Reverse"},
    {32829, "Speed Limit"},
    {0, nullptr},
    {32820, "Generate from Main"},
    {32874, "Delete All Segments"},
};
constexpr PopupItem kTerrainItems[] = {
    {32800, "Paste Terrain Bitmap"}, {32803, "Adjust Heights..."}, {0, nullptr}, {32900, "Copy Area"},
    {32901, "Paste Area\tCtrl+V"},
};
constexpr PopupItem kBuildingItems[] = {
    {32833, "Insert"},
    {32834, "Delete"},
    {0, nullptr},
    {32843, "Rotate 90\u00b0\tR"},
    {32844, "Mirror\tM"},
    {0, nullptr},
    {32888, "Cut Box"},
    {32848, "Copy Box"},
    {32849, "Paste Box\tCtrl+V"},
};

constexpr PopupItem kTruckItems[] = {
    {32815, "Reverse"},
    {32814, "Properties"},
};

std::span<const PopupItem> PopupItems(int popup)
{
    switch (popup) {
    case kPopupTruck:
        return kTruckItems;
    case kPopupCourse:
        return kCourseItems;
    case kPopupTerrain:
        return kTerrainItems;
    case kPopupBuilding:
        return kBuildingItems;
    default:
        return {};
    }
}

QAction* Item(QMenu& menu, int id)
{
    for (QAction* action : menu.actions())
        if (action->objectName() == QString::number(id))
            return action;
    return nullptr;
}

void Enable(QMenu& menu, int id, bool on)
{
    if (QAction* action = Item(menu, id))
        action->setEnabled(on);
}

} // namespace

std::unique_ptr<QMenu> COrmelView::BuildContextMenu(QPoint point)
{
    if (ViewOnlyMode())
        return nullptr;
    // Fills a popup with the items whose commands exist (no separator first,
    // last or twice); null when none does.
    auto makePopup = [this](int popup) -> std::unique_ptr<QMenu> {
        auto menu = std::make_unique<QMenu>(this);
        bool separatorDue = false;
        for (const PopupItem& item : PopupItems(popup)) {
            if (item.id == 0) {
                separatorDue = !menu->actions().isEmpty();
                continue;
            }
            if (!Commands().HasCommand(item.id))
                continue;
            if (separatorDue)
                menu->addSeparator();
            separatorDue = false;
            QAction* action = menu->addAction(QString::fromUtf8(item.text));
            action->setObjectName(QString::number(item.id));
            connect(action, &QAction::triggered, this, [this, id = item.id] { Commands().RunCommand(id); });
        }
        if (menu->actions().isEmpty())
            return nullptr;
        return menu;
    };

    CTrackPOD& track = document.track;
    std::unique_ptr<QMenu> menu;
    switch (editMode) {
    case kEditTerrain:
        menu = makePopup(kPopupTerrain);
        if (!menu)
            menu = std::make_unique<QMenu>(this);
        Enable(*menu, 32901, CanPasteTerrainArea());
        // A picture to paste, and a grid the bitmap's cells can hold.
        Enable(*menu, kPasteTerrainBitmapCommand,
               platform::Clipboard::HasDib() && track.terrain.GetMode() != kTerrainFullMap);
        AppendLakeItems(*menu);
        AppendWaterfallItems(*menu, point);
        if (menu->actions().isEmpty())
            menu.reset();
        break;
    case kEditCourse: {
        static constexpr int kSegmentItems[] = {32801, 32802, 32774, 32829};
        if (hoveredCourseAnchor >= 0) {
            menu = makePopup(kPopupCourse);
        } else if (hoveredTruck >= 0) {
            menu = makePopup(kPopupTruck);
            break;
        } else {
            // The ground under the cursor, for a first segment.
            coursePick.reset();
            FixedPoint3 world;
            std::array<int, 3> fraction{};
            const int triangle = PickTerrainTriangle(point.x(), point.y(), &world, &fraction);
            std::array<int32_t, 3> corners{};
            if (triangle >= 0 && UsingOpenGL()) {
                // The renderer's point under the cursor, with its fractions.
                CoursePick pick;
                pick.x = world.x;
                pick.z = world.y;
                pick.y = world.z;
                pick.fractionX = fraction[0];
                pick.fractionZ = fraction[1];
                pick.fractionY = fraction[2];
                coursePick = pick;
            } else if (triangle >= 0 && gridMeshes.terrain.GetTriangleCorners(triangle, corners)) {
                // The software mesh gives the first corner of the picked triangle.
                if (const MeshVertex* v = gridMeshes.terrain.GetVertex(corners[0])) {
                    CoursePick pick;
                    pick.x = v->x >> 6;
                    pick.z = v->y >> 6;
                    pick.y = v->z >> 6;
                    coursePick = pick;
                }
            }
            menu = makePopup(kPopupCourse);
            if (menu) {
                const CourseList* course = GetCourse(track, currentCourse);
                const bool empty = !course || course->GetCount() == 0;
                for (int id : kSegmentItems)
                    Enable(*menu, id, id == 32801 && empty && coursePick.has_value());
            }
        }
        if (menu)
            Enable(*menu, 32820, currentCourse != 0);
        break;
    }
    case kEditGroundBoxes: {
        const bool overBox = hoveredBox >= 0;
        if (overBox) {
            SetBoxPick(hoveredBox, hoveredFace);
            ReDisplay();
            NotifyGroundBoxSelection();
        }
        menu = makePopup(kPopupBuilding);
        if (!menu)
            break;
        for (int id : {32834, 32848, 32888})
            Enable(*menu, id, overBox);
        for (int id : {32843, 32844})
            Enable(*menu, id, overBox && selectedFace >= 0);
        Enable(*menu, 32833, !overBox && hoveredVertex >= 0);
        Enable(*menu, 32849, !overBox && hoveredVertex >= 0 && boxClipboard != nullptr);
        break;
    }
    case kEditWalls:
        if (!ViewOnlyMode())
            menu = PrepareWallContextMenu(point);
        break;
    case kEditClickNPaint:
        if (!ViewOnlyMode())
            menu = BuildClickNPaintMenu(point);
        break;
    default:
        // The texture and object popups belong to their tools.
        break;
    }
    return menu;
}

void COrmelView::OnContextMenu(QPoint point, QPoint screen)
{
    std::unique_ptr<QMenu> menu = BuildContextMenu(point);
    if (!menu)
        return;
    // The menu runs on its own and goes when it closes; its items reach the
    // view's commands as they are chosen.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(screen);
}
