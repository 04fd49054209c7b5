#pragma once

// Which neighbours are taken out of an element's quantity body, and the subtraction itself.

#include <functional>
#include <memory>
#include <vector>

#include "model/core/element_types.h"

namespace geom {
class THVNPolyhedron3d;
class THVNPolygon2d;
class THVNMultiPolygon2d;
class THVNCustomLine2d;
struct THVNPoint3d;
}  // namespace geom

namespace mxt {

class TMXTElementDrawObj;

// How far from its host an opening still counts as in it (the opening classes answer it).
using TMXTDeductionDistance = std::function<double(const TMXTElementDrawObj& opening)>;
// The stretch of its host's line an opening takes (the opening classes answer it; without
// them the host's axis is taken).
using TMXTLineInWall =
    std::function<std::unique_ptr<geom::THVNCustomLine2d>(const TMXTElementDrawObj& opening)>;

namespace MXTDeduction {

void SetDeductionDistance(TMXTDeductionDistance distance);
void SetLineInWall(TMXTLineInWall lineInWall);

// Whether b's body is subtracted from a's. polygon: a's outline to test, nil for a's own.
bool DeductionApplies(TMXTElementDrawObj& a, TMXTElementDrawObj& b,
                      const geom::THVNMultiPolygon2d* polygon);
// Subtracts from body what the relation tables deduct from x (the neighbours around x).
// These three answer false when a subtraction could not be made: body is then not the
// element's true body.
bool SubtractDeductionsOf(TMXTElementDrawObj& x, geom::THVNPolyhedron3d* body,
                          TMXTElementDrawObj& owner);
// The deductions passed on to e by its partners of the relation-1-or-2 types: a ceiling
// takes those of every partner in its box; a wall finish, dado, skirt or insulating layer
// those of partners whose outline it touches along a parallel axis; any other element those
// of its parent; a slab-like element without a parent those of the partners in its box (a
// slab-like partner only when its top lies within the element's thickness of the
// element's top plane, or both are the same curved surface).
bool ApplyRelation12Deduction(TMXTElementDrawObj& e, geom::THVNPolyhedron3d* body,
                              TMXTElementDrawObj* parent, TMXTElementDrawObj& owner,
                              const TMXTElementTypeSet& types);
// Subtracts from body the elements being drawn in x's model (see TMXTModelWiring) of the
// given types that are deducted from x.
bool SubtractTemporaryPartners(TMXTElementDrawObj& x, geom::THVNPolyhedron3d* body,
                               const TMXTElementTypeSet& types,
                               const geom::THVNMultiPolygon2d* polygon, double hostThickness);
// The elements being drawn in x's model whose boxes meet x's (they count in cached bodies).
std::vector<TMXTElementDrawObj*> TemporaryNeighbours(TMXTElementDrawObj& x);
// Walls: their thickness; slab-like face elements: theirs (floor finishes at least 50);
// others: the default.
double GetHostThickness(const TMXTElementDrawObj* edo, double defaultValue);
// The angle (radians) from l1's direction to l2's where the extended curves cross; of two
// crossings the one with the smaller |sin|; 0 when they do not cross or either is nil.
double AngleAtIntersection(const geom::THVNCustomLine2d* l1, const geom::THVNCustomLine2d* l2);
// Whether a slab opening's host slab c lies in a's face: parallel tops within about 1e-5,
// and for plane tops at most the thicknesses apart.
bool SlabsCoplanar(const TMXTElementDrawObj* a, const TMXTElementDrawObj* c);
// The opening depth a floor finish uses for the host thickness n (mm): (n + 80) / 8 rounded
// up, unless n + 80 is divisible by 4.
double FloorFinishOpeningDepth(double hostThickness);
// Signed distance of q from the plane through p with normal n; 1.7e308 when the normals
// differ by more than 5 degrees.
double SlopeDistance(const geom::THVNPoint3d& p, const geom::THVNPoint3d& n,
                     const geom::THVNPoint3d& q, const geom::THVNPoint3d& m);

}  // namespace MXTDeduction

}  // namespace mxt
