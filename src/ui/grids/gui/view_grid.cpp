/*
 * Paints a grid of cells on a scroll area and turns mouse, key and focus events into selecting,
 * sizing, filling and editing. Text, attributes and edit styles are asked from Source() as they
 * are needed, and the owner behind it can take over key presses and cell clicks. Painting, hit
 * tests and editor placement share the geometry of ColX, RowY and CellRect, so a change there
 * reaches them all. A press stores its kind in FDrag and the release completes it. The open editor
 * is a child widget held in FEditor between DoEditorShown and DoEditorHidden.
 */
#include "ui/grids/gui/view_grid.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QToolTip>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "framework/gui/qt_text.h"
#include "ui/grids/gui/inplace_edit.h"
#include "ui/grids/gui/text_measurer.h"

namespace grids {

using orva::ToQ;

namespace {

constexpr int kTreeIndent = 16;
constexpr int kExpanderSize = 9;
// Pixels on either side of a column or row edge that still grab it: an edge at 200 takes presses
// from 197 to 203.
constexpr int kResizeMargin = 3;
constexpr int kFillHandle = 6;
// Merged areas are followed this far beyond the painted cells.
constexpr int kMergeScanLimit = 256;

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers) {
  TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= kSsShift;
  if (modifiers & Qt::AltModifier) shift |= kSsAlt;
  if (modifiers & Qt::ControlModifier) shift |= kSsCtrl;
  return shift;
}

// Buttons other than right and middle are reported as the left one.
TMouseButton ButtonOf(Qt::MouseButton button) {
  return button == Qt::RightButton    ? TMouseButton::mbRight
         : button == Qt::MiddleButton ? TMouseButton::mbMiddle
                                      : TMouseButton::mbLeft;
}

// The virtual-key code owners see for a Qt key; 0 for keys without one.
std::uint16_t VirtualKeyOf(int key) {
  // Qt's codes for letters and digits equal their ASCII codes, which the virtual-key codes share,
  // so they pass unchanged.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
    return static_cast<std::uint16_t>(key);
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    // F1 is 112 and the rest follow in order, so F5 gives 116.
    return static_cast<std::uint16_t>(112 + key - Qt::Key_F1);
  }
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Tab:
      return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Space:
      return 32;
    case Qt::Key_PageUp:
      return 33;
    case Qt::Key_PageDown:
      return 34;
    case Qt::Key_End:
      return 35;
    case Qt::Key_Home:
      return 36;
    case Qt::Key_Left:
      return 37;
    case Qt::Key_Up:
      return 38;
    case Qt::Key_Right:
      return 39;
    case Qt::Key_Down:
      return 40;
    case Qt::Key_Insert:
      return 45;
    case Qt::Key_Delete:
      return 46;
    default:
      return 0;
  }
}

// Text other than these spellings, empty text included, counts as unticked. The check box editor
// writes "T" and "F" back.
bool IsTrueText(const std::string& text) {
  return base::SameText(text, "T") || base::SameText(text, "True") || text == "1";
}

}  // namespace

// One frozen or scrolling pane: the cells it shows and where.
struct TMirokViewGrid::TBand {
  QRect clip;
  std::vector<std::pair<std::int32_t, int>> cols;  // column, left edge
  std::vector<std::pair<std::int32_t, int>> rows;  // row, top edge
};

// State of a single paint pass. The set is shared by the panes, so a merged area met again at
// another of its cells is not painted twice.
struct TMirokViewGrid::TPainting {
  QPainter& painter;
  std::set<std::pair<std::int32_t, std::int32_t>> merged;  // top-left cells painted
};

TMirokViewGrid::TMirokViewGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  SetDefaultRowHeight(fontMetrics().height() + 8);
  setFocusPolicy(Qt::StrongFocus);
  // The main form's 编辑 → 复制 asks the focused control whether it can copy.
  setProperty("orvaCanCopy", true);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  horizontalScrollBar()->setSingleStep(1);
  verticalScrollBar()->setSingleStep(1);
}

TMirokViewGrid::~TMirokViewGrid() = default;

void TMirokViewGrid::SetTextHooks(TFitCellText fit, TCellTextHeight height) {
  FFitCellText = std::move(fit);
  FCellTextHeight = std::move(height);
  viewport()->update();
}

void TMirokViewGrid::SetGridLines(int width, TColor color, TColor boundColor) {
  // A width of 0 turns the grid lines off; a negative one is taken as 0.
  FLineWidth = std::max(0, width);
  FLineColor = color;
  FBoundColor = boundColor;
  viewport()->update();
}

void TMirokViewGrid::SetGridColor(TColor color) {
  FGridColor = color;
  viewport()->update();
}

