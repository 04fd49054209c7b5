// Samples of an older data level against the current rule library: the older library's
// schema and the user's choices, brought back to the current level by the takeoff upgrader's
// schema difference and dictionary refresh.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/test_temp_folder.h"
#include "base/zip_file.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "projects/project_upgrader.h"
#include "projects/schema_difference.h"

namespace mxt::test {
namespace {

namespace fs = std::filesystem;

// Runs the sample generator as a separate program, then loads the projects it wrote and checks
// them. The first test writes a current and an older sample, upgrades the older model in memory,
// and compares the result with the current sample and with the rule template. The second test
// writes samples of several builds and checks the build number in their help rows and the quantity
// files in their containers. The helpers turn models into lists of strings, so a failed comparison
// prints the rows or fields that differ.
std::shared_ptr<zeb::IZEBModel> LoadLevelModel(const std::string& file) {
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(file, *model);
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// The order matters: the project to be upgraded comes first, the template it is measured against
// second. An empty result means the schemas agree.
std::vector<std::string> Differences(const zeb::IZEBModel& project, const zeb::IZEBModel& templ) {
  TMXTUpgradeIniFile list;
  list.Build(project, templ);
  return list.Lines();
}

// Each row of a table as "id:value|value..." of the fields named.
std::vector<std::string> Rows(const zeb::IZEBModel& model, const char* database, const char* table,
                              const std::vector<const char*>& fields) {
  std::vector<std::string> rows;
  // A table that is not found gives no rows, the same result as an empty table.
  auto found = model.FindTable(database, table);
  for (int i = 0; found && i < found->Count(); ++i) {
    auto row = found->Item(i);
    // The ID leads the text, so equal results need equal IDs in equal row order, not just equal
    // values. Row 3 with the values "V" and "m3" becomes "3:V|m3|".
    std::string text = std::to_string(row->ID()) + ":";
    for (const char* field : fields) text += row->GetAsString(field) + "|";
    rows.push_back(text);
  }
  return rows;
}

// Searches the sub-types of element type 0 only and returns the Index field of the first match,
// not the row's ID. The table must exist.
int IndexOfSubType(const zeb::IZEBModel& model, const char* description) {
  auto types = model.FindTable("Business", "TypeDict");
  for (int i = 0; i < types->Count(); ++i)
    if (types->Item(i)->GetAsString("ElementTypeID") == "0" &&
        types->Item(i)->GetAsString("Description") == description)
      return types->Item(i)->GetAsInteger("Index");
  return -1;
}

TEST(SampleLevel, OlderLibraryUpgradesToTheCurrentSample) {
  TTestTempFolder box;
  // The generator and the data folder are looked up beside the test binary, so the working
  // directory does not matter.
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  for (const auto& [folder, args] :
       {std::pair{"current", ""}, {"older", "--level 9.100 --build 2800"}})
    ASSERT_EQ(std::system(
                  ((bin / "samplegen").string() + " " + args + " " + (box / folder) + " >/dev/null")
                      .c_str()),
              0);
  auto current = LoadLevelModel(box / "current/A/ProjData.ZEB");
  auto older = LoadLevelModel(box / "older/A/ProjData.ZEB");
  ASSERT_EQ(CalcRuleTemplateID(*older), 12);
  const std::string templFile = FindCalcRuleTemplate(12, (bin / "data").string());
  ASSERT_FALSE(templFile.empty());
  auto templ = LoadLevelModel(templFile);

  // This is the baseline: the current sample has no differences, so those found next come from the
  // older level.
  EXPECT_EQ(Differences(*current, *templ), std::vector<std::string>{})
      << "the current level is written with the template's schema";
  // Only these lines are required; the list may hold more. They also prove that the upgrade below
  // has work to do.
  const auto lines = Differences(*older, *templ);
  for (const char* line :
       {"Business QtyDict Description", "Business QtyDict Unit", "Business TypeDict Level",
        "Business QtyGroupSetting QtyGroupSettingID", "BQCalcRule MXTWallCalcSettings DeductMethod",
        "NormCalcRule MXTSlabCalcSettings JointMethod"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

  // The upgrader changes the older model in place, so the checks below read that same object.
  TMXTProjectUpgrader upgrader(older, templ, 9100);
  // The schema is levelled before the rows are refreshed: QtyDict's Description and Unit are among
  // the differing fields above and are compared as data below.
  upgrader.ApplySchemaDifference();
  upgrader.RefreshDictionaries();

  EXPECT_EQ(Differences(*older, *templ), std::vector<std::string>{});
  // The dictionaries and the element data end as the current level writes them.
  for (const auto& [table, fields] : std::vector<std::pair<const char*, std::vector<const char*>>>{
           {"QtyDict", {"ElementTypeID", "QtyType", "Code", "Description", "Unit"}},
           {"QtyGroupSetting", {"ElementTypeID", "GroupTerm", "GroupFieldName"}},
           {"MaterialDict", {"ElementTypeID", "Description", "Kind"}},
           {"Wall_GEO", {"ElementID", "Type"}}})
    EXPECT_EQ(Rows(*older, "Business", table, fields), Rows(*current, "Business", table, fields))
        << table;
  // A result of -1 would mean the sub-type is gone, so these three checks also prove that each one
  // is still there.
  EXPECT_EQ(IndexOfSubType(*older, "砌块墙"), 0);
  EXPECT_EQ(IndexOfSubType(*older, "间壁墙"), 254) << "the partition wall moves to 254";
  EXPECT_EQ(IndexOfSubType(*older, "旧式隔墙"), 7) << "the project's own sub-type stays";
  EXPECT_EQ(older->FindTable("Business", "QtyRangeSettings")->Count(), 0);

  for (const char* library : {"BQCalcRule", "NormCalcRule"}) {
    SCOPED_TRACE(library);
    auto rules = older->FindTable(library, "InternalQtyCalcRule");
    // Row 1 is checked against a fixed number because it is the user's choice; rows 2 and 3 are
    // read from the template, so they follow the library.
    EXPECT_EQ(rules->ByID(1)->GetAsInteger("CalcRuleID"), 7) << "the user's item is kept";
    EXPECT_EQ(rules->ByID(2)->GetAsInteger("CalcRuleID"),
              templ->FindTable(library, "InternalQtyCalcRule")->ByID(2)->GetAsInteger("CalcRuleID"))
        << "a rule left at its default takes the library's";
    EXPECT_EQ(rules->ByID(3)->GetAsInteger("CalcRuleID"),
              templ->FindTable(library, "InternalQtyCalcRule")->ByID(3)->GetAsInteger("CalcRuleID"))
        << "an item the library no longer offers gives way to the library's";
    auto wall = older->FindTable(library, "MXTWallCalcSettings");
    EXPECT_EQ(wall->Schema()->Fields().ByName("DeductMethod")->Kind(), zeb::TZEBFieldKind::fkEnum);
    EXPECT_EQ(wall->Item(0)->GetAsInteger("DeductMethod"), 2)
        << "a setting of another kind takes the library's value";
    // The two libraries expect different values here and for DeductSlab, so settings mixed up
    // between them would fail.
    EXPECT_DOUBLE_EQ(wall->Item(0)->GetAsFloat("MinDeductArea"),
                     std::string(library) == "BQCalcRule" ? 0.5 : 0.3)
        << "a setting whose definition stayed keeps the user's value";
    EXPECT_EQ(older->FindTable(library, "MXTBeamCalcSettings")->Item(0)->GetAsBoolean("DeductSlab"),
              std::string(library) == "BQCalcRule");
    auto slab = older->FindTable(library, "MXTSlabCalcSettings");
    EXPECT_EQ(slab->Item(0)->GetAsInteger("JointMethod"), 1)
        << "a setting whose items moved takes the library's value";
    // The comparison covers the order of the names as well as their presence.
    EXPECT_EQ(slab->Schema()->Fields().ByName("JointMethod")->EnumNames(),
              (std::vector<std::string>{"不分割", "按梁分割", "按墙分割"}));
  }
}

}  // namespace
// An older sample is what its build wrote: the build signs the last help row (the comparison
// picks the quantity reader by it), and a build before 1858 keeps its quantities in the one
// file "ProjData.Qty" with none of the later part files; from 1858 on the parts.
TEST(SampleLevel, OlderSidesCarryTheirBuildAndItsQuantityFiles) {
  TTestTempFolder box;
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  struct TCase {
    const char* Build;
    bool OneFile;
  };
  // The builds lie on both sides of 1858. As text "752" would sort after "1858", so this case
  // holds only if builds are compared as numbers.
  for (const TCase& c : {TCase{"1700", true}, TCase{"752", true}, TCase{"2800", false}}) {
    SCOPED_TRACE(c.Build);
    // Each build gets its own folder, such as "b1700", so no run overwrites another.
    const std::string out = box / (std::string("b") + c.Build);
    ASSERT_EQ(std::system(((bin / "samplegen").string() + " --level 9.100 --build " + c.Build +
                           " " + out + " >/dev/null")
                              .c_str()),
              0);
    for (const char* side : {"A", "B"}) {
      SCOPED_TRACE(side);
      auto model = LoadLevelModel(out + "/" + side + "/ProjData.ZEB");
      auto help = model->FindTable("Business", "HelpInfo");
      // Stops here on an empty table, since the last row's index would otherwise be -1.
      ASSERT_GT(help->Count(), 0);
      EXPECT_EQ(help->Item(help->Count() - 1)->GetAsString("SoftwareVersion"),
                std::string("9.1.0.") + c.Build);
      base::TZipFile container;
      container.Open(out + "/" + side + ".MXT9");
      // An entry at index 0 counts as found, hence the test for zero or more.
      EXPECT_EQ(container.IndexOf("ProjData.Qty") >= 0, c.OneFile);
      // All eight parts, 0 to 7, must be there for build 2800 and none for 1700 or 752. The entry
      // names have a space before the number, as in "ProjData_ 0.Qty".
      for (int part = 0; part < 8; ++part)
        EXPECT_EQ(container.IndexOf("ProjData_ " + std::to_string(part) + ".Qty") >= 0, !c.OneFile)
            << part;
    }
  }
}

}  // namespace mxt::test
