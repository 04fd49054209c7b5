// Table queries: records by index and key, locate, selections, views, sorting, copies,
// index files and the property-table view of a table.

#include <algorithm>
#include <functional>
#include <mutex>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/impl/core.h"
#include "engine/impl/journal.h"
#include "engine/impl/record_blocks.h"
#include "engine/impl/view_impl.h"

namespace zeb::detail {

namespace {

// A function-local static is built on the first call, so a compiler can be registered during
// static initialisation, whatever order the source files are initialised in.
TFilterCompiler& FilterCompilerSlot() {
  static TFilterCompiler compiler;
  return compiler;
}

// Blank parts are dropped and the rest trimmed, so "ID; ;Name;" gives the two names ID and Name.
std::vector<std::string> SplitNames(std::string_view text) {
  std::vector<std::string> names;
  for (auto& part : base::SplitString(text, ';')) {
    std::string name = base::Trim(part);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

void SetFilterCompiler(TFilterCompiler compiler) {
  FilterCompilerSlot() = std::move(compiler);
}

// A null predicate means that every row passes, so callers must test it before calling it. Blank
// text, True and False are settled here; other text goes to the registered compiler, and throws
// when there is none.
TZEBRecordPredicate TTable::CompileFilter(const std::string& filter) const {
  std::string text = base::Trim(filter);
  if (text.empty() || SameName(text, "True")) return nullptr;
  if (SameName(text, "False")) return [](IZEBRecord&) { return false; };
  if (const TFilterCompiler& compiler = FilterCompilerSlot()) return compiler(*this, text);
  throw EZEBException(base::Format("不支持的过滤条件[%s]", {text}), -1);
}

std::shared_ptr<IZEBRecord> TTable::Item(int index) const {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  return Handle(FOrder[index]);
}

std::shared_ptr<IZEBRecord> TTable::ByID(std::int32_t id) const {
  std::uint32_t slot = FIdIndex.Find(id);
  return slot == kNoSlot ? nullptr : Handle(slot);
}

// Returns -1 for a record of another implementation or table, and for a handle that is no longer
// alive. The generation is checked with the slot, so a handle to a slot that has since been reused
// is not taken for the new row.
int TTable::IndexOf(const IZEBRecord& record) const {
  auto* rec = dynamic_cast<const TRecord*>(&record);
  if (!rec || rec->TablePtr().get() != this) return -1;
  if (!SlotAlive(rec->RawSlot(), rec->RawGen())) return -1;
  return FPos[rec->RawSlot()];
}

// Picks the cheapest way to find the first row holding the value: an index for key columns and
// key-indexed fields, LocateText for text, and otherwise a scan in table order. Returns kNoSlot
// when nothing matches.
std::uint32_t TTable::LocateSlot(int field, const base::Variant& value) const {
  const TColumn& column = FColumns[field];
  if (column.Store() == TStore::Key || HasKeyIndex(field)) {
    if (value.IsNullOrEmpty()) return FirstSlotWithKey(field, true, 0);
    std::int64_t key;
    // A value that cannot be read as a number cannot equal a key, so a failed conversion counts as
    // not found and does not reach the caller.
    try {
      key = value.Type() == base::VarType::String ? base::StrToInt64(base::Trim(value.AsString()))
                                                  : value.AsInt64();
    } catch (const base::Exception&) {
      return kNoSlot;
    }
    // Must come before the casts below: 4294967297 cut down to 32 bits would become 1 and find the
    // wrong row.
    if (key < INT32_MIN || key > INT32_MAX) return kNoSlot;
    if (column.Store() == TStore::Key) return FIdIndex.Find(static_cast<std::int32_t>(key));
    return FirstSlotWithKey(field, false, static_cast<std::int32_t>(key));
  }
  if (value.IsNullOrEmpty()) {
    for (std::uint32_t slot : FOrder) {
      if (CellIsNull(slot, field)) return slot;
    }
    return kNoSlot;
  }
  // Bytes are compared as they are and other types by their text form. Nulls were answered above,
  // so LocateText deals with real text alone.
  if (column.Store() == TStore::Str) {
    return LocateText(
        field, value.Type() == base::VarType::Bytes ? value.AsBytes() : base::VarToStr(value));
  }
  for (std::uint32_t slot : FOrder) {
    if (CellEquals(slot, field, value)) return slot;
  }
  return kNoSlot;
}

namespace {

// Locates in a row that find nothing changed before the texts are hashed: a scan costs about
// a quarter of a build, so a field located once between changes never pays for a build.
constexpr int kTextLocateStreak = 4;
// Below this many rows a scan is as quick as a lookup.
constexpr std::size_t kTextLocateMinRows = 64;

// Cut to 32 bits to fit beside a slot in one entry. Different texts may share a hash, so a hit
// must still be confirmed by comparing the texts.
std::uint32_t TextLocateHash(std::string_view text) noexcept {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
}

}  // namespace

// Fills an open-addressing hash table with linear probing. The size is a power of two so that the
// mask can replace a modulo, and at least twice the row count, so 100 rows give 256 entries. At
// most half the entries are used, which guarantees every probe meets an empty one and ends.
void TTable::BuildTextLocate(const TColumn& column, TTextLocate& locate) const {
  std::size_t size = 8;
  while (size < FOrder.size() * 2) size *= 2;
  locate.Entries.assign(size, {0, 0});
  locate.Mask = size - 1;
  for (std::uint32_t slot : FOrder) {
    // Null cells stay out, just as the scan in LocateText skips them, so both ways give the same
    // answer.
    if (column.IsNull(slot)) continue;
    const std::string_view text = column.GetStr(slot);
    const std::uint32_t hash = TextLocateHash(text);
    for (std::size_t at = hash & locate.Mask;; at = (at + 1) & locate.Mask) {
      auto& entry = locate.Entries[at];
      if (entry.second == 0) {
        // The slot is stored plus one because 0 marks an empty entry; slot 0 is held as 1.
        entry = {hash, slot + 1};
        break;
      }
      // The first row in table order keeps the text.
      if (entry.first == hash && column.GetStr(entry.second - 1) == text) break;
    }
  }
  locate.Built = true;
}

// Finds the first row in table order with this text, by hash or by scan. The first three locates
// on an unchanged column scan; the fourth builds the hash and is answered from it, as are later
// ones until the column or the rows change.
std::uint32_t TTable::LocateText(int field, std::string_view target) const {
  const TColumn& column = FColumns[field];
  if (FOrder.size() >= kTextLocateMinRows) {
    // This const method changes the shared cache, so concurrent locates must take turns. The lock
    // covers both build and probe and is released before the fallback scan.
    std::lock_guard<std::mutex> lock(FTextLocateLock);
    // The caches are indexed by field number, so a changed column count makes them all meaningless
    // and they are dropped together.
    if (FTextLocates.size() != FColumns.size()) {
      FTextLocates.clear();
      FTextLocates.resize(FColumns.size());
    }
    TTextLocate& locate = FTextLocates[field];
    // Entries hold slots and were filled in table order, so a change to the column's values or to
    // the rows makes them stale. Starting afresh also resets the streak, so a table changed
    // between locates keeps scanning.
    if (locate.ColumnVersion != column.Version() || locate.RowsVersion != FRowsVersion) {
      locate = TTextLocate{};
      locate.ColumnVersion = column.Version();
      locate.RowsVersion = FRowsVersion;
    }
    if (!locate.Built && ++locate.Streak >= kTextLocateStreak) BuildTextLocate(column, locate);
    if (locate.Built) {
      const std::uint32_t hash = TextLocateHash(target);
      for (std::size_t at = hash & locate.Mask;; at = (at + 1) & locate.Mask) {
        const auto& entry = locate.Entries[at];
        // Entries are never removed one by one, so the first empty one on the probe path proves
        // the text is absent and no scan is needed.
        if (entry.second == 0) return kNoSlot;
        if (entry.first == hash && column.GetStr(entry.second - 1) == target) {
          return entry.second - 1;
        }
      }
    }
  }
  for (std::uint32_t slot : FOrder) {
    if (!column.IsNull(slot) && column.GetStr(slot) == target) return slot;
  }
  return kNoSlot;
}

std::shared_ptr<IZEBRecord> TTable::Locate(std::string_view fieldName,
                                           const base::Variant& value) const {
  int field = FSchema->IndexOf(fieldName);
  if (field < 0) RaiseNoField(fieldName);
  std::uint32_t slot = LocateSlot(field, value);
  return slot == kNoSlot ? nullptr : Handle(slot);
}

// Finds the first row where all the fields match their values, and makes it the current record. A
// miss returns null and leaves the cursor where it was. With no names and no values, the first row
// matches.
std::shared_ptr<IZEBRecord> TTable::Locate(std::string_view fieldNames,
                                           const std::vector<base::Variant>& values) {
  auto names = SplitNames(fieldNames);
  if (names.size() != values.size()) {
    throw EZEBException(base::Format("字段[%s]与值的个数不符", {fieldNames}), -1);
  }
  std::vector<int> fields;
  for (auto& name : names) {
    int field = FSchema->IndexOf(name);
    if (field < 0) RaiseNoField(name);
    fields.push_back(field);
  }
  std::uint32_t found = kNoSlot;
  auto matches = [&](std::uint32_t slot) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!CellEquals(slot, fields[i], values[i])) return false;
    }
    return true;
  };
  // Narrow by an indexed field when there is one.
  int indexed = -1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (FColumns[fields[i]].Store() == TStore::Key || HasKeyIndex(fields[i])) {
      indexed = static_cast<int>(i);
      break;
    }
  }
  if (indexed >= 0) {
    const base::Variant& key = values[indexed];
    std::vector<std::uint32_t> candidates;
    if (key.IsNullOrEmpty()) {
      candidates = SlotsWithKey(fields[indexed], true, 0);
    } else {
      // LocateSlot takes care of converting the value and checking its range. The key is then read
      // back from the row it found, and gives all the rows sharing it.
      std::uint32_t first = LocateSlot(fields[indexed], key);
      if (first != kNoSlot) {
        candidates = SlotsWithKey(fields[indexed], false,
                                  static_cast<std::int32_t>(GetInt(first, fields[indexed])));
      }
    }
    // The index settles one field only, so each candidate is still tested against the full list.
    for (std::uint32_t slot : candidates) {
      if (matches(slot)) {
        found = slot;
        break;
      }
    }
  } else {
    for (std::uint32_t slot : FOrder) {
      if (matches(slot)) {
        found = slot;
        break;
      }
    }
  }
  if (found == kNoSlot) return nullptr;
  // Generation in the high 32 bits, slot in the low 32: generation 3 and slot 5 are stored as
  // 0x0000000300000005. One atomic store keeps the pair together, so CurrentRecord cannot read the
  // slot of one row with the generation of another.
  FCursor.store((static_cast<std::uint64_t>(FGens[found]) << 32) | found);
  return Handle(found);
}

