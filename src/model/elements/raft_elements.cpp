/*
 * Builds the solid, box and deductions of a raft whose edges can carry haunches, ledges and cuts.
 * The functions in MXTRaftEdges turn an edge's kind and values into a cross-section, find where it
 * meets the neighbouring edges and sweep it along the edge. EdgeBody does this for one edge, and
 * Build3DBody subtracts the cuts from the plain layer and then adds the other pieces. CalcBox
 * estimates the same shape from ranges and builds the body only where ranges do not do. Profile
 * and BoxReach read the same values by the same formulas, so a change to one needs the matching
 * change in the other.
 */
#include "model/elements/raft_elements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/format.h"
#include "geom/intersect.h"
#include "geom/offset.h"
#include "geom/plane_tessellate.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_materials.h"
#include "model/core/elevation_checks.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/element_helpers.h"
#include "model/elements/foundation_elements.h"
#include "model/elements/foundation_elev_refs.h"
#include "model/elements/sump_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_functions.h"

namespace mxt {

namespace {

constexpr double kRaftDeg = std::numbers::pi / 180.0;
constexpr int kRaftSlabHoleType = 24;
// Depth of the prism that GetBelowRaftSolid puts under the raft's lower face.
constexpr double kBelowDepth = 100000.0;
// From this many edges on, an outer polygon without arcs is measured by CalcBox from the built
// body instead of from an offset outline.
constexpr int kManyVertices = 36;

// cot and tan of a degree angle, false where the value is infinite (or the angle not finite).
bool RaftCotDeg(double degrees, double& value) {
  // An angle of 45 gives 1. At 90 the cosine is a tiny rounding rest, which is set to exactly 0
  // below so that a plumb side gets no run. At 0 and 180 the sine vanishes and the result is
  // refused.
  const double s = std::sin(degrees * kRaftDeg);
  if (!std::isfinite(degrees) || std::fabs(s) <= 1e-12) return false;
  value = std::cos(degrees * kRaftDeg) / s;
  if (std::fabs(value) <= 1e-12) value = 0;
  return true;
}
// Takes radians, while RaftCotDeg above takes degrees. A right angle is refused because its
// tangent has no finite value.
bool TanRad(double radians, double& value) {
  const double c = std::cos(radians);
  if (!std::isfinite(radians) || std::fabs(c) <= 1e-12) return false;
  value = std::sin(radians) / c;
  return true;
}

// A value list shorter than its kind needs reads as zeros beyond its end. This often leaves a
// polygon without area, which AddPolygon then drops.
double At(const std::vector<double>& k, std::size_t i) {
  return i < k.size() ? k[i] : 0.0;
}

geom::THVNPolygon2d Poly(std::initializer_list<geom::THVNVector2d> points) {
  geom::THVNPolygon2d p;
  for (const auto& q : points) p.AddLinePoint(q);
  return p;
}

// Polygons without area are dropped, so an empty profile tells the caller that there is nothing to
// sweep. The others are turned counter-clockwise, whichever way round the values produced them.
void AddPolygon(TRaftEdgeProfile& out, geom::THVNPolygon2d polygon) {
  if (std::fabs(polygon.Area()) <= kTol) return;
  if (polygon.IsClockwise()) polygon.Reverse();
  out.Profile.Add(polygon);
}

// Gives null both for an index out of range and for an edge whose attribute is of another type, so
// callers treat the two alike as a plain edge.
const IRaftFDEdgeInfo* RaftEdge(TMXTFaceShape* face, int index) {
  if (!face || index < 0 || index >= face->GetEdgeInfoCount()) return nullptr;
  return dynamic_cast<const IRaftFDEdgeInfo*>(face->GetEdgeInfo(index));
}

// The edge's profile kind, or -1 without an attribute or for a kind outside 0 to 9.
int KindOf(const IRaftFDEdgeInfo* info) {
  if (!info) return -1;
  // The lowest seven bits hold the kind and anything above them is ignored: 131 reads as 3. A
  // value such as 12 is outside the known kinds and gives -1.
  const int kind = info->GetSlopeKind() & 0x7F;
  return kind <= 9 ? kind : -1;
}

// The union of the solids, pair by pair; nil for none, ok false when a union fails.
std::unique_ptr<geom::THVNPolyhedron3d> RaftUniteAll(
    std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> solids, bool& ok) {
  // Each round halves the number of solids, and an odd one is carried over: five become three,
  // then two, then one. The flag ok is only ever set to false here, so the caller must start it as
  // true.
  while (solids.size() > 1) {
    std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> next;
    for (std::size_t i = 0; i + 1 < solids.size(); i += 2) {
      if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*solids[i], *solids[i + 1],
                                                            geom::TBoolOp::Union)) {
        ok = false;
        return nullptr;
      }
      // The union was written into the first solid of the pair, so that one moves on and the
      // second is dropped.
      next.push_back(std::move(solids[i]));
    }
    if (solids.size() % 2 == 1) next.push_back(std::move(solids.back()));
    solids = std::move(next);
  }
  return solids.empty() ? nullptr : std::move(solids.front());
}

}  // namespace

// ---- edge profiles ----

