/*
 * Stores a triangle mesh as two growing arrays and answers which vertex or triangle lies nearest a
 * point or under a pixel. Triangles name their corners by index and also hold direct pointers to
 * the vertices and the texture, and the draw list links triangles by pointer. Whatever may move an
 * array must therefore drop the draw list and the cursor, and resolve the triangles again if
 * vertices moved. Screen picks read the draw list and screen positions of the last projection, so
 * they come after it. A mesh can also borrow another's arrays, and then refuses to add or remove.
 */
#include "render/PolyMesh.h"

#include "render/RasterSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Grows the capacity by 16 at a time rather than leaving push_back to choose: a full array of 32
// reserves 48. The push that follows then moves nothing, but the reserve itself may have moved
// everything.
template <typename T> void GrowBy16(std::vector<T>& v)
{
    if (v.size() == v.capacity())
        v.reserve(v.capacity() + 16);
}

// The zero fill clears the tail of a longer old name. It also runs before name is read, so name
// must not be a view of dest. CutName alone decides how many bytes are copied.
void CopyName(std::array<char, 32>& dest, std::string_view name)
{
    dest.fill(0);
    const std::string_view cut = CTextureDB::CutName(name);
    std::memcpy(dest.data(), cut.data(), cut.size());
}

} // namespace

CPolyMesh::~CPolyMesh()
{
    Clear();
}

void CPolyMesh::Clear()
{
    // A borrowing mesh drops only its counts and leaves the owner's arrays alone; the link to the
    // owner stays.
    if (!shareOwner_) {
        vertices_.clear();
        triangles_.clear();
    }
    vertexCount_ = 0;
    triangleCount_ = 0;
    EmptyDrawList();
    drawCursor_ = nullptr;
}

// Forgets the list without touching the links inside the triangles. drawCursor_ is not reset here,
// so callers clear it themselves.
void CPolyMesh::EmptyDrawList()
{
    farEnd_ = nearEnd_ = nullptr;
    cursorPrevious_ = cursorNext_ = nullptr;
}

void CPolyMesh::Reserve(int vertexCount, int triangleCount)
{
    if (shareOwner_)
        return;
    const MeshVertex* vertexBefore = vertices_.data();
    const MeshTriangle* triangleBefore = triangles_.data();
    if (vertexCount > 0)
        vertices_.reserve(size_t(vertexCount));
    if (triangleCount > 0)
        triangles_.reserve(size_t(triangleCount));
    // Asking for no more than the present capacity moves nothing, and the draw list then survives.
    if (vertices_.data() != vertexBefore || triangles_.data() != triangleBefore) {
        EmptyDrawList();
        drawCursor_ = nullptr;
        ResolveTriangle(-1);
    }
}

int CPolyMesh::AddVertex(const FixedPoint3& point, int32_t value)
{
    if (shareOwner_)
        return -1;
    const MeshVertex* before = vertices_.data();
    GrowBy16(vertices_);
    MeshVertex v;
    // Positions are kept with 6 fraction bits: -3 is stored as -192 and read back as -3. Shifting
    // as unsigned keeps negative input well defined; outside -33,554,432 to 33,554,431 the top
    // bits are lost.
    v.x = int32_t(uint32_t(point.x) << 6);
    v.y = int32_t(uint32_t(point.y) << 6);
    v.z = int32_t(uint32_t(point.z) << 6);
    v.value = value;
    vertices_.push_back(v);
    vertexCount_ = int(vertices_.size());
    if (vertices_.data() != before) {
        // Split pieces of the last projection point into the old array.
        EmptyDrawList();
        drawCursor_ = nullptr;
        ResolveTriangle(-1);
    }
    return vertexCount_ - 1;
}

void CPolyMesh::SetVertex(int index, const FixedPoint3& point)
{
    if (!ValidVertex(index))
        return;
    SetVertexX(index, point.x);
    SetVertexY(index, point.y);
    SetVertexZ(index, point.z);
}

void CPolyMesh::SetVertexX(int index, int32_t x)
{
    if (ValidVertex(index))
        Vertices()[index].x = int32_t(uint32_t(x) << 6);
}

void CPolyMesh::SetVertexY(int index, int32_t y)
{
    if (ValidVertex(index))
        Vertices()[index].y = int32_t(uint32_t(y) << 6);
}

