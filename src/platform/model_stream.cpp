// Layout of the model binary stream. Everything is little-endian and sequential, so sizes are
// given instead of offsets. SS = u8 length + GBK bytes (<= 255); LS = i32 length + bytes
// (GBK text, or raw bytes for blobs); B = u8 0/1; U8/S8 = 1 byte; U16/S16 = 2; I32 = 4;
// I64 = 8; F64 = 8-byte IEEE double.
//
//   header         SS "ZEBModel File", SS "2.3.8"
//   model design   SS SS SS SS LS LS LS (TZEBModelProps), ext-props, constants,
//                  I32 database count, database design x count
//   model data     database data for each database (no count)
//
//   database design  SS SS SS LS LS B (TZEBDatabaseProps), ext-props, scripts, constants,
//                    I32 table count, (U8 table kind, table schema) x count
//   database data    the record block of each table (no count; the engine's layout)
//
//   table schema   SS SS SS SS SS LS LS LS I32 B B B (TZEBTableSchemaProps), ext-props,
//                  field schemas, custom macros, key/value macro, constants,
//                  rule lists 0..3, read-only rules
//   field schemas  I32 count, (U8 kind, field schema) x count
//   field schema   head: SS name, SS alias, SS caption, LS description, LS default, LS
//                  read-only expression, B has-default, U8 data type, U8 value class,
//                  B required, B no-copy, U8 decimals, B long text, B read-only, ext-props;
//                  then by kind (B2 = B U8; S10 = LS LS SS LS LS LS LS LS LS LS):
//                    0 key         LS
//                    1 reference   B2 S10, B SS B U8 LS LS
//                    2 data        B2 S10, B B LS LS LS
//                    3 enumeration B2 S10, B B LS LS LS, LS
//                    4, 6 expr     B2 S10, B LS LS
//                    5 calculated  B LS
//                    7 nested      the nested table's schema
//                  a kind above 7 stores nothing after its kind byte
//
//   lists          I32 count, then the items:
//                    ext-props     SS code, LS value
//                    scripts       SS LS
//                    macros        SS SS LS LS LS LS
//                    constants     SS LS LS
//                    rules         SS LS LS LS
//                    read-only     SS LS LS LS LS
//                  key/value macro: SS SS SS, no count
//
//   record         the fields in the record's order (whole-record form: U8 count first)
//   field          U8 flags: 0x01 null, 0x02 invalid (no value, no other bit but 0x20),
//                  0x08 raw value null, 0x20 extended status; then by kind:
//                    0, 1, 2, 3, 5  value unless 0x02 or 0x01
//                    4              value as above, then LS expression text
//                    6              value unless 0x02, or 0x01 and 0x08 together
//                    7              (no flags) U8 0, then the nested table's record block
//   value          by data type: 0 SS, 1 B, 2 I32, 3 S8, 4 U8, 5 S16, 6 U16, 7 8 9 F64,
//                  10 LS text, 11 LS bytes, 13 I64; 12 and 14..127 nothing

#include "platform/model_stream.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/encoding.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb {

using namespace ZEBUtils;

