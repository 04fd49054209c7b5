// Paging through a 100,000-row × 30-column table: our virtual grid asking its owner for the
// cells it shows, beside a QTableView over a QAbstractTableModel answering the same texts.
// One iteration scrolls one page down and paints the viewport into an image. Runs offscreen.

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTableView>
#include <cstdlib>
#include <string>

#include "ui/grids/gui/view_grid.h"

namespace {

// Pages through the same table in two widgets and paints each page into an image that is reused.
// Both get the same window size, column width and row height, and take their texts from one
// function, so the work per page is comparable. Each benchmark creates the shared application
// first, since Qt widgets need it, then shows its widget and lets pending events run before the
// timed loop.
constexpr int kRows = 100000;
constexpr int kCols = 30;
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

// QApplication keeps references to argc and argv, so both are static and live as long as it does.
// The platform variable must be set before the constructor reads it; a value already in the
// environment wins.
QApplication& App() {
  static int argc = 1;
  static char name[] = "bench_view_grid";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

std::string CellText(int row, int col) {
  return "行" + std::to_string(row) + "列" + std::to_string(col);
}

class TBigSource : public grids::IGridCellSource {
 public:
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    return row == 0 ? "标题" + std::to_string(col) : CellText(row, col);
  }
};

class TBigModel : public QAbstractTableModel {
 public:
  // A valid parent is a cell, and cells of a flat table have no children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kRows; }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kCols; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    // Row 0 of the grid source is the title row, so the model's row 0 must answer with the text of
    // grid row 1.
    return QString::fromStdString(CellText(index.row() + 1, index.column()));
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return orientation == Qt::Horizontal ? QString::fromStdString("标题" + std::to_string(section))
                                         : QVariant(section + 1);
  }
};

void BM_ViewGridPage(benchmark::State& state) {
  App();
  TBigSource source;
  grids::TMirokViewGrid grid;
  grid.resize(kWidth, kHeight);
  grid.SetColCount(kCols);
  // One row more than the data, for the fixed title row.
  grid.SetRowCount(kRows + 1);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  for (int c = 0; c < kCols; ++c) grid.SetColWidth(c, 90);
  grid.SetSource(&source);
  grid.show();
  QApplication::processEvents();
  // Size and page step are read after the show events have run, when the layout has settled.
  QImage image(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const int page = grid.verticalScrollBar()->pageStep();
  int top = 0;
  for (auto _ : state) {
    // Wraps before the last page: with a page of 30, top 99960 goes to 99990 % 99970 = 20.
    top = (top + page) % (kRows - page);
    grid.verticalScrollBar()->setValue(top);
    grid.viewport()->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["rows_per_page"] = page;
  state.counters["cells_asked"] = grid.LastPaintQueries();
}
BENCHMARK(BM_ViewGridPage)->Unit(benchmark::kMicrosecond);

void BM_QTableViewPage(benchmark::State& state) {
  App();
  TBigModel model;
  QTableView table;
  table.resize(kWidth, kHeight);
  table.setModel(&model);
  table.horizontalHeader()->setDefaultSectionSize(90);
  // A temporary grid supplies the row height, so both widgets fit about as many rows on a page.
  table.verticalHeader()->setDefaultSectionSize(grids::TMirokViewGrid().DefaultRowHeight());
  table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table.show();
  QApplication::processEvents();
  QImage image(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  const int page = table.verticalScrollBar()->pageStep();
  int top = 0;
  for (auto _ : state) {
    top = (top + page) % (kRows - page);
    table.verticalScrollBar()->setValue(top);
    table.viewport()->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["rows_per_page"] = page;
}
BENCHMARK(BM_QTableViewPage)->Unit(benchmark::kMicrosecond);

}  // namespace
