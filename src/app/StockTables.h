#pragma once

// The game's stock sounds, music tracks and track icons as the pickers list
// them, and the rules the pickers apply to names and clicks. No widgets here,
// so the rules are tested on their own.

#include "track/MusicChoice.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One row of a tabbed table: a sound's file name (without folder or
// extension) and what it sounds like; the description may be empty.
struct StockRow
{
    std::string name;
    std::string description;
};

// Names in a tabbed table are at most this long.
inline constexpr int kTabbedTableNameLimit = 99;
// Names the pickers hand back are at most this long (a 32-byte buffer).
inline constexpr int kStockNameLimit = 31;

// Reads a tabbed table: rows of name, tab, description, CR LF, ended by an
// empty row (one that begins with CR). Anything after the closing row is
// ignored. A row without a name or a tab, a name over 99 characters, a row
// without its CR LF or a text without its closing row fails with a text.
std::optional<std::vector<StockRow>> ReadTabbedTable(std::string_view text, std::string* error = nullptr);

// The stored tabbed tables: 191 lists the one-shot sounds, 193 the looping
// ones. Any other number gives an empty text.
inline constexpr int kOneShotSoundTable = 191;
inline constexpr int kLoopingSoundTable = 193;
std::string_view TabbedTableText(int table);

// The rows of the looping (193) or one-shot (191) sound table.
const std::vector<StockRow>& StockSoundRows(bool looping);

// True when the name is a stock sound's file name: a row name of table 191,
// then 193, upper-cased and followed by ".WAV", compared exactly.
bool IsStockSoundName(std::string_view name);

// The sound picker lower-cases the name it starts on and selects the row
// whose name equals it exactly (the first row when none does).
std::string StockSoundStartName(std::string_view currentName);
int FindStockSoundRow(std::span<const StockRow> rows, std::string_view startName);
// What the sound picker hands back: the selected row's name (at most 31
// characters) upper-cased, or without a selection the name it was given,
// upper-cased.
std::string StockSoundChosenName(std::optional<std::string_view> selectedRow, std::string_view currentName);

// The row whose name equals the name exactly, else the first row.
int FindStockMusicRow(std::string_view name);
// The selected row's name (at most 31 characters), or without a selection the
// name unchanged.
std::string StockMusicChosenName(std::optional<std::string_view> selectedRow, std::string_view currentName);

// The stock icon sheet: 3 columns by 6 rows of 32 x 24 cells.
inline constexpr int kStockIconColumns = 3;
inline constexpr int kStockIconRows = 6;
inline constexpr int kStockIconCellWidth = 32;
inline constexpr int kStockIconCellHeight = 24;

struct StockIconCell
{
    int column = 0;
    int row = 0;
};
// The cell under a click at (x, y) in the picker's client coordinates, with
// the picture's right and bottom edges (exclusive, the picture at the
// top-left corner): column = x * 3 / right and row = y * 6 / bottom, each
// clamped into the sheet. A click on or past an edge picks the last cell,
// one above or left of the picture the first.
StockIconCell PickStockIconCell(int x, int y, int pictureRight, int pictureBottom);
