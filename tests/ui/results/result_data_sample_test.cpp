// The result providers on a real comparison run of the generated sample: the element
// difference table of a type, the summary tables and the bill rows are built from what the
// run left in the pool.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "compare/collect_calc.h"
#include "compare/compare_data_pool.h"
#include "compare/compare_fixture.h"
#include "compare/edo_compare_result.h"
#include "compare/match_keys.h"
#include "compare/reason_analysis.h"
#include "compare/report_rules.h"
#include "compare/results/element_provider.h"
#include "compare/results/result_store.h"
#include "compare/results/sum_provider.h"
#include "compare/run_entry.h"
#include "compare/sample_comparison.h"
#include "compare/work_row_kinds.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/event_list.h"
#include "results_fixture.h"
#include "ui/grids/grid_control.h"
#include "model/core/edo_container.h"
#include "model/core/edo_iterator.h"
#include "model/core/element_draw_obj.h"
#include "model/core/elevation_service.h"
#include "model/core/prop_values_intf.h"
#include "model/core/shape_intf.h"
#include "projects/takeoff_project.h"
#include "ui/results/bill_qty_table.h"
#include "ui/results/prop_compare.h"
#include "ui/results/sample_run.h"
#include "ui/results/row_bind.h"
#include "ui/results/sum_ent_type_table.h"
#include "ui/results/visible_controllers.h"
#include "ui/results/work_filter.h"

