#include "cad/cad_box_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace mxt::test {
namespace {

// The grid only narrows searches that keep "the first in list order": a query must give
// every box meeting the rectangle, each number once, ascending, wherever the box lies.
TEST(CadBoxGrid, AQueryGivesEveryBoxMeetingTheRectangleOnceInListOrder) {
  TCadBoxGrid grid;
  grid.Reset({0, 0, 10000, 10000}, 1000);
  const std::vector<geom::THVNBox2d> boxes = {
      {9500, 9500, 9600, 9600},      // 0: far corner
      {100, 100, 8900, 200},         // 1: a long line over nine cells
      {-50000, 150, -49000, 160},    // 2: far outside the area, beside the long line's row
      {500, 120, 600, 130},          // 3: inside the long line's box
      {},                            // 4: empty: meets nothing
      {3000, 3000, 3000, 3000},      // 5: a point
      {-1e9, -1e9, 1e9, 1e9},        // 6: covers everything
      {2995, 2995, 2999.5, 2999.5},  // 7: half a unit short of the point
  };
  // Filed from the last so that the cells hold them out of order.
  for (int k = static_cast<int>(boxes.size()) - 1; k >= 0; --k)
    grid.Add(k, boxes[static_cast<std::size_t>(k)]);

  struct TCase {
    const char* What;
    geom::THVNBox2d Rect;
    double Tol;
    std::vector<int> Numbers;
  };
  const std::vector<TCase> cases = {
      {"the far corner", {9550, 9550, 9550, 9550}, 0, {0, 6}},
      {"the long line's far end", {8850, 150, 8850, 150}, 0, {1, 6}},
      {"boxes left of the area sit in its edge cells", {-49500, 155, -49500, 155}, 0, {2, 6}},
      {"the line's start with the box inside it", {550, 125, 550, 125}, 0, {1, 3, 6}},
      {"a touching point", {3000, 3000, 3000, 3000}, 0, {5, 6}},
      {"tolerance reaches a box", {3000, 3000, 3000, 3000}, 0.5, {5, 6, 7}},
      {"tolerance short of it", {3000, 3000, 3000, 3000}, 0.4, {5, 6}},
      {"the whole area", {0, 0, 10000, 10000}, 0, {0, 1, 3, 5, 6, 7}},
      {"everything", {-1e12, -1e12, 1e12, 1e12}, 0, {0, 1, 2, 3, 5, 6, 7}},
      {"an empty rectangle", {}, 100, {}},
  };
  std::vector<int> numbers;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    grid.Query(c.Rect, c.Tol, numbers);
    EXPECT_EQ(numbers, c.Numbers);
  }

  // A box filed again after it grew is found where it reaches now.
  grid.Add(0, {4000, 9500, 9600, 9600});
  grid.Query({4100, 9550, 4100, 9550}, 0, numbers);
  EXPECT_EQ(numbers, (std::vector<int>{0, 6}));

  // A grid without an area holds everything in one cell.
  TCadBoxGrid single;
  single.Reset({}, 1000);
  single.Add(1, {5, 5, 6, 6});
  single.Add(0, {-1e6, 0, -1e6 + 1, 1});
  single.Query({0, 0, 10, 10}, 0, numbers);
  EXPECT_EQ(numbers, (std::vector<int>{1}));
  single.Query({-1e7, -1, 10, 10}, 0, numbers);
  EXPECT_EQ(numbers, (std::vector<int>{0, 1}));
}

}  // namespace
}  // namespace mxt::test
