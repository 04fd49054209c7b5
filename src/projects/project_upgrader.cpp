/*
 * Moves a project model onto a template model: first the schema, then the contents of its
 * dictionaries, quantity definitions and rule tables. The free functions at the top read the
 * project's rule id and turn it into a template path; the class works on the two loaded models.
 * ApplySchemaDifference comes first, because it fills the difference list that
 * CarryOverCalcSettings consults. RefreshDictionaries then writes the user's rule choices into the
 * template's records in memory, and only afterwards empties the project's tables and refills them
 * from that template. The template is therefore changed too and should not be reused as a pristine
 * copy.
 */
#include "projects/project_upgrader.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/data_utils.h"
#include "model/core/model_db_utils.h"
#include "projects/business_db.h"

namespace mxt {

namespace {

// Index values that RenumberTypeDict gives to the two wall types it recognises by their
// description. The two type ids below are compared with ElementTypeID.
constexpr int kPartitionWallIndex = 254;
constexpr int kInfillWallIndex = 253;
constexpr int kWallTypeId = 0;
constexpr int kBeamTypeId = 15;

// The calculation-setting tables of a rule library, one record each.
constexpr const char* kCalcSettingTables[] = {"EarthworkCalcSetting",
                                              "MXTFDCalcSettings",
                                              "MXTColumnCalcSettings",
                                              "MXTBeamCalcSettings",
                                              "MXTWallCalcSettings",
                                              "MXTSlabCalcSettings",
                                              "MXTParapetCalcSetting",
                                              "MXTOtherCalcSetting",
                                              "MXTWallFaceFinishSettings",
                                              "MXTDadoFinishSettings",
                                              "MXTCeilingFinishCalcSettings",
                                              "MXTIsolatedColumnFinsishCalcSettings",
                                              "MXTEarthworkBackfillCalcSetting",
                                              "MXTHungCeilingFinishCalcSettings",
                                              "MXTFloorAreaCalcSettings",
                                              "MXTSkirtCalcSettings",
                                              "MXTInsulatingLayerCalcSettings",
                                              "MXTLintelCalcSettings",
                                              "MXTEaveCalcSettings"};

using TRecords = std::vector<std::shared_ptr<zeb::IZEBRecord>>;

// Tags put on template records by CarryOverCalcRuleChoice. A rule goes from unused to in use to
// handled, and only a rule in use accepts a user's choice, so the first matching project rule wins
// and later matches are passed over.
enum : std::int64_t { kMarkUnused = 0, kMarkInUse = 1, kMarkHandled = 2 };

// A null result means the model has no such table; callers test for it and skip their step, since
// older projects and templates need not hold the same tables.
std::shared_ptr<zeb::IZEBTable> FindTable(const zeb::IZEBModel& model, const std::string& database,
                                          const std::string& table) {
  return model.FindTable(database, table);
}

// Takes a snapshot of the records as shared pointers, so a caller can append to or edit the table
// while looping without disturbing the loop.
TRecords RecordsOf(const zeb::IZEBTable& table) {
  TRecords records;
  records.reserve(static_cast<std::size_t>(table.Count()));
  for (int i = 0; i < table.Count(); ++i) records.push_back(table.Item(i));
  return records;
}

// A linear scan that keeps table order. Callers nest it inside other loops, so its cost grows with
// the product of the table sizes.
TRecords RecordsWhere(const zeb::IZEBTable& table,
                      const std::function<bool(zeb::IZEBRecord&)>& predicate) {
  TRecords records;
  for (int i = 0; i < table.Count(); ++i) {
    auto record = table.Item(i);
    if (predicate(*record)) records.push_back(record);
  }
  return records;
}

// Fields a copy can write: stored values, not the key, not computed, not nested tables.
bool IsCopiedKind(zeb::TZEBFieldKind kind) {
  return kind != zeb::TZEBFieldKind::fkPrimaryKey && kind != zeb::TZEBFieldKind::fkCalc &&
         kind != zeb::TZEBFieldKind::fkNestedTable;
}

// Every value of from that to has a field of the same name for.
void AssignValues(zeb::IZEBRecord& to, const zeb::IZEBRecord& from) {
  // The loop runs over the target's fields and pairs them by name, so field order may differ
  // between the models. A target field without a partner keeps its value, and a source field
  // without one is ignored.
  for (int i = 0; i < to.FieldCount(); ++i) {
    auto field = to.Field(i);
    if (!IsCopiedKind(field->Kind())) continue;
    const int source = from.FieldIndex(field->Name());
    // The source's kind is checked as well, because a field stored in one model may be computed or
    // a nested table in the other.
    if (source < 0 || !IsCopiedKind(from.Field(source)->Kind())) continue;
    field->AssignFrom(*from.Field(source));
  }
}

// A new record of table taking every value of source, then source's key (a new key when the
// table already uses it).
void AddCopy(zeb::IZEBTable& table, const zeb::IZEBRecord& source) {
  auto record = table.NewRecord();
  AssignValues(*record, source);
  // Keeping the source's key matters because the refresh pairs project and template records by ID.
  // The key is set before the record is appended.
  if (!table.ByID(source.ID())) record->SetID(source.ID());
  table.Append(record);
}

bool SameValue(const zeb::IZEBRecord& a, const zeb::IZEBRecord& b, const std::string& field) {
  return !a.Field(field)->DiffersFrom(b.GetValue(field));
}

// Names in a rule expression: maximal runs of letters and digits (any non-ASCII byte counts
// as a letter, so that names in Chinese stay whole), each once in order of appearance.
void AddNames(const std::string& text, std::vector<std::string>& names) {
  // For "A1+B2*A1" the names become A1 and B2: the operators end each run and the second A1 is
  // already listed. An underscore also ends a run. The list is not cleared here, so one call can
  // add to the names of earlier ones.
  std::string current;
  auto flush = [&] {
    if (!current.empty() && std::find(names.begin(), names.end(), current) == names.end()) {
      names.push_back(current);
    }
    current.clear();
  };
  // The unsigned type is needed twice: std::isalnum is undefined for negative values, and the test
  // against 0x80 would never hold for a signed char.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c >= 0x80) {
      current += static_cast<char>(c);
    } else {
      flush();
    }
  }
  // Stores a name that reaches the end of the text, where no separator follows to trigger the
  // flush.
  flush();
}

