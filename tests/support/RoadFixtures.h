#pragma once

#include "roads/RoadNetwork.h"
#include "track/TrackPOD.h"

// One painted road of one cell (cell 5 of the first row, "Dirt"), enough for
// the road chunk to be written.
inline void PaintOneRoadCell(CTrackPOD& track)
{
    CRoadNetwork& roads = track.GetRoadNetwork();
    PaintedRoad* road = roads.GetRoad(0);
    road->inUse = 1;
    road->paintSetName = "Dirt";
    road->GrowBox(5, 0);
    road->cellCount = 1;
    roads.RoadIds()[5] = 1;
    roads.CellFlags()[5] = kRoadCellPainted;
}