namespace MXTRaftEdges {

namespace {
// Half the length of a corner line: far beyond any raft.
constexpr double kCornerReach = 1e6;
}  // namespace

// Finds the line on which the edge's body ends at each corner, and the path lengthened so that the
// body reaches those lines even at its outermost side. The neighbours must run in the same
// direction round the polygon as the edge, with before ending at its start and after beginning at
// its end. It returns false for an edge or neighbour without length.
bool Corners(const geom::THVNCustomLine2d& edge, const geom::THVNCustomLine2d& before,
             const geom::THVNCustomLine2d& after, bool beforeSloped, bool afterSloped, bool outward,
             bool keepAgainstPlain, double extent, geom::THVNLine2d& startLine,
             geom::THVNLine2d& endLine, geom::THVNLine2d& path) {
  const geom::THVNVector2d s = edge.StartPt(), e = edge.EndPt();
  geom::THVNVector2d dir = e - s;
  if (dir.IsZeroLength()) return false;
  dir.NormalSelf();
  // For an edge running along +X this is (0, -1), which is the outside of a counter-clockwise
  // polygon.
  const geom::THVNVector2d right{dir.Y, -dir.X};
  const geom::THVNVector2d side = outward ? right : right * -1.0;
  const bool ledge = keepAgainstPlain;
  double startAt = 0, endAt = 0;  // how far each end moves outward along the edge
  auto corner = [&](const geom::THVNVector2d& at, const geom::THVNCustomLine2d& other,
                    bool otherSloped, bool atStart, geom::THVNLine2d& line, double& grow) {
    geom::THVNVector2d otherDir = other.EndPt() - other.StartPt();
    if (otherDir.IsZeroLength()) return false;
    otherDir.NormalSelf();
    geom::THVNVector2d d = otherDir;
    // Against an edge running on in line the corner line turns square to the edge.
    if (!otherSloped && std::fabs(dir.CrossProduct(otherDir)) <= 1e-9) d = right;
    // Two sloped edges share a mitre. On a counter-clockwise square, the edge along +X follows one
    // running along (0, -1), so d is (0, 1) + (1, 0), the 45 degree line through the corner.
    if (otherSloped) {
      // Halves the angle between the edge and its neighbour (incoming and outgoing).
      d = atStart ? otherDir * -1.0 + dir : dir * -1.0 + otherDir;
      // Sloped neighbours running on in line cancel out to zero, and the joint is then cut square
      // to the edge.
      if (d.IsZeroLength()) d = right;
      d.NormalSelf();
    }
    line = geom::THVNLine2d(at - d * kCornerReach, at + d * kCornerReach);
    const double cross = dir.CrossProduct(d);
    // The line is already set here, so the body is still trimmed at it, but the path is not
    // lengthened. This holds for a corner line along the edge, where no crossing exists, and for a
    // ledge beside a plain edge.
    if (std::fabs(cross) <= 1e-9 || (ledge && !otherSloped)) return true;
    // Where the edge moved by the extent to the profile's side crosses the corner line.
    const double t = (side * -extent).CrossProduct(d) / cross;
    // On the 45 degree mitre above with an extent of 500 outward, t is -500 at the start and the
    // path begins 500 earlier. A value of the other sign means the outer side is shorter than the
    // edge: the path stays as it is and the corner line trims it.
    grow = atStart ? std::max(0.0, -t) : std::max(0.0, t);
    return std::isfinite(grow);
  };
  if (!corner(s, before, beforeSloped, true, startLine, startAt) ||
      !corner(e, after, afterSloped, false, endLine, endAt))
    return false;
  path = geom::THVNLine2d(s - dir * startAt, e + dir * endAt);
  return true;
}

// Kinds 0 and 1 give a total depth that the raft's thickness must not exceed, because Profile
// hangs the difference below the raft. Kinds 2 and 3 cut into the raft's height, so it must be at
// least as thick as the cut is high. With k1 = 300 and k2 = 200, kind 1 accepts a thickness up to
// 500.
bool ThicknessOk(int kind, const std::vector<double>& k, double t) {
  switch (kind) {
    case 0:
      return t <= At(k, 0) + kTol;
    case 1:
      return t <= At(k, 1) + At(k, 2) + kTol;
    case 2:
      return t >= At(k, 1) - kTol;
    case 3:
      return t >= At(k, 0) - kTol;
    default:
      return true;
  }
}

// Writes the cross-section with u across the edge and v upwards. Ref is the profile point that
// runs along the path at elevation Z0, and Extent is how far the profile reaches from the edge. A
// false result covers both a kind without a profile in this pass and values that give no usable
// shape. The caller must then take nothing from out.
bool Profile(int kind, const std::vector<double>& k, double t, double b, double slopeAngle,
             double edgeTop, bool topCut, TRaftEdgeProfile& out) {
  out = TRaftEdgeProfile{};
  const double top = b + t;
  const double k0 = At(k, 0), k1 = At(k, 1), k2 = At(k, 2), k3 = At(k, 3), k4 = At(k, 4);
  double c = 0;
  // This pass makes the bodies to subtract and the other one the bodies to add. Kind 1 is the one
  // kind with a profile in both: a notch at the top and a block below.
  if (topCut) {
    switch (kind) {
      case 1:
        AddPolygon(out, Poly({{0, 0}, {k0, 0}, {k0, k1}, {0, k1}}));
        out.Z0 = top, out.Extent = k0;
        break;
      // A wedge off the upper edge, k0 wide and k1 deep, since its upper outer corner is the
      // reference point and sits at the raft's top.
      case 2:
        AddPolygon(out, Poly({{k0, 0}, {k0, k1}, {0, k1}}));
        out.Z0 = top, out.Extent = k0;
        break;
      // A wedge off the lower edge although the flag speaks of the top: with Z0 at b + k0 it spans
      // from the raft's bottom up to k0 above it.
      case 3:
        AddPolygon(out, Poly({{0, 0}, {k1, 0}, {k1, k0}}));
        out.Z0 = b + k0, out.Extent = k1;
        break;
      default:
        return false;
    }
  } else {
    switch (kind) {
      case 0: {
        if (!RaftCotDeg(k2, c)) return false;
        // With k0 = 800, t = 500, k1 = 1000 and k2 = 45, the part below the raft is 300 high and
        // its sloped side runs 300. It is 1000 wide at the foot and 1300 at the raft's underside,
        // which is also the extent.
        const double c0 = c * (k0 - t);
        AddPolygon(out, Poly({{c0, 0}, {c0 + k1, 0}, {c0 + k1, k0 - t}, {0, k0 - t}}));
        out.Z0 = b, out.Extent = c0 + k1;
        break;
      }
      case 1: {
        if (!RaftCotDeg(k4, c)) return false;
        // The height left below the raft after its thickness is taken off the total k1 + k2. At
        // zero the polygon has no area and the edge gets no body.
        const double h1 = k1 + k2 - t, c1 = c * h1;
        AddPolygon(out, Poly({{c1, 0}, {c1 + k3, 0}, {c1 + k3, h1}, {0, h1}}));
        out.Z0 = b, out.Extent = c1 + k3;
        break;
      }
      case 4:
        AddPolygon(out, Poly({{0, 0}, {k0, 0}, {k0, k1}, {0, k1}}));
        out.Z0 = top, out.Extent = k0;
        break;
      case 5:
        if (!RaftCotDeg(k1, c)) return false;
        // Outside the edge, k0 wide at the raft's bottom and wider towards the top. With k0 = 200,
        // k1 = 45 and k2 = 300, it is 500 wide at b + 300.
        AddPolygon(out, Poly({{0, 0}, {k0, 0}, {c * k2 + k0, k2}, {0, k2}}));
        out.Z0 = b + k2, out.Extent = c * k2 + k0;
        break;
      case 6:
        if (!RaftCotDeg(k2, c)) return false;
        AddPolygon(out, Poly({{0, 0}, {k1, 0}, {c * k4 + k1, k4}, {0, k4}}));
        // A second block beside the raft, k0 wide, filling the uppermost k3 of the thickness. Both
        // polygons belong to one profile and are swept together.
        AddPolygon(out, Poly({{0, t - k3}, {k0, t - k3}, {k0, t}, {0, t}}));
        out.Z0 = top, out.Extent = c * k4 + k1;
        break;
      case 7: {
        double ta = 0;
        if (!TanRad(slopeAngle, ta)) return false;
        AddPolygon(out, Poly({{0, 0}, {k0, 0}, {k0, -ta * k0}, {k0, -k1}, {0, -k1}}));
        out.Z0 = edgeTop, out.Extent = k0;
        break;
      }
      case 8: {
        // Here k1 is in degrees and k3 in radians. The upper side rises by k3 and the lower one by
        // k1, so with k3 the steeper the two would not meet outside the edge.
        if (k3 > k1 * kRaftDeg) return false;
        double t3 = 0;
        if (!TanRad(k3, t3)) return false;
        geom::THVNVector2d p;
        // A plumb outer side has no finite tangent, so its meeting point is read straight off the
        // upper side at u = k0.
        if (std::fabs(k1 - 90) <= kTol) {
          p = {k0, t3 * k0 + k2};
        } else {
          double t1 = 0;
          if (!TanRad(k1 * kRaftDeg, t1) || std::fabs(t1 - t3) <= 1e-9) return false;
          // The upper side is v = k2 + t3 * u and the lower one v = t1 * (u - k0) - t; this is
          // where they meet. With k0 = 300, k1 = 45, k2 = 0, k3 = 0 and t = 500, u is 500 / 1 +
          // 300 = 800 and v is 0.
          const double x = (t3 * k0 + t + k2) / (t1 - t3) + k0;
          p = {x, t1 * (x - k0) - t};
        }
        geom::THVNPolygon2d poly;
        poly.AddLinePoint({0, 0});
        // With k2 at zero this vertex would repeat the one before it.
        if (k2 > kTol) poly.AddLinePoint({0, k2});
        poly.AddLinePoint(p);
        poly.AddLinePoint({k0, -t});
        poly.AddLinePoint({0, -t});
        AddPolygon(out, poly);
        out.Z0 = top, out.Extent = p.X;
        break;
      }
      case 9: {
        double ta = 0;
        if (!RaftCotDeg(k1, c) || !TanRad(slopeAngle, ta)) return false;
        // Under a sloped top the ledge reaches inward past the edge by t times the tangent of the
        // slope, about 88 for 500 at 10 degrees. On a level raft this is 0 and it starts at the
        // edge.
        AddPolygon(out, Poly({{-t * ta, 0}, {k0, 0}, {c * k2 + k0, k2}, {-t * ta, k2}}));
        // An angle above 90 has a negative cotangent, and the foot then reaches farther than the
        // upper side.
        out.Z0 = edgeTop - t, out.Extent = std::max(k0, c * k2 + k0);
        break;
      }
      default:
        return false;
    }
  }
  if (out.Profile.GetCount() == 0) return false;
  const auto box = out.Profile.Box();
  // Kinds 0 to 3 hang on their outer upper corner, so they lie within the raft's plan. Kinds 4 to
  // 6 hang on their inner side and lie outside it. Kinds 7 to 9 were drawn around the edge itself,
  // so the origin is their reference.
  if (kind <= 3)
    out.Ref = {box.X2, box.Y2};
  else if (kind <= 5)
    out.Ref = {box.X1, box.Y2};
  else if (kind == 6)
    out.Ref = {box.X1, t};
  else
    out.Ref = {0, 0};
  return true;
}

// Gives the ranges of Profile without making a polygon. The z range is only ever widened, so calls
// for one edge after another add up, while offset is set afresh for this edge. An angle that has
// no cotangent gives the reach without its sloped part.
void BoxReach(int kind, const std::vector<double>& k, double t, double b, double shapeTop,
              double shapeBottom, double slopeFactor, double& zmin, double& zmax, double& offset) {
  const double top = b + t;
  const double k0 = At(k, 0), k1 = At(k, 1), k2 = At(k, 2), k3 = At(k, 3), k4 = At(k, 4);
  double c = 0;
  offset = 0;
  switch (kind) {
    case 0:
      // Kinds 0 and 1 deepen the raft but stay within its plan, so the offset remains 0. A top at
      // 0 with k0 = 800 brings zmin down to -800.
      zmax = std::max(zmax, top), zmin = std::min(zmin, top - k0);
      break;
    case 1:
      zmax = std::max(zmax, top), zmin = std::min(zmin, top - k1 - k2);
      break;
    case 4:
      zmax = std::max(zmax, top), zmin = std::min({zmin, b, top - k1});
      offset = k0;
      break;
    case 5:
      zmax = std::max({zmax, top, b + k2}), zmin = std::min(zmin, b);
      offset = RaftCotDeg(k1, c) ? k0 + c * k2 : k0;
      break;
    case 6:
      zmax = std::max(zmax, top), zmin = std::min(zmin, b);
      offset = std::max(RaftCotDeg(k2, c) ? k1 + c * k4 : k1, k0);
      break;
    case 7:
      // The thickness is taken plumb here, and slopeFactor is what turns it from square to the top
      // into plumb.
      zmax = std::max(zmax, shapeTop), zmin = std::min(zmin, slopeFactor * t + shapeBottom - k1);
      offset = k0;
      break;
    case 8: {
      zmin = std::min(zmin, b);
      double t3 = 0, t1 = 0;
      if (k3 > k1 * kRaftDeg || !TanRad(k3, t3)) break;  // no body, no reach
      if (std::fabs(k1 - 90) <= kTol) {
        offset = k0, zmax = std::max(zmax, k2 + top + t3 * k0);
      } else if (TanRad(k1 * kRaftDeg, t1) && std::fabs(t1 - t3) > 1e-9) {
        // The same meeting point as in Profile, so the example there gives an offset of 800. The
        // line below puts zmax at 500 * 1 + top - 500, the raft's top.
        offset = k0 + (t3 * k0 + t + k2) / (t1 - t3);
        zmax = std::max(zmax, (offset - k0) * t1 + top - t);
      }
      break;
    }
    case 9:
      zmin = std::min(zmin, shapeBottom), zmax = std::max(zmax, shapeTop);
      offset = RaftCotDeg(k1, c) ? k0 + c * k2 : k0;
      break;
    // Kinds 2 and 3 come here: they take material away, so the plain raft's range covers them.
    default:
      zmax = std::max(zmax, top), zmin = std::min(zmin, b);
      break;
  }
}

namespace {

bool Finite(const geom::THVNPoint3d& p) {
  return std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z);
}

geom::THVNVector2d Plan(const geom::THVNPoint3d& p) {
  return {p.X, p.Y};
}

// The part of a solid on the side of the vertical plane through a plan line that holds the
// given point; false when the cut fails or leaves nothing.
bool KeepSide(geom::THVNPolyhedron3d& solid, const geom::THVNLine2d& line,
              const geom::THVNVector2d& inside) {
  geom::THVNVector2d along = line.EndPt() - line.StartPt();
  if (along.IsZeroLength()) return false;
  along.NormalSelf();
  geom::THVNPoint3d normal{along.Y, -along.X, 0};
  const geom::THVNVector2d from = inside - line.StartPt();
  // Cut hands back the side the normal points away from as the negative one. The normal is turned
  // away from the inside point, so that the negative part is the one to keep.
  if (normal.X * from.X + normal.Y * from.Y > 0) normal = -normal;
  geom::THVNPolyhedron3d negative, positive;
  // The plane is plumb, so the elevation 0 of its point has no influence. The solid is replaced
  // after a successful cut only, and on failure the caller still holds it whole.
  if (!solid.Cut(geom::THVNPlane3d({line.StartPt(), 0}, normal, 0, 0), kTol, negative, positive) ||
      negative.IsEmpty())
    return false;
  solid = std::move(negative);
  return true;
}

}  // namespace

