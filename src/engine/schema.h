#pragma once

// Table schemas and field schemas. A schema is edited only while its table is in design
// state (else EZEBException 45 "当前操作只能在设计期执行"); names are checked as identifiers
// (ASCII letters, digits and "_", not starting with a digit, not True/False, at most 255
// bytes) and field names are unique in a schema without regard to letter case.
//
// Everything a schema stores is carried by plain structs whose member order is the order
// in which the model stream writes them, so a stream writer walks them top to bottom.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_types.h"

namespace zeb {

// Every stored property of a field schema. The comments give the model stream's encoding:
// SS short string, LS long string, B Boolean, U8 byte. Members marked "kept" have no
// meaning to the engine; they are stored and copied so that a stream round trip keeps them.
struct TZEBFieldSchemaProps {
  // Common head (every kind except fkNestedTable's block writes it; the nested table
  // writes it too, then its schema).
  std::string Name;          // SS
  std::string Alias;         // SS  second name
  std::string Caption;       // SS  display name
  std::string Description;   // LS
  std::string DefaultText;   // LS  default value as text (used when HasDefault)
  std::string ReadOnlyExpr;  // LS  record expression: true makes the field read-only
  bool HasDefault = false;   // B
  TZEBDataType DataType = TZEBDataType::dtInteger;  // U8 (top bit ignored)
  std::uint8_t ValueClass = 0;                      // U8  the "other type code"
  bool Required = false;                            // B   forbids null
  bool NoCopy = false;                              // B   skipped when records are copied
  std::uint8_t Decimals = 0;                        // U8
  bool LongText = false;                            // B
  bool ReadOnly = false;                            // B
  // (extended-property definitions follow in the stream: IZEBFieldSchema::ExtPropDefs)

  // "B2": fkForeignKey, fkNormalData, fkEnum, fkExpr, fkNullExprData.
  bool LookupLimitToList = false;  // B
  std::uint8_t LookupKind = 0;     // U8  0 none, 1 or 3 lookup table, 2 lookup list
  // "S10": the same kinds.
  std::string LookupList;          // LS  items separated by carriage returns
  std::string LookupTable;         // LS
  std::string LookupResultField;   // SS
  std::string LookupFilter;        // LS
  std::string LookupExpr;          // LS
  std::string LookupDisplayField;  // LS
  std::string DisplayFormat;       // LS
  std::string EditFormat;          // LS
  std::string DisplayExpr;         // LS
  std::string Hint;                // LS

  // Foreign-key part (fkForeignKey).
  bool CheckReferences = true;  // B   false: the reference is not checked
  std::string RefTableName;     // SS  "Db.Table" or a table of the same database
  bool KeyReserved = false;     // B   kept
  TZEBDeleteAction DeleteAction = TZEBDeleteAction::Cascade;  // U8
  std::string InvalidValueMessage;  // LS  message for a value with no master row
  std::string RefFilter;            // LS  kept

  // Data part (fkNormalData, fkEnum).
  bool Unique = false;         // B   kept
  bool CheckKeepExpr = false;  // B   the check expression's option
  std::string CheckExpr;       // LS
  std::string CheckMessage;    // LS
  std::string Remark;          // LS  (also the one LS of an fkPrimaryKey's block)
  // fkEnum only.
  std::string EnumText;  // LS  item names, one per line

  // fkCalc only ("the calculation part").
  bool CalcReserved = false;  // B   kept
  std::string CalcExpr;       // LS

  // fkExpr and fkNullExprData ("the expression part").
  bool ExprReserved = false;  // B   kept
  std::string ExprText;       // LS  default expression (fkNullExprData: the fallback)
  std::string ExprRemark;     // LS  kept

  bool operator==(const TZEBFieldSchemaProps&) const = default;
};

// The stored properties of a table schema, in model stream order
// (SS x5, LS x3, I32, B x3).
struct TZEBTableSchemaProps {
  std::string Name;         // SS
  std::string Alias;        // SS
  std::string Caption;      // SS
  std::string Category;     // SS  e.g. "计算设置"
  std::string Owner;        // SS  kept
  std::string Description;  // LS
  std::string Remark;       // LS
  std::string Script;       // LS  kept
  std::int32_t Option = 0;  // I32 the one integer setting, kept
  bool ReadOnly = false;    // B
  bool Hidden = false;      // B
  bool Reserved = false;    // B   kept

  bool operator==(const TZEBTableSchemaProps&) const = default;
};

class IZEBFieldSchema {
 public:
  virtual ~IZEBFieldSchema() = default;

  virtual const std::string& Name() const = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual const std::string& Alias() const = 0;
  virtual void SetAlias(const std::string& alias) = 0;
  virtual const std::string& Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // Position in the owning schema.
  virtual int Index() const = 0;
  // The schema that owns this field (owned elsewhere; null once removed).
  virtual IZEBTableSchema* TableSchema() const = 0;

  virtual TZEBFieldKind Kind() const = 0;
  virtual TZEBDataType DataType() const = 0;
  // Keys refuse any type but dtInteger; other kinds take any code (the top bit is ignored).
  virtual void SetDataType(TZEBDataType type) = 0;
  virtual TZEBTypeCategory Category() const = 0;

  // All stored properties at once; SetProps checks the name and the state like SetName.
  // Kind-specific members of another kind are kept but mean nothing.
  virtual const TZEBFieldSchemaProps& Props() const = 0;
  virtual void SetProps(const TZEBFieldSchemaProps& props) = 0;

  virtual std::shared_ptr<IZEBExtPropDefs> ExtPropDefs() const = 0;

