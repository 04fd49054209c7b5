#pragma once

// A small expanded report for the extended grid's tests: a grid of texts, the first
// HeaderRows rows fixed; a cell's text "=n" is the integer n, any other text a text. Cells
// may span; row levels make a tree.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report/lur_extend_report.h"

namespace lur::test {

class TFakeExtendCell : public ILURExtendCell {
 public:
  TFakeExtendCell(std::string text, int reportRow, int reportCol, bool number)
      : FText(std::move(text)), FRow(reportRow), FCol(reportCol), FNumber(number) {}
  int RowSpan() const override { return RowSpanValue; }
  int ColSpan() const override { return ColSpanValue; }
  int ReportRow() const override { return FRow; }
  int ReportCol() const override { return FCol; }
  std::uint8_t DataType() const override { return FNumber ? 2 : 4; }
  std::uint8_t ValueType() const override { return FNumber ? 2 : 4; }
  const TLURExtendCellFormat& Format() const override { return FormatValue; }
  std::string DisplayText() const override { return FText; }
  base::Variant Value() const override {
    return FNumber ? base::Variant(std::stoi(FText)) : base::Variant(FText);
  }
  int RowSpanValue = 1, ColSpanValue = 1;
  TLURExtendCellFormat FormatValue;

 private:
  std::string FText;
  int FRow, FCol;
  bool FNumber;
};

class TFakeExtendReport : public ILURExtendReport {
 public:
  // rows of texts; "=12" is a number cell showing 12.
  TFakeExtendReport(const std::vector<std::vector<std::string>>& rows, int headerRows)
      : FHeaderRows(headerRows) {
    FRowCount = static_cast<int>(rows.size());
    FColCount = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (int r = 0; r < FRowCount; ++r)
      for (int c = 0; c < FColCount; ++c) {
        std::string text = rows[r][c];
        if (text == "~") continue;  // covered by a span
        const bool number = !text.empty() && text[0] == '=';
        if (number) text.erase(0, 1);
        FCells[{c, r}] = std::make_unique<TFakeExtendCell>(text, r + 1, c + 1, number);
      }
    FWidths.assign(FColCount, 60);
    FHeights.assign(FRowCount, 20);
    FLevels.assign(FRowCount, 0);
    FExpanded.assign(FRowCount, true);
  }
  TFakeExtendCell* FakeCell(int col, int row) const {
    auto it = FCells.find({col, row});
    return it == FCells.end() ? nullptr : it->second.get();
  }
  int ColCount() const override { return FColCount; }
  int RowCount() const override { return FRowCount; }
  int FixedRows() const override { return FHeaderRows; }
  int FixedCols() const override { return 0; }
  ILURExtendCell* Cell(int col, int row) const override { return FakeCell(col, row); }
  int ColWidth(int col) const override { return FWidths.at(col); }
  void SetColWidth(int col, int width) override { FWidths.at(col) = width; }
  int RowHeight(int row) const override { return FHeights.at(row); }
  void SetRowHeight(int row, int height) override { FHeights.at(row) = height; }
  int DesignRowHeight(int) const override { return 20; }
  bool ColVisible(int col) const override { return FWidths.at(col) > 0; }
  bool RowVisible(int row) const override { return !FHiddenRows.count(row); }
  bool RowExpanded(int row) const override { return FExpanded.at(row); }
  int RowLevel(int row) const override { return FLevels.at(row); }
  bool SortAllowed() const override { return true; }

  std::vector<int> FWidths, FHeights, FLevels;
  std::vector<bool> FExpanded;
  std::map<int, bool> FHiddenRows;

 private:
  int FHeaderRows, FRowCount, FColCount;
  std::map<std::pair<int, int>, std::unique_ptr<TFakeExtendCell>> FCells;
};

}  // namespace lur::test
