/*
 * Answers an element's properties by name from up to five records, searched in a fixed order: the
 * drawing row, a private record unpacked from that row's PropData blob, two rows found through the
 * element, and the element's row. Typed reads first try a getter registered under the name, then
 * the stored field; writes go straight to the record where the name is found. Getters take effect
 * after EndRegister, and a finished list can be shared between objects. TMXTEDOTypeTables keeps
 * the tables of each element type so that they are looked up once, and Locate remembers answers
 * per thread. Private records are made in a schema model that threads may share, hence the
 * property lock.
 */
#include "model/core/edo_prop_values.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/dialogs.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/model_db_utils.h"
#include "platform/model_stream.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_utils.h"

namespace mxt {

namespace {

[[noreturn]] void RaiseNotFound(std::string_view name) {
  throw base::Exception(base::Format(kPropNotFoundMessage, {name}));
}

// A field without a schema counts as one that may be null.
bool SchemaForbidsNull(const zeb::IZEBField& field) {
  auto schema = field.Schema();
  return schema && schema->Props().Required;
}

// The element-side field is private when its schema says "PublicFlag" is false.
bool IsPrivateField(const zeb::IZEBField& field) {
  auto schema = field.Schema();
  auto defs = schema ? schema->ExtPropDefs() : nullptr;
  auto def = defs ? defs->Find("PublicFlag") : nullptr;
  if (!def) return false;
  return !MXTEDOPropValues::ExtPropToBoolean(def->GetValue());
}

// Null both when there is no getter and when the getter returns another type. A GetFloat on a name
// with a string getter therefore reads the stored field.
template <class TGetter>
const TGetter* GetterOf(const TPropGetProc* proc) {
  return proc ? std::get_if<TGetter>(&proc->Proc) : nullptr;
}

}  // namespace

namespace MXTEDOPropValues {

// Text that cannot be read as a boolean may raise; IsFieldDefault catches that, IsPrivateField
// lets it through.
bool ExtPropToBoolean(std::string_view text) {
  return base::Variant(base::Trim(text)).AsBoolean();
}

// Null counts as default even where the schema names another default value. A field with a value
// but no default in its schema is not default.
bool IsFieldDefault(const zeb::IZEBField& field) {
  if (field.IsNull()) return true;
  auto schema = field.Schema();
  if (!schema || !schema->Props().HasDefault) return false;
  const std::string& text = schema->Props().DefaultText;
  switch (zeb::DataTypeCategory(field.DataType())) {
    case zeb::TZEBTypeCategory::Integer:
    case zeb::TZEBTypeCategory::Int64:
    case zeb::TZEBTypeCategory::Float:
    case zeb::TZEBTypeCategory::DateTime: {
      // Compared as numbers, so a default written "0.50" matches a stored 0.5. A default text that
      // is no number matches nothing.
      double value = 0;
      return base::TryStrToFloat(text, value) && field.GetAsFloat() == value;
    }
    case zeb::TZEBTypeCategory::Boolean:
      try {
        return field.GetAsBoolean() == ExtPropToBoolean(text);
      } catch (const base::Exception&) {
        return false;
      }
    default:
      return field.GetAsString() == text;
  }
}

}  // namespace MXTEDOPropValues

TMXTZEBEDOPropValues::TMXTZEBEDOPropValues(std::shared_ptr<zeb::IZEBRecord> edoRow,
                                           std::shared_ptr<zeb::IZEBRecord> elementRow,
                                           std::shared_ptr<zeb::IZEBDatabase> propSchema)
    : FEDORow(std::move(edoRow)),
      FElementRow(std::move(elementRow)),
      FPropSchema(std::move(propSchema)) {
  if (!FEDORow) throw base::Exception("属性值缺少图元记录");
  SetNotifyEnabled(true);
  // The element's rows have to be there before the private record is made, since ResetPropData
  // fills it from them.
  FetchElementRows();
  // A drawing row without stored private values gets them from the element now; one that has them
  // keeps its own, whatever the element says.
  if (!FEDORow->HasField("PropData") || FEDORow->IsNull("PropData")) {
    ResetPropData();
  } else if ((FPrivate = NewPrivateRecord())) {
    LoadPropData(*FPrivate);
  }
}

TMXTZEBEDOPropValues::TMXTZEBEDOPropValues(std::shared_ptr<zeb::IZEBRecord> edoRow,
                                           std::shared_ptr<zeb::IZEBRecord> elementRow,
                                           TMXTEDOTypeTables& types)
    // elementRow is copied, not moved: the rows are looked up from it among the same arguments.
    : TMXTZEBEDOPropValues(
          std::move(edoRow), elementRow, types,
          elementRow ? types.RowsOf(*elementRow) : TMXTEDOTypeTables::TElementRows{}) {}

// The rows arrive already looked up. A missing type means the type tables could not serve this
// element, and the rows are then found the long way, as in the first constructor.
TMXTZEBEDOPropValues::TMXTZEBEDOPropValues(std::shared_ptr<zeb::IZEBRecord> edoRow,
                                           std::shared_ptr<zeb::IZEBRecord> elementRow,
                                           TMXTEDOTypeTables& types,
                                           TMXTEDOTypeTables::TElementRows found)
    : FEDORow(std::move(edoRow)),
      FElementRow(std::move(elementRow)),
      FPropSchema(types.PropSchema()) {
  if (!FEDORow) throw base::Exception("属性值缺少图元记录");
  SetNotifyEnabled(true);
  if (!found.Type) {
    FetchElementRows();
  } else {
    FGeoRow = std::move(found.Geo);
    FMXTRow = std::move(found.Mxt);
  }
  // Comes after both branches, because filling a new private record reads the rows set there.
  LoadPrivate(found.Type);
}

// With no type entry the private table is found through the element's references. An entry that
// has no private table leaves FPrivate null and the blob unread.
void TMXTZEBEDOPropValues::LoadPrivate(const TMXTEDOTypeTables::TEntry* type) {
  if (!FEDORow->HasField("PropData") || FEDORow->IsNull("PropData")) {
    ResetPropData();
  } else if (!type) {
    if ((FPrivate = NewPrivateRecord())) LoadPropData(*FPrivate);
  } else if (FPropSchema && type->PrivateTable) {
    {
      // Held for making the record and no longer: LoadPropData notifies listeners, and one that
      // took the same mutex on this thread would deadlock.
      const auto lock = MXTPropValuesIntf::LockSchema(FPropSchema.get());
      FPrivate = type->PrivateTable->NewRecord();
    }
    if (FPrivate) LoadPropData(*FPrivate);
  }
}

TMXTZEBEDOPropValues::~TMXTZEBEDOPropValues() = default;

// The answer is read by position: 1 is the _GEO row, 2 the MXT row. Has to run again whenever
// FElementRow changes.
void TMXTZEBEDOPropValues::FetchElementRows() {
  auto rows = MXTModelDBUtils::GetElementPropRecords(FElementRow);
  FGeoRow = rows[1];
  FMXTRow = rows[2];
}

// ---- the tables of element types ----

TMXTEDOTypeTables::TRowTable::TRowTable(std::shared_ptr<zeb::IZEBTable> table)
    : Table(std::move(table)) {
  // Remembered so that RowOf does not search by a field the table lacks. A missing table leaves it
  // false, and RowOf then answers null.
  HasElementID = Table && Table->HasField("ElementID");
  if (!HasElementID) return;
  // A negative number means there is no index on ElementID; ByElement stays null and RowOf falls
  // back to Locate.
  if (const int number = Table->IndexFileOf("ElementID"); number >= 0) {
    ByElement = Table->IndexFile(number);
  }
}

std::shared_ptr<zeb::IZEBRecord> TMXTEDOTypeTables::TRowTable::RowOf(
    std::int32_t elementID) const {
  if (ByElement) return ByElement->FirstWithKey(elementID);
  return HasElementID ? Table->Locate("ElementID", base::Variant(elementID)) : nullptr;
}

TMXTEDOTypeTables::TMXTEDOTypeTables(std::shared_ptr<zeb::IZEBDatabase> propSchema)
    : FPropSchema(std::move(propSchema)) {}

TMXTEDOTypeTables::~TMXTEDOTypeTables() = default;

// The entry is used after the lock is released, so entries have to stay in place once they are
// added. Without FShared there is no locking, and the object must then stay with one thread at a
// time.
const TMXTEDOTypeTables::TEntry* TMXTEDOTypeTables::Of(const zeb::IZEBRecord& element) {
  if (!FShared) return FindOrMake(element);
  const std::lock_guard lock(FLock);
  return FindOrMake(element);
}

// An empty Type goes with empty rows and tells the constructor to look the rows up itself.
TMXTEDOTypeTables::TElementRows TMXTEDOTypeTables::RowsOf(const zeb::IZEBRecord& element) {
  TElementRows rows;
  rows.Type = Of(element);
  if (rows.Type) {
    const std::int32_t id = element.ID();
    rows.Geo = rows.Type->Geo.RowOf(id);
    rows.Mxt = rows.Type->Mxt.RowOf(id);
  }
  return rows;
}

// When the object is shared, the caller holds FLock. Null means the element cannot be served from
// here: it is detached or deleted, has no type, or belongs to no database or to another one than
// the first element's.
const TMXTEDOTypeTables::TEntry* TMXTEDOTypeTables::FindOrMake(const zeb::IZEBRecord& element) {
  if (element.IsDetached() || element.IsDeleted()) return nullptr;
  const int typeField = element.FieldIndex("ElementTypeID");
  if (typeField < 0 || element.IsNull(typeField)) return nullptr;
  auto table = element.Table();
  auto database = table ? table->Database() : nullptr;
  if (!database) return nullptr;
  // The first element fixes the database, because the entries hold tables of that database and are
  // keyed by type id alone. The same id in another database could mean another type.
  if (!FDatabase) {
    FDatabase = database;
  } else if (FDatabase != database) {
    return nullptr;
  }
  const std::int32_t typeID = element.GetAsInteger(typeField);
  if (auto found = FEntries.find(typeID); found != FEntries.end()) return &found->second;
  // As each element finds them: its type by reference, the tables by the type's code.
  TEntry entry;
  std::string code;
  if (auto type = element.Ref("~ElementTypeID")) code = type->GetAsString("Code");
  // A type without a code still gets an entry, with empty tables, so that the next element of the
  // type does not search again.
  if (!code.empty()) {
    entry.Geo = TRowTable(database->TableByName(MXTModelDBUtils::GeoTableName(code)));
    entry.Mxt = TRowTable(database->TableByName(MXTModelDBUtils::MxtTableName(code)));
    if (FPropSchema) {
      // FLock may already be held here, so the order is FLock, then the schema lock. Code that
      // holds the schema lock and asks a shared object for a type could deadlock.
      const auto lock = MXTPropValuesIntf::LockSchema(FPropSchema.get());
      entry.PrivateTable = FPropSchema->TableByName(code);
    }
  }
  return &FEntries.emplace(typeID, std::move(entry)).first->second;
}

// The private table bears the code of the element's type. The element is taken from the drawing
// row's reference, or from FElementRow while the row is detached or has no ElementID. An empty
// name means there is no private record to be had.
std::string TMXTZEBEDOPropValues::PrivateTableName() const {
  if (!FPropSchema) return {};
  std::shared_ptr<zeb::IZEBRecord> element;
  if (!FEDORow->IsDetached() && FEDORow->HasField("ElementID")) {
    element = MXTModelDBUtils::GetReferencedRecord(FEDORow.get(), "ElementID");
  } else {
    element = FElementRow;
  }
  if (!element || element->IsDetached() || !element->HasField("ElementTypeID")) return {};
  auto type = MXTModelDBUtils::GetReferencedRecord(element.get(), "ElementTypeID");
  return type ? type->GetAsString("Code") : std::string();
}

std::shared_ptr<zeb::IZEBTable> TMXTZEBEDOPropValues::PrivateSchemaTable() const {
  const std::string code = PrivateTableName();
  // A code that is not empty implies FPropSchema is set, since PrivateTableName answers empty
  // without it. NewPrivateRecord relies on the same.
  if (code.empty()) return nullptr;
  const auto lock = MXTPropValuesIntf::LockSchema(FPropSchema.get());
  return FPropSchema->TableByName(code);
}

std::shared_ptr<zeb::IZEBRecord> TMXTZEBEDOPropValues::NewPrivateRecord() const {
  const std::string code = PrivateTableName();
  if (code.empty()) return nullptr;
  // Making a record changes the schema model, which other threads may reach. One hold for the
  // table and its record; none while a project builds its elements in a copy of its own (both
  // sides of a comparison build theirs side by side, each element making one).
  const auto lock = MXTPropValuesIntf::LockSchema(FPropSchema.get());
  auto table = FPropSchema->TableByName(code);
  return table ? table->NewRecord() : nullptr;
}

// Has to search in the same order as Locate, or GetFieldValue would read another record than the
// other reads. Where two records have the same name, the earlier one hides the later.
std::shared_ptr<zeb::IZEBField> TMXTZEBEDOPropValues::FindField(std::string_view name) const {
  if (auto field = FEDORow->Field(name)) return field;
  if (FPrivate)
    if (auto field = FPrivate->Field(name)) return field;
  return FindElementField(name);
}

// Leaves out the drawing row and the private record: InitPropDataFromElement needs the element's
// own value, not the private copy it is about to fill.
std::shared_ptr<zeb::IZEBField> TMXTZEBEDOPropValues::FindElementField(
    std::string_view name) const {
  for (const auto* row : {&FGeoRow, &FMXTRow, &FElementRow}) {
    if (*row)
      if (auto field = (*row)->Field(name)) return field;
  }
  return nullptr;
}

namespace {

// Where a name was last found among an element's five records, by their schemas: elements ask
// for the same few dozen names in records of the same few schemas again and again, and a
// lookup in up to five schemas costs several times a comparison with the last answer. An
// answer holds while no schema's field names changed (FieldNamesGeneration); kept per thread,
// as elements are read on many threads. Zero-filled: an empty slot's stamp is 0.
constexpr std::size_t kRecordsOfElement = 5;
// A longer name is still found, but looked up each time and not remembered. The length also has to
// fit NameLength, which is one byte.
constexpr std::size_t kMemoNameBytes = 39;
struct TNameFound {
  std::uint64_t Stamp;  // FieldNamesGeneration() + 1 when found
  const zeb::IZEBTableSchema* Schemas[kRecordsOfElement];
  int Field;
  std::int8_t Row;  // -1: in none of the records
  std::uint8_t NameLength;
  char Name[kMemoNameBytes];
};
// Each slot holds one answer, and a name that falls on a taken slot replaces what was there. That
// costs a new search and no wrong answer, as Locate compares the whole key.
constexpr std::size_t kNamesFound = 512;
thread_local TNameFound tNamesFound[kNamesFound];

// Names are mostly literals asked for at a few places each: their addresses spread them over
// the slots without reading them. Elements of several types come in turn: the schemas of the
// type's own records (private values, _GEO) give each type slots of its own.
TNameFound& NameFoundSlot(std::string_view name, const zeb::IZEBTableSchema* const* schemas) {
  // The same name at two addresses may take two slots; the address picks the slot but proves
  // nothing about the name.
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(name.data()) ^ name.size();
  at ^= reinterpret_cast<std::uintptr_t>(schemas[1]) * 3 ^
        reinterpret_cast<std::uintptr_t>(schemas[2]);
  at *= 0x9E3779B97F4A7C15ull;
  // The upper half of the product is used, where the multiplication has mixed in the low bits of
  // the address.
  return tNamesFound[(at >> 32) % kNamesFound];
}

// base::CompareText's answer for two texts of the same length, eight bytes at a time: the
// getters' names are searched by the hundred thousand while elements load, and a byte at a
// time was most of the search. ASCII letters fold to capitals, every other byte stays.
int CompareTextOfLength(const char* a, const char* b, std::size_t n) {
  // The lowest byte of a word has to be the first in the text, or the search for the first
  // difference below would find the last one.
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  auto fold = [](std::uint64_t x) {
    // Per byte, with no carry into the next: the high bit marks 'a' <= low 7 bits <= 'z' in a
    // byte whose own high bit is clear; shifted down it is the 0x20 a capital lacks.
    const std::uint64_t low7 = x & ~kHigh;
    // For 'a' (0x61) the sum is 0x80 and the high bit is set; for the byte before it, 0x7F, it is
    // not. The next line does the same past 'z': 0x7A gives 0x7F, 0x7B gives 0x80. The largest sum
    // is 0x9E, so nothing carries over. The mark 0x80 shifted by 2 is 0x20, and 0x61 becomes 0x41.
    const std::uint64_t fromA = low7 + kOnes * (0x80 - 'a');
    const std::uint64_t pastZ = low7 + kOnes * (0x80 - 'z' - 1);
    return x ^ ((fromA & ~pastZ & ~x & kHigh) >> 2);
  };
  std::size_t i = 0;
  // A name of 13 bytes takes one round here and five in the loop below. The bytes are copied by
  // memcpy because a name need not start at an aligned address.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x == y) continue;
    x = fold(x);
    y = fold(y);
    if (x == y) continue;
    // Clearing the low three bits turns a bit number into the start of its byte: a first
    // difference at bit 19 gives 16, the third byte.
    const int shift = std::countr_zero(x ^ y) & ~7;  // the first byte that differs
    return static_cast<int>((x >> shift) & 0xFF) - static_cast<int>((y >> shift) & 0xFF);
  }
  for (; i < n; ++i) {
    // Taken as unsigned, so bytes from 0x80 up sort after ASCII, just as in the eight-byte rounds.
    auto upper = [](char c) {
      return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    };
    const int d = upper(a[i]) - upper(b[i]);
    if (d != 0) return d;
  }
  return 0;
}

}  // namespace

