/*
 * Flattens a set of linked record views into one list of rows and keeps that list current. Bind or
 * BindInfos first builds a tree of view nodes (masters, details, chains of siblings); Rebuild then
 * walks it depth first and lists record, header and total rows. The linker observes the views:
 * changes inside a BeginUpdate/EndUpdate bracket are collected, and the outermost end either
 * rebuilds the whole list or passes on the changed fields, then hands out the record to focus.
 * Indexes used by the walk live for one rebuild.
 */
#include "ui/grids/multi_view_linker.h"

#include <algorithm>

#include "base/format.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/data_source.h"
#include "platform/record_key_index.h"
#include "platform/zeb_exception.h"
#include "ui/grids/grid_setting.h"

namespace grids {

using zeb::EZEBException;
using zeb::IZEBRecord;
using zeb::IZEBTable;
using zeb::IZEBView;

namespace {

// Rows store depth and level in 8 bits, so 255 is the highest value they can hold; CheckLevel
// throws at 256, before the cast would wrap it to 0.
constexpr int kMaxRowLevel = 255;

[[noreturn]] void FailLinker(const std::string& message) {
  throw EZEBException(message, -1);
}

bool IsLinkerPropertyTable(const IZEBTable* table) {
  return table != nullptr && table->Kind() == zeb::TZEBTableKind::Property;
}

using zeb::ShowsWholeTable;

// A negative field index stands for "no such link" and reads as Null, so callers need not test it.
base::Variant ValueOf(const IZEBRecord& record, int field) {
  return field < 0 ? base::Variant::Null() : record.GetValue(field);
}

// Tests the numeric value of the normalised type, so this depends on the order of the TZEBDataType
// enumerators.
bool IsLinkerIntegerType(zeb::TZEBDataType type) {
  const int code = static_cast<int>(zeb::NormalizeDataType(type));
  return code >= 2 && code <= 6;
}

// A null record or null view falls through to the last branch, which clears the reference, so a
// target never keeps the one from an earlier bind.
void ApplyRefSource(TZEBRefSource& target, const TZEBLinkerRefSource& source) {
  if (const auto* record = std::get_if<std::shared_ptr<IZEBRecord>>(&source); record && *record) {
    target.SetRefRecord(*record);
  } else if (const auto* view = std::get_if<std::shared_ptr<IZEBView>>(&source); view && *view) {
    target.SetRefTable((*view)->Table());
  } else {
    target.SetRefRecord(nullptr);
  }
}

// Closes a bracket on every path out of a scope.
class TEndUpdateGuard {
 public:
  // FExceptions is initialised before this body runs, so it holds the number of exceptions in
  // flight when the bracket opened.
  explicit TEndUpdateGuard(TZEBMultiViewLinker& linker) : FLinker(linker) { FLinker.BeginUpdate(); }
  // EndUpdate may rebuild and throw, so the destructor lets exceptions out. If the scope is left
  // by an exception (say 0 in flight at the start, 1 now), a second one would terminate the
  // program; the error of EndUpdate is then swallowed and the first goes on.
  ~TEndUpdateGuard() noexcept(false) {
    if (std::uncaught_exceptions() > FExceptions) {
      try {
        FLinker.EndUpdate();
      } catch (...) {
      }
    } else {
      FLinker.EndUpdate();
    }
  }
  TEndUpdateGuard(const TEndUpdateGuard&) = delete;
  TEndUpdateGuard& operator=(const TEndUpdateGuard&) = delete;

 private:
  TZEBMultiViewLinker& FLinker;
  int FExceptions = std::uncaught_exceptions();
};

}  // namespace

TZEBLinkerViewNode::TZEBLinkerViewNode() = default;
TZEBLinkerViewNode::~TZEBLinkerViewNode() = default;

// ---- expand-row records and row nodes ----------------------------------------------------------

TZEBExpandRowRecord::TZEBExpandRowRecord(const std::vector<std::string>& texts) {
  FFields.reserve(texts.size());
  for (const std::string& text : texts) {
    TZEBExpandRowField* field = AddField(-1);
    field->Text = text;
    field->Value = text;
  }
}

// An index outside the present fields, such as -1, appends. The record keeps ownership; the
// returned pointer is for filling the field in.
TZEBExpandRowField* TZEBExpandRowRecord::AddField(int index) {
  auto field = CreateField();
  TZEBExpandRowField* result = field.get();
  if (index < 0 || index >= GetCount()) {
    FFields.push_back(std::move(field));
  } else {
    FFields.insert(FFields.begin() + index, std::move(field));
  }
  return result;
}

// The target is the field's final position, since the insert happens after the erase: moving 0 to
// 2 in A B C D gives B C A D. Indexes out of range change nothing.
void TZEBExpandRowRecord::MoveField(int from, int to) {
  if (from < 0 || from >= GetCount() || to < 0 || to >= GetCount() || from == to) return;
  auto field = std::move(FFields[from]);
  FFields.erase(FFields.begin() + from);
  FFields.insert(FFields.begin() + to, std::move(field));
}

// These base versions throw, so a caller checks Kind before asking a row for its record, header or
// total.
std::shared_ptr<IZEBRecord> TZEBLinkerRowNode::GetRecord() const {
  FailLinker("非法行类型调用");
}
TZEBExpandRowRecord* TZEBLinkerRowNode::GetHeaderRecord() const {
  FailLinker("非法行类型调用");
}
TZEBExpandRowRecord* TZEBLinkerRowNode::GetTotalRecord() const {
  FailLinker("非法行类型调用");
}

// Rows and record index go together, because the index holds row numbers.
void TZEBLinkerRowNodes::Clear() {
  FItems.clear();
  FRecordIndex.clear();
  FIndexBuilt = false;
  FSavedPosition = 0;
  FInsertPosition = 0;
}

// ---- text functions
// ------------------------------------------------------------------------------

std::vector<std::string> SplitText(const std::string& text, char separator) {
  // Empty parts between separators stay, but an empty last part is dropped: "a;;b;" gives "a", ""
  // and "b", and a blank text gives no parts.
  std::vector<std::string> parts;
  std::string_view rest = text;
  for (std::size_t at = rest.find(separator); at != std::string_view::npos;
       at = rest.find(separator)) {
    parts.push_back(base::Trim(rest.substr(0, at)));
    rest.remove_prefix(at + 1);
  }
  std::string last = base::Trim(rest);
  if (!last.empty()) parts.push_back(std::move(last));
  return parts;
}

// "Name; Date Desc" gives Name ascending and Date descending. The first blank ends the field name,
// and the rest of the part must be Asc or Desc; another word throws, naming the whole text.
std::vector<TZEBSortField> ParseSortFields(const std::string& text) {
  const std::string trimmed = base::Trim(text);
  std::vector<TZEBSortField> fields;
  if (trimmed.empty()) return fields;
  for (const std::string& part : SplitText(trimmed, ';')) {
    const std::size_t blank = part.find(' ');
    if (blank == std::string::npos) {
      fields.push_back({base::Trim(part), false});
      continue;
    }
    const std::string direction = base::Trim(std::string_view(part).substr(blank));
    bool descending = false;
    if (base::SameText(direction, "Desc")) {
      descending = true;
    } else if (!base::SameText(direction, "Asc")) {
      FailLinker(base::Format("非法排序字段名[%s]", {trimmed}));
    }
    fields.push_back({base::Trim(std::string_view(part).substr(0, blank)), descending});
  }
  return fields;
}

// ---- construction of the row list --------------------------------------------------------------

// One depth-first walk of the view-node tree into the (emptied) row list.
class TZEBMultiViewLinker::TBuilder {
 public:
  explicit TBuilder(TZEBMultiViewLinker& linker) : L(linker), R(linker.FRowNodes) {}