// A top byte of 0xFF marks a colour given by index: the low byte then picks a palette role, and an
// index not listed falls back to the window colour. Other values hold the colour itself.
QColor TMirokViewGrid::ColorOf(TColor color) const {
  if ((color & 0xFF000000u) == 0xFF000000u) {
    switch (color & 0xFFu) {
      case 0x05:
        return DefaultColor(QPalette::Base);
      case 0x0D:
        return DefaultColor(QPalette::Highlight);
      case 0x0F:
        return DefaultColor(QPalette::Button);
      case 0x18:
        return DefaultColor(QPalette::ToolTipBase);
      case 0x1B:
        return QColor(185, 209, 234);
      default:
        return DefaultColor(QPalette::Window);
    }
  }
  // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255.
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

QColor TMirokViewGrid::DefaultColor(QPalette::ColorRole role) const {
  // With this option the colours follow the widget's palette; without it the fixed ones below hold
  // under every theme.
  if (HasOption(go::kAutoThemeAdapt)) return palette().color(role);
  switch (role) {
    case QPalette::Base:
    case QPalette::HighlightedText:
      return QColor(255, 255, 255);
    case QPalette::Text:
    case QPalette::WindowText:
    case QPalette::ButtonText:
      return QColor(0, 0, 0);
    case QPalette::Highlight:
      return QColor(0, 120, 215);
    case QPalette::ToolTipBase:
      return QColor(255, 255, 225);
    default:
      return QColor(240, 240, 240);  // window and button face
  }
}

void TMirokViewGrid::SetCellMargins(int horz, int vert) {
  FCellHMargin = std::max(0, horz);
  FCellVMargin = std::max(0, vert);
  viewport()->update();
}

// On each side the larger of the cell's and the grid's margin applies, not their sum: a cell
// margin of 2 with a grid margin of 4 gives 4.
QRect TMirokViewGrid::TextRect(const QRect& rect, const TCellAttrInfo& info) const {
  return rect.adjusted(std::max<int>(info.LeftMargin, FCellHMargin),
                       std::max<int>(info.TopMargin, FCellVMargin),
                       -std::max<int>(info.RightMargin, FCellHMargin),
                       -std::max<int>(info.BottomMargin, FCellVMargin));
}

void TMirokViewGrid::SetDrawHooks(TBeforeDrawCell before, TAfterDrawCell after) {
  FBeforeDraw = std::move(before);
  FAfterDraw = std::move(after);
  viewport()->update();
}

void TMirokViewGrid::SetImages(const QList<QPixmap>& images) {
  FImages = images;
  viewport()->update();
}

// Finds the height a row needs for its wrapped cells, those with Layout2 equal to 10. The result
// is never below the default row height, and without a height hook or a source it is that default.
std::int32_t TMirokViewGrid::WrappedRowHeight(std::int32_t row) {
  std::int32_t height = DefaultRowHeight();
  if (!FCellTextHeight || Source() == nullptr) return height;
  TQtTextMeasurer measurer(font());
  for (std::int32_t col = 0; col < ColCount(); ++col) {
    TCellAttrInfo info;
    Source()->QueryCellAttribute(col, row, ca::kLayout | ca::kMargins, info);
    if (info.Layout2 != 10) continue;
    constexpr int kProbe = 1000;
    // A tall trial cell shows how much height the margins take. With margins of 2 above and below,
    // text.height() is 996, so 1000 - 996 adds 4 to the height of the text itself.
    const QRect text = TextRect(QRect(0, 0, ColWidth(col), kProbe), info);
    const std::int32_t need =
        FCellTextHeight(Source()->QueryCellValue(col, row), measurer, text.width()) + kProbe -
        text.height();
    height = std::max(height, need);
  }
  return height;
}

int TMirokViewGrid::FixedWidth() const {
  int width = 0;
  for (std::int32_t c = 0; c < FixedCols(); ++c) width += ColWidth(c);
  return width;
}

int TMirokViewGrid::FixedHeight() const {
  int height = 0;
  for (std::int32_t r = 0; r < FixedRows(); ++r) height += RowHeight(r);
  return height;
}

int TMirokViewGrid::TotalHeight() const {
  int height = 0;
  for (std::int32_t r = FirstTotalRow(); r < RowCount(); ++r) height += RowHeight(r);
  return height;
}

// Gives a column's left edge in the viewport. A column scrolled out to the left gets a position
// before the scrolling pane: with fixed columns 50 wide, LeftCol 3 and columns 1 and 2 each 80
// wide, column 1 lies at 50 - 160 = -110. Merged areas that begin off screen need this, and
// painting relies on the pane's clip to cut them.
int TMirokViewGrid::ColX(std::int32_t col) const {
  if (col < FixedCols()) {
    int x = 0;
    for (std::int32_t c = 0; c < col; ++c) x += ColWidth(c);
    return x;
  }
  int x = FixedWidth();
  const std::int32_t left = LeftCol();
  if (col >= left) {
    for (std::int32_t c = left; c < col; ++c) x += ColWidth(c);
  } else {
    for (std::int32_t c = col; c < left; ++c) x -= ColWidth(c);
  }
  return x;
}

// Gives a row's top edge by zone: fixed rows count from the top, total rows from the bottom, and
// body rows from the first one shown. A body row that is not in the list of shown rows has no
// place; it returns -1 and sets ok to false.
int TMirokViewGrid::RowY(std::int32_t row, bool* ok) const {
  if (ok != nullptr) *ok = true;
  if (row < FixedRows()) {
    int y = 0;
    for (std::int32_t r = 0; r < row; ++r) y += RowHeight(r);
    return y;
  }
  if (row >= FirstTotalRow()) {
    int bodyEnd = FixedHeight();
    // Only rows down to the viewport's lower edge matter here, so the loop does not walk a long
    // body to its end.
    for (std::int32_t i = TopIndex(); i < BodyRowCount() && bodyEnd < viewport()->height(); ++i) {
      bodyEnd += RowHeight(BodyRowAt(i));
    }
    // Total rows stick to the bottom edge but move up behind a short body. In a viewport 300 high
    // with one total row of 20, a body ending at 150 puts it at 150, and a longer body puts it at
    // 280.
    int y = std::min(viewport()->height() - TotalHeight(), bodyEnd);
    for (std::int32_t r = FirstTotalRow(); r < row; ++r) y += RowHeight(r);
    return y;
  }
  const std::int32_t index = BodyIndexOf(row);
  if (index < 0) {
    if (ok != nullptr) *ok = false;
    return -1;
  }
  int y = FixedHeight();
  if (index >= TopIndex()) {
    for (std::int32_t i = TopIndex(); i < index; ++i) y += RowHeight(BodyRowAt(i));
  } else {
    // Rows above the first one shown get a position further up, which a merged area starting there
    // needs.
    for (std::int32_t i = index; i < TopIndex(); ++i) y -= RowHeight(BodyRowAt(i));
  }
  return y;
}

// Counts the body rows that fit whole from the first one shown: in 100 pixels, rows of 30 give 3.
// The result is at least 1, so that paging still moves when not even one row fits.
std::int32_t TMirokViewGrid::BodyRowsFitting() const {
  const int area = viewport()->height() - FixedHeight() - TotalHeight();
  int used = 0;
  std::int32_t count = 0;
  for (std::int32_t i = TopIndex(); i < BodyRowCount(); ++i) {
    used += RowHeight(BodyRowAt(i));
    if (used > area) break;
    ++count;
  }
  return std::max<std::int32_t>(1, count);
}

// Returns the cell's rectangle, or an empty one when the cell is scrolled out, hidden or outside
// the grid. Callers test for the empty rectangle.
QRect TMirokViewGrid::CellRect(std::int32_t col, std::int32_t row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return {};
  if (IsBodyRow(row)) {
    const std::int32_t index = BodyIndexOf(row);
    // The row just past the whole ones is let through, since it may show in part at the lower
    // edge.
    if (index < TopIndex() || index > TopIndex() + BodyRowsFitting()) return {};
  }
  if (col >= FixedCols() && (col < LeftCol() || ColX(col) >= viewport()->width())) return {};
  bool ok = false;
  const int y = RowY(row, &ok);
  if (!ok) return {};
  return QRect(ColX(col), y, ColWidth(col), RowHeight(row));
}

// Finds the cell under a point by adding up widths and heights pane by pane. Columns and rows of
// size 0 are passed over, as no point lies inside them.
TGridCoord TMirokViewGrid::MouseCoord(int x, int y) const {
  TGridCoord cell{-1, -1};
  const int fixedWidth = FixedWidth();
  if (x < fixedWidth) {
    for (std::int32_t c = 0, left = 0; c < FixedCols(); left += ColWidth(c), ++c) {
      if (x >= left && x < left + ColWidth(c)) cell.X = c;
    }
  } else {
    for (std::int32_t c = LeftCol(), left = fixedWidth; c < ColCount() && left <= x;
         left += ColWidth(c), ++c) {
      if (x < left + ColWidth(c)) cell.X = c;
    }
  }
  const int fixedHeight = FixedHeight();
  const int totalTop = RowY(FirstTotalRow());
  if (y < fixedHeight) {
    for (std::int32_t r = 0, top = 0; r < FixedRows(); top += RowHeight(r), ++r) {
      if (y >= top && y < top + RowHeight(r)) cell.Y = r;
    }
  } else if (TotalRows() > 0 && y >= totalTop) {
    for (std::int32_t r = FirstTotalRow(), top = totalTop; r < RowCount();
         top += RowHeight(r), ++r) {
      if (y >= top && y < top + RowHeight(r)) cell.Y = r;
    }
  } else {
    for (std::int32_t i = TopIndex(), top = fixedHeight; i < BodyRowCount() && top <= y; ++i) {
      const std::int32_t row = BodyRowAt(i);
      if (y < top + RowHeight(row)) cell.Y = row;
      top += RowHeight(row);
    }
  }
  // A miss in one direction clears both, so callers may test X alone.
  if (cell.X < 0 || cell.Y < 0) return {-1, -1};
  return cell;
}

void TMirokViewGrid::UpdateScrollBars() {
  // Setting ranges and values makes the bars call scrollContentsBy. The flag stops that call from
  // closing the editor and from reading back bars that are only half updated.
  FSyncingBars = true;
  const int fitting = BodyRowsFitting();
  verticalScrollBar()->setRange(0, std::max(0, BodyRowCount() - fitting));
  verticalScrollBar()->setPageStep(fitting);
  verticalScrollBar()->setValue(TopIndex());
  // The last scroll position shows the last column whole.
  int room = viewport()->width() - FixedWidth();
  std::int32_t lastLeft = ColCount() - 1;
  // Walks back from the last column while the one before it still fits whole. With 200 pixels and
  // columns of 80, one step leaves 120, the next would leave only 40, so the last two columns form
  // the final position.
  while (lastLeft > FixedCols() && room - ColWidth(lastLeft) >= ColWidth(lastLeft - 1)) {
    room -= ColWidth(lastLeft);
    --lastLeft;
  }
  // The horizontal bar counts columns, not pixels, and starts at the first scrolling column.
  horizontalScrollBar()->setRange(FixedCols(), std::max(FixedCols(), lastLeft));
  horizontalScrollBar()->setPageStep(1);
  horizontalScrollBar()->setValue(LeftCol());
  FSyncingBars = false;
}

void TMirokViewGrid::scrollContentsBy(int, int) {
  if (FSyncingBars) return;
  // The cell under the editor is about to move. An editor that HideEditor does not close is
  // cancelled, so none is left over the wrong cell.
  if (EditorMode() && !HideEditor()) CancelEditor();
  SetTopIndex(verticalScrollBar()->value());
  SetLeftCol(horizontalScrollBar()->value());
  viewport()->update();
}

void TMirokViewGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  PlaceEditor();
}

