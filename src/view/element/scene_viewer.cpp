/*
 * Runs an interactive 3D view: it places a camera, target, lights and overlay in a scene, turns
 * screen positions into world points, navigates by moving the camera, and hands input to a chain
 * of command states. InitializeView comes before navigation, which does nothing or very little
 * without a camera, and fits wait until a projection has been applied. Camera and target are
 * mostly shifted together, after which UpdateTracked refreshes the values derived from them. FRoot
 * is the outermost command state; SetCommandState puts new states in or under it, and the mouse
 * and key handlers work through it.
 */
#include "view/element/scene_viewer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <sstream>
#include <thread>

#include "base/exception.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/sys_model_manager.h"
#include "model/core/common_utils.h"
#include "model/core/selection_set.h"
#include "model/elements/axis_grid_element.h"
#include "view/element/axis_grid_objects.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/gl/shx_font_engine.h"
#include "view/scene/custom_scene_obj.h"

namespace view::element {

using mxt::TMXTCommandStatePtr;
using mxt::TMXTMouseButton;
using mxt::TMXTScreenPoint;
using mxt::TMXTShiftState;
using scene::TAABB;
using scene::TGLCamera;
using scene::TGLCameraStyle;

namespace {

// Cumulative progress in fortieths after each of ten frames. The gains run 2, 3, 4, 5, 6, 6, 5, 4,
// 3, 2, so a motion starts and ends slowly. The last entry has to stay 40: ZoomAnimated and
// PanAnimated divide by 40 and make no separate final correction.
constexpr std::array<int, 10> kViewerEase{2, 5, 9, 14, 20, 26, 31, 35, 38, 40};
// Increments in 48ths, unlike the cumulative tables around it. The first twelve entries add up to
// 48, so a pan is complete at index 11; a change that breaks the sum would make the animated fit
// stop short of its goal or overshoot it.
constexpr std::array<int, 20> kViewerPanSteps{2, 3, 4, 5, 6, 7, 6, 5, 4, 3,
                                              2, 1, 0, 0, 0, 0, 0, 0, 0, 0};
// Cumulative progress in 48ths. It stays at zero through index 7, so in a combined motion the zoom
// begins at index 8, while the last four pan steps are still running.
constexpr std::array<int, 20> kViewerZoomSteps{0, 0,  0,  0,  0,  0,  0,  0,  1,  3,
                                               6, 10, 15, 21, 28, 34, 39, 43, 46, 48};
constexpr double kViewerTol = TMXTSceneViewer::kTolerance;

bool ViewerNearZero(double v, double tol = kViewerTol) {
  return std::abs(v) <= tol;
}

// "x,y,z" as three numbers; anything else is the host's configuration error.
TVec3 ParseViewerPoint(const std::string& text) {
  std::array<double, 3> v{};
  std::stringstream in(text);
  std::string part;
  // Counts the parsed parts and doubles as the failure mark. Counting stops at 3, so 4 can only
  // mean a bad part: "1,2" ends with 2 and "1,x,3" with 4, and both throw below.
  int n = 0;
  while (std::getline(in, part, ',')) {
    if (n == 3) break;
    try {
      std::size_t used = 0;
      v[n] = std::stod(part, &used);
      // std::stod stops quietly at the first character that does not belong to the number, so the
      // rest has to be checked: "5 " passes, while "5m" is rejected.
      if (part.find_first_not_of(" \t", used) != std::string::npos) n = 4;
    } catch (const std::exception&) {
      n = 4;
    }
    if (n == 4) break;
    ++n;
  }
  if (n != 3) throw base::Exception("Malformed view position \"" + text + "\"");
  return {v[0], v[1], v[2]};
}

// Follows std::getline at the edges: an empty text gives no parts, a closing separator adds none
// ("a;" gives one), but a gap in the middle counts ("a;;b" gives three). Positions in the result
// therefore still match positions in the text.
std::vector<std::string> SplitViewerList(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

void ExtendViewerBox(TAABB& box, const TVec3& p) {
  // An empty box takes the point as both corners, so whatever limits it held before have no say in
  // the result.
  if (box.IsEmpty()) {
    box.Min = box.Max = p;
    return;
  }
  box.Min = {std::min(box.Min.X, p.X), std::min(box.Min.Y, p.Y), std::min(box.Min.Z, p.Z)};
  box.Max = {std::max(box.Max.X, p.X), std::max(box.Max.Y, p.Y), std::max(box.Max.Z, p.Z)};
}

// The world box of an object and everything below it.
void SubtreeViewerBox(const scene::TGLBaseSceneObject& obj, TAABB& box) {
  // An excluded element ends the walk here, so its children are left out along with its own box.
  if (const auto* element = dynamic_cast<const TMXTElementDrawObj3D*>(&obj);
      element && element->GetEDO() && element->GetEDO()->IsExcluded())
    return;
  TAABB own = obj.LocalCullBox();
  // Element objects answer their box as partitioned objects only.
  if (const auto* part = dynamic_cast<const scene::IMXTPartitionedObject*>(&obj);
      part && own.IsEmpty()) {
    std::array<double, 3> low{}, high{};
    part->GetLocalBox(low, high);
    // A box with a low bound above its high bound on some axis is taken as having no extent. Equal
    // bounds pass, so flat objects still count.
    if (low[0] <= high[0] && low[1] <= high[1] && low[2] <= high[2])
      own = {{low[0], low[1], low[2]}, {high[0], high[1], high[2]}};
  }
  if (!own.IsEmpty()) {
    // Under a rotation the transformed Min and Max corners alone would not enclose the object, so
    // eight corners are transformed. The bits of i choose the side per axis: i = 5 (binary 101) is
    // Max.X, Min.Y, Max.Z.
    const auto m = obj.AbsoluteMatrix();
    for (int i = 0; i < 8; ++i) {
      const double x = (i & 1) ? own.Max.X : own.Min.X;
      const double y = (i & 2) ? own.Max.Y : own.Min.Y;
      const double z = (i & 4) ? own.Max.Z : own.Min.Z;
      const auto p = m.Apply(x, y, z);
      ExtendViewerBox(box, {p[0], p[1], p[2]});
    }
  }
  // Visibility is tested on the children only; for the object passed in, the caller decides.
  for (int i = 0; i < obj.Count(); ++i)
    if (obj.Child(i)->GetVisible()) SubtreeViewerBox(*obj.Child(i), box);
}

std::array<TVec3, 8> ViewerBoxCorners(const TAABB& b) {
  std::array<TVec3, 8> c;
  for (int i = 0; i < 8; ++i)
    c[i] = {(i & 1) ? b.Max.X : b.Min.X, (i & 2) ? b.Max.Y : b.Min.Y, (i & 4) ? b.Max.Z : b.Min.Z};
  return c;
}

// The objects of a CAD drawing: they answer the line, text or picture they draw.
bool IsDrawingPlacement(scene::TGLPlacementKind kind) {
  return kind == scene::TGLPlacementKind::CADDrawing || kind == scene::TGLPlacementKind::CADPicture;
}

// Whether the segment a-b meets the box (plan coordinates).
bool ViewerSegmentMeetsBox(geom::THVNVector2d a, geom::THVNVector2d b, double x1, double y1,
                           double x2, double y2) {
  // Liang-Barsky clipping with the shared tolerance.
  double t0 = 0, t1 = 1;
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  // Entries go by edge: low X, high X, low Y, high Y. A negative p means the segment enters across
  // that edge and raises t0, a positive one means it leaves and lowers t1. For a segment from
  // (0,5) to (10,5) and a box with X 2..4 and Y 0..10, tolerance aside, t0 becomes 2/10 and t1
  // becomes 4/10, so they meet.
  const std::array<double, 4> p{-dx, dx, -dy, dy};
  const std::array<double, 4> q{a.X - (x1 - kViewerTol), (x2 + kViewerTol) - a.X,
                                a.Y - (y1 - kViewerTol), (y2 + kViewerTol) - a.Y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this edge there is no crossing to divide by: the segment is either wholly
    // outside it or not limited by it. With equal end points all four entries are zero and the
    // test becomes "is the point in the box".
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

// Positive angles turn counter-clockwise in the plan: (1, 0) turned by 90 gives (0, 1).
geom::THVNVector2d TurnViewerPlan(const geom::THVNVector2d& v, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return {v.X * std::cos(a) - v.Y * std::sin(a), v.X * std::sin(a) + v.Y * std::cos(a)};
}

geom::THVNVector2d NormalizedPlan(const geom::THVNVector2d& v) {
  const double l = std::hypot(v.X, v.Y);
  // A vector of practically no length comes back unchanged instead of being divided by zero, so
  // callers may get something other than a unit vector.
  return l > 1e-12 ? geom::THVNVector2d{v.X / l, v.Y / l} : v;
}

}  // namespace

// ---- TMotionTheodoliteView ----

TMotionTheodoliteView::TSpherical TMotionTheodoliteView::ToSpherical(const TVec3& p) const {
  // Azimuth is counted from +Y towards +X, so +Y gives 0 and +X gives pi/2. PositionAt relies on
  // the same convention when it pairs the sine with X and the cosine with Y.
  const TVec3 d = p - Center;
  TSpherical s;
  const double pi = std::numbers::pi;
  if (ViewerNearZero(d.X))
    s.Azimuth = (ViewerNearZero(d.Y) || d.Y > 0) ? 0 : pi;
  else if (ViewerNearZero(d.Y))
    s.Azimuth = d.X > 0 ? pi / 2 : -pi / 2;
  else {
    // The arctangent covers only the half with positive Y, so points with negative Y are moved by
    // half a turn. For (1,-1) it yields -pi/4, which becomes 3pi/4; for (-1,-1) it yields pi/4,
    // which becomes -3pi/4.
    s.Azimuth = std::atan(d.X / d.Y);
    if (d.Y < 0) s.Azimuth += d.X > 0 ? pi : -pi;
  }
  const double horizontal = std::hypot(d.X, d.Y);
  if (ViewerNearZero(d.Z))
    s.Elevation = 0;
  else if (ViewerNearZero(horizontal))
    s.Elevation = d.Z > 0 ? pi / 2 : -pi / 2;
  else
    s.Elevation = std::atan(d.Z / horizontal);
  s.Radius = scene::Length(d);
  return s;
}

void TMotionTheodoliteView::SetEnds(const TVec3& start, const TVec3& end) {
  FStart = start;
  FEnd = end;
  FStartS = ToSpherical(start);
  FEndS = ToSpherical(end);
  // A point straight above or below the centre has no azimuth of its own: it takes the other
  // end's, so the orbit does not swing round first.
  if (ViewerNearZero(start.X - Center.X) && ViewerNearZero(start.Y - Center.Y))
    FStartS.Azimuth = FEndS.Azimuth;
  else if (ViewerNearZero(end.X - Center.X) && ViewerNearZero(end.Y - Center.Y))
    FEndS.Azimuth = FStartS.Azimuth;
}

void TMotionTheodoliteView::SetSteps(int n) {
  const double pi = std::numbers::pi;
  // Works on the spherical ends that SetEnds stored, so SetEnds has to run first. The azimuth
  // difference is folded into -pi..pi to take the shorter way round: from 3pi/4 to -3pi/4 the raw
  // -3pi/2 becomes pi/2.
  FDAzimuth = FEndS.Azimuth - FStartS.Azimuth;
  if (FDAzimuth > pi) FDAzimuth -= 2 * pi;
  if (FDAzimuth < -pi) FDAzimuth += 2 * pi;
  FDElevation = FEndS.Elevation - FStartS.Elevation;
  FDRadius = FEndS.Radius - FStartS.Radius;
  FSteps = n;
}

TVec3 TMotionTheodoliteView::PositionAt(int i) const {
  // The ends are returned as they were given, free of the rounding that a trip through angles
  // would add. The test on FSteps also keeps the division below away from zero.
  if (i <= 0 || FSteps <= 0) return FStart;
  if (i >= FSteps) return FEnd;
  const double f = static_cast<double>(i) / FSteps;
  const double az = FStartS.Azimuth + FDAzimuth * f;
  const double el = FStartS.Elevation + FDElevation * f;
  const double r = FStartS.Radius + FDRadius * f;
  return Center +
         TVec3{r * std::cos(el) * std::sin(az), r * std::cos(el) * std::cos(az), r * std::sin(el)};
}

// ---- TMXTSceneViewer ----

namespace {

TMXTSceneViewer::TDataProviderFactory& ViewerDataProviderFactory() {
  // A local static is built on first use, so a factory can be installed even during the static
  // initialisation of another translation unit.
  static TMXTSceneViewer::TDataProviderFactory factory;
  return factory;
}

}  // namespace

// The constructor reads the factory once, so a change reaches only the viewers built afterwards.
void TMXTSceneViewer::SetDataProviderFactory(TDataProviderFactory factory) {
  ViewerDataProviderFactory() = std::move(factory);
}

TMXTSceneViewer::TMXTSceneViewer(mxt::IMXTEDOSelSetService* selSet)
    : FSelSet(selSet), FSceneService(std::make_unique<TMXTSceneService>()) {
  FSceneService->SetEditorService(this);
  if (const auto& factory = ViewerDataProviderFactory()) FDataProvider = factory(selSet);
  orva::TNFBEngineHost::AddViewerDataProvider(FDataProvider.get());
  FBuffer.Scene = &FSceneService->GetScene();
  // The font hook is looked up at each call rather than captured, so one installed after this
  // viewer was built is still used. Without it the size is 0, which then adds nothing to the label
  // size in TextPixelSize.
  OnReadFont2DSize = [] {
    auto& engine = view::gl::SHXFontEngine::Instance();
    return engine.ReadFontSizes ? engine.ReadFontSizes().second : 0;
  };
  try {
    if (auto sysInfo = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile))
      LoadDisplayOrder(*sysInfo);
  } catch (const base::Exception&) {
    // Without the system model no type has a display order: every type answers -1.
  }
}

TMXTSceneViewer::~TMXTSceneViewer() {
  // The host was given a raw pointer, so it is taken off the host's list while the provider still
  // exists. After that the running states end and the root goes, and only then are the view's
  // objects removed from the scene, so a state that still touches them while ending finds them in
  // place.
  orva::TNFBEngineHost::RemoveViewerDataProvider(FDataProvider.get());
  *FAlive = false;
  try {
    if (FRoot) FRoot->StartState(nullptr);
  } catch (...) {
    // A state failing while the view goes away must not stop the view's own clean-up.
  }
  FRoot.reset();
  FSceneService->SetEditorService(nullptr);
  auto& root = FSceneService->GetScene().Objects();
  for (scene::TGLBaseSceneObject* obj :
       std::initializer_list<scene::TGLBaseSceneObject*>{FArrows, FOverlay, FTarget, FCamera}) {
    if (obj && obj->Parent()) obj->Parent()->Remove(obj);
  }
  for (auto* light : FLights)
    if (light->Parent()) light->Parent()->Remove(light);
  (void)root;
  FSceneService->ClearScene(false);
}

void TMXTSceneViewer::InitializeView(std::uint8_t rootStateKind) {
  auto& root = FSceneService->GetScene().Objects();
  const std::string cameraName = "SceneCamera_0";
  // A camera of this name that is already in the scene is taken over, with its settings below
  // overwritten; a new one is added only if none is found.
  FCamera = FSceneService->GetScene().FindCamera(cameraName);
  if (!FCamera) {
    auto cam = std::make_unique<TGLCamera>();
    cam->Name = cameraName;
    FCamera = root.AddChild(std::move(cam));
  }
  if (!FOverlay) {
    FOverlay = root.AddChild(std::make_unique<scene::TGLDirectOpenGL>());
    FOverlay->SetObjectStyle(scene::GLObjectStyle::kDirectDraw |
                             scene::GLObjectStyle::kNoVisibilityCulling);
  }
  auto target = std::make_unique<scene::TGLDummyCube>();
  target->CubeSize = 0.1;
  FTarget = root.AddChild(std::move(target));
  FCamera->TargetObject = FTarget;
  // Ties the deferred fits to rendering: ProjectionApplied marks the projection as usable and runs
  // a fit that was asked for too early.
  FCamera->OnAfterApplyProjection = [this](scene::TGLRenderContext&) { ProjectionApplied(); };
  // A malformed CameraPosition throws out of InitializeView, before the lights are made and
  // FViewReady is set.
  if (!CameraPosition.empty()) FCamera->SetPosition(ParseViewerPoint(CameraPosition));
  FCamera->DepthOfView = DepthOfView;
  FCamera->FocalLength = FocalLength;
  FCamera->NearPlaneBias = NearPlaneBias;
  // In the orthogonal style the size on screen comes from SceneScale and not from the camera's
  // distance, which is why the zoom methods change the scale and leave the camera's distance
  // alone.
  FCamera->CameraStyle = TGLCameraStyle::Orthogonal;
  FCamera->SetUp({0, 1, 0});
  FBuffer.Camera = FCamera;
  FViewDirection = 1;
  // A scene that already has more than ten lights gets none from this view. Otherwise LightCount
  // decides how many are made, not the lists: a light beyond the end of LightPositions keeps its
  // default position, and a style other than "Omni", or a missing one, gives a spot.
  if (FSceneService->GetScene().Lights().size() <= 10) {
    const auto positions = SplitViewerList(LightPositions, ';');
    const auto styles = SplitViewerList(LightStyles, ';');
    for (int i = 0; i < LightCount; ++i) {
      auto light = std::make_unique<scene::TGLLightSource>();
      if (i < static_cast<int>(positions.size()))
        light->SetPosition(ParseViewerPoint(positions[i]));
      const std::string style = i < static_cast<int>(styles.size()) ? styles[i] : "";
      light->Kind =
          style == "Omni" ? scene::TGLLightSource::TKind::Omni : scene::TGLLightSource::TKind::Spot;
      // In OpenGL a cutoff of 180 stands for light in every direction instead of a cone.
      light->SpotCutOff = 180;
      FLights.push_back(root.AddChild(std::move(light)));
    }
  }
  // Has to follow the placing of camera and target: while FCameraDistance is 0, this call measures
  // it from their positions.
  UpdateTracked();
  // OpenGL keeps at least two projection matrices, so the arrows' own projection always fits.
  if (ShowCoordinateArrows && !FArrows) {
    auto cube = std::make_unique<scene::TScrrenDummyCube>();
    cube->SetObjectStyle(cube->ObjectStyle() | scene::GLObjectStyle::kNoVisibilityCulling);
    cube->SetScreenX(55);
    // Screen Y counts downwards, so this is 55 pixels above the lower edge. SetViewSize repeats
    // the sum after a resize to keep the arrows in their corner.
    cube->SetScreenY(Height() - 55);
    auto arrows = std::make_unique<scene::TCoordinateArrowLine>();
    arrows->Name = "ModelSysArrowLine";
    arrows->SetArrowLength(50);
    cube->AddChild(std::move(arrows));
    cube->SetSycWorldCoordinate(true);
    FArrows = root.AddChild(std::move(cube));
  }
  FViewReady = true;
  // StartIdleRoot creates a state of this class, and IsAtRootState compares the running root with
  // it to tell an idle view from one with a command at its root.
  FIdleRootClass = rootStateKind == 1 ? kRootMultiSelectState : kNullCommandState;
}

void TMXTSceneViewer::SetViewSize(int width, int height) {
  // The floor of 1 keeps a collapsed window from bringing a zero size into the projection and the
  // scale ratios.
  FBuffer.Width = std::max(width, 1);
  FBuffer.Height = std::max(height, 1);
  if (FArrows) FArrows->SetScreenY(FBuffer.Height - 55);
}

const TMXTViewRenderFlags& TMXTSceneViewer::RefreshRenderFlags() {
  FRenderFlags.TopView = FViewDirection == 1 ? 1 : 0;
  FRenderFlags.FrameMode = FSceneService->GetFrameMode() ? 1 : 0;
  FRenderFlags.WalkMode = FWalk ? 1 : 0;
  // The buffer is given the address of the member, so the flags must be brought up to date before
  // drawing; Render does so ahead of OnRender.
  FBuffer.CustomData = &FRenderFlags;
  return FRenderFlags;
}

void TMXTSceneViewer::ProjectionApplied() {
  // Order matters here. FProjected must be set first, or ZoomExtents would only queue itself
  // again, and FPendingFit is cleared before the fit because the fit renders and can lead back
  // into this method.
  FProjected = true;
  if (FPendingFit) {
    FPendingFit = false;
    ZoomExtents();
  }
}

void TMXTSceneViewer::Render(bool swap) {
  ++FFrames;
  RefreshRenderFlags();
  if (OnRender) OnRender(swap);
}

void TMXTSceneViewer::Sleep(int ms) {
  if (OnSleep)
    OnSleep(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int TMXTSceneViewer::GetZoomScale() const {
  return FCamera ? static_cast<int>(FCamera->SceneScale) : 0;
}

// ---- state chain ----

TMXTCommandStatePtr TMXTSceneViewer::GetCurrentState() const {
  // Follows the child links from the root to the innermost state. With no root the answer is null,
  // so callers test it before use.
  TMXTCommandStatePtr s = FRoot;
  while (s) {
    auto child = s->GetChildState();
    if (!child) break;
    s = child;
  }
  return s;
}

bool TMXTSceneViewer::IsAtRootState() const {
  return FRoot && FRoot->IsKindOf(FIdleRootClass);
}

void TMXTSceneViewer::BeginUpdate() {
  FSceneService->GetScene().BeginUpdate();
}

void TMXTSceneViewer::EndUpdate() {
  // The listener is told while the scene's update is still open, so changes it makes fall within
  // the same update.
  if (OnDraw) OnDraw(false, 0);
  FSceneService->GetScene().EndUpdate();
}

void TMXTSceneViewer::EndChain() {
  TMXTCommandStatePtr s = GetCurrentState();
  while (s) {
    // The outer state is read before StartState(nullptr), since ending a state can cut its links.
    // The chain is closed from the innermost state outwards; FRoot itself stays set, and callers
    // reset it.
    auto outer = s->GetOuterState();
    s->StartState(nullptr);
    s = outer;
  }
}

void TMXTSceneViewer::SetCommandState(const TMXTCommandStatePtr& state) {
  ++FUpdateCount;
  BeginUpdate();
  // Closes the update on every way out, including the early return for a null state and a state
  // that throws. It calls the scene's EndUpdate directly, so OnDraw is not raised as it is in the
  // viewer's own EndUpdate.
  struct TEndViewerUpdate {
    TMXTSceneViewer& V;
    ~TEndViewerUpdate() {
      V.FUpdateCount = std::max(0, V.FUpdateCount - 1);
      V.FSceneService->GetScene().EndUpdate();
    }
  } guard{*this};
  if (!state) return;
  // A first state, or a multi-select root, becomes the new FRoot after the old chain has ended.
  // Any other state starts as a child of the present root, with snapping switched off for it.
  if (!FRoot || state->IsKindOf(kRootMultiSelectState)) {
    EndChain();
    FRoot.reset();
    state->Attach(FAssistant);
    FRoot = state;
  } else {
    if (FSnapProvider) FSnapProvider->SetEnabled(false);
    state->Attach(FAssistant);
    FRoot->StartState(state);
  }
}

void TMXTSceneViewer::DropFinishedRoot() {
  // A root that is not of the idle class and has no child has finished its work. FRoot may
  // therefore be null after ConfirmRootInput or CancelRootInput, until another state is set.
  if (FRoot && !IsAtRootState() && !FRoot->GetChildState()) FRoot.reset();
}

void TMXTSceneViewer::ConfirmRootInput() {
  if (!FRoot) return;
  FRoot->ConfirmInput();
  DropFinishedRoot();
}

void TMXTSceneViewer::CancelRootInput() {
  if (!FRoot) return;
  FRoot->CancelInput();
  DropFinishedRoot();
}

void TMXTSceneViewer::EndCurrentState() {
  auto current = GetCurrentState();
  if (!current) return;
  // A state is ended through its outer state. The root has none, so this call leaves it running.
  if (auto outer = current->GetOuterState()) outer->StartState(nullptr);
}

void TMXTSceneViewer::ResetState() {
  // FAllowStateReset lets the reset be held off. When it goes ahead, the root survives: only its
  // input and its child states are dropped, and snapping is emptied and switched off.
  if (!FRoot || !FAllowStateReset) return;
  FRoot->ResetInput();
  FRoot->StartState(nullptr);
  if (FSnapProvider) {
    FSnapProvider->Clear(true, false);
    FSnapProvider->SetEnabled(false);
    FSnapProvider->SetExplicitEnabled(false);
  }
}

void TMXTSceneViewer::ShowRubberBand(TMXTScreenPoint a, TMXTScreenPoint b, std::uint8_t kind,
                                     bool stipple) {
  FRubberA = a;
  FRubberB = b;
  FRubberKind = kind;
  FRubberStipple = stipple;
  FRubberVisible = true;
  Render();
}

void TMXTSceneViewer::HideRubberBand() {
  FRubberVisible = false;
  Render();
}

// ---- conversions ----

TVec3 TMXTSceneViewer::ScreenToWorkPlane(double x, double y) const {
  TVec3 hit;
  const geom::THVNPlane3d plane({0, 0, FElevation}, {0, 0, 1});
  // A view ray parallel to the work plane, as in a side view, never meets it; the point (0, 0,
  // FElevation) is returned then, and the caller gets no sign of the miss. On a hit Z is set to
  // FElevation itself, without the rounding of the intersection.
  if (!FBuffer.ScreenVectorIntersectWithPlane(x, y, plane, hit)) return {0, 0, FElevation};
  return {hit.X, hit.Y, FElevation};
}

TVec3 TMXTSceneViewer::ScreenToWorld(int x, int y) const {
  return FBuffer.ScreenToWorld(x, y, 0);
}

std::array<double, 2> TMXTSceneViewer::WorldToScreen(const TVec3& p) const {
  const auto s = FBuffer.WorldToScreen(p);
  return {s[0], s[1]};
}

scene::TAABB TMXTSceneViewer::GetVisibleBox() const {
  TAABB box;
  if (!FCamera) return box;
  const TVec3 dir = FCamera->Direction();
  const geom::THVNPlane3d ground;
  const std::array<std::array<int, 2>, 4> corners{
      {{0, 0}, {Width(), 0}, {0, Height()}, {Width(), Height()}}};
  for (const auto& c : corners) {
    TVec3 hit;
    // Each window corner is carried along the view direction onto the plane. Corners that miss it
    // are left out, so a view along the plane gives an empty box, which GetViewBox reports as
    // false.
    if (ground.IntersectLine(ScreenToWorld(c[0], c[1]), dir, hit)) ExtendViewerBox(box, hit);
  }
  return box;
}

double TMXTSceneViewer::GetPickBoxWorldSize() {
  const double scale = GetSceneScale();
  // The size is worked out again only when the scene scale or the pick box setting has changed.
  // The cached value keeps its sign, so both returns take the absolute value.
  if (scale == FPickScaleCache && FPickBoxSize == FPickSizeCache) return std::abs(FPickWorldCache);
  ++FPickBoxComputations;
  const double n = std::round(FPickBoxSize);
  const TVec3 a = ScreenToWorkPlane(0, 0), b = ScreenToWorkPlane(n, 0);
  double d = b.X - a.X;
  // When the screen is turned by a quarter, a horizontal screen step runs along world Y and has no
  // X part, so the Y difference is used instead.
  if (ViewerNearZero(d)) d = b.Y - a.Y;
  FPickScaleCache = scale;
  FPickSizeCache = FPickBoxSize;
  FPickWorldCache = d;
  return std::abs(d);
}

double TMXTSceneViewer::ScreenVectorLength(double vx, double vy, double scale) const {
  const TVec3 a = ScreenToWorkPlane(0, 0), b = ScreenToWorkPlane(vx * scale, vy * scale);
  return scene::Length(b - a);
}

double TMXTSceneViewer::WorldLengthOnScreen(double length) const {
  const auto a = WorldToScreen({0, 0, 0}), b = WorldToScreen({length, 0, 0});
  return std::hypot(b[0] - a[0], b[1] - a[1]);
}

// ---- picking ----

scene::TGLPickList TMXTSceneViewer::GetPickList(const TMXTScreenRect& r) {
  if (!FCamera) return {};
  // A rectangle may have been dragged in any direction, so the sides are sorted before being
  // rounded to whole pixels.
  return FBuffer.PickObjects(static_cast<int>(std::lround(std::min(r.Left, r.Right))),
                             static_cast<int>(std::lround(std::min(r.Top, r.Bottom))),
                             static_cast<int>(std::lround(std::max(r.Left, r.Right))),
                             static_cast<int>(std::lround(std::max(r.Top, r.Bottom))));
}

std::vector<mxt::TMXTElementDrawObj*> TMXTSceneViewer::GetPickedEDOs(const TMXTScreenRect& r) {
  std::vector<mxt::TMXTElementDrawObj*> result;
  const auto picks = GetPickList(r);
  // The same rectangle on the work plane, sorted below. It is needed because axis lines are tested
  // by plan geometry and not by what the pick hit.
  const TVec3 a = ScreenToWorkPlane(r.Left, r.Top), b = ScreenToWorkPlane(r.Right, r.Bottom);
  const double x1 = std::min(a.X, b.X), x2 = std::max(a.X, b.X);
  const double y1 = std::min(a.Y, b.Y), y2 = std::max(a.Y, b.Y);
  for (const auto& pick : picks) {
    mxt::TMXTElementDrawObj* edo = nullptr;
    // The pick may hit a part deep inside an element, so the search climbs through the parents and
    // stops at the first object that names a draw object.
    for (auto* o = pick.Object; o && !edo; o = o->Parent()) {
      if (auto* e3d = dynamic_cast<TMXTElementDrawObj3D*>(o))
        edo = e3d->GetEDO();
      else if (auto* axis = dynamic_cast<TMXTAxisSceneObjectBase*>(o))
        edo = axis->PartitionEDO();  // axis grids, auxiliary axes and size marks
      else if (IsDrawingPlacement(o->PlacementKind()))
        if (auto* drawn = dynamic_cast<scene::IMXTPartitionedObject*>(o))
          edo = drawn->PartitionEDO();  // the lines, texts and pictures of a CAD drawing
    }
    // Several picked scene objects can lead to the same draw object, which is listed once, at the
    // place of its first hit.
    if (!edo || std::find(result.begin(), result.end(), edo) != result.end()) continue;
    if (auto* grid = dynamic_cast<mxt::TMXTAxisGridEDO*>(edo)) {
      for (int i = 0; i < grid->GetAxisCount(); ++i) {
        auto* axis = grid->GetAxisItem(i);
        const auto* curve = axis ? axis->GetFullCurve() : nullptr;
        // A picked grid also yields those of its axes whose full line crosses the rectangle, and
        // they are placed ahead of the grid itself.
        if (curve && ViewerSegmentMeetsBox(curve->StartPt(), curve->EndPt(), x1, y1, x2, y2))
          result.push_back(axis);
      }
    }
    result.push_back(edo);
  }
  return result;
}

// ---- navigation ----

void TMXTSceneViewer::StandardView(std::uint8_t v, TVec3& position, TVec3& up) const {
  const TVec3 t = FTarget ? FTarget->AbsolutePosition() : TVec3{};
  // 0.577 is close to 1/sqrt(3), so an offset of b on all three axes puts a corner view at about
  // DepthOfView from the target: for d = 1000, b is 577 and the distance about 999.4.
  const double d = DepthOfView, b = 0.577 * d;
  const double a = FScreenAngle * std::numbers::pi / 180;
  // The screen angle turns the up direction of the two plan views: 0 degrees gives (0, 1, 0) and
  // 90 degrees gives (-1, 0, 0). The other views do not use it.
  const TVec3 planUp{-std::sin(a), std::cos(a), 0};
  switch (v) {
    case 1:
      // With a target beyond 1e10 in X or Y the camera goes to a fixed far point, so its plan
      // coordinates do not grow without limit.
      position = (std::abs(t.X) > 1e10 || std::abs(t.Y) > 1e10) ? TVec3{1e10, 1e10, d / 2}
                                                                : TVec3{t.X, t.Y, d / 2};
      up = planUp;
      return;
    case 2:
      position = {t.X, t.Y, -d / 2};
      up = planUp;
      return;
    case 3:
      position = {-d / 2, t.Y, t.Z};
      break;
    case 4:
      position = {d / 2, t.Y, t.Z};
      break;
    case 5:
      position = {t.X, -d / 2, t.Z};
      break;
    case 6:
      position = {t.X, d / 2, t.Z};
      break;
    case 7:
      position = {t.X - b, t.Y - b, t.Z + b};
      up = {1, 1, 1};
      return;
    case 8:
      position = {t.X + b, t.Y - b, t.Z + b};
      up = {-1, 1, 1};
      return;
    case 9:
      position = {t.X - b, t.Y + b, t.Z + b};
      up = {1, -1, 1};
      return;
    case 10:
      position = {t.X + b, t.Y + b, t.Z + b};
      up = {-1, -1, 1};
      return;
    default:
      // Any other code answers the camera's present pose, so a caller moving to the result would
      // stay where it is.
      position = FCamera ? FCamera->AbsolutePosition() : TVec3{};
      up = FCamera ? FCamera->Up() : TVec3{0, 1, 0};
      return;
  }
  up = {0, 0, 1};
}

void TMXTSceneViewer::AnimateCamera(const TVec3& position, const TVec3& up) {
  if (!FCamera) return;
  const TVec3 start = FCamera->AbsolutePosition();
  const TVec3 oldUp = FCamera->Up();
  const TVec3 newUp = scene::Normalized(up);
  const bool move = scene::Length(position - start) > 0.01;
  const bool turn = scene::Length(newUp - oldUp) > 1e-6;
  if (!move && !turn) return;
  TMotionTheodoliteView orbit(FTarget ? FTarget->AbsolutePosition() : TVec3{});
  if (move) {
    // The orbit has 40 steps to match the fortieths of kViewerEase, whose ten values pick the
    // positions shown. Camera position and up vector so advance by the same share in each frame.
    orbit.SetEnds(start, position);
    orbit.SetSteps(40);
  }
  for (int i = 0; i < 10; ++i) {
    const int k = kViewerEase[i];
    // The last frame uses the requested position itself and not one computed from angles. The
    // pause is left out after it, so the pauses add up to 9 * 40 = 360 ms.
    if (move) FCamera->SetPosition(i == 9 ? position : orbit.PositionAt(k));
    if (turn) FCamera->SetUp(oldUp + (newUp - oldUp) * (k / 40.0));
    Render();
    if (i < 9) Sleep(40);
  }
  UpdateTracked();
}

void TMXTSceneViewer::SetViewDirection(std::uint8_t v) {
  if (v != FViewDirection) {
    // Codes outside 1 to 10 have no standard position: they are stored and the view is drawn again
    // without moving the camera.
    if (v >= 1 && v <= 10) {
      TVec3 position, up;
      StandardView(v, position, up);
      AnimateCamera(position, up);
    }
    FViewDirection = v;
    Render();
  }
  // Runs even when the direction was already v, so choosing a view also confirms a rotate-ball
  // state that is in progress.
  if (auto current = GetCurrentState(); current && current->IsKindOf(kRotateBallState))
    ConfirmRootInput();
}

void TMXTSceneViewer::SetScreenAngle(double degrees) {
  FScreenAngle = degrees;
  if (!FCamera) return;
  TVec3 position, up;
  StandardView(1, position, up);
  FCamera->SetPosition(position);
  FCamera->SetUp(up);
  UpdateTracked();
}

void TMXTSceneViewer::SetScreenAngleAnimated(double degrees) {
  FScreenAngle = degrees;
  TVec3 position, up;
  StandardView(1, position, up);
  AnimateCamera(position, up);
}

void TMXTSceneViewer::SetWorkPlaneElevation(double z) {
  if (z == FElevation) return;
  if (FCamera && FTarget) {
    TVec3 cam = FCamera->Position(), t = FTarget->Position();
    if (FViewDirection >= 3 && FViewDirection <= 6) {
      // In the side views the camera takes the height of the plane itself and goes on looking
      // level at the target. In other views it keeps its height above the target: with the camera
      // at 100 and the target at 0, moving to 3 gives 103 and 3.
      cam.Z = z;
    } else {
      cam.Z += z - t.Z;
    }
    t.Z = z;
    FCamera->SetPosition(cam);
    FTarget->SetPosition(t);
  }
  FElevation = z;
}

void TMXTSceneViewer::RotateAroundTarget(const TVec3& axis, double degrees) {
  if (!FCamera || !FTarget) return;
  const TVec3 t = FTarget->AbsolutePosition();
  const TVec3 k = scene::Normalized(axis);
  const double a = degrees * std::numbers::pi / 180, cs = std::cos(a), sn = std::sin(a);
  auto rotate = [&](const TVec3& v) {
    // Rodrigues' rotation formula, which needs the unit axis k. The camera's offset from the
    // target and its up vector go through the same rotation, so the picture turns without skewing.
    return v * cs + scene::Cross(k, v) * sn + k * (scene::Dot(k, v) * (1 - cs));
  };
  FCamera->SetPosition(t + rotate(FCamera->AbsolutePosition() - t));
  FCamera->SetUp(rotate(FCamera->Up()));
  // 0 is none of the standard views, so a later SetViewDirection to any of them sees a change and
  // moves the camera.
  FViewDirection = 0;
  UpdateTracked();
}

bool TMXTSceneViewer::ZoomAllowed(double factor) const {
  // Zooming in is allowed at any scale; zooming out is refused once the scale is 0.2 or less. The
  // test looks at the scale before the step, so one step may still pass the limit: 0.21 with a
  // factor of 0.5 gives 0.105.
  return factor > 1 || GetSceneScale() > 0.2;
}

void TMXTSceneViewer::UpdateTracked() {
  if (!FCamera || !FTarget) return;
  const TVec3 t = FTarget->AbsolutePosition();
  // The distance is measured once, while it is 0; from then on ZoomAtPoint adjusts it. The tracked
  // position lies that far behind the target along the view, which can differ from where the
  // camera really is.
  if (FCameraDistance == 0)
    FCameraDistance = static_cast<float>(scene::Length(FCamera->AbsolutePosition() - t));
  FRotationCenter = {static_cast<float>(t.X), static_cast<float>(t.Y), static_cast<float>(t.Z), 1};
  const TVec3 p = t - FCamera->Direction() * FCameraDistance;
  FTrackedPosition = {static_cast<float>(p.X), static_cast<float>(p.Y), static_cast<float>(p.Z), 1};
}

void TMXTSceneViewer::Zoom(double factor) {
  if (!FCamera || !ZoomAllowed(factor)) return;
  FCamera->SceneScale *= factor;
  Render();
  if (OnDraw) OnDraw(false, factor > 1 ? 2 : 3);
}

void TMXTSceneViewer::ZoomAnimated(double factor) {
  if (!FCamera || ViewerNearZero(factor - 1) || !ZoomAllowed(factor)) return;
  const double s = FCamera->SceneScale;
  for (int i = 0; i < 10; ++i) {
    // Each frame is computed from the starting scale s, so the steps do not compound. From 2 with
    // a factor of 1.2 the first frame shows 2 + 0.4 * 2 / 40 = 2.02 and the last 2.4.
    FCamera->SceneScale = s + (s * factor - s) * kViewerEase[i] / 40.0;
    Render();
    if (i < 9) Sleep(30);
  }
  if (OnDraw) OnDraw(false, factor > 1 ? 2 : 3);
}

void TMXTSceneViewer::ZoomAtPoint(double x, double y, double factor) {
  if (!FCamera) return;
  if (ZoomAllowed(factor)) {
    // Gives the world point below the cursor. The side and corner views (3 to 10) cut a plane
    // through the origin, with its normal taken from the table at FViewDirection - 3; other views,
    // and rays that miss the plane, use the point at depth 0.
    auto under = [&]() {
      if (FViewDirection >= 3 && FViewDirection <= 10) {
        static const std::array<TVec3, 8> normals{
            TVec3{1, 0, 0},  TVec3{1, 0, 0},   TVec3{0, 1, 0},   TVec3{0, 1, 0},
            TVec3{1, 1, -1}, TVec3{-1, 1, -1}, TVec3{1, -1, -1}, TVec3{-1, -1, -1}};
        TVec3 hit;
        const geom::THVNPlane3d plane({0, 0, 0}, normals[FViewDirection - 3]);
        if (FBuffer.ScreenVectorIntersectWithPlane(x, y, plane, hit)) return hit;
      }
      return FBuffer.ScreenToWorld(x, y, 0);
    };
    // The same cursor position is measured before and after the scale change, and the difference
    // tells how far the drawing slid away. Both calls are needed, with the new scale set in
    // between.
    const TVec3 p1 = under();
    FCamera->SceneScale *= factor;
    Render(false);
    const TVec3 p2 = under();
    // Only the sideways part: the point under the cursor stays put on the screen.
    TVec3 d = p1 - p2;
    d = d - FCamera->Direction() * scene::Dot(d, FCamera->Direction());
    FCamera->SetPosition(FCamera->Position() + d);
    if (FTarget) FTarget->SetPosition(FTarget->Position() + d);
    Render();
  }
  FCameraDistance = static_cast<float>(FCameraDistance / factor);
  UpdateTracked();
}

void TMXTSceneViewer::MoveTargetBy(const TVec3& d) {
  if (!FTarget || !FCamera) return;
  const TVec3 t = FTarget->Position() + d;
  FTarget->SetPosition(t);
  TVec3 cam = FCamera->Position();
  // In the two plan views the camera is put straight over or under the target; elsewhere it moves
  // by the same vector, which keeps the view direction.
  if (FViewDirection == 1 || FViewDirection == 2)
    cam = {t.X, t.Y, cam.Z};
  else
    cam = cam + d;
  // The target is returned to the work plane, and the camera's height is corrected by the same
  // amount. If the target lay on the plane and d.Z is 5, a camera outside the plan views rises by
  // 5 and comes back down by 5.
  cam.Z += FElevation - t.Z;
  FCamera->SetPosition(cam);
  FTarget->SetPosition({t.X, t.Y, FElevation});
}

bool TMXTSceneViewer::RectCenterOffset(const TMXTScreenRect& r, TVec3& d) const {
  const double cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  // The centre of the rectangle is projected onto a plane that faces the view: X = 0 for
  // directions 3 and 4, Y = 0 for 5 and 6, the work plane otherwise. Seen from the side the work
  // plane is edge-on and could not be hit.
  TVec3 normal{0, 0, 1}, point{0, 0, FElevation};
  if (FViewDirection == 3 || FViewDirection == 4) {
    normal = {1, 0, 0};
    point = {};
  } else if (FViewDirection == 5 || FViewDirection == 6) {
    normal = {0, 1, 0};
    point = {};
  }
  TVec3 hit;
  if (!FBuffer.ScreenVectorIntersectWithPlane(cx, cy, geom::THVNPlane3d(point, normal), hit))
    return false;
  d = hit - FTarget->AbsolutePosition();
  // Orthographic views move sideways only; along the view the camera stays.
  if (FCamera) d = d - FCamera->Direction() * scene::Dot(d, FCamera->Direction());
  return true;
}

double TMXTSceneViewer::FittingScale(const TMXTScreenRect& r) const {
  // A rectangle thinner than a pixel counts as one pixel, so the division holds. The smaller ratio
  // wins, so the whole rectangle fits: in an 800 by 600 view a 200 by 300 rectangle gives ratios 4
  // and 2, and the scale doubles.
  const double rw = std::max(std::abs(r.Right - r.Left), 1.0);
  const double rh = std::max(std::abs(r.Bottom - r.Top), 1.0);
  return GetSceneScale() * std::min(Width() / rw, Height() / rh);
}

void TMXTSceneViewer::ZoomToScreenRect(const TMXTScreenRect& r) {
  if (!FCamera || std::min(Width(), Height()) == 0) return;
  TVec3 d;
  // Scale and offset are both derived from r before the camera changes, because r is in pixels of
  // the present view and would mean something else afterwards.
  const double scale = FittingScale(r);
  if (RectCenterOffset(r, d) && scene::Length(d) > 0) MoveTargetBy(d);
  FCamera->SceneScale = scale;
  UpdateTracked();
  Render();
  if (OnDraw) OnDraw(true, 1);
}

void TMXTSceneViewer::ZoomToScreenRectAnimated(const TMXTScreenRect& r) {
  if (!FCamera) return;
  TVec3 d;
  if (!RectCenterOffset(r, d)) d = {};
  // The animated zoom stops at a scale of 300, while ZoomExtentsCore caps its unanimated fit at
  // 500.
  const double h = std::min(FittingScale(r), 300.0);
  const double s = FCamera->SceneScale;
  const bool pan = scene::Length(d) > 0.01;
  const bool scale = std::abs(h - s) > 0.1;
  if (!pan && !scale) return;
  // Frames 0 to 11 carry the pan and 8 to 19 the zoom. A motion needing just one of them runs only
  // its own frames; one needing both runs 0 to 19 and overlaps at 8 to 11.
  const int first = pan ? 0 : 8, last = scale ? 19 : 11;
  for (int i = first; i <= last; ++i) {
    if (pan) MoveTargetBy(d * (kViewerPanSteps[i] / 48.0));
    if (scale) FCamera->SceneScale = s + (h - s) * kViewerZoomSteps[i] / 48.0;
    Render();
    if (i < last) Sleep(25);
  }
  UpdateTracked();
  if (OnDraw) OnDraw(false, 1);
}

std::array<TVec3, 8> TMXTSceneViewer::GetSceneBox() const {
  if (FFocusEDO) {
    if (auto* obj = dynamic_cast<scene::TGLBaseSceneObject*>(FFocusEDO->GetSceneObjectIfAny())) {
      TAABB box;
      SubtreeViewerBox(*obj, box);
      if (!box.IsEmpty()) {
        // A quarter of the size is added on both sides, so a focus box 100 wide becomes 150 wide.
        // A focus object without a box falls through to the box of the whole scene.
        const TVec3 e = (box.Max - box.Min) * 0.25;
        box.Min = box.Min - e;
        box.Max = box.Max + e;
        return ViewerBoxCorners(box);
      }
    }
  }
  const auto& root = FSceneService->GetSceneRoot();
  TAABB box;
  // Element objects count, and containers only by what they hold (an empty container's own
  // box would fit the view to nothing).
  for (int i = 0; i < root.Count(); ++i) {
    const auto* child = root.Child(i);
    if (!child->GetVisible()) continue;
    if (dynamic_cast<const TMXTElementDrawObj3D*>(child)) {
      SubtreeViewerBox(*child, box);
      continue;
    }
    for (int j = 0; j < child->Count(); ++j)
      if (child->Child(j)->GetVisible()) SubtreeViewerBox(*child->Child(j), box);
  }
  if (box.IsEmpty()) {
    // A scene with nothing to show still needs something to fit, so a fixed area of about 30000 by
    // 21000 is used.
    box.Min = {0.5, 0.5, -0.5};
    box.Max = {30000, 21000, 0.5};
  }
  return ViewerBoxCorners(box);
}

void TMXTSceneViewer::ZoomExtentsCore(bool animated) {
  if (!FCamera) return;
  // Before a projection has been applied, screen coordinates mean nothing, so the fit is only
  // noted. ProjectionApplied carries it out later through ZoomExtents, without animation even if
  // this call asked for it.
  if (!FProjected) {
    FPendingFit = true;
    return;
  }
  // Starts inside out, so that the first corner sets all four sides.
  TMXTScreenRect r{1e300, 1e300, -1e300, -1e300};
  for (const auto& c : GetSceneBox()) {
    const auto s = WorldToScreen(c);
    r.Left = std::min(r.Left, s[0]);
    r.Right = std::max(r.Right, s[0]);
    r.Top = std::min(r.Top, s[1]);
    r.Bottom = std::max(r.Bottom, s[1]);
  }
  // If the box shrinks to a point on the screen, the whole window is used instead. Its fitting
  // ratio is 1, so the scale is kept instead of leaping to a huge value.
  if (std::abs(r.Right - r.Left) <= 0.001 && std::abs(r.Bottom - r.Top) <= 0.001)
    r = {0, 0, static_cast<double>(Width()), static_cast<double>(Height())};
  if (animated) {
    ZoomToScreenRectAnimated(r);
  } else {
    ZoomToScreenRect(r);
    if (FCamera->SceneScale > 500) FCamera->SceneScale = 500;
  }
}

void TMXTSceneViewer::ZoomExtents() {
  ZoomExtentsCore(false);
}

void TMXTSceneViewer::ZoomExtentsAnimated() {
  ZoomExtentsCore(true);
}

void TMXTSceneViewer::ZoomToEDO(mxt::TMXTElementDrawObj* edo) {
  // FFocusEDO narrows GetSceneBox to one element for the length of this call; the earlier value is
  // put back so that later fits see what they saw before.
  auto* previous = FFocusEDO;
  FFocusEDO = edo;
  ZoomExtentsAnimated();
  FFocusEDO = previous;
}

bool TMXTSceneViewer::BoxOfEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos,
                                TMXTScreenRect& r) const {
  TAABB box;
  for (auto* edo : edos) {
    if (!edo) continue;
    const int type = edo->GetElementTypeID();
    // Elements of these three types, and those whose box is unset, do not widen the fit. If
    // nothing else remains the method answers false, and its callers show the whole scene.
    if (type == 74 || type == 75 || type == 250) continue;
    const auto b = edo->GetBox();
    if (b.IsUnset()) continue;
    ExtendViewerBox(box, {b.MinX, b.MinY, 0});
    ExtendViewerBox(box, {b.MaxX, b.MaxY, 0});
  }
  if (box.IsEmpty()) return false;
  const auto a = WorldToScreen({box.Min.X - 770, box.Min.Y - 770, 0});
  const auto b = WorldToScreen({box.Max.X + 770, box.Max.Y + 770, 0});
  // Sorted again on the screen: world Y and screen Y run in opposite directions, and a turned view
  // can swap left and right too.
  r = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
  return true;
}

void TMXTSceneViewer::ZoomToEDOs(const std::vector<mxt::TMXTElementDrawObj*>& edos) {
  if (!FProjected) {
    FPendingFit = true;
    return;
  }
  TMXTScreenRect r;
  try {
    // Both an empty result and an exception while boxes are collected end in a fit of the whole
    // scene, so the request still gives a view.
    if (!BoxOfEDOs(edos, r)) return ZoomExtents();
  } catch (const std::exception&) {
    return ZoomExtents();
  }
  ZoomToScreenRect({r.Left - 5, r.Top - 5, r.Right + 5, r.Bottom + 5});
}

void TMXTSceneViewer::ZoomToSelection() {
  if (!FProjected) {
    FPendingFit = true;
    return;
  }
  std::vector<mxt::TMXTElementDrawObj*> edos;
  for (int i = 0; FSelSet && i < FSelSet->GetCount(); ++i) edos.push_back(FSelSet->GetItem(i));
  // One selected element is fitted by the box of its scene objects, which includes height and the
  // quarter margin of GetSceneBox. Several are fitted by their plan boxes in BoxOfEDOs.
  if (edos.size() == 1) {
    auto* previous = FFocusEDO;
    FFocusEDO = edos.front();
    ZoomExtents();
    FFocusEDO = previous;
    return;
  }
  TMXTScreenRect r;
  try {
    if (!BoxOfEDOs(edos, r)) return ZoomExtents();
  } catch (const std::exception&) {
    return ZoomExtents();
  }
  ZoomToScreenRect({r.Left - 5, r.Top - 5, r.Right + 10, r.Bottom + 5});
}

void TMXTSceneViewer::PanPixels(double fx, double fy, double tx, double ty) {
  if (!FCamera || !FTarget) return;
  const TVec3 a = FBuffer.OrthoScreenToWorld(fx, fy), b = FBuffer.OrthoScreenToWorld(tx, ty);
  // The world point at the start minus the one at the end: camera and target move against the
  // drag, so the drawing follows the cursor.
  const TVec3 d = a - b;
  FCamera->SetPosition(FCamera->Position() + d);
  FTarget->SetPosition(FTarget->Position() + d);
  UpdateTracked();
}

void TMXTSceneViewer::Pan(TMXTScreenPoint from, TMXTScreenPoint to) {
  PanPixels(from.X, from.Y, to.X, to.Y);
  Render();
  if (OnDraw) OnDraw(true, 4);
}

void TMXTSceneViewer::PanAnimated(TMXTScreenPoint from, TMXTScreenPoint to) {
  if (from == to) return;
  const double dx = to.X - from.X, dy = to.Y - from.Y;
  for (int i = 0; i < 10; ++i) {
    // Each frame pans from the previous rounded offset to the next one, so the pieces join without
    // gaps and rounding does not add up. For dx = 100 the first frames cover 0 to 5 and then 5 to
    // 13, from 12.5.
    const double k0 = i == 0 ? 0 : kViewerEase[i - 1] / 40.0, k1 = kViewerEase[i] / 40.0;
    PanPixels(from.X + std::round(dx * k0), from.Y + std::round(dy * k0),
              from.X + std::round(dx * k1), from.Y + std::round(dy * k1));
    Render();
    if (i < 9) Sleep(30);
  }
  if (OnDraw) OnDraw(false, 4);
}

void TMXTSceneViewer::PanHalfView(int edge) {
  const int w = Width(), h = Height();
  const TMXTScreenPoint c{w / 2, h / 2};
  // The edge index means 0 left, 1 right, 2 top, 3 bottom. The drawing moves from the centre
  // towards that edge, by half a view; other values do nothing.
  const std::array<TMXTScreenPoint, 4> to{{{0, h / 2}, {w, h / 2}, {w / 2, 0}, {w / 2, h}}};
  if (edge >= 0 && edge < 4) PanAnimated(c, to[edge]);
}

void TMXTSceneViewer::PanToEDO(mxt::TMXTElementDrawObj* edo) {
  if (!edo) return;
  const auto b = edo->GetBox();
  if (b.IsUnset()) return;
  const auto s =
      WorldToScreen({(b.MinX + b.MaxX) / 2, (b.MinY + b.MaxY) / 2, (b.MinZ + b.MaxZ) / 2});
  PanAnimated({static_cast<int>(std::lround(s[0])), static_cast<int>(std::lround(s[1]))},
              {Width() / 2, Height() / 2});
}

// ---- element names ----

void TMXTSceneViewer::AttachLayerSetting(mxt::TMXTLayerSetting* setting,
                                         const mxt::IMXTProjectModelState* modelState) {
  FLayerSetting = setting;
  FModelState = modelState;
}

void TMXTSceneViewer::ShowElementNames(mxt::TMXTElementTypeSet types, bool exclusive, bool withAxes,
                                       bool withExtraTypes) {
  if (!FLayerSetting) return;
  if (withAxes)
    for (int t : {74, 75, 78}) types.Include(t);
  // Types 90 to 98 depend on withExtraTypes alone: they are added or taken out whatever the
  // caller's set says about them.
  for (int t = 90; t <= 98; ++t) {
    if (withExtraTypes)
      types.Include(t);
    else
      types.Exclude(t);
  }
  const int layer = FModelState ? FModelState->GetCurElementTypeID() : 0;
  const mxt::TMXTElementTypeSet current = FLayerSetting->GetNameVisible(layer);
  // The layer is saved along with its set, because the current element type may have changed by
  // the time RestoreElementNames writes the set back.
  FSavedNames = current;
  FSavedNamesLayer = layer;
  mxt::TMXTElementTypeSet shown = exclusive ? mxt::TMXTElementTypeSet{} : current;
  shown |= types;
  FLayerSetting->SetNameVisible(layer, shown);
}

void TMXTSceneViewer::RestoreElementNames() {
  if (!FLayerSetting || !FSavedNames) return;
  FLayerSetting->SetNameVisible(FSavedNamesLayer, *FSavedNames);
  FSavedNames.reset();
}

// ---- walk mode ----

void TMXTSceneViewer::SetWalkMode(bool on, const geom::THVNVector2d& planPoint) {
  FAutoWalk = false;
  if (on) {
    FCursorHome = {Width() / 2, Height() / 2};
    if (FCamera) {
      // The pose has to be saved before StartWalkCamera overwrites position, lens, scale and
      // style; ExitWalkMode restores from this record.
      FSavedCamera = {FCamera->Position(),  FCamera->Direction(), FCamera->Up(),
                      FCamera->DepthOfView, FCamera->FocalLength, FCamera->NearPlaneBias,
                      FCamera->SceneScale};
    }
    FWalk = true;
    StartWalkCamera(planPoint);
    FViewDirection = 0;
  } else if (FWalk) {
    // Cleared before ExitWalkMode, whose closing Render copies FWalk into the render flags.
    FWalk = false;
    ExitWalkMode();
  }
}

void TMXTSceneViewer::StartWalkCamera(const geom::THVNVector2d& p) {
  FEyeHeight = kEyeHeight;
  FEye = {p.X, p.Y, FElevation + FEyeHeight};
  FHeading = NormalizedPlan({1, 1});
  // A quarter turn counter-clockwise from the heading points to the walker's left, which is why
  // key A adds FSide and key D subtracts it.
  FSide = TurnViewerPlan(FHeading, 90);
  FPitch = 0;
  if (!FCamera) return;
  // The target link is cut so that the walking direction is set by SetDirection and not by a point
  // the camera looks at; ExitWalkMode puts the link back.
  FCamera->TargetObject = nullptr;
  FCamera->SetPosition(FEye);
  FCamera->SetDirection({FHeading.X, FHeading.Y, std::tan(FPitch)});
  FCamera->DepthOfView = 1000000;
  FCamera->FocalLength = 5;
  FCamera->NearPlaneBias = 5000;
  // The plan zoom means nothing to the walking eye: its lens alone sets the view.
  FCamera->SceneScale = 1;
  FCamera->CameraStyle = TGLCameraStyle::Perspective;
  FCamera->SetUp({0, 0, 1});
}

void TMXTSceneViewer::ExitWalkMode() {
  if (!FCamera) return;
  FCamera->TargetObject = FTarget;
  FCamera->SetDirection(FSavedCamera.Direction);
  FCamera->SetUp(FSavedCamera.Up);
  FCamera->SetPosition(FSavedCamera.Position);
  FCamera->DepthOfView = FSavedCamera.DepthOfView;
  FCamera->FocalLength = FSavedCamera.FocalLength;
  FCamera->NearPlaneBias = FSavedCamera.NearPlaneBias;
  FCamera->SceneScale = FSavedCamera.SceneScale;
  FCamera->CameraStyle = TGLCameraStyle::Orthogonal;
  Render();
}

void TMXTSceneViewer::WalkSteps(const TVec3& target, int n) {
  const TVec3 s = (target - FEye) * (1.0 / n);
  for (int i = 0; i < n; ++i) {
    FEye = FEye + s;
    if (FCamera)
      FCamera->SetPosition({FEye.X, FEye.Y, FEye.Z + (std::sin(6.2831853 / n) / 20 - 0.5) * 10});
    Render();
  }
}

void TMXTSceneViewer::WalkKey(std::uint16_t key) {
  // While a path is being walked, the loop in WalkAlongPath owns the eye position, so keys are
  // ignored.
  if (FAutoWalk) return;
  TVec3 v;
  switch (key) {
    case 'A':
      v = {FSide.X, FSide.Y, 0};
      break;
    case 'D':
      v = {-FSide.X, -FSide.Y, 0};
      break;
    case 'W':
      v = {FHeading.X, FHeading.Y, 0};
      break;
    case 'S':
      v = {-FHeading.X, -FHeading.Y, 0};
      break;
    case 'B':
      // B and H change the eye height by 500 and leave v at zero. WalkSteps then takes ten steps
      // of no length, which still hand the new height to the camera.
      FEye.Z -= 500;
      break;
    case 'H':
      FEye.Z += 500;
      break;
    default:
      return;
  }
  // The direction has length 1, so a key press walks 100 units, in ten rendered steps of 10.
  WalkSteps(FEye + v * 100, 10);
  Render();
}

void TMXTSceneViewer::WalkMouseLook(int x, int y) {
  const int dx = x - FCursorHome.X, dy = y - FCursorHome.Y;
  if (dx == 0 && dy == 0) return;
  // The offset is counted from the centre of the view, not from the last event. 40 pixels to the
  // right turn the heading by 2 degrees clockwise, and in a view 600 high 60 pixels down lower the
  // pitch by 6 * pi / 600, about 0.031 radians.
  FHeading = TurnViewerPlan(FHeading, -dx / 20.0);
  FSide = TurnViewerPlan(FHeading, 90);
  FPitch -= (dy / 10.0) * std::numbers::pi / std::max(Height(), 1);
  FPitch = std::clamp(FPitch, -kPitchLimit, kPitchLimit);
  const TVec3 dir{FHeading.X, FHeading.Y, std::tan(FPitch)};
  // Tilted, the up vector is built perpendicular to dir: looking up, its product with dir is -1 +
  // dir.Z / dir.Z = 0 for a unit heading. Within 0.01 of level the division would give huge
  // values, so plain Z is used.
  TVec3 up{0, 0, 1};
  if (dir.Z > 0.01)
    up = {-FHeading.X, -FHeading.Y, 1 / dir.Z};
  else if (dir.Z < -0.01)
    up = {FHeading.X, FHeading.Y, -1 / dir.Z};
  if (FCamera) {
    FCamera->SetDirection(dir);
    FCamera->SetUp(up);
  }
  // Repeated turning gathers rounding errors; scaling back to length 1 keeps the walking step from
  // drifting.
  FHeading = NormalizedPlan(FHeading);
  FSide = NormalizedPlan(FSide);
  Render();
}

bool TMXTSceneViewer::NextPathPoint(int& index, geom::THVNVector2d& point,
                                    const std::vector<geom::THVNLine2d>& lines) {
  const int n = static_cast<int>(lines.size());
  if (index >= n) return false;
  const auto& line = lines[index];
  // The path ends when the point has reached the end of the last line. The branch below for the
  // last line puts the point there, and the following call then answers false.
  if (index == n - 1 && point.DistanceTo(line.EndPt()) <= kTolerance) return false;
  // Progress is the distance from the line's start plus a step of 40. On a line of length 100 the
  // walk stops at 40 and 80; the next value, 120, is past the end and moves on to the start of the
  // next line.
  double s = point.DistanceTo(line.StartPt());
  s += 40;
  const double length = line.Length();
  if (length < s) {
    // Past this line's end: the walk goes on at the next line's start.
    if (index + 1 < n) {
      ++index;
      point = lines[index].StartPt();
    } else {
      point = line.EndPt();
    }
    return true;
  }
  const geom::THVNVector2d dir = NormalizedPlan(line.EndPt() - line.StartPt());
  point = line.StartPt() + dir * s;
  return true;
}

void TMXTSceneViewer::WalkAlongPath(bool on, const std::vector<geom::THVNLine2d>& lines) {
  if (!on) {
    SetWalkMode(false, {});
    return;
  }
  if (lines.empty()) return;
  SetWalkMode(true, lines.front().StartPt());
  // Set after SetWalkMode, which clears it on entry.
  FAutoWalk = true;
  // OnProcessEvents can end the walk or even destroy this view. The shared flag outlives the view,
  // so it is tested before any member is touched, both in the loop and after it.
  const std::shared_ptr<bool> alive = FAlive;
  int index = 0;
  geom::THVNVector2d point = lines.front().StartPt();
  while (*alive && FWalk && NextPathPoint(index, point, lines)) {
    FEye = {point.X, point.Y, FElevation + FEyeHeight};
    if (FCamera) FCamera->SetPosition(FEye);
    Render();
    Sleep(20);
    if (OnProcessEvents) OnProcessEvents();
  }
  if (*alive) FAutoWalk = false;
}

// ---- input ----

void TMXTSceneViewer::StartPanState() {
  auto pan = scene::MakeViewState(kPanRuntimeState, *this);
  if (pan) SetCommandState(pan);
}

void TMXTSceneViewer::StartIdleRoot() {
  // The new state is created first, so the running chain is ended only if there is something to
  // replace it.
  if (auto root = scene::MakeViewState(FIdleRootClass, *this)) {
    // The idle root replaces whatever chain runs (a multi-select root does so by itself).
    EndChain();
    // With FRoot empty, SetCommandState installs the new state as root whatever its class;
    // otherwise a root that is not multi-select would start as a child of the old one.
    FRoot.reset();
    SetCommandState(root);
  }
}

void TMXTSceneViewer::ShowContextMenu(int x, int y) {
  if ((OnCaretShowing && OnCaretShowing()) || !OnGetPopupMenu) return;
  if (auto* menu = GetPopupMenu(); menu && menu->HasVisibleItem()) menu->PopupAt(x, y);
}

void TMXTSceneViewer::ViewMouseDown(TMXTMouseButton button, TMXTShiftState shift, int x, int y) {
  FLastMouse = {x, y};
  if (button != TMXTMouseButton::Right) {
    const auto middleRule = [&] {
      if (button != TMXTMouseButton::Middle) return;
      if (shift & mxt::kDoubleClick)
        ZoomExtentsAnimated();
      else
        StartPanState();
    };
    // While the rotate ball is active a press is tested against the ball and not passed to the
    // states, though the middle button keeps its own effect.
    if (FRotateBall) {
      FBallHit = RotateBallHit(x, y);
      middleRule();
      return;
    }
    if (!FRoot) return;
    middleRule();
    // Tested again, because the middle button rule may have fitted the view or started a state,
    // and the root may have changed through that.
    if (FRoot) FRoot->MouseDown(button, shift, {x, y});
    return;
  }
  if (!FRoot) return;
  // On an idle root the right button opens the menu. With a command running it cancels instead: a
  // finished root is dropped, and one that lives on receives the press.
  if (IsAtRootState() && !FRoot->GetChildState()) {
    ShowContextMenu(x, y);
    return;
  }
  FRoot->MouseUp(button, shift, {x, y});
  FRoot->CancelInput();
  if (!IsAtRootState() && !FRoot->GetChildState())
    FRoot.reset();
  else
    FRoot->MouseDown(button, shift, {x, y});
}

void TMXTSceneViewer::ViewMouseMove(TMXTShiftState shift, int x, int y) {
  auto current = GetCurrentState();
  // A zoom or pan state has the first claim on movement, ahead of the rotate ball and walk mode;
  // the plain root comes last.
  if (current && current->IsKindOf(kZoomPanState)) {
    FRoot->MouseMove(shift, {x, y});
  } else if (FRotateBall) {
    RotateBallDrag(shift, x, y);
  } else if (FWalk) {
    WalkMouseLook(x, y);
  } else if (FRoot) {
    FRoot->MouseMove(shift, {x, y});
  }
  FLastMouse = {x, y};
  FLastWorldCursor = ScreenToWorkPlane(x, y);
  if (FSnapProvider) {
    if (FSnapProvider->IsEnabled() || FSnapProvider->GetIntersectEnabled())
      UpdateSnapCandidates(x, y);
    // Markers follow the cursor.
    if (!FSnapProvider->GetPoints().empty() || !FSnapProvider->GetCursorFeet().empty()) Refresh();
  }
}

void TMXTSceneViewer::ViewMouseUp(TMXTMouseButton button, TMXTShiftState shift, int x, int y) {
  if (!FRoot) {
    // A released button ends a drag of the ball even with no state running.
    FBallHit = 0;
    return;
  }
  auto current = GetCurrentState();
  if (button == TMXTMouseButton::Middle && current && current->IsKindOf(kPanRuntimeState)) {
    // Releasing the middle button ends the pan that its press started. The root is tested again
    // afterwards, since cancelling can remove it.
    FRoot->CancelInput();
    if (FRoot) FRoot->MouseUp(button, shift, {x, y});
    return;
  }
  if (FRotateBall)
    FBallHit = 0;
  else
    FRoot->MouseUp(button, shift, {x, y});
}

void TMXTSceneViewer::ViewDblClick() {
  if (FRoot) FRoot->DblClick();
}

void TMXTSceneViewer::ViewMouseWheel(TMXTShiftState shift, int delta, TMXTScreenPoint pos,
                                     bool& handled) {
  if (FWalk) return;
  if (NavigationEnabled) {
    // A delta of 100 multiplies the scale by 1.1 and -100 by 1/1.1, so opposite turns cancel out.
    // The zoom centres on the last position seen by the view's own mouse handlers, while pos goes
    // only to the state.
    const double factor = std::pow(1.1, delta / 100.0);
    ZoomAtPoint(FLastMouse.X, FLastMouse.Y, factor);
    if (OnDraw) OnDraw(false, factor > 1 ? 2 : 3);
  }
  handled = true;
  if (FRoot) FRoot->MouseWheel(shift, delta, handled, pos);
}

void TMXTSceneViewer::ViewKeyDown(std::uint16_t& key, TMXTShiftState shift) {
  if (OnViewKeyDown) {
    FKeyDownArg.InDispatch = true;
    // Resets InDispatch even if the handler throws.
    struct TViewerKeyDispatchEnd {
      mxt::TMXTEDOEditorKeyDownEventArg& Arg;
      ~TViewerKeyDispatchEnd() { Arg.InDispatch = false; }
    } dispatchEnd{FKeyDownArg};
    OnViewKeyDown(key, shift);
  }
  if (!NavigationEnabled) return;
  if (key == 27) {
    auto current = GetCurrentState();
    // Evaluated before ConfirmInput, which may change or end the very state being asked about.
    const bool escape = current && current->IsKindOf(kRootMultiSelectState) &&
                        (current->GetParams().empty() || current->GetParams().front() == 0);
    if (FRoot) FRoot->ConfirmInput();
    if (escape && OnEscape) OnEscape();
  } else if (key == 38) {
    if (FAssistant) FAssistant->SwitchInputKind();
  } else if ((shift & (mxt::kCtrlKey | mxt::kShiftKey | mxt::kAltKey)) == mxt::kCtrlKey) {
    // With Ctrl alone held, 97 to 105 pan by half a view, except 101, which fits the whole scene.
    // The corner codes run two pans one after the other: 103 goes to edge 0 and then to edge 2.
    switch (key) {
      case 106:
        ZoomAnimated(1.2);
        break;
      case 111:
        ZoomAnimated(0.8);
        break;
      case 104:
        PanHalfView(2);
        break;
      case 98:
        PanHalfView(3);
        break;
      case 100:
        PanHalfView(0);
        break;
      case 102:
        PanHalfView(1);
        break;
      case 103:
        PanHalfView(0);
        PanHalfView(2);
        break;
      case 105:
        PanHalfView(1);
        PanHalfView(2);
        break;
      case 97:
        PanHalfView(0);
        PanHalfView(3);
        break;
      case 99:
        PanHalfView(1);
        PanHalfView(3);
        break;
      case 101:
        ZoomExtentsAnimated();
        break;
      default:
        if (OnDynamicHelpKey) OnDynamicHelpKey(key, shift);
        break;
    }
  }
  if (FWalk) {
    WalkKey(key);
    return;
  }
  // A digit typed in the view starts the dynamic input in its first box.
  const bool digit = (key >= 48 && key <= 57) || (key >= 97 && key <= 105);
  // The key is passed by reference, so setting it to 0 marks it as used both for the state below
  // and for the caller.
  if (digit && OnDigitKey && OnDigitKey(key)) key = 0;
  if (FRoot && !FRotateBall) {
    bool handled = false;
    FRoot->KeyDown(key, shift, handled);
    if (!handled) {
      // Only keys the state chain left unhandled are recorded here.
      FKeyDownArg.Key = key;
      FKeyDownArg.Shift = shift;
    }
  }
}

// ---- what the states read of the view besides ----

std::string TMXTSceneViewer::GetSelectableTypesText() const {
  mxt::TMXTElementTypeSet types;
  const TMXTCommandStatePtr current = GetCurrentState();
  if (current && current->IsKindOf(kRootMultiSelectState)) {
    types.Include(255);  // every type
  } else if (current && current->IsKindOf(kMultiSelectState)) {
    if (const auto* picking = dynamic_cast<const mxt::IMXTSelectableTypesState*>(current.get())) {
      const mxt::TMXTElementTypeSet own = picking->GetSelectableTypes();
      types |= own;
      // The loop runs over the state's own set and adds to another, so families brought in do not
      // pull in further families.
      if (picking->GetIncludeTypeFamily())
        for (int t : own.Members()) types |= mxt::MXTCommonUtils::GetTypeFamilySet(t);
    }
  }
  return mxt::MXTCommonUtils::TypeSetToText(types);
}

int TMXTSceneViewer::TextPixelSize(double sceneScale, int font2DSize, int w, int h, int vw,
                                   int vh) {
  if (w <= 0 || h <= 0 || vw <= 0 || vh <= 0) return 0;
  // Rounded half to even, as the label sizes of the stored layouts were computed.
  const double size = sceneScale * font2DSize * vw / (650.0 / w * vw) * vh / (25900.0 / h * vh);
  const double ratio = 1.0 / h * vh / w * vw;
  return static_cast<int>(std::nearbyint(size) + std::nearbyint(ratio));
}

int TMXTSceneViewer::GetTextPixelSize() const {
  const int font = OnReadFont2DSize ? OnReadFont2DSize() : 0;
  return TextPixelSize(GetSceneScale(), font, Width(), Height(), Width(), Height());
}

int TMXTSceneViewer::GetDisplayOrder(int elementType) const {
  return FDisplayOrder.ValueOf(elementType);
}

void TMXTSceneViewer::LoadDisplayOrder(const zeb::IZEBModel& sysInfo) {
  FDisplayOrder.Clear();
  const auto table = sysInfo.FindTable("DB", "ElementTypeDict");
  if (!table) return;
  const bool hasOrder = table->HasField("EDODispOrd");
  for (int i = 0; i < table->Count(); ++i) {
    const auto row = table->Item(i);
    // A type with no order, or a table without that column, is entered as -1. The column is
    // checked first, so a missing field is not asked for its value.
    const int order = hasOrder && !row->IsNull("EDODispOrd") ? row->GetAsInteger("EDODispOrd") : -1;
    FDisplayOrder.Add(row->GetAsInteger("ElementTypeID"), order);
  }
}

void TMXTSceneViewer::SaveMatrices() {
  if (!FBuffer.Camera) return;
  FSavedModelView = FBuffer.Camera->ViewMatrix();
  FSavedProjection = FBuffer.Camera->ProjectionMatrix(Width(), Height());
  FMatricesSaved = true;
}

void TMXTSceneViewer::ProjectWithSavedMatrices(std::array<float, 4>* points, int count) const {
  if (!FMatricesSaved || !points) return;
  // The model-view is applied to a point first and the projection second. Both come from
  // SaveMatrices, so points land where that moment's camera would have put them, even if the
  // camera has moved since.
  const view::gl::TGLMatrix m = FSavedProjection * FSavedModelView;
  for (int i = 0; i < count; ++i) {
    std::array<float, 4>& p = points[i];
    const auto c = scene::Transform4(m, p[0], p[1], p[2]);
    // A w of zero is replaced by 1 to keep the division defined. The range -1..1 is then mapped to
    // pixels, so 0 in a view 800 wide gives 400; Y is not flipped and counts up from the lower
    // edge.
    const double w = c[3] != 0 ? c[3] : 1;
    p = {static_cast<float>((c[0] / w + 1) / 2 * Width()),
         static_cast<float>((c[1] / w + 1) / 2 * Height()), static_cast<float>((c[2] / w + 1) / 2),
         1};
  }
}

void TMXTSceneViewer::AddToScene(scene::TGLBaseSceneObject* object) {
  FSceneService->AddSceneObject(object);
}

bool TMXTSceneViewer::GetViewBox(TVec3& low, TVec3& high) const {
  const TAABB box = GetVisibleBox();
  if (box.IsEmpty()) return false;
  low = box.Min;
  high = box.Max;
  return true;
}

std::array<double, 4> TMXTSceneViewer::WorldBoxToScreen(const TVec3& a, const TVec3& b) const {
  const auto sa = FBuffer.WorldToScreen(a), sb = FBuffer.WorldToScreen(b);
  // Y is turned over to count from the lower edge. The corners come back in the order given, not
  // sorted into low and high.
  return {sa[0], Height() - sa[1], sb[0], Height() - sb[1]};
}

void TMXTSceneViewer::NotifyCurrentState(const std::shared_ptr<void>& sender) {
  if (const TMXTCommandStatePtr current = GetCurrentState()) current->Notify(sender);
}

std::unique_ptr<scene::IMXTHintManager> TMXTSceneViewer::CreateHintManager() {
  return OnCreateHintManager ? OnCreateHintManager() : nullptr;
}

IMXTScenePopupMenu* TMXTSceneViewer::GetPopupMenu() const {
  return OnGetPopupMenu ? OnGetPopupMenu(FSelSet && FSelSet->GetCount() > 0) : nullptr;
}

std::optional<scene::TGLPickInfo> TMXTSceneViewer::PickFirstObject(int x, int y, int r) {
  const auto picks = GetPickList({static_cast<double>(x - r), static_cast<double>(y - r),
                                  static_cast<double>(x + r), static_cast<double>(y + r)});
  if (picks.empty()) return std::nullopt;
  return picks.front();
}

void TMXTSceneViewer::UpdateSnapCandidates(int x, int y) {
  if (!FSnapProvider) return;
  std::vector<mxt::TMXTElementDrawObj*> candidates =
      GetPickedEDOs({x - 20.0, y - 20.0, x + 20.0, y + 20.0});
  std::erase_if(candidates, [](const mxt::TMXTElementDrawObj* edo) {
    // Any candidate needs state bit 3 and must not be excluded. Types 150 and 250 then pass
    // without a record, whereas others need one and must not be 74 or 78.
    if (!edo->GetStateBit3() || edo->IsExcluded()) return true;
    const std::int32_t type = edo->GetElementTypeID();
    if (type == 150 || type == 250) return false;
    return !edo->GetEDORecord() || type == 74 || type == 78;
  });
  // With nothing left after the filter the provider is not called, so it is not told that the
  // cursor has moved away from its last candidates.
  if (!candidates.empty()) FSnapProvider->UpdateCandidates(candidates, ScreenToWorkPlane(x, y));
}

}  // namespace view::element
