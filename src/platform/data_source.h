#pragma once

// The row model behind every data-bound grid: a tree of engine views (view nodes) joined
// master/detail by key fields, flattened into one list of rows (row nodes). Each row is one
// record of one view, placed under the row of its master record and, for tables whose
// records form a parent-key tree, under the row of its parent record. Beside the rows the
// data source keeps header and total positions (association infos) that grids turn into
// group-header and sum rows.
//
// Levels: Level counts nesting steps (+1 per master-to-detail step and per parent-to-child
// step). TreeLevel is the level a grid shows: it grows only where a node's IsTree (tree
// children) or IsTreeWithMasterView (detail rows under their master row) says so, and it
// alone decides a row's parent row.
//
// The dynamic half: a cursor (the current row) that survives rebuilds, an update bracket that
// turns the engine's change notifications into at most one rebuild when the outermost bracket
// closes, and a fan-out to attached observers. When the outermost bracket closes, observers
// hear, in this order: BeginRebuild and EndRebuild (grid observers, only when the rows were
// rebuilt), then ViewChanged(0) (rebuilt) or the held FieldChanged calls (not rebuilt), then
// RecordChanged and CurrentIndexChanged (each only when the current record or index changed),
// then the OnRecordChange event, and last EndUpdate.
//
// Records are light engine handles; a record stands for its row by its table and record ID,
// so a record brought back by undo finds its rows again. Observers are owned elsewhere and must
// detach before they go away; they may detach themselves or others during a notification.
//
// GUI thread only. Re-entry is expected: observers may move the cursor or detach while being
// notified.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/variant.h"
#include "engine/view.h"

namespace zeb {

class IZEBRecord;
class IZEBTable;
class IZEBField;
class TZEBDataSource;
class TZEBViewNodes;
class TZEBRowNodes;
class TZEBViewNodeRecordHash;

enum class TZEBCursorMoveKind : std::uint8_t {
  cmkAuto = 0,       // the cursor follows its record (or the inserted one) across rebuilds
  cmkKeepCursor = 1  // the cursor keeps its row index across rebuilds
};

// Told about the current record. RecordChanging may veto a move.
class IZEBDataSourceObserver {
 public:
  virtual ~IZEBDataSourceObserver() = default;
  virtual void RecordChanging(const std::shared_ptr<IZEBRecord>& oldRecord,
                              const std::shared_ptr<IZEBRecord>& newRecord, bool& allowChange) = 0;
  virtual void RecordChanged(const std::shared_ptr<IZEBRecord>& record) = 0;
  virtual void CurrentIndexChanged(int index) = 0;
};

// An attached observer that also implements this hears about every row rebuild. (An attached
// observer may also implement IZEBViewObserver: it then hears BeginUpdate, EndUpdate,
// FieldChanged and ViewChanged(0) as the data source passes them on.)
class IZEBGridObserver {
 public:
  virtual ~IZEBGridObserver() = default;
  virtual void BeginRebuild() = 0;
  virtual void EndRebuild() = 0;
};

// Asked by the row operators before a structural edit of a grid row; each check answers true
// when a reject rule of the grid forbids the edit. Implemented by grids.
class IZEBRuleMatcher {
 public:
  virtual ~IZEBRuleMatcher() = default;
  virtual bool CheckRejectDelete(int row, bool isTree) = 0;
  virtual bool CheckRejectInsert(IZEBView* view, int row, bool isBefore, bool isTree,
                                 int level) = 0;
  virtual bool CheckRejectInsertChild(IZEBView* view, int row, bool isBefore, bool isTree) = 0;
  virtual bool CheckRejectMove(int row, bool isTree, bool isMoveUp, bool includeChildren) = 0;
  virtual bool CheckRejectLevel(int row, bool isTree, bool isLevelUp, bool isFixPosition) = 0;
  // The object the grid's rows come from (not owned).
  virtual void* GetRowDataSource() = 0;
};

class IZEBSubject {
 public:
  virtual ~IZEBSubject() = default;
  virtual void Attach(IZEBDataSourceObserver* observer) = 0;
  virtual void Detach(IZEBDataSourceObserver* observer) = 0;
};

// Sender is the object that raises the event (the data source, or the component that owns it).
using TZEBRecordChangeEvent =
    std::function<void(void* sender, const std::shared_ptr<IZEBRecord>& record)>;
using TZEBRecordChangingEvent =
    std::function<void(void* sender, const std::shared_ptr<IZEBRecord>& oldRecord,
                       const std::shared_ptr<IZEBRecord>& newRecord, bool& allowChange)>;

// What the data-source component says about each view it adds.
struct TZEBViewInfo {
  bool IsTree = true;
  bool IsTreeWithMasterView = true;
  std::shared_ptr<IZEBView> View;
  std::shared_ptr<IZEBView> MasterView;
  std::string ForeignKeyFieldName;
  std::string MasterPrimaryKeyFieldName;
  std::string PrimaryKeyFieldName;
  std::string ParentKeyFieldName;
  bool IsDefault = true;
};

class TZEBViewNode {
 public:
  explicit TZEBViewNode(TZEBViewNodes* owner);
  ~TZEBViewNode();
  TZEBViewNode(const TZEBViewNode&) = delete;
  TZEBViewNode& operator=(const TZEBViewNode&) = delete;

