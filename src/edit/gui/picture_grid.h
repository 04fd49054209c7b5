#pragma once

// TORVACtrlGrid: a scrolling control that shows pictures in a grid of equal cells, one picture
// control per cell, for picking one of them (the sketches of the section polygons of a type,
// say). RowCount and ColCount set the cell size, not a limit: more cells than fit continue
// below and the vertical scroll bar reaches them. One cell at a time is selected and marked by
// its panel colour; a press on a picture selects its cell and reports it, a double click
// reports it too.

#include <QScrollArea>
#include <QSize>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class QFrame;

namespace orva {

// What the callers of a picture grid see of it. Rows and columns are 0-based in SelectCell
// and 1-based in GetSelectedCell.
class IORVACtrlGrid {
 public:
  virtual ~IORVACtrlGrid() = default;
  // A cell outside the rows and columns is ignored.
  virtual void SelectCell(int row, int col) = 0;
  virtual void GetSelectedCell(int& row, int& col) const = 0;
  // The columns in use (the cell count when below ColCount) and how many cells the last row
  // holds beyond the full rows (count mod ColCount).
  virtual std::pair<int, int> GetUsedSize() const = 0;
  // The rows that hold cells.
  virtual int GetUsedRowCount() const = 0;
  virtual int GetCount() const = 0;
};

class TORVACtrlGrid : public QScrollArea, public IORVACtrlGrid {
 public:
  using TIconClickEvent = std::function<void(TORVACtrlGrid* sender, int itemIndex)>;

  // ownsImages: Clear (and the destructor) delete the picture controls too.
  explicit TORVACtrlGrid(QWidget* owner, bool ownsImages);
  ~TORVACtrlGrid() override;

  // A new cell holding image (which moves into it); the first cell added is selected.
  void AddImage(QWidget* image);
  // Removes every cell; the pictures go too when the grid owns them, else they are handed
  // back without a parent.
  void Clear();
  QWidget* GetCellControl(int index) const;
  int IndexOfImage(const QWidget* image) const;
  // -1 clears the mark; other values outside the cells, or the selected one, change nothing.
  void Select(int index);
  int Selected() const { return FSelected; }
  // The cell panel (for its colour and place).
  QFrame* CellPanel(int index) const;

  std::uint16_t RowCount() const { return FRowCount; }
  void SetRowCount(std::uint16_t value);
  std::uint16_t ColCount() const { return FColCount; }
  void SetColCount(std::uint16_t value);
  std::uint16_t Space() const { return FSpace; }
  void SetSpace(std::uint16_t value);
  std::uint16_t Margin() const { return FMargin; }
  void SetMargin(std::uint16_t value);
  QColor FocusedColor() const { return FFocusedColor; }
  void SetFocusedColor(const QColor& value);
  bool OwnsImages() const { return FOwnsImages; }

  TIconClickEvent OnIconChanged;
  TIconClickEvent OnIconClick;
  TIconClickEvent OnIconDblClick;

  // IORVACtrlGrid
  void SelectCell(int row, int col) override;
  void GetSelectedCell(int& row, int& col) const override;
  std::pair<int, int> GetUsedSize() const override;
  int GetUsedRowCount() const override;
  int GetCount() const override { return static_cast<int>(FCells.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void LayoutCells();
  void PaintPanel(int index, const QColor& color);

  std::vector<QFrame*> FCells;
  std::vector<QWidget*> FImages;
  std::vector<QSize> FImageSizes;
  std::uint16_t FRowCount = 1;
  std::uint16_t FColCount = 1;
  std::uint16_t FSpace = 3;
  std::uint16_t FMargin = 2;
  QColor FFocusedColor{255, 0, 0};
  bool FOwnsImages;
  int FSelected = -1;
};

}  // namespace orva
