/*
 * Wraps OpenGL calls made through an installed function table, counting batches, triangles, binds
 * and list calls, and remembers the last bound texture so that repeated binds can be skipped.
 * Counts go to the current frame under the active category, or to the display list being compiled,
 * whose totals join the frame when it is called with the readout on. Texture tracking records what
 * a list needs on entry and leaves on exit, which CallListWithState uses to keep the bind cache
 * right. The wrappers share one static state without locking, so calls must not overlap between
 * threads.
 */
#include "gl/GLCallStats.h"

#include <vector>

namespace gl {

namespace {

// Lists numbered above this get no counters, which bounds how far perList can grow.
constexpr unsigned kMaxTrackedList = 4194303;

// Not owned: only the pointer is kept, so the table must outlive its use here.
const FunctionTable* g_table = nullptr;

struct CallStats
{
    bool readout = false;
    int category = kStatOther;
    RenderFrameStats frame;
    unsigned primitiveMode = 0;
    int primitiveVertices = 0;
    // Set for every list being compiled, whereas statsCompile is set only if the readout was on
    // when the list began.
    bool insideList = false;
    bool statsCompile = false;
    unsigned statsList = 0;
    ListStats listCounters;
    std::vector<ListStats> perList;
    // Grows with the readout off too, and BeginFrameStats does not clear it.
    uint64_t emittedVertices = 0;
    TextureBindCache cache;
    bool tracking = false;
    ListTextureState working;
};

CallStats& Stats()
{
    static CallStats stats;
    return stats;
}

// Does not look at readout itself, unlike AddBind and AddTriangles, so callers test it first.
void AddBatch()
{
    CallStats& s = Stats();
    if (s.statsCompile)
        ++s.listCounters.batches;
    else
        ++s.frame.batches[size_t(s.category)];
}

void AddBind()
{
    CallStats& s = Stats();
    if (!s.readout)
        return;
    if (s.statsCompile)
        ++s.listCounters.binds;
    else
        ++s.frame.binds[size_t(s.category)];
}

void Bind(unsigned target, unsigned id)
{
    AddBind();
    if (g_table && g_table->bindTexture)
        g_table->bindTexture(target, id);
}

} // namespace

void SetFunctionTable(const FunctionTable* table)
{
    g_table = table;
}

const FunctionTable* GetFunctionTable()
{
    return g_table;
}

void SetPerfReadout(bool on)
{
    Stats().readout = on;
}

bool IsPerfReadoutOn()
{
    return Stats().readout;
}

void SetStatCategory(int category)
{
    // A value out of range leaves the category as it was, since the counters use it as an array
    // index without a further check.
    if (category >= 0 && category < kStatCategories)
        Stats().category = category;
}

int GetStatCategory()
{
    return Stats().category;
}

void BeginFrameStats()
{
    Stats().frame = RenderFrameStats{};
    Stats().category = kStatOther;
}

const RenderFrameStats& GetFrameStats()
{
    return Stats().frame;
}

RenderFrameStats& MutableFrameStats()
{
    return Stats().frame;
}

uint64_t GetEmittedVertexCount()
{
    return Stats().emittedVertices;
}

const TextureBindCache& GetBindCache()
{
    return Stats().cache;
}

void InvalidateBindCache()
{
    Stats().cache.valid = false;
}

bool IsInsideList()
{
    return Stats().insideList;
}

ListStats GetListStats(unsigned list)
{
    const CallStats& s = Stats();
    return list < s.perList.size() ? s.perList[list] : ListStats{};
}

void ResetCallStats()
{
    // This also turns the readout off, stops tracking and empties the bind cache. The function
    // table stays installed because it is held outside CallStats.
    Stats() = CallStats{};
}

void CountedBegin(unsigned mode)
{
    CallStats& s = Stats();
    if (s.readout) {
        s.primitiveMode = mode;
        s.primitiveVertices = 0;
        AddBatch();
    }
    if (g_table && g_table->begin)
        g_table->begin(mode);
}

void CountedVertex(float x, float y, float z)
{
    CallStats& s = Stats();
    ++s.emittedVertices;
    if (s.readout) {
        const int n = ++s.primitiveVertices;
        int triangles = 0;
        // Triangles are credited at the vertex that completes them. A strip of 6 vertices adds one
        // at vertices 3, 4, 5 and 6, so four in all; 8 quad vertices add two at the 4th and two at
        // the 8th. Other modes add a batch but no triangles.
        switch (s.primitiveMode) {
        case kTriangles:
            triangles = n % 3 == 0 ? 1 : 0;
            break;
        case kTriangleStrip:
        case kTriangleFan:
            triangles = n >= 3 ? 1 : 0;
            break;
        case kQuads:
            triangles = n % 4 == 0 ? 2 : 0;
            break;
        default:
            break;
        }
        if (triangles)
            AddTriangles(triangles);
    }
    if (g_table && g_table->vertex3f)
        g_table->vertex3f(x, y, z);
}

void AddTriangles(int n)
{
    CallStats& s = Stats();
    if (!s.readout)
        return;
    if (s.statsCompile)
        s.listCounters.triangles += n;
    else
        s.frame.triangles[size_t(s.category)] += n;
}

void CountedBindTexture(unsigned target, unsigned id)
{
    CallStats& s = Stats();
    if (!s.insideList) {
        s.cache = {true, id};
        Bind(target, id);
        return;
    }
    // The cache is left alone inside a list, since compiling a bind need not execute it.
    if (!s.tracking) {
        Bind(target, id);
        return;
    }
    ListTextureState& w = s.working;
    const int tex = int(id);
    if (!w.entryBindNeeded && !w.disturbed && w.exitState == 0) {
        // The list's first bind with nothing before it: the caller binds before calling the list.
        w.entryTexture = w.currentTexture = w.exitTexture = tex;
        // This bind is neither compiled nor counted here; CallListWithState makes it through the
        // cache before the call.
        w.entryBindNeeded = 1;
        w.exitState = 1;
        w.currentKnown = 1;
        return;
    }
    // Binding 5, 5, 7 in a fresh tracked list records 5 as the entry texture, drops the second
    // bind and compiles only the bind of 7, ending with exitTexture 7 and exitState 1.
    if (w.currentKnown && w.currentTexture == tex)
        return;
    w.currentTexture = w.exitTexture = tex;
    w.exitState = 1;
    w.currentKnown = 1;
    Bind(target, id);
}

void BindTextureCached(unsigned id)
{
    const TextureBindCache& cache = Stats().cache;
    if (!cache.valid || cache.id != id)
        CountedBindTexture(kTexture2D, id);
}

// For use when the bound texture may have changed unseen. In a tracked list, disturbed keeps the
// next bind from being taken as the entry bind, and clearing currentKnown keeps it from being
// skipped, so it is compiled into the list.
void ResyncBindCache()
{
    CallStats& s = Stats();
    if (!s.insideList) {
        s.cache.valid = false;
    } else if (s.tracking) {
        s.working.disturbed = 1;
        s.working.currentKnown = 0;
        s.working.exitState = 2;
    }
}

void CountedCallList(unsigned list)
{
    if (g_table && g_table->callList)
        g_table->callList(list);
    // The called list may have bound textures of its own, so what was known before the call no
    // longer holds.
    ResyncBindCache();
    CallStats& s = Stats();
    if (!s.readout)
        return;
    const size_t c = size_t(s.category);
    ++s.frame.listCalls[c];
    // A list beyond the end of perList has no recorded counters and adds only to listCalls.
    if (list < s.perList.size()) {
        const ListStats& l = s.perList[list];
        s.frame.binds[c] += l.binds;
        s.frame.batches[c] += l.batches;
        s.frame.triangles[c] += l.triangles;
    }
}

void CountedNewList(unsigned list, unsigned mode)
{
    CallStats& s = Stats();
    s.insideList = true;
    if (s.tracking)
        s.working = ListTextureState{};
    if (s.readout) {
        s.statsCompile = true;
        s.statsList = list;
        s.listCounters = ListStats{};
    }
    if (g_table && g_table->newList)
        g_table->newList(list, mode);
}

void CountedEndList()
{
    if (g_table && g_table->endList)
        g_table->endList();
    CallStats& s = Stats();
    s.insideList = false;
    if (!s.statsCompile)
        return;
    s.statsCompile = false;
    if (s.statsList > kMaxTrackedList)
        return;
    // The extra 1024 entries save a resize for each new list: recording list 10 makes the size
    // 1034, enough for lists up to 1033.
    if (s.perList.size() <= s.statsList)
        s.perList.resize(size_t(s.statsList) + 1024);
    s.perList[s.statsList] = s.listCounters;
}

void BeginListTextureTracking()
{
    // Each list starts from nothing known, whether tracking begins before or
    // after its glNewList: what the last list left must not leak into it.
    Stats().tracking = true;
    Stats().working = ListTextureState{};
}

ListTextureState EndListTextureTracking()
{
    Stats().tracking = false;
    // Returned by value, so the caller's copy survives when the next list resets the working
    // state.
    return Stats().working;
}

void CallListWithState(unsigned list, const ListTextureState* state)
{
    if (!state) {
        CountedCallList(list);
        return;
    }
    if (state->entryBindNeeded)
        BindTextureCached(unsigned(state->entryTexture));
    // Taken after the entry bind, so it includes that texture. Outside a list, CountedCallList
    // invalidates the cache, and this copy is what allows it to be restored.
    const TextureBindCache remembered = Stats().cache;
    CountedCallList(list);
    TextureBindCache& cache = Stats().cache;
    // State 0 means the list left the binding as it was, 1 that exitTexture is bound, and anything
    // else that the binding is unknown. With entry 5 and exit 7, texture 5 is bound unless already
    // cached, and afterwards the cache holds 7, so BindTextureCached(7) issues nothing.
    switch (state->exitState) {
    case 0:
        cache = remembered;
        break;
    case 1:
        cache = {true, unsigned(state->exitTexture)};
        break;
    default:
        cache.valid = false;
        break;
    }
}

void CountTile(int level)
{
    CallStats& s = Stats();
    if (!s.readout)
        return;
    ++s.frame.tilesDrawn;
    // Level 0 counts in tilesDrawn only; any other level except 8 counts as a 32 ft tile.
    if (level == 8)
        ++s.frame.tiles8ft;
    else if (level != 0)
        ++s.frame.tiles32ft;
}

void DrawTileBatches(unsigned buffer, std::span<const TileDrawBatch> batches, TileClientState& client)
{
    const FunctionTable* t = g_table;
    // The arrays stay enabled on return and client remembers it, so the caller should pass the
    // same client for a run of calls and its flags must match the real GL state.
    if (!client.arraysEnabled) {
        if (t && t->enableClientState) {
            t->enableClientState(kTextureCoordArray);
            t->enableClientState(kColorArray);
            t->enableClientState(kVertexArray);
        }
        client.arraysEnabled = true;
    }
    if (t && t->bindBuffer)
        t->bindBuffer(kArrayBuffer, buffer);
    // Offsets into the bound buffer: s, t at byte 4, r, g, b at 12, x, y, z at 24.
    constexpr int kStride = 32;
    // The pointer calls take their offsets relative to the buffer bound at that moment, so they
    // must come after bindBuffer.
    if (t && t->texCoordPointer)
        t->texCoordPointer(2, kFloat, kStride, reinterpret_cast<const void*>(uintptr_t(4)));
    if (t && t->colorPointer)
        t->colorPointer(3, kFloat, kStride, reinterpret_cast<const void*>(uintptr_t(12)));
    if (t && t->vertexPointer)
        t->vertexPointer(3, kFloat, kStride, reinterpret_cast<const void*>(uintptr_t(24)));
    CallStats& s = Stats();
    for (const TileDrawBatch& b : batches) {
        if (b.textured) {
            // Texturing is switched only when a batch differs from the state left by the one
            // before, so batches sorted by kind cost fewer GL calls.
            if (!client.texturing) {
                if (t && t->enable)
                    t->enable(kTexture2D);
                client.texturing = true;
            }
            BindTextureCached(b.texture);
        } else if (client.texturing) {
            if (t && t->disable)
                t->disable(kTexture2D);
            client.texturing = false;
        }
        s.emittedVertices += uint64_t(b.vertexCount);
        if (s.readout) {
            AddBatch();
            AddTriangles(b.vertexCount / 3);
        }
        if (t && t->drawArrays)
            t->drawArrays(kTriangles, b.firstVertex, b.vertexCount);
    }
}

void DrawClientTriangles(const float* vertices, int count, bool textured)
{
    if (!vertices || count <= 0)
        return;
    CallStats& s = Stats();
    s.emittedVertices += uint64_t(count);
    if (s.readout) {
        s.primitiveMode = kTriangles;
        s.primitiveVertices = 0;
        AddBatch();
        AddTriangles(count / 3);
    }
    const FunctionTable* t = g_table;
    if (!t)
        return;
    // A textured vertex is s, t, x, y, z, 20 bytes with the position two floats in; an untextured
    // one is x, y, z, 12 bytes.
    const int stride = int(sizeof(float)) * (textured ? 5 : 3);
    // With buffer 0 bound the pointers below are read as client memory addresses; with the buffer
    // from DrawTileBatches still bound they would be taken as offsets into it.
    if (t->bindBuffer)
        t->bindBuffer(kArrayBuffer, 0);
    if (textured) {
        if (t->enableClientState)
            t->enableClientState(kTextureCoordArray);
        if (t->texCoordPointer)
            t->texCoordPointer(2, kFloat, stride, static_cast<const void*>(vertices));
    }
    if (t->enableClientState)
        t->enableClientState(kVertexArray);
    if (t->vertexPointer)
        t->vertexPointer(3, kFloat, stride, static_cast<const void*>(vertices + (textured ? 2 : 0)));
    if (t->drawArrays)
        t->drawArrays(kTriangles, 0, count);
    if (t->disableClientState) {
        t->disableClientState(kVertexArray);
        if (textured)
            t->disableClientState(kTextureCoordArray);
    }
}

} // namespace gl
