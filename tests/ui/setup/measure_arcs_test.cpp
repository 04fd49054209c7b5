// Regions with arcs, as typed points reach the area tool (the editor frame hands a typed point
// to DoMouseDownAt): a half disc of radius 1000 drawn as an arc through three points or as an
// arc by start, centre and end (either side), closed by a straight segment after the segment
// kind changed mid-outline. No view is needed for typed points.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "ui/setup/measure_states.h"

namespace vpq {
namespace {

class MeasureArcs : public ::testing::Test {
 protected:
  void SetUp() override { base::SetDialogService(Dialogs); }
  void TearDown() override { base::SetDialogService(nullptr); }

  void Type(TCalcRegionAreaState& state, double x, double y) {
    state.DoMouseDownAt({0, 0}, {x, y, 0}, 0, 0, 0);
  }

  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
};

TEST_F(MeasureArcs, AHalfDiscByThreePointsOrByCentreOnEitherSide) {
  const std::string halfDisc = RegionAreaText(1.57, 5.14);
  ASSERT_EQ(halfDisc, "选择区域的面积为: 1.57 m2  \r周长为: 5.14 m");
  const struct {
    const char* What;
    std::int32_t Kind;
    double SecondX, SecondY;  // the point on the arc (kind 5) or the centre (6, 7)
    bool Flip;
    bool Upper;  // the half above the x axis: the outline then runs clockwise
  } cases[] = {
      {"three points", 5, 1000, 1000, false, true},
      {"centre", 6, 1000, 0, false, false},
      {"centre, flipped by Ctrl", 7, 1000, 0, true, true},
  };
  for (const auto& c : cases) {
    Dialogs->ClearRecords();
    TCalcRegionAreaState state;
    state.Create(nullptr, nullptr, {1, c.Kind});
    double signedArea = 0;
    state.OnMeasured = [&](const geom::THVNPolygon2d& outline, double, double) {
      signedArea = outline.Area();
    };
    if (c.Flip) {
      std::uint16_t key = 17;
      bool handled = false;
      state.DoKeyDown(key, 0, handled);
      EXPECT_TRUE(handled) << c.What;
    }
    EXPECT_EQ(state.ArcFlip(), c.Flip) << c.What;
    Type(state, 0, 0);
    Type(state, c.SecondX, c.SecondY);
    EXPECT_EQ(state.Step(), 2) << c.What;
    Type(state, 2000, 0);
    EXPECT_EQ(state.Step(), 1) << c.What;
    ASSERT_NE(state.Outline(), nullptr);
    EXPECT_EQ(state.Outline()->Vertex(0).Kind, geom::TVertexKind::Arc) << c.What;
    // Straight segments from here on: the preview changes, the outline stays.
    state.SetParams({1, 0});
    EXPECT_EQ(state.Step(), 1) << c.What;
    Type(state, 0, 0);
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{halfDisc})) << c.What;
    EXPECT_EQ(state.Outline(), nullptr) << c.What;
    EXPECT_EQ(signedArea < 0, c.Upper) << c.What;
  }
}

TEST_F(MeasureArcs, AnOutlineThatCrossesItselfIsNotMeasured) {
  // A bow tie: its edges cross. No answers "keep drawing", Yes discards it.
  for (int answer : {base::kMrNo, base::kMrYes}) {
    Dialogs->ClearRecords();
    Dialogs->QueueAnswer(answer);
    TCalcRegionAreaState state;
    state.Create(nullptr, nullptr, {1, 0});
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1000.0, 1000.0}, {1000.0, 0.0}, {0.0, 1000.0}})
      Type(state, x, y);
    Type(state, 0, 0);
    EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{kMsgInvalidRegion}));
    if (answer == base::kMrYes) {
      EXPECT_EQ(state.Outline(), nullptr);
      EXPECT_EQ(state.Step(), 0);
    } else {
      ASSERT_NE(state.Outline(), nullptr);
      EXPECT_EQ(state.Outline()->Count(), 4);
    }
  }
}

TEST_F(MeasureArcs, ASecondClickOnTheLastVertexAddsNothing) {
  TCalcRegionAreaState state;
  state.Create(nullptr, nullptr, {1, 0});
  for (auto [x, y] :
       {std::pair{0.0, 0.0}, {0.0, 0.0}, {1000.0, 0.0}, {1000.0, 0.0}, {1000.0, 1000.0}})
    Type(state, x, y);
  ASSERT_NE(state.Outline(), nullptr);
  EXPECT_EQ(state.Outline()->Count(), 3);
  Type(state, 0, 0);
  EXPECT_EQ(Dialogs->Texts(),
            (std::vector<std::string>{RegionAreaText(0.5, 1000 * (2 + std::sqrt(2.0)) / 1000)}));
}

}  // namespace
}  // namespace vpq
