// The view's mouse: hover picks on movement, and clicks and drags handed to the
// tools of the current edit mode. Points are view coordinates.

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "view/OrmelView.h"

#include <QCursor>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// A press shorter than this never drags.
constexpr int64_t kDragDelayMs = 200;

} // namespace

void COrmelView::OnLButtonDown(Qt::KeyboardModifiers mods, QPoint point, int64_t timeMs)
{
    leftHeld = true;
    rightMoved = false;
    if (ViewOnlyMode())
        return;
    clickTime = timeMs;
    clickPoint = point;
    terrainBrush.strokeBlocked = false;
    if (OnWaterfallDrawClick(point.x(), point.y()) || OnWallDrawClick(point.x(), point.y()))
        return;
    CTrackPOD& track = document.track;
    switch (editMode) {
    case kEditTerrain:
        if (hoveredVertex >= 0 && terrainTool != kBrushToolSinglePoint) {
            ApplyTerrainBrush();
            RefreshViewArea();
            Redraw();
            DrawMiniMap();
        }
        break;
    case kEditTextures: {
        if (paintMode != 0) {
            // Paint mode: the brush footprint takes the Textures window's texture.
            if (textureArea[0] >= 0 && textureLinks.selectedTexture)
                FillTextureSelection(textureLinks.selectedTexture());
            RefreshViewArea();
            Redraw();
            break;
        }
        if (hoveredVertex < 0)
            break;
        int column = 0, row = 0;
        GetHoveredVertexXZ(column, row);
        if (mods.testFlag(Qt::ShiftModifier) && textureArea[0] >= 0) {
            if (column >= textureArea[0]) {
                textureArea[2] = column;
            } else {
                textureArea[2] = textureArea[0];
                textureArea[0] = column;
            }
            if (row >= textureArea[1]) {
                textureArea[3] = row;
            } else {
                textureArea[3] = textureArea[1];
                textureArea[1] = row;
            }
        } else {
            textureArea = {column, row, column, row};
        }
        ReDisplay();
        break;
    }
    case kEditObjects:
        if (mods.testFlag(Qt::ControlModifier)) {
            // The band holds the mouse until the release (Qt's implicit grab).
            rubberBand = 1;
            bandStart = bandEnd = point;
            groupClick = false;
        } else if (propertiesWindow) {
            // The open Properties window keeps its object: only a press on
            // that object makes it current and lets it be dragged.
            const int slot = PickObjectAt(point.x(), point.y());
            objectDragAllowed = slot >= 0 && slot == GetObjectPropertiesIndex();
            if (objectDragAllowed)
                currentObject = slot;
            groupClick = false;
            ReDisplay();
        } else {
            const int slot = PickObjectAt(point.x(), point.y());
            currentObject = track.objects.Get(slot) ? slot : -1;
            groupClick = currentObject >= 0 && HasMultiSelection();
            objectDragAllowed = true;
            ReDisplay();
        }
        break;
    case kEditWalls:
        OnWallToolButtonDown(point);
        break;
    case kEditClickNPaint:
        clickNPaint->OnButtonDown(point.x(), point.y());
        break;
    case kEditGroundBoxes:
        selectedBox = hoveredBox;
        selectedFace = hoveredFace;
        ReDisplay();
        if (selectedBox >= 0)
            NotifyGroundBoxSelection();
        break;
    default:
        break;
    }
}

void COrmelView::OnLButtonUp(Qt::KeyboardModifiers, QPoint point)
{
    leftHeld = false;
    rightMoved = false;
    terrainBrush.strokeBlocked = false;
    if (editMode == kEditWalls)
        OnWallToolButtonUp();
    if (editMode == kEditClickNPaint && !ViewOnlyMode()) {
        clickNPaint->OnButtonUp(point.x(), point.y());
        if (const int issue = clickNPaint->TakeMenuRequest(); issue >= 0)
            ShowIssueOptionMenu(issue, QCursor::pos());
        return;
    }
    if (ViewOnlyMode() || editMode != kEditObjects)
        return;
    if (rubberBand) {
        rubberBand = 0;
        if (std::abs(point.x() - bandStart.x()) < 4 && std::abs(point.y() - bandStart.y()) < 4)
            ToggleObjectSelection(PickObjectAt(point.x(), point.y()));
        else
            SelectObjectsInRect(bandStart.x(), bandStart.y(), bandEnd.x(), bandEnd.y());
        ReDisplay();
        return;
    }
    // A click on a member of the multi-selection that did not drag selects that object alone.
    if (groupClick && HasMultiSelection())
        ClearObjectSelection();
    groupClick = false;
    Redraw();
}

