/*
 * Flattens a forest of views, master and detail or tree, into one list of rows and keeps a cursor
 * on it while the views change. Opening resolves key names to field and index numbers, registers
 * with the views, builds the rows depth first and then places the cursor; the build relies on the
 * numbers resolved before it. Later changes mark the rows dirty inside an update bracket, and
 * closing the outermost bracket rebuilds them. An anchor record, taken before the old rows go,
 * lets the cursor find its record among the new ones. Observers hear of a cursor move when the
 * record or the row index differs from what was last announced.
 */
#include "platform/data_source.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/record_key_index.h"
#include "platform/zeb_exception.h"

namespace zeb {

namespace {

using TRecordPtr = std::shared_ptr<IZEBRecord>;
using TRecords = std::vector<TRecordPtr>;

// Two nulls count as the same record, so an empty list that stays empty causes no change notice;
// one null against a record is a change.
bool SameRecord(const IZEBRecord* a, const IZEBRecord* b) {
  if (!a || !b) return a == b;
  return a == b || a->IsSame(*b);
}

bool IsSingleRecordTable(const IZEBTable* table) {
  return table && table->Kind() == TZEBTableKind::Property;
}

// Counts a re-entrant notification for its duration.
class TCountGuard {
 public:
  // The destructor lowers the count even when an observer throws. A count left above zero would
  // keep ViewChanged from renewing the anchor.
  explicit TCountGuard(int& count) : FCount(count) { ++FCount; }
  ~TCountGuard() { --FCount; }
  TCountGuard(const TCountGuard&) = delete;
  TCountGuard& operator=(const TCountGuard&) = delete;

 private:
  int& FCount;
};

}  // namespace

// ---- key hashes -----------------------------------------------------------------------------

class TZEBViewNodeRecordHash : public TZEBRecordKeyIndex {
 public:
  using TZEBRecordKeyIndex::TZEBRecordKeyIndex;
};

// ---- view nodes -----------------------------------------------------------------------------

TZEBViewNode::TZEBViewNode(TZEBViewNodes* owner) : Owner(owner) {}

// Defined here because the hash class held by the node's owning pointers is complete only in this
// source file.
TZEBViewNode::~TZEBViewNode() = default;

// The position in the depth-first flat list, not among the siblings; -1 without an owner.
int TZEBViewNode::GetIndex() const {
  return Owner ? Owner->IndexOf(this) : -1;
}

std::vector<TZEBViewNode*> TZEBViewNode::ChildNodes() const {
  std::vector<TZEBViewNode*> nodes;
  for (TZEBViewNode* child = FirstChild(); child; child = child->NextSibling)
    nodes.push_back(child);
  return nodes;
}

// Key numbers are not set here: ResolveKeys finds them on Open. WalkNode works out IsTable again
// on each build, so the value set here is a first one.
void TZEBViewNode::SetView(std::shared_ptr<IZEBView> view) {
  View = std::move(view);
  Table = View ? View->Table() : nullptr;
  IsTable = View && Table && ShowsWholeTable(*View, *Table);
}

// Hashes describe the records of a single build. Hash() reuses a filled slot, so one left over
// would answer the next build with old records.
void TZEBViewNode::FreeHashes() {
  ParentKeyHash.reset();
  ForeignKeyHash.reset();
  PrimaryKeyHash.reset();
  for (auto& child : Children) child->FreeHashes();
}

// The flat list and the rows refer to nodes by plain pointer, so both are emptied together with
// the roots that own the nodes.
void TZEBViewNodes::Clear() {
  FFlat.clear();
  FRoots.clear();
  if (FOwner) FOwner->ResetRows();
}

// A null master appends a root. Roots are chained by NextSibling just as details are, which is why
// walks that start at the first root reach the others.
TZEBViewNode* TZEBViewNodes::Add(TZEBViewNode* master, std::shared_ptr<IZEBView> view) {
  auto node = std::make_unique<TZEBViewNode>(this);
  TZEBViewNode* result = node.get();
  auto& list = master ? master->Children : FRoots;
  if (!list.empty()) {
    list.back()->NextSibling = result;
    result->PrevSibling = list.back().get();
  }
  result->MasterNode = master;
  result->SetView(std::move(view));
  list.push_back(std::move(node));
  RebuildFlat();
  return result;
}

// Searches the flat list backwards for a node whose table is referred to by a foreign key of the
// view's table. With nodes A, B and a view that refers to both, B becomes the master. Without a
// match the view becomes a root.
TZEBViewNode* TZEBViewNodes::AddByForeignKey(std::shared_ptr<IZEBView> view) {
  TZEBViewNode* master = nullptr;
  auto table = view ? view->Table() : nullptr;
  if (table) {
    auto schema = table->Schema();
    for (auto it = FFlat.rbegin(); it != FFlat.rend() && !master; ++it) {
      TZEBViewNode* node = *it;
      // A table that refers to itself is a tree, not its own master, so nodes of the same table
      // are passed over.
      if (!node->Table || node->Table == table) continue;
      for (auto& field : node->Table->Schema()->ForeignKeysReferringHere()) {
        if (field->TableSchema() == schema.get()) {
          master = node;
          break;
        }
      }
    }
  }
  return Add(master, std::move(view));
}

// Default infos get their master from the foreign keys. Others name a master view, compared by
// pointer; if no node shows it, the new node becomes a root. When several nodes show it, the last
// in flat order wins.
TZEBViewNode* TZEBViewNodes::AddViewInfo(const TZEBViewInfo& info) {
  if (info.IsDefault) return AddByForeignKey(info.View);
  TZEBViewNode* master = nullptr;
  if (info.MasterView) {
    for (auto it = FFlat.rbegin(); it != FFlat.rend(); ++it) {
      if ((*it)->View == info.MasterView) {
        master = *it;
        break;
      }
    }
  }
  TZEBViewNode* node = Add(master, info.View);
  node->IsTree = info.IsTree;
  node->IsTreeWithMasterView = info.IsTreeWithMasterView;
  // ResolveKeys overwrites the key names of default nodes; clearing the flag keeps the names given
  // below.
  node->IsDefault = false;
  node->ForeignKeyFieldName = info.ForeignKeyFieldName;
  node->MasterPrimaryKeyFieldName = info.MasterPrimaryKeyFieldName;
  node->PrimaryKeyFieldName = info.PrimaryKeyFieldName;
  node->ParentKeyFieldName = info.ParentKeyFieldName;
  node->MasterPrimaryKeyFieldIndex =
      master && master->Table && !info.MasterPrimaryKeyFieldName.empty()
          ? master->Table->FieldIndex(info.MasterPrimaryKeyFieldName)
          : -1;
  return node;
}

int TZEBViewNodes::IndexOf(const TZEBViewNode* node) const {
  auto it = std::find(FFlat.begin(), FFlat.end(), node);
  return it == FFlat.end() ? -1 : static_cast<int>(it - FFlat.begin());
}

// Preorder: a master comes before its details. Roots A (details B, C) and D give A, B, C, D.
void TZEBViewNodes::RebuildFlat() {
  FFlat.clear();
  std::function<void(TZEBViewNode*)> visit = [&](TZEBViewNode* node) {
    FFlat.push_back(node);
    for (auto& child : node->Children) visit(child.get());
  };
  for (auto& root : FRoots) visit(root.get());
}

// ---- row nodes ------------------------------------------------------------------------------

TZEBRowNode* TZEBRowNodes::Add(TZEBViewNode* viewNode, std::shared_ptr<IZEBRecord> record,
                               int level, int treeLevel) {
  // Rows are taken from the free list first, so repeated rebuilds need few allocations.
  std::unique_ptr<TZEBRowNode> node;
  if (!FFreeList.empty()) {
    node = std::move(FFreeList.back());
    FFreeList.pop_back();
  } else {
    node = std::make_unique<TZEBRowNode>(this);
  }
  // A reused row still carries the values of its former use, so each of these is set anew. Index
  // and ParentIndex are filled in by BuildRows once the whole list exists.
  node->Expanded = true;
  node->HasNextSibling = false;
  node->ParentIndex = -1;
  node->Index = -1;
  node->ViewNode = viewNode;
  node->Record = std::move(record);
  node->Level = level;
  node->TreeLevel = treeLevel;
  FMaxLevel = std::max(FMaxLevel, level);
  FRows.push_back(std::move(node));
  return FRows.back().get();
}

// Moves the rows to the free list instead of destroying them.
void TZEBRowNodes::Recycle() {
  while (!FRows.empty()) {
    FRows.back()->Record.reset();  // a recycled row holds no record alive
    FRows.back()->ViewNode = nullptr;
    FFreeList.push_back(std::move(FRows.back()));
    FRows.pop_back();
  }
  // The index stores row positions, which mean nothing once the rows are gone; until the next
  // BuildRecordIndex, FindRows returns an empty list.
  FRecordIndex.clear();
  FHasRecordIndex = false;
}

// A record may stand in several rows, for example when two nodes show the same table, so the
// result is a list. A null record or a missing index gives an empty one.
std::vector<int> TZEBRowNodes::FindRows(const IZEBRecord* record) const {
  std::vector<int> rows;
  if (!record || !FHasRecordIndex) return rows;
  auto table = record->Table();
  // Row -1 is below any real row number, so the search lands on the first entry of the table and
  // ID, and the loop reads on while both match.
  const TIndexEntry key{table.get(), record->ID(), -1};
  auto it = std::lower_bound(FRecordIndex.begin(), FRecordIndex.end(), key);
  for (; it != FRecordIndex.end() && it->Table == key.Table && it->ID == key.ID; ++it) {
    rows.push_back(it->Row);
  }
  return rows;
}

// Must run after the last row is added, because the entries keep row positions. Sorting is what
// lets FindRows use a binary search.
void TZEBRowNodes::BuildRecordIndex() {
  FRecordIndex.clear();
  FRecordIndex.reserve(FRows.size());
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    const auto& row = FRows[i];
    const IZEBTable* table = row->ViewNode ? row->ViewNode->Table.get() : nullptr;
    FRecordIndex.push_back(TIndexEntry{table, row->Record->ID(), static_cast<int>(i)});
  }
  std::sort(FRecordIndex.begin(), FRecordIndex.end());
  FHasRecordIndex = true;
}