void TMirokViewGrid::DoRepaint() {
  viewport()->update();
}
void TMirokViewGrid::DoRepaintCell(std::int32_t, std::int32_t) {
  viewport()->update();
}

void TMirokViewGrid::DoLayoutChanged() {
  const QFrame::Shape shape = !HasOption(go::kBorder)  ? QFrame::NoFrame
                              : HasOption(go::k3DLook) ? QFrame::StyledPanel
                                                       : QFrame::Box;
  // A new frame can change the viewport's size and bring another resize, so it is set only when it
  // differs.
  if (frameShape() != shape) {
    setFrameShape(shape);
    setFrameShadow(shape == QFrame::Box ? QFrame::Plain : QFrame::Sunken);
  }
  UpdateScrollBars();
  PlaceEditor();
}

void TMirokViewGrid::DoMakeCurrentVisible() {
  // A grid not on screen has no rows fitting yet: scrolling now would hide the rows above
  // the current one for good.
  if (!isVisible()) return;
  const std::int32_t row = Row();
  const std::int32_t index = BodyIndexOf(row);
  // Fixed and total rows have no body index and need no vertical scrolling.
  if (index >= 0) {
    if (index < TopIndex()) {
      SetTopIndex(index);
    } else if (index >= TopIndex() + BodyRowsFitting()) {
      // Puts the row last among the whole ones: index 12 with 6 rows fitting makes 7 the first, so
      // 7 to 12 show.
      SetTopIndex(index - BodyRowsFitting() + 1);
    }
  }
  const std::int32_t col = Col();
  if (col >= FixedCols()) {
    if (col < LeftCol()) {
      SetLeftCol(col);
    } else {
      // Scrolls one column at a time until the right edge fits. It stops at the column itself, so
      // one wider than the viewport shows from its left edge.
      while (LeftCol() < col && ColX(col) + ColWidth(col) > viewport()->width()) {
        SetLeftCol(LeftCol() + 1);
      }
    }
  }
  UpdateScrollBars();
  viewport()->update();
}

// ----- painting

void TMirokViewGrid::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), DefaultColor(QPalette::Base));
  // Counts the cells and merged areas painted in this pass.
  FPaintQueries = 0;
  if (Source() == nullptr || ColCount() == 0) return;
  const int width = viewport()->width();
  const int height = viewport()->height();
  const int fixedWidth = FixedWidth();
  const int fixedHeight = FixedHeight();

  // The lists hold the columns and rows that begin inside the viewport, with their positions, so
  // that the six panes can combine them without measuring again.
  std::vector<std::pair<std::int32_t, int>> fixedCols, scrollCols, fixedRows, bodyRows, totalRows;
  for (std::int32_t c = 0, x = 0; c < FixedCols() && x < width; x += ColWidth(c), ++c) {
    fixedCols.emplace_back(c, x);
  }
  for (std::int32_t c = LeftCol(), x = fixedWidth; c < ColCount() && x < width;
       x += ColWidth(c), ++c) {
    scrollCols.emplace_back(c, x);
  }
  for (std::int32_t r = 0, y = 0; r < FixedRows() && y < height; y += RowHeight(r), ++r) {
    fixedRows.emplace_back(r, y);
  }
  const int totalTop = RowY(FirstTotalRow());
  int bodyBottom = TotalRows() > 0 ? totalTop : height;
  // The body stops where the total rows begin.
  for (std::int32_t i = TopIndex(), y = fixedHeight; i < BodyRowCount() && y < bodyBottom; ++i) {
    const std::int32_t row = BodyRowAt(i);
    bodyRows.emplace_back(row, y);
    y += RowHeight(row);
  }
  for (std::int32_t r = FirstTotalRow(), y = totalTop; r < RowCount() && y < height;
       y += RowHeight(r), ++r) {
    totalRows.emplace_back(r, y);
  }

  TPainting p{painter, {}};
  const QRect left(0, 0, fixedWidth, height);
  const QRect right(fixedWidth, 0, std::max(0, width - fixedWidth), height);
  const QRect top(0, 0, width, fixedHeight);
  const QRect body(0, fixedHeight, width, std::max(0, bodyBottom - fixedHeight));
  const QRect bottom(0, totalTop, width, std::max(0, height - totalTop));
  // Each pane is a pairing of a column list with a row list, clipped to its own area. The clip
  // keeps a half-scrolled column from running over the fixed ones, and a body row from running
  // over the total rows.
  const TBand bands[] = {
      {body & right, scrollCols, bodyRows},    {body & left, fixedCols, bodyRows},
      {top & right, scrollCols, fixedRows},    {top & left, fixedCols, fixedRows},
      {bottom & right, scrollCols, totalRows}, {bottom & left, fixedCols, totalRows},
  };
  for (const TBand& band : bands) {
    if (!band.clip.isEmpty()) PaintBand(p, band);
  }
  // The fill handle at the corner of the selection.
  const QRect handle = FillHandleRect();
  if (!handle.isEmpty()) {
    // The clip keeps the handle from spilling onto the fixed or total rows.
    painter.setClipRect(body);
    painter.fillRect(handle, DefaultColor(QPalette::Highlight).darker(130));
    painter.setClipping(false);
  }
}

// Returns the next row up or down within the same zone, or -1 at the zone's edge. Body rows step
// through the list of shown rows, so hidden ones are skipped; in other zones the row number itself
// moves.
std::int32_t TMirokViewGrid::NeighbourRow(std::int32_t row, int step) const {
  if (IsBodyRow(row)) {
    const std::int32_t index = BodyIndexOf(row) + step;
    if (index < 0 || index >= BodyRowCount()) return -1;
    return BodyRowAt(index);
  }
  const std::int32_t next = row + step;
  if (row < FixedRows()) return next >= 0 && next < FixedRows() ? next : -1;
  return next >= FirstTotalRow() && next < RowCount() ? next : -1;
}

void TMirokViewGrid::PaintBand(TPainting& p, const TBand& band) {
  p.painter.setClipRect(band.clip);
  // The first column tells which side the pane is on. Merging is then followed only inside that
  // side, so an area never crosses from the fixed columns into the scrolling ones.
  const bool fixedBand = !band.cols.empty() && band.cols.front().first < FixedCols();
  const std::int32_t bandFirstCol = fixedBand ? 0 : FixedCols();
  const std::int32_t bandLastCol = fixedBand ? FixedCols() - 1 : ColCount() - 1;
  auto mergeIdAt = [&](std::int32_t col, std::int32_t row) {
    TCellAttrInfo info;
    // Asks for the merge id alone, as a scan may run this on many neighbours.
    Source()->QueryCellAttribute(col, row, ca::kMergeId, info);
    return info.MergeId;
  };
  for (const auto& [row, y] : band.rows) {
    for (const auto& [col, x] : band.cols) {
      TCellAttrInfo info;
      Source()->QueryCellAttribute(col, row, ca::kAll, info);
      // An id of 0 means the cell is not merged.
      if (info.MergeId == 0) {
        ++FPaintQueries;
        PaintCell(p, col, row, QRect(x, y, ColWidth(col), RowHeight(row)), info,
                  Source()->QueryCellValue(col, row));
        continue;
      }
      // The merged area: follow equal ids left, right, up and down within this pane.
      const std::int32_t id = info.MergeId;
      // The scan goes sideways along this row and up and down along this column only, so it takes
      // the merged cells to form a rectangle.
      std::int32_t left = col, right = col, topRow = row, bottomRow = row;
      for (int n = 0; n < kMergeScanLimit && left > bandFirstCol && mergeIdAt(left - 1, row) == id;
           ++n) {
        --left;
      }
      for (int n = 0; n < kMergeScanLimit && right < bandLastCol && mergeIdAt(right + 1, row) == id;
           ++n) {
        ++right;
      }
      for (int n = 0; n < kMergeScanLimit; ++n) {
        const std::int32_t up = NeighbourRow(topRow, -1);
        if (up < 0 || mergeIdAt(col, up) != id) break;
        topRow = up;
      }
      for (int n = 0; n < kMergeScanLimit; ++n) {
        const std::int32_t down = NeighbourRow(bottomRow, 1);
        if (down < 0 || mergeIdAt(col, down) != id) break;
        bottomRow = down;
      }
      // Cells of the same area lead to the same top-left cell, and a second insert fails.
      if (!p.merged.insert({left, topRow}).second) continue;
      const int areaTop = RowY(topRow);
      const int areaBottom = RowY(bottomRow) + RowHeight(bottomRow);
      const int areaLeft = ColX(left);
      const int areaRight = ColX(right) + ColWidth(right);
      TCellAttrInfo areaInfo;
      // Attributes and text come from the area's top-left cell, whichever of its cells the scan
      // met first, even when that one is scrolled out.
      if (left != col || topRow != row) {
        Source()->QueryCellAttribute(left, topRow, ca::kAll, areaInfo);
      } else {
        areaInfo = info;
      }
      ++FPaintQueries;
      const QRect area(areaLeft, areaTop, areaRight - areaLeft, areaBottom - areaTop);
      // The visible part is passed along so that the text can be placed where it shows.
      PaintCell(p, left, topRow, area, areaInfo, Source()->QueryCellValue(left, topRow),
                area & band.clip);
    }
  }
  p.painter.setClipping(false);
}

