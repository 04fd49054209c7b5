#pragma once

// Property values: every read or write of a drawn element's properties by name.
//
// A drawn element (EDO) is spread over five records, searched in this order for a name:
// its ElementDrawObj row, its private record (the element type's private properties, kept
// per EDO in the row's "PropData" blob), its row of "<Code>_GEO", its row of "<Code>_MXT",
// and its Element row. The first record whose table has a field of that name owns the
// name, so a value kept with the EDO hides the element's value of the same name.
//
// Typed reads ask the registered getters first: an element class registers, per name, a
// routine that computes the value from the live element (an elevation taken from the
// shape). A getter answers only reads of its own type.
//
// Failures: a read or write of a name that no record has raises base::Exception
// "找不到属性 %s 的值" (IsNull, IsDefault, GetInteger, GetString, GetBoolean,
// GetFieldValue, and GetStoredInteger to SetNull); GetFloat and GetStoredFloat answer 0;
// FindField, FindElementField and FindRecordOfField answer nil; HasField false.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <variant>

#include "base/variant.h"
#include "model/core/cast_memo.h"

namespace base {
class TStream;
}

namespace zeb {
class IZEBDatabase;
class IZEBField;
class IZEBRecord;
}  // namespace zeb

namespace mxt {

class TMXTUpdateAbleObject;

// The change that property values report to their owner: the changed field of the private
// record (nil when the whole record was loaded or written back) and whether the whole
// record changed. An element counts a notification with AllFields set as forced.
struct TMXTPropValuesArgv {
  std::shared_ptr<zeb::IZEBField> Field;
  bool AllFields = false;
};

// Getter routines, one per read type. The object is the getter object the property values
// were given (the element).
using TPropFloatGetter = std::function<double(TMXTUpdateAbleObject* object)>;
using TPropIntegerGetter = std::function<std::int32_t(TMXTUpdateAbleObject* object)>;
using TPropStringGetter = std::function<std::string(TMXTUpdateAbleObject* object)>;
using TPropBooleanGetter = std::function<bool(TMXTUpdateAbleObject* object)>;
using TPropGetter =
    std::variant<TPropFloatGetter, TPropIntegerGetter, TPropStringGetter, TPropBooleanGetter>;

namespace MXTPropValuesIntf {
// Getters read elements of one class one after another.
using MXTCastMemo::CastTo;
}  // namespace MXTPropValuesIntf

// A float getter that calls method on an element of class T; another object reads 0.
template <class T>
TPropFloatGetter FloatGetterOf(double (T::*method)() const) {
  return [method](TMXTUpdateAbleObject* object) {
    auto* edo = MXTPropValuesIntf::CastTo<T>(object);
    return edo ? (edo->*method)() : 0.0;
  };
}

// One registered getter. Every registration passes Kind 1.
struct TPropGetProc {
  std::string Name;
  int NameLength = 0;
  TPropGetter Proc;
  std::uint8_t Kind = 1;
};

inline constexpr const char* kPropNotFoundMessage = "找不到属性 %s 的值";

class IPropValues {
 public:
  virtual ~IPropValues() = default;