std::string DefaultTextOf(const zeb::IZEBFieldSchema& field) {
  const std::string& text = field.Props().DefaultText;
  // A default that starts with a single quote is a quoted literal and loses its quotes; other text
  // is only trimmed.
  if (!text.empty() && text.front() == '\'') return orva::ORVADataUtils::UnquoteText(text);
  return base::Trim(text);
}

// The element table of a code that holds field: "<code>_GEO" when it has it, else
// "<code>_MXT"; nil when neither has it.
std::shared_ptr<zeb::IZEBTable> ElementTableWith(const zeb::IZEBModel& model,
                                                 const std::string& code,
                                                 const std::string& field) {
  auto geo = model.FindTable(MXTModelDBUtils::GeoTableName(code));
  if (geo && geo->HasField(field)) return geo;
  auto mxt = model.FindTable(MXTModelDBUtils::MxtTableName(code));
  if (mxt && mxt->HasField(field)) return mxt;
  return nullptr;
}

// Grows the map on demand and fills the gap with -1, which stands for "no change". Setting index 3
// to 5 in an empty map gives -1, -1, -1, 5. Negative indexes are dropped.
void SetMapEntry(std::vector<int>& map, int index, int value) {
  if (index < 0) return;
  if (static_cast<std::size_t>(index) >= map.size()) {
    map.resize(static_cast<std::size_t>(index) + 1, -1);
  }
  map[static_cast<std::size_t>(index)] = value;
}

// Indexes outside the map answer -1, the same as a gap, so callers need only one test for "leave
// it alone".
int MapEntry(const std::vector<int>& map, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= map.size()) return -1;
  return map[static_cast<std::size_t>(index)];
}

