#pragma once

// Random prisms for checking the prism fast path against the exact kernel: plan outlines
// (turned rectangles, convex polygons, circles, bands along arcs) around a few centres, on
// elevations that often meet. Shared by the fast-path test and the solid benchmark.

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

#include "geom/curve.h"
#include "geom/polygon.h"

namespace geom::test {

// Random plan outlines: turned rectangles, convex polygons, circles, and bands along arcs
// (outlines with arc edges), around one of a few centres so that they overlap, touch or
// stay apart.
inline THVNPolygon2d RandomOutline(std::mt19937& rng) {
  constexpr double kPi = 3.141592653589793;
  std::uniform_real_distribution<double> u(0, 1);
  const THVNVector2d centre{std::floor(u(rng) * 3) * 400, std::floor(u(rng) * 3) * 400};
  switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 0:
      return THVNPolygon2d::FromRect(centre, 200 + 1500 * u(rng), 200 + 1500 * u(rng),
                                     u(rng) < 0.5 ? 0 : 2 * kPi * u(rng));
    case 1: {
      THVNPolygon2d p;
      const int n = std::uniform_int_distribution<int>(3, 7)(rng);
      const double turn = 2 * kPi * u(rng), rx = 300 + 900 * u(rng), ry = 300 + 900 * u(rng);
      for (int i = 0; i < n; ++i) {
        const double t = 2 * kPi * (i + 0.8 * u(rng)) / n;
        p.AddLinePoint(centre + THVNVector2d{rx * std::cos(t), ry * std::sin(t)}.Rotate(turn));
      }
      return p;
    }
    case 2:
      return THVNPolygon2d::FromCircle(centre, 100 + 700 * u(rng));
    default: {
      const double r = 800 + 1000 * u(rng), a0 = 2 * kPi * u(rng), sweep = 0.5 + 2 * u(rng);
      const THVNVector2d s = centre + THVNVector2d{r * std::cos(a0), r * std::sin(a0)};
      const THVNVector2d e =
          centre + THVNVector2d{r * std::cos(a0 + sweep), r * std::sin(a0 + sweep)};
      return THVNPolygon2d::BandPolygon(THVNArc2d(s, r, THVNArcType::CCW, e), 150 + 300 * u(rng),
                                        100 * u(rng));
    }
  }
}

// Elevations from a short list, so that bottoms and tops often meet exactly or within the
// tolerance.
inline std::pair<double, double> RandomHeights(std::mt19937& rng) {
  const double levels[] = {0, 0.0004, 500, 900, 1500, 2100, 2999.9995, 3000, 3600};
  std::uniform_int_distribution<int> pick(0, 8);
  double z0 = levels[pick(rng)], z1 = levels[pick(rng)];
  if (z0 > z1) std::swap(z0, z1);
  if (z1 - z0 < 100) z1 = z0 + 100 + 1000 * std::uniform_real_distribution<double>(0, 1)(rng);
  return {z0, z1};
}

}  // namespace geom::test