// Makes a coordinate frame in which the sloped top is level: the first axis runs along the given
// edge and the third along the top's normal. A profile can then be swept there as if the raft were
// flat, and FromFrame carries the result back.
bool MakeSlopeFrame(const geom::THVNPoint3d& firstEdge, const geom::THVNPoint3d& normal,
                    TSlopeFrame& frame) {
  if (!Finite(firstEdge) || !Finite(normal)) return false;
  const geom::THVNPoint3d n = normal.Normal();
  // A usable normal has length 1 after scaling and points upwards. Written with a negation, the
  // tests also refuse values that are not numbers.
  if (!(n.Length() > 0.5) || !(n.Z > 1e-9)) return false;
  // The edge lies on the top; dropping its part along the normal only guards rounding.
  const geom::THVNPoint3d d = (firstEdge - n * firstEdge.InnerProduct(n)).Normal();
  if (!(d.Length() > 0.5)) return false;
  // The second axis is the normal crossed with the edge, which keeps the frame right-handed. A
  // level top with an edge along X gives the plain X, Y and Z axes.
  frame.FromFrame = geom::THVNMatrix::FromAxes(d, n.CrossProduct(d), n);
  return frame.FromFrame.Inverse(frame.ToFrame);
}

// Lifts the edge and its neighbours onto the surface that ElevAt describes, works out corners and
// path in the frame, sweeps the profile and moves the body back. Arcs are swept as chains of
// chords. A null result means that no body could be made, and nothing partial is returned.
std::unique_ptr<geom::THVNPolyhedron3d> SweepInSlopeFrame(const TRaftEdgeProfile& profile,
                                                          const geom::THVNCustomLine2d& edge,
                                                          const geom::THVNCustomLine2d& before,
                                                          const geom::THVNCustomLine2d& after,
                                                          const TFrameSweep& how, bool flag) {
  if (!how.ElevAt || profile.Profile.GetCount() == 0) return nullptr;
  // Plan points lifted onto the surface the profile stands on, in the frame.
  auto lift = [&](const geom::THVNVector2d& p) {
    return how.Frame.ToFrame.Apply({p, how.ElevAt(p)});
  };
  const auto points = geom::BreakCurveToPoints(edge);
  const auto beforePoints = geom::BreakCurveToPoints(before);
  const auto afterPoints = geom::BreakCurveToPoints(after);
  if (points.size() < 2 || beforePoints.size() < 2 || afterPoints.size() < 2) return nullptr;
  std::vector<geom::THVNPoint3d> q;
  for (const auto& p : points) q.push_back(lift(p));
  // ElevAt may answer with a value that is not a number where its surface has no elevation, and
  // this is where such a point stops the sweep.
  for (const auto& p : q)
    if (!Finite(p)) return nullptr;
  const std::size_t last = q.size() - 1;
  // The corners at the edge's ends are judged by the directions of the edge and its
  // neighbours there (an arc's tangent, not its first chord): lines along them in the frame.
  constexpr double kReach = 1000;
  auto tangentFrom = [&](const geom::THVNVector2d& p, const geom::THVNVector2d& direction) {
    return geom::THVNLine2d(Plan(lift(p)), Plan(lift(p + direction * kReach)));
  };
  auto tangentTo = [&](const geom::THVNVector2d& p, const geom::THVNVector2d& direction) {
    return geom::THVNLine2d(Plan(lift(p - direction * kReach)), Plan(lift(p)));
  };
  const geom::THVNLine2d beforeLine = tangentTo(before.EndPt(), before.EndDirection().Normal());
  const geom::THVNLine2d afterLine = tangentFrom(after.StartPt(), after.StartDirection().Normal());
  const geom::THVNLine2d startTangent = tangentFrom(edge.StartPt(), edge.StartDirection().Normal());
  const geom::THVNLine2d endTangent = tangentTo(edge.EndPt(), edge.EndDirection().Normal());
  const geom::THVNLine2d firstPiece(Plan(q[0]), Plan(q[1]));
  const geom::THVNLine2d lastPiece(Plan(q[last - 1]), Plan(q[last]));
  // The edge's ends follow its neighbours (lengthened to the corner lines and cut there) or
  // stay square; the joints of a broken arc are mitred by the chain sweep.
  geom::THVNLine2d startLine, endLine, unused, startPath, endPath;
  // Corners runs once for the start and once for the end, since an arc has a different tangent at
  // each. When the edge is one piece, its real neighbours are passed. On a broken arc the far end
  // is filled with the arc's own other tangent, and the result for that end is dropped.
  if (!Corners(startTangent, beforeLine, last == 1 ? afterLine : endTangent, how.BeforeSloped,
               last == 1 ? how.AfterSloped : true, how.Outward, how.KeepAgainstPlain,
               profile.Extent, startLine, unused, startPath) ||
      !Corners(endTangent, last == 1 ? beforeLine : startTangent, afterLine,
               last == 1 ? how.BeforeSloped : true, how.AfterSloped, how.Outward,
               how.KeepAgainstPlain, profile.Extent, unused, endLine, endPath))
    return nullptr;
  // Without corners the path keeps the ends of the edge itself; with them it takes the ends
  // lengthened to the corner lines.
  geom::THVNVector2d from = how.Corners ? startPath.StartPt() : firstPiece.StartPt();
  geom::THVNVector2d to = how.Corners ? endPath.EndPt() : lastPiece.EndPt();
  const geom::THVNVector2d q0 = Plan(q[0]), qn = Plan(q[last]);
  // Along a broken arc the chain leads in and out along the edge's own tangents, by more than
  // the profile's reach, and is cut at the corner lines or square to those tangents: its ends
  // are then the edge's, not its first and last chords'.
  const bool broken = last > 1;
  geom::THVNLine2d startCut = startLine, endCut = endLine;
  if (broken) {
    const auto box = profile.Profile.Box();
    // A profile from 0 to 500 hanging at 0 leads in by 501. The extra 1 makes the chain pass the
    // cutting line even at the profile's farthest side.
    const double lead =
        std::max(std::fabs(box.X1 - profile.Ref.X), std::fabs(box.X2 - profile.Ref.X)) + 1;
    const geom::THVNVector2d t0 = (startTangent.EndPt() - startTangent.StartPt()).Normal();
    const geom::THVNVector2d tn = (endTangent.EndPt() - endTangent.StartPt()).Normal();
    from = from - t0 * lead;
    to = to + tn * lead;
    // Without corner lines the ends are cut square to the end tangents, which removes the lead
    // again.
    if (!how.Corners) {
      startCut = geom::THVNLine2d(q0, q0 + t0.RotateHalfPi());
      endCut = geom::THVNLine2d(qn, qn + tn.RotateHalfPi());
    }
  }
  // The elevation (constant on a plane seen in its frame) carried on to the lengthened ends.
  auto carried = [](const geom::THVNPoint3d& a, const geom::THVNPoint3d& b,
                    const geom::THVNVector2d& p) {
    const geom::THVNVector2d d = Plan(b) - Plan(a);
    // Extends the straight line through two chain points by the share of the chord that the point
    // lies along. From 0 to 10 over a chord of 100, a point 50 before the start gets -5.
    return a.Z + (b.Z - a.Z) * (p - Plan(a)).InnerProduct(d) / d.InnerProduct(d);
  };
  geom::THVNVertex2dList chain;
  auto add = [&](const geom::THVNVector2d& p) {
    // When a corner adds no length, the lengthened end falls on the point that follows, and a
    // repeated vertex would make a chain piece without length.
    if (chain.empty() || !chain.back().Pt.IsEqualTo(p))
      chain.push_back(geom::THVNVertex2d::Line(p));
  };
  add(from);
  // On an unbroken edge, from and to stand in for the first and last point, so just the points
  // between them are added. On a broken arc both lie beyond the ends, so its own end points belong
  // in the chain too.
  for (std::size_t k = broken ? 0 : 1; k <= (broken ? last : last - 1); ++k) add(Plan(q[k]));
  add(to);
  auto solid =
      geom::MakeSweep(profile.Profile, geom::THVNLines2d(std::move(chain)), profile.Ref,
                      carried(q[0], q[1], from), carried(q[last - 1], q[last], to), flag, 0, 2);
  if (solid.IsEmpty()) return nullptr;
  // The middle of the first and of the last chord tells which side of each cut is the edge's. A
  // point at the very end would lie on the cutting line and decide nothing.
  if ((how.Corners || broken) &&
      (!KeepSide(solid, startCut, firstPiece.StartPt().MiddlePoint(firstPiece.EndPt())) ||
       !KeepSide(solid, endCut, lastPiece.StartPt().MiddlePoint(lastPiece.EndPt()))))
    return nullptr;
  auto body = OwnSolid(std::move(solid));
  if (!body->Transform(how.Frame.FromFrame)) return nullptr;
  return body;
}

}  // namespace MXTRaftEdges

