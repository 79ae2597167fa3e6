// Camera flight with held keys, the navigation commands, the view's keyboard
// table and the focus handling that starts and stops the flight timer.

#include "app/FrameSink.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Messages.h"
#include "view/NavigationCommands.h"
#include "view/OrmelView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

enum FlightKey : int
{
    kKeyForward = 0x0001,
    kKeyBackward = 0x0002,
    kKeyTurnLeft = 0x0004,
    kKeyTurnRight = 0x0008,
    kKeyPitchUp = 0x0010,
    kKeyPitchDown = 0x0020,
    kKeyClimb = 0x0040,
    kKeyDescend = 0x0080,
    kKeyStrafeLeft = 0x0100,
    kKeyStrafeRight = 0x0200,
    kKeyFast = 0x0400,
    kMovementKeys = 0x03ff,
};

// Speed and remainder slots.
enum Axis : int
{
    kForward = 0,
    kStrafe = 1,
    kTurn = 2,
    kPitch = 3,
    kAltitude = 4,
};

constexpr int kNoSavedAltitude = 2000000;

// The flight key of a virtual key and the axis its release stops; 0 when none.
std::pair<int, int> FlightKeyOf(int vk)
{
    using namespace platform;
    switch (vk) {
    case VK_PRIOR:
    case VK_NUMPAD0 + 9:
        return {kKeyPitchUp, kPitch};
    case VK_NEXT:
    case VK_NUMPAD0 + 3:
        return {kKeyPitchDown, kPitch};
    case VK_LEFT:
    case VK_NUMPAD0 + 4:
        return {kKeyTurnLeft, kTurn};
    case VK_RIGHT:
    case VK_NUMPAD0 + 6:
        return {kKeyTurnRight, kTurn};
    case VK_UP:
    case VK_NUMPAD0 + 8:
        return {kKeyForward, kForward};
    case VK_DOWN:
    case VK_NUMPAD0 + 2:
        return {kKeyBackward, kForward};
    case 'A':
        return {kKeyClimb, kAltitude};
    case 'Z':
        return {kKeyDescend, kAltitude};
    case VK_OEM_COMMA:
        return {kKeyStrafeLeft, kStrafe};
    case VK_OEM_PERIOD:
        return {kKeyStrafeRight, kStrafe};
    default:
        return {0, -1};
    }
}

// Adds the whole part of (speed × s + remainder) and keeps the rest; returns the whole part.
int StepAxis(float speed, float s, float& remainder)
{
    const float a = speed * s + remainder;
    const float whole = std::trunc(a);
    remainder = a - whole;
    return int(whole);
}

int64_t SteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int64_t COrmelView::GroundAltitudeAt(int x, int y) const
{
    CTerrainGrid& grid = document.track.terrain;
    if (grid.GetMode() == kTerrainTraditional8)
        return int64_t(grid.GetHeight8At(x, y)) * 3;
    int32_t h = 0, f = 0;
    grid.GetGroundUnder(x, y, 0, 0, h, f);
    const int64_t v = (int64_t(h) * 256 + f) * 3;
    return v >= 0 ? v / 256 : -((-v + 255) / 256);
}

int64_t COrmelView::GetAltitudeCeiling() const
{
    const CTrackPOD& track = document.track;
    int64_t terrain = 2304;
    if (track.IsTall())
        terrain = (int64_t(track.terrain.GetMaxHeight()) / 128 * 3 + 3072) / 2;
    const int64_t objects = int64_t(track.GetHighestObject()) * 3 + 1536;
    return std::min<int64_t>(std::max(terrain, objects), 2147483647);
}

int32_t COrmelView::GetCameraAltitudeForStatus() const
{
    if (document.track.IsVersion6Track())
        return int32_t(int64_t(cameraAltitude) * 256 / 3);
    return cameraAltitude / 3;
}

