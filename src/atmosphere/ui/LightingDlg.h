#pragma once

// "Lighting" (dialog 173): the track's sun and ambient, set on a compass pad,
// a height slider, typed numbers or presets, with a lit cube and the shaded
// terrain as previews. The opener sets the sun, the ambient and the track,
// runs the dialog and on OK reads the sun and ambient back.

#include "atmosphere/LightingMaths.h"
#include "platform/ui/Modal.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

class CTrackPOD;
class CSunPadCtrl;
class CCubeLightPreview;
class CTerrainLightPreview;
class QLineEdit;
class QSlider;
class QLabel;
class QCheckBox;
class QRadioButton;

class CLightingDlg : public QDialog, public platform::DialogInit
{
public:
    enum : int
    {
        kSunPad = 1551,
        kHeightSlider = 1552,
        kTerrainPreview = 1553,
        kCubePreview = 1554,
        kEditX = 1555,
        kEditY = 1556,
        kEditZ = 1557,
        kEditAmbient = 1558,
        kAmbientSlider = 1559,
        kAmbientPercent = 1560,
        kStatusLine = 1561,
        kKeepStrength = 1562,
        kWarningLine = 1563,
    };
    // The preset radios in preset order: N, E, S, W, Noon.
    static constexpr std::array<int, 5> kPresetIds{1225, 1228, 1227, 1229, 1226};
    static constexpr int kMinimumWidth = 630; // 420 x 220 dialog units
    static constexpr int kMinimumHeight = 358;

    explicit CLightingDlg(QWidget* parent = nullptr);
    ~CLightingDlg() override;

    SunVector sun{-46333, -46333, 0};
    int32_t ambient = 0x8000;
    CTrackPOD* track = nullptr;

    void OnInitDialog() override;
    void accept() override;

    // Handlers, reachable by tests.
    void OnPadChanged();
    void OnHeightSlider(int position);
    void OnAmbientSlider(int position);
    void OnKeepStrength(bool on);
    // Commits a typed value; false when the text was refused (it is then restored).
    bool CommitEdit(int id);
    void OnPresetClicked(int preset);
    const LightingValues& Values() const { return values; }
    bool Navigating() const { return navigating; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    enum class Source
    {
        None,
        Pad,
        HeightSlider,
        AmbientSlider,
    };
    void Refresh(Source source = Source::None);
    void PlaceChild(QWidget* widget, int id, const QRect& rect);

    LightingValues values;
    CSunPadCtrl* pad = nullptr;
    QSlider* heightSlider = nullptr;
    QSlider* ambientSlider = nullptr;
    CTerrainLightPreview* terrainPreview = nullptr;
    CCubeLightPreview* cubePreview = nullptr;
    std::array<QLineEdit*, 4> edits{}; // X, Y, Z, Ambient
    QCheckBox* keepStrength = nullptr;
    std::array<QRadioButton*, 5> presets{};
    QLabel* statusLine = nullptr;
    QLabel* ambientPercent = nullptr;
    QLabel* warningLine = nullptr;
    bool navigating = false;
    bool questionOpen = false;
    bool refreshing = false;
    std::vector<uint8_t> shadeMap;
    // The ground's heights, read once, and the light the shade map was made with.
    std::vector<int32_t> halfHeights;
    bool shaded = false;
    SunVector shadedSun;
    int32_t shadedAmbient = 0;
    // The children's rectangles at creation, by the id the resize rule names.
    std::vector<std::pair<QWidget*, std::pair<int, QRect>>> layoutRecord;
    QSize createdClient;
};
