// The record grid widget showing an element's three records through the property sheet that
// the layout builder derives from a small takeoff model, as the element property frame does.

#include "ui/grids/gui/record_grid.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"
#include "ui/grids/gui/demo_source.h"
#include "ui/grids/record_grid_setting.h"
#include "ui/grids/rgf_builder.h"

namespace grids {
namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

std::shared_ptr<zeb::IZEBTable> AddTable(
    zeb::IZEBDatabase& db, const std::string& name,
    const std::vector<std::pair<std::string, std::string>>& fields, const std::string& props) {
  auto table = db.CreateTable(name);
  auto& f = table->Schema()->Fields();
  f.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  int order = 0;
  for (const auto& [field, alias] : fields) {
    auto added = f.Add(TZEBFieldKind::fkNormalData, field,
                       field == "Description" || field == "Remark" ? TZEBDataType::dtShortString
                                                                   : TZEBDataType::dtInteger);
    added->SetAlias(alias);
    if (!props.empty())
      added->ExtPropDefs()->SetAsText(props + " | OrderNum=" + std::to_string(++order));
  }
  return table;
}

TEST(RecordGridWidget, ShowsTheBuiltSheetOfAnElement) {
  test::App();  // before any widget
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto types = AddTable(*db, "ElementTypeDict", {}, "");
  types->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Code", TZEBDataType::dtShortString);
  auto element = AddTable(*db, "Element",
                          {{"ElementPID", "父"}, {"Description", "名称"}, {"Remark", "备注"}}, "");
  element->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "UnitFlag", TZEBDataType::dtBoolean);
  const std::string props = "VisibleFlag=True | PublicFlag=True | Unit=mm | ReadOnlyFlag=False";
  auto geo = AddTable(*db, "Wall_GEO", {{"ElementID", "构件"}, {"Len", "长度"}, {"Height", "高度"}},
                      props);
  auto mxt = AddTable(*db, "Wall_MXT", {{"Thick", "厚度"}}, props);
  // The length is edited in metres and stored in millimetres; the height shows only for walls
  // longer than 4 m; the thickness may not be changed.
  geo->Schema()->Fields().Find("Len")->ExtPropDefs()->SetAsText(
      "VisibleFlag=True | PublicFlag=True | Unit=m | ReadOnlyFlag=False | OrderNum=2");
  geo->Schema()->Fields().Find("Height")->ExtPropDefs()->SetAsText(
      "VisibleFlag=Len > 4000 | PublicFlag=True | Unit=mm | ReadOnlyFlag=False | OrderNum=3");
  mxt->Schema()->Fields().Find("Thick")->ExtPropDefs()->SetAsText(
      "VisibleFlag=True | PublicFlag=False | Unit=mm | ReadOnlyFlag=True | OrderNum=1");
  model->SetState(zeb::TZEBState::Load);
  model->SetState(zeb::TZEBState::Ready);
  auto type = types->NewRecord();
  type->SetAsString("Code", "Wall");
  types->Append(type);

  TRGFSettingHash full;
  BuildRGFSettings(*model, true, false, &full, nullptr);
  ASSERT_EQ(full.count("Wall"), 1u);
  TZEBRecordGridSetting& setting = *full.at("Wall");

  auto wall = element->Append(element->NewRecord());
  wall->SetAsString("Description", "外墙");
  wall->SetAsString("Remark", "砖墙");
  auto wallGeo = geo->Append(geo->NewRecord());
  wallGeo->SetAsInteger("ElementID", wall->ID());
  wallGeo->SetAsInteger("Len", 3600);
  wallGeo->SetAsInteger("Height", 2800);
  auto wallMxt = mxt->Append(mxt->NewRecord());
  wallMxt->SetAsInteger("Thick", 240);

  TZEBRecordGrid grid;
  grid.resize(420, 260);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  setting.SetAlwaysShowEditor(true);
  setting.SetColStylesText("0;3;0");  // the value column takes the rest of the width
  // Without a least width the fitted width becomes the least one and the column never narrows.
  setting.SetMinColWidthsText("-1;80;-1");
  grid.BindRecords({wall, wallGeo, wallMxt}, &setting);
  grid.Relayout();
  QTest::qWait(20);
  ASSERT_TRUE(grid.GridCore().Bound());

