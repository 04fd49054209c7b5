#pragma once

// Result grids exported to workbooks.
//
// A grid is read only through its control state (sizes, tree levels, selection, fixed rows
// and columns) and its owner's cell queries (displayed text, cell attributes), so the same
// code exports the widget and the headless grid of the tests.
//
// Block exports (TORVAGridToExcelExporter): grids placed one below the other on one sheet,
// each block a title row (when titled), the grid's rows and a blank bottom row, and the grid's
// columns plus a blank right-hand column. The grid's filter rows (its editable fixed rows) are
// left out: they hold filter choices, not data. Cell texts become typed cells (integers,
// numbers, percentages as numbers with a percent format, texts, check marks as "是"/"否"), cell
// attributes become formats (font, wrapping, fill as the nearest colour of the classic palette,
// diagonals, right and bottom borders), equal merge ids become merged areas, tree levels become row
// groups. Grids of more than 65535 rows go to continuation sheets of 65536 rows each
// ("<prefix>(续n)").
//
// Whole-grid sheets (TMirokViewGridToExcel): one sheet per grid, keeping also the cell
// alignments, the grid's merged areas, the selection, the current cell and frozen panes.
//
// Workbooks are .xlsx files: names without that extension get it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/workbook.h"
#include "ui/grids/grid_control.h"

namespace report {

inline constexpr char kMsgCannotSave[] =
    "文件无法保存，可能该文件已经被打开，或正在被使用，请先关闭文件，然后重试";
inline constexpr char kMsgCannotOverwrite[] =
    "文件无法覆盖，可能该文件已经被打开，或正在被使用，请先关闭文件，然后重试";
inline constexpr char kMsgExportFailed[] = "导出失败";
inline constexpr char kExcelExtension[] = ".xlsx";
// Grids longer than this go to continuation sheets.
inline constexpr std::int32_t kMaxBlockRows = 65535;
inline constexpr std::int32_t kChunkRows = 65536;

// A tab set whose tabs each show other rows in the same grid: selecting a tab makes its owner
// reload the grid before it is read.
class IORVAGridTabs {
 public:
  virtual ~IORVAGridTabs() = default;
  virtual std::int32_t TabCount() const = 0;
  virtual std::string TabCaption(std::int32_t index) const = 0;
  virtual void SetTabIndex(std::int32_t index) = 0;
};

// A tree whose nodes each show other rows in the same grid.
class IORVAGridNodes {
 public:
  virtual ~IORVAGridNodes() = default;
  virtual std::int32_t NodeCount() const = 0;  // every level, in index order
  virtual std::string NodeText(std::int32_t index) const = 0;
  virtual std::int32_t SelectedNode() const = 0;  // -1 none
  // Selects the node; its owner reloads the grid (the node-selected notice).
  virtual void SelectNode(std::int32_t index) = 0;
  virtual void CollapseAll() = 0;
};

namespace ORVAPQExportGridToExcel {

// "新建Excel文件" for an empty or blank name; the extension added unless the name has it
// (letters in any case).
std::string GetExcelFileName(const std::string& name);
// The name in the folder of the comparison file, where save dialogs start, unless the name
// has a folder of its own or the comparison has none yet (not saved).
std::string InFolderOf(const std::string& comparisonFile, const std::string& name);
// Asks "文件已存在，是否需要覆盖？" when the workbook exists; after Yes a locked file is
// refused with kMsgCannotOverwrite. The file is not touched: the export replaces it only once
// the new workbook is complete. False when the export must not go on.
bool ConfirmOverwrite(const std::string& fileName);
// A name for sheet that the file can hold and no other sheet bears (letter case ignored):
// sanitised, cut to the file's length, numbered "(2)", "(3)", ... when taken.
std::string FreeSheetName(TXlsWorkbook& book, const TXlsSheet& sheet, const std::string& name);

// The typed cell of a displayed text by the cell kind (the block rules: a check box is
// "是" only for "T"). A number followed by "%" is its hundredth with a percent format of the
// text's decimals; the cell's other format stays.
void PutValue(TXlsSheet& sheet, std::int32_t col, std::int32_t row, std::uint8_t kind,
              const std::string& text, bool checkedIsTrue = false);
// The cell format of the attributes (font, wrapping, fill, diagonals, right and bottom
// borders; no alignment).
TXlsFormat FormatOf(const grids::TCellAttrInfo& info);
// The index of the classic palette nearest to a grid colour (system colours resolved).
std::int32_t PaletteIndexOf(grids::TColor color);
// Row groups of a tree: for rows with level 0..7 that have deeper rows after them, the run of
// deeper rows gets one more outline level. Raises beyond 7 levels. The levels of the given
// grid rows are read from the grid; the i-th of them lies on sheet row i + offset.
void GroupRows(TXlsSheet& sheet, grids::TGridControlCore& grid, const std::int32_t* rows,
               std::size_t count, std::int32_t offset);

bool ExportGridToExcel(grids::TGridControlCore& grid, const std::string& fileName,
                       const std::string& sheetName);
bool ExportTwoGridsToExcel(grids::TGridControlCore& grid1, grids::TGridControlCore& grid2,
                           const std::vector<std::string>& titles, const std::string& sheetName,
                           const std::string& fileName);
bool ExportTabsToExcel(grids::TGridControlCore& grid, IORVAGridTabs& tabs, bool append,
                       const std::string& sheetName, const std::string& fileName);
bool ExportTreeNodesToExcel(grids::TGridControlCore& grid, IORVAGridNodes& nodes,
                            const std::string& fileName);
bool ExportLargeGridToExcel(grids::TGridControlCore& grid, const std::string& fileName,
                            const std::string& sheetNamePrefix);

}  // namespace ORVAPQExportGridToExcel

// One grid placed as a block on a sheet.
class TGridToSheet {
 public:
  TGridToSheet(grids::TGridControlCore& grid, const std::string& title);

