/*
 * Holds the sound tables as tabbed text, parses them into rows and answers the pickers' questions
 * about names, rows and icon cells. StockSoundRows parses both tables on its first call and hands
 * out the kept rows, which IsStockSoundName also searches. A sound picker lowers its name with
 * StockSoundStartName, looks it up with FindStockSoundRow and gets its result from
 * StockSoundChosenName; the music functions work likewise without the lowering. Names are compared
 * exactly, so case matters.
 */
#include "app/StockTables.h"

#include "platform/NumberText.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// The one-shot sounds: the game's own table, row by row. Only a few rows
// carry a description.
constexpr std::string_view kOneShotSounds = "NULL\t(default/none)\r\n"
                                            "airhorn\tHorn\r\n"
                                            "ball\tSoccer kick\r\n"
                                            "barn1\t\r\n"
                                            "barricad\tCrunch\r\n"
                                            "bear1\t\r\n"
                                            "bear2\t\r\n"
                                            "bell3\t\r\n"
                                            "bird1\t\r\n"
                                            "bird2\t\r\n"
                                            "bird3\t\r\n"
                                            "bird4\t\r\n"
                                            "bird5\t\r\n"
                                            "birdfun1\t\r\n"
                                            "birdfun2\t\r\n"
                                            "birds1\t\r\n"
                                            "birds2\t\r\n"
                                            "buzz3\t\r\n"
                                            "buzzer3\t\r\n"
                                            "check2\t\r\n"
                                            "chickn1\t\r\n"
                                            "chickn2\t\r\n"
                                            "chickn3\t\r\n"
                                            "chkclick\t\r\n"
                                            "chuck\t\r\n"
                                            "coffin1\t\r\n"
                                            "cow1\t\r\n"
                                            "cow2\t\r\n"
                                            "cowpain\t\r\n"
                                            "coyote1\t\r\n"
                                            "coyote2\t\r\n"
                                            "coyote3\t\r\n"
                                            "coyote4\t\r\n"
                                            "coyote5\t\r\n"
                                            "crash_11\t\r\n"
                                            "crash1\t\r\n"
                                            "crow2\t\r\n"
                                            "crow3\t\r\n"
                                            "crow4\t\r\n"
                                            "crow5\t\r\n"
                                            "crunchx\t\r\n"
                                            "d-growl1\t\r\n"
                                            "d-growl2\t\r\n"
                                            "diesel\t\r\n"
                                            "dino1\t\r\n"
                                            "dino2b\t\r\n"
                                            "doctor1\t\r\n"
                                            "dog2\t\r\n"
                                            "dog4\t\r\n"
                                            "dog5\t\r\n"
                                            "dog6\t\r\n"
                                            "dog7\t\r\n"
                                            "eagle1\t\r\n"
                                            "eagle2\t\r\n"
                                            "eagle3\t\r\n"
                                            "eagle4\t\r\n"
                                            "fenceht6\t\r\n"
                                            "fenceht7\t\r\n"
                                            "fenceht8\t\r\n"
                                            "fenceht9\t\r\n"
                                            "flushx\t\r\n"
                                            "flushy\t\r\n"
                                            "gate1\t\r\n"
                                            "gate2\t\r\n"
                                            "gen_07\t\r\n"
                                            "go\t\r\n"
                                            "gorril\t\r\n"
                                            "gorril2\t\r\n"
                                            "growl\t\r\n"
                                            "growl1\t\r\n"
                                            "growl3\t\r\n"
                                            "growl4\t\r\n"
                                            "growl5\t\r\n"
                                            "growl6\t\r\n"
                                            "hawk\t\r\n"
                                            "Hay\t\r\n"
                                            "hickz\t\r\n"
                                            "hitpost\t\r\n"
                                            "hitpost1\t\r\n"
                                            "holdback\t\r\n"
                                            "horn1\t\r\n"
                                            "horn-a\t\r\n"
                                            "horn-f\t\r\n"
                                            "horse1\t\r\n"
                                            "horse2\t\r\n"
                                            "horse3\t\r\n"
                                            "horse4\t\r\n"
                                            "horse5\t\r\n"
                                            "hound2\t\r\n"
                                            "howl1\t\r\n"
                                            "howl2\t\r\n"
                                            "howl4\t\r\n"
                                            "indian3\t\r\n"
                                            "leopard1\t\r\n"
                                            "leopard2\t\r\n"
                                            "leopard4\t\r\n"
                                            "light1\t\r\n"
                                            "light2\t\r\n"
                                            "light3\t\r\n"
                                            "light4\t\r\n"
                                            "light5\t\r\n"
                                            "light6\t\r\n"
                                            "light7\t\r\n"
                                            "monkey1\t\r\n"
                                            "monkey2\t\r\n"
                                            "monkey3\t\r\n"
                                            "monkey4\t\r\n"
                                            "monkey5\t\r\n"
                                            "owl1\t\r\n"
                                            "panther1\t\r\n"
                                            "panther2\t\r\n"
                                            "parrot1\t\r\n"
                                            "parrot2\t\r\n"
                                            "parrot3\t\r\n"
                                            "parrot4\t\r\n"
                                            "pig1\t\r\n"
                                            "pig2\t\r\n"
                                            "pig3\t\r\n"
                                            "pig4\t\r\n"
                                            "pole1x\t\r\n"
                                            "pole2x\t\r\n"
                                            "pylon\t\r\n"
                                            "reverse\t\r\n"
                                            "rock1\t\r\n"
                                            "rock2\t\r\n"
                                            "rooster\t\r\n"
                                            "scream-w\t\r\n"
                                            "scream4\t\r\n"
                                            "screamx\t\r\n"
                                            "setup\t\r\n"
                                            "sheep1\t\r\n"
                                            "sheep3\t\r\n"
                                            "sheet2\t\r\n"
                                            "sheet5\t\r\n"
                                            "sheet7\t\r\n"
                                            "shutter\t\r\n"
                                            "splash1\t\r\n"
                                            "t-can2\t\r\n"
                                            "telepole\t\r\n"
                                            "teradcy1\t\r\n"
                                            "teradcy2\t\r\n"
                                            "thundr3b\t\r\n"
                                            "thundr5\t\r\n"
                                            "thundr6b\t\r\n"
                                            "thundr9b\t\r\n"
                                            "tr-horn\tTrain horn\r\n"
                                            "tr-horn2\tTrain horn (long)\r\n"
                                            "tr-roll1\t\r\n"
                                            "tr-roll2\t\r\n"
                                            "tr-roll3\t\r\n"
                                            "tr-roll4\t\r\n"
                                            "trash\t\r\n"
                                            "wolf1\t\r\n"
                                            "wolf2\t\r\n"
                                            "yeehaw\t\r\n"
                                            "\r\n";

