/*
 * Turns text maps into road network state for tests, and turns networks and traces back into text
 * that tests can compare. Roads are drawn first and stroke bits second, because drawing a road
 * cell overwrites all its flags. Both drawing functions write straight into the id and flag grids,
 * which share one row-major index, row * size + column, so a drawing has to fit inside the grid.
 */
#include "roads/RoadTestMap.h"

#include <cctype>
#include <sstream>

namespace roadtest {

void DrawRoads(CRoadNetwork& network, std::initializer_list<std::string_view> rows, int column0, int row0,
               std::string_view setName, int n)
{
    // n counts only for a network without grids. Otherwise the present size stays, so several
    // drawings can go into one network.
    if (!network.HasGrids())
        network.SetGridSize(n);
    const int size = network.GetGridSize();
    int row = row0;
    for (std::string_view text : rows) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (!std::isalpha(static_cast<unsigned char>(c)))
                continue;
            const int column = column0 + static_cast<int>(i);
            const int slot = std::toupper(static_cast<unsigned char>(c)) - 'A';
            PaintedRoad& road = *network.GetRoad(slot);
            // A slot already in use is not marked again, so setName matters only for the drawing
            // that first uses the road.
            if (road.inUse == 0)
                road.MarkUsed(setName);
            const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(size) +
                                     static_cast<std::size_t>(column);
            // Has to come before the id is written: a cell drawn twice is counted once, because
            // its id is no longer 0 the second time.
            if (network.RoadIds()[cell] == 0)
                ++road.cellCount;
            // Ids are stored one above the slot, which leaves 0 for no road: 'C' is slot 2 and id
            // 3.
            network.RoadIds()[cell] = static_cast<uint16_t>(slot + 1);
            network.CellFlags()[cell] =
                std::isupper(static_cast<unsigned char>(c)) ? kRoadCellPainted : kRoadCellAdded;
            road.GrowBox(column, row);
        }
        ++row;
    }
}

void DrawStrokeBits(CRoadNetwork& network, std::initializer_list<std::string_view> rows, int column0,
                    int row0)
{
    const int size = network.GetGridSize();
    int row = row0;
    for (std::string_view text : rows) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            uint8_t bits = 0;
            if (text[i] == '-')
                bits = kRoadCellRowStep;
            else if (text[i] == '|')
                bits = kRoadCellColumnStep;
            else if (text[i] == '+')
                bits = kRoadCellRowStep | kRoadCellColumnStep;
            else
                continue;
            const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(size) +
                                     static_cast<std::size_t>(column0) + i;
            // Replaces just the two step bits, so the painted flag set by DrawRoads survives.
            network.CellFlags()[cell] = static_cast<uint8_t>(
                (network.CellFlags()[cell] & ~(kRoadCellRowStep | kRoadCellColumnStep)) | bits);
        }
        ++row;
    }
}

std::vector<std::string> RoadsAsText(const CRoadNetwork& network, int column0, int row0, int width,
                                     int height)
{
    std::vector<std::string> rows;
    const int size = network.GetGridSize();
    for (int row = row0; row < row0 + height; ++row) {
        std::string text;
        for (int column = column0; column < column0 + width; ++column) {
            const int slot = network.RoadAt(column, row);
            // A negative slot means no road. Slots from 26 up have no letter and share '#'.
            if (slot < 0 || slot >= 26) {
                text += slot < 0 ? '.' : '#';
                continue;
            }
            const std::size_t cell = static_cast<std::size_t>(row) * static_cast<std::size_t>(size) +
                                     static_cast<std::size_t>(column);
            const bool painted = (network.CellFlags()[cell] & kRoadCellPainted) != 0;
            text += static_cast<char>((painted ? 'A' : 'a') + slot);
        }
        rows.push_back(text);
    }
    return rows;
}

std::vector<std::string> DescribeTrace(const RoadTrace& trace)
{
    static constexpr const char* kNames[] = {"NS", "EW", "RISE", "FALL"};
    std::vector<std::string> lines;
    for (const RoadStretch& s : trace.stretches) {
        std::ostringstream line;
        // The mask keeps the index within the four names.
        line << kNames[s.direction & 3] << " c" << s.minColumn << ".." << s.maxColumn << " r" << s.minRow
             << ".." << s.maxRow << " w" << s.width;
        if (s.IsDiagonal()) {
            line << " rows";
            // One entry per row from minRow down: 3/3:4 is roadStart 3, runStart 3, runLength 4.
            for (std::size_t i = 0; i < s.roadStart.size(); ++i)
                line << ' ' << s.roadStart[i] << '/' << s.runStart[i] << ':' << s.runLength[i];
        }
        lines.push_back(line.str());
    }
    // Arms refer to stretches by index. As the stretches are written first, S2 is the line at
    // index 2.
    for (const TraceNode& node : trace.nodes) {
        std::ostringstream line;
        line << "node c" << node.minColumn << ".." << node.maxColumn << " r" << node.minRow << ".."
             << node.maxRow << " cells " << node.cellCount << " arms";
        for (const NodeArm& arm : node.Arms())
            line << ' ' << arm.side << '@' << arm.position << 'w' << arm.width << ":S" << arm.stretch;
        lines.push_back(line.str());
    }
    return lines;
}

} // namespace roadtest
