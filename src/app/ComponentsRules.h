#pragma once

// The Track Components dialog's rules apart from its widgets: the picture
// slots and detail-map kinds, the anchored layout, the info-description fit
// and status, and the water level's text. The race choice the dialog shows
// is the track's (track/TrackComponents.h).

#include "art/DetailMapChoice.h"
#include "art/TrackPictures.h"
#include "track/TrackComponents.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// ---- Picture slots and detail-map kinds: art/TrackPictures.h, art/DetailMapChoice.h ----

// ---- Layout ----
inline constexpr int kComponentsLayoutEntries = 55;

struct ComponentsLayoutEntry
{
    int id;
    int anchor; // 0..10
};
// The controls that move or grow with the dialog, in their order.
const std::array<ComponentsLayoutEntry, kComponentsLayoutEntries>& ComponentsLayoutTable();

struct ComponentsLayoutGrowth
{
    int dx = 0;
    int dy = 0;
    int third = 0;
    int halfRest = 0;
    int rest = 0;
    int half = 0;
    bool operator==(const ComponentsLayoutGrowth&) const = default;
};
// How far the client of (cx, cy) is beyond the initial client, and the
// column shares of that growth.
ComponentsLayoutGrowth ComponentsGrowth(int initialClientWidth, int initialClientHeight,
                                        int initialWindowWidth, int cx, int cy);

struct LayoutDelta
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const LayoutDelta&) const = default;
};
// Move and growth of a control with the anchor code; all zero for an unknown code.
LayoutDelta AnchorDelta(int anchor, const ComponentsLayoutGrowth& growth);

// The icon box's left edge centred under its caption.
int CentredUnderCaption(int captionLeft, int textWidth, int boxWidth);

// ---- Info description ----
inline constexpr int kDescriptionLimit = 4095; // what the game reads
inline constexpr int kInfoPanelLines = 23;
inline constexpr int kInfoWrapWidth = 1120;

// Width in pixels of a text in the panel's fonts: first = the first
// non-empty paragraph's font (84 px), else the later paragraphs' (60 px).
using DescriptionMetric = std::function<double(std::string_view text, bool first)>;

struct DescriptionFit
{
    int overflow = 0; // lines that do not fit
    int lines = 0;    // all lines
    int capacity = kInfoPanelLines;
    bool operator==(const DescriptionFit&) const = default;
};

// Lines of one paragraph word-wrapped at limit; a single word wider than the
// limit takes one line.
int CountWrappedLines(std::string_view paragraph, double limit,
                      const std::function<double(std::string_view)>& width);
// The description laid out as the game's info pop-up panel lays it out.
DescriptionFit FitDescription(std::string_view text, const DescriptionMetric& metric);
// No character above the space code.
bool IsBlankDescription(std::string_view text);
// The status line under the description (label 1348).
std::string InfoStatusText(std::string_view description, bool infoPhotoNamed, bool hasPhoto,
                           const DescriptionFit& fit);
// The question OK asks about a description that will not fit; none when it fits.
std::optional<std::string> DescriptionTooLongQuestion(std::string_view description,
                                                      const DescriptionFit& fit);

// ---- Water level ----
// The edit's text for a level in 0.5-ft steps: feet text, or the level in 2-ft steps ("%g").
std::string WaterLevelText(int steps, bool feet);
// The edit's text as 0.5-ft steps, for the spin (unreadable = 0).
int WaterStepsFromText(std::string_view text, bool feet);
// A 2-ft step level from the edit's text in feet; none when it is not a number.
std::optional<double> WaterLevelFromFeetText(std::string_view text, int maxWaterLevel);
// One spin step: the text's steps plus delta, kept in 0..maxWaterLevel.
int SpinWaterSteps(std::string_view text, bool feet, int delta, int maxWaterLevel);
