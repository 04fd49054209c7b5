/*
 * Saves the calculation rule models and registers them in a machine settings file, all under one
 * output folder. Each entry of the rule table gives a model file in a folder of its own and then a
 * settings key holding that folder and file name, so the two agree. The library keys follow the
 * rules, and the settings file is updated once, after the last key is set.
 */
#include "sample_rules.h"

#include "sample_calc_settings.h"

#include <filesystem>
#include <tuple>

#include "base/registry.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"

namespace samplegen {

namespace {

namespace fs = std::filesystem;

// One row drives both outputs: where the model is saved and what it contains, and the values under
// the rule's settings key. The bill row, for example, gives rules/bill/BQCalcRule.ZEB, registered
// with CalcRuleID 11 and DBID 1.
struct TRule {
  const char* Name;  // as the samples' ProjSetting names it
  bool IsBill;
  int CalcRuleID;
  int DBID;
  const char* Folder;
  const char* Database;  // also the model file's name
  const char* Table;
};
constexpr TRule kRules[] = {
    {"清单规则R9.0", true, 11, 1, "bill", "BQCalcRule", "InternalQtyCalcRule"},
    {"定额规则R9.0", false, 12, 2, "norm", "NormCalcRule", "QtyCalcRule"}};

// Quantity code and its calculation expression.
constexpr std::pair<const char*, const char*> kExpressions[] = {
    {"SL", "1"}, {"CD", "L"}, {"MJ", "S"}, {"TJ", "V"}, {"KLMJ", "S"}};

void WriteRuleModel(zeb::IZEBEngine& engine, const TRule& rule, const std::string& file) {
  auto model = engine.CreateModel(false);
  auto& fields = model->CreateDatabase(rule.Database)->CreateTable(rule.Table)->Schema()->Fields();
  fields.Add(zeb::TZEBFieldKind::fkPrimaryKey, "ID");
  fields.Add(zeb::TZEBFieldKind::fkNormalData, "QtyCode", zeb::TZEBDataType::dtShortString);
  fields.Add(zeb::TZEBFieldKind::fkNormalData, "CalcExpr", zeb::TZEBDataType::dtString);
  // A project with both kinds of rules takes the standard settings of both from its norm
  // rule's model, so every rule model carries both databases' settings.
  for (const char* database : {"BQCalcRule", "NormCalcRule"})
    CreateCalcSettingSchema(*model, database, TSettingsOwner::Standard);
  // Every schema is complete before this switch and rows are written only after it, so a new field
  // belongs above and new records below.
  model->SetState(zeb::TZEBState::Ready);
  for (const char* database : {"BQCalcRule", "NormCalcRule"})
    WriteCalcSettings(*model, database, TSettingsOwner::Standard);
  auto table = model->FindTable(rule.Database, rule.Table);
  int id = 1;
  // IDs count from 1 in the order of kExpressions: SL gets 1, KLMJ gets 5. An entry inserted in
  // the middle renumbers those after it in both models.
  for (const auto& [code, expression] : kExpressions) {
    auto record = table->NewRecord();
    record->SetID(id++);
    record->SetAsString("QtyCode", code);
    record->SetAsString("CalcExpr", expression);
    table->Append(record);
  }
  engine.GetSaver()->Save(file, *model);
}

}  // namespace

void WriteInstalledRules(zeb::IZEBEngine& engine, const std::string& output) {
  const fs::path root = fs::absolute(output);
  fs::create_directories(root / "config");
  const fs::path settings = root / "config" / "HKEY_LOCAL_MACHINE.ini";
  // The file of an earlier run goes first, so keys no longer written cannot survive in it; with no
  // such file this does nothing.
  fs::remove(settings);
  base::TIniFile ini(settings.string());
  for (const auto& rule : kRules) {
    const fs::path folder = root / "rules" / rule.Folder;
    fs::create_directories(folder);
    const std::string model = std::string(rule.Database) + ".ZEB";
    WriteRuleModel(engine, rule, (folder / model).string());
    const std::string key = std::string("\\SOFTWARE\\Tavelorix\\CalcRule\\9.0\\") + rule.Name;
    ini.WriteInteger(key, "IsBillRule", rule.IsBill ? 1 : 0);
    ini.WriteInteger(key, "CalcRuleID", rule.CalcRuleID);
    ini.WriteInteger(key, "DBID", rule.DBID);
    // The path is absolute because root is, so it holds whatever directory a reader runs in, but
    // it goes stale if the output folder is moved.
    ini.WriteString(key, "InstallDir", folder.string() + "/");
    ini.WriteString(key, "DataBaseName", model);
    ini.WriteString(key, "InnerVersion", kSampleRuleVersion);
  }
  // The bill and norm libraries the sides' ProjInfo names (BQDBID 1, NormDBID 2).
  for (const auto& [name, isBill, dbId] :
       {std::tuple{"清单库R10.0", 1, 1}, std::tuple{"定额库R10.0", 0, 2}}) {
    const std::string key = std::string("\\SOFTWARE\\Tavelorix\\NormDB\\10.0\\") + name;
    ini.WriteInteger(key, "IsBillDB", isBill);
    ini.WriteInteger(key, "DBID", dbId);
  }
  ini.UpdateFile();
}

}  // namespace samplegen
