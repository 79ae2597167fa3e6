/*
 * Drives the counted GL wrappers against a recording table and compares the calls that reached GL
 * with the bookkeeping kept beside them. That bookkeeping is shared state: a cache of the bound
 * texture, the tracking of the list being compiled, the current statistics category and the
 * readout switch. A list is compiled between CountedNewList and CountedEndList, its texture state
 * is taken afterwards, and CallListWithState uses that state to bind only when needed and to keep
 * the cache right. Because each call depends on what earlier ones left behind, the order within a
 * test matters.
 */
#include "gl/GLCallStats.h"

#include "RecordingGL.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;
// Log prefix of a 2D texture bind; the texture id is appended.
const std::string kBind = "bind 3553 ";

TEST(GLCallStatsTest, BindCacheSkipsOnlyCachedBinds)
{
    RecordingGL rec;
    gl::CountedBindTexture(gl::kTexture2D, 7);
    gl::CountedBindTexture(gl::kTexture2D, 7); // outside a list: always binds
    gl::BindTextureCached(7);                  // cached: skipped
    gl::BindTextureCached(8);
    EXPECT_EQ(rec.calls, (Strings{kBind + "7", kBind + "7", kBind + "8"}));
    EXPECT_TRUE(gl::GetBindCache().valid);
    EXPECT_EQ(gl::GetBindCache().id, 8u);
    // Resync forgets the remembered id, so the next request for 8 must reach GL although 8 was the
    // last texture bound.
    gl::ResyncBindCache();
    EXPECT_FALSE(gl::GetBindCache().valid);
    gl::BindTextureCached(8);
    EXPECT_EQ(rec.calls.back(), kBind + "8");
}

TEST(GLCallStatsTest, AListWhoseFirstBindIsItsOnlyOneBindsBeforeTheCall)
{
    RecordingGL rec;
    gl::BeginListTextureTracking();
    gl::CountedNewList(5, gl::kCompile);
    // The list's first bind is held back and reported as the entry texture, so that the caller can
    // skip it when that texture is already bound.
    gl::CountedBindTexture(gl::kTexture2D, 12);
    gl::CountedBegin(gl::kTriangles);
    gl::CountedBindTexture(gl::kTexture2D, 12); // redundant: skipped
    gl::CountedEndList();
    const gl::ListTextureState state = gl::EndListTextureTracking();
    // No bind appears at all: the first was left to the caller and the second matched it.
    // Compiling either one would bring back the cost this scheme avoids.
    EXPECT_EQ(rec.calls, (Strings{"newlist 5 4864", "begin 4", "endlist"}));
    EXPECT_EQ(state.entryBindNeeded, 1);
    EXPECT_EQ(state.entryTexture, 12);
    // An exit state of 1 means the texture left bound is known. The next tests show the others: 0
    // for a list that binds nothing, 2 for one that cannot tell.
    EXPECT_EQ(state.exitState, 1);
    EXPECT_EQ(state.exitTexture, 12);

    rec.calls.clear();
    // Empties the cache so that the entry bind is really needed; with 12 still cached it would be
    // skipped, as the second call below shows.
    gl::InvalidateBindCache();
    gl::CallListWithState(5, &state);
    EXPECT_EQ(rec.calls, (Strings{kBind + "12", "calllist 5"}));
    EXPECT_TRUE(gl::GetBindCache().valid);
    EXPECT_EQ(gl::GetBindCache().id, 12u);
    // Cached: no bind before the call.
    rec.calls.clear();
    gl::CallListWithState(5, &state);
    EXPECT_EQ(rec.calls, (Strings{"calllist 5"}));
}

TEST(GLCallStatsTest, TrackingStartedAfterNewListForgetsThePreviousList)
{
    RecordingGL rec;
    // The tile and chunk lists start tracking after glNewList.
    for (unsigned list : {5u, 6u}) {
        gl::CountedNewList(list, gl::kCompile);
        // Both lists bind 12. If the first list's texture were still remembered, the second bind
        // would look redundant, no entry bind would be reported, and the list would draw with
        // whatever happened to be bound.
        gl::BeginListTextureTracking();
        gl::CountedBindTexture(gl::kTexture2D, 12);
        gl::CountedEndList();
        const gl::ListTextureState state = gl::EndListTextureTracking();
        // The second list needs texture 12 bound on entry like the first.
        EXPECT_EQ(state.entryBindNeeded, 1) << list;
        EXPECT_EQ(state.entryTexture, 12) << list;
    }
}

