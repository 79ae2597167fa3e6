#pragma once

// The program as the benchmarks start it: a QApplication when none runs yet,
// its own folder with Art and Models (so no folder question comes up),
// settings of that folder in memory, and the main window not shown.

#include "app/OrmelApp.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <clocale>
#include <filesystem>
#include <memory>

struct StartedBenchProgram
{
    std::filesystem::path folder;
    platform::MemorySettingsStore store, recentStore;
    std::unique_ptr<QApplication> application;
    std::unique_ptr<COrmelApp> app;

    // False when start-up failed.
    bool Start(const std::filesystem::path& programFolder)
    {
        static int argc = 1;
        static char name[] = "ormel-bench";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            application = std::make_unique<QApplication>(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        platform::RegisterMessageTypes();
        folder = programFolder;
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Art");
        std::filesystem::create_directories(folder / "Models");
        Settings() = ProgramSettings(folder.string(), (folder / "ormel").string());
        AppServices services;
        services.settings = &store;
        services.recentFiles = &recentStore;
        services.programPath = (folder / "ormel").string();
        services.dataFolder = (folder / "data").string();
        services.registerFileAssociation = false;
        services.showWindow = false;
        app = std::make_unique<COrmelApp>(services);
        return app->InitInstance({});
    }
};