void CPolyMesh::SetVertexZ(int index, int32_t z)
{
    if (ValidVertex(index))
        Vertices()[index].z = int32_t(uint32_t(z) << 6);
}

void CPolyMesh::RemoveVertex(int index)
{
    if (shareOwner_ || !ValidVertex(index))
        return;
    vertices_.erase(vertices_.begin() + index);
    vertexCount_ = int(vertices_.size());
    if (vertices_.empty())
        vertices_.shrink_to_fit();
    EmptyDrawList();
    drawCursor_ = nullptr;
    ResolveTriangle(-1);
}

MeshVertex* CPolyMesh::GetVertex(int index)
{
    return ValidVertex(index) ? &Vertices()[index] : nullptr;
}

const MeshVertex* CPolyMesh::GetVertex(int index) const
{
    return ValidVertex(index) ? &Vertices()[index] : nullptr;
}

// The -1 for a bad index looks the same as a stored value of -1.
int32_t CPolyMesh::GetVertexValue(int index) const
{
    return ValidVertex(index) ? Vertices()[index].value : -1;
}

bool CPolyMesh::GetVertexPosition(int index, FixedPoint3& out) const
{
    if (!ValidVertex(index))
        return false;
    const MeshVertex& v = Vertices()[index];
    out = {v.x >> 6, v.y >> 6, v.z >> 6};
    return true;
}

int CPolyMesh::AddTriangle(const std::array<int32_t, 3>& corners, int32_t value)
{
    if (shareOwner_)
        return -1;
    // Corners must exist before the triangle that uses them; one bad index refuses the whole
    // triangle and leaves the mesh unchanged.
    for (int32_t c : corners)
        if (!ValidVertex(c))
            return -1;
    const MeshTriangle* before = triangles_.data();
    GrowBy16(triangles_);
    MeshTriangle t;
    t.corners = corners;
    t.value = value;
    t.index = int32_t(triangles_.size());
    triangles_.push_back(t);
    triangleCount_ = int(triangles_.size());
    if (triangles_.data() != before) {
        EmptyDrawList(); // the links pointed into the old array
        drawCursor_ = nullptr;
    }
    // Only the new triangle needs resolving: the vertex array has not moved, and the older
    // triangles took their vertex pointers along.
    ResolveOne(triangles_.back());
    return triangleCount_ - 1;
}

// Removes the triangle together with the vertices that no other triangle uses, then renumbers
// corners and triangle indices. Any index a caller held may name something else afterwards.
void CPolyMesh::RemoveTriangle(int index)
{
    if (shareOwner_ || !ValidTriangle(index))
        return;
    for (int k = 0; k < 3; ++k) {
        const int32_t vertex = triangles_[size_t(index)].corners[size_t(k)];
        // Blanked first so that this corner doesn't count as a use of its own vertex. If the
        // triangle names a vertex twice, the second mention keeps it until its own turn.
        triangles_[size_t(index)].corners[size_t(k)] = -1;
        if (vertex < 0)
            continue;
        bool used = false;
        for (const MeshTriangle& t : triangles_)
            for (int32_t c : t.corners)
                used = used || c == vertex;
        if (used)
            continue;
        if (ValidVertex(vertex)) {
            vertices_.erase(vertices_.begin() + vertex);
            vertexCount_ = int(vertices_.size());
        }
        // This triangle's remaining corners shift too, which is why each is read afresh: with (2,
        // 5, 7) used nowhere else, the loop erases 2, then 4, then 5.
        for (MeshTriangle& t : triangles_)
            for (int32_t& c : t.corners)
                if (c > vertex)
                    --c;
    }
    triangles_.erase(triangles_.begin() + index);
    triangleCount_ = int(triangles_.size());
    for (int i = 0; i < triangleCount_; ++i)
        triangles_[size_t(i)].index = i;
    if (triangles_.empty())
        triangles_.shrink_to_fit();
    if (vertices_.empty())
        vertices_.shrink_to_fit();
    EmptyDrawList();
    drawCursor_ = nullptr;
    ResolveTriangle(-1);
}

MeshTriangle* CPolyMesh::GetTriangle(int index)
{
    return ValidTriangle(index) ? &Triangles()[index] : nullptr;
}

