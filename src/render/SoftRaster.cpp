// Projection, adaptive splitting, depth sorting and scan conversion of
// CPolyMesh triangles into the 8-bit frame of the raster target.

#include "render/PolyMesh.h"
#include "render/RasterSettings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kTrianglePoolSize = 10000;
// Split tests this before taking each piece, so the last entry handed out is 9995.
constexpr int kTrianglePoolLimit = 9996;
constexpr int kVertexPoolSize = 20000;
// Split tests this once and then takes three vertices, so a count of 19996 still ends at 19999,
// inside the pool.
constexpr int kVertexPoolLimit = 19997;

// Both vectors get their full size at once and are never resized, because draw lists and pieces
// hold raw pointers into them.
struct SplitPools
{
    std::vector<MeshTriangle> triangles = std::vector<MeshTriangle>(kTrianglePoolSize);
    std::vector<MeshVertex> vertices = std::vector<MeshVertex>(kVertexPoolSize);
    int trianglesUsed = 0;
    int verticesUsed = 0;
};

SplitPools& Pools()
{
    static SplitPools pools;
    return pools;
}

struct Bounds
{
    int32_t minX, maxX, minY, maxY, minDepth, maxDepth;
};

// Step 4 of a projection: screen box, depth range, rows and top corner.
Bounds Classify(MeshTriangle& t)
{
    Bounds b{};
    // The seed also caps the result: a triangle wholly beyond 60000 reports 60000 as its nearest
    // depth.
    b.minDepth = 60000;
    b.maxDepth = INT32_MIN;
    b.minX = b.maxX = t.vertices[0]->screenX;
    b.minY = b.maxY = t.vertices[0]->screenY;
    int top = 0;
    for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = *t.vertices[size_t(k)];
        b.minX = std::min(b.minX, v.screenX);
        b.maxX = std::max(b.maxX, v.screenX);
        // The strict comparison keeps the lowest-numbered corner when two share the top row; Fill
        // starts its edges from that corner.
        if (v.screenY < b.minY) {
            b.minY = v.screenY;
            top = k;
        }
        b.maxY = std::max(b.maxY, v.screenY);
        b.minDepth = std::min(b.minDepth, v.depth);
        b.maxDepth = std::max(b.maxDepth, v.depth);
    }
    t.topCorner = int16_t(top);
    return b;
}

// Tests the bounding box, not the triangle itself, so a triangle that only passes near a corner of
// the target can still count as visible.
bool Visible(const Bounds& b, const RasterTarget& target)
{
    return b.maxDepth > 2 && b.minDepth < target.farDepth && b.minX < target.width && b.maxX >= 0 &&
           b.minY < target.height && b.maxY >= 0;
}

// Twice the signed screen area. Rows grow downward, so corners (0,0), (10,0), (0,10) give 100, and
// a positive result means clockwise on screen; zero means edge-on or degenerate.
int64_t Cross(const MeshTriangle& t)
{
    const MeshVertex& a = *t.vertices[0];
    const MeshVertex& b = *t.vertices[1];
    const MeshVertex& c = *t.vertices[2];
    return int64_t(b.screenX - a.screenX) * (c.screenY - a.screenY) -
           int64_t(c.screenX - a.screenX) * (b.screenY - a.screenY);
}

void StoreRows(MeshTriangle& t, const Bounds& b)
{
    // Rows far outside the target are kept inside 16 bits; only the target's rows are drawn.
    t.topRow = int16_t(std::clamp(b.minY, -32768, 32767));
    t.bottomRow = int16_t(std::clamp(b.maxY, -32768, 32767));
    // The farthest corner decides the place in the draw list.
    t.sortDepth = b.maxDepth;
}

} // namespace

// One projection into one draw list.
struct ProjectionPass
{
    CPolyMesh& list;
    const CMatrixStack& stack;
    const RasterTarget& target;
    SplitSettings split;
    bool splitting = true;
    // How many cuts deep the current piece is. Split raises it before placing pieces and lowers it
    // afterwards, so it is back to 0 for the next mesh triangle.
    int nesting = 0;
    // Set once the facing of the current mesh triangle is settled. Pieces keep their parent's
    // winding, so one answer serves them all and Enter need not test again.
    bool facingKnown = false;
    int32_t nearestPieceDepth = 0; // smallest sort depth of visible pieces of the current triangle