  // Position in the pre-order list of the tree.
  int GetIndex() const;
  TZEBViewNode* FirstChild() const { return Children.empty() ? nullptr : Children.front().get(); }
  // FirstChild and its NextSibling chain.
  std::vector<TZEBViewNode*> ChildNodes() const;
  // Sets the view and, from it, IsTable and Table.
  void SetView(std::shared_ptr<IZEBView> view);
  void FreeHashes();

  TZEBViewNodes* Owner;
  std::shared_ptr<IZEBView> View;
  std::shared_ptr<IZEBTable> Table;
  std::vector<std::unique_ptr<TZEBViewNode>> Children;
  bool IsTree = true;
  bool IsTreeWithMasterView = true;
  bool IsDefault = true;
  // The view shows its whole table (every row, table order): key lookups may use the
  // table's indexes instead of hashes of the view's records.
  bool IsTable = false;
  TZEBViewNode* MasterNode = nullptr;
  TZEBViewNode* PrevSibling = nullptr;
  TZEBViewNode* NextSibling = nullptr;
  std::string ForeignKeyFieldName;
  int ForeignKeyFieldIndex = -1;
  int ForeignKeyIndexNo = -1;
  std::string PrimaryKeyFieldName;
  int PrimaryKeyFieldIndex = -1;
  std::string ParentKeyFieldName;
  int ParentKeyFieldIndex = -1;  // -1: never shown as a tree
  int ParentKeyIndexNo = -1;
  std::string MasterPrimaryKeyFieldName;
  int MasterPrimaryKeyFieldIndex = -1;
  // Built on demand during one row build and freed at its end.
  std::unique_ptr<TZEBViewNodeRecordHash> ParentKeyHash;
  std::unique_ptr<TZEBViewNodeRecordHash> ForeignKeyHash;
  std::unique_ptr<TZEBViewNodeRecordHash> PrimaryKeyHash;
};

class TZEBViewNodes {
 public:
  explicit TZEBViewNodes(TZEBDataSource* owner) : FOwner(owner) {}
  TZEBViewNodes(const TZEBViewNodes&) = delete;
  TZEBViewNodes& operator=(const TZEBViewNodes&) = delete;

  TZEBDataSource* Owner() const { return FOwner; }
  // Frees every node. The owner's rows go with them (no row may name a freed node).
  void Clear();
  // A node with the start values, the last child of master (or the last root).
  TZEBViewNode* Add(TZEBViewNode* master, std::shared_ptr<IZEBView> view);
  // The master is the last node (in pre-order) whose table the view's table refers to by a
  // foreign key and which is not the view's own table; a new root when there is none.
  TZEBViewNode* AddByForeignKey(std::shared_ptr<IZEBView> view);
  // IsDefault: AddByForeignKey and nothing else of the info. Otherwise the master is the last
  // node showing info.MasterView, and the flags and key names come from the info.
  TZEBViewNode* AddViewInfo(const TZEBViewInfo& info);
  int GetCount() const { return static_cast<int>(FFlat.size()); }
  TZEBViewNode* GetItem(int index) const { return FFlat.at(index); }
  const std::vector<std::unique_ptr<TZEBViewNode>>& Roots() const { return FRoots; }
  int IndexOf(const TZEBViewNode* node) const;

