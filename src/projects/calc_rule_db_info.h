#pragma once

// The calculation-rule databases installed on this machine, announced by the setup under
// HKEY_LOCAL_MACHINE "\SOFTWARE\Tavelorix\CalcRule\9.0\" (base::TRegistry's settings file):
// one sub-key per rule, named after it, with the values IsBillRule, CalcRuleID, DBID,
// InstallDir, DataBaseName and InnerVersion. Read once per process; a sub-key lacking any of
// the six values is skipped, and a missing key gives two empty lists.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/core/custom_service.h"

namespace base {
class TRegistry;
}
namespace zeb {
class IZEBModel;
}

namespace mxt {

inline constexpr char kCalcRuleKey[] = "\\SOFTWARE\\Tavelorix\\CalcRule\\9.0\\";

class TCalcRuleDBInfo {
 public:
  std::int32_t GetCalcRuleID() const { return FCalcRuleID; }
  const std::string& GetName() const { return FName; }
  const std::string& GetInstallDir() const { return FInstallDir; }
  // The install folder with a trailing backslash, then the database's file name.
  std::string GetFullPath() const;
  const std::string& GetDataBaseName() const { return FDataBaseName; }
  const std::string& GetInnerVersion() const { return FInnerVersion; }
  bool GetIsBillRule() const { return FIsBillRule; }
  std::int32_t GetDBID() const { return FDBID; }
  void SetDBID(std::int32_t value) { FDBID = value; }
  void SetDataBaseName(const std::string& value) { FDataBaseName = value; }
  void SetCalcRuleID(std::int32_t value) { FCalcRuleID = value; }
  void SetInstallDir(const std::string& value) { FInstallDir = value; }
  void SetName(const std::string& value) { FName = value; }
  void SetIsBillRule(bool value) { FIsBillRule = value; }
  void SetInnerVersion(const std::string& value) { FInnerVersion = value; }

 private:
  std::int32_t FCalcRuleID = 0;
  std::string FName;
  std::string FInstallDir;
  std::string FDataBaseName;
  std::string FInnerVersion;
  bool FIsBillRule = false;
  std::int32_t FDBID = 0;
};

using TCalcRuleDBInfoPtr = std::shared_ptr<TCalcRuleDBInfo>;

class TCalcRuleDBInfos {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TCalcRuleDBInfoPtr Get(int index) const { return FItems.at(static_cast<std::size_t>(index)); }
  // The first info with that id, nil when none.
  TCalcRuleDBInfoPtr FindByID(std::int32_t calcRuleId) const;
  void Add(TCalcRuleDBInfoPtr info) { FItems.push_back(std::move(info)); }

 private:
  std::vector<TCalcRuleDBInfoPtr> FItems;
};

class TMXTCalcRuleDBInfoService : public TMXTCustomService {
 public:
  // Loads the lists from the registry's local-machine settings.
  TMXTCalcRuleDBInfoService();
  // Loads the lists from the given registry (tests).
  explicit TMXTCalcRuleDBInfoService(base::TRegistry& registry);

  // The process-wide service, loaded on the first call.
  static std::shared_ptr<TMXTCalcRuleDBInfoService> Instance();
  // Replaces the process-wide service; nil reads the registry again on the next Instance.
  static void SetInstance(std::shared_ptr<TMXTCalcRuleDBInfoService> service);

  const TCalcRuleDBInfos& GetNormRules() const { return FNormRules; }
  const TCalcRuleDBInfos& GetBillRules() const { return FBillRules; }

  // The rule a takeoff project was built with: ProjInfo.NormCalcRule in the norm list when
  // set and positive, else a positive BillCalcRule in the bill list; nil when none.
  TCalcRuleDBInfoPtr FindProjectRule(const zeb::IZEBModel& model) const;

 private:
  void Load(base::TRegistry& registry);

  TCalcRuleDBInfos FNormRules;
  TCalcRuleDBInfos FBillRules;
};

// Lives with the rule lists: the element model's own utilities cannot reach them.
namespace MXTCommonUtils {
// The rule a takeoff project was built with (see FindProjectRule); isNorm is false only
// when the rule comes from the bill list.
void GetCalcRules(const TMXTCalcRuleDBInfoService& rules, const zeb::IZEBModel& model,
                  bool& isNorm, TCalcRuleDBInfoPtr& info);
}  // namespace MXTCommonUtils

}  // namespace mxt
