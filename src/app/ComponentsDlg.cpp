// The Track Components dialog itself: its controls and values, the race type
// and world-name logic, the water level, the anchored layout, the context
// menus, the info-description fit and the checks made on OK.

#include "app/ComponentsDlg.h"

#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackPOD.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Builds the dialog, moves the track's values between members and controls, and places the
// controls by hand. Numeric control ids tie together the layout table, the view-only list and the
// context menus. The members must be filled before OnInitDialog, which remembers the starting
// blobs, shows the values and swaps the Qt layout for recorded rectangles on a scrolling page.
// After that, accept() reads the controls back and checks them, while reject() restores the
// starting blobs. The updatingControls flag marks text changes made by the code, so that they are
// not taken for the user's.
enum : int
{
    kIdOk = 1,
    kIdCancel = 2,
    kTrackName = 1028,
    kComment = 1029,
    kIconBox = 1030,
    kBrowseBox = 1031,
    kMusicBox = 1032,
    kCircuit = 1033,
    kRally = 1034,
    kRumble = 1035,
    kBackdropName = 1071,
    kSkyTexture = 1072,
    kStockMusic = 1091,
    kWaterEdit = 1128,
    kWaterSpin = 1129,
    kMtm2Check = 1130,
    kSoundTheme = 1131,
    kIconCaption = 1132,
    kBrowseCaption = 1133,
    kPalette = 1134,
    kLoadMusic = 1144,
    kLoadBackdrop = 1145,
    kMtm2Note = 1234,
    kDrag = 1312,
    kPhotoBox = 1345,
    kDescription = 1346,
    kPhotoCaption = 1347,
    kInfoStatus = 1348,
    kDescriptionLabel = 1349,
    kTypeGroup = 1350,
    kBackdropLabel = 1351,
    kSoundLabel = 1352,
    kPaletteLabel = 1353,
    kWaterLabel = 1354,
    kMusicLabel = 1355,
    kWorldName = 1400,
    kBasedOnTrackName = 1401,
    kBmpCopies = 1402,
    kParallel = 1600,
    kNewStyleDrag = 1601,
    kLoopedCourse = 1602,
    kSplitCheckpoints = 1654,
};

// The detail-map rows: label, name text, load button, clear button.
constexpr std::array<std::array<int, 4>, kDetailMapKinds> kDetailRows{{
    {1376, 1377, 1378, 1379},
    {1380, 1381, 1382, 1383},
    {1543, 1544, 1545, 1546},
    {1547, 1548, 1549, 1550},
}};
// Indexed by detail-map kind, in the same order as kDetailRows.
constexpr std::array<const char*, kDetailMapKinds> kDetailLabels{"Detail Normal", "Terrain Mask",
                                                                 "Water Normal", "Water Mask"};

// Menu commands.
enum : int
{
    kCmdPaste = 32783,
    kCmdLoadPicture = 32784,
    kCmdSavePicture = 32785,
    kCmdCopy = 32786,
    kCmdLoadMusic = 32787,
    kCmdSaveMusic = 32788,
    kCmdPlay = 32789,
    kCmdView = 32790,
    kCmdLoadBackdrop = 32812,
    kCmdArenaSettings = 32902,
    kCmdStock = 32905,
};

// The position in this list is the raceType value: a raceType of 3 checks the fourth radio, kDrag.
// The texts and raceRadios in BuildControls follow the same order, so all three have to change
// together.
constexpr int kRaceIds[5] = {kCircuit, kRally, kRumble, kDrag, kParallel};
constexpr const char* kCaption = "Track Components";

// Controls that do nothing on a track shown for viewing only.
constexpr int kViewOnlyDisabled[] = {1378,
                                     1379,
                                     1382,
                                     1383,
                                     1545,
                                     1546,
                                     1549,
                                     1550,
                                     kLoadBackdrop,
                                     kStockMusic,
                                     kLoadMusic,
                                     kWorldName,
                                     kBasedOnTrackName};

