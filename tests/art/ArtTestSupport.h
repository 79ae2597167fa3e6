#pragma once

// Fixtures shared by the image module's tests: pictures encoded by an encoder
// other than ours, hand-made TGA files and a scratch folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace arttest {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

inline void AppendTo(void* context, void* data, int size)
{
    auto* out = static_cast<Bytes*>(context);
    auto* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// A PNG of tight pixels with channels 1..4, written by stb_image_write.
inline Bytes StbPng(const Bytes& pixels, int width, int height, int channels)
{
    Bytes out;
    stbi_write_png_to_func(AppendTo, &out, width, height, channels, pixels.data(), width * channels);
    return out;
}

inline Bytes StbJpeg(const Bytes& rgb, int width, int height)
{
    Bytes out;
    stbi_write_jpg_to_func(AppendTo, &out, width, height, 3, rgb.data(), 90);
    return out;
}

// R,G,B pixels of one colour.
inline Bytes Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Bytes out;
    out.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        out.push_back(r);
        out.push_back(g);
        out.push_back(b);
    }
    return out;
}

// An uncompressed 24-bit TGA of top-down R,G,B pixels, stored bottom-up.
inline Bytes MakeTga(const Bytes& rgb, int width, int height)
{
    Bytes out(18, 0);
    out[2] = 2;
    out[12] = static_cast<uint8_t>(width);
    out[13] = static_cast<uint8_t>(width >> 8);
    out[14] = static_cast<uint8_t>(height);
    out[15] = static_cast<uint8_t>(height >> 8);
    out[16] = 24;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            out.push_back(p[2]);
            out.push_back(p[1]);
            out.push_back(p[0]);
        }
    }
    return out;
}

inline void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets a file's write time seconds away from a common base, so that tests
// order files without waiting.
inline void SetAge(const fs::path& path, int secondsFromBase)
{
    static const fs::file_time_type base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(path, base + std::chrono::seconds(secondsFromBase));
}

// A fresh folder under the system's temporary folder, removed with everything
// in it at the end of the test.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        root_ = fs::temp_directory_path() /
                ("ormel-art-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(root_)) << root_;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

    // The names in the folder, sorted.
    std::vector<std::string> Names(const std::string& relative = "") const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ / relative))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path root_;
};

} // namespace arttest
