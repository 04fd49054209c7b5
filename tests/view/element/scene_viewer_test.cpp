/*
 * Drives a scene viewer through its public calls and checks the camera, walk mode, the dispatch of
 * mouse and key events, picking, snapping and the services it offers to others. MakeTestViewer
 * sets the options, the size and the first view, then reports the first projection; fits asked for
 * before that report are put off until it comes. In the dispatch tests, command states form a
 * chain from the root inwards and write the calls they receive into a log, so the order of calls
 * can be compared exactly. Hooks on the viewer count draws, waits and events, or act in the middle
 * of a running operation. Objects shown in a viewer stay the property of the test, whereas a snap
 * provider is handed over to the viewer.
 */
#include "view/element/scene_viewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/file_utils.h"
#include "compare/sample_comparison.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/system_model_source.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/elements/axis_grid_element.h"
#include "projects/takeoff_project.h"
#include "view/element/element_draw_obj_3d.h"
#include "view/scene/custom_scene_obj.h"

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
  // Weak, because the outer state already owns its child through a shared pointer; two shared
  // pointers would keep both alive for ever.
  std::weak_ptr<mxt::IMXTCommandState> Outer;
  mxt::TMXTCommandStatePtr Child;

  void Write(const std::string& what) {
    // A null log is allowed and turns the recording off, which TViewerPickingState makes use of.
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
  // Matches the exact name alone, so a state has to be given the very name under which the view
  // looks for it.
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
  // Writes its own entry before passing the cancel inwards, so the log reads from the outermost
  // state to the innermost. A child is dropped once its cancel has returned.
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
  // A null state means that the child has finished and is dropped; the log shows it as
  // StartState(nil).
  void StartState(mxt::TMXTCommandStatePtr newState) override {
    Write(newState ? "StartState(" + newState->GetClassNameText() + ")" : "StartState(nil)");
    Child = newState;
    // shared_from_this needs this state to be owned by a shared pointer already, otherwise it
    // throws. States are therefore made with make_shared throughout.
    if (Child) Child->SetOuterState(shared_from_this());
  }
  void SetOuterState(const mxt::TMXTCommandStatePtr& state) override { Outer = state; }
  void Attach(mxt::IEditorAssistantDraw*) override {}
  void SetParams(std::vector<std::int32_t> params) override { Params = std::move(params); }
  void Restart() override {}
  void CanSetVariable(const std::string&, const std::string&, bool&) override {}
  void Notify(const std::shared_ptr<void>&) override { Write("Notify"); }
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
  // The maker reads gViewerPanLog when a pan state is made and not when it is registered. One
  // registration thus serves every test with its own log, and a null pointer merely silences the
  // state.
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
  // The count, the positions and the styles describe the same three lights by their place in the
  // lists, so they have to be changed together.
  v->LightCount = 3;
  v->LightPositions = "200000,200000,500000;-200000,-300000,-500000;400000,400000,100";
  v->LightStyles = "Spot;Spot;Omni";
  v->NavigationEnabled = true;
  v->OnSleep = [sleeps](int) {
    if (sleeps) ++*sleeps;
  };
  // The order matters: the view needs its size before it is initialised, and reporting the
  // projection last leaves no fit waiting when a test starts.
  v->SetViewSize(800, 600);
  v->InitializeView(1);
  v->ProjectionApplied();
  return v;
}

// The tolerance applies to each axis by itself, not to the distance between the points. A
// tolerance of 0 asks for equality.
void ExpectViewerNear(const TVec3& a, const TVec3& b, double tol) {
  EXPECT_NEAR(a.X, b.X, tol);
  EXPECT_NEAR(a.Y, b.Y, tol);
  EXPECT_NEAR(a.Z, b.Z, tol);
}

// ---- camera ----

TEST(SceneViewerCamera, TheTenViewDirectionsPlaceTheCameraAboutTheTarget) {
  auto v = MakeTestViewer();
  v->CameraTarget()->SetPosition({100, 200, 300});
  // The diagonal views stand 0.577 times the depth away along each axis. That is close to 1 /
  // sqrt(3), so their distance from the target is about the depth itself.
  const double d = 10000000, b = 0.577 * d;
  struct TCase {
    std::uint8_t View;
    TVec3 Position, Up;
  };
  // The straight views put the camera at half the depth as an absolute coordinate and do not add
  // the target's: view 1 stands at z 5000000, not 5000300. The diagonal views are measured from
  // the target.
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
  // Starts from another direction, so that the later change to view 1 really moves the camera.
  v->SetViewDirection(7);
  v->CameraTarget()->SetPosition({2e10, 0, 0});
  v->SetViewDirection(1);
  // The far target does more than cap one axis: x and y both become 1e10, although the target's y
  // is 0. The height is still half the depth.
  ExpectViewerNear(v->Camera()->AbsolutePosition(), {1e10, 1e10, 5000000}, 1);

  // From straight above, the orbit swings down along the end's azimuth all the way.
  TMotionTheodoliteView orbit({0, 0, 0});
  orbit.SetEnds({0, 0, 1000}, {-577, -577, 577});
  orbit.SetSteps(40);
  const double endAzimuth = orbit.EndForm().Azimuth;
  // Leaves out step 0, where the camera is straight above and x and y are 0, so that no azimuth
  // could be read from the position.
  for (int i = 1; i < 40; ++i) {
    const TVec3 p = orbit.PositionAt(i);
    // The azimuth is counted from the y axis, hence atan2 with x first.
    EXPECT_NEAR(std::atan2(p.X, p.Y), endAzimuth, 1e-9) << i;
  }
  ExpectViewerNear(orbit.PositionAt(40), {-577, -577, 577}, 1e-9);
}

