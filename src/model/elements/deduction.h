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

namespace MXTDeduction {

void SetDeductionDistance(TMXTDeductionDistance distance);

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
// of its parent.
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
// Walls: their thickness; others: the default.
double GetHostThickness(const TMXTElementDrawObj* edo, double defaultValue);
// The opening depth a floor finish uses for the host thickness n (mm): (n + 80) / 8 rounded
// up, unless n + 80 is divisible by 4.
double FloorFinishOpeningDepth(double hostThickness);
// Signed distance of q from the plane through p with normal n; 1.7e308 when the normals
// differ by more than 5 degrees.
double SlopeDistance(const geom::THVNPoint3d& p, const geom::THVNPoint3d& n,
                     const geom::THVNPoint3d& q, const geom::THVNPoint3d& m);

}  // namespace MXTDeduction

}  // namespace mxt