// ---- the row build --------------------------------------------------------------------------

class TZEBDataSource::TBuilder {
 public:
  // One builder serves one build; its cache of view records ends with it.
  explicit TBuilder(TZEBDataSource& owner) : FOwner(owner), FRows(owner.FRowNodes) {}

  // Sibling nodes share the level and the master, so the rows of one detail view follow those of
  // the previous one.
  void Walk(TZEBViewNode* node, int level, const TRecordPtr& master, int treeLevel) {
    for (TZEBViewNode* n = node; n; n = n->NextSibling) WalkNode(*n, level, master, treeLevel);
  }

 private:
  using TSpan = TZEBViewNodeRecordHash::TSpan;

  // Records of a key lookup: an index file of the table, or a hash of the view's records.
  struct TSource {
    std::shared_ptr<IZEBIndexFile> Index;
    // At most one of the two is set. With neither, TreeChildren adds no rows.
    TZEBViewNodeRecordHash* Hash = nullptr;
  };

  // The view's records, fetched once per build and node.
  const TRecords& RecordsOf(TZEBViewNode& node) {
    // References to map elements stay valid when the map grows. The loops in WalkNode depend on
    // this, since nested walks add other nodes' records while an outer list is still being read.
    auto [it, added] = FViewRecords.try_emplace(&node);
    if (added) {
      const int count = node.View->Count();
      it->second.reserve(count);
      for (int i = 0; i < count; ++i) it->second.push_back(node.View->Item(i));
    }
    return it->second;
  }

