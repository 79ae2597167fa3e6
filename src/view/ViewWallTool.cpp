// The wall edit mode: new walls drawn point by point on the ground, points
// picked, dragged, inserted and deleted, walls deleted, the modeless Wall
// dialog opened and closed, one level of undo and the walls' names over them.

#include "app/FrameStatus.h"
#include "app/OrmelDoc.h"
#include "platform/WinCodes.h"
#include "platform/ui/UiPrompts.h"
#include "view/GLOverlayPainter.h"
#include "view/OrmelView.h"
#include "water/WallUnits.h"

#include <QMenu>
#include <algorithm>
#include <cmath>

namespace {

// Screen distances are turned into feet by WallPickRadius at the moment of a pick, so the same 20
// pixels reach further on distant ground than on ground close to the camera.
constexpr int kPickPixels = 20;
// The wider reach serves the context menu alone: a right-click beside a wall still finds a point
// to insert after, while deleting a point needs a hit within kPickPixels.
constexpr int kMenuPixels = 100;
constexpr const char* kTooManyWalls = "The track already has the most walls it can hold.";

} // namespace

void COrmelView::SetToolStatus(const std::string& text)
{
    toolStatus = text;
    SetFrameStatusText(this, text);
}

// Turns a window position into track feet, wrapped into the world. It returns false without OpenGL
// or when the picker finds no ground, and xFeet and zFeet are then left as they were, so callers
// must check the result before using them.
bool COrmelView::ScreenToWorldFeet(int x, int y, double& xFeet, double& zFeet)
{
    if (!UsingOpenGL())
        return false;
    std::array<int, 3> point{}, fraction{};
    if (renderer.PickTerrainPoint(x, y, point, &fraction) < 0)
        return false;
    const double worldFeet = double(document.track.GetWorldCells()) * 32.0;
    // std::fmod keeps the sign of its argument, so a negative remainder needs one world added. In
    // a world 8192 feet wide, -5 becomes 8187 and 8200 becomes 8.
    auto wrap = [worldFeet](double v) {
        v = std::fmod(v, worldFeet);
        return v < 0 ? v + worldFeet : v;
    };
    // The picked point is relative to the camera's cell, in half feet, with 64 to a cell of 32
    // feet. With camera cell 3, point 10 and fraction 128 this gives (192 + 10) / 2 + 0.25 =
    // 101.25 feet.
    xFeet = wrap((double(cameraCellX) * 64 + point[0]) / 2.0 + fraction[0] / 512.0);
    zFeet = wrap((double(cameraCellY) * 64 + point[1]) / 2.0 + fraction[1] / 512.0);
    return true;
}

// Measures how many feet the given pixels cover at this spot by picking the ground again that far
// to the right and that far below, and keeping the longer distance. A pick that misses the ground
// adds nothing.
double COrmelView::WallPickRadius(QPoint point, int pixels)
{
    double x = 0, z = 0, xr = 0, zr = 0, xb = 0, zb = 0;
    double radius = 0.0;
    if (ScreenToWorldFeet(point.x(), point.y(), x, z)) {
        if (ScreenToWorldFeet(point.x() + pixels, point.y(), xr, zr))
            radius = std::max(radius, std::hypot(xr - x, zr - z));
        if (ScreenToWorldFeet(point.x(), point.y() + pixels, xb, zb))
            radius = std::max(radius, std::hypot(xb - x, zb - z));
    }
    // The lower bound still allows a pick when both offset picks miss. The upper one stops a
    // glancing view from reaching across the track: 20 pixels give at most 1000 feet.
    return std::clamp(radius, 0.5, pixels * 50.0);
}

// Finds the wall point nearest to a window position within the given pixel reach. Once the ground
// is hit, xFeet and zFeet are filled even if no wall point is near, and either may be null.
std::optional<WallPointRef> COrmelView::PickWallPoint(QPoint point, int pixels, double* xFeet, double* zFeet)
{
    double x = 0, z = 0;
    if (!ScreenToWorldFeet(point.x(), point.y(), x, z))
        return std::nullopt;
    if (xFeet)
        *xFeet = x;
    if (zFeet)
        *zFeet = z;
    const double radius = WallPickRadius(point, pixels);
    const CWallList& list = document.track.walls;
    if (!wallDialog)
        return list.FindNearestPoint(x, z, radius);
    // With the dialog open only its wall's points count.
    const WallEntry* wall = list.GetWall(wallDialog->WallIndex());
    if (!wall)
        return std::nullopt;
    std::optional<WallPointRef> best;
    double bestDistance = radius;
    for (int i = 0; i < wall->PointCount(); ++i) {
        const WallPoint& p = wall->points[std::size_t(i)];
        const double d = std::hypot(p.x / 256.0 - x, p.z / 256.0 - z);
        // The first point may lie exactly on the radius. After that a point must be strictly
        // nearer, so of two points at equal distance the earlier one in the wall wins.
        if (d <= bestDistance && (!best || d < bestDistance)) {
            best = WallPointRef{wallDialog->WallIndex(), i};
            bestDistance = d;
        }
    }
    return best;
}

