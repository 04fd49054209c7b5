#pragma once

// The model view of one takeoff model, without its window: the camera over the scene service's
// scene with its target, lights and overlay object, the standard view directions with animated
// orbits, zooms, pans and fits, the plan rotation and the work plane, walk mode, and the routing
// of mouse, wheel and keys to the chain of command states. The window (an OpenGL widget) sets
// the viewport size and installs the render and sleep hooks; without a window the logic still
// answers (camera, conversions, fits), so everything above the view runs offscreen.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/hash.h"
#include "framework/test_host.h"
#include "geom/curve.h"
#include "model/core/command_state_intf.h"
#include "model/core/multi_select_data.h"
#include "model/core/project_model_state.h"
#include "model/core/selection_set.h"
#include "model/core/snap_provider_intf.h"
#include "projects/layer_setting.h"
#include "view/element/scene_service.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/scene_buffer.h"

namespace zeb {
class IZEBModel;
}

namespace view::scene {
class TScrrenDummyCube;
class TGLOverlayCanvas;
}  // namespace view::scene

namespace view::element {

using scene::TVec3;

// What the element objects read while they draw: the view's top-view, frame and walk flags.
struct TMXTViewRenderFlags {
  std::uint8_t TopView = 0;
  std::uint8_t FrameMode = 0;
  std::uint8_t WalkMode = 0;
};

// A point of view about a centre.
class TTheodoliteView {
 public:
  explicit TTheodoliteView(const TVec3& center) : Center(center) {}
  TVec3 Center;
};

// An orbit from a start to an end point about the centre, interpolated in azimuth (from +y
// towards +x), elevation and radius so that the camera swings round the target.
class TMotionTheodoliteView : public TTheodoliteView {
 public:
  using TTheodoliteView::TTheodoliteView;
  void SetEnds(const TVec3& start, const TVec3& end);
  void SetSteps(int n);
  // Step 0 is the start, step n the end.
  TVec3 PositionAt(int i) const;

  struct TSpherical {
    double Azimuth = 0, Elevation = 0, Radius = 0;
  };
  TSpherical ToSpherical(const TVec3& p) const;
  const TSpherical& StartForm() const { return FStartS; }
  const TSpherical& EndForm() const { return FEndS; }

 private:
  TVec3 FStart, FEnd;
  TSpherical FStartS, FEndS;
  double FDAzimuth = 0, FDElevation = 0, FDRadius = 0;
  int FSteps = 0;
};

// The menu a right click at the idle root shows; the host makes it.
class IMXTScenePopupMenu {
 public:
  virtual ~IMXTScenePopupMenu() = default;
  virtual bool HasVisibleItem() const = 0;
  virtual void PopupAt(int x, int y) = 0;
};

using scene::TMXTScreenRect;

class TMXTSceneViewer : public scene::IMXTEdoEditorService {
 public:
  // Class names of the idle roots and of the middle-button pan state; states are made by name.
  static constexpr const char* kRootMultiSelectState = "TMXTRootMultiSelectState";
  static constexpr const char* kNullCommandState = "TMXtNullCommandState";
  static constexpr const char* kPanRuntimeState = "TMXTPanRuntimeState";
  static constexpr const char* kZoomPanState = "TMXTZoomPanState";
  static constexpr const char* kRotateBallState = "TMXT3DRotateBallState";
  static constexpr const char* kMultiSelectState = "TMXTMultiSelectState";
  static constexpr double kTolerance = 0.0010123456789;
  static constexpr double kEyeHeight = 1700;
  static constexpr double kPitchLimit = 1.5620696805349249714;

  // The selection-set service may be nil (then nothing counts as selected).
  explicit TMXTSceneViewer(mxt::IMXTEDOSelSetService* selSet = nullptr);
  ~TMXTSceneViewer() override;
  TMXTSceneViewer(const TMXTSceneViewer&) = delete;
  TMXTSceneViewer& operator=(const TMXTSceneViewer&) = delete;

