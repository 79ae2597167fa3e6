/*
 * Builds the dialogs shown while a POD file is written and turns the user's answers into plain
 * return values. Each dialog class creates and lays out its controls in the constructor, tags them
 * with numeric ids, and fills them in OnInitDialog by looking up those same ids. The free
 * functions wrap this for the caller: one shows the check report, one asks for the file name and
 * the omit choice, and one checks a detail normal map and may replace it in the track. Their
 * return values tell the caller whether to go on.
 */
#include "pod/ui/WritePodDialogs.h"

#include "art/ImageDecode.h"
#include "art/ImageWriters.h"
#include "platform/Paths.h"
#include "platform/WinCodes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackPOD.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// These ids tie a constructor to its OnInitDialog: a control tagged with one id but looked up by
// another would stay blank, since the lookups skip a missing control. kWriteAnyway does double
// duty as the button's id and the dialog's result code.
enum : int
{
    kIncompleteText = 1122,
    kFallbackFigures = 1371,
    kFallbackDontExplain = 1373,
    kFallbackText = 1374,
    kReportSummary = 100,
    kReportText = 101,
    kWriteAnyway = 6,
    kOmitCheck = 2001,
};

// Dialog units of the design's templates in pixels of the dialog's font.
QSize DialogUnits(const QWidget* widget, int x, int y)
{
    // The template units are a quarter of the average character width and an eighth of the font
    // height. With an average of 6 and a height of 16, 172 x 136 units become 258 x 272 pixels.
    // Multiplying before dividing keeps the fraction until the end.
    const QFontMetrics metrics(widget->font());
    const int average = std::max(1, metrics.averageCharWidth());
    return QSize(x * average / 4, y * metrics.height() / 8);
}

QPushButton* Button(QWidget* parent, int id, const char* text)
{
    auto* button = new QPushButton(text, parent);
    platform::SetControlId(button, id);
    return button;
}

} // namespace

