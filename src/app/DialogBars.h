#pragma once

// The contents of the main window's six dialog bars: View Controls, Terrain
// Tools, Texture Tools, Course Tools, Groundbox Tools and Rozoz-I-Dizuv. Each
// builder makes the bar's controls with their ids (the object names) and
// texts; the frame docks the bars and connects the controls to its handlers.

#include <QIcon>
#include <Qt>

class QLineEdit;
class QWidget;
struct ProgramSettings;

QWidget* BuildViewControlsBar(QWidget* parent);   // 130
QWidget* BuildTerrainToolsBar(QWidget* parent);   // 139
QWidget* BuildTextureToolsBar(QWidget* parent);   // 164
QWidget* BuildCourseToolsBar(QWidget* parent);    // 160
QWidget* BuildGroundboxToolsBar(QWidget* parent); // 179
QWidget* BuildRozozBar(QWidget* parent);          // 256

struct DialogBarContents
{
    QWidget* viewControls = nullptr;
    QWidget* terrainTools = nullptr;
    QWidget* textureTools = nullptr;
    QWidget* courseTools = nullptr;
    QWidget* groundboxTools = nullptr;
    QWidget* rozoz = nullptr;
};

// The bars' starting state from the settings: slider ranges and positions,
// check boxes, tool choice, brush sizes, spin ranges, the lead-in list's
// entries. The Course Tools labels and lead-in choice are the frame's to
// refresh afterwards. Missing bars are skipped.
void ApplyInitialBarState(const DialogBarContents& bars, const ProgramSettings& settings);

// The bars' pictures: 133 "Level View"; 140..143 raise, hill, slope, mound;
// 149..151 bumps, smooth, plane; 152 single-point edit. Empty for other ids.
QIcon BarIcon(int iconId);

// "Prompt\nTip" of a terrain tool radio (0..7), empty for other tools.
const char* TerrainToolPrompt(int tool);

// The digits-only style of the Groundbox Tools edits (classic tracks).
void SetDigitsOnly(QLineEdit* edit, bool on);

// Check states as the bars store and send them: 0 clear, 1 ticked, 2 the third state.
Qt::CheckState CheckStateFromValue(int value);
int CheckStateValue(Qt::CheckState state);
