/*
 * Builds the flat row list of a grid from the rows of its data source, and the expression texts
 * its total rows evaluate. Bind drives the build: it activates both sides, pairs table settings
 * with view nodes by index, and takes one record node per platform row. If a band has header or
 * total rows, these are merged in at the positions the platform reports and the parents are linked
 * anew. Record nodes are pooled between builds, so the row list holds bare pointers into the pool
 * and into the list of expand nodes. The row briefs and the list of built expressions are working
 * data of one build.
 */
#include "ui/grids/db_grid_rows.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/data_components.h"
#include "platform/zeb_exception.h"
#include "ui/grids/db_grid_parsers.h"
#include "ui/grids/db_grid_setting.h"

namespace grids {

const char* const kMsgBandCountDiffers = "DataSource和GridSetting带区个数不同";

// ---- row nodes ------------------------------------------------------------------------------

void TZEBGridRowNodes::MoveRowsToSpare(bool keepRecords) {
  // FRecordsTaken splits the pool: nodes below it are in use, those from it on are spare. Keeping
  // the records lets a rebuild over the same rows skip reassigning them, but DropSpareRecords must
  // then run afterwards to release those not taken back.
  if (!keepRecords) {
    for (std::size_t i = 0; i < FRecordsTaken; ++i) FRecordNodes[i]->Record.reset();
  }
  FRecordsTaken = 0;
  FRows.clear();
  FExpandNodes.clear();
}

// Starts at the first spare node, so rows in use keep their records.
void TZEBGridRowNodes::DropSpareRecords() {
  for (std::size_t i = FRecordsTaken; i < FRecordNodes.size(); ++i) FRecordNodes[i]->Record.reset();
}

TZEBGridRecordRowNode* TZEBGridRowNodes::AcquireRecordNode(const zeb::TZEBRowNode& source) {
  // The pool grows only when no spare node is left. Nodes are held by pointer, so growth does not
  // move them and the pointers in FRows stay valid.
  if (FRecordsTaken == FRecordNodes.size())
    FRecordNodes.push_back(std::make_unique<TZEBGridRecordRowNode>(this));
  TZEBGridRecordRowNode* node = FRecordNodes[FRecordsTaken++].get();
  node->ViewNode = source.ViewNode;
  // A node reused for the same record skips the assignment and its reference counting.
  if (node->Record != source.Record) node->Record = source.Record;
  node->Level = source.Level;
  node->TreeLevel = source.TreeLevel;
  // A pooled node may carry state from an earlier build, so its display state is reset too. Index
  // is not set here: it is known only after the expand rows are merged, and Bind or
  // LinkByTreeLevel assigns it.
  node->Expanded = true;
  node->Shown = true;
  node->ParentIndex = source.ParentIndex;
  node->HasNextSibling = source.HasNextSibling;
  // Keeps the platform's row number, which differs from Index once header or total rows stand
  // above this row.
  node->DataSourceRowIndex = source.Index;
  node->RowHeight = -1;
  FRows.push_back(node);
  return node;
}

// isTotal must match the real type of record, because the casts below are unchecked. Ownership
// passes through release() straight into the new pointer.
std::unique_ptr<TZEBGridRowNode> TZEBGridRowNodes::MakeExpandRow(
    TZEBGridRowNodes* owner, zeb::TZEBViewNode* viewNode,
    std::unique_ptr<TZEBExpandRowRecord> record, bool isTotal, int level, int treeLevel,
    int expandRowIndex) {
  std::unique_ptr<TZEBGridRowNode> node;
  if (isTotal) {
    node = std::make_unique<TZEBGridTotalRowNode>(
        owner,
        std::unique_ptr<TZEBTotalRowRecord>(static_cast<TZEBTotalRowRecord*>(record.release())));
  } else {
    node = std::make_unique<TZEBGridHeaderRowNode>(
        owner,
        std::unique_ptr<TZEBHeaderRowRecord>(static_cast<TZEBHeaderRowRecord*>(record.release())));
  }
  node->ViewNode = viewNode;
  node->Level = level;
  node->TreeLevel = treeLevel;
  // Stored in one byte, so a band's row numbers must stay within 0 to 255.
  node->ExpandRowIndex = static_cast<std::uint8_t>(expandRowIndex);
  return node;
}

namespace {

// Compares positions alone, so rows of one position count as equal and keep their order in the
// stable sort.
bool ExpandRowPlacedFirst(const TZEBGridRowNodes::TPlacedRow& a,
                          const TZEBGridRowNodes::TPlacedRow& b) {
  return a.Position < b.Position;
}

}  // namespace

void TZEBGridRowNodes::PlaceExpandRows(std::vector<TPlacedRow>& rows) {
  if (rows.empty()) return;
  // Positions are row counts taken as the platform listed its rows, so they come sorted;
  // a stable sort keeps the rows of one position in their order should they not.
  if (!std::is_sorted(rows.begin(), rows.end(), ExpandRowPlacedFirst))
    std::stable_sort(rows.begin(), rows.end(), ExpandRowPlacedFirst);
  std::vector<TZEBGridRowNode*>& merged = FRowsScratch;
  merged.clear();
  merged.reserve(FRows.size() + rows.size());
  FExpandNodes.reserve(FExpandNodes.size() + rows.size());
  std::size_t next = 0;
  // Merges the two lists in one pass; a position counts the record rows that stand before the
  // expand row. With records R0 R1 R2 and expand rows A, B, C at 0, 2 and 3 the result is A R0 R1
  // B R2 C. The loop runs one step past the last record to place the rows that close the list.
  for (std::size_t record = 0; record <= FRows.size(); ++record) {
    while (next < rows.size() &&
           (record == FRows.size() || rows[next].Position <= static_cast<int>(record))) {
      // The bare pointer is taken before the move on the next line empties Node.
      merged.push_back(rows[next].Node.get());
      FExpandNodes.push_back(std::move(rows[next++].Node));
    }
    if (record < FRows.size()) merged.push_back(FRows[record]);
  }
  // The swap leaves the old buffer in FRowsScratch, whose capacity serves the next merge.
  FRows.swap(merged);
  merged.clear();
  rows.clear();
}

void TZEBGridRowNodes::LinkByTreeLevel(int end) {
  // One pass with the chain of rows still open above the current one (tree levels rising
  // upwards): a row closes every open row at its own level or deeper.
  struct TOpen {
    TZEBGridRowNode* Row;
    bool Linked;  // a top row, or a row with a parent
    TZEBGridRowNode* LastChild;
  };
  // For tree levels 0, 1, 2, 1, 0 the parents become -1, 0, 1, 0, -1. The fourth row closes the
  // third and the second, finds the first open, and marks the second as having a next sibling.
  std::vector<TOpen> open;
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    TZEBGridRowNode* node = FRows[static_cast<std::size_t>(i)];
    node->Index = i;
    node->ParentIndex = -1;
    node->HasNextSibling = false;
    // Rows from end on get their Index but neither a parent nor a sibling flag, and they do not
    // enter the chain.
    if (i >= end) continue;
    const int level = node->TreeLevel;
    while (!open.empty() && open.back().Row->TreeLevel >= level) open.pop_back();
    bool linked = level == 0;
    // The parent must stand exactly one level up and be linked itself. After a jump from level 0
    // to 2 the row gets no parent, and neither do the rows below it at level 3.
    if (!open.empty() && open.back().Linked && open.back().Row->TreeLevel == level - 1) {
      TOpen& parent = open.back();
      node->ParentIndex = parent.Row->Index;
      if (parent.LastChild) parent.LastChild->HasNextSibling = true;
      parent.LastChild = node;
      linked = true;
    }
    open.push_back({node, linked, nullptr});
  }
}

