#pragma once

// An expanded report as the extended report grid shows it: every cell of the report laid
// out on rows and columns, with merges, row levels, sizes and the design each cell came
// from. The grid reads it and writes sizes and expand states back.

#include <cstdint>
#include <string>

#include "base/variant.h"

namespace lur {

// A cell's look. Colours are 0x00BBGGRR.
struct TLURExtendCellFormat {
  std::string FontName = "SimSun";
  double FontSize = 9;
  std::uint32_t FontColor = 0;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
  std::uint32_t BackColor = 0xFFFFFF;
  std::uint8_t RightLine = 1, BottomLine = 1, Diagonal = 0, AntiDiagonal = 0;
  std::uint8_t HorzAlign = 0, VertAlign = 0;  // 0 default, 1 left / top, 2 right / bottom, 3 centre
  // The cell shows its text as it is, however wide: a number is never replaced by asterisks.
  bool KeepText = false;
  std::uint8_t LeftMargin = 2, TopMargin = 2, RightMargin = 2, BottomMargin = 2;
  bool HandleSymbol = false;
  std::string Comment;
};

// One cell of an expanded report. A merged cell is one object spanning several positions.
class ILURExtendCell {
 public:
  virtual ~ILURExtendCell() = default;
  virtual int RowSpan() const = 0;
  virtual int ColSpan() const = 0;
  // The report row and column the cell stands for, counted from 1; 0 for the parts of the
  // report outside its rows and columns (which neither merge nor take a format).
  virtual int ReportRow() const = 0;
  virtual int ReportCol() const = 0;
  // Of the design cell it was expanded from: the data type code (2, 3 numbers; 117..119
  // graphics), the value type code (mapped to sort and drop-down kinds) and the edit kind
  // (1 not editable).
  virtual std::uint8_t DataType() const = 0;
  virtual std::uint8_t ValueType() const = 0;
  virtual std::uint8_t EditKind() const { return 1; }
  // Whether the design gives a font colour (else the grid's colours of fixed cells apply).
  virtual bool HasFontColor() const { return false; }
  // Options: show the display text; take part in sorting.
  virtual bool ShowsDisplayText() const { return true; }
  virtual bool Sortable() const { return true; }
  virtual const TLURExtendCellFormat& Format() const = 0;
  virtual std::string DisplayText() const = 0;
  virtual base::Variant Value() const = 0;
};

class ILURExtendReport {
 public:
  virtual ~ILURExtendReport() = default;
  virtual int ColCount() const = 0;
  virtual int RowCount() const = 0;
  virtual int FixedRows() const = 0;
  virtual int FixedCols() const = 0;
  // The cell covering a position where one starts; nil elsewhere (the grid spreads spans).
  virtual ILURExtendCell* Cell(int col, int row) const = 0;
  virtual int ColWidth(int col) const = 0;
  virtual void SetColWidth(int col, int width) = 0;
  // 0 hides the row.
  virtual int RowHeight(int row) const = 0;
  virtual void SetRowHeight(int row, int height) = 0;
  // The height the design gives the row (restored when a collapsed parent opens).
  virtual int DesignRowHeight(int row) const = 0;
  virtual bool ColVisible(int col) const = 0;
  virtual bool RowVisible(int row) const = 0;
  virtual bool RowExpanded(int row) const = 0;
  virtual int RowLevel(int row) const = 0;
  virtual bool SortAllowed() const = 0;
};

}  // namespace lur
