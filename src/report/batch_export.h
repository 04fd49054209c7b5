#pragma once

// Batch export of the difference tables: every ticked summary table or element type of a
// difference-table frame goes, one sheet each and in the frame's tree order, into one
// workbook. The frame loads each table into its own grid exactly as when the user selects it
// (same filters and sort order); the grid is then copied whole (TMirokViewGridToExcel).
//
// The frames reach this code only through IVPQBatchExportFrame, so it runs headless on fakes.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "report/grid_excel_export.h"
#include "ui/grids/grid_control.h"

namespace report {

inline constexpr char kMsgBatchExportFailed[] = "批量导出Excel失败";
inline constexpr char kBatchProgressCaption[] = "正在导出到Excel";
inline constexpr char kBatchProgressText[] = "正在导出%s";
inline constexpr std::int32_t kBatchProgressMax = 70;

// Element groups and summary tables, in their fixed order.
const std::vector<std::string>& EntGroupNames();
const std::vector<std::string>& SumTableNames();

// Names of ticked tables (tree texts) and whether they are ticked; kept by the module
// between batches.
using TVPQTickedNames = std::map<std::string, bool>;

// An opaque group object of a frame's tree node (the provider's current choice).
using TVPQGroupRef = const void*;

// One element type of a frame's data provider, as the frame's table of element types knows
// it. Group is empty for a type that table does not know.
struct TVPQEntTypeEntry {
  std::string Name;
  std::string Group;
  std::string IconFile;
};

// What a difference-table frame offers the batch export. Its tree lists summary tables on
// the top level, or element groups on the top level and element types below them.
class IVPQBatchExportFrame {
 public:
  virtual ~IVPQBatchExportFrame() = default;
  virtual grids::TGridControlCore& Grid() = 0;

  // The frame's tree, nodes in tree order.
  virtual std::int32_t NodeCount() const = 0;
  virtual std::string NodeText(std::int32_t node) const = 0;
  virtual std::int32_t NodeLevel(std::int32_t node) const = 0;  // 0 the top level
  virtual TVPQGroupRef NodeGroup(std::int32_t node) const = 0;

  // The provider's current group (summary table, or element-type group).
  virtual TVPQGroupRef CurrentGroup() const = 0;
  virtual void SetCurrentGroup(TVPQGroupRef group) = 0;
  // The name of the selected summary table or element type.
  virtual std::string CurrentTableName() const = 0;
  virtual void SetCurrentTableName(const std::string& name) = 0;

  // Summary tables: whether the current group has a grid model, and rebuilding its rows.
  virtual bool HasGridModel() const = 0;
  virtual void RebuildRows(const std::function<void()>& applySort) = 0;
  // Element tables: the rows of one element type.
  virtual void BuildEntTypeRows(const std::string& typeName) = 0;
  // The provider's element types in its order (for the choice dialog).
  virtual std::vector<TVPQEntTypeEntry> EntTypes() const = 0;

  // The grid's owner handlers (cell queries, mouse-up, current-cell moves); detached while
  // the grid is laid out for export.
  virtual void SetGridHandlersAttached(bool attached) = 0;
  virtual void LayoutGrid() = 0;
  virtual void RedrawGrid() = 0;
};

// The progress window of a batch.
class IVPQBatchProgress {
 public:
  virtual ~IVPQBatchProgress() = default;
  virtual void Show(std::int32_t max, const std::string& caption) = 0;
  virtual void SetProgress(std::int32_t position, const std::string& text) = 0;
  virtual void Hide() = 0;
};

// Asks for the workbook's file: in, the default name; false when cancelled.
using TVPQAskFileName = std::function<bool(std::string& fileName)>;

// The nodes of the choice dialog for element types: groups in the fixed order, each with the
// frame's types of that group (letter case ignored) in the provider's order. Unknown types
// and groups without types are left out.
struct TVPQChoiceGroup {
  std::string Name;
  std::vector<TVPQEntTypeEntry> Types;  // IconFile: the icon's name (no folder, no extension)
};
std::vector<TVPQChoiceGroup> EntTypeChoices(const IVPQBatchExportFrame& frame);

// The candidate name of a tree text: up to the first "(".
std::string TableNameOf(const std::string& nodeText);

class TVPQExportToExcelOperator {
 public:
  virtual ~TVPQExportToExcelOperator() = default;
  TMirokViewGridToExcel& Collector() { return FCollector; }

 private:
  TMirokViewGridToExcel FCollector;
};

class TVPQExportEntReportQtyToExcelOperator : public TVPQExportToExcelOperator {
 public:
  // applyFilters unset for summary tables.
  TVPQExportEntReportQtyToExcelOperator(std::function<void()> applySort,
                                        std::function<void()> applyFilters,
                                        const TVPQTickedNames& tickedNames);
  // Loads the table of one node into the frame's grid and copies it under name. Summary
  // tables without a grid model add no sheet. Answers whether a sheet was added.
  bool ExportSumTable(IVPQBatchExportFrame& frame, std::int32_t node, const std::string& name);
  bool ExportEntType(IVPQBatchExportFrame& frame, std::int32_t node, const std::string& name);
  const TVPQTickedNames& TickedNames() const { return FTickedNames; }

 private:
  std::function<void()> FApplySort, FApplyFilters;
  const TVPQTickedNames& FTickedNames;
};

namespace VPQExportToExcelOperator {

// False only when the file dialog is cancelled. Any failure of the batch shows
// kMsgBatchExportFailed and answers true; the frame's grid, group and table name are restored
// whatever happens.
bool ExportSumTables(IVPQBatchExportFrame& frame, const TVPQTickedNames& tickedNames,
                     const std::string& defaultFileName, std::function<void()> applySort,
                     const TVPQAskFileName& askFileName, IVPQBatchProgress& progress);
bool ExportEntTypes(IVPQBatchExportFrame& frame, const TVPQTickedNames& tickedNames,
                    const std::string& defaultFileName, std::function<void()> applySort,
                    std::function<void()> applyFilters, const TVPQAskFileName& askFileName,
                    IVPQBatchProgress& progress);

}  // namespace VPQExportToExcelOperator

}  // namespace report
