/*
 * Drives the step from selected rows of the bill or norm tree to what the user sees elsewhere:
 * elements picked in the models, codes shown beside them, and a hand-over to the modelling
 * program. The fixture builds a tree, Bind.Rebuild flattens it into rows, and the tests name rows
 * by key and pass their indexes to a selection, whose Edos, Codes and AllTableInput feed the later
 * steps. Two recording fakes stand in for the models and the other program. Indexes count into the
 * current Bind.Rows(), so a rebuild calls for looking them up again.
 */
#include "ui/results/work_locate.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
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

// A modelling program that has every project open and answers at once.
class TLocatePeer : public setup::IORVAPQLocateChannel {
 public:
  // Both strings are ignored, so a lookup succeeds with window 7 whatever project the caller
  // names.
  setup::TPeerWindow FindMainWindow(const std::string&, const std::string&) override { return 7; }
  // Keeps the message and its two parameters and reports delivery as successful; the window and
  // the time argument are dropped, so the tests cannot check them.
  bool SendMessage(setup::TPeerWindow, std::uint32_t msg, std::int32_t wParam, std::int32_t lParam,
                   int, std::int32_t& reply) override {
    Sent.push_back({static_cast<std::int32_t>(msg), wParam, lParam});
    reply = 0;
    return true;
  }
  // One {msg, wParam, lParam} triple per message, in sending order.
  std::vector<std::array<std::int32_t, 3>> Sent;
};

// Records what the selection asks of the models; drawn element 14 of side A is made of
// parts 141 and 142, of which only 141 has codes.
class TRecordingModels : public IVPQModelSelection {
 public:
  void Clear() override {
    Calls.push_back("clear");
    Selected.clear();
  }
  // Counts open update blocks, so a value of 0 after a selection shows that each BeginUpdate was
  // matched by an EndUpdate.
  void BeginUpdate() override { ++Updates; }
  void EndUpdate() override { --Updates; }
  // An empty id list is logged as well, as "elements B" with nothing after it, which lets a test
  // see that the side was asked for.
  void SelectElementsOf(bool sideA, const std::vector<std::int32_t>& ids) override {
    std::string call = std::string("elements ") + (sideA ? "A" : "B");
    for (auto id : ids) call += " " + std::to_string(id);
    Calls.push_back(call);
  }
  // The first request for a side and id since Clear returns true, a repeat returns false. The list
  // of parts is emptied before either answer, so a caller that reuses its vector sees no parts of
  // the previous element.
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
  // Side letter and id joined, such as "A14", so equal ids of the two sides stay apart.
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
    // The references taken here stay valid while more nodes are added, because the tree keeps its
    // nodes in deques that grow at the end.
    auto& i1 = Tree.Items.front();
    auto& f1 = *i1.ModelA.Children[0];
    auto& e1 = *f1.Children[0];
    Edo(*e1.Children[0], "11,12", "Q1,Q1b", "21", "010101001", false);
    Edo(*e1.Children[1], "13", "Q2", "", "010101002", false);
    Edo(Tree.AddEDO(*f1.Children[1], "D3", 1, 1), "14", "Q3", "", "010101003", false);
    // The floor hangs under ModelB, the table-input half of I1. Its key is "TF", as the sample
    // tree already uses "T1" for the floor of I2 and RowOf stops at the first match.
    auto& t1 = Tree.AddFloor(i1.ModelB, "TF", 2, 2);
    auto& te = Tree.AddEnt(t1, "TE", 2, 2);
    auto& td = Edo(Tree.AddEDO(te, "TD", 1, 1), "", "", "", "010101004", true);
    td.SortNoA = 0;
    // Floor and type come back as the two parameters of the table-input message, so TD is
    // recognised by 7 and 25 and TD2 by 8 and 15.
    td.FloorID = 7;
    td.ElementTypeID = 25;
    auto& td2 = Edo(Tree.AddEDO(te, "TD2", 1, 1), "", "", "", "010101004", true);
    td2.SortNoA = 2;
    td2.FloorID = 8;
    td2.ElementTypeID = 15;
    // Comes last because the rows are derived from the tree; nodes added later would have no row
    // until another rebuild.
    Bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
  }
  TVPQEDOCompareBQWorkQtyRecord& Edo(TVPQEDOCompareBQWorkQtyRecord& r, const char* idsA,
                                     const char* namesA, const char* idsB, const char* code,
                                     bool tableInput) {
    r.EDOIDsA = idsA;
    r.EDOTextsA = namesA;
    r.EDOIDsB = idsB;
    // Side B gets a name just when it has an id, which keeps the id list and the name list equally
    // long.
    r.EDOTextsB = *idsB ? "B1" : "";
    r.Code = code;
    r.IsNMItem = tableInput;
    // This text and the remark turn up again as the fourth and fifth line of each element in the
    // hand-over text.
    r.ReasonText = "计算式";
    r.Remark = "备注";
    return r;
  }
  // The bind row of a key.
  std::int32_t RowOf(const std::string& key) const {
    const auto& rows = Bind.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].RowKeyRef() == key) return static_cast<std::int32_t>(i);
    // An unknown key marks the test as failed but does not stop it; -1 goes back to the caller.
    ADD_FAILURE() << key;
    return -1;
  }
  Rows RowsOf(std::initializer_list<const char*> keys) const {
    // Rows come out in the order of the keys, not of the grid, and the level of a selection
    // depends on that order.
    Rows rows;
    for (const char* key : keys) rows.push_back(RowOf(key));
    return rows;
  }

  // The tree and the flags stand before Bind because members are initialised in declaration order
  // and Bind's initialiser uses both.
  test::TBillTree Tree;
  TVPQWorkRowFlags Flags;
  TVPQBillBindData Bind{Tree.Pool, Flags};
  TRecordingModels Models;
};