TMXTZEBEDOPropValues::TOwner TMXTZEBEDOPropValues::Locate(std::string_view name) const {
  const std::shared_ptr<zeb::IZEBRecord>* const rows[kRecordsOfElement] = {
      &FEDORow, &FPrivate, &FGeoRow, &FMXTRow, &FElementRow};
  const zeb::IZEBTableSchema* schemas[kRecordsOfElement];
  // The schemas are part of the key, with null for a missing record. Once FPrivate appears or the
  // element's rows change to other schemas, earlier answers no longer match.
  for (std::size_t i = 0; i < kRecordsOfElement; ++i)
    schemas[i] = *rows[i] ? &(*rows[i])->Schema() : nullptr;
  // One is added so that generation 0 does not match the stamp of an empty slot.
  const std::uint64_t stamp = zeb::FieldNamesGeneration() + 1;
  const bool kept = name.size() <= kMemoNameBytes;
  TNameFound& found = NameFoundSlot(name, schemas);
  // A hit needs the same generation, name and five schemas. The name is compared by exact bytes,
  // so another spelling of its case is searched anew. The slot keeps a row number and not a
  // record, so one element's answer serves another with the same schemas; a name found nowhere is
  // remembered too.
  if (kept && found.Stamp == stamp && found.NameLength == name.size() &&
      std::memcmp(found.Name, name.data(), name.size()) == 0 &&
      std::memcmp(found.Schemas, schemas, sizeof schemas) == 0)
    return found.Row < 0 ? TOwner{} : TOwner{rows[found.Row], found.Field};
  // The result points at one of this object's own record members, so it must not outlive the
  // object, and it follows that member if another record is assigned to it.
  TOwner owner;
  std::int8_t row = -1;
  // Hashed once for all the schemas that are searched.
  const std::uint64_t hash = zeb::FieldNameHash(name);
  for (std::size_t i = 0; i < kRecordsOfElement && !owner.Row; ++i)
    if (schemas[i])
      if (const int field = (*rows[i])->FieldIndex(name, hash); field >= 0) {
        owner = {rows[i], field};
        row = static_cast<std::int8_t>(i);
      }
  if (kept) {
    found.Stamp = stamp;
    std::memcpy(found.Schemas, schemas, sizeof schemas);
    found.Field = owner.Field;
    found.Row = row;
    found.NameLength = static_cast<std::uint8_t>(name.size());
    std::memcpy(found.Name, name.data(), name.size());
  }
  return owner;
}

