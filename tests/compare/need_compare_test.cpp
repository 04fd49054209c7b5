/*
 * Builds a small condition model in memory and asks it which items need comparing: project,
 * setting and floor items by code, element properties by element type and code. The second test
 * edits ticks in that model and takes the pending command after each edit, before asking again, to
 * see the property answers and the change event follow.
 */
#include "compare/need_compare.h"

#include <gtest/gtest.h>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/takeoff_fixture.h"

namespace vpq {
namespace {

using zeb::TZEBDataType;

// A comparison model with the four condition tables.
std::shared_ptr<zeb::IZEBModel> ConditionModel() {
  using mxt::test::Data;
  using mxt::test::Key;
  auto model = mxt::test::Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  for (const char* name : {"ProjInfoCompareCondition", "ProjSettingCompareCondition",
                           "FloorCompareCondition", "ElementPropertyCompareCondition"}) {
    auto& schema = *db->CreateTable(name)->Schema();
    Key(schema, "ID");
    if (std::string(name) == "ElementPropertyCompareCondition")
      Data(schema, "ElementTypeID", TZEBDataType::dtInteger);
    Data(schema, "Code", TZEBDataType::dtString);
    Data(schema, "NeedCompare", TZEBDataType::dtBoolean);
  }
  model->SetState(zeb::TZEBState::Ready);
  // A type of 0 stands for a table without an ElementTypeID column, so the field is left unset.
  auto add = [&](const char* table, int type, const char* code, bool need) {
    auto t = model->FindTable("Business", table);
    auto row = t->NewRecord();
    if (type) row->SetAsInteger("ElementTypeID", type);
    row->SetAsString("Code", code);
    row->SetAsBoolean("NeedCompare", need);
    t->Append(row);
  };
  add("ProjInfoCompareCondition", 0, "ProjName", true);
  add("ProjSettingCompareCondition", 0, "O'Neil", true);
  add("ProjSettingCompareCondition", 0, "Height", false);
  add("FloorCompareCondition", 0, "FloorHeight", true);
  add("ElementPropertyCompareCondition", 15, "SectionTypeID", true);
  add("ElementPropertyCompareCondition", 15, "Name", false);
  add("ElementPropertyCompareCondition", 16, "SectionTypeID", false);
  // Takes the command built up by the setup, so that the next one holds just a test's own edit.
  model->TakePendingCommand();
  return model;
}

TEST(NeedCompare, AnswersFromTheTables) {
  auto model = ConditionModel();
  TORVAPQCompareConditions conditions(model);
  EXPECT_TRUE(conditions.NeedCompareProjInfo("ProjName"));
  EXPECT_TRUE(conditions.NeedCompareProjSetting("O'Neil"));
  EXPECT_FALSE(conditions.NeedCompareProjSetting("Height"));
  EXPECT_TRUE(conditions.NeedCompareFloor("FloorHeight"));
  // A code without a row throws instead of answering false. The quotes in the second text have to
  // stay part of the code, which makes it one more unknown code and no match for FloorHeight.
  for (const char* code : {"Unknown", "FloorHeight' or '1' = '1", ""}) {
    try {
      conditions.NeedCompareFloor(code);
      ADD_FAILURE() << code;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "没有对应的对比项，检查输入参数。");
    }
  }
  // SectionInfo has no row of its own and answers as SectionTypeID does: true for 15, false for
  // 16. Where no row exists, as for Width or type 17, the answer is false and nothing is thrown.
  const std::tuple<int, const char*, bool> properties[] = {
      {15, "SectionInfo", true}, {15, "SectionTypeID", true}, {15, "Name", false},
      {15, "Width", false},      {16, "SectionInfo", false},  {17, "SectionInfo", false},
  };
  for (const auto& [type, code, need] : properties)
    EXPECT_EQ(conditions.NeedCompareProperty(type, code), need) << type << code;
}

TEST(NeedCompare, PropertyCacheFollowsTicks) {
  auto model = ConditionModel();
  auto table = model->FindTable("Business", "ElementPropertyCompareCondition");
  TORVAPQCompareConditions conditions(model);
  auto property = conditions.GetPropertyCondition();
  int fired = 0;
  property->SetOnChanged([&](void* sender) {
    EXPECT_EQ(sender, nullptr);
    ++fired;
  });
  // Items follow the order of the add calls: item 1 is Name of type 15, item 0 its SectionTypeID.
  table->Item(1)->SetAsBoolean("NeedCompare", true);
  model->TakePendingCommand();
  EXPECT_TRUE(conditions.NeedCompareProperty(15, "Name"));
  EXPECT_EQ(fired, 1);
  table->Item(0)->SetAsBoolean("NeedCompare", false);
  model->TakePendingCommand();
  EXPECT_FALSE(conditions.NeedCompareProperty(15, "SectionInfo"));
  EXPECT_EQ(fired, 2);

  // A released condition no longer listens.
  {
    // Sees the unticked state, then goes out of scope; the next tick must reach only the condition
    // still alive, which brings fired to 3.
    TVPQPropertyCompareCondition runCondition(model);
    EXPECT_FALSE(runCondition.NeedCompare(15, "SectionInfo"));
  }
  table->Item(0)->SetAsBoolean("NeedCompare", true);
  model->TakePendingCommand();
  EXPECT_TRUE(conditions.NeedCompareProperty(15, "SectionInfo"));
  EXPECT_EQ(fired, 3);
}

}  // namespace
}  // namespace vpq
