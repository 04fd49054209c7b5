/*
 * Answers a record grid's questions about the text, look and edit state of its cells and stores
 * what the user types, picks, clears or drags. A handler made on first use maps a column and row
 * to a record, a field setting and rules; the core turns these into answers, and the program's
 * events can change many of them. Expressions come back to the core through one callback that
 * resolves names for the cell being evaluated. Typed text passes through a hide check into a store
 * step, where the prefix of the field name chooses the conversion. The pick lists filled for a
 * drop-down are used again when its item is stored.
 */
#include "ui/grids/custom_grid.h"

#include <algorithm>
#include <cmath>

#include "base/date_time.h"
#include "base/encoding.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/zeb_exception.h"
#include "ui/grids/field_setting.h"
#include "ui/grids/grid_setting.h"
#include "ui/grids/record_grid_setting.h"

namespace grids {

// The %s takes the message of the failure; ShowInputError fills it in before any listener sees the
// text.
const char* const kMsgInputError = "输入非法，%s，请重新输入";

namespace {

constexpr const char* kMsgReadOnlyMode = "当前操作不允许在只读模式下执行";
constexpr const char* kMsgEvalError = "表达式计算错误";

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// Null at any step (no record, no table) gives a null model, so callers need to test only the
// result.
std::shared_ptr<zeb::IZEBModel> CustomGridModelOf(const std::shared_ptr<zeb::IZEBRecord>& record) {
  if (!record) return nullptr;
  std::shared_ptr<zeb::IZEBTable> table = record->Table();
  return table ? table->Model() : nullptr;
}

// A record without a model passes: only a model that says it is read-only raises.
void CheckNotReadOnly(const std::shared_ptr<zeb::IZEBRecord>& record) {
  std::shared_ptr<zeb::IZEBModel> model = CustomGridModelOf(record);
  if (model && model->IsReadOnly()) throw zeb::EZEBException(kMsgReadOnlyMode, 62);
}

// The name of a field reference without its leading "#" or "&".
std::string StripRef(const std::string& name) {
  // One leading mark goes, not a run of them: "#Name" and "&Name" both give "Name", and "#&Name"
  // gives "&Name".
  if (!name.empty() && (name[0] == '#' || name[0] == '&')) return name.substr(1);
  return name;
}

// Looks at the first letter only and does not trim. It reads what a check box editor hands back,
// while CellTextIsTrue below reads values for display and also accepts numbers.
bool IsTrueText(const std::string& text) {
  return !text.empty() && (text[0] == 'T' || text[0] == 't');
}

// The state as a number, with -1 for a field that has no record or no table.
int TableState(const zeb::IZEBField& field) {
  std::shared_ptr<zeb::IZEBRecord> record = field.Record();
  std::shared_ptr<zeb::IZEBTable> table = record ? record->Table() : nullptr;
  return table ? static_cast<int>(table->State()) : -1;
}

// Both conditions count: a field with pick items but another LookupKind gets no pick list from
// this test, though LookupDisplayText still translates its values.
bool HasPickList(const zeb::IZEBField& field) {
  std::shared_ptr<zeb::IZEBFieldSchema> schema = field.Schema();
  return schema && !schema->PickItems().empty() && schema->Props().LookupKind == 2;
}

std::string ShortestFloat(double value) { return base::FloatToStr(value); }

// The platform's date range: 0001-01-01 to 9999-12-31 as day numbers.
constexpr double kMinDateTime = -693593.0;
// The whole part is the last day and the fraction admits its times: 0.99999 of a day is 86399
// seconds, which is 23:59:59.
constexpr double kMaxDateTime = 2958465.99999;

// After trimming, "True" and "T" in any letter case are true, and so is a number other than zero:
// "1" and "-1" are true, "0" is false.
bool CellTextIsTrue(const std::string& text) {
  const std::string t = base::Trim(text);
  if (base::SameText(t, "True") || base::SameText(t, "T")) return true;
  double number = 0;
  return base::TryStrToFloat(t, number) && number != 0;
}

}  // namespace

// Each switch adds its bit independently, except column selection: it needs AllowSelectCol and is
// dropped whenever AllowSort is on, so a setting with both gets sorting without column selection.
TGridOptions GridOptionsOf(const TZEBGridSetting& setting) {
  const std::pair<bool, TGridOptions> switches[] = {
      {setting.GetEditing(), go::kEditing},
      {setting.GetRangeSelect(), go::kRangeSelect},
      {setting.GetMultiSelection(), go::kMultiSelect},
      {setting.GetVertLine(), go::kVertLine},
      {setting.GetHorzLine(), go::kHorzLine},
      {setting.GetColSizing(), go::kColSizing},
      {setting.GetRowSizing(), go::kRowSizing},
      {setting.GetCellFilling(), go::kRangeFilling},
      {setting.GetAlwaysShowEditor(), go::kAlwaysShowEditor},
      {setting.GetReturnKeyAsTab(), go::kReturnKeyAsTab},
      {setting.GetHideEditOnExit(), go::kHideEditOnExit},
      {setting.GetBorderStyle(), go::kBorder},
      {setting.GetAllow3DStyle(), go::k3DLook},
      {setting.GetColMoving(), go::kColMoving},
      {setting.GetAllowSelectRow(), go::kAllowSelectRow},
      {setting.GetAllowSelectCol() && !setting.GetAllowSort(), go::kAllowSelectCol},
      {setting.GetAllowSelectAll(), go::kAllowSelectAll},
      {setting.GetFixedCellEvent(), go::kFixedCellEvent},
      {setting.GetUseBlendColor(), go::kBlendColor},
      {setting.GetAutoThemeAdapt(), go::kAutoThemeAdapt},
  };
  TGridOptions options = 0;
  for (const auto& [on, option] : switches)
    if (on) options |= option;
  return options;
}

// Looks for a title cell first, then a header row, then a total row, and only then the data cell's
// field setting, so a cell that belongs to a special row never takes the data format. Null means
// that the cell has no format of its own.
const TZEBCellFormat* TZEBCustomGridHandler::SettingCellFormat(int col, int row) {
  if (TZEBCaptionCell* title = GetTitleCell(col, row)) return &title->CellFormat();
  if (TZEBExpandRowFieldSetting* header = GetHeaderFieldSetting(col, row))
    return &header->CellFormat();
  if (TZEBExpandRowFieldSetting* total = GetTotalFieldSetting(col, row))
    return &total->CellFormat();
  TZEBCustomFieldSetting* setting = GetFieldSetting(col, row);
  if (!setting) return nullptr;
  const std::string& name = setting->GetEditFieldName();
  // This writes into the setting itself, not into a copy. An alignment of 0 under an edit field
  // marked "#" or "&" becomes 1 and stays so for the other cells that use the same setting; an
  // alignment already other than 0 is kept.
  if (setting->CellFormat().GetHorzAlignment() == 0 && !name.empty() &&
      (name[0] == '#' || name[0] == '&'))
    setting->CellFormat().SetHorzAlignment(1);
  return &setting->CellFormat();
}

std::shared_ptr<zeb::IZEBTable> TZEBCustomGridHandler::GetTable(int col, int row) {
  std::shared_ptr<zeb::IZEBRecord> record = GetRecord(col, row);
  return record ? record->Table() : nullptr;
}

bool TZEBCustomGridHandler::IsLeafRow(int col, int row) {
  std::shared_ptr<zeb::IZEBRecord> record = GetRecord(col, row);
  return record && record->IsLeaf();
}

bool TZEBCustomGridHandler::IsRootRow(int col, int row) {
  std::shared_ptr<zeb::IZEBRecord> record = GetRecord(col, row);
  return record && record->IsRoot();
}

// The depth in the tree, or -1 for a cell without a record.
int TZEBCustomGridHandler::GetRowLevel(int col, int row) {
  std::shared_ptr<zeb::IZEBRecord> record = GetRecord(col, row);
  return record ? record->TreeLevel() : -1;
}

// The control may be null. The methods that use it test it first and then do nothing or fall back
// to a plain default.
TZEBCustomGridCore::TZEBCustomGridCore(IGridControl* control) : FControl(control) {}

TZEBCustomGridCore::~TZEBCustomGridCore() = default;

// Runs the queued calls until the queue stays empty, including calls queued by the calls
// themselves, and returns how many ran. With two calls waiting, the first of which queues another,
// the result is 3. A call that queues itself again each time would keep this loop going.
int TZEBCustomGridCore::RunQueuedCalls() {
  int count = 0;
  while (!FQueuedCalls.empty()) {
    // The batch is moved out before it runs because a call may add to FQueuedCalls, and growing a
    // vector while iterating over it would invalidate the loop.
    std::vector<std::function<void()>> calls = std::move(FQueuedCalls);
    // A moved-from vector is valid but its content is unspecified; clearing it makes sure that no
    // call of this batch runs twice.
    FQueuedCalls.clear();
    for (std::function<void()>& call : calls) {
      call();
      ++count;
    }
  }
  return count;
}

// Created on the first call and then kept. The result of CreateHandler is dereferenced untested,
// so it must not be null.
TZEBCustomGridHandler& TZEBCustomGridCore::Handler() {
  if (!FHandler) FHandler = CreateHandler();
  return *FHandler;
}

// The callback holds a plain pointer to this grid and must not be used after the grid is gone. Its
// arguments come as row, then column, the reverse of most methods here.
TZEBGridValueCallback TZEBCustomGridCore::ValueCallback() {
  return [this](int row, int col, zeb::IXIRIdentifierNode& node, zeb::IXIRData& value) {
    EvalCellExpr(row, col, node, value);
  };
}

// Finds the rule of one type that applies to a cell, or null. Callers cast the result to the rule
// class that belongs to the type they asked for, so the type and the cast must be changed
// together.
TZEBGridRule* TZEBCustomGridCore::MatchingRule(TZEBGridRuleType type, int col, int row,
                                           std::shared_ptr<zeb::IZEBField> field) {
  TZEBCustomGridRules* rules = Handler().GetRules(col, row);
  // Without a rule of this type the answer is known before any field is looked up or any condition
  // is evaluated.
  if (!rules || rules->MatchList(type).empty()) return nullptr;
  // A null field means "use the cell's own edit field", so a caller that passes null does not get
  // an evaluation without a field when the cell has one.
  if (!field) field = GetCellField(col, row, false);
  return rules->FindRule(type, Handler().GetFieldSetting(col, row), ValueCallback(), field, row,
                         col);
}

// Takes the name with or without its mark. An empty name or a cell without a record gives null.
std::shared_ptr<zeb::IZEBField> TZEBCustomGridCore::FieldByName(int col, int row,
                                                            const std::string& name) {
  if (name.empty()) return nullptr;
  std::shared_ptr<zeb::IZEBRecord> record = Handler().GetRecord(col, row);
  if (!record) return nullptr;
  return record->Field(StripRef(name));
}

// Reading uses the edit field; storing prefers the save field and falls back to the edit field.
// With edit field "#A" and save field "B", the editor shows A and the typed value goes to B.
std::shared_ptr<zeb::IZEBField> TZEBCustomGridCore::GetCellField(int col, int row, bool forSave) {
  TZEBCustomFieldSetting* setting = Handler().GetFieldSetting(col, row);
  if (!setting) return nullptr;
  const std::string& name = forSave && !setting->GetSaveFieldName().empty()
                                ? setting->GetSaveFieldName()
                                : setting->GetEditFieldName();
  return FieldByName(col, row, name);
}

// Keeps a GBK length of up to 255 as it is. From 256 on, the first 255 remain and three dots
// follow, so a cut text is at most 258 long.
std::string TZEBCustomGridCore::LimitText(const std::string& text) {
  if (base::GbkLength(text) < 256) return text;
  return base::TruncateGbk(text, 255) + "...";
}

// Title rows and the rows below them are numbered separately, each from 1. With 3 fixed rows of
// which 1 is an edit row there are 2 title rows: row 1 gives 2, row 2 gives 1 and row 5 gives 4.
int TZEBCustomGridCore::GetGridRowNo(int row) const {
  const int titles = FControl ? FControl->FixedRows() - FControl->FixedEditRows() : 0;
  return row < titles ? row + 1 : row - titles + 1;
}

// The same numbering as GetGridRowNo for rows below the titles: with 3 fixed rows, 1 of them an
// edit row, a current row of 5 gives 5 + 1 - 3 + 1 = 4. A current row inside the titles gives 0 or
// less.
int TZEBCustomGridCore::GetCurrentDataRowNo() const {
  if (!FControl) return 0;
  return FControl->Row() + FControl->FixedEditRows() - FControl->FixedRows() + 1;
}

// ---- display ---------------------------------------------------------------------------

std::string TZEBCustomGridCore::QueryCellValue(std::int32_t col, std::int32_t row) {
  if (!IsActive()) return {};
  return GetCellValue(col, row);
}

// Builds the text in a fixed order: cell or title text, then the number format, then the event.
// The event therefore receives the formatted text and its change is final.
std::string TZEBCustomGridCore::GetCellValue(int col, int row) {
  std::string text =
      Handler().IsTitleRow(col, row) ? GetTitleCellText(col, row) : GetCellText(col, row);
  if (TZEBCustomFieldSetting* setting = Handler().GetFieldSetting(col, row)) {
    // The numeric test keeps words, masks and error texts away from StrToFloat. With the format
    // "0.00" a text of "3.5" becomes "3.50", while "abc" passes unchanged.
    const std::string& format = setting->CellFormat().GetFormatStr();
    if (!format.empty() && base::IsNumeric(text))
      text = base::FormatFloat(format, base::StrToFloat(text));
  }
  if (FEvents.OnQueryCellValue) FEvents.OnQueryCellValue(col, row, text);
  return text;
}

// A plain caption is returned as it is, an expression is evaluated for this cell, and without a
// parser the cell's second expression is shown as text. A null result shows as empty.
std::string TZEBCustomGridCore::GetTitleCellText(int col, int row) {
  TZEBCaptionCell* cell = Handler().GetTitleCell(col, row);
  if (!cell) return {};
  if (cell->IsPlainText()) return cell->GetCaption();
  if (TZEBGridRecordExprParser* parser = cell->Parser()) {
    try {
      // The callback has to be in place before Evaluate, which calls it for the names in the
      // expression.
      parser->SetValueCallback(ValueCallback());
      parser->Evaluate(row, col);
      std::shared_ptr<zeb::IXIRData> result = parser->GetResult();
      return result && !result->GetIsNull() ? result->GetAsString() : std::string();
    } catch (const base::Exception&) {
      return Handler().GetErrorText();
    }
  }
  return cell->GetSecondExpr();
}

// Decides how a null, or the data behind a null, is shown. A check box cell gives "T" or "F", or
// stays empty; any other cell puts the text into the null display string, so "(%s)" with "5" shows
// "(5)" and with no text shows "()".
std::string TZEBCustomGridCore::NullRule(int col, int row, const std::string& text,
                                     const TZEBCustomFieldSetting& setting) {
  TCellAttrInfo info;
  // The cell kind comes through the full attribute path, so edit style rules and the attribute
  // event take part in the choice between check box and text.
  GetCellAttribute(col, row, ca::kCellKind, info);
  if (info.CellKind == kCellCheckBox) {
    if (text.empty()) return text;
    return CellTextIsTrue(text) ? "T" : "F";
  }
  const std::string& format = setting.GetNullValDisplayStr();
  if (format.empty()) return text;
  return base::Format(format, {text});
}

// Gives the stored form, not the readable one: an enumeration as its number, a date as its day
// number. ConvertValue accepts both forms back. Only blobs are shortened.
std::string TZEBCustomGridCore::FieldValueText(const zeb::IZEBField& field) {
  if (field.Kind() == TZEBFieldKind::fkEnum) return base::IntToStr(field.GetAsInteger());
  if (field.DataType() == TZEBDataType::dtDateTime) return ShortestFloat(field.GetAsFloat());
  std::string text = field.GetAsString();
  if (field.DataType() == TZEBDataType::dtBlob) text = LimitText(text);
  return text;
}

// Turns a stored value into the text a user recognises. It tries the default of an empty value,
// then the referenced record of a foreign key, then the pick items, and falls back to the stored
// value.
std::string TZEBCustomGridCore::LookupDisplayText(const zeb::IZEBField& field,
                                              const TZEBCustomFieldSetting& setting) {
  const std::string value = field.GetAsString();
  // While the table is not Ready, neither defaults nor references are followed and the stored
  // value is shown.
  if (TableState(field) != static_cast<int>(zeb::TZEBState::Ready)) return value;
  std::shared_ptr<zeb::IZEBFieldSchema> schema = field.Schema();
  if (value.empty() && schema && schema->Props().HasDefault &&
      !schema->Props().DefaultText.empty()) {
    const std::string& def = schema->Props().DefaultText;
    // A default starting with "=" is an expression computed on the record without the sign: "=1+2"
    // shows 3. Any other default is shown literally. Nothing is stored in the field here.
    if (def[0] != '=') return def;
    std::shared_ptr<zeb::IZEBRecord> record = field.Record();
    if (!record) return {};
    std::shared_ptr<zeb::IXIRData> result = record->Evaluate(def.substr(1));
    return result && !result->GetIsNull() ? result->GetAsString() : std::string();
  }
  // A reference with a filter skips this branch and is translated through its pick items below.
  if (field.Kind() == TZEBFieldKind::fkForeignKey && schema && schema->Props().RefFilter.empty()) {
    std::shared_ptr<zeb::IZEBRecord> target = field.RefRecord();
    if (target) {
      const std::string& display = schema->Props().LookupDisplayField;
      if (!display.empty()) {
        std::shared_ptr<zeb::IZEBField> shown = target->Field(display);
        // The display setting may name a field or hold an expression, so a name that finds no
        // valid field is evaluated on the referenced record instead.
        if (shown && !shown->IsInvalid()) return shown->GetAsString();
        std::shared_ptr<zeb::IXIRData> result = target->Evaluate(display);
        return result && !result->GetIsNull() ? result->GetAsString() : std::string();
      }
      return value;
    }
    // Reached when the key points to no record: the raw key is shown unless the null display
    // string is "=Null", which asks for an empty cell.
    return base::SameText(setting.GetNullValDisplayStr(), "=Null") ? std::string() : value;
  }
  // This text is only the fallback; a pick item whose stored value matches, ignoring letter case,
  // wins over it.
  std::string text = base::SameText(setting.GetNullValDisplayStr(), "=Null") ? std::string() : value;
  if (schema)
    for (const auto& [display, stored] : schema->PickItems())
      if (base::SameText(stored, value)) return display;
  return text;
}

// Text of a header or total row. The cell setting serves only the null case of a total row; a null
// in a header row shows as empty.
std::string TZEBCustomGridCore::ExpandRowText(int col, int row, TZEBExpandRowFieldSetting& setting,
                                          bool total, const TZEBCustomFieldSetting* cellSetting) {
  // Plain text may be written in single quotes, which are removed: 'Sum' in quotes shows as Sum.
  if (setting.IsPlainText()) return base::AnsiDequotedStr(setting.GetValue(), '\'');
  TZEBGridRecordExprParser* parser = setting.Parser();
  if (!parser) return {};
  try {
    parser->SetValueCallback(ValueCallback());
    parser->Evaluate(row, col);
    std::shared_ptr<zeb::IXIRData> result = parser->GetResult();
    if (!result) return {};
    // A total that comes out null takes the column's own null display when one is set, so it looks
    // like the data cells above it.
    if (result->GetIsNull()) {
      if (total && cellSetting && !cellSetting->GetNullValDisplayStr().empty())
        return NullRule(col, row, {}, *cellSetting);
      return {};
    }
    return result->GetAsString();
  } catch (const base::Exception&) {
    return Handler().GetErrorText();
  }
}

// Works from the most special case to the most general: hidden cell, header row, total row, then
// the data cell by literal text, direct field or expression. The password mask comes last and
// covers data cells only, as the earlier cases return before it.
std::string TZEBCustomGridCore::GetCellText(int col, int row) {
  TZEBCustomGridHandler& handler = Handler();
  TZEBCustomFieldSetting* setting = handler.GetFieldSetting(col, row);
  if (!setting) return {};
  // A visible rule that matches means the cell is hidden: its replacement text is returned and no
  // field or expression is read for display.
  if (TZEBGridRule* rule = MatchingRule(TZEBGridRuleType::grtVisible, col, row))
    return static_cast<TZEBVisibleRule*>(rule)->GetInVisibleText();
  std::string text;
  if (handler.IsHeaderRow(col, row)) {
    TZEBExpandRowFieldSetting* header = handler.GetHeaderFieldSetting(col, row);
    return header ? ExpandRowText(col, row, *header, false, setting) : std::string();
  }
  if (handler.IsTotalRow(col, row)) {
    TZEBExpandRowFieldSetting* total = handler.GetTotalFieldSetting(col, row);
    return total ? ExpandRowText(col, row, *total, true, setting) : std::string();
  }
  // No parser means there is nothing to evaluate, so the display expression itself is the text.
  TZEBGridRecordExprParser* parser = setting->DisplayParser();
  if (!parser) {
    text = setting->GetDisplayExpr();
  } else if (setting->IsDirectField()) {
    // For a direct field the mark of the name chooses the form: "&" the field's display text, "#"
    // the lookup text, no mark the stored value.
    const std::string name = setting->GetDisplayFieldName();
    std::shared_ptr<zeb::IZEBField> field = FieldByName(col, row, name);
    if (field) {
      std::shared_ptr<zeb::IZEBFieldSchema> schema = field->Schema();
      const bool isExpr = field->Kind() == TZEBFieldKind::fkExpr;
      // An invalid field shows the handler's error text, except an fkExpr field under "&", which
      // still gives its own display text.
      if (field->IsInvalid()) {
        text = !name.empty() && name[0] == '&' && isExpr ? field->GetDisplayText()
                                                         : handler.GetErrorText();
      } else if (!name.empty() && name[0] == '&') {
        if (isExpr)
          text = field->GetDisplayText();
        else if (field->Kind() == TZEBFieldKind::fkEnum ||
                 field->DataType() == TZEBDataType::dtDateTime)
          text = field->GetDisplayText();
      } else if (!name.empty() && name[0] == '#') {
        if (schema && !schema->PickItems().empty()) text = LookupDisplayText(*field, *setting);
        // The looked-up text becomes the argument of the null display string, so the cell can show
        // both the value and the fact that the data behind it is null.
        if (field->Kind() == TZEBFieldKind::fkNullExprData && field->DataIsNull())
          text = NullRule(col, row, text, *setting);
      } else if (field->Kind() == TZEBFieldKind::fkNullExprData) {
        // A field of this kind can have a value while its data is null, so IsNull and DataIsNull
        // are asked separately. The value is read first and then handed to NullRule if the data is
        // null.
        text = field->IsNull() ? std::string() : field->GetAsString();
        if (field->DataIsNull()) text = NullRule(col, row, text, *setting);
      } else if (field->IsNull()) {
        text = NullRule(col, row, {}, *setting);
      } else {
        text = FieldValueText(*field);
      }
    }
  } else {
    try {
      // The same steps as for titles: callback, evaluation, result. An evaluation error becomes
      // the error text, so one bad cell does not stop the others from being shown.
      parser->SetValueCallback(ValueCallback());
      parser->Evaluate(row, col);
      std::shared_ptr<zeb::IXIRData> result = parser->GetResult();
      if (result && result->GetIsNull())
        text = NullRule(col, row, {}, *setting);
      else if (result)
        text = result->GetAsString();
    } catch (const base::Exception&) {
      text = handler.GetErrorText();
    }
  }
  // An empty value shows six stars and any other value one star per GBK length unit: "abc" gives
  // three stars.
  if (auto* record = dynamic_cast<TZEBRecordFieldSetting*>(setting);
      record && record->GetIsPasswordChar())
    text = text.empty() ? "******" : std::string(base::GbkLength(text), '*');
  return text;
}

// Copies from the format only the attributes whose bit is set in the request; the rest of info
// keeps what it had. The margins share one bit and are copied together.
void TZEBCustomGridCore::ApplyCellFormat(const TZEBCellFormat& format, TCellAttributes asked,
                                     TCellAttrInfo& info) {
  if (asked & ca::kFontName) info.FontName = format.GetFontName();
  if (asked & ca::kFontSize) info.FontSize = format.GetFontSize();
  if (asked & ca::kFontColor) info.FontColor = format.GetForeColor();
  if (asked & ca::kFontStyle) info.FontStyle = format.GetFontStyle();
  if (asked & ca::kBackColor) info.BackColor = format.GetBackColor();
  if (asked & ca::kRightLine) info.RightLine = format.GetRightLineWidth();
  if (asked & ca::kBottomLine) info.BottomLine = format.GetBottomLineWidth();
  if (asked & ca::kDiagonal) info.Diagonal = format.GetDiagonalWidth();
  if (asked & ca::kAntiDiagonal) info.AntiDiagonal = format.GetAntiDiagonalWidth();
  if (asked & ca::kHorzAlign) info.HorzAlign = static_cast<std::uint8_t>(format.GetHorzAlignment());
  if (asked & ca::kVertAlign) info.VertAlign = static_cast<std::uint8_t>(format.GetVertAlignment());
  if (asked & ca::kMargins) {
    info.LeftMargin = format.GetLeftMargin();
    info.TopMargin = format.GetTopMargin();
    info.RightMargin = format.GetRightMargin();
    info.BottomMargin = format.GetBottomMargin();
  }
  if (asked & ca::kImage) info.ImageIndex = format.GetImageIndex();
  if (asked & ca::kImageLayout) info.ImageLayout = format.GetImageLayout();
}

// Lays the rules of the cell over the format already in info, so a matching rule wins. Cells
// without a field setting or a record keep the plain format.
void TZEBCustomGridCore::ApplyRuleAttributes(int col, int row, TCellAttributes asked,
                                         TCellAttrInfo& info) {
  TZEBCustomGridHandler& handler = Handler();
  TZEBCustomFieldSetting* setting = handler.GetFieldSetting(col, row);
  if (!setting || !handler.GetRecord(col, row)) return;
  if ((asked & ca::kCellKind) && setting->DisplayParser()) {
    // Types 30 to 34 are the field forms of 10 to 14, which is why 33 makes a check box like 13,
    // and 30 and 31 make a number like 10 and 11. Other types are text.
    const int type = setting->GetResultType();
    info.CellKind = (type == 13 || type == 33) ? kCellCheckBox
                    : (type == 10 || type == 11 || type == 30 || type == 31) ? kCellNumber
                                                                             : kCellText;
    // A "&" field shows its display text, so it counts as text even if its type is boolean or
    // numeric.
    const std::string name = setting->GetDisplayFieldName();
    if (setting->IsDirectField() && !name.empty() && name[0] == '&') info.CellKind = kCellText;
  }
  TZEBCustomGridRules* rules = handler.GetRules(col, row);
  if (!rules) return;
  // The field is looked up at most once while found and shared by the rules below; with no rules
  // of the requested types it is not looked up at all.
  std::shared_ptr<zeb::IZEBField> field;
  auto rule = [&](TZEBGridRuleType type) -> TZEBGridRule* {
    if (rules->MatchList(type).empty()) return nullptr;
    if (!field) field = GetCellField(col, row, false);
    return rules->FindRule(type, setting, ValueCallback(), field, row, col);
  };
  if ((asked & ca::kCellKind) && setting->DisplayParser())
    if (auto* r = static_cast<TZEBEditStyleRule*>(rule(TZEBGridRuleType::grtEditStyle))) {
      // Style 8 turns the cell into a check box. Any other matching style takes a check box back
      // to text but leaves a number cell a number.
      if (r->GetEditStyle() == 8)
        info.CellKind = kCellCheckBox;
      else if (info.CellKind == kCellCheckBox)
        info.CellKind = kCellText;
    }
  if (asked & ca::kMergeId)
    if (auto* r = static_cast<TZEBMergeRule*>(rule(TZEBGridRuleType::grtMerge))) {
      std::shared_ptr<zeb::IZEBRecord> record = handler.GetRecord(col, row);
      // The merge number is computed on this cell's record; a missing or null result gives 0. The
      // record was tested at the start of the method.
      std::shared_ptr<zeb::IXIRData> value = record->Evaluate(r->GetMergeExpr());
      info.MergeId = value && !value->GetIsNull() ? value->GetAsInteger() : 0;
    }
  // Asking for one font attribute is enough to take all four from the rule, so a font rule applies
  // as a whole. Lines and alignment below work the same way.
  if (asked & (ca::kFontName | ca::kFontSize | ca::kFontColor | ca::kFontStyle))
    if (auto* r = static_cast<TZEBFontRule*>(rule(TZEBGridRuleType::grtFont))) {
      info.FontName = r->GetFontName();
      info.FontSize = r->GetFontSize();
      info.FontStyle = r->GetFontStyles();
      info.FontColor = r->GetFontColor();
    }
  if (asked & ca::kBackColor)
    if (auto* r = static_cast<TZEBBackColorRule*>(rule(TZEBGridRuleType::grtBackColor)))
      info.BackColor = r->GetBackColor();
  if (asked & (ca::kRightLine | ca::kBottomLine | ca::kDiagonal | ca::kAntiDiagonal))
    if (auto* r = static_cast<TZEBBoundLineRule*>(rule(TZEBGridRuleType::grtBoundLine))) {
      info.RightLine = r->GetRightLine();
      info.BottomLine = r->GetBottomLine();
      info.Diagonal = r->GetDiagonal();
      info.AntiDiagonal = r->GetAntiDiagonal();
    }
  if (asked & (ca::kHorzAlign | ca::kVertAlign))
    if (auto* r = static_cast<TZEBAlignRule*>(rule(TZEBGridRuleType::grtAlignment))) {
      info.HorzAlign = r->GetHorzAlignment();
      info.VertAlign = r->GetVertAlignment();
    }
  if (asked & ca::kMargins)
    if (auto* r = static_cast<TZEBMarginRule*>(rule(TZEBGridRuleType::grtMargin))) {
      info.LeftMargin = r->GetLeftMargin();
      info.RightMargin = r->GetRightMargin();
      info.TopMargin = r->GetTopMargin();
      info.BottomMargin = r->GetBottomMargin();
    }
  if (asked & ca::kHandleSymbol)
    if (auto* r = static_cast<TZEBHandleSymbolRule*>(rule(TZEBGridRuleType::grtHandleSymbol)))
      info.HandleSymbol = r->GetHandleSymbol();
  if (asked & ca::kImage)
    if (auto* r = static_cast<TZEBImageRule*>(rule(TZEBGridRuleType::grtImage))) {
      info.ImageIndex = r->GetImageIndex();
      info.ImageLayout = r->GetImageLayout();
    }
  // Both comment values come from the same rule, so either bit fetches both.
  if (asked & (ca::kComment | ca::kShowComment))
    if (auto* r = static_cast<TZEBCommentRule*>(rule(TZEBGridRuleType::grtComment))) {
      info.ShowComment = r->GetShowComment();
      info.Comment = r->GetComment();
    }
}

// The order sets the priority: defaults, then the cell format, then the rules, then the event,
// each overwriting the one before.
void TZEBCustomGridCore::GetCellAttribute(int col, int row, TCellAttributes asked,
                                      TCellAttrInfo& info) {
  info = TCellAttrInfo();
  if (const TZEBCellFormat* format = Handler().GetCellFormat(col, row))
    ApplyCellFormat(*format, asked, info);
  ApplyRuleAttributes(col, row, asked, info);
  if (FEvents.OnQueryCellAttribute) FEvents.OnQueryCellAttribute(col, row, asked, info);
}

void TZEBCustomGridCore::QueryCellAttribute(std::int32_t col, std::int32_t row, TCellAttributes asked,
                                        TCellAttrInfo& info) {
  // While inactive, info is left exactly as the caller passed it and is not reset to defaults.
  if (!IsActive()) return;
  GetCellAttribute(col, row, asked, info);
}

bool TZEBCustomGridCore::QueryColWidthChanged(std::int32_t /*col*/, std::int32_t width) {
  // Refuses a width below 10: 9 is rejected, 10 accepted.
  return width >= 10;
}

void TZEBCustomGridCore::CurrentMoved(const TGridCoord& oldCell, const TGridCoord& newCell,
                                  TMoveReason reason) {
  if (!IsActive()) return;
  if (FControl) {
    // Fixed cells can depend on the current row, for instance through kCurrentRowNo, so those of
    // the old and the new row are redrawn. A move from row 3 to row 5 in the same column redraws
    // the fixed columns of these two rows and no fixed row.
    if (oldCell.Y != newCell.Y)
      for (int c = 0; c < FControl->FixedCols(); ++c) {
        FControl->InvalidateCell(c, oldCell.Y);
        FControl->InvalidateCell(c, newCell.Y);
      }
    if (oldCell.X != newCell.X)
      for (int r = 0; r < FControl->FixedRows(); ++r) {
        FControl->InvalidateCell(oldCell.X, r);
        FControl->InvalidateCell(newCell.X, r);
      }
  }
  if (FEvents.OnMoveCurrent) FEvents.OnMoveCurrent(oldCell, reason, newCell);
}

// Stretches the columns in fitCols so that the row fills the client width. widths holds the
// natural widths and stays the basis for later calls; only the entry of col, the column just sized
// by hand, is updated. col is -1 when no column was sized.
void TZEBCustomGridCore::FitColWidths(std::vector<int>& widths, std::vector<int>* widths2,
                                      int col, const std::vector<int>& fitCols, int clientWidth,
                                      int lineWidth, std::optional<bool> widenFirst) {
  IGridControl* grid = FControl;
  if (!grid) return;
  // Works on the columns that both the list and the grid have, so a list of another length is not
  // read past its end.
  const int count = std::min(static_cast<int>(widths.size()), grid->ColCount());
  if (col >= count) col = -1;
  const int current = col >= 0 ? grid->ColWidth(col) : 0;
  const int fitCount = static_cast<int>(fitCols.size());
  int colPos = -1;
  for (int p = 0; p < fitCount; ++p)
    if (fitCols[p] == col) colPos = p;
  std::vector<int> fit(static_cast<std::size_t>(fitCount));
  // fit holds the widths to show, by position in fitCols. The sized column starts with its present
  // width and an index outside the grid counts as 0.
  for (int p = 0; p < fitCount; ++p)
    fit[p] = p == colPos ? current
                         : (fitCols[p] >= 0 && fitCols[p] < count ? widths[fitCols[p]] : 0);

  // Narrowing first makes room before widening, so the row never overflows in between.
  auto apply = [&](bool widenByDefault) {
    // A value in widenFirst overrides the order that the caller of this lambda proposes.
    const bool widenPass = widenFirst.value_or(widenByDefault);
    std::vector<int> target(widths.begin(), widths.begin() + count);
    if (col >= 0) target[col] = current;
    for (int p = 0; p < fitCount; ++p)
      if (fitCols[p] >= 0 && fitCols[p] < count) target[fitCols[p]] = fit[p];
    // Two passes over the columns, one for widening and one for narrowing. A column already at its
    // target is not set again.
    for (const bool widen : {widenPass, !widenPass})
      for (int i = 0; i < count; ++i) {
        const int now = grid->ColWidth(i);
        if (widen ? now < target[i] : now > target[i]) grid->SetColWidth(i, target[i]);
      }
  };
  if (fitCount == 0) {
    if (col >= 0) widths[col] = current;
    apply(true);
    return;
  }
  // The width the row needs now: natural widths plus one line per column, with the sized column
  // counted at its present width instead of its natural one.
  long long total = 0;
  for (int i = 0; i < count; ++i) total += widths[i] + lineWidth;
  if (col >= 0) total += current - widths[col];
  long long fitSum = 0;
  for (int p = 0; p < fitCount; ++p)
    if (p != colPos) fitSum += fit[p];
  // There is nothing left to share out. The second set of widths, when given, is tried once; the
  // null passed on ends the recursion after one level. Without it the natural widths are applied
  // as they are.
  if (total >= clientWidth) {
    if (widths2) {
      FitColWidths(*widths2, nullptr, col, fitCols, clientWidth, lineWidth, widenFirst);
      return;
    }
    if (col >= 0) widths[col] = current;
    apply(true);
    return;
  }
  // The space for the fit columns other than the sized one. With widths 100, 30, 40, no lines, a
  // client width of 250 and fit columns 1 and 2, total is 170 and fitSum 70, so free is 150 and
  // the factor about 2.14.
  const long long free = clientWidth + fitSum - total;
  const double factor = fitSum == 0 ? 0.0 : static_cast<double>(free) / static_cast<double>(fitSum);
  long long spread = 0;
  for (int p = 0; p < fitCount; ++p)
    if (p != colPos) {
      // The cast cuts fractions off: in that example 30 and 40 become 64 and 85, so spread is 149,
      // one short of the 150 available.
      fit[p] = static_cast<int>(fit[p] * factor);
      spread += fit[p];
    }
  if (col >= 0) {
    if (colPos < 0 || fitCount == 1) {
      widths[col] = current;
    } else {
      // The sized column keeps its share against its neighbour among the fit columns.
      const int other = colPos == 0 ? 1 : 0;
      // Turns the shown width back into a natural one at the neighbour's scale. If column 1 is
      // dragged to 60 in the example, column 2 is shown at 90, and 40 * 60 / 90 stores 26. A
      // neighbour of width 0 gives no scale, so 1 is stored and no division takes place.
      widths[col] = fit[other] == 0
                        ? 1
                        : static_cast<int>(static_cast<double>(widths[fitCols[other]]) * current /
                                           fit[other]);
    }
  }
  // The last fit column takes the pixels lost by rounding: 85 + 1 = 86, and 100 + 64 + 86 is
  // exactly 250. If the other fit columns have no width, all the free space ends up here.
  fit[fitCount - 1] += static_cast<int>(free - spread);
  apply(false);
}

// A move is allowed unless the event forbids it; while inactive the event is not asked.
bool TZEBCustomGridCore::BeforeMoveCurrent(const TGridCoord& oldCell, const TGridCoord& newCell,
                                           TMoveReason reason) {
  bool canMove = true;
  if (IsActive() && FEvents.OnBeforeMoveCurrent)
    FEvents.OnBeforeMoveCurrent(oldCell, newCell, reason, canMove);
  return canMove;
}

bool TZEBCustomGridCore::ReportsCellEvent(std::int32_t col, std::int32_t row) const {
  if (!IsActive()) return false;
  // Without a control there are no fixed cells to tell apart, and a negative position lies outside
  // the cells; both are reported, as is every cell when kFixedCellEvent is on.
  if (!FControl || (FControl->Options() & go::kFixedCellEvent) != 0 || col < 0 || row < 0)
    return true;
  // Title cells and header columns keep their clicks to the grid (its sorting still hears them).
  return row >= FControl->FixedRows() - FControl->FixedEditRows() &&
         col >= FControl->FixedCols() - FControl->FixedEditCols();
}

bool TZEBCustomGridCore::MouseDown(TMouseButton button, TShiftState shift, std::int32_t x,
                                   std::int32_t y, std::int32_t col, std::int32_t row) {
  if (ReportsCellEvent(col, row) && FEvents.OnMouseDown)
    FEvents.OnMouseDown(button, shift, x, y, col, row);
  return false;
}

bool TZEBCustomGridCore::MouseUp(TMouseButton button, TShiftState shift, std::int32_t x,
                                 std::int32_t y, std::int32_t col, std::int32_t row) {
  if (ReportsCellEvent(col, row) && FEvents.OnMouseUp)
    FEvents.OnMouseUp(button, shift, x, y, col, row);
  return false;
}

bool TZEBCustomGridCore::DblClick(std::int32_t col, std::int32_t row) {
  if (ReportsCellEvent(col, row) && FEvents.OnDblClick) FEvents.OnDblClick();
  return false;
}

void TZEBCustomGridCore::GridExited() {
  if (!IsActive() || !FControl) return;
  // An editor without changes is left alone. Closing comes before OnExit, so a listener runs after
  // the changed editor was asked to close.
  if (FControl->EditorMode() && FControl->EditorModified()) FControl->HideEditor();
  if (FEvents.OnExit) FEvents.OnExit();
}

// The tree questions reach their events also while inactive: the tree is the caller's.
int TZEBCustomGridCore::RowLevelEvent(int row, int level) {
  if (FEvents.OnQueryRowLevel) FEvents.OnQueryRowLevel(row, level);
  return level;
}

// Here the event is asked only while the grid is active; otherwise the caller's value comes back
// unchanged.
bool TZEBCustomGridCore::RowExpandedEvent(int row, bool expanded) {
  if (IsActive() && FEvents.OnQueryRowExpanded) FEvents.OnQueryRowExpanded(row, expanded);
  return expanded;
}

void TZEBCustomGridCore::RowExpandedChanged(std::int32_t row, bool expanded) {
  if (IsActive() && FEvents.OnUpdateRowExpanded) FEvents.OnUpdateRowExpanded(row, expanded);
}

// ---- editing ---------------------------------------------------------------------------

bool TZEBCustomGridCore::CanShowEditor(int col, int row) {
  // Title and total rows, cells without a setting and cells hidden by a visible rule have no
  // editor, and the event is not asked about them. For other cells the event has the final say.
  TZEBCustomGridHandler& handler = Handler();
  if (handler.IsTitleRow(col, row) || handler.IsTotalRow(col, row)) return false;
  if (!handler.GetFieldSetting(col, row)) return false;
  std::shared_ptr<zeb::IZEBField> field = GetCellField(col, row, false);
  if (MatchingRule(TZEBGridRuleType::grtVisible, col, row, field)) return false;
  // This is only the starting answer. Outside header rows a matching read-only rule replaces it in
  // both directions, so a rule that says "not read-only" also overrides a read-only field.
  bool canShow = field && !field->IsReadOnly();
  if (!handler.IsHeaderRow(col, row))
    if (auto* r = static_cast<TZEBReadonlyRule*>(
            MatchingRule(TZEBGridRuleType::grtReadonly, col, row, field)))
      canShow = !r->GetReadonly();
  if (FEvents.OnQueryEditorMode) FEvents.OnQueryEditorMode(col, row, canShow);
  return canShow;
}

// The answers differ by case: an inactive grid, a position of -1 and a title row are not
// read-only, while a cell without a field setting is.
bool TZEBCustomGridCore::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  if (!IsActive() || col == -1 || row == -1) return false;
  TZEBCustomGridHandler& handler = Handler();
  if (handler.IsTitleRow(col, row)) return false;
  TZEBCustomFieldSetting* setting = handler.GetFieldSetting(col, row);
  if (!setting) return true;
  // A header row stands for the record it opens, a total row for the record it closes: the
  // rules see that record's field, while the field setting stays the cell's own.
  int fieldRow = row;
  if (handler.IsHeaderRow(col, row))
    fieldRow = handler.GetNextSiblingRow(col, row);
  else if (handler.IsTotalRow(col, row))
    fieldRow = handler.GetPrevSiblingRow(col, row);
  // With no sibling record the field stays null, and MatchingRule then uses the cell's own field.
  std::shared_ptr<zeb::IZEBField> field =
      fieldRow >= 0 ? GetCellField(col, fieldRow, false) : nullptr;
  // A label is read-only by default, but a matching focus rule replaces that answer instead of
  // adding to it, and the event may change it again.
  bool readOnly = setting->IsLabel();
  if (auto* r = static_cast<TZEBCanFocusRule*>(
          MatchingRule(TZEBGridRuleType::grtCanFocus, col, row, field)))
    readOnly = !r->GetCanFocus();
  if (FEvents.OnQueryReadOnly) FEvents.OnQueryReadOnly(col, row, readOnly);
  // The grid control asks this one question before it opens an editor, so a cell whose
  // editor may not open answers read-only too.
  return readOnly || !CanShowEditor(col, row);
}

