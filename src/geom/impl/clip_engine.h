#pragma once

// The Boolean engine behind the outline operations and the offset clean-up: tessellates
// tagged rings, runs them through Clipper, and rebuilds exact edges from the tags.

#include <algorithm>
#include <vector>

#include "geom/plane_seg.h"

namespace geom::detail {

// A closed ring of edges; Tags[i] names the source of edge i (any int the caller chooses,
// -1 for none). Edges follow each other: Edges[i].B is Edges[i + 1].A.
struct TTaggedRing {
  std::vector<TSeg> Edges;
  std::vector<int> Tags;
};

// One output region: an outer ring (counter-clockwise) and its holes (clockwise).
struct TTaggedPolygon {
  TTaggedRing Outer;
  std::vector<TTaggedRing> Holes;
  double Area = 0;  // outer less holes
};

// Integer units per millimetre the engine hands to the clipping library (0.1 micrometre,
// far below the tolerance), fewer where the outlines reach so far that the largest integer
// coordinate would pass kClipMaxCoord (the library's fast 62-bit range).
inline constexpr double kClipScale = 1e4;
inline constexpr double kClipMaxCoord = 1e15;
// The scale for outlines within box (not empty).
inline double ClipScaleFor(const THVNBox2d& box) {
  double extent = std::max(box.Width(), box.Height()) * 0.5 + 1.0;
  return std::min(kClipScale, kClipMaxCoord / extent);
}

enum class TClipOp { Intersection, Union, Difference };
// How a ring set's windings decide the inside: nonzero, or positive windings only (the
// sign of a clockwise ring subtracts).
enum class TClipFill { NonZero, Positive };

// subject op clip. Each ring's edges carry tags; the output keeps them. Results are sorted
// by area, largest first. Throws nothing: on a failure of the library the result is empty
// and ok (when given) is false.
std::vector<TTaggedPolygon> ClipRings(const std::vector<TTaggedRing>& subject,
                                      const std::vector<TTaggedRing>& clip, TClipOp op,
                                      TClipFill fill, double tol, bool* ok = nullptr);

// subject op clip for one ring each, simple, straight-edged and in general position, by
// walking their crossings; gives what ClipRings' engine gives (each ring may start at
// another corner). False, result untouched, wherever it cannot vouch for that.
bool ClipByCrossings(const std::vector<TTaggedRing>& subject, const std::vector<TTaggedRing>& clip,
                     TClipOp op, TClipFill fill, double tol, std::vector<TTaggedPolygon>& result);

}  // namespace geom::detail