void COrmelView::ShowWallDrawingStatus()
{
    const int n = int(wallTool.drawn.size());
    SetToolStatus(
        "New wall: " + std::to_string(n) + " point" + (n == 1 ? "" : "s") +
        " - click along the wall; Enter or right-click finishes, Backspace drops a point, Esc cancels");
}

// Starts a drawing, which is held in wallTool until FinishWallDrawing, so the document's wall list
// is untouched while the user clicks. An open dialog blocks it, because its cancel puts back the
// whole wall list.
void COrmelView::OnNewWall()
{
    if (ViewOnlyMode() || editMode != kEditWalls || !UsingOpenGL() || wallDialog)
        return;
    if (document.track.walls.GetCount() >= CWallList::kMaxWalls) {
        platform::ShowMessage(this, kTooManyWalls, "", platform::MB_OK);
        return;
    }
    // This has to come before drawing is set, since ResetWallTool ends by calling StopWallDrawing,
    // which clears that flag and the points.
    ResetWallTool();
    wallTool.drawing = true;
    wallTool.drawn.clear();
    ShowWallDrawingStatus();
    Redraw();
}

// Returns true when the click belongs to the drawing, even if no point was added, so the caller
// can tell it from a click meant for other tools.
bool COrmelView::OnWallDrawClick(int x, int y)
{
    if (!wallTool.drawing)
        return false;
    // The mode was changed in the middle of a drawing. The points are dropped and the click is
    // handed back to the caller.
    if (editMode != kEditWalls) {
        StopWallDrawing();
        return false;
    }
    double xf = 0, zf = 0;
    if (!ScreenToWorldFeet(x, y, xf, zf) || int(wallTool.drawn.size()) >= WallEntry::kMaxPoints)
        return true;
    WallPoint p;
    p.x = walls::FeetToUnits(xf);
    p.z = walls::FeetToUnits(zf);
    if (!wallTool.drawn.empty()) {
        const WallPoint& last = wallTool.drawn.back();
        // A click less than a foot from the last point is swallowed without adding one, so the
        // second press of a double click does not leave two points on one spot.
        if (std::hypot(double(p.x) - last.x, double(p.z) - last.z) < kWallUnitsPerFoot)
            return true;
        // The length is checked on each click, so the user learns at once which point is refused
        // and the points already drawn stay.
        if (walls::TooFarApart(document.track.walls, last.x, last.z, p.x, p.z)) {
            SetToolStatus("Too far from the previous point (the world edge?)");
            return true;
        }
    }
    wallTool.drawn.push_back(p);
    // Reaching the limit finishes the wall by itself, with the point just clicked included.
    if (int(wallTool.drawn.size()) >= WallEntry::kMaxPoints) {
        FinishWallDrawing();
        return true;
    }
    ShowWallDrawingStatus();
    Redraw();
    return true;
}

// Handles keys during a drawing and returns true for those it used up. Space is swallowed with no
// effect, and keys not listed go back to the caller.
bool COrmelView::OnWallDrawKey(int vk)
{
    if (!wallTool.drawing)
        return false;
    switch (vk) {
    case platform::VK_BACK:
        if (!wallTool.drawn.empty())
            wallTool.drawn.pop_back();
        ShowWallDrawingStatus();
        Redraw();
        return true;
    case platform::VK_SPACE:
        return true;
    case platform::VK_RETURN:
        FinishWallDrawing();
        return true;
    case platform::VK_ESCAPE:
        StopWallDrawing();
        Redraw();
        return true;
    default:
        return false;
    }
}

