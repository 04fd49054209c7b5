#pragma once

// Boolean operations of solids.
//
// The callers' operation codes differ from place to place; the operation is named here,
// and the integer form maps 0, 1 and 2 only. The option argument is accepted for the
// callers: every option (1, 2, the older tolerant 5) runs the same exact operation, so the
// results never depend on it.
//
// Empty operands: nothing ∪ b = b, a − nothing = a, a ∩ nothing = nothing. Solids whose
// boxes stay apart skip the kernel. Touching solids (sharing a face) unite into one solid,
// and their common part is empty. Each result face keeps the face index and tag of the
// operand face it lies in.

#include "geom/solid_polyhedron.h"

namespace geom {

enum class TBoolOp { Intersect = 0, Union = 1, Subtract = 2 };

struct THVNNewPolyBooleanOperator {
  // a := a op b; b is unchanged. False, leaving a unchanged, when an operand is not a
  // closed solid or the operation fails.
  static bool BooleanOperate(THVNPolyhedron3d& a, const THVNPolyhedron3d& b, TBoolOp op,
                             int option = 1);
  // The callers' integer kinds 0 (intersection), 1 (union) and 2 (a − b); any other kind
  // fails and leaves a unchanged.
  static bool BooleanOperate(THVNPolyhedron3d& a, const THVNPolyhedron3d& b, int kind,
                             int option = 1);
};

}  // namespace geom
