/*
 * Shows a track's models in a list with a preview of the selected one, and turns the user's
 * choices into requests to the frame. SetTrackPOD fills the list and stores a slot number in each
 * row; the selection handler copies that number to selectedSlot, which the counts, the preview and
 * the cut requests read. The sliders, the spin control and the selection lead to Display, which
 * draws with OpenGL or in software and leaves the picture for ModelPreviewFrame to paint.
 * Applying, cutting and purging go out through Send, while OnLoadModel puts new models into the
 * track itself and then reports them. Window position and list width are kept in the program
 * settings.
 */
#include "art/ui/ObjectsDlg.h"

#include "app/FrameSink.h"
#include "app/OrmelDoc.h"
#include "app/PreviewOpenDialog.h"
#include "app/ProgramSettings.h"
#include "art/ArtFiles.h"
#include "art/ModelsWindowRules.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "platform/ui/UiPrompts.h"
#include "render/PolyMesh.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"

#include <QAction>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <optional>

namespace {

// Widgets get these numbers through SetControlId; tool bar actions are not widgets and carry
// theirs as object names.
enum : int
{
    kModelsList = 1045,
    kModelsPreview = 1046,
    kModelsTurn = 1076,
    kModelsTilt = 1077,
    kModelsZoomLabel = 1357,
    kModelsZoom = 1356,
    kModelsSpin = 1079,
    kModelsVerticesLabel = 1358,
    kModelsVertices = 1074,
    kModelsPolygonsLabel = 1359,
    kModelsPolygons = 1075,
    kModelsApply = 1039,
    kModelsNew = 1078,
    kModelsDel = 1080,
    kModelsToolBar = 156,
    kModelsLoadModel = 32857,
    kModelsCutModel = 32856,
    kModelsCutModelObjects = 32889,
    kModelsPurgeModels = 32884,
};

// Needs at least kPreviewWidth x kPreviewHeight palette indices. Rows are copied one by one
// because QImage may pad its scan lines.
QImage ModelPreviewImage(const std::vector<uint8_t>& pixels)
{
    QImage image(models::kPreviewWidth, models::kPreviewHeight, QImage::Format_Indexed8);
    image.setColorTable(platform::SharedPalette::Instance().ColorTable());
    for (int y = 0; y < models::kPreviewHeight; ++y)
        std::copy_n(pixels.data() + std::size_t(y) * models::kPreviewWidth, models::kPreviewWidth,
                    image.scanLine(y));
    return image;
}

} // namespace