// Game names are bytes; bytes of 0x80 and above are Latin-1 on screen.
QString FromBytes(const std::string& text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The reverse of FromBytes for characters up to 0xFF. A character beyond Latin-1 has no byte of
// its own and is lost: Qt may drop it or put a question mark in its place.
std::string ToBytes(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// The entry of a drop list that shows a value: the nearest one for a value
// beyond its entries.
int ShownIndex(const QComboBox& list, int value)
{
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs a low
    // bound that is not above the high one. With 16 entries a value of 20 shows entry 15, and -3
    // shows entry 0.
    return std::clamp(value, 0, std::max(0, list.count() - 1));
}

// The value a drop list leaves: the entry the user picked, or the value as it
// came when the list still shows it.
int ListValue(const QComboBox& list, int value, bool picked)
{
    // With 16 entries and a stored value of 20 the list shows entry 15. Left alone, 20 comes back
    // unchanged; once the user has picked an entry, even 15 itself, the result is that index. An
    // index of -1, nothing selected, also keeps the stored value.
    const int index = list.currentIndex();
    if (index < 0 || (!picked && index == ShownIndex(list, value)))
        return value;
    return index;
}

// A multi-line edit's text with the line breaks the game reads (CR LF).
std::string EditBytes(const QPlainTextEdit* edit)
{
    const std::string plain = ToBytes(edit->toPlainText());
    std::string out;
    out.reserve(plain.size());
    // toPlainText() separates lines with a single LF, so a CR is put before each one: "a", LF, "b"
    // goes in as 3 bytes and comes out as 4.
    for (char c : plain) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// An id of 0 leaves the label without one, so it cannot be found through the layout table and
// keeps the place the first layout gave it.
QLabel* MakeLabel(QWidget* parent, const char* text, int id = 0)
{
    auto* label = new QLabel(text, parent);
    if (id)
        platform::SetControlId(label, id);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* text, int id)
{
    auto* button = new QPushButton(text, parent);
    platform::SetControlId(button, id);
    // Push buttons in a dialog are auto-default in Qt and could take the Enter key; this leaves
    // that key to the dialog's default button.
    button->setAutoDefault(false);
    // At least a square: a font height of 16 gives a side of 24, and a text 20 wide widens the
    // button to 32. The size is fixed, which LayoutControls has to allow for when it changes a
    // width.
    const int side = button->fontMetrics().height() + 8;
    button->setFixedSize(std::max(side, button->fontMetrics().horizontalAdvance(text) + 12), side);
    return button;
}

QWidget* Find(const QWidget* dialog, int id)
{
    return platform::Control<QWidget>(dialog, id);
}

} // namespace

// ---- Picture box ----

ComponentsPictureBox::ComponentsPictureBox(QWidget* parent, int id) : QWidget(parent)
{
    platform::SetControlId(this, id);
    // The box fills itself whole: the dialog beneath never repaints for it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void ComponentsPictureBox::SetImage(QImage picture)
{
    image = std::move(picture);
    update();
}

void ComponentsPictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The background comes first even when a picture follows, because the widget is marked opaque
    // and a picture with transparent parts would otherwise lie over leftover pixels. The picture
    // is then stretched to the whole box, whatever its proportions.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(rect(), image);
    }
    painter.setPen(palette().color(QPalette::Mid));
    // A one-pixel pen draws a rectangle one pixel wider and taller than its size, so without the
    // -1 the right and bottom edges would fall outside the box.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- Construction ----

COrmelComponentsDlg::COrmelComponentsDlg(QWidget* parent) : QDialog(parent), platform::TimerSet(this)
{
    setObjectName("144");
    setWindowTitle(kCaption);
    viewOnly = ViewOnlyMode();
    BuildControls();
}

COrmelComponentsDlg::~COrmelComponentsDlg() = default;

// Creates the controls and a Qt layout that is used once: OnInitDialog lets it place everything,
// records the result and deletes it. The signals for the values are connected at the end, so
// filling the lists and fields here runs no handler.
void COrmelComponentsDlg::BuildControls()
{
    trackNameEdit = new QLineEdit(this);
    platform::SetControlId(trackNameEdit, kTrackName);
    // ToBytes makes one byte of each Latin-1 character, so this limit in characters is also one in
    // bytes. It stays one below the capacity.
    trackNameEdit->setMaxLength(CTrackPOD::kTrackNameCapacity - 1);
    commentEdit = new QPlainTextEdit(this);
    platform::SetControlId(commentEdit, kComment);
    commentEdit->setFixedHeight(commentEdit->fontMetrics().lineSpacing() * 2 + 12);
    worldNameEdit = new QLineEdit(this);
    platform::SetControlId(worldNameEdit, kWorldName);
    worldNameEdit->setMaxLength(CTrackPOD::kWorldNameCapacity - 1);
    basedOnTrackName = new QCheckBox("Based on Track Name", this);
    platform::SetControlId(basedOnTrackName, kBasedOnTrackName);

    auto* top = new QGridLayout;
    top->addWidget(MakeLabel(this, "Track Name"), 0, 0);
    top->addWidget(trackNameEdit, 0, 1, 1, 2);
    top->addWidget(MakeLabel(this, "Comment"), 1, 0, Qt::AlignTop);
    top->addWidget(commentEdit, 1, 1, 1, 2);
    top->addWidget(MakeLabel(this, "World Name"), 2, 0);
    top->addWidget(worldNameEdit, 2, 1);
    top->addWidget(basedOnTrackName, 2, 2);
    top->setColumnStretch(1, 1);

    // Left column: the race-rules options.
    splitCheck = new QCheckBox("Split checkpoints (new builds only)", this);
    platform::SetControlId(splitCheck, kSplitCheckpoints);
    newStyleDragCheck = new QCheckBox("New-style drag (race rules)", this);
    platform::SetControlId(newStyleDragCheck, kNewStyleDrag);
    loopedCheck = new QCheckBox("Looped course (laps chosen in the game menu)", this);
    platform::SetControlId(loopedCheck, kLoopedCourse);
    mtm2Check = new QCheckBox("For MTM2 Only", this);
    platform::SetControlId(mtm2Check, kMtm2Check);
    mtm2Check->hide();
    auto* left = new QGridLayout;
    // "Split checkpoints" and "New-style drag" share one place: one shows at a
    // time, and the hidden one is given the place too, for when it shows.
    for (QCheckBox* shared : {splitCheck, newStyleDragCheck}) {
        QSizePolicy policy = shared->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        shared->setSizePolicy(policy);
    }
    left->addWidget(splitCheck, 0, 0);
    left->addWidget(newStyleDragCheck, 0, 0);
    left->addWidget(loopedCheck, 1, 0);
    left->setRowStretch(2, 1);

    // Middle column: icon, backdrop, sound, palette, water, music.
    iconCaptionLabel = MakeLabel(this, "Icon Bitmap (32x24)", kIconCaption);
    iconBox = new ComponentsPictureBox(this, kIconBox);
    iconBox->setFixedSize(64, 48);
    mtm2Note = MakeLabel(this, "MTM2 track. Use File\\New (MTM1) to make MTM1 track.", kMtm2Note);
    mtm2Note->setWordWrap(true);
    backdropEdit = new QLineEdit(this);
    platform::SetControlId(backdropEdit, kBackdropName);
    backdropEdit->setReadOnly(true);
    backdropEdit->setContextMenuPolicy(Qt::NoContextMenu);
    backdropEdit->setMinimumWidth(backdropEdit->fontMetrics().horizontalAdvance("MMMMMMMM.RAW") + 12);
    // Hidden from the user: ValuesToControls writes skyTexture into this field, and
    // ControlsToValues does not read it back.
    auto* skyEdit = new QLineEdit(this);
    platform::SetControlId(skyEdit, kSkyTexture);
    skyEdit->hide();
    soundCombo = new QComboBox(this);
    platform::SetControlId(soundCombo, kSoundTheme);
    for (int i = 0; i < 16; ++i)
        soundCombo->addItem(QString("Theme %1").arg(i));
    paletteCombo = new QComboBox(this);
    platform::SetControlId(paletteCombo, kPalette);
    for (int i = 0; i < 16; ++i)
        paletteCombo->addItem(QString("Palette %1").arg(i));
    // "Custom" is entry 16, after palettes 0 to 15. OnInitDialog takes it out again for a track
    // whose palette is below 16, and relies on this index.
    paletteCombo->addItem("Custom");
    waterLabel = MakeLabel(this, "Water", kWaterLabel);
    waterEdit = new QLineEdit(this);
    platform::SetControlId(waterEdit, kWaterEdit);
    waterEdit->setMaxLength(32);
    waterEdit->setFixedWidth(waterEdit->fontMetrics().horizontalAdvance("0000.000") + 12);
    // The spin has no buddy of its own: the edit shows the level as text, not the position.
    waterSpin = new platform::UpDown(this, nullptr);
    platform::SetControlId(waterSpin, kWaterSpin);
    musicBox = new QLabel(this);
    platform::SetControlId(musicBox, kMusicBox);
    musicBox->setFixedSize(40, 28);
    musicBox->setAlignment(Qt::AlignCenter);
    musicBox->setFrameShape(QFrame::Panel);
    musicBox->setFrameShadow(QFrame::Sunken);

    // The icon beside its settings, and the browse picture beside the race
    // type, so that the dialog is wide rather than taller than a laptop's screen.
    auto* icon = new QGridLayout;
    icon->addWidget(iconCaptionLabel, 0, 0);
    // The icon's place is as tall as the browse box: an MTM1 zoom picture takes that size.
    icon->addWidget(iconBox, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    icon->setRowMinimumHeight(1, 105);
    icon->addWidget(mtm2Note, 2, 0);
    icon->setRowStretch(3, 1);
    auto* middle = new QGridLayout;
    middle->addWidget(MakeLabel(this, "Backdrop", kBackdropLabel), 0, 0);
    middle->addWidget(backdropEdit, 0, 1, 1, 2);
    middle->addWidget(MakeButton(this, "...", kLoadBackdrop), 0, 3);
    middle->addWidget(MakeLabel(this, "Sound", kSoundLabel), 1, 0);
    middle->addWidget(soundCombo, 1, 1, 1, 3);
    middle->addWidget(MakeLabel(this, "Palette", kPaletteLabel), 2, 0);
    middle->addWidget(paletteCombo, 2, 1, 1, 3);
    middle->addWidget(waterLabel, 3, 0);
    auto* water = new QHBoxLayout;
    water->addWidget(waterEdit);
    water->addWidget(waterSpin);
    water->addStretch(1);
    middle->addLayout(water, 3, 1, 1, 3);
    middle->addWidget(MakeLabel(this, "Music", kMusicLabel), 4, 0);
    middle->addWidget(musicBox, 4, 1);
    middle->addWidget(MakeButton(this, "#", kStockMusic), 4, 2);
    middle->addWidget(MakeButton(this, "...", kLoadMusic), 4, 3);
    middle->setRowStretch(5, 1);

    // Right column: the browse picture and the race type.
    browseCaptionLabel = MakeLabel(this, "Browse Bitmap (257x210)", kBrowseCaption);
    browseBox = new ComponentsPictureBox(this, kBrowseBox);
    // Half of the 257 by 210 browse bitmap, with the odd width rounded up: 128.5 becomes 129. The
    // icon box goes the other way, showing 32 by 24 at twice its size.
    browseBox->setFixedSize(129, 105);
    auto* typeGroup = new QGroupBox("Type", this);
    platform::SetControlId(typeGroup, kTypeGroup);
    auto* radios = new QVBoxLayout;
    // The radios lie over the group box rather than inside it, so the top margin has to leave room
    // for the box's title.
    radios->setContentsMargins(12, typeGroup->fontMetrics().height() + 8, 12, 8);
    const char* raceTexts[5] = {"Circuit", "Rally", "Rumble", "Drag", "Parallel"};
    for (int i = 0; i < 5; ++i) {
        // Radios under one parent exclude each other in Qt. All five share the dialog as parent
        // and later the page, so they must move together.
        raceRadios[i] = new QRadioButton(raceTexts[i], this);
        platform::SetControlId(raceRadios[i], kRaceIds[i]);
        radios->addWidget(raceRadios[i]);
    }
    auto* right = new QGridLayout;
    right->addWidget(browseCaptionLabel, 0, 0);
    right->addWidget(browseBox, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    // The group is a frame behind its radios, which are the dialog's own controls.
    right->addWidget(typeGroup, 0, 1, 3, 1);
    right->addLayout(radios, 0, 1, 3, 1);
    right->setRowStretch(2, 1);

    auto* band = new QHBoxLayout;
    band->addLayout(left);
    band->addSpacing(8);
    band->addLayout(icon);
    band->addSpacing(8);
    band->addLayout(middle);
    band->addSpacing(8);
    band->addLayout(right);

    // The detail maps.
    auto* details = new QGridLayout;
    for (int kind = 0; kind < kDetailMapKinds; ++kind) {
        const auto& ids = kDetailRows[kind];
        details->addWidget(MakeLabel(this, kDetailLabels[kind], ids[0]), kind, 0);
        detailNames[kind] = MakeLabel(this, "", ids[1]);
        detailNames[kind]->setFrameShape(QFrame::StyledPanel);
        details->addWidget(detailNames[kind], kind, 1);
        QPushButton* load = MakeButton(this, "...", ids[2]);
        QPushButton* clear = MakeButton(this, "X", ids[3]);
        details->addWidget(load, kind, 2);
        details->addWidget(clear, kind, 3);
        // The lambdas copy kind, since the loop variable is gone by the time a button is clicked.
        connect(load, &QPushButton::clicked, this, [this, kind] { LoadDetailMap(kind); });
        connect(clear, &QPushButton::clicked, this, [this, kind] { ClearDetailMap(kind); });
    }
    details->setColumnStretch(1, 1);

    // The info pop-up: photo and description.
    photoCaptionLabel = MakeLabel(this, "Info Photo (640x480)", kPhotoCaption);
    photoBox = new ComponentsPictureBox(this, kPhotoBox);
    photoBox->setMinimumSize(160, 120);
    descriptionEdit = new QPlainTextEdit(this);
    platform::SetControlId(descriptionEdit, kDescription);
    descriptionEdit->setMinimumHeight(120);
    auto* info = new QGridLayout;
    info->addWidget(photoCaptionLabel, 0, 0);
    info->addWidget(MakeLabel(this, "Description", kDescriptionLabel), 0, 1);
    info->addWidget(photoBox, 1, 0);
    info->addWidget(descriptionEdit, 1, 1);
    info->setColumnStretch(1, 1);

    statusLabel = MakeLabel(this, "", kInfoStatus);
    bmpCopiesCheck = new QCheckBox("Also write 8-bit BMP copies (old menus)", this);
    platform::SetControlId(bmpCopiesCheck, kBmpCopies);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    cancel->setAutoDefault(false);
    auto* bottom = new QVBoxLayout;
    bottom->addWidget(statusLabel);
    bottom->addWidget(bmpCopiesCheck);
    // OK and Cancel below the controls' page, which scrolls on a small screen.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(band);
    layout->addLayout(details);
    layout->addLayout(info, 1);
    layout->addLayout(bottom);
    layout->addLayout(buttons);

    // Notifications.
    connect(soundCombo, &QComboBox::activated, this, [this] { soundThemePicked = true; });
    connect(paletteCombo, &QComboBox::activated, this, [this] { palettePicked = true; });
    // clicked is not sent by setChecked, so ApplyGameVersion can go through ValuesToControls,
    // which sets this box, without being called again.
    connect(mtm2Check, &QCheckBox::clicked, this, [this] { ApplyGameVersion(); });
    connect(basedOnTrackName, &QCheckBox::clicked, this, [this] { OnBasedOnTrackName(); });
    // Unlike clicked, textChanged is also sent when the code sets the text. The comment and
    // description handlers test updatingControls for that reason, while OnTrackNameChanged follows
    // both kinds of change.
    connect(trackNameEdit, &QLineEdit::textChanged, this, [this] { OnTrackNameChanged(); });
    connect(descriptionEdit, &QPlainTextEdit::textChanged, this, [this] { OnDescriptionChanged(); });
    connect(commentEdit, &QPlainTextEdit::textChanged, this, [this] {
        if (!updatingControls)
            comment = EditBytes(commentEdit);
    });
    for (QRadioButton* radio : raceRadios)
        connect(radio, &QRadioButton::clicked, this, [this] { UpdateRaceTypeOptions(); });
    for (QCheckBox* box : {newStyleDragCheck, splitCheck})
        connect(box, &QCheckBox::clicked, this, [this] { UpdateRaceTypeOptions(); });
    waterSpin->SetDeltaHandler([this](int, int delta) { return OnWaterSpin(delta); });
    connect(platform::Control<QPushButton>(this, kLoadBackdrop), &QPushButton::clicked, this,
            [this] { LoadBackdrop(); });
    connect(platform::Control<QPushButton>(this, kLoadMusic), &QPushButton::clicked, this,
            [this] { LoadMusic(); });
    connect(platform::Control<QPushButton>(this, kStockMusic), &QPushButton::clicked, this,
            [this] { ChooseStockMusic(); });
}

// ---- Values ----

bool COrmelComponentsDlg::PictureChanged(int slot) const
{
    // Compares with the handle taken in the first step of OnInitDialog, so the answer has no
    // meaning before that has run. A slot out of range counts as unchanged, as the range test
    // stops before either array is indexed.
    return slot >= 0 && slot < kPictureSlots &&
           !platform::SameBlob(pictureBlobs[slot], startPictureBlobs[slot]);
}

bool COrmelComponentsDlg::MusicChanged() const
{
    return !platform::SameBlob(music, startMusic);
}

bool COrmelComponentsDlg::HdArtChanged(int slot) const
{
    return slot >= 0 && slot < kPictureSlots && !platform::SameBlob(hdArt[slot].blob, startHdArt[slot]);
}

bool COrmelComponentsDlg::DetailMapChanged(int kind) const
{
    // Looks at the blob alone; the tag and the origin play no part in the answer.
    return kind >= 0 && kind < kDetailMapKinds &&
           !platform::SameBlob(detailMaps[kind].blob, startDetailMaps[kind]);
}

bool COrmelComponentsDlg::AnyHdArt() const
{
    return std::any_of(hdArt.begin(), hdArt.end(), [](const TaggedBlob& art) { return art.blob != nullptr; });
}

bool COrmelComponentsDlg::HasInfoPhoto() const
{
    // Either form will do: the 8-bit picture or the HD art without one.
    return pictureBlobs[kPictureInfoPhoto] != nullptr || hdArt[kPictureInfoPhoto].blob != nullptr;
}

void COrmelComponentsDlg::ShowMessageBox(const std::string& text, const std::string& caption, unsigned style)
{
    platform::ShowMessage(this, text, caption, style);
}

void COrmelComponentsDlg::ValuesToControls()
{
    // The earlier flag is put back at the end instead of a plain false, so a call made while the
    // controls are already being updated does not end that state too early.
    const bool wasUpdating = updatingControls;
    updatingControls = true;
    // Text is set only where it differs, because setText moves the cursor, drops the undo history
    // and sends textChanged.
    if (trackNameEdit->text() != FromBytes(trackName))
        trackNameEdit->setText(FromBytes(trackName));
    if (ToBytes(commentEdit->toPlainText()) != comment)
        commentEdit->setPlainText(FromBytes(comment));
    if (worldNameEdit->text() != FromBytes(worldName))
        worldNameEdit->setText(FromBytes(worldName));
    basedOnTrackName->setChecked(worldNameFromTrackName);
    // Qt does not let the checked radio of an exclusive set be unchecked directly; checking the
    // new one is what clears the old. A raceType outside 0 to 4 therefore leaves the present
    // choice standing.
    for (int i = 0; i < 5; ++i)
        raceRadios[i]->setChecked(i == raceType);
    newStyleDragCheck->setChecked(newStyleDrag);
    splitCheck->setChecked(splitCheckpoints);
    loopedCheck->setChecked(loopedCourse);
    backdropEdit->setText(FromBytes(backdropName));
    if (auto* sky = platform::Control<QLineEdit>(this, kSkyTexture))
        sky->setText(FromBytes(skyTexture));
    soundCombo->setCurrentIndex(ShownIndex(*soundCombo, soundTheme));
    paletteCombo->setCurrentIndex(ShownIndex(*paletteCombo, palette));
    mtm2Check->setChecked(mtm2);
    // The spin counts quarters, rounded to the nearest: a level of 2.3 gives 9.2, plus 0.5 is 9.7,
    // and floor makes it 9 steps, which stand for 2.25.
    const int steps = static_cast<int>(std::floor(waterLevel * 4 + 0.5));
    // In feet the text held in waterText goes before one made from the steps, which would round
    // the level to a quarter step.
    waterEdit->setText(
        platform::ToQString(feetWater && !waterText.empty() ? waterText : WaterLevelText(steps, feetWater)));
    iconCaptionLabel->setText(platform::ToQString(iconCaption));
    browseCaptionLabel->setText(platform::ToQString(browseCaption));
    statusLabel->setText(platform::ToQString(infoStatus));
    updatingControls = wasUpdating;
}

// Checks the water level last, so when it returns false the other members have already taken the
// controls' values. accept() then keeps the dialog open, and the next OK reads everything again.
bool COrmelComponentsDlg::ControlsToValues()
{
    // The multi-line edits are read only as the user changes them
    // (OnDescriptionChanged, the comment's own signal): an untouched text
    // keeps its bytes, line breaks included.
    trackName = ToBytes(trackNameEdit->text());
    worldName = ToBytes(worldNameEdit->text());
    worldNameFromTrackName = basedOnTrackName->isChecked();
    // With no radio checked the type is 0, Circuit.
    raceType = 0;
    for (int i = 0; i < 5; ++i)
        if (raceRadios[i]->isChecked())
            raceType = i;
    newStyleDrag = newStyleDragCheck->isChecked();
    splitCheckpoints = splitCheck->isChecked();
    loopedCourse = loopedCheck->isChecked();
    soundTheme = ListValue(*soundCombo, soundTheme, soundThemePicked);
    palette = ListValue(*paletteCombo, palette, palettePicked);
    mtm2 = mtm2Check->isChecked();
    if (feetWater) {
        waterText = ToBytes(waterEdit->text());
        // waterText already holds the text as typed at this point, while waterLevel changes only
        // once the text has given a number. After a refusal the text is selected so that it can be
        // typed over.
        const std::optional<double> level = WaterLevelFromFeetText(waterText, maxWaterLevel);
        if (!level) {
            ShowMessageBox("The water level must be a number of feet.", "", platform::MB_OK);
            waterEdit->setFocus();
            waterEdit->selectAll();
            return false;
        }
        waterLevel = *level;
        return true;
    }
    // Outside feet mode the edit holds the level itself, read with the bounds 0 and 255. A result
    // that is not Ok stops accept() in the same way as a wrong text in feet.
    platform::Ddx ddx(*this, true);
    ddx.Float(kWaterEdit, waterLevel, 0.0, 255.0);
    return ddx.Ok();
}

// ---- Initialisation ----

void COrmelComponentsDlg::OnInitDialog()
{
    // 1. The handles as given: only blobs made here count as changes.
    startPictureBlobs = pictureBlobs;
    startMusic = music;
    // Only the blob of each entry is remembered, since HdArtChanged, DetailMapChanged and reject()
    // work on blobs alone.
    for (int slot = 0; slot < kPictureSlots; ++slot)
        startHdArt[slot] = hdArt[slot].blob;
    for (int kind = 0; kind < kDetailMapKinds; ++kind)
        startDetailMaps[kind] = detailMaps[kind].blob;

    // 2. The music box; the backdrop and sky paths.
    UpdateMusicBox();
    backdropPath.clear();
    skyTexturePath.clear();

    // 3. The water spin.
    waterSpin->SetRange(0, maxWaterLevel);
    // Position and range are in quarter steps, not in level units: a level of 10 is position 40.
    waterSpin->SetPos(static_cast<int>(std::floor(waterLevel * 4 + 0.5)));
    if (feetWater) {
        waterLabel->setText("Water (ft)");
        // Has to be filled before ApplyGameVersion below, whose call of ValuesToControls shows
        // this text.
        waterText = WaterLevelText(static_cast<int>(std::floor(waterLevel * 4 + 0.5)), true);
    }

    // 4. The game version.
    mtm2Check->setChecked(mtm2);
    // Takes the version from the check box and writes it back to mtm2, so the box must be set
    // first. It also shows all the values once, before the later steps adjust the controls.
    ApplyGameVersion();

    // 5. "Also write 8-bit BMP copies" unless some HD art stands alone.
    bool hdAlone = false;
    // HD art without an 8-bit picture in the same slot is art that stands alone. With the box
    // ticked, accept() would make a copy for such a slot, so a single one is enough to start
    // unticked.
    for (int slot = 0; slot < kPictureSlots; ++slot)
        hdAlone = hdAlone || (hdArt[slot].blob && !pictureBlobs[slot]);
    bmpCopiesCheck->setChecked(!hdAlone);
    UpdateBmpCopiesCheck();

    // 6. "Custom" only for a track that uses it.
    if (palette < 16 && paletteCombo->count() > 16)
        paletteCombo->removeItem(16);

    // 7. The description, its status and the detail-map labels.
    {
        const bool wasUpdating = updatingControls;
        // Keeps OnDescriptionChanged from storing the edit's text over infoDescription, which
        // would rewrite its line breaks although the user has typed nothing.
        updatingControls = true;
        descriptionEdit->setPlainText(FromBytes(infoDescription));
        updatingControls = wasUpdating;
    }
    UpdateInfoStatus();
    UpdateDetailMapLabels();

    // 8. A track shown for viewing only.
    if (viewOnly)
        for (int id : kViewOnlyDisabled)
            if (QWidget* control = Find(this, id))
                control->setEnabled(false);

    // 9. The values into the controls.
    ValuesToControls();
    // Reads the radios and the drag box, so it has to come after the values are in the controls.
    UpdateRaceTypeOptions();
    // Step 8 has already disabled this field on a view-only track; without the viewOnly test this
    // line would switch it on again.
    worldNameEdit->setEnabled(!worldNameFromTrackName && !viewOnly);
    if (worldNameFromTrackName)
        DeriveWorldName();

    // 10. The base sizes and the control rectangles.
    if (!baseRecorded) {
        // The rectangles are read below, so the layout has to be worked out in full first;
        // activate() does that at once instead of waiting for an event.
        adjustSize();
        if (QLayout* built = layout()) {
            built->invalidate();
            built->activate();
        }
        initialClient = size();
        // Our window is the client: the frame belongs to the window manager.
        initialWindow = size();
        CaptureControlRects();
        // The page ends where the row of OK and Cancel begins.
        const int spacing = layout() ? std::max(0, layout()->spacing()) : 0;
        // The strip reaches from one spacing above OK down to the bottom. With a height of 700, OK
        // at 664 and a spacing of 6 it is 700 - (664 - 6) = 42.
        if (QWidget* ok = Find(this, kIdOk))
            buttonStrip = std::max(0, initialClient.height() - (ok->geometry().top() - spacing));
        // Deleting the layout leaves the widgets alive but stops it from moving them; from here
        // LayoutControls and PlaceButtons set the positions. It has to come after the rectangles
        // are captured.
        delete layout();
        MoveControlsOntoPage();
        // Set only now because resizeEvent uses pageArea, buttonStrip and the recorded rectangles
        // once this is true, and the resize below may call it.
        baseRecorded = true;
        // On a screen too small for the dialog its page scrolls.
        const QSize fits = initialWindow.boundedTo(platform::ScreenRoom(screen()));
        setMinimumSize(fits);
        resize(fits);
        // Called directly because a resize to the size the window already has sends no event, and
        // the controls would then miss their first placing.
        LayoutControls(page->width(), page->height() + buttonStrip);
        PlaceButtons();
    }

    // 11. The size the user left it at, when it is larger and the screen holds it.
    const SettingsSize& saved = Settings().componentsSize;
    // Both sides have to be larger. With a first size of 900 by 700, a saved 1000 by 650 is passed
    // over and the dialog opens at its first size.
    if (saved.width > initialWindow.width() && saved.height > initialWindow.height()) {
        const QScreen* monitor = screen();
        const QRect desktop = monitor ? monitor->virtualGeometry() : QRect();
        // The virtual geometry spans all the monitors of the desktop, so a size stretched over two
        // screens can still be restored.
        if (desktop.isValid() && saved.width <= desktop.width() && saved.height <= desktop.height())
            resize(saved.width, saved.height);
    }

    // 12. The pictures.
    PostTimer(0);
}

void COrmelComponentsDlg::UpdateMusicBox()
{
    // Bitmap 175 (music set) or 176 (no music).
    musicBox->setText(music ? "\xE2\x99\xAB" : "-");
    musicBox->setToolTip(music ? "Music set" : "No music");
    musicBox->setObjectName(QString::number(kMusicBox));
    musicBox->setProperty("bitmap", music ? 175 : 176);
}

// ---- Game version and race type ----

void COrmelComponentsDlg::ApplyGameVersion()
{
    const bool isMtm2 = mtm2Check->isChecked();
    // Stock music is also on the view-only list, so it needs the extra test here; without it an
    // MTM2 track shown for viewing would get the button back. The other ids in this list follow
    // the game version alone.
    for (int id : {kSoundTheme, kWaterEdit, kWaterSpin, kRumble, kStockMusic, kPalette})
        if (QWidget* control = Find(this, id))
            control->setEnabled(isMtm2 && !(viewOnly && id == kStockMusic));
    mtm2Note->setVisible(isMtm2);
    if (isMtm2) {
        iconCaption = "Icon Bitmap (32x24)";
        // The flag limits the reset to a box that was enlarged before; otherwise the box still has
        // the size BuildControls gave it.
        if (iconSizedAsBrowse) {
            iconBox->setFixedSize(64, 48);
            iconSizedAsBrowse = false;
        }
    } else {
        iconCaption = "Zoom Bitmap (640x480)";
        // The zoom picture takes the browse box's size at its own top-left.
        iconBox->setFixedSize(browseBox->size());
        iconSizedAsBrowse = true;
    }
    // Must be written before ValuesToControls, which sets the check box from mtm2 and would
    // otherwise put the old version back.
    mtm2 = isMtm2;
    ValuesToControls();
    UpdatePictureLabels();
}

void COrmelComponentsDlg::UpdateRaceTypeOptions()
{
    // One of the two boxes that share a place is shown after each call: split checkpoints for
    // Circuit and Rally, new-style drag for the other three types. The latter is enabled for Drag
    // alone, so Rumble and Parallel show it greyed.
    const bool circuitOrRally =
        raceRadios[kChoiceCircuit]->isChecked() || raceRadios[kChoiceRally]->isChecked();
    const bool drag = raceRadios[kChoiceDrag]->isChecked();
    splitCheck->setVisible(circuitOrRally);
    splitCheck->setEnabled(circuitOrRally && !viewOnly);
    newStyleDragCheck->setVisible(!circuitOrRally);
    newStyleDragCheck->setEnabled(drag && !viewOnly);
    // Depends on the new-style box as well as on the race type, which is why clicks on that box
    // also lead here. Disabling a box does not clear its tick, and ControlsToValues reads the tick
    // either way.
    loopedCheck->setEnabled(drag && newStyleDragCheck->isChecked() && !viewOnly);
}

// ---- World name ----

void COrmelComponentsDlg::DeriveWorldName()
{
    // An empty result leaves the field as it is, so deleting the track name does not wipe the last
    // world name derived from it.
    const std::string derived = MakeWorldName(ToBytes(trackNameEdit->text()), 64);
    if (!derived.empty())
        worldNameEdit->setText(FromBytes(derived));
}

void COrmelComponentsDlg::OnBasedOnTrackName()
{
    const bool ticked = basedOnTrackName->isChecked();
    // Enabled before the focus is set below, because a disabled field cannot take the focus. After
    // unticking, the derived name stays in the field as a starting point for the user.
    worldNameEdit->setEnabled(!ticked && !viewOnly);
    if (ticked) {
        DeriveWorldName();
    } else if (!viewOnly) {
        worldNameEdit->setFocus();
    }
}

void COrmelComponentsDlg::OnTrackNameChanged()
{
    if (basedOnTrackName->isChecked())
        DeriveWorldName();
}

// ---- Water level ----

bool COrmelComponentsDlg::OnWaterSpin(int delta)
{
    // Starts from the text and not from the spin's position, so a level typed by hand is where the
    // next click counts from. The cut at 32 matches the field's own limit.
    const std::string text = ToBytes(waterEdit->text()).substr(0, 32);
    const int steps = SpinWaterSteps(text, feetWater, delta, maxWaterLevel);
    waterEdit->setText(platform::ToQString(WaterLevelText(steps, feetWater)));
    // Brings the spin in line with the new text, since its previous position may differ from a
    // level that was typed.
    waterSpin->SetPos(steps);
    // The spin's own change is suppressed: the text above is the level.
    return false;
}

// ---- Info description ----

void COrmelComponentsDlg::OnDescriptionChanged()
{
    if (updatingControls)
        return;
    // The first edit by the user replaces the whole stored text with the edit's, using CR LF
    // throughout; until then the bytes stay as they were given.
    infoDescription = EditBytes(descriptionEdit);
    UpdateInfoStatus();
}

DescriptionFit COrmelComponentsDlg::FitInfoDescription() const
{
    // When a metric is set it takes the place of the fonts, so the fit no longer depends on what
    // is installed.
    if (descriptionMetric)
        return FitDescription(infoDescription, descriptionMetric);
    // The panel's font when it is installed; the dialog's otherwise, at the panel's sizes.
    const QString family =
        QFontDatabase::families().contains("Gill Sans MT") ? QString("Gill Sans MT") : font().family();
    // Sizes are in pixels and not in points, so the widths do not change with the screen's
    // resolution setting. Text measured with first set uses 84 pixels, the rest 60.
    QFont firstFont(family);
    firstFont.setPixelSize(84);
    firstFont.setWeight(QFont::Normal);
    QFont restFont(family);
    restFont.setPixelSize(60);
    restFont.setWeight(QFont::Normal);
    const QFontMetricsF firstMetrics(firstFont);
    const QFontMetricsF restMetrics(restFont);
    return FitDescription(infoDescription, [&](std::string_view text, bool first) {
        const QString line = QString::fromLatin1(text.data(), qsizetype(text.size()));
        return (first ? firstMetrics : restMetrics).horizontalAdvance(line);
    });
}

void COrmelComponentsDlg::UpdateInfoStatus()
{
    DescriptionFit fit;
    // A blank text or one over the limit is not measured, and fit then stays as constructed. The
    // size counts bytes with CR LF included, so two lines of two letters each count as 6.
    if (!IsBlankDescription(infoDescription) && static_cast<int>(infoDescription.size()) <= kDescriptionLimit)
        fit = FitInfoDescription();
    infoStatus = InfoStatusText(infoDescription, !infoPhotoName.empty(), HasInfoPhoto(), fit);
    if (statusLabel)
        statusLabel->setText(platform::ToQString(infoStatus));
}

// ---- Layout ----

void COrmelComponentsDlg::CaptureControlRects()
{
    // controlRects runs parallel to the layout table, index for index. A control that cannot be
    // found gets an empty rectangle, which LayoutControls and PlaceButtons take as a sign to skip
    // it.
    const auto& table = ComponentsLayoutTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QWidget* control = Find(this, table[i].id);
        controlRects[i] = control ? control->geometry() : QRect();
    }
    // The icon box centred under its caption.
    if (!iconCaption.empty()) {
        // Gives the table index of an id. The result is used unchecked, so the icon box and its
        // caption both have to stay in the table.
        const auto at = [&](int id) {
            return std::find_if(table.begin(), table.end(), [id](const auto& e) { return e.id == id; }) -
                   table.begin();
        };
        QRect& box = controlRects[std::size_t(at(kIconBox))];
        const QRect& caption = controlRects[std::size_t(at(kIconCaption))];
        const int textWidth =
            iconCaptionLabel->fontMetrics().horizontalAdvance(platform::ToQString(iconCaption));
        if (!box.isEmpty())
            box.moveLeft(CentredUnderCaption(caption.left(), textWidth, box.width()));
    }
}

// cx and cy are the size of the whole client area, so callers add buttonStrip to the page's
// height. Each place is worked out from the recorded rectangle and not from the present one, so
// repeated resizing does not add up errors.
void COrmelComponentsDlg::LayoutControls(int cx, int cy)
{
    const ComponentsLayoutGrowth growth =
        ComponentsGrowth(initialClient.width(), initialClient.height(), initialWindow.width(), cx, cy);
    const auto& table = ComponentsLayoutTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QRect& base = controlRects[i];
        if (base.isEmpty())
            continue;
        QWidget* control = Find(this, table[i].id);
        // OK and Cancel stay children of the dialog and are left to PlaceButtons.
        if (!control || control->parentWidget() != page)
            continue;
        // The delta is added to the recorded rectangle: with x 0 and w 50, a control recorded at
        // left 100 and width 200 stays at 100 and becomes 250 wide.
        const LayoutDelta d = AnchorDelta(table[i].anchor, growth);
        int width = base.width() + d.w;
        // The zoom picture keeps the size it was given.
        if (control == iconBox)
            width = iconBox->width();
        const int height = control == iconBox ? iconBox->height() : base.height() + d.h;
        // Equal minimum and maximum mean a fixed size, and setGeometry would be held to it. The
        // fixed size therefore has to change first, or the control would not grow.
        if (control->minimumSize() == control->maximumSize() && control != iconBox)
            control->setFixedSize(width, height);
        control->setGeometry(base.left() + d.x, base.top() + d.y, width, height);
    }
}

void COrmelComponentsDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Before the base is recorded there is no page to place, and the size of a minimised window
    // must not be stored as the user's choice.
    if (!baseRecorded || isMinimized())
        return;
    // The page follows the dialog, never smaller than the controls' first layout.
    pageArea->setGeometry(0, 0, width(), std::max(0, height() - buttonStrip));
    PlaceButtons();
    // Stored at each resize, also those OnInitDialog makes itself once the base is recorded; step
    // 11 there reads it when the dialog is opened again.
    Settings().componentsSize = {width(), height()};
    update();
}

bool COrmelComponentsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The controls follow the page and not the dialog, because the scroll area decides the page's
    // size and holds it at its minimum when the dialog gets smaller. The event is passed on
    // afterwards, so the page still handles its own resize.
    if (watched == page && event->type() == QEvent::Resize && baseRecorded)
        LayoutControls(page->width(), page->height() + buttonStrip);
    return QDialog::eventFilter(watched, event);
}

