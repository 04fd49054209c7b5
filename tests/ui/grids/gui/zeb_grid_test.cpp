// The bound grid widget on a real engine model with a linker, clicked as a user does: a
// title click sorts and shows the sort mark, an edit made through the engine shows at once,
// and the footer total row shows its sum.

#include "ui/grids/gui/zeb_grid.h"
#include "shared/window_activation.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "framework/gui/modal_run.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/gui/demo_source.h"
#include "ui/grids/gui/memo_dialog.h"
#include "ui/grids/linker_fixture.h"

namespace grids::test {
namespace {

// Row 0 of the bound grid is the title, rows 1 to 3 hold M1, M2 and M3, and row 4 is the total.
// The columns are the order number, Name and Num. Each test gets its own model, setting, linker
// and grid, so edits in one test do not reach the next.
class ZEBGridWidget : public ::testing::Test {
 protected:
  ZEBGridWidget() {
    TZEBTableSetting* table = Setting.TableSettings().Add();
    for (int c = 0; c < 3; ++c) Setting.ColSettings().Add();
    const char* titles[] = {"序号", "名称", "数量"};
    const int widths[] = {48, 160, 100};
    for (int c = 0; c < 3; ++c) {
      Setting.TitleRows().GetItem(0)->GetCell(c)->SetCaption(titles[c]);
      Setting.ColSettings().GetItem(c)->SetWidth(widths[c]);
    }
    table->FieldSettings().GetItem(0)->SetDisplayExpr("=@OrderNo");
    table->FieldSettings().GetItem(1)->SetEditFieldName("Name");
    table->FieldSettings().GetItem(2)->SetEditFieldName("Num");
    TZEBExpandRowFieldSettings* total = table->AddTotalRow();
    total->GetItem(1)->SetValue("合计");
    total->GetItem(2)->SetValue("=grid.sum(Num)");
    Setting.SetAllowSort(true);
    // The values 3, 1, 20 put the ascending order at M2, M1, M3, which differs both from the ID
    // order and from the descending one, so the sort test can tell the three states apart. Their
    // sum is 24.
    M.Model->BeginUpdate();
    M.Master->ByID(1)->SetAsInteger("Num", 3);
    M.Master->ByID(2)->SetAsInteger("Num", 1);
    M.Master->ByID(3)->SetAsInteger("Num", 20);
    M.Model->EndUpdate();
    // The linker is bound once the setting is complete, because binding takes the setting out of
    // its designing state; the grid then reads the rows through the linker.
    Linker.Bind({M.Master->View("")}, &Setting);

    Grid.resize(360, 200);
    Grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Grid));
    Grid.Bind(&Linker);
  }
  // The grid lets go of the linker while the linker, setting and model are still alive; the
  // members then go in reverse order of declaration.
  ~ZEBGridWidget() override { Grid.Clear(); }

  void ClickTitle(int col) {
    TMirokViewGrid& inner = Grid.InnerGrid();
    // The click lands in row 0 of the column. The widths 48 + 160 + 100 = 308 fit the 360 pixels
    // of the window, so the three titles can be hit without scrolling.
    QTest::mouseClick(inner.viewport(), Qt::LeftButton, {}, inner.CellRect(col, 0).center());
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int r = 1; r <= 3; ++r) names.push_back(Grid.GridCore().QueryCellValue(1, r));
    return names;
  }

  // Declared first, because the application object must exist before the grid widget is
  // constructed.
  QApplication& app = App();
  TLinkerModel M = BuildLinkerModel();
  TZEBGridSetting Setting;
  TZEBMultiViewLinker Linker;
  TZEBGrid Grid;
};

using TNames = std::vector<std::string>;

