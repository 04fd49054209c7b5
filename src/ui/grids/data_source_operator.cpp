/*
 * Turns a grid row, a wished level and a before/after flag into an index in an engine view, and
 * fills the key fields that make the record belong there. Insert checks the request, works out how
 * the target view relates to the view of the reference row, and hands over to one placement
 * method. That method sets keys and a position and ends in Place, which does the actual insert.
 * Paste picks a target view and lets the clipboard executer call back into Insert for the pasted
 * root records, so the paste state must be set before the executer runs. Copy checks that the
 * selected rows belong together and passes their records to its own executer.
 */
#include "ui/grids/data_source_operator.h"

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "engine/view.h"
#include "platform/data_source.h"
#include "platform/zeb_exception.h"
#include "platform/zeb_utils.h"

namespace grids {

namespace {

using TRecordPtr = std::shared_ptr<zeb::IZEBRecord>;

// Refusals leave as an exception with code -1. Because the function never returns, callers can use
// a pointer right after the test that called it.
[[noreturn]] void FailOperator(const std::string& message) {
  throw zeb::EZEBException(message, -1);
}

// Says what the view to insert into is for the view of the reference row: Master means the new
// record goes into the master view of that row, Detail into one of its child views.
enum class TRelation { None, Same, Master, Detail, Sibling };

// The first match wins, so the order of the tests decides. None covers both a missing node and an
// unrelated view; CheckInsert tells the two apart by testing the node itself.
TRelation RelationOf(const zeb::IZEBView* view, const zeb::TZEBViewNode* node) {
  if (!node) return TRelation::None;
  if (node->View.get() == view) return TRelation::Same;
  if (node->MasterNode && node->MasterNode->View.get() == view) return TRelation::Master;
  for (const zeb::TZEBViewNode* child : node->ChildNodes())
    if (child->View.get() == view) return TRelation::Detail;
  for (const zeb::TZEBViewNode* s = node->PrevSibling; s; s = s->PrevSibling)
    if (s->View.get() == view) return TRelation::Sibling;
  for (const zeb::TZEBViewNode* s = node->NextSibling; s; s = s->NextSibling)
    if (s->View.get() == view) return TRelation::Sibling;
  return TRelation::None;
}

bool HasParentKey(const zeb::TZEBViewNode* node) {
  return node && node->ParentKeyFieldIndex >= 0 && !node->ParentKeyFieldName.empty();
}

bool IsOperatorPropertyTable(const std::shared_ptr<zeb::IZEBTable>& table) {
  return table && table->Kind() == zeb::TZEBTableKind::Property;
}

// The row structure of a data source, as the operators read it.
class TRows {
 public:
  // Keeps references to the source and its row list, so it must not outlive the source, and row
  // numbers taken from it hold only until the rows change.
  explicit TRows(zeb::TZEBDataSource& source) : FSource(source), FRows(source.GetRowNodes()) {}
  int Count() const { return FRows.GetCount(); }
  bool Valid(int row) const { return row >= 0 && row < Count(); }
  // No range check here, nor in Level and Record, which build on it; callers test with Valid
  // first. Node and View do check and answer null for a bad row.
  zeb::TZEBRowNode* Row(int row) const { return FRows.GetItem(row); }
  int Level(int row) const { return Row(row)->Level; }
  zeb::TZEBViewNode* Node(int row) const { return Valid(row) ? Row(row)->ViewNode : nullptr; }
  const TRecordPtr& Record(int row) const { return Row(row)->Record; }
  const zeb::IZEBView* View(int row) const { return Node(row) ? Node(row)->View.get() : nullptr; }

