/*
 * Builds two sample models through the engine interfaces and compares models item by item. Both
 * builders finish every schema first, then switch the model to load state and append the rows. The
 * comparison goes from the model down through databases and schemas to records, and follows nested
 * tables by recursion. Items are matched by position, so a changed order counts as a difference.
 * Counts are checked with ASSERT, which leaves the current function before an index can run past
 * the shorter side, while other differences are reported and the walk goes on.
 */
#pragma once

// A model that uses every field kind, every data type and every stored schema item, and a
// comparison of two models over everything the model stream carries. Shared by the model
// stream and model file tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/zeb_classes.h"

namespace zeb::test {

// prefix followed by n in decimal.
inline std::string Numbered(std::string prefix, long long n) {
  return prefix.append(std::to_string(n));
}

// Fills the entry after Add has returned it, so this relies on def referring to the stored entry.
inline void AddExtProp(IZEBExtPropDefs& defs, const std::string& code, const std::string& value) {
  auto def = defs.Add();
  def->SetCode(code);
  def->SetValue(value);
}

// Gives every property the field's kind stores a value other than its default.
inline void DecorateField(IZEBFieldSchema& field, int seed) {
  // Starts from the field's present properties, so texts set earlier, such as RefTableName,
  // EnumText or ExprText, survive the SetProps below.
  TZEBFieldSchemaProps p = field.Props();
  const std::string n = std::to_string(seed);
  const TZEBFieldKind kind = field.Kind();
  p.Caption = "字段" + n;
  p.Description = "description " + n;
  p.ReadOnlyExpr = "False";
  // The remainders keep ValueClass within 0 to 8 and Decimals within 0 to 7, and vary the flags
  // between fields. Seed 14 gives ValueClass 5, NoCopy true, Decimals 6 and LongText false.
  p.ValueClass = static_cast<std::uint8_t>(seed % 9);
  p.NoCopy = seed % 2 == 0;
  p.Decimals = static_cast<std::uint8_t>(seed % 8);
  p.LongText = seed % 3 == 0;
  // The conditions from here on follow what each kind stores. A property set on a kind that does
  // not store it could not come back from a stream, and ExpectSameSchema compares the whole of
  // Props(), so a new property needs the right condition.
  if (kind != TZEBFieldKind::fkPrimaryKey && kind != TZEBFieldKind::fkCalc &&
      kind != TZEBFieldKind::fkNestedTable) {
    p.LookupLimitToList = true;
    p.LookupKind = 2;
    p.LookupList = "甲=1\r乙=2";
    p.LookupTable = "DB.Master";
    p.LookupResultField = "ID";
    p.LookupFilter = "ID > 0";
    p.LookupExpr = "Name";
    p.LookupDisplayField = "Name";
    p.DisplayFormat = "0.00";
    p.EditFormat = "0.0";
    p.DisplayExpr = "=@Value";
    p.Hint = "提示" + n;
  }
  if (kind == TZEBFieldKind::fkNormalData || kind == TZEBFieldKind::fkEnum) {
    p.CheckKeepExpr = true;
    p.CheckMessage = "check " + n;
  }
  if (kind == TZEBFieldKind::fkNormalData || kind == TZEBFieldKind::fkEnum ||
      kind == TZEBFieldKind::fkPrimaryKey)
    p.Remark = "备注" + n;
  if (kind == TZEBFieldKind::fkCalc) p.CalcReserved = true;
  if (kind == TZEBFieldKind::fkExpr || kind == TZEBFieldKind::fkNullExprData) {
    p.ExprReserved = true;
    p.ExprRemark = "expr remark " + n;
  }
  field.SetProps(p);
  AddExtProp(*field.ExtPropDefs(), "VisibleFlag", "True");
  AddExtProp(*field.ExtPropDefs(), "Unit", "m" + n);
}

// The tag goes into the alias, caption, description and rule messages, so schemas decorated with
// different tags do not compare equal if they get swapped. ReadOnly is left as it was.
inline void DecorateTable(IZEBTableSchema& schema, const std::string& tag) {
  TZEBTableSchemaProps p = schema.Props();
  p.Alias = tag + "Alias";
  p.Caption = "表" + tag;
  p.Category = "计算设置";
  p.Owner = "owner";
  p.Description = "description of " + tag;
  p.Remark = "remark";
  p.Script = "script";
  p.Option = -7;
  p.Hidden = true;
  p.Reserved = true;
  schema.SetProps(p);
  AddExtProp(*schema.ExtPropDefs(), "OrderNum", "3");
  schema.SetCustomMacros({{"M1", "宏", "text", "a,b", "result", "remark"}});
  schema.SetKeyValueMacro({"KV", "Key", "Value"});
  schema.SetConstDefs({{"C1", "1", "one"}, {"C2", "二", ""}});
  // Each list gets one rule named after its index, R0, R1 and so on, so a rule that lands in the
  // wrong list shows up in the comparison.
  for (int list = 0; list < kRuleListCount; ++list)
    schema.SetRuleDefs(list, {{Numbered("R", list), "ID > 0", "错误" + tag, "r"}});
  schema.SetReadOnlyRuleDefs({{"RO", "False", "只读", "remark", "ID"}});
}

// Database "DB": Master (ID, Name), AllTypes (a field of every data type and every kind,
// with a nested table), Settings (an empty table whose schema has every flag set).
// Two rows in AllTypes: one with values at their limits, one with nulls and value flags.
// The model is left in ready state.
inline std::shared_ptr<IZEBModel> BuildSampleModel(IZEBEngine& engine) {
  std::shared_ptr<IZEBModel> model = engine.CreateModel(false);
  model->SetProps({"样例模型", "Sample", "1.0", "作者", "模型描述", "remark", "extra"});
  AddExtProp(*model->ExtPropDefs(), "ProjectKind", "对比");
  model->SetConstDefs({{"PI", "3.14159", "圆周率"}});

  std::shared_ptr<IZEBDatabase> db = model->CreateDatabase("DB");
  db->SetProps({"DB", "数据库", "2", "database description", "remark", true});
  AddExtProp(*db->ExtPropDefs(), "Owner", "VPQ");
  // The second script has an empty text and a name outside ASCII, so both a zero-length string and
  // multi-byte characters are covered.
  db->SetScripts({{"OnOpen", "begin end;"}, {"脚本", ""}});
  db->SetConstDefs({{"E", "2.718", ""}});

  std::shared_ptr<IZEBTable> master = db->CreateTable("Master");
  master->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  master->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Name", TZEBDataType::dtShortString);
  DecorateTable(*master->Schema(), "Master");

  std::shared_ptr<IZEBTable> all = db->CreateTable("AllTypes");
  IZEBTableSchema& schema = *all->Schema();
  IZEBFieldSchemas& fields = schema.Fields();
  fields.Add(TZEBFieldKind::fkPrimaryKey, "ID");
  auto fk = fields.Add(TZEBFieldKind::fkForeignKey, "MasterID");
  TZEBFieldSchemaProps fkProps = fk->Props();
  fkProps.RefTableName = "Master";
  fkProps.InvalidValueMessage = "主表记录不存在";
  fkProps.RefFilter = "filter";
  fkProps.KeyReserved = true;
  fk->SetProps(fkProps);
  // The field name carries the number of its data type: V5 has type 5. The rows below choose a
  // setter for each field by that name, so renumbering the types means changing those calls too.
  // The same number serves as the decoration seed.
  for (int type = 0; type <= 14; ++type)
    DecorateField(*fields.Add(TZEBFieldKind::fkNormalData, Numbered("V", type),
                              static_cast<TZEBDataType>(type)),
                  type);
  // New rows start with this default: a null stored for it must stay null on reading.
  TZEBFieldSchemaProps withDefault = fields.Find("V5")->Props();
  withDefault.HasDefault = true;
  withDefault.DefaultText = "7";
  fields.Find("V5")->SetProps(withDefault);
  auto kind = fields.Add(TZEBFieldKind::fkEnum, "Kind", TZEBDataType::dtInteger);
  TZEBFieldSchemaProps enumProps = kind->Props();
  enumProps.EnumText = "甲\r\n乙\r\n丙";
  kind->SetProps(enumProps);
  auto expr = fields.Add(TZEBFieldKind::fkExpr, "Expr", TZEBDataType::dtFloat);
  TZEBFieldSchemaProps exprProps = expr->Props();
  exprProps.ExprText = "V7 * 2";
  expr->SetProps(exprProps);
  auto calc = fields.Add(TZEBFieldKind::fkCalc, "Calc", TZEBDataType::dtInteger);
  TZEBFieldSchemaProps calcProps = calc->Props();
  calcProps.CalcExpr = "V2 + 1";
  calc->SetProps(calcProps);
  auto nullExpr = fields.Add(TZEBFieldKind::fkNullExprData, "NullExpr", TZEBDataType::dtFloat);
  TZEBFieldSchemaProps nullExprProps = nullExpr->Props();
  nullExprProps.ExprText = "0";
  nullExpr->SetProps(nullExprProps);
  // Runs after the special kinds have their own texts and before the nested table field exists, so
  // that field is not decorated here. Seeds start at 20, clear of the 0 to 14 used above: Kind, at
  // index 17, gets seed 37.
  for (int i = 0; i < fields.Count(); ++i)
    if (fields.Item(i)->Kind() != TZEBFieldKind::fkNormalData)
      DecorateField(*fields.Item(i), 20 + i);
  auto nested = fields.Add(TZEBFieldKind::fkNestedTable, "Items");
  IZEBTableSchema& itemSchema = *nested->NestedSchema();
  itemSchema.Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  itemSchema.Fields().Add(TZEBFieldKind::fkNormalData, "Qty", TZEBDataType::dtFloat);
  itemSchema.Fields().Add(TZEBFieldKind::fkNormalData, "Note", TZEBDataType::dtString);
  DecorateTable(itemSchema, "Items");
  DecorateTable(schema, "AllTypes");

  std::shared_ptr<IZEBTable> settings = db->CreateTable("Settings", TZEBTableKind::Property);
  settings->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
  auto flagged = settings->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Flag",
                                                  TZEBDataType::dtBoolean);
  TZEBFieldSchemaProps flaggedProps = flagged->Props();
  // These flags sit on a table that gets no rows, so no record in the sample has to satisfy
  // Required, ReadOnly or Unique.
  flaggedProps.Required = true;
  flaggedProps.ReadOnly = true;
  flaggedProps.HasDefault = true;
  flaggedProps.DefaultText = "True";
  flaggedProps.Unique = true;
  flagged->SetProps(flaggedProps);
  TZEBTableSchemaProps settingsProps = settings->Schema()->Props();
  settingsProps.ReadOnly = true;
  settings->Schema()->SetProps(settingsProps);

