/*
 * Runs the program from start to end: it builds the document and the main frame, routes the File
 * and About commands, opens tracks and moves the camera while the event loop is idle. InitInstance
 * must come before the commands are of use, since it creates the document and frame; without a
 * document, New and Open do nothing. The New commands all end in RunFileNew, which hands the kind
 * of track over through the shared PendingNewTrack.
 */
#include "app/OrmelApp.h"

#include "app/AboutDlg.h"
#include "app/FileAssociation.h"
#include "app/OrmelDoc.h"
#include "app/OrmelFrame.h"
#include "app/ProgramSettings.h"
#include "platform/Clock.h"
#include "platform/CrtRand.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Printing.h"
#include "platform/ui/UiPrompts.h"
#include "view/OrmelView.h"

#include <QApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#ifndef ORMEL_VERSION_MAJOR
// The four defaults hang on the first name alone: a build that defines ORMEL_VERSION_MAJOR has to
// define the other three too.
#define ORMEL_VERSION_MAJOR 1
#define ORMEL_VERSION_MINOR 0
#define ORMEL_VERSION_PATCH 0
#define ORMEL_VERSION_TWEAK 0
#endif

namespace {
// Points to the application object without owning it; set by the constructor and cleared by the
// destructor of the same object.
COrmelApp* runningApp = nullptr;
}

COrmelApp* TheApp()
{
    return runningApp;
}

// Unpacks the command's place in its range, counted from 0: the grid mode changes with each
// command, the height class every three, and the world grows from place 6 on. Place 4 gives mode
// 2, class 1 and 256 cells; place 7 gives mode 2, class 2 and 512. A command outside the range
// keeps the defaults.
NewTrackChoice NewTrackChoiceForVersion6Command(int command)
{
    NewTrackChoice choice;
    if (command < ID_FILE_NEW_V6_FIRST || command > ID_FILE_NEW_V6_LAST)
        return choice;
    const int i = command - ID_FILE_NEW_V6_FIRST;
    choice.gridMode = 1 + i % 3;
    choice.heightClass = (i / 3) % 2 == 1 ? 1 : 2;
    choice.worldCells = i >= 6 ? 512 : 256;
    return choice;
}

NewTrackChoice NewTrackChoiceForClassicCommand(int command)
{
    NewTrackChoice choice;
    // Only the grid mode is set; the subtraction turns 33214 into mode 1. Other commands keep the
    // defaults.
    if (command >= ID_FILE_NEW_CLASSIC_FIRST && command <= ID_FILE_NEW_CLASSIC_LAST)
        choice.gridMode = command - 33213;
    return choice;
}

std::string FormatAboutVersion(const std::array<std::uint16_t, 4>& v, const std::string& buildDate)
{
    char text[160];
    if (v[3] < 1)
        std::snprintf(text, sizeof text, "Ormel Version %d.%d.%d Build (%s)", v[0], v[1], v[2],
                      buildDate.c_str());
    else
        std::snprintf(text, sizeof text, "Ormel Version %d.%d.%d Build %d (%s)", v[0], v[1], v[2], v[3],
                      buildDate.c_str());
    return text;
}

COrmelApp::COrmelApp(AppServices services) : services(std::move(services))
{
    runningApp = this;
    // With an interval of 0 the timer fires whenever the event loop has nothing else to do. It
    // stops once OnIdle returns false, and the flight-key handler set in InitInstance starts it
    // again.
    idleTimer.setInterval(0);
    QObject::connect(&idleTimer, &QTimer::timeout, this, [this] {
        if (!OnIdle())
            idleTimer.stop();
    });
    OnCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    OnCommandRange(ID_FILE_NEW_CLASSIC_FIRST, ID_FILE_NEW_CLASSIC_LAST,
                   [this](int id) { OnFileNewClassic(id); });
    OnCommandRange(ID_FILE_NEW_V6_FIRST, ID_FILE_NEW_V6_LAST, [this](int id) { OnFileNewVersion6(id); });
    OnUpdateRange(ID_FILE_NEW_V6_FIRST, ID_FILE_NEW_V6_LAST, [](platform::CmdUi& ui) { ui.Enable(true); });
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    OnCommand(ID_FILE_PRINT_SETUP, [this] { platform::RunPrintSetup(frame.get()); });
    OnCommandRange(RecentFileList::kFirstCommand, RecentFileList::kFirstCommand + RecentFileList::kSize - 1,
                   [this](int id) {
                       const int index = id - RecentFileList::kFirstCommand;
                       if (index >= static_cast<int>(recent.Entries().size()))
                           return;
                       // A copy, because the list can change during the opening while the path is
                       // still needed.
                       const std::string path = recent.Entries()[static_cast<std::size_t>(index)];
                       // A file is dropped from the list only when it could not be opened,
                       // not when the user kept the current track.
                       bool keptCurrent = false;
                       if (!document || document->OpenDocumentFile(path, &keptCurrent) || keptCurrent)
                           return;
                       // A save at the prompt may have moved the entries: drop the path, not the place.
                       const auto& entries = recent.Entries();
                       const auto found = std::find(entries.begin(), entries.end(), path);
                       if (found != entries.end())
                           recent.Remove(static_cast<int>(found - entries.begin()));
                   });
}

