// The sketch map's tool states on a view without a window: what the property state describes
// after a pick, how the quantity and expression states pick and hand on their picks, and the
// rotate state's ball.

#include "ui/results/module_cmd_states.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "edit/model_view_fakes.h"
#include "edit/view_states.h"
#include "model/core/takeoff_fixture.h"
#include "model/geometry/point_shape.h"
#include "report/show_edo_fakes.h"
#include "report/show_edo_strategy.h"
#include "view/element/scene_viewer.h"
#include "view/scene/hint_manager_intf.h"

namespace vpq {
namespace {

using mxt::TMXTElementDrawObj;

// Writes into a log that the view owns, not into itself. The log can therefore still be read after
// the state has destroyed its manager, and the destructor's count in Freed is the proof that this
// happened.
class TRecordingHint : public view::scene::IMXTHintManager {
 public:
  struct TLog {
    bool Active = false;
    bool Shown = false;
    std::string Text;
    int Freed = 0;
  };
  explicit TRecordingHint(TLog& log) : FLog(log) {}
  ~TRecordingHint() override { ++FLog.Freed; }
  void SetActive(bool value) override { FLog.Active = value; }
  bool GetActive() const override { return FLog.Active; }
  void SetHintText(const std::string& text) override { FLog.Text = text; }
  std::string GetHintText() const override { return FLog.Text; }
  void ShowHintAtViewPoint(mxt::TMXTScreenPoint) override { FLog.Shown = true; }
  void HideHint() override { FLog.Shown = false; }

 private:
  TLog& FLog;
};

// Hands out a new manager on each call, but all of them share the one Hint log. The log holds the
// last text and visibility written, and Freed adds up over all managers made.
class THintView : public mxt::test::TFakeEditorService {
 public:
  TRecordingHint::TLog Hint;
  std::unique_ptr<view::scene::IMXTHintManager> CreateHintManager() override {
    return std::make_unique<TRecordingHint>(Hint);
  }
};

// A picked element with a description of its own and a chosen element id.
class TDescribedEDO : public mxt::test::TPickEDO {
 public:
  TDescribedEDO(int type, std::string text, TMXTElementDrawObj* parent = nullptr)
      : TPickEDO(type, parent), FText(std::move(text)) {}
  std::string GetDescriptionText() const override { return FText; }
  int SubEDOCount() const override { return static_cast<int>(Units.size()); }
  TMXTElementDrawObj* GetSubEDO(int i) const override { return Units.at(i); }
  // Not owned: the units must outlive the element. A unit takes its parent's address at
  // construction, so the parent is built first and this list is filled afterwards.
  std::vector<TMXTElementDrawObj*> Units;

 private:
  std::string FText;
};

class ModuleCmdStates : public ::testing::Test {
 protected:
  // Sets a state up without running it in the view: Create passes the view and parameters, then
  // the state gets the selection that the fixture shares. Tests fill Selection->Items themselves,
  // standing in for a pick, and then call the step that follows it.
  template <class T>
  std::shared_ptr<T> Make(std::vector<std::int32_t> params) {
    auto state = std::make_shared<T>();
    state->Create(&View, nullptr, std::move(params));
    state->SetSelSetService(Selection);
    return state;
  }

