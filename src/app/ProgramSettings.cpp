/*
 * Keeps the program's settings record and moves it to and from the settings store. The constructor
 * fills in default folders, Load lays stored values over whatever the record holds, and Save
 * writes the record back under the same value names. Reader and Writer handle the stored forms:
 * 32-bit little-endian words, byte blocks and length-limited text. Tables of member pointers drive
 * the on/off switches, so packing and unpacking the flags follow one list. Load corrects many
 * out-of-range numbers itself, because a stored value may hold anything.
 */
#include "app/ProgramSettings.h"

#include "platform/Endian.h"
#include "platform/Paths.h"
#include "platform/SettingsStore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using platform::SettingsStore;
using platform::StoredValue;
using platform::ValueType;

// Folders are joined with the file system's own separator: the folders are
// real paths on this machine, not game names.
constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// The longest text each stored string field holds (its buffer size minus the terminator).
constexpr std::size_t kFolderChars = platform::kMaxPath - 1;
constexpr std::size_t kTextureFilterChars = 10;
constexpr std::size_t kPaintSetChars = 39;

constexpr const char* kPatternsFileName = "Patterns.omp";

// The text up to its first NUL and at most maxChars bytes, cut before a
// UTF-8 sequence rather than inside it so the rest stays valid text.
std::string CutText(std::string_view text, std::size_t maxChars)
{
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    if (text.size() <= maxChars)
        return std::string(text);
    std::size_t length = maxChars;
    // text[length] is the first byte to be dropped; while it is a continuation byte the cut lies
    // inside a character and moves back. With maxChars 10 and a two-byte character at bytes 9 and
    // 10, text[10] is a continuation byte and text[9] is not, so 9 bytes are kept. The index is in
    // range because the text is longer than maxChars here.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return std::string(text.substr(0, length));
}

// folder + separator + name when that fits a folder field; empty when the
// folder is unknown (empty) or the result would not fit, so no truncated
// path ever names the wrong place.
std::string JoinFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return {};
    std::string path = folder;
    // A root folder already ends in the separator, and adding another would double it.
    if (path.back() != kSeparator)
        path += kSeparator;
    path += name;
    return path.size() <= kFolderChars ? path : std::string();
}

// Tries the program's own folder, then the current folder, then the bare file name, so the result
// is never empty. An empty or over-long program path leaves the current folder as the first
// choice.
std::string ProgramFolderPatternsPath(const std::string& currentFolder, const std::string& programPath)
{
    std::string programFolder = currentFolder;
    if (!programPath.empty() && programPath.size() <= kFolderChars) {
        const auto cut = programPath.rfind(kSeparator);
        // A program directly in the root, such as "/editor", has its separator at 0; substr would
        // give an empty folder, which JoinFolder takes as unknown, so the root itself is kept.
        if (cut != std::string::npos)
            programFolder = cut == 0 ? std::string(1, kSeparator) : programPath.substr(0, cut);
    }
    if (std::string path = JoinFolder(programFolder, kPatternsFileName); !path.empty())
        return path;
    if (currentFolder != programFolder) {
        if (std::string path = JoinFolder(currentFolder, kPatternsFileName); !path.empty())
            return path;
    }
    return kPatternsFileName;
}

