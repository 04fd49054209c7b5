/*
 * Drives the report table much as a user would, through tree nodes, row selections, the cell
 * editor, header clicks and the filter row, and checks what follows in the grid, the result
 * database, the undo log, the dialogs and the calls to the model views. Make creates the table, so
 * the hooks, extra groups and room relations a test needs are set before it; ChangeToEntType then
 * shows the walls most tests work on. The locate tests replace the channel to the modelling
 * program with a fake window and exchange files in a temporary runtime folder.
 */
#include "ui/results/ent_report_table.h"

#include <algorithm>
#include <filesystem>

#include "base/encoding.h"
#include "ent_table_fixture.h"
#include "ui/results/mark_color.h"

namespace vpq::test {
namespace {

namespace ipc = setup::TORVAPQInterprocessCommunication;
using results::TVPQUIStateMemento;

// Wall rows of the bill quantities (three title rows first).
constexpr std::int32_t kTypeRow = 3, kFloor1 = 4, kQ1 = 5, kQ1Edo = 6, kQ2 = 7, kQ2Edo = 8,
                       kFloor2 = 9, kQ3 = 10, kQ3Edo = 11;
// 体积 occupies columns 4 to 8, 面积 9 to 13; then 备注 and 附件.
constexpr std::int32_t kTJ = 4, kMJ = 9, kRemark = 14;

// ShownWalls asks for the names in a fixed order, so it tells which walls are shown and not how
// they are sorted.
class EntTable : public EntTableFixture {
 protected:
  // The wall elements the grid shows.
  std::vector<std::string> ShownWalls() {
    std::vector<std::string> shown;
    for (const char* name : {"Q1", "Q2", "Q3"})
      if (RowOf(name) >= 0) shown.emplace_back(name);
    return shown;
  }
};

TEST_F(EntTable, TreeGroupsTypesByKindWithHotKeys) {
  Make();
  std::vector<std::string> shown;
  for (const auto& group : Table->Tree())
    for (const auto& type : group.Types) shown.push_back(group.Name + "/" + type.Text);
  EXPECT_EQ(shown, (std::vector<std::string>{"柱/柱", "墙/墙(Q)", "板/板"}));
  // The first type is shown, its floors expanded.
  EXPECT_EQ(Table->CurrentEntType(), "柱");
  Table->ChangeToEntType("墙");
  EXPECT_EQ(Table->CurrentEntType(), "墙");
  // Three title rows and nine tree rows: the type, two floors, three elements and three drawn
  // elements.
  EXPECT_EQ(Grid.RowCount(), 12);
  EXPECT_EQ(Grid.FixedRows(), 3);
  EXPECT_EQ(Grid.FixedCols(), 4);
  EXPECT_EQ(Grid.ColWidth(1), 180);
  // The serial number starts at 1 on the type row, so row 11 shows 11 - 3 + 1 = 9.
  EXPECT_EQ(Cell(0, kTypeRow), "1");
  EXPECT_EQ(Cell(0, kQ3Edo), "9");
  EXPECT_EQ(Cell(3, kQ1), "属性");
  // A drawn element of several submitted ids carries the element's name.
  EXPECT_EQ(Cell(2, kQ3Edo).rfind("Q3 ", 0), std::string::npos);

  // A kind's node empties the grid and forgets the type.
  Table->ClickNode({1, -1});
  EXPECT_EQ(Table->CurrentEntType(), "");
  // The emptied grid is not 0 by 0: it keeps 2 rows and 5 columns, one row of them fixed.
  EXPECT_EQ(Grid.RowCount(), 2);
  EXPECT_EQ(Grid.ColCount(), 5);
  EXPECT_EQ(Grid.FixedRows(), 1);
  EXPECT_FALSE(Table->Panels().BarVisible());

  // The bill/norm switch rebuilds the tree from the other provider; the type is kept by name.
  Table->ChangeToEntType("墙");
  // The norm side has no types here, so the tree is empty. Going back to the bill side finds 墙 by
  // its name again, as the first type of the second kind, {1, 0}.
  Table->ShowNormQuantities();
  EXPECT_TRUE(Table->Tree().empty());
  EXPECT_EQ(Table->GetQtyKind(), TVPQQtyKind::qkBill);  // work mode 0 knows bills only
  Table->ShowBillQuantities();
  EXPECT_EQ(Table->SelectedNode(), (TVPQTreePos{1, 0}));
}

TEST_F(EntTable, NormWorkModeStartsOnNormQuantities) {
  // Work mode 1 starts on the norm quantities, where the fixture has no types, so the tree is
  // empty and the grid keeps its two empty-state rows.
  Make(1);
  EXPECT_FALSE(Table->IsBill());
  EXPECT_EQ(Table->GetQtyKind(), TVPQQtyKind::qkNorm);
  EXPECT_TRUE(Table->Tree().empty());
  EXPECT_EQ(Grid.RowCount(), 2);
}

// A selected row stands for what lies below it. In the logged calls EA and EB carry element ids,
// DA and DB drawn element ids, for the audited and the submitted side. The calls follow the tree
// and not the order of selection, and an element selected together with its own drawn element is
// not reported twice.
TEST_F(EntTable, SelectedRowsSelectTheirDrawnElementsAndReportTheDeepestLevel) {
  Make();
  Table->ChangeToEntType("墙");
  struct TCase {
    std::vector<std::int32_t> Rows;
    // The level told to the listener; a selected type row reports glNone, not glEntType.
    TVPQGridLevel Level;
    std::vector<std::string> Calls;
  };
  const TCase cases[] = {
      {{kQ1}, TVPQGridLevel::glElement, {"clear", "EA:1", "EB:1", "DA:10", "DB:20"}},
      {{kQ1, kQ1Edo}, TVPQGridLevel::glEDO, {"clear", "EA:1", "EB:1", "DA:10", "DB:20"}},
      {{kQ3Edo}, TVPQGridLevel::glEDO, {"clear", "DA:12", "DB:21,22"}},
      {{kFloor2, kQ1},
       TVPQGridLevel::glFloor,
       {"clear", "EA:1", "EB:1", "DA:10", "DB:20", "EA:3", "EB:3", "DA:12", "DB:21,22"}},
      {{kTypeRow},
       TVPQGridLevel::glNone,
       {"clear", "EA:1", "EB:1", "DA:10", "DB:20", "EA:2", "EB:-1", "DA:11", "DB:", "EA:3", "EB:3",
        "DA:12", "DB:21,22"}},
  };
  for (const auto& c : cases) {
    // Both logs are emptied before each selection, so the case sees its own calls and exactly one
    // change notice.
    Models.Calls.clear();
    Changes.clear();
    Select(c.Rows);
    EXPECT_EQ(Models.Calls, c.Calls) << c.Rows.front();
    ASSERT_EQ(Changes.size(), 1u);
    EXPECT_EQ(Changes[0].Level, c.Level);
    EXPECT_TRUE(Changes[0].NewRow);
  }
  EXPECT_EQ(Table->SelectedRecords().size(), 3u);
  // The same rows again change nothing.
  Changes.clear();
  // Selecting the row that is already selected must neither notify the listener nor touch the
  // model views, not even with a clear.
  Models.Calls.clear();
  Select({kTypeRow});
  EXPECT_TRUE(Changes.empty());
  EXPECT_TRUE(Models.Calls.empty());
}

TEST_F(EntTable, ConfirmedValueIsEvaluatedStoredLoggedAndUndone) {
  Make();
  Table->ChangeToEntType("墙");
  // The confirmed value is the fifth column of a quantity: 4 + 4 = 8. It can be edited on an
  // element row but not on a drawn element row.
  const std::int32_t confirm = kTJ + 4;
  ASSERT_EQ(Table->QueryEditStyle(confirm, kQ1), grids::TEditStyle::esSimple);
  EXPECT_EQ(Table->QueryEditStyle(confirm, kQ1Edo), grids::TEditStyle::esNone);
  Grid.FocusCell(confirm, kQ1, grids::TMoveReason::mrMouse);
  ASSERT_TRUE(Grid.ShowEditor());
  // The entry is evaluated as an expression: 3 + 1.5 = 4.5, times 2 gives 9.
  Grid.EditorTextEdited("2*(3+1.5)");
  ASSERT_TRUE(Grid.HideEditor());
  EXPECT_EQ(Cell(confirm, kQ1), "9");
  // The floor and the element type turn into sums: 9 + 1 and 10 + 3.
  EXPECT_EQ(Cell(confirm, kFloor1), "10");
  EXPECT_EQ(Cell(confirm, kTypeRow), "13");
  grids::TCellAttrInfo info;
  Table->QueryCellAttribute(confirm, kQ1, grids::ca::kAll, info);
  // A confirmed value that was typed in is shown in blue.
  EXPECT_EQ(info.FontColor, grids::Rgb(0, 0, 255));
  // One row only: the sums on the floor and type rows are not stored. The key is the row key
  // followed by a semicolon and the quantity code.
  EXPECT_EQ(Rows(*Model, "ElementConfirm", "ConfirmKey", "ConfirmValue"),
            (std::vector<std::string>{Bill.GetRowKey(kQ1) + ";TJ=9"}));
  std::vector<std::string> undo;
  Log->GetUndoList(10, undo);
  ASSERT_FALSE(undo.empty());
  EXPECT_EQ(undo.front(), "撤销<对比结果>[审定值]值从[6]到[9]的修改");
  // Undo takes the stored row out of the database; ReloadAfterUndo then brings the table in line
  // with it before the next edit.
  Log->Undo();
  EXPECT_TRUE(Rows(*Model, "ElementConfirm", "ConfirmKey", "ConfirmValue").empty());
  Table->ReloadAfterUndo();

  // An empty entry takes the audited quantity and keeps no row.
  for (const char* text : {"5", ""}) {
    // The first round stores 5 for Q3. The second clears the entry, which falls back to the
    // audited 3 and deletes the stored row, so the undo text runs from 5 to 3.
    Grid.FocusCell(confirm, kQ3, grids::TMoveReason::mrMouse);
    ASSERT_TRUE(Grid.ShowEditor());
    Grid.EditorTextEdited(text);
    ASSERT_TRUE(Grid.HideEditor());
  }
  Log->GetUndoList(10, undo);
  EXPECT_EQ(undo.front(), "撤销<对比结果>[审定值]值从[5]到[3]的修改");
  EXPECT_TRUE(Rows(*Model, "ElementConfirm", "ConfirmKey", "ConfirmValue").empty());

  // A remark is stored as typed.
  Grid.FocusCell(kRemark, kQ2, grids::TMoveReason::mrMouse);
  ASSERT_TRUE(Grid.ShowEditor());
  Grid.EditorTextEdited("现场复核");
  ASSERT_TRUE(Grid.HideEditor());
  EXPECT_EQ(Cell(kRemark, kQ2), "现场复核");
  // The key is the row key alone, without a quantity code, because a remark belongs to the whole
  // row.
  EXPECT_EQ(Rows(*Model, "EntTypeRemark", "RemarkKey", "RemarkValue"),
            (std::vector<std::string>{Bill.GetRowKey(kQ2) + "=现场复核"}));
}

// A value typed on a floor overrides those typed below it. Q1 goes from 8 back to its audited 6
// and keeps the 8 as a note in its remark, while the type sums 20 for floor 1 and 3 for floor 2 to
// 23.
TEST_F(EntTable, FloorConfirmResetsItsElementsWithANote) {
  Make();
  Table->ChangeToEntType("墙");
  const std::int32_t confirm = kTJ + 4;
  Grid.FocusCell(confirm, kQ1, grids::TMoveReason::mrMouse);
  Grid.ShowEditor();
  Grid.EditorTextEdited("8");
  Grid.HideEditor();
  Grid.FocusCell(confirm, kFloor1, grids::TMoveReason::mrMouse);
  Grid.ShowEditor();
  Grid.EditorTextEdited("20");
  Grid.HideEditor();
  EXPECT_EQ(Cell(confirm, kQ1), "6");
  EXPECT_EQ(Cell(kRemark, kQ1), "审定值(体积):8");
  EXPECT_EQ(Cell(confirm, kTypeRow), "23");
  // Only the floor keeps a confirmed-value row.
  const auto confirms = Rows(*Model, "ElementConfirm", "ConfirmKey", "ConfirmValue");
  // The row of Q1 must be gone from the table, not just overridden; the one left ends in the
  // floor's 20.
  ASSERT_EQ(confirms.size(), 1u);
  EXPECT_EQ(confirms[0].substr(confirms[0].size() - 3), "=20");
  // A text that is no number is refused.
  Grid.FocusCell(confirm, kQ2, grids::TMoveReason::mrMouse);
  Grid.ShowEditor();
  Grid.EditorTextEdited("abc");
  // The refusal comes when the editor closes: a message is shown and the cell keeps its audited
  // value 1.
  Grid.HideEditor();
  EXPECT_EQ(Dialogs->Texts().back(), "请输入正确的工程量审定值。");
  EXPECT_EQ(Cell(confirm, kQ2), "1");
}

// A value typed on a type or floor row that gives way to the sum of the rows below it stays
// readable in that row's remark; a row that showed a sum only gets no note.
TEST_F(EntTable, ATypedValueTurnedIntoASumStaysInItsRemark) {
  Make();
  Table->ChangeToEntType("墙");
  const std::int32_t confirm = kTJ + 4;
  // Types a text into the confirmed value of a row and closes the editor, which is when the value
  // is taken over and the sums above it change.
  const auto type = [&](std::int32_t row, const char* text) {
    Grid.FocusCell(confirm, row, grids::TMoveReason::mrMouse);
    ASSERT_TRUE(Grid.ShowEditor());
    Grid.EditorTextEdited(text);
    ASSERT_TRUE(Grid.HideEditor());
  };
  type(kTypeRow, "30");
  // The typed 30 gives way to 20 + 3 = 23 on the type row, so the 30 moves into that row's remark.
  type(kFloor1, "20");
  EXPECT_EQ(Cell(confirm, kTypeRow), "23");
  EXPECT_EQ(Cell(kRemark, kTypeRow), "审定值(体积):30");
  // Floor 1 becomes 6 + 4 = 10 and its typed 20 moves to the remark. The type falls to 10 + 3 =
  // 13, but its note stays at 30, because the 23 it showed was a sum and had not been typed.
  type(kQ2, "4");
  EXPECT_EQ(Cell(confirm, kFloor1), "10");
  EXPECT_EQ(Cell(kRemark, kFloor1), "审定值(体积):20");
  EXPECT_EQ(Cell(confirm, kTypeRow), "13");
  EXPECT_EQ(Cell(kRemark, kTypeRow), "审定值(体积):30");
  // Now floor 1 shows a sum already, 6 + 2 = 8, so no second note is added.
  type(kQ2, "2");
  EXPECT_EQ(Cell(confirm, kFloor1), "8");
  EXPECT_EQ(Cell(kRemark, kFloor1), "审定值(体积):20");
  // Both lists are sorted before comparing, because the order in which the remark rows are stored
  // does not matter here.
  auto remarks = Rows(*Model, "EntTypeRemark", "RemarkKey", "RemarkValue");
  std::sort(remarks.begin(), remarks.end());
  auto expected = std::vector<std::string>{Bill.GetRowKey(kTypeRow) + "=审定值(体积):30",
                                           Bill.GetRowKey(kFloor1) + "=审定值(体积):20"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(remarks, expected);
}

// The first click on a header sorts upwards, the next downwards, the third upwards again. At most
// one of the difference and amplitude sorts is in force, and each element type remembers its own.
TEST_F(EntTable, HeaderClicksSortUpDownUpAndTheOtherSortGoes) {
  Make();
  Table->ChangeToEntType("墙");
  const std::int32_t subHeader = 1, diff = kTJ + 2, amp = kTJ + 3;
  // Packs both sort kinds into one number, the difference in the tens and the amplitude in the
  // ones. 0 is ascending, 1 descending and 2 none, so 12 reads as difference descending, amplitude
  // unsorted.
  auto click = [&](std::int32_t col) {
    Table->MouseDown(grids::TMouseButton::mbLeft, 0, 0, 0, col, subHeader);
    return Table->GetSortParams()->DiffSort.SortKind * 10 +
           Table->GetSortParams()->AmpSort.SortKind;
  };
  // The rows of floor 1 follow the sort: Q2 has the smaller 体积 difference, Q1 the smaller
  // amplitude.
  auto q2First = [&] { return RowOf("Q2") < RowOf("Q1"); };
  EXPECT_FALSE(q2First());
  EXPECT_EQ(click(diff), 2);  // difference ascending, amplitude none
  EXPECT_TRUE(q2First());
  EXPECT_EQ(click(diff), 12);  // descending
  EXPECT_FALSE(q2First());
  EXPECT_EQ(click(diff), 2);  // ascending again
  EXPECT_TRUE(q2First());
  EXPECT_EQ(Table->GetSortParams()->DiffSort.QtyName, "体积");
  EXPECT_EQ(click(amp), 20);  // the amplitude sort replaces the difference sort
  EXPECT_FALSE(q2First());
  EXPECT_EQ(click(amp), 21);
  EXPECT_TRUE(q2First());
  // Elements move together with what is below them: Q2, its drawn element, then Q1, two rows
  // further down.
  EXPECT_EQ(RowOf("Q2") + 2, RowOf("Q1"));  // each with its drawn element below it
  // Sorting by another quantity replaces the sort by 体积, whose header goes back to the unsorted
  // image.
  EXPECT_EQ(click(kMJ + 2), 2);
  EXPECT_EQ(Table->GetSortParams()->DiffSort.QtyCode, "MJ");
  grids::TCellAttrInfo info;
  Table->QueryCellAttribute(kMJ + 2, subHeader, grids::ca::kAll, info);
  EXPECT_EQ(info.ImageIndex, kImageAscSort);
  // Emptied first, so that the image index checked below cannot be left over from the query
  // before.
  info = {};
  Table->QueryCellAttribute(diff, subHeader, grids::ca::kAll, info);
  EXPECT_EQ(info.ImageIndex, kImageNoSort);
  // Sorts belong to the element type and the quantity kind.
  Table->ChangeToEntType("柱");
  // 柱 has no sort of its own, and the one set on 墙 is still there after coming back.
  EXPECT_FALSE(Table->GetSortParams()->DiffSort.Active);
  Table->ChangeToEntType("墙");
  EXPECT_TRUE(Table->GetSortParams()->DiffSort.Active);
  Table->CancelSort();
  EXPECT_EQ(RowOf("Q1"), kQ1);  // the default order is back
  EXPECT_EQ(RowOf("Q2"), kQ2);
}

TEST_F(EntTable, ReasonFilterInTheFilterRowKeepsOnlyItsRows) {
  Make();
  Table->ChangeToEntType("墙");
  const std::int32_t filterRow = 2;
  std::vector<std::string> items;
  std::int32_t count = 0;
  // The reason column of the filter row offers a pick list whose first entry, 不过滤, switches the
  // filter off.
  Table->GetDropDownList(3, filterRow, items, count);
  EXPECT_EQ(items.front(), "不过滤");
  EXPECT_EQ(Table->QueryEditStyle(3, filterRow), grids::TEditStyle::esPickList);
  Table->DropDownListSelected(3, filterRow, "属性");
  // Three title rows plus type, floor 1, Q1 and its drawn element make 7. The drawn element shows
  // its element's reason here.
  EXPECT_EQ(Grid.RowCount(), 7);  // type, floor 1, Q1 and its drawn element... and nothing else
  EXPECT_EQ(Cell(3, kQ1Edo), "属性");
  EXPECT_EQ(Cell(3, filterRow), "属性");
  EXPECT_TRUE(Grid.RowExpanded(kQ1));
  // An element stays by its drawn elements' reasons or its own.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"位置不匹配", {"Q2"}}, {"计算式", {}}, {"不过滤", {"Q1", "Q2", "Q3"}}};
  for (const auto& [reason, kept] : cases) {
    // Each choice replaces the one before, without passing through 不过滤. A reason that no wall has
    // leaves no wall in the grid.
    Table->DropDownListSelected(3, filterRow, reason);
    EXPECT_EQ(ShownWalls(), kept) << reason;
  }
  EXPECT_EQ(Grid.RowCount(), 12);
  // A comparison run forgets every filter.
  Table->DropDownListSelected(3, filterRow, "属性");
  // The pair stands for a comparison run and brings back all 12 rows, although the filter was
  // never taken off by hand.
  Table->BeginReload();
  Table->EndReload();
  EXPECT_EQ(Grid.RowCount(), 12);
  EXPECT_FALSE(Table->GetFilterParams()->IsAnyActive());
}

// A range is given as left column, top row, right column, bottom row. What it touches decides how
// much is marked.
TEST_F(EntTable, MarksTheTouchedQuantityOrWholeRows) {
  Make();
  Table->ChangeToEntType("墙");
  auto marks = [&] { return Rows(*Model, "ElementMark", "QtyColorKey", "QtyColor"); };
  Grid.Selections().Clear();
  // Two columns of the same quantity make a single mark for 面积; 体积 in the same row keeps its
  // colour.
  Grid.Selections().AddRange({kMJ + 1, kQ1, kMJ + 2, kQ1});
  Table->SetMark(kMarkGreen);
  EXPECT_EQ(marks(), (std::vector<std::string>{Bill.GetRowKey(kQ1) + ";MJ=2"}));
  EXPECT_EQ(Bill.GetCellColor(kQ1, kMJ), kMarkGreen);
  EXPECT_EQ(Bill.GetCellColor(kQ1, kTJ), 0);
  Grid.Selections().Clear();
  // The serial number column belongs to no quantity, so the whole row is marked: one stored mark
  // for each of its two quantities, three together with the one from before. The serial cell
  // itself stays plain.
  Grid.Selections().AddRange({0, kQ2, 0, kQ2});
  Table->SetMark(kMarkYellow);
  EXPECT_EQ(marks().size(), 3u);
  EXPECT_EQ(Bill.GetCellColor(kQ2, 1), kMarkYellow);
  EXPECT_EQ(Bill.GetCellColor(kQ2, 0), 0);
  std::vector<std::string> undo;
  Log->GetUndoList(1, undo);
  EXPECT_EQ(undo.front(), "撤销<对比结果>[标记]值从[原色]到[黄色]的修改");
}

// The mark filter and the reason filter are separate conditions and a row has to pass both. They
// are also switched off separately, so all 12 rows return only when both are gone.
TEST_F(EntTable, MarkFilterKeepsTheMarkedRowsWithTheOtherFilters) {
  Make();
  Table->ChangeToEntType("墙");
  for (auto [row, color] : {std::pair{kQ2, kMarkYellow}, std::pair{kQ3, kMarkBlue}}) {
    Grid.Selections().Clear();
    // Column 0 selects the whole row, so every quantity of the wall gets the mark.
    Grid.Selections().AddRange({0, row, 0, row});
    Table->SetMark(color);
  }
  Table->MarkFilter(true);
  EXPECT_EQ(ShownWalls(), (std::vector<std::string>{"Q2", "Q3"}));
  // Both filters hold: the reason filter hides the marked Q3 as well.
  Table->DropDownListSelected(3, 2, "位置不匹配");
  EXPECT_EQ(ShownWalls(), (std::vector<std::string>{"Q2"}));
  Table->MarkFilter(false);
  Table->DropDownListSelected(3, 2, "不过滤");
  EXPECT_EQ(Grid.RowCount(), 12);
}

// The amplitude columns are hidden by a width of 0 and stay in the grid, so column numbers do not
// shift. The setting belongs to the table, not to a type, and must survive the rebuilds caused by
// changing types. The toggle returns the caption for the opposite action.
TEST_F(EntTable, HiddenAmplitudeStaysHiddenOverRebuilds) {
  Make();
  Table->ChangeToEntType("墙");
  EXPECT_EQ(Table->ToggleAmplitude(), kCaptionShowAmplitude);
  EXPECT_EQ(Grid.ColWidth(kTJ + 3), 0);
  EXPECT_EQ(Grid.ColWidth(kMJ + 3), 0);
  Table->ChangeToEntType("柱");
  Table->ChangeToEntType("墙");
  EXPECT_EQ(Grid.ColWidth(kMJ + 3), 0);
  EXPECT_EQ(Table->ToggleAmplitude(), kCaptionHideAmplitude);
  EXPECT_EQ(Grid.ColWidth(kMJ + 3), 74);
}

TEST_F(EntTable, FinishButtonTwiceClearsItAndTellsTheModule) {
  Make();
  // The first click chooses finish type 36. The second, on the same button, takes the choice back
  // to -1 and is reported to the listener too, though not as a change of row.
  Table->FinishClicked(4);
  EXPECT_EQ(Table->GetFinishElementType(), 36);
  Table->FinishClicked(4);
  EXPECT_EQ(Table->GetFinishElementType(), -1);
  ASSERT_EQ(Changes.size(), 2u);
  EXPECT_EQ(Changes[1].Finish, -1);
  EXPECT_FALSE(Changes[1].NewRow);
}

// ---- locate ----

class TReportTablePeer : public setup::IORVAPQLocateChannel {
 public:
  // Window 7 stands for a program that has the project at OpenPath open; 0 means no window was
  // found.
  setup::TPeerWindow FindMainWindow(const std::string& path, const std::string&) override {
    return path == OpenPath ? 7 : 0;
  }
  bool SendMessage(setup::TPeerWindow, std::uint32_t msg, std::int32_t wParam, std::int32_t, int,
                   std::int32_t& reply) override {
    // Keeps the message and its first parameter for the test and answers with the prepared Reply.
    Sent.push_back({msg, wParam});
    reply = Reply;
    return true;
  }
  std::string OpenPath;
  std::vector<std::pair<std::uint32_t, std::int32_t>> Sent;
  std::int32_t Reply = 0;
};

// Replaces the ways out to the modelling program: the message channel, the main form hooks and the
// shell. XDG_RUNTIME_DIR points to a temporary folder, so hand-over files stay inside the test.
class EntTableLocate : public EntTableFixture {
 protected:
  void SetUp() override {
    EntTableFixture::SetUp();
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the pointer from getenv may become invalid when setenv changes the
    // variable. An unset variable is kept as an empty string, and TearDown then unsets it again.
    FOld = old ? old : "";
    ::chmod(FRuntime.Path().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1);
    // The replacements are in place before Make creates the table.
    ipc::SetChannel(Peer);
    ipc::SetMainFormHooks({[] {}, [] {}});
    ipc::SetShellOpen([](const std::string&) { return 42; });
    Make();
    Table->ChangeToEntType("墙");
  }
  void TearDown() override {
    // These replacements are global, so they are taken back here and do not leak into later tests.
    ipc::SetShellOpen(nullptr);
    ipc::SetMainFormHooks({});
    ipc::SetChannel(nullptr);
    if (FOld.empty())
      ::unsetenv("XDG_RUNTIME_DIR");
    else
      ::setenv("XDG_RUNTIME_DIR", FOld.c_str(), 1);
    EntTableFixture::TearDown();
  }
  static bool Exists(const char* name) { return std::filesystem::exists(ipc::HandOverPath(name)); }
  static std::string Read(const char* name) {
    // The hand-over file is written in GBK and is converted so that it can be compared with the
    // UTF-8 literals.
    return base::GbkToUtf8(TTestTempFolder::Read(ipc::HandOverPath(name)));
  }
  std::shared_ptr<TReportTablePeer> Peer = std::make_shared<TReportTablePeer>();

 private:
  TTestTempFolder FRuntime;
  std::string FOld;
};

TEST_F(EntTableLocate, LocateFileAndMessageBySide) {
  struct TCase {
    bool SideA;
    std::vector<std::int32_t> Rows;
    std::int32_t Reply;
    const char* File;
    const char* Other;
    std::int32_t WParam;
    // An empty Text or Prompt means that it is not checked in this case.
    std::string Text;
    std::string Prompt;
  };
  const TCase cases[] = {
      {true,
       {kQ1Edo},
       0,
       setup::kElementFileA,
       setup::kElementFileB,
       0,
       "10\r\n墙A10\r\n\r\n属性\r\n\r\n0\r\n",
       ""},
      {false,
       {kQ3Edo},
       0,
       setup::kElementFileB,
       setup::kElementFileA,
       1,
       "21\r\n墙B21\r\n\r\n\r\n\r\n-1\r\n22\r\n墙B22\r\n\r\n\r\n\r\n-1\r\n",
       ""},
      {true,
       {kQ1Edo},
       3,
       setup::kElementFileA,
       setup::kElementFileB,
       0,
       "",
       "审核工程正在【生成报表】，无法定位"},
  };
  for (const auto& c : cases) {
    // Files from the case before are removed first, so that Exists speaks for the current one.
    for (const char* f : {setup::kElementFileA, setup::kElementFileB})
      std::filesystem::remove(ipc::HandOverPath(f));
    Peer->OpenPath = c.SideA ? "/p/A.MXT9" : "/p/B.MXT9";
    Peer->Reply = c.Reply;
    Peer->Sent.clear();
    Dialogs->ClearRecords();
    Select(c.Rows);
    // The file holds six lines for each drawn element: id, name, an empty line, the reason,
    // another empty line and a number. Q3 has two submitted ids, 21 and 22, and so gives two
    // blocks.
    Table->LocateInModellingProgram(c.SideA);
    EXPECT_TRUE(Exists(c.File));
    EXPECT_FALSE(Exists(c.Other));
    if (!c.Text.empty()) {
      EXPECT_EQ(Read(c.File), c.Text);
    }
    // One message is sent even when the program answers that it is busy, reply 3, and the file has
    // been written by then. The first parameter names the side, 0 for audited and 1 for submitted.
    ASSERT_EQ(Peer->Sent.size(), 1u);
    EXPECT_EQ(Peer->Sent[0], (std::pair<std::uint32_t, std::int32_t>{3036, c.WParam}));
    if (!c.Prompt.empty()) {
      EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{c.Prompt}));
    }
  }
  // Without the program the user is asked to open the project; nothing is written.
  std::filesystem::remove(ipc::HandOverPath(setup::kElementFileA));
  // No window matches an empty OpenPath with the real project path, so the table asks whether to
  // open the project instead of sending.
  Peer->OpenPath.clear();
  Dialogs->ClearRecords();
  Table->LocateInModellingProgram(true);
  EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"审核工程未打开，是否打开？"}));
  EXPECT_FALSE(Exists(setup::kElementFileA));
}

