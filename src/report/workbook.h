#pragma once

// An Excel workbook held in memory while exports fill it, then written to an .xlsx file.
//
// The exporters place typed cells, cell formats, merged areas, row groups, row heights and
// column widths, hidden columns, the selection, the active cell and frozen panes; the file is
// written once at the end (atomically: a failed save leaves the old file as it was). Fill
// colours are palette indices of the classic 65-entry workbook palette (index 8 black,
// 9 white, ...), as the grid exports choose them; the file receives their RGB values.
//
// A workbook this program wrote can be read back (ReadFromFile) so that an export can add to
// it: sheets, typed cells, their formats, merged areas, row and column sizes, row groups and
// the summary-row option come back. A workbook holding what writing it anew would lose
// (pictures, charts, macros, comments, tables, formulas, ...) is refused; sizes and
// references beyond the largest sheet a file can describe are ignored as damage.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"

namespace report {

class EWorkbookError : public base::Exception {
 public:
  using base::Exception::Exception;
};

// Line styles of borders and diagonals.
enum class TXlsLine : std::uint8_t { None = 0, Thin = 1, Medium = 2, Thick = 5 };
enum class TXlsHAlign : std::uint8_t { General = 0, Left = 1, Centre = 2, Right = 3 };
enum class TXlsVAlign : std::uint8_t { Top = 0, Centre = 1, Bottom = 2 };

// The format of a cell. Colours: fonts as 0x00RRGGBB, fills as palette indices (-1 none).
struct TXlsFormat {
  std::string FontName;
  double FontSize = 0;  // points; 0 the workbook's default
  std::uint32_t FontColor = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  bool Wrap = false;
  std::int32_t FillIndex = -1;
  bool DiagDown = false, DiagUp = false;
  TXlsLine DiagLine = TXlsLine::None;
  std::int32_t DiagColorIndex = 8;
  TXlsLine Right = TXlsLine::None, Bottom = TXlsLine::None;
  std::int32_t RightColorIndex = 8, BottomColorIndex = 8;
  TXlsHAlign HAlign = TXlsHAlign::General;
  TXlsVAlign VAlign = TXlsVAlign::Bottom;
  // How a number shows ("0.00", "0.0000%"); empty: as the workbook shows numbers by default.
  std::string NumFormat;
  friend bool operator==(const TXlsFormat&, const TXlsFormat&) = default;
};

// One run of a rich-text cell.
struct TXlsRun {
  std::string Text;
  bool Bold = false, Italic = false, Underline = false;
  friend bool operator==(const TXlsRun&, const TXlsRun&) = default;
};

enum class TXlsCellKind : std::uint8_t { Text, Integer, Float, Rich };

struct TXlsCell {
  TXlsCellKind Kind = TXlsCellKind::Text;
  std::string Text;  // UTF-8
  double Number = 0;
  std::vector<TXlsRun> Runs;
  TXlsFormat Format;
};

struct TXlsRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // columns and rows, inclusive
  bool Contains(std::int32_t col, std::int32_t row) const {
    return col >= Left && col <= Right && row >= Top && row <= Bottom;
  }
  friend bool operator==(const TXlsRect&, const TXlsRect&) = default;
};

struct TXlsRow {
  std::int32_t Height = -1;  // pixels; -1 the default
  std::int32_t Level = 0;    // outline level 0..7
};

struct TXlsColumn {
  std::int32_t Width = -1;  // pixels; -1 the default
  bool Hidden = false;
};

class TXlsSheet {
 public:
  explicit TXlsSheet(std::string name) : FName(std::move(name)) {}

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  // Whether the sheet holds any cell.
  bool Empty() const { return FCellCount == 0; }
  std::size_t CellCount() const { return FCellCount; }
  // Removes every cell, row, column, merged area and setting; the name stays.
  void Clear();

  TXlsCell& Cell(std::int32_t col, std::int32_t row);  // made when missing
  // Room for that many cells in a row about to be filled (saves growing it cell by cell).
  void ReserveRow(std::int32_t row, std::size_t cells);
  const TXlsCell* FindCell(std::int32_t col, std::int32_t row) const;
  // Visits every cell, by row and then by column: visit(col, row, cell).
  template <class TVisit>
  void ForEachCell(TVisit&& visit) const {
    for (std::size_t row = 0; row < FCells.size(); ++row)
      for (const auto& [col, cell] : FCells[row]) visit(col, static_cast<std::int32_t>(row), cell);
  }
  // The cells of a row, (column, cell) in column order; rows from 0 to CellRowCount() - 1.
  using TRowCells = std::vector<std::pair<std::int32_t, TXlsCell>>;
  std::int32_t CellRowCount() const { return static_cast<std::int32_t>(FCells.size()); }
  const TRowCells& RowCells(std::int32_t row) const {
    return FCells.at(static_cast<std::size_t>(row));
  }
  void SetText(std::int32_t col, std::int32_t row, const std::string& text);
  void SetInteger(std::int32_t col, std::int32_t row, std::int32_t value);
  void SetFloat(std::int32_t col, std::int32_t row, double value);
  void SetRich(std::int32_t col, std::int32_t row, std::vector<TXlsRun> runs);

