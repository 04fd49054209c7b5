/*
 * Keeps the shapes, boxes and scene objects of elements in step with each other through static
 * functions that hold no state of their own. Copies made onto an element are repeated on its units
 * through ForUnits, so a complex element and its units share the same geometry. Adding to a scene
 * starts in TMXTEDODrawOperator::AddToScene, which picks one route by the element's kind and hands
 * composites to TMXTCompositeEDOOperator; the routes meet in Show, where the visibility rules
 * apply. The two refresh functions look up neighbours of a new wall-like element in the box tree
 * and have their scene objects rebuilt.
 */
#include "model/elements/draw_operations.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "engine/record.h"
#include "geom/curve.h"
#include "geom/position.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/multi_select_data.h"
#include "model/core/scene_context.h"
#include "model/core/selection_set.h"
#include "model/elements/axis_grid.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/composite_elements.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/element_helpers.h"
#include "model/elements/opening_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/roof_face_shape.h"

namespace mxt {

namespace {

constexpr int kDrawRibbonWindow = 8, kRibbonOpening = 9, kRooflight = 14, kSlabHole = 24;
constexpr int kWallFaceFinish = 36, kDado = 37, kSkirting = 38, kDrawCeiling = 34;
constexpr int kSwingWindow = 10, kDrawDormer = 11, kFlight = 30, kAxisGrid = 74, kDrawRoof = 67;

// A chain link needs a direct parent with the same type id; a parent of another type ends the
// chain even if a matching element sits higher up.
TMXTElementDrawObj* SameTypeParent(TMXTElementDrawObj& edo) {
  TMXTElementDrawObj* parent = edo.GetParentEDO();
  return parent && parent->GetElementTypeID() == edo.GetElementTypeID() ? parent : nullptr;
}

// The first match wins and later siblings of the same type are not followed, so a chain is a
// single line and never branches.
TMXTElementDrawObj* SameTypeChild(TMXTElementDrawObj& edo) {
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i);
        sub && sub->GetElementTypeID() == edo.GetElementTypeID())
      return sub;
  return nullptr;
}

// Types 8 and 9 are left out: GetSubElementsBox merges the box of such a child, while for the
// types listed here it only refreshes the boxes.
bool IsOpeningLike(int type) {
  return (type >= 4 && type <= 7) || type == 13 || type == kRooflight || type == kSlabHole;
}

// The first box has to be copied, not united, because the starting box is inverted. Uniting it
// with a box from 5 to 8 would give min(1, 5) = 1 and max(-1, 8) = 8, stretching the result to a
// place no element reaches.
void Merge(TMXTBox3d& box, bool& merged, const TMXTBox3d& b) {
  if (!merged) {
    box = b;
    merged = true;
    return;
  }
  box = {std::min(box.MinX, b.MinX), std::min(box.MinY, b.MinY), std::min(box.MinZ, b.MinZ),
         std::max(box.MaxX, b.MaxX), std::max(box.MaxY, b.MaxY), std::max(box.MaxZ, b.MaxZ)};
}

// The result points into the row's user object and is not owned, so the row must outlive its use.
const TMXTMultiPolygon2dEx* SectionOfRow(const zeb::IZEBRecord* row) {
  return row ? TMXTMultiPolygon2dEx::IsSectionObject(row->UserObject()) : nullptr;
}

// Units of a complex element (reference kind 2) follow their parent.
template <typename F>
void ForUnits(TMXTElementDrawObj& edo, F&& action) {
  // Looks at direct sub-elements only, and skips those of another reference kind. For an element
  // that is not a unit owner the action never runs, so callers need no test of their own.
  if (edo.GetRefKind() != erk::UnitOwner) return;
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i); sub && sub->GetRefKind() == erk::Unit)
      action(*sub);
}

