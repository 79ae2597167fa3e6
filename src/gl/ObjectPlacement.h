#pragma once

// Where the view places a mesh for one draw: the grid-relative point (world
// units), the object's third, first and second angles (radians, applied in
// that order) and the height scale (768 = 0.75). A record of the frame only.

#include "render/Orientation.h"

using ObjectPlacement = PoseRecord;
