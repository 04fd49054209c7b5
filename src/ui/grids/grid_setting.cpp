/*
 * Keeps the layout of a bound grid consistent while columns are added, deleted and moved, and
 * compiles its expressions when the design state is left. A column change starts in
 * TZEBColSettings, which passes the same position to each table setting and to the title and
 * filter rows, so that one index means one column everywhere. Objects store no index of their own:
 * they search their owner's list by address, which makes the order of a change and a lookup
 * matter. SetDesigning(false) runs Prepare, which works through columns, caption rows and then
 * tables, and an exception on the way keeps the design flag set. The option flags are written and
 * read as a bare sequence whose order both functions share.
 */
#include "ui/grids/grid_setting.h"

#include <algorithm>
#include <array>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_utils.h"

namespace grids {

// The stream gets no count, name or version, so position alone identifies a flag. This list has to
// match kFlags in ReadGridOptionFlags entry by entry; an entry added or moved on one side only
// would shift the flags after it.
void WriteGridOptionFlags(base::TStream& stream, const TZEBCustomGridSetting& setting,
                          const TZEBGridOptions& o) {
  for (bool flag : {o.GetShowAsTree(),     o.GetEditing(),
                    o.GetVertLine(),       o.GetHorzLine(),
                    o.GetRowSizing(),      o.GetColSizing(),
                    o.GetColMoving(),      o.GetAlwaysShowEditor(),
                    o.GetRangeSelect(),    o.GetAllowSelectRow(),
                    o.GetAllowSelectCol(), o.GetAllowSelectAll(),
                    o.GetMultiSelection(), o.GetAutoThemeAdapt(),
                    o.GetReturnKeyAsTab(), o.GetShowFixedRow(),
                    o.GetCellFilling(),    o.GetFixedCellEvent(),
                    o.GetAllow3DStyle(),   setting.GetAllowCopyPaste(),
                    o.GetHideEditOnExit(), o.GetBorderStyle(),
                    o.GetUseBlendColor(),  o.GetCellFillEditField()})
    zeb::ZEBUtils::WriteBoolean(stream, flag);
}

void ReadGridOptionFlags(base::TStream& stream, TZEBCustomGridSetting& setting,
                         TZEBGridOptions& options) {
  using TSetter = void (TZEBGridOptions::*)(bool);
  // nullptr stands for copy-and-paste, which the setting's base keeps.
  static constexpr TSetter kFlags[] = {
      &TZEBGridOptions::SetShowAsTree,     &TZEBGridOptions::SetEditing,
      &TZEBGridOptions::SetVertLine,       &TZEBGridOptions::SetHorzLine,
      &TZEBGridOptions::SetRowSizing,      &TZEBGridOptions::SetColSizing,
      &TZEBGridOptions::SetColMoving,      &TZEBGridOptions::SetAlwaysShowEditor,
      &TZEBGridOptions::SetRangeSelect,    &TZEBGridOptions::SetAllowSelectRow,
      &TZEBGridOptions::SetAllowSelectCol, &TZEBGridOptions::SetAllowSelectAll,
      &TZEBGridOptions::SetMultiSelection, &TZEBGridOptions::SetAutoThemeAdapt,
      &TZEBGridOptions::SetReturnKeyAsTab, &TZEBGridOptions::SetShowFixedRow,
      &TZEBGridOptions::SetCellFilling,    &TZEBGridOptions::SetFixedCellEvent,
      &TZEBGridOptions::SetAllow3DStyle,   nullptr,
      &TZEBGridOptions::SetHideEditOnExit, &TZEBGridOptions::SetBorderStyle,
      &TZEBGridOptions::SetUseBlendColor,  &TZEBGridOptions::SetCellFillEditField};
  for (TSetter setter : kFlags) {
    // The byte is read before the entry is tested, so the nullptr entry uses up its place too.
    // Skipping the read there would give the copy-and-paste value to SetHideEditOnExit and
    // displace the flags that follow.
    const bool value = zeb::ZEBUtils::ReadBoolean(stream);
    if (setter)
      (options.*setter)(value);
    else
      setting.SetAllowCopyPaste(value);
  }
}

namespace {

// Linear search by address. It answers -1 for an object outside the list, and callers that compare
// the result with FixedCols would take that for a fixed position.
template <class T>
int IndexIn(const std::vector<std::unique_ptr<T>>& items, const T* item) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].get() == item) return static_cast<int>(i);
  return -1;
}

