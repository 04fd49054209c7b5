// Table storage: slots, columns, indexes, reads, writes, deletes and the raw changes that
// commands apply.

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/date_time.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/impl/core.h"
#include "engine/impl/file_hooks.h"
#include "engine/impl/journal.h"
#include "engine/impl/record_blocks.h"
#include "engine/impl/view_impl.h"
#include "engine/impl/xir_table.h"

namespace zeb::detail {

namespace {

// Stores a table's rows in slots: parallel arrays hold a slot's ID, generation, position and
// flags, and the field columns are indexed by the same slot. FOrder lists the stored slots in
// table order with FPos as its inverse, while FIdIndex and FKeyIndexes find rows by ID and by
// foreign key; a change to rows or keys has to keep them in step. Ordinary writes check, store,
// record the change in the model and then notify views, watchers and subscribers. The Raw methods
// apply a change by ID without recording it. Value conversions report failure as TValueError.
[[noreturn]] void Mismatch() {
  throw TValueError{"数据类型不匹配", 17};
}

bool ParseInt(std::string_view text, std::int64_t& value) {
  std::string trimmed = base::Trim(text);
  // The integer form is tried first because a double cannot hold every 64-bit integer:
  // 9007199254740993 would come back with another last digit. Text such as "2.5" takes the second
  // way and rounds to 2, "3.5" to 4.
  if (base::TryStrToInt64(trimmed, value)) return true;
  double d;
  if (base::TryStrToFloat(trimmed, d) && std::isfinite(d) && std::fabs(d) < 9.2e18) {
    value = static_cast<std::int64_t>(std::nearbyint(d));
    return true;
  }
  return false;
}

std::int64_t RoundCellToInt(double d) {
  // Casting a double outside the 64-bit range is undefined, so the bound lies a little below the
  // largest value, about 9.22e18. NaN and infinity are refused by the same line.
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) throw TValueError{"浮点数越界", 15};
  return static_cast<std::int64_t>(std::nearbyint(d));  // half to even, as the runtime rounds
}

// Bounds are inclusive: 255 fits U8 and 256 throws. A key has the 32-bit range because row IDs are
// 32-bit.
void CheckRange(TStore store, std::int64_t value) {
  std::int64_t lo = 0, hi = 0;
  switch (store) {
    case TStore::I8:
      lo = -128, hi = 127;
      break;
    case TStore::U8:
      lo = 0, hi = 255;
      break;
    case TStore::I16:
      lo = -32768, hi = 32767;
      break;
    case TStore::U16:
      lo = 0, hi = 65535;
      break;
    case TStore::I32:
    case TStore::Key:
      lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
      break;
    // Stores without a narrower integer range pass unchecked.
    default:
      return;
  }
  if (value < lo || value > hi) {
    throw TValueError{base::Format("数值[%d]超出范围[%d, %d]", {value, lo, hi}), -1};
  }
}

// Null is a mismatch here, so callers deal with null before they convert. Doubles and dates are
// rounded, and text goes through ParseInt, so "12.4" gives 12.
std::int64_t VariantToInt(const base::Variant& v) {
  switch (v.Type()) {
    case base::VarType::Boolean:
      return v.AsBoolean() ? 1 : 0;
    case base::VarType::Int32:
    case base::VarType::Int64:
      return v.AsInt64();
    case base::VarType::Double:
    case base::VarType::DateTime:
      return RoundCellToInt(v.AsDouble());
    case base::VarType::String: {
      std::int64_t value;
      if (!ParseInt(v.AsString(), value)) Mismatch();
      return value;
    }
    default:
      Mismatch();
  }
}

double VariantToDouble(const base::Variant& v, bool dateTime) {
  switch (v.Type()) {
    case base::VarType::Boolean:
    case base::VarType::Int32:
    case base::VarType::Int64:
    case base::VarType::Double:
    case base::VarType::DateTime:
      return v.AsDouble();
    case base::VarType::String: {
      std::string text = base::Trim(v.AsString());
      double d;
      if (base::TryStrToFloat(text, d)) return d;
      // Tried only after the number form, so numeric text in a date field is taken as the stored
      // double itself.
      if (dateTime && base::TryStrToDateTime(text, d)) return d;
      Mismatch();
    }
    default:
      Mismatch();
  }
}

bool VariantToBool(const base::Variant& v) {
  if (v.Type() == base::VarType::String) {
    std::string text = base::Trim(v.AsString());
    if (SameName(text, "True")) return true;
    if (SameName(text, "False")) return false;
    double d;
    // Any non-zero number counts as true without rounding first, so "0.3" is true.
    if (base::TryStrToFloat(text, d)) return d != 0;
    Mismatch();
  }
  try {
    return v.AsBoolean();
  } catch (const base::EVariantError&) {
    // Turns the variant's own error into TValueError, the one type the callers in this code catch
    // for a bad value.
    Mismatch();
  }
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

TTable::TTable(std::shared_ptr<TTableSchema> schema, std::shared_ptr<TModelAnchor> anchor,
               bool temporary)
    : FSchema(std::move(schema)), FAnchor(std::move(anchor)), FTemporary(temporary) {}

TTable::~TTable() = default;

std::shared_ptr<TTable> TTable::Create(std::shared_ptr<TTableSchema> schema,
                                       std::shared_ptr<TModelAnchor> anchor, bool temporary) {
  // The table must be owned by a shared pointer before it can be bound to its schema, which is why
  // this is a factory and not part of the constructor.
  auto table = std::make_shared<TTable>(schema, std::move(anchor), temporary);
  // A nested field's schema serves the nested tables of many rows, so it is not bound to one of
  // them.
  if (!schema->ParentField()) schema->BindTable(table);
  for (auto& field : schema->FieldList()) {
    // Columns and schema fields share their index; the code here uses one number for both.
    table->FColumns.emplace_back(field->Store(), field->Kind() == TZEBFieldKind::fkExpr);
  }
  table->RebuildIndexes();
  return table;
}

std::shared_ptr<IZEBDatabase> TTable::Database() const {
  return FDatabase ? FDatabase->shared_from_this() : nullptr;
}

std::shared_ptr<IZEBModel> TTable::Model() const {
  TModel* model = ModelImpl();
  return model ? model->shared_from_this() : nullptr;
}

std::shared_ptr<IZEBRecord> TTable::OwnerRecord() const {
  auto owner = FOwner.lock();
  // The generation tells whether the owning slot still holds the same row. Once that row is
  // released the slot may be reused, and the nested table then reports no owner.
  if (!owner || !owner->SlotAlive(FOwnerSlot, FOwnerGen)) return nullptr;
  return owner->Handle(FOwnerSlot);
}

// Ties a nested table to one row and field of its owner. FDatabase is cleared, so a nested table
// finds its place through the owner, as Address and CaptureModel do.
void TTable::SetNestedOwner(const std::shared_ptr<TTable>& owner, std::uint32_t slot, int field) {
  FOwner = owner;
  FOwnerSlot = slot;
  FOwnerGen = owner->Gen(slot);
  FOwnerField = field;
  FDatabase = nullptr;
}

void TTable::SetName(const std::string& name) {
  FSchema->SetName(name);
}

void TTable::SetState(TZEBState state) {
  bool entering = state == TZEBState::Ready && FState != TZEBState::Ready;
  // Checked before the state changes, so a dangling reference or a repeated ID throws with the
  // table still in its former state. Computing follows once the state is Ready.
  if (entering) CheckReferences();
  SetStateRaw(state);
  if (entering) ComputeOnReady();
}

// Sets the state here and in the nested tables at any depth, without the checks and computing of
// SetState. Calculation plans are dropped only on a real change.
void TTable::SetStateRaw(TZEBState state) {
  if (state != FState) xir::DropCalcPlans(*this);
  FState = state;
  for (int f = 0; f < static_cast<int>(FColumns.size()); ++f) {
    if (FColumns[f].Store() == TStore::Nested) {
      ForEachNested(f, [state](TTable& nested) { nested.SetStateRaw(state); });
    }
  }
}

// Climbs from a nested table to its top table, adding one hop per level. For the field Items of
// row 7 in table Orders the result is the database, Orders and the hop (7, Items). IDs and names
// are used because slots are reused and field positions shift.
TTableAddress TTable::Address() const {
  if (auto owner = FOwner.lock()) {
    TTableAddress address = owner->Address();
    address.Hops.emplace_back(owner->IdOf(FOwnerSlot),
                              owner->SchemaImpl().FieldAt(FOwnerField).Name());
    return address;
  }
  TTableAddress address;
  if (FDatabase) address.Database = FDatabase->Name();
  address.Table = Name();
  return address;
}

// Gives the model when a change to this table has to be recorded, and null otherwise. Callers use
// it both as the test and as the target of Record.
TModel* TTable::CaptureModel() const noexcept {
  TModel* model = ModelImpl();
  if (!model || FTemporary) return nullptr;
  if (auto owner = FOwner.lock()) {
    // Rows nested in a record not yet stored travel with that record's insert.
    if (!owner->SlotAlive(FOwnerSlot, FOwnerGen) || owner->SlotDetached(FOwnerSlot)) {
      return nullptr;
    }
    // The owner decides for its nested tables, level by level up to the table that belongs to a
    // database.
    return owner->CaptureModel() ? model : nullptr;
  }
  if (!FDatabase) return nullptr;
  return model->Capturing(*this) ? model : nullptr;
}

void CheckDataWrite(const TTable& table) {
  // The gate for ordinary data writes: it raises for a read-only model and in the Design state.
  // The Raw methods do not call it themselves.
  TModel* model = table.ModelImpl();
  // A temporary table is no part of the model's data: a read-only model's reports fill them.
  if (model && model->IsReadOnly() && !table.IsTemporary()) RaiseReadOnly();
  if (table.State() == TZEBState::Design) RaiseNotInDesign();
}

// ---- slots ------------------------------------------------------------------------------------

std::uint32_t TTable::AllocSlot(bool defaults) {
  std::uint32_t slot;
  if (!FFree.empty()) {
    // Reuses the slot released last. Its generation is left as ReleaseSlot raised it, so handles
    // to the former row stay invalid.
    slot = FFree.back();
    FFree.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(FIds.size());
    // kNoSlot means "no row" throughout, so it cannot be given out as a slot.
    if (slot == kNoSlot) throw EZEBTableException("表的记录数超出上限", -1);
    std::size_t count = slot + 1;
    FIds.push_back(-1);
    FGens.push_back(0);
    FPos.push_back(-1);
    FRowFlags.push_back(0);
    // The columns grow together with the row arrays; a slot number must be valid in all of them.
    for (auto& column : FColumns) column.Resize(count);
  }
  FRowFlags[slot] = kRowLive;
  FIds[slot] = -1;
  FPos[slot] = -1;
  // Comes last, since defaults write into the columns and nested tables note the slot's
  // generation. The caller still has to set the ID and enter the slot in the order and indexes.
  if (defaults) InitSlotDefaults(slot);
  return slot;
}

// Answers whether InitSlotDefaults would have anything to do. The two conditions must stay the
// same as the ones used there.
bool TTable::HasSlotDefaults() const {
  const auto& fields = FSchema->FieldList();
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (FColumns[f].Store() == TStore::Nested ||
        (fields[f]->Props().HasDefault && FColumns[f].Store() != TStore::Key))
      return true;
  }
  return false;
}

void TTable::InitSlotDefaults(std::uint32_t slot) {
  const auto& fields = FSchema->FieldList();
  for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
    TColumn& column = FColumns[f];
    const TFieldSchema& field = *fields[f];
    if (column.Store() == TStore::Nested) {
      auto nested = TTable::Create(field.NestedSchemaImpl(), FAnchor, FTemporary);
      nested->SetNestedOwner(std::const_pointer_cast<TTable>(shared_from_this()), slot, f);
      // Set directly: the new nested table is empty, so there is nothing to check or compute.
      nested->FState = FState;
      column.SetNested(slot, std::move(nested));
      column.SetFlags(slot, 0);
    } else if (field.Props().HasDefault && column.Store() != TStore::Key) {
      try {
        StoreVariant(slot, f, base::Variant(field.Props().DefaultText));
      } catch (const TValueError&) {
        // A default text that does not convert leaves the cell cleared and does not stop the new
        // row.
        column.ClearSlot(slot);
      }
    }
  }
}

