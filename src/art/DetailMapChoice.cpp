/*
 * Turns the facts about a chosen detail map into the texts and questions the window shows. It
 * opens no dialog and reads no file: sizes, the outcome of the grey test and the folder check come
 * from the caller. A question of kind None means the map can be loaded without asking. Kinds are
 * plain ints, and several functions rely on the terrain kinds being numbered below the water
 * kinds.
 */
#include "art/DetailMapChoice.h"

#include "art/ImageDecode.h"
#include "art/MessageText.h"
#include "pod/PodNames.h"

#include <cstdio>

namespace {

constexpr std::size_t kQuestionLimit = 1023;
constexpr std::size_t kLabelLimit = 127;

} // namespace

bool IsDetailNormal(int kind)
{
    return kind == kDetailTerrainNormal || kind == kDetailWaterNormal;
}

const char* DetailMapTitle(int kind)
{
    // A value outside the enum falls to the water mask, here and in the open dialog's title, so a
    // string is returned for any int.
    switch (kind) {
    case kDetailTerrainNormal:
        return "Terrain Detail Normal";
    case kDetailTerrainMask:
        return "Terrain Mask";
    case kDetailWaterNormal:
        return "Water Detail Normal";
    default:
        return "Water Mask";
    }
}

const char* DetailMapOpenTitle(int kind)
{
    switch (kind) {
    case kDetailTerrainNormal:
        return "Select Terrain Detail Normal";
    case kDetailTerrainMask:
        return "Select Painted Terrain Mask";
    case kDetailWaterNormal:
        return "Select Water Detail Normal";
    default:
        return "Select Water Mask";
    }
}

const char* DetailMapFileTitle(int kind)
{
    // Kinds 0 and 1 are terrain, 2 and 3 water; renumbering the enum would break this test and the
    // one in DetailMapSizeError.
    return kind < kDetailWaterNormal ? "Terrain map" : "Water map";
}

std::string DetailMapSizeError(int kind)
{
    return kind < kDetailWaterNormal ? "That file is empty or improbably large for a terrain map."
                                     : "That file is empty or improbably large for a water map.";
}

std::string DetailMapStartFolder(std::string_view artFolder,
                                 const std::function<bool(const std::string&)>& folderExists)
{
    std::string_view folder = artFolder;
    // Trailing separators go first, or the last slash found would be the one at the end and
    // MaskArt would be looked for inside the ART folder. "tracks/ART/" becomes "tracks/ART" and
    // leads to "tracks/MaskArt".
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.remove_suffix(1);
    const std::size_t slash = folder.find_last_of("/\\");
    if (!folder.empty()) {
        // A folder without a separator has no parent part, so plain "MaskArt" is tried, relative
        // to the same place.
        const std::string maskArt =
            std::string(slash == std::string_view::npos ? std::string_view() : folder.substr(0, slash + 1)) +
            "MaskArt";
        if (folderExists && folderExists(maskArt))
            return maskArt;
    }
    // The fallback is the folder as it was given, with its trailing separators; an empty name or
    // one made only of separators also ends up here.
    return std::string(artFolder);
}

DetailMapQuestion UnreadableSizeQuestion(std::string_view error)
{
    // Limiting the reason to 255 characters keeps a long error from crowding out the question that
    // follows it; the whole text then stays well under the 1023 limit.
    const std::string reason(error.substr(0, 255));
    return {DetailMapQuestion::YesNo,
            FormatLimited(kQuestionLimit,
                          "Ormel could not read the size of this image (%s).\n\nIt will be packed as-is. Load it "
                          "anyway?",
                          reason.c_str())};
}