  // Picks one of the cases A to G from three questions: is the node a tree, does a master restrict
  // it, and does its view show the whole table. A node without view or table adds no rows, and its
  // details are not visited either.
  void WalkNode(TZEBViewNode& node, int level, const TRecordPtr& master, int treeLevel) {
    if (!node.View || !node.Table) return;
    node.IsTable = ShowsWholeTable(*node.View, *node.Table);
    // A top node has no master, and a property table holds a single record to which all details
    // belong; in both cases no key lookup is needed.
    const bool unfiltered =
        level == 0 || (node.MasterNode && IsSingleRecordTable(node.MasterNode->Table.get()));
    // Both are required: a parent key field that was found, and a table that calls itself a tree.
    const bool tree = node.ParentKeyFieldIndex != -1 && node.Table->IsTree();
    const bool singleRecord = IsSingleRecordTable(node.Table.get());

    if (!tree && unfiltered) {  // A: every record in view order
      const TRecords& records = RecordsOf(node);
      // The header needs at least one record, but the total is added even for an empty view.
      // Detail blocks differ: EmitBlock adds neither when it has no records.
      if (!records.empty()) Header(node, level, treeLevel);
      for (const auto& record : records) {
        // Details under a property table are unfiltered, so they get no master record to look up.
        Emit(node, record, level, treeLevel, singleRecord ? nullptr : record);
      }
      Total(node, level, treeLevel);
      return;
    }
    if (!tree) {  // B, C: the details of the master record
      TRecords fromIndex;
      TSpan records;
      // An index file covers the whole table and would also return records a filtered view hides,
      // so it serves whole-table views alone. Other views are looked up in a hash of their own
      // records.
      if (node.IsTable) {
        fromIndex = IndexRecords(node, node.ForeignKeyIndexNo, MasterValue(node, master));
        // The span only points into fromIndex, which is therefore declared outside the branch and
        // lives until the block is written.
        records = fromIndex;
      } else if (auto* hash = ForeignKeyHash(node)) {
        records = HashDetails(node, *hash, master);
      }
      EmitBlock(node, records, level, treeLevel);
      return;
    }
    if (unfiltered) {  // D, E: tree roots
      if (node.View->Count() == 0) {
        Total(node, level, treeLevel);
        return;
      }
      Header(node, level, treeLevel);
      if (singleRecord) {
        Emit(node, node.View->Item(0), level, treeLevel, nullptr);
      } else if (node.IsTable) {
        // A null parent makes TreeChildren look up Null in the parent key index, so the roots are
        // the records without a parent.
        TSource source{IndexOf(node, node.ParentKeyIndexNo), nullptr};
        TreeChildren(node, source, nullptr, level, treeLevel);
      } else {
        // In a partial view a record is a root when its parent is absent from the view. With 1 (no
        // parent), 2 (parent 1) and 5 (parent 4, not in the view), the roots are 1 and 5, and 2
        // comes below 1.
        TZEBViewNodeRecordHash* parents = Hash(node, node.ParentKeyHash, node.ParentKeyFieldName);
        TZEBViewNodeRecordHash* keys = Hash(node, node.PrimaryKeyHash, node.PrimaryKeyFieldName);
        for (const auto& record : RecordsOf(node)) {
          if (!record->IsNull(node.ParentKeyFieldIndex) &&
              !keys->Lookup(record->GetValue(node.ParentKeyFieldIndex)).empty()) {
            continue;  // its parent is in the view: it comes as a tree child
          }
          Emit(node, record, level, treeLevel, record);
          // A Null key would select the records without a parent, so a record with no primary key
          // value gets no tree children.
          if (node.PrimaryKeyFieldIndex >= 0 && !record->IsNull(node.PrimaryKeyFieldIndex)) {
            TreeChildren(node, TSource{nullptr, parents}, record, level + 1,
                         Deeper(node, treeLevel));
          }
        }
      }
      Total(node, level, treeLevel);
      return;
    }
    // F, G: tree details of the master record
    if (node.View->Count() == 0) return;
    // Takes the details of the master, leaves out those that will appear below their own parent,
    // and hangs a subtree under each one kept.
    TRecords fromIndex;
    TSpan records;
    TSource source;
    std::function<bool(IZEBRecord&)> parentPresent;
    if (node.IsTable) {
      fromIndex = IndexRecords(node, node.ForeignKeyIndexNo, MasterValue(node, master));
      records = fromIndex;
      source.Index = IndexOf(node, node.ParentKeyIndexNo);
      // Reads source by reference, so the index must be assigned before the first call. Without an
      // index no parent counts as present, and every detail is kept as a top row.
      parentPresent = [&](IZEBRecord& record) {
        return source.Index && source.Index->RecordReferredBy(
                                   record.GetAsInteger(node.ParentKeyFieldIndex)) != nullptr;
      };
    } else {
      if (auto* hash = ForeignKeyHash(node)) records = hash->Lookup(MasterValue(node, master));
      source.Hash = Hash(node, node.ParentKeyHash, node.ParentKeyFieldName);
      TZEBViewNodeRecordHash* keys = Hash(node, node.PrimaryKeyHash, node.PrimaryKeyFieldName);
      parentPresent = [&node, keys](IZEBRecord& record) {
        return !keys->LookupInt(record.GetAsInteger(node.ParentKeyFieldIndex)).empty();
      };
    }
    TRecords kept;
    for (const auto& record : records) {
      // The parent is looked for in the whole table or view, not just among this master's details.
      // With details 10 (no parent) and 11 (parent 10), 11 is skipped here and added by
      // TreeChildren below 10.
      if (!record->IsNull(node.ParentKeyFieldIndex) && parentPresent(*record)) continue;
      kept.push_back(record);
    }
    // Checked after the filtering, so a master whose details all sit below parents gets neither
    // header nor total.
    if (kept.empty()) return;
    Header(node, level, treeLevel);
    for (auto& record : kept) {
      Emit(node, record, level, treeLevel, record);
      TreeChildren(node, source, record, level + 1, Deeper(node, treeLevel));
    }
    Total(node, level, treeLevel);
  }

  // Level grows with each step down, TreeLevel just for nodes marked as trees. Parent links come
  // from TreeLevel, so the children in an unmarked node are indented but not linked.
  static int Deeper(const TZEBViewNode& node, int treeLevel) {
    return node.IsTree ? treeLevel + 1 : treeLevel;
  }

  // The row goes in before its details, which keeps the list in depth-first order.
  void Emit(TZEBViewNode& node, const TRecordPtr& record, int level, int treeLevel,
            const TRecordPtr& masterForChildren) {
    FRows.Add(&node, record, level, treeLevel);
    if (TZEBViewNode* first = node.FirstChild()) {
      // Walk takes one tree level for the whole sibling chain, so the first detail node's flag
      // decides it for its siblings too.
      Walk(first, level + 1, masterForChildren,
           first->IsTreeWithMasterView ? treeLevel + 1 : treeLevel);
    }
  }

  void EmitBlock(TZEBViewNode& node, TSpan records, int level, int treeLevel) {
    if (records.empty()) return;
    Header(node, level, treeLevel);
    for (const auto& record : records) Emit(node, record, level, treeLevel, record);
    Total(node, level, treeLevel);
  }