TEST(GLCallStatsTest, ListTrackingRecordsLaterBindsAndDisturbances)
{
    RecordingGL rec;
    gl::BeginListTextureTracking();
    gl::CountedNewList(6, gl::kCompile);
    gl::CountedBindTexture(gl::kTexture2D, 1); // first: left to the caller
    gl::CountedBindTexture(gl::kTexture2D, 2); // put into the list
    gl::CountedEndList();
    gl::ListTextureState state = gl::EndListTextureTracking();
    // Only texture 2 is compiled in. Texture 1 exists only in the state, so calling list 6 without
    // that state would draw its first part with the wrong texture.
    EXPECT_EQ(rec.calls, (Strings{"newlist 6 4864", kBind + "2", "endlist"}));
    EXPECT_EQ(state.entryTexture, 1);
    EXPECT_EQ(state.exitTexture, 2);
    // After the call the cache must hold the exit texture 2, not the entry texture 1 that was
    // bound just before it.
    gl::CallListWithState(6, &state);
    EXPECT_EQ(gl::GetBindCache().id, 2u);

    // A list that calls another one ends undetermined, and so does the cache.
    gl::BeginListTextureTracking();
    gl::CountedNewList(7, gl::kCompile);
    gl::CountedBindTexture(gl::kTexture2D, 3);
    // The nested call carries no texture state, so what is bound after it is unknown, even though
    // texture 3 was bound just before.
    gl::CountedCallList(6);
    gl::CountedEndList();
    state = gl::EndListTextureTracking();
    EXPECT_EQ(state.exitState, 2);
    EXPECT_EQ(state.disturbed, 1);
    gl::CallListWithState(7, &state);
    EXPECT_FALSE(gl::GetBindCache().valid);

    // A list that binds nothing leaves the cache as it was.
    gl::BindTextureCached(4);
    gl::BeginListTextureTracking();
    gl::CountedNewList(8, gl::kCompile);
    gl::CountedEndList();
    state = gl::EndListTextureTracking();
    EXPECT_EQ(state.exitState, 0);
    // Nothing was bound inside the list, so 4 is still the truth and the cache may stay valid.
    gl::CallListWithState(8, &state);
    EXPECT_TRUE(gl::GetBindCache().valid);
    EXPECT_EQ(gl::GetBindCache().id, 4u);
    // Without a state the call invalidates the cache.
    gl::CallListWithState(8, nullptr);
    EXPECT_FALSE(gl::GetBindCache().valid);
}

TEST(GLCallStatsTest, TrianglesAndBatchesPerPrimitive)
{
    RecordingGL rec;
    gl::SetPerfReadout(true);
    gl::BeginFrameStats();
    // Quads give 8 / 4 x 2 = 4 triangles, a fan or strip gives its vertices less 2, and 7 vertices
    // as separate triangles give 2 with one left over. Lines give none, but still count as a
    // batch.
    struct Case
    {
        unsigned mode;
        int vertices;
        int triangles;
    } cases[] = {{gl::kQuads, 8, 4},
                 {gl::kTriangleFan, 5, 3},
                 {gl::kLineStrip, 6, 0},
                 {gl::kTriangles, 7, 2},
                 {gl::kTriangleStrip, 4, 2}};
    for (const Case& c : cases) {
        gl::BeginFrameStats();
        // The category is set after BeginFrameStats because starting a frame puts it back to
        // kStatOther.
        gl::SetStatCategory(gl::kStatModels);
        gl::CountedBegin(c.mode);
        for (int i = 0; i < c.vertices; ++i)
            gl::CountedVertex(float(i), 0, 0);
        // Read straight after the last vertex with no end call, so the triangle count has to be
        // right while the primitive is still open.
        EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatModels], c.triangles) << c.mode;
        EXPECT_EQ(gl::GetFrameStats().batches[gl::kStatModels], 1) << c.mode;
        EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatOther], 0);
    }
    // All five frames add up to 30: starting a frame clears its statistics but not the emitted
    // vertex count.
    EXPECT_EQ(gl::GetEmittedVertexCount(), 8u + 5 + 6 + 7 + 4);
    gl::BeginFrameStats();
    EXPECT_EQ(gl::GetStatCategory(), gl::kStatOther);
    gl::CountTile(8);
    gl::CountTile(32);
    // A size that is neither 8 nor 32 still counts as a drawn tile, but in neither of the two size
    // counters.
    gl::CountTile(0);
    EXPECT_EQ(gl::GetFrameStats().tilesDrawn, 3);
    EXPECT_EQ(gl::GetFrameStats().tiles8ft, 1);
    EXPECT_EQ(gl::GetFrameStats().tiles32ft, 1);
    // With the readout off only the emitted vertices count.
    gl::SetPerfReadout(false);
    gl::BeginFrameStats();
    gl::CountedBegin(gl::kTriangles);
    gl::CountedVertex(0, 0, 0);
    gl::CountedVertex(0, 0, 0);
    gl::CountedVertex(0, 0, 0);
    gl::CountTile(8);
    EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatOther], 0);
    EXPECT_EQ(gl::GetFrameStats().tilesDrawn, 0);
    EXPECT_EQ(gl::GetEmittedVertexCount(), 30u + 3);
}