const MeshTriangle* CPolyMesh::GetTriangle(int index) const
{
    return ValidTriangle(index) ? &Triangles()[index] : nullptr;
}

int32_t CPolyMesh::GetTriangleValue(int index) const
{
    return ValidTriangle(index) ? Triangles()[index].value : -1;
}

bool CPolyMesh::GetTriangleCorners(int index, std::array<int32_t, 3>& out) const
{
    if (!ValidTriangle(index))
        return false;
    out = Triangles()[index].corners;
    return true;
}

void CPolyMesh::SetTriangleFlags(int index, uint8_t flags)
{
    if (ValidTriangle(index))
        Triangles()[index].flags = flags;
}

void CPolyMesh::SetTriangleColour(int index, const std::array<uint8_t, 4>& colour)
{
    if (ValidTriangle(index))
        Triangles()[index].colour = colour;
}

void CPolyMesh::SetTriangleShade(int index, uint8_t shade)
{
    if (ValidTriangle(index))
        Triangles()[index].shade = shade;
}

void CPolyMesh::SetTriangleUVs(int index, const std::array<int32_t, 6>& uv)
{
    if (ValidTriangle(index))
        Triangles()[index].uv = uv;
}

// Reverses the winding by swapping the last two corners. Their pointers and texture coordinate
// pairs move along, so each corner keeps its place on the texture and nothing needs resolving.
void CPolyMesh::FlipTriangle(int index)
{
    if (!ValidTriangle(index))
        return;
    MeshTriangle& t = Triangles()[index];
    std::swap(t.corners[1], t.corners[2]);
    std::swap(t.vertices[1], t.vertices[2]);
    std::swap(t.uv[2], t.uv[4]);
    std::swap(t.uv[3], t.uv[5]);
}

void CPolyMesh::SetTriangleTexture(int index, std::string_view name)
{
    if (!ValidTriangle(index))
        return;
    MeshTriangle& t = Triangles()[index];
    CopyName(t.textureName, name);
    // A new texture starts with default coordinates over half of the 0 to 255 square.
    // SetTriangleTextureName changes the name and keeps the coordinates.
    t.uv = {0, 0, 255, 0, 255, 255};
    ResolveOne(t);
}

void CPolyMesh::SetTriangleTextureFromDB(int index, int entry)
{
    if (!textureDB_ || !textureDB_->Get(entry))
        return;
    SetTriangleTexture(index, textureDB_->Get(entry)->name);
}

void CPolyMesh::SetTriangleTextureName(int index, std::string_view name)
{
    if (!ValidTriangle(index))
        return;
    MeshTriangle& t = Triangles()[index];
    CopyName(t.textureName, name);
    ResolveOne(t);
}

void CPolyMesh::SetTriangleTextureIndex(int index, int entry)
{
    if (!ValidTriangle(index))
        return;
    MeshTriangle& t = Triangles()[index];
    const TextureDBEntry* e = textureDB_ ? textureDB_->Get(entry) : nullptr;
    if (e) {
        // Binds the given entry directly instead of searching by name. The next resolve goes by
        // name again, also after a bad entry, which clears the pointer but leaves the old name.
        CopyName(t.textureName, e->name);
        t.texture = e;
    } else {
        t.texture = nullptr;
    }
}

// Rebuilds the pointers from the lasting data, the corner indices and the texture name. An invalid
// corner becomes null, so readers of vertices must test for it.
void CPolyMesh::ResolveOne(MeshTriangle& t)
{
    MeshVertex* verts = Vertices();
    for (size_t k = 0; k < 3; ++k)
        t.vertices[k] = ValidVertex(t.corners[k]) ? &verts[t.corners[k]] : nullptr;
    t.texture = textureDB_ && t.textureName[0] ? textureDB_->Find(t.TextureName()) : nullptr;
}

void CPolyMesh::ResolveTriangle(int index)
{
    if (index == -1) {
        for (int i = 0; i < triangleCount_; ++i)
            ResolveOne(Triangles()[i]);
    } else if (ValidTriangle(index)) {
        ResolveOne(Triangles()[index]);
    }
}