// Returns the first matching row without moving the cursor. A filter that compiles to a null
// predicate gives the first row of the table.
std::shared_ptr<IZEBRecord> TTable::LocateByFilter(const std::string& filter) const {
  auto predicate = CompileFilter(filter);
  if (const TSlotFilter* fast = predicate ? SlotFilterOf(predicate) : nullptr) {
    std::vector<std::uint32_t> candidates;
    bool narrowed = fast->Candidates(*this, candidates);
    // Exact means the candidates already satisfy the whole filter, so testing them again is
    // skipped. It counts only if narrowing took place; otherwise all rows are walked and tested.
    bool exact = narrowed && fast->Exact();
    for (std::uint32_t slot : narrowed ? candidates : FOrder) {
      if (exact || fast->Test(*this, slot)) return Handle(slot);
    }
    return nullptr;
  }
  for (std::uint32_t slot : FOrder) {
    auto record = Handle(slot);
    if (!predicate || predicate(*record)) return record;
  }
  return nullptr;
}

std::shared_ptr<IZEBRecord> TTable::CurrentRecord() const {
  std::uint64_t cursor = FCursor.load();
  std::uint32_t slot = static_cast<std::uint32_t>(cursor);
  std::uint32_t gen = static_cast<std::uint32_t>(cursor >> 32);
  // The cursor is not reset here when its row goes away. A dead slot, a reused one or a detached
  // row is recognised at this point and reported as no current record.
  if (slot == kNoSlot || !SlotAlive(slot, gen) || SlotDetached(slot)) return nullptr;
  return Handle(slot);
}