TEST(SceneViewerCamera, AnimatedZoomsObeyTheZoomOutLimit) {
  struct TCase {
    double Start, Factor, End;
    int Frames;
  };
  // From 0.2 a factor of 0.8 would lead to 0.16 and is refused without a single frame, while 1.2
  // from the same scale goes through to 0.24. The limit therefore holds for zooming out alone.
  // From 2 the same factor 0.8 is allowed and gives 1.6, and a factor of 1 has nothing to animate.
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
    // An animated zoom counts ten frames but calls OnDraw once, so the hook must not be taken for
    // a frame counter.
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
  // The width decides here: 30000 / 800 is 37.5 units a pixel against 21000 / 600 = 35 for the
  // height. The larger of the two filled shares must be 1, and the other stays below it.
  EXPECT_NEAR(std::max(std::abs(b[0] - a[0]) / 800, std::abs(b[1] - a[1]) / 600), 1, 1e-3);

  // A tiny window asks for a huge scale: the plain fit stops at 500, the animated at 300.
  auto tiny = MakeTestViewer();
  tiny->Camera()->SceneScale = 100;
  // The window is 2 by 2 pixels, so the fit would multiply the scale by 600 / 2 = 300. From 100
  // that would be 30000, far beyond the limit.
  tiny->ZoomToScreenRectAnimated({399, 299, 401, 301});
  EXPECT_NEAR(tiny->GetSceneScale(), 300, 1e-9);
}

// An object whose box is the given one, drawing nothing.
class TViewerBoxObject : public scene::TGLBaseSceneObject {
 public:
  // The box is all that the fit needs to know of an object; its corners may coincide, as in the
  // point case below.
  explicit TViewerBoxObject(scene::TAABB box) : FBox(box) {}
  scene::TAABB LocalCullBox() const override { return FBox; }

 private:
  scene::TAABB FBox;
};

