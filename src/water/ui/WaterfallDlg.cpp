/*
 * Edits one waterfall of the track in place and has the water refreshed after each change through
 * the opener's hooks. Typing goes through OnEdited to Apply, which stores only text that already
 * reads as a value; leaving a field goes through OnCommitted to the same method, which then also
 * refills the controls. Spins, check boxes and buttons write the entry directly and refill
 * afterwards. Changed calls the refresh hook before UpdateStatus, because the status is read from
 * the solutions. The updating flag keeps fills from being taken for typing, committingAll holds
 * back refills while OK reads the fields, and closing stops late field events. The index has to be
 * set before OnInitDialog, and saved before a cancel.
 */
#include "water/ui/WaterfallDlg.h"

#include "app/ToolWindows.h"
#include "platform/NumberText.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Ddx.h"
#include "platform/ui/UiPrompts.h"
#include "pod/PodNames.h"
#include "track/TrackPOD.h"
#include "water/WaterfallDrawList.h"
#include "water/WaterfallEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// A percent field: its spin (0 for none), range and spin step.
struct FallPercentField
{
    int id;
    int spin;
    int lo;
    int hi;
    int step;
};
// Apply, OnSpin and FillControls all take their limits from this table. Mist depth and height
// start at 1 because a stored 0 has a meaning of its own.
constexpr FallPercentField kFallPercentFields[] = {
    {CWaterfallDlg::kOpacity, 0, 0, 100, 1},
    {CWaterfallDlg::kMist, 0, 0, 200, 1},
    {CWaterfallDlg::kSoundVolume, 0, 0, 200, 1},
    {CWaterfallDlg::kMistDepth, CWaterfallDlg::kMistDepthSpin, 1, 250, 5},
    {CWaterfallDlg::kMistHeight, CWaterfallDlg::kMistHeightSpin, 1, 250, 5},
};

// Accepts the id of the edit or of its spin. Fields without a spin hold 0 there, which is kept
// from matching. Null means that the id is no percent field.
const FallPercentField* FallFindPercent(int id)
{
    for (const FallPercentField& f : kFallPercentFields)
        if (f.id == id || (f.spin != 0 && f.spin == id))
            return &f;
    return nullptr;
}

// Returns a reference, so the same switch serves for reading a const entry and for writing. An id
// that is not listed ends up at mistHeight, so pass only ids from the table.
template <typename Entry> auto& FallPercentOf(Entry& e, int id)
{
    switch (id) {
    case CWaterfallDlg::kOpacity:
        return e.opacity;
    case CWaterfallDlg::kMist:
        return e.mist;
    case CWaterfallDlg::kSoundVolume:
        return e.soundVolume;
    case CWaterfallDlg::kMistDepth:
        return e.mistDepth;
    default:
        return e.mistHeight;
    }
}

// Mist depth and height of 0 mean 100.
int FallShownPercent(const WaterfallEntry& e, int id)
{
    // The raw byte; only the two mist sizes need the substitution, as 0 is a real value for
    // opacity, mist and volume.
    const int value = FallPercentOf(e, id);
    if ((id == CWaterfallDlg::kMistDepth || id == CWaterfallDlg::kMistHeight) && value == 0)
        return 100;
    return value;
}

QLabel* FallLabel(QWidget* parent, int id, const char* text = "")
{
    auto* label = new QLabel(text, parent);
    platform::SetControlId(label, id);
    return label;
}

QLineEdit* FallEdit(QWidget* parent, int id)
{
    auto* edit = new QLineEdit(parent);
    platform::SetControlId(edit, id);
    // Suits the number fields; the name fields lift this limit again after they are made.
    edit->setMaximumWidth(90);
    return edit;
}

QCheckBox* FallCheck(QWidget* parent, int id, const char* text)
{
    auto* box = new QCheckBox(text, parent);
    platform::SetControlId(box, id);
    return box;
}

QPushButton* FallButton(QWidget* parent, int id, const char* text)
{
    auto* button = new QPushButton(text, parent);
    platform::SetControlId(button, id);
    // Keeps Enter for OK. An auto-default button with the focus would otherwise take the key.
    button->setAutoDefault(false);
    return button;
}

void FallEnable(QWidget* dialog, int id, bool on)
{
    if (auto* w = platform::Control<QWidget>(dialog, id))
        w->setEnabled(on);
}

void FallSetLabel(QWidget* dialog, int id, const std::string& text)
{
    if (auto* label = platform::Control<QLabel>(dialog, id))
        label->setText(platform::ToQString(text));
}

void FallSetCheck(QWidget* dialog, int id, bool on)
{
    if (auto* box = platform::Control<QCheckBox>(dialog, id))
        box->setChecked(on);
}

