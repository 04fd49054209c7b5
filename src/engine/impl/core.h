#pragma once

// Internal classes of the engine: models, databases, tables with columnar row storage,
// schemas, record and field handles, views and the change journal.
//
// Storage: a table keeps one column per field, each a flat array indexed by row slot
// (ints and doubles at their natural width, texts in one buffer per column, one flag byte
// per cell). A slot also has a key, a generation and a position in table order. Deleting a
// row frees its slot and bumps the generation, so a stale record handle notices.
// Detached records (NewRecord) own a slot that is not yet in table order or the indexes.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/variant.h"
#include "engine/command.h"
#include "engine/engine.h"
#include "engine/impl/compact_str.h"
#include "engine/impl/int_index.h"
#include "engine/impl/text_cells.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "engine/xir_evaluator.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace zeb::xir {
class TCalcPlan;
}

namespace zeb::detail {

class TModel;
class TDatabase;
class TTable;
class TTableSchema;
class TFieldSchema;
class TRecord;
class TView;
class TOp;
class TCursor;
// How a field's cells travel in a record block read or written in place. The kinds after
// Text are read in place only, from a fresh row's bytes: booleans, blobs, and 32-bit integers
// of a field with a key index (the index learns the value as a write would tell it).
enum class TCellOp : std::uint8_t { Other, Key, I32, F64, ShortText, Text, Bool, Blob, KeyedI32 };

// ---- names and errors ---------------------------------------------------------------------

bool SameName(std::string_view a, std::string_view b) noexcept;

struct TNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept;
};
struct TNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameName(a, b); }
};
template <class V>
using TNameMap = std::unordered_map<std::string, V, TNameHash, TNameEqual>;

// Field lookups by name hash with zeb::FieldNameHash (record.h), kept apart from TNameHash,
// whose values order maps that are walked.
inline std::uint64_t FoldedNameHash(std::string_view name) noexcept {
  return zeb::FieldNameHash(name);
}

// Field positions by name, case-insensitively; the first field of a name wins. Open
// addressing over a power-of-two table of (hash, position) pairs: a lookup hashes once and
// compares the name only where the hash matches. Rebuilt whenever the fields change, and
// only read otherwise, so readers on several threads share it.
class TFieldNameIndex {
 public:
  // Every change of the names, and the index's making and freeing (another schema may be made
  // where a freed one was), is noted for memos of where names were found (FieldNamesGeneration).
  TFieldNameIndex() noexcept { NoteFieldNamesChanged(); }
  ~TFieldNameIndex() { NoteFieldNamesChanged(); }
  TFieldNameIndex(const TFieldNameIndex& other) : FSlots(other.FSlots), FMask(other.FMask) {
    NoteFieldNamesChanged();
  }
  TFieldNameIndex& operator=(const TFieldNameIndex& other) {
    FSlots = other.FSlots;
    FMask = other.FMask;
    NoteFieldNamesChanged();
    return *this;
  }

  template <class TNameOf>
  void Rebuild(std::size_t count, TNameOf nameOf) {
    NoteFieldNamesChanged();
    FSlots.clear();
    std::size_t size = 8;
    while (size < count * 2) size *= 2;
    FSlots.assign(size, TSlot{});
    FMask = size - 1;
    for (std::size_t i = 0; i < count; ++i) Place(i, nameOf);
  }
  // Adds position, the last of the names (a name already held keeps its first holder): fields
  // load one after another, and rebuilding the whole index for each would make loading a
  // table's fields quadratic.
  template <class TNameOf>
  void Append(std::size_t position, TNameOf nameOf) {
    NoteFieldNamesChanged();
    if ((position + 1) * 2 > FSlots.size()) {
      Rebuild(position + 1, nameOf);
      return;
    }
    Place(position, nameOf);
  }
  void Clear() {
    NoteFieldNamesChanged();
    FSlots.clear();
    FMask = 0;
  }
  template <class TNameOf>
  int Find(std::string_view name, std::uint64_t hash, TNameOf nameOf) const {
    if (FSlots.empty()) return -1;
    for (std::size_t at = static_cast<std::size_t>(hash) & FMask;; at = (at + 1) & FMask) {
      const TSlot& slot = FSlots[at];
      if (slot.Position < 0) return -1;
      if (slot.Hash != hash) continue;
      // Names are mostly asked for as they were declared: that comparison without a call.
      const std::string_view held = nameOf(slot.Position);
      if (held.size() == name.size() &&
          (name.empty() || std::memcmp(held.data(), name.data(), name.size()) == 0 ||
           SameName(held, name)))
        return slot.Position;
    }
  }

 private:
  struct TSlot {
    std::uint64_t Hash = 0;
    int Position = -1;
  };
  template <class TNameOf>
  void Place(std::size_t position, TNameOf nameOf) {
    const std::string_view name = nameOf(position);
    const std::uint64_t hash = FoldedNameHash(name);
    std::size_t at = static_cast<std::size_t>(hash) & FMask;
    while (FSlots[at].Position >= 0) {
      if (FSlots[at].Hash == hash && SameName(nameOf(FSlots[at].Position), name)) return;
      at = (at + 1) & FMask;
    }
    FSlots[at] = {hash, static_cast<int>(position)};
  }
  std::vector<TSlot> FSlots;
  std::size_t FMask = 0;
};

// Identifier rules for database, table and field names (errors 1, 27, 2, 4, 7).
void CheckIdentifier(std::string_view name, std::string_view caption);
// Short texts: at most 255 bytes in GBK (error 27).
void CheckShortText(std::string_view text);

[[noreturn]] void RaiseDesignOnly();   // 45
[[noreturn]] void RaiseLoadOnly();     // 44
[[noreturn]] void RaiseNotInDesign();  // 46
[[noreturn]] void RaiseReadOnly();     // 62
[[noreturn]] void RaiseRecordDeleted();
[[noreturn]] void RaiseNoField(std::string_view name);
[[noreturn]] void RaiseIndex(int index);

// A value a field cannot take; turned into EZEBFieldException by the record layer.
struct TValueError {
  std::string Message;
  std::int32_t Number;
};

// ---- values ----------------------------------------------------------------------------------

enum class TStore : std::uint8_t { None, Key, Bool, I8, U8, I16, U16, I32, I64, F64, Str, Nested };
TStore StoreOf(TZEBFieldKind kind, TZEBDataType type);

// Flags of a cell that holds no usable value.
inline constexpr std::uint8_t kNullishFlags = kFieldFlagNull | kFieldFlagInvalid;

// The full state of one cell, used where values travel: images, commands, copies.
struct TRowImage;
struct TCellImage {
  std::string Name;
  std::uint8_t Flags = kFieldFlagNull;
  base::Variant Value;  // meaningful when neither null nor invalid
  std::string Expr;
  std::vector<TRowImage> Nested;
  bool HasNested = false;
  bool operator==(const TCellImage&) const = default;
};
struct TRowImage {
  std::int32_t Id = -1;
  std::vector<TCellImage> Cells;
  bool operator==(const TRowImage&) const = default;
};

class TColumn {
 public:
  TColumn(TStore store, bool hasExpr);
  TStore Store() const noexcept { return FStore; }
  // Makes room for slots (a column never shrinks: slots past the table's end are unused).
  void Resize(std::size_t slots) {
    if (FFlags.size() < slots) Grow(slots);
  }
  void Reserve(std::size_t slots);
  void ClearSlot(std::uint32_t slot);