// The target position counts in the list after the item has been taken out. Moving 0 to 2 in A B C
// D first leaves B C D and then gives B C A D. A target below 0 goes to the front and one past the
// end to the back.
template <class T>
void MoveIn(std::vector<std::unique_ptr<T>>& items, int from, int to) {
  // at() throws for a bad source position before the list is touched. Moving the pointer out first
  // keeps the object alive, because the erase then only removes an empty slot; raw pointers to the
  // object stay valid.
  auto item = std::move(items.at(from));
  items.erase(items.begin() + from);
  items.insert(items.begin() + std::clamp(to, 0, static_cast<int>(items.size())), std::move(item));
}

// Out-of-range positions mean append: with 4 items, -1 and 6 both give 4, while 2 stays 2 and 4 is
// already the end.
int InsertPosition(int index, int count) {
  return index < 0 || index > count ? count : index;
}

// A resolver that looks names up as data items of table and registers what it finds.
TZEBGridVarResolver RegisteringResolver(std::shared_ptr<zeb::IZEBTable> table, TZEBRefItems& refs) {
  // The table is held by shared ownership but refs only by reference, so the resolver must not be
  // called after the owner of refs is gone. A name without a match, or a missing table, answers
  // null and registers nothing.
  return [table = std::move(table), &refs](const std::string& name) {
    std::shared_ptr<zeb::IZEBVarInfo> item = table ? table->FindVarInfo(name) : nullptr;
    if (item) refs.Add(item, name);
    return item;
  };
}

// Lets column changes treat title and filter rows alike. A further kind of caption row would have
// to be listed here to stay in step with the columns.
std::array<TZEBCaptionRows*, 2> CaptionRowLists(TZEBGridSetting& grid) {
  return {&grid.TitleRows(), &grid.FilterRows()};
}

}  // namespace

// ---- reference source -------------------------------------------------------------------------

void TZEBRefSource::SetRefRecord(std::shared_ptr<zeb::IZEBRecord> record) {
  FKind = 0;
  FRecord = std::move(record);
  FTable.reset();
}

void TZEBRefSource::SetRefTable(std::shared_ptr<zeb::IZEBTable> table) {
  FKind = 1;
  FTable = std::move(table);
  FRecord.reset();
}

std::shared_ptr<zeb::IZEBRecord> TZEBRefSource::GetRefRecord() const {
  return FKind == 0 ? FRecord : nullptr;
}

std::shared_ptr<zeb::IZEBTable> TZEBRefSource::GetRefTable() const {
  // The table is asked of the record at each call, not stored when the record is set.
  if (FKind == 0) return FRecord ? FRecord->Table() : nullptr;
  if (FKind == 1) return FTable;
  return nullptr;
}

// ---- columns ----------------------------------------------------------------------------------

TZEBColSetting::TZEBColSetting(TZEBColSettings* owner)
    : FOwner(owner), FExtPropDefs(std::make_shared<zeb::TZEBExtPropDefs>()) {}

TZEBColSetting::~TZEBColSetting() = default;

TZEBGridSetting* TZEBColSetting::GetGridSetting() const {
  return FOwner->GetGridSetting();
}

int TZEBColSetting::GetIndex() const {
  return FOwner->IndexOf(this);
}

// Fixedness follows from position, not from a flag on the column: with FixedCols 1 only column 0
// is fixed. A column moved to the front becomes fixed by that alone.
bool TZEBColSetting::IsFixed() const {
  return GetIndex() < GetGridSetting()->GetFixedCols();
}

TZEBCellSuitType TZEBColSetting::TakeUserWidth(std::int32_t width) {
  // For the two kinds that fit their texts the dragged width has to replace the display width as
  // well; SetDisplayWidth sets both. For the others SetWidth leaves the display width as designed.
  if (FAutoWrapType == TZEBCellSuitType::cstSuitRowHeight ||
      FAutoWrapType == TZEBCellSuitType::cstSuitColWidth)
    SetDisplayWidth(width);
  else
    SetWidth(width);
  return FAutoWrapType;
}

void TZEBColSetting::SetDisplayWidth(std::int32_t value) {
  FDisplayWidth = std::max(value, 0);
  FWidth = FDisplayWidth;
}

void TZEBColSetting::SetVisibleCondition(std::string_view value) {
  if (!GetGridSetting()->GetDesigning()) RaiseDesignOnly();
  FVisibleCondition = base::Trim(value);
}