  // Rows lie in display order with children below their parent, so the nearest earlier row with a
  // smaller level is the parent. With levels 0, 1, 2, 1 the parent of row 3 is row 0: rows 2 and 1
  // are not shallower.
  int ParentRow(int row) const {
    for (int i = row - 1; i >= 0; --i)
      if (Level(i) < Level(row)) return i;
    return -1;
  }
  // The scan ends at the first row that is not deeper, which closes the subtree. With levels 0, 1,
  // 2, 1, 0 in one view, row 0 yields rows 1 and 3; row 2 is a grandchild and is passed over.
  std::vector<int> ChildRows(int row, const zeb::IZEBView* view) const {
    std::vector<int> result;
    for (int i = row + 1; i < Count() && Level(i) > Level(row); ++i)
      if (Level(i) == Level(row) + 1 && View(i) == view) result.push_back(i);
    return result;
  }
  // A shallower row ends the search, so the result never lies under another parent. Deeper rows
  // and rows of other views at the same level are stepped over.
  int NextSibling(int row) const {
    for (int i = row + 1; i < Count() && Level(i) >= Level(row); ++i)
      if (Level(i) == Level(row) && View(i) == View(row)) return i;
    return -1;
  }
  int PrevSibling(int row) const {
    for (int i = row - 1; i >= 0 && Level(i) >= Level(row); --i)
      if (Level(i) == Level(row) && View(i) == View(row)) return i;
    return -1;
  }
  // The row itself and every deeper row of its view below it.
  void AddWithDescendants(int row, std::vector<int>& rows) const {
    // The row goes in first and the rest follow in display order. Deeper rows of other views are
    // left out because they hang on their own master's key, not on the one being changed.
    rows.push_back(row);
    for (int i = row + 1; i < Count() && Level(i) > Level(row); ++i)
      if (View(i) == View(row)) rows.push_back(i);
  }
  // A record can be shown in several rows; the first one found stands for it, and -1 means that no
  // row shows it.
  int FirstRowOf(const zeb::IZEBRecord* record) const {
    const std::vector<int> rows = FRows.FindRows(record);
    return rows.empty() ? -1 : rows.front();
  }
  // The master view's record whose key the row's record holds in its detail key field.
  TRecordPtr MasterRecord(int row) const {
    const zeb::TZEBViewNode* node = Node(row);
    // Null is the answer for a view without a master or detail key, for an empty key field, and
    // for a key that no record of the master view carries. Callers treat these cases alike.
    if (!node || !node->MasterNode || node->ForeignKeyFieldName.empty()) return nullptr;
    const TRecordPtr& record = Record(row);
    if (record->IsNull(node->ForeignKeyFieldName)) return nullptr;
    const std::int32_t key = record->GetAsInteger(node->ForeignKeyFieldName);
    const std::string masterKey = node->MasterPrimaryKeyFieldName;
    const auto& masterView = node->MasterNode->View;
    for (int i = 0; i < masterView->Count(); ++i) {
      TRecordPtr candidate = masterView->Item(i);
      const std::int32_t value = masterKey.empty() || base::SameText(masterKey, "ID")
                                     ? candidate->ID()
                                     : candidate->GetAsInteger(masterKey);
      if (value == key) return candidate;
    }
    return nullptr;
  }
  zeb::TZEBDataSource& Source() const { return FSource; }

 private:
  zeb::TZEBDataSource& FSource;
  zeb::TZEBRowNodes& FRows;
};

// Null means that the view is not bound to this source; Insert turns that into an exception.
zeb::TZEBViewNode* NodeOfView(zeb::TZEBDataSource& source, const zeb::IZEBView* view) {
  zeb::TZEBViewNodes& nodes = source.GetViewNodes();
  for (int i = 0; i < nodes.GetCount(); ++i)
    if (nodes.GetItem(i)->View.get() == view) return nodes.GetItem(i);
  return nullptr;
}

// The value of a record's master key field (the identifier when the key is the primary key).
std::int32_t KeyValue(const zeb::IZEBRecord& record, const std::string& field) {
  return field.empty() || base::SameText(field, record.Schema().PrimaryKeyName())
             ? record.ID()
             : record.GetAsInteger(field);
}

}  // namespace

// ---- base -------------------------------------------------------------------------------------

void TZEBDataSourceOperator::SetDataSource(zeb::TZEBDataSource* source) {
  FDataSource = source;
  // The models come from DataSource(), which prefers the insert checker's source, so with a
  // checker set they need not belong to the source passed in.
  CollectModels();
}

zeb::TZEBDataSource* TZEBDataSourceOperator::DataSource() const {
  return FInsertChecker ? FInsertChecker->GetDataSource() : FDataSource;
}

void TZEBDataSourceOperator::CollectModels() {
  FModels.clear();
  zeb::TZEBDataSource* source = DataSource();
  if (!source) return;
  zeb::TZEBViewNodes& nodes = source->GetViewNodes();
  for (int i = 0; i < nodes.GetCount(); ++i) {
    const auto& table = nodes.GetItem(i)->Table;
    if (!table || table->Kind() == zeb::TZEBTableKind::Free) continue;
    auto model = table->Model();
    // Nodes can share a model, so it is added once. The list keeps node order, which makes its
    // front the model of the first node that has one.
    if (model && std::find(FModels.begin(), FModels.end(), model) == FModels.end())
      FModels.push_back(model);
  }
}

void TZEBDataSourceOperator::DoAfterOperation() {
  // Setting an insert checker does not collect models, so the list can still be empty here even
  // though a source is available.
  if (FModels.empty()) CollectModels();
  if (!OnAfterOperation) return;
  std::shared_ptr<zeb::IZEBModel> model;
  zeb::TZEBDataSource* source = DataSource();
  if (source) {
    zeb::TZEBViewNode* current = source->GetCurrentViewNode();
    if (current && current->Table) model = current->Table->Model();
  }
  // The current row's model is preferred, then the first collected one. With neither, the handler
  // receives null and must cope with it.
  if (!model && !FModels.empty()) model = FModels.front();
  OnAfterOperation(model);
}

// Without a data source every row number is refused. So is -1, which is why Insert skips this
// check when there is no reference row.
void TZEBDataSourceOperator::CheckRow(int row) const {
  zeb::TZEBDataSource* source = DataSource();
  if (!source || row < 0 || row >= source->GetRowNodes().GetCount())
    FailOperator(base::Format("行号 [%d] 非法", {row}));
}

void TZEBDataSourceOperator::CheckRows(const std::vector<int>& rows) const {
  for (int row : rows) CheckRow(row);
}

// ---- insert -----------------------------------------------------------------------------------

// The helper types are internal to this file; compiled in a batch, the file is no longer the
// compiler's main file, and GCC would take the internal field type of this type (which has
// linkage) for one that other files could see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct TZEBInsertOperator::TPlace {
  std::shared_ptr<zeb::IZEBView> View;
  zeb::TZEBViewNode* Node = nullptr;  // the node of View
  // Borrowed from the running Insert call, where the object is a local; it must not be kept beyond
  // that call.
  TRows* Rows = nullptr;
  // The row the caller asked for, handed to OnBeforeInsertRecord. It stays unchanged even when a
  // placement works against another row.
  int Row = -1;
  // Starts as the caller's record and is replaced in Place by the one the view answers.
  TRecordPtr Record;
  bool Before = false;
  std::string OrderFieldName;
  // An index into the table when the node is bound to a whole table, else into the view; -1 names
  // no particular place.
  int Position = -1;
  // Set by the master-view placement: rows to hang under the new record.
  std::vector<int> MovedRows;
};
#pragma GCC diagnostic pop