  std::uint8_t Flags(std::uint32_t slot) const noexcept { return FFlags[slot]; }
  void SetFlags(std::uint32_t slot, std::uint8_t flags) noexcept {
    FFlags[slot] = flags;
    ++FVersion;
  }
  // Clears a cell's null flags without counting a change: a bulk load counts one per column
  // with Touch when it is done.
  void ClearNullFlags(std::uint32_t slot) noexcept {
    FFlags[slot] = static_cast<std::uint8_t>(FFlags[slot] & ~kNullishFlags);
  }
  // ClearNullFlags for a cell known to hold its new state (null, nothing else): a plain
  // store, which spares a bulk load reading back every cell it fills.
  void ClearNewCellFlags(std::uint32_t slot) noexcept { FFlags[slot] = 0; }
  void Touch() noexcept { ++FVersion; }
  bool IsNull(std::uint32_t slot) const noexcept {
    return (FFlags[slot] & (kFieldFlagNull | kFieldFlagInvalid)) != 0;
  }

  std::int64_t GetInt(std::uint32_t slot) const noexcept;
  void SetInt(std::uint32_t slot, std::int64_t value) noexcept;
  double GetDouble(std::uint32_t slot) const noexcept;
  void SetDouble(std::uint32_t slot, double value) noexcept;
  // SetInt and SetDouble for a column known to store 32-bit integers or doubles.
  void SetI32Cell(std::uint32_t slot, std::int32_t value) noexcept {
    std::memcpy(FPod.data() + static_cast<std::size_t>(slot) * 4, &value, 4);
  }
  void SetF64Cell(std::uint32_t slot, double value) noexcept {
    std::memcpy(FPod.data() + static_cast<std::size_t>(slot) * 8, &value, 8);
  }
  // The view lasts until the next change to this column's texts.
  std::string_view GetStr(std::uint32_t slot) const noexcept { return FStr.View(slot); }
  void SetStr(std::uint32_t slot, std::string_view value) {
    FStr.Assign(slot, value);
    ++FVersion;
  }
  bool IsStrEmpty(std::uint32_t slot) const noexcept { return FStr.IsEmpty(slot); }
  // TTextCells::AssignNew for an empty text cell.
  template <class TWrite, class TKeep>
  bool SetNewStr(std::uint32_t slot, std::size_t maxSize, TWrite write, TKeep keep) {
    ++FVersion;
    return FStr.AssignNew(slot, maxSize, write, keep);
  }
  // Changes whenever a cell's flags or text change (or the column grows), so that what is
  // derived from the cells knows when it is stale.
  std::uint64_t Version() const noexcept { return FVersion; }
  // The bytes the column's texts take in their buffer, and room there for texts of bytes in
  // all (a bulk load's estimate); TrimTexts gives back what a load did not use.
  std::size_t TextBytes() const noexcept { return FStore == TStore::Str ? FStr.Bytes() : 0; }
  void ReserveTexts(std::size_t bytes) {
    if (FStore == TStore::Str) FStr.ReserveBytes(bytes);
  }
  // Gives back the text buffer's spare room (after a bulk load).
  void TrimTexts() { FStr.Trim(); }
  // The texts' cells, for a bulk load that fills them on several threads (TTextCells::PlaceNew).
  TTextCells& TextCells() noexcept { return FStr; }
  bool HasExpr() const noexcept { return FHasExpr; }
  std::string_view GetExpr(std::uint32_t slot) const noexcept {
    return FHasExpr ? FExpr[slot].View() : std::string_view();
  }
  void SetExpr(std::uint32_t slot, std::string_view text) {
    if (FHasExpr) FExpr[slot].Assign(text);
  }
  const std::shared_ptr<TTable>& Nested(std::uint32_t slot) const noexcept { return FNested[slot]; }
  void SetNested(std::uint32_t slot, std::shared_ptr<TTable> table) {
    FNested[slot] = std::move(table);
  }

 private:
  void Grow(std::size_t slots);

  TStore FStore;
  bool FHasExpr;
  unsigned FWidth = 0;
  std::uint64_t FVersion = 0;
  std::vector<std::uint8_t> FFlags;
  std::vector<unsigned char> FPod;
  TTextCells FStr;
  std::vector<TCompactStr> FExpr;
  std::vector<std::shared_ptr<TTable>> FNested;
};

// ---- schema ----------------------------------------------------------------------------------

class TFieldSchema : public IZEBFieldSchema, public std::enable_shared_from_this<TFieldSchema> {
 public:
  TFieldSchema(TTableSchema* owner, TZEBFieldKind kind);
  ~TFieldSchema() override;
  void InitProps(TZEBFieldSchemaProps props) { FProps = std::move(props); }

  const std::string& Name() const override { return FProps.Name; }
  void SetName(const std::string& name) override;
  const std::string& Alias() const override { return FProps.Alias; }
  void SetAlias(const std::string& alias) override;
  const std::string& Caption() const override { return FProps.Caption; }
  void SetCaption(const std::string& caption) override;
  int Index() const override;
  IZEBTableSchema* TableSchema() const override;
  TZEBFieldKind Kind() const override { return FKind; }
  TZEBDataType DataType() const override { return FProps.DataType; }
  void SetDataType(TZEBDataType type) override;
  TZEBTypeCategory Category() const override { return DataTypeCategory(FProps.DataType); }
  const TZEBFieldSchemaProps& Props() const override { return FProps; }
  void SetProps(const TZEBFieldSchemaProps& props) override;
  std::shared_ptr<IZEBExtPropDefs> ExtPropDefs() const override { return FExtProps; }
  std::vector<std::string> EnumNames() const override;
  int EnumValueOf(std::string_view name) const override;
  std::vector<std::pair<std::string, std::string>> PickItems() const override;
  std::shared_ptr<IZEBTableSchema> RefSchema() const override;
  std::shared_ptr<IZEBTableSchema> NestedSchema() const override;
  std::int64_t Tag() const override { return FTag; }
  void SetTag(std::int64_t tag) override { FTag = tag; }
  TZEBHandlerId AddChangeHandler(TZEBFieldChangeHandler handler) override;
  void RemoveChangeHandler(TZEBHandlerId id) override;
  bool HasChangeHandler() const override { return !FHandlers.empty(); }

  TTableSchema* Owner() const noexcept { return FOwner; }
  void Detach() noexcept { FOwner = nullptr; }
  TStore Store() const noexcept { return StoreOf(FKind, FProps.DataType); }
  bool IsKey() const noexcept { return FKind == TZEBFieldKind::fkPrimaryKey; }
  bool IsForeignKey() const noexcept { return FKind == TZEBFieldKind::fkForeignKey; }
  const std::shared_ptr<TTableSchema>& NestedSchemaImpl() const noexcept { return FNested; }
  void FireChanged(IZEBField& field) const;
  // Copies everything stored from other (same kind), the nested schema included.
  void CopyFrom(const TFieldSchema& other);
  // The default value as a cell image (null when none).
  TCellImage DefaultCell() const;

 private:
  void CheckDesign() const;

  TTableSchema* FOwner;
  TZEBFieldKind FKind;
  TZEBFieldSchemaProps FProps;
  std::shared_ptr<TZEBExtPropDefs> FExtProps;
  std::shared_ptr<TTableSchema> FNested;
  std::int64_t FTag = 0;
  std::vector<std::pair<TZEBHandlerId, TZEBFieldChangeHandler>> FHandlers;
};

