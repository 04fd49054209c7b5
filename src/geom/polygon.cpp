/*
 * Implements closed polygons, lists of polygons with holes, and open chains, all stored as
 * vertices. A vertex holds its point and the shape of the edge leaving it; the end of that edge is
 * the next vertex's point. VertexEdge turns a vertex and its successor into a TSeg for measuring,
 * and PolygonOfSegs goes the other way. Code that moves, removes or reorders vertices must
 * therefore keep edge data with the right start point.
 */
#include "geom/polygon.h"

#include <algorithm>
#include <cmath>

#include "geom/position.h"

namespace geom {

using detail::TSeg;

namespace detail {

TSeg VertexEdge(const THVNVertex2d& v, const THVNVector2d& next) {
  if (v.IsArc()) return TSeg::ArcOf(v.Pt, next, v.Radius, v.ArcType);
  return TSeg::Line(v.Pt, next);
}

THVNVertex2d VertexOfSeg(const TSeg& s) {
  if (s.Arc) return THVNVertex2d::Arc(s.A, s.Kind(), s.R);
  return THVNVertex2d::Line(s.A);
}

// The end points of the segments are not stored, so each must start where the one before ends, and
// the last must end at the first one's start.
THVNPolygon2d PolygonOfSegs(const std::vector<TSeg>& segs) {
  THVNVertex2dList v;
  v.reserve(segs.size());
  for (const TSeg& s : segs) v.push_back(VertexOfSeg(s));
  return THVNPolygon2d(std::move(v));
}

// Signed area, positive for ccw outlines. An arc adds the exact integral along its curve, so no
// chords are needed. A circle of radius 2 made of two ccw halves adds 4 * pi twice, and half of
// that sum is 4 * pi.
double AreaOfSegs(const std::vector<TSeg>& segs) {
  if (segs.empty()) return 0;
  // Relative to the first point: keeps the products small far from the origin.
  THVNVector2d o = segs[0].A;
  double sum = 0;
  for (const TSeg& s : segs) {
    THVNVector2d a = s.A - o, b = s.B - o;
    if (s.Arc)
      sum += (s.C - o).CrossProduct(b - a) + s.R * s.R * s.Sweep;
    else
      sum += a.CrossProduct(b);
  }
  return sum * 0.5;
}

}  // namespace detail

namespace {

// Reversing an edge flips its turning sense but keeps it minor or major; other kinds pass through
// unchanged.
THVNArcType SwapEdgeSense(THVNArcType t) {
  switch (t) {
    case THVNArcType::CCW:
      return THVNArcType::CW;
    case THVNArcType::CW:
      return THVNArcType::CCW;
    case THVNArcType::CCWMajor:
      return THVNArcType::CWMajor;
    case THVNArcType::CWMajor:
      return THVNArcType::CCWMajor;
    default:
      return t;
  }
}

}  // namespace

// --- THVNPolygon2d ------------------------------------------------------------------------

std::unique_ptr<THVNCustomLine2d> THVNPolygon2d::GetEdge(int i) const {
  if (IsEmpty()) return nullptr;
  int k = Wrap(i);
  const THVNVertex2d& v = FVertices[k];
  const THVNVector2d& next = FVertices[Wrap(k + 1)].Pt;
  if (v.IsArc()) return std::make_unique<THVNArc2d>(v.Pt, v.Radius, v.ArcType, next);
  return std::make_unique<THVNLine2d>(v.Pt, next);
}

TSeg THVNPolygon2d::EdgeSeg(int i) const {
  if (IsEmpty()) return TSeg{};
  int k = Wrap(i);
  return detail::VertexEdge(FVertices[k], FVertices[Wrap(k + 1)].Pt);
}

std::vector<TSeg> THVNPolygon2d::EdgeSegs() const {
  std::vector<TSeg> r;
  int n = Count();
  r.reserve(n);
  for (int i = 0; i < n; ++i)
    r.push_back(detail::VertexEdge(FVertices[i], FVertices[i + 1 < n ? i + 1 : 0].Pt));
  return r;
}

double THVNPolygon2d::Area() const {
  return detail::AreaOfSegs(EdgeSegs());
}

double THVNPolygon2d::Perimeter() const {
  double sum = 0;
  for (const TSeg& s : EdgeSegs()) sum += s.Length();
  return sum;
}

THVNBox2d THVNPolygon2d::Box() const {
  THVNBox2d b;
  const int n = Count();
  for (int i = 0; i < n; ++i)
    b.Add(detail::VertexEdge(FVertices[i], FVertices[i + 1 < n ? i + 1 : 0].Pt).Box());
  return b;
}

void THVNPolygon2d::SetStartIndex(int i) {
  if (IsEmpty()) return;
  // Rotating whole vertices keeps the edges as they are, since their shape travels with their
  // start point.
  std::rotate(FVertices.begin(), FVertices.begin() + Wrap(i), FVertices.end());
}

void THVNPolygon2d::Reverse() {
  int n = Count();
  if (n < 2) return;
  THVNVertex2dList r(n);
  for (int k = 0; k < n; ++k) {
    // The edge that arrived at a point now leaves it, so its data comes from the vertex before.
    // With 4 vertices, the new first one has point 3 and the data of edge 2, and the new last one
    // has point 0 and the data of edge 3, reached by wrapping -1.
    const THVNVertex2d& edgeOwner = FVertices[Wrap(n - 2 - k)];
    THVNVertex2d v = edgeOwner;
    v.Pt = FVertices[n - 1 - k].Pt;
    v.ArcType = SwapEdgeSense(edgeOwner.ArcType);
    r[k] = v;
  }
  FVertices = std::move(r);
}

// The edges must be arcs of one circle, turn the same way and add up to one full turn. center and
// radius may be null and are written only on success.
bool THVNPolygon2d::IsCircle(THVNVector2d* center, double* radius, double tol) const {
  if (Count() < 2) return false;
  std::vector<TSeg> segs = EdgeSegs();
  double total = 0;
  for (const TSeg& s : segs) {
    if (!s.Arc || !s.SameCarrier(segs[0], tol) || (s.Sweep > 0) != (segs[0].Sweep > 0))
      return false;
    total += std::fabs(s.Sweep);
  }
  // The error in the angle is scaled by the radius, so tol is a length along the circumference.
  if (std::fabs(total - kTwoPi) * segs[0].R > tol) return false;
  if (center) *center = segs[0].C;
  if (radius) *radius = segs[0].R;
  return true;
}

bool THVNPolygon2d::IsRectangle(double tol) const {
  if (Count() != 4) return false;
  for (const THVNVertex2d& v : FVertices)
    if (v.IsArc()) return false;
  const THVNVector2d &a = FVertices[0].Pt, &b = FVertices[1].Pt, &c = FVertices[2].Pt,
                     &d = FVertices[3].Pt;
  if (a.DistanceTo(b) <= tol || b.DistanceTo(c) <= tol) return false;
  // Equal opposite sides alone would admit a sheared parallelogram; comparing the diagonals rules
  // it out. A 3 by 4 rectangle has both diagonals 5.
  return std::fabs(a.DistanceTo(b) - c.DistanceTo(d)) <= tol &&
         std::fabs(b.DistanceTo(c) - d.DistanceTo(a)) <= tol &&
         std::fabs(a.DistanceTo(c) - b.DistanceTo(d)) <= tol;
}

void THVNPolygon2d::Normalize(double tol) {
  // Impossible arcs are straight in every computation: say so in the data.
  for (int i = 0; i < Count(); ++i) {
    THVNVertex2d& v = FVertices[i];
    if (v.Kind == TVertexKind::Arc && !EdgeSeg(i).Arc) v = THVNVertex2d::Line(v.Pt);
  }
  bool changed = true;
  // Removing a vertex shifts the indices and can make a neighbour removable, so the scan starts
  // again after each removal. It ends because every such pass leaves one vertex fewer.
  while (changed && Count() > 1) {
    changed = false;
    int n = Count();
    // Repeated vertices: the zero-length edge goes, the next vertex's edge takes its place.
    for (int i = 0; i < n && n > 1; ++i) {
      int j = Wrap(i + 1);
      if (FVertices[i].Pt.DistanceTo(FVertices[j].Pt) <= tol) {
        // The point of vertex i stays while the shape of the following edge is taken over. When i
        // is the last vertex, j is 0 and the polygon's first vertex is the one erased, so the
        // start index can move.
        THVNVector2d keep = FVertices[i].Pt;
        FVertices[i] = FVertices[j];
        FVertices[i].Pt = keep;
        FVertices.erase(FVertices.begin() + j);
        n = Count();
        changed = true;
        break;
      }
    }
    if (changed) continue;
    for (int i = 0; i < n && n > 2; ++i) {
      int p = Wrap(i - 1), q = Wrap(i + 1);
      TSeg in = EdgeSeg(p), out = EdgeSeg(i);
      if (!in.Arc && !out.Arc) {
        // A triangle is not reduced further by the straight-line rule, though arcs may still merge
        // down to two vertices.
        if (n <= 3) continue;
        // On the line of its neighbours, or the tip of a spike that returns to where it left.
        if (FVertices[p].Pt.DistanceTo(FVertices[q].Pt) <= tol ||
            TSeg::Line(FVertices[p].Pt, FVertices[q].Pt).Distance(FVertices[i].Pt, true) <= tol) {
          FVertices.erase(FVertices.begin() + i);
          changed = true;
          break;
        }
      } else if (in.Arc && out.Arc && in.SameCarrier(out, tol) &&
                 (in.Sweep > 0) == (out.Sweep > 0) &&
                 std::fabs(in.Sweep) + std::fabs(out.Sweep) < kTwoPi - 1e-6) {
        // Two arcs of one circle become one while their total stays short of a full turn, which a
        // single edge could not hold.
        TSeg merged = TSeg::ArcAbout(in.C, in.A, out.B, in.Sweep > 0);
        if (merged.Arc) {
          // The kind must be worked out again: two minor arcs of 100 degrees make one of 200,
          // which is major. Point and radius of p stay.
          FVertices[p].ArcType = merged.Kind();
          FVertices.erase(FVertices.begin() + i);
          changed = true;
          break;
        }
      }
    }
  }
}

THVNPolygon2d THVNPolygon2d::FromRect(const THVNVector2d& center, double width, double height,
                                      double angle) {
  THVNPolygon2d p;
  double w = width * 0.5, h = height * 0.5;
  // Counter-clockwise for positive sizes: 4 by 2 gives (-2,-1), (2,-1), (2,1), (-2,1) before
  // turning about the centre.
  const THVNVector2d corners[4] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}};
  for (const THVNVector2d& c : corners) p.AddLinePoint(center + c.Rotate(angle));
  return p;
}