std::string TZEBInsertOperator::CheckInsert(const std::shared_ptr<zeb::IZEBView>& view, int row,
                                            int level, bool before, bool asSibling) {
  zeb::TZEBDataSource* source = DataSource();
  if (!source) return {};
  TRows rows(*source);
  // With no rows there is nothing to compare the view or level with, so the insert is allowed
  // without asking the checker.
  if (rows.Count() == 0) return {};
  const zeb::TZEBViewNode* rowNode = rows.Node(row);
  const TRelation relation = RelationOf(view.get(), rowNode);
  if (rowNode && relation == TRelation::None)
    return "插入视图不是当前视图或当前视图的主视图或当前视图的子视图或当前视图的兄弟视图，无法插入";
  // A wished level only makes sense in a view whose records form a tree through a parent key.
  if (level != -1) {
    if (!HasParentKey(NodeOfView(*source, view.get()))) return "父键不存在,插入级别非法";
    const int f = rows.Valid(row) ? rows.Level(row) : 0;
    switch (relation) {
      case TRelation::Same:
        // For a reference row at level 2, levels 2 (sibling) and 3 (child) pass, while 1 and 4 are
        // refused.
        if (level != f && level != f + 1) return "只能平级和下级插入,不能上级和跨级插入";
        break;
      case TRelation::Detail:
        return "子视图插入级别非法";
      case TRelation::Master: {
        if (!rows.Valid(row)) break;
        TRecordPtr master = rows.MasterRecord(row);
        const int masterRow = master ? rows.FirstRowOf(master.get()) : -1;
        const int masterLevel = masterRow >= 0 ? rows.Level(masterRow) : 0;
        // Without a master record only level 0 is possible. With the master at level 1, anything
        // up to 2 passes, that is, at most a child of the master.
        if ((!master && level != 0) || (master && masterLevel + 1 < level))
          return "父视图插入级别非法";
        // A child of the master is accepted only when the reference row is the first of its
        // siblings.
        if (master && level == masterLevel + 1 && rows.PrevSibling(row) >= 0)
          return "父视图插入级别非法";
        break;
      }
      default:
        break;
    }
  }
  // The checker is asked last, and only about an existing row; its veto cannot be reached when an
  // earlier rule has already refused.
  if (!rows.Valid(row) || !FInsertChecker) return {};
  if (!FInsertChecker->CheckInsert(view.get(), row, before ? 1 : -1, asSibling ? 1 : -1, level))
    return "禁止插入";
  return {};
}