  // The field from the EDO row, else the private record, else FindElementField.
  virtual std::shared_ptr<zeb::IZEBField> FindField(std::string_view name) const = 0;
  // The field from the _GEO row, else the _MXT row, else the Element row.
  virtual std::shared_ptr<zeb::IZEBField> FindElementField(std::string_view name) const = 0;
  virtual std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const = 0;
  // The same row without taking a reference to it, for a read that does not keep it.
  virtual zeb::IZEBRecord* EDORow() const = 0;
  virtual std::shared_ptr<zeb::IZEBRecord> GetElementRecord() const = 0;
  // Re-attaches the EDO to another element: its ElementID (and FloorID, when the EDO
  // table has one) follow the row, and the per-type rows are looked up again.
  virtual void SetElementRecord(std::shared_ptr<zeb::IZEBRecord> record) = 0;
  virtual std::shared_ptr<zeb::IZEBRecord> GetMXTRecord() const = 0;
  virtual std::shared_ptr<zeb::IZEBRecord> GetGeoRecord() const = 0;
  virtual std::shared_ptr<zeb::IZEBRecord> GetPropDataRecord() const = 0;
  // Fills the private record from the element and writes it back; nil when the type has no
  // private properties.
  virtual std::shared_ptr<zeb::IZEBRecord> ResetPropData() = 0;
  virtual bool IsNull(std::string_view name) const = 0;
  virtual bool IsDefault(std::string_view name) const = 0;
  virtual double GetFloat(std::string_view name) const = 0;
  virtual std::int32_t GetInteger(std::string_view name) const = 0;
  virtual std::string GetString(std::string_view name) const = 0;
  virtual bool GetBoolean(std::string_view name) const = 0;
  virtual base::Variant GetFieldValue(std::string_view name) const = 0;
  // New property values over a detached copy of the EDO row.
  virtual std::shared_ptr<IPropValues> Clone() const = 0;
  virtual void NotifyChanged(const TMXTPropValuesArgv& argv) = 0;
  virtual void SetGetterObject(TMXTUpdateAbleObject* object) = 0;
  // Writes one private value and reports it: nothing when the private record has no such
  // field. nullUnlessRequired: the field becomes null instead, unless it forbids null.
  virtual void SetPrivateValue(std::string_view name, const base::Variant& value,
                               bool nullUnlessRequired) = 0;
  virtual void SavePropData(zeb::IZEBRecord& record) = 0;
  virtual void LoadPropDataFromStream(base::TStream* stream) = 0;
  virtual void LoadPropData(zeb::IZEBRecord& record) = 0;
  virtual void BeginRegister() = 0;
  // Not searchable before the next EndRegister.
  virtual void RegisterGetter(std::string_view name, TPropGetter getter, std::uint8_t kind = 1) = 0;
  virtual void EndRegister() = 0;
  virtual void SetOwner(TMXTUpdateAbleObject* owner) = 0;
  virtual std::shared_ptr<zeb::IZEBRecord> FindRecordOfField(std::string_view name) const = 0;
  virtual bool HasField(std::string_view name) const = 0;
  virtual double GetStoredFloat(std::string_view name) const = 0;
  virtual std::int32_t GetStoredInteger(std::string_view name) const = 0;
  virtual std::string GetStoredString(std::string_view name) const = 0;
  // The stored text of a field the values have, nothing for a name they lack: one look-up
  // where HasField and GetStoredString would make two.
  virtual std::optional<std::string> FindStoredString(std::string_view name) const {
    if (!HasField(name)) return std::nullopt;
    return GetStoredString(name);
  }
  virtual bool GetStoredBoolean(std::string_view name) const = 0;
  virtual base::Variant GetStoredValue(std::string_view name) const = 0;
  // Plain record writes: no notification; a write to the private record stays in memory
  // until SavePropData or SetPrivateValue writes it back.
  virtual void SetFloat(std::string_view name, double value) = 0;
  virtual void SetInteger(std::string_view name, std::int32_t value) = 0;
  virtual void SetString(std::string_view name, std::string_view value) = 0;
  virtual void SetBoolean(std::string_view name, bool value) = 0;
  virtual void SetValue(std::string_view name, const base::Variant& value) = 0;
  virtual void SetNull(std::string_view name) = 0;
};

// The argument the data-access object hands to an element's creation: the property values
// and a flag byte.
struct TMXTEDOPropValuesArgv {
  std::shared_ptr<IPropValues> PropValues;
  std::uint8_t Flag = 0;
};

namespace MXTDAOIntf {
inline TMXTEDOPropValuesArgv MakePropValuesArgv(std::shared_ptr<IPropValues> propValues,
                                                std::uint8_t flag) {
  return {std::move(propValues), flag};
}
}  // namespace MXTDAOIntf

namespace MXTPropValuesIntf {
// The one process-wide lock around reads that several threads may make at once of shared
// engine schemas (the private-property schema model, extended properties of shared schemas).
std::mutex& GetPropLock();
// While it lives, the thread that made it is the only one that reaches the private-property
// schema database given (a project's own copy while the project builds its elements): records
// made in it need no hold of the lock on that thread. Scopes nest; nil owns nothing.
class TOwnedSchemaScope {
 public:
  explicit TOwnedSchemaScope(const zeb::IZEBDatabase* schema);
  ~TOwnedSchemaScope();
  TOwnedSchemaScope(const TOwnedSchemaScope&) = delete;
  TOwnedSchemaScope& operator=(const TOwnedSchemaScope&) = delete;

 private:
  const zeb::IZEBDatabase* FPrevious;
};
// The lock held for work on the schema database given, unless the calling thread owns that
// database (then nothing is held).
std::unique_lock<std::mutex> LockSchema(const zeb::IZEBDatabase* schema);
}  // namespace MXTPropValuesIntf

}  // namespace mxt
