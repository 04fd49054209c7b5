// The bound grid widget on a real engine model with a linker, clicked as a user does: a
// title click sorts and shows the sort mark, an edit made through the engine shows at once,
// and the footer total row shows its sum.

#include "ui/grids/gui/zeb_grid.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/gui/demo_source.h"
#include "ui/grids/linker_fixture.h"

namespace grids::test {
namespace {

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
    M.Model->BeginUpdate();
    M.Master->ByID(1)->SetAsInteger("Num", 3);
    M.Master->ByID(2)->SetAsInteger("Num", 1);
    M.Master->ByID(3)->SetAsInteger("Num", 20);
    M.Model->EndUpdate();
    Linker.Bind({M.Master->View("")}, &Setting);

    Grid.resize(360, 200);
    Grid.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Grid));
    Grid.Bind(&Linker);
  }
  ~ZEBGridWidget() override { Grid.Clear(); }

  void ClickTitle(int col) {
    TMirokViewGrid& inner = Grid.InnerGrid();
    QTest::mouseClick(inner.viewport(), Qt::LeftButton, {}, inner.CellRect(col, 0).center());
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int r = 1; r <= 3; ++r) names.push_back(Grid.GridCore().QueryCellValue(1, r));
    return names;
  }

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
  EXPECT_EQ(Names(), (TNames{"M3", "M1", "改名"}));
  EXPECT_EQ(Grid.GridCore().QueryCellValue(2, 4), "30");
  EXPECT_EQ(Grid.GridCore().QueryCellValue(1, 4), "合计");

  // The sort mark is painted in the sorted column's title: mid-grey pixels there.
  Grid.InnerGrid().viewport()->repaint();
  const QImage picture = Grid.grab().toImage();
  if (const char* path = std::getenv("ZEB_GRID_SCREENSHOT")) picture.save(QString::fromUtf8(path));
  const QRect title = Grid.InnerGrid().CellRect(2, 0).translated(Grid.InnerGrid().viewport()->pos());
  int grey = 0;
  for (int y = title.top(); y <= title.bottom(); ++y)
    for (int x = title.left(); x <= title.right(); ++x)
      if (picture.pixelColor(x, y) == QColor(128, 128, 128)) ++grey;
  EXPECT_GT(grey, 10);
}

TEST_F(ZEBGridWidget, TypedTextIsCommittedThroughTheEditor) {
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  struct TRestore {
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
  EXPECT_EQ(Grid.GridCore().QueryCellValue(2, 4), "29");
  // A text the integer field refuses: the prompt, the editor stays open, nothing stored.
  type(2, 2, "abc");
  EXPECT_TRUE(inner.EditorMode());
  EXPECT_EQ(M.Master->ByID(2)->GetAsInteger("Num"), 1);
  EXPECT_EQ(dialogs->Texts(), std::vector<std::string>{"输入非法，数据类型不匹配，请重新输入"});
  auto* edit = qobject_cast<QLineEdit*>(inner.Editor());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->selectedText(), QString("abc"));
}

}  // namespace
}  // namespace grids::test