int32_t COrmelView::GetObjectHeightLimit() const
{
    const CTrackPOD& track = document.track;
    int32_t limit = track.IsTall() ? track.terrain.GetMaxHeight() / 256 : 500;
    return std::max(limit, track.GetHighestObjectAboveGround());
}

int COrmelView::IdleCameraStep()
{
    if (flightKeys == 0)
        return 0;
    FlyCamera();
    return 1;
}

void COrmelView::FlyCamera()
{
    // 1. Time factor: a slow frame never changes the flight speed.
    const int64_t now = flightClock ? flightClock() : SteadyMicroseconds();
    float s = 1.0f;
    if (hasPreviousStep) {
        const double elapsed = std::clamp(double(now - previousStepTime) / 1000.0, 0.0, 200.0);
        s = float(elapsed / 55.0);
    } else {
        hasPreviousStep = true;
    }
    previousStepTime = now;

    // 2. Speeds from the held keys.
    const bool fast = (flightKeys & kKeyFast) != 0;
    {
        const float a = fast ? 66.0f : 11.0f;
        const float limit = fast ? 2000.0f : 500.0f;
        float& v = speeds[kForward];
        if (flightKeys & kKeyBackward)
            v = std::max(v - a * s, -limit);
        if (flightKeys & kKeyForward)
            v = std::min(v + a * s, limit);
    }
    auto drive = [&](int axis, int minusKey, int plusKey, float step, float limit) {
        float& v = speeds[std::size_t(axis)];
        if (flightKeys & minusKey)
            v = std::clamp(v - step * s, -limit, limit);
        if (flightKeys & plusKey)
            v = std::clamp(v + step * s, -limit, limit);
    };
    // Strafing keeps its own limit whatever the fast key.
    drive(kStrafe, kKeyStrafeLeft, kKeyStrafeRight, 9.0f, 500.0f);
    drive(kTurn, kKeyTurnLeft, kKeyTurnRight, 3.0f, 50.0f);
    drive(kPitch, kKeyPitchUp, kKeyPitchDown, 3.0f, 50.0f);
    drive(kAltitude, kKeyDescend, kKeyClimb, 1.0f, 30.0f);

    // 3. Yaw.
    if (speeds[kTurn] != 0.0f) {
        const int whole = StepAxis(speeds[kTurn], s, remainders[kTurn]);
        yaw = ((yaw + whole) % 3600 + 3600) % 3600;
        if (whole != 0) {
            matrixStack.Reset();
            matrixStack.PushRotateZ(yaw);
            FixedPoint3 out;
            matrixStack.TransformPoint(FixedPoint3{0, 256, 0}, out);
            matrixStack.Reset();
            heading = {out.x, out.y};
        }
        redrawRequested = 1;
        overviewRequested = 1;
    }
    // 4. Pitch.
    if (speeds[kPitch] != 0.0f) {
        pitch = std::clamp(pitch + StepAxis(speeds[kPitch], s, remainders[kPitch]), 0, 1800);
        redrawRequested = 1;
    }
    // 5. Altitude.
    if (speeds[kAltitude] != 0.0f) {
        const int whole = StepAxis(speeds[kAltitude], s, remainders[kAltitude]);
        if (whole != 0) {
            const int64_t a = std::clamp<int64_t>(int64_t(cameraAltitude) + whole, 0, GetAltitudeCeiling());
            cameraAltitude = int(a);
            if (frameSink)
                frameSink->Notify(1198, GetCameraAltitudeForStatus());
        }
        redrawRequested = 1;
    }
    // 6. Movement.
    if (speeds[kForward] != 0.0f || speeds[kStrafe] != 0.0f) {
        const int64_t above = altitudeLock ? cameraAltitude - GroundAltitudeAt(cameraX, cameraY) : 0;
        const float hx = float(heading[0]), hy = float(heading[1]);
        const float dx = (hx * speeds[kForward] + hy * speeds[kStrafe]) / 2048.0f;
        const float dy = (hy * speeds[kForward] - hx * speeds[kStrafe]) / 2048.0f;
        const int wholeX = StepAxis(dx, s, remainders[0]);
        const int wholeY = StepAxis(dy, s, remainders[1]);
        const int limit = document.track.GetWorldCells() * 64 - 1;
        cameraX = std::clamp(cameraX + wholeX, 0, limit);
        cameraY = std::clamp(cameraY + wholeY, 0, limit);
        if (altitudeLock) {
            // The lock keeps the height above ground; the ceiling does not apply.
            cameraAltitude =
                int(std::clamp<int64_t>(above + GroundAltitudeAt(cameraX, cameraY), INT32_MIN, INT32_MAX));
            if (frameSink)
                frameSink->Notify(1198, GetCameraAltitudeForStatus());
        }
        const int cellX = (cameraX / 64) & ~1, cellY = (cameraY / 64) & ~1;
        if (cellX != cameraCellX || cellY != cameraCellY) {
            cameraCellX = cellX;
            cameraCellY = cellY;
            RefreshViewArea();
        }
        redrawRequested = 1;
        overviewRequested = 1;
    }
    // 7. A stopped axis forgets its remainder.
    if (speeds[kForward] == 0.0f && speeds[kStrafe] == 0.0f)
        remainders[0] = remainders[1] = 0.0f;
    for (int axis : {kTurn, kPitch, kAltitude})
        if (speeds[std::size_t(axis)] == 0.0f)
            remainders[std::size_t(axis)] = 0.0f;

    // 8 and 9. Pending requests.
    const bool redraw = std::exchange(redrawRequested, 0) != 0;
    const bool drawOverview = std::exchange(overviewRequested, 0) != 0;
    if (redraw) {
        hoveredTriangle = -1;
        Redraw();
    }
    if (drawOverview) {
        const uint32_t tick = uint32_t(now / 1000);
        if (!((flightKeys & kMovementKeys) != 0 && tick - lastOverviewTick < 33)) {
            DrawMiniMap();
            lastOverviewTick = tick;
        }
    }
}

