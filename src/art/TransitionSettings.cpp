/*
 * Keeps the choices of the automatic texture transition: three heights (threshold and two fill
 * limits), the edge tiles and one fill tile, with -1 for a tile not chosen. SetHeightMode fixes
 * the unit of the heights, 0..255 or 16-bit up to a highest value, and the text, step and slider
 * methods all follow that mode, so it has to be set before they are used. The picture methods draw
 * the chosen tiles over a default pattern as 8-bit pixels. ToAutoTransitionSettings hands the
 * choices on with the heights in their current unit.
 */
#include "art/TransitionSettings.h"

#include "track/Units.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

AutoTransitionSettings ToAutoTransitionSettings(const TransitionSettings& settings)
{
    AutoTransitionSettings out;
    out.threshold = settings.threshold;
    out.fillDown = settings.fillDown;
    out.fillDownTo = settings.fillDownTo;
    out.fillUp = settings.fillUp;
    out.fillUpTo = settings.fillUpTo;
    out.invert = settings.invert;
    out.tiles = settings.edgeTiles;
    out.outer = settings.fillTile;
    return out;
}

// Returns false when nothing changed, so a repeated call leaves the heights alone. In 8-bit mode
// highest is ignored.
bool TransitionState::SetHeightMode(bool heights16, int32_t highest)
{
    const int32_t value = heights16 ? highest : 0;
    if (value == lastValue && heights16 == sixteenBit)
        return false;
    lastValue = value;
    TransitionSettings& s = settings;
    if (heights16) {
        // Only a real change of mode scales by 256; a new highest within 16-bit mode just clamps.
        // A height cut by a lower highest does not come back when highest rises again.
        if (!sixteenBit) {
            s.threshold *= 256;
            s.fillDownTo *= 256;
            s.fillUpTo *= 256;
        }
        s.highest = std::max(highest, 0);
        for (int32_t* v : {&s.threshold, &s.fillDownTo, &s.fillUpTo})
            *v = std::clamp(*v, 0, s.highest);
    } else {
        // Rounds to the nearest 8-bit step: 384 becomes 2, 383 becomes 1.
        if (sixteenBit)
            for (int32_t* v : {&s.threshold, &s.fillDownTo, &s.fillUpTo})
                *v = std::clamp((*v + 128) >> 8, 0, 255);
        s.highest = 0xFF00;
    }
    sixteenBit = heights16;
    return true;
}

// Keeps the choices on the same textures after the list closes up: with index 3 removed, tile 5
// becomes 4, tile 3 becomes -1 and tile 2 stays. A negative index clears every choice.
void TransitionState::OnTextureRemoved(int index)
{
    auto shift = [index](int& tile) {
        if (index < 0 || tile == index)
            tile = -1;
        else if (tile > index)
            --tile;
    };
    for (int& tile : settings.edgeTiles)
        shift(tile);
    shift(settings.fillTile);
}

void TransitionState::ChooseEdgeTile(int x, int y, int width, int height, int texture)
{
    if (width <= 0 || height <= 0 || texture < 0)
        return;
    // In a picture 192 wide, x = 130 gives column 2. Points outside the picture go to the nearest
    // edge cell.
    const int column = std::clamp(x * 3 / width, 0, 2);
    const int row = std::clamp(y * 3 / height, 0, 2);
    settings.edgeTiles[std::size_t(row * 3 + column)] = texture;
}

void TransitionState::ChooseFillTile(int texture)
{
    if (texture >= 0)
        settings.fillTile = texture;
}

bool TransitionState::AllTilesChosen() const
{
    return settings.fillTile >= 0 &&
           std::all_of(settings.edgeTiles.begin(), settings.edgeTiles.end(), [](int t) { return t >= 0; });
}

// Text that cannot be read gives old back. In 8-bit mode "300" becomes 255, and text after the
// digits is ignored.
int32_t TransitionState::ReadHeight(const std::string& text, int32_t old) const
{
    if (sixteenBit) {
        int32_t value = old;
        if (!ParseFeet(text, 0, settings.highest, value))
            return old;
        return value;
    }
    const char* begin = text.data();
    // from_chars does not skip leading spaces itself.
    while (begin < text.data() + text.size() && *begin == ' ')
        ++begin;
    long value = 0;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end == begin)
        return old;
    return int32_t(std::clamp(value, 0L, 255L));
}

