#pragma once

// The property grid of the parametric-polygon editor, seen through its interface: it shows the
// parameters of one object (in this program a parametric section polygon) as rows of a grid
// and lets the user edit them in place. The grid is owned by the form that made it; callers
// hold it by a plain pointer and never release it through this interface (it counts no
// references). The grid itself is TMXTPropGrid (edit/gui/prop_grid.h).

#include <memory>

#include "polygon/prop_intf.h"

namespace mxt {

class IMXTPropGrid {
 public:
  virtual ~IMXTPropGrid() = default;
  // Lays the grid out again from the object's current parameters (a tree when a parameter has
  // children), leaves editor mode, repaints and raises the grid's change event.
  virtual void Refresh() = 0;
  // The object shown; nil before one is set.
  virtual std::shared_ptr<IMXTProp> GetParaPoly() const = 0;
  // Shows an object's parameters: an open editor is closed, the grid is laid out again and the
  // first parameter's value becomes current.
  virtual void SetParaPoly(std::shared_ptr<IMXTProp> prop) = 0;
};

}  // namespace mxt
