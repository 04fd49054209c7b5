#pragma once

// The property values of one drawn element over its five records (see prop_values_intf.h).
//
// The private record is a detached record of the private-property schema table named by
// the element type's code (the database given at creation, shared by every model of the
// process); it is serialised into the EDO row's blob "PropData" as one field-count byte
// and every field in the record's order. A type without a schema table has no private
// record: reads fall through to the element's rows.
//
// Changes are reported to the owner (the element) through TMXTUpdateAbleObject::Changed
// with this object as sender and a TMXTPropValuesArgv as data.

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "model/core/prop_values_intf.h"
#include "model/core/update_able_object.h"

namespace zeb {
class IZEBDatabase;
class IZEBIndexFile;
class IZEBTable;
}  // namespace zeb

namespace mxt {

// What the property values of an element type's elements need of its tables, found once per
// type by a load that builds many elements (each element would otherwise find its type's
// code and three tables by name): the type's _GEO and _MXT tables in the element rows'
// database and its private-property schema table. One load of one model owns it, on the
// load's thread (and, while it is shared, on the threads reading the load's rows ahead); the
// types and tables do not change while it lives.
class TMXTEDOTypeTables {
 public:
  // propSchema: as for TMXTZEBEDOPropValues.
  explicit TMXTEDOTypeTables(std::shared_ptr<zeb::IZEBDatabase> propSchema);
  ~TMXTEDOTypeTables();
  TMXTEDOTypeTables(const TMXTEDOTypeTables&) = delete;
  TMXTEDOTypeTables& operator=(const TMXTEDOTypeTables&) = delete;

  // One of a type's element-row tables and how its row of an element is found: through the
  // table's index on ElementID where it has one, else by Locate.
  struct TRowTable {
    std::shared_ptr<zeb::IZEBTable> Table;          // nil where the model has none
    std::shared_ptr<zeb::IZEBIndexFile> ByElement;  // nil without an index on ElementID
    bool HasElementID = false;
    explicit TRowTable(std::shared_ptr<zeb::IZEBTable> table = nullptr);
    // The first row in table order whose ElementID is elementID; nil when none is or the
    // table has no ElementID.
    std::shared_ptr<zeb::IZEBRecord> RowOf(std::int32_t elementID) const;
  };
  struct TEntry {
    TRowTable Geo, Mxt;
    std::shared_ptr<zeb::IZEBTable> PrivateTable;  // nil without a private-property table
  };
  // The entry of an element row's type; nil for a row no entry answers for (detached,
  // deleted, without a type, or of another database than the rows asked before). An entry
  // stays where it is while the object lives.
  const TEntry* Of(const zeb::IZEBRecord& element);
  // An element row's entry and its rows in the entry's tables.
  struct TElementRows {
    const TEntry* Type = nullptr;  // nil as for Of: the rows are then not looked up
    std::shared_ptr<zeb::IZEBRecord> Geo, Mxt;
  };
  TElementRows RowsOf(const zeb::IZEBRecord& element);
  // While shared, Of and RowsOf may be called on several threads at once (the entries are
  // then made under a lock).
  void SetShared(bool shared) { FShared = shared; }
  const std::shared_ptr<zeb::IZEBDatabase>& PropSchema() const { return FPropSchema; }

 private:
  const TEntry* FindOrMake(const zeb::IZEBRecord& element);

  std::shared_ptr<zeb::IZEBDatabase> FPropSchema;
  std::shared_ptr<zeb::IZEBDatabase> FDatabase;
  std::unordered_map<std::int32_t, TEntry> FEntries;  // by ElementTypeID
  bool FShared = false;
  std::mutex FLock;
};

class TMXTZEBEDOPropValues : public TMXTUpdateAbleObject, public IPropValues {
 public:
  // edoRow must not be nil; elementRow may be. propSchema: the first database of the
  // private-property schema model, nil when there is none.
  TMXTZEBEDOPropValues(std::shared_ptr<zeb::IZEBRecord> edoRow,
                       std::shared_ptr<zeb::IZEBRecord> elementRow,
                       std::shared_ptr<zeb::IZEBDatabase> propSchema = nullptr);
  // The same, for an element row that is the one the EDO row's ElementID names, with the
  // type's tables taken from `types` (and its private-property schema).
  TMXTZEBEDOPropValues(std::shared_ptr<zeb::IZEBRecord> edoRow,
                       std::shared_ptr<zeb::IZEBRecord> elementRow, TMXTEDOTypeTables& types);
  // The same, with what types.RowsOf(*elementRow) answered, found before (empty rows: looked
  // up as the EDO row names them).
  TMXTZEBEDOPropValues(std::shared_ptr<zeb::IZEBRecord> edoRow,
                       std::shared_ptr<zeb::IZEBRecord> elementRow, TMXTEDOTypeTables& types,
                       TMXTEDOTypeTables::TElementRows found);
  ~TMXTZEBEDOPropValues() override;