// Decides visibility as early as it can. An empty condition shows the column, a condition without
// a reference table is computed once as a constant, and one that compiles but names no data item
// is also computed here. Only a condition that names data items keeps its FVisible value, with the
// parser left in FParser for evaluation elsewhere.
void TZEBColSetting::Prepare() {
  FRefs.Clear();
  FParser.reset();
  std::string body = base::Trim(FVisibleCondition);
  // The leading equals sign is optional: " = a > 1" and "a > 1" both compile as "a > 1". A lone
  // "=" counts as empty.
  if (!body.empty() && body[0] == '=') body = base::Trim(std::string_view(body).substr(1));
  if (body.empty()) {
    FVisible = true;
    return;
  }
  std::shared_ptr<zeb::IZEBTable> refTable = FOwner->GetRefTable();
  if (!refTable) {
    // A constant condition: decided once; one that cannot be computed shows the column.
    try {
      const TZEBTableSettings& tables = GetGridSetting()->TableSettings();
      // The first table setting may have no view yet, so this pointer can be null even when the
      // list has entries.
      const zeb::IZEBTable* table =
          tables.GetCount() > 0 ? tables.GetItem(0)->GetTable().get() : nullptr;
      // This parser lives only for the block; FParser stays null, which tells a constant condition
      // from one compiled against a table.
      auto parser = zeb::TZEBCustomExprParser::Make(GridExprEngine(table), body);
      parser->Parser()->Evaluate();
      FVisible = GridConditionValue(*parser->GetResult());
    } catch (const base::Exception&) {
      FVisible = true;
    }
    return;
  }
  // Built before compiling because both failures below report it, and it quotes the condition as
  // stored, with its equals sign if it has one.
  const std::string message = base::Format("非法列显示表达式[%s]", {FVisibleCondition});
  try {
    FParser = TZEBGridRecordExprParser::Make(body, refTable, RegisteringResolver(refTable, FRefs));
  } catch (const base::Exception&) {
    // The resolver may have registered names before the compile failed, so the list is emptied to
    // match the missing parser.
    FRefs.Clear();
    RaiseSettingError(message);
  }
  const int type = FParser->GetResultType();
  // A condition can compile and still be unusable as one: result types other than these three are
  // refused, and parser and references are dropped together.
  if (type != 1 && type != 13 && type != 33) {
    FParser.reset();
    FRefs.Clear();
    RaiseSettingError(message);
  }
  // No registered name means the result does not depend on a data item, so one evaluation is
  // enough; row -1 is passed since no record is involved. As with constants, a failed evaluation
  // shows the column rather than failing the whole step.
  if (FRefs.Count() == 0) {
    try {
      FParser->Evaluate(-1, GetIndex());
      FVisible = GridConditionValue(*FParser->GetResult());
    } catch (const base::Exception&) {
      FVisible = true;
    }
  }
}

int TZEBColSettings::IndexOf(const TZEBColSetting* column) const {
  return IndexIn(FItems, column);
}

TZEBColSetting* TZEBColSettings::Add(int index) {
  // Settled once, so that the column and its items in the other lists get the same position
  // whatever was asked for.
  index = InsertPosition(index, GetCount());
  FItems.insert(FItems.begin() + index, std::make_unique<TZEBColSetting>(this));
  TZEBTableSettings& tables = FOwner->TableSettings();
  // FixedCols is not adjusted. With FixedCols 1, a column added at 0 becomes the fixed one and the
  // former first column stops being fixed.
  for (int i = 0; i < tables.GetCount(); ++i) tables.GetItem(i)->InsertColumn(index);
  for (TZEBCaptionRows* rows : CaptionRowLists(*FOwner))
    for (int i = 0; i < rows->GetCount(); ++i) rows->GetItem(i)->InsertCell(index);
  return FItems[index].get();
}

void TZEBColSettings::Delete(int index) {
  // Must be asked before the erase, since IsFixed finds the column by searching the list. GetItem
  // also checks the range here, so a bad index throws before a list has changed.
  const bool wasFixed = GetItem(index)->IsFixed();
  FItems.erase(FItems.begin() + index);
  TZEBTableSettings& tables = FOwner->TableSettings();
  for (int i = 0; i < tables.GetCount(); ++i) tables.GetItem(i)->DeleteColumn(index);
  for (TZEBCaptionRows* rows : CaptionRowLists(*FOwner))
    for (int i = 0; i < rows->GetCount(); ++i) rows->GetItem(i)->DeleteCell(index);
  // Keeps the same remaining columns fixed: with FixedCols 2, deleting column 1 lowers it to 1,
  // while deleting column 3 leaves it at 2.
  if (wasFixed && FOwner->GetFixedCols() > 0)
    FOwner->SetFixedCols(static_cast<std::uint16_t>(FOwner->GetFixedCols() - 1));
}

