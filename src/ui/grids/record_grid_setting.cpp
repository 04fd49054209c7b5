// Record-grid setting stream (integers little-endian; short strings one length byte and the
// bytes, long strings an int32 length and the bytes; texts in GBK):
//   #   field                                                   form
//   1   Name                                                    short string
//   2   Identity                                                short string
//   3   Remark                                                  long string
//   4   options ShowAsTree .. Allow3DStyle (19)                 one byte each
//   5   AllowCopyPaste                                          one byte
//   6   HideEditOnExit, BorderStyle, UseBlendColor,
//       CellFillEditField                                       one byte each
//   7   RowCount                                                int32 (applied by SetRowCount)
//   8   ColCount                                                int32 (applied by SetColCount)
//   9   FixedRows, FixedCols, FixedEditRows, FixedEditCols      uint16 each
//   10  Left, Right, Top, Bottom margins                        one byte each
//   11  IgnoreInvalidCell, AllowLabelSelection                  one byte each
//   12  InvalidValueLabel                                       short string
//   13  GridLineWidth                                           one byte
//   14  GridLineColor, GridColor, BoundLineColor                int32 each
//   15  row heights, column widths, minimum widths, column
//       styles, column identities                               five short strings (texts)
//   16  record settings: int32 count, then per setting RefDatabaseName short, RefTableName
//       short, the rule-list stream (grid_rules.cpp)
//   17  every cell in matrix order: the field-setting stream (field_setting.cpp), then
//       VisibleCondition long, DataSourceID int32, IsPasswordChar byte
//   18  ExtPropDefs: int32 count and the definitions

#include "ui/grids/record_grid_setting.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <set>

#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/record.h"
#include "engine/table.h"
#include "platform/log_engine.h"
#include "platform/model_stream.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_utils.h"

namespace grids {

using namespace zeb::ZEBUtils;

namespace {

// Given to each row and column that InsertRow and InsertCol create; a new setting therefore starts
// with five rows of 18 and four columns of 80.
constexpr std::int32_t kDefRowHeight = 18;
constexpr std::int32_t kDefColWidth = 80;
// Far more cells than any property sheet holds; a larger matrix in a stream is damage.
constexpr std::int64_t kMaxCells = 1 << 20;
// An identity must not contain this text, or it would be read back as two.
constexpr std::string_view kIdentitySeparator = "*##*";

// Writes the form SplitInts reads: 18, 18 and 20 become "18;18;20", and an empty list gives an
// empty text.
std::string JoinInts(const std::vector<std::int32_t>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ';';
    text += std::to_string(values[i]);
  }
  return text;
}

// Sets values from a ";"-separated text, at most one per entry.
void SplitInts(std::string_view text, std::vector<std::int32_t>& values,
               std::vector<std::int32_t>* also = nullptr) {
  std::size_t index = 0;
  std::size_t start = 0;
  // The size of values is fixed by the matrix: surplus numbers are ignored, and entries the text
  // does not reach keep what they had. The bound includes text.size() so that an empty text or a
  // trailing separator ends in the blank-piece branch.
  while (start <= text.size() && index < values.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string piece = base::Trim(text.substr(start, end - start));
    start = end + 1;
    // A blank piece uses up no entry, so "80;;90" sets entries 0 and 1.
    if (piece.empty()) {
      if (end == text.size()) break;
      continue;
    }
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // The whole piece must be a number that fits 32 bits; "80px" stops at the "p" and is refused.
    // Numbers before the bad piece have already been stored by then.
    if (error != std::errc() || stop != piece.data() + piece.size())
      throw zeb::EZEBException(base::Format("非法整数列表[%s]", {std::string(text)}), -1);
    values[index] = value;
    // The second list must be at least as long as values; column widths and current widths qualify
    // because they grow and shrink together.
    if (also) (*also)[index] = value;
    ++index;
  }
}

}  // namespace

// ---- record settings ------------------------------------------------------------------------

