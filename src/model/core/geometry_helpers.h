#pragma once

// Free routines of the element model that hold no state: small tests on polygons and
// planes, the containment tree that finds the closed region around a point, the tidy-up of
// a set of outlines, face elevations, the floor of a region that lies at a floor's
// elevation, check messages with an explicit floor, the change notice sent after moves,
// and opening a result file in the browser.
//
// Angles are radians, lengths millimetres; comparisons use the shared tolerance
// 0.0010123456789 unless a routine says otherwise.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/polygon.h"
#include "geom/solid_point.h"

namespace zeb {
class IZEBTable;
}

namespace mxt {

class TMXTCheckEDOErrList;
class TMXTElementDrawObj;
class TMXTShape;
class TMXTUpdateAbleObject;

// The per-edge id lists of polygons, parallel to their edges.
using TMXTIndexArray = std::vector<std::int32_t>;

namespace MXTEDOCommon {

// For a polygon of exactly 4 vertices: 0 when edges 0 and 2 are parallel, else 1 when
// edges 1 and 3 are (tolerance 0.002); -1 otherwise and for other vertex counts.
int ParallelOppositeEdge(const geom::THVNPolygon2d& polygon);
// The distance of point B from the plane through point A with normal A (signed, the
// plane's side), or 1.7e308 when the planes differ by more than 5 degrees.
double SlopeDistance(const geom::THVNPoint3d& pointA, const geom::THVNPoint3d& normalA,
                     const geom::THVNPoint3d& pointB, const geom::THVNPoint3d& normalB);
// The first vertex from index 2 on (up to the last but one) that is off the line through
// vertices 0 and 1 and differs from vertex 1.
bool FirstNonCollinearVertex(const geom::THVNPolygon2d& polygon, int& index);
// The first n - 1 entries reversed, the last kept: the id list of a reversed polygon.
TMXTIndexArray ReverseIndexArray(const TMXTIndexArray& values);

// The closed region around a point: the first outer polygon (in order) holding the point,
// narrowed by the valid inner polygons to the innermost one around the point, with the
// polygons lying directly inside that one as holes. The result runs counter-clockwise with
// clockwise holes; arrays gets one id list per result polygon, turned with its polygon.
// Nil when no outer polygon holds the point. innerArrays and outerArrays are parallel to
// inners and outers.
std::unique_ptr<geom::THVNMultiPolygon2d> SplitByTree(
    const geom::THVNVector2d& point, const std::vector<geom::THVNPolygon2d>& outers,
    const std::vector<geom::THVNPolygon2d>& inners, std::vector<TMXTIndexArray>& arrays,
    const std::vector<TMXTIndexArray>& innerArrays, const std::vector<TMXTIndexArray>& outerArrays);

// Overlapping polygons of one orientation are united; a polygon of the other orientation
// lying inside another is cut out of it (the outer keeps the hole). In place.
void NormalizePolygonSet(geom::THVNMultiPolygon2d& polygons);

// The floor of region regionID at the elevation of floor floorID: floorID itself when it
// belongs to that region, else the first floor of the region (table order) whose range
// [StructuralElevation, StructuralElevation + StdFloorCount x Height) holds floorID's
// StructuralElevation, else floorID. False, with out unchanged, when floorID has no row.
bool MapFloorToRegion(const zeb::IZEBTable& floors, std::int32_t floorID, std::int32_t regionID,
                      std::int32_t& out);

// The angle between a vector and the vertical.
double SlopeAngle(const geom::THVNPoint3d& vector);
inline int PrevIndex(int i, int n) {
  return i == 0 ? n - 1 : i - 1;
}
inline int NextIndex(int i, int n) {
  return i + 1 >= n ? 0 : i + 1;
}
// A straight line, or an arc whose kind says straight.
bool IsStraightEdge(const geom::THVNCustomLine2d& curve);
// The top elevation of a face shape at a point, rounded to 3 decimals: a flat top's
// elevation at the outline's first vertex; a sloped top's lowest point over the outline.
// Other shapes answer their top elevation at the point.
double GetFaceTopElevation(const TMXTShape& face, const geom::THVNVector2d& point);

// Adds a non-empty message with the element's identity and the given floor (a list that
// does not own its infos gets the message alone).
void AddEDOMessage(TMXTCheckEDOErrList* list, TMXTElementDrawObj* edo, std::int32_t floorID,
                   const std::string& message);
// Tells the object (when there is one) that it changed, with change kind 2.
void SendChangeKind2(TMXTUpdateAbleObject* object);
// Opens a file or address with the desktop's default handler. Answers whether an old
// browser was asked by name, which never happens here: false.
bool OpenInBrowser(const std::string& target);

}  // namespace MXTEDOCommon

}  // namespace mxt
