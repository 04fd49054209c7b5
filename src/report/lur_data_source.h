#pragma once

// Base classes of report data sources: a named table owning its records and typed fields.
// Concrete sources fill the two lists once in their constructors (row-data sources rebuild
// the records on refresh); records and fields live exactly as long as their source.

#include <memory>
#include <string>
#include <vector>

#include "report/lur_interface.h"

namespace lur {

// A record forwards every typed read and write to the field's value side.
class TLURRecord : public ILURRecord {
 public:
  bool AsBoolean(ILURFieldSchema& field) override { return Data(field).AsBoolean(*this); }
  double AsFloat(ILURFieldSchema& field) override { return Data(field).AsFloat(*this); }
  std::int32_t AsInteger(ILURFieldSchema& field) override { return Data(field).AsInteger(*this); }
  std::string AsString(ILURFieldSchema& field) override { return Data(field).AsString(*this); }
  base::Variant AsVariant(ILURFieldSchema& field) override { return Data(field).AsVariant(*this); }
  bool IsNull(ILURFieldSchema& field) override { return Data(field).IsNull(*this); }
  void SetAsBoolean(ILURFieldSchema& field, bool value) override {
    Data(field).SetAsBoolean(*this, value);
  }
  void SetAsFloat(ILURFieldSchema& field, double value) override {
    Data(field).SetAsFloat(*this, value);
  }
  void SetAsInteger(ILURFieldSchema& field, std::int32_t value) override {
    Data(field).SetAsInteger(*this, value);
  }
  void SetAsString(ILURFieldSchema& field, const std::string& value) override {
    Data(field).SetAsString(*this, value);
  }
  void SetAsVariant(ILURFieldSchema& field, const base::Variant& value) override {
    Data(field).SetAsVariant(*this, value);
  }

 protected:
  // Raises ELUREngine when the field has no value side.
  static ILURDataFieldSchema& Data(ILURFieldSchema& field);
};

// Tag, reference table (none), enabled (true) and read-only setters are common to all fields.
class TLURFieldSchema : public ILURDataFieldSchema {
 public:
  std::int32_t GetTag() const override { return FTag; }
  void SetTag(std::int32_t tag) override { FTag = tag; }
  std::string ReferenceTableName() const override { return {}; }
  bool IsEnabled() const override { return true; }
  void SetAsBoolean(ILURRecord&, bool) override {}
  void SetAsFloat(ILURRecord&, double) override {}
  void SetAsInteger(ILURRecord&, std::int32_t) override {}
  void SetAsString(ILURRecord&, const std::string&) override {}
  void SetAsVariant(ILURRecord&, const base::Variant&) override {}

 private:
  std::int32_t FTag = 0;
};

// An added field of fixed name, display name, type, option and position.
class TLURFixedFieldSchema : public TLURFieldSchema {
 public:
  TLURFixedFieldSchema(int index, std::string fieldName, std::string displayName,
                       std::uint8_t dataType, std::uint8_t fieldOption, std::uint8_t kind)
      : FIndex(index),
        FFieldName(std::move(fieldName)),
        FDisplayName(std::move(displayName)),
        FDataType(dataType),
        FFieldOption(fieldOption),
        FKind(kind) {}
  std::uint8_t FieldOption() const override { return FFieldOption; }
  std::uint8_t DataType() const override { return FDataType; }
  std::string DisplayName() const override { return FDisplayName; }
  std::uint8_t Kind() const override { return FKind; }
  std::string FieldName() const override { return FFieldName; }
  int Index() const override { return FIndex; }

 private:
  int FIndex;
  std::string FFieldName, FDisplayName;
  std::uint8_t FDataType, FFieldOption, FKind;
};

class TLURDataSource : public virtual ILURDataSource {
 public:
  std::string Name() const override { return FName; }
  std::string DisplayName() const override { return FDisplayName; }
  int FieldCount() const override { return static_cast<int>(FFields.size()); }
  // Out-of-range indexes raise ELUREngine.
  ILURFieldSchema* GetField(int index) const override;
  // By field name first, then by display name; case-insensitive; first match wins.
  ILURFieldSchema* FieldByName(const std::string& name) const override;
  int RecordCount() const override { return static_cast<int>(FRecords.size()); }
  ILURRecord* GetRecord(int index) const override;
  ILURFieldSchema* KeyField() const override;
  ILURFieldSchema* ParentField() const override;

 protected:
  std::string FName, FDisplayName;
  std::vector<std::unique_ptr<TLURRecord>> FRecords;
  std::vector<std::unique_ptr<TLURFieldSchema>> FFields;
};

}  // namespace lur