// Wipes the slot and offers it for reuse. A stored row must already be out of the indexes and the
// order, because IndexRemove and OrderRemove read the ID, values and position erased here.
void TTable::ReleaseSlot(std::uint32_t slot) {
  for (auto& column : FColumns) column.ClearSlot(slot);
  // Handles and nested tables remember the old number and can thereby tell that the row is gone.
  ++FGens[slot];
  FRowFlags[slot] = 0;
  FIds[slot] = -1;
  FPos[slot] = -1;
  if (!FTags.empty()) FTags.erase(slot);
  // Only the pointer is forgotten; the object it points to is not deleted here.
  if (slot < FObjects.size()) FObjects[slot] = nullptr;
  FFree.push_back(slot);
}

void TTable::FreeDetached(std::uint32_t slot, std::uint32_t gen) noexcept {
  // Acts only on a new row that was not stored. A row appended meanwhile, or a slot already
  // reused, fails one of the two tests and is left alone.
  if (SlotAlive(slot, gen) && SlotDetached(slot)) ReleaseSlot(slot);
}

// The handle carries the slot's present generation, so it can be told apart from a later row in
// the same slot. A new handle object is made on each call.
std::shared_ptr<TRecord> TTable::Handle(std::uint32_t slot) const {
  return std::allocate_shared<TRecord>(TRecordAllocator<TRecord>(),
                                       std::const_pointer_cast<TTable>(shared_from_this()), slot,
                                       FGens[slot], false);
}

void TTable::ForEachNested(int field, const std::function<void(TTable&)>& fn) const {
  if (field < 0 || field >= static_cast<int>(FColumns.size())) return;
  const TColumn& column = FColumns[field];
  if (column.Store() != TStore::Nested) return;
  // Walks the slots and not FOrder, so nested tables of records not yet appended are reached too.
  // State changes and field renumbering depend on that.
  for (std::uint32_t slot = 0; slot < FIds.size(); ++slot) {
    if ((FRowFlags[slot] & kRowLive) && column.Nested(slot)) fn(*column.Nested(slot));
  }
}

// ---- order and indexes
// ----------------------------------------------------------------------------

void TTable::OrderInsert(std::uint32_t slot, int index) {
  ++FRowsVersion;
  // A negative index or one at or past the end appends, which needs no renumbering.
  if (index < 0 || index >= static_cast<int>(FOrder.size())) {
    FPos[slot] = static_cast<std::int32_t>(FOrder.size());
    // FSlotOrdered says that slot numbers rise along the table order. Appending the reused slot 1
    // after 0, 2 ends that, and key lookups then sort by position.
    if (!FOrder.empty() && FOrder.back() > slot) FSlotOrdered = false;
    FOrder.push_back(slot);
    return;
  }
  FOrder.insert(FOrder.begin() + index, slot);
  RenumberFrom(index);
}

void TTable::OrderRemove(std::uint32_t slot) {
  ++FRowsVersion;
  int pos = FPos[slot];
  // A position of -1 marks a slot that is not in the order.
  if (pos < 0) return;
  FOrder.erase(FOrder.begin() + pos);
  RenumberFrom(pos);
  FPos[slot] = -1;
}

// Brings FPos back in line with FOrder from the given index on; earlier positions are taken as
// right.
void TTable::RenumberFrom(int index) {
  ++FRowsVersion;
  for (std::size_t i = index; i < FOrder.size(); ++i) {
    FPos[FOrder[i]] = static_cast<std::int32_t>(i);
  }
  if (index == 0) {
    // A pass from the start can turn the flag on again, since it sees the whole order.
    FSlotOrdered = std::is_sorted(FOrder.begin(), FOrder.end());
  } else if (FSlotOrdered) {
    // While the flag is on, only the changed tail and its joint with the row before need checking.
    // Slot 3 put at index 1 of 0, 1, 2 gives 0, 3, 1, 2 and turns it off. Once off it stays off
    // here, because the disorder may lie before the index.
    FSlotOrdered = std::is_sorted(FOrder.begin() + index - 1, FOrder.end());
  }
}

void TTable::IndexAdd(std::uint32_t slot) {
  // A row marked as repeating an ID is kept out of the ID index, so a lookup goes on finding the
  // row that held the ID first.
  if (FIds[slot] != -1 && !IsRepeatedId(slot)) FIdIndex.Set(FIds[slot], slot);
  for (std::size_t f = 0; f < FKeyIndexes.size(); ++f) {
    if (!FKeyIndexes[f]) continue;
    const TColumn& column = FColumns[f];
    FKeyIndexes[f]->Add(slot, column.IsNull(slot), static_cast<std::int32_t>(column.GetInt(slot)));
  }
}

void TTable::EndRepeat(std::uint32_t slot) noexcept {
  // The mark and the count change together; ReleaseId and CheckRepeatedIds rely on a zero count to
  // skip their scans.
  FRowFlags[slot] &= static_cast<std::uint8_t>(~kRowRepeatedId);
  --FRepeatedIds;
}

// Gives up a row's claim on its ID and must run before FIds changes. If rows A, B and C share ID 5
// and A is the one found, releasing A makes B the one found and leaves C marked. Releasing B only
// clears its own mark.
void TTable::ReleaseId(std::uint32_t slot) {
  const std::int32_t id = FIds[slot];
  if (id == -1) return;
  if (IsRepeatedId(slot)) {
    EndRepeat(slot);
    return;
  }
  FIdIndex.Erase(id);
  if (FRepeatedIds == 0) return;
  // The next row of the same ID (in table order) becomes the one the ID finds.
  for (std::uint32_t other : FOrder)
    if (other != slot && IsRepeatedId(other) && FIds[other] == id) {
      EndRepeat(other);
      FIdIndex.Set(id, other);
      return;
    }
}

// Reports the first marked row in table order. A load may keep such rows, and this check, called
// from CheckReferences, stops the table from becoming Ready with them.
void TTable::CheckRepeatedIds() const {
  if (FRepeatedIds == 0) return;
  for (std::uint32_t slot : FOrder)
    if (IsRepeatedId(slot)) {
      std::string key = FSchema->PrimaryKeyName();
      if (key.empty()) key = "ID";
      throw EZEBException(
          base::Format("表[%s]中字段[%s]数据不唯一：记录ID[%d]重复", {Name(), key, FIds[slot]}),
          -1);
    }
}

// Must run while the row still has its ID and values, because a key entry is removed by the value
// it was added under.
void TTable::IndexRemove(std::uint32_t slot) {
  ReleaseId(slot);
  for (std::size_t f = 0; f < FKeyIndexes.size(); ++f) {
    if (!FKeyIndexes[f]) continue;
    const TColumn& column = FColumns[f];
    FKeyIndexes[f]->Remove(slot, column.IsNull(slot),
                           static_cast<std::int32_t>(column.GetInt(slot)));
  }
}

