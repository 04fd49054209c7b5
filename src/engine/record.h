#pragma once

// Records and fields. A record handle names one row by its table and slot; it stays valid
// while the row exists and reports IsDeleted() afterwards (a row brought back by undo is a
// new row with the same ID: fetch it again with IZEBTable::ByID). Keys, not handles, are what
// commands and stored references keep.
//
// Typed access converts as the field's data type allows: numbers from text are parsed
// (EZEBFieldException 17 "数据类型不匹配" when the text is no number), short texts longer than
// 255 GBK bytes raise 27 "字符串长度必须<=255", values outside a small integer type raise.
// Reading a null field gives 0, false or "" through the typed getters and a null Variant
// through GetValue; callers that need to tell test IsNull first. A field name the table lacks
// raises EZEBException "字段[%s]不存在".
//
// Writes check the state: data edits need load or ready state (44 otherwise), a read-only
// model refuses them (62). In ready state every write to a stored record becomes part of
// the model's pending command, a foreign key must name an existing master row, and a
// required field cannot be set null.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "engine/engine_types.h"
#include "engine/xir_evaluator.h"

namespace zeb {

// The hash field lookups by name use, ASCII case ignored, for IZEBRecord::FieldIndex. Defined
// here because libraries reach the engine only through its interfaces. Eight bytes at a step:
// lookups by name run for nearly every cell an element reads.
inline std::uint64_t FieldNameHash(std::string_view name) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  // Each byte from 'A' to 'Z' turned to lower case, every other byte left as it is.
  auto fold = [](std::uint64_t word) {
    const std::uint64_t low = word & ~kHigh;  // below 0x80 in each byte: no carries out
    const std::uint64_t fromA = low + kOnes * (0x80 - 'A');
    const std::uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);
    return word | ((fromA & ~pastZ & ~word & kHigh) >> 2);
  };
  auto mix = [](std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  };
  std::uint64_t h = 0x243F6A8885A308D3ull ^ name.size();
  const char* p = name.data();
  std::size_t left = name.size();
  for (; left >= 8; p += 8, left -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    h = mix(h, fold(word));
  }
  if (left > 0) {
    // The last bytes: the word ending with the name without the bytes already taken, or byte
    // by byte for a name shorter than a word (no copy of unknown length).
    std::uint64_t word = 0;
    if (name.size() >= 8) {
      std::memcpy(&word, name.data() + name.size() - 8, 8);
      word >>= 8 * (8 - left);
    } else {
      for (std::size_t i = 0; i < left; ++i)
        word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    h = mix(h, fold(word));
  }
  return h;
}

class IZEBField {
 public:
  virtual ~IZEBField() = default;

  virtual const std::string& Name() const = 0;
  virtual const std::string& Alias() const = 0;
  virtual int Index() const = 0;
  virtual std::shared_ptr<IZEBFieldSchema> Schema() const = 0;
  virtual TZEBFieldKind Kind() const = 0;
  virtual TZEBDataType DataType() const = 0;
  // The record; nil once the row is deleted.
  virtual std::shared_ptr<IZEBRecord> Record() const = 0;

  // Value state.
  virtual bool IsNull() const = 0;
  virtual void SetNull() = 0;
  virtual bool IsInvalid() const = 0;
  virtual void SetInvalid(bool invalid) = 0;
  // The raw value is null (fkNullExprData falls back to its expression then).
  virtual bool DataIsNull() const = 0;
  virtual void SetDataIsNull(bool value) = 0;
  virtual bool ExtStatus() const = 0;
  virtual void SetExtStatus(bool value) = 0;
  // The stored flag byte (kFieldFlag...).
  virtual std::uint8_t Flags() const = 0;
  virtual bool IsReadOnly() const = 0;