    // Near triangles are cut when a corner is at or behind the eye, when the box is wider than 127
    // pixels, or when depth varies too much. With ratio 287 and a nearest depth of 100, a farthest
    // depth of 113 splits (28700 < 28928) but 112 does not (28700 against 28672).
    bool WantsSplit(const Bounds& b) const
    {
        return splitting && nesting < split.depthLimit && b.minDepth < split.farLimit &&
               (b.minDepth < 1 || b.maxX - b.minX > 127 ||
                int64_t(split.ratio) * b.minDepth < int64_t(b.maxDepth) * 256);
    }

    // Links the triangle into the draw list at the cursor, a gap between two neighbouring entries
    // that stays where the last insertion left it. Triangles of similar depth entered in
    // succession therefore need few steps. Returns false, leaving the list untouched, for a
    // triangle that faces away or has no area.
    bool Enter(MeshTriangle& t)
    {
        if (GetRasterSwitches().backfaceCulling && !facingKnown) {
            if (Cross(t) <= 0)
                return false;
            facingKnown = true;
        }
        MeshTriangle*& prev = list.cursorPrevious_;
        MeshTriangle*& next = list.cursorNext_;
        // The first loop moves toward the near end past entries at least as deep, the second back
        // past shallower ones. An equal depth lands after the existing ones and is painted over
        // them: 300 entered into 500, 300, 100 goes just before 100. Without sorting, each entry
        // goes directly before the previous one.
        if (GetRasterSwitches().depthSorting) {
            while (next && next->sortDepth >= t.sortDepth) {
                prev = next;
                next = next->next;
            }
            while (prev && prev->sortDepth < t.sortDepth) {
                next = prev;
                prev = prev->previous;
            }
        }
        t.previous = prev;
        t.next = next;
        if (prev)
            prev->next = &t;
        else
            list.farEnd_ = &t;
        if (next)
            next->previous = &t;
        else
            list.nearEnd_ = &t;
        // Closes the gap again in front of the new entry, so that prev and next stay adjacent for
        // the next call.
        next = &t;
        return true;
    }

    void ProjectVertex(MeshVertex& v) const
    {
        FixedPoint3 out;
        stack.ProjectPoint({v.x, v.y, v.z}, out);
        // Projected points are relative to the centre of the view; adding half the size moves the
        // origin to the top left pixel.
        v.screenX = out.x + target.halfWidth;
        v.screenY = out.y + target.halfHeight;
        v.depth = out.z;
    }

    // Enters a triangle or piece that passed its visibility test; true when anything was entered.
    bool Place(MeshTriangle& t, const Bounds& b)
    {
        StoreRows(t, b);
        // A triangle that may not be cut further is drawn whole only if every corner is in front
        // of the eye; otherwise it is dropped.
        if (!WantsSplit(b))
            return b.minDepth > 0 && Enter(t);
        // Without a texture the whole area takes one colour, so cutting is kept for triangles that
        // reach the eye plane.
        if (!t.texture && b.minDepth > 0)
            return Enter(t);
        if (Split(t))
            return true;
        // Split entered nothing, for instance because the vertex pool was full, so the uncut
        // triangle stands in if it lies in front of the eye.
        return b.minDepth > 0 && Enter(t);
    }

