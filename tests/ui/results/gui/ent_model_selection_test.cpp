/*
 * Checks on the sample comparison project that ids picked for selection reach the right takeoff
 * model, and that the table's frame opens on a project no run has filled. The first test makes its
 * selections from id strings, closes the update, then reads each side's selection set and A's
 * record list; a true flag addresses project A, false project B. The second builds the frame with
 * bill and norm providers and follows its undo listener on and off.
 */
#include "ui/results/ent_model_selection.h"

#include <gtest/gtest.h>

#include "compare/compare_fixture.h"
#include "compare/report_rules.h"
#include "compare/results/element_provider.h"
#include "engine/record_list.h"
#include "framework/event_list.h"
#include "framework/gui/gui_test_util.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/selection_set.h"
#include "projects/takeoff_project.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/ent_report_qty_frame.h"

namespace vpq::test {
namespace {

// The first two drawn elements of a side with their element ids.
std::vector<std::pair<std::int32_t, std::int32_t>> FirstEDOs(mxt::TMXT2008Project4VPQ& side) {
  // Each pair holds the drawn element's id first and its element's id second. Null positions are
  // skipped without counting, and a side with fewer than two drawn elements gives a shorter list,
  // so the caller checks the size before indexing.
  std::vector<std::pair<std::int32_t, std::int32_t>> ids;
  auto it = side.GetEDOContainer()->CreateIteratorAll();
  for (it->First(); !it->Eof() && ids.size() < 2; it->Next())
    if (auto* edo = it->Current())
      ids.emplace_back(edo->GetEDOID(), mxt::MXTElementDrawObj::GetElementID(*edo));
  return ids;
}

TEST_F(SampleComparison, ElementTableSelectsInBothTakeoffProjects) {
  TVPQProjectModelSelection models(*Project);
  auto& a = *Project->GetProjectA();
  auto& b = *Project->GetProjectB();
  const auto edosA = FirstEDOs(a), edosB = FirstEDOs(b);
  ASSERT_EQ(edosA.size(), 2u);
  ASSERT_EQ(edosB.size(), 2u);
  auto* setA = a.GetEDOContainer()->GetSelSetService().get();
  auto* setB = b.GetEDOContainer()->GetSelSetService().get();

  models.BeginUpdate();
  // A blank after a comma and an id that does not load are taken in their stride.
  models.SelectEDOs(
      true, std::to_string(edosA[0].first) + ", " + std::to_string(edosA[1].first) + ",999999");
  // This id is already in A's set from the call before; the expected count of 2 shows that a
  // repeat neither replaces the selection nor counts twice.
  models.SelectEDOs(true, std::to_string(edosA[0].first));
  models.SelectEDOs(false, std::to_string(edosB[0].first));
  models.SelectElements(true, std::to_string(edosA[0].second));
  models.EndUpdate();
  EXPECT_EQ(setA->GetCount(), 2);
  EXPECT_EQ(setB->GetCount(), 1);
  EXPECT_EQ(a.GetRecordList()->Count(), 1);
  EXPECT_FALSE(models.EDODescription(true, edosA[0].first).empty());
  EXPECT_EQ(models.EDODescription(true, 999999), "");
  EXPECT_EQ(models.TakeoffFileName(false), VPQCommon::GetTakeoffFileName(*Project, false));

  models.Clear();
  EXPECT_EQ(setA->GetCount(), 0);
  EXPECT_EQ(setB->GetCount(), 0);
  EXPECT_EQ(a.GetRecordList()->Count(), 0);
}

TEST_F(SampleComparison, ElementTableFrameOpensOnTheProject) {
  orva::test::App();
  auto shown = [](const std::string&, const std::string&, const std::string&) { return true; };
  TVPQEntReportQtyTable::TProvider bill(Project->GetModel(), shown),
      norm(Project->GetModel(), shown);
  TVPQEntReportQtyGridFrame frame(nullptr, *Project, bill, norm);
  // No run has filled the providers: no types, an empty grid, the kinds known.
  EXPECT_TRUE(frame.Table().Tree().empty());
  EXPECT_EQ(frame.Grid()->RowCount(), 2);
  // The sample's comparison names no element types: the kinds are known by type id.
  const auto groups = TVPQEntReportQtyTable::LoadEntTypeGroups(*Project->GetModel());
  auto wall = std::find_if(groups.begin(), groups.end(),
                           [](const auto& g) { return g.second.EntTypeID == 0; });
  ASSERT_NE(wall, groups.end());
  EXPECT_EQ(wall->second.GroupName, "墙");
  // The second start must not add another handler: the event list still counts 1, and a single
  // stop brings it to 0.
  frame.StartUndoListening();
  frame.StartUndoListening();
  EXPECT_EQ(Project->GetUndoEndEvents()->GetCount(), 1);
  frame.StopUndoListening();
  EXPECT_EQ(Project->GetUndoEndEvents()->GetCount(), 0);
}

}  // namespace
}  // namespace vpq::test