  // Needs at least one view node and an empty row list; Rebuild sees to both.
  void Run() {
    R.FSavedPosition = 0;
    R.FInsertPosition = 0;
    // A filter or order set since the bind changes how a view is looked up.
    for (const auto& node : L.FViewNodes.FItems) {
      node->FWholeTable = ShowsWholeTable(*node->View, *node->FTable);
    }
    // Node 0 heads the chain of root views: CreateViewNode puts later roots behind existing ones,
    // never in front of it.
    BuildChain(L.FViewNodes.GetItem(0), 0, 0, base::Variant::Null(), false);
    ComputeParentRows();
  }

 private:
  using TNode = TZEBLinkerViewNode;
  using TRecordPtr = std::shared_ptr<IZEBRecord>;

  // Without a ready table the view is listed flat, even when it has a tree parent field.
  static bool HasTree(const TNode& n) {
    return n.TreeParentField != -1 && n.FTable->State() == zeb::TZEBState::Ready;
  }
  // Depth grows with each step down the walk, but level grows only where the setting shows a tree.
  // A child in a view that is not shown as a tree gets depth 1 and level 0.
  static int NextTreeLevel(const TNode& n, int l) { return n.IsTree ? l + 1 : l; }
  // Views at depth 0 and those directly under a property table are listed in full, with no master
  // key to match.
  static bool IsTop(const TNode& n, int d) {
    return d == 0 || (n.Master != nullptr && IsLinkerPropertyTable(n.Master->FTable.get()));
  }

  // The view's records grouped by one field; cached for this construction.
  using TIndex = zeb::TZEBRecordKeyIndex;
  // Reads the view once per rebuild, so the indexes built over it share one snapshot.
  static const std::vector<TRecordPtr>& RecordsOf(TNode& n) {
    if (!n.FRecordsTaken) {
      const int count = n.View->Count();
      n.FRecords.reserve(count);
      for (int i = 0; i < count; ++i) n.FRecords.push_back(n.View->Item(i));
      n.FRecordsTaken = true;
    }
    return n.FRecords;
  }
  // Builds the index on first use; views that need no lookup cost nothing.
  static TIndex& Index(std::unique_ptr<TIndex>& cache, TNode& of, const std::string& fieldName) {
    if (!cache) cache = std::make_unique<TIndex>(*of.FTable, RecordsOf(of), fieldName);
    return *cache;
  }
  TIndex& ByTreeParent(TNode& n) {
    return Index(n.FByTreeParent, n, FieldName(n, n.TreeParentField));
  }
  TIndex& ByDetailKey(TNode& n) { return Index(n.FByDetailKey, n, FieldName(n, n.DetailKeyField)); }
  TIndex& ByKey(TNode& n) { return Index(n.FByKey, n, n.KeyFieldName); }
  // Holds the master's records but is cached on the detail node, because the key field's name
  // belongs to that link and may differ between details of one master.
  TIndex& MasterLookup(TNode& n) { return Index(n.FMasterLookup, *n.Master, n.MasterKeyFieldName); }
  static std::string FieldName(const TNode& n, int field) {
    return n.FTable->Schema()->Fields().Item(field)->Name();
  }
  // Whole-table lookups need an index file, so a missing one stops the rebuild with the table and
  // field named. A field of -1 has no name to look up and is reported as empty.
  static std::shared_ptr<zeb::IZEBIndexFile> IndexFile(const TNode& n, int number, int field) {
    auto file = number < 0 ? nullptr : n.FTable->IndexFile(number);
    if (!file) {
      FailLinker(base::Format("表[%s]的字段[%s]没有索引",
                              {n.FTable->Name(), field < 0 ? std::string() : FieldName(n, field)}));
    }
    return file;
  }
  static std::vector<TRecordPtr> WithKey(const TNode& n, int number, int field,
                                         const base::Variant& key) {
    return IndexFile(n, number, field)->RecordsWithKey(key)->ToArray();
  }
  void CheckLevel(int d, int l) {
    if (d > kMaxRowLevel || l > kMaxRowLevel) {
      FailLinker(base::Format("行的层次超过%d层，无法显示", {kMaxRowLevel}));
    }
  }

  // A position outside the list appends. The position then moves past the new row, so consecutive
  // calls keep their order.
  void InsertRow(std::unique_ptr<TZEBLinkerRowNode> row) {
    auto& items = R.FItems;
    const int at = R.FInsertPosition;
    if (at < 0 || at >= static_cast<int>(items.size())) {
      items.push_back(std::move(row));
    } else {
      items.insert(items.begin() + at, std::move(row));
    }
    ++R.FInsertPosition;
  }

  void InsertRecordRow(const TNode& n, TRecordPtr record, int d, int l) {
    // Must come before the casts below, which would cut a larger value.
    CheckLevel(d, l);
    auto row = std::make_unique<TZEBRecordRowNode>(&R, std::move(record));
    row->ViewIndex = static_cast<std::uint8_t>(n.Index);
    row->Depth = static_cast<std::uint8_t>(d);
    row->Level = static_cast<std::uint8_t>(l);
    R.FMaxDepth = std::max<std::uint32_t>(R.FMaxDepth, static_cast<std::uint32_t>(d));
    InsertRow(std::move(row));
  }

  void AddExpandRows(const TNode& n, int d, int l, bool header) {
    const auto& texts = header ? n.HeaderTexts : n.TotalTexts;
    const auto& numbered = header ? n.HeaderNumbered : n.TotalNumbered;
    // One check is enough, as the rows added here share depth and level.
    CheckLevel(d, l);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::unique_ptr<TZEBLinkerRowNode> row;
      if (header) {
        row = std::make_unique<TZEBHeaderRowNode>(&R,
                                                  std::make_unique<TZEBHeaderRowRecord>(texts[i]));
      } else {
        row =
            std::make_unique<TZEBTotalRowNode>(&R, std::make_unique<TZEBTotalRowRecord>(texts[i]));
      }
      row->ViewIndex = static_cast<std::uint8_t>(n.Index);
      row->Depth = static_cast<std::uint8_t>(d);
      row->Level = static_cast<std::uint8_t>(l);
      row->ExpandIndex = static_cast<std::uint8_t>(i);
      // The flag list may be shorter than the texts; rows without a flag are not numbered.
      row->Numbered = i < numbered.size() && numbered[i] != 0;
      R.FMaxDepth = std::max<std::uint32_t>(R.FMaxDepth, static_cast<std::uint32_t>(d));
      InsertRow(std::move(row));
    }
  }
  void AddHeaderRows(const TNode& n, int d, int l) {
    if (n.HasHeaderRows) AddExpandRows(n, d, l, true);
  }
  void AddTotalRows(const TNode& n, int d, int l) {
    if (n.HasTotalRows) AddExpandRows(n, d, l, false);
  }

