#include "ui/results/work_locate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/encoding.h"
#include "base/file_utils.h"
#include "ui/results/row_bind.h"
#include "ui/results/work_tree_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;
using Rows = std::vector<std::int32_t>;

// Records what the selection asks of the models; drawn element 14 of side A is made of
// parts 141 and 142, of which only 141 has codes.
class TRecordingModels : public IVPQModelSelection {
 public:
  void Clear() override {
    Calls.push_back("clear");
    Selected.clear();
  }
  void BeginUpdate() override { ++Updates; }
  void EndUpdate() override { --Updates; }
  void SelectElementsOf(bool sideA, const std::vector<std::int32_t>& ids) override {
    std::string call = std::string("elements ") + (sideA ? "A" : "B");
    for (auto id : ids) call += " " + std::to_string(id);
    Calls.push_back(call);
  }
  bool SelectEdo(bool sideA, std::int32_t id, std::vector<std::int32_t>& parts) override {
    parts.clear();
    if (!Selected.insert((sideA ? "A" : "B") + std::to_string(id)).second) return false;
    if (sideA && id == 14) parts = {141, 142};
    return true;
  }
  std::string PartCodes(bool, std::int32_t part) override {
    return part == 141 ? "P141a,P141b" : "";
  }
  Strings Calls;
  std::set<std::string> Selected;
  int Updates = 0;
};

// The fixture's bill tree with drawn-element ids, and a table-input branch:
//   I1 drawing input F1: E1: D1 (A 11,12; B 21), D2 (A 13); E2: D3 (A 14, composite)
//      table input   T1: TE: TD (start floor 0, floor 7, type 25), TD2 (start 2, floor 8)
class WorkLocate : public ::testing::Test {
 protected:
  void SetUp() override {
    Tree.BuildSample();
    auto& i1 = Tree.Items.front();
    auto& f1 = *i1.ModelA.Children[0];
    auto& e1 = *f1.Children[0];
    Edo(*e1.Children[0], "11,12", "Q1,Q1b", "21", "010101001", false);
    Edo(*e1.Children[1], "13", "Q2", "", "010101002", false);
    Edo(Tree.AddEDO(*f1.Children[1], "D3", 1, 1), "14", "Q3", "", "010101003", false);
    auto& t1 = Tree.AddFloor(i1.ModelB, "TF", 2, 2);
    auto& te = Tree.AddEnt(t1, "TE", 2, 2);
    auto& td = Edo(Tree.AddEDO(te, "TD", 1, 1), "", "", "", "010101004", true);
    td.SortNoA = 0;
    td.FloorID = 7;
    td.ElementTypeID = 25;
    auto& td2 = Edo(Tree.AddEDO(te, "TD2", 1, 1), "", "", "", "010101004", true);
    td2.SortNoA = 2;
    td2.FloorID = 8;
    td2.ElementTypeID = 15;
    Bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
  }
  TVPQEDOCompareBQWorkQtyRecord& Edo(TVPQEDOCompareBQWorkQtyRecord& r, const char* idsA,
                                     const char* namesA, const char* idsB, const char* code,
                                     bool tableInput) {
    r.EDOIDsA = idsA;
    r.EDOTextsA = namesA;
    r.EDOIDsB = idsB;
    r.EDOTextsB = *idsB ? "B1" : "";
    r.Code = code;
    r.IsNMItem = tableInput;
    r.ReasonText = "计算式";
    r.Remark = "备注";
    return r;
  }
  // The bind row of a key.
  std::int32_t RowOf(const std::string& key) const {
    const auto& rows = Bind.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].RowKeyRef() == key) return static_cast<std::int32_t>(i);
    ADD_FAILURE() << key;
    return -1;
  }
  Rows RowsOf(std::initializer_list<const char*> keys) const {
    Rows rows;
    for (const char* key : keys) rows.push_back(RowOf(key));
    return rows;
  }

  test::TBillTree Tree;
  TVPQWorkRowFlags Flags;
  TVPQBillBindData Bind{Tree.Pool, Flags};
  TRecordingModels Models;
};

