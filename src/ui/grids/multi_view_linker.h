#pragma once

// The multi-view linker: joins one or more engine views into one flat list of rows for a
// bound grid or tree. Under every master record stand the records of its detail views, then
// its tree children from the same view; a view's header rows stand above its group of
// records and its total rows after it; detail records whose master does not exist are
// gathered at the very top.
//
// Three layers: the view-node tree (one node per bound view, linked to its master, its
// first detail node and its siblings, with the key fields relating them; made at bind
// time), the row list (rebuilt from the view-node tree) and the observer protocol: the
// linker observes every bound view, collects the views' notifications inside update
// brackets, rebuilds at most once per outermost bracket and passes the changes on to its
// own observers.
//
// A form creates, binds and owns the linker; observers attach and detach at any time and
// must detach before they go away. GUI thread only.
//
// Depth and level of a row are 8-bit: a chain of details and tree generations deeper than
// 255 is refused. A tree whose records form a cycle (possible only when key values repeat)
// is walked once: a record already on the current path is not descended again, and the
// rebuild reports it in RebuildProblem().

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/variant.h"
#include "engine/view.h"

namespace zeb {
class IZEBRecord;
class IZEBField;
class IZEBTable;
class TZEBRecordKeyIndex;
}  // namespace zeb

namespace grids {

class TZEBGridSetting;
class TZEBTableSetting;
class TZEBMultiViewLinker;

// An observer of a linker: the engine's view notifications as the linker passes them on,
// and the record its current row should move to.
class IZEBLinkerObserver : public zeb::IZEBViewObserver {
 public:
  virtual void FocusRecord(const std::shared_ptr<zeb::IZEBRecord>& record) = 0;
};

class IZEBLinkerSubject {
 public:
  virtual ~IZEBLinkerSubject() = default;
  // Appends (a second attach is a second entry) and matches the observer's bracket depth.
  virtual void Attach(IZEBLinkerObserver* observer) = 0;
  // Removes the first entry of the observer and closes its open brackets.
  virtual void Detach(IZEBLinkerObserver* observer) = 0;
};

// Where the title rows or the column list take their reference from: nothing, a record or
// the table of a view.
using TZEBLinkerRefSource =
    std::variant<std::monostate, std::shared_ptr<zeb::IZEBRecord>, std::shared_ptr<zeb::IZEBView>>;

// An explicit relation of one bound view.
struct TZEBBindViewInfo {
  std::shared_ptr<zeb::IZEBView> View;
  std::shared_ptr<zeb::IZEBView> MasterView;  // nil: a root view
  std::string DetailKeyFieldName;             // View's field holding the master's key
  std::string MasterKeyFieldName;             // MasterView's field that key names
  std::string KeyFieldName;                   // empty: the primary key
  std::string TreeParentFieldName;            // empty: no tree
  bool AutoLink = false;                      // find master and keys from the schemas
  std::uint8_t Marked = 0;
};

class TZEBLinkerViewNode {
 public:
  TZEBLinkerViewNode();
  ~TZEBLinkerViewNode();
  TZEBLinkerViewNode(const TZEBLinkerViewNode&) = delete;
  TZEBLinkerViewNode& operator=(const TZEBLinkerViewNode&) = delete;

  bool IsTree = true;
  bool IsTreeWithMasterView = true;
  std::uint8_t Marked = 0;
  TZEBLinkerViewNode* Master = nullptr;
  TZEBLinkerViewNode* FirstChild = nullptr;
  TZEBLinkerViewNode* Prev = nullptr;
  TZEBLinkerViewNode* Next = nullptr;
  std::uint32_t Index = 0;
  bool HasHeaderRows = false;
  std::vector<std::vector<std::string>> HeaderTexts;
  std::vector<std::uint8_t> HeaderNumbered;
  bool HasTotalRows = false;
  std::vector<std::vector<std::string>> TotalTexts;
  std::vector<std::uint8_t> TotalNumbered;
  bool AutoLinked = false;
  std::int32_t DetailKeyField = -1;
  std::int32_t DetailKeyIndex = -1;
  std::string KeyFieldName;
  std::int32_t KeyField = -1;
  std::int32_t TreeParentField = -1;
  std::int32_t TreeParentIndex = -1;
  std::int32_t MasterKeyField = -1;
  std::string MasterKeyFieldName;
  std::shared_ptr<zeb::IZEBView> View;

  // The view's table (cached at bind time).
  const std::shared_ptr<zeb::IZEBTable>& Table() const { return FTable; }

