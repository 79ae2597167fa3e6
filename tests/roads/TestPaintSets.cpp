/*
 * Builds paint sets from small text drawings. Each drawing is a list of equally long strings;
 * AddRows translates it through TileOfChar into one row-by-row vector and hands that to the set.
 * MakeRoadSet composes its pieces from a few shared row patterns, and MakeStraightsSet is the same
 * builder with the optional groups switched off. MakeTileSet takes another path and fills only the
 * corner template.
 */
#include "roads/TestPaintSets.h"

#include <algorithm>
#include <string>
#include <vector>

namespace roadtest {

namespace {

// The width must be at least 2, since a negative count would turn into a huge string length.
// RowOf('E', 'M', 'E', 4) gives "EMME".
std::string RowOf(char left, char middle, char right, int width)
{
    return left + std::string(static_cast<std::size_t>(width - 2), middle) + right;
}

int AddRows(CPaintSet& set, std::string_view name, const std::vector<std::string>& rows)
{
    const int height = static_cast<int>(rows.size());
    // The first row sets the width for the whole piece, and the guard keeps front() from being
    // called on an empty list.
    const int width = height > 0 ? static_cast<int>(rows.front().size()) : 0;
    std::vector<uint16_t> cells;
    for (const std::string& row : rows)
        for (const char c : row)
            cells.push_back(TileOfChar(c));
    return set.AddPiece(name, width, height, cells);
}

void NameTextures(CPaintSet& set, int count)
{
    set.textureNames.clear();
    for (int i = 0; i < count; ++i)
        set.textureNames.push_back("tile" + std::to_string(i));
}

// Draws the same cross-sections twice, as rows for the vertical straight and as columns for the
// horizontal one. Width 4 with 3 sections gives "E00E", "E11E", "E22E" and then "EEE", "012",
// "012", "EEE". More than ten sections would run past the character '9'.
void AddStraights(CPaintSet& set, int width, int sections)
{
    std::vector<std::string> rows;
    for (int i = 0; i < sections; ++i)
        rows.push_back(RowOf('E', static_cast<char>('0' + i), 'E', width));
    set.SetStraightDirection(AddRows(set, kStraightNS, rows), kStraightVertical);

    rows.assign(1, std::string(static_cast<std::size_t>(sections), 'E'));
    std::string middle;
    for (int i = 0; i < sections; ++i)
        middle += static_cast<char>('0' + i);
    for (int r = 1; r + 1 < width; ++r)
        rows.push_back(middle);
    // Pushing a vector's own element is allowed: push_back must work even if the storage moves.
    rows.push_back(rows.front());
    set.SetStraightDirection(AddRows(set, kStraightEW, rows), kStraightHorizontal);
}

// A w x w square: first row, the rows between, last row.
std::vector<std::string> Square(int width, const std::string& first, const std::string& middle,
                                const std::string& last)
{
    std::vector<std::string> rows{first};
    for (int r = 1; r + 1 < width; ++r)
        rows.push_back(middle);
    rows.push_back(last);
    return rows;
}

} // namespace

uint16_t TileOfChar(char c)
{
    switch (c) {
    case '.':
        return tile::kGround;
    case 'E':
        return tile::kEdge;
    case 'M':
        return tile::kMiddle;
    case 'F':
        return tile::kFallingEdge;
    case 'f':
        return tile::kFallingMiddle;
    case 'R':
        return tile::kRisingEdge;
    case 'r':
        return tile::kRisingMiddle;
    case 'X':
        return tile::kX;
    case 'Y':
        return tile::kY;
    case 'Z':
        return tile::kZ;
    default:
        // The digit is added to kMiddle, so '3' becomes 16 + 3 = 19 and '0' equals 'M'.
        if (c >= '0' && c <= '9')
            return static_cast<uint16_t>(tile::kMiddle + (c - '0'));
        return 0xFFFF;
    }
}

int AddDrawnPiece(CPaintSet& set, std::string_view name, std::initializer_list<std::string_view> rows)
{
    std::vector<std::string> copy;
    for (std::string_view row : rows)
        copy.emplace_back(row);
    return AddRows(set, name, copy);
}

int PieceIndex(const CPaintSet& set, std::string_view name)
{
    for (int i = 0; i < set.GetPieceCount(); ++i)
        if (set.GetPiece(i)->name == name)
            return i;
    return -1;
}

CPaintSet MakeRoadSet(const RoadSetOptions& options)
{
    // The lower bound of 3 leaves at least one middle cell between the edges; a requested width of
    // 2 is built as 3.
    const int w = std::clamp(options.width, 3, 10);
    const int sections = std::clamp(options.sections, 1, 10);
    CPaintSet set;
    set.SetName(options.name);
    // Gives 26 names, tile0 to tile25, enough for the highest cell value, kMiddle + 9 = 25.
    NameTextures(set, tile::kMiddle + 10);
    AddStraights(set, w, sections);

    const std::string edges(static_cast<std::size_t>(w), 'E');
    const std::string road = RowOf('E', 'M', 'E', w);
    const std::string open = std::string(static_cast<std::size_t>(w), 'M');
    const std::string openRight = RowOf('E', 'M', 'M', w);
    const std::string openLeft = RowOf('M', 'M', 'E', w);
    if (options.turns) {
        // At width 4 this draws "EMME", "EMMM", "EMMM", "EEEE". The top row and the right column
        // both read E, M, M, E, the cross-section of a straight, while the other two sides are
        // solid edge.
        AddRows(set, kTurnTopRight, Square(w, road, openRight, edges));
        AddRows(set, kTurnRightBottom, Square(w, edges, openRight, road));
        AddRows(set, kTurnBottomLeft, Square(w, edges, openLeft, road));
        AddRows(set, kTurnLeftTop, Square(w, road, openLeft, edges));
    }
    if (options.ends) {
        AddRows(set, kEndTop, {road, edges});
        std::vector<std::string> side(static_cast<std::size_t>(w), "EM");
        side.front() = "EE";
        side.back() = "EE";
        AddRows(set, kEndRight, side);
        AddRows(set, kEndBottom, {edges, road});
        // Mirrors "EM" into "ME" and leaves "EE" as it is, which moves the opening from right to
        // left. It must come after the right end has been added, because the rows are changed in
        // place.
        for (std::string& row : side)
            std::reverse(row.begin(), row.end());
        AddRows(set, kEndLeft, side);
    }
    if (options.tees) {
        AddRows(set, kTNoTop, Square(w, edges, open, road));
        AddRows(set, kTNoRight, Square(w, road, openLeft, road));
        AddRows(set, kTNoBottom, Square(w, road, open, edges));
        AddRows(set, kTNoLeft, Square(w, road, openRight, road));
    }
    if (options.crossing)
        AddRows(set, kCrossing, Square(w, road, open, road));
    if (options.diagonals) {
        const std::string rising = RowOf('R', 'r', 'R', w);
        const std::string falling = RowOf('F', 'f', 'F', w);
        // All four rows are identical, so the drawing itself does not lean; the slant is expressed
        // by the tile values and the direction set here.
        set.SetStraightDirection(AddRows(set, kDiagonalRising, {rising, rising, rising, rising}),
                                 kStraightRising);
        set.SetStraightDirection(AddRows(set, kDiagonalFalling, {falling, falling, falling, falling}),
                                 kStraightFalling);
    }
    return set;
}

CPaintSet MakeStraightsSet(std::string_view name, int width, int sections)
{
    RoadSetOptions options;
    options.name = name;
    options.width = width;
    options.sections = sections;
    options.turns = options.ends = options.tees = options.crossing = options.diagonals = false;
    return MakeRoadSet(options);
}

CPaintSet MakeTileSet(std::string_view name, bool innerCorners)
{
    CPaintSet set;
    set.SetName(name);
    // TemplateTile(15, 2) is 256 + 240 + 2 = 498, one past the largest tile used, so the names end
    // at tile497.
    NameTextures(set, TemplateTile(15, 2));
    for (int mask = 1; mask < 16; ++mask) {
        // These are the masks with exactly three of the four bits set, for example 7 = 0111.
        const bool threeCorners = mask == 7 || mask == 11 || mask == 13 || mask == 14;
        // Skipping leaves the mask's entry in the template untouched, so its count keeps its
        // initial value.
        if (threeCorners && !innerCorners)
            continue;
        const int variants = mask == 15 ? 2 : 1;
        auto& table = set.cornerTemplate;
        table.counts[static_cast<std::size_t>(mask)] = variants;
        for (int v = 0; v < variants; ++v)
            table.variants[static_cast<std::size_t>(mask)][static_cast<std::size_t>(v)] =
                TemplateTile(mask, v);
    }
    set.hasTemplate = true;
    return set;
}

} // namespace roadtest