void COrmelComponentsDlg::PlaceButtons()
{
    // OK and Cancel keep their distance from the dialog's lower right corner,
    // also when the dialog is smaller than its controls and the page scrolls.
    const auto& table = ComponentsLayoutTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        QWidget* control = Find(this, table[i].id);
        // After MoveControlsOntoPage the table's controls that still have the dialog as parent are
        // OK and Cancel.
        if (!control || control->parentWidget() != this || controlRects[i].isEmpty())
            continue;
        // Shifts the recorded place by the change in window size: a button recorded at left 800 in
        // a window 900 wide moves to 900 when the window is 1000 wide, and to 700 when it is 800.
        control->move(controlRects[i].left() + width() - initialWindow.width(),
                      controlRects[i].top() + height() - initialWindow.height());
    }
}

void COrmelComponentsDlg::MoveControlsOntoPage()
{
    // Created without a parent; the scroll area takes ownership in setWidget below.
    page = new QWidget;
    // findChildren returns a list of its own, so giving the children a new parent inside the loop
    // does not disturb the walk. The scroll area is created after the loop and so is not moved
    // onto its own page.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child->objectName() == QString::number(kIdOk) ||
            child->objectName() == QString::number(kIdCancel))
            continue;
        // Before the dialog is first shown isHidden() does not tell the whole story, so the
        // attribute is tested too: it marks a child that was hidden on purpose, such as the MTM2
        // box. That one must stay hidden, while the others are shown again below.
        const bool hidden = child->testAttribute(Qt::WA_WState_ExplicitShowHide) && child->isHidden();
        // setParent hides a widget and moves it to the page's origin, so the place is kept here
        // and put back after the move.
        const QRect where = child->geometry();
        child->setParent(page);
        child->setGeometry(where);
        if (!hidden)
            child->show();
    }
    // The minimum size is what makes the page scroll: a resizable scroll area stretches its widget
    // to fill the view but does not shrink it below this.
    const QSize pageSize(initialClient.width(), std::max(1, initialClient.height() - buttonStrip));
    page->setMinimumSize(pageSize);
    page->resize(pageSize);
    pageArea = new QScrollArea(this);
    pageArea->setFrameShape(QFrame::NoFrame);
    pageArea->setWidgetResizable(true);
    pageArea->setWidget(page);
    pageArea->setGeometry(0, 0, width(), std::max(0, height() - buttonStrip));
    // Under OK and Cancel, should the two ever meet.
    pageArea->lower();
    page->installEventFilter(this);
}