  model->SetState(TZEBState::Load);
  auto name = master->NewRecord();
  // The full row in AllTypes stores this ID in its MasterID.
  name->SetID(7);
  name->SetAsString("Name", "主表行");
  master->Append(name);

  auto full = all->NewRecord();
  full->SetID(1);
  // Values set from here on go to the record Append returns, not to the one NewRecord made. The
  // nested items and the second row do the same.
  full = all->Append(full);
  full->SetAsInteger("MasterID", 7);
  full->SetAsString("V0", "短文本 short");
  full->SetAsBoolean("V1", true);
  // V2 to V6 get limits of 32-bit signed, 8-bit signed and unsigned, and 16-bit signed and
  // unsigned integers, so a wrong width or sign changes the value.
  full->SetAsInteger("V2", std::numeric_limits<std::int32_t>::min());
  full->SetAsInteger("V3", -128);
  full->SetAsInteger("V4", 255);
  full->SetAsInteger("V5", -32768);
  full->SetAsInteger("V6", 65535);
  full->SetAsFloat("V7", 1.5);
  // Far beyond the range of a single-precision float, so narrowing it on the way would lose the
  // value.
  full->SetAsFloat("V8", -2.25e300);
  full->SetAsDateTime("V9", 45000.25);
  // More than 300 bytes, which a one-byte length could not count.
  full->SetAsString("V10", std::string(300, 'x') + "长文本");
  // The explicit length of 8 is needed because the data begins with a zero byte, where a plain C
  // string would end. The space after \xFF ends the hex escape; without it the b of blob would be
  // read as another hex digit.
  full->SetValue("V11", base::Variant::FromBytes(std::string("\0\x01\xFF blob", 8)));
  full->SetAsInt64("V13", std::numeric_limits<std::int64_t>::min());
  full->SetAsInteger("Kind", 2);
  full->Field("Expr")->SetExprText("V7 * 2");
  full->SetAsFloat("Expr", 3.0);
  // Not what V2 + 1 would give for the V2 above, so a value recalculated in only one of two
  // compared models is noticed.
  full->SetAsInteger("Calc", 5);
  full->SetAsFloat("NullExpr", 0.5);
  std::shared_ptr<IZEBTable> items = full->NestedTable("Items");
  for (int i = 1; i <= 2; ++i) {
    auto item = items->NewRecord();
    item->SetID(i * 10);
    item = items->Append(item);
    item->SetAsFloat("Qty", i * 0.25);
    item->SetAsString("Note", Numbered("第", i) + "项");
  }

