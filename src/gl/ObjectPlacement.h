#pragma once

// Where the view places a mesh for one draw: the grid-relative point (world
// units), the object's third, first and second angles (radians, applied in
// that order) and the height scale (768 = 0.75). A record of the frame only.

#include "render/Orientation.h"

#include <array>
#include <cstdint>

using ObjectPlacement = PoseRecord;

// An object's placement at its grid-relative point: its angles psi, theta and
// phi (in that order) and the objects' height scale 0.75.
inline ObjectPlacement PlaceObjectAt(const std::array<int32_t, 3>& point, float psi, float theta, float phi)
{
    ObjectPlacement placement;
    placement.x = point[0];
    placement.y = point[1];
    placement.z = point[2];
    placement.a1 = psi;
    placement.a2 = theta;
    placement.a3 = phi;
    placement.heightScale = 768;
    return placement;
}