  TXlsRow& Row(std::int32_t row) { return FRows[row]; }
  const std::map<std::int32_t, TXlsRow>& Rows() const { return FRows; }
  TXlsColumn& Column(std::int32_t col) { return FColumns[col]; }
  const std::map<std::int32_t, TXlsColumn>& Columns() const { return FColumns; }

  // Adds a merged area; one that overlaps an earlier area is refused (false), since a
  // workbook cannot hold overlapping merges.
  bool AddMerge(const TXlsRect& rect);
  const std::vector<TXlsRect>& Merges() const { return FMerges; }

  // Summary rows above their detail rows (false) or below (true, the workbook default).
  bool SummaryBelow = true;
  bool GridLines = true;
  TXlsRect Selection{-1, -1, -1, -1};  // Left -1: none
  std::int32_t ActiveCol = -1, ActiveRow = -1;
  std::int32_t FrozenCols = 0, FrozenRows = 0;

 private:
  std::string FName;
  // The cells of each row in column order. Sheets are filled row by row and column by column
  // mostly, so a cell is usually appended; a row holds only the cells it has.
  std::vector<TRowCells> FCells;
  std::size_t FCellCount = 0;
  std::map<std::int32_t, TXlsRow> FRows;
  std::map<std::int32_t, TXlsColumn> FColumns;
  std::vector<TXlsRect> FMerges;
};

// The part of a sheet name a file can hold: its first 31 characters.
std::string CutSheetName(const std::string& name);

class TXlsWorkbook {
 public:
  // A new workbook has one empty sheet, "Sheet1".
  TXlsWorkbook();

  std::int32_t SheetCount() const { return static_cast<std::int32_t>(FSheets.size()); }
  TXlsSheet& Sheet(std::int32_t index);
  // A new sheet at the end, named "Sheet<n>" with the first free n.
  TXlsSheet& AddSheet();
  // The sheet of that name (case-sensitive), nullptr when none.
  TXlsSheet* FindSheet(const std::string& name);
  // The highest (Last) or lowest index among the sheets without any cell; -1 when none.
  std::int32_t LastEmptySheet() const;
  std::int32_t FirstEmptySheet() const;

  // Writes the workbook. Raises EWorkbookError with the reason when the file cannot be
  // written, or when two sheets bear one name regardless of letter case; the old file stays
  // until the new one is complete. The new file gets the permissions the user's umask gives
  // any file the user saves.
  void SaveToFile(const std::string& fileName) const;
  // Reads a workbook (as this program writes them) in place of the current content. Raises
  // EWorkbookError when the file is not such a workbook or holds content it would lose.
  void ReadFromFile(const std::string& fileName);

  // The classic palette: 65 entries as 0x00RRGGBB (0..7 and 64 black, 8..63 the default
  // colours of the older workbook format).
  static std::uint32_t PaletteColor(std::int32_t index);

 private:
  std::vector<std::unique_ptr<TXlsSheet>> FSheets;
};

// A workbook written sheet by sheet, so that a long export holds one sheet in memory at a
// time. The sheets go to a temporary file beside the target, which takes the target's place
// at Commit (with the permissions the user's umask gives); until then, and when anything
// fails, the old file stays as it was and the temporary file is removed. Without mergedAreas
// the sheets are written row by row with little memory and may hold no merged area.
class TXlsStreamWriter {
 public:
  // Raises EWorkbookError when the file cannot be made.
  TXlsStreamWriter(const std::string& fileName, bool mergedAreas);
  ~TXlsStreamWriter();
  TXlsStreamWriter(const TXlsStreamWriter&) = delete;
  TXlsStreamWriter& operator=(const TXlsStreamWriter&) = delete;
  // Raises EWorkbookError for a name another sheet bears (letter case ignored) or an invalid
  // one, and for what cannot be written.
  void AddSheet(const TXlsSheet& sheet);
  void Commit();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace report