TEST(SceneViewerCamera, FitsOfAPointAndOfATinyBox) {
  struct TCase {
    const char* Name;
    scene::TAABB Box;
    double Scale;  // after the fit; 0: as before
  };
  const TCase cases[] = {
      {"a point fits the whole view: nothing moves", {{5000, 4000, 0}, {5000, 4000, 0}}, 0},
      {"a millimetre would need 600: the fit stops at 500",
       {{5000, 4000, 0}, {5001, 4001, 0}},
       500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto v = MakeTestViewer();
    v->Camera()->SceneScale = 2;
    auto holder = std::make_unique<scene::TGLDummyCube>();
    holder->AddChild(std::make_unique<TViewerBoxObject>(c.Box));
    // The holder owns the box object and the test owns the holder. The service only borrows it,
    // which is why it is taken out again at the end of each pass.
    v->SceneService().AddSceneObject(holder.get());
    const TVec3 target = v->CameraTarget()->AbsolutePosition();
    v->ZoomExtents();
    // For the point, the scale and the target must both stay: a box without extent gives no factor
    // to zoom by, and the view is not even centred on it.
    if (c.Scale == 0) {
      EXPECT_DOUBLE_EQ(v->GetSceneScale(), 2);
      ExpectViewerNear(v->CameraTarget()->AbsolutePosition(), target, 1e-9);
    } else {
      EXPECT_DOUBLE_EQ(v->GetSceneScale(), c.Scale);
    }
    v->SceneService().RemoveSceneObject(holder.get());
  }
}

TEST(SceneViewerCamera, AFitBeforeTheFirstProjectionWaitsForIt) {
  TMXTSceneViewer v;
  v.SetViewSize(800, 600);
  // Built by hand and not with MakeTestViewer, because the helper already reports the projection
  // and would leave nothing to wait for.
  v.InitializeView(0);
  v.ZoomExtents();
  EXPECT_TRUE(v.PendingFit());
  // The scale is still the initial 1, so the early fit was noted but not carried out.
  EXPECT_DOUBLE_EQ(v.GetSceneScale(), 1);
  // Reporting the projection runs the fit that was put off and clears the mark.
  v.ProjectionApplied();
  EXPECT_FALSE(v.PendingFit());
  EXPECT_NE(v.GetSceneScale(), 1);
}

TEST(SceneViewerCamera, WindowZoomFramesPanAndScale) {
  // Only a scale change: steps 8 to 19; only a pan: steps 0 to 11.
  auto v = MakeTestViewer();
  // The window used next is centred on (400, 300), the middle of the view, so only the scale has
  // to change.
  v->CameraTarget()->SetPosition({200, 200, 0});
  int frames = v->FrameCount();
  // The window is 200 pixels each way: 800 / 200 = 4 and 600 / 200 = 3. The smaller factor is
  // taken, so that the whole window stays in view.
  v->ZoomToWindow({300, 200, 500, 400});
  EXPECT_EQ(v->FrameCount() - frames, 12);
  EXPECT_NEAR(v->GetSceneScale(), 3, 1e-9);

  const TVec3 before = v->CameraTarget()->AbsolutePosition();
  frames = v->FrameCount();
  // The centre of this window is (200, 150), which lies 200 pixels left of and 150 above the
  // middle of the view.
  v->ZoomToWindow({-200, -150, 600, 450});  // the view's size, centre moved
  EXPECT_EQ(v->FrameCount() - frames, 12);
  const TVec3 moved = v->CameraTarget()->AbsolutePosition() - before;
  EXPECT_NEAR(moved.X, -200 / 3.0, 1e-4);
  // At scale 3 the pixels count a third each. Screen rows grow downwards and world y upwards, so
  // going up the screen gives a positive y.
  EXPECT_NEAR(moved.Y, 150 / 3.0, 1e-4);
}

TEST(SceneViewerCamera, PanMovesTheSceneWithTheCursor) {
  auto v = MakeTestViewer();
  const auto before = v->WorldToScreen({1000, 1000, 0});
  // The cursor goes 40 pixels to the right, and the world point must follow by exactly that much
  // on the screen.
  v->Pan({400, 300}, {440, 300});
  const auto after = v->WorldToScreen({1000, 1000, 0});
  EXPECT_NEAR(after[0] - before[0], 40, 1e-6);
  EXPECT_NEAR(after[1] - before[1], 0, 1e-6);
}

TEST(SceneViewerCamera, WorkPlaneElevationAndPickBoxCache) {
  auto v = MakeTestViewer();
  const TVec3 cam = v->Camera()->Position();
  v->SetWorkPlaneElevation(0);
  // The plane is at 0 already, so the camera must not move at all; the tolerance is 0.
  ExpectViewerNear(v->Camera()->Position(), cam, 0);
  v->SetWorkPlaneElevation(3000);
  // Seen from above, the camera rises with the plane, so its height over the plane stays the same.
  EXPECT_NEAR(v->Camera()->Position().Z, cam.Z + 3000, 1e-6);
  EXPECT_NEAR(v->CameraTarget()->Position().Z, 3000, 1e-9);
  EXPECT_NEAR(v->ScreenToWorkPlane(100, 100).Z, 3000, 0);

  v->SetViewDirection(3);
  v->SetWorkPlaneElevation(1000);
  // In a view from the side the camera and its target both come to the height of the plane, which
  // keeps the line of sight level.
  EXPECT_NEAR(v->Camera()->Position().Z, 1000, 1e-9);
  EXPECT_NEAR(v->CameraTarget()->Position().Z, 1000, 1e-9);

  auto p = MakeTestViewer();
  p->SetPickBoxSize(5);
  const double size = p->GetPickBoxWorldSize();
  // The pick box is given in pixels: 5 pixels at scale 1 are 5 units in the world, and 2.5 after a
  // zoom by 2.
  EXPECT_NEAR(size, 5 / p->GetSceneScale(), 1e-5);
  EXPECT_DOUBLE_EQ(p->GetPickBoxWorldSize(), size);
  // The second request was answered from the cache. The zoom below makes the stored size out of
  // date, so the next request computes a second time.
  EXPECT_EQ(p->PickBoxComputations(), 1);
  p->Zoom(2);
  EXPECT_NEAR(p->GetPickBoxWorldSize(), size / 2, 1e-5);
  EXPECT_EQ(p->PickBoxComputations(), 2);
}

// ---- walk mode ----

TEST(SceneViewerWalk, KeysMouseLookAndPaths) {
  auto v = MakeTestViewer();
  // Kept so that the end of walk mode can be checked to put the camera back where it stood.
  const TVec3 cam = v->Camera()->AbsolutePosition();
  v->SetWalkMode(true, {1000, 2000});
  EXPECT_TRUE(v->GetWalkMode());
  EXPECT_EQ(v->Camera()->CameraStyle, scene::TGLCameraStyle::Perspective);
  const TVec3 eye = v->EyePoint();
  // The walk starts at the given point in plan, with the eye 1700 above the ground.
  ExpectViewerNear(eye, {1000, 2000, 1700}, 1e-9);
  v->WalkKey('W');
  EXPECT_NEAR(scene::Length(v->EyePoint() - eye), 100, 1e-9);
  // One step back undoes one step forward, so both keys move by the same 100 along the same
  // heading.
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
  // When the view tips upwards, the up vector leans back against the heading. A negative product
  // of their horizontal parts shows that the pitch was applied in the right sense.
  EXPECT_LT(up.X * v->Heading().X + up.Y * v->Heading().Y, 0);

  v->SetWalkMode(false, {});
  EXPECT_EQ(v->Camera()->CameraStyle, scene::TGLCameraStyle::Orthogonal);
  ExpectViewerNear(v->Camera()->AbsolutePosition(), cam, 1e-6);

  // Two lines: the walk goes on at the second line's start and ends at its end.
  const std::vector<geom::THVNLine2d> path{geom::THVNLine2d({0, 0}, {100, 0}),
                                           geom::THVNLine2d({100, 500}, {100, 600})};
  // Index and point are both read and changed by NextPathPoint, so they carry the walk from one
  // call to the next and must not be reset in between.
  int index = 0;
  geom::THVNVector2d point{0, 0};
  std::vector<geom::THVNVector2d> points;
  while (TMXTSceneViewer::NextPathPoint(index, point, path)) points.push_back(point);
  ASSERT_GE(points.size(), 4u);
  EXPECT_EQ(points[0], geom::THVNVector2d(40, 0));
  // The first line yields two points, and the third is already the start of the second line: the
  // gap of 500 between the lines is jumped and not walked.
  EXPECT_EQ(points[2], geom::THVNVector2d(100, 500));
  EXPECT_EQ(points.back(), geom::THVNVector2d(100, 600));

  // Leaving walk mode from a pumped event ends the path walk at its next step.
  int steps = 0;
  // The hook runs while WalkAlongPath is still at work, just as an event from the user would. On
  // its second run it ends walk mode.
  v->OnProcessEvents = [&] {
    if (++steps == 2) v->SetWalkMode(false, {});
  };
  v->WalkAlongPath(true, path);
  // A third run of the hook would mean that the walk had gone on after the mode was left.
  EXPECT_EQ(steps, 2);
  EXPECT_FALSE(v->GetWalkMode());
}

// ---- dispatch ----

class SceneViewerDispatch : public ::testing::Test {
 protected:
  // The log pointer is set before anything can make a pan state, so that none is created with a
  // log left null.
  void SetUp() override {
    gViewerPanLog = &Log;
    RegisterViewerPanState();
    Viewer = MakeTestViewer();
  }
  // The registered maker stays in place after the test, so the pointer to this fixture's log must
  // be cleared before the log is gone.
  void TearDown() override {
    Viewer.reset();
    gViewerPanLog = nullptr;
  }
  // The first state installed becomes the root; a further one is started inside the state that is
  // running.
  std::shared_ptr<TViewerRecordingState> Install(const std::string& className) {
    auto s = std::make_shared<TViewerRecordingState>(className, &Log);
    Viewer->SetCommandState(s);
    return s;
  }
  // Declared before Viewer and so destroyed after it, because the states held by the viewer keep a
  // plain pointer to this log.
  std::vector<std::string> Log;
  std::unique_ptr<TMXTSceneViewer> Viewer;
};

// Counts its popups instead of showing anything; Visible decides whether the view may show it at
// all.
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
  // Installing a nested state writes entries too, so the log is emptied to leave only what the
  // click causes.
  Log.clear();
  Viewer->ViewMouseDown(TMXTMouseButton::Right, 0, 10, 10);
  // The cancel enters at the root, which passes it on to TDrawState and then drops it. The press
  // that follows therefore reaches the root.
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
  // A click that opens the popup is used up by it, so the root state sees neither the press nor a
  // cancel.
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
  // The view made this state by its registered name and nested it in the root, which goes on being
  // the outer state.
  EXPECT_TRUE(pan->IsKindOf(TMXTSceneViewer::kPanRuntimeState));
  Log.clear();
  Viewer->ViewMouseUp(TMXTMouseButton::Middle, 0, 20, 10);
  EXPECT_EQ(Viewer->GetCurrentState(), root);
  // Letting go of the button cancels the pan through the root first. The release is then delivered
  // to the root, as the pan state no longer exists.
  EXPECT_EQ(Log, (std::vector<std::string>{
                     "TMXTRootMultiSelectState.CancelInput",
                     std::string(TMXTSceneViewer::kPanRuntimeState) + ".CancelInput",
                     "TMXTRootMultiSelectState.MouseUp"}));

  // A double click fits and nests no pan state.
  Viewer->Camera()->SceneScale = 40;
  Viewer->ViewMouseDown(TMXTMouseButton::Middle, mxt::kMiddleButton | mxt::kDoubleClick, 10, 10);
  EXPECT_EQ(Viewer->GetCurrentState(), root);
  // The scene is empty, so its substitute box is fitted: about 800 / 30000 = 0.027, far below the
  // 40 set before.
  EXPECT_LT(Viewer->GetSceneScale(), 1);
}