// Every record of table whose Type has a map entry takes the entry.
void RenumberField(zeb::IZEBTable& table, const std::string& field, const std::vector<int>& map) {
  if (!table.HasField(field)) return;
  // Each record is looked up once, by the value it held before, so chains and swaps come out
  // right. With 1 to 2 and 2 to 1 in one map, a record at 1 ends at 2 and is not sent back.
  // Applying the entries one after another over the table would merge the two.
  for (const auto& record : RecordsOf(table)) {
    // A null stays null; it must not be read as a number and matched against the map.
    if (record->IsNull(field)) continue;
    const int entry = MapEntry(map, record->GetAsInteger(field));
    if (entry != -1) record->SetAsInteger(field, entry);
  }
}

}  // namespace

int CalcRuleTemplateID(const zeb::IZEBModel& project) {
  auto info = project.FindTable(kBusiness, "ProjInfo");
  if (!info || info->Count() == 0) return -1;
  auto row = info->Item(0);
  // NormCalcRule is tried first. With NormCalcRule 0 and BillCalcRule 12 the answer is 12. A
  // missing or null field simply passes the turn to the next one.
  for (const char* field : {"NormCalcRule", "BillCalcRule"}) {
    if (!row->HasField(field) || row->IsNull(field)) continue;
    const std::int32_t id = row->GetAsInteger(field);
    // A bill-only project may keep 0 for "no norm rule": no template is named "0.zeb".
    if (id > 0) return id;
  }
  return -1;
}

std::string CalcRuleTemplateName(int ruleId) {
  return std::to_string(ruleId) + ".zeb";
}

std::string FindCalcRuleTemplate(int ruleId, const std::string& dataFolder) {
  // Callers may pass the -1 of CalcRuleTemplateID straight in; it gives an empty path without
  // looking at the disk.
  if (ruleId <= 0) return {};
  const std::string folder = base::IncludeTrailingPathDelimiter(
      dataFolder.empty() ? base::GetExePath() + "data" : dataFolder);
  const std::string path = folder + "CalcRules/" + CalcRuleTemplateName(ruleId);
  return base::FileExists(path) ? path : std::string();
}

// Both models are held through shared pointers and so live at least as long as the upgrader. The
// difference list starts empty until ApplySchemaDifference builds it.
TMXTProjectUpgrader::TMXTProjectUpgrader(std::shared_ptr<zeb::IZEBModel> project,
                                         std::shared_ptr<zeb::IZEBModel> templ, int fromVersion)
    : FProject(std::move(project)), FTemplate(std::move(templ)), FFromVersion(fromVersion) {}

bool TMXTProjectUpgrader::FieldSchemasEqual(const zeb::IZEBFieldSchema& a,
                                            const zeb::IZEBFieldSchema& b) {
  return MXTSchemaUpgrade::FieldSchemasEqual(a, b);
}

void TMXTProjectUpgrader::ApplySchemaDifference() {
  // Starting from a fresh list keeps lines of an earlier call from being applied again.
  FDifference = TMXTUpgradeIniFile();
  FDifference.Build(*FProject, *FTemplate);
  FProject->SetState(zeb::TZEBState::Design);
  FTemplate->SetState(zeb::TZEBState::Design);
  auto business = FProject->DatabaseByName(kBusiness);
  // The index is looked up by name for each table, since deleting one may shift the others. A
  // missing database or table is skipped.
  auto dropTable = [&](const char* name) {
    if (!business) return;
    const int index = business->TableIndexOf(name);
    if (index >= 0) business->DeleteTable(index);
  };
  // Work items moved out of the element tables after 9014, the auxiliary table after 9044.
  if (FFromVersion <= 9014) {
    for (const char* name : {"WorkConvInfo", "ElementNormWorkItem", "ElementBQWorkItem"}) {
      dropTable(name);
    }
  }
  if (FFromVersion <= 9044) dropTable("AuxInfo");
  MXTSchemaUpgrade::ApplyLines(*FProject, *FTemplate, FDifference);
  MXTSchemaUpgrade::CopyBusinessTableDefinitions(*FProject, *FTemplate);
}

