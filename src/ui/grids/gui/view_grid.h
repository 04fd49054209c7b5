#pragma once

// TMirokViewGrid: one virtual grid widget that keeps no cell data. It paints only the cells
// it shows and asks its owner (IGridCellSource) for each one: text, attributes (colours,
// font, merge id, cell kind, image, layout codes), edit style, read-only state and row level.
// Frozen at the top: the fixed rows (titles, then the fixed edit rows such as a filter row);
// frozen at the left: the fixed columns; frozen at the bottom: the total rows. Body rows may
// form a tree, drawn in the column IsShowTreeLineCol picks. Cells with equal non-zero merge
// ids side by side paint as one area. Clicks select ranges (Ctrl adds, Shift stretches); with
// the kAllowSelect options a click on a row's fixed cell, a title cell or the top-left corner
// selects whole rows, columns or everything; the
// small square at a selection's corner drags a fill that the owner is asked about first;
// dragging a column's or row's edge resizes it unless the owner refuses; with kColMoving a
// title cell dragged onto another column moves its column there. A right click
// outside the selection selects the cell under the pointer before a popup menu acts on it.
// Editors: a text line, a text line with a button, a button, a drop-down list and a check
// box; each commits through the owner's edit-hide, whose refusal keeps it open.
//
// It is built on QAbstractScrollArea rather than QTableView: merged areas by id, frozen
// panes on three sides and editable filter rows would each need a second view there, and an
// item model would have to mirror the owner's rows.

#include <QAbstractScrollArea>
#include <QList>
#include <QPalette>
#include <QPixmap>
#include <functional>
#include <string>
#include <string_view>

#include "ui/grids/grid_control.h"

class QFontMetrics;
class QPainter;
class QWidget;

namespace grids {

class TMirokViewGrid : public QAbstractScrollArea, public TGridControlCore {
  Q_OBJECT

 public:
  explicit TMirokViewGrid(QWidget* parent = nullptr);
  ~TMirokViewGrid() override;

  // The selected cells as the grid shows them (every selection, or the current cell without
  // one), rows on lines and cells separated by tabs; rows hidden in a collapsed tree or by a
  // filter are left out. Ctrl+C and the main form's 编辑 → 复制 (through copy) put it on the
  // clipboard.
  std::string SelectionText();
  Q_INVOKABLE void copy();

  // The text a cell shows wrapped into the lines that fit its rectangle, and the height a
  // text needs wrapped to a width. Used for cells with the layout code Layout2 = 10.
  using TFitCellText = std::function<std::string(std::string_view text, ITextMeasurer& measurer,
                                                 const TPixelRect& rect)>;
  using TCellTextHeight = std::function<std::int32_t(std::string_view text, ITextMeasurer& measurer,
                                                     std::int32_t width)>;
  void SetTextHooks(TFitCellText fit, TCellTextHeight height);
  // The height the row's wrapped cells need (at least the default row height).
  std::int32_t WrappedRowHeight(std::int32_t row);

  QList<QPixmap>& Images() { return FImages; }
  void SetImages(const QList<QPixmap>& images);

  // The column where tree lines and expand signs are drawn.
  virtual bool IsShowTreeLineCol(std::int32_t col) const { return col == FTreeLineCol; }
  void SetTreeLineCol(std::int32_t col) { FTreeLineCol = col; }

  // The lines between cells (width 0 draws none) and the cells' own bound lines; kClDefault
  // colours keep the grid's own.
  void SetGridLines(int width, TColor color, TColor boundColor = kClDefault);
  // The background of cells without their own colour.
  void SetGridColor(TColor color);
  int GridLineWidth() const { return FLineWidth; }
  // A cell colour as this grid paints it (system colours from its palette with
  // kAutoThemeAdapt, else from the grid's own set).
  QColor ColorOf(TColor color) const;
  // The grid's colour for a palette role: the widget's palette with kAutoThemeAdapt, else the
  // grid's own, which no palette change touches.
  QColor DefaultColor(QPalette::ColorRole role) const;
  // The least room between a cell's edges and its text, left and right (horz) and above and
  // below (vert); a cell's own larger margins still win. 0 leaves every cell its own.
  void SetCellMargins(int horz, int vert);
  int CellHorzMargin() const { return FCellHMargin; }
  int CellVertMargin() const { return FCellVMargin; }