// ---- grid data source -----------------------------------------------------------------------

TZEBGridDataSource::TZEBGridDataSource() = default;
TZEBGridDataSource::~TZEBGridDataSource() = default;

zeb::TZEBViewNodes* TZEBGridDataSource::GetViewNodes() const {
  return FDataSource ? &FDataSource->GetViewNodes() : nullptr;
}

// Settings and view nodes are paired by index alone. Nil without a setting or a node, or when the
// index has no table setting.
TZEBTableSetting* TZEBGridDataSource::TableSettingOf(const zeb::TZEBViewNode* viewNode) const {
  if (!FSetting || !viewNode) return nullptr;
  const int index = viewNode->GetIndex();
  auto& tables = FSetting->Layout().TableSettings();
  return index >= 0 && index < tables.GetCount() ? tables.GetItem(index) : nullptr;
}

void TZEBGridDataSource::Bind(zeb::TZEBDBDataSource* dataSource, TZEBDBGridSetting* setting) {
  FRowNodes.Recycle();
  // However the build ends, spare rows it did not take back hold no record alive.
  struct TDropSpareRecords {
    TZEBGridRowNodes& Rows;
    ~TDropSpareRecords() { Rows.DropSpareRecords(); }
  } dropSpareRecords{FRowNodes};
  FDataSource = dataSource;
  FSetting = setting;
  // Cleared before the early returns below, so a grid left unbound or inactive does not keep the
  // former source's rows.
  FRowNodes.SetSource(nullptr);
  if (!FSetting) return;
  if (FDataSource) FDataSource->SetActive(true);
  FSetting->SetActive(true);
  TZEBDBGridLayout& layout = FSetting->Layout();
  if (!FDataSource || !FDataSource->Active()) {
    layout.SetDesigning(false);
    return;
  }
  const zeb::TZEBRowNodes& source = FDataSource->GetRowNodes();
  FRowNodes.SetSource(&source);
  // The pairing by index needs equal counts, and SyncTableSettings reads the table settings by
  // view index without a check of its own. The throw comes before a row is taken, so the row list
  // stays empty.
  if (layout.TableSettings().GetCount() != FDataSource->GetViewNodes().GetCount())
    throw zeb::EZEBException(kMsgBandCountDiffers, -1);
  SyncTableSettings();

  FRowNodes.Recycle();
  bool expandRows = false;
  bool totalRows = false;
  for (int i = 0; i < layout.TableSettings().GetCount(); ++i) {
    TZEBTableSetting* table = layout.TableSettings().GetItem(i);
    // Total rows also count as expand rows, while the briefs are gathered for total rows alone,
    // since header rows need no conditions.
    expandRows = expandRows || table->HasHeaderRows() || table->HasTotalRows();
    totalRows = totalRows || table->HasTotalRows();
  }
  const int count = source.GetCount();
  FRowNodes.Reserve(static_cast<std::size_t>(count));
  FBriefs.Clear();
  if (totalRows) FBriefs.Rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const zeb::TZEBRowNode& row = *source.GetItem(i);
    FRowNodes.AcquireRecordNode(row);
    // Briefs must be added in row order, because Add works out each row's Above from the rows
    // before it.
    if (totalRows) FBriefs.Add(row);
  }
  if (expandRows) {
    // The merge shifts row indices, so the parent indices copied from the platform no longer fit.
    // Linking has to follow it.
    InsertExpandRows();
    // Briefs hold bare table and record pointers, so they are dropped once the expressions are
    // built.
    FBriefs.Clear();
    // The closing total rows of the first band belong to no top row.
    FRowNodes.LinkByTreeLevel(std::max(0, FRowNodes.GetCount() - GetFirstTableTotalRowCount()));
  } else {
    // The platform's own parents and sibling flags hold: one row per platform row.
    for (int i = 0; i < FRowNodes.GetCount(); ++i) FRowNodes.GetItem(i)->Index = i;
  }
}

