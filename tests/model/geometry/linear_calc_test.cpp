/*
 * Checks how a length is shared out among claimants and how the shares are explained. The range
 * calculator divides a length into adjoining units, each with a key, where -1 means free; the
 * linear calculator does so along an offset curve and turns segments and polygons into claims.
 * With recording switched on, entries go to the current detail list, using the current interface
 * and the calling thread's texts, so these are set before a calculator is made.
 */
#include "model/geometry/linear_calc.h"

#include <gtest/gtest.h>

#include <thread>

#include "model/geometry/calculator_common_data.h"
#include "model/geometry/deduct_detail.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

struct TUnit {
  double Start, End;
  int Key;
  bool operator==(const TUnit&) const = default;
};

geom::THVNBox2d Box(THVNVector2d a, THVNVector2d b) {
  return {a.X, a.Y, b.X, b.Y};
}

// Copies the units out in order along the length, so a whole division can be compared at once,
// gaps included.
std::vector<TUnit> Units(const THVNNumRangeCalc2d& calc) {
  std::vector<TUnit> units;
  for (int i = 0; i < calc.GetCount(); ++i)
    units.push_back({calc.GetUnitStart(i), calc.GetUnitEnd(i), calc.GetUnitKey(i)});
  return units;
}

TEST(NumRangeCalcTest, FirstClaimOfAStretchWins) {
  struct Case {
    const char* Name;
    std::vector<std::tuple<int, double, double>> Claims;
    std::vector<TUnit> Expected;
  };
  // A claim takes only what is still free: key 2 asks for 400-800 and gets 500-800. Ends may come
  // in either order. A claim only 0.0005 long is dropped before it splits anything, and a split
  // 0.0005 from the start is not made, so that claim begins at 0.
  const std::vector<Case> cases = {
      {"fresh", {}, {{0, 1000, -1}}},
      {"overlap",
       {{1, 200, 500}, {2, 400, 800}},
       {{0, 200, -1}, {200, 500, 1}, {500, 800, 2}, {800, 1000, -1}}},
      {"reversed ends", {{3, 700, 300}}, {{0, 300, -1}, {300, 700, 3}, {700, 1000, -1}}},
      {"shorter than the tolerance", {{1, 100, 100.0005}}, {{0, 1000, -1}}},
      {"split too near the start", {{1, 0.0005, 300}}, {{0, 300, 1}, {300, 1000, -1}}},
      {"inside an owned stretch",
       {{1, 100, 900}, {2, 300, 400}},
       {{0, 100, -1}, {100, 900, 1}, {900, 1000, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    THVNNumRangeCalc2d calc(false, -1000, 2);  // the length's magnitude counts
    for (auto [key, from, to] : c.Claims) calc.ClaimRange(key, nullptr, from, to);
    EXPECT_EQ(Units(calc), c.Expected);
  }
  THVNNumRangeCalc2d calc(false, 1000, 2);
  calc.ClaimRange(1, nullptr, 200, 500);
  calc.ClaimRange(2, nullptr, 400, 800);
  EXPECT_DOUBLE_EQ(calc.GetLengthOfKey(1), 600);  // 300 x factor 2
  EXPECT_DOUBLE_EQ(calc.GetLengthOfKey(2), 600);
  // The free stretches 0-200 and 800-1000 make 400, doubled by the factor.
  EXPECT_DOUBLE_EQ(calc.GetFreeLength(), 800);
  EXPECT_DOUBLE_EQ(calc.GetTotalLength(), 2000);
  // A length of zero is raised to the tolerance.
  EXPECT_DOUBLE_EQ(THVNNumRangeCalc2d(false, 0, 1).GetLength(), geom::kTolerance);
}

TEST(NumRangeCalcTest, UnitArrayGrowsInStepsOfFourThenSixteen) {
  THVNNumRangeCalc2d calc(true, 100000, 1);
  std::vector<int> capacities;
  for (int i = 1; i < 48; ++i) {
    // Each split adds one unit, so 47 splits leave 48. The capacity is noted only when it changes,
    // which shows growth by 4 up to 16 and by 16 after that.
    calc.SplitAt(i * 1000.0);
    if (capacities.empty() || capacities.back() != calc.GetCapacity())
      capacities.push_back(calc.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{4, 8, 12, 16, 32, 48}));
  EXPECT_EQ(calc.GetCount(), 48);
}

TEST(LinearCalcTest, ClaimsFollowTheCurveAndOutlines) {
  geom::THVNLine2d line({0, 0}, {1000, 0});
  TMXTLinearCalc2d calc(line, false, 1, -100, false);  // the line 100 to the left: y = 100
  EXPECT_DOUBLE_EQ(calc.GetLine().StartPt().Y, 100);
  calc.SubtractSegment({600, 100}, {900, 100}, 7, nullptr);
  EXPECT_DOUBLE_EQ(calc.GetLengthOfKey(7), 300);
  // A square crossed twice: only its inside stretch.
  auto square = geom::THVNPolygon2d::FromBox(Box({100, 0}, {300, 200}));
  calc.SubtractPolygon(square, 1, nullptr, false);
  EXPECT_DOUBLE_EQ(calc.GetLengthOfKey(1), 200);
  // Running along an edge: only with the boundary included.
  auto edge = geom::THVNPolygon2d::FromBox(Box({350, 100}, {450, 200}));
  calc.SubtractPolygon(edge, 2, nullptr, false);
  EXPECT_DOUBLE_EQ(calc.GetLengthOfKey(2), 0);
  calc.SubtractPolygon(edge, 2, nullptr, true);
  EXPECT_DOUBLE_EQ(calc.GetLengthOfKey(2), 100);
  auto pieces = calc.GetSubSegsOfKey(-1);
  ASSERT_EQ(pieces.size(), 4u);  // 0-100, 300-350, 450-600, 900-1000
  // Pieces come back in order along the offset line, so index 1 is 300-350 at y = 100.
  EXPECT_DOUBLE_EQ(pieces[1]->StartPt().X, 300);
  EXPECT_DOUBLE_EQ(pieces[1]->EndPt().Y, 100);
  // The claimed stretches are 100-300, 350-450 and 600-900.
  EXPECT_EQ(calc.GetClaimedSegs2d()->Count(), 3);
}

class DetailRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXTCalculatorCommonData::SetRecordDetails(true);
    MXTCalculatorCommonData::SetCurrentDetailList(&List);
    MXTCalculatorCommonData::SetCurrentInterface(Whole);
    MXTCalculatorCommonData::SetThreadData({0, "外墙", 0, "扣减"});
  }
  // The settings are static and outlive the fixture; without this, later tests in the same process
  // would go on recording.
  void TearDown() override {
    MXTCalculatorCommonData::SetRecordDetails(false);
    MXTCalculatorCommonData::ReleaseCommonData();
    MXTCalculatorCommonData::SetCurrentInterface(nullptr);
    MXTCalculatorCommonData::ClearThreadData();
  }
  TMXTDeductDetailList List;
  std::shared_ptr<IMXTDeductElement> Whole = std::make_shared<IMXTDeductElement>();
  std::shared_ptr<IMXTDeductElement> Door = std::make_shared<IMXTDeductElement>();
};

TEST_F(DetailRecordingTest, WholeLengthAndPolygonDeductionsAreExplained) {
  geom::THVNLine2d line({0, 0}, {6000, 0});
  // The last argument asks for a total entry at once. Lengths are written divided by 1000, so 6000
  // reads "6".
  TMXTLinearCalc2d calc(line, false, 1, 0, true);
  ASSERT_EQ(List.Count(), 1);
  EXPECT_TRUE(List.Item(0).IsTotal);
  EXPECT_EQ(List.Item(0).LengthText, "6");
  EXPECT_EQ(List.Item(0).Element, Whole);
  // The stretch is claimed all the same, which is why the remaining pieces below start at 500.
  calc.SubtractSegment({0, 0}, {500, 0}, 1, Door);  // segments record nothing here
  EXPECT_EQ(List.Count(), 1);
  calc.SubtractPolygon(geom::THVNPolygon2d::FromBox(Box({1000, -100}, {1900, 100})), 2, Door,
                       false);
  ASSERT_EQ(List.Count(), 2);
  auto& detail = dynamic_cast<TMXTLine2dDeductDetail&>(List.Item(1));
  EXPECT_EQ(detail.LengthText, "0.9");
  EXPECT_EQ(detail.Text1, "外墙");
  EXPECT_EQ(detail.Text2, "扣减");
  EXPECT_EQ(detail.Element, Door);
  ASSERT_TRUE(detail.DeductPolygon);
  EXPECT_EQ(detail.DeductSegs->Count(), 1);
  EXPECT_EQ(detail.RemainSegs->Count(), 2);  // 500-1000 and 1900-6000
  // The range calculator records each claim with the current interface.
  THVNNumRangeCalc2d range(false, 1000, 1);
  // Making the range calculator adds an entry by itself, before any claim.
  EXPECT_EQ(List.Count(), 3);
  range.ClaimRange(4, Door, 0, 123.45678);
  ASSERT_EQ(List.Count(), 4);
  // 123.45678 / 1000, rounded to four decimals.
  EXPECT_EQ(List.Item(3).LengthText, "0.1235");
  THVNNumRangeCalc2d quiet(true, 1000, 1);  // NoDetails
  quiet.ClaimRange(4, Door, 0, 100);
  EXPECT_EQ(List.Count(), 4);
}

TEST_F(DetailRecordingTest, ThreadsReadTheirOwnTexts) {
  TMXTCalculatorData other;
  bool found = true;
  // The flag starts as true, so only the call can clear it, and join ends the thread before the
  // flag is read.
  std::thread([&] { found = MXTCalculatorCommonData::ThreadData(other); }).join();
  EXPECT_FALSE(found);
  TMXTCalculatorData mine;
  ASSERT_TRUE(MXTCalculatorCommonData::ThreadData(mine));
  EXPECT_EQ(mine.Text1, "外墙");
}

}  // namespace
}  // namespace mxt::test
