/*
 * Edits a working copy of a track's vegetation in a modal dialog and plants it from there. A
 * handler changes the working copy, then the Fill and Update methods redraw the widgets from it.
 * The layer and the colour index (-1 for none) pick the class being edited, so typed colour fields
 * must be stored before either one moves. Seed, corridor and margin stay plain text until Replant
 * or accept reads them. The rulesChanged flag records edits made since the last planting, and
 * updating marks the times when the code itself fills the widgets.
 */
#include "vegetation/ui/VegetationDlg.h"

#include "app/ProgramSettings.h"
#include "platform/Clock.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackPOD.h"
#include "vegetation/FarCards.h"
#include "vegetation/VegetationDlgRules.h"
#include "vegetation/VegetationPlanting.h"
#include "vegetation/ui/VegetationEntryDlg.h"
#include "view/OrmelView.h"
#include "view/VegetationDialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <charconv>

namespace {

constexpr int kColourItemHeight = 16;
// FillColours stores the class colour under this role and the delegate's paint reads it back; both
// must use the same role and a QColor value.
constexpr int kColourRole = Qt::UserRole;
const char* const kMaskFilter = "Mask images (*.png;*.tga)|*.png;*.tga|All files (*.*)|*.*||";

// The colour list's items: a framed swatch of the class colour, then its text.
class ColourItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws the whole row itself, so background, selection and focus frame must all be handled
    // here. The save and restore pair keeps the pen changes from leaking into the next row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& palette = option.palette;
        painter->save();
        painter->fillRect(r, selected ? palette.highlight() : palette.base());
        // The swatch covers x offsets 2 to 21 of the row and the text starts at 26, leaving a gap
        // of 4 pixels. Taking 28 from the width leaves 2 pixels free on the right: a row 110 wide
        // gives 82 for text.
        const QRect swatch(r.left() + 2, r.top() + 1, 20, r.height() - 2);
        painter->fillRect(swatch, index.data(kColourRole).value<QColor>());
        painter->setPen(Qt::black);
        // With a one pixel pen drawRect reaches one pixel past the rectangle's width and height,
        // so it is shrunk by one to keep the frame on the swatch.
        painter->drawRect(swatch.adjusted(0, 0, -1, -1));
        const QRect textRect(r.left() + 26, r.top(), r.width() - 28, r.height());
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(palette.text().color(), 1, Qt::DotLine));
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The height is fixed because the list uses uniform item sizes; 16 leaves a swatch 14
        // pixels high.
        return {QStyledItemDelegate::sizeHint(option, index).width(), kColourItemHeight};
    }
};

// Gives the widget its control number and hands back the same pointer with its own type, so
// creating and numbering fit in one expression. The lookups by number below depend on it.
template <class T> T* Numbered(int id, T* widget)
{
    platform::SetControlId(widget, id);
    return widget;
}

// The buddy makes the label's & shortcut move the focus to that widget. A number is needed just
// for labels that are shown and hidden later; 0 leaves the label unnumbered.
QLabel* LabelFor(QWidget* parent, const char* text, QWidget* buddy, int id = 0)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    if (id != 0)
        platform::SetControlId(label, id);
    return label;
}

// A control that is not found reads as empty text, the same as an empty edit.
std::string EditText(const QWidget* dialog, int id)
{
    const auto* edit = platform::Control<QLineEdit>(dialog, id);
    return edit ? platform::FromQString(edit->text()) : std::string();
}

// Setting a different text emits textChanged. For the three rule edits that reaches
// OnRulesTextChanged, so callers that merely display values set updating first.
void SetEditText(QWidget* dialog, int id, const std::string& text)
{
    if (auto* edit = platform::Control<QLineEdit>(dialog, id))
        edit->setText(platform::ToQString(text));
}

void EnableControl(QWidget* dialog, int id, bool on)
{
    if (auto* widget = platform::Control<QWidget>(dialog, id))
        widget->setEnabled(on);
}

void ShowControl(QWidget* dialog, int id, bool on)
{
    if (auto* widget = platform::Control<QWidget>(dialog, id))
        widget->setVisible(on);
}

