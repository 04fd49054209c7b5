/*
 * Presents the visible rows of a TBaseData as report records without copying any values. A read on
 * a field passes to the record, which asks the data for the cell at its own row and the field's
 * index. The source owns the data and the records refer to it, so neither outlives the source.
 */
#include "report/lur_mxt_data_source.h"

#include "base/str_utils.h"

namespace lur {

namespace {

// A field of row data: its values are the record's own reads.
class TLURMXTFieldSchema : public TLURFixedFieldSchema {
 public:
  using TLURFixedFieldSchema::TLURFixedFieldSchema;
  std::string AsString(ILURRecord& r) override { return r.AsString(*this); }
  double AsFloat(ILURRecord& r) override { return r.AsFloat(*this); }
  std::int32_t AsInteger(ILURRecord& r) override { return r.AsInteger(*this); }
  bool AsBoolean(ILURRecord& r) override { return r.AsBoolean(*this); }
  base::Variant AsVariant(ILURRecord& r) override { return r.AsVariant(*this); }
  bool IsNull(ILURRecord& r) override { return r.IsNull(*this); }
};

}  // namespace

// Text that is neither true, false nor a number counts as true: "0" gives false, "2" and "abc"
// give true.
bool TLURMXTRecord::AsBoolean(ILURFieldSchema& field) {
  try {
    auto text = FData.GetCellValue(FRow, field.Index()).AsString();
    if (base::SameText(text, "true")) return true;
    if (base::SameText(text, "false")) return false;
    double number = 0;
    if (base::TryStrToFloat(text, number)) return number != 0;
  } catch (const std::exception&) {
  }
  return true;
}

// Tests the type instead of converting, so the text "12" gives 0 here although AsBoolean parses
// it.
double TLURMXTRecord::AsFloat(ILURFieldSchema& field) {
  auto value = FData.GetCellValue(FRow, field.Index());
  return value.Type() == base::VarType::Double ? value.AsDouble() : 0;
}

std::int32_t TLURMXTRecord::AsInteger(ILURFieldSchema& field) {
  try {
    return FData.GetCellValue(FRow, field.Index()).AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

std::string TLURMXTRecord::AsString(ILURFieldSchema& field) {
  try {
    auto value = FData.GetCellValue(FRow, field.Index());
    if (value.IsNullOrEmpty()) return {};
    // Bytes are handed over unconverted, as raw string content.
    if (value.Type() == base::VarType::Bytes) return value.AsBytes();
    return value.AsString();
  } catch (const std::exception&) {
    return {};
  }
}

base::Variant TLURMXTRecord::AsVariant(ILURFieldSchema& field) {
  return FData.GetCellValue(FRow, field.Index());
}

bool TLURMXTRecord::IsNull(ILURFieldSchema& field) {
  return FData.GetCellValue(FRow, field.Index()).IsNull();
}

TLURMXTDataSource::TLURMXTDataSource(std::unique_ptr<TBaseData> data, const std::string& name)
    : FData(std::move(data)) {
  // The index stored here is the column GetCellValue receives, so the data must have built its
  // fields already; Refresh does not reread them.
  auto& fields = FData->Fields();
  for (std::size_t i = 0; i < fields.size(); ++i)
    FFields.push_back(
        std::make_unique<TLURMXTFieldSchema>(static_cast<int>(i), fields[i]->FieldName,
                                             fields[i]->DisplayName, fields[i]->DataType, 0, 0));
  BuildRecords();
  FName = name;
}

// Hidden rows leave no gap: with row 1 of 0..2 hidden, record 1 has RecordNo 2.
void TLURMXTDataSource::BuildRecords() {
  FRecords.clear();
  for (int row = 0; row < FData->RowCount(); ++row)
    if (FData->IsRowVisible(row)) FRecords.push_back(std::make_unique<TLURMXTRecord>(*FData, row));
}

// Data first, since row count and visibility may change; earlier record pointers are dead
// afterwards.
void TLURMXTDataSource::Refresh() {
  FData->Refresh();
  BuildRecords();
}

}  // namespace lur