// Needs as many table settings as view nodes, which Bind has checked.
void TZEBGridDataSource::SyncTableSettings() {
  TZEBDBGridLayout& layout = FSetting->Layout();
  zeb::TZEBViewNodes& views = FDataSource->GetViewNodes();
  for (int i = 0; i < views.GetCount(); ++i) {
    zeb::TZEBViewNode* node = views.GetItem(i);
    TZEBTableSetting* table = layout.TableSettings().GetItem(i);
    // The first band that differs switches designing on, which makes this test true for the bands
    // after it, so they are written too. When nothing differs, no setter of a table setting runs.
    const bool differs = layout.GetDesigning() || table->GetView() != node->View ||
                         table->GetSelfFieldName() != node->ForeignKeyFieldName ||
                         table->GetMasterFieldName() != node->MasterPrimaryKeyFieldName ||
                         table->GetPrimaryKeyFieldName() != node->PrimaryKeyFieldName ||
                         table->GetParentKeyFieldName() != node->ParentKeyFieldName;
    if (!differs) continue;
    layout.SetDesigning(true);
    table->SetView(node->View);
    table->SetSelfFieldName(node->ForeignKeyFieldName);
    table->SetMasterFieldName(node->MasterPrimaryKeyFieldName);
    table->SetPrimaryKeyFieldName(node->PrimaryKeyFieldName);
    table->SetParentKeyFieldName(node->ParentKeyFieldName);
  }
  layout.SetDesigning(false);
}

