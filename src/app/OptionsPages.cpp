/*
 * Builds the five option pages in code and moves values between controls, page members and program
 * settings. LoadOptionsPages copies settings to members, each page's DoDataExchange copies between
 * members and controls, and StoreOptionsPages copies members back to the settings, which stay
 * untouched while the sheet is open. Controls are found by number, so the id given in a
 * constructor must match the one in DoDataExchange. Ids are unique within one page only: 1088 is a
 * check box on General and a folder field on Folders. The quality and the colours travel
 * separately, through a slider handler and the colour lists.
 */
#include "app/OptionsPages.h"

#include "app/ColorComboBox.h"
#include "app/ProgramSettings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

using platform::Control;
using platform::SetControlId;

namespace {

// The folder fields' limit: a path buffer less its terminator.
constexpr std::size_t kFolderBytes = 259;

// Makes a check box owned by the page and placed by the layout. The id is what ties it to a
// member, since DoDataExchange names the box by that number.
QCheckBox* AddCheck(QWidget* page, QLayout* layout, int id, const char* label)
{
    auto* box = new QCheckBox(QString::fromUtf8(label), page);
    SetControlId(box, id);
    layout->addWidget(box);
    return box;
}

QLineEdit* MakeEdit(QWidget* page, int id)
{
    auto* edit = new QLineEdit(page);
    SetControlId(edit, id);
    return edit;
}

// Cut to at most limit bytes without splitting a UTF-8 character.
std::string CutBytes(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // text[end] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut
    // falls inside a character, so end moves back to that character's first byte and the whole
    // character goes. With 258 ASCII bytes followed by a two-byte letter, end starts at 259 on the
    // letter's second byte, steps to 258 and stops, leaving 258 bytes.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

// --- General ---

COptionsGeneral::COptionsGeneral(QWidget* parent) : PropertyPage("General", 161, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    layout->addLayout(top);

    auto* group = new QGroupBox(this);
    auto* radios = new QVBoxLayout(group);
    // The order carries meaning: the index of a button here is its displaySize value, and the id
    // lists in DoDataExchange repeat it. Id 1305, for instance, is index 3, the 1920 x 1080 size.
    const std::array<std::pair<int, const char*>, 5> sizes{{{1096, "640 x 480"},
                                                            {1097, "800 x 600"},
                                                            {1098, "1024 x 768"},
                                                            {1305, "1920 x 1080"},
                                                            {1308, "Window Size"}}};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(sizes[i].second), group);
        SetControlId(radio, sizes[i].first);
        radios->addWidget(radio);
        resolution_[i] = radio;
        connect(radio, &QRadioButton::clicked, this, [this, i] { OnResolutionClicked(static_cast<int>(i)); });
    }
    radios->addStretch();
    top->addWidget(group);

    auto* checks = new QVBoxLayout;
    AddCheck(this, checks, 1089, "Always Show Ground Boxes");
    AddCheck(this, checks, 1087, "Always Show Course");
    AddCheck(this, checks, 1088, "Always Show Objects");
    AddCheck(this, checks, 1223, "Show Water");
    AddCheck(this, checks, 1224, "Show Backdrop");
    AddCheck(this, checks, 1307, "Use OpenGL Renderer");
    checks->addStretch();
    top->addLayout(checks);

    auto* qualityRow = new QHBoxLayout;
    qualityRow->addWidget(new QLabel("LO", this));
    slider_ = new platform::Trackbar(Qt::Horizontal, this);
    SetControlId(slider_, 1094);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setPageStep(1);
    qualityRow->addWidget(slider_);
    qualityRow->addWidget(new QLabel("HI", this));
    layout->addLayout(qualityRow);
    layout->addStretch();

    // The slider has no entry in DoDataExchange. Its handler writes quality at once, so the member
    // changes while the sheet is still open and counts only if the sheet ends with OK.
    slider_->SetScrollHandler([this](int, int) { quality = slider_->value(); });
}

// Fills the slider by hand, as it takes no part in the exchange, then ties OpenGL to the
// window-size display for a page that opens with that size; OnResolutionClicked does the same for
// later clicks.
void COptionsGeneral::OnInitDialog()
{
    PropertyPage::OnInitDialog();
    slider_->setRange(1, 3);
    slider_->setValue(quality);
    // The window-size display is drawn by OpenGL only.
    if (displaySize == 4) {
        // The member is set before UpdateData(false), which copies members to controls and so
        // ticks the box; disabling it then keeps the user from clearing it.
        useOpenGL = 1;
        UpdateData(false);
        Control<QCheckBox>(this, 1307)->setEnabled(false);
    }
}

