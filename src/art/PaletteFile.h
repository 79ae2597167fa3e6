#pragma once

// Palette files the Track Palette dialog loads and saves: the Microsoft RIFF
// palette (".pal", 256 entries of red, green, blue, flags) and the raw colour
// table the game itself uses (".act", 256 x red, green, blue, no header).
//
// Also the arithmetic of the dialog's 16 x 16 swatch, kept here so that it is
// tested without a window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Red, green, blue and flags per entry.
using PaletteEntries = std::array<uint8_t, 256 * 4>;

enum class PaletteFileKind
{
    Riff = 1, // the first filter of the dialogs
    Act = 2,  // the second
};

inline constexpr std::size_t kRiffPaletteSize = 1052;
// The RIFF header a reader skips before the entries, unchecked.
inline constexpr std::size_t kRiffPaletteHeader = 24;
inline constexpr std::size_t kActPaletteSize = 768;

// The bytes a reader of the kind needs: 1,048 for a RIFF palette, 768 for a colour table.
std::size_t PaletteFileNeeds(PaletteFileKind kind);

// The kind a chosen file is read or written as: its extension when that is
// ".pal" or ".act" (any letter case), else the filter the dialog ended on.
PaletteFileKind PaletteKindFor(std::string_view path, int filterIndex);

// The 256 entries of a palette file's bytes. A RIFF palette skips its first
// 24 bytes without looking at them (palettes of other programs carry other
// headers there) and takes four bytes per entry, flags included; a colour
// table gives flags 0. Entries the bytes do not reach are black with flags 0,
// and *shortFile tells so.
PaletteEntries DecodePaletteFile(std::span<const uint8_t> bytes, PaletteFileKind kind,
                                 bool* shortFile = nullptr);

// The file as written: the 1,052-byte RIFF palette (flags as they are) or the
// 768-byte colour table.
std::vector<uint8_t> EncodePaletteFile(const PaletteEntries& entries, PaletteFileKind kind);

struct PaletteFileResult
{
    bool ok = false;
    bool shortFile = false;
    PaletteEntries entries{};
};

// Reads a palette file; ok false when it cannot be opened.
PaletteFileResult LoadPaletteFile(const std::string& path, PaletteFileKind kind);
// Writes the file whole (beside it first, then moved over it); false, with any
// old file as it was, when it cannot be created or fully written.
bool SavePaletteFile(const std::string& path, PaletteFileKind kind, const PaletteEntries& entries);

// The swatch shows entry 16r + c in row r, column c, stretched over width x height pixels.
// The entry under a point of the swatch, kept to 8 bits.
int SwatchEntryAt(int x, int y, int width, int height);

struct SwatchCell
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
// The cell the selection frame is drawn around.
SwatchCell SwatchCellOf(int entry, int width, int height);
