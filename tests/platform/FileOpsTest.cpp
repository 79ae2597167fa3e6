#include "platform/FileOps.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ScratchFile
{
    explicit ScratchFile(const std::string& name)
        : path(fs::temp_directory_path() / ("ormel-fileops-" + std::to_string(::getpid()) + "-" + name))
    {
    }
    ~ScratchFile()
    {
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
};

} // namespace

TEST(FileOps, ReadFileBytesGivesTheWholeFileAndRefusesWhatItCannotRead)
{
    ScratchFile file("bytes.bin");
    std::vector<uint8_t> written(300000);
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    ASSERT_TRUE(platform::WriteFileSynced(file.path, written));

    const auto read = platform::ReadFileBytes(file.path, written.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(std::vector<uint8_t>(read->Bytes().begin(), read->Bytes().end()), written);
    const auto whole = platform::ReadWholeFile(file.path, written.size());
    ASSERT_TRUE(whole);
    EXPECT_EQ(*whole, written);

    std::string error;
    EXPECT_FALSE(platform::ReadFileBytes(file.path, written.size() - 1, &error));
    EXPECT_NE(error.find("is too large"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(platform::ReadFileBytes(file.path.string() + ".missing", 1000, &error));
    EXPECT_NE(error.find("Cannot read"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(platform::ReadFileBytes(fs::temp_directory_path(), 1000, &error));
    EXPECT_NE(error.find("Cannot read"), std::string::npos) << error;

    ScratchFile empty("empty.bin");
    ASSERT_TRUE(platform::WriteFileSynced(empty.path, {}));
    const auto none = platform::ReadFileBytes(empty.path, 10);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Size(), 0u);
}
