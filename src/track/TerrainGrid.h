#pragma once

// The terrain of the track: a square world of 256 or 512 cells of 32 ft that
// wraps at its edges, its heights in one of four grid modes, the tile map that
// names each cell's texture and a 7-byte record per cell (byte 0 the shade).
//
// Every grid is row-major with z major: point (x, z) of a grid of side n is
// element z * n + x, wrapped with the mask n - 1. The Full Map and the spline
// cache have side 4 * cells; their point (4x, 4z) lies on the 32-ft point (x, z).
//
// Units: 8-bit heights are 2-ft steps; 16-bit and Full Map heights are 1/128 ft
// (the byte v is the height v * 256); sampling positions are 1/512 ft (16,384
// per cell); object positions are half-feet (64 per cell) with 1/256 fractions.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum TerrainMode : int32_t
{
    kTerrainTraditional8 = 0, // 8-bit heights only; 256-cell worlds only
    kTerrainFiner16 = 1,      // 16-bit heights per 32-ft point, 32-ft triangles
    kTerrainSpline16 = 2,     // 16-bit heights per 32-ft point, spline between them
    kTerrainFullMap = 3,      // every 8-ft point stored
};

// The name the user sees; any other value shows as mode 0's name.
const char* TerrainModeName(int mode);

// A height in 1/128 ft to the nearest 2-ft step, clamped to 0..255.
int RoundHeightToByte(int32_t height);

// Two positions in 1/512 ft rounded to the nearest 8-ft point and packed into one key.
uint32_t PackGridKey(int32_t x, int32_t z, uint32_t mask);

// The height inside a cell on its two triangles, in fixed point with 2^bits
// steps per cell side: the diagonal runs h00-h11 for even parity, h10-h01 for
// odd. Rounded to nearest; products in 64 bits.
int32_t InterpolateTriangle(int parity, int32_t h00, int32_t h10, int32_t h01, int32_t h11, int32_t fx,
                            int32_t fz, int bits);

// The ground as the lake solver sees it. Heights handed to and returned by the
// callbacks are halved (1/64 ft).
struct LakeGround
{
    // Mode 0: the 8-bit heights (256 x 256); otherwise null.
    const uint8_t* heights8 = nullptr;
    // Modes 1..3: per cell, its lowest height halved.
    const int32_t* lowest = nullptr;
    // True when the cell (z << log2 cells) | x meets the level exactly.
    bool (*levelTest)(const int32_t* heights, uint32_t packedCell, int32_t level) = nullptr;
    // The 16-bit heights (mode 1) or the 8-ft points (modes 2 and 3); the callbacks' context.
    const int32_t* heights = nullptr;
    int pointsPerCell = 0;
    // The halved height of a point of the heights grid, wrapped.
    int32_t (*pointHeight)(const int32_t* heights, int x, int z) = nullptr;
    // Set by the track model: the lake height ceiling in 0.5-ft steps.
    int32_t ceiling = 0;
    int log2Cells = 8;
};

// The lake callbacks, one instance per grid side.
template <int kCells> bool CellTouchesLevel(const int32_t* heights, uint32_t packedCell, int32_t level);
template <int kFineSide>
bool FineCellHasFlatTriangle(const int32_t* heights, uint32_t packedCell, int32_t level);
template <int kSide> int32_t PointHalfHeight(const int32_t* heights, int x, int z);

// A ray position or direction: x and z in 1/512 ft, height h in 1/128 ft.
struct TerrainRayVector
{
    double x = 0.0;
    double z = 0.0;
    double h = 0.0;
};

class CTerrainGrid
{
public:
    static constexpr int kFileNameCapacity = 32;
    static constexpr int kCellRecordSize = 7;
    static constexpr uint8_t kDefaultHeight8 = 100;
    static constexpr int32_t kDefaultHeight16 = 25600;
    static constexpr uint8_t kDefaultShade = 237;
    // Writes cleared cell records (the default shade, then zeros) over the
    // bytes, which hold whole records.
    static void ClearCellRecords(std::span<uint8_t> records);

    CTerrainGrid();