// The area that a click on the expand sign must hit; empty when the cell has no sign or is not
// shown. It follows the indent used in PaintCellContent, so the two must change together. At level
// 1 in a cell starting at 100 its left edge is 100 + 2 + 16 + 3 = 121.
QRect TMirokViewGrid::ExpanderRect(std::int32_t col, std::int32_t row) const {
  if (!ShowTree() || !IsBodyRow(row) || !IsShowTreeLineCol(col) || !RowHasChildren(row)) return {};
  const QRect cell = CellRect(col, row);
  if (cell.isEmpty()) return {};
  const int left =
      cell.left() + 2 + RowLevel(row) * kTreeIndent + (kTreeIndent - kExpanderSize) / 2;
  return QRect(left, cell.center().y() - kExpanderSize / 2, kExpanderSize, kExpanderSize);
}

void TMirokViewGrid::PaintCell(TPainting& p, std::int32_t col, std::int32_t row, const QRect& rect,
                               const TCellAttrInfo& info, const std::string& text,
                               const QRect& shown) {
  QRect inner = rect;
  if (FBeforeDraw) {
    // Saving and restoring around the hook keeps its pen, font and clip from leaking into later
    // cells.
    p.painter.save();
    FBeforeDraw(p.painter, col, row, inner);
    p.painter.restore();
  }
  // A hook that leaves an empty rectangle has taken over the cell, and the standard content is
  // skipped.
  if (!inner.isEmpty()) {
    // When the hook has shrunk the cell, the visible part is cut down with it, or the text would
    // be laid out over the hook's own drawing.
    const QRect innerShown = inner == rect || shown.isEmpty() ? shown : (shown & inner);
    PaintCellContent(p, col, row, inner, info, text, innerShown);
  }
  // The second hook gets the full cell, also when the first one took the content over.
  if (FAfterDraw) {
    p.painter.save();
    FAfterDraw(p.painter, col, row, rect);
    p.painter.restore();
  }
}