TEST_F(ZEBGridWidget, TitleClickSortsEditsShowAndTotalsSum) {
  EXPECT_EQ(Names(), (TNames{"M1", "M2", "M3"}));
  ClickTitle(2);
  EXPECT_EQ(Names(), (TNames{"M2", "M1", "M3"}));
  ClickTitle(2);
  EXPECT_EQ(Names(), (TNames{"M3", "M1", "M2"}));

  // An edit made through the engine shows at once, and so does the total.
  M.Master->ByID(2)->SetAsString("Name", "改名");
  M.Master->ByID(2)->SetAsInteger("Num", 7);
  // The order stays as it was sorted: Num is now 20, 3, 7 from top to bottom, so an edit does not
  // sort again by itself. The total is 20 + 3 + 7 = 30.
  EXPECT_EQ(Names(), (TNames{"M3", "M1", "改名"}));
  EXPECT_EQ(Grid.GridCore().QueryCellValue(2, 4), "30");
  EXPECT_EQ(Grid.GridCore().QueryCellValue(1, 4), "合计");

  // The sort mark is painted in the sorted column's title: mid-grey pixels there.
  Grid.InnerGrid().viewport()->repaint();
  const QImage picture = Grid.grab().toImage();
  if (const char* path = std::getenv("ZEB_GRID_SCREENSHOT")) picture.save(QString::fromUtf8(path));
  // The cell rectangle is in viewport coordinates, so it is shifted by the viewport's position
  // before it is used on the grabbed picture.
  const QRect title =
      Grid.InnerGrid().CellRect(2, 0).translated(Grid.InnerGrid().viewport()->pos());
  int grey = 0;
  for (int y = title.top(); y <= title.bottom(); ++y)
    for (int x = title.left(); x <= title.right(); ++x)
      if (picture.pixelColor(x, y) == QColor(128, 128, 128)) ++grey;
  EXPECT_GT(grey, 10);
}

TEST_F(ZEBGridWidget, AWrappingColumnFitsItsRowsToTheirTextsInTheCellFont) {
  Setting.ColSettings().GetItem(1)->SetAutoWrapType(TZEBCellSuitType::cstSuitRowHeight);
  Setting.ColSettings().GetItem(1)->SetDisplayWidth(60);
  Grid.Bind(&Linker, true);
  TMirokViewGrid& inner = Grid.InnerGrid();
  // Row 2 keeps its short name M2 and gives the one-line height that row 1 is measured against.
  const int plain = inner.RowHeight(2);
  // A name too long for 60 pixels wraps over several lines; its row grows at once.
  M.Master->ByID(1)->SetAsString("Name", "一个很长很长的构件名称需要换行显示");
  const int lines = QFontMetrics(inner.font()).height();
  EXPECT_GE(inner.RowHeight(1), plain + 2 * lines);
  EXPECT_EQ(inner.RowHeight(2), plain);
  // Shorter again, it shrinks back.
  M.Master->ByID(1)->SetAsString("Name", "短");
  EXPECT_EQ(inner.RowHeight(1), plain);
}

TEST_F(ZEBGridWidget, TypedTextIsCommittedThroughTheEditor) {
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  struct TRestore {
    // Runs on every way out of the test, including an early return from an ASSERT, so later tests
    // do not meet this dialog service.
    ~TRestore() { base::SetDialogService(nullptr); }
  } restore;
  TMirokViewGrid& inner = Grid.InnerGrid();
  auto type = [&](int col, int row, const char* text) {
    inner.FocusCell(col, row, TMoveReason::mrProgram);
    EXPECT_TRUE(inner.ShowEditor());
    auto* edit = qobject_cast<QLineEdit*>(inner.Editor());
    EXPECT_NE(edit, nullptr);
    if (!edit) return;
    edit->clear();
    QTest::keyClicks(edit, QString::fromUtf8(text));
    QTest::keyClick(edit, Qt::Key_Return);
  };
  // A formula stores its value, and the total follows.
  type(2, 1, "2*4");
  EXPECT_EQ(M.Master->ByID(1)->GetAsInteger("Num"), 8);
  EXPECT_FALSE(inner.EditorMode());
  // 8 + 1 + 20, after the first record went from 3 to 8.
  EXPECT_EQ(Grid.GridCore().QueryCellValue(2, 4), "29");
  // A text the integer field refuses: the prompt, the editor stays open, nothing stored.
  type(2, 2, "abc");
  EXPECT_TRUE(inner.EditorMode());
  EXPECT_EQ(M.Master->ByID(2)->GetAsInteger("Num"), 1);
  EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{"输入非法，数据类型不匹配，请重新输入"});
  auto* edit = qobject_cast<QLineEdit*>(inner.Editor());
  ASSERT_NE(edit, nullptr);
  // The refused text stays selected as a whole, so the next key typed replaces it.
  EXPECT_EQ(edit->selectedText(), QString("abc"));
}

