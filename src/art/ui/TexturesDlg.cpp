/*
 * Shows the track's textures as a scrolling grid of thumbnails and, in a pane that can be opened
 * beside it, the pictures of the Art folder. The two pane widgets forward painting and mouse input
 * to the dialog, which holds the selection, the scroll position and the layout. Buttons, menus and
 * keys meet in OnCommand, which acts itself or notifies the frame. Changes of size or thumbnail
 * edge go through LayoutAnchoredControls and UpdatePaneMetrics, and changes of selection end in
 * RefreshSelectionInfo. The folder loader shares its page fields with the window under a mutex.
 */
#include "art/ui/TexturesDlg.h"

#include "app/FrameSink.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "art/ArtFiles.h"
#include "art/ImageDecode.h"
#include "art/LegacyArt.h"
#include "art/TextureCopy.h"
#include "art/ui/TextureAnimateDlg.h"
#include "platform/WinCodes.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dib.h"
#include "platform/ui/Modal.h"
#include "platform/ui/UiPrompts.h"
#include "render/TextureDB.h"
#include "track/TextureEntry.h"
#include "track/TrackPOD.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <array>

namespace {

enum : int
{
    kTrackPaneId = 1010,
    kScrollBarId = 1011,
    kNameTextId = 1124,
    kSizeTextId = 1128,
    kTypeLabelId = 1320,
    kTypeListId = 1125,
    kGripLabelId = 1321,
    kGripEditId = 1126,
    kGripSpinId = 1127,
    kAddButtonId = 1342,
    kDelButtonId = 1343,
    kLoadCheckId = 1154,
    kFolderPaneId = 1150,
    kFilterEditId = 1151,
    kRefreshId = 1152,
    kAddPageId = 1155,
    kPageSpinId = 1153,
    kToolBarId = 136,
};

// The design: a client area of 510 x 366 whose folder pane starts at x = 334;
// the tool bar's two rows take the top 52 pixels of the left part.
constexpr int kDesignWidth = 510;
constexpr int kDesignHeight = 366;
constexpr int kToolRowGap = 2;

// One control's place in the window at design size. The id finds the widget through its object
// name, and inFolderPane marks the controls that ShowFolderPane shows and hides together.
struct DesignControl
{
    int id;
    PaneRect rect;
    bool inFolderPane;
    int anchors;
};
constexpr DesignControl kDesign[] = {
    {kTrackPaneId, {4, 56, 308, 272}, false, 15},
    {kScrollBarId, {310, 56, 326, 272}, false, 14},
    {kNameTextId, {4, 276, 250, 294}, false, 13},
    {kSizeTextId, {250, 276, 326, 294}, false, 12},
    {kTypeLabelId, {4, 304, 34, 322}, false, 9},
    {kTypeListId, {36, 300, 136, 324}, false, 9},
    {kGripLabelId, {142, 304, 212, 322}, false, 9},
    {kGripEditId, {214, 300, 246, 324}, false, 9},
    {kGripSpinId, {246, 300, 264, 324}, false, 9},
    {COrmelTexturesDlg::kApply, {246, 332, 326, 358}, false, 12},
    {COrmelTexturesDlg::kFloodFill, {160, 332, 240, 358}, false, 12},
    {kLoadCheckId, {234, 4, 326, 26}, false, 6},
    {kFilterEditId, {334, 4, 384, 26}, true, 7},
    {kRefreshId, {388, 4, 444, 26}, true, 6},
    {kAddPageId, {448, 4, 506, 26}, true, 6},
    {kFolderPaneId, {334, 30, 506, 332}, true, 15},
    {kPageSpinId, {450, 336, 506, 358}, true, 12},
};

const QColor kPaneGrey(192, 192, 192);

// The tool bar's pictures, 16 x 15, drawn here rather than shipped as files.
QIcon ToolIcon(int command)
{
    QPixmap pixmap(16, 15);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    switch (command) {
    case COrmelTexturesDlg::kCut:
        p.drawEllipse(1, 9, 4, 4);
        p.drawEllipse(10, 9, 4, 4);
        p.drawLine(4, 9, 11, 1);
        p.drawLine(11, 9, 4, 1);
        break;
    case COrmelTexturesDlg::kCopy:
        p.drawRect(1, 1, 8, 9);
        p.fillRect(6, 5, 9, 9, Qt::white);
        p.drawRect(6, 5, 8, 9);
        break;
    case COrmelTexturesDlg::kAnimate:
        p.drawRect(1, 2, 13, 10);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({QPoint(6, 4), QPoint(6, 10), QPoint(10, 7)}));
        break;
    case COrmelTexturesDlg::kPurge:
        p.drawRect(3, 3, 9, 11);
        p.drawLine(1, 3, 14, 3);
        p.drawLine(6, 1, 9, 1);
        p.drawLine(6, 5, 6, 12);
        p.drawLine(9, 5, 9, 12);
        break;
    case COrmelTexturesDlg::kLoadTexture:
        p.drawRect(1, 4, 13, 9);
        p.drawLine(1, 4, 4, 1);
        p.drawLine(4, 1, 8, 1);
        p.drawLine(8, 1, 9, 4);
        break;
    case COrmelTexturesDlg::kPasteTexture:
        p.drawRect(2, 2, 11, 12);
        p.fillRect(5, 6, 6, 6, Qt::darkGray);
        break;
    case COrmelTexturesDlg::kPasteComposite:
        p.drawRect(2, 2, 11, 12);
        p.drawLine(7, 2, 7, 14);
        p.drawLine(2, 8, 13, 8);
        break;
    case COrmelTexturesDlg::kSmaller:
        p.drawRect(5, 5, 5, 5);
        break;
    case COrmelTexturesDlg::kLarger:
        p.drawRect(1, 1, 13, 12);
        p.drawRect(4, 4, 7, 6);
        break;
    default:
        break;
    }
    return QIcon(pixmap);
}

// Lets callers step one past either end of the size list: Larger at the largest size comes back to
// the same index, and SetThumbnailSize then sees no change.
int ClampIndex(int value)
{
    return std::clamp(value, 0, int(kThumbnailEdges.size()) - 1);
}

} // namespace

// ---- The panes ----

CTexPaintWnd::CTexPaintWnd(COrmelTexturesDlg& owner, Kind kind, QWidget* parent)
    : QWidget(parent), owner(owner), kind(kind)
{
    // Both paint routines begin by filling the whole pane with grey, so Qt need not clear it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (kind == kTrackPane)
        setMouseTracking(false);
}

void CTexPaintWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (kind == kTrackPane)
        owner.PaintTrackPane(painter, size());
    else
        owner.PaintFolderPane(painter, size());
}

void CTexPaintWnd::mousePressEvent(QMouseEvent* event)
{
    if (kind != kTrackPane || event->button() != Qt::LeftButton)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    owner.OnPanePress(event->position().toPoint(), mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
}

void CTexPaintWnd::mouseMoveEvent(QMouseEvent* event)
{
    // A move event reports the held buttons in buttons(); its button() is empty, unlike that of a
    // press or a release.
    if (kind == kTrackPane && (event->buttons() & Qt::LeftButton))
        owner.OnPaneMove(event->position().toPoint());
}

void CTexPaintWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (kind == kTrackPane && event->button() == Qt::LeftButton)
        owner.OnPaneRelease(event->position().toPoint());
}

void CTexPaintWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (kind == kFolderPane && event->button() == Qt::LeftButton)
        owner.OnFolderDoubleClick(event->position().toPoint());
}

void CTexPaintWnd::contextMenuEvent(QContextMenuEvent* event)
{
    if (kind == kFolderPane) {
        // The dialog decides first whether the press is on something the menu can act on. The
        // chosen action carries its command id as data and goes through OnCommand like a tool
        // button; a menu closed without a choice gives null and does nothing.
        if (!owner.OnFolderContextPress(event->pos()))
            return;
        QMenu menu(this);
        menu.setObjectName("TextureFolder");
        for (const auto& [text, id] :
             {std::pair<const char*, int>{"Delete", COrmelTexturesDlg::kFolderDelete},
              std::pair<const char*, int>{"Rename", COrmelTexturesDlg::kFolderRename}}) {
            QAction* action = menu.addAction(text);
            action->setObjectName(QString::number(id));
            action->setData(id);
        }
        if (QAction* chosen = menu.exec(event->globalPos()))
            owner.OnCommand(chosen->data().toInt());
        return;
    }
    if (!owner.OnPaneContextPress(event->pos()))
        return;
    QMenu menu(this);
    owner.FillContextMenu(menu);
    if (QAction* chosen = menu.exec(event->globalPos()))
        owner.OnCommand(chosen->data().toInt());
}

void CTexPaintWnd::wheelEvent(QWheelEvent* event)
{
    if (kind == kTrackPane)
        owner.OnPaneWheel(event->angleDelta().y());
}

// ---- The window ----

COrmelTexturesDlg::COrmelTexturesDlg(QWidget* parent, FrameSink* frame) : QDialog(parent), frame(frame)
{
    setObjectName("131");
    setWindowTitle("Textures");
    // Replaces just the window-type bits and keeps the other flags, so the dialog becomes a tool
    // window.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    setMouseTracking(true);
    edge = ThumbnailEdgeFromSetting(Settings().textureZoom);
    BuildControls();
    CaptureLayout();
    ApplyStoredPlacement();
    LayoutAnchoredControls();
    // Until this is set, RememberWindowRect returns at once, so the sizes given during
    // construction do not replace the stored rectangle.
    initialised = true;
}

COrmelTexturesDlg::~COrmelTexturesDlg()
{
    // The loader ends before the page buffer it fills goes.
    StopLoaderThread();
    // The shared pointer is cleared only if it still names this window, so a successor already
    // registered there is left alone.
    if (ToolWindows().textures == this)
        ToolWindows().textures = nullptr;
}

void COrmelTexturesDlg::BuildControls()
{
    // The tool bar in two rows: the track commands, then the thumbnail sizes,
    // so that every button shows beside "Load   >>" without an overflow menu.
    toolBar = new QWidget(this);
    toolBar->setObjectName(QString::number(kToolBarId));
    auto* rows = new QVBoxLayout(toolBar);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(kToolRowGap);
    std::array<QToolBar*, 2> bars{};
    for (QToolBar*& bar : bars) {
        bar = new QToolBar(toolBar);
        bar->setIconSize(QSize(16, 15));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // Tight buttons, as the design's 16 x 15 bar.
        bar->setContentsMargins(0, 0, 0, 0);
        bar->setStyleSheet("QToolBar { spacing: 0px; padding: 0px; border: 0px; }"
                           "QToolButton { padding: 1px; margin: 0px; }");
        rows->addWidget(bar, 0, Qt::AlignLeft);
    }
    struct Tool
    {
        int id;
        const char* tip;
        int row;
    };
    const Tool tools[] = {{kLoadTexture, "Load texture files (RAW, PNG or TGA)", 0},
                          {0, nullptr, 0},
                          {kCut, "Cut the texture to the clipboard and remove it from the track", 0},
                          {kCopy, "Copy the texture to the clipboard", 0},
                          {kPasteTexture, "Paste an 8-bit bitmap as a new texture", 0},
                          {kPasteComposite, "Cut a picture into textures", 0},
                          {0, nullptr, 0},
                          {kAnimate, "Animate the texture", 0},
                          {0, nullptr, 0},
                          {kPurge, "Remove the textures the track does not use", 0},
                          {kSmaller, "Smaller textures", 1},
                          {kDefaultSize, "Default texture size", 1},
                          {kLarger, "Larger textures", 1}};
    for (const Tool& tool : tools) {
        QToolBar* bar = bars[std::size_t(tool.row)];
        // An entry with id 0 is a separator. The row number picks which of the two bars receives
        // the entry.
        if (!tool.id) {
            bar->addSeparator();
            continue;
        }
        QAction* action = bar->addAction(tool.id == kDefaultSize ? QIcon() : ToolIcon(tool.id),
                                         tool.id == kDefaultSize ? "Reset" : "");
        // The id becomes the action's object name, which is how UpdateCommandStates finds the
        // action again to enable or disable it.
        action->setObjectName(QString::number(tool.id));
        action->setToolTip(tool.tip);
        action->setData(tool.id);
        connect(action, &QAction::triggered, this, [this, id = tool.id] { OnCommand(id); });
        if (tool.id == kDefaultSize)
            if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    toolBar->move(4, 0);
    toolBar->adjustSize();

    trackPane = new CTexPaintWnd(*this, CTexPaintWnd::kTrackPane, this);
    platform::SetControlId(trackPane, kTrackPaneId);
    scrollBar = new QScrollBar(Qt::Vertical, this);
    platform::SetControlId(scrollBar, kScrollBarId);
    connect(scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        ScrollAction kind = ScrollAction::Thumb;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            kind = ScrollAction::LineDown;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            kind = ScrollAction::LineUp;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            kind = ScrollAction::PageDown;
            break;
        case QAbstractSlider::SliderPageStepSub:
            kind = ScrollAction::PageUp;
            break;
        case QAbstractSlider::SliderToMinimum:
            kind = ScrollAction::Top;
            break;
        case QAbstractSlider::SliderToMaximum:
            kind = ScrollAction::Bottom;
            break;
        default:
            break;
        }
        // Qt sends this signal after moving the slider position but before taking it over as the
        // value. Setting the position here therefore replaces Qt's own step with the one
        // TrackPaneScrollTo works out, and valueChanged then reports the result. Dragging the
        // thumb keeps Thumb and passes through untouched.
        if (kind != ScrollAction::Thumb)
            scrollBar->setSliderPosition(TrackPaneScrollTo(kind, scrollPos, 0, scrollBar->maximum()));
    });
    connect(scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        // The comparison spares a repaint when the value is already the current row. SyncScrollBar
        // and ScrollTo block this signal and repaint the pane themselves.
        if (value != scrollPos) {
            scrollPos = value;
            trackPane->update();
        }
    });

    nameText = new QLabel(this);
    platform::SetControlId(nameText, kNameTextId);
    sizeText = new QLabel(this);
    sizeText->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    platform::SetControlId(sizeText, kSizeTextId);
    auto* typeLabel = new QLabel("Type", this);
    platform::SetControlId(typeLabel, kTypeLabelId);
    typeList = new QComboBox(this);
    platform::SetControlId(typeList, kTypeListId);
    for (int type = 0; type < kSurfaceTypeCount; ++type)
        typeList->addItem(SurfaceTypeName(type));
    connect(typeList, &QComboBox::activated, this, [this] { OnTypeChanged(); });
    auto* gripLabel = new QLabel("Grip depth", this);
    platform::SetControlId(gripLabel, kGripLabelId);
    gripEdit = new QLineEdit(this);
    platform::SetControlId(gripEdit, kGripEditId);
    // A number edit: only digits can be typed.
    gripEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), gripEdit));
    gripSpin = new platform::UpDown(this, gripEdit);
    platform::SetControlId(gripSpin, kGripSpinId);
    gripSpin->SetRange(0, 99);
    // The starting value is set before textChanged is connected, so it does not reach
    // OnGripChanged as if the user had typed it.
    gripSpin->SetPos(1);
    connect(gripEdit, &QLineEdit::textChanged, this, [this] { OnGripChanged(); });

    auto* apply = new QPushButton("Apply", this);
    platform::SetControlId(apply, kApply);
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { OnCommand(kApply); });
    // Hidden buttons: their ids are the notification codes to the frame.
    const std::pair<int, const char*> hidden[] = {
        {kAddButtonId, "Add"}, {kDelButtonId, "Del"}, {kFloodFill, "Flood Fill"}};
    for (const auto& [id, text] : hidden) {
        auto* button = new QPushButton(text, this);
        platform::SetControlId(button, id);
        button->hide();
        if (id == kFloodFill)
            connect(button, &QPushButton::clicked, this, [this] { OnCommand(kFloodFill); });
    }
    loadCheck = new QCheckBox("Load   >>", this);
    platform::SetControlId(loadCheck, kLoadCheckId);
    connect(loadCheck, &QCheckBox::toggled, this, [this](bool on) { ShowFolderPane(on); });

    folderPane = new CTexPaintWnd(*this, CTexPaintWnd::kFolderPane, this);
    platform::SetControlId(folderPane, kFolderPaneId);
    // The folder names' font: 10 pixels high.
    QFont names = QApplication::font();
    names.setPixelSize(10);
    folderPane->setFont(names);
    filterEdit = new QLineEdit(platform::ToQString(Settings().textureFilter), this);
    filterEdit->setMaxLength(10);
    platform::SetControlId(filterEdit, kFilterEditId);
    // The Art-folder loader drives these; until it runs they offer nothing.
    auto* refresh = new QPushButton("Refresh", this);
    platform::SetControlId(refresh, kRefreshId);
    connect(refresh, &QPushButton::clicked, this, [this] { OnCommand(kRefresh); });
    auto* addPage = new QPushButton("Add Page", this);
    platform::SetControlId(addPage, kAddPageId);
    connect(addPage, &QPushButton::clicked, this, [this] { OnCommand(kAddPage); });
    auto* pageEdit = new QLineEdit(this);
    pageEdit->setReadOnly(true);
    pageEdit->hide();
    pageSpin = new platform::UpDown(this, pageEdit, Qt::Horizontal);
    platform::SetControlId(pageSpin, kPageSpinId);
    pageSpin->SetRange(0, 1);
    pageSpin->SetChangedHandler([this](int position) { OnPageSpin(position); });
    // The folder controls start hidden to match paneShown; ShowFolderPane reveals them through
    // their layout records.
    for (QWidget* w : std::initializer_list<QWidget*>{folderPane, filterEdit, refresh, addPage, pageSpin})
        w->hide();
}

