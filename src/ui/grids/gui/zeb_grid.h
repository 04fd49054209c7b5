#pragma once

// The custom grid and the bound grid as widgets: a view grid filling the widget, driven by
// the Qt-free grid cores (ui/grids/custom_grid.h, ui/grids/bound_grid.h). The widgets add
// what needs a window: input errors in the program's prompt box, the editor's text selected
// after one, Ctrl read when a fill drag ends, a stored lookup record made current by a
// queued call once the commit is over, and the two sort marks of the title rows.

#include <QWidget>
#include <memory>

#include "ui/grids/bound_grid.h"
#include "ui/grids/custom_grid.h"
#include "ui/grids/gui/view_grid.h"

namespace grids {

class TZEBCustomGrid : public QWidget {
 public:
  explicit TZEBCustomGrid(QWidget* parent = nullptr);
  ~TZEBCustomGrid() override;

  TMirokViewGrid& InnerGrid() const { return *FGrid; }
  TZEBCustomGridCore& Core() const { return *FCore; }

 protected:
  // Hands the grid its core (owned by the descendant, outliving the inner grid's use).
  void SetCore(TZEBCustomGridCore* core);
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  TMirokViewGrid* FGrid;
  TZEBCustomGridCore* FCore = nullptr;
  QMetaObject::Connection FFocusWatch;
};

// Gives a grid the two sort marks (up, down) as its images 0 and 1.
void GiveSortImages(TMirokViewGrid& grid);

// The custom grid with a grid setting.
class TZEBCustomExGrid : public TZEBCustomGrid {
 public:
  using TZEBCustomGrid::TZEBCustomGrid;
};

class TZEBGrid : public TZEBCustomExGrid {
 public:
  explicit TZEBGrid(QWidget* parent = nullptr);
  ~TZEBGrid() override;

  void Bind(TZEBMultiViewLinker* linker, bool force = false);
  void Clear();
  TZEBGridCore& GridCore() const;
  // Gives the grid the two sort marks (up, down) as its images 0 and 1.
  void LoadSortImages();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TCore;
  std::unique_ptr<TCore> FCore;
};

}  // namespace grids