bool FallChecked(QWidget* dialog, int id)
{
    const auto* box = platform::Control<QCheckBox>(dialog, id);
    return box && box->isChecked();
}

} // namespace

// Makes and connects the controls; nothing is read from the waterfall yet, since the index is set
// later. The signals are connected last, so that texts written while the spins are set up are not
// taken for edits.
CWaterfallDlg::CWaterfallDlg(CTrackPOD& track, WaterfallDialogHooks hooks, QWidget* parent)
    : QDialog(parent), track(track), hooks(std::move(hooks))
{
    setObjectName("252");
    setWindowTitle("Waterfall");

    auto* source = new QComboBox(this);
    platform::SetControlId(source, kSource);
    QLineEdit* crest = FallEdit(this, kCrestHeight);
    // Kept as a member because its range depends on the track and is set in OnInitDialog, and its
    // position is set in FillControls. The other spins have fixed ranges.
    crestSpin = new platform::UpDown(this, crest);
    platform::SetControlId(crestSpin, kCrestSpin);
    QLineEdit* flow = FallEdit(this, kFlowSpeed);
    auto* flowSpin = new platform::UpDown(this, flow);
    platform::SetControlId(flowSpin, kFlowSpin);
    flowSpin->SetRange(1, 100);
    QLineEdit* roughFrom = FallEdit(this, kRoughFrom);
    auto* roughSpin = new platform::UpDown(this, roughFrom);
    platform::SetControlId(roughSpin, kRoughSpin);
    roughSpin->SetRange(1, 250);

    auto* grid = new QGridLayout;
    int row = 0;
    // The buddy makes the label's underlined letter move the focus to the field. With an extra
    // widget the spare width goes to it, otherwise to a stretch, so the field stays at the left
    // either way.
    auto addRow = [&](const char* text, QWidget* field, QWidget* spin = nullptr, QWidget* extra = nullptr) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        grid->addWidget(label, row, 0);
        auto* cell = new QHBoxLayout;
        cell->addWidget(field);
        if (spin)
            cell->addWidget(spin);
        if (extra)
            cell->addWidget(extra, 1);
        else
            cell->addStretch(1);
        grid->addLayout(cell, row, 1);
        ++row;
    };
    addRow("&Source", source);
    addRow("Crest &height (ft)", crest, crestSpin, FallLabel(this, kHeightText));
    addRow("Flow s&peed (ft/s)", flow, flowSpin);
    addRow("&Opacity (%)", FallEdit(this, kOpacity));
    addRow("&Mist (%)", FallEdit(this, kMist));
    QLineEdit* depth = FallEdit(this, kMistDepth);
    auto* depthSpin = new platform::UpDown(this, depth);
    platform::SetControlId(depthSpin, kMistDepthSpin);
    depthSpin->SetRange(1, 250);
    addRow("Mist &depth (%)", depth, depthSpin);
    QLineEdit* height = FallEdit(this, kMistHeight);
    auto* heightSpin = new platform::UpDown(this, height);
    platform::SetControlId(heightSpin, kMistHeightSpin);
    heightSpin->SetRange(1, 250);
    addRow("Mist hei&ght (%)", height, heightSpin);

    auto* checks = new QHBoxLayout;
    checks->addWidget(FallCheck(this, kFreeze, "Free&ze in snow"));
    checks->addWidget(FallCheck(this, kSplash, "Sp&lash (foam and droplets)"));
    checks->addStretch(1);

    auto* rough = new QHBoxLayout;
    rough->addWidget(FallCheck(this, kRough, "&Rough water"));
    rough->addWidget(new QLabel("Rough from (ft/s)", this));
    rough->addWidget(roughFrom);
    rough->addWidget(roughSpin);
    rough->addStretch(1);
    QLabel* roughNote =
        FallLabel(this, kRoughNote,
                  "Rough water: the white streaks on fast water (Enhanced / Realistic looks). Off keeps "
                  "only the foam at the foot.");
    roughNote->setWordWrap(true);

    auto* soundBox = new QGroupBox(this);
    auto* soundLayout = new QGridLayout(soundBox);
    soundLayout->addWidget(FallCheck(this, kSound, "Sou&nd"), 0, 0);
    auto* volumeLabel = new QLabel("Sound &volume (%)", this);
    QLineEdit* volume = FallEdit(this, kSoundVolume);
    volumeLabel->setBuddy(volume);
    soundLayout->addWidget(volumeLabel, 0, 1);
    soundLayout->addWidget(volume, 0, 2);
    QLineEdit* soundFile = FallEdit(this, kSoundFile);
    // The name comes only from Browse and Clear, so it has passed the checks in OnBrowseSound or
    // is empty. The texture field works the same way.
    soundFile->setReadOnly(true);
    soundFile->setMaxLength(15);
    soundFile->setMaximumWidth(QWIDGETSIZE_MAX);
    auto* soundLabel = new QLabel("Sound &file", this);
    soundLabel->setBuddy(soundFile);
    soundLayout->addWidget(soundLabel, 1, 0);
    soundLayout->addWidget(soundFile, 1, 1, 1, 2);
    soundLayout->addWidget(FallButton(this, kSoundBrowse, "Browse..."), 1, 3);
    soundLayout->addWidget(FallButton(this, kSoundClear, "Clear"), 1, 4);
    QLabel* soundNote =
        FallLabel(this, kSoundNote, "Empty sound = the engine's own roar (not available yet: silent)");
    soundNote->setWordWrap(true);
    soundLayout->addWidget(soundNote, 2, 0, 1, 5);

    auto* textureBox = new QGroupBox(this);
    auto* textureLayout = new QGridLayout(textureBox);
    QLineEdit* texture = FallEdit(this, kTexture);
    texture->setReadOnly(true);
    texture->setMaxLength(15);
    texture->setMaximumWidth(QWIDGETSIZE_MAX);
    // A whole texture name shows, beside the three buttons.
    texture->setMinimumWidth(texture->fontMetrics().horizontalAdvance("MMMMMMMM.RAW") + 12);
    auto* textureLabel = new QLabel("&Texture", this);
    textureLabel->setBuddy(texture);
    // The row's stretch would take the label's last pixels.
    textureLabel->setMinimumWidth(textureLabel->sizeHint().width());
    textureLayout->addWidget(textureLabel, 0, 0);
    textureLayout->addWidget(texture, 0, 1);
    textureLayout->addWidget(FallButton(this, kTextureBrowse, "Browse..."), 0, 2);
    textureLayout->addWidget(FallButton(this, kTextureFromWindow, "From Textures window"), 0, 3);
    textureLayout->addWidget(FallButton(this, kTextureClear, "Clear"), 0, 4);
    QLabel* textureNote = FallLabel(
        this, kTextureNote,
        "Used by the Original look's sheet and by the landing foam in every look. Use a texture with no "
        "painted border: a ground tile's rock edge shows as a frame. If the stem is an animation's base name "
        "in the .ANI, the fall plays its frames.");
    textureNote->setWordWrap(true);
    textureLayout->addWidget(textureNote, 1, 0, 1, 5);
    textureLayout->setColumnStretch(1, 1);

    auto* crestRow = new QHBoxLayout;
    crestRow->addWidget(FallLabel(this, kCrestText), 1);
    crestRow->addWidget(FallButton(this, kSnap, "Snap to lip"));
    crestRow->addWidget(FallButton(this, kFlip, "Flip direction"));

    auto* problems = new QListWidget(this);
    platform::SetControlId(problems, kProblems);
    problems->setMinimumHeight(80);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    // The fall's own values beside its sound and texture, so that the dialog
    // stays lower than a laptop's screen.
    auto* fallColumn = new QVBoxLayout;
    fallColumn->addLayout(grid);
    fallColumn->addLayout(checks);
    fallColumn->addLayout(rough);
    fallColumn->addWidget(roughNote);
    fallColumn->addStretch(1);
    auto* lookColumn = new QVBoxLayout;
    lookColumn->addWidget(soundBox);
    lookColumn->addWidget(textureBox);
    lookColumn->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(fallColumn, 1);
    columns->addLayout(lookColumn, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(crestRow);
    layout->addWidget(FallLabel(this, kVertices));
    layout->addWidget(FallLabel(this, kLooping));
    layout->addWidget(new QLabel("Problems and warnings", this));
    layout->addWidget(problems, 1);
    layout->addLayout(buttons);

    // Each number field is connected twice: every change of text is read leniently, and leaving
    // the field commits it.
    for (int id : {int(kCrestHeight), int(kFlowSpeed), int(kOpacity), int(kMist), int(kSoundVolume),
                   int(kMistDepth), int(kMistHeight), int(kRoughFrom)}) {
        QLineEdit* edit = platform::Control<QLineEdit>(this, id);
        connect(edit, &QLineEdit::textChanged, this, [this, id] { OnEdited(id); });
        platform::OnKillFocus(edit, [this, id] { OnCommitted(id); });
    }
    const std::pair<platform::UpDown*, int> spins[] = {{crestSpin, kCrestHeight},
                                                       {flowSpin, kFlowSpeed},
                                                       {depthSpin, kMistDepth},
                                                       {heightSpin, kMistHeight},
                                                       {roughSpin, kRoughFrom}};
    for (const auto& [spin, id] : spins)
        spin->SetDeltaHandler([this, id = id](int, int delta) {
            OnSpin(id, delta);
            return false; // the fill writes the new value
        });
    // Qt sends clicked only for the user's own clicks, so FillControls can set the boxes without
    // coming back here.
    for (int id : {int(kFreeze), int(kSplash), int(kSound), int(kRough)})
        connect(platform::Control<QCheckBox>(this, id), &QCheckBox::clicked, this,
                [this, id] { OnCheck(id); });
    connect(source, &QComboBox::activated, this, [this] { OnSource(); });
    auto click = [this](int id, void (CWaterfallDlg::*fn)()) {
        connect(platform::Control<QPushButton>(this, id), &QPushButton::clicked, this,
                [this, fn] { (this->*fn)(); });
    };
    click(kSnap, &CWaterfallDlg::OnSnap);
    click(kFlip, &CWaterfallDlg::OnFlip);
    click(kSoundBrowse, &CWaterfallDlg::OnBrowseSound);
    click(kSoundClear, &CWaterfallDlg::OnClearSound);
    click(kTextureBrowse, &CWaterfallDlg::OnBrowseTexture);
    click(kTextureFromWindow, &CWaterfallDlg::OnTextureFromWindow);
    click(kTextureClear, &CWaterfallDlg::OnClearTexture);
}