bool TZEBRecordGridRules::IsDesigning() const {
  // Climbs from the rules to their record setting, on to its list and then to the grid setting,
  // which holds the one designing flag for all of them.
  return FOwner->Owner()->GetGridSetting()->GetDesigning();
}

std::shared_ptr<zeb::IZEBTable> TZEBRecordGridRules::GetTable() const {
  return FOwner->GetTable();
}

std::shared_ptr<zeb::IZEBTableSchema> TZEBRecordGridRules::GetSchema() const {
  return FOwner->GetSchema();
}

std::string TZEBRecordGridRules::GetOwnerName() const {
  return FOwner->GetDisplayName();
}

// Null until a bind has given this setting a record; GetSchema passes that null on.
std::shared_ptr<zeb::IZEBTable> TZEBRecordSetting::GetTable() const {
  return FRecord ? FRecord->Table() : nullptr;
}

std::shared_ptr<zeb::IZEBTableSchema> TZEBRecordSetting::GetSchema() const {
  std::shared_ptr<zeb::IZEBTable> table = GetTable();
  return table ? table->Schema() : nullptr;
}

// A database "db" and a table "t" give "db.t"; without a database name the table name stands
// alone.
std::string TZEBRecordSetting::GetDisplayName() const {
  return FRefDatabaseName.empty() ? FRefTableName : FRefDatabaseName + "." + FRefTableName;
}

// An index outside the list appends. Items are held through unique pointers, so a returned pointer
// stays valid when later insertions shift the list.
TZEBRecordSetting* TZEBRecordSettings::Add(int index) {
  if (index < 0 || index > GetCount()) index = GetCount();
  FItems.insert(FItems.begin() + index, std::make_unique<TZEBRecordSetting>(this));
  return FItems[index].get();
}

// The index must lie within the list; it is not checked here.
void TZEBRecordSettings::Delete(int index) {
  FItems.erase(FItems.begin() + index);
}

void TZEBRecordSettings::LoadFromStream(base::TStream& stream) {
  Clear();
  const std::int32_t count = ReadInteger(stream);
  // Each setting takes at least the two length bytes of its names, so a count above the stream's
  // size cannot be right and is refused before anything is created.
  if (count < 0 || count > stream.Size())
    throw zeb::EZEBException(base::Format("记录设置数量[%d]非法", {count}), -1);
  for (std::int32_t i = 0; i < count; ++i) {
    TZEBRecordSetting* item = Add();
    item->SetRefDatabaseName(ReadShortString(stream));
    item->SetRefTableName(ReadShortString(stream));
    item->Rules().LoadFromStream(stream);
  }
}

// Writes the same order LoadFromStream reads: the count, then both names and the rules of each
// setting.
void TZEBRecordSettings::SaveToStream(base::TStream& stream) const {
  WriteInteger(stream, GetCount());
  for (const auto& item : FItems) {
    WriteShortString(stream, item->GetRefDatabaseName());
    WriteShortString(stream, item->GetRefTableName());
    item->Rules().SaveToStream(stream);
  }
}

// ---- cells ----------------------------------------------------------------------------------

TZEBRecordGridSetting* TZEBRecordFieldSetting::GetGridSetting() const {
  return FOwner->GetGridSetting();
}

bool TZEBRecordFieldSetting::IsDesigning() const {
  return GetGridSetting()->GetDesigning();
}

// The position is searched for, not stored, so that it stays right when rows or columns are
// inserted, deleted or moved. GetCol and GetRow each pay for that search.
int TZEBRecordFieldSetting::GetIndex() const {
  return FOwner->IndexOf(this);
}

int TZEBRecordFieldSetting::GetTableIndex() const {
  const int rows = GetGridSetting()->GetRowCount();
  return rows > 0 ? GetIndex() / rows : 0;
}

// Cells lie row after row: in a matrix of four columns, index 6 is column 2 of row 1. The lower
// bound of 1 avoids a division by zero when there are no columns.
int TZEBRecordFieldSetting::GetCol() const {
  return GetIndex() % std::max(GetGridSetting()->GetColCount(), 1);
}

