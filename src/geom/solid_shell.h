#pragma once

// A plan outline lying on a plane: the outline's points lifted vertically onto it.

#include <vector>

#include "geom/polygon.h"
#include "geom/solid_plane.h"
#include "geom/solid_point.h"

namespace geom {

class THVNPolyhedronShell3d {
 public:
  // Keeps its own copy of the plane. Arc edges are broken into chords by the solid rule. A
  // vertical plane carries nothing (an empty shell with an empty box).
  THVNPolyhedronShell3d(const THVNMultiPolygon2d& outline, const THVNPlane3d& plane);

  const THVNPlane3d& Plane() const { return FPlane; }
  // One loop of points per polygon of the outline, in the outline's order.
  const std::vector<std::vector<THVNPoint3d>>& Loops() const { return FLoops; }
  bool IsEmpty() const { return FLoops.empty(); }
  // Its box: MinZ and MaxZ are the lowest and highest points of the plane over the outline.
  const HVNBox3d& Box() const { return FBox; }

 private:
  THVNPlane3d FPlane;
  std::vector<std::vector<THVNPoint3d>> FLoops;
  HVNBox3d FBox;
};

}  // namespace geom
