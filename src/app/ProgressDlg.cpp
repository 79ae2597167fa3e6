#include "app/ProgressDlg.h"

#include "app/BuiltInResources.h"
#include "app/ProgramSettings.h"
#include "art/LegacyRawRebuild.h"
#include "pod/PodWriter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiPrompts.h"
#include "track/TrackPOD.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

namespace {
const QString kProgressTitle = QStringLiteral("Just a sec...");
}

namespace {

// The error text of operations 6..8 is shown in a box; it stays within the size it always had.
void KeepErrorTextBounded(std::string& text)
{
    if (text.size() > CProgressDlg::kErrorTextCapacity - 1)
        text.resize(CProgressDlg::kErrorTextCapacity - 1);
}

bool LoadBinaryWork(CProgressDlg& d)
{
    return d.BeginStep("Loading file...") && d.track->LoadBinary(d.path);
}

bool LoadPodWork(CProgressDlg& d)
{
    if (!d.BeginStep("Loading POD..."))
        return false;
    const bool ok = d.track->Load(d.path, d.podTrackNumber);
    // The pod readers' messages come out as the operation's own notices,
    // shown once the dialog has closed; load warnings stay with the track.
    for (const LoadNotice& notice : d.track->loadNotices)
        d.AddNotice(notice.caption, notice.text, notice.warning ? platform::MB_ICONWARNING : platform::MB_ICONINFORMATION);
    return ok;
}

bool SaveWork(CProgressDlg& d)
{
    return d.BeginStep("Saving file...") && d.track->Save(d.path);
}

bool LoadTexturesWork(CProgressDlg& d)
{
    if (!d.BeginStep("Loading Art..."))
        return false;
    d.errorText.clear();
    const bool ok = d.track->LoadTextures(d.ArtFolder(), d.errorText);
    KeepErrorTextBounded(d.errorText);
    return ok;
}

bool LoadModelsWork(CProgressDlg& d)
{
    if (!d.BeginStep("Loading Models..."))
        return false;
    d.errorText.clear();
    const bool ok = d.track->LoadModels(d.ModelsFolder(), d.ArtFolder(), d.errorText);
    KeepErrorTextBounded(d.errorText);
    return ok;
}

bool ReloadModelTexturesWork(CProgressDlg& d)
{
    if (!d.BeginStep("Loading Model Art..."))
        return false;
    d.errorText.clear();
    const bool ok = d.track->ReloadModelTextures(d.ArtFolder(), d.errorText);
    KeepErrorTextBounded(d.errorText);
    return ok;
}

bool BuildPaletteWork(CProgressDlg& d)
{
    if (!d.BeginStep("Building palette..."))
        return false;
    // The builder gives a colour table (B, G, R, 0); the dialog hands out R, G, B, flags.
    std::array<uint8_t, 256 * 4> table{};
    if (!d.track->BuildOptimizedPalette(table, d.ArtFolder()))
        return false;
    for (int i = 0; i < 256; ++i) {
        d.palette[i * 4] = table[i * 4 + 2];
        d.palette[i * 4 + 1] = table[i * 4 + 1];
        d.palette[i * 4 + 2] = table[i * 4];
        d.palette[i * 4 + 3] = table[i * 4 + 3];
    }
    return true;
}

bool WritePodWork(CProgressDlg& d)
{
    // The game reads only the legacy .RAW copies of HD art: bring them up to
    // date first, unless the user keeps HD art only.
    if (!d.KeepHdArtOnly()) {
        if (!d.BeginStep("Updating HD textures..."))
            return false;
        const std::atomic<bool>& cancel = d.CancelFlag();
        RebuildLegacyRawCopies(d.track, d.ArtFolder(), nullptr, [&cancel] { return cancel.load(); });
    }
    if (d.CancelFlag().load())
        return false;
    PodWriteOptions options;
    options.artFolder = d.ArtFolder();
    options.defaultFogMap = DefaultFogMap();
    options.date = LocalVegetationDate();
    PodWriteResult result;
    const bool ok = WriteTrackPod(*d.track, d.path, options, result);
    d.podOutcome.written = result.written;
    d.podOutcome.refused = result.Refused();
    d.podOutcome.errorCode = result.errorCode;
    d.podOutcome.trackChanged = result.trackChanged;
    // The notices are shown by the user-interface thread once the dialog has closed.
    for (LoadNotice& notice : result.notices)
        d.AddNotice(std::move(notice.caption), std::move(notice.text),
                    notice.warning ? platform::MB_ICONEXCLAMATION : platform::MB_ICONSTOP);
    return ok;
}

} // namespace

