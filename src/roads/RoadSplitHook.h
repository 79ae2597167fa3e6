/*
 * Clears a solution and sizes its grids to the network without placing a piece, and answers any
 * corner query with mask 15 and result 3.
 */
#pragma once
// TEMPORARY until the editing and tile-set code is merged.
#include "roads/PaintSet.h"
#include "roads/RoadNetwork.h"
#include "roads/RoadSolution.h"
#include "roads/TileRequest.h"
#include <vector>
inline void FillTemplateRoad(const CRoadNetwork& network, int, const CPaintSet&, RoadSolution& solution)
{
    solution.Clear();
    solution.SizeGrids(network.GetGridSize());
}
inline int CornerMaskAt(const CRoadNetwork&, int, const CornerTemplate&, int, int, int* mask)
{
    *mask = 15;
    return 3;
}