ModelPreviewFrame::ModelPreviewFrame(QWidget* parent) : QWidget(parent)
{
    platform::SetControlId(this, kModelsPreview);
    setMinimumSize(160, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ModelPreviewFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The flag must match the picture: Display sets both together. Until the next Display, an
    // OpenGL picture is stretched to the frame if the size has changed.
    if (!softwarePicture) {
        // The OpenGL picture was drawn at the frame's own size.
        painter.drawImage(rect(), picture);
        return;
    }
    // Filled first, so that whatever the picture's area leaves uncovered is black.
    painter.fillRect(rect(), Qt::black);
    if (picture.isNull())
        return;
    const models::Area area = models::PreviewArea(width(), height());
    platform::StretchDib(painter, QRect(area.left, area.top, area.width, area.height), picture,
                         picture.rect(), platform::StretchMode::ColorOnColor);
}

void ModelPreviewFrame::mousePressEvent(QMouseEvent*)
{
    if (clicked)
        clicked();
}

COrmelObjectsDlg::COrmelObjectsDlg(FrameSink* frame, QWidget* parent) : QDialog(parent), frame(frame)
{
    setObjectName("145");
    setWindowTitle("Models");
    // RenderPreview draws into this buffer and ModelPreviewImage reads it at the same fixed size,
    // so it is sized before the first Display.
    pixels.assign(std::size_t(models::kPreviewWidth) * models::kPreviewHeight, 0);

    toolBar = new QToolBar(this);
    platform::SetControlId(toolBar, kModelsToolBar);
    auto addTool = [this](int id, const char* text, std::function<void()> handler) {
        QAction* action = toolBar->addAction(text);
        action->setObjectName(QString::number(id));
        action->setToolTip(text);
        action->setStatusTip(text);
        connect(action, &QAction::triggered, this, std::move(handler));
    };
    addTool(kModelsLoadModel, "Load Model", [this] { OnLoadModel(); });
    toolBar->addSeparator();
    addTool(kModelsCutModel, "Cut Model", [this] { OnCutModel(false); });
    addTool(kModelsCutModelObjects, "Cut Model + Objects", [this] { OnCutModel(true); });
    toolBar->addSeparator();
    addTool(kModelsPurgeModels, "Purge Unused Models", [this] { OnPurgeModels(); });

    list = new QListWidget(this);
    platform::SetControlId(list, kModelsList);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(list, &QListWidget::currentRowChanged, this, [this](int) { OnSelectionChange(); });
    connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnApply(); });

    preview = new ModelPreviewFrame(this);
    // A click takes the background colour from the settings again, which Display alone does not
    // do.
    preview->clicked = [this] {
        RefreshBackground();
        Display();
    };
    turn = new platform::Trackbar(Qt::Horizontal, this);
    platform::SetControlId(turn, kModelsTurn);
    turn->setRange(0, models::kTurnSliderMax);
    // Starting values are set before the handlers are attached, so setting them cannot run one;
    // OnZoomSlider uses spin, which is not made yet.
    turn->setValue(models::kTurnSliderStart);
    tilt = new platform::Trackbar(Qt::Vertical, this);
    platform::SetControlId(tilt, kModelsTilt);
    tilt->setRange(0, models::kTiltSliderMax);
    tilt->setValue(models::kTiltSliderStart);
    zoom = new platform::Trackbar(Qt::Horizontal, this);
    platform::SetControlId(zoom, kModelsZoom);
    zoom->setRange(0, models::kZoomSliderMax);
    zoom->setValue(models::ZoomForDistance(models::kStartDistance));
    turn->SetScrollHandler([this](int, int) { Display(); });
    tilt->SetScrollHandler([this](int, int) { Display(); });
    zoom->SetScrollHandler([this](int, int position) { OnZoomSlider(position); });

    auto* spinEdit = new QLineEdit(this);
    spinEdit->setMaximumWidth(48);
    spin = new platform::UpDown(this, spinEdit);
    platform::SetControlId(spin, kModelsSpin);
    spin->SetRange(models::kFarthest, models::kNearest);
    spin->SetAccel({{0, 1}, {1, 10}});
    spin->SetPos(models::kStartDistance);
    spin->SetChangedHandler([this](int position) { OnSpin(position); });

    vertices = new QLineEdit(this);
    platform::SetControlId(vertices, kModelsVertices);
    polygons = new QLineEdit(this);
    platform::SetControlId(polygons, kModelsPolygons);
    for (QLineEdit* count : {vertices, polygons}) {
        count->setReadOnly(true);
        count->setMaximumWidth(64);
    }
    auto* apply = new QPushButton("Apply", this);
    platform::SetControlId(apply, kModelsApply);
    // Makes the Enter key apply the selected model.
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    for (const auto& [id, text] : {std::pair<int, const char*>{kModelsNew, "New"}, {kModelsDel, "Del"}}) {
        auto* hidden = new QPushButton(text, this);
        platform::SetControlId(hidden, id);
        hidden->hide();
    }
    auto label = [this](int id, const char* text) {
        auto* made = new QLabel(text, this);
        platform::SetControlId(made, id);
        return made;
    };

    // Right of the list: the preview with the tilt beside it, turn and zoom
    // below it, the distance, the counts and Apply at the bottom.
    auto* right = new QWidget(this);
    auto* grid = new QGridLayout(right);
    grid->setContentsMargins(4, 0, 0, 0);
    grid->addWidget(preview, 0, 0, 1, 2);
    grid->addWidget(tilt, 0, 2);
    grid->addWidget(turn, 1, 0, 1, 2);
    grid->addWidget(label(kModelsZoomLabel, "Zoom"), 2, 0);
    grid->addWidget(zoom, 2, 1);
    auto* spinRow = new QHBoxLayout;
    spinRow->setSpacing(0);
    spinRow->addWidget(spinEdit);
    spinRow->addWidget(spin);
    grid->addLayout(spinRow, 2, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label(kModelsVerticesLabel, "Vertices"));
    bottom->addWidget(vertices);
    bottom->addWidget(label(kModelsPolygonsLabel, "Polygons"));
    bottom->addWidget(polygons);
    bottom->addStretch(1);
    bottom->addWidget(apply);
    grid->addLayout(bottom, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(list);
    splitter->addWidget(right);
    splitter->setChildrenCollapsible(false);
    // List and preview share extra width equally until a list width is chosen; ChooseListWidth
    // then sets the list's share to 0.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    // A dragged handle goes through ChooseListWidth, so the dragged width is kept on later resizes
    // and saved by SavePlacement.
    connect(splitter, &QSplitter::splitterMoved, this,
            [this] { ChooseListWidth(splitter->sizes().front()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    // As the layout's menu bar the tool bar sits at the top, outside the 4-pixel margins.
    layout->setMenuBar(toolBar);
    layout->addWidget(splitter, 1);

    resize(520, 330);
    setMinimumSize(440, 290);
    // Comes after the splitter and the minimum size are set, since it uses both.
    RestorePlacement();
    ShowCounts();
    Display();
}

COrmelObjectsDlg::~COrmelObjectsDlg()
{
    // Clears the shared pointer only if it still names this window, so another window registered
    // since then keeps its entry.
    if (ToolWindows().models == this)
        ToolWindows().models = nullptr;
}

void COrmelObjectsDlg::RestorePlacement()
{
    const ProgramSettings& s = Settings();
    // Done before the rectangle is looked at, so the list width comes back even when the stored
    // rectangle is rejected below.
    if (s.modelsListWidth > 0)
        ChooseListWidth(s.modelsListWidth);
    const SettingsRect& r = s.modelsRect;
    if (r.left <= -1000)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect(0, 0, 1366, 768);
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::optional<QSize> frameSize;
    // Size and corner are judged separately: a size that no longer fits the desktop is dropped
    // while a usable corner is kept, and the other way round.
    if (w > minimumWidth() && h > minimumHeight() && w <= desktop.width() && h <= desktop.height())
        frameSize = QSize(w, h);
    std::optional<QPoint> corner;
    // The corner must lie more than 32 pixels inside the right and bottom edges, so part of the
    // window can be reached. On a single 1920 x 1080 screen, right() is 1919 and left must be
    // below 1887.
    if (r.left < desktop.right() - 32 && r.top < desktop.bottom() - 32 && r.left > -32000 && r.top > -32000)
        corner = QPoint(r.left, r.top);
    placement.Place(corner, frameSize);
}

void COrmelObjectsDlg::ChooseListWidth(int width)
{
    // Zero or less means that no width has been chosen, here as in the settings.
    if (width <= 0)
        return;
    listWidth = width;
    // A chosen width stays what it is whatever size the window takes: the
    // preview takes what the window gains or loses.
    splitter->setStretchFactor(0, 0);
    ApplyListWidth();
}

void COrmelObjectsDlg::ApplyListWidth()
{
    if (listWidth <= 0)
        return;
    // With a splitter of 512, a handle of 5 and a list of 200, the preview gets 307. The minimum
    // of 1 keeps the size positive when the list asks for more than there is.
    const int rest = splitter->width() - splitter->handleWidth() - listWidth;
    splitter->setSizes({listWidth, std::max(1, rest)});
}

void COrmelObjectsDlg::RememberRect()
{
    // Moves and resizes before the window is shown, or while it is minimised, would otherwise
    // overwrite the stored rectangle with one the user did not choose.
    if (!isVisible() || isMinimized())
        return;
    placed = true;
    const QRect g = frameGeometry();
    // QRect::right() is the last pixel inside, so one is added: left 100 and width 520 give 619,
    // stored as 620, and RestorePlacement gets 520 back by subtraction.
    Settings().modelsRect = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}

void COrmelObjectsDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    RememberRect();
}

void COrmelObjectsDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    RememberRect();
    // The splitter shares out the new size by itself, so the chosen list width is set again.
    // Display follows because the OpenGL picture is made for the frame's size.
    ApplyListWidth();
    Display();
}

void COrmelObjectsDlg::SavePlacement()
{
    // Does nothing on a hidden or minimised window, which leaves the last rectangle remembered
    // while it was shown.
    RememberRect();
    // The width chosen, not the one shown: a window made smaller than the
    // list and its preview need squeezes the list only for as long as it is.
    if (listWidth > 0)
        Settings().modelsListWidth = listWidth;
}

void COrmelObjectsDlg::Send(int code, int value)
{
    // Apply, cut, purge and load reports pass through here, so view-only mode or a missing frame
    // drops them without a message.
    if (ViewOnlyMode() || !frame)
        return;
    frame->Notify(code, value);
}

void COrmelObjectsDlg::SetTrackPOD(CTrackPOD* newTrack)
{
    // The pointer is kept and read by later handlers, so the track must stay alive until another
    // call replaces it; null empties the window.
    track = newTrack;
    // Clearing the list would otherwise run OnSelectionChange, which sets selectedSlot to -1, and
    // the old selection could not be found again below.
    const QSignalBlocker quiet(list);
    list->clear();
    if (track) {
        for (int slot : models::ListedSlots(*track)) {
            const CTrackModel* model = track->models.Get(slot);
            auto* item = new QListWidgetItem(
                platform::ToQString(models::RowText(model->GetName(), model->HasSurfaceMesh())), list);
            item->setData(Qt::UserRole, slot);
            if (slot == selectedSlot)
                list->setCurrentItem(item);
        }
    }
    // The slot selected before is no longer listed, or there is no track.
    if (!list->currentItem())
        selectedSlot = -1;
    ShowCounts();
    RefreshBackground();
    Display();
}

void COrmelObjectsDlg::RefreshBackground()
{
    // Finds the palette index nearest to the set colour. Without a track there is no palette to
    // search, and the old index stays.
    if (track)
        background = track->palette.FindNearestColor(Settings().colors[0]);
}

void COrmelObjectsDlg::ShowCounts()
{
    // No track, no selection or an empty slot gives a null model, shown as zero counts.
    const CTrackModel* model = track && selectedSlot >= 0 ? track->models.Get(selectedSlot) : nullptr;
    vertices->setText(QString::number(model ? model->GetVertexCount() : 0));
    polygons->setText(QString::number(model ? model->GetFacetCount() : 0));
}

void COrmelObjectsDlg::OnSelectionChange()
{
    QListWidgetItem* item = list->currentItem();
    // Set first, because ShowCounts and Display read the model through selectedSlot.
    selectedSlot = item ? item->data(Qt::UserRole).toInt() : -1;
    ShowCounts();
    RefreshBackground();
    Display();
}

void COrmelObjectsDlg::OnApply()
{
    // Reached from the Apply button and from a double click; with no current row nothing is sent.
    QListWidgetItem* item = list->currentItem();
    const int slot = item ? item->data(Qt::UserRole).toInt() : -1;
    if (slot != -1)
        Send(models::kApplyRequest, slot);
}

void COrmelObjectsDlg::OnCutModel(bool withObjects)
{
    if (selectedSlot < 0)
        return;
    // The top bit asks for the model's objects to go too. Slots here are not negative, so the bit
    // is free: slot 5 becomes 0x80000005, which arrives as a negative int. The OR is done unsigned
    // because that bit is the sign bit of an int.
    Send(models::kCutRequest, withObjects ? int(uint32_t(selectedSlot) | 0x80000000u) : selectedSlot);
}

void COrmelObjectsDlg::OnPurgeModels()
{
    // Uses the cut request's code with a special value in place of a slot, and needs no selection.
    Send(models::kCutRequest, models::kPurgeAll);
}

void COrmelObjectsDlg::OnZoomSlider(int position)
{
    // The distance is the value Display uses; the slider and the spin control are two views of it,
    // so whichever is moved updates the other.
    distance = models::DistanceForZoom(position);
    spin->SetPos(distance);
    Display();
}

void COrmelObjectsDlg::OnSpin(int position)
{
    // Clamped before it is stored, so the zoom slider and both renderers work from the limited
    // value.
    distance = models::ClampDistance(position);
    zoom->setValue(models::ZoomForDistance(distance));
    Display();
}

const QImage& COrmelObjectsDlg::Picture() const
{
    return preview->picture;
}

void COrmelObjectsDlg::Display()
{
    // A model without a display mesh, like no model at all, gives a null mesh and goes to the
    // software renderer.
    const CTrackModel* model = track && selectedSlot >= 0 ? track->models.Get(selectedSlot) : nullptr;
    const CPolyMesh* mesh = model ? static_cast<const CPolyMesh*>(model->displayMesh) : nullptr;
    // Tried only when a drawing function is set and the frame is at least 8 x 8 pixels. A zero
    // result or a null image falls through to the software renderer.
    if (mesh && glPreview && preview->width() >= 8 && preview->height() >= 8) {
        QImage image;
        if (glPreview(preview->width(), preview->height(), mesh, models::TurnDegrees(turn->value()),
                      models::TiltDegrees(tilt->value()), float(distance) / 200.0f, background,
                      &image) != 0 &&
            !image.isNull()) {
            preview->picture = image;
            preview->softwarePicture = false;
            preview->update();
            return;
        }
    }
    // Takes the raw slider positions with tilt before turn, whereas glPreview takes degrees with
    // turn before tilt. The picture has a fixed size, and paintEvent scales it to the frame.
    models::RenderPreview(mesh, stack, distance, tilt->value(), turn->value(), background, pixels);
    preview->picture = ModelPreviewImage(pixels);
    preview->softwarePicture = true;
    preview->update();
}

void COrmelObjectsDlg::DrawPreviewCells(std::span<QWidget* const> cells,
                                        const std::vector<std::string>& paths)
{
    for (std::size_t i = 0; i < cells.size(); ++i) {
        auto* cell = qobject_cast<QLabel*>(cells[i]);
        if (!cell)
            continue;
        // Cells without a file are hidden, and files beyond the last cell get no picture.
        if (i >= paths.size()) {
            cell->hide();
            continue;
        }
        // At least 128 x 96, so a cell that has not been laid out yet still gets a usable picture.
        const int w = std::max(cell->width(), 128), h = std::max(cell->height(), 96);
        QImage picture(w, h, QImage::Format_RGB32);
        picture.fill(Qt::black);
        // A temporary model, so looking at files changes nothing in the track. A file that cannot
        // be read or parsed leaves its cell black.
        CTrackModel scratch;
        if (auto bytes = ReadWholeFile(paths[i]); bytes && scratch.LoadFromBytes(*bytes, "PREVIEW")) {
            QPainter painter(&picture);
            painter.setPen(QPen(Qt::white, 0));
            for (const models::Polyline& line : models::WireframeLines(scratch, w, h)) {
                QPolygon polygon;
                for (const auto& [x, y] : line)
                    polygon << QPoint(x, y);
                // Joins the last point of a line back to its first.
                painter.drawPolygon(polygon);
            }
        }
        cell->setPixmap(QPixmap::fromImage(picture));
        cell->show();
    }
}

void COrmelObjectsDlg::OnLoadModel()
{
    if (ViewOnlyMode() || !track)
        return;
    OpenDialogRequest request;
    request.owner = this;
    request.title = "Load BIN file";
    request.filters = {{"BIN files (*.bin)", "*.bin"}};
    request.defaultExtension = "bin";
    request.initialFolder = Settings().modelsFolder;
    request.multipleSelection = true;
    request.previewCellCount = 6;
    request.previewColumns = 3;
    request.cellWidth = 128;
    request.cellHeight = 96;
    // Captures nothing, so the callback does not depend on this window's state; six cells in three
    // columns make two rows.
    request.previewCallback = [](std::span<QWidget* const> cells, int, const std::vector<std::string>& paths,
                                 void*) { DrawPreviewCells(cells, paths); };
    std::vector<std::string> paths;
    if (RunPreviewOpenDialog(request, paths) != 1)
        return;
    {
        // The braces end the wait cursor before the closing report is sent.
        const platform::WaitCursor wait;
        for (const std::string& path : paths) {
            // Checked inside the loop, against the track as the files before this one have left
            // it.
            const models::ModelFileName checked = models::CheckModelFile(path, *track);
            if (!checked.refusal.empty()) {
                platform::ShowMessage(this, checked.refusal, checked.caption, checked.style);
                // A refused file is skipped and the rest still load, whereas a full slot table or
                // a file that fails to load ends the whole run.
                continue;
            }
            // The slot is only looked up here; it is filled after the file has loaded and been
            // kept, so the exits in between leave it free.
            const long slot = track->models.FirstFree();
            if (slot < 0) {
                platform::ShowMessage(this, "Max. number of models loaded.", "", platform::MB_OK);
                break;
            }
            auto model = std::make_unique<CTrackModel>();
            const auto bytes = ReadWholeFile(path);
            if (!bytes || !model->LoadFromBytes(*bytes, models::ModelSlotName(checked.name))) {
                // Nothing went into the slot: it stays empty.
                platform::ShowMessage(this, "Error loading BIN file", "Bad model",
                                      platform::MB_OK | platform::MB_ICONSTOP);
                break;
            }
            // The project finds the files again only in the folders its loaders search.
            const models::KeptModelFile kept = models::KeepModelFileFound(
                *track, {Settings().modelsFolder, Settings().artFolder}, path, *model);
            if (kept.path.empty()) {
                platform::ShowMessage(this, kept.refusal, kept.caption, kept.style);
                continue;
            }
            // The model records where the kept file is, which need not be the path picked in the
            // dialog.
            model->SetSourcePath(kept.path);
            // Taken before the move, since the unique_ptr is empty afterwards and the textures
            // still have to be loaded into this model.
            CTrackModel& placed = *model;
            track->models.Set(slot, std::move(model));
            std::string report;
            track->LoadModelTextures(placed, Settings().artFolder, report);
            if (const models::ModelTexturesNotice notice = models::ModelTexturesMessage(kept, report);
                !notice.text.empty())
                platform::ShowMessage(this, notice.text, notice.caption,
                                      platform::MB_OK | platform::MB_ICONWARNING);
            // Set before the report, so that a SetTrackPOD call made in answer selects the new
            // row. After several files the last one loaded stays selected.
            selectedSlot = int(slot);
            Send(models::kLoadedRequest, int(uint32_t(slot) | 0x80000000u));
        }
    }
    // Sent once at the end, also when no file was loaded; -1 stands apart from the reports above,
    // which carry a slot number.
    Send(models::kLoadedRequest, -1);
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toInt() == selectedSlot) {
            // selectedSlot already holds this row's slot, so the selection handler is kept from
            // running.
            const QSignalBlocker quiet(list);
            list->setCurrentRow(row);
        }
}
