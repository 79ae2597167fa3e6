#pragma once

// The windows of Write POD: the Incomplete Track dialog, the legacy fallback
// explanation, the engine-limit report, the save dialog with the omit choice,
// and the questions about the detail normal maps.

#include "platform/ui/Modal.h"
#include "pod/PodChecks.h"
#include "pod/WritePodChoice.h"

#include <QDialog>
#include <string>

class CTrackPOD;
class QPlainTextEdit;

// "Incomplete Track" (dialog 165): the completeness report; OK writes anyway.
class CIncompleteDlg : public QDialog, public platform::DialogInit
{
public:
    explicit CIncompleteDlg(QWidget* parent = nullptr);
    std::string text; // shown in edit 1122
    void OnInitDialog() override;
};

// "Legacy .RAW fallback" (dialog 246): what the omit choice would save.
class CPodFallbackDlg : public QDialog, public platform::DialogInit
{
public:
    CPodFallbackDlg(const WritePodChoice& choice, QWidget* parent = nullptr);
    int dontExplainAgain = 0; // check box 1373, read back on OK
    void OnInitDialog() override;
    void accept() override;

private:
    const WritePodChoice& choice;
};

// "Write POD - problems found" / "Write POD - warnings".
class CPodCheckReportDlg : public QDialog, public platform::DialogInit
{
public:
    static constexpr const char* kObjectName = "WritePodReport";
    CPodCheckReportDlg(const PodCheckReport& report, QWidget* parent = nullptr);
    void OnInitDialog() override;

private:
    const PodCheckReport& report;
};

// True to go on: without errors always (the dialog only informs), with
// errors only after "Write anyway", never with a problem the pod assembly
// refuses (no "Write anyway" then). No dialog for an empty report.
bool ShowPodCheckReport(QWidget* owner, const PodCheckReport& report);

// The pod's file name with the omit choice: 1 chosen (path holds it), 0 cancelled.
int ShowWritePodSaveDialog(QWidget* owner, std::string& path, WritePodChoice& choice,
                           const std::string& startFolder);

// Which detail normal map: 0 terrain, 1 water. 0 stop, 1 go on, 2 go on with
// the map resampled and replaced (the document is then modified).
int CheckDetailNormalForPod(CTrackPOD& track, QWidget* owner, int which);
