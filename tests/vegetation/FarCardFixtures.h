// Small tree models and their art for the far card tests.

#pragma once

#include "track/TextureEntry.h"
#include "track/TrackModel.h"
#include "track/TrackPOD.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace farcardfixtures {

inline constexpr int32_t kFoot = 256; // file units

struct Quad
{
    std::array<int32_t, 4> vertex;
    std::array<std::array<int32_t, 2>, 4> uv; // texel positions on the texture
    int points = 4;
};

struct ModelShape
{
    int32_t scale = 65536;
    std::vector<std::array<int32_t, 3>> vertices; // x, y (height), z in file units
    std::string texture = "LEAF.RAW";
    std::vector<Quad> faces;
    bool untextured = false; // faces written as untextured records
};

inline void Put(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline std::vector<uint8_t> ModelFile(const ModelShape& shape)
{
    std::vector<uint8_t> b;
    Put(b, 20);
    Put(b, uint32_t(shape.scale));
    Put(b, 2);
    Put(b, 0);
    Put(b, uint32_t(shape.vertices.size()));
    for (const auto& v : shape.vertices)
        for (int32_t c : v)
            Put(b, uint32_t(c));
    Put(b, 13);
    Put(b, 0);
    std::string name = shape.texture;
    name.resize(16, '\0');
    b.insert(b.end(), name.begin(), name.end());
    for (const Quad& q : shape.faces) {
        if (shape.untextured) {
            Put(b, 25);
            Put(b, uint32_t(q.points));
            for (int i = 0; i < 4; ++i)
                Put(b, 0);
            for (int i = 0; i < q.points; ++i)
                Put(b, uint32_t(q.vertex[i]));
            continue;
        }
        Put(b, 14);
        Put(b, uint32_t(q.points));
        for (int i = 0; i < 4; ++i)
            Put(b, 0);
        for (int i = 0; i < q.points; ++i) {
            Put(b, uint32_t(q.vertex[i]));
            Put(b, uint32_t(q.uv[i][0]) << 16);
            Put(b, uint32_t(q.uv[i][1]) << 16);
        }
    }
    Put(b, 0);
    return b;
}

// Two crossed upright quads, width x height (file units), standing on y 0,
// textured corner to corner (texture coordinates run 0..255 over a texture).
inline ModelShape CrossedTree(int32_t width, int32_t height)
{
    ModelShape s;
    const int32_t h = width / 2;
    s.vertices = {{-h, 0, 0}, {h, 0, 0}, {h, height, 0}, {-h, height, 0},
                  {0, 0, -h}, {0, 0, h}, {0, height, h}, {0, height, -h}};
    const std::array<std::array<int32_t, 2>, 4> uv{{{0, 255}, {255, 255}, {255, 0}, {0, 0}}};
    s.faces = {Quad{{0, 1, 2, 3}, uv}, Quad{{4, 5, 6, 7}, uv}};
    return s;
}

// The 64 x 64 leaf texture: a solid disc of index 1 (and a few of index 2)
// on index 0, which is black and so transparent.
inline std::vector<uint8_t> LeafPixels()
{
    std::vector<uint8_t> p(64 * 64, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32, dy = y - 28;
            if (dx * dx + dy * dy < 26 * 26)
                p[std::size_t(y) * 64 + x] = ((x / 8 + y / 8) % 3 == 0) ? 2 : 1;
            if (y >= 50 && x >= 29 && x < 35)
                p[std::size_t(y) * 64 + x] = 3; // the trunk
        }
    return p;
}

inline std::array<uint8_t, 768> LeafPalette()
{
    std::array<uint8_t, 768> pal{};
    const uint8_t colours[4][3] = {{0, 0, 0}, {40, 160, 60}, {90, 200, 80}, {110, 70, 30}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            pal[std::size_t(i) * 3 + c] = colours[i][c];
    for (int i = 4; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            pal[std::size_t(i) * 3 + c] = uint8_t(i);
    return pal;
}

// Puts the texture into the track's model texture slots with its pixels in
// the track palette (entries 0..3 the leaf colours).
inline void AddLeafTexture(CTrackPOD& track, const std::string& name = "ART\\LEAF.RAW")
{
    const auto pal = LeafPalette();
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            track.palette.entries[i * 4 + c] = pal[i * 3 + c];
    auto entry = std::make_unique<TextureEntry>();
    const auto pixels = LeafPixels();
    entry->Set(name, 64, 64, pixels.data());
    track.modelTextures.Set(track.modelTextures.FirstFree(), std::move(entry));
}

inline std::unique_ptr<CTrackModel> LoadedModel(const ModelShape& shape,
                                                const std::string& name = "MODELS\\TREE.BIN")
{
    auto model = std::make_unique<CTrackModel>();
    model->LoadFromBytes(ModelFile(shape), name);
    return model;
}

} // namespace farcardfixtures