  // The record's row, then the rows of the node's detail views below it.
  void PlaceRecord(TNode& n, const TRecordPtr& record, int d, int l, bool nullMasterValue) {
    InsertRecordRow(n, record, d, l);
    if (TNode* c = n.FirstChild) {
      const base::Variant value =
          nullMasterValue ? base::Variant::Null() : ValueOf(*record, c->MasterKeyField);
      BuildChain(c, d + 1, c->IsTreeWithMasterView ? l + 1 : l, value, false);
    }
  }

  // Lists a chain of sibling views below one record, or the roots. With suppressed set, views that
  // are not at the top add only their orphans. Example: for a1, a2 with detail b1 of a1 and b9
  // without a master, a1 goes in first, then b9 in front of it and b1 at the end, then a2: b9, a1,
  // b1, a2.
  void BuildChain(TNode* first, int d, int l, const base::Variant& masterValue, bool suppressed) {
    for (TNode* n = first; n != nullptr; n = n->Next) {
      const bool whole = n->FWholeTable;
      if (IsTop(*n, d)) {
        R.FInsertPosition = R.GetCount();
        if (HasTree(*n)) {
          whole ? ListTreeFromTable(*n, d, l) : ListTreeFromView(*n, d, l);
        } else {
          ListAll(*n, d, l);
        }
        continue;
      }
      // Orphans collect at the front of the list. FSavedPosition remembers where that block ends,
      // so orphans of the next view follow it; normal rows then go on at the end.
      R.FInsertPosition = R.FSavedPosition;
      PlaceOrphanRows(*n);
      R.FSavedPosition = R.FInsertPosition;
      R.FInsertPosition = R.GetCount();
      if (suppressed) continue;
      if (HasTree(*n)) {
        whole ? ListTreeDetailFromTable(*n, d, l, masterValue)
              : ListTreeDetailFromView(*n, d, l, masterValue);
      } else {
        whole ? ListDetailFromTable(*n, d, l, masterValue)
              : ListDetailFromView(*n, d, l, masterValue);
      }
    }
  }

  // An empty view at the top still lists its details' records (or their orphans).
  void EmptyViewDetails(TNode& n, int d, int l) {
    // The depth stays the same, as no row was placed. At depth 0 the details thus count as top
    // views and are listed in full; deeper down suppressed leaves just their orphans.
    if (n.FirstChild) BuildChain(n.FirstChild, d, l, base::Variant::Null(), true);
  }

  void ListAll(TNode& n, int d, int l) {
    AddHeaderRows(n, d, l);
    const int count = n.View->Count();
    if (count == 0) {
      EmptyViewDetails(n, d, l);
    } else {
      const bool property = IsLinkerPropertyTable(n.FTable.get());
      for (int i = 0; i < count; ++i) PlaceRecord(n, n.View->Item(i), d, l, property);
    }
    AddTotalRows(n, d, l);
  }

  void ListTreeFromTable(TNode& n, int d, int l) {
    AddHeaderRows(n, d, l);
    if (n.View->Count() == 0) {
      EmptyViewDetails(n, d, l);
    } else if (IsLinkerPropertyTable(n.FTable.get())) {
      PlaceRecord(n, n.FTable->Item(0), d, l, true);
    } else {
      // Roots are the records whose tree parent is Null, taken straight from the index file; their
      // descendants follow through the same index.
      for (const TRecordPtr& root :
           WithKey(n, n.TreeParentIndex, n.TreeParentField, base::Variant::Null())) {
        PlaceRecord(n, root, d, l, false);
        PlaceTreeChildren(n, root, true, d + 1, NextTreeLevel(n, l));
      }
    }
    AddTotalRows(n, d, l);
  }

  // Works from the view's own records, for a view that does not show its whole table. A record
  // whose parent was filtered out has no place below it, so it becomes a root here.
  void ListTreeFromView(TNode& n, int d, int l) {
    AddHeaderRows(n, d, l);
    const int count = n.View->Count();
    if (count == 0) {
      EmptyViewDetails(n, d, l);
    } else if (IsLinkerPropertyTable(n.FTable.get())) {
      PlaceRecord(n, n.View->Item(0), d, l, true);
    } else {
      for (int i = 0; i < count; ++i) {
        TRecordPtr record = n.View->Item(i);
        if (HasParentInView(n, *record)) continue;
        PlaceRecord(n, record, d, l, false);
        PlaceTreeChildren(n, record, false, d + 1, NextTreeLevel(n, l));
      }
    }
    AddTotalRows(n, d, l);
  }

  // A record whose parent stands in the view comes as that parent's child.
  bool HasParentInView(TNode& n, const IZEBRecord& record) {
    const base::Variant parent = record.GetValue(n.TreeParentField);
    if (parent.IsNullOrEmpty() || n.KeyField < 0) return false;
    return !ByKey(n).Lookup(parent).empty();
  }

  void ListDetailFromTable(TNode& n, int d, int l, const base::Variant& masterValue) {
    const auto records = WithKey(n, n.DetailKeyIndex, n.DetailKeyField, masterValue);
    // No header or total rows are added for a master without details. The deeper views are still
    // visited, as their orphans have to be placed once.
    if (records.empty()) {
      if (n.FirstChild) BuildChain(n.FirstChild, d, l, masterValue, true);
      return;
    }
    AddHeaderRows(n, d, l);
    for (const TRecordPtr& record : records) PlaceRecord(n, record, d, l, false);
    AddTotalRows(n, d, l);
  }

  // Same steps as ListDetailFromTable, but the lookup covers just the records the view holds.
  void ListDetailFromView(TNode& n, int d, int l, const base::Variant& masterValue) {
    const auto records = ByDetailKey(n).Lookup(masterValue);
    if (records.empty()) {
      if (n.FirstChild) BuildChain(n.FirstChild, d, l, masterValue, true);
      return;
    }
    AddHeaderRows(n, d, l);
    for (const TRecordPtr& record : records) PlaceRecord(n, record, d, l, false);
    AddTotalRows(n, d, l);
  }

