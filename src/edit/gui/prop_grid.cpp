/*
 * Shows the properties of one IMXTProp object as numbered rows of name and value and writes edited
 * values back to it. Grid row r stands for property r - 1, with row 0 as the header, and the
 * grid's queries read the object afresh instead of a stored copy. When an editor closes,
 * QueryEditHide has ValidateText ask the object and then StoreValue set the value, with snapshots
 * before and after showing which properties changed. Choice lists are stored as codes but shown as
 * texts, so ChoiceText and ConvertInput have to stay in step.
 */
#include "edit/gui/prop_grid.h"

#include <QColorDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QFontDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "base/dialogs.h"
#include "base/exception.h"
#include "base/str_utils.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/gui/view_grid.h"

namespace mxt {

namespace {

constexpr std::int32_t kNumberCol = 0;
constexpr std::int32_t kNameCol = 1;
constexpr std::int32_t kValueCol = 2;
constexpr char kNameProperty[] = "名称";
constexpr grids::TColor kPropGridGrey = 0x808080;
constexpr grids::TColor kPropGridWhite = 0xFFFFFF;
constexpr grids::TColor kPropGridBlack = 0x000000;

std::string ColumnCaption(std::int32_t col) {
  switch (col) {
    case kNameCol:
      return "属性名称";
    case kValueCol:
      return "属性值";
    default:
      return {};
  }
}

// Red goes into the lowest byte: red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023.
// QColorOfNumber takes the number apart in the same order.
std::uint32_t ColorNumber(const QColor& color) {
  return static_cast<std::uint32_t>(color.red()) |
         (static_cast<std::uint32_t>(color.green()) << 8) |
         (static_cast<std::uint32_t>(color.blue()) << 16);
}

QColor QColorOfNumber(std::uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

// Runs an action of the object; a failure is shown as a prompt.
template <class TAction>
bool RunPropAction(TAction&& action) {
  // Callers can carry on after a failure, as what derives from std::exception ends here; other
  // throws pass through.
  try {
    action();
    return true;
  } catch (const std::exception& error) {
    base::ShowPrompt(error.what());
    return false;
  }
}

}  // namespace

TMXTPropGrid::TMXTPropGrid(QWidget* panel) : FGrid(new grids::TMirokViewGrid(panel)) {
  FGrid->setObjectName("PropGrid");
  if (panel->layout() == nullptr) {
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  panel->layout()->addWidget(FGrid);
  FGrid->SetSource(this);
  // One value at a time: no ranges, no fills, no row sizing; the editor opens on the cell
  // moved to.
  using namespace grids::go;
  FGrid->SetOptions((FGrid->Options() & ~(kRangeSelect | kMultiSelect | kRangeFilling | kRowSizing |
                                          kAllowSelectRow | kAllowSelectCol | kAllowSelectAll)) |
                    kEditing | kAlwaysShowEditor);
  FGrid->SetColCount(3);
  FGrid->SetRowCount(2);
  FGrid->SetFixedCols(1);
  FGrid->SetFixedRows(1);
  FGrid->SetColWidth(kNumberCol, 20);
  FGrid->SetColWidth(kNameCol, 100);
  FGrid->SetColWidth(kValueCol, 120);
  FGrid->SetRowHeight(0, 22);
  FGrid->SetCellMargins(2, 2);
  FGrid->FocusCell(kValueCol, 1, grids::TMoveReason::mrProgram);
  FRowTags = {0, 1};
  SizeValueColumn();
  FGrid->installEventFilter(this);
  // The value column follows the client area, which the grid sizes after its own resize.
  FGrid->viewport()->installEventFilter(this);
}

TMXTPropGrid::~TMXTPropGrid() {
  // The panel may have taken the grid with it already.
  if (FGrid.isNull()) return;
  // The links back to this object are cut before the grid goes, so that its teardown calls nothing
  // here.
  FGrid->viewport()->removeEventFilter(this);
  FGrid->removeEventFilter(this);
  FGrid->SetSource(nullptr);
  delete FGrid.data();
}

void TMXTPropGrid::SetParaPoly(std::shared_ptr<IMXTProp> prop) {
  // Cancelled before the swap, or text typed for the old object could be stored in the new one.
  FGrid->CancelEditor();
  FProp = std::move(prop);
  Refresh();
  if (FGrid->RowCount() > 1) {
    FGrid->FocusCell(kValueCol, 1, grids::TMoveReason::mrProgram);
  }
}

bool TMXTPropGrid::HasProps() const {
  return FProp != nullptr && FProp->GetCount() > 0;
}

// Has to run when the number of properties changes, as storing a value or running an action leaves
// the row count alone. The header counts as a row, so 5 properties make 6 rows; with no properties
// one row stays below the header, without name or value.
void TMXTPropGrid::Refresh() {
  const std::int32_t count = FProp != nullptr ? FProp->GetCount() : 0;
  bool isTree = false;
  for (std::int32_t i = 0; i < count && !isTree; ++i) isTree = FProp->GetLevel(i) > 0;
  FGrid->CancelEditor();
  FGrid->BeginUpdate();
  const std::int32_t rows = count > 0 ? count + 1 : 2;
  FGrid->SetRowCount(rows);
  // Resized before ApplyRowVisibility, which writes the tags by row without a bounds check.
  FRowTags.resize(static_cast<std::size_t>(rows));
  for (std::int32_t r = 0; r < rows; ++r) FRowTags[static_cast<std::size_t>(r)] = r;
  ApplyRowVisibility();
  if (isTree != FIsTree) {
    FIsTree = isTree;
    FGrid->SetShowTree(isTree);
  }
  // Levels and expanded states are read again from the object.
  FGrid->ReloadRows();
  FGrid->EndUpdate();
  FGrid->Repaint();
  if (OnRefresh) OnRefresh();
}

// A hidden property keeps its grid row but takes no number: with the second of three hidden, the
// tags are 1, 0 and 2. So row - 1 remains the property index whatever is hidden. StoreValue and
// ExecuteRow call this again because a new value can change which properties are visible.
void TMXTPropGrid::ApplyRowVisibility() {
  std::int32_t number = 0;
  for (std::int32_t row = 1; row < FGrid->RowCount(); ++row) {
    TPropInfo info;
    if (!RowInfo(row, info)) continue;
    if (info.Visible) {
      FGrid->SetRowHeight(row, FGrid->DefaultRowHeight());
      FRowTags[static_cast<std::size_t>(row)] = ++number;
    } else {
      FGrid->HideRow(row);
      FRowTags[static_cast<std::size_t>(row)] = 0;
    }
  }
}

std::int32_t TMXTPropGrid::RowTag(std::int32_t row) const {
  if (row < 0 || row >= static_cast<std::int32_t>(FRowTags.size())) return 0;
  return FRowTags[static_cast<std::size_t>(row)];
}

// Other methods rely on this test before they use FProp with row - 1: it answers false for the
// header, for a row beyond the properties and when no object is set.
bool TMXTPropGrid::RowInfo(std::int32_t row, TPropInfo& info) const {
  if (FProp == nullptr || row < 1 || row > FProp->GetCount()) return false;
  FProp->GetPropInfo(row - 1, info);
  return true;
}

bool TMXTPropGrid::IsEditing() const {
  return FGrid->EditorMode();
}

void TMXTPropGrid::CancelEdit() {
  FGrid->CancelEditor();
  FGrid->Repaint();
}

void TMXTPropGrid::SetAutoSizeValueColumn(bool value) {
  FAutoSizeValueColumn = value;
  SizeValueColumn();
}

void TMXTPropGrid::SizeValueColumn() {
  if (!FAutoSizeValueColumn) return;
  // With a viewport 300 wide and the starting widths, 300 - 20 - 100 - 4 = 176 is left. A rest
  // below 5 gives 120 instead, so the column stays usable though it no longer fits.
  const int rest =
      FGrid->viewport()->width() - FGrid->ColWidth(kNumberCol) - FGrid->ColWidth(kNameCol) - 4;
  FGrid->SetColWidth(kValueCol, rest < 5 ? 120 : rest);
}

bool TMXTPropGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FGrid->viewport() && event->type() == QEvent::Resize) {
    SizeValueColumn();
  } else if (watched == FGrid) {
    if (event->type() == QEvent::FocusIn) {
      // Tabbing into the grid opens the editor with its text selected.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
          !FGrid->EditorMode() && FGrid->ShowEditor()) {
        QWidget* editor = FGrid->Editor();
        auto* line = qobject_cast<QLineEdit*>(editor);
        // An editor made of several widgets holds its line edit as a child.
        if (line == nullptr && editor != nullptr) line = editor->findChild<QLineEdit*>();
        if (line != nullptr) line->selectAll();
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

// Reads lines of the form code:text, so 1:Yes becomes the pair Yes and 1. The first colon splits,
// so the text may hold more of them; a line without a colon or without a whole number before it is
// skipped. FChoices is refilled on each call and holds the choices of the last property asked for,
// so load it again before use.
void TMXTPropGrid::LoadChoices(const TPropInfo& info) {
  FChoices.clear();
  for (const std::string& line : base::SplitString(info.Choices, '\n')) {
    const std::string trimmed = base::TrimRight(line);
    const auto colon = trimmed.find(':');
    if (colon == std::string::npos) continue;
    int code = 0;
    if (!base::TryStrToInt(base::Trim(trimmed.substr(0, colon)), code)) continue;
    FChoices.emplace_back(base::Trim(trimmed.substr(colon + 1)), code);
  }
}

// With 1:Yes in the list, 1 shows as Yes and (1) as (Yes). An empty value counts as code 0 and a
// negative code shows no text. A code missing from the list, or a value that is no number, shows
// as it stands.
std::string TMXTPropGrid::ChoiceText(const TPropInfo& info) {
  std::string value = info.Value.empty() ? std::string("0") : info.Value;
  if (value == "?") return value;
  LoadChoices(info);
  const bool parenthesised = value.size() >= 2 && value.front() == '(' && value.back() == ')';
  if (parenthesised) value = value.substr(1, value.size() - 2);
  int code = 0;
  if (base::TryStrToInt(value, code)) {
    if (code < 0) {
      value.clear();
    } else {
      const auto it = std::find_if(FChoices.begin(), FChoices.end(),
                                   [code](const auto& choice) { return choice.second == code; });
      if (it != FChoices.end()) value = it->first;
    }
  }
  return parenthesised ? "(" + value + ")" : value;
}

std::string TMXTPropGrid::QueryCellValue(std::int32_t col, std::int32_t row) {
  if (row == 0) return ColumnCaption(col);
  if (col == kNumberCol) {
    const std::int32_t tag = RowTag(row);
    return tag > 0 ? std::to_string(tag) : std::string();
  }
  TPropInfo info;
  if (!RowInfo(row, info)) return {};
  if (col == kNameCol) return info.Name;
  if (info.EditKind == static_cast<std::uint8_t>(TPropEditKind::ChoiceList)) {
    return ChoiceText(info);
  }
  return info.Value;
}

void TMXTPropGrid::QueryCellAttribute(std::int32_t col, std::int32_t row,
                                      grids::TCellAttributes /*asked*/,
                                      grids::TCellAttrInfo& info) {
  if (row == 0) {
    info.HorzAlign = 3;
    info.VertAlign = 3;
    return;
  }
  TPropInfo prop;
  if (!RowInfo(row, prop)) return;
  const bool current = row == FGrid->Row();
  if (col == kNameCol) {
    if (current) {
      info.FontColor = kPropGridWhite;
      info.BackColor = grids::kClHighlight;
    } else {
      info.FontColor = prop.ReadOnly ? kPropGridGrey : prop.Color;
    }
  } else if (col == kValueCol) {
    if (prop.EditKind == static_cast<std::uint8_t>(TPropEditKind::Color) && !prop.Value.empty()) {
      // Text and background get the same colour, so the cell looks like a plain swatch and its
      // number cannot be read. A value that is no number gives white.
      int color = 0;
      const grids::TColor fill = base::TryStrToInt(prop.Value, color)
                                     ? static_cast<grids::TColor>(color) & 0xFFFFFFu
                                     : kPropGridWhite;
      info.FontColor = fill;
      info.BackColor = fill;
    } else {
      info.FontColor = !current && prop.ReadOnly ? kPropGridGrey : kPropGridBlack;
    }
  }
}

grids::TEditStyle TMXTPropGrid::QueryEditStyle(std::int32_t col, std::int32_t row) {
  TPropInfo info;
  if (col != kValueCol || !RowInfo(row, info)) return grids::TEditStyle::esSimple;
  switch (static_cast<TPropEditKind>(info.EditKind)) {
    case TPropEditKind::ChoiceList:
      return grids::TEditStyle::esPickList;
    case TPropEditKind::Action:
    case TPropEditKind::Color:
    case TPropEditKind::Font:
      return grids::TEditStyle::esEllipsis;
    case TPropEditKind::ActionButton:
      return grids::TEditStyle::esButton;
    default:
      return grids::TEditStyle::esSimple;
  }
}

// Rows without a property count as read-only too.
bool TMXTPropGrid::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  if (col != kValueCol || FReadOnly) return true;
  TPropInfo info;
  return !RowInfo(row, info) || info.ReadOnly;
}

// For a choice list the editor gets the text, not the code; ConvertInput turns it back when the
// value is checked and stored.
std::string TMXTPropGrid::GetEditText(std::int32_t col, std::int32_t row) {
  if (OnBeginEdit) OnBeginEdit();
  return QueryCellValue(col, row);
}

std::int32_t TMXTPropGrid::QueryRowLevel(std::int32_t row) {
  TPropInfo info;
  return RowInfo(row, info) ? FProp->GetLevel(row - 1) : 0;
}

bool TMXTPropGrid::LoadRowExpanded(std::int32_t row) {
  TPropInfo info;
  return RowInfo(row, info) && info.Expanded;
}

void TMXTPropGrid::GetDropDownList(std::int32_t col, std::int32_t row,
                                   std::vector<std::string>& items, std::int32_t& /*rows*/) {
  TPropInfo info;
  if (col != kValueCol || !RowInfo(row, info)) return;
  LoadChoices(info);
  for (const auto& choice : FChoices) items.push_back(choice.first);
}

std::string TMXTPropGrid::ConvertInput(std::int32_t row, const std::string& text) {
  std::string value = base::Trim(text);
  TPropInfo info;
  if (RowInfo(row, info) && info.EditKind == static_cast<std::uint8_t>(TPropEditKind::ChoiceList)) {
    LoadChoices(info);
    const auto it = std::find_if(FChoices.begin(), FChoices.end(),
                                 [&value](const auto& choice) { return choice.first == value; });
    if (it != FChoices.end()) value = std::to_string(it->second);
    if (value == "-1") value.clear();
  }
  return value;
}

// Compares and checks the converted value, not the typed text. An unchanged value passes without
// asking the object, except for the property named by kNameProperty, which is checked even then.
bool TMXTPropGrid::ValidateText(std::int32_t row, const std::string& text) {
  TPropInfo info;
  if (!RowInfo(row, info)) return true;
  const std::string value = ConvertInput(row, text);
  if (info.Name != kNameProperty && value == info.Value) return true;
  std::string message;
  bool valid = false;
  // RunPropAction has already shown a raised error, so message is prompted just for a plain
  // refusal.
  if (!RunPropAction([&] { valid = FProp->CheckValue(row - 1, value, message); })) {
    valid = false;
  } else if (!valid) {
    base::ShowPrompt(message);
  }
  if (!valid) FGrid->setFocus();
  return valid;
}

bool TMXTPropGrid::ValidateCurrent() {
  return ValidateText(FGrid->Row(), FGrid->EditorText());
}

// Copies the whole list, because setting one property may change others as well.
TPropInfoArray TMXTPropGrid::TakeSnapshot() const {
  TPropInfoArray snapshot;
  if (FProp == nullptr) return snapshot;
  const std::int32_t count = FProp->GetCount();
  snapshot.resize(static_cast<std::size_t>(std::max(0, count)));
  for (std::int32_t i = 0; i < count; ++i) {
    FProp->GetPropInfo(i, snapshot[static_cast<std::size_t>(i)]);
  }
  return snapshot;
}

// Matches by ID, not by position, as rows can shift when properties come or go. If one edit turns
// ID 5 from 10 to 12 and ID 6 from 20 to 24, OnPropChanged is called twice. A property found in
// just one of the lists is not reported.
void TMXTPropGrid::ReportChanges(const TPropInfoArray& before, const TPropInfoArray& after) {
  if (!OnPropChanged) return;
  for (const TPropInfo& now : after) {
    const auto old = std::find_if(before.begin(), before.end(),
                                  [&now](const TPropInfo& info) { return info.ID == now.ID; });
    if (old != before.end() && old->Value != now.Value) OnPropChanged(now.ID, now.Value);
  }
}

// The row must have a property, as FProp is used here without a test. An exception from SetValue
// is shown and then passed over: the snapshots are still compared, so whatever did change is
// reported, and OnChange follows as well.
void TMXTPropGrid::StoreValue(std::int32_t row, const std::string& text) {
  const std::string value = ConvertInput(row, text);
  // Clears the flag also when a handler throws; left set, it would make QueryEditHide drop all
  // later input.
  struct TUpdatingScope {
    bool& Flag;
    explicit TUpdatingScope(bool& flag) : Flag(flag) { Flag = true; }
    ~TUpdatingScope() { Flag = false; }
  };
  {
    const TUpdatingScope updating(FUpdating);
    const TPropInfoArray before = TakeSnapshot();
    RunPropAction([&] { FProp->SetValue(row - 1, value); });
    // Moving the focus can close the editor and so call QueryEditHide again; FUpdating makes that
    // call return at once instead of storing a second time.
    if (FGrid->isVisible() && FGrid->focusPolicy() != Qt::NoFocus) FGrid->setFocus();
    ReportChanges(before, TakeSnapshot());
  }
  ApplyRowVisibility();
  FGrid->Repaint();
  if (OnChange) OnChange();
}

// Answers whether the editor may close. Refused text answers false and is not stored; text that
// passes is stored even when it equals the current value, so OnChange is called then too.
bool TMXTPropGrid::QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) {
  TPropInfo info;
  if (col != kValueCol || !RowInfo(row, info) || FUpdating) return true;
  if (!ValidateText(row, editText)) return false;
  StoreValue(row, editText);
  return true;
}

void TMXTPropGrid::CurrentMoved(const grids::TGridCoord& oldCell, const grids::TGridCoord& newCell,
                                grids::TMoveReason /*reason*/) {
  // The look of a row depends on whether it is the current one, so both the row left and the row
  // entered need drawing again.
  FGrid->InvalidateRow(oldCell.Y);
  FGrid->InvalidateRow(newCell.Y);
  if (oldCell.Y != newCell.Y && OnRowChanged) OnRowChanged(newCell.Y);
}

void TMXTPropGrid::RowExpandedChanged(std::int32_t row, bool expanded) {
  TPropInfo info;
  // Writes back a difference only, so a state the grid has just read from the object is not set
  // again.
  if (RowInfo(row, info) && info.Expanded != expanded) {
    RunPropAction([&] { FProp->SetExpanded(row - 1, expanded); });
  }
}

// The open editor is cancelled first, so that its text is not stored over what the action sets.
// Unlike StoreValue, this reports changed values through OnPropChanged but does not call OnChange.
void TMXTPropGrid::ExecuteRow(std::int32_t row) {
  FGrid->CancelEditor();
  const TPropInfoArray before = TakeSnapshot();
  RunPropAction([&] { FProp->Execute(row - 1); });
  ReportChanges(before, TakeSnapshot());
  ApplyRowVisibility();
  FGrid->Repaint();
}

void TMXTPropGrid::EditButtonClick(std::int32_t col, std::int32_t row) {
  TPropInfo info;
  if (col != kValueCol || !RowInfo(row, info)) return;
  switch (static_cast<TPropEditKind>(info.EditKind)) {
    case TPropEditKind::Action:
    case TPropEditKind::ActionButton:
      ExecuteRow(row);
      break;
    case TPropEditKind::Color: {
      int number = 0;
      const QColor start = base::TryStrToInt(info.Value, number)
                               ? QColorOfNumber(static_cast<std::uint32_t>(number))
                               : QColor(Qt::white);
      const QColor chosen = QColorDialog::getColor(start, FGrid);
      // The number goes into the editor, not to the object, so it is checked and stored through
      // QueryEditHide like typed text. A cancelled dialog returns an invalid colour and changes
      // nothing.
      if (chosen.isValid()) FGrid->SetEditorText(std::to_string(ColorNumber(chosen)));
      break;
    }
    case TPropEditKind::Font: {
      bool ok = false;
      const QFont chosen = QFontDialog::getFont(&ok, FGrid->font(), FGrid);
      // The dialog picks no colour: the value's own stays.
      const std::vector<std::string> parts = base::SplitString(info.Value, ',');
      int color = 0;
      // The third of the four parts is the colour: Sans,10,255,3 gives 255. Another number of
      // parts, or a colour that is no number, gives 0.
      if (parts.size() == 4 && !base::TryStrToInt(base::Trim(parts[2]), color)) color = 0;
      if (ok) FGrid->SetEditorText(FontToText(chosen, static_cast<std::uint32_t>(color)));
      break;
    }
    default:
      break;
  }
}

// Writes the four parts that EditButtonClick splits again. The style adds up bits, so bold italic
// gives 1 + 2 = 3.
std::string TMXTPropGrid::FontToText(const QFont& font, std::uint32_t color) {
  int style = 0;
  if (font.bold()) style |= 1;
  if (font.italic()) style |= 2;
  if (font.underline()) style |= 4;
  if (font.strikeOut()) style |= 8;
  // A font sized in pixels answers -1 for its point size, so its pixel size is written instead.
  const int size = font.pointSize() > 0 ? font.pointSize() : font.pixelSize();
  return orva::FromQ(font.family()) + "," + std::to_string(size) + "," + std::to_string(color) +
         "," + std::to_string(style);
}

}  // namespace mxt