// Each picked element carries its id, type id and type name. A jump that succeeds stores the
// earlier state in the caretaker, which BackFromLocate uses up again; a refused jump stores
// nothing.
TEST_F(EntTableLocate, PickedDrawnElementsSelectTheirRows) {
  TVPQUIStateMemento module;
  module.FloorTextA = "首层";
  // Two element types: refused, the selection stays.
  Select({kQ2});
  Table->LocateSelected(true, {{10, 1, "墙"}, {30, 25, "柱"}}, false, module);
  EXPECT_EQ(Dialogs->Texts().back(), kMsgCrossEntTypes);
  EXPECT_EQ(Table->GetSelectedRows(), (std::vector<std::int32_t>{kQ2}));
  EXPECT_EQ(Table->Caretaker().GetCount(), 0);

  // Axis grids are ignored; the other wall joins the selection with Append.
  Table->LocateSelected(true, {{74, 74, "轴网"}, {12, 1, "墙"}}, true, module);
  // The picked id 12 selects the drawn element row of Q3, not the row of the element, and Append
  // keeps Q2 beside it.
  EXPECT_EQ(Table->GetSelectedRows(), (std::vector<std::int32_t>{kQ2, kQ3Edo}));
  EXPECT_EQ(Table->SelectionLevel(), TVPQGridLevel::glEDO);

  // A column switches the tree and replaces the selection even with Append.
  Table->LocateSelected(false, {{33, 25, "柱"}}, true, module);
  EXPECT_EQ(Table->CurrentEntType(), "柱");
  EXPECT_EQ(Table->GetSelectedRows().size(), 1u);
  // Two jumps succeeded, the one within the walls and the one to the column; the refused one left
  // no state behind.
  EXPECT_EQ(Table->Caretaker().GetCount(), 2);

  // Back: the wall rows of before the first jump come back, the module gets its part.
  std::vector<std::string> restored;
  Hooks.RestoreState = [&](const TVPQUIStateMemento& m) { restored.push_back(m.FloorTextA); };
  // The old table is destroyed before Make creates one that knows the RestoreState hook, and its
  // stored states go with it.
  Table.reset();
  Make();
  Table->ChangeToEntType("墙");
  Select({kQ1, kQ2});
  Table->LocateSelected(true, {{12, 1, "墙"}}, false, module);
  EXPECT_TRUE(Table->IsActionEnabled("acBackFromLocateSelectedEdos"));
  Table->BackFromLocate();
  EXPECT_EQ(Table->GetSelectedRows(), (std::vector<std::int32_t>{kQ1, kQ2}));
  EXPECT_EQ(restored, (std::vector<std::string>{"首层"}));
  EXPECT_FALSE(Table->IsActionEnabled("acBackFromLOcateSelectedEdos"));

  // A filtered-out drawn element cannot be located; rows filtered away cannot come back.
  Table->DropDownListSelected(3, 2, "属性");
  // Only Q1 passes the filter, so id 12, which belongs to Q3, has no row to jump to.
  Dialogs->ClearRecords();
  Table->LocateSelected(true, {{12, 1, "墙"}}, false, module);
  EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{kMsgLocateNoRow}));
  Table->DropDownListSelected(3, 2, "不过滤");
  Select({kQ2});
  // The jump to Q1 remembers Q2 as the selection to return to; the filter set next then hides Q2.
  Table->LocateSelected(true, {{10, 1, "墙"}}, false, module);
  Table->DropDownListSelected(3, 2, "属性");
  Dialogs->ClearRecords();
  Table->BackFromLocate();
  EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{kMsgLocateFiltered}));
  // The module still gets its part back, the second time in all, and the state is used up although
  // its rows could not be selected.
  EXPECT_EQ(restored.size(), 2u);
  EXPECT_EQ(Table->Caretaker().GetCount(), 0);
}

