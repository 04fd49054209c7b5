#pragma once

// The selection states of the model views: picking the element under the cursor, the
// multi-selection by click, by window or crossing box and by drawn polygons, and the picking
// of a number of points with snapping and dynamic input. Tool states of the comparison derive
// from the multi-select state.
//
// Boxes are screen rectangles turned into plan polygons at the view's working elevation; an
// element is tested against each polygon by the geometry's position codes: a window takes what
// the polygon contains, a crossing box also what it crosses.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edit/model_view_state.h"
#include "geom/polygon.h"
#include "geom/solid_point.h"
#include "model/core/command_state_intf.h"
#include "model/core/element_types.h"

namespace geom {
class THVNLine2d;
}

namespace view::scene {
class TMXTines3D;
class TMXTPoints3D;
struct TMXTScreenRect;
}  // namespace view::scene

namespace mxt {

class IMXTSceneObject;
class TMXTElementDrawObj;

// The question asked when a drawn polygon cannot be used.
inline constexpr char kMsgInvalidSelectPolygon[] = "绘制的多边形不合法, 是否删除当前绘制边线?";

// Cursors the selection states show.
inline constexpr TMXTCursor kCursorBox = 3;
inline constexpr TMXTCursor kCursorPointInput = 4;
inline constexpr TMXTCursor kCursorSnap = 5;
inline constexpr TMXTCursor kCursorDynInput = 6;
inline constexpr TMXTCursor kCursorPickable = 7;
inline constexpr TMXTCursor kCursorDropped = 9;
inline constexpr TMXTCursor kCursorNothing = 11;

// Picks the element under the cursor.
class TMXTSelectState : public TMXTCommandState, public IMXTSelectableTypesState {
 public:
  using TCanSelectEvent =
      std::function<void(TMXTSelectState& sender, TMXTElementDrawObj* edo, bool& allow)>;

  // Each selectable type brings the types of its family.
  bool IncludeTypeFamily = true;
  // A completed pick or box ends the command.
  bool FinishAfterSelect = false;
  TCanSelectEvent OnCanSelect;

  // Types outside 0..255 are ignored; 255 stands for every type. The set is extended by the
  // partner types (a grid's axes, a unit's parent and units) and, with IncludeTypeFamily, by
  // each type's family.
  void SetSelectableTypes(const TMXTElementTypeSet& types);
  void SetExcludedPickTypes(const TMXTElementTypeSet& types);
  const TMXTElementTypeSet& Selectable() const { return FSelectable; }
  const TMXTElementTypeSet& Excluded() const { return FExcluded; }
  void ExtendTypes(TMXTElementTypeSet& types) const;
  // The corners left-bottom, right-bottom, right-top, left-top at the working elevation.
  std::array<geom::THVNPoint3d, 4> ScreenRectToWorld(const view::scene::TMXTScreenRect& r) const;
  bool IsPolygonMode() const;

  TMXTElementDrawObj* GetPickedEDO() const { return FPickedEDO; }
  IMXTSceneObject* GetPickedObject() const { return FPickedObject; }

  // The selectable element under the point that lies on the view's floor.
  virtual bool PickAt(TMXTScreenPoint pt);
  TMXTElementTypeSet GetSelectableTypes() const override { return FSelectable; }
  bool GetIncludeTypeFamily() const override { return IncludeTypeFamily; }
  // Only elements of the view's floor; OnCanSelect may refuse (a reference element is
  // asked for by its host).
  virtual bool CanSelect(TMXTElementDrawObj* edo);

  // Clears the selection and hides the rubber band.
  void DoConfirm(bool& done) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  // True when Selectable is exactly {255}.
  bool SelectsEveryType() const;

  TMXTElementDrawObj* FPickedEDO = nullptr;
  IMXTSceneObject* FPickedObject = nullptr;

 private:
  TMXTElementTypeSet FSelectable;
  TMXTElementTypeSet FExcluded;
};

// Point picks into the selection, window and crossing boxes, and polygons drawn with
// snapping (polygon mode: parameter 0 is 1).
class TMXTBaseMultiSelectState : public TMXTSelectState {
 public:
  // SelectModes members.
  static constexpr std::uint8_t kPointPick = 1;
  static constexpr std::uint8_t kWindowBox = 2;
  static constexpr std::uint8_t kBox = 4;

  TMXTBaseMultiSelectState();
  ~TMXTBaseMultiSelectState() override;

  std::uint8_t SelectModes = kPointPick | kWindowBox | kBox;
  bool ClearBeforeSelect = false;
  // A box dragged left to right selects what it contains only while this is set.
  bool AllowWindow = true;
  bool KeepStep = false;
  // The next button release is ignored.
  bool IgnoreNextMouseUp = false;

  // In polygon mode the step prompts are looked up two steps on.
  int GetStep() const override;

  bool BoxStarted() const { return FBoxStarted; }
  const geom::THVNVector2d& BoxStart() const { return FBoxStart; }
  const geom::THVNVector2d& BoxEnd() const { return FBoxEnd; }
  bool IsWindow() const { return FIsWindow; }
  bool Picked() const { return FPicked; }
  const geom::THVNMultiPolygon2d& Polygons() const { return FPolygons; }
  // The polygon being drawn (an index into Polygons), -1 when none is.
  int DrawingPolygon() const { return FDrawingPolygon; }
  view::scene::TMXTines3D* RubberBand() const { return FRubberBand.get(); }

