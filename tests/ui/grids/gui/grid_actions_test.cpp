// Grid actions on the database grid widget under Xvfb: states that follow expressions and the
// current row, the copy action with and without a clipboard rule, the paste action with text,
// and the field values a paste sets.

#include "ui/grids/gui/grid_actions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "engine/record_list.h"
#include "platform/zeb_exception.h"
#include "ui/grids/db_grid_rows_fixture.h"
#include "ui/grids/gui/db_grid.h"
#include "ui/grids/gui/demo_source.h"

namespace grids {
namespace {

using namespace rowtest;

// One master band with a total row, shown by the widget.
struct TActionFixture : TTwoViewFixture {
  // Members are built in the order they are declared, and Qt needs its application before the
  // first widget, so this has to stay above Grid.
  QApplication& Application = test::App();
  TZEBDBGrid Grid{nullptr, "dgMain"};

  // The base part is built before Grid and destroyed after it, so the data source outlasts the
  // widget that shows it.
  TActionFixture() : TTwoViewFixture(false) {
    Grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
    Grid.GridSetting().SetPersistentValue(
        LayoutText({{{}, {{"'合计'", "=grid.sum(Qty)"}}, 0, true}}, true));
    Grid.SetDataSource(Ds);
    Grid.SetActive(true);
    Grid.resize(300, 200);
    Grid.show();
  }
  // Grid rows: 0 title, 1 filter, 2 M1, 3 M2, 4 total.
  void Select(TSelectionKind kind, int row) {
    TSelections& selections = Grid.InnerGrid().Selections();
    selections.Clear();
    // The rectangle covers columns 0 and 1 of a single row. With the list cleared first, this is
    // the one selection the action finds.
    selections.Add({kind, {0, row, 1, row}});
    // A selection alone doesn't choose the record: focusing the row does, since the data source
    // follows the grid's current row.
    Grid.InnerGrid().FocusCell(0, row, TMoveReason::mrProgram);
  }
};

// The state is recomputed by UpdateState, which the test calls after each change of row or
// property before it reads the action.
TEST(GridActions, EnableExprFollowsTheCurrentRecordAndTotalRowsDisable) {
  TActionFixture f;
  TZEBGridAction action(nullptr, "acTest");
  action.SetGrid(&f.Grid);
  action.SetEnableExpr("Qty > 150");
  // Moving the grid's current row moves the data source's record.
  f.Grid.InnerGrid().FocusCell(0, 2, TMoveReason::mrProgram);
  // Two rows stand above the data, so grid row 2 is record 0. Its Qty is 100, which fails the
  // expression; record 1 passes it.
  EXPECT_EQ(f.Ds->GetCurrentIndex(), 0);
  action.UpdateState();
  EXPECT_FALSE(action.isEnabled());
  f.Grid.InnerGrid().FocusCell(0, 3, TMoveReason::mrProgram);
  EXPECT_EQ(f.Ds->GetCurrentIndex(), 1);
  action.UpdateState();
  EXPECT_TRUE(action.isEnabled());
  // On the total row: disabled unless EnabledAtTotalRow, hidden only without VisibleAtTotalRow.
  action.SetEnableExpr("");
  f.Grid.InnerGrid().FocusCell(0, 4, TMoveReason::mrProgram);
  // The total row belongs to no record, which the data source reports as -1.
  EXPECT_EQ(f.Ds->GetCurrentIndex(), -1);
  action.UpdateState();
  EXPECT_FALSE(action.isEnabled());
  EXPECT_TRUE(action.isVisible());
  action.SetEnabledAtTotalRow(true);
  action.UpdateState();
  EXPECT_TRUE(action.isEnabled());
  // The action is still enabled on total rows here, so hiding it shows that visibility has its own
  // switch.
  action.SetVisibleAtTotalRow(false);
  action.UpdateState();
  EXPECT_FALSE(action.isVisible());
}

// The kind of selection picks the route: a range goes out as plain text, whole rows go through the
// clipboard rule. The same action with the same unusable rule is therefore enabled for one and
// disabled for the other.
TEST(GridActions, CopyActionCopiesARangeAsTextAndNeedsItsRuleForWholeRows) {
  TActionFixture f;
  TZEBGridCopyAction copy(nullptr, "acCopy");
  copy.SetGrid(&f.Grid);
  copy.SetPersistentValue("x_missing_rule.CRF");
  f.Select(TSelectionKind::skRange, 2);
  copy.UpdateState();
  EXPECT_TRUE(copy.isEnabled());  // no rule needed for text
  copy.trigger();
  // Cells of one row are joined by a tab, with no line break after the last.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "M1\t100");

  f.Select(TSelectionKind::skRow, 3);
  copy.UpdateState();
  EXPECT_FALSE(copy.isEnabled());  // checking reports nothing
  // ExecuteTarget is called directly so that the error reaches MessageOf. UpdateState met the same
  // bad setting and merely disabled the action.
  EXPECT_EQ(MessageOf([&] { copy.ExecuteTarget(); }),
            "[acCopy]属性设置错误，文件[x_missing_rule.CRF]不存在");
  copy.SetPersistentValue("");
  EXPECT_EQ(MessageOf([&] { copy.ExecuteTarget(); }), "[acCopy]属性设置错误，未指定文件名");
}

TEST(GridActions, TextOnTheClipboardPastesIntoCells) {
  TActionFixture f;
  TZEBGridPasteAction paste(nullptr, "acPaste");
  paste.SetGrid(&f.Grid);
  bool rulePasteAsked = false;
  // The handler leaves a mark if the rule-based paste is consulted. It has to stay unmarked, since
  // plain text is meant to take the other route.
  paste.PasteOperator().OnCanPaste = [&](int, bool&) { rulePasteAsked = true; };
  QApplication::clipboard()->setText("N1");
  f.Select(TSelectionKind::skRange, 2);
  paste.UpdateState();
  EXPECT_TRUE(paste.isEnabled());
  paste.trigger();
  EXPECT_EQ(f.Master->Item(0)->GetAsString("Name"), "N1");
  // The text overwrites the selected cell; the record count stays at 2 because no record is
  // inserted.
  EXPECT_EQ(f.Master->Count(), 2);
  EXPECT_FALSE(rulePasteAsked);
}

TEST(GridActions, FieldValuesSetTheRecordOrSayWhatIsWrong) {
  TActionFixture f;
  TZEBGridPasteAction paste(nullptr, "acPaste");
  paste.SetGrid(&f.Grid);
  // Record 1 is made current while the values are applied to record 0, which shows that the record
  // passed in is the one changed.
  f.Ds->SetCurrentIndex(1);
  struct TCase {
    const char* Field;
    const char* Value;
    const char* Message;  // empty: applied
  } cases[] = {
      {"Qty", "1 + 2", ""},
      {"Nope", "1", "[acPaste.FieldValues]中字段名[Nope]非法"},
      {"Qty", "  ", "[acPaste.FieldValues]中字段名[Qty]对应的字段值为空"},
      {"Qty", "@", "[acPaste.FieldValues]中字段名[Qty]对应的字段值[@]无法解析"},
  };
  // The list is cleared on each pass, so a case is judged by its own pair and not by one left from
  // the case before.
  for (const TCase& c : cases) {
    paste.FieldValues().Clear();
    paste.FieldValues().Add(c.Field, c.Value);
    auto record = f.Master->Item(0);
    const std::string message = MessageOf([&] { paste.ApplyFieldValues(*record); });
    if (*c.Message) {
      EXPECT_EQ(message, c.Message) << c.Value;
    } else {
      EXPECT_EQ(message, "(nothing raised)");
      // The value is an expression, not a literal: "1 + 2" is evaluated and Qty becomes 3.
      EXPECT_DOUBLE_EQ(record->GetAsFloat("Qty"), 3);
    }
  }
  // The last case is still in the list after the loop, so attribute 1 of entry 0 is its value
  // text.
  EXPECT_EQ(paste.FieldValues().GetAttr(1, 0), "@");
  EXPECT_EQ(paste.FieldValues().GetAttr(2, 0), "");
}

// Both actions write into one list, so the final comparison checks the order of events across copy
// and paste as well as the action each event names.
TEST(GridActions, WholeRowsCopyAndPasteUnderARuleAndTheOperatorsEventsNameTheAction) {
  TActionFixture f;
  QApplication::clipboard()->clear();  // the grid's own text paste reads the system's
  // Rule data travels through this in-memory clipboard, which both actions are given. It is
  // declared before them and so outlives them.
  TZEBMemoryClipboard clipboard;
  TZEBClipbrdRule rule;
  rule.Tables().GetItem(0)->DatabaseName = "DB";
  rule.Tables().GetItem(0)->TableName = "Master";
  TZEBGridCopyAction copy(nullptr, "acCopy", &clipboard);
  copy.SetGrid(&f.Grid);
  copy.SetPersistentStyle(TPersistentStyle::psFromDFM);
  // With this style the property holds the text of the rule itself, where the earlier copy test
  // gave the name of a file.
  copy.SetPersistentValue(rule.SaveToText());
  std::vector<std::string> heard;
  copy.OnCanCopy = [&](TZEBGridCopyAction& sender, const std::vector<int>& rows, TZEBClipbrdRule&,
                       bool&) {
    heard.push_back(sender.Name() + " can copy " + std::to_string(rows.size()));
  };
  copy.OnBeforeCopyToClipbrd = [&](TZEBGridCopyAction& sender, TZEBClipbrdRule&,
                                   const std::shared_ptr<zeb::IZEBModel>&) {
    heard.push_back(sender.Name() + " before copy");
  };
  f.Select(TSelectionKind::skRow, 2);
  copy.UpdateState();
  ASSERT_TRUE(copy.isEnabled());
  copy.trigger();

  TZEBGridPasteAction paste(nullptr, "acPaste", &clipboard);
  paste.SetGrid(&f.Grid);
  // Applied to the pasted record, so the copy of M1 gets Qty 7 and can be told from the original,
  // which has 100.
  paste.FieldValues().Add("Qty", "7");
  // The handlers just note the call and leave the reference arguments alone, so the actions go on
  // with their own answers.
  paste.OnCanPaste = [&](TZEBGridPasteAction& sender, int, bool&) {
    heard.push_back(sender.Name() + " can paste");
  };
  paste.OnClipbrdBeforeInsert = [&](TZEBGridPasteAction& sender, TZEBClipbrdRule&,
                                    const std::shared_ptr<zeb::IZEBRecord>& record,
                                    const zeb::TZEBDataTransferContext&, int&, bool&) {
    heard.push_back(sender.Name() + " before insert " + record->GetAsString("Name"));
  };
  paste.OnClipbrdAfterInsert = [&](TZEBGridPasteAction& sender, TZEBClipbrdRule&,
                                   const std::shared_ptr<zeb::IZEBRecord>& record,
                                   const zeb::TZEBDataTransferContext&) {
    heard.push_back(sender.Name() + " after insert " + record->GetAsString("Name"));
  };
  f.Grid.InnerGrid().FocusCell(0, 3, TMoveReason::mrProgram);
  paste.UpdateState();
  ASSERT_TRUE(paste.isEnabled());
  paste.trigger();
  // Two records and one pasted copy make 3. The query below finds the copy alone, because the
  // original M1 doesn't have Qty 7.
  EXPECT_EQ(f.Master->Count(), 3);
  EXPECT_EQ(f.Master->Select("Name = 'M1' and Qty = 7")->Count(), 1);
  // Each action went through both UpdateState and trigger, yet its permission event is expected
  // once, not twice.
  EXPECT_EQ(heard, (std::vector<std::string>{"acCopy can copy 1", "acCopy before copy",
                                             "acPaste can paste", "acPaste before insert M1",
                                             "acPaste after insert M1"}));
}

// Rows selected by clicks on the fixed name column (Shift stretches) are whole rows for the
// copy action: it copies them through its rule, not as text.
TEST(GridActions, RowsClickedInTheFixedColumnCopyAsWholeRowsThroughTheRule) {
  TTwoViewFixture data(false);
  QApplication& application = test::App();
  (void)application;
  QApplication::clipboard()->clear();
  TZEBDBGrid grid(nullptr, "dgMain");
  grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
  grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
  // The layout is opened by hand so that the fixed column can be set before the grid gets its data
  // and is activated.
  grid.GridSetting().Open();
  grid.GridSetting().Layout().SetFixedCols(1);
  grid.SetDataSource(data.Ds);
  grid.SetActive(true);
  grid.resize(300, 160);
  grid.show();
  // The clicks below use cell positions, which mean little until the window is on screen, so the
  // test stops here if it never appears.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  TZEBMemoryClipboard clipboard;
  TZEBClipbrdRule rule;
  rule.Tables().GetItem(0)->DatabaseName = "DB";
  rule.Tables().GetItem(0)->TableName = "Master";
  TZEBGridCopyAction copy(nullptr, "acCopy", &clipboard);
  copy.SetGrid(&grid);
  copy.SetPersistentStyle(TPersistentStyle::psFromDFM);
  copy.SetPersistentValue(rule.SaveToText());
  std::vector<int> copied;
  copy.OnCanCopy = [&](TZEBGridCopyAction&, const std::vector<int>& rows, TZEBClipbrdRule&, bool&) {
    copied = rows;
  };
  TMirokViewGrid& inner = grid.InnerGrid();
  // Rows: 0 title, 1 filter, 2 M1, 3 M2.
  QTest::mouseClick(inner.viewport(), Qt::LeftButton, {}, inner.CellRect(0, 2).center());
  // The plain click starts the selection at M1, and the click with Shift stretches it to M2.
  QTest::mouseClick(inner.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    inner.CellRect(0, 3).center());
  copy.UpdateState();
  ASSERT_TRUE(copy.isEnabled());
  copy.trigger();
  // The handler gets record indexes, not grid rows: rows 2 and 3 less the two rows above the data
  // are 0 and 1.
  EXPECT_EQ(copied, (std::vector<int>{0, 1}));
  EXPECT_GT(clipboard.DataSize(clipboard.RegisterFormat(rule.FormatName())), 0u);
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());  // not copied as text
}

// The provider notes who sent each command, which lets the test tell a paste logged under the
// action from one left pending in the model.
TEST(GridActions, APasteIsLoggedAsOneCommandOfTheAction) {
  TLoggedFixture data;
  QApplication& application = test::App();
  (void)application;
  QApplication::clipboard()->clear();
  TZEBDBGrid grid(nullptr, "dgMain");
  grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
  grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText({{}}, true));
  grid.SetDataSource(data.Ds);
  grid.SetActive(true);
  TZEBMemoryClipboard clipboard;
  TZEBClipbrdRule rule;
  rule.Tables().GetItem(0)->DatabaseName = "DB";
  rule.Tables().GetItem(0)->TableName = "Master";
  TZEBGridCopyAction copy(nullptr, "acCopy", &clipboard);
  copy.SetGrid(&grid);
  copy.SetPersistentStyle(TPersistentStyle::psFromDFM);
  copy.SetPersistentValue(rule.SaveToText());
  grid.InnerGrid().Selections().Clear();
  grid.InnerGrid().Selections().Add({TSelectionKind::skRow, {0, 2, 1, 2}});
  grid.InnerGrid().FocusCell(0, 2, TMoveReason::mrProgram);
  copy.trigger();
  TZEBGridPasteAction paste(nullptr, "acPaste", &clipboard);
  paste.SetGrid(&grid);
  paste.trigger();
  EXPECT_EQ(data.Master->Count(), 3);
  // The list holds the paste action alone: the copy before it logged no command, and the whole
  // paste counts as one.
  EXPECT_EQ(data.Provider->Senders, (std::vector<void*>{&paste}));
  // Without AutoFetchCommand the command stays with the model.
  paste.SetAutoFetchCommand(false);
  paste.trigger();
  // The second paste needs no new copy, as the clipboard keeps its data after the first. The
  // record is added, but the sender list stays at one entry and the change remains pending in the
  // model.
  EXPECT_EQ(data.Master->Count(), 4);
  EXPECT_EQ(data.Provider->Senders.size(), 1u);
  EXPECT_TRUE(data.Model->HasPendingChanges());
}