// With D1 then E2 the last row is an element, yet the level is glEDO, because a drawn-element row
// came before it. E1 then D2 ends on a drawn element and needs no raising. Item and model rows
// give glNone, though Select still returns true for them.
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
    // A new selection per case, as one that remembers its rows turns down the same rows a second
    // time.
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
  // A single "clear" after two calls shows that the repeat returned before it touched the models.
  // SelectEdo is not logged, so D1 itself leaves no entry.
  EXPECT_EQ(Models.Calls, Strings{"clear"});
  EXPECT_FALSE(selection.Select(Bind.Rows(), {}, Models));
  EXPECT_EQ(selection.Edos().size(), 1u);  // the models keep the last selection
  // The empty selection in between made the object forget its rows, so D1 counts as new again
  // although the models still showed it.
  EXPECT_TRUE(selection.Select(Bind.Rows(), RowsOf({"D1"}), Models));
}

// Each drawing-input element below the item makes one call per side: E1 gathers 11, 12 and 13 from
// D1 and D2 on side A and 21 on side B, then E2 asks for 14 on side A and for an empty list on
// side B.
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
  // The codes of a part are filed under the part's own id; 142 has none and reads as empty, just
  // like an id that was never added.
  EXPECT_EQ(codes.Codes(true, 141), "P141a,P141b");
  EXPECT_EQ(codes.Codes(true, 142), "");
  // Three drawn entries (D1, D2, D3) and two table-input entries (TD, TD2): the latter are
  // collected although they select nothing in the models.
  EXPECT_EQ(selection.Edos().size(), 5u);
  EXPECT_FALSE(selection.AllTableInput());

  // The flag given to Reader picks the output. With true the code goes to the bill text and the
  // norm text stays as it was; with false the bill text is emptied and the code goes to the norm
  // text.
  std::string bill, norm = "kept";
  codes.Reader(true)(11, true, bill, norm);
  EXPECT_EQ(bill, "010101001");
  EXPECT_EQ(norm, "kept");
  codes.Reader(false)(21, false, bill, norm);
  EXPECT_EQ(bill, "");
  EXPECT_EQ(norm, "010101001");
}

// Codes are kept per side and id. A second Add for the same pair appends after a comma, so "A" and
// "B" on side A read "A,B" while id 5 of side B keeps its own "C".
TEST_F(WorkLocate, CodesOfADrawnElementListedTwiceAreJoined) {
  TVPQRowCodes codes;
  codes.Add(true, 5, "A");
  codes.Add(true, 5, "B");
  codes.Add(false, 5, "C");
  EXPECT_EQ(codes.Codes(true, 5), "A,B");
  EXPECT_EQ(codes.Codes(false, 5), "C");
  EXPECT_EQ(codes.Codes(false, 6), "");
}