    // Names of the game files the terrain came from (at most 31 characters).
    const std::string& GetHeightFileName() const { return heightFileName_; }
    const std::string& GetTileMapFileName() const { return tileMapFileName_; }
    const std::string& GetCellRecordFileName() const { return cellRecordFileName_; }
    void SetHeightFileName(std::string_view name);
    void SetTileMapFileName(std::string_view name);
    void SetCellRecordFileName(std::string_view name);

    int GetCells() const { return cells_; }
    int GetLog2Cells() const { return log2Cells_; }
    TerrainMode GetMode() const { return mode_; }

    uint8_t* GetHeights8() { return heights8_.data(); }
    const uint8_t* GetHeights8() const { return heights8_.data(); }
    uint16_t* GetTileMap() { return tileMap_.data(); }
    const uint16_t* GetTileMap() const { return tileMap_.data(); }
    uint8_t* GetCellRecords() { return cellRecords_.data(); }
    const uint8_t* GetCellRecords() const { return cellRecords_.data(); }
    // Null when absent: 16-bit heights exist in modes 1 and 2, the Full Map in mode 3.
    int32_t* GetHeights16() { return heights16_.empty() ? nullptr : heights16_.data(); }
    const int32_t* GetHeights16() const { return heights16_.empty() ? nullptr : heights16_.data(); }
    int32_t* GetFullMapHeights() { return fullMap_.empty() ? nullptr : fullMap_.data(); }
    const int32_t* GetFullMapHeights() const { return fullMap_.empty() ? nullptr : fullMap_.data(); }

    int32_t GetMaxHeight() const { return maxHeight_; }
    void SetMaxHeight(int32_t height);
    bool IsEightBitAllowed() const { return eightBitAllowed_; }
    void SetEightBitAllowed(bool allowed) { eightBitAllowed_ = allowed; }
    bool WasEightBitRefused() const { return eightBitRefused_; }
    uint32_t GetHeightsVersion() const { return heightsVersion_; }

    // The 16-bit samples the spline works on: step samples per foot (a power
    // of two 1..128), base whole feet subtracted first.
    int GetHeightStep() const { return heightStep_; }
    int GetHeightBase() const { return heightBase_; }
    void SetHeightStepAndBase(int step, int base);

    // Called (mode 2 only) whenever the heights change, so that the owner can
    // bring the height step and base up to date before a spline build.
    void SetChangeCallback(std::function<void()> callback) { changeCallback_ = std::move(callback); }
    void MarkHeightsChanged();
    // After an edit of a window of the heights array (the 32-ft points in
    // modes 1 and 2, the 8-ft points in mode 3; left and top wrap, width and
    // height in points): only the 8-bit heights of the cells under it and the
    // part of the spline cache it reaches are brought up to date, with the
    // same result as MarkHeightsChanged followed by a full rebuild.
    void MarkHeightsChangedIn(int left, int top, int width, int height);
    // A stamp of the heights as they are: it changes with every change and is
    // never given to two states (of this or any other grid).
    uint32_t GetHeightsStamp() const { return heightsStamp_; }
    // The windows (left, top, width, height in the points MarkHeightsChangedIn
    // takes; left and top inside the world) written since the heights had the
    // given stamp; false when that is not known (a change of the whole grid,
    // or too many changes since).
    bool GetChangesSince(uint32_t stamp, std::vector<std::array<int, 4>>& windows) const;

    // Frees the 16-bit heights, Full Map, synced copy and spline cache.
    void FreeHeightBuffers();

    // Point and cell heights.
    int GetCellHeight8(int x, int z) const;
    int32_t GetHeight16(int x, int z) const;
    const int32_t* GetFineHeights();
    int32_t GetFineHeight(int x, int z);
    void GetHalfHeights(std::span<int32_t> out);
    int32_t GetLowestHeight();

