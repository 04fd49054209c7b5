/*
 * Checks how the project information of two takeoff models becomes rows with a value for each side
 * and a mark where they differ. BuildProjInfoRows takes the comparison model, whose condition
 * table decides which rows appear and which are compared, the two takeoff models, and lookups that
 * turn rule and library ids into names. Most checks use small models made in memory and a lookup
 * that knows a single rule. The last test instead runs the sample generator and uses the names
 * found on the machine.
 */
#include "ui/results/proj_info_rows.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "engine/schema.h"
#include "projects/calc_rule_db_info.h"
#include "projects/work_db_info.h"
#include "ui/results/results_fixture.h"

namespace vpq {
namespace {

using zeb::TZEBDataType;
using TValues = std::map<std::string, std::string>;

// A takeoff model with one ProjInfo row and one ProjSetting row.
std::shared_ptr<zeb::IZEBModel> InfoTakeoffModel(const TValues& info, const TValues& setting) {
  auto model = zeb::test::Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto& infoSchema = *db->CreateTable("ProjInfo")->Schema();
  zeb::test::AddKeyed(infoSchema);
  for (const char* field : {"Description", "Owner"})
    zeb::test::AddData(infoSchema, field, TZEBDataType::dtString);
  for (const char* field : {"BillCalcRule", "NormCalcRule", "BQDBID", "NormDBID"})
    zeb::test::AddData(infoSchema, field, TZEBDataType::dtInteger);
  auto& settingSchema = *db->CreateTable("ProjSetting")->Schema();
  zeb::test::AddKeyed(settingSchema);
  zeb::test::AddData(settingSchema, "BQCalcRuleName", TZEBDataType::dtString);
  // The tables get all their fields first; the model is then set to Ready before records are
  // added.
  model->SetState(zeb::TZEBState::Ready);
  for (auto [name, values] : {std::pair{"ProjInfo", &info}, {"ProjSetting", &setting}}) {
    auto table = model->FindTable("Business", name);
    auto row = table->NewRecord();
    // Values are given as text for integer fields too, such as "7" for BillCalcRule. A field that
    // the map leaves out is not set, and an empty map still adds its one row.
    for (const auto& [field, value] : *values) row->SetAsString(field, value);
    table->Append(row);
  }
  return model;
}

class ProjInfoRows : public ::testing::Test {
 protected:
  // Sets a condition of the shipped list.
  void Condition(const std::string& code, const char* field, bool value) {
    // Changes the comparison model itself, so it shows only in rows built afterwards. A code that
    // is not in the list changes nothing and raises no error.
    auto table = Compare->FindTable("Business", "ProjInfoCompareCondition");
    for (int i = 0; i < table->Count(); ++i)
      if (table->Item(i)->GetAsString("Code") == code) table->Item(i)->SetAsBoolean(field, value);
  }
  std::vector<TVPQProjInfoRow> Build() {
    return BuildProjInfoRows(*Compare, A.get(), B.get(), Names);
  }
  // Returns the first row of that name, headings included, or null. The pointer leads into the
  // given vector: with a temporary from Build() it is good only within the same expression.
  const TVPQProjInfoRow* Find(const std::vector<TVPQProjInfoRow>& rows, const std::string& name) {
    for (const auto& row : rows)
      if (row.Name == name) return &row;
    return nullptr;
  }

  std::shared_ptr<zeb::IZEBModel> Compare = test::ComparisonModel();
  // Rule 7 is unknown to the lookup below, so this side has to fall back on the name in its
  // settings, whose surrounding blanks are there to be trimmed.
  std::shared_ptr<zeb::IZEBModel> A =
      InfoTakeoffModel({{"Description", "Tower"}, {"Owner", "Acme"}, {"BillCalcRule", "7"}},
                       {{"BQCalcRuleName", " 旧清单规则 "}});
  std::shared_ptr<zeb::IZEBModel> B =
      InfoTakeoffModel({{"Description", "TOWER"}, {"Owner", "Other"}, {"BillCalcRule", "8"}}, {});
  // Only the bill rule lookup is set, and it knows just id 8. The other three are null, and ids
  // that would need them are shown as not installed.
  TVPQInstalledNames Names{[](std::int32_t id) -> std::optional<std::string> {
                             if (id == 8) return "清单规则八";
                             return std::nullopt;
                           },
                           nullptr, nullptr, nullptr};
};

TEST_F(ProjInfoRows, ListsTheConditionsUnderTwoHeadingsAndMarksWhatDiffers) {
  const auto rows = Build();
  // Stops the test before rows[0] is read from a list that is too short.
  ASSERT_GE(rows.size(), 4u);
  EXPECT_TRUE(rows[0].IsHeading);
  EXPECT_EQ(rows[0].Name, "工程信息");
  int headings = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i].IsHeading) continue;
    ++headings;
    if (rows[i].Name == "编制信息") {
      EXPECT_EQ(rows[i + 1].Name, "建设单位");
    }
  }
  EXPECT_EQ(headings, 2);
  // Letter case alone is no difference.
  EXPECT_FALSE(Find(rows, "工程名称")->Differs);
  // The shipped conditions do not compare the compilers' part.
  EXPECT_EQ(Find(rows, "建设单位")->ValueB, "Other");
  EXPECT_FALSE(Find(rows, "建设单位")->Differs);
  // The values "Acme" and "Other" differed all along; this flag decides only whether the
  // difference is marked.
  Condition("Owner", "NeedCompare", true);
  EXPECT_TRUE(Find(Build(), "建设单位")->Differs);
  Condition("Owner", "VisibleFlag", false);
  EXPECT_FALSE(Find(Build(), "建设单位"));
  // Hiding one row leaves the heading above it in place.
  EXPECT_TRUE(Find(Build(), "编制信息"));
}

