/*
 * Builds earthwork bodies that stand on a plane, end level at FTopElev and have side slopes set by
 * one factor per outline edge. BuildMulti passes each outline to BuildPolygon, then merges the
 * bodies by union and subtraction. For a sloped body, TMXTSlopeEarthOffsetPolygon moves the edges
 * to where their slopes meet the top, and its edge map ties top edges to bottom edges for the
 * loft. If a loft fails, other constructions are tried in turn. CheckBelowTop must run before
 * MirroredHole, which reads the FBottomMinZ it leaves behind.
 */
#include "model/elements/earthwork_solids.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <numeric>

#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_shell.h"
#include "model/elements/element_helpers.h"

namespace mxt {

namespace {

// Spacing of the arc samples, in degrees.
constexpr double kStepDeg = 21;
constexpr double kEarthSolidDeg = geom::kPi / 180;

// Height of the plane at p. If ZAt reports failure, the Z of the plane's own point is used, so the
// caller still gets a number.
double PlaneZ(const geom::THVNPlane3d& plane, const geom::THVNVector2d& p) {
  double z = 0;
  return plane.ZAt(p.X, p.Y, z) ? z : plane.Point().Z;
}

}  // namespace

// ---- offset polygon ----

double TMXTSlopeEarthOffsetPolygon::OffsetDistance(const geom::THVNVector2d& point,
                                                   double factor) const {
  // The factor is horizontal run per unit of height: with the top at 3000, the plane at 1000 and a
  // factor of 0.5, the distance is 1000. Its sign flips where the plane lies above the top.
  return (FTopElev - PlaneZ(FPlane, point)) * factor;
}

// Offsets the polygon, then checks the straight edges of the result against the distance their
// slopes call for. edgeMap[t] is the source edge of result edge t. One misplaced edge rejects the
// whole offset and empties both outputs.
bool TMXTSlopeEarthOffsetPolygon::OffsetToTop(const geom::THVNPolygon2d& polygon,
                                              const std::vector<double>& factors,
                                              geom::THVNPolygon2d& result,
                                              std::vector<int>& edgeMap) {
  if (!Offset(polygon, factors, result, edgeMap, false, true)) return false;
  const int n = polygon.Count();
  for (int t = 0; t < result.Count() && t < static_cast<int>(edgeMap.size()); ++t) {
    const int s = edgeMap[static_cast<std::size_t>(t)];
    if (s < 0 || s >= n || polygon.Vertex(s).IsArc()) continue;
    const geom::THVNVector2d a = polygon.Point(s), b = polygon.Point(s + 1);
    const geom::THVNVector2d dir = b - a;
    const double len2 = dir.InnerProduct(dir);
    if (len2 <= kTol * kTol) continue;
    const double factor = static_cast<std::size_t>(s) < factors.size() ? factors[s] : 0;
    // A point of the offset edge lies, across the edge, at the distance that runs linearly
    // from the start's to the end's.
    const geom::THVNVector2d mid = result.GetEdge(t)->MiddlePt();
    // Position of the midpoint along the source edge, 0 at its start and 1 at its end. Trimming by
    // the neighbours may push it outside that range, where the linear rule still holds.
    const double u = (mid - a).InnerProduct(dir) / len2;
    // Outward is the right side of a counter-clockwise polygon's edges.
    const double across =
        (polygon.IsClockwise() ? -1 : 1) * (mid - a).CrossProduct(dir) / std::sqrt(len2);
    const double expected = (1 - u) * OffsetDistance(a, factor) + u * OffsetDistance(b, factor);
    // The tolerance is 10 kTol for distances up to 1000 and grows in proportion beyond, so at 5000
    // it is 50 kTol.
    if (std::fabs(across - expected) > 10 * kTol * std::max(1.0, std::fabs(expected) / 1000)) {
      result.Clear();
      edgeMap.clear();
      return false;
    }
  }
  return true;
}

// A remainder is merged into the last interval instead of forming a short one: 90 degrees gives 0,
// 21, 42, 63, 90, and 84, four whole steps, gives 0, 21, 42, 63, 84. A sweep below one step gives
// only the sweep itself.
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

// Moves a point of an arc along its radius by the slope's run at that point. A positive factor
// moves it to the right of travel, which is away from the centre on a counter-clockwise arc and
// towards it on a clockwise one; a negative factor swaps the two.
geom::THVNVector2d TMXTSlopeEarthOffsetPolygon::MoveArcSample(const geom::THVNVector2d& centre,
                                                              const geom::THVNVector2d& q,
                                                              double factor, bool clockwise) const {
  const double height = FTopElev - PlaneZ(FPlane, q);
  // Where the plane reaches or passes the top there is no slope left to run, so the point stays.
  if (height <= kTol) return q;
  const double run = height * std::fabs(factor);
  const bool away = (factor < 0) == clockwise;
  geom::THVNVector2d dir = q - centre;
  const double len = dir.Length();
  if (len <= kTol) return q;
  dir = dir * (1 / len);
  return away ? q + dir * run : q - dir * run;
}

// On a tilted plane each sample moves by a different distance, so one circle no longer fits the
// moved arc. A chain of arcs through the moved samples replaces it; neighbouring pieces share a
// sample, which keeps the chain free of gaps.
std::vector<std::unique_ptr<geom::THVNCustomLine2d>> TMXTSlopeEarthOffsetPolygon::OffsetArcEdge(
    const geom::THVNArc2d& arc, double factor) const {
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> pieces;
  const bool cw = arc.Clockwise();
  const geom::THVNVector2d c = arc.CenterPt();
  const double r = arc.Radius();
  const double sense = cw ? -1 : 1;
  const double a0 = (arc.StartPt() - c).Angle();
  const double sweep = arc.SweepAngle() / kEarthSolidDeg;
  const std::vector<double> angles = ArcSampleAngles(sweep);
  // A single sample bounds no piece, so the list stays empty.
  if (angles.size() < 2) return pieces;
  auto at = [&](double deg) {
    // Degrees count along the direction of travel, so negative values lie before the start
    // whichever way the arc turns.
    const double a = a0 + sense * deg * kEarthSolidDeg;
    return c + geom::THVNVector2d(std::cos(a), std::sin(a)) * r;
  };
  // Moved samples, with two more on the circle beyond each end to steady the tangents.
  std::vector<geom::THVNVector2d> pts;
  for (double deg : {-6.0, -3.0}) pts.push_back(MoveArcSample(c, at(deg), factor, cw));
  for (std::size_t i = 0; i < angles.size(); ++i) {
    // The arc's own end points are used here, which keeps the rounding of cosine and sine out of
    // the joints with neighbouring edges.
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
    // Sample a is pts[a + 2], so d[a + 1] arrives at it and d[a + 2] leaves it. w1 measures the
    // turning before the sample and w2 the turning after, and the chord on the calmer side weighs
    // more: w1 = 1 and w2 = 3 give t = 0.25, so the arriving chord counts 0.75.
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
    // The piece's centre is where the normals at its two ends cross. Nearly parallel normals have
    // no usable crossing, and the source arc's centre is kept.
    if (std::fabs(den) > 1e-12) x = p + np * ((q - p).CrossProduct(nq) / den);
    // The crossing need not be equally far from both ends, so the radius is the mean of the two
    // distances.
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
  // Without a slope the edge does not move. Cloning it also keeps an arc whole instead of
  // splitting it into pieces.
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
  // An edge this short has no reliable direction; it adds no segment and still counts as handled.
  if (len <= kTol) return true;
  const geom::THVNVector2d right(dir.Y / len, -dir.X / len);
  geom::THVNPolygonOffsetSeg2d seg;
  // Each end moves by its own distance, so on a tilted plane the result is not parallel to its
  // source. For an edge along +X, right is (0, -1), and distances of 100 and 200 lower the ends by
  // 100 and 200 in Y.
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
    // With no bottom surface the lowest level becomes the top, so a prism raised from minZ has
    // zero height.
    minZ = FBottomMinZ = FTopElev;
    return false;
  }
  // Overwritten on each call: FBottomMinZ describes the outline checked last, not the whole set.
  minZ = FBottomMinZ = shell.Box().MinZ;
  return FTopElev >= shell.Box().MaxZ - kTol;
}

void TMXTSlopeEarthPolyBuilder::SetFaceIndices(geom::THVNPolyhedron3d& body) const {
  body.ResetFaceIndex(geom::THVNPlane3d({0, 0, FTopElev}, {0, 0, 1}), 2);
  // The normal is reversed because the body's underside faces away from the body.
  geom::THVNPlane3d bottom(FPlane.Point(), -FPlane.Normal());
  body.ResetFaceIndex(bottom, 1);
}

// Fallback for a hole: a prism built upwards from the top level with the offsets negated, then
// mirrored to hang below it. Returns null and leaves failed untouched if no usable volume results.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlopeEarthPolyBuilder::MirroredHole(
    const geom::THVNPolygon2d& polygon, const std::vector<double>& factors, bool& failed) const {
  // The extra 10 carries the body past the lowest bottom point. With the top at 3000 and the
  // lowest point at 1000, h is 2010, and a factor of 0.5 gives an offset of -1005.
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

// Finds by bisection the highest level at which the island's offset is still clean and lofts only
// up to there. This relies on the offset staying clean below any level where it is clean.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlopeEarthPolyBuilder::ClosingHole(
    const geom::THVNPolygon2d& polygon, const std::vector<double>& factors) const {
  geom::THVNMultiPolygon2d single;
  single.Add(polygon);
  const geom::THVNPolyhedronShell3d shell(single, FPlane);
  if (shell.IsEmpty()) return nullptr;
  // Between the island's highest bottom point and the top, down to a hundredth of a
  // millimetre: the part above the level found is smaller than any quantity shows.
  double low = shell.Box().MaxZ, high = FTopElev, level = 0;
  geom::THVNPolygon2d top;
  std::vector<int> edgeMap;
  bool found = false;
  // A gap of 2000 takes 18 halvings to fall below 0.01. If the bottom already reaches the top, the
  // loop does not run and the result is null.
  for (int step = 0; step < 64 && high - low > 0.01; ++step) {
    const double mid = (low + high) / 2;
    TMXTSlopeEarthOffsetPolygon offset(FPlane, mid);
    geom::THVNPolygon2d candidate;
    std::vector<int> map;
    if (offset.OffsetToTop(polygon, factors, candidate, map) &&
        IsHoleOffsetClean(polygon, candidate, map)) {
      // The level, outline and map are stored together, since the loft needs all three from the
      // same clean step.
      low = level = mid;
      top = std::move(candidate);
      edgeMap = std::move(map);
      found = true;
    } else {
      high = mid;
    }
  }
  if (!found) return nullptr;
  auto body = std::make_unique<geom::THVNPolyhedron3d>(
      geom::MakeLoft(FPlane, level, polygon, top, edgeMap, true));
  return body->GetVolume() > kTol ? std::move(body) : nullptr;
}

