#include "geom/solid_boolean.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "geom/curve.h"
#include "geom/impl/solid_mesh.h"
#include "geom/solid_prism.h"

namespace geom {

namespace {

detail::TMeshOp MeshOp(TBoolOp op) {
  switch (op) {
    case TBoolOp::Intersect:
      return detail::TMeshOp::Intersect;
    case TBoolOp::Union:
      return detail::TMeshOp::Union;
    default:
      return detail::TMeshOp::Subtract;
  }
}

// The result's faces: one face per patch of triangles from one operand face, or, where
// rounding leaves such patches not closing up, one face per triangle (always closed).
void ResultSolid(const detail::TTriMesh& r, const THVNPolyhedron3d& a, const THVNPolyhedron3d& b,
                 THVNPolyhedron3d& result, std::vector<int>& faceOf) {
  auto origin = [&](int source, detail::TFaceOrigin& o) {
    const THVNPolyhedron3d& from = (source & 1) ? b : a;
    int face = source >> 1;
    if (source < 0 || face >= from.FaceCount()) return true;  // keeps the default origin
    const THVNFace3d& f = from.Face(face);
    o.HasPlane = true;
    o.Plane = f.Plane;
    o.Index = f.Index;
    o.Tag = f.Tag;
    return true;
  };
  detail::MeshToSolid(r, origin, result, &faceOf);
  if (result.IsClosed() || r.Tris.empty()) return;
  detail::MeshToSolid(r, origin, result, &faceOf, true);
}

bool RunKernel(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b, TBoolOp op,
               THVNPolyhedron3d& result) {
  detail::TTriMesh ma, mb, r;
  // A Boolean result runs on its exact mesh's own triangles, not on its faces again.
  bool roundA = !a.ExactForm() && detail::SolidToMesh(a, ma);
  bool roundB = !b.ExactForm() && detail::SolidToMesh(b, mb);
  detail::TExactMeshPtr exact;
  if (detail::MeshBoolean(roundA ? &ma : nullptr, a.ExactForm().get(), roundB ? &mb : nullptr,
                          b.ExactForm().get(), MeshOp(op), kTolerance, r,
                          &exact) != detail::TMeshStatus::Ok)
    return false;
  std::vector<int> faceOf;
  ResultSolid(r, a, b, result, faceOf);
  if (!result.IsEmpty() && !result.IsClosed()) return false;
  if (exact && !result.IsEmpty()) {
    detail::SetExactSources(*exact, faceOf);
    detail::DropNeedlessVertices(*exact);
    result.SetExactForm(std::move(exact));
  }
  return true;
}

// The box a cut works in: the solid's box grown so that every face of the cutting
// half-space lies well outside the solid.
HVNBox3d CutBox(const HVNBox3d& box) {
  double ext = std::max({box.MaxX - box.MinX, box.MaxY - box.MinY, box.MaxZ - box.MinZ});
  return box.OffsetBox(ext + 1000);
}

// The part of a box on the negative side of a plane, as a convex solid. Points where the
// plane meets a box edge are computed from the edge's ends in one fixed order, so the two
// faces that share the edge get the very same point.
THVNPolyhedron3d BoxBelowPlane(const HVNBox3d& box, const THVNPlane3d& plane) {
  THVNPoint3d c[8];
  for (int i = 0; i < 8; ++i)
    c[i] = {i & 1 ? box.MaxX : box.MinX, i & 2 ? box.MaxY : box.MinY, i & 4 ? box.MaxZ : box.MinZ};
  // Counter-clockwise seen from outside.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const THVNPoint3d normals[6] = {{0, 0, -1}, {0, 0, 1},  {0, -1, 0},
                                  {0, 1, 0},  {-1, 0, 0}, {1, 0, 0}};
  double d[8];
  for (int i = 0; i < 8; ++i) d[i] = plane.GetDistance(c[i]);
  THVNPolyhedron3d s;
  std::map<std::pair<int, int>, int> edgePoint;
  std::map<int, int> corner;
  auto cornerVertex = [&](int i) {
    auto [it, added] = corner.try_emplace(i, -1);
    if (added) it->second = s.AddVertex(c[i]);
    return it->second;
  };
  auto edgeVertex = [&](int i, int j) {
    if (i > j) std::swap(i, j);
    auto [it, added] = edgePoint.try_emplace({i, j}, -1);
    if (added) {
      double t = d[i] / (d[i] - d[j]);
      it->second = s.AddVertex(c[i] + (c[j] - c[i]) * t);
    }
    return it->second;
  };
  for (int q = 0; q < 6; ++q) {
    std::vector<int> loop;
    for (int k = 0; k < 4; ++k) {
      int i = quads[q][k], j = quads[q][(k + 1) % 4];
      if (d[i] <= 0) loop.push_back(cornerVertex(i));
      if ((d[i] < 0 && d[j] > 0) || (d[i] > 0 && d[j] < 0)) loop.push_back(edgeVertex(i, j));
    }
    if (loop.size() < 3) continue;
    THVNFace3d f;
    f.Plane = THVNPlane3d(c[quads[q][0]], normals[q]);
    f.Loops.push_back(std::move(loop));
    s.AddFace(std::move(f));
  }
  // The cap: every point on the plane, ordered counter-clockwise about the plane normal.
  std::vector<int> cap;
  for (const auto& [key, v] : edgePoint) cap.push_back(v);
  for (const auto& [i, v] : corner)
    if (d[i] == 0) cap.push_back(v);
  if (cap.size() >= 3) {
    THVNPoint3d centre;
    for (int v : cap) centre += s.Vertex(v);
    centre = centre * (1.0 / cap.size());
    THVNPoint3d ux = plane.XAxis(), uy = plane.YAxis();
    std::sort(cap.begin(), cap.end(), [&](int a, int b) {
      THVNPoint3d pa = s.Vertex(a) - centre, pb = s.Vertex(b) - centre;
      return std::atan2(pa.InnerProduct(uy), pa.InnerProduct(ux)) <
             std::atan2(pb.InnerProduct(uy), pb.InnerProduct(ux));
    });
    THVNFace3d f;
    f.Plane = THVNPlane3d(centre, plane.Normal());
    f.Loops.push_back(std::move(cap));
    s.AddFace(std::move(f));
  }
  s.BuildBox();
  return s;
}

// Normals within this of a direction, or of right angles to it, count as along or across it.
constexpr double kAxisSlack = 1e-9;
// The spread of a cap's corners along the axis beyond which the solid is no prism along it.
constexpr double kCapSpread = 1e-6;

// The frame whose third axis is d (a unit vector that is not vertical): rows u, v, d with
// u x v = d, so that turning by it keeps solids' faces turned outwards.
THVNMatrix AxisFrame(const THVNPoint3d& d) {
  const THVNPoint3d u = THVNPoint3d(0, 0, 1).CrossProduct(d).Normal();
  const THVNPoint3d v = d.CrossProduct(u);
  THVNMatrix m;
  const THVNPoint3d rows[3] = {u, v, d};
  for (int r = 0; r < 3; ++r) {
    m.Set(r, 0, rows[r].X);
    m.Set(r, 1, rows[r].Y);
    m.Set(r, 2, rows[r].Z);
  }
  return m;
}

// s turned by the frame m so that its axis stands upright, as the plane path takes prisms:
// the faces across the axis become exactly level, each with its corners at one elevation,
// and the faces along it exactly upright. False when s is no prism along the axis.
bool TurnedUpright(const THVNPolyhedron3d& s, const THVNMatrix& m, THVNPolyhedron3d& out) {
  out.Clear();
  std::vector<THVNPoint3d> turned;
  turned.reserve(s.Vertices().size());
  for (const THVNPoint3d& p : s.Vertices()) turned.push_back(m.Apply(p));
  std::vector<THVNFace3d> faces;
  faces.reserve(s.Faces().size());
  for (const THVNFace3d& face : s.Faces()) {
    THVNFace3d f = face;
    THVNPoint3d n = m.Apply(face.Plane.Normal());
    if (std::fabs(n.Z) <= kAxisSlack) {
      n.Z = 0;
    } else if (std::fabs(n.Z) >= 1 - kAxisSlack) {
      n = {0, 0, n.Z > 0 ? 1.0 : -1.0};
      // One elevation for the cap: its corners' mean, within rounding of each of them.
      double low = 0, high = 0, sum = 0;
      int count = 0;
      for (const auto& loop : face.Loops)
        for (int i : loop) {
          const double z = turned.at(static_cast<std::size_t>(i)).Z;
          low = count ? std::min(low, z) : z;
          high = count ? std::max(high, z) : z;
          sum += z;
          ++count;
        }
      if (!count || high - low > kCapSpread) return false;
      const double z = sum / count;
      for (const auto& loop : face.Loops)
        for (int i : loop) turned[static_cast<std::size_t>(i)].Z = z;
    } else {
      return false;
    }
    f.Plane = THVNPlane3d(m.Apply(face.Plane.Point()), n, face.Plane.Error1(), face.Plane.Error2());
    faces.push_back(std::move(f));
  }
  for (const THVNPoint3d& p : turned) out.AddVertex(p);
  for (THVNFace3d& f : faces) {
    // A cap's plane passes through its corners as they now lie.
    if (f.Plane.Normal().Z != 0 && !f.Loops.empty() && !f.Loops[0].empty())
      f.Plane.SetPoint(out.Vertex(f.Loops[0][0]));
    if (out.AddFace(std::move(f)) < 0) return false;
  }
  out.BuildBox();
  return true;
}

// a − b for two prisms along one axis that is not vertical (a wall's thickness, say, with a
// window through it), formed in the plane across that axis. A wall with a sloped top less a
// window whose top corner lies on that top falls apart into parts meeting along an edge,
// which the kernel cannot form; across the wall it is a plane difference like any other.
// False when no face normal of a gives an axis along which both are prisms, or the plane
// path cannot vouch for its answer.
bool SubtractPrismsAlongSharedAxis(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b,
                                   THVNPolyhedron3d& result) {
  std::vector<THVNPoint3d> tried;
  for (const THVNFace3d& face : a.Faces()) {
    THVNPoint3d d = face.Plane.Normal().Normal();
    // The vertical axis is the upright plane path's own.
    if (std::fabs(d.Z) >= 1 - kAxisSlack || d.IsZeroLength(0.5)) continue;
    bool seen = false;
    for (const THVNPoint3d& t : tried)
      seen = seen || std::fabs(t.InnerProduct(d)) >= 1 - kAxisSlack;
    if (seen) continue;
    tried.push_back(d);
    const THVNMatrix m = AxisFrame(d);
    THVNPolyhedron3d ta, tb, turned;
    if (!TurnedUpright(a, m, ta) || !TurnedUpright(b, m, tb) ||
        !SubtractPrisms(ta, tb, turned, true))
      continue;
    // Back by the transpose: the frame is orthonormal.
    THVNMatrix back;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) back.Set(r, c, m.At(c, r));
    if (!turned.Transform(back)) continue;
    result = std::move(turned);
    return true;
  }
  return false;
}

}  // namespace

