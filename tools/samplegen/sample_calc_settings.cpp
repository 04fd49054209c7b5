/*
 * Prepares the calculation settings and rules of one model at a time, then reads two models back
 * to list how they differ. CreateCalcSettingSchema has to run first, because WriteCalcSettings
 * uses its tables and fields without checking for them. PlantCalcRules works separately on the
 * rule tables. DescribeSettingsDifferences compares what the two models hold rather than what was
 * meant to be written, so it belongs after both sides are complete. The databases and their
 * records are the only state these steps share.
 */
#include "sample_calc_settings.h"

#include <map>
#include <utility>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/zeb_classes.h"

namespace samplegen {

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

constexpr char kCategory[] = "计算设置";

// Adds the field without looking for one of that name, so callers check Fields().Find first.
std::shared_ptr<zeb::IZEBFieldSchema> AddText(zeb::IZEBTableSchema& schema, const char* name,
                                              const char* caption) {
  auto field = schema.Fields().Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtShortString);
  field->SetCaption(caption);
  return field;
}

// A settings table: the library's, else a new one of the category.
std::shared_ptr<zeb::IZEBTableSchema> Table(zeb::IZEBDatabase& db, const char* name,
                                            const char* caption) {
  // A table that already exists comes back untouched; caption, category and the ID key are set
  // only on one created here.
  if (auto table = db.TableByName(name)) return table->Schema();
  auto schema = db.CreateTable(name, zeb::TZEBTableKind::Property)->Schema();
  auto props = schema->Props();
  props.Caption = caption;
  props.Category = kCategory;
  schema->SetProps(props);
  schema->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  return schema;
}

void Nested(zeb::IZEBTableSchema& schema, const char* name, const char* caption,
            std::vector<const char*> fields) {
  // A nested table already there keeps its own columns, even if they differ from the list passed
  // in.
  if (schema.Fields().Find(name)) return;
  auto nested = schema.Fields().Add(TZEBFieldKind::fkNestedTable, name);
  nested->SetCaption(caption);
  nested->NestedSchema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  for (const char* field : fields)
    nested->NestedSchema()->Fields().Add(TZEBFieldKind::fkNormalData, field,
                                         TZEBDataType::dtInteger);
}

// The one record of a settings table, made when the table has none.
std::shared_ptr<zeb::IZEBRecord> First(zeb::IZEBModel& model, const std::string& database,
                                       const char* table) {
  // The table must exist by now; only its record is made on demand.
  auto t = model.FindTable(database, table);
  if (t->Count() > 0) return t->Item(0);
  return t->Append(t->NewRecord());
}

// Replaces the whole content, so writing twice leaves the same rows. Rows are appended in list
// order, which carries meaning for the form-board priority.
void AddRows(zeb::IZEBTable& table,
             const std::vector<std::vector<std::pair<const char*, int>>>& rows) {
  table.DeleteAll();
  for (const auto& values : rows) {
    auto record = table.NewRecord();
    for (const auto& [name, value] : values) record->SetAsInteger(name, value);
    table.Append(record);
  }
}

}  // namespace

// Each step adds only what is lacking, so it works on a library's tables as well as on an empty
// database, and a repeated call changes nothing.
void CreateCalcSettingSchema(zeb::IZEBModel& model, const std::string& database,
                             TSettingsOwner owner) {
  auto db = model.DatabaseByName(database);
  if (!db) db = model.CreateDatabase(database);
  auto wall = Table(*db, "MXTWallCalcSettings", "墙计算设置");
  if (!wall->Fields().Find("OverHighStartCalcHeight"))
    AddText(*wall, "OverHighStartCalcHeight", "超高起算高度");
  Nested(*wall, "ThicknessModulus", "墙厚模数", {"DefinedThickness", "ActualThickness"});
  auto slab = Table(*db, "MXTSlabCalcSettings", "板计算设置");
  if (!slab->Fields().Find("JointMethod"))
    slab->Fields().Add(TZEBFieldKind::fkNormalData, "JointMethod", TZEBDataType::dtInteger);
  auto other = Table(*db, "MXTOtherCalcSetting", "其他计算设置");
  if (!other->Fields().Find("PrecisionDigits"))
    other->Fields().Add(TZEBFieldKind::fkNormalData, "PrecisionDigits", TZEBDataType::dtInteger);
  Nested(*other, "FormboardPriority", "模板优先级", {"ElementFormboardPriority"});
  // Side A is not given this field, so where its table has none of its own, the comparison reads
  // "-" for A against a value for B.
  if (owner == TSettingsOwner::SideB && !other->Fields().Find("StairDeductSlab"))
    AddText(*other, "StairDeductSlab", "楼梯扣板");
}

