/*
 * Decides whether a property counts as equal on both sides of a compared pair. SameFieldValue
 * first rejects section sizes of different section kinds, then picks a comparison by value class:
 * the raw one of SameRawValue, one by meaning that needs both elements, or one by the text shown
 * to the user. The helpers above it supply those meanings, such as lookup texts and edge values.
 * Nothing is changed or kept between calls.
 */
#include "compare/field_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/math_utils.h"
#include "base/str_utils.h"
#include "compare/shape_compare.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"

namespace vpq {

namespace {

// The default tolerance of single-precision values.
constexpr double kSingleResolution = 1e-4;

// The tolerance is relative to the smaller magnitude but never below 1e-4. So 2000 and 2000.1 are
// the same (tolerance 0.2), while 0.5 and 0.5002 differ (tolerance 1e-4). The subtraction is done
// in double to avoid another single-precision rounding.
bool SameSingle(float a, float b) {
  const double epsilon =
      std::max(std::min(std::fabs(a), std::fabs(b)) * kSingleResolution, kSingleResolution);
  return std::fabs(static_cast<double>(a) - b) <= epsilon;
}

bool IsNamed(const zeb::IZEBField& field, std::string_view name) {
  return base::SameText(field.Name(), name);
}

bool FieldTextContains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The section kind of the record that owns a field.
TVPQSectionKind SectionKindOf(const zeb::IZEBField& field) {
  TVPQSectionKind kind;
  auto record = field.Record();
  if (!record) return kind;
  auto read = [&](std::string_view name) -> std::optional<int> {
    if (!record->HasField(name)) return std::nullopt;
    // A field the record lacks stays unset, while one that is present but null counts as 0, so the
    // two cases remain distinct in the section kind.
    return record->IsNull(name) ? 0 : record->GetAsInteger(name);
  };
  kind.SectionTypeID = read("SectionTypeID");
  kind.ColumnBaseType = read("ColumnBaseType");
  return kind;
}

// What a field shows: a lookup-table field the shown field of the lookup row its value
// selects (empty when none does), any other field its display text.
std::string ShownText(const zeb::IZEBField& field) {
  const auto& props = field.Schema()->Props();
  auto record = field.Record();
  if (props.LookupKind != 1 || props.LookupTable.empty() || !record || field.IsNull())
    return field.GetDisplayText();
  auto table = record->Table();
  auto database = table ? table->Database() : nullptr;
  auto lookup = database ? database->TableByName(props.LookupTable) : nullptr;
  if (!lookup) return field.GetDisplayText();
  auto row = lookup->Locate(props.LookupResultField, field.GetValue());
  // Two values that both select no row give empty texts and therefore compare as equal, even when
  // the stored values differ.
  if (!row) return {};
  return row->GetAsString(props.LookupDisplayField.empty() ? props.LookupResultField
                                                           : props.LookupDisplayField);
}

bool SameUniformEdgeValue(mxt::TMXTElementDrawObj& a, mxt::TMXTElementDrawObj& b, bool slope) {
  bool differsA = false, differsB = false;
  if (slope) {
    const float va = UniformEdgeSlopeFactor(a, differsA);
    const float vb = UniformEdgeSlopeFactor(b, differsB);
    // A flag raised for either element makes the pair unequal whatever the returned values are.
    // Slope factors are single precision and use SameSingle; the widths below are doubles and use
    // the default tolerance.
    return !differsA && !differsB && SameSingle(va, vb);
  }
  const double va = UniformEdgeWorkingFaceWidth(a, differsA);
  const double vb = UniformEdgeWorkingFaceWidth(b, differsB);
  return !differsA && !differsB && base::SameValue(va, vb);
}

}  // namespace

bool SameRawValue(const zeb::IZEBField& a, const zeb::IZEBField& b) {
  // The type of a alone picks the comparison, and b is read in the same way. The mask drops the
  // top bit, so a type of 0x83 is handled as kind 3.
  const auto kind = static_cast<std::uint8_t>(a.DataType()) & 0x7F;
  switch (kind) {
    case 1:
      return static_cast<std::uint8_t>(a.GetAsInteger()) ==
             static_cast<std::uint8_t>(b.GetAsInteger());
    case 2:
    case 3:
    case 4:
    case 5:
      return a.GetAsInteger() == b.GetAsInteger();
    case 7:
    case 8:
      return base::SameValue(a.GetAsFloat(), b.GetAsFloat());
    case 11:
      if (a.Name() == "SectionInfo")
        return base::SameText(mxt::MXTCommonUtils::BlobToText(a.GetValue()),
                              mxt::MXTCommonUtils::BlobToText(b.GetValue()));
      return base::SameText(mxt::MXTCommonUtils::BlobToTextEx(a.GetValue(), 1, true),
                            mxt::MXTCommonUtils::BlobToTextEx(b.GetValue(), 1, true));
    default:
      if (kind >= 12) return true;
      return base::SameText(a.GetAsString(), b.GetAsString());
  }
}

std::string TypeDescription(const mxt::IPropValues& values) {
  std::string text;
  auto edo = values.GetEDORecord();
  auto element = values.GetElementRecord();
  if (!edo || !element || !edo->Table()) return text;
  auto model = edo->Table()->Model();
  auto dict = model ? model->FindTable("TypeDict") : nullptr;
  if (!dict) return text;
  const int type = element->Field("ElementTypeID")->GetAsInteger();
  auto describe = [&](std::string_view keys, std::vector<base::Variant> key) {
    // text changes only when a row is found. The Type1 lookup runs second, so its description wins
    // if it exists, and a Type1 value without an entry leaves the description found for Type.
    if (auto row = dict->Locate(keys, key)) text = row->Field("Description")->GetAsString();
  };
  if (edo->HasField("Type"))
    describe("ElementTypeID;Index", {type, edo->Field("Type")->GetAsInteger()});
  if (edo->HasField("Type1"))
    describe("ElementTypeID;TypeIndex;Index", {type, 1, edo->Field("Type1")->GetAsInteger()});
  return text;
}

bool SameFieldValue(const zeb::IZEBField& a, const zeb::IZEBField& b, std::int32_t elementTypeID,
                    const geom::THVNVector2d& point, mxt::TMXTElementDrawObj* edoA,
                    mxt::TMXTElementDrawObj* edoB, bool strict) {
  return SameFieldValue(a, b, elementTypeID, point, edoA, edoB, strict,
                        a.Schema()->Props().ValueClass);
}

bool SameFieldValue(const zeb::IZEBField& a, const zeb::IZEBField& b, std::int32_t elementTypeID,
                    const geom::THVNVector2d& point, mxt::TMXTElementDrawObj* edoA,
                    mxt::TMXTElementDrawObj* edoB, bool strict, std::uint8_t valueClass) {
  const std::string& name = a.Name();
  // Checked before the value class, so a width or height of differing section kinds is unequal
  // even if the numbers agree, with or without strict.
  if ((FieldTextContains(name, "SectionWidth") || FieldTextContains(name, "SectionHeight")) &&
      !SameSectionKind(SectionKindOf(a), SectionKindOf(b)))
    return false;
  switch (valueClass) {
    case 1:
    case 5:
      return SameRawValue(a, b);
    case 2:
    case 3: {
      if (strict) return SameRawValue(a, b);
      // Comparison by meaning needs both elements; without one of them the property is not
      // reported as a difference.
      if (!edoA || !edoB) return true;
      // Types 40 to 42 count as both, 43 to 45 as earthwork only. The Depth of type 44 therefore
      // falls through to the raw comparison below, while its SlopeFactor is still judged from the
      // edges.
      const bool excavation = elementTypeID >= 40 && elementTypeID <= 42;
      const bool earthwork = elementTypeID >= 40 && elementTypeID <= 45;
      if (IsNamed(a, "Depth") && excavation)
        return base::SameValue(DepthAboveGround(*edoB, point), DepthAboveGround(*edoA, point));
      if (IsNamed(a, "SlopeFactor") && earthwork) return SameUniformEdgeValue(*edoA, *edoB, true);
      if (IsNamed(a, "WorkingFaceWidth") && earthwork)
        return SameUniformEdgeValue(*edoA, *edoB, false);
      if (!FieldTextContains(base::LowerCase(name), "elev")) {
        if (IsNamed(a, "Type"))
          return base::SameText(TypeDescription(*edoA->GetPropValues()),
                                TypeDescription(*edoB->GetPropValues()));
        return SameRawValue(a, b);
      }
      return base::SameValue(edoB->GetPropValues()->GetFloat(name),
                             edoA->GetPropValues()->GetFloat(b.Name()));
    }
    case 6:
      return base::SameText(ShownText(a), ShownText(b));
    default:
      return true;
  }
}

}  // namespace vpq
