/*
 * Lays picture widgets out in equal cells and keeps at most one cell marked as selected. AddImage
 * puts a picture into a panel of its own and watches its mouse events through eventFilter; a press
 * goes on to Select, which repaints the old and the new panel and reports the change. FCells,
 * FImages and FImageSizes run in parallel, so one index serves all three and they must grow and
 * empty together. LayoutCells places the cells again after an added picture, a changed count or
 * spacing, and a resized viewport.
 */
#include "edit/gui/picture_grid.h"

#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <algorithm>

namespace orva {

TORVACtrlGrid::TORVACtrlGrid(QWidget* owner, bool ownsImages)
    : QScrollArea(owner), FOwnsImages(ownsImages) {
  setObjectName("CtrlGrid");
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // LayoutCells sizes the content itself; a resizable widget would be fitted to the viewport
  // instead.
  setWidgetResizable(false);
  auto* content = new QWidget();
  content->setObjectName("CtrlGridContent");
  setWidget(content);
}

TORVACtrlGrid::~TORVACtrlGrid() {
  // The host may be going too: the last clear tells it nothing.
  OnIconChanged = nullptr;
  OnIconClick = nullptr;
  OnIconDblClick = nullptr;
  Clear();
}

void TORVACtrlGrid::PaintPanel(int index, const QColor& color) {
  if (index < 0 || index >= GetCount()) return;
  QFrame* panel = FCells[static_cast<std::size_t>(index)];
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, color);
  panel->setPalette(palette);
  panel->update();
}

void TORVACtrlGrid::AddImage(QWidget* image) {
  auto* panel = new QFrame(widget());
  panel->setObjectName("CtrlGridCell");
  // Its own colour, not the grid's background: the mark of the selected cell.
  panel->setAutoFillBackground(true);
  image->setParent(panel);
  image->installEventFilter(this);
  image->show();
  panel->show();
  FCells.push_back(panel);
  FImages.push_back(image);
  FImageSizes.push_back(image->size());
  PaintPanel(GetCount() - 1, palette().color(QPalette::Button));
  // Cell 0 is selected whenever nothing is, even if the picture just added is a later one.
  if (FSelected < 0) Select(0);
  LayoutCells();
}

void TORVACtrlGrid::Clear() {
  // Runs while the cells still exist, so the old mark can be repainted and a handler told of -1
  // can still read the cells.
  Select(-1);
  for (int i = GetCount() - 1; i >= 0; --i) {
    QWidget* image = FImages[static_cast<std::size_t>(i)];
    if (FOwnsImages) {
      delete image;
    } else {
      // The picture must leave its panel first: as a child it would be deleted together with it.
      image->removeEventFilter(this);
      image->hide();
      image->setParent(nullptr);
    }
    delete FCells[static_cast<std::size_t>(i)];
  }
  FCells.clear();
  FImages.clear();
  FImageSizes.clear();
  if (widget() != nullptr) widget()->resize(viewport()->width(), 0);
}

QWidget* TORVACtrlGrid::GetCellControl(int index) const {
  return index >= 0 && index < GetCount() ? FImages[static_cast<std::size_t>(index)] : nullptr;
}

QFrame* TORVACtrlGrid::CellPanel(int index) const {
  return index >= 0 && index < GetCount() ? FCells[static_cast<std::size_t>(index)] : nullptr;
}

int TORVACtrlGrid::IndexOfImage(const QWidget* image) const {
  const auto it = std::find(FImages.begin(), FImages.end(), image);
  return it == FImages.end() ? -1 : static_cast<int>(it - FImages.begin());
}

void TORVACtrlGrid::Select(int index) {
  if (index < -1 || index >= GetCount() || index == FSelected) return;
  PaintPanel(FSelected, palette().color(QPalette::Button));
  PaintPanel(index, FFocusedColor);
  // Set before the report, so that a handler asking Selected gets the new index.
  FSelected = index;
  if (OnIconChanged) OnIconChanged(this, FSelected);
}

void TORVACtrlGrid::SetRowCount(std::uint16_t value) {
  if (value == FRowCount) return;
  FRowCount = std::max<std::uint16_t>(1, value);
  LayoutCells();
}

void TORVACtrlGrid::SetColCount(std::uint16_t value) {
  if (value == FColCount) return;
  // A count of 0 becomes 1, as the cell positions are found by dividing by it.
  FColCount = std::max<std::uint16_t>(1, value);
  LayoutCells();
}