 private:
  friend class TZEBMultiViewLinker;
  std::shared_ptr<zeb::IZEBTable> FTable;
  // Lookups of a view that is not its whole table, made on first use during one
  // construction and released at its end: the view's records, and those records grouped by
  // tree parent, by detail key and by key; the master's records grouped by the master key.
  std::vector<std::shared_ptr<zeb::IZEBRecord>> FRecords;
  bool FRecordsTaken = false;
  std::unique_ptr<zeb::TZEBRecordKeyIndex> FByTreeParent;
  std::unique_ptr<zeb::TZEBRecordKeyIndex> FByDetailKey;
  std::unique_ptr<zeb::TZEBRecordKeyIndex> FByKey;
  std::unique_ptr<zeb::TZEBRecordKeyIndex> FMasterLookup;
  // Set for each construction when the view shows its whole table in table order: lookups
  // then use the table's index files.
  bool FWholeTable = false;
};

class TZEBLinkerViewNodes {
 public:
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBLinkerViewNode* GetItem(int index) const { return FItems.at(index).get(); }
  void Clear() { FItems.clear(); }

 private:
  friend class TZEBMultiViewLinker;
  std::vector<std::unique_ptr<TZEBLinkerViewNode>> FItems;
};

// A header or total cell: the setting's text, and the value a grid evaluates from it.
struct TZEBExpandRowField {
  std::string Text;
  std::string Value;
};

class TZEBExpandRowRecord {
 public:
  explicit TZEBExpandRowRecord(const std::vector<std::string>& texts);
  virtual ~TZEBExpandRowRecord() = default;
  virtual std::unique_ptr<TZEBExpandRowField> CreateField() {
    return std::make_unique<TZEBExpandRowField>();
  }
  // -1 appends.
  TZEBExpandRowField* AddField(int index = -1);
  int GetCount() const { return static_cast<int>(FFields.size()); }
  TZEBExpandRowField* GetField(int index) const { return FFields.at(index).get(); }
  void MoveField(int from, int to);

 private:
  std::vector<std::unique_ptr<TZEBExpandRowField>> FFields;
};

class TZEBHeaderRowRecord : public TZEBExpandRowRecord {
 public:
  using TZEBExpandRowRecord::TZEBExpandRowRecord;
};
class TZEBTotalRowRecord : public TZEBExpandRowRecord {
 public:
  using TZEBExpandRowRecord::TZEBExpandRowRecord;
};

enum class TZEBLinkerRowKind : std::uint8_t { Record = 0, Header = 1, Total = 2 };

class TZEBLinkerRowNodes;

class TZEBLinkerRowNode {
 public:
  explicit TZEBLinkerRowNode(TZEBLinkerRowNodes* owner, TZEBLinkerRowKind kind)
      : Kind(kind), FOwner(owner) {}
  virtual ~TZEBLinkerRowNode() = default;
  TZEBLinkerRowNode(const TZEBLinkerRowNode&) = delete;
  TZEBLinkerRowNode& operator=(const TZEBLinkerRowNode&) = delete;

  // Each raises "非法行类型调用" on a row of another kind.
  virtual std::shared_ptr<zeb::IZEBRecord> GetRecord() const;
  virtual TZEBExpandRowRecord* GetHeaderRecord() const;
  virtual TZEBExpandRowRecord* GetTotalRecord() const;
  TZEBLinkerRowNodes* Owner() const { return FOwner; }

  TZEBLinkerRowKind Kind;
  std::uint8_t ViewIndex = 0;
  std::uint8_t Depth = 0;
  std::uint8_t Level = 0;
  std::uint8_t ExpandIndex = 0;
  bool Numbered = true;
  std::int16_t RowHeight = -1;
  std::int32_t ParentRow = 0;
  std::int32_t RowIndex = 0;
  bool HasNextSibling = false;

 private:
  TZEBLinkerRowNodes* FOwner;
};

class TZEBRecordRowNode : public TZEBLinkerRowNode {
 public:
  TZEBRecordRowNode(TZEBLinkerRowNodes* owner, std::shared_ptr<zeb::IZEBRecord> record)
      : TZEBLinkerRowNode(owner, TZEBLinkerRowKind::Record), FRecord(std::move(record)) {}
  std::shared_ptr<zeb::IZEBRecord> GetRecord() const override { return FRecord; }

