#pragma once

// Turned walls with seven openings along them, of the kinds buildings have: doors and
// windows through the wall, niches from either face, flush halves meeting the opening
// before them at a corner, openings through the top, full-height openings. Shared by the
// solid Boolean test, which checks every wall's volume on both paths, and the solid
// benchmark, which times them.

#include <cmath>
#include <random>
#include <vector>

#include "geom/solid_constructors.h"

namespace geom::test {

struct TOpeningsWall {
  THVNPolyhedron3d Wall;
  std::vector<THVNPolyhedron3d> Cuts;
  double Volume = 0;  // of the wall less its openings, by hand
};

// Lateral intervals [l0, l1] of the axis (negative is left), stations s, heights z.
inline TOpeningsWall MakeOpeningsWall(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const double angle = u(rng) * 6.283185307179586;
  const THVNVector2d d{std::cos(angle), std::sin(angle)}, p0{u(rng) * 1e5, u(rng) * 1e5};
  const double widths[] = {200, 240, 370};
  const double width = widths[std::uniform_int_distribution<int>(0, 2)(rng)];
  const double left = -width / 2, right = width / 2, height = 2800 + 600 * u(rng);
  auto piece = [&](double s0, double s1, double l0, double l1, double z0, double z1) {
    return MakeLineWall(THVNLine2d(p0 + d * s0, p0 + d * s1), l1 - l0, -l0, z0, z1, z0, z1);
  };
  auto overlap = [](double a0, double a1, double b0, double b1) {
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
  };
  TOpeningsWall w;
  double s = 200 + 300 * u(rng), removed = 0;
  bool lastLeft = false;
  for (int k = 0; k < 7; ++k) {
    const double s1 = s + 500 + 900 * u(rng);
    double l0 = left - 100, l1 = right + 100, z0 = 0, z1 = 2100;
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
      case 0:  // door
        break;
      case 1:  // window
        z0 = 900, z1 = 2400;
        break;
      case 2:  // niche from one face
        l0 = u(rng) < 0.5 ? left : 0, l1 = l0 == 0 ? right + 50 : 0;
        z0 = 0, z1 = 400 + 1500 * u(rng);
        break;
      case 3:  // flush half on the other side from the last one, meeting it at a corner
        l0 = lastLeft ? 0 : left, l1 = lastLeft ? right : 0, z1 = height;
        break;
      case 4:  // through the top
        l0 = left * u(rng), l1 = right + 100, z0 = height - 300 - 600 * u(rng), z1 = height + 200;
        break;
      default:  // full height, flush with both faces
        l0 = left, l1 = right, z0 = 0, z1 = height;
        break;
    }
    lastLeft = l1 <= 0;
    w.Cuts.push_back(piece(s, s1, l0, l1, z0, z1));
    // Openings follow each other along the wall, so their parts inside it never overlap.
    removed += (s1 - s) * overlap(left, right, l0, l1) * overlap(0, height, z0, z1);
    // Most openings start where the last ended; some a little after.
    s = s1 + (u(rng) < 0.6 ? 0 : 300 * u(rng));
  }
  const double length = s + 200;
  w.Wall = piece(0, length, left, right, 0, height);
  w.Volume = length * width * height - removed;
  return w;
}

// The same 200 walls every time.
inline const std::vector<TOpeningsWall>& OpeningsWalls() {
  static const std::vector<TOpeningsWall> walls = [] {
    std::mt19937 rng(57);
    std::vector<TOpeningsWall> v;
    for (int i = 0; i < 200; ++i) v.push_back(MakeOpeningsWall(rng));
    return v;
  }();
  return walls;
}

}  // namespace geom::test
