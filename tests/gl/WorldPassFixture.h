#pragma once

// A 64 x 48 frame on the recording GL table, the camera over cell 8 looking
// down at 30 degrees, with a 9-cell terrain window: what the passes drawn in
// the world frame (waterfalls, walls) need, and the recorded vertices back.

#include "gl/OpenGLTerrainRenderer.h"

#include "FakeGlDevice.h"
#include "RecordingGL.h"
#include "render/TextureDB.h"

#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct WorldPassFixture : ::testing::Test
{
    using V3 = std::array<float, 3>;

    RecordingGL rec;
    FakeGlDevice device{rec};
    CTextureDB textures;
    COpenGLTerrainRenderer renderer;

    WorldPassFixture()
    {
        std::array<CTextureDB::PaletteEntry, 256> entries{};
        textures.SetPaletteFromEntries(entries);
        EXPECT_EQ(renderer.BeginFrame(&device, 64, 48, &textures, 0, 0, 0), 1);
        renderer.SetCamera(64 * 8, 64 * 8, 2000, 8, 8, 0, -300);
        renderer.SetWindowTransform(32, 24);
        EXPECT_TRUE(renderer.HasCachedWorldTransform());
        renderer.SetTerrainWindow({9, 4, 4, true, false});
        rec.calls.clear();
        rec.matrices.clear();
    }
    ~WorldPassFixture() override
    {
        renderer.EndFrame();
        renderer.Release();
    }
    // Vertices between the call at `from` and the next "end".
    std::vector<V3> Primitive(int from) const
    {
        std::vector<V3> out;
        for (size_t i = size_t(from) + 1; i < rec.calls.size() && rec.calls[i] != "end"; ++i) {
            V3 v{};
            if (std::sscanf(rec.calls[i].c_str(), "vertex %f %f %f", &v[0], &v[1], &v[2]) == 3)
                out.push_back(v);
        }
        return out;
    }
    // Every primitive of a mode, in order.
    std::vector<std::vector<V3>> All(unsigned mode) const
    {
        std::vector<std::vector<V3>> out;
        const std::string begin = "begin " + std::to_string(mode);
        for (int i = rec.Find(begin); i >= 0; i = rec.Find(begin, i + 1))
            out.push_back(Primitive(i));
        return out;
    }
};