// Looked up at each use instead of being kept, so a list that changed meanwhile gives the current
// entry, or null if the index no longer fits. Callers test for null.
WaterfallEntry* CWaterfallDlg::Entry()
{
    return track.waterfalls.GetEntry(index);
}

void CWaterfallDlg::OnInitDialog()
{
    setWindowTitle(platform::ToQString("Waterfall " + std::to_string(index + 1)));
    // A limit below 1 is raised, so the spin's range is never upside down.
    crestSpin->SetRange(1, std::max<int32_t>(GetCrestHeightLimit(track), 1));
    auto* source = platform::Control<QComboBox>(this, kSource);
    source->clear();
    // Each item carries the lake number as its data, with 0 for a spring. The data is what counts,
    // not the item's position: a lake that cannot be read is skipped and shifts the positions
    // after it.
    source->addItem("None (a spring)", 0);
    const bool v6 = track.IsVersion6Track();
    const int lakes = std::clamp(track.lakes.GetCount(), 0, CLakeSet::kMaxLakes);
    for (int i = 0; i < lakes; ++i)
        if (const LakeEntry* lake = track.lakes.GetLake(i))
            source->addItem(platform::ToQString("Lake " + std::to_string(i + 1) + " (" +
                                                FormatWaterfallHeight(v6, lake->waterHeight) + " ft)"),
                            i + 1);
    // A fall can name a lake that is no longer there. With three lakes and a stored 5, "Lake 5
    // (missing)" is added, so the box shows the real state instead of falling back to the spring.
    if (const WaterfallEntry* e = Entry(); e && e->lake > lakes)
        source->addItem(platform::ToQString("Lake " + std::to_string(int(e->lake)) + " (missing)"),
                        int(e->lake));
    // Ticking "Rough water" later brings this threshold back.
    if (const WaterfallEntry* e = Entry(); e && e->roughFrom != WaterfallEntry::kRoughOff)
        rememberedRough = e->roughFrom;
    FillControls(true);
}

