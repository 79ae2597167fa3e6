#pragma once

// The geometric tests behind the terrain window's picks: plain functions on
// screen and eye-space points, so that they can be checked by hand.

#include <array>

namespace gl {

// The inverse of a row-major 3 x 3 matrix; 0 (out untouched) when |det| < 1e-12.
int Invert3x3(const std::array<float, 9>& m, std::array<double, 9>& out);
// 1 when the point lies left of, right of, below or above the rectangle.
int PointOutsideRect(double x, double y, double left, double right, double low, double high);
// A quick reject: 1 when both ends lie beyond the same side of the rectangle;
// 0 does not mean that the segment meets it.
int SegmentOutsideRect(double ax, double ay, double bx, double by, double left, double right, double low,
                       double high);
// Inside when the three edge cross products agree in sign; edges count as inside.
int PointInScreenTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3, double y3);
// Barycentric weights of the point in the screen triangle; 0 for a degenerate
// triangle or a point outside (every weight must be at least -0.001).
int ScreenBarycentric(double x, double y, double x1, double y1, double x2, double y2, double x3, double y3,
                      std::array<double, 3>& weights);
// The eye ray from the origin along d against triangle a, b, c (eye space);
// the hit's distance t must reach the near distance. Weights of a, b, c.
int RayHitsTriangle(const std::array<double, 3>& d, const std::array<double, 3>& a, const std::array<double, 3>& b,
                    const std::array<double, 3>& c, double& t, std::array<double, 3>& weights);

} // namespace gl