void TMXTProjectUpgrader::ClearTable(const std::string& database, const std::string& table) {
  auto projectTable = FindTable(*FProject, database, table);
  // The template is checked too, so that a project table is not emptied when there is nothing to
  // refill it from.
  if (!projectTable || !FindTable(*FTemplate, database, table)) return;
  projectTable->DeleteAll();
}

void TMXTProjectUpgrader::CopyTableRecords(const std::string& table, const std::string& database) {
  auto projectTable = FindTable(*FProject, database, table);
  auto templTable = FindTable(*FTemplate, database, table);
  if (!projectTable || !templTable) return;
  // Adds to what is already there, so callers clear the table first. The records are taken as the
  // template holds them at that moment, including choices written into it earlier in the refresh.
  projectTable->CopyRecordsFrom(*templTable);
}

void TMXTProjectUpgrader::RefreshDictionaries() {
  // ApplySchemaDifference leaves both models in design state; the record work below runs in ready
  // state.
  FProject->SetState(zeb::TZEBState::Ready);
  FTemplate->SetState(zeb::TZEBState::Ready);
  // The mode picks the rule libraries whose user choices and settings are carried over: 1 takes
  // BQCalcRule, 2 NormCalcRule, 3 both. It stays 0 without a ProjInfo record, and then nothing is
  // carried over, although the tables of both libraries are still refreshed.
  int bidMode = 0;
  if (auto info = FindTable(*FProject, kBusiness, "ProjInfo");
      info && info->Count() > 0 && info->HasField("BidMode")) {
    bidMode = info->Item(0)->GetAsInteger("BidMode");
  }
  auto forLibraries = [&](auto action) {
    switch (bidMode) {
      case 1:
        action("BQCalcRule");
        break;
      case 2:
        action("NormCalcRule");
        break;
      case 3:
        action("NormCalcRule");
        action("BQCalcRule");
        break;
      default:
        break;
    }
  };

  // Runs before TypeDict's element types are completed or overwritten below, and relies on
  // ElementTypeDict already being in the project to find the element tables.
  RenumberTypeDict();

  // Only records whose ID the project lacks are added here; existing ones keep their values in
  // this step.
  for (const char* name : {"SectionTypeDict", "ElementTypeDict"}) {
    auto projectTable = FindTable(*FProject, kBusiness, name);
    auto templTable = FindTable(*FTemplate, kBusiness, name);
    if (!projectTable || !templTable) continue;
    for (const auto& record : RecordsOf(*templTable)) {
      if (!projectTable->ByID(record->ID())) AddCopy(*projectTable, *record);
    }
  }

  if (auto projectTable = FindTable(*FProject, kBusiness, "RBXImportTypes2009"),
      templTable = FindTable(*FTemplate, kBusiness, "RBXImportTypes2009");
      projectTable && templTable) {
    // This table is replaced as a whole, so no project record survives the step.
    projectTable->DeleteAll();
    for (const auto& record : RecordsOf(*templTable)) AddCopy(*projectTable, *record);
  }

  if (auto projectTable = FindTable(*FProject, kBusiness, "ElementTypeDict"),
      templTable = FindTable(*FTemplate, kBusiness, "ElementTypeDict");
      projectTable && templTable && projectTable->HasField("CNCode") &&
      templTable->HasField("CNCode")) {
    // Records with an ID known to the template take its values. Records found only in the project
    // stay as they are. The keys do not change, because AssignValues skips them.
    for (const auto& record : RecordsOf(*projectTable)) {
      if (auto source = templTable->ByID(record->ID())) AssignValues(*record, *source);
    }
  }

  // Must come before the clearing below: the user's choices are read from the project's rules,
  // which are deleted there, and reach the new rules only through the template records copied in
  // afterwards.
  forLibraries([&](const char* library) { CarryOverCalcRuleChoice(library); });

  const std::pair<const char*, const char*> cleared[] = {{kBusiness, "QtyRangeSettings"},
                                                         {kBusiness, "QtyGroupSetting"},
                                                         {kBusiness, "ShowQtySetting"},
                                                         {kBusiness, "ElementCalcRelationDict"},
                                                         {"NormCalcRule", "QtyCalcRule"},
                                                         {"NormCalcRule", "InternalQtyCalcRule"},
                                                         {"BQCalcRule", "QtyCalcRule"},
                                                         {"BQCalcRule", "InternalQtyCalcRule"},
                                                         {kBusiness, "InternalQtyCalcRuleItemDict"},
                                                         {kBusiness, "InternalQtyDict"},
                                                         {kBusiness, "QtyDict"}};
  for (const auto& [database, table] : cleared) ClearTable(database, table);
  // QtyRangeSettings is left empty: its ranges belong to the old quantity definitions.
  const std::pair<const char*, const char*> refilled[] = {
      {"QtyDict", kBusiness},
      {"InternalQtyDict", kBusiness},
      {"InternalQtyCalcRuleItemDict", kBusiness},
      {"InternalQtyCalcRule", "BQCalcRule"},
      {"QtyCalcRule", "BQCalcRule"},
      {"InternalQtyCalcRule", "NormCalcRule"},
      {"QtyCalcRule", "NormCalcRule"},
      {"ElementCalcRelationDict", kBusiness},
      {"ShowQtySetting", kBusiness},
      {"QtyGroupSetting", kBusiness}};
  // Refills in exactly the reverse of the clearing order, so the quantity dictionaries are back
  // before the rules and settings that build on them.
  for (const auto& [table, database] : refilled) CopyTableRecords(table, database);

  forLibraries([&](const char* library) { CarryOverCalcSettings(library); });

  if (auto info = FindTable(*FProject, kBusiness, "ProjInfo");
      info && info->Count() > 0 && info->HasField("CalculatorAll")) {
    info->Item(0)->SetValue("CalculatorAll", base::Variant(1));
  }

  RefreshMaterialDict();

  for (const char* name : {"RefElevTypeDict", "ElementRefElevTypeDict", "MatchMaterial"}) {
    ClearTable(kBusiness, name);
    CopyTableRecords(name, kBusiness);
  }
}

