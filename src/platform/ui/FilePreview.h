#pragma once

// The open dialog's preview: a small tool window that stays beside the file
// dialog and shows, in its cells, whatever the caller's callback puts there
// for the files selected in the dialog. It never takes the focus.

#include "platform/PreviewLayout.h"
#include "platform/Prompts.h"

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

class QFileDialog;
class QLabel;

namespace platform {

class FilePreviewWindow : public QWidget
{
public:
    // dialog: the file dialog the preview stays beside (and is owned by).
    FilePreviewWindow(QWidget* dialog, FileDialogPreview preview, const PreviewGeometry& geometry);
    ~FilePreviewWindow() override;

    // The dialog's selection changed: the shown paths are refilled, the
    // window placed and the callback run.
    void Refresh(const std::vector<std::string>& selection);
    // Beside the dialog inside its screen's work area (when the dialog shows).
    void Place();

    const std::vector<std::string>& Paths() const { return paths; }
    const std::vector<QLabel*>& Cells() const { return cells; }
    const PreviewGeometry& Geometry() const { return geometry; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QPointer<QWidget> dialog;
    FileDialogPreview preview;
    PreviewGeometry geometry;
    std::vector<QLabel*> cells;
    std::vector<std::string> paths;
    PreviewRect lastBounds;
    QSize lastOuter; // with the frame
    bool placed = false;
    bool drawing = false;
    int placeTimer = 0;
};

// Shows the preview beside Qt's own file dialog (which the caller has asked
// for): made at the first change of folder, current file or selection, and
// refreshed at every one of them, so that a file added to a multiple
// selection shows as soon as the selection holds it.
void AttachFilePreview(QFileDialog& dialog, const FileDialogPreview& preview,
                       const PreviewGeometry& geometry);

// What the file system says a selected path is.
PreviewPathKind PreviewKindOf(const std::string& path);

} // namespace platform
