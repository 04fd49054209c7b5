#pragma once

// Edge lines of a bedding outline: an outline edge moved sideways, the line along which two
// edges meet at a corner, and an edge lengthened to reach those corner lines (a bedding
// widened under its foundation keeps its corners on the corner lines).

#include <cstdint>
#include <memory>

namespace geom {
class THVNCustomLine2d;
class THVNPolyhedron3d;
}  // namespace geom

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
// Cuts the solid at the corner where edge ia of polygon a ends and edge ic begins: along the
// corner line, lengthened back to where the edge (side set: ia, else ic) moved by x crosses it
// (along the other edge when the corner line never meets it), everything right of it goes
// (left on a clockwise polygon; the line is reversed when side is set). Raises when the cut
// cannot be formed.
void CutBeddingCorner(geom::THVNPolyhedron3d& solid, int a, int ia, int ic, bool side, double x,
                      TMXTFaceShape& shape, std::uint8_t flag);

}  // namespace MXTEDOCommon

}  // namespace mxt