int TZEBRecordFieldSetting::GetRow() const {
  return GetIndex() / std::max(GetGridSetting()->GetColCount(), 1);
}

// The data source id is an index into the record settings. An id outside the list means a cell
// without a record, and GetRecord, GetTableName and GetTable then answer empty.
TZEBRecordSetting* TZEBRecordFieldSetting::GetRecordSetting() const {
  const TZEBRecordSettings& settings = GetGridSetting()->RecordSettings();
  if (FDataSourceID < 0 || FDataSourceID >= settings.GetCount()) return nullptr;
  return settings.GetItem(FDataSourceID);
}

std::shared_ptr<zeb::IZEBRecord> TZEBRecordFieldSetting::GetRecord() const {
  TZEBRecordSetting* setting = GetRecordSetting();
  return setting ? setting->GetRecord() : nullptr;
}

std::string TZEBRecordFieldSetting::GetTableName() const {
  TZEBRecordSetting* setting = GetRecordSetting();
  return setting ? setting->GetDisplayName() : std::string();
}

std::shared_ptr<zeb::IZEBTable> TZEBRecordFieldSetting::GetTable() const {
  std::shared_ptr<zeb::IZEBRecord> record = GetRecord();
  return record ? record->Table() : nullptr;
}

std::string TZEBRecordFieldSetting::GetColIdentity() const {
  const TZEBRecordGridSetting* grid = GetGridSetting();
  const int col = GetCol();
  return col < grid->GetColCount() ? grid->GetColIdentity(col) : std::string();
}

namespace {

// "表[%s]的显示条件[%s]不能计算（%s），该行照常显示"
constexpr char kMsgConditionFailed[] = "表[%s]的显示条件[%s]不能计算（%s），该行照常显示";
// Stands in for an exception text when the evaluation runs through but yields an invalid value.
constexpr char kMsgConditionNoValue[] = "结果无法确定";

// Shared by all record grids of the process. Lock guards both the notice and the set of condition
// texts already told.
struct TConditionNotices {
  std::mutex Lock;
  TConditionNotice Notice;
  std::set<std::string> Told;
};

TConditionNotices& ConditionNotices() {
  static TConditionNotices notices;
  return notices;
}

// Once per condition text: the same sheet is bound again for every element shown.
void TellConditionFailure(const std::string& condition, const std::string& message) {
  TConditionNotices& notices = ConditionNotices();
  TConditionNotice notice;
  {
    // The lock ends with this block, before the notice is called: a notice that itself calls
    // SetConditionNotice would otherwise wait for a mutex its own thread holds.
    std::lock_guard<std::mutex> hold(notices.Lock);
    if (!notices.Told.insert(condition).second) return;
    notice = notices.Notice;
  }
  // Without a notice the message goes to the log as a warning.
  if (notice)
    notice(message);
  else
    zeb::Log4DEngineUtils::GetLogEngine()->GetLogger("VPQ")->Warn(message, nullptr);
}

}  // namespace

// Failure comes back empty when the condition could be computed and otherwise holds the reason. A
// caller has to look at it to tell a condition that holds from one that failed, as both return
// true.
bool VisibleConditionShows(const zeb::IZEBRecord& record, const std::string& body,
                           std::string& failure) {
  failure.clear();
  try {
    std::shared_ptr<zeb::IXIRData> result = record.Evaluate(body);
    if (!result || !result->GetIsInvalid()) return result && GridConditionValue(*result);
    failure = kMsgConditionNoValue;
  } catch (const base::Exception& e) {
    failure = e.Message();
  }
  // A condition that cannot be computed shows its cell: hiding it would take a property out
  // of sight without a word.
  return true;
}

// An empty notice sends later messages back to the log. Conditions told before the change are not
// told again to the new notice.
void SetConditionNotice(TConditionNotice notice) {
  TConditionNotices& notices = ConditionNotices();
  std::lock_guard<std::mutex> hold(notices.Lock);
  notices.Notice = std::move(notice);
}

