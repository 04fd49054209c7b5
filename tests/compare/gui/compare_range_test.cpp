// The elements of the generated sample that a selection area takes into a restricted
// comparison: those sharing area with it, by the id their adapters carry.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "compare/compare_fixture.h"
#include "compare/edo_adapter_intf.h"
#include "compare/gui/compare_calc_thread.h"
#include "compare/select_area_store.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/element_types.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

using CompareRangeOnSample = test::SampleComparison;

// Walks the container in its own order and gives the first column that is top-level and whose
// parent is no parametric element, or null when the side has none, so callers assert the result
// before reading its outline.
mxt::TMXTElementDrawObj* FirstColumn(mxt::TMXT2008Project4VPQ& side) {
  auto it = side.GetEDOContainer()->CreateIteratorAll();
  for (it->First(); !it->Eof(); it->Next()) {
    mxt::TMXTElementDrawObj* edo = it->Current();
    if (edo && edo->GetElementTypeID() == mxt::ett::Column &&
        edo->GetRefKind() == mxt::erk::TopLevel && !edo->ParentIsParamElement())
      return edo;
  }
  return nullptr;
}

geom::THVNPolygon2d Rect(double x1, double y1, double x2, double y2) {
  return geom::THVNPolygon2d::FromBox({x1, y1, x2, y2});
}