// Only SideB switches the values; Standard takes the same ones as SideA except for the precision.
void WriteCalcSettings(zeb::IZEBModel& model, const std::string& database, TSettingsOwner owner) {
  const bool b = owner == TSettingsOwner::SideB;
  auto wall = First(model, database, "MXTWallCalcSettings");
  wall->SetAsString("OverHighStartCalcHeight", "");
  // The 240 row is equal on both sides and the 200 row is not (190 on A, 200 on B), so the
  // comparison lists just "ThicknessModulus:200".
  AddRows(*wall->NestedTable("ThicknessModulus"),
          {{{"DefinedThickness", 240}, {"ActualThickness", 240}},
           {{"DefinedThickness", 200}, {"ActualThickness", b ? 200 : 190}}});
  First(model, database, "MXTSlabCalcSettings")->SetAsInteger("JointMethod", b ? 2 : 1);
  auto other = First(model, database, "MXTOtherCalcSetting");
  other->SetAsInteger("PrecisionDigits", owner == TSettingsOwner::Standard ? 3 : 2);
  // Element types by priority: beams, columns, walls; side B puts walls before columns.
  AddRows(*other->NestedTable("FormboardPriority"), {{{"ElementFormboardPriority", 15}},
                                                     {{"ElementFormboardPriority", b ? 0 : 25}},
                                                     {{"ElementFormboardPriority", b ? 25 : 0}}});
  // Guarded like the field itself, which the schema step adds for side B alone.
  if (b) other->SetAsString("StairDeductSlab", "扣除");
}

void PlantCalcRules(zeb::IZEBModel& model, const std::string& database, bool sideB) {
  auto rules = model.FindTable(database, "InternalQtyCalcRule");
  auto items = model.FindTable("Business", "InternalQtyCalcRuleItemDict");
  // Leaves before anything is changed. TSettingsSide::Rules makes the same test, so such a model
  // yields no rules to compare either.
  if (!rules || !items || !rules->Schema()->Fields().Find("CalcRuleID")) return;
  // Rule items of ASCII letters, the same but for their case on the two sides.
  auto item = items->NewRecord();
  item->SetAsString("Description", sideB ? "l*h*b" : "L*H*B");
  // The ID is taken from the record Append returns, since the rule below must point at the stored
  // item. Each call appends another item, one per rule database; that does no harm to the
  // comparison, which goes by an item's text and not its ID.
  const int letters = items->Append(item)->ID();
  auto set = [&](int ruleID, int itemID) {
    // A rule the library lacks is skipped.
    if (auto rule = rules->ByID(ruleID)) rule->SetAsInteger("CalcRuleID", itemID);
  };
  set(3, letters);  // 墙体积计算
  if (sideB) set(2, 5);  // 墙面积计算: 扣减梁柱 against the library's 扣减洞口面积大于0.3平米
  // 梁体积计算 only on A, 板面积计算 only on B.
  if (auto gone = rules->ByID(sideB ? 12 : 14)) rules->Delete(*gone);
}