namespace {

// Nested tables hold schemas within schemas; a hostile stream must not recurse the stack
// away.
constexpr int kMaxSchemaDepth = 32;

void RequireDesign(TZEBState state) {
  if (state != TZEBState::Design) ZEBException::RaiseError("当前操作只能在设计期执行", 45);
}

void RequireLoad(TZEBState state) {
  if (state != TZEBState::Load) ZEBException::RaiseError("当前操作只能在装载期执行", 44);
}

std::int32_t ReadCount(base::TStream& stream) {
  const std::int32_t count = ReadInteger(stream);
  if (count < 0) throw base::EReadError("Stream read error: negative count");
  return count;
}

void WriteCount(base::TStream& stream, std::size_t count) {
  WriteInteger(stream, static_cast<std::int32_t>(count));
}

// ---- Small lists ----

// A count, then each item as its own writer lays it out.
template <class T, class TWriteItem>
void WriteList(base::TStream& stream, const std::vector<T>& items, TWriteItem writeItem) {
  WriteCount(stream, items.size());
  for (const T& item : items) writeItem(item);
}

// Reads a count and as many items, appending them to what the list holds.
template <class T, class TReadItem>
std::vector<T> ReadList(base::TStream& stream, std::vector<T> items, TReadItem readItem) {
  for (std::int32_t i = ReadCount(stream); i > 0; --i) {
    T item;
    readItem(item);
    items.push_back(std::move(item));
  }
  return items;
}

void WriteScripts(base::TStream& stream, const std::vector<TZEBScript>& items) {
  WriteList(stream, items, [&](const TZEBScript& item) {
    WriteShortString(stream, item.Name);
    WriteString(stream, item.Text);
  });
}

std::vector<TZEBScript> ReadScripts(base::TStream& stream) {
  return ReadList(stream, std::vector<TZEBScript>(), [&](TZEBScript& item) {
    item.Name = ReadShortString(stream);
    item.Text = ReadString(stream);
  });
}

void WriteConstDefs(base::TStream& stream, const std::vector<TZEBConstDef>& items) {
  WriteList(stream, items, [&](const TZEBConstDef& item) {
    WriteShortString(stream, item.Name);
    WriteString(stream, item.Value);
    WriteString(stream, item.Remark);
  });
}

// The readers append to what the list holds.
std::vector<TZEBConstDef> ReadConstDefs(base::TStream& stream, std::vector<TZEBConstDef> items) {
  return ReadList(stream, std::move(items), [&](TZEBConstDef& item) {
    item.Name = ReadShortString(stream);
    item.Value = ReadString(stream);
    item.Remark = ReadString(stream);
  });
}

void WriteMacros(base::TStream& stream, const std::vector<TZEBCustomMacroDef>& items) {
  WriteList(stream, items, [&](const TZEBCustomMacroDef& item) {
    WriteShortString(stream, item.Name);
    WriteShortString(stream, item.Caption);
    WriteString(stream, item.Text);
    WriteString(stream, item.Params);
    WriteString(stream, item.Result);
    WriteString(stream, item.Remark);
  });
}

std::vector<TZEBCustomMacroDef> ReadMacros(base::TStream& stream,
                                           std::vector<TZEBCustomMacroDef> items) {
  return ReadList(stream, std::move(items), [&](TZEBCustomMacroDef& item) {
    item.Name = ReadShortString(stream);
    item.Caption = ReadShortString(stream);
    item.Text = ReadString(stream);
    item.Params = ReadString(stream);
    item.Result = ReadString(stream);
    item.Remark = ReadString(stream);
  });
}

void WriteRuleDefs(base::TStream& stream, const std::vector<TZEBRuleDef>& items) {
  WriteList(stream, items, [&](const TZEBRuleDef& item) {
    WriteShortString(stream, item.Name);
    WriteString(stream, item.Constraint);
    WriteString(stream, item.ErrorMessage);
    WriteString(stream, item.Remark);
  });
}

std::vector<TZEBRuleDef> ReadRuleDefs(base::TStream& stream, std::vector<TZEBRuleDef> items) {
  return ReadList(stream, std::move(items), [&](TZEBRuleDef& item) {
    item.Name = ReadShortString(stream);
    item.Constraint = ReadString(stream);
    item.ErrorMessage = ReadString(stream);
    item.Remark = ReadString(stream);
  });
}

void WriteReadOnlyRuleDefs(base::TStream& stream, const std::vector<TZEBReadOnlyRuleDef>& items) {
  WriteList(stream, items, [&](const TZEBReadOnlyRuleDef& item) {
    WriteShortString(stream, item.Name);
    WriteString(stream, item.Constraint);
    WriteString(stream, item.ErrorMessage);
    WriteString(stream, item.Remark);
    WriteString(stream, item.FieldConstraint);
  });
}

std::vector<TZEBReadOnlyRuleDef> ReadReadOnlyRuleDefs(base::TStream& stream,
                                                      std::vector<TZEBReadOnlyRuleDef> items) {
  return ReadList(stream, std::move(items), [&](TZEBReadOnlyRuleDef& item) {
    item.Name = ReadShortString(stream);
    item.Constraint = ReadString(stream);
    item.ErrorMessage = ReadString(stream);
    item.Remark = ReadString(stream);
    item.FieldConstraint = ReadString(stream);
  });
}

// ---- Schemas ----

void WriteTableSchema(base::TStream& stream, const IZEBTableSchema& schema);
void ReadTableSchema(base::TStream& stream, IZEBTableSchema& schema, int depth);

void WriteFieldHead(base::TStream& stream, const TZEBFieldSchemaProps& p) {
  WriteShortString(stream, p.Name);
  WriteShortString(stream, p.Alias);
  WriteShortString(stream, p.Caption);
  WriteString(stream, p.Description);
  WriteString(stream, p.DefaultText);
  WriteString(stream, p.ReadOnlyExpr);
  WriteBoolean(stream, p.HasDefault);
  WriteByte(stream, static_cast<std::uint8_t>(p.DataType));
  WriteByte(stream, p.ValueClass);
  WriteBoolean(stream, p.Required);
  WriteBoolean(stream, p.NoCopy);
  WriteByte(stream, p.Decimals);
  WriteBoolean(stream, p.LongText);
  WriteBoolean(stream, p.ReadOnly);
}

void ReadFieldHead(base::TStream& stream, TZEBFieldSchemaProps& p) {
  p.Name = ReadShortString(stream);
  p.Alias = ReadShortString(stream);
  p.Caption = ReadShortString(stream);
  p.Description = ReadString(stream);
  p.DefaultText = ReadString(stream);
  p.ReadOnlyExpr = ReadString(stream);
  p.HasDefault = ReadBoolean(stream);
  p.DataType = static_cast<TZEBDataType>(ReadByte(stream));
  p.ValueClass = ReadByte(stream);
  p.Required = ReadBoolean(stream);
  p.NoCopy = ReadBoolean(stream);
  p.Decimals = ReadByte(stream);
  p.LongText = ReadBoolean(stream);
  p.ReadOnly = ReadBoolean(stream);
}

// B2 and S10: the lookup part of the kinds that take a value from a list or table.
void WriteLookup(base::TStream& stream, const TZEBFieldSchemaProps& p) {
  WriteBoolean(stream, p.LookupLimitToList);
  WriteByte(stream, p.LookupKind);
  WriteString(stream, p.LookupList);
  WriteString(stream, p.LookupTable);
  WriteShortString(stream, p.LookupResultField);
  WriteString(stream, p.LookupFilter);
  WriteString(stream, p.LookupExpr);
  WriteString(stream, p.LookupDisplayField);
  WriteString(stream, p.DisplayFormat);
  WriteString(stream, p.EditFormat);
  WriteString(stream, p.DisplayExpr);
  WriteString(stream, p.Hint);
}

void ReadLookup(base::TStream& stream, TZEBFieldSchemaProps& p) {
  p.LookupLimitToList = ReadBoolean(stream);
  p.LookupKind = ReadByte(stream);
  p.LookupList = ReadString(stream);
  p.LookupTable = ReadString(stream);
  p.LookupResultField = ReadShortString(stream);
  p.LookupFilter = ReadString(stream);
  p.LookupExpr = ReadString(stream);
  p.LookupDisplayField = ReadString(stream);
  p.DisplayFormat = ReadString(stream);
  p.EditFormat = ReadString(stream);
  p.DisplayExpr = ReadString(stream);
  p.Hint = ReadString(stream);
}

void WriteDataPart(base::TStream& stream, const TZEBFieldSchemaProps& p) {
  WriteBoolean(stream, p.Unique);
  WriteBoolean(stream, p.CheckKeepExpr);
  WriteString(stream, p.CheckExpr);
  WriteString(stream, p.CheckMessage);
  WriteString(stream, p.Remark);
}

void ReadDataPart(base::TStream& stream, TZEBFieldSchemaProps& p) {
  p.Unique = ReadBoolean(stream);
  p.CheckKeepExpr = ReadBoolean(stream);
  p.CheckExpr = ReadString(stream);
  p.CheckMessage = ReadString(stream);
  p.Remark = ReadString(stream);
}

void WriteFieldBlock(base::TStream& stream, TZEBFieldKind kind, const TZEBFieldSchemaProps& p,
                     const IZEBFieldSchema& field) {
  switch (kind) {
    case TZEBFieldKind::fkPrimaryKey:
      WriteString(stream, p.Remark);
      break;
    case TZEBFieldKind::fkForeignKey:
      WriteLookup(stream, p);
      WriteBoolean(stream, p.CheckReferences);
      WriteShortString(stream, p.RefTableName);
      WriteBoolean(stream, p.KeyReserved);
      WriteByte(stream, static_cast<std::uint8_t>(p.DeleteAction));
      WriteString(stream, p.InvalidValueMessage);
      WriteString(stream, p.RefFilter);
      break;
    case TZEBFieldKind::fkNormalData:
    case TZEBFieldKind::fkEnum:
      WriteLookup(stream, p);
      WriteDataPart(stream, p);
      if (kind == TZEBFieldKind::fkEnum) WriteString(stream, p.EnumText);
      break;
    case TZEBFieldKind::fkCalc:
      WriteBoolean(stream, p.CalcReserved);
      WriteString(stream, p.CalcExpr);
      break;
    case TZEBFieldKind::fkExpr:
    case TZEBFieldKind::fkNullExprData:
      WriteLookup(stream, p);
      WriteBoolean(stream, p.ExprReserved);
      WriteString(stream, p.ExprText);
      WriteString(stream, p.ExprRemark);
      break;
    case TZEBFieldKind::fkNestedTable:
      WriteTableSchema(stream, *field.NestedSchema());
      break;
  }
}

void ReadFieldBlock(base::TStream& stream, TZEBFieldKind kind, TZEBFieldSchemaProps& p,
                    IZEBFieldSchema& field, int depth) {
  switch (kind) {
    case TZEBFieldKind::fkPrimaryKey:
      p.Remark = ReadString(stream);
      break;
    case TZEBFieldKind::fkForeignKey:
      ReadLookup(stream, p);
      p.CheckReferences = ReadBoolean(stream);
      p.RefTableName = ReadShortString(stream);
      p.KeyReserved = ReadBoolean(stream);
      p.DeleteAction = static_cast<TZEBDeleteAction>(ReadByte(stream));
      p.InvalidValueMessage = ReadString(stream);
      p.RefFilter = ReadString(stream);
      break;
    case TZEBFieldKind::fkNormalData:
    case TZEBFieldKind::fkEnum:
      ReadLookup(stream, p);
      ReadDataPart(stream, p);
      if (kind == TZEBFieldKind::fkEnum) p.EnumText = ReadString(stream);
      break;
    case TZEBFieldKind::fkCalc:
      p.CalcReserved = ReadBoolean(stream);
      p.CalcExpr = ReadString(stream);
      break;
    case TZEBFieldKind::fkExpr:
    case TZEBFieldKind::fkNullExprData:
      ReadLookup(stream, p);
      p.ExprReserved = ReadBoolean(stream);
      p.ExprText = ReadString(stream);
      p.ExprRemark = ReadString(stream);
      break;
    case TZEBFieldKind::fkNestedTable:
      ReadTableSchema(stream, *field.NestedSchema(), depth + 1);
      break;
  }
}

constexpr std::uint8_t kLastFieldKind = static_cast<std::uint8_t>(TZEBFieldKind::fkNestedTable);

void WriteFieldSchema(base::TStream& stream, const IZEBFieldSchema& field) {
  const TZEBFieldKind kind = field.Kind();
  WriteByte(stream, static_cast<std::uint8_t>(kind));
  const TZEBFieldSchemaProps& props = field.Props();
  WriteFieldHead(stream, props);
  TZEBExtPropDefsStreamBuilder::WriteToStream(stream, *field.ExtPropDefs());
  WriteFieldBlock(stream, kind, props, field);
}

std::shared_ptr<IZEBFieldSchema> ReadFieldSchema(base::TStream& stream, IZEBTableSchema& schema,
                                                 int depth) {
  const std::uint8_t kindByte = ReadByte(stream);
  if (kindByte > kLastFieldKind) return nullptr;  // such a field stores nothing more
  const auto kind = static_cast<TZEBFieldKind>(kindByte);
  TZEBFieldSchemaProps props;
  ReadFieldHead(stream, props);
  std::shared_ptr<IZEBFieldSchema> field = schema.Fields().Add(kind, props.Name, props.DataType);
  TZEBExtPropDefsStreamBuilder::ReadFromStream(stream, *field->ExtPropDefs());
  ReadFieldBlock(stream, kind, props, *field, depth);
  field->SetProps(props);
  return field;
}

void WriteFieldSchemas(base::TStream& stream, const IZEBTableSchema& schema) {
  const IZEBFieldSchemas& fields = schema.Fields();
  WriteCount(stream, static_cast<std::size_t>(fields.Count()));
  for (int i = 0; i < fields.Count(); ++i) WriteFieldSchema(stream, *fields.Item(i));
}

void ReadFieldSchemas(base::TStream& stream, IZEBTableSchema& schema, int depth) {
  for (std::int32_t i = ReadCount(stream); i > 0; --i) ReadFieldSchema(stream, schema, depth);
}

void WriteTableSchemaProps(base::TStream& stream, const TZEBTableSchemaProps& p) {
  WriteShortString(stream, p.Name);
  WriteShortString(stream, p.Alias);
  WriteShortString(stream, p.Caption);
  WriteShortString(stream, p.Category);
  WriteShortString(stream, p.Owner);
  WriteString(stream, p.Description);
  WriteString(stream, p.Remark);
  WriteString(stream, p.Script);
  WriteInteger(stream, p.Option);
  WriteBoolean(stream, p.ReadOnly);
  WriteBoolean(stream, p.Hidden);
  WriteBoolean(stream, p.Reserved);
}

TZEBTableSchemaProps ReadTableSchemaProps(base::TStream& stream) {
  TZEBTableSchemaProps p;
  p.Name = ReadShortString(stream);
  p.Alias = ReadShortString(stream);
  p.Caption = ReadShortString(stream);
  p.Category = ReadShortString(stream);
  p.Owner = ReadShortString(stream);
  p.Description = ReadString(stream);
  p.Remark = ReadString(stream);
  p.Script = ReadString(stream);
  p.Option = ReadInteger(stream);
  p.ReadOnly = ReadBoolean(stream);
  p.Hidden = ReadBoolean(stream);
  p.Reserved = ReadBoolean(stream);
  return p;
}

void WriteTableSchema(base::TStream& stream, const IZEBTableSchema& schema) {
  WriteTableSchemaProps(stream, schema.Props());
  TZEBExtPropDefsStreamBuilder::WriteToStream(stream, *schema.ExtPropDefs());
  WriteFieldSchemas(stream, schema);
  WriteMacros(stream, schema.CustomMacros());
  const TZEBKeyValueMacroDef& macro = schema.KeyValueMacro();
  WriteShortString(stream, macro.Name);
  WriteShortString(stream, macro.Key);
  WriteShortString(stream, macro.Value);
  WriteConstDefs(stream, schema.ConstDefs());
  for (int list = 0; list < kRuleListCount; ++list) WriteRuleDefs(stream, schema.RuleDefs(list));
  WriteReadOnlyRuleDefs(stream, schema.ReadOnlyRuleDefs());
}

// The schema's properties have been read already (the table was created by its name).
void ReadTableSchemaRest(base::TStream& stream, IZEBTableSchema& schema, int depth) {
  TZEBExtPropDefsStreamBuilder::ReadFromStream(stream, *schema.ExtPropDefs());
  ReadFieldSchemas(stream, schema, depth);
  schema.SetCustomMacros(ReadMacros(stream, schema.CustomMacros()));
  TZEBKeyValueMacroDef macro;
  macro.Name = ReadShortString(stream);
  macro.Key = ReadShortString(stream);
  macro.Value = ReadShortString(stream);
  schema.SetKeyValueMacro(macro);
  schema.SetConstDefs(ReadConstDefs(stream, schema.ConstDefs()));
  for (int list = 0; list < kRuleListCount; ++list)
    schema.SetRuleDefs(list, ReadRuleDefs(stream, schema.RuleDefs(list)));
  schema.SetReadOnlyRuleDefs(ReadReadOnlyRuleDefs(stream, schema.ReadOnlyRuleDefs()));
}

void ReadTableSchema(base::TStream& stream, IZEBTableSchema& schema, int depth) {
  if (depth > kMaxSchemaDepth) ZEBException::RaiseError("非法ZEB模型二进制文件", -1);
  if (const std::shared_ptr<IZEBTable> table = schema.Table()) RequireDesign(table->State());
  schema.Reset();
  schema.SetProps(ReadTableSchemaProps(stream));
  ReadTableSchemaRest(stream, schema, depth);
}

// ---- Values ----

std::uint8_t FieldFlags(const IZEBField& field) {
  const std::uint8_t state = field.Flags();
  std::uint8_t flags = state & kFieldFlagExtStatus;
  if (state & kFieldFlagInvalid) return flags | kFieldFlagInvalid;  // no other bit with it
  if (field.IsNull()) flags |= kFieldFlagNull;
  return flags | (state & kFieldFlagDataIsNull);
}

void WriteValue(base::TStream& stream, const IZEBField& field) {
  switch (static_cast<std::uint8_t>(NormalizeDataType(field.DataType()))) {
    case 0:
      WriteShortString(stream, field.GetAsString());
      break;
    case 1:
      WriteBoolean(stream, field.GetAsBoolean());
      break;
    case 2:
      WriteInteger(stream, field.GetAsInteger());
      break;
    case 3:
      WriteShortInt(stream, static_cast<std::int8_t>(field.GetAsInteger()));
      break;
    case 4:
      WriteByte(stream, static_cast<std::uint8_t>(field.GetAsInteger()));
      break;
    case 5:
      WriteSmallInt(stream, static_cast<std::int16_t>(field.GetAsInteger()));
      break;
    case 6:
      WriteWord(stream, static_cast<std::uint16_t>(field.GetAsInteger()));
      break;
    case 7:
    case 8:
      WriteDouble(stream, field.GetAsFloat());
      break;
    case 9:
      WriteDouble(stream, field.GetAsDateTime());
      break;
    case 10:
      WriteString(stream, field.GetAsString());
      break;
    case 11: {
      const base::Variant value = field.GetValue();
      WriteBytes(stream, value.IsNullOrEmpty() ? std::string_view() : value.AsBytes());
      break;
    }
    case 13:
      WriteInt64(stream, field.GetAsInt64());
      break;
    default:
      break;  // nothing stored
  }
}

void ReadValue(base::TStream& stream, IZEBField& field) {
  switch (static_cast<std::uint8_t>(NormalizeDataType(field.DataType()))) {
    case 0:
      field.SetAsString(ReadShortString(stream));
      break;
    case 1:
      field.SetAsBoolean(ReadBoolean(stream));
      break;
    case 2:
      field.SetAsInteger(ReadInteger(stream));
      break;
    case 3:
      field.SetAsInteger(ReadShortInt(stream));
      break;
    case 4:
      field.SetAsInteger(ReadByte(stream));
      break;
    case 5:
      field.SetAsInteger(ReadSmallInt(stream));
      break;
    case 6:
      field.SetAsInteger(ReadWord(stream));
      break;
    case 7:
    case 8:
      field.SetAsFloat(ReadDouble(stream));
      break;
    case 9:
      field.SetAsDateTime(ReadDouble(stream));
      break;
    case 10:
      field.SetAsString(ReadString(stream));
      break;
    case 11:
      field.SetValue(base::Variant::FromBytes(ReadBytes(stream)));
      break;
    case 13:
      field.SetAsInt64(ReadInt64(stream));
      break;
    default:
      break;
  }
}

// A short text into the record, as SetAsString(ReadShortString(...)) with the same errors: its
// GBK bytes and their UTF-8 form fit on the stack, so nothing is allocated for it.
void ReadShortStringAt(base::TStream& stream, IZEBRecord& record, int index) {
  std::uint8_t length = 0;
  stream.ReadBuffer(&length, 1, "short string length");
  char gbk[255];
  stream.ReadBuffer(gbk, length, "short string");
  char utf8[base::MaxUtf8OfGbk(sizeof gbk)];
  record.SetAsString(index,
                     std::string_view(utf8, base::GbkToUtf8(std::string_view(gbk, length), utf8)));
}

// ReadValue through the record, by field index: no field handle is made.
void ReadValueAt(base::TStream& stream, IZEBRecord& record, int index, std::uint8_t dataType) {
  switch (dataType) {
    case 0:
      ReadShortStringAt(stream, record, index);
      break;
    case 1:
      record.SetAsBoolean(index, ReadBoolean(stream));
      break;
    case 2:
      record.SetAsInteger(index, ReadInteger(stream));
      break;
    case 3:
      record.SetAsInteger(index, ReadShortInt(stream));
      break;
    case 4:
      record.SetAsInteger(index, ReadByte(stream));
      break;
    case 5:
      record.SetAsInteger(index, ReadSmallInt(stream));
      break;
    case 6:
      record.SetAsInteger(index, ReadWord(stream));
      break;
    case 7:
    case 8:
      record.SetAsFloat(index, ReadDouble(stream));
      break;
    case 9:
      record.SetAsDateTime(index, ReadDouble(stream));
      break;
    case 10:
      record.SetAsString(index, ReadString(stream));
      break;
    case 11:
      record.SetValue(index, base::Variant::FromBytes(ReadBytes(stream)));
      break;
    case 13:
      record.SetAsInt64(index, ReadInt64(stream));
      break;
    default:
      break;
  }
}

// Skips a value of the field's type without applying it.
void SkipValue(base::TStream& stream, const IZEBField& field) {
  switch (static_cast<std::uint8_t>(NormalizeDataType(field.DataType()))) {
    case 0:
      ReadShortString(stream);
      break;
    case 1:
    case 3:
    case 4:
      ReadByte(stream);
      break;
    case 5:
    case 6:
      ReadWord(stream);
      break;
    case 2:
      ReadInteger(stream);
      break;
    case 7:
    case 8:
    case 9:
    case 13:
      ReadInt64(stream);
      break;
    case 10:
    case 11:
      ReadBytes(stream);
      break;
    default:
      break;
  }
}

bool TableIsLoading(const IZEBField& field) {
  const std::shared_ptr<IZEBRecord> record = field.Record();
  if (!record) return false;
  const std::shared_ptr<IZEBTable> table = record->Table();
  return table && table->State() == TZEBState::Load;
}

// Flag writes cost a field write each (notifications, capture); most fields of a row being
// loaded already have the state the stream gives them.
void SetInvalid(IZEBField& field, bool invalid) {
  if (field.IsInvalid() != invalid) field.SetInvalid(invalid);
}

void SetExtStatus(IZEBField& field, std::uint8_t flags) {
  const bool extStatus = (flags & kFieldFlagExtStatus) != 0;
  if (field.ExtStatus() != extStatus) field.SetExtStatus(extStatus);
}

void SetNull(IZEBField& field) {
  if (!field.IsNull()) field.SetNull();
}

// Flags and value of kinds 0 to 3 (and 4 and 5 when they are applied).
void ApplyFlagsAndValue(base::TStream& stream, IZEBField& field, std::uint8_t flags) {
  if (flags & kFieldFlagInvalid) {
    SetInvalid(field, true);
  } else if (flags & kFieldFlagNull) {
    SetNull(field);
    SetInvalid(field, false);
  } else {
    ReadValue(stream, field);
    SetInvalid(field, false);
  }
  SetExtStatus(field, flags);
}

}  // namespace

