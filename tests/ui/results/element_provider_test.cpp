/*
 * Tests the provider that turns a tree of types, floors, elements and drawn elements into the flat
 * rows and columns of a grid. Groups are handed over with AddGroup, one is chosen with
 * SetEntTypeGroup, and BuildData lays out the title rows, tree rows and quantity columns that the
 * getters read. Changes to the records or the result database are checked after a further
 * BuildData. Reasons, sorting, name search and lookup by drawn element id work on the groups
 * themselves and need no build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/record.h"
#include "engine/table.h"
#include "group_fixture.h"
#include "model/core/model_exception.h"
#include "results_fixture.h"
#include "compare/results/element_provider.h"

namespace vpq::results {
namespace {

using test::TEDOSpec;
using test::TTree;

// A wall type: floor 1 with a thicker wall (pair) and a wall only in A, floor 2 with one
// pair; 长度 is not a shown quantity.
class ElementProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last number of a quantity orders its columns: 面积 with 1 comes before 体积 with 2 although
    // it is listed later. The two numbers before it are the audited and the submitted amount.
    Tree.Add({.FloorID = 1, .NameA = "Q1", .NameB = "Q1", .IDA = 1, .IDB = 1, .EDOIDsA = "10",
              .EDOIDsB = "20",
              .Qtys = {{"TJ", "体积", 6, 4, 2}, {"CD", "长度", 3, 3, 3}, {"MJ", "面积", 2, 2, 1}}},
             true);
    Tree.Add({.FloorID = 1, .NameA = "Q2", .NameB = "", .IDA = 2, .IDB = -1, .EDOIDsA = "11",
              .EDOIDsB = "",
              .Qtys = {{"TJ", "体积", 0, 0, 2}}},
             true);
    Tree.Add({.FloorID = 2, .NameA = "Q3", .NameB = "Q3", .IDA = 3, .IDB = 3, .EDOIDsA = "12",
              .EDOIDsB = "21,22",
              .Qtys = {{"TJ", "体积", 1, 1, 2}}},
             true);
    Tree.Add({.EntTypeID = 2, .EntTypeName = "柱", .EDOIDsA = "30", .EDOIDsB = "23",
              .Qtys = {{"TJ", "体积", 1, 1, 2}}},
             true);
    // The types move into the provider, so from here on they are reached through FindGroup and
    // Wall, not through Tree.Types. Tree.EDOs is still used to compare pointers.
    for (auto& type : Tree.Types) Provider.AddGroup(std::move(type));
    Wall = Provider.FindGroup("墙");
    Provider.SetEntTypeGroup(Wall);
  }
  static bool Shown(const std::string&, const std::string& qtyName, const std::string&) {
    return qtyName != "长度";
  }
  void Write(const std::string& table, std::vector<std::pair<std::string, std::string>> fields) {
    auto t = Model->FindTable(kResultDatabase, table);
    auto row = t->NewRecord();
    for (const auto& [name, value] : fields) row->SetAsString(name, value);
    t->Append(row);
  }
  std::vector<std::string> Row(std::int32_t row) const {
    std::vector<std::string> out;
    for (std::int32_t c = 0; c < Provider.GetColCount(); ++c)
      out.push_back(Provider.GetCellText(row, c));
    return out;
  }
  std::shared_ptr<zeb::IZEBModel> Model = vpq::test::ComparisonModel();
  TTree Tree;
  // Initialised from Model, so Model has to be declared above it: members are set up in the order
  // of their declaration.
  TVPQEntReportQtyGridProvider Provider{Model, Shown};
  TVPQEntTypeCompareReportQtys* Wall = nullptr;
  TVPQFilterDescriptionContainer Descriptions;
};

// The reason callback answers 属性 for whatever it is asked, yet only Q1 shows it, because 6 against
// 4 differs. Q2 has no submitted side and gets 位置不匹配 instead; Q3 agrees, 1 against 1, and stays
// empty.
TEST_F(ElementProvider, LayoutTextsLevelsAndParents) {
  Provider.ApplyElementReasons(
      [](bool, const std::string&, const std::string&) { return std::string("属性"); });
  Provider.BuildData("墙", nullptr, nullptr);
  ASSERT_TRUE(Provider.IsBuilt());
  // 4 fixed columns, 5 for each of the two shown quantities, then remark and attachment: 4 + 2 * 5
  // + 2 = 16.
  EXPECT_EQ(Provider.GetColCount(), 16);
  // 3 titles, type, floor 1 (2 elements, 2 EDOs), floor 2 (1 element, 1 EDO).
  EXPECT_EQ(Provider.GetRowCount(), 3 + 1 + 5 + 3);
  // Quantities by quantity id; 长度 is not shown.
  EXPECT_EQ(Row(0), (std::vector<std::string>{"序号", "审核工程", "送审工程", "差异原因", "面积()", "",
                                              "", "", "", "体积()", "", "", "", "", "备注",
                                              "附件"}));
  EXPECT_EQ(Provider.GetCellText(1, 9), "审核工程量");
  EXPECT_EQ(Provider.GetCellText(1, 13), "审定值");
  // A quantity is located by its first column: 4 right after the fixed ones, then 4 + 5 = 9. A
  // hidden quantity answers -1.
  EXPECT_EQ(Provider.GetQtyColumn("MJ"), 4);
  EXPECT_EQ(Provider.GetQtyColumn("TJ"), 9);
  EXPECT_EQ(Provider.GetQtyColumn("CD"), -1);
  // Filter row without descriptions.
  EXPECT_EQ(Provider.GetCellText(2, 3), "不过滤");
  // Columns 11 and 12 are the difference and amplitude of 体积, 9 + 2 and 9 + 3. The confirmed value
  // at 9 + 4 offers no filter.
  EXPECT_EQ(Provider.GetCellText(2, 11), "过滤");
  EXPECT_EQ(Provider.GetCellText(2, 12), "过滤");
  EXPECT_EQ(Provider.GetCellText(2, 13), "");

  struct Expect {
    TVPQGridLevel level;
    // Grid row of the parent, counted with the three title rows, so children of the type say 3;
    // the type itself has -1.
    std::int32_t parent;
    const char* audit;
    const char* submitted;
    const char* reason;
  };
  const Expect rows[] = {
      {TVPQGridLevel::glEntType, -1, "墙", "", ""},
      {TVPQGridLevel::glFloor, 3, "楼层1", "楼层1", ""},
      {TVPQGridLevel::glElement, 4, "Q1", "Q1", "属性"},
      {TVPQGridLevel::glEDO, 5, "Q1", "Q1", ""},
      {TVPQGridLevel::glElement, 4, "Q2", "-", "位置不匹配"},
      {TVPQGridLevel::glEDO, 7, "Q2", "-", ""},
      {TVPQGridLevel::glFloor, 3, "楼层2", "楼层2", ""},
      {TVPQGridLevel::glElement, 9, "Q3", "Q3", ""},
      {TVPQGridLevel::glEDO, 10, "Q3", "Q3", ""},
  };
  for (std::int32_t i = 0; i < 9; ++i) {
    const std::int32_t row = 3 + i;
    EXPECT_EQ(Provider.GetRowLevel(row), rows[i].level) << row;
    EXPECT_EQ(Provider.GetParentRow(row), rows[i].parent) << row;
    EXPECT_EQ(Provider.GetCellText(row, 1), rows[i].audit) << row;
    EXPECT_EQ(Provider.GetCellText(row, 2), rows[i].submitted) << row;
    EXPECT_EQ(Provider.GetCellText(row, 3), rows[i].reason) << row;
  }
  // The element-type row sums 体积: 7 against 5; the hidden 长度 writes nothing.
  const auto typeRow = Row(3);
  // Columns 4 to 13 hold both quantities as audited, submitted, difference, amplitude and
  // confirmed value. For 体积 the audited sum is 6 + 0 + 1 = 7, the submitted one 4 + 0 + 1 = 5, and
  // the amplitude 2 / 5 = 40%; the confirmed value starts as the audited 7.
  EXPECT_EQ((std::vector<std::string>(typeRow.begin() + 4, typeRow.begin() + 14)),
            (std::vector<std::string>{"2", "2", "0", "0%", "2", "7", "5", "2", "40%", "7"}));
  // Drawn elements flag no confirmed value; the element row carries its record's flag.
  Wall->Children[0]->Children[0]->Records.Find("TJ")->Rec.IsConfirmed = true;
  Provider.BuildData("墙", nullptr, nullptr);
  EXPECT_EQ(Provider.GetCellFlag(5, 13), 1);
  EXPECT_EQ(Provider.GetCellFlag(6, 13), 0);
  EXPECT_EQ(Provider.GetRowObject(3), Wall);
  EXPECT_EQ(Provider.IndexOfRowObject(Wall->Children[1].get()), 9);
  EXPECT_EQ(Provider.GetRowKey(5), Wall->Children[0]->Children[0]->GetKey());
  // A type row is known by the Key of its first record, an element row by GetKey. Title rows have
  // an empty key, and rows out of range answer null or -1 instead of failing.
  EXPECT_EQ(Provider.GetRowKey(3), Wall->GetFirstRecord()->Rec.Key);
  EXPECT_EQ(Provider.GetRowKey(2), "");
  EXPECT_EQ(Provider.GetRowObject(99), nullptr);
  EXPECT_EQ(Provider.GetParentRow(-1), -1);
  // Header merges: fixed columns each over all title rows, a quantity's five columns in
  // row 0, remark and attachment over rows 0 and 1.
  EXPECT_EQ(Provider.GetCellMergeID(0, 2), Provider.GetCellMergeID(2, 2));
  // Cells with equal merge IDs form one merged cell, so neighbouring merges must differ; a cell
  // outside them, such as (1, 4), has 0.
  EXPECT_NE(Provider.GetCellMergeID(0, 2), Provider.GetCellMergeID(0, 3));
  EXPECT_EQ(Provider.GetCellMergeID(0, 4), Provider.GetCellMergeID(0, 8));
  EXPECT_NE(Provider.GetCellMergeID(0, 8), Provider.GetCellMergeID(0, 9));
  EXPECT_EQ(Provider.GetCellMergeID(1, 4), 0);
  EXPECT_EQ(Provider.GetCellMergeID(0, 15), Provider.GetCellMergeID(1, 15));
  EXPECT_EQ(Provider.GetCellMergeID(2, 15), 0);
}

TEST_F(ElementProvider, NoVisibleQuantityGivesSixColumns) {
  // A null filter function shows no quantity at all, which leaves the 4 fixed columns and the 2
  // closing ones. The group still belongs to Provider; this second provider only gets a pointer to
  // it.
  TVPQEntReportQtyGridProvider none(Model, nullptr);
  auto group = Provider.FindGroup("柱");
  none.SetEntTypeGroup(group);
  none.BuildData("柱", nullptr, nullptr);
  EXPECT_EQ(none.GetColCount(), 6);
  for (std::int32_t c = 0; c < 6; ++c)
    EXPECT_EQ(none.GetCellText(0, c),
              (std::vector<std::string>{"序号", "审核工程", "送审工程", "差异原因", "备注", "附件"})[c]);
}

TEST_F(ElementProvider, RoomGetsFinishKindRow) {
  // The part of a quantity code before the colon names the finish kind. The tree is declared
  // before the provider, which works on its type through a raw pointer, and so outlives it.
  TTree rooms;
  rooms.Add({.EntTypeID = kRoomEntType, .EntTypeName = "房间",
             .Qtys = {{"楼地面:MJ", "地面积", 1, 1, 1}, {"楼地面:KL", "块料", 1, 1, 2},
                      {"天棚:MJ", "天棚面积", 1, 1, 3}}},
            true);
  TVPQEntReportQtyGridProvider provider(Model, [](auto&, auto&, auto&) { return true; });
  provider.SetEntTypeGroup(rooms.Types[0].get());
  provider.BuildData("房间", nullptr, nullptr);
  // The finish kind row makes four title rows, which moves the type row from 3 to 4.
  EXPECT_EQ(provider.GetFixedRowCount(), 4);
  EXPECT_EQ(provider.GetRowLevel(4), TVPQGridLevel::glEntType);
  EXPECT_EQ(provider.GetCellText(0, 0), "序号");
  // 楼地面 spans its two quantities, columns 4 to 13, with the text in the first cell only; 天棚 starts
  // at 4 + 2 * 5 = 14.
  EXPECT_EQ(provider.GetCellText(0, 4), "楼地面");
  EXPECT_EQ(provider.GetCellText(0, 9), "");
  EXPECT_EQ(provider.GetCellText(0, 14), "天棚");
  EXPECT_EQ(provider.GetCellMergeID(0, 4), provider.GetCellMergeID(0, 13));
  EXPECT_NE(provider.GetCellMergeID(0, 13), provider.GetCellMergeID(0, 14));
  // Finish kinds are counted from 1 and answer with the code of their first quantity; past the
  // last kind the answer is empty.
  EXPECT_EQ(provider.GetFinishQtyCode(1), "楼地面:MJ");
  EXPECT_EQ(provider.GetFinishQtyCode(2), "天棚:MJ");
  EXPECT_EQ(provider.GetFinishQtyCode(3), "");
}

TEST_F(ElementProvider, HiddenFloorDropsItsSubtree) {
  // The callback runs inside the build, early enough for the layout to respect what it hides.
  // Floor 1 goes with its 2 elements and 2 drawn elements, 5 rows, so 12 shrink to 7.
  Provider.BuildData("墙", [&] { Wall->Children[0]->Visible = false; }, nullptr);
  EXPECT_EQ(Provider.GetRowCount(), 3 + 1 + 3);
  EXPECT_EQ(Provider.GetRowLevel(4), TVPQGridLevel::glFloor);
  EXPECT_EQ(Provider.GetCellText(4, 1), "楼层2");
  // Parent rows count the rows really laid out, so floor 2 now stands at 4 and its element points
  // there instead of at 9.
  EXPECT_EQ(Provider.GetParentRow(4), 3);
  EXPECT_EQ(Provider.GetParentRow(5), 4);
  EXPECT_EQ(Provider.GetParentRow(6), 5);
  // The next build shows everything again.
  Provider.BuildData("墙", nullptr, nullptr);
  EXPECT_EQ(Provider.GetRowCount(), 12);
}

TEST_F(ElementProvider, FilterRowDescriptions) {
  // The 9 is the first column of the filtered quantity, 体积. The diff mode decides whether its
  // description lands on the difference, 9 + 2, or on the amplitude, 9 + 3; the other cell keeps
  // the plain 过滤, as does 面积 at column 6.
  Descriptions = {"按标记过滤", "属性", "|楼层| > 0", 9};
  Provider.SetFilterDescriptions(&Descriptions);
  for (bool diffMode : {true, false}) {
    Provider.SetDiffFilterMode(diffMode);
    Provider.BuildData("墙", nullptr, nullptr);
    EXPECT_EQ(Provider.GetCellText(2, 3), "属性");
    EXPECT_EQ(Provider.GetCellText(2, 14), "按标记过滤");
    EXPECT_EQ(Provider.GetCellText(2, 11), diffMode ? "|楼层| > 0" : "过滤");
    EXPECT_EQ(Provider.GetCellText(2, 12), diffMode ? "过滤" : "|楼层| > 0");
    EXPECT_EQ(Provider.GetCellText(2, 6), "过滤");
  }
}

TEST_F(ElementProvider, StoredRemarksAndMarksShowAtNextBuild) {
  Provider.BuildData("墙", nullptr, nullptr);
  auto* element = Wall->Children[0]->Children[0].get();
  Write("EntTypeRemark", {{"RemarkKey", element->GetKey()}, {"RemarkValue", "核对"}});
  Write("EntTypeAttach", {{"AttachKey", element->GetKey()}, {"AttachValue", "5"}});
  Write("ElementMark", {{"ElementTypeName", "墙"},
                        {"QtyColorKey", element->Records.Find("TJ")->Rec.RowKey},
                        {"QtyColor", "2"}});
  // Rows written after a build do not reach the cells before the next one.
  EXPECT_EQ(Provider.GetCellText(5, 14), "");
  Provider.BuildData("墙", nullptr, nullptr);
  EXPECT_EQ(Provider.GetCellText(5, 14), "核对");
  // The attachment cell shows a caption, not the stored value 5.
  EXPECT_EQ(Provider.GetCellText(5, 15), "附加文件");
  // The mark is keyed by the TJ record, so it colours the columns of 体积, 9 to 13, and leaves 面积 at
  // 4 plain.
  EXPECT_EQ(Provider.GetCellColor(5, 9), 2);
  EXPECT_EQ(Provider.GetCellColor(5, 13), 2);
  EXPECT_EQ(Provider.GetCellColor(5, 4), 0);
}

TEST_F(ElementProvider, FailedBuildRaisesAndEmptiesGetters) {
  Provider.BuildData("墙", nullptr, nullptr);
  try {
    // The exception thrown in the callback must not come out as it is: the caller gets an
    // EMXTException with the text of kElementBuildError and the number -1.
    Provider.BuildData("墙", [] { throw std::runtime_error("boom"); }, nullptr);
    FAIL() << "no exception";
  } catch (const mxt::EMXTException& e) {
    EXPECT_STREQ(e.what(), kElementBuildError);
    EXPECT_EQ(e.ErrorNumber(), -1);
  }
  EXPECT_FALSE(Provider.IsBuilt());
  // The build before had 12 rows; none of them may still answer after the failure.
  for (std::int32_t row = 0; row < 12; ++row)
    EXPECT_EQ(Provider.GetRowLevel(row), TVPQGridLevel::glNone);
  EXPECT_EQ(Provider.GetCellText(0, 0), "");
  EXPECT_EQ(Provider.GetRowObject(3), nullptr);
  // Writing to a provider that is not built is ignored and adds no row.
  Provider.SetCellText(0, 0, "x");
  EXPECT_EQ(Provider.GetRowCount(), 0);
}

// The first argument picks the side, true for the audited one. Submitted id 23 belongs to the
// column but is found while asking for 墙, whereas audited id 30 is found only under its own type
// 柱. Ids are compared whole, so 2 does not match 20, 21 or 22.
TEST_F(ElementProvider, FindEDOGroupCrossesTypesForSideBOnly) {
  EXPECT_EQ(Provider.FindEDOGroup(true, "墙", 12), Tree.EDOs[2].get());
  EXPECT_EQ(Provider.FindEDOGroup(false, "墙", 22), Tree.EDOs[2].get());
  EXPECT_EQ(Provider.FindEDOGroup(false, "墙", 2), nullptr);  // no partial id match
  EXPECT_EQ(Provider.FindEDOGroup(false, "墙", 23), Tree.EDOs[3].get());
  EXPECT_EQ(Provider.FindEDOGroup(true, "墙", 30), nullptr);
  EXPECT_EQ(Provider.FindEDOGroup(true, "柱", 30), Tree.EDOs[3].get());
}

// A lower-case q finds all three walls while the fourth argument is false and none when it is
// true. Both output lists are replaced by a search, so one without hits leaves them empty. The
// caption of a hit is the text of its floor.
TEST_F(ElementProvider, SearchElementsByName) {
  std::vector<std::string> keys;
  std::vector<TVPQElementHit> hits;
  Provider.SearchElements("q", true, false, keys, hits);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].Caption, "楼层1");
  EXPECT_EQ(hits[2].Caption, "楼层2");
  EXPECT_EQ(hits[1].SubItem, "Q2");
  EXPECT_EQ(keys[0], Wall->Children[0]->Children[0]->GetKey());
  Provider.SearchElements("q", true, true, keys, hits);
  EXPECT_TRUE(hits.empty());
  Provider.SearchElements("Q2", false, true, keys, hits);  // Q2 lacks a submitted name
  EXPECT_TRUE(hits.empty());
  EXPECT_TRUE(keys.empty());
}

// Finishes feed the analyzer before any room asks, whatever the groups' order.
TEST(ElementProviderReasons, RoomsAskAfterFinishesFed) {
  // Logs what it is fed, E for submitted calls and D for audit calls. PositionReason answers 位置不匹配
  // only once something was fed, so a room that asks too early is betrayed by an empty reason.
  struct Analyzer : IVPQRoomReasons {
    std::vector<std::string> Fed;
    void AnalyzeSubmitted(const std::string& a, const std::string&, std::int32_t,
                          const std::string&) override { Fed.push_back("E" + a); }
    void AnalyzeAudit(const std::string& a, const std::string&, std::int32_t,
                      const std::string&) override { Fed.push_back("D" + a); }
    std::string PositionReason(const std::string&, const std::string&,
                               const std::string&) override {
      return Fed.empty() ? "" : "位置不匹配";
    }
    std::string RoomReason(const std::string&, const std::string&, const std::string&) override {
      return "";
    }
  };
  TTree tree;
  // The room is added before the finish, so walking the groups once in the order they were added
  // would ask before feeding.
  tree.Add({.EntTypeID = kRoomEntType, .EntTypeName = "房间", .Qtys = {{"A", "a", 1, 1}}}, true);
  tree.Add({.EntTypeID = 33, .EntTypeName = "楼地面", .IDA = 7, .EDOIDsA = "70",
            .Qtys = {{"A", "a", 1, 1}}},
           true);
  auto model = vpq::test::ComparisonModel();
  TVPQEntReportQtyGridProvider provider(model, nullptr);
  for (auto& type : tree.Types) provider.AddGroup(std::move(type));
  Analyzer analyzer;
  // With true the element id 7 alone is fed, as E7. The second call, with false, feeds E7 again
  // and adds the drawn element id as D70.
  provider.ApplyRoomReasons(analyzer, true);
  EXPECT_EQ(analyzer.Fed, (std::vector<std::string>{"E7"}));
  provider.ApplyRoomReasons(analyzer, false);
  EXPECT_EQ(analyzer.Fed, (std::vector<std::string>{"E7", "E7", "D70"}));
  const auto* room = provider.FindGroup("房间")->Children[0]->Children[0].get();
  // The reason lands on the room's element; its drawn element, the first in the tree, stays
  // without one.
  EXPECT_EQ(room->GetFirstRecord()->Reason, "位置不匹配");
  EXPECT_EQ(tree.EDOs[0]->GetFirstRecord()->Reason, "");
}

// Both types are added in falling name order. The doors come out as M1, M2, while the walls keep
// the order in which they were added, so Q2 stays first.
TEST(ElementProviderReasons, SortGroupsOrdersDoorsOnly) {
  TTree tree;
  for (const char* name : {"M2", "M1"})
    tree.Add({.EntTypeID = 4, .EntTypeName = "门", .NameA = name, .NameB = name,
              .Qtys = {{"S", "数量", 1, 1}}},
             true);
  for (const char* name : {"Q2", "Q1"})
    tree.Add({.EntTypeID = 1, .EntTypeName = "墙", .NameA = name, .NameB = name,
              .Qtys = {{"S", "数量", 1, 1}}},
             true);
  TVPQEntReportQtyGridProvider provider(vpq::test::ComparisonModel(), nullptr);
  for (auto& type : tree.Types) provider.AddGroup(std::move(type));
  provider.SortGroups();
  auto firstName = [&](const char* type) {
    return provider.FindGroup(type)->Children[0]->Children[0]->GetFirstRecord()->Rec.ElementNameA;
  };
  EXPECT_EQ(firstName("门"), "M1");
  EXPECT_EQ(firstName("墙"), "Q2");
}

// Worked out side by side, the element reasons are those one analyzer gives one element after
// another, and no analyzer is asked from two threads at once.
TEST(ElementProviderReasons, ReasonsWorkedOutSideBySideAreThoseOfOneAnalyzer) {
  auto model = vpq::test::ComparisonModel();
  auto shown = [](const std::string&, const std::string&, const std::string&) { return true; };
  // Elements whose quantities differ (asked), agree (matched or not by work) or miss a side.
  auto fill = [](TVPQEntReportQtyGridProvider& provider) {
    TTree tree;
    // The remainders by 7, 3 and 5 mix missing sides, differing amounts (4 against 5) and
    // unmatched work in every combination. With 400 elements a floor, 2500 elements make floors 1
    // to 7.
    for (int i = 0; i < 2500; ++i) {
      const bool missing = i % 7 == 0;
      const double submitted = i % 3 == 0 ? 5 : 4;
      tree.Add({.FloorID = 1 + i / 400,
                .NameA = "Q",
                .NameB = missing ? "" : "Q",
                .IDA = i,
                .IDB = missing ? -1 : i,
                .EDOIDsA = std::to_string(i),
                .EDOIDsB = missing ? "" : std::to_string(i),
                .WorkMatched = i % 5 != 0,
                .Qtys = {{"TJ", "体积", 4, submitted}}},
               true);
    }
    for (auto& type : tree.Types) provider.AddGroup(std::move(type));
    // Only the types were moved out; the rest of the tree goes back to the caller, which holds it
    // to the end of the test.
    return tree;
  };
  // The ids are part of the reason, so a result stored on the wrong element shows up in the
  // comparison.
  auto reasonOf = [](bool matched, const std::string& idsA, const std::string& idsB) {
    return std::string(matched ? "属性" : "做法") + ":" + idsA + "/" + idsB;
  };
  auto reasons = [](const TVPQEntReportQtyGridProvider& provider) {
    std::vector<std::string> list;
    // Walks both providers in the same order, so equal lists mean equal reasons element by
    // element.
    for (const auto& [name, group] : provider.Groups())
      for (const auto& floor : group->Children)
        for (const auto& element : floor->Children)
          for (const auto& item : element->Records) list.emplace_back(item->Reason);
    return list;
  };
  TVPQEntReportQtyGridProvider one(model, shown), several(model, shown);
  const TTree keptOne = fill(one), keptSeveral = fill(several);
  one.ApplyElementReasons(reasonOf);
  constexpr int kAnalyzers = 4;
  // Shared by the worker threads, hence atomic: busy counts the calls now inside an analyzer,
  // overlaps the calls that found it occupied, asked the calls in total.
  std::atomic<int> busy[kAnalyzers] = {}, overlaps{0}, asked[kAnalyzers] = {};
  std::vector<TVPQEntReportQtyGridProvider::TElementReason> analyzers;
  for (int i = 0; i < kAnalyzers; ++i)
    analyzers.push_back([&, i](bool matched, const std::string& idsA, const std::string& idsB) {
      // The old count is above 0 only if another call is still inside this analyzer.
      if (busy[i]++ > 0) ++overlaps;
      ++asked[i];
      // Gives other threads a chance to enter while this call counts as busy, so a shared analyzer
      // is more likely to be noticed.
      std::this_thread::yield();
      const std::string reason = reasonOf(matched, idsA, idsB);
      --busy[i];
      return reason;
    });
  several.ApplyElementReasons(analyzers);
  const auto expected = reasons(one);
  EXPECT_EQ(reasons(several), expected);
  EXPECT_EQ(overlaps, 0);
  int total = 0;
  // Only reasons made by reasonOf hold a colon, so counting them in the single-analyzer result
  // tells how many calls are expected; 位置不匹配 and empty reasons do not count.
  for (const auto& count : asked) total += count;
  // A third of the elements differ; those are the ones asked, each once.
  EXPECT_EQ(total, static_cast<int>(std::count_if(expected.begin(), expected.end(),
                                                  [](const std::string& reason) {
                                                    return reason.find(':') != std::string::npos;
                                                  })));
  EXPECT_GT(total, 0);
}

}  // namespace
}  // namespace vpq::results