// One column is tried against five areas, and CompareRange has to take it exactly when area and
// outline overlap: full containment is not required, and overlapping bounding boxes are not
// enough.
TEST_F(CompareRangeOnSample, AnElementIsTakenWhenTheAreaSharesPartOfIt) {
  mxt::TMXT2008Project4VPQ& side = *Project->GetProjectA();
  mxt::TMXTElementDrawObj* column = FirstColumn(side);
  ASSERT_NE(column, nullptr);
  const geom::THVNBox2d b = column->GetOutline2d()->Box();
  const double midX = (b.X1 + b.X2) / 2;
  // Below and left of the column, 300 apart: its bounding box covers the column.
  geom::THVNPolygon2d corner;
  // An L with arms 300 wide. For a column from 0 to 500 both ways the lower arm fills y -600 to
  // -300 and the left arm x -600 to -300, while the box of the L runs from -600 to 1100, so a
  // check on boxes alone would take the column by mistake.
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{{b.X1 - 600, b.Y1 - 600},
                                                                   {b.X2 + 600, b.Y1 - 600},
                                                                   {b.X2 + 600, b.Y1 - 300},
                                                                   {b.X1 - 300, b.Y1 - 300},
                                                                   {b.X1 - 300, b.Y2 + 600},
                                                                   {b.X1 - 600, b.Y2 + 600}})
    corner.AddLinePoint({x, y});
  // The inset of 50 on each side needs a column more than 100 wide and deep; on a smaller one the
  // corners of the first area would swap over.
  const struct {
    const char* Name;
    geom::THVNPolygon2d Area;
    bool Taken;
  } cases[] = {
      {"within the column", Rect(b.X1 + 50, b.Y1 + 50, b.X2 - 50, b.Y2 - 50), true},
      {"around the column", Rect(b.X1 - 100, b.Y1 - 100, b.X2 + 100, b.Y2 + 100), true},
      {"over half of it", Rect(b.X1 - 100, b.Y1 - 100, midX, b.Y2 + 100), true},
      {"its bounding box only", corner, false},
      {"far away", Rect(b.X1 + 1e6, b.Y1, b.X2 + 1e6, b.Y2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TVPQCompareRange range = TVPQCompareCalcThread::CompareRange(&side, {c.Area});
    EXPECT_TRUE(range.Restricted);
    EXPECT_EQ(range.InArea.contains(column->GetEDOID()), c.Taken);
  }
  // No areas means no restriction. The id set is empty here too, so a reader of the range has to
  // look at Restricted first: a missing id leaves an element out only when the range is
  // restricted.
  const TVPQCompareRange none = TVPQCompareCalcThread::CompareRange(&side, {});
  EXPECT_FALSE(none.Restricted);
  EXPECT_TRUE(none.InArea.empty());
}

TEST_F(CompareRangeOnSample, AnAreaOverTheWholePlanTakesExactlyTheComparedElements) {
  for (bool isAudit : {true, false}) {
    SCOPED_TRACE(isAudit);
    mxt::TMXT2008Project4VPQ& side = isAudit ? *Project->GetProjectA() : *Project->GetProjectB();
    const TVPQCompareRange range =
        TVPQCompareCalcThread::CompareRange(&side, {Rect(-1e7, -1e7, 1e7, 1e7)});
    auto container = Project->GetEdoContainer(isAudit, nullptr);
    ASSERT_NE(container, nullptr);
    // Every id taken names an adapter, and every adapter is taken but the size marks, which
    // are never compared.
    std::set<std::int32_t> adapters, taken(range.InArea.begin(), range.InArea.end());
    for (int i = 0; i < container->Count(); ++i)
      if (container->GetItem(i)->GetElementTypeID() != mxt::ett::SizeMark)
        adapters.insert(container->GetItem(i)->GetEDOID());
    EXPECT_EQ(taken, adapters);
  }
}

// The area text of a plan rectangle, as the rectangle state writes it.
std::string RectText(const geom::THVNBox2d& b) {
  std::string text;
  // The corners go round the perimeter, for a box from 0,0 to 9,5 as 0,0 then 0,5 then 9,5 then
  // 9,0; swapping two neighbours would make the outline cross itself.
  for (const geom::THVNVector2d& p :
       {geom::THVNVector2d{b.X1, b.Y1}, geom::THVNVector2d{b.X1, b.Y2},
        geom::THVNVector2d{b.X2, b.Y2}, geom::THVNVector2d{b.X2, b.Y1}})
    VPQRecordSelectArea::AppendPointText(p, text);
  return text;
}

// The run over the stored areas: a job that reads the in-area flags of both sides.
struct TAreaRun {
  bool Success = false;
  std::string Message;
  std::set<std::int32_t> InA, InB;
  int CountA = 0, CountB = 0;
};

// The job handed to the thread compares nothing; it records the in-area flags as it finds them
// when the run reaches it. It always returns true, so a failure comes from the run around it.
TAreaRun RunOverStoredAreas(TVPQProject& project) {
  TAreaRun run;
  TVPQCompareCalcThread thread(project, nullptr, [&](auto*, std::string&) {
    for (bool isAudit : {true, false}) {
      auto container = project.GetEdoContainer(isAudit, nullptr);
      // A side without a container leaves its count at 0, and the later check that fewer ids than
      // adapters were taken then fails.
      for (int i = 0; container && i < container->Count(); ++i) {
        auto adapter = container->GetItem(i);
        (isAudit ? run.CountA : run.CountB) += 1;
        if (adapter->GetInArea()) (isAudit ? run.InA : run.InB).insert(adapter->GetEDOID());
      }
    }
    return true;
  });
  thread.SetOnFinished([&](const std::string& message, bool success) {
    run.Message = message;
    run.Success = success;
  });
  thread.Start();
  // Both lambdas write to run by reference, so the thread has to be finished before run is
  // returned.
  thread.WaitFor();
  return run;
}

TEST_F(CompareRangeOnSample, ARunInAreaModeComparesOnlyTheElementsInEachSidesStoredRectangle) {
  std::set<std::int32_t> expected[2];
  for (bool isAudit : {true, false}) {
    mxt::TMXT2008Project4VPQ& side = isAudit ? *Project->GetProjectA() : *Project->GetProjectB();
    mxt::TMXTElementDrawObj* column = FirstColumn(side);
    ASSERT_NE(column, nullptr);
    geom::THVNBox2d b = column->GetOutline2d()->Box();
    b = {b.X1 - 100, b.Y1 - 100, b.X2 + 100, b.Y2 + 100};
    VPQRecordSelectArea::SaveArea(*Project, isAudit, false, RectText(b));
    // The same box goes in directly here and as stored text above, so the expected ids come
    // without the thread, and the run has to reach the same set from the text.
    const TVPQCompareRange range =
        TVPQCompareCalcThread::CompareRange(&side, {Rect(b.X1, b.Y1, b.X2, b.Y2)});
    expected[isAudit ? 0 : 1] = {range.InArea.begin(), range.InArea.end()};
    EXPECT_TRUE(expected[isAudit ? 0 : 1].contains(column->GetEDOID()));
  }
  Project->SetIsSelectAreaMode(true);
  const TAreaRun run = RunOverStoredAreas(*Project);
  EXPECT_TRUE(run.Success) << run.Message;
  EXPECT_EQ(run.InA, expected[0]);
  EXPECT_EQ(run.InB, expected[1]);
  EXPECT_LT(static_cast<int>(run.InA.size()), run.CountA) << "the rest of side A is left out";
  EXPECT_LT(static_cast<int>(run.InB.size()), run.CountB);

  // A stored point that is no point fails the run with the reason.
  Project->GetModel()
      ->FindTable("VPQ", "SelectSimilarArea")
      ->Item(0)
      ->SetAsString("RectPointsB", "0.00,0.00;10.00");
  // The text splits at ';' into 0.00,0.00 and 10.00, and the second piece has no y. Only side B's
  // points were changed, yet the whole run fails.
  const TAreaRun failed = RunOverStoredAreas(*Project);
  EXPECT_FALSE(failed.Success);
  EXPECT_EQ(failed.Message, "'10.00' is not a valid point");
}

}  // namespace
}  // namespace vpq