namespace vpq {
namespace {

using results::TVPQEntReportQtyGridProvider;

// The drawn-element rows under a table's items: drawing input, then table input.
template <bool Bill>
struct TEDORows {
  std::vector<const typename TVPQWorkTree<Bill>::EDO*> Drawn, Table;
};
template <bool Bill>
TEDORows<Bill> EDORowsOf(const typename TVPQWorkTree<Bill>::Item& item) {
  TEDORows<Bill> rows;
  for (const bool table : {false, true})
    for (const auto* floor : (table ? item.ModelB : item.ModelA).Children)
      for (const auto* ent : floor->Children)
        for (const auto* edo : ent->Children) (table ? rows.Table : rows.Drawn).push_back(edo);
  return rows;
}

// The comparison analysed every drawn row and no table-input row; at drawn-element level
// the work filter hides the table-input rows whatever their values, and under
// "做法不匹配" the norm table leaves them as they were while the bill table sets them.
template <bool Bill>
void ExpectTableInputNeverAnalysed(TVPQCompareDataPool& pool) {
  TVPQWorkRowFlags flags;
  TVPQWorkQtyFilter filter(pool, Bill, flags);
  // |difference| >= 0 holds for every row.
  filter.Params() = {.Active = true, .DiffLevel = 3, .DiffOperator = 3};
  filter.Apply();
  std::size_t drawn = 0, table = 0;
  for (const auto* item : WorkItems<Bill>(pool)) {
    const auto rows = EDORowsOf<Bill>(*item);
    for (const auto* edo : rows.Drawn) {
      EXPECT_FALSE(edo->NotAnalysed) << edo->Key;
      EXPECT_TRUE(flags.IsVisible(edo)) << edo->Key;
    }
    for (const auto* edo : rows.Table) {
      EXPECT_TRUE(edo->NotAnalysed) << edo->Key;
      EXPECT_FALSE(flags.IsVisible(edo)) << edo->Key;
    }
    drawn += rows.Drawn.size();
    table += rows.Table.size();
  }
  EXPECT_GT(drawn, 0U);
  EXPECT_GT(table, 0U);

  flags.ShowAll();
  results::TVPQWorkReasonVisibleController<Bill> reason(flags);
  reason.ReasonText = kReasonWorkMismatch;
  reason.ApplyToRecords(pool);
  std::size_t keptTable = 0;
  for (const auto* item : WorkItems<Bill>(pool)) {
    const bool show = item->ReasonText == kReasonWorkMismatch;
    EXPECT_EQ(flags.IsVisible(item), show) << item->Key;
    const auto rows = EDORowsOf<Bill>(*item);
    for (const auto* edo : rows.Drawn) EXPECT_EQ(flags.IsVisible(edo), show) << edo->Key;
    for (const auto* edo : rows.Table) {
      EXPECT_EQ(flags.IsVisible(edo), show || !Bill) << edo->Key;
      if (!show) ++keptTable;
    }
  }
  EXPECT_GT(keptTable, 0U) << "a table-input row under an item without the reason";
}

class ResultDataOnSample : public test::SampleComparison {
 protected:
  void SetUp() override {
    test::SampleComparison::SetUp();
    test::RunComparison(*Project);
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
    // Side B's wall text: its material, thickness and place on the building's outline.
    EXPECT_EQ(provider.GetCellText(row, 2), "Q-南1[加气混凝土砌块 370 外墙]");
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

// The sample compares bill and norm quantities: the run builds the bill table only.
TEST_F(ResultDataOnSample, TableInputIsNeverAnalysedAndFiltersTellItApart) {
  ExpectTableInputNeverAnalysed<true>(Pool());
}

// Every bill item row shows its own reason (the planted one-sided bookings give
// "做法不匹配", every other item none) and its trade's prefix.
TEST_F(ResultDataOnSample, BillItemsShowTheirOwnReasonAndTradePrefix) {
  using K = detail::TWorkKind<true>;
  TVPQWorkRowFlags flags;
  TVPQBillBindData bind(Pool(), flags);
  bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
  int items = 0, oneSided = 0;
  std::set<std::string> prefixes;
  for (const auto& row : bind.Rows()) {
    if (row.Level != TVPQGridLevel::glBill) continue;
    ++items;
    const auto rows =
        EDORowsOf<true>(*static_cast<const TVPQBillCompareWorkQtyRecord*>(row.Record));
    bool mismatch = false;
    std::string trade;
    for (const auto& list : {rows.Drawn, rows.Table})
      for (const auto* edo : list) {
        mismatch = mismatch || K::WorkMismatch(*edo);
        if (trade.empty()) trade = K::TradeName(*edo);
      }
    oneSided += mismatch;
    const std::string name = row.GetSideText(true);
    EXPECT_EQ(row.GetReasonText(), mismatch ? kReasonWorkMismatch : "") << name;
    EXPECT_FALSE(trade.empty()) << name;
    EXPECT_EQ(row.GetTradeText(), TVPQTradeNameProcess::TradePrefix(trade)) << name;
    prefixes.insert(row.GetTradeText());
  }
  // The sample books structure and finishes under two trades a cost engineer knows.
  EXPECT_EQ(prefixes, (std::set<std::string>{"土", "饰"}));
  EXPECT_GT(items, oneSided);
  EXPECT_GT(oneSided, 0);
}

// An attachment on an item and one on a drawn element of the one-sided item show in the 附件
// column, stay in the comparison's "BillAttach", and show again after a save and a reopen.
TEST_F(ResultDataOnSample, AttachmentsOnBillRowsShowAndComeBackAfterAReopen) {
  auto store = TVPQResultStore::ForProject(*Project);
  auto undoEnd = std::make_shared<orva::TORVAUndoRedoEndEventList>();
  grids::TFakeGridControl grid;
  TVPQBillQtyTable::THooks hooks;
  std::string next;
  hooks.EditAttachments = [&](std::string& reference) { reference = next; };
  std::string itemKey, edoKey;
  {
    TVPQBillQtyTable table(Pool(), store, grid, undoEnd, Box / "S.KVT", hooks);
    grid.SetSource(&table);
    table.ApplyFiltersAndRebuild();
    std::int32_t itemRow = -1, edoRow = -1;
    for (std::size_t i = 0; i < table.Rows().size(); ++i) {
      const auto& row = table.Rows()[i];
      if (row.Level == TVPQGridLevel::glBill && row.GetReasonText() == kReasonWorkMismatch &&
          itemRow < 0)
        itemRow = static_cast<std::int32_t>(i) + 2;
      else if (row.Level == TVPQGridLevel::glEDO && itemRow >= 0 && edoRow < 0)
        edoRow = static_cast<std::int32_t>(i) + 2;
    }
    ASSERT_GE(edoRow, 0);
    for (const auto& [row, reference] : {std::pair{itemRow, "1"}, std::pair{edoRow, "2,3"}}) {
      next = reference;
      grid.FocusCell(TVPQBillQtyTable::bcAttach, row, grids::TMoveReason::mrProgram);
      table.EditButtonClick(TVPQBillQtyTable::bcAttach, row);
      EXPECT_EQ(table.Rows()[row - 2].GetAttachText(), reference);
      grids::TCellAttrInfo info;
      table.QueryCellAttribute(TVPQBillQtyTable::bcAttach, row, grids::ca::kAll, info);
      EXPECT_EQ(info.CellKind, grids::kCellImage);
    }
    itemKey = table.Rows()[itemRow - 2].GetRowKey();
    edoKey = table.Rows()[edoRow - 2].GetRowKey();
    grid.SetSource(nullptr);
  }
  EXPECT_EQ(test::Rows(*Project->GetModel(), "BillAttach", "AttachKey", "AttachValue"),
            (std::vector<std::string>{itemKey + "=1", edoKey + "=2,3"}));

  Project->Save();
  Project->Close();
  Project = std::make_shared<TVPQProject>();
  Project->Open(Box / "S.KVT", nullptr, true, true);
  // The comparison's store keeps a drawn element's list; the item's comes from "BillAttach".
  int stored = 0;
  detail::ForEachEDO<detail::TWorkKind<true>>(Pool(), [&](TVPQEDOCompareBQWorkQtyRecord& edo) {
    if (edo.Key == edoKey && edo.Attachment == "2,3") ++stored;
  });
  EXPECT_EQ(stored, 1);
  auto reopened = TVPQResultStore::ForProject(*Project);
  TVPQBillQtyTable table(Pool(), reopened, grid, undoEnd, Box / "S.KVT", hooks);
  grid.SetSource(&table);
  table.ApplyFiltersAndRebuild();
  std::vector<std::string> attached;
  for (const auto& row : table.Rows())
    if (!row.GetAttachText().empty())
      attached.push_back(row.GetRowKey() + "=" + row.GetAttachText());
  EXPECT_EQ(attached, (std::vector<std::string>{itemKey + "=1", edoKey + "=2,3"}));
  grid.SetSource(nullptr);
}

// The sample booked by norm rules on both sides: the run builds the norm table.
class NormResultsOnSample : public test::TSampleComparison {};

TEST_F(NormResultsOnSample, TableInputIsNeverAnalysedAndTheMismatchFilterLeavesItAsItWas) {
  auto normOnly = [](zeb::IZEBModel& model) {
    model.FindTable("Business", "ProjInfo")->Item(0)->SetAsInteger("BidMode", 2);
  };
  auto project = Open(Kvt("N.KVT", Side("NA.MXT9", "A", normOnly), Side("NB.MXT9", "B", normOnly)));
  const auto floors = PairCaptions(*project);
  VPQCommon::PrepareRecompute(*project, floors);
  std::string message;
  ASSERT_TRUE(VPQCollectCalc::RunCollectCalc(*project, nullptr, true, floors, message)) << message;
  ASSERT_EQ(project->GetCompareDataPool()->GetWorkMode(), 1);
  ExpectTableInputNeverAnalysed<false>(*project->GetCompareDataPool());
}

// The drawn-element sheet's computed values on a sample wall: its top elevation expression
// gives the height its shape stands to, and its depth is measured from the ground elevation.
class DrawnValuesOnSample : public test::SampleComparison {};

TEST_F(DrawnValuesOnSample, ElevationExpressionAndDepthOfAWall) {
  mxt::TMXTEDOContainer* container = Project->GetProjectA()->GetEDOContainer();
  ASSERT_NE(container, nullptr);
  ASSERT_TRUE(container->GetElevService());
  mxt::TMXTElementDrawObj* wall = nullptr;
  auto it = container->CreateIteratorAll();
  for (it->First(); !it->Eof() && wall == nullptr; it->Next())
    if (auto* edo = it->Current(); edo && edo->GetElementTypeID() == 0 &&
                                   edo->GetShape() != nullptr &&
                                   edo->GetPropValues()->GetString("StartPtTopElev") == "层顶标高")
      wall = edo;
  ASSERT_NE(wall, nullptr) << "no wall up to the floor top";
  auto& parser = container->GetElevService()->GetPropExprParserManager();
  const auto top = VPQEdoValues::Elevation(*wall, parser, "StartPtTopElev", "层顶标高");
  ASSERT_TRUE(top);
  EXPECT_NEAR(*top, wall->GetShape()->GetTopElev(), 1e-6);
  EXPECT_EQ(VPQPropText::WithElevation("层顶标高", {*top}),
            "层顶标高(" + base::FloatToStr(std::round(*top) / 1000) + ")");
  EXPECT_FALSE(VPQEdoValues::Elevation(*wall, parser, "StartPtTopElev", "无此标高+1"));
  // The sample's ground lies at -0.45 m.
  const auto depth = VPQEdoValues::Depth(*wall);
  ASSERT_TRUE(depth);
  EXPECT_NEAR(*depth, std::fabs(-450 - wall->GetShape()->GetBottomElev()), 1e-6);
}

}  // namespace
}  // namespace vpq
