// The view's own states: the middle-button pan inside a running chain, and navigation that
// keeps the snap base point of the command it interrupts.

#include "edit/view_states.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "edit/model_view_fakes.h"
#include "edit/snap_provider.h"

namespace {

using mxt::TMXTScreenPoint;
using mxt::test::TFakeEditorService;

// A view whose idle root shows cursor 5, with a pan started in it as the view starts one.
struct TPanScene {
  TFakeEditorService View;
  std::shared_ptr<mxt::TMXtNullCommandState> Root = std::make_shared<mxt::TMXtNullCommandState>();
  std::shared_ptr<mxt::TMXTPanRuntimeState> Pan = std::make_shared<mxt::TMXTPanRuntimeState>();
  TPanScene() {
    Root->Create(&View, nullptr, {});
    Pan->Create(&View, nullptr, {});
    View.SetCommandState(Root);
    Root->SetCursor(5);
    View.SetCommandState(Pan);
  }
};

TEST(PanRuntimeState, PansOnlyWithAButtonHeldAndAPlaceToStartFrom) {
  TPanScene scene;
  ASSERT_EQ(scene.Root->GetChildState(), scene.Pan);
  using TPans = std::vector<std::pair<TMXTScreenPoint, TMXTScreenPoint>>;
  // The first move after the start has nothing to pan from.
  scene.Root->MouseMove(mxt::kMiddleButton, {10, 10});
  EXPECT_TRUE(scene.View.Pans.empty());
  // A move without buttons only records where the cursor is.
  scene.Root->MouseMove(0, {20, 20});
  EXPECT_TRUE(scene.View.Pans.empty());
  EXPECT_EQ(scene.Pan->GetLastPos(), (TMXTScreenPoint{20, 20}));
  scene.Root->MouseMove(mxt::kMiddleButton, {25, 30});
  scene.Root->MouseMove(mxt::kLeftButton, {30, 30});
  scene.Root->MouseMove(mxt::kRightButton, {40, 40});
  scene.Root->MouseDown(mxt::TMXTMouseButton::Middle, mxt::kMiddleButton, {0, 0});
  scene.Root->MouseMove(mxt::kMiddleButton, {5, 5});
  EXPECT_EQ(scene.View.Pans, (TPans{{{20, 20}, {25, 30}}, {{25, 30}, {30, 30}}, {{0, 0}, {5, 5}}}));
  EXPECT_EQ(scene.View.GetCurrentState(), scene.Pan);
}

TEST(PanRuntimeState, TheCursorOfTheInterruptedStateReturns) {
  TPanScene scene;
  EXPECT_EQ(scene.Pan->GetSavedCursor(), 5);
  EXPECT_EQ(scene.View.Cursor, 1);
  // The middle button's release cancels the pan.
  scene.View.CancelRootInput();
  EXPECT_EQ(scene.Root->GetChildState(), nullptr);
  EXPECT_EQ(scene.View.Cursor, 5);
}

TEST(ZoomPanState, NavigatingKeepsTheSnapBasePoint) {
  TFakeEditorService view;
  mxt::TMXTSnapEDOPointProvider provider;
  view.SnapProvider = &provider;
  struct TCase {
    std::shared_ptr<mxt::TMXTCommandState> State;
    double BaseAfterReset;
  };
  for (const TCase& c : {TCase{std::make_shared<mxt::TMXTPanRuntimeState>(), 700},
                         TCase{std::make_shared<mxt::TMXtNullCommandState>(), 0}}) {
    SCOPED_TRACE(c.State->GetClassNameText());
    c.State->Create(&view, nullptr, {});
    provider.SetBasePoint({700, 300, 0});
    c.State->ResetSnapPoints();
    EXPECT_EQ(provider.GetBasePoint().X, c.BaseAfterReset);
  }
  auto zoom = std::make_shared<mxt::TMXTZoomPanState>();
  zoom->Create(&view, nullptr, {});
  bool done = false;
  zoom->DoConfirm(done);
  EXPECT_TRUE(done);
  EXPECT_EQ(view.Cursor, 11);
  EXPECT_TRUE(zoom->IsKindOf("TMXTCommandState"));
  EXPECT_FALSE(zoom->IsKindOf("TMXTPanRuntimeState"));
}

}  // namespace