TEST_F(ZEBGridWidget, EditButtonOpensTheMemoEditor) {
  // Name cells get an edit button and the memo editor behind it.
  Grid.Clear();
  TZEBCustomGridRules& rules = Setting.TableSettings().GetItem(0)->Rules();
  // Binding had switched designing off; it is on while the rules are added and off again before
  // the next bind.
  Setting.SetDesigning(true);
  rules.AddRule(-1, static_cast<int>(TZEBGridRuleType::grtEditForm))
      ->SetFieldCondition("FieldName = 'Name'");
  auto* style = static_cast<TZEBEditStyleRule*>(
      rules.AddRule(-1, static_cast<int>(TZEBGridRuleType::grtEditStyle)));
  style->SetEditStyle(3);
  style->SetFieldCondition("FieldName = 'Name'");
  M.Master->Schema()->Fields().Find("Name")->SetCaption("名称");
  Setting.SetDesigning(false);
  Grid.Bind(&Linker, true);

  std::string title;
  struct TRestore {
    ~TRestore() { orva::ORVAModal::SetRunHook(nullptr); }
  } restore;
  // The hook takes the place of the modal loop: it fills in the memo, presses OK and returns the
  // result, so the button click below returns with the dialog already answered.
  orva::ORVAModal::SetRunHook([&](QDialog& dialog) {
    auto& form = dynamic_cast<TMemoDialog&>(dialog);
    title = form.windowTitle().toStdString();
    form.show();
    EXPECT_EQ(form.memLine()->toPlainText(), QString("M1"));
    form.memLine()->setPlainText(QStringLiteral("第一行\n第二行"));
    QTest::mouseClick(form.btnOK(), Qt::LeftButton);
    return form.result();
  });
  TMirokViewGrid& inner = Grid.InnerGrid();
  inner.FocusCell(1, 1, TMoveReason::mrProgram);
  ASSERT_TRUE(inner.ShowEditor());
  ASSERT_NE(inner.Editor(), nullptr);
  auto* button = inner.Editor()->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(title, "编辑名称");
  EXPECT_EQ(M.Master->ByID(1)->GetAsString("Name"), "第一行\n第二行");
  EXPECT_FALSE(inner.EditorMode());
}

TEST_F(ZEBGridWidget, LeavingTheGridCommitsThePendingEdit) {
  // A child of the grid, so the focus moves within one active window; being outside the inner
  // grid, it still counts as leaving.
  QLineEdit outside(&Grid);
  outside.move(0, 180);
  outside.show();
  int exits = 0;
  Grid.GridCore().Events().OnExit = [&] { ++exits; };
  TMirokViewGrid& inner = Grid.InnerGrid();
  // Focus events need an active window; without one the editor would not get the focus it is meant
  // to lose.
  ASSERT_TRUE(::test::ActivateTestWindow(&Grid));
  inner.setFocus();
  inner.FocusCell(1, 2, TMoveReason::mrProgram);
  ASSERT_TRUE(inner.ShowEditor());
  auto* edit = qobject_cast<QLineEdit*>(inner.Editor());
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  edit->clear();
  QTest::keyClicks(edit, "Left");
  EXPECT_EQ(exits, 0);  // the focus went into the grid's own editor
  outside.setFocus();
  QApplication::processEvents();
  EXPECT_EQ(M.Master->ByID(2)->GetAsString("Name"), "Left");
  EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace grids::test
