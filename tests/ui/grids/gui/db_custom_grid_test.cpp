// The database grid widget and the three bound controls under Xvfb, driven by keys and
// focus as a user drives them.

#include "ui/grids/gui/db_custom_grid.h"
#include "shared/window_activation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <memory>

#include "base/date_time.h"
#include "base/dialogs.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "platform/zeb_exception.h"
#include "ui/grids/db_grid_fixture.h"
#include "ui/grids/gui/bound_controls.h"
#include "ui/grids/gui/demo_source.h"

namespace grids {
namespace {

using namespace dbtest;
using test::App;

// Sends keys, clicks and focus changes to live widgets, then checks the records, the logged
// commands, the clipboard and the texts shown. The grid tests plug a handler over the fixture's
// cells into a bare grid, lay it out by hand, show it and only then send keys. The control tests
// hang an edit, a memo and a check box on one record source, so handing that source a record fills
// them together, and a write travels back through the control to the record and raises a shared
// count. Refused input goes to an answering dialog service that is installed for one test's
// lifetime.
struct TDialogs {
  std::shared_ptr<base::TAnsweringDialogService> Service =
      std::make_shared<base::TAnsweringDialogService>();
  TDialogs() {
    // Tests declare this object ahead of their grid, so the application exists by the time the
    // first widget is built; Qt cannot construct a widget without it.
    App();
    base::SetDialogService(Service);
  }
  // The service is global, so it is taken out again to keep one test's dialogs from being recorded
  // in the next.
  ~TDialogs() { base::SetDialogService(nullptr); }
};

// The handler of the widget test: the fixture's cells.
class TWidgetHandler : public TZEBDBCustomGridHandler {
 public:
  explicit TWidgetHandler(TSettingFixture& f) : F(f) {}
  // Settings belong to columns, so a row past the last record still gets one; the title row and
  // columns outside 0..cColCount-1 get null.
  TZEBCustomFieldSetting* GetFieldSetting(int col, int row) override {
    return row < 1 || col < 0 || col >= cColCount ? nullptr : F.Field(col);
  }
  // Takes its bounds from GetFieldSetting, so a title cell has no format here either.
  const TZEBCellFormat* GetCellFormat(int col, int row) override {
    TZEBCustomFieldSetting* s = GetFieldSetting(col, row);
    return s ? &s->CellFormat() : nullptr;
  }
  TZEBCustomGridRules* GetRules(int, int row) override {
    return row < 1 ? nullptr : &F.TableSetting->Rules();
  }
  // Grid rows count from 1 below the title and table items from 0: row 3 reads Item(2), and with
  // three records row 4 gives null instead of reaching past the end.
  std::shared_ptr<zeb::IZEBRecord> GetRecord(int, int row) override {
    return row < 1 || row > F.Table->Count() ? nullptr : F.Table->Item(row - 1);
  }
  bool IsTitleRow(int, int row) override { return row == 0; }
  // Held by reference, so the fixture has to outlive the grid that owns this handler; the tests
  // declare it first.
  TSettingFixture& F;
};

// One column a field, the title row and three records; laid out and bound.
TMirokViewGrid& LayOut(TZEBDBCustomGrid& grid) {
  TMirokViewGrid& inner = grid.InnerGrid();
  inner.SetColCount(cColCount);
  // One title row plus three records, which matches the row - 1 step in the handler's GetRecord.
  inner.SetRowCount(4);
  inner.SetFixedRows(1);
  grid.DBCore().SetLayoutReady(true);
  grid.DBCore().SetBound(true);
  return inner;
}

TEST(DBCustomGridWidget, TypingWritesOneLoggedCommandAndCtrlCCopies) {
  TDialogs dialogs;
  TSettingFixture f;
  f.Run();
  f.Rec(1)->SetAsBoolean("Flag", true);
  f.Rec(1)->SetAsString("Code", "G");
  f.Rec(1)->SetAsDateTime("When", *base::ChsStrToDateTime("2024-1-5"));
  for (int r = 1; r <= 3; ++r) f.Rec(r)->Field("Expr")->SetExprText("Qty * 2");
  // Drains the changes made by the setup above, so that the undo count checked later stems from
  // the typing alone.
  f.Model->TakePendingCommand();
  TZEBDBCustomGrid grid([&](TZEBDBCustomGridCore&) { return std::make_unique<TWidgetHandler>(f); });
  // The titles come from a listener of the cell values.
  struct TTitles {
    void Value(TSender, std::int32_t col, std::int32_t row, const TFieldRef&, const TRecordRef&,
               std::string& value, bool& handled) {
      static const char* const names[cColCount] = {"名称", "数量", "日期", "标记", "材料", "公式"};
      if (row == 0) value = names[col];
      // Handled is set for the title row only; data rows fall through to the grid's own value.
      handled = row == 0;
    }
  } titles;
  grid.DBCore().QueryCellValueEvents().SetHandler(GridMethod(&titles, &TTitles::Value));
  grid.SetModelContext(&f.Context);
  TMirokViewGrid& inner = LayOut(grid);
  grid.resize(560, 160);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  std::vector<int> widths(cColCount, 60);
  grid.DistributeColWidths(widths, {0, 5});

  inner.FocusCell(cQty, 2, TMoveReason::mrProgram);
  inner.setFocus();
  ASSERT_TRUE(inner.ShowEditor());
  auto* editor = qobject_cast<QLineEdit*>(inner.Editor());
  ASSERT_NE(editor, nullptr);
  // With the old text selected, the first key replaces it instead of adding to it.
  editor->selectAll();
  QTest::keyClicks(editor, "1,234.5");
  QTest::keyClick(editor, Qt::Key_Return);
  // The thousands separator is accepted on input: "1,234.5" is stored as 1234.5 in the record
  // shown on row 2.
  EXPECT_DOUBLE_EQ(f.Rec(2)->GetAsFloat("Qty"), 1234.5);
  std::vector<std::string> undo;
  // Seven keystrokes and Return make one undo step.
  EXPECT_EQ(f.Log->GetUndoList(10, undo), 1);

  inner.Selections().Clear();
  // Left, top, right, bottom: two columns of the first data row, which the copy joins with a tab.
  inner.Selections().AddRange({cName, 1, cQty, 1});
  QTest::keyClick(&inner, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Item01\t1.5");

  if (const char* path = std::getenv("ZEB_DBGRID_SCREENSHOT"))
    grid.grab().save(QString::fromUtf8(path));
}

// Released keys and typed characters reach their lists; a KeyPress listener may change the
// typed character or swallow it before the grid opens its editor.
TEST(DBCustomGridWidget, KeyUpAndKeyPressListsHearTheKeyboard) {
  TDialogs dialogs;
  TSettingFixture f;
  f.Run();
  TZEBDBCustomGrid grid([&](TZEBDBCustomGridCore&) { return std::make_unique<TWidgetHandler>(f); });
  TMirokViewGrid& inner = LayOut(grid);
  std::vector<std::uint16_t> released;
  std::u16string typed;
  // The listener captures this by reference, so assigning it between two key clicks changes what
  // the next one does.
  char16_t replacement = u'b';
  grid.DBCore().KeyUpEvents().SetHandler(TZEBKeyEvent{
      &grid, [&](TSender, std::uint16_t& key, TShiftState, bool&) { released.push_back(key); }});
  grid.DBCore().KeyPressEvents().SetHandler(
      TZEBKeyPressEvent{&grid, [&](TSender, char16_t& key, bool& handled) {
                          // The character is noted before it is replaced, which is why typed ends
                          // as "xa" and not as the replacements.
                          typed += key;
                          key = replacement;
                          // Set for both keys, so it is the value left in key that decides: 0
                          // stops the editor, 'b' opens it.
                          handled = true;
                        }});
  grid.resize(560, 160);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  inner.FocusCell(cName, 1, TMoveReason::mrProgram);
  inner.setFocus();

  // Swallowed: no editor opens.
  replacement = 0;
  QTest::keyClick(&inner, Qt::Key_X);
  EXPECT_FALSE(inner.EditorMode());
  // Changed: the editor starts with the listener's character.
  replacement = u'b';
  QTest::keyClick(&inner, Qt::Key_A);
  ASSERT_TRUE(inner.EditorMode());
  auto* editor = qobject_cast<QLineEdit*>(inner.Editor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().toStdString(), "b");
  EXPECT_EQ(typed, u"xa");
  // Releases carry key codes, not characters, hence the capitals. X is heard although its
  // character was swallowed, and A although an editor had opened by then.
  EXPECT_EQ(released, (std::vector<std::uint16_t>{'X', 'A'}));
}

// Member order matters. The application is initialised before Form, and Source is destroyed after
// Form, whose destructor deletes the child controls, so the source is still alive while they go.
struct TControls : TModelFixture {
  QApplication& Application = App();
  TZEBRecordDataSource Source;
  QWidget Form;
  TZEBEdit* Edit = new TZEBEdit(&Form);
  TZEBMemo* Memo = new TZEBMemo(&Form);
  TZEBCheckBox* Check = new TZEBCheckBox(&Form);
  QLineEdit* Other = new QLineEdit(&Form);
  // Shared by the three controls; a callback without a command does not count.
  int Logged = 0;

  TControls() {
    auto* layout = new QVBoxLayout(&Form);
    for (QWidget* w : std::initializer_list<QWidget*>{Edit, Memo, Check, Other})
      layout->addWidget(w);
    Edit->SetFieldName("Name");
    Memo->SetFieldName("Note");
    Check->SetFieldName("Flag");
    Check->setText("Flag");
    for (TZEBBoundControl* c : std::initializer_list<TZEBBoundControl*>{Edit, Memo, Check}) {
      c->SetDataSource(&Source);
      c->OnLogCommand = [this](void*, const std::shared_ptr<zeb::IZEBModel>&,
                               const std::shared_ptr<zeb::IZEBCommand>& command) {
        if (command) ++Logged;
      };
    }
    Form.resize(300, 200);
    Form.show();
    // Focus changes need an active window. EXPECT is used because the ASSERT macros cannot be used
    // in a constructor.
    EXPECT_TRUE(::test::ActivateTestWindow(&Form));
  }
};

TEST(BoundControls, StartDisabledAndFollowTheRecord) {
  TControls t;
  EXPECT_FALSE(t.Edit->isEnabled());
  EXPECT_TRUE(t.Edit->isReadOnly());
  EXPECT_FALSE(t.Check->isEnabled());
  t.Source.SetRecord(t.Rec(1));
  EXPECT_TRUE(t.Edit->isEnabled());
  EXPECT_FALSE(t.Edit->isReadOnly());
  EXPECT_EQ(t.Edit->text().toStdString(), "Item01");
  // The engine's own change is followed.
  t.Rec(1)->SetAsString("Name", "改");
  EXPECT_EQ(t.Edit->text().toStdString(), "改");

  // Registration is checked both ways.
  try {
    t.Source.AddControl(&t.Edit->Handler());
    ADD_FAILURE();
  } catch (const zeb::EZEBException& error) {
    EXPECT_EQ(error.Message(), "控件已存在");
    EXPECT_EQ(error.ErrorNumber(), 70);
  }
  // Made for the same edit but never registered, so the source must tell handlers apart by
  // themselves and not by their widget.
  TZEBControlHandler stray(t.Edit);
  try {
    t.Source.RemoveControl(&stray);
    ADD_FAILURE();
  } catch (const zeb::EZEBException& error) {
    EXPECT_EQ(error.Message(), "控件不存在");
    EXPECT_EQ(error.ErrorNumber(), 71);
  }

  // Deleting the record in the engine empties every control.
  t.Table->Delete(*t.Rec(1));
  // The source lets go of the deleted record on its own; the test never calls SetRecord again.
  EXPECT_EQ(t.Source.GetRecord(), nullptr);
  EXPECT_EQ(t.Edit->text().toStdString(), "");
  EXPECT_TRUE(t.Edit->isReadOnly());
  EXPECT_TRUE(t.Memo->isReadOnly());
  EXPECT_FALSE(t.Check->isEnabled());
}

TEST(BoundControls, EditCommitsOnLeavingReturnAndProgrammaticSet) {
  TDialogs dialogs;
  TControls t;
  t.Source.SetRecord(t.Rec(1));
  t.Edit->setFocus();
  // Lets pending focus events arrive before the keys are sent.
  QApplication::processEvents();
  // The old text again writes nothing.
  QTest::keyClick(t.Edit, Qt::Key_Return);
  EXPECT_FALSE(t.Model->HasPendingChanges());
  EXPECT_EQ(t.Logged, 0);

  // Return writes and selects the whole text.
  t.Edit->selectAll();
  QTest::keyClicks(t.Edit, "ja");
  QTest::keyClick(t.Edit, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(t.Rec(1)->GetAsString("Name"), "ja");
  EXPECT_EQ(t.Logged, 1);
  // The selection matters to the next step: typing "yi" replaces "ja", where an unselected text
  // would become "jayi".
  EXPECT_EQ(t.Edit->selectedText().toStdString(), "ja");

  // Leaving writes.
  QTest::keyClicks(t.Edit, "yi");
  t.Other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(t.Rec(1)->GetAsString("Name"), "yi");
  EXPECT_EQ(t.Logged, 2);

  // A text the program sets is written at once.
  t.Edit->setText("丙");
  EXPECT_EQ(t.Rec(1)->GetAsString("Name"), "丙");
  EXPECT_EQ(t.Logged, 3);

  // A refused write brings the last text back.
  t.Edit->SetFieldName("Qty");
  // Field and record change together here, so the edit now shows the second record's quantity, 3,
  // which is the text a refused write must restore.
  t.Source.SetRecord(t.Rec(2));
  EXPECT_EQ(t.Edit->text().toStdString(), "3");
  t.Edit->setText("abc");
  EXPECT_EQ(t.Edit->text().toStdString(), "3");
  EXPECT_EQ(t.Rec(2)->GetAsFloat("Qty"), 3);
  // One dialog for the whole test: "abc" raised it, and the earlier writes raised none.
  EXPECT_EQ(dialogs.Service->Records().size(), 1u);
}

TEST(BoundControls, MemoBreaksLinesAndAnExpressionFieldShowsItsExpressionWhileFocused) {
  TDialogs dialogs;
  TControls t;
  t.Source.SetRecord(t.Rec(1));
  t.Memo->setFocus();
  QApplication::processEvents();
  QTest::keyClicks(t.Memo, "a");
  // In the memo Return breaks the line and does not commit, unlike in the edit.
  QTest::keyClick(t.Memo, Qt::Key_Return);
  QTest::keyClicks(t.Memo, "b");
  // Null and empty both pass, since the point is that nothing is written while the memo keeps the
  // focus.
  EXPECT_TRUE(t.Rec(1)->IsNull("Note") || t.Rec(1)->GetAsString("Note").empty());
  t.Other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(t.Rec(1)->GetAsString("Note"), "a\nb");

  t.Rec(2)->Field("Expr")->SetExprText("Qty * 2");
  t.Edit->SetFieldName("Expr");
  t.Source.SetRecord(t.Rec(2));
  // Without focus the edit shows the result, 3 * 2 = 6; with focus it shows the expression, so
  // that this is what the user edits.
  EXPECT_EQ(t.Edit->text().toStdString(), "6");
  t.Edit->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(t.Edit->text().toStdString(), "Qty * 2");
  t.Other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(t.Edit->text().toStdString(), "6");
}

TEST(BoundControls, CheckBoxGraysNullAndTheGrayingClickWritesTrue) {
  TControls t;
  // Without the third state a null field could not be told from False on screen.
  t.Check->SetAllowGrayed(true);
  t.Source.SetRecord(t.Rec(1));
  EXPECT_EQ(t.Check->checkState(), Qt::PartiallyChecked);
  // Grayed -> checked by the click: the field was null, its inverse is True.
  QTest::mouseClick(t.Check, Qt::LeftButton, {}, QPoint(8, t.Check->height() / 2));
  EXPECT_TRUE(t.Rec(1)->GetAsBoolean("Flag"));
  EXPECT_EQ(t.Check->checkState(), Qt::Checked);
  // Checked -> unchecked -> grayed: the graying click writes True.
  QTest::mouseClick(t.Check, Qt::LeftButton, {}, QPoint(8, t.Check->height() / 2));
  EXPECT_FALSE(t.Rec(1)->GetAsBoolean("Flag"));
  QTest::mouseClick(t.Check, Qt::LeftButton, {}, QPoint(8, t.Check->height() / 2));
  EXPECT_TRUE(t.Rec(1)->GetAsBoolean("Flag"));
  // The click moves the box to gray, but the field then holds True and the box follows the field,
  // so it ends up checked.
  EXPECT_EQ(t.Check->checkState(), Qt::Checked);
  // One command a click: null to True, True to False, False to True.
  EXPECT_EQ(t.Logged, 3);

  if (const char* path = std::getenv("ZEB_CONTROLS_SCREENSHOT"))
    t.Form.grab().save(QString::fromUtf8(path));
}

}  // namespace
}  // namespace grids
