#pragma once

// The Boolean engine behind the outline operations and the offset clean-up: tessellates
// tagged rings, runs them through Clipper, and rebuilds exact edges from the tags.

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

}  // namespace geom::detail
