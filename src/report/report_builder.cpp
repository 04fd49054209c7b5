/*
 * Writes a report's template, parameters and data rows into one compressed XML file, and reads
 * such a file back. For writing, BuildXml has BuildTable copy each data source into a temporary
 * model table, which the engine's XML writer then stores; WriteFile compresses the result.
 * ReadReportFile goes the other way: it returns template and parameters as XML text and turns each
 * stored table into a TLURCopyDataSource. There a field finds its value in a record by index, so
 * fields and values must keep the same order.
 */
#include "report/report_builder.h"

#include <cstdlib>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "base/xml.h"
#include "base/zlib_stream.h"
#include "engine/engine.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "report/lur_data_source.h"
#include "report/lur_engine.h"
#include "report/lur_zeb_data_source.h"

namespace lur {

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// Multi-byte characters cannot name a model table or field.
bool IsPlain(const std::string& name) {
  // The bytes are read as unsigned because a signed char would make those from 0x80 up negative,
  // and the test would miss them. An empty name counts as plain.
  for (unsigned char c : name)
    if (c >= 0x80) return false;
  return true;
}

// Used for fields that bring no model type of their own; report types not listed are stored as
// strings.
TZEBDataType ModelTypeOf(std::uint8_t reportType) {
  switch (reportType) {
    case kLURTypeInteger:
      return TZEBDataType::dtInteger;
    case kLURTypeFloat:
      return TZEBDataType::dtFloat;
    case kLURTypeBoolean:
      return TZEBDataType::dtBoolean;
    case kLURTypeDateTime:
      return TZEBDataType::dtDateTime;
    default:
      return TZEBDataType::dtString;
  }
}

// Returns the table to ready state however the build ends.
struct TReadyGuard {
  zeb::IZEBTable& Table;
  ~TReadyGuard() {
    // A destructor that throws ends the program, so a failed change of state is swallowed here.
    try {
      if (Table.State() != zeb::TZEBState::Ready) Table.SetState(zeb::TZEBState::Ready);
    } catch (...) {
    }
  }
};

// The table field that receives a report field's values: by name, then by caption, from
// the last field to the first.
int TargetField(const zeb::IZEBFieldSchemas& fields, const std::string& name) {
  // All names are tried before any caption, so a caption never wins over a name. The caption pass
  // finds fields that BuildTable renamed: "数量" stored as "AutoFieldName3" still has "数量" as its
  // caption. Without a match the result is -1.
  for (int i = fields.Count() - 1; i >= 0; --i)
    if (base::SameText(fields.Item(i)->Name(), name)) return i;
  for (int i = fields.Count() - 1; i >= 0; --i)
    if (base::SameText(fields.Item(i)->Caption(), name)) return i;
  return -1;
}

// 1 << 30 is 1,073,741,824 bytes (1 GiB), the size limit given to ZDecompress when a file is read.
constexpr std::size_t kMaxXrfSize = std::size_t(1) << 30;

}  // namespace

