#pragma once

#include <vector>

#include "geom/vector2d.h"

namespace mxt {

// Numbered boxes filed in a uniform grid, so that a search over many objects looks only at
// those near a rectangle. Query gives the numbers of every filed box that meets the
// rectangle, ascending, so that a search keeps the order of the list the numbers come from.
// A box filed again under its number adds to the old one (a query may give a number whose
// current box lies apart: callers test each candidate as before). Empty boxes meet nothing
// and are not filed.
class TCadBoxGrid {
 public:
  // The grid covers area with cells of at least cellSize; boxes beyond it go to edge cells.
  void Reset(const geom::THVNBox2d& area, double cellSize);
  // Covers the boxes and files each under its index in the list.
  void Build(const std::vector<geom::THVNBox2d>& boxes, double cellSize);
  void Clear();
  void Add(int number, const geom::THVNBox2d& box);
  // Fills numbers (cleared first) with the numbers of the boxes meeting rect within tol.
  void Query(const geom::THVNBox2d& rect, double tol, std::vector<int>& numbers) const;

 private:
  struct TEntry {
    int Number;
    geom::THVNBox2d Box;
  };
  int CellX(double x) const;
  int CellY(double y) const;
  double FX0 = 0;
  double FY0 = 0;
  double FCell = 1;
  int FNX = 0;
  int FNY = 0;
  std::vector<std::vector<TEntry>> FCells;
};

}  // namespace mxt
