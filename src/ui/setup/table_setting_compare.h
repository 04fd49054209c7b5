#pragma once

// The two calculation settings that are tables of their own, compared between the audited and
// the submitted project: the wall-thickness modulus (defined thickness -> actual thickness,
// compared as a set of pairs) and the form-board priority (an order, compared row by row, also
// against the library's standard order).

#include <cstdint>
#include <vector>

namespace zeb {
class IZEBTable;
}

namespace setup {

struct TWallThicknessRow {
  std::int32_t Index = 0;
  std::int32_t DefinedThickness = 0;
  std::int32_t ActualThickness = 0;
  bool Matched = false;
};

struct TFormboardPriorityRow {
  std::int32_t Index = 0;
  std::int32_t Priority = 0;
  bool SameAsOther = false;
  bool SameAsReference = false;
};

namespace VPQTableSettingCompare {

// The rows of a table in table order (fields DefinedThickness, ActualThickness or
// ElementFormboardPriority read as integers).
std::vector<TWallThicknessRow> ReadWallRows(const zeb::IZEBTable& table);
std::vector<TFormboardPriorityRow> ReadPriorityRows(const zeb::IZEBTable& table);

// Marks each own row Matched that the other table has with both thicknesses; true when every
// own row is (also for no own rows).
bool MatchWallRows(std::vector<TWallThicknessRow>& own,
                   const std::vector<TWallThicknessRow>& other);
// Marks each own row SameAsOther when the other table has the same priority at the same
// position; true when every own row is.
bool ComparePriorities(std::vector<TFormboardPriorityRow>& own,
                       const std::vector<TFormboardPriorityRow>& other);
// Marks each own row SameAsReference likewise; true when both have the same number of rows and
// equal priorities row by row.
bool CompareWithReference(std::vector<TFormboardPriorityRow>& own,
                          const std::vector<TFormboardPriorityRow>& reference);

}  // namespace VPQTableSettingCompare

}  // namespace setup