// The timer stops first so that no idle step meets a frame on its way out; the frame goes before
// the document, to which it was given a reference.
COrmelApp::~COrmelApp()
{
    idleTimer.stop();
    frame.reset();
    document.reset();
    if (runningApp == this)
        runningApp = nullptr;
}

bool COrmelApp::InitInstance(const std::vector<std::string>& args)
{
    version = {ORMEL_VERSION_MAJOR, ORMEL_VERSION_MINOR, ORMEL_VERSION_PATCH, ORMEL_VERSION_TWEAK};
    // The program ends with its main window alone (File > Exit or its close
    // ends the event loop): a message box closed from its title bar while the
    // main window is not yet shown is answered as Esc answers it, and the
    // program goes on.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    if (services.recentFiles)
        recent.Load(*services.recentFiles);
    if (services.registerFileAssociation) {
        const auto dataHome = UserDataHome();
        // The desktop reads associations from its caches: refresh them when the tools are there.
        if (RegisterFileAssociation(dataHome, services.programPath)) {
            QProcess::startDetached("update-mime-database",
                                    {QString::fromStdString((dataHome / "mime").string())});
            QProcess::startDetached("update-desktop-database",
                                    {QString::fromStdString((dataHome / "applications").string())});
        }
    }
    if (services.settings)
        Settings().Load(*services.settings);
    // The patterns file path is never stored: each start begins with the default.
    Settings().patternsFilePath = DefaultPatternsPath(services.dataFolder, Settings().patternsFilePath);

    document = std::make_unique<COrmelDoc>();
    frame = std::make_unique<COrmelFrame>(*this, *document);
    document->SetOwnerWindow(frame.get());
    // The callbacks are set before the first track is opened, so that a call made during that
    // opening is not missed.
    document->onTitleChanged = [this] {
        if (frame)
            frame->OnUpdateFrameTitle();
    };
    document->onRecentFile = [this](const std::string& path) { recent.Add(path); };
    frame->PreCreateWindow();
    if (!frame->OnCreate())
        return false;
    if (COrmelView* view = frame->View()) {
        view->SetFlightKeysHeldHandler([this] {
            if (!idleTimer.isActive())
                idleTimer.start();
        });
    }

    bool ok = false;
    if (args.empty())
        ok = document->OnNewDocument();
    else {
        // A relative name on the command line means the folder the program was started in.
        std::error_code ec;
        // Started in /home/u, the argument maps/../a.oml becomes /home/u/a.oml. If the absolute
        // path cannot be formed, the argument is used as given; further arguments are ignored.
        const auto full = std::filesystem::absolute(args.front(), ec);
        ok = OpenDocumentFile(ec ? args.front() : full.lexically_normal().string());
    }
    if (!ok)
        return false;
    if (COrmelView* view = frame->View())
        view->OnInitialUpdate();
    frame->OnUpdateFrameTitle();

    if (services.showWindow) {
        frame->show();
        frame->update();
    }
    platform::Srand(platform::CurrentClock().TickCount());
    return true;
}

// True asks for another step; any result but 1 from the view, or no frame or view, lets the idle
// timer stop.
bool COrmelApp::OnIdle()
{
    COrmelView* view = frame ? frame->View() : nullptr;
    return view && view->IdleCameraStep() == 1;
}

void COrmelApp::ExitInstance()
{
    if (services.recentFiles)
        recent.Save(*services.recentFiles);
}

// The shared choice is put back whether or not FileNew made a track, so a later track cannot
// inherit this kind.
void COrmelApp::RunFileNew(const NewTrackChoice& kind)
{
    PendingNewTrack() = kind;
    if (document)
        document->FileNew();
    PendingNewTrack() = NewTrackChoice{};
}

void COrmelApp::OnFileNew()
{
    RunFileNew(NewTrackChoice{});
}

void COrmelApp::OnFileNewClassic(int command)
{
    RunFileNew(NewTrackChoiceForClassicCommand(command));
}

void COrmelApp::OnFileNewVersion6(int command)
{
    RunFileNew(NewTrackChoiceForVersion6Command(command));
}

bool COrmelApp::OpenDocumentFile(const std::string& path)
{
    if (!document)
        return false;
    return document->OpenDocumentFile(path);
}

void COrmelApp::OnFileOpen()
{
    if (!document)
        return;
    // The user is leaving the track from here on: no autosave writes it meanwhile.
    const DocumentChangeGuard changing(*document);
    platform::FileDialogRequest request;
    request.defaultExtension = "oml";
    request.filter = "Ormel MTM Track Files (*.oml)|*.oml|All Files (*.*)|*.*||";
    request.flags = platform::OFN_HIDEREADONLY | platform::OFN_PATHMUSTEXIST | platform::OFN_FILEMUSTEXIST;
    request.title = "Open";
    const std::string& omlFolder = Settings().omlFolder;
    request.startFolder = !omlFolder.empty() ? omlFolder : RecentStartFolder(recent);
    if (!platform::OpenFileDialog(frame.get(), request))
        return;
    // The guard lives to the end of the function, so it covers the opening as well as the dialog.
    OpenDocumentFile(request.fileName);
}

void COrmelApp::OnAppAbout()
{
    CAboutDlg about(frame.get(), FormatAboutVersion(version, CAboutDlg::BuildDate()));
    platform::RunModal(about);
}