std::shared_ptr<zeb::IZEBRecord> TZEBInsertOperator::Insert(
    const std::shared_ptr<zeb::IZEBView>& view, int row, std::shared_ptr<zeb::IZEBRecord> record,
    bool before, bool asSibling, const std::string& orderFieldName, int level) {
  zeb::TZEBDataSource* source = DataSource();
  if (!source) FailOperator("视图非法，视图连接器中不存在此视图");
  if (row != -1) CheckRow(row);
  if (IsOperatorPropertyTable(view->Table())) FailOperator("属性表不允许插入记录");
  zeb::TZEBViewNode* node = NodeOfView(*source, view.get());
  if (!node) FailOperator("视图非法，视图连接器中不存在此视图");
  // CheckInsert takes level before the two flags, Insert takes it after them. Since int and bool
  // convert silently, swapped arguments would still compile.
  const std::string message = CheckInsert(view, row, level, before, asSibling);
  if (!message.empty()) FailOperator(message);

  TRows rows(*source);
  TPlace place;
  place.View = view;
  place.Node = node;
  place.Rows = &rows;
  place.Row = row;
  place.Record = std::move(record);
  place.Before = before;
  place.OrderFieldName = orderFieldName;

  // One change bracket per running model; a model not running leaves the rows to a rebuild.
  std::vector<std::shared_ptr<zeb::IZEBModel>> bracketed;
  bool rebuild = false;
  zeb::TZEBViewNodes& nodes = source->GetViewNodes();
  for (int i = 0; i < nodes.GetCount(); ++i) {
    const auto& table = nodes.GetItem(i)->Table;
    if (!table) continue;
    if (table->State() != zeb::TZEBState::Ready) {
      rebuild = true;
      continue;
    }
    // Several nodes can lead to the same model; listing it once gives one BeginUpdate and one
    // EndUpdate per model.
    auto model = table->Model();
    if (model && std::find(bracketed.begin(), bracketed.end(), model) == bracketed.end())
      bracketed.push_back(model);
  }
  for (auto& model : bracketed) model->BeginUpdate();
  try {
    const TRelation relation = RelationOf(view.get(), rows.Node(row));
    switch (relation) {
      case TRelation::None:
        // CheckInsert has already refused unrelated views, so None arrives here only when the row
        // has no view node, as with row -1.
        PlaceAtCurrentRow(place);
        break;
      case TRelation::Same:
        PlaceInSameView(place, row, level);
        break;
      case TRelation::Sibling:
        PlaceInSiblingView(place, row);
        break;
      case TRelation::Detail:
        PlaceInDetailView(place, row);
        break;
      case TRelation::Master:
        PlaceInMasterView(place, row, level);
        break;
    }
  } catch (...) {
    // The failure path closes the same brackets in reverse order and does the pending rebuild
    // before passing the exception on, so the models are not left in update mode.
    for (auto it = bracketed.rbegin(); it != bracketed.rend(); ++it) (*it)->EndUpdate();
    if (rebuild) source->Rebuild();
    throw;
  }
  for (auto it = bracketed.rbegin(); it != bracketed.rend(); ++it) (*it)->EndUpdate();
  if (rebuild) source->Rebuild();
  // Runs after the brackets are closed and any rebuild is done, and not at all when the placement
  // failed.
  if (OnAfterInsertRecord) OnAfterInsertRecord(place.Record);
  return place.Record;
}

void TZEBInsertOperator::Place(TPlace& place) {
  // Overrides the computed position: if the previous pasted root is at index 5, this record goes
  // to 6. When that record is not found, the computed position stands.
  if (FFollowRecord) {
    const int index = place.Node->IsTable ? place.View->Table()->IndexOf(*FFollowRecord)
                                          : place.View->IndexOf(*FFollowRecord);
    if (index >= 0) place.Position = index + 1;
  }
  // Keys are completed before the event, so its handler sees them filled in and still has the
  // chance to change the record before it is stored.
  InheritForeignKeys(place);
  if (OnBeforeInsertRecord) OnBeforeInsertRecord(place.Record, place.Row);
  // The answer replaces the given record, so the sequence numbering here and the moving of detail
  // rows in PlaceInMasterView work on the stored one.
  place.Record = place.View->Insert(place.Position, place.Record);
  zeb::ZEBUtils::ShiftSeqNo(*place.View, *place.Record, place.Position, place.OrderFieldName);
}