  auto flags = all->NewRecord();
  flags->SetID(2);
  flags = all->Append(flags);
  // Clears everything but the key and the nested table, including V5, whose default is 7. The
  // flags below must come after this loop, as they are set on top of the nulls: V7 gets a status
  // and then a value, V10 a status alone.
  for (int i = 0; i < flags->FieldCount(); ++i)
    if (flags->Field(i)->Kind() != TZEBFieldKind::fkPrimaryKey &&
        flags->Field(i)->Kind() != TZEBFieldKind::fkNestedTable)
      flags->SetNull(i);
  flags->Field("V2")->SetInvalid(true);
  flags->Field("V7")->SetExtStatus(true);
  flags->Field("V7")->SetAsFloat(-0.0);
  flags->Field("V10")->SetExtStatus(true);
  flags->Field("Expr")->SetExprText("");
  flags->Field("NullExpr")->SetDataIsNull(true);

  model->SetState(TZEBState::Ready);
  return model;
}

// A model laid out as a takeoff model is for partial reads: database "Business" with a small
// table "Dict", the floor table "Floor" (ID, Code) and a table "Element" of `elements` rows,
// then a database "Other" with a table "Late". With elementsFirst the element table is stored
// before the floor table. Left in load state.
inline std::shared_ptr<IZEBModel> BuildFloorModel(IZEBEngine& engine, int elements,
                                                  bool elementsFirst = false) {
  std::shared_ptr<IZEBModel> model = engine.CreateModel(false);
  std::shared_ptr<IZEBDatabase> business = model->CreateDatabase("Business");
  auto addTable = [](IZEBDatabase& db, const std::string& name) {
    std::shared_ptr<IZEBTable> table = db.CreateTable(name);
    table->Schema()->Fields().Add(TZEBFieldKind::fkPrimaryKey, "ID");
    table->Schema()->Fields().Add(TZEBFieldKind::fkNormalData, "Code", TZEBDataType::dtString);
    return table;
  };
  auto dict = addTable(*business, "Dict");
  std::shared_ptr<IZEBTable> floor, element;
  // Only the order of creation changes with elementsFirst; the rows are filled in the same order
  // below either way.
  if (elementsFirst) element = addTable(*business, "Element");
  floor = addTable(*business, "Floor");
  if (!elementsFirst) element = addTable(*business, "Element");
  auto late = addTable(*model->CreateDatabase("Other"), "Late");
  model->SetState(TZEBState::Load);
  auto fill = [](IZEBTable& table, int rows, const std::string& prefix) {
    for (int i = 0; i < rows; ++i) {
      auto row = table.Append(table.NewRecord());
      row->SetAsString("Code", Numbered(prefix, i));
    }
  };
  fill(*dict, 3, "字典");
  // Codes are stored as text, since an entry such as 2~5 is not a number.
  for (const char* code : {"0", "-1", "1", "2~5", "6"}) {
    auto row = floor->Append(floor->NewRecord());
    row->SetAsString("Code", code);
  }
  // The long prefix makes the stored size grow quickly with the number of elements. Zero leaves
  // the table empty.
  fill(*element, elements, "element with a text long enough to fill the stream ");
  fill(*late, 4, "late ");
  return model;
}

