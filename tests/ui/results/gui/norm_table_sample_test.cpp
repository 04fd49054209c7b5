// The norm difference table's window over the generated sample comparison.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <set>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "ui/results/gui/bill_qty_frame.h"
#include "ui/results/gui/qty_compare_parts.h"
#include "ui/results/gui/result_registration.h"
#include "ui/results/gui/sample_project_fixture.h"
#include "ui/results/mark_color.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

class NormTableOnSample : public test::SampleProject {
 protected:
  // One norm item over the first drawn element of each two named elements of side A (and
  // B); audited 1 (or the given quantities), submitted 1.5.
  void FillNormRows(const std::vector<std::string>& names,
                    const std::vector<double>& audited = {}) {
    auto& pool = *Project->GetCompareDataPool();
    pool.ClearNormRows();
    int n = 0;
    for (const auto& name : names) {
      auto* edoA = FindEdo(true, name);
      auto* edoB = FindEdo(false, name);
      ASSERT_TRUE(edoA && edoB) << name;
      auto row = std::make_unique<TVPQEDOCompareWorkQtyRecord>();
      row->ItemKeyText = "N" + std::to_string(n / 2);
      row->Key = "N" + std::to_string(n++);
      row->Code = "5-1" + row->ItemKeyText.substr(1);
      row->Description = "矩形梁";
      row->Unit = "m3";
      row->FloorKey = row->FloorTextA = row->FloorTextB = "首层";
      row->EDOIDsA = std::to_string(edoA->GetEDOID());
      row->EDOIDsB = std::to_string(edoB->GetEDOID());
      row->EDOTextsA = row->EDOTextsB = name;
      row->AuditQty = audited.empty() ? 1 : audited[static_cast<std::size_t>(n - 1)];
      row->SubmittedQty = 1.5;
      row->WorkQtyItemID = -1;  // made here, not read from a takeoff work item
      pool.Array(TVPQPoolArray::EDONorm).Add(row.release());
    }
    TVPQCollectCalc(pool, nullptr).RollUpWorkRows(false);
  }
};

TEST_F(NormTableOnSample, TheModuleMakesItWithItsOwnMenuAndActions) {
  FillNormRows({"KL1-0-0x", "KZ1-0-0", "KZ1-1-0"});
  VPQResultPage::RegisterFactories();
  auto made = VPQQtyCompareParts::MakeTable(TVPQTablePart::tpNorm, Owner, Project);
  auto* norm = dynamic_cast<TVPQNormQtyFrame*>(made.get());
  ASSERT_NE(norm, nullptr);
  EXPECT_EQ(norm->ViewGrid()->objectName().toStdString(), "gvgNormQty");
  EXPECT_EQ(norm->PopupMenu()->objectName().toStdString(), "pmNorm");
  EXPECT_EQ(norm->ViewGrid()->ColCount(), 14);
  EXPECT_EQ(norm->ViewGrid()->BodyRowCount(), 2);
  Strings menu;
  for (QAction* item : norm->PopupMenu()->actions())
    menu.push_back(item->isSeparator() ? "-" : item->text().toStdString());
  EXPECT_EQ(menu, (Strings{"标记为黄色", "标记为绿色", "标记为蓝色", "取消标记", "-",
                           "按标记过滤", "取消标记过滤", "-", "量差过滤", "取消量差过滤", "取消排序",
                           "-", kCaptionHideAmplitude, kCaptionMaximize, "-", "求和", "-", "合并",
                           "拆分", "-", "定位到审核工程", "定位到送审工程"}));
  EXPECT_EQ(norm->Action("acSort")->text().toStdString(), "按量差排序");
  EXPECT_NE(norm->Action("acChangeIsMeasure"), nullptr);
  EXPECT_EQ(norm->Action("acHiddenBQSpec"), nullptr);

  norm->Widget()->resize(1300, 300);
  norm->Widget()->show();
  norm->Table().ExpandTo(7);
  QApplication::processEvents();
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS"))
    norm->Widget()->grab().save(QString(dir) + "/norm_table.png");
}

// The norm table's window selects through the project: a drawn-element row of the sample's
// beam selects the beam on both sides and hands its norm code to the detail tabs.
TEST_F(NormTableOnSample, TheNormTableSelectsInTheProjectsTakeoffModels) {
  const std::string name = "KL1-0-0x";
  auto* edoA = FindEdo(true, name);
  auto* edoB = FindEdo(false, name);
  ASSERT_TRUE(edoA && edoB);
  FillNormRows({name});

  TVPQNormQtyFrame frame(Owner, Project);
  auto& table = frame.Table();
  table.ExpandTo(7);
  const std::int32_t last = frame.ViewGrid()->RowCount() - 1;
  ASSERT_GE(last, 0);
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
  EXPECT_EQ(norm, "5-10");
  std::vector<std::string> lines;
  table.GetLocatedKeys(lines, true);
  EXPECT_EQ(lines, (std::vector<std::string>{std::to_string(edoA->GetEDOID()), name, name, "",
                                             "", "0"}));
}