// Accepts either of two owner types; a caller with just one type to test passes it twice.
bool OwnedByParamOfType(const TMXTElementDrawObj& edo, int a, int b) {
  TMXTElementDrawObj* owner = edo.GetCompositeParent();
  if (!owner || !owner->IsParamElement()) return false;
  const int type = owner->GetElementTypeID();
  return type == a || type == b;
}

// Wall finishes of swing windows and dormers, and ceilings of dormers, hang under their
// parts and are never shown by themselves.
bool ShownVisible(const TMXTElementDrawObj& edo, bool visible) {
  // This can only turn visibility off, never on. A ceiling under a swing window keeps the
  // requested value, since type 34 is tested against dormers alone.
  const int type = edo.GetElementTypeID();
  if ((type == kWallFaceFinish || type == kDado || type == kSkirting) &&
      OwnedByParamOfType(edo, kSwingWindow, kDrawDormer))
    return false;
  if (type == kDrawCeiling && OwnedByParamOfType(edo, kDrawDormer, kDrawDormer)) return false;
  return visible;
}

void Show(IMXTSceneContext& scene, TMXTElementDrawObj& edo, bool visible) {
  IMXTSceneObject* object = scene.SceneObjectOf(edo);
  if (!object) return;
  // A hidden object is still added to the root below; the flag is set first so that it enters the
  // scene in its final state.
  object->SetVisible(ShownVisible(edo, visible));
  scene.AddToRoot(*object);
}

void ShowParamMembers(IMXTSceneContext& scene, TMXTElementDrawObj& edo, bool visible) {
  // An element whose parent is not parametric is not shown here, but the walk still goes through
  // its sub-elements, so parametric members deeper down are reached.
  if (edo.ParentIsParamElement()) Show(scene, edo, visible);
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i)) ShowParamMembers(scene, *sub, visible);
}

void CompositeChildren(IMXTSceneContext& scene, IMXTDisplayStyleService& styles, bool visible,
                       TMXTElementDrawObj& edo) {
  for (int i = 0; i < edo.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo.GetSubEDO(i);
    if (!sub) continue;
    // Works depth first, so the sub-elements of an element are styled and shown before the element
    // itself. A unit owner gets its style but is not shown; its units are reached by this
    // recursion.
    CompositeChildren(scene, styles, visible, *sub);
    styles.RefreshDisplayStyle(sub);
    if (sub->GetRefKind() != erk::UnitOwner) Show(scene, *sub, visible);
  }
}

}  // namespace

// ---- chains ----

TMXTElementDrawObj* TMXTEDODrawOperator::GetChainHead(TMXTElementDrawObj* edo) {
  if (!edo) return nullptr;
  while (TMXTElementDrawObj* parent = SameTypeParent(*edo)) edo = parent;
  return edo;
}

std::vector<TMXTElementDrawObj*> TMXTEDODrawOperator::GetChainList(TMXTElementDrawObj* edo) {
  std::vector<TMXTElementDrawObj*> chain;
  if (!edo) return chain;
  // Walking upwards and inserting at the front puts the head first. For b with parent a and child
  // c this gives b, then a b; the next loop starts at the child, so b is not repeated, and ends
  // with a b c.
  for (TMXTElementDrawObj* e = edo; e; e = SameTypeParent(*e)) chain.insert(chain.begin(), e);
  for (TMXTElementDrawObj* e = SameTypeChild(*edo); e; e = SameTypeChild(*e)) chain.push_back(e);
  return chain;
}

void TMXTEDODrawOperator::GetRibbonChain(TMXTElementDrawObj* edo,
                                         std::vector<TMXTRibbonOpeningBaseEDO*>& chain) {
  // Cleared before the nil test, so a nil element leaves an empty chain and not old entries. When
  // the cast below throws, the items already pushed stay in the list.
  chain.clear();
  if (!edo) return;
  for (TMXTElementDrawObj* e : GetChainList(edo))
    chain.push_back(&dynamic_cast<TMXTRibbonOpeningBaseEDO&>(*e));
}

