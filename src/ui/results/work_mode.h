#pragma once

// The 做法 tab of module 104 without its widgets: which grid layout and tables a takeoff
// project's work items are shown with, the filters that pick one element's items, and the
// matching of both sides' item rows by code with the cells whose values differ.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vpq {

// A side's grid: the settings file (relative to the program folder), the tables of database
// Business bound in order, and the kind (0 bill and norm items, 1 norm items only).
struct TVPQWorkLayout {
  std::string File;
  std::vector<std::string> Tables;
  int Kind = 0;
};

// An entry of a side's element list: an element or a drawn element (EDOID -1 for an element),
// and the child units listed after a composite.
struct TVPQWorkEntry {
  std::int32_t ElementID = -1;
  std::int32_t EDOID = -1;
  bool IsComposite = false;
  bool IsChild = false;
};

namespace VPQWorkMode {

// By the ProjInfo fields WorkMode, BillCalcRule and NormCalcRule; none for another work mode
// or without both rules.
std::optional<TVPQWorkLayout> ChooseLayout(int workMode, const std::string& billRule,
                                           const std::string& normRule);
// The filter of each bound table that keeps the items of one element.
std::vector<std::string> ItemFilters(int workMode, int kind, std::int32_t elementID);

// Element types whose work items lie on their child units.
bool IsComposite(std::int32_t elementType);

// The entry shown first: the first, or for a composite its first child unit (the work items
// lie on the units); the composite itself when it has none; -1 for no entries.
int DefaultEntry(const std::vector<TVPQWorkEntry>& entries);

// "name^$;id" of the room-finish relation: the name without "^$" and the finish element's id
// (-1 when the text holds none).
struct TVPQFinishEntry {
  std::string Name;
  std::int32_t ElementID = -1;
};
TVPQFinishEntry ParseFinishEntry(const std::string& text);

}  // namespace VPQWorkMode

// One grid row as matching sees it: whether it has a record, and its fields by name.
struct TVPQWorkRow {
  bool HasRecord = false;
  std::map<std::string, std::string> Fields;
};

// The fields whose values a matched pair compares.
inline constexpr const char* kWorkComparedFields[] = {"Description", "QtyExpr", "ExprExplain",
                                                      "TradeID"};

// Both sides' grid rows matched by code: rows without a counterpart and the differing cells
// of matched pairs are painted.
class TVPQWorkMatch {
 public:
  // Rows are grid rows; row 0 is the title row. Nothing is marked unless both kinds agree.
  void Compare(int kindA, int kindB, const std::vector<TVPQWorkRow>& rowsA,
               const std::vector<TVPQWorkRow>& rowsB);
  void Clear();
  // Whether the cell of a side's row showing the field is painted.
  bool Painted(bool sideA, std::int32_t row, const std::string& fieldName) const;
  bool RowMatched(bool sideA, std::int32_t row) const;
  const std::set<std::string>& DiffCells(bool sideA) const { return sideA ? FDiffA : FDiffB; }

 private:
  std::vector<std::uint8_t> FMatchedA, FMatchedB;
  std::set<std::string> FDiffA, FDiffB;
};

}  // namespace vpq