    // Cuts the parent at its edge midpoints into four pieces and places each one, which may cut it
    // again through Place. The parent itself is not entered here. Returns true when at least one
    // piece, at whatever level, reached the draw list.
    bool Split(const MeshTriangle& parent)
    {
        SplitPools& pools = Pools();
        if (pools.verticesUsed >= kVertexPoolLimit)
            return false;
        ++nesting;
        MeshVertex* mid[3];
        int32_t midUV[6];
        for (int i = 0; i < 3; ++i) {
            const MeshVertex& a = *parent.vertices[size_t(i)];
            const MeshVertex& b = *parent.vertices[size_t((i + 1) % 3)];
            MeshVertex& m = pools.vertices[size_t(pools.verticesUsed++)];
            m = MeshVertex{};
            // Midpoints are taken in mesh space and then projected, so the halved texture
            // coordinates belong to the true middle of the edge. That limits the error of Fill,
            // which steps texels linearly across the screen. The 64-bit sum cannot overflow.
            m.x = int32_t((int64_t(a.x) + b.x) >> 1);
            m.y = int32_t((int64_t(a.y) + b.y) >> 1);
            m.z = int32_t((int64_t(a.z) + b.z) >> 1);
            ProjectVertex(m);
            mid[i] = &m;
            midUV[i * 2] = int32_t((int64_t(parent.uv[size_t(i * 2)]) + parent.uv[size_t(((i + 1) % 3) * 2)]) >> 1);
            midUV[i * 2 + 1] =
                int32_t((int64_t(parent.uv[size_t(i * 2 + 1)]) + parent.uv[size_t(((i + 1) % 3) * 2 + 1)]) >> 1);
        }
        MeshVertex* c[3] = {parent.vertices[0], parent.vertices[1], parent.vertices[2]};
        // Corners: 0..2 the parent's, 3..5 the midpoints 01, 12, 20.
        MeshVertex* all[6] = {c[0], c[1], c[2], mid[0], mid[1], mid[2]};
        const int32_t uv[12] = {parent.uv[0], parent.uv[1], parent.uv[2], parent.uv[3], parent.uv[4], parent.uv[5],
                                midUV[0],     midUV[1],     midUV[2],     midUV[3],     midUV[4],     midUV[5]};
        // Three corner pieces and the middle one, each listed in the parent's winding order.
        // Reordering the corners of a piece would flip its facing and swap its left and right
        // edges in Fill.
        static constexpr int kPieces[4][3] = {{0, 3, 5}, {3, 1, 4}, {4, 2, 5}, {3, 4, 5}};
        bool any = false;
        for (const auto& piece : kPieces) {
            if (pools.trianglesUsed >= kTrianglePoolLimit)
                break;
            MeshTriangle& p = pools.triangles[size_t(pools.trianglesUsed++)];
            p = MeshTriangle{};
            p.colour = parent.colour;
            // The piece's vertices lie in the pool and have no mesh index; index and value below
            // still name the mesh triangle it came from.
            p.corners = {-1, -1, -1};
            for (int k = 0; k < 3; ++k) {
                p.vertices[size_t(k)] = all[piece[k]];
                p.uv[size_t(k * 2)] = uv[piece[k] * 2];
                p.uv[size_t(k * 2 + 1)] = uv[piece[k] * 2 + 1];
            }
            p.textureName = parent.textureName;
            p.texture = parent.texture;
            p.flags = uint8_t(parent.flags | kTriSplitPiece);
            p.shade = parent.shade;
            p.index = parent.index;
            p.value = parent.value;
            const Bounds b = Classify(p);
            if (!Visible(b, target))
                continue;
            // Taken before the piece is placed, so it also counts pieces that are cut further or
            // turned away by the facing test.
            nearestPieceDepth = std::min(nearestPieceDepth, b.maxDepth);
            any = Place(p, b) || any;
        }
        --nesting;
        return any;
    }

    // Takes one mesh triangle through visibility, facing and splitting into the draw list. Each is
    // entered whole, replaced by pieces, or left out.
    void EnterTriangle(MeshTriangle& t, bool outline)
    {
        if (!(t.flags & kTriDrawn) || !t.vertices[0] || !t.vertices[1] || !t.vertices[2])
            return;
        const Bounds b = Classify(t);
        if (!Visible(b, target))
            return;
        if (b.minDepth < 1) {
            // With a corner at or behind the eye the projected corners cannot tell the facing, so
            // it is left to the pieces; the first one that passes in Enter settles it for the
            // rest.
            facingKnown = false;
        } else if (GetRasterSwitches().backfaceCulling) {
            if (Cross(t) <= 0)
                return;
            facingKnown = true;
        } else {
            facingKnown = true;
        }
        // These two flags describe an earlier projection and must go before Split copies the flags
        // into the pieces.
        t.flags &= uint8_t(~(kTriOutlineEntry | kTriSplitPiece));
        StoreRows(t, b);
        if (!WantsSplit(b)) {
            if (b.minDepth > 0)
                Enter(t);
            return;
        }
        if (!t.texture && b.minDepth > 0) {
            Enter(t);
            return;
        }
        const int before = Pools().trianglesUsed;
        nearestPieceDepth = b.maxDepth;
        const bool pieces = Split(t);
        if (!pieces) {
            if (b.minDepth > 0)
                Enter(t);
            return;
        }
        // Pieces get no outline, so the parent is entered as well, for its outline alone; Fill
        // skips it. It takes the smallest piece depth, and equal depths go last, so with sorting
        // on its lines are painted after all of its pieces.
        if (outline && b.minDepth > 0 && Pools().trianglesUsed > before) {
            t.flags |= kTriOutlineEntry;
            t.sortDepth = nearestPieceDepth;
            Enter(t);
        }
    }
};