TEST_F(EntTableLocate, SearchHitIsExpandedToAndFocused) {
  std::vector<std::string> keys;
  TVPQFoundRows hits;
  // Finds one element by its audited name. Its key in the list is what GoToFound follows to the
  // element row in column 1; an index beyond the list is refused with false.
  Table->Find("Q3", true, false, keys, hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(Table->GoToFound(1, 0, keys));
  EXPECT_EQ(Grid.Row(), kQ3);
  EXPECT_EQ(Grid.Col(), 1);
  EXPECT_FALSE(Table->GoToFound(1, 3, keys));
}

}  // namespace
}  // namespace vpq::test

namespace vpq::test {
namespace {

TEST_F(EntTable, RoomsShowTheirFinishButtonsAndFinishesTheRoomCheckBox) {
  AddRooms();
  // The floor finish L1 lies in the room R1 on both sides.
  TVPQRoomFinishRelation relation{nullptr};
  // Pairs a finish with the room it lies in, once for the audited side and once for the submitted
  // one.
  relation.FinishRoomRelation(true).Add(52, 50);
  relation.FinishRoomRelation(false).Add(53, 51);
  RoomFinish = &relation;
  Make();
  ASSERT_EQ(Table->Tree().back().Name, "装修");
  Table->ClickNode({3, 0});
  EXPECT_EQ(Table->CurrentEntType(), "房间");
  EXPECT_EQ(Grid.FixedRows(), 4);
  // A reference, so the checks after later clicks read the current state of the panels.
  const auto& panels = Table->Panels();
  EXPECT_TRUE(panels.ToolBarVisible);
  EXPECT_TRUE(panels.BarVisible());
  EXPECT_FALSE(panels.ShowRoomQtyVisible);
  // One flag for each finish button; only the first is shown, as the room has quantities of one
  // finish kind.
  EXPECT_EQ(panels.FinishVisible,
            (std::array<bool, 7>{true, false, false, false, false, false, false}));
  // No confirmed value is typed in the room table.
  EXPECT_EQ(Table->QueryEditStyle(8, 5), grids::TEditStyle::esNone);

  Table->ClickNode({3, 1});
  // A finish type swaps the tool bar for the check box, which starts checked. Checked means that
  // the room filter is off; unchecking turns it on and L1 disappears, because it lies in R1.
  EXPECT_TRUE(panels.ShowRoomQtyVisible);
  EXPECT_TRUE(panels.ShowRoomQtyChecked);
  EXPECT_FALSE(panels.ToolBarVisible);
  EXPECT_FALSE(Table->GetFilterParams()->Room->Active);
  EXPECT_NE(RowOf("L1"), -1);
  // Unchecked, the finishes inside rooms go.
  Table->ShowRoomQtyClicked(false);
  EXPECT_TRUE(Table->GetFilterParams()->Room->Active);
  EXPECT_EQ(RowOf("L1"), -1);
  Table->ShowRoomQtyClicked(true);
  EXPECT_NE(RowOf("L1"), -1);
  // A group node hides the bar.
  Table->ClickNode({3, -1});
  EXPECT_FALSE(Table->Panels().BarVisible());
}

}  // namespace
}  // namespace vpq::test