std::shared_ptr<IZEBRecordList> TTable::Select(const std::string& filter) const {
  auto predicate = CompileFilter(filter);
  if (!predicate) return Select([](IZEBRecord&) { return true; });
  if (const TSlotFilter* fast = SlotFilterOf(predicate)) {
    // Compiled filters test slots: only matching rows get a record handle.
    std::vector<std::uint32_t> candidates;
    bool narrowed = fast->Candidates(*this, candidates);
    bool exact = narrowed && fast->Exact();
    std::vector<std::shared_ptr<IZEBRecord>> items;
    // Only exact candidates tell the size of the result in advance; otherwise their number is just
    // an upper limit.
    if (exact) items.reserve(candidates.size());
    auto self = std::const_pointer_cast<TTable>(shared_from_this());
    for (std::uint32_t slot : narrowed ? candidates : FOrder) {
      if (exact || fast->Test(*this, slot)) {
        items.push_back(std::allocate_shared<TRecord>(TRecordAllocator<TRecord>(), self, slot,
                                                      FGens[slot], false));
      }
    }
    return std::make_shared<TZEBRecordList>(std::move(items));
  }
  return Select(predicate);
}

// The general path: the predicate takes a record, so a handle is made for each row, even those
// that are then rejected. An empty predicate selects all rows.
std::shared_ptr<IZEBRecordList> TTable::Select(const TZEBRecordPredicate& predicate) const {
  std::vector<std::shared_ptr<IZEBRecord>> items;
  for (std::uint32_t slot : FOrder) {
    auto record = Handle(slot);
    if (!predicate || predicate(*record)) items.push_back(std::move(record));
  }
  return std::make_shared<TZEBRecordList>(std::move(items));
}