void TTable::RebuildIndexes() {
  ++FRowsVersion;
  FIdIndex.Clear();
  FIdIndex.Reserve(FOrder.size());
  // The marks on the rows are kept through a rebuild, and the count is taken again from them
  // before IndexAdd reads the marks.
  FRepeatedIds = static_cast<std::size_t>(std::count_if(
      FOrder.begin(), FOrder.end(), [this](std::uint32_t slot) { return IsRepeatedId(slot); }));
  FKeyIndexes.clear();
  // Sized like the columns so that one field number serves both; an empty entry means the field
  // has no key index.
  FKeyIndexes.resize(FColumns.size());
  const auto& fields = FSchema->FieldList();
  for (std::size_t f = 0; f < fields.size() && f < FColumns.size(); ++f) {
    if (fields[f]->IsForeignKey()) FKeyIndexes[f] = std::make_unique<TIntMultiIndex>();
  }
  for (std::uint32_t slot : FOrder) IndexAdd(slot);
}

// Returns the matching slots in table order whichever way they are found, and callers such as
// FirstSlotWithKey take the front one. A key column has at most one match, through the ID index,
// and no match for null.
std::vector<std::uint32_t> TTable::SlotsWithKey(int field, bool isNull, std::int32_t key) const {
  std::vector<std::uint32_t> slots;
  if (FColumns[field].Store() == TStore::Key) {
    if (!isNull) {
      std::uint32_t slot = FIdIndex.Find(key);
      if (slot != kNoSlot) slots.push_back(slot);
    }
    return slots;
  }
  if (HasKeyIndex(field)) {
    const TIntMultiIndex& index = *FKeyIndexes[field];
    for (std::uint32_t s = isNull ? index.FirstNull() : index.First(key); s != kNoSlot;
         s = index.Next(s)) {
      slots.push_back(s);
    }
    // A chain runs newest first. While slot order is table order, slots sort without
    // reading positions; for rows appended in order the chain is just reversed.
    if (FSlotOrdered) {
      if (std::is_sorted(slots.begin(), slots.end(), std::greater<>())) {
        std::reverse(slots.begin(), slots.end());
      } else {
        std::sort(slots.begin(), slots.end());
      }
      return slots;
    }
    // Slot numbers say nothing about position here, so the rows are sorted by FPos.
    std::sort(slots.begin(), slots.end(),
              [this](std::uint32_t a, std::uint32_t b) { return FPos[a] < FPos[b]; });
    return slots;
  }
  const TColumn& column = FColumns[field];
  // Without an index the table is scanned in its own order, so no sort is needed.
  for (std::uint32_t slot : FOrder) {
    bool null = column.IsNull(slot);
    if (isNull ? null : (!null && column.GetInt(slot) == key)) slots.push_back(slot);
  }
  return slots;
}

// Gives the same row as the front of SlotsWithKey, but for an indexed field it walks the chain
// once and builds no list.
std::uint32_t TTable::FirstSlotWithKey(int field, bool isNull, std::int32_t key) const {
  if (FColumns[field].Store() == TStore::Key || !HasKeyIndex(field)) {
    const auto slots = SlotsWithKey(field, isNull, key);
    return slots.empty() ? kNoSlot : slots.front();
  }
  const TIntMultiIndex& index = *FKeyIndexes[field];
  std::uint32_t first = kNoSlot;
  for (std::uint32_t s = isNull ? index.FirstNull() : index.First(key); s != kNoSlot;
       s = index.Next(s)) {
    if (first == kNoSlot || (FSlotOrdered ? s < first : FPos[s] < FPos[first])) first = s;
  }
  return first;
}

// ---- reads ------------------------------------------------------------------------------------

std::uint8_t TTable::CellFlags(std::uint32_t slot, int field) const {
  const TColumn& column = FColumns[field];
  // The key's value lives in FIds, not in its column, with -1 standing for null. A nested field is
  // not null even when its table is empty, and a field without a store reads as null.
  if (column.Store() == TStore::Key) return FIds[slot] == -1 ? kFieldFlagNull : 0;
  if (column.Store() == TStore::Nested) return 0;
  if (column.Store() == TStore::None) return column.Flags(slot) | kFieldFlagNull;
  return column.Flags(slot);
}

bool TTable::CellIsNull(std::uint32_t slot, int field) const {
  return (CellFlags(slot, field) & kNullishFlags) != 0;
}

std::int64_t TTable::GetInt(std::uint32_t slot, int field) const {
  const TColumn& column = FColumns[field];
  switch (column.Store()) {
    case TStore::Key:
      return FIds[slot] == -1 ? 0 : FIds[slot];
    case TStore::None:
    case TStore::Nested:
      return 0;
    default:
      break;
  }
  // Null reads as 0, so a caller that must tell null from 0 asks CellIsNull first.
  if (column.IsNull(slot)) return 0;
  switch (column.Store()) {
    case TStore::F64:
      return RoundCellToInt(column.GetDouble(slot));
    case TStore::Str: {
      std::int64_t value;
      // Text that is not a number throws TValueError, so reading a text field as an integer can
      // fail.
      if (!ParseInt(column.GetStr(slot), value)) Mismatch();
      return value;
    }
    default:
      return column.GetInt(slot);
  }
}

double TTable::GetDouble(std::uint32_t slot, int field) const {
  const TColumn& column = FColumns[field];
  switch (column.Store()) {
    case TStore::Key:
      return FIds[slot] == -1 ? 0 : FIds[slot];
    case TStore::None:
    case TStore::Nested:
      return 0;
    default:
      break;
  }
  if (column.IsNull(slot)) return 0;
  switch (column.Store()) {
    case TStore::F64:
      return column.GetDouble(slot);
    case TStore::Str:
      // Text may be a number or, unlike in GetInt, a date and time.
      return VariantToDouble(base::Variant(column.GetStr(slot)), true);
    default:
      return static_cast<double>(column.GetInt(slot));
  }
}

bool TTable::GetBool(std::uint32_t slot, int field) const {
  const TColumn& column = FColumns[field];
  if (column.Store() == TStore::Str) {
    if (column.IsNull(slot)) return false;
    return VariantToBool(base::Variant(column.GetStr(slot)));
  }
  // Tests the double itself: 0.3 is true, while the rounding in GetInt would give 0.
  if (column.Store() == TStore::F64) return GetDouble(slot, field) != 0;
  return GetInt(slot, field) != 0;
}

std::string TTable::GetString(std::uint32_t slot, int field) const {
  const TColumn& column = FColumns[field];
  switch (column.Store()) {
    case TStore::Key:
      return FIds[slot] == -1 ? std::string() : base::IntToStr(FIds[slot]);
    case TStore::None:
    case TStore::Nested:
      return {};
    default:
      break;
  }
  if (column.IsNull(slot)) return {};
  switch (column.Store()) {
    case TStore::Str:
      return std::string(column.GetStr(slot));
    case TStore::Bool:
      // VariantToBool reads these same words back.
      return column.GetInt(slot) ? "True" : "False";
    case TStore::F64:
      // Dates and plain numbers share the F64 store, so the field's data type decides the format.
      if (FSchema->FieldAt(field).DataType() == TZEBDataType::dtDateTime) {
        return base::DateTimeToStr(column.GetDouble(slot));
      }
      return base::FloatToStr(column.GetDouble(slot));
    default:
      return base::IntToStr(column.GetInt(slot));
  }
}

base::Variant TTable::GetValue(std::uint32_t slot, int field) const {
  const TColumn& column = FColumns[field];
  if (CellIsNull(slot, field)) return base::Variant::Null();
  switch (column.Store()) {
    case TStore::Key:
      return base::Variant(FIds[slot]);
    case TStore::Bool:
      return base::Variant(column.GetInt(slot) != 0);
    case TStore::I8:
    case TStore::U8:
    case TStore::I16:
    case TStore::U16:
    case TStore::I32:
      // The narrow integers come out as 32-bit variants; an I64 cell keeps its 64 bits.
      return base::Variant(static_cast<std::int32_t>(column.GetInt(slot)));
    case TStore::I64:
      return base::Variant(column.GetInt(slot));
    case TStore::F64:
      if (FSchema->FieldAt(field).DataType() == TZEBDataType::dtDateTime) {
        return base::Variant::FromDateTime(column.GetDouble(slot));
      }
      return base::Variant(column.GetDouble(slot));
    case TStore::Str:
      if (FSchema->FieldAt(field).DataType() == TZEBDataType::dtBlob) {
        return base::Variant::FromBytes(std::string(column.GetStr(slot)));
      }
      return base::Variant(std::string(column.GetStr(slot)));
    default:
      return base::Variant::Null();
  }
}

std::string TTable::GetExpr(std::uint32_t slot, int field) const {
  return std::string(FColumns[field].GetExpr(slot));
}

std::string TTable::GetDisplayText(std::uint32_t slot, int field) const {
  const TFieldSchema& schema = FSchema->FieldAt(field);
  if (CellIsNull(slot, field)) return {};
  if (schema.Kind() == TZEBFieldKind::fkEnum && FColumns[field].Store() != TStore::Str) {
    auto names = schema.EnumNames();
    std::int64_t index = GetInt(slot, field);
    // An index outside the list of names is not an error: the number's own text is shown.
    if (index >= 0 && index < static_cast<std::int64_t>(names.size())) return names[index];
  }
  std::string text = GetString(slot, field);
  if (schema.Props().LookupKind == 2) {
    for (auto& [display, stored] : schema.PickItems()) {
      // Finds the display text for a stored one; with no match the stored text is shown.
      // WriteDisplayText looks the pair up the other way round.
      if (stored == text) return display;
    }
  }
  return text;
}

std::shared_ptr<TTable> TTable::NestedOf(std::uint32_t slot, int field) const {
  const TColumn& column = FColumns[field];
  return column.Store() == TStore::Nested ? column.Nested(slot) : nullptr;
}

