/*
 * Pure functions on a one-byte code: MapDataTypeCategory folds the type codes into a few
 * categories, the edit-style and kind maps refine that result, and MapEditStyleCode reads the low
 * seven bits on its own.
 */
#include "report/report_grid_codes.h"

namespace VPQSketchMapFrame {

std::uint8_t MapDataTypeCategory(std::uint8_t code) {
  const std::uint8_t low = code & 127;
  if (low >= 2 && low <= 6) return low;
  if (low >= 7 && low <= 11) return low - 5;
  // The remainder folds three runs of five onto 2..6: 107 gives 2 + 7 % 5 = 4, the same as 102.
  if (low >= 100 && low <= 114) return static_cast<std::uint8_t>(2 + (low - 100) % 5);
  if (low == 115) return 115;
  if (low >= 117 && low <= 119) return 4;
  return 1;
}

std::uint8_t MapEditStyle(std::uint8_t code) {
  const std::uint8_t category = MapDataTypeCategory(code);
  return category == 6 ? 3 : category;
}

std::uint8_t MapEditStyleKind(std::uint8_t code) {
  // The graphic codes are read on the whole byte: 245 (117 with the high bit) is no graphic.
  if (code == 117 || code == 119) return 4;
  if (code == 118) return 5;
  const std::uint8_t category = MapDataTypeCategory(code);
  if (category == 2 || category == 3) return 2;
  if (category == 5) return 1;
  return 0;
}

std::uint8_t MapEditStyleCode(std::uint8_t code) {
  switch (code & 127) {
    case 3:
      return 3;
    case 4:
      return 5;
    case 5:
      return 6;
    case 6:
      return 9;
    default:
      return 0;
  }
}

}  // namespace VPQSketchMapFrame