// Expects failed to be true on entry and clears it only along with a usable body. An outer outline
// tries the drawn bottom, then a repaired one; a hole can also fall back to MirroredHole.
std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlopeEarthPolyBuilder::BuildPolygonInner(
    const geom::THVNPolygon2d& polygon, const std::vector<double>& factors, bool isHole,
    bool& failed) {
  TMXTSlopeEarthOffsetPolygon offset(FPlane, FTopElev);
  geom::THVNPolygon2d top;
  std::vector<int> edgeMap;
  const bool offsetDone = offset.OffsetToTop(polygon, factors, top, edgeMap);
  // A hole goes on without an offset: a rejected one left no mapped edges, so the check below
  // sends it to the fallbacks.
  if (!offsetDone && !isHole) return nullptr;
  // An island whose top has turned over (or is gone) would give a loft through itself: its
  // slopes close below the top.
  if (isHole && !IsHoleOffsetClean(polygon, top, edgeMap)) {
    if (auto closing = ClosingHole(polygon, factors)) {
      failed = false;
      return closing;
    }
    return MirroredHole(polygon, factors, failed);
  }
  auto loft = [&](const geom::THVNPolygon2d& bottom, const std::vector<int>& map) {
    auto body = std::make_unique<geom::THVNPolyhedron3d>(
        geom::MakeLoft(FPlane, FTopElev, bottom, top, map, true));
    return body->GetVolume() > kTol ? std::move(body) : nullptr;
  };
  // The drawn bottom first: the loft closes the edges that vanish on the way up, so the
  // floor stays as drawn (and a level bottom gives the body the flat-bottom path gives).
  auto body = loft(polygon, edgeMap);
  if (!body) {
    // The repair works on copies, because it drops vertices and renumbers the map.
    geom::THVNPolygon2d repaired = polygon;
    std::vector<int> map = edgeMap;
    RepairBottomPolygon(repaired, map);
    body = loft(repaired, map);
  }
  if (body) {
    failed = false;
    return body;
  }
  return isHole ? MirroredHole(polygon, factors, failed) : nullptr;
}