std::shared_ptr<zeb::IZEBTable> TLURReportBuilder::BuildTable(ILURDataSource& source, int index) {
  auto* zebSource = dynamic_cast<TLURZEBDataSource*>(&source);
  std::string tableName = "TempTable";
  std::string tableCaption;
  if (zebSource) {
    tableName = source.Name();
    // The entry index keeps generated names apart: a source "清单" at index 2 becomes
    // "AutoTableName2" with the caption "清单".
    if (!IsPlain(tableName)) {
      tableCaption = tableName;
      tableName = "AutoTableName" + std::to_string(index);
    }
  }
  auto table = zeb::ZEBEngineUtils::GetEngine("")->CreateTempTable(tableName, nullptr);
  if (!tableCaption.empty()) table->SetCaption(tableCaption);
  std::vector<bool> skip;
  {
    // The inner block ends this guard, and with it the Design state, before the table is switched
    // to Load below.
    TReadyGuard guard{*table};
    table->SetState(zeb::TZEBState::Design);
    auto schema = table->Schema();
    std::shared_ptr<zeb::IZEBTableSchema> modelSchema;
    if (zebSource) modelSchema = zebSource->GetView()->Table()->Schema();
    for (int h = 0; h < source.FieldCount(); ++h) {
      auto* field = source.GetField(h);
      std::shared_ptr<zeb::IZEBFieldSchema> model;
      // The model's field is looked up to recover its key kind; sources that are not
      // TLURZEBDataSource have no model schema, so all their fields become normal data.
      if (modelSchema) model = modelSchema->Fields().Find(field->FieldName());
      TZEBFieldKind kind = TZEBFieldKind::fkNormalData;
      if (model && model->Kind() == TZEBFieldKind::fkPrimaryKey) {
        // A foreign key survives only if it refers to its own table, as in a parent link. Other
        // foreign keys become normal data, since this table is built without the one they refer
        // to.
        kind = TZEBFieldKind::fkPrimaryKey;
      } else if (model && model->Kind() == TZEBFieldKind::fkForeignKey && model->RefSchema() &&
                 model->RefSchema() == modelSchema) {
        kind = TZEBFieldKind::fkForeignKey;
      }
      std::string name = field->FieldName(), caption = field->DisplayName();
      if (!IsPlain(name)) {
        caption = name;
        name = "AutoFieldName" + std::to_string(h);
      }
      auto* zebField = dynamic_cast<TLURZEBFieldSchema*>(field);
      TZEBDataType type =
          zebField ? zebField->ModelSchema().DataType() : ModelTypeOf(field->DataType());
      // An unstored field keeps its place as a string column, but its values are not copied.
      bool unstored = model && model->DataType() == TZEBDataType::dtUnstored;
      if (unstored) type = TZEBDataType::dtString;
      // Comes after the other type choices so that key fields end up as integers whatever the
      // source reports.
      if (kind != TZEBFieldKind::fkNormalData) type = TZEBDataType::dtInteger;
      auto added = schema->Fields().Add(kind, name, type);
      auto props = added->Props();
      props.Caption = caption;
      // The self-reference must name the temporary table, which may have been renamed above.
      if (kind == TZEBFieldKind::fkForeignKey) props.RefTableName = tableName;
      added->SetProps(props);
      // One entry is added per field, so skip can be read with the same index as the source's
      // fields.
      skip.push_back(unstored);
    }
  }
  TReadyGuard guard{*table};
  table->SetState(zeb::TZEBState::Load);
  const auto& fields = table->Schema()->Fields();
  for (int r = 0; r < source.RecordCount(); ++r) {
    auto* record = source.GetRecord(r);
    auto row = table->NewRecord();
    for (int q = 0; q < source.FieldCount() && q < fields.Count(); ++q) {
      if (skip[q]) continue;
      auto* field = source.GetField(q);
      // A null is not set in the row; on reading back, a missing attribute becomes null again.
      if (record->IsNull(*field)) continue;
      // The column is found by name or caption rather than by position; a field without a match is
      // left out.
      int target = TargetField(fields, field->FieldName());
      if (target >= 0) row->SetValue(target, record->AsVariant(*field));
    }
    table->Append(row);
  }
  // Set here and not left to the guard, because the guard would hide an error.
  table->SetState(zeb::TZEBState::Ready);
  return table;
}

