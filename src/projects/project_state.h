#pragma once

// The state of an open takeoff project: the current region, floor, element and element type
// that everything working on the model shares, view and work flags, the floor manager, and
// the event lists through which views hear of changes. A model state serves while a model
// view is active, an unmodel state otherwise, and a check-validate state holds the options
// of the validity check. GUI thread only; events fire synchronously.
//
// Inside BeginUpdate/EndUpdate the floor, element, parent-element, type-value and work-flag
// events are held back and fire once when the outermost update ends; the region, item
// number, element type and top-view events fire at once.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/event_list.h"
#include "framework/project_state.h"
#include "model/core/element_types.h"
#include "model/core/project_model_state.h"
#include "projects/floor_mgr.h"

namespace orva {
class IORVAProject;
}
namespace zeb {
class IZEBModel;
}

namespace mxt {

class TMXTLayerSetting;

using TMXTRecordPtr = std::shared_ptr<zeb::IZEBRecord>;

// Event lists whose Fire passes a value: the element row, or the top-view flag.
template <class TInterface, class TArg>
class TMXTValueEventList : public orva::TORVAEventList<TInterface, TArg> {
 public:
  using orva::TORVAEventList<TInterface, TArg>::Fire;
  void Fire(TArg value) {
    const int count = this->GetCount();
    for (int i = 0; i < count; ++i) {
      const auto handler = this->GetEvent(i);
      handler(value);
    }
  }
};

class IMXTCurElementChangedEventList : public orva::IORVATypedEventList<TMXTRecordPtr> {};
class TMXTCurElementChangedEventList
    : public TMXTValueEventList<IMXTCurElementChangedEventList, TMXTRecordPtr> {};
class IMXTIsTopViewChangedEventList : public orva::IORVATypedEventList<bool> {};
class TMXTIsTopViewChangedEventList
    : public TMXTValueEventList<IMXTIsTopViewChangedEventList, bool> {};

using TMXTStateEvents = std::shared_ptr<orva::TORVACurStateChangedEventList>;
using TMXTElementEvents = std::shared_ptr<TMXTCurElementChangedEventList>;

// Element types 0 to 124 have a type value.
inline constexpr std::int32_t kMXTTypeValueCount = 125;

// Unit element types and their parent types; both are parent-element types.
std::int32_t MXTParentTypeOf(std::int32_t elementType);
bool MXTIsParentElementType(std::int32_t elementType);
// The index of numbered option number (1 based) among count; raises outside them.
std::size_t MXTOptionIndex(int number, int count);

class TMXTProjectModelState : public orva::TORVAProjectModelState, public IMXTProjectModelState {
 public:
  // owner may be nil (no model: the computed flags are false and the screen angle 0).
  explicit TMXTProjectModelState(orva::IORVAProject* owner);
  ~TMXTProjectModelState() override;
  TMXTProjectModelState(const TMXTProjectModelState&) = delete;
  TMXTProjectModelState& operator=(const TMXTProjectModelState&) = delete;

  // What the element model's services read.
  std::int32_t GetCurElementTypeID() const override { return FCurElementType; }
  TMXTRecordPtr GetCurFloorRecord() const override { return FCurFloor; }
  TMXTOffsetSetting GetOffsetSetting() const override { return FFrame; }
  std::uint8_t GetSubLayer(std::int32_t elementType) const override {
    return static_cast<std::uint8_t>(GetTypeValue(elementType));
  }
  std::vector<std::int32_t> GetDisplayFloors(std::int32_t floorID) override;

