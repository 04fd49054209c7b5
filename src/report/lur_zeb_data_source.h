#pragma once

// Report data sources over model tables: one over the records of a model view, and one that
// merges several views of identically shaped sub-tables and tells each record the segment
// ("MergedSegID") it came from.
//
// Every model field becomes a report field; each enumeration field then gets a text field
// "<name>_EnumString" with its item text and each expression field a text field "<name>_Expr"
// with its formula, in model-field order after all model fields. Both added fields report
// their list position as Index.

#include <functional>
#include <memory>
#include <vector>

#include "engine/record.h"
#include "engine/schema.h"
#include "engine/view.h"
#include "report/lur_data_source.h"

namespace lur {

// The report type of a model data type: 0 -> 4, 1 -> 5, 2..6 -> 2, 7 and 8 -> 3, 9 -> 6,
// 10 and 11 -> 4, 12 and above -> 1.
std::uint8_t ReportDataType(zeb::TZEBDataType type);

class TLURZEBRecord : public TLURRecord {
 public:
  explicit TLURZEBRecord(std::shared_ptr<zeb::IZEBRecord> record) : FRecord(std::move(record)) {}
  int RecordNo() const override { return FRecord->Index(); }
  zeb::IZEBRecord& ModelRecord() const { return *FRecord; }

 private:
  std::shared_ptr<zeb::IZEBRecord> FRecord;
};

// One model field; writable through the model field's setters.
class TLURZEBFieldSchema : public TLURFieldSchema {
 public:
  explicit TLURZEBFieldSchema(std::shared_ptr<zeb::IZEBFieldSchema> schema);
  std::uint8_t FieldOption() const override { return FSchema->Props().ValueClass; }
  std::uint8_t DataType() const override { return FDataType; }
  std::string DisplayName() const override { return FSchema->Caption(); }
  std::uint8_t Kind() const override;
  std::string FieldName() const override { return FSchema->Name(); }
  int Index() const override { return FPosition; }
  std::string ReferenceTableName() const override;
  std::string AsString(ILURRecord& record) override;
  double AsFloat(ILURRecord& record) override;
  std::int32_t AsInteger(ILURRecord& record) override;
  bool AsBoolean(ILURRecord& record) override;
  base::Variant AsVariant(ILURRecord& record) override;
  bool IsNull(ILURRecord& record) override;
  void SetAsBoolean(ILURRecord& record, bool value) override;
  void SetAsFloat(ILURRecord& record, double value) override;
  void SetAsInteger(ILURRecord& record, std::int32_t value) override;
  void SetAsString(ILURRecord& record, const std::string& value) override;
  void SetAsVariant(ILURRecord& record, const base::Variant& value) override;
  const zeb::IZEBFieldSchema& ModelSchema() const { return *FSchema; }

 private:
  std::shared_ptr<zeb::IZEBFieldSchema> FSchema;
  int FPosition;
  std::uint8_t FDataType;
};

// An added text field reading the model field at its origin position.
class TLURZEBOriginFieldSchema : public TLURFixedFieldSchema {
 public:
  enum class TOrigin { Enum, Expr };
  TLURZEBOriginFieldSchema(TOrigin origin, int index, const zeb::IZEBFieldSchema& model);
  int OriginIndex() const { return FOriginIndex; }
  std::string AsString(ILURRecord& record) override;
  double AsFloat(ILURRecord& record) override;
  std::int32_t AsInteger(ILURRecord& record) override;
  bool AsBoolean(ILURRecord& record) override;
  base::Variant AsVariant(ILURRecord& record) override;
  bool IsNull(ILURRecord& record) override;

 private:
  std::shared_ptr<zeb::IZEBField> ModelField(ILURRecord& record) const;
  TOrigin FOrigin;
  int FOriginIndex;
};

class TLURZEBDataSource : public TLURDataSource {
 public:
  // Name and display name are the table's name and caption.
  explicit TLURZEBDataSource(std::shared_ptr<zeb::IZEBView> view);
  const std::shared_ptr<zeb::IZEBView>& GetView() const { return FView; }

 private:
  std::shared_ptr<zeb::IZEBView> FView;
};

class TLURMergedZEBRecord : public TLURZEBRecord {
 public:
  using TLURZEBRecord::TLURZEBRecord;
  std::int32_t MergedSegID = 0;
};

class TLURMergedZEBDataSource;
// Called for each new record to set its segment number.
using TLURMergedRecordHook =
    std::function<void(TLURMergedZEBDataSource&, TLURMergedZEBRecord&, zeb::IZEBView&)>;

class TLURMergedZEBDataSource : public TLURDataSource {
 public:
  // schema nil: the schema of the first view's table.
  TLURMergedZEBDataSource(std::vector<std::shared_ptr<zeb::IZEBView>> views,
                          std::shared_ptr<zeb::IZEBTableSchema> schema, TLURMergedRecordHook hook);
  // Model fields by the table schema's own index; added fields by field name only.
  ILURFieldSchema* FieldByName(const std::string& name) const override;
  const zeb::IZEBFieldSchemas& GetFieldSchemas() const { return FSchema->Fields(); }
  std::shared_ptr<zeb::IZEBView> GetView() const;

 private:
  std::vector<std::shared_ptr<zeb::IZEBView>> FViews;
  std::shared_ptr<zeb::IZEBTableSchema> FSchema;
  TLURMergedRecordHook FHook;
};

}  // namespace lur
