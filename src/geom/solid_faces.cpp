// Faces of solids seen in the plane: a face unfolded into its own plane, and the plan
// projection of a whole solid.

#include <cmath>

#include "geom/intersect.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"

namespace geom {

bool THVNPolyhedron3d::UnfoldFace(int i, THVNMultiPolygon2d& out) const {
  out.Clear();
  if (i < 0 || i >= FaceCount()) return false;
  const THVNFace3d& f = Face(i);
  if (f.Loops.empty() || f.Loops[0].size() < 3) return false;
  THVNPoint3d base = FaceBasePoint(i), x = f.Plane.XAxis(), y = f.Plane.YAxis();
  for (const auto& loop : f.Loops) {
    THVNPolygon2d p;
    for (int v : loop) {
      THVNPoint3d d = FVertices[v] - base;
      p.AddLinePoint({d.InnerProduct(x), d.InnerProduct(y)});
    }
    out.Add(p);
  }
  return true;
}

bool THVNPolyhedron3d::GetPlanProjection(THVNMultiPolygon2d& out, double tol) const {
  out.Clear();
  std::vector<THVNMultiPolygon2d> shadows;
  for (const THVNFace3d& f : FFaces) {
    double nz = f.Plane.Normal().Z;
    if (!(std::fabs(nz) > 1e-9) || f.Loops.empty()) continue;  // vertical: no shadow
    THVNMultiPolygon2d shadow;
    for (const auto& loop : f.Loops) {
      THVNPolygon2d p;
      for (int v : loop) p.AddLinePoint({FVertices[v].X, FVertices[v].Y});
      // A face looking down runs the other way round in plan.
      if (nz < 0) p.Reverse();
      shadow.Add(p);
    }
    shadows.push_back(std::move(shadow));
  }
  std::vector<const THVNMultiPolygon2d*> items;
  for (const auto& s : shadows) items.push_back(&s);
  bool ok = true;
  out = THVNIntersectFunc2d::MergePolygons(items, nullptr, tol, &ok);
  return ok;
}

}  // namespace geom