  // ---- configuration, set by the host before InitializeView ----
  std::string CameraPosition;  // "x,y,z"
  double DepthOfView = 1000;
  int FocalLength = 10;
  int NearPlaneBias = 1;
  std::uint8_t LightCount = 1;
  std::string LightPositions;  // "x,y,z;x,y,z"
  std::string LightStyles;     // "Spot;Omni"
  bool NavigationEnabled = false;
  // Axis arrows in the lower left corner that turn with the model.
  bool ShowCoordinateArrows = false;

  // ---- hooks of the window ----
  // Renders the scene now; swap false renders only to put the new projection in effect.
  std::function<void(bool swap)> OnRender;
  // Pauses of the animations (tests install one that does not wait).
  std::function<void(int ms)> OnSleep;
  // Lets the window process pending events during a path walk.
  std::function<void()> OnProcessEvents;
  // Gives the window the keyboard focus when it can take it.
  std::function<void()> OnFocusControl;
  // True while a text box shows its caret.
  std::function<bool()> OnCaretShowing;
  // The popup menu for a right click at the idle root (has selection); nil for none.
  std::function<IMXTScenePopupMenu*(bool hasSelection)> OnGetPopupMenu;
  // After a view change: redraw flag and kind (1 fit or window zoom, 2 zoom in, 3 zoom out,
  // 4 pan, 0 end of a scene update).
  std::function<void(bool redraw, std::uint8_t kind)> OnDraw;
  std::function<void(std::uint16_t& key, mxt::TMXTShiftState shift)> OnViewKeyDown;
  std::function<void()> OnEscape;
  // The labels' 2D text size of the program's options (by default the text engine's).
  std::function<int()> OnReadFont2DSize;
  // The editor frame's keys: true when the key switched the dynamic help on or off (Ctrl+Q,
  // Ctrl+F2), and true when a digit typed in the view went to the first input box.
  std::function<bool(std::uint16_t key, mxt::TMXTShiftState shift)> OnDynamicHelpKey;
  std::function<bool(std::uint16_t key)> OnDigitKey;

  // Camera, target, lights and overlay object; root-state kind 1 makes the multi-select
  // state the idle root, any other the null state. Throws base::Exception for a malformed
  // camera or light position.
  void InitializeView(std::uint8_t rootStateKind);
  void SetViewSize(int width, int height);
  int Width() const { return FBuffer.Width; }
  int Height() const { return FBuffer.Height; }

  // ---- the test engine's view of it ----
  // Makes what a viewer answers a test engine with, over the viewer's selection set; the
  // program installs it at start-up. A viewer made while none is installed answers nothing.
  using TDataProviderFactory = std::function<std::unique_ptr<orva::IGLViewerDataProvider>(
      mxt::IMXTEDOSelSetService* selSet)>;
  static void SetDataProviderFactory(TDataProviderFactory factory);
  // Nil when the viewer was made without a factory.
  orva::IGLViewerDataProvider* GetDataProvider() const { return FDataProvider.get(); }

  // ---- parts ----
  TMXTSceneService& SceneService() { return *FSceneService; }
  IMXTSceneService* GetSceneService() override { return FSceneService.get(); }
  scene::TGLSceneBuffer& Buffer() { return FBuffer; }
  scene::TGLCamera* Camera() const { return FCamera; }
  scene::TGLDummyCube* CameraTarget() const { return FTarget; }
  const TMXTViewRenderFlags& RefreshRenderFlags();
  // The projection of a frame was applied: a deferred fit runs now.
  void ProjectionApplied();

