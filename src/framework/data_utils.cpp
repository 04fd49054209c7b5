/*
 * Turns variants, version texts and quoted texts into comparable forms and decides whether two
 * field schemas define the same field. The routines keep no state between calls. The schema
 * comparison runs from kind, value class and data type through extended properties and lookup
 * texts to display and default settings, and stops at the first difference.
 */
#include "framework/data_utils.h"

#include <vector>

#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/schema.h"
#include "platform/zeb_classes.h"

namespace orva::ORVADataUtils {

namespace {

// A position past the last part gives the same empty text as a blank part, so callers need to test
// only for emptiness.
std::string Part(std::string_view text, std::size_t index) {
  const auto parts = base::SplitString(text, '.');
  return index < parts.size() ? parts[index] : std::string();
}

bool SameTrimmed(const std::string& a, const std::string& b) {
  return base::SameText(base::Trim(a), base::Trim(b));
}

// A missing definition list counts as an empty one, and with both counts 0 the loop never touches
// the null pointers. Items are paired by index, so the same definitions in another order count as
// different.
bool SameExtPropDefs(const std::shared_ptr<zeb::IZEBExtPropDefs>& a,
                     const std::shared_ptr<zeb::IZEBExtPropDefs>& b) {
  const int countA = a ? a->Count() : 0;
  const int countB = b ? b->Count() : 0;
  if (countA != countB) return false;
  for (int i = countA - 1; i >= 0; --i) {
    auto defA = a->GetItem(i);
    auto defB = b->GetItem(i);
    if (!base::SameText(defA->GetCode(), defB->GetCode())) return false;
    if (!SameTrimmed(defA->GetValue(), defB->GetValue())) return false;
  }
  return true;
}

// The lookup texts each lookup kind uses: 1 a lookup table, 2 a pick list, 3 a lookup
// table shown without an expression.
std::vector<std::string> LookupTexts(const zeb::TZEBFieldSchemaProps& p) {
  switch (p.LookupKind) {
    case 1:
      return {p.LookupTable, p.LookupResultField, p.LookupFilter, p.LookupExpr,
              p.LookupDisplayField};
    case 2:
      return {p.LookupList, p.LookupDisplayField};
    case 3:
      return {p.LookupTable, p.LookupResultField, p.LookupFilter, p.LookupDisplayField};
    default:
      return {};
  }
}

}  // namespace

std::string VariantToText(const base::Variant& value) {
  if (value.IsNullOrEmpty()) return {};
  if (value.Type() == base::VarType::Bytes) return value.AsBytes();
  return value.AsString();
}

int VersionToInt(std::string_view version) {
  // A failed conversion gives 0 whatever it left in value. "2.15.3" becomes 2015003; a part of
  // 1000 or more spills into the one before it, so "1.1000.0" equals "2.0.0".
  auto number = [&](std::size_t index) {
    int value = 0;
    return base::TryStrToInt(Part(version, index), value) ? value : 0;
  };
  return number(0) * 1000000 + number(1) * 1000 + number(2);
}

std::string NormalizeVersion(std::string_view version) {
  // ".5" becomes "0.0.5" and "3.4" becomes "0.3.4"; a lone "7" becomes "0.7".
  if (Part(version, 0).empty()) return "0.0" + std::string(version);
  if (Part(version, 2).empty()) return "0." + std::string(version);
  return std::string(version);
}

std::string UnquoteText(std::string_view text) {
  if (text.empty() || text.front() != '\'') return {};
  std::string result;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '\'') {
      // A doubled quote adds one quote and skips its twin, while a single one ends the text:
      // 'it''s' x gives it's. Without a closing quote the rest of the text is taken.
      if (i + 1 < text.size() && text[i + 1] == '\'') {
        result += '\'';
        ++i;
        continue;
      }
      break;
    }
    result += text[i];
  }
  return base::Trim(result);
}

bool SameFieldSchema(const zeb::IZEBFieldSchema& a, const zeb::IZEBFieldSchema& b) {
  const zeb::TZEBFieldSchemaProps& pa = a.Props();
  const zeb::TZEBFieldSchemaProps& pb = b.Props();
  if (a.Kind() != b.Kind() || pa.ValueClass != pb.ValueClass ||
      zeb::NormalizeDataType(pa.DataType) != zeb::NormalizeDataType(pb.DataType)) {
    return false;
  }
  if (!SameExtPropDefs(a.ExtPropDefs(), b.ExtPropDefs())) return false;
  // Equal kinds must be settled first: they give both text lists the same length, which keeps
  // textsB[i] in range below.
  if (pa.LookupKind != pb.LookupKind) return false;
  const auto textsA = LookupTexts(pa);
  const auto textsB = LookupTexts(pb);
  for (std::size_t i = 0; i < textsA.size(); ++i) {
    if (!SameTrimmed(textsA[i], textsB[i])) return false;
  }
  if (a.Kind() == zeb::TZEBFieldKind::fkEnum && !base::SameText(pa.EnumText, pb.EnumText)) {
    return false;
  }
  if (pa.Decimals != pb.Decimals || !base::SameText(pa.ReadOnlyExpr, pb.ReadOnlyExpr) ||
      pa.Required != pb.Required || pa.LookupLimitToList != pb.LookupLimitToList ||
      !base::SameText(pa.DisplayFormat, pb.DisplayFormat) || pa.ReadOnly != pb.ReadOnly ||
      !base::SameText(pa.EditFormat, pb.EditFormat) ||
      !base::SameText(pa.DisplayExpr, pb.DisplayExpr) || !base::SameText(pa.Hint, pb.Hint) ||
      !base::SameText(pa.DefaultText, pb.DefaultText)) {
    return false;
  }
  if (a.Kind() == zeb::TZEBFieldKind::fkNullExprData && !base::SameText(pa.ExprText, pb.ExprText)) {
    return false;
  }
  return true;
}

}  // namespace orva::ORVADataUtils
