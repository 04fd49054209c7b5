// Record and field handles.

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/impl/core.h"

namespace zeb::detail {

namespace {

// Cuts at the first dot and gives views into name, so they last only as long as the caller's text.
// "db.T" gives "db" and "T", "a.b.c" gives "a" and "b.c", and a name without a dot comes back with
// an empty database part, which Detail takes as "look near this table".
std::pair<std::string_view, std::string_view> SplitRecordTableName(std::string_view name) {
  auto dot = name.find('.');
  if (dot == std::string_view::npos) return {{}, name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

TRecord::~TRecord() {
  if (FDetached) FTable->FreeDetached(FSlot, FGen);
}

// The gate for work on the record's cells. A handle keeps a slot number together with a
// generation, and both must still match in the table; a handle to a deleted record raises here
// instead of reaching whatever the slot holds now.
std::uint32_t TRecord::Slot() const {
  if (!FTable->SlotAlive(FSlot, FGen)) RaiseRecordDeleted();
  return FSlot;
}

// Also catches the -1 a failed name lookup gives, should a caller pass it on as an index.
void TRecord::CheckField(int field) const {
  if (field < 0 || field >= FTable->SchemaImpl().Count()) RaiseIndex(field);
}

int TRecord::Need(std::string_view name) const {
  int field = FTable->SchemaImpl().IndexOf(name);
  if (field < 0) RaiseNoField(name);
  return field;
}

// The way field changes reach the table. The field is checked before the slot, so a bad index is
// reported as such even on a deleted record. The table's TValueError knows only a message and a
// number; here it becomes an EZEBFieldException that carries the field handle. Other exceptions
// pass through unchanged.
template <class F>
void TRecord::Write(int field, F&& write) {
  CheckField(field);
  std::uint32_t slot = Slot();
  try {
    write(slot);
  } catch (const TValueError& e) {
    throw EZEBFieldException(e.Message, e.Number, Field(field));
  }
}

namespace {

// Reads that convert may fail on text that is no number.
template <class F>
auto Read(const TRecord& record, int field, F&& read) {
  // Same order of checks and same translation of errors as in TRecord::Write, but for a const
  // record, with the result of read handed back.
  record.CheckField(field);
  std::uint32_t slot = record.Slot();
  try {
    return read(slot);
  } catch (const TValueError& e) {
    throw EZEBFieldException(e.Message, e.Number, record.Field(field));
  }
}

}  // namespace

// Asks SlotAlive itself rather than going through Slot(), so a deleted record answers -1 instead
// of raising. A detached record still has its id.
std::int32_t TRecord::ID() const {
  return FTable->SlotAlive(FSlot, FGen) ? FTable->IdOf(FSlot) : -1;
}

void TRecord::SetID(std::int32_t id) {
  FTable->WriteId(Slot(), id);
}

// A detached record is alive but holds no position among the table's rows, so it answers -1 just
// as a deleted one does.
int TRecord::Index() const {
  if (!FTable->SlotAlive(FSlot, FGen) || FTable->SlotDetached(FSlot)) return -1;
  return FTable->PosOf(FSlot);
}

// Compares table, slot and generation, not the handles' addresses: two handles to one record are
// the same, while a later record in a reused slot is not. Another implementation of IZEBRecord
// never matches.
bool TRecord::IsSame(const IZEBRecord& other) const {
  auto* rec = dynamic_cast<const TRecord*>(&other);
  return rec && rec->FTable == FTable && rec->FSlot == FSlot && rec->FGen == FGen;
}

bool TRecord::IsDeleted() const {
  return !FTable->SlotAlive(FSlot, FGen);
}

bool TRecord::IsDetached() const {
  return FTable->SlotAlive(FSlot, FGen) && FTable->SlotDetached(FSlot);
}

// Of IsDeleted, IsDetached and Exists, exactly one is true at a time.
bool TRecord::Exists() const {
  return FTable->SlotAlive(FSlot, FGen) && !FTable->SlotDetached(FSlot);
}

// Counts the steps up the parent keys: a root is 0, its child 1, its grandchild 2. A null key, or
// a key whose row is not in the table, ends the climb. Without a parent key the answer is 0 before
// the slot is looked at, so even a deleted record does not raise.
int TRecord::TreeLevel() const {
  auto parentKey = FTable->SchemaImpl().ParentKey();
  if (!parentKey) return 0;
  int field = parentKey->Index();
  std::uint32_t slot = Slot();
  int level = 0;
  // A cycle of parent keys must not hang the caller.
  for (int guard = 0; guard <= FTable->Count(); ++guard) {
    if (FTable->CellIsNull(slot, field)) return level;
    std::uint32_t parent = FTable->SlotOfId(static_cast<std::int32_t>(FTable->GetInt(slot, field)));
    if (parent == kNoSlot) return level;
    ++level;
    slot = parent;
  }
  // Reached only when the passes run out. With 3 rows the loop makes at most 4 passes: a chain of
  // all 3 returns on its third, while a cycle comes out here with level 4.
  return level;
}

// Uses the same tests as the first pass of TreeLevel, so a record whose parent row cannot be found
// counts as a root here too. Keep the two in step.
bool TRecord::IsRoot() const {
  auto parentKey = FTable->SchemaImpl().ParentKey();
  if (!parentKey) return true;
  int field = parentKey->Index();
  std::uint32_t slot = Slot();
  if (FTable->CellIsNull(slot, field)) return true;
  return FTable->SlotOfId(static_cast<std::int32_t>(FTable->GetInt(slot, field))) == kNoSlot;
}

bool TRecord::IsLeaf() const {
  return !HasChildren();
}

// The field handle shares ownership of this record handle, so it may outlive the caller's own
// pointer. This needs the TRecord to be held by a shared_ptr already.
std::shared_ptr<IZEBField> TRecord::Field(int index) const {
  CheckField(index);
  return std::make_shared<TField>(shared_from_this(), index);
}

// An unknown name gives null here, where a bad index raises.
std::shared_ptr<IZEBField> TRecord::Field(std::string_view name) const {
  int index = FieldIndex(name);
  return index < 0 ? nullptr : std::make_shared<TField>(shared_from_this(), index);
}

std::uint8_t TRecord::GetFieldFlags(int field) const {
  CheckField(field);
  return FTable->CellFlags(Slot(), field);
}

void TRecord::SetFieldFlags(int field, std::uint8_t flags) {
  Write(field, [&](std::uint32_t slot) { FTable->WriteFlags(slot, field, flags); });
}

bool TRecord::IsNull(int field) const {
  CheckField(field);
  return FTable->CellIsNull(Slot(), field);
}

void TRecord::SetNull(int field) {
  Write(field, [&](std::uint32_t slot) { FTable->WriteValue(slot, field, base::Variant::Null()); });
}

std::string TRecord::GetAsString(int field) const {
  return Read(*this, field, [&](std::uint32_t slot) { return FTable->GetString(slot, field); });
}

std::int32_t TRecord::GetAsInteger(int field) const {
  return Read(*this, field, [&](std::uint32_t slot) {
    std::int64_t value = FTable->GetInt(slot, field);
    // The check sits inside the reading function so that Read turns the failure into a field
    // exception: 2147483647 passes, 2147483648 raises instead of wrapping round.
    if (value < INT32_MIN || value > INT32_MAX) {
      throw TValueError{base::Format("数值[%d]超出整数范围", {value}), -1};
    }
    return static_cast<std::int32_t>(value);
  });
}

std::int64_t TRecord::GetAsInt64(int field) const {
  return Read(*this, field, [&](std::uint32_t slot) { return FTable->GetInt(slot, field); });
}

double TRecord::GetAsFloat(int field) const {
  return Read(*this, field, [&](std::uint32_t slot) { return FTable->GetDouble(slot, field); });
}

bool TRecord::GetAsBoolean(int field) const {
  return Read(*this, field, [&](std::uint32_t slot) { return FTable->GetBool(slot, field); });
}

base::Variant TRecord::GetValue(int field) const {
  return Read(*this, field, [&](std::uint32_t slot) { return FTable->GetValue(slot, field); });
}

void TRecord::SetAsString(int field, std::string_view value) {
  Write(field, [&](std::uint32_t slot) { FTable->WriteString(slot, field, value); });
}

void TRecord::SetAsInt64(int field, std::int64_t value) {
  Write(field, [&](std::uint32_t slot) { FTable->WriteInt(slot, field, value); });
}

void TRecord::SetAsFloat(int field, double value) {
  Write(field, [&](std::uint32_t slot) { FTable->WriteDouble(slot, field, value); });
}

// Goes through a date-time Variant, so the table can tell a date from the plain number SetAsFloat
// writes.
void TRecord::SetAsDateTime(int field, double value) {
  Write(field, [&](std::uint32_t slot) {
    FTable->WriteValue(slot, field, base::Variant::FromDateTime(value));
  });
}

void TRecord::SetValue(int field, const base::Variant& value) {
  Write(field, [&](std::uint32_t slot) { FTable->WriteValue(slot, field, value); });
}

// Follows foreign keys from record to record, "~A.~B" being two hops. Data that leads nowhere (a
// detached start, a null key, a master table or row not found) gives null; a malformed hop, an
// unknown field or a field that is no foreign key raises. Hops are checked only when reached, so a
// wrong second hop goes unreported while the first key is null.
std::shared_ptr<IZEBRecord> TRecord::Ref(std::string_view path) const {
  std::shared_ptr<TTable> table = FTable;
  std::uint32_t slot = Slot();
  if (table->SlotDetached(slot)) return nullptr;
  // The hops are read in place: most paths are a single "~Field", asked once per element.
  for (std::size_t start = 0;;) {
    // For "~A.~B" the first dot is at 2, giving the hop "~A" and the next start 3; the second
    // search finds none, and "~B" is the last hop. An empty path or a trailing dot yields an empty
    // hop, which raises.
    const std::size_t dot = path.find('.', start);
    const std::string_view hop = base::TrimmedView(
        path.substr(start, dot == std::string_view::npos ? path.npos : dot - start));
    if (hop.empty() || hop[0] != '~') {
      throw EZEBException(base::Format("引用路径[%s]错误", {path}), -1);
    }
    const std::string_view name = hop.substr(1);
    int field = table->SchemaImpl().IndexOf(name);
    if (field < 0) RaiseNoField(name);
    const TFieldSchema& schema = table->SchemaImpl().FieldAt(field);
    if (!schema.IsForeignKey()) {
      throw EZEBException(base::Format("字段[%s]不是外键字段", {name}), -1);
    }
    if (table->CellIsNull(slot, field)) return nullptr;
    auto master = table->SchemaImpl().ResolveRef(schema, *table);
    if (!master) return nullptr;
    std::uint32_t next = master->SlotOfId(static_cast<std::int32_t>(table->GetInt(slot, field)));
    if (next == kNoSlot) return nullptr;
    // From here on schema must not be used: it refers into the table just let go. The key was read
    // from that table above, before the move.
    table = std::move(master);
    slot = next;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return table->Handle(slot);
}

std::shared_ptr<IZEBRecordList> TRecord::Detail(std::string_view tableName) const {
  std::uint32_t slot = Slot();
  auto [dbName, name] = SplitRecordTableName(tableName);
  std::shared_ptr<TTable> detail;
  TModel* model = FTable->ModelImpl();
  if (!dbName.empty()) {
    if (model) detail = model->FindTableImpl(dbName, name);
  } else if (TDatabase* db = FTable->DatabaseImpl()) {
    detail = db->TableImpl(name);
    // A name without a database means the record's own database first, and the rest of the model
    // only when it is not found there.
    if (!detail && model) detail = model->FindTableImpl(name);
  } else if (SameName(name, FTable->Name())) {
    detail = FTable;
  }
  // Comes before the detached test, so a wrong table name raises even for a detached record, which
  // otherwise gets an empty list.
  if (!detail) throw EZEBException(base::Format("表[%s]不存在", {tableName}), -1);
  auto list = std::make_shared<TZEBRecordList>();
  if (FTable->SlotDetached(slot)) return list;
  const auto& fields = detail->SchemaImpl().FieldList();
  for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
    if (!fields[f]->IsForeignKey()) continue;
    // The key must resolve to this very table object; a table of the same name elsewhere does not
    // count.
    if (detail->SchemaImpl().ResolveRef(*fields[f], *detail) != FTable) continue;
    for (std::uint32_t s : detail->SlotsWithKey(f, false, FTable->IdOf(slot))) {
      list->Add(detail->Handle(s));
    }
    // The first foreign key that leads here decides, even when it finds no rows. If a detail table
    // refers to this one through two fields, rows linked only by the second are not listed.
    return list;
  }
  throw EZEBException(
      base::Format("表[%s]没有引用表[%s]的外键字段", {detail->Name(), FTable->Name()}), -1);
}

bool TRecord::HasChildren() const {
  auto parentKey = FTable->SchemaImpl().ParentKey();
  if (!parentKey) return false;
  std::uint32_t slot = Slot();
  if (FTable->SlotDetached(slot)) return false;
  return !FTable->SlotsWithKey(parentKey->Index(), false, FTable->IdOf(slot)).empty();
}

std::shared_ptr<IZEBRecordList> TRecord::Children() const {
  auto list = std::make_shared<TZEBRecordList>();
  auto parentKey = FTable->SchemaImpl().ParentKey();
  // Taken before the parent key is tested, so a deleted record raises here even in a table without
  // a tree, where HasChildren answers false.
  std::uint32_t slot = Slot();
  if (!parentKey || FTable->SlotDetached(slot)) return list;
  for (std::uint32_t s : FTable->SlotsWithKey(parentKey->Index(), false, FTable->IdOf(slot))) {
    list->Add(FTable->Handle(s));
  }
  return list;
}

// Need raises on an unknown name, unlike Field(name), which gives null.
std::shared_ptr<IZEBTable> TRecord::NestedTable(std::string_view fieldName) const {
  int field = Need(fieldName);
  return FTable->NestedOf(Slot(), field);
}

// The object, like the tag and the transfer mark below, is kept by the table per slot, so every
// handle to the record sees the same one.
void* TRecord::UserObject() const {
  return FTable->ObjectOf(Slot());
}
void TRecord::SetUserObject(void* object) {
  FTable->SetObjectOf(Slot(), object);
}
std::int64_t TRecord::Tag() const {
  return FTable->TagOf(Slot());
}
void TRecord::SetTag(std::int64_t tag) {
  FTable->SetTagOf(Slot(), tag);
}
bool TRecord::TransferMark() const {
  return FTable->MarkOf(Slot());
}
void TRecord::SetTransferMark(bool mark) {
  FTable->SetMarkOf(Slot(), mark);
}

// Only a detached record is appended to its table; for one already in it this does nothing, and a
// deleted one raises.
void TRecord::Post() {
  std::uint32_t slot = Slot();
  if (FTable->SlotDetached(slot)) {
    FTable->Append(std::const_pointer_cast<TRecord>(shared_from_this()), -1);
  }
}

void TRecord::Delete() {
  FTable->DeleteSlot(Slot());
}

// Copies cells by field name, so the two tables may differ in layout. Fields that are keys on
// either side, nested tables and names missing here are passed over. If a write raises, the cells
// copied before it stay changed. A record of another implementation copies nothing.
void TRecord::Assign(const IZEBRecord& other) {
  auto* source = dynamic_cast<const TRecord*>(&other);
  if (!source) return;
  std::uint32_t from = source->Slot();
  const TTableSchema& schema = source->TableImpl().SchemaImpl();
  for (int f = 0; f < schema.Count(); ++f) {
    const TFieldSchema& field = schema.FieldAt(f);
    if (field.IsKey()) continue;
    int target = FTable->SchemaImpl().IndexOf(field.Name());
    if (target < 0 || FTable->SchemaImpl().FieldAt(target).IsKey()) continue;
    TCellImage cell = source->TableImpl().CellImage(from, f);
    if (cell.HasNested) continue;
    Write(target, [&](std::uint32_t slot) { FTable->WriteCell(slot, target, cell); });
  }
}

// ---- TField -------------------------------------------------------------------------------------

TFieldSchema& TField::SchemaImpl() const {
  FRecord->CheckField(FIndex);
  return FRecord->TableImpl().SchemaImpl().FieldAt(FIndex);
}

// Asks only the table's schema, so it still answers after the record is deleted.
std::shared_ptr<IZEBFieldSchema> TField::Schema() const {
  return FRecord->TableImpl().SchemaImpl().Item(FIndex);
}

std::shared_ptr<IZEBRecord> TField::Record() const {
  if (FRecord->IsDeleted()) return nullptr;
  return std::const_pointer_cast<TRecord>(FRecord);
}

std::uint8_t TField::Flags() const {
  FRecord->CheckField(FIndex);
  return FRecord->TableImpl().CellFlags(FRecord->Slot(), FIndex);
}

// Changes this one flag and names it to the table, where SetFieldFlags hands over the whole set of
// flags.
void TField::SetInvalid(bool invalid) {
  Rec().Write(FIndex, [&](std::uint32_t slot) {
    Rec().TableImpl().WriteFlag(slot, FIndex, kFieldFlagInvalid, invalid);
  });
}

void TField::SetDataIsNull(bool value) {
  Rec().Write(FIndex, [&](std::uint32_t slot) {
    Rec().TableImpl().WriteFlag(slot, FIndex, kFieldFlagDataIsNull, value);
  });
}

void TField::SetExtStatus(bool value) {
  Rec().Write(FIndex, [&](std::uint32_t slot) {
    Rec().TableImpl().WriteFlag(slot, FIndex, kFieldFlagExtStatus, value);
  });
}

std::string TField::GetDisplayText() const {
  FRecord->CheckField(FIndex);
  return FRecord->TableImpl().GetDisplayText(FRecord->Slot(), FIndex);
}

void TField::SetDisplayText(std::string_view text) {
  Rec().Write(FIndex,
              [&](std::uint32_t slot) { Rec().TableImpl().WriteDisplayText(slot, FIndex, text); });
}

std::string TField::GetExprText() const {
  FRecord->CheckField(FIndex);
  return FRecord->TableImpl().GetExpr(FRecord->Slot(), FIndex);
}

void TField::SetExprText(std::string_view text) {
  Rec().Write(FIndex, [&](std::uint32_t slot) { Rec().TableImpl().WriteExpr(slot, FIndex, text); });
}

// Testing the kind first gives null for other fields, where Ref would raise. The name becomes a
// path of one hop: "Owner" is asked as "~Owner".
std::shared_ptr<IZEBRecord> TField::RefRecord() const {
  if (Kind() != TZEBFieldKind::fkForeignKey) return nullptr;
  return FRecord->Ref("~" + Name());
}

std::shared_ptr<IZEBTable> TField::NestedTable() const {
  FRecord->CheckField(FIndex);
  return FRecord->TableImpl().NestedOf(FRecord->Slot(), FIndex);
}

// From a field of another implementation only the value can be had; from a TField the whole cell
// image is taken. Unlike TRecord::Assign, this does not pass over key fields.
void TField::AssignFrom(const IZEBField& other) {
  auto* source = dynamic_cast<const TField*>(&other);
  if (!source) {
    SetValue(other.GetValue());
    return;
  }
  TCellImage cell = source->FRecord->TableImpl().CellImage(source->FRecord->Slot(), source->FIndex);
  if (cell.HasNested) return;
  // An expression text is carried over only into an expression field; elsewhere the rest of the
  // cell is written without it.
  if (Kind() != TZEBFieldKind::fkExpr) cell.Expr.clear();
  Rec().Write(FIndex, [&](std::uint32_t slot) { Rec().TableImpl().WriteCell(slot, FIndex, cell); });
}

bool TField::DiffersFrom(const base::Variant& value) const {
  FRecord->CheckField(FIndex);
  return !FRecord->TableImpl().CellEquals(FRecord->Slot(), FIndex, value);
}

}  // namespace zeb::detail
