/*
 * Moves, rotates, mirrors and copies plan elements together with the elements below them. The
 * three transforms share one path: change the shape with its notification off, mark the box dirty,
 * recurse into the sub-elements with the same arguments, then refresh the attached members of a
 * composite. Mirroring also renumbers whatever refers to edges, vertices or line ends, since their
 * order turns round. Clone makes unadded copies and hands those of sub-elements to a list the
 * caller owns, while CloneToContainer adds them to the model and then gives up ownership. A
 * composite is cloned in stages, steered by its cloning flag.
 */
#include "model/elements/edo_transform.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "base/exception.h"
#include "engine/record.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/transform2d.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/core/selection_set.h"
#include "model/elements/composite_elements.h"
#include "model/elements/element_helpers.h"
#include "model/elements/plan_mark_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/param_wall_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt::MXTEDOTransform {

namespace {

constexpr int kTransformSlab = 19;
constexpr int kTransformDormer = 11;
constexpr int kTransformLintel = 12;
// Isolated foundations and pile caps keep point shapes of their own making.
bool KeepsOwnShape(const TMXTElementDrawObj& edo) {
  // For such an element the transforms leave the shape untouched, but still mark the box dirty and
  // go on to the sub-elements.
  const int type = edo.GetElementTypeID();
  return (type == 52 || type == 53) && !dynamic_cast<TMXTFaceShape*>(edo.GetShape());
}

// The sub-elements of a parametric dormer are left out of the transforms' recursion, and so is the
// refresh of attached members that follows it.
bool VisitsSubs(const TMXTElementDrawObj& edo) {
  return !(edo.IsParamElement() && edo.GetElementTypeID() == kTransformDormer);
}

// Switches the shape's notification off for the scope.
class TQuietShape {
 public:
  // Remembers the earlier setting instead of assuming it was on, so nested scopes end with the
  // state they found. A null shape is accepted and ignored.
  explicit TQuietShape(TMXTShape* shape) : FShape(shape) {
    if (FShape) {
      FWas = FShape->GetNotifyEnabled();
      FShape->SetNotifyEnabled(false);
    }
  }
  ~TQuietShape() {
    if (FShape) FShape->SetNotifyEnabled(FWas);
  }
  TQuietShape(const TQuietShape&) = delete;
  TQuietShape& operator=(const TQuietShape&) = delete;