// Opens the memo when an edit form rule enables it; otherwise the click goes to the event. Total
// rows have no field here, so their clicks also go to the event.
void TZEBCustomGridCore::EditButtonClick(std::int32_t col, std::int32_t row) {
  if (!IsActive() || !FControl) return;
  std::shared_ptr<zeb::IZEBField> field =
      Handler().IsTotalRow(col, row) ? nullptr : GetCellField(col, row, false);
  auto* rule = field ? static_cast<TZEBEditFormRule*>(
                           MatchingRule(TZEBGridRuleType::grtEditForm, col, row, field))
                     : nullptr;
  if (!rule || !rule->GetEditFormEnable()) {
    if (FEvents.OnEditButtonClick) FEvents.OnEditButtonClick(col, row);
    return;
  }
  // Edit style 4 of the rules shows the text without letting it change.
  auto* style = static_cast<TZEBEditStyleRule*>(
      MatchingRule(TZEBGridRuleType::grtEditStyle, col, row, field));
  const bool readOnly = style && style->GetEditStyle() == 4;
  std::string text = FControl->EditorText();
  const std::string before = text;
  // The field is known to exist, since the rule was only looked for with one. A false result
  // leaves the editor and its text untouched.
  if (!EditMemo(field->Schema()->Caption(), text, readOnly)) return;
  FControl->SetEditorText(text);
  // The comparison notices a change made in the memo, EditorModified also one typed before the
  // memo was opened. With neither, the editor stays open.
  if (FControl->EditorMode() && (text != before || FControl->EditorModified()))
    FControl->HideEditor();
}