void COrmelView::OnLButtonDblClk(QPoint point)
{
    if (editMode == kEditWalls) {
        OnWallToolDoubleClick(point);
        return;
    }
    if (editMode == kEditClickNPaint && !ViewOnlyMode()) {
        clickNPaint->OnButtonDown(point.x(), point.y());
        return;
    }
    if (ViewOnlyMode() || editMode != kEditObjects)
        return;
    if (!PropertiesWindow()) {
        const int slot = PickObjectAt(point.x(), point.y());
        currentObject = document.track.objects.Get(slot) ? slot : -1;
        ReDisplay();
    }
    OnObjectProperties();
}

void COrmelView::OnMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods, QPoint point, int64_t timeMs,
                              std::optional<QPoint> beyond)
{
    if (!beyond && rect().contains(point)) {
        if (!mouseInside) {
            mouseInside = true;
            if (skipNextFocus)
                skipNextFocus = false;
            else
                TakeFocus();
        } else {
            TakeFocus();
        }
    } else {
        mouseInside = false;
    }
    if (ViewOnlyMode())
        return;
    if (beyond) {
        // Beyond the picture only what follows the pointer itself goes on (the
        // turn and the band of the objects); what needs the ground waits at the
        // last point on the picture. A right drag there has moved.
        if (buttons.testFlag(Qt::RightButton) && rightPressed)
            rightMoved = true;
        if (editMode != kEditObjects || !buttons.testFlag(Qt::LeftButton))
            return;
    }
    if (ClickNPaintMouseMove(buttons, point))
        return;
    if (buttons.testFlag(Qt::RightButton)) {
        if (rightPressed && point != rightPoint)
            rightMoved = true;
        return;
    }
    if (editMode == kEditWalls) {
        OnWallToolMouseMove(leftHeld ? buttons : buttons & ~Qt::LeftButton, point);
        return;
    }
    // A press that lost the mouse (or was never the view's) does not drag.
    const bool left = buttons.testFlag(Qt::LeftButton) && leftHeld;
    if (left && timeMs - clickTime < kDragDelayMs)
        return;

    CTrackPOD& track = document.track;
    const int n = viewWindow;
    switch (editMode) {
    case kEditTerrain: {
        if (track.terrain.GetMode() == kTerrainFullMap) {
            // The 8-ft point, and the 32-ft point it belongs to.
            const int precision = PickPrecisionVertex(point.x(), point.y());
            if (precision == hoveredPrecisionVertex)
                return;
            hoveredPrecisionVertex = precision;
            hoveredVertex = precision < 0 ? -1
                                          : ((precision & 0xFFFF) / 4) |
                                                (((precision >> 16) & 0xFFFF) / 4) << GetGridRowShift();
            ReportHoverHeight();
            break;
        }
        int vertex = -1;
        if (UsingOpenGL()) {
            vertex = renderer.PickNearestVertex(point.x(), point.y());
        } else {
            if (gridMeshes.TileCount() > 0)
                return;
            vertex = gridMeshes.terrain.PickVertexAtScreen(point.x(), point.y());
        }
        int triangle = -1;
        if (vertex >= 0 && n > 1) {
            const int column = vertex % n, row = vertex / n;
            if (column < n - 1 && row < n - 1)
                triangle = 2 * (column + row * (n - 1));
        }
        if (triangle == hoveredTriangle)
            return;
        hoveredTriangle = triangle;
        hoveredVertex = GetHoveredCell();
        ReportHoverHeight();
        break;
    }
    case kEditTextures: {
        const int triangle = PickTerrainTriangle(point.x(), point.y(), nullptr);
        if (triangle == hoveredTriangle)
            return;
        hoveredTriangle = triangle;
        hoveredVertex = GetHoveredCell();
        if (paintMode != 0) {
            int column = 0, row = 0;
            if (!GetHoveredVertexXZ(column, row)) {
                textureArea[0] = -1;
            } else {
                textureArea[0] = column - brushWidth / 2;
                textureArea[1] = row - brushHeight / 2;
                FitTextureBrush();
            }
        }
        break;
    }
    case kEditCourse: {
        if (!left) {
            const int anchor = SelectCourseAnchor(point.x(), point.y());
            bool changed = anchor != hoveredCourseAnchor;
            hoveredCourseAnchor = anchor;
            // Off every course point the trucks are looked at, even when a point was just left.
            if (anchor < 0) {
                const int truck = PickTruck(point.x(), point.y());
                changed = changed || truck != hoveredTruck;
                hoveredTruck = truck;
            }
            if (!changed)
                return;
            break;
        }
        if (hoveredCourseAnchor < 0 && hoveredTruck < 0)
            return;
        FixedPoint3 world;
        if (PickTerrainTriangle(point.x(), point.y(), &world) < 0)
            return;
        const int x = cameraCellX * 64 + world.x;
        const int y = cameraCellY * 64 + world.y;
        const int height = world.z / 3;
        if (hoveredCourseAnchor >= 0) {
            CourseList* course = currentCourse == 0 ? &track.mainCourse
                                 : currentCourse <= int(track.extendedCourses.size())
                                     ? track.extendedCourses[std::size_t(currentCourse - 1)].get()
                                     : nullptr;
            CourseSegment* seg = course ? course->GetSegment(hoveredCourseAnchor / 2) : nullptr;
            if (!seg)
                return;
            if (hoveredCourseAnchor % 2 == 0) {
                seg->startX = x;
                seg->startZ = y;
                seg->startY = height;
            } else {
                seg->endX = x;
                seg->endZ = y;
                seg->endY = height;
            }
            // The overview marks the start of the main course, and the second lane's start.
            const bool lanes = track.raceType == kRaceDrag || track.raceRulesMode == kRaceRulesParallel;
            if (hoveredCourseAnchor == 0 && (currentCourse == 0 || (currentCourse == 1 && lanes))) {
                UpdateMapBuffer();
                overviewRequested = 1;
            }
        } else {
            TruckEntry& truck = track.trucks[std::size_t(hoveredTruck)];
            truck.x = x;
            truck.z = y;
            truck.y = height + 4;
        }
        document.SetModifiedFlag(true);
        break;
    }
    case kEditObjects: {
        if (rubberBand) {
            // The band reaches the picture's edge nearest the pointer.
            if (!left)
                rubberBand = 0;
            else
                bandEnd = beyond ? ClampToPicture(*beyond) : point;
            break;
        }
        TrackObject* object = track.objects.Get(currentObject);
        if (!left || !object || !objectDragAllowed)
            break;
        groupClick = false;
        if (mods.testFlag(Qt::ShiftModifier)) {
            // The turn follows the pointer, on the picture or beside it.
            const int x = beyond ? beyond->x() : point.x();
            const float turn = float(x - lastDragPoint.x()) * 0.008f;
            for (int slot : GetSelectedObjects())
                if (TrackObject* o = track.objects.Get(slot))
                    o->psi += turn;
            document.SetModifiedFlag(true);
            RefreshObjectPropertiesWindow();
        } else if (!beyond) {
            FixedPoint3 world;
            std::array<int, 3> fraction{};
            if (PickTerrainTriangle(point.x(), point.y(), &world, &fraction) >= 0) {
                const int newX = cameraCellX * 64 + world.x;
                const int newZ = cameraCellY * 64 + world.y;
                const int dx = newX - object->x, dz = newZ - object->z;
                // The clearance over the old ground is kept over the new one.
                track.StoreObjectClearance(*object);
                object->x = newX;
                object->z = newZ;
                object->y = world.z / 3 + object->heightAboveGround;
                if (track.terrain.GetMode() == kTerrainFullMap) {
                    // The OpenGL pick gives the fractions; the software pick lands on whole units.
                    object->xFraction = static_cast<int16_t>(fraction[0]);
                    object->zFraction = static_cast<int16_t>(fraction[1]);
                }
                track.PlaceObjectOnGround(*object);
                if (HasMultiSelection() && (dx != 0 || dz != 0))
                    for (int slot : GetSelectedObjects())
                        if (TrackObject* o = track.objects.Get(slot); o && slot != currentObject) {
                            track.StoreObjectClearance(*o);
                            o->x = std::max(0, o->x + dx);
                            o->z = std::max(0, o->z + dz);
                            track.PlaceObjectOnGround(*o);
                        }
                document.SetModifiedFlag(true);
                RefreshObjectPropertiesWindow();
                if (!UsingOpenGL()) {
                    lastDragPoint = point;
                    Redraw();
                    return;
                }
            }
        }
        lastDragPoint = beyond.value_or(point);
        break;
    }
    case kEditGroundBoxes: {
        int face = -1;
        const int box = PickGroundBox(point.x(), point.y(), &face);
        int triangle = -1, vertex = -1;
        if (box < 0) {
            // Over no box the terrain cell under the pointer is hovered (for Insert).
            triangle = PickTerrainTriangle(point.x(), point.y(), nullptr);
            const int kept = std::exchange(hoveredTriangle, triangle);
            vertex = GetHoveredCell();
            hoveredTriangle = kept;
        }
        if (box == hoveredBox && face == hoveredFace && triangle == hoveredTriangle && vertex == hoveredVertex)
            return;
        hoveredBox = box;
        hoveredFace = face;
        hoveredTriangle = triangle;
        hoveredVertex = vertex;
        break;
    }
    default:
        return;
    }
    ReDisplay();
}

