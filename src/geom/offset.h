#pragma once

// Offsets of curves and outlines.
//
// Signs: a curve moves to the right of its direction for a positive distance (an arc's
// radius grows or shrinks by it). An outline's edges move outward, away from the area the
// polygon encloses, for positive distances, whatever its orientation: a clockwise (hole)
// polygon offset by d grows the hole, so callers negate the distances of holes.
//
// Corners. Neighbouring offset edges are trimmed or extended to meet (a mitre). Where they
// cannot meet near the corner (parallel neighbours with different distances, a curve that
// no longer reaches its neighbour, or a mitre more than 50 distances from the corner) a new
// edge joins them: an arc about the source vertex when both ends lie at one distance from
// it, else a straight edge. With arc corners asked for, every corner that opens up (a
// convex corner moving outward, a concave one moving inward) whose two ends lie at one
// distance from the vertex gets that arc instead of a mitre. Edges the offset creates map
// to -1 in the edge map.
//
// Edges that vanish (trimmed to nothing by their neighbours) are dropped and their
// neighbours joined. A result that would cross itself is resolved by a union of its
// positive windings; the largest part is the polygon returned.
//
// Every result is checked: with no distance below 0 it must hold the source, with none
// above 0 it must lie in it (up to slivers of the tolerance), and every point of the inner
// of the two outlines, along its edges, must lie at least the least distance from the
// outer one's edges (so that an inward result never bridges two parts the offset splits
// into). Where the corner rules above cannot give such an outline (an offset edge running
// into a far part of the outline) and every edge has the same distance, the offset is
// built as a region instead: the strips the edges sweep and the corner pieces the rules
// above would give (a corner beside an arc the distance passes through is rounded: no
// moved edge stands there to mitre with), added to the source outward or taken from it
// inward; the largest part is returned. That result is checked too; where it fails as
// well, or the distances differ, the offset answers false rather than a wrong outline.

#include <memory>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"

namespace geom {

namespace detail {
struct TTaggedRing;
}  // namespace detail

// One offset piece of a source edge while the outline is being assembled.
class THVNPolygonOffsetSeg2d {
 public:
  std::unique_ptr<THVNCustomLine2d> Curve;      // owned
  THVNVector2d SourcePt;                        // the point of the source edge it stems from
  int SourceEdge = -1;                          // set by the engine
  THVNVector2d SourceStart;                     // start vertex of the source edge (engine)
  THVNVector2d TrimStart, TrimEnd;              // where the neighbours cut it (engine)
  std::unique_ptr<THVNCustomLine2d> Connector;  // a created edge to the next piece, if any

  // Trimmed to nothing: its trim points coincide or run backwards along the curve.
  bool IsVanished(double tol = kTolerance) const;
};

// The offset engine of outlines. The edges are handed to the generator running
// counter-clockwise, so outward is always the right side.
class THVNOffsetPolygon {
 public:
  explicit THVNOffsetPolygon(double tol = kTolerance) : FTol(tol) {}
  virtual ~THVNOffsetPolygon() = default;

  // Offsets each edge by the generator with its own factor (missing factors are 0). The
  // edge map gets, per result edge, the number of its source edge or -1. False, with an
  // empty result, when no polygon results.
  bool Offset(const THVNPolygon2d& polygon, const std::vector<double>& factors,
              THVNPolygon2d& result, std::vector<int>& edgeMap, bool arcCorners = false,
              bool cleanUp = true);

 protected:
  // The offset pieces of one edge; the default moves the edge outward by factor (an arc
  // that would shrink to nothing gives no piece). Returns true when it handled the edge.
  virtual bool CreateEdgeSegments(const THVNCustomLine2d& edge,
                                  std::vector<THVNPolygonOffsetSeg2d>& segments, double factor);
  // Drops vanished pieces, last first, joining their neighbours, until none is left.
  virtual void RemoveVanishedSegments(std::vector<THVNPolygonOffsetSeg2d>& segments);
  // Trims prev's end and next's start where they meet, or sets prev's connector.
  virtual void ConnectSegments(THVNPolygonOffsetSeg2d& prev, THVNPolygonOffsetSeg2d& next);

  double Tolerance() const { return FTol; }
  bool ArcCorners() const { return FArcCorners; }

 private:
  friend struct THVNOffsetFunc2d;
  // The assembled ring of a counter-clockwise polygon (self-crossings not resolved) with the
  // source edge (or -1) of every edge.
  bool BuildRing(const THVNPolygon2d& ccw, const std::vector<double>& factors,
                 std::vector<detail::TSeg>& edges, std::vector<int>& sources);

  // The offset as a region (outward: the source with the strips its edges sweep and the
  // corner pieces between them added; inward: those taken away), for the outlines whose
  // corner rules run an offset edge into a far part of the outline; one distance on every
  // edge. False for mixed signs or when no region results; the edge map as for Offset.
  bool RegionOffset(const THVNPolygon2d& ccw, const std::vector<double>& factors,
                    THVNPolygon2d& result, std::vector<int>& edgeMap) const;
  // The pieces of that region for one counter-clockwise ring (the strips and the corner
  // pieces, each counter-clockwise, tagged with the ring's edge numbers or -1), added to
  // bands; false for mixed signs or nothing to move.
  bool RegionBands(const THVNPolygon2d& ccw, const std::vector<double>& factors,
                   std::vector<detail::TTaggedRing>& bands) const;

  // The check every result passes: an outward offset (no distance below 0) holds the
  // source, an inward one (none above 0) lies in it. A result that fails is not returned.
  bool Contains(const THVNPolygon2d& source, const std::vector<double>& factors,
                const THVNPolygon2d& result) const;

  double FTol;
  bool FArcCorners = false;
};

struct THVNOffsetFunc2d {
  // Moves a curve sideways by d (positive right); false, leaving it unchanged, when an
  // arc's radius would not stay above 0 or d is not finite.
  static bool Offset(THVNCustomLine2d& curve, double d);
  // Per-edge offset of a polygon (see above); flagA asks for arc corners, flagB for the
  // resolution of self-crossings.
  static bool Offset(const THVNPolygon2d& polygon, const std::vector<double>& distances,
                     THVNPolygon2d& result, std::vector<int>& edgeMap, bool flagA = false,
                     bool flagB = true, double tol = kTolerance);
  // Every outer boundary outward by d, every hole inward by d (so the holes shrink for a
  // positive d), overlaps united. edgeMap, when given, maps result edges to source edges
  // in the multipolygon numbering. Where the moved rings fail the checks above, the region
  // (the material with every ring's strips and corner pieces added, or taken away for a
  // negative d) stands in and is checked the same way. False when nothing remains, or when
  // that fails too. The flag is accepted for the callers and changes nothing.
  static bool Offset(const THVNMultiPolygon2d& polygon, double d, THVNMultiPolygon2d& result,
                     bool flag = true, std::vector<int>* edgeMap = nullptr,
                     double tol = kTolerance);

  // The bottom outline for a body whose top is the bottom offset by the given distances.
  // Status 0: the offset keeps every edge; bottom is a copy of P, distances the offsets.
  // Status 1: some edges vanish at the top; bottom is P without them (the neighbours of
  // each vanished stretch extended to meet) and distances the offsets of the edges kept.
  // Status 2: no outline (the offset fails, or the corrected outline would be invalid).
  static int GetOffsetBottomPoly(const THVNPolygon2d& polygon, const std::vector<double>& offsets,
                                 THVNPolygon2d& bottom, std::vector<double>& distances,
                                 double tol = kTolerance);
};

}  // namespace geom
