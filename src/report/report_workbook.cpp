#include "report/report_workbook.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/file_utils.h"
#include "base/math_utils.h"
#include "report/grid_excel_export.h"
#include "report/lur_engine.h"

namespace lur {

namespace {

namespace xl = report::ORVAPQExportGridToExcel;

// The decimals the comparison keeps of a quantity.
constexpr int kQtyDecimals = 4;

double WorkbookNumber(double value, int decimals) {
  if (!std::isfinite(value) || std::fabs(value) > 1e15) return value;
  return base::FRound(value, std::clamp(decimals, kQtyDecimals, 15));
}

// The height of the title line, as the preview draws it above a page.
constexpr double kTitleMm = 12;

// Page sizes are in millimetres; the sheet's in pixels (96 per inch).
int Pixels(double millimetres) {
  return static_cast<int>(millimetres * 96.0 / 25.4 + 0.5);
}

std::uint32_t RgbOfBgr(std::uint32_t bgr) {
  return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

report::TXlsFormat StyleFormatOf(const TLURCellStyle& style) {
  report::TXlsFormat f;
  f.FontName = style.FontName;
  f.FontSize = style.FontSize;
  f.FontColor = RgbOfBgr(style.Color);
  f.Bold = style.Bold;
  f.Wrap = true;
  f.HAlign = style.Align == TLURAlign::Center  ? report::TXlsHAlign::Centre
             : style.Align == TLURAlign::Right ? report::TXlsHAlign::Right
                                               : report::TXlsHAlign::Left;
  f.VAlign = report::TXlsVAlign::Centre;
  if ((style.BackColor & 0xFFFFFF) != 0xFFFFFF) f.FillIndex = xl::PaletteIndexOf(style.BackColor);
  if (style.Borders & 4) f.Right = report::TXlsLine::Thin;
  if (style.Borders & 8) f.Bottom = report::TXlsLine::Thin;
  return f;
}

// A workbook breaks lines at "\n" alone (a "\r" would show as a stray character).
std::string LineBreaks(const std::string& text) {
  if (text.find('\r') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || (i + 1 < text.size() && text[i + 1] != '\n'))
      out += text[i] == '\r' ? '\n' : text[i];
  return out;
}

}  // namespace

void WritePagesToSheet(const ILURPageContainer& pages, report::TXlsSheet& sheet,
                       const std::string& title) {
  // First sheet row of each page row, first sheet column of each strip.
  std::map<int, int> rowHeights, colWidths;
  for (int i = 0; i < pages.PageCount(); ++i) {
    const TLURPage& page = pages.Page(i);
    rowHeights[page.PageRow] = std::max(rowHeights[page.PageRow], page.RowCount);
    colWidths[page.PageCol] = std::max(colWidths[page.PageCol], page.ColCount);
  }
  std::map<int, int> rowStart, colStart;
  // The preview heads every page with the report's name; the sheet, read as one long page,
  // gets it once above the pages, across their width.
  const int titleRows = title.empty() ? 0 : 1;
  int next = titleRows;
  for (const auto& [row, height] : rowHeights) rowStart[row] = std::exchange(next, next + height);
  next = 0;
  for (const auto& [col, width] : colWidths) colStart[col] = std::exchange(next, next + width);
  if (titleRows > 0) {
    TLURCellStyle titleStyle;
    titleStyle.FontSize = 14;
    titleStyle.Bold = true;
    titleStyle.Align = TLURAlign::Center;
    titleStyle.Borders = 0;
    sheet.SetText(0, 0, title);
    sheet.Cell(0, 0).Format = StyleFormatOf(titleStyle);
    if (next > 1) sheet.AddMerge({0, 0, next - 1, 0});
    sheet.Row(0).Height = Pixels(kTitleMm);
  }

  for (int i = 0; i < pages.PageCount(); ++i) {
    const TLURPage& page = pages.Page(i);
    const int r0 = rowStart[page.PageRow], c0 = colStart[page.PageCol];
    for (const TLURPageCell& cell : page.Cells) {
      const int col = c0 + cell.Col, row = r0 + cell.Row;
      report::TXlsFormat format = StyleFormatOf(page.StyleOf(cell));
      // The merged area's cells carry the borders of its edges.
      for (int r = row; r < row + cell.RowSpan; ++r)
        for (int c = col; c < col + cell.ColSpan; ++c) sheet.Cell(c, r).Format = format;
      // Numbers keep the digits of a quantity (four decimals, as the result tables show them)
      // and the report's rounding becomes the cell's number format, so sums and differences
      // in the workbook agree with the quantities, not the shown text; the noise of a
      // difference computed in binary (-0.8742000000000019) is not a digit of it.
      switch (cell.Value) {
        case TLURCellValue::Number:
          sheet.SetFloat(col, row, WorkbookNumber(cell.Number, cell.Decimals));
          if (cell.Decimals >= 0) {
            std::string& numFormat = sheet.Cell(col, row).Format.NumFormat;
            numFormat = cell.Decimals == 0 ? "0" : "0.";
            numFormat.append(static_cast<std::size_t>(cell.Decimals), '0');
          }
          break;
        case TLURCellValue::Text:
          sheet.SetText(col, row, LineBreaks(cell.Text));
          break;
        default:
          xl::PutValue(sheet, col, row, 2, LineBreaks(cell.Text));
      }
      if (cell.RowSpan > 1 || cell.ColSpan > 1)
        sheet.AddMerge({col, row, col + cell.ColSpan - 1, row + cell.RowSpan - 1});
      if (cell.RowSpan == 1) sheet.Row(row).Height = Pixels(page.Box(cell).Height);
      if (cell.ColSpan == 1) sheet.Column(col).Width = Pixels(page.Box(cell).Width);
    }
  }
}

void ExportPagesToWorkbook(const ILURPageContainer& pages, const std::string& provider,
                           const std::string& sheetName, const std::string& title) {
  const TLURExportProvider target = ParseExportProvider(provider);
  report::TXlsWorkbook book;
  report::TXlsSheet* sheet = &book.Sheet(0);
  if (target.Type == "append") {
    if (!base::FileExists(target.Path)) throw ELUREngine("文件[" + target.Path + "]不存在！");
    book.ReadFromFile(target.Path);
    sheet = &book.AddSheet();
  }
  sheet->SetName(xl::FreeSheetName(book, *sheet, sheetName.empty() ? "报表" : sheetName));
  WritePagesToSheet(pages, *sheet, title);
  book.SaveToFile(target.Path);
}

}  // namespace lur
