/*
 * Builds parapets and copings from a plan line, a cross-section and an elevation at each end.
 * CacheProps of the shared base turns stored properties into width, height and axis offset,
 * LoadProps of each class evaluates the end elevations, and Build3DBody combines both with the
 * shape's line and section, so it needs the other two to have run first. A parapet is measured up
 * from its bottoms, a coping down from its tops. Parapets also affect rooms: Delete and Changed
 * collect the rooms along the line and pass them to DropRooms, which rebuilds each region and
 * deletes the rooms where that fails.
 */
#include "model/elements/parapet_elements.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/model_change.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/draw_operations.h"
#include "model/elements/element_helpers.h"
#include "model/elements/generic_elements.h"
#include "model/elements/line_axis_getters.h"
#include "model/elements/room_element.h"
#include "model/geometry/line_shape.h"

namespace mxt {

namespace {

constexpr char kCaptionRoomsAlongParapet[] = "更新女儿墙房间";

// The element's record is used only when there is no EDO record. A missing row or table gives
// null, which DropRooms takes as "no change to open".
std::shared_ptr<zeb::IZEBModel> ModelOfRows(const TMXTElementDrawObj& edo) {
  auto row = edo.GetEDORecord();
  if (!row) row = edo.GetElementRecord();
  return row && row->Table() ? row->Table()->Model() : nullptr;
}

// Rooms that failed: deleted inside one change of the model, each reported in the
// container's check list.
void DropRooms(TMXTElementDrawObj& parapet, const std::vector<TMXTRoomEDO*>& rooms,
               bool (*keep)(TMXTRoomEDO&)) {
  // Returning here keeps an empty list from opening a change with nothing in it.
  if (rooms.empty()) return;
  auto model = ModelOfRows(parapet);
  // Declared outside the loop so that one change spans every rebuild and deletion until the
  // function returns. Without a model it stays empty and the loop still runs.
  std::optional<TMXTModelChange> change;
  if (model) change.emplace(model, kCaptionRoomsAlongParapet);
  TMXTEDOContainer* container = TMXTEDOContainer::Of(parapet);
  for (TMXTRoomEDO* room : rooms) {
    // The keep test comes last because it does work: it rebuilds the room's region, which must not
    // happen for a null or already deleted room. True means the room stays.
    if (!room || room->IsDeleted() || keep(*room)) continue;
    // The name is copied before the deletion because the message below still needs it.
    const std::string name = room->GetName();
    room->Delete(0);
    if (container) container->ReportCheckError(parapet, base::Format(kMsgRoomLostRegion, {name}));
  }
}

bool ParapetRegionRebuilt(TMXTRoomEDO& room) {
  return room.RebuildRegionFromWalls(false);
}

// No model counts as not open, so Delete and Changed then leave the rooms alone.
bool ParapetOpenForChange(const TMXTElementDrawObj& edo) {
  const zeb::IZEBModel* model = MXTEDOContainer::ModelOf(edo);
  return model && model->IsOpenForChange();
}

}  // namespace

// ---- shared ----

const geom::THVNCustomLine2d* TMXTSectionLineEDO::GetLine() const {
  // The cast gives null both for a missing shape and for one that is not a line, so callers need a
  // single check.
  auto* line = dynamic_cast<TMXTLineShape*>(GetShape());
  return line ? line->GetLine() : nullptr;
}

// A section with no polygons is treated like no section. That one rule decides whether the sizes
// come from the box or the stored fields, and which solid a parapet gets.
const geom::THVNMultiPolygon2d* TMXTSectionLineEDO::GetSectionPolygon() const {
  const auto* section = GetShape() ? GetShape()->GetSection() : nullptr;
  return section && section->GetCount() > 0 ? section : nullptr;
}

// The polygon wins over the stored number: a box from X -120 to 120 gives 240 whatever
// "SectionWidth" says. CheckPropValue and the default axis offset work with the stored field
// instead.
double TMXTSectionLineEDO::GetSectionWidth() const {
  const auto* section = GetSectionPolygon();
  if (!section) return FSectionWidth;
  const auto box = section->Box();
  return box.X2 - box.X1;
}

double TMXTSectionLineEDO::GetSectionHeight() const {
  const auto* section = GetSectionPolygon();
  if (!section) return FSectionHeight;
  const auto box = section->Box();
  return box.Y2 - box.Y1;
}

void TMXTSectionLineEDO::CacheProps(IPropValues* propValues) {
  TMXTCustomModelEdo::CacheProps(propValues);
  if (!propValues) return;
  FSectionWidth = propValues->HasField("SectionWidth") && !propValues->IsNull("SectionWidth")
                      ? propValues->GetStoredInteger("SectionWidth")
                      : 0;
  FSectionHeight = propValues->HasField("SectionHeight") && !propValues->IsNull("SectionHeight")
                       ? propValues->GetStoredInteger("SectionHeight")
                       : 0;
  // Must follow the width, which supplies the default. The fields are doubles, so a width of 125
  // gives an offset of 62.5 and not 62.
  FAxisOffset = propValues->HasField("AxisOffset") && !propValues->IsNull("AxisOffset")
                    ? propValues->GetStoredFloat("AxisOffset")
                    : FSectionWidth / 2;
}

bool TMXTSectionLineEDO::CheckPropValue(const zeb::IZEBField& field, const base::Variant& value,
                                        std::string& message) const {
  if (!TMXTCustomModelEdo::CheckPropValue(field, value, message)) return false;
  const std::string text = value.IsNull() ? std::string() : value.AsString();
  const auto& values = GetPropValues();
  std::int32_t number = 0;
  // The width is held against the offset only when an offset is stored. A defaulted offset is half
  // the old width, so testing it would refuse a change from 240 to 100 because 100 is below 120.
  // With a stored offset of 120, 120 passes and 119 fails.
  if (base::SameText(field.Name(), "SectionWidth")) {
    if (values && values->HasField("AxisOffset") && !values->IsNull("AxisOffset") &&
        (!ReadWholeInteger(text, number) || number < FAxisOffset)) {
      message = kMsgWidthBelowAxisOffset;
      return false;
    }
  } else if (base::SameText(field.Name(), "AxisOffset")) {
    if (!ReadWholeInteger(text, number) || number > FSectionWidth) {
      message = kMsgAxisOffsetAboveWidth;
      return false;
    }
  }
  return true;
}

// ---- parapet ----

void TMXTParapetEDO::RegisterCalcProps() {
  RegisterLineAxisGetters<TMXTParapetEDO>(GetPropValues());
}

void TMXTParapetEDO::LoadProps(IPropValues* propValues) {
  TMXTSectionLineEDO::LoadProps(propValues);
  // The start is evaluated before the calculator moves to the line's end; in the other order both
  // texts would be evaluated for the end point. Only the bottoms are kept, as the tops are derived
  // from the section height on request.
  EvaluateElevProp(propValues, "StartPtBottomElev", FStartBottomElev);
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtBottomElev", FEndBottomElev);
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTParapetEDO::Build3DBody(bool plain, double) {
  const auto* axis = GetLine();
  if (!axis) return nullptr;
  if (const auto* section = GetSectionPolygon()) {
    const auto box = section->Box();
    // The section point that rides on the axis is on the box's lower edge, FAxisOffset in from its
    // left side. With X1 = -50 and an offset of 150 that is X = 100, so the section may be drawn
    // anywhere in its own coordinates.
    return OwnSolid(geom::MakeSweep(*section, *axis, {box.X1 + FAxisOffset, box.Y1},
                                    FStartBottomElev, FEndBottomElev, plain, 0, 2));
  }
  if (FSectionWidth <= 0 || FSectionHeight <= 0) return nullptr;
  return OwnSolid(geom::MakeLineWall(*axis, FSectionWidth, FAxisOffset, FStartBottomElev,
                                     GetStartTopElev(), FEndBottomElev, GetEndTopElev(), plain));
}

void TMXTParapetEDO::Delete(int flag) {
  std::vector<TMXTRoomEDO*> rooms;
  const bool rebuild = !GetStateBit1() && !IsLoading() && ParapetOpenForChange(*this);
  // Rooms are collected while the parapet still exists and rebuilt after the base class has
  // deleted it, so that the new regions are sought without it.
  if (rebuild) MXTRoomElements::CollectRoomsOfEDO(this, rooms, 1, 0);
  TMXTSectionLineEDO::Delete(flag);
  if (rebuild) DropRooms(*this, rooms, ParapetRegionRebuilt);
}

void TMXTParapetEDO::Changed(TMXTUpdateAbleObject* sender, const void* info) {
  TMXTSectionLineEDO::Changed(sender, info);
  if (!CanNotify()) return;
  // Only a notification sent by a shape can alter room outlines; other senders skip the costly
  // rebuild.
  if (!GetStateBit1() && !IsLoading() && ParapetOpenForChange(*this) &&
      dynamic_cast<TMXTShape*>(sender)) {
    std::vector<TMXTRoomEDO*> rooms;
    MXTRoomElements::CollectRoomsOfEDO(this, rooms, 0, 1);
    DropRooms(*this, rooms, ParapetRegionRebuilt);
  }
  if (IsNewEDO()) {
    TMXTEDODrawOperator::RefreshRibbonOpeningsAlongWall(this);
    TMXTEDODrawOperator::RefreshDependentAxisObjects(this);
  }
}

// ---- coping ----

void TMXTCopingEDO::RegisterCalcProps() {
  RegisterLineAxisGetters<TMXTCopingEDO>(GetPropValues());
}

void TMXTCopingEDO::LoadProps(IPropValues* propValues) {
  TMXTSectionLineEDO::LoadProps(propValues);
  EvaluateElevProp(propValues, "StartPtTopElev", FStartTopElev);
  MoveElevCalculatorToLineEnd();
  EvaluateElevProp(propValues, "EndPtTopElev", FEndTopElev);
  // The stored height is square to the line, but elevations are plumb. For a plan length of 4000
  // and a rise of 3000 the slope length is 5000, so a height of 100 becomes 100 * 5000 / 4000 =
  // 125. Level lines keep the height as it is, and lines no longer than 1 are left out to avoid
  // dividing by a length near zero.
  double h =
      propValues && propValues->HasField("SectionHeight") && !propValues->IsNull("SectionHeight")
          ? propValues->GetStoredFloat("SectionHeight")
          : 0;
  const auto* axis = GetLine();
  const double length = axis ? axis->Length() : 0;
  const double rise = FEndTopElev - FStartTopElev;
  // Measured square to a sloping line, the section hangs deeper plumb.
  if (std::fabs(rise) > kTol && length > 1)
    h = h * std::sqrt(length * length + rise * rise) / length;
  FStartBottomElev = FStartTopElev - h;
  FEndBottomElev = FEndTopElev - h;
}

std::unique_ptr<geom::THVNPolyhedron3d> TMXTCopingEDO::Build3DBody(bool plain, double) {
  const auto* axis = GetLine();
  const auto* section = GetSectionPolygon();
  if (!axis || !section) return nullptr;
  const auto box = section->Box();
  // Anchored on the box's upper edge, Y2, where the parapet uses Y1: the swept section then hangs
  // below the top elevations. There is no fallback band, so a coping without a section polygon has
  // no body.
  return OwnSolid(geom::MakeSweep(*section, *axis, {box.X1 + FAxisOffset, box.Y2}, FStartTopElev,
                                  FEndTopElev, plain, 0, 2));
}

namespace MXTParapetElements {

void RegisterParapetClasses() {
  using MXTElementDrawObj::EDOClassOf;
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTParapetEDO>("TMXTParapetEDO"),
                                      TMXTParapetEDO::kTypeID);
  MXTElementDrawObj::RegisterEDOClass(EDOClassOf<TMXTCopingEDO>("TMXTCopingEDO"),
                                      TMXTCopingEDO::kTypeID);
}

}  // namespace MXTParapetElements

}  // namespace mxt
