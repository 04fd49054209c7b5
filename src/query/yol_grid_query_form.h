#pragma once

// What the query dialog of a grid column does, without its widgets: which page fits the
// column, what each page starts with (read back from the cell's condition) and the condition
// and display text the page gives on OK. The form only shows and edits these fields.

#include <memory>
#include <string>
#include <vector>

#include "base/date_time.h"

namespace zeb {
class IZEBTable;
class IZEBFieldSchema;
}  // namespace zeb

namespace grids {
class TZEBCustomFieldSetting;
}

namespace query {

enum class TYOLGridQueryPage : std::uint8_t {
  Datetime,
  Numeric,
  String,
  Enum,
  Boolean,
  LookupTable,
  LookupList
};

struct TYOLGridQueryItem {
  std::string Text;
  int Value = 0;
  bool Checked = false;
};

// One row of a lookup table: the shown field's text and the result field's text.
struct TYOLGridLookupRow {
  std::string Shown;
  std::string Result;
  bool Selected = false;
};

class TYOLGridQueryDialogLogic {
 public:
  // Chooses and fills the page; false when the column shows neither a field nor an
  // expression (the dialog is not shown). Errors of reading text pass on.
  bool Prepare(const grids::TZEBCustomFieldSetting& column, std::shared_ptr<zeb::IZEBTable> source,
               const std::string& text, bool originNames, base::TDateTime now);
  // The condition ("@" for the column's value) and the display text of the active page.
  void Result(std::string& text, std::string& displayText) const;

  TYOLGridQueryPage Page = TYOLGridQueryPage::Numeric;
  int DataType = 0;
  // Numeric and string pages.
  std::string EditorText;
  // Enumeration page: names with their values; lookup list page: texts.
  std::vector<TYOLGridQueryItem> EnumItems;
  std::vector<TYOLGridQueryItem> LookupItems;
  // Lookup table page: a result column beside the shown one unless they are one field.
  std::vector<TYOLGridLookupRow> LookupRows;
  bool LookupFourColumns = false;
  std::string ShownCaption;
  std::string ResultCaption;
  // Boolean page: 0 是, 1 否, 2 全部.
  int BooleanState = 2;
  // Date page.
  bool StartChecked = false;
  bool EndChecked = false;
  base::TDateTime StartDate = 0;
  base::TDateTime EndDate = 0;

 private:
  void FillLookupTable(const zeb::IZEBFieldSchema& field,
                       const std::shared_ptr<zeb::IZEBTable>& source);
};

}  // namespace query
