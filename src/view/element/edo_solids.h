#pragma once

// The solids and plan outlines an element shows in the 3D view, asked of whichever element
// class brings them. The element base has no one operation for a void, an auxiliary outline
// or brick moulds; the classes that have them declare their own. This is the one place
// that knows which class answers what, so the view objects never ask per class.

#include <memory>
#include <vector>

namespace geom {
class THVNMultiPolygon2d;
class THVNPolyhedron3d;
}  // namespace geom
namespace mxt {
class TMXTElementDrawObj;
}

namespace view {

using TMXTSolidList = std::vector<std::unique_ptr<geom::THVNPolyhedron3d>>;

namespace EDOSolids {

// The element's body as the view draws it; plain asks a flight for its plan-form body and a
// tie column for its body without teeth. Nil when the element has none.
std::unique_ptr<geom::THVNPolyhedron3d> Body(mxt::TMXTElementDrawObj& edo, bool plain);
// The void an opening, a slab hole or a rooflight leaves; nil for other elements.
std::unique_ptr<geom::THVNPolyhedron3d> VoidBody(mxt::TMXTElementDrawObj& edo);
// The plate an element shows beside its body (an opening's plan symbol); nil when none.
std::unique_ptr<geom::THVNPolyhedron3d> AuxBody(mxt::TMXTElementDrawObj& edo);
// The plan symbol's outline and its height; nil (height 0) when none.
std::unique_ptr<geom::THVNMultiPolygon2d> AuxOutline(mxt::TMXTElementDrawObj& edo, double& height);
// The element has a brick mould that shows.
bool HasVisibleBrickMould(const mxt::TMXTElementDrawObj& edo);
// The brick-mould solids; empty when the element has none.
TMXTSolidList BrickMouldBodies(mxt::TMXTElementDrawObj& edo);

}  // namespace EDOSolids

}  // namespace view
