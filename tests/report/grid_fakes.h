/*
 * Lets table and export code run without a window, with state that a test can set and read
 * directly. The frame owns a grid, and the grid owns the cell source that answers its queries, so
 * a test fills public maps and lists and later inspects the same objects. Loading a table through
 * the frame rewrites a few cells of that grid, and loads, layouts and redraws append to one log,
 * whose order shows the sequence of calls.
 */
#pragma once

// Headless grids, a difference-table frame and a recording dialog service for the workbook
// export tests.

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "report/batch_export.h"
#include "ui/grids/grid_control.h"

namespace report {

// A grid owner with texts, attributes and tree levels set per cell.
class TFakeSource : public grids::IGridCellSource {
 public:
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    const auto it = Texts.find({col, row});
    return it == Texts.end() ? std::string() : it->second;
  }
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes,
                          grids::TCellAttrInfo& info) override {
    // Without an entry the caller's info stays as it was passed in, so the grid's own defaults
    // survive.
    if (const auto it = Attributes.find({col, row}); it != Attributes.end()) info = it->second;
  }
  std::int32_t QueryRowLevel(std::int32_t row) override {
    // Rows beyond the end of Levels are at level 0, so a test that sets no levels gets a flat
    // grid.
    return row < static_cast<std::int32_t>(Levels.size()) ? Levels[row] : 0;
  }
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> Texts;
  std::map<std::pair<std::int32_t, std::int32_t>, grids::TCellAttrInfo> Attributes;
  std::vector<std::int32_t> Levels;
};

// A headless grid whose row heights can be 0.
class TFakeGrid : public grids::TGridControlCore {
 public:
  // The base class is built before the member Cells, so its constructor receives the address of an
  // object that does not exist yet. It may keep that address but must not query it; the counts are
  // set in the body, when Cells is ready.
  TFakeGrid(std::int32_t cols, std::int32_t rows) : TGridControlCore(&Cells) {
    SetColCount(cols);
    SetRowCount(rows);
  }
  std::int32_t RowHeight(std::int32_t row) const override {
    // An entry of 0 is returned as it stands, which is why the lookup tests for presence and not
    // for a non-zero height.
    const auto it = Heights.find(row);
    return it != Heights.end() ? it->second : TGridControlCore::RowHeight(row);
  }
  TFakeSource Cells;
  std::map<std::int32_t, std::int32_t> Heights;
};

class TRecordingDialogs : public base::IDialogService {
 public:
  void ShowPrompt(const std::string& text) override { Shown.push_back(text); }
  void ShowError(const std::string& text) override { Shown.push_back(text); }
  // Questions go into the same list as prompts and errors, in call order, and the reply is Answer
  // whatever buttons were asked for.
  int ConfirmDlg(const std::string& text, int, int) override {
    Shown.push_back(text);
    return Answer;
  }
  std::vector<std::string> Shown;
  int Answer = base::kMrYes;
};

// A difference-table frame: a tree of tables; loading a table fills the grid with its name
// in cell (0, 0) and one body row per entry of Rows.
class TFakeFrame : public IVPQBatchExportFrame {
 public:
  struct TNode {
    std::string Text;
    std::int32_t Level;
    std::string Group;  // the node's group object (its table's name)
  };
  TFakeFrame() : FGrid(3, 2) {}

  grids::TGridControlCore& Grid() override { return FGrid; }
  std::int32_t NodeCount() const override { return static_cast<std::int32_t>(Nodes.size()); }
  std::string NodeText(std::int32_t node) const override { return Nodes[node].Text; }
  std::int32_t NodeLevel(std::int32_t node) const override { return Nodes[node].Level; }
  // The reference is the address of a string inside Nodes. Adding or removing nodes while a group
  // is held can leave that address dangling, so fill Nodes first.
  TVPQGroupRef NodeGroup(std::int32_t node) const override { return &Nodes[node].Group; }
  TVPQGroupRef CurrentGroup() const override { return Group; }
  void SetCurrentGroup(TVPQGroupRef group) override { Group = group; }
  std::string CurrentTableName() const override { return TableName; }
  void SetCurrentTableName(const std::string& name) override { TableName = name; }
  bool HasGridModel() const override {
    // The null test must come first, because the group is cast back to a string and read.
    return Group != nullptr && !NoModel.contains(*static_cast<const std::string*>(Group));
  }
  void RebuildRows(const std::function<void()>& applySort) override {
    // The table is loaded before the sort runs, so that the sort sees the new rows. Group must be
    // set by then.
    Load(*static_cast<const std::string*>(Group));
    if (applySort) applySort();
  }
  void BuildEntTypeRows(const std::string& typeName) override {
    // Throwing before Load leaves the grid, Loaded and the log as the previous table left them.
    if (typeName == Failing) throw std::runtime_error("no rows");
    Load(typeName);
  }
  std::vector<TVPQEntTypeEntry> EntTypes() const override { return Types; }
  void SetGridHandlersAttached(bool attached) override { Attached = attached; }
  void LayoutGrid() override {
    // The entry records whether the handlers were attached at the moment of the layout.
    Log.push_back(std::string(Attached ? "layout attached " : "layout ") + Loaded);
  }
  void RedrawGrid() override { Log.push_back("redraw"); }

  std::vector<TNode> Nodes;
  std::vector<TVPQEntTypeEntry> Types;
  std::set<std::string> NoModel;
  std::string Failing;
  TVPQGroupRef Group = nullptr;
  std::string TableName = "shown";
  bool Attached = true;
  std::string Loaded;
  std::vector<std::string> Log;
  TFakeGrid FGrid;

 private:
  void Load(const std::string& name) {
    Loaded = name;
    FGrid.SetRowCount(2);
    FGrid.Cells.Texts[{0, 0}] = name;
    FGrid.Cells.Texts[{0, 1}] = "1.5";
    Log.push_back("load " + name);
  }
};

}  // namespace report
