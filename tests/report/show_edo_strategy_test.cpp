// What the display strategies share: the picks no window shows, the one element the expression
// window keeps, the window's title and bounds from an appearance, and the window's close and
// show calls reaching the command state's current handlers.

#include "report/show_edo_strategy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/takeoff_fixture.h"
#include "report/show_edo_fakes.h"

namespace vpq {
namespace {

using mxt::TMXTElementDrawObj;

// Drawn elements over rows of a small model whose elements carry a Type.
class ShowEdoPicks : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace mxt::test;
    Model = Engine()->CreateModel(true);
    auto db = Model->CreateDatabase("Business");
    AddTypeTable(*db);
    AddFloorTable(*db);
    Data(*AddElementTable(*db), "Type", kInt);
    AddEDOTable(*db);
    Model->SetState(zeb::TZEBState::Ready);
  }
  // An element of the type with one drawn element whose row id is edoID (none when -1).
  TMXTElementDrawObj* Add(int type, int edoID, int wallType = 0) {
    using namespace mxt::test;
    const int id = static_cast<int>(Edos.size()) + 1;
    TElementRows rows;
    rows.Element =
        AddRow(*Model->FindTable("Business", "Element"), {{"ID", id}, {"Type", wallType}});
    if (edoID >= 0)
      rows.EDO = AddRow(*Model->FindTable("Business", "ElementDrawObj"),
                        {{"ID", edoID}, {"ElementID", id}});
    std::unique_ptr<TTestEDO> edo = rows.EDO ? MakeEDO(rows) : std::make_unique<TTestEDO>();
    edo->SetElementTypeID(type);
    Edos.push_back(std::move(edo));
    return Edos.back().get();
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  std::vector<std::unique_ptr<mxt::test::TTestEDO>> Edos;
};

TEST_F(ShowEdoPicks, AxesRegionsTypes150And151AndVirtualWallsAreDropped) {
  auto* wall = Add(0, 10);
  auto* beam = Add(15, 20);
  auto* virtualWall = Add(0, 30, 255);
  auto* type253Wall = Add(0, 40, 253);
  std::vector<TMXTElementDrawObj*> picks = {Add(74, 50), wall,        Add(75, 60), beam,
                                            nullptr,     Add(78, 70), virtualWall, Add(150, 80),
                                            type253Wall, Add(151, 90)};
  FilterShowEdoElements(picks);
  EXPECT_EQ(picks, (std::vector<TMXTElementDrawObj*>{wall, beam, type253Wall}));
  // Type 255 makes a virtual wall only of a wall.
  EXPECT_TRUE(IsVirtualWallEDO(*virtualWall));
  EXPECT_FALSE(IsVirtualWallEDO(*Add(15, 100, 255)));

  std::vector<TMXTElementDrawObj*> axesOnly = {Add(74, 110), Add(75, 120)};
  FilterShowEdoElements(axesOnly);
  EXPECT_TRUE(axesOnly.empty());
}

TEST_F(ShowEdoPicks, TheExpressionWindowKeepsThePickWithTheSmallestDrawnElementId) {
  auto* beam30 = Add(15, 30);
  auto* beam10 = Add(15, 10);
  auto* beam20 = Add(15, 20);
  std::vector<TMXTElementDrawObj*> picks = {beam30, beam10, beam20};
  KeepSmallestEdoID(picks);
  EXPECT_EQ(picks, (std::vector<TMXTElementDrawObj*>{beam10}));
  // A drawn element without a row counts as id -1.
  auto* rowless = Add(15, -1);
  picks = {beam10, rowless};
  KeepSmallestEdoID(picks);
  EXPECT_EQ(picks, (std::vector<TMXTElementDrawObj*>{rowless}));
  picks.clear();
  KeepSmallestEdoID(picks);
  EXPECT_TRUE(picks.empty());
}

TEST(ShowEdoStrategy, AnAppearanceTitlesAndPlacesTheWindowOnceThereIsOne) {
  test::TRecordingShowEdoStrategy qty(TVPQShowEdoKind::Quantities);
  // Before the first showing there is no window to place.
  qty.ApplyAppearance({"A:", 1, 2, 3, 4});
  EXPECT_EQ(qty.GetForm(), nullptr);

  mxt::test::TTestEDO beam;
  beam.SetElementTypeID(15);
  qty.ShowElements(nullptr, nullptr, 0, {&beam}, nullptr, -1);
  ASSERT_NE(qty.GetForm(), nullptr);
  qty.ApplyAppearance({"A:", 520, 25, 600, 250});
  EXPECT_EQ(qty.GetForm()->Caption(), "A:查看构件图元工程量");
  const TVPQShowEdoFormAppearance box = qty.GetForm()->Bounds();
  EXPECT_EQ(std::vector<int>({box.Left, box.Top, box.Width, box.Height}),
            std::vector<int>({520, 25, 600, 250}));
  // The title is the window's own each time, not added to the last one.
  qty.ApplyAppearance({"B:", 0, 0, 600, 500});
  EXPECT_EQ(qty.GetForm()->Caption(), "B:查看构件图元工程量");

  test::TRecordingShowEdoStrategy expr(TVPQShowEdoKind::Expressions);
  expr.ShowElements(nullptr, nullptr, 0, {&beam}, nullptr, -1);
  expr.ApplyAppearance({"", 0, 0, 10, 10});
  EXPECT_EQ(expr.GetForm()->Caption(), "查看构件图元工程量计算式");
}

TEST(ShowEdoStrategy, TheWindowReachesTheHandlersTheStateHoldsNow) {
  test::TRecordingShowEdoStrategy strategy(TVPQShowEdoKind::Quantities);
  mxt::test::TTestEDO beam;
  beam.SetElementTypeID(15);
  // No handler yet: the window's calls do nothing.
  strategy.ShowElements(nullptr, nullptr, 0, {&beam}, nullptr, -1);
  strategy.Close();

  int closed = 0;
  std::vector<IVPQShowEdoForm*> shown;
  strategy.OnFormClose = [&] { ++closed; };
  strategy.OnFormShow = [&](IVPQShowEdoForm& form) { shown.push_back(&form); };
  strategy.ShowElements(nullptr, nullptr, 0, {&beam}, nullptr, -1);
  EXPECT_EQ(shown, std::vector<IVPQShowEdoForm*>{strategy.GetForm()});
  strategy.Close();
  EXPECT_EQ(closed, 1);
  // A state that goes clears its handlers; the window's later calls reach nothing.
  strategy.OnFormClose = nullptr;
  strategy.Close();
  EXPECT_EQ(closed, 1);
}

TEST(ShowEdoStrategy, WithoutAnInstalledMakerThereIsNoStrategy) {
  EXPECT_EQ(MakeShowEdoStrategy(TVPQShowEdoKind::Quantities), nullptr);
  test::TRecordingShowEdoMaker maker;
  auto made = MakeShowEdoStrategy(TVPQShowEdoKind::Expressions);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Kind(), TVPQShowEdoKind::Expressions);
}

}  // namespace
}  // namespace vpq
