#pragma once

// The database grid as a widget: the view grid driven by the database grid's core, with what
// needs a window: input errors and the paste question in the program's boxes, the memo
// editor, the system clipboard for Ctrl+C and Ctrl+V, Ctrl read when a fill drag ends, the
// client width for column fitting, and the state expressions acting on the widget.

#include <functional>
#include <memory>

#include "ui/grids/db_custom_grid.h"
#include "ui/grids/gui/system_clipboard.h"
#include "ui/grids/gui/zeb_grid.h"

namespace grids {

class TZEBDBCustomGrid : public TZEBCustomGrid {
 public:
  // The handler maps cells to data; the grid asks the factory for it once.
  using THandlerFactory =
      std::function<std::unique_ptr<TZEBDBCustomGridHandler>(TZEBDBCustomGridCore& grid)>;
  explicit TZEBDBCustomGrid(THandlerFactory factory, QWidget* parent = nullptr);
  ~TZEBDBCustomGrid() override;

  TZEBDBCustomGridCore& DBCore() const;
  // Where the grid's writes are logged.
  void SetModelContext(zeb::TZEBModelContext* context);
  // Fits the columns to the widget's width (see TZEBDBCustomGridCore::DistributeColWidths).
  void DistributeColWidths(std::vector<int>& widths, const std::vector<int>& stretchCols,
                           int resizedCol = -1);

 private:
  class TCore;
  std::unique_ptr<TCore> FCore;
};

}  // namespace grids
