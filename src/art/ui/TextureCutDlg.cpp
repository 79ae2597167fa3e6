/*
 * Keeps a cutting choice in one state record and mirrors it in the controls and in a grid drawn
 * over the source picture. A change by the user runs in a fixed order: ReadControls copies the
 * controls into the state, UpdateControls applies the limits and writes the state back,
 * UpdateStatus judges the result, and the picture is repainted. Two flags guard that loop:
 * updating silences the handlers while the code fills controls, and initialised holds them off
 * until OnInitDialog has finished. One source picture is held at a time, and setting one kind
 * empties the other.
 */
#include "art/ui/TextureCutDlg.h"

#include "app/ProgramSettings.h"
#include "art/ArtFiles.h"
#include "art/ImageDecode.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {

enum : int
{
    kPicture = 1046,
    kStatus = 1395,
    kOpenImage = 1394,
    kPng = 1396,
    kTga = 1397,
    kRaw = 1398,
    kKeepHd = 1399,
    kTileSize = 1393,
    kLeftEdit = 1246,
    kLeftSpin = 1247,
    kTopEdit = 1244,
    kTopSpin = 1245,
    kColumnsEdit = 1252,
    kColumnsSpin = 1253,
    kRowsEdit = 1250,
    kRowsSpin = 1251,
    kOverlap = 1248,
    kBaseName = 1254,
};

class CutPicture : public QWidget
{
public:
    CutPicture(CTextureCutDlg& owner, QWidget* parent) : QWidget(parent), owner(owner)
    {
        setMinimumSize(320, 240);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        owner.DrawPicture(painter, size());
    }

private:
    CTextureCutDlg& owner;
};

// Writes to value only when the whole trimmed text is a number. For an empty field or "12x" it
// returns false and the caller's earlier number stands.
bool ReadNumber(const QLineEdit* edit, int& value)
{
    bool ok = false;
    const int n = edit->text().trimmed().toInt(&ok);
    if (ok)
        value = n;
    return ok;
}

} // namespace