// An edit style rule decides if it gives a value other than 0; otherwise the field does. Rule
// values not listed below leave the simple editor, and the event can replace the result of either
// way.
TEditStyle TZEBCustomGridCore::QueryEditStyle(std::int32_t col, std::int32_t row) {
  if (!IsActive()) return TEditStyle::esSimple;
  TZEBCustomGridHandler& handler = Handler();
  if (handler.IsTitleRow(col, row) || handler.IsTotalRow(col, row)) return TEditStyle::esSimple;
  TEditStyle style = TEditStyle::esSimple;
  auto* rule =
      static_cast<TZEBEditStyleRule*>(MatchingRule(TZEBGridRuleType::grtEditStyle, col, row));
  const int v = rule ? rule->GetEditStyle() : 0;
  if (v == 0) {
    std::shared_ptr<zeb::IZEBField> field = GetCellField(col, row, false);
    if (field) {
      // The order matters: an fkExpr field gets the ellipsis even if it also has pick items, and a
      // boolean with a pick list gets the list instead of a check box.
      if (field->Kind() == TZEBFieldKind::fkExpr)
        style = TEditStyle::esEllipsis;
      else if (HasPickList(*field) || field->Kind() == TZEBFieldKind::fkEnum)
        style = TEditStyle::esPickList;
      else if (field->DataType() == TZEBDataType::dtBoolean)
        style = TEditStyle::esCheckBox;
      else if (field->DataType() == TZEBDataType::dtString ||
               field->DataType() == TZEBDataType::dtBlob ||
               field->DataType() == TZEBDataType::dtUnstored)
        style = TEditStyle::esEllipsis;
    }
  } else if (v == 2) {
    style = TEditStyle::esPickList;
  } else if (v == 3 || v == 4) {
    style = TEditStyle::esEllipsis;
  } else if (v == 5) {
    style = TEditStyle::esButton;
  } else if (v == 8) {
    style = TEditStyle::esCheckBox;
  }
  if (FEvents.OnQueryEditStyle) FEvents.OnQueryEditStyle(col, row, style);
  return style;
}