  void ListTreeDetailFromTable(TNode& n, int d, int l, const base::Variant& masterValue) {
    if (n.View->Count() == 0) {
      if (n.FirstChild) BuildChain(n.FirstChild, d, l, masterValue, true);
      return;
    }
    const auto candidates = WithKey(n, n.DetailKeyIndex, n.DetailKeyField, masterValue);
    if (candidates.empty()) return;
    // Header and total rows frame the tree only when there is no master value; below a real master
    // record the tree comes without them.
    const bool atTop = masterValue.IsNullOrEmpty();
    if (atTop) AddHeaderRows(n, d, l);
    for (const TRecordPtr& record : candidates) {
      // Records with a tree parent are left to be reached through it. PlaceTreeChildren matches
      // the tree parent alone, so a child's own detail key plays no part.
      if (!record->IsNull(n.TreeParentField)) continue;
      PlaceRecord(n, record, d, l, false);
      PlaceTreeChildren(n, record, true, d + 1, NextTreeLevel(n, l));
    }
    if (atTop) AddTotalRows(n, d, l);
  }

  void ListTreeDetailFromView(TNode& n, int d, int l, const base::Variant& masterValue) {
    if (n.View->Count() == 0) {
      if (n.FirstChild) BuildChain(n.FirstChild, d, l, masterValue, true);
      return;
    }
    const auto records = ByDetailKey(n).Lookup(masterValue);
    if (records.empty()) return;
    const bool atTop = masterValue.IsNullOrEmpty();
    if (atTop) AddHeaderRows(n, d, l);
    for (const TRecordPtr& record : records) {
      // The parent is searched in the whole view, not just among the records of this master.
      if (HasParentInView(n, *record)) continue;
      PlaceRecord(n, record, d, l, false);
      PlaceTreeChildren(n, record, false, d + 1, NextTreeLevel(n, l));
    }
    if (atTop) AddTotalRows(n, d, l);
  }

  // The tree below a placed record; the record stands on the walk's path meanwhile.
  void PlaceTreeChildren(TNode& n, const TRecordPtr& parent, bool useIndex, int d, int l) {
    if (n.KeyField < 0) return;
    const base::Variant key = parent->GetValue(n.KeyField);
    if (key.IsNullOrEmpty()) return;
    // The table pointer is part of the entry, since record IDs may repeat between tables.
    FPath.push_back({n.FTable.get(), parent->ID()});
    ListTreeChildren(n, useIndex, key, d, l);
    FPath.pop_back();
  }

  // Children come from the table's index file or from the view's cached index, matching how the
  // parent was found; useIndex is handed down unchanged.
  void ListTreeChildren(TNode& n, bool useIndex, const base::Variant& key, int d, int l) {
    std::vector<TRecordPtr> children;
    if (useIndex) {
      children = WithKey(n, n.TreeParentIndex, n.TreeParentField, key);
    } else {
      const auto found = ByTreeParent(n).Lookup(key);
      children.assign(found.begin(), found.end());
    }
    for (const TRecordPtr& child : children) {
      if (OnPath(n, *child)) continue;
      PlaceRecord(n, child, d, l, false);
      PlaceTreeChildren(n, child, useIndex, d + 1, NextTreeLevel(n, l));
    }
  }

  // A record already on the path would make the walk endless: it is left out once and
  // reported.
  bool OnPath(const TNode& n, const IZEBRecord& record) {
    const TZEBLinkerRecordKey key{n.FTable.get(), record.ID()};
    if (std::find(FPath.begin(), FPath.end(), key) == FPath.end()) return false;
    if (L.FRebuildProblem.empty()) {
      L.FRebuildProblem = base::Format("表[%s]中记录[%d]是自己的下级，树中不再展开",
                                       {n.FTable->Name(), record.ID()});
    }
    return true;
  }

  // A detail counts as having a master only if the master's view holds it: a master removed by a
  // filter makes its details orphans. For a whole table the index file is asked first, and Locate
  // serves when the field has no index.
  bool HasMasterRecord(TNode& n, const base::Variant& value) {
    if (value.IsNullOrEmpty()) return false;
    TNode& master = *n.Master;
    if (master.FWholeTable) {
      const int number = master.FTable->IndexFileOf(n.MasterKeyFieldName);
      if (number >= 0) return master.FTable->IndexFile(number)->CountWithKey(value) > 0;
      return master.FTable->Locate(n.MasterKeyFieldName, value) != nullptr;
    }
    return !MasterLookup(n).Lookup(value).empty();
  }

  // Looks only at the rows up to the insert position, where orphans gather. It keeps a record
  // already placed as the tree child of an earlier orphan from being placed again.
  bool StandsAtTop(const TNode& n, const IZEBRecord& record) const {
    const int last = std::min(R.FInsertPosition, R.GetCount() - 1);
    for (int i = 0; i <= last; ++i) {
      const auto& row = R.FItems[i];
      if (row->Kind != TZEBLinkerRowKind::Record || row->ViewIndex != n.Index) continue;
      const auto placed = row->GetRecord();
      if (placed && placed->ID() == record.ID()) return true;
    }
    return false;
  }

  // Places the detail records that have no master record. BuildChain calls this for each master
  // row, so FProcessed makes sure the work is done once per view and rebuild. Views directly under
  // a property table are skipped: they are listed in full anyway.
  void PlaceOrphanRows(TNode& n) {
    if (std::find(L.FProcessed.begin(), L.FProcessed.end(), &n) != L.FProcessed.end()) return;
    if (IsLinkerPropertyTable(n.FTable.get()) || n.Master == nullptr ||
        IsLinkerPropertyTable(n.Master->FTable.get())) {
      return;
    }
    L.FProcessed.push_back(&n);
    int depth = 0;
    int level = 0;
    // Under a property table, orphans stand one depth below its record, and one level if its first
    // detail view is shown as a tree with the master. Otherwise they are roots.
    for (const TNode* m = n.Master; m != nullptr; m = m->Master) {
      if (IsLinkerPropertyTable(m->FTable.get())) {
        depth = 1;
        level = m->FirstChild != nullptr && m->FirstChild->IsTreeWithMasterView ? 1 : 0;
        break;
      }
    }
    const int count = n.View->Count();
    for (int i = 0; i < count; ++i) {
      TRecordPtr record = n.View->Item(i);
      if (HasMasterRecord(n, ValueOf(*record, n.DetailKeyField))) continue;
      if (StandsAtTop(n, *record)) continue;
      InsertRecordRow(n, record, depth, level);
      if (n.TreeParentField != -1) {
        PlaceTreeChildren(n, record, n.FWholeTable, depth + 1, NextTreeLevel(n, level));
      }
    }
  }

