#pragma once

// The integer spline that rounds 16-bit terrain between its 32-ft points.
//
// A square, wrap-around grid of side n becomes a grid of side 4n whose every
// fourth point is the input; between input points a monotone cubic Hermite
// curve runs first along the rows and then along the columns. Everything is
// integer arithmetic so the result matches the game's own terrain exactly.

#include <cstdint>
#include <span>

// Fills output ((4n) x (4n), row-major) from input (n x n, row-major, indices
// wrapping modulo n). Does nothing when n < 1 or either span is too small.
void SplineUpsample4x(std::span<const uint16_t> input, std::span<uint16_t> output, int n);
// The same with the rows shared among up to the given number of threads
// (platform::ForEachBand); the result is the same for any number.
void SplineUpsample4x(std::span<const uint16_t> input, std::span<uint16_t> output, int n, int workers);

// The same curves over a block of input points (w x h, row-major) that holds
// the cells to fill with one point of margin before them and two after on
// each axis: output ((4 (w - 3)) x (4 (h - 3)), row-major) gets the points of
// the block's cells 1 .. w - 3 by 1 .. h - 3 exactly as SplineUpsample4x
// gives them on the whole grid. Does nothing when w or h is below 4 or either
// span is too small.
void SplineUpsampleBlock(std::span<const uint16_t> block, int w, int h, std::span<uint16_t> output);

// The whole grid of SplineUpsample4x (side 4n) kept as heights, sample s
// stored as (s << shift) + offset, beside the n x n heights it was built from
// (the same storage; n a power of two): after the heights of a window changed
// (left and top wrapping, width and height below n - 3), brings every point
// the window reaches up to date, exactly as a whole build gives them. False,
// with the grid partly updated, when a height of the window is no sample
// (0..65535) or the sizes do not fit. It works in the widest vector lanes the
// processor has; narrowLanes keeps to the narrow form every processor runs
// (the same results), which tests compare.
bool SplineUpdateWindow(std::span<const int32_t> heights, std::span<int32_t> fine, int n, int shift,
                        int32_t offset, int left, int top, int width, int height, bool narrowLanes = false);

// The value t/4 of the way from p1 to p2 (t = 1..3), with p0 and p3 the outer
// neighbours, rounded to nearest (halves up) and clamped to 0..65535. For t
// outside 1..3 the result is p1 clamped. The samples are meant to be 16-bit
// heights; far larger magnitudes would overflow the 64-bit intermediate terms.
int SplineInterpolate(int64_t p0, int64_t p1, int64_t p2, int64_t p3, int t);
// SplineInterpolate at t = 1, 2 and 3 for samples in 0..65535, the form the
// upsampling uses.
void SplineSegment(int p0, int p1, int p2, int p3, uint16_t& v1, uint16_t& v2, uint16_t& v3);

struct TangentFraction
{
    int64_t numerator;
    int64_t denominator;
};

// Harmonic mean of the slopes d0 and d1 as a fraction with a positive
// denominator; zero where the slopes differ in sign or one is flat, which keeps
// the curve from overshooting its points.
TangentFraction HarmonicTangent(int64_t d0, int64_t d1);

// a / b rounded toward minus infinity. A zero divisor gives 0 and
// INT64_MIN / -1 gives INT64_MAX rather than trapping.
int64_t FloorDivide64(int64_t a, int64_t b);