// Empties the pools and also stops Project from emptying them, so several meshes can hold pieces
// in their draw lists at once. Lists that still point to earlier pieces must be projected again
// before they are drawn, since those entries get reused.
void ResetSplitPools()
{
    Pools().trianglesUsed = 0;
    Pools().verticesUsed = 0;
    SetPoolsPerProjection(0);
}

// Project empties the pools again from here on, so a list that contains pieces is good only until
// the next Project of any mesh.
void KeepSplitPoolsPerMesh()
{
    SetPoolsPerProjection(1);
}

int SplitTrianglesInUse()
{
    return Pools().trianglesUsed;
}

void CPolyMesh::ProjectVertices(const CMatrixStack& stack)
{
    const RasterTarget& target = GetRasterTarget();
    // For a mesh that shares arrays these are the owner's vertices, so its projection overwrites
    // the owner's screen positions.
    MeshVertex* verts = Vertices();
    for (int i = 0; i < vertexCount_; ++i) {
        MeshVertex& v = verts[i];
        FixedPoint3 out;
        stack.ProjectPoint({v.x, v.y, v.z}, out);
        v.screenX = out.x + target.halfWidth;
        v.screenY = out.y + target.halfHeight;
        v.depth = out.z;
    }
}

// Rebuilds the draw list from nothing and puts the draw cursor at its far end, ready for one walk
// by the rasterizing methods.
void CPolyMesh::Project(const CMatrixStack* stack, bool outline)
{
    ReciprocalTable();
    // Cleared before the stack is checked, so that after a call without a stack there is nothing
    // to rasterize.
    drawCursor_ = nullptr;
    if (!stack)
        return;
    ProjectVertices(*stack);
    EmptyDrawList();
    if (GetRasterSwitches().poolsPerProjection) {
        Pools().trianglesUsed = 0;
        Pools().verticesUsed = 0;
    }
    ProjectionPass pass{*this, *stack, GetRasterTarget(), GetSplitSettings()};
    MeshTriangle* tris = Triangles();
    for (int i = 0; i < triangleCount_; ++i)
        pass.EnterTriangle(tris[i], outline);
    drawCursor_ = farEnd_;
}

// Enters this mesh's triangles into the owner's draw list, so both meshes are depth-sorted
// together. The owner has to be projected first, as its Project empties the list. The list then
// points into this mesh's triangle array, which must not move or shrink while the list is in use.
void CPolyMesh::ProjectShared(const CMatrixStack* stack, CPolyMesh* owner, bool noSplit)
{
    if (!owner || owner == this) {
        Project(stack, noSplit);
        return;
    }
    ReciprocalTable();
    if (!stack)
        return;
    ProjectVertices(*stack);
    // The owner's list and its pieces stay: the pools are not emptied here.
    ProjectionPass pass{*owner, *stack, GetRasterTarget(), GetSplitSettings()};
    pass.splitting = !noSplit;
    MeshTriangle* tris = Triangles();
    for (int i = 0; i < triangleCount_; ++i)
        pass.EnterTriangle(tris[i], false);
    // Back to the far end, since new entries may lie before the old starting point.
    owner->drawCursor_ = owner->farEnd_;
}