  // A row's parent is the nearest enclosing row (by depth) one level up; siblings share it.
  void ComputeParentRows() {
    auto& items = R.FItems;
    std::vector<int> enclosing;  // rows enclosing the current one, outermost first
    std::unordered_map<int, int> lastChild;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
      TZEBLinkerRowNode& row = *items[i];
      row.RowIndex = i;
      // Drops rows that are not above this one, leaving exactly its ancestors by depth.
      while (!enclosing.empty() && items[enclosing.back()]->Depth >= row.Depth) {
        enclosing.pop_back();
      }
      if (row.Level == 0) {
        row.ParentRow = -1;
      } else {
        // Depth may grow without level, so the nearest enclosing row is not always the parent. For
        // (depth, level) rows (0,0), (1,0), (2,1) the search from row 2 stops at row 1, the
        // nearest with level 0.
        for (auto it = enclosing.rbegin(); it != enclosing.rend(); ++it) {
          if (items[*it]->Level + 1 != row.Level) continue;
          row.ParentRow = *it;
          // Remembers the last child seen for each parent. With rows 1 and 2 both under row 0, row
          // 1 is stored first; when row 2 comes, row 1 is marked as having a next sibling and row
          // 2 takes its slot.
          auto [slot, added] = lastChild.try_emplace(*it, i);
          if (!added) {
            items[slot->second]->HasNextSibling = true;
            slot->second = i;
          }
          break;
        }
      }
      enclosing.push_back(i);
    }
  }

  TZEBMultiViewLinker& L;
  TZEBLinkerRowNodes& R;
  std::vector<TZEBLinkerRecordKey> FPath;
};

// ---- the linker
// ------------------------------------------------------------------------------------

TZEBMultiViewLinker::TZEBMultiViewLinker(bool bindFlag) : FBindFlag(bindFlag) {}

TZEBMultiViewLinker::~TZEBMultiViewLinker() {
  try {
    DetachObservers();
  } catch (...) {
    // A setting that cannot return to the design state must not stop the linker going.
  }
}

// Null views are ruled out first, as the later checks dereference them. One view may be bound once
// only: masters are found by view pointer.
void TZEBMultiViewLinker::ValidateViews(const std::vector<std::shared_ptr<IZEBView>>& views) const {
  for (const auto& view : views) {
    if (!view) FailLinker("绑定的视图为空");
  }
  for (const auto& view : views) {
    if (view->Table()->State() == zeb::TZEBState::Design) FailLinker("绑定的视图不在运行状态");
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (views[i] == views[j]) FailLinker("绑定的视图重复");
    }
  }
}

// Checks explicit links before any node is made. Entries with AutoLink are skipped, because their
// links come from the schema.
void TZEBMultiViewLinker::ValidateInfos(const std::vector<TZEBBindViewInfo>& infos) const {
  std::vector<std::shared_ptr<IZEBView>> views;
  views.reserve(infos.size());
  for (const auto& info : infos) views.push_back(info.View);
  ValidateViews(views);
  // The field must exist, be of an integer type and carry an index.
  auto checkKey = [](const IZEBTable& table, const std::string& name) {
    const auto field = table.Schema()->Fields().Find(name);
    if (!field) FailLinker(base::Format("字段名[%s]非法", {name}));
    if (!IsLinkerIntegerType(field->DataType()))
      FailLinker(base::Format("字段[%s]必须是整数类型", {name}));
    if (table.IndexFileOf(name) < 0) FailLinker(base::Format("字段[%s]必须是索引字段", {name}));
    // The normalised type goes back to the caller, so the two ends of a link can be compared.
    return zeb::NormalizeDataType(field->DataType());
  };
  for (const auto& info : infos) {
    if (info.AutoLink) continue;
    const auto table = info.View->Table();
    if (info.MasterView) {
      if (std::find(views.begin(), views.end(), info.MasterView) == views.end()) {
        FailLinker("主视图不在列表中");
      }
      const auto detailType = checkKey(*table, info.DetailKeyFieldName);
      const auto masterType = checkKey(*info.MasterView->Table(), info.MasterKeyFieldName);
      if (detailType != masterType) {
        FailLinker(base::Format("字段[%s]和字段[%s]数据类型不一致",
                                {info.DetailKeyFieldName, info.MasterKeyFieldName}));
      }
    }
    if (!info.TreeParentFieldName.empty()) checkKey(*table, info.TreeParentFieldName);
  }
}

// Ties the setting to the views by position: table setting i gets view i, which is why the counts
// must agree. The count is checked before the setting is touched.
void TZEBMultiViewLinker::BindGridSetting(const std::vector<std::shared_ptr<IZEBView>>& views,
                                          TZEBGridSetting* setting,
                                          const TZEBLinkerRefSource& titleRowSource,
                                          const TZEBLinkerRefSource& columnSource) {
  if (setting == nullptr) {
    FGridSetting = nullptr;
    return;
  }
  if (setting->TableSettings().GetCount() != static_cast<int>(views.size())) {
    FailLinker("绑定的视图个数 <> 配置的视图个数");
  }
  // References are exchanged in design state, and the setting leaves it only after each table
  // setting has its view.
  setting->SetDesigning(true);
  ApplyRefSource(setting->TitleRows(), titleRowSource);
  ApplyRefSource(setting->ColSettings(), columnSource);
  for (std::size_t i = 0; i < views.size(); ++i) {
    setting->TableSettings().GetItem(static_cast<int>(i))->SetView(views[i]);
  }
  setting->SetDesigning(false);
  FGridSetting = setting;
}

// Returns the setting to design state and drops its references to records and views. The setting
// must still exist at this point, including when the linker is destroyed.
void TZEBMultiViewLinker::UnbindGridSetting() {
  if (FGridSetting == nullptr) return;
  FGridSetting->SetDesigning(true);
  FGridSetting->TitleRows().SetRefRecord(nullptr);
  FGridSetting->ColSettings().SetRefRecord(nullptr);
  for (int i = 0; i < FGridSetting->TableSettings().GetCount(); ++i) {
    FGridSetting->TableSettings().GetItem(i)->SetView(nullptr);
  }
}

// Null means "no setting for this view"; ApplyTableSetting then falls back to its defaults.
TZEBTableSetting* TZEBMultiViewLinker::TableSettingAt(int index) const {
  if (FGridSetting == nullptr || index >= FGridSetting->TableSettings().GetCount()) return nullptr;
  return FGridSetting->TableSettings().GetItem(index);
}

void TZEBMultiViewLinker::Bind(const std::vector<std::shared_ptr<IZEBView>>& views,
                               TZEBGridSetting* setting, TZEBLinkerRefSource titleRowSource,
                               TZEBLinkerRefSource columnSource, bool bindFlag,
                               std::vector<std::shared_ptr<IZEBView>> markedViews) {
  const auto keptViews = views;  // the caller may pass the linker's own copy (Rebind)
  FBindFlag = bindFlag;
  // Detaching comes before the checks, so views that are refused leave the linker unbound instead
  // of on its old views. It also empties FBoundViews, hence the copy above.
  DetachObservers();
  ValidateViews(keptViews);
  BindGridSetting(keptViews, setting, titleRowSource, columnSource);
  FTitleRowSource = std::move(titleRowSource);
  FColumnSource = std::move(columnSource);
  FMarkedViews = std::move(markedViews);
  FBoundViews = keptViews;
  FBindInfos.clear();
  for (std::size_t i = 0; i < keptViews.size(); ++i) {
    const bool marked =
        std::find(FMarkedViews.begin(), FMarkedViews.end(), keptViews[i]) != FMarkedViews.end();
    // Nodes are made in the order of the views, and each is linked to views already added; a
    // master must therefore stand before its details.
    AddAutoLinkedNode(keptViews[i], TableSettingAt(static_cast<int>(i)), marked ? 1 : 0);
  }
  ObserveViews();
  Rebuild();
}