// Gives cells of one position that use the same variable a single string, so its condition, which
// may list many IDs, is built once. The backward search stops at the first entry of another group.
std::shared_ptr<const std::string> TZEBGridDataSource::SharedTotalExpression(
    const std::string& name, const zeb::TZEBRowNodeAssocInfo* group) {
  // A position's rows are made together, so its expressions are the last ones built.
  for (auto built = FBuiltTotals.rbegin(); built != FBuiltTotals.rend() && built->Group == group;
       ++built) {
    if (base::SameText(built->Name, name)) return built->Expression;
  }
  std::string text = TotalExpression(name, group->ViewNode, group, &FBriefs);
  auto expression = text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text));
  // A nil result is remembered as well, so a name that is no total variable is not worked out
  // again for this position.
  FBuiltTotals.push_back({group, name, expression});
  return expression;
}

void TZEBGridDataSource::InsertExpandRows() {
  FBuiltTotals.clear();
  TZEBDBGridLayout& layout = FSetting->Layout();
  const int columns = layout.ColSettings().GetCount();
  zeb::TZEBDataSource& source = FDataSource->DataSource();
  const int infos = source.GetAssocInfoCount();
  // The header and total rows of one position, in their setting's order.
  auto makeRows = [&](zeb::TZEBRowNodeAssocInfo* info, auto&& place) {
    // A view node without a table setting gets no header or total rows.
    TZEBTableSetting* table = TableSettingOf(info->ViewNode);
    if (!table) return;
    const bool isTotal = !info->IsHeader();
    const int count = isTotal ? table->GetTotalRowCount() : table->GetHeaderRowCount();
    for (int r = 0; r < count; ++r) {
      TZEBExpandRowFieldSettings* row = isTotal ? table->GetTotalRow(r) : table->GetHeaderRow(r);
      std::vector<std::string> texts;
      texts.reserve(static_cast<std::size_t>(columns));
      // The record gets one text per grid column; columns beyond the cells of the setting row get
      // an empty text.
      for (int c = 0; c < columns; ++c)
        texts.push_back(c < row->GetCount() ? row->GetItem(c)->GetValue() : std::string());
      std::unique_ptr<TZEBExpandRowRecord> record;
      if (isTotal)
        record = std::make_unique<TZEBTotalRowRecord>(texts);
      else
        record = std::make_unique<TZEBHeaderRowRecord>(texts);
      auto node = TZEBGridRowNodes::MakeExpandRow(&FRowNodes, info->ViewNode, std::move(record),
                                                  isTotal, info->Level, info->TreeLevel, r);
      node->Shown = row->GetNumbered();
      if (isTotal) {
        auto* total = static_cast<TZEBGridTotalRowNode*>(node.get());
        for (int c = 0; c < row->GetCount(); ++c) {
          // The total variables are the names the cell's compiled value registered.
          auto* parser = dynamic_cast<TZEBDBGridSettingParser*>(row->GetItem(c)->Parser());
          // A cell with no parser, or one of another kind, has no registered names and adds no
          // macros.
          if (!parser) continue;
          for (int v = 0; v < parser->GetRefCount(); ++v) {
            const std::string& name = parser->GetRefName(v);
            auto expression = SharedTotalExpression(name, info);
            // Registered names may also be plain references; these give nil and are skipped. The
            // macro keeps the column, the name and a share of the expression.
            if (expression) total->Macros.push_back({c, name, std::move(expression)});
          }
        }
      }
      place(std::move(node));
    }
  };
  std::vector<TZEBGridRowNodes::TPlacedRow> placed;
  for (int a = 0; a < infos; ++a) {
    zeb::TZEBRowNodeAssocInfo* info = source.GetAssocInfo(a);
    makeRows(info, [&](std::unique_ptr<TZEBGridRowNode> node) {
      // RowIndex counts platform rows, which are also the record rows at this point, so it serves
      // as the merge position unchanged.
      placed.push_back({info->RowIndex, std::move(node)});
    });
  }
  FRowNodes.PlaceExpandRows(placed);
  // The entries point to the platform's group infos and are not needed after the build. The macros
  // hold their own shares of the expressions.
  FBuiltTotals.clear();
}

