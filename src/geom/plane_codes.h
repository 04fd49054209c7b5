#pragma once

// Every code the plane kit answers with, defined once. The numbers are stored and compared
// by callers, so they never change.

#include <cstdint>

namespace geom {

// Sense and size of an arc edge (a byte in streams and texts). A reversed or mirrored arc
// swaps 1 <-> 2 and 3 <-> 4. A half circle (sweep pi within the tolerance) is 1 or 2; a
// caller's "arc flag" is kind != None.
enum class THVNArcType : std::uint8_t {
  None = 0,      // straight
  CCW = 1,       // counter-clockwise, sweep <= pi
  CW = 2,        // clockwise, sweep <= pi
  CCWMajor = 3,  // counter-clockwise, sweep > pi
  CWMajor = 4,   // clockwise, sweep > pi
};

// Point against a polygon, a multipolygon or a box.
enum class TPointPosition : int {
  Inside = 0,
  OnBoundary = 1,
  Outside = 2,
};

// Point against a bounded curve.
enum class TPointCurvePosition : int {
  Within = 0,  // on the curve strictly between its ends
  AtEnd = 1,   // at its start or end
  Off = 2,     // beside the curve, or on its extension beyond an end
};

// Side of a point against the direction of a (extended) curve.
enum class TPointSide : int {
  On = 0,
  Left = 1,
  Right = 2,
};

// Outline A against outline B (polygons, multipolygons, boxes), A the first argument.
enum class TPolyPosition : int {
  Apart = 0,
  Crossing = 1,          // the areas overlap, neither lies within the other
  Touching = 2,          // boundaries meet, no shared area
  Inside = 3,            // A inside B, boundaries apart
  Contains = 4,          // A contains B, boundaries apart
  InsideTouching = 5,    // A inside B, boundaries meet
  ContainsTouching = 6,  // A contains B, boundaries meet
  Equal = 7,
};
// {1, 3, 4, 5, 6, 7}
bool SharesArea(TPolyPosition p);
// {0, 2}
inline bool ApartOrTouching(TPolyPosition p) {
  return p == TPolyPosition::Apart || p == TPolyPosition::Touching;
}
// {3, 5, 7}
bool IsWithin(TPolyPosition p);
// {4, 6, 7}
bool IsContaining(TPolyPosition p);

// A curve against an outline.
enum class TLinePosition : int {
  Apart = 0,
  Touching = 1,        // shares only points or boundary stretches, the rest outside
  Crossing = 2,        // part inside, part outside
  Inside = 3,          // in the interior, no boundary contact
  InsideTouching = 4,  // inside with an end or a stretch on the boundary
  OnBoundary = 5,      // the whole curve lies along the boundary
};
// {3, 4, 5}
bool IsWithin(TLinePosition p);
// {2, 3, 4, 5}
bool SharesPart(TLinePosition p);

// Result of intersecting two curves.
enum class TIntersectResult : int {
  None = 0,
  OnePoint = 1,   // in p1
  TwoPoints = 2,  // p1 then p2, in the first curve's direction
  Overlap = 3,    // collinear or co-circular overlap; p1 and p2 are its ends
};

// Validity of a polygon. Fewer than three vertices (two when an edge is an arc) and zero
// area count as coinciding edges.
enum class TPolyValidState : int {
  Valid = 0,
  EdgesCoincide = 1,  // "多边形存在两条边重合"
  SelfIntersect = 2,  // "多边形相交" (crossing edges, or a vertex on another edge)
};

// How two axes meet, A the first argument; the first row that holds wins, in the order
// Overlap, BothEnds, StartMeets, EndMeets, EndOnInterior, OtherEndOnInterior, Crossing.
enum class TIntShape : int {
  Apart = 0,
  StartMeets = 1,          // A's start meets an end of B
  EndMeets = 2,            // A's end meets an end of B
  BothEnds = 3,            // both ends of A meet ends of B
  Crossing = 4,            // the interiors cross
  EndOnInterior = 5,       // an end of A lies on B's interior
  OtherEndOnInterior = 6,  // an end of B lies on A's interior
  Overlap = 7,             // collinear or co-circular overlap
};

}  // namespace geom