// Decides whether the cell is shown. The base preparation comes first; its failure hides the cell
// when the grid ignores invalid cells and is thrown on otherwise. A cell that passed is then
// subject to its visibility condition, which can still hide it.
void TZEBRecordFieldSetting::Prepare() {
  try {
    TZEBCustomFieldSetting::Prepare();
    FVisible = true;
  } catch (const base::Exception&) {
    FVisible = false;
    if (!GetGridSetting()->GetIgnoreInvalidCell()) throw;
  }
  if (!FVisible || FVisibleCondition.empty()) return;
  std::string body = FVisibleCondition;
  // Drops one leading "=", so "=A > 1" is evaluated as "A > 1". A text with nothing after the sign
  // counts as no condition and leaves the cell visible.
  if (body[0] == '=') body.erase(0, 1);
  body = base::Trim(body);
  if (body.empty()) return;
  std::shared_ptr<zeb::IZEBRecord> record = GetRecord();
  // A condition without a record has nothing to be evaluated against, and the cell is hidden. No
  // failure is reported for it.
  if (!record) {
    FVisible = false;
    return;
  }
  std::string failure;
  FVisible = VisibleConditionShows(*record, body, failure);
  if (failure.empty()) return;
  const auto table = record->Table();
  TellConditionFailure(FVisibleCondition,
                       base::Format(kMsgConditionFailed, {table ? table->Name() : std::string(),
                                                          FVisibleCondition, failure}));
}

// The three values follow the base part without any marker, so their order and forms must stay
// matched with SaveToStream.
void TZEBRecordFieldSetting::LoadFromStream(base::TStream& stream) {
  TZEBCustomFieldSetting::LoadFromStream(stream);
  FVisibleCondition = ReadString(stream);
  FDataSourceID = ReadInteger(stream);
  FIsPasswordChar = ReadBoolean(stream);
}

void TZEBRecordFieldSetting::SaveToStream(base::TStream& stream) const {
  TZEBCustomFieldSetting::SaveToStream(stream);
  WriteString(stream, FVisibleCondition);
  WriteInteger(stream, FDataSourceID);
  WriteBoolean(stream, FIsPasswordChar);
}

// Compares addresses, not contents; a cell that is not in the list gives -1.
int TZEBRecordFieldSettings::IndexOf(const TZEBRecordFieldSetting* item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return static_cast<int>(i);
  return -1;
}

// Cells are held through unique pointers like the record settings, so the matrix can shift them
// about without invalidating a pointer to a cell.
TZEBRecordFieldSetting* TZEBRecordFieldSettings::Add(int index) {
  if (index < 0 || index > GetCount()) index = GetCount();
  FItems.insert(FItems.begin() + index, std::make_unique<TZEBRecordFieldSetting>(this));
  return FItems[index].get();
}

void TZEBRecordFieldSettings::Delete(int index) {
  FItems.erase(FItems.begin() + index);
}

// The target counts in the list after the removal: moving 0 to 2 in a, b, c, d first leaves b, c,
// d and then gives b, c, a, d.
void TZEBRecordFieldSettings::Move(int from, int to) {
  auto item = std::move(FItems.at(from));
  FItems.erase(FItems.begin() + from);
  FItems.insert(FItems.begin() + to, std::move(item));
}

void TZEBRecordFieldSettings::Prepare() {
  for (auto& item : FItems) item->Prepare();
}

// The stream holds no cell count. The matrix must already have its final size, because exactly as
// many cells are read as the list contains.
void TZEBRecordFieldSettings::LoadFromStream(base::TStream& stream) {
  for (auto& item : FItems) item->LoadFromStream(stream);
}

void TZEBRecordFieldSettings::SaveToStream(base::TStream& stream) const {
  for (const auto& item : FItems) item->SaveToStream(stream);
}

// ---- the setting ------------------------------------------------------------------------------

