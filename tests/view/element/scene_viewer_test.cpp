#include "view/element/scene_viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace view::test {
namespace {

using element::TMotionTheodoliteView;
using element::TMXTSceneViewer;
using element::TMXTScreenRect;
using mxt::TMXTMouseButton;
using scene::TVec3;

// A command state that writes down what the view calls, with a child chain of its own.
class TViewerRecordingState : public mxt::IMXTCommandState,
                              public std::enable_shared_from_this<TViewerRecordingState> {
 public:
  TViewerRecordingState(std::string className, std::vector<std::string>* log)
      : ClassName(std::move(className)), Log(log) {}

  std::string ClassName;
  std::vector<std::string>* Log;
  std::vector<std::int32_t> Params;
  bool EndsOnCancel = false;  // a cancel finishes the state (its outer drops it)
  std::weak_ptr<mxt::IMXTCommandState> Outer;
  mxt::TMXTCommandStatePtr Child;

  void Write(const std::string& what) {
    if (Log) Log->push_back(ClassName + "." + what);
  }

  mxt::TMXTCommandStatePtr GetOuterState() const override { return Outer.lock(); }
  mxt::TMXTCommandStatePtr GetChildState() const override { return Child; }
  std::string GetPromptText() const override { return {}; }
  std::string GetStepPromptText() const override { return {}; }
  std::string GetClassNameText() const override { return ClassName; }
  const std::vector<std::int32_t>& GetParams() const override { return Params; }
  std::uint8_t GetPriority() const override { return 0; }
  bool IsCompleteOnStart() const override { return false; }
  bool IsBusy() const override { return false; }
  mxt::IEditorAssistantDraw* GetEventHost() const override { return nullptr; }
  bool IsKindOf(std::string_view name) const override { return name == ClassName; }
  bool IsKindOfAny(const std::vector<std::string>& names) const override {
    for (const auto& n : names)
      if (IsKindOf(n)) return true;
    return false;
  }
  void MouseDown(TMXTMouseButton, mxt::TMXTShiftState, mxt::TMXTScreenPoint) override {
    Write("MouseDown");
  }
  void MouseMove(mxt::TMXTShiftState, mxt::TMXTScreenPoint) override { Write("MouseMove"); }
  void MouseWheel(mxt::TMXTShiftState, int, bool&, mxt::TMXTScreenPoint) override {
    Write("MouseWheel");
  }
  void MouseUp(TMXTMouseButton, mxt::TMXTShiftState, mxt::TMXTScreenPoint) override {
    Write("MouseUp");
  }
  void KeyDown(std::uint16_t&, mxt::TMXTShiftState, bool&) override { Write("KeyDown"); }
  void DoKeyDown(std::uint16_t&, mxt::TMXTShiftState, bool&) override {}
  void DblClick() override { Write("DblClick"); }
  void CancelInput() override {
    Write("CancelInput");
    if (Child) {
      Child->CancelInput();
      Child.reset();
    } else if (EndsOnCancel) {
      if (auto outer = Outer.lock()) outer->StartState(nullptr);
      Finished = true;
    }
  }
  void ConfirmInput() override { Write("ConfirmInput"); }
  void DoConfirm(bool&) override {}
  void DoCancel(bool&) override {}
  void Activate() override {}
  void StartState(mxt::TMXTCommandStatePtr newState) override {
    Write(newState ? "StartState(" + newState->GetClassNameText() + ")" : "StartState(nil)");
    Child = newState;
    if (Child) Child->SetOuterState(shared_from_this());
  }
  void SetOuterState(const mxt::TMXTCommandStatePtr& state) override { Outer = state; }
  void Attach(mxt::IEditorAssistantDraw*) override {}
  void SetParams(std::vector<std::int32_t> params) override { Params = std::move(params); }
  void Restart() override {}
  void CanSetVariable(const std::string&, const std::string&, bool&) override {}
  void Notify(const std::shared_ptr<void>&) override {}
  void PickWorldPoint(const geom::THVNPoint3d&) override {}
  void DoMouseDownAt(mxt::TMXTScreenPoint, const geom::THVNPoint3d&, double, double,
                     mxt::TMXTShiftState) override {}
  std::shared_ptr<zeb::IZEBRecord> GetCommandRecord() const override { return nullptr; }
  void ResetInput() override { Write("ResetInput"); }
  void SetCommandRecord(std::shared_ptr<zeb::IZEBRecord>) override {}
  bool UsesSnap() const override { return false; }
  void ResetSnapPoints() override {}
  void SetChildState(mxt::TMXTCommandStatePtr child, std::uint8_t) override { Child = child; }

  bool Finished = false;
};

// The log written by the middle-button pan states the view makes by name.
std::vector<std::string>* gViewerPanLog = nullptr;

void RegisterViewerPanState() {
  mxt::RegisterCommandState(TMXTSceneViewer::kPanRuntimeState, [] {
    return std::make_shared<TViewerRecordingState>(TMXTSceneViewer::kPanRuntimeState,
                                                   gViewerPanLog);
  });
}

// A viewer configured as the hosts configure theirs, with animations that do not wait.
std::unique_ptr<TMXTSceneViewer> MakeTestViewer(int* sleeps = nullptr) {
  auto v = std::make_unique<TMXTSceneViewer>();
  v->CameraPosition = "200,200,800000";
  v->DepthOfView = 10000000;
  v->FocalLength = 30;
  v->NearPlaneBias = 500000;
  v->LightCount = 3;
  v->LightPositions = "200000,200000,500000;-200000,-300000,-500000;400000,400000,100";
  v->LightStyles = "Spot;Spot;Omni";
  v->NavigationEnabled = true;
  v->OnSleep = [sleeps](int) {
    if (sleeps) ++*sleeps;
  };
  v->SetViewSize(800, 600);
  v->InitializeView(1);
  v->ProjectionApplied();
  return v;
}

void ExpectViewerNear(const TVec3& a, const TVec3& b, double tol) {
  EXPECT_NEAR(a.X, b.X, tol);
  EXPECT_NEAR(a.Y, b.Y, tol);
  EXPECT_NEAR(a.Z, b.Z, tol);
}

// ---- camera ----

TEST(SceneViewerCamera, TheTenViewDirectionsPlaceTheCameraAboutTheTarget) {
  auto v = MakeTestViewer();
  v->CameraTarget()->SetPosition({100, 200, 300});
  const double d = 10000000, b = 0.577 * d;
  struct TCase {
    std::uint8_t View;
    TVec3 Position, Up;
  };
  const TCase cases[] = {
      {1, {100, 200, d / 2}, {0, 1, 0}},
      {2, {100, 200, -d / 2}, {0, 1, 0}},
      {3, {-d / 2, 200, 300}, {0, 0, 1}},
      {4, {d / 2, 200, 300}, {0, 0, 1}},
      {5, {100, -d / 2, 300}, {0, 0, 1}},
      {6, {100, d / 2, 300}, {0, 0, 1}},
      {7, {100 - b, 200 - b, 300 + b}, {1, 1, 1}},
      {8, {100 + b, 200 - b, 300 + b}, {-1, 1, 1}},
      {9, {100 - b, 200 + b, 300 + b}, {1, -1, 1}},
      {10, {100 + b, 200 + b, 300 + b}, {-1, -1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.View));
    v->SetViewDirection(c.View == 1 ? 2 : 1);  // start elsewhere so the move happens
    v->SetViewDirection(c.View);
    EXPECT_EQ(v->GetViewDirection(), c.View);
    ExpectViewerNear(v->Camera()->AbsolutePosition(), c.Position, 1e-3);
    const TVec3 up = v->Camera()->Up();
    // The camera keeps its up vector at right angles to the view; it stays in the plane of
    // the table's up vector and the view direction.
    EXPECT_NEAR(scene::Dot(scene::Cross(up, scene::Normalized(c.Up)), v->Camera()->Direction()), 0,
                1e-6);
  }
}

TEST(SceneViewerCamera, FarTargetsAndOrbitsFromAbove) {
  auto v = MakeTestViewer();
  v->SetViewDirection(7);
  v->CameraTarget()->SetPosition({2e10, 0, 0});
  v->SetViewDirection(1);
  ExpectViewerNear(v->Camera()->AbsolutePosition(), {1e10, 1e10, 5000000}, 1);

  // From straight above, the orbit swings down along the end's azimuth all the way.
  TMotionTheodoliteView orbit({0, 0, 0});
  orbit.SetEnds({0, 0, 1000}, {-577, -577, 577});
  orbit.SetSteps(40);
  const double endAzimuth = orbit.EndForm().Azimuth;
  for (int i = 1; i < 40; ++i) {
    const TVec3 p = orbit.PositionAt(i);
    EXPECT_NEAR(std::atan2(p.X, p.Y), endAzimuth, 1e-9) << i;
  }
  ExpectViewerNear(orbit.PositionAt(40), {-577, -577, 577}, 1e-9);
}

TEST(SceneViewerCamera, AnimatedZoomsObeyTheZoomOutLimit) {
  struct TCase {
    double Start, Factor, End;
    int Frames;
  };
  const TCase cases[] = {{1, 1, 1, 0}, {0.2, 0.8, 0.2, 0}, {0.2, 1.2, 0.24, 10}, {2, 0.8, 1.6, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Factor);
    auto v = MakeTestViewer();
    v->Camera()->SceneScale = c.Start;
    const int frames = v->FrameCount();
    int draws = 0;
    v->OnDraw = [&](bool, std::uint8_t) { ++draws; };
    v->ZoomAnimated(c.Factor);
    EXPECT_NEAR(v->GetSceneScale(), c.End, 1e-12);
    EXPECT_EQ(v->FrameCount() - frames, c.Frames);
    EXPECT_EQ(draws, c.Frames ? 1 : 0);
  }
}

TEST(SceneViewerCamera, FitsOfAnEmptySceneAndTheirLimits) {
  auto v = MakeTestViewer();
  v->ZoomExtents();
  // The stand-in box fills the view in its limiting extent and lies inside it.
  const auto a = v->WorldToScreen({0.5, 0.5, 0}), b = v->WorldToScreen({30000, 21000, 0});
  for (const auto& p : {a, b}) {
    EXPECT_GE(p[0], -0.5);
    EXPECT_LE(p[0], 800.5);
    EXPECT_GE(p[1], -0.5);
    EXPECT_LE(p[1], 600.5);
  }
  EXPECT_NEAR(std::max(std::abs(b[0] - a[0]) / 800, std::abs(b[1] - a[1]) / 600), 1, 1e-3);

  // A tiny window asks for a huge scale: the plain fit stops at 500, the animated at 300.
  auto tiny = MakeTestViewer();
  tiny->Camera()->SceneScale = 100;
  tiny->ZoomToScreenRectAnimated({399, 299, 401, 301});
  EXPECT_NEAR(tiny->GetSceneScale(), 300, 1e-9);
}

TEST(SceneViewerCamera, AFitBeforeTheFirstProjectionWaitsForIt) {
  TMXTSceneViewer v;
  v.SetViewSize(800, 600);
  v.InitializeView(0);
  v.ZoomExtents();
  EXPECT_TRUE(v.PendingFit());
  EXPECT_DOUBLE_EQ(v.GetSceneScale(), 1);
  v.ProjectionApplied();
  EXPECT_FALSE(v.PendingFit());
  EXPECT_NE(v.GetSceneScale(), 1);
}

TEST(SceneViewerCamera, WindowZoomFramesPanAndScale) {
  // Only a scale change: steps 8 to 19; only a pan: steps 0 to 11.
  auto v = MakeTestViewer();
  v->CameraTarget()->SetPosition({200, 200, 0});
  int frames = v->FrameCount();
  v->ZoomToWindow({300, 200, 500, 400});
  EXPECT_EQ(v->FrameCount() - frames, 12);
  EXPECT_NEAR(v->GetSceneScale(), 3, 1e-9);

  const TVec3 before = v->CameraTarget()->AbsolutePosition();
  frames = v->FrameCount();
  v->ZoomToWindow({-200, -150, 600, 450});  // the view's size, centre moved
  EXPECT_EQ(v->FrameCount() - frames, 12);
  const TVec3 moved = v->CameraTarget()->AbsolutePosition() - before;
  EXPECT_NEAR(moved.X, -200 / 3.0, 1e-4);
  EXPECT_NEAR(moved.Y, 150 / 3.0, 1e-4);
}

TEST(SceneViewerCamera, PanMovesTheSceneWithTheCursor) {
  auto v = MakeTestViewer();
  const auto before = v->WorldToScreen({1000, 1000, 0});
  v->Pan({400, 300}, {440, 300});
  const auto after = v->WorldToScreen({1000, 1000, 0});
  EXPECT_NEAR(after[0] - before[0], 40, 1e-6);
  EXPECT_NEAR(after[1] - before[1], 0, 1e-6);
}

TEST(SceneViewerCamera, WorkPlaneElevationAndPickBoxCache) {
  auto v = MakeTestViewer();
  const TVec3 cam = v->Camera()->Position();
  v->SetWorkPlaneElevation(0);
  ExpectViewerNear(v->Camera()->Position(), cam, 0);
  v->SetWorkPlaneElevation(3000);
  EXPECT_NEAR(v->Camera()->Position().Z, cam.Z + 3000, 1e-6);
  EXPECT_NEAR(v->CameraTarget()->Position().Z, 3000, 1e-9);
  EXPECT_NEAR(v->ScreenToWorkPlane(100, 100).Z, 3000, 0);

  v->SetViewDirection(3);
  v->SetWorkPlaneElevation(1000);
  EXPECT_NEAR(v->Camera()->Position().Z, 1000, 1e-9);
  EXPECT_NEAR(v->CameraTarget()->Position().Z, 1000, 1e-9);

  auto p = MakeTestViewer();
  p->SetPickBoxSize(5);
  const double size = p->GetPickBoxWorldSize();
  EXPECT_NEAR(size, 5 / p->GetSceneScale(), 1e-5);
  EXPECT_DOUBLE_EQ(p->GetPickBoxWorldSize(), size);
  EXPECT_EQ(p->PickBoxComputations(), 1);
  p->Zoom(2);
  EXPECT_NEAR(p->GetPickBoxWorldSize(), size / 2, 1e-5);
  EXPECT_EQ(p->PickBoxComputations(), 2);
}

// ---- walk mode ----

TEST(SceneViewerWalk, KeysMouseLookAndPaths) {
  auto v = MakeTestViewer();
  const TVec3 cam = v->Camera()->AbsolutePosition();
  v->SetWalkMode(true, {1000, 2000});
  EXPECT_TRUE(v->GetWalkMode());
  EXPECT_EQ(v->Camera()->CameraStyle, scene::TGLCameraStyle::Perspective);
  const TVec3 eye = v->EyePoint();
  ExpectViewerNear(eye, {1000, 2000, 1700}, 1e-9);
  v->WalkKey('W');
  EXPECT_NEAR(scene::Length(v->EyePoint() - eye), 100, 1e-9);
  v->WalkKey('S');
  ExpectViewerNear(v->EyePoint(), eye, 1e-9);

  // The wheel zooms nothing while walking.
  const double scale = v->GetSceneScale();
  bool handled = false;
  v->ViewMouseWheel(0, 120, {0, 0}, handled);
  EXPECT_DOUBLE_EQ(v->GetSceneScale(), scale);

  // A move onto the cursor home changes nothing; looking far up stops at the limit.
  v->SetCursorHome({400, 300});
  v->WalkMouseLook(400, 300);
  EXPECT_EQ(v->Pitch(), 0);
  v->WalkMouseLook(400, -100000);
  EXPECT_DOUBLE_EQ(v->Pitch(), TMXTSceneViewer::kPitchLimit);
  const TVec3 up = v->Camera()->Up();
  EXPECT_LT(up.X * v->Heading().X + up.Y * v->Heading().Y, 0);

  v->SetWalkMode(false, {});
  EXPECT_EQ(v->Camera()->CameraStyle, scene::TGLCameraStyle::Orthogonal);
  ExpectViewerNear(v->Camera()->AbsolutePosition(), cam, 1e-6);

  // Two lines: the walk goes on at the second line's start and ends at its end.
  const std::vector<geom::THVNLine2d> path{geom::THVNLine2d({0, 0}, {100, 0}),
                                           geom::THVNLine2d({100, 500}, {100, 600})};
  int index = 0;
  geom::THVNVector2d point{0, 0};
  std::vector<geom::THVNVector2d> points;
  while (TMXTSceneViewer::NextPathPoint(index, point, path)) points.push_back(point);
  ASSERT_GE(points.size(), 4u);
  EXPECT_EQ(points[0], geom::THVNVector2d(40, 0));
  EXPECT_EQ(points[2], geom::THVNVector2d(100, 500));
  EXPECT_EQ(points.back(), geom::THVNVector2d(100, 600));

  // Leaving walk mode from a pumped event ends the path walk at its next step.
  int steps = 0;
  v->OnProcessEvents = [&] {
    if (++steps == 2) v->SetWalkMode(false, {});
  };
  v->WalkAlongPath(true, path);
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(v->GetWalkMode());
}

// ---- dispatch ----

class SceneViewerDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    gViewerPanLog = &Log;
    RegisterViewerPanState();
    Viewer = MakeTestViewer();
  }
  void TearDown() override {
    Viewer.reset();
    gViewerPanLog = nullptr;
  }
  std::shared_ptr<TViewerRecordingState> Install(const std::string& className) {
    auto s = std::make_shared<TViewerRecordingState>(className, &Log);
    Viewer->SetCommandState(s);
    return s;
  }
  std::vector<std::string> Log;
  std::unique_ptr<TMXTSceneViewer> Viewer;
};