// ---- boxes ----

TMXTBox3d TMXTEDODrawOperator::GetSubElementsBox(TMXTElementDrawObj* edo, bool unitsOnly) {
  TMXTBox3d box;  // inverted: min (1, 1, 1), max (-1, -1, -1)
  bool merged = false;
  if (!edo) return box;
  const bool param = edo->IsParamElement();
  for (int i = 0; i < edo->SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo->GetSubEDO(i);
    if (!sub) continue;
    const int type = sub->GetElementTypeID();
    // The skip comes before the inner loop, so the children of a skipped element are not read or
    // refreshed either.
    if (type == kRooflight || type == kSlabHole || (param && type == kDrawRibbonWindow)) continue;
    if (unitsOnly && sub->GetRefKind() != erk::Unit) continue;
    for (int j = 0; j < sub->SubEDOCount(); ++j) {
      TMXTElementDrawObj* child = sub->GetSubEDO(j);
      if (!child) continue;
      const TMXTBox3d childBox = child->GetBox();
      if (IsOpeningLike(child->GetElementTypeID())) {
        // Brought up to date for box maintenance, not merged.
        for (int k = 0; k < child->SubEDOCount(); ++k)
          if (TMXTElementDrawObj* inner = child->GetSubEDO(k)) inner->GetBox();
        continue;
      }
      Merge(box, merged, childBox);
    }
    Merge(box, merged, sub->GetBox());
  }
  return box;
}

void TMXTCompositeEDOOperator::UpdateBox(TMXTElementDrawObj* edo) {
  if (!edo) return;
  // The box must be marked dirty before GetBox, which is called for its effect of bringing the box
  // up to date; the value is dropped.
  edo->SetBoxDirty(true);
  edo->GetBox();
}

void TMXTEDODrawOperator::RefreshRibbonOpeningsAlongWall(TMXTElementDrawObj* edo) {
  if (!edo || !edo->IsNewEDO()) return;
  const int type = edo->GetElementTypeID();
  // These are the wall-like types; RefreshDependentAxisObjects repeats the same test, and the two
  // must stay in agreement because it leaves ribbon elements to this function.
  if (type != 0 && type != 1 && type != 69) return;
  auto* wall = dynamic_cast<TMXTLineShape*>(edo->GetShape());
  IMXTEDOBoxTreeService* boxTree = TMXTCustomModelEdo::BoxTreeOf(*edo);
  auto row = edo->GetEDORecord();
  if (!wall || !wall->GetLine() || !boxTree || !row || !row->Table()) return;
  for (TMXTElementDrawObj* found :
       TMXTBoxServiceOp::FindEDOsInBox(*boxTree, row->Table().get(), true,
                                       {kDrawRibbonWindow, kRibbonOpening}, edo->GetBox())) {
    if (!found || found->IsNewEDO()) continue;
    IMXTSceneObject* object = found->GetSceneObjectIfAny();
    auto* line = dynamic_cast<TMXTLineShape*>(found->GetShape());
    // Hidden ribbon elements, and those without a scene object or a line, are passed over.
    if (!object || !object->GetVisible() || !line || !line->GetLine()) continue;
    if (!geom::THVNPositionFunc2d::IsParallel(*line->GetLine(), *wall->GetLine(), kParallelTol))
      continue;
    // Measuring from the start point alone is enough because the lines are already known to be
    // parallel; this test must stay after the parallel one.
    const double d =
        geom::THVNPositionFunc2d::DistanceTo(line->GetLine()->StartPt(), *wall->GetLine(), false);
    if (d > wall->GetWidth() + kTol) continue;
    object->StructureChanged();
  }
}