void COrmelView::OnSaveLocation()
{
    savedLocation = {cameraX, cameraY, cameraAltitude, yaw, pitch};
}

void COrmelView::OnReturnToLocation()
{
    // A shortcut runs without the menu's update pass.
    if (!OnUpdateReturnToLocation())
        return;
    cameraX = savedLocation[0];
    cameraY = savedLocation[1];
    cameraAltitude = savedLocation[2];
    yaw = savedLocation[3];
    pitch = savedLocation[4];
    matrixStack.Reset();
    matrixStack.PushRotateZ(yaw);
    FixedPoint3 out;
    matrixStack.TransformPoint(FixedPoint3{0, 256, 0}, out);
    matrixStack.Reset();
    heading = {out.x, out.y};
    cameraCellX = (cameraX / 64) & ~1;
    cameraCellY = (cameraY / 64) & ~1;
    RefreshViewArea();
    redrawRequested = 1;
    overviewRequested = 1;
}

void COrmelView::OnLockViewAltitude()
{
    altitudeLock = altitudeLock ? 0 : 1;
}

void COrmelView::OnToggleDisplay(int command)
{
    const auto item = std::find_if(kNavigationCommands.begin(), kNavigationCommands.end(),
                                   [command](const NavigationCommand& c) { return c.command == command; });
    if (item == kNavigationCommands.end() || !item->field)
        return;
    int& value = Settings().*item->field;
    value = value ? 0 : 1;
    // The water is part of the terrain window's meshes.
    if (command == kShowWaterCommand)
        RefreshViewArea();
    Redraw();
}