// ---- raft ----

TMXTFaceShape* TMXTRaftFDEDO::GetFaceShape() const {
  // Null when the raft has no shape or one of another class, so the methods here test the result
  // before relying on it.
  return dynamic_cast<TMXTFaceShape*>(GetShape());
}

void TMXTRaftFDEDO::RegisterCalcProps() {
  auto& values = GetPropValues();
  if (!values) return;
  values->BeginRegister();
  values->RegisterGetter("TopElev", FloatGetterOf(&TMXTRaftFDEDO::GetTopElev), 1);
  values->RegisterGetter("BottomElev", FloatGetterOf(&TMXTRaftFDEDO::GetBottomElev), 1);
  values->RegisterGetter("Thickness", FloatGetterOf(&TMXTRaftFDEDO::GetThickness), 1);
  values->EndRegister();
}

void TMXTRaftFDEDO::LoadProps(IPropValues* propValues) {
  TMXTSlabBaseEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "BottomElev", FBottom);
}

// Missing or null fields reset both thicknesses to 0, so a value cached earlier does not survive
// the loss of its field.
void TMXTRaftFDEDO::CacheProps(IPropValues* propValues) {
  TMXTSlabBaseEDO::CacheProps(propValues);
  if (!propValues) return;
  // The stored values: "Thickness" is also the name of the computed attribute.
  FThickness = propValues->HasField("Thickness") && !propValues->IsNull("Thickness")
                   ? propValues->GetStoredInteger("Thickness")
                   : 0;
  FBrickMoldThickness =
      propValues->HasField("BrickMoldThickness") && !propValues->IsNull("BrickMoldThickness")
          ? propValues->GetStoredInteger("BrickMoldThickness")
          : 0;
}

