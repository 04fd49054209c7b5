#include "edit/edo_operator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/variant.h"
#include "edit/multi_line_msg.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/edo_validation.h"
#include "model/core/element_draw_obj.h"
#include "model/core/multi_select_data.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/accessory_rebuild.h"
#include "model/elements/beam_elements.h"
#include "model/elements/room_element.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

namespace {

constexpr int kWallType = 0;
constexpr int kInsulatingWallType = 1;
constexpr int kReassignBeamType = 15;
constexpr int kLinkBeamType = 17;
constexpr int kTieBeamType = 18;
constexpr int kPrecastSlabType = 20;
constexpr int kColumnType = 25;
constexpr int kTieColumnType = 26;
constexpr int kRoomType = 32;
constexpr int kColumnFinishType = 39;
constexpr int kFoundationBeamType = 47;
constexpr int kBeddingType = 55;
constexpr int kEaveType = 64;
constexpr int kDormerType = 11;
constexpr int kFloorFinishType = 33;
constexpr int kIsolatedFoundationType = 52;
constexpr int kPileCapType = 53;
constexpr int kAxisGridType = 74;

// Types whose elements carry a show state the display filters read.
const TMXTElementTypeSet kShowStateTypes{4,  5,  6,  7,  8,  9,  12, 13, 15, 17, 18,
                                         19, 20, 21, 24, 40, 43, 47, 55, 87, 95};
// Types whose base point is their own, not their section's: swing window, dormer, stair,
// balcony.
const TMXTElementTypeSet kOwnBasePointTypes{10, 11, 29, 66};

// The element's own values, field by field, as they were before the reassignment.
using TSavedProps = std::vector<std::pair<std::string, base::Variant>>;

TSavedProps SaveOwnProps(const TMXTElementDrawObj& edo) {
  TSavedProps saved;
  const auto& values = edo.GetPropValues();
  auto record = values ? values->GetPropDataRecord() : nullptr;
  for (int i = 0; record && i < record->FieldCount(); ++i) {
    auto field = record->Field(i);
    if (!field->IsNull()) saved.emplace_back(field->Name(), field->GetValue());
  }
  return saved;
}

bool IsBeamKind(int type) {
  return type == kReassignBeamType || type == kLinkBeamType || type == kTieBeamType;
}

void SetOwnValue(IPropValues& values, std::string_view name, const base::Variant& value) {
  if (values.HasField(name)) values.SetPrivateValue(name, value, false);
}

void SetElevation(IPropValues& values, std::string_view name, double metres) {
  SetOwnValue(values, name, base::Variant(metres));
}

// The vertical depth of a foundation beam of the given section height whose ends differ by
// rise: the section height measured square to a sloping axis.
double FoundationBeamDepth(const TMXTElementDrawObj& beam, double height, double rise) {
  const auto* line = dynamic_cast<const TMXTLineShape*>(beam.GetShape());
  const double length = line && line->GetLine() ? line->GetLine()->Length() : 0;
  if (std::fabs(rise) <= geom::kTolerance || length <= 1) return height;
  return height * std::sqrt(length * length + rise * rise) / length;
}

// The old element's values go over to the new one, with the elevations a beam and a
// foundation beam hold in each other's terms.
void RestoreProps(const TMXTElementDrawObj& oldEDO, TMXTElementDrawObj& newEDO,
                  const TSavedProps& saved) {
  auto values = newEDO.GetPropValues();
  if (!values) return;
  for (const auto& [name, value] : saved) SetOwnValue(*values, name, value);
  const int oldType = oldEDO.GetElementTypeID();
  const int newType = newEDO.GetElementTypeID();
  const auto* oldBeam = dynamic_cast<const TMXTCustomBeamEDO*>(&oldEDO);
  const auto& oldValues = oldEDO.GetPropValues();
  const double sectionHeight = oldValues && oldValues->HasField("SectionHeight")
                                   ? oldValues->GetStoredFloat("SectionHeight")
                                   : 0;
  if (oldBeam && newType == kFoundationBeamType && IsBeamKind(oldType)) {
    // The foundation beam stands where the beam's section ended; it keeps its tops and derives
    // its bottoms through its own (slope-corrected) section height, so its tops are set to put
    // its bottoms there.
    const double startBottom = oldBeam->GetStartTopElev() - sectionHeight;
    const double endBottom = oldBeam->GetEndTopElev() - sectionHeight;
    const double depth = FoundationBeamDepth(
        newEDO, values->HasField("SectionHeight") ? values->GetStoredFloat("SectionHeight") : 0,
        endBottom - startBottom);
    SetElevation(*values, "StartPtTopElev", (startBottom + depth) * 0.001);
    SetElevation(*values, "EndPtTopElev", (endBottom + depth) * 0.001);
  } else if (oldBeam && IsBeamKind(newType) && oldType == kFoundationBeamType) {
    SetElevation(*values, "StartPtTopElev",
                 (sectionHeight + oldBeam->GetStartBottomElev()) * 0.001);
    SetElevation(*values, "EndPtTopElev", (sectionHeight + oldBeam->GetEndBottomElev()) * 0.001);
  }
  if (newType == kReassignBeamType && oldType != kReassignBeamType)
    SetOwnValue(*values, "CalcAloneBeamFinishQty", 0);
  if (newType == kWallType && oldType != kWallType) SetOwnValue(*values, "ShortArmShearWall", 0);
  // An axis offset wider than the new line falls back to the definition's.
  if (auto* line = dynamic_cast<TMXTLineShape*>(newEDO.GetShape());
      line && values->HasField("AxisOffset") && !values->IsNull("AxisOffset") &&
      values->GetFloat("AxisOffset") > line->GetWidth()) {
    auto geo = newEDO.GetGeoRecord();
    if (!geo || !geo->HasField("AxisOffset") || geo->IsNull("AxisOffset"))
      values->SetPrivateValue("AxisOffset", base::Variant(), true);
    else
      values->SetPrivateValue("AxisOffset", geo->GetValue("AxisOffset"), false);
  }
  newEDO.LoadProps(values.get());
}

// The rooms whose edges named the old element name the new one.
void RepointRoomEdges(TMXTElementDrawObj& oldEDO, TMXTElementDrawObj& newEDO) {
  auto row = oldEDO.GetEDORecord();
  std::vector<TMXTRoomEDO*> rooms;
  TMXTRoomOperator::CollectRoomsOfEDO(&oldEDO, row ? row->Table().get() : nullptr, true, false,
                                      rooms);
  const std::int32_t oldID = oldEDO.GetEDOID();
  const std::int32_t newID = newEDO.GetEDOID();
  for (TMXTRoomEDO* room : rooms) {
    auto* face = dynamic_cast<TMXTFaceShape*>(room->GetShape());
    for (int i = 0; face && i < face->GetEdgeInfoCount(); ++i) {
      auto* edge = dynamic_cast<IRoomEdgeInfo*>(face->GetEdgeInfo(i));
      if (!edge) continue;
      std::vector<std::int32_t> ids = edge->GetIds();
      auto it = std::find(ids.begin(), ids.end(), oldID);
      if (it == ids.end()) continue;
      *it = newID;
      edge->SetIds(ids);
    }
    room->SaveGeoData();
  }
}

// Sub-elements of the old element go to the new one, from the last.
void MoveSubElements(TMXTElementDrawObj& oldEDO, TMXTElementDrawObj& newEDO) {
  for (int i = oldEDO.SubEDOCount() - 1; i >= 0; --i) {
    TMXTElementDrawObj* sub = oldEDO.GetSubEDO(i);
    if (!sub || sub->IsDeleted()) continue;
    if (sub->GetRefKind() == erk::Unit) {
      if (i < newEDO.SubEDOCount() && newEDO.GetSubEDO(i))
        MoveSubElements(*sub, *newEDO.GetSubEDO(i));
      continue;
    }
    if (sub->ParentIsParamElement() && !sub->IsParamElement()) continue;
    // A column's own finish does not fit a tie column.
    if (sub->GetElementTypeID() == kColumnFinishType && oldEDO.GetElementTypeID() == kColumnType &&
        newEDO.GetElementTypeID() == kTieColumnType) {
      sub->Delete(0);
      continue;
    }
    sub->SetParentEDO(&newEDO);
  }
}

// Whether two section polygons are the same outline (position code 7); a missing or empty one
// coincides with nothing.
bool Coincide(const geom::THVNMultiPolygon2d* a, const geom::THVNMultiPolygon2d* b) {
  if (!a || !b || a->GetCount() == 0 || b->GetCount() == 0) return false;
  return geom::THVNPositionFunc2d::MultiPolyMultiPolyPosition(*a, *b) == geom::TPolyPosition::Equal;
}

// The new drawing takes the target's section: a line its profile, a point element its polygon
// and, unless the section's base point means nothing for the type or the old drawing had no
// polygon, the section's insertion point when the outline is another one.
void TakeTargetSection(TMXTShape& shape, const TMXTShape& oldShape,
                       const TMXTMultiPolygon2dEx& section, int targetType) {
  if (auto* line = dynamic_cast<TMXTLineShape*>(&shape)) {
    line->SetSection(section.GetPolygon());
    return;
  }
  auto* point = dynamic_cast<TMXTPointShape*>(&shape);
  if (!point) return;
  const auto* oldPoint = dynamic_cast<const TMXTPointShape*>(&oldShape);
  const geom::THVNMultiPolygon2d* before = oldPoint ? oldPoint->GetSection() : nullptr;
  point->SetSectionPolygon(section.GetPolygon());
  if (kOwnBasePointTypes.Contains(targetType)) return;
  if (!before || before->GetCount() == 0) return;
  if (!Coincide(before, section.GetPolygon())) point->SetBasePoint(section.GetPoint());
}

// A point complex element's units stand on their own sections; an isolated foundation or pile
// cap is then centred, with its units, where the old element's plan was.
void PlaceUnitSections(TMXTElementDrawObj& oldEDO, TMXTElementDrawObj& newEDO) {
  std::vector<TMXTPointShape*> points;
  if (auto* own = dynamic_cast<TMXTPointShape*>(newEDO.GetShape())) points.push_back(own);
  for (int i = 0; i < newEDO.SubEDOCount(); ++i) {
    TMXTElementDrawObj* unit = newEDO.GetSubEDO(i);
    if (!unit || unit->GetRefKind() != erk::Unit) continue;
    auto* point = dynamic_cast<TMXTPointShape*>(unit->GetShape());
    auto row = unit->GetElementRecord();
    if (!point || !row) continue;
    points.push_back(point);
    const TMXTMultiPolygon2dEx* section = TMXTMultiPolygon2dEx::IsSectionObject(row->UserObject());
    if (!section) continue;
    const geom::THVNMultiPolygon2d* before = point->GetSection();
    point->SetSectionPolygon(section->GetPolygon());
    if (!Coincide(before, section->GetPolygon())) point->SetBasePoint(section->GetPoint());
  }
  const int type = newEDO.GetElementTypeID();
  if (type != kIsolatedFoundationType && type != kPileCapType) return;
  const TMXTBox3d box = oldEDO.GetBox();
  if (box.IsUnset()) return;
  const double x = (box.MinX + box.MaxX) / 2;
  const double y = (box.MinY + box.MaxY) / 2;
  for (TMXTPointShape* point : points) point->SetInsertPoint3d({x, y, point->GetInsertPoint3d().Z});
}

// A precast slab is made to its definition's size: the rectangle of Len along the first edge
// of the drawn outline and Width to its left, from the outline's first vertex.
void PlacePrecastSlab(TMXTElementDrawObj& slab) {
  auto* face = dynamic_cast<TMXTFaceShape*>(slab.GetShape());
  auto geo = slab.GetGeoRecord();
  if (!face || !geo || !geo->HasField("Len") || !geo->HasField("Width")) return;
  const geom::THVNMultiPolygon2d* outline = face->GetOutline();
  if (!outline || outline->GetCount() == 0 || outline->GetItems(0).Count() < 2) return;
  const auto& vertices = outline->GetItems(0).Vertices();
  const geom::THVNVector2d origin = vertices[0].Pt;
  const geom::THVNVector2d edge = vertices[1].Pt - origin;
  if (edge.IsZeroLength()) return;
  const geom::THVNVector2d along = edge * (1 / edge.Length());
  const geom::THVNVector2d across(-along.Y, along.X);
  const double len = geo->GetAsFloat("Len");
  const double width = geo->GetAsFloat("Width");
  auto rectangle = std::make_unique<geom::THVNPolygon2d>();
  rectangle->AddLinePoint(origin);
  rectangle->AddLinePoint(origin + along * len);
  rectangle->AddLinePoint(origin + along * len + across * width);
  rectangle->AddLinePoint(origin + across * width);
  auto placed = std::make_unique<geom::THVNMultiPolygon2d>();
  placed->Add(std::move(rectangle));
  face->SetOutline(std::move(placed));
  slab.SetBoxDirty(true);
}

// What the new element keeps of the old one's display: the show state between types that have
// one, a floor finish's waterproofing switch.
void TakeOldStates(const TMXTElementDrawObj& oldEDO, TMXTElementDrawObj& newEDO) {
  if (kShowStateTypes.Contains(oldEDO.GetElementTypeID()) &&
      kShowStateTypes.Contains(newEDO.GetElementTypeID()))
    newEDO.SetShowState(oldEDO.GetShowState());
  if (newEDO.GetElementTypeID() != kFloorFinishType) return;
  const auto& oldValues = oldEDO.GetPropValues();
  const auto& newValues = newEDO.GetPropValues();
  if (!oldValues || !newValues || !oldValues->HasField("NeedCalcWaterProof") ||
      !newValues->HasField("NeedCalcWaterProof"))
    return;
  newValues->SetPrivateValue("NeedCalcWaterProof", oldValues->GetStoredValue("NeedCalcWaterProof"),
                             false);
  MXTElementDrawObj::ReloadProps(newEDO);
}

// A complex element that is a member of a composite passes the link on to its parts.
void PassCompositeLink(TMXTElementDrawObj& edo) {
  auto row = edo.GetEDORecord();
  if (edo.GetRefKind() != erk::UnitOwner || !row || !row->HasField("CompositeEDOPID") ||
      row->IsNull("CompositeEDOPID"))
    return;
  const std::int32_t composite = row->GetAsInteger("CompositeEDOPID");
  for (int i = 0; i < edo.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo.GetSubEDO(i);
    auto subRow = sub && sub->GetRefKind() == erk::Unit ? sub->GetEDORecord() : nullptr;
    if (subRow && subRow->HasField("CompositeEDOPID"))
      MXTElementDrawObj::SetRowLink(*subRow, "CompositeEDOPID", composite);
  }
}

bool HasOwnDisplayStyle(const TMXTElementDrawObj& edo) {
  auto row = edo.GetEDORecord();
  return row && row->HasField("DisplayStyleID") && !row->IsNull("DisplayStyleID") &&
         row->GetAsInteger("DisplayStyleID") != -1;
}

// An element styled on its own keeps its style, and so do its parts, pairwise by index.
void CopyDisplayStyle(const TMXTElementDrawObj& oldEDO, TMXTElementDrawObj& newEDO) {
  if (!HasOwnDisplayStyle(oldEDO)) return;
  const auto& from = oldEDO.GetDisplayStyle();
  const auto& to = newEDO.GetDisplayStyle();
  if (from && to) to->Assign(*from);
  for (int i = 0; i < oldEDO.SubEDOCount() && i < newEDO.SubEDOCount(); ++i) {
    TMXTElementDrawObj* oldSub = oldEDO.GetSubEDO(i);
    TMXTElementDrawObj* newSub = newEDO.GetSubEDO(i);
    if (!oldSub || !newSub || oldSub->GetRefKind() != erk::Unit ||
        newSub->GetRefKind() != erk::Unit)
      continue;
    if (oldSub->GetDisplayStyle() && newSub->GetDisplayStyle())
      newSub->GetDisplayStyle()->Assign(*oldSub->GetDisplayStyle());
  }
}

bool SameGeoValue(const TMXTElementDrawObj& edo, const zeb::IZEBModel& model, const char* table,
                  std::int32_t elementID, const char* field) {
  auto target = model.FindTable("Business", table);
  auto targetRow = target ? target->Locate("ElementID", base::Variant(elementID)) : nullptr;
  auto own = edo.GetGeoRecord();
  if (!targetRow || !own || !targetRow->HasField(field) || !own->HasField(field)) return true;
  return targetRow->GetAsString(field) == own->GetAsString(field);
}

}  // namespace