// Turns the drawn points into a wall in the document and opens the dialog on it as a new wall.
// Fewer than two points make no wall, and the drawing just ends.
void COrmelView::FinishWallDrawing()
{
    if (!wallTool.drawing)
        return;
    // The points are taken out first, because StopWallDrawing clears wallTool.drawn.
    std::vector<WallPoint> points = std::move(wallTool.drawn);
    StopWallDrawing();
    if (points.size() < 2) {
        Redraw();
        return;
    }
    CWallList& list = document.track.walls;
    auto saved = std::make_unique<CWallList>();
    // The copy is made before AddWall, so cancelling the dialog brings back a list without the new
    // wall.
    saved->CopyFrom(list);
    const int wall = list.AddWall(walls::NewWallName(list));
    if (wall < 0) {
        platform::ShowMessage(this, kTooManyWalls, "", platform::MB_OK);
        Redraw();
        return;
    }
    // InsertPoint takes the index to insert after, so the first point goes in after -1, the second
    // after 0 and so on, which keeps the order of the clicks.
    for (std::size_t i = 0; i < points.size(); ++i)
        list.InsertPoint(wall, int(i) - 1, points[i].x, points[i].z);
    if (!OpenWallDialog(wall, true, std::move(saved)))
        Redraw();
}

void COrmelView::StopWallDrawing()
{
    // Without a drawing this does nothing, so ResetWallTool can call it freely without wiping a
    // status text that belongs to something else.
    if (!wallTool.drawing)
        return;
    wallTool.drawing = false;
    wallTool.drawn.clear();
    SetToolStatus("");
}

void COrmelView::ResetWallTool()
{
    wallTool.dragging = false;
    wallTool.dragMoved = false;
    wallTool.pickedWall = wallTool.pickedPoint = -1;
    wallTool.menuWall = wallTool.menuPoint = -1;
    wallTool.menuHit = wallTool.menuPointPicked = false;
    StopWallDrawing();
}

// Keeps the wall list as it is now for UndoWalls, replacing the previous step, so it must be
// called before the change. With the dialog open it does nothing: CloseWallDialog makes one step
// of the whole dialog session when it is applied.
void COrmelView::RecordWallUndo()
{
    if (wallDialog)
        return;
    wallUndo.CopyFrom(document.track.walls);
    wallUndoValid = true;
}

// Puts the kept list back and uses the step up, so a second undo does nothing until another edit
// is recorded. It is refused while the dialog is open, as the dialog holds its own copy of the
// walls.
void COrmelView::UndoWalls()
{
    if (!wallUndoValid || wallDialog)
        return;
    wallUndoValid = false;
    // The picked and menu indexes are cleared because they may name walls or points that the
    // restored list does not have.
    ResetWallTool();
    document.track.walls.CopyFrom(wallUndo);
    document.SetModifiedFlag();
    Redraw();
}

void COrmelView::OnWallToolDoubleClick(QPoint point)
{
    if (ViewOnlyMode() || editMode != kEditWalls || wallTool.drawing)
        return;
    // The first press of the double click may have started a drag on the same point. It is ended
    // here so that moving the mouse with the dialog up does not pull the point along.
    wallTool.dragging = false;
    if (const auto hit = PickWallPoint(point, kPickPixels)) {
        wallTool.pickedWall = hit->wall;
        wallTool.pickedPoint = hit->point;
        ShowWallProperties(hit->wall);
    }
}

// Picks the point under the mouse and gets it ready for dragging. With the dialog open
// PickWallPoint considers that dialog's wall alone, so the index can be passed straight to it.
void COrmelView::OnWallToolButtonDown(QPoint point)
{
    if (ViewOnlyMode() || editMode != kEditWalls || wallTool.drawing)
        return;
    if (const auto hit = PickWallPoint(point, kPickPixels)) {
        wallTool.pickedWall = hit->wall;
        wallTool.pickedPoint = hit->point;
        if (wallDialog)
            wallDialog->SelectPointFromView(hit->point);
        wallTool.dragging = true;
        // Nothing has moved yet. OnWallToolMouseMove sets this on the first real change, so a
        // plain click makes no undo step and does not mark the document modified.
        wallTool.dragMoved = false;
        Redraw();
        return;
    }
    // A click on bare ground does not clear the dialog's selection. The highlight goes back to the
    // point the dialog shows.
    if (wallDialog) {
        wallTool.pickedWall = wallDialog->WallIndex();
        wallTool.pickedPoint = wallDialog->SelectedPoint();
    } else {
        wallTool.pickedWall = wallTool.pickedPoint = -1;
    }
    ReDisplay();
}

