/*
 * Presents model tables to the report engine: each row of a view is wrapped in a report record,
 * and each schema field becomes a report field. Field objects hold no row of their own; the caller
 * passes a record and ModelRecordOf unwraps it to the model row behind. Both sources build their
 * field list first and wrap the rows afterwards. The merged source joins the rows of several views
 * and adds a segment number, which a hook may set on each record.
 */
#include "report/lur_zeb_data_source.h"

#include <limits>

#include "base/str_utils.h"
#include "engine/table.h"

namespace lur {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// The range tests depend on their ascending order, since each assumes the smaller codes are
// already taken: code 8 fails the test for 6 and becomes a float, while code 10 passes the date
// test by and becomes text.
std::uint8_t ReportDataType(TZEBDataType type) {
  auto code = static_cast<std::uint8_t>(type);
  if (code == 0) return kLURTypeText;
  if (code == 1) return kLURTypeBoolean;
  if (code <= 6) return kLURTypeInteger;
  if (code <= 8) return kLURTypeFloat;
  if (code == 9) return kLURTypeDateTime;
  if (code <= 11) return kLURTypeText;
  return kLURTypeOther;
}

namespace {

// Merged records derive from TLURZEBRecord, so the cast accepts records of both sources; a record
// of some other source raises ELUREngine. The returned reference stays owned by the report record.
zeb::IZEBRecord& ModelRecordOf(ILURRecord& record) {
  auto* zebRecord = dynamic_cast<TLURZEBRecord*>(&record);
  if (!zebRecord) throw ELUREngine("报表记录不属于模型数据源");
  return zebRecord->ModelRecord();
}

// The first pass adds the model fields; the second the enumeration and expression texts
// while the source has fewer than limit fields.
void AddModelFields(const zeb::IZEBFieldSchemas& fields,
                    std::vector<std::unique_ptr<TLURFieldSchema>>& out, int limit) {
  // This pass ignores the limit, so a model field keeps the same place in the list as in the
  // schema. The merged FieldByName relies on that.
  for (int i = 0; i < fields.Count(); ++i)
    out.push_back(std::make_unique<TLURZEBFieldSchema>(fields.Item(i)));
  // The size is tested again before each field. With limit 254, 250 model fields and 10
  // enumerations, four texts are added and the loop ends.
  for (int i = 0; i < fields.Count() && static_cast<int>(out.size()) < limit; ++i) {
    auto field = fields.Item(i);
    using TOrigin = TLURZEBOriginFieldSchema::TOrigin;
    // The current size is read before the push, so the Index given to the new field is the place
    // it is about to take.
    if (field->Kind() == TZEBFieldKind::fkEnum)
      out.push_back(std::make_unique<TLURZEBOriginFieldSchema>(
          TOrigin::Enum, static_cast<int>(out.size()), *field));
    else if (field->Kind() == TZEBFieldKind::fkExpr)
      out.push_back(std::make_unique<TLURZEBOriginFieldSchema>(
          TOrigin::Expr, static_cast<int>(out.size()), *field));
  }
}

}  // namespace

// The position and type are read from FSchema because the parameter has been moved from by then.
// This needs FSchema to stay declared before the other two members.
TLURZEBFieldSchema::TLURZEBFieldSchema(std::shared_ptr<zeb::IZEBFieldSchema> schema)
    : FSchema(std::move(schema)),
      FPosition(FSchema->Index()),
      FDataType(ReportDataType(FSchema->DataType())) {}

// Enumeration and expression fields fall under 2 together with plain ones.
std::uint8_t TLURZEBFieldSchema::Kind() const {
  switch (FSchema->Kind()) {
    case TZEBFieldKind::fkPrimaryKey:
      return 0;
    case TZEBFieldKind::fkForeignKey:
      return 1;
    default:
      return 2;
  }
}

std::string TLURZEBFieldSchema::ReferenceTableName() const {
  if (FSchema->Kind() != TZEBFieldKind::fkForeignKey) return {};
  // The linked schema's name is preferred; the name stored in the field's properties serves when
  // the link gives no schema.
  if (auto ref = FSchema->RefSchema()) return ref->Name();
  return FSchema->Props().RefTableName;
}

std::string TLURZEBFieldSchema::AsString(ILURRecord& r) {
  return ModelRecordOf(r).GetAsString(FPosition);
}
double TLURZEBFieldSchema::AsFloat(ILURRecord& r) {
  return ModelRecordOf(r).GetAsFloat(FPosition);
}
std::int32_t TLURZEBFieldSchema::AsInteger(ILURRecord& r) {
  return ModelRecordOf(r).GetAsInteger(FPosition);
}
bool TLURZEBFieldSchema::AsBoolean(ILURRecord& r) {
  return ModelRecordOf(r).GetAsBoolean(FPosition);
}
base::Variant TLURZEBFieldSchema::AsVariant(ILURRecord& r) {
  auto& record = ModelRecordOf(r);
  // The null flag is tested first so that a null field reaches the report as a Null variant,
  // whatever GetValue would hold for it.
  if (record.GetFieldFlags(FPosition) & zeb::kFieldFlagNull) return base::Variant::Null();
  return record.GetValue(FPosition);
}
bool TLURZEBFieldSchema::IsNull(ILURRecord& r) {
  return ModelRecordOf(r).IsNull(FPosition);
}
void TLURZEBFieldSchema::SetAsBoolean(ILURRecord& r, bool v) {
  ModelRecordOf(r).SetAsBoolean(FPosition, v);
}
void TLURZEBFieldSchema::SetAsFloat(ILURRecord& r, double v) {
  ModelRecordOf(r).SetAsFloat(FPosition, v);
}
void TLURZEBFieldSchema::SetAsInteger(ILURRecord& r, std::int32_t v) {
  ModelRecordOf(r).SetAsInteger(FPosition, v);
}
void TLURZEBFieldSchema::SetAsString(ILURRecord& r, const std::string& v) {
  ModelRecordOf(r).SetAsString(FPosition, v);
}
void TLURZEBFieldSchema::SetAsVariant(ILURRecord& r, const base::Variant& v) {
  ModelRecordOf(r).SetValue(FPosition, v);
}

// Two positions are kept apart here: the base class gets the place in the report list, while
// FOriginIndex keeps the model field's index. An enumeration with model index 3, added after 10
// model fields, can have Index 10 and still read field 3.
TLURZEBOriginFieldSchema::TLURZEBOriginFieldSchema(TOrigin origin, int index,
                                                   const zeb::IZEBFieldSchema& model)
    : TLURFixedFieldSchema(
          index, model.Name() + (origin == TOrigin::Enum ? "_EnumString" : "_Expr"),
          model.Caption() + (origin == TOrigin::Enum ? "_枚举值" : "计算公式"), kLURTypeText, 0, 2),
      FOrigin(origin),
      FOriginIndex(model.Index()) {}

// The field is fetched anew for the record passed in, so one schema object can serve all rows of
// the source.
std::shared_ptr<zeb::IZEBField> TLURZEBOriginFieldSchema::ModelField(ILURRecord& record) const {
  return ModelRecordOf(record).Field(FOriginIndex);
}

// The enumeration field reads as the model field does, its text and value being the item's
// name; the expression field answers its formula as text and nothing as a number.
std::string TLURZEBOriginFieldSchema::AsString(ILURRecord& r) {
  auto field = ModelField(r);
  return FOrigin == TOrigin::Enum ? field->GetDisplayText() : field->GetExprText();
}
double TLURZEBOriginFieldSchema::AsFloat(ILURRecord& r) {
  return FOrigin == TOrigin::Enum ? ModelField(r)->GetAsFloat() : 0;
}
std::int32_t TLURZEBOriginFieldSchema::AsInteger(ILURRecord& r) {
  return FOrigin == TOrigin::Enum ? ModelField(r)->GetAsInteger() : 0;
}
bool TLURZEBOriginFieldSchema::AsBoolean(ILURRecord& r) {
  return FOrigin == TOrigin::Enum ? ModelField(r)->GetAsBoolean() : false;
}
// Both are text fields: their value is the text (the item name, the formula).
base::Variant TLURZEBOriginFieldSchema::AsVariant(ILURRecord& r) {
  auto field = ModelField(r);
  // A null enumeration stays Null instead of becoming a text. The formula has no such test, as it
  // is returned whatever value the field holds.
  if (FOrigin == TOrigin::Enum)
    return field->IsNull() ? base::Variant::Null() : base::Variant(field->GetDisplayText());
  return base::Variant(field->GetExprText());
}
bool TLURZEBOriginFieldSchema::IsNull(ILURRecord& r) {
  return ModelField(r)->IsNull();
}

// ---- model view ----

TLURZEBDataSource::TLURZEBDataSource(std::shared_ptr<zeb::IZEBView> view) : FView(std::move(view)) {
  auto table = FView->Table();
  FName = table->Name();
  FDisplayName = table->Caption();
  // The largest int means that no text field is held back here, unlike in the merged source.
  AddModelFields(table->Schema()->Fields(), FFields, std::numeric_limits<int>::max());
  FRecords.reserve(FView->Count());
  for (int i = 0; i < FView->Count(); ++i)
    FRecords.push_back(std::make_unique<TLURZEBRecord>(FView->Item(i)));
}

// ---- merged views ----

namespace {

const char* const kMergedSegID = "MergedSegID";
// Added text fields stop once a merged source holds this many fields.
constexpr int kMergedFieldLimit = 254;

// Every other getter goes through AsInteger, so the forms agree: segment 3 reads as 3.0, "3" and
// true, segment 0 as false. It is never null.
class TLURIDFieldSchema : public TLURFixedFieldSchema {
 public:
  TLURIDFieldSchema(int index)
      : TLURFixedFieldSchema(index, kMergedSegID, "合并分区标志", kLURTypeInteger, 0, 0) {}
  // Only "MergedSegID" is ever published; other names read 0.
  std::int32_t AsInteger(ILURRecord& record) override {
    // A record that is not a merged one reads 0 here, where ModelRecordOf would raise.
    auto* merged = dynamic_cast<TLURMergedZEBRecord*>(&record);
    return merged && base::SameText(FieldName(), kMergedSegID) ? merged->MergedSegID : 0;
  }
  bool AsBoolean(ILURRecord& record) override { return AsInteger(record) != 0; }
  double AsFloat(ILURRecord& record) override { return AsInteger(record); }
  std::string AsString(ILURRecord& record) override { return std::to_string(AsInteger(record)); }
  base::Variant AsVariant(ILURRecord& record) override { return base::Variant(AsInteger(record)); }
  bool IsNull(ILURRecord&) override { return false; }
};

}  // namespace

TLURMergedZEBDataSource::TLURMergedZEBDataSource(std::vector<std::shared_ptr<zeb::IZEBView>> views,
                                                 std::shared_ptr<zeb::IZEBTableSchema> schema,
                                                 TLURMergedRecordHook hook)
    : FViews(std::move(views)), FSchema(std::move(schema)), FHook(std::move(hook)) {
  // An empty view list is accepted only with a schema given; the source then has fields but no
  // records.
  if (!FSchema) {
    if (FViews.empty()) throw ELUREngine("合并数据源没有视图");
    FSchema = FViews.front()->Table()->Schema();
  }
  FName = FSchema->Name();
  AddModelFields(FSchema->Fields(), FFields, kMergedFieldLimit);
  // The segment field is added outside the limit, so a list already filled to 254 ends with 255
  // fields.
  FFields.push_back(std::make_unique<TLURIDFieldSchema>(static_cast<int>(FFields.size())));
  std::size_t total = 0;
  for (auto& view : FViews) total += view->Count();
  FRecords.reserve(total);
  // Records follow the order of the views, then the row order within each. Fields read rows by
  // positions taken from FSchema alone, so all views must share that field layout.
  for (auto& view : FViews) {
    for (int i = 0; i < view->Count(); ++i) {
      auto record = std::make_unique<TLURMergedZEBRecord>(view->Item(i));
      // The hook runs when the fields are complete but before the record joins FRecords, so it
      // must work on the record it is handed. Without a hook the segment stays 0.
      if (FHook) FHook(*this, *record, *view);
      FRecords.push_back(std::move(record));
    }
  }
}

// A schema index can be used directly on FFields because the model fields come first and are never
// cut.
ILURFieldSchema* TLURMergedZEBDataSource::FieldByName(const std::string& name) const {
  int index = FSchema->Fields().IndexOf(name);
  if (index >= 0) return FFields[index].get();
  // The search starts behind the model fields, at the added texts, and reaches the segment field
  // last.
  for (std::size_t i = FSchema->Fields().Count(); i < FFields.size(); ++i)
    if (base::SameText(FFields[i]->FieldName(), name)) return FFields[i].get();
  return nullptr;
}

// The first view stands for the whole source; the result is null when there are no views.
std::shared_ptr<zeb::IZEBView> TLURMergedZEBDataSource::GetView() const {
  return FViews.empty() ? nullptr : FViews.front();
}

}  // namespace lur
