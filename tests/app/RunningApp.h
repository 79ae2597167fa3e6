#pragma once

// The program as the widget tests run it: its own folder with Art and Models
// (so no folder question comes up), settings of that folder in memory, and the
// application started without showing its window.

#include "app/OrmelApp.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

struct RunningApp
{
    // Starts the program in a fresh folder named after the test; false when start-up failed.
    bool Start(const std::string& prefix)
    {
        folder = std::filesystem::temp_directory_path() /
                 (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
        const bool started = app->InitInstance({});
        QCoreApplication::sendPostedEvents();
        return started;
    }
    void Stop()
    {
        app.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    platform::MemorySettingsStore store;
    platform::MemorySettingsStore recentStore;
    std::unique_ptr<COrmelApp> app;
};