class TTableSchema : public IZEBTableSchema,
                     public IZEBFieldSchemas,
                     public std::enable_shared_from_this<TTableSchema> {
 public:
  explicit TTableSchema(TZEBTableKind kind);
  ~TTableSchema() override;

  // IZEBTableSchema
  const std::string& Name() const override { return FProps.Name; }
  void SetName(const std::string& name) override;
  const std::string& Alias() const override { return FProps.Alias; }
  const std::string& Caption() const override { return FProps.Caption; }
  void SetCaption(const std::string& caption) override;
  const std::string& Category() const override { return FProps.Category; }
  bool HasTableName(std::string_view name) const override;
  TZEBTableKind Kind() const override { return FKind; }
  void SetKind(TZEBTableKind kind) override;
  const TZEBTableSchemaProps& Props() const override { return FProps; }
  void SetProps(const TZEBTableSchemaProps& props) override;
  std::shared_ptr<IZEBTable> Table() const override;
  std::shared_ptr<IZEBDatabase> Database() const override;
  IZEBFieldSchemas& Fields() override { return *this; }
  const IZEBFieldSchemas& Fields() const override { return *this; }
  std::string PrimaryKeyName() const override;
  std::shared_ptr<IZEBFieldSchema> ForeignKeyTo(std::string_view tableName) const override;
  std::shared_ptr<IZEBFieldSchema> ParentKey() const override;
  std::vector<std::shared_ptr<IZEBFieldSchema>> ForeignKeysReferringHere() const override;
  bool RefersTo(const IZEBTableSchema& schema) const override;
  std::shared_ptr<IZEBExtPropDefs> ExtPropDefs() const override { return FExtProps; }
  const std::vector<TZEBCustomMacroDef>& CustomMacros() const override { return FMacros; }
  void SetCustomMacros(std::vector<TZEBCustomMacroDef> macros) override;
  const TZEBKeyValueMacroDef& KeyValueMacro() const override { return FKeyValueMacro; }
  void SetKeyValueMacro(const TZEBKeyValueMacroDef& macro) override;
  const std::vector<TZEBConstDef>& ConstDefs() const override { return FConsts; }
  void SetConstDefs(std::vector<TZEBConstDef> defs) override;
  const std::vector<TZEBRuleDef>& RuleDefs(int list) const override;
  void SetRuleDefs(int list, std::vector<TZEBRuleDef> defs) override;
  const std::vector<TZEBReadOnlyRuleDef>& ReadOnlyRuleDefs() const override {
    return FReadOnlyRules;
  }
  void SetReadOnlyRuleDefs(std::vector<TZEBReadOnlyRuleDef> defs) override;
  void Reset() override;
  void Assign(const IZEBTableSchema& other) override;

  // IZEBFieldSchemas
  int Count() const override { return static_cast<int>(FFields.size()); }
  std::shared_ptr<IZEBFieldSchema> Item(int index) const override;
  int IndexOf(std::string_view name) const override;
  // IndexOf for a name whose FoldedNameHash is known.
  int IndexOf(std::string_view name, std::uint64_t hash) const;
  std::shared_ptr<IZEBFieldSchema> Find(std::string_view name) const override;
  std::shared_ptr<IZEBFieldSchema> ByName(std::string_view name) const override;
  std::shared_ptr<IZEBFieldSchema> Add(TZEBFieldKind kind, const std::string& name,
                                       TZEBDataType type) override;
  std::shared_ptr<IZEBFieldSchema> Insert(int index, TZEBFieldKind kind, const std::string& name,
                                          TZEBDataType type) override;
  void Delete(int index) override;

  // Internal.
  const std::vector<std::shared_ptr<TFieldSchema>>& FieldList() const noexcept { return FFields; }
  TFieldSchema& FieldAt(int index) const { return *FFields[index]; }
  int KeyField() const noexcept { return FKeyField; }
  void BindTable(const std::shared_ptr<TTable>& table) { FTable = table; }
  void BindParentField(TFieldSchema* field) { FParentField = field; }
  TFieldSchema* ParentField() const noexcept { return FParentField; }
  // The state that governs schema edits (the table's, or the owning table's for nested ones).
  TZEBState EditState() const;
  void CheckDesign() const;
  // Calls fn for every table storing rows of this schema (nested tables of every row too).
  void ForEachTable(const std::function<void(TTable&)>& fn) const;
  void RenameField(TFieldSchema& field, const std::string& oldName);
  void FieldTypeChanged(TFieldSchema& field, TZEBDataType oldType);
  void RebuildNames();
  // The table a foreign key of this schema refers to (relative to the table given).
  std::shared_ptr<TTable> ResolveRef(const TFieldSchema& field, const TTable& from) const;

 private:
  std::shared_ptr<TFieldSchema> DoInsert(int index, TZEBFieldKind kind, const std::string& name,
                                         TZEBDataType type);

  TZEBTableKind FKind;
  TZEBTableSchemaProps FProps;
  std::weak_ptr<TTable> FTable;
  TFieldSchema* FParentField = nullptr;
  std::vector<std::shared_ptr<TFieldSchema>> FFields;
  TFieldNameIndex FNames;
  int FKeyField = -1;
  std::shared_ptr<TZEBExtPropDefs> FExtProps;
  std::vector<TZEBCustomMacroDef> FMacros;
  TZEBKeyValueMacroDef FKeyValueMacro;
  std::vector<TZEBConstDef> FConsts;
  std::vector<TZEBRuleDef> FRules[kRuleListCount];
  std::vector<TZEBReadOnlyRuleDef> FReadOnlyRules;
};

// A table read by a compiled text, and how rows of the table the text runs on depend on it:
// Chain lists the foreign keys followed from that table to this one (empty for the table
// itself); AllRows marks reads through a "T.F[...]" scan, on which every row may depend.
struct TTableRead {
  std::shared_ptr<TTable> Table;
  int Field = -1;
  std::vector<std::pair<std::shared_ptr<TTable>, int>> Chain;
  bool AllRows = false;
};

// The rows of the chain's first table that reach slot of table through the chain's keys.
std::vector<std::uint32_t> RowsReaching(
    const TTable& table, std::uint32_t slot,
    const std::vector<std::pair<std::shared_ptr<TTable>, int>>& chain);

// ---- model anchor ----------------------------------------------------------------------------

// Shared by a model and all its tables; cleared when the model goes, so tables that
// outlive their model (through handles) see no model instead of a dangling pointer.
struct TModelAnchor {
  TModel* Model = nullptr;
};

// Where a table lives, as commands name it: database and table, then per nested hop the
// owning row's key and the nested field's name.
struct TTableAddress {
  std::string Database;
  std::string Table;
  std::vector<std::pair<std::int32_t, std::string>> Hops;
  bool operator==(const TTableAddress&) const = default;
};

// ---- table -----------------------------------------------------------------------------------

class TTable : public IZEBTable, public IZEBPropTable, public std::enable_shared_from_this<TTable> {
 public:
  TTable(std::shared_ptr<TTableSchema> schema, std::shared_ptr<TModelAnchor> anchor,
         bool temporary);
  ~TTable() override;
  static std::shared_ptr<TTable> Create(std::shared_ptr<TTableSchema> schema,
                                        std::shared_ptr<TModelAnchor> anchor, bool temporary);

  // IZEBCommandStream
  void LoadFromStream(base::TStream& stream, std::uint8_t flag) override;
  void SaveToStream(base::TStream& stream, std::uint8_t flag) const override;