std::shared_ptr<zeb::IZEBRecord> TMXTZEBEDOPropValues::FindRecordOfField(
    std::string_view name) const {
  const TOwner owner = Locate(name);
  return owner.Row ? *owner.Row : nullptr;
}

// For callers that cannot go on without the field; Locate itself reports a missing one by an empty
// Row.
TMXTZEBEDOPropValues::TOwner TMXTZEBEDOPropValues::OwnerOf(std::string_view name) const {
  const TOwner owner = Locate(name);
  if (!owner.Row) RaiseNotFound(name);
  return owner;
}

bool TMXTZEBEDOPropValues::HasField(std::string_view name) const {
  return Locate(name).Row != nullptr;
}

// Setting the same record again changes nothing. The private record is not refilled from the new
// element; ResetPropData does that. A null record leaves the ElementID in the drawing row as it
// was.
void TMXTZEBEDOPropValues::SetElementRecord(std::shared_ptr<zeb::IZEBRecord> record) {
  if (record == FElementRow || (record && FElementRow && record->IsSame(*FElementRow))) return;
  FElementRow = std::move(record);
  if (FElementRow) {
    FEDORow->SetAsInteger("ElementID", FElementRow->ID());
    if (FEDORow->HasField("FloorID") && FElementRow->HasField("FloorID"))
      FEDORow->SetValue("FloorID", FElementRow->GetValue("FloorID"));
  }
  // The _GEO and MXT rows still belong to the previous element until this call.
  FetchElementRows();
}