  // ---- editor service ----
  int GetZoomScale() const override;
  mxt::TMXTCommandStatePtr GetCurrentState() const override;
  mxt::TMXTCommandStatePtr GetRootState() const override { return FRoot; }
  bool IsAtRootState() const;
  double GetScreenAngle() const override { return FScreenAngle; }
  bool GetViewReady() const override { return FViewReady; }
  int GetUpdateCount() const override { return FUpdateCount; }
  bool GetWalkMode() const override { return FWalk; }
  void SetWalkModeFlag(bool value) override { FWalk = value; }
  bool GetAllowStateReset() const override { return FAllowStateReset; }
  void SetAllowStateReset(bool value) override { FAllowStateReset = value; }
  mxt::TMXTElementDrawObj* GetFocusEDO() const override { return FFocusEDO; }
  void SetFocusEDO(mxt::TMXTElementDrawObj* edo) override { FFocusEDO = edo; }
  void SetCommandState(const mxt::TMXTCommandStatePtr& state) override;
  // Makes the idle root of the kind InitializeView chose the view's root state; what the
  // hosts do once the view is ready.
  void StartIdleRoot();
  void ConfirmRootInput() override;
  void CancelRootInput() override;
  void EndCurrentState() override;
  void ResetState() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void ShowRubberBand(mxt::TMXTScreenPoint a, mxt::TMXTScreenPoint b, std::uint8_t kind,
                      bool stipple) override;
  void HideRubberBand() override;
  bool RubberBandVisible() const { return FRubberVisible; }
  std::uint8_t GetViewDirection() const override { return FViewDirection; }
  double GetSceneScale() const override { return FCamera ? FCamera->SceneScale : 1; }
  // The world length the pick box covers on the work plane; computed again only when the
  // scene scale or the box size changed.
  double GetPickBoxWorldSize() override;
  double GetPickBoxSize() const override { return FPickBoxSize; }
  void SetPickBoxSize(double pixels) { FPickBoxSize = pixels; }
  int PickBoxComputations() const { return FPickBoxComputations; }
  // Scene objects in the rectangle, nearest first.
  scene::TGLPickList GetPickList(const TMXTScreenRect& r);
  // Elements in the rectangle in pick order; an axis grid gives its crossing axes first.
  std::vector<mxt::TMXTElementDrawObj*> GetPickedEDOs(const TMXTScreenRect& r) override;
  double ScreenVectorLength(double vx, double vy, double scale) const override;
  double WorldLengthOnScreen(double length) const override;
  const std::array<float, 4>& GetCameraPosition() const override { return FTrackedPosition; }
  const std::array<float, 4>& GetRotationCenter() const override { return FRotationCenter; }
  float GetCameraDistance() const override { return FCameraDistance; }

  // ---- conversions (control pixels, y downwards) ----
  TVec3 ScreenToWorkPlane(double x, double y) const override;
  TVec3 ScreenToWorld(int x, int y) const override;
  std::array<double, 2> WorldToScreen(const TVec3& p) const override;
  std::array<int, 2> GetViewportSize() const override { return {Width(), Height()}; }
  scene::TAABB GetVisibleBox() const;

  // ---- navigation ----
  void SetViewDirection(std::uint8_t v) override;
  // Where the table of standard views puts the camera for view v, and its up vector.
  void StandardView(std::uint8_t v, TVec3& position, TVec3& up) const;
  void SetScreenAngle(double degrees) override;
  void SetScreenAngleAnimated(double degrees) override;
  double GetWorkPlaneElevation() const { return FElevation; }
  void SetWorkPlaneElevation(double z) override;
  void RotateAroundTarget(const TVec3& axis, double degrees) override;
  void Zoom(double factor) override;
  void ZoomAnimated(double factor) override;
  void ZoomAtPoint(double x, double y, double factor);
  void ZoomToScreenRect(const TMXTScreenRect& r);
  void ZoomToScreenRectAnimated(const TMXTScreenRect& r);
  void ZoomToWindow(const TMXTScreenRect& r) override { ZoomToScreenRectAnimated(r); }
  void ZoomExtents() override;
  void ZoomExtentsAnimated() override;
  void ZoomToEDO(mxt::TMXTElementDrawObj* edo) override;
  void ZoomToEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos) override;
  void ZoomToSelection() override;
  void Pan(mxt::TMXTScreenPoint from, mxt::TMXTScreenPoint to) override;
  void PanAnimated(mxt::TMXTScreenPoint from, mxt::TMXTScreenPoint to) override;
  void PanHalfView(int edge) override;
  void PanToEDO(mxt::TMXTElementDrawObj* edo) override;
  // The eight corners of what a fit shows.
  std::array<TVec3, 8> GetSceneBox() const;
  bool PendingFit() const { return FPendingFit; }

