#pragma once

// The 3D box of the element model: six doubles in millimetres. A box whose MinX lies above
// its MaxX is unset; open bounds use +-1.7e308.

namespace mxt {

struct TMXTBox3d {
  double MinX = 1, MinY = 1, MinZ = 1;
  double MaxX = -1, MaxY = -1, MaxZ = -1;

  bool IsUnset() const { return MinX > MaxX; }
  bool operator==(const TMXTBox3d&) const = default;
};

inline constexpr double kOpenBound = 1.7e308;

}  // namespace mxt