QSize COrmelTexturesDlg::DesignSize() const
{
    return {designClientWidth, designClientHeight};
}

// Derives the window's basic widths from the design table. The folder pane starts at 334, so the
// left part is 334 - 4 = 330 wide and the pane gets 510 - 330 = 180, which is also its minimum.
// The window starts with the pane closed, at 330 x 366.
void COrmelTexturesDlg::CaptureLayout()
{
    designClientWidth = kDesignWidth;
    designClientHeight = kDesignHeight;
    int folderLeft = kDesignWidth;
    for (const DesignControl& d : kDesign)
        if (d.id == kFolderPaneId)
            folderLeft = d.rect.left;
    leftPartWidth = std::max(1, folderLeft - 4);
    paneWidth = minimumPaneWidth = std::max(1, designClientWidth - leftPartWidth);
    layoutRecords.clear();
    // A design entry is recorded only if its widget exists, so BuildControls has to run before
    // this.
    for (const DesignControl& d : kDesign)
        if (findChild<QWidget*>(QString::number(d.id)) && int(layoutRecords.size()) < kMaxLayoutRecords)
            layoutRecords.push_back({d.id, d.rect, d.inFolderPane, d.anchors});
    layoutCaptured = true;
    setMinimumSize(designClientWidth - minimumPaneWidth, designClientHeight);
    resize(designClientWidth - paneWidth, designClientHeight);
}

void COrmelTexturesDlg::ApplyStoredPlacement()
{
    const ProgramSettings& s = Settings();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    TexturesPlacementInput in;
    in.stored = {s.texturesRect.left, s.texturesRect.top, s.texturesRect.right, s.texturesRect.bottom};
    in.storedPaneWidth = s.texturePaneWidth;
    in.designWidth = designClientWidth;
    in.designHeight = designClientHeight;
    in.minimumPaneWidth = minimumPaneWidth;
    const QRect work = screen->availableGeometry();
    const QRect all = screen->virtualGeometry();
    // QRect's right() and bottom() name the last pixel inside, while these rectangles end one past
    // it: a screen 1920 wide from 0 has right() 1919 and is passed as 1920.
    in.workArea = {work.left(), work.top(), work.right() + 1, work.bottom() + 1};
    in.virtualScreen = {all.left(), all.top(), all.right() + 1, all.bottom() + 1};
    const auto placed = PlaceTexturesWindow(in);
    // With no usable placement the window keeps the design size that CaptureLayout gave it.
    if (!placed)
        return;
    paneWidth = placed->paneWidth;
    // The position is optional: a result without one sets the size and gives no corner.
    std::optional<QPoint> corner;
    if (placed->position)
        corner = QPoint(placed->position->x, placed->position->y);
    placement.Place(corner, QSize(placed->width, placed->height));
}

void COrmelTexturesDlg::RememberWindowRect()
{
    if (!initialised || isMinimized())
        return;
    const QRect r = frameGeometry();
    // The stored width counts the pane even while it is closed, so the rectangle means the same in
    // both states. A frame 346 wide with a closed pane of 180 is stored as 526 wide. The right and
    // bottom edges are stored one past the last pixel.
    const int width = r.width() + (paneShown ? 0 : paneWidth);
    Settings().texturesRect = {r.left(), r.top(), r.left() + width, r.bottom() + 1};
}

