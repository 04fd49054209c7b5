/*
 * Turns solid bodies into the triangles that are drawn, with special rules for excavations, spiral
 * flights, spiral slabs and regions. An excavation is shown as an open shell: its top face is left
 * out, neighbouring pits of the same type are subtracted, and each triangle is doubled so that the
 * shell shows from inside and outside. The spiral bodies rely on the order of their faces to tell
 * undersides and tops from the rest. Regions stay in frame mode and report a box relative to their
 * insertion point.
 */
#include <cmath>

#include "geom/plane_codes.h"
#include "geom/polygon.h"
#include "geom/solid_boolean.h"
#include "geom/solid_polyhedron.h"
#include "model/elements/custom_model_element.h"
#include "view/element/polyhedron_obj_3d.h"

namespace view {

namespace {

constexpr double kEarthTolerance = geom::kTolerance;

// Types 40, 41 and 42 count; with other types CuttingExcavations finds nothing, so such bodies are
// never cut.
bool IsExcavation(std::int32_t type) {
  return type >= 40 && type <= 42;
}

// Compares X and Y only. Two pits with the same plan box but different depths count as the same
// here, and neither cuts the other.
bool SamePlanBox(const mxt::TMXTBox3d& a, const mxt::TMXTBox3d& b) {
  return std::fabs(a.MinX - b.MinX) <= kEarthTolerance &&
         std::fabs(a.MinY - b.MinY) <= kEarthTolerance &&
         std::fabs(a.MaxX - b.MaxX) <= kEarthTolerance &&
         std::fabs(a.MaxY - b.MaxY) <= kEarthTolerance;
}

// The plans overlap, or this one lies within the other: then the other excavation's pit
// hides what of this one lies inside it.
bool PlansMeet(geom::TPolyPosition position) {
  return position == geom::TPolyPosition::Crossing || position == geom::TPolyPosition::Inside ||
         position == geom::TPolyPosition::InsideTouching;
}

bool HasPolygon(const mxt::TMXTElementDrawObj& edo) {
  auto outline = edo.GetOutline2d();
  return outline && outline->GetCount() > 0;
}

// The excavations of this one's type that cut into it.
std::vector<mxt::TMXTElementDrawObj*> CuttingExcavations(mxt::TMXTElementDrawObj& edo) {
  std::vector<mxt::TMXTElementDrawObj*> out;
  const mxt::TMXTBox3d box = edo.GetBox();
  // Without a box there is nothing to search in, and without an outline the plan positions cannot
  // be compared.
  if (box.IsUnset() || !HasPolygon(edo)) return out;
  const std::int32_t type = edo.GetElementTypeID();
  for (mxt::TMXTElementDrawObj* other : mxt::TMXTCustomModelEdo::ElementsInBox(edo, box)) {
    if (!other || other == &edo || other->GetElementTypeID() != type || !IsExcavation(type))
      continue;
    const mxt::TMXTBox3d otherBox = other->GetBox();
    if (otherBox.IsUnset() || SamePlanBox(box, otherBox) || !HasPolygon(*other)) continue;
    // Only pits that reach at least as deep may cut. With this bottom at -3000, one ending at
    // -2000 is skipped, while one at -4000 goes on to the plan test.
    if (otherBox.MinZ > box.MinZ + kEarthTolerance) continue;
    if (!PlansMeet(edo.PositionTo(*other))) continue;
    // For type 40 alone, both pits must also share a draw mode.
    if (type == 40 && edo.GetDrawMode() != other->GetDrawMode()) continue;
    out.push_back(other);
  }
  return out;
}

// Appends a reversed copy of each triangle: swapping P2 and P3 turns the winding, and the normal
// is negated to match. It must run once, after the last face is added, since a second run would
// double the copies too: 10 triangles become 20, then 40.
void AddBothSides(TMXTTriangleList& triangles) {
  const std::size_t count = triangles.size();
  triangles.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    // Taken by value, because the list being read is also the one that grows.
    const TMXTTriangle t = triangles[i];
    triangles.push_back({t.P1, t.P3, t.P2, -t.Normal});
  }
}

}  // namespace