  // Takes effect by being constructed, as no test names it. The quantity test relies on it when it
  // casts its state's strategy to TRecordingShowEdoStrategy.
  test::TRecordingShowEdoMaker Strategies;
  THintView View;
  std::shared_ptr<mxt::test::TFakeSelSet> Selection = std::make_shared<mxt::test::TFakeSelSet>();
};

TEST_F(ModuleCmdStates, TheHintDescribesOnePickAndASecondClickHidesIt) {
  auto state = Make<TShowEDOPropInfoState>({0});
  EXPECT_TRUE(View.Hint.Active);
  EXPECT_EQ(state->SelectModes, mxt::TMXTBaseMultiSelectState::kPointPick);
  EXPECT_TRUE(state->ClearBeforeSelect);

  TDescribedEDO grid(74, "轴网"), wall(0, "墙 Q-1"), door(4, "门 M-1");
  // A pick that meets an axis grid and a wall describes the wall.
  Selection->Items = {&grid, &wall};
  state->DescribeSelection({10, 10});
  EXPECT_EQ(Selection->Items, std::vector<TMXTElementDrawObj*>{&wall});
  EXPECT_EQ(state->LastShown(), &wall);
  EXPECT_TRUE(View.Hint.Shown);
  // Each described element gives a floor line and then its own text, each ended by CR LF. These
  // elements yield no floor, so nothing follows the colon.
  EXPECT_EQ(View.Hint.Text, "楼层:\r\n墙 Q-1\r\n");

  // Another element replaces the text; the same one again hides the hint.
  Selection->Items = {&door};
  state->DescribeSelection({10, 10});
  EXPECT_EQ(View.Hint.Text, "楼层:\r\n门 M-1\r\n");
  // Refilled as a fresh click on the same door would leave it. The state recognises the repeat by
  // LastShown, so all these picks must go through one state.
  Selection->Items = {&door};
  state->DescribeSelection({10, 10});
  EXPECT_FALSE(View.Hint.Shown);
  EXPECT_EQ(state->LastShown(), nullptr);
  EXPECT_TRUE(Selection->Items.empty());

  // Only grids picked: nothing to describe.
  Selection->Items = {&grid};
  // The hint is already hidden and LastShown is null here, so the check shows that a grid alone
  // does not bring the hint back.
  state->DescribeSelection({10, 10});
  EXPECT_FALSE(View.Hint.Shown);

  bool done = false;
  state->DoCancel(done);
  EXPECT_TRUE(done);
  EXPECT_EQ(View.Hint.Freed, 1);
  EXPECT_EQ(state->HintManager(), nullptr);
}

TEST_F(ModuleCmdStates, APickOverTwoElementsDescribesTheOneWithTheSmallerId) {
  auto model = mxt::test::TakeoffModel();
  // The element with id 7 is made first and also stands first in the selection. Neither order can
  // thus explain the result; only 5 < 7 can.
  auto later = mxt::test::MakeEDO(mxt::test::AddElement(*model, 7, 0, 1, "Q-7"));
  auto earlier = mxt::test::MakeEDO(mxt::test::AddElement(*model, 5, 0, 1, "Q-5"));
  // Both get the same type, so the type cannot decide between them.
  later->SetElementTypeID(0);
  earlier->SetElementTypeID(0);
  auto state = Make<TShowEDOPropInfoState>({0});
  Selection->Items = {later.get(), earlier.get()};
  state->DescribeSelection({0, 0});
  EXPECT_EQ(Selection->Items, std::vector<TMXTElementDrawObj*>{earlier.get()});
  EXPECT_EQ(state->Picked(), earlier.get());
}

TEST_F(ModuleCmdStates, APickedFoundationUnitDescribesItsFoundationWithItsUnits) {
  auto state = Make<TShowEDOPropInfoState>({0});
  TDescribedEDO foundation(51, "条形基础 TJ-1");
  TDescribedEDO unit(81, "条基单元 1", &foundation);
  // The point shape is what moves the description up to the parent. The strip further down has the
  // same type 81 and the same parent but no shape, and stays itself.
  unit.SetShape(std::make_unique<mxt::TMXTPointShape>());
  foundation.Units = {&unit};
  unit.SetRefKind(3);
  Selection->Items = {&unit};
  state->DescribeSelection({0, 0});
  EXPECT_EQ(state->Picked(), &foundation);
  // The foundation's two lines come first, then the two lines of its unit, and one empty line
  // closes the list of units.
  EXPECT_EQ(View.Hint.Text, "楼层:\r\n条形基础 TJ-1\r\n楼层:\r\n条基单元 1\r\n\r\n");

  // A unit without a point shape is described as itself.
  TDescribedEDO strip(81, "条基单元 2", &foundation);
  Selection->Items = {&strip};
  state->DescribeSelection({0, 0});
  EXPECT_EQ(state->Picked(), &strip);

  // The elements do have a text, "x", so the empty result comes from their type alone.
  for (int type : {74, 75, 78, 150, 151, 152, 250})
    EXPECT_EQ(TShowEDOPropInfoState::Describe(TDescribedEDO(type, "x")), "") << type;
}

TEST_F(ModuleCmdStates, QuantityStatesHandTheirPicksToTheirWindowAndPlaceIt) {
  auto qty = Make<TShowEdoQtyCmdState>({kShowQtyParam});
  auto expr = Make<TShowEdoQtyCmdState>({kShowExprParam});
  // The first parameter chooses the strategy. A value that stands for no window, such as 5, leaves
  // Strategy() null.
  auto none = Make<TShowEdoQtyCmdState>({5});
  EXPECT_EQ(none->Strategy(), nullptr);
  ASSERT_NE(qty->Strategy(), nullptr);
  EXPECT_EQ(qty->Strategy()->Kind(), TVPQShowEdoKind::Quantities);
  EXPECT_EQ(expr->Strategy()->Kind(), TVPQShowEdoKind::Expressions);
  // The quantity state adds to the selection; the expression state takes one pick at a time.
  EXPECT_FALSE(qty->ClearBeforeSelect);
  EXPECT_EQ(qty->SelectModes, 7);
  EXPECT_TRUE(expr->ClearBeforeSelect);
  EXPECT_EQ(expr->SelectModes, 1);

  std::vector<IVPQShowEdoForm*> placed;
  int closed = 0;
  qty->SetOnPlaceForm(
      [&](TShowEdoQtyCmdState&, IVPQShowEdoForm& form) { placed.push_back(&form); });
  qty->SetOnFormClosed([&](TShowEdoQtyCmdState&) { ++closed; });
  // Set before there is any window; the value must be kept until the first pick, where it arrives
  // at the strategy as Tag 1.
  qty->SetQtyKind(1);
  // The window is not made with the state but by the first pick that is handed on.
  EXPECT_EQ(qty->GetForm(), nullptr);

  TDescribedEDO grid(74, "轴网"), wall(0, "墙"), beam(15, "梁");
  Selection->Items = {&grid, &wall, &beam};
  qty->AfterSelect();
  auto* keep = dynamic_cast<test::TRecordingShowEdoStrategy*>(qty->Strategy());
  ASSERT_NE(keep, nullptr);
  // The grid is filtered out and the other picks keep their order.
  EXPECT_EQ(keep->Elements, (std::vector<TMXTElementDrawObj*>{&wall, &beam}));
  EXPECT_EQ(keep->Tag, 1);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0], qty->GetForm());
  qty->SetFormAppearance({"审核工程 - ", 520, 25, 600, 250});
  // The given text is only a prefix: "审核工程 - " is put before the window's own title.
  EXPECT_EQ(qty->GetForm()->Caption(), "审核工程 - 查看构件图元工程量");
  EXPECT_EQ(qty->GetForm()->Bounds().Height, 250);