// A raft without a face shape counts as level.
bool TMXTRaftFDEDO::IsSloped() const {
  TMXTFaceShape* face = GetFaceShape();
  return face && face->GetElevKind() != fek::Plane;
}

void TMXTRaftFDEDO::GetTopPlanePoint(geom::THVNPoint3d& point) const {
  point = MXTShapeFunc::GetFaceElevRefPoint3d(GetFaceShape(), GetTopElev());
}

void TMXTRaftFDEDO::GetTopPlaneNormal(geom::THVNPoint3d& normal) const {
  normal = MXTShapeFunc::GetFaceTopNormal(GetFaceShape());
  // Without a usable normal the top is taken as level. GetTopPlane and the slope frame need a
  // direction, and a zero vector gives none.
  if (normal.IsZeroLength()) normal = {0, 0, 1};
  normal.NormalSelf();
}

geom::THVNPlane3d TMXTRaftFDEDO::GetTopPlane() const {
  geom::THVNPoint3d point, normal;
  GetTopPlanePoint(point);
  GetTopPlaneNormal(normal);
  return geom::THVNPlane3d(point, normal, 0, 0);
}

double TMXTRaftFDEDO::GetLowerFaceElev() const {
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return FBottom;
  if (!IsSloped()) return face->GetBottomElev();
  geom::THVNPoint3d normal;
  GetTopPlaneNormal(normal);
  // The thickness is laid along the normal, so its plumb part is what counts here: 500 with a
  // normal of Z = 0.8 lowers the face by 400.
  return face->GetTopElev() - FThickness * std::fabs(normal.Z);
}

// Tests for the presence of an edge attribute, not for its kind. An attribute whose kind KindOf
// turns down still counts here and keeps ApplyDeductions from rebuilding the raft as a plain
// prism.
bool TMXTRaftFDEDO::HasEdgeSlopes() const {
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return false;
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    if (RaftEdge(face, i)) return true;
  return false;
}

// Build3DBody calls this twice per edge, once for the part to cut away and once for the part to
// add. Null with failed left false means that the edge contributes nothing in that pass. The flag
// is set when a kind 9 ledge under a sloped top cannot be made, and the raft must then not be
// shown without it.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTRaftFDEDO::EdgeBody(
    const geom::THVNMultiPolygon2d& outline, int edge, bool topCut, bool flag, bool& failed) const {
  failed = false;
  TMXTFaceShape* face = GetFaceShape();
  const IRaftFDEdgeInfo* info = RaftEdge(face, edge);
  const int kind = KindOf(info);
  if (kind < 0) return nullptr;
  auto curve = outline.GetEdge(edge);
  if (!curve) return nullptr;
  geom::THVNPoint3d normal;
  GetTopPlaneNormal(normal);
  // Rounding can bring the normal's Z slightly above 1, where acos has no value.
  const double slopeAngle = std::acos(std::clamp(std::fabs(normal.Z), 0.0, 1.0));
  const double edgeTop = face ? face->GetTopElevAt(curve->StartPt()) : GetTopElev();
  TRaftEdgeProfile profile;
  if (!MXTRaftEdges::Profile(kind, info->GetValues(), FThickness, FBottom, slopeAngle, edgeTop,
                             topCut, profile))
    return nullptr;
  // The profile's positive u runs away from the raft's material, which is the right of an
  // edge of a counter-clockwise outer polygon or of a clockwise hole.
  int polygon = 0, first = 0;
  // Edges are numbered through all polygons in turn, as the face's edge attributes are. With four
  // outer edges, edge 5 is found in polygon 1 with first = 4.
  for (; polygon < outline.GetCount(); ++polygon) {
    const int count = outline.GetItems(polygon).GetEdgeCount();
    if (edge < first + count) break;
    first += count;
  }
  polygon = std::min(polygon, outline.GetCount() - 1);
  const int count = outline.GetItems(polygon).GetEdgeCount();
  // A clockwise outer polygon and a counter-clockwise hole both have the material on the wrong
  // hand, so they are walked backwards.
  const bool reversed = (polygon == 0) == outline.GetItems(polygon).IsClockwise();
  // Neighbours wrap round within their own polygon. For a hole with edges 4 to 6, edge 4 has 4 +
  // (0 + 2) % 3 = 6 before it and 5 after it.
  const int prev = first + (edge - first + count - 1) % count;
  const int next = first + (edge - first + 1) % count;
  auto before = outline.GetEdge(reversed ? next : prev);
  auto after = outline.GetEdge(reversed ? prev : next);
  // Walked backwards, the following edge becomes the one before. The three curves are turned as
  // well, so that each still ends where the next begins, as Corners needs.
  if (reversed) {
    curve->Reverse();
    before->Reverse();
    after->Reverse();
  }
  const bool beforeSloped = KindOf(RaftEdge(face, reversed ? next : prev)) >= 0;
  const bool afterSloped = KindOf(RaftEdge(face, reversed ? prev : next)) >= 0;
  const bool tipped = kind == 9 && !topCut && IsSloped();
  if (tipped || curve->IsArc() || before->IsArc() || after->IsArc()) {
    // A kind-9 ledge stands on the sloped underside: swept in the top's frame, where that
    // underside is level. Along arcs the profiles are swept piece by piece (in place).
    MXTRaftEdges::TFrameSweep how;
    const double z0 = profile.Z0;
    how.ElevAt = [z0](const geom::THVNVector2d&) { return z0; };
    if (tipped) {
      const geom::THVNPlane3d top = GetTopPlane();
      if (!GetSlopeFrame(how.Frame)) {
        failed = true;
        return nullptr;
      }
      // The frame levels the underside only if it lies at an even plumb distance below the top.
      // That distance is larger than the thickness square to the top: 500 with Z = 0.8 gives 625.
      const double depth = FThickness / top.Normal().Z;
      how.ElevAt = [top, depth](const geom::THVNVector2d& p) {
        double z = 0;
        return top.ZAt(p.X, p.Y, z) ? z - depth : std::nan("");
      };
    }
    how.BeforeSloped = beforeSloped;
    how.AfterSloped = afterSloped;
    // Kinds 0 to 3 lie on the raft's side of the edge and the others outside it. This must agree
    // with the reference points that Profile sets, and the straight sweep below passes the same
    // conditions.
    how.Outward = kind >= 4;
    how.KeepAgainstPlain = kind >= 4 && kind <= 6;
    auto body = MXTRaftEdges::SweepInSlopeFrame(profile, *curve, *before, *after, how, flag);
    failed = !body && tipped;
    return body;
  }
  geom::THVNLine2d startLine, endLine, path;
  const bool corners =
      MXTRaftEdges::Corners(*curve, *before, *after, beforeSloped, afterSloped, kind >= 4,
                            kind >= 4 && kind <= 6, profile.Extent, startLine, endLine, path);
  // If no corner lines can be found, the body is swept along the edge itself and ends square.
  const geom::THVNCustomLine2d& sweepPath = corners ? path : *curve;
  auto solid =
      geom::MakeSweep(profile.Profile, sweepPath, profile.Ref, profile.Z0, profile.Z0, flag, 0, 2);
  if (solid.IsEmpty()) return nullptr;
  if (corners) {
    // An empty result of the clipping is not taken over, and the body stays as swept.
    auto clipped = solid.CutByPlanLines(startLine, endLine);
    if (!clipped.IsEmpty()) solid = std::move(clipped);
  }
  return OwnSolid(std::move(solid));
}

