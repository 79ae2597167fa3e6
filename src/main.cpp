// The editor's entry point: the GL surface format, the application object,
// numbers in the C locale, the real prompts and settings, then the program.

#include "app/OrmelApp.h"
#include "atmosphere/ui/ObjectPropertiesDlg.h"
#include "platform/ui/Messages.h"
#include "platform/ui/QtSettingsStore.h"
#include "platform/ui/UiPrompts.h"
#include "vegetation/ui/VegetationDlg.h"

#include <QApplication>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string ProgramPath(const char* argv0)
{
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return self.string();
    return std::filesystem::absolute(argv0, ec).string();
}

} // namespace

int main(int argc, char** argv)
{
    // Legacy GL and GLSL 110 need a compatibility profile; set before the application exists.
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication application(argc, argv);
    // Files are read and written with '.' decimals whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName("Ormel");
    QApplication::setOrganizationName("Quillmoor");
    platform::RegisterMessageTypes();
    RegisterObjectPropertyWindows();
    RegisterVegetationDialog();

    platform::QtPromptBackend prompts;
    platform::InstallPromptBackend(&prompts);
    platform::QtSettingsStore settings(std::string("1.0"));
    platform::QtSettingsStore recentFiles(std::string("Recent File List"));

    AppServices services;
    services.settings = &settings;
    services.recentFiles = &recentFiles;
    services.programPath = ProgramPath(argv[0]);
    // An installed program cannot write beside itself: its own files go to the user's data folder.
    services.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);

    int result = 0;
    {
        COrmelApp app(services);
        if (!app.InitInstance(args))
            return 1;
        result = QApplication::exec();
        app.ExitInstance();
    }
    platform::InstallPromptBackend(nullptr);
    return result;
}