  // IZEBTable
  const std::string& Name() const override { return FSchema->Name(); }
  void SetName(const std::string& name) override;
  const std::string& Alias() const override { return FSchema->Alias(); }
  const std::string& Caption() const override { return FSchema->Caption(); }
  void SetCaption(const std::string& caption) override { FSchema->SetCaption(caption); }
  const std::string& Category() const override { return FSchema->Category(); }
  TZEBTableKind Kind() const override { return FSchema->Kind(); }
  bool IsTree() const override { return FSchema->ParentKey() != nullptr; }
  std::shared_ptr<IZEBTableSchema> Schema() const override { return FSchema; }
  std::shared_ptr<IZEBDatabase> Database() const override;
  std::shared_ptr<IZEBModel> Model() const override;
  std::shared_ptr<IZEBRecord> OwnerRecord() const override;
  bool IsTemporary() const override { return FTemporary; }
  TZEBState State() const override { return FState; }
  void SetState(TZEBState state) override;
  int Count() const override { return static_cast<int>(FOrder.size()); }
  std::shared_ptr<IZEBRecord> Item(int index) const override;
  std::shared_ptr<IZEBRecord> ByID(std::int32_t id) const override;
  int IndexOf(const IZEBRecord& record) const override;
  std::int32_t NextID() override;
  std::shared_ptr<IZEBRecord> NewRecord() override;
  std::shared_ptr<IZEBRecord> Append(std::shared_ptr<IZEBRecord> record, int index) override;
  std::shared_ptr<IZEBRecord> Insert(int index, std::shared_ptr<IZEBRecord> record) override {
    return Append(std::move(record), index);
  }
  void Delete(const IZEBRecord& record) override;
  void DeleteAt(int index) override;
  void DeleteAll() override;
  void DeleteRecords(const IZEBRecordList& records) override;
  void CopyRecordsFrom(const IZEBTable& source) override;
  void Sort(TZEBRecordCompare compare) override;
  void SortBy(std::string_view fieldNames) override;
  std::shared_ptr<IZEBRecord> Locate(std::string_view fieldName,
                                     const base::Variant& value) const override;
  std::shared_ptr<IZEBRecord> Locate(std::string_view fieldNames,
                                     const std::vector<base::Variant>& values) override;
  std::shared_ptr<IZEBRecord> LocateByFilter(const std::string& filter) const override;
  std::shared_ptr<IZEBRecord> CurrentRecord() const override;
  std::shared_ptr<IZEBRecordList> Select(const std::string& filter) const override;
  std::shared_ptr<IZEBRecordList> Select(const TZEBRecordPredicate& predicate) const override;
  std::shared_ptr<IZEBView> View(const std::string& filter, TZEBRecordPredicate accept,
                                 std::string_view orderFields) override;
  std::shared_ptr<IZEBView> StaticView(const std::string& filter,
                                       TZEBRecordPredicate accept) override;
  int IndexFileCount() const override;
  std::shared_ptr<IZEBIndexFile> IndexFile(int number) const override;
  int IndexFileOf(std::string_view fieldName) const override;
  int FieldIndex(std::string_view name) const override { return FSchema->IndexOf(name); }
  bool HasField(std::string_view name) const override { return FSchema->IndexOf(name) >= 0; }
  std::shared_ptr<IZEBVarInfo> FindVarInfo(const std::string& path) const override;
  TZEBCompileResult CompileFieldPath(const std::string& path) const override;
  std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::string& text) const override;

  // IZEBPropTable
  std::string ReadText(std::string_view name) const override;
  void WriteText(std::string_view name, std::string_view value) override;
  bool ReadBoolean(std::string_view name) const override;
  void WriteBoolean(std::string_view name, bool value) override;
  std::shared_ptr<IZEBRecord> PropRecord() const override;

  // ---- internal ----
  TTableSchema& SchemaImpl() const noexcept { return *FSchema; }
  const std::shared_ptr<TTableSchema>& SchemaPtr() const noexcept { return FSchema; }
  TModel* ModelImpl() const noexcept { return FAnchor ? FAnchor->Model : nullptr; }
  const std::shared_ptr<TModelAnchor>& Anchor() const noexcept { return FAnchor; }
  TDatabase* DatabaseImpl() const noexcept { return FDatabase; }
  void AttachDatabase(TDatabase* database) noexcept { FDatabase = database; }
  void SetNestedOwner(const std::shared_ptr<TTable>& owner, std::uint32_t slot, int field);
  // Sets the state of this table and its nested tables without checks.
  void SetStateRaw(TZEBState state);
  // Raises (the dangling-key message) when a foreign key of a stored row names no row.
  void CheckReferences() const;
  TTableAddress Address() const;

  // Slots.
  bool SlotAlive(std::uint32_t slot, std::uint32_t gen) const noexcept {
    return slot < FGens.size() && FGens[slot] == gen && (FRowFlags[slot] & kRowLive);
  }
  bool SlotDetached(std::uint32_t slot) const noexcept { return FRowFlags[slot] & kRowDetached; }
  std::uint32_t Gen(std::uint32_t slot) const noexcept { return FGens[slot]; }
  std::int32_t IdOf(std::uint32_t slot) const noexcept { return FIds[slot]; }
  int PosOf(std::uint32_t slot) const noexcept { return FPos[slot]; }
  std::uint32_t SlotAt(int index) const noexcept { return FOrder[index]; }
  std::uint32_t SlotOfId(std::int32_t id) const noexcept { return FIdIndex.Find(id); }
  std::shared_ptr<TRecord> Handle(std::uint32_t slot) const;
  void FreeDetached(std::uint32_t slot, std::uint32_t gen) noexcept;
  // Slots of stored rows whose key field equals key (or null), in table order.
  std::vector<std::uint32_t> SlotsWithKey(int field, bool isNull, std::int32_t key) const;
  // The first of those in table order (kNoSlot when none), found without listing them: a
  // locate by a key field asks for one row, most often of one.
  std::uint32_t FirstSlotWithKey(int field, bool isNull, std::int32_t key) const;
  bool HasKeyIndex(int field) const noexcept {
    return field >= 0 && field < static_cast<int>(FKeyIndexes.size()) && FKeyIndexes[field];
  }

  // Cells.
  const TColumn& Column(int field) const { return FColumns[field]; }
  std::uint8_t CellFlags(std::uint32_t slot, int field) const;
  bool CellIsNull(std::uint32_t slot, int field) const;
  std::int64_t GetInt(std::uint32_t slot, int field) const;
  double GetDouble(std::uint32_t slot, int field) const;
  bool GetBool(std::uint32_t slot, int field) const;
  std::string GetString(std::uint32_t slot, int field) const;
  base::Variant GetValue(std::uint32_t slot, int field) const;
  std::string GetExpr(std::uint32_t slot, int field) const;
  std::string GetDisplayText(std::uint32_t slot, int field) const;
  std::shared_ptr<TTable> NestedOf(std::uint32_t slot, int field) const;
  TCellImage CellImage(std::uint32_t slot, int field) const;
  TRowImage RowImage(std::uint32_t slot) const;
  // Compares the cell with a value as Locate does.
  bool CellEquals(std::uint32_t slot, int field, const base::Variant& value) const;

  // Writes (checks, capture, indexes, notifications). Throw TValueError for bad values.
  void WriteValue(std::uint32_t slot, int field, const base::Variant& value);
  void WriteInt(std::uint32_t slot, int field, std::int64_t value);
  void WriteDouble(std::uint32_t slot, int field, double value);
  void WriteString(std::uint32_t slot, int field, std::string_view value);
  void WriteExpr(std::uint32_t slot, int field, std::string_view text);
  void WriteFlag(std::uint32_t slot, int field, std::uint8_t flag, bool on);
  void WriteFlags(std::uint32_t slot, int field, std::uint8_t flags);
  void WriteCell(std::uint32_t slot, int field, const TCellImage& cell);
  void WriteDisplayText(std::uint32_t slot, int field, std::string_view text);
  // Stores a value an expression computed (fkCalc, fkExpr, fkNullExprData) with its flags,
  // captured and notified like any write.
  void WriteComputed(std::uint32_t slot, int field, const base::Variant& value, std::uint8_t flags);
  // The same store without checks, capture or notifications.
  void StoreComputed(std::uint32_t slot, int field, const base::Variant& value, std::uint8_t flags);
  // Computes the computed fields of every row (and of nested tables) on entering ready
  // state: rows filled while loading get their values; views are refreshed when one changed.
  void ComputeOnReady();
  // What the expression engine keeps of this table's computed fields (built in ready state).
  std::shared_ptr<xir::TCalcPlan>& CalcPlan() const noexcept { return FCalcPlan; }
  void WriteId(std::uint32_t slot, std::int32_t id);
  void DeleteSlot(std::uint32_t slot);
  // quiet: the caller knows no view, watcher, capture or subscriber hears this table (a bulk
  // load), so the row is not announced.
  void AppendSlot(std::uint32_t slot, int index, bool quiet = false);

  // Record blocks read and written straight from the columns (false: the stream or the
  // table needs the general reader).
  bool LoadRecordsInPlace(base::TStream& stream);
  bool SaveRecordsInPlace(base::TStream& stream) const;
  // Whether the table's record block may be read on a thread of its own beside other tables'
  // blocks: a loading table nobody hears (no view, watcher, capture, subscriber or change
  // handler, its nested schemas' included), whose reading then touches its own rows alone.
  bool LoadsAside() const;

  // Row meta.
  std::int64_t TagOf(std::uint32_t slot) const;
  void SetTagOf(std::uint32_t slot, std::int64_t tag);
  void* ObjectOf(std::uint32_t slot) const;
  void SetObjectOf(std::uint32_t slot, void* object);
  bool MarkOf(std::uint32_t slot) const noexcept { return FRowFlags[slot] & kRowMark; }
  void SetMarkOf(std::uint32_t slot, bool mark) noexcept {
    FRowFlags[slot] = mark ? (FRowFlags[slot] | kRowMark) : (FRowFlags[slot] & ~kRowMark);
  }

  // Raw changes used by commands and rollbacks: no checks, no capture, no cascades.
  void RawInsert(const TRowImage& image, int position);
  void RawDelete(std::int32_t id);
  void RawSetCell(std::int32_t id, std::string_view field, const TCellImage& cell);
  void RawSetId(std::int32_t oldId, std::int32_t newId);
  void RawReorder(const std::vector<std::int32_t>& ids);
  std::vector<std::int32_t> OrderIds() const;

  // Schema changes reshape the storage.
  void OnFieldInserted(int index);
  void OnFieldDeleted(int index);
  void OnFieldTypeChanged(int index, TZEBDataType oldType);
  void OnSchemaReset();

  // Views.
  void AddView(const std::shared_ptr<TView>& view);
  // A live view of another table (or of this one through a reference or a scan) whose
  // filter reads this table: it hears of this table's changes.
  void AddWatcher(const std::shared_ptr<TView>& view);
  // nullptr for "every row"; raises for a text no compiler understands.
  TZEBRecordPredicate CompileFilter(const std::string& filter) const;
  // Calls fn for the nested table of every slot (stored or detached) of a nested field.
  void ForEachNested(int field, const std::function<void(TTable&)>& fn) const;

 private:
  friend class TView;
  static constexpr std::uint8_t kRowLive = 0x01;
  static constexpr std::uint8_t kRowDetached = 0x02;
  static constexpr std::uint8_t kRowMark = 0x04;
  // A stored row whose ID an earlier row holds (kept only while loading, see
  // IZEBModel::SetRepeatedIDTables): not in the ID index.
  static constexpr std::uint8_t kRowRepeatedId = 0x08;

  // defaults: whether the table has fields whose new cells are not left empty (defaults,
  // nested tables); a caller that knows it has none passes false.
  std::uint32_t AllocSlot(bool defaults = true);
  bool HasSlotDefaults() const;
  // Fresh: the row's cells are known to hold their new state (null, no text).
  template <bool Fresh>
  bool ReadCellInPlace(TCursor& in, std::uint32_t slot, int field, TCellOp op,
                       std::string& scratch);
  // Reads a fresh row's cells from the first on while they are of the common kinds; the
  // field it stopped at (ops.size() when none is left), for the general reader to take.
  // failed: the field whose read raised.
  std::size_t ReadFreshCells(TCursor& in, std::uint32_t slot, const std::vector<TCellOp>& ops,
                             std::string& scratch, std::size_t& failed);
  // A bulk load's new row of that ID, stored at the end of the table: the slot after the
  // last (the table has no free slot, and room for the row is reserved), the ID indexed and
  // the row ordered in one pass; an ID the index holds already, or none, goes through
  // AppendSlot. keyed: the fields with a key index.
  std::uint32_t AppendLoadedRow(std::int32_t id, bool defaults, const std::vector<int>& keyed);
  // Reads the rows of a large fresh block whose cells are all of the kinds read in place and
  // whose table has no key index but the IDs' (see table_stream.cpp): the rows from the first
  // on while they are plain, their cells filled on several threads. Answers the rows read; the
  // cursor is then at the next one's first byte, for the reader in turn.
  std::uint32_t LoadRowsSideBySide(TCursor& in, std::uint32_t count,
                                   const std::vector<TCellOp>& ops);
  void ReleaseSlot(std::uint32_t slot);
  void InitSlotDefaults(std::uint32_t slot);
  void StoreCell(std::uint32_t slot, int field, const TCellImage& cell);
  void StoreVariant(std::uint32_t slot, int field, const base::Variant& value);
  bool StoreTyped(std::uint32_t slot, int field, TStore want);
  // True when a write to the slot needs no capture, index upkeep or notification: a
  // detached record, or a plain field of a loading table nobody watches.
  bool QuietWrite(std::uint32_t slot, int field) const;
  void MarkStored(std::uint32_t slot, int field);
  void IndexAdd(std::uint32_t slot);
  void IndexRemove(std::uint32_t slot);
  bool IsRepeatedId(std::uint32_t slot) const noexcept { return FRowFlags[slot] & kRowRepeatedId; }
  // Takes the slot's repeat mark off; the ID index is left to the caller.
  void EndRepeat(std::uint32_t slot) noexcept;
  // Takes the slot's ID out of the ID index (a repeat only loses its mark); the next repeat
  // of that ID, if any, takes its place.
  void ReleaseId(std::uint32_t slot);
  // Raises "数据不唯一" when a stored row repeats another's ID.
  void CheckRepeatedIds() const;
  void OrderInsert(std::uint32_t slot, int index);
  void OrderRemove(std::uint32_t slot);
  void RenumberFrom(int index);
  void BuildKeyIndex(int field);
  void RebuildIndexes();
  void CheckKeyValue(std::uint32_t slot, int field) const;
  void CheckRowKeys(std::uint32_t slot) const;
  void BeforeFieldWrite(std::uint32_t slot, int field, TCellImage* old);
  void AfterFieldWrite(std::uint32_t slot, int field, TCellImage* old);
  void DeleteCascade(std::uint32_t slot);
  void DeleteOne(std::uint32_t slot);
  void RestoreNested(std::uint32_t slot, int field, const std::vector<TRowImage>& rows);
  void NotifyInserted(std::uint32_t slot);
  void NotifyDeleting(std::uint32_t slot);
  void NotifyFieldChanged(std::uint32_t slot, int field);
  void NotifyReordered();
  // Tells watching views that a field of a row changed (field >= 0), a row was inserted
  // (field -1) or rows were removed (slot kNoSlot).
  void NotifyWatchers(std::uint32_t slot, int field);
  std::vector<std::shared_ptr<TView>> LiveViews();
  TModel* CaptureModel() const noexcept;
  std::uint32_t LocateSlot(int field, const base::Variant& value) const;
  // The first row in table order whose text cell equals target (kNoSlot for none).
  std::uint32_t LocateText(int field, std::string_view target) const;

  // Locating a text without a key index scans the rows. Once several locates on a field in a
  // row find its cells and the rows unchanged, a hash of the field's texts (each distinct text
  // with its first row) answers instead, until either changes.
  struct TTextLocate {
    std::uint64_t ColumnVersion = ~std::uint64_t{0};
    std::uint64_t RowsVersion = ~std::uint64_t{0};
    int Streak = 0;
    bool Built = false;
    std::size_t Mask = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Entries;  // (text hash, slot + 1)
  };
  void BuildTextLocate(const TColumn& column, TTextLocate& locate) const;

  std::shared_ptr<TTableSchema> FSchema;
  std::shared_ptr<TModelAnchor> FAnchor;
  TDatabase* FDatabase = nullptr;
  bool FTemporary;
  TZEBState FState = TZEBState::Design;
  // Nested tables: the owning row.
  std::weak_ptr<TTable> FOwner;
  std::uint32_t FOwnerSlot = kNoSlot;
  std::uint32_t FOwnerGen = 0;
  int FOwnerField = -1;

  std::vector<TColumn> FColumns;
  std::vector<std::int32_t> FIds;
  std::vector<std::uint32_t> FGens;
  std::vector<std::int32_t> FPos;
  std::vector<std::uint8_t> FRowFlags;
  std::vector<std::uint32_t> FFree;
  std::vector<std::uint32_t> FOrder;
  // Changes whenever rows join, leave or move in table order (and on schema changes).
  std::uint64_t FRowsVersion = 0;
  // Readers on several threads may locate at once: the lock guards the text locates.
  mutable std::mutex FTextLocateLock;
  mutable std::vector<TTextLocate> FTextLocates;
  // Table order is ascending slot order (rows only ever appended): index lookups then sort
  // their rows without reading positions.
  bool FSlotOrdered = true;
  TIdIndex FIdIndex;
  // How many stored rows carry kRowRepeatedId.
  std::size_t FRepeatedIds = 0;
  std::vector<std::unique_ptr<TIntMultiIndex>> FKeyIndexes;
  std::unordered_map<std::uint32_t, std::int64_t> FTags;
  // The object attached to each slot (nil for none), read for every row an element list
  // walks: indexed by slot rather than hashed. Grows to the highest slot given one.
  std::vector<void*> FObjects;
  std::int32_t FMaxId = 0;
  std::atomic<std::uint64_t> FCursor{~0ull};
  std::vector<std::weak_ptr<TView>> FViews;
  std::vector<std::weak_ptr<TView>> FWatchers;
  mutable std::shared_ptr<xir::TCalcPlan> FCalcPlan;
};