  TZEBRecordGridCore& core = grid.GridCore();
  std::vector<std::string> shown;
  for (int r = 0; r < setting.GetRowCount(); ++r)
    shown.push_back(core.QueryCellValue(0, r) + "=" + core.QueryCellValue(1, r));
  auto has = [&](const std::string& text) {
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  };
  EXPECT_TRUE(has("属性名称=属性值")) << testing::PrintToString(shown);
  EXPECT_TRUE(has("长度=3.6")) << testing::PrintToString(shown);
  EXPECT_TRUE(has("厚度=240")) << testing::PrintToString(shown);
  EXPECT_TRUE(has("备注=砖墙")) << testing::PrintToString(shown);
  auto rowOf = [&](const std::string& edit) {
    for (int r = 0; r < setting.GetRowCount(); ++r)
      if (setting.GetCellSetting(1, r)->GetEditFieldName() == edit) return r;
    return -1;
  };
  TMirokViewGrid& inner = grid.InnerGrid();
  // The first cell that may be edited is current: the element's name (the labels are not).
  EXPECT_EQ(inner.Col(), 1);
  EXPECT_EQ(inner.Row(), rowOf("Description"));
  EXPECT_TRUE(core.IsReadOnlyCell(0, rowOf("Description")));

  // The thickness row is read-only and grey, label and value; the name row is not.
  const int thickRow = rowOf("Thick");
  EXPECT_TRUE(core.IsReadOnlyCell(1, thickRow));
  for (int col : {0, 1}) {
    TCellAttrInfo info;
    core.QueryCellAttribute(col, thickRow, ca::kFontColor, info);
    EXPECT_EQ(info.FontColor, 8421504u) << col;
  }
  // In the picture too: the darkest pixel of the value is grey, not black as in the name row.
  auto darkest = [&](int row) {
    const QImage image = inner.viewport()->grab().toImage();
    const QRect cell = inner.CellRect(1, row).adjusted(2, 2, -2, -2);
    int dark = 255;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x)
        dark = std::min(dark, qGray(image.pixel(x, y)));
    return dark;
  };
  // Every row is left-aligned by the sheet's alignment rule, numbers too.
  TCellAttrInfo align;
  core.QueryCellAttribute(1, thickRow, ca::kHorzAlign, align);
  EXPECT_EQ(align.HorzAlign, 1);
  EXPECT_GT(darkest(thickRow), 100);
  EXPECT_LT(darkest(rowOf("Remark")), 80);

  // The height row is hidden until the wall is longer than 4 m; then the grid binds again.
  const int heightRow = rowOf("Height");
  EXPECT_LE(inner.RowHeight(heightRow), 1);
  wallGeo->SetAsInteger("Len", 4500);
  QTest::qWait(20);
  EXPECT_GT(inner.RowHeight(heightRow), 1);
  EXPECT_EQ(core.QueryCellValue(1, heightRow), "2800");

  // "0.3" typed into the length stores 300 (millimetres).
  const int lenRow = rowOf("Len");
  ASSERT_TRUE(inner.FocusCell(1, lenRow, TMoveReason::mrProgram));
  ASSERT_TRUE(inner.EditorMode() || inner.ShowEditor());
  auto* edit = dynamic_cast<QLineEdit*>(inner.Editor());
  ASSERT_NE(edit, nullptr);
  edit->clear();
  QTest::keyClicks(edit, "0.3");
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::qWait(20);
  EXPECT_EQ(wallGeo->GetAsInteger("Len"), 300);
  EXPECT_EQ(core.QueryCellValue(1, lenRow), "0.3");
  EXPECT_LE(inner.RowHeight(heightRow), 1);  // 0.3 m hides the height again
  // The columns fill the widget's width without running past it, also after a resize.
  auto total = [&] {
    int sum = 0;
    for (int c = 0; c < setting.GetColCount(); ++c) sum += grid.InnerGrid().ColWidth(c);
    return sum;
  };
  const int valueWidth = grid.InnerGrid().ColWidth(1);
  EXPECT_LE(total(), grid.InnerGrid().viewport()->width());
  EXPECT_GE(total(), grid.InnerGrid().viewport()->width() - 8);
  grid.resize(520, 260);
  QTest::qWait(20);
  EXPECT_EQ(grid.InnerGrid().ColWidth(0), 103);
  EXPECT_GT(grid.InnerGrid().ColWidth(1), valueWidth + 80);
  EXPECT_LE(total(), grid.InnerGrid().viewport()->width());
  // The user drags the label column wider: it keeps the width, the value column gives way.
  const int wideValue = grid.InnerGrid().ColWidth(1);
  ASSERT_TRUE(grid.InnerGrid().UserSetColWidth(0, 160));
  QTest::qWait(20);
  EXPECT_EQ(grid.InnerGrid().ColWidth(0), 160);
  EXPECT_EQ(setting.GetColWidth(0), 160);
  EXPECT_LT(grid.InnerGrid().ColWidth(1), wideValue);
  EXPECT_EQ(grid.InnerGrid().ColWidth(2), 30);  // only the auto-width column gave way
  EXPECT_LE(total(), grid.InnerGrid().viewport()->width());

  const QImage picture = grid.grab().toImage();
  if (const char* path = std::getenv("ZEB_GRID_SCREENSHOT")) picture.save(QString::fromUtf8(path));
  grid.Unbind();
  EXPECT_FALSE(core.Bound());
}