CTextureCutDlg::CTextureCutDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("224");
    setWindowTitle("Cut Textures from an Image");
    setSizeGripEnabled(true);
    const ProgramSettings& s = Settings();
    // A stored format outside 0 to 2 falls back to 0, because the radio buttons and the format
    // tests below know just those three values.
    state.format = s.texCutFormat >= 0 && s.texCutFormat <= 2 ? s.texCutFormat : 0;
    state.keepHdOnly = s.keepHdArtOnly != 0;

    picture = new CutPicture(*this, this);
    platform::SetControlId(picture, kPicture);
    status = new QLabel(this);
    status->setWordWrap(true);
    status->setMinimumHeight(2 * status->fontMetrics().height() + 4);
    platform::SetControlId(status, kStatus);
    auto* open = new QPushButton("&Open Image...", this);
    platform::SetControlId(open, kOpenImage);
    png = new QRadioButton("&PNG", this);
    platform::SetControlId(png, kPng);
    tga = new QRadioButton("&TGA", this);
    platform::SetControlId(tga, kTga);
    raw = new QRadioButton("&RAW/ACT (8-bit)", this);
    platform::SetControlId(raw, kRaw);
    keepHd = new QCheckBox("&Keep HD art only - do not write .RAW / .ACT files", this);
    platform::SetControlId(keepHd, kKeepHd);
    tileSizes = new QComboBox(this);
    platform::SetControlId(tileSizes, kTileSize);
    // Makes one number field with its spinner and stores both in the members passed by reference.
    // The textChanged signal also fires when the code sets the text, which is why UpdateControls
    // has to raise updating first.
    auto number = [this](int editId, int spinId, QLineEdit*& edit, platform::UpDown*& spin) {
        edit = new QLineEdit(this);
        edit->setMaximumWidth(60);
        platform::SetControlId(edit, editId);
        spin = new platform::UpDown(this, edit);
        platform::SetControlId(spin, spinId);
        connect(edit, &QLineEdit::textChanged, this, [this] { OnValueChanged(); });
    };
    number(kLeftEdit, kLeftSpin, leftEdit, leftSpin);
    number(kTopEdit, kTopSpin, topEdit, topSpin);
    number(kColumnsEdit, kColumnsSpin, columnsEdit, columnsSpin);
    number(kRowsEdit, kRowsSpin, rowsEdit, rowsSpin);
    overlap = new QCheckBox("Border overlap for MTM2 ground tiles", this);
    platform::SetControlId(overlap, kOverlap);
    baseName = new QLineEdit(this);
    baseName->setMaxLength(kCutBaseNameLength);
    platform::SetControlId(baseName, kBaseName);
    const platform::OkCancelButtons okCancel = platform::MakeOkCancelButtons(this);
    ok = okCancel.ok;
    QPushButton* cancel = okCancel.cancel;

    connect(open, &QPushButton::clicked, this, [this] { OnOpenImage(); });
    // Unlike textChanged, clicked comes from the user and not from setChecked, so UpdateControls
    // can set the radio buttons without starting a format change.
    for (QRadioButton* radio : {png, tga, raw})
        connect(radio, &QRadioButton::clicked, this, [this] { OnFormatChanged(); });
    connect(keepHd, &QCheckBox::clicked, this, [this] { OnValueChanged(); });
    connect(overlap, &QCheckBox::clicked, this, [this] { OnValueChanged(); });
    connect(tileSizes, &QComboBox::activated, this, [this] { OnValueChanged(); });
    connect(baseName, &QLineEdit::textChanged, this, [this] { OnValueChanged(); });

    // Right of the picture: the choices, top-aligned.
    auto* side = new QVBoxLayout;
    side->addWidget(open);
    auto* formats = new QGroupBox("Save tiles as", this);
    auto* formatBox = new QVBoxLayout(formats);
    formatBox->addWidget(png);
    formatBox->addWidget(tga);
    formatBox->addWidget(raw);
    formatBox->addWidget(keepHd);
    side->addWidget(formats);
    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(new QLabel("Tile size", this), row, 0);
    grid->addWidget(tileSizes, row++, 1, 1, 2);
    const std::pair<const char*, std::pair<QLineEdit*, platform::UpDown*>> numbers[] = {
        {"Left offset", {leftEdit, leftSpin}},
        {"Top offset", {topEdit, topSpin}},
        {"Columns", {columnsEdit, columnsSpin}},
        {"Rows", {rowsEdit, rowsSpin}}};
    for (const auto& [label, controls] : numbers) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(controls.first, row, 1);
        grid->addWidget(controls.second, row++, 2);
    }
    grid->addWidget(new QLabel("Base name", this), row, 0);
    grid->addWidget(baseName, row++, 1, 1, 2);
    side->addLayout(grid);
    side->addWidget(overlap);
    side->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(picture, 1);
    top->addLayout(side);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(status, 1);
    buttons->addWidget(ok, 0, Qt::AlignBottom);
    buttons->addWidget(cancel, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
}

CTextureCutDlg::~CTextureCutDlg()
{
    // A minimised or maximised size is not one to restore later, and before OnInitDialog has run
    // the window has no size the user has seen.
    if (initialised && !isMinimized() && !isMaximized())
        Settings().texCutSize = {width(), height()};
}

// Takes over the 8-bit picture and releases a true-colour one. A picture without size or pixels is
// recorded as no source with zero measures, which stops DrawPicture early and disables the RAW
// button. Format 2 is forced because UpdateControls offers PNG and TGA for true-colour sources
// alone.
void CTextureCutDlg::SetSource8(IndexedImage image)
{
    trueColour = BgrImage{};
    source8 = std::move(image);
    const bool present = source8.width > 0 && source8.height > 0 && !source8.pixels.empty();
    state.sourceKind = present ? kCutSource8 : kCutNoSource;
    state.width = present ? source8.width : 0;
    state.height = present ? source8.height : 0;
    state.sourceName = "Clipboard";
    state.format = 2;
}