// ---- records and fields -------------------------------------------------------------------------

class TRecord : public IZEBRecord, public std::enable_shared_from_this<TRecord> {
 public:
  TRecord(std::shared_ptr<TTable> table, std::uint32_t slot, std::uint32_t gen, bool detached)
      : FTable(std::move(table)), FSlot(slot), FGen(gen), FDetached(detached) {}
  ~TRecord() override;

  std::int32_t ID() const override;
  void SetID(std::int32_t id) override;
  int Index() const override;
  std::shared_ptr<IZEBTable> Table() const override { return FTable; }
  IZEBTableSchema& Schema() const override { return FTable->SchemaImpl(); }
  bool IsSame(const IZEBRecord& other) const override;
  bool IsDeleted() const override;
  bool IsDetached() const override;
  bool Exists() const override;
  int TreeLevel() const override;
  bool IsRoot() const override;
  bool IsLeaf() const override;
  int FieldCount() const override { return FTable->SchemaImpl().Count(); }
  std::shared_ptr<IZEBField> Field(int index) const override;
  std::shared_ptr<IZEBField> Field(std::string_view name) const override;
  bool HasField(std::string_view name) const override { return FieldIndex(name) >= 0; }
  int FieldIndex(std::string_view name) const override {
    return FTable->SchemaImpl().IndexOf(name);
  }
  int FieldIndex(std::string_view name, std::uint64_t nameHash) const override {
    return FTable->SchemaImpl().IndexOf(name, nameHash);
  }

