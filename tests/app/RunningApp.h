#pragma once

// The program as the widget tests run it: its own folder with Art and Models
// (so no folder question comes up), settings of that folder in memory, and the
// application started without showing its window.

#include "app/OrmelApp.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "support/ProgramInFolder.h"
#include "support/TestFolder.h"

#include <QCoreApplication>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

struct RunningApp : ProgramInFolder
{
    // Starts the program in a new folder of its own named after the test;
    // false when start-up failed.
    bool Start(const std::string& prefix)
    {
        const bool started = StartInNewFolder(TestFolderStem(prefix), false);
        QCoreApplication::sendPostedEvents();
        return started;
    }
    void Stop()
    {
        app.reset();
        std::filesystem::remove_all(folder);
    }
};