 private:
  TMXTShape* FShape;
  bool FWas = true;
};

// Transforms a clone and hands it back through SetLine, so the shape's own curve is not edited
// behind its back. A shape without a curve is left as it is.
template <class F>
void ApplyToCurve(TMXTLineShape& line, F&& transform) {
  if (!line.GetLine()) return;
  auto axis = line.GetLine()->Clone();
  transform(*axis);
  line.SetLine(std::move(axis));
}

// Same scheme as ApplyToCurve: the change reaches the face only through SetOutline, as one
// finished outline.
template <class F>
void ApplyToOutline(TMXTFaceShape& face, F&& transform) {
  auto outline = face.Outline().Clone();
  transform(*outline);
  face.SetOutline(std::move(outline));
}

// The points of curved elevation models travel with the outline.
template <class FPoint, class FCurve>
void ApplyToCurvedElev(TMXTFaceShape& face, FPoint&& point, FCurve&& curve) {
  auto& elev = face.GetFaceElevInfo();
  if (auto arch = dynamic_cast<TMXTArchElevInfo*>(&elev); arch && arch->GetAxis()) {
    auto axis = arch->GetAxis()->Clone();
    curve(*axis);
    arch->SetAxis(axis.get());
  } else if (auto sphere = dynamic_cast<TMXTSphereElevInfo*>(&elev)) {
    // The centre is a local copy, so it has to be written back after the transform.
    auto c = sphere->GetCenter();
    point(c);
    sphere->SetCenter(c);
  } else if (auto cone = dynamic_cast<TMXTConeElevInfo*>(&elev)) {
    auto c = cone->GetCenter();
    point(c);
    cone->SetCenter(c);
  }
}

void LineChanged(TMXTShape& shape) {
  // The change kind is passed by address; being static, the byte stays valid even after the call
  // returns.
  static const std::uint8_t kLineChanged = 2;
  shape.Changed(&shape, &kLineChanged);
}

// Copies of the slots, stored back in reversed edge order.
template <class TShape>
void ReindexMirroredEdges(TShape& shape) {
  // The copies are taken before anything is stored, because source and target slots overlap:
  // writing in place would overwrite slots not yet read. An empty slot travels as null and stays
  // empty at its new index.
  const int n = shape.GetEdgeInfoCount();
  std::vector<std::unique_ptr<TEdgeInfo>> copies;
  for (int i = 0; i < n; ++i) {
    auto source = dynamic_cast<TEdgeInfo*>(shape.GetEdgeInfo(i));
    std::unique_ptr<TEdgeInfo> copy;
    if (source) {
      copy = source->NewInstance();
      copy->Assign(*source);
    }
    copies.push_back(std::move(copy));
  }
  shape.ClearEdgeInfos();
  for (int i = 0; i < n; ++i) shape.SetEdgeInfo(MirroredEdgeIndex(i, n), std::move(copies[i]));
}

// Mirror reverses the direction of a line, so the old end becomes the new start and the texts kept
// per end must change places with it.
void ExchangeLineEndTexts(TMXTElementDrawObj& edo) {
  auto values = edo.GetPropValues();
  if (!values) return;
  std::vector<std::pair<const char*, const char*>> pairs = {
      {"StartPtBottomElev", "EndPtBottomElev"}, {"StartPtTopElev", "EndPtTopElev"}};
  if (edo.GetElementTypeID() == kTransformLintel)
    pairs.push_back({"StartPtLenInWall", "EndPtLenInWall"});
  bool exchanged = false;
  for (auto [start, end] : pairs) {
    // A pair is exchanged only when both fields exist, so that no text is lost to a missing
    // partner.
    if (!values->HasField(start) || !values->HasField(end)) continue;
    const std::string a = values->GetString(start);
    const std::string b = values->GetString(end);
    // Equal texts need no exchange, and the record is saved only if at least one pair really
    // changed.
    if (a == b) continue;
    values->SetString(start, b);
    values->SetString(end, a);
    exchanged = true;
  }
  if (exchanged)
    if (auto row = edo.GetEDORecord()) values->SavePropData(*row);
}

// Gives the first vertex within kTol of the point. Without a match the callers keep the index they
// had.
std::optional<int> VertexIndexAt(const geom::THVNPolygon2d& polygon, const geom::THVNVector2d& p) {
  for (int i = 0; i < polygon.Count(); ++i)
    if (polygon.Vertex(i).Pt.IsEqualTo(p, kTol)) return i;
  return std::nullopt;
}

// Needs both ends of the edge to lie on the line, in either order, so a mirrored edge is found
// even if its direction has turned. The index counts through the edges of the whole outline, not
// of one polygon.
std::optional<int> EdgeIndexOn(const geom::THVNMultiPolygon2d& outline,
                               const geom::THVNCustomLine2d& line) {
  for (int k = 0; k < outline.GetEdgeCount(); ++k) {
    auto edge = outline.GetEdge(k);
    using geom::THVNPositionFunc2d;
    if (THVNPositionFunc2d::PointPosition(edge->StartPt(), line, kTol) !=
            geom::TPointCurvePosition::Off &&
        THVNPositionFunc2d::PointPosition(edge->EndPt(), line, kTol) !=
            geom::TPointCurvePosition::Off)
      return k;
  }
  return std::nullopt;
}

// Elevation models refer to vertices and edges by index, and mirroring changes the order. The
// referred places are therefore noted as positions, mirrored along with the outline, and looked up
// again in the new outline to get the new indices.
void MirrorFace(TMXTFaceShape& face, const geom::THVNVector2d& p1, const geom::THVNVector2d& p2) {
  using geom::THVNMirrorFunc2d;
  auto& elev = face.GetFaceElevInfo();
  auto mirrored = [&](geom::THVNVector2d p) {
    THVNMirrorFunc2d::Mirror(p, p1, p2);
    return p;
  };
  // Take the referred positions before the outline moves.
  const auto& before = face.Outline();
  // Vertex indices wrap round the first polygon in both directions: with 4 vertices, 5 gives 1 and
  // -1 gives 3. The second modulo is needed because % keeps the sign of a negative index.
  auto vertexAt = [&](int i) {
    const auto& first = before.GetItems(0);
    return first.Vertex(((i % first.Count()) + first.Count()) % first.Count()).Pt;
  };
  auto edgeAt = [&](int k) -> std::unique_ptr<geom::THVNCustomLine2d> {
    // An index out of range yields no edge, and the model's edge index then stays unchanged.
    if (k < 0 || k >= before.GetEdgeCount()) return nullptr;
    return before.GetEdge(k);
  };
  std::vector<geom::THVNVector2d> refPoints;
  std::unique_ptr<geom::THVNCustomLine2d> refEdge;
  // Besides having nothing to refer to, an empty first polygon would make vertexAt divide by zero.
  if (before.GetCount() == 0 || before.GetItems(0).Count() == 0) {
    // nothing refers to an empty outline
  } else if (auto three = dynamic_cast<TMXT3PtElevInfo*>(&elev)) {
    for (auto* v : {&three->GetPoint1(), &three->GetPoint2(), &three->GetPoint3()})
      refPoints.push_back(mirrored(vertexAt(v->Index)));
  } else if (auto ev = dynamic_cast<TMXTEdgeVertexElevInfo*>(&elev)) {
    refPoints.push_back(mirrored(vertexAt(ev->GetVertex().Index)));
    refEdge = edgeAt(ev->GetEdgeIndex());
  } else if (auto e = dynamic_cast<TMXTEdgeElevInfo*>(&elev)) {
    refEdge = edgeAt(e->GetEdgeIndex());
  }
  if (refEdge) THVNMirrorFunc2d::Mirror(*refEdge, p1, p2);

  ApplyToOutline(face, [&](geom::THVNMultiPolygon2d& o) { THVNMirrorFunc2d::Mirror(o, p1, p2); });
  // The reversal depends on the number of slots, so the slot count is synchronised with the new
  // outline before the slots are reordered.
  face.SyncEdgeInfoCount();
  ReindexMirroredEdges(face);

  const auto& outline = face.Outline();
  if (outline.GetCount() == 0) return;
  const auto& first = outline.GetItems(0);
  // The size test fails when the outline was empty before, and the three indices are then left
  // alone.
  if (auto three = dynamic_cast<TMXT3PtElevInfo*>(&elev); three && refPoints.size() == 3) {
    TMXTVertexElev* refs[3] = {&three->GetPoint1(), &three->GetPoint2(), &three->GetPoint3()};
    for (int r = 0; r < 3; ++r)
      if (auto i = VertexIndexAt(first, refPoints[static_cast<std::size_t>(r)]))
        refs[r]->Index = *i;
  } else if (auto ev = dynamic_cast<TMXTEdgeVertexElevInfo*>(&elev); ev && !refPoints.empty()) {
    if (auto i = VertexIndexAt(first, refPoints[0])) {
      // Works on a copy of the vertex reference, so the new index takes effect only through
      // SetVertex; its other data are kept.
      auto vertex = ev->GetVertex();
      vertex.Index = *i;
      ev->SetVertex(vertex);
    }
    if (refEdge)
      if (auto k = EdgeIndexOn(outline, *refEdge)) ev->SetEdgeIndex(*k);
  } else if (auto e = dynamic_cast<TMXTEdgeElevInfo*>(&elev)) {
    if (refEdge)
      if (auto k = EdgeIndexOn(outline, *refEdge)) e->SetEdgeIndex(*k);
  } else {
    // The models that remain hold geometry of their own instead of indices, so their axis or
    // centre is mirrored directly.
    ApplyToCurvedElev(
        face, [&](geom::THVNVector2d& p) { THVNMirrorFunc2d::Mirror(p, p1, p2); },
        [&](geom::THVNCustomLine2d& c) { THVNMirrorFunc2d::Mirror(c, p1, p2); });
  }
}

// Reflects the insert point and expresses the reflected orientation as a flipped mirror flag plus
// a new angle. Mirroring twice at the same axis brings back the flag and, up to full turns, the
// angle: 2θ - (2θ - a) = a.
void MirrorPoint(TMXTPointShape& point, const geom::THVNVector2d& p1,
                 const geom::THVNVector2d& p2) {
  const geom::THVNVector2d at = point.GetInsertPoint2d();
  const geom::THVNLine2d axis(p1, p2);
  const geom::THVNVector2d toAxis = geom::THVNPositionFunc2d::ClosestPointTo(at, axis, true) - at;
  // A point on the axis has no direction towards it, so a perpendicular of the axis stands in.
  // Which of the two perpendiculars is used does not matter: the opposite one shifts theta by π
  // and the doubled angle by a full turn.
  const geom::THVNVector2d reference =
      toAxis.IsZeroLength(kTol) ? (p2 - p1).RotateHalfPi(true) : toAxis;
  // Both vectors are a quarter turn away from the X direction and the axis, so theta is the
  // inclination of the axis up to a half turn.
  double theta = geom::THVNVector2d(0, 1000).AngleTo(reference);
  // Keeps theta at or below π/2: 3π/2 becomes -π/2, and an own angle of π/6 then gives 2(-π/2) -
  // π/6 = -7π/6. The doubled angle changes by two full turns, so the direction is the same.
  if (theta > std::numbers::pi / 2) theta -= 2 * std::numbers::pi;
  geom::THVNVector2d moved = at;
  geom::THVNMirrorFunc2d::Mirror(moved, p1, p2);
  point.SetInsertPoint3d({moved.X, moved.Y, point.GetInsertPointZ()});
  point.SetMirrored(!point.IsMirrored());
  point.SetAngle(2 * theta - point.GetOwnAngle());
  ReindexMirroredEdges(point);
}

// Finishes and layers in a composite re-derive their side of the host wall.
void RefreshAttachedMembers(TMXTElementDrawObj& edo) {
  auto composite = dynamic_cast<IMXTCompositeMembers*>(&edo);
  if (!composite || !composite->IsComposite()) return;
  for (int i = 0; i < edo.SubEDOCount(); ++i) {
    TMXTElementDrawObj* member = edo.GetSubEDO(i);
    // Sub-elements that belong to another composite, or to none, are passed over. The callers run
    // this after their recursion, so the members see the other parts in their final places.
    if (!member || member->GetCompositeParent() != &edo) continue;
    const int type = member->GetElementTypeID();
    if (type == 36 || type == 37 || type == 38 || type == 68) member->RefreshAttachment();
  }
}

}  // namespace