TZEBRecordGridSetting::TZEBRecordGridSetting()
    : FExtPropDefs(std::make_shared<zeb::TZEBExtPropDefs>()) {
  // With no rows yet, the four columns create no cells; each of the five rows then adds four,
  // which makes twenty.
  SetColCount(4);
  SetRowCount(5);
  // One record setting is there from the start, so a fresh setting can be bound to a single
  // record.
  FRecordSettings.Add();
}

TZEBRecordGridSetting::~TZEBRecordGridSetting() = default;

// Grows and shrinks at the bottom, so the remaining rows keep their cells and heights. A negative
// count is taken as 0.
void TZEBRecordGridSetting::SetRowCount(int count) {
  count = std::max(count, 0);
  while (FRowCount < count) InsertRow(-1);
  while (FRowCount > count) DeleteRow(FRowCount - 1);
}

void TZEBRecordGridSetting::SetColCount(int count) {
  count = std::max(count, 0);
  while (FColCount < count) InsertCol(-1);
  while (FColCount > count) DeleteCol(FColCount - 1);
}

// The caller must keep col and row in range: with four columns, column 4 of row 0 would address
// the first cell of row 1.
TZEBRecordFieldSetting* TZEBRecordGridSetting::GetCellSetting(int col, int row) const {
  return FFieldSettings.GetItem(col + row * FColCount);
}

void TZEBRecordGridSetting::InsertCol(int index) {
  if (index < 0 || index > FColCount) index = FColCount;
  // Goes from the last row up, so that an insertion does not shift the places still to be filled.
  // For two rows of three columns and index 1 the new cells go in at 4 and then at 1. FColCount
  // must keep its old value until the loop is done.
  for (int r = FRowCount - 1; r >= 0; --r) FFieldSettings.Add(r * FColCount + index);
  ++FColCount;
  FCurrentWidths.insert(FCurrentWidths.begin() + index, kDefColWidth);
  FColWidths.insert(FColWidths.begin() + index, kDefColWidth);
  // Minus one stands for no minimum of its own; the grid's FitColumns then takes the design width
  // as the minimum.
  FMinColWidths.insert(FMinColWidths.begin() + index, -1);
  FColStyles.push_back(0);
  FColIdentitys.emplace_back();
  FActualColWidths.push_back(0);
}

void TZEBRecordGridSetting::DeleteCol(int index) {
  if (index < 0 || index >= FColCount) return;
  // From the last row up for the same reason as in InsertCol: the indexes of the rows above stay
  // valid.
  for (int r = FRowCount - 1; r >= 0; --r) FFieldSettings.Delete(r * FColCount + index);
  --FColCount;
  FCurrentWidths.erase(FCurrentWidths.begin() + index);
  FColWidths.erase(FColWidths.begin() + index);
  FMinColWidths.erase(FMinColWidths.begin() + index);
  FColStyles.pop_back();
  FColIdentitys.pop_back();
  FActualColWidths.pop_back();
  // Deleting one of the fixed columns makes the fixed area one column smaller, so that the next
  // ordinary column does not slip into it.
  if (index < GetFixedCols()) SetFixedCols(static_cast<std::uint16_t>(GetFixedCols() - 1));
}

void TZEBRecordGridSetting::MoveCol(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= FColCount || to >= FColCount) return;
  for (int r = 0; r < FRowCount; ++r) FFieldSettings.Move(r * FColCount + from, r * FColCount + to);
  std::swap(FCurrentWidths[from], FCurrentWidths[to]);
  std::swap(FColWidths[from], FColWidths[to]);
  std::swap(FMinColWidths[from], FMinColWidths[to]);
}

void TZEBRecordGridSetting::InsertRow(int index) {
  if (index < 0 || index > FRowCount) index = FRowCount;
  // Inserting at the same index pushes the cells just added to the right, and after FColCount
  // rounds they form one whole row in front of the old one.
  for (int c = 0; c < FColCount; ++c) FFieldSettings.Add(index * FColCount);
  ++FRowCount;
  FRowHeights.insert(FRowHeights.begin() + index, kDefRowHeight);
}