void TMXTProjectUpgrader::CarryOverCalcRuleChoice(const std::string& library) {
  auto projectRules = FindTable(*FProject, library, "InternalQtyCalcRule");
  auto templRules = FindTable(*FTemplate, library, "InternalQtyCalcRule");
  auto templQtyRules = FindTable(*FTemplate, library, "QtyCalcRule");
  auto templItems = FindTable(*FTemplate, kBusiness, "InternalQtyCalcRuleItemDict");
  auto templInternal = FindTable(*FTemplate, kBusiness, "InternalQtyDict");
  auto templQty = FindTable(*FTemplate, kBusiness, "QtyDict");
  if (!projectRules || !templRules || !templQtyRules || !templItems || !templInternal ||
      !templQty) {
    return;
  }

  // The template's rules in use: those of internal quantities that a quantity's expression
  // names for its element type.
  for (const auto& record : RecordsOf(*templInternal)) record->SetTag(kMarkUnused);
  // The marks are reset at each call because bid mode 3 runs this method twice, and the internal
  // quantities are shared by both libraries. Marks left from the first run would make the second
  // skip their rules.
  for (const auto& record : RecordsOf(*templRules)) record->SetTag(kMarkUnused);
  for (const auto& qty : RecordsOf(*templQty)) {
    // Names are gathered over all rules of the quantity before any lookup, so a name used in
    // several expressions is searched for only once per quantity.
    std::vector<std::string> names;
    for (const auto& rule : RecordsWhere(*templQtyRules, [&](zeb::IZEBRecord& r) {
           return !r.IsNull("QtyID") && r.GetAsInteger("QtyID") == qty->ID();
         })) {
      AddNames(rule->GetAsString("CalcExpr"), names);
    }
    const std::int32_t elementType = qty->GetAsInteger("ElementTypeID");
    for (const auto& name : names) {
      for (const auto& internal : RecordsWhere(*templInternal, [&](zeb::IZEBRecord& r) {
             // The same code can exist under several element types, so the name counts only
             // together with the quantity's own element type.
             return r.GetAsInteger("SubjectElementTypeID") == elementType &&
                    r.GetAsString("Code") == name;
           })) {
        // An internal quantity already marked has had its rules marked too, so the scan need not
        // be repeated.
        if (internal->Tag() != kMarkUnused) continue;
        for (const auto& rule : RecordsWhere(*templRules, [&](zeb::IZEBRecord& r) {
               return !r.IsNull("InternalQtyID") &&
                      r.GetAsInteger("InternalQtyID") == internal->ID();
             })) {
          rule->SetTag(kMarkInUse);
        }
        internal->SetTag(kMarkInUse);
      }
    }
  }

  // The user's choice goes onto the template's rule, which the refresh then copies in.
  auto sameRule = [](const zeb::IZEBRecord& a, const zeb::IZEBRecord& b) {
    // The description is compared along with the quantity because one internal quantity can have
    // several rules.
    return SameValue(a, b, "InternalQtyID") &&
           a.GetAsString("Description") == b.GetAsString("Description");
  };
  for (const auto& rule : RecordsOf(*projectRules)) {
    auto counterpart = templRules->ByID(rule->ID());
    // The key alone is not trusted: the template may use the same ID for another rule. If quantity
    // or description differ, the whole rule table is searched for a match by content, unless the
    // project's rule names no quantity.
    if (!counterpart || !sameRule(*counterpart, *rule)) {
      counterpart = nullptr;
      if (!rule->IsNull("InternalQtyID")) {
        for (const auto& candidate : RecordsOf(*templRules)) {
          if (sameRule(*candidate, *rule)) {
            counterpart = candidate;
            break;
          }
        }
      }
    }
    // Rules without a match, not used by any expression, or already settled by an earlier project
    // rule are left with the template's values.
    if (!counterpart || counterpart->Tag() != kMarkInUse) continue;
    const bool hasDefault = !rule->IsNull("DefaultCalcRuleID");
    if (hasDefault && !rule->IsNull("CalcRuleID") &&
        rule->GetAsInteger("DefaultCalcRuleID") == rule->GetAsInteger("CalcRuleID")) {
      // The user kept the default: the library's rule wins.
      counterpart->SetTag(kMarkHandled);
      continue;
    }
    // With default 3 and choice 5, the template's rule takes 5, provided the template still has
    // item 5; otherwise it keeps its own choice. A null choice beside a set default counts as a
    // deliberate blank and is carried over. With both null the template's value stays.
    if (rule->IsNull("CalcRuleID")) {
      if (hasDefault) counterpart->SetNull("CalcRuleID");
    } else if (const std::int32_t chosen = rule->GetAsInteger("CalcRuleID");
               templItems->ByID(chosen)) {
      counterpart->SetAsInteger("CalcRuleID", chosen);
    }
    counterpart->SetTag(kMarkHandled);
  }
}