// The frame is laid along the first edge of the outline, lifted onto the top plane, so the ledges
// of one raft share it. It fails when the outline has no edge or the top has no elevation at one
// of that edge's ends.
bool TMXTRaftFDEDO::GetSlopeFrame(MXTRaftEdges::TSlopeFrame& frame) const {
  auto outline = GetOutline2d();
  auto first = outline && outline->GetEdgeCount() > 0 ? outline->GetEdge(0) : nullptr;
  if (!first) return false;
  const geom::THVNPlane3d top = GetTopPlane();
  double z0 = 0, z1 = 0;
  if (!top.ZAt(first->StartPt().X, first->StartPt().Y, z0) ||
      !top.ZAt(first->EndPt().X, first->EndPt().Y, z1))
    return false;
  return MXTRaftEdges::MakeSlopeFrame(
      geom::THVNPoint3d(first->EndPt(), z1) - geom::THVNPoint3d(first->StartPt(), z0), top.Normal(),
      frame);
}

// Gives the first kind 9 edge of a sloped raft that has no slope frame, so that the message can
// name it. It is -1 when the raft is level, the frame exists or no such edge is there.
int TMXTRaftFDEDO::UnbuiltSlopeEdge() const {
  TMXTFaceShape* face = GetFaceShape();
  if (!face || !IsSloped()) return -1;
  MXTRaftEdges::TSlopeFrame frame;
  if (GetSlopeFrame(frame)) return -1;
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i)
    if (KindOf(RaftEdge(face, i)) == 9) return i;
  return -1;
}

// An invalid outline gives an empty body, while null means that the body could not be made.
// Callers tell the two apart. CalcBox calls this method, so it must not ask for the raft's own
// box.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTRaftFDEDO::Build3DBody(bool plain, double) {
  auto outline = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get()))
    return std::make_unique<geom::THVNPolyhedron3d>();
  // Tested before any sweeping, as the missing frame would stop the kind 9 edges in any case. The
  // message counts edges from 1.
  if (const int edge = UnbuiltSlopeEdge(); edge >= 0) {
    if (TMXTEDOContainer* container = TMXTEDOContainer::Of(*this))
      container->ReportCheckError(*this, base::Format(kMsgRaftSlopeNotBuilt, {edge + 1}));
    return nullptr;
  }
  std::vector<std::unique_ptr<geom::THVNPolyhedron3d>> cuts, slopes;
  for (int i = 0; i < outline->GetEdgeCount(); ++i) {
    bool cutFailed = false, slopeFailed = false;
    if (auto cut = EdgeBody(*outline, i, true, plain, cutFailed)) cuts.push_back(std::move(cut));
    if (auto slope = EdgeBody(*outline, i, false, plain, slopeFailed))
      slopes.push_back(std::move(slope));
    if (cutFailed || slopeFailed) {
      if (TMXTEDOContainer* container = TMXTEDOContainer::Of(*this))
        container->ReportCheckError(*this, base::Format(kMsgRaftSlopeNotBuilt, {i + 1}));
      return nullptr;
    }
  }
  // The outline is turned on a copy, and after the edges were swept. Turning it earlier would
  // break the match between edge numbers and the face's edge attributes.
  auto base = outline->Clone();
  if (base->GetItems(0).IsClockwise()) base->GetItems(0).Reverse();
  auto body = OwnSolid(geom::MakePlaneLayer(*base, GetTopPlane(), FThickness, plain, true));
  // The pieces are united pairwise first: many small unions are cheaper than growing the body
  // one piece at a time.
  bool ok = true;
  auto cut = RaftUniteAll(std::move(cuts), ok);
  auto slope = ok ? RaftUniteAll(std::move(slopes), ok) : nullptr;
  if (!ok) return nullptr;
  // Cuts come before additions, so that a cut at one edge does not eat into a piece added at its
  // neighbour.
  if (cut &&
      !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract))
    return nullptr;
  if (slope &&
      !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *slope, geom::TBoolOp::Union))
    return nullptr;
  return body;
}