void COrmelTexturesDlg::SavePlacement()
{
    RememberWindowRect();
    Settings().texturePaneWidth = paneWidth;
    Settings().textureZoom = edge;
}

// Places the recorded controls for the present window size, then the tool bar, and ends with
// UpdatePaneMetrics because columns and page size depend on the panes' new geometry. It does
// nothing before CaptureLayout has run or while the window is too small to lay out.
void COrmelTexturesDlg::LayoutAnchoredControls()
{
    if (!layoutCaptured || width() < 8 || height() < 8)
        return;
    TextureLayoutFrame f;
    f.designClientWidth = designClientWidth;
    f.designClientHeight = designClientHeight;
    f.leftPartWidth = leftPartWidth;
    f.paneWidth = paneWidth;
    f.paneShown = paneShown;
    f.clientWidth = width();
    f.clientHeight = height();
    for (const TextureLayoutRecord& record : layoutRecords) {
        QWidget* control = findChild<QWidget*>(QString::number(record.id));
        if (!control)
            continue;
        PaneRect r = LayoutControl(record, f);
        // The Type list keeps its size.
        if (record.id == kTypeListId)
            r.right = r.left + record.design.Width();
        control->setGeometry(r.left, r.top, r.Width(), r.Height());
    }
    // The tool bar's buttons size themselves to their content; its rows end
    // before the check box.
    int barWidth = toolBar->sizeHint().width();
    // The bar starts at x = 4 and stops 4 pixels before the check box. With the box at its design
    // place of 234 the width is at most 234 - 4 - 4 = 226, so the bar ends at 230.
    if (loadCheck && loadCheck->x() > 8)
        barWidth = std::min(barWidth, loadCheck->x() - 4 - 4);
    toolBar->setGeometry(4, 0, barWidth, toolBar->sizeHint().height());
    UpdatePaneMetrics();
}

// Works out how many thumbnails fit from the pane sizes and the thumbnail edge, so it has to run
// after either changes. A smaller page also lowers the count of filled slots, both here and in the
// loader.
void COrmelTexturesDlg::UpdatePaneMetrics()
{
    trackColumns = TrackPaneColumns(trackPane->width(), edge);
    folderGrid = FolderPaneMetrics(folderPane->width(), folderPane->height(), edge);
    folderFilled = std::min(folderFilled, folderGrid.pageSize);
    {
        // The loader's thread uses these fields too, so they change together under its mutex. The
        // page size is kept within the number of slots the loader has room for.
        std::lock_guard lock(loader.Mutex());
        loader.pageSize = std::clamp(folderGrid.pageSize, 0, kLoaderPageSlots);
        loader.filled = std::min(loader.filled, loader.pageSize);
    }
    SyncScrollBar();
    trackPane->update();
    folderPane->update();
    update();
}

void COrmelTexturesDlg::SyncScrollBar()
{
    const int count = list ? list->GetCount() : 0;
    const TrackScrollRange range =
        TrackPaneScrollRange(count, trackColumns, trackPane->height(), TrackPanePitch(edge));
    // A shorter list or a wider pane can leave the old row past the end, so the position is
    // brought into range before the bar shows it. Signals are blocked because the bar may clamp
    // its own value while the range changes, and valueChanged would copy that into scrollPos.
    scrollPos = std::clamp(scrollPos, 0, range.limit);
    const QSignalBlocker block(scrollBar);
    scrollBar->setRange(0, range.limit);
    scrollBar->setPageStep(range.page);
    scrollBar->setSingleStep(1);
    scrollBar->setValue(scrollPos);
    scrollBar->setEnabled(range.scrolls);
    trackPane->update();
}

void COrmelTexturesDlg::ScrollTo(ScrollAction action, int thumb)
{
    // The thumb argument matters for the Thumb action, where it is the wanted row, as OnPaneWheel
    // passes it. The bar's maximum is the last row that can stand at the top, set by
    // SyncScrollBar.
    const int next = TrackPaneScrollTo(action, scrollPos, thumb, scrollBar->maximum());
    if (next == scrollPos)
        return;
    scrollPos = next;
    const QSignalBlocker block(scrollBar);
    scrollBar->setValue(scrollPos);
    trackPane->update();
}

void COrmelTexturesDlg::OnPaneWheel(int delta)
{
    // Fine-grained wheels and touchpads send steps too small for a whole row. What is left over is
    // kept and added to the next event, so slow scrolling still moves the pane.
    const WheelResult r = TrackPaneWheel(wheelRemainder, delta, QApplication::wheelScrollLines());
    wheelRemainder = r.remainder;
    if (r.rows)
        ScrollTo(ScrollAction::Thumb, scrollPos + r.rows);
}

void COrmelTexturesDlg::SetTrackPOD(CTrackPOD* newTrack, CTextureDB* newList)
{
    // The pointers change before anything is counted or drawn, and the chosen set is emptied
    // because its indices belong to the former list.
    track = newTrack;
    list = newList;
    selection.ClearSet();
    // Another track, or the same project opened again, may have another Art
    // folder and palette: the pane lists it afresh.
    RescanFolder();
    SyncScrollBar();
    // Named afresh: the frame may have emptied its pane for the new document.
    sentName.reset();
    RefreshSelectionInfo();
    trackPane->update();
    folderPane->update();
}

void COrmelTexturesDlg::RescanFolder()
{
    // Without a running loader there is nothing to restart; opening the pane starts one and lists
    // the folder then.
    if (!loader.Running())
        return;
    contextSlot = -1;
    {
        // The loader's page is reset under its mutex before the window's own copy is cleared, and
        // the rescan is requested last, when both sides are back at the first page.
        std::lock_guard lock(loader.Mutex());
        loader.firstIndex = 0;
        loader.filled = 0;
    }
    folderFirstName = 0;
    pageSpin->SetPos(0);
    SetFolderSlots({});
    loader.RequestRescan(LoaderSetup());
}

void COrmelTexturesDlg::PaletteChanged()
{
    // The page's pictures were mapped into the old palette; the loader reads
    // the same page again from their own colours.
    if (loader.Running()) {
        // The context slot goes because it refers to a picture of the page being dropped. The page
        // index is kept, so the same page comes back in the new colours.
        contextSlot = -1;
        {
            std::lock_guard lock(loader.Mutex());
            loader.filled = 0;
        }
        SetFolderSlots({});
        loader.RequestPage();
    }
    trackPane->update();
    folderPane->update();
}

// Posts the news to this window instead of acting on it at once; it comes back through event to
// OnMessage, which updates the scroll bar and the selection.
void COrmelTexturesDlg::PostTexturesChanged()
{
    platform::PostMsg(this, WM_TEXTURES_CHANGED, 0, 0);
}

std::intptr_t COrmelTexturesDlg::OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    if (msg == WM_TEXTURES_LOADED) {
        OnTexturesLoaded(int(wParam), int(lParam));
        return 0;
    }
    if (msg == WM_TEXTURES_CHANGED) {
        SyncScrollBar();
        RefreshSelectionInfo();
    }
    return 0;
}