  void SetTitle(const std::string& title);
  const std::string& Title() const { return FTitle; }
  std::int32_t TitleRow() const { return FTitleRow; }
  std::int32_t RowOffset = 0;
  TXlsSheet* Sheet = nullptr;
  // Rows and columns the block covers.
  std::int32_t Height() const;
  std::int32_t Width() const;
  // Writes the block; false when a step fails (the sheet keeps what was written). True
  // without a sheet.
  bool Write();

 private:
  grids::TGridControlCore& FGrid;
  std::string FTitle;
  std::int32_t FTitleRow = 0;
};

class TORVAGridToExcelExporter {
 public:
  // append: read the existing workbook first (when the file exists).
  TORVAGridToExcelExporter(const std::string& fileName, bool append, const std::string& sheetName);

  TXlsWorkbook& Workbook() { return FWorkbook; }
  const std::string& FileName() const { return FFileName; }
  TXlsSheet* Sheet() const { return FSheet; }
  const std::vector<std::unique_ptr<TGridToSheet>>& Blocks() const { return FBlocks; }

  TGridToSheet& AddBlock(std::unique_ptr<TGridToSheet> block);
  void ArrangeBlocks();
  // The sheet for a name: its characters / \ ? : * become "-", [ ] become ( ); a sheet of
  // exactly that name is taken, else the last empty one or a new one; then named (unless
  // the name is empty) and cleared, summary rows above their details.
  TXlsSheet& GetSheet(const std::string& name);
  // Writes the blocks in order, stopping at the first that fails; saves when asked
  // (kMsgCannotSave on failure).
  bool Export(bool save);
  bool Save();

 private:
  std::string FFileName;
  TXlsWorkbook FWorkbook;
  TXlsSheet* FSheet = nullptr;
  std::vector<std::unique_ptr<TGridToSheet>> FBlocks;
};

// Grids of more than 65535 rows, in chunks of 65536 rows, one sheet each. Each sheet goes to
// the file as soon as it is filled, so that one chunk is held in memory at a time; the file
// replaces the old one at Save.
class TExtExcelExporter {
 public:
  TExtExcelExporter(const std::string& fileName, const std::string& sheetNamePrefix);
  ~TExtExcelExporter();
  // Fills the next sheet, "<prefix>(续n)" with n the number of sheets before it.
  void ExportRows(grids::TGridControlCore& grid, std::int32_t firstRow, std::int32_t lastRow);
  // "导出失败" when the workbook could not be written.
  bool Save();

 private:
  std::string FFileName;
  std::string FPrefix;
  std::int32_t FSheets = 0;
  std::unique_ptr<TXlsStreamWriter> FWriter;
  std::string FFailure;  // why writing failed; empty while all went well
};

// Whole grids, one sheet each, into one workbook saved at the end.
class TMirokViewGridToExcel {
 public:
  // Copies the grid into the next sheet (the last empty one, else a new one). The sheet's
  // name is sanitised and cut like block sheets; a name another sheet bears (letter case
  // ignored) gets a number "(2)", "(3)", ... so that no two grids share a sheet.
  void AddGrid(grids::TGridControlCore& grid, const std::string& sheetName);
  // Writes the workbook; a failure shows kMsgCannotSave with the reason and answers false.
  bool SaveToFile(const std::string& fileName);
  TXlsWorkbook& Workbook() { return FWorkbook; }

 private:
  TXlsWorkbook FWorkbook;
};

}  // namespace report