namespace {

// Where an edge crosses one row: x in whole pixels, u and v in texels with 16 fraction bits.
struct EdgeEntry
{
    int32_t x;
    int32_t u;
    int32_t v;
};

// Edge tables sized to the target: nothing is written past them.
struct EdgeTables
{
    std::vector<EdgeEntry> left, right;
    // The tables only grow and are never cleared, so rows keep entries of earlier triangles; a
    // reader must stay within the rows its own edges wrote.
    void Fit(int height)
    {
        if (int(left.size()) < height) {
            left.resize(size_t(height));
            right.resize(size_t(height));
        }
    }
};

EdgeTables& Edges()
{
    static EdgeTables tables;
    return tables;
}

// The step per pixel with 16 fraction bits, using the table in place of a division where it
// reaches. A delta of 64 over 100 pixels gives 64 * 655 = 41920, slightly under the exact 41943;
// the rounded-down reciprocal keeps the walk from overshooting. Length 0 gives 0.
int32_t StepFor(int32_t delta, int32_t length)
{
    if (length >= 16384)
        return int32_t((int64_t(delta) << 16) / length);
    return int32_t(int64_t(delta) * ReciprocalTable()[size_t(length)]);
}

// Walks the edge from upper corner a to lower corner b into the table.
void WalkEdge(std::vector<EdgeEntry>& table, int height, const MeshVertex& a, int ua, int va,
              const MeshVertex& b, int ub, int vb)
{
    // A level edge writes nothing; its row is supplied by the other edges that end there.
    const int32_t dy = b.screenY - a.screenY;
    if (dy <= 0)
        return;
    const int32_t dx = b.screenX - a.screenX;
    const int32_t adx = std::abs(dx);
    const int32_t sx = dx < 0 ? -1 : 1;
    // Unsigned, so that stepping wraps instead of overflowing; negative coordinates come out right
    // once Fill masks them.
    uint32_t u = uint32_t(ua) << 16;
    uint32_t v = uint32_t(va) << 16;
    int32_t x = a.screenX;
    int32_t y = a.screenY;
    const int32_t lastRow = std::min(b.screenY, height - 1);
    if (dy >= adx) {
        const uint32_t du = uint32_t(StepFor(ub - ua, dy));
        const uint32_t dv = uint32_t(StepFor(vb - va, dy));
        int32_t d = 2 * adx - dy;
        for (; y <= lastRow; ++y) {
            // Rows above the target are walked but not stored, which keeps x, u and v correct on
            // the first visible row.
            if (y >= 0)
                table[size_t(y)] = {x, int32_t(u), int32_t(v)};
            if (d >= 0) {
                x += sx;
                d -= 2 * dy;
            }
            d += 2 * adx;
            u += du;
            v += dv;
        }
        return;
    }
    const uint32_t du = uint32_t(StepFor(ub - ua, adx));
    const uint32_t dv = uint32_t(StepFor(vb - va, adx));
    int32_t d = 2 * dy - adx;
    bool rowStarted = false;
    for (int32_t i = 0; i <= adx && y <= lastRow; ++i) {
        // A shallow edge has several pixels per row. Later ones overwrite earlier ones, so the
        // last in a row stays, except on the final row, which keeps its first. From (0,0) to (6,2)
        // the table gets x = 1, 4 and 5.
        if (y >= 0 && (y != b.screenY || !rowStarted))
            table[size_t(y)] = {x, int32_t(u), int32_t(v)};
        rowStarted = true;
        if (d >= 0) {
            ++y;
            d -= 2 * adx;
            rowStarted = false;
        }
        d += 2 * dy;
        x += sx;
        u += du;
        v += dv;
    }
}

void PutPixel(Frame8 frame, const RasterTarget& t, int x, int y, uint8_t colour)
{
    if (x >= 0 && x < t.width && y >= 0 && y < t.height)
        frame[size_t(y) * size_t(t.rowBytes) + size_t(x)] = colour;
}

// A line clipped to the target: spans for horizontal and vertical ones, Bresenham
// from the upper end for the rest (a shallow one stops before its last pixel).
void DrawLine(Frame8 frame, const RasterTarget& t, const MeshVertex& p, const MeshVertex& q, uint8_t colour)
{
    int x0 = p.screenX, y0 = p.screenY, x1 = q.screenX, y1 = q.screenY;
    if (y0 == y1) {
        if (y0 < 0 || y0 >= t.height)
            return;
        // Clamping the ends first keeps the loop within the target however far off screen they
        // lie.
        const int a = std::max(std::min(x0, x1), 0);
        const int b = std::min(std::max(x0, x1), t.width - 1);
        for (int x = a; x <= b; ++x)
            PutPixel(frame, t, x, y0, colour);
        return;
    }
    if (x0 == x1) {
        if (x0 < 0 || x0 >= t.width)
            return;
        const int a = std::max(std::min(y0, y1), 0);
        const int b = std::min(std::max(y0, y1), t.height - 1);
        for (int y = a; y <= b; ++y)
            PutPixel(frame, t, x0, y, colour);
        return;
    }
    // Going downward from the upper end gives the same pixels whichever way round the edge was
    // passed, so two triangles sharing it draw one line.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int dx = std::abs(x1 - x0), dy = y1 - y0, sx = x1 < x0 ? -1 : 1;
    if (dy >= dx) {
        int d = 2 * dx - dy, x = x0;
        for (int y = y0; y <= y1 && y < t.height; ++y) {
            PutPixel(frame, t, x, y, colour);
            if (d >= 0) {
                x += sx;
                d -= 2 * dy;
            }
            d += 2 * dx;
        }
    } else {
        int d = 2 * dy - dx, y = y0, x = x0;
        for (int i = 0; i < dx && y < t.height; ++i) {
            PutPixel(frame, t, x, y, colour);
            if (d >= 0) {
                ++y;
                d -= 2 * dx;
            }
            d += 2 * dy;
            x += sx;
        }
    }
}

void Outline(Frame8 frame, const RasterTarget& target, const MeshTriangle& t, uint8_t colour)
{
    // Edges of pieces are cuts inside a mesh triangle and are not drawn; the outline entry of
    // their parent supplies the real edges.
    if ((t.flags & (kTriSplitPiece | kTriHidden)) || target.bitsPerPixel != 8)
        return;
    DrawLine(frame, target, *t.vertices[1], *t.vertices[0], colour);
    DrawLine(frame, target, *t.vertices[2], *t.vertices[1], colour);
    if (!GetRasterSwitches().wireSkipThirdEdge)
        DrawLine(frame, target, *t.vertices[0], *t.vertices[2], colour);
}

// Only these texture widths are supported; -1 makes Fill leave the triangle out.
int Log2Width(int w)
{
    switch (w) {
    case 32:
        return 5;
    case 64:
        return 6;
    case 128:
        return 7;
    case 256:
        return 8;
    default:
        return -1;
    }
}

// Scan-converts one triangle: its edges go into a left and a right table, then each row is filled
// between the two, with one colour or with stepped texels.
void Fill(Frame8 frame, const RasterTarget& target, const MeshTriangle& t)
{
    if ((t.flags & (kTriHidden | kTriOutlineEntry)) || target.bitsPerPixel != 8)
        return;
    const int height = target.height;
    EdgeTables& edges = Edges();
    edges.Fit(height);
    const int top = t.topCorner;
    // In clockwise order the corner after the top lies on the right and the one after that on the
    // left, which decides the table each edge goes to.
    const int f = (top + 1) % 3, g = (f + 1) % 3;
    const MeshVertex& vt = *t.vertices[size_t(top)];
    const MeshVertex& vf = *t.vertices[size_t(f)];
    const MeshVertex& vg = *t.vertices[size_t(g)];
    auto U = [&](int k) { return t.uv[size_t(k * 2)]; };
    auto V = [&](int k) { return t.uv[size_t(k * 2 + 1)]; };
    WalkEdge(edges.right, height, vt, U(top), V(top), vf, U(f), V(f));
    WalkEdge(edges.left, height, vt, U(top), V(top), vg, U(g), V(g));
    // The higher of the two remaining corners bends its side. With the top at row 0, f at 40 and g
    // at 100, the right side runs 0 to 40 and then 40 to 100, while the left is one edge.
    if (vg.screenY >= vf.screenY)
        WalkEdge(edges.right, height, vf, U(f), V(f), vg, U(g), V(g));
    else
        WalkEdge(edges.left, height, vg, U(g), V(g), vf, U(f), V(f));

    const int firstRow = std::max<int>(t.topRow, 0);
    const int lastRow = std::min<int>(t.bottomRow, height - 1);
    const bool shaded = GetRasterSwitches().shading && t.shade != 255;
    const std::span<const uint8_t, 256> shadeRow = ShadeRow(t.shade);
    const size_t rowBytes = size_t(target.rowBytes);

    const TextureDBEntry* tex = t.texture;
    if (!tex) {
        const uint8_t colour = shaded ? shadeRow[t.colour[3]] : t.colour[3];
        for (int y = firstRow; y <= lastRow; ++y) {
            const int l = std::max(edges.left[size_t(y)].x, 0);
            const int r = std::min(edges.right[size_t(y)].x, target.width - 1);
            if (r < l)
                continue;
            std::memset(frame.data() + size_t(y) * rowBytes + size_t(l), colour, size_t(r - l + 1));
        }
        return;
    }
    const int w = tex->width;
    const int k = Log2Width(w);
    // Texels are addressed as a square of w by w, so a smaller pixel array would be read past its
    // end.
    if (k < 0 || tex->pixels.size() < size_t(w) * size_t(w))
        return;
    const uint8_t* texels = tex->pixels.data();
    const uint32_t mask = uint32_t(w - 1);
    const auto recip = ReciprocalTable();
    for (int y = firstRow; y <= lastRow; ++y) {
        const EdgeEntry& le = edges.left[size_t(y)];
        const EdgeEntry& re = edges.right[size_t(y)];
        int l = le.x, r = re.x;
        if (r < l)
            return;
        if (l >= target.width || r < 0)
            continue;
        const int64_t rc = recip[size_t(std::min(r - l, 16383))];
        // The difference over the row times 65536 / length, with the shifts divided between both
        // factors. For 64 texels over 100 pixels: (4194304 >> 8) * 655 >> 8 = 41920, about 0.64
        // texel. A one-pixel row has reciprocal 0 and so step 0.
        const uint32_t du = uint32_t((((int64_t(re.u) - le.u) >> 8) * rc) >> 8);
        // v carries k more fraction bits than u, hence the smaller shift here and the larger one
        // where the texel is read. At width 256 the 24 fraction bits and 8 whole bits fill the
        // 32-bit accumulator exactly.
        const uint32_t dv = uint32_t((((int64_t(re.v) - le.v) >> 8) * rc) >> (8 - k));
        uint32_t u = uint32_t(le.u);
        uint32_t vAcc = uint32_t(le.v) << k;
        if (l < 0) {
            // Skips the steps of the pixels cut off at the left, so the texture does not slide as
            // a triangle leaves the screen.
            u += du * uint32_t(-l);
            vAcc += dv * uint32_t(-l);
            l = 0;
        }
        r = std::min(r, target.width - 1);
        uint8_t* out = frame.data() + size_t(y) * rowBytes;
        for (int x = l; x <= r; ++x) {
            // The mask repeats the texture in both directions, so coordinates outside it are
            // allowed.
            const uint8_t texel = texels[((vAcc >> (16 + k)) & mask) * uint32_t(w) + ((u >> 16) & mask)];
            // Texel 0 leaves the pixel as it was, but only for triangles with this flag; those are
            // also drawn without shading.
            if (t.flags & kTriTransparent) {
                if (texel != 0)
                    out[x] = texel;
            } else if (shaded) {
                out[x] = shadeRow[texel];
            } else {
                out[x] = texel;
            }
            u += du;
            vAcc += dv;
        }
    }
}

} // namespace

