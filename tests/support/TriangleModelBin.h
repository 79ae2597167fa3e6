// A .BIN model file the game can instance, for tests: one textured triangle
// (texture "bark.raw") whose lowest vertex height is `low` (file units).

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testmodels {

inline std::vector<uint8_t> TriangleBinFile(int32_t low)
{
    std::vector<uint8_t> b;
    auto w = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    w(20);
    w(65535); // magnify
    w(2);
    w(0);
    w(3); // three vertices
    const int32_t points[3][3] = {{0, low, 0}, {64, 0, 0}, {0, 64, 0}};
    for (const auto& p : points)
        for (int32_t c : p)
            w(uint32_t(c));
    w(13);
    w(0);
    for (char c : std::string("bark.raw") + std::string(8, '\0'))
        b.push_back(uint8_t(c));
    w(14);
    w(3);
    for (int i = 0; i < 4; ++i)
        w(0);
    const int32_t uv[3][3] = {{0, 0, 0}, {1, 64, 0}, {2, 0, 64}};
    for (const auto& p : uv) {
        w(uint32_t(p[0]));
        w(uint32_t(p[1]) << 16);
        w(uint32_t(p[2]) << 16);
    }
    w(0);
    return b;
}

} // namespace testmodels