// Edge i joins vertices i and i + 1; once the vertex order is reversed these are n - 1 - i and n -
// 2 - i, so the edge starts at n - i - 2. With n = 4 the edges 0, 1, 2 go to 2, 1, 0, and the
// closing edge 3 gives -1, which wraps to 3. Applying it twice returns i. Needs 0 <= i < n.
int MirroredEdgeIndex(int i, int n) {
  int j = n - i - 2;
  return j < 0 ? j + n : j;
}

void Move(TMXTElementDrawObj& edo, const geom::THVNVector2d& v, bool withParamMembers) {
  TMXTShape* shape = edo.GetShape();
  // A move shorter than kTol ends here for the whole tree: neither the boxes nor the sub-elements
  // are touched.
  if (!shape || v.IsZeroLength(kTol)) return;
  using geom::THVNMoveFunc2d;
  if (!KeepsOwnShape(edo)) {
    TQuietShape quiet(shape);
    if (auto point = dynamic_cast<TMXTPointShape*>(shape)) {
      auto p = point->GetInsertPoint2d();
      point->SetInsertPoint3d({p.X + v.X, p.Y + v.Y, point->GetInsertPointZ()});
    } else if (auto line = dynamic_cast<TMXTLineShape*>(shape)) {
      // A parametric wall has a second line besides its axis, which ApplyToCurve does not reach;
      // it is moved by the same vector to keep the distance between the two.
      if (auto wall = dynamic_cast<TMXTParamWallShape*>(line)) {
        auto second = std::make_unique<geom::THVNLine2d>(wall->GetSecondLine());
        THVNMoveFunc2d::Move(*second, v);
        wall->SetSecondLine(std::move(second));
      }
      ApplyToCurve(*line, [&](geom::THVNCustomLine2d& c) { THVNMoveFunc2d::Move(c, v); });
      LineChanged(*line);
      // A size mark's dimension lines go with it (they are not part of its shape).
      if (auto* mark = dynamic_cast<TMXTSizeMarkEDO*>(&edo)) mark->MoveDimLines(v);
    } else if (auto face = dynamic_cast<TMXTFaceShape*>(shape)) {
      ApplyToOutline(*face, [&](geom::THVNMultiPolygon2d& o) { THVNMoveFunc2d::Move(o, v); });
      ApplyToCurvedElev(
          *face, [&](geom::THVNVector2d& p) { THVNMoveFunc2d::Move(p, v); },
          [&](geom::THVNCustomLine2d& c) { THVNMoveFunc2d::Move(c, v); });
    }
  }
  edo.SetBoxDirty(true);
  if (!VisitsSubs(edo)) return;
  for (int i = 0; i < edo.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo.GetSubEDO(i);
    if (!sub) continue;
    // The members of a parametric slab stay where they are unless the caller asks for them. The
    // recursion passes true, so this choice concerns only the element the move started with.
    if (edo.GetElementTypeID() == kTransformSlab && sub->ParentIsParamElement() &&
        !withParamMembers)
      continue;
    Move(*sub, v, true);
  }
  RefreshAttachedMembers(edo);
}