void TMXTEDODrawOperator::RefreshDependentAxisObjects(TMXTElementDrawObj* edo) {
  if (!edo || !edo->IsNewEDO()) return;
  const int type = edo->GetElementTypeID();
  if (type != 0 && type != 1 && type != 69) return;
  IMXTEDOBoxTreeService* boxTree = TMXTCustomModelEdo::BoxTreeOf(*edo);
  auto row = edo->GetEDORecord();
  if (!boxTree || !row || !row->Table()) return;
  // Guards against rebuilding one scene object several times when the search yields it through
  // more than one element.
  std::vector<IMXTSceneObject*> done;
  // The empty type set does not narrow the search, which is why the loop has to leave out the
  // ribbon types itself. Unlike the ribbon refresh, this one also rebuilds hidden objects.
  for (TMXTElementDrawObj* found :
       TMXTBoxServiceOp::FindEDOsInBox(*boxTree, row->Table().get(), true, {}, edo->GetBox())) {
    // Ribbon windows and openings are the ribbon refresh's: only those along the wall change.
    if (!found || found == edo || found->GetElementTypeID() == kDrawRibbonWindow ||
        found->GetElementTypeID() == kRibbonOpening)
      continue;
    IMXTSceneObject* object = found->GetSceneObjectIfAny();
    if (!object || std::find(done.begin(), done.end(), object) != done.end()) continue;
    done.push_back(object);
    object->StructureChanged();
  }
}

// ---- copies onto elements ----

void TMXTEDODrawOperator::MoveLineShape(TMXTElementDrawObj* edo,
                                        std::unique_ptr<geom::THVNCustomLine2d> line) {
  auto* shape = edo ? dynamic_cast<TMXTLineShape*>(edo->GetShape()) : nullptr;
  if (!shape || !line) return;
  // The units are served first because the line is moved into the element's own shape at the end;
  // in the opposite order line would be empty here and Clone would be called through a null
  // pointer.
  ForUnits(*edo, [&](TMXTElementDrawObj& unit) {
    if (auto* unitLine = dynamic_cast<TMXTLineShape*>(unit.GetShape()))
      unitLine->SetLine(line->Clone());
  });
  shape->SetLine(std::move(line));
}

void TMXTEDODrawOperator::CopyLine(TMXTElementDrawObj* edo, const TMXTLineShape* source) {
  auto* shape = edo ? dynamic_cast<TMXTLineShape*>(edo->GetShape()) : nullptr;
  if (!shape || !source || !source->GetLine()) return;
  // Each target receives its own clone, so the source keeps its line and no two shapes own the
  // same one.
  shape->SetLine(source->GetLine()->Clone());
  ForUnits(*edo, [&](TMXTElementDrawObj& unit) {
    if (auto* unitLine = dynamic_cast<TMXTLineShape*>(unit.GetShape()))
      unitLine->SetLine(source->GetLine()->Clone());
  });
}

void TMXTEDODrawOperator::CopyFaceOutline(TMXTElementDrawObj* edo, TMXTFaceShape* source) {
  // The lambda dereferences source without a test, so it may run only after the nil check further
  // down.
  auto copyOnto = [source](TMXTElementDrawObj& target) {
    auto* face = dynamic_cast<TMXTFaceShape*>(target.GetShape());
    if (!face || !source->GetOutline()) return;
    face->SetOutline(source->GetOutline()->Clone());
    // The edge infos must be matched to the new outline before edge 0 is fetched below, where a
    // flight has its first edge marked as the start.
    face->SyncEdgeInfoCount();
    if (target.GetElementTypeID() == kFlight)
      if (auto* start = dynamic_cast<IRecStairsStartEdgeInfo*>(face->GetEdgeInfo(0)))
        start->SetIsStart(1);
  };
  if (!edo || !source) return;
  copyOnto(*edo);
  ForUnits(*edo, copyOnto);
}

