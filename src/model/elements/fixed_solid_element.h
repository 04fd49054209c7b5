#pragma once

// Elements drawn with a fixed 3D solid (beddings, sumps): their shape holds the solid, built
// from its info record.

#include <memory>

namespace geom {
class THVNPolyhedron3d;
}

namespace mxt {

class TMXTElementDrawObj;

namespace MXTFixedSolidElement {

// Rebuilds the element's fixed-3D shape from its info and writes the shape back into the
// element's row; nothing for an element of another shape.
void RefreshFixedShape(TMXTElementDrawObj& edo);
// A new copy of the shape's solid in place; nil for an element of another shape.
std::unique_ptr<geom::THVNPolyhedron3d> GetFixedSolidInfo(const TMXTElementDrawObj& edo);
// The element's box becomes the box of its fixed solid; false (box untouched) for an element
// of another shape.
bool CalcBoxFromFixedSolid(TMXTElementDrawObj& edo);

}  // namespace MXTFixedSolidElement

}  // namespace mxt