// ---- rooms ----

void TMXTRoomOperator::CollectRoomsOfEDO(TMXTElementDrawObj* edo, zeb::IZEBTable* table,
                                         bool allRooms, bool useOwnBox,
                                         std::vector<TMXTRoomEDO*>& rooms) {
  MXTRoomElements::CollectRoomsNamingEDOInTable(edo, table, rooms, allRooms, useOwnBox);
}

void TMXTRoomOperator::InstallRoomCollector() {
  MXTRoomElements::SetRoomCollector(
      [](TMXTElementDrawObj* edo, std::vector<TMXTRoomEDO*>& rooms, int mode1, int mode2) {
        CollectRoomsOfEDO(edo, nullptr, mode1 != 0, mode2 != 0, rooms);
      });
}

// ---- reassignment ----

TMXTModifyEDONameOperator::TMXTModifyEDONameOperator(
    view::scene::IMXTEdoEditorService* editorService, std::shared_ptr<zeb::IZEBModel> model)
    : FEditorService(editorService), FModel(std::move(model)) {}

void TMXTModifyEDONameOperator::Execute(TModifyEDOInfo& info, bool keepProps,
                                        bool rebuildRoomFinishes, bool checkValid, bool showErrors,
                                        bool redraw) {
  if (info.EDOs.empty() || !info.EDOs.front()) return;
  auto firstRow = info.EDOs.front()->GetElementRecord();
  auto elements = firstRow ? firstRow->Table() : nullptr;
  auto target = elements ? elements->ByID(info.ElementID) : nullptr;
  if (!target) return;
  auto model = elements->Model();
  // The messages show with the project state of the elements' container.
  const TMXTEDOContainer* firstContainer = TMXTEDOContainer::Of(*info.EDOs.front());
  const std::shared_ptr<IMXTProjectModelState> modelState =
      firstContainer ? firstContainer->GetModelState() : nullptr;
  const std::int32_t targetFloor =
      target->HasField("FloorID") ? target->GetAsInteger("FloorID") : 0;
  const int targetType =
      target->HasField("ElementTypeID") ? target->GetAsInteger("ElementTypeID") : -1;
  const TMXTMultiPolygon2dEx* targetSection =
      TMXTMultiPolygon2dEx::IsSectionObject(target->UserObject());

  std::vector<TMXTElementDrawObj*> result;
  TMXTCheckEDOErrList errors;
  for (TMXTElementDrawObj* old : info.EDOs) {
    if (!old || old->IsDeleted()) continue;
    // ---- prepare ----
    const int oldType = old->GetElementTypeID();
    if (model && oldType == kBeddingType &&
        !SameGeoValue(*old, *model, "Bedding_GEO", info.ElementID, "Shape")) {
      errors.Add(kBeddingKindMessage);
      continue;
    }
    if (model && oldType == kEaveType &&
        !SameGeoValue(*old, *model, "Eave_GEO", info.ElementID, "Shape")) {
      errors.Add(kEaveKindMessage);
      continue;
    }
    auto oldElement = old->GetElementRecord();
    if (oldElement && oldElement->ID() == info.ElementID) continue;
    const TSavedProps saved = keepProps ? SaveOwnProps(*old) : TSavedProps{};

    // ---- a composite element is re-pointed in place ----
    const std::uint8_t kind = old->GetRefKind();
    if (kind >= erk::Unit && !old->IsParamElement()) {
      if (kind != erk::Composite) continue;
      old->SetElementRecord(target);
      old->SetFloor(targetFloor);
      if (targetSection) {
        auto* point = dynamic_cast<TMXTPointShape*>(old->GetShape());
        const geom::THVNMultiPolygon2d* before = point ? point->GetSection() : nullptr;
        if (point) point->SetSectionPolygon(targetSection->GetPolygon());
        if (point && !Coincide(before, targetSection->GetPolygon()))
          point->SetBasePoint(targetSection->GetPoint());
      }
      result.push_back(old);
      if (redraw) {
        old->FreeSceneObjects();
        MXTRoomElements::UpdateEDOVisible(old);
      }
      continue;
    }

    // ---- replace ----
    TMXTEDOContainer* container = TMXTEDOContainer::Of(*old);
    if (!container || !old->GetShape()) continue;
    std::unique_ptr<TMXTShape> shape = old->GetShape()->Clone();
    if (targetSection) TakeTargetSection(*shape, *old->GetShape(), *targetSection, targetType);
    TMXTElementDrawObj* created =
        container->CreateEDO(info.ElementID, targetFloor, std::move(shape), old->GetParentEDO());
    if (!created) continue;
    const int newType = created->GetElementTypeID();
    TakeOldStates(*old, *created);
    if (created->GetRefKind() == erk::UnitOwner &&
        dynamic_cast<TMXTPointShape*>(created->GetShape()))
      PlaceUnitSections(*old, *created);
    // A dormer's host is the slab its slab hole sits in, set once its parts are built.
    if (newType == kDormerType) created->SetParentEDO(old->GetParentEDO());
    if (newType == kPrecastSlabType) PlacePrecastSlab(*created);
    created->SetCompositeParent(old->GetCompositeParent());
    created->SetUserData(old->GetUserData());
    PassCompositeLink(*created);
    if (keepProps) RestoreProps(*old, *created, saved);
    if (newType == kAxisGridType) created->SetFloor(old->GetFloorID());
    // The show state taken over must not give way to the floor's display settings.
    created->SetState4(false);
    container->AddEDO(*created);
    created->SetState4(true);
    TMXTRebuildAccessorialGeoProps::RebuildForElement(created);
    if (checkValid && !MXTEDOValidation::CheckParent(*created, &errors)) {
      created->Delete(0);
      continue;
    }
    if (checkValid && created->GetRefKind() == erk::UnitOwner && created->SubEDOCount() == 0 &&
        old->SubEDOCount() == 0) {
      errors.Add(kEmptyComplexMessage);
      created->Delete(0);
      continue;
    }
    MoveSubElements(*old, *created);
    if (keepProps) CopyDisplayStyle(*old, *created);
    TMXTRebuildAccessorialGeoProps::RebuildForElement(created);
    if (redraw) {
      if (created->GetRefKind() == erk::UnitOwner) {
        for (int i = 0; i < created->SubEDOCount(); ++i)
          if (TMXTElementDrawObj* sub = created->GetSubEDO(i))
            MXTRoomElements::UpdateEDOVisible(sub);
      } else {
        MXTRoomElements::UpdateEDOVisible(created);
      }
      if (newType == kAxisGridType) created->GetSceneObject();
    }
    result.push_back(created);
    if (oldType == kWallType || oldType == kInsulatingWallType) RepointRoomEdges(*old, *created);
    if (oldType == kRoomType && rebuildRoomFinishes) {
      if (auto* oldRoom = dynamic_cast<TMXTRoomEDO*>(old)) {
        std::vector<TMXTElementDrawObj*> finishes;
        oldRoom->GetFinishesOfTypes(finishes, TMXTElementTypeSet{255});
        for (TMXTElementDrawObj* finish : finishes)
          if (finish && !finish->IsDeleted()) finish->Delete(0);
      }
      if (auto* newRoom = dynamic_cast<TMXTRoomEDO*>(created))
        MXTRoomElements::PlaceRoomFinishes(*newRoom, &errors);
    }
    // A part of a parametric element that is replaced leaves it.
    if (old->GetRefKind() == erk::Attached && old->ParentIsParamElement())
      old->SetCompositeParent(nullptr);
    old->Delete(0);
    if (created->GetRefKind() == erk::Attached)
      if (TMXTElementDrawObj* parent = created->GetParentEDO())
        parent->Changed(created, eck::Kind(eck::SelfChanged));
  }
  info.EDOs = std::move(result);
  if (showErrors && errors.Count() > 0)
    MXTShowMultiLineMsg::ShowErrList(modelState, errors, "", false);
}

}  // namespace mxt