std::string TLURReportBuilder::BuildXml() const {
  base::TXmlDocument doc;
  auto root = doc.CreateRoot("TLURReportBuilder");
  auto meta = root.AddChild("MetaData");
  // The template's XML goes in as text, not as child nodes, so it comes back as one string.
  if (FMetaData) meta.SetText(FMetaData->SaveToXml());
  auto params = root.AddChild("Params");
  if (FParams) params.SetText(FParams->SaveToXml());
  auto storeNode = root.AddChild("DataStore");
  if (FDataStore) {
    FDataStore->Prepare();
    auto writer = zeb::ZEBEngineUtils::GetEngine("")->GetXmlWriter();
    for (int i = 0; i < FDataStore->Count(); ++i) {
      auto [source, name] = FDataStore->Item(i);
      auto node = storeNode.AddChild("DataSource");
      // The entry name in the store is written here, while BuildTable names the table after the
      // source itself.
      node.SetAttribute("Name", name);
      node.SetAttribute("DisplayName", source->DisplayName());
      auto table = BuildTable(*source, i);
      writer->Write(node, *table, true);
    }
    if (FDataStore->RelationCount() > 0) {
      auto relations = storeNode.AddChild("Relations");
      for (int i = 0; i < FDataStore->RelationCount(); ++i) {
        auto relation = FDataStore->Relation(i);
        auto node = relations.AddChild("Relation");
        node.SetAttribute("Parent", relation.ParentTable);
        node.SetAttribute("Child", relation.ChildTable);
        node.SetAttribute("ParentKey", relation.ParentKey);
        node.SetAttribute("ChildKey", relation.ChildKey);
      }
    }
  }
  return doc.SaveToString();
}

void TLURReportBuilder::WriteFile(const std::string& fileName) const {
  // The document is built and compressed in full before the write starts, so an error in either
  // leaves an existing file untouched.
  base::AtomicWriteFile(fileName, base::ZCompress(BuildXml()));
}

namespace LURReportBuilder {

void BuildReportFile(std::shared_ptr<ILURDataStore> store, std::shared_ptr<ILURMetaData> meta,
                     std::shared_ptr<ILURParameters> params, const std::string& fileName) {
  TLURReportBuilder builder;
  builder.SetDataStore(std::move(store));
  builder.SetMetaData(std::move(meta));
  builder.SetParams(std::move(params));
  builder.WriteFile(fileName);
}

}  // namespace LURReportBuilder

// ---- reading back ----

namespace {

class TLURCopyRecord : public TLURRecord {
 public:
  TLURCopyRecord(int no, std::vector<base::Variant> values) : FNo(no), FValues(std::move(values)) {}
  int RecordNo() const override { return FNo; }
  // An index outside the record's values raises std::out_of_range.
  const base::Variant& Value(int index) const { return FValues.at(index); }

 private:
  int FNo;
  std::vector<base::Variant> FValues;
};

// Reads a value from the record by the field's own index and converts it on request. Null or empty
// values read as an empty string, 0 or false, so callers that need the difference must ask IsNull.
class TLURCopyField : public TLURFixedFieldSchema {
 public:
  using TLURFixedFieldSchema::TLURFixedFieldSchema;
  std::string AsString(ILURRecord& r) override {
    auto& v = Value(r);
    return v.IsNullOrEmpty() ? std::string() : v.AsString();
  }
  double AsFloat(ILURRecord& r) override {
    auto& v = Value(r);
    return v.IsNullOrEmpty() ? 0 : v.AsDouble();
  }
  std::int32_t AsInteger(ILURRecord& r) override {
    auto& v = Value(r);
    return v.IsNullOrEmpty() ? 0 : v.AsInteger();
  }
  bool AsBoolean(ILURRecord& r) override {
    auto& v = Value(r);
    return !v.IsNullOrEmpty() && v.AsBoolean();
  }
  base::Variant AsVariant(ILURRecord& r) override { return Value(r); }
  bool IsNull(ILURRecord& r) override { return Value(r).IsNullOrEmpty(); }