// Stops at the first occupied slot; an empty track costs a pass over all kModelSlots.
bool TrackHasModels(const CTrackPOD& track)
{
    for (long slot = 0; slot < CTrackPOD::kModelSlots; ++slot)
        if (track.models.Get(slot))
            return true;
    return false;
}

// Makes the cards with the program's folders; a missing Models folder is
// asked for over the dialog.
int MakeTrackFarCards(CTrackPOD& track, CVegetation& vegetation, QWidget* parent, std::string& report)
{
    const ProgramSettings& settings = Settings();
    const FarCardFolders folders{settings.artFolder, settings.modelsFolder, settings.gameFolder,
                                 settings.allowWritingIntoGameFolder != 0, track.sourcePath};
    // The lambda keeps the parent pointer and is called when a folder has to be asked for, so that
    // prompt opens over the dialog.
    return MakeFarCards(
        track, vegetation, folders,
        [parent](const std::string& title) { return platform::BrowseFolder(parent, title, ""); }, report);
}

CVegetationDlg::FarCardMaker& FarCards()
{
    // The static is made on first use, starting with the standard maker. It is returned by
    // reference so that SetFarCardMaker can replace it in place.
    static CVegetationDlg::FarCardMaker maker = MakeTrackFarCards;
    return maker;
}

// The dialog behind the view's interface: the working copy lives here, the
// dialog is made when it runs.
class VegetationDialogRunner : public VegetationDialog
{
public:
    explicit VegetationDialogRunner(CTrackPOD& track) : track(track) {}
    CVegetation& WorkingVegetation() override { return working; }
    bool RunModal(QWidget* parent) override
    {
        // The dialog edits working directly, so changes stay in it after Cancel as well. The false
        // result is what tells the caller not to take them over.
        CVegetationDlg dialog(&track, working, parent);
        return platform::RunModal(dialog) == platform::IDOK;
    }

private:
    CTrackPOD& track;
    // Lives as long as the runner, so it is there to be filled before RunModal and read after the
    // dialog is gone.
    CVegetation working;
};

} // namespace

// An empty function is allowed: it disables the far card button, and OnMakeFarCards then returns
// at once.
void CVegetationDlg::SetFarCardMaker(FarCardMaker maker)
{
    FarCards() = std::move(maker);
}

const CVegetationDlg::FarCardMaker& CVegetationDlg::GetFarCardMaker()
{
    return FarCards();
}

void RegisterVegetationDialog()
{
    // A new runner, and with it a new working copy, is made for each call of the factory.
    COrmelView::SetVegetationDialogFactory(
        [](CTrackPOD& track) { return std::make_unique<VegetationDialogRunner>(track); });
}

