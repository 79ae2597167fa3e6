#pragma once

// The arithmetic behind the main window's dialog bars, status panes and view
// commands, kept apart from the widgets so that it can be tested on its own.
//
// Heights are in 1/128 ft. A classic track shows them in 2-ft steps (a value
// / 256): whole steps on 8-bit terrain, decimal steps on 16-bit terrain. A
// version-6 track shows them in feet.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The dialog bars, by their template ids.
inline constexpr int kViewControlsBar = 130;
inline constexpr int kTerrainToolsBar = 139;
inline constexpr int kTextureToolsBar = 164;
inline constexpr int kCourseToolsBar = 160;
inline constexpr int kGroundboxToolsBar = 179;
inline constexpr int kRozozBar = 256;

// The five edit-tool bars, in the order the edit commands hide them.
inline constexpr std::array<int, 5> kEditToolBars{kTerrainToolsBar, kTextureToolsBar, kCourseToolsBar,
                                                  kGroundboxToolsBar, kRozozBar};

// Terrain tools (radios 1100..1107).
inline constexpr int kTerrainToolPlane = 6;
inline constexpr int kTerrainToolSinglePoint = 7;
inline constexpr int kTerrainToolCount = 8;

// ---------------------------------------------------------------------------
// Height kinds

// How the active track's heights are shown.
struct HeightKind
{
    bool sixteenBit = false; // the terrain keeps 16-bit heights (any terrain mode but 0)
    int32_t v6Highest = 0;   // a version-6 track: its terrain's highest height; 0 on a classic track

    bool Version6() const { return v6Highest > 0; }
    bool operator==(const HeightKind&) const = default;
};

// The kind of the active track; without one, classic 8-bit.
HeightKind HeightKindOf(bool haveTrack, int terrainMode, bool version6, int32_t maxHeight);

// ---------------------------------------------------------------------------
// Terrain Tools: altitude

inline constexpr int32_t kClassicAltitudeBound = 65280; // 255 steps
inline constexpr int32_t kAltitudeFeetBound = 12800000; // 100,000 ft
inline constexpr double kAltitudeStepsBound = 100000.0;

struct AltitudeLimits
{
    int32_t lowest = -kClassicAltitudeBound;
    int32_t highest = kClassicAltitudeBound;
};

// Version-6 track: 0 (Plane) or minus the highest up to the highest. Classic:
// +-255 steps whatever the tool.
AltitudeLimits AltitudeLimitsFor(const HeightKind& kind, int tool);

// The Altitude field read as a height. Version 6: feet, unreadable text 0.
// Classic: decimal steps (',' as '.', no number or NaN 0, limited to +-100,000,
// whole steps on 8-bit terrain, halves away from zero), times 256 rounded.
int32_t ParseAltitude(std::string_view text, const HeightKind& kind);

// The altitude spin's position for a height on 8-bit terrain: height / 256,
// halves away from zero (not limited: the spin keeps its own range).
int AltitudeSpinPosition(int32_t height);

// The text the Altitude field shows for a height: 8-bit terrain the spin's
// number (whole steps within +-255); version 6 the feet limited to the
// altitude limits; 16-bit steps limited to +-255 as "%.2f" without trailing
// zeros, "-0" as "0".
std::string AltitudeText(int32_t height, const HeightKind& kind, int tool);

// One altitude step from the field: version 6 the altitude + delta ft within
// the limits; classic the field's number + delta tenths of a step, within
// +-255 steps, times 256 rounded.
int32_t StepAltitude(std::string_view fieldText, int delta, const HeightKind& kind, int tool);

// What a change of the Altitude field asks for.
struct AltitudeEdit
{
    enum Action
    {
        Replace,          // write value into the field instead (it notifies again)
        StoreSinglePoint, // tool 7: keep value as the single-point altitude, send nothing
        Send,             // send value to the views as the terrain tool's ground level
    };
    Action action = Send;
    int32_t value = 0;
    bool operator==(const AltitudeEdit&) const = default;
};
AltitudeEdit AltitudeChanged(std::string_view fieldText, const HeightKind& kind, int tool);

