/*
 * Joins two points by the shorter way on each axis of a wrapping world, splitting the line in two
 * when that way crosses an edge.
 */
#include "render/CourseLines.h"

namespace {

// The difference modulo the world's width, in -half..+half.
int32_t WrapDifference(int32_t d, int32_t world)
{
    // Without a world width there is no wrapping, and the modulo below would divide by zero.
    if (world <= 0)
        return d;
    d %= world;
    if (d > world / 2)
        d -= world;
    else if (d < -world / 2)
        d += world;
    return d;
}

} // namespace

int ClosingLinePieces(int32_t endX, int32_t endZ, int32_t nextX, int32_t nextZ, int32_t worldWidth,
                      CourseLinePiece (&pieces)[2])
{
    const int32_t dx = WrapDifference(nextX - endX, worldWidth);
    const int32_t dz = WrapDifference(nextZ - endZ, worldWidth);
    const int32_t wrappedX = endX + dx, wrappedZ = endZ + dz;
    if (wrappedX == nextX && wrappedZ == nextZ) {
        pieces[0] = {endX, endZ, nextX, nextZ};
        return 1;
    }
    // In a world of 1000, end 950 and start 50 differ by 100, giving pieces 950 to 1050 and -50 to
    // 50.
    pieces[0] = {endX, endZ, wrappedX, wrappedZ};
    pieces[1] = {nextX - dx, nextZ - dz, nextX, nextZ};
    return 2;
}