// Filter, extra condition and order are set before Fill so that the first fill already respects
// them, and the view is registered with the table only once it is filled.
std::shared_ptr<IZEBView> TTable::View(const std::string& filter, TZEBRecordPredicate accept,
                                       std::string_view orderFields) {
  TZEBRecordPredicate compiled;
  try {
    compiled = CompileFilter(filter);
  } catch (const EZEBException&) {
    // A filter that cannot be compiled gives a null view, so callers must check the result; Select
    // lets the same exception through.
    return nullptr;
  }
  auto view = std::make_shared<TView>(shared_from_this(), false);
  view->SetFilterRaw(filter, std::move(compiled));
  if (accept) view->AddCondition(std::move(accept));
  if (!orderFields.empty()) view->SortBy(orderFields);
  view->Fill();
  AddView(view);
  return view;
}

// Built like View, but with the flag passed to TView set to true and no sort order.
std::shared_ptr<IZEBView> TTable::StaticView(const std::string& filter,
                                             TZEBRecordPredicate accept) {
  TZEBRecordPredicate compiled;
  try {
    compiled = CompileFilter(filter);
  } catch (const EZEBException&) {
    return nullptr;
  }
  auto view = std::make_shared<TView>(shared_from_this(), true);
  view->SetFilterRaw(filter, std::move(compiled));
  if (accept) view->AddCondition(std::move(accept));
  view->Fill();
  AddView(view);
  return view;
}

// Sorts handles, since the comparison takes records, and writes FOrder only afterwards, so a
// comparison that throws leaves the order untouched. The sort is stable: rows that compare equal
// keep their relative order.
void TTable::Sort(TZEBRecordCompare compare) {
  CheckDataWrite(*this);
  if (!compare) return;
  std::vector<std::int32_t> before = OrderIds();
  std::vector<std::shared_ptr<TRecord>> handles;
  handles.reserve(FOrder.size());
  for (std::uint32_t slot : FOrder) handles.push_back(Handle(slot));
  std::stable_sort(handles.begin(), handles.end(),
                   [&](const std::shared_ptr<TRecord>& a, const std::shared_ptr<TRecord>& b) {
                     return compare(*a, *b) < 0;
                   });
  for (std::size_t i = 0; i < handles.size(); ++i) FOrder[i] = handles[i]->RawSlot();
  // FOrder has been rewritten, so the row positions derived from it, which IndexOf reads, must be
  // brought into line before anyone is notified.
  RenumberFrom(0);
  std::vector<std::int32_t> after = OrderIds();
  // An unchanged order leaves no journal entry and sends no notification.
  if (after == before) return;
  if (TModel* model = CaptureModel()) {
    model->Record(std::make_unique<TReorderOp>(Address(), std::move(before), std::move(after)));
  }
  NotifyReordered();
}

