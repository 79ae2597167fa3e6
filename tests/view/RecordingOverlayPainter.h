/*
 * Keeps each drawing call as an entry in one list instead of painting it, so a test can check what
 * was drawn and in what order. The drawing overrides append a kind word with their arguments and
 * leave the fields their shape does not use at zero or empty. The queries only read that list.
 * Nothing here empties it, so a painter used for a second drawing holds both unless the test
 * clears calls itself.
 */
#pragma once

// An overlay painter that records what the view's overlays draw, in order.

#include "view/OverlayPainter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

struct RecordingOverlayPainter : OverlayPainter
{
    struct Call
    {
        std::string kind; // "line", "polyline", "closed", "disc", "triangle", "text", "textleft"
        std::vector<OverlayPoint> points;
        OverlayColour colour;
        int width = 0;
        int radius = 0;
        // Holds a value only for a triangle that was drawn filled; an outline alone leaves it
        // empty.
        std::optional<OverlayColour> fill;
        std::string text;
    };

    // Stands in for the painter of the OpenGL frame when set.
    bool overOpenGL = false;
    std::vector<Call> calls;

    bool OverOpenGL() const override { return overOpenGL; }
    void Line(OverlayPoint a, OverlayPoint b, OverlayColour colour, int width) override
    {
        calls.push_back({"line", {a, b}, colour, width, 0, {}, {}});
    }
    void Polyline(std::span<const OverlayPoint> points, bool closed, OverlayColour colour, int width) override
    {
        calls.push_back({closed ? "closed" : "polyline", {points.begin(), points.end()}, colour, width, 0, {}, {}});
    }
    void Disc(OverlayPoint centre, int radius, OverlayColour colour) override
    {
        calls.push_back({"disc", {centre}, colour, 0, radius, {}, {}});
    }
    void Triangle(const std::array<OverlayPoint, 3>& corners, OverlayColour outline,
                  std::optional<OverlayColour> fill) override
    {
        calls.push_back({"triangle", {corners.begin(), corners.end()}, outline, 0, 0, fill, {}});
    }
    void Text(OverlayPoint at, const std::string& text, OverlayColour colour) override
    {
        calls.push_back({"text", {at}, colour, 0, 0, {}, text});
    }

    void TextLeft(OverlayPoint at, const std::string& text, OverlayColour colour) override
    {
        calls.push_back({"textleft", {at}, colour, 0, 0, {}, text});
    }

    // Returns copies in drawing order, which stay valid when more is drawn.
    std::vector<Call> Of(const std::string& kind) const
    {
        std::vector<Call> found;
        for (const Call& c : calls)
            if (c.kind == kind)
                found.push_back(c);
        return found;
    }
    int Count(const std::string& kind, OverlayColour colour) const
    {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const Call& c) { return c.kind == kind && c.colour == colour; }));
    }
    std::vector<Call> Texts() const { return Of("text"); }
    // Gives the first match among "text" entries only, or null. The pointer goes stale once
    // another call is recorded, as the list may move.
    const Call* FindText(const std::string& text) const
    {
        for (const Call& c : calls)
            if (c.kind == "text" && c.text == text)
                return &c;
        return nullptr;
    }
    bool Empty() const { return calls.empty(); }
};