// Unions and common parts of solids with more faces than this together try the plane path.
constexpr int kPrismUnionFaces = 64;

bool THVNNewPolyBooleanOperator::BooleanOperate(THVNPolyhedron3d& a, const THVNPolyhedron3d& b,
                                                TBoolOp op, int option) {
  (void)option;  // every option runs the same exact operation
  if (b.IsEmpty()) {
    if (op == TBoolOp::Intersect) a.Clear();
    return true;
  }
  if (a.IsEmpty()) {
    if (op == TBoolOp::Union) a = b;
    return true;
  }
  // Boxes apart (not even touching): the answer needs no kernel.
  if (!a.Box().Intersects(b.Box(), true, 0)) {
    if (op == TBoolOp::Intersect) a.Clear();
    if (op == TBoolOp::Union) a.Append(b);
    return true;
  }
  THVNPolyhedron3d result;
  // Upright prisms (most deductions) subtract layer by layer in the plane.
  bool same = false;
  if (op == TBoolOp::Subtract && PrismBooleans() && SubtractPrisms(a, b, result, false, &same)) {
    if (!same) a = std::move(result);
    return true;
  }
  // So do unions and common parts of solids of many faces: the kernel's cost grows steeply
  // with faces that nearly coincide (round prisms a hair apart took it seconds to minutes).
  // Small solids keep the kernel's exact form.
  if (op != TBoolOp::Subtract && PrismBooleans() &&
      a.FaceCount() + b.FaceCount() > kPrismUnionFaces &&
      OperatePrisms(a, b, op == TBoolOp::Union, result)) {
    a = std::move(result);
    return true;
  }
  if (!RunKernel(a, b, op, result)) {
    // A difference that meets itself along an edge (openings on the two faces of a wall
    // meeting at a corner in plan) is no surface the kernel can form; for upright prisms, or
    // prisms along another shared axis, the plane path forms it.
    if (op == TBoolOp::Subtract &&
        (SubtractPrisms(a, b, result, true) || SubtractPrismsAlongSharedAxis(a, b, result))) {
      a = std::move(result);
      return true;
    }
    // Solids that only touch along an edge or at a point unite into a surface that is not
    // a manifold, which the kernel cannot give; side by side they bound the same volume.
    THVNPolyhedron3d common;
    if (op != TBoolOp::Union || !RunKernel(a, b, TBoolOp::Intersect, common) || !common.IsEmpty())
      return false;
    a.Append(b);
    return true;
  }
  a = std::move(result);
  return true;
}