std::string CWaterfallDlg::FieldText(int id) const
{
    const auto* edit = platform::Control<QLineEdit>(const_cast<CWaterfallDlg*>(this), id);
    return edit ? platform::FromQString(edit->text()) : std::string();
}

void CWaterfallDlg::SetField(int id, const std::string& text)
{
    if (auto* edit = platform::Control<QLineEdit>(this, id))
        edit->setText(platform::ToQString(text));
}

// Shows the entry in the controls. With values false the texts and boxes stay as they are, and
// only the enabled states, the height text and the status follow the entry.
void CWaterfallDlg::FillControls(bool values)
{
    WaterfallEntry* e = Entry();
    if (!e)
        return;
    // Setting texts fires textChanged, which would send half-filled controls back through Apply.
    // The flag is plainly cleared at the end, so this method must not be called from within
    // another fill.
    updating = true;
    const bool v6 = track.IsVersion6Track();
    const int32_t height = track.waterfalls.GetCrestHeight(index, track.lakes);
    if (values) {
        crestSpin->SetPos(height);
        SetField(kCrestHeight, FormatWaterfallHeight(v6, height));
        // Flow speed is stored in sixteenths of a foot per second: 40 is shown as 2.5.
        SetField(kFlowSpeed, FormatShortNumber(e->flowSpeed / 16.0));
        for (const FallPercentField& f : kFallPercentFields)
            SetField(f.id, std::to_string(FallShownPercent(*e, f.id)));
        // While rough water is off, the disabled field still shows the threshold that ticking the
        // box would restore.
        SetField(kRoughFrom, e->roughFrom == WaterfallEntry::kRoughOff
                                 ? std::to_string(ShownRoughFrom(rememberedRough))
                                 : std::to_string(ShownRoughFrom(e->roughFrom)));
        SetField(kSoundFile, std::string(WaterfallNameText(e->sound)));
        SetField(kTexture, std::string(WaterfallNameText(e->texture)));
        FallSetCheck(this, kFreeze, e->flags & kWaterfallFreezeInSnow);
        FallSetCheck(this, kSplash, e->flags & kWaterfallSplash);
        FallSetCheck(this, kSound, e->flags & kWaterfallSound);
        FallSetCheck(this, kRough, e->roughFrom != WaterfallEntry::kRoughOff);
        auto* source = platform::Control<QComboBox>(this, kSource);
        // findData gives -1 for a lake that is not in the list; the max turns that into item 0,
        // the spring.
        source->setCurrentIndex(std::max(0, source->findData(int(e->lake))));
    }
    const bool spring = e->lake == 0;
    const bool rough = e->roughFrom != WaterfallEntry::kRoughOff;
    // Only a spring has a crest height of its own. A fall fed by a lake takes the lake's, so its
    // height field is locked, while snapping to the lip is offered only there.
    FallEnable(this, kCrestHeight, spring);
    FallEnable(this, kCrestSpin, spring);
    FallEnable(this, kSnap, !spring);
    FallEnable(this, kRoughFrom, rough);
    FallEnable(this, kRoughSpin, rough);
    std::string text = FormatWaterfallHeight(v6, height) + " ft (" + std::to_string(height) + " raw)";
    if (!spring)
        text += " - the lake's height";
    FallSetLabel(this, kHeightText, text);
    updating = false;
    UpdateStatus();
}

