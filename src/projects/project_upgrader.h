#pragma once

// The takeoff project upgrader's structural work: the project model is brought to the schema
// of the template (the current calculation-rule library model), then its dictionaries,
// quantity definitions and calculation rules are refreshed from the template while the
// user's own choices are kept (the rule chosen per internal quantity, settings whose
// definition did not change, sub-type numbering with element data renumbered, materials the
// library dropped). The upgrade driver calls these in order; both models stay the caller's.

#include <cstdint>
#include <memory>
#include <string>

#include "projects/edo_prop_stream_upgrader.h"
#include "projects/schema_difference.h"

namespace zeb {
class IZEBModel;
}

namespace mxt {

class TMXT2008Project;
class TMXTUpgradeProjectLog;

// The upgrade's messages.
inline constexpr char kMsgNoRuleLibrary[] = "没有执行工程升级。原因：没有找到安装的规则库。";
inline constexpr char kMsgDeleteTemplateFailed[] = "删除临时升级计算规则库文件失败";
// The rule-library version the upgrade stamps.
inline constexpr char kUpgradeRuleVersion[] = "9.10.0.1858";

// The rule whose library an older project is upgraded to: ProjInfo.NormCalcRule of record 0
// when it names a rule (not null, above 0), else BillCalcRule; -1 when neither does.
int CalcRuleTemplateID(const zeb::IZEBModel& project);
// The file name of a rule's template, "<ruleId>.zeb" (also its member name in an archive of
// templates).
std::string CalcRuleTemplateName(int ruleId);
// The shipped template of a rule: dataFolder + "CalcRules/<ruleId>.zeb", dataFolder defaulting
// to the program's "data/" folder (start-up installs the same files into the common data
// folder). Empty when there is no such file.
std::string FindCalcRuleTemplate(int ruleId, const std::string& dataFolder = "");

class TMXTProjectUpgrader {
 public:
  // fromVersion: the project's data version before the upgrade (for example 9014).
  TMXTProjectUpgrader(std::shared_ptr<zeb::IZEBModel> project,
                      std::shared_ptr<zeb::IZEBModel> templ, int fromVersion);
  // The driver's form: Upgrade loads the template and reads the version. log may be nil.
  explicit TMXTProjectUpgrader(TMXTUpgradeProjectLog* log = nullptr);
  virtual ~TMXTProjectUpgrader();

  // Brings model to the current data level in memory: the template from templatePath, the
  // preparation steps, the schema difference, the dictionary refresh, the version steps and
  // the stamps. Raises what a step raises (the model is then partly upgraded).
  void Upgrade(zeb::IZEBModel& model, const std::string& templatePath);
  // The comparison's entry: finds the template of the project's rule, upgrades without stamps
  // and removes the extracted template again. Raises kMsgNoRuleLibrary without a template.
  static void UpgradeForComparison(zeb::IZEBModel& model, TMXT2008Project& project);
  // A copy of the template of the project's calculation rule (CalcRuleTemplateID) in a
  // private temporary folder: the archive's member when the archive exists, else the shipped
  // template (FindCalcRuleTemplate). Answers whether path names it.
  static bool LocateTemplate(const zeb::IZEBModel& model, std::string& path);
  // An archive of rule templates: a plain zip of "<RuleID>.zeb" members, read instead of the
  // shipped templates when it exists. Default: "data/CalcRules.cr" beside the program; tests
  // may set another.
  static std::string TemplateArchive();
  static void SetTemplateArchive(const std::string& path);

  // The step groups run by Upgrade (public for the tests).
  void RunPreparationSteps();
  void RunVersionSteps();
  // Whether the project belongs to the second build line (build 753 on, 37 builds excepted).
  static bool IsSecondBuildLine(const std::string& lastWriteBuildVersion);

  // The stamps; the comparison's variant writes none.
  virtual bool WriteDBVersion(zeb::IZEBModel& model, const std::string& text);
  virtual bool WriteRuleVersion(zeb::IZEBModel& model, const std::string& text);
  virtual bool WriteBuildVersion(zeb::IZEBModel& model, const std::string& text);

  int From() const { return FFromVersion; }
  int To() const { return FTo; }

  // Whether two field definitions are equal for the upgrade.
  static bool FieldSchemasEqual(const zeb::IZEBFieldSchema& a, const zeb::IZEBFieldSchema& b);

  // Builds the difference list against the template, switches both models to design state,
  // drops the tables older versions kept, applies the list and copies the table-level
  // definitions of "Business". Raises when the project lacks a database of the template.
  void ApplySchemaDifference();
  const TMXTUpgradeIniFile& DifferenceList() const { return FDifference; }

  // Refreshes dictionaries, quantity definitions and rules from the template (both models
  // in ready state afterwards).
  void RefreshDictionaries();

  // The parts of RefreshDictionaries.
  void RenumberTypeDict();
  void CarryOverCalcRuleChoice(const std::string& library);
  // A setting keeps the project's value where its definition equals the template's and the
  // schema difference (when applied by this upgrader) did not name it.
  void CarryOverCalcSettings(const std::string& library);
  void RefreshMaterialDict();
  // Deletes every project record of the table; nothing when either model lacks it.
  void ClearTable(const std::string& database, const std::string& table);
  // Appends copies of every template record (with their keys); nothing when either model
  // lacks the table.
  void CopyTableRecords(const std::string& table, const std::string& database);

 private:
  bool Guard(int atMost, int atLeast) const { return FFromVersion <= atMost && FTo >= atLeast; }
  void FixFieldValues();
  void RefreshImportTypes(const std::string& table);
  void AddImportTypes2009();
  void UpdateMeasureItemFlags();
  void AdoptFlagsFromSnapshots();
  void RemoveWrongUnitParents();
  void AddMissingElementRows();
  void RebuildGradeSettings();

  std::shared_ptr<zeb::IZEBModel> FProject;
  std::shared_ptr<zeb::IZEBModel> FTemplate;
  int FFromVersion;
  TMXTUpgradeIniFile FDifference;
  int FTo = 9144;
  TMXTUpgradeProjectLog* FLog = nullptr;

 protected:
  // The project being opened for a comparison; nil otherwise.
  TMXT2008Project* FProjectRef = nullptr;
  TMXTTableSnapshot FBQWorkItems;
  TMXTTableSnapshot FNormWorkItems;
  TMXTTableSnapshot FFDBeams;
};

// The comparison's upgrader: no log, no version stamps.
class TMXTProjectUpgraderForVPQ : public TMXTProjectUpgrader {
 public:
  explicit TMXTProjectUpgraderForVPQ(TMXT2008Project* project) { FProjectRef = project; }
  bool WriteDBVersion(zeb::IZEBModel&, const std::string&) override { return true; }
  bool WriteRuleVersion(zeb::IZEBModel&, const std::string&) override { return true; }
  bool WriteBuildVersion(zeb::IZEBModel&, const std::string&) override { return true; }
};

// Sets the takeoff open's upgrade hooks (the comparison's upgrade, the after-load pass).
void InstallUpgradeHooks();

}  // namespace mxt