  std::int32_t GetCurElementType() const { return FCurElementType; }
  TMXTRecordPtr GetCurElement() const { return FCurElement; }
  std::shared_ptr<void> GetCurObject() const { return FCurObject; }
  TMXTRecordPtr GetCurFloor() const { return FCurFloor; }
  TMXTRecordPtr GetCurRegion() const { return FCurRegion; }
  // StructuralElevation of the current floor in millimetres; 0 without one.
  double GetCurFloorElevation() const;
  std::int32_t GetCurValue() const { return FCurValue; }
  const std::vector<void*>& GetObjectList() const { return FObjectList; }
  // ProjInfo.ScreenAngle of its first row; 0 without owner, table, row or field.
  double GetScreenAngle() const;
  std::int32_t GetCurItemNumber() const { return FCurItemNumber; }
  bool IsUpdating() const { return FUpdateCount > 0; }
  bool GetWorkFlag() const { return FWorkFlag; }
  bool IsWorkFlagSet() const { return FWorkFlag; }
  bool GetHasRegions() const { return FHasRegions; }
  bool GetHasOtherElements() const { return FHasOtherElements; }
  bool GetOption(int number) const { return FOptions.at(MXTOptionIndex(number, 4)); }
  bool GetViewFlag(int number) const { return FViewFlags.at(MXTOptionIndex(number, 8)); }
  bool GetFlagA() const { return FFlagA; }
  bool GetFlagB() const { return FFlagB; }
  bool GetFlagC() const { return FFlagC; }
  bool GetFlagD() const { return FFlagD; }
  bool GetFlagE() const { return FFlagE; }
  bool GetFlagF() const { return FFlagF; }
  bool GetFlagG() const { return FFlagG; }
  std::int32_t GetNumber() const { return FNumber; }
  const std::string& GetText() const { return FText; }
  bool GetIsTopView() const override { return FIsTopView; }
  // The views' slope-display switches (families as IMXTProjectModelState names them) and
  // the switches that show floor-finish (0) and roof (1) edge values; a number out of range
  // reads off and is not stored.
  bool GetSlopeDisplay(int family) const override {
    return family >= 0 && family < 5 && FSlopeDisplay[static_cast<std::size_t>(family)];
  }
  void SetSlopeDisplay(int family, bool value) {
    if (family >= 0 && family < 5) FSlopeDisplay[static_cast<std::size_t>(family)] = value;
  }
  bool GetEdgeValueDisplay(int which) const override {
    return which >= 0 && which < 2 && FEdgeValueDisplay[static_cast<std::size_t>(which)];
  }
  void SetEdgeValueDisplay(int which, bool value) {
    if (which >= 0 && which < 2) FEdgeValueDisplay[static_cast<std::size_t>(which)] = value;
  }
  bool GetVirtualWallSwitch() const override { return FVirtualWallSwitch; }
  void SetVirtualWallSwitch(bool value) override { FVirtualWallSwitch = value; }
  // ---- what the display operator and the model-input actions read ----
  // The types shown while elementType is the current type: the layer setting's row of it.
  TMXTElementTypeSet GetDisplayList(std::int32_t elementType);
  // Sets one entry of that list quietly (the entry keeps its value over the combined layers).
  void SetDisplayListEntry(std::int32_t elementType, int entry, bool shown);
  // Which floors show besides the current one: 0 the floors linked to it, 1 its neighbours
  // in its region, 2 every floor, any other value the list of SetShownFloors.
  std::int32_t GetOtherFloorMode() const { return FOtherFloorMode; }
  void SetOtherFloorMode(std::int32_t mode) { FOtherFloorMode = mode; }
  const std::vector<std::int32_t>& GetShownFloors() const { return FShownFloors; }
  void SetShownFloors(std::vector<std::int32_t> ids) { FShownFloors = std::move(ids); }
  // The owner project's model; nil without owner.
  std::shared_ptr<zeb::IZEBModel> GetOwnerModel() const;
  // The floors the floor manager links to the floor (those of other regions at its height).
  std::vector<std::int32_t> GetLinkedFloors(std::int32_t floorID) {
    return GetDisplayFloors(floorID);
  }
  // Drawing-layer types (90 to 98, 100) may be shown; this is view flag 6, the one the layer
  // setting hands to its display test.
  bool GetCADTypesSwitch() const { return GetViewFlag(6); }
  void SetCADTypesSwitch(bool value) { SetViewFlag(6, value); }
  bool GetHideVirtualWalls() const { return FHideVirtualWalls; }
  void SetHideVirtualWalls(bool value) { FHideVirtualWalls = value; }
  // With the show-state filter on, elements of the show-state types show only when their show
  // state equals the filter value: that of their type (its type value), or, for the elements
  // that belong to the current type's work, the current type's value.
  bool GetShowStateFilter() const { return FShowStateFilter; }
  void SetShowStateFilter(bool value) { FShowStateFilter = value; }
  std::int8_t GetShowStateFilterValue() const { return GetCurTypeValue(); }
  std::int8_t GetTypeShowStateFilterValue(std::int32_t elementType) const {
    return GetTypeValue(elementType);
  }
  // The current element's flags that decide which commands are enabled: 1 only the view
  // commands; 2 and 3 narrow the commands of the drawing layers (90 to 98, 100; 3 layer 90
  // only). A number out of 1..3 reads off and is not stored.
  bool GetCurElementFlag(int number) const {
    return number >= 1 && number <= 3 && FCurElementFlags[static_cast<std::size_t>(number - 1)];
  }
  void SetCurElementFlag(int number, bool value) {
    if (number >= 1 && number <= 3) FCurElementFlags[static_cast<std::size_t>(number - 1)] = value;
  }
  bool GetChangedByIncrement() const { return FChangedByIncrement; }
  TMXTOffsetSetting GetFrame() const { return FFrame; }
  // The current type with a unit type replaced by its parent.
  std::int32_t GetParentElementType() const { return MXTParentTypeOf(FCurElementType); }
  // Type 95 shares entry 15. A type outside 0..124 raises.
  std::int8_t GetTypeValue(std::int32_t elementType) const;
  std::int8_t GetCurTypeValue() const { return GetTypeValue(GetParentElementType()); }
  TMXTFloorMgr& GetFloorMgr() { return *FFloorMgr; }
  // Made on first request over the system model SysInfo.ZEB and this state.
  std::shared_ptr<TMXTLayerSetting> GetLayerSetting();