bool COptionsGeneral::DoDataExchange(bool save)
{
    platform::Ddx ddx(*this, save);
    ddx.Check(1089, alwaysShowGroundBoxes)
        .Check(1087, alwaysShowCourse)
        .Check(1088, alwaysShowObjects)
        .Check(1223, showWater)
        .Check(1224, showBackdrop)
        .Check(1307, useOpenGL);
    if (save) {
        // Radio stores the position of the chosen button in the list, so a choice of 1098 gives 2.
        // A negative value, meaning no button, falls back to 0, 640 x 480.
        ddx.Radio({1096, 1097, 1098, 1305, 1308}, displaySize);
        if (displaySize < 0)
            displaySize = 0;
    } else {
        // Checked before the exchange, so that a size outside 0..4 shows as the first button: 7
        // becomes 0.
        if (displaySize < 0 || displaySize > 4)
            displaySize = 0;
        ddx.Radio({1096, 1097, 1098, 1305, 1308}, displaySize);
    }
    return ddx.Ok();
}

// Clicking another size frees the OpenGL box but leaves its tick, so passing through Window Size
// leaves OpenGL on until the user clears it.
void COptionsGeneral::OnResolutionClicked(int size)
{
    auto* openGL = Control<QCheckBox>(this, 1307);
    if (size != 4) {
        openGL->setEnabled(true);
        return;
    }
    useOpenGL = 1;
    openGL->setChecked(true);
    openGL->setEnabled(false);
}

// --- Folders ---

COptionsFolders::COptionsFolders(QWidget* parent) : PropertyPage("Folders", 162, parent)
{
    auto* layout = new QGridLayout(this);
    int row = 0;
    // Adds one folder field over two grid rows and leaves row at the next free one. The button's
    // handler outlives this constructor and keeps a reference to value and the title pointer, so
    // value has to be a member of this page and title a string literal.
    const auto addFolder = [&](const char* label, int editId, int buttonId, std::string& value,
                               const char* title) {
        layout->addWidget(new QLabel(QString::fromUtf8(label), this), row++, 0, 1, 2);
        layout->addWidget(MakeEdit(this, editId), row, 0);
        auto* button = new QPushButton("...", this);
        SetControlId(button, buttonId);
        connect(button, &QPushButton::clicked, this, [this, &value, title] { Browse(value, title); });
        layout->addWidget(button, row++, 1);
    };
    const auto addWide = [&](QWidget* widget) { layout->addWidget(widget, row++, 0, 1, 2); };
    const auto addNote = [&](const char* text) {
        auto* note = new QLabel(QString::fromUtf8(text), this);
        note->setWordWrap(true);
        addWide(note);
    };

    addFolder("Art", 1088, 1091, artFolder, "Specify location of ART folder.");
    // The model art field is kept for its id only.
    auto* modelArtLabel = new QLabel("Model Art", this);
    modelArtLabel->hide();
    // The hidden edit still has to exist, because DoDataExchange exchanges id 1090 with
    // modelArtFolder. It is in no layout and takes no grid row.
    auto* modelArt = MakeEdit(this, 1090);
    modelArt->hide();
    addFolder("Models", 1089, 1093, modelsFolder, "Specify location of MODELS folder.");

    auto* keepHd = new QCheckBox("&Keep HD art only - do not write .RAW / .ACT files", this);
    SetControlId(keepHd, 1341);
    addWide(keepHd);
    addNote(
        "Ormel builds the 8-bit tile in memory when it needs one. Leave this off unless every renderer you "
        "target reads PNG.");

    addFolder("Game folder (protected)", 1499, 1500, gameFolder,
              "Specify location of game folder (the install to protect).");
    auto* allow = new QCheckBox("Allow Ormel to write &generated art into the game folder", this);
    SetControlId(allow, 1501);
    addWide(allow);
    addNote("Leave the game folder empty and nothing is protected. When it is set, Make Far Cards refuses to "
            "write into it unless this is ticked.");
    // By now row is 10: three folder fields took two rows each, two boxes and two notes one each.
    // The empty row below takes up the spare height and keeps the fields together at the top.
    layout->setRowStretch(row, 1);
}

bool COptionsFolders::DoDataExchange(bool save)
{
    platform::Ddx ddx(*this, save);
    ddx.Text(1088, artFolder)
        .Text(1090, modelArtFolder)
        .Text(1089, modelsFolder)
        .Text(1499, gameFolder)
        .Check(1341, keepHdArtOnly)
        .Check(1501, allowWritingIntoGameFolder);
    return ddx.Ok();
}

