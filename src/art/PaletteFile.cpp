/*
 * Converts palette files of two layouts to one in-memory table of 256 four-byte entries and back.
 * Loading reads just the head of the file, and the decoder fills a zeroed table as far as the
 * bytes reach, so a short file still gives a full palette and a flag. Saving builds the whole file
 * in memory before writing. The last two functions map between points and entries of a 16 x 16
 * grid and share nothing with the file code.
 */
#include "art/PaletteFile.h"

#include "art/ArtFiles.h"
#include "platform/Endian.h"

#include <algorithm>
#include <cctype>

std::size_t PaletteFileNeeds(PaletteFileKind kind)
{
    // 24 + 1,024 = 1,048, four less than EncodePaletteFile writes, as the decoder has no use for
    // the closing four bytes.
    return kind == PaletteFileKind::Riff ? kRiffPaletteHeader + 256 * 4 : kActPaletteSize;
}

PaletteFileKind PaletteKindFor(std::string_view path, int filterIndex)
{
    const std::string_view name = FileNamePart(path);
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        std::string extension(name.substr(dot + 1));
        // The cast to unsigned char matters: a negative char passed to tolower is undefined
        // behaviour.
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == "pal")
            return PaletteFileKind::Riff;
        if (extension == "act")
            return PaletteFileKind::Act;
    }
    return filterIndex == 2 ? PaletteFileKind::Act : PaletteFileKind::Riff;
}

PaletteEntries DecodePaletteFile(std::span<const uint8_t> bytes, PaletteFileKind kind, bool* shortFile)
{
    PaletteEntries entries{};
    if (shortFile)
        *shortFile = bytes.size() < PaletteFileNeeds(kind);
    if (kind == PaletteFileKind::Riff) {
        if (bytes.size() <= kRiffPaletteHeader)
            return entries;
        const std::span<const uint8_t> data = bytes.subspan(kRiffPaletteHeader);
        // Whole entries only: a torn last entry is black like the missing ones.
        const std::size_t count = std::min<std::size_t>(256, data.size() / 4);
        std::copy_n(data.begin(), count * 4, entries.begin());
        return entries;
    }
    // Whole triples only: 100 bytes give 33 entries and the odd byte is dropped. The fourth byte
    // of each entry keeps its initial 0.
    const std::size_t count = std::min<std::size_t>(256, bytes.size() / 3);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            entries[i * 4 + c] = bytes[i * 3 + c];
    return entries;
}

std::vector<uint8_t> EncodePaletteFile(const PaletteEntries& entries, PaletteFileKind kind)
{
    if (kind == PaletteFileKind::Act) {
        std::vector<uint8_t> out(kActPaletteSize);
        for (std::size_t i = 0; i < 256; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                out[i * 3 + c] = entries[i * 4 + c];
        return out;
    }
    std::vector<uint8_t> out(kRiffPaletteSize, 0);
    uint8_t* p = out.data();
    std::copy_n("RIFF", 4, p);
    // The RIFF size leaves out its own first eight bytes: 1,052 - 8 = 1,044.
    platform::WriteU32LE(p + 4, static_cast<uint32_t>(kRiffPaletteSize - 8));
    std::copy_n("PAL ", 4, p + 8);
    std::copy_n("data", 4, p + 12);
    // The data chunk holds everything from byte 20 on: 4 bytes of version and count, 1,024 of
    // entries and 4 of padding.
    platform::WriteU32LE(p + 16, 1032);
    platform::WriteU16LE(p + 20, 0x0300);
    platform::WriteU16LE(p + 22, 256);
    std::copy(entries.begin(), entries.end(), p + kRiffPaletteHeader);
    // The last four bytes stay zero; the data chunk counts them.
    return out;
}

PaletteFileResult LoadPaletteFile(const std::string& path, PaletteFileKind kind)
{
    PaletteFileResult result;
    if (!IsExistingFile(path))
        return result;
    // Only the start of the file matters; anything after it is left unread.
    std::vector<uint8_t> head(PaletteFileNeeds(kind));
    const int got = ReadFileHead(path, head);
    if (got < 0)
        return result;
    // Cutting the buffer to what was read lets the decoder see the true length; otherwise a short
    // file would pass as complete.
    head.resize(static_cast<std::size_t>(got));
    result.entries = DecodePaletteFile(head, kind, &result.shortFile);
    result.ok = true;
    return result;
}

bool SavePaletteFile(const std::string& path, PaletteFileKind kind, const PaletteEntries& entries)
{
    const std::vector<uint8_t> bytes = EncodePaletteFile(entries, kind);
    return WriteWholeFile(path, bytes);
}

int SwatchEntryAt(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Multiplying first keeps the fraction: at width 200, x = 199 gives 3184 / 200 = column 15.
    const int column = x * 16 / width;
    const int row = y * 16 / height;
    return (column + row * 16) & 0xFF;
}

SwatchCell SwatchCellOf(int entry, int width, int height)
{
    const int i = entry & 0xFF;
    return {width * (i % 16) / 16, height * (i / 16) / 16, width / 16, height / 16};
}
