#pragma once

// "Models" (dialog 145): the tool window that lists the track's models,
// previews the selected one (through the view's OpenGL, else the software
// rasteriser), loads new models from .BIN files, and asks the view to apply,
// cut or purge models. It changes no object itself: its requests go to the
// frame, which passes them on to the views.

#include "app/ToolWindows.h"
#include "platform/ui/FramePlacement.h"
#include "render/MatrixStack.h"

#include <QDialog>
#include <QImage>
#include <functional>
#include <vector>

class CPolyMesh;
class CTrackPOD;
class FrameSink;
class QLabel;
class QLineEdit;
class QListWidget;
class QSplitter;
class QToolBar;

namespace platform {
class Trackbar;
class UpDown;
} // namespace platform

// The preview frame (1046): shows the last picture, stretched into its 4:3 area.
class ModelPreviewFrame : public QWidget
{
public:
    explicit ModelPreviewFrame(QWidget* parent);
    QImage picture;
    bool softwarePicture = true;
    std::function<void()> clicked;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class COrmelObjectsDlg : public QDialog, public ModelsWindow
{
public:
    // The OpenGL preview: (width, height, mesh, turn, tilt, zoom, background,
    // picture) -> 0 when OpenGL is off.
    using GlPreview = std::function<int(int, int, const CPolyMesh*, float, float, float, int, QImage*)>;

    COrmelObjectsDlg(FrameSink* frame, QWidget* parent = nullptr);
    ~COrmelObjectsDlg() override;

    GlPreview glPreview;

    // ModelsWindow
    QWidget* Widget() override { return this; }
    void SavePlacement() override;
    void SetTrackPOD(CTrackPOD* track) override;

    void Display();

    // The commands and notifications, reachable by tests.
    void OnSelectionChange();
    void OnApply();
    void OnLoadModel();
    void OnCutModel(bool withObjects);
    void OnPurgeModels();
    void OnZoomSlider(int position);
    void OnSpin(int distance);

    int SelectedSlot() const { return selectedSlot; }
    int Distance() const { return distance; }
    int Background() const { return background; }
    const QImage& Picture() const;
    // The wireframes of the load dialog's preview cells.
    static void DrawPreviewCells(std::span<QWidget* const> cells, const std::vector<std::string>& paths);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Send(int code, int value);
    void RefreshBackground();
    void ShowCounts();
    void RestorePlacement();
    void RememberRect();
    // The list width chosen with the splitter, or the one stored by the last session.
    void ChooseListWidth(int width);
    void ApplyListWidth();

    FrameSink* frame;
    CTrackPOD* track = nullptr;
    int selectedSlot = -1;
    int distance = 200;
    int background = 0;
    bool placed = false;
    int listWidth = 0; // chosen with the splitter; 0 none
    // The stored rectangle is the window's frame.
    platform::FramePlacement placement{*this};
    std::vector<uint8_t> pixels;
    CMatrixStack stack;

    QToolBar* toolBar = nullptr;
    QSplitter* splitter = nullptr;
    QListWidget* list = nullptr;
    ModelPreviewFrame* preview = nullptr;
    platform::Trackbar* turn = nullptr;
    platform::Trackbar* tilt = nullptr;
    platform::Trackbar* zoom = nullptr;
    platform::UpDown* spin = nullptr;
    QLineEdit* vertices = nullptr;
    QLineEdit* polygons = nullptr;
};