    // Sampling.
    int GetHeight8At(int32_t x, int32_t z) const;
    int32_t SampleHeight(int32_t x, int32_t z);
    // SampleHeight at (x[i], z[i]) into heights[i] for many positions at once.
    void SampleHeights(std::span<const int32_t> x, std::span<const int32_t> z, std::span<int32_t> heights);
    void GetGroundUnder(int32_t x, int32_t z, int32_t xFraction, int32_t zFraction, int32_t& y,
                        int32_t& yFraction);
    int32_t SampleHeightBounded(double x, double z);
    int32_t GetHeight16Bounded(int x, int z) const;

    // Picking.
    int32_t GetRayPoint(const TerrainRayVector& origin, const TerrainRayVector& direction, double t,
                        int32_t& x, int32_t& z, int32_t& h);
    bool IntersectRay(const TerrainRayVector& origin, const TerrainRayVector& direction, double tStart,
                      int x0, int z0, int x1, int z1, double& t, int& cellX, int& cellZ);

    // Fills all of the ground but its ceiling; lowest must hold cells^2 values in modes 1..3.
    bool FillLakeGround(LakeGround& ground, std::span<int32_t> lowest);
    // The same, with the lowest heights brought up to date only in a window of
    // cells (left and top wrap); the others are kept from an earlier fill.
    bool FillLakeGroundIn(LakeGround& ground, std::span<int32_t> lowest, int left, int top, int width,
                          int height);

    // 16-bit heights of side cells to 8-ft points of side 4 * cells through
    // the game's spline, with the current height step and base.
    bool BuildSplineHeights(std::span<const int32_t> source, std::span<int32_t> destination) const;

    // Mode changes and edits.
    bool SetMode(int mode);
    // Puts the grid into mode 1, 2 or 3 with heights as that mode's array (the
    // 32-ft points, or the 8-ft points of the Full Map), taken over without a
    // copy, and the 8-bit heights derived from them; the old mode's arrays are
    // dropped unconverted. False, with both unchanged, when the size does not
    // fit the mode or memory runs out.
    bool TakeHeights(int mode, std::vector<int32_t>& heights);
    // Hands out the memory of the heights array the grid had, for a reader to
    // fill again without taking fresh memory, and drops its other fine
    // heights. The grid is left with 8-bit heights not yet reset: the caller
    // resets it next (the track's reset), which fills each array once.
    std::vector<int32_t> ResetKeepingHeightsMemory();
    bool AdjustHeights16(bool scale, double offset, double factor);
    bool AdjustFullMapHeights(bool scale, double offset, double factor);
    bool ImportHeights(std::span<const uint8_t> buffer, int mode, int shift);
    // The grid as ImportHeights leaves it from a buffer of one height (in
    // 1/128 ft, clamped to the grid's maximum) for every point of a 16-bit
    // mode or every 8-ft point of the Full Map, without the buffer.
    bool FlattenHeights(int mode, int32_t height);
    bool EnlargeTo512(int cells, int32_t height);
    // A world of 256 or 512 cells, all zeros, or cleared as ClearHeights
    // leaves it; false, with the grid unchanged, when memory runs out.
    bool Resize(int cells, bool cleared = false);
    void ClearHeights();
    void Reset();
    // Reset to a world of the given side (256 or 512), each array filled once;
    // false, with the grid unchanged, for another side or when memory runs out.
    bool Reset(int cells);
    bool SmoothFullMap();
    void SyncBytesFromHeights();
    void SyncHeights();
    // Every 8-ft point on the 32-ft triangles of grid32 (side cells) into grid8 (side 4 * cells).
    void FillFineFromTriangles(std::span<const int32_t> grid32, std::span<int32_t> grid8) const;

private:
    void DeriveBytes();
    void DeriveBytesOfCells(int left, int top, int width, int height);
    bool UpdateSplineCacheWindow(int left, int top, int width, int height);
    std::optional<double> RefineRayHitFine(const TerrainRayVector& origin, const TerrainRayVector& direction,
                                           double tStart, double t0);

