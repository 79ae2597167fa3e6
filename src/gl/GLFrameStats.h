#pragma once

// The perf readout's timing: the clock, the category switches and the
// once-a-second summary (process-wide, like the counting layer under it).

#include "gl/PerfReadout.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gl {

// Milliseconds of a steady clock, and the millisecond tick of the summaries
// and the FPS counter. Tests inject both; null restores the system's.
void SetStatsClock(std::function<double()> ms, std::function<uint32_t()> tick);
double StatsNowMs();
uint32_t StatsTickMs();

// Switching the readout from off to on resets every figure.
void SetPerfReadoutFlag(int flag);
void BeginFrameTiming();
void SwitchStatsCategory(int category);
void BeginNestedCategory(int category);
void EndNestedCategory();
void RecordObjectCounts(int inTrack, int pastCulling);
// Ends the frame's timing; once a second asks `second` for the renderer's
// figures and formats the readout lines.
void EndFrameTiming(const std::function<void(ReadoutSecondState&)>& second);
void AddPickTime(double ms);
// The lines shown now; empty before the first summary.
const std::vector<std::string>& PerfReadoutLines();
// Every timing figure and the FPS counter back to the start (tests).
void ResetFrameTiming();

} // namespace gl
