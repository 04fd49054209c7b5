// The database grid widget under Xvfb over a master and a detail view: title, filter, header
// and total rows on screen, a condition typed into the filter row, a title click sorting.

#include "ui/grids/gui/db_grid.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <cstdlib>

#include "base/dialogs.h"
#include "ui/grids/db_grid_rows_fixture.h"
#include "ui/grids/gui/demo_source.h"

namespace grids {
namespace {

using namespace rowtest;
using Strings = std::vector<std::string>;

struct TWidgetFixture : TTwoViewFixture {
  QApplication& Application = test::App();
  TZEBDBGrid Grid{nullptr, "dgMain"};

  explicit TWidgetFixture(bool withDetail) : TTwoViewFixture(withDetail) {
    std::vector<TBandRows> bands = {{{{"'主项'", ""}}, {{"'合计'", "=grid.sum(Qty)"}}, 0, true}};
    if (withDetail) bands.push_back({{}, {{"'小计'", "=grid.sum(Qty)"}}, 0, true});
    Grid.GridSetting().SetPersistentStyle(TPersistentStyle::psFromDFM);
    Grid.GridSetting().SetPersistentValue(TTwoViewFixture::LayoutText(bands, true));
    Grid.SetDataSource(Ds);
    Grid.SetActive(true);
    Grid.resize(360, 300);
    Grid.show();
  }
  Strings Column(int c) {
    Strings texts;
    for (int r = 0; r < Grid.InnerGrid().RowCount(); ++r)
      texts.push_back(Grid.DBGrid().QueryCellValue(c, r));
    return texts;
  }
};

TEST(DBGridWidget, ShowsTitleFilterHeaderAndTotalRows) {
  TWidgetFixture f(true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Grid));
  EXPECT_EQ(f.Column(0),
            (Strings{"名称", "", "主项", "M1", "D11", "D12", "小计", "M2", "D21", "小计", "合计"}));
  EXPECT_EQ(f.Column(1).back(), "300");
  EXPECT_EQ(f.Grid.InnerGrid().TotalRows(), 1);
  if (const char* path = std::getenv("ZEB_DBGRID_VIEW_SCREENSHOT"))
    f.Grid.grab().save(QString::fromUtf8(path));
}

TEST(DBGridWidget, TypedFilterConditionFiltersAndClearingRestores) {
  TWidgetFixture f(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Grid));
  TMirokViewGrid& inner = f.Grid.InnerGrid();
  auto type = [&](const char* text) {
    inner.FocusCell(1, 1, TMoveReason::mrProgram);
    inner.setFocus();
    ASSERT_TRUE(inner.ShowEditor());
    ASSERT_NE(inner.Editor(), nullptr);
    auto* editor = inner.Editor()->findChild<QLineEdit*>();  // the line beside the button
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    if (*text)
      QTest::keyClicks(editor, text);
    else
      QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
  };
  type("> 100");
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "主项", "M2", "合计"}));
  EXPECT_EQ(f.Column(1).back(), "200");
  type("");
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "主项", "M1", "M2", "合计"}));
}

TEST(DBGridWidget, TitleClickSorts) {
  TWidgetFixture f(false);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.Grid));
  f.Grid.GridSetting().Layout().SetAllowSort(true);
  TMirokViewGrid& inner = f.Grid.InnerGrid();
  auto click = [&] {
    const QRect title = inner.CellRect(1, 0);
    QTest::mouseClick(inner.viewport(), Qt::LeftButton, {}, title.center());
  };
  click();
  click();
  EXPECT_EQ(f.Column(0), (Strings{"名称", "", "主项", "M2", "M1", "合计"}));
}

}  // namespace
}  // namespace grids
