#pragma once

// Small builders shared by the solid-geometry tests.

#include <gtest/gtest.h>

#include <string>

#include "geom/polygon.h"
#include "geom/solid_constructors.h"
#include "geom/solid_prism.h"

namespace geom::test {

// The rectangle through two corners, its points in the order (x0,y0), (x1,y0), (x1,y1),
// (x0,y1) whatever the corners' order.
inline THVNPolygon2d CornerRect(double x0, double y0, double x1, double y1) {
  THVNPolygon2d p;
  p.AddLinePoint({x0, y0});
  p.AddLinePoint({x1, y0});
  p.AddLinePoint({x1, y1});
  p.AddLinePoint({x0, y1});
  return p;
}

// The upright box between two corners.
inline THVNPolyhedron3d Box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return MakePrism(CornerRect(x0, y0, x1, y1), z0, z1 - z0);
}

// A fixture whose tests run once with upright prisms subtracted in the plane first (as the
// program runs) and once through the exact kernel first: the prism path is on by default,
// so the kernel's own cases would otherwise never reach it.
class TOnBothPaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    FWas = PrismBooleans();
    SetPrismBooleans(GetParam());
  }
  void TearDown() override { SetPrismBooleans(FWas); }

 private:
  bool FWas = true;
};

inline std::string PathName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "PrismPath" : "ExactPath";
}

}  // namespace geom::test
