/*
 * Turns PNG and TGA textures into square 256-colour pictures, held in memory or written as a
 * .RAW/.ACT pair, and works out which files on disk belong together. A conversion decodes the
 * source, passes it through BuildLegacyPicture and, where files are wanted, hands the result to
 * WriteLegacyPair. IsLegacyArtStale decides from write times whether that work is needed.
 * WriteLegacyTile and WriteArtTile start from pixels the caller already holds, so they skip
 * decoding and resampling. Nothing is remembered between calls, so folder listings and time checks
 * read the disk anew.
 */
#include "art/LegacyArt.h"

#include "art/ArtFiles.h"
#include "art/ColourQuantizer.h"
#include "art/ImageDecode.h"
#include "art/MessageText.h"
#include "art/Resample.h"
#include "platform/FileOps.h"
#include "platform/NumberText.h"
#include "track/TrackPOD.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr int kSmallLegacySide = 64;
constexpr int kLargeLegacySide = 256;
// One byte short of 64 MiB, the size limit DecodeHdTextureFile hands to ReadWholeFile.
constexpr std::size_t kMaxHdFileBytes = 67108863;
// With the four characters of the prefix a lookup name has at most 31 characters, the same length
// as kHdNameLimit.
constexpr std::size_t kTextureNameLimit = 27; // after "ART\"
constexpr std::size_t kHdNameLimit = 31;