namespace {

// Where a record goes before or after reference in view.
int PositionOf(const zeb::TZEBViewNode& node, const zeb::IZEBView& view,
               const zeb::IZEBRecord& reference, bool before) {
  const int index = node.IsTable ? view.Table()->IndexOf(reference) : view.IndexOf(reference);
  // Needed because adding 1 to a missing index would give 0, the front of the list. For a
  // reference at index 4 the results are 4 before it and 5 after it.
  if (index < 0) return -1;
  return before ? index : index + 1;
}

}  // namespace

void TZEBInsertOperator::PlaceAtCurrentRow(TPlace& place) {
  TRows& rows = *place.Rows;
  // With no reference row, the grid's current row lends its keys but not its position.
  const int current = place.Rows->Source().GetCurrentIndex();
  const std::string& key = place.Node->ForeignKeyFieldName;
  // A key the caller has already set is kept; the same rule holds in the other placements.
  if (rows.Valid(current) && !key.empty() && place.Record->IsNull(key)) {
    const zeb::TZEBViewNode* currentNode = rows.Node(current);
    const TRecordPtr& currentRecord = rows.Record(current);
    if (currentNode->View == place.View) {
      if (!currentRecord->IsNull(key))
        place.Record->SetAsInteger(key, currentRecord->GetAsInteger(key));
    } else if (RelationOf(place.View.get(), currentNode) == TRelation::Detail) {
      // The current row is the master here, so its key value, not its own foreign key, goes into
      // the new record.
      place.Record->SetAsInteger(key,
                                 KeyValue(*currentRecord, place.Node->MasterPrimaryKeyFieldName));
    }
  }
  place.Position = -1;
  Place(place);
}

void TZEBInsertOperator::PlaceInSameView(TPlace& place, int row, int level) {
  TRows& rows = *place.Rows;
  const zeb::TZEBViewNode* rowNode = rows.Node(row);
  const TRecordPtr reference = rows.Record(row);
  const std::string& key = rowNode->ForeignKeyFieldName;
  if (!key.empty() && place.Record->IsNull(key)) {
    if (reference->IsNull(key))
      place.Record->SetNull(key);
    else
      place.Record->SetAsInteger(key, reference->GetAsInteger(key));
  }
  // Without a parent key the records form a flat list, so the level has no meaning and only the
  // index counts.
  if (!HasParentKey(rowNode)) {
    place.Position = PositionOf(*place.Node, *place.View, *reference, place.Before);
    Place(place);
    return;
  }
  const std::string& parent = rowNode->ParentKeyFieldName;
  const int g = rows.Level(row);
  TRecordPtr sibling;
  // No wish, the same level, or one too deep all make a sibling. For a reference at level 2 these
  // are -1, 2, and 4 or more.
  if (level == -1 || level == g || level > g + 1) {
    sibling = reference;
    place.Position = PositionOf(*place.Node, *place.View, *reference, place.Before);
  } else if (level < g) {
    // Looks upwards for the nearest row of this view at the wished level and places the record
    // after it. CheckInsert bars such levels for a direct insert in the same view, but
    // PlaceInMasterView can pass one on.
    for (int i = row - 1; i >= 0 && !sibling; --i)
      if (rows.View(i) == place.View.get() && rows.Level(i) == level) sibling = rows.Record(i);
    if (sibling) {
      place.Position = PositionOf(*place.Node, *place.View, *sibling, false);
    } else {
      sibling = reference;
      place.Position = PositionOf(*place.Node, *place.View, *reference, place.Before);
    }
  } else {  // a child of the reference
    // The reference itself becomes the parent. No sibling is set in this branch, so the parent key
    // is not overwritten or copied below.
    if (place.Record->IsNull(parent)) place.Record->SetAsInteger(parent, reference->ID());
    place.Position = PositionOf(*place.Node, *place.View, *reference, false);
  }
  // A root sibling has an empty parent key, so nothing is copied and the new record becomes a root
  // as well.
  if (sibling && !sibling->IsNull(parent) && place.Record->IsNull(parent))
    place.Record->SetAsInteger(parent, sibling->GetAsInteger(parent));
  Place(place);
}

void TZEBInsertOperator::PlaceInDetailView(TPlace& place, int row) {
  TRows& rows = *place.Rows;
  const std::string& key = place.Node->ForeignKeyFieldName;
  if (!key.empty() && place.Record->IsNull(key))
    place.Record->SetAsInteger(key, rows.Record(row)->ID());
  const std::vector<int> children = rows.ChildRows(row, place.View.get());
  // Only child rows shown under this master count. If they sit at indexes 3 to 5, the record goes
  // to 3 when placed before and to 6 when placed after.
  if (children.empty())
    place.Position = -1;
  else if (place.Before)
    place.Position = PositionOf(*place.Node, *place.View, *rows.Record(children.front()), true);
  else
    place.Position = PositionOf(*place.Node, *place.View, *rows.Record(children.back()), false);
  Place(place);
}