 private:
  std::shared_ptr<zeb::IZEBRecord> FRecord;
};

class TZEBHeaderRowNode : public TZEBLinkerRowNode {
 public:
  TZEBHeaderRowNode(TZEBLinkerRowNodes* owner, std::unique_ptr<TZEBHeaderRowRecord> record)
      : TZEBLinkerRowNode(owner, TZEBLinkerRowKind::Header), FRecord(std::move(record)) {}
  TZEBExpandRowRecord* GetHeaderRecord() const override { return FRecord.get(); }

 private:
  std::unique_ptr<TZEBHeaderRowRecord> FRecord;
};

class TZEBTotalRowNode : public TZEBLinkerRowNode {
 public:
  TZEBTotalRowNode(TZEBLinkerRowNodes* owner, std::unique_ptr<TZEBTotalRowRecord> record)
      : TZEBLinkerRowNode(owner, TZEBLinkerRowKind::Total), FRecord(std::move(record)) {}
  TZEBExpandRowRecord* GetTotalRecord() const override { return FRecord.get(); }

 private:
  std::unique_ptr<TZEBTotalRowRecord> FRecord;
};

// A record named by its table and key: the engine's handles of one row are distinct
// objects, and a row brought back by undo is a new handle with the same key.
struct TZEBLinkerRecordKey {
  const zeb::IZEBTable* Table = nullptr;
  std::int32_t ID = -1;
  bool operator==(const TZEBLinkerRecordKey&) const = default;
};
struct TZEBLinkerRecordKeyHash {
  std::size_t operator()(const TZEBLinkerRecordKey& key) const noexcept {
    return std::hash<const void*>()(key.Table) ^ (static_cast<std::size_t>(key.ID) * 0x9E3779B1u);
  }
};

class TZEBLinkerRowNodes {
 public:
  explicit TZEBLinkerRowNodes(TZEBMultiViewLinker* linker) : FLinker(linker) {}
  TZEBMultiViewLinker* Linker() const { return FLinker; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TZEBLinkerRowNode* GetItem(int index) const { return FItems.at(index).get(); }
  void Clear();
  // The largest depth seen since the list was made.
  std::uint32_t MaxDepth() const { return FMaxDepth; }

 private:
  friend class TZEBMultiViewLinker;
  TZEBMultiViewLinker* FLinker;
  std::uint32_t FMaxDepth = 0;
  std::vector<std::unique_ptr<TZEBLinkerRowNode>> FItems;
  std::int32_t FSavedPosition = 0;
  std::int32_t FInsertPosition = 0;
  bool FIndexBuilt = false;
  std::unordered_multimap<TZEBLinkerRecordKey, int, TZEBLinkerRecordKeyHash> FRecordIndex;
};

// A record with its tag before a grid sorted, and its sort key texts.
struct TZEBSortObject {
  std::shared_ptr<zeb::IZEBRecord> Record;
  std::int32_t SavedTag = 0;
  std::vector<std::string> Keys;
};

// One sort field: its name and direction.
struct TZEBSortField {
  std::string Name;
  bool Descending = false;
};

// Parses "Name [Asc|Desc]; ..."; an empty text gives an empty list; a second word other
// than Asc or Desc raises "非法排序字段名[%s]" with the whole trimmed text.
std::vector<TZEBSortField> ParseSortFields(const std::string& text);
// The trimmed parts between separators; an empty last part is dropped.
std::vector<std::string> SplitText(const std::string& text, char separator);

class TZEBMultiViewLinker : public IZEBLinkerSubject, public IZEBLinkerObserver {
 public:
  explicit TZEBMultiViewLinker(bool bindFlag = true);
  ~TZEBMultiViewLinker() override;
  TZEBMultiViewLinker(const TZEBMultiViewLinker&) = delete;
  TZEBMultiViewLinker& operator=(const TZEBMultiViewLinker&) = delete;

