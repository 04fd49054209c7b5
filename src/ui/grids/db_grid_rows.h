#pragma once

// The database grid's own row list. The platform data source lists record rows only; the grid
// adds the header and total rows its setting defines for each view and links every row to its
// parent for tree lines and navigation. Total rows carry the aggregate expressions their
// "GridTotalExpr_[alias.]field_function" variables stand for.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data_source.h"
#include "ui/grids/multi_view_linker.h"

namespace zeb {
class TZEBDBDataSource;
}

namespace grids {

class TZEBDBGridSetting;
class TZEBGridRowNodes;
class TZEBGridDataSource;
class TZEBTableSetting;

extern const char* const kMsgBandCountDiffers;  // "DataSource和GridSetting带区个数不同"

enum class TZEBGridRowKind : std::uint8_t { Record = 0, Header = 1, Total = 2 };

class TZEBGridRowNode : public zeb::TZEBCustomRowNode {
 public:
  TZEBGridRowNode(TZEBGridRowNodes* owner, TZEBGridRowKind kind) : Owner(owner), Kind(kind) {}
  virtual TZEBExpandRowRecord* GetHeaderRecord() const { return nullptr; }
  virtual TZEBExpandRowRecord* GetTotalRecord() const { return nullptr; }
  bool IsRecordRow() const { return Kind == TZEBGridRowKind::Record; }

  TZEBGridRowNodes* Owner;
  std::shared_ptr<zeb::IZEBRecord> Record;  // nil for header and total rows
  TZEBGridRowKind Kind;
  std::uint8_t ExpandRowIndex = 0;  // the header or total row setting within its table setting
  bool Shown = true;                // counted by the row-sequence number
  std::int16_t RowHeight = -1;      // -1: the row has no height of its own
};

class TZEBGridRecordRowNode : public TZEBGridRowNode {
 public:
  explicit TZEBGridRecordRowNode(TZEBGridRowNodes* owner)
      : TZEBGridRowNode(owner, TZEBGridRowKind::Record) {}
  int DataSourceRowIndex = -1;  // the platform row the cursor goes to
};

class TZEBGridHeaderRowNode : public TZEBGridRowNode {
 public:
  TZEBGridHeaderRowNode(TZEBGridRowNodes* owner, std::unique_ptr<TZEBHeaderRowRecord> record)
      : TZEBGridRowNode(owner, TZEBGridRowKind::Header), FRecord(std::move(record)) {}
  TZEBExpandRowRecord* GetHeaderRecord() const override { return FRecord.get(); }

 private:
  std::unique_ptr<TZEBHeaderRowRecord> FRecord;
};

// A total variable of one cell and the aggregate expression it stands for. Every total row
// of a band carries the same expression (it may list many keys): the rows share one text.
struct TZEBTotalMacro {
  int Col = -1;
  std::string Name;
  std::shared_ptr<const std::string> Expression;
};

class TZEBGridTotalRowNode : public TZEBGridRowNode {
 public:
  TZEBGridTotalRowNode(TZEBGridRowNodes* owner, std::unique_ptr<TZEBTotalRowRecord> record)
      : TZEBGridRowNode(owner, TZEBGridRowKind::Total), FRecord(std::move(record)) {}
  TZEBExpandRowRecord* GetTotalRecord() const override { return FRecord.get(); }
  std::vector<TZEBTotalMacro> Macros;

 private:
  std::unique_ptr<TZEBTotalRowRecord> FRecord;
};

class TZEBGridRowNodes {
 public:
  explicit TZEBGridRowNodes(TZEBGridDataSource* owner) : FOwner(owner) {}
  TZEBGridRowNodes(const TZEBGridRowNodes&) = delete;
  TZEBGridRowNodes& operator=(const TZEBGridRowNodes&) = delete;

  TZEBGridDataSource* Owner() const { return FOwner; }
  int GetCount() const { return static_cast<int>(FRows.size()); }
  TZEBGridRowNode* GetItem(int index) const { return FRows.at(index); }
  // Record rows go to the spare list for the next build; header and total rows are freed.
  void Release() { MoveRowsToSpare(false); }
  // As Release, but the spare rows keep their records until DropSpareRecords: a rebuild that
  // takes the same records back in the same order then touches no reference count.
  void Recycle() { MoveRowsToSpare(true); }
  // The spare rows left untaken let go of their records.
  void DropSpareRecords();
  // A record row copied from the platform row (the next spare one in list order when there is
  // one), appended.
  TZEBGridRecordRowNode* AcquireRecordNode(const zeb::TZEBRowNode& source);
  // A header or total row, not yet in the list; record says which kind.
  static std::unique_ptr<TZEBGridRowNode> MakeExpandRow(TZEBGridRowNodes* owner,
                                                        zeb::TZEBViewNode* viewNode,
                                                        std::unique_ptr<TZEBExpandRowRecord> record,
                                                        bool isTotal, int level, int treeLevel,
                                                        int expandRowIndex);
  // A header or total row going in before the record row at Position.
  struct TPlacedRow {
    int Position;
    std::unique_ptr<TZEBGridRowNode> Node;
  };
  // Puts every placed row in one pass over the list, which holds record rows only (one
  // insert at a time would move the list's tail once per row). Rows of one position keep
  // their given order and go before its record row; a position at or past the record count
  // goes to the end.
  void PlaceExpandRows(std::vector<TPlacedRow>& rows);
  // Numbers the rows and links each to its parent by tree level: a row's parent is the
  // nearest row above it one tree level up, when no row between stands at that level or
  // higher and that row is a top row or has a parent itself. Rows from end on are linked to
  // nothing.
  void LinkByTreeLevel(int end);
  void SetSource(const zeb::TZEBRowNodes* source) { FSource = source; }
  const zeb::TZEBRowNodes* GetSource() const { return FSource; }
  void Reserve(std::size_t count) { FRows.reserve(count); }
  int SpareCount() const { return static_cast<int>(FRecordNodes.size() - FRecordsTaken); }