std::string TransitionState::HeightText(int32_t value) const
{
    return sixteenBit ? FormatFeet(value) : std::to_string(value);
}

int32_t TransitionState::StepHeight(int32_t value, int direction) const
{
    if (!sixteenBit)
        return std::clamp(value + direction, 0, 255);
    // A 16-bit step is 128, half of one 8-bit height unit, and matches one slider position.
    return std::clamp(value + 128 * direction, 0, settings.highest);
}

int TransitionState::SliderMaximum() const
{
    return sixteenBit ? settings.highest / 128 : 255;
}

int TransitionState::SliderPosition() const
{
    // The division drops the remainder: a threshold of 1000 shows at 7, and setting 7 back stores
    // 896.
    return sixteenBit ? settings.threshold / 128 : settings.threshold;
}

void TransitionState::SetThresholdFromSlider(int position)
{
    settings.threshold =
        sixteenBit ? std::clamp(position * 128, 0, settings.highest) : std::clamp(position, 0, 255);
}

uint8_t DefaultTransitionPattern(int row, int column)
{
    // Rows 0..7; rows 8..15 mirror them.
    static constexpr const char* kRows[8] = {
        "2222232222322222", "2222333223332222", "2223333333333222", "2233333333333322",
        "2333333333333332", "3333333333333333", "2333333333333332", "2233333333333322",
    };
    row = std::clamp(row, 0, 15);
    column = std::clamp(column, 0, 15);
    // Row 8 reads row 7 and row 15 reads row 0.
    const int r = row < 8 ? row : 15 - row;
    return uint8_t(kRows[r][column] - '0');
}

namespace {

// Draws a square texture as 64x64 by nearest pixel: side 128 takes every second pixel, side 32
// doubles each. Too few pixels leave the picture as it was; the caller must see that the 64x64
// area fits.
void ScaleInto(std::vector<uint8_t>& picture, int pictureSide, int left, int top,
               std::span<const uint8_t> pixels, int side)
{
    if (side <= 0 || pixels.size() < std::size_t(side) * std::size_t(side))
        return;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture[std::size_t(top + y) * std::size_t(pictureSide) + std::size_t(left + x)] =
                pixels[std::size_t(y * side / 64) * std::size_t(side) + std::size_t(x * side / 64)];
}

} // namespace

std::vector<uint8_t> TransitionState::EdgePicture(const TexturePixels& pixels) const
{
    std::vector<uint8_t> picture(std::size_t(kEdgePictureSide) * kEdgePictureSide);
    // Pattern cells are 12 pixels wide, so 16 of them span 192, the width of three 64-pixel tiles.
    for (int y = 0; y < kEdgePictureSide; ++y)
        for (int x = 0; x < kEdgePictureSide; ++x)
            picture[std::size_t(y) * kEdgePictureSide + std::size_t(x)] =
                DefaultTransitionPattern(y / 12, x / 12);
    for (int cell = 0; cell < 9; ++cell) {
        const int tile = settings.edgeTiles[std::size_t(cell)];
        // A cell without a tile or pixels keeps the pattern beneath it.
        if (tile < 0 || !pixels)
            continue;
        if (const auto found = pixels(tile))
            ScaleInto(picture, kEdgePictureSide, (cell % 3) * 64, (cell / 3) * 64, found->first,
                      found->second);
    }
    return picture;
}

std::vector<uint8_t> TransitionState::FillPicture(const TexturePixels& pixels) const
{
    // Starts filled with 2, one of the two values of the default pattern, which stays when no fill
    // tile can be drawn.
    std::vector<uint8_t> picture(std::size_t(kFillPictureSide) * kFillPictureSide, 2);
    if (settings.fillTile >= 0 && pixels)
        if (const auto found = pixels(settings.fillTile))
            ScaleInto(picture, kFillPictureSide, 0, 0, found->first, found->second);
    return picture;
}
