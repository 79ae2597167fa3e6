#pragma once

// What the Track Components dialog tests share: the program settings put back
// after each test, a folder of the test's own (CTest runs the tests side by
// side), files written into it, and a dialog whose text metric is fixed at
// 10 px a character.

#include "app/ComponentsDlg.h"
#include "app/OrmelDoc.h"
#include "app/ProgramSettings.h"
#include "support/ScopedTempFolder.h"
#include "support/TestFolder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ComponentsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = Settings();
        ViewOnlyMode() = false;
    }
    void TearDown() override
    {
        Settings() = saved;
        ViewOnlyMode() = false;
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // A new empty folder of this test, named after the prefix and the running test.
    void UseFolder(const std::string& prefix) { folder = NewTempFolder(TestFolderStem("ormel-" + prefix)); }

    std::string File(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    static std::unique_ptr<COrmelComponentsDlg> NewDialog()
    {
        auto dlg = std::make_unique<COrmelComponentsDlg>(nullptr);
        dlg->SetDescriptionMetric([](std::string_view text, bool) { return double(text.size()) * 10; });
        return dlg;
    }

    ProgramSettings saved;
    std::filesystem::path folder;
};