void TORVACtrlGrid::SetSpace(std::uint16_t value) {
  if (value == FSpace) return;
  FSpace = value;
  LayoutCells();
}

void TORVACtrlGrid::SetMargin(std::uint16_t value) {
  if (value == FMargin) return;
  FMargin = value;
  LayoutCells();
}

void TORVACtrlGrid::SetFocusedColor(const QColor& value) {
  FFocusedColor = value;
  PaintPanel(FSelected, FFocusedColor);
}

// Works like a press on the picture: the click is reported even when the cell is already selected.
// With three columns, row 1 and column 2 give index 2 + 1 * 3 = 5.
void TORVACtrlGrid::SelectCell(int row, int col) {
  if (row < 0 || col < 0 || col >= FColCount) return;
  const int index = col + row * FColCount;
  if (index >= GetCount()) return;
  Select(index);
  if (OnIconClick) OnIconClick(this, index);
}

// Index 5 in three columns gives row 5 / 3 + 1 = 2 and column 5 % 3 + 1 = 3.
void TORVACtrlGrid::GetSelectedCell(int& row, int& col) const {
  row = FSelected / FColCount + 1;
  col = FSelected % FColCount + 1;
}

// Seven cells in three columns give {3, 1}; six give {3, 0}, as no cell is left beyond the full
// rows.
std::pair<int, int> TORVACtrlGrid::GetUsedSize() const {
  const int count = GetCount();
  return {std::min<int>(count, FColCount), count % FColCount};
}

int TORVACtrlGrid::GetUsedRowCount() const {
  const int count = GetCount();
  return count / FColCount + (count % FColCount != 0 ? 1 : 0);
}

bool TORVACtrlGrid::viewportEvent(QEvent* event) {
  // The client area changes with the control and with the vertical scroll bar coming and
  // going; the cells follow both.
  if (event->type() == QEvent::Resize) LayoutCells();
  return QScrollArea::viewportEvent(event);
}

void TORVACtrlGrid::LayoutCells() {
  if (FCells.empty()) return;
  QScrollBar* bar = verticalScrollBar();
  const int position = bar->value();
  bar->setValue(0);
  const int margin = FMargin;
  const int space = FSpace;
  const int clientWidth = viewport()->width();
  const int clientHeight = viewport()->height();
  // Margins and gaps come off first: a viewport 200 wide with margin 2, space 3 and three columns
  // leaves 190, so each cell gets 63 and the odd pixel stays unused. Too little room gives 0, not
  // a negative size.
  const int width = std::max(0, (clientWidth - 2 * margin - space * (FColCount - 1)) / FColCount);
  const int height = std::max(0, (clientHeight - 2 * margin - space * (FRowCount - 1)) / FRowCount);
  int x = margin;
  int y = margin;
  for (int i = 0; i < GetCount(); ++i) {
    QFrame* panel = FCells[static_cast<std::size_t>(i)];
    panel->setGeometry(x, y, width, height);
    QWidget* image = FImages[static_cast<std::size_t>(i)];
    // Centred by the size the picture came with, so that laying out again keeps it in place.
    const QSize own = FImageSizes[static_cast<std::size_t>(i)];
    const int left = (width - own.width()) / 2;
    const int top = (height - own.height()) / 2;
    image->setGeometry(QRect(QPoint(left, top), QPoint(width - margin - 1, height - margin - 1)));
    if ((i + 1) % FColCount == 0) {
      x = margin;
      y += height + space;
    } else {
      x += width + space;
    }
  }
  // Three used rows of height 50 with space 3 and margin 2 need 3 * 53 - 3 + 4 = 160. The resize
  // can make the scroll bar come or go, which resizes the viewport and enters this method again
  // through viewportEvent.
  widget()->resize(clientWidth, GetUsedRowCount() * (height + space) - space + 2 * margin);
  bar->setValue(position);
}

bool TORVACtrlGrid::eventFilter(QObject* watched, QEvent* event) {
  // Qt sends a press ahead of the double click, so the cell is already selected and its click
  // reported when OnIconDblClick is called.
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    const int index = IndexOfImage(qobject_cast<QWidget*>(watched));
    if (index >= 0) {
      if (event->type() == QEvent::MouseButtonPress) {
        Select(index);
        if (OnIconClick) OnIconClick(this, index);
      } else if (OnIconDblClick) {
        OnIconDblClick(this, index);
      }
    }
  }
  return QScrollArea::eventFilter(watched, event);
}

}  // namespace orva