// ---- private record ----

std::shared_ptr<zeb::IZEBRecord> TMXTZEBEDOPropValues::ResetPropData() {
  // Without a private table the blob and the record stay as they are. An existing private record
  // is refilled, not replaced, so fields that InitPropDataFromElement passes over keep their
  // values.
  if (!PrivateSchemaTable()) return nullptr;
  if (!FPrivate) FPrivate = NewPrivateRecord();
  InitPropDataFromElement(*FPrivate);
  SavePropData(*FPrivate);
  return FPrivate;
}

void TMXTZEBEDOPropValues::InitPropDataFromElement(zeb::IZEBRecord& record) {
  // Fields from index 255 on are not filled from the element.
  const int count = std::min(record.FieldCount(), 255);
  for (int i = 0; i < count; ++i) {
    auto field = record.Field(i);
    auto source = FindElementField(field->Name());
    // A field is copied when the element's field of the same name is marked PublicFlag false; the
    // rest keep what the record has.
    if (!source || !IsPrivateField(*source)) continue;
    const auto kind = source->Kind();
    if (kind == zeb::TZEBFieldKind::fkPrimaryKey || kind == zeb::TZEBFieldKind::fkForeignKey ||
        kind == zeb::TZEBFieldKind::fkNestedTable)
      continue;
    // A default is stored as null where the private field allows it. With a default of 0, a source
    // value of 0 becomes null, or is copied as 0 if the field is required.
    if (MXTEDOPropValues::IsFieldDefault(*source) && !SchemaForbidsNull(*field)) {
      field->SetNull();
      continue;
    }
    field->SetValue(source->GetValue());
  }
}

