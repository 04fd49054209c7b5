#pragma once

// The report engine gives each report field a one-byte type code and an edit code; the
// extended report grid needs them as a sort kind per column, a drop-down kind per cell and a
// grid edit style. These maps keep no state.

#include <cstdint>

namespace VPQSketchMapFrame {

// The category of a field type code (its low seven bits): the five runs 2..6, 7..11,
// 100..104, 105..109 and 110..114 map onto 2..6; 4 also takes the graphics 117..119; 115 stays
// 115; anything else is 1.
std::uint8_t MapDataTypeCategory(std::uint8_t code);
// The category as the grid's sort kind: category 6 sorts as 3.
std::uint8_t MapEditStyle(std::uint8_t code);
// The drop-down kind of a cell: 2 for categories 2 and 3, 1 for 5, else 0; then the whole
// byte 117 or 119 gives 4 and 118 gives 5.
std::uint8_t MapEditStyleKind(std::uint8_t code);
// The grid edit style of a cell (low seven bits): 3 gives 3, 4 gives 5, 5 gives 6, 6 gives 9,
// everything else 0.
std::uint8_t MapEditStyleCode(std::uint8_t code);

}  // namespace VPQSketchMapFrame