THVNPolygon2d THVNPolygon2d::FromBox(const THVNBox2d& box) {
  THVNPolygon2d p;
  if (box.IsEmpty()) return p;
  p.AddLinePoint({box.X1, box.Y1});
  p.AddLinePoint({box.X2, box.Y1});
  p.AddLinePoint({box.X2, box.Y2});
  p.AddLinePoint({box.X1, box.Y2});
  return p;
}

// Two half circles are used because an edge whose ends coincide is treated as straight. A hole
// runs clockwise and so has negative area.
THVNPolygon2d THVNPolygon2d::FromCircle(const THVNVector2d& center, double radius, bool hole) {
  THVNPolygon2d p;
  THVNArcType t = hole ? THVNArcType::CW : THVNArcType::CCW;
  p.AddArcPoint(center + THVNVector2d{radius, 0}, t, radius);
  p.AddArcPoint(center - THVNVector2d{radius, 0}, t, radius);
  return p;
}

THVNPolygon2d THVNPolygon2d::BandPolygon(const THVNCustomLine2d& curve, double width,
                                         double axisOffset, bool) {
  // The two sides as offsets from the curve, positive to the right. Width 200 with axisOffset 50
  // gives -50 and 150; min and max keep the order for a negative width too.
  double lo = std::min(-axisOffset, width - axisOffset),
         hi = std::max(-axisOffset, width - axisOffset);
  TSeg s = curve.Seg();
  TSeg right, left;
  // An arc too tight for either offset gives an empty polygon.
  if (!s.Offset(hi, right) || !s.Offset(lo, left)) return {};
  // Right side forward, cut, left side back, cut: the edge order BreakIntoPieces looks for in a
  // band.
  std::vector<TSeg> segs{right, TSeg::Line(right.B, left.B), left.Reversed(),
                         TSeg::Line(left.A, right.A)};
  return detail::PolygonOfSegs(segs);
}