// Same course as Bind, for views whose links are spelled out. Entries with AutoLink may be mixed
// in and are linked by schema.
void TZEBMultiViewLinker::BindInfos(const std::vector<TZEBBindViewInfo>& infos,
                                    TZEBGridSetting* setting, TZEBLinkerRefSource titleRowSource,
                                    TZEBLinkerRefSource columnSource, bool bindFlag) {
  const auto keptInfos = infos;
  FBindFlag = bindFlag;
  DetachObservers();
  ValidateInfos(keptInfos);
  std::vector<std::shared_ptr<IZEBView>> views;
  for (const auto& info : keptInfos) views.push_back(info.View);
  BindGridSetting(views, setting, titleRowSource, columnSource);
  FTitleRowSource = std::move(titleRowSource);
  FColumnSource = std::move(columnSource);
  FBindInfos = keptInfos;
  FBoundViews.clear();
  FMarkedViews.clear();
  for (std::size_t i = 0; i < keptInfos.size(); ++i) {
    TZEBTableSetting* tableSetting = TableSettingAt(static_cast<int>(i));
    if (keptInfos[i].AutoLink) {
      AddAutoLinkedNode(keptInfos[i].View, tableSetting, keptInfos[i].Marked);
    } else {
      AddExplicitNode(keptInfos[i], tableSetting);
    }
  }
  ObserveViews();
  Rebuild();
}

// Bind clears FBindInfos and BindInfos clears FBoundViews, so the filled list tells which way the
// linker was last bound. With both empty there is nothing to do.
void TZEBMultiViewLinker::Rebind() {
  if (!FBoundViews.empty()) {
    Bind(FBoundViews, FGridSetting, FTitleRowSource, FColumnSource, FBindFlag, FMarkedViews);
  } else if (!FBindInfos.empty()) {
    BindInfos(FBindInfos, FGridSetting, FTitleRowSource, FColumnSource, FBindFlag);
  }
}

void TZEBMultiViewLinker::ObserveViews() {
  for (const auto& node : FViewNodes.FItems) {
    if (!node->View->IsRegistered(this)) node->View->RegisterObserver(this);
  }
}

// Undoes a bind. Views are unregistered while the nodes still hold them, and FProcessed is emptied
// before the nodes it points to are destroyed. FBindInfos stays.
void TZEBMultiViewLinker::DetachObservers() {
  FPendingFields.clear();
  FFocusRecord.reset();
  for (const auto& node : FViewNodes.FItems) {
    if (node->View && node->View->IsRegistered(this)) node->View->UnregisterObserver(this);
  }
  FProcessed.clear();
  FRowNodes.Clear();
  FViewNodes.Clear();
  FBoundViews.clear();
  FMarkedViews.clear();
  UnbindGridSetting();
}

// Makes a node and hangs it into the tree. A given master takes it as last child. Without one, a
// property table goes among the roots, and another table becomes a child of a property node
// already present, or else the last root.
TZEBLinkerViewNode* TZEBMultiViewLinker::CreateViewNode(TZEBLinkerViewNode* master,
                                                        std::shared_ptr<IZEBView> view,
                                                        std::uint8_t marked) {
  auto& items = FViewNodes.FItems;
  auto owned = std::make_unique<TZEBLinkerViewNode>();
  TZEBLinkerViewNode* node = owned.get();
  node->View = std::move(view);
  node->FTable = node->View->Table();
  node->Marked = marked;
  node->Index = static_cast<std::uint32_t>(items.size());
  auto appendToChain = [](TZEBLinkerViewNode* head, TZEBLinkerViewNode* added) {
    while (head->Next != nullptr) head = head->Next;
    head->Next = added;
    added->Prev = head;
  };
  auto insertAfter = [](TZEBLinkerViewNode* at, TZEBLinkerViewNode* added) {
    added->Next = at->Next;
    if (at->Next != nullptr) at->Next->Prev = added;
    at->Next = added;
    added->Prev = at;
  };
  if (master != nullptr) {
    node->Master = master;
    if (master->FirstChild == nullptr) {
      master->FirstChild = node;
    } else {
      appendToChain(master->FirstChild, node);
    }
  } else if (!items.empty()) {
    TZEBLinkerViewNode* property = nullptr;
    TZEBLinkerViewNode* lastRoot = nullptr;
    // Finds the last property node and the last root made so far. The first node never has a
    // master, so lastRoot is set after this loop.
    for (const auto& item : items) {
      if (IsLinkerPropertyTable(item->FTable.get())) property = item.get();
      if (item->Master == nullptr) lastRoot = item.get();
    }
    if (IsLinkerPropertyTable(node->FTable.get())) {
      // Property nodes stay side by side; the first one goes behind the last root. Views bound
      // earlier remain roots and do not move below it.
      insertAfter(property != nullptr ? property : lastRoot, node);
    } else if (property != nullptr) {
      node->Master = property;
      if (property->FirstChild == nullptr) {
        property->FirstChild = node;
      } else {
        appendToChain(property->FirstChild, node);
      }
    } else {
      appendToChain(items.front().get(), node);
    }
  }
  // Key and tree parent come from the schema by default; AddExplicitNode replaces them afterwards.
  const auto schema = node->FTable->Schema();
  node->KeyFieldName = schema->PrimaryKeyName();
  node->KeyField = node->KeyFieldName.empty() ? -1 : node->FTable->FieldIndex(node->KeyFieldName);
  if (const auto parent = schema->ParentKey()) {
    node->TreeParentField = parent->Index();
    node->TreeParentIndex = node->FTable->IndexFileOf(parent->Name());
  }
  // The node is stored last, so its Index, taken from the size above, equals its place in the
  // list.
  items.push_back(std::move(owned));
  return node;
}

// Without a setting, trees are shown with levels, both inside the view and below its master, and
// no header or total texts are taken.
void TZEBMultiViewLinker::ApplyTableSetting(TZEBLinkerViewNode& node, TZEBTableSetting* setting) {
  if (setting == nullptr) {
    node.IsTree = true;
    node.IsTreeWithMasterView = true;
    return;
  }
  node.IsTree = setting->GetIsTree();
  node.IsTreeWithMasterView = setting->GetIsTreeWithMasterView();
  auto take = [](TZEBExpandRowFieldSettings* row, std::vector<std::vector<std::string>>& texts,
                 std::vector<std::uint8_t>& numbered) {
    std::vector<std::string> cells;
    // Cell texts are copied, so rebuilds do not read the setting's cells again; MoveColumnTexts
    // keeps the copies in column order.
    for (int j = 0; j < row->GetCount(); ++j) cells.push_back(row->GetItem(j)->GetValue());
    texts.push_back(std::move(cells));
    numbered.push_back(row->GetNumbered() ? 1 : 0);
  };
  node.HasHeaderRows = setting->HasHeaderRows();
  for (int i = 0; i < setting->GetHeaderRowCount(); ++i) {
    take(setting->GetHeaderRow(i), node.HeaderTexts, node.HeaderNumbered);
  }
  node.HasTotalRows = setting->HasTotalRows();
  for (int i = 0; i < setting->GetTotalRowCount(); ++i) {
    take(setting->GetTotalRow(i), node.TotalTexts, node.TotalNumbered);
  }
}