void TMXTEDODrawOperator::CopyPointShape(TMXTElementDrawObj* edo, const TMXTPointShape* source,
                                         bool withSection) {
  auto copyOnto = [source, withSection](TMXTElementDrawObj& target) {
    auto* point = dynamic_cast<TMXTPointShape*>(target.GetShape());
    if (!point) return;
    // The setters run as one update. BeginUpdate and EndUpdate must stay paired, so no return may
    // be placed between them.
    point->BeginUpdate();
    point->SetInsertPoint3d(source->GetInsertPoint3d());
    point->SetAngle(source->GetAngle());
    point->SetBasePoint(source->GetBasePoint());
    point->SetMirrored(source->IsMirrored());
    // Without withSection the target keeps its own section and takes over just the placement.
    if (withSection) point->SetSectionPolygon(source->GetSection());
    point->EndUpdate(point, nullptr);
  };
  if (!edo || !source) return;
  copyOnto(*edo);
  ForUnits(*edo, copyOnto);
}

void TMXTEDODrawOperator::ApplyDisplayStyle(TMXTElementDrawObj* edo,
                                            IMXTDisplayStyleService* styles) {
  if (!edo || !styles) return;
  styles->RefreshDisplayStyle(edo);
  // Here every sub-element of a unit owner is refreshed, not just its units as in ForUnits.
  if (edo->GetRefKind() == erk::UnitOwner)
    for (int i = 0; i < edo->SubEDOCount(); ++i)
      if (TMXTElementDrawObj* sub = edo->GetSubEDO(i)) styles->RefreshDisplayStyle(sub);
  // Sent last, so that listeners find the refreshed styles.
  edo->Changed(edo, eck::Kind(eck::SelfChanged));
}

// ---- scene ----

void TMXTEDODrawOperator::AddToScene(IMXTSceneContext* scene, TMXTElementDrawObj* edo,
                                     IMXTDisplayStyleService* styles, bool visible) {
  if (!scene || !edo) return;
  // The order of the tests matters: a unit owner is never shown itself, only its units, and a
  // parametric element takes the member route even if its kind is composite.
  if (edo->GetRefKind() == erk::UnitOwner) {
    ForUnits(*edo, [&](TMXTElementDrawObj& unit) { Show(*scene, unit, visible); });
    return;
  }
  if (edo->IsParamElement()) {
    Show(*scene, *edo, visible);
    ShowParamMembers(*scene, *edo, visible);
    return;
  }
  auto* members = dynamic_cast<IMXTCompositeMembers*>(edo);
  // Both the kind and the members' own answer must agree; otherwise the element is shown as a
  // plain one. This is the one route that needs styles: with nil styles the composite operator
  // returns without showing anything.
  if (edo->GetRefKind() == erk::Composite && members && members->IsComposite()) {
    TMXTCompositeEDOOperator::AddToScene(scene, styles, visible, edo);
    return;
  }
  Show(*scene, *edo, visible);
}

void TMXTCompositeEDOOperator::AddToScene(IMXTSceneContext* scene, IMXTDisplayStyleService* styles,
                                          bool visible, TMXTElementDrawObj* composite) {
  if (!scene || !styles || !composite) return;
  styles->RefreshDisplayStyle(composite);
  Show(*scene, *composite, visible);
  auto* members = dynamic_cast<IMXTCompositeMembers*>(composite);
  if (members && members->IsComposite()) {
    // Composite members only: the box is renewed first, then the scene object is placed in plan at
    // the insertion point.
    UpdateBox(composite);
    if (auto* c = dynamic_cast<TMXTCompositeElementEDO*>(composite))
      if (IMXTSceneObject* object = scene->SceneObjectOf(*composite))
        scene->SetPlanPosition(*object, c->GetInsertPt().X, c->GetInsertPt().Y);
  }
  // Runs even when the composite test above fails, so sub-elements are styled and shown in either
  // case.
  CompositeChildren(*scene, *styles, visible, *composite);
}

// ---- shapes for new elements ----

