#pragma once

// Closed polygons found among loose curves (walls' edge lines, drawing lines).
//
// The curves are tagged with ids. Finding builds a planar graph of them: every curve split
// where it meets another, end points within the tolerance joined, repeated pieces merged
// (their id lists joined), dangling pieces and bridges between separate loops dropped.
// Its bounded faces are the smallest polygons; the outer boundary of each connected part
// is a big polygon. Both come counter-clockwise, with the ids of every edge (and, for
// curves added as an axis's edge lines, which side each edge came from).

#include <memory>
#include <vector>

#include "geom/curve.h"
#include "geom/plane_seg.h"
#include "geom/polygon.h"

namespace geom {

using TEdgeIdList = std::vector<int>;
// Per found polygon, per edge: the ids of the curves the edge lies on.
using TPolyEdgeIds = std::vector<std::vector<TEdgeIdList>>;
// Per found polygon, per edge: 0 a plain curve or an end cut, 1 a left edge line, 2 a right
// edge line.
using TPolyEdgeSides = std::vector<std::vector<int>>;

class THVNSearchPoly2d {
 public:
  explicit THVNSearchPoly2d(double tol = kTolerance) : FTol(tol) {}
  virtual ~THVNSearchPoly2d() = default;

  // Adds a copy of the curve with its id (non-finite curves are ignored).
  void Add(const THVNCustomLine2d& curve, int id) { AddSeg(curve.Seg(), id, 0); }
  int Count() const { return static_cast<int>(FItems.size()); }
  std::unique_ptr<THVNCustomLine2d> GetSegment(int i) const { return MakeCurve(FItems.at(i).Seg); }
  double SegmentLength(int i) const { return FItems.at(i).Seg.Length(); }
  const TEdgeIdList& SegmentIds(int i) const { return FItems.at(i).Ids; }
  void Delete(int i) { FItems.erase(FItems.begin() + i); }
  void Clear() { FItems.clear(); }

  // Splits every curve wherever another meets it.
  void SplitAll();
  // Removes curves that repeat another within the tolerance (either direction); the one
  // kept takes over their ids.
  void RemoveEqualSeg();
  // Moves each dangling end to the nearest end point, or else the nearest point of another
  // curve, not farther than gap.
  void AutoClose(double gap);

  // The bounded faces (minimal closed polygons).
  void FindSmallestPolys(THVNMultiPolygon2d& polygons, TPolyEdgeIds* ids = nullptr,
                         TPolyEdgeSides* sides = nullptr) const;
  // The outer boundary of every connected part. Without inner polygons only the boundaries
  // that lie in no other are given; with them each of those is followed by the boundaries
  // of the parts directly inside it, as clockwise holes, and parts inside those come again
  // as outers.
  void FindBigPolys(THVNMultiPolygon2d& polygons, TPolyEdgeIds* ids = nullptr,
                    TPolyEdgeSides* sides = nullptr, bool withInner = false) const;

 protected:
  struct TItem {
    detail::TSeg Seg;
    TEdgeIdList Ids;
    int Side = 0;
  };
  void AddSeg(const detail::TSeg& s, int id, int side);

  double FTol;
  std::vector<TItem> FItems;

 private:
  struct TFace;
  std::vector<TFace> Faces() const;
  bool Solid(const TFace& f) const;
};

// The search that also takes an axis with a width: its two edge lines enter the search.
class THVNSmartSearchPolyEx2d : public THVNSearchPoly2d {
 public:
  explicit THVNSmartSearchPolyEx2d(double tol = kTolerance) : THVNSearchPoly2d(tol) {}
  using THVNSearchPoly2d::Add;
  // The edge lines over [-axisOffset, width - axisOffset] of the axis (negative is left),
  // sides 1 (left) and 2 (right); with closing also the two end cuts (side 0).
  void Add(const THVNCustomLine2d& axis, double width, double axisOffset, int id,
           bool closing = false);
};

// The cells a polygon falls into when cut by the lines (parts of lines outside it, and
// lines that end inside it, cut nothing).
THVNMultiPolygon2d CutPolygonByLines(const THVNPolygon2d& polygon,
                                     const std::vector<const THVNCustomLine2d*>& lines,
                                     double tol = kTolerance);

}  // namespace geom