 private:
  void RebuildFlat();

  TZEBDataSource* FOwner;
  std::vector<std::unique_ptr<TZEBViewNode>> FRoots;
  std::vector<TZEBViewNode*> FFlat;  // pre-order
};

class TZEBCustomRowNode {
 public:
  virtual ~TZEBCustomRowNode() = default;

  TZEBViewNode* ViewNode = nullptr;
  int ParentIndex = -1;  // row index of the parent row, -1 for a top row
  int Index = -1;        // own row index
  int Level = 0;
  int TreeLevel = 0;
  bool Expanded = true;  // grids switch it
  bool HasNextSibling = false;
};

class TZEBRowNode : public TZEBCustomRowNode {
 public:
  explicit TZEBRowNode(TZEBRowNodes* owner) : Owner(owner) {}
  TZEBRowNodes* Owner;
  std::shared_ptr<IZEBRecord> Record;
};

class TZEBRowNodes {
 public:
  explicit TZEBRowNodes(TZEBDataSource* owner) : FOwner(owner) {}
  TZEBRowNodes(const TZEBRowNodes&) = delete;
  TZEBRowNodes& operator=(const TZEBRowNodes&) = delete;

  TZEBDataSource* Owner() const { return FOwner; }
  TZEBRowNode* Add(TZEBViewNode* viewNode, std::shared_ptr<IZEBRecord> record, int level,
                   int treeLevel);
  // Moves every row to the free list; the record index is dropped with them.
  void Recycle();
  int GetCount() const { return static_cast<int>(FRows.size()); }
  TZEBRowNode* GetItem(int index) const { return FRows.at(index).get(); }
  // Every row index of the record (the first stands for the record); empty for nil, before
  // the first build, and for a record without rows.
  std::vector<int> FindRows(const IZEBRecord* record) const;
  // The largest Level of any row added since the list was made.
  int MaxLevel() const { return FMaxLevel; }

 private:
  friend class TZEBDataSource;
  // Record (table and ID) to row: sorted, searched by halves.
  struct TIndexEntry {
    const IZEBTable* Table;
    std::int32_t ID;
    int Row;
    auto operator<=>(const TIndexEntry&) const = default;
  };
  void Reserve(std::size_t count) { FRows.reserve(count); }
  void BuildRecordIndex();

  TZEBDataSource* FOwner;
  int FMaxLevel = 0;
  std::vector<std::unique_ptr<TZEBRowNode>> FFreeList;
  std::vector<std::unique_ptr<TZEBRowNode>> FRows;
  std::vector<TIndexEntry> FRecordIndex;
  bool FHasRecordIndex = false;
};

// A header or total position: RowIndex is the row count when the info was made, that is the
// index of a block's first row for a header and of the row after the block for a total.
class TZEBRowNodeAssocInfo {
 public:
  TZEBRowNodeAssocInfo(TZEBViewNode* viewNode, int rowIndex, int level, int treeLevel)
      : ViewNode(viewNode), RowIndex(rowIndex), Level(level), TreeLevel(treeLevel) {}
  virtual ~TZEBRowNodeAssocInfo() = default;
  virtual bool IsHeader() const = 0;

