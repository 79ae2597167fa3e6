/*
 * Replays a hand-made triangle list through EmitTriangleList into a GLClassicListSink and compares
 * the recorded GL calls with the expected sequence. The sink issues its calls through the counting
 * layer, so the frame statistics and the bind cache must agree with that sequence at the end.
 */
#include "gl/GLClassicListSink.h"

#include "RecordingGL.h"
#include "render/TileMesher.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

TriangleRecord Triangle(uint32_t textured, uint32_t id, float r)
{
    TriangleRecord t;
    t.textured = textured;
    t.textureId = id;
    // The corner number k goes into x, so the first recorded vertex reads "vertex 0 0 0".
    for (int k = 0; k < 3; ++k)
        t.v[size_t(k)] = {0.5f, 0.25f, r, 1, 1, float(k), 0, 0};
    return t;
}

TEST(GLClassicListSinkTest, ReplaysATriangleListThroughTheCountingLayer)
{
    RecordingGL rec;
    gl::SetPerfReadout(true);
    gl::SetStatCategory(gl::kStatTerrain);
    const TriangleList list = {Triangle(1, 4, 0.5f), Triangle(0, 0, 1), Triangle(1, 4, 1)};
    GLClassicListSink sink(0x00102030);
    EmitTriangleList(list, sink);
    Strings structure;
    for (const std::string& c : rec.calls)
        if (c.rfind("texcoord", 0) != 0 && c.rfind("vertex", 0) != 0)
            structure.push_back(c);
    // The untextured triangle takes the sink's colour 0x102030, written as 16 32 48, and texture 4
    // is bound again after it, which makes two binds.
    const Strings want = {"bind 3553 4",    "begin 4",     "color3f 0.5 1 1", "end",     "disable 3553",
                          "color3ub 16 32 48", "begin 4", "end",             "enable 3553", "bind 3553 4",
                          "begin 4",        "color3f 1 1 1", "end"};
    EXPECT_EQ(structure, want);
    EXPECT_EQ(rec.calls[3], "texcoord 0.5 0.25");
    EXPECT_EQ(rec.calls[4], "vertex 0 0 0");
    EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatTerrain], 3);
    EXPECT_EQ(gl::GetFrameStats().batches[gl::kStatTerrain], 3);
    EXPECT_EQ(gl::GetFrameStats().binds[gl::kStatTerrain], 2);
    EXPECT_TRUE(gl::GetBindCache().valid);
    EXPECT_EQ(gl::GetBindCache().id, 4u);
}

} // namespace
