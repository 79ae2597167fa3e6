/*
 * Turns a brush's settings into two tables of height changes and stamps them onto the terrain
 * grid. RebuildTerrainBrush limits the size, works out the turned extent and fills delta8 and
 * delta16, for some tools by way of the profiles. ApplyTerrainBrush takes extent and tables as
 * they are, so a changed setting needs a rebuild before the next stamp. The 8-bit grid is changed
 * here point by point, while the other modes hand a packed copy of the table to ApplyHeightBrush.
 */
#include "track/TerrainBrush.h"

#include "track/TerrainGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct ToolTexts
{
    const char* text;
    const char* tip;
};

constexpr ToolTexts kToolTexts[kBrushToolCount] = {
    {"Raise (add)", "Add constant value to terrain"},
    {"Hill (add)", "Add hill to terrain"},
    {"Slope (add)", "Add Slope to terrain"},
    {"Mound (add)", "Add Mound to terrain"},
    {"Bumps (add)", "Add Bumps to terrain"},
    {"Smooth", "Smooth area of terrain"},
    {"Plane", "Set flat Plane area in terrain"},
    {"Single-point direct edit", "Direct Edit of single terrain points"},
};

constexpr float kCurvature[7] = {0.2f, 0.5f, 0.75f, 1.0f, 1.4f, 2.0f, 3.0f};