// The alias is the RefTableName of a table setting, compared without regard to case; the first
// match wins. Both counts bound the loop, so it also works when they differ.
zeb::TZEBViewNode* TZEBGridDataSource::GetViewNodeOfAlias(const std::string& alias) const {
  zeb::TZEBViewNodes* views = GetViewNodes();
  if (!views || !FSetting) return nullptr;
  auto& tables = FSetting->Layout().TableSettings();
  for (int i = 0; i < tables.GetCount() && i < views->GetCount(); ++i) {
    if (base::SameText(tables.GetItem(i)->GetRefTableName(), alias)) return views->GetItem(i);
  }
  return nullptr;
}

// An unknown alias is returned as it came, so a variable may name a table directly.
std::string TZEBGridDataSource::GetTableNameOfAlias(const std::string& alias) const {
  zeb::TZEBViewNode* node = GetViewNodeOfAlias(alias);
  return node && node->Table ? node->Table->Name() : alias;
}

int TZEBGridDataSource::GetFirstTableTotalRowCount() const {
  if (!FSetting) return 0;
  auto& tables = FSetting->Layout().TableSettings();
  return tables.GetCount() > 0 ? tables.GetItem(0)->GetTotalRowCount() : 0;
}

void TZEBGridDataSource::TRowBriefs::Add(const zeb::TZEBRowNode& row) {
  const zeb::IZEBTable* table = row.Record && row.ViewNode ? row.ViewNode->Table.get() : nullptr;
  // Open holds the chain of rows the new one may stand under. For levels 0, 1, 2, 1 the Above
  // values become -1, 0, 1, 0: the last row closes the two before it. A row enters and leaves the
  // chain at most once, so the whole build stays linear.
  while (!Open.empty() && Rows[static_cast<std::size_t>(Open.back())].Level >= row.Level)
    Open.pop_back();
  const int above = Open.empty() ? -1 : Open.back();
  Open.push_back(static_cast<int>(Rows.size()));
  Rows.push_back({table, row.Record.get(), row.Level, row.TreeLevel, above});
}

// Passes no briefs, so the platform's rows are read afresh at each call.
std::string TZEBGridDataSource::BuildViewCondition(zeb::TZEBViewNode* viewNode,
                                                   const zeb::TZEBRowNodeAssocInfo* group) const {
  return ViewCondition(viewNode, group, nullptr);
}