  // Depth first: a record, the rows of its detail views, then its own tree children.
  void TreeChildren(TZEBViewNode& node, const TSource& source, const TRecordPtr& parent, int level,
                    int treeLevel) {
    // Null stands for "no parent" and finds the tree roots; otherwise the parent's primary key
    // value is looked up among the parent keys.
    base::Variant value = base::Variant::Null();
    if (parent) {
      if (node.PrimaryKeyFieldIndex < 0) return;
      value = parent->GetValue(node.PrimaryKeyFieldIndex);
    }
    TRecords fromIndex;
    TSpan records;
    if (source.Index) {
      if (source.Index->CountWithKey(value) == 0) return;  // a leaf: no list to make
      // Each recursion level keeps its own array, since the span of an outer level is still being
      // read while the inner ones run.
      fromIndex = source.Index->RecordsWithKey(value)->ToArray();
      records = fromIndex;
    } else if (source.Hash) {
      records = source.Hash->Lookup(value);
    }
    for (const auto& record : records) {
      Emit(node, record, level, treeLevel, record);
      TreeChildren(node, source, record, level + 1, Deeper(node, treeLevel));
    }
  }

  // Stores the number of the row about to be added. For a block filling rows 4 to 6 the header
  // carries 4 and the total, added after the rows, carries 7.
  void Header(TZEBViewNode& node, int level, int treeLevel) {
    FOwner.FAssocInfos.push_back(
        std::make_unique<TZEBRowNodeHeaderInfo>(&node, FRows.GetCount(), level, treeLevel));
  }
  void Total(TZEBViewNode& node, int level, int treeLevel) {
    FOwner.FAssocInfos.push_back(
        std::make_unique<TZEBRowNodeTotalInfo>(&node, FRows.GetCount(), level, treeLevel));
  }

  // The master's value of the key the node's foreign key holds; Null without master, and
  // nothing at all (no details) when the key names could not be resolved.
  static base::Variant MasterValue(const TZEBViewNode& node, const TRecordPtr& master) {
    if (!master) return base::Variant::Null();
    // The number resolved on Open spares a name search per record; the name is the fallback when
    // no number was found.
    if (node.MasterPrimaryKeyFieldIndex >= 0) {
      return master->GetValue(node.MasterPrimaryKeyFieldIndex);
    }
    if (!node.MasterPrimaryKeyFieldName.empty()) {
      int index = master->FieldIndex(node.MasterPrimaryKeyFieldName);
      if (index >= 0) return master->GetValue(index);
    }
    return base::Variant();  // Empty: no key to look up
  }

  // ResolveKeys leaves -1 for a key without a name, which ends here as "no index".
  static std::shared_ptr<IZEBIndexFile> IndexOf(const TZEBViewNode& node, int number) {
    if (number < 0 || number >= node.Table->IndexFileCount()) return nullptr;
    return node.Table->IndexFile(number);
  }

  static TRecords IndexRecords(const TZEBViewNode& node, int number, const base::Variant& key) {
    // Empty stops the search, whereas Null is a real key and finds the records whose foreign key
    // is null.
    if (key.IsEmpty()) return {};
    auto index = IndexOf(node, number);
    if (!index || index->CountWithKey(key) == 0) return {};
    return index->RecordsWithKey(key)->ToArray();
  }

  // Built on first use and then shared by all master records of the build, so the view is hashed
  // once per key rather than once per master row.
  TZEBViewNodeRecordHash* Hash(TZEBViewNode& node, std::unique_ptr<TZEBViewNodeRecordHash>& slot,
                               const std::string& fieldName) {
    if (!slot) {
      slot = std::make_unique<TZEBViewNodeRecordHash>(*node.Table, RecordsOf(node), fieldName);
    }
    return slot.get();
  }

  // No hash under a property-table master (and none without master).
  TZEBViewNodeRecordHash* ForeignKeyHash(TZEBViewNode& node) {
    if (!node.MasterNode || IsSingleRecordTable(node.MasterNode->Table.get())) return nullptr;
    return Hash(node, node.ForeignKeyHash, node.ForeignKeyFieldName);
  }

  static TSpan HashDetails(const TZEBViewNode& node, const TZEBViewNodeRecordHash& hash,
                           const TRecordPtr& master) {
    base::Variant key = MasterValue(node, master);
    if (key.IsEmpty()) return {};
    // Integer keys skip the variant. A null reads as 0 here, so the null test is needed just for
    // 0: key 12 goes straight to LookupInt, while 0 is first checked and may lead to the null
    // records.
    if (hash.IsInteger() && master && node.MasterPrimaryKeyFieldIndex >= 0) {
      std::int32_t value = master->GetAsInteger(node.MasterPrimaryKeyFieldIndex);
      if (value == 0 && master->IsNull(node.MasterPrimaryKeyFieldIndex)) return hash.NullRecords();
      return hash.LookupInt(value);
    }
    return hash.Lookup(key);
  }

  TZEBDataSource& FOwner;
  TZEBRowNodes& FRows;
  std::unordered_map<const TZEBViewNode*, TRecords> FViewRecords;
};

// ---- the data source ------------------------------------------------------------------------

TZEBDataSource::TZEBDataSource() : FViewNodes(this), FRowNodes(this) {}

// An exception leaving a destructor would end the program, so a failing Close is swallowed. Close
// comes first because the views still hold this object as their observer.
TZEBDataSource::~TZEBDataSource() {
  try {
    Close();
  } catch (...) {
  }
  FObservers.clear();
  FObserverSet.clear();
  FAssocInfos.clear();
}

// Returns null outside the list. Callers use this for the cursor value -1 and for an index left
// over from a longer list.
std::shared_ptr<IZEBRecord> TZEBDataSource::RowRecord(int index) const {
  if (index < 0 || index >= FRowNodes.GetCount()) return nullptr;
  return FRowNodes.GetItem(index)->Record;
}

std::shared_ptr<IZEBRecord> TZEBDataSource::GetCurrentRecord() const {
  return RowRecord(FCurrentIndex);
}

TZEBViewNode* TZEBDataSource::GetCurrentViewNode() const {
  if (FCurrentIndex < 0 || FCurrentIndex >= FRowNodes.GetCount()) return nullptr;
  return FRowNodes.GetItem(FCurrentIndex)->ViewNode;
}

// Header and total infos hold row positions and go with the rows. The cursor index is left as it
// is; FixCurrent brings it into range after the next Open.
void TZEBDataSource::ResetRows() {
  FRowNodes.Recycle();
  FAssocInfos.clear();
}

