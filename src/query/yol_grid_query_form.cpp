/*
 * Holds the state behind a column's query dialog without touching any window. Prepare chooses a
 * page from the field's kind, its lookup and its data type, then presets that page from the
 * current condition. After the user has edited the state, Result turns the chosen page back into a
 * condition text that the condition parser can read. Prepare appends to the item lists without
 * clearing them, so give each dialog run a new object.
 */
#include "query/yol_grid_query_form.h"

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "query/yol_grid_query_cond.h"
#include "ui/grids/field_setting.h"

namespace query {

namespace {

std::string GridFormQuoted(const std::string& text) {
  return base::QuotedStr(text, '\'');
}

// "@ = 'a'" for one value, "@ In ['a','b']" for more, empty for none.
std::string GridFormTextList(const std::vector<std::string>& texts) {
  // No choice means no condition, so unticking everything removes the filter.
  if (texts.empty()) return {};
  std::string list;
  for (const std::string& text : texts) list += (list.empty() ? "" : ",") + GridFormQuoted(text);
  // Both shapes are ones that StringValues reads back, which is how the ticks return when the
  // dialog is opened again.
  return texts.size() == 1 ? base::Format("%s = %s", {"@", list})
                           : base::Format("%s In [%s]", {"@", list});
}

bool GridFormContains(const std::vector<std::string>& values, const std::string& text) {
  for (const std::string& value : values)
    if (base::SameText(value, text)) return true;
  return false;
}

}  // namespace

// Returns false only when the column has neither a field nor an expression. The order of the tests
// sets the priority: enumeration, then lookup, then data type.
bool TYOLGridQueryDialogLogic::Prepare(const grids::TZEBCustomFieldSetting& column,
                                       std::shared_ptr<zeb::IZEBTable> source,
                                       const std::string& text, bool originNames,
                                       base::TDateTime now) {
  std::shared_ptr<zeb::IZEBFieldSchema> field = GridColumnFieldSchema(column, source);
  if (!field && GridColumnExpression(column).empty()) return false;
  DataType = GridColumnDataType(column, source, field);
  // Stays 0 without a field, so the lookup branches below can dereference the field without
  // testing it.
  const std::uint8_t lookupKind = field ? field->Props().LookupKind : 0;
  if (field && field->Kind() == zeb::TZEBFieldKind::fkEnum) {
    Page = TYOLGridQueryPage::Enum;
    const std::vector<std::string> names = field->EnumNames();
    for (const std::string& name : names)
      EnumItems.push_back({name, field->EnumValueOf(name), false});
    std::vector<int> values;
    // If the condition names no values, as with "@ > 2", every item stays unticked.
    if (TZEBDBGridQueryCondParser::GetEnumValues(column, source, values, text, originNames))
      for (TYOLGridQueryItem& item : EnumItems)
        item.Checked = std::find(values.begin(), values.end(), item.Value) != values.end();
    return true;
  }
  if (lookupKind == 1 || lookupKind == 3) {
    Page = TYOLGridQueryPage::LookupTable;
    FillLookupTable(*field, source);
    // Matching goes by the result column, not the shown one, because the condition holds stored
    // values.
    std::vector<std::string> values;
    if (TZEBDBGridQueryCondParser::GetStringValues(column, source, values, text, originNames))
      for (TYOLGridLookupRow& row : LookupRows) row.Selected = GridFormContains(values, row.Result);
    return true;
  }
  if (lookupKind == 2) {
    Page = TYOLGridQueryPage::LookupList;
    // The list is split at the carriage return alone; trimming then removes the line feed left at
    // the start of the next item, so "A", CR, LF, "B" gives A and B.
    for (const std::string& piece : base::SplitString(field->Props().LookupList, '\r')) {
      std::string item = base::Trim(piece);
      LookupItems.push_back({item, 0, false});
    }
    std::vector<std::string> values;
    if (TZEBDBGridQueryCondParser::GetStringValues(column, source, values, text, originNames))
      for (TYOLGridQueryItem& item : LookupItems)
        item.Checked = GridFormContains(values, item.Text);
    return true;
  }
  switch (DataType) {
    case 10:
    case 11:
    case 30:
    case 31:
      Page = TYOLGridQueryPage::Numeric;
      EditorText = text;
      break;
    case 12:
    case 32:
      Page = TYOLGridQueryPage::String;
      EditorText = text;
      break;
    case 13:
    case 33:
      Page = TYOLGridQueryPage::Boolean;
      TZEBDBGridQueryCondParser::GetBooleanState(BooleanState, text);
      break;
    case 14:
    case 34: {
      Page = TYOLGridQueryPage::Datetime;
      // The last 30 days are only a suggestion: the check marks stay off, so Result ignores both
      // dates until they are ticked.
      StartDate = now - 30;
      EndDate = now;
      base::TDateTime from = 0;
      base::TDateTime to = 0;
      // The upper bound is passed first, as GetDateRange expects. A bound of 0 means the condition
      // does not set it, and the suggested date stays.
      if (TZEBDBGridQueryCondParser::GetDateRange(column, source, to, from, text, originNames)) {
        if (from != 0) {
          StartDate = from;
          StartChecked = true;
        }
        if (to != 0) {
          EndDate = to;
          EndChecked = true;
        }
      }
      break;
    }
    default:
      // Any other type is typed as a condition, as on the numeric page.
      Page = TYOLGridQueryPage::Numeric;
      EditorText = text;
      break;
  }
  return true;
}

// Loads the rows to choose from. Without a database or the lookup table it returns early, and the
// page is shown with no rows.
void TYOLGridQueryDialogLogic::FillLookupTable(const zeb::IZEBFieldSchema& field,
                                               const std::shared_ptr<zeb::IZEBTable>& source) {
  const zeb::TZEBFieldSchemaProps& props = field.Props();
  std::shared_ptr<zeb::IZEBTable> table;
  if (source && source->Database()) table = source->Database()->TableByName(props.LookupTable);
  if (!table) return;
  // A filter that names the current row ("?") cannot hold for the whole column.
  const std::string filter = props.LookupKind == 3 ? props.LookupExpr : props.LookupFilter;
  std::shared_ptr<zeb::IZEBView> view =
      table->View(filter.find('?') == std::string::npos ? filter : std::string());
  // Each name falls back to the other. Display "Name" with result "Id" keeps both and sets
  // LookupFourColumns; if either is missing, both become the same field and the flag stays off.
  const std::string shownName =
      props.LookupDisplayField.empty() ? props.LookupResultField : props.LookupDisplayField;
  const std::string resultName =
      props.LookupResultField.empty() ? shownName : props.LookupResultField;
  LookupFourColumns = !base::SameText(shownName, resultName);
  auto schema = table->Schema();
  // Falls back to the field name when there is no schema, no such field or no caption.
  auto caption = [&schema](const std::string& name) {
    auto f = schema ? schema->Fields().Find(name) : nullptr;
    return f && !f->Caption().empty() ? f->Caption() : name;
  };
  ShownCaption = caption(shownName);
  ResultCaption = caption(resultName);
  for (int i = 0; view && i < view->Count(); ++i) {
    std::shared_ptr<zeb::IZEBRecord> record = view->Item(i);
    if (!record) continue;
    // A missing field gives an empty cell rather than dropping the row. Rows start unselected;
    // Prepare marks them afterwards.
    LookupRows.push_back({record->HasField(shownName) ? record->GetAsString(shownName) : "",
                          record->HasField(resultName) ? record->GetAsString(resultName) : "",
                          false});
  }
}

// Both outputs are cleared first, so a page with nothing chosen gives an empty condition. Only the
// Boolean and enumeration pages fill displayText.
void TYOLGridQueryDialogLogic::Result(std::string& text, std::string& displayText) const {
  text.clear();
  displayText.clear();
  switch (Page) {
    case TYOLGridQueryPage::Datetime: {
      // The day as the engine's filters read dates, whatever the system's locale.
      auto dayText = [](base::TDateTime value) { return base::DateToStr(std::floor(value)); };
      std::string from = StartChecked ? base::Format("@ >= \"%s\"", {dayText(StartDate)}) : "";
      std::string to = EndChecked ? base::Format("@ <= \"%s\"", {dayText(EndDate)}) : "";
      // Each side gets its own parentheses, which GetDateRange removes again. A single bound is
      // written bare, and none at all gives an empty text.
      if (!from.empty() && !to.empty())
        text = base::Format("(%s) and (%s)", {from, to});
      else
        text = from.empty() ? to : from;
      break;
    }
    case TYOLGridQueryPage::Numeric:
    case TYOLGridQueryPage::String:
      text = base::Trim(EditorText);
      break;
    case TYOLGridQueryPage::Boolean:
      // State 2, meaning all, matches neither branch and leaves the condition empty.
      if (BooleanState == 0) {
        text = "@";
        displayText = "是";
      } else if (BooleanState == 1) {
        text = "not (@)";
        displayText = "否";
      }
      break;
    case TYOLGridQueryPage::Enum: {
      // Two lists are built in step because the condition needs numbers and the user needs names:
      // ticking A (1) and C (3) gives "@ in [1,3]" and "A,C".
      std::string values;
      std::string names;
      for (const TYOLGridQueryItem& item : EnumItems) {
        if (!item.Checked) continue;
        values += (values.empty() ? "" : ",") + std::to_string(item.Value);
        names += (names.empty() ? "" : ",") + item.Text;
      }
      if (!values.empty()) {
        text = base::Format("%s in [%s]", {"@", values});
        displayText = names;
      }
      break;
    }
    case TYOLGridQueryPage::LookupList: {
      std::vector<std::string> texts;
      for (const TYOLGridQueryItem& item : LookupItems)
        if (item.Checked) texts.push_back(item.Text);
      text = GridFormTextList(texts);
      break;
    }
    case TYOLGridQueryPage::LookupTable: {
      std::vector<std::string> texts;
      // With the flag off, shown and result are the same field, so either cell holds the stored
      // value.
      for (const TYOLGridLookupRow& row : LookupRows)
        if (row.Selected) texts.push_back(LookupFourColumns ? row.Result : row.Shown);
      text = GridFormTextList(texts);
      break;
    }
  }
}

}  // namespace query
