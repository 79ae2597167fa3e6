#pragma once

// The settings of the Auto Texture Transitions window and what it decides
// apart from its widgets: the switch between 8-bit heights (2-ft steps) and
// 16-bit heights (1/128 ft), the tile choices, what happens to them when a
// texture is removed, the check before Apply, and the two pictures the window
// shows.

#include "track/TextureEdit.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct TransitionSettings
{
    bool invert = false;
    bool fillUp = true;
    bool fillDown = true;
    int32_t fillUpTo = 255;
    int32_t fillDownTo = 0;
    int32_t threshold = 127;
    int32_t highest = 0xFF00;
    // Row by row, index row x 3 + column; the middle one is the centre edge (inner) tile. -1: not chosen.
    std::array<int, 9> edgeTiles{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The fill (outer) tile; -1: not chosen.
    int fillTile = -1;
};

// The view's record of the same settings: the fill tile is its outer tile.
AutoTransitionSettings ToAutoTransitionSettings(const TransitionSettings& settings);

class TransitionState
{
public:
    static constexpr int kEdgePictureSide = 192;
    static constexpr int kFillPictureSide = 64;

    const TransitionSettings& Settings() const { return settings; }
    TransitionSettings& Edit() { return settings; }
    bool SixteenBit() const { return sixteenBit; }

    // Switches between the modes; nothing when the value (the highest height
    // in 16-bit mode, 0 in 8-bit mode) equals the last one given.
    // Returns whether anything changed.
    bool SetHeightMode(bool heights16, int32_t highest);

    // -1: every tile becomes not chosen; otherwise tiles above the removed
    // texture move down by one and a tile that named it becomes not chosen.
    void OnTextureRemoved(int index);

    // A tile chosen at a point of the edge picture (width x height on screen).
    void ChooseEdgeTile(int x, int y, int width, int height, int texture);
    void ChooseFillTile(int texture);

    // False when any edge tile or the fill tile is not chosen.
    bool AllTilesChosen() const;

    // A height field's text read back: in 16-bit mode feet text clamped to
    // 0..highest (unreadable text keeps the old value), in 8-bit mode a number
    // cut to 0..255.
    int32_t ReadHeight(const std::string& text, int32_t old) const;
    // The text a height is shown as: feet in 16-bit mode, a plain number otherwise.
    std::string HeightText(int32_t value) const;
    // One spin step in 16-bit mode: one foot up or down, clamped to 0..highest.
    int32_t StepHeight(int32_t value, int direction) const;
    // The slider: its range's top and the threshold's position, and back.
    int SliderMaximum() const;
    int SliderPosition() const;
    void SetThresholdFromSlider(int position);

    // The pictures: palette indices, top row first. pixels(texture) gives a
    // texture's square pixels and side, or nothing when the list has none.
    using TexturePixels = std::function<std::optional<std::pair<std::span<const uint8_t>, int>>(int texture)>;
    std::vector<uint8_t> EdgePicture(const TexturePixels& pixels) const;
    std::vector<uint8_t> FillPicture(const TexturePixels& pixels) const;

private:
    TransitionSettings settings;
    bool sixteenBit = false;
    int32_t lastValue = 0;
};

// The built-in 16 x 16 pattern the edge picture shows, enlarged 12 times,
// where no tile is chosen: a raised area with its edges.
uint8_t DefaultTransitionPattern(int row, int column);