void COrmelView::OnWallToolButtonUp()
{
    if (!wallTool.dragging)
        return;
    wallTool.dragging = false;
    // The flag is read and cleared in one go. While the point was moving the dialog refreshed just
    // that point, so its full refresh is left to the release.
    if (std::exchange(wallTool.dragMoved, false)) {
        if (wallDialog)
            wallDialog->RefreshAll();
        Redraw();
    }
}

// Does two jobs: without a drag it highlights the point under the mouse and warns of walls too
// long to draw, and with a drag it moves the picked point.
void COrmelView::OnWallToolMouseMove(Qt::MouseButtons buttons, QPoint point)
{
    if (ViewOnlyMode() || editMode != kEditWalls || wallTool.drawing)
        return;
    CWallList& list = document.track.walls;
    if (!wallTool.dragging) {
        int wall = -1, index = -1;
        if (const auto hit = PickWallPoint(point, kPickPixels)) {
            wall = hit->wall;
            index = hit->point;
        } else if (wallDialog) {
            wall = wallDialog->WallIndex();
            index = wallDialog->SelectedPoint();
        }
        // The view is displayed again just when the highlight changes, not on each mouse movement.
        if (wall != wallTool.pickedWall || index != wallTool.pickedPoint) {
            wallTool.pickedWall = wall;
            wallTool.pickedPoint = index;
            ReDisplay();
        }
        const WallEntry* entry = list.GetWall(wall);
        bool tooLong = false;
        if (entry && entry->PointCount() > 1) {
            std::vector<WallPathPoint> path(CWallList::kMaxPathPoints);
            // The path is built into a throwaway buffer just to learn whether it fits. A negative
            // result means it needs more than kMaxPathPoints.
            tooLong = list.BuildPath(wall, {}, path) < 0;
        }
        if (tooLong) {
            SetToolStatus("Wall \"" + entry->name + "\" is too long to draw (over " +
                          std::to_string(CWallList::kMaxPathPoints) + " points)");
            wallTool.tooLongShown = true;
        } else if (std::exchange(wallTool.tooLongShown, false)) {
            SetToolStatus("");
        }
        return;
    }
    // The left button is no longer down although no release was handled here, so the drag ends
    // instead of the point following a free mouse.
    if (!buttons.testFlag(Qt::LeftButton)) {
        wallTool.dragging = false;
        return;
    }
    WallEntry* wall = list.GetWall(wallTool.pickedWall);
    if (!wall || wallTool.pickedPoint < 0 || wallTool.pickedPoint >= wall->PointCount())
        return;
    double xf = 0, zf = 0;
    if (!ScreenToWorldFeet(point.x(), point.y(), xf, zf))
        return;
    const int32_t x = walls::FeetToUnits(xf), z = walls::FeetToUnits(zf);
    const int n = wall->PointCount(), i = wallTool.pickedPoint;
    auto tooFar = [&](int neighbour) {
        const WallPoint& p = wall->points[std::size_t(neighbour)];
        return walls::TooFarApart(list, p.x, p.z, x, z);
    };
    // Both neighbours must stay within reach, and in a closed wall the ends are neighbours too: in
    // one of 4 points, point 0 is checked against 1 and 3. A move too far is refused whole, and
    // the point stays at its last accepted place.
    if ((i > 0 && tooFar(i - 1)) || (i < n - 1 && tooFar(i + 1)) ||
        (wall->closed && n > 1 && ((i == 0 && tooFar(n - 1)) || (i == n - 1 && tooFar(0)))))
        return;
    // The undo copy is taken once per drag, before the first change, so undo goes back to where
    // the drag began and not to the previous mouse position.
    if (!wallTool.dragMoved)
        RecordWallUndo();
    wallTool.dragMoved = true;
    wall->points[std::size_t(i)].x = x;
    wall->points[std::size_t(i)].z = z;
    // Moving a point changes the segments on both sides, and a segment's bend is kept under the
    // point it starts from. Hence i and i - 1 are clamped, or for point 0 of a closed wall of 4
    // points, 0 and 3.
    list.ClampBend(wallTool.pickedWall, i);
    if (i > 0)
        list.ClampBend(wallTool.pickedWall, i - 1);
    else if (wall->closed && n >= 2)
        list.ClampBend(wallTool.pickedWall, n - 1);
    document.SetModifiedFlag();
    if (wallDialog) {
        // Apply keeps the edit and its undo copy.
        wallDialog->SetChanged();
        wallDialog->RefreshPoint();
    }
    Redraw();
}