namespace {

// The vertex that starts an edge running from start to end along the edge's own curve (an
// arc keeps its circle and sense; its kind follows the new sweep).
geom::THVNVertex2d Retarget(const geom::THVNVertex2d& vertex, const geom::THVNCustomLine2d& edge,
                            const geom::THVNVector2d& start, const geom::THVNVector2d& end) {
  geom::THVNVertex2d result = vertex;
  result.Pt = start;
  // A straight edge needs only its new start, since its end is the next vertex's point. An arc
  // stores its kind, which a shorter or longer sweep can change.
  if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(&edge);
      arc && vertex.IsArc() && arc->IsValidateArc()) {
    result.ArcType =
        geom::THVNArc2d::FromCenter(arc->CenterPt(), start, end, !arc->Clockwise()).Kind();
  }
  return result;
}

// Joins edges i and j of the polygon where their curves meet, dropping the edges between
// them; removedBefore counts the vertices dropped below i. False when the curves never meet.
bool JoinEdges(geom::THVNPolygon2d& polygon, std::vector<int>& edgeMap, int i, int j,
               int& removedBefore) {
  const int n = polygon.Count();
  const auto ei = polygon.GetEdge(i), ej = polygon.GetEdge(j);
  // The midpoint of the gap between the two edges is passed along to indicate which meeting point
  // is wanted when the curves have several.
  const auto p = geom::THVNPositionFunc2d::ConnectPoint(
      *ei, *ej, ei->EndPt().MiddlePoint(ej->StartPt()), kTol);
  if (!p) return false;
  std::vector<int> removed;
  // Walks cyclically, so a run of dropped edges may pass the last index: with n = 6, i = 4 and j =
  // 1 it collects 5 and 0, and removedBefore becomes 1.
  for (int v = (i + 1) % n; v != j; v = (v + 1) % n) removed.push_back(v);
  polygon.Vertex(i) = Retarget(polygon.Vertex(i), *ei, ei->StartPt(), *p);
  polygon.Vertex(j) = Retarget(polygon.Vertex(j), *ej, *p, ej->EndPt());
  // An edge trimmed to a point goes too.
  if (p->IsEqualTo(ej->EndPt(), kTol)) removed.push_back(j);
  if (p->IsEqualTo(ei->StartPt(), kTol)) removed.push_back(i);
  // Highest index first, so that an erasure does not shift the ones still to come. Dropping 4 and
  // then 2 turns the map {1, 2, 3, 4, 5} into {1, -1, 2, -1, 3}.
  std::sort(removed.begin(), removed.end(), std::greater<int>());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  removedBefore =
      static_cast<int>(std::count_if(removed.begin(), removed.end(), [i](int v) { return v < i; }));
  auto& vertices = polygon.Vertices();
  for (int v : removed) {
    vertices.erase(vertices.begin() + v);
    for (int& e : edgeMap) e = e == v ? -1 : e > v ? e - 1 : e;
  }
  return true;
}

}  // namespace