std::map<int, ProgressWork>& ProgressOperations()
{
    // 4 and 5 are listed without work: they run an empty worker and fail.
    static std::map<int, ProgressWork> table{
        {kOpLoadBinary, LoadBinaryWork},
        {kOpSave, SaveWork},
        {kOpLoadPod, LoadPodWork},
        {kOpWritePod, WritePodWork},
        {4, ProgressWork()},
        {5, ProgressWork()},
        {kOpLoadTextures, LoadTexturesWork},
        {kOpLoadModels, LoadModelsWork},
        {kOpReloadModelTextures, ReloadModelTexturesWork},
        {kOpBuildPalette, BuildPaletteWork},
    };
    return table;
}

int& ProgressModalCount()
{
    static int count = 0;
    return count;
}

void ShowProgressNotices(const std::vector<ProgressNotice>& notices, QWidget* owner)
{
    for (const ProgressNotice& notice : notices)
        platform::ShowMessage(owner, notice.text, notice.caption, platform::MB_OK | notice.icon);
}

CProgressDlg::CProgressDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName(QString::number(kProgressDialogId));
    setWindowTitle(kProgressTitle);
    setModal(true);

    bar = new QProgressBar(this);
    platform::SetControlId(bar, IDC_PROGRESS_BAR);
    bar->setTextVisible(false);
    bar->setMinimumWidth(240);
    text = new QLabel(this);
    platform::SetControlId(text, IDC_PROGRESS_TEXT);
    text->hide();
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    platform::SetControlId(cancelButton, IDC_PROGRESS_CANCEL);
    cancelButton->setAutoDefault(false);
    cancelButton->hide();
    QObject::connect(cancelButton, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addWidget(text);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
}

CProgressDlg::~CProgressDlg()
{
    JoinWorker();
    if (track && track->GetProgressSink() == this) {
        track->SetProgressSink(nullptr);
        track->SetCancelFlag(nullptr);
    }
}

int CProgressDlg::DoModal()
{
    OnInitDialog();
    ++ProgressModalCount();
    exec();
    // The loop can also end early (the application quitting, the dialog
    // hidden): go on handling the worker's messages until its done message,
    // so that the join below never waits on a worker blocked in a send.
    while (!ending)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    --ProgressModalCount();
    // The done message is the worker's last act, so this returns at once.
    JoinWorker();
    return endResult;
}

std::vector<ProgressNotice> CProgressDlg::Notices() const
{
    std::lock_guard lock(noticesMutex);
    return notices;
}

bool CProgressDlg::BeginStep(const char* caption)
{
    if (cancelRequested.load())
        return false;
    platform::SendMsg(this, platform::WM_PROGRESS, kProgressCaption,
                      reinterpret_cast<std::intptr_t>(caption));
    return true;
}

void CProgressDlg::AddNotice(std::string caption, std::string text, unsigned icon)
{
    std::lock_guard lock(noticesMutex);
    notices.push_back({std::move(caption), std::move(text), icon});
}

void CProgressDlg::OnInitDialog()
{
    JoinWorker();
    bar->setRange(0, 100);
    bar->setValue(0);
    {
        std::lock_guard lock(noticesMutex);
        notices.clear();
        podOutcome = PodOutcome{};
    }
    cancelRequested = false;
    ending = false;
    endResult = -1;
    // Every run starts as a fresh dialog would.
    setWindowTitle(kProgressTitle);
    text->clear();
    // The worker works with the folders as they are now; nothing changes them while the dialog is up.
    artFolder = Settings().artFolder;
    modelsFolder = Settings().modelsFolder;
    keepHdArtOnly = Settings().keepHdArtOnly != 0;

    if (!track) {
        platform::PostMsg(this, platform::WM_PROGRESS, kProgressDone, -1);
        return;
    }
    track->SetProgressSink(this);
    track->SetCancelFlag(&cancelRequested);
    const auto& table = ProgressOperations();
    const auto found = table.find(operation);
    if (found == table.end()) {
        platform::PostMsg(this, platform::WM_PROGRESS, kProgressDone, -1);
        return;
    }
    work = found->second;
    try {
        worker = std::thread([this] { ProgressWorker(); });
    } catch (const std::system_error&) {
        platform::PostMsg(this, platform::WM_PROGRESS, kProgressDone, -1);
    }
}