TEST_F(WorkLocate, LocatingWritesTheSidesDrawnElementsOrAsksForTheLowestTableInputEntry) {
  namespace ipc = setup::TORVAPQInterprocessCommunication;
  // Hand-over files go to a runtime folder of this test's own.
  const std::string runtime = base::GetTempFile(base::GetTempPath(), "runtime");
  // A plain file at this path would keep create_directories from making the folder, so it is
  // removed first; removing a path that does not exist is no error.
  std::filesystem::remove(runtime);
  std::filesystem::create_directories(runtime);
  // The XDG rules want a runtime folder that its owner alone can enter, so the rights are set
  // outright and do not depend on the umask.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards that
  // pointer is just tested for null.
  const std::string oldRuntime = old != nullptr ? old : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  auto peer = std::make_shared<TLocatePeer>();
  // Channel and hooks are set through free functions and so outlive this test; they are taken back
  // at its end.
  ipc::SetChannel(peer);
  ipc::SetMainFormHooks({[] {}, [] {}});
  auto describe = [](std::int32_t id) { return "梁" + std::to_string(id); };

  TVPQWorkSelection<true> selection;
  selection.Select(Bind.Rows(), RowsOf({"D1", "TD"}), Models);
  // One drawn entry among the selected ones is enough to make this false. D1's ids "11,12" and
  // names "Q1,Q1b" are then paired by position, giving 11 with Q1 and 12 with Q1b.
  EXPECT_FALSE(selection.AllTableInput());
  // Table-input entries write no lines; two ids each end with "-1".
  EXPECT_EQ(ipc::ElementLocateLines(selection.Edos(), true, true, describe),
            (Strings{"11", "梁11", "Q1", "计算式", "备注", "-1", "12", "梁12", "Q1b", "计算式",
                     "备注", "-1"}));
  // Side B of D1 holds the single id 21, so one message goes out and the file carries one block of
  // six lines, the last being "0".
  LocateInModellingProgram("B.MXT9", false, selection.Edos(), selection.AllTableInput(), describe);
  ASSERT_EQ(peer->Sent.size(), 1u);
  EXPECT_EQ(peer->Sent[0], (std::array<std::int32_t, 3>{3036, 1, 0}));
  const std::string file = ipc::HandOverPath(setup::kElementFileB);
  ASSERT_FALSE(file.empty());
  {
    // Binary mode keeps the line ends as written, so the comparison covers the CRLF and the GBK
    // bytes exactly. The enclosing braces close the stream before the later calls make the file
    // disappear.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              base::Utf8ToGbk("21\r\n梁21\r\nB1\r\n计算式\r\n备注\r\n0\r\n"));
  }

  // Only table input: the entry with the lowest start floor (0 counting as -1000), no file.
  TVPQWorkSelection<true> tableInput;
  tableInput.Select(Bind.Rows(), RowsOf({"TE"}), Models);
  // TE brings in TD and TD2. TD's start floor 0 ranks as -1000 and so comes before the 2 of TD2,
  // which is why floor 7 and type 25 are sent.
  EXPECT_TRUE(tableInput.AllTableInput());
  LocateInModellingProgram("B.MXT9", true, tableInput.Edos(), true, describe);
  EXPECT_EQ(peer->Sent.back(), (std::array<std::int32_t, 3>{3038, 7, 25}));
  LocateInModellingProgram("B.MXT9", false, tableInput.Edos(), true, describe);
  // The file written for D1 still existed before the table-input calls, so its absence shows that
  // they clear away an earlier hand-over.
  EXPECT_FALSE(std::filesystem::exists(file));
  // Entries whose start floor is unset (1000 and more) are never asked for.
  auto rows = tableInput.Edos();
  // Changes a copy, not the selection. With 9999 on both entries no candidate is left for side B,
  // and the number of sent messages has to stay the same.
  for (auto& row : rows) row.ValueB = 9999;
  const std::size_t sent = peer->Sent.size();
  LocateInModellingProgram("B.MXT9", false, rows, true, describe);
  EXPECT_EQ(peer->Sent.size(), sent);
  ipc::SetChannel(nullptr);
  ipc::SetMainFormHooks({});
  // A variable that was not set before is removed again, since an empty value is not the same as
  // no value.
  if (old != nullptr)
    ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  std::filesystem::remove_all(runtime);
}