// Copies a cell completely: flags, value, expression and, for a nested field, its rows at any
// depth. The field is kept by name, so the image still fits after fields have moved.
TCellImage TTable::CellImage(std::uint32_t slot, int field) const {
  TCellImage cell;
  cell.Name = FSchema->FieldAt(field).Name();
  cell.Flags = CellFlags(slot, field);
  if (!(cell.Flags & kNullishFlags)) cell.Value = GetValue(slot, field);
  cell.Expr = GetExpr(slot, field);
  if (auto nested = NestedOf(slot, field)) {
    cell.HasNested = true;
    cell.Flags = 0;
    for (std::uint32_t s : nested->FOrder) cell.Nested.push_back(nested->RowImage(s));
  }
  return cell;
}

TRowImage TTable::RowImage(std::uint32_t slot) const {
  TRowImage image;
  image.Id = FIds[slot];
  image.Cells.reserve(FColumns.size());
  for (int f = 0; f < static_cast<int>(FColumns.size()); ++f) {
    // The key column is left out because the ID travels in the image's Id.
    if (FColumns[f].Store() == TStore::Key) continue;
    image.Cells.push_back(CellImage(slot, f));
  }
  return image;
}

bool TTable::CellEquals(std::uint32_t slot, int field, const base::Variant& value) const {
  bool cellNull = CellIsNull(slot, field);
  // A null or empty value equals only a null cell, so null does not match a stored 0 or empty
  // text.
  if (value.IsNullOrEmpty()) return cellNull;
  if (cellNull) return false;
  const TColumn& column = FColumns[field];
  switch (column.Store()) {
    case TStore::Str: {
      if (value.Type() == base::VarType::Bytes) return column.GetStr(slot) == value.AsBytes();
      return column.GetStr(slot) == base::VarToStr(value);
    }
    case TStore::F64: {
      try {
        return column.GetDouble(slot) ==
               VariantToDouble(value,
                               FSchema->FieldAt(field).DataType() == TZEBDataType::dtDateTime);
      } catch (const TValueError&) {
        // A value that does not convert counts as different, so a comparison does not fail on odd
        // input.
        return false;
      }
    }
    case TStore::None:
    case TStore::Nested:
      return false;
    default: {
      std::int64_t cell = GetInt(slot, field);
      switch (value.Type()) {
        case base::VarType::Double:
        case base::VarType::DateTime:
          // Compared as doubles, so a cell of 2 does not equal 2.4.
          return static_cast<double>(cell) == value.AsDouble();
        case base::VarType::String: {
          if (column.Store() == TStore::Bool) {
            try {
              return (cell != 0) == VariantToBool(value);
            } catch (const TValueError&) {
              return false;
            }
          }
          std::int64_t parsed;
          return ParseInt(value.AsString(), parsed) && parsed == cell;
        }
        case base::VarType::Boolean:
        case base::VarType::Int32:
        case base::VarType::Int64:
          return cell == value.AsInt64();
        default:
          return false;
      }
    }
  }
}

// ---- storing values ---------------------------------------------------------------------------

void TTable::StoreVariant(std::uint32_t slot, int field, const base::Variant& value) {
  // The lowest store: it converts a value and writes the column, with no state check, index
  // update, record or notification, which are left to the callers. Conversion and range checks
  // come before the column is set, so a throw leaves the old cell as it was.
  TColumn& column = FColumns[field];
  const TFieldSchema& schema = FSchema->FieldAt(field);
  bool nullExpr = schema.Kind() == TZEBFieldKind::fkNullExprData;
  std::uint8_t flags = column.Flags(slot) & ~kNullishFlags;
  switch (column.Store()) {
    case TStore::Key: {
      // Only the ID array changes; keeping FIdIndex in step is up to the caller.
      FIds[slot] = value.IsNullOrEmpty() ? -1 : static_cast<std::int32_t>(VariantToInt(value));
      return;
    }
    case TStore::None:
      return;
    case TStore::Nested:
      throw TValueError{"嵌套表字段不能直接赋值", -1};
    default:
      break;
  }
  if (value.IsNullOrEmpty()) {
    // The value is reset along with the flag, so no stale number or text stays behind a null.
    flags |= kFieldFlagNull;
    if (nullExpr) flags |= kFieldFlagDataIsNull;
    if (column.Store() == TStore::Str) {
      column.SetStr(slot, {});
    } else if (column.Store() == TStore::F64) {
      column.SetDouble(slot, 0);
    } else {
      column.SetInt(slot, 0);
    }
    column.SetFlags(slot, flags);
    return;
  }
  if (nullExpr) flags &= ~kFieldFlagDataIsNull;
  switch (column.Store()) {
    case TStore::Str: {
      if (value.Type() == base::VarType::Bytes) {
        column.SetStr(slot, value.AsBytes());
      } else if (value.Type() == base::VarType::Array) {
        Mismatch();
      } else {
        std::string text =
            value.Type() == base::VarType::String ? value.AsString() : base::VarToStr(value);
        if (schema.DataType() == TZEBDataType::dtShortString) {
          try {
            CheckShortText(text);
          } catch (const EZEBException& e) {
            // Rethrown as TValueError so that callers have one kind of value error to handle.
            throw TValueError{e.Message(), e.ErrorNumber()};
          }
        }
        column.SetStr(slot, text);
      }
      break;
    }
    case TStore::F64:
      column.SetDouble(slot, VariantToDouble(value, schema.DataType() == TZEBDataType::dtDateTime));
      break;
    case TStore::Bool:
      column.SetInt(slot, VariantToBool(value) ? 1 : 0);
      break;
    default: {
      std::int64_t number = VariantToInt(value);
      CheckRange(column.Store(), number);
      column.SetInt(slot, number);
      break;
    }
  }
  column.SetFlags(slot, flags);
}

// Puts an image back exactly. An image without nested rows leaves a nested table alone, and the
// key is skipped because the ID is restored separately.
void TTable::StoreCell(std::uint32_t slot, int field, const TCellImage& cell) {
  TColumn& column = FColumns[field];
  switch (column.Store()) {
    case TStore::Key:
      return;
    case TStore::Nested:
      if (cell.HasNested) RestoreNested(slot, field, cell.Nested);
      return;
    default:
      break;
  }
  if (cell.Flags & kNullishFlags) {
    StoreVariant(slot, field, base::Variant::Null());
  } else {
    StoreVariant(slot, field, cell.Value);
  }
  // Set after the value because StoreVariant works out flags of its own; the image's flags then
  // replace them whole.
  column.SetFlags(slot, cell.Flags);
  column.SetExpr(slot, cell.Expr);
}

void TTable::RestoreNested(std::uint32_t slot, int field, const std::vector<TRowImage>& rows) {
  auto nested = NestedOf(slot, field);
  if (!nested) return;
  // Taken from the back, so that removing a row leaves no later row to renumber. The views are
  // told before the row loses its data.
  while (!nested->FOrder.empty()) {
    std::uint32_t s = nested->FOrder.back();
    nested->NotifyDeleting(s);
    nested->IndexRemove(s);
    nested->OrderRemove(s);
    nested->ReleaseSlot(s);
  }
  for (const TRowImage& row : rows) nested->RawInsert(row, -1);
}

// ---- checks -------------------------------------------------------------------------------------

namespace {

std::string DanglingMessage(const TTable& table, const TFieldSchema& field, std::int64_t value,
                            const TTable& master) {
  return base::Format("[%s]表外键字段[%s]的值[%d]在其主表中不存在，主表为[%s]",
                      {table.Name(), field.Name(), value, master.Name()});
}

}  // namespace

void TTable::CheckKeyValue(std::uint32_t slot, int field) const {
  const TFieldSchema& schema = FSchema->FieldAt(field);
  if (!schema.IsForeignKey() || !schema.Props().CheckReferences) return;
  const TColumn& column = FColumns[field];
  // A null key refers to nothing and passes, as does a key whose master table cannot be resolved.
  if (column.IsNull(slot)) return;
  auto master = FSchema->ResolveRef(schema, *this);
  if (!master) return;
  std::int64_t key = column.GetInt(slot);
  if (master->SlotOfId(static_cast<std::int32_t>(key)) != kNoSlot) return;
  std::string message = schema.Props().InvalidValueMessage;
  if (message.empty()) message = DanglingMessage(*this, schema, key, *master);
  // The field's own message is preferred over the standard one. Callers either pass this error on
  // or turn it into one that names the field.
  throw TValueError{message, -1};
}

void TTable::CheckRowKeys(std::uint32_t slot) const {
  for (int f = 0; f < static_cast<int>(FKeyIndexes.size()); ++f) {
    // Only foreign key fields have an entry in FKeyIndexes, so the other fields are skipped
    // without reading their schema.
    if (!FKeyIndexes[f]) continue;
    try {
      CheckKeyValue(slot, f);
    } catch (const TValueError& e) {
      throw EZEBFieldException(e.Message, e.Number, Handle(slot)->Field(f));
    }
  }
}

void TTable::CheckReferences() const {
  // Comes first, before any key is looked up through the ID index.
  CheckRepeatedIds();
  const auto& fields = FSchema->FieldList();
  for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
    const TFieldSchema& schema = *fields[f];
    if (schema.IsForeignKey() && schema.Props().CheckReferences) {
      // Resolved once per field and then used for the whole column. The first dangling value
      // throws.
      auto master = FSchema->ResolveRef(schema, *this);
      if (!master) continue;
      const TColumn& column = FColumns[f];
      for (std::uint32_t slot : FOrder) {
        if (column.IsNull(slot)) continue;
        std::int64_t key = column.GetInt(slot);
        if (master->SlotOfId(static_cast<std::int32_t>(key)) == kNoSlot) {
          throw EZEBException(DanglingMessage(*this, schema, key, *master), -1);
        }
      }
    }
    if (FColumns[f].Store() == TStore::Nested) {
      // Nested rows are checked against their own schema's references, again down to any depth.
      ForEachNested(f, [](TTable& nested) { nested.CheckReferences(); });
    }
  }
}

// ---- writes -----------------------------------------------------------------------------------