  virtual std::string GetAsString() const = 0;
  virtual std::int32_t GetAsInteger() const = 0;
  virtual std::int64_t GetAsInt64() const = 0;
  virtual double GetAsFloat() const = 0;
  virtual bool GetAsBoolean() const = 0;
  virtual double GetAsDateTime() const = 0;
  // Null, or the value in the kind of the data type (blobs as Bytes).
  virtual base::Variant GetValue() const = 0;
  virtual void SetAsString(std::string_view value) = 0;
  virtual void SetAsInteger(std::int32_t value) = 0;
  virtual void SetAsInt64(std::int64_t value) = 0;
  virtual void SetAsFloat(double value) = 0;
  virtual void SetAsBoolean(bool value) = 0;
  virtual void SetAsDateTime(double value) = 0;
  // A null or empty Variant makes the field null.
  virtual void SetValue(const base::Variant& value) = 0;

  // Display text: enumerations show the item name, lookup lists the display text; other
  // fields their value as text. Setting parses it back.
  virtual std::string GetDisplayText() const = 0;
  virtual void SetDisplayText(std::string_view text) = 0;

  // fkExpr fields: the record's own expression text.
  virtual bool IsExpr() const = 0;
  virtual std::string GetExprText() const = 0;
  virtual void SetExprText(std::string_view text) = 0;

  // Foreign keys: the referenced record, nil when null or absent.
  virtual std::shared_ptr<IZEBRecord> RefRecord() const = 0;
  // Nested-table fields: the record's nested table.
  virtual std::shared_ptr<IZEBTable> NestedTable() const = 0;

  // Copies value state (and the expression text of fkExpr fields) from another field.
  virtual void AssignFrom(const IZEBField& other) = 0;
  // True when the value is not equal to value (null equals only null).
  virtual bool DiffersFrom(const base::Variant& value) const = 0;
};

class IZEBRecord {
 public:
  virtual ~IZEBRecord() = default;

  // The key; -1 before the record has one. SetID works on detached records and in load
  // state; in ready state it must stay unique (it is captured like any field write).
  virtual std::int32_t ID() const = 0;
  virtual void SetID(std::int32_t id) = 0;
  // Position in the table; -1 while detached or after deletion.
  virtual int Index() const = 0;
  virtual std::shared_ptr<IZEBTable> Table() const = 0;
  virtual IZEBTableSchema& Schema() const = 0;

  // True when both handles name the same row (or the same detached record).
  virtual bool IsSame(const IZEBRecord& other) const = 0;
  virtual bool IsDeleted() const = 0;
  // New and not yet stored in its table.
  virtual bool IsDetached() const = 0;
  // Stored and not deleted.
  virtual bool Exists() const = 0;

  // Trees (a parent-key field referring to the own table): depth from 0 at a root.
  virtual int TreeLevel() const = 0;
  virtual bool IsRoot() const = 0;
  virtual bool IsLeaf() const = 0;

  virtual int FieldCount() const = 0;
  virtual std::shared_ptr<IZEBField> Field(int index) const = 0;
  // nil when absent.
  virtual std::shared_ptr<IZEBField> Field(std::string_view name) const = 0;
  virtual bool HasField(std::string_view name) const = 0;
  // -1 when absent.
  virtual int FieldIndex(std::string_view name) const = 0;
  // The same for a name whose FieldNameHash is known: a name looked up in several records
  // is hashed once.
  virtual int FieldIndex(std::string_view name, std::uint64_t nameHash) const = 0;

  // The stored flag byte of a field (kFieldFlag...), and setting it whole (the model stream
  // reads and writes it per field). Setting follows the write rules of any field write.
  virtual std::uint8_t GetFieldFlags(int field) const = 0;
  virtual void SetFieldFlags(int field, std::uint8_t flags) = 0;