// Removes bottom edges that no top edge maps to, by extending or trimming the surviving edges
// around them until they meet. With edges 0 to 4 and 2 vanished, 1 and 3 are joined and the map
// {0, 1, 3, 4} becomes {0, 1, 2, 3}.
void TMXTSlopeEarthPolyBuilder::RepairBottomPolygon(geom::THVNPolygon2d& polygon,
                                                    std::vector<int>& edgeMap) {
  for (int k = polygon.Count() - 1; k >= 0; --k) {
    // Rebuilt on each pass because JoinEdges renumbers the map.
    std::vector<int> survivors;
    for (int e : edgeMap)
      if (e >= 0 && e < polygon.Count()) survivors.push_back(e);
    std::sort(survivors.begin(), survivors.end());
    survivors.erase(std::unique(survivors.begin(), survivors.end()), survivors.end());
    if (survivors.size() < 2) return;
    if (k >= polygon.Count() || std::binary_search(survivors.begin(), survivors.end(), k)) continue;
    // The surviving edges on either side of k, cyclically.
    const auto after = std::upper_bound(survivors.begin(), survivors.end(), k);
    const int next = after == survivors.end() ? survivors.front() : *after;
    const int prev = after == survivors.begin() ? survivors.back() : *(after - 1);
    int removedBefore = 0;
    if (!JoinEdges(polygon, edgeMap, prev, next, removedBefore)) continue;
    // Go on below prev, wherever the removals have moved it.
    k = prev - removedBefore;
  }
}