// Fills in the names of default nodes from the schemas, then turns the names of all nodes into
// numbers. It loops over siblings and recurses into details, so a call with the first root covers
// the whole forest.
void TZEBDataSource::ResolveKeys() {
  std::function<void(TZEBViewNode*)> resolve = [&](TZEBViewNode* node) {
    for (; node; node = node->NextSibling) {
      auto table = node->Table;
      if (table) {
        auto schema = table->Schema();
        if (node->IsDefault) {
          if (TZEBViewNode* master = node->MasterNode; master && master->Table) {
            // The foreign key is looked up by the qualified table name when there is a database:
            // table Orders in database Main is asked for as "Main.Orders".
            std::string name = master->Table->Name();
            if (auto db = master->Table->Database()) name = db->Name() + "." + name;
            auto key = schema->ForeignKeyTo(name);
            // A default detail cannot be filtered without this key. The exception leaves Open
            // before it has registered with a view or built a row.
            if (!key) throw EZEBException("主外键关系设置错误", -1);
            node->ForeignKeyFieldName = key->Name();
            node->MasterPrimaryKeyFieldName = master->Table->Schema()->PrimaryKeyName();
          } else {
            node->ForeignKeyFieldName.clear();
            node->MasterPrimaryKeyFieldName.clear();
          }
          auto parent = schema->ParentKey();
          node->ParentKeyFieldName = parent ? parent->Name() : std::string();
          node->PrimaryKeyFieldName = schema->PrimaryKeyName();
        }
        // An empty name gives -1 without asking the table; WalkNode reads -1 in the parent key
        // field as "not a tree".
        auto indexOf = [&](const std::string& name) {
          return name.empty() ? -1 : table->FieldIndex(name);
        };
        auto indexNo = [&](const std::string& name) {
          return name.empty() ? -1 : table->IndexFileOf(name);
        };
        node->ForeignKeyFieldIndex = indexOf(node->ForeignKeyFieldName);
        node->PrimaryKeyFieldIndex = indexOf(node->PrimaryKeyFieldName);
        node->ParentKeyFieldIndex = indexOf(node->ParentKeyFieldName);
        node->ForeignKeyIndexNo = indexNo(node->ForeignKeyFieldName);
        node->ParentKeyIndexNo = indexNo(node->ParentKeyFieldName);
      }
      TZEBViewNode* master = node->MasterNode;
      node->MasterPrimaryKeyFieldIndex =
          master && master->Table && !node->MasterPrimaryKeyFieldName.empty()
              ? master->Table->FieldIndex(node->MasterPrimaryKeyFieldName)
              : -1;
      resolve(node->FirstChild());
    }
  };
  if (!FViewNodes.Roots().empty()) resolve(FViewNodes.Roots().front().get());
}

// Rebuilds all rows between BeginRebuild and EndRebuild of the attached grids. Grids get their
// EndRebuild on failure too, before the exception goes on.
void TZEBDataSource::BuildRows() {
  std::vector<IZEBGridObserver*> grids;
  for (auto* observer : Snapshot()) {
    if (auto* grid = dynamic_cast<IZEBGridObserver*>(observer)) grids.push_back(grid);
  }
  auto attached = [&](IZEBGridObserver* grid) {
    return IsAttached(dynamic_cast<IZEBDataSourceObserver*>(grid));
  };
  for (auto* grid : grids) {
    // Attachment is tested before each call because an earlier grid's handler may have detached
    // this one.
    if (attached(grid)) grid->BeginRebuild();
  }
  try {
    FRowNodes.Recycle();
    std::size_t capacity = 0;
    for (int i = 0; i < FViewNodes.GetCount(); ++i) {
      // An estimate for the reservation: details without a master row are counted though not
      // shown, and records shown in several places are counted once per node.
      if (auto& view = FViewNodes.GetItem(i)->View) capacity += view->Count();
    }
    FRowNodes.Reserve(capacity);
    FAssocInfos.clear();
    if (!FViewNodes.Roots().empty()) {
      TZEBViewNode* root = FViewNodes.Roots().front().get();
      try {
        TBuilder(*this).Walk(root, 0, nullptr, 0);
      } catch (...) {
        // A build that fails midway has filled some hashes; they must not reach the next build.
        for (auto& node : FViewNodes.Roots()) node->FreeHashes();
        throw;
      }
      // Parents by TreeLevel: each row of tree level t + 1 after row p (until a row of tree
      // level t or less) is a child of p.
      const int count = FRowNodes.GetCount();
      // Tree levels 0, 1, 1, 0 in rows 0 to 3 give parents -1, 0, 0, -1. Row 1 gets HasNextSibling
      // when row 2 arrives with the same parent.
      std::vector<int> lastAtLevel;  // per tree level: the last row seen, -1 none
      for (int i = 0; i < count; ++i) {
        TZEBRowNode* row = FRowNodes.GetItem(i);
        row->Index = i;
        const int t = row->TreeLevel;
        if (t == 0) {
          row->ParentIndex = -1;
        } else if (t - 1 < static_cast<int>(lastAtLevel.size()) && lastAtLevel[t - 1] >= 0) {
          row->ParentIndex = lastAtLevel[t - 1];
        } else {
          row->ParentIndex = -1;  // no row one level up before it: linked to nothing
        }
        if (static_cast<int>(lastAtLevel.size()) <= t) lastAtLevel.resize(t + 1, -1);
        // Rows without a parent are not marked, so top rows keep HasNextSibling false even when
        // others follow.
        if (t > 0 && lastAtLevel[t] >= 0 &&
            FRowNodes.GetItem(lastAtLevel[t])->ParentIndex == row->ParentIndex &&
            row->ParentIndex >= 0) {
          FRowNodes.GetItem(lastAtLevel[t])->HasNextSibling = true;
        }
        lastAtLevel[t] = i;
        // Without the cut, a later row could be linked to one under an earlier branch. With levels
        // 0, 1, 0, 2 the last row finds no level 1 and stays unlinked.
        lastAtLevel.resize(t + 1);  // deeper levels end here
      }
      for (auto& node : FViewNodes.Roots()) node->FreeHashes();
      FRowNodes.BuildRecordIndex();
    }
  } catch (...) {
    for (auto* grid : grids) {
      if (attached(grid)) grid->EndRebuild();
    }
    throw;
  }
  for (auto* grid : grids) {
    if (attached(grid)) grid->EndRebuild();
  }
}