  TMXTElementEvents ElementChanged() const { return FElementChanged; }
  TMXTStateEvents RegionChanged() const { return FRegionChanged; }
  TMXTStateEvents FloorChanged() const { return FFloorChanged; }
  TMXTStateEvents ItemNumberChanged() const { return FItemNumberChanged; }
  TMXTStateEvents ElementTypeChanged() const { return FElementTypeChanged; }
  TMXTElementEvents ParentElementChanged() const { return FParentElementChanged; }
  TMXTStateEvents WorkFlagChanged() const { return FWorkFlagChanged; }
  TMXTStateEvents TypeValueChanged() const { return FTypeValueChanged; }
  std::shared_ptr<TMXTIsTopViewChangedEventList> TopViewChanged() const { return FTopViewChanged; }

  void SetScreenAngle(double value);
  void SetCurElementType(std::int32_t elementType);
  void SetCurElement(TMXTRecordPtr row);
  void SetCurObject(std::shared_ptr<void> object) { FCurObject = std::move(object); }
  void SetCurFloor(TMXTRecordPtr row);
  void SetCurRegion(TMXTRecordPtr row);
  void SetCurItemNumber(std::int32_t value);
  void SetCurValue(std::int32_t value) { FCurValue = value; }
  void SetObjectList(const std::vector<void*>& list) { FObjectList = list; }
  void SetWorkFlag(bool value);
  void SetOption(int number, bool value) { FOptions.at(MXTOptionIndex(number, 4)) = value; }
  void SetViewFlag(int number, bool value) { FViewFlags.at(MXTOptionIndex(number, 8)) = value; }
  void SetFlagA(bool value) { FFlagA = value; }
  void SetFlagB(bool value) { FFlagB = value; }
  void SetFlagC(bool value) { FFlagC = value; }
  void SetFlagD(bool value) { FFlagD = value; }
  void SetFlagE(bool value) { FFlagE = value; }
  void SetFlagF(bool value) { FFlagF = value; }
  void SetFlagG(bool value) { FFlagG = value; }
  void SetNumber(std::int32_t value) { FNumber = value; }
  void SetText(const std::string& value) { FText = value; }
  void SetChangedByIncrement(bool value) { FChangedByIncrement = value; }
  void SetFrame(const TMXTOffsetSetting& frame) { FFrame = frame; }
  void SetTypeValue(std::int32_t elementType, std::int8_t value);
  // Sets the value of the parent type of the current type, then announces once more.
  void SetCurTypeValue(std::int8_t value);
  void SetIsTopView(bool value);

  void BeginUpdate() { ++FUpdateCount; }
  // The outermost end calls OnEndUpdate with a and b, then fires the held-back events.
  void EndUpdate(std::int32_t a, std::int32_t b);
  using TEndUpdate = std::function<void(std::int32_t a, std::int32_t b)>;
  void SetOnEndUpdate(TEndUpdate handler) { FOnEndUpdate = std::move(handler); }
  const TEndUpdate& GetOnEndUpdate() const { return FOnEndUpdate; }

 private:
  static std::size_t TypeIndex(std::int32_t elementType);
  std::shared_ptr<zeb::IZEBTable> OwnerTable(const char* name) const;
  void AnnounceParent(const TMXTRecordPtr& row, bool held);

