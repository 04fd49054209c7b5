#include "sample_calc_settings.h"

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

std::shared_ptr<zeb::IZEBFieldSchema> AddText(zeb::IZEBTableSchema& schema, const char* name,
                                              const char* caption) {
  auto field = schema.Fields().Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtShortString);
  field->SetCaption(caption);
  return field;
}

// A settings table: the library's, else a new one of the category.
std::shared_ptr<zeb::IZEBTableSchema> Table(zeb::IZEBDatabase& db, const char* name,
                                            const char* caption) {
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
  auto t = model.FindTable(database, table);
  if (t->Count() > 0) return t->Item(0);
  return t->Append(t->NewRecord());
}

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
  if (owner == TSettingsOwner::SideB && !other->Fields().Find("StairDeductSlab"))
    AddText(*other, "StairDeductSlab", "楼梯扣板");
}

void WriteCalcSettings(zeb::IZEBModel& model, const std::string& database, TSettingsOwner owner) {
  const bool b = owner == TSettingsOwner::SideB;
  auto wall = First(model, database, "MXTWallCalcSettings");
  wall->SetAsString("OverHighStartCalcHeight", "");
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
  if (b) other->SetAsString("StairDeductSlab", "扣除");
}

void PlantCalcRules(zeb::IZEBModel& model, const std::string& database, bool sideB) {
  auto rules = model.FindTable(database, "InternalQtyCalcRule");
  auto items = model.FindTable("Business", "InternalQtyCalcRuleItemDict");
  if (!rules || !items || !rules->Schema()->Fields().Find("CalcRuleID")) return;
  // Rule items of ASCII letters, the same but for their case on the two sides.
  auto item = items->NewRecord();
  item->SetAsString("Description", sideB ? "l*h*b" : "L*H*B");
  const int letters = items->Append(item)->ID();
  auto set = [&](int ruleID, int itemID) {
    if (auto rule = rules->ByID(ruleID)) rule->SetAsInteger("CalcRuleID", itemID);
  };
  set(3, letters);  // 墙体积计算
  if (sideB) set(2, 5);  // 墙面积计算: 扣减梁柱 against the library's 扣减洞口面积大于0.3平米
  // 梁体积计算 only on A, 板面积计算 only on B.
  if (auto gone = rules->ByID(sideB ? 12 : 14)) rules->Delete(*gone);
}

}  // namespace samplegen