// Reopening starts with Close, which drops the old registrations and rows. Keys come before the
// rows, and the cursor is placed last because it searches the finished rows.
void TZEBDataSource::Open() {
  Close();
  if (FViewNodes.GetCount() == 0) throw EZEBException("ViewNode个数为0", -1);
  ResolveKeys();
  for (int i = 0; i < FViewNodes.GetCount(); ++i) {
    auto& view = FViewNodes.GetItem(i)->View;
    // Two nodes may share a view; one registration is enough, and a second would report each
    // change twice.
    if (view && !view->IsRegistered(this)) {
      view->RegisterObserver(this);
      FObservedViews.push_back(view);
    }
  }
  BuildRows();
  FOpened = true;
  // FLastRecord survives Close, so a reopened source returns to the record last announced if it
  // still has a row.
  if (FCursorMoveKind == TZEBCursorMoveKind::cmkAuto && FLastRecord) {
    int index = FindRowOfRecord(FLastRecord);
    if (index != -1) FCurrentIndex = index;
  }
  FixCurrent();
}

// Leaves the cursor index and the last announced record alone and tells no observer.
void TZEBDataSource::Close() {
  FPendingFields.clear();
  // Every view registered with, also one whose node has gone meanwhile.
  for (auto& view : FObservedViews) {
    if (view->IsRegistered(this)) view->UnregisterObserver(this);
  }
  FObservedViews.clear();
  ResetRows();
  FOpened = false;
}

// Looks first for a node on the record's own table object, then for one whose table has the same
// name, matching by ID. The second way finds a record that came from another table object. Returns
// the first row, or -1.
int TZEBDataSource::FindRowOfRecord(const std::shared_ptr<IZEBRecord>& record) const {
  if (!record) return -1;
  auto table = record->Table();
  if (!table) return -1;
  for (int i = 0; i < FViewNodes.GetCount(); ++i) {
    if (FViewNodes.GetItem(i)->Table == table) {
      auto rows = FRowNodes.FindRows(record.get());
      return rows.empty() ? -1 : rows.front();
    }
  }
  // Across two table objects the ID is the one link between records, and without a primary key it
  // identifies nothing.
  if (record->Schema().PrimaryKeyName().empty()) return -1;
  const std::int32_t id = record->ID();
  for (int i = 0; i < FViewNodes.GetCount(); ++i) {
    TZEBViewNode* node = FViewNodes.GetItem(i);
    if (!node->Table || !node->View || !base::SameText(node->Table->Name(), table->Name())) {
      continue;
    }
    const int count = node->View->Count();
    for (int r = 0; r < count; ++r) {
      auto candidate = node->View->Item(r);
      if (candidate->ID() == id) {
        auto rows = FRowNodes.FindRows(candidate.get());
        return rows.empty() ? -1 : rows.front();
      }
    }
    return -1;
  }
  return -1;
}

// ---- cursor ---------------------------------------------------------------------------------

void TZEBDataSource::MarkDirty() {
  // The rebuild will refresh everything, so field notices collected up to now are dropped.
  if (FDirty) return;
  FDirty = true;
  FPendingFields.clear();
}

// Must run before the rows are rebuilt, as it reads the old ones. A given record wins; otherwise
// the current one is taken, or its nearest undeleted neighbour, later rows first. With row 2 of 0
// to 4 current and rows 2 and 3 deleted, row 4 is chosen; were 4 deleted too, row 1 would be.
void TZEBDataSource::RememberAnchor(const std::shared_ptr<IZEBRecord>& record) {
  if (FCursorMoveKind != TZEBCursorMoveKind::cmkAuto) return;
  if (record) {
    FAnchorRecord = record;
    return;
  }
  FAnchorRecord = GetCurrentRecord();
  if (!FAnchorRecord || !FAnchorRecord->IsDeleted()) return;
  for (int i = FCurrentIndex + 1; i < FRowNodes.GetCount(); ++i) {
    auto candidate = RowRecord(i);
    if (candidate && !candidate->IsDeleted()) {
      FAnchorRecord = candidate;
      return;
    }
  }
  for (int i = FCurrentIndex - 1; i >= 0; --i) {
    auto candidate = RowRecord(i);
    if (candidate && !candidate->IsDeleted()) {
      FAnchorRecord = candidate;
      return;
    }
  }
  // No undeleted record is left in the old rows; CloseBracket then falls back to the first new
  // row.
  FAnchorRecord = nullptr;
}

void TZEBDataSource::SetCurrentRecord(std::shared_ptr<IZEBRecord> record) {
  FAnchorRecord = std::move(record);
  Locate();
}

// Inside a bracket the rows may be out of date, so the anchor just waits until CloseBracket calls
// this again. A null anchor clears the cursor.
void TZEBDataSource::Locate() {
  if (FUpdateCount >= 1) return;
  if (FAnchorRecord) {
    auto rows = FRowNodes.FindRows(FAnchorRecord.get());
    if (rows.empty()) {
      FixCurrent();
      return;
    }
    auto current = GetCurrentRecord();
    // A record standing in rows 2 and 9 with the cursor on 9 stays on 9; the first row is taken
    // only when the cursor is on another record.
    if (!SameRecord(current.get(), FAnchorRecord.get())) FCurrentIndex = rows.front();
  } else {
    FCurrentIndex = -1;
  }
  NotifyRecordChanged();
}

// Brings the index into range and anchors on the record found there: index 5 with 3 rows becomes
// 2, and -1 becomes 0 when there are rows.
void TZEBDataSource::FixCurrent() {
  const int count = FRowNodes.GetCount();
  if (FCurrentIndex == -1) {
    if (count == 0) return;
    FCurrentIndex = 0;
  } else if (count == 0) {
    FCurrentIndex = -1;
  } else if (FCurrentIndex >= count) {
    FCurrentIndex = count - 1;
  }
  FAnchorRecord = GetCurrentRecord();
  // The current row's record is always found again; only a row whose record is gone (it
  // has no ID any more) is settled here without a search that could not end.
  if (FAnchorRecord && FRowNodes.FindRows(FAnchorRecord.get()).empty()) {
    if (FUpdateCount < 1) NotifyRecordChanged();
    return;
  }
  Locate();
}

// Moves without asking observers for permission, unlike First, Prior, Next and Last. With 4 rows,
// 10 becomes 3 and -5 becomes -1; with no rows the result is -1. Ignored inside a bracket.
void TZEBDataSource::SetCurrentIndex(int index) {
  if (FUpdateCount >= 1) return;
  const int count = FRowNodes.GetCount();
  if (index < -1) {
    FCurrentIndex = -1;
  } else if (index < count) {
    FCurrentIndex = index;
  } else {
    FCurrentIndex = count - 1;
  }
  FAnchorRecord = GetCurrentRecord();
  NotifyRecordChanged();
}

