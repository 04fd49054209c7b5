/*
 * Lets command states run against plain in-memory objects in place of the 3D editor view, its
 * selection set and the elements in it. A test fills in what the view should answer, such as the
 * picked objects or the pick box size, sets a state on it, and afterwards reads the recorded pans,
 * pick rectangles and calls. The first state set becomes the root of a chain, later ones are
 * started through it, and confirming or cancelling goes to the root. Many other calls do nothing
 * or give a fixed neutral answer.
 */
#pragma once

// A view and a selection for driving model-view states without a window: the view answers
// pixels as world millimetres (y as given, z 0), lists the objects a test puts under the
// cursor and records what the states ask of it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geom/curve.h"
#include "geom/solid_point.h"
#include "model/core/command_state_intf.h"
#include "model/core/element_draw_obj.h"
#include "model/core/multi_select_data.h"
#include "model/core/selection_set.h"
#include "view/scene/edo_editor_service.h"

namespace mxt::test {

class TFakeEditorService : public view::scene::IMXTEdoEditorService {
 public:
  // What the states did to the view.
  std::vector<std::pair<TMXTScreenPoint, TMXTScreenPoint>> Pans;
  std::vector<view::scene::TMXTScreenRect> PickRects;
  // Returned for whatever rectangle is asked, so a test decides the hit objects directly. The
  // pointers are not owned and have to stay valid while states run.
  std::vector<TMXTElementDrawObj*> Picked;
  std::vector<std::string> Calls;
  int Cursor = 0;
  double PickBoxWorldSize = 25;
  IMXTSnapEDOPointProvider* SnapProvider = nullptr;
  TMXTCommandStatePtr Root;