// folder is one of this page's own members, so once the choice is stored there UpdateData(false)
// brings it into its field. Cancelling the dialog keeps the text typed so far, which
// UpdateData(true) has already put in the members.
void COptionsFolders::Browse(std::string& folder, const char* title)
{
    // Take in what was typed or ticked first: the fields are all rewritten from the values below.
    UpdateData(true);
    // The root of the file system stands for the computer's drives.
    const std::optional<std::string> chosen = platform::BrowseFolder(this, title, "/");
    if (!chosen || chosen->empty())
        return;
    folder = *chosen;
    UpdateData(false);
}

// --- Auto-Save ---

COptionsAutosave::COptionsAutosave(QWidget* parent) : PropertyPage("Auto-Save", 226, parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* every = new QHBoxLayout;
    auto* enable = new QCheckBox("Save every", this);
    SetControlId(enable, 1260);
    every->addWidget(enable);
    auto* minutesEdit = MakeEdit(this, 1261);
    minutesEdit->setMaximumWidth(minutesEdit->fontMetrics().horizontalAdvance("0000") + 16);
    every->addWidget(minutesEdit);
    every->addWidget(new QLabel("minutes.", this));
    every->addStretch();
    layout->addLayout(every);

    auto* group = new QGroupBox(this);
    auto* radios = new QVBoxLayout(group);
    auto* overwrite = new QRadioButton("Overwrite original file", group);
    SetControlId(overwrite, 1262);
    radios->addWidget(overwrite);
    auto* special = new QRadioButton("Use special file (OrmelAuto.oml)", group);
    SetControlId(special, 1263);
    radios->addWidget(special);
    layout->addWidget(group);
    specialFileLabel = new QLabel(this);
    specialFileLabel->setObjectName("specialFile");
    specialFileLabel->setTextFormat(Qt::PlainText);
    specialFileLabel->setWordWrap(true);
    specialFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(specialFileLabel);
    layout->addStretch();
}

bool COptionsAutosave::DoDataExchange(bool save)
{
    // The label is output only, so it is filled when loading and skipped when saving. The caller
    // has to set specialFile beforehand, as LoadOptionsPages does not copy it.
    if (!save)
        specialFileLabel->setText(specialFile.empty()
                                      ? QString("The special file has no folder to go to.")
                                      : "The special file is " + platform::ToQString(specialFile));
    platform::Ddx ddx(*this, save);
    ddx.Check(1260, enabled).Radio({1262, 1263}, method).Int(1261, minutes, 1, 30);
    return ddx.Ok();
}

// --- Colors ---

COptionsColors::COptionsColors(QWidget* parent) : PropertyPage("Colors", 235, parent)
{
    auto* layout = new QGridLayout(this);
    // The order of these labels is also the order of colors, kDefaultColors and the colours in the
    // settings; moving one means moving it in all of them.
    const std::array<const char*, 6> labels{"Background",     "Wireframe",      "Wire Overlay",
                                            "Object Outline", "Altitude Value", "Altitude Grid"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int row = static_cast<int>(i);
        layout->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), row, 0);
        // The list is created over this placeholder; its height sets the list's item height.
        auto* placeholder = new QLabel(this);
        SetControlId(placeholder, 1289 + row);
        placeholder->setFixedHeight(21);
        placeholder->setMinimumWidth(80);
        layout->addWidget(placeholder, row, 1);
        placeholders_[i] = placeholder;
        lists_[i] = new CColorComboBox(this);
        lists_[i]->hide();
    }
    auto* restore = new QPushButton("Restore Defaults", this);
    SetControlId(restore, 1091);
    connect(restore, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
    layout->addWidget(restore, static_cast<int>(labels.size()), 1);
    layout->setRowStretch(static_cast<int>(labels.size()) + 1, 1);
    layout->setColumnStretch(2, 1);
}

void COptionsColors::OnInitDialog()
{
    PropertyPage::OnInitDialog();
    for (std::size_t i = 0; i < lists_.size(); ++i) {
        lists_[i]->SetCurrentColor(colors[i]);
        lists_[i]->CreateFromPlaceholder(*placeholders_[i], static_cast<int>(i) + 1);
    }
    // From here on DoDataExchange may read the lists. Until then a save leaves colors as
    // LoadOptionsPages set them, so a page that was not initialised does not hand over the lists'
    // starting colours.
    listsCreated_ = true;
}

