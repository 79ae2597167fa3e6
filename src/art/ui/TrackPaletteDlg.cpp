/*
 * Runs a palette editor around one working array, four bytes an entry, and one selected index. The
 * constructor fills the array from the display palette, OnInitDialog replaces that with the
 * track's colours when a track is set, and the commands overwrite it from a worker's result or a
 * file. The swatch paints from the array and the index by reference, so each change ends in
 * ShowEntry, which rewrites the number fields and asks for a repaint.
 */
#include "art/ui/TrackPaletteDlg.h"

#include "app/ProgressDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackPOD.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The control ids are attached with SetControlId, and ShowEntry finds the four edits again by
// theirs. The three command numbers become the object names of the tool bar actions.
enum : int
{
    kPalSwatch = 1258,
    kPalIndexEdit = 1259,
    kPalRedEdit = 1260,
    kPalGreenEdit = 1261,
    kPalBlueEdit = 1262,
    kPalToolBar = 158,
    kPalCreateOptimized = 32896,
    kPalLoadPalette = 32895,
    kPalSavePalette = 32894,
};

// Pairs of description and pattern. Their order matters, because the index of the chosen pair goes
// to PaletteKindFor along with the file name.
const char* const kPalPaletteFilter = "MS palette files (*.pal)|*.PAL|MTM ACT files (*.act)|*.ACT||";

} // namespace