  TZEBViewNode* ViewNode;
  int RowIndex;
  int Level;
  int TreeLevel;
};

class TZEBRowNodeHeaderInfo : public TZEBRowNodeAssocInfo {
 public:
  using TZEBRowNodeAssocInfo::TZEBRowNodeAssocInfo;
  bool IsHeader() const override { return true; }
};

class TZEBRowNodeTotalInfo : public TZEBRowNodeAssocInfo {
 public:
  using TZEBRowNodeAssocInfo::TZEBRowNodeAssocInfo;
  bool IsHeader() const override { return false; }
};

// How grids and the data-source component reach the data source.
class IZEBDataSource {
 public:
  virtual ~IZEBDataSource() = default;
  // The record of the current row; nil without one.
  virtual std::shared_ptr<IZEBRecord> GetCurrentRecord() const = 0;
  // Puts the cursor on the record's first row (after the bracket, inside one).
  virtual void SetCurrentRecord(std::shared_ptr<IZEBRecord> record) = 0;
  virtual int GetCurrentIndex() const = 0;
  // Ignored inside an update bracket; clamped to -1 .. row count - 1.
  virtual void SetCurrentIndex(int index) = 0;
  virtual TZEBCursorMoveKind GetCursorMoveKind() const = 0;
  virtual void SetCursorMoveKind(TZEBCursorMoveKind kind) = 0;
  virtual int GetAssocInfoCount() const = 0;
  virtual TZEBRowNodeAssocInfo* GetAssocInfo(int index) const = 0;
  virtual TZEBViewNodes& GetViewNodes() = 0;
  virtual TZEBRowNodes& GetRowNodes() = 0;
  // The view node of the current row; nil without current record.
  virtual TZEBViewNode* GetCurrentViewNode() const = 0;
  virtual const TZEBRecordChangingEvent& GetOnRecordChanging() const = 0;
  virtual void SetOnRecordChanging(TZEBRecordChangingEvent handler) = 0;
  virtual const TZEBRecordChangeEvent& GetOnRecordChange() const = 0;
  virtual void SetOnRecordChange(TZEBRecordChangeEvent handler) = 0;
  // A bracket that holds every notification to the observers until its end.
  virtual void BeginLockObserver() = 0;
  // Raises EZEBException 57 without a matching BeginLockObserver.
  virtual void EndLockObserver() = 0;
  virtual bool IsObserverLocked() const = 0;
  // Resolves the keys, registers with every view and builds the rows. Raises EZEBException
  // "ViewNode个数为0" for an empty tree and "主外键关系设置错误" for a default node without a
  // foreign key to its master.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Rebuild() = 0;
  virtual bool IsFirst() const = 0;
  virtual bool IsLast() const = 0;
  virtual void First() = 0;
  virtual void Prior() = 0;
  virtual void Next() = 0;
  virtual void Last() = 0;
  // 1 same row, 2 siblings, 3 a is an ancestor of b, 4 b is an ancestor of a, 0 otherwise.
  virtual int GetRowRelation(int a, int b) const = 0;
  // Asks the observers (and OnRecordChanging) whether the cursor may move to newRecord.
  virtual bool CanChangeCurrent(const std::shared_ptr<IZEBRecord>& newRecord) = 0;
  virtual void ResetCurrent() = 0;
};

class TZEBDataSource : public IZEBDataSource, public IZEBSubject, public IZEBViewObserver {
 public:
  TZEBDataSource();
  ~TZEBDataSource() override;
  TZEBDataSource(const TZEBDataSource&) = delete;
  TZEBDataSource& operator=(const TZEBDataSource&) = delete;

