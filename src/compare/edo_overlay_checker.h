#pragma once

// Geometric questions about two elements of different sides that the element model's own
// relation does not answer: whether their solids meet, which of several candidates overlays
// an element best, and whether two line elements (straight or arched) run along each other.
// Missing elements or solids answer false; geometry failures pass to the caller.

#include <memory>

#include "compare/edo_adapter_intf.h"

namespace geom {
class THVNCustomLine2d;
}

namespace vpq::TVPQEDOOverlayChecker {

// Tolerance of the parallel tests of lines and arcs.
inline constexpr double kParallelTol = 0.002;

bool IsOverlapped(IORVAPQEdoAdapter* a, IORVAPQEdoAdapter* b);
// Openings of walls and slab holes always count as overlapping; other elements when their
// solids meet.
bool IsOverlappedEDO(mxt::TMXTElementDrawObj* a, mxt::TMXTElementDrawObj* b);
// Builds both solids (openings their own body, others their quantity body) and tests them;
// touch: solids that only touch count. bodyOption is accepted for the callers.
bool SolidsIntersect(mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b, bool touch,
                     int bodyOption);

// Whether the element's face has a curved top (a curved roof, an arched slab): its solid is a
// shell the kernel cuts to the outline, tens of milliseconds where any other takes a fraction
// of one.
bool HasCurvedTop(const mxt::TMXTElementDrawObj& edo);

// Whether FindBestOverlay could pick the candidate for the adapter, going by shapes alone:
// a sloped face among sloped faces, a line element among line elements. A candidate it
// could never pick needs no solid test.
bool MayOverlay(IORVAPQEdoAdapter& adapter, IORVAPQEdoAdapter& candidate);

// By the adapter's shape kind: FindBestLine or FindBestFace; nil otherwise.
std::shared_ptr<IORVAPQEdoAdapter> FindBestOverlay(IORVAPQEdoAdapter* adapter,
                                                   const TVPQAdapterList& candidates);
// Among faces without a flat top, the one of the highest overlap score (the first of equal
// scores); nil for a flat-topped element.
std::shared_ptr<IORVAPQEdoAdapter> FindBestFace(IORVAPQEdoAdapter& adapter,
                                                const TVPQAdapterList& candidates);
// Arcs: a concentric arc, else the arc meeting at the smallest angle below 10 degrees, else
// the same arc, else a straight line along the arc. Straight lines: the parallel line of the
// smallest profile angle below 30 degrees, else the line turned least below 5 degrees, else
// an arc along the line.
std::shared_ptr<IORVAPQEdoAdapter> FindBestLine(IORVAPQEdoAdapter& adapter,
                                                const TVPQAdapterList& candidates);
// Whether two line elements run along each other.
bool LineOverlap(mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b);

bool LinesMatch(const geom::THVNCustomLine2d& arc, const geom::THVNCustomLine2d& line);
// The two arcs meet (extended) where the directions to their centres make an angle below
// bestAngle (degrees), which then becomes that angle.
bool ArcAngleMatch(const geom::THVNCustomLine2d& arc, const geom::THVNCustomLine2d& other,
                   double& bestAngle);
// Centres within 5 % of the smaller radius and chords within 10 degrees.
bool SameArc(const geom::THVNCustomLine2d& arc, const geom::THVNCustomLine2d& other);
// The straight line projects onto the curve (extended) over a length within 30 % of its own,
// turned less than 15 degrees, and not wholly beyond the curve's ends.
bool ChordMatch(const geom::THVNCustomLine2d& curve, const geom::THVNCustomLine2d& straight);

}  // namespace vpq::TVPQEDOOverlayChecker