void TMXTZEBEDOPropValues::StorePropDataBlob(const base::Variant& blob) {
  FEDORow->SetValue("PropData", blob);
}

void TMXTZEBEDOPropValues::SavePropData(zeb::IZEBRecord& record) {
  base::TMemoryStream stream;
  // The last argument has to agree with the one in LoadPropData, which reads these bytes back.
  zeb::TZEBRecordStreamBuilder::WriteFields(stream, record, true);
  StorePropDataBlob(MXTCommonUtils::StreamToBlob(stream));
  // No single field is named, as the whole record was stored; SetPrivateValue names its field
  // instead.
  NotifyChanged({nullptr, true});
}

void TMXTZEBEDOPropValues::LoadPropData(zeb::IZEBRecord& record) {
  try {
    // Read from the bytes the row's value holds, not from copies of them.
    const base::Variant blob = FEDORow->GetValue("PropData");
    // The stream views the bytes of blob, so blob has to outlive it. A null or empty value gives
    // an empty stream.
    base::TMemoryStream stream =
        blob.IsNullOrEmpty() ? base::TMemoryStream() : base::TMemoryStream::View(blob.AsBytes());
    zeb::TZEBRecordStreamBuilder::ReadFields(stream, record, true);
  } catch (const std::exception&) {
    // A damaged blob keeps what was read; the element stays usable and its container lists
    // it with the model's check errors.
    FPropDataDamaged = true;
  }
  NotifyChanged({nullptr, true});
}