// Keeps references, not copies: the caller's array and index must stay alive as long as the widget
// paints, and a change to them shows only after update().
PaletteSwatch::PaletteSwatch(const PaletteEntries& entries, const int& selected, QWidget* parent)
    : QWidget(parent), entries(entries), selected(selected)
{
    platform::SetControlId(this, kPalSwatch);
    // 92 x 84 dialog units.
    setMinimumSize(184, 168);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PaletteSwatch::paintEvent(QPaintEvent*)
{
    // Drawn in the dialog's own colours, not through the shared display palette.
    QImage picture(16, 16, QImage::Format_RGB32);
    // Entry 37 lands in column 5 of row 2 and takes its colour from bytes 148 to 150; byte 151,
    // the flags, is not drawn.
    for (int i = 0; i < 256; ++i)
        picture.setPixel(i % 16, i / 16, qRgb(entries[i * 4], entries[i * 4 + 1], entries[i * 4 + 2]));
    QPainter painter(this);
    platform::StretchDib(painter, rect(), picture, picture.rect(), platform::StretchMode::ColorOnColor);
    // Computed from the current size on each paint, so the frame follows the stretched picture
    // when the dialog is resized.
    const SwatchCell cell = SwatchCellOf(selected, width(), height());
    painter.setPen(QPen(Qt::white, 0));
    painter.setBrush(Qt::NoBrush);
    // Qt's outline covers one pixel more than the width and height it is given, so one is taken
    // off each to keep the frame inside its cell.
    painter.drawRect(cell.left, cell.top, cell.width - 1, cell.height - 1);
}

void PaletteSwatch::mousePressEvent(QMouseEvent* event)
{
    // The callback may be unset, and calling an empty std::function would throw.
    if (event->button() == Qt::LeftButton && clicked)
        clicked(event->position().toPoint());
}

CTrackPaletteDlg::CTrackPaletteDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("225");
    setWindowTitle("Track Palette");
    const QList<QRgb>& shared = platform::SharedPalette::Instance().ColorTable();
    // A shared table with fewer than 256 colours leaves the remaining entries at their initial
    // zeros: with 200 colours, entries 200 to 255 stay black.
    for (int i = 0; i < 256 && i < shared.size(); ++i) {
        entries[i * 4] = static_cast<uint8_t>(qRed(shared[i]));
        entries[i * 4 + 1] = static_cast<uint8_t>(qGreen(shared[i]));
        entries[i * 4 + 2] = static_cast<uint8_t>(qBlue(shared[i]));
        entries[i * 4 + 3] = 0;
    }

    toolBar = new QToolBar(this);
    platform::SetControlId(toolBar, kPalToolBar);
    // Ties one tool to a member function that takes no arguments; the lambda ignores the checked
    // flag that triggered carries. The command number as object name lets the action be found by
    // name.
    auto addTool = [this](int id, const char* text, QStyle::StandardPixmap icon,
                          void (CTrackPaletteDlg::*handler)()) {
        QAction* action = toolBar->addAction(style()->standardIcon(icon), text);
        action->setObjectName(QString::number(id));
        action->setToolTip(text);
        action->setStatusTip(text);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    addTool(kPalCreateOptimized, "Create Optimized Palette", QStyle::SP_BrowserReload,
            &CTrackPaletteDlg::OnCreateOptimizedPalette);
    toolBar->addSeparator();
    addTool(kPalLoadPalette, "Load Palette File", QStyle::SP_DialogOpenButton,
            &CTrackPaletteDlg::OnLoadPalette);
    addTool(kPalSavePalette, "Save Palette to File", QStyle::SP_DialogSaveButton,
            &CTrackPaletteDlg::OnSavePalette);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    swatch = new PaletteSwatch(entries, index, this);
    swatch->clicked = [this](QPoint point) { OnSwatchClick(point); };

    auto* fields = new QGridLayout;
    const std::pair<const char*, int> rows[] = {
        {"I", kPalIndexEdit}, {"R", kPalRedEdit}, {"G", kPalGreenEdit}, {"B", kPalBlueEdit}};
    int row = 0;
    for (const auto& [label, id] : rows) {
        auto* edit = new QLineEdit(this);
        platform::SetControlId(edit, id);
        edit->setReadOnly(true);
        edit->setMaximumWidth(48);
        fields->addWidget(new QLabel(label, this), row, 0);
        fields->addWidget(edit, row, 1);
        ++row;
    }
    // After the loop, row is 4, an empty row that takes up the spare height and keeps the fields
    // together at the top.
    fields->setRowStretch(row, 1);

    auto [ok, cancel] = platform::MakeOkCancelButtons(this);

    auto* middle = new QHBoxLayout;
    middle->addWidget(swatch, 1);
    middle->addLayout(fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    // As the layout's menu bar, the tool bar sits above the content, outside its margins.
    layout->setMenuBar(toolBar);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
}

// The track is read here and not in the constructor, because the opener sets it only after
// construction. The number fields are also filled here for the first time.
void CTrackPaletteDlg::OnInitDialog()
{
    if (track) {
        std::array<uint8_t, 256 * 4> trackEntries{};
        track->palette.CopyEntries(trackEntries);
        std::copy(trackEntries.begin(), trackEntries.end(), entries.begin());
    }
    ShowEntry();
}

void CTrackPaletteDlg::ShowEntry()
{
    // Wraps the index into 0 to 255, so 256 becomes 0 and -1 becomes 255, and the reads below stay
    // inside the array.
    index &= 0xFF;
    red = entries[index * 4];
    green = entries[index * 4 + 1];
    blue = entries[index * 4 + 2];
    const std::pair<int, int> values[] = {
        {kPalIndexEdit, index}, {kPalRedEdit, red}, {kPalGreenEdit, green}, {kPalBlueEdit, blue}};
    for (const auto& [id, value] : values)
        if (auto* edit = platform::Control<QLineEdit>(this, id))
            edit->setText(QString::number(value));
    swatch->update();
}

void CTrackPaletteDlg::OnSwatchClick(QPoint point)
{
    // Uses the same live size as the painting, since the point means nothing without the scale the
    // picture is drawn at.
    index = SwatchEntryAt(point.x(), point.y(), swatch->width(), swatch->height());
    ShowEntry();
}

// Needs a track to work from and does nothing without one. The working entries change only after
// the progress dialog has finished with 0, so any other result keeps the palette as it was.
void CTrackPaletteDlg::OnCreateOptimizedPalette()
{
    if (!track)
        return;
    CProgressDlg progress(this);
    progress.operation = kOpBuildPalette;
    progress.track = track;
    if (progress.DoModal() != 0) {
        platform::ShowMessage(this, "Error calculating palette!", "", platform::MB_OK);
        return;
    }
    // The worker hands the result out as red, green, blue, flags.
    for (int i = 0; i < 256; ++i) {
        // Only the three colours are taken over; the flags byte is set to 0 whatever the worker
        // left there.
        for (int c = 0; c < 3; ++c)
            entries[i * 4 + c] = progress.palette[i * 4 + c];
        entries[i * 4 + 3] = 0;
    }
    ShowEntry();
}

void CTrackPaletteDlg::OnLoadPalette()
{
    platform::FileDialogRequest request;
    request.title = "Open Palette File";
    request.filter = kPalPaletteFilter;
    request.defaultExtension = "pal";
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST | platform::OFN_NOCHANGEDIR |
                    platform::OFN_HIDEREADONLY;
    if (!platform::OpenFileDialog(this, request))
        return;
    // The format follows from both the file name and the filter the user picked.
    const PaletteFileResult read =
        LoadPaletteFile(request.fileName, PaletteKindFor(request.fileName, request.filterIndex));
    if (!read.ok)
        return;
    // The array is replaced whole, for a short file too. ShowEntry comes before the message, so
    // the fields already hold the loaded values while the box is open.
    entries = read.entries;
    ShowEntry();
    if (read.shortFile)
        platform::ShowMessage(this,
                              "The palette file " + request.fileName +
                                  " is shorter than a whole palette: the entries past its end are black.",
                              "Track Palette", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// Writes the dialog's working copy, including changes not yet confirmed with OK.
void CTrackPaletteDlg::OnSavePalette()
{
    platform::FileDialogRequest request;
    request.title = "Write Palette file";
    request.filter = kPalPaletteFilter;
    request.defaultExtension = "pal";
    // Unlike loading, saving accepts a name that does not exist yet, and the dialog asks before
    // replacing one that does.
    request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_NOCHANGEDIR | platform::OFN_HIDEREADONLY;
    if (!platform::SaveFileDialog(this, request))
        return;
    if (!SavePaletteFile(request.fileName, PaletteKindFor(request.fileName, request.filterIndex), entries))
        platform::ShowMessage(this, "Could not write the palette file " + request.fileName + ".",
                              "Track Palette", platform::MB_OK | platform::MB_ICONEXCLAMATION);
}