  // IZEBDataSource
  std::shared_ptr<IZEBRecord> GetCurrentRecord() const override;
  void SetCurrentRecord(std::shared_ptr<IZEBRecord> record) override;
  int GetCurrentIndex() const override { return FCurrentIndex; }
  void SetCurrentIndex(int index) override;
  TZEBCursorMoveKind GetCursorMoveKind() const override { return FCursorMoveKind; }
  void SetCursorMoveKind(TZEBCursorMoveKind kind) override { FCursorMoveKind = kind; }
  int GetAssocInfoCount() const override { return static_cast<int>(FAssocInfos.size()); }
  TZEBRowNodeAssocInfo* GetAssocInfo(int index) const override {
    return FAssocInfos.at(index).get();
  }
  TZEBViewNodes& GetViewNodes() override { return FViewNodes; }
  TZEBRowNodes& GetRowNodes() override { return FRowNodes; }
  TZEBViewNode* GetCurrentViewNode() const override;
  const TZEBRecordChangingEvent& GetOnRecordChanging() const override { return FOnRecordChanging; }
  void SetOnRecordChanging(TZEBRecordChangingEvent handler) override {
    FOnRecordChanging = std::move(handler);
  }
  const TZEBRecordChangeEvent& GetOnRecordChange() const override { return FOnRecordChange; }
  void SetOnRecordChange(TZEBRecordChangeEvent handler) override {
    FOnRecordChange = std::move(handler);
  }
  void BeginLockObserver() override;
  void EndLockObserver() override;
  bool IsObserverLocked() const override { return FLockObserverCount > 0; }
  void Open() override;
  void Close() override;
  void Rebuild() override;
  bool IsFirst() const override;
  bool IsLast() const override;
  void First() override;
  void Prior() override;
  void Next() override;
  void Last() override;
  int GetRowRelation(int a, int b) const override;
  bool CanChangeCurrent(const std::shared_ptr<IZEBRecord>& newRecord) override;
  void ResetCurrent() override;

  // IZEBSubject
  void Attach(IZEBDataSourceObserver* observer) override;
  void Detach(IZEBDataSourceObserver* observer) override;
  bool IsAttached(const IZEBDataSourceObserver* observer) const;

  // IZEBViewObserver: what the engine's views report.
  void RecordInserted(IZEBView& view, int index) override;
  void RecordsChanged() override;
  void RecordDeleted(int index) override;
  void FieldChanged(int index, IZEBField& field) override;
  void ViewChanged(int kind) override;
  void BeginUpdate() override;
  void EndUpdate() override;

  // Rebuilds the rows from the view-node tree (normally done when a bracket closes).
  void BuildRows();
  // Resolves every node's key fields and their indexes (done by Open).
  void ResolveKeys();
  bool IsOpened() const { return FOpened; }
  bool IsUpdating() const { return FUpdateCount > 0; }
  // The first row of the record, or of the record with the same ID in the table of the same
  // name (so a cursor survives a reload of the model); -1 when none.
  int FindRowOfRecord(const std::shared_ptr<IZEBRecord>& record) const;

 private:
  friend class TZEBViewNodes;
  class TBuilder;

  void MarkDirty();
  void CloseBracket();
  void RememberAnchor(const std::shared_ptr<IZEBRecord>& record);
  void Locate();
  void FixCurrent();
  void NotifyRecordChanged();
  void ResetRows();
  std::vector<IZEBDataSourceObserver*> Snapshot() const { return FObservers; }
  void ForEachViewObserver(const std::function<void(IZEBViewObserver&)>& call);
  std::shared_ptr<IZEBRecord> RowRecord(int index) const;

  TZEBViewNodes FViewNodes;
  TZEBRowNodes FRowNodes;
  std::vector<std::unique_ptr<TZEBRowNodeAssocInfo>> FAssocInfos;
  std::vector<std::shared_ptr<IZEBView>> FObservedViews;
  std::vector<IZEBDataSourceObserver*> FObservers;
  std::unordered_set<const IZEBDataSourceObserver*> FObserverSet;
  int FLockObserverCount = 0;
  int FUpdateCount = 0;
  int FNotifyingCount = 0;
  bool FDirty = false;
  std::vector<std::shared_ptr<IZEBField>> FPendingFields;
  std::shared_ptr<IZEBRecord> FAnchorRecord;
  std::shared_ptr<IZEBRecord> FLastRecord;
  int FLastIndex = -1;
  int FCurrentIndex = -1;
  TZEBCursorMoveKind FCursorMoveKind = TZEBCursorMoveKind::cmkAuto;
  bool FOpened = false;
  TZEBRecordChangeEvent FOnRecordChange;
  TZEBRecordChangingEvent FOnRecordChanging;
};

}  // namespace zeb
