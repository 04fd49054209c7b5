#pragma once

// A curve against the boundary of an outline: where it is cut by the boundary, which pieces
// lie inside, on the boundary or outside, and how often it passes through the boundary.
// Outlines are areas as in position.h (a multipolygon is its outer boundaries less its
// holes); "on" means within tol.

#include <memory>
#include <vector>

#include "geom/curve.h"
#include "geom/plane_codes.h"
#include "geom/polygon.h"

namespace geom {

// How a curve meets an outline's boundary. The numbers are compared by callers.
enum class TLineOutlineMeet : int {
  None = 0,         // no common point with the boundary (wholly inside or wholly outside)
  PassesOnce = 1,   // goes through the boundary once: from inside to outside or back
  Touching = 2,     // meets the boundary but stays on one side of it (runs along an edge,
                    // touches a vertex, ends on it)
  PassesTwice = 3,  // goes through the boundary two or more times
};

// A stretch of a curve between two lengths from its start, with the position of its middle.
struct TCurvePiece {
  double From = 0;
  double To = 0;
  TPointPosition Position = TPointPosition::Outside;
};

struct THVNLineOutlineFunc2d {
  // The curve cut wherever it meets the boundary, in order along it; neighbouring pieces of
  // one position are merged. A curve shorter than tol is one piece of length 0.
  static std::vector<TCurvePiece> Pieces(const THVNCustomLine2d& curve,
                                         const THVNMultiPolygon2d& outline,
                                         double tol = kTolerance);
  static TLineOutlineMeet IntersectType(const THVNCustomLine2d& curve,
                                        const THVNMultiPolygon2d& outline, double tol = kTolerance);
  // Length of the pieces in the interior (the boundary not counted).
  static double LengthInside(const THVNCustomLine2d& curve, const THVNMultiPolygon2d& outline,
                             double tol = kTolerance);
  // The stretches in the closed outline (inside or along the boundary, neighbouring ones
  // joined), as curves running with the given one.
  static std::vector<std::unique_ptr<THVNCustomLine2d>> PartsWithin(
      const THVNCustomLine2d& curve, const THVNMultiPolygon2d& outline, double tol = kTolerance);
};

}  // namespace geom
