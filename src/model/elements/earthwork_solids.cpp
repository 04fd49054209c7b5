#include "model/elements/earthwork_solids.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>

#include "geom/curve.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_shell.h"

namespace mxt {

namespace {

constexpr double kTol = geom::kTolerance;
constexpr double kStepDeg = 21;
constexpr double kDeg = geom::kPi / 180;

double PlaneZ(const geom::THVNPlane3d& plane, const geom::THVNVector2d& p) {
  double z = 0;
  return plane.ZAt(p.X, p.Y, z) ? z : plane.Point().Z;
}

}  // namespace

// ---- offset polygon ----

double TMXTSlopeEarthOffsetPolygon::OffsetDistance(const geom::THVNVector2d& point,
                                                   double factor) const {
  return (FTopElev - PlaneZ(FPlane, point)) * factor;
}

std::vector<double> TMXTSlopeEarthOffsetPolygon::ArcSampleAngles(double sweep) {
  const double steps = sweep / kStepDeg;
  // A sweep that is a whole number of steps ends on its last sample.
  const bool whole = std::fabs(steps - std::round(steps)) <= kTol;
  const int inner =
      whole ? static_cast<int>(std::round(steps)) - 1 : static_cast<int>(std::floor(steps)) - 1;
  std::vector<double> angles;
  if (inner >= 0) {
    angles.push_back(0);
    for (int k = 1; k <= inner; ++k) angles.push_back(k * kStepDeg);
  }
  angles.push_back(sweep);
  return angles;
}

geom::THVNVector2d TMXTSlopeEarthOffsetPolygon::MoveArcSample(const geom::THVNVector2d& centre,
                                                              const geom::THVNVector2d& q,
                                                              double factor, bool clockwise) const {
  const double height = FTopElev - PlaneZ(FPlane, q);
  if (height <= kTol) return q;
  const double run = height * std::fabs(factor);
  const bool away = (factor < 0) == clockwise;
  geom::THVNVector2d dir = q - centre;
  const double len = dir.Length();
  if (len <= kTol) return q;
  dir = dir * (1 / len);
  return away ? q + dir * run : q - dir * run;
}

std::vector<std::unique_ptr<geom::THVNCustomLine2d>> TMXTSlopeEarthOffsetPolygon::OffsetArcEdge(
    const geom::THVNArc2d& arc, double factor) const {
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> pieces;
  const bool cw = arc.Clockwise();
  const geom::THVNVector2d c = arc.CenterPt();
  const double r = arc.Radius();
  const double sense = cw ? -1 : 1;
  const double a0 = (arc.StartPt() - c).Angle();
  const double sweep = arc.SweepAngle() / kDeg;
  const std::vector<double> angles = ArcSampleAngles(sweep);
  if (angles.size() < 2) return pieces;
  auto at = [&](double deg) {
    const double a = a0 + sense * deg * kDeg;
    return c + geom::THVNVector2d(std::cos(a), std::sin(a)) * r;
  };
  // Moved samples, with two more on the circle beyond each end to steady the tangents.
  std::vector<geom::THVNVector2d> pts;
  for (double deg : {-6.0, -3.0}) pts.push_back(MoveArcSample(c, at(deg), factor, cw));
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const geom::THVNVector2d q = i == 0                   ? arc.StartPt()
                                 : i + 1 == angles.size() ? arc.EndPt()
                                                          : at(angles[i]);
    pts.push_back(MoveArcSample(c, q, factor, cw));
  }
  for (double deg : {3.0, 6.0}) pts.push_back(MoveArcSample(c, at(sweep + deg), factor, cw));
  std::vector<geom::THVNVector2d> d;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) d.push_back(pts[i + 1] - pts[i]);
  // The tangent at each sample weighs the chords around it (Akima).
  const std::size_t n = angles.size();
  std::vector<geom::THVNVector2d> tangents(n);
  for (std::size_t a = 0; a < n; ++a) {
    const double w1 = std::fabs(d[a].CrossProduct(d[a + 1]));
    const double w2 = std::fabs(d[a + 2].CrossProduct(d[a + 3]));
    const double t = w1 + w2 <= kTol ? 0.5 : w1 / (w1 + w2);
    geom::THVNVector2d v = d[a + 2] * t + d[a + 1] * (1 - t);
    const double len = v.Length();
    tangents[a] = len > 0 ? v * (1 / len) : v;
  }
  for (std::size_t a = 0; a + 1 < n; ++a) {
    const geom::THVNVector2d p = pts[a + 2], q = pts[a + 3];
    const geom::THVNVector2d np = tangents[a].RotateHalfPi(), nq = tangents[a + 1].RotateHalfPi();
    geom::THVNVector2d x = c;
    const double den = np.CrossProduct(nq);
    if (std::fabs(den) > 1e-12) x = p + np * ((q - p).CrossProduct(nq) / den);
    const double radius = (x.DistanceTo(p) + x.DistanceTo(q)) / 2;
    geom::THVNArc2d piece(p, radius, cw ? geom::THVNArcType::CW : geom::THVNArcType::CCW, q);
    if (piece.IsValidateArc())
      pieces.push_back(std::make_unique<geom::THVNArc2d>(piece));
    else
      pieces.push_back(std::make_unique<geom::THVNLine2d>(p, q));
  }
  return pieces;
}