void TMXTProjectUpgrader::CarryOverCalcSettings(const std::string& library) {
  for (const char* name : kCalcSettingTables) {
    auto projectTable = FindTable(*FProject, library, name);
    auto templTable = FindTable(*FTemplate, library, name);
    if (!projectTable || !templTable || projectTable->Count() == 0 || templTable->Count() == 0) {
      continue;
    }
    auto setting = projectTable->Item(0);
    auto fresh = templTable->Item(0);
    // The schema difference has already given every field the template's definition; a field
    // it named was defined otherwise (or re-created, its value lost), so the library's value
    // stands there.
    std::set<std::string> changedFields;
    // Difference lines are matched as "library table field", ignoring case. The trailing space in
    // the prefix stops one table from matching another whose name merely starts the same way, and
    // what follows the prefix is taken as the field name.
    const std::string prefix = base::UpperCase(library + " " + name + " ");
    for (const auto& line : FDifference.Lines()) {
      const std::string upper = base::UpperCase(line);
      if (upper.rfind(prefix, 0) == 0) changedFields.insert(upper.substr(prefix.size()));
    }
    const zeb::IZEBFieldSchemas& projectFields = setting->Schema().Fields();
    const zeb::IZEBFieldSchemas& templFields = fresh->Schema().Fields();
    // Values to keep are first written into the template's record, which then holds the final mix
    // of old and new.
    for (int i = 0; i < projectFields.Count(); ++i) {
      auto projectField = projectFields.Item(i);
      auto templField = templFields.Find(projectField->Name());
      if (!templField || !IsCopiedKind(templField->Kind()) ||
          !FieldSchemasEqual(*templField, *projectField) ||
          changedFields.count(base::UpperCase(projectField->Name()))) {
        continue;
      }
      fresh->Field(templField->Name())->AssignFrom(*setting->Field(i));
    }
    // Copies the finished mix back. Fields that exist only in the project are not touched, and the
    // project's record keeps its key.
    AssignValues(*setting, *fresh);
  }
}

