#pragma once

// Rows computed by the program as a report table. A TBaseData subclass names its fields and
// answers cell values; TLURMXTDataSource presents its visible rows as read-only records that
// keep their row index as RecordNo, and rebuilds them on Refresh.

#include <memory>
#include <string>
#include <vector>

#include "engine/model.h"
#include "report/lur_data_source.h"
#include "report/report_view_state.h"

namespace lur {

struct TReportField {
  TReportField(std::string fieldName, std::uint8_t dataType, std::string displayName)
      : FieldName(std::move(fieldName)), DisplayName(std::move(displayName)), DataType(dataType) {}
  std::string FieldName, DisplayName;
  std::uint8_t DataType;
};

class TBaseData {
 public:
  // Subclasses call BuildFields from their own constructor (it is virtual).
  TBaseData(IORVAReportViewStateService* viewState, std::shared_ptr<zeb::IZEBModel> model)
      : FViewState(viewState), FModel(std::move(model)) {}
  virtual ~TBaseData() = default;
  virtual int RowCount() const = 0;
  virtual void BuildFields() = 0;
  virtual bool IsInRange(bool flag, const std::string& a, int b) const {
    return FViewState->IsInRange(flag, a, b);
  }
  virtual void Refresh() {}
  // column = the field's position.
  virtual base::Variant GetCellValue(int row, int column) const = 0;
  virtual bool IsRowVisible(int /*row*/) const { return true; }
  const std::vector<std::unique_ptr<TReportField>>& Fields() const { return FFields; }

 protected:
  std::vector<std::unique_ptr<TReportField>> FFields;
  IORVAReportViewStateService* FViewState;  // owned elsewhere
  std::shared_ptr<zeb::IZEBModel> FModel;
};

class TLURMXTRecord : public TLURRecord {
 public:
  TLURMXTRecord(const TBaseData& data, int row) : FData(data), FRow(row) {}
  // Failed conversions give the fallbacks: true, 0, 0 and empty text.
  bool AsBoolean(ILURFieldSchema& field) override;
  double AsFloat(ILURFieldSchema& field) override;
  std::int32_t AsInteger(ILURFieldSchema& field) override;
  std::string AsString(ILURFieldSchema& field) override;
  base::Variant AsVariant(ILURFieldSchema& field) override;
  bool IsNull(ILURFieldSchema& field) override;
  int RecordNo() const override { return FRow; }
  // Writes reach the field, whose setters do nothing: row data is read-only.

 private:
  const TBaseData& FData;
  int FRow;
};

class TLURMXTDataSource : public TLURDataSource, public ILURRefreshableDataSource {
 public:
  TLURMXTDataSource(std::unique_ptr<TBaseData> data, const std::string& name);
  void Refresh() override;
  TBaseData& Data() const { return *FData; }

 private:
  void BuildRecords();
  std::unique_ptr<TBaseData> FData;
};

}  // namespace lur