THVNPolygon2d THVNPolygon2d::PolygonBetween(const THVNCustomLine2d& a, const THVNCustomLine2d& b) {
  TSeg sa = a.Seg(), sb = b.Seg();
  std::vector<TSeg> segs{sa, TSeg::Line(sa.B, sb.B), sb.Reversed(), TSeg::Line(sb.A, sa.A)};
  THVNPolygon2d p = detail::PolygonOfSegs(segs);
  // The outline winds one way or the other depending on which side of a the curve b lies, so the
  // orientation is settled last.
  p.SetStandardOrientation();
  return p;
}

// --- THVNMultiPolygon2d -------------------------------------------------------------------

THVNPolygon2d& THVNMultiPolygon2d::Add(std::unique_ptr<THVNPolygon2d> polygon) {
  // Null becomes an empty polygon, because the loops over the items dereference them unchecked.
  // The returned reference survives growth of the list, as the polygon itself does not move.
  if (!polygon) polygon = std::make_unique<THVNPolygon2d>();
  FItems.push_back(std::move(polygon));
  return *FItems.back();
}

std::unique_ptr<THVNPolygon2d> THVNMultiPolygon2d::Extract(int i) {
  // A bad index throws before anything changes. The caller becomes the owner, and later polygons
  // move down one index.
  auto p = std::move(FItems.at(i));
  FItems.erase(FItems.begin() + i);
  return p;
}