bool COrmelView::IsOnPicture(QPoint point) const
{
    return point.x() >= 0 && point.y() >= 0 && point.x() < frame.width && point.y() < frame.height;
}

QPoint COrmelView::ClampToPicture(QPoint point) const
{
    return {std::clamp(point.x(), 0, std::max(0, frame.width - 1)),
            std::clamp(point.y(), 0, std::max(0, frame.height - 1))};
}

// The picture alone takes the mouse: off it (the window's grey beyond a
// smaller display) nothing is picked and no press begins. A drag begun on it
// follows the pointer wherever it goes until the release; what needs a point
// on the ground keeps the last one on the picture.
void COrmelView::mousePressEvent(QMouseEvent* e)
{
    // The click that dismissed a message box never acts on the track.
    if (TakeIgnoreNextClick()) {
        e->accept();
        return;
    }
    const QPoint point = e->position().toPoint();
    e->accept();
    if (!IsOnPicture(point))
        return;
    lastPicturePoint = point;
    if (e->button() == Qt::LeftButton) {
        lastDragPoint = point;
        leftHeld = true;
        OnLButtonDown(e->modifiers(), point, int64_t(e->timestamp()));
    } else if (e->button() == Qt::RightButton) {
        OnRButtonDown(point);
    }
}

void COrmelView::mouseReleaseEvent(QMouseEvent* e)
{
    QPoint point = e->position().toPoint();
    e->accept();
    const bool onPicture = IsOnPicture(point);
    if (e->button() == Qt::LeftButton) {
        // A press the picture took ends where the pointer left the picture; a
        // band at the picture's edge nearest the pointer.
        if (!onPicture && !leftHeld)
            return;
        if (!onPicture)
            point = rubberBand ? ClampToPicture(point) : lastPicturePoint;
        leftHeld = false;
        OnLButtonUp(e->modifiers(), point);
    } else if (e->button() == Qt::RightButton) {
        if (!onPicture) {
            // Leaving the picture counts as a drag: no popup follows.
            if (rightPressed) {
                rightMoved = true;
                OnRButtonUp(lastPicturePoint);
            }
            return;
        }
        // The Rozoz-I-Dizuv popup follows a release that did not drag, of a
        // press the picture took.
        const bool pressed = rightPressed;
        if (!OnRButtonUp(point) && pressed && editMode == kEditClickNPaint && !ViewOnlyMode())
            OnContextMenu(point, e->globalPosition().toPoint());
    }
}

void COrmelView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (TakeIgnoreNextClick()) {
        e->accept();
        return;
    }
    const QPoint point = e->position().toPoint();
    e->accept();
    if (!IsOnPicture(point))
        return;
    lastPicturePoint = point;
    if (e->button() == Qt::LeftButton) {
        leftHeld = true;
        OnLButtonDblClk(point);
    } else if (e->button() == Qt::RightButton) {
        OnRButtonDown(point);
    }
}

void COrmelView::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint point = e->position().toPoint();
    e->accept();
    if (!IsOnPicture(point)) {
        // As off the window: what the pointer hovered last stays; a drag the
        // picture took goes on.
        mouseInside = false;
        const bool dragging = (leftHeld && e->buttons().testFlag(Qt::LeftButton)) ||
                              (rightPressed && e->buttons().testFlag(Qt::RightButton));
        if (dragging)
            OnMouseMove(e->buttons(), e->modifiers(), lastPicturePoint, int64_t(e->timestamp()), point);
        return;
    }
    lastPicturePoint = point;
    OnMouseMove(e->buttons(), e->modifiers(), point, int64_t(e->timestamp()));
}

void COrmelView::leaveEvent(QEvent* e)
{
    mouseInside = false;
    QWidget::leaveEvent(e);
}