void COrmelView::RegisterNavigationCommands()
{
    commands.OnCommand(kSaveLocationCommand, [this] { OnSaveLocation(); });
    commands.OnCommand(kReturnToLocationCommand, [this] { OnReturnToLocation(); });
    commands.OnUpdate(kReturnToLocationCommand,
                      [this](platform::CmdUi& ui) { ui.Enable(OnUpdateReturnToLocation()); });
    commands.OnCommand(kLockViewAltitudeCommand, [this] { OnLockViewAltitude(); });
    commands.OnUpdate(kLockViewAltitudeCommand,
                      [this](platform::CmdUi& ui) { ui.SetCheck(OnUpdateLockViewAltitude() ? 1 : 0); });
    for (const NavigationCommand& item : kNavigationCommands) {
        if (!item.field)
            continue;
        const int command = item.command;
        const auto field = item.field;
        commands.OnCommand(command, [this, command] { OnToggleDisplay(command); });
        commands.OnUpdate(command, [field](platform::CmdUi& ui) { ui.SetCheck(Settings().*field ? 1 : 0); });
    }
}

void COrmelView::OnMapDoubleClick(int px, int py, int left, int top, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    px = std::clamp(px, left, left + width - 1);
    py = std::clamp(py, top, top + height - 1);
    const int64_t w1 = document.track.GetWorldCells() - 1;
    const int column = int(int64_t(px - left) * w1 / width) & ~1;
    const int row = int(w1 - int64_t(py - top) * w1 / height) & ~1;
    cameraCellX = column;
    cameraCellY = row;
    cameraX = column * 64;
    cameraY = row * 64;
    RefreshViewArea();
    Redraw();
    DrawMiniMap();
}

int COrmelView::GetKeyboardStep(bool shift, bool control)
{
    if (shift && control)
        return 1;
    if (shift)
        return 1000;
    if (control)
        return 10;
    return 100;
}

// Shift and Control choose the variants of the area, object and box tools.
void COrmelView::OnKeyDown(int vk, [[maybe_unused]] bool shift, [[maybe_unused]] bool control)
{
    using namespace platform;
    if ((flightKeys & kMovementKeys) == 0)
        hasPreviousStep = false;
    const bool viewOnly = ViewOnlyMode();

    // The keys of the Navigation menu. While the view has the focus it takes
    // them itself (the menu's shortcuts stand back), so each press runs once.
    if (const int command = NavigationKeyCommand(vk); command != 0) {
        commands.RunCommand(command);
        return;
    }

    if (const auto [flag, axis] = FlightKeyOf(vk); flag != 0) {
        (void)axis;
        if (flightKeys & flag)
            return; // keyboard repeat
        flightKeys |= flag;
        OnTimer(kViewTimer); // the first step does not wait for the next tick
        if (flightKeysHeld)
            flightKeysHeld();
        return;
    }
    switch (vk) {
    case VK_TAB:
        if (viewOnly)
            return;
        if (editMode == kEditTerrain)
            break;
        if (editMode == kEditObjects) {
            currentObject = SelectNextObject();
            ReDisplay();
        }
        return;
    case VK_CLEAR:
    case VK_NUMPAD0 + 5:
        pitch = 900;
        redrawRequested = 1;
        return;
    case VK_SHIFT:
        flightKeys |= kKeyFast;
        return;
    case VK_SPACE:
        if (viewOnly)
            return;
        if (editMode == kEditTerrain && hoveredVertex >= 0 && terrainTool != kBrushToolSinglePoint) {
            ApplyTerrainBrush();
            RefreshViewArea();
            Redraw();
            DrawMiniMap();
        } else if (editMode == kEditTextures) {
            OnTextureSpace();
        }
        return;
    case 'X':
        // Ctrl+X is Cut, which the view does not offer: the key does nothing.
        if (control)
            return;
        break;
    case VK_DELETE:
        // Shift+Delete is Cut too; its release must not delete either.
        deleteIsCut = shift;
        if (shift)
            return;
        break;
    case VK_HOME:
        yaw = 0;
        heading = {0, 256};
        redrawRequested = 1;
        overviewRequested = 1;
        return;
    case 'M':
    case 'R':
    case 'T':
        if (viewOnly || toolGuard)
            return;
        toolGuard = 1;
        if (editMode == kEditTextures) {
            OnTextureKey(vk, control);
        } else if (editMode == kEditObjects && vk != 'M') {
            const int step = GetKeyboardStep(shift, control);
            TurnSelectedObjects(vk == 'R' ? step : -step);
        } else if (editMode == kEditGroundBoxes && vk == 'M') {
            OnMirrorBoxFace();
        } else if (editMode == kEditGroundBoxes && vk == 'R') {
            OnRotateBoxFace();
        }
        return;
    default:
        break;
    }
    // Every other key is the frame's: its shortcuts and tool keys.
    if (window() != this)
        platform::PostMsg(window(), platform::WM_CHAR, vk, 0);
}