// Turns the element and its sub-elements about the same centre c, so their relative places are
// kept. A point shape needs two changes, its position about c and its own angle.
void Rotate(TMXTElementDrawObj& edo, const geom::THVNVector2d& c, double a) {
  TMXTShape* shape = edo.GetShape();
  if (!shape) return;
  using geom::THVNRotateFunc2d;
  if (!KeepsOwnShape(edo)) {
    TQuietShape quiet(shape);
    if (auto point = dynamic_cast<TMXTPointShape*>(shape)) {
      geom::THVNVector2d p = point->GetInsertPoint2d();
      THVNRotateFunc2d::Rotate(p, c, a);
      point->SetInsertPoint3d({p.X, p.Y, point->GetInsertPointZ()});
      point->SetAngle(a + point->GetOwnAngle());
    } else if (auto line = dynamic_cast<TMXTLineShape*>(shape)) {
      // As in Move, the second line of a parametric wall has to follow separately.
      if (auto wall = dynamic_cast<TMXTParamWallShape*>(line)) {
        auto second = std::make_unique<geom::THVNLine2d>(wall->GetSecondLine());
        THVNRotateFunc2d::Rotate(*second, c, a);
        wall->SetSecondLine(std::move(second));
      }
      ApplyToCurve(*line,
                   [&](geom::THVNCustomLine2d& curve) { THVNRotateFunc2d::Rotate(curve, c, a); });
      LineChanged(*line);
    } else if (auto face = dynamic_cast<TMXTFaceShape*>(shape)) {
      ApplyToOutline(*face,
                     [&](geom::THVNMultiPolygon2d& o) { THVNRotateFunc2d::Rotate(o, c, a); });
      ApplyToCurvedElev(
          *face, [&](geom::THVNVector2d& p) { THVNRotateFunc2d::Rotate(p, c, a); },
          [&](geom::THVNCustomLine2d& curve) { THVNRotateFunc2d::Rotate(curve, c, a); });
    }
  }
  edo.SetBoxDirty(true);
  if (!VisitsSubs(edo)) return;
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i)) Rotate(*sub, c, a);
  RefreshAttachedMembers(edo);
}

