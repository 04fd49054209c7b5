#pragma once

// Small data routines of the comparison side: variant text, project build versions and
// the equality of two field schemas.

#include <string>
#include <string_view>

namespace base {
class Variant;
}
namespace zeb {
class IZEBFieldSchema;
}

namespace orva::ORVADataUtils {

// "" for null; a byte array's raw bytes; otherwise the value's text.
std::string VariantToText(const base::Variant& value);
// "a.b.c" as a * 1000000 + b * 1000 + c; a missing or non-numeric part counts 0.
int VersionToInt(std::string_view version);
// "0.0" in front when the first part is empty, else "0." when the third part is empty.
std::string NormalizeVersion(std::string_view version);
// The text inside single quotes (doubled quotes stand for one), trimmed; "" when the text
// does not begin with a quote.
std::string UnquoteText(std::string_view text);

// Whether two field schemas define the same field, their names aside. Texts compare
// without regard to case; extended-property values and lookup texts also without
// surrounding blanks. In order: kind, value class and data type; extended-property
// definitions (both none, or the same codes and values at every index); the lookup part
// (its kind, and per kind the texts it uses); enumeration texts of enumeration fields;
// decimals, read-only expression, whether null is forbidden, limit-to-list, display format,
// read-only flag, edit format, display expression, hint and default text; the fallback
// expression of null-expression fields. A project upgrade re-defines every field this finds
// different, so a changed default or a newly required field must count.
bool SameFieldSchema(const zeb::IZEBFieldSchema& a, const zeb::IZEBFieldSchema& b);

}  // namespace orva::ORVADataUtils