void TZEBInsertOperator::PlaceInSiblingView(TPlace& place, int row) {
  TRows& rows = *place.Rows;
  const int count = place.View->Count();
  // The reference row belongs to another view and has no index in this one, so before means the
  // front and after means the end.
  place.Position = count == 0 ? -1 : (place.Before ? 0 : count);
  const zeb::TZEBViewNode* rowNode = rows.Node(row);
  const TRecordPtr& reference = rows.Record(row);
  // The parent key refers to records of one table, so it is carried over only when both views show
  // the same table.
  if (place.View->Table() == reference->Table() && HasParentKey(rowNode)) {
    const std::string& parent = rowNode->ParentKeyFieldName;
    if (!reference->IsNull(parent) && place.Record->IsNull(parent))
      place.Record->SetAsInteger(parent, reference->GetAsInteger(parent));
  }
  const int parentRow = rows.ParentRow(row);
  const std::string& key = place.Node->ForeignKeyFieldName;
  if (rowNode->MasterNode && !IsOperatorPropertyTable(rowNode->MasterNode->Table) &&
      parentRow >= 0 && !key.empty() && place.Record->IsNull(key))
    place.Record->SetAsInteger(key, rows.Record(parentRow)->ID());
  Place(place);
}

// Splits a detail list: the new master record takes over the rows behind the reference. With
// details A, B and C under one master, inserting at B moves B and C when placed before, and only C
// when placed after.
void TZEBInsertOperator::PlaceInMasterView(TPlace& place, int row, int level) {
  TRows& rows = *place.Rows;
  std::vector<int> moved;
  if (place.Before) rows.AddWithDescendants(row, moved);
  for (int next = rows.NextSibling(row); next >= 0; next = rows.NextSibling(next))
    rows.AddWithDescendants(next, moved);
  // Records are gathered before the new one is placed, so the move at the end does not depend on
  // row numbers after the insert.
  std::vector<TRecordPtr> movedRecords;
  for (int r : moved) movedRecords.push_back(rows.Record(r));
  const zeb::TZEBViewNode* rowNode = rows.Node(row);

  const int parentRow = rows.ParentRow(row);
  if (parentRow >= 0 && rows.View(parentRow) == place.View.get()) {
    // Before has already decided where the details are split; the new master itself belongs after
    // the existing one.
    place.Before = false;
    PlaceInSameView(place, parentRow, level);
  } else {
    TRecordPtr master = rows.MasterRecord(row);
    // No row of the master view stands above, so the master is looked up by key instead. Without
    // one, the record goes to the front.
    place.Position = master ? PositionOf(*place.Node, *place.View, *master, false) : 0;
    if (master && HasParentKey(place.Node)) {
      const std::string& parent = place.Node->ParentKeyFieldName;
      if (place.Record->IsNull(parent) && !master->IsNull(parent))
        place.Record->SetAsInteger(parent, master->GetAsInteger(parent));
    }
    Place(place);
  }
  if (movedRecords.empty()) return;
  auto model = movedRecords.front()->Table()->Model();
  const std::string& key = rowNode->ForeignKeyFieldName;
  const std::string value =
      base::IntToStr(KeyValue(*place.Record, rowNode->MasterPrimaryKeyFieldName));
  // Either all gathered rows move to the new master or none do. The exception goes on to Insert,
  // which closes the update brackets; the rollback covers only this transaction, opened after the
  // insert.
  model->BeginTransaction();
  try {
    for (const TRecordPtr& record : movedRecords) record->SetAsString(key, value);
    model->Commit();
  } catch (...) {
    model->Rollback();
    throw;
  }
}