void Mirror(TMXTElementDrawObj& edo, const geom::THVNVector2d& p1, const geom::THVNVector2d& p2) {
  TMXTShape* shape = edo.GetShape();
  if (!shape) return;
  if (!KeepsOwnShape(edo)) {
    TQuietShape quiet(shape);
    if (auto face = dynamic_cast<TMXTFaceShape*>(shape)) {
      MirrorFace(*face, p1, p2);
    } else if (auto point = dynamic_cast<TMXTPointShape*>(shape)) {
      MirrorPoint(*point, p1, p2);
    } else if (auto line = dynamic_cast<TMXTLineShape*>(shape)) {
      constexpr int kAuxAxis = 75;
      // A reflection swaps the left and right of a line; reversing its direction swaps them back,
      // so that what lay left of the line still does. Type 75 keeps its direction.
      const bool reverse = edo.GetElementTypeID() != kAuxAxis;
      ApplyToCurve(*line, [&](geom::THVNCustomLine2d& c) {
        geom::THVNMirrorFunc2d::Mirror(c, p1, p2);
        if (reverse) c.Reverse();
      });
      ExchangeLineEndTexts(edo);
      LineChanged(*line);
    }
  }
  edo.SetBoxDirty(true);
  if (!VisitsSubs(edo)) return;
  // The sub-elements are mirrored at the same axis, each by the rule for its own shape.
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i)) Mirror(*sub, p1, p2);
  RefreshAttachedMembers(edo);
}

