#pragma once

// The Lighting dialog's two pictures: a unit cube lit by the sun and ambient
// with its shadow on a ground square, and the track's shade map in grey.
// Both paint into an off-screen image and copy it in one step.

#include "track/SunMaths.h"

#include <QWidget>
#include <cstdint>
#include <span>
#include <vector>

class CCubeLightPreview : public QWidget
{
public:
    explicit CCubeLightPreview(QWidget* parent = nullptr);
    void SetLight(const SunVector& sun, int32_t ambient);
    const SunVector& Sun() const { return sun; }
    int32_t Ambient() const { return ambient; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SunVector sun{-46333, -46333, 0};
    int32_t ambient = 0x8000;
};

class CTerrainLightPreview : public QWidget
{
public:
    explicit CTerrainLightPreview(QWidget* parent = nullptr);
    // Bytes 0 (black) .. 255 (white), cells x cells, first row first; a side
    // outside 4..4096 or too few bytes drop the map.
    void SetShadeMap(std::span<const uint8_t> bytes, int cells);
    int Cells() const { return cells; }
    const std::vector<uint8_t>& Map() const { return map; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<uint8_t> map;
    int cells = 0;
};