// Tests for a turned-over top with one probe, from the middle of the longest mapped bottom edge to
// the middle of its top edge. If the sides of a square 10 wide each moved in by 7, the probe would
// run from 0 to 7 and cross the opposite side, now at 3. No mapped edge means not clean.
bool TMXTSlopeEarthPolyBuilder::IsHoleOffsetClean(const geom::THVNPolygon2d& polygon,
                                                  const geom::THVNPolygon2d& top,
                                                  const std::vector<int>& edgeMap) {
  int source = -1, target = -1;
  double longest = -1;
  for (std::size_t t = 0; t < edgeMap.size() && static_cast<int>(t) < top.Count(); ++t) {
    const int s = edgeMap[t];
    if (s < 0 || s >= polygon.Count()) continue;
    const double length = polygon.GetEdge(s)->Length();
    if (length > longest + kTol) {
      longest = length;
      source = s;
      target = static_cast<int>(t);
    }
  }
  if (source < 0) return false;
  const geom::THVNLine2d probe(polygon.GetEdge(source)->MiddlePt(),
                               top.GetEdge(target)->MiddlePt());
  if (probe.Length() <= kTol) return true;
  // The probe starts and ends on its own two edges, so those are left out of the test.
  auto crosses = [&](const geom::THVNPolygon2d& outline, int own) {
    geom::THVNVector2d p1, p2;
    for (int e = 0; e < outline.Count(); ++e)
      if (e != own && geom::THVNIntersectFunc2d::Intersect(probe, *outline.GetEdge(e), kTol, p1,
                                                           p2) != geom::TIntersectResult::None)
        return true;
    return false;
  };
  return !crosses(top, target) && !crosses(polygon, source);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTSlopeEarthPolyBuilder::BuildPolygon(
    const geom::THVNPolygon2d& polygon, const std::vector<double>& factors, bool isHole, bool flag,
    bool& failed) {
  // Stays true unless BuildPolygonInner delivers a body, so the plain prism below also counts as a
  // failure.
  failed = true;
  double minZ = 0;
  geom::THVNMultiPolygon2d single;
  single.Add(polygon);
  // Called for holes too, although they ignore the answer, because it sets the FBottomMinZ that
  // MirroredHole needs.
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

// The factors of all outlines follow one another in a single list, one per edge. A body can come
// back with failed set, when some part was skipped or a boolean did not succeed.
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
    // Edges beyond the end of the factor list keep 0 and so get vertical sides.
    for (std::size_t i = 0; i < n && first + i < factors.size(); ++i) slice[i] = factors[first + i];
    first += n;
    const bool hole = outlines.IsHoleAt(k);
    if (hole) {
      // Run round the island the other way; its slopes then face inward.
      polygon.Reverse();
      std::reverse(slice.begin(), slice.end());
      // Reversed vertices v3, v2, v1, v0 give the edges in the order 2, 1, 0, 3. Reversing the
      // factors gives 3, 2, 1, 0, and moving the first to the end matches them up again.
      if (n > 1) std::rotate(slice.begin(), slice.begin() + 1, slice.end());
      for (double& f : slice) f = -f;
    }
    bool partFailed = true;
    auto body = BuildPolygon(polygon, slice, hole, flag, partFailed);
    failed = failed || partFailed;
    // A failed part is left out even if it has a body, such as the vertical prism.
    if (partFailed || !body) continue;
    parts.push_back({std::move(body), 0, hole});
    parts.back().Volume = parts.back().Body->GetVolume();
  }
  // Largest first, so a small outline standing inside a hole is added after the hole has been cut
  // and is not removed with it. Equal volumes keep their outline order.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const TPart& a, const TPart& b) { return a.Volume > b.Volume; });
  std::unique_ptr<geom::THVNPolyhedron3d> result;
  for (auto& part : parts) {
    if (!result) {
      // A hole sorted ahead of the first solid has nothing to cut.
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
  // Done after the last boolean, so that the faces of the finished body are the ones numbered.
  SetFaceIndices(*result);
  return result;
}

}  // namespace mxt