  // Binds views whose master/detail relations come from the table schemas (masters before
  // their details). A refused bind leaves the linker unbound. The grid setting (not owned)
  // must outlive the binding: unbinding returns it to the design state.
  void Bind(const std::vector<std::shared_ptr<zeb::IZEBView>>& views, TZEBGridSetting* setting,
            TZEBLinkerRefSource titleRowSource = {}, TZEBLinkerRefSource columnSource = {},
            bool bindFlag = true, std::vector<std::shared_ptr<zeb::IZEBView>> markedViews = {});
  void BindInfos(const std::vector<TZEBBindViewInfo>& infos, TZEBGridSetting* setting,
                 TZEBLinkerRefSource titleRowSource = {}, TZEBLinkerRefSource columnSource = {},
                 bool bindFlag = true);
  // Repeats the last Bind, else the last BindInfos, else nothing.
  void Rebind();
  // Unbinds: stops observing the views and empties nodes and rows. The grid setting
  // reference and the bind infos stay.
  void DetachObservers();
  // A rebuild in its own bracket.
  void Refresh();
  void MarkRebuild();
  virtual void Rebuild();
  bool RebuildPending() const { return FRebuildPending; }
  int UpdateCount() const { return FUpdateCount; }
  bool GetBindFlag() const { return FBindFlag; }
  TZEBGridSetting* GetGridSetting() const { return FGridSetting; }
  // Empty after a clean rebuild; otherwise what the last rebuild had to leave out.
  const std::string& RebuildProblem() const { return FRebuildProblem; }

  // IZEBLinkerSubject.
  void Attach(IZEBLinkerObserver* observer) override;
  void Detach(IZEBLinkerObserver* observer) override;
  int ObserverCount() const { return static_cast<int>(FObservers.size()); }

  // The views' notifications.
  void RecordInserted(zeb::IZEBView& view, int index) override;
  void RecordsChanged() override;
  void RecordDeleted(int index) override;
  void FieldChanged(int reason, zeb::IZEBField& field) override;
  void ViewChanged(int reason) override;
  void ViewNotice() override {}
  void BeginUpdate() override;
  void EndUpdate() override;
  void FocusRecord(const std::shared_ptr<zeb::IZEBRecord>& record) override;

  const TZEBLinkerViewNodes& ViewNodes() const { return FViewNodes; }
  const TZEBLinkerRowNodes& RowNodes() const { return FRowNodes; }
  TZEBLinkerRowNodes& RowNodes() { return FRowNodes; }
  // Every row of the record (a record can stand in several rows); empty before a build.
  std::vector<int> RowsOfRecord(const zeb::IZEBRecord& record) const;
  // After a grid moved a column: moves the header and total texts and cells alike.
  void MoveColumnTexts(int fromIndex, int toIndex);

 private:
  void ValidateViews(const std::vector<std::shared_ptr<zeb::IZEBView>>& views) const;
  void ValidateInfos(const std::vector<TZEBBindViewInfo>& infos) const;
  void BindGridSetting(const std::vector<std::shared_ptr<zeb::IZEBView>>& views,
                       TZEBGridSetting* setting, const TZEBLinkerRefSource& titleRowSource,
                       const TZEBLinkerRefSource& columnSource);
  void UnbindGridSetting();
  TZEBTableSetting* TableSettingAt(int index) const;
  TZEBLinkerViewNode* CreateViewNode(TZEBLinkerViewNode* master,
                                     std::shared_ptr<zeb::IZEBView> view, std::uint8_t marked);
  void AddAutoLinkedNode(std::shared_ptr<zeb::IZEBView> view, TZEBTableSetting* setting,
                         std::uint8_t marked);
  void AddExplicitNode(const TZEBBindViewInfo& info, TZEBTableSetting* setting);
  static void ApplyTableSetting(TZEBLinkerViewNode& node, TZEBTableSetting* setting);
  void ObserveViews();
  bool IsStructural(zeb::IZEBField& field) const;
  void NotifyFocusRecord();
  std::vector<IZEBLinkerObserver*> ObserversCopy() const { return FObservers; }

  // Construction of the row list.
  class TBuilder;
  friend class TBuilder;

  std::vector<TZEBLinkerViewNode*> FProcessed;
  TZEBLinkerViewNodes FViewNodes;
  std::vector<IZEBLinkerObserver*> FObservers;
  std::int32_t FUpdateCount = 0;
  TZEBGridSetting* FGridSetting = nullptr;
  bool FRebuildPending = false;
  bool FBindFlag = true;
  TZEBLinkerRefSource FTitleRowSource;
  TZEBLinkerRefSource FColumnSource;
  std::vector<std::shared_ptr<zeb::IZEBView>> FBoundViews;
  std::vector<std::shared_ptr<zeb::IZEBView>> FMarkedViews;
  std::vector<TZEBBindViewInfo> FBindInfos;
  std::vector<std::shared_ptr<zeb::IZEBField>> FPendingFields;
  std::shared_ptr<zeb::IZEBRecord> FFocusRecord;
  TZEBLinkerRowNodes FRowNodes{this};
  std::string FRebuildProblem;
};

}  // namespace grids
