/*
 * Reads two kinds of settings tables into plain rows and marks in the caller's own rows which of
 * them agree with a second list. The two Read functions come first; the three comparisons then
 * work on the rows alone, write their flags into the first list only and return an overall
 * verdict.
 */
#include "ui/setup/table_setting_compare.h"

#include <algorithm>

#include "engine/record.h"
#include "engine/table.h"

namespace setup::VPQTableSettingCompare {

namespace {

// A missing field reads as 0 and so compares equal to a stored 0.
std::int32_t IntOf(const zeb::IZEBRecord& record, const char* name) {
  auto field = record.Field(name);
  return field ? field->GetAsInteger() : 0;
}

}  // namespace

std::vector<TWallThicknessRow> ReadWallRows(const zeb::IZEBTable& table) {
  std::vector<TWallThicknessRow> rows;
  // A null record is skipped, but Index keeps the table position: with record 1 missing, the
  // second row has Index 2.
  for (int i = 0; i < table.Count(); ++i)
    if (auto record = table.Item(i))
      rows.push_back(
          {i, IntOf(*record, "DefinedThickness"), IntOf(*record, "ActualThickness"), false});
  return rows;
}

std::vector<TFormboardPriorityRow> ReadPriorityRows(const zeb::IZEBTable& table) {
  std::vector<TFormboardPriorityRow> rows;
  for (int i = 0; i < table.Count(); ++i)
    if (auto record = table.Item(i))
      rows.push_back({i, IntOf(*record, "ElementFormboardPriority"), false, false});
  return rows;
}

bool MatchWallRows(std::vector<TWallThicknessRow>& own,
                   const std::vector<TWallThicknessRow>& other) {
  // Rows found only in other do not count, and one row there can match several equal own rows.
  bool same = true;
  for (auto& row : own) {
    row.Matched = std::any_of(other.begin(), other.end(), [&](const TWallThicknessRow& o) {
      return o.DefinedThickness == row.DefinedThickness && o.ActualThickness == row.ActualThickness;
    });
    same = same && row.Matched;
  }
  return same;
}

bool ComparePriorities(std::vector<TFormboardPriorityRow>& own,
                       const std::vector<TFormboardPriorityRow>& other) {
  bool same = true;
  for (std::size_t i = 0; i < own.size(); ++i) {
    own[i].SameAsOther = i < other.size() && other[i].Priority == own[i].Priority;
    same = same && own[i].SameAsOther;
  }
  return same;
}

bool CompareWithReference(std::vector<TFormboardPriorityRow>& own,
                          const std::vector<TFormboardPriorityRow>& reference) {
  // With 3 own rows and 5 reference rows the result is false, even if all 3 are marked as equal.
  bool same = own.size() == reference.size();
  for (std::size_t i = 0; i < own.size(); ++i) {
    own[i].SameAsReference = i < reference.size() && reference[i].Priority == own[i].Priority;
    same = same && own[i].SameAsReference;
  }
  return same;
}

}  // namespace setup::VPQTableSettingCompare
