/*
 * Builds test outlines from short brace lists, so that a case fits on one line, and compares
 * points within a tolerance. Poly and Rect give single outlines, and Multi gathers them into a
 * multipolygon in which a clockwise member is a hole. CheckOutlines returns text instead of
 * asserting.
 */
#pragma once

// Small builders shared by the plane-geometry tests.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "geom/intersect.h"
#include "geom/polygon.h"

namespace geom::test {

inline constexpr auto CCW = THVNArcType::CCW;
inline constexpr auto CW = THVNArcType::CW;

// Kind and R shape the edge that leaves this vertex, not the one arriving at it. With None that
// edge is straight and R is ignored.
struct TV {
  double X, Y;
  THVNArcType Kind = THVNArcType::None;
  double R = 0;
};

inline THVNPolygon2d Poly(std::initializer_list<TV> vs) {
  THVNPolygon2d p;
  for (const TV& v : vs) {
    if (v.Kind == THVNArcType::None)
      p.AddLinePoint({v.X, v.Y});
    else
      p.AddArcPoint({v.X, v.Y}, v.Kind, v.R);
  }
  return p;
}

inline THVNPolygon2d Rect(double x1, double y1, double x2, double y2) {
  return THVNPolygon2d::FromBox({x1, y1, x2, y2});
}

inline THVNMultiPolygon2d Multi(std::initializer_list<THVNPolygon2d> ps) {
  THVNMultiPolygon2d m;
  for (const auto& p : ps) m.Add(p);
  return m;
}

inline void ExpectNear(const THVNVector2d& a, const THVNVector2d& b, double eps = 1e-9) {
  EXPECT_NEAR(a.X, b.X, eps);
  EXPECT_NEAR(a.Y, b.Y, eps);
}

// Every polygon of a Boolean result is valid and oriented as outer or hole.
inline std::string CheckOutlines(const THVNMultiPolygon2d& m) {
  for (int i = 0; i < m.GetCount(); ++i) {
    auto state = THVNIntersectFunc2d::PolyValidState(m.GetItems(i));
    if (state != TPolyValidState::Valid)
      return "polygon " + std::to_string(i) + " state " + std::to_string(static_cast<int>(state)) +
             ": " + m.GetItems(i).SaveToString();
  }
  // An empty string means no polygon failed.
  return "";
}

}  // namespace geom::test