// Turns a list such as "Name desc;Age" into a comparison by Name descending, then Age ascending.
// Unknown fields raise here, before any sorting starts. The keys hold field numbers of this table,
// so the records compared must share its field layout.
TZEBRecordCompare MakeFieldCompare(const TTable& table, std::string_view fieldNames) {
  struct TKey {
    int Field;
    bool Descending;
  };
  std::vector<TKey> keys;
  for (auto& part : SplitNames(fieldNames)) {
    std::string name = part;
    bool descending = false;
    auto blank = name.find(' ');
    if (blank != std::string::npos) {
      // Any word other than desc after the name leaves the field ascending.
      descending = SameName(base::Trim(name.substr(blank + 1)), "desc");
      name = base::Trim(name.substr(0, blank));
    }
    // The pseudo-field @Tag has no column; it is carried as field -1 and compares the records'
    // tags.
    int field = SameName(name, "@Tag") ? -1 : table.SchemaImpl().IndexOf(name);
    if (field < 0 && !SameName(name, "@Tag")) RaiseNoField(name);
    keys.push_back({field, descending});
  }
  return [keys](IZEBRecord& a, IZEBRecord& b) {
    for (const TKey& key : keys) {
      int c = key.Field < 0 ? (a.Tag() < b.Tag()   ? -1
                               : a.Tag() > b.Tag() ? 1
                                                   : 0)
                            : a.GetValue(key.Field).Compare(b.GetValue(key.Field));
      if (c != 0) return key.Descending ? -c : c;
    }
    return 0;
  };
}

void TTable::SortBy(std::string_view fieldNames) {
  Sort(MakeFieldCompare(*this, fieldNames));
}

// Appends a copy of each source row, matching fields by name. Fields marked NoCopy and target key
// columns are left out; the id is handled separately below. With a model, the whole copy is one
// atomic group that is cancelled if anything throws.
void TTable::CopyRecordsFrom(const IZEBTable& source) {
  CheckDataWrite(*this);
  // A reference cast, so a source of another implementation throws std::bad_cast before any row is
  // added.
  auto& from = dynamic_cast<const TTable&>(source);
  std::vector<std::pair<int, int>> map;
  for (int f = 0; f < from.FSchema->Count(); ++f) {
    const TFieldSchema& field = from.FSchema->FieldAt(f);
    if (field.Props().NoCopy) continue;
    int target = FSchema->IndexOf(field.Name());
    if (target >= 0 && FColumns[target].Store() != TStore::Key) map.emplace_back(f, target);
  }
  // Taken as a copy because the source may be this same table, whose FOrder grows with each Append
  // while the loop runs.
  std::vector<std::uint32_t> rows = from.FOrder;
  TModel* model = ModelImpl();
  if (model) model->BeginAtomic();
  try {
    for (std::uint32_t slot : rows) {
      auto record = NewRecord();
      auto* rec = static_cast<TRecord*>(record.get());
      for (auto [f, target] : map) {
        try {
          StoreCell(rec->RawSlot(), target, from.CellImage(slot, f));
        } catch (const TValueError&) {
          // A value the target column cannot take leaves that cell cleared and the copy goes on;
          // other exceptions end it.
          FColumns[target].ClearSlot(rec->RawSlot());
        }
      }
      std::int32_t id = from.FIds[slot];
      // The source id is kept when it is free here. If id 7 is already taken, the row keeps what
      // NewRecord gave it. This has to happen before Append.
      if (id != -1 && FIdIndex.Find(id) == kNoSlot) FIds[rec->RawSlot()] = id;
      Append(record, -1);
    }
  } catch (...) {
    if (model) model->CancelAtomic();
    throw;
  }
  if (model) model->EndAtomic();
}

// ---- index files
// ----------------------------------------------------------------------------------

