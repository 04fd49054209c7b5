#pragma once

// Boolean operations of solids.
//
// The callers' operation codes differ from place to place; the operation is named here,
// and the integer form maps 0, 1 and 2 only. The option argument is accepted for the
// callers: every option (1, 2, the older tolerant 5) runs the same exact operation, so the
// results never depend on it.
//
// A result is a closed solid, or the call answers false: an operand that is not a closed
// solid, or a result the kernel cannot form (a surface that is not a manifold, say). A
// difference of upright prisms that meets itself along an edge is formed in the plane
// instead (see solid_prism.h), and so is one of two prisms along another shared axis (a
// wall with a sloped top less a window whose corner lies on that top), turned upright and
// back: its volume and faces are well defined. Parts
// of a result thinner than the tolerance are dropped, so solids that only touch have an
// empty common part. Faces of b lying within the tolerance of a's face planes are moved
// onto them first, so that faces meant to be flush are flush.
//
// Empty operands: nothing ∪ b = b, a − nothing = a, a ∩ nothing = nothing. Solids whose
// boxes stay apart skip the kernel. Touching solids (sharing a face) unite into one solid,
// and their common part is empty; solids sharing only an edge or a point unite side by side
// (one solid of two shells). Each result face keeps the face index and tag of the
// operand face it lies in.

#include "geom/solid_polyhedron.h"

namespace geom {

enum class TBoolOp { Intersect = 0, Union = 1, Subtract = 2 };

struct THVNNewPolyBooleanOperator {
  // a := a op b; b is unchanged. False, leaving a unchanged, when an operand is not a
  // closed solid or the operation fails.
  [[nodiscard]] static bool BooleanOperate(THVNPolyhedron3d& a, const THVNPolyhedron3d& b,
                                           TBoolOp op, int option = 1);
  // The callers' integer kinds 0 (intersection), 1 (union) and 2 (a − b); any other kind
  // fails and leaves a unchanged.
  [[nodiscard]] static bool BooleanOperate(THVNPolyhedron3d& a, const THVNPolyhedron3d& b, int kind,
                                           int option = 1);
};

}  // namespace geom