// The text an editor starts with. QueryEditHide calls it again to see whether the user changed
// anything, so it must give the same text for an unchanged cell.
std::string TZEBCustomGridCore::GetEditText(std::int32_t col, std::int32_t row) {
  if (!IsActive()) return {};
  TZEBCustomGridHandler& handler = Handler();
  if (handler.IsTitleRow(col, row) || handler.IsTotalRow(col, row)) return {};
  TZEBCustomFieldSetting* setting = handler.GetFieldSetting(col, row);
  std::string text;
  if (!setting) return text;
  // This way returns the displayed text, including the number format and the display event. It
  // also covers an empty field name, so name[0] below always has a character to read.
  if (setting->GetEditTextIsDisplayText() || setting->GetEditFieldName().empty()) {
    text = GetCellValue(col, row);
  } else if (std::shared_ptr<zeb::IZEBField> field = GetCellField(col, row, false)) {
    const std::string& name = setting->GetEditFieldName();
    if (name[0] == '&') {
      if (field->Kind() == TZEBFieldKind::fkExpr)
        text = field->GetDisplayText();
      else if (!field->IsInvalid() && (field->Kind() == TZEBFieldKind::fkEnum ||
                                       field->DataType() == TZEBDataType::dtDateTime))
        text = field->GetDisplayText();
    } else if (field->IsInvalid()) {
      text = handler.GetErrorText();
    } else if (name[0] == '#') {
      text = LookupDisplayText(*field, *setting);
    } else if (!field->IsNull()) {
      text = FieldValueText(*field);
    }
  }
  if (FEvents.OnGetEditText) FEvents.OnGetEditText(col, row, text);
  return text;
}

