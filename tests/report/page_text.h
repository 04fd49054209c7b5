#pragma once

// A built report page as text: one "|"-joined line per row, and the cells spanning more than
// one row or column as "row,col:rowspan x colspan".

#include <string>
#include <vector>

#include "report/lur_interface.h"

namespace lur::test {

inline std::vector<std::string> PageLines(const TLURPage& page) {
  std::vector<std::vector<std::string>> grid(static_cast<std::size_t>(page.RowCount),
                                             std::vector<std::string>(page.ColCount));
  for (const auto& cell : page.Cells) grid.at(cell.Row).at(cell.Col) = cell.Text;
  std::vector<std::string> lines;
  for (const auto& row : grid) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) line += (c ? "|" : "") + row[c];
    lines.push_back(line);
  }
  return lines;
}

inline std::vector<std::string> PageSpans(const TLURPage& page) {
  std::vector<std::string> spans;
  for (const auto& cell : page.Cells)
    if (cell.RowSpan > 1 || cell.ColSpan > 1)
      spans.push_back(std::to_string(cell.Row) + "," + std::to_string(cell.Col) + ":" +
                      std::to_string(cell.RowSpan) + "x" + std::to_string(cell.ColSpan));
  return spans;
}

}  // namespace lur::test