bool COptionsColors::DoDataExchange(bool save)
{
    // The lists keep their own colours while the sheet runs; they hand them over on saving.
    if (save && listsCreated_) {
        for (std::size_t i = 0; i < lists_.size(); ++i)
            colors[i] = lists_[i]->CurrentColor();
    }
    return true;
}

// Index 0 to 5 in label order; any other index gives null, so callers have to check.
CColorComboBox* COptionsColors::ColorList(int index) const
{
    if (index < 0 || index >= static_cast<int>(lists_.size()))
        return nullptr;
    return lists_[static_cast<std::size_t>(index)];
}

// Only the lists change here; colors follows when the page is next saved.
void COptionsColors::OnRestoreDefaults()
{
    for (std::size_t i = 0; i < lists_.size(); ++i)
        lists_[i]->SelectNearestColor(kDefaultColors[i]);
}

// --- Advanced ---

COptionsOpenGL::COptionsOpenGL(QWidget* parent) : PropertyPage("Advanced", 242, parent)
{
    auto* layout = new QVBoxLayout(this);
    AddCheck(this, layout, 1309, "Display FPS");
    AddCheck(this, layout, 1310, "Model Transparency");
    AddCheck(this, layout, 1311, "Vertical Sync (V-Sync)");
    AddCheck(this, layout, 1313, "Hide Collider Boxes");
    AddCheck(this, layout, 1362, "Object X/Y in .SIT units (half of Ormel's own)");
    AddCheck(this, layout, 1375, "Explain the legacy .RAW fallback when writing a pod");
    AddCheck(this, layout, 1424, "Let the Textures window go behind Ormel");
    AddCheck(this, layout, 1576, "Traditional Ormel clicking (pick the nearest object base)");

    auto* opacityRow = new QHBoxLayout;
    opacityRow->addWidget(new QLabel("Water opacity (0 = grid only):", this));
    auto* edit = MakeEdit(this, 1403);
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance("00000") + 16);
    opacityRow->addWidget(edit);
    spin_ = new platform::UpDown(this, edit);
    SetControlId(spin_, 1404);
    opacityRow->addWidget(spin_);
    opacityRow->addWidget(new QLabel("%", this));
    opacityRow->addStretch();
    layout->addLayout(opacityRow);
    layout->addStretch();
}

void COptionsOpenGL::OnInitDialog()
{
    PropertyPage::OnInitDialog();
    spin_->SetRange(0, 100);
    // The entry 0, 5 means steps of 5 from the first moment, so 50 goes to 55; values in between
    // can be typed.
    spin_->SetAccel({{0, 5}});
    spin_->SetPos(waterOpacity);
}

// explain stands in for the setting because the box has the opposite sense. A setting of 0 ticks
// the box; clearing the box gives explain 0 and stores 1. Any other setting, 5 for example, shows
// a clear box and is saved as 1. The turn back comes after the exchange, when explain holds the
// state of the box.
bool COptionsOpenGL::DoDataExchange(bool save)
{
    // The box tells whether the note is shown, the setting whether it is kept quiet.
    int explain = quietLegacyFallbackNote == 0 ? 1 : 0;
    platform::Ddx ddx(*this, save);
    ddx.Check(1309, displayFps)
        .Check(1310, modelTransparency)
        .Check(1311, vSync)
        .Check(1313, hideColliderBoxes)
        .Check(1362, objectXYInSitUnits)
        .Check(1375, explain)
        .Check(1424, texturesWindowMayGoBehind)
        .Check(1576, traditionalClicking)
        .Int(1403, waterOpacity, 0, 100);
    if (save)
        quietLegacyFallbackNote = explain == 0 ? 1 : 0;
    return ddx.Ok();
}

// --- Copying and the sheet ---