inline void ExpectSameExtProps(const IZEBExtPropDefs& a, const IZEBExtPropDefs& b) {
  EXPECT_EQ(a.GetAsText(), b.GetAsText());
}

inline void ExpectSameSchema(const IZEBTableSchema& a, const IZEBTableSchema& b);

inline void ExpectSameRecords(const IZEBTable& a, const IZEBTable& b) {
  ASSERT_EQ(a.Count(), b.Count()) << a.Name();
  for (int r = 0; r < a.Count(); ++r) {
    auto ra = a.Item(r);
    auto rb = b.Item(r);
    EXPECT_EQ(ra->ID(), rb->ID());
    ASSERT_EQ(ra->FieldCount(), rb->FieldCount());
    for (int f = 0; f < ra->FieldCount(); ++f) {
      auto fa = ra->Field(f);
      auto fb = rb->Field(f);
      // Traces stack up, so a failure inside a nested table also names the outer field and row
      // that led to it.
      SCOPED_TRACE(a.Name() + "." + fa->Name() + " of row " + std::to_string(ra->ID()));
      // A nested table field is compared through its rows alone; the flags and value checked below
      // are skipped for it.
      if (fa->Kind() == TZEBFieldKind::fkNestedTable) {
        ExpectSameRecords(*fa->NestedTable(), *fb->NestedTable());
        continue;
      }
      EXPECT_EQ(fa->IsInvalid(), fb->IsInvalid());
      EXPECT_EQ(fa->ExtStatus(), fb->ExtStatus());
      EXPECT_EQ(fa->DataIsNull(), fb->DataIsNull());
      EXPECT_EQ(fa->IsNull(), fb->IsNull());
      // An invalid field's value is left out, so only its flags have to agree. V2 in the second
      // sample row is such a field.
      if (!fa->IsInvalid()) {
        EXPECT_TRUE(fa->GetValue() == fb->GetValue());
      }
      // The expression text belongs to the record and can differ from row to row: the sample has
      // V7 * 2 in its first row and an empty text in its second.
      if (fa->Kind() == TZEBFieldKind::fkExpr) {
        EXPECT_EQ(fa->GetExprText(), fb->GetExprText());
      }
    }
  }
}