// FixedCols stays as it is, so a move across that border changes which columns are fixed: with
// FixedCols 1, moving column 3 to 0 fixes it and releases the old column 0.
void TZEBColSettings::Move(int from, int to) {
  if (from == to) return;
  MoveIn(FItems, from, to);
  TZEBTableSettings& tables = FOwner->TableSettings();
  for (int i = 0; i < tables.GetCount(); ++i) tables.GetItem(i)->MoveColumn(from, to);
  for (TZEBCaptionRows* rows : CaptionRowLists(*FOwner))
    for (int i = 0; i < rows->GetCount(); ++i) rows->GetItem(i)->MoveCell(from, to);
}

// Goes through Delete so that the per-column lists and FixedCols follow; emptying FItems directly
// would leave both behind.
void TZEBColSettings::Clear() {
  while (GetCount() > 0) Delete(0);
}

int TZEBColSettings::GetVisibleCount() const {
  return static_cast<int>(
      std::count_if(FItems.begin(), FItems.end(), [](const auto& c) { return c->IsVisible(); }));
}

// Counts columns that exist, so it can be less than the FixedCols property: FixedCols 3 with 2
// columns gives 2.
int TZEBColSettings::GetFixedCount() const {
  return static_cast<int>(
      std::count_if(FItems.begin(), FItems.end(), [](const auto& c) { return c->IsFixed(); }));
}

std::vector<int> TZEBColSettings::GetSuitRowHeightCols() const {
  std::vector<int> result;
  for (int i = 0; i < GetCount(); ++i)
    if (FItems[i]->GetAutoWrapType() == TZEBCellSuitType::cstSuitRowHeight) result.push_back(i);
  return result;
}

std::vector<int> TZEBColSettings::GetSuitColWidthCols() const {
  std::vector<int> result;
  for (int i = 0; i < GetCount(); ++i)
    if (FItems[i]->GetAutoWrapType() == TZEBCellSuitType::cstSuitColWidth) result.push_back(i);
  return result;
}

void TZEBColSettings::Prepare() {
  const bool anyShown = std::any_of(FItems.begin(), FItems.end(),
                                    [](const auto& c) { return !c->IsFixed() && c->IsVisible(); });
  // An empty column list fails here too, as does a grid of one column with FixedCols 1.
  if (!anyShown) throw EZEBColSettingException("没有可显示的非固定列");
  for (auto& column : FItems) column->Prepare();
}

// ---- title and filter rows -----------------------------------------------------------------

TZEBCaptionCell::~TZEBCaptionCell() = default;

// Sorts the caption into plain text or expression and compiles the first part only; the second
// part is kept as text. Without a reference table the parts are still split and stored, but
// Parser() stays null.
void TZEBCaptionCell::Prepare() {
  std::shared_ptr<zeb::IZEBTable> refTable = FOwner->Owner()->GetRefTable();
  FHasRefTable = refTable != nullptr;
  FRefs.Clear();
  FParser.reset();
  // The equals sign must be the very first character, because the caption is not trimmed before
  // this test; " =a" is plain text.
  if (FCaption.empty() || FCaption[0] != '=') {
    FIsPlainText = true;
    return;
  }
  FIsPlainText = false;
  const std::string body = base::Trim(std::string_view(FCaption).substr(1));
  // The first double bar splits: "=a || b" gives "a" and "b", and "=a||b||c" gives "a" and "b||c".
  const std::size_t bars = body.find("||");
  if (bars != std::string::npos) {
    FFirstExpr = base::Trim(std::string_view(body).substr(0, bars));
    FSecondExpr = base::Trim(std::string_view(body).substr(bars + 2));
  } else {
    FFirstExpr = body;
    FSecondExpr.clear();
  }
  const std::string message = base::Format("非法标题行表达式[%s]", {FCaption});
  // Checked ahead of the reference table, so "=" or "=||b" is an error even where nothing would be
  // compiled.
  if (FFirstExpr.empty()) RaiseSettingError(message);
  if (!refTable) return;
  try {
    FParser =
        TZEBGridRecordExprParser::Make(FFirstExpr, refTable, RegisteringResolver(refTable, FRefs));
  } catch (const base::Exception&) {
    FRefs.Clear();
    RaiseSettingError(message);
  }
}