// Call it after the entry was written. The refresh has to come first, because UpdateStatus reads
// the solutions it brings up to date. Callers pass true for source, crest and flow, and false for
// looks, names and sounds.
void CWaterfallDlg::Changed(bool shapesWater)
{
    if (hooks.refresh)
        hooks.refresh(shapesWater);
    UpdateStatus();
}

// Reads one field into the entry. Without commit, text that gives no value is ignored and the
// field is left alone, so the user can go on typing; with commit the controls are refilled to show
// what was stored. While OK runs, that refill is skipped, since it would overwrite fields that
// have not been read yet.
void CWaterfallDlg::Apply(int id, bool commit)
{
    WaterfallEntry* e = Entry();
    if (!e)
        return;
    const std::string text = FieldText(id);
    const int32_t limit = GetCrestHeightLimit(track);
    if (id == kCrestHeight) {
        // The height comes from the lake here, so the field's text must not reach the entry.
        if (e->lake != 0)
            return;
        const auto value = commit ? CommitCrestHeight(text, limit) : LiveCrestHeight(text, limit);
        if (value)
            e->crestHeight = *value;
        // A commit goes on even without a value, so that the refill replaces unusable text with
        // the height in force.
        if (value || commit) {
            Changed(true);
            if (commit && !committingAll)
                FillControls(true);
        }
        return;
    }
    if (id == kFlowSpeed) {
        const auto value = commit ? CommitFlowSpeed(text) : LiveFlowSpeed(text);
        if (value) {
            e->flowSpeed = *value;
            Changed(true);
            if (commit && !committingAll)
                FillControls(true);
        }
        return;
    }
    if (id == kRoughFrom) {
        // The off state shares this member with the threshold. Storing a number now would switch
        // rough water on.
        if (e->roughFrom == WaterfallEntry::kRoughOff)
            return;
        const auto value = commit ? CommitRoughFrom(text) : LiveRoughFrom(text);
        if (value) {
            e->roughFrom = *value;
            rememberedRough = *value;
            Changed(false);
            if (commit && !committingAll)
                FillControls(true);
        }
        return;
    }
    if (const FallPercentField* f = FallFindPercent(id)) {
        const auto value = commit ? CommitPercent(text, f->lo, f->hi) : LivePercent(text, f->lo, f->hi);
        if (value) {
            // The cast loses nothing, because the table's highest limit is 250.
            FallPercentOf(*e, f->id) = uint8_t(*value);
            Changed(false);
            if (commit && !committingAll)
                FillControls(true);
        }
    }
}