  // The public mouse entries let a started box follow the view while a child state (the
  // middle-button pan) holds the mouse.
  void MouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void MouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;
  void MouseUp(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;

  void DoMouseDownAt(TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt, double callerValue,
                     double baseAngle, TMXTShiftState shift) override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;
  void ResetInput() override;
  void SetParams(std::vector<std::int32_t> params) override;
  void Activate() override;

  virtual void AfterSelect() {}
  // Asks whether to delete the edges of the polygon being drawn, and does on Yes.
  virtual void AskDiscardPolygon();
  // Selects what the polygons take (window: contained; else also crossed) and empties them.
  virtual void SelectInArea(bool window, std::uint8_t mode);

 protected:
  std::vector<std::string> ClassNameChain() const override;
  bool TryPrepareState(const TMXTCommandStatePtr& newState) override;
  void Changed(std::uint8_t code) override;
  void DoMouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;
  void DoMouseUp(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void DoMouseWheel(TMXTShiftState shift, int wheelDelta, bool& handled,
                    TMXTScreenPoint mousePos) override;

 private:
  // The rubber band shown in the view's scene (made on first need).
  view::scene::TMXTines3D* Rubber();
  void ShowBox();
  // Completes a box from BoxStart to BoxEnd; finishFirst ends the command before AfterSelect.
  void CompleteBox(bool finishFirst);
  // Selects the screen rectangle when both corners differ in x and y.
  void NormalizeBox();
  void TakeBackLastInput();
  void AddPolygonPoint(const geom::THVNVector2d& p);
  void CloseDrawingPolygon();
  void DropDrawing();
  void SwitchSnap(bool on);
  void LeavePolygonMode();
  void RecordBox();
  void RecordPicked(const geom::THVNPoint3d& worldPt);

  geom::THVNVector2d FBoxStart, FBoxEnd;
  bool FBoxStarted = false;
  bool FIsWindow = true;
  bool FPicked = true;
  double FSceneScale = 1;
  bool FPanningBox = false;
  TMXTScreenPoint FPanLast;
  std::unique_ptr<view::scene::TMXTines3D> FRubberBand;
  bool FRubberInScene = false;
  geom::THVNMultiPolygon2d FPolygons;
  int FDrawingPolygon = -1;
  // The rubber segments of the polygon being drawn; the last one follows the cursor.
  std::vector<geom::THVNLine2d*> FSegments;
};

// The multi-selection a view or a command runs as its selection step.
class TMXTMultiSelectState : public TMXTBaseMultiSelectState {
 public:
  // The command ends once a release leaves something selected.
  bool FinishWhenSelected = false;
  void Activate() override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseUp(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
};

// Takes a number of points with snapping and dynamic input; the outer state reads them once
// the number wanted is reached (it then receives CancelInput).
class TMXTDynPointSelectState : public TMXTSelectState {
 public:
  using TCheckEvent = std::function<bool(TMXTElementDrawObj* edo, const geom::THVNPoint3d& pt,
                                         std::string& message)>;
  // Stage 0: the point was refused; 1: it was taken.
  using TPointEvent =
      std::function<void(TMXTElementDrawObj* edo, const geom::THVNPoint3d& pt, int stage)>;
  using TMoveEvent = std::function<void(TMXTShiftState shift, TMXTScreenPoint pt)>;
  using TSnapAdjustEvent = std::function<bool(const geom::THVNPoint3d& pt, TMXTShiftState shift,
                                              geom::THVNPoint3d& out)>;

  TMXTDynPointSelectState();
  ~TMXTDynPointSelectState() override;

  // 1: snap to the points of the first selected element; otherwise to those under the cursor.
  std::int32_t SnapSource = 0;
  int PointsWanted = 1;
  TCheckEvent OnCheck;
  TPointEvent OnPoint;
  std::string RefusalMessage = "该点不能选择";
  TMoveEvent OnMove;
  TSnapAdjustEvent OnSnapAdjust;
  std::uint16_t SnapKinds = 0;
  bool SnapsToPoints = true;
  // A point is taken also where no snap point is found.
  bool AcceptUnsnapped = false;

  const std::vector<geom::THVNPoint3d>& Points() const { return FPoints; }
  view::scene::TMXTPoints3D* PointsObject() const { return FPointsObject.get(); }

  void Restart() override;
  bool UsesSnap() const override { return SnapsToPoints; }
  void DoMouseDownAt(TMXTScreenPoint screenPt, const geom::THVNPoint3d& worldPt, double callerValue,
                     double baseAngle, TMXTShiftState shift) override;
  void DoConfirm(bool& done) override;
  void DoCancel(bool& done) override;

 protected:
  std::vector<std::string> ClassNameChain() const override;
  void DoMouseDown(TMXTMouseButton button, TMXTShiftState shift, TMXTScreenPoint pt) override;
  void DoMouseMove(TMXTShiftState shift, TMXTScreenPoint pt) override;

 private:
  void ClearPoints();

  std::vector<geom::THVNPoint3d> FPoints;
  std::unique_ptr<view::scene::TMXTPoints3D> FPointsObject;
};

// Registers the selection states by class name.
void RegisterSelectStates();

}  // namespace mxt