  std::uint8_t GetFieldFlags(int field) const override;
  void SetFieldFlags(int field, std::uint8_t flags) override;
  bool IsNull(int field) const override;
  bool IsNull(std::string_view name) const override { return IsNull(Need(name)); }
  void SetNull(int field) override;
  void SetNull(std::string_view name) override { SetNull(Need(name)); }
  std::string GetAsString(int field) const override;
  std::string GetAsString(std::string_view name) const override { return GetAsString(Need(name)); }
  std::int32_t GetAsInteger(int field) const override;
  std::int32_t GetAsInteger(std::string_view name) const override {
    return GetAsInteger(Need(name));
  }
  std::int64_t GetAsInt64(int field) const override;
  std::int64_t GetAsInt64(std::string_view name) const override { return GetAsInt64(Need(name)); }
  double GetAsFloat(int field) const override;
  double GetAsFloat(std::string_view name) const override { return GetAsFloat(Need(name)); }
  bool GetAsBoolean(int field) const override;
  bool GetAsBoolean(std::string_view name) const override { return GetAsBoolean(Need(name)); }
  double GetAsDateTime(int field) const override { return GetAsFloat(field); }
  double GetAsDateTime(std::string_view name) const override { return GetAsFloat(Need(name)); }
  base::Variant GetValue(int field) const override;
  base::Variant GetValue(std::string_view name) const override { return GetValue(Need(name)); }
  void SetAsString(int field, std::string_view value) override;
  void SetAsString(std::string_view name, std::string_view value) override {
    SetAsString(Need(name), value);
  }
  void SetAsInteger(int field, std::int32_t value) override { SetAsInt64(field, value); }
  void SetAsInteger(std::string_view name, std::int32_t value) override {
    SetAsInt64(Need(name), value);
  }
  void SetAsInt64(int field, std::int64_t value) override;
  void SetAsInt64(std::string_view name, std::int64_t value) override {
    SetAsInt64(Need(name), value);
  }
  void SetAsFloat(int field, double value) override;
  void SetAsFloat(std::string_view name, double value) override { SetAsFloat(Need(name), value); }
  void SetAsBoolean(int field, bool value) override { SetValue(field, base::Variant(value)); }
  void SetAsBoolean(std::string_view name, bool value) override {
    SetValue(Need(name), base::Variant(value));
  }
  void SetAsDateTime(int field, double value) override;
  void SetAsDateTime(std::string_view name, double value) override {
    SetAsDateTime(Need(name), value);
  }
  void SetValue(int field, const base::Variant& value) override;
  void SetValue(std::string_view name, const base::Variant& value) override {
    SetValue(Need(name), value);
  }