void TMXTProjectUpgrader::RefreshMaterialDict() {
  auto projectMaterials = FindTable(*FProject, kBusiness, "MaterialDict");
  auto templMaterials = FindTable(*FTemplate, kBusiness, "MaterialDict");
  if (!projectMaterials || !templMaterials) return;
  auto elementTypes = FindTable(*FProject, kBusiness, "ElementTypeDict");
  for (const auto& material : RecordsOf(*projectMaterials)) {
    const std::int32_t elementType = material->GetAsInteger("ElementTypeID");
    const std::string description = material->GetAsString("Description");
    // A material is matched by element type and description together, so the same name under
    // another element type does not count as still offered.
    const bool offered = !RecordsWhere(*templMaterials, [&](zeb::IZEBRecord& r) {
                            return r.GetAsInteger("ElementTypeID") == elementType &&
                                   r.GetAsString("Description") == description;
                          }).empty();
    if (offered || !elementTypes) continue;
    auto type = elementTypes->ByID(elementType);
    if (!type) continue;
    // The library dropped the material: elements still naming it fall back to the field's
    // default rather than keep a name the dictionary no longer has.
    auto table = ElementTableWith(*FProject, type->GetAsString("Code"), "Material");
    if (!table) continue;
    // The default comes from the project's own field definition, which follows the template once
    // the schema difference has been applied.
    const std::string fallback = DefaultTextOf(*table->Schema()->Fields().ByName("Material"));
    for (const auto& record : RecordsOf(*table)) {
      if (base::SameText(record->GetAsString("Material"), description)) {
        record->SetAsString("Material", fallback);
      }
    }
  }
  // Only now may the old records go: the loop above needs them to tell which materials were
  // dropped. The replacement happens even if the project has no ElementTypeDict, in which case the
  // elements keep their material names.
  projectMaterials->DeleteAll();
  projectMaterials->CopyRecordsFrom(*templMaterials);
}

