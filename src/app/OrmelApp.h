#pragma once

// The application: starts the program (settings, file association, the one
// document and the main window), owns the File > New variants that choose the
// kind of the next new track, File > Open and the About box.

#include "app/NewTrackChoice.h"
#include "app/RecentFileList.h"
#include "platform/ui/CommandRouter.h"

#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SettingsStore;
}

class COrmelDoc;
class COrmelFrame;

// Commands of the application.
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_FILE_NEW_CLASSIC_FIRST = 33214;
inline constexpr int ID_FILE_NEW_CLASSIC_LAST = 33216;
inline constexpr int ID_FILE_NEW_V6_FIRST = 33256;
inline constexpr int ID_FILE_NEW_V6_LAST = 33267;

// What command 33256..33267 asks for.
NewTrackChoice NewTrackChoiceForVersion6Command(int command);
// What command 33214..33216 asks for.
NewTrackChoice NewTrackChoiceForClassicCommand(int command);

// "Ormel Version %d.%d.%d Build %d (%s)", or without the build number when the fourth part is below 1.
std::string FormatAboutVersion(const std::array<std::uint16_t, 4>& version, const std::string& buildDate);

struct AppServices
{
    platform::SettingsStore* settings = nullptr;    // the program's settings key
    platform::SettingsStore* recentFiles = nullptr; // the recent file list's group
    std::string programPath;                        // the running program's full path
    std::string dataFolder;                         // the user's data folder for the program
    bool registerFileAssociation = true;
    bool showWindow = true;
};

class COrmelApp : public QObject, public platform::CommandTarget
{
public:
    explicit COrmelApp(AppServices services);
    ~COrmelApp() override;

    // Starts the program; false ends it at once. args: the command-line
    // arguments after the program name.
    bool InitInstance(const std::vector<std::string>& args);
    // Saves what the program keeps at exit (the recent file list).
    void ExitInstance();

    void OnFileNew();
    void OnFileNewClassic(int command);
    void OnFileNewVersion6(int command);
    void OnFileOpen();
    void OnAppAbout();
    // Opens a project through the document (after asking to save changes).
    bool OpenDocumentFile(const std::string& path);

    COrmelDoc* Document() const { return document.get(); }
    COrmelFrame* Frame() const { return frame.get(); }
    RecentFileList& RecentFiles() { return recent; }
    const std::array<std::uint16_t, 4>& Version() const { return version; }
    const AppServices& Services() const { return services; }

    // Idle processing: while flight keys are held, one flight step of the view.
    // false when nothing is left to do (the idle timer then stops).
    bool OnIdle();
    bool IdleRunning() const { return idleTimer.isActive(); }

private:
    void RunFileNew(const NewTrackChoice& kind);

    AppServices services;
    std::array<std::uint16_t, 4> version{};
    // Runs OnIdle whenever the event queue is empty, only while a flight key is down.
    QTimer idleTimer;
    RecentFileList recent;
    std::unique_ptr<COrmelDoc> document;
    std::unique_ptr<COrmelFrame> frame;
};

// The running application, or null before it is made.
COrmelApp* TheApp();
