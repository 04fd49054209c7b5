/*
 * Loads the installed calculation rules from the registry into a norm list and a bill list, and
 * finds the one a project refers to. The service fills both lists in its constructor and offers
 * them read-only afterwards. One shared instance is made on demand under a lock. A project's rule
 * is found by taking an ID from the first "ProjInfo" row and searching the matching list.
 */
#include "projects/calc_rule_db_info.h"

#include <mutex>

#include "base/registry.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"

namespace mxt {

std::string TCalcRuleDBInfo::GetFullPath() const {
  std::string path = FInstallDir;
  // Adds the backslash only where it is missing: "D:\Rules" and "D:\Rules\" lead to the same path.
  // An empty folder gives a backslash and the file name.
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + FDataBaseName;
}

TCalcRuleDBInfoPtr TCalcRuleDBInfos::FindByID(std::int32_t calcRuleId) const {
  for (const auto& info : FItems)
    if (info->GetCalcRuleID() == calcRuleId) return info;
  return nullptr;
}

TMXTCalcRuleDBInfoService::TMXTCalcRuleDBInfoService() {
  base::TRegistry registry(base::HKEY_LOCAL_MACHINE);
  Load(registry);
}

TMXTCalcRuleDBInfoService::TMXTCalcRuleDBInfoService(base::TRegistry& registry) {
  Load(registry);
}

namespace {
// Guards the pointer below, which Instance and SetInstance both touch.
std::mutex instanceLock;
std::shared_ptr<TMXTCalcRuleDBInfoService> instance;
}  // namespace

std::shared_ptr<TMXTCalcRuleDBInfoService> TMXTCalcRuleDBInfoService::Instance() {
  // The lock is held while the registry is read, so threads arriving together wait and share one
  // service. If creation throws, the pointer stays empty and the next call tries again.
  std::lock_guard guard(instanceLock);
  if (!instance) instance = MXTCustomService::Create<TMXTCalcRuleDBInfoService>();
  return instance;
}

void TMXTCalcRuleDBInfoService::SetInstance(std::shared_ptr<TMXTCalcRuleDBInfoService> service) {
  std::lock_guard guard(instanceLock);
  // Callers that already hold the former service keep it alive through their own pointer.
  instance = std::move(service);
}

void TMXTCalcRuleDBInfoService::Load(base::TRegistry& registry) {
  if (!registry.OpenKeyReadOnly(kCalcRuleKey)) return;
  const std::vector<std::string> names = registry.GetKeyNames();
  for (const auto& name : names) {
    // Sub-key names are relative to the rules' key.
    if (!registry.OpenKeyReadOnly(kCalcRuleKey) || !registry.OpenKeyReadOnly(name)) continue;
    bool complete = true;
    for (const char* value :
         {"IsBillRule", "CalcRuleID", "DBID", "InstallDir", "DataBaseName", "InnerVersion"})
      complete = complete && registry.ValueExists(value);
    if (!complete) continue;
    auto info = std::make_shared<TCalcRuleDBInfo>();
    // Adding to a list comes last, so a value that fails to read leaves no half-filled entry, and
    // the loop goes on with the next sub-key.
    try {
      const bool isBill = registry.ReadBool("IsBillRule");
      info->SetCalcRuleID(registry.ReadInteger("CalcRuleID"));
      info->SetDBID(registry.ReadInteger("DBID"));
      info->SetName(name);
      info->SetInstallDir(registry.ReadString("InstallDir"));
      info->SetDataBaseName(registry.ReadString("DataBaseName"));
      info->SetInnerVersion(registry.ReadString("InnerVersion"));
      (isBill ? FBillRules : FNormRules).Add(std::move(info));
    } catch (const base::ERegistryError&) {
      // A value that is no number counts as missing.
    }
  }
  registry.CloseKey();
}

TCalcRuleDBInfoPtr TMXTCalcRuleDBInfoService::FindProjectRule(const zeb::IZEBModel& model) const {
  // Required by GetCalcRules, but the caller here learns only the rule, not which list it came
  // from.
  bool isNorm = true;
  TCalcRuleDBInfoPtr info;
  MXTCommonUtils::GetCalcRules(*this, model, isNorm, info);
  return info;
}

void MXTCommonUtils::GetCalcRules(const TMXTCalcRuleDBInfoService& rules,
                                  const zeb::IZEBModel& model, bool& isNorm,
                                  TCalcRuleDBInfoPtr& info) {
  info = nullptr;
  isNorm = true;
  auto table = model.FindTable("Business", "ProjInfo");
  if (!table || table->Count() == 0) return;
  auto row = table->Item(0);
  auto positive = [&](const char* field) {
    return row->HasField(field) && !row->IsNull(field) && row->GetAsInteger(field) > 0;
  };
  // The norm rule wins whenever its ID is positive: with NormCalcRule 12 and BillCalcRule 7 only
  // the norm list is searched, and if 12 isn't installed the result is null without trying 7. A
  // null or 0 NormCalcRule lets 7 be looked up in the bill list.
  if (positive("NormCalcRule")) {
    info = rules.GetNormRules().FindByID(row->GetAsInteger("NormCalcRule"));
  } else if (positive("BillCalcRule")) {
    info = rules.GetBillRules().FindByID(row->GetAsInteger("BillCalcRule"));
    isNorm = false;
  }
}

}  // namespace mxt