void CWaterfallDlg::OnEdited(int id)
{
    if (updating || closing)
        return;
    Apply(id, false);
}

// The closing test matters here: a field can lose the focus while the dialog goes down, and after
// a cancel the commit would write over the entry just restored.
void CWaterfallDlg::OnCommitted(int id)
{
    if (updating || closing)
        return;
    Apply(id, true);
}

// Steps from the stored value, not from the text in the field, and lets the refill write the
// result. Unlike Apply, it needs no parsing.
void CWaterfallDlg::OnSpin(int id, int delta)
{
    WaterfallEntry* e = Entry();
    if (!e || closing)
        return;
    if (id == kCrestHeight) {
        if (e->lake != 0)
            return;
        const int32_t limit = std::max<int32_t>(GetCrestHeightLimit(track), 1);
        // One step is one raw height unit, and the result stays between 1 and the track's limit.
        e->crestHeight = std::clamp<int32_t>(e->crestHeight + delta, 1, limit);
        Changed(true);
    } else if (id == kFlowSpeed) {
        e->flowSpeed = StepFlowSpeed(e->flowSpeed, delta);
        Changed(true);
    } else if (id == kRoughFrom) {
        if (e->roughFrom == WaterfallEntry::kRoughOff)
            return;
        e->roughFrom = StepRoughFrom(e->roughFrom, delta);
        rememberedRough = e->roughFrom;
        Changed(false);
    } else if (const FallPercentField* f = FallFindPercent(id)) {
        // Steps from the shown percent: a mist depth stored as 0 counts as 100, so one step up
        // gives 105 and not 5. Near the top, 248 plus 5 is held at 250.
        const int shown = FallShownPercent(*e, f->id);
        FallPercentOf(*e, f->id) = uint8_t(std::clamp(shown + delta * f->step, f->lo, f->hi));
        Changed(false);
    }
    FillControls(true);
}

void CWaterfallDlg::OnCheck(int id)
{
    WaterfallEntry* e = Entry();
    if (!e || updating || closing)
        return;
    if (id == kRough) {
        // Rough water has no flag of its own. Unticking saves the threshold and stores the off
        // value; ticking puts the saved threshold back, so a fall set to 30 returns to 30.
        if (FallChecked(this, kRough)) {
            e->roughFrom = rememberedRough;
        } else if (e->roughFrom != WaterfallEntry::kRoughOff) {
            rememberedRough = e->roughFrom;
            e->roughFrom = WaterfallEntry::kRoughOff;
        }
    } else {
        // The whole flag word is rebuilt from the three boxes, so any further flag needs a box and
        // a term here.
        e->flags = uint16_t((FallChecked(this, kFreeze) ? kWaterfallFreezeInSnow : 0) |
                            (FallChecked(this, kSplash) ? kWaterfallSplash : 0) |
                            (FallChecked(this, kSound) ? kWaterfallSound : 0));
    }
    Changed(false);
    FillControls(true);
}

void CWaterfallDlg::OnSource()
{
    WaterfallEntry* e = Entry();
    if (!e || updating || closing)
        return;
    const auto* source = platform::Control<QComboBox>(this, kSource);
    const int lake = source->currentData().toInt();
    // Picking the same source again must not snap the crest or refresh anything.
    if (lake == e->lake)
        return;
    // A spring keeps the height of the lake it leaves.
    if (lake == 0 && e->lake != 0)
        if (const int32_t height = track.waterfalls.GetCrestHeight(index, track.lakes); height > 0)
            e->crestHeight = height;
    // Written only after the height was taken above, because GetCrestHeight still had to see the
    // old lake. The snap comes afterwards, so that it works with the new source.
    e->lake = uint8_t(std::clamp(lake, 0, 255));
    if (hooks.snapToLip)
        hooks.snapToLip(index);
    Changed(true);
    FillControls(true);
}

void CWaterfallDlg::OnSnap()
{
    if (!Entry() || closing)
        return;
    // The hook moves the crest; this handler only shows the result.
    if (hooks.snapToLip)
        hooks.snapToLip(index);
    Changed(true);
    FillControls(true);
}

void CWaterfallDlg::OnFlip()
{
    WaterfallEntry* e = Entry();
    if (!e || closing)
        return;
    CWaterfallList::ReverseCrest(*e);
    Changed(true);
    FillControls(true);
}

void CWaterfallDlg::Tell(const std::string& text)
{
    platform::ShowMessage(this, text, "", platform::MB_OK | platform::MB_ICONWARNING);
}

