// Exporting a result grid of 200,000 rows and 10 columns to a workbook (continuation sheets
// of 65,536 rows, typed cells, formats from the cell attributes), beside the same cells
// written straight through the workbook library, one plain format for all.

#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "report/grid_excel_export.h"
#include "ui/grids/cell_source.h"
#include "ui/grids/grid_control.h"

namespace {

constexpr std::int32_t kRows = 200000;
constexpr std::int32_t kCols = 10;

// Texts as a difference table shows them: names, codes, quantities, percentages.
std::string CellText(std::int32_t col, std::int32_t row) {
  switch (col % 4) {
    case 0:
      return "构件" + std::to_string(row);
    case 1:
      return std::to_string(row % 997);
    case 2:
      return std::to_string(row % 1000) + "." + std::to_string(row % 7);
    default:
      return std::to_string(row % 100) + "%";
  }
}

class TSource : public grids::IGridCellSource {
 public:
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    return CellText(col, row);
  }
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes,
                          grids::TCellAttrInfo& info) override {
    info.CellKind = col % 4 == 0 ? grids::kCellText : grids::kCellNumber;
    if (row % 10 == 0) info.FontStyle = grids::kFsBold;
  }
};

std::string TempName(const char* stem) {
  return "/tmp/" + std::string(stem) + "-" + std::to_string(::getpid()) + ".xlsx";
}

void BM_ExportGrid(benchmark::State& state) {
  TSource source;
  grids::TGridControlCore grid(&source);
  grid.SetColCount(kCols);
  grid.SetRowCount(kRows);
  const std::string file = TempName("bench-grid");
  for (auto _ : state) {
    if (!report::ORVAPQExportGridToExcel::ExportGridToExcel(grid, file, "表"))
      state.SkipWithError("export failed");
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_ExportGrid)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peer: the same cells typed the same way (percentages as numbers with a percent
// format), written in one pass.
void BM_WriteStraight(benchmark::State& state) {
  const std::string file = TempName("bench-straight");
  for (auto _ : state) {
    lxw_workbook* book = workbook_new(file.c_str());
    lxw_format* plain = workbook_add_format(book);
    lxw_format* percent = workbook_add_format(book);
    format_set_num_format(percent, "0%");
    lxw_worksheet* sheet = nullptr;
    for (std::int32_t row = 0; row < kRows; ++row) {
      if (row % 65536 == 0) sheet = workbook_add_worksheet(book, nullptr);
      const auto r = static_cast<lxw_row_t>(row % 65536);
      for (std::int32_t col = 0; col < kCols; ++col) {
        const std::string text = CellText(col, row);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        if (col % 4 != 0 && end && *end == '\0')
          worksheet_write_number(sheet, r, static_cast<lxw_col_t>(col), value, plain);
        else if (col % 4 != 0 && end && std::string_view(end) == "%")
          worksheet_write_number(sheet, r, static_cast<lxw_col_t>(col), value / 100, percent);
        else
          worksheet_write_string(sheet, r, static_cast<lxw_col_t>(col), text.c_str(), plain);
      }
    }
    workbook_close(book);
  }
  std::remove(file.c_str());
}
BENCHMARK(BM_WriteStraight)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