// ---- Builders ----

void TZEBExtPropDefsStreamBuilder::WriteToStream(base::TStream& stream,
                                                 const IZEBExtPropDefs& defs) {
  WriteCount(stream, static_cast<std::size_t>(defs.Count()));
  for (int i = 0; i < defs.Count(); ++i) {
    const std::shared_ptr<IZEBExtPropDef> def = defs.GetItem(i);
    WriteShortString(stream, def->GetCode());
    WriteString(stream, def->GetValue());
  }
}

void TZEBExtPropDefsStreamBuilder::ReadFromStream(base::TStream& stream, IZEBExtPropDefs& defs) {
  defs.Clear();
  for (std::int32_t i = ReadCount(stream); i > 0; --i) {
    std::string code = ReadShortString(stream);
    std::string value = ReadString(stream);
    const std::shared_ptr<IZEBExtPropDef> def = defs.Add();
    def->SetCode(code);
    def->SetValue(value);
  }
}

void TZEBFieldStreamBuilder::WriteField(base::TStream& stream, const IZEBField& field) {
  const TZEBFieldKind kind = field.Kind();
  if (kind == TZEBFieldKind::fkNestedTable) {
    WriteByte(stream, 0);
    field.NestedTable()->SaveToStream(stream, 1);
    return;
  }
  const std::uint8_t flags = FieldFlags(field);
  WriteByte(stream, flags);
  const bool invalid = flags & kFieldFlagInvalid;
  const bool null = flags & kFieldFlagNull;
  if (kind == TZEBFieldKind::fkNullExprData) {
    if (!invalid && !(null && (flags & kFieldFlagDataIsNull))) WriteValue(stream, field);
    return;
  }
  if (!invalid && !null) WriteValue(stream, field);
  if (kind == TZEBFieldKind::fkExpr) WriteString(stream, field.GetExprText());
}