// The looping sounds.
constexpr std::string_view kLoopingSounds = "NULL\t(default/none)\r\n"
                                            "apache1\tChopper\r\n"
                                            "blimp2\tBlimp engines\r\n"
                                            "bridge1\tWooden bridge\r\n"
                                            "cntry-d2\tCrickets\r\n"
                                            "cntry-n2\tCrickets\r\n"
                                            "cross5\tRailroad bell\r\n"
                                            "crowd\tCrowd\r\n"
                                            "huey\tChopper\r\n"
                                            "jungl-n1\tJungle sounds\r\n"
                                            "jungl-n3\tJungle sounds\r\n"
                                            "rain4\tRaining\r\n"
                                            "rainrf8\tRaining on roof\r\n"
                                            "train22\tTrain on tracks\r\n"
                                            "wtr-abv1\tSplashing in water\r\n"
                                            "wtr-undr\tUnderwater\r\n"
                                            "\r\n";

// Works on a copy, so the caller's text is untouched.
std::string AsciiLowerText(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = platform::AsciiLower(c);
    return lower;
}

// Cuts a name to kStockNameLimit characters; a shorter one comes back whole. The result is a view
// into the caller's text and must not outlive it.
std::string_view CutName(std::string_view name)
{
    return name.substr(0, std::min<std::size_t>(name.size(), kStockNameLimit));
}