namespace {

// Links a copied part of a composite to the composite copy: attached elements leave the
// original composite, members join the copy; nested composites keep their own parts.
void Relink(TMXTElementDrawObj& edo, TMXTElementDrawObj& target) {
  switch (edo.GetRefKind()) {
    case erk::Attached:
      // Returning here leaves a parametric dormer and the parts below it with the links they got
      // when cloned.
      if (edo.IsParamElement() && edo.GetElementTypeID() == kTransformDormer) return;
      edo.SetCompositeParent(nullptr);
      break;
    case erk::Composite:
      // A nested composite ends the descent, so its parts are not drawn over to the outer copy.
      return;
    case erk::CompositeMember:
      // A parent set during cloning is kept; only a member without one is put directly under the
      // composite copy.
      if (!edo.GetParentEDO()) edo.SetParentEDO(&target);
      edo.SetCompositeParent(&target);
      break;
    default:
      break;
  }
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i)) Relink(*sub, target);
}

// Unlike Relink, this changes only the composite link, leaves the parents alone and descends
// through nested composites too.
void JoinCopy(TMXTElementDrawObj& edo, TMXTElementDrawObj& target) {
  if (edo.GetRefKind() == erk::CompositeMember) edo.SetCompositeParent(&target);
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i)) JoinCopy(*sub, target);
}

}  // namespace