// Fills two parallel lists: entry i of the displays belongs to entry i of the values. They are
// emptied first, so a field without a schema, or one whose table is not Ready, leaves no items of
// another cell behind.
void TZEBCustomGridCore::FillPickList(const zeb::IZEBField& field) {
  FPickDisplays.clear();
  FPickValues.clear();
  if (field.Kind() != TZEBFieldKind::fkEnum &&
      TableState(field) != static_cast<int>(zeb::TZEBState::Ready))
    return;
  try {
    std::shared_ptr<zeb::IZEBFieldSchema> schema = field.Schema();
    if (!schema) return;
    if (field.Kind() == TZEBFieldKind::fkEnum) {
      // The stored value of an enumeration is its position: the names A, B, C get the values 0, 1,
      // 2. The table state does not matter for it.
      const std::vector<std::string> names = schema->EnumNames();
      for (std::size_t i = 0; i < names.size(); ++i) {
        FPickDisplays.push_back(names[i]);
        FPickValues.push_back(base::IntToStr(static_cast<std::int64_t>(i)));
      }
      return;
    }
    for (const auto& [display, stored] : schema->PickItems()) {
      FPickDisplays.push_back(display);
      FPickValues.push_back(stored);
    }
  } catch (const zeb::EZEBException& error) {
    // Keeps the message but drops the number and the specific error class, so QueryEditHide
    // reports such a failure with -1.
    throw zeb::EZEBException(error.Message(), -1);
  }
}

void TZEBCustomGridCore::GetDropDownList(std::int32_t col, std::int32_t row,
                                     std::vector<std::string>& items,
                                     std::int32_t& dropDownRows) {
  if (!IsActive() || Handler().IsTotalRow(col, row)) return;
  std::shared_ptr<zeb::IZEBField> field = GetCellField(col, row, false);
  if (!field) return;
  FillPickList(*field);
  // The event gets this copy together with the value list itself. An item that only the event adds
  // is unknown to FPickDisplays and is later stored as its own text.
  items = FPickDisplays;
  if (FEvents.OnGetDropDownList) FEvents.OnGetDropDownList(col, row, items, FPickValues, dropDownRows);
}

