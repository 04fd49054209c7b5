/*
 * Copies the ticked tables of a difference-table frame into one workbook. ExportTables asks for
 * the file name, walks the tree nodes and, for a ticked node on the wanted level, has the exporter
 * load that table into the frame's own grid and copy the grid to the collector; the workbook is
 * saved once at the end. Because the live grid serves as the work area, guards with destructors
 * put back the handlers, group and update mode. EntTypeChoices stands apart and sorts element
 * types into the fixed groups.
 */
#include "report/batch_export.h"

#include <algorithm>
#include <exception>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"

namespace report {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the order of the groups in EntTypeChoices.
const std::vector<std::string>& EntGroupNames() {
  static const std::vector<std::string> names{"柱",   "梁",   "墙",   "门窗洞", "板",    "基础",
                                              "土方", "楼梯", "装修", "其它",   "自定义"};
  return names;
}

const std::vector<std::string>& SumTableNames() {
  static const std::vector<std::string> names{"结构总量表", "装修总量表", "土方总量表",
                                              "门窗总量表", "楼梯表",     "零星构件表"};
  return names;
}

std::vector<TVPQChoiceGroup> EntTypeChoices(const IVPQBatchExportFrame& frame) {
  const std::vector<TVPQEntTypeEntry> types = frame.EntTypes();
  std::vector<TVPQChoiceGroup> groups;
  for (const std::string& group : EntGroupNames()) {
    TVPQChoiceGroup choice{group, {}};
    for (const TVPQEntTypeEntry& type : types) {
      if (type.Group.empty() || !base::SameText(type.Group, group)) continue;
      TVPQEntTypeEntry entry = type;
      // The table of element types may name icons with either kind of separator.
      std::string icon = type.IconFile;
      // Separators are unified before the name is cut out: "icons\wall.ico" turns into
      // "icons/wall.ico" and then "wall".
      std::replace(icon.begin(), icon.end(), '\\', '/');
      entry.IconFile = base::ExtractFileNameOnly(icon);
      choice.Types.push_back(std::move(entry));
    }
    if (!choice.Types.empty()) groups.push_back(std::move(choice));
  }
  return groups;
}

// "梁(12)" gives "梁", a text without a bracket comes back whole, and one that starts with a bracket
// gives an empty name. The result is the key looked up in the ticked names.
std::string TableNameOf(const std::string& nodeText) {
  const auto bracket = nodeText.find('(');
  return bracket == std::string::npos ? nodeText : nodeText.substr(0, bracket);
}

// The ticked names are held by reference, so the caller's map must outlive the exporter.
TVPQExportEntReportQtyToExcelOperator::TVPQExportEntReportQtyToExcelOperator(
    std::function<void()> applySort, std::function<void()> applyFilters,
    const TVPQTickedNames& tickedNames)
    : FApplySort(std::move(applySort)),
      FApplyFilters(std::move(applyFilters)),
      FTickedNames(tickedNames) {}

namespace {

// Detaches the frame's grid handlers while it lays the grid out; attaches them again even
// when the layout fails.
void LayoutDetached(IVPQBatchExportFrame& frame) {
  frame.SetGridHandlersAttached(false);
  struct TAttach {
    IVPQBatchExportFrame& Frame;
    ~TAttach() { Frame.SetGridHandlersAttached(true); }
  } attach{frame};
  frame.LayoutGrid();
}

// Calling an empty std::function throws std::bad_function_call, so an unset routine is passed
// over.
void Call(const std::function<void()>& routine) {
  if (routine) routine();
}

}  // namespace

bool TVPQExportEntReportQtyToExcelOperator::ExportSumTable(IVPQBatchExportFrame& frame,
                                                           std::int32_t node,
                                                           const std::string& name) {
  frame.SetCurrentGroup(frame.NodeGroup(node));
  if (!frame.HasGridModel()) {
    grids::TGridControlCore& grid = frame.Grid();
    grid.SetRowCount(3);
    grid.SetColCount(3);
    grid.SetFixedRows(2);
    frame.RedrawGrid();
    return false;
  }
  // RebuildRows takes the sort routine as an argument, whereas ExportEntType runs filters and sort
  // itself.
  frame.RebuildRows(FApplySort);
  LayoutDetached(frame);
  Collector().AddGrid(frame.Grid(), name);
  return true;
}

bool TVPQExportEntReportQtyToExcelOperator::ExportEntType(IVPQBatchExportFrame& frame,
                                                          std::int32_t node,
                                                          const std::string& name) {
  frame.SetCurrentGroup(frame.NodeGroup(node));
  frame.BuildEntTypeRows(name);
  // Filters come first, then the sort, then the layout, so that the grid is copied with its final
  // rows.
  Call(FApplyFilters);
  Call(FApplySort);
  LayoutDetached(frame);
  Collector().AddGrid(frame.Grid(), name);
  return true;
}

namespace VPQExportToExcelOperator {

namespace {

// One batch: the tables of the candidate level whose names are ticked, in tree order.
bool ExportTables(IVPQBatchExportFrame& frame, const TVPQTickedNames& tickedNames,
                  const std::string& defaultFileName, std::function<void()> applySort,
                  std::function<void()> applyFilters, bool entTypes,
                  const TVPQAskFileName& askFileName, IVPQBatchProgress& progress) {
  try {
    TVPQExportEntReportQtyToExcelOperator exporter(std::move(applySort), std::move(applyFilters),
                                                   tickedNames);
    std::string fileName = defaultFileName;
    // Asked before the frame is touched, so a cancel has nothing to put back.
    if (!askFileName(fileName)) return false;

    grids::TGridControlCore& grid = frame.Grid();
    grid.BeginUpdate();
    const TVPQGroupRef group = frame.CurrentGroup();
    // Restores the frame's view and hides the progress whatever happens (reverse order of
    // taking: progress first, then table name, group and update mode).
    struct TRestore {
      IVPQBatchExportFrame& Frame;
      IVPQBatchProgress& Progress;
      TVPQGroupRef Group;
      std::string TableName;
      // True while the table name and the progress window still need restoring. The normal path
      // does both by hand and clears it, leaving the destructor just the group and the update
      // mode.
      bool Shown = false;
      ~TRestore() {
        if (Shown) {
          Frame.SetCurrentTableName(TableName);
          Progress.Hide();
        }
        Frame.SetCurrentGroup(Group);
        Frame.Grid().EndUpdate();
      }
    } restore{frame, progress, group, {}};

    progress.Show(kBatchProgressMax, kBatchProgressCaption);
    restore.TableName = frame.CurrentTableName();
    restore.Shown = true;

    const std::int32_t level = entTypes ? 1 : 0;
    std::int32_t count = 0;
    for (std::int32_t node = 0; node < frame.NodeCount(); ++node) {
      // For element types the level is 1, so a group node is skipped even when its text equals a
      // ticked name.
      if (frame.NodeLevel(node) != level) continue;
      const std::string name = TableNameOf(frame.NodeText(node));
      const auto ticked = tickedNames.find(name);
      if (ticked == tickedNames.end() || !ticked->second) continue;
      // Counts ticked tables, not nodes: the third one exported shows position 3 of the fixed
      // maximum 70, however large the tree is.
      ++count;
      progress.SetProgress(count, base::Format(kBatchProgressText, {name}));
      frame.SetCurrentTableName(name);
      if (entTypes)
        exporter.ExportEntType(frame, node, name);
      else
        exporter.ExportSumTable(frame, node, name);
    }
    // Done before the save so that the progress window is gone while the workbook is written.
    // Clearing Shown keeps the destructor from repeating both steps.
    frame.SetCurrentTableName(restore.TableName);
    progress.Hide();
    restore.Shown = false;
    // A failed save has told the user why; the batch is done all the same.
    exporter.Collector().SaveToFile(fileName);
    return true;
  } catch (const std::exception&) {
    // Unwinding has already run the restoring destructor, so the prompt appears over the user's
    // former view. The answer is true because false is reserved for a cancelled dialog.
    base::ShowPrompt(kMsgBatchExportFailed);
    return true;
  }
}

}  // namespace

bool ExportSumTables(IVPQBatchExportFrame& frame, const TVPQTickedNames& tickedNames,
                     const std::string& defaultFileName, std::function<void()> applySort,
                     const TVPQAskFileName& askFileName, IVPQBatchProgress& progress) {
  return ExportTables(frame, tickedNames, defaultFileName, std::move(applySort), nullptr, false,
                      askFileName, progress);
}

bool ExportEntTypes(IVPQBatchExportFrame& frame, const TVPQTickedNames& tickedNames,
                    const std::string& defaultFileName, std::function<void()> applySort,
                    std::function<void()> applyFilters, const TVPQAskFileName& askFileName,
                    IVPQBatchProgress& progress) {
  return ExportTables(frame, tickedNames, defaultFileName, std::move(applySort),
                      std::move(applyFilters), true, askFileName, progress);
}

}  // namespace VPQExportToExcelOperator

}  // namespace report