  std::shared_ptr<IZEBRecord> Ref(std::string_view path) const override;
  std::shared_ptr<IZEBRecordList> Detail(std::string_view tableName) const override;
  bool HasChildren() const override;
  std::shared_ptr<IZEBRecordList> Children() const override;
  std::shared_ptr<IZEBTable> NestedTable(std::string_view fieldName) const override;
  void* UserObject() const override;
  void SetUserObject(void* object) override;
  std::int64_t Tag() const override;
  void SetTag(std::int64_t tag) override;
  bool TransferMark() const override;
  void SetTransferMark(bool mark) override;
  void Post() override;
  void Delete() override;
  void Assign(const IZEBRecord& other) override;
  std::shared_ptr<IZEBExprEvaluator> CreateEvaluator(const std::string& text) const override;
  std::shared_ptr<IXIRData> Evaluate(const std::string& text) const override;

  // Internal.
  TTable& TableImpl() const noexcept { return *FTable; }
  const std::shared_ptr<TTable>& TablePtr() const noexcept { return FTable; }
  // The slot, checked to name a live row (raises when deleted).
  std::uint32_t Slot() const;
  std::uint32_t RawSlot() const noexcept { return FSlot; }
  std::uint32_t RawGen() const noexcept { return FGen; }
  bool DetachedHandle() const noexcept { return FDetached; }
  void MarkStored() noexcept { FDetached = false; }
  int Need(std::string_view name) const;
  void CheckField(int field) const;
  // Runs a write, turning value errors into EZEBFieldException naming the field.
  template <class F>
  void Write(int field, F&& write);

 private:
  std::shared_ptr<TTable> FTable;
  std::uint32_t FSlot;
  std::uint32_t FGen;
  bool FDetached;
};

class TField : public IZEBField {
 public:
  TField(std::shared_ptr<const TRecord> record, int index)
      : FRecord(std::move(record)), FIndex(index) {}

  const std::string& Name() const override { return SchemaImpl().Name(); }
  const std::string& Alias() const override { return SchemaImpl().Alias(); }
  int Index() const override { return FIndex; }
  std::shared_ptr<IZEBFieldSchema> Schema() const override;
  TZEBFieldKind Kind() const override { return SchemaImpl().Kind(); }
  TZEBDataType DataType() const override { return SchemaImpl().DataType(); }
  std::shared_ptr<IZEBRecord> Record() const override;
  bool IsNull() const override { return FRecord->IsNull(FIndex); }
  void SetNull() override { Rec().SetNull(FIndex); }
  bool IsInvalid() const override { return Flags() & kFieldFlagInvalid; }
  void SetInvalid(bool invalid) override;
  bool DataIsNull() const override { return Flags() & kFieldFlagDataIsNull; }
  void SetDataIsNull(bool value) override;
  bool ExtStatus() const override { return Flags() & kFieldFlagExtStatus; }
  void SetExtStatus(bool value) override;
  std::uint8_t Flags() const override;
  bool IsReadOnly() const override { return SchemaImpl().Props().ReadOnly; }
  std::string GetAsString() const override { return FRecord->GetAsString(FIndex); }
  std::int32_t GetAsInteger() const override { return FRecord->GetAsInteger(FIndex); }
  std::int64_t GetAsInt64() const override { return FRecord->GetAsInt64(FIndex); }
  double GetAsFloat() const override { return FRecord->GetAsFloat(FIndex); }
  bool GetAsBoolean() const override { return FRecord->GetAsBoolean(FIndex); }
  double GetAsDateTime() const override { return FRecord->GetAsDateTime(FIndex); }
  base::Variant GetValue() const override { return FRecord->GetValue(FIndex); }
  void SetAsString(std::string_view value) override { Rec().SetAsString(FIndex, value); }
  void SetAsInteger(std::int32_t value) override { Rec().SetAsInteger(FIndex, value); }
  void SetAsInt64(std::int64_t value) override { Rec().SetAsInt64(FIndex, value); }
  void SetAsFloat(double value) override { Rec().SetAsFloat(FIndex, value); }
  void SetAsBoolean(bool value) override { Rec().SetAsBoolean(FIndex, value); }
  void SetAsDateTime(double value) override { Rec().SetAsDateTime(FIndex, value); }
  void SetValue(const base::Variant& value) override { Rec().SetValue(FIndex, value); }
  std::string GetDisplayText() const override;
  void SetDisplayText(std::string_view text) override;
  bool IsExpr() const override { return Kind() == TZEBFieldKind::fkExpr; }
  std::string GetExprText() const override;
  void SetExprText(std::string_view text) override;
  std::shared_ptr<IZEBRecord> RefRecord() const override;
  std::shared_ptr<IZEBTable> NestedTable() const override;
  void AssignFrom(const IZEBField& other) override;
  bool DiffersFrom(const base::Variant& value) const override;

 private:
  TFieldSchema& SchemaImpl() const;
  TRecord& Rec() const { return const_cast<TRecord&>(*FRecord); }

  std::shared_ptr<const TRecord> FRecord;
  int FIndex;
};

// ---- database and model -----------------------------------------------------------------------

class TDatabase : public IZEBDatabase, public std::enable_shared_from_this<TDatabase> {
 public:
  TDatabase(TModel* model, std::shared_ptr<TModelAnchor> anchor);
  ~TDatabase() override;

  const std::string& Name() const override { return FProps.Name; }
  void SetName(const std::string& name) override;
  std::shared_ptr<IZEBModel> Model() const override;
  TZEBState State() const override { return FState; }
  void SetState(TZEBState state) override;
  const TZEBDatabaseProps& Props() const override { return FProps; }
  void SetProps(const TZEBDatabaseProps& props) override;
  std::shared_ptr<IZEBExtPropDefs> ExtPropDefs() const override { return FExtProps; }
  const std::vector<TZEBScript>& Scripts() const override { return FScripts; }
  void SetScripts(std::vector<TZEBScript> scripts) override;
  const std::vector<TZEBConstDef>& ConstDefs() const override { return FConsts; }
  void SetConstDefs(std::vector<TZEBConstDef> defs) override;
  int TableCount() const override { return static_cast<int>(FTables.size()); }
  std::shared_ptr<IZEBTable> Table(int index) const override;
  std::shared_ptr<IZEBTable> TableByName(std::string_view name) const override;
  int TableIndexOf(std::string_view name) const override;
  std::shared_ptr<IZEBTable> CreateTable(const std::string& name, TZEBTableKind kind) override;
  std::shared_ptr<IZEBTable> CreateTableFrom(const IZEBTableSchema& schema) override;
  void DeleteTable(int index) override;
  void ClearTables() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  TZEBHandlerId Subscribe(TZEBDatabaseHandler handler) override;
  TZEBHandlerId SubscribeFields(TZEBDatabaseFieldHandler handler) override;
  void Unsubscribe(TZEBHandlerId id) override;

  const std::vector<std::shared_ptr<TTable>>& Tables() const noexcept { return FTables; }
  std::shared_ptr<TTable> TableImpl(std::string_view name) const;
  // After a table of this database took another name or left it.
  void ReindexTableNames();
  TModel* ModelImpl() const noexcept { return FModel; }
  void DetachModel() noexcept { FModel = nullptr; }
  void SetStateRaw(TZEBState state);
  // field: the changed field's name for FieldChanged, else "".
  void Fire(TZEBDatabaseEvent event, IZEBRecord& record, const std::string& table,
            const std::string& field = {}) const;
  bool HasSubscribers() const noexcept { return !FHandlers.empty(); }

