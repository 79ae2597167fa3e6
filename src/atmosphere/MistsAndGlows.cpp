/*
 * Prepares waterfall mists and light glows for drawing, relative to the cell the camera is in.
 * Mists are appended to a fog table that may already hold entries, each moved to the copy of the
 * repeating world nearest the camera. A light's record gathers its object's position and angles
 * with its glow and cone settings.
 */
#include "atmosphere/MistsAndGlows.h"

#include "render/DrawList.h"
#include "track/TrackObject.h"
#include "track/Units.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The offset, a whole number of world sizes, that brings a waterfall's copy
// nearest the camera along one axis.
double WrapOffset(int cameraCell, int32_t crest, int worldCells)
{
    const double world = double(worldCells) * 32.0;
    if (world <= 0.0)
        return 0.0;
    // The mask wraps the crest into one world, which needs worldCells to be a power of two. With
    // 256 cells the world is 8192 wide; a camera at cell 250 (8000) and a crest of 1600 (100) give
    // an offset of 8192, so the copy at 8292 is used.
    const int32_t masked = crest & (worldCells * 512 - 1);
    return std::floor((double(cameraCell) * 32.0 - double(masked) / 16.0) / world + 0.5) * world;
}

} // namespace

int AppendWaterfallMists(std::span<FogVolume> table, int count, int fogObjectCount,
                         const WaterfallMistList& list, int worldCells, int cameraCellX, int cameraCellY,
                         double weatherFactor, bool wireFlag)
{
    (void)fogObjectCount; // the waterfall pass already chose the streams that fit
    if (wireFlag || count < 0)
        return count;
    const int waterfalls = std::min(int(list.waterfalls.size()), kMaxMistWaterfalls);
    const int capacity = int(table.size());
    // Streams are the outer loop, so when the table fills up, the first streams of all the
    // waterfalls have gone in before any second one.
    for (int s = 0; s < 4; ++s) {
        for (int i = 0; i < waterfalls; ++i) {
            const WaterfallMistEntry& entry = list.waterfalls[std::size_t(i)];
            if (s >= entry.streamCount || !(entry.keptMask & (1u << s)) || count >= capacity)
                continue;
            const WaterfallMistStream& stream = entry.streams[std::size_t(s)];
            FogVolume& v = table[std::size_t(count++)];
            v = FogVolume{};
            // Built from the waterfall and stream numbers, not the table slot, so a skipped stream
            // doesn't shift the keys of others. Waterfall 2, stream 3 gets base + 11.
            v.key = kMistKeyBase + i * 4 + s;
            v.weatherFactor = float(weatherFactor);
            // Wrapped by the crest and not by each stream, so one waterfall's mists stay together
            // at the world's edge.
            const double wrapX = WrapOffset(cameraCellX, entry.crestX, worldCells);
            const double wrapZ = WrapOffset(cameraCellY, entry.crestZ, worldCells);
            // Subtracted in double and narrowed last, which keeps precision far from the origin.
            v.centreX = float((double(stream.x) + wrapX - double(cameraCellX) * 32.0) * 128.0);
            v.centreZ = float((double(stream.z) + wrapZ - double(cameraCellY) * 32.0) * 128.0);
            v.axes = {stream.axisU[0] * 128.0f, stream.axisU[1] * 128.0f, stream.axisV[0] * 128.0f,
                      stream.axisV[1] * 128.0f};
            v.verticalScale = 96.0f;
            v.bottom = stream.bottom * 96.0f;
            v.top = v.bottom + stream.height * 96.0f;
            v.red = stream.red;
            v.green = stream.green;
            v.blue = stream.blue;
            v.opacityCap = stream.shape[4];
            v.shape[0] = stream.width;
            v.shape[1] = stream.length;
            v.shape[2] = stream.height;
            // Follows the three sizes, so the stream's shape[4] also lands in shape[7].
            std::copy(stream.shape.begin(), stream.shape.end(), v.shape.begin() + 3);
            v.outlineCount = FogVolume::kMaxOutline;
            for (int j = 0; j < FogVolume::kMaxOutline; ++j) {
                const double t = double(j) * 2.0 * std::numbers::pi / double(FogVolume::kMaxOutline);
                const float c = float(std::cos(t)) * (stream.width / 2.0f);
                const float sn = float(std::sin(t)) * (stream.length / 2.0f);
                // An ellipse around the centre, with half the width along the first axis and half
                // the length along the second. The axes already carry the factor 128, so centre
                // and axes must be set before this loop.
                v.outline[std::size_t(j)] = {v.centreX + c * v.axes[0] + sn * v.axes[2],
                                             v.centreZ + c * v.axes[1] + sn * v.axes[3]};
            }
        }
    }
    return count;
}

LightGlowRecord MakeLightGlowRecord(const TrackObject& object, const LightParams& light, int cameraCellX,
                                    int cameraCellY)
{
    LightGlowRecord r;
    const std::array<int32_t, 3> grid = ObjectGridPoint(object, cameraCellX, cameraCellY);
    r.position = {float(grid[0]), float(grid[1]), float(grid[2])};
    // Unlike the grid position, this one doesn't depend on the camera's cell. Height counts in
    // units of 2 ft with 256 fractions: y = 5 and fraction 64 give 10.5.
    r.positionFeet = {PositionToFeet(object.x, object.xFraction),
                      double(float(double(object.y) * 2.0 + double(object.yFraction) / 128.0)),
                      PositionToFeet(object.z, object.zFraction)};
    r.angles = {double(object.theta), double(object.phi), double(object.psi)};
    r.glow = light.visibleSource;
    r.glowRadius = light.glowRadius;
    r.height = light.height;
    r.red = light.red;
    r.green = light.green;
    r.blue = light.blue;
    r.coneLength = light.coneLength;
    r.coneRim = light.coneRim;
    r.coneBase = light.coneBase;
    r.allWeathers = light.allWeathers;
    return r;
}