TEST_F(WorkLocate, TheLevelIsTheLastRowsWithDrawnElementsRaisingElements) {
  struct TCase {
    std::initializer_list<const char*> Keys;
    TVPQGridLevel Level;
  } cases[] = {
      {{"I1"}, TVPQGridLevel::glNone},      {{"I1;0"}, TVPQGridLevel::glNone},
      {{"F1"}, TVPQGridLevel::glFloor},     {{"F1", "F2"}, TVPQGridLevel::glFloor},
      {{"E1"}, TVPQGridLevel::glElement},   {{"D1"}, TVPQGridLevel::glEDO},
      {{"E1", "D2"}, TVPQGridLevel::glEDO}, {{"D1", "E2"}, TVPQGridLevel::glEDO},
  };
  for (const auto& c : cases) {
    TVPQWorkSelection<true> selection;
    EXPECT_TRUE(selection.Select(Bind.Rows(), RowsOf(c.Keys), Models));
    EXPECT_EQ(selection.Level(), c.Level) << *c.Keys.begin();
    EXPECT_EQ(Models.Updates, 0);
  }
}

TEST_F(WorkLocate, TheSameRowsTwiceSelectOnceAndNothingIsNoSelection) {
  TVPQWorkSelection<true> selection;
  EXPECT_TRUE(selection.Select(Bind.Rows(), RowsOf({"D1"}), Models));
  EXPECT_FALSE(selection.Select(Bind.Rows(), RowsOf({"D1"}), Models));
  EXPECT_EQ(Models.Calls, Strings{"clear"});
  EXPECT_FALSE(selection.Select(Bind.Rows(), {}, Models));
  EXPECT_EQ(selection.Edos().size(), 1u);  // the models keep the last selection
  EXPECT_TRUE(selection.Select(Bind.Rows(), RowsOf({"D1"}), Models));
}

TEST_F(WorkLocate, AnItemSelectsItsElementsAndCollectsTheirCodes) {
  TVPQWorkSelection<true> selection;
  ASSERT_TRUE(selection.Select(Bind.Rows(), RowsOf({"I1"}), Models));
  // Elements of drawing input only; table input has no element rows in the models.
  EXPECT_EQ(Models.Calls, (Strings{"clear", "elements A 11 12 13", "elements B 21", "elements A 14",
                                   "elements B"}));
  const TVPQRowCodes& codes = selection.Codes();
  EXPECT_EQ(codes.Codes(true, 11), "010101001");
  EXPECT_EQ(codes.Codes(true, 13), "010101002");
  EXPECT_EQ(codes.Codes(false, 21), "010101001");
  // A composite gives its parts' codes instead of its own.
  EXPECT_EQ(codes.Codes(true, 14), "");
  EXPECT_EQ(codes.Codes(true, 141), "P141a,P141b");
  EXPECT_EQ(codes.Codes(true, 142), "");
  EXPECT_EQ(selection.Edos().size(), 5u);
  EXPECT_FALSE(selection.AllTableInput());

  std::string bill, norm = "kept";
  codes.Reader(true)(11, true, bill, norm);
  EXPECT_EQ(bill, "010101001");
  EXPECT_EQ(norm, "kept");
  codes.Reader(false)(21, false, bill, norm);
  EXPECT_EQ(bill, "");
  EXPECT_EQ(norm, "010101001");
}

TEST_F(WorkLocate, CodesOfADrawnElementListedTwiceAreJoined) {
  TVPQRowCodes codes;
  codes.Add(true, 5, "A");
  codes.Add(true, 5, "B");
  codes.Add(false, 5, "C");
  EXPECT_EQ(codes.Codes(true, 5), "A,B");
  EXPECT_EQ(codes.Codes(false, 5), "C");
  EXPECT_EQ(codes.Codes(false, 6), "");
}

