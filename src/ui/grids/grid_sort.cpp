/*
 * Orders two key texts by a kind number and derives that number from an expression result type or
 * a field schema. Both mappings fall back to 3, so an unlisted type still sorts as text. The
 * comparison keeps no state and parses both texts on every call.
 */
#include "ui/grids/grid_sort.h"

#include "base/date_time.h"
#include "base/str_utils.h"
#include "engine/schema.h"
#include "engine/xir.h"

namespace grids {

int CompareSortTexts(const std::string& a, const std::string& b, int kind) {
  auto sign = [](double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); };
  switch (kind) {
    case 1:
      return sign(static_cast<double>(base::StrToInt64Def(base::Trim(a), 0)) -
                  static_cast<double>(base::StrToInt64Def(base::Trim(b), 0)));
    case 2:
      return sign(base::StrToFloatDef(a, 0) - base::StrToFloatDef(b, 0));
    case 3:
      return base::CompareText(a, b) < 0 ? -1 : (base::CompareText(a, b) > 0 ? 1 : 0);
    case 4: {
      auto truth = [](const std::string& t) {
        return base::SameText(base::Trim(t), "True") || base::SameText(base::Trim(t), "T") ||
               base::StrToFloatDef(t, 0) != 0;
      };
      // False sorts before True. "T" against "0" gives 1 - 0 = 1, while "2" and "True" tie because
      // a non-zero number counts as true.
      return static_cast<int>(truth(a)) - static_cast<int>(truth(b));
    }
    case 5: {
      auto day = [](const std::string& t) {
        base::TDateTime value = 0;
        // The Chinese date form is tried first and the general parser second; a text neither can
        // read becomes 0.0 and ties with other unreadable ones.
        if (auto chs = base::ChsStrToDateTime(t)) return *chs;
        return base::TryStrToDateTime(t, value) ? value : 0.0;
      };
      return sign(day(a) - day(b));
    }
    default:
      return 0;
  }
}

// The sort kind of an expression result type: integers 1, floats 2, text 3, Boolean 4,
// date-time 5.
std::uint8_t SortKindOfType(int type) {
  switch (zeb::XIRBaseType(type)) {
    case 10:
    case 17:
      return 1;
    case 11:
      return 2;
    case 13:
      return 4;
    case 14:
      return 5;
    default:
      return 3;
  }
}

std::uint8_t SortKindOfSchema(const zeb::IZEBFieldSchema* schema) {
  if (!schema) return 3;
  switch (schema->Category()) {
    case zeb::TZEBTypeCategory::Integer:
    case zeb::TZEBTypeCategory::Int64:
      return 1;
    case zeb::TZEBTypeCategory::Float:
      return 2;
    case zeb::TZEBTypeCategory::Boolean:
      return 4;
    case zeb::TZEBTypeCategory::DateTime:
      return 5;
    default:
      return 3;
  }
}

}  // namespace grids