void CTextureCutDlg::SetTrueColour(BgrImage image, std::string name)
{
    // The former kind has to be noted before it is overwritten. Coming from an 8-bit picture or
    // none, the format returns to the stored preference; replacing one true-colour picture by
    // another keeps the format the user has chosen in this dialog.
    const bool wasTrueColour = state.sourceKind == kCutTrueColour;
    source8 = IndexedImage{};
    trueColour = std::move(image);
    state.sourceKind = kCutTrueColour;
    state.width = trueColour.width;
    state.height = trueColour.height;
    state.sourceName = std::move(name);
    if (!wasTrueColour) {
        const int stored = Settings().texCutFormat;
        state.format = stored >= 0 && stored <= 2 ? stored : 0;
    }
}

bool CTextureCutDlg::ReadClipboardImage(std::span<const uint8_t> dib, std::string& error)
{
    auto image = ReadClipboardTrueColour(dib, error);
    if (!image)
        return false;
    SetTrueColour(std::move(*image), "Clipboard");
    return true;
}

bool CTextureCutDlg::OpenImageFile(const std::string& path, std::string& error)
{
    // The file is decoded before anything is replaced, so a file that cannot be read leaves the
    // present picture and state as they were.
    auto decoded = ReadImageFileBgr(path, error);
    if (!decoded)
        return false;
    BgrImage image;
    image.width = decoded->width;
    image.height = decoded->height;
    image.stride = decoded->stride;
    image.pixels = std::move(decoded->pixels);
    std::string name(FileNamePart(path));
    if (name.size() >= platform::kMaxPath)
        name.resize(platform::kMaxPath - 1);
    SetTrueColour(std::move(image), std::move(name));
    return true;
}

// Returns false both when the user cancels and when the file cannot be read, but shows a message
// just for the second. The source is unchanged in either case.
bool CTextureCutDlg::ChooseImage()
{
    platform::FileDialogRequest request;
    request.title = "Choose an image to cut into textures";
    request.filter = "PNG and TGA images (*.png;*.tga)|*.png;*.tga|All Files (*.*)|*.*||";
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST | platform::OFN_HIDEREADONLY;
    if (!platform::OpenFileDialog(this, request))
        return false;
    std::string error;
    if (!OpenImageFile(request.fileName, error)) {
        platform::ShowMessage(this, error.empty() ? "That image could not be read." : error, "",
                              platform::MB_ICONWARNING);
        return false;
    }
    return true;
}

void CTextureCutDlg::OnInitDialog()
{
    updating = true;
    baseName->setText(platform::ToQString(state.baseName));
    updating = false;
    FillTileSizes();
    UpdateControls();
    UpdateStatus();
    // The size is measured after the controls have been filled, since their contents can affect
    // the size hint. It then serves as the smallest size the window may take.
    designSize = sizeHint().expandedTo(minimumSizeHint());
    setMinimumSize(designSize);
    const SettingsSize stored = Settings().texCutSize;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect all = screen ? screen->virtualGeometry() : QRect();
    // The stored size is used when it is larger than the design in both directions and fits on the
    // combined screens. With a design of 700 x 500, a stored 700 x 800 is turned down because its
    // width is not greater. Without a screen the rectangle is empty and the design size is taken.
    if (stored.width > designSize.width() && stored.height > designSize.height() &&
        stored.width <= all.width() && stored.height <= all.height())
        resize(stored.width, stored.height);
    else
        resize(designSize);
    baseName->setFocus();
    baseName->selectAll();
    initialised = true;
}

void CTextureCutDlg::FillTileSizes()
{
    // The leading colons call the free function that works out the sizes from the state, not this
    // method again.
    const std::vector<int> sizes = ::FillTileSizes(state);
    const bool was = updating;
    updating = true;
    tileSizes->clear();
    for (int size : sizes)
        tileSizes->addItem(QString("%1 x %1").arg(size), size);
    // When the present size is not in the new list, findData gives -1 and nothing is selected;
    // ReadControls then leaves state.tileSize alone.
    tileSizes->setCurrentIndex(tileSizes->findData(state.tileSize));
    updating = was;
}