    std::string heightFileName_;
    std::string tileMapFileName_;
    std::string cellRecordFileName_;
    int cells_ = 256;
    int log2Cells_ = 8;
    std::vector<uint8_t> heights8_;
    std::vector<uint16_t> tileMap_;
    std::vector<uint8_t> cellRecords_;
    TerrainMode mode_ = kTerrainTraditional8;
    std::vector<int32_t> heights16_; // empty when absent
    std::vector<int32_t> fullMap_;   // empty when absent
    std::vector<uint8_t> synced_;    // empty when absent
    int32_t maxHeight_ = 0xFFFF;
    bool eightBitAllowed_ = true;
    bool eightBitRefused_ = false;
    uint32_t heightsVersion_ = 1;
    uint32_t heightsStamp_ = 0;
    // The last changes: the version each made and its window (width 0: all).
    struct HeightsChange
    {
        uint32_t before = 0;
        uint32_t version = 0;
        int left = 0, top = 0, width = 0, height = 0;
    };
    std::array<HeightsChange, 16> changeLog_{};
    std::size_t changeCount_ = 0;
    void NoteHeightsChange(int left, int top, int width, int height);
    std::vector<int32_t> splineCache_;
    // The spline build's scratch, released with the cache.
    mutable std::vector<uint16_t> splineSamples_, splineUpsampled_;
    void ReleaseSplineCache();
    // Memory a reset or a change of mode kept from the 16-bit heights and
    // from the Full Map for the next array of either kind. Each keeps its
    // size, so that an array of that size is taken without being cleared; its
    // values are never read, and a copy of the grid does not copy it.
    struct SpareHeights
    {
        std::vector<int32_t> coarse; // from the 16-bit heights
        std::vector<int32_t> fine;   // from the Full Map
        SpareHeights() = default;
        SpareHeights(const SpareHeights&) {}
        SpareHeights& operator=(const SpareHeights&) { return *this; }
        SpareHeights(SpareHeights&&) noexcept = default;
        SpareHeights& operator=(SpareHeights&&) noexcept = default;
    };
    SpareHeights spare_;
    // Spare memory with room for size elements, the spare of that kind of
    // array (the Full Map's or the 16-bit heights') first, to be sized and
    // written by the caller (resizing it to its own size clears nothing); an
    // empty array when neither spare has the room.
    std::vector<int32_t> TakeSpareHeights(std::size_t size);
    // Keeps the memory of a 16-bit or Full Map array the grid no longer needs
    // as the spare of its kind when it has at least the spare's room; the
    // array is left empty and without memory.
    void KeepAsSpare(std::vector<int32_t>& heights);
    bool cacheValid_ = false;
    int heightStep_ = 128;
    int heightBase_ = 0;
    int cacheStep_ = 128;
    int cacheBase_ = 0;
    uint32_t failedVersion_ = 0;
    int failedStep_ = 128;
    int failedBase_ = 0;
    std::function<void()> changeCallback_;
};

// Ground height in feet at a position in feet.
float GetGroundHeightFeet(CTerrainGrid& grid, double x, double z);

// Brushes and patches on an integer height grid of the given side.
enum HeightBrushKind : int
{
    kBrushSmooth = 5,
    kBrushSet = 6,
    kBrushAdd = 7,
    // any other kind: the shape's value is added (a shaped raise or lower)
};
inline constexpr int32_t kShapedBrushFloor = 512;

// The grid index of a window index: masked when wrapping, else -1 outside 0..side-1.
int GridWindowIndex(int index, int side, bool wrap);
int32_t AdjustHeightValue(int32_t height, bool scale, double offset, double factor, int32_t maxHeight);
void ApplyHeightBrush(std::span<int32_t> grid, int side, std::span<const int32_t> shape, int w, int h, int cx,
                      int cz, int kind, int32_t value, std::span<const int32_t> copy, bool wrap,
                      int32_t maxHeight);
void CopyHeightPatch(std::span<const int32_t> grid, int side, std::span<int32_t> patch, int w, int h, int cx,
                     int cz, bool wrap);
void PasteHeightPatch(std::span<int32_t> grid, int side, std::span<const int32_t> patch, int w, int h, int cx,
                      int cz, bool wrap, int32_t maxHeight);

// The confirmation shown before the terrain changes from one mode to another.
std::string BuildTerrainGridPrompt(int from, int to);
