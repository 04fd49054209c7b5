// The norm difference table's window over the generated sample comparison.

#include <gtest/gtest.h>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "ui/results/gui/bill_qty_frame.h"
#include "ui/results/gui/sample_project_fixture.h"

namespace vpq {
namespace {

class NormTableOnSample : public test::SampleProject {};

// The norm table's window selects through the project: a drawn-element row of the sample's
// beam selects the beam on both sides and hands its norm code to the detail tabs.
TEST_F(NormTableOnSample, TheNormTableSelectsInTheProjectsTakeoffModels) {
  const std::string name = "KL1-0-0x";
  auto* edoA = FindEdo(true, name);
  auto* edoB = FindEdo(false, name);
  ASSERT_TRUE(edoA && edoB);
  auto& pool = *Project->GetCompareDataPool();
  pool.ClearNormRows();
  auto row = std::make_unique<TVPQEDOCompareWorkQtyRecord>();
  row->ItemKeyText = "N";
  row->Key = "N1";
  row->Code = "5-12";
  row->Description = "矩形梁";
  row->Unit = "m3";
  row->FloorKey = row->FloorTextA = row->FloorTextB = "首层";
  row->EDOIDsA = std::to_string(edoA->GetEDOID());
  row->EDOIDsB = std::to_string(edoB->GetEDOID());
  row->EDOTextsA = row->EDOTextsB = name;
  row->AuditQty = 1;
  row->SubmittedQty = 1.5;
  pool.Array(TVPQPoolArray::EDONorm).Add(row.release());
  TVPQCollectCalc(pool, nullptr).RollUpWorkRows(false);

  TVPQNormQtyFrame frame(Owner, Project);
  auto& table = frame.Table();
  table.ExpandTo(7);
  const std::int32_t last = frame.ViewGrid()->RowCount() - 1;
  ASSERT_EQ(table.RowAt(last)->Level, TVPQGridLevel::glEDO);
  frame.ViewGrid()->FocusCell(TVPQNormQtyTable::bcDiff, last, grids::TMoveReason::mrMouse);
  for (bool sideA : {true, false}) {
    auto& selected = *Side(sideA).GetEDOContainer()->GetSelSetService();
    ASSERT_EQ(selected.GetCount(), 1);
    EXPECT_EQ(selected.GetItem(0), sideA ? edoA : edoB);
  }
  std::string bill = "old", norm;
  table.GetKeyReader()(edoB->GetEDOID(), false, bill, norm);
  EXPECT_EQ(bill, "");
  EXPECT_EQ(norm, "5-12");
  std::vector<std::string> lines;
  table.GetLocatedKeys(lines, true);
  EXPECT_EQ(lines, (std::vector<std::string>{std::to_string(edoA->GetEDOID()), name, name, "",
                                             "", "0"}));
}

}  // namespace
}  // namespace vpq