// Writes the state back into the controls after the limits have been worked out. An emptied
// Columns field shows the rule: ReadNumber fails, state.columns stays at, say, 4, and this method
// puts 4 back in the field. The earlier value of updating is restored at the end, so a caller that
// had already raised it keeps it raised.
void CTextureCutDlg::UpdateControls()
{
    const bool was = updating;
    updating = true;
    const CutLimits limits = ClampCutValues(state);
    leftSpin->SetRange(0, limits.maxLeft);
    // The up arrow lowers the top offset.
    topSpin->SetRange(limits.maxTop, 0);
    columnsSpin->SetRange(1, limits.maxColumns);
    rowsSpin->SetRange(1, limits.maxRows);
    leftEdit->setText(QString::number(state.left));
    topEdit->setText(QString::number(state.top));
    columnsEdit->setText(QString::number(state.columns));
    rowsEdit->setText(QString::number(state.rows));

    const bool trueColourSource = state.sourceKind == kCutTrueColour;
    overlap->setEnabled(state.format == 2);
    // The box shows unchecked outside format 2, but state.borderOverlap keeps its value, so the
    // user's choice reappears when RAW is picked again. The HD box below follows the same rule
    // with keepHdOnly.
    overlap->setChecked(state.format == 2 && state.borderOverlap);
    png->setEnabled(trueColourSource);
    tga->setEnabled(trueColourSource);
    raw->setEnabled(state.sourceKind != kCutNoSource);
    png->setChecked(state.format == 0);
    tga->setChecked(state.format == 1);
    raw->setChecked(state.format == 2);
    const bool hdFormat = trueColourSource && (state.format == 0 || state.format == 1);
    keepHd->setEnabled(hdFormat);
    keepHd->setChecked(hdFormat && state.keepHdOnly);
    updating = was;
}

void CTextureCutDlg::ReadControls()
{
    ReadNumber(leftEdit, state.left);
    ReadNumber(topEdit, state.top);
    ReadNumber(columnsEdit, state.columns);
    ReadNumber(rowsEdit, state.rows);
    state.baseName = platform::FromQString(baseName->text());
    // The check boxes are read under the old format, before the radio buttons change it. On a
    // switch from RAW to PNG the HD box is still disabled and unchecked; reading it then would
    // wipe keepHdOnly, so the overlap box is read instead and the format changes afterwards.
    if (state.format == 2)
        state.borderOverlap = overlap->isChecked();
    else if (state.sourceKind == kCutTrueColour)
        state.keepHdOnly = keepHd->isChecked();
    // An 8-bit source keeps format 2 whatever the buttons show.
    if (state.sourceKind == kCutTrueColour)
        state.format = tga->isChecked() ? 1 : raw->isChecked() ? 2 : 0;
    if (tileSizes->currentIndex() >= 0)
        state.tileSize = tileSizes->currentData().toInt();
}

std::string CTextureCutDlg::StatusText() const
{
    return platform::FromQString(status->text());
}

bool CTextureCutDlg::OkEnabled() const
{
    return ok->isEnabled();
}

void CTextureCutDlg::UpdateStatus()
{
    const std::string text = platform::FromQString(baseName->text());
    status->setText(
        platform::ToQString(CutStatusFirstLine(state) + "\r\n" + CutStatusSecondLine(state, text)));
    ok->setEnabled(CutStatusAllowsOk(state, text));
}

void CTextureCutDlg::OnValueChanged()
{
    if (updating || !initialised)
        return;
    ReadControls();
    UpdateControls();
    UpdateStatus();
    picture->update();
}

// Differs from OnValueChanged by refilling the tile sizes once the new format is in the state and
// before UpdateControls works out the limits.
void CTextureCutDlg::OnFormatChanged()
{
    if (updating || !initialised)
        return;
    ReadControls();
    FillTileSizes();
    UpdateControls();
    UpdateStatus();
    picture->update();
}