  int GetZoomScale() const override { return 1; }
  // Follows the child links to the innermost state; without a root the answer is null.
  TMXTCommandStatePtr GetCurrentState() const override {
    auto s = Root;
    while (s && s->GetChildState()) s = s->GetChildState();
    return s;
  }
  TMXTCommandStatePtr GetRootState() const override { return Root; }
  // The first state is just kept as the root, with no StartState call. A later one goes to the
  // root's StartState, even when a child state is current.
  void SetCommandState(const TMXTCommandStatePtr& state) override {
    if (!Root)
      Root = state;
    else
      Root->StartState(state);
  }
  // Goes to the root, not to the innermost state; passing it on is left to the root.
  void ConfirmRootInput() override {
    if (Root) Root->ConfirmInput();
  }
  void CancelRootInput() override {
    if (Root) Root->CancelInput();
  }
  // This and ResetState leave Root in place, so a test that wants a fresh root has to clear Root
  // itself.
  void EndCurrentState() override {}
  void ResetState() override {}
  bool GetAllowStateReset() const override { return true; }
  void SetAllowStateReset(bool) override {}
  int GetUpdateCount() const override { return 0; }
  bool GetViewReady() const override { return true; }
  void BeginUpdate() override { Calls.push_back("BeginUpdate"); }
  void EndUpdate() override { Calls.push_back("EndUpdate"); }
  TMXTElementDrawObj* GetFocusEDO() const override { return nullptr; }
  void SetFocusEDO(TMXTElementDrawObj*) override {}
  std::vector<TMXTElementDrawObj*> GetPickedEDOs(const view::scene::TMXTScreenRect& r) override {
    PickRects.push_back(r);
    return Picked;
  }
  double GetPickBoxWorldSize() override { return PickBoxWorldSize; }
  double GetPickBoxSize() const override { return 5; }
  void ShowRubberBand(TMXTScreenPoint, TMXTScreenPoint, std::uint8_t, bool) override {}
  void HideRubberBand() override {}
  // Pixel (100, 80) becomes the point (100, 80, 0). WorldToScreen drops Z, so a point at another
  // height does not survive the way there and back.
  geom::THVNPoint3d ScreenToWorkPlane(double x, double y) const override { return {x, y, 0}; }
  geom::THVNPoint3d ScreenToWorld(int x, int y) const override { return {double(x), double(y), 0}; }
  std::array<double, 2> WorldToScreen(const geom::THVNPoint3d& p) const override {
    return {p.X, p.Y};
  }
  double ScreenVectorLength(double, double, double) const override { return 0; }
  double WorldLengthOnScreen(double length) const override { return length; }
  double GetSceneScale() const override { return 1; }
  std::uint8_t GetViewDirection() const override { return 1; }
  void SetViewDirection(std::uint8_t) override {}
  double GetScreenAngle() const override { return 0; }
  void SetScreenAngle(double) override {}
  void SetScreenAngleAnimated(double) override {}
  void SetWorkPlaneElevation(double) override {}
  void RotateAroundTarget(const geom::THVNPoint3d&, double) override {}
  void Zoom(double) override {}
  void ZoomAnimated(double) override {}
  void ZoomToWindow(const view::scene::TMXTScreenRect&) override {}
  void ZoomExtents() override {}
  void ZoomExtentsAnimated() override {}
  void ZoomToEDO(TMXTElementDrawObj*) override {}
  void ZoomToEDOs(const std::vector<TMXTElementDrawObj*>&) override {}
  void ZoomToSelection() override {}
  // Of the view movements this alone is recorded; zooms, animated pans and rotations leave no
  // trace.
  void Pan(TMXTScreenPoint from, TMXTScreenPoint to) override { Pans.emplace_back(from, to); }
  void PanAnimated(TMXTScreenPoint, TMXTScreenPoint) override {}
  void PanHalfView(int) override {}
  void PanToEDO(TMXTElementDrawObj*) override {}
  // Returned by reference, so a member has to stand behind it; the four zeros serve the rotation
  // centre too.
  const std::array<float, 4>& GetCameraPosition() const override { return FNone; }
  const std::array<float, 4>& GetRotationCenter() const override { return FNone; }
  float GetCameraDistance() const override { return 0; }
  bool GetWalkMode() const override { return false; }
  void SetWalkModeFlag(bool) override {}
  void SetWalkMode(bool, const geom::THVNVector2d&) override {}
  void WalkAlongPath(bool, const std::vector<geom::THVNLine2d>&) override {}
  // The view offers no selection, so a state that needs a TFakeSelSet has to get it some other
  // way.
  IMXTEDOSelSetService* GetSelSetService() const override { return nullptr; }
  IMXTSnapEDOPointProvider* GetSnapProvider() const override { return SnapProvider; }
  // Hands out the same object at each call, so what a state writes into it stays for the next.
  TMXTEDOEditorKeyDownEventArg& GetKeyDownArg() override { return FKey; }
  std::string GetSelectableTypesText() const override { return {}; }
  int GetTextPixelSize() const override { return 0; }
  int GetDisplayOrder(int) const override { return -1; }
  void SaveMatrices() override {}
  void ReleaseSavedMatrices() override {}
  void ProjectWithSavedMatrices(std::array<float, 4>*, int) const override {}
  std::array<double, 4> WorldBoxToScreen(const geom::THVNPoint3d&,
                                         const geom::THVNPoint3d&) const override {
    return {};
  }
  void NotifyCurrentState(const std::shared_ptr<void>&) override {}
  double QueryValue() const override { return 0; }
  void Refresh() override {}
  void NotifyUpdate() override { Calls.push_back("NotifyUpdate"); }
  int GetControlCursor() const override { return Cursor; }
  // Recorded even when the cursor stays the same: setting 3 twice adds "Cursor 3" twice.
  void SetControlCursor(int cursor) override {
    Cursor = cursor;
    Calls.push_back("Cursor " + std::to_string(cursor));
  }
  void FocusControl() override { Calls.push_back("Focus"); }