void COrmelView::OnKeyUp(int vk, bool shift)
{
    using namespace platform;
    if (vk == VK_DELETE && (shift || std::exchange(deleteIsCut, false)))
        return;
    if (vk == VK_DELETE && editMode == kEditGroundBoxes) {
        OnDeleteBox();
        return;
    }
    if (vk == VK_RETURN && editMode == kEditObjects) {
        OnObjectProperties();
        return;
    }
    if (vk == VK_SHIFT) {
        flightKeys &= ~kKeyFast;
        return;
    }
    if (const auto [flag, axis] = FlightKeyOf(vk); flag != 0) {
        flightKeys &= ~flag;
        speeds[std::size_t(axis)] = 0.0f;
        return;
    }
    if (vk == VK_DELETE && editMode == kEditObjects)
        OnDeleteObjects();
}

bool COrmelView::TakesShortcutKey(const QKeyEvent& e)
{
    // Only the bare keys: with a modifier they are the menus' or the frame's.
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier && NavigationKeyCommand(platform::VkFromKey(e)) != 0;
}

void COrmelView::keyPressEvent(QKeyEvent* e)
{
    const int vk = platform::VkFromKey(*e);
    if (vk == 0) {
        QWidget::keyPressEvent(e);
        return;
    }
    keysDownHere.set(std::size_t(vk) & 0xFF);
    const Qt::KeyboardModifiers mods = e->modifiers();
    // The drawing tools take their keys before every other use of them.
    if (OnWaterfallDrawKey(vk) || OnWallDrawKey(vk)) {
        e->accept();
        return;
    }
    OnKeyDown(vk, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier));
    e->accept();
}

void COrmelView::keyReleaseEvent(QKeyEvent* e)
{
    // Qt reports keyboard repeat as release and press pairs; the key is still held.
    if (e->isAutoRepeat()) {
        e->accept();
        return;
    }
    const int vk = platform::VkFromKey(*e);
    // The press went elsewhere: to a box or dialog that it closed (the focus
    // then came back here), or to a menu shortcut. That key has done its work.
    if (vk == 0 || !keysDownHere.test(std::size_t(vk) & 0xFF)) {
        e->accept();
        return;
    }
    keysDownHere.reset(std::size_t(vk) & 0xFF);
    OnKeyUp(vk, e->modifiers().testFlag(Qt::ShiftModifier));
    e->accept();
}

void COrmelView::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    hasPreviousStep = false;
    KillTimer(kViewTimer);
    SetTimer(kViewTimer, kViewTimerMs);
}

void COrmelView::focusOutEvent(QFocusEvent* e)
{
    // Focus going elsewhere (another window, the application deactivated) takes the mouse with it.
    OnCaptureChanged();
    // No Rozoz-I-Dizuv press waits for a release the view will not see.
    clickNPaint->EndInput();
    KillTimer(kViewTimer);
    flightKeys = 0;
    speeds.fill(0.0f);
    hasPreviousStep = false;
    // A key released after the focus went away and came back is not the view's.
    keysDownHere.reset();
    QWidget::focusOutEvent(e);
}

void COrmelView::TakeFocus()
{
    setFocus(Qt::OtherFocusReason);
}