TEST_F(SceneViewerDispatch, KeysAndWheel) {
  auto root = Install(TMXTSceneViewer::kRootMultiSelectState);
  int escapes = 0;
  Viewer->OnEscape = [&] { ++escapes; };
  std::uint16_t key = 27;
  Viewer->ViewKeyDown(key, 0);
  EXPECT_EQ(escapes, 1);
  // With parameters the root no longer counts as idle for this purpose, and Escape does not reach
  // the hook.
  root->Params = {3};
  // The key is passed by reference and may be changed by the call, so it is set again each time.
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
  // The wheel is reported as handled even though nothing was zoomed.
  EXPECT_TRUE(handled);
  EXPECT_DOUBLE_EQ(Viewer->GetSceneScale(), scale);
  key = 'A';
  Viewer->ViewKeyDown(key, 0);
  EXPECT_EQ(hooked, 1);
  // The wheel is in the log and the key A is not: with navigation off, a key stops at the hook and
  // never reaches the state.
  EXPECT_EQ(Log, (std::vector<std::string>{"TMXTRootMultiSelectState.MouseWheel"}));

  Viewer->NavigationEnabled = true;
  Viewer->ViewMouseWheel(0, 120, {5, 5}, handled);
  EXPECT_GT(Viewer->GetSceneScale(), scale);
}

// A multi-select state that picks the types given.
class TViewerPickingState : public TViewerRecordingState, public mxt::IMXTSelectableTypesState {
 public:
  TViewerPickingState(mxt::TMXTElementTypeSet types, bool family)
      : TViewerRecordingState(TMXTSceneViewer::kMultiSelectState, nullptr),
        Types(types),
        Family(family) {}
  mxt::TMXTElementTypeSet GetSelectableTypes() const override { return Types; }
  bool GetIncludeTypeFamily() const override { return Family; }
  mxt::TMXTElementTypeSet Types;
  bool Family;
};

TEST_F(SceneViewerDispatch, SelectableTypesFollowTheRunningState) {
  // Without a state there is nothing to pick for, and the text is empty.
  EXPECT_EQ(Viewer->GetSelectableTypesText(), "");
  auto root = Install(TMXTSceneViewer::kRootMultiSelectState);
  EXPECT_EQ(Viewer->GetSelectableTypesText(), "255");
  struct TCase {
    mxt::TMXTElementTypeSet Types;
    bool Family;
    const char* Text;
  };
  // The numbers come out in ascending order, whatever the order given. With the family flag,
  // related types join in: 15 and 25 bring 17, 18, 26 and 47 with them. An empty set stays empty,
  // because there is no type whose family could be added.
  const TCase cases[] = {
      {{25, 15}, false, "15,25"},
      {{25, 15}, true, "15,17,18,25,26,47"},
      {{}, true, ""},
  };
  for (const auto& c : cases) {
    // Each pass starts one more state inside the last, and the text has to follow the innermost.
    Viewer->SetCommandState(std::make_shared<TViewerPickingState>(c.Types, c.Family));
    EXPECT_EQ(Viewer->GetSelectableTypesText(), c.Text);
  }
  Install("TDrawState");  // runs inside the picking state: no types of its own
  EXPECT_EQ(Viewer->GetSelectableTypesText(), "");
}