void TZEBFieldStreamBuilder::ReadField(base::TStream& stream, IZEBField& field) {
  const TZEBFieldKind kind = field.Kind();
  if (kind == TZEBFieldKind::fkNestedTable) {
    const std::uint8_t marker = ReadByte(stream);
    if (!(marker & 0x01)) field.NestedTable()->LoadFromStream(stream, 0);
    return;
  }
  const std::uint8_t flags = ReadByte(stream);
  if (kind == TZEBFieldKind::fkNullExprData) {
    const bool invalid = flags & kFieldFlagInvalid;
    SetInvalid(field, invalid);
    if (!invalid) {
      if ((flags & kFieldFlagNull) && (flags & kFieldFlagDataIsNull))
        SetNull(field);
      else
        ReadValue(stream, field);
      SetInvalid(field, false);
    }
    SetExtStatus(field, flags);
    const std::shared_ptr<IZEBRecord> record = field.Record();
    const bool dataIsNull = flags & kFieldFlagDataIsNull;
    // A row being loaded (or not yet stored) takes the stored state; a live row only learns
    // that its raw value is null.
    if (TableIsLoading(field) || !record || record->Index() == -1) {
      if (field.DataIsNull() != dataIsNull) field.SetDataIsNull(dataIsNull);
    } else if (dataIsNull) {
      field.SetDataIsNull(true);
    }
    return;
  }
  if (kind == TZEBFieldKind::fkExpr || kind == TZEBFieldKind::fkCalc) {
    // Stored results count only for rows being loaded (or deleted ones); a live row
    // computes its own.
    const std::shared_ptr<IZEBRecord> record = field.Record();
    if (TableIsLoading(field) || (record && record->IsDeleted())) {
      ApplyFlagsAndValue(stream, field, flags);
    } else if (!(flags & (kFieldFlagInvalid | kFieldFlagNull))) {
      SkipValue(stream, field);
    }
    if (kind == TZEBFieldKind::fkExpr) field.SetExprText(ReadString(stream));
    return;
  }
  ApplyFlagsAndValue(stream, field, flags);
}