// Arrow keys through the real grid: each row the user arrives at selects its own drawn
// elements, never those of the row just left.
TEST_F(NormTableOnSample, ArrowKeysSelectTheRowArrivedAt) {
  const Strings names{"KL1-0-0x", "KZ1-0-0"};
  FillNormRows(names);
  TVPQNormQtyFrame frame(Owner, Project);
  frame.Table().ExpandTo(7);
  auto* grid = frame.ViewGrid();
  Owner->resize(1300, 400);
  frame.Widget()->resize(Owner->size());
  Owner->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Owner));
  std::vector<std::int32_t> edoRows;
  for (std::int32_t row = grid->FixedRows(); row < grid->RowCount(); ++row)
    if (frame.Table().RowAt(row)->Level == TVPQGridLevel::glEDO) edoRows.push_back(row);
  ASSERT_EQ(edoRows.size(), names.size());
  ASSERT_GT(edoRows[1] - edoRows[0], 1);  // the second element's own rows lie between
  const auto expectSelected = [&](const std::string& name) {
    for (bool sideA : {true, false}) {
      auto& selected = *Side(sideA).GetEDOContainer()->GetSelSetService();
      ASSERT_EQ(selected.GetCount(), 1) << name;
      EXPECT_EQ(selected.GetItem(0), FindEdo(sideA, name)) << name;
    }
  };
  const QRect cell = grid->CellRect(TVPQNormQtyTable::bcDiff, edoRows[1]);
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  expectSelected(names[1]);
  for (int i = 0; i < 20 && grid->Row() > edoRows[0]; ++i) QTest::keyClick(grid, Qt::Key_Up);
  ASSERT_EQ(grid->Row(), edoRows[0]);
  expectSelected(names[0]);
}

// A sort or a filter rebuilds the rows: the selection follows its record to the record's new
// row or goes with it, and the takeoff models hold what the grid then selects.
TEST_F(NormTableOnSample, ARebuildKeepsTheSelectionOnItsRecords) {
  const Strings names{"KL1-0-0x", "KZ1-0-0", "KZ1-1-0"};
  FillNormRows(names, {3, 3, 0.5});  // N0 differs by +3, N1 by -1: an ascending sort swaps them
  TVPQNormQtyFrame frame(Owner, Project);
  auto& table = frame.Table();
  auto& grid = *frame.ViewGrid();
  table.ExpandTo(7);
  const auto rowOf = [&](const std::string& name) {
    for (std::int32_t row = grid.FixedRows(); row < grid.RowCount(); ++row)
      if (table.RowAt(row)->Level == TVPQGridLevel::glEDO &&
          table.QueryCellValue(TVPQNormQtyTable::bcAudited, row) == name)
        return row;
    return -1;
  };
  const auto select = [&](const std::string& name, grids::TShiftState shift) {
    ASSERT_GE(rowOf(name), 0) << name;
    grid.MoveAndSelect(TVPQNormQtyTable::bcDiff, rowOf(name), grids::TMoveReason::mrMouse, shift);
  };
  const auto modelsHold = [&](const Strings& held) {
    for (bool sideA : {true, false}) {
      std::set<const void*> expected, selected;
      for (const auto& name : held) expected.insert(FindEdo(sideA, name));
      auto& set = *Side(sideA).GetEDOContainer()->GetSelSetService();
      for (int i = 0; i < set.GetCount(); ++i) selected.insert(set.GetItem(i));
      EXPECT_EQ(selected, expected) << (sideA ? "A" : "B");
    }
  };
  using Rows = std::vector<std::int32_t>;

  // One row, then two rows of different items (Ctrl adds the second).
  select(names[2], 0);
  const std::int32_t before = rowOf(names[2]);
  table.SortByDifference();
  ASSERT_LT(rowOf(names[2]), before);
  EXPECT_EQ(VPQMarkColor::SelectedRows(grid), Rows{rowOf(names[2])});
  EXPECT_EQ(grid.Row(), rowOf(names[2]));
  modelsHold({names[2]});

  select(names[0], grids::kSsCtrl);
  table.SortByDifference();  // descending: N0 back on top
  EXPECT_EQ(VPQMarkColor::SelectedRows(grid), (Rows{rowOf(names[0]), rowOf(names[2])}));
  modelsHold({names[0], names[2]});

  // Only the marked beam stays: the selected column's row goes with its record, and the
  // models follow the grid to the beam that remains.
  select(names[0], 0);
  table.SetMark(1);
  select(names[2], grids::kSsCtrl);
  table.MarkFilter();
  ASSERT_EQ(rowOf(names[2]), -1);
  EXPECT_EQ(VPQMarkColor::SelectedRows(grid), Rows{rowOf(names[0])});
  modelsHold({names[0]});
  select(names[0], 0);
  table.CancelMarkFilter();
  select(names[2], 0);
  table.MarkFilter();
  EXPECT_EQ(grid.Selections().Count(), 0);  // nothing is left highlighted
  ASSERT_GE(grid.Row(), grid.FixedRows());
  // With no selection the current row stands for it; the models hold that row's drawn
  // element, not the filtered one's.
  const std::int32_t current = grid.Row();
  ASSERT_EQ(table.RowAt(current)->Level, TVPQGridLevel::glEDO);
  const std::string shown = table.QueryCellValue(TVPQNormQtyTable::bcAudited, current);
  EXPECT_NE(shown, names[2]);
  modelsHold({shown});
}

}  // namespace
}  // namespace vpq