namespace vpq::test {
namespace {

TEST_F(EntTable, TypesTheComparisonDoesNotNameAreGroupedByTheirTypeID) {
  results::test::TTree beams;
  beams.Add({.EntTypeID = 15,
             .EntTypeName = "框架梁",
             .EDOIDsA = "60",
             .EDOIDsB = "61",
             .Qtys = {{"TJ", "体积", 1, 1, 1}}},
            true);
  beams.Add({.EntTypeID = 88,
             .EntTypeName = "无组",
             .EDOIDsA = "62",
             .EDOIDsB = "63",
             .Qtys = {{"TJ", "体积", 1, 1, 1}}},
            true);
  // The types move into the bill provider before Make, so the tree is built with them. Type 15 is
  // placed under 梁 although its name 框架梁 is no kind; type 88 belongs to no kind and does not
  // appear.
  for (auto& type : beams.Types) Bill.AddGroup(std::move(type));
  Make();
  std::vector<std::string> shown;
  for (const auto& group : Table->Tree())
    for (const auto& type : group.Types) shown.push_back(group.Name + "/" + type.Text);
  EXPECT_EQ(shown, (std::vector<std::string>{"柱/柱", "梁/框架梁", "墙/墙(Q)", "板/板"}));
}

}  // namespace
}  // namespace vpq::test