// Hears the component messages the grid sends.
class TListeningAction : public TZEBGridAction {
 public:
  using TZEBGridAction::TZEBGridAction;
  // The value is noted first and the call then passed on, so the base class still handles the
  // message as it would for an ordinary action.
  void ComponentNotify(int code, int value) override {
    Values.push_back(value);
    EXPECT_EQ(code, zeb::kZEBComponentMessage);
    TZEBGridAction::ComponentNotify(code, value);
  }
  std::vector<int> Values;
};

// Covers both orders of destruction: an action that goes before its grid, and a grid that goes
// before its action.
TEST(GridActions, TheGridTellsItsActionsWhenItGoesAway) {
  TTwoViewFixture data(false);
  QApplication& application = test::App();
  (void)application;
  // Held by pointer so the grid can be destroyed while the action is alive. As plain locals the
  // action, declared later, would go first.
  auto grid = std::make_unique<TZEBDBGrid>(nullptr, "dgMain");
  TListeningAction kept(nullptr, "acKept");
  {
    TListeningAction gone(nullptr, "acGone");
    kept.SetGrid(grid.get());
    gone.SetGrid(grid.get());
    EXPECT_EQ(grid->ActionCount(), 2);
  }
  EXPECT_EQ(grid->ActionCount(), 1);  // a freed action leaves the list
  grid.reset();
  // Exactly one message is expected, for the grid's own end; the departure of the other action
  // isn't announced to this one.
  EXPECT_EQ(kept.Values, (std::vector<int>{zeb::kNotifyDestroying}));
  // The action outlives the grid here, so a pointer still kept would dangle.
  EXPECT_EQ(kept.Grid(), nullptr);
}

}  // namespace
}  // namespace grids