TEST_F(SceneViewerDispatch, KeysLeftToTheViewAndNotices) {
  Install(TMXTSceneViewer::kRootMultiSelectState);
  Install("TDrawState");
  bool inDispatch = false;
  Viewer->OnViewKeyDown = [&](std::uint16_t&, mxt::TMXTShiftState) {
    // InDispatch can only be seen from inside the call. Once it returns the flag is down again,
    // while key and shift state can still be read.
    inDispatch = Viewer->GetKeyDownArg().InDispatch;
  };
  std::uint16_t key = 'Q';
  Viewer->ViewKeyDown(key, mxt::kShiftKey);
  EXPECT_TRUE(inDispatch);
  EXPECT_FALSE(Viewer->GetKeyDownArg().InDispatch);
  EXPECT_EQ(Viewer->GetKeyDownArg().Key, 'Q');
  EXPECT_EQ(Viewer->GetKeyDownArg().Shift, mxt::kShiftKey);

  Log.clear();
  Viewer->NotifyCurrentState(nullptr);
  // A notice goes to the innermost state alone, so the root must leave no entry. The null payload
  // is passed on like any other.
  EXPECT_EQ(Log, std::vector<std::string>{"TDrawState.Notify"});
}

TEST(SceneViewerServices, TextPixelSizes) {
  struct TCase {
    double Scale;
    int Font, W, H, VW, VH, Size;
  };
  // scale x font x w x h / (650 x 25900), rounded half to even, plus the viewport's ratio.
  const TCase cases[] = {
      {1, 0, 650, 25900, 650, 25900, 1},    {2, 10, 650, 2590, 650, 2590, 3},
      {1, 25, 650, 2590, 650, 2590, 3},     {1, 35, 650, 2590, 650, 2590, 5},
      {1, 10, 325, 1295, 650, 2590, 0 + 4}, {1, 10, 0, 600, 0, 600, 0},
  };
  // Font 25 at scale 1 gives 2.5, which rounds to the even 2, and the ratio 1 makes it 3. Font 35
  // gives 3.5, which rounds to 4 and makes 5. At 325 x 1295 the first term is 0.25 and rounds to
  // 0, while a viewport twice as large each way adds 4. A width of 0 must give 0 and not divide by
  // it.
  for (const auto& c : cases)
    EXPECT_EQ(TMXTSceneViewer::TextPixelSize(c.Scale, c.Font, c.W, c.H, c.VW, c.VH), c.Size)
        << c.Scale << " " << c.Font << " " << c.W << "x" << c.H;
  auto v = MakeTestViewer();
  v->OnReadFont2DSize = [] { return 10; };
  v->SetViewSize(650, 2590);
  v->Camera()->SceneScale = 3;
  // Scale 3 with font 10 gives 3 at this size, and the ratio 1 makes 4.
  EXPECT_EQ(v->GetTextPixelSize(), 4);
}

TEST(SceneViewerServices, DisplayOrderOfElementTypes) {
  std::shared_ptr<zeb::IZEBEngine> engine;
  ::ZEBCreateEngine(&engine);
  // Builds a small dictionary from text, so a case can contain just the fields and rows it is
  // about.
  auto dictionary = [&](const std::string& text) {
    orva::TSystemModelSource source;
    source.AddText(text, "types.txt");
    return source.Build(*engine);
  };
  TMXTSceneViewer v;
  // The model is held by a temporary, so the viewer has to take the orders over during the call
  // and cannot read them from the dictionary later.
  v.LoadDisplayOrder(*dictionary(
      "database DB\ntable ElementTypeDict\nfield ElementTypeID Key\nfield EDODispOrd Integer\n"
      "columns ElementTypeID EDODispOrd\nvalues 0 6\nvalues 25 0\nvalues 77 ~\n"));
  struct TCase {
    int Type, Order;
  };
  // Order 0 is a real place, so types without one answer -1. That covers an empty field (77) as
  // well as a type with no row at all (500).
  for (const TCase& c : {TCase{0, 6}, TCase{25, 0}, TCase{77, -1}, TCase{500, -1}})
    EXPECT_EQ(v.GetDisplayOrder(c.Type), c.Order) << c.Type;
  // A dictionary without the field gives no type an order.
  v.LoadDisplayOrder(*dictionary(
      "database DB\ntable ElementTypeDict\nfield ElementTypeID Key\nrow ElementTypeID=0\n"));
  // Type 0 had order 6 from the first dictionary. That it now has none shows that a load replaces
  // the earlier orders and does not merely add to them.
  EXPECT_EQ(v.GetDisplayOrder(0), -1);

  // The shipped dictionary orders every type, each at a place of its own.
  auto shipped = engine->CreateModel(false);
  engine->GetLoader()->Load(base::GetExePath() + "data/SysInfo.ZEB", *shipped);
  // The model is switched to ready after the file is loaded and before the viewer reads it.
  shipped->SetState(zeb::TZEBState::Ready);
  v.LoadDisplayOrder(*shipped);
  auto types = shipped->FindTable("DB", "ElementTypeDict");
  ASSERT_GT(types->Count(), 90);
  std::set<int> places;
  for (int i = 0; i < types->Count(); ++i) {
    const int type = types->Item(i)->GetAsInteger("ElementTypeID");
    const int place = v.GetDisplayOrder(type);
    EXPECT_GE(place, 0) << type;
    // Inserting a place that is already in the set answers false, so two types with the same order
    // are reported with the type that came second.
    EXPECT_TRUE(places.insert(place).second) << "type " << type << " shares place " << place;
  }
  EXPECT_EQ(v.GetDisplayOrder(25), 0) << "columns come first";
}

