// The result providers on a real comparison run of the generated sample: the element
// difference table of a type, the summary tables and the bill rows are built from what the
// run left in the pool.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/compare_fixture.h"
#include "compare/edo_compare_result.h"
#include "compare/reason_analysis.h"
#include "compare/report_rules.h"
#include "compare/results/element_provider.h"
#include "compare/results/result_store.h"
#include "compare/results/sum_provider.h"
#include "compare/run_entry.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "results_fixture.h"
#include "ui/results/row_bind.h"
#include "ui/results/sum_ent_type_table.h"

namespace vpq {
namespace {

using results::TVPQEntReportQtyGridProvider;

class ResultDataOnSample : public test::SampleComparison {
 protected:
  void SetUp() override {
    test::SampleComparison::SetUp();
    std::vector<std::string> floors;
    for (int i = 0; i < Project->GetFloorContainer()->Count(); ++i)
      floors.push_back(Project->GetFloorContainer()->GetItem(i)->GetCaption());
    VPQCommon::PrepareRecompute(*Project, floors);
    std::string message;
    ASSERT_TRUE(VPQCollectCalc::RunCollectCalc(*Project, nullptr, true, floors, message))
        << message;
  }
  TVPQCompareDataPool& Pool() { return *Project->GetCompareDataPool(); }
  // The bill provider built for one element type, as the element table asks for it.
  TVPQEntReportQtyGridProvider& Built(const std::string& type) {
    auto& provider = Pool().EntProvider(true);
    provider.SetEntTypeGroup(provider.FindGroup(type));
    provider.BuildData(type, nullptr, nullptr);
    return provider;
  }

