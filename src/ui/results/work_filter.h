#pragma once

// The work-quantity difference filter of the bill and norm tables: keeps the rows whose
// difference (or amplitude) at one level (item, floor, element or drawn element) meets a
// condition, by clearing the visibility flags of the others. An item or floor stays visible
// while any of its rows at the filter level passes. The work happens in a check-box tree
// (checked 1, unchecked 0, mixed 2) built over the records at every filter.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "framework/tree_utils.h"
#include "ui/results/bill_norm_rows.h"

namespace vpq {

// The condition the filter form edits (the fields of the work-quantity difference filter
// parameters, kept as a plain struct the filter owns; the description is theirs). Levels: 0 子目, 1 楼层, 2 构件, 3 图元. Operators:
// 0 >, 1 <, 2 =, 3 >=, 4 <=, 5 <>. The amplitude value is a fraction (0.1 = 10 %).
struct TVPQWorkQtyFilterSettings {
  bool Active = false;
  bool DiffMode = true;
  std::uint8_t DiffLevel = 0, AmpLevel = 0;
  std::uint8_t DiffOperator = 0, AmpOperator = 0;
  bool DiffAbsolute = true, AmpAbsolute = true;
  double DiffValue = 0, AmpValue = 0;

  // "过滤" while inactive, else the condition, e.g. "|子目| > 10" or "楼层>= 5%".
  std::string GetDescription() const;
};

// Whether value op threshold holds; values within 1e-5 are equal; unknown codes never hold.
bool WorkConditionHolds(double value, std::uint8_t op, double threshold);
// The same on a value as the table shows it (its text; no number counts 0), on |value| and
// |threshold| when absolute.
bool QtyConditionHolds(const std::string& shown, std::uint8_t op, double threshold, bool absolute);

class TVPQWorkQtyFilter {
 public:
  TVPQWorkQtyFilter(TVPQCompareDataPool& pool, bool isBill, TVPQWorkRowFlags& flags)
      : FPool(pool), FIsBill(isBill), FFlags(flags) {}

  // The tree the filter works in; without one it uses its own.
  void SetTreeView(orva::TORVATreeView* tree) { FTree = tree; }
  TVPQWorkQtyFilterSettings& Params() { return FParams; }

  void Reset() { FParams.Active = false; }
  // Nothing unless active; else Rebuild.
  void Apply();
  // Builds the tree over every item (shown or not) down to the filter level, evaluates the
  // condition and writes the flags of the records it covers.
  void Rebuild();
  // The parameters' description for the column of the current mode, "过滤" for the other.
  std::string GetDescription(bool forDifference) const;

 private:
  template <bool Bill>
  void Build(std::int32_t level);
  template <class R>
  orva::TORVATreeNode* AddNode(orva::TORVATreeNode* parent, const R& record);
  double Value(double audited, double submitted) const;

  TVPQCompareDataPool& FPool;
  bool FIsBill;
  TVPQWorkRowFlags& FFlags;
  TVPQWorkQtyFilterSettings FParams;
  orva::TORVATreeView FOwnTree;
  orva::TORVATreeView* FTree = &FOwnTree;
  std::unordered_map<const orva::TORVATreeNode*, const void*> FRecords;
};

}  // namespace vpq