// Counts the paint events of a widget (the viewport of a grid), so that a test sees which
// changes reach the screen.
class TRecordGridPaints : public QObject {
 public:
  int Count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Count;
    return QObject::eventFilter(watched, event);
  }
};

// The sheet of a schema whose visibility flags read the element's rows through sub-queries:
// a list compared with a number, a sum behind a sub-query into a table the sheet does not
// bind, and one naming an aggregate that does not exist. The first two follow the records,
// also when only the unbound table changes; the last shows its row, and the user is told once
// in the prompt box, not at every binding. A cell reading the unbound table is painted again
// when that table changes.
TEST(RecordGridWidget, SubQueriesDecideRowsAndRepaintCellsAndAnUncomputableFlagIsToldOnce) {
  test::App();
  auto dialogs = std::make_shared<base::TAnsweringDialogService>();
  base::SetDialogService(dialogs);
  InstallConditionNoticePrompt();
  auto model = zeb::ZEBEngineUtils::GetEngine("")->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto types = AddTable(*db, "ElementTypeDict", {}, "");
  types->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Code", TZEBDataType::dtShortString);
  auto element = AddTable(*db, "Element", {{"ElementPID", "父"}, {"Description", "名称"}}, "");
  element->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "UnitFlag", TZEBDataType::dtBoolean);
  auto geo = AddTable(*db, "Wall_GEO",
                      {{"ElementID", "构件"},
                       {"Len", "长度"},
                       {"Height", "高度"},
                       {"Width", "宽度"},
                       {"Odd", "其它"}},
                      "");
  auto mxt = AddTable(*db, "Wall_MXT", {{"ElementID", "构件"}, {"Thick", "厚度"}}, "");
  const std::string rest = " | PublicFlag=True | Unit=mm | ReadOnlyFlag=False | OrderNum=";
  const std::string odd = "Wall_GEO.Len[ElementID = ?ElementID].Total > 0";
  const std::pair<const char*, std::string> flags[] = {
      {"Len", "True"},
      {"Height", "Wall_GEO.Len[ElementID = ?ElementID] > 4000"},
      {"Width", "Wall_MXT.Thick[ElementID=?ElementID].Sum > 200"},
      {"Odd", odd}};
  int order = 0;
  for (const auto& [field, flag] : flags)
    geo->Schema()->Fields().Find(field)->ExtPropDefs()->SetAsText("VisibleFlag=" + flag + rest +
                                                                  std::to_string(++order));
  mxt->Schema()->Fields().Find("Thick")->ExtPropDefs()->SetAsText("VisibleFlag=False" + rest + "9");
  model->SetState(zeb::TZEBState::Load);
  model->SetState(zeb::TZEBState::Ready);
  auto type = types->NewRecord();
  type->SetAsString("Code", "Wall");
  types->Append(type);
  TRGFSettingHash full;
  BuildRGFSettings(*model, true, false, &full, nullptr);
  ASSERT_EQ(full.count("Wall"), 1u);
  TZEBRecordGridSetting& setting = *full.at("Wall");
  auto rowOf = [&](const std::string& edit) {
    for (int r = 0; r < setting.GetRowCount(); ++r)
      if (setting.GetCellSetting(1, r)->GetEditFieldName() == edit) return r;
    return -1;
  };
  // The row "其它" shows the wall's thickness, read from the table the sheet does not bind.
  const int oddRow = rowOf("Odd");
  ASSERT_GT(oddRow, 0);
  setting.GetCellSetting(1, oddRow)->SetDisplayExpr("=Wall_MXT.Thick[ElementID = ?ElementID].Sum");

  auto wall = element->Append(element->NewRecord());
  auto wallGeo = geo->Append(geo->NewRecord());
  wallGeo->SetAsInteger("ElementID", wall->ID());
  wallGeo->SetAsInteger("Len", 3600);
  auto wallMxt = mxt->Append(mxt->NewRecord());
  wallMxt->SetAsInteger("ElementID", wall->ID());
  wallMxt->SetAsInteger("Thick", 240);

  TZEBRecordGrid grid;
  grid.resize(420, 260);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  grid.BindRecords({wall, wallGeo}, &setting);
  QTest::qWait(20);
  ASSERT_TRUE(grid.GridCore().Bound());
  TMirokViewGrid& inner = grid.InnerGrid();
  auto shown = [&](const char* edit) { return inner.RowHeight(rowOf(edit)) > 1; };
  EXPECT_TRUE(shown("Len"));
  EXPECT_FALSE(shown("Height"));  // 3600 is not over 4000
  EXPECT_TRUE(shown("Width"));    // 240 over 200
  EXPECT_TRUE(shown("Odd"));
  EXPECT_EQ(grid.GridCore().QueryCellValue(1, oddRow), "240");
  const auto told = [&] {
    std::vector<std::string> texts;
    for (const std::string& text : dialogs->Texts())
      if (text.find(odd) != std::string::npos) texts.push_back(text);
    return texts;
  };
  ASSERT_EQ(told().size(), 1u) << testing::PrintToString(dialogs->Texts());
  EXPECT_NE(told()[0].find("不能计算"), std::string::npos) << told()[0];
  EXPECT_NE(told()[0].find("该行照常显示"), std::string::npos) << told()[0];

  // A longer wall shows its height; a thinner one hides its width although only the
  // unbound table changed. Nothing more is told.
  wallGeo->SetAsInteger("Len", 4500);
  QTest::qWait(20);
  EXPECT_TRUE(shown("Height"));
  wallMxt->SetAsInteger("Thick", 150);
  QTest::qWait(20);
  EXPECT_FALSE(shown("Width"));
  EXPECT_TRUE(shown("Odd"));
  EXPECT_EQ(told().size(), 1u);

  // Another thickness that leaves every row as it is: the cell reading it is painted again.
  TRecordGridPaints paints;
  inner.viewport()->installEventFilter(&paints);
  QTest::qWait(20);
  paints.Count = 0;
  wallMxt->SetAsInteger("Thick", 180);
  QTest::qWait(50);
  EXPECT_GT(paints.Count, 0);
  EXPECT_EQ(grid.GridCore().QueryCellValue(1, oddRow), "180");
  inner.viewport()->removeEventFilter(&paints);

  const QImage picture = grid.grab().toImage();
  if (const char* path = std::getenv("ZEB_SUBQUERY_SCREENSHOT"))
    picture.save(QString::fromUtf8(path));
  grid.Unbind();
  SetConditionNotice(nullptr);
  base::SetDialogService(nullptr);
}

}  // namespace
}  // namespace grids
