#pragma once

// What a model view's scene and its objects ask of the view that shows them. The view
// implements it; the editing states reach their view through it as well: the state chain,
// picking, screen and world points, the camera and the rubber band.
//
// Screen points are pixels of the view (x right, y down); world points are model millimetres.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geom/curve.h"
#include "geom/solid_point.h"
#include "model/core/command_state_intf.h"
#include "view/scene/hint_manager_intf.h"

namespace mxt {
class TMXTElementDrawObj;
class IMXTEDOSelSetService;
class IMXTSnapEDOPointProvider;
struct TMXTEDOEditorKeyDownEventArg;
}  // namespace mxt

namespace view {
class IMXTSceneService;
}

namespace view::scene {

class TGLBaseSceneObject;

// A rectangle of view pixels (y downwards).
struct TMXTScreenRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class IMXTEdoEditorService {
 public:
  virtual ~IMXTEdoEditorService() = default;
  // How far the view is zoomed in; element labels are written only above 3.
  virtual int GetZoomScale() const = 0;

  // ---- the state chain: the root, and the innermost state below it ----
  virtual mxt::TMXTCommandStatePtr GetCurrentState() const = 0;
  virtual mxt::TMXTCommandStatePtr GetRootState() const = 0;
  // The idle root (or a multi-select root) replaces the chain; any other state runs inside it.
  virtual void SetCommandState(const mxt::TMXTCommandStatePtr& state) = 0;
  virtual void ConfirmRootInput() = 0;
  virtual void CancelRootInput() = 0;
  virtual void EndCurrentState() = 0;
  virtual void ResetState() = 0;
  virtual bool GetAllowStateReset() const = 0;
  virtual void SetAllowStateReset(bool value) = 0;
  virtual int GetUpdateCount() const = 0;
  virtual bool GetViewReady() const = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

  // ---- focus, picking and the rubber band ----
  virtual mxt::TMXTElementDrawObj* GetFocusEDO() const = 0;
  virtual void SetFocusEDO(mxt::TMXTElementDrawObj* edo) = 0;
  virtual std::vector<mxt::TMXTElementDrawObj*> GetPickedEDOs(const TMXTScreenRect& r) = 0;
  virtual double GetPickBoxWorldSize() = 0;
  virtual double GetPickBoxSize() const = 0;
  virtual void ShowRubberBand(mxt::TMXTScreenPoint a, mxt::TMXTScreenPoint b, std::uint8_t kind,
                              bool stipple) = 0;
  virtual void HideRubberBand() = 0;

  // ---- screen and world ----
  virtual geom::THVNPoint3d ScreenToWorkPlane(double x, double y) const = 0;
  virtual geom::THVNPoint3d ScreenToWorld(int x, int y) const = 0;
  virtual std::array<double, 2> WorldToScreen(const geom::THVNPoint3d& p) const = 0;
  virtual double ScreenVectorLength(double vx, double vy, double scale) const = 0;
  virtual double WorldLengthOnScreen(double length) const = 0;
  // Width and height of the view in pixels; 0 x 0 while it has none.
  virtual std::array<int, 2> GetViewportSize() const { return {0, 0}; }

  // ---- camera ----
  virtual double GetSceneScale() const = 0;
  virtual std::uint8_t GetViewDirection() const = 0;
  virtual void SetViewDirection(std::uint8_t view) = 0;
  virtual double GetScreenAngle() const = 0;
  virtual void SetScreenAngle(double degrees) = 0;
  virtual void SetScreenAngleAnimated(double degrees) = 0;
  virtual void SetWorkPlaneElevation(double z) = 0;
  virtual void RotateAroundTarget(const geom::THVNPoint3d& axis, double degrees) = 0;
  virtual void Zoom(double factor) = 0;
  virtual void ZoomAnimated(double factor) = 0;
  virtual void ZoomToWindow(const TMXTScreenRect& r) = 0;
  virtual void ZoomExtents() = 0;
  virtual void ZoomExtentsAnimated() = 0;
  virtual void ZoomToEDO(mxt::TMXTElementDrawObj* edo) = 0;
  virtual void ZoomToEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos) = 0;
  virtual void ZoomToSelection() = 0;
  virtual void Pan(mxt::TMXTScreenPoint from, mxt::TMXTScreenPoint to) = 0;
  virtual void PanAnimated(mxt::TMXTScreenPoint from, mxt::TMXTScreenPoint to) = 0;
  virtual void PanHalfView(int edge) = 0;
  virtual void PanToEDO(mxt::TMXTElementDrawObj* edo) = 0;
  virtual const std::array<float, 4>& GetCameraPosition() const = 0;
  virtual const std::array<float, 4>& GetRotationCenter() const = 0;
  virtual float GetCameraDistance() const = 0;

