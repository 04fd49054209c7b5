/*
 * Shows a sum layout in a small dialog whose grid reads its cells straight from the form. Fill
 * copies the layout, sizes the grid to it and attaches the form as cell source; the grid then asks
 * back for texts and merge ids. The constructor calls Fill with an empty layout, so the grid has a
 * valid shape before the first real one arrives.
 */
#include "ui/results/gui/sum_qty_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/grids/gui/view_grid.h"

namespace vpq {

TVPQSumQtyFrm::TVPQSumQtyFrm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kSumCaption));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setMinimumWidth(485);
  setMinimumHeight(150);
  setMaximumHeight(170);
  resize(485, 160);

  FGrid = new grids::TMirokViewGrid(this);
  auto* close = new QPushButton(QStringLiteral("关闭"), this);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FGrid, 1);
  layout->addLayout(buttons);
  Fill({});
}

void TVPQSumQtyFrm::Fill(const TVPQSumLayout& layout) {
  // The cells are detached while the data change and attached again when there is data.
  FGrid->SetSource(nullptr);
  FLayout = layout;
  FGrid->SetColCount(std::max(layout.Cols, 1));
  FGrid->SetRowCount(std::max(layout.Rows, 1));
  // At least one row stays outside the fixed ones: Rows 3 with FixedRows 3 gives 2, and Rows 0
  // gives 0.
  FGrid->SetFixedRows(std::min(layout.FixedRows, std::max(layout.Rows - 1, 0)));
  FGrid->SetFixedCols(layout.Cols > 1 ? 1 : 0);
  FGrid->SetColWidth(0, 24);
  for (std::int32_t col = 1; col < layout.Cols; ++col) FGrid->SetColWidth(col, 90);
  if (layout.Rows > 0) FGrid->SetSource(this);
  FGrid->Repaint();
}

void TVPQSumQtyFrm::ShowAt(std::int32_t left, std::int32_t top) {
  move(left, top);
  show();
  raise();
}

std::string TVPQSumQtyFrm::QueryCellValue(std::int32_t col, std::int32_t row) {
  // The grid keeps at least one column, so a layout with rows but no columns can still be asked
  // for column 0; that gets an empty text.
  if (row < 0 || row >= FLayout.Rows || col < 0 || col >= FLayout.Cols) return {};
  return FLayout.Cells[row][col];
}

void TVPQSumQtyFrm::QueryCellAttribute(std::int32_t col, std::int32_t row,
                                       grids::TCellAttributes asked, grids::TCellAttrInfo& info) {
  if ((asked & grids::ca::kMergeId) == 0) return;
  if (row < 0 || row >= FLayout.Rows || col < 0 || col >= FLayout.Cols) return;
  info.MergeId = FLayout.MergeIds[row][col];
}

TCalcSumOfSelectedRowsClass::TWindowFactory TVPQSumQtyFrm::Factory(QWidget* parent) {
  return [parent] { return std::make_unique<TVPQSumQtyFrm>(parent); };
}

}  // namespace vpq