  // Closing the window drops the picks.
  keep->Close();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(qty->FormShown());
  EXPECT_TRUE(Selection->Items.empty());

  // Ending the tool hides the window and clears the selection.
  Selection->Items = {&beam};
  // A pick after closing shows the window again, so a close does not end the tool.
  qty->AfterSelect();
  EXPECT_TRUE(qty->GetForm()->IsShown());
  bool done = false;
  qty->DoConfirm(done);
  EXPECT_TRUE(done);
  // Confirming hides the window without destroying it: GetForm() still returns it here.
  EXPECT_FALSE(qty->GetForm()->IsShown());
  EXPECT_TRUE(Selection->Items.empty());
}

// A window that cannot be made: its setting file is unreadable.
class TUnmadeWindowStrategy : public TVPQShowEdoStrategy {
 public:
  TVPQShowEdoKind Kind() const override { return TVPQShowEdoKind::Quantities; }
  void ShowElements(const std::shared_ptr<zeb::IZEBDatabase>&, mxt::TMXT2008Project*, std::uint8_t,
                    std::vector<TMXTElementDrawObj*>, mxt::TMXTEDOQtyManager*,
                    std::int32_t) override {
    // Fails only when picks are handed over, so the state itself is created normally. The message
    // should reach the user unchanged.
    throw std::runtime_error("QueryQtyClassifedType.GSF: 文件无法读取");
  }
};

TEST_F(ModuleCmdStates, AWindowThatCannotBeMadeIsToldAndThePickGoesOn) {
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  // Set before the state is made, so that the state gets this strategy instead of the recording
  // one.
  SetShowEdoStrategyMaker(
      [](TVPQShowEdoKind) { return std::make_unique<TUnmadeWindowStrategy>(); });
  auto qty = Make<TShowEdoQtyCmdState>({kShowQtyParam});
  TDescribedEDO wall(0, "墙");
  Selection->Items = {&wall};
  EXPECT_NO_THROW(qty->AfterSelect());
  // A restart hands the picks on again and fails again, which is why two equal messages are
  // expected below.
  EXPECT_NO_THROW(qty->AfterRestart());
  base::SetDialogService(nullptr);
  EXPECT_EQ(dialogs->Texts(),
            std::vector<std::string>(2, "QueryQtyClassifedType.GSF: 文件无法读取"));
  // Unlike closing the window, a failure leaves the selection as it was.
  EXPECT_EQ(Selection->Items, std::vector<TMXTElementDrawObj*>{&wall});
}

TEST(RotateBallState, ShowsTheBallWhileItRunsAndPutsTheCursorBack) {
  mxt::RegisterModelViewStates();
  // Declared before the states, which are given its address, so that it is destroyed after them.
  view::element::TMXTSceneViewer viewer;
  viewer.SetViewSize(400, 300);
  viewer.InitializeView(0);
  viewer.SetShownCursor(0);
  // The tool runs inside the view's idle root, as the module starts it.
  auto idle = std::make_shared<mxt::TMXtNullCommandState>();
  idle->Create(&viewer, nullptr, {0, 0, 0, 0, 0});
  viewer.SetCommandState(idle);
  auto state = std::make_shared<TShowRotate3DBallState>();
  state->Create(&viewer, nullptr, {0});
  viewer.SetCommandState(state);
  // No mouse event is needed: becoming the view's command state is enough to show the ball and
  // change the cursor.
  EXPECT_TRUE(viewer.RotateBallShown());
  EXPECT_EQ(viewer.GetControlCursor(), kCursorRotate);
  bool done = false;
  state->DoCancel(done);
  EXPECT_TRUE(done);
  EXPECT_FALSE(viewer.RotateBallShown());
  // The test's own pointer keeps the state alive after the cancel, so the cursor it saved can
  // still be read.
  EXPECT_EQ(viewer.GetControlCursor(), state->SavedCursor());
}

}  // namespace
}  // namespace vpq