void LoadOptionsPages(const ProgramSettings& settings, OptionsPages& pages)
{
    COptionsGeneral& general = pages.general;
    general.displaySize = settings.displaySize;
    general.quality = settings.quality;
    general.alwaysShowGroundBoxes = settings.alwaysShowGroundBoxes;
    general.alwaysShowCourse = settings.alwaysShowCourse;
    general.alwaysShowObjects = settings.alwaysShowObjects;
    general.showWater = settings.showWater;
    general.showBackdrop = settings.showBackdrop;
    general.useOpenGL = settings.useOpenGL;

    COptionsFolders& folders = pages.folders;
    folders.artFolder = settings.artFolder;
    folders.modelsFolder = settings.modelsFolder;
    folders.gameFolder = settings.gameFolder;
    folders.keepHdArtOnly = settings.keepHdArtOnly;
    folders.allowWritingIntoGameFolder = settings.allowWritingIntoGameFolder;

    COptionsAutosave& autosave = pages.autosave;
    // The three places are on or off, method and minutes; StoreOptionsPages writes them back in
    // the same order.
    autosave.enabled = settings.autosave[0];
    autosave.method = settings.autosave[1];
    autosave.minutes = settings.autosave[2];

    for (std::size_t i = 0; i < pages.colors.colors.size(); ++i)
        pages.colors.colors[i] = settings.colors[i];

    COptionsOpenGL& advanced = pages.openGL;
    advanced.displayFps = settings.displayFps;
    advanced.modelTransparency = settings.modelTransparency;
    advanced.vSync = settings.vSync;
    advanced.hideColliderBoxes = settings.hideColliderBoxes;
    advanced.objectXYInSitUnits = settings.objectXYInSitUnits;
    advanced.quietLegacyFallbackNote = settings.quietLegacyFallbackNote;
    advanced.waterOpacity = settings.waterOpacity;
    advanced.texturesWindowMayGoBehind = settings.texturesWindowMayGoBehind;
    advanced.traditionalClicking = settings.traditionalClicking;
}

// Reports only a switch of autosave between off and on. Going from 5 to 10 minutes with autosave
// left on gives Unchanged, so a new interval does not show in the result.
AutosaveSwitch StoreOptionsPages(const OptionsPages& pages, ProgramSettings& settings)
{
    const COptionsGeneral& general = pages.general;
    settings.alwaysShowGroundBoxes = general.alwaysShowGroundBoxes;
    settings.alwaysShowCourse = general.alwaysShowCourse;
    settings.alwaysShowObjects = general.alwaysShowObjects;
    settings.showWater = general.showWater;
    settings.showBackdrop = general.showBackdrop;
    settings.useOpenGL = general.useOpenGL;

    const COptionsAutosave& autosave = pages.autosave;
    // Read before the line that overwrites autosave[0]; afterwards the old state is gone and no
    // switch could be seen.
    const bool wasOn = settings.autosave[0] != 0;
    const bool isOn = autosave.enabled != 0;
    settings.autosave[0] = autosave.enabled;
    settings.autosave[1] = autosave.method;
    // Held here as well as by the range in DoDataExchange, so members that were set without the
    // controls are covered too: 0 becomes 1 and 45 becomes 30.
    settings.autosave[2] = std::clamp(autosave.minutes, 1, 30);

    for (std::size_t i = 0; i < pages.colors.colors.size(); ++i)
        settings.colors[i] = pages.colors.colors[i];

    const COptionsOpenGL& advanced = pages.openGL;
    settings.displayFps = advanced.displayFps;
    settings.modelTransparency = advanced.modelTransparency;
    settings.vSync = advanced.vSync;
    settings.hideColliderBoxes = advanced.hideColliderBoxes;
    settings.waterOpacity = advanced.waterOpacity;
    settings.objectXYInSitUnits = advanced.objectXYInSitUnits;
    settings.quietLegacyFallbackNote = advanced.quietLegacyFallbackNote;
    settings.texturesWindowMayGoBehind = advanced.texturesWindowMayGoBehind;
    settings.traditionalClicking = advanced.traditionalClicking;

    const COptionsFolders& folders = pages.folders;
    settings.artFolder = CutBytes(folders.artFolder, kFolderBytes);
    settings.modelsFolder = CutBytes(folders.modelsFolder, kFolderBytes);
    settings.keepHdArtOnly = folders.keepHdArtOnly;
    settings.gameFolder = CutBytes(folders.gameFolder, kFolderBytes);
    settings.allowWritingIntoGameFolder = folders.allowWritingIntoGameFolder;

    if (!wasOn && isOn)
        return AutosaveSwitch::TurnedOn;
    if (wasOn && !isOn)
        return AutosaveSwitch::TurnedOff;
    return AutosaveSwitch::Unchanged;
}

// The pages are added in the order of the OptionsPages members. They belong to the caller and keep
// the edited values after the sheet is gone, ready for StoreOptionsPages when the result is IDOK.
int RunOptionsSheet(QWidget* owner, OptionsPages& pages)
{
    platform::PropertySheet sheet("Program Options", kOptionsSheetName, owner);
    sheet.AddPage(pages.general);
    sheet.AddPage(pages.folders);
    sheet.AddPage(pages.autosave);
    sheet.AddPage(pages.colors);
    sheet.AddPage(pages.openGL);
    return platform::RunModal(sheet);
}
