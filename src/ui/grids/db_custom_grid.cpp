/*
 * Answers the cell questions of a database grid and carries out its edits, keys, clipboard work
 * and command logging on top of the custom grid core. BridgeEvents, run by the constructor, turns
 * the core's single events into calls on listener lists, which stay shut until the grid is laid
 * out and bound; the row level and the two bind lists are the exceptions. Paste and copy fill
 * write through SetCellTextEx, which reuses the editor's commit but raises its errors instead of
 * showing them. Logging ends in LogCellCommand, and FSelectionWriteDepth holds back the entries of
 * single cells while a drop-down choice or a paste runs, so each of those is logged once. Edit
 * styles are worked out in the grid's own numbering first and then reduced to the three the
 * control can show.
 */
#include "ui/grids/db_custom_grid.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_set>

#include "base/date_time.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/xir.h"
#include "platform/data_components.h"
#include "platform/zeb_exception.h"
#include "ui/grids/clipbrd_rule.h"
#include "ui/grids/field_setting.h"
#include "ui/grids/grid_expr_parsers.h"
#include "ui/grids/grid_rules.h"

namespace grids {

const char* const kMsgBadDBDate = "'%s' 不是合法的日期时间";
const char* const kMsgPasteFailed = "粘贴失败，详细信息如下：%s";
const char* const kMsgPasteTooFewRows = "粘贴区域行数过小，是否扩充当前行以适应粘贴内容？";

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// The field-condition keyword "Readonly" of grid rules.
constexpr int kReadonlyKeyword = 1004;

// The clipboard format of plain text.
constexpr const char* kTextFormat = "text/plain";

// A missing record or table gives null just as a missing model does, so callers test one pointer.
std::shared_ptr<zeb::IZEBModel> DbGridModelOf(const std::shared_ptr<zeb::IZEBRecord>& record) {
  if (!record) return nullptr;
  std::shared_ptr<zeb::IZEBTable> table = record->Table();
  return table ? table->Model() : nullptr;
}

// Reads count digits (at least min) at pos; false when fewer than min are there.
bool ReadDigits(const std::string& text, std::size_t& pos, std::size_t min, std::size_t max) {
  std::size_t n = 0;
  // The cast matters: isdigit is undefined for negative char values, which the bytes of Chinese
  // characters can be. The digits read stay consumed even when there are too few, so a caller that
  // wants to try another form must reset pos.
  while (pos < text.size() && n < max && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    ++pos;
    ++n;
  }
  return n >= min;
}

// Moves pos only on a match. pos may equal the text's length, where compare sees an empty rest,
// but a larger pos would make compare throw.
bool ReadLiteral(const std::string& text, std::size_t& pos, std::string_view literal) {
  if (text.compare(pos, literal.size(), literal) != 0) return false;
  pos += literal.size();
  return true;
}

// Clipboard lines: CR LF or LF end a line; the text's own last line end adds no empty line.
std::vector<std::string> ClipboardLines(const std::string& text) {
  std::vector<std::string> lines = base::SplitString(text, '\n');
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r') line.pop_back();
  // "a\r\nb\r\n" splits into "a", "b" and an empty rest, which is dropped here. Just one is
  // dropped, so a blank line the user copied at the end still counts as a row, and a single empty
  // line stays.
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

// Tests the form and not the calendar: "2024-99-99" passes, and ConvertValue leaves the reading of
// the value to ChsStrToDateTime. Anything behind the day, a time of day included, fails the test.
bool IsDBDateText(const std::string& text) {
  const std::string t = base::Trim(text);
  std::size_t pos = 0;
  // yyyy年m月d日
  if (ReadDigits(t, pos, 4, 4) && pos == 4 && ReadLiteral(t, pos, "年")) {
    return ReadDigits(t, pos, 1, 2) && ReadLiteral(t, pos, "月") && ReadDigits(t, pos, 1, 2) &&
           ReadLiteral(t, pos, "日") && pos == t.size();
  }
  // The attempt above may have read digits already, so the second form starts again from the
  // beginning.
  pos = 0;
  // Two to four digits are read, and then three are refused: "24-1-2" and "2024-1-2" pass this
  // step, "202-1-2" does not.
  if (!ReadDigits(t, pos, 2, 4) || (pos != 2 && pos != 4)) return false;
  if (pos >= t.size()) return false;
  const char separator = t[pos];
  if (separator != '-' && separator != '/' && separator != '.') return false;
  ++pos;
  // The second separator must equal the first, so "2024-1/2" is refused.
  if (!ReadDigits(t, pos, 1, 2) || pos >= t.size() || t[pos] != separator) return false;
  ++pos;
  return ReadDigits(t, pos, 1, 2) && pos == t.size();
}

// Walks the whole part from right to left, so an erased comma never shifts a position still to be
// checked. "1,234,567.5" has the whole part "1,234,567": the comma at 5 goes, then the one at 1,
// which gives "1234567.5". In "12,34" the position checked is 1, a digit, so the comma stays in
// the text.
std::string RemoveGroupSeparators(const std::string& text) {
  const std::string t = base::Trim(text);
  // The last point splits off the fraction, whose characters are handed back untouched, commas
  // included.
  const std::size_t dot = t.rfind('.');
  std::string whole = dot == std::string::npos ? t : t.substr(0, dot);
  // Checks go from the right: the fourth character, then every third further left (every
  // fourth after a comma was found, as the comma took a place of its own).
  long long at = static_cast<long long>(whole.size()) - 4;
  while (at >= 0) {
    if (whole[static_cast<std::size_t>(at)] == ',') {
      whole.erase(static_cast<std::size_t>(at), 1);
      at -= 4;
    } else {
      at -= 3;
    }
  }
  return dot == std::string::npos ? whole : whole + "." + t.substr(dot + 1);
}

// Takes off one mark at most: "##Total" becomes "#Total".
std::string StripRefPrefix(const std::string& text) {
  std::string result = base::Trim(text);
  if (!result.empty() && (result[0] == '#' || result[0] == '&' || result[0] == '@'))
    result.erase(0, 1);
  return result;
}

// The bridge's lambdas capture this grid's address, so they are good only as long as this very
// object lives.
TZEBDBCustomGridCore::TZEBDBCustomGridCore(IGridControl* control) : TZEBCustomGridCore(control) {
  BridgeEvents();
}

// Each handler was created with this grid as the target of its state, so it is released before the
// grid goes. A state without an expression has a null handler and is skipped.
TZEBDBCustomGridCore::~TZEBDBCustomGridCore() {
  for (auto* handler : {&FVisibleHandler, &FEnableHandler, &FReadonlyHandler})
    if (*handler) (*handler)->ReleaseHandler();
}

TZEBDBCustomGridHandler& TZEBDBCustomGridCore::DBHandler() {
  // The cast is unchecked. CreateHandler is declared to return the base handler type, so a derived
  // grid must really create a TZEBDBCustomGridHandler there.
  return static_cast<TZEBDBCustomGridHandler&>(Handler());
}

// The custom grid's single events become the lists: a list is asked only while the grid
// answers and only when somebody listens, and the cell's field and record are fetched then.
void TZEBDBCustomGridCore::BridgeEvents() {
  TZEBCustomGridEvents& e = Events();
  // These two helpers are copied into the lambdas below, which run long after this method has
  // returned.
  auto field = [this](int col, int row) { return GetCellField(col, row, false); };
  auto record = [this](int col, int row) { return Handler().GetRecord(col, row); };
  e.OnQueryCellValue = [=, this](int col, int row, std::string& value) {
    if (ListsOpen() && FQueryCellValue.GetCount() > 0)
      FQueryCellValue.Invoke(this, col, row, field(col, row), record(col, row), value);
  };
  e.OnQueryCellAttribute = [=, this](int col, int row, TCellAttributes asked, TCellAttrInfo& info) {
    if (ListsOpen() && FQueryCellAttribute.GetCount() > 0)
      FQueryCellAttribute.Invoke(this, col, row, field(col, row), record(col, row), asked, info);
  };
  e.OnQueryEditorMode = [=, this](int col, int row, bool& canShow) {
    if (!ListsOpen()) return;
    // A read-only expression that holds settles the question here, before a form rule or a
    // listener could open the editor again.
    if (FReadonlyHandler && FReadonlyHandler->LastValue()) {
      canShow = false;
      return;
    }
    // A read-only form (edit style 4) with its form enabled opens whatever the rules say.
    if (!Handler().IsHeaderRow(col, row) && QueryDBEditStyle(col, row) == 4)
      if (auto* form = static_cast<TZEBEditFormRule*>(
              Handler().GetRules(col, row)
                  ? Handler().GetRules(col, row)->FindRule(
                        TZEBGridRuleType::grtEditForm, Handler().GetFieldSetting(col, row),
                        ValueCallback(), field(col, row), row, col)
                  : nullptr);
          form && form->GetEditFormEnable())
        canShow = field(col, row) != nullptr;
    // Listeners come last and get canShow as the form rule left it, so their answer overrides that
    // rule.
    if (FQueryEditorMode.GetCount() > 0)
      FQueryEditorMode.Invoke(this, col, row, field(col, row), record(col, row), canShow, 0);
  };
  e.OnQueryReadOnly = [=, this](int col, int row, bool& readOnly) {
    if (ListsOpen() && FQueryReadOnly.GetCount() > 0)
      FQueryReadOnly.Invoke(this, col, row, field(col, row), record(col, row), readOnly);
  };
  e.OnGetEditText = [=, this](int col, int row, std::string& value) {
    if (ListsOpen() && FGetEditText.GetCount() > 0)
      FGetEditText.Invoke(this, col, row, field(col, row), record(col, row), value);
  };
  // Without a listener handled keeps the value it came with; otherwise it becomes the list's own
  // result.
  e.OnQueryEditHide = [=, this](int col, int row, std::string& text, bool& canHide, bool& handled) {
    if (ListsOpen() && FQueryEditHide.GetCount() > 0)
      handled =
          FQueryEditHide.Invoke(this, col, row, field(col, row), record(col, row), text, canHide);
  };
  // On a total row the listeners get a null field, so they must not rely on having one.
  e.OnDropDownListSelected = [=, this](int col, int row, const std::string& item) {
    if (ListsOpen() && FDropDownListSelected.GetCount() > 0)
      FDropDownListSelected.Invoke(this, col, row,
                                   Handler().IsTotalRow(col, row) ? nullptr : field(col, row),
                                   record(col, row), item);
  };
  e.OnGetDropDownList = [=, this](int col, int row, std::vector<std::string>& items,
                                  std::vector<std::string>& values, std::int32_t& rows) {
    if (!ListsOpen() || FGetDropDownList.GetCount() == 0) return;
    // The list counts unsigned while the grid's event counts signed. A negative count is raised to
    // 0 first, because -1 would turn into 4294967295 in the cast.
    std::uint32_t count = static_cast<std::uint32_t>(std::max(rows, 0));
    FGetDropDownList.Invoke(this, col, row, field(col, row), record(col, row), items, values,
                            count);
    rows = static_cast<std::int32_t>(count);
  };
  e.OnBeforeMoveCurrent = [this](const TGridCoord& oldCell, const TGridCoord& newCell,
                                 TMoveReason reason, bool& canMove) {
    if (ListsOpen() && FBeforeMoveCurrent.GetCount() > 0)
      FBeforeMoveCurrent.Invoke(this, oldCell, newCell, reason, canMove);
  };
  // The event passes the reason between the two cells, the list takes it after them.
  e.OnMoveCurrent = [this](const TGridCoord& oldCell, TMoveReason reason,
                           const TGridCoord& newCell) {
    if (ListsOpen() && FMoveCurrent.GetCount() > 0)
      FMoveCurrent.Invoke(this, oldCell, newCell, reason);
  };
  e.OnMouseDown = [this](TMouseButton button, TShiftState shift, int x, int y, int col, int row) {
    if (ListsOpen() && FMouseDown.GetCount() > 0)
      FMouseDown.Invoke(this, button, shift, x, y, col, row);
  };
  e.OnMouseUp = [this](TMouseButton button, TShiftState shift, int x, int y, int col, int row) {
    if (ListsOpen() && FMouseUp.GetCount() > 0)
      FMouseUp.Invoke(this, button, shift, x, y, col, row);
  };
  e.OnDblClick = [this] {
    if (ListsOpen() && FDblClick.GetCount() > 0) FDblClick.Invoke(this);
  };
  e.OnExit = [this] {
    if (ListsOpen() && FExit.GetCount() > 0) FExit.Invoke(this);
  };
  // The tree belongs to whoever fills the rows: its level is asked also before binding.
  e.OnQueryRowLevel = [this](int row, int& level) {
    if (FQueryRowLevel.GetCount() == 0) return;
    // Listeners handle the level as one byte, so it is clamped before the cast: 300 becomes 255,
    // where a bare cast would give 44. Without listeners the level goes back untouched.
    std::uint8_t value = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
    FQueryRowLevel.Invoke(this, row, value);
    level = value;
  };
}

// The bind lists are invoked without asking ListsOpen, so their listeners are reached while the
// grid is not yet marked as bound.
void TZEBDBCustomGridCore::DoBeginBind() {
  FBeginBind.Invoke(this);
}

void TZEBDBCustomGridCore::DoEndBind() {
  FEndBind.Invoke(this);
}

// ---- state expressions -------------------------------------------------------------------

void TZEBDBCustomGridCore::SetStateExpr(std::string& target, const std::string& text,
                                        std::shared_ptr<zeb::TZEBComponentStateHandler>& handler,
                                        const char* stateName, bool initial) {
  // The text is trimmed before it is compared, so a change of outer blanks alone keeps the running
  // handler.
  const std::string trimmed = base::Trim(text);
  if (base::SameText(trimmed, target)) return;
  target = trimmed;
  // The old handler is released before its successor is built, so two expressions never drive the
  // same state. An empty text stops after this step and leaves the state without a handler.
  if (handler) {
    handler->ReleaseHandler();
    handler.reset();
  }
  if (trimmed.empty()) return;
  // GetDataSource is read at this moment. Setting the same text again later does not rebuild the
  // handler over another source, because the comparison above returns first.
  handler = zeb::TZEBComponentStateHandler::CreateHandler(nullptr, this, stateName, initial,
                                                          nullptr, GetDataSource(), trimmed);
  ++FStateHandlerBuilds;
}

void TZEBDBCustomGridCore::SetVisibleExpr(const std::string& text) {
  SetStateExpr(FVisibleExpr, text, FVisibleHandler, "Visible", false);
}

void TZEBDBCustomGridCore::SetEnableExpr(const std::string& text) {
  SetStateExpr(FEnableExpr, text, FEnableHandler, "Enabled", false);
}

// SetState does not know the name "_Readonly_". This expression therefore acts through its
// handler's LastValue, which the editor-mode question reads, and not through FReadOnly.
void TZEBDBCustomGridCore::SetReadonlyExpr(const std::string& text) {
  SetStateExpr(FReadonlyExpr, text, FReadonlyHandler, "_Readonly_", true);
}

// A name other than these three is ignored without an error.
void TZEBDBCustomGridCore::SetState(const std::string& name, bool value) {
  if (base::SameText(name, "Enabled"))
    FEnabled = value;
  else if (base::SameText(name, "Visible"))
    FVisible = value;
  else if (base::SameText(name, "Readonly"))
    FReadOnly = value;
}

// ---- editor style ------------------------------------------------------------------------

int TZEBDBCustomGridCore::QueryDBEditStyle(int col, int row) {
  if (!IsActive()) return 0;
  TZEBDBCustomGridHandler& handler = DBHandler();
  // The row kind is settled before the field is fetched, so title, total and filter cells never
  // reach the rules.
  if (handler.IsTitleRow(col, row) || handler.IsTotalRow(col, row)) return 0;
  if (handler.IsFilterRow(col, row)) return 1;
  std::shared_ptr<zeb::IZEBField> field = GetCellField(col, row, false);
  int value = 0;
  if (TZEBCustomGridRules* rules = handler.GetRules(col, row);
      rules && !rules->MatchList(TZEBGridRuleType::grtEditStyle).empty())
    if (auto* rule = static_cast<TZEBEditStyleRule*>(
            rules->FindRule(TZEBGridRuleType::grtEditStyle, handler.GetFieldSetting(col, row),
                            ValueCallback(), field, row, col)))
      value = rule->GetEditStyle();
  if (value != 0) {
    // Translates the rule's numbering, used as the index, into the grid's: rule style 2 becomes 3
    // (list only), 5 becomes 1 (button) and 6 becomes 5 (date). Rule style 1 gives 0, which forces
    // a plain line and skips the field's defaults below; a value outside the table is plain too.
    static constexpr int kRuleStyles[] = {0, 0, 3, 2, 4, 1, 5, 7, 0, 11, 9, 8};
    return value > 0 && value <= 11 ? kRuleStyles[value] : 0;
  }
  if (!field) return 0;
  if (field->Kind() == TZEBFieldKind::fkExpr) return 1;
  std::shared_ptr<zeb::IZEBFieldSchema> schema = field->Schema();
  // A lookup is tested before the data type, so a date field with a lookup gets a list and not the
  // date style. A foreign key must be chosen from the list, while other lookups also take typed
  // text.
  if (schema && schema->Props().LookupKind != 0)
    return field->Kind() == TZEBFieldKind::fkForeignKey ? 3 : 2;
  if (field->DataType() == TZEBDataType::dtDateTime) return 5;
  if (field->Kind() == TZEBFieldKind::fkEnum) return 3;
  const int type = static_cast<int>(field->DataType());
  // The range rests on the numeric values of TZEBDataType; renumbering that enumeration changes
  // which fields get the button.
  return type >= 10 && type <= 12 ? 1 : 0;
}

TEditStyle TZEBDBCustomGridCore::QueryEditStyle(std::int32_t col, std::int32_t row) {
  if (!IsActive()) return TEditStyle::esSimple;
  // The grid control knows a plain line, a line with a button and a drop-down list: list
  // styles drop down, form and button styles get the button, the rest is a plain line.
  TEditStyle style = TEditStyle::esSimple;
  // Styles 5 and 7 have no case of their own here and become a plain line, like 0.
  switch (QueryDBEditStyle(col, row)) {
    case 2:
    case 3:
      style = TEditStyle::esPickList;
      break;
    case 1:
    case 4:
    case 8:
    case 9:
    case 11:
      style = TEditStyle::esEllipsis;
      break;
    default:
      break;
  }
  // Listeners run last and can replace the style for title, total and filter cells as well.
  if (FQueryEditStyle.GetCount() > 0)
    FQueryEditStyle.Invoke(this, col, row, GetCellField(col, row, false),
                           Handler().GetRecord(col, row), style);
  return style;
}

// An enabled read-only form lets the editor open, so CanShowEditor alone would also allow text to
// be written into such a cell. For style 4 the form rule is therefore looked up again: an enabled
// form refuses the write, a missing or disabled one leaves the cell writable.
bool TZEBDBCustomGridCore::CanWriteCell(int col, int row) {
  if (!CanShowEditor(col, row)) return false;
  if (QueryDBEditStyle(col, row) != 4) return true;
  TZEBCustomGridRules* rules = Handler().GetRules(col, row);
  if (!rules) return true;
  auto* form = static_cast<TZEBEditFormRule*>(
      rules->FindRule(TZEBGridRuleType::grtEditForm, Handler().GetFieldSetting(col, row),
                      ValueCallback(), GetCellField(col, row, false), row, col));
  return !(form && form->GetEditFormEnable());
}

// ---- rows --------------------------------------------------------------------------------

int TZEBDBCustomGridCore::GridRowToDataRow(int row) const {
  IGridControl* grid = Control();
  // Fixed edit rows count as data. With 3 fixed rows, 1 of them editable, there are 2 title rows,
  // so grid row 2 is data row 0 and row 5 is data row 3. A title row keeps its own number, so the
  // result alone does not tell titles from data.
  const int titles = grid ? grid->FixedRows() - grid->FixedEditRows() : 0;
  return row < titles ? row : row - titles;
}

int TZEBDBCustomGridCore::GetCurrentDataRow() const {
  IGridControl* grid = Control();
  // The same subtraction as in GridRowToDataRow without its branch for titles: with 2 title rows,
  // a current cell on row 1 gives -1.
  return grid ? grid->Row() + grid->FixedEditRows() - grid->FixedRows() : 0;
}

// Row comes before col here, the reverse of the cell questions it calls.
void TZEBDBCustomGridCore::EvalCellExpr(int row, int col, zeb::IXIRIdentifierNode& node,
                                        zeb::IXIRData& value) {
  switch (node.Code()) {
    case gridvar::kRowNo:
      value.SetAsInteger(GridRowToDataRow(row));
      return;
    case gridvar::kCurrentRowNo:
      value.SetAsInteger(GetCurrentDataRow());
      return;
    case kReadonlyKeyword: {
      // The rule parser put the field's own read-only flag here. Only the QueryEditorMode
      // list may change the answer: asking the whole editor question would evaluate the
      // rules again, whose conditions may read this very keyword.
      bool editable = !value.GetIsNull() && !value.GetIsInvalid() && !value.GetAsBoolean();
      if (ListsOpen() && FQueryEditorMode.GetCount() > 0)
        FQueryEditorMode.Invoke(this, col, row, GetCellField(col, row, false),
                                Handler().GetRecord(col, row), editable, 0);
      value.SetAsBoolean(!editable || FReadOnly);
      return;
    }
    default:
      TZEBCustomGridCore::EvalCellExpr(row, col, node, value);
  }
}

// The result holds grid row numbers, title offset included, and not the numbers GridRowToDataRow
// gives.
std::vector<int> TZEBDBCustomGridCore::GetSelectedDataRows(bool includeTitleRows) {
  std::vector<int> rows;
  IGridControl* grid = Control();
  if (!grid) return rows;
  std::unordered_set<int> seen;
  TSelections& selections = grid->Selections();
  for (int i = 0; i < selections.Count(); ++i) {
    const TGridRect rect = selections.Item(i).Rect;
    for (int row = rect.Top; row <= rect.Bottom; ++row) {
      // The kind of a row is judged at the rectangle's left column alone.
      if (DBHandler().IsFilterRow(rect.Left, row)) continue;
      if (!includeTitleRows && Handler().IsTitleRow(rect.Left, row)) continue;
      // Rectangles may overlap: rows 2 to 4 and then 3 to 5 give 2, 3, 4, 5.
      if (seen.insert(row).second) rows.push_back(row);
    }
  }
  return rows;
}

// A listener that returns true ends the click here. Otherwise, and also while the grid is
// inactive, the core handles it.
void TZEBDBCustomGridCore::EditButtonClick(std::int32_t col, std::int32_t row) {
  if (ListsOpen() && FEditButtonClick.GetCount() > 0 &&
      FEditButtonClick.Invoke(
          this, col, row, Handler().IsTotalRow(col, row) ? nullptr : GetCellField(col, row, false),
          Handler().GetRecord(col, row)))
    return;
  TZEBCustomGridCore::EditButtonClick(col, row);
}

// ---- keys, fill, footer ------------------------------------------------------------------

bool TZEBDBCustomGridCore::KeyDown(std::uint16_t& key, TShiftState shift) {
  IGridControl* grid = Control();
  if (!grid) return false;
  constexpr std::uint16_t kKeyC = 67;
  constexpr std::uint16_t kKeyV = 86;
  // An open editor keeps Ctrl+C and Ctrl+V for its own text. Outside it both keys are used up here
  // whether or not anything was copied or pasted, so KeyDown listeners do not see them.
  if (!grid->EditorMode() && (shift & kSsCtrl) && (key == kKeyC || key == kKeyV)) {
    try {
      // The published grid's actions take the keys; without one the grid's text copy and
      // paste run.
      if (key == kKeyC) {
        if (!RunCopyAction()) CopyToClipboardText();
      } else if (!RunPasteAction()) {
        PasteClipboardText();
      }
    } catch (const base::Exception& error) {
      ShowPrompt(error.Message());
    }
    return true;
  }
  // A listener that returns true keeps the key from the core's own handling.
  if (IsActive() && FKeyDown.GetCount() > 0 && FKeyDown.Invoke(this, key, shift)) return true;
  return TZEBCustomGridCore::KeyDown(key, shift);
}

void TZEBDBCustomGridCore::KeyUp(std::uint16_t& key, TShiftState shift) {
  if (IsActive() && FKeyUp.GetCount() > 0) FKeyUp.Invoke(this, key, shift);
}

void TZEBDBCustomGridCore::KeyPress(char16_t& key) {
  if (IsActive() && FKeyPress.GetCount() > 0) FKeyPress.Invoke(this, key);
}

bool TZEBDBCustomGridCore::QueryFillChanged(const TGridRect& source, const TGridRect& target) {
  // Filling is allowed unless a listener objects.
  bool canFill = true;
  if (IsActive() && FQueryFillChanged.GetCount() > 0)
    FQueryFillChanged.Invoke(this, source, target, canFill);
  return canFill;
}

// Title rows are included, so the result is also the grid row of the first footer row: with 20
// rows and 2 total rows it is 18, and footer row 1 is grid row 19.
int TZEBDBCustomGridCore::GetBodyRowCount() const {
  IGridControl* grid = Control();
  return grid ? grid->RowCount() - grid->TotalRows() : 0;
}

std::string TZEBDBCustomGridCore::FooterQueryCellValue(int col, int r) {
  return QueryCellValue(col, GetBodyRowCount() + r);
}

void TZEBDBCustomGridCore::FooterQueryCellAttribute(int col, int r, TCellAttributes asked,
                                                    TCellAttrInfo& info) {
  QueryCellAttribute(col, GetBodyRowCount() + r, asked, info);
}

bool TZEBDBCustomGridCore::FooterQueryEditorMode(int col, int r, bool canShow) {
  // The control's own answer counts only while the grid is inactive; after that the cell rules
  // decide alone.
  if (!IsActive()) return canShow;
  return CanShowEditor(col, GetBodyRowCount() + r);
}

// ---- fill ----------------------------------------------------------------------------------

bool TZEBDBCustomGridCore::SkipFillRow(int row) {
  IGridControl* grid = Control();
  // Title and footer rows have no parent to be hidden under, so they are never skipped.
  if (!grid || row < grid->FixedRows() || row >= GetBodyRowCount()) return false;
  // Walks up the parents: the nearest row above with a lower level, again and again.
  int level = grid->RowLevel(row);
  // From a row of level 2, rows of level 2 or deeper are passed by until one of level 1 is met,
  // and from there the search is for level 0. A collapsed grandparent thus hides the row even when
  // its direct parent is expanded.
  for (int r = row - 1; r >= grid->FixedRows() && level > 0; --r) {
    const int parentLevel = grid->RowLevel(r);
    if (parentLevel >= level) continue;
    if (!grid->RowExpanded(r)) return true;
    level = parentLevel;
  }
  return false;
}

// A cell that may not be written is passed over in silence, and so is one that refuses both texts,
// so one bad cell does not stop the rest of the fill.
void TZEBDBCustomGridCore::CopyFillCell(int col, int row, int sourceCol, int sourceRow,
                                        const std::string& text) {
  if (!CanWriteCell(col, row)) return;
  try {
    SetCellTextEx(col, row, text);
  } catch (const base::Exception&) {
    // The display text may not read back (a formatted number, a lookup caption): the source
    // field's own text value is tried once more.
    try {
      std::shared_ptr<zeb::IZEBField> field = GetCellField(sourceCol, sourceRow, false);
      if (field && !field->IsInvalid()) SetCellTextEx(col, row, field->GetAsString());
    } catch (const base::Exception&) {
    }
  }
}

// ---- commit ------------------------------------------------------------------------------

void TZEBDBCustomGridCore::DropDownListSelected(std::int32_t col, std::int32_t row,
                                                const std::string& item) {
  if (!IsActive()) return;
  std::shared_ptr<zeb::IZEBRecord> record = Handler().GetRecord(col, row);
  // The old text must be read before the core writes the choice; afterwards the editor text would
  // already be the new one.
  const std::string old = GetEditText(col, row);
  // The editor's commit inside logs nothing; the selection is one command afterwards.
  BeginSelectionWrite();
  try {
    TZEBCustomGridCore::DropDownListSelected(col, row, item);
  } catch (...) {
    // The depth must come down on the error path too, or NotifyCellChanged would log no later edit
    // of this grid.
    EndSelectionWrite();
    throw;
  }
  EndSelectionWrite();
  if (std::shared_ptr<zeb::IZEBModel> model = DbGridModelOf(record))
    LogCellCommand(model, record, col, row, old, item);
}

void TZEBDBCustomGridCore::NotifyCellChanged(const std::shared_ptr<zeb::IZEBModel>& model,
                                             const std::shared_ptr<zeb::IZEBRecord>& record,
                                             int col, int row, const std::string& oldValue,
                                             const std::string& newValue) {
  // Inside a drop-down choice or a paste the single cell stays silent, as the surrounding method
  // logs the whole once it is done.
  if (FSelectionWriteDepth > 0 || !model) return;
  LogCellCommand(model, record, col, row, oldValue, newValue);
}

void TZEBDBCustomGridCore::LogCellCommand(const std::shared_ptr<zeb::IZEBModel>& model,
                                          const std::shared_ptr<zeb::IZEBRecord>& record, int col,
                                          int row, const std::string& oldValue,
                                          const std::string& newValue) {
  // With automatic fetching the component logging gets just the grid and its context, and the cell
  // arguments go unused. Without it the pending command is taken from the model and handed to
  // OnLogCommandEx.
  if (FAutoFetchCommand) {
    zeb::ZEBDB::LogComponentCommand(this, GetCurrentModelContext(), true);
    return;
  }
  // Without a listener the method leaves before TakePendingCommand, so the changes stay pending in
  // the model.
  if (!OnLogCommandEx || !model || !model->HasPendingChanges()) return;
  std::shared_ptr<zeb::IZEBCommand> command = model->TakePendingCommand();
  if (!command) return;
  IGridControl* grid = Control();
  // Title captions are asked only for a cell inside the grid; any other position gets an empty
  // list.
  const bool inside =
      grid && col >= 0 && row >= 0 && col < grid->ColCount() && row < grid->RowCount();
  const std::vector<std::string> titles =
      inside ? Handler().GetTitleCaptions(col, row) : std::vector<std::string>();
  OnLogCommandEx(this, col, row, oldValue, newValue, record, titles,
                 Handler().GetFieldSetting(col, row), command);
}

void TZEBDBCustomGridCore::ShowInputError(int col, int row, int errorCode,
                                          const std::string& message) {
  // A write started by SetCellTextEx has a caller waiting for the failure, so the error goes up
  // with its code and no prompt or listener sees it.
  if (FRaiseInputErrors) throw zeb::EZEBException(message, errorCode);
  std::string text = message;
  bool handled = false;
  if (OnInputError.Assigned())
    OnInputError(this, col, row, GetCellField(col, row, false), Handler().GetRecord(col, row),
                 errorCode, text, handled);
  if (!handled) ShowPrompt(text);
  // The refused text is selected even when a listener handled the error, so the next typing
  // replaces it.
  SelectEditorText();
}

// Runs the commit a typed text takes, on a copy because QueryEditHide takes a text it can change.
// The flag must be cleared on both ways out, or the next mistake typed by the user would be thrown
// instead of shown.
void TZEBDBCustomGridCore::SetCellTextEx(int col, int row, const std::string& text) {
  std::string editText = text;
  FRaiseInputErrors = true;
  try {
    QueryEditHide(col, row, editText);
  } catch (...) {
    FRaiseInputErrors = false;
    throw;
  }
  FRaiseInputErrors = false;
}

void TZEBDBCustomGridCore::ConvertValue(zeb::IZEBField& field, const std::string& text) {
  const std::string trimmed = base::Trim(text);
  if (field.DataType() == TZEBDataType::dtDateTime) {
    // Clearing a date cell stores null; blanks alone count as cleared.
    if (trimmed.empty()) {
      field.SetNull();
      return;
    }
    std::optional<base::TDateTime> value;
    // The form is tested first, so a text ChsStrToDateTime might read in some other form is still
    // refused. The message shows the text as entered, blanks included.
    if (IsDBDateText(trimmed)) value = base::ChsStrToDateTime(trimmed);
    if (!value) throw zeb::EZEBException(base::Format(kMsgBadDBDate, {text}), -1);
    field.SetAsDateTime(*value);
    return;
  }
  const int type = static_cast<int>(field.DataType());
  // The bounds rest on the numeric values of TZEBDataType. For these types "1,234.50" is stored as
  // "1234.50".
  if (type >= 2 && type <= 8 && field.Kind() != TZEBFieldKind::fkEnum && !trimmed.empty()) {
    field.SetAsString(RemoveGroupSeparators(trimmed));
    return;
  }
  // Enumerations, blanks and texts are read as every grid reads them.
  TZEBCustomGridCore::ConvertValue(field, text);
}

// ---- text clipboard ----------------------------------------------------------------------

std::string TZEBDBCustomGridCore::SelectionText() {
  IGridControl* grid = Control();
  if (!grid || grid->Selections().Count() != 1) return {};
  const TSelection& item = grid->Selections().Item(0);
  // Fixed rows and columns that can be edited belong to the copied area, while pure titles do not.
  // A column, row or full selection is widened from here to the grid's last row or column, total
  // rows included; a range is taken as it stands.
  const int firstRow = grid->FixedRows() - grid->FixedEditRows();
  const int firstCol = grid->FixedCols() - grid->FixedEditCols();
  TGridRect rect = item.Rect;
  switch (item.Kind) {
    case TSelectionKind::skCol:
      rect.Top = firstRow;
      rect.Bottom = grid->RowCount() - 1;
      break;
    case TSelectionKind::skRow:
      rect.Left = firstCol;
      rect.Right = grid->ColCount() - 1;
      break;
    case TSelectionKind::skFull:
      rect = {firstCol, firstRow, grid->ColCount() - 1, grid->RowCount() - 1};
      break;
    case TSelectionKind::skRange:
      break;
  }
  std::string text;
  for (int row = rect.Top; row <= rect.Bottom; ++row) {
    // The line break stands between rows, so the last row has none behind it.
    if (row > rect.Top) text += "\r\n";
    for (int col = rect.Left; col <= rect.Right; ++col) {
      if (col > rect.Left) text += '\t';
      text += QueryCellValue(col, row);
    }
  }
  return text;
}

// True means there was exactly one selection item, not that text reached the clipboard: an empty
// text leaves the clipboard's content as it was.
bool TZEBDBCustomGridCore::CopyToClipboardText() {
  IGridControl* grid = Control();
  if (!grid || grid->Selections().Count() != 1) return false;
  const std::string text = SelectionText();
  if (!text.empty() && FClipboard)
    FClipboard->SetData(FClipboard->RegisterFormat(kTextFormat), text);
  return true;
}

// The value of a cell that may not be written is dropped, so the values after it keep their
// columns.
void TZEBDBCustomGridCore::PasteCellText(int col, int row, const std::string& text) {
  // A pasted cell takes the path of a typed one, so the page's own edit rules (a group's tick
  // following its items and the like) hold for pasted values too.
  if (CanWriteCell(col, row)) SetCellTextEx(col, row, text);
}

std::shared_ptr<zeb::IZEBModel> TZEBDBCustomGridCore::GetCurrentModel() {
  IGridControl* grid = Control();
  return grid ? DbGridModelOf(Handler().GetRecord(grid->Col(), grid->Row())) : nullptr;
}

bool TZEBDBCustomGridCore::PasteClipboardText() {
  IGridControl* grid = Control();
  if (!IsLayoutReady() || !grid || !FClipboard || grid->Selections().Count() != 1) return false;
  const std::string text = FClipboard->GetData(FClipboard->RegisterFormat(kTextFormat));
  if (text.empty()) return false;
  const int firstRow = grid->FixedRows() - grid->FixedEditRows();
  const int firstCol = grid->FixedCols() - grid->FixedEditCols();
  if (grid->Row() < firstRow || grid->Col() < firstCol) return false;
  const TSelectionKind kind = grid->Selections().Item(0).Kind;
  // With a whole column or row selected, the paste starts at its first cell outside the titles and
  // not wherever the current cell stands. Other selections paste from the current cell.
  if (kind == TSelectionKind::skCol)
    grid->FocusCell(grid->Col(), firstRow, TMoveReason::mrProgram);
  else if (kind == TSelectionKind::skRow)
    grid->FocusCell(firstCol, grid->Row(), TMoveReason::mrProgram);

  // Fetched after the focus has moved, because the model is that of the current cell.
  std::shared_ptr<zeb::IZEBModel> model = GetCurrentModel();
  if (model) model->BeginUpdate();
  // The cells log nothing one by one: the whole paste is one command afterwards.
  BeginSelectionWrite();
  // Its destructor lowers the depth on each way out, exceptions included.
  struct TPasteWriteEnd {
    TZEBDBCustomGridCore* Grid;
    ~TPasteWriteEnd() { Grid->EndSelectionWrite(); }
  } writeEnd{this};
  try {
    const std::vector<std::string> lines = ClipboardLines(text);
    const int startRow = grid->Row();
    const int startCol = grid->Col();
    const int lineCount = static_cast<int>(lines.size());
    int endRow = GetBodyRowCount();
    // endRow - startRow is the number of rows left: with 10 body rows and a start at row 7 there
    // are 3, so five lines ask the question and a Yes requests 2 more.
    if (endRow - startRow < lineCount && ConfirmExtendRows(kMsgPasteTooFewRows)) {
      AppendRows(lineCount - (endRow - startRow));
      // Counted again because AppendRows may add fewer rows than asked, or none. Lines that still
      // find no row are left out by the loop, as are values beyond the last column.
      endRow = GetBodyRowCount();
    }
    for (int i = 0; i < lineCount && startRow + i < endRow; ++i) {
      const std::vector<std::string> values =
          base::SplitString(lines[static_cast<std::size_t>(i)], '\t');
      for (int j = 0; j < static_cast<int>(values.size()) && startCol + j < grid->ColCount(); ++j)
        PasteCellText(startCol + j, startRow + i, values[static_cast<std::size_t>(j)]);
    }
    grid->Repaint();
    // The bracket must be closed before the command is logged below; on an error it is cancelled
    // instead and nothing is logged.
    if (model) model->EndUpdate();
  } catch (const base::Exception& error) {
    if (model) model->CancelUpdate();
    throw zeb::EZEBException(base::Format(kMsgPasteFailed, {error.Message()}), -1);
  } catch (...) {
    // Whatever went wrong, the model's update bracket is closed, or every later change of
    // the project would stay pending inside it.
    if (model) model->CancelUpdate();
    throw;
  }
  // The command covers many cells, so it is logged under the current cell with empty old and new
  // texts. LogCellCommand does not look at the depth, which is still raised here.
  if (model)
    LogCellCommand(model, Handler().GetRecord(grid->Col(), grid->Row()), grid->Col(), grid->Row(),
                   {}, {});
  return true;
}

// ---- column fitting ----------------------------------------------------------------------

void TZEBDBCustomGridCore::DistributeColWidths(std::vector<int>& widths, std::vector<int>* widths2,
                                               const std::vector<int>& stretchCols,
                                               int resizedCol) {
  // With a client width of 500 and a bar of 17, the columns share 480. A bar width of 0 also tells
  // FitColWidths that no bar shows, which changes the order in which it sets the columns.
  const int barWidth = VerticalScrollBarWidth();
  const int available = ClientWidth() - barWidth - 3;
  FitColWidths(widths, widths2, resizedCol, stretchCols, available, GridLineWidth(), barWidth > 0);
}

}  // namespace grids
