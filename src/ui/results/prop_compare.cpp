#include "ui/results/prop_compare.h"

#include <cmath>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/model_db_utils.h"
#include "platform/zeb_classes.h"

namespace vpq {

namespace {

bool IsKeyField(const std::string& name) {
  for (const char* key : {"ElementID", "ElementPID", "UnitPID", "UnitFlag", "ElementParamPID"})
    if (name == key) return true;
  return false;
}

std::int32_t IntOf(const zeb::IZEBRecord& record, const char* name, std::int32_t otherwise) {
  auto field = record.Field(name);
  return field ? field->GetAsInteger() : otherwise;
}

// The element type of a property record: its own "ElementTypeID", else that of the Element
// row its "ElementID" names.
std::int32_t ElementTypeOf(const zeb::IZEBRecord& record) {
  if (record.HasField("ElementTypeID")) return IntOf(record, "ElementTypeID", -1);
  auto id = record.Field("ElementID");
  auto table = record.Table();
  auto db = table ? table->Database() : nullptr;
  auto elements = db ? db->TableByName("Element") : nullptr;
  auto element = (id && elements) ? elements->ByID(id->GetAsInteger()) : nullptr;
  return element ? IntOf(*element, "ElementTypeID", -1) : -1;
}

}  // namespace

void TVPQPropDiffTable::CompareRecords(const TRecordPtr& a, const TRecordPtr& b,
                                       std::int32_t elementTypeID, const TSameField& same) {
  if (!a || !b) {
    if (a) MarkAllFields(*a);
    if (b) MarkAllFields(*b);
    return;
  }
  if (a->Index() == -1 || b->Index() == -1) return;
  for (int i = 0; i < a->FieldCount(); ++i) {
    auto field = a->Field(i);
    if (!field || FTable.contains(field->Name())) continue;
    auto other = b->Field(field->Name());
    FTable[field->Name()] = (other && same(*field, *other, elementTypeID)) ? 0 : 1;
  }
  for (int i = 0; i < b->FieldCount(); ++i)
    if (auto field = b->Field(i); field && !FTable.contains(field->Name()))
      FTable[field->Name()] = 1;
}

void TVPQPropDiffTable::MarkAllFields(const zeb::IZEBRecord& record) {
  for (int i = 0; i < record.FieldCount(); ++i)
    if (auto field = record.Field(i); field && !IsKeyField(field->Name()))
      FTable.try_emplace(field->Name(), 1);
}

void TVPQPropDiffTable::CompareElementRecords(const TRecordPtr& a, const TRecordPtr& b,
                                              const TSameField& same) {
  if (!a || !b) return;
  const std::int32_t type = IntOf(*a, "ElementTypeID", -1);
  if (type != IntOf(*b, "ElementTypeID", -2)) return;
  const auto recordsA = mxt::MXTModelDBUtils::GetElementPropRecords(a);
  const auto recordsB = mxt::MXTModelDBUtils::GetElementPropRecords(b);
  CompareRecords(recordsA[0], recordsB[0], type, same);
  CompareRecords(recordsA[1], recordsB[1], type, same);
  if (recordsA[2] && recordsB[2])
    CompareRecords(recordsA[2], recordsB[2], type, same);
  else if (recordsA[2])
    MarkAllFields(*recordsA[2]);
  else if (recordsB[2])
    MarkAllFields(*recordsB[2]);
}

int TVPQPropDiffTable::Verdict(const std::string& fieldName) const {
  const auto it = FTable.find(fieldName);
  return it == FTable.end() ? -1 : it->second;
}

bool TVPQPropDiffTable::IsPropertyDifferent(const std::string& fieldName) const {
  if (FTable.empty()) return false;
  if (Verdict(fieldName) == 1) return true;
  return fieldName == "SectionTypeID" && Verdict("SectionInfo") == 1;
}

namespace VPQPropText {

std::string RoundElevation(const std::string& text) {
  double value = 0;
  if (!base::TryStrToFloat(text, value)) return text;
  return base::FloatToStr(std::round(value * 1000) / 1000);
}

std::string CaptionWithUnit(const zeb::IZEBField& field, const std::string& text) {
  auto schema = field.Schema();
  auto defs = schema ? schema->ExtPropDefs() : nullptr;
  auto def = defs ? defs->Find("Unit") : nullptr;
  if (!def || def->GetValue().empty()) return text;
  return text + "(" + def->GetValue() + ")";
}

bool InAddinInfo(const std::string& addinInfo, const std::string& fieldName) {
  for (const auto& part : base::SplitString(addinInfo, ';'))
    if (base::SameText(part, fieldName)) return true;
  return false;
}

std::string ElementValueText(const zeb::IZEBField& field, const std::string& text) {
  const std::string& name = field.Name();
  auto record = field.Record();
  const std::string table = (record && record->Table()) ? record->Table()->Name() : std::string();
  if (((table == "Lintel_GEO" && name == "SectionWidth") ||
       (table == "Bedding_GEO" && name == "SectionHeight")) &&
      field.GetAsFloat() == 0)
    return {};
  if (text == "[无]" || text.empty()) return {};
  if (base::Pos("ELEV", base::UpperCase(name)) > 0 &&
      field.Kind() == zeb::TZEBFieldKind::fkNormalData) {
    double value = 0;
    if (base::TryStrToFloat(text, value)) return RoundElevation(text);
  }
  if (record && name == "SectionHeight") {
    const std::int32_t type = ElementTypeOf(*record);
    auto end = record->Field("EndPtGradChangeHeight");
    if ((type == 15 || type == 47) && end && IntOf(*record, "SectionTypeID", -1) == 0 &&
        field.GetAsInteger() != end->GetAsInteger())
      return std::to_string(field.GetAsInteger()) + "/" + std::to_string(end->GetAsInteger());
  }
  return text;
}

}  // namespace VPQPropText

}  // namespace vpq