bool COrmelTexturesDlg::event(QEvent* e)
{
    // Messages posted to the window arrive as Qt events and are passed to OnMessage here; one that
    // was handled goes no further.
    if (platform::DispatchMessageEvent(e, *this))
        return true;
    // The mouse goes with the window: no longer active, its track pane will
    // not see the release, and a drag there ends without acting.
    if (e->type() == QEvent::WindowDeactivate)
        OnPaneCaptureLost();
    return QDialog::event(e);
}

void COrmelTexturesDlg::hideEvent(QHideEvent* e)
{
    OnPaneCaptureLost();
    QDialog::hideEvent(e);
}

std::string COrmelTexturesDlg::TextureName(int index) const
{
    return list ? list->GetName(index) : std::string();
}

// Must be run again whenever the current texture or the animation list may have changed, because
// animationIndex is an index into that list. It is -1 when the current texture belongs to no
// animation.
void COrmelTexturesDlg::FindAnimation()
{
    animationIndex =
        track && selection.Current() >= 0 ? track->textureAnimations.Find(selection.Current()) : -1;
}

void COrmelTexturesDlg::SendTextureName()
{
    // Remembers what was sent, so that RefreshSelectionInfo can tell whether the frame still has
    // the right name. An empty optional means that nothing has been sent for this document.
    sentName = std::string(WithoutArtPrefix(TextureName(selection.Current())));
    if (frame)
        frame->NotifyTextureName(*sentName);
}

void COrmelTexturesDlg::SelectTexture(int index)
{
    // Selecting a texture that is already in the chosen set keeps the set and just moves the
    // current mark; a texture outside it starts afresh.
    if (!selection.Contains(index))
        selection.ClearSet();
    selection.SetCurrent(index);
    FindAnimation();
    SendTextureName();
    RefreshSelectionInfo();
}

void COrmelTexturesDlg::NotifyTextureAdded(int index)
{
    if (frame)
        frame->Notify(kAddButtonId, index);
}

// Brings the name, size, type, grip and command states in line with the current texture. It is the
// common last step after the selection, the list or a texture's data has changed, and it may be
// called when there is no track.
void COrmelTexturesDlg::RefreshSelectionInfo()
{
    const int count = list ? list->GetCount() : 0;
    // The selection is told the list's length first, because the list may have shrunk since the
    // last call; the current index is read after that.
    selection.Refresh(count);
    FindAnimation();
    trackPane->update();
    const int current = selection.Current();
    // The status bar follows the current texture whatever changed it: a
    // shorter list, a purge, another track under the same index.
    if (!sentName || *sentName != WithoutArtPrefix(TextureName(current)))
        SendTextureName();
    std::string name, size;
    int type = 0, grip = 1;
    if (HasList() && current >= 0) {
        name = std::string(WithoutArtPrefix(TextureName(current)));
        // With three textures in the chosen set the label reads the current name followed by "
        // +2".
        if (selection.Count() > 1)
            name += " +" + std::to_string(selection.Count() - 1);
        int w = 0, h = 0;
        list->GetPixels(current, w, h);
        size = std::to_string(w);
        // The HD picture beside the texture's .RAW in the track's Art folder.
        const std::string folder = GetTrackArtFolder(*track, Settings().artFolder);
        if (!folder.empty()) {
            // The HD picture is looked up by the name of the legacy file, though that file itself
            // is not opened here. A texture 64 wide with an HD picture 512 wide shows "64 / HD
            // 512"; if the picture's size cannot be read, the plain "64" stays.
            const std::string raw = folder + "/" + LegacyFileNameForTexture(TextureName(current));
            if (const auto hd = FindHdSourceFile(raw)) {
                int hdWidth = 0, hdHeight = 0;
                std::string err;
                if (GetImageFileSize(*hd, hdWidth, hdHeight, err))
                    size = std::to_string(w) + " / HD " + std::to_string(hdWidth);
            }
        }
        // Type and grip come from the track's terrain entry of the same name. A texture without
        // such an entry shows the starting values, type 0 and grip 1.
        const int slot = track->FindTerrainTexture(TextureName(current));
        if (const TextureEntry* entry = slot >= 0 ? track->terrainTextures.Get(slot) : nullptr) {
            type = entry->GetSurfaceType();
            grip = entry->GetGripDepth();
        }
    }
    nameText->setText(platform::ToQString(name));
    sizeText->setText(platform::ToQString(size));
    // Setting the grip changes its edit field, whose signal would otherwise send the value back
    // through OnGripChanged and write it to the textures.
    updating = true;
    typeList->setCurrentIndex(std::clamp(type, 0, kSurfaceTypeCount - 1));
    gripSpin->SetPos(grip);
    updating = false;
    UpdateCommandStates();
}

void COrmelTexturesDlg::UpdateCommandStates()
{
    // Covers the tool bar's actions. Apply and the folder controls are not in this list, so
    // OnCommand makes its own checks for them.
    for (int id : {int(kLoadTexture), int(kCut), int(kCopy), int(kPasteTexture), int(kPasteComposite),
                   int(kAnimate), int(kPurge), int(kSmaller), int(kDefaultSize), int(kLarger)})
        if (QAction* action = toolBar->findChild<QAction*>(QString::number(id)))
            action->setEnabled(IsCommandEnabled(id));
}

// Decides from the present state alone and changes nothing. Copy needs just a current texture,
// since it leaves the track as it is, while commands that edit the track are also refused in
// view-only mode.
bool COrmelTexturesDlg::IsCommandEnabled(int id) const
{
    const bool current = HasList() && selection.Current() >= 0;
    switch (id) {
    case kCopy:
        return current;
    case kCut:
    case kApply:
    case kFloodFill:
        return current && !ViewOnlyMode();
    case kAnimate:
        return current && animationIndex >= 0 && !ViewOnlyMode();
    case kPurge:
        return HasList();
    case kLoadTexture:
    case kPasteTexture:
    case kPasteComposite:
    case kAddPage:
    case kFolderDelete:
    case kFolderRename:
        return HasList() && !ViewOnlyMode();
    case kRefresh:
        return loader.Running();
    case kSmaller:
        return ThumbnailSizeIndex(edge) > 0;
    case kLarger:
        return ThumbnailSizeIndex(edge) < int(kThumbnailEdges.size()) - 1;
    case kDefaultSize:
        return true;
    default:
        return false;
    }
}