// Draws one cell in layers: background, tree lines, button, image, check box or text, then lines
// and the frame of the current cell. The early layers narrow inner, and later ones use what is
// left, so their order decides where the text goes.
void TMirokViewGrid::PaintCellContent(TPainting& p, std::int32_t col, std::int32_t row,
                                      const QRect& rect, const TCellAttrInfo& info,
                                      const std::string& text, const QRect& shown) {
  QPainter& painter = p.painter;
  const QPalette& pal = palette();
  // The last FixedEditRows of the fixed rows are filter rows. With 2 fixed rows and 1 of them
  // editable, row 0 is a title and row 1 a filter.
  const bool titleRow = row < FixedRows() - FixedEditRows();
  const bool filterRow = row < FixedRows() && !titleRow;
  const bool headerCol = col < FixedCols() - FixedEditCols();
  const bool header = titleRow || (headerCol && !filterRow) || info.Layout == 1;
  const bool totalRow = row >= FirstTotalRow();

  QColor back = FGridColor != kClDefault ? ColorOf(FGridColor) : DefaultColor(QPalette::Base);
  // The cell's own colour comes before those of headers and total rows, and the grid colour fills
  // in when none of these applies.
  if (info.BackColor != kClDefault) {
    back = ColorOf(info.BackColor);
  } else if (header) {
    back = DefaultColor(QPalette::Button);
  } else if (totalRow) {
    back = QColor(255, 250, 225);
  }
  QColor textColor =
      info.FontColor != kClDefault ? ColorOf(info.FontColor) : DefaultColor(QPalette::Text);
  // Whole columns take in their data rows only.
  const bool selected = !header && row >= FixedRows() && Selections().Contains(col, row);
  if (selected) {
    const QColor selection = DefaultColor(QPalette::Highlight);
    if (HasOption(go::kBlendColor)) {
      // A quarter of the selection colour keeps the cell's own colour and text readable.
      back =
          QColor((3 * back.red() + selection.red()) / 4, (3 * back.green() + selection.green()) / 4,
                 (3 * back.blue() + selection.blue()) / 4);
    } else {
      back = selection;
      textColor = DefaultColor(QPalette::HighlightedText);
    }
  }
  painter.fillRect(rect, back);

  // A merged area partly scrolled out keeps its text in the part that shows.
  const QRect textArea = shown.isEmpty() ? rect : shown;
  QRect inner = TextRect(textArea, info);

  // Tree lines and the expand sign.
  if (ShowTree() && IsBodyRow(row) && IsShowTreeLineCol(col)) {
    const int level = RowLevel(row);
    const int centreX = rect.left() + 2 + level * kTreeIndent + kTreeIndent / 2;
    const int centreY = rect.center().y();
    painter.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    if (level > 0 || RowHasBrother(row)) {
      // The vertical line runs through to the next row when a sibling follows, and otherwise ends
      // at the middle, closing the branch.
      painter.drawLine(centreX, rect.top(), centreX, RowHasBrother(row) ? rect.bottom() : centreY);
    }
    painter.drawLine(centreX, centreY, centreX + kTreeIndent / 2, centreY);
    if (RowHasChildren(row)) {
      const QRect box(centreX - kExpanderSize / 2, centreY - kExpanderSize / 2, kExpanderSize,
                      kExpanderSize);
      painter.fillRect(box, DefaultColor(QPalette::Base));
      painter.setPen(QPen(QColor(100, 100, 100)));
      painter.drawRect(box.adjusted(0, 0, -1, -1));
      painter.drawLine(box.left() + 2, centreY, box.right() - 2, centreY);
      // The horizontal stroke alone is a minus; the vertical one turns it into a plus for a
      // collapsed row.
      if (!RowExpanded(row)) painter.drawLine(centreX, box.top() + 2, centreX, box.bottom() - 2);
    }
    // Text starts one indent step past the row's own level, whether or not it has a sign, so
    // siblings line up. At level 1 that is 2 + 32 + 2 = 36 pixels from the cell's left edge.
    inner.setLeft(rect.left() + 2 + (level + 1) * kTreeIndent + 2);
  }

  // Filter-row controls show their button, as does the current cell's.
  const bool current = Current() == TGridCoord{col, row};
  TEditStyle editStyle = TEditStyle::esSimple;
  // The style is asked only where a control can show; other cells count as simple.
  if ((filterRow || current) && !header) editStyle = Source()->QueryEditStyle(col, row);
  const bool editingHere = current && EditorMode();
  // An open editor brings its own button, so none is drawn beneath it.
  if (!editingHere &&
      (editStyle == TEditStyle::esPickList || editStyle == TEditStyle::esEllipsis)) {
    const int w = std::min(rect.height(), 18);
    const QRect button(rect.right() - w + 1, rect.top() + 1, w - 1, rect.height() - 2);
    QStyleOptionButton opt;
    opt.rect = button;
    opt.palette = pal;
    opt.state = QStyle::State_Enabled | QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &painter, this);
    if (editStyle == TEditStyle::esPickList) {
      QStyleOption arrow;
      arrow.rect = button.adjusted(4, 4, -4, -4);
      arrow.palette = pal;
      style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
    } else {
      painter.setPen(pal.color(QPalette::ButtonText));
      painter.drawText(button, Qt::AlignCenter, QStringLiteral("…"));
    }
    // The text ends before the button instead of running under it.
    inner.setRight(button.left() - 2);
  } else if (!editingHere && editStyle == TEditStyle::esButton && filterRow) {
    QStyleOptionButton opt;
    opt.rect = rect.adjusted(1, 1, -1, -1);
    opt.palette = pal;
    opt.state = QStyle::State_Enabled | QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &opt, &painter, this);
  }

  // Images: a glyph before the text, or an image in place of the text.
  const bool hasImage = info.ImageIndex >= 0 && info.ImageIndex < FImages.size();
  bool showText = info.CellKind != kCellImage;
  if (hasImage) {
    const QPixmap& pixmap = FImages[info.ImageIndex];
    if (info.ImageKind == 2 || info.CellKind == kCellImage) {
      // An image larger than the cell is reduced to the room there is; a smaller one keeps its
      // size and is centred.
      const QRect target = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter,
                                               pixmap.size().boundedTo(inner.size()), inner);
      painter.drawPixmap(target, pixmap);
      showText = false;
    } else {
      const QRect target(inner.left(), inner.center().y() - pixmap.height() / 2, pixmap.width(),
                         pixmap.height());
      painter.drawPixmap(target, pixmap);
      // The text moves to the right of the glyph.
      inner.setLeft(target.right() + 3);
    }
  }

  if (info.CellKind == kCellCheckBox) {
    QStyleOptionButton opt;
    const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    opt.rect = QRect(inner.center().x() - size / 2, inner.center().y() - size / 2, size, size);
    opt.palette = pal;
    opt.state = QStyle::State_Enabled | (IsTrueText(text) ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &painter, this);
    showText = false;
  }

  if (showText && !text.empty()) {
    QFont font = this->font();
    // The cell adds to the grid's font: a style bit turns a style on, but a missing bit does not
    // turn off one that the grid font has.
    if (!info.FontName.empty()) font.setFamily(ToQ(info.FontName));
    if (info.FontSize > 0) font.setPointSize(info.FontSize);
    if ((info.FontStyle & kFsBold) != 0) font.setBold(true);
    if ((info.FontStyle & kFsItalic) != 0) font.setItalic(true);
    if ((info.FontStyle & kFsUnderline) != 0) font.setUnderline(true);
    if ((info.FontStyle & kFsStrikeOut) != 0) font.setStrikeOut(true);
    painter.setFont(font);
    painter.setPen(textColor);
    int flags = 0;
    switch (info.HorzAlign) {
      case 1:
        flags |= Qt::AlignLeft;
        break;
      case 2:
        flags |= Qt::AlignRight;
        break;
      case 3:
        flags |= Qt::AlignHCenter;
        break;
      default:
        // Without an alignment of its own, a header is centred, a number goes right and other text
        // goes left.
        flags |= header ? Qt::AlignHCenter
                        : (info.CellKind == kCellNumber ? Qt::AlignRight : Qt::AlignLeft);
    }
    switch (info.VertAlign) {
      case 1:
        flags |= Qt::AlignTop;
        break;
      case 2:
        flags |= Qt::AlignBottom;
        break;
      default:
        flags |= Qt::AlignVCenter;
    }
    QString shown;
    if (info.Layout2 == 10 && FFitCellText) {
      TQtTextMeasurer measurer(font);
      // QRect's right and bottom are the last pixels inside, while the hook gets the edges just
      // past them, hence the + 1.
      const std::string fitted = FFitCellText(
          text, measurer, {inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1});
      shown = ToQ(fitted).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
      // Wrapped text starts at the top, whatever vertical alignment was chosen above.
      flags = (flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
    } else {
      // Single-line text is cut to the width beforehand, so drawText has nothing left to wrap.
      flags |= Qt::TextSingleLine;
      shown = FitCellLine(ToQ(text), painter.fontMetrics(), inner.width());
      // In a row too low for a line within the grid's margin, the cell's own margins hold.
      if (FCellVMargin > 0 && inner.height() < painter.fontMetrics().height()) {
        inner.setTop(std::min(inner.top(), textArea.top() + info.TopMargin));
        inner.setBottom(std::max(inner.bottom(), textArea.bottom() - info.BottomMargin));
      }
    }
    painter.drawText(inner, flags, shown);
  }

  // Grid lines, the cell's own bound lines and diagonals.
  if (FLineWidth > 0) {
    const QColor line = FLineColor != kClDefault ? ColorOf(FLineColor)
                        : header                 ? QColor(160, 160, 160)
                                                 : QColor(212, 212, 212);
    if (HasOption(go::kVertLine)) {
      // Lines lie inside the cell at its right and bottom edge: with the last pixel at 99 and a
      // width of 2, they cover 98 and 99.
      painter.fillRect(rect.right() - FLineWidth + 1, rect.top(), FLineWidth, rect.height(), line);
    }
    if (HasOption(go::kHorzLine)) {
      painter.fillRect(rect.left(), rect.bottom() - FLineWidth + 1, rect.width(), FLineWidth, line);
    }
  }
  const QColor bound = FBoundColor != kClDefault ? ColorOf(FBoundColor) : QColor(Qt::black);
  if (info.RightLine > 0) {
    // Bound lines are drawn after the grid lines and so cover them.
    painter.fillRect(rect.right() - info.RightLine + 1, rect.top(), info.RightLine, rect.height(),
                     bound);
  }
  if (info.BottomLine > 0) {
    painter.fillRect(rect.left(), rect.bottom() - info.BottomLine + 1, rect.width(),
                     info.BottomLine, bound);
  }
  if (info.Diagonal > 0) {
    painter.setPen(QPen(bound, info.Diagonal));
    painter.drawLine(rect.topLeft(), rect.bottomRight());
  }
  if (info.AntiDiagonal > 0) {
    painter.setPen(QPen(bound, info.AntiDiagonal));
    painter.drawLine(rect.bottomLeft(), rect.topRight());
  }
  if (current && !header) {
    painter.setPen(QPen(DefaultColor(QPalette::Highlight), 2));
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
  }
}

// The block a fill starts from: the latest selection if it is a range, otherwise the current cell.
TGridRect TMirokViewGrid::FillSource() const {
  auto& selections = const_cast<TMirokViewGrid*>(this)->Selections();
  if (selections.Count() > 0 && selections.Last().Kind == TSelectionKind::skRange) {
    return selections.Last().Rect;
  }
  return {Col(), Row(), Col(), Row()};
}

QRect TMirokViewGrid::FillHandleRect() const {
  if (!HasOption(go::kRangeFilling)) return {};
  // The open editor would cover the corner where the handle sits.
  if (RowCount() == 0 || ColCount() == 0 || EditorMode()) return {};
  // Whole rows or columns are no block to fill from.
  auto& selections = const_cast<TMirokViewGrid*>(this)->Selections();
  if (selections.Count() > 0 && selections.Last().Kind != TSelectionKind::skRange) return {};
  const TGridRect source = FillSource();
  if (!IsBodyRow(source.Bottom)) return {};
  const QRect corner = CellRect(source.Right, source.Bottom);
  if (corner.isEmpty()) return {};
  // The handle is centred on the block's lower right corner, so it reaches a few pixels into the
  // neighbouring cells.
  return QRect(corner.right() - kFillHandle / 2, corner.bottom() - kFillHandle / 2, kFillHandle,
               kFillHandle);
}

void TMirokViewGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // Colours taken from the palette follow a new one at once.
  if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) &&
      HasOption(go::kAutoThemeAdapt))
    viewport()->update();
}

// ----- mouse and keys

