/*
 * Lifts each outline ring vertically onto the plane at construction and grows the box from the
 * same points, so loops and box agree.
 */
#include "geom/solid_shell.h"

#include <cmath>

#include "geom/impl/solid_builder.h"

namespace geom {

THVNPolyhedronShell3d::THVNPolyhedronShell3d(const THVNMultiPolygon2d& outline,
                                             const THVNPlane3d& plane)
    : FPlane(plane) {
  double z;
  // This z is discarded; the call only tests that the plane has heights.
  if (!plane.IsValid() || !plane.ZAt(0, 0, z)) return;
  for (int i = 0; i < outline.GetCount(); ++i) {
    detail::TPlanRing ring = detail::RingOfPolygon(outline.GetItems(i), 0);
    if (ring.Count() == 0) continue;
    std::vector<THVNPoint3d> loop;
    for (const THVNVector2d& p : ring.Pts) {
      if (!plane.ZAt(p.X, p.Y, z)) continue;
      loop.push_back({p, z});
      FBox.Add(loop.back());
    }
    FLoops.push_back(std::move(loop));
  }
}

}  // namespace geom