// Halves away from zero, as the brush tables have always been rounded.
int RoundAway(float value)
{
    // The cast below truncates towards zero: 2.6 becomes 3.099 and ends as 3, -2.6 ends as -3, and
    // exactly 2.5 becomes 2.999 and ends as 2.
    const float r = value >= 0.0f ? value + 0.499f : value - 0.499f;
    if (!(r == r)) // NaN
        return 0;
    // As a float the largest int becomes 2^31, which no int holds, so >= must stop it before the
    // cast, whose result would be undefined.
    if (r >= float(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r <= float(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// Bends value along a power curve that leaves 0 and scale where they are: 8 of 32 with exponent
// 0.5 gives 0.25^0.5 * 32 = 16. For a lowering amount both are negative, so the ratio is positive
// and the result keeps the sign.
float Shape(float value, float scale, float exponent)
{
    if (scale == 0.0f)
        return 0.0f;
    const float ratio = value / scale;
    return ratio <= 0.0f ? 0.0f : std::pow(ratio, exponent) * scale;
}

// exp(-k i^2 / half^2) for i tenths; a brush one or two points wide has only its centre.
float Profile(int i, float k, int half)
{
    if (i == 0)
        return 1.0f;
    if (half <= 0)
        return 0.0f;
    // i counts tenths and half whole points, so at i = 10 * half this is exp(-100 k): about 0.0001
    // for k = 0.09 and 0.0025 for k = 0.06.
    return std::exp(-k * float(i) * float(i) / (float(half) * float(half)));
}

} // namespace

const char* TerrainBrushToolText(int tool)
{
    return tool >= 0 && tool < kBrushToolCount ? kToolTexts[tool].text : "";
}

const char* TerrainBrushToolTip(int tool)
{
    return tool >= 0 && tool < kBrushToolCount ? kToolTexts[tool].tip : "";
}

int DefaultTerrainBrushAmount(int tool)
{
    if (tool == kBrushToolPlane)
        return 25600;
    if (tool == kBrushToolSinglePoint)
        return 256;
    return 8192;
}

int RoundDiv256(int value)
{
    // 64 bits, so that neither adding 128 nor negating the lowest int overflows. 128 gives 1, 127
    // gives 0 and -128 gives -1.
    const int64_t v = value;
    return static_cast<int>(v >= 0 ? (v + 128) / 256 : -((-v + 128) / 256));
}

float BrushCurvatureExponent(int curvature)
{
    // Exponents below 1 lift the brush's flanks towards the full amount, those above 1 press them
    // down.
    return kCurvature[std::clamp(curvature, 0, 6)];
}

void RebuildTerrainBrush(TerrainBrush& brush, bool fineGrid, const std::function<int()>& random)
{
    brush.fineGrid = fineGrid;
    const int limit = fineGrid ? TerrainBrush::kFineLimit : TerrainBrush::kCoarseLimit;
    const int rowLength = fineGrid ? TerrainBrush::kTableSide : 40;
    const int n = fineGrid ? TerrainBrush::kProfileLength : 400;
    // The limits are written back to the brush, so a caller sees the size really used.
    brush.width = std::clamp(brush.width, 1, limit);
    brush.height = std::clamp(brush.height, 1, limit);
    brush.amountSteps = RoundDiv256(brush.amount);

    const float a = float(brush.orientation) * float(M_PI) * 0.25f;
    // The factor 10 makes the turned coordinates below come out in tenths of a grid step, the unit
    // of the profile index.
    const float s = std::sin(a) * 10.0f;
    const float c = std::cos(a) * 10.0f;
    const int w = brush.width;
    const int h = brush.height;
    // The upright box around the turned rectangle: 5 x 5 at 45 degrees gives int(35.36 + 35.36) /
    // 10 = 7 points each way. The cap keeps it inside a table row.
    brush.rotatedWidth =
        std::min(int(std::fabs(float(w) * c) + std::fabs(float(h) * s)) / 10, TerrainBrush::kTableSide - 1);
    brush.rotatedHeight =
        std::min(int(std::fabs(float(h) * c) + std::fabs(float(w) * s)) / 10, TerrainBrush::kTableSide - 1);

    // The 8-bit table is built from whole steps, the 16-bit one from the exact amount: 300 is 1
    // step for the first but 1.171875 for the second, which the final * 256 turns back into 300.
    const float amountA = float(brush.amountSteps);
    const float amountW = float(brush.amount) / 256.0f;
    const int hw = (w - 1) >> 1;
    const int hd = (h - 1) >> 1;
    const int tool = brush.tool;

    for (int i = 0; i < n; ++i) {
        switch (tool) {
        case kBrushToolHill: {
            const float px = Profile(i, 0.09f, hw), pz = Profile(i, 0.09f, hd);
            brush.xp8[i] = px * amountA;
            brush.zp8[i] = pz * amountA;
            brush.xp16[i] = px * amountW;
            brush.zp16[i] = pz * amountW;
            break;
        }
        case kBrushToolMound: {
            const float px = Profile(i, 0.06f, hw);
            brush.xp8[i] = px * amountA;
            brush.xp16[i] = px * amountW;
            break;
        }
        case kBrushToolBumps: {
            // Without a random source every entry is 0 and the brush changes nothing; 255 stands
            // for the full amount.
            const float r = float(std::clamp(random ? random() : 0, 0, 255));
            brush.xp8[i] = r * amountA / 255.0f;
            brush.xp16[i] = r * amountW / 255.0f;
            break;
        }
        default:
            break;
        }
    }

    // Only the turned extent is written below, so without clearing, values of a larger earlier
    // brush would remain. Smooth, Plane and the single point leave their tables at 0.
    std::fill(brush.delta8.begin(), brush.delta8.end(), int16_t(0));
    std::fill(brush.delta16.begin(), brush.delta16.end(), 0);
    const bool shaped = tool != kBrushToolRaise && tool != kBrushToolSmooth && tool != kBrushToolSinglePoint &&
                        brush.curvature != 3;
    const float exponent = BrushCurvatureExponent(brush.curvature);
    const int rw = brush.rotatedWidth, rh = brush.rotatedHeight;
    for (int e = 0; e < rh; ++e) {
        for (int k = 0; k < rw; ++k) {
            const float dx = float(k - ((rw - 1) >> 1));
            const float dz = float(e - ((rh - 1) >> 1));
            // Turns the offset from the box's centre back onto the brush's own axes: u runs along
            // its width, v along its height.
            const float u = dx * c - dz * s;
            const float v = dx * s + dz * c;
            const int ru = RoundAway(u), rv = RoundAway(v);
            const int iu = std::min(std::abs(ru), n - 1);
            const int iv = std::min(std::abs(rv), n - 1);
            float p = 0.0f, q = 0.0f;
            switch (tool) {
            case kBrushToolRaise:
                p = amountA;
                q = amountW;
                break;
            case kBrushToolHill:
                // The geometric mean of both axes peaks at the full amount in the centre. The
                // product of two negative profiles is positive, so copysign restores the sign of a
                // lowering amount.
                p = std::copysign(std::sqrt(std::fabs(brush.zp8[iv] * brush.xp8[iu])), amountA);
                q = std::copysign(std::sqrt(std::fabs(brush.zp16[iv] * brush.xp16[iu])), amountW);
                break;
            case kBrushToolSlope: {
                // From 0 at the start of the turned width towards the amount at
                // its end, for a lowering amount as for a raising one.
                const float along = std::max(0.0f, float(ru + 10 * hw));
                // For width 5 (hw = 2), ru runs from -20 to 20 when not turned, so the last column
                // gets 40 * 0.1 / 5 = 0.8 of the amount before shaping.
                p = along * amountA * 0.1f / float(w);
                q = along * amountW * 0.1f / float(w);
                break;
            }
            case kBrushToolMound:
                p = brush.xp8[iu];
                q = brush.xp16[iu];
                break;
            case kBrushToolBumps: {
                // Points are numbered row by row and take ten entries in turn, rowLength apart.
                // The highest index is 9 * 40 = 360 of 400, or 9 * 160 = 1440 of 1600.
                const int j = ((k + rw * e) % 10) * rowLength;
                p = brush.xp8[j];
                q = brush.xp16[j];
                break;
            }
            default:
                break;
            }
            // Clears the box's corners outside the turned rectangle, with one point of margin. For
            // 5 x 5 at 45 degrees the limit is 30 tenths, and the corner at (-3, -3) has v = -42.
            if (iu > 10 * hw + 10 || iv > 10 * hd + 10)
                p = q = 0.0f;
            if (shaped) {
                p = Shape(p, amountA, exponent);
                q = Shape(q, amountW, exponent);
            }
            const std::size_t at = std::size_t(e) * TerrainBrush::kTableSide + k;
            brush.delta8[at] = static_cast<int16_t>(std::clamp(RoundAway(p), -32768, 32767));
            brush.delta16[at] = RoundAway(q * 256.0f);
        }
    }
}

bool ApplyTerrainBrush(CTerrainGrid& grid, const TerrainBrush& brush, int x, int z,
                       std::span<const int32_t> undoCopy16, std::span<const uint8_t> undoCopy8,
                       BrushWindow* changed)
{
    // The single point ignores the brush's extent and, on the 8-bit grid, the tables too.
    const bool single = brush.tool == kBrushToolSinglePoint;
    const int k = single ? 1 : brush.rotatedWidth;
    const int n = single ? 1 : brush.rotatedHeight;
    // The turned extent is 0 until the first rebuild.
    if (k <= 0 || n <= 0)
        return false;
    const int left = x - ((k - 1) >> 1);
    const int top = z - ((n - 1) >> 1);
    const int mode = grid.GetMode();

    if (mode == kTerrainTraditional8) {
        const int side = grid.GetCells();
        uint8_t* heights = grid.GetHeights8();
        const std::size_t points = std::size_t(side) * side;
        std::vector<uint8_t> ownCopy;
        // Smooth must read heights from before the stamp; reading the grid itself would feed
        // points already averaged into their neighbours. ownCopy is declared outside this block
        // because the span keeps pointing into it.
        if (brush.tool == kBrushToolSmooth && undoCopy8.size() < points) {
            ownCopy.assign(heights, heights + points);
            undoCopy8 = ownCopy;
        }
        for (int i = 0; i < n; ++i) {
            const int pz = top + i;
            if (pz < 0 || pz >= side)
                continue;
            for (int j = 0; j < k; ++j) {
                const int px = left + j;
                if (px < 0 || px >= side)
                    continue;
                uint8_t& point = heights[std::size_t(pz) * side + px];
                switch (brush.tool) {
                case kBrushToolSmooth: {
                    // The brush's rim and the world's outermost points keep their height; the
                    // latter lack a neighbour to average. A brush one or two points wide therefore
                    // smooths nothing.
                    if (i == 0 || i == n - 1 || j == 0 || j == k - 1 || px < 1 || pz < 1 || px > side - 2 ||
                        pz > side - 2)
                        break;
                    auto at = [&](int ax, int az) { return int(undoCopy8[std::size_t(az) * side + ax]); };
                    point = static_cast<uint8_t>(
                        (at(px, pz - 1) + at(px - 1, pz) + at(px + 1, pz) + at(px, pz + 1)) >> 2);
                    break;
                }
                case kBrushToolPlane:
                    point = static_cast<uint8_t>(std::clamp(brush.amountSteps, 0, 255));
                    break;
                case kBrushToolSinglePoint:
                    point = static_cast<uint8_t>(std::clamp(int(point) + brush.amountSteps, 0, 255));
                    break;
                default:
                    // The whole window passes this clamp, so a height of 0 or 1 becomes 2 even
                    // where the change is 0.
                    point = static_cast<uint8_t>(std::clamp(int(point) + brush.Delta8(i, j), 2, 255));
                    break;
                }
            }
        }
        grid.MarkHeightsChanged();
    } else {
        const bool fine = mode == kTerrainFullMap;
        int32_t* heights = fine ? grid.GetFullMapHeights() : grid.GetHeights16();
        if (!heights)
            return false;
        // The Full Map has four points along each cell side, so 256 cells make 1024 points.
        const int side = fine ? grid.GetCells() * 4 : grid.GetCells();
        const std::size_t points = std::size_t(side) * side;
        // The table's rows are kTableSide apart; ApplyHeightBrush gets only k and n, so the used
        // corner is packed into rows of k.
        std::vector<int32_t> shape(std::size_t(k) * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < k; ++j)
                shape[std::size_t(i) * k + j] = brush.Delta16(i, j);
        std::vector<int32_t> ownCopy;
        if (brush.tool == kBrushToolSmooth && undoCopy16.size() < points) {
            ownCopy.assign(heights, heights + points);
            undoCopy16 = ownCopy;
        }
        ApplyHeightBrush(std::span<int32_t>(heights, points), side, shape, k, n, x, z, brush.tool, brush.amount,
                         undoCopy16, fine, grid.GetMaxHeight());
        grid.MarkHeightsChangedIn(left, top, k, n);
    }
    // The window is reported unclipped, so a caller must allow for parts beyond the grid.
    if (changed)
        *changed = BrushWindow{left, top, k, n};
    return true;
}