 private:
  const base::Variant& Value(ILURRecord& r) const {
    auto* record = dynamic_cast<TLURCopyRecord*>(&r);
    // A record of another class has no such value list, so it is refused.
    if (!record) throw ELUREngine("报表记录不属于此数据源");
    return record->Value(Index());
  }
};

// Numbers must use up the whole text: "12" is accepted, while "12x" and an empty text raise
// ELUREngine. Booleans are not checked this way: whatever does not match "true" is false.
base::Variant ReadValue(const std::string& text, TZEBDataType type) {
  using T = TZEBDataType;
  switch (type) {
    case T::dtBoolean:
      return base::Variant(base::SameText(text, "true"));
    case T::dtInteger:
    case T::dtShortInt:
    case T::dtByte:
    case T::dtSmallInt:
    case T::dtWord:
    case T::dtInt64: {
      char* end = nullptr;
      long long value = std::strtoll(text.c_str(), &end, 10);
      if (end == text.c_str() || *end) throw ELUREngine("报表交换文件中的数值无效: " + text);
      // Only dtInt64 keeps 64 bits; the other integer types are held as 32-bit values.
      return type == T::dtInt64 ? base::Variant(static_cast<std::int64_t>(value))
                                : base::Variant(static_cast<std::int32_t>(value));
    }
    case T::dtFloat:
    case T::dtDouble:
    case T::dtDateTime: {
      char* end = nullptr;
      double value = std::strtod(text.c_str(), &end);
      if (end == text.c_str() || *end) throw ELUREngine("报表交换文件中的数值无效: " + text);
      return type == T::dtDateTime ? base::Variant::FromDateTime(value) : base::Variant(value);
    }
    default:
      return base::Variant(text);
  }
}

class TLURCopyDataSource : public TLURDataSource {
 public:
  TLURCopyDataSource(base::TXmlNode sourceNode) {
    FName = sourceNode.Attribute("Name");
    FDisplayName = sourceNode.Attribute("DisplayName");
    auto table = sourceNode.FindChild("Table");
    if (!table) throw ELUREngine("报表交换文件缺少数据表: " + FName);
    std::vector<TZEBDataType> types;
    std::vector<std::string> names;
    for (auto field : table.FindChild("Fields").ChildNodes()) {
      auto code = field.AttributeInt("DataType", 10);
      // The code is checked to fit one byte before it is cast to the enum.
      if (code < 0 || code > 255) throw ELUREngine("报表交换文件中的字段类型无效");
      auto type = static_cast<TZEBDataType>(code);
      names.push_back(field.Attribute("Name"));
      types.push_back(type);
      // The index is the number of fields so far, so the first is 0; names, types and FFields grow
      // together and share it.
      FFields.push_back(std::make_unique<TLURCopyField>(
          static_cast<int>(FFields.size()), names.back(), field.Attribute("Caption"),
          ReportDataType(type), 0, static_cast<std::uint8_t>(field.AttributeInt("Kind", 2))));
    }
    int no = 0;
    for (auto record : table.FindChild("Records").ChildNodes()) {
      std::vector<base::Variant> values;
      // Every field adds one value, null if its attribute is missing, so the index of a field is
      // valid in every record.
      for (std::size_t f = 0; f < names.size(); ++f)
        values.push_back(record.HasAttribute(names[f])
                             ? ReadValue(record.Attribute(names[f]), types[f])
                             : base::Variant::Null());
      FRecords.push_back(std::make_unique<TLURCopyRecord>(no++, std::move(values)));
    }
  }
};

}  // namespace

TLURReportFile ReadReportFile(const std::string& fileName) {
  std::string xml;
  try {
    xml = base::ZDecompress(base::ReadFileBytes(fileName), kMaxXrfSize);
  } catch (const base::EZlibError& e) {
    // Damaged compressed data is reported as ELUREngine with the file name; other errors from
    // reading the file pass through unchanged.
    throw ELUREngine("报表交换文件 " + fileName + " 已损坏: " + e.what());
  }
  base::TXmlDocument doc;
  doc.LoadFromString(xml);
  auto root = doc.DocumentElement();
  if (!root || root.Name() != "TLURReportBuilder")
    throw ELUREngine("不是报表交换文件: " + fileName);
  TLURReportFile out;
  out.MetaDataXml = root.FindChild("MetaData").Text();
  out.ParamsXml = root.FindChild("Params").Text();
  out.DataStore = LUREngineUtils::GetEngine("")->CreateDataStore();
  // The Relations node also sits under DataStore, so the name test keeps it from being read as a
  // data source.
  for (auto node : root.FindChild("DataStore").ChildNodes())
    if (node.Name() == "DataSource")
      out.DataStore->Add(std::make_shared<TLURCopyDataSource>(node), node.Attribute("Name"), 0);
  return out;
}

}  // namespace lur
