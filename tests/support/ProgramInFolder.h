#pragma once

// The program started in a temporary folder of its own: Art and Models made
// (so no folder question comes up) and its settings kept in memory. Shared
// by the widget tests, the screenshot tests and the benchmarks.

#include "app/OrmelApp.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "support/ScopedTempFolder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

struct ProgramInFolder
{
    std::filesystem::path folder;
    platform::MemorySettingsStore store;
    platform::MemorySettingsStore recentStore;
    std::unique_ptr<COrmelApp> app;

    // The command line of every start: a project file to open, or none.
    std::vector<std::string> arguments;

    // Starts the program in programFolder, emptied first; false when start-up failed.
    bool StartIn(const std::filesystem::path& programFolder, bool showWindow)
    {
        folder = programFolder;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Art");
        std::filesystem::create_directories(folder / "Models");
        return Launch(showWindow);
    }

    // Starts the program in a new folder of this process under the temporary
    // folder, named from stem, so that a second copy of the same test never
    // shares it; a folder of an earlier start goes first. False when start-up failed.
    bool StartInNewFolder(std::string_view stem, bool showWindow)
    {
        if (!folder.empty()) {
            app.reset();
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
        return StartIn(NewTempFolder(stem), showWindow);
    }

    // Ends the program and starts it again in the same folder, with the
    // settings it stored, as the next start finds them.
    bool Restart(bool showWindow)
    {
        app.reset();
        return Launch(showWindow);
    }

private:
    bool Launch(bool showWindow)
    {
        Settings() = ProgramSettings(folder.string(), (folder / "ormel").string());
        AppServices services;
        services.settings = &store;
        services.recentFiles = &recentStore;
        services.programPath = (folder / "ormel").string();
        services.dataFolder = (folder / "data").string();
        services.registerFileAssociation = false;
        services.showWindow = showWindow;
        app = std::make_unique<COrmelApp>(services);
        return app->InitInstance(arguments);
    }
};