inline void ExpectSameSchema(const IZEBTableSchema& a, const IZEBTableSchema& b) {
  SCOPED_TRACE("schema " + a.Name());
  EXPECT_EQ(a.Kind(), b.Kind());
  EXPECT_TRUE(a.Props() == b.Props());
  ExpectSameExtProps(*a.ExtPropDefs(), *b.ExtPropDefs());
  EXPECT_TRUE(a.CustomMacros() == b.CustomMacros());
  EXPECT_TRUE(a.KeyValueMacro() == b.KeyValueMacro());
  EXPECT_TRUE(a.ConstDefs() == b.ConstDefs());
  for (int list = 0; list < kRuleListCount; ++list)
    EXPECT_TRUE(a.RuleDefs(list) == b.RuleDefs(list));
  EXPECT_TRUE(a.ReadOnlyRuleDefs() == b.ReadOnlyRuleDefs());
  ASSERT_EQ(a.Fields().Count(), b.Fields().Count());
  for (int i = 0; i < a.Fields().Count(); ++i) {
    auto fa = a.Fields().Item(i);
    auto fb = b.Fields().Item(i);
    SCOPED_TRACE("field " + fa->Name());
    EXPECT_EQ(fa->Kind(), fb->Kind());
    EXPECT_TRUE(fa->Props() == fb->Props());
    ExpectSameExtProps(*fa->ExtPropDefs(), *fb->ExtPropDefs());
    // The recursion ends at a schema without nested table fields.
    if (fa->Kind() == TZEBFieldKind::fkNestedTable)
      ExpectSameSchema(*fa->NestedSchema(), *fb->NestedSchema());
  }
}

// Everything the model stream carries, in order.
inline void ExpectSameModel(const IZEBModel& a, const IZEBModel& b) {
  EXPECT_TRUE(a.Props() == b.Props());
  ExpectSameExtProps(*a.ExtPropDefs(), *b.ExtPropDefs());
  EXPECT_TRUE(a.ConstDefs() == b.ConstDefs());
  ASSERT_EQ(a.DatabaseCount(), b.DatabaseCount());
  for (int d = 0; d < a.DatabaseCount(); ++d) {
    auto da = a.Database(d);
    auto db = b.Database(d);
    EXPECT_TRUE(da->Props() == db->Props());
    ExpectSameExtProps(*da->ExtPropDefs(), *db->ExtPropDefs());
    EXPECT_TRUE(da->Scripts() == db->Scripts());
    EXPECT_TRUE(da->ConstDefs() == db->ConstDefs());
    ASSERT_EQ(da->TableCount(), db->TableCount());
    for (int t = 0; t < da->TableCount(); ++t) {
      // Schemas go first, so a difference in the fields is reported before the records, whose
      // fields are paired by index.
      ExpectSameSchema(*da->Table(t)->Schema(), *db->Table(t)->Schema());
      ExpectSameRecords(*da->Table(t), *db->Table(t));
    }
  }
}

}  // namespace zeb::test