  // Owner drawing of single cells. Before runs first and may fill the cell itself and shrink
  // the rectangle the grid paints the cell into (an empty one paints nothing); After draws
  // over the finished cell in its full rectangle. Merged areas go by their top-left cell.
  using TBeforeDrawCell =
      std::function<void(QPainter& painter, std::int32_t col, std::int32_t row, QRect& rect)>;
  using TAfterDrawCell =
      std::function<void(QPainter& painter, std::int32_t col, std::int32_t row, const QRect& rect)>;
  void SetDrawHooks(TBeforeDrawCell before, TAfterDrawCell after);

  // Editors limit their text to this many GBK bytes (0: no limit).
  std::int32_t EditMaxLength() const { return FEditMaxLength; }
  void SetEditMaxLength(std::int32_t bytes) { FEditMaxLength = bytes; }

  // The cell under a viewport point; {-1, -1} outside every cell.
  TGridCoord MouseCoord(int x, int y) const;
  // The cell's rectangle in the viewport; empty when it is not shown.
  QRect CellRect(std::int32_t col, std::int32_t row) const;
  // The editor widget while editing, else nil.
  QWidget* Editor() const { return FEditor; }

  // What a one-line cell shows of text in width pixels: the text when it fits, else a number
  // as "#" marks (never a cut number) and any other text cut with an ellipsis.
  static QString FitCellLine(const QString& text, const QFontMetrics& metrics, int width);

  // How many cell texts the last paint asked for.
  int LastPaintQueries() const { return FPaintQueries; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

  void DoRepaint() override;
  void DoRepaintCell(std::int32_t col, std::int32_t row) override;
  void DoLayoutChanged() override;
  void DoEditorShown() override;
  void DoEditorHidden() override;
  void DoEditorTextSet() override;
  void DoMakeCurrentVisible() override;

 private:
  struct TBand;
  struct TPainting;
  enum class TDrag { None, Select, Fill, ColSize, RowSize, ColMove, Title };

  int FixedWidth() const;
  int FixedHeight() const;
  int TotalHeight() const;
  // Pixel position of a column's left or a row's top edge, also for cells scrolled out.
  int ColX(std::int32_t col) const;
  // -1 (and ok false) for a body row that is hidden.
  int RowY(std::int32_t row, bool* ok = nullptr) const;
  std::int32_t BodyRowsFitting() const;
  void UpdateScrollBars();
  void PaintBand(TPainting& p, const TBand& band);
  void PaintCell(TPainting& p, std::int32_t col, std::int32_t row, const QRect& rect,
                 const TCellAttrInfo& info, const std::string& text, const QRect& shown = {});
  void PaintCellContent(TPainting& p, std::int32_t col, std::int32_t row, const QRect& rect,
                        const TCellAttrInfo& info, const std::string& text, const QRect& shown);
  std::int32_t NeighbourRow(std::int32_t row, int step) const;
  QRect FillHandleRect() const;
  TGridRect FillSource() const;
  QRect ExpanderRect(std::int32_t col, std::int32_t row) const;
  void MoveBy(int dx, int dy, Qt::KeyboardModifiers modifiers);
  // A press on a title cell or a fixed column; false when it selected nothing.
  bool PressFixedCell(const TGridCoord& cell, Qt::KeyboardModifiers modifiers);
  // The text area of a cell: its rectangle less its margins, at least the grid's.
  QRect TextRect(const QRect& rect, const TCellAttrInfo& info) const;
  void RightPress(QMouseEvent* event);
  void PlaceEditor();
  void CommitEditorText(const std::string& text);
  // Moves column from to position to, its width along, and tells the owner.
  void MoveColumn(std::int32_t from, std::int32_t to);

  TBeforeDrawCell FBeforeDraw;
  TAfterDrawCell FAfterDraw;
  int FLineWidth = 1;
  int FCellHMargin = 0;
  int FCellVMargin = 0;
  TColor FLineColor = kClDefault;
  TColor FBoundColor = kClDefault;
  TColor FGridColor = kClDefault;
  TFitCellText FFitCellText;
  TCellTextHeight FCellTextHeight;
  QList<QPixmap> FImages;
  std::int32_t FTreeLineCol = 0;
  std::int32_t FEditMaxLength = 0;
  QWidget* FEditor = nullptr;
  TEditStyle FEditorStyle = TEditStyle::esSimple;
  TDrag FDrag = TDrag::None;
  std::int32_t FDragIndex = -1;
  int FDragStart = 0;
  int FDragOrigin = 0;
  TGridCoord FDragCell{-1, -1};
  int FPaintQueries = 0;
  bool FSyncingBars = false;
};

}  // namespace grids