// The error_code overload keeps a deleted or unreadable working folder from throwing; the empty
// result then counts as an unknown folder.
std::string CurrentFolder()
{
    std::error_code error;
    const auto folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

// On Linux the /proc/self/exe link names the running executable. Elsewhere the path is empty, and
// the patterns path is then built from the current folder.
std::string RunningProgramPath()
{
#ifdef __linux__
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
#else
    return {};
#endif
}

// Words of 32 bits as the store keeps them: little-endian, one after another.
template <typename Word, std::size_t N> std::vector<uint8_t> EncodeWords(const std::array<Word, N>& words)
{
    std::vector<uint8_t> bytes(N * 4);
    for (std::size_t i = 0; i < N; ++i)
        platform::WriteU32LE(bytes.data() + i * 4, static_cast<std::uint32_t>(words[i]));
    return bytes;
}

// Reads N * 4 bytes without checking the size, so the caller must pass at least that many.
// Reader::Words does so by decoding the buffer EncodeWords made.
template <typename Word, std::size_t N> std::array<Word, N> DecodeWords(const std::vector<uint8_t>& bytes)
{
    std::array<Word, N> words{};
    for (std::size_t i = 0; i < N; ++i)
        words[i] = static_cast<Word>(platform::ReadU32LE(bytes.data() + i * 4));
    return words;
}

// This order is the stored layout. RectFromWords must match it, and changing either would misread
// rectangles saved earlier.
std::array<std::int32_t, 4> RectWords(const SettingsRect& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

SettingsRect RectFromWords(const std::array<std::int32_t, 4>& words)
{
    return {words[0], words[1], words[2], words[3]};
}

std::array<std::int32_t, 2> SizeWords(const SettingsSize& size)
{
    return {size.width, size.height};
}

SettingsSize SizeFromWords(const std::array<std::int32_t, 2>& words)
{
    return {words[0], words[1]};
}

// Reads values into fields. A value is taken only when it exists, has a type
// the field can hold and fits the field: text only from a string value (a
// number written as text is not a number); a number only from exactly four
// bytes; a block of bytes from at most the field's size, laid over the
// field's first bytes as the registry query does, so a shorter block written
// by an older version fills what it has and leaves the rest.
class Reader
{
public:
    explicit Reader(const SettingsStore& store) : store(store) {}

    std::optional<std::uint32_t> Dword(const std::string& name) const
    {
        const auto value = store.Query(name);
        // Any type but a string passes if it has four bytes. Load depends on this for "Maximized",
        // which Save writes as a four-byte binary block but which is read back through Int.
        if (!value || value->type == ValueType::String || value->bytes.size() != 4)
            return std::nullopt;
        return platform::ReadU32LE(value->bytes.data());
    }

    // Leaves the field alone when the value is missing or unsuitable, so the default survives. The
    // bits are taken as signed: 0xFFFFFFFF gives -1.
    bool Int(const std::string& name, int& field) const
    {
        const auto value = Dword(name);
        if (value)
            field = static_cast<std::int32_t>(*value);
        return value.has_value();
    }

    bool Bytes(const std::string& name, std::span<uint8_t> field) const
    {
        const auto value = store.Query(name);
        // A block longer than the field is refused whole rather than cut, and the field keeps its
        // contents.
        if (!value || value->type == ValueType::String || value->bytes.size() > field.size())
            return false;
        std::copy(value->bytes.begin(), value->bytes.end(), field.begin());
        return true;
    }

    template <typename Word, std::size_t N>
    bool Words(const std::string& name, std::array<Word, N>& words) const
    {
        // Starting from the current words lets a short block replace only the leading ones. With
        // {0, 237, 0, 153} and a stored block of 8 bytes holding 10 and 20, the result is {10, 20,
        // 0, 153}.
        std::vector<uint8_t> bytes = EncodeWords(words);
        if (!Bytes(name, bytes))
            return false;
        words = DecodeWords<Word, N>(bytes);
        return true;
    }

    bool Rect(const std::string& name, SettingsRect& rect) const
    {
        auto words = RectWords(rect);
        if (!Words(name, words))
            return false;
        rect = RectFromWords(words);
        return true;
    }

    bool Size(const std::string& name, SettingsSize& size) const
    {
        auto words = SizeWords(size);
        if (!Words(name, words))
            return false;
        size = SizeFromWords(words);
        return true;
    }

    // A stored empty string is still a value and clears the field; only a missing or non-string
    // value leaves it as it was. CutText also drops a terminating NUL kept in the stored bytes.
    bool Text(const std::string& name, std::string& field, std::size_t maxChars) const
    {
        const auto value = store.Query(name);
        if (!value || value->type != ValueType::String)
            return false;
        const auto* chars = reinterpret_cast<const char*>(value->bytes.data());
        field = CutText(std::string_view(chars, value->bytes.size()), maxChars);
        return true;
    }

private:
    // Held by reference, so the store must outlive the reader; Load keeps its reader as a local
    // for this reason.
    const SettingsStore& store;
};

// Writes values; a failed write loses that value and nothing more.
class Writer
{
public:
    explicit Writer(SettingsStore& store) : store(store) {}

    void Dword(const std::string& name, std::int32_t value)
    {
        store.SetDword(name, static_cast<std::uint32_t>(value));
    }

    template <typename Word, std::size_t N>
    void Words(const std::string& name, const std::array<Word, N>& words)
    {
        store.SetBinary(name, EncodeWords(words));
    }

    void Rect(const std::string& name, const SettingsRect& rect) { Words(name, RectWords(rect)); }
    void Size(const std::string& name, const SettingsSize& size) { Words(name, SizeWords(size)); }
    void Bytes(const std::string& name, std::span<const uint8_t> bytes) { store.SetBinary(name, bytes); }

    // Never more than the field holds, so what is stored is what a load gives back.
    void Text(const std::string& name, const std::string& text, std::size_t maxChars)
    {
        store.SetString(name, CutText(text, maxChars));
    }

private:
    SettingsStore& store;
};

// Ties one bit of the "Flags" word to one int field. PackFlags and UnpackFlags both walk the
// table, so a new switch needs one row here, with a bit no other row or kWholeWorldBit has. An
// inverted row makes a clear bit mean on: a word of 0 turns showSun on but showWater off.
struct FlagBit
{
    int bit;
    int ProgramSettings::*field;
    bool inverted; // bit set when the field is 0
};

// Every switch of the "Flags" word except bit 10, which holds view-distance mode 2.
constexpr FlagBit kFlagBits[] = {
    {0, &ProgramSettings::alwaysShowCourse, false},
    {1, &ProgramSettings::alwaysShowObjects, false},
    {2, &ProgramSettings::alwaysShowGroundBoxes, false},
    {3, &ProgramSettings::showWater, false},
    {4, &ProgramSettings::showBackdrop, false},
    {5, &ProgramSettings::useOpenGL, false},
    {6, &ProgramSettings::displayFps, false},
    {7, &ProgramSettings::modelTransparency, false},
    {8, &ProgramSettings::vSync, false},
    {9, &ProgramSettings::hideColliderBoxes, false},
    {11, &ProgramSettings::keepHdArtOnly, false},
    {12, &ProgramSettings::objectXYInSitUnits, false},
    {13, &ProgramSettings::quietLegacyFallbackNote, false},
    {14, &ProgramSettings::showDetailStrength, false},
    {15, &ProgramSettings::texturesWindowMayGoBehind, false},
    {16, &ProgramSettings::showVegetation, true},
    {17, &ProgramSettings::showGrass, false},
    {18, &ProgramSettings::vegetationMaskWash, false},
    {19, &ProgramSettings::vegetationAids, false},
    {20, &ProgramSettings::allowWritingIntoGameFolder, false},
    {21, &ProgramSettings::showLakeWalls, false},
    {22, &ProgramSettings::performanceReadout, false},
    {23, &ProgramSettings::terrainBufferObjects, false},
    {24, &ProgramSettings::fastRenderPaths, true},
    {25, &ProgramSettings::showSun, true},
    {26, &ProgramSettings::showWaterStrength, false},
    {27, &ProgramSettings::showLightCoreAndExtent, false},
    {28, &ProgramSettings::showSky, true},
    {29, &ProgramSettings::showDetailMaps, true},
    {30, &ProgramSettings::showLightGlows, true},
    {31, &ProgramSettings::drawAllFogVolumes, false},
};
// Kept out of the table because viewDistanceMode takes the values 0 to 2, not just 0 and 1.
constexpr int kWholeWorldBit = 10;

// Before the "Flags" word existed each of the first five switches had a value of its own.
constexpr std::pair<const char*, int ProgramSettings::*> kLegacyFlags[] = {
    {"Show Course", &ProgramSettings::alwaysShowCourse},
    {"Show Objects", &ProgramSettings::alwaysShowObjects},
    {"Show Buildings", &ProgramSettings::alwaysShowGroundBoxes},
    {"Show Water", &ProgramSettings::showWater},
    {"Backdrop", &ProgramSettings::showBackdrop},
};

// Switches with a value of their own; any nonzero value means on.
constexpr std::pair<const char*, int ProgramSettings::*> kSwitchValues[] = {
    {"Traditional Clicking", &ProgramSettings::traditionalClicking},
    {"Show Walls", &ProgramSettings::showWalls},
    {"Show Painted Area", &ProgramSettings::showPaintedArea},
};

// Load and Save pair these names with DialogSizes by index, so the order here and in both
// overloads must stay the same. A swap would store one dialog's size under another's name.
const char* const kDialogSizeNames[] = {"Components Size",  "ObjProps Size", "TexCut Size",
                                        "Transitions Size", "Patterns Size", "Stock Music Size"};

std::array<SettingsSize*, 6> DialogSizes(ProgramSettings& s)
{
    return {&s.componentsSize,  &s.objPropsSize, &s.texCutSize,
            &s.transitionsSize, &s.patternsSize, &s.stockMusicSize};
}

std::array<const SettingsSize*, 6> DialogSizes(const ProgramSettings& s)
{
    return {&s.componentsSize,  &s.objPropsSize, &s.texCutSize,
            &s.transitionsSize, &s.patternsSize, &s.stockMusicSize};
}

// An index into the autosave array, not a number of minutes.
constexpr int kAutosaveMinutes = 2;

} // namespace

ProgramSettings::ProgramSettings() : ProgramSettings(CurrentFolder(), RunningProgramPath()) {}

std::string DefaultPatternsPath(const std::string& dataFolder, const std::string& fallback)
{
    if (std::string path = JoinFolder(dataFolder, kPatternsFileName); !path.empty())
        return path;
    return fallback;
}

ProgramSettings::ProgramSettings(const std::string& currentFolder, const std::string& programPath)
{
    // A current folder longer than a folder field holds is treated as unknown:
    // its folders start empty rather than cut short.
    const std::string current = currentFolder.size() <= kFolderChars ? currentFolder : std::string();
    // With an unknown current folder JoinFolder returns empty, so these two start empty as well
    // instead of becoming relative paths.
    artFolder = JoinFolder(current, "Art");
    modelsFolder = JoinFolder(current, "Models");
    podFolder = current;
    sitFolder = current;
    soundFolder = current;
    bitmapsFolder = current;
    patternsFilePath = ProgramFolderPatternsPath(current, programPath);
}

std::uint32_t ProgramSettings::PackFlags() const
{
    std::uint32_t flags = 0;
    for (const FlagBit& flag : kFlagBits) {
        // The bit is set when "field is on" differs from "inverted". With the default fields only
        // showWater (bit 3) and showBackdrop (bit 4) set bits, since the inverted switches are on
        // and leave theirs clear; the word is 8 + 16 = 24.
        if ((this->*flag.field != 0) != flag.inverted)
            flags |= 1u << flag.bit;
    }
    if (viewDistanceMode == 2)
        flags |= 1u << kWholeWorldBit;
    return flags;
}

// Overwrites every field in the table, whatever it held before, and turns each into exactly 0 or
// 1.
void ProgramSettings::UnpackFlags(std::uint32_t flags)
{
    for (const FlagBit& flag : kFlagBits) {
        const bool set = (flags >> flag.bit) & 1u;
        this->*flag.field = set != flag.inverted ? 1 : 0;
    }
    // One bit can't tell mode 1 from mode 0: both pack as a clear bit and come back as 0. Load
    // therefore prefers the separate "Grid Mode" value.
    viewDistanceMode = (flags >> kWholeWorldBit) & 1u ? 2 : 0;
}

void ProgramSettings::Load(const platform::SettingsStore& store)
{
    // With no stored key the record keeps the values it already has, and none of the corrections
    // below run.
    if (!store.KeyExists())
        return;
    const Reader in(store);

    // A gamma that is not a positive number would poison every gamma table and slider position.
    if (const auto bits = in.Dword("Gamma")) {
        // Gamma is stored as the bit pattern of a float, not as a whole number: 1.0 is kept as
        // 0x3F800000. Save does the reverse cast.
        const float value = std::bit_cast<float>(*bits);
        if (std::isfinite(value) && value > 0.0f)
            gamma = value;
    }
    in.Int("Quality", quality);

    in.Int("Polysize", gridSize);
    // Brings the size into 16..256 and rounds it to the nearest multiple of 8: 59 gives 63 / 8 * 8
    // = 56, 60 gives 64, and 300 is first cut to 256. Taking the minimum before adding 4 also
    // keeps a huge stored number from overflowing.
    gridSize = gridSize < 16 ? 16 : (std::min(gridSize, 256) + 4) / 8 * 8;

    const auto gridMode = in.Dword("Grid Mode");
    // The comparison is unsigned, so a stored negative number counts as far above 2 and is ignored
    // too.
    const bool gridModeTaken = gridMode && *gridMode <= 2;
    if (gridModeTaken)
        viewDistanceMode = static_cast<int>(*gridMode);

    in.Int("Display", displaySize);

    if (const auto flags = in.Dword("Flags")) {
        // UnpackFlags sets the mode from bit 10 alone, so the mode from "Grid Mode" is saved
        // before the call and put back after it. Without this a stored mode 1 would turn into 0 or
        // 2. When "Grid Mode" was not taken, bit 10 decides.
        const int storedMode = viewDistanceMode;
        UnpackFlags(*flags);
        if (gridModeTaken)
            viewDistanceMode = storedMode;
    } else {
        // Used only when there is no usable "Flags" word; a name that isn't stored leaves its
        // switch at the present value.
        for (const auto& [name, field] : kLegacyFlags) {
            int value = 0;
            if (in.Int(name, value))
                this->*field = value != 0 ? 1 : 0;
        }
    }

    in.Text("ART folder", artFolder, kFolderChars);
    // Cleared first, so a missing value means no game folder. The other folders keep what they
    // hold when their value is missing.
    gameFolder.clear();
    in.Text("GAME folder", gameFolder, kFolderChars);
    in.Text("MODELS folder", modelsFolder, kFolderChars);
    in.Text("POD folder", podFolder, kFolderChars);
    in.Text("OML folder", omlFolder, kFolderChars);
    in.Text("SIT folder", sitFolder, kFolderChars);
    in.Text("SOUND folder", soundFolder, kFolderChars);
    in.Text("BITMAPS folder", bitmapsFolder, kFolderChars);
    in.Text("Texture Filter", textureFilter, kTextureFilterChars);

    in.Words("Lighting", lighting);
    in.Size("Lighting Dialog Size", lightingDialogSize);
    in.Words("Auto Terrain", autoTerrain);
    // Only an outside edit stores minutes the options page cannot give; they
    // are brought into its 1..30 so the autosave timer gets a sane interval.
    in.Words("Autosave", autosave);
    autosave[kAutosaveMinutes] = std::clamp(autosave[kAutosaveMinutes], 1, 30);
    in.Bytes("Edit", edit);

    in.Int("Water Opacity", waterOpacity);
    // Out-of-range opacity goes back to the default rather than to the nearer limit: 120 becomes
    // 50, not 100.
    if (waterOpacity < 0 || waterOpacity > 100)
        waterOpacity = 50;
    for (const auto& [name, field] : kSwitchValues) {
        int value = 0;
        if (in.Int(name, value))
            this->*field = value != 0 ? 1 : 0;
    }

    paintSet.clear();
    in.Text("Paint Set", paintSet, kPaintSetChars);
    // Unlike most numbers here, a missing width is set to 1 instead of keeping the present one.
    // Zero and negative widths also become 1, while widths above 16 become 16.
    if (!in.Int("Paint Width", paintWidth) || paintWidth <= 0)
        paintWidth = 1;
    else if (paintWidth > 16)
        paintWidth = 16;

    in.Int("OpenGL FOV", fieldOfView);
    // Only 0 and the steps 50, 60, 70, 80 and 90 are accepted; anything else, such as 65, becomes
    // 70.
    if (fieldOfView != 0 && fieldOfView != 50 && fieldOfView != 60 && fieldOfView != 70 &&
        fieldOfView != 80 && fieldOfView != 90)
        fieldOfView = 70;
    in.Int("Preview Weather", previewWeather);
    if (previewWeather < 0 || previewWeather > 8)
        previewWeather = 0;

    in.Int("Seed", seed);
    in.Size("TerrainGen Size", terrainGeneratorSize);
    in.Rect("Window Pos", windowPos);
    // The "Pos" and "Rect" names fill the same fields, and the later read wins. The "Rect" values
    // must therefore stay after the "Pos" ones, because Save writes only the "Rect" names and a
    // leftover "Pos" value would otherwise override them.
    in.Rect("Models Pos", modelsRect);
    in.Rect("Textures Pos", texturesRect);
    in.Rect("Models Rect", modelsRect);
    in.Rect("Textures Rect", texturesRect);
    in.Int("Texture Zoom", textureZoom);
    in.Int("Texture Pane Width", texturePaneWidth);
    in.Int("Models List Width", modelsListWidth);
    const auto sizes = DialogSizes(*this);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        in.Size(kDialogSizeNames[i], *sizes[i]);
    in.Int("TexCut Format", texCutFormat);
    in.Int("Maximized", maximized);
    in.Words("Colors", colors);

    // An unknown display size falls back to 0, whether it came from the store or was already in
    // the record.
    if (displaySize < 0 || displaySize > 4)
        displaySize = 0;
}

// Writes the fields as they stand, without the range corrections Load applies; text alone is cut
// to its field's limit. The older value names that Load still reads are not written.
void ProgramSettings::Save(platform::SettingsStore& store) const
{
    Writer out(store);
    out.Dword("Gamma", static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(gamma)));
    out.Dword("Polysize", gridSize);
    // Stored next to the "Flags" word because only this value can carry mode 1.
    out.Dword("Grid Mode", viewDistanceMode);
    out.Dword("Quality", quality);
    out.Dword("Display", displaySize);
    out.Dword("Flags", static_cast<std::int32_t>(PackFlags()));
    out.Text("ART folder", artFolder, kFolderChars);
    out.Text("GAME folder", gameFolder, kFolderChars);
    out.Text("MODELS folder", modelsFolder, kFolderChars);
    out.Text("POD folder", podFolder, kFolderChars);
    out.Text("OML folder", omlFolder, kFolderChars);
    out.Text("SIT folder", sitFolder, kFolderChars);
    out.Text("SOUND folder", soundFolder, kFolderChars);
    out.Text("BITMAPS folder", bitmapsFolder, kFolderChars);
    out.Text("Texture Filter", textureFilter, kTextureFilterChars);
    out.Words("Lighting", lighting);
    out.Size("Lighting Dialog Size", lightingDialogSize);
    out.Words("Auto Terrain", autoTerrain);
    out.Words("Autosave", autosave);
    out.Bytes("Edit", edit);
    out.Dword("Water Opacity", waterOpacity);
    out.Dword("Traditional Clicking", traditionalClicking);
    out.Dword("Show Walls", showWalls);
    out.Text("Paint Set", paintSet, kPaintSetChars);
    out.Dword("Show Painted Area", showPaintedArea);
    out.Dword("Paint Width", paintWidth);
    out.Dword("OpenGL FOV", fieldOfView);
    out.Dword("Preview Weather", previewWeather);
    out.Dword("Seed", seed);
    out.Size("TerrainGen Size", terrainGeneratorSize);
    out.Rect("Window Pos", windowPos);
    out.Rect("Models Rect", modelsRect);
    out.Rect("Textures Rect", texturesRect);
    out.Dword("Texture Zoom", textureZoom);
    out.Dword("Texture Pane Width", texturePaneWidth);
    out.Dword("Models List Width", modelsListWidth);
    const auto sizes = DialogSizes(*this);
    for (std::size_t i = 0; i < sizes.size(); ++i)
        out.Size(kDialogSizeNames[i], *sizes[i]);
    out.Dword("TexCut Format", texCutFormat);
    // Written as a binary block of one word rather than as a number; Reader::Int accepts it
    // because it is exactly four bytes long.
    out.Words("Maximized", std::array<std::int32_t, 1>{maximized});
    out.Words("Colors", colors);
    // Comes after the last write so that the flush covers all of them.
    store.Flush();
}

// The record is built on the first call, so the default folders come from the working folder at
// that moment. C++ makes that construction happen once even with several threads, but later
// changes to the fields have no lock.
ProgramSettings& Settings()
{
    static ProgramSettings settings;
    return settings;
}
