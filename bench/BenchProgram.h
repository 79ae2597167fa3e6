#pragma once

// The program as the benchmarks start it: a QApplication when none runs yet,
// its own folder with Art and Models (so no folder question comes up),
// settings of that folder in memory, and the main window not shown.

#include "app/OrmelApp.h"
#include "app/ProgramSettings.h"
#include "platform/SettingsStore.h"
#include "platform/ui/Messages.h"
#include "support/ProgramInFolder.h"
#include "support/ScopedTempFolder.h"

#include <QApplication>
#include <clocale>
#include <filesystem>
#include <memory>
#include <string_view>

// A base of its own, so the application outlives the program started in it.
struct BenchApplication
{
    std::unique_ptr<QApplication> application;
};

struct StartedBenchProgram : BenchApplication, ProgramInFolder
{

    // Starts the program in a new folder of this process named from stem;
    // false when start-up failed.
    bool Start(std::string_view stem)
    {
        static int argc = 1;
        static char name[] = "ormel-bench";
        static char* argv[] = {name, nullptr};
        // The benchmarks leave their programs to the end of the process.
        static MadeFolders made;
        if (!QApplication::instance())
            application = std::make_unique<QApplication>(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        platform::RegisterMessageTypes();
        const bool started = StartInNewFolder(stem, false);
        made.paths.insert(folder);
        return started;
    }
};
