/*
 * Holds what is current in an open project and tells listeners when it changes. Setters store
 * first and then either fire their event list at once or, inside an update, set a pending mark
 * that the outermost EndUpdate turns into one event. Type values sit in an array indexed by
 * element type, and unit types are mapped to their parent before the current type's value is read
 * or written. The screen angle is not cached: it is read from and written to the project's own
 * table. The project state creates its three sub-states when they are first asked for.
 */
#include "projects/project_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/exception.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/framework_project.h"
#include "framework/sys_model_manager.h"
#include "projects/layer_setting.h"

namespace mxt {

namespace {

// Screen angle changes up to this size count as no change.
constexpr double kTolerance = 0.0010123456789;

// Unit type and its parent type.
constexpr std::pair<std::int32_t, std::int32_t> kUnitParents[] = {
    {81, 51}, {82, 52}, {83, 53}, {84, 80}, {86, 1}, {87, 43}, {88, 44}, {89, 45}};

// Types whose type value starts at 0; every other starts at -1.
constexpr std::int32_t kTypesWithValue[] = {4,  5,  6,  7,  8,  9,  12, 13, 15, 17, 18,
                                            19, 20, 21, 24, 40, 43, 47, 55, 87, 95};

constexpr std::int32_t kStateRegionType = 78;
constexpr std::int32_t kNotOtherTypes[] = {74, 75, 77, 78, 99};

// Two null rows are the same, a null and a real row are not. Different objects also match when
// IsSame says so, which keeps a reloaded handle to the current row from firing a change.
bool SameRow(const TMXTRecordPtr& a, const TMXTRecordPtr& b) {
  if (!a || !b) return a == b;
  return a == b || a->IsSame(*b);
}

// The -1 for a null row or a missing field is in no unit/parent pair, so AnnounceParent ignores
// such rows.
std::int32_t StateTypeOf(const TMXTRecordPtr& row) {
  return row && row->HasField("ElementTypeID") ? row->GetAsInteger("ElementTypeID") : -1;
}

}  // namespace

// Type 81 gives 51; a type that is not a unit type, such as 51 itself, comes back unchanged.
std::int32_t MXTParentTypeOf(std::int32_t elementType) {
  for (const auto& [unit, parent] : kUnitParents)
    if (unit == elementType) return parent;
  return elementType;
}

bool MXTIsParentElementType(std::int32_t elementType) {
  for (const auto& [unit, parent] : kUnitParents)
    if (unit == elementType || parent == elementType) return true;
  return false;
}

// Turns numbers 1 to count into indexes 0 to count - 1. It raises before the caller touches its
// array, so a bad number changes nothing.
std::size_t MXTOptionIndex(int number, int count) {
  if (number < 1 || number > count)
    throw base::Exception("状态编号越界: " + std::to_string(number));
  return static_cast<std::size_t>(number - 1);
}

// ---- TMXTProjectModelState ----

TMXTProjectModelState::TMXTProjectModelState(orva::IORVAProject* owner)
    : FOwner(owner),
      FElementChanged(std::make_shared<TMXTCurElementChangedEventList>()),
      FRegionChanged(std::make_shared<orva::TORVACurStateChangedEventList>()),
      FFloorChanged(std::make_shared<orva::TORVACurStateChangedEventList>()),
      FItemNumberChanged(std::make_shared<orva::TORVACurStateChangedEventList>()),
      FElementTypeChanged(std::make_shared<orva::TORVACurStateChangedEventList>()),
      FParentElementChanged(std::make_shared<TMXTCurElementChangedEventList>()),
      FWorkFlagChanged(std::make_shared<orva::TORVACurStateChangedEventList>()),
      FTypeValueChanged(std::make_shared<orva::TORVACurStateChangedEventList>()),
      FTopViewChanged(std::make_shared<TMXTIsTopViewChangedEventList>()) {
  // Index 5 is view flag number 6, the one GetCADTypesSwitch reads, so that switch starts on.
  FViewFlags[5] = true;
  FFloorMgr = std::make_unique<TMXTFloorMgr>(this, owner ? owner->GetModel() : nullptr);
  FTypeValues.fill(-1);
  // Runs after the fill, which would otherwise overwrite the zeros with -1. Types 15 and 95 both
  // land in entry 15.
  for (std::int32_t type : kTypesWithValue) FTypeValues[TypeIndex(type)] = 0;
  if (auto elements = OwnerTable("Element")) {
    // Whether there are any: the rows are read until both are found, not listed.
    const int type = elements->FieldIndex("ElementTypeID");
    // Both flags are worked out once, here, and the loop stops as soon as both are true. A row of
    // type 78 counts as a region only when its ID is not 0, and it never counts as another
    // element.
    for (int i = 0; i < elements->Count() && !(FHasOtherElements && FHasRegions); ++i) {
      const auto row = elements->Item(i);
      const std::int32_t typeID =
          type >= 0 ? row->GetAsInteger(type) : row->GetAsInteger("ElementTypeID");
      FHasOtherElements = FHasOtherElements ||
                          std::find(std::begin(kNotOtherTypes), std::end(kNotOtherTypes), typeID) ==
                              std::end(kNotOtherTypes);
      FHasRegions = FHasRegions || (typeID == kStateRegionType && row->ID() != 0);
    }
  }
}

TMXTProjectModelState::~TMXTProjectModelState() = default;

// The setting receives this state as a raw pointer, so code that keeps the returned shared pointer
// must not use it after the state is gone.
std::shared_ptr<TMXTLayerSetting> TMXTProjectModelState::GetLayerSetting() {
  if (!FLayerSetting) {
    auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
    FLayerSetting = std::make_shared<TMXTLayerSetting>(sysInfo.get(), this);
  }
  return FLayerSetting;
}

std::shared_ptr<zeb::IZEBModel> TMXTProjectModelState::GetOwnerModel() const {
  return FOwner ? FOwner->GetModel() : nullptr;
}

TMXTElementTypeSet TMXTProjectModelState::GetDisplayList(std::int32_t elementType) {
  // Accepts -1 as well as the layer numbers 0 to kMXTLayerCount - 1. Others give an empty set here
  // and are ignored in SetDisplayListEntry, before the layer setting is created.
  if (elementType != -1 && (elementType < 0 || elementType >= kMXTLayerCount)) return {};
  return GetLayerSetting()->GetLayerTypes(elementType);
}

void TMXTProjectModelState::SetDisplayListEntry(std::int32_t elementType, int entry, bool shown) {
  if (elementType != -1 && (elementType < 0 || elementType >= kMXTLayerCount)) return;
  GetLayerSetting()->SetLayerType(elementType, entry, shown);
}

std::shared_ptr<zeb::IZEBTable> TMXTProjectModelState::OwnerTable(const char* name) const {
  auto model = FOwner ? FOwner->GetModel() : nullptr;
  return model ? model->FindTable("Business", name) : nullptr;
}

std::size_t TMXTProjectModelState::TypeIndex(std::int32_t elementType) {
  // Because 95 shares entry 15, a value set for either type is read back for both. Other types are
  // their own index, and -1 raises, so a type value cannot be asked for while the current type is
  // -1.
  if (elementType == 95) return 15;
  if (elementType < 0 || elementType >= kMXTTypeValueCount)
    throw base::Exception("构件类型越界: " + std::to_string(elementType));
  return static_cast<std::size_t>(elementType);
}

std::vector<std::int32_t> TMXTProjectModelState::GetDisplayFloors(std::int32_t floorID) {
  return FFloorMgr ? FFloorMgr->GetDisplayFloors(floorID) : std::vector<std::int32_t>{};
}

double TMXTProjectModelState::GetCurFloorElevation() const {
  // The field is scaled by 1000: an elevation of 3.6 gives 3600.
  return FCurFloor ? FCurFloor->GetAsFloat("StructuralElevation") * 1000 : 0;
}

double TMXTProjectModelState::GetScreenAngle() const {
  auto info = OwnerTable("ProjInfo");
  if (!info || info->Count() == 0 || !info->HasField("ScreenAngle")) return 0;
  return info->Item(0)->GetAsFloat("ScreenAngle");
}

void TMXTProjectModelState::SetScreenAngle(double value) {
  auto info = OwnerTable("ProjInfo");
  if (!info || info->Count() == 0 || !info->HasField("ScreenAngle")) return;
  auto row = info->Item(0);
  // A change within the tolerance leaves the row alone and does not mark the project as modified,
  // for example 30 to 30.0005.
  if (std::fabs(row->GetAsFloat("ScreenAngle") - value) <= kTolerance) return;
  row->SetAsFloat("ScreenAngle", value);
  // FOwner needs no null check here, since OwnerTable finds no table without an owner.
  FOwner->SetModified(true);
}

std::int8_t TMXTProjectModelState::GetTypeValue(std::int32_t elementType) const {
  return FTypeValues[TypeIndex(elementType)];
}

void TMXTProjectModelState::SetCurElementType(std::int32_t elementType) {
  if (elementType == FCurElementType) return;
  FCurElementType = elementType;
  // Type -1 is stored silently, so listeners are not told that there is no current type. The event
  // is not held back by an update.
  if (elementType != -1) FElementTypeChanged->Fire();
}

// Does nothing unless the row's type is a unit type or the parent of one. held only sets the mark;
// EndUpdate later calls again with held false and the row that is current by then.
void TMXTProjectModelState::AnnounceParent(const TMXTRecordPtr& row, bool held) {
  if (!row || !MXTIsParentElementType(StateTypeOf(row))) return;
  if (held)
    FParentElementPending = true;
  else
    FParentElementChanged->Fire(row);
}

void TMXTProjectModelState::SetCurElement(TMXTRecordPtr row) {
  // When an equal row arrives in another object, FCurElement keeps the old object, while the
  // parent event outside an update passes the new one.
  if (!SameRow(row, FCurElement)) {
    FCurElement = row;
    if (IsUpdating())
      FElementPending = true;
    else
      FElementChanged->Fire(row);
  }
  // Announced even when the row did not change.
  AnnounceParent(row, IsUpdating());
}

void TMXTProjectModelState::SetCurFloor(TMXTRecordPtr row) {
  if (SameRow(row, FCurFloor)) return;
  FCurFloor = std::move(row);
  if (IsUpdating())
    FFloorPending = true;
  else
    FFloorChanged->Fire();
}

void TMXTProjectModelState::SetCurRegion(TMXTRecordPtr row) {
  if (SameRow(row, FCurRegion)) return;
  FCurRegion = std::move(row);
  FRegionChanged->Fire();
}

void TMXTProjectModelState::SetCurItemNumber(std::int32_t value) {
  if (value == FCurItemNumber) return;
  FCurItemNumber = value;
  FItemNumberChanged->Fire();
}

void TMXTProjectModelState::SetWorkFlag(bool value) {
  if (value == FWorkFlag) return;
  FWorkFlag = value;
  if (IsUpdating())
    FWorkFlagPending = true;
  else
    FWorkFlagChanged->Fire();
}

void TMXTProjectModelState::SetTypeValue(std::int32_t elementType, std::int8_t value) {
  // There is no test for an equal value, so storing the same value again also fires. An invalid
  // type raises before anything is stored or marked.
  FTypeValues[TypeIndex(elementType)] = value;
  if (IsUpdating())
    FTypeValuePending = true;
  else
    FTypeValueChanged->Fire();
}

void TMXTProjectModelState::SetCurTypeValue(std::int8_t value) {
  // With current type 81 this writes entry 51, the one GetCurTypeValue reads. Outside an update
  // listeners are called twice, once by SetTypeValue and once below; inside one, both only set the
  // same mark.
  SetTypeValue(GetParentElementType(), value);
  if (IsUpdating())
    FTypeValuePending = true;
  else
    FTypeValueChanged->Fire();
}

void TMXTProjectModelState::SetIsTopView(bool value) {
  if (value == FIsTopView) return;
  FIsTopView = value;
  FTopViewChanged->Fire(value);
}

void TMXTProjectModelState::EndUpdate(std::int32_t a, std::int32_t b) {
  // Only the outermost end goes on: after two BeginUpdate calls the first end takes the count from
  // 2 to 1 and returns, the second reaches 0. An end without a begin is ignored, so the count
  // cannot go negative.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  // The count is already 0, so setters called by this handler fire at once, ahead of the held-back
  // events below.
  if (FOnEndUpdate) FOnEndUpdate(a, b);
  // Each mark is cleared before its event fires, so a handler may start a new update.
  if (std::exchange(FWorkFlagPending, false)) FWorkFlagChanged->Fire();
  if (std::exchange(FFloorPending, false)) FFloorChanged->Fire();
  if (std::exchange(FElementPending, false)) FElementChanged->Fire(FCurElement);
  // The row is judged again now. If a type 51 row and then a type 4 row were set during the
  // update, the mark is set but no parent event fires, because 4 is in no pair.
  if (std::exchange(FParentElementPending, false)) AnnounceParent(FCurElement, false);
  if (std::exchange(FTypeValuePending, false)) FTypeValueChanged->Fire();
}

// ---- TMXTProjectUnModelState ----

void TMXTProjectUnModelState::SetCurElementType(std::int32_t elementType) {
  // Unlike the model state, this fires even when the type is the same as before.
  FCurElementType = elementType;
  if (elementType != -1) FElementTypeChanged->Fire();
}

void TMXTProjectUnModelState::SetCurElement(TMXTRecordPtr row) {
  // Fires at once even between BeginUpdate and EndUpdate; in this class the update count only
  // affects SetFlagU2.
  if (SameRow(row, FCurElement)) return;
  FCurElement = row;
  FElementChanged->Fire(row);
}

void TMXTProjectUnModelState::SetFlagU2(bool value) {
  FFlagU2 = value;
  if (FUpdateCount == 0) FStateChanged->Fire();
}

// ---- TMXTCheckValidateState ----

bool TMXTCheckValidateState::GetCheck(int number) const {
  // Numbers run from 1 to 8; others raise, here and in SetCheck.
  return FChecks[MXTOptionIndex(number, 8)];
}

void TMXTCheckValidateState::SetCheck(int number, bool value) {
  FChecks[MXTOptionIndex(number, 8)] = value;
}

// ---- TMXTProjectState ----

std::shared_ptr<TMXTProjectModelState> TMXTProjectState::GetModelState() {
  // The constructor reads the project's element rows, so the first call should come when the
  // owner's model is available. Without a model the element and region flags stay false for the
  // life of this state.
  if (!FModelState) FModelState = std::make_shared<TMXTProjectModelState>(FOwner);
  return FModelState;
}

std::shared_ptr<TMXTProjectUnModelState> TMXTProjectState::GetUnModelState() {
  if (!FUnModelState) FUnModelState = std::make_shared<TMXTProjectUnModelState>(FOwner);
  return FUnModelState;
}

std::shared_ptr<TMXTCheckValidateState> TMXTProjectState::GetCheckValidateState() {
  if (!FCheckValidateState) FCheckValidateState = std::make_shared<TMXTCheckValidateState>();
  return FCheckValidateState;
}

}  // namespace mxt