TEST(GLCallStatsTest, ListStatisticsAreAddedWhenTheListIsCalled)
{
    RecordingGL rec;
    // The readout has to be on before compiling, since a list's figures are gathered at that time.
    gl::SetPerfReadout(true);
    gl::CountedNewList(40, gl::kCompile);
    gl::CountedBindTexture(gl::kTexture2D, 2);
    gl::CountedBegin(gl::kTriangles);
    for (int i = 0; i < 6; ++i)
        gl::CountedVertex(0, 0, 0);
    gl::CountedEndList();
    EXPECT_EQ(gl::GetListStats(40).binds, 1);
    EXPECT_EQ(gl::GetListStats(40).batches, 1);
    EXPECT_EQ(gl::GetListStats(40).triangles, 2);
    // The compile itself counts nowhere in the frame.
    EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatOther], 0);
    // Set only now, after the compile: a list's figures go to the category in force when it is
    // called. Two calls of a 2-triangle list add 4 triangles there.
    gl::SetStatCategory(gl::kStatTerrain);
    gl::CountedCallList(40);
    gl::CountedCallList(40);
    EXPECT_EQ(gl::GetFrameStats().listCalls[gl::kStatTerrain], 2);
    EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatTerrain], 4);
    EXPECT_EQ(gl::GetFrameStats().binds[gl::kStatTerrain], 2);

    // A list compiled with the readout off adds only its call.
    gl::SetPerfReadout(false);
    gl::CountedNewList(41, gl::kCompile);
    gl::CountedBegin(gl::kTriangles);
    for (int i = 0; i < 3; ++i)
        gl::CountedVertex(0, 0, 0);
    gl::CountedEndList();
    // Back on before the call, which proves that the figures cannot be made up later: the three
    // vertices would be one triangle, but the list has none on record.
    gl::SetPerfReadout(true);
    gl::BeginFrameStats();
    gl::CountedCallList(41);
    EXPECT_EQ(gl::GetFrameStats().listCalls[gl::kStatOther], 1);
    EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatOther], 0);
    EXPECT_EQ(gl::GetFrameStats().batches[gl::kStatOther], 0);
    EXPECT_FALSE(gl::IsInsideList());
}

