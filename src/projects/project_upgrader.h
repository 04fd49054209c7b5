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

#include "projects/schema_difference.h"

namespace zeb {
class IZEBModel;
}

namespace mxt {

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
  std::shared_ptr<zeb::IZEBModel> FProject;
  std::shared_ptr<zeb::IZEBModel> FTemplate;
  int FFromVersion;
  TMXTUpgradeIniFile FDifference;
};

}  // namespace mxt