// The text box is still empty here. The caller sets the public text member after construction, and
// OnInitDialog copies it into the box, so it has to be set before that runs.
CIncompleteDlg::CIncompleteDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("165");
    setWindowTitle("Incomplete Track");
    auto* edit = new QPlainTextEdit(this);
    platform::SetControlId(edit, kIncompleteText);
    edit->setReadOnly(true);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("The following errors were detected:", this));
    // The stretch factor of 1 gives spare height to the report, so the labels and buttons keep
    // their size when the window grows.
    layout->addWidget(edit, 1);
    layout->addWidget(
        new QLabel("Click OK to create the POD file anyway.\nIt may not function correctly in MTM.", this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(DialogUnits(this, 172, 136));
}

void CIncompleteDlg::OnInitDialog()
{
    if (auto* edit = platform::Control<QPlainTextEdit>(this, kIncompleteText))
        edit->setPlainText(platform::ToQString(text));
}

// The choice is held by reference and read again in OnInitDialog, so the caller's object must
// outlive the dialog.
CPodFallbackDlg::CPodFallbackDlg(const WritePodChoice& c, QWidget* parent) : QDialog(parent), choice(c)
{
    setObjectName("246");
    setWindowTitle("Legacy .RAW fallback");
    auto* figures = new QLabel(this);
    platform::SetControlId(figures, kFallbackFigures);
    figures->setWordWrap(true);
    auto* text = new QLabel(this);
    platform::SetControlId(text, kFallbackText);
    text->setWordWrap(true);
    // A QLabel otherwise guesses whether its text is rich text; this shows the explanation
    // literally, whatever characters it contains.
    text->setTextFormat(Qt::PlainText);
    auto* check = new QCheckBox("Don't explain this again", this);
    platform::SetControlId(check, kFallbackDontExplain);
    auto [ok, cancel] = platform::MakeOkCancelButtons(this, QStringLiteral("Continue"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(figures);
    // The explanation's label grows with its text, as the design measures it.
    layout->addWidget(text, 1);
    layout->addWidget(check);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(DialogUnits(this, 320, 168));
}

// Fills the labels from the choice as it stands now, not as it was at construction. A value the
// caller put in dontExplainAgain beforehand becomes the initial tick.
void CPodFallbackDlg::OnInitDialog()
{
    if (auto* label = platform::Control<QLabel>(this, kFallbackFigures))
        label->setText(platform::ToQString(FormatFallbackExplanation(choice)));
    if (auto* label = platform::Control<QLabel>(this, kFallbackText)) {
        QString text = platform::ToQString(kFallbackExplanationText);
        // The explanation may carry Windows line ends; Qt wants a bare newline, and a leftover
        // carriage return could show up as a stray character.
        text.replace("\r\n", "\n");
        label->setText(text);
    }
    if (auto* check = platform::Control<QCheckBox>(this, kFallbackDontExplain))
        check->setChecked(dontExplainAgain != 0);
    // Must come after the labels have their text, because the size needed depends on it.
    platform::GrowToFitText(*this);
}

// Reads the tick back before the base class closes the dialog. Rejecting does not pass through
// here, so dontExplainAgain then keeps the value it had.
void CPodFallbackDlg::accept()
{
    if (auto* check = platform::Control<QCheckBox>(this, kFallbackDontExplain))
        dontExplainAgain = check->isChecked() ? 1 : 0;
    QDialog::accept();
}

// The buttons depend on the report: errors without refusals give Write anyway and Cancel, errors
// with refusals give Cancel alone, and a report without errors gives Continue. The report is held
// by reference and must outlive the dialog.
CPodCheckReportDlg::CPodCheckReportDlg(const PodCheckReport& r, QWidget* parent) : QDialog(parent), report(r)
{
    setObjectName(kObjectName);
    const bool errors = report.errorCount > 0;
    setWindowTitle(platform::ToQString(PodCheckCaption(report)));
    auto* summary = new QLabel(this);
    platform::SetControlId(summary, kReportSummary);
    summary->setWordWrap(true);
    auto* edit = new QPlainTextEdit(this);
    platform::SetControlId(edit, kReportText);
    edit->setReadOnly(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (errors) {
        // What the pod assembly refuses cannot be written anyway: the only
        // way is back to the track.
        if (report.refusalCount == 0) {
            auto* anyway = Button(this, kWriteAnyway, "Write anyway");
            // Closes with a code of its own, distinct from Qt's accepted (1) and rejected (0), so
            // that ShowPodCheckReport can recognise this explicit consent.
            connect(anyway, &QPushButton::clicked, this, [this] { done(kWriteAnyway); });
            buttons->addWidget(anyway);
        }
        auto* cancel = Button(this, platform::IDCANCEL, "Cancel");
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // Pressing Enter on a report with errors therefore goes back to the track instead of
        // writing.
        cancel->setDefault(true);
        buttons->addWidget(cancel);
    } else {
        auto* proceed = Button(this, platform::IDOK, "Continue");
        connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
        proceed->setDefault(true);
        buttons->addWidget(proceed);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(edit, 1);
    layout->addLayout(buttons);
    resize(DialogUnits(this, 360, 230));
}

void CPodCheckReportDlg::OnInitDialog()
{
    if (auto* label = platform::Control<QLabel>(this, kReportSummary))
        label->setText(platform::ToQString(PodCheckSummary(report)));
    if (auto* edit = platform::Control<QPlainTextEdit>(this, kReportText)) {
        QString text = platform::ToQString(FormatPodCheckReport(report));
        text.replace("\r\n", "\n");
        edit->setPlainText(text);
    }
    // Picks the same button the constructor made the default. The id has to follow the same
    // errorCount test, or the lookup would find no button.
    const int focus = report.errorCount > 0 ? platform::IDCANCEL : platform::IDOK;
    if (auto* button = platform::Control<QPushButton>(this, focus))
        button->setFocus();
}

bool ShowPodCheckReport(QWidget* owner, const PodCheckReport& report)
{
    // An empty report counts as consent, so callers need no test of their own.
    if (report.Empty())
        return true;
    CPodCheckReportDlg dialog(report, owner);
    const int result = platform::RunModal(dialog);
    // Tested after the dialog has run, so the user still sees the refusals, and before the other
    // result, so no button can override them.
    if (report.refusalCount > 0)
        return false;
    // With 3 errors and no refusals only Write anyway gives true. With warnings alone the result
    // is true however the dialog was closed.
    return report.errorCount == 0 || result == kWriteAnyway;
}

// On entry path supplies the suggested name. Both path and choice stay untouched when the user
// cancels or the name comes back empty.
int ShowWritePodSaveDialog(QWidget* owner, std::string& path, WritePodChoice& choice,
                           const std::string& startFolder)
{
    platform::FileDialogRequest request;
    request.title = "Write POD file";
    request.filter = "POD files (*.pod)|*.pod||";
    request.defaultExtension = "pod";
    request.startFolder = startFolder;
    request.fileName = path;
    request.flags = platform::OFN_OVERWRITEPROMPT | platform::OFN_HIDEREADONLY | platform::OFN_NOCHANGEDIR;
    platform::FileDialogCheckBox box;
    box.id = kOmitCheck;
    box.label = FormatOmitCheckLabel(choice);
    // A disabled fallback shows as ticked and greyed. The box can be changed only when the
    // fallback is in use and at least one byte is at stake.
    box.checked = choice.disabled || choice.omit;
    box.enabled = !choice.disabled && choice.fallbackBytes >= 1;
    request.checkBox = box;
    if (!platform::SaveFileDialog(owner, request) || request.fileName.empty())
        return 0;
    // Holds the path to kMaxPath - 1 characters, which leaves room for a terminator within
    // kMaxPath.
    path = request.fileName.substr(0, platform::kMaxPath - 1);
    // When the fallback is disabled the tick was forced above, so copying it back would overwrite
    // the user's stored omit choice.
    if (!choice.disabled && request.checkBox)
        choice.omit = request.checkBox->checked;
    return 1;
}

// Works on the terrain map for which 0 and on the water map for any other value. The map is
// changed only on the path that returns 2.
int CheckDetailNormalForPod(CTrackPOD& track, QWidget* owner, int which)
{
    TaggedBlob& map = which == 0 ? track.terrainDetailNormalMap : track.waterDetailNormalMap;
    const char* kind = which == 0 ? "terrain" : "water";
    const std::string caption = which == 0 ? "Terrain Detail Normal" : "Water Detail Normal";
    // Without a map there is nothing to ask about, so writing goes on.
    if (!map.blob)
        return 1;
    // The name handed to the image functions is built from the stored tag: a terrain map with an
    // empty tag is probed as "_DTL.PNG".
    const std::string extension = map.tag.empty() ? ".PNG" : map.tag;
    const std::string probe = std::string(which == 0 ? "_DTL" : "_WDTL") + extension;
    char text[768];
    // Captures the buffer by reference, so each caller must format its message into text first.
    // Anything but OK means stop.
    auto askOkCancel = [&]() {
        return platform::ShowMessage(owner, text, caption,
                                     platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION) == platform::IDOK
                   ? 1
                   : 0;
    };
    int width = 0;
    int height = 0;
    std::string error;
    if (!GetImageSize(*map.blob, probe, width, height, error)) {
        // An unreadable size does not block the write; the user decides. The error is cut to 255
        // characters so that the closing question still fits the buffer.
        std::snprintf(
            text, sizeof text,
            "Ormel could not read the size of the %s detail normal (%s).\n\nIf the engine cannot read it "
            "either, it will use its generated map instead.\n\nWrite the pod anyway?",
            kind, error.substr(0, 255).c_str());
        return askOkCancel();
    }
    switch (ClassifyHdTextureSize(width, height)) {
    case kHdSizeUsable:
        return 1;
    case kHdSizeTooLarge: {
        const std::string budget = FormatDetailMapBudget(2048, 2048);
        std::snprintf(
            text, sizeof text,
            "The %s detail normal is %dx%d. The engine refuses anything over %d and uses its generated map "
            "instead, so as it stands it would have no effect in game.\n\n%s %dx%d is the recommended "
            "size.\n\nYes: resample it to %dx%d now (stored as PNG) and write.\nNo: write it as it "
            "is.\nCancel: write nothing.",
            kind, width, height, 2048, budget.c_str(), 256, 256, 2048, 2048);
        const int answer = platform::ShowMessage(owner, text, caption,
                                                 platform::MB_YESNOCANCEL | platform::MB_ICONEXCLAMATION);
        if (answer == platform::IDNO)
            return 1;
        // Cancel and any other way of closing the question both stop the write.
        if (answer != platform::IDYES)
            return 0;
        platform::WaitCursor wait;
        std::string buildError;
        platform::Blob png = BuildDetailMapPng(*map.blob, probe, 2048, buildError);
        // If resampling fails the track keeps its old map and the write stops, instead of going on
        // with a map the user asked to replace.
        if (!png) {
            platform::ShowMessage(owner, buildError, caption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
            return 0;
        }
        if (which == 0)
            track.SetTerrainDetailNormal(std::move(png), ".PNG");
        else
            track.SetWaterDetailNormal(std::move(png), ".PNG");
        // Distinct from 1 so that the caller learns the track now holds a different map.
        return 2;
    }
    case kHdSizeTooSmall:
        std::snprintf(
            text, sizeof text,
            "The %s detail normal is only %dx%d. The engine expects at least %d.\n\nWrite the pod anyway?",
            kind, width, height, 32);
        return askOkCancel();
    // Takes the classes not named above; the map is left as it is and the user only confirms.
    default:
        std::snprintf(
            text, sizeof text,
            "The %s detail normal is %dx%d, which is not a square power of two.\n\nIt will still tile, but "
            "it mips less cleanly and the engine notes it in its log. %dx%d is the recommended size.\n\n"
            "Write the pod anyway?",
            kind, width, height, 256, 256);
        return askOkCancel();
    }
}
