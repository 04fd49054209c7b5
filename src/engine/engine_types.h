#pragma once

// Codes, enumerations, small value structs and forward declarations shared by every public
// header of the model database engine. The engine's interfaces are abstract classes held by
// std::shared_ptr; records and fields are light handles that name a row by its table and key,
// so two handles of one row are different objects (compare them with IZEBRecord::IsSame).
//
// Engine objects are not thread-safe. Reading an unchanging model from several threads at
// once is safe: no read path mutates shared state.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace base {
class Variant;
class TStream;
}  // namespace base

namespace zeb {

class IZEBEngine;
class IZEBModel;
class IZEBDatabase;
class IZEBTable;
class IZEBPropTable;
class IZEBIndexFile;
class IZEBTableSchema;
class IZEBFieldSchemas;
class IZEBFieldSchema;
class IZEBRecord;
class IZEBField;
class IZEBRecordList;
class IZEBView;
class IZEBViewObserver;
class IZEBCommand;
class IZEBCommandStream;
class IZEBExtPropDefs;  // platform/zeb_classes.h

// Model, database and table states. Design allows schema edits, Load copies rows in without
// checks, Ready is normal use (data edits, commands, views).
enum class TZEBState : std::uint8_t { Design = 0, Load = 1, Ready = 2 };

// Field kinds, numbered as the model stream stores them.
enum class TZEBFieldKind : std::uint8_t {
  fkPrimaryKey = 0,    // the record key ("ID"); int32
  fkForeignKey = 1,    // the id of a record of another (or the same) table; int32; "~Field"
  fkNormalData = 2,    // a plain value
  fkEnum = 3,          // the index of an item of the schema's enumeration
  fkExpr = 4,          // each record carries an expression text; the value is its result
  fkCalc = 5,          // computed from the schema's calculation expression
  fkNullExprData = 6,  // a stored value that falls back to an expression while it is null
  fkNestedTable = 7    // every record owns a nested table of the field's schema
};

// Field data types: a byte whose top bit is ignored. Codes 14..127 are valid and store
// nothing, like dtUnstored. Keys (kinds 0 and 1) are always dtInteger.
enum class TZEBDataType : std::uint8_t {
  dtShortString = 0,  // text of at most 255 bytes in GBK
  dtBoolean = 1,
  dtInteger = 2,   // int32
  dtShortInt = 3,  // int8
  dtByte = 4,      // uint8
  dtSmallInt = 5,  // int16
  dtWord = 6,      // uint16
  dtFloat = 7,     // double
  dtDouble = 8,    // double (a second floating kind)
  dtDateTime = 9,  // double: days since 1899-12-30
  dtString = 10,   // long text
  dtBlob = 11,     // bytes
  dtUnstored = 12,
  dtInt64 = 13
};

// Data-type categories (the platform's numbering): 0 none, 1 integer, 2 float, 3 string,
// 4 Boolean, 5 date-time, 6 unstored, 7 int64.
enum class TZEBTypeCategory : std::uint8_t {
  None = 0,
  Integer = 1,
  Float = 2,
  String = 3,
  Boolean = 4,
  DateTime = 5,
  Unstored = 6,
  Int64 = 7
};

// The data type with its top bit cleared.
inline TZEBDataType NormalizeDataType(TZEBDataType type) {
  return static_cast<TZEBDataType>(static_cast<std::uint8_t>(type) & 0x7F);
}
inline TZEBTypeCategory DataTypeCategory(TZEBDataType type) {
  switch (NormalizeDataType(type)) {
    case TZEBDataType::dtBoolean:
      return TZEBTypeCategory::Boolean;
    case TZEBDataType::dtInteger:
    case TZEBDataType::dtShortInt:
    case TZEBDataType::dtByte:
    case TZEBDataType::dtSmallInt:
    case TZEBDataType::dtWord:
      return TZEBTypeCategory::Integer;
    case TZEBDataType::dtFloat:
    case TZEBDataType::dtDouble:
      return TZEBTypeCategory::Float;
    case TZEBDataType::dtDateTime:
      return TZEBTypeCategory::DateTime;
    case TZEBDataType::dtShortString:
    case TZEBDataType::dtString:
    case TZEBDataType::dtBlob:
      return TZEBTypeCategory::String;
    case TZEBDataType::dtUnstored:
      return TZEBTypeCategory::Unstored;
    case TZEBDataType::dtInt64:
      return TZEBTypeCategory::Int64;
    default:
      return TZEBTypeCategory::None;
  }
}

// Table kinds (the byte the table schema carries).
enum class TZEBTableKind : std::uint8_t {
  Normal = 0,
  Property = 1,  // one record whose fields are named properties (IZEBPropTable)
  Tree = 2,      // rows form a tree through a parent-key field
  Free = 3       // a table without a model (temporary tables)
};

// Value-state flags of a stored field, as the model stream writes them.
inline constexpr std::uint8_t kFieldFlagNull = 0x01;
inline constexpr std::uint8_t kFieldFlagInvalid = 0x02;
inline constexpr std::uint8_t kFieldFlagDataIsNull = 0x08;
inline constexpr std::uint8_t kFieldFlagExtStatus = 0x20;

// What happens to detail rows when their master row is deleted in ready state (the byte
// of the foreign-key part of a field schema). Cascading keeps every reference valid, which
// entering ready state demands; undo restores the details with the master.
enum class TZEBDeleteAction : std::uint8_t {
  Cascade = 0,   // delete the detail rows as well (default)
  SetNull = 1,   // make the detail rows' key null
  Restrict = 2,  // refuse to delete a master that has details
  Ignore = 3     // leave the details dangling (entering ready state will refuse them)
};

// Command types: a command saves itself to a stream beginning with this 16-bit code.
enum class TZEBCommandType : std::uint16_t {
  FieldSet = 1,      // one field of one record: old and new value state
  RecordInsert = 2,  // a full record image and its position
  RecordDelete = 3,  // a full record image and its position
  Batch = 4,         // an ordered list of commands (what TakePendingCommand hands out)
  Reorder = 5        // a table's row order before and after (Sort); schema edits are
                     // never captured, so no command type is spent on them
};

// Identifier of a handler added to an event list; 0 is never handed out.
using TZEBHandlerId = std::uint64_t;

// A row-accept test for selections and views (also the form a compiled filter takes).
using TZEBRecordPredicate = std::function<bool(IZEBRecord& record)>;
// Negative, zero or positive like strcmp.
using TZEBRecordCompare = std::function<int(IZEBRecord& a, IZEBRecord& b)>;
// Called with the changed field after a value of that field changed in any record.
using TZEBFieldChangeHandler = std::function<void(IZEBField& field)>;

// Stored schema data (carried by the model stream in this member order).
struct TZEBConstDef {
  std::string Name;  // short
  std::string Value;
  std::string Remark;
  bool operator==(const TZEBConstDef&) const = default;
};

struct TZEBScript {
  std::string Name;  // short
  std::string Text;
  bool operator==(const TZEBScript&) const = default;
};

struct TZEBCustomMacroDef {
  std::string Name;     // short
  std::string Caption;  // short
  std::string Text;
  std::string Params;
  std::string Result;
  std::string Remark;
  bool operator==(const TZEBCustomMacroDef&) const = default;
};

struct TZEBKeyValueMacroDef {
  std::string Name;   // short
  std::string Key;    // short
  std::string Value;  // short
  bool operator==(const TZEBKeyValueMacroDef&) const = default;
};

struct TZEBRuleDef {
  std::string Name;  // short
  std::string Constraint;
  std::string ErrorMessage;
  std::string Remark;
  bool operator==(const TZEBRuleDef&) const = default;
};

struct TZEBReadOnlyRuleDef {
  std::string Name;  // short
  std::string Constraint;
  std::string ErrorMessage;
  std::string Remark;
  std::string FieldConstraint;
  bool operator==(const TZEBReadOnlyRuleDef&) const = default;
};

// The four rule-definition lists of a table schema, in the model stream's order.
inline constexpr int kRuleListCount = 4;

}  // namespace zeb