std::string TZEBGridDataSource::ViewCondition(zeb::TZEBViewNode* viewNode,
                                              const zeb::TZEBRowNodeAssocInfo* group,
                                              const TRowBriefs* briefed) const {
  if (!viewNode || !viewNode->View) return {};
  TZEBTableSetting* table = TableSettingOf(viewNode);
  const std::string key =
      viewNode->Table ? viewNode->Table->Schema()->PrimaryKeyName() : std::string();
  // Without a primary key there are no IDs to list, and a total style other than 0 asks for the
  // view's own filter instead of the listed rows.
  if (key.empty() || (table && table->GetTotalStyle() != 0)) return viewNode->View->Filter();
  // Declared outside the branch because briefed may point to it until the end of the method.
  TRowBriefs own;
  if (!briefed) {
    const zeb::TZEBRowNodes& source = FDataSource->GetRowNodes();
    own.Rows.reserve(static_cast<std::size_t>(source.GetCount()));
    for (int i = 0; i < source.GetCount(); ++i) own.Add(*source.GetItem(i));
    briefed = &own;
  }
  const std::vector<TRowBrief>& rows = briefed->Rows;
  const int count = static_cast<int>(rows.size());
  // The view has a table here (it has a primary key), so a row without a record never matches.
  const zeb::IZEBTable* viewTable = viewNode->Table.get();
  std::vector<const zeb::IZEBRecord*> records;
  if (group && group->ViewNode == viewNode) {
    // A total closes one block of the view: the rows right above it at the block's level, back
    // to the row that opened the block (a master row or a tree parent stands at a lower level).
    // Every detail block has its own total; summing the whole view would repeat one grand total.
    const int level = group->Level;
    // With levels 0, 1, 1, 0, 1 and a total of level 1 at RowIndex 3, the scan takes rows 2 and 1
    // and stops at row 0. The min keeps a RowIndex beyond the last row in range.
    for (int i = std::min(group->RowIndex, count) - 1; i >= 0;) {
      const TRowBrief& row = rows[static_cast<std::size_t>(i)];
      if (row.Level < level) break;
      if (row.Level > level) {
        // Above is always a smaller index, so the scan moves on; -1 ends it.
        i = row.Above;  // every row between stands deeper still
        continue;
      }
      if (row.Table == viewTable) records.push_back(row.Record);
      --i;
    }
    // The scan ran upwards, so the IDs are turned back into row order.
    std::reverse(records.begin(), records.end());
  } else {
    // The view's top rows: its tree level 0 counts the master rows above a detail view too,
    // so a detail's top rows stand at the least tree level its rows have.
    int top = -1;
    // The first pass finds the least tree level of the view's rows, the second collects the rows
    // at that level. When the view has no rows, both find nothing and the list below stays empty.
    for (const TRowBrief& row : rows) {
      if (row.Table == viewTable && (top < 0 || row.TreeLevel < top)) top = row.TreeLevel;
    }
    for (const TRowBrief& row : rows) {
      if (row.Table == viewTable && row.TreeLevel == top) records.push_back(row.Record);
    }
  }
  std::string condition;
  // The 6 covers " in [" and "]", the 12 an ID with its comma. Records with IDs 3, 5 and 9 and the
  // key "ID" give "ID in [3,5,9]"; no records give "ID in []".
  condition.reserve(key.size() + 6 + 12 * records.size());  // an ID takes at most 11 characters
  condition += key;
  condition += " in [";
  // A 64-bit integer takes at most 20 characters, so to_chars cannot run out of room and its error
  // code needs no check.
  char digits[24];
  // How many records ahead the loop asks for. It affects speed and not the text, and the bound
  // check keeps the index inside the list.
  constexpr std::size_t kPrefetchAhead = 8;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The records lie apart from the rows; asking for the ones ahead hides their misses.
    if (i + kPrefetchAhead < records.size()) __builtin_prefetch(records[i + kPrefetchAhead]);
    if (i > 0) condition += ',';
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(records[i]->ID()))
            .ptr;
    condition.append(digits, end);
  }
  condition += ']';
  return condition;
}

std::string TZEBGridDataSource::BuildTotalExpression(const std::string& name,
                                                     zeb::TZEBViewNode* viewNode,
                                                     const zeb::TZEBRowNodeAssocInfo* group) const {
  return TotalExpression(name, viewNode, group, nullptr);
}

std::string TZEBGridDataSource::TotalExpression(const std::string& name,
                                                zeb::TZEBViewNode* viewNode,
                                                const zeb::TZEBRowNodeAssocInfo* group,
                                                const TRowBriefs* rows) const {
  std::string alias;
  std::string field;
  std::string function;
  // An empty result tells the caller that the name is no total variable.
  if (!SplitTotalVariable(name, alias, field, function)) return {};
  std::string tableName;
  zeb::TZEBViewNode* conditionNode = viewNode;
  if (!alias.empty()) {
    tableName = GetTableNameOfAlias(alias);
    // An alias of another band moves the condition to that band's view, where the group no longer
    // matches and the view's top rows are listed. An unknown alias keeps the view node passed in.
    if (zeb::TZEBViewNode* aliased = GetViewNodeOfAlias(alias)) conditionNode = aliased;
  } else if (viewNode && viewNode->Table) {
    tableName = viewNode->Table->Name();
  }
  const std::string condition = ViewCondition(conditionNode, group, rows);
  // Function Sum, table Orders, field Amount and condition "ID in [3,5]" give
  // "Sum(Orders.Amount[ID in [3,5]])". Distinct takes one more argument, False, and is matched
  // without regard to case.
  const char* pattern =
      base::SameText(function, "distinct") ? "%s(%s.%s[%s], False)" : "%s(%s.%s[%s])";
  return base::Format(pattern, {function, tableName, field, condition});
}

}  // namespace grids