// The three kept altitudes: tools 0..5, tool 6 "Plane", tool 7 single-point edit.
struct KeptAltitudes
{
    int32_t common = 8192;
    int32_t plane = 25600;
    int32_t singlePoint = 256;
    bool operator==(const KeptAltitudes&) const = default;
};
int32_t& KeptAltitudeOf(KeptAltitudes& kept, int tool);
int32_t KeptAltitudeOf(const KeptAltitudes& kept, int tool);

// The Altitude field's text before the first synchronisation.
std::string InitialAltitudeText(int tool);

// The Altitude label (1680).
std::string AltitudeLabel(const HeightKind& kind);

// What the terrain bar does when the active track's height kind changed.
struct AltitudeSync
{
    KeptAltitudes kept;
    std::optional<int32_t> field; // rewrite the Altitude field with this height
    std::string label;            // the Altitude label's text
};
// before: the kind of the last synchronisation, none before the first one.
// Only call it when the kind changed (before != now).
AltitudeSync SyncTerrainAltitude(std::optional<HeightKind> before, const HeightKind& now,
                                 const KeptAltitudes& kept, std::string_view fieldText, int tool);

// The highest brush width and height: 100 in the precision 8-ft grid mode, else 25.
int BrushLimit(bool haveTrack, int terrainMode);

// A brush width or height typed into a bar: the value itself when it is within
// 1..limit (send it), else the spin position that corrects the field.
int CorrectBrushSize(int value, int limit);

// A number typed into a bar's edit, read as the dialog manager reads an
// integer: blanks around it, an optional sign, digits; anything else is 0.
int ReadBarInt(std::string_view text);

// The terrain tool kept in the "Edit" setting; an outside value is tool 0.
int TerrainToolFromSetting(int stored);

// Single-point edits and brushes: only tool 7 has no width and height.
bool TerrainToolUsesBrush(int tool);

// ---------------------------------------------------------------------------
// Groundbox Tools

inline constexpr int32_t kGroundBoxFeetBound = 2000000000;
inline constexpr int kGroundBoxV6SpinRange = 30000;

// Classic bar, the top field changed: the value to send (top * 256), or the
// top spin position that corrects the field.
struct ClassicGroundBoxEdit
{
    bool send = false;
    int32_t value = 0; // send: height in 1/128 ft
    int spin = 0;      // otherwise: the spin position to set
    bool operator==(const ClassicGroundBoxEdit&) const = default;
};
ClassicGroundBoxEdit ClassicGroundBoxTopChanged(int top, int bottom);
ClassicGroundBoxEdit ClassicGroundBoxBottomChanged(int top, int bottom);

// Version-6 bar, a field changed: the value to take and send when the text
// reads as feet and needs no clamping; otherwise nothing until focus leaves.
std::optional<int32_t> V6GroundBoxTopChanged(std::string_view text, int32_t bottom, int32_t highest);
std::optional<int32_t> V6GroundBoxBottomChanged(std::string_view text, int32_t top);

// Version-6 bar, a field lost the focus: the clamped value to write back and
// send (the current value when the text is unreadable).
int32_t V6GroundBoxTopLeft(std::string_view text, int32_t currentTop, int32_t bottom, int32_t highest);
int32_t V6GroundBoxBottomLeft(std::string_view text, int32_t currentBottom, int32_t top);

// One foot up or down on a version-6 track.
int32_t StepGroundBoxValue(bool top, int delta, int32_t currentTop, int32_t currentBottom, int32_t highest);

// The S and X keys on a classic track: the spin's next position (top 1..255,
// bottom 0..254); the position itself when it is at its end.
int ClassicGroundBoxKeyStep(bool top, int position, int delta);

