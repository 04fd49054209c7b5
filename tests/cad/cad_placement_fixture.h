#pragma once

// A view without a window for driving the drawing's placement states: the fake editor
// service (pixels are world millimetres) with a snap provider that snaps to the points a test
// lists, a record of the scene objects, redraws and zooms the states ask for, and the mouse
// and keys delivered to the view's idle root the way the model view delivers them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "cad/cad_command_hooks.h"
#include "cad/cad_fixture.h"
#include "cad/cad_placement_states.h"
#include "edit/model_view_fakes.h"
#include "edit/select_states.h"
#include "edit/view_states.h"
#include "framework/sys_model_manager.h"
#include "model/core/snap_provider_intf.h"
#include "projects/takeoff_project.h"

namespace mxt::test {

// Snaps to the nearest listed point within the pick distance, when switched on.
class TPlacementSnap : public IMXTSnapEDOPointProvider {
 public:
  std::vector<geom::THVNPoint3d> Targets;
  bool Enabled = false;
  geom::THVNPoint3d Base;

  geom::THVNPoint3d GetBasePoint() const override { return Base; }
  const TMXTSnapEDOPointDynArray& GetPoints() const override { return FNone; }
  const TMXTSnapEDOPointDynArray& GetCursorFeet() const override { return FNone; }
  const TMXTSnapEDOPointDynArray& GetIntersections() const override { return FNone; }
  TMXTSnapKinds GetSnapKinds() const override { return 1; }
  bool IsEnabled() const override { return Enabled; }
  bool IsExplicitEnabled() const override { return false; }
  int GetHighlightRange() const override { return 0; }
  std::uint32_t GetMarkerColor() const override { return 0; }
  bool GetIntersectEnabled() const override { return false; }
  bool GetUserFlag() const override { return false; }
  void SetUserFlag(bool) override {}
  void SetHighlightRange(int) override {}
  void SetSnapKinds(TMXTSnapKinds) override {}
  void SetBasePoint(const geom::THVNPoint3d& pt) override { Base = pt; }
  void SetEnabled(bool value) override { Enabled = value; }
  void SetExplicitEnabled(bool) override {}
  void SetOnAdjust(TMXTSnapAdjustHandler) override {}
  void SetIntersectEnabled(bool) override {}
  void UpdateCandidates(const std::vector<TMXTElementDrawObj*>&,
                        const geom::THVNPoint3d&) override {}
  void SetCandidates(const std::vector<TMXTElementDrawObj*>&) override {}
  void AddCandidate(TMXTElementDrawObj*) override {}
  bool FindSnapPoint(const geom::THVNPoint3d& cursor, geom::THVNPoint3d& snapPt,
                     double pickDistance, geom::THVNPoint3d& adjustedPt, int& n,
                     std::int64_t& m) override {
    for (const auto& t : Targets)
      if (std::hypot(t.X - cursor.X, t.Y - cursor.Y) <= pickDistance) {
        snapPt = adjustedPt = t;
        n = 0;
        m = 0;
        return true;
      }
    return false;
  }
  void Clear(bool, bool) override {}
  void RefreshCandidates() override {}

 private:
  TMXTSnapEDOPointDynArray FNone;
};

class TPlacementView : public TFakeEditorService {
 public:
  int SceneObjects = 0;
  int Refreshes = 0;
  int ZoomAlls = 0;
  void AddToScene(view::scene::TGLBaseSceneObject* object) override {
    if (object) ++SceneObjects;
  }
  void Refresh() override { ++Refreshes; }
  void ZoomExtents() override { ++ZoomAlls; }
};

// The idle root of the view, a drawing (floor 1 at 3.3 m) the states work on, the dialogs
// answered from a queue and the hooks' answers chosen per test.
class TPlacementTest : public TCADDrawingTest {
 protected:
  // The display lists come from the shipped system model.
  static void SetUpTestSuite() { orva::TORVASysModelManager::InstallSysModels(); }
  void SetUp() override {
    TCADDrawingTest::SetUp();
    RegisterSelectStates();
    Dialogs = std::make_shared<base::TAnsweringDialogService>();
    base::SetDialogService(Dialogs);
    View.SnapProvider = &Snap;
    auto idle = std::make_shared<TMXtNullCommandState>();
    idle->Create(&View, nullptr, {0, 0, 0, 0, 0});
    View.SetCommandState(idle);
  }
  void TearDown() override {
    MXTCadCommandHooks::SetAskFile(nullptr);
    MXTCadCommandHooks::SetInputBox(nullptr);
    base::SetDialogService(nullptr);
    // The states end before the drawing and the view they hold.
    if (View.Root) View.Root->StartState(nullptr);
    View.Root.reset();
    TCADDrawingTest::TearDown();
  }

  // A state of the class on the view and the test's drawing, started in the idle root.
  template <class T>
  std::shared_ptr<T> Start(TMXT2008Project* project = nullptr) {
    auto state = std::make_shared<T>();
    state->Create(&View, project, {0, 0, 0, 0, 0});
    state->SetDrawing(Drawing.get());
    View.SetCommandState(state);
    return state;
  }
  // The state running in the root; nil once the command ended.
  TMXTCommandStatePtr Running() const { return View.Root->GetChildState(); }

  // A picture of w x h pixels (20 mm each) placed at (x, y).
  TMXTCADImageEDO* Picture(double w, double h, double x = 0, double y = 0) {
    TMXTCADImageEDO* picture = Drawing->GetImageEdos()->AddImage("plan.bmp");
    picture->SetPixelWidth(w);
    picture->SetPixelHeight(h);
    if (x != 0 || y != 0) picture->Move({x, y});
    return picture;
  }

  void Move(int x, int y) { View.Root->MouseMove(0, {x, y}); }
  void Press(int x, int y) { View.Root->MouseDown(TMXTMouseButton::Left, kLeftButton, {x, y}); }
  void Release(int x, int y) { View.Root->MouseUp(TMXTMouseButton::Left, 0, {x, y}); }
  void Click(int x, int y) {
    Move(x, y);
    Press(x, y);
    Release(x, y);
  }
  void Drag(int x1, int y1, int x2, int y2) {
    Move(x1, y1);
    Press(x1, y1);
    Move(x2, y2);
    Release(x2, y2);
  }
  // The model view's order: release, cancel, then the press for a state still running.
  void RightClick(int x, int y) {
    View.Root->MouseUp(TMXTMouseButton::Right, 0, {x, y});
    View.Root->CancelInput();
    if (View.Root->GetChildState())
      View.Root->MouseDown(TMXTMouseButton::Right, kRightButton, {x, y});
  }
  void Esc() { View.Root->ConfirmInput(); }

  std::vector<std::string> Messages() const { return Dialogs->Texts(); }

  // A takeoff project that was never opened: its model state keeps the display lists.
  std::unique_ptr<TMXT2008Project> Project = std::make_unique<TMXT2008Project>();
  TPlacementView View;
  TPlacementSnap Snap;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs;
};

}  // namespace mxt::test
