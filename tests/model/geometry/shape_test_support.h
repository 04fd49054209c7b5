/*
 * Lets shape tests run without a loaded project. A fixture registers the classes, builds an
 * Element row, hangs a section object on its record and passes that record on through the property
 * values, which is the path by which a shape factory reaches the section. Hex and Name compose a
 * binary record for the parser, and BytesOf turns the parsed shape back into bytes for comparison.
 * The property values answer from their two maps and ignore most other calls, so a test has to
 * fill in each integer that the code under test reads.
 */
#pragma once

// Helpers of the shape tests: property values from a name -> value map, an Element row that
// can carry a section object, hex byte strings, and the start-up registrations.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/exception.h"
#include "base/stream.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/shape_factory.h"

namespace mxt::test {

// Fixtures call this before each test or once per suite, so it may run many times in one process.
inline void RegisterShapeClasses() {
  TEdgeInfoFactroy::RegisterEdgeInfos();
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  MXTShape::RegisterShapeFactories();
}

// "0e 54 4d" -> the bytes; blanks and line breaks are ignored.
inline std::string Hex(std::string_view text) {
  std::string bytes;
  // Holds the first digit of a pair, or -1 when none is waiting.
  int high = -1;
  for (char c : text) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      // Skipping does not reset a waiting digit, so a pair may be split by a blank.
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      // For "4d" the waiting digit is 4 and v is 13, which gives 4 * 16 + 13 = 77. A single digit
      // left at the end of the text is dropped.
      bytes.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return bytes;
}

// A class-name header.
inline std::string Name(std::string_view name) {
  // The length takes one byte, so names must stay below 256 characters. "TMXTPointShape" has 14
  // and starts with 0e.
  return std::string(1, static_cast<char>(name.size())) + std::string(name);
}

template <class T>
std::string BytesOf(const T& object) {
  // Works for any type with a SaveToStream method; the fresh stream holds nothing but this
  // object's bytes.
  base::TMemoryStream stream;
  object.SaveToStream(stream);
  return stream.ToString();
}

// Property values over a map; names not in the map read as 0 (GetFloat) or raise (the
// integer reads), as the element's property values do.
class TMapPropValues : public IPropValues {
 public:
  // The comparator std::less<> lets find() take a string_view without building a string first.
  std::map<std::string, double, std::less<>> Floats;
  std::map<std::string, std::int32_t, std::less<>> Integers;
  std::shared_ptr<zeb::IZEBRecord> ElementRecord;

