#pragma once

// A .BIN model built record by record (little-endian words), for the view's tests.

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

struct Bin
{
    std::vector<uint8_t> bytes;
    Bin& W(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    Bin& Texture(std::string_view name)
    {
        W(13).W(0);
        for (std::size_t i = 0; i < 16; ++i)
            bytes.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
        return *this;
    }
    // Points of (vertex index, u, v), u and v in whole texels.
    Bin& Face(uint32_t opcode, std::vector<std::array<int32_t, 3>> points)
    {
        W(opcode).W(static_cast<uint32_t>(points.size())).W(0).W(0).W(0).W(0);
        for (const auto& p : points)
            W(static_cast<uint32_t>(p[0])).W(static_cast<uint32_t>(p[1]) << 16).W(static_cast<uint32_t>(p[2]) << 16);
        return *this;
    }
};

// A textured triangle of three vertices.
inline std::vector<uint8_t> TriangleModelBytes()
{
    Bin bin;
    bin.W(20).W(65535);
    bin.W(2).W(0).W(3);
    for (const auto& p : std::vector<std::array<int32_t, 3>>{{0, 0, 0}, {64, 0, 0}, {0, 64, 0}})
        bin.W(uint32_t(p[0])).W(uint32_t(p[1])).W(uint32_t(p[2]));
    bin.Texture("bark.raw").Face(14, {{0, 0, 0}, {1, 64, 0}, {2, 0, 64}});
    bin.W(0);
    return bin.bytes;
}

// A model file of tests/data, as read.
inline std::vector<uint8_t> DataModelBytes(const std::string& name)
{
    std::ifstream in(std::string(ORMEL_TEST_DATA) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample tree: two crossed 4-ft quads, 48 ft tall, standing on the model's
// origin (file units 1/256 ft, the file's y up), with a normals record, a
// texture record and both windings of each quad.
inline constexpr int32_t kSampleTreeHeight = 48 * 128; // 1/128 ft
inline constexpr int32_t kSampleTreeHalfWidth = 2 * 128;
inline std::vector<uint8_t> SampleTreeModelBytes()
{
    return DataModelBytes("tree-48ft.bin");
}

// The sample backdrop: a ring of eight panels 1,000 ft from the origin, from
// the origin's height up to 100 ft, both windings of each.
inline std::vector<uint8_t> SampleBackdropModelBytes()
{
    return DataModelBytes("backdrop-ring.bin");
}

// A base that a cab standing on the same spot never hides: a leafy wall 20 ft
// wide and tall beside the spot, with both windings.
inline std::vector<uint8_t> WallBesideModelBytes()
{
    Bin bin;
    bin.W(20).W(65535);
    bin.W(2).W(0).W(4);
    for (const auto& p : std::vector<std::array<int32_t, 3>>{
             {8 * 256, 0, 0}, {28 * 256, 0, 0}, {28 * 256, 20 * 256, 0}, {8 * 256, 20 * 256, 0}})
        bin.W(uint32_t(p[0])).W(uint32_t(p[1])).W(uint32_t(p[2]));
    bin.Texture("vdeb239c1.raw");
    bin.Face(14, {{0, 0, 63}, {1, 63, 63}, {2, 63, 0}}).Face(14, {{0, 0, 63}, {2, 63, 0}, {3, 0, 0}});
    bin.Face(14, {{2, 63, 0}, {1, 63, 63}, {0, 0, 63}}).Face(14, {{3, 0, 0}, {2, 63, 0}, {0, 0, 63}});
    bin.W(0);
    return bin.bytes;
}

// A cab's first frame that reaches 40 ft below the cab's origin: a quad in
// red bark from 40 ft down to 8 ft up (file units 1/256 ft, the file's y up).
inline std::vector<uint8_t> DeepFrameBytes()
{
    Bin bin;
    bin.W(20).W(65535);
    bin.W(2).W(0).W(4);
    for (const auto& p : std::vector<std::array<int32_t, 3>>{
             {-4 * 256, -40 * 256, 0}, {4 * 256, -40 * 256, 0}, {4 * 256, 8 * 256, 0}, {-4 * 256, 8 * 256, 0}})
        bin.W(uint32_t(p[0])).W(uint32_t(p[1])).W(uint32_t(p[2]));
    bin.Texture("bark.raw");
    bin.Face(14, {{0, 0, 63}, {1, 63, 63}, {2, 63, 0}}).Face(14, {{0, 0, 63}, {2, 63, 0}, {3, 0, 0}});
    bin.W(0);
    return bin.bytes;
}

// The art that tells a Top-Crush's parts apart on the screen: the bark of the
// sample tree (BARK.RAW) all in one red, and the leaves of WallBesideModelBytes
// (VDEB239C1.RAW) as the data files hold them.
inline void WriteRedBarkAndLeavesArt(const std::filesystem::path& art)
{
    auto write = [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    write(art / "BARK.RAW", std::vector<uint8_t>(64 * 64, 5));
    std::vector<uint8_t> barkPalette(768, 0);
    barkPalette[15] = 220;
    barkPalette[16] = barkPalette[17] = 30;
    write(art / "BARK.ACT", barkPalette);
    write(art / "VDEB239C1.RAW", DataModelBytes("farcard-tree.raw"));
    write(art / "VDEB239C1.ACT", DataModelBytes("farcard-tree.act"));
}

// A keyframe file: the frames it names, 16 characters each.
inline std::vector<uint8_t> KeyframedCabBytes(const std::vector<std::string>& frames)
{
    Bin bin;
    bin.W(32).W(0).W(uint32_t(frames.size())).W(0).W(0).W(0);
    for (const std::string& frame : frames)
        for (std::size_t i = 0; i < 16; ++i)
            bin.bytes.push_back(i < frame.size() ? uint8_t(frame[i]) : 0);
    return bin.bytes;
}