// The common entry for tool buttons, push buttons, both context menus and the Enter key. Several
// of these can send a command that is not enabled, so the conditions are tested again here. Size
// and folder commands come first because they do not need a loaded texture list to be dispatched.
void COrmelTexturesDlg::OnCommand(int id)
{
    const int current = selection.Current();
    switch (id) {
    case kLarger:
        SetThumbnailSize(ThumbnailSizeIndex(edge) + 1);
        return;
    case kSmaller:
        SetThumbnailSize(ThumbnailSizeIndex(edge) - 1);
        return;
    case kDefaultSize:
        SetThumbnailSize(kDefaultThumbnailIndex);
        return;
    case kRefresh:
        Refresh();
        return;
    case kFolderDelete:
        DeleteFolderTexture();
        return;
    case kFolderRename:
        RenameFolderTexture();
        return;
    default:
        break;
    }
    // The commands below reach into the track and the list, so they end here when there is none.
    if (!HasList())
        return;
    switch (id) {
    case kCopy:
        if (current >= 0)
            Copy();
        break;
    case kCut:
        if (!ViewOnlyMode() && current >= 0) {
            // The copy comes first, because the notification asks for the removal of the very
            // texture whose pixels are copied.
            Copy();
            if (frame)
                frame->Notify(kDelButtonId, current);
        }
        break;
    case kPurge:
        // Purge uses the same notification code as Cut; the value 4096 stands where Cut passes a
        // texture index.
        if (frame)
            frame->Notify(kDelButtonId, 4096);
        break;
    case kApply:
    case kFloodFill:
        if (!ViewOnlyMode() && current >= 0 && frame)
            frame->Notify(id, current);
        break;
    case kAnimate:
        Animate();
        break;
    case kLoadTexture:
        LoadTexture();
        break;
    case kPasteTexture:
        PasteTexture();
        break;
    case kPasteComposite:
        PasteComposite();
        break;
    case kAddPage:
        AddPage();
        break;
    default:
        break;
    }
}

void COrmelTexturesDlg::Copy()
{
    const int current = selection.Current();
    int w = 0, h = 0;
    // The size is checked together with the pointer because the span below is built from width
    // times height.
    const uint8_t* pixels = list->GetPixels(current, w, h);
    if (!pixels || w <= 0 || h <= 0) {
        platform::ShowMessage(this, "Bad Texture!", "", platform::MB_OK);
        return;
    }
    const std::string folder = GetTrackArtFolder(*track, Settings().artFolder);
    const CopyPicture picture =
        TextureCopyPicture(*track, TextureName(current),
                           std::span<const uint8_t>(pixels, std::size_t(w) * std::size_t(h)), w, h, folder);
    platform::Clipboard::SetDib(BuildTextureCopyDib(picture));
}

void COrmelTexturesDlg::Animate()
{
    if (ViewOnlyMode() || selection.Current() < 0)
        return;
    // The index is looked up again just before use, since the list may have changed since the last
    // refresh. A texture outside an animation gives no entry, and the command ends.
    FindAnimation();
    TextureAnimation* animation = track->textureAnimations.Get(animationIndex);
    if (!animation)
        return;
    CTextureAnimateDlg dialog(this);
    dialog.track = track;
    dialog.list = list;
    dialog.animation = *animation;
    if (platform::RunModal(dialog) != platform::IDOK)
        return;
    // The dialog worked on a copy: an emptied copy removes the animation.
    if (dialog.animation.frameCount <= 0) {
        track->textureAnimations.Remove(animationIndex);
        animationIndex = -1;
    } else {
        // The period is the one value taken back when frames remain; the frames in the track are
        // not rewritten.
        animation->delay = dialog.period;
    }
    if (documentModified)
        documentModified();
    RefreshSelectionInfo();
}

void COrmelTexturesDlg::SetThumbnailSize(int sizeIndex)
{
    // The index is clamped before it reaches the table, so Larger and Smaller can pass the
    // neighbour without a test.
    const int next = kThumbnailEdges[std::size_t(ClampIndex(sizeIndex))];
    if (next == edge)
        return;
    // The new edge must be in place before the layout runs, because UpdatePaneMetrics works out
    // columns, rows and page size from it. The command states follow, as Larger or Smaller may
    // have reached its end.
    edge = next;
    Settings().textureZoom = edge;
    LayoutAnchoredControls();
    UpdateCommandStates();
}

void COrmelTexturesDlg::FillContextMenu(QMenu& menu)
{
    auto add = [&](const char* text, int id) {
        QAction* action = menu.addAction(text);
        action->setObjectName(QString::number(id));
        action->setData(id);
        // Purge stays enabled in the menu whatever the state; OnCommand still drops it when there
        // is no list.
        action->setEnabled(IsCommandEnabled(id) || id == kPurge);
    };
    add("Cut", kCut);
    add("Copy", kCopy);
    add("Paste Texture", kPasteTexture);
    add("Paste Composite", kPasteComposite);
    menu.addSeparator();
    add("Animate...", kAnimate);
    add("Purge Unused...", kPurge);
}

// ---- Track-pane input ----

int COrmelTexturesDlg::HitTest(QPoint point) const
{
    if (!list)
        return -1;
    return TrackPaneHit(point.x(), point.y(), scrollPos, TrackPanePitch(edge), trackColumns,
                        list->GetCount());
}

// Starts a gesture without selecting anything yet. What it means is settled on release: a click if
// the mouse hardly moved, otherwise a band. The modifier keys are noted now, so letting go of
// Shift or Control during the drag changes nothing.
void COrmelTexturesDlg::OnPanePress(QPoint point, bool shift, bool control)
{
    if (bandShown) {
        bandShown = false;
        trackPane->update();
    }
    bandArmed = true;
    bandMoved = false;
    bandShift = shift;
    bandControl = control;
    // The start is kept in content coordinates, with the scrolled-off rows added to y, so it stays
    // on the same thumbnail if the pane scrolls during the drag. With scrollPos 2 and a pitch of
    // 70, a press at y = 10 is stored as 150.
    bandStart = QPoint(point.x(), point.y() + scrollPos * TrackPanePitch(edge));
    bandPoint = bandStart;
}

void COrmelTexturesDlg::OnPaneMove(QPoint point)
{
    if (!bandArmed)
        return;
    const QPoint content(point.x(), point.y() + scrollPos * TrackPanePitch(edge));
    if (!bandMoved) {
        // Less than 4 pixels in both directions still counts as a click, so a slightly unsteady
        // hand does not start a band. Once passed, the threshold is not tested again, and coming
        // back to the start does not make it a click.
        if (std::abs(content.x() - bandStart.x()) < 4 && std::abs(content.y() - bandStart.y()) < 4)
            return;
        bandMoved = true;
        // A Control drag counts as moved but draws no band, so its release neither clicks nor
        // selects. Control is reserved for adding frames by a click.
        bandShown = !bandControl && list;
    }
    if (bandShown) {
        bandPoint = content;
        trackPane->update();
    }
}

void COrmelTexturesDlg::OnPaneRelease(QPoint point)
{
    if (!bandArmed)
        return;
    bandArmed = false;
    if (bandShown) {
        bandShown = false;
        const QPoint content(point.x(), point.y() + scrollPos * TrackPanePitch(edge));
        // The corners are sorted so that a drag up or to the left works too, and the far edges lie
        // one past the last pixel: a drag from x = 50 back to 10 gives 10 to 51.
        const PaneRect band{std::min(bandStart.x(), content.x()), std::min(bandStart.y(), content.y()),
                            std::max(bandStart.x(), content.x()) + 1,
                            std::max(bandStart.y(), content.y()) + 1};
        const int before = selection.Current();
        selection.SelectInRectangle(band, {bandStart.x(), bandStart.y()}, bandShift, TrackPanePitch(edge),
                                    trackColumns, list ? list->GetCount() : 0);
        if (selection.Current() != before)
            SendTextureName();
        RefreshSelectionInfo();
        return;
    }
    if (!bandMoved)
        OnClick(point, bandShift, bandControl);
}