void TZEBRecordStreamBuilder::WriteFields(base::TStream& stream, const IZEBRecord& record,
                                          bool wholeRecord) {
  const int count = record.FieldCount();
  if (wholeRecord) WriteByte(stream, static_cast<std::uint8_t>(count));
  for (int i = 0; i < count; ++i) TZEBFieldStreamBuilder::WriteField(stream, *record.Field(i));
}

namespace {

// Reads the cell of field `index` of a record. A value or a null (no other flag) of a key, data
// or enumeration field, or of a calculated one when calcToo, goes straight to the record without
// a field handle; any other kind or flag takes ReadField. Answers the flags of a cell read
// straight, nothing when ReadField took it.
std::optional<std::uint8_t> ReadCellStraight(base::TStream& stream, IZEBRecord& record, int index,
                                             bool calcToo) {
  const std::shared_ptr<IZEBFieldSchema> schema = record.Schema().Fields().Item(index);
  const TZEBFieldKind kind = schema->Kind();
  const bool plain = kind == TZEBFieldKind::fkPrimaryKey || kind == TZEBFieldKind::fkForeignKey ||
                     kind == TZEBFieldKind::fkNormalData || kind == TZEBFieldKind::fkEnum ||
                     (calcToo && kind == TZEBFieldKind::fkCalc);
  if (!plain) {
    TZEBFieldStreamBuilder::ReadField(stream, *record.Field(index));
    return std::nullopt;
  }
  const std::int64_t start = stream.Position();
  const std::uint8_t flags = ReadByte(stream);
  if (flags == kFieldFlagNull) {
    if (!record.IsNull(index)) record.SetNull(index);
  } else if (flags == 0) {
    ReadValueAt(stream, record, index,
                static_cast<std::uint8_t>(NormalizeDataType(schema->DataType())));
  } else {
    stream.SetPosition(start);
    TZEBFieldStreamBuilder::ReadField(stream, *record.Field(index));
    return std::nullopt;
  }
  return flags;
}

// ReadField of field `index` of a record read whole (most of it, such as an element's private
// values, read straight); the invalid and extended-status flags a cell read straight held are
// then cleared as the stream's flags would clear them.
void ReadRecordField(base::TStream& stream, IZEBRecord& record, int index) {
  const std::optional<std::uint8_t> flags = ReadCellStraight(stream, record, index, false);
  if (flags && (record.GetFieldFlags(index) & (kFieldFlagInvalid | kFieldFlagExtStatus))) {
    const std::shared_ptr<IZEBField> field = record.Field(index);
    SetInvalid(*field, false);
    SetExtStatus(*field, *flags);
  }
}

}  // namespace