// Paints from the draw cursor toward the near end and stops at the first entry nearer than
// nearDepth. The cursor stays there, so a later call with a smaller depth continues, and other
// things can be drawn in between. A new projection is needed to start over.
void CPolyMesh::Walk(Frame8 frame, int32_t nearDepth, uint32_t colour, bool fill)
{
    const RasterTarget& target = GetRasterTarget();
    // If the frame is too small for the target nothing is written, yet the cursor still advances
    // as usual.
    const bool frameFits = int64_t(frame.size()) >= int64_t(target.rowBytes) * target.height &&
                           target.rowBytes >= target.width;
    while (drawCursor_ && drawCursor_->sortDepth >= nearDepth) {
        const MeshTriangle& t = *drawCursor_;
        if (frameFits) {
            if (fill)
                Fill(frame, target, t);
            // The whole value is tested but only the low byte is painted, so 0x100 outlines with
            // palette index 0 while 0 means no outline.
            if (colour != 0)
                Outline(frame, target, t, uint8_t(colour & 0xFF));
        }
        drawCursor_ = drawCursor_->next;
    }
}

void CPolyMesh::RasterizeFilled(Frame8 frame, int32_t nearDepth, uint32_t wireColour)
{
    Walk(frame, nearDepth, wireColour, true);
}

void CPolyMesh::RasterizeWire(Frame8 frame, int32_t nearDepth, uint32_t colour)
{
    // Returns without moving the cursor, so the list can still be drawn afterwards.
    if (colour == 0)
        return;
    Walk(frame, nearDepth, colour, false);
}

void CPolyMesh::ProjectAndRasterize(Frame8 frame, const CMatrixStack* stack, uint32_t wireColour)
{
    Project(stack, wireColour != 0);
    // Entries have a sort depth above 2, since Visible requires it, so this limit lets the walk
    // reach the end of the list.
    RasterizeFilled(frame, -100000, wireColour);
}

void CPolyMesh::ProjectAndDrawWire(Frame8 frame, const CMatrixStack* stack, uint32_t colour)
{
    // Outline entries are always requested here, because split triangles would otherwise show no
    // lines.
    Project(stack, true);
    RasterizeWire(frame, -100000, colour);
}