namespace vpq::test {
namespace {

// A sum window that keeps what it was given.
class TSumWindow : public IVPQSumWindow {
 public:
  // Holds the log by reference, since the table owns the window and the test reads the log.
  explicit TSumWindow(std::vector<std::string>& log) : FLog(log) {}
  void Fill(const TVPQSumLayout& layout) override {
    FLog.push_back("fill " + std::to_string(layout.Cols));
  }
  void ShowAt(std::int32_t left, std::int32_t top) override {
    FLog.push_back("at " + std::to_string(left) + "," + std::to_string(top));
  }

 private:
  std::vector<std::string>& FLog;
};

TEST_F(EntTable, DialogCommandsKeepOrRestoreTheirSettings) {
  std::vector<std::string> log;
  bool accept = true;
  // Writes its settings before it returns, even when the answer is a refusal. The table therefore
  // has to restore the old parameters itself when accept is false.
  Hooks.EditQtyFilter = [&](results::TVPQQtyDiffFilterParams& params, const std::string& name) {
    log.push_back("filter " + name + " kind " + std::to_string(params.FilterKind));
    params.Active = true;
    params.DiffLevel = 2;
    params.DiffValue = 1.5;  // |体积 difference| > 1.5 at element level
    return accept;
  };
  Hooks.EditMemo = [&](std::string& text) {
    text += "（复核）";
    return true;
  };
  Hooks.ExportToExcel = [&](const std::string& caption, const std::string& file) {
    log.push_back(caption + " " + file);
  };
  Hooks.SumWindow = [&] { return std::make_unique<TSumWindow>(log); };
  Make();
  Table->ChangeToEntType("墙");

  // The filter buttons of the filter row open the filter on the current quantity.
  Table->ShowQtyFilter(0);
  // The dialog needs a quantity to work on, and there is none until a cell in one of its columns
  // has the focus.
  EXPECT_TRUE(log.empty());  // no current quantity yet
  Grid.FocusCell(kTJ + 2, kQ1, grids::TMoveReason::mrMouse);
  EXPECT_EQ(Table->QueryEditStyle(kTJ + 2, 2), grids::TEditStyle::esButton);
  // The button of the amplitude column opens the filter as kind 1, although the focus is on the
  // difference column. The quantity is stored by its first column, 4.
  Table->EditButtonClick(kTJ + 3, 2);
  EXPECT_EQ(log.back(), "filter 体积 kind 1");
  const auto& diff = *Table->GetFilterParams()->QtyDiff;
  EXPECT_TRUE(diff.Active);
  EXPECT_EQ(diff.QtyColumn, kTJ);
  EXPECT_EQ(diff.QtyName, "体积");
  // Only Q1 differs by more than 1.5 in 体积.
  EXPECT_EQ(ShownWalls(), (std::vector<std::string>{"Q1"}));
  accept = false;
  // Taken off first, so that the refused dialog that follows starts from an inactive filter and
  // must leave it inactive.
  Table->CancelQtyFilter();
  EXPECT_EQ(ShownWalls(), (std::vector<std::string>{"Q1", "Q2", "Q3"}));
  Table->ShowQtyFilter(0);
  EXPECT_FALSE(Table->GetFilterParams()->QtyDiff->Active);  // cancelled: put back

  // A remark changed only in the memo dialog is still stored.
  Grid.FocusCell(kRemark, kQ1, grids::TMoveReason::mrMouse);
  ASSERT_TRUE(Grid.ShowEditor());
  Table->EditButtonClick(kRemark, kQ1);
  // The dialog changes the text without any typing in the editor, which therefore does not count
  // as modified. Closing it must store the remark all the same.
  EXPECT_FALSE(Grid.EditorModified());
  ASSERT_TRUE(Grid.HideEditor());
  EXPECT_EQ(Cell(kRemark, kQ1), "（复核）");

  Table->ExportToExcel();
  EXPECT_EQ(log.back(), "分量差异表-墙 楼");

  Select({kQ1, kQ2});
  Table->ShowSumOfSelected(600, 10);
  // The window is filled before it is placed, so the position is the last entry in the log.
  EXPECT_EQ(log.back(), "at 600,10");
  ASSERT_NE(Table->SumWindow(), nullptr);
  EXPECT_FALSE(Table->SumWindow()->Entries().empty());
  // Freeing the row cache also drops the sum window.
  Table->FreeRowCache();
  EXPECT_EQ(Table->SumWindow(), nullptr);
}

}  // namespace
}  // namespace vpq::test