TEST_F(ProjInfoRows, RulesAndLibrariesShowNames) {
  auto rows = Build();
  const auto* rule = Find(rows, "清单规则");
  ASSERT_TRUE(rule);
  // Not installed: the name the project's settings keep, trimmed; installed: its name.
  EXPECT_EQ(rule->ValueA, "旧清单规则");
  EXPECT_EQ(rule->ValueB, "清单规则八");
  EXPECT_TRUE(rule->Differs);
  // Neither side uses a norm rule or a library: no rows for them.
  for (const char* name : {"定额规则", "清单库", "定额库"}) EXPECT_FALSE(Find(rows, name)) << name;

  // This side now has no rule name in its settings, so rule 9 ends in the fixed text for a missing
  // rule. The norm rule and library are named by this side alone, which is enough for a row; the
  // other side then reads as not using one.
  A = InfoTakeoffModel({{"BillCalcRule", "9"}, {"NormCalcRule", "3"}, {"NormDBID", "4"}}, {});
  rows = Build();
  EXPECT_EQ(Find(rows, "清单规则")->ValueA, "本机未安装该规则");
  EXPECT_EQ(Find(rows, "定额规则")->ValueA, "本机未安装该规则");
  EXPECT_EQ(Find(rows, "定额规则")->ValueB, "未使用定额规则");
  EXPECT_EQ(Find(rows, "定额库")->ValueA, "本机未安装该库");
  EXPECT_EQ(Find(rows, "定额库")->ValueB, "未使用定额库");
}

// The generator announces the libraries its sides name, as the setup of a machine would.
TEST_F(ProjInfoRows, TheSampleNamesBothSidesLibrariesFromTheAnnouncedList) {
  namespace fs = std::filesystem;
  // The generator is expected in the same folder as the running test program, which is found
  // through Linux's /proc.
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path output =
      fs::temp_directory_path() / ("proj_info_sample_" + std::to_string(::getpid()));
  ASSERT_EQ(
      std::system(((bin / "samplegen").string() + " " + output.string() + " >/dev/null").c_str()),
      0);
  ::setenv("TAVELORIX_CONFIG_DIR", (output / "config").c_str(), 1);
  // Drops service instances left from earlier, so that the names are looked up with the
  // configuration folder set just above.
  mxt::TMXTWorkDBInfoService::SetInstance(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  for (const char* side : {"A", "B"}) {
    auto model = zeb::test::Engine()->CreateModel(false);
    zeb::test::Engine()->GetLoader()->Load((output / side / "ProjData.ZEB").string(), *model);
    (side[0] == 'A' ? A : B) = model;
  }
  const auto rows =
      BuildProjInfoRows(*Compare, A.get(), B.get(), TVPQInstalledNames::FromMachine());
  // Dropped again, so that later tests do not go on with services that belong to the sample's
  // folder.
  mxt::TMXTWorkDBInfoService::SetInstance(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  ::unsetenv("TAVELORIX_CONFIG_DIR");
  std::error_code ec;
  // The folder goes before the checks: a failing ASSERT leaves the test at once and would
  // otherwise skip the cleanup. The error code form keeps a failed removal from throwing.
  fs::remove_all(output, ec);
  ASSERT_TRUE(Find(rows, "清单库"));
  ASSERT_TRUE(Find(rows, "定额库"));
  EXPECT_EQ(Find(rows, "清单库")->ValueA, "清单库R10.0");
  EXPECT_EQ(Find(rows, "清单库")->ValueB, "清单库R10.0");
  EXPECT_EQ(Find(rows, "定额库")->ValueA, "定额库R10.0");
  EXPECT_EQ(Find(rows, "定额库")->ValueB, "定额库R10.0");
}

}  // namespace
}  // namespace vpq
