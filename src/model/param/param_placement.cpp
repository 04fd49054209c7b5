// Placement of parametric sub-elements: from the element's local frame into the model frame.

#include <numbers>
#include <optional>

#include "geom/transform2d.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/param_wall_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/param_element.h"

namespace mxt {

namespace {

constexpr int kPlaceWall = 0, kPlaceSlab = 19;
constexpr double kPlaceTol = geom::kTolerance;

// The element's placement: mirror flag, angle and insertion point.
struct TPlacement {
  bool Mirrored = false;
  double Angle = 0;
  geom::THVNVector2d Origin;

  // The order matters: mirror across the local y axis, turn about the local origin, and only then
  // move, because the first two steps need the insertion point still at 0,0. With the mirror flag,
  // angle pi and origin (1000, 500), the point (100, 0) goes to (-100, 0), back to (100, 0) and
  // ends at (1100, 500).
  template <class T>
  void Apply(T& object) const {
    if (Mirrored) geom::THVNMirrorFunc2d::Mirror(object, {0, 0}, {0, 1});
    geom::THVNRotateFunc2d::Rotate(object, {0, 0}, Angle);
    geom::THVNMoveFunc2d::Move(object, Origin);
  }
};

// Empty when the element has no shape or one that is not a point shape; callers then leave the
// sub-element where it is.
std::optional<TPlacement> PlacementOf(const TMXTElementDrawObj& element) {
  auto* point = dynamic_cast<TMXTPointShape*>(element.GetShape());
  if (!point) return std::nullopt;
  return TPlacement{point->IsMirrored(), point->GetAngle(), point->GetInsertPoint2d()};
}

void PlaceLine(TMXTElementDrawObj& sub, TMXTLineShape& line, const TPlacement& placement) {
  // Done before the axis test below, so a wall without an axis line still gets its second line
  // placed.
  if (auto* wall = dynamic_cast<TMXTParamWallShape*>(&line);
      wall && sub.GetElementTypeID() == kPlaceWall) {
    auto second = std::make_unique<geom::THVNLine2d>(wall->GetSecondLine());
    placement.Apply(*second);
    wall->SetSecondLine(std::move(second));
  }
  if (!line.GetLine()) return;
  auto axis = line.GetLine()->Clone();
  placement.Apply(*axis);
  line.SetLine(std::move(axis));
}

void PlaceFace(TMXTElementDrawObj& sub, TMXTFaceShape& face, const TPlacement& placement) {
  auto& elev = face.GetFaceElevInfo();
  if (auto* arch = dynamic_cast<TMXTArchElevInfo*>(&elev);
      arch && sub.GetElementTypeID() == kPlaceSlab && arch->GetAxis()) {
    auto axis = arch->GetAxis()->Clone();
    placement.Apply(*axis);
    arch->SetAxis(axis.get());
  }
  // Needed for a mirrored placement alone: turning and moving keep the vertex order, so edge infos
  // stay with their edges.
  if (placement.Mirrored) TMXTParamEDOFunc::RemapEdgeInfosReversed(face);
  auto outline = face.Outline().Clone();
  auto* three = dynamic_cast<TMXT3PtElevInfo*>(&elev);
  // The three named corners, mirrored, to be found again after the vertex order reversed.
  std::vector<geom::THVNVector2d> corners;
  // Left empty for other elevation kinds and for an empty outline; the size test below relies on
  // that before it touches the three points.
  if (three && outline->GetCount() > 0 && outline->GetItems(0).Count() > 0) {
    const auto& first = outline->GetItems(0);
    for (auto* v : {&three->GetPoint1(), &three->GetPoint2(), &three->GetPoint3()})
      corners.emplace_back(-first.Point(v->Index).X, first.Point(v->Index).Y);
  }
  if (placement.Mirrored) {
    geom::THVNMirrorFunc2d::Mirror(*outline, {0, 0}, {0, 1});
    // Must run before the rotation and the move, since the stored corners are mirrored and nothing
    // more. In a four-vertex outline whose order is reversed end to end, a corner that was vertex
    // 0 is found again as vertex 3.
    if (corners.size() == 3) {
      const auto& first = outline->GetItems(0);
      TMXTVertexElev* refs[3] = {&three->GetPoint1(), &three->GetPoint2(), &three->GetPoint3()};
      for (int j = 0; j < first.Count(); ++j) {
        const geom::THVNVector2d p = first.Vertex(j).Pt;
        for (int r = 0; r < 3; ++r)
          if (p.IsEqualTo(corners[static_cast<std::size_t>(r)], kPlaceTol)) {
            refs[r]->Index = j;
            break;
          }
      }
    }
  }
  geom::THVNRotateFunc2d::Rotate(*outline, {0, 0}, placement.Angle);
  geom::THVNMoveFunc2d::Move(*outline, placement.Origin);
  face.SetOutline(std::move(outline));
}

// Does by hand what Apply does for lines and outlines, keeping Z. The point's own mirror flag and
// angle are replaced by the element's, not combined with them.
void PlacePoint(TMXTPointShape& point, const TPlacement& placement) {
  const geom::THVNPoint3d q = point.GetInsertPoint3d();
  geom::THVNVector2d v(q.X, q.Y);
  if (placement.Mirrored) v.X = -v.X;
  v = v.Rotate(placement.Angle) + placement.Origin;
  point.SetInsertPoint3d({v.X, v.Y, q.Z});
  point.SetMirrored(placement.Mirrored);
  point.SetAngle(placement.Angle);
}

// A null pointer gives false, so callers may pass a composite parent that does not exist.
bool IsParamElement(const TMXTElementDrawObj* edo) {
  return dynamic_cast<const TMXTParamElementDrawObj*>(edo) != nullptr;
}

// Walks down the tree but places just the subs whose composite parent is the element itself; a sub
// with another composite parent is skipped together with everything below it.
void PlaceOwnSubs(TMXTElementDrawObj& element, TMXTElementDrawObj& from) {
  for (int i = 0; i < from.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = from.GetSubEDO(i);
    if (!sub || sub->GetCompositeParent() != &element) continue;
    TMXTParamEDOFunc::TransformSubShape(*sub);
    PlaceOwnSubs(element, *sub);
  }
}

}  // namespace

// A sub of a parametric element is placed alone; a parametric element places all its own subs. The
// first test wins for a parametric element that is itself such a sub.
void TMXTParamEDOFunc::PlaceSubEDO(TMXTElementDrawObj& edo) {
  if (IsParamElement(edo.GetCompositeParent())) {
    TransformSubShape(edo);
  } else if (IsParamElement(&edo)) {
    PlaceOwnSubs(edo, edo);
  }
}

// Expects the shape in the parent's local frame and overwrites it with model coordinates, so a
// second call on the same shape would apply the placement twice.
void TMXTParamEDOFunc::TransformSubShape(TMXTElementDrawObj& sub) {
  TMXTElementDrawObj* parent = sub.GetCompositeParent();
  TMXTShape* shape = sub.GetShape();
  if (!parent || !shape) return;
  const auto placement = PlacementOf(*parent);
  if (!placement) return;
  auto* line = dynamic_cast<TMXTLineShape*>(shape);
  auto* face = dynamic_cast<TMXTFaceShape*>(shape);
  auto* point = dynamic_cast<TMXTPointShape*>(shape);
  if (!line && !face && !point) return;
  // One change report once the shape is in place.
  TMXTUpdateGuard report(*shape, shape, nullptr);
  if (line) PlaceLine(sub, *line, *placement);
  if (face) PlaceFace(sub, *face, *placement);
  if (point) PlacePoint(*point, *placement);
}

void TMXTParamEDOFunc::RemapEdgeInfosReversed(TMXTFaceShape& face) {
  face.SyncEdgeInfoCount();
  const int n = face.GetEdgeInfoCount();
  std::vector<std::unique_ptr<TEdgeInfo>> copies;
  for (int i = 0; i < n; ++i) {
    // Copies are taken because the originals' slots are cleared before refilling; an entry that is
    // no TEdgeInfo leaves its new slot null.
    std::unique_ptr<TEdgeInfo> copy;
    if (auto* source = dynamic_cast<TEdgeInfo*>(face.GetEdgeInfo(i))) {
      copy = source->NewInstance();
      copy->Assign(*source);
    }
    copies.push_back(std::move(copy));
  }
  face.ClearEdgeInfos();
  for (int i = 0; i < n; ++i) {
    // Edge i joins vertices i and i+1, which become n-1-i and n-2-i, so it turns into edge n-2-i.
    // For n = 4 the edges 0, 1, 2, 3 go to 2, 1, 0, 3; the added n lifts the -1 of the closing
    // edge to 3.
    const int slot = ((n - i - 2) % n + n) % n;
    face.SetEdgeInfo(slot, std::move(copies[static_cast<std::size_t>(i)]));
  }
}

void TMXTParamEDOFunc::SetSubScenePlacement(TMXTElementDrawObj& edo, bool reset) {
  if (auto* parent = dynamic_cast<TMXTParamElementDrawObj*>(edo.GetCompositeParent())) {
    // The previous state is put back afterwards, so an object that was already silent stays
    // silent.
    const bool was = edo.GetNotifyEnabled();
    edo.SetNotifyEnabled(false);
    if (reset) {
      if (auto* placed = dynamic_cast<IMXTPlacedSceneObject*>(edo.GetSceneObjectIfAny())) {
        placed->SetPosition(0, 0, 0);
        placed->SetRollAngle(0);
      }
    } else {
      PlaceObject3D(*parent, edo);
    }
    edo.SetNotifyEnabled(was);
  }
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i)) SetSubScenePlacement(*sub, reset);
}

void TMXTParamEDOFunc::PlaceObject3D(TMXTParamElementDrawObj& element, TMXTElementDrawObj& sub) {
  auto* placed = dynamic_cast<IMXTPlacedSceneObject*>(sub.GetSceneObjectIfAny());
  const auto placement = PlacementOf(element);
  if (!placed || !placement) return;
  placed->SetPlacedByPosition();
  placed->SetPosition(placement->Origin.X, placement->Origin.Y, 0);
  // The placement holds radians and the scene object takes degrees: pi / 2 becomes 90.
  placed->SetRollAngle(static_cast<float>(placement->Angle * 180 / std::numbers::pi));
  sub.ResetSceneObjects();
}

}  // namespace mxt