// Ends a drag whose release will not arrive. With bandArmed off, a later move or release returns
// at once and the selection stays as it was before the press.
void COrmelTexturesDlg::OnPaneCaptureLost()
{
    bandArmed = false;
    if (bandShown) {
        bandShown = false;
        trackPane->update();
    }
}

bool COrmelTexturesDlg::OnPaneContextPress(QPoint point)
{
    if (ViewOnlyMode())
        return false;
    const int hit = HitTest(point);
    // A right click inside the chosen set keeps the set, so a command can apply to it. Elsewhere
    // it acts as a plain click first, and on empty ground that leaves no current texture, but the
    // menu still opens.
    if (hit < 0 || !selection.Contains(hit))
        OnClick(point, false, false);
    return true;
}

// Control adds the hit texture to the current texture's animation, Shift toggles it in the chosen
// set, and a plain click makes it the sole choice. In view-only mode, or when the hit is the
// current texture or empty ground, Control is ignored and one of the other two applies.
void COrmelTexturesDlg::OnClick(QPoint point, bool shift, bool control)
{
    const int before = selection.Current();
    if (!list) {
        selection.SetCurrent(-1);
    } else {
        const int hit = HitTest(point);
        const int current = selection.Current();
        // Building an animation edits the track: not on a track opened for viewing.
        if (control && !ViewOnlyMode() && current >= 0 && track && hit >= 0 && hit != current) {
            const FrameClickResult r =
                AddAnimationFrame(track->textureAnimations, current, hit, TextureName(hit));
            switch (r.result) {
            case FrameClick::Added:
                // The frame may have started a new animation, so the index returned with the
                // result is taken over for the labels.
                animationIndex = r.animation;
                if (documentModified)
                    documentModified();
                break;
            case FrameClick::ListFull:
                platform::ShowMessage(this, r.text, r.caption, r.style);
                // When no further animation fits, the click falls back to selecting the texture;
                // the two refusals below leave the selection alone.
                selection.ClearSet();
                selection.SetCurrent(hit);
                break;
            case FrameClick::NameTooLong:
            case FrameClick::TooManyFrames:
                platform::ShowMessage(this, r.text, r.caption, r.style);
                break;
            }
        } else if (shift) {
            selection.Toggle(hit, list->GetCount());
        } else {
            selection.ClearSet();
            selection.SetCurrent(hit);
        }
    }
    if (selection.Current() != before)
        SendTextureName();
    RefreshSelectionInfo();
}

// ---- Surface values ----

void COrmelTexturesDlg::OnTypeChanged()
{
    if (updating)
        return;
    // The value -1 stands in the place of the property the user did not touch; OnGripChanged does
    // the same for the type.
    ApplySurface(typeList->currentIndex(), -1);
}

void COrmelTexturesDlg::OnGripChanged()
{
    if (updating)
        return;
    const QString text = gripEdit->text().trimmed();
    bool ok = false;
    int grip = text.toInt(&ok);
    // An empty field is left alone so that the user can clear it and type anew. "007" is rewritten
    // as "7", "150" as "99", and a row of digits too long for an int also becomes "99".
    if (!ok) {
        // Digits too many for an int are above 99 all the same; anything else waits for a number.
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
            return;
        grip = 99;
    }
    const int depth = std::clamp(grip, 0, 99);
    if (text != QString::number(depth)) {
        // What is stored is what the field shows.
        const bool was = std::exchange(updating, true);
        gripEdit->setText(QString::number(depth));
        updating = was;
    }
    ApplySurface(-1, depth);
}

void COrmelTexturesDlg::ApplySurface(int type, int grip)
{
    if (ViewOnlyMode() || !HasList() || selection.Current() < 0)
        return;
    // The current texture need not be in the chosen set, so it is added when missing. The change
    // is made by name for each target, and the document counts as modified if at least one of them
    // really changed.
    std::vector<int> targets = selection.Members();
    if (std::find(targets.begin(), targets.end(), selection.Current()) == targets.end())
        targets.insert(targets.begin(), selection.Current());
    bool changed = false;
    for (int index : targets)
        changed |= SetTextureSurfaceByName(*track, ViewOnlyMode(), TextureName(index), type, grip);
    if (changed && documentModified)
        documentModified();
    if (surfacesChanged)
        surfacesChanged();
}

// ---- Drawing ----