// Grows and shrinks at the end, so cells that remain keep their captions and positions. A negative
// count empties the row.
void TZEBCaptionRow::SetCellCount(int count) {
  while (GetCount() < count) FCells.push_back(CreateCell());
  while (GetCount() > std::max(count, 0)) FCells.pop_back();
}

void TZEBCaptionRow::InsertCell(int index) {
  FCells.insert(FCells.begin() + InsertPosition(index, GetCount()), CreateCell());
}

// The index is not checked and must name an existing cell; TZEBColSettings::Delete has validated
// it against the columns, which have one cell each here.
void TZEBCaptionRow::DeleteCell(int index) {
  FCells.erase(FCells.begin() + index);
}

void TZEBCaptionRow::MoveCell(int from, int to) {
  MoveIn(FCells, from, to);
}

TZEBCaptionRow* TZEBCaptionRows::InsertRow(int index) {
  auto row = CreateRow();
  // Sized before it joins the list, so that later column changes find it with one cell per column.
  row->SetCellCount(FOwner->ColSettings().GetCount());
  index = InsertPosition(index, GetCount());
  FRows.insert(FRows.begin() + index, std::move(row));
  return FRows[index].get();
}

void TZEBCaptionRows::Clear() {
  while (!FRows.empty()) FRows.pop_back();
}

void TZEBCaptionRows::Delete(int index) {
  FRows.erase(FRows.begin() + index);
}

void TZEBCaptionRows::Prepare() {
  for (auto& row : FRows)
    for (int i = 0; i < row->GetCount(); ++i) row->GetCell(i)->Prepare();
}

TZEBCaptionRow* TZEBTitleRows::Add(int index) {
  return InsertRow(GetCount() == 0 || index == -1 ? GetCount() : index);
}

// Uses the captions as typed, expressions included. Captions "Sales", "sales", "Q1" give
// "Sales|Q1"; the comparison reaches only one row up, so "A", "B", "A" gives "A|B|A". An empty
// caption under a filled one still adds its bar.
std::string TZEBTitleRows::GetColumnCaption(int col) const {
  if (GetCount() == 0) return {};
  std::string result = GetItem(0)->GetCell(col)->GetCaption();
  std::string above = result;
  for (int r = 1; r < GetCount(); ++r) {
    const std::string& caption = GetItem(r)->GetCell(col)->GetCaption();
    if (!base::SameText(caption, above)) result += "|" + caption;
    above = caption;
  }
  return result;
}

TZEBCaptionRow* TZEBFilterRows::Add(int index) {
  if (GetCount() == 0) return InsertRow(0);
  // Keeps the last filter row last: with 3 rows, -1 becomes position 2 and the old last row moves
  // to 3.
  return InsertRow(index == -1 ? GetCount() - 1 : index);
}

// ---- field settings ---------------------------------------------------------------------------

TZEBTableSetting* TZEBFieldSetting::GetTableSetting() const {
  return FOwner->Owner();
}

TZEBGridSetting* TZEBFieldSetting::GetGridSetting() const {
  return GetTableSetting()->GetGridSetting();
}

// The fallback depends on the title rows at the time of the call, so without an own identity text
// the answer changes when a caption is edited or the column moves.
std::string TZEBFieldSetting::GetCellIdentity() const {
  if (!GetCellIdentityText().empty()) return GetCellIdentityText();
  return GetGridSetting()->TitleRows().GetColumnCaption(GetIndex());
}

// The base check runs only where the setting family asks for it; other families accept the setters
// in the run state.
void TZEBFieldSetting::CheckDesigning() const {
  if (GetGridSetting()->SettersNeedDesignState()) TZEBCustomFieldSetting::CheckDesigning();
}

std::unique_ptr<TZEBGridRecordExprParser> TZEBFieldSetting::CreateDisplayParser(
    const std::string& text, TZEBGridVarResolver resolver) {
  TZEBGridSetting* grid = GetGridSetting();
  // The callback looks up both indexes when it runs, so it reports the right cell after columns or
  // tables have moved. It holds raw pointers, so it must not run after this field setting or the
  // grid is gone.
  return grid->CreateRecordParser(text, GetTable(), std::move(resolver), [this, grid] {
    grid->FieldSettingChanged(GetTableIndex(), GetIndex());
  });
}

