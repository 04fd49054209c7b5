/*
 * Presents one finished report page through the extended-report interface. The constructor does
 * all the work: it copies the cells with their styles and turns the page's column and row edges
 * into pixel sizes, so nothing refers to the page afterwards. The grid then reads cells by
 * position and may change the stored sizes.
 */
#include "report/lur_page_extend_report.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lur {

class TLURPageExtendReport::TCell : public ILURExtendCell {
 public:
  TCell(const TLURPage& page, const TLURPageCell& cell) : FCell(cell) {
    const auto& style = page.StyleOf(cell);
    FFormat.FontName = style.FontName;
    FFormat.FontSize = style.FontSize;
    FFormat.FontColor = style.Color;
    FFormat.Bold = style.Bold;
    FFormat.BackColor = style.BackColor;
    // Anything that is neither Center nor Right ends up as 1.
    FFormat.HorzAlign = style.Align == TLURAlign::Center  ? 3
                        : style.Align == TLURAlign::Right ? 2
                                                          : 1;
    FFormat.VertAlign = 3;
  }
  int RowSpan() const override { return FCell.RowSpan; }
  int ColSpan() const override { return FCell.ColSpan; }
  int ReportRow() const override { return FCell.Row + 1; }
  int ReportCol() const override { return FCell.Col + 1; }
  std::uint8_t DataType() const override {
    return FCell.Value == TLURCellValue::Number ? kLURTypeFloat : kLURTypeText;
  }
  std::uint8_t ValueType() const override { return DataType(); }
  // Colour 0 counts as no colour of its own, so a cell explicitly set to 0 also answers false.
  bool HasFontColor() const override { return FFormat.FontColor != 0; }
  const TLURExtendCellFormat& Format() const override { return FFormat; }
  std::string DisplayText() const override { return FCell.Text; }
  base::Variant Value() const override {
    if (FCell.Value == TLURCellValue::Number) return base::Variant(FCell.Number);
    return base::Variant(FCell.Text);
  }

 private:
  TLURPageCell FCell;
  TLURExtendCellFormat FFormat;
};

namespace {
// Rounds to the nearest pixel and turns negative sizes into 0; 20 units at 3.78 pixels give 75.6,
// so 76.
int PageExtendPixels(double units, double pixelsPerUnit) {
  return std::max(0, static_cast<int>(std::lround(units * pixelsPerUnit)));
}
}  // namespace

TLURPageExtendReport::TLURPageExtendReport(const TLURPage& page, int headerRows,
                                           double pixelsPerUnit)
    : FHeaderRows(std::clamp(headerRows, 0, page.RowCount)) {
  // Widths are differences of neighbouring edges, so ColLefts needs ColCount + 1 entries; at()
  // throws if one is absent.
  for (int c = 0; c < page.ColCount; ++c)
    FColWidths.push_back(
        PageExtendPixels(page.ColLefts.at(c + 1) - page.ColLefts.at(c), pixelsPerUnit));
  for (int r = 0; r < page.RowCount; ++r)
    FRowHeights.push_back(
        PageExtendPixels(page.RowTops.at(r + 1) - page.RowTops.at(r), pixelsPerUnit));
  // Copied before SetRowHeight can change anything, so DesignRowHeight keeps answering with the
  // page's own height.
  FDesignRowHeights = FRowHeights;
  for (const auto& cell : page.Cells)
    if (cell.Row >= 0 && cell.Row < page.RowCount && cell.Col >= 0 && cell.Col < page.ColCount)
      FCells[{cell.Col, cell.Row}] = std::make_unique<TCell>(page, cell);
}

// Defined here because destroying the map's unique_ptrs needs the complete TCell, which the header
// only declares.
TLURPageExtendReport::~TLURPageExtendReport() = default;

ILURExtendCell* TLURPageExtendReport::Cell(int col, int row) const {
  auto it = FCells.find({col, row});
  return it == FCells.end() ? nullptr : it->second.get();
}

}  // namespace lur
