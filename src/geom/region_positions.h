#pragma once

#include "geom/position.h"

namespace geom {

// A multipolygon taken apart once for many position tests against others: PositionOf(a)
// answers THVNPositionFunc2d::MultiPolyMultiPolyPosition(a, b) for the b it was made of.
class THVNRegionPositions2d {
 public:
  explicit THVNRegionPositions2d(const THVNMultiPolygon2d& b) : FRegion(detail::TRegion::Of(b)) {}
  TPolyPosition PositionOf(const THVNMultiPolygon2d& a, double tol = kTolerance) const {
    return detail::RegionPosition(detail::TRegion::Of(a), FRegion, tol);
  }

 private:
  detail::TRegion FRegion;
};

}  // namespace geom