namespace {

// A thin view of one key or foreign key field. It holds only the table and the field number and
// asks the table on each call, so answers follow later changes to the rows.
class TIndexFile : public IZEBIndexFile {
 public:
  TIndexFile(std::shared_ptr<TTable> table, int field) : FTable(std::move(table)), FField(field) {}
  const std::string& FieldName() const override {
    return FTable->SchemaImpl().FieldAt(FField).Name();
  }
  std::shared_ptr<IZEBRecordList> RecordsWithKey(const base::Variant& key) const override {
    std::vector<std::shared_ptr<IZEBRecord>> items;
    for (std::uint32_t slot : Slots(key)) items.push_back(FTable->Handle(slot));
    return std::make_shared<TZEBRecordList>(std::move(items));
  }
  int CountWithKey(const base::Variant& key) const override {
    return static_cast<int>(Slots(key).size());
  }
  // Goes from a key value to the record it identifies: in the referenced table for a foreign key,
  // otherwise in this table. A null key, an unresolved reference or a value that is not an integer
  // gives null.
  std::shared_ptr<IZEBRecord> RecordReferredBy(const base::Variant& key) const override {
    if (key.IsNullOrEmpty()) return nullptr;
    const TFieldSchema& field = FTable->SchemaImpl().FieldAt(FField);
    std::shared_ptr<TTable> target = FTable;
    if (field.IsForeignKey()) target = FTable->SchemaImpl().ResolveRef(field, *FTable);
    if (!target) return nullptr;
    std::int32_t id;
    try {
      id = key.AsInteger();
    } catch (const base::Exception&) {
      return nullptr;
    }
    return target->ByID(id);
  }
  // Looks for the number itself, so 0 means key 0 and rows with a null key are not found this way.
  std::shared_ptr<IZEBRecord> FirstWithKey(std::int32_t key) const override {
    const std::uint32_t slot = FTable->FirstSlotWithKey(FField, false, key);
    return slot == kNoSlot ? nullptr : FTable->Handle(slot);
  }

 private:
  // Shared by RecordsWithKey and CountWithKey so that they agree. A null key asks for the rows
  // whose key is null, while a value that cannot be an integer matches no rows.
  std::vector<std::uint32_t> Slots(const base::Variant& key) const {
    if (key.IsNullOrEmpty()) return FTable->SlotsWithKey(FField, true, 0);
    std::int32_t id;
    try {
      id = key.AsInteger();
    } catch (const base::Exception&) {
      return {};
    }
    return FTable->SlotsWithKey(FField, false, id);
  }

  std::shared_ptr<TTable> FTable;
  int FField;
};

}  // namespace

int TTable::IndexFileCount() const {
  int count = 0;
  // Each condition adds 0 or 1, so a field that is both key and foreign key counts once.
  for (auto& field : FSchema->FieldList()) count += field->IsKey() || field->IsForeignKey();
  return count;
}

// Index files are numbered over key and foreign key fields in schema order. With ID (key), Name
// and DeptID (foreign key), DeptID is number 1 although it is field 2. IndexFileCount and
// IndexFileOf use the same test, and the three must change together. A negative or too large
// number falls through to RaiseIndex.
std::shared_ptr<IZEBIndexFile> TTable::IndexFile(int number) const {
  int n = 0;
  const auto& fields = FSchema->FieldList();
  for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
    if (!(fields[f]->IsKey() || fields[f]->IsForeignKey())) continue;
    if (n++ == number) {
      return std::make_shared<TIndexFile>(std::const_pointer_cast<TTable>(shared_from_this()), f);
    }
  }
  RaiseIndex(number);
}

int TTable::IndexFileOf(std::string_view fieldName) const {
  int n = 0;
  for (auto& field : FSchema->FieldList()) {
    if (!(field->IsKey() || field->IsForeignKey())) continue;
    if (SameName(field->Name(), fieldName)) return n;
    ++n;
  }
  return -1;
}

// ---- property tables
// ------------------------------------------------------------------------------

std::shared_ptr<IZEBRecord> TTable::PropRecord() const {
  // A property table keeps its values in the first row, with one property per field. It is null
  // while the table is empty.
  return FOrder.empty() ? nullptr : Handle(FOrder.front());
}

// Reading never creates the row; an empty table reads as empty text, and as false in ReadBoolean.
std::string TTable::ReadText(std::string_view name) const {
  auto record = PropRecord();
  return record ? record->GetAsString(name) : std::string();
}

void TTable::WriteText(std::string_view name, std::string_view value) {
  auto record = PropRecord();
  // The first write to an empty table creates the row that later reads and writes share.
  if (!record) record = Append(NewRecord(), -1);
  record->SetAsString(name, value);
}

bool TTable::ReadBoolean(std::string_view name) const {
  auto record = PropRecord();
  return record ? record->GetAsBoolean(name) : false;
}

void TTable::WriteBoolean(std::string_view name, bool value) {
  auto record = PropRecord();
  // Creates the row on demand, as in WriteText, so either kind of property may be written first.
  if (!record) record = Append(NewRecord(), -1);
  record->SetAsBoolean(name, value);
}

}  // namespace zeb::detail