class TViewerMenu : public element::IMXTScenePopupMenu {
 public:
  bool Visible = true;
  int Popups = 0;
  bool HasVisibleItem() const override { return Visible; }
  void PopupAt(int, int) override { ++Popups; }
};

TEST_F(SceneViewerDispatch, RightClicks) {
  // Inside a running command: up, cancel, then down while the root runs on.
  Install(TMXTSceneViewer::kRootMultiSelectState);
  Install("TDrawState");
  Log.clear();
  Viewer->ViewMouseDown(TMXTMouseButton::Right, 0, 10, 10);
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "TMXTRootMultiSelectState.MouseUp", "TMXTRootMultiSelectState.CancelInput",
                     "TDrawState.CancelInput", "TMXTRootMultiSelectState.MouseDown"}));
  // A non-idle root left without a child is dropped.
  Viewer = MakeTestViewer();
  Install("TDrawState");
  Viewer->ViewMouseDown(TMXTMouseButton::Right, 0, 10, 10);
  EXPECT_EQ(Viewer->GetRootState(), nullptr);

  // At the idle root: the popup shows only with a visible item and never while a caret shows.
  Install(TMXTSceneViewer::kRootMultiSelectState);
  TViewerMenu menu;
  bool caret = false;
  Viewer->OnGetPopupMenu = [&](bool) { return &menu; };
  Viewer->OnCaretShowing = [&] { return caret; };
  Log.clear();
  Viewer->ViewMouseDown(TMXTMouseButton::Right, 0, 10, 10);
  EXPECT_EQ(menu.Popups, 1);
  EXPECT_TRUE(Log.empty());
  menu.Visible = false;
  Viewer->ViewMouseDown(TMXTMouseButton::Right, 0, 10, 10);
  EXPECT_EQ(menu.Popups, 1);
  menu.Visible = true;
  caret = true;
  Viewer->ViewMouseDown(TMXTMouseButton::Right, 0, 10, 10);
  EXPECT_EQ(menu.Popups, 1);
}

