/*
 * Checks how the bid modes of two projects combine into one comparison mode, when their calc rules
 * and libraries count as equal, and which rule database the combined mode opens. The first two
 * tests need only small models from RuleModel. The last one also needs rule files on disk: its
 * fixture saves two, lists them in an ini file and builds the rule service from a registry object.
 * The tables in those files carry the file's letter, so an opened database shows which file it
 * came from.
 */
#include "compare/bid_modes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "base/registry.h"
#include "engine/engine.h"
#include "base/test_temp_folder.h"
#include "platform/engine_loader.h"
#include "model/core/takeoff_fixture.h"
#include "projects/calc_rule_db_info.h"

namespace vpq {
namespace {

using namespace mxt::test;

std::shared_ptr<zeb::IZEBEngine> BidEngine() {
  return zeb::ZEBEngineUtils::GetEngine("");
}

// Business.ProjInfo with the rule and library fields; -1 leaves a field null.
std::shared_ptr<zeb::IZEBModel> RuleModel(int bidMode, int bill, int norm, int bq = -1,
                                          int normDb = -1) {
  auto model = BidEngine()->CreateModel(false);
  auto info = model->CreateDatabase("Business")->CreateTable("ProjInfo")->Schema();
  Key(*info, "ID");
  for (const char* field : {"BidMode", "BillCalcRule", "NormCalcRule", "BQDBID", "NormDBID"})
    Data(*info, field, kInt);
  // The fields are declared before the model goes to Ready, and the row is added after.
  model->SetState(zeb::TZEBState::Ready);
  auto row = AddRow(*model->FindTable("Business", "ProjInfo"), {{"ID", 1}});
  const std::pair<const char*, int> values[] = {
      {"BidMode", bidMode}, {"BillCalcRule", bill}, {"NormCalcRule", norm},
      {"BQDBID", bq},       {"NormDBID", normDb}};
  // Only -1 is skipped, so a 0 is stored as a real value, which the mode pair 0/1 below relies on.
  for (const auto& [field, value] : values)
    if (value != -1) row->SetValue(field, value);
  return model;
}

TEST(BidModes, CombinedBidModeTable) {
  // Equal modes keep their number, while 1 with 3 gives 4 and 3 with 1 gives 5, so the order of
  // the sides matters. Mode 2 beside a different mode gives 0, and so does 0 beside 1.
  const int cases[][3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {1, 3, 4}, {3, 1, 5},
                          {2, 3, 0}, {1, 2, 0}, {3, 2, 0}, {0, 1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(CombineBidModes(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
    EXPECT_EQ(GetBidMode(*RuleModel(c[0], 1, 1), *RuleModel(c[1], 1, 1)), c[2]);
  }
}

TEST(BidModes, SameRulesAndLibrariesTable) {
  struct Case {
    int ModeA, BillA, NormA, ModeB, BillB, NormB;
    bool Same;
  };
  // Modes 1 and 3 match when the ids agree, but 2 against 3 fails even with equal ids. One
  // differing id is enough for a mismatch, such as bill 11 against 13.
  const Case cases[] = {
      {1, 11, 12, 1, 11, 12, true},  {1, 11, 12, 3, 11, 12, true}, {3, 11, 12, 1, 11, 12, true},
      {2, 11, 12, 3, 11, 12, false}, {1, 11, 12, 1, 13, 12, false},
      {1, 11, -1, 1, 11, 7, true},  // a null counts as the same
      {1, 11, 12, 1, 11, 13, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SameCalcRules(*RuleModel(c.ModeA, c.BillA, c.NormA),
                            *RuleModel(c.ModeB, c.BillB, c.NormB)),
              c.Same)
        << c.ModeA << " " << c.BillA << " " << c.NormA;
  EXPECT_TRUE(SameLibraries(*RuleModel(1, 1, 1, 5, 6), *RuleModel(1, 1, 1, 5, 6)));
  // Each side lacks a different library id, so both fields compare a value with a null.
  EXPECT_TRUE(SameLibraries(*RuleModel(1, 1, 1, -1, 6), *RuleModel(1, 1, 1, 5, -1)));
  EXPECT_FALSE(SameLibraries(*RuleModel(1, 1, 1, 5, 6), *RuleModel(1, 1, 1, 4, 6)));
  EXPECT_FALSE(SameLibraries(*RuleModel(1, 1, 1, 5, 6), *RuleModel(1, 1, 1, 5, 7)));
}

// Installed rules: bill 11 and norm 12, each a model with both rule databases whose single
// table names the file it came from.
class RuleDatabases : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVELORIX_CONFIG_DIR", FConfig.Path().c_str(), 1);
    std::ofstream ini(FConfig.Path() + "/HKEY_LOCAL_MACHINE.ini");
    // Name, IsBillRule flag and rule id: the last test's model refers to these ids, 11 as its bill
    // rule and 12 as its norm rule.
    for (const auto& [name, bill, id] : {std::tuple{"B", 1, 11}, std::tuple{"N", 0, 12}}) {
      ini << "[\\SOFTWARE\\Tavelorix\\CalcRule\\9.0\\" << name << "]\nIsBillRule=" << bill
          << "\nCalcRuleID=" << id << "\nDBID=1\nInstallDir=" << FRules.Path()
          << "/\nDataBaseName=" << name << ".ZEB\nInnerVersion=1\n";
      auto model = BidEngine()->CreateModel(false);
      for (const char* db : {"BQCalcRule", "NormCalcRule"})
        Key(*model->CreateDatabase(db)->CreateTable(std::string(name) + "Rules")->Schema(), "ID");
      model->SetState(zeb::TZEBState::Ready);
      BidEngine()->GetSaver()->Save(FRules.Path() + "/" + name + ".ZEB", *model);
    }
    // Closing flushes the buffered text, so both entries are on disk before the registry and the
    // service are created.
    ini.close();
    base::TRegistry registry(base::HKEY_LOCAL_MACHINE);
    FService = std::make_shared<mxt::TMXTCalcRuleDBInfoService>(registry);
  }
  // Keeps later tests in this process from inheriting the path of this test's temp folder.
  void TearDown() override { ::unsetenv("TAVELORIX_CONFIG_DIR"); }

  // "<file>:<database>" of the database found, "" for none.
  std::string Found(TVPQRuleKind kind, const zeb::IZEBModel& model, bool audit, int mode) {
    auto db = GetCalcRuleDB(kind, model, *FService, audit, mode);
    if (!db.Database) return "";
    // Both databases of a file hold the same table name, so the table tells the file and Name()
    // tells the database. A database with neither table gives "?", which no case expects.
    for (const char* file : {"B", "N"})
      if (db.Database->TableByName(std::string(file) + "Rules"))
        return std::string(file) + ":" + db.Database->Name();
    return "?";
  }

  // Declared before the service, so the folders are destroyed after it.
  TTestTempFolder FConfig, FRules;
  std::shared_ptr<mxt::TMXTCalcRuleDBInfoService> FService;
};

TEST_F(RuleDatabases, SideAndKindPickTheRuleModelAndDatabase) {
  auto model = RuleModel(1, 11, 12);
  auto unknown = RuleModel(1, 99, 98);
  struct Case {
    TVPQRuleKind Kind;
    bool Audit;
    int Mode;
    const char* Expected;
  };
  const auto bill = TVPQRuleKind::Bill;
  const auto norm = TVPQRuleKind::Norm;
  // Modes 1 and 2 give both kinds the same database. In mode 3 the file is N and the kind picks
  // the database. In 4 and 5 the side matters too: for mode 5 the audited bill lookup lands in N,
  // the other side's norm lookup in B.
  const Case cases[] = {
      {bill, true, 1, "B:BQCalcRule"},   {norm, false, 1, "B:BQCalcRule"},
      {bill, true, 2, "N:NormCalcRule"}, {bill, false, 2, "N:NormCalcRule"},
      {bill, true, 3, "N:BQCalcRule"},   {norm, true, 3, "N:NormCalcRule"},
      {bill, true, 4, "B:BQCalcRule"},   {norm, false, 4, "N:NormCalcRule"},
      {bill, true, 5, "N:BQCalcRule"},   {norm, false, 5, "B:NormCalcRule"},
      {bill, true, 0, ""},               {norm, false, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Found(c.Kind, *model, c.Audit, c.Mode), c.Expected)
        << static_cast<int>(c.Kind) << " " << c.Audit << " " << c.Mode;
  // A rule id that no installed rule carries opens nothing.
  EXPECT_EQ(Found(bill, *unknown, true, 1), "");
  // Mode 2 goes by the norm rule id, here 98, where mode 1 went by the bill rule id 99.
  EXPECT_EQ(Found(norm, *unknown, true, 2), "");
}

}  // namespace
}  // namespace vpq