  std::shared_ptr<zeb::IZEBField> FindField(std::string_view) const override { return nullptr; }
  std::shared_ptr<zeb::IZEBField> FindElementField(std::string_view) const override {
    return nullptr;
  }
  // EDORow passes on the bare pointer of what this returns. An override must therefore return a
  // record that it also keeps, or the pointer would dangle at once.
  std::shared_ptr<zeb::IZEBRecord> GetEDORecord() const override { return nullptr; }
  // The row a subclass keeps (those that keep one override GetEDORecord).
  zeb::IZEBRecord* EDORow() const override { return GetEDORecord().get(); }
  std::shared_ptr<zeb::IZEBRecord> GetElementRecord() const override { return ElementRecord; }
  void SetElementRecord(std::shared_ptr<zeb::IZEBRecord> record) override {
    ElementRecord = std::move(record);
  }
  std::shared_ptr<zeb::IZEBRecord> GetMXTRecord() const override { return nullptr; }
  std::shared_ptr<zeb::IZEBRecord> GetGeoRecord() const override { return nullptr; }
  std::shared_ptr<zeb::IZEBRecord> GetPropDataRecord() const override { return nullptr; }
  std::shared_ptr<zeb::IZEBRecord> ResetPropData() override { return nullptr; }
  // Null means absent from both maps; a stored 0 is a value.
  bool IsNull(std::string_view name) const override { return !HasField(name); }
  bool IsDefault(std::string_view) const override { return false; }
  double GetFloat(std::string_view name) const override {
    auto it = Floats.find(name);
    return it == Floats.end() ? 0 : it->second;
  }
  std::int32_t GetInteger(std::string_view name) const override {
    auto it = Integers.find(name);
    // Only the integer map is searched, so a name stored as a float raises here as well.
    if (it == Integers.end()) throw base::Exception("找不到属性 " + std::string(name) + " 的值");
    return it->second;
  }
  // Strings are not kept: SetString drops its value and reads give an empty string. Booleans and
  // variants behave alike.
  std::string GetString(std::string_view) const override { return {}; }
  bool GetBoolean(std::string_view) const override { return false; }
  base::Variant GetFieldValue(std::string_view) const override { return {}; }
  std::shared_ptr<IPropValues> Clone() const override {
    // The copy has its own maps but shares the element record, so a change to the row shows in
    // both.
    return std::make_shared<TMapPropValues>(*this);
  }
  // The notification, getter and load or save calls do nothing, so a change to the maps reaches no
  // one.
  void NotifyChanged(const TMXTPropValuesArgv&) override {}
  void SetGetterObject(TMXTUpdateAbleObject*) override {}
  void SetPrivateValue(std::string_view, const base::Variant&, bool) override {}
  void SavePropData(zeb::IZEBRecord&) override {}
  void LoadPropDataFromStream(base::TStream*) override {}
  void LoadPropData(zeb::IZEBRecord&) override {}
  void BeginRegister() override {}
  void RegisterGetter(std::string_view, TPropGetter, std::uint8_t) override {}
  void EndRegister() override {}
  void SetOwner(TMXTUpdateAbleObject*) override {}
  std::shared_ptr<zeb::IZEBRecord> FindRecordOfField(std::string_view) const override {
    return nullptr;
  }
  bool HasField(std::string_view name) const override {
    return Floats.count(name) || Integers.count(name);
  }
  // Stored and current values are the same here, because registered getters are ignored.
  double GetStoredFloat(std::string_view name) const override { return GetFloat(name); }
  std::int32_t GetStoredInteger(std::string_view name) const override { return GetInteger(name); }
  std::string GetStoredString(std::string_view) const override { return {}; }
  bool GetStoredBoolean(std::string_view) const override { return false; }
  base::Variant GetStoredValue(std::string_view) const override { return {}; }
  // Adds the name when it is missing, after which HasField reports it.
  void SetFloat(std::string_view name, double value) override { Floats[std::string(name)] = value; }
  void SetInteger(std::string_view name, std::int32_t value) override {
    Integers[std::string(name)] = value;
  }
  void SetString(std::string_view, std::string_view) override {}
  void SetBoolean(std::string_view, bool) override {}
  void SetValue(std::string_view, const base::Variant&) override {}
  void SetNull(std::string_view) override {}
};

// One Element row (ElementID, ElementTypeID, Description) of a small model, so that a shape
// factory can find the section object the element model hangs on it.
class TElementRow {
 public:
  // The steps depend on each other: the fields are defined first, the row is added in the Load
  // state, and Ready comes last.
  explicit TElementRow(std::int32_t typeId) {
    std::shared_ptr<zeb::IZEBEngine> engine;
    ::ZEBCreateEngine(&engine);
    FModel = engine->CreateModel(false);
    auto db = FModel->CreateDatabase("Business");
    auto schema = db->CreateTable("Element")->Schema();
    schema->Fields().Add(zeb::TZEBFieldKind::fkPrimaryKey, "ElementID");
    schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "ElementTypeID",
                         zeb::TZEBDataType::dtInteger);
    schema->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "Description",
                         zeb::TZEBDataType::dtShortString);
    FModel->SetState(zeb::TZEBState::Load);
    auto table = FModel->FindTable("Business", "Element");
    auto record = table->NewRecord();
    record->SetID(1);
    record->SetAsInteger("ElementTypeID", typeId);
    record->SetAsString("Description", "KZ-1");
    // The record kept is the one that Append returns, not the one that was filled in.
    FRecord = table->Append(record);
    FModel->SetState(zeb::TZEBState::Ready);
  }
  const std::shared_ptr<zeb::IZEBRecord>& Record() const { return FRecord; }

 private:
  // Declared before the record, so the record is released first and the model is still held at
  // that time.
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::shared_ptr<zeb::IZEBRecord> FRecord;
};

}  // namespace mxt::test
