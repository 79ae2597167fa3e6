#include "platform/ui/FilePreview.h"

#include "platform/ui/Controls.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QTimerEvent>
#include <filesystem>
#include <memory>

namespace platform {

FilePreviewWindow::FilePreviewWindow(QWidget* owner, FileDialogPreview request, const PreviewGeometry& layout)
    : QWidget(owner, Qt::Tool | Qt::WindowDoesNotAcceptFocus), dialog(owner), preview(std::move(request)),
      geometry(layout)
{
    setWindowTitle("Preview");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(geometry.clientWidth, geometry.clientHeight);
    for (const PreviewRect& rect : geometry.cellRects) {
        // A cell keeps what the callback put into it until the next refresh.
        auto* cell = new QLabel(this);
        cell->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
        cell->setFrameShape(QFrame::Panel);
        cell->setFrameShadow(QFrame::Sunken);
        cell->setAlignment(Qt::AlignCenter);
        cell->setAutoFillBackground(true);
        QPalette colours = cell->palette();
        colours.setColor(QPalette::Window, Qt::black);
        cell->setPalette(colours);
        cells.push_back(cell);
    }
    // Keeps the preview beside the dialog as the dialog moves.
    placeTimer = startTimer(100);
}

FilePreviewWindow::~FilePreviewWindow() = default;

void FilePreviewWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == placeTimer)
        Place();
}

void FilePreviewWindow::Place()
{
    if (!dialog || !dialog->isVisible())
        return;
    const QRect frame = dialog->frameGeometry();
    const PreviewRect bounds{frame.left(), frame.top(), frame.left() + frame.width(),
                             frame.top() + frame.height()};
    // The window manager frames the preview only once it shows: until then
    // it is taken to get a frame like the dialog's, and it is placed again
    // when its own frame turns out otherwise.
    QSize outer = frameGeometry().size();
    if (outer == size())
        outer += frame.size() - dialog->size();
    if (placed && bounds == lastBounds && outer == lastOuter)
        return;
    QScreen* monitor = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
    const QRect area = monitor ? monitor->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
    const PreviewRect work{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
    int x = 0;
    int y = 0;
    PlacePreview(bounds, outer.width(), outer.height(), work, x, y);
    move(x, y);
    show();
    lastBounds = bounds;
    lastOuter = outer;
    placed = true;
}

void FilePreviewWindow::Refresh(const std::vector<std::string>& selection)
{
    paths = CollectPreviewPaths(selection, geometry.cells, PreviewKindOf);
    Place();
    if (!preview.draw || drawing)
        return;
    drawing = true;
    std::vector<void*> handles(std::size_t(kMaxPreviewCells), nullptr);
    for (std::size_t i = 0; i < cells.size(); ++i)
        handles[i] = cells[i];
    preview.draw(std::span<void* const>(handles.data(), cells.size()), paths);
    drawing = false;
}

void AttachFilePreview(QFileDialog& dialog, const FileDialogPreview& preview, const PreviewGeometry& geometry)
{
    struct State
    {
        QPointer<FilePreviewWindow> window;
        bool made = false;
    };
    auto state = std::make_shared<State>();
    QFileDialog* owner = &dialog;
    auto refresh = [state, owner, preview, geometry] {
        if (!state->made) {
            state->made = true;
            state->window = new FilePreviewWindow(owner, preview, geometry);
        }
        // Closed by the user: no new one while this dialog runs.
        if (!state->window)
            return;
        std::vector<std::string> selection;
        for (const QString& path : owner->selectedFiles())
            selection.push_back(FromQString(path));
        state->window->Refresh(selection);
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, refresh);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, refresh);
    // The current file changes before the selection takes it in (a Ctrl or
    // Shift click): the selection's own change refreshes again.
    if (auto* files = dialog.findChild<QListView*>("listView"))
        if (QItemSelectionModel* selected = files->selectionModel())
            QObject::connect(selected, &QItemSelectionModel::selectionChanged, &dialog, refresh);
}

PreviewPathKind PreviewKindOf(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(path), ec);
    if (ec || !std::filesystem::exists(status))
        return PreviewPathKind::Missing;
    return std::filesystem::is_directory(status) ? PreviewPathKind::Folder : PreviewPathKind::File;
}

} // namespace platform
