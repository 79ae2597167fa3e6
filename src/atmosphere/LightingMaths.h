#pragma once

// What the Lighting dialog decides, apart from its widgets: the sun pad's
// mapping and keys, the held strength, typed numbers, the status texts, the
// cube preview's projection and greys and the dialog's resize rule.

#include "track/SunMaths.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// ---- Sun pad ----
struct SunPadGeometry
{
    int centreX = 0;
    int centreY = 0;
    int radius = 4;
};
SunPadGeometry SunPadGeometryFor(int width, int height);
// A pad point as the sun's (x, z): east to the right (negative x), south down.
std::array<int32_t, 2> SunPadPointToVector(const SunPadGeometry& pad, double px, double py);
// Where the sun (x, z) is drawn on the pad.
std::array<int, 2> SunPadVectorToPoint(const SunPadGeometry& pad, int32_t x, int32_t z);
// One set-point step of the pad: (x, z) kept within the 100 % circle, then the
// sun follows at the held strength (keep on) or only x and z change. True when
// the sun changed.
bool SunPadSetPoint(SunVector& sun, double x, double z, bool keepStrength, int32_t heldStrength);
enum class SunPadKey
{
    Left,
    Right,
    Up,
    Down,
};
// An arrow key: 256 a press, 4,096 with Shift, saturating at the 32-bit limits.
bool SunPadArrow(SunVector& sun, SunPadKey key, bool shift, bool keepStrength, int32_t heldStrength);

// The sun's length rounded, for keeping it while the sun moves: 65,536 for a
// zero sun, at most 2^31 - 1, at least 1.
int32_t HeldStrengthOf(const SunVector& sun);

// ---- The dialog's values and the changes the user makes ----
struct LightingValues
{
    SunVector sun{-46333, -46333, 0};
    int32_t ambient = 0x8000;
    bool keepStrength = true;
    int32_t heldStrength = 65536;
    // The sun's (x, z) while either is not 0, for a sun straight up or down.
    int32_t lastAzimuthX = -1;
    int32_t lastAzimuthZ = 0;

    void Open(const SunVector& opened, int32_t openedAmbient);
    void RecomputeStrength() { heldStrength = HeldStrengthOf(sun); }
    void RememberAzimuth();
    void SetKeepStrength(bool keep);
    // Height slider and Y edit; false when nothing changed.
    bool SetHeight(int32_t y);
    bool SetX(int32_t x);
    bool SetZ(int32_t z);
    // After the pad moved the sun.
    void AfterPadChange();
    // Sets the preset's sun; false when the sun already is that preset.
    bool ApplyPreset(int preset);
};

// A typed decimal whole number, blanks allowed after it, limited to the 32-bit
// range; none for anything else.
std::optional<int32_t> ParseLightingNumber(std::string_view text);

int HeightSliderPosition(int32_t y);             // y + 65,536 within 0..65,536
int AmbientSliderPosition(int32_t ambient);      // 0..65,535
std::string AmbientPercentText(int32_t ambient); // "%d%%"
std::string LightingStatusText(const LightingValues& values);
std::string LightingWarningText(const SunVector& sun, int32_t ambient);
std::string SunPresetQuestion(int preset, const SunVector& current);

// ---- Cube preview ----
// Isometric projection of a point of the cube's space.
std::array<double, 2> IsoProject(double x, double y, double z);
struct IsoFit
{
    double scale = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    std::array<int, 2> Place(double x, double y, double z) const;
};
// The scale and origin that centre the ground square and the cube in the area.
IsoFit FitCubePreview(int left, int top, int width, int height);
// The grey (0..255) of a face with the given normal (length 65,535).
int CubeFaceGrey(const SunVector& sun, int32_t ambient, const Normal16& normal);

// The largest square centred in a width x height area: left, top, side.
std::array<int, 3> CentredSquare(int width, int height);

// ---- Resizing ----
struct LightingRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const LightingRect&) const = default;
};
// Where control id stands when the client area grew by (dx, dy) over its size at creation.
LightingRect LightingControlRect(int id, const LightingRect& created, int dx, int dy);
