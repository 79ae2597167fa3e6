#pragma once

// The small modal dialog behind every long operation on the track. The caller
// sets the operation and its arguments and runs the dialog; a worker thread
// carries the operation out and has the track to itself while the dialog's
// loop runs. The worker reports through the dialog's progress sink (the bar's
// range and the caption are sent, positions and the final result posted) and
// never opens a window: what it has to tell the user comes back as notices
// the caller shows after the dialog has closed.

#include "platform/ProgressSink.h"
#include "platform/ui/Messages.h"

#include <QDialog>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CTrackPOD;
class QLabel;
class QProgressBar;
class QPushButton;

// The operation codes.
enum ProgressOp : int
{
    kOpLoadBinary = 0,
    kOpSave = 1,
    kOpLoadPod = 2,
    kOpWritePod = 3,
    kOpLoadTextures = 6,
    kOpLoadModels = 7,
    kOpReloadModelTextures = 8,
    kOpBuildPalette = 9,
};

inline constexpr int kProgressDialogId = 178;
inline constexpr int IDC_PROGRESS_BAR = 1147;
inline constexpr int IDC_PROGRESS_TEXT = 1148;
inline constexpr int IDC_PROGRESS_CANCEL = 1149;

// WM_PROGRESS codes (wParam).
enum ProgressCode : int
{
    kProgressDone = 0,
    kProgressRange = 1,
    kProgressPos = 2,
    kProgressStep = 3,
    kProgressText = 4,
    kProgressCaption = 5,
};

// Something an operation has to tell the user.
struct ProgressNotice
{
    std::string caption;
    std::string text;
    unsigned icon = 0; // MB_ICON*
};

class CProgressDlg;

// The work of one operation, run on the worker thread; true for success.
// It calls BeginStep before each of its steps.
using ProgressWork = std::function<bool(CProgressDlg& dialog)>;

// The operations by code. A code listed without work runs an empty worker and
// fails; a code not listed fails at once.
std::map<int, ProgressWork>& ProgressOperations();

// The number of progress dialogs in their modal loop right now. The autosave
// waits and the view draws nothing from the track while it is above 0.
int& ProgressModalCount();

// Shows the notices in order, each in its own box.
void ShowProgressNotices(const std::vector<ProgressNotice>& notices, QWidget* owner);

class CProgressDlg : public QDialog, public platform::MessageTarget, public platform::ProgressSink
{
public:
    static constexpr std::size_t kErrorTextCapacity = 4096;

    explicit CProgressDlg(QWidget* owner = nullptr);
    ~CProgressDlg() override;

    // Runs the operation: 0 when it succeeded, -1 when it failed or was cancelled
    // (a save or a pod write whose file is already in place counts as succeeded).
    int DoModal();

    // Set by the caller before DoModal.
    int operation = kOpLoadBinary;
    CTrackPOD* track = nullptr;
    std::string path;
    int podTrackNumber = 0;

    // Outputs: the palette of operation 9 (R, G, B, flags per entry) and the
    // failure list of operations 6..8.
    std::array<uint8_t, 256 * 4> palette{};
    std::string errorText;
    // Operation 3: whether the pod file is in place, the pod error code
    // (1 below 0 ft, 2 span too large) and whether the build changed the track.
    struct PodOutcome
    {
        bool written = false;
        // Refused with a notice that says why.
        bool refused = false;
        int errorCode = 0;
        bool trackChanged = false;
    } podOutcome;

    // The notices of the last run, in order.
    std::vector<ProgressNotice> Notices() const;

    // For the worker's operations.
    // Checks the cancel request and sends the step's caption; false when the
    // user asked to stop.
    bool BeginStep(const char* caption);
    void AddNotice(std::string caption, std::string text, unsigned icon);
    const std::string& ArtFolder() const { return artFolder; }
    const std::string& ModelsFolder() const { return modelsFolder; }
    bool KeepHdArtOnly() const { return keepHdArtOnly; }
    const std::atomic<bool>& CancelFlag() const { return cancelRequested; }

    // Sets up the bar and starts the worker (DoModal calls it).
    void OnInitDialog();
    // Esc, the hidden Cancel button, closing the window: asks the worker to
    // stop; the dialog stays until the worker's done message.
    void OnCancel();
    std::intptr_t OnProgressMessage(int code, std::intptr_t value);

    // platform::MessageTarget
    std::intptr_t OnMessage(unsigned msg, std::intptr_t wParam, std::intptr_t lParam) override;

    // platform::ProgressSink, called by the track's operations on the worker.
    void SetRange(int minimum, int maximum) override;
    void SetPos(int position) override;
    void SetText(const std::string& text) override;
    void SetCaption(const std::string& text) override;
    bool Cancelled() const override;

    QProgressBar* Bar() const { return bar; }

protected:
    bool event(QEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    void ProgressWorker();
    void JoinWorker();

    QProgressBar* bar = nullptr;
    QLabel* text = nullptr;
    QPushButton* cancelButton = nullptr;
    std::thread worker;
    ProgressWork work;
    std::atomic<bool> cancelRequested{false};
    bool ending = false; // the done message arrived: the loop may end
    int endResult = -1;  // what the done message ended the run with
    std::string artFolder;
    std::string modelsFolder;
    bool keepHdArtOnly = false;
    mutable std::mutex noticesMutex;
    std::vector<ProgressNotice> notices;
};