// Builds the menu and records in wallTool what was under the mouse. The commands read those menu
// fields when they are triggered, so they must not be changed between building the menu and the
// user's choice. The caller owns the menu.
std::unique_ptr<QMenu> COrmelView::PrepareWallContextMenu(QPoint point)
{
    wallTool.pickedWall = wallTool.pickedPoint = -1;
    wallTool.menuWall = wallTool.menuPoint = -1;
    wallTool.menuHit = wallTool.menuPointPicked = false;
    if (UsingOpenGL())
        wallTool.menuHit = ScreenToWorldFeet(point.x(), point.y(), wallTool.menuX, wallTool.menuZ);
    if (wallTool.menuHit) {
        // A close hit is highlighted and can be deleted. A hit within the wider reach just names
        // the wall and the point to insert after, without a highlight.
        if (const auto hit = PickWallPoint(point, kPickPixels)) {
            wallTool.pickedWall = wallTool.menuWall = hit->wall;
            wallTool.pickedPoint = wallTool.menuPoint = hit->point;
            wallTool.menuPointPicked = true;
            Redraw();
        } else if (const auto near = PickWallPoint(point, kMenuPixels)) {
            wallTool.menuWall = near->wall;
            wallTool.menuPoint = near->point;
        }
    }
    const CWallList& list = document.track.walls;
    const WallEntry* found = list.GetWall(wallTool.menuWall);
    auto menu = std::make_unique<QMenu>(this);
    auto add = [&](int id, const char* text, bool enabled) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        // The command number is stored as the object name, so an item can be found without relying
        // on its text.
        action->setObjectName(QString::number(id));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, id] {
            switch (id) {
            case kNewWallCommand:
                OnNewWall();
                break;
            case kInsertWallPointCommand:
                OnInsertWallPoint();
                break;
            case kDeleteWallPointCommand:
                OnDeleteWallPoint();
                break;
            case kWallPropertiesCommand:
                ShowWallProperties(wallTool.menuWall);
                break;
            case kDeleteWallCommand:
                OnDeleteWall();
                break;
            default:
                break;
            }
        });
    };
    add(kNewWallCommand, "New Wall",
        wallTool.menuHit && list.GetCount() < CWallList::kMaxWalls && !wallDialog);
    add(kInsertWallPointCommand, "Insert Point After",
        wallTool.menuHit && found && found->PointCount() < WallEntry::kMaxPoints);
    add(kDeleteWallPointCommand, "Delete Point", wallTool.menuPointPicked);
    menu->addSeparator();
    add(kWallPropertiesCommand, "Wall Properties...", found != nullptr);
    add(kDeleteWallCommand, "Delete Wall", found && !wallDialog);
    return menu;
}

// Inserts a point at the spot of the right-click, following the menu's point. With the dialog open
// this works on the dialog's own wall and no other.
void COrmelView::OnInsertWallPoint()
{
    CWallList& list = document.track.walls;
    if (ViewOnlyMode() || !wallTool.menuHit)
        return;
    const WallEntry* wall = list.GetWall(wallTool.menuWall);
    if (!wall || wallTool.menuPoint < 0 || wallTool.menuPoint >= wall->PointCount())
        return;
    if (wallDialog && wallDialog->WallIndex() != wallTool.menuWall)
        return;
    const int32_t x = walls::FeetToUnits(wallTool.menuX), z = walls::FeetToUnits(wallTool.menuZ);
    const int after = wallTool.menuPoint, n = wall->PointCount();
    const WallPoint& a = wall->points[std::size_t(after)];
    bool tooFar = walls::TooFarApart(list, a.x, a.z, x, z);
    // Finds the point that will follow the new one. After point 4 of a 5-point wall that is point
    // 0 if the wall is closed, and none (-1) if it is open. A closed wall of one point gives the
    // same point again, which the next test leaves out.
    const int next = after + 1 < n ? after + 1 : (wall->closed ? 0 : -1);
    if (next >= 0 && next != after) {
        const WallPoint& b = wall->points[std::size_t(next)];
        tooFar = tooFar || walls::TooFarApart(list, b.x, b.z, x, z);
    }
    if (tooFar) {
        SetToolStatus("Too far from the neighbouring points (the world edge?)");
        return;
    }
    RecordWallUndo();
    const int added = list.InsertPoint(wallTool.menuWall, after, x, z);
    if (added < 0) {
        // Nothing was inserted, so the step just recorded would undo nothing and is dropped. With
        // the dialog open RecordWallUndo recorded nothing, and the earlier step stays valid.
        if (!wallDialog)
            wallUndoValid = false;
        return;
    }
    // The segment leaving this point now ends at the new point, so its bend must be fitted to the
    // new length.
    list.ClampBend(wallTool.menuWall, after);
    wallTool.pickedWall = wallTool.menuWall;
    wallTool.pickedPoint = added;
    document.SetModifiedFlag();
    if (wallDialog) {
        wallDialog->SetChanged();
        wallDialog->RefreshAll(added);
    }
    Redraw();
}