  // ---- element names ----
  // The layer setting whose name row of the model state's current layer the names switch.
  void AttachLayerSetting(mxt::TMXTLayerSetting* setting,
                          const mxt::IMXTProjectModelState* modelState);
  // Switches the names of the types on (with exclusive, every other type off); with-axes adds
  // the axis types, with-extra-types the types 90 to 98 (else they are taken out). The row as
  // it was is kept for RestoreElementNames.
  void ShowElementNames(mxt::TMXTElementTypeSet types, bool exclusive, bool withAxes,
                        bool withExtraTypes);
  // Writes the kept row back once; nothing when none is kept.
  void RestoreElementNames();

  // ---- walk mode ----
  void SetWalkMode(bool on, const geom::THVNVector2d& planPoint) override;
  // Walks the lines from the first one's start; stays in walk mode afterwards.
  void WalkAlongPath(bool on, const std::vector<geom::THVNLine2d>& lines) override;
  void WalkKey(std::uint16_t key);
  void WalkMouseLook(int x, int y);
  const TVec3& EyePoint() const { return FEye; }
  double Pitch() const { return FPitch; }
  const geom::THVNVector2d& Heading() const { return FHeading; }
  void SetCursorHome(mxt::TMXTScreenPoint p) { FCursorHome = p; }
  // The next point of a path walk 40 along the lines; false at the end.
  static bool NextPathPoint(int& index, geom::THVNVector2d& point,
                            const std::vector<geom::THVNLine2d>& lines);

  // ---- input from the window ----
  void ViewMouseDown(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift, int x, int y);
  void ViewMouseMove(mxt::TMXTShiftState shift, int x, int y);
  void ViewMouseUp(mxt::TMXTMouseButton button, mxt::TMXTShiftState shift, int x, int y);
  void ViewDblClick();
  void ViewMouseWheel(mxt::TMXTShiftState shift, int delta, mxt::TMXTScreenPoint pos,
                      bool& handled);
  void ViewKeyDown(std::uint16_t& key, mxt::TMXTShiftState shift);

