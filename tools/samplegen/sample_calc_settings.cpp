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

std::shared_ptr<zeb::IZEBFieldSchema> AddText(zeb::IZEBTableSchema& schema, const char* name,
                                              const char* caption) {
  auto field = schema.Fields().Add(TZEBFieldKind::fkNormalData, name, TZEBDataType::dtShortString);
  field->SetCaption(caption);
  return field;
}

void Hide(zeb::IZEBFieldSchema& field) {
  auto def = field.ExtPropDefs()->Add();
  def->SetCode("VisibleFlag");
  def->SetValue("False");
}

std::shared_ptr<zeb::IZEBTableSchema> Category(zeb::IZEBDatabase& db, const char* name,
                                               const char* caption) {
  auto schema = db.CreateTable(name)->Schema();
  auto props = schema->Props();
  props.Caption = caption;
  props.Category = "计算设置";
  schema->SetProps(props);
  Hide(*schema->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID"));
  return schema;
}

std::shared_ptr<zeb::IZEBRecord> First(zeb::IZEBModel& model, const std::string& database,
                                       const char* table) {
  auto t = model.FindTable(database, table);
  auto record = t->NewRecord();
  return t->Append(record);
}

void AddRows(zeb::IZEBTable& table,
             const std::vector<std::vector<std::pair<const char*, int>>>& rows) {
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
  auto wall = Category(*db, "MXTWallCalcSettings", "墙计算设置");
  AddText(*wall, "WallHeightMode", "墙高度计算方法");
  AddText(*wall, "OverHighStartCalcHeight", "超高起算高度");
  auto modulus = wall->Fields().Add(TZEBFieldKind::fkNestedTable, "ThicknessModulus");
  modulus->SetCaption("墙厚模数");
  modulus->NestedSchema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  modulus->NestedSchema()->Fields().Add(TZEBFieldKind::fkNormalData, "DefinedThickness",
                                        TZEBDataType::dtInteger);
  modulus->NestedSchema()->Fields().Add(TZEBFieldKind::fkNormalData, "ActualThickness",
                                        TZEBDataType::dtInteger);
  auto slab = Category(*db, "MXTSlabCalcSettings", "板计算设置");
  AddText(*slab, "SlabDeductColumn", "板扣柱");
  AddText(*slab, "RoundDigits", "小数位数");
  auto column = Category(*db, "MXTColumnCalcSettings", "柱计算设置");
  AddText(*column, "ColumnHeightMode", "柱高度计算方法");
  auto other = Category(*db, "MXTOtherCalcSetting", "其他计算设置");
  auto priority = other->Fields().Add(TZEBFieldKind::fkNestedTable, "FormboardPriority");
  priority->SetCaption("模板优先级");
  priority->NestedSchema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  priority->NestedSchema()->Fields().Add(TZEBFieldKind::fkNormalData, "ElementFormboardPriority",
                                         TZEBDataType::dtInteger);
  AddText(*other, "ScaffoldMode", "脚手架计算方式");
  if (owner == TSettingsOwner::SideB) AddText(*other, "StairDeductSlab", "楼梯扣板");
  auto hidden = Category(*db, "MXTHiddenCalcSetting", "隐藏计算设置");
  Hide(*AddText(*hidden, "Reserved", "保留"));
}

void WriteCalcSettings(zeb::IZEBModel& model, const std::string& database, TSettingsOwner owner) {
  const bool b = owner == TSettingsOwner::SideB;
  auto wall = First(model, database, "MXTWallCalcSettings");
  wall->SetAsString("WallHeightMode", "按层高计算");
  wall->SetAsString("OverHighStartCalcHeight", "");
  AddRows(*wall->NestedTable("ThicknessModulus"),
          {{{"DefinedThickness", 240}, {"ActualThickness", 240}},
           {{"DefinedThickness", 200}, {"ActualThickness", b ? 200 : 190}}});
  auto slab = First(model, database, "MXTSlabCalcSettings");
  slab->SetAsString("SlabDeductColumn", b ? "不扣除" : "扣除");
  slab->SetAsString("RoundDigits", owner == TSettingsOwner::Standard ? "3" : "2");
  First(model, database, "MXTColumnCalcSettings")->SetAsString("ColumnHeightMode", "按层高计算");
  auto other = First(model, database, "MXTOtherCalcSetting");
  // Element types by priority: beams, columns, walls; side B puts walls before columns.
  std::vector<std::vector<std::pair<const char*, int>>> order{
      {{"ElementFormboardPriority", 15}},
      {{"ElementFormboardPriority", b ? 0 : 25}},
      {{"ElementFormboardPriority", b ? 25 : 0}}};
  AddRows(*other->NestedTable("FormboardPriority"), order);
  other->SetAsString("ScaffoldMode", "综合脚手架");
  if (b) other->SetAsString("StairDeductSlab", "扣除");
  First(model, database, "MXTHiddenCalcSetting")->SetAsString("Reserved", "");
}

void CreateCalcRuleSchema(zeb::IZEBModel& model, const std::string& database) {
  auto db = model.DatabaseByName(database);
  if (!db) db = model.CreateDatabase(database);
  auto ref = [](zeb::IZEBTableSchema& schema, const char* name, const char* master) {
    auto field = schema.Fields().Add(TZEBFieldKind::fkForeignKey, name);
    auto props = field->Props();
    props.RefTableName = master;
    field->SetProps(props);
  };
  auto internal = db->CreateTable("InternalQty")->Schema();
  internal->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  internal->Fields().Add(TZEBFieldKind::fkNormalData, "SubjectElementTypeID",
                         TZEBDataType::dtInteger);
  AddText(*internal, "Code", "代码");
  auto rule = db->CreateTable("InternalQtyCalcRule")->Schema();
  rule->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  ref(*rule, "InternalQtyID", "InternalQty");
  AddText(*rule, "Description", "规则描述");
  AddText(*rule, "CalcRule", "计算规则");
  auto qty = db->CreateTable("Qty")->Schema();
  qty->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  qty->Fields().Add(TZEBFieldKind::fkNormalData, "ElementTypeID", TZEBDataType::dtInteger);
  AddText(*qty, "Code", "代码");
  auto expr = db->CreateTable("QtyCalcRule")->Schema();
  expr->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  ref(*expr, "QtyID", "Qty");
  AddText(*expr, "Description", "描述");
  AddText(*expr, "CalcExpr", "计算式");
}

void WriteCalcRules(zeb::IZEBModel& model, const std::string& database, bool sideB) {
  auto add = [&](const char* table, std::vector<std::pair<const char*, std::string>> texts,
                 std::vector<std::pair<const char*, int>> ints) {
    auto t = model.FindTable(database, table);
    auto record = t->NewRecord();
    for (const auto& [name, value] : texts) record->SetAsString(name, value);
    for (const auto& [name, value] : ints) record->SetAsInteger(name, value);
    return t->Append(record)->ID();
  };
  // Quantities of a type and the internal quantities their expressions use.
  auto quantity = [&](int type, const char* code, const char* description, const char* calcExpr) {
    const int id = add("Qty", {{"Code", code}}, {{"ElementTypeID", type}});
    add("QtyCalcRule", {{"Description", description}, {"CalcExpr", calcExpr}}, {{"QtyID", id}});
  };
  auto rule = [&](int type, const char* code, const char* description, const std::string& text) {
    const int id = add("InternalQty", {{"Code", code}}, {{"SubjectElementTypeID", type}});
    add("InternalQtyCalcRule", {{"Description", description}, {"CalcRule", text}},
        {{"InternalQtyID", id}});
  };
  constexpr int kWall = 0, kBeam = 15, kSlab = 19, kColumn = 25;
  quantity(kWall, "TJ", "墙体积", "QTTJ-KQTTJ");
  quantity(kWall, "MJ", "墙面积", "QMMJ");
  rule(kWall, "QTTJ", "墙体积", sideB ? "l*h*b" : "L*H*B");
  rule(kWall, "QMMJ", "墙面积", sideB ? "L*B" : "L*H");
  rule(kWall, "QXX", "未引用规则", "L");
  quantity(kBeam, "TJ", "梁体积", "LTJ");
  if (!sideB) rule(kBeam, "LTJ", "梁体积", "L*B*H");
  quantity(kSlab, "TJ", "板体积", sideB ? "BTJ+BMJ*0" : "BTJ");
  rule(kSlab, "BTJ", "板体积", "S*H");
  if (sideB) rule(kSlab, "BMJ", "板面积", "S");
  quantity(kColumn, "TJ", "柱体积", "ZTJ");
  rule(kColumn, "ZTJ", "柱体积", "S*H");
}

}  // namespace samplegen