bool TZEBFieldSetting::IsDesigning() const {
  return GetGridSetting()->GetDesigning();
}

int TZEBFieldSetting::GetIndex() const {
  return FOwner->IndexOf(this);
}

int TZEBFieldSetting::GetTableIndex() const {
  return GetTableSetting()->GetIndex();
}

std::string TZEBFieldSetting::GetTableName() const {
  return GetTableSetting()->GetDisplayName();
}

std::shared_ptr<zeb::IZEBTable> TZEBFieldSetting::GetTable() const {
  return GetTableSetting()->GetTable();
}

// Unlike GetColumnCaption, this evaluates expression titles, skips empty texts and does not merge
// repeats: "A", "", "A" gives "A|A".
std::string TZEBFieldSetting::GetTitleName() const {
  const TZEBGridSetting* grid = GetGridSetting();
  const int col = GetIndex();
  std::string result;
  for (int r = 0; r < grid->TitleRows().GetCount(); ++r) {
    const TZEBCaptionCell* cell = grid->TitleRows().GetItem(r)->GetCell(col);
    std::string text;
    if (cell->IsPlainText()) {
      text = cell->GetCaption();
    } else {
      try {
        TZEBGridRecordExprParser* parser = cell->Parser();
        // A title expression prepared without a reference table has no parser. Throwing inside the
        // try block sends that case down the same path as a failed evaluation, so the
        // invalid-value label stands in for the title part.
        if (!parser) throw zeb::EZEBException("no compiled title", -1);
        // Evaluates again at the cell the parser last stood on, so asking for the title does not
        // shift its position.
        parser->Evaluate(parser->CurrentRow(), parser->CurrentCol());
        text = parser->GetResult()->GetAsString();
      } catch (const base::Exception&) {
        text = grid->GetInvalidValueLabel();
      }
    }
    text = base::Trim(text);
    if (text.empty()) continue;
    if (!result.empty()) result += "|";
    result += text;
  }
  return result;
}

std::string TZEBFieldSetting::GetColIdentity() const {
  const TZEBColSettings& columns = GetGridSetting()->ColSettings();
  const int col = GetIndex();
  // The column list can be the shorter one: TZEBColSettings::Delete erases the column before the
  // field items. With 3 columns cut to 2, the last field still has index 2 and gets an empty
  // identity instead of an exception from at().
  return col < columns.GetCount() ? columns.GetItem(col)->GetIdentity() : std::string();
}

bool TZEBFieldSetting::IsOnFixedCol() const {
  return GetIndex() < GetGridSetting()->GetFixedCols();
}

int TZEBFieldSettings::IndexOf(const TZEBFieldSetting* item) const {
  return IndexIn(FItems, item);
}

// Same growth rule as for caption cells: new items go to the end, surplus ones leave from the end,
// and a negative count empties the list.
void TZEBFieldSettings::SetCount(int count) {
  while (GetCount() < count) FItems.push_back(std::make_unique<TZEBFieldSetting>(this));
  while (GetCount() > std::max(count, 0)) FItems.pop_back();
}

void TZEBFieldSettings::Insert(int index) {
  FItems.insert(FItems.begin() + InsertPosition(index, GetCount()),
                std::make_unique<TZEBFieldSetting>(this));
}

void TZEBFieldSettings::Delete(int index) {
  FItems.erase(FItems.begin() + index);
}

void TZEBFieldSettings::Move(int from, int to) {
  MoveIn(FItems, from, to);
}

bool TZEBGridRules::IsDesigning() const {
  return FOwner->GetGridSetting()->GetDesigning();
}

std::shared_ptr<zeb::IZEBTable> TZEBGridRules::GetTable() const {
  return FOwner->GetTable();
}

int TZEBGridRules::GetTableIndex() const {
  return FOwner->GetIndex();
}

// Null when no view has been set, so callers must be ready for a missing schema.
std::shared_ptr<zeb::IZEBTableSchema> TZEBGridRules::GetSchema() const {
  return FOwner->GetTable() ? FOwner->GetTable()->Schema() : nullptr;
}

std::string TZEBGridRules::GetOwnerName() const {
  return FOwner->GetDisplayName();
}

void TZEBGridRules::CheckDesigning() const {
  if (FOwner->GetGridSetting()->SettersNeedDesignState()) TZEBCustomGridRules::CheckDesigning();
}