// What the Groundbox Tools bar does when the version-6 highest height (0 on a
// classic track) changed since the last synchronisation.
struct GroundBoxSync
{
    bool toVersion6 = false; // feet texts, free text, spins -30,000..30,000
    bool toClassic = false;  // digits only, spins 1..255 and 0..254 at topSpin and bottomSpin
    int32_t top = 0;         // the frame's values afterwards, sent as 49 (top) and 48 (bottom)
    int32_t bottom = 0;
    int topSpin = 0;
    int bottomSpin = 0;
};
// lastHighest: -1 before the first synchronisation. classicTop and
// classicBottom: the numbers in the classic fields.
GroundBoxSync SyncGroundBoxBar(int32_t lastHighest, int32_t highest, int32_t frameTop, int32_t frameBottom,
                               int classicTop, int classicBottom);

// Paint checks 1175, 1238, 1239, 1240: the ground-box paint tool sent for a
// box ticked (1..4) or cleared (0).
int GroundBoxPaintTool(int checkId, bool checked);
inline constexpr std::array<int, 4> kGroundBoxPaintChecks{1175, 1238, 1239, 1240};

// ---------------------------------------------------------------------------
// View Controls and the View menu

// The gamma slider's position for the gamma setting (gamma x 10 truncated,
// within 5..20; a value no integer holds shows as 5).
int GammaSliderPosition(float gamma);
float GammaFromSlider(int position);
std::string GammaLabel(int position); // "Gamma %3.1f"

// The grid slider: 2..32 for grid sizes 16..256.
int GridSliderPosition(int gridSize);
std::string GridSizeLabel(int distance); // "Grid size %d"

// The view distance sent for view-distance mode 0 (grid size slider), 1 (256
// x 256), 2 (whole world).
int ViewDistance(bool openGL, int mode, int gridSize, int worldCells);
// The radio (1668..1670) that shows the mode: mode 1 on a 256-cell world shows as 1670.
int ViewDistanceRadio(int mode, int worldCells);
// 1669 "256 x 256" is offered only on a world larger than 256 cells.
bool ViewDistance256Enabled(int worldCells);
inline constexpr int kViewDistanceRadioFirst = 1668;
inline constexpr int kViewDistanceRadioLast = 1670;

// "Wire Frame" check state (0, 1, 2) to the display style sent.
int WireFrameStyle(int checkState);

// Field-of-view commands 33224..33228: 50..90 degrees; any other (33229
// "Legacy") 0.
int FovFromCommand(int command);
inline constexpr int kFovFirstCommand = 33224;
inline constexpr int kFovLegacyCommand = 33229;

// Preview weather commands 33233..33241: 0..8; any other 0.
int PreviewWeatherFromCommand(int command);
inline constexpr int kPreviewWeatherFirstCommand = 33233;
inline constexpr int kPreviewWeatherLastCommand = 33241;

// Program Options: the display size sent to the views (width + height x
// 65,536; 0 = the window's size).
int32_t DisplaySizeValue(int displaySize);

// ---------------------------------------------------------------------------
// Edit modes

struct EditModeCommand
{
    int command = 0;
    int mode = 0;
    int bar = 0; // the bar shown, 0 for none
    const char* prompt = "";
};
inline constexpr std::array<EditModeCommand, 7> kEditModeCommands{{
    {32793, 0, kTerrainToolsBar, "Edit the World Terrain\nEdit Terrain"},
    {32794, 1, kTextureToolsBar, "Edit the Textures on the terrain surface\nEdit Textures"},
    {32795, 2, kCourseToolsBar, "Edit the Course segments\nEdit Course"},
    {32796, 3, 0, "Edit the Scenery Objects\nEdit Objects"},
    {32797, 4, kGroundboxToolsBar, "Edit Ground Boxes\nEdit Ground Boxes"},
    {33246, 5, 0, "Edit the Walls (right-click for the wall commands)\nEdit Walls"},
    {33530, 6, kRozozBar,
     "Rozoz-I-Dizuv: drag to paint with the paint set chosen in the Rozoz-I-Dizuv bar (right-drag erases, "
     "right-click for Fill here, Erase this tile and Delete stretch)\nRozoz-I-Dizuv"},
}};
inline constexpr int kEditModeCount = 7;

