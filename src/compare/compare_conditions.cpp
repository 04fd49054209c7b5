/*
 * Turns property-grid layouts into the rows of the compare condition table. FillCompareConditions
 * walks the element types that ListedType lets through, asks the layout callback for the rows of
 * each, and writes one condition per row, with ConditionCaption giving the name and DefaultOf the
 * initial choice. It works on an empty table, so conditions that are already there stay as they
 * are.
 */
#include "compare/compare_conditions.h"

#include <cctype>

#include "base/exception.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"

namespace vpq {

namespace {

bool ListedType(const zeb::IZEBRecord& row) {
  // A null flag counts as unused, while a table without the flag field leaves the decision to the
  // type id below.
  if (row.HasField("MXTUsedFlag") && (row.IsNull("MXTUsedFlag") || !row.GetAsBoolean("MXTUsedFlag")))
    return false;
  const int type = row.GetAsInteger("ElementTypeID");
  return type < 90 && type != 74 && type != 75 && type != 77 && type != 78 && type != 79;
}

// The default of a type's property: the first matching row's IsDefault, true when none.
bool DefaultOf(const zeb::IZEBModel& sysModel, int type, const std::string& code) {
  auto defaults = sysModel.FindTable("DB", "ElementPropertyDefaultCompareCondition");
  if (!defaults) return true;
  for (int i = 0; i < defaults->Count(); ++i) {
    auto row = defaults->Item(i);
    if (row->GetAsInteger("ElementTypeID") == type && row->GetAsString("Code") == code)
      return row->GetAsBoolean("IsDefault");
  }
  return true;
}

}  // namespace

// Spaces are removed before the IIF search, so the alternatives lose theirs as well: "=IIF(x, 'A',
// 'B')" gives "A/B". An IIF without quoted alternatives gives an empty caption.
std::string ConditionCaption(std::string_view text) {
  std::string compact;
  for (char c : text)
    if (c != ' ') compact += c;
  if (compact.find("IIF") != std::string::npos || compact.find("iif") != std::string::npos) {
    std::string joined;
    for (std::size_t at = compact.find(",'"); at != std::string::npos;
         at = compact.find(",'", at + 1)) {
      const std::size_t start = at + 2;
      const std::size_t end = compact.find('\'', start);
      // An unclosed quote ends the search and keeps the alternatives found so far.
      if (end == std::string::npos) break;
      if (!joined.empty()) joined += '/';
      joined += compact.substr(start, end - start);
    }
    return joined;
  }
  if (!text.empty() && text.front() == '=') {
    std::string plain;
    for (char c : text.substr(1))
      if (c != '\'') plain += c;
    return plain;
  }
  return std::string(text);
}

bool FillCompareConditions(zeb::IZEBModel& model, const zeb::IZEBModel& sysModel,
                           const TVPQGridRows& layouts) {
  auto conditions = model.FindTable("Business", "ElementPropertyCompareCondition");
  if (!conditions || conditions->Count() > 0) return false;
  auto types = sysModel.FindTable("DB", "ElementTypeDict");
  if (!types) return false;
  int order = 1;
  bool added = false;
  try {
    for (int t = 0; t < types->Count(); ++t) {
      auto type = types->Item(t);
      if (!ListedType(*type)) continue;
      const int typeId = type->GetAsInteger("ElementTypeID");
      const auto rows = layouts ? layouts(type->GetAsString("Code")) : std::vector<TVPQGridRow>{};
      for (std::size_t r = 1; r < rows.size(); ++r) {
        std::string code = rows[r].FieldName;
        // One leading character that is no letter is dropped, so "#Width" becomes "Width". This
        // comes before DefaultOf, which compares the bare code.
        if (!code.empty() && !std::isalpha(static_cast<unsigned char>(code.front())))
          code.erase(0, 1);
        const std::string caption = ConditionCaption(rows[r].Caption);
        const bool isDefault = DefaultOf(sysModel, typeId, code);
        auto row = conditions->NewRecord();
        row->SetAsString("ElementTypeID", std::to_string(typeId));
        row->SetAsString("Name", caption);
        row->SetAsString("Description", caption);
        // The number runs on across the element types and does not restart at 1 for the next one.
        row->SetAsInteger("OrderNum", order++);
        row->SetAsString("Code", code);
        row->SetAsBoolean("IsDefault", isDefault);
        row->SetAsBoolean("NeedCompare", isDefault);
        conditions->Append(row);
        added = true;
      }
    }
  } catch (const std::exception&) {
    throw base::Exception(kMsgConditionsFailed);
  }
  model.TakePendingCommand();
  return added;
}

}  // namespace vpq