void TZEBMultiViewLinker::AddAutoLinkedNode(std::shared_ptr<IZEBView> view,
                                            TZEBTableSetting* setting, std::uint8_t marked) {
  const auto table = view->Table();
  const auto schema = table->Schema();
  TZEBLinkerViewNode* master = nullptr;
  const auto& items = FViewNodes.FItems;
  // Searches backwards, so of several views the table refers to, the one bound last becomes the
  // master. The view's own table is passed over: a reference to itself describes a tree, not a
  // master.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const auto& other = (*it)->FTable;
    if (other != table && schema->RefersTo(*other->Schema())) {
      master = it->get();
      break;
    }
  }
  TZEBLinkerViewNode* node = CreateViewNode(master, std::move(view), marked);
  node->AutoLinked = true;
  if (master != nullptr) {
    const auto& masterTable = master->FTable;
    const auto database = masterTable->Database();
    const std::string name = database
                                 ? base::Format("%s.%s", {database->Name(), masterTable->Name()})
                                 : masterTable->Name();
    // The foreign key is asked for by "database.table", or by the bare table name when the table
    // has no database.
    if (const auto key = schema->ForeignKeyTo(name)) {
      node->DetailKeyField = key->Index();
      node->DetailKeyIndex = table->IndexFileOf(key->Name());
    }
    node->MasterKeyFieldName = masterTable->Schema()->PrimaryKeyName();
    node->MasterKeyField =
        node->MasterKeyFieldName.empty() ? -1 : masterTable->FieldIndex(node->MasterKeyFieldName);
  }
  ApplyTableSetting(*node, setting);
}

void TZEBMultiViewLinker::AddExplicitNode(const TZEBBindViewInfo& info, TZEBTableSetting* setting) {
  TZEBLinkerViewNode* master = nullptr;
  if (info.MasterView) {
    const auto& items = FViewNodes.FItems;
    // Only nodes made so far are searched, so a master has to be listed before its details.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if ((*it)->View == info.MasterView) {
        master = it->get();
        break;
      }
    }
  }
  TZEBLinkerViewNode* node = CreateViewNode(master, info.View, info.Marked);
  node->AutoLinked = false;
  const auto& table = node->FTable;
  if (info.MasterView) {
    node->DetailKeyField = table->FieldIndex(info.DetailKeyFieldName);
    node->DetailKeyIndex = table->IndexFileOf(info.DetailKeyFieldName);
    node->MasterKeyField = info.MasterView->Table()->FieldIndex(info.MasterKeyFieldName);
    node->MasterKeyFieldName = info.MasterKeyFieldName;
  }
  // A key field named by the caller wins over the schema's primary key.
  if (!info.KeyFieldName.empty()) {
    node->KeyFieldName = info.KeyFieldName;
    node->KeyField = table->FieldIndex(info.KeyFieldName);
  }
  // The tree parent found in the schema is discarded: an explicit view forms a tree only if its
  // info names the field.
  node->TreeParentField = -1;
  node->TreeParentIndex = -1;
  if (!info.TreeParentFieldName.empty()) {
    node->TreeParentField = table->FieldIndex(info.TreeParentFieldName);
    if (node->TreeParentField != -1) {
      node->TreeParentIndex = table->IndexFileOf(info.TreeParentFieldName);
    }
  }
  ApplyTableSetting(*node, setting);
}

// The bracket makes the rebuild run when this method returns, or with the outermost EndUpdate if
// one is already open.
void TZEBMultiViewLinker::Refresh() {
  TEndUpdateGuard bracket(*this);
  MarkRebuild();
}

// Single field changes are dropped, because the rebuild covers them. Rows are not touched before
// the outermost EndUpdate.
void TZEBMultiViewLinker::MarkRebuild() {
  if (FRebuildPending) return;
  FRebuildPending = true;
  FPendingFields.clear();
}

// Builds all rows anew between BeginRebuild and EndRebuild of the observers that are grids. On an
// error the caches are released and the grids still get their EndRebuild before the exception goes
// on.
void TZEBMultiViewLinker::Rebuild() {
  // One copy serves both calls, so an observer attached during the rebuild gets no EndRebuild
  // without its BeginRebuild.
  const auto observers = ObserversCopy();
  for (IZEBLinkerObserver* observer : observers) {
    if (auto* grid = dynamic_cast<zeb::IZEBGridObserver*>(observer)) grid->BeginRebuild();
  }
  auto endRebuild = [&] {
    for (IZEBLinkerObserver* observer : observers) {
      if (auto* grid = dynamic_cast<zeb::IZEBGridObserver*>(observer)) grid->EndRebuild();
    }
  };
  // The caches hold shared record pointers and describe the views at this moment; kept longer,
  // they would hold deleted records alive and feed old data to the next walk.
  auto releaseDerived = [this] {
    for (const auto& node : FViewNodes.FItems) {
      node->FRecords.clear();
      node->FRecordsTaken = false;
      node->FByTreeParent.reset();
      node->FByDetailKey.reset();
      node->FByKey.reset();
      node->FMasterLookup.reset();
    }
    FProcessed.clear();
  };
  try {
    FRowNodes.Clear();
    FRebuildProblem.clear();
    if (FViewNodes.GetCount() > 0) {
      TBuilder(*this).Run();
      releaseDerived();
      auto& index = FRowNodes.FRecordIndex;
      index.reserve(FRowNodes.FItems.size());
      for (int i = 0; i < FRowNodes.GetCount(); ++i) {
        const auto& row = FRowNodes.FItems[i];
        if (row->Kind != TZEBLinkerRowKind::Record) continue;
        const auto record = row->GetRecord();
        // The same record may stand in several rows, for instance below two masters, so one key
        // can have several entries.
        if (record) index.emplace(TZEBLinkerRecordKey{record->Table().get(), record->ID()}, i);
      }
      // Set last: until the index is complete, RowsOfRecord answers with no rows.
      FRowNodes.FIndexBuilt = true;
    }
  } catch (...) {
    releaseDerived();
    endRebuild();
    throw;
  }
  endRebuild();
}

