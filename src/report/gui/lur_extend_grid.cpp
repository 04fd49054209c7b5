/*
 * Shows a report in the view grid by acting as the grid's own cell source and passing its
 * questions on to FCore, which maps grid positions to report cells. Rebuild switches the answers
 * off, loads the core, copies its counts and sizes into the grid and switches them on again. After
 * that, dragged sizes, moved columns and folded rows flow back into the core. A header click sorts
 * in the core, and the layout is then copied to the grid once more.
 */
#include "report/gui/lur_extend_grid.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include "report/report_grid_codes.h"

namespace lur {

namespace {

// Name and size fall back to the grid's font when the format has none, but the four style flags
// always replace the base's. Text is measured with this font both for display and for fitting
// columns.
QFont ExtendGridFont(const TLURExtendCellFormat& format, const QFont& base) {
  QFont font(base);
  if (!format.FontName.empty()) font.setFamily(QString::fromStdString(format.FontName));
  if (format.FontSize > 0) font.setPointSizeF(format.FontSize);
  font.setBold(format.Bold);
  font.setItalic(format.Italic);
  font.setUnderline(format.Underline);
  font.setStrikeOut(format.StrikeOut);
  return font;
}

}  // namespace

TLURCustomExtendGrid::TLURCustomExtendGrid(QWidget* parent) : grids::TMirokViewGrid(parent) {
  SetSource(this);
  SetDrawHooks(nullptr, [this](QPainter& painter, std::int32_t col, std::int32_t row,
                               const QRect& rect) { DrawSortMark(painter, col, row, rect); });
  SetDefaults();
}

// The source is a part of this object that is gone by the time the base destructor runs, so it is
// detached first.
TLURCustomExtendGrid::~TLURCustomExtendGrid() {
  SetSource(nullptr);
}

void TLURCustomExtendGrid::SetDefaults() {
  using namespace grids::go;
  SetOptions((Options() | kColSizing | kRowSizing | kFixedCellEvent) & ~kEditing & ~kColMoving);
  SetRowCount(5);
  SetColCount(5);
  SetFixedRows(1);
  SetFixedCols(1);
  SetColWidth(0, 35);
  SetShowTree(false);
}

// Can be called again at any time with another report. While disabled, the overrides give neutral
// answers, so the layout steps below do not write sizes or row changes into the new report.
void TLURCustomExtendGrid::Rebuild(std::shared_ptr<ILURExtendReport> report) {
  Disable();
  FCore.Rebuild(std::move(report));
  if (!FCore.Report()) {
    // Without a report Active stays false even after Enable, so the default 5 by 5 grid shows
    // empty cells.
    SetDefaults();
    Enable();
    viewport()->update();
    return;
  }
  BeginUpdate();
  ApplyLayout();
  SetShowTree(FCore.IsTree());
  EndUpdate();
  // The first data row becomes current while the overrides still rest, so that the owner
  // hears of it once.
  const bool hasData = FCore.FixedRows() < FCore.RowCount();
  if (hasData)
    FocusCell(std::max(FCore.FixedCols(), 0), FCore.FixedRows(), grids::TMoveReason::mrProgram);
  Enable();
  // The old row is given as 0, as no row of this report was current before. A report with header
  // rows only gives no notice.
  if (hasData) DoRowChanged(0);
  viewport()->update();
}

void TLURCustomExtendGrid::ApplyLayout() {
  SetRowCount(FCore.RowCount());
  SetColCount(FCore.ColCount());
  SetFixedRows(FCore.FixedRows());
  SetFixedCols(FCore.FixedCols());
  for (int col = 0; col < FCore.ColCount(); ++col) {
    const int width = FCore.ColWidth(col);
    // A negative width gets the default 35 pixels, whereas a negative height below leaves the
    // grid's own row height. A width of 0 is passed on as it is.
    SetColWidth(col, width < 0 ? 35 : width);
  }
  for (int row = 0; row < FCore.RowCount(); ++row) {
    const int height = FCore.RowHeight(row);
    if (height >= 0) SetRowHeight(row, height);
  }
  if (FCore.IsTree()) ReloadRows();
}

ILURExtendCell* TLURCustomExtendGrid::CellAt(int col, int row) const {
  return FCore.CellAt(col, row);
}

void TLURCustomExtendGrid::DoRowChanged(int oldRow) {
  if (OnRowChanged) OnRowChanged(oldRow, Row());
}

std::string TLURCustomExtendGrid::QueryCellValue(std::int32_t col, std::int32_t row) {
  if (!Active()) return {};
  // The text depends on the column's present width, so the core gets a way to measure in pixels,
  // using the font of the cell's own format.
  return FCore.CellText(col, row, ColWidth(col),
                        [this](const std::string& text, const TLURExtendCellFormat& format) {
                          QFontMetrics metrics(ExtendGridFont(format, font()));
                          return metrics.horizontalAdvance(QString::fromStdString(text));
                        });
}

// Fills in just the attributes asked for; the others keep what the grid put into info.
void TLURCustomExtendGrid::QueryCellAttribute(std::int32_t col, std::int32_t row,
                                              grids::TCellAttributes asked,
                                              grids::TCellAttrInfo& info) {
  if (!Active()) return;
  namespace ca = grids::ca;
  const auto* cell = FCore.CellAt(col, row);
  if (!cell) {
    if (asked & ca::kRightLine) info.RightLine = 1;
    if (asked & ca::kBottomLine) info.BottomLine = 1;
    return;
  }
  // Cells in report row or column 0 keep the grid's own look.
  if (cell->ReportRow() == 0 || cell->ReportCol() == 0) return;
  const auto& format = cell->Format();
  if (asked & ca::kFontName) info.FontName = format.FontName;
  // Rounds to the nearest whole size: 10.5 gives 11 and 9.4 gives 9.
  if (asked & ca::kFontSize) info.FontSize = static_cast<std::int32_t>(format.FontSize + 0.5);
  if (asked & ca::kFontColor) {
    info.FontColor = format.FontColor;
    // A font colour set in the cell wins over the header colours. Where fixed rows and columns
    // cross, the column's font colour is used.
    if (!cell->HasFontColor()) {
      if (col < FixedCols())
        info.FontColor = FFixedColFontColor;
      else if (row < FixedRows())
        info.FontColor = FFixedRowFontColor;
    }
  }
  if (asked & ca::kFontStyle)
    info.FontStyle = static_cast<std::uint8_t>((format.Bold ? grids::kFsBold : 0) |
                                               (format.Italic ? grids::kFsItalic : 0) |
                                               (format.Underline ? grids::kFsUnderline : 0) |
                                               (format.StrikeOut ? grids::kFsStrikeOut : 0));
  if (asked & ca::kBackColor) {
    info.BackColor = format.BackColor;
    // Unlike the font colour, the cell's own background shows in data cells only. The crossing of
    // fixed rows and columns takes the row colour here, which matters once the two header colours
    // differ.
    if (col < FixedCols() && row >= FixedRows())
      info.BackColor = FFixedColColor;
    else if (row < FixedRows())
      info.BackColor = FFixedRowColor;
  }
  if (asked & ca::kRightLine) info.RightLine = format.RightLine;
  if (asked & ca::kBottomLine) info.BottomLine = format.BottomLine;
  if (asked & ca::kDiagonal) info.Diagonal = format.Diagonal;
  if (asked & ca::kAntiDiagonal) info.AntiDiagonal = format.AntiDiagonal;
  if (asked & ca::kHorzAlign) info.HorzAlign = format.HorzAlign;
  if (asked & ca::kVertAlign) info.VertAlign = format.VertAlign;
  if (asked & ca::kMargins) {
    info.LeftMargin = format.LeftMargin;
    info.TopMargin = format.TopMargin;
    info.RightMargin = format.RightMargin;
    info.BottomMargin = format.BottomMargin;
  }
  if (asked & ca::kHandleSymbol) info.HandleSymbol = format.HandleSymbol;
  if (asked & ca::kMergeId) info.MergeId = FCore.MergeId(col, row);
  if (asked & ca::kComment) info.Comment = format.Comment;
  if (asked & ca::kCellKind) {
    const auto kind = VPQSketchMapFrame::MapEditStyleKind(cell->ValueType());
    info.CellKind = kind == 2   ? grids::kCellNumber
                    : kind == 1 ? grids::kCellCheckBox
                                : grids::kCellText;
  }
}

// One reason is enough: no active report, no cell at the position, a report that is read-only as a
// whole, or the cell's own edit kind or data type.
bool TLURCustomExtendGrid::IsReadOnlyCell(std::int32_t col, std::int32_t row) {
  if (!Active()) return true;
  const auto* cell = FCore.CellAt(col, row);
  return !cell || FCore.ReadOnly() || cell->EditKind() == 1 ||
         (cell->DataType() >= 117 && cell->DataType() <= 119);
}

std::int32_t TLURCustomExtendGrid::QueryRowLevel(std::int32_t row) {
  return Active() ? FCore.RowLevel(row) : 0;
}

bool TLURCustomExtendGrid::LoadRowExpanded(std::int32_t row) {
  return Active() ? FCore.RowExpanded(row) : true;
}

void TLURCustomExtendGrid::CurrentMoved(const grids::TGridCoord& oldCell,
                                        const grids::TGridCoord& newCell,
                                        grids::TMoveReason /*reason*/) {
  // Moving sideways within a row is not reported, so owners can reload row details on each call.
  if (Active() && oldCell.Y != newCell.Y) DoRowChanged(oldCell.Y);
}

void TLURCustomExtendGrid::RowExpandedChanged(std::int32_t row, bool expanded) {
  if (!Active()) return;
  FCore.RowExpandedChanged(row, expanded);
  viewport()->update();
}

void TLURCustomExtendGrid::ColMoved(std::int32_t from, std::int32_t to) {
  if (Active()) FCore.ColumnMoved(from, to);
}

bool TLURCustomExtendGrid::QueryColWidthChanged(std::int32_t col, std::int32_t width) {
  if (Active()) FCore.ColWidthChanged(col, width);
  // The size is accepted in any case; the core is only told of it.
  return true;
}

bool TLURCustomExtendGrid::QueryRowHeightChanged(std::int32_t row, std::int32_t height) {
  if (Active()) FCore.RowHeightChanged(row, height);
  return true;
}

bool TLURCustomExtendGrid::MouseUp(grids::TMouseButton button, grids::TShiftState shift,
                                   std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t col,
                                   std::int32_t row) {
  if (!Active()) return false;
  // A release while the flag is down does not sort, but the end of this method raises it again, so
  // the next click counts. Column 0 does not sort.
  if (FCore.HeaderClickArmed() && !FCore.SortRecords().empty() &&
      button == grids::TMouseButton::mbLeft && row >= 0 && row < FixedRows() && col > 0) {
    // Read before the layout is applied, since that can move the current row.
    const int oldRow = Row();
    if (FCore.HeaderClick(col, (shift & grids::kSsShift) != 0)) {
      BeginUpdate();
      ApplyLayout();
      EndUpdate();
      // Reported even when the row number is unchanged: after sorting, row 5 can hold other data,
      // and the owner then hears 5 and 5.
      DoRowChanged(oldRow);
      viewport()->update();
    }
  }
  FCore.SetHeaderClickArmed(true);
  return false;
}

int TLURCustomExtendGrid::SortMarkOf(int col, int row, std::string* order) const {
  if (order) order->clear();
  // With an indicator row on top, row 0 carries no marks. For three fixed rows only row 2 does; if
  // the indicator row is the only fixed row, none does.
  const int firstMarked = FCore.IndicatorRow() ? 1 : 0;
  // The marks go on the last header row: the one with the column captions.
  if (!FCore.Report() || row != FCore.FixedRows() - 1 || row < firstMarked ||
      col < (FCore.IndicatorCol() ? 1 : 0))
    return -1;
  const auto* record = FCore.SortRecordOf(col);
  if (!record || record->State == 0 || record->Order == 0) return -1;
  if (order && FCore.SortKeys().size() > 1) *order = std::to_string(record->Order);
  // State 1 maps to 0, the triangle pointing down; the other non-zero states map to 1, pointing
  // up.
  return record->State == 1 ? 0 : 1;
}

void TLURCustomExtendGrid::DrawSortMark(QPainter& painter, std::int32_t col, std::int32_t row,
                                        const QRect& rect) {
  if (!Active()) return;
  std::string order;
  const int mark = SortMarkOf(col, row, &order);
  if (mark < 0) return;
  // Pen, brush, font and render hint all change below; the grid goes on drawing with the same
  // painter, so they are put back at the end.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(Qt::white));
  const int x = rect.left() + 2, y = rect.top() + 3;
  QPolygon triangle;
  if (mark == 1)
    triangle << QPoint(x, y + 6) << QPoint(x + 8, y + 6) << QPoint(x + 4, y);
  else
    triangle << QPoint(x, y) << QPoint(x + 8, y) << QPoint(x + 4, y + 6);
  painter.drawPolygon(triangle);
  if (!order.empty()) {
    painter.setPen(QColor(Qt::white));
    QFont small = font();
    // Two points smaller than the grid's font but at least 6: 9 gives 7, and 7 gives 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 2));
    painter.setFont(small);
    painter.drawText(QPoint(x + 10, y + 8), QString::fromStdString(order));
  }
  painter.restore();
}

void TLURCustomExtendGrid::FitColumnsFrom(int first) {
  if (!Active()) return;
  for (int col = std::max(first, 0); col < ColCount(); ++col) {
    // Columns without width stay hidden; fitting them would bring them back into view.
    if (ColWidth(col) < 1) continue;
    int widest = 0;
    for (int row = 0; row < RowCount(); ++row) {
      const auto* cell = FCore.CellAt(col, row);
      // A cell spanning several columns has more room than this one column, so its text must not
      // widen it.
      if (!cell || cell->ColSpan() > 1 || !cell->ShowsDisplayText()) continue;
      QFontMetrics metrics(ExtendGridFont(cell->Format(), font()));
      const int width = metrics.horizontalAdvance(QString::fromStdString(cell->DisplayText())) +
                        cell->Format().LeftMargin + cell->Format().RightMargin + 6;
      widest = std::max(widest, width);
    }
    // Columns only grow. A text of 80 pixels with margins of 2 on both sides needs 90: a column of
    // 60 is widened to that, one of 120 is left alone.
    if (widest <= ColWidth(col)) continue;
    // The core gets the width too, because ApplyLayout takes the widths from there and would
    // otherwise undo the fitting at the next sort.
    FCore.ColWidthChanged(col, widest);
    SetColWidth(col, widest);
  }
  // Makes sure that the first header click after fitting sorts.
  FCore.SetHeaderClickArmed(true);
}

}  // namespace lur
