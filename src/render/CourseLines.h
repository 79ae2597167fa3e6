#pragma once

// The line that closes a course from a segment's end to the next segment's
// start, the short way round a world whose edges meet.

#include <cstdint>

struct CourseLinePiece
{
    int32_t x1 = 0, z1 = 0, x2 = 0, z2 = 0; // position units
};

// One piece when the straight way is the short one, else two: from the end
// towards the wrapped start, and from the start back by the same difference.
// The count of pieces written to pieces[0..1].
int ClosingLinePieces(int32_t endX, int32_t endZ, int32_t nextX, int32_t nextZ, int32_t worldWidth,
                      CourseLinePiece (&pieces)[2]);