// Fills empty foreign keys from the master record. If the master refers to customer 7 and the new
// record's table also has a foreign key to customers, that field becomes 7 unless it already has a
// value.
void TZEBInsertOperator::InheritForeignKeys(TPlace& place) {
  const zeb::TZEBViewNode* node = place.Node;
  const std::string& key = node->ForeignKeyFieldName;
  if (!node->MasterNode || key.empty() || place.Record->IsNull(key)) return;
  const auto masterTable = node->MasterNode->Table;
  if (!masterTable) return;
  const std::int32_t value = place.Record->GetAsInteger(key);
  const std::string& masterKey = node->MasterPrimaryKeyFieldName;
  TRecordPtr master;
  if (masterKey.empty() || base::SameText(masterKey, masterTable->Schema()->PrimaryKeyName())) {
    master = masterTable->ByID(value);
  } else {
    // Searches the master's table rather than its view, so a master record that the view does not
    // show is still found.
    for (int i = 0; i < masterTable->Count() && !master; ++i)
      if (masterTable->Item(i)->GetAsInteger(masterKey) == value) master = masterTable->Item(i);
  }
  if (!master) return;
  const auto ownTable = place.View->Table();
  const zeb::IZEBFieldSchemas& fields = ownTable->Schema()->Fields();
  for (int i = 0; i < fields.Count(); ++i) {
    auto field = fields.Item(i);
    if (field->Kind() != zeb::TZEBFieldKind::fkForeignKey) continue;
    auto referenced = field->RefSchema();
    if (!referenced) continue;
    // The link to the master is already set, and a reference to the own table is the tree parent,
    // which the placement decides; neither may be taken from the master.
    if (base::SameText(referenced->Name(), masterTable->Name()) ||
        base::SameText(referenced->Name(), ownTable->Name()))
      continue;
    auto masterField = masterTable->Schema()->ForeignKeyTo(referenced->Name());
    if (!masterField || master->IsNull(masterField->Name()) || !place.Record->IsNull(field->Name()))
      continue;
    place.Record->SetAsInteger(field->Name(), master->GetAsInteger(masterField->Name()));
  }
}

// ---- copy -------------------------------------------------------------------------------------

std::string TZEBCopyOperator::CheckCopy(const std::vector<int>& rows) const {
  if (rows.empty()) return "没有记录被选中，无法拷贝";
  zeb::TZEBDataSource* source = DataSource();
  if (!source) return base::Format("行号 [%d] 非法", {rows.front()});
  TRows list(*source);
  for (int row : rows)
    if (!list.Valid(row)) return base::Format("行号 [%d] 非法", {row});
  std::vector<int> sorted = rows;
  // Sorting puts a parent row ahead of its children, which the single pass with one anchor relies
  // on, whatever order the rows were selected in.
  std::sort(sorted.begin(), sorted.end());
  int anchor = sorted.front();
  const auto table = list.Record(anchor)->Table();
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    const int row = sorted[i];
    if (list.Record(row)->Table() == table) {
      if (list.Level(row) > list.Level(anchor)) continue;  // inside the anchor
      // A row of the same table that is no deeper starts a new group. With selected levels 1, 2, 1
      // the second row lies inside the first and the third becomes the anchor.
      anchor = row;
    } else if (source->GetRowRelation(anchor, row) != 3) {
      return "只能拷贝同一个表的数据";
    }
  }
  return {};
}

bool TZEBCopyOperator::CanCopy(const std::vector<int>& rows, TZEBClipbrdRule& rule) {
  bool can = CheckCopy(rows).empty();
  // The handler has the last word and can turn the answer either way. Copy does not ask it and
  // relies on CheckCopy alone.
  if (OnCanCopy) OnCanCopy(rows, rule, can);
  return can;
}

void TZEBCopyOperator::Copy(const std::vector<int>& rows, TZEBClipbrdRule& rule,
                            base::TStream* stream) {
  CheckRows(rows);
  const std::string message = CheckCopy(rows);
  if (!message.empty()) FailOperator(message);
  TRows list(*DataSource());
  auto records = zeb::CreateRecordList();
  // Records keep the order in which the caller listed the rows; the sorting in CheckCopy works on
  // a copy.
  for (int row : rows) records->Add(list.Record(row));
  FExecuter.CopyRecords(rows.front(), *records, rule, stream);
}

// ---- paste ------------------------------------------------------------------------------------

TZEBPasteOperator::TZEBPasteOperator(IZEBClipboard* clipboard) : FExecuter(clipboard) {
  // The hooks capture this, which holds because operators cannot be copied. They ask for the data
  // source when called, so one set after construction is used.
  FExecuter.InsertHook = [this](const TRecordPtr& record) { InsertPasted(record); };
  // A payload from another process may name only the tables this grid shows.
  FExecuter.TableFilter = [this](const std::string& database, const std::string& table) {
    zeb::TZEBDataSource* source = DataSource();
    if (!source) return false;
    zeb::TZEBViewNodes& nodes = source->GetViewNodes();
    for (int i = 0; i < nodes.GetCount(); ++i) {
      const auto& bound = nodes.GetItem(i)->Table;
      auto db = bound ? bound->Database() : nullptr;
      if (db && base::SameText(db->Name(), database) && base::SameText(bound->Name(), table))
        return true;
    }
    return false;
  };
}

bool TZEBPasteOperator::HasFormatFor(const zeb::TZEBViewNode& node, int row) {
  return node.Table && FExecuter.HasFormatForTable(row, *node.Table);
}