void COrmelComponentsDlg::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // Leaves the pictures to OnTimer, outside the paint event itself.
    PostTimer(0);
}

void COrmelComponentsDlg::OnTimer(int id)
{
    if (id == 0)
        DrawPictures();
}

// ---- Context menus ----

std::unique_ptr<QMenu> COrmelComponentsDlg::BuildContextMenu(int controlId)
{
    auto menu = std::make_unique<QMenu>(this);
    // The id is stored as the action's object name and also copied into the slot, because the menu
    // is still open after this function has returned.
    auto add = [&](int id, const char* text, bool enabled) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(id));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, id] { OnMenuCommand(id); });
    };
    switch (controlId) {
    case kBrowseBox:
    case kPhotoBox:
    case kIconBox:
        // The picture commands take no argument, so the slot of the clicked box is remembered
        // here, before the menu is shown.
        currentPicture = controlId == kBrowseBox ? kPictureBrowse
                                                 : (controlId == kIconBox ? kPictureIcon : kPictureInfoPhoto);
        menu->setTitle("Bitmap");
        add(kCmdCopy, "Copy", true);
        add(kCmdPaste, "Paste", true);
        add(kCmdLoadPicture, "Load...", true);
        add(kCmdStock, "Stock...", controlId == kIconBox && mtm2);
        add(kCmdSavePicture, "Save As...", true);
        add(kCmdView, "View", false);
        break;
    case kMusicBox:
        menu->setTitle("Music");
        add(kCmdLoadMusic, "Load...", true);
        add(kCmdSaveMusic, "Save As...", true);
        add(kCmdPlay, "Play", false);
        break;
    case kBackdropName:
        menu->setTitle("Backdrop");
        add(kCmdLoadBackdrop, "Load", true);
        add(kCmdArenaSettings, "Arena Settings", arena);
        break;
    default:
        return nullptr;
    }
    return menu;
}