  // Enumeration fields: item names in order, and the index of a name (-1 when unknown).
  virtual std::vector<std::string> EnumNames() const = 0;
  virtual int EnumValueOf(std::string_view name) const = 0;
  // Lookup lists: (display, stored) pairs from LookupList ("display=stored" or "text").
  virtual std::vector<std::pair<std::string, std::string>> PickItems() const = 0;

  // Foreign keys: the schema of the referenced table when it can be found.
  virtual std::shared_ptr<IZEBTableSchema> RefSchema() const = 0;
  // Nested tables: the schema every record's nested table has.
  virtual std::shared_ptr<IZEBTableSchema> NestedSchema() const = 0;

  // An integer for the caller; not stored.
  virtual std::int64_t Tag() const = 0;
  virtual void SetTag(std::int64_t tag) = 0;

  // Value-change event: fires right after this field of any stored record of the table
  // changed, also inside brackets and during undo/redo.
  virtual TZEBHandlerId AddChangeHandler(TZEBFieldChangeHandler handler) = 0;
  virtual void RemoveChangeHandler(TZEBHandlerId id) = 0;
  virtual bool HasChangeHandler() const = 0;
};

class IZEBFieldSchemas {
 public:
  virtual ~IZEBFieldSchemas() = default;

  virtual int Count() const = 0;
  virtual std::shared_ptr<IZEBFieldSchema> Item(int index) const = 0;
  // -1 when absent; names compare without regard to letter case.
  virtual int IndexOf(std::string_view name) const = 0;
  // nil when absent.
  virtual std::shared_ptr<IZEBFieldSchema> Find(std::string_view name) const = 0;
  // Raises EZEBException "字段[%s]不存在" when absent.
  virtual std::shared_ptr<IZEBFieldSchema> ByName(std::string_view name) const = 0;

  // A new field of that kind, with the given name (checked) and data type (ignored for
  // keys). Existing rows get a null value (or the default, when the field has one).
  virtual std::shared_ptr<IZEBFieldSchema> Add(TZEBFieldKind kind, const std::string& name,
                                               TZEBDataType type = TZEBDataType::dtInteger) = 0;
  virtual std::shared_ptr<IZEBFieldSchema> Insert(int index, TZEBFieldKind kind,
                                                  const std::string& name,
                                                  TZEBDataType type = TZEBDataType::dtInteger) = 0;
  virtual void Delete(int index) = 0;
};

class IZEBTableSchema {
 public:
  virtual ~IZEBTableSchema() = default;

  virtual const std::string& Name() const = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual const std::string& Alias() const = 0;
  virtual const std::string& Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual const std::string& Category() const = 0;
  // True when name is this table's name, its alias, or "Database.Name".
  virtual bool HasTableName(std::string_view name) const = 0;

  virtual TZEBTableKind Kind() const = 0;
  virtual void SetKind(TZEBTableKind kind) = 0;

  virtual const TZEBTableSchemaProps& Props() const = 0;
  virtual void SetProps(const TZEBTableSchemaProps& props) = 0;

  // The table this schema belongs to; nil for the schema of nested tables.
  virtual std::shared_ptr<IZEBTable> Table() const = 0;
  // The database owning the table; nil for temporary and nested tables.
  virtual std::shared_ptr<IZEBDatabase> Database() const = 0;

  virtual IZEBFieldSchemas& Fields() = 0;
  virtual const IZEBFieldSchemas& Fields() const = 0;

  // Keys. "" / nil when there is none.
  virtual std::string PrimaryKeyName() const = 0;
  // The foreign key of this schema that refers to the table named ("Db.Table" or plain).
  virtual std::shared_ptr<IZEBFieldSchema> ForeignKeyTo(std::string_view tableName) const = 0;
  // The foreign key that refers to this schema's own table (a tree's parent key).
  virtual std::shared_ptr<IZEBFieldSchema> ParentKey() const = 0;
  // Foreign keys of any table of the model (this one included) that refer to this table.
  virtual std::vector<std::shared_ptr<IZEBFieldSchema>> ForeignKeysReferringHere() const = 0;
  // True when one of this schema's foreign keys refers to the table of schema.
  virtual bool RefersTo(const IZEBTableSchema& schema) const = 0;

  // Stored schema data; the setters need design state.
  virtual std::shared_ptr<IZEBExtPropDefs> ExtPropDefs() const = 0;
  virtual const std::vector<TZEBCustomMacroDef>& CustomMacros() const = 0;
  virtual void SetCustomMacros(std::vector<TZEBCustomMacroDef> macros) = 0;
  virtual const TZEBKeyValueMacroDef& KeyValueMacro() const = 0;
  virtual void SetKeyValueMacro(const TZEBKeyValueMacroDef& macro) = 0;
  virtual const std::vector<TZEBConstDef>& ConstDefs() const = 0;
  virtual void SetConstDefs(std::vector<TZEBConstDef> defs) = 0;
  // list is 0..kRuleListCount-1.
  virtual const std::vector<TZEBRuleDef>& RuleDefs(int list) const = 0;
  virtual void SetRuleDefs(int list, std::vector<TZEBRuleDef> defs) = 0;
  virtual const std::vector<TZEBReadOnlyRuleDef>& ReadOnlyRuleDefs() const = 0;
  virtual void SetReadOnlyRuleDefs(std::vector<TZEBReadOnlyRuleDef> defs) = 0;

  // Removes every field and stored item and resets the properties except the name (design
  // state); the table's rows go with them.
  virtual void Reset() = 0;
  // Makes this schema a copy of other (fields, properties, stored data); design state.
  virtual void Assign(const IZEBTableSchema& other) = 0;
};

}  // namespace zeb