void CTextureCutDlg::OnOpenImage()
{
    if (!ChooseImage())
        return;
    // The controls are not read here: the radio buttons still show the format of the former source
    // and would overwrite the one SetTrueColour has just set.
    FillTileSizes();
    UpdateControls();
    UpdateStatus();
    picture->update();
}

void CTextureCutDlg::accept()
{
    // Reads the controls once more so that the checks judge what is on screen. A refusal leaves
    // the dialog open and the settings untouched.
    ReadControls();
    if (const auto refusal = CutOkRefusal(state)) {
        platform::ShowMessage(this, *refusal, "", platform::MB_OK);
        return;
    }
    state.baseName = TrimBaseName(state.baseName);
    // An 8-bit source forces format 2, so storing its format would replace the user's preference
    // for true-colour pictures. The HD choice is likewise stored just for the formats that offer
    // it.
    if (state.sourceKind == kCutTrueColour) {
        Settings().texCutFormat = state.format;
        if (state.format != 2)
            Settings().keepHdArtOnly = state.keepHdOnly ? 1 : 0;
    }
    QDialog::accept();
}

void CTextureCutDlg::DrawPicture(QPainter& painter, QSize size)
{
    painter.fillRect(QRect(QPoint(0, 0), size), palette().color(QPalette::Dark));
    if (state.width <= 0 || state.height <= 0)
        return;
    QImage image;
    if (state.sourceKind == kCutSource8 && !source8.pixels.empty()) {
        // The QImage points at the source's pixels without copying them, so the source must stay
        // in place until the drawing below is done. The palette holds 256 colours of three bytes
        // in the order red, green, blue.
        image = QImage(source8.pixels.data(), source8.width, source8.height, source8.stride,
                       QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.push_back(qRgb(source8.palette[std::size_t(3 * i)],
                                   source8.palette[std::size_t(3 * i + 1)],
                                   source8.palette[std::size_t(3 * i + 2)]));
        image.setColorTable(colours);
    } else if (state.sourceKind == kCutTrueColour && !trueColour.pixels.empty()) {
        image = QImage(trueColour.pixels.data(), trueColour.width, trueColour.height, trueColour.stride,
                       QImage::Format_BGR888);
    }
    if (image.isNull())
        return;
    // One scale for both directions keeps the picture's shape, and the spare space is split
    // evenly. An 800 x 600 picture in a 400 x 400 area gets scale 0.5, is drawn 400 x 300 and
    // starts at y = 50.
    const double scale = std::min(double(size.width()) / state.width, double(size.height()) / state.height);
    const int w = std::max(1, int(state.width * scale));
    const int h = std::max(1, int(state.height * scale));
    const int ox = (size.width() - w) / 2, oy = (size.height() - h) / 2;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRect(ox, oy, w, h), image);
    painter.restore();
    if (state.tileSize <= 0 || state.columns <= 0 || state.rows <= 0)
        return;
    const platform::ColorRef grid = Settings().colors[5];
    // The stored colour has red in its lowest byte, then green, then blue.
    painter.setPen(QColor(int(grid & 0xFF), int((grid >> 8) & 0xFF), int((grid >> 16) & 0xFF)));
    const int o = CutOverlap(state), spacing = CutSpacing(state);
    // Grid positions stay in picture pixels until this last step, so rounding does not add up from
    // line to line.
    auto X = [&](double x) { return int(ox + x * scale); };
    auto Y = [&](double y) { return int(oy + y * scale); };
    const int x0 = state.left + o, y0 = state.top + o;
    const int x1 = x0 + state.columns * spacing, y1 = y0 + state.rows * spacing;
    // There is one line more than there are rows, because the last one closes the grid. Four
    // columns at a spacing of 64 from x = 0 give five upright lines, at 0, 64, 128, 192 and 256
    // before scaling.
    for (int k = 0; k <= state.rows; ++k)
        painter.drawLine(X(x0), Y(y0 + k * spacing), X(x1), Y(y0 + k * spacing));
    for (int k = 0; k <= state.columns; ++k)
        painter.drawLine(X(x0 + k * spacing), Y(y0), X(x0 + k * spacing), Y(y1));
}