// An empty stream changes nothing. The bytes go into the row first because LoadPropData reads them
// from there, and a new record is taken so that no value of the old one is left over. Without a
// private table the blob is stored all the same.
void TMXTZEBEDOPropValues::LoadPropDataFromStream(base::TStream* stream) {
  if (!stream || stream->Size() <= 0) return;
  StorePropDataBlob(MXTCommonUtils::StreamToBlob(*stream));
  if (auto record = NewPrivateRecord()) {
    FPrivate = record;
    LoadPropData(*FPrivate);
  }
}

// With nullUnlessRequired the value is used only for a field that must not be null: 5 is stored as
// 5 in a required field and as null in any other. No private record or no such field: nothing
// happens.
void TMXTZEBEDOPropValues::SetPrivateValue(std::string_view name, const base::Variant& value,
                                           bool nullUnlessRequired) {
  if (!FPrivate) return;
  auto field = FPrivate->Field(name);
  if (!field) return;
  if (!nullUnlessRequired || SchemaForbidsNull(*field)) {
    field->SetValue(value);
  } else {
    field->SetNull();
  }
  SavePropData(*FPrivate);
  // The second notice for one change: SavePropData has already sent the one for the whole record.
  NotifyChanged({field, false});
}

void TMXTZEBEDOPropValues::NotifyChanged(const TMXTPropValuesArgv& argv) {
  Changed(this, &argv);
}

// The drawing row is copied into a new record of its table, while the element row and the schema
// are shared. The constructor unpacks a private record of the copy's own from the copied PropData.
// Registered getters are not carried over.
std::shared_ptr<IPropValues> TMXTZEBEDOPropValues::Clone() const {
  auto copy = FEDORow->Table()->NewRecord();
  copy->Assign(*FEDORow);
  return std::make_shared<TMXTZEBEDOPropValues>(copy, FElementRow, FPropSchema);
}

// ---- getters ----