namespace {

// What a side holds at one settings or rule spot; "-" where the side has nothing there.
struct TSettingsSide {
  // Held by reference, so the model must outlive this reader.
  zeb::IZEBModel& Model;
  // Unlike the free function First, this makes no record, so reading leaves the model as it was; a
  // missing table and an empty one both give null.
  std::shared_ptr<zeb::IZEBRecord> First(const std::string& database, const char* table) const {
    auto t = Model.FindTable(database, table);
    return t && t->Count() > 0 ? t->Item(0) : nullptr;
  }
  std::string Field(const std::string& database, const char* table, const char* field) const {
    auto record = First(database, table);
    return record && record->HasField(field) ? record->GetAsString(field) : "-";
  }
  // The form-board priority as the element type ids in order.
  std::string Priorities(const std::string& database) const {
    auto record = First(database, "MXTOtherCalcSetting");
    if (!record || !record->HasField("FormboardPriority")) return "-";
    // Joined in row order so that a mere reordering shows: the written rows give "15,25,0" on A
    // and "15,0,25" on B.
    std::string text;
    auto rows = record->NestedTable("FormboardPriority");
    for (int i = 0; i < rows->Count(); ++i)
      text += (i ? "," : "") + rows->Item(i)->GetAsString("ElementFormboardPriority");
    return text;
  }
  // Wall-thickness modulus: actual thickness by defined thickness.
  std::map<std::string, std::string> Modulus(const std::string& database) const {
    // Keyed by the defined thickness, so row order doesn't count, and of two rows with the same
    // key the later one stays.
    std::map<std::string, std::string> rows;
    auto record = First(database, "MXTWallCalcSettings");
    if (!record || !record->HasField("ThicknessModulus")) return rows;
    auto table = record->NestedTable("ThicknessModulus");
    for (int i = 0; i < table->Count(); ++i)
      rows[table->Item(i)->GetAsString("DefinedThickness")] =
          table->Item(i)->GetAsString("ActualThickness");
    return rows;
  }
  // Each calculation rule by its name: the text of the rule item it is set to.
  std::map<std::string, std::string> Rules(const std::string& database) const {
    std::map<std::string, std::string> rules;
    auto table = Model.FindTable(database, "InternalQtyCalcRule");
    auto items = Model.FindTable("Business", "InternalQtyCalcRuleItemDict");
    if (!table || !items || !table->Schema()->Fields().Find("CalcRuleID")) return rules;
    for (int i = 0; i < table->Count(); ++i) {
      auto rule = table->Item(i);
      // When the dictionary has no item of this ID, the bare ID stands in for the text, so a rule
      // still compares by something.
      auto item = items->ByID(rule->GetAsInteger("CalcRuleID"));
      rules[rule->GetAsString("Description")] =
          item ? item->GetAsString("Description") : rule->GetAsString("CalcRuleID");
    }
    return rules;
  }
};

// Merges both maps by key, then lists the unequal pairs in key order. A key only in A stays
// {value, "-"}, and one only in B enters as {"-", value}. For key "200", A puts in {"190", "-"},
// try_emplace finds the key taken, and B's "200" replaces the "-". Strings compare exactly, so
// "L*H*B" and "l*h*b" count as different.
void AddDifferencesOfMaps(std::vector<TPlanted>& list, const std::string& kind,
                          const std::string& name, const std::string& fieldPrefix,
                          const std::map<std::string, std::string>& a,
                          const std::map<std::string, std::string>& b) {
  std::map<std::string, std::pair<std::string, std::string>> both;
  for (const auto& [key, value] : a) both[key] = {value, "-"};
  for (const auto& [key, value] : b) {
    auto [it, fresh] = both.try_emplace(key, "-", value);
    if (!fresh) it->second.second = value;
  }
  for (const auto& [key, values] : both)
    if (values.first != values.second)
      list.push_back({kind, 0, name, fieldPrefix + key, values.first, values.second});
}

}  // namespace

std::vector<TPlanted> DescribeSettingsDifferences(zeb::IZEBModel& modelA, zeb::IZEBModel& modelB) {
  const TSettingsSide a{modelA}, b{modelB};
  std::vector<TPlanted> list;
  // Equal values add nothing, and that includes a spot absent on both sides, where each reads "-".
  auto add = [&](const char* kind, const std::string& name, const std::string& field,
                 const std::string& valueA, const std::string& valueB) {
    if (valueA != valueB) list.push_back({kind, 0, name, field, valueA, valueB});
  };
  // WorkMode is only read here; WriteCalcSettings doesn't set it.
  add("setting", "Business.ProjInfo", "WorkMode", a.Field("Business", "ProjInfo", "WorkMode"),
      b.Field("Business", "ProjInfo", "WorkMode"));
  // Both rule databases go through the same checks, so a difference planted in each is listed
  // twice, told apart by the database in its name. The precision and the over-height start are not
  // compared.
  for (const std::string database : {"BQCalcRule", "NormCalcRule"}) {
    AddDifferencesOfMaps(list, "setting", database + ".MXTWallCalcSettings",
                         "ThicknessModulus:", a.Modulus(database), b.Modulus(database));
    add("setting", database + ".MXTSlabCalcSettings", "JointMethod",
        a.Field(database, "MXTSlabCalcSettings", "JointMethod"),
        b.Field(database, "MXTSlabCalcSettings", "JointMethod"));
    add("setting", database + ".MXTOtherCalcSetting", "FormboardPriority", a.Priorities(database),
        b.Priorities(database));
    add("setting", database + ".MXTOtherCalcSetting", "StairDeductSlab",
        a.Field(database, "MXTOtherCalcSetting", "StairDeductSlab"),
        b.Field(database, "MXTOtherCalcSetting", "StairDeductSlab"));
    // With an empty prefix the field is the rule's name itself.
    AddDifferencesOfMaps(list, "rule", database + ".InternalQtyCalcRule", "", a.Rules(database),
                         b.Rules(database));
  }
  return list;
}

}  // namespace samplegen