TEST_F(SceneViewerDispatch, MiddleButtonPansAndFits) {
  auto root = Install(TMXTSceneViewer::kRootMultiSelectState);
  Viewer->ViewMouseDown(TMXTMouseButton::Middle, mxt::kMiddleButton, 10, 10);
  auto pan = Viewer->GetCurrentState();
  ASSERT_NE(pan, root);
  EXPECT_TRUE(pan->IsKindOf(TMXTSceneViewer::kPanRuntimeState));
  Log.clear();
  Viewer->ViewMouseUp(TMXTMouseButton::Middle, 0, 20, 10);
  EXPECT_EQ(Viewer->GetCurrentState(), root);
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "TMXTRootMultiSelectState.CancelInput",
                     std::string(TMXTSceneViewer::kPanRuntimeState) + ".CancelInput",
                     "TMXTRootMultiSelectState.MouseUp"}));

  // A double click fits and nests no pan state.
  Viewer->Camera()->SceneScale = 40;
  Viewer->ViewMouseDown(TMXTMouseButton::Middle, mxt::kMiddleButton | mxt::kDoubleClick, 10, 10);
  EXPECT_EQ(Viewer->GetCurrentState(), root);
  EXPECT_LT(Viewer->GetSceneScale(), 1);
}

TEST_F(SceneViewerDispatch, KeysAndWheel) {
  auto root = Install(TMXTSceneViewer::kRootMultiSelectState);
  int escapes = 0;
  Viewer->OnEscape = [&] { ++escapes; };
  std::uint16_t key = 27;
  Viewer->ViewKeyDown(key, 0);
  EXPECT_EQ(escapes, 1);
  root->Params = {3};
  key = 27;
  Viewer->ViewKeyDown(key, 0);
  EXPECT_EQ(escapes, 1);

  // Navigation off: the wheel zooms nothing, yet the state sees it; keys reach only the hook.
  Viewer->NavigationEnabled = false;
  int hooked = 0;
  Viewer->OnViewKeyDown = [&](std::uint16_t&, mxt::TMXTShiftState) { ++hooked; };
  Log.clear();
  const double scale = Viewer->GetSceneScale();
  bool handled = false;
  Viewer->ViewMouseWheel(0, 120, {5, 5}, handled);
  EXPECT_TRUE(handled);
  EXPECT_DOUBLE_EQ(Viewer->GetSceneScale(), scale);
  key = 'A';
  Viewer->ViewKeyDown(key, 0);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(Log, (std::vector<std::string>{"TMXTRootMultiSelectState.MouseWheel"}));

  Viewer->NavigationEnabled = true;
  Viewer->ViewMouseWheel(0, 120, {5, 5}, handled);
  EXPECT_GT(Viewer->GetSceneScale(), scale);
}