void CProgressDlg::ProgressWorker()
{
    bool ok = false;
    try {
        if (work && !cancelRequested.load())
            ok = work(*this);
    } catch (...) {
        // Out of memory and the like: the operation failed; nothing may leave the thread.
        ok = false;
    }
    platform::PostMsg(this, platform::WM_PROGRESS, kProgressDone, ok ? 0 : -1);
}

void CProgressDlg::JoinWorker()
{
    if (worker.joinable())
        worker.join();
}

void CProgressDlg::OnCancel()
{
    // The sink goes quiet from here on (it checks the flag), so no more
    // progress arrives; the track's own pointer to it is cleared with the done
    // message, once the worker no longer reads it.
    cancelRequested.store(true);
}

std::intptr_t CProgressDlg::OnProgressMessage(int code, std::intptr_t value)
{
    switch (code) {
    case kProgressDone:
        if (track) {
            track->SetProgressSink(nullptr);
            track->SetCancelFlag(nullptr);
        }
        ending = true;
        // A Cancel ends the run as failed, except after a save or a pod write
        // that has already put its file in place: that write is done, and
        // calling it failed would have the caller undo what the file now holds.
        if ((operation == kOpSave || (operation == kOpWritePod && podOutcome.written)) && value == 0)
            endResult = 0;
        else
            endResult = cancelRequested.load() ? -1 : static_cast<int>(value);
        done(endResult);
        break;
    case kProgressRange:
        // The control's range is 16 bits wide.
        bar->setRange(0, static_cast<int>(value & 0xFFFF));
        break;
    case kProgressPos:
        bar->setValue(std::clamp(static_cast<int>(value), bar->minimum(), bar->maximum()));
        break;
    case kProgressStep:
        bar->setValue(std::clamp(bar->value() + 1, bar->minimum(), bar->maximum()));
        break;
    case kProgressText:
        if (value)
            text->setText(QString::fromUtf8(reinterpret_cast<const char*>(value)));
        break;
    case kProgressCaption:
        if (value)
            setWindowTitle(QString::fromUtf8(reinterpret_cast<const char*>(value)));
        break;
    default:
        break;
    }
    return 0;
}

std::intptr_t CProgressDlg::OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam)
{
    if (msg == platform::WM_PROGRESS)
        return OnProgressMessage(static_cast<int>(wParam), lParam);
    return 0;
}

void CProgressDlg::SetRange(int, int maximum)
{
    if (!cancelRequested.load())
        platform::SendMsg(this, platform::WM_PROGRESS, kProgressRange, maximum);
}

void CProgressDlg::SetPos(int position)
{
    if (!cancelRequested.load())
        platform::PostMsg(this, platform::WM_PROGRESS, kProgressPos, position);
}

void CProgressDlg::SetText(const std::string& value)
{
    if (!cancelRequested.load())
        platform::SendMsg(this, platform::WM_PROGRESS, kProgressText,
                          reinterpret_cast<std::intptr_t>(value.c_str()));
}

void CProgressDlg::SetCaption(const std::string& value)
{
    if (!cancelRequested.load())
        platform::SendMsg(this, platform::WM_PROGRESS, kProgressCaption,
                          reinterpret_cast<std::intptr_t>(value.c_str()));
}

bool CProgressDlg::Cancelled() const
{
    return cancelRequested.load();
}

bool CProgressDlg::event(QEvent* e)
{
    if (platform::DispatchMessageEvent(e, *this))
        return true;
    return QDialog::event(e);
}

void CProgressDlg::reject()
{
    OnCancel();
}

void CProgressDlg::done(int result)
{
    // Only the worker's done message ends the loop: the worker must have let go of the track.
    if (!ending)
        return;
    QDialog::done(result);
}
