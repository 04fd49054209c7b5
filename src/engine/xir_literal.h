#pragma once

// The one way outside text and values enter a filter, an expression or an SQL statement:
// as literals of the expression language (engine/xir.h). Never splice a name, a code or
// any text a user or a file gave straight into a filter:
//
//   Format("%s = %s", {fieldName, QuoteText(code)})        // Code = 'O''Neil'
//   Format("%s in %s", {fieldName, ListLiteral(ids)})       // ID in [1, 2, 3]
//
// Field names come from schemas and stay as they are; values always go through here.
// Header-only, so that code reaching the engine through the loaded library can use it.

#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "base/str_utils.h"
#include "base/variant.h"

namespace zeb {

// 'text' with every single quote doubled.
inline std::string QuoteText(std::string_view text) {
  return base::QuotedStr(text, '\'');
}

// A value as a literal: integers, floats (15 significant digits), 'texts', True / False,
// date-times as "yyyy-mm-dd hh:mm:ss", and Null for null or empty values. Blobs and arrays
// have no literal and raise base::EVariantError.
inline std::string LiteralOf(const base::Variant& value) {
  switch (value.Type()) {
    case base::VarType::Empty:
    case base::VarType::Null:
      return "Null";
    case base::VarType::Boolean:
      return value.AsBoolean() ? "True" : "False";
    case base::VarType::Int32:
    case base::VarType::Int64:
      return base::IntToStr(value.AsInt64());
    case base::VarType::Double:
      return base::FloatToStr(value.AsDouble());
    case base::VarType::DateTime:
      return "\"" + base::DateTimeToStr(value.AsDateTime()) + "\"";
    case base::VarType::String:
      return QuoteText(value.AsString());
    default:
      throw base::EVariantError(value.Type(), base::VarType::String);
  }
}

// [a, b, c] of the values' literals ("[]" for none), for "x in [...]".
inline std::string ListLiteral(const std::vector<base::Variant>& values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) text += ", ";
    text += LiteralOf(values[i]);
  }
  return text + "]";
}

}  // namespace zeb