void TTable::BeforeFieldWrite(std::uint32_t slot, int field, TCellImage* old) {
  // Takes the row out of the key index while the column still holds the old value.
  // AfterFieldWrite, or the caller's error path, must add it again, or lookups by this key would
  // miss the row.
  if (old) *old = CellImage(slot, field);
  if (HasKeyIndex(field)) {
    const TColumn& column = FColumns[field];
    FKeyIndexes[field]->Remove(slot, column.IsNull(slot),
                               static_cast<std::int32_t>(column.GetInt(slot)));
  }
}

void TTable::AfterFieldWrite(std::uint32_t slot, int field, TCellImage* old) {
  // The new value is indexed first, so that whoever is notified below already finds the row under
  // its new key.
  if (HasKeyIndex(field)) {
    const TColumn& column = FColumns[field];
    FKeyIndexes[field]->Add(slot, column.IsNull(slot),
                            static_cast<std::int32_t>(column.GetInt(slot)));
  }
  // Without an old image nothing is recorded, which is how the Raw methods use it. An unchanged
  // cell is not recorded either, though the notification still goes out.
  if (TModel* model = CaptureModel(); model && old) {
    TCellImage now = CellImage(slot, field);
    if (!(now == *old)) {
      // Copied first because the image is moved in the same call and the order of the arguments'
      // evaluation is not fixed.
      std::string name = now.Name;
      model->Record(std::make_unique<TFieldSetOp>(Address(), FIds[slot], std::move(name), false,
                                                  std::move(*old), std::move(now)));
    }
  }
  NotifyFieldChanged(slot, field);
  // Computed fields that read this one follow.
  if (FState == TZEBState::Ready) xir::AfterFieldWritten(*this, slot, field);
}

void TTable::WriteValue(std::uint32_t slot, int field, const base::Variant& value) {
  if (FColumns[field].Store() == TStore::Key) {
    // A null value asks for ID -1, which WriteId accepts only for a record not yet stored.
    WriteId(slot, value.IsNullOrEmpty() ? -1 : static_cast<std::int32_t>(VariantToInt(value)));
    return;
  }
  if (QuietWrite(slot, field)) {
    CheckDataWrite(*this);
    StoreVariant(slot, field, value);
    return;
  }
  TCellImage cell;
  cell.Flags = value.IsNullOrEmpty() ? kFieldFlagNull : 0;
  cell.Value = value;
  WriteCell(slot, field, cell);
}

// The typed writes store straight into a detached record's column (filling new rows is the
// hot path); stored rows go through WriteValue for checks, capture and notifications.

bool TTable::QuietWrite(std::uint32_t slot, int field) const {
  // A detached row is in no index or order and is not recorded, so its cells can be stored
  // directly. A stored row qualifies only during Load, without a key index, views, capture,
  // subscribers or a change handler.
  if (SlotDetached(slot)) return true;
  if (FState != TZEBState::Load || HasKeyIndex(field) || !FViews.empty()) return false;
  if (CaptureModel() || (FDatabase && FDatabase->HasSubscribers())) return false;
  return !FSchema->FieldAt(field).HasChangeHandler();
}

// True means the state was checked and the caller must now store the value itself and call
// MarkStored. False means nothing was done and the general way has to be taken.
bool TTable::StoreTyped(std::uint32_t slot, int field, TStore want) {
  if (FColumns[field].Store() != want || !QuietWrite(slot, field)) return false;
  CheckDataWrite(*this);
  return true;
}

// The columns' typed setters are followed by this to clear the null bits; the other flags are
// kept, as in StoreVariant.
void TTable::MarkStored(std::uint32_t slot, int field) {
  TColumn& column = FColumns[field];
  std::uint8_t flags = column.Flags(slot) & ~kNullishFlags;
  if (FSchema->FieldAt(field).Kind() == TZEBFieldKind::fkNullExprData) {
    flags &= ~kFieldFlagDataIsNull;
  }
  column.SetFlags(slot, flags);
}

void TTable::WriteInt(std::uint32_t slot, int field, std::int64_t value) {
  TStore store = FColumns[field].Store();
  if (store == TStore::I32 && StoreTyped(slot, field, store)) {
    // The parameter is 64-bit and the store 32-bit, so 3000000000 throws here before it reaches
    // the column.
    CheckRange(store, value);
    FColumns[field].SetInt(slot, value);
    MarkStored(slot, field);
    return;
  }
  WriteValue(slot, field, base::Variant(value));
}

void TTable::WriteDouble(std::uint32_t slot, int field, double value) {
  if (StoreTyped(slot, field, TStore::F64)) {
    FColumns[field].SetDouble(slot, value);
    MarkStored(slot, field);
    return;
  }
  WriteValue(slot, field, base::Variant(value));
}

void TTable::WriteString(std::uint32_t slot, int field, std::string_view value) {
  if (StoreTyped(slot, field, TStore::Str)) {
    if (FSchema->FieldAt(field).DataType() == TZEBDataType::dtShortString) {
      try {
        // The direct way skips StoreVariant, so the short text check has to be repeated here.
        CheckShortText(value);
      } catch (const EZEBException& e) {
        throw TValueError{e.Message(), e.ErrorNumber()};
      }
    }
    FColumns[field].SetStr(slot, value);
    MarkStored(slot, field);
    return;
  }
  WriteValue(slot, field, base::Variant(value));
}

// The full write for a cell. For a stored row it keeps the old image, takes the row out of the key
// index, stores, checks, and hands over to AfterFieldWrite. A failure on the way restores the old
// cell.
void TTable::WriteCell(std::uint32_t slot, int field, const TCellImage& cell) {
  CheckDataWrite(*this);
  TColumn& column = FColumns[field];
  if (column.Store() == TStore::Key) {
    WriteId(slot, (cell.Flags & kNullishFlags)
                      ? -1
                      : static_cast<std::int32_t>(VariantToInt(cell.Value)));
    return;
  }
  // Keep the flags the write does not decide (ext status), unless the cell carries them all.
  auto store = [&] {
    if (cell.Flags & kNullishFlags) {
      std::uint8_t keep = column.Flags(slot) & kFieldFlagExtStatus;
      StoreVariant(slot, field, base::Variant::Null());
      // StoreVariant has already set the null flag that suits the field, so the image's own null
      // flag is left out and its other bits are added.
      column.SetFlags(slot, column.Flags(slot) | keep | (cell.Flags & ~kFieldFlagNull));
    } else {
      StoreVariant(slot, field, cell.Value);
      column.SetFlags(slot, column.Flags(slot) | (cell.Flags & (kFieldFlagExtStatus)));
    }
    // An empty expression in the image leaves the stored one in place.
    if (!cell.Expr.empty()) column.SetExpr(slot, cell.Expr);
  };
  // A detached row's keys are not checked until AppendSlot stores it into a Ready table.
  if (SlotDetached(slot)) {
    store();
    return;
  }
  const TFieldSchema& schema = FSchema->FieldAt(field);
  TCellImage old = CellImage(slot, field);
  BeforeFieldWrite(slot, field, nullptr);
  try {
    store();
    // These checks read the column, so they come after the store. During Load they are left out,
    // since a master's rows may arrive later; CheckReferences covers the keys at the end.
    if (FState == TZEBState::Ready) {
      if (schema.Props().Required && column.IsNull(slot)) {
        throw TValueError{base::Format("字段[%s]不能为空", {schema.Name()}), -1};
      }
      CheckKeyValue(slot, field);
    }
  } catch (...) {
    // The old cell goes back before the index entry is added, so the entry matches the restored
    // value. No one is notified, as nothing has changed.
    StoreCell(slot, field, old);
    if (HasKeyIndex(field)) {
      FKeyIndexes[field]->Add(slot, column.IsNull(slot),
                              static_cast<std::int32_t>(column.GetInt(slot)));
    }
    throw;
  }
  AfterFieldWrite(slot, field, &old);
}

void TTable::WriteExpr(std::uint32_t slot, int field, std::string_view text) {
  const TFieldSchema& schema = FSchema->FieldAt(field);
  if (schema.Kind() != TZEBFieldKind::fkExpr) {
    throw TValueError{base::Format("字段[%s]不是表达式字段", {schema.Name()}), -1};
  }
  TCellImage cell = CellImage(slot, field);
  cell.Expr = std::string(text);
  double number;
  std::string trimmed = base::Trim(text);
  // In Ready the expression is evaluated into the image. Otherwise "12.5" becomes the value 12.5,
  // an empty text makes the cell null, and a text such as "A+B" keeps the result already stored.
  if (FState == TZEBState::Ready) {
    xir::EvaluateExprCell(*this, slot, trimmed, cell);
  } else if (trimmed.empty()) {
    // Loading keeps the stored result; a plain number is its own value.
    cell.Flags = kFieldFlagNull;
  } else if (base::TryStrToFloat(trimmed, number)) {
    cell.Flags = 0;
    cell.Value = base::Variant(number);
  }
  CheckDataWrite(*this);
  TColumn& column = FColumns[field];
  if (SlotDetached(slot)) {
    StoreCell(slot, field, cell);
    return;
  }
  TCellImage old = CellImage(slot, field);
  BeforeFieldWrite(slot, field, nullptr);
  try {
    StoreCell(slot, field, cell);
  } catch (...) {
    StoreCell(slot, field, old);
    // Ends the write begun by BeforeFieldWrite: the old value is indexed again and nothing is
    // recorded.
    AfterFieldWrite(slot, field, nullptr);
    throw;
  }
  (void)column;
  AfterFieldWrite(slot, field, &old);
}