// The family's policy is asked first, and the base decides only when that policy does not already
// match everything.
bool TZEBGridRules::MatchInDesignState() const {
  if (FOwner->GetGridSetting()->RulesMatchInDesignState()) return true;
  return TZEBCustomGridRules::MatchInDesignState();
}

std::unique_ptr<TZEBGridRecordExprParser> TZEBGridRules::CreateRuleParser(
    const TZEBGridRule& rule, const std::string& text, std::shared_ptr<zeb::IZEBTable> table,
    TZEBGridVarResolver resolver) {
  TZEBGridSetting* grid = FOwner->GetGridSetting();
  std::function<void()> onChange;
  // Only display rules get a callback; for other rules an empty function is handed on, which an
  // override of CreateRecordParser must test before calling.
  if (rule.IsDisplayRule()) onChange = [grid] { grid->InvalidateClients(); };
  return grid->CreateRecordParser(text, std::move(table), std::move(resolver), std::move(onChange));
}

// ---- table settings -------------------------------------------------------------------------

TZEBTableSetting::TZEBTableSetting(TZEBTableSettings* owner)
    : FOwner(owner), FExtPropDefs(std::make_shared<zeb::TZEBExtPropDefs>()) {
  // The setting may be added after the columns, so its field list is brought to their number here;
  // from then on InsertColumn and DeleteColumn keep it so.
  FFieldSettings.SetCount(GetGridSetting()->ColSettings().GetCount());
}

TZEBTableSetting::~TZEBTableSetting() = default;

TZEBGridSetting* TZEBTableSetting::GetGridSetting() const {
  return FOwner->GetGridSetting();
}

int TZEBTableSetting::GetIndex() const {
  return FOwner->IndexOf(this);
}

// With database "db" and table "t" the name is "db.t"; without a database it is just "t".
std::string TZEBTableSetting::GetDisplayName() const {
  return FRefDatabaseName.empty() ? FRefTableName : FRefDatabaseName + "." + FRefTableName;
}

void TZEBTableSetting::SetRefTableName(std::string value) {
  if (!GetGridSetting()->GetDesigning()) RaiseDesignOnly();
  FRefTableName = std::move(value);
}

void TZEBTableSetting::SetView(std::shared_ptr<zeb::IZEBView> view) {
  FView = std::move(view);
  // The table is taken from the view once, here. If the view were to hand out another table later,
  // SetView would have to be called again.
  FTable = FView ? FView->Table() : nullptr;
}

TZEBExpandRowFieldSettings* TZEBTableSetting::AddExpandRow(
    std::vector<std::unique_ptr<TZEBExpandRowFieldSettings>>& rows,
    std::unique_ptr<TZEBExpandRowFieldSettings> row, int index) {
  // A row added late must still have one item per column, or the next column change would address
  // positions it does not have.
  row->SetCount(GetGridSetting()->ColSettings().GetCount());
  index = InsertPosition(index, static_cast<int>(rows.size()));
  rows.insert(rows.begin() + index, std::move(row));
  return rows[index].get();
}

TZEBExpandRowFieldSettings* TZEBTableSetting::AddHeaderRow(int index) {
  return AddExpandRow(FHeaderRows, std::make_unique<TZEBHeaderRowFieldSettings>(this), index);
}

TZEBExpandRowFieldSettings* TZEBTableSetting::AddTotalRow(int index) {
  return AddExpandRow(FTotalRows, std::make_unique<TZEBTotalRowFieldSettings>(this), index);
}

// Field settings, header rows and total rows take the same position, so index i stays one column
// in each of them. A new per-column list in this class has to be added here, in DeleteColumn and
// in MoveColumn.
void TZEBTableSetting::InsertColumn(int index) {
  FFieldSettings.Insert(index);
  for (auto& row : FHeaderRows) row->Insert(index);
  for (auto& row : FTotalRows) row->Insert(index);
}

void TZEBTableSetting::DeleteColumn(int index) {
  FFieldSettings.Delete(index);
  for (auto& row : FHeaderRows) row->Delete(index);
  for (auto& row : FTotalRows) row->Delete(index);
}

void TZEBTableSetting::MoveColumn(int from, int to) {
  FFieldSettings.Move(from, to);
  for (auto& row : FHeaderRows) row->Move(from, to);
  for (auto& row : FTotalRows) row->Move(from, to);
}