  // ---- walk mode ----
  virtual bool GetWalkMode() const = 0;
  virtual void SetWalkModeFlag(bool value) = 0;
  virtual void SetWalkMode(bool on, const geom::THVNVector2d& planPoint) = 0;
  virtual void WalkAlongPath(bool on, const std::vector<geom::THVNLine2d>& lines) = 0;

  // ---- what the states read of the view besides ----
  virtual mxt::IMXTEDOSelSetService* GetSelSetService() const = 0;
  // Nil while the view's host has given it none.
  virtual mxt::IMXTSnapEDOPointProvider* GetSnapProvider() const = 0;
  // The key the view's states left unhandled last, with its shift state.
  virtual mxt::TMXTEDOEditorKeyDownEventArg& GetKeyDownArg() = 0;
  // The element types the running state picks, as "id,id" ("255" stands for every type).
  virtual std::string GetSelectableTypesText() const = 0;
  // The pixel height the element labels take at the present zoom.
  virtual int GetTextPixelSize() const = 0;
  // The place of an element type in the view's display order; -1 when it has none.
  virtual int GetDisplayOrder(int elementType) const = 0;
  // The camera's matrices kept for projecting many points while the view itself moves on.
  virtual void SaveMatrices() = 0;
  virtual void ReleaseSavedMatrices() = 0;
  // Each point (x, y, z, w) becomes its window position (x, y in pixels, y upwards as OpenGL
  // counts, z the depth 0..1, w 1) under the kept matrices; nothing when none are kept.
  virtual void ProjectWithSavedMatrices(std::array<float, 4>* points, int count) const = 0;
  // Files an object in the view's scene (its owner keeps it); a view without a scene ignores
  // it.
  virtual void AddToScene(TGLBaseSceneObject* /*object*/) {}
  // The region of the model the view shows, as the low and high corner of a box; false while
  // it shows none (no camera yet).
  virtual bool GetViewBox(geom::THVNPoint3d& /*low*/, geom::THVNPoint3d& /*high*/) const {
    return false;
  }
  // Both corners projected to window pixels (y upwards): x1, y1, x2, y2.
  virtual std::array<double, 4> WorldBoxToScreen(const geom::THVNPoint3d& a,
                                                 const geom::THVNPoint3d& b) const = 0;
  // Hands the sender to the innermost running state.
  virtual void NotifyCurrentState(const std::shared_ptr<void>& sender) = 0;
  // A hint window over the view's window, inactive; nil while the view has no window.
  virtual std::unique_ptr<IMXTHintManager> CreateHintManager() { return nullptr; }
  virtual double QueryValue() const = 0;
  // Draws the view now.
  virtual void Refresh() = 0;

  // The view's scene service, where the states show their own objects (rubber bands,
  // picked points); nil for a service without a scene.
  virtual IMXTSceneService* GetSceneService() { return nullptr; }

  // ---- kept for the states' sake; the view itself does nothing with them ----
  // The view's own object (the viewer answers itself).
  virtual const void* GetViewerObject() const { return this; }
  // Nothing is ever attached to the view: always nil, and setting it has no effect.
  virtual void* GetAttachedObject() const { return nullptr; }
  virtual void SetAttachedObject(void* /*object*/) {}
  // States report their changes here; the view redraws on its own, so nothing happens.
  virtual void NotifyUpdate() {}
  // The program cursor the view's control shows (0 its default), and setting it.
  virtual int GetControlCursor() const { return 0; }
  virtual void SetControlCursor(int /*cursor*/) {}
  // Gives the view's control the keyboard focus when it can take it.
  virtual void FocusControl() {}
  virtual void SetReserveFlag() {}
  // An event the view only stores for the command states to read back.
  using TStateNotifyEvent = std::function<void(const std::shared_ptr<void>& sender)>;
  virtual TStateNotifyEvent GetOnStateNotify() const { return FOnStateNotify; }
  virtual void SetOnStateNotify(TStateNotifyEvent event) { FOnStateNotify = std::move(event); }

 private:
  TStateNotifyEvent FOnStateNotify;
};

// Makes the states a view starts on its own (its idle root, the middle-button pan) by class
// name, with the view as their editor service and with their command rows. The editing layer
// installs it; without it the plain registry makes them (MakeCommandState).
using TMXTViewStateMaker = std::function<mxt::TMXTCommandStatePtr(std::string_view className,
                                                                  IMXTEdoEditorService& service)>;
void SetViewStateMaker(TMXTViewStateMaker maker);
mxt::TMXTCommandStatePtr MakeViewState(std::string_view className, IMXTEdoEditorService& service);

// A scene object that draws through its view (texts and marks in window pixels): the scene
// service hands it the view's editor service when it files it, and nil when the view goes.
class IMXTEditorServiceClient {
 public:
  virtual ~IMXTEditorServiceClient() = default;
  virtual void SetScene(IMXTEdoEditorService* service) = 0;
};

}  // namespace view::scene
