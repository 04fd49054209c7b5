#include "projects/calc_rule_db_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/registry.h"
#include "base/test_temp_folder.h"
#include "base/variant.h"
#include "projects/project_fixture.h"

namespace mxt {
namespace {

// Points the settings store at a fresh folder for the length of a test.
class TRuleDbConfigFolder {
 public:
  TRuleDbConfigFolder() { ::setenv("TAVELORIX_CONFIG_DIR", FFolder.Path().c_str(), 1); }
  ~TRuleDbConfigFolder() { ::unsetenv("TAVELORIX_CONFIG_DIR"); }
  void WriteMachineSettings(const std::string& text) const {
    FFolder.Write("HKEY_LOCAL_MACHINE.ini", text);
  }

 private:
  TTestTempFolder FFolder;
};

constexpr char kInstalled[] = R"([\SOFTWARE\Tavelorix\CalcRule\9.0\全国定额规则]
IsBillRule=0
CalcRuleID=208
DBID=3
InstallDir=D:\Rules\Norm
DataBaseName=Norm.zeb
InnerVersion=9.1.2
[\SOFTWARE\Tavelorix\CalcRule\9.0\清单规则]
IsBillRule=1
CalcRuleID=208
DBID=4
InstallDir=D:\Rules\Bill\
DataBaseName=Bill.zeb
InnerVersion=1.0
[\SOFTWARE\Tavelorix\CalcRule\9.0\Later]
IsBillRule=0
CalcRuleID=208
DBID=5
InstallDir=E:\
DataBaseName=Later.zeb
InnerVersion=2
[\SOFTWARE\Tavelorix\CalcRule\9.0\NoVersion]
IsBillRule=0
CalcRuleID=300
DBID=6
InstallDir=F:\
DataBaseName=X.zeb
[\SOFTWARE\Tavelorix\CalcRule\9.0\BadId]
IsBillRule=0
CalcRuleID=abc
DBID=7
InstallDir=G:\
DataBaseName=Y.zeb
InnerVersion=1
[\SOFTWARE\Tavelorix\CalcRule\9.0\Other]
IsBillRule=0
CalcRuleID=321
DBID=8
InstallDir=H:\
DataBaseName=Z.zeb
InnerVersion=1
)";

TEST(CalcRuleDBInfoService, InstalledRulesLoadFromTheMachineSettings) {
  TRuleDbConfigFolder config;
  config.WriteMachineSettings(kInstalled);
  const auto service = MXTCustomService::Create<TMXTCalcRuleDBInfoService>();
  const auto& norm = service->GetNormRules();
  const auto& bill = service->GetBillRules();
  ASSERT_EQ(norm.Count(), 3);  // without the sub-keys missing or spoiling a value
  ASSERT_EQ(bill.Count(), 1);
  // The same id in one list: the first enumerated wins.
  const auto first = norm.FindByID(208);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), "全国定额规则");
  EXPECT_EQ(first->GetDBID(), 3);
  EXPECT_EQ(first->GetInnerVersion(), "9.1.2");
  EXPECT_EQ(first->GetFullPath(), "D:\\Rules\\Norm\\Norm.zeb");
  EXPECT_FALSE(first->GetIsBillRule());
  EXPECT_EQ(norm.Get(1)->GetName(), "Later");
  // A bill rule with the same id is found in its own list.
  EXPECT_EQ(bill.FindByID(208)->GetName(), "清单规则");
  EXPECT_EQ(bill.FindByID(208)->GetFullPath(), "D:\\Rules\\Bill\\Bill.zeb");
  EXPECT_EQ(norm.FindByID(300), nullptr);
  EXPECT_EQ(bill.FindByID(321), nullptr);

  struct TCase {
    base::Variant Norm, Bill;
    const char* Expected;
    bool IsNorm;
  };
  const TCase cases[] = {
      {208, base::Variant(), "全国定额规则", true},
      {base::Variant(), 208, "清单规则", false},
      {0, 208, "清单规则", false},
      {-1, 0, nullptr, true},
      {321, 208, "Other", true},
      {999, 208, nullptr, true},  // a norm rule not installed: no fall-back to the bill rule
      {-1, 999, nullptr, false},
  };
  for (const auto& c : cases) {
    auto model = test::StateModel();
    auto row = model->FindTable("Business", "ProjInfo")->Item(0);
    row->SetValue("NormCalcRule", c.Norm);
    row->SetValue("BillCalcRule", c.Bill);
    const auto rule = service->FindProjectRule(*model);
    bool isNorm = !c.IsNorm;
    TCalcRuleDBInfoPtr info;
    MXTCommonUtils::GetCalcRules(*service, *model, isNorm, info);
    EXPECT_EQ(isNorm, c.IsNorm);
    EXPECT_EQ(info, rule);
    if (!c.Expected) {
      EXPECT_EQ(rule, nullptr);
      continue;
    }
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->GetName(), c.Expected);
  }
}

TEST(CalcRuleDBInfoService, NoKeyGivesTwoEmptyLists) {
  TRuleDbConfigFolder config;
  base::TRegistry registry(base::HKEY_LOCAL_MACHINE);
  TMXTCalcRuleDBInfoService service(registry);
  EXPECT_EQ(service.GetNormRules().Count(), 0);
  EXPECT_EQ(service.GetBillRules().Count(), 0);
}

}  // namespace
}  // namespace mxt
