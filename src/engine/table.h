#pragma once

// Tables: records in table order, addressed by index or by key; indexes; selections and
// views; property tables.
//
// Every table keeps an index on its key (ByID is O(1)) and on every foreign-key and
// parent-key field (RecordsWithKey, detail and children lookups, Locate on such a field are
// O(1) plus the matches); Locate on any other field scans the rows.
//
// Filter texts are compiled by the expression engine (engine/xir.h for the language; names
// are this table's fields, "~FK.Field" paths and "T.F[cond]" lists). An empty text and
// "True" give every row. A text that does not compile makes Select and Locate raise
// EZEBException "过滤条件[%s]非法：..." (the message carries the engine's error and its
// position) and View/StaticView give nil. Equality of an indexed field (the key, a
// foreign key) with a constant, alone or in an "and", and "F in [...]" on such a field
// look the rows up in the index instead of testing every row.
//
// A table is also an IZEBCommandStream: its record block (flag 1 write, 0 read; reading
// needs load state). Temporary tables have no database and their own state.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"
#include "engine/command.h"
#include "engine/engine_types.h"
#include "engine/xir_evaluator.h"

namespace zeb {

// The index a table keeps on one key field.
class IZEBIndexFile {
 public:
  virtual ~IZEBIndexFile() = default;
  virtual const std::string& FieldName() const = 0;
  // Rows whose field equals key, in table order; a null key gives the rows whose field is null.
  virtual std::shared_ptr<IZEBRecordList> RecordsWithKey(const base::Variant& key) const = 0;
  virtual int CountWithKey(const base::Variant& key) const = 0;
  // The row of the referenced table that a key value of this field names, or nil
  // (for the primary key: the row with that key).
  virtual std::shared_ptr<IZEBRecord> RecordReferredBy(const base::Variant& key) const = 0;
  // The first row in table order whose field equals key, or nil: what Locate on this field
  // finds, without looking the field up by name or listing the other matches.
  virtual std::shared_ptr<IZEBRecord> FirstWithKey(std::int32_t key) const = 0;
};

class IZEBTable : public IZEBCommandStream {
 public:
  // Identity. Names compare without regard to letter case.
  virtual const std::string& Name() const = 0;
  virtual void SetName(const std::string& name) = 0;
  virtual const std::string& Alias() const = 0;
  virtual const std::string& Caption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual const std::string& Category() const = 0;
  virtual TZEBTableKind Kind() const = 0;
  virtual bool IsTree() const = 0;
  virtual std::shared_ptr<IZEBTableSchema> Schema() const = 0;
  // nil for temporary tables, nested tables and tables removed from their database.
  virtual std::shared_ptr<IZEBDatabase> Database() const = 0;
  virtual std::shared_ptr<IZEBModel> Model() const = 0;
  // Nested tables: the record that holds this table.
  virtual std::shared_ptr<IZEBRecord> OwnerRecord() const = 0;
  virtual bool IsTemporary() const = 0;

  virtual TZEBState State() const = 0;
  // Sets this table's own state (temporary tables, or one table of a model). Entering ready
  // state checks the table's foreign keys.
  virtual void SetState(TZEBState state) = 0;

  // Records in table order.
  virtual int Count() const = 0;
  virtual std::shared_ptr<IZEBRecord> Item(int index) const = 0;
  virtual std::shared_ptr<IZEBRecord> ByID(std::int32_t id) const = 0;
  virtual int IndexOf(const IZEBRecord& record) const = 0;
  // A new unique key: one more than any key used in this table during the session.
  virtual std::int32_t NextID() = 0;

  // A detached record with default values; it cannot follow references until stored.
  virtual std::shared_ptr<IZEBRecord> NewRecord() = 0;
  // Stores a detached record at index (-1 appends) and returns the stored handle. A record
  // without a key gets NextID(); a key already used raises.
  virtual std::shared_ptr<IZEBRecord> Append(std::shared_ptr<IZEBRecord> record,
                                             int index = -1) = 0;
  virtual std::shared_ptr<IZEBRecord> Insert(int index, std::shared_ptr<IZEBRecord> record) = 0;
  virtual void Delete(const IZEBRecord& record) = 0;
  virtual void DeleteAt(int index) = 0;
  virtual void DeleteAll() = 0;
  // Deletes every listed record of this table in one change.
  virtual void DeleteRecords(const IZEBRecordList& records) = 0;
  // Appends copies of every record of a table with the same field names (keys kept when
  // free, else new ones).
  virtual void CopyRecordsFrom(const IZEBTable& source) = 0;

  // Reorders the rows (captured as one change in ready state).
  virtual void Sort(TZEBRecordCompare compare) = 0;
  virtual void SortBy(std::string_view fieldNames) = 0;

  // The first record in table order whose field equals value, or nil.
  virtual std::shared_ptr<IZEBRecord> Locate(std::string_view fieldName,
                                             const base::Variant& value) const = 0;
  // The first record whose fields (";"-joined names) equal values; moves the cursor.
  virtual std::shared_ptr<IZEBRecord> Locate(std::string_view fieldNames,
                                             const std::vector<base::Variant>& values) = 0;
  virtual std::shared_ptr<IZEBRecord> LocateByFilter(const std::string& filter) const = 0;
  // The record the last multi-field Locate found (the "current-record view"), or nil.
  virtual std::shared_ptr<IZEBRecord> CurrentRecord() const = 0;

  virtual std::shared_ptr<IZEBRecordList> Select(const std::string& filter) const = 0;
  virtual std::shared_ptr<IZEBRecordList> Select(const TZEBRecordPredicate& predicate) const = 0;
  // A live view; an empty filter and no predicate give every row; nil for a filter that
  // cannot be compiled. orderFields as in IZEBView::SortBy.
  virtual std::shared_ptr<IZEBView> View(const std::string& filter,
                                         TZEBRecordPredicate accept = nullptr,
                                         std::string_view orderFields = {}) = 0;
  virtual std::shared_ptr<IZEBView> StaticView(const std::string& filter,
                                               TZEBRecordPredicate accept = nullptr) = 0;

  // Indexes (one per key field, in field order).
  virtual int IndexFileCount() const = 0;
  virtual std::shared_ptr<IZEBIndexFile> IndexFile(int number) const = 0;
  // The number of the index on the field, -1 when the field has none.
  virtual int IndexFileOf(std::string_view fieldName) const = 0;

  // Schema shortcuts.
  virtual int FieldIndex(std::string_view name) const = 0;
  virtual bool HasField(std::string_view name) const = 0;

  // Field paths and expressions on this table (engine/xir_evaluator.h).
  // The compiled path, nil when it names nothing of this table.
  virtual std::shared_ptr<IZEBVarInfo> FindVarInfo(const std::string& path) const = 0;
  // Compiles a path or any expression text: its result type, or the error.
  virtual TZEBCompileResult CompileFieldPath(const std::string& path) const = 0;
  // An evaluator of text on the table's current record (CurrentRecord(); null without one).
  // Raises EXIRError when the text does not compile.
  virtual std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::string& text) const = 0;
};

// A single-record table seen as named properties (tables of kind Property). Reading a
// property of a table without its record gives "" / false; writing creates the record.
class IZEBPropTable {
 public:
  virtual ~IZEBPropTable() = default;
  virtual std::string ReadText(std::string_view name) const = 0;
  virtual void WriteText(std::string_view name, std::string_view value) = 0;
  virtual bool ReadBoolean(std::string_view name) const = 0;
  virtual void WriteBoolean(std::string_view name, bool value) = 0;
  virtual std::shared_ptr<IZEBRecord> PropRecord() const = 0;
};

}  // namespace zeb