  // The first grid row of a level whose audited caption starts with name.
  static std::int32_t FindRow(const TVPQEntReportQtyGridProvider& provider, TVPQGridLevel level,
                              const std::string& name) {
    for (std::int32_t row = provider.GetFixedRowCount(); row < provider.GetRowCount(); ++row)
      if (provider.GetRowLevel(row) == level && provider.GetCellText(row, 1).starts_with(name))
        return row;
    return -1;
  }
  void Write(const std::string& table,
             const std::vector<std::pair<std::string, std::string>>& fields) {
    auto t = Pool().GetModel()->FindTable(kResultDatabase, table);
    ASSERT_TRUE(t) << table;
    auto row = t->NewRecord();
    for (const auto& [name, value] : fields) row->SetAsString(name, value);
    t->Append(row);
  }
};

TEST_F(ResultDataOnSample, WallTypeTableShowsEveryLevelWithItsQuantityCells) {
  auto& provider = Built("墙");
  ASSERT_TRUE(provider.IsBuilt());
  const auto* wall = provider.FindGroup("墙");
  ASSERT_TRUE(wall);

  // Five cells per shown quantity between the four fixed columns and remark and attachment.
  const std::int32_t cols = provider.GetColCount();
  ASSERT_GT(cols, 6);
  EXPECT_EQ((cols - 6) % 5, 0);
  EXPECT_EQ(provider.GetCellText(0, cols - 2), "备注");
  EXPECT_EQ(provider.GetCellText(0, cols - 1), "附件");
  const char* block[] = {"审核工程量", "送审工程量", "量差", "量差幅度", "审定值"};
  std::int32_t shown = 0;
  for (const auto& record : wall->Records) {
    const auto col = provider.GetQtyColumn(record->Rec.QtyKey);
    if (col < 0) continue;
    ++shown;
    EXPECT_EQ(provider.GetCellText(0, col).rfind(record->Rec.QtyName, 0), 0u) << col;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(provider.GetCellText(1, col + i), block[i]);
  }
  EXPECT_EQ(cols, 6 + 5 * shown);

  // One row per node of the tree: type, floors, elements, drawn elements; each row's parent
  // one level up.
  std::size_t floors = 0, elements = 0, edos = 0;
  for (const auto& floor : wall->Children) {
    ++floors;
    for (const auto& element : floor->Children) {
      ++elements;
      edos += element->Children.size();
    }
  }
  const std::int32_t first = provider.GetFixedRowCount();
  EXPECT_EQ(provider.GetRowCount() - first,
            static_cast<std::int32_t>(1 + floors + elements + edos));
  EXPECT_EQ(provider.GetRowLevel(first), TVPQGridLevel::glEntType);
  EXPECT_EQ(provider.GetCellText(first, 1), "墙");
  std::size_t seen[4] = {};
  for (std::int32_t row = first; row < provider.GetRowCount(); ++row) {
    const auto level = static_cast<int>(provider.GetRowLevel(row));
    const auto index = level - static_cast<int>(TVPQGridLevel::glEntType);
    ASSERT_TRUE(index >= 0 && index < 4) << row;
    ++seen[index];
    if (row == first) continue;
    const auto parent = provider.GetParentRow(row);
    ASSERT_GE(parent, first) << row;
    EXPECT_LT(parent, row);
    EXPECT_EQ(static_cast<int>(provider.GetRowLevel(parent)) + 1, level) << row;
  }
  EXPECT_EQ(seen[0], 1u);
  EXPECT_EQ(seen[1], floors);
  EXPECT_EQ(seen[2], elements);
  EXPECT_EQ(seen[3], edos);

  // The thicker wall is paired with its counterpart and says why it differs.
  for (auto level : {TVPQGridLevel::glElement, TVPQGridLevel::glEDO}) {
    const auto row = FindRow(provider, level, "Q-南1");
    ASSERT_GE(row, 0);
    EXPECT_EQ(provider.GetCellText(row, 2), "Q-南1");
    EXPECT_EQ(provider.GetCellText(row, 3), kReasonProperty);
  }
}

TEST_F(ResultDataOnSample, ColumnOnlyInAShowsNoSubmittedSide) {
  auto& provider = Built("柱");
  ASSERT_TRUE(provider.IsBuilt());
  const auto qty = 4;  // the first quantity block
  for (auto level : {TVPQGridLevel::glElement, TVPQGridLevel::glEDO}) {
    const auto row = FindRow(provider, level, "KZ-A独有");
    ASSERT_GE(row, 0);
    EXPECT_EQ(provider.GetCellText(row, 2), "-");
    EXPECT_EQ(provider.GetCellText(row, 3), kReasonPosition);
    EXPECT_EQ(provider.GetCellText(row, qty + 1), "0");
    EXPECT_EQ(provider.GetCellText(row, qty + 3), "100%");
  }
}

TEST_F(ResultDataOnSample, StoredRemarkAndMarkShowAtTheNextBuild) {
  auto& provider = Built("墙");
  const auto row = FindRow(provider, TVPQGridLevel::glElement, "Q-南1");
  ASSERT_GE(row, 0);
  const auto remark = provider.GetColCount() - 2;
  const auto* element =
      static_cast<const results::TVPQElementCompareReportQtys*>(provider.GetRowObject(row));
  ASSERT_TRUE(element);
  // A quantity of the element that has its columns.
  const results::TVPQElementRecord* marked = nullptr;
  for (const auto& record : element->Records)
    if (provider.GetQtyColumn(record->Rec.QtyKey) >= 0) marked = record.get();
  ASSERT_TRUE(marked);
  const auto col = provider.GetQtyColumn(marked->Rec.QtyKey);
  EXPECT_EQ(provider.GetCellText(row, remark), "");
  EXPECT_EQ(provider.GetCellColor(row, col), 0);
  Write("EntTypeRemark", {{"RemarkKey", element->GetKey()}, {"RemarkValue", "核对"}});
  Write("ElementMark",
        {{"ElementTypeName", "墙"}, {"QtyColorKey", marked->Rec.RowKey}, {"QtyColor", "3"}});
  Built("墙");
  ASSERT_EQ(FindRow(provider, TVPQGridLevel::glElement, "Q-南1"), row);
  EXPECT_EQ(provider.GetCellText(row, remark), "核对");
  EXPECT_EQ(provider.GetCellColor(row, col), 3);
}

TEST_F(ResultDataOnSample, SummaryTablesBuildInBothLayoutsForBothKinds) {
  for (bool isBill : {true, false}) {
    auto& source = Pool().EntProvider(isBill);
    auto& sum = Pool().SumProvider(isBill);
    for (const auto& node : kSumTableNodes) {
      SCOPED_TRACE(std::string(node.Caption) + (isBill ? " bill" : " norm"));
      sum.SetGroupCode(node.Code);
      sum.BuildData(source, true, nullptr);
      ASSERT_TRUE(sum.IsBuilt());
      const bool perQty = node.Code == 12 || node.Code == 28;
      EXPECT_EQ(sum.IsRowPerQty(), perQty);
      EXPECT_EQ(sum.GetFixedRowCount(), perQty ? 1 : 2);
      EXPECT_EQ(sum.GetCellText(0, 0), "序号");
      EXPECT_EQ(sum.GetCellText(0, 1), perQty ? "工程量名称" : "构件类型");
      if (perQty) continue;
      // One row per type of the table and the total last.
      EXPECT_EQ(sum.GetRowCount(), 2 + sum.GetGroupCount() + 1);
      EXPECT_EQ(sum.GetCellText(sum.GetRowCount() - 1, 1), "合计");
    }
    SCOPED_TRACE(isBill);
    // The user's choice: every quantity of the walls and floor finishes ticked for the
    // summary tables, whatever the shipped defaults show.
    if (isBill) {
      auto& model = *Pool().GetModel();
      auto choices = model.FindTable(kResultDatabase, "SumQty");
      for (const auto& [name, group] : source.Groups()) {
        if (name != "墙" && name != "楼地面") continue;
        for (const auto& record : group->Records) {
          auto row = choices->NewRecord();
          row->Field("ElementTypeDictID")->SetAsInteger(group->GetEntTypeID());
          row->Field("Description")->SetAsString(record->Rec.QtyName);
          row->Field("Checked")->SetAsBoolean(true);
          choices->Append(row);
        }
      }
    }
    // The structure table's wall row carries the wall type's totals, quantity by quantity.
    sum.SetGroupCode(8);
    sum.BuildData(source, true, nullptr);
    const auto* wall = source.FindGroup("墙");
    ASSERT_TRUE(wall);
    std::int32_t wallRow = -1;
    for (std::int32_t row = 2; row < sum.GetRowCount(); ++row)
      if (sum.GetCellText(row, 1) == "墙") wallRow = row;
    ASSERT_GE(wallRow, 0);
    int compared = 0;
    for (std::int32_t col = 2; col < sum.GetColCount(); ++col) {
      const auto name = sum.GetQtyNameOfColumn(col);
      if (name.empty()) continue;
      for (const auto& record : wall->Records) {
        if (record->Rec.QtyName != name) continue;
        ++compared;
        EXPECT_EQ(sum.GetCellText(wallRow, col), VPQCommon::FormatQty(record->Rec.AuditQty));
        EXPECT_EQ(sum.GetCellText(wallRow, col + 1),
                  VPQCommon::FormatQty(record->Rec.SubmittedQty));
      }
    }
    EXPECT_EQ(compared, 3);  // 体积, 长度 and 面积
    // The finishes table heads the floor finish's type with its quantities below it.
    sum.SetGroupCode(12);
    sum.BuildData(source, true, nullptr);
    std::int32_t finishRow = -1;
    for (std::int32_t row = 1; row < sum.GetRowCount(); ++row)
      if (sum.GetCellText(row, 1) == "楼地面") finishRow = row;
    ASSERT_GE(finishRow, 1);
    ASSERT_LT(finishRow + 1, sum.GetRowCount());
    EXPECT_EQ(sum.GetRowRecord(finishRow), nullptr);
    std::vector<std::string> names;
    for (std::int32_t row = finishRow + 1; row < sum.GetRowCount() && sum.GetRowRecord(row); ++row)
      names.push_back(sum.GetRowRecord(row)->Rec.QtyName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"块料面积", "面积"}));
  }
}