std::unique_ptr<TMXTElementDrawObj> Clone(
    TMXTElementDrawObj& edo, TMXTElementDrawObj* newParent, bool addToContainer, bool withSubs,
    bool allSubs, std::vector<std::unique_ptr<TMXTElementDrawObj>>* subClones) {
  // The first call for a composite takes this branch and sets the flag; the inner call on the same
  // element finds it set and runs the plain path below, which makes the copy itself.
  if (auto composite = dynamic_cast<TMXTCompositeElementEDO*>(&edo);
      composite && !composite->GetCloning()) {
    std::unique_ptr<TMXTElementDrawObj> copy;
    composite->SetCloning(true);
    std::vector<std::unique_ptr<TMXTElementDrawObj>> parts;
    try {
      // The copy is made without parent and without sub-elements, since both are handled here
      // afterwards.
      copy = Clone(edo, nullptr, addToContainer, false, allSubs, nullptr);
    } catch (...) {
      composite->SetCloning(false);
      throw;
    }
    if (copy && withSubs && subClones) {
      for (int i = 0; i < composite->SubEDOCount(); ++i) {
        TMXTElementDrawObj* sub = composite->GetSubEDO(i);
        if (!sub) continue;
        // Cloning a part appends the clones of its own sub-elements to the list, so the place
        // before them is noted and the part is inserted there. With 3 entries and a part that adds
        // 2, the part goes to index 3 and its sub-elements move to 4 and 5.
        const std::size_t first = subClones->size();
        auto part = Clone(*sub, copy.get(), addToContainer, true, allSubs, subClones);
        if (!part) continue;
        Relink(*part, *copy);
        subClones->insert(subClones->begin() + static_cast<std::ptrdiff_t>(first), std::move(part));
      }
    }
    // The flag is cleared before the members are cloned; they are a second set of parts, taken
    // from the member list instead of the sub-elements.
    composite->SetCloning(false);
    if (copy && withSubs && subClones) {
      for (int i = 0; i < composite->GetMemberCount(); ++i) {
        auto part =
            Clone(*composite->GetMember(i), copy.get(), addToContainer, true, allSubs, subClones);
        if (!part) continue;
        JoinCopy(*part, *copy);
        subClones->push_back(std::move(part));
      }
    }
    // The inner call got no parent, and for composites only a parametric dormer is linked to
    // newParent afterwards.
    if (copy && copy->GetElementTypeID() == kTransformDormer && copy->IsParamElement())
      copy->SetParentEDO(newParent);
    if (auto* target = dynamic_cast<TMXTCompositeElementEDO*>(copy.get()))
      target->SetInsertPt(composite->GetInsertPt());
    // The box is calculated last, when the parts and the insert point are in place.
    if (copy) {
      copy->SetBoxDirty(true);
      copy->CalcBox();
    }
    return copy;
  }
  (void)addToContainer;  // CloneToContainer adds the clones: the caller owns them here
  // A part is not created directly under such a composite; Relink and JoinCopy set its links once
  // the part exists.
  if (newParent && newParent->GetStoredRefKind() == 5)
    if (auto composite = dynamic_cast<IMXTCompositeMembers*>(newParent);
        composite && composite->IsComposite())
      newParent = nullptr;
  auto values = edo.GetPropValues() ? edo.GetPropValues()->Clone() : nullptr;
  auto shape = edo.GetShape() ? edo.GetShape()->Clone() : nullptr;
  auto elementRow = edo.GetElementRecord();
  const TMXTEDOClass* edoClass = elementRow ? MXTElementDrawObj::GetEDOClass(*elementRow) : nullptr;
  // Without an element record or a class for it no clone can be created; callers must expect null.
  if (!edoClass) return nullptr;
  auto clone = edoClass->Create(newParent, std::move(shape), std::move(values));
  clone->SetState4(edo.GetState4());
  if (auto* mark = dynamic_cast<TMXTSizeMarkEDO*>(clone.get()))
    if (auto* source = dynamic_cast<const TMXTSizeMarkEDO*>(&edo)) {
      // A size mark's dimension lines are not part of its shape, so cloning the shape does not
      // bring them along.
      mark->AssignMarkData(*source);
      mark->SaveGeoData();
    }
  if (!clone->GetParentEDO())
    if (auto row = clone->GetEDORecord()) row->SetValue("EDOPID", base::Variant());
  if (withSubs && subClones) {
    // Notification is off while the sub-elements are created under the clone, and the earlier
    // setting is put back afterwards.
    const bool was = clone->GetNotifyEnabled();
    clone->SetNotifyEnabled(false);
    CloneSubEDOs(edo, clone.get(), false, allSubs, subClones);
    clone->SetNotifyEnabled(was);
  }
  // The clone gets the owner of its source, but this does not add it to the container;
  // CloneToContainer does that.
  clone->SetOwner(edo.GetOwner());
  if (auto* container = dynamic_cast<TMXTEDOContainer*>(edo.GetOwner())) {
    if (const auto& styles = container->GetDisplayStyleService()) {
      styles->RefreshDisplayStyle(clone.get());
      if (clone->GetRefKind() == erk::UnitOwner)
        for (int i = 0; i < clone->SubEDOCount(); ++i)
          if (TMXTElementDrawObj* sub = clone->GetSubEDO(i)) styles->RefreshDisplayStyle(sub);
    }
    clone->Changed(clone.get(), eck::Kind(eck::SelfChanged));
  }
  const auto& style = clone->GetDisplayStyle();
  const auto& sourceStyle = edo.GetDisplayStyle();
  // Contents are copied only between two separate style objects, and only if neither has the ID
  // -1.
  if (style && sourceStyle && style != sourceStyle && style->GetDisplayStyleID() != -1 &&
      sourceStyle->GetDisplayStyleID() != -1)
    style->Assign(*sourceStyle);
  clone->SetUserData(edo.GetUserData());
  return clone;
}