DetailMapQuestion DetailNormalQuestion(int width, int height)
{
    switch (ClassifyHdTextureSize(width, height)) {
    case kHdSizeTooLarge: {
        // The budget is that of the resampled 2048 x 2048 map being offered, not of the oversized
        // image.
        const std::string budget = FormatDetailMapBudget(2048, 2048);
        return {DetailMapQuestion::Resample,
                FormatLimited(kQuestionLimit,
                              "This detail normal is %dx%d.\n\nThe engine refuses anything over %d and uses its "
                              "own generated map instead, so loaded as it is this would have no effect in "
                              "game.\n\nResample it to %dx%d now? It will be stored in the pod as a PNG.\n\n%s "
                              "%dx%d is the recommended size and is usually plenty for a tiling detail normal.",
                              width, height, 2048, 2048, 2048, budget.c_str(), 256, 256)};
    }
    case kHdSizeBadShape: {
        // The memory budget is added only from 1024 on either side: 1024x500 gets it, 1000x500
        // does not. Otherwise the separator and the budget are both empty and leave no gap in the
        // text.
        const bool large = width >= 1024 || height >= 1024;
        const std::string budget = large ? FormatDetailMapBudget(width, height) : std::string();
        return {DetailMapQuestion::YesNo,
                FormatLimited(kQuestionLimit,
                              "This detail normal is %dx%d, which is not a square power of two.\n\nIt will still "
                              "tile correctly, but it mips less cleanly and the engine notes it in the log. "
                              "256x256 is the recommended size.%s%s\n\nLoad it anyway?",
                              width, height, large ? "\n\n" : "", budget.c_str())};
    }
    case kHdSizeTooSmall:
        return {DetailMapQuestion::YesNo,
                FormatLimited(kQuestionLimit,
                              "This detail normal is only %dx%d. The engine expects at least %d.\n\nLoad it "
                              "anyway?",
                              width, height, 32)};
    default:
        // A size with no complaint of its own still asks from 1024 upwards, because of the memory
        // it takes: 1024x1024 asks, 512x512 returns the empty question.
        if (width > 1023 || height > 1023) {
            const std::string budget = FormatDetailMapBudget(width, height);
            return {DetailMapQuestion::YesNo,
                    FormatLimited(kQuestionLimit,
                                  "This detail normal is %dx%d.\n\n%s\n\n%d or 512 is usually plenty for a tiling "
                                  "detail normal.\n\nLoad it anyway?",
                                  width, height, budget.c_str(), 256)};
        }
        return {};
    }
}

DetailMapQuestion MaskQuestion(int kind, bool grey, int count, std::string_view error, int width, int height)
{
    // The grey result is looked at first, so count and error matter only for a mask that did not
    // pass. There a count of zero or less means that the test could not be made, and error says
    // why.
    if (grey)
        return {};
    if (count <= 0) {
        const std::string reason(error.substr(0, 255));
        return {DetailMapQuestion::YesNo,
                FormatLimited(kQuestionLimit,
                              "Ormel could not check whether this mask is greyscale (%s).\n\nLoad it anyway?",
                              reason.c_str())};
    }
    const bool water = kind == kDetailWaterMask;
    // One side is widened before multiplying, as 65536 x 65536 does not fit an int; the type also
    // has to match %lld in the text.
    const long long total = static_cast<long long>(width) * height;
    return {DetailMapQuestion::YesNo,
            FormatLimited(kQuestionLimit,
                          "This mask is not greyscale - %d of its %lld pixels have different red, green and "
                          "blue.\n\nThe usual cause is the exported colour reference%s being flattened into the "
                          "saved file. The engine reads those colours as mask values, so %s you never painted "
                          "gets a strength you never asked for: it looks right here and wrong in game.\n\nLoad it "
                          "anyway?",
                          count, total,
                          water ? " (MaskArt\\<stem>_MASK_ref.png, which water masks are painted over too)" : "",
                          water ? "water" : "ground")};
}

std::string DetailMapLabel(int kind, std::optional<std::size_t> blobSize, std::string_view tag, bool fromPod,
                           std::string_view worldNameForArt)
{
    // No blob differs from an empty one: a blob of 0 bytes is still shown as a map of 0 KB. A
    // missing normal reads differently from a missing mask.
    if (!blobSize)
        return IsDetailNormal(kind) ? "(generated)" : "(none)";
    // Rounds to the nearest KB: 1535 bytes give 1, 1536 give 2, and under 512 gives 0.
    const long kilobytes = static_cast<long>((*blobSize + 512) >> 10);
    const std::string shownTag = tag.empty() ? std::string(".PNG") : std::string(tag);
    if (fromPod && !worldNameForArt.empty()) {
        // The view need not end in a zero byte, which %s requires, so it is copied.
        const std::string world(worldNameForArt);
        return FormatLimited(kLabelLimit, "ART\\%s%s%s  -  %ld KB", world.c_str(), DetailMapSuffix(kind),
                             shownTag.c_str(), kilobytes);
    }
    // The tag keeps its dot as an extension in the pod name above, but stands alone here, so
    // ".PNG" is shown as "PNG". It cannot be empty, because the default has filled it. A pod map
    // without a world name is shown this way too.
    const std::string bare = shownTag[0] == '.' ? shownTag.substr(1) : shownTag;
    return FormatLimited(kLabelLimit, "%s  %ld KB", bare.c_str(), kilobytes);
}
