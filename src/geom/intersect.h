#pragma once

// Intersections of curves and outlines, polygon validity, and the Boolean operations of
// outlines (intersection, difference, union) with their edge maps.
//
// Booleans run on outlines whose arcs are broken into chords finer than a quarter of the
// tolerance, through the Clipper library on integer coordinates (robust on degenerate
// input), and every result edge is then traced back to the source edge it lies on: runs of
// chords from one arc become that arc again (same centre, radius and sense), runs from one
// straight edge one straight edge, and each result vertex is recomputed exactly where two
// source curves meet. Result edges therefore keep their source's identity, which the edge
// maps report.

#include <memory>
#include <vector>

#include "geom/curve.h"
#include "geom/plane_codes.h"
#include "geom/polygon.h"

namespace geom {

// Where one edge of a Boolean result comes from: operand 0 (the first argument) or 1, and
// the source's edge number in the multipolygon numbering; (-1, -1) for an edge that no
// source edge carries (it cannot happen for proper input, but is reported, not invented).
struct TEdgeSource {
  int Operand = -1;
  int Edge = -1;
  bool operator==(const TEdgeSource&) const = default;
};
// One entry per edge of a result multipolygon, in its edge numbering.
using TEdgeSourceMap = std::vector<TEdgeSource>;

struct THVNIntersectFunc2d {
  // Two bounded curves: None, OnePoint (p1), TwoPoints (p1, p2 in a's direction) or Overlap
  // (p1, p2 the ends of the shared stretch). With one point p2 holds it too.
  static TIntersectResult Intersect(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                    double tol, THVNVector2d& p1, THVNVector2d& p2);
  // Both curves extended: lines to infinity, arcs to their full circles.
  static TIntersectResult ExtIntersect(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                       double tol, THVNVector2d& p1, THVNVector2d& p2);
  // Only the first curve extended.
  static TIntersectResult FirstExtIntersect(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                                            double tol, THVNVector2d& p1, THVNVector2d& p2);
  // Points where a curve (extended when asked) meets an outline, sorted along the curve,
  // overlaps reported by their ends.
  static std::vector<THVNVector2d> Intersect(const THVNCustomLine2d& curve,
                                             const THVNPolygon2d& polygon, bool extend = false,
                                             double tol = kTolerance);
  static std::vector<THVNVector2d> Intersect(const THVNCustomLine2d& curve,
                                             const THVNMultiPolygon2d& polygon, bool extend = false,
                                             double tol = kTolerance);
  // Points where two outlines meet.
  static std::vector<THVNVector2d> Intersect(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                             double tol = kTolerance);
  // Length of the collinear or co-circular overlap of two curves.
  static double OverlayLength(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                              double tol = kTolerance);
  static TIntShape IntShape(const THVNCustomLine2d& a, const THVNCustomLine2d& b,
                            double tol = kTolerance);
  // The straight line across a linear element at the projection of pt on its axis, from
  // its left edge (offset -axisOffset) to its right edge (width - axisOffset).
  static THVNLine2d BuildSectionLineAtPoint(const THVNCustomLine2d& axis, const THVNVector2d& pt,
                                            double axisOffset, double width);
  static TPolyValidState PolyValidState(const THVNPolygon2d& polygon, double tol = kTolerance);

  // Booleans. Results hold outer boundaries (counter-clockwise, largest area first), each
  // followed by its holes (clockwise). A polygon operand is the area it encloses whatever
  // its orientation; a multipolygon operand is its outers less its holes. Slivers thinner
  // than tol are dropped; rings with steps or spikes below tol are straightened, and loops
  // of a ring shorter than 20 tol (notches and hooks where near copies cross at a corner)
  // are cut off. map, when given, receives the source of every result edge. Every result
  // corner lies within tol of an operand's outline. ok, when given, is set false when the
  // result could not be formed in full (a ring the tolerance cannot make valid, or a
  // failure of the library): the result is then not to be trusted. Callers that show or
  // store what they get pass ok and check it.
  static THVNMultiPolygon2d IntPolygon(const THVNMultiPolygon2d& a, const THVNMultiPolygon2d& b,
                                       TEdgeSourceMap* map = nullptr, double tol = kTolerance,
                                       bool* ok = nullptr);
  static THVNMultiPolygon2d IntPolygon(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                       TEdgeSourceMap* map = nullptr, double tol = kTolerance,
                                       bool* ok = nullptr);
  static double IntPolygonArea(const THVNPolygon2d& a, const THVNPolygon2d& b,
                               double tol = kTolerance, bool* ok = nullptr);
  static THVNMultiPolygon2d SubPolygon(const THVNMultiPolygon2d& a, const THVNMultiPolygon2d& b,
                                       TEdgeSourceMap* map = nullptr, double tol = kTolerance,
                                       bool* ok = nullptr);
  static THVNMultiPolygon2d SubPolygon(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                       TEdgeSourceMap* map = nullptr, double tol = kTolerance,
                                       bool* ok = nullptr);
  static THVNMultiPolygon2d MergePolygon(const THVNMultiPolygon2d& a, const THVNMultiPolygon2d& b,
                                         TEdgeSourceMap* map = nullptr, double tol = kTolerance,
                                         bool* ok = nullptr);
  // Two polygons of one orientation give their union. Of different orientations the
  // clockwise one counts as a hole: where the counter-clockwise one contains it the result
  // is the outer with that hole, elsewhere the outer less the hole.
  static THVNMultiPolygon2d MergePolygon(const THVNPolygon2d& a, const THVNPolygon2d& b,
                                         TEdgeSourceMap* map = nullptr, double tol = kTolerance,
                                         bool* ok = nullptr);
  // The union of many outlines at once; Operand in the map is the index in the list.
  static THVNMultiPolygon2d MergePolygons(const std::vector<const THVNMultiPolygon2d*>& items,
                                          TEdgeSourceMap* map = nullptr, double tol = kTolerance,
                                          bool* ok = nullptr);
};

// Whether the Booleans of two simple straight-edged outlines whose edges keep clear of each
// other except where they cross cleanly walk the crossings instead of running the clipping
// engine (on by default; the answers are the same). The switch exists so that the general
// path can be measured and checked against on the same input.
void SetCrossingWalk(bool on);
bool CrossingWalk();

}  // namespace geom