TEST(SceneViewerServices, SavedMatricesProjectAsTheViewWasWhenSaved) {
  auto v = MakeTestViewer();
  const TVec3 p{3000, -2000, 500};
  const auto screen = v->WorldToScreen(p);
  // The fourth number is 7 so that a change would show: projecting sets it to 1, as the checks
  // further down expect.
  std::array<float, 4> point{3000, -2000, 500, 7};
  v->ProjectWithSavedMatrices(&point, 1);
  EXPECT_EQ(point, (std::array<float, 4>{3000, -2000, 500, 7})) << "nothing saved yet";
  v->SaveMatrices();
  // Zooming and panning after the save change the live view. The points must still come out where
  // the saved view had them.
  v->Zoom(2);
  v->Pan({400, 300}, {450, 320});
  std::array<float, 4> points[2] = {{3000, -2000, 500, 7}, {0, 0, 0, 0}};
  v->ProjectWithSavedMatrices(points, 2);
  EXPECT_NEAR(points[0][0], screen[0], 1e-2);
  // WorldToScreen counts rows from the top and the saved matrices from the bottom, so one is 600
  // minus the other.
  EXPECT_NEAR(points[0][1], 600 - screen[1], 1e-2) << "window rows count upwards";
  EXPECT_GE(points[0][2], 0);
  EXPECT_LE(points[0][2], 1);
  EXPECT_EQ(points[0][3], 1);
  // The second point shows that the whole array is projected and not just its first entry.
  EXPECT_EQ(points[1][3], 1);
  v->ReleaseSavedMatrices();
  std::array<float, 4> later{1, 2, 3, 4};
  // Once the matrices are released, points are left as they are again, just as before the save.
  v->ProjectWithSavedMatrices(&later, 1);
  EXPECT_EQ(later, (std::array<float, 4>{1, 2, 3, 4}));

  const auto box = v->WorldBoxToScreen({0, 0, 0}, p);
  const auto a = v->WorldToScreen({0, 0, 0}), b = v->WorldToScreen(p);
  EXPECT_NEAR(box[0], a[0], 1e-9);
  EXPECT_NEAR(box[1], 600 - a[1], 1e-9);
  EXPECT_NEAR(box[2], b[0], 1e-9);
  // The box gives the two corners in the order passed and does not sort them: p lies at y -2000,
  // so its row is the lower one although it comes second.
  EXPECT_NEAR(box[3], 600 - b[1], 1e-9);
}

TEST(SceneViewerServices, CoordinateArrowsSitInTheLowerLeftCorner) {
  auto plain = MakeTestViewer();
  EXPECT_EQ(plain->CoordinateArrows(), nullptr);
  plain->SetViewSize(640, 480);  // nothing to place

  TMXTSceneViewer v;
  // Set before InitializeView, which is when the arrows are made.
  v.ShowCoordinateArrows = true;
  v.SetViewSize(800, 600);
  v.InitializeView(0);
  scene::TScrrenDummyCube* cube = v.CoordinateArrows();
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->ScreenX(), 55);
  // The arrows stand 55 pixels from the left and from the bottom edge: 600 - 55 = 545. When the
  // view becomes 400 high the row must follow to 345, while the column stays.
  EXPECT_EQ(cube->ScreenY(), 545);
  EXPECT_TRUE(cube->SycWorldCoordinate());
  ASSERT_EQ(cube->Count(), 1);
  auto* arrows = dynamic_cast<scene::TCoordinateArrowLine*>(cube->Child(0));
  ASSERT_NE(arrows, nullptr);
  EXPECT_EQ(arrows->Name, "ModelSysArrowLine");
  EXPECT_EQ(arrows->ArrowLength(), 50);
  v.SetViewSize(800, 400);
  EXPECT_EQ(cube->ScreenY(), 345);
  EXPECT_EQ(cube->ScreenX(), 55);
}

// A snap provider that keeps the candidates the view hands it.
class TViewerSnapRecorder : public mxt::IMXTSnapEDOPointProvider {
 public:
  bool Enabled = true, Intersect = false;
  int Updates = 0;
  std::vector<mxt::TMXTElementDrawObj*> Candidates;
  geom::THVNPoint3d Cursor;

  geom::THVNPoint3d GetBasePoint() const override { return {}; }
  const mxt::TMXTSnapEDOPointDynArray& GetPoints() const override { return FNone; }
  const mxt::TMXTSnapEDOPointDynArray& GetCursorFeet() const override { return FNone; }
  const mxt::TMXTSnapEDOPointDynArray& GetIntersections() const override { return FNone; }
  mxt::TMXTSnapKinds GetSnapKinds() const override { return 0; }
  bool IsEnabled() const override { return Enabled; }
  bool IsExplicitEnabled() const override { return false; }
  int GetHighlightRange() const override { return 0; }
  std::uint32_t GetMarkerColor() const override { return 0; }
  bool GetIntersectEnabled() const override { return Intersect; }
  bool GetUserFlag() const override { return false; }
  void SetUserFlag(bool) override {}
  void SetHighlightRange(int) override {}
  void SetSnapKinds(mxt::TMXTSnapKinds) override {}
  void SetBasePoint(const geom::THVNPoint3d&) override {}
  void SetEnabled(bool value) override { Enabled = value; }
  // Ignored on purpose, so that Enabled tells only what SetEnabled was given.
  void SetExplicitEnabled(bool) override {}
  void SetOnAdjust(mxt::TMXTSnapAdjustHandler) override {}
  void SetIntersectEnabled(bool value) override { Intersect = value; }
  void UpdateCandidates(const std::vector<mxt::TMXTElementDrawObj*>& list,
                        const geom::THVNPoint3d& cursor) override {
    ++Updates;
    // Copies the list, so the test can compare it after the view has finished with its own.
    Candidates = list;
    Cursor = cursor;
  }
  void SetCandidates(const std::vector<mxt::TMXTElementDrawObj*>&) override {}
  void AddCandidate(mxt::TMXTElementDrawObj*) override {}
  bool FindSnapPoint(const geom::THVNPoint3d&, geom::THVNPoint3d&, double, geom::THVNPoint3d&, int&,
                     std::int64_t&) override {
    return false;
  }
  void Clear(bool resetBase, bool resetKinds) override {
    // Notes both flags for each call, so a test can see what was cleared as well as how often.
    Clears.push_back({resetBase, resetKinds});
  }
  void RefreshCandidates() override {}
  std::vector<std::pair<bool, bool>> Clears;