void CloneSubEDOs(TMXTElementDrawObj& edo, TMXTElementDrawObj* newParent, bool addToContainer,
                  bool allSubs, std::vector<std::unique_ptr<TMXTElementDrawObj>>* keep) {
  for (int i = 0; i < edo.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo.GetSubEDO(i);
    if (!sub) continue;
    // Without allSubs, sub-elements of stored kind 1 and parametric ones are left out, unless
    // their parent is itself parametric: the parts of a parametric element are cloned in either
    // case.
    if (!allSubs && !sub->ParentIsParamElement() &&
        (sub->GetStoredRefKind() == 1 || sub->IsParamElement()))
      continue;
    auto clone = Clone(*sub, newParent, addToContainer, true, allSubs, keep);
    // The list takes ownership. The clone is appended after Clone has stored the clones from
    // deeper levels, so here sub-elements come before their parent. With a null list the clone is
    // destroyed at the end of the pass.
    if (clone && keep) keep->push_back(std::move(clone));
  }
}

TMXTElementDrawObj* CloneToContainer(TMXTElementDrawObj& edo, TMXTElementDrawObj* newParent,
                                     bool withSubs, bool allSubs) {
  // The owner is checked before any cloning, so the exception leaves nothing half made.
  auto* container = dynamic_cast<TMXTEDOContainer*>(edo.GetOwner());
  if (!container) throw base::Exception("图元不属于任何模型，无法复制到模型中");
  std::vector<std::unique_ptr<TMXTElementDrawObj>> subs;
  auto clone = Clone(edo, newParent, true, withSubs, allSubs, &subs);
  if (!clone) return nullptr;
  container->AddEDO(*clone);
  // Parts linked elsewhere than under the clone (composite parts) are added one by one.
  for (auto& sub : subs)
    if (sub->IsNewEDO()) container->AddEDO(*sub);
  // The list and the clone own the copies until every AddEDO has returned; only then is ownership
  // given up, and this function no longer frees them.
  for (auto& sub : subs) sub.release();
  return clone.release();
}

}  // namespace mxt::MXTEDOTransform
