/*
 * Switches bottom elevation texts of walls and columns from the floor bottom to the foundation
 * bottom when they overlap a foundation in plan. RetargetStandingElements starts from the
 * foundation and visits what stands on it; RetargetOwnBottoms starts from the wall or column and
 * first asks StandsOnFoundation. Both rely on the same overlap search and end in RetargetBottoms,
 * which does the writing. No state is kept between calls: each check goes back to the element's
 * rows and their model.
 */
#include "model/elements/foundation_elev_refs.h"

#include <vector>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/prop_values_intf.h"
#include "model/elements/custom_model_element.h"

namespace mxt::MXTFoundationElevRefs {

namespace {

constexpr int kElevRefWall = 0;
constexpr int kElevRefInsulatingWall = 1;
constexpr int kColumn = 25;
constexpr int kTieColumn = 26;
constexpr std::int32_t kFoundationRefKey = 6;

// Null when the row, its table or the model is missing; callers then treat the element as not
// writable or as having no foundation types.
std::shared_ptr<zeb::IZEBModel> ElevRefModelOf(const TMXTElementDrawObj& edo) {
  auto row = edo.GetEDORecord();
  auto table = row ? row->Table() : nullptr;
  return table ? table->Model() : nullptr;
}

// The elements on the floor whose outlines share area with the element's, found in its box
// opened to every height.
std::vector<TMXTElementDrawObj*> OverlappingOnFloor(TMXTCustomModelEdo& edo, std::int32_t floorID) {
  TMXTBox3d box = edo.GetBox();
  std::vector<TMXTElementDrawObj*> found;
  if (box.IsUnset()) return found;
  // Height must not limit the search, since a wall and the foundation under it need not share any
  // z range; the floor test below does the narrowing instead.
  MXTCommonUtils::SetBoxUnboundedZ(box);
  for (TMXTElementDrawObj* other : TMXTCustomModelEdo::ElementsInBox(edo, box)) {
    if (!other || other == &edo || other->GetFloorID() != floorID) continue;
    // Sharing just an edge or a corner does not count as standing on something.
    if (geom::ApartOrTouching(edo.PositionTo(*other))) continue;
    found.push_back(other);
  }
  return found;
}

}  // namespace

bool CanWriteBack(const TMXTElementDrawObj& edo) {
  auto model = ElevRefModelOf(edo);
  return model && model->IsOpenForChange();
}

bool RetargetBottoms(TMXTElementDrawObj& edo, std::initializer_list<const char*> names) {
  const auto& values = edo.GetPropValues();
  if (!values || !CanWriteBack(edo)) return false;
  auto privateRecord = values->GetPropDataRecord();
  bool changed = false, privateChanged = false;
  for (const char* name : names) {
    // A missing property raises, as every read of one does.
    if (values->GetStoredString(name) != kFloorBottomText) continue;
    values->SetString(name, kFoundationBottomText);
    changed = true;
    if (privateRecord && values->FindRecordOfField(name) == privateRecord) privateChanged = true;
  }
  // Leaving here keeps an untouched element from being saved or reloaded.
  if (!changed) return false;
  // Texts kept with the element live in its private record until it is written back.
  if (privateChanged) values->SavePropData(*privateRecord);
  if (TMXTShape* shape = edo.GetShape()) {
    edo.Changed(shape, nullptr);
  } else {
    MXTElementDrawObj::ReloadProps(edo);
  }
  return true;
}

void RetargetStandingElements(TMXTCustomModelEdo& foundation, std::int32_t floorID) {
  // Spares the search when the foundation's model is closed; RetargetBottoms still checks the
  // model of each element it is given.
  if (!CanWriteBack(foundation)) return;
  for (TMXTElementDrawObj* other : OverlappingOnFloor(foundation, floorID)) {
    const int type = other->GetElementTypeID();
    if (type == kColumn || type == kTieColumn) {
      RetargetBottoms(*other, {"BottomElev"});
    } else if (type == kElevRefWall || type == kElevRefInsulatingWall) {
      RetargetBottoms(*other, {"StartPtBottomElev", "EndPtBottomElev"});
    }
  }
}

TMXTElementTypeSet FoundationTypes(const TMXTElementDrawObj& edo) {
  TMXTElementTypeSet set;
  auto model = ElevRefModelOf(edo);
  auto table = model ? model->FindTable("Business", "RefElevTypeDict") : nullptr;
  auto row = table ? table->ByID(kFoundationRefKey) : nullptr;
  if (!row || !row->HasField("ElementTypeSet") || row->IsNull("ElementTypeSet")) return set;
  for (const auto& part : base::SplitString(row->GetAsString("ElementTypeSet"), ',')) {
    int id = 0;
    // Bad parts are skipped one by one: "3, 300,x,7" yields the types 3 and 7.
    if (base::TryStrToInt(base::Trim(part), id) && id >= 0 && id <= 255) set.Include(id);
  }
  return set;
}

bool StandsOnFoundation(TMXTCustomModelEdo& edo, std::int32_t floorID) {
  if (!CanWriteBack(edo)) return false;
  const TMXTElementTypeSet types = FoundationTypes(edo);
  // Without types nothing could match, so the overlap search is skipped.
  if (types.IsEmpty()) return false;
  for (TMXTElementDrawObj* other : OverlappingOnFloor(edo, floorID))
    if (types.Contains(other->GetElementTypeID())) return true;
  return false;
}

void RetargetOwnBottoms(TMXTCustomModelEdo& edo, std::int32_t floorID) {
  const int type = edo.GetElementTypeID();
  const bool column = type == kColumn || type == kTieColumn;
  // Other element types leave before the costlier overlap search.
  if (!column && type != kElevRefWall && type != kElevRefInsulatingWall) return;
  if (!StandsOnFoundation(edo, floorID)) return;
  if (column) {
    RetargetBottoms(edo, {"BottomElev"});
  } else {
    RetargetBottoms(edo, {"StartPtBottomElev", "EndPtBottomElev"});
  }
}

}  // namespace mxt::MXTFoundationElevRefs