 private:
  // A member, because the getters for the points return references to it.
  mxt::TMXTSnapEDOPointDynArray FNone;
};

// An axis grid of the sample drawn as its axes' lines on the ground.
class TViewerGridLines : public view::TMXTElementDrawObj3D {
 public:
  // SetEDO ties the drawn lines to the grid, which is how a pick on them leads back to it. The
  // grid is held by reference and must outlive this object.
  explicit TViewerGridLines(mxt::TMXTAxisGridEDO& grid) : Grid(grid) { SetEDO(&grid); }
  void BuildList(scene::TGLRenderContext& ctx) override {
    ctx.Canvas->Begin(view::gl::TGLPrimitive::Lines);
    for (int i = 0; i < Grid.GetAxisCount(); ++i)
      if (const auto* curve = Grid.GetAxisItem(i)->GetFullCurve()) {
        // Two vertices make one line. An axis without a full curve adds neither, so the pairs stay
        // in step.
        ctx.Canvas->Vertex(curve->StartPt().X, curve->StartPt().Y, 0);
        ctx.Canvas->Vertex(curve->EndPt().X, curve->EndPt().Y, 0);
      }
    ctx.Canvas->End();
  }
  // Flat at height 0, like the lines. The fit in the test depends on this box to bring the grid
  // into view.
  scene::TAABB LocalCullBox() const override {
    const geom::THVNBox2d b = Grid.GetAxisExtents(false, false);
    return {{b.X1, b.Y1, 0}, {b.X2, b.Y2, 0}};
  }
  mxt::TMXTAxisGridEDO& Grid;
};

TEST_F(SceneViewerDispatch, NestedStatesAndResetsSwitchSnappingOff) {
  auto owned = std::make_unique<TViewerSnapRecorder>();
  TViewerSnapRecorder& snap = *owned;  // the viewer owns its provider
  Viewer->SetSnapProvider(std::move(owned));
  Install(TMXTSceneViewer::kRootMultiSelectState);
  EXPECT_TRUE(snap.Enabled) << "a new root leaves snapping as it was";
  Install("TDrawState");
  EXPECT_FALSE(snap.Enabled);
  snap.Enabled = true;
  // With resets forbidden, ResetState must do nothing at all: snapping stays on and the provider
  // is not cleared.
  Viewer->SetAllowStateReset(false);
  Viewer->ResetState();
  EXPECT_TRUE(snap.Enabled);
  EXPECT_TRUE(snap.Clears.empty());
  Viewer->SetAllowStateReset(true);
  Viewer->ResetState();
  EXPECT_FALSE(snap.Enabled);
  EXPECT_EQ(snap.Clears, (std::vector<std::pair<bool, bool>>{{true, false}}))
      << "the base point goes, the kinds stay";
  // This frees the recorder, so snap must not be used after it.
  Viewer->SetSnapProvider(nullptr);
}

class SceneViewerAxisGrid : public vpq::test::TSampleComparison {};