// A row is saved as the name of its level and its key, not as an index, so it can be found again
// after the rows were filtered or rebuilt.
TEST_F(WorkLocate, SavedRowsComeBackByLevelAndKeyAndPickedElementsFindTheirRows) {
  const Rows before = RowsOf({"I1", "F1", "D1"});
  const TVPQSavedRows saved = SaveRows<true>(Bind.Rows(), before);
  EXPECT_EQ(saved.front(), (std::pair<std::string, std::string>{"glBill", "I1"}));
  EXPECT_EQ(FindSavedRows<true>(Bind.Rows(), saved), before);
  // A filtered row is left out; a key at another level is not taken.
  Flags.SetVisible(Tree.Floors.front().Children[0], false);
  // The search runs over Bind.Rows(), so the flag change has to be worked into the rows first.
  // Hiding E1 takes D1 below it away too, which leaves I1 and F1.
  Bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
  EXPECT_EQ(FindSavedRows<true>(Bind.Rows(), saved), RowsOf({"I1", "F1"}));
  // F1 does exist, but as a floor row, so asking for it as a drawn element finds nothing.
  EXPECT_TRUE(FindSavedRows<true>(Bind.Rows(), {{"glEDO", "F1"}}).empty());
  Flags.ShowAll();
  Bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);

  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {12}, true), RowsOf({"D1"}));
  // One result per picked id, without merging: 11 and 12 both stand in D1, so its row comes back
  // twice.
  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {11, 12}, true), RowsOf({"D1", "D1"}));
  // Ids are compared as whole numbers; 1 is not found in "11,12".
  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {1}, true), Rows{});
  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {21}, false), RowsOf({"D1"}));
  // Id 21 is listed on side B alone, so looking on side A gives no row.
  EXPECT_EQ(RowsListingEdos<true>(Bind.Rows(), {21}, true), Rows{});
  EXPECT_EQ(LevelOfName("glNorm"), TVPQGridLevel::glNorm);
  EXPECT_EQ(LevelOfName("other"), TVPQGridLevel::glNone);
}

// The same selection code with the norm tree: the code of a row is a norm code, and the top rows
// are saved under "glNorm" where a bill tree has "glBill".
TEST(NormLocate, NormRowsGiveNormCodesAndSaveAsNormRows) {
  test::TNormTree tree;
  tree.BuildSample();
  auto& edo = *tree.Items.front().ModelA.Children[0]->Children[0]->Children[0];
  edo.EDOIDsA = "31";
  edo.Code = "5-12";
  TVPQWorkRowFlags flags;
  TVPQNormBindData bind(tree.Pool, flags);
  bind.Rebuild(false, TVPQWorkSortKind::wsDifference, TVPQSortOrder::soAscending);
  std::vector<std::int32_t> edoRow, itemRow{0};
  // Looks the row up by the address of its record, which works because the rows point at the
  // tree's own nodes.
  for (std::size_t i = 0; i < bind.Rows().size(); ++i)
    if (bind.Rows()[i].Record == &edo) edoRow.push_back(static_cast<std::int32_t>(i));
  TRecordingModels models;
  TVPQWorkSelection<false> selection;
  ASSERT_TRUE(selection.Select(bind.Rows(), edoRow, models));
  EXPECT_EQ(selection.Level(), TVPQGridLevel::glEDO);
  // The stale text shows that the norm reader clears the bill text and does not merely leave it
  // alone.
  std::string bill = "stale", norm;
  selection.Codes().Reader(false)(31, true, bill, norm);
  EXPECT_EQ(bill, "");
  EXPECT_EQ(norm, "5-12");
  ASSERT_TRUE(selection.Select(bind.Rows(), itemRow, models));
  EXPECT_EQ(selection.Level(), TVPQGridLevel::glNone);
  const TVPQSavedRows saved = SaveRows<false>(bind.Rows(), itemRow);
  EXPECT_EQ(saved.front().first, "glNorm");
  EXPECT_EQ(FindSavedRows<false>(bind.Rows(), saved), itemRow);
}

TEST(WorkLists, IdsAreTheIntegersOfACommaList) {
  // An entry counts if the whole of it is an integer, with blanks around it allowed: " 12" and
  // "-2" stay, while "x", "1 3", the quoted 14 and the empty entries are dropped without an error.
  EXPECT_EQ(IdList("11, 12,x,1 3,\"14\",-2,,"), (std::vector<std::int32_t>{11, 12, -2}));
  EXPECT_TRUE(IdList("").empty());
}

}  // namespace
}  // namespace vpq