// Starts from the shape's elevations and the outer polygon, widens them by what BoxReach gives for
// each edge, and builds the body where that is not enough. Without an outline FBox keeps its old
// value.
void TMXTRaftFDEDO::CalcBox() {
  TMXTFaceShape* face = GetFaceShape();
  const geom::THVNMultiPolygon2d* outline = face ? face->GetOutline() : nullptr;
  if (!outline || outline->GetCount() == 0) return;
  TMXTBox3d box;
  if (!MXTShapeFunc::IsValidMultiPolygon(outline)) {
    // An outline that is not valid gets a fixed box of 2000 each way round the origin, before the
    // margin, so the raft still has a box.
    box = {-1000, -1000, -1000, 1000, 1000, 1000};
  } else {
    geom::THVNPoint3d normal;
    GetTopPlaneNormal(normal);
    // Turns a thickness square to the top into a plumb one: a normal with Z = 0.8 gives 1.25. A
    // top too steep to divide by counts as level.
    const double slopeFactor = std::fabs(normal.Z) > kTol ? 1.0 / std::fabs(normal.Z) : 1.0;
    const double shapeTop = face->GetTopElev(), shapeBottom = face->GetBottomElev();
    double zmin = shapeBottom, zmax = shapeTop;
    bool fromBody = false;
    int first = 0;
    for (int k = 0; k < outline->GetCount(); ++k) {
      const geom::THVNPolygon2d& polygon = outline->GetItems(k);
      const int count = polygon.GetEdgeCount();
      std::vector<double> offsets(static_cast<std::size_t>(count), 0.0);
      bool anyOffset = false, anyArc = false;
      for (int j = 0; j < count; ++j) {
        const IRaftFDEdgeInfo* info = RaftEdge(face, first + j);
        const int kind = KindOf(info);
        if (polygon.Vertex(j).IsArc()) anyArc = true;
        if (kind < 0) continue;
        double o = 0;
        MXTRaftEdges::BoxReach(kind, info->GetValues(), FThickness, FBottom, shapeTop, shapeBottom,
                               slopeFactor, zmin, zmax, o);
        offsets[static_cast<std::size_t>(j)] = o;
        if (o != 0) anyOffset = true;
      }
      // Advanced before the loop can move on early, or the next polygon would read the attributes
      // of this one's edges.
      first += count;
      if (k != 0) continue;  // holes widen the z range only
      const auto own = polygon.Box();
      box = {own.X1, own.Y1, 0, own.X2, own.Y2, 0};
      if (!anyOffset) continue;
      if (count < kManyVertices || anyArc) {
        geom::THVNPolygon2d grown;
        std::vector<int> map;
        // If the outline cannot be offset, the polygon's own box set above remains.
        if (geom::THVNOffsetFunc2d::Offset(polygon, offsets, grown, map, false, true)) {
          const auto g = grown.Box();
          box = {g.X1, g.Y1, 0, g.X2, g.Y2, 0};
        }
      } else if (auto body = Build3DBody(true, 0); body && !body->IsEmpty()) {
        const auto& b = body->Box();
        box = {b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ};
        // The body's box already has the true elevations, so the ranges must not overwrite them,
        // nor is the body built again for a tipped ledge.
        fromBody = true;
      }
    }
    if (!fromBody) box.MinZ = zmin, box.MaxZ = zmax;
    // A kind-9 ledge under a sloped top tips with the top, a little beyond the reach the
    // edge ranges give (lower, and farther out at the downhill side): its body's box counts.
    bool tipped = false;
    for (int i = 0; !fromBody && IsSloped() && i < face->GetEdgeInfoCount(); ++i)
      tipped = tipped || KindOf(RaftEdge(face, i)) == 9;
    if (tipped)
      if (auto body = Build3DBody(true, 0); body && !body->IsEmpty()) {
        const auto& b = body->Box();
        box.MinX = std::min(box.MinX, b.MinX), box.MinY = std::min(box.MinY, b.MinY);
        box.MinZ = std::min(box.MinZ, b.MinZ), box.MaxX = std::max(box.MaxX, b.MaxX);
        box.MaxY = std::max(box.MaxY, b.MaxY), box.MaxZ = std::max(box.MaxZ, b.MaxZ);
      }
  }
  box.MinX -= kRaftBoxMargin, box.MinY -= kRaftBoxMargin;
  box.MaxX += kRaftBoxMargin, box.MaxY += kRaftBoxMargin;
  FBox = box;
}

// The cached solid below the raft depends on its outline and elevations, so it is dropped when
// this raft is rebuilt. A rebuild of another element leaves it alone.
void TMXTRaftFDEDO::RebuildSceneObject(TMXTElementDrawObj* edo) {
  if (edo == this || dynamic_cast<TMXTRaftFDEDO*>(edo) == this) FBelowRaft.reset();
  TMXTSlabBaseEDO::RebuildSceneObject(edo);
}

void TMXTRaftFDEDO::UpdateRelatedEDOs(const TMXTBox3d& oldBox, const TMXTBox3d& newBox) {
  TMXTSlabBaseEDO::UpdateRelatedEDOs(oldBox, newBox);
  UpdateSumpsInBox(oldBox, newBox);
}

// Both boxes are searched, so that rafts near the former place are refreshed as well as those near
// the new one. A raft found in both is taken once. Boxes that are unset or have no volume are
// passed over.
void TMXTRaftFDEDO::UpdateSumpsInBox(const TMXTBox3d& oldBox, const TMXTBox3d& newBox) {
  auto proper = [](const TMXTBox3d& b) {
    return !b.IsUnset() && b.MaxX > b.MinX && b.MaxY > b.MinY && b.MaxZ > b.MinZ;
  };
  std::vector<TMXTRaftFDEDO*> rafts;
  for (const TMXTBox3d* box : {&oldBox, &newBox}) {
    if (!proper(*box)) continue;
    for (TMXTElementDrawObj* edo : ElementsInBox(*this, *box))
      if (auto* raft = dynamic_cast<TMXTRaftFDEDO*>(edo);
          raft && std::find(rafts.begin(), rafts.end(), raft) == rafts.end())
        rafts.push_back(raft);
  }
  for (TMXTRaftFDEDO* raft : rafts) {
    for (int i = 0; i < raft->SubEDOCount(); ++i)
      if (TMXTElementDrawObj* sub = raft->GetSubEDO(i);
          sub && !sub->IsDeleted() && sub->GetElementTypeID() == kSumpType)
        sub->ResetSceneObjects();
    // This raft is the one being updated, so it is not reset from within its own update; its sumps
    // are.
    if (raft != this) raft->ResetSceneObjects();
  }
}

// The prism is made on first use and kept until RebuildSceneObject drops it. The raft owns it, so
// callers must not hold the pointer across a rebuild. With the lower face at -2000 it spans from
// -102000 to -2000.
const geom::THVNPolyhedron3d* TMXTRaftFDEDO::GetBelowRaftSolid() {
  if (FBelowRaft) return FBelowRaft.get();
  auto outline = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(outline.get())) return nullptr;
  const double z = GetLowerFaceElev();
  FBelowRaft = OwnSolid(geom::MakePrism(*outline, z - kBelowDepth, kBelowDepth, true));
  return FBelowRaft.get();
}