std::unique_ptr<TMXTPointShape> TMXTEDODrawOperator::CreatePointShapeFromRecord(
    const zeb::IZEBRecord& row) {
  // The field is checked before it is read, so a row without a type column is treated as an
  // ordinary, non-grid row.
  const bool grid = row.HasField("ElementTypeID") && row.GetAsInteger("ElementTypeID") == kAxisGrid;
  if (grid) {
    // A grid row never takes a section: the carried grid's insertion point becomes the base point,
    // with no section polygon.
    if (auto carried = MXTAxisGridCarrier::CarriedGrid(row))
      return std::make_unique<TMXTPointShape>(nullptr, carried->GetInsertPoint());
    return std::make_unique<TMXTPointShape>();
  }
  if (const auto* section = SectionOfRow(&row))
    return std::make_unique<TMXTPointShape>(section->GetPolygon(), section->GetPoint());
  return std::make_unique<TMXTPointShape>();
}

std::unique_ptr<TMXTLineShape> TMXTEDODrawOperator::CreateLineShapeFromRecord(
    const zeb::IZEBRecord& row) {
  const auto* section = SectionOfRow(&row);
  return std::make_unique<TMXTLineShape>(section ? section->GetPolygon() : nullptr);
}

std::unique_ptr<TMXTFaceShape> TMXTEDODrawOperator::CreateFaceShapeFromRecord(
    const zeb::IZEBRecord& row) {
  if (row.HasField("ElementTypeID") && row.GetAsInteger("ElementTypeID") == kDrawRoof)
    return std::make_unique<TMXTRoofFaceShape>();
  return std::make_unique<TMXTFaceShape>();
}

std::unique_ptr<TMXTShape> TMXTEDODrawOperator::CopyShape(TMXTElementDrawObj* edo,
                                                          const zeb::IZEBRecord* row) {
  if (!edo || !edo->GetShape()) return nullptr;
  // A section on the row replaces the polygon of a point or line shape, and for a point shape the
  // base point too, so both come from the same source. Faces ignore it.
  const auto* section = SectionOfRow(row);
  TMXTShape* shape = edo->GetShape();
  if (auto* point = dynamic_cast<TMXTPointShape*>(shape)) {
    auto copy = section
                    ? std::make_unique<TMXTPointShape>(section->GetPolygon(), section->GetPoint())
                    : std::make_unique<TMXTPointShape>(point->GetSection(), point->GetBasePoint());
    // Notifications are off while the copy is being filled and on again before it is handed out,
    // so the setup steps are not reported as changes.
    copy->SetNotifyEnabled(false);
    copy->SetInsertPoint3d(point->GetInsertPoint3d());
    copy->SetMirrored(point->IsMirrored());
    copy->SetNotifyEnabled(true);
    return copy;
  }
  if (auto* line = dynamic_cast<TMXTLineShape*>(shape)) {
    auto copy =
        std::make_unique<TMXTLineShape>(section ? section->GetPolygon() : line->GetSection());
    // A line shape without a line still yields a copy, carrying just the section.
    if (line->GetLine()) {
      copy->SetNotifyEnabled(false);
      copy->SetLine(line->GetLine()->Clone());
      copy->SetNotifyEnabled(true);
    }
    return copy;
  }
  if (auto* face = dynamic_cast<TMXTFaceShape*>(shape)) {
    // The choice goes by the actual class of the shape, not by the element type as in
    // CreateFaceShapeFromRecord, so a roof face stays a roof face.
    std::unique_ptr<TMXTFaceShape> copy = dynamic_cast<TMXTRoofFaceShape*>(face)
                                              ? std::make_unique<TMXTRoofFaceShape>()
                                              : std::make_unique<TMXTFaceShape>();
    copy->SetNotifyEnabled(false);
    if (face->GetOutline()) copy->SetOutline(face->GetOutline()->Clone());
    copy->SyncEdgeInfoCount();
    copy->SetNotifyEnabled(true);
    return copy;
  }
  return nullptr;
}

}  // namespace mxt