// The stems of normal, occlusion, detail and mask pictures that belong to a
// texture; they are never textures of their own.
bool IsCompanionFile(std::string_view fileName)
{
    std::string_view stem = FileNamePart(fileName);
    if (auto dot = stem.find_last_of('.'); dot != std::string_view::npos)
        stem = stem.substr(0, dot);
    const std::string upper = platform::AsciiUpper(stem);
    // "rock_n.png" gives ROCK_N and matches "_N". The W forms need entries of their own because
    // ROCK_WDTL does not end in "_DTL".
    for (std::string_view suffix : {"_N", "_AO", "_DTL", "_MASK", "_WDTL", "_WMSK"}) {
        if (upper.size() >= suffix.size() &&
            upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

std::string JoinPath(const std::string& folder, std::string_view name)
{
    // back() below must not be called on an empty string.
    if (folder.empty())
        return std::string(name);
    std::string joined = folder;
    if (joined.back() != '/' && joined.back() != '\\')
        joined += '/';
    joined += name;
    return joined;
}

// Uses the error_code overload so that a missing file gives no value instead of an exception.
// IsLegacyArtStale reads that as "nothing to convert" for the HD file and as "stale" for a legacy
// file.
std::optional<fs::file_time_type> WriteTime(const std::string& path)
{
    std::error_code ec;
    auto time = fs::last_write_time(path, ec);
    if (ec)
        return std::nullopt;
    return time;
}

// The legacy picture of a decoded R,G,B texture: shrunk into the inner square,
// edge pixels repeated into the border, quantized to 256 colours.
enum class BuildFailure
{
    None,
    Memory,
    Quantize,
};

// The side follows from the width alone. A source 512 wide gives side 256, border 8 and inner 240;
// one 128 wide gives 64, 2 and 60. With noBorder the picture fills the whole side.
BuildFailure BuildLegacyPicture(const DecodedImage& image, bool noBorder, LegacyTexture& out)
{
    const int side = LegacyTextureSide(image.width);
    const int border = noBorder ? 0 : LegacyTextureBorder(side);
    const int inner = side - 2 * border;
    std::vector<uint8_t> picture;
    try {
        picture.resize(static_cast<std::size_t>(side) * side * 3);
        out.indices.resize(static_cast<std::size_t>(side) * side);
        if (border == 0) {
            BoxResampleRgb(image.pixels, image.width, image.height, picture, side, side);
        } else {
            // The shrunk rows are inner pixels long while those of picture are side pixels long,
            // so they need a buffer of their own before being placed.
            std::vector<uint8_t> shrunk(static_cast<std::size_t>(inner) * inner * 3);
            BoxResampleRgb(image.pixels, image.width, image.height, shrunk, inner, inner);
            auto at = [&](int x, int y) {
                return picture.data() + (static_cast<std::size_t>(y) * side + x) * 3;
            };
            for (int y = 0; y < inner; ++y) {
                std::copy_n(shrunk.data() + static_cast<std::size_t>(y) * inner * 3, inner * 3,
                            at(border, border + y));
                // With side 64 and border 2, columns 0 and 1 repeat column 2, and columns 62 and
                // 63 repeat column 61.
                for (int x = 0; x < border; ++x) {
                    std::copy_n(at(border, border + y), 3, at(x, border + y));
                    std::copy_n(at(border + inner - 1, border + y), 3, at(border + inner + x, border + y));
                }
            }
            // Must run after the loop above: it copies whole rows, side borders included, which is
            // what fills the corners. With side 64, rows 0 and 1 repeat row 2, and rows 62 and 63
            // repeat row 61.
            for (int y = 0; y < border; ++y) {
                std::copy_n(at(0, border), side * 3, at(0, y));
                std::copy_n(at(0, border + inner - 1), side * 3, at(0, border + inner + y));
            }
        }
    } catch (const std::bad_alloc&) {
        return BuildFailure::Memory;
    }
    if (!QuantizeRgb256(picture, side, side, out.indices, out.palette))
        return BuildFailure::Quantize;
    // Set last, so after a failure side still has its old value even though indices may already be
    // resized.
    out.side = side;
    return BuildFailure::None;
}

// Tells which file of the pair failed, so that ConvertImageToLegacyArt can name it in its message.
enum class PairFailure
{
    None,
    Raw,
    Act,
};

// Both files to temporaries first, then moved over the targets; on failure
// either the old pair stays as it was or neither file is left.
PairFailure WriteLegacyPair(const std::string& rawPath, const std::string& actPath,
                            std::span<const uint8_t> indices, std::span<const uint8_t> palette)
{
    // Targets are looked up by letter case first, so that an existing file spelled differently is
    // replaced rather than joined by a second one.
    const std::string rawTarget = ResolveNameCase(rawPath);
    const std::string actTarget = ResolveNameCase(actPath);
    platform::SafeFile raw;
    platform::SafeFile act;
    // Both writes come before either commit, so a failed write is noticed while the old pair is
    // still untouched.
    if (!raw.Write(rawTarget, indices))
        return PairFailure::Raw;
    if (!act.Write(actTarget, palette))
        return PairFailure::Act;
    if (!act.Commit())
        return PairFailure::Act;
    // The old palette has been replaced by now and cannot be brought back. With both files gone,
    // IsLegacyArtStale reports the pair as stale for as long as the HD file exists, so a later
    // update builds it again.
    if (!raw.Commit()) {
        // The new palette must not stay beside the old indices.
        RemoveQuietly(actTarget);
        RemoveQuietly(rawTarget);
        return PairFailure::Raw;
    }
    return PairFailure::None;
}

std::vector<std::string> ListFiles(const std::string& folder, std::string_view pattern)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, and an error part way through ends the
    // walk with the names found so far. Neither is reported to the caller.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec so that one entry whose type cannot be read is skipped without ending
        // the loop.
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::string name = it->path().filename().string();
        if (platform::MatchNoCase(pattern, name))
            names.push_back(std::move(name));
    }
    // Directory order is unspecified; sorting gives conversions and report lines a repeatable
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int LegacyTextureSide(int sourceWidth)
{
    return sourceWidth < kLargeLegacySide ? kSmallLegacySide : kLargeLegacySide;
}

int LegacyTextureBorder(int side)
{
    // 64 gives 2 and 256 gives 8. The minimum matters only for sides under 32, where the division
    // yields 0.
    return std::max(1, side / 32);
}

std::optional<LegacyTexture> BuildLegacyTextureFromImage(std::span<const uint8_t> bytes,
                                                         std::string_view name, bool noBorder,
                                                         std::string& err)
{
    auto image = DecodeTextureRgb(bytes, name, err);
    if (!image)
        return std::nullopt;
    LegacyTexture texture;
    switch (BuildLegacyPicture(*image, noBorder, texture)) {
    case BuildFailure::None:
        return texture;
    case BuildFailure::Memory:
        err = "Out of memory building the legacy texture.";
        return std::nullopt;
    case BuildFailure::Quantize:
        err = "Out of memory quantizing the texture.";
        return std::nullopt;
    }
    return std::nullopt;
}

bool ConvertImageToLegacyArt(const std::string& hdPath, const std::string& rawPath, bool noBorder,
                             std::string& err)
{
    // Derived before anything is decoded, so a name that is too long fails early and leaves the
    // disk untouched.
    auto actPath = SetPathExtension(rawPath, "ACT");
    if (!actPath) {
        err = "Texture name is too long to derive an .ACT from.";
        return false;
    }
    auto image = ReadTextureFileRgb(hdPath, err);
    if (!image)
        return false;
    LegacyTexture texture;
    switch (BuildLegacyPicture(*image, noBorder, texture)) {
    case BuildFailure::None:
        break;
    case BuildFailure::Memory:
        err = "Out of memory building the legacy texture.";
        return false;
    case BuildFailure::Quantize:
        err = "Out of memory quantizing the legacy texture.";
        return false;
    }
    // Frees the decoded source, which may be far larger than the legacy picture, before the files
    // are written.
    image.reset();
    switch (WriteLegacyPair(rawPath, *actPath, texture.indices, texture.palette)) {
    case PairFailure::None:
        return true;
    case PairFailure::Raw:
        err = FormatLimited(kMessageLimit, "Could not write \"%s\".", rawPath.c_str());
        return false;
    case PairFailure::Act:
        err = FormatLimited(kMessageLimit, "Could not write \"%s\".", actPath->c_str());
        return false;
    }
    return false;
}

bool IsLegacyArtStale(const std::string& hdPath, const std::string& rawPath)
{
    // Without an HD file there is nothing to rebuild from, so an old or incomplete pair is not
    // called stale.
    auto hdTime = IsExistingFile(hdPath) ? WriteTime(hdPath) : std::nullopt;
    if (!hdTime)
        return false;
    auto actPath = SetPathExtension(rawPath, "ACT");
    if (!actPath)
        return false;
    for (const std::string& legacy : {rawPath, *actPath}) {
        auto time = WriteTime(ResolveNameCase(legacy));
        // Equal times count as current. One missing or older file is enough, because the two are
        // rebuilt together.
        if (!time || *time < *hdTime)
            return true;
    }
    return false;
}

bool UpdateLegacyArtIfStale(const std::string& hdPath, const std::string& rawPath, bool noBorder,
                            std::string& err)
{
    if (!IsLegacyArtStale(hdPath, rawPath))
        return true;
    return ConvertImageToLegacyArt(hdPath, rawPath, noBorder, err);
}

bool WriteLegacyTile(const std::string& rawPath, std::span<const uint8_t> pixels, int side, int stride,
                     std::string& err)
{
    auto actPath = SetPathExtension(rawPath, "ACT");
    // An empty path is let through here so that it gets the "Nothing to write." message below
    // instead of a complaint about its length.
    if (!rawPath.empty() && !actPath) {
        err = "Texture name is too long to derive an .ACT from.";
        return false;
    }
    // The last row needs only its pixels, not a full stride: side 64 with stride 256 asks for 256
    // x 63 + 192 = 16,320 bytes. side is tested before side - 1 is used, and the 64-bit product
    // keeps side x 3 from overflowing.
    if (rawPath.empty() || pixels.empty() || side < 1 || static_cast<int64_t>(stride) < int64_t{side} * 3 ||
        pixels.size() < static_cast<std::size_t>(stride) * (side - 1) + static_cast<std::size_t>(side) * 3) {
        err = "Nothing to write.";
        return false;
    }
    LegacyTexture texture;
    std::vector<uint8_t> rgb;
    try {
        rgb.resize(static_cast<std::size_t>(side) * side * 3);
        texture.indices.resize(static_cast<std::size_t>(side) * side);
    } catch (const std::bad_alloc&) {
        err = "Out of memory building the legacy texture.";
        return false;
    }
    // Swaps B,G,R to R,G,B and drops the row padding. The tile keeps its own side, with no
    // resampling and no border.
    for (int y = 0; y < side; ++y) {
        const uint8_t* from = pixels.data() + static_cast<std::size_t>(y) * stride;
        uint8_t* to = rgb.data() + static_cast<std::size_t>(y) * side * 3;
        for (int x = 0; x < side; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    if (!QuantizeRgb256(rgb, side, side, texture.indices, texture.palette)) {
        err = "Could not reduce the tile to 256 colours.";
        return false;
    }
    // actPath holds a value here: a non-empty path without one returned above, and so did an empty
    // path.
    if (WriteLegacyPair(rawPath, *actPath, texture.indices, texture.palette) != PairFailure::None) {
        err = FormatLimited(kMessageLimit, "Could not write \"%s\" and its .ACT.", rawPath.c_str());
        return false;
    }
    return true;
}

int ConvertFolderToLegacyArt(const std::string& folder, bool defaultNoBorder, const NoBorderQuery& noBorder,
                             const CTrackPOD* track, ConversionReport& report)
{
    // The report covers this run alone; failures from an earlier folder are dropped.
    ResetConversionReport(report);
    int converted = 0;
    for (std::string_view pattern : {"*.png", "*.tga"}) {
        const bool tgaPass = pattern == "*.tga";
        // The list is complete before the first conversion, so files written during the loop do
        // not disturb the directory walk.
        for (const std::string& name : ListFiles(folder, pattern)) {
            if (IsCompanionFile(name))
                continue;
            const std::string path = JoinPath(folder, name);
            // With rock.png and rock.tga side by side the PNG wins; otherwise both would write the
            // same ROCK.RAW.
            if (tgaPass) {
                auto png = SetPathExtension(path, "png");
                if (png && IsExistingFile(ResolveNameCase(*png)))
                    continue;
            }
            auto rawPath = SetPathExtension(path, "RAW");
            if (!rawPath) {
                AddConversionFailure(report, name, "Texture name is too long to derive an .ACT from.");
                continue;
            }
            const std::string raw = ResolveNameCase(*rawPath);
            if (!IsLegacyArtStale(path, raw))
                continue;
            // The caller's query decides for each file when it is set; an empty function falls
            // back to the default.
            const bool flag = noBorder ? noBorder(path, track) : defaultNoBorder;
            std::string err;
            // A failed file is reported and the loop goes on to the next.
            if (ConvertImageToLegacyArt(path, raw, flag, err))
                ++converted;
            else
                AddConversionFailure(report, name, err);
        }
    }
    return converted;
}

void ResetConversionReport(ConversionReport& report)
{
    report.failures = 0;
    report.lines.clear();
}

void AddConversionFailure(ConversionReport& report, std::string_view fileName, std::string_view message)
{
    // Counted before the limit is checked, so failures can exceed the number of lines kept.
    ++report.failures;
    if (static_cast<int>(report.lines.size()) >= kConversionReportLines)
        return;
    const std::string name = fileName.empty() ? std::string("?") : std::string(fileName);
    const std::string text = message.empty() ? std::string("could not be converted.") : std::string(message);
    std::string line = FormatLimited(kConversionLineLimit, "%s - %s", name.c_str(), text.c_str());
    // Cuts at the first line break, or after the first full stop that ends the line or is followed
    // by a space. The dot in "rock.png - Cannot read." is passed over because a "p" follows it.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\r' || line[i] == '\n') {
            line.resize(i);
            break;
        }
        if (line[i] == '.' && (i + 1 == line.size() || line[i + 1] == ' ')) {
            line.resize(i + 1);
            break;
        }
    }
    report.lines.push_back(std::move(line));
}

std::optional<LegacyTexture> DecodeHdTextureFile(const CTrackPOD& track, const std::string& hdPath,
                                                 std::string_view name, std::string& err)
{
    auto bytes = ReadWholeFile(hdPath, kMaxHdFileBytes);
    if (!bytes) {
        err = FormatLimited(kMessageLimit, "Cannot read \"%s\".", hdPath.c_str());
        return std::nullopt;
    }
    // The border is decided by the file name in hdPath; name only goes along to the decoder.
    return BuildLegacyTextureFromImage(*bytes, name, IsTrackTerrainTexture(hdPath, track), err);
}

std::optional<LegacyTexture> DecodeHdTextureForName(const CTrackPOD& track, std::string_view stem,
                                                    const std::string& settingsArtFolder)
{
    constexpr std::size_t kJoinedLimit = 254;
    // Texture names come from track files: one that would leave the Art
    // folder has no HD source.
    const std::string folder = GetTrackArtFolder(track, settingsArtFolder);
    auto legacy = platform::ToFsPath(folder, std::string(stem) + ".RAW");
    if (stem.empty() || !legacy || legacy->string().size() >= kJoinedLimit)
        return std::nullopt;
    auto hd = FindHdSourceFile(legacy->string());
    if (!hd)
        return std::nullopt;
    // The reason for a failure is dropped: the caller learns only that no picture is available.
    std::string err;
    auto texture = DecodeHdTextureFile(track, *hd, FileNamePart(*hd), err);
    if (!texture || texture->side > kLargeLegacySide)
        return std::nullopt;
    return texture;
}

bool IsTrackTerrainTexture(std::string_view path, const CTrackPOD& track)
{
    auto raw = SetPathExtension(FileNamePart(path), "RAW");
    if (!raw)
        return false;
    // "rock.png" is looked up as ART\ROCK.RAW. A name over 27 characters loses its tail, extension
    // included, before the lookup.
    std::string name = platform::AsciiUpper(*raw);
    if (name.size() > kTextureNameLimit)
        name.resize(kTextureNameLimit);
    return track.FindTerrainTexture("ART\\" + name) >= 0;
}

bool IsHdTextureCandidate(const std::string& folder, std::string_view fileName)
{
    constexpr std::size_t kJoinedLimit = 258;
    if (IsCompanionFile(fileName))
        return false;
    std::string joined = JoinPath(folder, fileName);
    // A path this long is taken as a candidate without looking for a .RAW.
    if (joined.size() >= kJoinedLimit)
        return true;
    auto raw = SetPathExtension(joined, "RAW");
    return !raw || !IsExistingFile(ResolveNameCase(*raw));
}

bool ResolveHdTexturePath(std::string& path, std::string& name)
{
    // False means that path and name are unchanged, either because the file is there already or
    // because no HD source was found.
    if (IsExistingFile(path))
        return false;
    auto hd = FindHdSourceFile(path);
    if (!hd)
        return false;
    // path has to be assigned first, since name is cut from the new path.
    path = *hd;
    name = std::string(FileNamePart(path).substr(0, kHdNameLimit));
    return true;
}

int RawSizeToEdge(std::uintmax_t size)
{
    // One byte per pixel, so the edge is the square root of the size. Other squares are refused
    // too: 16,384 bytes (128 x 128) gives 0.
    switch (size) {
    case 1024:
        return 32;
    case 4096:
        return 64;
    case 65536:
        return 256;
    default:
        return 0;
    }
}

std::string LegacyNameForPath(std::string_view path, std::size_t size)
{
    if (IsPngOrTgaName(path)) {
        if (auto raw = SetPathExtension(path, "RAW", size))
            return *raw;
    }
    // size counts a terminating null, so at most size - 1 characters are kept; the test stops size
    // 0 from wrapping round. A PNG or TGA name whose .RAW form does not fit also ends up here,
    // with its own extension.
    return std::string(path.substr(0, size > 0 ? size - 1 : 0));
}

std::string GetTrackArtFolder(const CTrackPOD& track, const std::string& settingsArtFolder)
{
    if (!track.sourcePath.empty()) {
        fs::path beside = fs::path(track.sourcePath).parent_path();
        // A project path without a folder part has an empty parent; "." makes the search use the
        // current directory.
        if (beside.empty())
            beside = ".";
        auto art = platform::FindNoCase(beside, "ART");
        std::error_code ec;
        // An ART folder without usable textures is passed over, so it does not hide the one from
        // the settings.
        if (art && fs::is_directory(*art, ec) && FolderHasTextures(art->string()))
            return art->string();
    }
    return settingsArtFolder;
}

bool FolderHasTextures(const std::string& folder)
{
    for (std::string_view pattern : {"*.png", "*.tga"}) {
        for (const std::string& name : ListFiles(folder, pattern)) {
            if (IsHdTextureCandidate(folder, name))
                return true;
        }
    }
    // An HD file that has its .RAW beside it is no candidate above, so such a folder counts only
    // through the size of a .RAW.
    for (const std::string& name : ListFiles(folder, "*.raw")) {
        std::error_code ec;
        auto size = fs::file_size(JoinPath(folder, name), ec);
        if (!ec && RawSizeToEdge(size) != 0)
            return true;
    }
    return false;
}

bool WriteArtTile(const std::string& artFolder, std::string_view name, int side, int imageWidth,
                  int imageHeight, std::span<const uint8_t> rows, int x, int y,
                  std::span<const uint8_t, kActFileBytes> palette, std::string& err)
{
    const std::string shown(name);
    // Rounds the width up to a multiple of 4: 253 gives 256 and 257 gives 260. A negative width
    // counts as 0 and then fails the bounds test.
    const std::size_t stride = (static_cast<std::size_t>(std::max(imageWidth, 0)) + 3) & ~std::size_t{3};
    // The sums are 64-bit so that a large x or y cannot overflow. Once they pass, imageHeight is
    // at least 1, which makes its cast to an unsigned type valid. The last row must be present
    // with its padding.
    if (side < 1 || x < 0 || y < 0 || int64_t{x} + side > imageWidth || int64_t{y} + side > imageHeight ||
        rows.size() < stride * static_cast<std::size_t>(imageHeight)) {
        err = FormatLimited(kMessageLimit, "Texture \"%s\" out of bounds!", shown.c_str());
        return false;
    }

    // A new file only: one that exists already, in any letter case, is never
    // overwritten; a name that would leave the Art folder cannot be created.
    auto target = [&](const char* extension, std::string& path) {
        auto full = platform::ToFsPath(artFolder, shown + extension);
        if (!full)
            return false;
        path = full->string();
        std::error_code ec;
        // A different result from ResolveNameCase means the name is taken in another letter case.
        // symlink_status does not follow links, so a dangling link counts as existing too.
        return ResolveNameCase(path) == path && !fs::exists(fs::symlink_status(*full, ec));
    };
    std::string actPath;
    std::string rawPath;
    if (!target(".act", actPath)) {
        err = FormatLimited(kMessageLimit, "Error creating \"%s.ACT\"", shown.c_str());
        return false;
    }
    if (!target(".raw", rawPath)) {
        err = FormatLimited(kMessageLimit, "Error creating \"%s.RAW\"", shown.c_str());
        return false;
    }

    std::vector<uint8_t> tile(static_cast<std::size_t>(side) * side);
    // One byte per pixel, so x is added to the row start unscaled.
    for (int row = 0; row < side; ++row)
        std::copy_n(rows.data() + static_cast<std::size_t>(y + row) * stride + x, side,
                    tile.data() + static_cast<std::size_t>(row) * side);
    platform::SafeFile act;
    platform::SafeFile raw;
    if (!act.Write(actPath, palette)) {
        err = FormatLimited(kMessageLimit, "Error writing \"%s.ACT\"", shown.c_str());
        return false;
    }
    if (!raw.Write(rawPath, tile)) {
        err = FormatLimited(kMessageLimit, "Error writing \"%s.RAW\"", shown.c_str());
        return false;
    }
    // Both names are taken only when neither exists by now.
    if (!act.Commit(nullptr, true)) {
        err = FormatLimited(kMessageLimit, "Error creating \"%s.ACT\"", shown.c_str());
        return false;
    }
    if (!raw.Commit(nullptr, true)) {
        // The .ACT was created by the commit just above, which refuses to replace a file, so
        // removing it cannot lose older art.
        RemoveQuietly(actPath);
        err = FormatLimited(kMessageLimit, "Error creating \"%s.RAW\"", shown.c_str());
        return false;
    }
    return true;
}