void TZEBRecordStreamBuilder::ReadFields(base::TStream& stream, IZEBRecord& record,
                                         bool wholeRecord) {
  const int count = record.FieldCount();
  if (wholeRecord && ReadByte(stream) != static_cast<std::uint8_t>(count))
    ZEBException::RaiseError("记录数据与表结构不符", -1);
  for (int i = 0; i < count; ++i) ReadRecordField(stream, record, i);
}

void TZEBRecordStreamBuilder::ReadNewRecordFields(base::TStream& stream, IZEBRecord& record) {
  const int count = record.FieldCount();
  for (int i = 0; i < count; ++i) ReadNewRecordField(stream, record, i);
}

void TZEBRecordStreamBuilder::ReadNewRecordField(base::TStream& stream, IZEBRecord& record,
                                                 int index) {
  // A field of a new row has no flags to clear.
  ReadCellStraight(stream, record, index, true);
}

void TZEBFieldSchemaStreamBuilder::WriteToStream(base::TStream& stream,
                                                 const IZEBFieldSchema& field) {
  WriteFieldSchema(stream, field);
}

std::shared_ptr<IZEBFieldSchema> TZEBFieldSchemaStreamBuilder::ReadFromStream(
    base::TStream& stream, IZEBTableSchema& schema) {
  return ReadFieldSchema(stream, schema, 0);
}