// Builds the widgets and connects them but fills in no values. The updating flag starts out true,
// so rule text signals are ignored until OnInitDialog has loaded the working copy. The widgets
// belong to the dialog through Qt's parent links.
CVegetationDlg::CVegetationDlg(CTrackPOD* track, CVegetation& working, QWidget* parent)
    : QDialog(parent), track(track), working(working)
{
    setObjectName("249");
    setWindowTitle("Vegetation");
    const int unit = QFontMetrics(font()).averageCharWidth();
    // Turns dialog units into pixels from the average character width, four units to a character.
    // Multiplying before dividing keeps the precision: with 6 pixel characters 110 units give 660
    // / 4 = 165.
    auto dluX = [unit](int dlu) { return dlu * unit / 4; };

    // Rules.
    auto* seed = Numbered(kSeed, new QLineEdit(this));
    auto* newSeed = Numbered(kNewSeed, new QPushButton("&New Seed", this));
    auto* corridor = Numbered(kCorridor, new QLineEdit(this));
    auto* margin = Numbered(kMargin, new QLineEdit(this));
    auto* rules = new QHBoxLayout;
    rules->addWidget(LabelFor(this, "&Seed", seed));
    rules->addWidget(seed);
    rules->addWidget(newSeed);
    rules->addSpacing(dluX(8));
    rules->addWidget(LabelFor(this, "AI course &corridor (ft)", corridor));
    rules->addWidget(corridor);
    rules->addWidget(LabelFor(this, "Object &margin (ft)", margin));
    rules->addWidget(margin);

    // Layer and its mask.
    auto* trees = Numbered(kTreesRadio, new QRadioButton("&Trees and bushes (_V mask)", this));
    auto* grass = Numbered(kGrassRadio, new QRadioButton("&Grass and scrub (_G mask)", this));
    auto* layers = new QHBoxLayout;
    layers->addWidget(trees);
    layers->addWidget(grass);
    layers->addStretch(1);
    auto* maskLine = Numbered(kMaskLine, new QLabel(this));
    auto* load = Numbered(kLoad, new QPushButton("&Load...", this));
    auto* clear = Numbered(kClear, new QPushButton("C&lear", this));
    auto* mask = new QHBoxLayout;
    mask->addWidget(new QLabel("Mask:", this));
    mask->addWidget(maskLine, 1);
    mask->addWidget(load);
    mask->addWidget(clear);

    // Colours and the chosen colour's fields and models.
    colours = Numbered(kColours, new QListWidget(this));
    colours->setItemDelegate(new ColourItemDelegate(colours));
    colours->setUniformItemSizes(true);
    // Long texts end in an ellipsis instead.
    colours->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    colours->setMinimumWidth(dluX(110));
    auto* name = Numbered(kName, new QLineEdit(this));
    name->setMaxLength(kMaxVegetationClassNameLength);
    auto* spacing = Numbered(kSpacing, new QLineEdit(this));
    auto* density = Numbered(kDensity, new QLineEdit(this));
    auto* perTile = Numbered(kPerTile, new QLineEdit(this));
    auto* fields = new QGridLayout;
    fields->addWidget(LabelFor(this, "Na&me", name), 0, 0);
    fields->addWidget(name, 0, 1, 1, 3);
    fields->addWidget(LabelFor(this, "Spacing (ft)", spacing, kSpacingLabel), 1, 0);
    fields->addWidget(spacing, 1, 1);
    // Shares its grid cells with the spacing label, and the two edits share theirs. UpdateEnabling
    // shows one pair and hides the other, so the cells do not overlap on screen.
    fields->addWidget(LabelFor(this, "Clumps per tile", perTile, kPerTileLabel), 1, 0);
    fields->addWidget(perTile, 1, 1);
    fields->addWidget(LabelFor(this, "Density (%)", density, kDensityLabel), 1, 2);
    fields->addWidget(density, 1, 3);
    entries = Numbered(kEntries, new QTreeWidget(this));
    entries->setRootIsDecorated(false);
    entries->setSelectionBehavior(QAbstractItemView::SelectRows);
    entries->setSelectionMode(QAbstractItemView::SingleSelection);
    entries->setHeaderLabels({"Model", "Weight", "Scale", "Collide", "Detail", "Shadow", "Facing", "Fade"});
    // One width per header label, in dialog units and in the same order; a new column needs an
    // entry in both lists and a higher loop bound.
    const int widths[] = {54, 34, 48, 40, 42, 40, 36, 32};
    for (int column = 0; column < 8; ++column)
        entries->setColumnWidth(column, dluX(widths[column]));
    // Matches the right alignment that FillEntries gives the weight cells.
    entries->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    auto* add = Numbered(kAdd, new QPushButton("&Add...", this));
    auto* edit = Numbered(kEdit, new QPushButton("&Edit...", this));
    auto* remove = Numbered(kRemove, new QPushButton("&Remove", this));
    auto* entryButtons = new QHBoxLayout;
    entryButtons->addWidget(add);
    entryButtons->addWidget(edit);
    entryButtons->addWidget(remove);
    entryButtons->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(new QLabel("Models in this colour", this));
    right->addWidget(entries, 1);
    right->addLayout(entryButtons);
    auto* left = new QVBoxLayout;
    left->addWidget(LabelFor(this, "Colours", colours));
    left->addWidget(colours, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(left, 1);
    middle->addLayout(right, 2);

    // Status and the run buttons.
    auto* status = Numbered(kStatus, new QLabel(this));
    status->setWordWrap(true);
    status->setMinimumHeight(QFontMetrics(font()).lineSpacing() * 2);
    auto* replant = Numbered(kReplant, new QPushButton("Re-&plant", this));
    auto* clearAll = Numbered(kClearAll, new QPushButton("Clear &All", this));
    auto* farCards = Numbered(kFarCards, new QPushButton("Make &Far Cards", this));
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(replant);
    bottom->addWidget(clearAll);
    bottom->addWidget(farCards);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rules);
    layout->addLayout(layers);
    layout->addLayout(mask);
    layout->addLayout(middle, 1);
    layout->addWidget(status);
    layout->addLayout(bottom);
    // The height is 266 units, with eight units to a font height: a 16 pixel font gives 532
    // pixels.
    resize(dluX(400), QFontMetrics(font()).height() * 266 / 8);

    connect(newSeed, &QPushButton::clicked, this, [this] { OnNewSeed(); });
    // These edits merely raise the changed flag at each change of text. Their values are checked
    // later, so half-typed numbers cause no message.
    for (QLineEdit* rule : {seed, corridor, margin})
        connect(rule, &QLineEdit::textChanged, this, [this] { OnRulesTextChanged(); });
    // The clicked signal is not sent by setChecked, so checking the radio in OnInitDialog does not
    // call OnLayer.
    connect(trees, &QRadioButton::clicked, this, [this] { OnLayer(0); });
    connect(grass, &QRadioButton::clicked, this, [this] { OnLayer(1); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(colours, &QListWidget::currentRowChanged, this, [this](int row) { OnColourChanged(row); });
    // The colour fields are stored when the focus leaves them. Handlers also call
    // StoreColourFields themselves, because the focus can still be in an edit when they run.
    for (QLineEdit* field : {name, spacing, density, perTile})
        platform::OnKillFocus(field, [this] { StoreColourFields(); });
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(edit, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(entries, &QTreeWidget::itemDoubleClicked, this, [this] {
        // A double click obeys the Edit button's state, so the conditions for editing are kept in
        // one place.
        if (auto* button = platform::Control<QPushButton>(this, kEdit); button && button->isEnabled())
            OnEdit();
    });
    connect(entries, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateEnabling(); });
    connect(replant, &QPushButton::clicked, this, [this] { Replant(true); });
    connect(clearAll, &QPushButton::clicked, this, [this] { OnClearAll(); });
    connect(farCards, &QPushButton::clicked, this, [this] { OnMakeFarCards(); });
}

// Loads the working copy into the widgets, starting with the tree layer and its first colour.
// Everything runs under updating, which is cleared last, so filling the edits does not count as a
// change of rules.
void CVegetationDlg::OnInitDialog()
{
    updating = true;
    SetEditText(this, kSeed, std::to_string(working.seed));
    SetEditText(this, kCorridor, VegetationNumberText(working.corridorFt));
    SetEditText(this, kMargin, VegetationNumberText(working.objectMarginFt));
    if (auto* radio = platform::Control<QRadioButton>(this, kTreesRadio))
        radio->setChecked(true);
    layer = kTreeLayer;
    colour = working.classes[kTreeLayer].empty() ? -1 : 0;
    RefreshAll();
    // The status text depends on this flag, so it is made again after the reset.
    rulesChanged = false;
    UpdateStatus();
    updating = false;
}

// Returns a pointer into the layer's class vector, or null when no colour is chosen or the index
// is out of range. Anything that adds, clears or replaces classes makes the pointer stale, so
// fetch it again afterwards.
VegetationClass* CVegetationDlg::CurrentClass()
{
    auto& classes = working.classes[std::size_t(layer)];
    if (colour < 0 || colour >= int(classes.size()))
        return nullptr;
    return &classes[std::size_t(colour)];
}

int CVegetationDlg::SelectedRow() const
{
    // Single selection means the list holds one item at most; without one the result is -1.
    const QList<QTreeWidgetItem*> selected = entries->selectedItems();
    return selected.isEmpty() ? -1 : entries->indexOfTopLevelItem(selected.front());
}

// The old text is not compared, so typing a change and undoing it still counts as one.
void CVegetationDlg::OnRulesTextChanged()
{
    if (updating)
        return;
    rulesChanged = true;
}

void CVegetationDlg::OnNewSeed()
{
    // Changes just the text of the edit; working.seed follows when ApplyDialogVariables runs. With
    // updating off, the new text also sets rulesChanged through textChanged.
    SetEditText(this, kSeed, std::to_string(NewVegetationSeed(platform::CurrentClock().TickCount())));
}

void CVegetationDlg::OnLayer(int selected)
{
    if (selected == layer)
        return;
    // Must come before the layer changes: the fields still hold the old layer's colour and would
    // otherwise be written into a class of the new one.
    StoreColourFields();
    layer = selected;
    colour = working.classes[std::size_t(layer)].empty() ? -1 : 0;
    RefreshAll();
}

// Writes the four colour edits into the current class. Nothing happens without a class, on a
// read-only copy, or while the code is filling the fields, when the edits may hold a mix of old
// and new values.
void CVegetationDlg::StoreColourFields()
{
    VegetationClass* c = CurrentClass();
    if (!c || working.IsReadOnly() || updating)
        return;
    VegetationColourFields fields{EditText(this, kName), EditText(this, kSpacing), EditText(this, kDensity),
                                  EditText(this, kPerTile)};
    // The leading :: calls the free function; without it the name would find this method.
    const VegetationColourStore stored = ::StoreColourFields(*c, layer, fields);
    if (stored.rulesChanged)
        rulesChanged = true;
    updating = true;
    // Puts back the texts as the call left them in fields, for the edits this layer shows: clumps
    // per tile for grass, spacing and density for trees.
    if (layer == kGrassLayer) {
        SetEditText(this, kPerTile, fields.perTile);
    } else {
        SetEditText(this, kSpacing, fields.spacing);
        SetEditText(this, kDensity, fields.density);
    }
    // Plain false is right here because the method returns early when updating was already set.
    updating = false;
    // Changes the text of the one list item instead of rebuilding the list, which leaves the
    // current row alone.
    if (stored.nameChanged)
        if (QListWidgetItem* item = colours->item(colour))
            item->setText(platform::ToQString(VegetationColourText(*c)));
    if (stored.rulesChanged)
        UpdateStatus();
}

// Checks seed, corridor and margin and copies them to the working vegetation together. If one is
// refused, none is written and the result is false, which stops planting and closing.
bool CVegetationDlg::ApplyDialogVariables()
{
    if (working.IsReadOnly())
        return true;
    platform::Ddx ddx(*this, true);
    auto* seedEdit = platform::Control<QLineEdit>(this, kSeed);
    const std::string typed = EditText(this, kSeed);
    const std::string seedText(platform::TrimBlanks(typed));
    uint32_t seed = 0;
    const auto parsed = std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
    // The number must fill the whole trimmed text and fit 32 bits. "12a" stops before the "a" and
    // is refused, "-5" does not parse as unsigned, and 4294967296 is out of range.
    if (seedText.empty() || parsed.ec != std::errc() || parsed.ptr != seedText.data() + seedText.size()) {
        ddx.Fail(seedEdit, "Please enter a positive integer.");
        return false;
    }
    // Local doubles take the typed values, so a refused field leaves the working copy as it was.
    double corridor = working.corridorFt;
    double margin = working.objectMarginFt;
    ddx.Float(kCorridor, corridor, 0.0, kCorridorMaxFt).Float(kMargin, margin, 0.0, kMarginMaxFt);
    if (ddx.Failed())
        return false;
    working.seed = seed;
    working.corridorFt = float(corridor);
    working.objectMarginFt = float(margin);
    return true;
}

void CVegetationDlg::OnLoad()
{
    if (working.IsReadOnly())
        return;
    platform::FileDialogRequest request;
    request.title =
        layer == kTreeLayer ? "Load the trees and bushes mask (_V)" : "Load the grass and scrub mask (_G)";
    request.filter = kMaskFilter;
    request.flags = platform::OFN_FILEMUSTEXIST | platform::OFN_PATHMUSTEXIST | platform::OFN_HIDEREADONLY;
    if (!platform::OpenFileDialog(this, request))
        return;
    // Stored after the file is chosen but before loading, because the load can replace the classes
    // and then resets the colour index.
    StoreColourFields();
    LoadMask(request.fileName);
}

// Loads the file into the current layer and shows the result. A failed load leaves the dialog's
// own state alone and returns false; later messages are warnings about a mask that has been
// loaded.
bool CVegetationDlg::LoadMask(const std::string& path)
{
    // Declared outside the block so that the wait cursor ends before any message box opens.
    MaskLoadResult result;
    {
        platform::WaitCursor wait;
        result = LoadVegetationMaskFile(working, layer, path);
    }
    if (!result.loaded) {
        platform::ShowMessage(this, result.error, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    rulesChanged = true;
    colour = working.classes[std::size_t(layer)].empty() ? -1 : 0;
    RefreshAll();
    if (!result.listError.empty())
        platform::ShowMessage(this, result.listError, "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    else if (result.unmatchedFraction > 0.01)
        platform::ShowMessage(this, MaskHardEdgeText(result.unmatchedFraction), "",
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
    if (result.identicalMasks)
        platform::ShowMessage(this, kMaskIdenticalText, "Vegetation",
                              platform::MB_OK | platform::MB_ICONINFORMATION);
    return true;
}

// Drops the mask and the classes of the current layer after a question; the other layer is not
// touched.
void CVegetationDlg::OnClear()
{
    if (working.IsReadOnly() || !working.HasMask(layer))
        return;
    if (platform::ShowMessage(this, "Remove this mask and the colours listed for it?", "",
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    working.SetMask(layer, nullptr, "");
    working.classes[std::size_t(layer)].clear();
    working.MarkChanged();
    // With the classes gone no index is valid, so CurrentClass gives null and the refresh empties
    // the fields.
    colour = -1;
    rulesChanged = true;
    RefreshAll();
}

void CVegetationDlg::OnColourChanged(int row)
{
    if (updating)
        return;
    // Runs while colour is still the old index, so the typed values go to the colour being left.
    StoreColourFields();
    colour = row;
    updating = true;
    FillColourFields();
    FillEntries(-1);
    updating = false;
    UpdateStatus();
    UpdateEnabling();
}

void CVegetationDlg::OnAdd()
{
    VegetationClass* c = CurrentClass();
    // The limit on entries is checked again here because the handler can be called without its
    // button.
    if (working.IsReadOnly() || !c || c->entries.size() >= std::size_t(kMaxVegetationEntries))
        return;
    if (!track || !TrackHasModels(*track)) {
        platform::ShowMessage(this,
                              "This track has no models yet. Add the tree models in the Models window first.",
                              "", platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    StoreColourFields();
    CVegetationEntryDlg dialog(this);
    dialog.track = track;
    dialog.layer = layer;
    // The new entry starts from the defaults for this layer; the class is untouched until the
    // entry dialog returns OK.
    ResetEntry(dialog.entry, layer);
    if (platform::RunModal(dialog) != platform::IDOK)
        return;
    // Fetched again after the modal dialog instead of relying on the earlier pointer.
    c = CurrentClass();
    c->entries.push_back(dialog.entry);
    working.MarkChanged();
    rulesChanged = true;
    FillColours();
    // Selects the new row, the last one: with three entries now in the class that is row 2.
    FillEntries(int(c->entries.size()) - 1);
    UpdateStatus();
    UpdateEnabling();
}

void CVegetationDlg::OnEdit()
{
    const int row = SelectedRow();
    VegetationClass* c = CurrentClass();
    if (working.IsReadOnly() || !c || row < 0 || row >= int(c->entries.size()))
        return;
    StoreColourFields();
    CVegetationEntryDlg dialog(this);
    dialog.track = track;
    dialog.layer = layer;
    // The entry dialog works on a copy, so Cancel leaves the original entry as it was.
    dialog.entry = c->entries[std::size_t(row)];
    if (platform::RunModal(dialog) != platform::IDOK)
        return;
    CurrentClass()->entries[std::size_t(row)] = dialog.entry;
    working.MarkChanged();
    rulesChanged = true;
    FillEntries(row);
    UpdateStatus();
    UpdateEnabling();
}

void CVegetationDlg::OnRemove()
{
    const int row = SelectedRow();
    VegetationClass* c = CurrentClass();
    if (working.IsReadOnly() || !c || row < 0 || row >= int(c->entries.size()))
        return;
    c->entries.erase(c->entries.begin() + row);
    working.MarkChanged();
    rulesChanged = true;
    FillColours();
    // Keeps the selection near the removed row. Removing row 2 of three leaves two entries and
    // selects row 1; removing the sole entry gives -1, which selects nothing.
    FillEntries(std::min(row, int(c->entries.size()) - 1));
    UpdateStatus();
    UpdateEnabling();
}

// Stores all typed values, then plants the working copy on the track. Returns true when the
// planting succeeded; accept uses a false result to keep the dialog open.
bool CVegetationDlg::Replant(bool fromButton)
{
    if (working.IsReadOnly())
        return false;
    StoreColourFields();
    if (!ApplyDialogVariables())
        return false;
    std::string report;
    bool planted = false;
    if (track) {
        platform::WaitCursor wait;
        planted = PlantVegetation(*track, working, report);
    }
    // A failed planting keeps the flag, so closing the dialog can still ask about re-planting.
    if (planted)
        rulesChanged = false;
    UpdateStatus();
    UpdateEnabling();
    if (!report.empty())
        platform::ShowMessage(this, report, "",
                              platform::MB_OK |
                                  (planted ? platform::MB_ICONINFORMATION : platform::MB_ICONEXCLAMATION));
    if (planted && working.clumps.size() > kManyGrassClumps)
        platform::ShowMessage(
            this,
            "This planting places " + GroupDigits(working.clumps.size()) +
                " grass clumps. More than 500 000 can lower the frame rate on slower PCs. Players "
                "can reduce it with the Grass Distance / Grass Density settings.",
            "Vegetation", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // Used when the planting failed without a report of its own, and just for the button's call.
    if (report.empty() && !planted && fromButton)
        platform::ShowMessage(this, "Nothing could be planted.", "",
                              platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return planted;
}

void CVegetationDlg::OnClearAll()
{
    if (platform::ShowMessage(this, "Clear all vegetation - both masks, every rule and everything planted?",
                              "", platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    working.Clear();
    // Refills the rule edits from the values Clear left, under updating so that the new texts do
    // not count as edits.
    updating = true;
    SetEditText(this, kSeed, std::to_string(working.seed));
    SetEditText(this, kCorridor, VegetationNumberText(working.corridorFt));
    SetEditText(this, kMargin, VegetationNumberText(working.objectMarginFt));
    updating = false;
    colour = -1;
    rulesChanged = false;
    RefreshAll();
}

void CVegetationDlg::OnMakeFarCards()
{
    // Calling an empty std::function throws, so the maker is tested before use.
    if (working.IsReadOnly() || !track || !GetFarCardMaker())
        return;
    StoreColourFields();
    std::string report;
    int changed = 0;
    {
        platform::WaitCursor wait;
        changed = GetFarCardMaker()(*track, working, this, report);
    }
    if (changed > 0) {
        working.MarkChanged();
        rulesChanged = true;
        FillColours();
        // SelectedRow is evaluated before FillEntries clears the tree, so the same row is selected
        // again afterwards.
        FillEntries(SelectedRow());
    }
    UpdateStatus();
    UpdateEnabling();
    platform::ShowMessage(this, report, "",
                          platform::MB_OK |
                              (changed > 0 ? platform::MB_ICONINFORMATION : platform::MB_ICONEXCLAMATION));
}

// Runs on OK. Returning without QDialog::accept keeps the dialog open, as happens on a refused
// value, Cancel, or a failed re-planting. Answering No closes it with the new rules kept but not
// planted.
void CVegetationDlg::accept()
{
    if (working.IsReadOnly()) {
        QDialog::accept();
        return;
    }
    StoreColourFields();
    if (!ApplyDialogVariables())
        return;
    // Without model entries the question is skipped, even when the rules changed.
    if (rulesChanged && VegetationHasEntries(working)) {
        const int answer = platform::ShowMessage(this, "Re-plant before closing?", "Vegetation",
                                                 platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
        if (answer == platform::IDCANCEL)
            return;
        if (answer == platform::IDYES && !Replant(false))
            return;
    }
    QDialog::accept();
}

void CVegetationDlg::RefreshAll()
{
    // The old value is restored, not simply cleared, because OnInitDialog calls this with updating
    // already set and needs it to stay set.
    const bool wasUpdating = updating;
    updating = true;
    if (auto* line = platform::Control<QLabel>(this, kMaskLine))
        line->setText(platform::ToQString(
            VegetationMaskLine(working, layer, track ? track->worldName : std::string())));
    // Comes first because it brings the colour index into range for the two fills after it.
    // UpdateEnabling must follow FillEntries, since it asks for the selected row.
    FillColours();
    FillColourFields();
    FillEntries(-1);
    UpdateStatus();
    UpdateEnabling();
    updating = wasUpdating;
}

void CVegetationDlg::FillColours()
{
    const auto& classes = working.classes[std::size_t(layer)];
    // Clamps to the last class: index 5 with three classes becomes 2, and an empty list gives -1.
    if (colour >= int(classes.size()))
        colour = int(classes.size()) - 1;
    // Clearing the list and setting the row would otherwise emit currentRowChanged. OnAdd and
    // OnRemove call this with updating off, so OnColourChanged would run halfway through the
    // rebuild and move the colour index.
    QSignalBlocker block(colours);
    colours->clear();
    for (const VegetationClass& c : classes) {
        auto* item = new QListWidgetItem(platform::ToQString(VegetationColourText(c)), colours);
        item->setData(kColourRole, QColor(c.rgb[0], c.rgb[1], c.rgb[2]));
    }
    colours->setCurrentRow(colour);
}

void CVegetationDlg::FillColourFields()
{
    const VegetationClass* c = CurrentClass();
    // Without a class the edits are filled with default fields, so no values of an earlier colour
    // remain.
    const VegetationColourFields fields = c ? ColourFieldsOf(*c) : VegetationColourFields{};
    const bool wasUpdating = updating;
    updating = true;
    SetEditText(this, kName, fields.name);
    SetEditText(this, kSpacing, fields.spacing);
    SetEditText(this, kDensity, fields.density);
    SetEditText(this, kPerTile, fields.perTile);
    updating = wasUpdating;
}

// Rebuilds the rows in entry order, so a row number is also the index into the class's entries;
// OnEdit and OnRemove rely on that. Signals are blocked, so callers must run UpdateEnabling
// themselves once the selection is set.
void CVegetationDlg::FillEntries(int select)
{
    QSignalBlocker block(entries);
    entries->clear();
    if (const VegetationClass* c = CurrentClass()) {
        for (const VegetationEntry& entry : c->entries) {
            QStringList texts;
            for (const std::string& text : VegetationEntryRow(entry))
                texts << platform::ToQString(text);
            auto* item = new QTreeWidgetItem(entries, texts);
            item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    // A row of -1 or past the end is ignored and leaves nothing selected.
    if (select >= 0 && select < entries->topLevelItemCount()) {
        entries->topLevelItem(select)->setSelected(true);
        entries->setCurrentItem(entries->topLevelItem(select));
    }
}

// The text is made from the working copy and the flag, so call this after changing either.
void CVegetationDlg::UpdateStatus()
{
    if (auto* status = platform::Control<QLabel>(this, kStatus))
        status->setText(platform::ToQString(VegetationStatusText(working, rulesChanged)));
}

// Applies one set of answers to all controls, so call it after a change of layer, colour,
// selection or classes.
void CVegetationDlg::UpdateEnabling()
{
    const VegetationDlgEnabling on = VegetationDialogEnabling(working, layer, colour, SelectedRow() >= 0);
    for (int id : {int(kSeed), int(kNewSeed), int(kCorridor), int(kMargin)})
        EnableControl(this, id, on.seedAndRules);
    EnableControl(this, kLoad, on.load);
    EnableControl(this, kClear, on.clear);
    for (int id : {int(kSpacing), int(kSpacingLabel), int(kDensity), int(kDensityLabel)})
        ShowControl(this, id, on.showSpacing);
    ShowControl(this, kPerTile, !on.showSpacing);
    ShowControl(this, kPerTileLabel, !on.showSpacing);
    for (int id : {int(kName), int(kSpacing), int(kDensity), int(kPerTile)})
        EnableControl(this, id, on.classFields);
    EnableControl(this, kAdd, on.add);
    EnableControl(this, kEdit, on.editRemove);
    EnableControl(this, kRemove, on.editRemove);
    EnableControl(this, kReplant, on.plantAndCards);
    // Needs a track and a maker besides the shared condition, the same two things OnMakeFarCards
    // tests.
    EnableControl(this, kFarCards, on.plantAndCards && track && bool(GetFarCardMaker()));
}