void TZEBDataSource::NotifyRecordChanged() {
  TCountGuard notifying(FNotifyingCount);
  const bool indexChanged = FLastIndex != FCurrentIndex;
  auto current = GetCurrentRecord();
  // Record and index are compared apart: a rebuild may shift the same record to another row, which
  // is an index change alone.
  const bool sameRecord = SameRecord(current.get(), FLastRecord.get());
  if (sameRecord && !indexChanged) return;
  // Stored before the observers are called, so a cursor move made by one of them is compared with
  // this state and not announced against the older one.
  FLastRecord = current;
  FLastIndex = FCurrentIndex;
  const int index = FCurrentIndex;
  for (auto* observer : Snapshot()) {
    if (!IsAttached(observer)) continue;
    if (!sameRecord) observer->RecordChanged(current);
    // Tested again because RecordChanged may have detached this very observer.
    if (indexChanged && IsAttached(observer)) observer->CurrentIndexChanged(index);
  }
  if (!sameRecord && FOnRecordChange) FOnRecordChange(this, current);
}

// The first refusal ends the round, so later observers and the event handler are not asked.
// Without a current record there is nothing to leave and the move is allowed.
bool TZEBDataSource::CanChangeCurrent(const std::shared_ptr<IZEBRecord>& newRecord) {
  auto current = GetCurrentRecord();
  if (!current) return true;
  TCountGuard notifying(FNotifyingCount);
  bool allow = true;
  for (auto* observer : Snapshot()) {
    if (!IsAttached(observer)) continue;
    observer->RecordChanging(current, newRecord, allow);
    if (!allow) return false;
  }
  if (FOnRecordChanging) FOnRecordChanging(this, current, newRecord, allow);
  return allow;
}

void TZEBDataSource::First() {
  if (FRowNodes.GetCount() == 0) {
    FCurrentIndex = -1;
    return;
  }
  if (FCurrentIndex != 0 && CanChangeCurrent(RowRecord(0))) {
    // The index is set before SetCurrentRecord so that Locate finds the record already current and
    // keeps this row.
    FCurrentIndex = 0;
    SetCurrentRecord(GetCurrentRecord());
  }
}

void TZEBDataSource::Prior() {
  if (FCurrentIndex > 0 && CanChangeCurrent(RowRecord(FCurrentIndex - 1))) {
    --FCurrentIndex;
    SetCurrentRecord(GetCurrentRecord());
  }
}

void TZEBDataSource::Next() {
  if (FCurrentIndex < FRowNodes.GetCount() - 1 && CanChangeCurrent(RowRecord(FCurrentIndex + 1))) {
    // For a record in rows 3 and 7, stepping from 6 must end on 7. Because the index moves first,
    // Locate sees the record under the cursor and does not jump back to 3.
    ++FCurrentIndex;
    SetCurrentRecord(GetCurrentRecord());
  }
}

void TZEBDataSource::Last() {
  const int count = FRowNodes.GetCount();
  if (count == 0) {
    FCurrentIndex = -1;
    return;
  }
  if (FCurrentIndex != count - 1 && CanChangeCurrent(RowRecord(count - 1))) {
    FCurrentIndex = count - 1;
    SetCurrentRecord(GetCurrentRecord());
  }
}

// Without a cursor both IsFirst and IsLast are true.
bool TZEBDataSource::IsFirst() const {
  return FCurrentIndex == -1 || FCurrentIndex == 0;
}

bool TZEBDataSource::IsLast() const {
  return FCurrentIndex == -1 || FCurrentIndex == FRowNodes.GetCount() - 1;
}

void TZEBDataSource::ResetCurrent() {
  FCurrentIndex = -1;
  if (FOpened) NotifyRecordChanged();
}

// Returns 0 for unrelated, 1 for the same row, 2 for the same level under one branch, 3 when a is
// above b in the hierarchy and 4 when b is above a. With levels 0, 1, 2, 1, 0: rows 1 and 3 give
// 2, rows 0 and 2 give 3, rows 2 and 0 give 4, rows 1 and 4 give 0.
int TZEBDataSource::GetRowRelation(int a, int b) const {
  if (a == b) return 1;
  const int count = FRowNodes.GetCount();
  if (a < 0 || b < 0 || a >= count || b >= count) return 0;
  auto level = [&](int i) { return FRowNodes.GetItem(i)->Level; };
  const int upper = std::min(a, b);
  const int lower = std::max(a, b);
  // Descendants follow their ancestor and are deeper, so a shallower row further down can be
  // neither descendant nor sibling.
  if (level(upper) > level(lower)) return 0;
  if (level(a) == level(b)) {
    for (int i = upper + 1; i < lower; ++i) {
      if (level(i) < level(a)) return 0;
    }
    return 2;
  }
  const int ancestor = level(a) < level(b) ? a : b;
  for (int i = upper + 1; i < lower; ++i) {
    // A row at the ancestor's level or above ends its subtree before the lower row is reached.
    if (level(i) <= level(ancestor)) return 0;
  }
  return ancestor == a ? 3 : 4;
}

// ---- brackets and engine notifications ------------------------------------------------------

void TZEBDataSource::ForEachViewObserver(const std::function<void(IZEBViewObserver&)>& call) {
  for (auto* observer : Snapshot()) {
    if (!IsAttached(observer)) continue;
    if (auto* viewObserver = dynamic_cast<IZEBViewObserver*>(observer)) call(*viewObserver);
  }
}

// Brackets nest. The views' own brackets are passed on, so view observers see the same nesting as
// this object.
void TZEBDataSource::BeginUpdate() {
  ++FUpdateCount;
  ForEachViewObserver([](IZEBViewObserver& observer) { observer.BeginUpdate(); });
}

void TZEBDataSource::EndUpdate() {
  if (FUpdateCount <= 0) return;  // unbalanced: nothing to close
  // Observers get their EndUpdate even when the rebuild fails; otherwise their count would stay
  // one too high.
  auto forwardEnd = [this] {
    ForEachViewObserver([](IZEBViewObserver& observer) { observer.EndUpdate(); });
  };
  try {
    // The count is already 0 when CloseBracket runs, which Locate needs, since it does nothing
    // inside a bracket.
    if (--FUpdateCount == 0) CloseBracket();
  } catch (...) {
    try {
      forwardEnd();
    } catch (...) {
      // the rebuild's own failure is the one to report
    }
    throw;
  }
  forwardEnd();
}

