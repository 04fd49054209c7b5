#pragma once

// A comparison model and a compare data pool whose bill (norm) table is rolled up from
// drawn-element rows (as a run leaves it), with the difference table over a headless grid:
//
//   A  (2+1 / 3+0)  首层: column 1 (2/3), column 2 (1/0)
//   B  (5 / 5)      首层: column 1 (5/5)
//   C  (1 / 4)      二层: column 3 (1/4), unit m2

#include <memory>
#include <string>
#include <vector>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/confirm_value_loader.h"
#include "compare/work_qty_merger.h"
#include "framework/event_list.h"
#include "ui/results/bill_qty_table.h"
#include "ui/results/results_fixture.h"

namespace vpq::test {

template <bool Bill>
class WorkTableFixture : public ResultModel {
 protected:
  using EDO = typename TVPQWorkTree<Bill>::EDO;
  void SetUp() override {
    ResultModel::SetUp();
    Pool = std::make_unique<TVPQCompareDataPool>(Model, nullptr, nullptr, 1);
    Run();
  }
  // What a run leaves: the drawn-element rows made anew, rolled up, merged as stored, and the
  // stored confirmed values put back.
  void Run() {
    if (Bill)
      Pool->ClearBillRows();
    else
      Pool->ClearNormRows();
    Row("A", "1", 2, 3);
    Row("A", "2", 1, 0);
    Row("B", "1", 5, 5);
    Row("C", "3", 1, 4, "m2", "二层");
    TVPQCollectCalc(*Pool, nullptr).RollUpWorkRows(Bill);
    TVPQPoolRowMerger(*Pool, Bill).ReapplyRelations();
    if (Bill)
      TVPQConfirmValueLoader::LoadBillConfirm(*Pool, false);
    else
      TVPQConfirmValueLoader::LoadNormConfirm(*Pool, false);
  }
  EDO* Row(const std::string& item, const std::string& ids,
                                     double audited, double submitted,
                                     const std::string& unit = "m3",
                                     const std::string& floor = "首层") {
    auto row = std::make_unique<EDO>();
    row->ItemKeyText = item;
    row->Key = item + ids;
    row->Code = "0101" + item;
    row->Description = "挖土方";
    if constexpr (Bill) row->Features = "1.深度2m/2.三类土";
    row->Unit = unit;
    row->FloorKey = floor;
    row->FloorTextA = row->FloorTextB = floor;
    row->ElementTypeID = 25;
    row->EDOIDsA = row->EDOIDsB = ids;
    row->EDOTextsA = "KZ" + ids;
    row->EDOTextsB = "KZ" + ids;
    row->AuditQty = audited;
    row->SubmittedQty = submitted;
    Pool->Array(Bill ? TVPQPoolArray::EDOBill : TVPQPoolArray::EDONorm).Add(row.get());
    return row.release();
  }
  // Makes the table (after the pool is filled).
  TVPQWorkQtyTable<Bill>& Table() {
    if (!FTable) {
      FTable = std::make_unique<TVPQWorkQtyTable<Bill>>(*Pool, Store, Grid, UndoEnd,
                                                        "/work/对比.KVT", Hooks);
      Grid.SetSource(FTable.get());
    }
    return *FTable;
  }
  // The texts of a column over the shown body rows.
  std::vector<std::string> Shown(std::int32_t col = TVPQWorkQtyTable<Bill>::bcAudited) {
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < Grid.BodyRowCount(); ++i)
      texts.push_back(Table().QueryCellValue(col, Grid.BodyRowAt(i)));
    return texts;
  }
  // The grid row showing a record key, -1 when none.
  std::int32_t GridRowOf(const std::string& key) {
    const auto& rows = Table().Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].GetRowKey() == key) return static_cast<std::int32_t>(i) + 2;
    return -1;
  }
  void SelectRows(std::initializer_list<std::int32_t> rows) {
    Grid.Selections().Clear();
    for (const auto row : rows) Grid.Selections().AddRange({1, row, 1, row});
  }
  // Types text into a cell's editor and leaves it.
  void Edit(std::int32_t col, std::int32_t row, const std::string& text) {
    Grid.FocusCell(col, row, grids::TMoveReason::mrProgram);
    ASSERT_TRUE(Grid.ShowEditor());
    Grid.EditorTextEdited(text);
    ASSERT_TRUE(Grid.HideEditor());
  }
  void Undo() {
    Log->Undo();
    UndoEnd->Fire();
  }

  std::unique_ptr<TVPQCompareDataPool> Pool;
  std::shared_ptr<orva::TORVAUndoRedoEndEventList> UndoEnd =
      std::make_shared<orva::TORVAUndoRedoEndEventList>();
  typename TVPQWorkQtyTable<Bill>::THooks Hooks;

 private:
  std::unique_ptr<TVPQWorkQtyTable<Bill>> FTable;
};

using BillTableFixture = WorkTableFixture<true>;
using NormTableFixture = WorkTableFixture<false>;

}  // namespace vpq::test