namespace vpq::test {
namespace {

TEST_F(EntTable, AFailedRebuildIsShownAndLeavesAnEmptyGrid) {
  Make();
  Table->ChangeToEntType("墙");
  // From here on every build fails. The header click that follows asks for a sort and with it a
  // rebuild.
  FailBuild = true;
  Grid.FocusCell(kTJ + 2, 1, grids::TMoveReason::mrMouse);
  // The click still counts as handled: the error ends in a dialog and does not leave MouseDown as
  // an exception.
  EXPECT_TRUE(Table->MouseDown(grids::TMouseButton::mbLeft, 0, 0, 0, kTJ + 2, 1));
  EXPECT_EQ(Dialogs->Texts(), (std::vector<std::string>{"构件汇总表数据构造出错"}));
  EXPECT_EQ(Grid.RowCount(), 2);
  EXPECT_EQ(Table->QueryCellValue(1, 0), "");
  // Updates begun on the grid must be ended on the failing path too, or the grid would stay
  // locked.
  EXPECT_EQ(Grid.UpdateCount(), 0);
  FailBuild = false;
  // With builds working again, cancelling the sort rebuilds the table, and all 12 rows are back
  // without choosing the type anew.
  Table->CancelSort();
  EXPECT_EQ(Grid.RowCount(), 12);
}

}  // namespace
}  // namespace vpq::test