// Either the rows are rebuilt and observers hear of a view change, or the collected field notices
// are sent. Then the cursor is put back according to the move kind.
void TZEBDataSource::CloseBracket() {
  try {
    if (FDirty) {
      // Cleared before the build, so a change arriving during it can mark the rows dirty again.
      FDirty = false;
      BuildRows();
      ForEachViewObserver([](IZEBViewObserver& observer) { observer.ViewChanged(0); });
    } else {
      // Taken out of the member first: observers called in the loop may cause further changes that
      // add to FPendingFields.
      auto fields = std::move(FPendingFields);
      FPendingFields.clear();
      for (auto& field : fields) {
        if (!field->Record()) continue;
        ForEachViewObserver([&](IZEBViewObserver& observer) { observer.FieldChanged(0, *field); });
      }
    }
  } catch (...) {
    FPendingFields.clear();
    throw;
  }
  FPendingFields.clear();
  if (!FAnchorRecord && FRowNodes.GetCount() > 0) FAnchorRecord = RowRecord(0);
  // Here the position is kept, not the record: with the cursor on row 3 and a row above it
  // removed, row 3 now shows what stood in row 4.
  if (FCursorMoveKind == TZEBCursorMoveKind::cmkKeepCursor) {
    const int count = FRowNodes.GetCount();
    if (count > 0) {
      if (FCurrentIndex == -1) FCurrentIndex = 0;
      if (FCurrentIndex >= count) FCurrentIndex = count - 1;
    } else {
      FCurrentIndex = -1;
    }
    FAnchorRecord = GetCurrentRecord();
    NotifyRecordChanged();
  } else {
    Locate();
  }
}

void TZEBDataSource::RecordInserted(IZEBView& view, int index) {
  std::shared_ptr<IZEBRecord> record;
  if (index >= 0 && index < view.Count()) record = view.Item(index);
  // The inserted record becomes the anchor, so with automatic movement the cursor goes to it. An
  // index out of range gives null and thereby keeps the current record.
  RememberAnchor(record);
  BeginUpdate();
  MarkDirty();
  EndUpdate();
}

void TZEBDataSource::RecordsChanged() {
  Rebuild();
}

void TZEBDataSource::RecordDeleted(int) {
  Rebuild();
}

// Inside an open bracket the EndUpdate here just lowers the count, and the rebuild waits for the
// outermost one. Several deletions in one bracket thus cost one build.
void TZEBDataSource::Rebuild() {
  RememberAnchor(nullptr);
  BeginUpdate();
  MarkDirty();
  EndUpdate();
}

void TZEBDataSource::ViewChanged(int) {
  // While observers are being told of a cursor move, the anchor of that move stands and is not
  // replaced.
  if (FNotifyingCount == 0) RememberAnchor(nullptr);
  MarkDirty();
  // Outside a bracket nothing would rebuild the rows later: do it now.
  if (FUpdateCount == 0) {
    BeginUpdate();
    EndUpdate();
  }
}

void TZEBDataSource::FieldChanged(int index, IZEBField& field) {
  // The coming rebuild shows the new value anyway.
  if (FDirty) return;
  auto schema = field.Schema();
  IZEBTableSchema* tableSchema = schema ? schema->TableSchema() : nullptr;
  const int fieldIndex = field.Index();
  bool isKey = false;
  for (int i = 0; i < FViewNodes.GetCount() && !isKey; ++i) {
    TZEBViewNode* node = FViewNodes.GetItem(i);
    if (!node->Table || node->Table->Schema().get() != tableSchema) continue;
    // A changed foreign or parent key moves the record to another place in the rows, so redrawing
    // the field is not enough.
    isKey = fieldIndex == node->ForeignKeyFieldIndex || fieldIndex == node->ParentKeyFieldIndex;
  }
  if (isKey) {
    RememberAnchor(nullptr);
    BeginUpdate();
    MarkDirty();
    EndUpdate();
  }
  if (FUpdateCount <= 0) {
    ForEachViewObserver([&](IZEBViewObserver& observer) { observer.FieldChanged(index, field); });
  } else if (auto record = field.Record()) {
    // The reference may not outlast the call, so the field is fetched from its record and held
    // until the bracket closes.
    if (auto held = record->Field(fieldIndex)) FPendingFields.push_back(std::move(held));
  }
}

void TZEBDataSource::BeginLockObserver() {
  // Taken at the outermost lock, before any change arrives; inner locks leave it alone.
  if (FLockObserverCount == 0) RememberAnchor(nullptr);
  ++FLockObserverCount;
  BeginUpdate();
}

void TZEBDataSource::EndLockObserver() {
  if (FLockObserverCount == 0) {
    // An unmatched call raises an exception here, while an unmatched EndUpdate is ignored.
    throw EZEBException("BeginLockObserver和EndLockObserver没有成对调用", 57);
  }
  --FLockObserverCount;
  EndUpdate();
}

// ---- observers ------------------------------------------------------------------------------

bool TZEBDataSource::IsAttached(const IZEBDataSourceObserver* observer) const {
  return observer && FObserverSet.count(observer) != 0;
}

void TZEBDataSource::Attach(IZEBDataSourceObserver* observer) {
  if (!observer || IsAttached(observer)) return;
  FObservers.push_back(observer);
  FObserverSet.insert(observer);
  if (auto* viewObserver = dynamic_cast<IZEBViewObserver*>(observer)) {
    // An observer that joins inside open brackets is given the missed BeginUpdate calls, two at a
    // count of 2, so the later EndUpdate calls match.
    for (int i = 0; i < FUpdateCount; ++i) viewObserver->BeginUpdate();
  }
}

void TZEBDataSource::Detach(IZEBDataSourceObserver* observer) {
  if (!IsAttached(observer)) return;
  if (auto* viewObserver = dynamic_cast<IZEBViewObserver*>(observer)) {
    // The counterpart of Attach: brackets still open are closed for the leaving observer, which
    // will hear no further EndUpdate.
    for (int i = 0; i < FUpdateCount; ++i) viewObserver->EndUpdate();
  }
  // The list keeps the calling order and the set answers IsAttached; both must change together.
  FObservers.erase(std::find(FObservers.begin(), FObservers.end(), observer));
  FObserverSet.erase(observer);
}

}  // namespace zeb