void TZEBTableSetting::Prepare() {
  // A table setting without a view is no error: its expressions stay uncompiled and the other
  // tables are still prepared.
  if (!FTable) return;
  for (int i = 0; i < FFieldSettings.GetCount(); ++i) FFieldSettings.GetItem(i)->Prepare();
  PrepareExpandRows();
  FRules.PrepareConditions();
}

// Does not test for a table itself; both callers, Prepare here and the grid's PrepareExpandRows,
// do so first.
void TZEBTableSetting::PrepareExpandRows() {
  for (auto& row : FHeaderRows) row->Prepare();
  for (auto& row : FTotalRows) row->Prepare();
}

int TZEBTableSettings::IndexOf(const TZEBTableSetting* item) const {
  return IndexIn(FItems, item);
}

TZEBTableSetting* TZEBTableSettings::Add(int index) {
  index = InsertPosition(index, GetCount());
  // The constructor sizes the field list from the grid's columns, so nothing has to be filled in
  // here. Positions of later table settings shift by one, and GetIndex follows because it searches
  // the list.
  FItems.insert(FItems.begin() + index, std::make_unique<TZEBTableSetting>(this));
  return FItems[index].get();
}

void TZEBTableSettings::Delete(int index) {
  FItems.erase(FItems.begin() + index);
}

void TZEBTableSettings::Clear() {
  FItems.clear();
}

void TZEBTableSettings::Prepare() {
  for (auto& item : FItems) item->Prepare();
}

// ---- the grid setting ------------------------------------------------------------------------

TZEBGridSetting::TZEBGridSetting() : FExtPropDefs(std::make_shared<zeb::TZEBExtPropDefs>()) {
  // A new setting starts with one title row. It has no cells yet, since there are no columns;
  // TZEBColSettings::Add gives it one for each column.
  FTitleRows.Add(-1);
}

TZEBGridSetting::~TZEBGridSetting() = default;

// The change callback is dropped in this base version, so FieldSettingChanged and
// InvalidateClients are not triggered through it; a family that needs the notices overrides this
// method.
std::unique_ptr<TZEBGridRecordExprParser> TZEBGridSetting::CreateRecordParser(
    const std::string& text, std::shared_ptr<zeb::IZEBTable> table, TZEBGridVarResolver resolver,
    std::function<void()>) {
  return TZEBGridRecordExprParser::Make(text, std::move(table), std::move(resolver));
}

std::unique_ptr<TZEBGridRecordExprParser> TZEBGridSetting::CreateExpandRowParser(
    const std::string& text, std::shared_ptr<zeb::IZEBTable> table, TZEBGridVarResolver resolver) {
  return TZEBGridRecordExprParser::Make<TZEBGridExpandRowExprParser>(text, std::move(table),
                                                                     std::move(resolver));
}

bool TZEBGridSetting::RewriteTotals(const TZEBTableSetting&, const std::string&,
                                    std::string&) const {
  return false;
}

void TZEBGridSetting::SetDesigning(bool value) {
  // Setting the current state again does nothing, so an unchanged setting is not compiled a second
  // time.
  if (value == FDesigning) return;
  if (value)
    Unprepare();
  else
    Prepare();
  // Assigned last: while Prepare runs, GetDesigning still answers true, and an exception skips
  // this line. The code run by Prepare must therefore not take the flag as a sign of the run
  // state.
  FDesigning = value;
}

// The steps run in a fixed order and the first exception ends them, so with a wrong column
// condition and a wrong title the column is the one reported.
void TZEBGridSetting::Prepare() {
  PrepareColumns();
  PrepareCaptionRows();
  FTableSettings.Prepare();
}

// Recompiles the header and total rows of the first table setting only, without touching columns,
// fields or rules. It does nothing when that setting is missing or has no table.
void TZEBGridSetting::PrepareExpandRows() {
  if (FTableSettings.GetCount() > 0 && FTableSettings.GetItem(0)->GetTable())
    FTableSettings.GetItem(0)->PrepareExpandRows();
}

// Empties the lists but keeps the name, colours and option flags. FixedCols falls as the fixed
// columns are deleted. Unlike a new setting, the result has no title row, so one must be added
// before captions can be set. Table settings go last and still take part in the column deletions.
void TZEBGridSetting::ClearSetting() {
  FTitleRows.Clear();
  FFilterRows.Clear();
  FColSettings.Clear();
  FTableSettings.Clear();
}

}  // namespace grids