bool TMXTRaftFDEDO::CheckOwnParent(TMXTCheckEDOErrList* errors) {
  TMXTFaceShape* face = GetFaceShape();
  if (!face) return true;
  for (int i = 0; i < face->GetEdgeInfoCount(); ++i) {
    const IRaftFDEdgeInfo* info = RaftEdge(face, i);
    const int kind = KindOf(info);
    // Kinds above 3 have no rule about the thickness. The check stops at the first edge that
    // breaks one, so a raft reports one such error at a time.
    if (kind < 0 || kind > 3 || MXTRaftEdges::ThicknessOk(kind, info->GetValues(), FThickness))
      continue;
    MXTEDOCommon::AddEDOError(errors, kMsgRaftSlopeThickness, this);
    return false;
  }
  return true;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTRaftFDEDO::DeductSlabPartners(
    bool plain, std::unique_ptr<geom::THVNPolyhedron3d> body,
    const std::vector<TMXTElementDrawObj*>& partners, double) {
  return ApplyDeductions(plain, std::move(body), partners);
}

// Takes the volumes of other elements off the raft, in one of two ways. A raft with a slope or
// edge attributes has them subtracted from the body passed in. A plain level one is made anew from
// its outline, with slab holes cut in plan and the rest cut as one solid. Null means that a step
// failed, so a body returned here has had the deductions made.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTRaftFDEDO::ApplyDeductions(
    bool flag, std::unique_ptr<geom::THVNPolyhedron3d> body,
    const std::vector<TMXTElementDrawObj*>& elements) {
  if (!body || elements.empty()) return body;
  auto source = GetOutline2d();
  if (!MXTShapeFunc::IsValidMultiPolygon(source.get())) return body;
  auto outline = source->Clone();
  if (outline->GetItems(0).IsClockwise()) outline->GetItems(0).Reverse();
  // Only a level raft without edge attributes is a simple prism that its outline, bottom and
  // thickness describe in full.
  const bool rebuild = !IsSloped() && !HasEdgeSlopes();
  // A sump supplies a body meant for deduction, other model elements their calculation body. Null
  // for the remaining elements makes both branches pass over them.
  auto solidOf = [&](TMXTElementDrawObj* edo) -> std::unique_ptr<geom::THVNPolyhedron3d> {
    if (auto* sump = dynamic_cast<TMXTSumpEDO*>(edo)) return sump->BuildBodyForDeduction(false);
    auto* model = dynamic_cast<TMXTCustomModelEdo*>(edo);
    return model ? model->BuildCalcBody(true, false, FThickness) : nullptr;
  };
  if (!rebuild) {
    for (TMXTElementDrawObj* edo : elements) {
      auto part = solidOf(edo);
      if (part &&
          !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *part, geom::TBoolOp::Subtract))
        return nullptr;  // a deduction that cannot be made leaves no true body
    }
    return body;
  }
  std::unique_ptr<geom::THVNPolyhedron3d> cut;
  for (TMXTElementDrawObj* edo : elements) {
    if (edo->GetElementTypeID() == kRaftSlabHoleType) {
      auto hole = edo->GetShape() ? edo->GetShape()->GetOutline() : nullptr;
      if (hole && hole->GetCount() > 0) {
        bool ok = true;
        *outline =
            geom::THVNIntersectFunc2d::SubPolygon(*outline, *hole, nullptr, geom::kTolerance, &ok);
        // A hole that could not be cut right leaves no true plan of the raft.
        if (!ok) {
          ReportPlanCutFailure();
          return nullptr;
        }
      }
      // The hole is already out of the plan, so it must not go into the solid cut as well.
      continue;
    }
    auto part = solidOf(edo);
    if (!part) continue;
    if (!cut)
      cut = std::move(part);
    else if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(*cut, *part, geom::TBoolOp::Union))
      return nullptr;
  }
  // The body passed in is discarded here. When the holes leave nothing of the plan, the raft
  // becomes an empty body, not null, because nothing failed.
  body = OwnSolid(outline->GetCount() > 0 ? geom::MakePrism(*outline, FBottom, FThickness, flag)
                                          : geom::THVNPolyhedron3d());
  if (cut && !body->IsEmpty() &&
      !geom::THVNNewPolyBooleanOperator::BooleanOperate(*body, *cut, geom::TBoolOp::Subtract))
    return nullptr;
  return body;
}

void TMXTRaftFDEDO::UpdateRelatedElevRefs(std::int32_t floorID) {
  TMXTSlabBaseEDO::UpdateRelatedElevRefs(floorID);
  MXTFoundationElevRefs::RetargetStandingElements(*this, floorID);
}

// Rafts with the same first outline relate to each other unless both are sloped and differ in
// elevation. Elevations are not compared when one of the two is level or the other element is not
// a raft.
bool TMXTRaftFDEDO::GetRelation(TMXTElementDrawObj& other) {
  if (!MXTFoundationElements::SameFirstOutline(*this, other)) return false;
  auto* raft = dynamic_cast<TMXTRaftFDEDO*>(&other);
  if (!raft || !IsSloped() || !raft->IsSloped()) return true;
  TMXTFaceShape* a = GetFaceShape();
  TMXTFaceShape* b = raft->GetFaceShape();
  return std::fabs(a->GetBottomElev() - b->GetBottomElev()) <= kTol &&
         std::fabs(a->GetTopElev() - b->GetTopElev()) <= kTol;
}

// Zero stands for no mould, and BuildBrickMoldBodies then returns an empty list. A sloped raft has
// none, since BrickMoldRings makes prisms with a level top and bottom.
std::int32_t TMXTRaftFDEDO::GetBrickMoldThickness() const {
  if (FBrickMoldThickness <= 0 || IsSloped()) return 0;
  return MXTEDOCommon::IsBrickMoldThicknessVisible(*this) ? FBrickMoldThickness : 0;
}

TPolyhedronList TMXTRaftFDEDO::BuildBrickMoldBodies(bool flag) {
  const std::int32_t thickness = GetBrickMoldThickness();
  auto outline = GetOutline2d();
  if (thickness == 0 || !MXTShapeFunc::IsValidMultiPolygon(outline.get())) return {};
  return MXTRaftElements::BrickMoldRings(*outline, thickness, FBottom, FThickness, flag);
}

namespace MXTRaftElements {

// Gives one ring per polygon, in the outline's order. The outer polygon's ring lies outside it and
// a hole's ring inside the hole. With a thickness of 240, a raft of 10000 by 8000 gets a ring out
// to 10480 by 8480, and a hole of 2000 by 1000 one in to 1520 by 520.
TPolyhedronList BrickMoldRings(const geom::THVNMultiPolygon2d& outline, double thickness,
                               double bottom, double height, bool flag) {
  TPolyhedronList result;
  for (int i = 0; i < outline.GetCount(); ++i) {
    const geom::THVNPolygon2d& polygon = outline.GetItems(i);
    // The mould lies against the concrete on the side away from it.
    const double d = i == 0 ? thickness : -thickness;
    std::vector<double> distances(static_cast<std::size_t>(polygon.GetEdgeCount()), d);
    geom::THVNPolygon2d moved;
    std::vector<int> map;
    if (!geom::THVNOffsetFunc2d::Offset(polygon, distances, moved, map, false, true)) {
      // An empty body holds the place of a polygon that cannot be offset, so that list positions
      // still match polygon numbers.
      result.push_back(std::make_unique<geom::THVNPolyhedron3d>());
      continue;
    }
    geom::THVNPolygon2d outer = i == 0 ? std::move(moved) : polygon;
    geom::THVNPolygon2d inner = i == 0 ? polygon : std::move(moved);
    // A ring needs its outer polygon counter-clockwise and its inner one clockwise, whichever way
    // the outline was drawn.
    if (outer.IsClockwise()) outer.Reverse();
    if (!inner.IsClockwise()) inner.Reverse();
    geom::THVNMultiPolygon2d ring;
    ring.Add(outer);
    ring.Add(inner);
    result.push_back(OwnSolid(geom::MakePrism(ring, bottom, height, flag)));
  }
  return result;
}

void RegisterRaftClasses() {
  MXTElementDrawObj::RegisterEDOClass(MXTElementDrawObj::EDOClassOf<TMXTRaftFDEDO>("TMXTRaftFDEDO"),
                                      kRaftFDType);
}

}  // namespace MXTRaftElements

}  // namespace mxt