void TMirokViewGrid::mousePressEvent(QMouseEvent* event) {
  setFocus();
  const QPoint pos = event->position().toPoint();
  if (event->button() == Qt::RightButton) return RightPress(event);
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  // The handle is tried first because it overlaps cells that would otherwise take the press. Two
  // more pixels on each side make it easier to hit.
  if (FillHandleRect().adjusted(-2, -2, 2, 2).contains(pos)) {
    FDrag = TDrag::Fill;
    FDragCell = {-1, -1};
    return;
  }
  // Edges of columns in the fixed rows and of rows in the fixed columns resize.
  if (pos.y() < FixedHeight() && HasOption(go::kColSizing)) {
    for (std::int32_t c = 0; c < ColCount(); ++c) {
      // Columns scrolled out to the left are skipped, since ColX places their edges over or before
      // the fixed columns.
      if (c >= FixedCols() && c < LeftCol()) continue;
      const int edge = ColX(c) + ColWidth(c);
      if (std::abs(pos.x() - edge) <= kResizeMargin) {
        FDrag = TDrag::ColSize;
        // Start and origin are kept for the release, which adds the distance moved to the old
        // width: 80 grabbed at 200 and released at 230 gives 110.
        FDragIndex = c;
        FDragStart = pos.x();
        FDragOrigin = ColWidth(c);
        return;
      }
      if (edge > viewport()->width()) break;
    }
  }
  const TGridCoord cell = MouseCoord(pos.x(), pos.y());
  // The owner sees the press before the grid selects or edits, and returning true ends it here.
  // Presses on the fill handle or a column edge do not get this far.
  if (Source() != nullptr &&
      Source()->MouseDown(ButtonOf(event->button()), ShiftOf(event->modifiers()), pos.x(), pos.y(),
                          cell.X, cell.Y)) {
    return;
  }
  if (pos.x() < FixedWidth() && cell.Y >= 0 && HasOption(go::kRowSizing)) {
    const QRect rect = CellRect(0, cell.Y);
    if (std::abs(pos.y() - rect.bottom()) <= kResizeMargin) {
      FDrag = TDrag::RowSize;
      FDragIndex = cell.Y;
      FDragStart = pos.y();
      FDragOrigin = RowHeight(cell.Y);
      return;
    }
  }
  if (cell.X < 0) return;
  // The sign is tested before selection, so opening a branch does not move the current cell.
  if (ExpanderRect(cell.X, cell.Y).adjusted(-2, -2, 2, 2).contains(pos)) {
    SetRowExpanded(cell.Y, !RowExpanded(cell.Y));
    return;
  }
  // Title cells and header columns never become current; they select whole rows and columns.
  if (IsFixedCell(cell.X, cell.Y)) {
    PressFixedCell(cell, event->modifiers());
    return;
  }
  // This must be read before MoveAndSelect, which makes the pressed cell current. The editor opens
  // only on a click on the cell that was current already.
  const bool wasCurrent = Current() == cell;
  const auto shift = static_cast<TShiftState>(ShiftOf(event->modifiers()) & ~kSsAlt);
  if (!MoveAndSelect(cell.X, cell.Y, TMoveReason::mrMouse, shift)) return;
  // Only presses below the fixed rows start a drag selection, so a filter cell does not.
  if (cell.Y >= FixedRows()) FDrag = TDrag::Select;
  if (wasCurrent && CanEditCell(cell.X, cell.Y)) ShowEditor();
}

bool TMirokViewGrid::PressFixedCell(const TGridCoord& cell, Qt::KeyboardModifiers modifiers) {
  const auto shift = static_cast<TShiftState>(ShiftOf(modifiers) & ~kSsAlt);
  if (cell.X < FixedCols() - FixedEditCols()) {
    // The top-left corner selects every cell; a row's fixed cell its row, and a drag down the
    // fixed column stretches the rows.
    if (cell.Y < FixedRows()) return SelectWhole(TSelectionKind::skFull, cell.X, cell.Y, shift);
    if (!SelectWhole(TSelectionKind::skRow, cell.X, cell.Y, shift)) return false;
    FDrag = TDrag::Select;
    return true;
  }
  // A title cell selects its column when the button goes up on it again: the press may start
  // dragging a scrolling column onto another's place.
  FDrag = HasOption(go::kColMoving) && cell.X >= FixedCols() ? TDrag::ColMove : TDrag::Title;
  // mouseReleaseEvent compares these with the release point to tell a click from a move.
  FDragIndex = cell.X;
  FDragCell = cell;
  return false;
}

void TMirokViewGrid::MoveColumn(std::int32_t from, std::int32_t to) {
  const int width = ColWidth(from);
  const int step = from < to ? 1 : -1;
  // Widths between the two places shift by one and the moved one lands at the end: moving column 1
  // to 3 turns widths 50, 60, 70 into 60, 70, 50. The old width is saved first because the loop
  // overwrites it.
  for (std::int32_t c = from; c != to; c += step) SetColWidth(c, ColWidth(c + step));
  SetColWidth(to, width);
  // The grid rearranges widths only; the source is told so that it can move the columns
  // themselves.
  if (Source() != nullptr) Source()->ColMoved(from, to);
  viewport()->update();
}

void TMirokViewGrid::RightPress(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const TGridCoord cell = MouseCoord(pos.x(), pos.y());
  if (Source() != nullptr && Source()->MouseDown(TMouseButton::mbRight, ShiftOf(event->modifiers()),
                                                 pos.x(), pos.y(), cell.X, cell.Y)) {
    return;
  }
  // The popup menu that follows works on the selection: a body cell outside it is selected
  // first, as a left click would; inside it the selection stays whole for the menu.
  if (cell.X < FixedCols() - FixedEditCols() || !IsBodyRow(cell.Y)) return;
  if (Selections().Contains(cell.X, cell.Y)) return;
  MoveAndSelect(cell.X, cell.Y, TMoveReason::mrMouse, 0);
}

void TMirokViewGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const TGridCoord cell = MouseCoord(pos.x(), pos.y());
  switch (FDrag) {
    case TDrag::Select:
      // The selection grows only over body rows; elsewhere the last extent stays.
      if (cell.X >= 0 && IsBodyRow(cell.Y)) ExtendSelection(cell.X, cell.Y);
      break;
    case TDrag::Fill:
      FDragCell = cell;
      break;
    case TDrag::None: {
      const bool onHandle = FillHandleRect().adjusted(-2, -2, 2, 2).contains(pos);
      // The cursor changes only while nothing is being dragged.
      viewport()->setCursor(onHandle ? Qt::CrossCursor : Qt::ArrowCursor);
      break;
    }
    default:
      break;
  }
}

void TMirokViewGrid::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // The drag is cleared before anything is done with it, so a handler called below finds the grid
  // idle.
  TDrag drag = std::exchange(FDrag, TDrag::None);
  if (drag == TDrag::ColMove || drag == TDrag::Title) {
    const TGridCoord target = MouseCoord(pos.x(), pos.y());
    // A move needs another scrolling column under the release point; over the fixed columns or
    // outside the cells nothing moves.
    if (drag == TDrag::ColMove && target.X >= FixedCols() && target.X != FDragIndex) {
      MoveColumn(FDragIndex, target.X);
      return;
    }
    // Released on the pressed title it was a plain click.
    if (target == FDragCell && event->button() == Qt::LeftButton) {
      SelectWhole(TSelectionKind::skCol, target.X, target.Y,
                  static_cast<TShiftState>(ShiftOf(event->modifiers()) & ~kSsAlt));
    }
    // With the drag dropped, the title click still reaches the owner's MouseUp below.
    drag = TDrag::None;
  }
  // The owner hears the release of clicks and selection drags, but not the end of a resize or a
  // fill.
  if (drag == TDrag::None || drag == TDrag::Select) {
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    if (Source() != nullptr) {
      Source()->MouseUp(ButtonOf(event->button()), ShiftOf(event->modifiers()), pos.x(), pos.y(),
                        cell.X, cell.Y);
    }
  }
  switch (drag) {
    case TDrag::ColSize:
      // Sizes are applied once, on release; moving the mouse does not change them.
      UserSetColWidth(FDragIndex, FDragOrigin + pos.x() - FDragStart);
      break;
    case TDrag::RowSize:
      UserSetRowHeight(FDragIndex, FDragOrigin + pos.y() - FDragStart);
      break;
    case TDrag::Fill: {
      const TGridCoord cell = MouseCoord(pos.x(), pos.y());
      const TGridRect source = FillSource();
      if (cell.X < 0 || !IsBodyRow(cell.Y)) break;
      TGridRect target;
      // Down is tried before right, and releasing inside, above or left of the block fills
      // nothing. A block of rows 3 to 4 and columns 1 to 2 released on row 8 fills rows 5 to 8 of
      // the same columns, if none is hidden.
      if (cell.Y > source.Bottom) {
        target = {source.Left, NeighbourRow(source.Bottom, 1), source.Right, cell.Y};
      } else if (cell.X > source.Right) {
        target = {source.Right + 1, source.Top, cell.X, source.Bottom};
      } else {
        break;
      }
      // Top is -1 when no shown row follows the block.
      if (target.Top >= 0) FillRange(source, target);
      break;
    }
    default:
      break;
  }
}

void TMirokViewGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const TGridCoord cell = MouseCoord(pos.x(), pos.y());
  // The owner may take the double click; otherwise it opens the editor on the current cell.
  if (Source() != nullptr && Source()->DblClick(cell.X, cell.Y)) return;
  if (cell.X >= 0 && Current() == cell && CanEditCell(cell.X, cell.Y)) ShowEditor();
}

void TMirokViewGrid::MoveBy(int dx, int dy, Qt::KeyboardModifiers modifiers) {
  std::int32_t col = Col();
  std::int32_t row = Row();
  // Editable fixed columns can be reached with the keys, header columns cannot.
  const std::int32_t firstCol = FixedCols() - FixedEditCols();
  if (dx != 0) col = std::clamp(col + dx, firstCol, ColCount() - 1);
  // Rows are taken one at a time so that hidden ones do not count and a page step stops at the
  // last row it can reach.
  for (int n = std::abs(dy); n > 0; --n) {
    std::int32_t next = NeighbourRow(row, dy > 0 ? 1 : -1);
    // From the body up into the filter rows, down into the total rows, and back.
    if (next < 0 && dy < 0 && IsBodyRow(row) && FixedEditRows() > 0) next = FixedRows() - 1;
    if (next < 0 && dy > 0 && IsBodyRow(row) && TotalRows() > 0) next = FirstTotalRow();
    if (next < 0 && dy > 0 && row < FixedRows() && BodyRowCount() > 0) next = BodyRowAt(0);
    if (next < 0 && dy < 0 && row >= FirstTotalRow() && BodyRowCount() > 0) {
      next = BodyRowAt(BodyRowCount() - 1);
    }
    // Title rows stop the movement. With 2 fixed rows and 1 of them editable, Up from row 1 finds
    // row 0 and stays.
    if (next < 0 || next < FixedRows() - FixedEditRows()) break;
    row = next;
  }
  // Shift stretches the last range from its anchor; other keys start a new selection.
  MoveAndSelect(col, row, TMoveReason::mrKeyboard, (modifiers & Qt::ShiftModifier) ? kSsShift : 0);
}

// Builds tab-separated text with one line per shown row, going through the selected blocks in
// turn. Without a selection it takes the current cell.
std::string TMirokViewGrid::SelectionText() {
  if (Source() == nullptr) return {};
  std::vector<TGridRect> rects;
  const TSelections& selections = Selections();
  for (int i = 0; i < selections.Count(); ++i) rects.push_back(selections.Item(i).Rect);
  if (rects.empty()) rects.push_back({Col(), Row(), Col(), Row()});
  std::string text;
  bool first = true;
  for (const TGridRect& rect : rects) {
    // Blocks are cut to the grid's real columns and rows before cells are asked for.
    const std::int32_t left = std::max(rect.Left, 0);
    const std::int32_t right = std::min(rect.Right, ColCount() - 1);
    const std::int32_t bottom = std::min(rect.Bottom, RowCount() - 1);
    for (std::int32_t row = std::max(rect.Top, 0); row <= bottom; ++row) {
      bool shown = true;
      // Only the flag is of interest here: rows hidden from the body are left out of the text.
      RowY(row, &shown);
      if (!shown) continue;
      std::string line;
      for (std::int32_t col = left; col <= right; ++col) {
        std::string cell = Source()->QueryCellValue(col, row);
        // A tab or line break inside a cell would split it in the spreadsheet it goes to.
        std::replace_if(
            cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; },
            ' ');
        line += (col > left ? "\t" : "") + cell;
      }
      // The break goes before each line but the first, so the text does not end in an empty line.
      if (!first) text += '\n';
      text += line;
      first = false;
    }
  }
  return text;
}

void TMirokViewGrid::copy() {
  if (EditorMode()) return;
  // An owner with a copy of its own (the data grids') answers Ctrl+C itself.
  std::uint16_t key = 'C';
  if (Source() != nullptr && (Source()->KeyDown(key, kSsCtrl) || key == 0)) return;
  QApplication::clipboard()->setText(ToQ(SelectionText()));
}

