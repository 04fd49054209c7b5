/*
 * Checks how property captions are cleaned up and how the table of compare conditions is filled
 * from element types and their property grids. The fill test builds a system model with types and
 * default flags, an empty project model, and a function that returns grid rows for a type code.
 * FillCompareConditions joins the three, and the test reads the project table back as text. A
 * second call must then change nothing.
 */
#include "compare/compare_conditions.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "platform/engine_loader.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"

namespace vpq {
namespace {

TEST(CompareConditions, CaptionsTable) {
  // A formula with two choices becomes both literals joined by a slash, and IIF is recognised in
  // either letter case. A lone quoted literal loses its equals sign and quotes, while plain text,
  // even with a space or empty, comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"=IIF(SectionTypeID = 1, '宽', '高')", "宽/高"},
      {"=iif(A=1,'长','宽')", "长/宽"},
      {"='高度'", "高度"},
      {"截面 宽度", "截面 宽度"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ConditionCaption(text), expected) << text;
}

std::shared_ptr<zeb::IZEBEngine> ConditionsEngine() {
  return zeb::ZEBEngineUtils::GetEngine("");
}

TEST(CompareConditions, LayoutRowsBecomeConditionsOnceWithTheirDefaults) {
  auto sys = ConditionsEngine()->CreateModel(false);
  auto db = sys->CreateDatabase("DB");
  auto types = db->CreateTable("ElementTypeDict")->Schema();
  mxt::test::Key(*types, "ElementTypeID");
  mxt::test::Data(*types, "Code", mxt::test::kShort);
  mxt::test::Data(*types, "MXTUsedFlag", mxt::test::kBool);
  auto defaults = db->CreateTable("ElementPropertyDefaultCompareCondition")->Schema();
  mxt::test::Key(*defaults, "ID");
  mxt::test::Data(*defaults, "ElementTypeID", mxt::test::kInt);
  mxt::test::Data(*defaults, "Code", mxt::test::kShort);
  mxt::test::Data(*defaults, "IsDefault", mxt::test::kBool);
  sys->SetState(zeb::TZEBState::Ready);
  auto typeTable = sys->FindTable("DB", "ElementTypeDict");
  // Type id 0 is a valid type here and must not be taken for a missing one.
  mxt::test::AddRow(*typeTable, {{"ID", 0}, {"Code", "Wall"}, {"MXTUsedFlag", true}});
  mxt::test::AddRow(*typeTable, {{"ID", 1}, {"Code", "Unused"}, {"MXTUsedFlag", false}});
  mxt::test::AddRow(*typeTable, {{"ID", 74}, {"Code", "AxisGrid"}, {"MXTUsedFlag", true}});
  mxt::test::AddRow(*typeTable, {{"ID", 25}, {"Code", "Column"}, {"MXTUsedFlag", true}});
  // The only default row: it turns off Name for type 0. Conditions without such a row, like Name
  // for type 25, end up switched on.
  mxt::test::AddRow(*sys->FindTable("DB", "ElementPropertyDefaultCompareCondition"),
                    {{"ID", 1}, {"ElementTypeID", 0}, {"Code", "Name"}, {"IsDefault", false}});

  auto model = ConditionsEngine()->CreateModel(false);
  auto conditions =
      model->CreateDatabase("Business")->CreateTable("ElementPropertyCompareCondition")->Schema();
  mxt::test::Key(*conditions, "ID");
  for (const char* f : {"ElementTypeID", "Name", "Description", "Code"})
    mxt::test::Data(*conditions, f, mxt::test::kShort);
  mxt::test::Data(*conditions, "OrderNum", mxt::test::kInt);
  mxt::test::Data(*conditions, "IsDefault", mxt::test::kBool);
  mxt::test::Data(*conditions, "NeedCompare", mxt::test::kBool);
  model->SetState(zeb::TZEBState::Ready);

  const TVPQGridRows layouts = [](const std::string& code) {
    // The first row is a heading and gives no condition. In the third, the caption formula becomes
    // plain text and the code loses its dollar sign.
    std::vector<TVPQGridRow> rows{{"属性", "值"}, {"名称", "Name"}, {"='截面宽度'", "$SectionWidth"}};
    // Unused and AxisGrid get rows as well, so their absence from the result comes from the types
    // being skipped and not from an empty grid.
    return code == "Column" || code == "Wall" || code == "Unused" || code == "AxisGrid"
               ? rows
               : std::vector<TVPQGridRow>{};
  };
  ASSERT_TRUE(FillCompareConditions(*model, *sys, layouts));
  auto table = model->FindTable("Business", "ElementPropertyCompareCondition");
  std::vector<std::string> rows;
  for (int i = 0; i < table->Count(); ++i) {
    auto r = table->Item(i);
    rows.push_back(r->GetAsString("ElementTypeID") + " " + r->GetAsString("Name") + " " +
                   r->GetAsString("Code") + " " + std::to_string(r->GetAsInteger("OrderNum")) +
                   (r->GetAsBoolean("NeedCompare") ? " yes" : " no"));
  }
  // OrderNum runs on across types, so Column starts at 3 after the two conditions of Wall.
  EXPECT_EQ(rows, (std::vector<std::string>{"0 名称 Name 1 no", "0 截面宽度 SectionWidth 2 yes",
                                            "25 名称 Name 3 yes", "25 截面宽度 SectionWidth 4 yes"}));
  // A filled table is left as it is.
  EXPECT_FALSE(FillCompareConditions(*model, *sys, layouts));
  // Still two conditions for each of two types, so the refused call added no duplicates.
  EXPECT_EQ(table->Count(), 4);
}

}  // namespace
}  // namespace vpq