// Translates the chosen item back to its stored value and commits it, through the editor when one
// is open and directly otherwise. With two equal display texts the first one counts.
void TZEBCustomGridCore::DropDownListSelected(std::int32_t col, std::int32_t row,
                                          const std::string& item) {
  if (!IsActive()) return;
  CheckNotReadOnly(Handler().GetRecord(col, row));
  // The editor receives the stored value, not the display text.
  std::string stored = item;
  for (std::size_t i = 0; i < FPickDisplays.size() && i < FPickValues.size(); ++i)
    if (FPickDisplays[i] == item) {
      stored = FPickValues[i];
      break;
    }
  // The list is used up by one selection: without values, a second one passes its text on
  // untranslated until the list is filled again.
  FPickValues.clear();
  // While this count is above zero QueryEditHide does not call NotifyCellChanged, so the change
  // stays pending in the model. Both the normal and the error path must lower it again, or later
  // edits would not be reported either.
  ++FListUpdateCount;
  try {
    if (FEvents.OnDropDownListSelected) FEvents.OnDropDownListSelected(col, row, stored);
    if (FControl) {
      FControl->SetEditorText(stored);
      if (FControl->EditorMode()) {
        FControl->HideEditor();
      } else {
        // QueryEditHide may rewrite its argument, so it gets a copy.
        std::string text = stored;
        QueryEditHide(col, row, text);
      }
    }
  } catch (...) {
    --FListUpdateCount;
    throw;
  }
  --FListUpdateCount;
}

// A listener may change the text and may set handled to suppress the prompt. The text as the
// listener left it is kept in FLastInputError, whether or not it was shown.
void TZEBCustomGridCore::ShowInputError(int col, int row, int errorCode, const std::string& message) {
  std::string text = base::Format(kMsgInputError, {message});
  bool handled = false;
  if (FEvents.OnInputError) FEvents.OnInputError(col, row, errorCode, text, handled);
  if (!handled) ShowPrompt(text);
  FLastInputError = text;
  SelectEditorText();
}

void TZEBCustomGridCore::NotifyCellChanged(const std::shared_ptr<zeb::IZEBModel>& model,
                                       const std::shared_ptr<zeb::IZEBRecord>& record, int col,
                                       int row, const std::string& oldValue,
                                       const std::string& newValue) {
  if (!model) return;
  // The model's pending changes are the last command; it is taken even when nobody listens,
  // so that one commit is one command.
  std::shared_ptr<zeb::IZEBCommand> command = model->TakePendingCommand();
  // No pending change means no events. OnLogCommand and OnLogCommandEx both receive the same
  // command, in this order.
  if (!command) return;
  if (FEvents.OnLogCommand) FEvents.OnLogCommand(model, command);
  if (FEvents.OnLogCommandEx)
    FEvents.OnLogCommandEx(col, row, oldValue, newValue, record,
                           Handler().GetTitleCaptions(col, row), Handler().GetFieldSetting(col, row),
                           command);
}

// Decides whether the editor may close and stores the typed text on the way. False keeps the
// editor open after a refused value. Listeners may rewrite the text, take over the storing, or
// skip it.
bool TZEBCustomGridCore::QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) {
  if (!IsActive()) return true;
  TZEBCustomGridHandler& handler = Handler();
  if (handler.IsTitleRow(col, row) || handler.IsTotalRow(col, row) ||
      handler.IsHeaderRow(col, row))
    return true;
  const std::string oldText = GetEditText(col, row);
  // An unchanged text returns before the read-only check, so leaving a cell of a read-only model
  // without typing raises nothing.
  if (oldText == editText) return true;
  std::shared_ptr<zeb::IZEBRecord> record = handler.GetRecord(col, row);
  CheckNotReadOnly(record);
  // The listeners and the check box conversion may change editText; this copy is what the user
  // gets back in the editor after an error.
  const std::string typed = editText;
  TCellAttrInfo info;
  GetCellAttribute(col, row, ca::kCellKind, info);
  if (info.CellKind == kCellCheckBox || QueryEditStyle(col, row) == TEditStyle::esCheckBox)
    editText = IsTrueText(typed) ? "True" : "False";
  bool canHide = true;
  std::shared_ptr<zeb::IZEBRecord> lookupRecord;
  // Holds back refreshes while the value is stored. The guard below releases the lock on every way
  // out, including an exception from a listener.
  LockRefresh();
  struct TUnlock {
    TZEBCustomGridCore* Grid;
    bool Done = false;
    // The flag makes the release happen once, although the error paths, the normal end and the
    // destructor all call it.
    void Run() {
      if (!Done) Grid->UnlockRefresh();
      Done = true;
    }
    ~TUnlock() { Run(); }
  } unlock{this};
  std::shared_ptr<zeb::IZEBModel> model = CustomGridModelOf(record);
  bool beginUpdate = false;
  if (FEvents.OnBeforeCellEdit) FEvents.OnBeforeCellEdit(GetCellField(col, row, false), beginUpdate);
  // Ends the grid's update if an exception leaves the method. The normal path ends it by hand
  // further down and clears the pointer, so that it is not ended twice.
  struct TGridUpdate {
    IGridControl* Grid;
    ~TGridUpdate() {
      if (Grid) Grid->EndUpdate();
    }
  } update{beginUpdate ? FControl : nullptr};
  if (update.Grid) update.Grid->BeginUpdate();
  bool handled = false;
  // A listener that sets handled has done the storing itself; its canHide is then the answer and
  // SetCellText does not run.
  if (FEvents.OnQueryEditHide) FEvents.OnQueryEditHide(col, row, editText, canHide, handled);
  if (!handled) {
    bool skip = false;
    if (FEvents.OnBeforeSetCellText) FEvents.OnBeforeSetCellText(col, row, editText, skip);
    if (!skip) {
      try {
        SetCellText(col, row, editText, lookupRecord);
      } catch (const zeb::EZEBException& error) {
        // Only field and field schema errors pass their own number on; other errors are reported
        // with -1.
        const bool fieldError = dynamic_cast<const zeb::EZEBFieldException*>(&error) ||
                                dynamic_cast<const zeb::EZEBFieldSchemaException*>(&error);
        if (FControl) FControl->SetEditorText(typed);
        // The lock is released before the error is shown, so the grid is not held while the prompt
        // is open.
        unlock.Run();
        ShowInputError(col, row, fieldError ? error.ErrorNumber() : -1, error.Message());
        canHide = false;
      } catch (const base::Exception& error) {
        if (FControl) FControl->SetEditorText(typed);
        unlock.Run();
        ShowInputError(col, row, -1, error.Message());
        canHide = false;
      }
    }
  }
  if (update.Grid) update.Grid->EndUpdate();
  update.Grid = nullptr;
  // Runs after the update has ended. During a drop-down selection it is skipped because of the
  // count raised there.
  if (FListUpdateCount == 0 && model)
    NotifyCellChanged(model, record, col, row, oldText, editText);
  // The record is set only by a successful store through a "#" field, and it is posted only if the
  // editor really closes.
  if (canHide && lookupRecord) PostLookupRecord(lookupRecord);
  unlock.Run();
  if (FControl) FControl->InvalidateRow(row);
  return canHide;
}

// Stores a text in a field by the field's type: dates, enumerations, then the rest. The errors
// raised here reach the user through QueryEditHide.
void TZEBCustomGridCore::ConvertValue(zeb::IZEBField& field, const std::string& text) {
  const std::string trimmed = base::Trim(text);
  if (field.DataType() == TZEBDataType::dtDateTime) {
    if (trimmed.empty()) {
      field.SetNull();
      return;
    }
    // Numbers are tested before date texts, so the day numbers that FieldValueText puts in the
    // editor come back as the same date. It also means that a text such as "2024.5" is read as a
    // day number, not as year and month.
    if (base::IsNumeric(trimmed)) {
      const double day = base::StrToFloat(trimmed);
      if (day < kMinDateTime || day > kMaxDateTime)
        throw base::EConvertError(base::Format("'%g' 不是合法的时间日期", {day}));
      field.SetAsDateTime(day);
      return;
    }
    // Dots are accepted as separators by turning them into dashes: "2024.1.5" is read as
    // "2024-1-5".
    std::string chs = trimmed;
    for (char& c : chs)
      if (c == '.') c = '-';
    std::optional<base::TDateTime> value = base::ChsStrToDateTime(chs);
    if (!value)
      throw base::EConvertError(base::Format("'%s' 不是合法的时间日期", {text}));
    field.SetAsDateTime(*value);
    return;
  }
  if (field.Kind() == TZEBFieldKind::fkEnum) {
    if (trimmed.empty()) {
      field.SetNull();
    } else if (base::IsInteger(trimmed)) {
      field.SetAsInteger(base::StrToInt(trimmed));
    } else {
      field.SetDisplayText(text);
    }
    return;
  }
  // An empty text clears a number, as the engine refuses "" for it.
  if (trimmed.empty() && field.DataType() != TZEBDataType::dtShortString &&
      field.DataType() != TZEBDataType::dtString && field.DataType() != TZEBDataType::dtBlob) {
    field.SetNull();
    return;
  }
  // Texts are stored untrimmed, and an empty one remains an empty text instead of becoming null.
  field.SetAsString(text);
}