const EditModeCommand* EditModeByCommand(int command);
const EditModeCommand* EditModeByMode(int mode);
// The bar of an edit mode, 0 in the object and wall modes.
int EditModeBar(int mode);
// The height View Controls takes of the room it shares in the dock with the
// edit bar below it: the height it was given beside an edit bar (kept: the
// share of the first start, or the height the user dragged it to; 0 for its
// whole height), more where the edit bar needs less than the rest, never more
// than its whole height nor than leaves the edit bar its least height, and
// never less than its own least. The edit bar has the rest: where the dock
// holds both whole, neither scrolls.
int ControlsHeightBesideBar(int room, int kept, int controlsWhole, int controlsLeast, int barWhole,
                            int barLeast);
// Edit Walls needs the drag (1) or parallel (2) race rules.
bool WallModeAllowed(int raceRulesMode);
// The Walls button's tool tip: while greyed it also says where walls are switched on.
std::string WallsButtonTip(bool allowed);
// The terrain brush's Altitude field (1114): a negative amount lowers the ground.
std::string AltitudeFieldTip(bool version6);

// ---------------------------------------------------------------------------
// Course Tools

struct CourseLabels
{
    const char* first;  // 1081
    const char* second; // 1082
    const char* always; // 1086
};
// Lanes are shown for a drag race type (1) or the parallel race rules (2).
bool CourseShowsLanes(int raceType, int raceRulesMode);
CourseLabels CourseToolLabels(bool lanes);
inline constexpr int kCourseRadioFirst = 1081;
inline constexpr int kCourseRadioLast = 1085;

// ---------------------------------------------------------------------------
// Status panes

inline constexpr int32_t kNoGroundHeight = std::numeric_limits<int32_t>::max();

std::string XStatusText(int x); // "X: %d"
std::string YStatusText(int y); // "Y: %d"
// Pane 59138: version 6 "Z: %s ft" (feet text of 1/128 ft), else "Z: %d".
std::string ZStatusText(int32_t value, bool version6);
// Pane 59141: empty for kNoGroundHeight; "Ground %s ft", "Ground %.2f steps"
// (16-bit terrain) or "Ground %d steps" (nearest step, halves up).
std::string GroundStatusText(int32_t height, const HeightKind& kind);

// ---------------------------------------------------------------------------
// Keys passed on by the view

enum class ObjectStep
{
    Size,  // 1..6: length, width, height
    Move,  // D C F V
    Raise, // S ] X [
    Tilt,  // G B H N
};
int ObjectKeyStep(ObjectStep step, bool shift, bool ctrl, bool sitUnits);

// An object-mode key: the view notification and its signed value.
struct ObjectKeyAction
{
    int code = 0;
    int32_t value = 0;
    bool operator==(const ObjectKeyAction&) const = default;
};
std::optional<ObjectKeyAction> ObjectKey(int vk, bool shift, bool ctrl, bool sitUnits);

// S or ] raises, X or [ lowers (ground boxes and terrain): +1, -1, or 0.
int HeightKeyDirection(int vk);

// Tab: orientation + 1, after 7 back to 0. Keypad + or =: curvature + 1 up to
// 6; keypad - or -: curvature - 1 down to 0. No value for other keys.
std::optional<int> OrientationAfterKey(int vk, int orientation);
std::optional<int> CurvatureAfterKey(int vk, int curvature);

// The 8-bit altitude spin with S/X: +1 up to 255, -1 down to -255.
int EightBitAltitudeKeyStep(int position, int delta);