void COrmelComponentsDlg::OnMenuCommand(int id)
{
    switch (id) {
    case kCmdCopy:
        CopyPicture();
        break;
    case kCmdPaste:
        PastePicture();
        break;
    case kCmdLoadPicture:
        LoadPicture();
        break;
    case kCmdStock:
        ChooseStockIcon();
        break;
    case kCmdSavePicture:
        SavePicture();
        break;
    case kCmdLoadMusic:
        LoadMusic();
        break;
    case kCmdSaveMusic:
        SaveMusic();
        break;
    case kCmdLoadBackdrop:
        LoadBackdrop();
        break;
    case kCmdArenaSettings:
        EditArenaSettings();
        break;
    case kCmdPlay:
    case kCmdView:
        ShowMessageBox("Sorry - not yet implemented", "", platform::MB_OK);
        break;
    default:
        break;
    }
}

void COrmelComponentsDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The control under the click (a child's own parts count as the control).
    QWidget* hit = childAt(event->pos());
    int id = 0;
    // A click inside a text field lands on an inner widget without an id, so the search climbs to
    // the first parent that has one. It stops short of the dialog, and an id still at 0 leads to
    // no menu.
    for (QWidget* w = hit; w && w != this && !id; w = w->parentWidget())
        id = platform::ControlId(w);
    std::unique_ptr<QMenu> menu = BuildContextMenu(id);
    if (!menu)
        return;
    // popup() returns at once while the menu stays open, so the menu must not be freed at the end
    // of this function. Ownership passes to the menu itself, which is deleted when it closes.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
}