// Stores a text in the save field. A save rule comes first; without one the mark of the field name
// selects display text, lookup or plain conversion. lookupRecord is filled only by the lookup way
// and tells the caller which record to post.
void TZEBCustomGridCore::SetCellText(int col, int row, const std::string& text,
                                 std::shared_ptr<zeb::IZEBRecord>& lookupRecord) {
  lookupRecord.reset();
  TZEBCustomGridHandler& handler = Handler();
  if (handler.IsTitleRow(col, row) || handler.IsTotalRow(col, row) ||
      handler.IsHeaderRow(col, row))
    return;
  TZEBCustomFieldSetting* setting = handler.GetFieldSetting(col, row);
  std::shared_ptr<zeb::IZEBField> field = GetCellField(col, row, true);
  // Cells without a field, and nested tables, are passed over without an error.
  if (!setting || !field || field->Kind() == TZEBFieldKind::fkNestedTable) return;
  const std::string name =
      setting->GetSaveFieldName().empty() ? setting->GetEditFieldName() : setting->GetSaveFieldName();
  const char first = name.empty() ? '\0' : name[0];
  // Sets the display text and, if that fails, puts the previous one back before the error goes on.
  // An error from the putting back is swallowed so that the caller sees the first one, and a
  // read-only model is not written a second time.
  auto setDisplay = [&](const std::string& value) {
    const std::string previous = field->GetDisplayText();
    try {
      field->SetDisplayText(value);
    } catch (...) {
      std::shared_ptr<zeb::IZEBModel> model = CustomGridModelOf(field->Record());
      if (!(model && model->IsReadOnly())) {
        try {
          field->SetDisplayText(previous);
        } catch (const base::Exception&) {
        }
      }
      // Rethrows the first error: the inner handler has ended by now, so this refers to the outer
      // one again.
      throw;
    }
  };
  if (TZEBGridSaveRuleParser* rule = setting->SaveRuleParser()) {
    // The rule reads the typed text while it is evaluated, so the text and the callback must be
    // set first.
    rule->SetEditText(text);
    rule->SetValueCallback(ValueCallback());
    rule->Evaluate(row, col);
    std::shared_ptr<zeb::IXIRData> result = rule->GetResult();
    // A rule without a result, with a null or with an empty text clears the field.
    if (!result || result->GetIsNull() || result->GetAsString().empty()) {
      field->SetNull();
      return;
    }
    const std::string value = result->GetAsString();
    // For an enumeration the rule's result goes in through SetAsString, while typed text below
    // goes in through SetDisplayText. A "#" field is converted plainly here, without a search in
    // its pick list.
    if (first == '&') {
      if (field->Kind() == TZEBFieldKind::fkEnum)
        field->SetAsString(value);
      else
        setDisplay(value);
    } else {
      ConvertValue(*field, value);
    }
    return;
  }
  if (first == '&') {
    // Enumerations take the typed display name, dates that are not fkExpr the general conversion,
    // and the remaining fields the display text with its restore step.
    if (field->Kind() == TZEBFieldKind::fkEnum)
      field->SetDisplayText(text);
    else if (field->Kind() != TZEBFieldKind::fkExpr &&
             field->DataType() == TZEBDataType::dtDateTime)
      ConvertValue(*field, text);
    else
      setDisplay(text);
    return;
  }
  if (first == '#') {
    const std::string trimmed = base::Trim(text);
    if (trimmed.empty()) {
      field->SetNull();
    } else if (TableState(*field) == static_cast<int>(zeb::TZEBState::Ready)) {
      FillPickList(*field);
      std::string stored;
      bool found = false;
      // Stored values are searched before display texts, because DropDownListSelected has already
      // translated its item. If a typed "1" is the value of one item and the display text of
      // another, the first meaning wins. Both comparisons are exact, including letter case.
      for (std::size_t i = 0; i < FPickValues.size() && !found; ++i)
        if (FPickValues[i] == trimmed) {
          stored = trimmed;
          found = true;
        }
      for (std::size_t i = 0; i < FPickDisplays.size() && !found; ++i)
        if (FPickDisplays[i] == trimmed) {
          stored = FPickValues[i];
          found = true;
        }
      if (!found) {
        // Only a field of kind fkNormalData may take a text outside its list. A foreign key uses
        // the message of its own schema when there is one.
        if (field->Kind() != TZEBFieldKind::fkNormalData) {
          std::shared_ptr<zeb::IZEBFieldSchema> schema = field->Schema();
          if (field->Kind() == TZEBFieldKind::fkForeignKey && schema &&
              !schema->Props().InvalidValueMessage.empty())
            throw zeb::EZEBException(schema->Props().InvalidValueMessage, -1);
          throw zeb::EZEBException(base::Format("[%s]不在列表", {text}), -1);
        }
        stored = trimmed;
      }
      field->SetAsString(stored);
    } else {
      // With the table not Ready the list cannot be filled, so the text is stored without being
      // checked against it.
      field->SetAsString(text);
    }
    lookupRecord = field->Record();
    return;
  }
  std::string value = text;
  // A typed formula stores its value. The record evaluation only reaches the functions
  // without side effects, so a typed text can compute but not change anything.
  if (!base::Trim(value).empty() && field->DataType() != TZEBDataType::dtDateTime &&
      field->Kind() != TZEBFieldKind::fkEnum &&
      field->DataType() != TZEBDataType::dtShortString &&
      field->DataType() != TZEBDataType::dtString) {
    // "1+2" is stored as 3. A text that cannot be evaluated, or gives null, goes on as typed, and
    // ConvertValue decides whether the field accepts it.
    try {
      if (std::shared_ptr<zeb::IZEBRecord> record = field->Record()) {
        std::shared_ptr<zeb::IXIRData> result = record->Evaluate(value);
        if (result && !result->GetIsNull()) value = result->GetAsString();
      }
    } catch (const base::Exception&) {
    }
  }
  ConvertValue(*field, value);
}

// Stores without the edit events, the refresh lock or the posting of a lookup record. Errors go to
// the caller; the fill and clear loops catch them cell by cell.
void TZEBCustomGridCore::StoreText(int col, int row, const std::string& text) {
  std::shared_ptr<zeb::IZEBRecord> lookup;
  SetCellText(col, row, text, lookup);
}

bool TZEBCustomGridCore::KeyDown(std::uint16_t& key, TShiftState shift) {
  if (!IsActive() || !FControl) return false;
  // The event runs first and may change the key; the tests below see the changed one.
  if (FEvents.OnKeyDown) FEvents.OnKeyDown(key, shift);
  constexpr std::uint16_t kDelete = 46;
  constexpr std::uint16_t kBack = 8;
  if ((key != kDelete && key != kBack) || shift != 0) return false;
  if (FControl->EditorMode()) {
    // In a simple editor, a list or a check box the key belongs to the editor. Only the ellipsis
    // and button styles have their whole text cleared.
    const TEditStyle style = QueryEditStyle(FControl->Col(), FControl->Row());
    if (style != TEditStyle::esEllipsis && style != TEditStyle::esButton) return false;
  }
  ClearCells();
  return true;
}

void TZEBCustomGridCore::ClearCells() {
  if (!IsActive() || !FControl) return;
  TZEBCustomGridHandler& handler = Handler();
  // Clearing has to be permitted explicitly: the cell needs a field and a matching clear rule that
  // allows it. Without a rule nothing is cleared.
  auto allowed = [&](int col, int row) {
    if (!GetCellField(col, row, false)) return false;
    auto* rule =
        static_cast<TZEBClearCellRule*>(MatchingRule(TZEBGridRuleType::grtClearCell, col, row));
    return rule && rule->GetAllowClear();
  };
  if (FControl->EditorMode()) {
    const int col = FControl->Col();
    const int row = FControl->Row();
    // With an open editor only its text is emptied; the field changes later, when the editor
    // closes.
    if (!handler.IsTotalRow(col, row) && allowed(col, row)) FControl->SetEditorText({});
    return;
  }
  TSelections& selections = FControl->Selections();
  for (int i = 0; i < selections.Count(); ++i) {
    const TGridRect rect = selections.Item(i).Rect;
    for (int row = rect.Top; row <= rect.Bottom; ++row)
      for (int col = rect.Left; col <= rect.Right; ++col) {
        // The handler below belongs to one cell, so a value that may not be empty does not stop
        // the rest of the selection.
        try {
          if (!CanShowEditor(col, row) || !allowed(col, row)) continue;
          // The old text is read before the store, since the log event needs it. Every cleared
          // cell is reported on its own.
          const std::string old = GetCellValue(col, row);
          StoreText(col, row, {});
          std::shared_ptr<zeb::IZEBRecord> record = handler.GetRecord(col, row);
          if (std::shared_ptr<zeb::IZEBModel> model = CustomGridModelOf(record))
            NotifyCellChanged(model, record, col, row, old, {});
        } catch (const base::Exception&) {
        }
      }
  }
  FControl->Repaint();
}

// ---- range fill ------------------------------------------------------------------------

void TZEBCustomGridCore::CopyFill(const TGridRect& source, const TGridRect& target) {
  const int width = source.Right - source.Left + 1;
  const int height = source.Bottom - source.Top + 1;
  // Repeats the source as a pattern in both directions. For a source of 3 to 5, positions 6, 7, 8
  // read 3, 4, 5 and positions 2, 1, 0 read 5, 4, 3, so the pattern joins on without a break.
  auto sourceOf = [](int pos, int lo, int hi, int size) {
    if (pos < lo) return hi - ((hi - pos) % size);
    return lo + ((pos - lo) % size);
  };
  std::vector<std::string> texts(static_cast<std::size_t>(width * height));
  // Each source cell is read once, when first needed, and its text is reused for the target cells
  // that repeat it.
  std::vector<bool> read(texts.size(), false);
  const bool editField = IsCellFillEditField();
  for (int row = target.Top; row <= target.Bottom; ++row) {
    if (SkipFillRow(row)) continue;
    for (int col = target.Left; col <= target.Right; ++col) {
      // The target may include the source; its cells keep their values.
      if (col >= source.Left && col <= source.Right && row >= source.Top && row <= source.Bottom)
        continue;
      const int sc = sourceOf(col, source.Left, source.Right, width);
      const int sr = sourceOf(row, source.Top, source.Bottom, height);
      // The source cells are stored row by row: in a source 3 wide, the second row's first cell
      // has index 3.
      const std::size_t k = static_cast<std::size_t>((sr - source.Top) * width + (sc - source.Left));
      try {
        if (!read[k]) {
          read[k] = true;
          if (editField) {
            std::shared_ptr<zeb::IZEBField> f = GetCellField(sc, sr, false);
            texts[k] = f ? f->GetAsString() : std::string();
          } else {
            texts[k] = GetCellValue(sc, sr);
          }
        }
        CopyFillCell(col, row, sc, sr, texts[k]);
      } catch (const base::Exception&) {
      }
    }
  }
}

// Fills one cell if it could be edited. In edit field mode the raw value goes straight into the
// field, past the save rule, lookup and conversion of SetCellText.
void TZEBCustomGridCore::CopyFillCell(int col, int row, int /*sourceCol*/, int /*sourceRow*/,
                                      const std::string& text) {
  if (!CanShowEditor(col, row)) return;
  if (IsCellFillEditField()) {
    if (std::shared_ptr<zeb::IZEBField> f = GetCellField(col, row, false)) f->SetAsString(text);
  } else {
    StoreText(col, row, text);
  }
}