  std::shared_ptr<zeb::IZEBField> FindField(std::string_view name) const override;
  std::shared_ptr<zeb::IZEBField> FindElementField(std::string_view name) const override;
  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const override { return FEDORow; }
  zeb::IZEBRecord* EDORow() const override { return FEDORow.get(); }
  std::shared_ptr<zeb::IZEBRecord> GetElementRecord() const override { return FElementRow; }
  void SetElementRecord(std::shared_ptr<zeb::IZEBRecord> record) override;
  std::shared_ptr<zeb::IZEBRecord> GetMXTRecord() const override { return FMXTRow; }
  std::shared_ptr<zeb::IZEBRecord> GetGeoRecord() const override { return FGeoRow; }
  std::shared_ptr<zeb::IZEBRecord> GetPropDataRecord() const override { return FPrivate; }
  std::shared_ptr<zeb::IZEBRecord> ResetPropData() override;
  bool IsNull(std::string_view name) const override;
  bool IsDefault(std::string_view name) const override;
  double GetFloat(std::string_view name) const override;
  std::int32_t GetInteger(std::string_view name) const override;
  std::string GetString(std::string_view name) const override;
  bool GetBoolean(std::string_view name) const override;
  base::Variant GetFieldValue(std::string_view name) const override;
  std::shared_ptr<IPropValues> Clone() const override;
  void NotifyChanged(const TMXTPropValuesArgv& argv) override;
  void SetGetterObject(TMXTUpdateAbleObject* object) override { FGetterObject = object; }
  void SetPrivateValue(std::string_view name, const base::Variant& value,
                       bool nullUnlessRequired) override;
  void SavePropData(zeb::IZEBRecord& record) override;
  void LoadPropDataFromStream(base::TStream* stream) override;
  void LoadPropData(zeb::IZEBRecord& record) override;
  // The PropData blob could not be read in full.
  bool HasDamagedPropData() const { return FPropDataDamaged; }
  void BeginRegister() override { FGettersUnsorted = true; }
  void RegisterGetter(std::string_view name, TPropGetter getter, std::uint8_t kind = 1) override;
  void EndRegister() override;
  // Getter tables shared by every element of one class: the registrations of a class do not
  // depend on the element, so the first element's table serves the rest without rebuilding it.
  // True when nothing is registered yet.
  bool HasNoGetters() const { return FGetters.empty() && !FSharedGetters; }
  // The registered getters as a table others may adopt; nil while a registration is still
  // unfinished (registered after the last EndRegister). Later registrations copy it first.
  std::shared_ptr<const std::vector<TPropGetProc>> ShareGetters();
  // Takes a shared table in place of registering; only while nothing is registered.
  void AdoptGetters(std::shared_ptr<const std::vector<TPropGetProc>> getters);
  void SetOwner(TMXTUpdateAbleObject* owner) override { TMXTUpdateAbleObject::SetOwner(owner); }
  std::shared_ptr<zeb::IZEBRecord> FindRecordOfField(std::string_view name) const override;
  bool HasField(std::string_view name) const override;
  double GetStoredFloat(std::string_view name) const override;
  std::int32_t GetStoredInteger(std::string_view name) const override;
  std::string GetStoredString(std::string_view name) const override;
  std::optional<std::string> FindStoredString(std::string_view name) const override;
  bool GetStoredBoolean(std::string_view name) const override;
  base::Variant GetStoredValue(std::string_view name) const override;
  void SetFloat(std::string_view name, double value) override;
  void SetInteger(std::string_view name, std::int32_t value) override;
  void SetString(std::string_view name, std::string_view value) override;
  void SetBoolean(std::string_view name, bool value) override;
  void SetValue(std::string_view name, const base::Variant& value) override;
  void SetNull(std::string_view name) override;

  TMXTUpdateAbleObject* GetGetterObject() const { return FGetterObject; }
  // The private-property schema table of the element type, nil when there is none.
  std::shared_ptr<zeb::IZEBTable> PrivateSchemaTable() const;

 private:
  const TPropGetProc* FindGetter(std::string_view name) const;
  // The record owning a name and the name's field in it; Row nil when no record has it.
  struct TOwner {
    const std::shared_ptr<zeb::IZEBRecord>* Row = nullptr;
    int Field = -1;
    zeb::IZEBRecord& Record() const { return **Row; }
  };
  // The name hashed once and looked up in the five records in their order.
  TOwner Locate(std::string_view name) const;
  // The owner of a name, or raises "找不到属性 %s 的值".
  TOwner OwnerOf(std::string_view name) const;
  std::shared_ptr<zeb::IZEBRecord> NewPrivateRecord() const;
  // The element type's code, which names its private-property table; empty without one.
  std::string PrivateTableName() const;
  void FetchElementRows();
  // The private record and its values, once the element's rows are known.
  void LoadPrivate(const TMXTEDOTypeTables::TEntry* type);
  void InitPropDataFromElement(zeb::IZEBRecord& record);
  void StorePropDataBlob(const base::Variant& blob);

  std::shared_ptr<zeb::IZEBRecord> FEDORow;
  std::shared_ptr<zeb::IZEBRecord> FElementRow;
  std::shared_ptr<zeb::IZEBRecord> FGeoRow;
  std::shared_ptr<zeb::IZEBRecord> FMXTRow;
  TMXTUpdateAbleObject* FGetterObject = nullptr;
  std::shared_ptr<zeb::IZEBRecord> FPrivate;
  bool FPropDataDamaged = false;
  std::vector<TPropGetProc> FGetters;
  // When set, the getters are this table and FGetters is empty.
  std::shared_ptr<const std::vector<TPropGetProc>> FSharedGetters;
  bool FGettersUnsorted = false;
  int FSearchableCount = 0;
  std::shared_ptr<zeb::IZEBDatabase> FPropSchema;
};

namespace MXTEDOPropValues {
// A field schema's "default state" test of a value: null, or equal to the schema's default.
bool IsFieldDefault(const zeb::IZEBField& field);
// Reads an extended-property text as a Boolean: "True"/"False" in any case, or a number
// (0 false). Other texts raise base::EVariantError.
bool ExtPropToBoolean(std::string_view text);
}  // namespace MXTEDOPropValues

}  // namespace mxt
