// The query dialog of a database grid's filter cell, driven through the grid widget under
// Xvfb: the grid is laid out from a hand-written settings file with a filter row, conditions
// are typed into the filter cells and built in the dialog its button opens.

#include "query/gui/grid_query_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "base/date_time.h"
#include "base/dialogs.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/data_components.h"
#include "platform/data_source_expr.h"
#include "platform/engine_loader.h"
#include "query/yol_grid_query_cond.h"
#include "shared/fixtures_dir.h"
#include "ui/grids/db_grid_filter.h"
#include "ui/grids/gui/db_grid.h"
#include "ui/grids/gui/view_grid.h"

namespace query::gui {
namespace {

using Strings = std::vector<std::string>;

// Qt allows one application object per process, so an existing one is reused and a new one is kept
// for all later fixtures. QApplication refers to argc and argv for as long as it lives, which is
// why they are static too.
QApplication& QueryFormApp() {
  static int argc = 1;
  static char name[] = "test_query_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance()
                                 ? static_cast<QApplication*>(QApplication::instance())
                                 : new QApplication(argc, argv);
  return *app;
}

// A check box or radio button takes a click on its mark or its text, not beside them.
void ClickIndicator(QWidget* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// Reads the file byte for byte. A file that cannot be opened gives an empty string rather than an
// error, so a wrong fixtures folder shows up later, as a grid without its layout.
std::string QueryFormFixture(const char* name) {
  std::ifstream file(ZebFixturesDir() + "/gsf/" + name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The table Item with a column of each kind the dialog has a page for, in a grid laid out
// from the fixture settings file; conditions and the dialog installed as the program does.
struct TQueryFormFixture {
  // Declared first so that the application exists before any other member can create a widget.
  QApplication& Application = QueryFormApp();
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Item;
  std::unique_ptr<zeb::TZEBForm> Form;
  zeb::TZEBDBDataSource* Ds = nullptr;
  // Declared last, so the grid is destroyed before the data objects it shows even if the
  // destructor body did not reset it.
  std::unique_ptr<grids::TZEBDBGrid> Grid;

  TQueryFormFixture() {
    using zeb::TZEBDataType;
    using zeb::TZEBFieldKind;
    // The condition and dialog hooks are shared by all grids of the process, not held by this one;
    // the destructor has to take them out again.
    grids::SetGridQueryCondition(std::make_shared<TYOLGridQueryCondition>());
    grids::SetGridQueryDialog([](grids::TZEBCustomFieldSetting& column,
                                 std::shared_ptr<zeb::IZEBTable> source, std::string& display,
                                 std::string& text) {
      return TZEBDBGridQueryForm::Execute(column, std::move(source), display, text, false);
    });
    zeb::ZEBDataExprs::SetExpressionEngine(
        zeb::ZEBEngineUtils::GetEngine("")->GetExpressionEngine());
    Model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
    Item = Model->CreateDatabase("DB")->CreateTable("Item");
    auto& fields = Item->Schema()->Fields();
    fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
    fields.Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
    fields.Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtInteger);
    auto kind = fields.Add(TZEBFieldKind::fkEnum, "Kind", TZEBDataType::dtInteger);
    zeb::TZEBFieldSchemaProps props = kind->Props();
    // One name per line, and the position of a name is its stored value: Z is 0, A is 1, X is 2, B
    // is 3. The names are out of alphabetical order, so a list that sorted them would fail the
    // item checks below.
    props.EnumText = "Z\nA\nX\nB";
    kind->SetProps(props);
    fields.Add(TZEBFieldKind::fkNormalData, "Done", TZEBDataType::dtBoolean);
    fields.Add(TZEBFieldKind::fkNormalData, "Day", TZEBDataType::dtDateTime);
    auto grade = fields.Add(TZEBFieldKind::fkNormalData, "Grade", TZEBDataType::dtShortString);
    props = grade->Props();
    props.LookupKind = 2;
    // The items are separated by carriage returns. The one with an apostrophe is there to test
    // quoting in the condition text.
    props.LookupList = "甲\rO'Neil\r丙";
    grade->SetProps(props);
    Model->SetState(zeb::TZEBState::Load);
    struct TRow {
      int Id;
      const char* Name;
      int Qty, Kind;
      bool Done;
      int Month;
      const char* Grade;
    };
    // The values differ from row to row so that each condition leaves a recognisable set of names:
    // Qty is 5, 12 and 20, Kind is A, B and X, Day is the 5th of January, February and March, and
    // only the second row has Done false.
    for (const TRow& row :
         {TRow{1, "梁", 5, 1, true, 1, "甲"}, TRow{2, "柱", 12, 3, false, 2, "O'Neil"},
          TRow{3, "板", 20, 2, false, 3, "丙"}}) {
      auto record = Item->NewRecord();
      record->SetID(row.Id);
      // The values are set on the record that Append returns, which replaces the one NewRecord
      // gave.
      record = Item->Append(record);
      record->SetAsString("Name", row.Name);
      record->SetAsInteger("Qty", row.Qty);
      record->SetAsInteger("Kind", row.Kind);
      record->SetAsBoolean("Done", row.Done);
      record->SetAsDateTime("Day", base::EncodeDate(2011, row.Month, 5));
      record->SetAsString("Grade", row.Grade);
    }
    Model->SetState(zeb::TZEBState::Ready);
    Form = std::make_unique<zeb::TZEBForm>(nullptr, "frmQuery");
    auto* proxy = new zeb::TZEBViewProxy(Form.get(), "pxItem");
    // Data reaches the grid through a chain: the table's view, the proxy, the data source's
    // provider, and at the end SetDataSource on the grid.
    proxy->SetView(Item->View(""));
    Ds = new zeb::TZEBDBDataSource(Form.get(), "dsItem");
    Ds->Providers().Add()->SetView(proxy);
    Grid = std::make_unique<grids::TZEBDBGrid>(nullptr, "dgItem");
    Grid->GridSetting().SetPersistentStyle(grids::TPersistentStyle::psFromDFM);
    // The tests rely on the layout in this file. They address the columns by index, as 0 Name, 1
    // Qty, 2 Kind, 3 Done, 4 Day and 5 Grade, with the filter cells in row 1 and the data from row
    // 2 on.
    Grid->GridSetting().SetPersistentValue(QueryFormFixture("query_filter.GSF"));
    Grid->SetDataSource(Ds);
    Grid->SetActive(true);
    Grid->resize(460, 200);
    Grid->show();
  }
  ~TQueryFormFixture() {
    // The grid goes first, while the hooks it may call are still installed.
    Grid.reset();
    grids::SetGridQueryDialog(nullptr);
    grids::SetGridQueryCondition(nullptr);
  }

  // The names the grid shows, one per data row.
  Strings Names() {
    Strings names;
    // Starts at 2 to skip the rows above the data, the filter row being row 1. Filtered-out
    // records have no row, so the result shows the effect of the conditions.
    for (int r = 2; r < Grid->InnerGrid().RowCount(); ++r)
      names.push_back(Grid->DBGrid().QueryCellValue(0, r));
    return names;
  }
  // Puts the filter cell of the column into edit mode and returns its line edit, or null if the
  // cell does not open an editor. Callers must check the result.
  QLineEdit* OpenFilterEditor(int col) {
    grids::TMirokViewGrid& inner = Grid->InnerGrid();
    inner.FocusCell(col, 1, grids::TMoveReason::mrProgram);
    inner.setFocus();
    if (!inner.ShowEditor() || !inner.Editor()) return nullptr;
    return inner.Editor()->findChild<QLineEdit*>();
  }
  void Type(int col, const char* text) {
    QLineEdit* editor = OpenFilterEditor(col);
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    // Tells ASCII from other text by comparing bytes: "@ > 10" is the same in Latin-1 and UTF-8
    // and is typed key by key, while 柱 has three UTF-8 bytes that toLatin1 cannot reproduce, so it
    // is inserted whole.
    const QString typed = QString::fromUtf8(text);
    // The old text is selected at this point, so Delete empties the cell and Return then removes
    // its condition.
    if (typed.isEmpty())
      QTest::keyClick(editor, Qt::Key_Delete);
    else if (typed.toLatin1() == QByteArray(text))
      QTest::keyClicks(editor, typed);
    else
      editor->insert(typed);  // the test's key clicks know ASCII only, as an input method
                              // hands over the Chinese text at once
    QTest::keyClick(editor, Qt::Key_Return);
  }
  // Clicks the filter cell's button; drive runs on the dialog once it shows. The editor
  // then holds the condition, and Return applies it (Escape leaves the cell as it was).
  void ClickButton(int col, const std::function<void(TZEBDBGridQueryForm&)>& drive,
                   Qt::Key finish = Qt::Key_Return) {
    QLineEdit* editor = OpenFilterEditor(col);
    ASSERT_NE(editor, nullptr);
    auto* button = Grid->InnerGrid().Editor()->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    // Set by the poll below once the dialog is found, so a button that opens nothing fails the
    // test instead of passing without a single check.
    bool driven = false;
    std::function<void()> poll;
    // The mouse click does not return while the modal dialog is open, so the dialog has to be
    // driven from a timer that fires inside its event loop. The poll tries again every 10 ms until
    // the active modal widget is the query form. The drive function must close the dialog, or the
    // click never comes back.
    poll = [&] {
      auto* form = qobject_cast<TZEBDBGridQueryForm*>(QApplication::activeModalWidget());
      if (!form) {
        QTimer::singleShot(10, poll);
        return;
      }
      driven = true;
      // Waits for the window to be on screen, since the clicks made by drive need widgets that are
      // laid out.
      EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
      drive(*form);
    };
    // Has to be started before the click, because nothing after the click runs until the dialog
    // has closed.
    QTimer::singleShot(0, poll);
    // The editor was just made: let it be laid out before its button is clicked.
    QTest::qWait(20);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(driven);
    // The key is sent only if the cell is still being edited after the dialog closes. The line
    // edit is looked up anew rather than taken from the pointer fetched before the dialog ran.
    if (Grid->InnerGrid().EditorMode())
      QTest::keyClick(Grid->InnerGrid().Editor()->findChild<QLineEdit*>(), finish);
  }
  // Gives the condition the filter has stored, which differs from the text in an open editor until
  // that text is applied.
  std::string Condition(int col) { return Grid->DBGrid().FilterSource()->GetConditionText(col); }
};

TEST(GridQueryForm, TypedConditionsFilterAndRefusedOnesAreNotStored) {
  TQueryFormFixture f;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.Grid.get()));
  EXPECT_EQ(f.Names(), (Strings{"梁", "柱", "板"}));
  // Stands in for the message box and records its text, so the refusal can be checked without a
  // window waiting for an answer. It is removed right after the one entry that needs it.
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  f.Type(1, "12a");
  base::SetDialogService(nullptr);
  EXPECT_EQ(dialogs->Texts(), (Strings{"查询条件非法，[12a]不是合法的整数"}));
  EXPECT_EQ(f.Condition(1), "");
  EXPECT_EQ(f.Names(), (Strings{"梁", "柱", "板"}));
  // Closes the editor that was refused, so the next condition starts from a fresh one.
  f.Grid->InnerGrid().HideEditor();
  // In a condition @ stands for the value of the cell: 12 and 20 are greater than 10, 5 is not.
  f.Type(1, "@ > 10");
  EXPECT_EQ(f.Names(), (Strings{"柱", "板"}));
  f.Type(0, "柱");
  EXPECT_EQ(f.Names(), (Strings{"柱"}));
  // Each column keeps its own condition. Emptying Name leaves @ > 10 on Qty in force, so both
  // cells must be cleared to see all rows again.
  f.Type(0, "");
  f.Type(1, "");
  EXPECT_EQ(f.Names(), (Strings{"梁", "柱", "板"}));
}

TEST(GridQueryForm, TheButtonOpensThePageOfTheColumnFilledFromTheCell) {
  TQueryFormFixture f;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.Grid.get()));
  // Enumeration: the cell's condition checks A; B is checked too and OK filters.
  f.Type(2, "A");
  EXPECT_EQ(f.Names(), (Strings{"梁"}));
  f.ClickButton(2, [](TZEBDBGridQueryForm& form) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("查询条件设置"));
    auto* pages = form.findChild<QStackedWidget*>("wpQuery");
    EXPECT_EQ(pages->currentWidget()->objectName(), "tsEnum");
    auto* list = form.findChild<QListWidget*>("EnumEditor");
    ASSERT_EQ(list->count(), 4);
    // Item positions equal the enumeration values, so item 1 is A and item 3 is B.
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);
    list->item(3)->setCheckState(Qt::Checked);
    // Saves a picture of the dialog if the variable names a file; without it the test runs the
    // same.
    if (const char* path = std::getenv("ZEB_QUERY_FORM_SCREENSHOT"))
      form.grab().save(QString::fromUtf8(path));
    QTest::mouseClick(form.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  // The stored condition uses the values 1 and 3, while the cell displays the names A,B. The row
  // with Kind 2, which is X, drops out.
  EXPECT_EQ(f.Condition(2), "@ in [1,3]");
  EXPECT_EQ(f.Grid->DBGrid().FilterSource()->GetDisplayText(2), "A,B");
  EXPECT_EQ(f.Names(), (Strings{"梁", "柱"}));
  // Cancel changes nothing.
  f.ClickButton(
      2,
      [](TZEBDBGridQueryForm& form) {
        auto* list = form.findChild<QListWidget*>("EnumEditor");
        // B is checked because the dialog was filled from the stored @ in [1,3].
        EXPECT_EQ(list->item(3)->checkState(), Qt::Checked);
        // If Cancel let this through, A would be lost from the condition and 梁 from the rows.
        list->item(1)->setCheckState(Qt::Unchecked);
        QTest::mouseClick(form.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
      },
      Qt::Key_Escape);
  EXPECT_EQ(f.Condition(2), "@ in [1,3]");
  EXPECT_EQ(f.Names(), (Strings{"梁", "柱"}));

  // Yes/no: 否.
  f.ClickButton(3, [](TZEBDBGridQueryForm& form) {
    EXPECT_EQ(form.findChild<QStackedWidget*>("wpQuery")->currentWidget()->objectName(),
              "tsBoolean");
    // A column without a condition opens on the choice that does not filter.
    EXPECT_TRUE(form.findChild<QRadioButton*>("btnAll")->isChecked());
    ClickIndicator(form.findChild<QRadioButton*>("btnFalse"));
    QTest::mouseClick(form.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  // The Kind condition still applies here; 柱 is the row that passes both, with Kind 3 and Done
  // false.
  EXPECT_EQ(f.Condition(3), "not (@)");
  EXPECT_EQ(f.Names(), (Strings{"柱"}));
  f.Type(3, "");
  f.Type(2, "");

  // Dates: only the end date.
  f.ClickButton(4, [](TZEBDBGridQueryForm& form) {
    EXPECT_EQ(form.findChild<QStackedWidget*>("wpQuery")->currentWidget()->objectName(),
              "tsDatetime");
    auto* start = form.findChild<QCheckBox*>("ckStartDate");
    auto* end = form.findChild<QCheckBox*>("ckEndDate");
    EXPECT_FALSE(start->isChecked());
    EXPECT_FALSE(end->isChecked());
    // The date field can be used only while its check box is ticked, as the check after the click
    // confirms.
    EXPECT_FALSE(form.findChild<QDateEdit*>("dtpEndDate")->isEnabled());
    ClickIndicator(end);
    auto* endDate = form.findChild<QDateEdit*>("dtpEndDate");
    EXPECT_TRUE(endDate->isEnabled());
    // The same day as the second row's Day, so 柱 stays only because the end date is included.
    endDate->setDate(QDate(2011, 2, 5));
    if (const char* path = std::getenv("ZEB_QUERY_FORM_DATE_SCREENSHOT"))
      form.grab().save(QString::fromUtf8(path));
    QTest::mouseClick(form.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  // With the start box left unticked the condition has an upper bound and no lower one.
  EXPECT_EQ(f.Condition(4), "@ <= \"2011-02-05\"");
  EXPECT_EQ(f.Names(), (Strings{"梁", "柱"}));
  // Opened again, the range is read back from the cell.
  f.ClickButton(
      4,
      [](TZEBDBGridQueryForm& form) {
        EXPECT_FALSE(form.findChild<QCheckBox*>("ckStartDate")->isChecked());
        EXPECT_TRUE(form.findChild<QCheckBox*>("ckEndDate")->isChecked());
        EXPECT_EQ(form.findChild<QDateEdit*>("dtpEndDate")->date(), QDate(2011, 2, 5));
        QTest::mouseClick(form.findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
      },
      Qt::Key_Escape);
  // Clears the date so that the lookup test starts from all three rows.
  f.Type(4, "");

  // A lookup list: one checked item, quoted.
  f.ClickButton(5, [](TZEBDBGridQueryForm& form) {
    EXPECT_EQ(form.findChild<QStackedWidget*>("wpQuery")->currentWidget()->objectName(),
              "tsLookupList");
    auto* list = form.findChild<QListWidget*>("LookupListEditor");
    ASSERT_EQ(list->count(), 3);
    list->item(1)->setCheckState(Qt::Checked);
    QTest::mouseClick(form.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  // A single checked item gives a plain comparison instead of a list, and the apostrophe is
  // doubled inside the quotes.
  EXPECT_EQ(f.Condition(5), "@ = 'O''Neil'");
  EXPECT_EQ(f.Names(), (Strings{"柱"}));
  f.Type(5, "");

  // Numbers: the editor holds the cell's condition; OK gives its trimmed text.
  f.Type(1, "@ > 1");
  f.ClickButton(1, [](TZEBDBGridQueryForm& form) {
    EXPECT_EQ(form.findChild<QStackedWidget*>("wpQuery")->currentWidget()->objectName(),
              "tsNumeric");
    auto* editor = form.findChild<QPlainTextEdit*>("NumericEditor");
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("@ > 1"));
    // The blanks around the text must not reach the stored condition. The bound equals the Qty of
    // 柱, so >= keeps that row where > would lose it.
    editor->setPlainText(QStringLiteral("  @ >= 12  "));
    QTest::mouseClick(form.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  EXPECT_EQ(f.Condition(1), "@ >= 12");
  EXPECT_EQ(f.Names(), (Strings{"柱", "板"}));
}

}  // namespace
}  // namespace query::gui