 private:
  TMXTEDOEditorKeyDownEventArg FKey;
  std::array<float, 4> FNone{};
};

// A selection in insertion order that records the modes it was in when objects left it.
class TFakeSelSet : public IMXTEDOSelSetService {
 public:
  std::vector<TMXTElementDrawObj*> Items;
  std::uint8_t Mode = 0;
  std::vector<std::uint8_t> ModesAtRemove;
  // Counts BeginUpdate calls and is not lowered by EndUpdate, so it does not tell whether an
  // update is open.
  int Updates = 0;

  void BeginUpdate() override { ++Updates; }
  void EndUpdate() override {}
  // Ignores an object already selected, which keeps its first position; the flag has no effect.
  void Add(TMXTElementDrawObj* edo, bool) override {
    if (!Contains(edo)) Items.push_back(edo);
  }
  // Notes the mode before erasing, also when the object was not selected. Clear and Reset empty
  // the list without adding a mode.
  void Remove(TMXTElementDrawObj* edo) override {
    ModesAtRemove.push_back(Mode);
    std::erase(Items, edo);
  }
  void Clear() override { Items.clear(); }
  void Reset() override { Items.clear(); }
  void SetSelMode(std::uint8_t mode) override { Mode = mode; }
  void SetLocked(bool) override {}
  bool IsUpdating() const override { return false; }
  int GetCount() const override { return static_cast<int>(Items.size()); }
  // at() throws for an index outside the list; a negative one turns into a huge unsigned number
  // and throws as well.
  TMXTElementDrawObj* GetItem(int index) const override { return Items.at(index); }
  std::shared_ptr<zeb::IZEBRecord> GetPropRecord() const override { return nullptr; }
  TMXTElementDrawObj* FindByEDOID(std::int32_t) const override { return nullptr; }
  void ApplyPropChange(zeb::IZEBField&) override {}
  std::uint8_t GetSelMode() const override { return Mode; }
  bool GetLocked() const override { return false; }
  bool Contains(const TMXTElementDrawObj* edo) const override {
    return std::find(Items.begin(), Items.end(), edo) != Items.end();
  }
  int IndexOf(const TMXTElementDrawObj* edo) const override {
    auto it = std::find(Items.begin(), Items.end(), edo);
    return it == Items.end() ? -1 : static_cast<int>(it - Items.begin());
  }
  // The index must lie between 0 and the count, both included. Unlike Add it does not look for
  // duplicates: an object already present is then listed twice.
  int Insert(TMXTElementDrawObj* edo, int index) override {
    Items.insert(Items.begin() + index, edo);
    return index;
  }
  void SetHighlight(TMXTElementDrawObj*, bool) override {}
  void RefreshPropRecord() override {}
  TChangeEvent GetOnChange() const override { return nullptr; }
  void SetOnChange(TChangeEvent) override {}
  bool IsOnOtherFloor() const override { return false; }
  TSelStateEvent GetOnSelState() const override { return nullptr; }
  void SetOnSelState(TSelStateEvent) override {}
  std::uint64_t AddNotifyHandler(TNotifyEvent) override { return 0; }
  void RemoveNotifyHandler(std::uint64_t) override {}
};

// An element of a chosen type under the cursor: its parent, whether it shows, its heights,
// and whether picking refuses it unless told otherwise.
class TPickEDO : public TMXTElementDrawObj {
 public:
  // The parent is borrowed, not owned, and has to live as long as GetParentEDO's answer is used.
  explicit TPickEDO(int type, TMXTElementDrawObj* parent = nullptr)
      : FType(type), FParent(parent) {}
  bool Shown = true;
  bool RowLocked = false;
  std::int32_t GetFloorID() const override { return 1; }
  // The type doubles as the id, so two elements of one type cannot be told apart by id.
  std::int32_t GetEDOID() const override { return FType; }
  std::string GetTypeCode() const override { return "Pick"; }
  std::int32_t GetElementTypeID() const override { return FType; }
  bool GetSceneVisible() const override { return Shown; }
  bool GetReservedFlag() const override { return RowLocked; }
  TMXTElementDrawObj* GetParentEDO() const override { return FParent; }

 private:
  int FType;
  TMXTElementDrawObj* FParent;
};

}  // namespace mxt::test