 private:
  void MoveRowsToSpare(bool keepRecords);

  TZEBGridDataSource* FOwner;
  const zeb::TZEBRowNodes* FSource = nullptr;
  // Every record row made, in the order the last build took them: the first FRecordsTaken
  // are in the list, the rest are spare. A rebuild takes them in this order, so a row
  // listing the same record as before gets its old node back.
  std::vector<std::unique_ptr<TZEBGridRecordRowNode>> FRecordNodes;
  std::size_t FRecordsTaken = 0;
  std::vector<std::unique_ptr<TZEBGridRowNode>> FExpandNodes;  // the list's header and total rows
  std::vector<TZEBGridRowNode*> FRows;
  std::vector<TZEBGridRowNode*> FRowsScratch;  // kept to spare a large allocation per build
};

class TZEBGridDataSource {
 public:
  TZEBGridDataSource();
  ~TZEBGridDataSource();
  TZEBGridDataSource(const TZEBGridDataSource&) = delete;
  TZEBGridDataSource& operator=(const TZEBGridDataSource&) = delete;

  // Builds the rows of the data source laid out by the setting. Raises
  // "DataSource和GridSetting带区个数不同" (-1) when the bands do not match, rows released.
  void Bind(zeb::TZEBDBDataSource* dataSource, TZEBDBGridSetting* setting);
  void Release() { FRowNodes.Release(); }
  TZEBGridRowNodes& RowNodes() { return FRowNodes; }
  const TZEBGridRowNodes& RowNodes() const { return FRowNodes; }
  zeb::TZEBDBDataSource* DataSource() const { return FDataSource; }
  TZEBDBGridSetting* Setting() const { return FSetting; }

  // The platform data source's view nodes; nil without a data source.
  zeb::TZEBViewNodes* GetViewNodes() const;
  // The table shown by the view whose table setting has the alias as RefTableName (letter
  // case ignored); the alias itself when none has.
  std::string GetTableNameOfAlias(const std::string& alias) const;
  zeb::TZEBViewNode* GetViewNodeOfAlias(const std::string& alias) const;
  // The aggregate expression a total variable stands for in a row of viewNode; empty when
  // name is no total variable. group is the total position the row closes (nil: the whole view).
  std::string BuildTotalExpression(const std::string& name, zeb::TZEBViewNode* viewNode,
                                   const zeb::TZEBRowNodeAssocInfo* group = nullptr) const;
  // The records a total of the view counts: the view's own filter, or by their primary keys the
  // records of the block the group's total closes (its own view only), else the view's records
  // shown at its top tree level.
  std::string BuildViewCondition(zeb::TZEBViewNode* viewNode,
                                 const zeb::TZEBRowNodeAssocInfo* group = nullptr) const;
  // The number of total rows of the setting's first table setting; 0 without a setting or
  // table settings.
  int GetFirstTableTotalRowCount() const;

 private:
  // What the view-condition walk reads of the platform rows, packed so a walk over many rows
  // reads memory in order instead of following a pointer per row.
  struct TRowBrief {
    const zeb::IZEBTable* Table;  // the row's view's table; nil for a row without a record
    zeb::IZEBRecord* Record;
    int Level;
    int TreeLevel;
    int Above;  // the nearest row above at a lower Level, -1 none: a walk upwards skips a block
  };
  struct TRowBriefs {
    std::vector<TRowBrief> Rows;
    std::vector<int> Open;  // rows whose Level rises from the first to the last, for Above
    void Clear() {
      Rows.clear();
      Open.clear();
    }
    void Add(const zeb::TZEBRowNode& row);
  };
  // As BuildViewCondition and BuildTotalExpression over the rows briefed; nil rows: the data
  // source's rows are briefed when the condition needs them.
  std::string ViewCondition(zeb::TZEBViewNode* viewNode, const zeb::TZEBRowNodeAssocInfo* group,
                            const TRowBriefs* rows) const;
  std::string TotalExpression(const std::string& name, zeb::TZEBViewNode* viewNode,
                              const zeb::TZEBRowNodeAssocInfo* group, const TRowBriefs* rows) const;
  TZEBTableSetting* TableSettingOf(const zeb::TZEBViewNode* viewNode) const;
  // The expression of a total variable for one total position, built once per row build.
  std::shared_ptr<const std::string> SharedTotalExpression(const std::string& name,
                                                           const zeb::TZEBRowNodeAssocInfo* group);
  void SyncTableSettings();
  void InsertExpandRows();

  zeb::TZEBDBDataSource* FDataSource = nullptr;
  TZEBDBGridSetting* FSetting = nullptr;
  TZEBGridRowNodes FRowNodes{this};
  struct TBuiltTotal {
    const zeb::TZEBRowNodeAssocInfo* Group;
    std::string Name;
    std::shared_ptr<const std::string> Expression;
  };
  std::vector<TBuiltTotal> FBuiltTotals;
  TRowBriefs FBriefs;  // the platform rows of the build under way
};

}  // namespace grids
