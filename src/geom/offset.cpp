#include "geom/offset.h"

#include <algorithm>
#include <cmath>

#include "geom/impl/box_pairs.h"
#include "geom/impl/clip_engine.h"
#include "geom/intersect.h"
#include "geom/position.h"

namespace geom {

using detail::TSeg;

namespace {

// A mitre farther from its corner than this many offset distances is replaced by an edge.
constexpr double kMitreLimit = 50.0;

// Maps edge k of a polygon to its number in the reversed polygon (and back: the map is
// its own inverse).
int ReversedEdge(int k, int n) {
  return ((n - 2 - k) % n + n) % n;
}

// Whether every point of the inner edges lies at least `least` (less twice the tolerance)
// from every outer edge.
bool EdgesKeepApart(const std::vector<TSeg>& inner, const std::vector<TSeg>& outer, double least,
                    double tol) {
  std::vector<THVNBox2d> innerBoxes, outerBoxes;
  for (const TSeg& e : inner) innerBoxes.push_back(e.Box());
  for (const TSeg& e : outer) outerBoxes.push_back(e.Box());
  bool apart = true;
  detail::ForEachBoxPair2(innerBoxes, outerBoxes, least, [&](int i, int j) {
    if (apart && detail::Distance(inner[i], outer[j]) < least - 2 * tol) apart = false;
  });
  return apart;
}

std::vector<TSeg> EdgesOf(const THVNMultiPolygon2d& m) {
  std::vector<TSeg> edges;
  for (int i = 0; i < m.GetCount(); ++i) {
    std::vector<TSeg> e = m.GetItems(i).EdgeSegs();
    edges.insert(edges.end(), e.begin(), e.end());
  }
  return edges;
}

}  // namespace

bool THVNPolygonOffsetSeg2d::IsVanished(double tol) const {
  if (!Curve) return true;
  TSeg s = Curve->Seg();
  return s.LengthAt(TrimEnd) - s.LengthAt(TrimStart) <= tol;
}

bool THVNOffsetPolygon::CreateEdgeSegments(const THVNCustomLine2d& edge,
                                           std::vector<THVNPolygonOffsetSeg2d>& segments,
                                           double factor) {
  TSeg moved;
  if (!std::isfinite(factor) || !edge.Seg().Offset(factor, moved))
    return true;  // the edge vanishes
  THVNPolygonOffsetSeg2d seg;
  seg.Curve = MakeCurve(moved);
  seg.SourcePt = edge.EndPt();
  segments.push_back(std::move(seg));
  return true;
}

void THVNOffsetPolygon::ConnectSegments(THVNPolygonOffsetSeg2d& prev,
                                        THVNPolygonOffsetSeg2d& next) {
  prev.Connector.reset();
  TSeg a = prev.Curve->Seg(), b = next.Curve->Seg();
  double tol = FTol;
  if (a.B.DistanceTo(b.A) <= tol) {
    prev.TrimEnd = next.TrimStart = a.B.MiddlePoint(b.A);
    return;
  }
  const THVNVector2d& v = next.SourceStart;
  double ra = a.B.DistanceTo(v), rb = b.A.DistanceTo(v);
  THVNVector2d ref = a.B.MiddlePoint(b.A);
  detail::TSegHits h = detail::Intersect(a, b, tol, true, true);
  bool found = false;
  THVNVector2d j;
  if (h.Code != TIntersectResult::Overlap && h.Count > 0) {
    j = (h.Count == 1 || h.Pts[0].DistanceTo(ref) <= h.Pts[1].DistanceTo(ref)) ? h.Pts[0]
                                                                               : h.Pts[1];
    found = true;
  }
  // The corner opens when the pieces must grow to meet rather than be cut back.
  bool opens = !found || (a.LengthAt(j) > a.Length() && b.LengthAt(j) < 0);
  bool sameDistance = std::fabs(ra - rb) <= tol && ra > tol;
  bool ccwTurn = a.EndTangent().CrossProduct(b.StartTangent()) > 0;
  bool arcWanted = opens && sameDistance && FArcCorners;
  if (found && !arcWanted && j.DistanceTo(v) <= kMitreLimit * std::max({ra, rb, tol})) {
    prev.TrimEnd = next.TrimStart = j;
    return;
  }
  if (opens && sameDistance) {
    prev.Connector = MakeCurve(TSeg::ArcAbout(v, a.B, b.A, ccwTurn));
    prev.TrimEnd = a.B;
    next.TrimStart = b.A;
    return;
  }
  prev.Connector = std::make_unique<THVNLine2d>(a.B, b.A);
  prev.TrimEnd = a.B;
  next.TrimStart = b.A;
}

void THVNOffsetPolygon::RemoveVanishedSegments(std::vector<THVNPolygonOffsetSeg2d>& segments) {
  for (std::size_t guard = segments.size(); guard > 0 && segments.size() > 2; --guard) {
    int n = static_cast<int>(segments.size()), found = -1;
    for (int i = n - 1; i >= 0; --i)
      if (segments[i].IsVanished(FTol)) {
        found = i;
        break;
      }
    if (found < 0) return;
    segments.erase(segments.begin() + found);
    n = static_cast<int>(segments.size());
    int prev = (found - 1 + n) % n, next = found % n;
    ConnectSegments(segments[prev], segments[next]);
  }
}

bool THVNOffsetPolygon::Contains(const THVNPolygon2d& source, const std::vector<double>& factors,
                                 const THVNPolygon2d& result) const {
  bool outward = true, inward = true;
  for (double d : factors) outward &= d >= 0, inward &= d <= 0;
  if (!outward && !inward) return true;  // mixed: neither contains the other
  // Outward the result holds the source; inward it lies in it. Up to slivers of the
  // tolerance along the outline.
  bool ok = true;
  THVNMultiPolygon2d left =
      outward ? THVNIntersectFunc2d::SubPolygon(source, result, nullptr, FTol, &ok)
              : THVNIntersectFunc2d::SubPolygon(result, source, nullptr, FTol, &ok);
  double slack = 2 * FTol * (source.Perimeter() + result.Perimeter());
  if (!ok || left.Area() > slack) return false;
  // And the inner outline keeps at least the least distance from the outer one's edges:
  // every point of its edges, not only its corners (an inward edge may cut past a concave
  // corner of the source, bridging two parts the offset splits into).
  double least = -1;
  for (double d : factors)
    if (least < 0 || std::fabs(d) < least) least = std::fabs(d);
  const THVNPolygon2d& inner = outward ? source : result;
  const THVNPolygon2d& outer = outward ? result : source;
  return EdgesKeepApart(inner.EdgeSegs(), outer.EdgeSegs(), least, FTol);
}

bool THVNOffsetPolygon::BuildRing(const THVNPolygon2d& ccw, const std::vector<double>& factors,
                                  std::vector<TSeg>& edges, std::vector<int>& sources) {
  edges.clear();
  sources.clear();
  std::vector<THVNPolygonOffsetSeg2d> segs;
  for (int k = 0; k < ccw.Count(); ++k) {
    auto edge = ccw.GetEdge(k);
    if (edge->Length() <= FTol) continue;
    double f = k < static_cast<int>(factors.size()) ? factors[k] : 0.0;
    std::vector<THVNPolygonOffsetSeg2d> pieces;
    CreateEdgeSegments(*edge, pieces, f);
    for (auto& p : pieces) {
      if (!p.Curve) continue;
      p.SourceEdge = k;
      p.SourceStart = ccw.Point(k);
      p.TrimStart = p.Curve->StartPt();
      p.TrimEnd = p.Curve->EndPt();
      segs.push_back(std::move(p));
    }
  }
  if (segs.size() < 2) return false;
  for (std::size_t i = 0; i < segs.size(); ++i)
    ConnectSegments(segs[i], segs[(i + 1) % segs.size()]);
  RemoveVanishedSegments(segs);
  if (segs.size() < 2) return false;
  for (const auto& s : segs) {
    if (s.IsVanished(FTol)) return false;
    edges.push_back(s.Curve->Seg().WithEnds(s.TrimStart, s.TrimEnd));
    sources.push_back(s.SourceEdge);
    if (s.Connector) {
      edges.push_back(s.Connector->Seg());
      sources.push_back(-1);
    }
  }
  return true;
}

bool THVNOffsetPolygon::Offset(const THVNPolygon2d& polygon, const std::vector<double>& factors,
                               THVNPolygon2d& result, std::vector<int>& edgeMap, bool arcCorners,
                               bool cleanUp) {
  result.Clear();
  edgeMap.clear();
  FArcCorners = arcCorners;
  int n = polygon.Count();
  double area = polygon.Area();
  if (n < 2 || !std::isfinite(area) || std::fabs(area) <= FTol * FTol) return false;
  // Work counter-clockwise; a clockwise polygon is reversed and its factors follow.
  bool reversed = area < 0;
  THVNPolygon2d w = polygon;
  std::vector<double> f(n, 0.0);
  for (int k = 0; k < n; ++k) {
    int src = reversed ? ReversedEdge(k, n) : k;
    if (src < static_cast<int>(factors.size())) f[k] = factors[src];
  }
  if (reversed) w.Reverse();
  std::vector<TSeg> edges;
  std::vector<int> sources;
  bool built = BuildRing(w, f, edges, sources);
  if (built) {
    THVNPolygon2d raw = detail::PolygonOfSegs(edges);
    double rawArea = detail::AreaOfSegs(edges);
    if (rawArea > FTol * FTol &&
        THVNIntersectFunc2d::PolyValidState(raw, FTol) == TPolyValidState::Valid) {
      result = raw;
      edgeMap = sources;
    } else if (!cleanUp) {
      return false;
    } else {
      detail::TTaggedRing ring{edges, sources};
      bool ok = true;
      auto parts = detail::ClipRings({ring}, {}, detail::TClipOp::Union,
                                     detail::TClipFill::Positive, FTol, &ok);
      built = ok && !parts.empty();
      if (built) {
        result = detail::PolygonOfSegs(parts[0].Outer.Edges);
        edgeMap = parts[0].Outer.Tags;
      }
    }
  }
  bool good = built && Contains(w, f, result);
  // The region follows the corner rules only with one distance everywhere (with several,
  // strips of different widths meet otherwise than the rules trim them): only then does it
  // stand in for them.
  bool oneDistance = true;
  for (int k = 0; k < n; ++k)
    oneDistance = oneDistance && std::fabs(std::fabs(f[k]) - std::fabs(f[0])) <= FTol;
  if (!good && cleanUp && oneDistance)
    good = RegionOffset(w, f, result, edgeMap) && Contains(w, f, result);
  if (!good) {
    result.Clear();
    edgeMap.clear();
    return false;
  }
  if (reversed) {
    int m = result.Count();
    std::vector<int> map(m);
    for (int k = 0; k < m; ++k) {
      int src = edgeMap[ReversedEdge(k, m)];
      map[k] = src < 0 ? -1 : ReversedEdge(src, n);
    }
    result.Reverse();
    edgeMap = std::move(map);
  }
  return true;
}

namespace {

// A ring turned counter-clockwise (reversing keeps each edge's tag); empty when it encloses
// next to nothing.
detail::TTaggedRing CcwRing(std::vector<TSeg> edges, std::vector<int> tags, double tol) {
  detail::TTaggedRing r{std::move(edges), std::move(tags)};
  double area = detail::AreaOfSegs(r.Edges);
  if (std::fabs(area) <= tol * tol) return {};
  if (area < 0) {
    std::reverse(r.Edges.begin(), r.Edges.end());
    std::reverse(r.Tags.begin(), r.Tags.end());
    for (TSeg& e : r.Edges) e = e.Reversed();
  }
  return r;
}

// Joins neighbouring straight edges of one source that run on in one line.
void JoinRuns(std::vector<TSeg>& edges, std::vector<int>& tags, double tol) {
  for (bool changed = true; changed && edges.size() > 3;) {
    changed = false;
    int n = static_cast<int>(edges.size());
    for (int i = 0; i < n; ++i) {
      int p = (i + n - 1) % n;
      const TSeg &a = edges[p], &b = edges[i];
      if (a.Arc || b.Arc || tags[p] != tags[i]) continue;
      TSeg joined = TSeg::Line(a.A, b.B);
      if (joined.Length() <= tol || joined.Distance(a.B, false) > tol * 0.01) continue;
      edges[p] = joined;
      edges.erase(edges.begin() + i);
      tags.erase(tags.begin() + i);
      changed = true;
      break;
    }
  }
}

// One ring of a multipolygon made counter-clockwise, with what maps its edges back to the
// source's edge numbers; degenerate rings are left out.
struct TOrientedRing {
  THVNPolygon2d Ring;
  bool Hole = false;
  bool Reversed = false;
  int First = 0;
  int Count = 0;
  int Tag(int k) const { return k < 0 ? -1 : First + (Reversed ? ReversedEdge(k, Count) : k); }
};

std::vector<TOrientedRing> OrientedRings(const THVNMultiPolygon2d& polygon, double tol) {
  std::vector<TOrientedRing> rings;
  for (int i = 0; i < polygon.GetCount(); ++i) {
    const THVNPolygon2d& p = polygon.GetItems(i);
    const int n = p.Count();
    const double area = p.Area();
    if (n < 2 || !std::isfinite(area) || std::fabs(area) <= tol * tol) continue;
    TOrientedRing ring{p, polygon.IsHoleAt(i), area < 0, polygon.FirstEdgeOf(i), n};
    if (ring.Reversed) ring.Ring.Reverse();
    rings.push_back(std::move(ring));
  }
  return rings;
}

// A hole's ring runs clockwise among the tagged rings.
void TurnHoleRing(detail::TTaggedRing& ring) {
  std::reverse(ring.Edges.begin(), ring.Edges.end());
  std::reverse(ring.Tags.begin(), ring.Tags.end());
  for (TSeg& s : ring.Edges) s = s.Reversed();
}

}  // namespace

// One distance everywhere (the caller sees to it): neighbouring moved edges end at one
// distance from their corner, so an arc about it joins them where a mitre does not.
bool THVNOffsetPolygon::RegionBands(const THVNPolygon2d& ccw, const std::vector<double>& factors,
                                    std::vector<detail::TTaggedRing>& bands) const {
  bool outward = true, inward = true;
  for (double d : factors) outward &= d >= 0, inward &= d <= 0;
  if (outward == inward) return false;  // mixed signs, or nothing to move
  int n = ccw.Count();
  std::vector<TSeg> src(n);
  std::vector<TSeg> moved(n);
  std::vector<char> hasStrip(n, 0), throughCentre(n, 0);
  std::vector<detail::TTaggedRing> band;
  for (int k = 0; k < n; ++k) {
    src[k] = ccw.EdgeSeg(k);
    double d = factors[k];
    if (src[k].Length() <= FTol || std::fabs(d) <= FTol) continue;
    if (src[k].Offset(d, moved[k])) {
      hasStrip[k] = 1;
      band.push_back(CcwRing({src[k], TSeg::Line(src[k].B, moved[k].B), moved[k].Reversed(),
                              TSeg::Line(moved[k].A, src[k].A)},
                             {k, -1, k, -1}, FTol));
    } else if (src[k].Arc) {
      // An arc that shrinks to nothing sweeps its whole sector, and where the distance is
      // more than its radius its normals run on through the centre: their far ends make an
      // arc of the rest of the distance about the centre, turned half round, which bounds a
      // second sector there and is the moved edge the corners join.
      const TSeg& a = src[k];
      band.push_back(CcwRing({a, TSeg::Line(a.B, a.C), TSeg::Line(a.C, a.A)}, {k, -1, -1}, FTol));
      double beyond = std::fabs(d) - a.R;
      if (beyond > FTol) {
        THVNVector2d ma = a.C - (a.A - a.C) * (beyond / a.R);
        THVNVector2d mb = a.C - (a.B - a.C) * (beyond / a.R);
        moved[k] = TSeg::ArcAbout(a.C, ma, mb, a.Sweep > 0);
        if (moved[k].Arc) {
          hasStrip[k] = 1;
          throughCentre[k] = 1;
          band.push_back(
              CcwRing({TSeg::Line(a.C, ma), moved[k], TSeg::Line(mb, a.C)}, {-1, k, -1}, FTol));
        }
      }
    }
  }
  // Corner pieces where neighbouring strips open apart: outward at convex corners, inward
  // at concave ones; the mitre, or where it reaches too far an arc about the corner. Next to
  // an arc the distance passes through there is no moved edge to mitre with: the arc has
  // vanished, and the far ends of its normals only bound its swept sector. A mitre with
  // them cuts a wedge deep into what lies at the distance from the outline; the corner
  // keeps the distance instead, an arc about it.
  for (int k = 0; k < n; ++k) {
    int next = (k + 1) % n;
    if (!hasStrip[k] || !hasStrip[next]) continue;
    const TSeg &a = moved[k], &b = moved[next];
    THVNVector2d v = src[next].A;
    double turn = src[k].EndTangent().CrossProduct(src[next].StartTangent());
    if (!(outward ? turn > 0 : turn < 0) || a.B.DistanceTo(b.A) <= FTol) continue;
    double ra = a.B.DistanceTo(v), rb = b.A.DistanceTo(v);
    detail::TSegHits h = detail::Intersect(a, b, FTol, true, true);
    THVNVector2d ref = a.B.MiddlePoint(b.A), j;
    bool found = h.Code != TIntersectResult::Overlap && h.Count > 0;
    if (found)
      j = (h.Count == 1 || h.Pts[0].DistanceTo(ref) <= h.Pts[1].DistanceTo(ref)) ? h.Pts[0]
                                                                                 : h.Pts[1];
    const bool mitre = !FArcCorners && !throughCentre[k] && !throughCentre[next];
    if (found && mitre && j.DistanceTo(v) <= kMitreLimit * std::max({ra, rb, FTol})) {
      band.push_back(
          CcwRing({TSeg::Line(v, a.B), a.WithEnds(a.B, j), b.WithEnds(j, b.A), TSeg::Line(b.A, v)},
                  {-1, k, next, -1}, FTol));
    } else {
      band.push_back(
          CcwRing({TSeg::Line(v, a.B), TSeg::ArcAbout(v, a.B, b.A, turn > 0), TSeg::Line(b.A, v)},
                  {-1, -1, -1}, FTol));
    }
  }
  for (auto& r : band)
    if (!r.Edges.empty()) bands.push_back(std::move(r));
  return true;
}

bool THVNOffsetPolygon::RegionOffset(const THVNPolygon2d& ccw, const std::vector<double>& factors,
                                     THVNPolygon2d& result, std::vector<int>& edgeMap) const {
  std::vector<detail::TTaggedRing> pieces;
  if (!RegionBands(ccw, factors, pieces)) return false;
  bool outward = true;  // the bands say the signs agree
  for (double d : factors) outward = outward && d >= 0;
  detail::TTaggedRing source;
  for (int k = 0; k < ccw.Count(); ++k) {
    source.Edges.push_back(ccw.EdgeSeg(k));
    source.Tags.push_back(k);
  }
  bool ok = true;
  std::vector<detail::TTaggedPolygon> parts;
  if (outward) {
    pieces.push_back(std::move(source));
    parts = detail::ClipRings(pieces, {}, detail::TClipOp::Union, detail::TClipFill::NonZero, FTol,
                              &ok);
  } else {
    parts = detail::ClipRings({source}, pieces, detail::TClipOp::Difference,
                              detail::TClipFill::NonZero, FTol, &ok);
  }
  if (!ok || parts.empty()) return false;
  std::vector<TSeg> edges = parts[0].Outer.Edges;
  std::vector<int> tags = parts[0].Outer.Tags;
  JoinRuns(edges, tags, FTol);
  result = detail::PolygonOfSegs(edges);
  edgeMap = tags;
  return result.Count() >= 3 || (result.Count() == 2 && edges[0].Arc);
}

// --- THVNOffsetFunc2d ---------------------------------------------------------------------

bool THVNOffsetFunc2d::Offset(THVNCustomLine2d& curve, double d) {
  TSeg moved;
  if (!std::isfinite(d) || !curve.Seg().Offset(d, moved)) return false;
  if (curve.IsArc() && moved.Arc)
    curve.AssignSeg(moved);
  else
    curve.SetExactVertex(moved.A, moved.B);
  return true;
}

bool THVNOffsetFunc2d::Offset(const THVNPolygon2d& polygon, const std::vector<double>& distances,
                              THVNPolygon2d& result, std::vector<int>& edgeMap, bool flagA,
                              bool flagB, double tol) {
  THVNOffsetPolygon engine(tol);
  return engine.Offset(polygon, distances, result, edgeMap, flagA, flagB);
}

bool THVNOffsetFunc2d::Offset(const THVNMultiPolygon2d& polygon, double d,
                              THVNMultiPolygon2d& result, bool, std::vector<int>* edgeMap,
                              double tol) {
  result.Clear();
  if (edgeMap) edgeMap->clear();
  if (!std::isfinite(d)) return false;
  THVNOffsetPolygon engine(tol);
  const std::vector<TOrientedRing> oriented = OrientedRings(polygon, tol);
  std::vector<detail::TTaggedRing> rings;
  for (const TOrientedRing& o : oriented) {
    // A hole shrinks: its own outward is the material's inward.
    std::vector<double> f(o.Count, o.Hole ? -d : d);
    detail::TTaggedRing ring;
    std::vector<int> sources;
    if (!engine.BuildRing(o.Ring, f, ring.Edges, sources)) continue;
    for (int s : sources) ring.Tags.push_back(o.Tag(s));
    if (o.Hole) TurnHoleRing(ring);
    rings.push_back(std::move(ring));
  }
  auto collect = [&](const std::vector<detail::TTaggedPolygon>& parts) {
    result.Clear();
    if (edgeMap) edgeMap->clear();
    for (const auto& part : parts) {
      result.Add(detail::PolygonOfSegs(part.Outer.Edges));
      if (edgeMap) edgeMap->insert(edgeMap->end(), part.Outer.Tags.begin(), part.Outer.Tags.end());
      for (const auto& h : part.Holes) {
        result.Add(detail::PolygonOfSegs(h.Edges));
        if (edgeMap) edgeMap->insert(edgeMap->end(), h.Tags.begin(), h.Tags.end());
      }
    }
  };
  // Outward the result holds the outline, inward it lies in it (up to slivers), and every
  // point of the one outline keeps the distance from the other's edges.
  auto sound = [&] {
    bool within = true;
    THVNMultiPolygon2d left =
        d >= 0 ? THVNIntersectFunc2d::SubPolygon(polygon, result, nullptr, tol, &within)
               : THVNIntersectFunc2d::SubPolygon(result, polygon, nullptr, tol, &within);
    double perimeter = 0;
    for (const THVNMultiPolygon2d* m : {&polygon, static_cast<const THVNMultiPolygon2d*>(&result)})
      for (int i = 0; i < m->GetCount(); ++i) perimeter += m->GetItems(i).Perimeter();
    return within && left.Area() <= 2 * tol * perimeter &&
           EdgesKeepApart(EdgesOf(d >= 0 ? polygon : result), EdgesOf(d >= 0 ? result : polygon),
                          std::fabs(d), tol);
  };
  // Moved rings that cannot be built (an arc the distance passes through) leave it to the
  // region and the round-cornered offset below.
  bool ok = !rings.empty();
  std::vector<detail::TTaggedPolygon> parts;
  if (ok)
    parts =
        detail::ClipRings(rings, {}, detail::TClipOp::Union, detail::TClipFill::Positive, tol, &ok);
  if (ok) collect(parts);
  if (ok && sound()) return result.GetCount() > 0;
  // Where the moved rings run into far parts of the outline, the region instead: the
  // material with the strips and corner pieces of every ring added (outward) or taken away
  // (inward); a hole's pieces lie on its own inward side when the material grows.
  std::vector<detail::TTaggedRing> material, bands;
  bool banded = true;
  for (const TOrientedRing& o : oriented) {
    std::size_t from = bands.size();
    if (!engine.RegionBands(o.Ring, std::vector<double>(o.Count, o.Hole ? -d : d), bands)) {
      banded = false;
      break;
    }
    for (std::size_t b = from; b < bands.size(); ++b)
      for (int& t : bands[b].Tags) t = o.Tag(t);
    detail::TTaggedRing ring;
    for (int k = 0; k < o.Count; ++k) {
      ring.Edges.push_back(o.Ring.EdgeSeg(k));
      ring.Tags.push_back(o.Tag(k));
    }
    if (o.Hole) TurnHoleRing(ring);
    material.push_back(std::move(ring));
  }
  ok = banded;
  if (!banded) {
    // no region to stand in
  } else if (d >= 0) {
    material.insert(material.end(), bands.begin(), bands.end());
    parts = detail::ClipRings(material, {}, detail::TClipOp::Union, detail::TClipFill::NonZero, tol,
                              &ok);
  } else {
    parts = detail::ClipRings(material, bands, detail::TClipOp::Difference,
                              detail::TClipFill::NonZero, tol, &ok);
  }
  if (ok) collect(parts);
  if (ok && sound()) return result.GetCount() > 0;
  // One outline without holes: its per-edge offset with round corners (which also mends
  // arcs the distance passes through), checked the same way.
  if (oriented.size() == 1 && !oriented[0].Hole) {
    const TOrientedRing& o = oriented[0];
    THVNPolygon2d one;
    std::vector<int> map;
    if (engine.Offset(o.Ring, std::vector<double>(o.Count, d), one, map, true, true)) {
      result.Clear();
      result.Add(one);
      if (edgeMap) {
        edgeMap->clear();
        for (int k : map) edgeMap->push_back(o.Tag(k));
      }
      if (sound()) return true;
    }
  }
  result.Clear();
  if (edgeMap) edgeMap->clear();
  return false;
}

int THVNOffsetFunc2d::GetOffsetBottomPoly(const THVNPolygon2d& polygon,
                                          const std::vector<double>& offsets, THVNPolygon2d& bottom,
                                          std::vector<double>& distances, double tol) {
  bottom.Clear();
  distances.clear();
  THVNPolygon2d top;
  std::vector<int> map;
  if (!Offset(polygon, offsets, top, map, false, true, tol)) return 2;
  int n = polygon.Count();
  std::vector<bool> kept(n, false);
  for (int s : map)
    if (s >= 0 && s < n) kept[s] = true;
  auto offsetOf = [&](int k) { return k < static_cast<int>(offsets.size()) ? offsets[k] : 0.0; };
  bool all = true;
  for (int k = 0; k < n; ++k)
    if (!kept[k] && polygon.EdgeSeg(k).Length() > tol) all = false;
  if (all) {
    bottom = polygon;
    for (int k = 0; k < n; ++k) distances.push_back(offsetOf(k));
    return 0;
  }
  // Extend the neighbours of each vanished stretch to meet.
  std::vector<int> survivors;
  for (int k = 0; k < n; ++k)
    if (kept[k]) survivors.push_back(k);
  if (survivors.size() < 2) return 2;
  std::vector<TSeg> segs;
  int m = static_cast<int>(survivors.size());
  std::vector<TSeg> src(m);
  for (int i = 0; i < m; ++i) src[i] = polygon.EdgeSeg(survivors[i]);
  std::vector<THVNVector2d> startAt(m);
  for (int i = 0; i < m; ++i) {
    const TSeg& a = src[(i - 1 + m) % m];
    const TSeg& b = src[i];
    if (a.B.DistanceTo(b.A) <= tol) {
      startAt[i] = b.A;
      continue;
    }
    detail::TSegHits h = detail::Intersect(a, b, tol, true, true);
    THVNVector2d ref = a.B.MiddlePoint(b.A);
    if (h.Code == TIntersectResult::Overlap) {  // one line: they meet halfway
      startAt[i] = ref;
      continue;
    }
    if (h.Count == 0) return 2;
    startAt[i] = (h.Count == 1 || h.Pts[0].DistanceTo(ref) <= h.Pts[1].DistanceTo(ref)) ? h.Pts[0]
                                                                                        : h.Pts[1];
  }
  for (int i = 0; i < m; ++i) segs.push_back(src[i].WithEnds(startAt[i], startAt[(i + 1) % m]));
  bottom = detail::PolygonOfSegs(segs);
  if (THVNIntersectFunc2d::PolyValidState(bottom, tol) != TPolyValidState::Valid) {
    bottom.Clear();
    return 2;
  }
  for (int k : survivors) distances.push_back(offsetOf(k));
  return 1;
}

}  // namespace geom