void TTable::WriteFlag(std::uint32_t slot, int field, std::uint8_t flag, bool on) {
  CheckDataWrite(*this);
  TColumn& column = FColumns[field];
  if (column.Store() == TStore::Key || column.Store() == TStore::Nested) return;
  std::uint8_t flags = on ? (column.Flags(slot) | flag) : (column.Flags(slot) & ~flag);
  // Setting a flag that already stands changes nothing, so no record or notification follows.
  if (flags == column.Flags(slot)) return;
  if (SlotDetached(slot)) {
    column.SetFlags(slot, flags);
    return;
  }
  TCellImage old = CellImage(slot, field);
  BeforeFieldWrite(slot, field, nullptr);
  column.SetFlags(slot, flags);
  AfterFieldWrite(slot, field, &old);
}

void TTable::WriteFlags(std::uint32_t slot, int field, std::uint8_t flags) {
  CheckDataWrite(*this);
  TColumn& column = FColumns[field];
  if (column.Store() == TStore::Key || column.Store() == TStore::Nested) return;
  if (flags == column.Flags(slot)) return;
  if (QuietWrite(slot, field)) {
    // A null flag also clears the value. It goes before SetFlags, because StoreVariant sets flags
    // of its own and the given byte must be what remains.
    if (flags & kNullishFlags) StoreVariant(slot, field, base::Variant::Null());
    column.SetFlags(slot, flags);
    return;
  }
  TCellImage old = CellImage(slot, field);
  BeforeFieldWrite(slot, field, nullptr);
  if (flags & kNullishFlags) StoreVariant(slot, field, base::Variant::Null());
  column.SetFlags(slot, flags);
  AfterFieldWrite(slot, field, &old);
}

// The reverse of GetDisplayText: an enum name becomes its index and a pick list text its stored
// value. Text found in neither is written as it stands and converted by the field's store.
void TTable::WriteDisplayText(std::uint32_t slot, int field, std::string_view text) {
  const TFieldSchema& schema = FSchema->FieldAt(field);
  if (schema.Kind() == TZEBFieldKind::fkEnum && FColumns[field].Store() != TStore::Str) {
    std::string trimmed = base::Trim(text);
    // Blank text clears an enum cell.
    if (trimmed.empty()) {
      WriteValue(slot, field, base::Variant::Null());
      return;
    }
    int index = schema.EnumValueOf(trimmed);
    if (index >= 0) {
      WriteValue(slot, field, base::Variant(index));
      return;
    }
  }
  if (schema.Props().LookupKind == 2) {
    for (auto& [display, stored] : schema.PickItems()) {
      if (display == text) {
        WriteValue(slot, field, base::Variant(stored));
        return;
      }
    }
  }
  WriteValue(slot, field, text.empty() ? base::Variant::Null() : base::Variant(text));
}

void TTable::WriteId(std::uint32_t slot, std::int32_t id) {
  CheckDataWrite(*this);
  std::int32_t old = FIds[slot];
  if (id == old) return;
  if (SlotDetached(slot)) {
    // Uniqueness is not tested yet; AppendSlot does that when the record is stored.
    FIds[slot] = id;
    return;
  }
  if (id == -1) throw EZEBTableException("已保存记录的ID不能为空", -1);
  if (FIdIndex.Find(id) != kNoSlot) {
    throw EZEBTableException(base::Format("表[%s]中记录ID[%d]重复", {Name(), id}), -1);
  }
  // Rows that refer to the old ID are not changed along with it, so the change is refused while a
  // checked foreign key uses it.
  if (FState == TZEBState::Ready) {
    for (auto& schema : FSchema->ForeignKeysReferringHere()) {
      auto* field = static_cast<TFieldSchema*>(schema.get());
      if (!field->Props().CheckReferences || !field->Owner()) continue;
      auto table = std::static_pointer_cast<TTable>(field->Owner()->Table());
      if (table && !table->SlotsWithKey(field->Index(), false, old).empty()) {
        throw EZEBTableException(base::Format("表[%s]的记录[%d]被表[%s]引用，不能修改其ID",
                                              {Name(), old, table->Name()}),
                                 -1);
      }
    }
  }
  // Works on the old ID and therefore has to come before FIds is overwritten.
  ReleaseId(slot);
  FIds[slot] = id;
  FIdIndex.Set(id, slot);
  FMaxId = std::max(FMaxId, id);
  if (TModel* model = CaptureModel()) {
    TCellImage before, after;
    before.Flags = after.Flags = 0;
    before.Value = base::Variant(old);
    after.Value = base::Variant(id);
    // Recorded under the old ID, the one the row had before this operation.
    model->Record(std::make_unique<TFieldSetOp>(Address(), old, FSchema->PrimaryKeyName(), true,
                                                std::move(before), std::move(after)));
  }
  if (FSchema->KeyField() >= 0) NotifyFieldChanged(slot, FSchema->KeyField());
}

// Gives one more than the highest ID seen so far. Deleting rows does not lower FMaxId, so their
// IDs are not handed out again. At the 32-bit limit it throws instead of overflowing.
std::int32_t TTable::NextID() {
  if (FMaxId == std::numeric_limits<std::int32_t>::max()) {
    throw EZEBTableException(base::Format("表[%s]的记录ID已用尽", {Name()}), -1);
  }
  return ++FMaxId;
}

std::shared_ptr<IZEBRecord> TTable::NewRecord() {
  CheckDataWrite(*this);
  std::uint32_t slot = AllocSlot();
  // A detached record has a slot and can be filled, but it is in no order or index until Append.
  // FreeDetached gives the slot back if it is not stored.
  FRowFlags[slot] |= kRowDetached;
  return std::make_shared<TRecord>(shared_from_this(), slot, FGens[slot], true);
}

std::shared_ptr<IZEBRecord> TTable::Append(std::shared_ptr<IZEBRecord> record, int index) {
  auto rec = std::dynamic_pointer_cast<TRecord>(record);
  // The record must come from this table, still be alive and not yet be stored; a second Append of
  // the same record is refused.
  if (!rec || rec->TablePtr().get() != this) {
    throw EZEBTableException(base::Format("记录不属于表[%s]", {Name()}), -1);
  }
  std::uint32_t slot = rec->RawSlot();
  if (!SlotAlive(slot, rec->RawGen())) RaiseRecordDeleted();
  if (!SlotDetached(slot)) {
    throw EZEBTableException(base::Format("记录已保存在表[%s]中", {Name()}), -1);
  }
  CheckDataWrite(*this);
  AppendSlot(slot, index);
  rec->MarkStored();
  return rec;
}

// Turns a detached slot into a stored row. With quiet, the row enters the order and indexes but
// nothing is recorded, notified or recomputed, which is then the caller's concern.
void TTable::AppendSlot(std::uint32_t slot, int index, bool quiet) {
  std::int32_t id = FIds[slot];
  bool repeated = false;
  if (id == -1) {
    id = NextID();
  } else if (FIdIndex.Find(id) != kNoSlot) {
    // A loading model may be told to keep such a row as it stands, to be found and reported.
    const TModel* model = ModelImpl();
    // Applies only while loading a table that belongs directly to a database. Elsewhere a repeated
    // ID is refused.
    repeated = FState == TZEBState::Load && FDatabase && model && model->KeepsRepeatedIDs(Name());
    if (!repeated)
      throw EZEBTableException(base::Format("表[%s]中记录ID[%d]重复", {Name(), id}), -1);
  }
  if (repeated) {
    FRowFlags[slot] |= kRowRepeatedId;
    ++FRepeatedIds;
  }
  if (FState == TZEBState::Ready) {
    // Runs while the row is still detached, so a bad key throws before the order and indexes are
    // touched.
    CheckRowKeys(slot);
    xir::ComputeNewRow(*this, slot);
  }
  FIds[slot] = id;
  FMaxId = std::max(FMaxId, id);
  FRowFlags[slot] &= ~kRowDetached;
  // The ID and the repeat mark are already set, as IndexAdd reads both.
  OrderInsert(slot, index);
  IndexAdd(slot);
  if (quiet) return;
  if (TModel* model = CaptureModel()) {
    // Taken after the insert, when FPos has the row's real position.
    model->Record(std::make_unique<TRowOp>(true, Address(), FPos[slot], RowImage(slot)));
  }
  NotifyInserted(slot);
  if (FState == TZEBState::Ready) xir::AfterRowsChanged(*this);
}

// ---- deletes ----------------------------------------------------------------------------------

namespace {

struct TReferrer {
  std::shared_ptr<TTable> Table;
  int Field;
  TZEBDeleteAction Action;
};

// Lists the foreign key fields that resolve to this table, itself included. A table in a database
// is looked for in all databases of the model; one without a database can only be referred to by
// itself here.
std::vector<TReferrer> Referrers(const TTable& table) {
  std::vector<TReferrer> result;
  auto self = std::const_pointer_cast<TTable>(table.shared_from_this());
  auto visit = [&](const std::shared_ptr<TTable>& other) {
    const auto& fields = other->SchemaImpl().FieldList();
    for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
      if (fields[f]->IsForeignKey() && other->SchemaImpl().ResolveRef(*fields[f], *other) == self) {
        result.push_back({other, f, fields[f]->Props().DeleteAction});
      }
    }
  };
  TModel* model = table.ModelImpl();
  if (model && table.DatabaseImpl()) {
    for (auto& db : model->Databases()) {
      for (auto& other : db->Tables()) visit(other);
    }
  } else {
    visit(self);
  }
  return result;
}

}  // namespace

void TTable::DeleteSlot(std::uint32_t slot) {
  CheckDataWrite(*this);
  // A record not yet stored has no referrers, index entries or watchers to tell, so its slot is
  // simply released.
  if (SlotDetached(slot)) {
    ReleaseSlot(slot);
    return;
  }
  TModel* model = ModelImpl();
  if (FState != TZEBState::Ready || Referrers(*this).empty()) {
    DeleteOne(slot);
    return;
  }
  // A cascade touches several rows: make it all or nothing.
  if (model) model->BeginAtomic();
  try {
    DeleteCascade(slot);
  } catch (...) {
    if (model) model->CancelAtomic();
    // The error goes on to the caller after the atomic group is cancelled.
    throw;
  }
  if (model) model->EndAtomic();
}