TEST(SceneViewerTwoViews, EachViewerOwnsItsCamera) {
  auto a = MakeTestViewer();
  auto b = MakeTestViewer();
  ASSERT_NE(a->Camera(), nullptr);
  EXPECT_NE(a->Camera(), b->Camera());
  a->Zoom(2);
  EXPECT_DOUBLE_EQ(b->GetSceneScale(), 1);
  EXPECT_EQ(a->SceneService().GetScene().FindCamera(a->Camera()->Name), a->Camera());
  EXPECT_EQ(b->SceneService().GetScene().FindCamera(b->Camera()->Name), b->Camera());
}

TEST(SceneViewerNames, ShowingAndRestoringLeavesTheLayerSettingAsItWas) {
  mxt::TMXTLayerSetting setting(nullptr, nullptr);
  const mxt::TMXTElementTypeSet before{1, 2, 90};
  setting.SetNameVisible(0, before);
  const auto matrix = setting.GetNameVisibleMatrix();
  TMXTSceneViewer v;
  v.AttachLayerSetting(&setting, nullptr);

  v.ShowElementNames({5}, false, true, false);
  auto row = setting.GetNameVisible(0);
  for (int t : {1, 2, 5, 74, 75, 78}) EXPECT_TRUE(row.Contains(t)) << t;
  EXPECT_TRUE(row.Contains(90)) << "a type already shown stays on without exclusive";
  v.RestoreElementNames();
  EXPECT_EQ(setting.GetNameVisibleMatrix(), matrix);

  v.ShowElementNames({5}, true, false, true);
  row = setting.GetNameVisible(0);
  EXPECT_EQ(row.Members(), (std::vector<int>{5, 90, 91, 92, 93, 94, 95, 96, 97, 98}));
  v.RestoreElementNames();
  EXPECT_EQ(setting.GetNameVisibleMatrix(), matrix);
  setting.SetNameVisible(0, {7});
  v.RestoreElementNames();  // nothing kept any more
  EXPECT_EQ(setting.GetNameVisible(0).Members(), std::vector<int>{7});
}

}  // namespace
}  // namespace view::test
