// The record grid widget showing an element's three records through the property sheet that
// the layout builder derives from a small takeoff model, as the element property frame does.

#include "ui/grids/gui/record_grid.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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
  EXPECT_TRUE(has("长度=3600")) << testing::PrintToString(shown);
  EXPECT_TRUE(has("厚度=240")) << testing::PrintToString(shown);
  EXPECT_TRUE(has("备注=砖墙")) << testing::PrintToString(shown);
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
  EXPECT_LE(total(), grid.InnerGrid().viewport()->width());

  const QImage picture = grid.grab().toImage();
  if (const char* path = std::getenv("ZEB_GRID_SCREENSHOT")) picture.save(QString::fromUtf8(path));
  grid.Unbind();
  EXPECT_FALSE(core.Bound());
}

}  // namespace
}  // namespace grids