  orva::IORVAProject* FOwner;
  TMXTRecordPtr FCurRegion;
  TMXTRecordPtr FCurFloor;
  TMXTRecordPtr FCurElement;
  std::int32_t FCurItemNumber = 0;
  std::int32_t FCurElementType = 0;
  std::shared_ptr<void> FCurObject;
  std::int32_t FCurValue = 0;
  std::vector<void*> FObjectList;
  bool FFlagA = false;
  std::array<bool, 5> FSlopeDisplay{};
  std::array<bool, 2> FEdgeValueDisplay{};
  bool FFlagB = true;
  std::int32_t FUpdateCount = 0;
  TEndUpdate FOnEndUpdate;
  bool FWorkFlag = true;
  std::array<bool, 4> FOptions{};
  std::array<std::int8_t, kMXTTypeValueCount> FTypeValues{};
  TMXTElementEvents FElementChanged;
  TMXTStateEvents FRegionChanged;
  TMXTStateEvents FFloorChanged;
  TMXTStateEvents FItemNumberChanged;
  TMXTStateEvents FElementTypeChanged;
  TMXTElementEvents FParentElementChanged;
  TMXTStateEvents FWorkFlagChanged;
  TMXTStateEvents FTypeValueChanged;
  std::shared_ptr<TMXTIsTopViewChangedEventList> FTopViewChanged;
  std::array<bool, 8> FViewFlags{};
  std::unique_ptr<TMXTFloorMgr> FFloorMgr;
  std::shared_ptr<TMXTLayerSetting> FLayerSetting;
  TMXTOffsetSetting FFrame;
  bool FFlagC = false;
  bool FIsTopView = true;
  bool FVirtualWallSwitch = false;
  bool FChangedByIncrement = false;
  bool FFlagD = false;
  bool FFlagE = false;
  bool FFlagF = false;
  bool FHasOtherElements = false;
  std::int32_t FNumber = 0;
  std::string FText;
  bool FFlagG = false;
  bool FHasRegions = false;
  std::int32_t FOtherFloorMode = 0;
  std::vector<std::int32_t> FShownFloors;
  bool FHideVirtualWalls = false;
  bool FShowStateFilter = false;
  std::array<bool, 3> FCurElementFlags{};
  bool FWorkFlagPending = false;
  bool FFloorPending = false;
  bool FElementPending = false;
  bool FParentElementPending = false;
  bool FTypeValuePending = false;
};

class TMXTProjectUnModelState : public orva::IORVAProjectUnModelState {
 public:
  explicit TMXTProjectUnModelState(orva::IORVAProject* owner) : FOwner(owner) {}

  std::int32_t GetCurElementType() const { return FCurElementType; }
  TMXTRecordPtr GetCurElement() const { return FCurElement; }
  // Stores; fires ElementTypeChanged unless the type is -1.
  void SetCurElementType(std::int32_t elementType);
  // Fires ElementChanged when the row changes.
  void SetCurElement(TMXTRecordPtr row);
  TMXTElementEvents ElementChanged() const { return FElementChanged; }
  TMXTStateEvents ElementTypeChanged() const { return FElementTypeChanged; }
  TMXTStateEvents StateChanged() const { return FStateChanged; }
  bool GetBillOption() const { return FBillOption; }
  bool GetNormOption() const { return FNormOption; }
  bool GetFlagU1() const { return FFlagU1; }
  bool GetFlagU2() const { return FFlagU2; }
  void SetBillOption(bool value) { FBillOption = value; }
  void SetNormOption(bool value) { FNormOption = value; }
  void SetFlagU1(bool value) { FFlagU1 = value; }
  // Fires StateChanged unless updating; a change made while updating is never announced.
  void SetFlagU2(bool value);
  bool GetNormLibrary() const { return FNormLibrary; }
  bool GetBillLibrary() const { return FBillLibrary; }
  void SetNormLibrary(bool value) { FNormLibrary = value; }
  void SetBillLibrary(bool value) { FBillLibrary = value; }
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  orva::IORVAProject* Owner() const { return FOwner; }

 private:
  orva::IORVAProject* FOwner;
  std::int32_t FUpdateCount = 0;
  bool FFlagU1 = true;
  bool FBillOption = false;
  bool FNormOption = false;
  bool FFlagU2 = false;
  TMXTRecordPtr FCurElement;
  std::int32_t FCurElementType = 0;
  TMXTStateEvents FStateChanged = std::make_shared<orva::TORVACurStateChangedEventList>();
  TMXTStateEvents FElementTypeChanged = std::make_shared<orva::TORVACurStateChangedEventList>();
  TMXTElementEvents FElementChanged = std::make_shared<TMXTCurElementChangedEventList>();
  bool FNormLibrary = false;
  bool FBillLibrary = false;
};

// Options of the validity check, Check1 to Check8; all true at creation but 7 and 8.
class TMXTCheckValidateState {
 public:
  bool GetCheck(int number) const;
  void SetCheck(int number, bool value);

 private:
  std::array<bool, 8> FChecks{true, true, true, true, true, true, false, false};
};

class TMXTProjectState : public orva::TORVAProjectState {
 public:
  explicit TMXTProjectState(orva::IORVAProject* owner)
      : orva::TORVAProjectState(owner), FOwner(owner) {}

  // Each made on first request and kept as long as the project state.
  std::shared_ptr<TMXTProjectModelState> GetModelState();
  std::shared_ptr<TMXTProjectUnModelState> GetUnModelState();
  std::shared_ptr<TMXTCheckValidateState> GetCheckValidateState();

 private:
  orva::IORVAProject* FOwner;
  std::shared_ptr<TMXTProjectModelState> FModelState;
  std::shared_ptr<TMXTProjectUnModelState> FUnModelState;
  std::shared_ptr<TMXTCheckValidateState> FCheckValidateState;
};

}  // namespace mxt