// Takes a sound file chosen by the user, adds it to the track if needed and stores its name. Each
// way out before the name is written leaves the fall's sound as it was.
void CWaterfallDlg::OnBrowseSound()
{
    WaterfallEntry* e = Entry();
    if (!e || !hooks.browseSound)
        return;
    std::string path, name;
    if (!hooks.browseSound(this, path, name) || name.empty())
        return;
    // Checked before the sound is added, so a name that is refused leaves nothing behind in the
    // track.
    if (const auto refusal = WaterfallSoundRefusal(name, SoundNameLimit())) {
        Tell(*refusal);
        return;
    }
    // A sound already in the track under that name is used again: RIVER is looked up as
    // SOUND\RIVER.WAV and the chosen file is not read.
    if (track.FindSound("SOUND\\" + name + ".WAV") < 0) {
        // A result above 0 goes on, 0 means the file could not be read, and a negative one ends
        // here without a message. Having no hook counts as 0.
        const int added = hooks.addSound ? hooks.addSound(name, path) : 0;
        if (added == 0) {
            Tell("The WAV file could not be read.");
            return;
        }
        if (added < 0)
            return;
    }
    // Dialogs and hooks have run since the first lookup, so the entry is fetched again before it
    // is written.
    e = Entry();
    if (!e)
        return;
    SetWaterfallName(e->sound, name);
    SetField(kSoundFile, name);
    Changed(false);
}

void CWaterfallDlg::OnClearSound()
{
    WaterfallEntry* e = Entry();
    if (!e)
        return;
    SetWaterfallName(e->sound, "");
    SetField(kSoundFile, "");
    Changed(false);
}

// The common end of both ways to pick a texture. A refusal text means that the texture cannot be
// used; it is shown and the entry keeps its old name. Otherwise only the stem is stored.
void CWaterfallDlg::TakeTexture(int textureIndex)
{
    const WaterfallTextureChoice choice = WaterfallTextureFromTrack(track, textureIndex);
    if (!choice.refusal.empty()) {
        Tell(choice.refusal);
        return;
    }
    WaterfallEntry* e = Entry();
    if (!e)
        return;
    SetWaterfallName(e->texture, choice.stem);
    SetField(kTexture, choice.stem);
    Changed(false);
}

// The file is loaded through the Textures window, so without that window nothing happens. The
// texture joins the track first and is checked for use in a fall afterwards, in TakeTexture.
void CWaterfallDlg::OnBrowseTexture()
{
    TexturesWindow* window = hooks.textures ? hooks.textures() : nullptr;
    if (!Entry() || !window || !hooks.browseTexture)
        return;
    const std::optional<std::string> path = hooks.browseTexture(this);
    if (!path)
        return;
    TextureNotAdded notAdded;
    const int added = window->AddTextureFromPath(*path, &notAdded);
    if (added < 0) {
        // A refusal the Textures window has shown is not followed by a second box.
        if (!notAdded.told)
            Tell("The texture could not be loaded." +
                 (notAdded.reason.empty() ? std::string() : "\n\n" + notAdded.reason));
        return;
    }
    TakeTexture(added);
}

void CWaterfallDlg::OnTextureFromWindow()
{
    if (!Entry())
        return;
    TexturesWindow* window = hooks.textures ? hooks.textures() : nullptr;
    // No window and no selection both give -1 and lead to the same message.
    const int selected = window ? window->GetSelectedTexture() : -1;
    if (selected < 0) {
        Tell("Select a texture in the Textures window first.");
        return;
    }
    TakeTexture(selected);
}

void CWaterfallDlg::OnClearTexture()
{
    WaterfallEntry* e = Entry();
    if (!e)
        return;
    SetWaterfallName(e->texture, "");
    SetField(kTexture, "");
    Changed(false);
}