// ---- OK and Cancel ----

void COrmelComponentsDlg::accept()
{
    // 1. The controls into the values.
    if (!ControlsToValues())
        return;

    // 2. A world name of its own needs a letter or a digit.
    if (!worldNameFromTrackName) {
        // The cleaned form replaces what was typed, both in the member and in the field, so the
        // user sees the name that is kept.
        const std::string cleaned = MakeWorldName(worldName, 64);
        if (cleaned.empty()) {
            ShowMessageBox("The World Name needs at least one letter or digit.", kCaption,
                           platform::MB_OK | platform::MB_ICONWARNING);
            worldNameEdit->setFocus();
            return;
        }
        worldName = cleaned;
        worldNameEdit->setText(FromBytes(cleaned));
    }

    // 3. A description the pop-up cannot show whole.
    if (!infoPhotoName.empty() && HasInfoPhoto() && !IsBlankDescription(infoDescription)) {
        if (viewOnly) {
            QDialog::accept();
            return;
        }
        // As in UpdateInfoStatus, a text over the limit is not measured; the question is then made
        // from the text and a fit left as constructed.
        DescriptionFit fit;
        if (static_cast<int>(infoDescription.size()) <= kDescriptionLimit)
            fit = FitInfoDescription();
        if (const std::optional<std::string> question = DescriptionTooLongQuestion(infoDescription, fit)) {
            // The second button, No, is the default, so pressing Enter leads back to the
            // description. Anything but Yes keeps the dialog open.
            if (platform::ShowMessage(this, *question, "Info Description Too Long",
                                      platform::MB_YESNO | platform::MB_ICONWARNING |
                                          platform::MB_DEFBUTTON2) != platform::IDYES) {
                descriptionEdit->setFocus();
                return;
            }
        }
    }

    // 4. Nothing more to check on a track shown for viewing only.
    if (viewOnly) {
        QDialog::accept();
        return;
    }

    // 5. The 8-bit copies of HD art.
    for (int slot = 0; slot < kPictureSlots; ++slot) {
        // A slot with HD art has three outcomes: an unticked box drops its 8-bit picture, a
        // picture already there is kept, and a missing one is made. Slots without HD art keep what
        // they have.
        if (!hdArt[slot].blob)
            continue;
        if (!bmpCopiesCheck->isChecked()) {
            pictureBlobs[slot] = nullptr;
            continue;
        }
        if (pictureBlobs[slot])
            continue;
        platform::Blob copy = MakeBmpCopy(slot);
        // A failed copy keeps the dialog open. Copies made for earlier slots stay in pictureBlobs,
        // so the next OK finds them and goes straight on to the slot that failed.
        if (!copy) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "Could not make the 8-bit BMP copy of the HD %s.\n\nUntick \"Also write 8-bit BMP "
                          "copies\" to keep the HD art alone.",
                          PictureSlotName(slot, mtm2));
            ShowMessageBox(text, kCaption, platform::MB_OK | platform::MB_ICONWARNING);
            return;
        }
        pictureBlobs[slot] = std::move(copy);
    }

    // 6. Done.
    QDialog::accept();
}

// Puts back the handles saved in the first step of OnInitDialog, so that after a Cancel the
// members again hold what the dialog was opened with.
void COrmelComponentsDlg::reject()
{
    // Every blob made here goes; the track keeps the ones it gave.
    pictureBlobs = startPictureBlobs;
    music = startMusic;
    for (int slot = 0; slot < kPictureSlots; ++slot)
        hdArt[slot].blob = startHdArt[slot];
    for (int kind = 0; kind < kDetailMapKinds; ++kind)
        detailMaps[kind].blob = startDetailMaps[kind];
    QDialog::reject();
}
