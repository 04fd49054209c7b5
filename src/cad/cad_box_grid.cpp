/*
 * Sorts boxes into the square cells of a uniform grid, so that a rectangle search reads just the
 * cells it touches. Reset or Build has to size the grid first, since Add and Query do nothing
 * while there are no cells. Add copies a box into each cell it overlaps, so Query tests the real
 * box and removes repeated numbers.
 */
#include "cad/cad_box_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace mxt {

void TCadBoxGrid::Reset(const geom::THVNBox2d& area, double cellSize) {
  Clear();
  FCell = std::max(cellSize, 1.0);
  if (area.IsEmpty()) {
    FX0 = FY0 = 0;
    FNX = FNY = 1;
  } else {
    // Not more than 1024 cells a side, however far the area reaches.
    FCell = std::max({FCell, area.Width() / 1024, area.Height() / 1024});
    FX0 = area.X1;
    FY0 = area.Y1;
    // The + 1 gives the far border a cell: a width of 5000 with cells of 1000 makes 6 columns.
    FNX = static_cast<int>(area.Width() / FCell) + 1;
    FNY = static_cast<int>(area.Height() / FCell) + 1;
  }
  FCells.resize(static_cast<std::size_t>(FNX) * static_cast<std::size_t>(FNY));
}

void TCadBoxGrid::Build(const std::vector<geom::THVNBox2d>& boxes, double cellSize) {
  geom::THVNBox2d area;
  for (const geom::THVNBox2d& box : boxes)
    if (!box.IsEmpty()) area.Add(box);
  Reset(area, cellSize);
  // Empty boxes are skipped by Add yet still use up an index, so numbers match list positions.
  for (std::size_t i = 0; i < boxes.size(); ++i) Add(static_cast<int>(i), boxes[i]);
}

void TCadBoxGrid::Clear() {
  FCells.clear();
  FNX = FNY = 0;
}

int TCadBoxGrid::CellX(double x) const {
  // The clamp is done on the double, so a coordinate far off the grid lands in an edge cell
  // without overflowing the int cast.
  const double c = std::floor((x - FX0) / FCell);
  return c <= 0 ? 0 : (c >= FNX - 1 ? FNX - 1 : static_cast<int>(c));
}

int TCadBoxGrid::CellY(double y) const {
  const double c = std::floor((y - FY0) / FCell);
  return c <= 0 ? 0 : (c >= FNY - 1 ? FNY - 1 : static_cast<int>(c));
}

void TCadBoxGrid::Add(int number, const geom::THVNBox2d& box) {
  if (FCells.empty() || box.IsEmpty()) return;
  const int x2 = CellX(box.X2);
  const int y2 = CellY(box.Y2);
  for (int y = CellY(box.Y1); y <= y2; ++y)
    for (int x = CellX(box.X1); x <= x2; ++x)
      FCells[static_cast<std::size_t>(y) * FNX + x].push_back({number, box});
}

void TCadBoxGrid::Query(const geom::THVNBox2d& rect, double tol, std::vector<int>& numbers) const {
  numbers.clear();
  if (FCells.empty() || rect.IsEmpty()) return;
  const geom::THVNBox2d wide(rect.X1 - tol, rect.Y1 - tol, rect.X2 + tol, rect.Y2 + tol);
  const int x2 = CellX(wide.X2);
  const int y2 = CellY(wide.Y2);
  for (int y = CellY(wide.Y1); y <= y2; ++y)
    for (int x = CellX(wide.X1); x <= x2; ++x)
      for (const TEntry& entry : FCells[static_cast<std::size_t>(y) * FNX + x])
        if (entry.Box.Intersects(wide, 0)) numbers.push_back(entry.Number);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

}  // namespace mxt