void THVNMultiPolygon2d::Assign(const THVNMultiPolygon2d& o) {
  // The copies are finished before the old items go, so assigning a list to itself works.
  std::vector<std::unique_ptr<THVNPolygon2d>> items;
  for (const auto& p : o.FItems) items.push_back(p->Clone());
  FItems = std::move(items);
}

THVNBox2d THVNMultiPolygon2d::Box() const {
  THVNBox2d b;
  for (const auto& p : FItems) b.Add(p->Box());
  return b;
}

double THVNMultiPolygon2d::Area() const {
  double sum = 0;
  for (int i = 0; i < GetCount(); ++i) {
    // The winding of the stored outlines does not matter here; IsHoleAt alone decides the sign. An
    // outline of 100 with a hole of 20 gives 80.
    double a = std::fabs(FItems[i]->Area());
    sum += IsHoleAt(i) ? -a : a;
  }
  return sum;
}

double THVNMultiPolygon2d::Perimeter() const {
  double sum = 0;
  for (const auto& p : FItems) sum += p->Perimeter();
  return sum;
}

int THVNMultiPolygon2d::GetEdgeCount() const {
  int n = 0;
  for (const auto& p : FItems) n += p->GetEdgeCount();
  return n;
}

// Edges are numbered through all polygons in order. With 4 and 3 edges, k = 5 is edge 1 of polygon
// 1. The outputs are left unset when k is out of range.
bool THVNMultiPolygon2d::LocateEdge(int k, int& polygon, int& edge) const {
  if (k < 0) return false;
  for (int i = 0; i < GetCount(); ++i) {
    int n = FItems[i]->GetEdgeCount();
    if (k < n) {
      polygon = i;
      edge = k;
      return true;
    }
    k -= n;
  }
  return false;
}

// The inverse of LocateEdge for a polygon's first edge; an index past the end gives the total
// number of edges.
int THVNMultiPolygon2d::FirstEdgeOf(int i) const {
  int n = 0;
  for (int k = 0; k < i && k < GetCount(); ++k) n += FItems[k]->GetEdgeCount();
  return n;
}

std::unique_ptr<THVNCustomLine2d> THVNMultiPolygon2d::GetEdge(int k) const {
  int p, e;
  if (!LocateEdge(k, p, e)) return nullptr;
  return FItems[p]->GetEdge(e);
}

TSeg THVNMultiPolygon2d::EdgeSeg(int k) const {
  int p, e;
  if (!LocateEdge(k, p, e)) return TSeg{};
  return FItems[p]->EdgeSeg(e);
}

// Order matters: the same polygons in another sequence compare as different.
bool THVNMultiPolygon2d::operator==(const THVNMultiPolygon2d& o) const {
  if (GetCount() != o.GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i)
    if (!(GetItems(i) == o.GetItems(i))) return false;
  return true;
}

bool THVNMultiPolygon2d::InteriorPoint(THVNVector2d& point) const {
  if (GetCount() == 0 || GetItems(0).Count() < 2) return false;
  // The region searched: polygon 0 less the holes.
  THVNMultiPolygon2d region;
  region.Add(GetItems(0));
  // Further outlines that are not holes are left out, so the point found belongs to the first one.
  for (int i = 1; i < GetCount(); ++i)
    if (IsHoleAt(i)) region.Add(GetItems(i));
  return detail::RegionInteriorPoint(detail::TRegion::Of(region), point, kTolerance);
}

// --- THVNLines2d --------------------------------------------------------------------------

TSeg THVNLines2d::EdgeSeg(int i) const {
  // A chain is open, so indices do not wrap as they do in a polygon; out of range gives a default
  // segment here and null from GetEdge.
  if (i < 0 || i >= GetEdgeCount()) return TSeg{};
  return detail::VertexEdge(FVertices[i], FVertices[i + 1].Pt);
}

std::unique_ptr<THVNCustomLine2d> THVNLines2d::GetEdge(int i) const {
  if (i < 0 || i >= GetEdgeCount()) return nullptr;
  const THVNVertex2d& v = FVertices[i];
  if (v.IsArc()) return std::make_unique<THVNArc2d>(v.Pt, v.Radius, v.ArcType, FVertices[i + 1].Pt);
  return std::make_unique<THVNLine2d>(v.Pt, FVertices[i + 1].Pt);
}

double THVNLines2d::Length() const {
  double sum = 0;
  for (int i = 0; i < GetEdgeCount(); ++i) sum += EdgeSeg(i).Length();
  return sum;
}

THVNBox2d THVNLines2d::Box() const {
  THVNBox2d b;
  // Adding the vertices first gives a box even to a chain with a single vertex and no edges.
  for (const THVNVertex2d& v : FVertices) b.Add(v.Pt);
  for (int i = 0; i < GetEdgeCount(); ++i) b.Add(EdgeSeg(i).Box());
  return b;
}

}  // namespace geom