// The mesh keeps only a pointer, so db must outlive its use here; null unbinds the textures.
void CPolyMesh::BindTextureDB(const CTextureDB* db, bool matchColours)
{
    textureDB_ = db;
    if (db && matchColours) {
        const auto& palette = db->GetPalette();
        for (int i = 0; i < triangleCount_; ++i) {
            MeshTriangle& t = Triangles()[i];
            // The colour is blue, green, red; the palette red, green, blue.
            for (int p = 0; p < 256; ++p) {
                const auto& e = palette[size_t(p)];
                // The first entry within 3 on each channel wins, not the closest: colour (10, 20,
                // 30) accepts palette (33, 18, 10). Without a match colour[3] keeps its value.
                if (std::abs(int(e[0]) - t.colour[2]) < 4 && std::abs(int(e[1]) - t.colour[1]) < 4 &&
                    std::abs(int(e[2]) - t.colour[0]) < 4) {
                    t.colour[3] = uint8_t(p);
                    break;
                }
            }
        }
    }
    ResolveTriangle(-1);
}

int CPolyMesh::NearestVertex(const FixedPoint3& point) const
{
    int best = -1;
    // Distances are sums of the three axis differences. Vertices 1,000,000 or more away are not
    // found, and a tie keeps the lower index.
    int64_t bestDistance = 1000000;
    for (int i = 0; i < vertexCount_; ++i) {
        const MeshVertex& v = Vertices()[i];
        const int64_t d = std::abs(int64_t(v.x >> 6) - point.x) + std::abs(int64_t(v.y >> 6) - point.y) +
                          std::abs(int64_t(v.z >> 6) - point.z);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int CPolyMesh::NearestTriangle(const FixedPoint3& point) const
{
    int best = -1;
    int64_t bestDistance = 1000000;
    for (int i = 0; i < triangleCount_; ++i) {
        const MeshTriangle& t = Triangles()[i];
        int64_t d = 0;
        for (const MeshVertex* v : t.vertices) {
            if (!v)
                continue;
            // The corners' distances are added up against the same limit: three corners 400,000
            // away make 1,200,000, and the triangle is passed over.
            d += std::abs(int64_t(v->x >> 6) - point.x) + std::abs(int64_t(v->y >> 6) - point.y) +
                 std::abs(int64_t(v->z >> 6) - point.z);
        }
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

namespace {

// Tests the pixel against each edge, for corners running clockwise on a screen whose rows grow
// downwards. Pixels on an edge count as covered.
bool CoversPixel(const MeshTriangle& t, int x, int y)
{
    for (int i = 0; i < 3; ++i) {
        const MeshVertex& a = *t.vertices[size_t(i)];
        const MeshVertex& b = *t.vertices[size_t((i + 1) % 3)];
        if (a.screenX == b.screenX) {
            if ((a.screenY > b.screenY && x < a.screenX) || (a.screenY <= b.screenY && x > a.screenX))
                return false;
            continue;
        }
        const double k = double(a.screenY - b.screenY) / double(b.screenX - a.screenX);
        // The pixel's height against the edge, negative above it: from (0, 0) to (10, 5) k is
        // -0.5, so (4, 1) gives -1 and is outside, while (4, 2) gives 0.
        const double e = double(y) + std::trunc(double(x) * k) - (double(a.screenY) + std::trunc(a.screenX * k));
        if ((b.screenX > a.screenX && e < 0) || (b.screenX < a.screenX && e > 0))
            return false;
    }
    return true;
}

// The plane c = c0 + I (sx - sx0) + J (sy - sy0) through the three corners, at the pixel.
int32_t InterpolateAt(const MeshTriangle& t, int x, int y, int axis)
{
    auto coord = [axis](const MeshVertex& v) { return double(axis == 0 ? v.x : axis == 1 ? v.y : v.z); };
    const MeshVertex& p0 = *t.vertices[0];
    const MeshVertex& p1 = *t.vertices[1];
    const MeshVertex& p2 = *t.vertices[2];
    const double x1 = p1.screenX - p0.screenX, y1 = p1.screenY - p0.screenY;
    const double x2 = p2.screenX - p0.screenX, y2 = p2.screenY - p0.screenY;
    const double c1 = coord(p1) - coord(p0), c2 = coord(p2) - coord(p0);
    const double det = x1 * y2 - x2 * y1;
    // Corners in one line on the screen span no plane, so the first corner stands for all.
    if (det == 0.0)
        return int32_t(coord(p0)) >> 6;
    const double i = (c1 * y2 - c2 * y1) / det;
    const double j = (x1 * c2 - x2 * c1) / det;
    // Linear on the screen, without regard to depth. With corners at (0, 0), (10, 0), (0, 10) and
    // stored values 0, 640, 0, pixel (5, 0) gives 320, which is 5 after the shift.
    const double value = coord(p0) + i * (x - p0.screenX) + j * (y - p0.screenY);
    return int32_t(std::trunc(value)) >> 6;
}

} // namespace

int CPolyMesh::PickTriangleAtScreen(int x, int y, FixedPoint3* worldPoint) const
{
    const RasterTarget& target = GetRasterTarget();
    if (x < 0 || x >= target.width || y < 0 || y >= target.height)
        return -1;
    // Starts at the near end, so the first triangle that covers the pixel is the answer. After an
    // edit has emptied the list nothing is found until it is rebuilt.
    for (const MeshTriangle* t = nearEnd_; t; t = t->previous) {
        // CoversPixel and InterpolateAt follow all three pointers without a test, so incomplete
        // triangles must be dropped here.
        if ((t->flags & kTriOutlineEntry) || !t->vertices[0] || !t->vertices[1] || !t->vertices[2])
            continue;
        if (y < t->topRow || y > t->bottomRow)
            continue;
        int minX = t->vertices[0]->screenX, maxX = minX;
        for (const MeshVertex* v : t->vertices) {
            minX = std::min(minX, v->screenX);
            maxX = std::max(maxX, v->screenX);
        }
        if (x < minX || x > maxX || !CoversPixel(*t, x, y))
            continue;
        if (worldPoint)
            *worldPoint = {InterpolateAt(*t, x, y, 0), InterpolateAt(*t, x, y, 1), InterpolateAt(*t, x, y, 2)};
        return t->index;
    }
    return -1;
}

int CPolyMesh::PickVertexAtScreen(int x, int y) const
{
    // The pick gives the triangle's index; its corners are found through the mesh.
    const int picked = PickTriangleAtScreen(x, y);
    if (picked >= 0 && ValidTriangle(picked)) {
        const MeshTriangle& t = Triangles()[picked];
        int best = -1;
        int bestDistance = 0;
        for (int32_t c : t.corners) {
            if (!ValidVertex(c))
                continue;
            const MeshVertex& v = Vertices()[c];
            const int d = std::abs(x - v.screenX) + std::abs(y - v.screenY);
            if (best < 0 || d < bestDistance) {
                best = c;
                bestDistance = d;
            }
        }
        return best;
    }
    // Off every triangle, the nearest vertex with a positive depth is taken, but only within 64
    // pixels, across plus down. A corner of a picked triangle has no such limit.
    int best = -1;
    int bestDistance = 1000000;
    for (int i = 0; i < vertexCount_; ++i) {
        const MeshVertex& v = Vertices()[i];
        if (v.depth <= 0)
            continue;
        const int d = std::abs(x - v.screenX) + std::abs(y - v.screenY);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return bestDistance <= 64 ? best : -1;
}

void CPolyMesh::Compact()
{
    if (shareOwner_)
        return;
    vertices_.shrink_to_fit();
    triangles_.shrink_to_fit();
    // Shrinking may move either array, so the pointers are renewed without checking.
    EmptyDrawList();
    drawCursor_ = nullptr;
    ResolveTriangle(-1);
}

// The other mesh gives up its own contents and borrows this one's, so this mesh must outlive that
// use. The counts are copied once, as they stand now.
void CPolyMesh::ShareArraysWith(CPolyMesh& other)
{
    // Sharing with itself would clear the very arrays to be shared.
    if (&other == this)
        return;
    other.vertices_.clear();
    other.vertices_.shrink_to_fit();
    other.triangles_.clear();
    other.triangles_.shrink_to_fit();
    other.shareOwner_ = this;
    other.vertexCount_ = vertexCount_;
    other.triangleCount_ = triangleCount_;
    other.EmptyDrawList();
    other.drawCursor_ = nullptr;
}