TEST(GLCallStatsTest, TileBatchesDrawFromThePackedBuffer)
{
    RecordingGL rec;
    gl::SetPerfReadout(true);
    gl::SetStatCategory(gl::kStatTerrain);
    // Each batch gives a textured flag, a texture id, the first vertex and the vertex count. The
    // middle one is untextured, and the third returns to texture 9.
    const gl::TileDrawBatch batches[] = {{1, 9, 0, 6}, {0, 0, 6, 3}, {1, 9, 9, 3}};
    gl::TileClientState client;
    gl::DrawTileBatches(77, batches, client);
    // A packed vertex is eight floats, 32 bytes, with the first starting 4 bytes into the buffer:
    // two texture coordinates at 4, three colour values at 12 and the position at 24. Texturing is
    // switched only when the flag changes, and the third batch needs no new bind because 9 is
    // still bound.
    const Strings want = {"clientstate 32888",
                          "clientstate 32886",
                          "clientstate 32884",
                          "bindbuffer 34962 77",
                          "texcoordpointer 2 5126 32 4",
                          "colorpointer 3 5126 32 12",
                          "vertexpointer 3 5126 32 24",
                          "enable 3553",
                          kBind + "9",
                          "drawarrays 4 0 6",
                          "disable 3553",
                          "drawarrays 4 6 3",
                          "enable 3553",
                          "drawarrays 4 9 3"};
    EXPECT_EQ(rec.calls, want);
    EXPECT_EQ(gl::GetFrameStats().batches[gl::kStatTerrain], 3);
    // 6 + 3 + 3 vertices make 12, or 4 triangles over three batches.
    EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatTerrain], 4);
    EXPECT_EQ(gl::GetEmittedVertexCount(), 12u);
    // The second pass keeps its arrays enabled.
    rec.calls.clear();
    // The client state remembers that the arrays are on, so the first call is now the buffer bind.
    // This happens even with no batches to draw.
    gl::DrawTileBatches(78, {}, client);
    EXPECT_EQ(rec.calls.front(), "bindbuffer 34962 78");
}

TEST(GLCallStatsTest, ClientTrianglesAreCountedAsImmediateVerticesAndLeaveTheArraysOff)
{
    RecordingGL rec;
    gl::SetPerfReadout(true);
    gl::SetStatCategory(gl::kStatVegetation);
    // The emitted count is a running total, so this test compares the difference.
    const uint64_t before = gl::GetEmittedVertexCount();
    // Two textured triangles: s, t, x, y, z each.
    const float textured[] = {0, 0, 1, 2, 3, 1, 0, 4, 5, 6, 1,    1,    7, 8, 9,
                              0, 1, 1, 1, 1, 1, 0, 2, 2, 2, 0.5f, 0.5f, 3, 3, 3};
    gl::DrawClientTriangles(textured, 6, true);
    // Buffer 0 must be bound first: with a buffer bound, GL would take the pointers as offsets
    // into it. A vertex is five floats, so the stride is 20 bytes and the positions begin two
    // floats in. Both arrays are switched off at the end, or a later draw could read this memory
    // after it is gone.
    const Strings want = {
        "bindbuffer 34962 0",
        "clientstate 32888",
        "texcoordpointer 2 5126 20 " + std::to_string(reinterpret_cast<uintptr_t>(textured)),
        "clientstate 32884",
        "vertexpointer 3 5126 20 " + std::to_string(reinterpret_cast<uintptr_t>(textured + 2)),
        "drawarrays 4 0 6",
        "texcoord 0 0",
        "vertex 1 2 3",
        "texcoord 1 0",
        "vertex 4 5 6",
        "texcoord 1 1",
        "vertex 7 8 9",
        "texcoord 0 1",
        "vertex 1 1 1",
        "texcoord 1 0",
        "vertex 2 2 2",
        "texcoord 0.5 0.5",
        "vertex 3 3 3",
        "noclientstate 32884",
        "noclientstate 32888"};
    EXPECT_EQ(rec.calls, want);
    // One draw call counts as one batch, and its six vertices as two triangles.
    EXPECT_EQ(gl::GetFrameStats().batches[gl::kStatVegetation], 1);
    EXPECT_EQ(gl::GetFrameStats().triangles[gl::kStatVegetation], 2);
    EXPECT_EQ(gl::GetEmittedVertexCount() - before, 6u);

    // Without texture only positions; nothing at all for no vertex.
    rec.calls.clear();
    const float plain[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    gl::DrawClientTriangles(plain, 3, false);
    // Find gives -1 when nothing matches: an untextured draw must not set a texture coordinate
    // pointer.
    EXPECT_EQ(rec.Find("texcoordpointer"), -1);
    EXPECT_EQ(rec.Count("vertex "), 3);
    EXPECT_EQ(rec.calls.back(), "noclientstate 32884");
    rec.calls.clear();
    gl::DrawClientTriangles(plain, 0, false);
    // A null pointer draws nothing even with a count of 3, and no array state is touched on the
    // way out.
    gl::DrawClientTriangles(nullptr, 3, false);
    EXPECT_TRUE(rec.calls.empty());
    gl::SetPerfReadout(false);
}

} // namespace