void TMXTZEBEDOPropValues::RegisterGetter(std::string_view name, TPropGetter getter,
                                          std::uint8_t kind) {
  // A shared list is constant and may serve other objects, so it is copied before this object adds
  // to it.
  if (FSharedGetters) {
    FGetters = *FSharedGetters;
    FSharedGetters.reset();
  }
  FGetters.push_back(
      TPropGetProc{std::string(name), static_cast<int>(name.size()), std::move(getter), kind});
}

void TMXTZEBEDOPropValues::EndRegister() {
  if (FGettersUnsorted) {
    // FindGetter's binary search depends on this order: length first, then name without regard to
    // case. "Width" comes before "Height", and "Height" before "Length".
    std::stable_sort(FGetters.begin(), FGetters.end(),
                     [](const TPropGetProc& a, const TPropGetProc& b) {
                       if (a.NameLength != b.NameLength) return a.NameLength < b.NameLength;
                       return base::CompareText(a.Name, b.Name) < 0;
                     });
    FGettersUnsorted = false;
  }
  // Getters added after this call are not searched until it is called again.
  FSearchableCount = static_cast<int>(FGetters.size());
}

// Hands the list over to shared ownership and goes on reading from it. Null while registration is
// unfinished, as others could not search such a list.
std::shared_ptr<const std::vector<TPropGetProc>> TMXTZEBEDOPropValues::ShareGetters() {
  if (FSharedGetters) return FSharedGetters;
  if (FGettersUnsorted || FSearchableCount != static_cast<int>(FGetters.size())) return nullptr;
  FSharedGetters = std::make_shared<const std::vector<TPropGetProc>>(std::move(FGetters));
  FGetters.clear();
  return FSharedGetters;
}

// Taken only by an object without getters, so none of its own are lost. One list can serve many
// objects because the object is passed to the getter at each call.
void TMXTZEBEDOPropValues::AdoptGetters(std::shared_ptr<const std::vector<TPropGetProc>> getters) {
  if (!getters || !HasNoGetters()) return;
  FSharedGetters = std::move(getters);
  FGettersUnsorted = false;
  FSearchableCount = static_cast<int>(FSharedGetters->size());
}

const TPropGetProc* TMXTZEBEDOPropValues::FindGetter(std::string_view name) const {
  const std::vector<TPropGetProc>& getters = FSharedGetters ? *FSharedGetters : FGetters;
  const int length = static_cast<int>(name.size());
  int low = 0;
  int high = FSearchableCount - 1;
  // With Width, Height and Material, asking for "material" probes Height first; 6 is less than 8,
  // so low becomes 2 and the next probe matches. Names are compared only at equal length, which
  // CompareTextOfLength requires.
  while (low <= high) {
    const int middle = (low + high) / 2;
    const TPropGetProc& probe = getters[middle];
    if (probe.NameLength > length) {
      high = middle - 1;
    } else if (probe.NameLength < length) {
      low = middle + 1;
    } else {
      const int c = CompareTextOfLength(name.data(), probe.Name.data(), name.size());
      if (c > 0) {
        low = middle + 1;
      } else if (c < 0) {
        high = middle - 1;
      } else {
        return &probe;
      }
    }
  }
  return nullptr;
}

// ---- reads ----

bool TMXTZEBEDOPropValues::IsNull(std::string_view name) const {
  // Looks at the stored field, even if a getter answers for the name.
  const TOwner owner = OwnerOf(name);
  return owner.Record().IsNull(owner.Field);
}

bool TMXTZEBEDOPropValues::IsDefault(std::string_view name) const {
  const TOwner owner = OwnerOf(name);
  return MXTEDOPropValues::IsFieldDefault(*owner.Record().Field(owner.Field));
}

double TMXTZEBEDOPropValues::GetFloat(std::string_view name) const {
  // A getter that needs the field under its own name has to use GetStoredFloat, which skips the
  // getters; GetFloat would call it again without end. The same holds for the other types.
  if (auto getter = GetterOf<TPropFloatGetter>(FindGetter(name))) return (*getter)(FGetterObject);
  return GetStoredFloat(name);
}

std::int32_t TMXTZEBEDOPropValues::GetInteger(std::string_view name) const {
  if (auto getter = GetterOf<TPropIntegerGetter>(FindGetter(name))) return (*getter)(FGetterObject);
  return GetStoredInteger(name);
}

std::string TMXTZEBEDOPropValues::GetString(std::string_view name) const {
  if (auto getter = GetterOf<TPropStringGetter>(FindGetter(name))) return (*getter)(FGetterObject);
  return GetStoredString(name);
}