bool TMXTSlopeEarthOffsetPolygon::CreateEdgeSegments(
    const geom::THVNCustomLine2d& edge, std::vector<geom::THVNPolygonOffsetSeg2d>& segments,
    double factor) {
  if (factor == 0) {
    geom::THVNPolygonOffsetSeg2d seg;
    seg.Curve = edge.Clone();
    seg.SourcePt = edge.EndPt();
    segments.push_back(std::move(seg));
    return true;
  }
  if (auto* arc = dynamic_cast<const geom::THVNArc2d*>(&edge)) {
    for (auto& piece : OffsetArcEdge(*arc, factor)) {
      geom::THVNPolygonOffsetSeg2d seg;
      // The source point: the arc's point nearest the piece's end, on the ray from its centre.
      const geom::THVNVector2d c = arc->CenterPt();
      geom::THVNVector2d dir = piece->EndPt() - c;
      const double len = dir.Length();
      seg.SourcePt = len > kTol ? c + dir * (arc->Radius() / len) : arc->EndPt();
      seg.Curve = std::move(piece);
      segments.push_back(std::move(seg));
    }
    return true;
  }
  // The edges come counter-clockwise: outward is the right side.
  const geom::THVNVector2d a = edge.StartPt(), b = edge.EndPt();
  geom::THVNVector2d dir = b - a;
  const double len = dir.Length();
  if (len <= kTol) return true;
  const geom::THVNVector2d right(dir.Y / len, -dir.X / len);
  geom::THVNPolygonOffsetSeg2d seg;
  seg.Curve = std::make_unique<geom::THVNLine2d>(a + right * OffsetDistance(a, factor),
                                                 b + right * OffsetDistance(b, factor));
  seg.SourcePt = b;
  segments.push_back(std::move(seg));
  return true;
}

// ---- body builder ----

bool TMXTSlopeEarthPolyBuilder::CheckBelowTop(const geom::THVNMultiPolygon2d& outline,
                                              double& minZ) {
  geom::THVNPolyhedronShell3d shell(outline, FPlane);
  if (shell.IsEmpty()) {
    minZ = FBottomMinZ = FTopElev;
    return false;
  }
  minZ = FBottomMinZ = shell.Box().MinZ;
  return FTopElev >= shell.Box().MaxZ - kTol;
}

