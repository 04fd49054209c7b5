#pragma once

// Edge lines of a bedding outline: an outline edge moved sideways, the line along which two
// edges meet at a corner, and an edge lengthened to reach those corner lines (a bedding
// widened under its foundation keeps its corners on the corner lines).

#include <memory>

namespace geom {
class THVNCustomLine2d;
}

namespace mxt {

class TMXTFaceShape;

namespace MXTEDOCommon {

// Edge i of polygon a of the shape's outline moved inward by x (outward for a negative x),
// its ends on the unmoved neighbours; nil for an index outside the polygon.
std::unique_ptr<geom::THVNCustomLine2d> OffsetEdgeLine(const TMXTFaceShape& shape, int a, int i,
                                                       double x);
// A line of length 1000 from the end of edge i, where edge j begins: along the bisector when
// both edges carry a bedding attribute, else along one of the edges (turned a quarter when
// they are parallel); reversed on a clockwise polygon. nil for indices outside the polygon.
std::unique_ptr<geom::THVNCustomLine2d> CutDirectionLine(TMXTFaceShape& shape, int a, int i, int j);
// Lengthens edge line q of edge b of polygon a (e before it, c after it) so that the edge
// moved by x meets the corner lines at both ends; startMoved/endMoved tell which end grew.
// Straight lines only; an arc is left alone.
void ExtendBeddingEdge(geom::THVNCustomLine2d& q, int a, int b, double x, int e, int c,
                       TMXTFaceShape& shape, bool& startMoved, bool& endMoved);

}  // namespace MXTEDOCommon

}  // namespace mxt