// Stores the message when the caller asked for one; a null error means that it did not. The result
// is false on every call, and ReadTabbedTable ignores it and returns its own empty result.
bool Fail(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

// No error text is requested here, so callers see an unknown table number and a malformed table
// alike, as an empty list.
std::vector<StockRow> ReadStoredTable(int table)
{
    // The stored tables are part of the program; a failure would be a
    // build fault, and an empty list is the harmless answer.
    return ReadTabbedTable(TabbedTableText(table)).value_or(std::vector<StockRow>{});
}

} // namespace

// Reads rows of name, tab, description and CR LF from front to back until a row starts with CR. It
// is all or nothing: one bad row discards the rows already read. For "a", tab, "b", CR LF, CR LF
// the result is the single row a, b. On success error is left as it was, so callers should test
// the result and not the message.
std::optional<std::vector<StockRow>> ReadTabbedTable(std::string_view text, std::string* error)
{
    std::vector<StockRow> rows;
    std::size_t pos = 0;
    // The loop has no end condition of its own; it is left by a return, either at the closing row
    // or at the first error. Rows are counted from 1 for the messages.
    for (int rowNumber = 1;; ++rowNumber) {
        // Reached with an empty text, or when the last row's CR LF is the end of the text. This
        // test must come before text[pos] is read.
        if (pos >= text.size()) {
            Fail(error, "The table ends without its closing empty row.");
            return std::nullopt;
        }
        // The CR alone closes the table: the LF after it is not checked, and text that follows is
        // not read. A table holding just the closing row gives an empty list, which is a success.
        if (text[pos] == '\r')
            return rows;
        const std::string_view rest = text.substr(pos);
        // A row ends at its first CR or LF, which must be a CR LF pair.
        const std::size_t cr = rest.find_first_of("\r\n");
        // If no line end was found this takes in the whole rest, but the next test returns before
        // the line is used.
        const std::string_view line = rest.substr(0, cr);
        // The order of the tests matters. The search result must be known to be valid before
        // rest[cr] is read, and cr + 1 must be inside the text before rest[cr + 1] is. A lone LF,
        // a lone CR and a text that stops after the CR all fail here.
        if (cr == std::string_view::npos || rest[cr] != '\r' || cr + 1 >= rest.size() ||
            rest[cr + 1] != '\n') {
            Fail(error, "Row " + std::to_string(rowNumber) + " of the table does not end with CR LF.");
            return std::nullopt;
        }
        // The first tab separates the name from the description; further tabs stay in the
        // description.
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            Fail(error, "Row " + std::to_string(rowNumber) + " of the table has no tab.");
            return std::nullopt;
        }
        if (tab == 0) {
            Fail(error, "Row " + std::to_string(rowNumber) + " of the table has no name.");
            return std::nullopt;
        }
        // The tab's position is also the name's length, so a name of exactly kTabbedTableNameLimit
        // characters still passes.
        if (tab > static_cast<std::size_t>(kTabbedTableNameLimit)) {
            Fail(error, "Row " + std::to_string(rowNumber) + " of the table has a name longer than " +
                            std::to_string(kTabbedTableNameLimit) + " characters.");
            return std::nullopt;
        }
        // The strings are copies, so the rows stay valid after the text is gone. An empty
        // description is allowed: in "barn1" plus a tab, the tab is at 5 and the line has 6
        // characters, so the second part starts at the line's end and is empty.
        rows.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
        // Steps over the line and its CR LF. For the row "ball", tab, "Soccer kick" the CR is at 4
        // + 1 + 11 = 16, so the next row starts 18 characters further on.
        pos += cr + 2;
    }
}

// The views refer to constants that last as long as the program. An unknown number gives an empty
// text, which ReadTabbedTable turns down because it has no closing row.
std::string_view TabbedTableText(int table)
{
    switch (table) {
    case kOneShotSoundTable:
        return kOneShotSounds;
    case kLoopingSoundTable:
        return kLoopingSounds;
    default:
        return {};
    }
}