void TZEBFieldSchemasStreamBuilder::WriteToStream(base::TStream& stream,
                                                  const IZEBTableSchema& schema) {
  WriteFieldSchemas(stream, schema);
}

void TZEBFieldSchemasStreamBuilder::ReadFromStream(base::TStream& stream, IZEBTableSchema& schema) {
  ReadFieldSchemas(stream, schema, 0);
}

void TZEBTableSchemaStreamBuilder::WriteToStream(base::TStream& stream,
                                                 const IZEBTableSchema& schema) {
  WriteTableSchema(stream, schema);
}

void TZEBTableSchemaStreamBuilder::ReadFromStream(base::TStream& stream, IZEBTableSchema& schema) {
  ReadTableSchema(stream, schema, 0);
}

void TZEBTableStreamBuilder::WriteData(base::TStream& stream, IZEBTable& table) {
  table.SaveToStream(stream, 1);
}

void TZEBTableStreamBuilder::ReadData(base::TStream& stream, IZEBTable& table) {
  RequireLoad(table.State());
  table.LoadFromStream(stream, 0);
}

void TZEBDatabaseStreamBuilder::WriteDesign(base::TStream& stream, IZEBDatabase& database) {
  const TZEBDatabaseProps& p = database.Props();
  WriteShortString(stream, p.Name);
  WriteShortString(stream, p.Caption);
  WriteShortString(stream, p.Version);
  WriteString(stream, p.Description);
  WriteString(stream, p.Remark);
  WriteBoolean(stream, p.ReadOnly);
  TZEBExtPropDefsStreamBuilder::WriteToStream(stream, *database.ExtPropDefs());
  WriteScripts(stream, database.Scripts());
  WriteConstDefs(stream, database.ConstDefs());
  WriteCount(stream, static_cast<std::size_t>(database.TableCount()));
  for (int i = 0; i < database.TableCount(); ++i) {
    const std::shared_ptr<IZEBTableSchema> schema = database.Table(i)->Schema();
    WriteByte(stream, static_cast<std::uint8_t>(schema->Kind()));
    WriteTableSchema(stream, *schema);
  }
}