void COrmelTexturesDlg::PaintTrackPane(QPainter& painter, QSize size)
{
    painter.fillRect(QRect(QPoint(0, 0), size), kPaneGrey);
    if (!list)
        return;
    const int pitch = TrackPanePitch(edge);
    const int count = list->GetCount();
    const TextureAnimation* animation = track ? track->textureAnimations.Get(animationIndex) : nullptr;
    const QList<QRgb>& colours = platform::SharedPalette::Instance().ColorTable();
    const QPen red(QColor(255, 0, 0), 3), orange(QColor(255, 170, 0), 3);
    // Starts at the first texture of the top visible row and stops at the first one below the
    // pane, so a long list costs no more than what is seen. With scrollPos 2 and 4 columns it
    // starts at index 8.
    for (int n = std::max(0, scrollPos * trackColumns); n < count; ++n) {
        const PanePoint p = TrackThumbnailOrigin(n, scrollPos, pitch, trackColumns);
        if (p.y > size.height())
            break;
        int w = 0, h = 0;
        if (const uint8_t* pixels = list->GetPixels(n, w, h); pixels && w > 0 && h > 0) {
            // The image points straight at the list's pixels and is drawn before the next one is
            // fetched, so no copy is made. The shared palette is read on each paint, which is why
            // a palette change needs just a repaint here.
            QImage image(pixels, w, h, w, QImage::Format_Indexed8);
            image.setColorTable(colours);
            platform::StretchDib(painter, QRect(p.x, p.y, edge, edge), image, QRect(0, 0, w, h),
                                 platform::StretchMode::ColorOnColor);
        }
        const bool current = n == selection.Current();
        if (current || selection.Contains(n)) {
            // The current texture is framed in red even when it is also in the chosen set, whose
            // other members are orange. Frame labels are drawn on unframed thumbnails alone.
            painter.setPen(current ? red : orange);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(p.x - 1, p.y - 1, edge + 1, edge + 1));
        } else if (animation) {
            const std::string label = AnimationFrameLabel(*animation, n);
            if (!label.empty()) {
                const QString text = platform::ToQString(label);
                const int ascent = painter.fontMetrics().ascent();
                // The text is drawn in black one pixel lower and to the right, then in white, so
                // that it can be read on light and dark textures.
                painter.setPen(Qt::black);
                painter.drawText(p.x + 3, p.y + 3 + ascent, text);
                painter.setPen(Qt::white);
                painter.drawText(p.x + 2, p.y + 2 + ascent, text);
            }
        }
    }
    if (bandShown) {
        const int top = scrollPos * pitch;
        // The band is stored in content coordinates, so the scrolled-off height comes off before
        // drawing. Normalising allows for a drag up or to the left.
        const QRect band = QRect(bandStart, bandPoint).normalized().translated(0, -top).adjusted(0, 0, 1, 1);
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

void COrmelTexturesDlg::SetFolderSlots(std::vector<FolderSlotPicture> slots)
{
    folderSlots = std::move(slots);
    // The filled count is held to what the page can show, so slots beyond the pane's size are kept
    // but not drawn.
    folderFilled = std::min(int(folderSlots.size()), folderGrid.pageSize);
    folderPane->update();
}

void COrmelTexturesDlg::PaintFolderPane(QPainter& painter, QSize size)
{
    painter.fillRect(QRect(QPoint(0, 0), size), kPaneGrey);
    const QList<QRgb>& colours = platform::SharedPalette::Instance().ColorTable();
    const int filled = std::min(folderFilled, int(folderSlots.size()));
    painter.setPen(Qt::black);
    for (int s = 0; s < filled; ++s) {
        const FolderSlotPicture& slot = folderSlots[std::size_t(s)];
        const PanePoint p = FolderSlotOrigin(s, folderGrid.rows, edge);
        // A negative edge is taken as 0, since it would turn into a huge number as an unsigned
        // size. A slot whose pixels do not cover its square shows its name without a picture.
        const std::size_t area = std::size_t(std::max(0, slot.edge)) * std::size_t(std::max(0, slot.edge));
        if (slot.edge > 0 && slot.pixels.size() >= area) {
            QImage image(slot.pixels.data(), slot.edge, slot.edge, slot.edge, QImage::Format_Indexed8);
            image.setColorTable(colours);
            platform::StretchDib(painter, QRect(p.x, p.y, edge, edge), image,
                                 QRect(0, 0, slot.edge, slot.edge), platform::StretchMode::ColorOnColor);
        }
        // The strip under the thumbnail is 10 pixels high to match the font set in BuildControls;
        // a name wider than the thumbnail ends in an ellipsis.
        const QRect label(p.x, p.y + edge, edge, 10);
        const QString text =
            painter.fontMetrics().elidedText(platform::ToQString(slot.name), Qt::ElideRight, edge);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

void COrmelTexturesDlg::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    if (!paneShown)
        return;
    // The etched divider at the splitter.
    QPainter painter(this);
    // A dark line with a light one beside it makes the groove look cut into the window.
    const int x = SplitterX(width(), paneWidth);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(x, 0, x, height());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(x + 1, 0, x + 1, height());
}

// ---- Window size, splitter and the folder pane ----

void COrmelTexturesDlg::ShowFolderPane(bool show)
{
    if (show == paneShown)
        return;
    // Callers other than the check box leave it out of step, so it is set here with its signal
    // blocked; otherwise toggled would call this method again.
    if (loadCheck->isChecked() != show) {
        const QSignalBlocker block(loadCheck);
        loadCheck->setChecked(show);
    }
    // The window's size changes here: a stored one not given yet is dropped.
    placement.Forget();
    QRect r = geometry();
    if (show) {
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 15, 1 << 15);
        // A pane that would make the window wider than the screen's work area opens at its minimum
        // width instead.
        if (r.width() + paneWidth > work.width())
            paneWidth = minimumPaneWidth;
        const int left = WidenedWindowLeft(r.left(), r.width(), paneWidth,
                                           {work.left(), work.top(), work.right() + 1, work.bottom() + 1});
        paneShown = true;
        setMinimumSize(designClientWidth, designClientHeight);
        setGeometry(left, r.top(), r.width() + paneWidth, r.height());
    } else {
        // The flag goes off before the window shrinks, so resizeEvent does not narrow paneWidth
        // and the next opening finds it unchanged. The minimum size is lowered first as well,
        // since the old one would stop the window from shrinking: 510 goes down to 330 with a pane
        // of 180.
        paneShown = false;
        setMinimumSize(designClientWidth - minimumPaneWidth, designClientHeight);
        setGeometry(r.left(), r.top(), std::max(r.width() - paneWidth, designClientWidth - paneWidth),
                    r.height());
    }
    for (const TextureLayoutRecord& record : layoutRecords)
        if (record.inFolderPane)
            if (QWidget* control = findChild<QWidget*>(QString::number(record.id)))
                control->setVisible(show);
    // The layout comes before the loader starts, because it sets the page size the loader fills.
    LayoutAnchoredControls();
    RememberWindowRect();
    // A shown pane lists the folder afresh; a hidden one keeps no loader.
    if (show) {
        StartLoaderThread();
    } else {
        StopLoaderThread();
        contextSlot = -1;
    }
}

void COrmelTexturesDlg::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    if (paneShown && !isMinimized()) {
        // When the window narrows, the folder pane gives way and the left part keeps its width. At
        // 560 wide, 560 - 330 = 230 remain, so a pane of 250 becomes 230; it does not go below its
        // minimum.
        const int fits = width() - leftPartWidth;
        if (fits < paneWidth)
            paneWidth = std::max(minimumPaneWidth, fits);
    }
    LayoutAnchoredControls();
    RememberWindowRect();
}

void COrmelTexturesDlg::moveEvent(QMoveEvent* e)
{
    QDialog::moveEvent(e);
    RememberWindowRect();
}

void COrmelTexturesDlg::mousePressEvent(QMouseEvent* e)
{
    const int x = e->position().toPoint().x();
    if (paneShown && e->button() == Qt::LeftButton && OverSplitter(x, width(), paneWidth)) {
        splitterDragging = true;
        // Remembers how far from the line the press was, so the line does not jump to the mouse
        // when the drag begins.
        grabOffset = x - SplitterX(width(), paneWidth);
        return;
    }
    QDialog::mousePressEvent(e);
}

void COrmelTexturesDlg::mouseMoveEvent(QMouseEvent* e)
{
    const int x = e->position().toPoint().x();
    if (splitterDragging) {
        // The new width is limited by the left part and the minimum pane width. Layout and
        // settings follow at once, so the controls move along with the mouse.
        const int next = DraggedPaneWidth(width(), leftPartWidth, minimumPaneWidth, grabOffset, x);
        if (next != paneWidth) {
            paneWidth = next;
            LayoutAnchoredControls();
            RememberWindowRect();
            Settings().texturePaneWidth = paneWidth;
        }
        return;
    }
    // This works without a button held because the constructor turned mouse tracking on; it shows
    // where the splitter can be grabbed.
    if (paneShown && OverSplitter(x, width(), paneWidth))
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
    QDialog::mouseMoveEvent(e);
}

void COrmelTexturesDlg::mouseReleaseEvent(QMouseEvent* e)
{
    splitterDragging = false;
    QDialog::mouseReleaseEvent(e);
}

void COrmelTexturesDlg::keyPressEvent(QKeyEvent* e)
{
    // Escape and Enter do not close a tool window.
    if (e->key() == Qt::Key_Escape)
        return;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        OnCommand(kApply);
        return;
    }
    QDialog::keyPressEvent(e);
}

void COrmelTexturesDlg::closeEvent(QCloseEvent* e)
{
    // Closing hides the window; it lives as long as the frame. The close is
    // taken, as every tool window takes it: a window that turns it down stops
    // the application from closing its windows when it quits.
    RememberWindowRect();
    hide();
    e->accept();
}
