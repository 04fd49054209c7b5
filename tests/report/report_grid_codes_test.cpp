/*
 * Checks four lookup functions that turn a one-byte grid code into display settings, using a table
 * of codes around the edges of each run.
 */
#include "report/report_grid_codes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using namespace VPQSketchMapFrame;

// SortKind is compared with MapEditStyle and DropDownKind with MapEditStyleKind, so the field
// names do not match the function names.
struct TGridCodeCase {
  int Code;
  int Category, SortKind, DropDownKind, EditStyle;
};

TEST(ReportGridCodes, MapsEveryRunAndTheHighBit) {
  // Codes 130, 132 and 134 map like 2, 4 and 6, but 245 is not simply 117 with the high bit set:
  // its third value is 0 instead of 4. Code 115 returns itself twice.
  const TGridCodeCase cases[] = {
      {0, 1, 1, 0, 0},   {1, 1, 1, 0, 0},       {2, 2, 2, 2, 0},       {3, 3, 3, 2, 3},
      {4, 4, 4, 0, 5},   {5, 5, 5, 1, 6},       {6, 6, 3, 0, 9},       {7, 2, 2, 2, 0},
      {11, 6, 3, 0, 0},  {12, 1, 1, 0, 0},      {99, 1, 1, 0, 0},      {100, 2, 2, 2, 0},
      {104, 6, 3, 0, 0}, {105, 2, 2, 2, 0},     {109, 6, 3, 0, 0},     {110, 2, 2, 2, 0},
      {113, 5, 5, 1, 0}, {114, 6, 3, 0, 0},     {115, 115, 115, 0, 0}, {116, 1, 1, 0, 0},
      {117, 4, 4, 4, 0}, {118, 4, 4, 5, 0},     {119, 4, 4, 4, 0},     {120, 1, 1, 0, 0},
      {127, 1, 1, 0, 0}, {128 + 2, 2, 2, 2, 0}, {128 + 6, 6, 3, 0, 9}, {128 + 4, 4, 4, 0, 5},
      {245, 4, 4, 0, 0}, {246, 4, 4, 0, 0},     {255, 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    const auto code = static_cast<std::uint8_t>(c.Code);
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(MapDataTypeCategory(code), c.Category);
    EXPECT_EQ(MapEditStyle(code), c.SortKind);
    EXPECT_EQ(MapEditStyleKind(code), c.DropDownKind);
    EXPECT_EQ(MapEditStyleCode(code), c.EditStyle);
  }
}

}  // namespace