void TMirokViewGrid::keyPressEvent(QKeyEvent* event) {
  if (Source() != nullptr) {
    // Keys without a code skip KeyDown and are handled below.
    std::uint16_t key = VirtualKeyOf(event->key());
    // An owner that handles the key, or clears it, leaves nothing for the grid to do.
    if (key != 0 && (Source()->KeyDown(key, ShiftOf(event->modifiers())) || key == 0)) return;
  }
  if (event->matches(QKeySequence::Copy) && !EditorMode()) {
    QApplication::clipboard()->setText(ToQ(SelectionText()));
    return;
  }
  // The typed character goes to the owner before the grid acts on it.
  QString typed = event->text();
  if (Source() != nullptr && typed.size() == 1) {
    // The owner may change the character or set it to 0 to drop it. Whatever it leaves is what
    // starts the edit further down.
    char16_t ch = typed.at(0).unicode();
    Source()->KeyPress(ch);
    if (ch == 0) return;
    typed = QString(QChar(ch));
  }
  switch (event->key()) {
    case Qt::Key_Left:
      return MoveBy(-1, 0, event->modifiers());
    case Qt::Key_Right:
    case Qt::Key_Tab:
      return MoveBy(1, 0, event->modifiers());
    case Qt::Key_Up:
      return MoveBy(0, -1, event->modifiers());
    case Qt::Key_Down:
      return MoveBy(0, 1, event->modifiers());
    case Qt::Key_PageDown:
      // A page is the number of rows that fit whole at the moment.
      return MoveBy(0, BodyRowsFitting(), event->modifiers());
    case Qt::Key_PageUp:
      return MoveBy(0, -BodyRowsFitting(), event->modifiers());
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (HasOption(go::kReturnKeyAsTab)) return MoveBy(1, 0, event->modifiers());
      ShowEditor();
      return;
    case Qt::Key_F2:
      ShowEditor();
      return;
    case Qt::Key_Escape:
      // An editor left open while the focus went elsewhere is dropped from the grid too.
      if (EditorMode()) {
        CancelEditor();
        return;
      }
      break;
    case Qt::Key_Plus:
      SetRowExpanded(Row(), true);
      return;
    case Qt::Key_Minus:
      SetRowExpanded(Row(), false);
      return;
    default:
      break;
  }
  // A printable character opens the editor and replaces the cell's text instead of adding to it.
  if (!typed.isEmpty() && typed.at(0).isPrint() && ShowEditor()) {
    // The editor with an ellipsis button is a box around a line edit, so the line is looked for
    // among the children first; the plain editor is the line itself.
    if (auto* edit = FEditor->findChild<QLineEdit*>(); edit != nullptr) {
      edit->setText(typed);
      // setText does not emit textEdited, so the new text has to be reported by hand.
      EditorTextEdited(edit->text().toStdString());
    } else if (auto* line = dynamic_cast<TGridInplaceEdit*>(FEditor); line != nullptr) {
      line->setText(typed);
      EditorTextEdited(line->text().toStdString());
    } else if (auto* box = qobject_cast<QCheckBox*>(FEditor); box != nullptr && typed == " ") {
      box->toggle();
    }
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TMirokViewGrid::keyReleaseEvent(QKeyEvent* event) {
  // A held key repeats its release events; the owner gets just the real one.
  if (Source() != nullptr && !event->isAutoRepeat()) {
    std::uint16_t key = VirtualKeyOf(event->key());
    if (key != 0) Source()->KeyUp(key, ShiftOf(event->modifiers()));
  }
  QAbstractScrollArea::keyReleaseEvent(event);
}

// ----- editors

void TMirokViewGrid::CommitEditorText(const std::string& text) {
  // The text is recorded before closing. Focus returns to the grid only if the editor did close.
  EditorTextEdited(text);
  if (HideEditor()) setFocus();
}

void TMirokViewGrid::DoEditorShown() {
  const std::int32_t col = Col();
  const std::int32_t row = Row();
  FEditorStyle = Source() != nullptr ? Source()->QueryEditStyle(col, row) : TEditStyle::esSimple;
  // Shared by the plain editor and the one with a button, so that limit, text and key handling are
  // the same in both.
  auto makeLine = [this](QWidget* parent) {
    auto* edit = new TGridInplaceEdit(parent);
    edit->SetMaxGbkBytes(FEditMaxLength);
    edit->setFrame(false);
    edit->setText(ToQ(EditorText()));
    edit->selectAll();
    // textEdited reports user input only, so text set by the program does not come back as an
    // edit.
    connect(edit, &QLineEdit::textEdited, this,
            [this](const QString& text) { EditorTextEdited(text.toStdString()); });
    edit->installEventFilter(this);
    return edit;
  };
  switch (FEditorStyle) {
    case TEditStyle::esEllipsis: {
      auto* box = new QWidget(viewport());
      auto* layout = new QHBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      auto* edit = makeLine(box);
      auto* button = new QToolButton(box);
      button->setText(QStringLiteral("…"));
      layout->addWidget(edit, 1);
      layout->addWidget(button);
      // The cell is captured when the editor opens, so the click reports that cell even if the
      // current one has changed since.
      connect(button, &QToolButton::clicked, this, [this, col, row] {
        if (Source() != nullptr) Source()->EditButtonClick(col, row);
      });
      // Esc and Enter act the same whether the text or the button has the focus.
      button->installEventFilter(this);
      // Focus given to the box goes on to the text.
      box->setFocusProxy(edit);
      FEditor = box;
      break;
    }
    case TEditStyle::esButton: {
      auto* button = new QPushButton(ToQ(EditorText()), viewport());
      connect(button, &QPushButton::clicked, this, [this, col, row] {
        if (Source() != nullptr) Source()->EditButtonClick(col, row);
        // The click handler may already have closed the editor, so the mode is checked again.
        if (EditorMode() && HideEditor()) setFocus();
      });
      FEditor = button;
      break;
    }
    case TEditStyle::esPickList: {
      auto* combo = new QComboBox(viewport());
      std::vector<std::string> items;
      std::int32_t dropDownRows = 0;
      if (Source() != nullptr) Source()->GetDropDownList(col, row, items, dropDownRows);
      for (const auto& item : items) combo->addItem(ToQ(item));
      if (dropDownRows > 0) combo->setMaxVisibleItems(dropDownRows);
      // Text that is not in the list gives index -1, which leaves the box without a choice.
      combo->setCurrentIndex(combo->findText(ToQ(EditorText())));
      // activated comes from the user's choice only, so setting the index above does not commit
      // anything.
      connect(combo, &QComboBox::activated, this, [this, combo, col, row](int index) {
        const std::string item = combo->itemText(index).toStdString();
        if (Source() != nullptr) Source()->DropDownListSelected(col, row, item);
        CommitEditorText(item);
      });
      combo->installEventFilter(this);
      FEditor = combo;
      break;
    }
    case TEditStyle::esCheckBox: {
      auto* check = new QCheckBox(viewport());
      // The state is set before the connection is made; otherwise opening a ticked cell would
      // commit and close at once.
      check->setChecked(IsTrueText(EditorText()));
      check->setAutoFillBackground(true);
      connect(check, &QCheckBox::toggled, this,
              [this](bool on) { CommitEditorText(on ? "T" : "F"); });
      check->installEventFilter(this);
      FEditor = check;
      break;
    }
    default:
      FEditor = makeLine(viewport());
      break;
  }
  // Scrolling comes before placing, because the cell's rectangle depends on the scroll position.
  DoMakeCurrentVisible();
  PlaceEditor();
  FEditor->show();
  FEditor->setFocus();
}

void TMirokViewGrid::DoEditorTextSet() {
  if (FEditor == nullptr) return;
  const QString text = ToQ(EditorText());
  // Tries the kinds of editor in turn, with the line inside a box first. Setting text this way
  // emits no textEdited, so it does not loop back into EditorTextEdited.
  if (auto* edit = FEditor->findChild<QLineEdit*>(); edit != nullptr) {
    edit->setText(text);
  } else if (auto* line = qobject_cast<QLineEdit*>(FEditor); line != nullptr) {
    line->setText(text);
  } else if (auto* button = qobject_cast<QPushButton*>(FEditor); button != nullptr) {
    button->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(FEditor); combo != nullptr) {
    combo->setCurrentIndex(combo->findText(text));
  }
}

void TMirokViewGrid::DoEditorHidden() {
  if (FEditor == nullptr) return;
  // FEditor is cleared before hiding, as hiding moves the focus and eventFilter would otherwise
  // treat that as the user leaving the editor.
  QWidget* editor = std::exchange(FEditor, nullptr);
  editor->hide();
  // This can run inside a signal of the editor itself, such as the list's activated, so deletion
  // waits for the event loop.
  editor->deleteLater();
  viewport()->update();
}

void TMirokViewGrid::PlaceEditor() {
  if (FEditor == nullptr) return;
  const QRect rect = CellRect(Col(), Row());
  if (rect.isEmpty()) {
    // A cell scrolled out of view hides its editor without closing it; the text survives and the
    // editor returns with the cell.
    FEditor->hide();
    return;
  }
  // One pixel on each side leaves the cell's edge visible around the editor.
  FEditor->setGeometry(rect.adjusted(1, 1, -1, -1));
  if (!FEditor->isVisible()) FEditor->show();
}

// Returns the text that fits a single line of this width: unchanged if it fits, marks for a
// number, and otherwise cut with an ellipsis at the right.
QString TMirokViewGrid::FitCellLine(const QString& text, const QFontMetrics& metrics, int width) {
  width = std::max(0, width);
  if (metrics.horizontalAdvance(text) <= width) return text;
  double number = 0;
  // A number cut short reads as another number: it shows as "#" until its column is wide
  // enough, its full text in the cell's tool tip.
  if (base::TryStrToFloat(base::Trim(orva::FromQ(text)), number)) {
    const int mark = std::max(1, metrics.horizontalAdvance(QLatin1Char('#')));
    // A width of 50 with marks 8 wide gives 6 of them; there is at least one, even in a cell
    // without room.
    return QString(std::max(1, width / mark), QLatin1Char('#'));
  }
  return metrics.elidedText(text, Qt::ElideRight, width);
}

bool TMirokViewGrid::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // A cell too narrow for its text shows the whole text over it.
    auto* help = static_cast<QHelpEvent*>(event);
    const TGridCoord cell = MouseCoord(help->pos().x(), help->pos().y());
    QString full;
    if (cell.X >= 0 && cell.Y >= 0 && Source() != nullptr) {
      full = ToQ(Source()->QueryCellValue(cell.X, cell.Y));
      const QRect rect = CellRect(cell.X, cell.Y);
      // The 4 allows for the cell's margins: text 97 wide in a cell of 100 still gets a tip. Text
      // with line breaks gets none.
      if (fontMetrics().horizontalAdvance(full) + 4 <= rect.width() || full.contains('\n'))
        full.clear();
    }
    if (full.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), full, viewport(), CellRect(cell.X, cell.Y));
    return true;
  }
  return QAbstractScrollArea::viewportEvent(event);
}

// Watches the editor's widgets, so that keys which end or leave an edit act on the grid before the
// editor uses them, and a loss of focus is noticed.
bool TMirokViewGrid::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && FEditor != nullptr) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // An editor that HideEditor does not close keeps the focus. Enter is consumed in either
        // case, so it does not reach the editor.
        if (qobject_cast<QComboBox*>(FEditor) == nullptr && HideEditor()) {
          setFocus();
          if (HasOption(go::kReturnKeyAsTab)) MoveBy(1, 0, key->modifiers());
        }
        return true;
      case Qt::Key_Escape:
        CancelEditor();
        setFocus();
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        // A list keeps the arrow keys for moving through its items.
        if (qobject_cast<QComboBox*>(FEditor) != nullptr) break;
        MoveBy(0, key->key() == Qt::Key_Up ? -1 : 1, key->modifiers());
        return true;
      default:
        break;
    }
  }
  // Focus leaving for a widget outside the grid (not the editor's own popup).
  if (event->type() == QEvent::FocusOut && FEditor != nullptr &&
      static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
    const QWidget* next = QApplication::focusWidget();
    // Editors are descendants of the grid, so moving from the text to its button does not count as
    // leaving. A null widget means that nothing in the application has the focus now.
    if (next == nullptr || (next != this && !isAncestorOf(next))) EditorFocusLeft();
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace grids