void TMXTBoxPolyhedronObj3D::GetBodyTriangles(const geom::THVNPolyhedron3d& body, bool secondary,
                                              TMXTTriangleList& triangles) {
  // Up to the open top, the faces are drawn as they are; the top is left out.
  int top = -1;
  for (int i = 0; i < body.FaceCount(); ++i) {
    // A unit normal with Z of 1 points straight up; the first such face is taken as the open top.
    if (std::fabs(body.FaceNormal(i).Normal().Z - 1) <= kEarthTolerance) {
      top = i;
      break;
    }
    AppendFaceTriangles(body, i, triangles);
  }
  const int first = top < 0 ? 0 : top + 1;
  std::vector<mxt::TMXTElementDrawObj*> cutters;
  // A secondary body is drawn without looking for neighbours, as is one with no element.
  if (!secondary && FEDO) cutters = CuttingExcavations(*FEDO);
  if (cutters.empty()) {
    for (int i = first; i < body.FaceCount(); ++i) AppendFaceTriangles(body, i, triangles);
    AddBothSides(triangles);
    return;
  }
  // The shell without what the other pits take: the closed body is cut (the kernel cuts
  // closed solids only) and the faces of the cut in the open top's plane are dropped again.
  geom::THVNPolyhedron3d cut = body;
  for (mxt::TMXTElementDrawObj* other : cutters) {
    auto otherBody = EDOSolids::Body(*other, false);
    // A cut the kernel cannot make leaves the faces whole.
    if (otherBody &&
        !geom::THVNNewPolyBooleanOperator::BooleanOperate(cut, *otherBody, geom::TBoolOp::Subtract))
      continue;
  }
  // Faces gathered before the top was found belong to the uncut body and would be drawn over the
  // cut one.
  triangles.clear();
  const double topZ = top >= 0 ? body.FaceBasePoint(top).Z : 0;
  for (int i = 0; i < cut.FaceCount(); ++i) {
    // Direction alone is not enough: an upward face lower down is part of the shell and has to
    // stay, so the height is compared with the old top as well.
    const bool inTop = top >= 0 && std::fabs(cut.FaceNormal(i).Normal().Z - 1) <= kEarthTolerance &&
                       std::fabs(cut.FaceBasePoint(i).Z - topZ) <= kEarthTolerance;
    if (!inTop) AppendFaceTriangles(cut, i, triangles);
  }
  AddBothSides(triangles);
}

// The underside faces form one run of indices and are appended first, with a downward direction;
// the others follow without one. With 12 faces and an underside of 4 to 9, the order is 4-9, 0-3,
// 10-11. A body without a usable range falls back to the base class.
void TMXTSpiralFlightPolyhedronObj3D::GetBodyTriangles(const geom::THVNPolyhedron3d& body,
                                                       bool secondary,
                                                       TMXTTriangleList& triangles) {
  const auto& data = body.SpiralFlightData();
  if (!data || data->UndersideFirst < 0 || data->UndersideLast < data->UndersideFirst) {
    TMXTEDOPolyhedronObj3D::GetBodyTriangles(body, secondary, triangles);
    return;
  }
  static const geom::THVNPoint3d kDown(0, 0, -1);
  const int first = data->UndersideFirst;
  // Keeps the run inside the body when the recorded end lies beyond its last face.
  const int last = std::min(data->UndersideLast, body.FaceCount() - 1);
  for (int i = first; i <= last; ++i) AppendFaceTriangles(body, i, triangles, &kDown);
  for (int i = 0; i < first; ++i) AppendFaceTriangles(body, i, triangles);
  for (int i = last + 1; i < body.FaceCount(); ++i) AppendFaceTriangles(body, i, triangles);
}

void TMXTSpiralSlabPolyhedronObj3D::GetBodyTriangles(const geom::THVNPolyhedron3d& body,
                                                     bool /*secondary*/,
                                                     TMXTTriangleList& triangles) {
  static const geom::THVNPoint3d kDown(0, 0, -1);
  static const geom::THVNPoint3d kUp(0, 0, 1);
  const int faces = body.FaceCount();
  // The face list is read as n undersides, n tops, then the sides and two more faces. With 32
  // faces n is 10: 0-9 get the downward direction, 10-19 the upward one and 20-31 none. Below two
  // faces n is 0 and no direction is given.
  const int n = faces >= 2 ? (faces - 2) / 3 : 0;
  for (int i = 0; i < faces; ++i) {
    if (i < n) {
      AppendFaceTriangles(body, i, triangles, &kDown);
    } else if (i < 2 * n) {
      AppendFaceTriangles(body, i, triangles, &kUp);
    } else {
      AppendFaceTriangles(body, i, triangles);
    }
  }
}

TMXTRegionPolyhedronObj3D::TMXTRegionPolyhedronObj3D() {
  FFrameMode = true;
}

// Ignores the request, so the frame mode set in the constructor stays on.
void TMXTRegionPolyhedronObj3D::SetFrameMode(bool /*value*/) {}

bool TMXTRegionPolyhedronObj3D::GetBox3D(geom::THVNPoint3d& low, geom::THVNPoint3d& high) const {
  // Low above high marks an empty box. With no element it stays inverted, since both corners are
  // shifted by the same point, yet the method still returns true; callers have to compare the
  // corners.
  low = {1, 1, 1};
  high = {-1, -1, -1};
  if (FEDO) {
    const mxt::TMXTBox3d box = FEDO->GetBox();
    low = {box.MinX, box.MinY, box.MinZ};
    high = {box.MaxX, box.MaxY, box.MaxZ};
  }
  low -= FInsertionPoint;
  high -= FInsertionPoint;
  return true;
}

}  // namespace view