// Shows what the last solve found; it changes nothing in the track. Without a cache the counts are
// 0 and the problem list stays empty.
void CWaterfallDlg::UpdateStatus()
{
    const WaterfallEntry* e = Entry();
    if (!e)
        return;
    FallSetLabel(this, kCrestText, WaterfallCrestText(*e, track.waterfalls.GetWorldCells()));
    const CWaterfallSolutionCache* cache = hooks.solutions ? hooks.solutions() : nullptr;
    // The cache can hold fewer falls than the track, so the index is tested before it is used.
    const WaterfallSolution* solution =
        cache && index < cache->Count() ? &cache->Solutions()[std::size_t(index)] : nullptr;
    const int64_t total = cache ? cache->TotalVertices() : 0;
    // Errors count only for a fall that has streams.
    const bool withErrors = solution && solution->streamCount > 0 && solution->hasErrors;
    const int64_t vertices = solution ? solution->vertexCount : 0;
    FallSetLabel(this, kVertices, WaterfallVerticesText(withErrors, vertices, total));
    const int objects = hooks.loopingObjectSounds ? hooks.loopingObjectSounds() : 0;
    // Object sounds and falls are counted apart for the label, but the problem lines below get
    // their sum.
    const int falls = cache ? CountWaterfallLoopingSounds(track.waterfalls, cache->ErrorBits()) : 0;
    FallSetLabel(this, kLooping, WaterfallLoopingText(objects, falls));

    auto* list = platform::Control<QListWidget>(this, kProblems);
    list->clear();
    if (cache) {
        int widest = 0;
        const QFontMetrics metrics(list->font());
        for (const std::string& line : WaterfallProblemLines(track, index, *cache, objects + falls)) {
            list->addItem(platform::ToQString(line));
            widest = std::max(widest, metrics.horizontalAdvance(platform::ToQString(line)));
        }
        // The list grows to fit its longest line, up to a limit: a line of 600 pixels asks for
        // 608, one of 1200 only for 900.
        list->setMinimumWidth(std::min(widest + 8, 900));
    }
}

void CWaterfallDlg::CommitNames()
{
    WaterfallEntry* e = Entry();
    if (!e)
        return;
    // A field left as it was keeps its stored bytes, so a name without its
    // terminating zero is still reported.
    auto store = [this](WaterfallName& name, int id) {
        const std::string text = platform::AsciiUpper(FieldText(id));
        // The fields hold at most 15 characters, so a longer stored name is shown cut. Comparing
        // only its first 15 finds it unchanged.
        if (text != WaterfallNameText(name).substr(0, 15))
            SetWaterfallName(name, text);
    };
    store(e->sound, kSoundFile);
    store(e->texture, kTexture);
}

// Checks the texts without storing anything: the number read is dropped, and Apply reads the field
// again later. It stops at the first field that fails.
bool CWaterfallDlg::TypedNumbersRead(std::initializer_list<int> ids)
{
    // An empty field keeps its own rule and a number out of range is clamped;
    // only text that is no number at all is refused.
    platform::Ddx ddx(*this, true);
    for (int id : ids) {
        // Disabled fields are passed over, such as the crest height of a fall fed by a lake, as
        // their text will not be used.
        const auto* edit = platform::Control<QLineEdit>(this, id);
        if (!edit || !edit->isEnabled() || platform::TrimBlanks(FieldText(id)).empty())
            continue;
        double number = 0;
        if (!ddx.Float(id, number).Ok())
            return false;
    }
    return true;
}

// Checks every number before the first one is stored, so a refusal leaves the dialog open with
// nothing half committed. Then all the fields are committed, the names last.
void CWaterfallDlg::accept()
{
    if (!Entry()) {
        closing = true;
        QDialog::accept();
        return;
    }
    // Enter in the crest height or flow field commits that field only.
    for (int id : {int(kCrestHeight), int(kFlowSpeed)}) {
        const auto* edit = platform::Control<QLineEdit>(this, id);
        // The dialog stays open in this case, whether or not the text could be read.
        if (edit && edit->hasFocus()) {
            if (TypedNumbersRead({id}))
                Apply(id, true);
            return;
        }
    }
    if (!TypedNumbersRead({int(kCrestHeight), int(kFlowSpeed), int(kOpacity), int(kMist), int(kMistDepth),
                           int(kMistHeight), int(kRoughFrom), int(kSoundVolume)}))
        return;
    // Every field is read as typed: no refill between them.
    committingAll = true;
    // Another source would make Apply return at once, so the field is not even tried.
    if (Entry()->lake == 0)
        Apply(kCrestHeight, true);
    for (int id : {int(kFlowSpeed), int(kOpacity), int(kMist), int(kSoundVolume), int(kMistDepth),
                   int(kMistHeight), int(kRoughFrom)})
        Apply(id, true);
    CommitNames();
    committingAll = false;
    // Set before the dialog closes, so that a field losing the focus does not commit a second
    // time.
    closing = true;
    QDialog::accept();
}

// Puts the track back: a new fall is removed, an existing one is overwritten whole with the copy
// in saved, which undoes everything edited in the entry. Sounds and textures added to the track
// meanwhile are not taken out here.
void CWaterfallDlg::reject()
{
    closing = true;
    if (Entry()) {
        if (isNew)
            track.waterfalls.Remove(index);
        else
            *Entry() = saved;
    }
    // Runs after the entry was restored, so the view solves the old state again.
    if (hooks.refresh)
        hooks.refresh(true);
    QDialog::reject();
}