std::shared_ptr<IZEBDatabase> TZEBDatabaseStreamBuilder::ReadDesign(base::TStream& stream,
                                                                    IZEBModel& model) {
  RequireDesign(model.State());
  TZEBDatabaseProps p;
  p.Name = ReadShortString(stream);
  p.Caption = ReadShortString(stream);
  p.Version = ReadShortString(stream);
  p.Description = ReadString(stream);
  p.Remark = ReadString(stream);
  p.ReadOnly = ReadBoolean(stream);
  std::shared_ptr<IZEBDatabase> database = model.CreateDatabase(p.Name);
  database->SetProps(p);
  TZEBExtPropDefsStreamBuilder::ReadFromStream(stream, *database->ExtPropDefs());
  database->SetScripts(ReadScripts(stream));
  database->SetConstDefs(ReadConstDefs(stream, database->ConstDefs()));
  database->ClearTables();
  for (std::int32_t i = ReadCount(stream); i > 0; --i) {
    const auto kind = static_cast<TZEBTableKind>(ReadByte(stream));
    TZEBTableSchemaProps props = ReadTableSchemaProps(stream);
    std::shared_ptr<IZEBTable> table = database->CreateTable(props.Name, kind);
    const std::shared_ptr<IZEBTableSchema> schema = table->Schema();
    schema->SetProps(props);
    ReadTableSchemaRest(stream, *schema, 0);
  }
  return database;
}

void TZEBDatabaseStreamBuilder::WriteData(base::TStream& stream, IZEBDatabase& database) {
  for (int i = 0; i < database.TableCount(); ++i)
    TZEBTableStreamBuilder::WriteData(stream, *database.Table(i));
}

void TZEBDatabaseStreamBuilder::ReadData(base::TStream& stream, IZEBDatabase& database) {
  RequireLoad(database.State());
  for (int i = 0; i < database.TableCount(); ++i)
    TZEBTableStreamBuilder::ReadData(stream, *database.Table(i));
}

void TZEBModelStreamBuilder::WriteToStream(base::TStream& stream, IZEBModel& model) {
  WriteShortString(stream, kModelStreamSignature);
  WriteShortString(stream, kModelStreamVersion);
  const TZEBModelProps& p = model.Props();
  WriteShortString(stream, p.Name);
  WriteShortString(stream, p.Caption);
  WriteShortString(stream, p.Version);
  WriteShortString(stream, p.Author);
  WriteString(stream, p.Description);
  WriteString(stream, p.Remark);
  WriteString(stream, p.Extra);
  TZEBExtPropDefsStreamBuilder::WriteToStream(stream, *model.ExtPropDefs());
  WriteConstDefs(stream, model.ConstDefs());
  WriteCount(stream, static_cast<std::size_t>(model.DatabaseCount()));
  for (int i = 0; i < model.DatabaseCount(); ++i)
    TZEBDatabaseStreamBuilder::WriteDesign(stream, *model.Database(i));
  WriteData(stream, model);
}

void TZEBModelStreamBuilder::ReadDesign(base::TStream& stream, IZEBModel& model) {
  if (!base::SameText(ReadShortString(stream), kModelStreamSignature))
    ZEBException::RaiseError("非法ZEB模型二进制文件", -1);
  ReadShortString(stream);  // the version is not checked
  model.SetState(TZEBState::Design);
  RequireDesign(model.State());
  model.Clear();
  TZEBModelProps p;
  p.Name = ReadShortString(stream);
  p.Caption = ReadShortString(stream);
  p.Version = ReadShortString(stream);
  p.Author = ReadShortString(stream);
  p.Description = ReadString(stream);
  p.Remark = ReadString(stream);
  p.Extra = ReadString(stream);
  model.SetProps(p);
  TZEBExtPropDefsStreamBuilder::ReadFromStream(stream, *model.ExtPropDefs());
  model.SetConstDefs(ReadConstDefs(stream, model.ConstDefs()));
  for (std::int32_t i = ReadCount(stream); i > 0; --i)
    TZEBDatabaseStreamBuilder::ReadDesign(stream, model);
}

void TZEBModelStreamBuilder::ReadFromStream(base::TStream& stream, IZEBModel& model) {
  ReadDesign(stream, model);
  model.SetState(TZEBState::Load);
  ReadData(stream, model);
}

void TZEBModelStreamBuilder::ReadFromStreamUpTo(
    base::TStream& stream, IZEBModel& model,
    const std::vector<std::pair<std::string, std::string>>& tables) {
  ReadDesign(stream, model);
  model.SetState(TZEBState::Load);
  std::vector<const IZEBTable*> wanted;
  for (const auto& [database, table] : tables)
    if (auto found = model.FindTable(database, table)) wanted.push_back(found.get());
  // Blocks are stored database by database in design order: read until the last wanted one.
  std::size_t left = wanted.size();
  for (int i = 0; left > 0 && i < model.DatabaseCount(); ++i) {
    const std::shared_ptr<IZEBDatabase> database = model.Database(i);
    RequireLoad(database->State());
    for (int t = 0; left > 0 && t < database->TableCount(); ++t) {
      const std::shared_ptr<IZEBTable> table = database->Table(t);
      TZEBTableStreamBuilder::ReadData(stream, *table);
      left -= static_cast<std::size_t>(std::count(wanted.begin(), wanted.end(), table.get()));
    }
  }
}

void TZEBModelStreamBuilder::WriteData(base::TStream& stream, IZEBModel& model) {
  for (int i = 0; i < model.DatabaseCount(); ++i)
    TZEBDatabaseStreamBuilder::WriteData(stream, *model.Database(i));
}

void TZEBModelStreamBuilder::ReadData(base::TStream& stream, IZEBModel& model) {
  RequireLoad(model.State());
  for (int i = 0; i < model.DatabaseCount(); ++i)
    TZEBDatabaseStreamBuilder::ReadData(stream, *model.Database(i));
}

}  // namespace zeb