  // Typed access by field index (fast) and by name.
  virtual bool IsNull(int field) const = 0;
  virtual bool IsNull(std::string_view name) const = 0;
  virtual void SetNull(int field) = 0;
  virtual void SetNull(std::string_view name) = 0;
  virtual std::string GetAsString(int field) const = 0;
  virtual std::string GetAsString(std::string_view name) const = 0;
  virtual std::int32_t GetAsInteger(int field) const = 0;
  virtual std::int32_t GetAsInteger(std::string_view name) const = 0;
  virtual std::int64_t GetAsInt64(int field) const = 0;
  virtual std::int64_t GetAsInt64(std::string_view name) const = 0;
  virtual double GetAsFloat(int field) const = 0;
  virtual double GetAsFloat(std::string_view name) const = 0;
  virtual bool GetAsBoolean(int field) const = 0;
  virtual bool GetAsBoolean(std::string_view name) const = 0;
  virtual double GetAsDateTime(int field) const = 0;
  virtual double GetAsDateTime(std::string_view name) const = 0;
  virtual base::Variant GetValue(int field) const = 0;
  virtual base::Variant GetValue(std::string_view name) const = 0;
  virtual void SetAsString(int field, std::string_view value) = 0;
  virtual void SetAsString(std::string_view name, std::string_view value) = 0;
  virtual void SetAsInteger(int field, std::int32_t value) = 0;
  virtual void SetAsInteger(std::string_view name, std::int32_t value) = 0;
  virtual void SetAsInt64(int field, std::int64_t value) = 0;
  virtual void SetAsInt64(std::string_view name, std::int64_t value) = 0;
  virtual void SetAsFloat(int field, double value) = 0;
  virtual void SetAsFloat(std::string_view name, double value) = 0;
  virtual void SetAsBoolean(int field, bool value) = 0;
  virtual void SetAsBoolean(std::string_view name, bool value) = 0;
  virtual void SetAsDateTime(int field, double value) = 0;
  virtual void SetAsDateTime(std::string_view name, double value) = 0;
  virtual void SetValue(int field, const base::Variant& value) = 0;
  virtual void SetValue(std::string_view name, const base::Variant& value) = 0;

  // Follows "~Field" (or "~A.~B" hop by hop) to the referenced record; nil when a key on
  // the way is null or names no row. Raises when a hop is no foreign key of its table.
  virtual std::shared_ptr<IZEBRecord> Ref(std::string_view path) const = 0;
  // The rows of the named detail table ("Table" of the same database or "Db.Table") whose
  // foreign key refers to this record, in table order.
  virtual std::shared_ptr<IZEBRecordList> Detail(std::string_view tableName) const = 0;
  // Tree children: rows of the own table whose parent key refers to this record.
  virtual bool HasChildren() const = 0;
  virtual std::shared_ptr<IZEBRecordList> Children() const = 0;
  // The nested table of a fkNestedTable field.
  virtual std::shared_ptr<IZEBTable> NestedTable(std::string_view fieldName) const = 0;

  // A non-owned object the caller attaches, and an integer tag (sort key "@Tag").
  // Neither is stored in files or commands.
  virtual void* UserObject() const = 0;
  virtual void SetUserObject(void* object) = 0;
  virtual std::int64_t Tag() const = 0;
  virtual void SetTag(std::int64_t tag) = 0;
  // Mark used by data transfers; not stored.
  virtual bool TransferMark() const = 0;
  virtual void SetTransferMark(bool mark) = 0;

  // Detached records: stores it at the end of its table (IZEBTable::Append). Stored records:
  // nothing to do.
  virtual void Post() = 0;
  virtual void Delete() = 0;
  // Copies every field value (not the key) from a record of a table with the same layout.
  virtual void Assign(const IZEBRecord& other) = 0;

  // Expressions on this record (language: engine/xir.h; names: engine/xir_evaluator.h).
  // Both raise EXIRError when the text does not compile.
  virtual std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::string& text) const = 0;
  // The value of text on the record now.
  virtual std::shared_ptr<IXIRData> Evaluate(const std::string& text) const = 0;
};

}  // namespace zeb