TEST_F(WorkLocate, LocateLinesAndTheTableInputTarget) {
  TVPQWorkSelection<true> selection;
  selection.Select(Bind.Rows(), RowsOf({"D1", "TD"}), Models);
  EXPECT_FALSE(selection.AllTableInput());
  auto describe = [](std::int32_t id) {
    return id == 12 ? std::string() : "梁" + std::to_string(id);
  };
  EXPECT_EQ(LocateLines(selection.Edos(), true, describe),
            (Strings{"11", "梁11", "Q1", "计算式", "备注", "-1", "12", "", "Q1b", "计算式", "备注",
                     "-1"}));
  EXPECT_EQ(LocateLines(selection.Edos(), false, describe),
            (Strings{"21", "梁21", "B1", "计算式", "备注", "0"}));

  TVPQWorkSelection<true> tableInput;
  tableInput.Select(Bind.Rows(), RowsOf({"TE"}), Models);
  EXPECT_TRUE(tableInput.AllTableInput());
  EXPECT_TRUE(LocateLines(tableInput.Edos(), true, describe).empty());
  // Start floor 0 counts as -1000 and wins over 2.
  auto target = FindTableInputTarget(tableInput.Edos(), true);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->FloorID, 7);
  EXPECT_EQ(target->ElementTypeID, 25);

  struct TCase {
    std::int32_t StartA, TypeA, StartB, TypeB;
    std::optional<std::int32_t> Floor;
  } cases[] = {
      {3, 25, 2, 15, 2},                   // smaller start floor
      {2, 25, 2, 15, 2},                   // equal: smaller type
      {-1, 25, 0, 15, 2},                  // 0 counts as -1000
      {1000, 25, 9999, 15, std::nullopt},  // no number below 1000: nothing to send
  };
  for (const auto& c : cases) {
    auto entry = [](std::int32_t floor, std::int32_t type, std::int32_t start) {
      TVPQLocateEdo e;
      e.TableInput = true;
      e.FloorID = floor;
      e.ElementTypeID = type;
      e.StartFloorA = start;
      return e;
    };
    const std::vector<TVPQLocateEdo> records{entry(1, c.TypeA, c.StartA),
                                             entry(2, c.TypeB, c.StartB)};
    auto found = FindTableInputTarget(records, true);
    EXPECT_EQ(found ? std::optional<std::int32_t>(found->FloorID) : std::nullopt, c.Floor);
  }
}

TEST_F(WorkLocate, TheLocateFileIsRewrittenOrOnlyDeleted) {
  const std::string folder = base::GetTempFile(base::GetTempPath(), "locate");
  std::filesystem::remove(folder);
  std::filesystem::create_directories(folder);
  const std::string path = SaveLocateFile(folder, false, {"21", "梁", "B1"}, false);
  EXPECT_EQ(std::filesystem::path(path).filename(), kLocateFileB);
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes, base::Utf8ToGbk("21\r\n梁\r\nB1\r\n"));
  SaveLocateFile(folder, false, {"x"}, true);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::filesystem::remove_all(folder);
}

TEST_F(WorkLocate, SavedRowsComeBackByLevelAndKeyAndPickedElementsFindTheirRows) {
  const Rows before = RowsOf({"I1", "F1", "D1"});
  const TVPQSavedRows saved = SaveRows<true>(Bind.Rows(), before);
  EXPECT_EQ(saved.front(), (std::pair<std::string, std::string>{"glBill", "I1"}));
  EXPECT_EQ(FindSavedRows<true>(Bind.Rows(), saved), before);
  // A filtered row is left out; a key at another level is not taken.
  Flags.SetVisible(Tree.Floors.front().Children[0], false);
  Bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
  EXPECT_EQ(FindSavedRows<true>(Bind.Rows(), saved), RowsOf({"I1", "F1"}));
  EXPECT_TRUE(FindSavedRows<true>(Bind.Rows(), {{"glEDO", "F1"}}).empty());
  Flags.ShowAll();
  Bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);

  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {12}, true), RowsOf({"D1"}));
  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {11, 12}, true), RowsOf({"D1", "D1"}));
  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {1}, true), Rows{});
  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {21}, false), RowsOf({"D1"}));
  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {21}, true), Rows{});
  EXPECT_EQ(LevelOfName("glNorm"), TVPQGridLevel::glNorm);
  EXPECT_EQ(LevelOfName("other"), TVPQGridLevel::glNone);
}

TEST(WorkLists, SplitAtCommasOnlyAndKeepIntegersAsIds) {
  EXPECT_EQ(SplitList(" a b , c,,d "), (Strings{"a b", "c", "d"}));
  EXPECT_EQ(IdList("11, 12,x,1 3,\"14\",-2"), (std::vector<std::int32_t>{11, 12, -2}));
  EXPECT_TRUE(IdList("").empty());
}

}  // namespace
}  // namespace vpq