 private:
  void CheckDesign() const;

  TModel* FModel;
  std::shared_ptr<TModelAnchor> FAnchor;
  TZEBState FState = TZEBState::Design;
  TZEBDatabaseProps FProps;
  std::shared_ptr<TZEBExtPropDefs> FExtProps;
  std::vector<TZEBScript> FScripts;
  std::vector<TZEBConstDef> FConsts;
  std::vector<std::shared_ptr<TTable>> FTables;
  // Table positions by name: elements look their property tables up by name several times
  // each while a model loads, among a hundred tables and more.
  TFieldNameIndex FTableNames;
  std::vector<std::pair<TZEBHandlerId, TZEBDatabaseFieldHandler>> FHandlers;
};

class TModel : public IZEBModel, public std::enable_shared_from_this<TModel> {
 public:
  TModel(std::weak_ptr<IZEBEngine> engine, bool undoable);
  ~TModel() override;

  std::shared_ptr<IZEBEngine> Engine() const override { return FEngine.lock(); }
  bool IsUndoable() const override { return FUndoable; }
  TZEBState State() const override { return FState; }
  void SetState(TZEBState state) override;
  bool IsReadOnly() const override { return FReadOnly; }
  void SetReadOnly(bool readOnly) override { FReadOnly = readOnly; }
  void SetRepeatedIDTables(std::vector<std::string> tables) override {
    FRepeatedIDTables = std::move(tables);
  }
  bool KeepsRepeatedIDs(std::string_view table) const override;
  const TZEBModelProps& Props() const override { return FProps; }
  void SetProps(const TZEBModelProps& props) override;
  std::shared_ptr<IZEBExtPropDefs> ExtPropDefs() const override { return FExtProps; }
  const std::vector<TZEBConstDef>& ConstDefs() const override { return FConsts; }
  void SetConstDefs(std::vector<TZEBConstDef> defs) override;
  int DatabaseCount() const override { return static_cast<int>(FDatabases.size()); }
  std::shared_ptr<IZEBDatabase> Database(int index) const override;
  std::shared_ptr<IZEBDatabase> DatabaseByName(std::string_view name) const override;
  std::shared_ptr<IZEBDatabase> CreateDatabase(const std::string& name) override;
  void DeleteDatabase(int index) override;
  void Clear() override;
  std::shared_ptr<IZEBTable> FindTable(std::string_view database,
                                       std::string_view table) const override;
  std::shared_ptr<IZEBTable> FindTable(std::string_view table) const override;
  std::vector<std::shared_ptr<IZEBTable>> TablesInDependencyOrder() const override;
  void BeginUpdate() override;
  void EndUpdate() override;
  void CancelUpdate() override;
  bool InUpdate() const override { return FPublicBrackets > 0; }
  std::shared_ptr<IZEBCommand> TakePendingCommand() override;
  bool HasPendingChanges() const override;
  std::shared_ptr<IZEBCommand> CreateCommand(std::uint16_t type) override;
  void DeleteRecords(const IZEBRecordList& records) override;
  std::shared_ptr<IZEBTable> ExecuteSQL(const std::string& text, TZEBSQLMode mode) override;
  std::shared_ptr<IZEBModel> CreateSubModel(const TZEBSubModelInfo& info) override;

  // Internal.
  const std::shared_ptr<TModelAnchor>& Anchor() const noexcept { return FAnchor; }
  const std::vector<std::shared_ptr<TDatabase>>& Databases() const noexcept { return FDatabases; }
  std::shared_ptr<TDatabase> DatabaseImpl(std::string_view name) const;
  std::shared_ptr<TTable> FindTableImpl(std::string_view database, std::string_view table) const;
  std::shared_ptr<TTable> FindTableImpl(std::string_view table) const;
  // The table a command address names; raises when it is gone.
  std::shared_ptr<TTable> ResolveAddress(const TTableAddress& address) const;
  void CheckDesign() const;

  // Capture.
  bool Capturing(const TTable& table) const noexcept {
    return FApplying == 0 &&
           (!FBrackets.empty() || (FUndoable && table.State() == TZEBState::Ready));
  }
  // Brackets that make one multi-row change all or nothing, without holding notifications.
  void BeginAtomic();
  void EndAtomic();
  void CancelAtomic();
  void Record(std::unique_ptr<TOp> op);
  bool Holding() const noexcept { return FHold > 0; }
  void MarkViewDirty(const std::shared_ptr<TView>& view);
  // Runs fn when the outermost bracket ends (at once when none is open).
  void Defer(std::function<void()> fn);
  // Applies ops (undo: in reverse, each inverted) as one bracket without capture; on failure
  // reverts what was applied and rethrows.
  void Apply(const std::vector<std::unique_ptr<TOp>>& ops, bool undo);

 private:
  void Hold() { ++FHold; }
  void Release();
  void SetStateRaw(TZEBState state);

  std::weak_ptr<IZEBEngine> FEngine;
  bool FUndoable;
  std::shared_ptr<TModelAnchor> FAnchor;
  TZEBState FState = TZEBState::Design;
  bool FReadOnly = false;
  std::vector<std::string> FRepeatedIDTables;
  TZEBModelProps FProps;
  std::shared_ptr<TZEBExtPropDefs> FExtProps;
  std::vector<TZEBConstDef> FConsts;
  std::vector<std::shared_ptr<TDatabase>> FDatabases;

  struct TBracket {
    std::size_t Start;
    bool Holds;
  };
  void OpenBracket(bool holds);
  void CloseBracket(bool cancel, bool holds);

  std::vector<std::unique_ptr<TOp>> FJournal;
  std::vector<TBracket> FBrackets;
  int FPublicBrackets = 0;
  int FApplying = 0;
  int FHold = 0;
  std::vector<std::weak_ptr<TView>> FDirtyViews;
  std::vector<std::function<void()>> FDeferred;
};

// The XML table writer the engine hands out.
std::shared_ptr<IZEBTableXmlWriter> MakeTableXmlWriter();

// Raises the read-only (62) or state errors for a data write to table.
void CheckDataWrite(const TTable& table);

// Compiles a filter text of a table into a predicate (installed by the expression engine).
using TFilterCompiler = std::function<TZEBRecordPredicate(const TTable&, const std::string&)>;
void SetFilterCompiler(TFilterCompiler compiler);

// What the expression engine compiles a filter text to: a test of a row by its slot (no
// record handle needed), and the only rows that can match when an index narrows them.
class TSlotFilter {
 public:
  virtual ~TSlotFilter() = default;
  virtual bool Test(const TTable& table, std::uint32_t slot) const = 0;
  // The slots that can match, in table order; false when every row must be tested.
  virtual bool Candidates(const TTable& table, std::vector<std::uint32_t>& slots) const = 0;
  // True when the slots Candidates names all match (the filter is just the index lookup).
  virtual bool Exact() const { return false; }
  // What the filter reads (nullptr when unknown).
  virtual const std::vector<TTableRead>* Reads() const { return nullptr; }
};
// A record predicate running filter, and the filter behind such a predicate (nullptr for
// any other predicate), so that scans test slots directly.
TZEBRecordPredicate MakeSlotPredicate(std::shared_ptr<TSlotFilter> filter);
const TSlotFilter* SlotFilterOf(const TZEBRecordPredicate& predicate);

// Orders records by ";"-separated field names ("@Tag" is the record tag, " desc" reverses).
TZEBRecordCompare MakeFieldCompare(const TTable& table, std::string_view fieldNames);

}  // namespace zeb::detail
