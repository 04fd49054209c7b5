#pragma once

// Plan curves and outlines broken into straight pieces, by the same rule as solids and
// drawings: steps of at most 5 degrees, chords straying at most 0.5 mm from the arc.

#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"

namespace geom {

// The points of a curve broken into straight pieces (both ends included; a line gives its
// two ends).
std::vector<THVNVector2d> BreakCurveToPoints(const THVNCustomLine2d& curve);
// A polygon with every arc edge broken into straight edges.
THVNPolygon2d BreakPolygonArcs(const THVNPolygon2d& polygon);
// A band polygon (four edges: a side, an end cut, the other side, an end cut) cut into
// convex quadrilaterals between matching points of its two sides; any other polygon comes
// back as one piece with its arcs broken. kind and flag are accepted for the callers and
// change nothing.
THVNMultiPolygon2d BreakIntoPieces(const THVNPolygon2d& polygon, int kind = 3, bool flag = true);

}  // namespace geom
