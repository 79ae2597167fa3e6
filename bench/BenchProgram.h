#pragma once

// The program as the benchmarks start it: a QApplication when none runs yet,
// its own folder with Art and Models (so no folder question comes up),
// settings of that folder in memory, and the main window not shown.

#include "app/OrmelApp.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Messages.h"
#include "support/ProgramInFolder.h"

#include <QApplication>
#include <clocale>
#include <filesystem>
#include <memory>

// A base of its own, so the application outlives the program started in it.
struct BenchApplication
{
    std::unique_ptr<QApplication> application;
};

struct StartedBenchProgram : BenchApplication, ProgramInFolder
{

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
        return StartIn(programFolder, false);
    }
};