// The bill table's rows: the lump-sum item counts 1 a side; the beam's formwork booked on
// one item in A and another in B gives two one-sided items, each on the beam alone.
TEST_F(ResultDataOnSample, BillRowsListTheLumpSumAndTheOneSidedItem) {
  TVPQWorkRowFlags flags;
  TVPQBillBindData bind(Pool(), flags);
  bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
  struct TItem {
    const char* Code;
    std::string Audited, Submitted;
    bool Found = false;
  } items[] = {{"011702006001", "5.04", "0"}, {"011702006002", "0", "5.04"}};
  bool lumpSum = false;
  TItem* current = nullptr;
  for (const auto& row : bind.Rows()) {
    if (row.Level == TVPQGridLevel::glBill) {
      current = nullptr;
      const auto text = row.GetSideText(true);
      if (row.GetUnit() == "项" && text.starts_with("011701001001")) {
        lumpSum = true;
        EXPECT_EQ(row.GetQtyText(true), "1");
        EXPECT_EQ(row.GetQtyText(false), "1");
      }
      for (auto& item : items)
        if (text.starts_with(item.Code)) current = &item;
      if (!current) continue;
      current->Found = true;
      EXPECT_EQ(row.GetQtyText(true), current->Audited) << current->Code;
      EXPECT_EQ(row.GetQtyText(false), current->Submitted) << current->Code;
      EXPECT_EQ(row.GetReasonText(), kReasonWorkMismatch) << current->Code;
    } else if (current && row.Level == TVPQGridLevel::glElement) {
      // The item stands on the beam alone, on both sides' rows.
      EXPECT_EQ(row.GetSideText(true), "KL1-0-0y") << current->Code;
      EXPECT_EQ(row.GetSideText(false), "KL1-0-0y") << current->Code;
      EXPECT_EQ(row.GetReasonText(), kReasonWork) << current->Code;
    }
  }
  EXPECT_TRUE(lumpSum);
  for (const auto& item : items) EXPECT_TRUE(item.Found) << item.Code;
}

}  // namespace
}  // namespace vpq
