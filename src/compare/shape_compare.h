#pragma once

// Geometric tests of the element comparison: the offset that brings one side onto the other's
// base point, and whether two section outlines are the same shape (turned, shifted or
// mirrored).

#include <optional>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/vector2d.h"

namespace mxt {
class TMXTEDOContainer;
class TMXTElementDrawObj;
}  // namespace mxt
namespace orva {
class IORVAProgressBarIntf;
}
namespace vpq {
class IORVAPQEdoAdapter;
}

namespace vpq {

class IVPQProject;

using geom::THVNCustomLine2d;
using geom::THVNPolygon2d;
using geom::THVNVector2d;

// The offset that moves a side onto the other: for the audit side base point B minus base
// point A, for the submitted side the opposite.
THVNVector2d OriginOffset(const THVNVector2d& originA, const THVNVector2d& originB, bool isAudit);
// The same for the base points of a comparison project.
THVNVector2d GetOriginOffset(const IVPQProject& project, bool isAudit);

// Moves an element by offset (nothing when it is within the tolerance). Elements placed on a
// parent (reference kinds 1 and 3) and parametric dormers move their parent, composite members
// (kind 6) their owner; when the moved element is a slab its parametric dormers rebuild.
void ShiftEDO(const THVNVector2d& offset, mxt::TMXTElementDrawObj& edo);

inline constexpr char kMsgShiftingElements[] = "正在调整图元位置";

// Moves every element of a container by offset (nothing when it is within the tolerance).
// Elements placed on a parent or owned by a composite, sub-elements that their parent's move
// carries, and parametric dormers go along with what they depend on, so each element moves
// once; a slab's parametric dormers rebuild, axis grids and auxiliary axes recompute. Every
// element is left box-dirty; the rows are not written. progress (may be nil) shows the count.
void ShiftContainer(const THVNVector2d& offset, mxt::TMXTEDOContainer& container,
                    orva::IORVAProgressBarIntf* progress);

// The slope factor (working-face width) that the slope attributes on a face element's outline
// edges or a point element's section edges carry: the first one met, -1 when there is none or
// the element has another shape. differs tells whether a later edge carries another value.
// How far (mm) the element's bottom lies from the project's ground elevation (ProjInfo,
// metres; 0 without it): a point element's bottom elevation, a line element's bottom at the
// lower of its axis ends, a face element's top elevation at point.
double DepthAboveGround(const mxt::TMXTElementDrawObj& edo, const THVNVector2d& point);

float UniformEdgeSlopeFactor(mxt::TMXTElementDrawObj& edo, bool& differs);
double UniformEdgeWorkingFaceWidth(mxt::TMXTElementDrawObj& edo, bool& differs);

// |a - b| <= ratio * b.
bool SameValueRelative(double ratio, double a, double b);
// Both straight or both arcs.
bool SameCurveKind(const THVNCustomLine2d& a, const THVNCustomLine2d& b);
// Direction angle of a minus that of b.
double AngleBetween(const THVNCustomLine2d& a, const THVNCustomLine2d& b);
// The first edge of b at which b, walked from there, matches a edge by edge (kind, length
// within pi mm, the same turn within one degree); none when no start matches.
std::optional<int> FindRotationMatch(const THVNPolygon2d& a, const THVNPolygon2d& b);
// Same outline up to a turn and a shift, or a mirror about the vertical through center.
bool SamePolygonShape(const THVNPolygon2d& a, const THVNPolygon2d& b, const THVNVector2d& center);

// Whether two section sizes may be compared: rectangular (SectionTypeID 1) against
// rectangular or neither, and column bases of one kind group. Absent values skip a test.
struct TVPQSectionKind {
  std::optional<int> SectionTypeID;
  std::optional<int> ColumnBaseType;
};
bool SameSectionKind(const TVPQSectionKind& a, const TVPQSectionKind& b);

// Whether two elements are of one kind for pairing: equal types (all openings of walls count
// as one), beddings of one section type, walls both virtual or both real, parametric
// elements against parametric ones, stairs of one form (placed by an insertion point or
// drawn as an area).
bool SameSection(const IORVAPQEdoAdapter& a, const IORVAPQEdoAdapter& b);
// Whether the first polygons of the two elements' sections are the same shape, taken about
// the base point of a's section (a point shape's; the origin for other shapes).
bool SameSectionPolygon(const mxt::TMXTElementDrawObj& a, const mxt::TMXTElementDrawObj& b);

}  // namespace vpq