TEST_F(SceneViewerAxisGrid, PicksGiveTheCrossedAxesFirstAndSnapsTakeOnlyMarkedAxes) {
  const std::string file = Box / "S.KVT";
  std::filesystem::copy_file(
      mxt::test::SampleOutput().ContainerFile("A").parent_path() / "Sample.KVT", file);
  auto project = Open(file);
  auto* side = static_cast<mxt::TMXT2008Project*>(project->GetProjectA());
  ASSERT_NE(side, nullptr);
  mxt::TMXTAxisGridEDO* grid = nullptr;
  auto it = side->GetEDOContainer()->CreateIteratorAll();
  // Ends at the first grid found; the null check in the condition keeps a later element from
  // overwriting it.
  for (it->First(); !it->Eof() && !grid; it->Next())
    grid = dynamic_cast<mxt::TMXTAxisGridEDO*>(it->Current());
  ASSERT_NE(grid, nullptr) << "the sample has an axis grid";
  ASSERT_GE(grid->GetAxisCount(), 2);
  {
    // The viewer and the drawn lines refer to the grid, so they live in a block that ends before
    // the project is closed.
    auto v = MakeTestViewer();
    auto holder = std::make_unique<scene::TGLDummyCube>();
    holder->AddChild(std::make_unique<TViewerGridLines>(*grid));
    v->SceneService().AddSceneObject(holder.get());
    v->ZoomExtents();

    // A small square on the middle of the first axis.
    mxt::TMXTElementDrawObj* first = grid->GetAxisItem(0);
    const auto* curve = grid->GetAxisItem(0)->GetFullCurve();
    ASSERT_NE(curve, nullptr);
    // The middle of the axis lies well inside the line, so the square meets the first axis
    // whatever its length at the ends.
    const geom::THVNVector2d mid = (curve->StartPt() + curve->EndPt()) * 0.5;
    const auto at = v->WorldToScreen({mid.X, mid.Y, 0});
    // Reaches 3 pixels to each side of the point, which leaves room for rounding when the thin
    // line is drawn.
    const TMXTScreenRect square{at[0] - 3, at[1] - 3, at[0] + 3, at[1] + 3};
    const auto picked = v->GetPickedEDOs(square);
    ASSERT_GE(picked.size(), 2u);
    EXPECT_EQ(picked.front(), first);
    EXPECT_EQ(picked.back(), grid);
    // Stops before the last entry, which is the grid itself and was checked above.
    for (std::size_t i = 0; i + 1 < picked.size(); ++i)
      EXPECT_EQ(picked[i]->GetElementTypeID(), 250) << "only axes come before the grid";
    EXPECT_TRUE(v->GetPickedEDOs({1, 1, 4, 4}).empty()) << "nothing drawn in the corner";

    // Snapping: only marked elements that snap; the grid itself never, marked or not.
    auto owned = std::make_unique<TViewerSnapRecorder>();
    TViewerSnapRecorder& snap = *owned;  // the viewer owns its provider
    v->SetSnapProvider(std::move(owned));
    // The grid is marked as well, so that its absence from the candidates is due to what it is and
    // not to a missing mark.
    grid->SetStateBit3(true);
    first->SetStateBit3(true);
    // Mouse positions are whole pixels. The cursor is therefore compared with the rounded position
    // carried back to the work plane, and not with the exact middle of the axis.
    const int x = static_cast<int>(std::lround(at[0])), y = static_cast<int>(std::lround(at[1]));
    v->ViewMouseMove(0, x, y);
    EXPECT_EQ(snap.Updates, 1);
    EXPECT_EQ(snap.Candidates, std::vector<mxt::TMXTElementDrawObj*>{first});
    ExpectViewerNear(snap.Cursor, v->ScreenToWorkPlane(x, y), 1e-9);
    first->SetStateBit3(false);
    v->ViewMouseMove(0, x, y);
    // With no candidate the provider is not called at all, not even with an empty list.
    EXPECT_EQ(snap.Updates, 1) << "nothing left to hand over";
    first->SetStateBit3(true);
    snap.Enabled = false;
    v->ViewMouseMove(0, x, y);
    EXPECT_EQ(snap.Updates, 1) << "snapping off";
    // Enabled is still false here, so the update that follows is owed to Intersect alone.
    snap.Intersect = true;
    v->ViewMouseMove(0, x, y);
    EXPECT_EQ(snap.Updates, 2) << "intersections alone still need the candidates";
    // The marks sit on elements of the project and not on the viewer, so they are taken back
    // before both go.
    grid->SetStateBit3(false);
    first->SetStateBit3(false);
    v->SceneService().RemoveSceneObject(holder.get());
  }
  project->Close();
}

TEST(SceneViewerTwoViews, EachViewerOwnsItsCamera) {
  auto a = MakeTestViewer();
  auto b = MakeTestViewer();
  ASSERT_NE(a->Camera(), nullptr);
  EXPECT_NE(a->Camera(), b->Camera());
  a->Zoom(2);
  // Only the first viewer was zoomed; a shared camera would show 2 here.
  EXPECT_DOUBLE_EQ(b->GetSceneScale(), 1);
  // Looking a camera up by name must find the viewer's own one, even where both viewers use the
  // same name.
  EXPECT_EQ(a->SceneService().GetScene().FindCamera(a->Camera()->Name), a->Camera());
  EXPECT_EQ(b->SceneService().GetScene().FindCamera(b->Camera()->Name), b->Camera());
}

TEST(SceneViewerNames, ShowingAndRestoringLeavesTheLayerSettingAsItWas) {
  mxt::TMXTLayerSetting setting(nullptr, nullptr);
  const mxt::TMXTElementTypeSet before{1, 2, 90};
  setting.SetNameVisible(0, before);
  // A copy of the whole matrix, to show that a restore brings back every row and not just the one
  // looked at.
  const auto matrix = setting.GetNameVisibleMatrix();
  TMXTSceneViewer v;
  v.AttachLayerSetting(&setting, nullptr);

  // Without exclusive, the new type joins those already shown, so 1, 2 and 90 have to survive.
  v.ShowElementNames({5}, false, true, false);
  auto row = setting.GetNameVisible(0);
  for (int t : {1, 2, 5, 74, 75, 78}) EXPECT_TRUE(row.Contains(t)) << t;
  EXPECT_TRUE(row.Contains(90)) << "a type already shown stays on without exclusive";
  v.RestoreElementNames();
  EXPECT_EQ(setting.GetNameVisibleMatrix(), matrix);

  v.ShowElementNames({5}, true, false, true);
  row = setting.GetNameVisible(0);
  // With exclusive, 1 and 2 drop out. This call also brings in 90 to 98, so 90 is there by the
  // call and not left over from before.
  EXPECT_EQ(row.Members(), (std::vector<int>{5, 90, 91, 92, 93, 94, 95, 96, 97, 98}));
  v.RestoreElementNames();
  EXPECT_EQ(setting.GetNameVisibleMatrix(), matrix);
  setting.SetNameVisible(0, {7});
  // The state kept by the last show was used up by the restore before this. A second restore must
  // not bring it back over the value set in the meantime.
  v.RestoreElementNames();  // nothing kept any more
  EXPECT_EQ(setting.GetNameVisible(0).Members(), std::vector<int>{7});
}

}  // namespace
}  // namespace view::test