bool THVNNewPolyBooleanOperator::BooleanOperate(THVNPolyhedron3d& a, const THVNPolyhedron3d& b,
                                                int kind, int option) {
  if (kind < 0 || kind > 2) return false;
  return BooleanOperate(a, b, static_cast<TBoolOp>(kind), option);
}

bool THVNPolyhedron3d::IsIntersectant(const THVNPolyhedron3d& other, bool touch) const {
  if (IsEmpty() || other.IsEmpty()) return false;
  if (!Box().Intersects(other.Box(), touch, kTolerance)) return false;
  detail::TTriMesh ma, mb;
  // Open or broken surfaces bound no volume: the boxes are all we can go by.
  if (!detail::SolidToMesh(*this, ma) || !detail::SolidToMesh(other, mb)) return true;
  bool meet = false;
  if (detail::MeshesMeet(ma, mb, meet) != detail::TMeshStatus::Ok) return true;
  // Touching counts within the tolerance: a gap thinner than it is contact.
  if (touch) return meet || detail::SurfacesWithin(ma, mb, kTolerance);
  if (!meet) return false;
  // Solids that plainly share a thick piece need not have it formed exactly.
  if (detail::CommonPartSurelyThicker(ma, mb, kTolerance)) return true;
  THVNPolyhedron3d common;
  if (!RunKernel(*this, other, TBoolOp::Intersect, common)) return true;
  double v = common.GetVolume();
  double s = common.GetSurfaceArea();
  // 2 V / S is the thickness of a slab; a common part thinner than the tolerance is contact.
  return v > 0 && s > 0 && 2 * v / s > kTolerance;
}

