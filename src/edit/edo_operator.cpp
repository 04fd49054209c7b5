#include "edit/edo_operator.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/dialogs.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/edo_validation.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/accessory_rebuild.h"
#include "model/elements/room_element.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"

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

std::mutex gErrorViewerLock;
TMXTModifyEDONameOperator::TErrorViewer gErrorViewer;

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

// The old element's values go over to the new one, with the elevations a beam and a
// foundation beam hold in each other's terms.
void RestoreProps(const TMXTElementDrawObj& oldEDO, TMXTElementDrawObj& newEDO,
                  const TSavedProps& saved) {
  auto values = newEDO.GetPropValues();
  if (!values) return;
  for (const auto& [name, value] : saved) SetOwnValue(*values, name, value);
  const int oldType = oldEDO.GetElementTypeID();
  const int newType = newEDO.GetElementTypeID();
  const auto* oldLine = dynamic_cast<const TMXTLineShape*>(oldEDO.GetShape());
  const auto& oldValues = oldEDO.GetPropValues();
  const double sectionHeight =
      oldValues && oldValues->HasField("SectionHeight") ? oldValues->GetFloat("SectionHeight") : 0;
  if (oldLine && newType == kFoundationBeamType && IsBeamKind(oldType)) {
    SetOwnValue(*values, "StartPtBottomElev",
                (oldLine->GetStartPtTopElev() - sectionHeight) * 0.001);
    SetOwnValue(*values, "EndPtBottomElev", (oldLine->GetEndPtTopElev() - sectionHeight) * 0.001);
  } else if (oldLine && IsBeamKind(newType) && oldType == kFoundationBeamType) {
    SetOwnValue(*values, "StartPtTopElev",
                (sectionHeight + oldLine->GetStartPtBottomElev()) * 0.001);
    SetOwnValue(*values, "EndPtTopElev", (sectionHeight + oldLine->GetEndPtBottomElev()) * 0.001);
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

void TMXTModifyEDONameOperator::SetErrorViewer(TErrorViewer viewer) {
  std::lock_guard lock(gErrorViewerLock);
  gErrorViewer = std::move(viewer);
}

TMXTModifyEDONameOperator::TMXTModifyEDONameOperator(std::shared_ptr<zeb::IZEBModel> model)
    : FModel(std::move(model)) {}

void TMXTModifyEDONameOperator::Execute(TModifyEDOInfo& info, bool keepProps,
                                        bool rebuildRoomFinishes, bool checkValid, bool showErrors,
                                        bool redraw) {
  if (info.EDOs.empty() || !info.EDOs.front()) return;
  auto firstRow = info.EDOs.front()->GetElementRecord();
  auto elements = firstRow ? firstRow->Table() : nullptr;
  auto target = elements ? elements->ByID(info.ElementID) : nullptr;
  if (!target) return;
  auto model = elements->Model();
  const std::int32_t targetFloor =
      target->HasField("FloorID") ? target->GetAsInteger("FloorID") : 0;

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
      result.push_back(old);
      if (redraw) MXTRoomElements::UpdateEDOVisible(old);
      continue;
    }

    // ---- replace ----
    TMXTEDOContainer* container = TMXTEDOContainer::Of(*old);
    if (!container || !old->GetShape()) continue;
    TMXTElementDrawObj* created = container->CreateEDO(
        info.ElementID, targetFloor, old->GetShape()->Clone(), old->GetParentEDO());
    if (!created) continue;
    if (created->GetElementTypeID() == kPrecastSlabType)
      TMXTRebuildAccessorialGeoProps::RebuildPrecastSlabOutline(*created);
    if (keepProps) RestoreProps(*old, *created, saved);
    container->AddEDO(*created);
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
    TMXTRebuildAccessorialGeoProps::RebuildForElement(created);
    if (redraw) MXTRoomElements::UpdateEDOVisible(created);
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
    old->Delete(0);
  }
  info.EDOs = std::move(result);
  if (showErrors && errors.Count() > 0) {
    TErrorViewer viewer;
    {
      std::lock_guard lock(gErrorViewerLock);
      viewer = gErrorViewer;
    }
    // Until the message window is installed the framework's prompt shows them.
    if (viewer)
      viewer(errors, FModel);
    else
      base::ShowPrompt(errors.GetText());
  }
}

}  // namespace mxt