void TZEBRecordGridSetting::DeleteRow(int index) {
  if (index < 0 || index >= FRowCount) return;
  // The cells behind the deleted one move up, so the same index meets the next cell of the row
  // each time.
  for (int c = 0; c < FColCount; ++c) FFieldSettings.Delete(index * FColCount);
  --FRowCount;
  FRowHeights.erase(FRowHeights.begin() + index);
  if (index < GetFixedRows()) SetFixedRows(static_cast<std::uint16_t>(GetFixedRows() - 1));
}

// Reports 0 for a row in which no cell is visible, while the stored height is left alone. The
// height returns when a cell is shown again, and saving writes the stored one.
std::int32_t TZEBRecordGridSetting::GetRowHeight(int row) const {
  for (int c = 0; c < FColCount; ++c)
    if (GetCellSetting(c, row)->GetVisible()) return FRowHeights.at(row);
  return 0;
}

// A negative height is ignored; 0 is accepted and kept.
void TZEBRecordGridSetting::SetRowHeight(int row, std::int32_t height) {
  if (height >= 0) FRowHeights.at(row) = height;
}

void TZEBRecordGridSetting::SetColWidth(int col, std::int32_t width) {
  // FColWidths is what gets saved, and Prepare resets the current widths from it. Both are set
  // here so that they agree until the next preparation.
  FColWidths.at(col) = width;
  FCurrentWidths.at(col) = width;
}

std::string TZEBRecordGridSetting::GetRowHeightsText() const {
  return JoinInts(FRowHeights);
}
void TZEBRecordGridSetting::SetRowHeightsText(std::string_view text) {
  SplitInts(text, FRowHeights);
}
std::string TZEBRecordGridSetting::GetColWidthsText() const {
  return JoinInts(FColWidths);
}
void TZEBRecordGridSetting::SetColWidthsText(std::string_view text) {
  SplitInts(text, FColWidths, &FCurrentWidths);
}
std::string TZEBRecordGridSetting::GetMinColWidthsText() const {
  return JoinInts(FMinColWidths);
}
void TZEBRecordGridSetting::SetMinColWidthsText(std::string_view text) {
  if (base::Trim(text).empty()) return;
  SplitInts(text, FMinColWidths);
}
std::string TZEBRecordGridSetting::GetColStylesText() const {
  return JoinInts(FColStyles);
}
void TZEBRecordGridSetting::SetColStylesText(std::string_view text) {
  SplitInts(text, FColStyles);
  // Keeps the low seven bits, so that each style lies between 0 and 127; a stored 130 becomes 2.
  for (std::int32_t& style : FColStyles) style &= 0x7F;
}

std::string TZEBRecordGridSetting::GetColIdentitysText() const {
  std::string text;
  for (std::size_t i = 0; i < FColIdentitys.size(); ++i) {
    if (i > 0) text += kIdentitySeparator;
    text += FColIdentitys[i];
  }
  return text;
}