bool TMXTZEBEDOPropValues::GetBoolean(std::string_view name) const {
  if (auto getter = GetterOf<TPropBooleanGetter>(FindGetter(name))) return (*getter)(FGetterObject);
  return GetStoredBoolean(name);
}

base::Variant TMXTZEBEDOPropValues::GetFieldValue(std::string_view name) const {
  auto field = FindField(name);
  if (!field) RaiseNotFound(name);
  return field->GetValue();
}

// A missing field reads as 0 here, while the integer, string and boolean reads raise.
double TMXTZEBEDOPropValues::GetStoredFloat(std::string_view name) const {
  const TOwner owner = Locate(name);
  return owner.Row ? owner.Record().GetAsFloat(owner.Field) : 0.0;
}

std::int32_t TMXTZEBEDOPropValues::GetStoredInteger(std::string_view name) const {
  const TOwner owner = OwnerOf(name);
  return owner.Record().GetAsInteger(owner.Field);
}

std::string TMXTZEBEDOPropValues::GetStoredString(std::string_view name) const {
  const TOwner owner = OwnerOf(name);
  return owner.Record().GetAsString(owner.Field);
}

// For callers that must tell a missing field from an empty text without an exception.
std::optional<std::string> TMXTZEBEDOPropValues::FindStoredString(std::string_view name) const {
  const TOwner owner = Locate(name);
  if (!owner.Row) return std::nullopt;
  return owner.Record().GetAsString(owner.Field);
}

bool TMXTZEBEDOPropValues::GetStoredBoolean(std::string_view name) const {
  const TOwner owner = OwnerOf(name);
  return owner.Record().GetAsBoolean(owner.Field);
}

base::Variant TMXTZEBEDOPropValues::GetStoredValue(std::string_view name) const {
  const TOwner owner = OwnerOf(name);
  return owner.Record().GetValue(owner.Field);
}

// ---- writes ----

void TMXTZEBEDOPropValues::SetFloat(std::string_view name, double value) {
  // Writes to the first record that has the name, which may be the element's row that other
  // objects hold as well. A private field changes in FPrivate alone: PropData is not rewritten and
  // listeners are not told, both of which SetPrivateValue does. The other setters work the same
  // way.
  const TOwner owner = OwnerOf(name);
  owner.Record().SetAsFloat(owner.Field, value);
}

void TMXTZEBEDOPropValues::SetInteger(std::string_view name, std::int32_t value) {
  const TOwner owner = OwnerOf(name);
  owner.Record().SetAsInteger(owner.Field, value);
}

void TMXTZEBEDOPropValues::SetString(std::string_view name, std::string_view value) {
  const TOwner owner = OwnerOf(name);
  owner.Record().SetAsString(owner.Field, value);
}

void TMXTZEBEDOPropValues::SetBoolean(std::string_view name, bool value) {
  const TOwner owner = OwnerOf(name);
  owner.Record().SetAsBoolean(owner.Field, value);
}

void TMXTZEBEDOPropValues::SetValue(std::string_view name, const base::Variant& value) {
  const TOwner owner = OwnerOf(name);
  owner.Record().SetValue(owner.Field, value);
}

void TMXTZEBEDOPropValues::SetNull(std::string_view name) {
  const TOwner owner = OwnerOf(name);
  owner.Record().SetNull(owner.Field);
}

namespace MXTPropValuesIntf {

// One mutex for the whole process, used by the material rules too. It is not recursive: a thread
// that holds it must not call anything that takes it.
std::mutex& GetPropLock() {
  static std::mutex lock;
  return lock;
}

namespace {
// Per thread, so a schema owned by one thread is still locked by the others.
thread_local const zeb::IZEBDatabase* tOwnedSchema = nullptr;
}  // namespace

// Scopes may nest, each restoring the one before it. They have to end in reverse order and on the
// thread that opened them.
TOwnedSchemaScope::TOwnedSchemaScope(const zeb::IZEBDatabase* schema)
    : FPrevious(std::exchange(tOwnedSchema, schema)) {}

TOwnedSchemaScope::~TOwnedSchemaScope() {
  tOwnedSchema = FPrevious;
}

// For the schema this thread owns the result holds no mutex; for another schema, or none, it holds
// the property lock. The caller has to keep the result in a variable, since a discarded one
// unlocks at once.
std::unique_lock<std::mutex> LockSchema(const zeb::IZEBDatabase* schema) {
  if (schema && schema == tOwnedSchema) return {};
  return std::unique_lock(GetPropLock());
}

}  // namespace MXTPropValuesIntf

}  // namespace mxt