// The first call parses both tables, whichever list is asked for, and later calls reuse them. As
// the vectors are static and const, callers may hold on to the reference without copying the rows.
const std::vector<StockRow>& StockSoundRows(bool looping)
{
    static const std::vector<StockRow> oneShot = ReadStoredTable(kOneShotSoundTable);
    static const std::vector<StockRow> loopingRows = ReadStoredTable(kLoopingSoundTable);
    return looping ? loopingRows : oneShot;
}

// Expects an upper case name with its extension: "BALL.WAV" is found, while "ball.wav" and "BALL"
// are not. Both lists are searched, so the answer does not tell a one-shot sound from a looping
// one. The first row of either table makes "NULL.WAV" count as a stock name too.
bool IsStockSoundName(std::string_view name)
{
    for (bool looping : {false, true}) {
        for (const StockRow& row : StockSoundRows(looping)) {
            if (platform::AsciiUpper(row.name) + ".WAV" == name)
                return true;
        }
    }
    return false;
}

// Prepares a name for FindStockSoundRow, which compares exactly: "BALL" becomes "ball". The name
// is not cut to a length here.
std::string StockSoundStartName(std::string_view currentName)
{
    return AsciiLowerText(currentName);
}

// Returns the first row whose name equals startName, so "ball" gives 2 in the one-shot list, after
// NULL and airhorn. A name that is not listed gives 0, the same as a match on the first row, and
// so does an empty list; callers must check for rows before using the result as an index.
int FindStockSoundRow(std::span<const StockRow> rows, std::string_view startName)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name == startName)
            return static_cast<int>(i);
    }
    return 0;
}

// Takes the selected row's name, or the current name when there is no selection, then cuts it and
// puts it in upper case: a selected "ball" gives "BALL". An empty string that is present still
// counts as a selection. The result is a string of its own, so the caller may assign it to the
// string that currentName views.
std::string StockSoundChosenName(std::optional<std::string_view> selectedRow, std::string_view currentName)
{
    return platform::AsciiUpper(CutName(selectedRow ? *selectedRow : currentName));
}

// Unlike the sound search this is given the name as stored, with no lowering first, so a
// difference in case means no match. Without a match the first track is chosen.
int FindStockMusicRow(std::string_view name)
{
    const std::span<const StockMusicTrack> tracks = StockMusicTracks();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i].name == name)
            return static_cast<int>(i);
    }
    return 0;
}

// Differs from the sound version in two ways: the case is kept, and only a selected name is cut.
// Without a selection the current name comes back whole, so accepting the dialog does not alter
// it.
std::string StockMusicChosenName(std::optional<std::string_view> selectedRow, std::string_view currentName)
{
    return std::string(selectedRow ? CutName(*selectedRow) : currentName);
}

// Scales a position to a cell number on each axis, with the right and bottom edges exclusive. With
// 3 columns over a width of 96, x = 40 gives 40 * 3 / 96 = 1, and x = 95 gives 2. Positions
// outside the picture go to the nearest edge cell: x = 96 would give 3 and is held at 2, and a
// negative x ends at 0. The result is therefore a valid cell for any click.
StockIconCell PickStockIconCell(int x, int y, int pictureRight, int pictureBottom)
{
    // 64-bit products: a click far outside the picture must not overflow.
    auto pick = [](int at, int cells, int edge) {
        // Keeps the division below from dividing by zero; a picture without extent yields the
        // first cell.
        if (edge <= 0)
            return 0;
        // The cast applies to the first factor, so the product is already formed in 64 bits.
        // Multiplying before dividing matters as well: 40 / 96 on its own would be 0.
        const std::int64_t cell = static_cast<std::int64_t>(at) * cells / edge;
        // Clamped while still 64 bits wide, so the value is sure to fit when it is narrowed to
        // int.
        return static_cast<int>(std::clamp<std::int64_t>(cell, 0, cells - 1));
    };
    return {pick(x, kStockIconColumns, pictureRight), pick(y, kStockIconRows, pictureBottom)};
}