void TZEBRecordGridSetting::SetColIdentitysText(std::string_view text) {
  std::size_t start = 0;
  // Goes by position, unlike SplitInts: an empty identity between two separators is stored as
  // empty and uses up its column. Columns the text does not reach keep their identity, and surplus
  // parts are ignored.
  for (std::size_t col = 0; col < FColIdentitys.size(); ++col) {
    const std::size_t end = text.find(kIdentitySeparator, start);
    FColIdentitys[col] = std::string(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + kIdentitySeparator.size();
  }
}

// Leaving design mode computes the visible flags, labels and merge groups of all cells; entering
// it clears them. Setting the value it already has does nothing, so a new preparation needs a
// switch on and off again.
void TZEBRecordGridSetting::SetDesigning(bool value) {
  if (value == FDesigning) return;
  for (int i = 0; i < FFieldSettings.GetCount(); ++i) {
    TZEBRecordFieldSetting* cell = FFieldSettings.GetItem(i);
    cell->SetMergeGroup(0);
    cell->SetVisible(true);
    cell->SetIsLabel(false);
  }
  if (!value) {
    try {
      Prepare();
      Merge();
    } catch (...) {
      // A preparation that fails halfway leaves some cells hidden or merged. They are put back to
      // their design state, and as FDesigning is not yet changed, the setting simply remains in
      // design mode.
      for (int i = 0; i < FFieldSettings.GetCount(); ++i) {
        FFieldSettings.GetItem(i)->SetMergeGroup(0);
        FFieldSettings.GetItem(i)->SetVisible(true);
        FFieldSettings.GetItem(i)->SetIsLabel(false);
      }
      throw;
    }
  }
  FDesigning = value;
}

// Needs the records to be set already, since a cell with a visibility condition but no record ends
// up hidden.
void TZEBRecordGridSetting::Prepare() {
  for (int i = 0; i < FRecordSettings.GetCount(); ++i) FRecordSettings.GetItem(i)->PrepareRules();
  FFieldSettings.Prepare();
  FStyledCols.clear();
  for (int c = 0; c < FColCount; ++c)
    if (FColStyles[c] != 0) FStyledCols.push_back(c);
  // Drops the current widths of an earlier use and starts again from the saved ones.
  FCurrentWidths = FColWidths;
  FActualColWidths.resize(FColCount);
}

// Starts from the merge ids of the design, then lets each hidden cell join its left neighbour, so
// that no empty gap is left in a row that still shows something. It relies on the visible flags
// set by Prepare.
void TZEBRecordGridSetting::Merge() {
  for (int i = 0; i < FFieldSettings.GetCount(); ++i)
    FFieldSettings.GetItem(i)->SetMergeGroup(FFieldSettings.GetItem(i)->GetMergeID());
  for (int r = 0; r < FRowCount; ++r) {
    // A row without a visible cell has height 0 and needs no merging.
    if (GetRowHeight(r) == 0) continue;
    for (int c = 0; c < FColCount; ++c) {
      TZEBRecordFieldSetting* cell = GetCellSetting(c, r);
      if (cell->GetVisible()) continue;
      if (c == 0 && FColCount == 1) continue;
      // Column 0 has no left neighbour and uses column 1, which is why a single column was passed
      // over above.
      TZEBRecordFieldSetting* neighbour = GetCellSetting(c > 0 ? c - 1 : 1, r);
      // Lets a run of hidden cells end up in one group: if cells 1 and 2 are hidden, cell 1 opens
      // a group with cell 0, and cell 2 finds that group on cell 1.
      if (neighbour->GetMergeGroup() != 0) {
        cell->SetMergeGroup(neighbour->GetMergeGroup());
        continue;
      }
      std::int32_t group = 0;
      // The new number is one above the highest in use anywhere in the matrix, so it cannot join
      // cells of an unrelated group.
      for (int i = 0; i < FFieldSettings.GetCount(); ++i)
        group = std::max(group, FFieldSettings.GetItem(i)->GetMergeGroup());
      group = std::max(group + 1, 1);
      cell->SetMergeGroup(group);
      neighbour->SetMergeGroup(group);
    }
  }
}

// Copies by way of the stream, so whatever is not saved there, such as bound records, visible
// flags and merge groups, is not taken over. The position must go back to the start before
// loading, as writing leaves it at the end.
void TZEBRecordGridSetting::Assign(const TZEBRecordGridSetting& source) {
  if (&source == this) return;
  base::TMemoryStream stream;
  source.SaveToStream(stream);
  stream.Seek(0, base::TSeekOrigin::Begin);
  LoadFromStream(stream);
}

// The stream has no field names or tags. A change in the order or form of a value must be made in
// LoadFromStream too.
void TZEBRecordGridSetting::SaveToStream(base::TStream& stream) const {
  WriteShortString(stream, GetName());
  WriteShortString(stream, GetIdentity());
  WriteString(stream, GetRemark());
  WriteGridOptionFlags(stream, *this, *this);
  WriteInteger(stream, FRowCount);
  WriteInteger(stream, FColCount);
  WriteWord(stream, GetFixedRows());
  WriteWord(stream, GetFixedCols());
  WriteWord(stream, GetFixedEditRows());
  WriteWord(stream, GetFixedEditCols());
  WriteByte(stream, GetLeftMargin());
  WriteByte(stream, GetRightMargin());
  WriteByte(stream, GetTopMargin());
  WriteByte(stream, GetBottomMargin());
  WriteBoolean(stream, GetIgnoreInvalidCell());
  WriteBoolean(stream, GetAllowLabelSelection());
  WriteShortString(stream, GetInvalidValueLabel());
  WriteByte(stream, GetGridLineWidth());
  WriteInteger(stream, static_cast<std::int32_t>(GetGridLineColor()));
  WriteInteger(stream, static_cast<std::int32_t>(GetGridColor()));
  WriteInteger(stream, static_cast<std::int32_t>(GetBoundLineColor()));
  WriteShortString(stream, GetRowHeightsText());
  WriteShortString(stream, GetColWidthsText());
  WriteShortString(stream, GetMinColWidthsText());
  WriteShortString(stream, GetColStylesText());
  WriteShortString(stream, GetColIdentitysText());
  FRecordSettings.SaveToStream(stream);
  FFieldSettings.SaveToStream(stream);
  zeb::TZEBExtPropDefsStreamBuilder::WriteToStream(stream, *FExtPropDefs);
}

void TZEBRecordGridSetting::LoadFromStream(base::TStream& stream) {
  SetName(ReadShortString(stream));
  SetIdentity(ReadShortString(stream));
  SetRemark(ReadString(stream));
  ReadGridOptionFlags(stream, *this, *this);
  const std::int32_t rows = ReadInteger(stream);
  const std::int32_t cols = ReadInteger(stream);
  // The product is taken in 64 bits because it can exceed 32: 65536 rows by 65536 columns would
  // wrap round to 0 and pass the test.
  if (rows < 0 || cols < 0 || static_cast<std::int64_t>(rows) * cols > kMaxCells)
    throw zeb::EZEBException(base::Format("单元格矩阵[%d×%d]非法", {rows, cols}), -1);
  // The matrix gets its size before the texts and cells are read. The texts fill entries that
  // already exist, and the cell list reads one cell for each it holds, so a wrong size here would
  // shift everything after it.
  SetRowCount(rows);
  SetColCount(cols);
  SetFixedRows(ReadWord(stream));
  SetFixedCols(ReadWord(stream));
  SetFixedEditRows(ReadWord(stream));
  SetFixedEditCols(ReadWord(stream));
  SetLeftMargin(ReadByte(stream));
  SetRightMargin(ReadByte(stream));
  SetTopMargin(ReadByte(stream));
  SetBottomMargin(ReadByte(stream));
  SetIgnoreInvalidCell(ReadBoolean(stream));
  SetAllowLabelSelection(ReadBoolean(stream));
  SetInvalidValueLabel(ReadShortString(stream));
  SetGridLineWidth(ReadByte(stream));
  SetGridLineColor(static_cast<TZEBColor>(ReadInteger(stream)));
  SetGridColor(static_cast<TZEBColor>(ReadInteger(stream)));
  SetBoundLineColor(static_cast<TZEBColor>(ReadInteger(stream)));
  SetRowHeightsText(ReadShortString(stream));
  SetColWidthsText(ReadShortString(stream));
  SetMinColWidthsText(ReadShortString(stream));
  SetColStylesText(ReadShortString(stream));
  SetColIdentitysText(ReadShortString(stream));
  // Replaces the record settings with new ones, which have no record until the next bind.
  FRecordSettings.LoadFromStream(stream);
  FFieldSettings.LoadFromStream(stream);
  zeb::TZEBExtPropDefsStreamBuilder::ReadFromStream(stream, *FExtPropDefs);
}

}  // namespace grids
