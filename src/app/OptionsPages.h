#pragma once

// The pages of the "Program Options" sheet, the copying between them and the
// program settings, and the sheet itself. The values are plain members the
// caller sets before the sheet runs and reads after OK.

#include "platform/WinCodes.h"
#include "platform/ui/PropertySheet.h"

#include <array>
#include <string>

class CColorComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
struct ProgramSettings;

namespace platform {
class Trackbar;
class UpDown;
} // namespace platform

class COptionsGeneral : public platform::PropertyPage
{
    Q_OBJECT

public:
    explicit COptionsGeneral(QWidget* parent = nullptr);

    int displaySize = 0; // 0 640 x 480 .. 3 1920 x 1080, 4 the window's size
    int alwaysShowGroundBoxes = 0;
    int alwaysShowCourse = 0;
    int alwaysShowObjects = 0;
    int showWater = 1;
    int showBackdrop = 0;
    int useOpenGL = 0;
    int quality = 1; // software renderer 1..3, set as the slider moves

    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    void OnResolutionClicked(int size);

    std::array<QRadioButton*, 5> resolution_{};
    platform::Trackbar* slider_ = nullptr;
};

class COptionsFolders : public platform::PropertyPage
{
    Q_OBJECT

public:
    explicit COptionsFolders(QWidget* parent = nullptr);

    std::string artFolder;
    std::string modelArtFolder; // a hidden field nobody loads or stores
    std::string modelsFolder;
    std::string gameFolder;
    int keepHdArtOnly = 0;
    int allowWritingIntoGameFolder = 0;

    bool DoDataExchange(bool save) override;

private:
    void Browse(std::string& folder, const char* title);
};

class COptionsAutosave : public platform::PropertyPage
{
    Q_OBJECT

public:
    explicit COptionsAutosave(QWidget* parent = nullptr);

    int enabled = 0;
    int method = -1;         // 0 overwrite the original file, 1 the special file; -1 neither chosen
    int minutes = 0;         // 1..30 when saved
    std::string specialFile; // where the special file goes, shown on the page

    bool DoDataExchange(bool save) override;

private:
    QLabel* specialFileLabel = nullptr;
};

class COptionsColors : public platform::PropertyPage
{
    Q_OBJECT

public:
    explicit COptionsColors(QWidget* parent = nullptr);

    // Background, wireframe, wire overlay, object outline, altitude value, altitude grid.
    static constexpr std::array<platform::ColorRef, 6> kDefaultColors{
        platform::Rgb(0, 0, 0),       platform::Rgb(0, 128, 0),     platform::Rgb(192, 192, 192),
        platform::Rgb(255, 255, 255), platform::Rgb(255, 255, 255), platform::Rgb(255, 255, 0)};
    std::array<platform::ColorRef, 6> colors = kDefaultColors;

    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    CColorComboBox* ColorList(int index) const;

private:
    void OnRestoreDefaults();

    std::array<QWidget*, 6> placeholders_{};
    std::array<CColorComboBox*, 6> lists_{};
    bool listsCreated_ = false;
};

class COptionsOpenGL : public platform::PropertyPage
{
    Q_OBJECT

public:
    explicit COptionsOpenGL(QWidget* parent = nullptr);

    int displayFps = 0;
    int modelTransparency = 0;
    int vSync = 0;
    int hideColliderBoxes = 0;
    int objectXYInSitUnits = 0;
    // The setting itself: the box "Explain the legacy .RAW fallback ..." is ticked when it is 0.
    int quietLegacyFallbackNote = 0;
    int waterOpacity = 50; // 0..100
    int texturesWindowMayGoBehind = 0;
    int traditionalClicking = 0;

    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    platform::UpDown* spin_ = nullptr;
};

// The five pages for one run of the sheet, in their order.
struct OptionsPages
{
    COptionsGeneral general;
    COptionsFolders folders;
    COptionsAutosave autosave;
    COptionsColors colors;
    COptionsOpenGL openGL;
};

// Object name of the sheet (it has no template id).
inline constexpr const char* kOptionsSheetName = "Program Options";

// Copies the settings into the pages before the sheet runs.
void LoadOptionsPages(const ProgramSettings& settings, OptionsPages& pages);

// What OK changed about autosave, for the caller's timer.
enum class AutosaveSwitch
{
    Unchanged,
    TurnedOn,
    TurnedOff,
};

// Copies the pages back after OK: the General page's flags and OpenGL choice,
// Auto-Save (minutes held to 1..30), the colours, the Advanced page and the
// folders (each cut to 259 bytes). The quality and the display size are left
// to the caller, who compares them with the settings first.
AutosaveSwitch StoreOptionsPages(const OptionsPages& pages, ProgramSettings& settings);

// Runs the sheet "Program Options" over the pages; IDOK or IDCANCEL.
int RunOptionsSheet(QWidget* owner, OptionsPages& pages);
