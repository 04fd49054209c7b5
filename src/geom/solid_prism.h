#pragma once

// Booleans of upright prisms without the exact solid kernel.
//
// Most building bodies are upright prisms: plan outlines with vertical sides between
// horizontal planes. A solid whose faces are all horizontal or vertical is a stack of such
// layers, one plan region per layer between two successive face elevations; a − b of two
// stacks is, layer by layer over the merged elevations, a plane difference of regions. The
// result is built back into a closed solid whose faces keep the plane, index and tag of the
// operand face they lie in, like the kernel's results; side faces are split where a layer
// boundary changes the outline along them.
//
// Anything else (a sloped face, a face crossing a layer elevation, elevations closer than
// the tolerance, a plane difference that fails, a rebuilt solid that does not close or
// whose volume does not equal the layers') answers false, and the caller runs the exact
// kernel instead.

#include "geom/solid_polyhedron.h"

namespace geom {

// result := a − b for two stacks of prisms (result another solid than a and b); false
// (result unspecified) when either operand is no such stack or the fast path cannot vouch
// for its answer. A kernel result (a solid with an exact form) is left to the kernel
// unless afterKernel is set: the kernel has failed on it, typically because the answer
// meets itself along an edge.
//
// Where the answer meets itself (parts touching along a vertical edge, as openings on the
// two faces of a wall that meet at a corner in plan), the result carries one copy of each
// corner per side: it is closed, and its volume and faces are the true ones, but the
// kernel cannot take it as an operand; later subtractions of prisms from it run here.
// With same given, an answer equal to a (b apart from a, or only touching it) sets *same
// and leaves result as it was, sparing the copy; otherwise *same is false.
[[nodiscard]] bool SubtractPrisms(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b,
                                  THVNPolyhedron3d& result, bool afterKernel = false,
                                  bool* same = nullptr);

// a ∪ b (unite) or a ∩ b of two stacks of prisms, layer by layer in the plane as above;
// false (result unspecified) where SubtractPrisms would be. Solids whose boxes stay apart
// are the caller's (their union is the two side by side). Where both have flats at one
// level, each part of the result's face keeps the face of the operand it lies in.
[[nodiscard]] bool OperatePrisms(const THVNPolyhedron3d& a, const THVNPolyhedron3d& b, bool unite,
                                 THVNPolyhedron3d& result);

// Whether the solid Boolean tries SubtractPrisms first (on by default). The switch exists
// so that the exact path can be measured and checked against on the same input.
void SetPrismBooleans(bool on);
bool PrismBooleans();

}  // namespace geom