// Deals with the rows that refer to this one, then deletes it. Ignore leaves them, Restrict
// throws, SetNull empties their key, and the remaining action deletes them in the same way.
// Callers wrap it in an atomic group, since a Restrict may be met after other rows have changed.
void TTable::DeleteCascade(std::uint32_t slot) {
  std::uint32_t gen = FGens[slot];
  std::int32_t id = FIds[slot];
  for (const TReferrer& ref : Referrers(*this)) {
    if (ref.Action == TZEBDeleteAction::Ignore) continue;
    auto slots = ref.Table->SlotsWithKey(ref.Field, false, id);
    // A row that refers to itself must not block or repeat its own deletion.
    if (ref.Table.get() == this) std::erase(slots, slot);
    if (slots.empty()) continue;
    switch (ref.Action) {
      case TZEBDeleteAction::Restrict:
        throw EZEBTableException(
            base::Format("表[%s]的记录[%d]被表[%s]引用，不能删除", {Name(), id, ref.Table->Name()}),
            -1);
      case TZEBDeleteAction::SetNull:
        for (std::uint32_t s : slots) ref.Table->WriteValue(s, ref.Field, base::Variant::Null());
        break;
      default:
        for (std::uint32_t s : slots) {
          // Deleting an earlier row of the list may already have taken this one with it.
          if (ref.Table->FRowFlags[s] & kRowLive) ref.Table->DeleteCascade(s);
        }
        break;
    }
  }
  // The generation noted at the start shows whether the slot still holds the same row.
  if (SlotAlive(slot, gen)) DeleteOne(slot);
}

void TTable::DeleteOne(std::uint32_t slot) {
  // Listeners and the recorded image need the row whole, with its position, so both come before
  // the removal. The slot is released last, once the indexes and order no longer name it.
  NotifyDeleting(slot);
  if (TModel* model = CaptureModel()) {
    model->Record(std::make_unique<TRowOp>(false, Address(), FPos[slot], RowImage(slot)));
  }
  IndexRemove(slot);
  OrderRemove(slot);
  ReleaseSlot(slot);
  // Sent after the row is gone, so no slot can be named.
  NotifyWatchers(kNoSlot, -1);
  if (FState == TZEBState::Ready) xir::AfterRowsChanged(*this);
}

void TTable::Delete(const IZEBRecord& record) {
  auto* rec = dynamic_cast<const TRecord*>(&record);
  if (!rec || rec->TablePtr().get() != this) {
    throw EZEBTableException(base::Format("记录不属于表[%s]", {Name()}), -1);
  }
  DeleteSlot(rec->Slot());
}

void TTable::DeleteAt(int index) {
  if (index < 0 || index >= Count()) RaiseIndex(index);
  DeleteSlot(FOrder[index]);
}

void TTable::DeleteAll() {
  CheckDataWrite(*this);
  if (FOrder.empty()) return;
  TModel* model = ModelImpl();
  bool cascade = FState == TZEBState::Ready && !Referrers(*this).empty();
  // Row-by-row deletion is needed when references, recording or subscribers must see the single
  // rows. Otherwise the table is emptied in one go below.
  bool detailed = cascade || CaptureModel() || (FDatabase && FDatabase->HasSubscribers());
  if (detailed) {
    if (model) model->BeginAtomic();
    try {
      // Tests for emptiness on each round, as a cascade can remove more than one row of this
      // table.
      while (!FOrder.empty()) {
        std::uint32_t slot = FOrder.back();
        if (cascade) {
          DeleteCascade(slot);
        } else {
          DeleteOne(slot);
        }
      }
    } catch (...) {
      if (model) model->CancelAtomic();
      throw;
    }
    if (model) model->EndAtomic();
    return;
  }
  // The indexes are not updated row by row here; the rebuild below starts them afresh from the
  // empty order. Views get a single reset.
  for (std::uint32_t slot : FOrder) {
    FPos[slot] = -1;
    ReleaseSlot(slot);
  }
  FOrder.clear();
  FSlotOrdered = true;
  RebuildIndexes();
  for (auto& view : LiveViews()) view->OnReset();
  NotifyWatchers(kNoSlot, -1);
  if (FState == TZEBState::Ready) xir::AfterRowsChanged(*this);
}

void TTable::DeleteRecords(const IZEBRecordList& records) {
  CheckDataWrite(*this);
  TModel* model = ModelImpl();
  if (model) model->BeginAtomic();
  try {
    for (int i = 0; i < records.Count(); ++i) {
      auto* rec = dynamic_cast<TRecord*>(records.Item(i).get());
      // Records of other tables are passed over.
      if (!rec || rec->TablePtr().get() != this) continue;
      // A cascade from an earlier record in the list may have deleted this one, which is then not
      // an error.
      if (SlotAlive(rec->RawSlot(), rec->RawGen())) DeleteSlot(rec->RawSlot());
    }
  } catch (...) {
    if (model) model->CancelAtomic();
    throw;
  }
  if (model) model->EndAtomic();
}

// ---- raw changes (commands)
// -----------------------------------------------------------------------

void TTable::RawInsert(const TRowImage& image, int position) {
  // Refused before a slot is taken, so there is nothing to undo.
  if (image.Id != -1 && FIdIndex.Find(image.Id) != kNoSlot) {
    throw EZEBTableException(base::Format("表[%s]中记录ID[%d]重复", {Name(), image.Id}), -1);
  }
  std::uint32_t slot = AllocSlot();
  try {
    for (const TCellImage& cell : image.Cells) {
      // Cells are matched by name, and one whose field the table lacks is dropped.
      int field = FSchema->IndexOf(cell.Name);
      if (field >= 0) StoreCell(slot, field, cell);
    }
  } catch (const TValueError& e) {
    // The slot is in neither the order nor the indexes yet, so releasing it undoes the insert.
    ReleaseSlot(slot);
    throw EZEBTableException(e.Message, e.Number);
  }
  // An image without an ID gets the next free one; otherwise the image's ID is kept and FMaxId
  // raised past it where needed.
  FIds[slot] = image.Id == -1 ? NextID() : image.Id;
  FMaxId = std::max(FMaxId, FIds[slot]);
  OrderInsert(slot, position);
  IndexAdd(slot);
  NotifyInserted(slot);
}

namespace {

[[noreturn]] void RaiseMissingRow(const TTable& table, std::int32_t id) {
  throw EZEBTableException(base::Format("表[%s]中找不到记录[%d]", {table.Name(), id}), -1);
}

}  // namespace

// Follows the steps of DeleteOne, but records nothing and does not start recomputing.
void TTable::RawDelete(std::int32_t id) {
  std::uint32_t slot = FIdIndex.Find(id);
  if (slot == kNoSlot) RaiseMissingRow(*this, id);
  NotifyDeleting(slot);
  IndexRemove(slot);
  OrderRemove(slot);
  ReleaseSlot(slot);
  NotifyWatchers(kNoSlot, -1);
}

void TTable::RawSetCell(std::int32_t id, std::string_view fieldName, const TCellImage& cell) {
  std::uint32_t slot = FIdIndex.Find(id);
  if (slot == kNoSlot) RaiseMissingRow(*this, id);
  int field = FSchema->IndexOf(fieldName);
  if (field < 0) RaiseNoField(fieldName);
  BeforeFieldWrite(slot, field, nullptr);
  try {
    StoreCell(slot, field, cell);
  } catch (const TValueError& e) {
    // The store failed before the value changed, so this puts the row back into the key index
    // under its old value.
    AfterFieldWrite(slot, field, nullptr);
    throw EZEBTableException(e.Message, e.Number);
  }
  AfterFieldWrite(slot, field, nullptr);
}

// Moves a row to another ID without asking who refers to the old one, unlike WriteId. The old ID
// is released before the array changes.
void TTable::RawSetId(std::int32_t oldId, std::int32_t newId) {
  std::uint32_t slot = FIdIndex.Find(oldId);
  if (slot == kNoSlot) RaiseMissingRow(*this, oldId);
  if (FIdIndex.Find(newId) != kNoSlot) {
    throw EZEBTableException(base::Format("表[%s]中记录ID[%d]重复", {Name(), newId}), -1);
  }
  ReleaseId(slot);
  FIds[slot] = newId;
  FIdIndex.Set(newId, slot);
  FMaxId = std::max(FMaxId, newId);
  if (FSchema->KeyField() >= 0) NotifyFieldChanged(slot, FSchema->KeyField());
}

// Gives the table order in IDs, the form RawReorder takes.
std::vector<std::int32_t> TTable::OrderIds() const {
  std::vector<std::int32_t> ids;
  ids.reserve(FOrder.size());
  for (std::uint32_t slot : FOrder) ids.push_back(FIds[slot]);
  return ids;
}

void TTable::RawReorder(const std::vector<std::int32_t>& ids) {
  if (ids.size() != FOrder.size()) {
    throw EZEBTableException(base::Format("表[%s]的记录数与命令不符", {Name()}), -1);
  }
  // Built aside, so an unknown ID throws with the present order untouched.
  std::vector<std::uint32_t> order;
  order.reserve(ids.size());
  for (std::int32_t id : ids) {
    std::uint32_t slot = FIdIndex.Find(id);
    if (slot == kNoSlot) RaiseMissingRow(*this, id);
    order.push_back(slot);
  }
  FOrder = std::move(order);
  // Renumbers from 0, which also decides afresh whether slot order is table order.
  RenumberFrom(0);
  NotifyReordered();
}

// ---- schema changes ---------------------------------------------------------------------------