bool THVNPolyhedron3d::Cut(const THVNPlane3d& plane, double tol, THVNPolyhedron3d& negative,
                           THVNPolyhedron3d& positive) const {
  negative.Clear();
  positive.Clear();
  if (IsEmpty()) return true;
  if (!plane.IsValid()) return false;
  double dmin = 0, dmax = 0;
  bool first = true;
  for (const THVNFace3d& f : FFaces)
    for (const auto& loop : f.Loops)
      for (int v : loop) {
        double d = plane.GetDistance(FVertices[v]);
        if (!std::isfinite(d)) return false;
        if (first || d < dmin) dmin = d;
        if (first || d > dmax) dmax = d;
        first = false;
      }
  if (dmax <= tol) {
    negative = *this;
    return true;
  }
  if (dmin >= -tol) {
    positive = *this;
    return true;
  }
  const HVNBox3d around = CutBox(FBox);
  THVNPolyhedron3d half = BoxBelowPlane(around, plane);
  THVNPolyhedron3d neg, pos;
  // An upright prism cut by a level or an upright plane is cut in the plane layer by layer,
  // as its differences are: each side is what the other side's half-space leaves of it.
  // The kernel took seconds on prisms of many faces (round ones); it cuts the rest.
  const THVNPolyhedron3d other = BoxBelowPlane(around, THVNPlane3d(plane.Point(), -plane.Normal()));
  if (PrismBooleans() && SubtractPrisms(*this, other, neg, false) &&
      SubtractPrisms(*this, half, pos, false)) {
    negative = std::move(neg);
    positive = std::move(pos);
    return true;
  }
  if (!RunKernel(*this, half, TBoolOp::Intersect, neg) ||
      !RunKernel(*this, half, TBoolOp::Subtract, pos)) {
    // A solid that meets itself along an edge (a wall whose openings meet end to end on its
    // two faces) is no operand for the kernel; where it holds its exact form, the plane
    // path above did not take it, and takes it now.
    if (!SubtractPrisms(*this, other, neg, true) || !SubtractPrisms(*this, half, pos, true))
      return false;
  }
  negative = std::move(neg);
  positive = std::move(pos);
  return true;
}

THVNPolyhedron3d THVNPolyhedron3d::CutByPlanLines(const THVNCustomLine2d& first,
                                                  const THVNCustomLine2d& second) const {
  THVNPolyhedron3d result = *this;
  const THVNCustomLine2d* lines[2] = {&first, &second};
  for (int k = 0; k < 2 && !result.IsEmpty(); ++k) {
    const THVNCustomLine2d& line = *lines[k];
    THVNVector2d a = line.StartPt(), dir = line.EndPt() - line.StartPt();
    if (dir.IsZeroLength(kTolerance)) continue;
    THVNVector2d keep = lines[1 - k]->MiddlePt();
    // The normal points to the right of the line.
    THVNPlane3d plane({a, 0}, {dir.Y, -dir.X, 0});
    double side = plane.GetDistance({keep, 0});
    if (std::fabs(side) <= kTolerance) continue;
    THVNPolyhedron3d neg, pos;
    if (!result.Cut(plane, kPlaneTolerance, neg, pos)) return {};
    result = side > 0 ? std::move(pos) : std::move(neg);
  }
  return result;
}

}  // namespace geom