void TMXTProjectUpgrader::RenumberTypeDict() {
  auto projectTypes = FindTable(*FProject, kBusiness, "TypeDict");
  auto templTypes = FindTable(*FTemplate, kBusiness, "TypeDict");
  if (!projectTypes || !templTypes) return;

  TRecords ordered = RecordsOf(*templTypes);
  if (templTypes->HasField("TypeID")) {
    // The stable sort keeps the template's order among equal TypeIDs, so new types are appended in
    // a repeatable order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
      return a->GetAsInteger("TypeID") < b->GetAsInteger("TypeID");
    });
  }

  // Old to new numbers, collected over the whole dictionary before any element is changed. Beams
  // need maps of their own because their types sit in two fields, Type1 and Type2.
  std::map<std::int32_t, std::vector<int>> typeMaps;
  std::vector<int> beamMap1;
  std::vector<int> beamMap2;
  struct TFound {
    bool Found = false;
    int Old = -1;
  } partition, infill;

  for (const auto& fresh : ordered) {
    const std::int32_t elementType = fresh->GetAsInteger("ElementTypeID");
    const std::string description = fresh->GetAsString("Description");
    std::shared_ptr<zeb::IZEBRecord> own;
    // Types are paired by element type and description, not by key or number, since the number is
    // the very thing that may have changed. The first match is taken.
    for (const auto& candidate : RecordsOf(*projectTypes)) {
      if (candidate->GetAsInteger("ElementTypeID") == elementType &&
          candidate->GetAsString("Description") == description) {
        own = candidate;
        break;
      }
    }
    if (!own) {
      AddCopy(*projectTypes, *fresh);
      continue;
    }
    // Read before the wall branch can overwrite Index, because the element records still hold this
    // number and the map must be keyed by it.
    const int old = own->GetAsInteger("Index");
    if (elementType == kWallTypeId) {
      if (!partition.Found && old != kPartitionWallIndex &&
          base::SameText(own->GetAsString("Description"), "间壁墙")) {
        partition = {true, old};
        own->SetAsInteger("Index", kPartitionWallIndex);
      } else if (!infill.Found && old != kInfillWallIndex &&
                 base::SameText(own->GetAsString("Description"), "填充墙")) {
        infill = {true, old};
        own->SetAsInteger("Index", kInfillWallIndex);
      }
    }
    const int freshIndex = fresh->GetAsInteger("Index");
    if (freshIndex == old) continue;
    const int typeIndex = own->GetAsInteger("TypeIndex");
    std::vector<int>* map = nullptr;
    // TypeIndex says which element field the number belongs to: 1 and 2 are a beam's Type1 and
    // Type2, 0 is the plain Type field. For other combinations there is no field to renumber, so
    // the record's Index stays as well.
    if (typeIndex == 1 && elementType == kBeamTypeId) {
      map = &beamMap1;
    } else if (typeIndex == 2 && elementType == kBeamTypeId) {
      map = &beamMap2;
    } else if (typeIndex == 0) {
      map = &typeMaps[elementType];
    }
    if (!map) continue;
    // With old 3 and new 5 the map sends 3 to 5 and the dictionary record takes 5 at once;
    // elements of type 3 follow in the passes below. Dictionary and elements must change together
    // or elements would point at another type.
    SetMapEntry(*map, old, freshIndex);
    own->SetAsInteger("Index", freshIndex);
    own->SetValue("Level", fresh->GetValue("Level"));
  }

  if (!beamMap1.empty() || !beamMap2.empty()) {
    if (auto beams = FProject->FindTable("Beam_GEO")) {
      RenumberField(*beams, "Type1", beamMap1);
      RenumberField(*beams, "Type2", beamMap2);
    }
  }
  auto walls = ElementTableWith(*FProject, "Wall", "Type");
  for (const auto& [found, index] :
       {std::pair{partition, kPartitionWallIndex}, std::pair{infill, kInfillWallIndex}}) {
    if (!found.Found || !walls) continue;
    // Runs before the general pass over Type. A wall already moved to its fixed number no longer
    // matches the map entry for its old number.
    for (const auto& record : RecordsOf(*walls)) {
      if (!record->IsNull("Type") && record->GetAsInteger("Type") == found.Old) {
        record->SetAsInteger("Type", index);
      }
    }
  }
  auto elementTypes = FindTable(*FProject, kBusiness, "ElementTypeDict");
  if (!elementTypes) return;
  for (const auto& [elementType, map] : typeMaps) {
    // The element type's Code leads to its table, so types unknown to the project's
    // ElementTypeDict are skipped, as are those whose tables have no Type field.
    auto type = elementTypes->ByID(elementType);
    if (!type) continue;
    if (auto table = ElementTableWith(*FProject, type->GetAsString("Code"), "Type")) {
      RenumberField(*table, "Type", map);
    }
  }
}

}  // namespace mxt
