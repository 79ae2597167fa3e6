#pragma once

// A raised block of ground on whole cells. The game keeps ground boxes in its
// own per-cell layers; the track keeps the boxes and builds the layers.

#include "platform/ByteReader.h"

#include <cstdint>

class CTrackPOD;

struct GroundBox
{
    uint32_t cellX = 0;
    uint32_t cellZ = 0;
    int32_t width = 1; // cells
    int32_t depth = 1;
    int32_t centreX = 0; // half-feet: (2 x cell + size) x 32
    int32_t centreZ = 0;
    int32_t midHeight = 0;                     // (low + high) >> 1
    int32_t lowHeight = 25600;                 // 1/128 ft
    int32_t highHeight = 0x7400;               // 1/128 ft; 0 = an empty box
    uint16_t textures[6] = {0, 0, 0, 0, 0, 0}; // the game's 12-byte cell record
    // The view's cached drawing object; not owned here.
    void* drawHandle = nullptr;

    // Centre and mid height from the cell, size and heights.
    void Derive();

    // Heights as two bytes of 2-ft steps before this record version, as two
    // 32-bit values from it on.
    static constexpr int kWideHeightsVersion = 24;

    // The project file record for a record version (the file version, at
    // most 23, on a Classic track; 24 on a version-6 track). Read is false
    // when the box lies outside the world or the record was cut short
    // (in.Ok() tells the two apart).
    bool Read(platform::ByteReader& in, int recordVersion, int worldCells);
    void Write(platform::ByteWriter& out, int recordVersion) const;
};

// Brings a box's heights into what the game can hold; true when either changed.
bool ClampGroundBoxHeights(int32_t& low, int32_t& high, bool fine, bool tall);

// The record version of a track's ground boxes in a project file of fileVersion.
int GroundBoxRecordVersion(int fileVersion, const CTrackPOD& track);

// The project file's ground boxes: a 32-bit count (at most 2,048), then one
// record per filled slot. The reader drops boxes outside the world, puts the
// others into the next free slots and rebuilds the track's layers.
bool ReadGroundBoxSection(platform::ByteReader& in, int fileVersion, CTrackPOD& track);
void WriteGroundBoxSection(platform::ByteWriter& out, int fileVersion, const CTrackPOD& track);