// Shared by the context menu and the dialog's delete, so it checks the indexes itself. With the
// dialog open it refuses walls other than the dialog's.
void COrmelView::DeleteWallPointAt(int wallIndex, int point)
{
    CWallList& list = document.track.walls;
    const WallEntry* wall = list.GetWall(wallIndex);
    if (ViewOnlyMode() || !wall || point < 0 || point >= wall->PointCount())
        return;
    if (wallDialog && wallDialog->WallIndex() != wallIndex)
        return;
    RecordWallUndo();
    list.DeletePoint(wallIndex, point);
    // The entry is fetched and counted again, because the checks above used the state before the
    // deletion.
    wall = list.GetWall(wallIndex);
    const int n = wall->PointCount();
    // The segment that led to the deleted point now runs on to the one after it, and its bend is
    // clamped for that. Deleting point 0 of a closed wall of 4 leaves 3, so the closing segment at
    // index 2 is clamped.
    if (point > 0)
        list.ClampBend(wallIndex, point - 1);
    else if (wall->closed && n >= 2)
        list.ClampBend(wallIndex, n - 1);
    // An empty wall is removed at once unless the dialog is open. The dialog still refers to its
    // wall by index, so there the wall stays until CloseWallDialog removes it.
    if (n == 0 && !wallDialog) {
        list.DeleteWall(wallIndex);
        wallTool.pickedWall = wallTool.pickedPoint = -1;
    }
    document.SetModifiedFlag();
    if (wallDialog) {
        wallDialog->SetChanged();
        // The selection moves to the point that took the deleted one's place, or to the new last
        // one: deleting point 3 of 4 selects min(3, 2) = 2.
        wallDialog->RefreshAll(n == 0 ? -1 : std::min(point, n - 1));
        wallTool.pickedWall = wallIndex;
        wallTool.pickedPoint = wallDialog->SelectedPoint();
    }
    Redraw();
}

void COrmelView::OnDeleteWallPoint()
{
    if (!wallTool.menuPointPicked)
        return;
    DeleteWallPointAt(wallTool.menuWall, wallTool.menuPoint);
}