// Continues a number, a date or a text ending in a number from the single source cell. False means
// that the text has nothing to count, and the caller then copies it.
bool TZEBCustomGridCore::SeriesFill(const TGridRect& source, const TGridRect& target,
                                const std::string& text) {
  const int sc = source.Left;
  const int sr = source.Top;
  std::optional<base::TDateTime> date;
  std::string prefix;
  std::string number;
  if (base::IsNumeric(text)) {
    if (!text.empty() && text[0] == '-') {
      prefix = "-";
      number = text.substr(1);
    } else {
      number = text;
    }
  } else if ((date = base::ChsStrToDateTime(text))) {
  } else {
    // The first match gives the longest tail that is an integer: "A007" splits into "A" and "007".
    // In "No1-05" the tail is "-05", whose dash then moves to the prefix, so the next text is
    // "No1-06". The search starts at 1 because a wholly numeric text was handled above.
    std::size_t split = std::string::npos;
    for (std::size_t i = 1; i < text.size(); ++i)
      if (base::IsInteger(text.substr(i))) {
        split = i;
        break;
      }
    if (split == std::string::npos) return false;
    prefix = text.substr(0, split);
    number = text.substr(split);
    if (!number.empty() && number[0] == '-') {
      prefix += '-';
      number = number.substr(1);
    }
  }
  // The original number of digits, so leading zeros survive: "A009" is followed by "A010". A
  // longer number is not cut, and 99 goes on to 100.
  const std::size_t width = number.size();
  const double start = date ? 0.0 : base::StrToFloatDef(number, 0);
  for (int row = target.Top; row <= target.Bottom; ++row) {
    if (SkipFillRow(row)) continue;
    for (int col = target.Left; col <= target.Right; ++col) {
      if (col == sc && row == sr) continue;
      try {
        if (!CanShowEditor(col, row)) continue;
        // The step is the distance in rows plus the distance in columns: the cell two rows down
        // and one column to the right gets 3, cells above or to the left count down. For a date it
        // is a number of days.
        const int k = (row + col) - (sr + sc);
        std::string value;
        if (date) {
          value = base::DateTimeToChsStr(*date + k);
        } else {
          // A "-" prefix stays in front, so -5 goes on as -6, -7.
          std::string digits = base::FloatToStr(start + k);
          if (digits.size() < width) digits = std::string(width - digits.size(), '0') + digits;
          value = prefix + digits;
        }
        StoreText(col, row, value);
      } catch (const base::Exception&) {
      }
    }
  }
  return true;
}

// Carries out a fill by dragging. When the model is Ready the whole fill runs in one update,
// cancelled if an error escapes; single cells that refuse a value are skipped inside the fill
// methods.
void TZEBCustomGridCore::FillRangeChanged(const TGridRect& source, const TGridRect& target) {
  if (!IsActive() || !FControl) return;
  std::shared_ptr<zeb::IZEBRecord> record =
      Handler().GetRecord(FControl->Col(), FControl->Row());
  std::shared_ptr<zeb::IZEBModel> model = CustomGridModelOf(record);
  const bool bracket = model && model->State() == zeb::TZEBState::Ready;
  if (bracket) model->BeginUpdate();
  try {
    const std::string text = GetCellValue(source.Left, source.Top);
    const bool oneCell = source.Left == source.Right && source.Top == source.Bottom;
    // Ctrl reverses the usual behaviour, which depends on the text. A lone "5" or a date is
    // copied, and counted on only with Ctrl; a lone "A1" goes on as A2, A3, and is copied with
    // Ctrl. A source of several cells is always copied.
    const bool ctrl = FCtrlHeld;
    const bool numericOrDate = base::IsNumeric(text) || base::IsChsDateTime(text);
    const bool series = oneCell && (numericOrDate ? ctrl : !ctrl);
    if (!series || !SeriesFill(source, target, text)) CopyFill(source, target);
  } catch (...) {
    if (bracket) model->CancelUpdate();
    throw;
  }
  if (bracket) {
    // The update has to end before the pending command is taken, so that the fill is logged as one
    // command. The old and new texts are empty, as no single value describes a fill.
    model->EndUpdate();
    NotifyCellChanged(model, record, FControl->Col(), FControl->Row(), {}, {});
  }
  FControl->Repaint();
}

// ---- names of cell expressions ---------------------------------------------------------

void TZEBCustomGridCore::EvalCellExpr(int row, int col, zeb::IXIRIdentifierNode& node,
                                  zeb::IXIRData& value) {
  // Gives the value of one name in a cell expression. Grid variables are tried first, then names
  // marked "&", then field indexes, then any other name on the record or table. It raises where a
  // name needs a record and the cell has none.
  TZEBCustomGridHandler& handler = Handler();
  const int code = node.Code();
  // A row of -1 stands for the column as a whole; its names are read from the column's reference
  // record.
  const bool noRow = row == -1;
  const bool title = !noRow && handler.IsTitleRow(col, row);
  const bool expandRow = !noRow && !title && (handler.IsHeaderRow(col, row) ||
                                              handler.IsTotalRow(col, row));
  auto evalError = []() { return zeb::EZEBException(kMsgEvalError, -1); };
  switch (code) {
    case gridvar::kLevel:
      value.SetAsInteger(handler.GetRowLevel(col, row));
      return;
    case gridvar::kRowNo:
      value.SetAsInteger(GetGridRowNo(row));
      return;
    case gridvar::kOrderNo:
      value.SetAsInteger(GetRowSeqNo(row));
      return;
    case gridvar::kIsRoot:
      value.SetAsBoolean(handler.IsRootRow(col, row));
      return;
    case gridvar::kIsLeaf:
      value.SetAsBoolean(handler.IsLeafRow(col, row));
      return;
    case gridvar::kIsTotal:
      value.SetAsBoolean(handler.IsTotalRow(col, row));
      return;
    case gridvar::kIsLabel:
      value.SetAsBoolean(handler.IsLabelRow(col, row));
      return;
    case gridvar::kCurrentRowNo:
      value.SetAsInteger(GetCurrentDataRowNo());
      return;
    case gridvar::kCellValue:
      // Runs the complete display path of the cell again, including its number format and the
      // display event.
      value.SetAsString(GetCellValue(col, row));
      return;
    case gridvar::kRecNo: {
      std::shared_ptr<zeb::IZEBRecord> record = handler.GetRecord(col, row);
      if (!record) throw evalError();
      // The record's index counts from 0, the number shown from 1.
      value.SetAsInteger(record->Index() + 1);
      return;
    }
    case gridvar::kColNo:
      value.SetAsInteger(col);
      return;
    case gridvar::kNested:
      value.SetAsString("嵌套表");
      return;
    default:
      break;
  }
  const std::string& name = node.Name();
  // Header and total rows leave this null on purpose: they stand for no single record, so field
  // names raise there and only names looked up on the table work.
  std::shared_ptr<zeb::IZEBRecord> record;
  if (noRow)
    record = handler.GetColRefRecord(col, row);
  else if (title)
    record = handler.GetTitleRefRecord(col, row);
  else if (!expandRow)
    record = handler.GetRecord(col, row);
  if (!name.empty() && name[0] == '&') {
    if (expandRow || !record) throw evalError();
    // The parser put the field's index into the code; a data item of the table has none.
    std::shared_ptr<zeb::IZEBField> field =
        code >= 0 && code < 1000 ? record->Field(code) : record->Field(name.substr(1));
    if (!field) throw evalError();
    // An invalid field leaves value untouched, whereas a null field is passed on as an explicit
    // null.
    if (field->IsInvalid()) return;
    if (field->IsNull()) {
      value.SetIsNull(true);
      return;
    }
    // Enumerations and dates give their stored value as text, everything else what it shows.
    if (field->Kind() != zeb::TZEBFieldKind::fkEnum &&
        field->DataType() != zeb::TZEBDataType::dtDateTime)
      value.SetAsString(field->GetDisplayText());
    else
      value.SetAsString(record->GetAsString(std::string_view(name).substr(1)));
    return;
  }
  // Codes from 0 to 999 are positions in the record's field list, which saves a search by name.
  if (code >= 0 && code < 1000) {
    if (expandRow || !record) throw evalError();
    std::shared_ptr<zeb::IZEBField> field = record->Field(code);
    if (!field || field->IsInvalid()) return;
    if (field->IsNull()) {
      value.SetIsNull(true);
      return;
    }
    // Field variables are typed 30..34 (a field of type 10..14); they take the plain value.
    switch (zeb::XIRBaseType(value.GetDataType())) {
      case 10:
        value.SetAsInteger(field->GetAsInteger());
        break;
      case 11:
      case 14:
        value.SetAsFloat(field->GetAsFloat());
        break;
      case 12:
        value.SetAsString(field->GetAsString());
        break;
      case 13:
        value.SetAsBoolean(field->GetAsBoolean());
        break;
      default:
        value.SetAsVariant(field->GetValue());
        break;
    }
    return;
  }
  // Any other name: looked up on the cell's record (a data cell without one cannot answer).
  if (expandRow) {
    std::shared_ptr<zeb::IZEBTable> table = handler.GetTable(col, row);
    if (!table) throw evalError();
    // Names of header and total rows read whole columns ("T.F[cond]"), whatever the record:
    // without a current record of the table, any of its records carries the evaluation.
    std::shared_ptr<zeb::IXIRData> result;
    // An evaluator made from the table is used when it has a current record, and also when it is
    // empty and has no record to evaluate on.
    if (!table->CurrentRecord() && table->Count() > 0)
      result = table->Item(0)->Evaluate(name);
    else
      result = table->CreateEvaluator(name)->Value();
    if (result) value.Assign(*result);
    return;
  }
  if (!record) throw evalError();
  // These names hand out the objects themselves. After _Record, _Table and _Database, the last
  // branch gives the model; a record without a table gives null for everything but itself.
  if (gridvar::IsGridObjectName(name)) {
    std::shared_ptr<zeb::IZEBTable> table = record->Table();
    if (base::SameText(name, "_Record"))
      value.SetAsInterface(record);
    else if (base::SameText(name, "_Table"))
      value.SetAsInterface(table);
    else if (base::SameText(name, "_Database"))
      value.SetAsInterface(table ? table->Database() : nullptr);
    else
      value.SetAsInterface(table ? table->Model() : nullptr);
    return;
  }
  std::shared_ptr<zeb::IXIRData> result = record->Evaluate(name);
  // Without a result, value keeps what it held before the call.
  if (result) value.Assign(*result);
}

}  // namespace grids