std::vector<int> TZEBMultiViewLinker::RowsOfRecord(const IZEBRecord& record) const {
  std::vector<int> rows;
  if (!FRowNodes.FIndexBuilt) return rows;
  const auto [first, last] =
      FRowNodes.FRecordIndex.equal_range(TZEBLinkerRecordKey{record.Table().get(), record.ID()});
  for (auto it = first; it != last; ++it) rows.push_back(it->second);
  // Entries of one key come in no promised row order; sorting gives them from top to bottom.
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Follows a moved column without a rebuild. The nodes' texts are changed for later rebuilds and
// the existing rows for the present display; both use final positions, as MoveField does.
void TZEBMultiViewLinker::MoveColumnTexts(int fromIndex, int toIndex) {
  auto move = [&](std::vector<std::string>& texts) {
    const int count = static_cast<int>(texts.size());
    if (fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex >= count) return;
    std::string text = std::move(texts[fromIndex]);
    texts.erase(texts.begin() + fromIndex);
    texts.insert(texts.begin() + toIndex, std::move(text));
  };
  for (const auto& node : FViewNodes.FItems) {
    for (auto& texts : node->HeaderTexts) move(texts);
    for (auto& texts : node->TotalTexts) move(texts);
  }
  for (const auto& row : FRowNodes.FItems) {
    if (row->Kind == TZEBLinkerRowKind::Header) {
      row->GetHeaderRecord()->MoveField(fromIndex, toIndex);
    } else if (row->Kind == TZEBLinkerRowKind::Total) {
      row->GetTotalRecord()->MoveField(fromIndex, toIndex);
    }
  }
}

// ---- observers and brackets -------------------------------------------------------------------

void TZEBMultiViewLinker::Attach(IZEBLinkerObserver* observer) {
  if (observer == nullptr) return;
  FObservers.push_back(observer);
  // A late observer is brought up to the open brackets: with two open it gets two BeginUpdate
  // calls, so the ends to come match.
  for (int i = 0; i < FUpdateCount; ++i) observer->BeginUpdate();
}

// Removes one registration and closes the brackets the observer has seen open, so its own count
// returns to zero.
void TZEBMultiViewLinker::Detach(IZEBLinkerObserver* observer) {
  const auto it = std::find(FObservers.begin(), FObservers.end(), observer);
  if (it == FObservers.end()) return;
  FObservers.erase(it);
  for (int i = 0; i < FUpdateCount; ++i) observer->EndUpdate();
}

void TZEBMultiViewLinker::BeginUpdate() {
  ++FUpdateCount;
  // The loop runs over a copy, since an observer may attach or detach others while it is called.
  for (IZEBLinkerObserver* observer : ObserversCopy()) observer->BeginUpdate();
}

// Only the outermost end does the work: either a rebuild or the collected field changes, then the
// focus. Each observer gets its EndUpdate after that, also when the work throws.
void TZEBMultiViewLinker::EndUpdate() {
  if (FUpdateCount <= 0) return;  // an unmatched end closes nothing
  const int was = FUpdateCount--;
  try {
    if (was == 1) {
      // Taken out of the member first, so changes reported during the notifications do not alter
      // the list being walked.
      auto fields = std::move(FPendingFields);
      FPendingFields.clear();
      if (FRebuildPending) {
        // Cleared before the rebuild, so a change arriving meanwhile can ask for another one.
        FRebuildPending = false;
        if (FGridSetting != nullptr) FGridSetting->PrepareExpandRows();
        Rebuild();
        // Sent after Rebuild, so observers that look at the rows here find the new list.
        for (IZEBLinkerObserver* observer : ObserversCopy()) observer->ViewChanged(0);
      } else {
        for (const auto& field : fields) {
          // A field whose record has gone since the change was noted has nothing left to show.
          if (!field->Record()) continue;
          for (IZEBLinkerObserver* observer : ObserversCopy()) observer->FieldChanged(0, *field);
        }
      }
      // Comes last, when the row of a newly inserted record exists and can be found.
      NotifyFocusRecord();
    }
  } catch (...) {
    // The record to focus is forgotten after a failure, so a later bracket does not jump to it.
    FFocusRecord.reset();
    for (IZEBLinkerObserver* observer : ObserversCopy()) observer->EndUpdate();
    throw;
  }
  for (IZEBLinkerObserver* observer : ObserversCopy()) observer->EndUpdate();
}

void TZEBMultiViewLinker::NotifyFocusRecord() {
  // The member is emptied before the calls, so an observer that sets a new focus record in its
  // callback does not lose it. Without observers the request is dropped.
  auto record = std::move(FFocusRecord);
  FFocusRecord.reset();
  if (!record || FObservers.empty()) return;
  for (IZEBLinkerObserver* observer : ObserversCopy()) observer->FocusRecord(record);
}

// Inside a bracket the record waits for the outermost end, and a later call replaces it.
void TZEBMultiViewLinker::FocusRecord(const std::shared_ptr<IZEBRecord>& record) {
  FFocusRecord = record;
  if (FUpdateCount == 0) NotifyFocusRecord();
}

// The bracket keeps the focus waiting until the rebuild has given the new record a row.
void TZEBMultiViewLinker::RecordInserted(IZEBView& view, int index) {
  TEndUpdateGuard bracket(*this);
  MarkRebuild();
  FocusRecord(view.Item(index));
}

void TZEBMultiViewLinker::RecordsChanged() {
  TEndUpdateGuard bracket(*this);
  MarkRebuild();
}

// The whole list is rebuilt, so the index of the deleted record is not needed.
void TZEBMultiViewLinker::RecordDeleted(int /*index*/) {
  TEndUpdateGuard bracket(*this);
  MarkRebuild();
}

// True for a field that decides where a row stands: its link to the master or its tree parent in
// one of the bound views. Schemas are compared by identity, so a field of the same index in
// another table does not match.
bool TZEBMultiViewLinker::IsStructural(zeb::IZEBField& field) const {
  const auto schema = field.Schema();
  if (!schema) return false;
  const zeb::IZEBTableSchema* owner = schema->TableSchema();
  const int index = field.Index();
  for (const auto& node : FViewNodes.FItems) {
    if (node->FTable->Schema().get() != owner) continue;
    if (index == node->DetailKeyField || index == node->TreeParentField) return true;
  }
  return false;
}

void TZEBMultiViewLinker::FieldChanged(int reason, zeb::IZEBField& field) {
  // The pending rebuild will read the new value anyway.
  if (FRebuildPending) return;
  if (IsStructural(field)) {
    // The inner scope ends before the count is tested below. Without an outer bracket the rebuild
    // has then already run, and observers get the field change on top of it.
    TEndUpdateGuard bracket(*this);
    MarkRebuild();
  }
  if (FUpdateCount == 0) {
    for (IZEBLinkerObserver* observer : ObserversCopy()) observer->FieldChanged(reason, field);
    return;
  }
  if (const auto record = field.Record()) {
    // The reference cannot be stored, so a field handle is fetched from the record and queued;
    // EndUpdate passes it on with reason 0.
    if (auto copy = record->Field(field.Index())) FPendingFields.push_back(std::move(copy));
  }
}

// Opens no bracket of its own: the rows are rebuilt at the next outermost EndUpdate.
void TZEBMultiViewLinker::ViewChanged(int /*reason*/) {
  MarkRebuild();
}

}  // namespace grids
