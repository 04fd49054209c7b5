#pragma once

// How arcs become straight pieces in solids and drawings.
//
// Solids are polyhedral: an arc edge (and every round surface) is broken into chords when
// the solid is built. One rule serves every builder and the drawing routines below: steps
// of at most 5 degrees and chords straying at most 0.5 mm from the arc, so a full circle has
// at least 72 pieces. Volumes of round solids are therefore those of the inscribed
// polyhedron; their relative error stays below about 0.15 %.

#include <vector>

#include "geom/plane_codes.h"
#include "geom/vector2d.h"

namespace geom {

inline constexpr double kSolidArcMaxStep = 5.0 * kPi / 180.0;
inline constexpr double kSolidChordError = 0.5;
// Upper bound on the pieces of one arc, so that a huge radius cannot exhaust memory.
inline constexpr int kSolidArcMaxPieces = 4096;

// The number of chords for an arc of this radius and (signed or unsigned) sweep; at least 1.
// Non-finite input gives 1.
int SolidArcPieces(double radius, double sweep);

struct Hvnsurface3d {
  // Start and end angles of the arc of the given kind from start to end about centre: a0
  // is the angle of start, a1 that of end, shifted by whole turns so that a1 - a0 is the
  // signed sweep (positive counter-clockwise). A straight kind gives a1 - a0 in (-pi, pi].
  static void StartAndEndAngle(const THVNVector2d& centre, const THVNVector2d& start,
                               const THVNVector2d& end, THVNArcType kind, double& a0, double& a1);
  // Points along the arc of a radius about centre from angle a0 to a1 (both ends included),
  // spaced by the rule above.
  static std::vector<THVNVector2d> BreakArc2d(const THVNVector2d& centre, double a0, double a1,
                                              double radius);
};

}  // namespace geom
