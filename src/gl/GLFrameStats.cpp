// Frame timing, the per-second summary, the perf readout panel and the FPS
// counter.

#include "gl/GLFrameStats.h"

#include "gl/OpenGLTerrainRenderer.h"

#include <algorithm>
#include <chrono>

namespace gl {

namespace {

// Without a function table, or with an empty entry, the call does nothing and returns a default
// value, so timing also works where no GL is loaded.
template <typename Sig, typename... Args>
typename std::function<Sig>::result_type Gl(std::function<Sig> FunctionTable::*fn, Args&&... args)
{
    const FunctionTable* t = GetFunctionTable();
    if (!t || !(t->*fn))
        return typename std::function<Sig>::result_type();
    return (t->*fn)(std::forward<Args>(args)...);
}

// Shared by the frame timer, the perf panel and the FPS counter. The clock gives milliseconds for
// measuring; the tick decides when a summary or a new rate is due.
struct TimingState
{
    std::function<double()> clock;
    std::function<uint32_t()> tick;
    bool wasOn = false;
    double frameStart = 0;
    double categoryStart = 0;
    // The category to return to when the nested one ends; -1 while none is open.
    int nestedSaved = -1;
    double nestedStart = 0;
    RenderStatsAccumulator sums;
    uint32_t lastSummaryTick = 0;
    std::vector<std::string> lines;
    // FPS counter.
    bool fpsStarted = false;
    uint32_t fpsStart = 0;
    int fpsFrames = 0;
    double fpsRate = 0;
};

TimingState& Timing()
{
    static TimingState state;
    return state;
}

} // namespace

// Passing empty functions brings back the steady clock.
void SetStatsClock(std::function<double()> ms, std::function<uint32_t()> tick)
{
    Timing().clock = std::move(ms);
    Timing().tick = std::move(tick);
}

double StatsNowMs()
{
    if (Timing().clock)
        return Timing().clock();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint32_t StatsTickMs()
{
    if (Timing().tick)
        return Timing().tick();
    // The cast wraps after about 49.7 days. Callers subtract ticks as unsigned values, so an
    // interval across the wrap still comes out right.
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void SetPerfReadoutFlag(int flag)
{
    TimingState& s = Timing();
    const bool on = flag != 0;
    // Only the change from off to on clears the sums and lines; setting the flag again while it is
    // on disturbs nothing.
    if (on && !IsPerfReadoutOn()) {
        s.sums = RenderStatsAccumulator{};
        BeginFrameStats();
        s.nestedSaved = -1;
        s.lines.clear();
        s.lastSummaryTick = StatsTickMs();
    }
    SetPerfReadout(on);
}

void BeginFrameTiming()
{
    if (!IsPerfReadoutOn())
        return;
    BeginFrameStats();
    TimingState& s = Timing();
    s.nestedSaved = -1;
    // One reading serves both starts, so the first category begins exactly with the frame.
    s.frameStart = s.categoryStart = StatsNowMs();
}

void SwitchStatsCategory(int category)
{
    if (!IsPerfReadoutOn() || category < 0 || category >= kStatCategories || category == GetStatCategory())
        return;
    TimingState& s = Timing();
    const double t0 = StatsNowMs();
    // Waits for the GPU so that queued work is charged to the category that issued it and not to
    // the next one.
    Gl(&FunctionTable::finish);
    const double t1 = StatsNowMs();
    RenderFrameStats& f = MutableFrameStats();
    const auto current = size_t(GetStatCategory());
    // The wait is part of the category's time too. With a category start of 3, t0 at 10 and t1 at
    // 14, the wait gains 4 and the category 11.
    f.gpuWaitMs[current] += t1 - t0;
    f.categoryMs[current] += t1 - s.categoryStart;
    s.categoryStart = t1;
    SetStatCategory(category);
}

// Times a section inside the open category without a GPU finish. Only one level is kept: a call
// while one is open is ignored.
void BeginNestedCategory(int category)
{
    TimingState& s = Timing();
    if (!IsPerfReadoutOn() || s.nestedSaved >= 0 || category < 0 || category >= kStatCategories)
        return;
    s.nestedSaved = GetStatCategory();
    SetStatCategory(category);
    s.nestedStart = StatsNowMs();
}

void EndNestedCategory()
{
    TimingState& s = Timing();
    if (!IsPerfReadoutOn() || s.nestedSaved < 0)
        return;
    const double dt = StatsNowMs() - s.nestedStart;
    RenderFrameStats& f = MutableFrameStats();
    f.categoryMs[size_t(GetStatCategory())] += dt;
    // The outer category's start was never moved, so its later total will include this time;
    // taking it off now cancels that. An outer span of 10 ms around a nested 3 ms ends as 7 and 3,
    // though the outer sum may be negative in between.
    f.categoryMs[size_t(s.nestedSaved)] -= dt;
    SetStatCategory(s.nestedSaved);
    s.nestedSaved = -1;
}

void RecordObjectCounts(int inTrack, int pastCulling)
{
    if (!IsPerfReadoutOn())
        return;
    MutableFrameStats().objectsInTrack = inTrack;
    MutableFrameStats().objectsPastCulling = pastCulling;
}

void EndFrameTiming(const std::function<void(ReadoutSecondState&)>& second)
{
    if (!IsPerfReadoutOn())
        return;
    TimingState& s = Timing();
    const double now = StatsNowMs();
    RenderFrameStats& f = MutableFrameStats();
    // The swap was measured inside the open category.
    f.categoryMs[size_t(GetStatCategory())] += std::max(0.0, now - s.categoryStart - f.swapMs);
    SetStatCategory(kStatOther);
    f.frameMs = now - s.frameStart;
    AccumulateFrame(s.sums, f);
    const uint32_t tick = StatsTickMs();
    // Every frame is accumulated, but the rest runs about once a second.
    if (tick - s.lastSummaryTick < 1000)
        return;
    // The callback must run before Summarise so that its values are part of this summary.
    if (second)
        second(s.sums.second);
    RenderStatsSummary summary;
    // When no summary can be made, the previous lines stay on the panel.
    if (Summarise(s.sums, summary))
        s.lines = FormatReadoutLines(summary);
    s.lastSummaryTick = tick;
}

void AddPickTime(double ms)
{
    gl::AddPickTime(Timing().sums, ms);
}

const std::vector<std::string>& PerfReadoutLines()
{
    return Timing().lines;
}

void ResetFrameTiming()
{
    TimingState& s = Timing();
    // The injected clocks are carried over the reset; everything else, including the FPS counter,
    // starts afresh.
    auto clock = std::move(s.clock);
    auto tick = std::move(s.tick);
    s = TimingState{};
    s.clock = std::move(clock);
    s.tick = std::move(tick);
}

} // namespace gl

void COpenGLTerrainRenderer::EndFrameStats()
{
    gl::EndFrameTiming([this](gl::ReadoutSecondState& state) {
        // Three vertices per triangle, with shared ones counted again.
        long vertices = 0;
        for (const TerrainTile& t : tiles_)
            if (t.valid)
                vertices += 3L * t.triangleCount;
        for (const TerrainChunk& c : chunks_)
            if (c.valid)
                vertices += 3L * c.triangleCount;
        const bool buffers = useVBO_ != 0 && buffersAvailable_;
        state.terrainVertices = vertices;
        // The conditional binds last: either buffers or the detail strength option gives 32,
        // otherwise 20.
        state.terrainBytesPerVertex = buffers || options_.showDetailStrength ? 32 : 20;
        // 0 is switched off, 1 in use, 2 wanted but not available.
        state.bufferState = useVBO_ == 0 ? 0 : buffersAvailable_ ? 1 : 2;
        state.fastPaths = fastPaths_;
        const gl::RenderFrameStats& f = gl::GetFrameStats();
        state.lodTiles = f.tiles8ft + f.tiles32ft > 0 ? 1 : 0;
        const VegetationListStats vegetation = GetVegetationListStats(this);
        state.vegetationNear = long(vegetation.nearTreeVertices);
        state.vegetationFar = long(vegetation.farTreeVertices);
        state.vegetationGrass = long(vegetation.grassVertices);
        state.vegetationBytesPerVertex = vegetation.vertexBytes;
        state.vegetationBudgetTiles = vegetation.refusedChunks;
    });
}

void COpenGLTerrainRenderer::DrawPerfReadout()
{
    if (!gl::IsPerfReadoutOn() || !overlayOn_)
        return;
    static const std::vector<std::string> kCollecting = {"perf readout on - collecting the first second"};
    const std::vector<std::string>& lines = gl::PerfReadoutLines().empty() ? kCollecting : gl::PerfReadoutLines();
    size_t longest = 0;
    for (const auto& l : lines)
        longest = std::max(longest, l.size());
    gl::Gl(&gl::FunctionTable::disable, gl::kTexture2D);
    gl::Gl(&gl::FunctionTable::color4f, 0.0f, 0.0f, 0.0f, 0.6f);
    // The panel allows 6 pixels a character and 14 a line. Three lines of at most 50 characters
    // give a right edge of 316 and a bottom of 64, with the last line placed at y 58. It is drawn
    // before the text so that the text lies on top.
    gl::Gl(&gl::FunctionTable::recti, 4, 16, 6 * int(longest) + 16, 14 * int(lines.size()) + 22);
    for (size_t k = 0; k < lines.size(); ++k)
        DrawText(10, 30 + 14 * int(k), lines[k].c_str(), 0x00AAFFAA, 24);
}

void COpenGLTerrainRenderer::DrawFpsCounter(int displayWidth)
{
    if (!overlayOn_)
        return;
    gl::TimingState& s = gl::Timing();
    const uint32_t tick = gl::StatsTickMs();
    // The first call only starts the interval and is not counted, because the rate is of intervals
    // between frames.
    if (!s.fpsStarted) {
        s.fpsStarted = true;
        s.fpsStart = tick;
        s.fpsFrames = 0;
    } else
        ++s.fpsFrames;
    const uint32_t elapsed = tick - s.fpsStart;
    if (elapsed >= 500) {
        // 30 frames in 500 ms give 60. The rate holds until the next half second is full, and the
        // test above keeps the divisor from being zero.
        s.fpsRate = s.fpsFrames * 1000.0 / elapsed;
        s.fpsFrames = 0;
        s.fpsStart = tick;
    }
    DrawText(displayWidth - 8, 16, gl::FormatFpsText(s.fpsRate).c_str(), 0x0000FFFF, 26);
}