  // ---- what the states read of the view besides ----
  mxt::IMXTEDOSelSetService* GetSelSetService() const override { return FSelSet; }
  mxt::TMXTEDOEditorKeyDownEventArg& GetKeyDownArg() override { return FKeyDownArg; }
  std::string GetSelectableTypesText() const override;
  int GetTextPixelSize() const override;
  // The formula behind GetTextPixelSize: the control of w x h pixels shows a viewport of
  // vw x vh (they differ on screens that scale the desktop).
  static int TextPixelSize(double sceneScale, int font2DSize, int w, int h, int vw, int vh);
  int GetDisplayOrder(int elementType) const override;
  // Fills the display order from table "ElementTypeDict" of database "DB" of the model (the
  // constructor reads the program's system model); a type without a value gets -1.
  void LoadDisplayOrder(const zeb::IZEBModel& sysInfo);
  void SaveMatrices() override;
  void ReleaseSavedMatrices() override { FMatricesSaved = false; }
  bool MatricesSaved() const { return FMatricesSaved; }
  void ProjectWithSavedMatrices(std::array<float, 4>* points, int count) const override;
  bool GetViewBox(TVec3& low, TVec3& high) const override;
  void AddToScene(scene::TGLBaseSceneObject* object) override;
  std::array<double, 4> WorldBoxToScreen(const TVec3& a, const TVec3& b) const override;
  void NotifyCurrentState(const std::shared_ptr<void>& sender) override;
  // A hint window over the view's window, made by OnCreateHintManager; nil without a window.
  std::unique_ptr<scene::IMXTHintManager> CreateHintManager() override;
  // Set by whoever shows the viewer in a window.
  std::function<std::unique_ptr<scene::IMXTHintManager>()> OnCreateHintManager;
  double QueryValue() const override { return 0; }
  void Refresh() override { Render(); }
  // The menu a right click at the idle root would show, told whether elements are selected.
  IMXTScenePopupMenu* GetPopupMenu() const;
  // The nearest object within r pixels of (x, y); nil when there is none.
  std::optional<scene::TGLPickInfo> PickFirstObject(int x, int y, int r);
  // The snappable elements within 20 pixels of (x, y), handed to the snap provider with the
  // work-plane point under the cursor; runs on mouse moves while snapping is on.
  void UpdateSnapCandidates(int x, int y);
  // The arrow cube (nil unless ShowCoordinateArrows was set before InitializeView).
  scene::TScrrenDummyCube* CoordinateArrows() const { return FArrows; }

  // Frames rendered since the start (tests count animation steps with it).
  int FrameCount() const { return FFrames; }

  // ---- the editor frame, the snap provider and the overlay ----
  // The dynamic input of the frame the view sits in: states are attached to it and the Up
  // key switches its input kind. Nil without a frame.
  void SetAssistantDraw(mxt::IEditorAssistantDraw* assistant) { FAssistant = assistant; }
  mxt::IEditorAssistantDraw* GetAssistantDraw() const { return FAssistant; }
  // The view owns its snap provider; nil until the frame gives it one.
  void SetSnapProvider(std::unique_ptr<mxt::IMXTSnapEDOPointProvider> provider);
  mxt::IMXTSnapEDOPointProvider* GetSnapProvider() const override { return FSnapProvider.get(); }
  // The colour of the first styled element within 3 pixels of the snap point, for the
  // markers to stand out against (fill colour in the top view, solid colour otherwise).
  std::optional<std::int64_t> AdjustSnapColor(const mxt::TMXTSnapPoint& point);
  // Draws, in window pixels over the rendered scene: the highlighted snap markers, the rotate
  // ball and the rubber band.
  void DrawOverlay(scene::TGLOverlayCanvas& canvas) const;

  // ---- rotate ball ----
  // Shows the ball (hiding it when it shows); a shown ball frees the view direction.
  void SwitchRotateBall(bool show);
  bool RotateBallShown() const { return FRotateBall; }
  // 1 inside the big circle, 2 outside it, 3 a left or right handle, 4 a top or bottom one.
  int RotateBallHit(int x, int y) const;
  // The program cursor the view shows (set by whoever sets the control's cursor).
  void SetShownCursor(int cursor) { FShownCursor = cursor; }
  int ShownCursor() const { return FShownCursor; }
  int GetControlCursor() const override { return FShownCursor; }
  void SetControlCursor(int cursor) override { FShownCursor = cursor; }
  void FocusControl() override {
    if (OnFocusControl) OnFocusControl();
  }
  int RotateBallHitCode() const { return FBallHit; }
  struct TRotateBallCircles {
    double CenterX = 0, CenterY = 0, Radius = 0;
    std::array<std::array<double, 2>, 4> Handles{};  // left, right, top, bottom
    double HandleRadius = 0;
  };
  TRotateBallCircles RotateBallGeometry() const;