void COrmelView::OnDeleteWall()
{
    CWallList& list = document.track.walls;
    const WallEntry* wall = list.GetWall(wallTool.menuWall);
    if (ViewOnlyMode() || !wall || wallDialog)
        return;
    const int n = wall->PointCount();
    const std::string question = "Delete the wall \"" + wall->name + "\" (" + std::to_string(n) + " point" +
                                 (n == 1 ? "" : "s") + ")?";
    if (platform::ShowMessage(this, question, "", platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
        return;
    // Recorded after the question is answered, so answering No keeps the previous undo step.
    RecordWallUndo();
    list.DeleteWall(wallTool.menuWall);
    wallTool.pickedWall = wallTool.pickedPoint = -1;
    wallTool.menuWall = wallTool.menuPoint = -1;
    document.SetModifiedFlag();
    Redraw();
}

void COrmelView::ShowWallProperties(int wall)
{
    if (ViewOnlyMode())
        return;
    // An open dialog is just brought to the front, even when another wall was asked for, as one
    // dialog works on one wall until it is closed.
    if (wallDialog) {
        wallDialog->showNormal();
        wallDialog->raise();
        return;
    }
    auto saved = std::make_unique<CWallList>();
    saved->CopyFrom(document.track.walls);
    OpenWallDialog(wall, false, std::move(saved));
}

// Takes over the copy of the walls that a cancel will restore. It returns false, and the copy is
// lost, if a dialog is already open, the copy is null or the wall does not exist.
bool COrmelView::OpenWallDialog(int wall, bool newWall, std::unique_ptr<CWallList> saved)
{
    if (wallDialog || !saved || !document.track.walls.GetWall(wall))
        return false;
    wallTool.dragging = false;
    // The modified flag is handed over along with the copy, so a cancel can also put back whether
    // the document counted as changed.
    auto* dialog = new CWallDlg(*this, wall, newWall, std::move(saved), document.IsModified(), window());
    // The dialog appears without becoming the active window, so the view can keep the keyboard.
    dialog->setAttribute(Qt::WA_ShowWithoutActivating);
    // Set before OnInitDialog, so the view already knows of the dialog if it is called back while
    // the fields are filled.
    wallDialog = dialog;
    dialog->OnInitDialog();
    dialog->show();
    return true;
}

// Returns true when no dialog is open afterwards. It returns false when applying is refused for a
// thickness or height of 0 or less, and then the dialog is still open, forced or not. A forced
// refusal differs in its message and in not moving the focus.
bool COrmelView::CloseWallDialog(bool apply, bool forced)
{
    CWallDlg* dialog = wallDialog.data();
    if (!dialog)
        return true;
    CTrackPOD& track = document.track;
    if (apply) {
        const WallEntry* wall = track.walls.GetWall(dialog->WallIndex());
        if (wall && (wall->thickness <= 0 || wall->height <= 0)) {
            platform::ShowMessage(
                dialog,
                forced ? "The wall needs a thickness and a height above 0 before it can be kept, so "
                         "the edit to it is being cancelled and the wall put back as it was."
                       : "The wall needs a thickness and a height above 0 before it can be kept.",
                "", platform::MB_OK | platform::MB_ICONINFORMATION);
            if (!forced)
                dialog->FocusField(wall->thickness <= 0 ? CWallDlg::kThickness : CWallDlg::kHeight);
            return false;
        }
    }
    // Cleared before the rest, so the view's other methods already act as if there were no dialog.
    // The local pointer keeps it reachable for its saved walls.
    wallDialog = nullptr;
    dialog->SetClosing();
    wallTool.dragging = false;
    if (!apply) {
        // Cancelling restores the whole list, which also takes out a newly drawn wall, and the
        // modified flag from before the dialog opened.
        track.walls.CopyFrom(dialog->SavedWalls());
        document.SetModifiedFlag(dialog->ModifiedAtOpening());
    } else if (dialog->Changed()) {
        const WallEntry* wall = track.walls.GetWall(dialog->WallIndex());
        // The dialog may have been left with all its points deleted. DeleteWallPointAt keeps such
        // a wall while the dialog is open, so it is removed here.
        if (wall && wall->PointCount() == 0)
            track.walls.DeleteWall(dialog->WallIndex());
        // The list from the dialog's opening becomes the undo step, so one undo takes back all the
        // edits made while it was open.
        wallUndo.CopyFrom(dialog->SavedWalls());
        wallUndoValid = true;
        document.SetModifiedFlag();
    } else {
        document.SetModifiedFlag(dialog->ModifiedAtOpening());
    }
    dialog->hide();
    // Deletion is put off to the event loop, since this can be reached from the dialog itself
    // through WallDialogClose, and the object must outlive that call.
    dialog->deleteLater();
    wallTool.pickedWall = wallTool.pickedPoint = -1;
    SetToolStatus("");
    Redraw();
    return true;
}

// Gets rid of the dialog without applying or cancelling: the walls, the undo step and the modified
// flag stay as they are. This suits a caller that is replacing or dropping the track's walls
// itself.
void COrmelView::AbandonWallDialog()
{
    CWallDlg* dialog = wallDialog.data();
    if (!dialog)
        return;
    wallDialog = nullptr;
    dialog->SetClosing();
    dialog->hide();
    dialog->deleteLater();
    wallTool.pickedWall = wallTool.pickedPoint = -1;
    wallTool.dragging = false;
}

const CWallList& COrmelView::WallsForAutosave() const
{
    // While the dialog is open the track's list holds edits that may yet be cancelled, so the copy
    // from its opening is given instead.
    return wallDialog ? wallDialog->SavedWalls() : document.track.walls;
}

CWallList& COrmelView::HostWalls()
{
    return document.track.walls;
}

void COrmelView::WallDialogPicked(int wall, int point)
{
    wallTool.pickedWall = wall;
    wallTool.pickedPoint = point;
    Redraw();
}

void COrmelView::WallDialogDeletePoint(int wall, int point)
{
    DeleteWallPointAt(wall, point);
}

void COrmelView::WallDialogClose(bool apply)
{
    CloseWallDialog(apply, false);
}

// Works out where each named wall's label goes on the screen: over its first point, at the top of
// the wall. The list is empty outside the wall mode or without OpenGL.
std::vector<COrmelView::WallLabel> COrmelView::CollectWallLabels()
{
    std::vector<WallLabel> labels;
    const CWallList& list = document.track.walls;
    if (!UsingOpenGL() || editMode != kEditWalls || list.GetCount() == 0)
        return labels;
    const WallGround ground = MakeTerrainWallGround(document.track.terrain);
    const double worldFeet = list.GetWorldFeet();
    const double cameraXFeet = cameraCellX * 32.0, cameraZFeet = cameraCellY * 32.0;
    // The world wraps, so the shorter way round from the camera is taken. In a world of 8192 feet
    // with the camera at 100, a wall at 8100 lies at 8000 - 8192 = -192 feet.
    auto nearest = [worldFeet](double v, double camera) {
        double d = std::fmod(v - camera, worldFeet);
        if (d > worldFeet / 2)
            d -= worldFeet;
        else if (d < -worldFeet / 2)
            d += worldFeet;
        return d;
    };
    for (int i = 0; i < list.GetCount(); ++i) {
        const WallEntry& wall = *list.GetWall(i);
        if (wall.points.empty() || wall.name.empty())
            continue;
        const WallPoint& p = wall.points.front();
        const double xf = p.x / 256.0, zf = p.z / 256.0;
        const double top = ground(xf, zf) + p.aboveGround / 256.0 + wall.height / 256.0;
        // Grid points: 128 a foot across, heights 96 a foot, from the camera's cell.
        const std::array<int32_t, 3> anchor{int32_t(std::lround(nearest(xf, cameraXFeet) * 128)),
                                            int32_t(std::lround(nearest(zf, cameraZFeet) * 128)),
                                            int32_t(std::lround(top * 96))};
        ScreenPoint at, base;
        int32_t depth = 0;
        FixedPoint3 camera;
        // A label whose anchor cannot be projected, or lies at or nearer than the depth limit, is
        // left out.
        if (!ProjectToScreen(anchor, at, depth, &camera, 10) || depth <= 10)
            continue;
        std::array<int32_t, 3> low = anchor;
        low[2] = int32_t(std::lround((top - wall.height / 256.0) * 96));
        int32_t baseDepth = 0;
        // The foot of the wall is projected too, to measure how tall the wall looks. If it cannot
        // be shown the size stays 0, which means the normal text size.
        const bool baseShown = ProjectToScreen(low, base, baseDepth, &camera, 10) && baseDepth > 10;
        int size = 0;
        if (baseShown) {
            // Half the wall's height on the screen sets the text size. A wall 12 pixels tall (half
            // 6) gets no label, one 20 tall gets size 10, and one 30 tall (half 15) the normal
            // size.
            const double half = std::hypot(double(at.x - base.x), double(at.y - base.y)) / 2.0;
            if (half < 7)
                continue;
            if (half <= 12)
                size = int(half);
        }
        WallLabel label;
        label.x = at.x;
        label.y = at.y - 10;
        label.text = wall.name;
        label.colour = i == wallTool.pickedWall ? OverlayColour{255, 255, 255} : OverlayColour{255, 230, 64};
        label.size = size;
        labels.push_back(std::move(label));
    }
    return labels;
}

void COrmelView::DrawWallLabels()
{
    if (!renderer.IsOverlayOn())
        return;
    for (const WallLabel& label : CollectWallLabels()) {
        const uint32_t colorRef = GLColour(label.colour);
        // Size 0 is the mark left by CollectWallLabels for normal text, not a size to pass on.
        if (label.size == 0)
            renderer.DrawText(label.x, label.y, label.text.c_str(), colorRef, 6);
        else
            renderer.DrawTextSized(label.x, label.y, label.text.c_str(), colorRef, 6, label.size);
    }
}