void TTable::OnFieldInserted(int index) {
  // The schema already has the new field at this index; the column is put at the same place so
  // that the two stay parallel.
  const TFieldSchema& field = FSchema->FieldAt(index);
  TColumn column(field.Store(), field.Kind() == TZEBFieldKind::fkExpr);
  column.Resize(FIds.size());
  FColumns.insert(FColumns.begin() + index, std::move(column));
  for (std::uint32_t slot = 0; slot < FIds.size(); ++slot) {
    // Free slots get no defaults; they receive them when they are taken. Records not yet appended
    // are live and are filled too.
    if (!(FRowFlags[slot] & kRowLive)) continue;
    TColumn& col = FColumns[index];
    if (col.Store() == TStore::Nested) {
      auto nested = TTable::Create(field.NestedSchemaImpl(), FAnchor, FTemporary);
      nested->SetNestedOwner(shared_from_this(), slot, index);
      nested->FState = FState;
      col.SetNested(slot, std::move(nested));
      col.SetFlags(slot, 0);
    } else if (field.Props().HasDefault && col.Store() != TStore::Key) {
      try {
        StoreVariant(slot, index, base::Variant(field.Props().DefaultText));
      } catch (const TValueError&) {
        col.ClearSlot(slot);
      }
    }
  }
  // Nested tables know their field by position.
  for (int f = index + 1; f < static_cast<int>(FColumns.size()); ++f) {
    ForEachNested(f, [f](TTable& nested) { nested.FOwnerField = f; });
  }
  // Key indexes are kept by field position, so an insertion shifts them and they are built again.
  RebuildIndexes();
  for (auto& view : LiveViews()) view->OnReset();
}

void TTable::OnFieldDeleted(int index) {
  FColumns.erase(FColumns.begin() + index);
  for (int f = index; f < static_cast<int>(FColumns.size()); ++f) {
    // Fields after the deleted one move down by one: with field 1 gone, nested tables of field 3
    // must know themselves as field 2.
    ForEachNested(f, [f](TTable& nested) { nested.FOwnerField = f; });
  }
  RebuildIndexes();
  for (auto& view : LiveViews()) view->OnReset();
}

void TTable::OnFieldTypeChanged(int index, TZEBDataType) {
  ++FRowsVersion;
  const TFieldSchema& field = FSchema->FieldAt(index);
  TColumn column(field.Store(), field.Kind() == TZEBFieldKind::fkExpr);
  column.Resize(FIds.size());
  std::swap(column, FColumns[index]);
  // column now holds the old values: carry each over, null when it does not convert.
  for (std::uint32_t slot = 0; slot < FIds.size(); ++slot) {
    if (!(FRowFlags[slot] & kRowLive)) continue;
    TColumn& target = FColumns[index];
    target.SetExpr(slot, column.GetExpr(slot));
    if (column.IsNull(slot) || column.Store() == TStore::None) {
      // A null stays null, with its other flags carried along.
      target.SetFlags(slot, column.Flags(slot) | kFieldFlagNull);
      continue;
    }
    base::Variant value;
    switch (column.Store()) {
      case TStore::Str:
        value = base::Variant(std::string(column.GetStr(slot)));
        break;
      case TStore::F64:
        value = base::Variant(column.GetDouble(slot));
        break;
      case TStore::Bool:
        value = base::Variant(column.GetInt(slot) != 0);
        break;
      default:
        value = base::Variant(column.GetInt(slot));
        break;
    }
    try {
      StoreVariant(slot, index, value);
      // The null bits come from the new store and the other bits from the old cell. Text "12"
      // turned into an integer field gives 12 this way.
      target.SetFlags(slot,
                      (target.Flags(slot) & kNullishFlags) | (column.Flags(slot) & ~kNullishFlags));
    } catch (const TValueError&) {
      target.ClearSlot(slot);
    }
  }
  for (auto& view : LiveViews()) view->OnReset();
}

void TTable::OnSchemaReset() {
  for (std::uint32_t slot = 0; slot < FIds.size(); ++slot) {
    // Releasing raises the generations, so handles from before the reset no longer match. It has
    // to precede clearing the columns, which ReleaseSlot still writes to.
    if (FRowFlags[slot] & kRowLive) ReleaseSlot(slot);
  }
  FOrder.clear();
  FSlotOrdered = true;
  FColumns.clear();
  for (auto& column : FColumns) column.Resize(FIds.size());
  RebuildIndexes();
  for (auto& view : LiveViews()) view->OnReset();
}

// ---- row meta ---------------------------------------------------------------------------------

std::int64_t TTable::TagOf(std::uint32_t slot) const {
  auto it = FTags.find(slot);
  // A row without an entry has tag 0, which is why setting 0 erases the entry.
  return it == FTags.end() ? 0 : it->second;
}

void TTable::SetTagOf(std::uint32_t slot, std::int64_t tag) {
  if (tag == 0) {
    FTags.erase(slot);
  } else {
    FTags[slot] = tag;
  }
}

void* TTable::ObjectOf(std::uint32_t slot) const {
  return slot < FObjects.size() ? FObjects[slot] : nullptr;
}

void TTable::SetObjectOf(std::uint32_t slot, void* object) {
  if (slot >= FObjects.size()) {
    // Clearing a pointer that was not stored need not grow the array.
    if (!object) return;
    // Sized to the slots the table has, so a load attaching one object per row grows it once.
    FObjects.resize(std::max<std::size_t>(FGens.size(), std::size_t{slot} + 1), nullptr);
  }
  FObjects[slot] = object;
}

// ---- notifications ----------------------------------------------------------------------------

void TTable::AddView(const std::shared_ptr<TView>& view) {
  std::erase_if(FViews, [](const std::weak_ptr<TView>& v) { return v.expired(); });
  FViews.push_back(view);
}

void TTable::AddWatcher(const std::shared_ptr<TView>& view) {
  // Drops an earlier entry of the same view, so a view registered twice is told once.
  std::erase_if(FWatchers, [&](const std::weak_ptr<TView>& v) {
    auto locked = v.lock();
    return !locked || locked == view;
  });
  FWatchers.push_back(view);
}

void TTable::NotifyWatchers(std::uint32_t slot, int field) {
  if (FWatchers.empty()) return;
  // Strong references are gathered before the calls, so a view that changes the list or lets go of
  // another view cannot disturb the loop. A field of -1 stands for the whole row.
  std::vector<std::shared_ptr<TView>> views;
  for (auto& weak : FWatchers) {
    if (auto view = weak.lock()) views.push_back(std::move(view));
  }
  for (auto& view : views) view->OnReadChanged(*this, slot, field);
}

// Returns strong references for the same reason, and clears out dead entries only when one was
// met.
std::vector<std::shared_ptr<TView>> TTable::LiveViews() {
  std::vector<std::shared_ptr<TView>> views;
  if (FViews.empty()) return views;
  bool expired = false;
  for (auto& weak : FViews) {
    if (auto view = weak.lock()) {
      views.push_back(std::move(view));
    } else {
      expired = true;
    }
  }
  if (expired) std::erase_if(FViews, [](const std::weak_ptr<TView>& v) { return v.expired(); });
  return views;
}

void TTable::NotifyInserted(std::uint32_t slot) {
  // Views and watchers are brought up to date before the subscribers run, so a subscriber that
  // reads a view finds the new row considered.
  for (auto& view : LiveViews()) view->OnInserted(slot);
  NotifyWatchers(slot, -1);
  if (FDatabase && FDatabase->HasSubscribers()) {
    auto record = Handle(slot);
    FDatabase->Fire(TZEBDatabaseEvent::RecordInserted, *record, Name());
  }
}

// Must be called while the row is still stored. Subscribers come first here, so they see the
// record and the views before anything lets go of it.
void TTable::NotifyDeleting(std::uint32_t slot) {
  if (FDatabase && FDatabase->HasSubscribers()) {
    auto record = Handle(slot);
    FDatabase->Fire(TZEBDatabaseEvent::RecordDeleted, *record, Name());
  }
  for (auto& view : LiveViews()) view->OnDeleting(slot);
  for (auto& weak : FWatchers) {
    if (auto view = weak.lock()) view->OnReadDeleting(*this, slot);
  }
}

void TTable::NotifyFieldChanged(std::uint32_t slot, int field) {
  // The field must be a valid index, as its schema is read below; callers reporting an ID change
  // therefore test KeyField first.
  for (auto& view : LiveViews()) view->OnFieldChanged(slot, field);
  NotifyWatchers(slot, field);
  const TFieldSchema& schema = FSchema->FieldAt(field);
  bool subscribers = FDatabase && FDatabase->HasSubscribers();
  // A record handle is made only when a handler or a subscriber will receive it.
  if (schema.HasChangeHandler() || subscribers) {
    auto record = Handle(slot);
    if (schema.HasChangeHandler()) {
      auto handle = record->Field(field);
      schema.FireChanged(*handle);
    }
    if (subscribers)
      FDatabase->Fire(TZEBDatabaseEvent::FieldChanged, *record, Name(), schema.Name());
  }
}

void TTable::NotifyReordered() {
  for (auto& view : LiveViews()) view->OnReordered();
}

// ---- streams ----------------------------------------------------------------------------------

void TTable::LoadFromStream(base::TStream& stream, std::uint8_t) {
  if (FState != TZEBState::Load) RaiseLoadOnly();
  // The in-place loader is tried first; when it returns false, the records are read one by one
  // through NewRecord and Append.
  if (!LoadRecordsInPlace(stream)) ReadTableRecords(stream, *this);
}

void TTable::SaveToStream(base::TStream& stream, std::uint8_t) const {
  // WriteTableRecords takes a table that is not const but only reads its rows, hence the cast.
  if (!SaveRecordsInPlace(stream)) WriteTableRecords(stream, const_cast<TTable&>(*this));
}

}  // namespace zeb::detail