void TMXTSlopeEarthPolyBuilder::SetFaceIndices(geom::THVNPolyhedron3d& body) const {
  body.ResetFaceIndex(geom::THVNPlane3d({0, 0, FTopElev}, {0, 0, 1}), 2);
  geom::THVNPlane3d bottom(FPlane.Point(), -FPlane.Normal());
  body.ResetFaceIndex(bottom, 1);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlopeEarthPolyBuilder::BuildPolygonInner(
    const geom::THVNPolygon2d& polygon, const std::vector<double>& factors, bool isHole,
    bool& failed) {
  TMXTSlopeEarthOffsetPolygon offset(FPlane, FTopElev);
  geom::THVNPolygon2d top;
  std::vector<int> edgeMap;
  const bool offsetDone = offset.Offset(polygon, factors, top, edgeMap, false, true);
  if (offsetDone) {
    auto body = std::make_unique<geom::THVNPolyhedron3d>(
        geom::MakeLoft(FPlane, FTopElev, polygon, top, edgeMap, true));
    if (body->GetVolume() > kTol) {
      failed = false;
      return body;
    }
  }
  if (!isHole) return nullptr;
  // An island whose top cannot be made: its sides as seen from the top down, reaching below
  // the lowest bottom point.
  const double h = FTopElev - FBottomMinZ + 10;
  std::vector<double> offsets(factors.size());
  for (std::size_t i = 0; i < factors.size(); ++i) offsets[i] = -factors[i] * h;
  bool prismFailed = false;
  auto body = std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakeOffsetPrism(polygon, FTopElev, h, offsets, true, prismFailed));
  if (prismFailed || body->GetVolume() <= kTol) return nullptr;
  body->MirrorZ(FTopElev);
  failed = false;
  return body;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlopeEarthPolyBuilder::BuildPolygon(
    const geom::THVNPolygon2d& polygon, const std::vector<double>& factors, bool isHole, bool flag,
    bool& failed) {
  failed = true;
  double minZ = 0;
  geom::THVNMultiPolygon2d single;
  single.Add(polygon);
  const bool below = CheckBelowTop(single, minZ);
  if (!isHole && !below)
    return std::make_unique<geom::THVNPolyhedron3d>(
        geom::MakePrism(polygon, minZ, FTopElev - minZ, flag));
  try {
    return BuildPolygonInner(polygon, factors, isHole, failed);
  } catch (const std::exception&) {
    // Counted as a failure, so that the callers fall back to a body they can build.
    failed = true;
    return std::make_unique<geom::THVNPolyhedron3d>();
  }
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlopeEarthPolyBuilder::BuildMulti(
    const geom::THVNMultiPolygon2d& outlines, const std::vector<double>& factors, bool flag,
    bool& failed) {
  double minZ = 0;
  if (!CheckBelowTop(outlines, minZ)) {
    failed = true;
    return std::make_unique<geom::THVNPolyhedron3d>(
        geom::MakePrism(outlines, minZ, FTopElev - minZ, flag));
  }
  failed = false;
  struct TPart {
    std::unique_ptr<geom::THVNPolyhedron3d> Body;
    double Volume = 0;
    bool Hole = false;
  };
  std::vector<TPart> parts;
  std::size_t first = 0;
  for (int k = 0; k < outlines.GetCount(); ++k) {
    geom::THVNPolygon2d polygon = outlines.GetItems(k);
    const std::size_t n = static_cast<std::size_t>(polygon.Count());
    std::vector<double> slice(n, 0);
    for (std::size_t i = 0; i < n && first + i < factors.size(); ++i) slice[i] = factors[first + i];
    first += n;
    const bool hole = outlines.IsHoleAt(k);
    if (hole) {
      // Run round the island the other way; its slopes then face inward.
      polygon.Reverse();
      std::reverse(slice.begin(), slice.end());
      if (n > 1) std::rotate(slice.begin(), slice.begin() + 1, slice.end());
      for (double& f : slice) f = -f;
    }
    bool partFailed = true;
    auto body = BuildPolygon(polygon, slice, hole, flag, partFailed);
    failed = failed || partFailed;
    if (partFailed || !body) continue;
    parts.push_back({std::move(body), 0, hole});
    parts.back().Volume = parts.back().Body->GetVolume();
  }
  std::stable_sort(parts.begin(), parts.end(),
                   [](const TPart& a, const TPart& b) { return a.Volume > b.Volume; });
  std::unique_ptr<geom::THVNPolyhedron3d> result;
  for (auto& part : parts) {
    if (!result) {
      if (part.Hole) continue;
      result = std::move(part.Body);
      continue;
    }
    if (!geom::THVNNewPolyBooleanOperator::BooleanOperate(
            *result, *part.Body, part.Hole ? geom::TBoolOp::Subtract : geom::TBoolOp::Union, 1))
      failed = true;
  }
  if (!result) {
    failed = true;
    return std::make_unique<geom::THVNPolyhedron3d>();
  }
  SetFaceIndices(*result);
  return result;
}

}  // namespace mxt
