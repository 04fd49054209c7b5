#pragma once

// Free routines over shapes that the element classes and the face shape share: the top (or
// bottom) plane of a face, whether two face tops lie in one plane, the upward normal of a
// face top, reference points of shapes and of face elevation models, polygon validity, a
// safe copy of a shape's outline and whether two curved tops are the same surface.

#include <memory>

#include "geom/polygon.h"
#include "geom/solid_plane.h"
#include "geom/solid_point.h"
#include "model/core/shape_intf.h"

namespace mxt {

class TMXTFaceShape;

namespace MXTShapeFunc {

// The plane of the face's top, or with top false of its bottom (the top moved down by the
// thickness across the slope, normal pointing down).
std::unique_ptr<geom::THVNPlane3d> GetFaceTopPlane(const TMXTFaceShape& face, bool top);
// The tops are parallel (1.0123456789e-5) and one passes through the other's point (within
// the shape tolerance).
bool AreFaceTopsCoplanar(const TMXTFaceShape& a, const TMXTFaceShape& b);
// The upward normal of the top (not normalised); (0, 0, 1) for flat and curved tops and
// without a face.
geom::THVNPoint3d GetFaceTopNormal(const TMXTFaceShape* face);
// The downhill direction within a sloped top (three points, edge and vertex, edge and
// slope), a unit vector pointing down; (0, -1, 0) for other tops, level ones and no face.
geom::THVNPoint3d CalcSlabEdge(const TMXTFaceShape* face);
// Point shape: insertion point at its bottom elevation; line shape: axis start at
// "StartPtBottomElev"; face shape: start of its first outline edge at "BottomElev", (0, 0, 0)
// for an outline of fewer than two edges. false (point untouched) for other shapes.
bool GetShapeRefPoint3d(TMXTShape& shape, geom::THVNPoint3d& point);
// The point the face's elevation model hangs on; (0, 0, defaultElev) without a face, a
// polygon or an edge.
geom::THVNPoint3d GetFaceElevRefPoint3d(const TMXTFaceShape* face, double defaultElev);
bool IsValidPolygon(const geom::THVNPolygon2d& polygon);
// At least one polygon, and the first one valid.
bool IsValidMultiPolygon(const geom::THVNMultiPolygon2d* polygon);
// A copy of the shape's outline; one empty polygon without a shape or an outline.
std::unique_ptr<geom::THVNMultiPolygon2d> CloneWorldOutline(TMXTShape* shape);
// Both tops are of the same curved kind and describe the same surface.
bool SameCurvedTop(const TMXTFaceShape& a, const TMXTFaceShape& b);

}  // namespace MXTShapeFunc

}  // namespace mxt
