#pragma once

// The fits a solver pass tries beyond single pieces: a T junction built on
// the spot from two turns of the set (the Assembled T), a bend made of two
// turns facing each other, and keeping the pieces already placed at a node.

#include "roads/RoadAnalysis.h"

#include <cstdint>
#include <span>

// Builds the node's Assembled T into `out` when the node (three arms on
// three sides, none diagonal) and the set allow one.
bool BuildAssembledT(const PassContext& pass, const TraceNode& node, PaintSetPiece& out);
bool BuildAssembledT(const CPaintSet& set, std::span<const uint8_t> assembledTParts, const TraceNode& node,
                     std::span<const WorkStretch> stretches, PaintSetPiece& out);

// Whether the set has a T for the three sides of the mask: a T piece, or
// two halves for an Assembled T.
bool CanMakeT(const CPaintSet& set, std::span<const uint8_t> assembledTParts, int sideMask);

// Fills a two-arm node with two turns facing each other; false when no
// layout works.
bool FitTwoTurnBend(const PassContext& pass, const TraceNode& node);

// Covers a node with the pieces already placed there; false when they do
// not cover it.
bool KeepPlacedPieces(const PassContext& pass, const TraceNode& node);