std::string TZEBPasteOperator::CheckPaste(int row) {
  zeb::TZEBDataSource* source = DataSource();
  if (!source) return "剪切板数据非法";
  zeb::TZEBViewNodes& nodes = source->GetViewNodes();
  // The first node whose table the clipboard has data for decides; if the insert is refused there,
  // later nodes are not tried.
  for (int i = 0; i < nodes.GetCount(); ++i)
    if (HasFormatFor(*nodes.GetItem(i), row))
      return CheckInsert(nodes.GetItem(i)->View, row, -1, true, true);
  return "剪切板数据非法";
}

bool TZEBPasteOperator::CanPaste(int row) {
  bool can = CheckPaste(row).empty();
  if (OnCanPaste) OnCanPaste(row, can);
  return can;
}

void TZEBPasteOperator::Paste(int row, bool before, const std::string& orderFieldName,
                              base::TStream* stream) {
  zeb::TZEBDataSource* source = DataSource();
  if (!source || source->GetViewNodes().GetCount() == 0) FailOperator("剪切板数据非法");
  FOrderFieldName = orderFieldName;
  TRows rows(*source);
  if (row < 0) {
    FTargetView = source->GetViewNodes().GetItem(0)->View;
  } else {
    CheckRow(row);
    const std::string message = CheckPaste(row);
    if (!message.empty()) FailOperator(message);
    zeb::TZEBViewNode* node = rows.Node(row);
    if (!node) node = source->GetViewNodes().GetItem(0);
    FTargetView = nullptr;
    // The row's own view is tried first, then its child views, then its master view, so data lands
    // as close to the pointed row as possible.
    if (HasFormatFor(*node, row)) {
      FTargetView = node->View;
    } else {
      for (zeb::TZEBViewNode* child : node->ChildNodes()) {
        if (HasFormatFor(*child, row)) {
          FTargetView = child->View;
          break;
        }
      }
      if (!FTargetView && node->MasterNode && HasFormatFor(*node->MasterNode, row)) {
        FTargetView = node->MasterNode->View;
        // Moves the reference up to the master's own row, so Insert sees the same view and puts
        // the record beside it. Staying on the detail row would split the detail list as
        // PlaceInMasterView does.
        for (int p = rows.ParentRow(row); p >= 0; p = rows.ParentRow(p)) {
          if (rows.View(p) == FTargetView.get()) {
            row = p;
            break;
          }
        }
      }
    }
    if (!FTargetView) FailOperator("剪切板数据非法");
  }
  // Clears the paste state even when the executer throws. A leftover FFollowRecord would pull a
  // later, unrelated Insert behind the last pasted record.
  struct TClear {
    TZEBPasteOperator* Self;
    ~TClear() {
      Self->FTargetView = nullptr;
      Self->FPositionRecord = nullptr;
      Self->FFollowRecord = nullptr;
      Self->FReferenceRow = -1;
      Self->FParentFieldIndex = -1;
    }
  } clear{this};
  FPositionRecord = rows.Valid(row) ? rows.Record(row) : nullptr;
  FReferenceRow = rows.Valid(row) ? rows.FirstRowOf(FPositionRecord.get()) : -1;
  FBefore = before;
  const auto table = FTargetView->Table();
  // A foreign key of the table to itself is the tree's parent field; -1 marks a flat table, where
  // InsertPasted treats each record as a root.
  auto parentKey = table->Schema()->ForeignKeyTo(table->Name());
  FParentFieldIndex = parentKey ? parentKey->Index() : -1;
  FExecuter.Paste(row, table, -1, stream);
  DoAfterOperation();
}

void TZEBPasteOperator::InsertPasted(const TRecordPtr& record) {
  // Appending bypasses Insert, so neither the insert events nor the inheriting of foreign keys run
  // from here for such a record.
  if (FParentFieldIndex >= 0 && !record->IsNull(FParentFieldIndex)) {
    // A tree child of another pasted record: it only goes into the table.
    FTargetView->Table()->Append(record);
    return;
  }
  // The rows are those from before the paste (they are rebuilt when it ends): every root is
  // placed against the row of the position record; after the row, each follows the last.
  TRecordPtr stored =
      Insert(FTargetView, FReferenceRow, record, FBefore, true, FOrderFieldName, -1);
  // Before the row, the reference moves down by itself: at index 4, A goes to 4, B to 5, and the
  // order A, B, reference holds. After the row, B would also get index 5 and land ahead of A, so
  // each root follows the last one stored.
  if (!FBefore) {
    FPositionRecord = stored;
    FFollowRecord = stored;
  }
}

}  // namespace grids
