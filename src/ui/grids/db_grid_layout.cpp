/*
 * Compiles the visible conditions and expression captions of a database grid layout into parsers,
 * rewrites its totals, and writes and reads the layout as a sequential binary stream. When data
 * behind a visible condition changes, its parser calls back, the layout works out the column
 * positions of that group and hands them to the clients. Groups hold plain column pointers and
 * captions are found by cell address, so preparation must run again after columns or caption rows
 * are replaced. Saving and loading mirror each other value for value; columns precede the caption
 * rows and table settings, whose cells carry no count.
 */
#include "ui/grids/db_grid_layout.h"

#include <algorithm>

#include "base/format.h"
#include "base/reg_expr.h"
#include "base/str_utils.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "engine/xir.h"
#include "platform/model_stream.h"
#include "platform/zeb_classes.h"
#include "platform/zeb_utils.h"

namespace grids {

using namespace zeb::ZEBUtils;

namespace {

// The number of cells in a row is not written. The reader walks the cells its own new row has, so
// both sides must agree on that number or later values are read from the wrong place.
void SaveCaptionRows(base::TStream& s, const TZEBCaptionRows& rows) {
  WriteInteger(s, rows.GetCount());
  for (int r = 0; r < rows.GetCount(); ++r) {
    const TZEBCaptionRow* row = rows.GetItem(r);
    WriteInteger(s, row->GetRowHeight());
    for (int c = 0; c < row->GetCount(); ++c) {
      const TZEBCaptionCell* cell = row->GetCell(c);
      WriteShortString(s, cell->GetCaption());
      WriteInteger(s, cell->GetMergeID());
      cell->CellFormat().SaveToStream(s);
    }
  }
}

// Rows are appended in stored order, each after the rows already read.
void LoadCaptionRows(base::TStream& s, TZEBCaptionRows& rows) {
  rows.Clear();
  const std::int32_t count = ReadInteger(s);
  for (std::int32_t r = 0; r < count; ++r) {
    TZEBCaptionRow* row = rows.Add(rows.GetCount());
    row->SetRowHeight(ReadInteger(s));
    for (int c = 0; c < row->GetCount(); ++c) {
      TZEBCaptionCell* cell = row->GetCell(c);
      cell->SetCaption(ReadShortString(s));
      cell->SetMergeID(ReadInteger(s));
      cell->CellFormat().LoadFromStream(s);
    }
  }
}

// The merge ID precedes the text here, the reverse of a caption row, so one reader cannot serve
// both kinds.
void SaveExpandRow(base::TStream& s, const TZEBExpandRowFieldSettings& row) {
  WriteInteger(s, row.GetRowHeight());
  for (int c = 0; c < row.GetCount(); ++c) {
    TZEBExpandRowFieldSetting* cell = row.GetItem(c);
    WriteInteger(s, cell->GetMergeID());
    WriteShortString(s, cell->GetValue());
    cell->CellFormat().SaveToStream(s);
  }
}

void LoadExpandRow(base::TStream& s, TZEBExpandRowFieldSettings& row) {
  row.SetRowHeight(ReadInteger(s));
  for (int c = 0; c < row.GetCount(); ++c) {
    TZEBExpandRowFieldSetting* cell = row.GetItem(c);
    cell->SetMergeID(ReadInteger(s));
    cell->SetValue(ReadShortString(s));
    cell->CellFormat().LoadFromStream(s);
  }
}

// Field settings go out without a count, while header and total rows carry one. The reader
// therefore needs a table setting that already has as many field settings, but adds the rows
// itself.
void SaveTableSetting(base::TStream& s, TZEBTableSetting& t) {
  WriteShortString(s, t.GetRefTableName());
  WriteShortString(s, t.GetRefDatabaseName());
  WriteInteger(s, t.GetDefRowHeight());
  WriteBoolean(s, t.GetCustomDataSource());
  WriteShortString(s, t.GetMasterViewName());
  WriteShortString(s, t.GetSelfFieldName());
  WriteShortString(s, t.GetMasterFieldName());
  WriteShortString(s, t.GetPrimaryKeyFieldName());
  WriteShortString(s, t.GetParentKeyFieldName());
  WriteBoolean(s, t.GetIsTree());
  WriteBoolean(s, t.GetIsTreeWithMasterView());
  WriteInteger(s, t.GetTotalStyle());
  t.Rules().SaveToStream(s);
  for (int c = 0; c < t.FieldSettings().GetCount(); ++c)
    t.FieldSettings().GetItem(c)->SaveToStream(s);
  WriteInteger(s, t.GetHeaderRowCount());
  for (int r = 0; r < t.GetHeaderRowCount(); ++r) SaveExpandRow(s, *t.GetHeaderRow(r));
  WriteInteger(s, t.GetTotalRowCount());
  for (int r = 0; r < t.GetTotalRowCount(); ++r) SaveExpandRow(s, *t.GetTotalRow(r));
  zeb::TZEBExtPropDefsStreamBuilder::WriteToStream(s, t.ExtPropDefs());
}

void LoadTableSetting(base::TStream& s, TZEBTableSetting& t) {
  t.SetRefTableName(ReadShortString(s));
  t.SetRefDatabaseName(ReadShortString(s));
  t.SetDefRowHeight(ReadInteger(s));
  t.SetCustomDataSource(ReadBoolean(s));
  t.SetMasterViewName(ReadShortString(s));
  t.SetSelfFieldName(ReadShortString(s));
  t.SetMasterFieldName(ReadShortString(s));
  t.SetPrimaryKeyFieldName(ReadShortString(s));
  t.SetParentKeyFieldName(ReadShortString(s));
  t.SetIsTree(ReadBoolean(s));
  t.SetIsTreeWithMasterView(ReadBoolean(s));
  t.SetTotalStyle(static_cast<std::uint8_t>(ReadInteger(s)));
  t.Rules().LoadFromStream(s);
  for (int c = 0; c < t.FieldSettings().GetCount(); ++c)
    t.FieldSettings().GetItem(c)->LoadFromStream(s);
  const std::int32_t headers = ReadInteger(s);
  for (std::int32_t r = 0; r < headers; ++r) LoadExpandRow(s, *t.AddHeaderRow(-1));
  const std::int32_t totals = ReadInteger(s);
  for (std::int32_t r = 0; r < totals; ++r) LoadExpandRow(s, *t.AddTotalRow(-1));
  zeb::TZEBExtPropDefsStreamBuilder::ReadFromStream(s, t.ExtPropDefs());
}

}  // namespace

// Trims, drops one leading "=" and trims again: " = Qty > 1 " gives "Qty > 1", and "==x" keeps its
// second sign as "=x". Blanks or a lone "=" come back empty, which the callers here take as no
// condition.
std::string VisibleConditionBody(const std::string& text) {
  std::string body = base::Trim(text);
  if (!body.empty() && body[0] == '=') body = base::Trim(std::string_view(body).substr(1));
  return body;
}

TZEBDBGridLayout::~TZEBDBGridLayout() = default;

std::vector<IZEBDBGridLayoutClient*> TZEBDBGridLayout::Clients() const {
  return FClients ? FClients() : std::vector<IZEBDBGridLayoutClient*>{};
}

std::unique_ptr<TZEBGridRecordExprParser> TZEBDBGridLayout::CreateRecordParser(
    const std::string& text, std::shared_ptr<zeb::IZEBTable> table, TZEBGridVarResolver resolver,
    std::function<void()> onChange) {
  return TZEBDBGridSettingParser::MakeDB(FOwnerComponent, text, std::move(table),
                                         std::move(onChange), std::move(resolver));
}

// The finder captures this layout by plain pointer, so the layout must outlive a parser that uses
// it.
std::unique_ptr<TZEBGridRecordExprParser> TZEBDBGridLayout::CreateExpandRowParser(
    const std::string& text, std::shared_ptr<zeb::IZEBTable> table, TZEBGridVarResolver resolver) {
  // A total variable names its table setting by RefTableName; the parser's own table
  // answers when none does.
  auto finder = [this](const std::string& name) -> std::shared_ptr<zeb::IZEBTable> {
    // A bare field total such as GridTotalExpr_Amount_sum splits into an empty table name; null
    // here sends the parser to its own table instead of a setting whose RefTableName is empty.
    if (name.empty()) return nullptr;
    for (int i = 0; i < TableSettings().GetCount(); ++i)
      if (base::SameText(TableSettings().GetItem(i)->GetRefTableName(), name))
        return TableSettings().GetItem(i)->GetTable();
    return nullptr;
  };
  return TZEBDBGridSettingParser::MakeDB<TZEBDBGridSettingExpandRowParser>(
      FOwnerComponent, text, std::move(table), {}, std::move(resolver),
      [&finder](TZEBDBGridSettingExpandRowParser& parser) { parser.SetTableFinder(finder); });
}

void TZEBDBGridLayout::FieldSettingChanged(int tableIndex, int col) {
  for (IZEBDBGridLayoutClient* client : Clients()) client->RepaintColumn(tableIndex, col);
}

void TZEBDBGridLayout::InvalidateClients() {
  for (IZEBDBGridLayoutClient* client : Clients()) client->InvalidateGrid();
}

bool TZEBDBGridLayout::RewriteTotals(const TZEBTableSetting& table, const std::string& body,
                                     std::string& result) const {
  result = RewriteDBTotals(table, body);
  return true;
}

// Joins the root test and the view filter into one condition and substitutes it into the grid
// calls. The outcome is an engine aggregate or a GridTotalExpr name, which SplitTotalVariable
// takes apart again. Without a view the body comes back unchanged.
std::string RewriteDBTotals(const TZEBTableSetting& table, const std::string& body) {
  const std::shared_ptr<zeb::IZEBView>& view = table.GetView();
  if (!view) return body;
  std::shared_ptr<zeb::IZEBTable> viewTable = view->Table();
  std::string condition;
  // Style 0 limits totals to records whose parent key is null. The key named in the table setting
  // wins over the schema's; with neither, no such limit applies.
  if (table.GetTotalStyle() == 0) {
    std::string parentKey = table.GetParentKeyFieldName();
    if (parentKey.empty() && viewTable && viewTable->Schema() && viewTable->Schema()->ParentKey())
      parentKey = viewTable->Schema()->ParentKey()->Name();
    if (!parentKey.empty()) condition = base::Format("IsNull(%s)", {parentKey});
  }
  // With filter "Qty > 0 or Free" and key ParentID this gives "(Qty > 0 or Free) and
  // IsNull(ParentID)"; without the brackets the root test could bind to Free alone.
  const std::string& filter = view->Filter();
  if (!filter.empty())
    condition = condition.empty() ? filter : base::Format("(%s) and %s", {filter, condition});
  // The engine form puts the condition between square brackets, so a condition that itself
  // contains "[" would nest them. Such a condition, or more than one table setting, selects the
  // variable form.
  const bool asVariables = table.GetGridSetting()->TableSettings().GetCount() > 1 ||
                           condition.find('[') != std::string::npos;
  // Matching ignores letter case, so Grid.Sum(Amount) is rewritten too, and $1 keeps the function
  // name as typed.
  auto replace = [](const std::string& text, const char* pattern, const std::string& with) {
    base::TRegExpr expr(pattern);
    expr.SetModifierI(true);
    return expr.Replace(text, with);
  };
  const std::string tableName = viewTable ? viewTable->Name() : std::string();
  constexpr const char* kPlain = R"(grid.(sum|count|max|min|average)\(([_a-zA-Z\d]+)\))";
  constexpr const char* kPath = R"(grid.(sum|count|max|min|average)\(([._a-zA-Z\d]+)\))";
  constexpr const char* kDistinctPlain = R"(grid.(distinct)\(([_a-zA-Z\d]+)\))";
  constexpr const char* kDistinctPath = R"(grid.(distinct)\(([._a-zA-Z\d]+)\))";
  std::string result = body;
  if (asVariables) {
    // grid.sum(Ship_Qty) becomes GridTotalExpr_Ship_Qty_sum. The first and last underscores are
    // the separators when the name is split again, so underscores inside the field do no harm. The
    // condition is not part of the name.
    result = replace(result, kPath, "GridTotalExpr_$2_$1");
    result = replace(result, kDistinctPath, "GridTotalExpr_$2_$1");
    return result;
  }
  // The plain pattern must run before the path pattern, which also matches names without a dot and
  // would leave out the table name. With table Orders and condition Qty > 0, grid.sum(Amount)
  // turns into sum(Orders.Amount[Qty > 0]); its "grid." prefix is then gone, so the next pass does
  // not match it again.
  result = replace(result, kPlain, base::Format("$1(%s.$2[%s])", {tableName, condition}));
  result = replace(result, kPath, base::Format("$1($2[%s])", {condition}));
  // Distinct needs the same order of passes and adds a second argument: grid.distinct(City) on
  // Orders without a condition gives distinct(Orders.City[], False).
  result =
      replace(result, kDistinctPlain, base::Format("$1(%s.$2[%s], False)", {tableName, condition}));
  result = replace(result, kDistinctPath, base::Format("$1($2[%s], False)", {condition}));
  return result;
}

std::unique_ptr<TZEBDBGridSettingParser> TZEBDBGridLayout::CreateDBParser(
    const std::string& body, std::shared_ptr<zeb::IZEBTable> table,
    std::function<void()> onChange) {
  return TZEBDBGridSettingParser::MakeDB(FOwnerComponent, body, std::move(table),
                                         std::move(onChange));
}

// ---- visibility groups ------------------------------------------------------------------------

void TZEBDBGridLayout::PrepareColumns() {
  // The check reads the stored Visible flags and comes before the old groups are dropped, so the
  // previous groups are still in place when it throws.
  const TZEBColSettings& columns = ColSettings();
  bool anyShown = false;
  for (int i = 0; i < columns.GetCount(); ++i)
    if (!columns.GetItem(i)->IsFixed() && columns.GetItem(i)->IsVisible()) anyShown = true;
  if (!anyShown) throw EZEBColSettingException("没有可显示的非固定列");
  UnprepareColumns();
  for (int i = 0; i < columns.GetCount(); ++i) {
    TZEBColSetting* column = columns.GetItem(i);
    const std::string body = VisibleConditionBody(column->GetVisibleCondition());
    // A column without a condition joins no group, and EvaluateVisible leaves its Visible flag as
    // it is.
    if (body.empty()) continue;
    // The reduced texts are compared, so "=ShowCost" and " showcost " land in one group with one
    // parser, compiled from the spelling of the first column met.
    auto found = std::find_if(FGroups.rbegin(), FGroups.rend(),
                              [&](const auto& group) { return base::SameText(group->Text, body); });
    if (found != FGroups.rend()) {
      (*found)->Columns.push_back(column);
      continue;
    }
    auto group = std::make_unique<TVisibleGroup>();
    group->Text = body;
    TVisibleGroup* raw = group.get();
    // The callback finds the group by address, not by a fixed index. If the first compilation
    // reports a change, the group is not yet in FGroups; the search then finds nothing and no
    // client is told.
    group->Condition = CreateDBParser(body, nullptr, [this, raw] {
      for (std::size_t g = 0; g < FGroups.size(); ++g)
        if (FGroups[g].get() == raw) RefreshVisibleGroup(static_cast<int>(g));
    });
    group->Columns.push_back(column);
    FGroups.push_back(std::move(group));
  }
}

void TZEBDBGridLayout::PrepareCaptionRows() {
  FCaptions.clear();
  for (int r = 0; r < TitleRows().GetCount(); ++r) {
    TZEBCaptionRow* row = TitleRows().GetItem(r);
    for (int c = 0; c < row->GetCount(); ++c) {
      const std::string& caption = row->GetCell(c)->GetCaption();
      // The "=" must be the very first character: unlike a visible condition, " =Total" with a
      // leading blank stays plain text.
      if (caption.empty() || caption[0] != '=') continue;
      auto repaint = [this, r, c] {
        for (IZEBDBGridLayoutClient* client : Clients()) client->RepaintTitleCell(r, c);
      };
      FCaptions.push_back({row->GetCell(c), CreateDBParser(base::Trim(caption.substr(1)),
                                                           TitleRows().GetRefTable(), repaint)});
    }
  }
  for (int r = 0; r < FilterRows().GetCount(); ++r) {
    TZEBCaptionRow* row = FilterRows().GetItem(r);
    for (int c = 0; c < row->GetCount(); ++c) {
      const std::string& caption = row->GetCell(c)->GetCaption();
      if (caption.empty() || caption[0] != '=') continue;
      // Filter captions get neither a table nor a callback, so a later recompilation renews the
      // parser without asking the clients to repaint.
      FCaptions.push_back(
          {row->GetCell(c), CreateDBParser(base::Trim(caption.substr(1)), nullptr, {})});
    }
  }
}

// The parser stays owned by FCaptions, so the returned pointer is good until the next
// PrepareCaptionRows or Unprepare.
TZEBDBGridSettingParser* TZEBDBGridLayout::GetCaptionParser(const TZEBCaptionCell* cell) const {
  for (const TCaptionExpr& expr : FCaptions)
    if (expr.Cell == cell) return expr.Parser.get();
  return nullptr;
}

// The group parsers go too, so pointers from GetVisibleGroupCondition must be dropped; compiled
// captions are left alone.
void TZEBDBGridLayout::UnprepareColumns() {
  FGroups.clear();
}

// Positions are looked up at call time, so they follow columns that moved after grouping. A group
// index out of range throws std::out_of_range.
std::vector<int> TZEBDBGridLayout::GetVisibleGroupColumns(int group) const {
  std::vector<int> result;
  // Columns deleted since the groups were built are skipped, never reached.
  for (const TZEBColSetting* column : FGroups.at(group)->Columns) {
    const int index = ColSettings().IndexOf(column);
    if (index >= 0) result.push_back(index);
  }
  return result;
}

int TZEBDBGridLayout::GetVisibleGroupOf(const TZEBColSetting* column) const {
  for (std::size_t g = 0; g < FGroups.size(); ++g)
    if (std::find(FGroups[g]->Columns.begin(), FGroups[g]->Columns.end(), column) !=
        FGroups[g]->Columns.end())
      return static_cast<int>(g);
  return -1;
}

TZEBDBGridSettingParser* TZEBDBGridLayout::GetVisibleGroupCondition(int group) const {
  return FGroups.at(group)->Condition.get();
}

void TZEBDBGridLayout::RefreshVisibleGroup(int group) {
  const std::vector<int> columns = GetVisibleGroupColumns(group);
  for (IZEBDBGridLayoutClient* client : Clients()) client->RefreshColumnsVisible(columns);
}

// In the design state the current text is compiled anew on each call. In the run state the shared
// group parser is used, so a condition edited after PrepareColumns takes effect after the next
// grouping. Either way the column is shown while the parser is not ready or when it yields no
// result.
void TZEBDBGridLayout::EvaluateVisible(TZEBColSetting& column, int col) {
  const std::string body = VisibleConditionBody(column.GetVisibleCondition());
  if (body.empty()) return;
  auto decide = [&](TZEBDBGridSettingParser& parser, int evalCol) {
    parser.Evaluate(-1, evalCol);
    std::shared_ptr<zeb::IXIRData> result = parser.GetResult();
    column.SetVisible(!result || GridConditionValue(*result));
  };
  if (GetDesigning()) {
    std::unique_ptr<TZEBDBGridSettingParser> parser = CreateDBParser(body, nullptr, {});
    if (parser->IsReady())
      decide(*parser, -1);
    else
      column.SetVisible(true);
    return;
  }
  const int group = GetVisibleGroupOf(&column);
  if (group < 0) return;
  TZEBDBGridSettingParser& parser = *FGroups[group]->Condition;
  if (parser.IsReady())
    decide(parser, col);
  else
    column.SetVisible(true);
}

// ---- stream form --------------------------------------------------------------------------------

void TZEBDBGridLayout::SaveToStream(base::TStream& s) const {
  // SaveTableSetting takes a mutable reference, which the cast supplies; it only reads the
  // setting.
  auto& self = const_cast<TZEBDBGridLayout&>(*this);
  // Values follow one another with no tag or version written here. A new value, or another width
  // for an old one, needs the same change at the same place in LoadFromStream, and shifts what
  // follows in streams already saved.
  WriteShortString(s, GetDescription());
  WriteShortString(s, GetIdentity());
  WriteString(s, GetRemark());
  WriteGridOptionFlags(s, *this, *this);
  WriteWord(s, GetFixedCols());
  WriteWord(s, GetFixedEditRows());
  WriteWord(s, GetFixedEditCols());
  WriteByte(s, GetLeftMargin());
  WriteByte(s, GetRightMargin());
  WriteByte(s, GetTopMargin());
  WriteByte(s, GetBottomMargin());
  WriteByte(s, GetGridLineWidth());
  WriteInteger(s, static_cast<std::int32_t>(GetGridLineColor()));
  WriteInteger(s, static_cast<std::int32_t>(GetGridColor()));
  WriteInteger(s, static_cast<std::int32_t>(GetBoundLineColor()));
  WriteShortString(s, GetInvalidValueLabel());
  WriteBoolean(s, GetDesigning());
  zeb::TZEBExtPropDefsStreamBuilder::WriteToStream(s, ExtPropDefs());
  WriteBoolean(s, GetAllowSort());
  WriteShortString(s, GetSortFieldNames());
  WriteInteger(s, GetAscImageIndex());
  WriteInteger(s, GetDescImageIndex());
  WriteBoolean(s, GetTotalRowAtFooter());

  const TZEBColSettings& columns = ColSettings();
  WriteInteger(s, columns.GetCount());
  for (int i = 0; i < columns.GetCount(); ++i) {
    const TZEBColSetting* c = columns.GetItem(i);
    WriteInteger(s, c->GetDisplayWidth());
    WriteBoolean(s, c->IsVisible());
    WriteShortString(s, c->GetVisibleCondition());
    WriteInteger(s, static_cast<std::int32_t>(c->GetAutoWrapType()));
    WriteShortString(s, c->GetIdentity());
    WriteInteger(s, c->GetWidth());
    WriteShortString(s, c->GetExtData());
    zeb::TZEBExtPropDefsStreamBuilder::WriteToStream(s, c->ExtPropDefs());
  }
  SaveCaptionRows(s, TitleRows());
  SaveCaptionRows(s, FilterRows());
  WriteInteger(s, TableSettings().GetCount());
  for (int i = 0; i < TableSettings().GetCount(); ++i)
    SaveTableSetting(s, *self.TableSettings().GetItem(i));
}

void TZEBDBGridLayout::LoadFromStream(base::TStream& s) {
  // Replaces the columns and lists but does not itself rebuild groups or compiled captions, so
  // PrepareColumns and PrepareCaptionRows have to follow before conditions and captions are used.
  ColSettings().Clear();
  SetDescription(ReadShortString(s));
  SetIdentity(ReadShortString(s));
  SetRemark(ReadString(s));
  ReadGridOptionFlags(s, *this, *this);
  SetFixedCols(ReadWord(s));
  SetFixedEditRows(ReadWord(s));
  SetFixedEditCols(ReadWord(s));
  SetLeftMargin(ReadByte(s));
  SetRightMargin(ReadByte(s));
  SetTopMargin(ReadByte(s));
  SetBottomMargin(ReadByte(s));
  SetGridLineWidth(ReadByte(s));
  SetGridLineColor(static_cast<TZEBColor>(ReadInteger(s)));
  SetGridColor(static_cast<TZEBColor>(ReadInteger(s)));
  SetBoundLineColor(static_cast<TZEBColor>(ReadInteger(s)));
  SetInvalidValueLabel(ReadShortString(s));
  // The design flag is stored as read once the lists are in: their design-only setters
  // must accept what the stream holds.
  const bool designing = ReadBoolean(s);
  StoreDesigning(true);
  zeb::TZEBExtPropDefsStreamBuilder::ReadFromStream(s, ExtPropDefs());
  SetAllowSort(ReadBoolean(s));
  SetSortFieldNames(ReadShortString(s));
  SetAscImageIndex(ReadInteger(s));
  SetDescImageIndex(ReadInteger(s));
  SetTotalRowAtFooter(ReadBoolean(s));

  TZEBColSettings& columns = ColSettings();
  columns.Clear();
  const std::int32_t columnCount = ReadInteger(s);
  for (std::int32_t i = 0; i < columnCount; ++i) {
    TZEBColSetting* c = columns.Add(-1);
    c->SetDisplayWidth(ReadInteger(s));
    c->SetVisible(ReadBoolean(s));
    c->SetVisibleCondition(ReadShortString(s));
    // Keeps the low byte of the stored integer, so 0x102 would be read as 2.
    c->SetAutoWrapType(static_cast<TZEBCellSuitType>(ReadInteger(s) & 0xFF));
    c->SetIdentity(ReadShortString(s));
    c->SetWidth(ReadInteger(s));
    c->SetExtData(ReadShortString(s));
    zeb::TZEBExtPropDefsStreamBuilder::ReadFromStream(s, c->ExtPropDefs());
  }
  LoadCaptionRows(s, TitleRows());
  LoadCaptionRows(s, FilterRows());
  TableSettings().Clear();
  const std::int32_t tableCount = ReadInteger(s);
  for (std::int32_t i = 0; i < tableCount; ++i) LoadTableSetting(s, *TableSettings().Add(-1));
  StoreDesigning(designing);
}

}  // namespace grids

namespace grids {

// One differing property is enough for false: font size 10 with the rest at default already makes
// the format count as changed. The font name is compared without regard to letter case.
bool DBCellFormatIsDefault(const TZEBCellFormat& f, std::int32_t horzAlignment) {
  return base::SameText(f.GetFontName(), "宋体") && f.GetFontSize() == 9 && f.GetForeColor() == 0 &&
         f.GetBackColor() == kZEBClWindow && f.GetFontStyle() == 0 && f.GetLeftLineWidth() == 0 &&
         f.GetTopLineWidth() == 0 && f.GetRightLineWidth() == 0 && f.GetBottomLineWidth() == 0 &&
         f.GetDiagonalWidth() == 0 && f.GetAntiDiagonalWidth() == 0 &&
         f.GetHorzAlignment() == horzAlignment && f.GetVertAlignment() == 0 &&
         f.GetFormatStr().empty() && !f.GetNullIsZero();
}

}  // namespace grids
