/*
 * Pins the rules that decide what a comparison report shows: which quantities apply, how numbers,
 * codes and remarks read, and what files are called. The first tests call plain functions with
 * tables of inputs and exact expected results. The model tests load a shipped model and edit its
 * rows in place, so later expectations in a test build on its earlier calls. The last fixture
 * opens a project of two takeoff files and merges two floor pairs midway, after which the floor
 * container must be reloaded before captions are checked.
 */
#include "compare/report_rules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_utils.h"
#include "compare/sample_comparison.h"
#include "compare/shipped_models.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"

namespace vpq::VPQCommon {
namespace {

TEST(ReportRules, ReportGroupsAndExcludedQuantities) {
  // The answer depends on the pair of numbers: 15 accepts 9 and 13 but rejects 17. A first number
  // of 0 or 300 gives false instead of failing.
  EXPECT_TRUE(QtyAppliesToEntType(15, 9));
  EXPECT_TRUE(QtyAppliesToEntType(15, 13));
  EXPECT_FALSE(QtyAppliesToEntType(15, 17));
  EXPECT_TRUE(QtyAppliesToEntType(85, 27));
  EXPECT_FALSE(QtyAppliesToEntType(0, 32));   // no group
  EXPECT_FALSE(QtyAppliesToEntType(300, 8));  // beyond the sets

  // Type, quantity and report number decide together. 梁 with 体积 is kept in report 9 and excluded
  // in 12; 飘窗 with 砼体积 is excluded in 21 and kept in 16.
  struct TCase {
    const char* Type;
    const char* Qty;
    int Report;
    bool Excluded;
  } const cases[] = {
      {"老虎窗", "砼体积", 8, false},    {"老虎窗", "数量", 8, true},
      {"飘窗", "板模板面积", 11, false}, {"梁", "单梁抹灰面积", 9, true},
      {"梁", "体积", 9, false},          {"梁", "单梁块料面积", 12, false},
      {"梁", "体积", 12, true},          {"飘窗", "洞口面积", 21, false},
      {"飘窗", "砼体积", 21, true},      {"飘窗", "砼体积", 16, false},
      {"梁", "体积", 3, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsExcludedReportQty(c.Type, c.Qty, c.Report), c.Excluded)
        << c.Type << " " << c.Qty << " " << c.Report;
}

TEST(ReportRules, NumbersAndTexts) {
  // The change is (value - base) / base, so 5 against 4 gives 25% and 1 against 3 gives -66.6667%,
  // with at most four decimals. A zero base can't divide: it gives 100%, or 0% when the value is
  // zero too, and 0.00005 already counts as zero there.
  const std::tuple<double, double, const char*> percents[] = {
      {5, 0, "100%"},     {0, 0, "0%"},        {0, 4, "-100%"}, {5, 4, "25%"},
      {0.00005, 0, "0%"}, {1, 3, "-66.6667%"}, {4, 4, "0%"},
  };
  for (const auto& [value, base, text] : percents)
    EXPECT_EQ(PercentText(value, base), text) << value << " " << base;
  EXPECT_EQ(PercentOfTexts("5", "4"), "25%");
  // Text that is no number reads as 0, and (0 - 4) / 4 is -100%.
  EXPECT_EQ(PercentOfTexts("abc", "4"), "-100%");
  // Rounds at the fourth decimal and drops trailing zeros, as -3.1 shows.
  EXPECT_EQ(FormatQty(2.00005), "2.0001");
  EXPECT_EQ(FormatQty(-3.1), "-3.1");

  EXPECT_EQ(ShortenText("短"), "短");
  // The limit is 30 bytes before the dots, so a shortened text can be 33 long.
  EXPECT_EQ(ShortenText(std::string(31, 'a')), std::string(30, 'a') + "...");
  // 16 characters of two GBK bytes: the 16th would pass byte 30 and is cut whole.
  std::string wide;
  for (int i = 0; i < 16; ++i) wide += "墙";
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "墙";
  EXPECT_EQ(ShortenText(wide), fifteen + "...");
  // The leading letter shifts the cut: 1 + 14 * 2 = 29 GBK bytes fit, and a 15th character would
  // end at byte 31. The factor 3 is the character's length in the UTF-8 string held here.
  EXPECT_EQ(ShortenText("a" + wide), "a" + fifteen.substr(0, 14 * 3) + "...");

  // An empty side brings no slash with it.
  EXPECT_EQ(JoinWithSlash("", "b"), "b");
  EXPECT_EQ(JoinWithSlash("a", "b"), "a/b");
  // Entries of -1 don't count as IDs, so this list holds just the 5.
  EXPECT_FALSE(HasSeveralIDs("-1,5,-1"));
  EXPECT_TRUE(HasSeveralIDs("4,5"));
  EXPECT_EQ(FinishPartText('$'), "墙");
  EXPECT_EQ(FinishPartText('"'), "棚");
  // An unknown character gives an empty text, not an error.
  EXPECT_EQ(FinishPartText('x'), "");
}

TEST(ReportRules, WorkItemText) {
  // Merged and measure rows are settled first and ignore both sequence texts. Both matters when A
  // and B are filled and differ by more than letter case.
  struct TCase {
    bool Merged, Measure;
    std::uint8_t Type;
    const char* A;
    const char* B;
    bool Both;
    const char* Text;
  } const cases[] = {
      {true, false, 0, "001", "002", true, "010101"},       // merged: the code alone
      {false, true, 0, "001", "002", true, "010101"},       // measure item: no suffix
      {false, false, 0, "", "002", false, "010101002"},     // B when A is empty
      {false, false, 0, "001", "", true, "010101001"},      // A when B is empty
      {false, false, 0, "001", "002", false, "010101001"},  // A without ShowBoth
      {false, false, 0, "abc", "ABC", true, "010101abc"},   // equal without case
      {false, false, 0, "001", "002", true, "010101001/002"},
      {false, false, 2, "", "", true, "[7]010101"},
  };
  for (const auto& c : cases) {
    TVPQBillCompareWorkQtyRecord row;
    // For type 2 the bracketed prefix is replaced by the row's DBID, giving "[7]010101". The other
    // rows carry the same DBID and must not show it.
    row.Code = c.Type == 2 ? "[土]010101" : "010101";
    row.DBID = 7;
    row.Merged = c.Merged;
    row.IsMeasureItem = c.Measure;
    row.BQItemType = c.Type;
    row.SeqTextA = c.A;
    row.SeqTextB = c.B;
    EXPECT_EQ(GetWorkItemText(row, c.Both), c.Text);
  }
}

TEST(ReportRules, RemarksAccumulateInTheirTable) {
  orva::test::TSandbox box;
  auto model = test::LoadShippedModel("VPQ/ProjData.ZEB");
  auto table = model->FindTable("VPQ", "BillRemark");
  auto value = [&] { return table->Item(0)->GetAsString("RemarkValue"); };
  // An empty remark adds no row, even for a new key.
  MergeRemark(*model, "BillRemark", "k1", "墙", "");
  EXPECT_EQ(table->Count(), 0);
  MergeRemark(*model, "BillRemark", "k1", "墙", "偏大");
  ASSERT_EQ(table->Count(), 1);
  EXPECT_EQ(table->Item(0)->GetAsString("ElementTypeName"), "墙");
  MergeRemark(*model, "BillRemark", "k1", "", "偏");  // already contained: unchanged
  EXPECT_EQ(value(), "偏大");
  MergeRemark(*model, "BillRemark", "k1", "", "偏大很多");  // contains the old value
  EXPECT_EQ(value(), "偏大很多");
  // Neither text contains the other here, so both are kept, the newer one first, with a line break
  // between them.
  MergeRemark(*model, "BillRemark", "k1", "", "另注");
  EXPECT_EQ(value(), "另注\r\n偏大很多");
  // Rows are kept per key: k2 gets its own and leaves that of k1 alone.
  MergeRemark(*model, "BillRemark", "k2", "", "新");
  EXPECT_EQ(table->Count(), 2);
}

TEST(ReportRules, QuantityStateFromTheDisplaySettingsThenTheDefaults) {
  orva::test::TSandbox box;
  auto model = test::LoadShippedModel("VPQ/ProjData.ZEB");
  auto sys = orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  // The template's rows of the wall and the column type, found by name.
  auto types = model->FindTable("VPQ", "ElementTypeDict");
  auto wall = types->Locate("Description", base::Variant("墙"));
  auto column = types->Locate("Description", base::Variant("柱"));
  ASSERT_TRUE(wall && column);
  // This flag is consulted in mode 1, so clearing it must not change the mode 0 answers for the
  // wall below.
  wall->SetAsBoolean("Checked", false);
  auto detail = model->FindTable("VPQ", "SumQty");
  auto shown = detail->NewRecord();
  // A detail row is tied to its element type by this ID and to the quantity by its Description;
  // Checked then gives the answer.
  shown->SetAsInteger("ElementTypeDictID", column->ID());
  shown->SetAsString("Description", "体积");
  shown->SetAsBoolean("Checked", true);
  detail->Append(shown);
  auto hidden = detail->NewRecord();
  hidden->SetAsInteger("ElementTypeDictID", column->ID());
  hidden->SetAsString("Description", "模板面积");
  hidden->SetAsBoolean("Checked", false);
  detail->Append(hidden);

  EXPECT_EQ(ReportQtyState("柱", "体积", "TJ", 0, 8, *model, sys.get()), 1);
  EXPECT_EQ(ReportQtyState("柱", "模板面积", "MJ", 0, 8, *model, sys.get()), 0);
  // The wall's mode-1 flag is off; in mode 0 it has no detail row: the defaults answer.
  EXPECT_EQ(ReportQtyState("墙", "面积", "MJ", 1, 8, *model, sys.get()), 0);
  EXPECT_EQ(ReportQtyState("墙", "面积", "MJ", 0, 8, *model, sys.get()), 1);
  // The defaults differ by quantity: 面积 is shown for the wall, 数量 is not.
  EXPECT_EQ(ReportQtyState("墙", "数量", "SL", 0, 8, *model, sys.get()), 0);
  // A room's code text carries its finish type.
  EXPECT_EQ(ReportQtyState("房间", "面积", "墙:CD", 0, 8, *model, sys.get()), 1);
  // Excluded before anything is read.
  EXPECT_EQ(ReportQtyState("老虎窗", "体积", "TJ", 0, 8, *model, sys.get()), 0);
  // Without a settings model the answer is 0.
  EXPECT_EQ(ReportQtyState("梁", "体积", "TJ", 0, 8, *model, nullptr), 0);
}

TEST(ReportRules, FileNames) {
  orva::test::TSandbox box;
  const std::string path = box / "报告.xls";
  // 报告.xls itself is not created in this test, yet the name gets a number: counting starts at -1
  // and moves on while the numbered file exists.
  EXPECT_EQ(UniqueFileName(path), box / "报告-1.xls");
  orva::test::WriteAll(box / "报告-1.xls", "x");
  EXPECT_EQ(UniqueFileName(path), box / "报告-2.xls");

  // The second flag chooses 总量 or 分量. The first flag shows up with kind 2 alone, where it adds
  // 清单工程量 or 定额工程量.
  EXPECT_EQ(GetExportFileName(true, true, 0, "/p/对量.KVT"), "对量_总量差异表");
  EXPECT_EQ(GetExportFileName(false, false, 1, "/p/对量.KVT"), "对量_分量差异表");
  EXPECT_EQ(GetExportFileName(true, false, 2, "/p/对量.KVT"), "对量_分量差异表_清单工程量");
  EXPECT_EQ(GetExportFileName(false, true, 2, "/p/对量.KVT"), "对量_总量差异表_定额工程量");
}

}  // namespace
}  // namespace vpq::VPQCommon

namespace vpq::VPQCommon {
namespace {

TEST(ReportRules, SnapFlagsAndStrictLists) {
  EXPECT_EQ(GetSnapFlags({}), 0u);
  // The seven flags fill 1 + 2 + 4 + 8 + 16 + 32 + 128 = 191; the last two alone make 32 + 128 =
  // 160.
  EXPECT_EQ(GetSnapFlags({true, true, true, true, true, true, true}), 191u);  // never 64
  EXPECT_EQ(GetSnapFlags({false, false, false, false, false, true, true}), 160u);
  // Splitting is strict: the blank before b stays and two commas in a row yield an empty item.
  EXPECT_EQ(TStrProcess("a, b,,c", ',').Items(), (std::vector<std::string>{"a", " b", "", "c"}));
}

class ReportRulesOnSample : public test::TSampleComparison {};

TEST_F(ReportRulesOnSample, WorkItemsElementsAndFileNamesOfTheTakeoffProjects) {
  auto project = Open(Kvt("S.KVT", Side("A.MXT9", "A"), Side("B.MXT9", "B")));
  // Whole paths: locating opens the file by this name.
  EXPECT_EQ(GetTakeoffFileName(*project, true), project->PathA());
  EXPECT_EQ(GetTakeoffFileName(*project, false), project->PathB());
  EXPECT_EQ(base::ExtractFileName(GetTakeoffFileName(*project, false)), "B.MXT9");

  // A norm row names its work item in its side's model; an unknown item keeps the row's code.
  auto* sideA = project->GetProjectA();
  // The work mode decides which table holds the side's items, so the ID must come from the same
  // table that the lookup will use.
  auto items = sideA->GetModel()->FindTable(
      "Business", sideA->GetWorkMode() == 0 ? "ElementNormWorkQtyItem" : "ElementNormWorkItem");
  ASSERT_GT(items->Count(), 0);
  TVPQEDOCompareWorkQtyRecord row;
  row.FromSideA = true;
  row.WorkQtyItemID = items->Item(0)->ID();
  row.Code = "own";
  const char* codeField = items->HasField("_Code") ? "_Code" : "Code";
  EXPECT_EQ(NormCodeText(row, *project), items->Item(0)->GetAsString(codeField));
  row.WorkQtyItemID = -42;
  EXPECT_EQ(NormCodeText(row, *project), "own");

  // One-to-one floor pairs add no floor to a caption.
  auto elements = sideA->GetModel()->FindTable("Business", "Element");
  const std::string caption = project->GetFloorContainer()->GetItem(0)->GetCaption();
  EXPECT_EQ(
      GetElementCaption(*project, caption, std::to_string(elements->Item(1)->ID()), true, "KZ1"),
      "KZ1");
  // A pair of two floors of A and one of B: captions name the element's floor.
  auto relation = project->GetModel()->FindTable("Business", "FloorRelation");
  // Two pairs are needed, because the second is folded into the first and then deleted.
  ASSERT_GE(relation->Count(), 2);
  relation->Item(0)->SetAsString("FloorIDsA", relation->Item(0)->GetAsString("FloorIDsA") + "," +
                                                  relation->Item(1)->GetAsString("FloorIDsA"));
  relation->DeleteAt(1);
  // The container doesn't follow table edits by itself; reloading makes the merged pair visible.
  project->ReloadFloors();
  auto pair = project->GetFloorContainer()->GetItem(0);
  ASSERT_EQ(pair->FloorIdsA().size(), 2u);
  auto floors = sideA->GetModel()->FindTable("Business", "Floor");
  int checked = 0;
  for (int i = 0; i < elements->Count(); ++i) {
    auto element = elements->Item(i);
    const int type = element->GetAsInteger("ElementTypeID");
    // Takes just the elements on the second floor of A, the one that the merge brought in.
    if (std::to_string(element->GetAsInteger("FloorID")) != pair->FloorIdsA()[1]) continue;
    const std::string floor =
        floors->ByID(element->GetAsInteger("FloorID"))->GetAsString("Description");
    // These element types keep their caption bare even in a pair of several floors.
    const bool opening = (type >= 4 && type <= 9) || type == 24;
    EXPECT_EQ(
        GetElementCaption(*project, pair->GetCaption(), std::to_string(element->ID()), true, "X"),
        opening ? "X" : "X[" + floor + "]")
        << type;
    ++checked;
  }
  // Guards against a loop that skipped all elements and so checked nothing.
  EXPECT_GT(checked, 0);
  EXPECT_EQ(GetElementCaption(*project, pair->GetCaption(), "abc", true, "X"), "X");

  auto draws = sideA->GetModel()->FindTable("Business", "ElementDrawObj");
  // A filter that rejects all rows gives an empty list to fill.
  auto list = draws->Select([](zeb::IZEBRecord&) { return false; });
  const std::int32_t id = draws->Item(0)->GetAsInteger("ElementID");
  SelectElementsByIDs(*list, *draws, "-1");
  EXPECT_EQ(list->Count(), 0);
  // Rows are matched by ElementID, not by their own ID, so one ID may bring several rows; the
  // count is kept for the repeat call.
  SelectElementsByIDs(*list, *draws, std::to_string(id) + ",-5");
  const int found = list->Count();
  EXPECT_GT(found, 0);
  SelectElementsByIDs(*list, *draws, std::to_string(id));  // already held
  EXPECT_EQ(list->Count(), found);
}

}  // namespace
}  // namespace vpq::VPQCommon