 private:
  void Render(bool swap = true);
  void Sleep(int ms);
  void AnimateCamera(const TVec3& position, const TVec3& up);
  bool ZoomAllowed(double factor) const;
  void UpdateTracked();
  void MoveTargetBy(const TVec3& d);
  bool RectCenterOffset(const TMXTScreenRect& r, TVec3& d) const;
  double FittingScale(const TMXTScreenRect& r) const;
  void ZoomExtentsCore(bool animated);
  bool BoxOfEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos, TMXTScreenRect& r) const;
  void EndChain();
  void DropFinishedRoot();
  void ShowContextMenu(int x, int y);
  void StartPanState();
  void PanPixels(double fx, double fy, double tx, double ty);
  void WalkSteps(const TVec3& target, int n);
  void StartWalkCamera(const geom::THVNVector2d& p);
  void ExitWalkMode();
  void RotateBallDrag(mxt::TMXTShiftState shift, int x, int y);

  mxt::IMXTEDOSelSetService* FSelSet;
  std::unique_ptr<TMXTSceneService> FSceneService;
  scene::TGLSceneBuffer FBuffer;
  scene::TGLCamera* FCamera = nullptr;
  scene::TGLDummyCube* FTarget = nullptr;
  scene::TGLDirectOpenGL* FOverlay = nullptr;
  std::vector<scene::TGLLightSource*> FLights;
  mxt::TMXTElementDrawObj* FFocusEDO = nullptr;
  mxt::TMXTCommandStatePtr FRoot;
  std::string FIdleRootClass = kNullCommandState;
  bool FViewReady = false;
  bool FAllowStateReset = true;
  bool FProjected = false;
  bool FPendingFit = false;
  int FUpdateCount = 0;
  int FFrames = 0;
  std::uint8_t FViewDirection = 0;
  double FScreenAngle = 0;
  double FElevation = 0;
  double FPickBoxSize = 5;
  double FPickScaleCache = -1, FPickSizeCache = -1, FPickWorldCache = 0;
  int FPickBoxComputations = 0;
  mxt::TMXTScreenPoint FLastMouse;
  TVec3 FLastWorldCursor;
  mxt::TMXTScreenPoint FRubberA, FRubberB;
  std::uint8_t FRubberKind = 0;
  bool FRubberStipple = false, FRubberVisible = false;
  TMXTViewRenderFlags FRenderFlags;
  std::array<float, 4> FTrackedPosition{0, 0, 0, 1}, FRotationCenter{0, 0, 0, 1};
  float FCameraDistance = 0;
  mxt::TMXTLayerSetting* FLayerSetting = nullptr;
  const mxt::IMXTProjectModelState* FModelState = nullptr;
  std::optional<mxt::TMXTElementTypeSet> FSavedNames;
  int FSavedNamesLayer = 0;
  // Walk mode.
  bool FWalk = false, FAutoWalk = false;
  TVec3 FEye;
  double FEyeHeight = kEyeHeight;
  geom::THVNVector2d FHeading{1, 0}, FSide{0, 1};
  double FPitch = 0;
  mxt::TMXTScreenPoint FCursorHome;
  struct TSavedCamera {
    TVec3 Position, Direction, Up;
    double DepthOfView = 0, FocalLength = 0, NearPlaneBias = 0, SceneScale = 1;
  } FSavedCamera;
  mxt::TMXTEDOEditorKeyDownEventArg FKeyDownArg;
  base::TIntKeyHash<int> FDisplayOrder{257};
  bool FMatricesSaved = false;
  view::gl::TGLMatrix FSavedModelView, FSavedProjection;
  scene::TScrrenDummyCube* FArrows = nullptr;
  mxt::IEditorAssistantDraw* FAssistant = nullptr;
  std::unique_ptr<mxt::IMXTSnapEDOPointProvider> FSnapProvider;
  bool FRotateBall = false;
  int FShownCursor = 0;
  int FBallHit = 0;
  std::unique_ptr<orva::IGLViewerDataProvider> FDataProvider;
  // Set while the viewer lives; a path walk checks it after pumping events.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace view::element
