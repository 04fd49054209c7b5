#pragma once

// Module 102 ("计算规则") without its widgets: both sides' internal-quantity rules of one
// element type paired by description, the codes the type's quantity expressions use, and
// the difference lists the locate request and the differences view take.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_types.h"
#include "ui/grids/grid_types.h"

namespace zeb {
class IZEBDatabase;
class IZEBView;
}  // namespace zeb

namespace grids {
class TZEBGridCore;
class TZEBGridSetting;
class TZEBMultiViewLinker;
class TGridControlCore;
}  // namespace grids

namespace vpq {

// One rule pair.
struct TVPQCalcRuleItemRecord {
  std::string Description;
  std::int32_t AuditID = -1;
  std::int32_t SubmitID = -1;
  std::string AuditText;
  std::string SubmitText;
  bool Differs = true;
};

// A growing list of rule pairs with an index by description (exact text; several items may
// share one).
class TVPQCalcRuleItemList {
 public:
  int Add(const TVPQCalcRuleItemRecord& item);
  // The indexes filed under the description in the order they were added; {-1} for none.
  std::vector<int> FindAll(const std::string& description) const;
  const TVPQCalcRuleItemRecord* GetItem(int index) const;
  TVPQCalcRuleItemRecord* GetItem(int index);
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear();

  // Difference lists only: the element type and the tab they belong to.
  std::int32_t ElementTypeID = -1;
  bool IsBill = false;

 private:
  std::vector<TVPQCalcRuleItemRecord> FItems;
  std::multimap<std::string, int> FIndex;
};

// One side's rule as read.
struct TVPQCalcRule {
  std::int32_t ID = -1;
  std::string Description, Text;
};

namespace VPQCalcRules {

// The maximal runs of ASCII letters and digits of a calculation expression.
std::vector<std::string> ExprTokens(const std::string& expr);
// Adds the tokens the list lacks (letter case ignored).
void AddExprTokens(std::vector<std::string>& codes, const std::string& expr);
// Each list gets what the other has and it lacks, then both are sorted.
void MergeCodeLists(std::vector<std::string>& a, std::vector<std::string>& b);
bool HasCode(const std::vector<std::string>& codes, const std::string& code);

// The codes the quantity expressions (table QtyCalcRule) of an element type use: one
// expression per Description (the first in table order), as the quantity rules of a type are
// grouped by what they compute.
std::vector<std::string> UsedCodes(const zeb::IZEBDatabase* database, std::int32_t elementType);
// Whether a row of table InternalQtyCalcRule belongs to the element type's list: its internal
// quantity is of that type and its code is among the used ones.
zeb::TZEBRecordPredicate RuleRowFilter(const zeb::IZEBDatabase* database, std::int32_t elementType,
                                       std::vector<std::string> usedCodes);
// Pairs B's rules into A's list by description: a single A rule takes the B rule unless it
// is already paired (then the B rule is listed on its own); among several, the first free
// one with the same text, else the first free one; with none free the B rule is listed on
// its own. Differs: the texts differ (ASCII case ignored) or a side lacks the rule.
void PairRules(TVPQCalcRuleItemList& audit, const TVPQCalcRuleItemList& submit);
// The differing items of the paired list, in its order.
void CollectDiffs(const TVPQCalcRuleItemList& audit, TVPQCalcRuleItemList& diffs);

}  // namespace VPQCalcRules

// One side's rules as a rule settings file lays them out ("Config\CalcRule\BQCalcRule.GSF"
// or "NormCalcRule.GSF"): a grid that is never shown, whose column 1 gives a rule's
// description and column 2 its text, below its title rows. The cell formats of column 2 are
// those the file gives the rule's row.
class TVPQCalcRuleGrid {
 public:
  TVPQCalcRuleGrid();
  ~TVPQCalcRuleGrid();
  TVPQCalcRuleGrid(const TVPQCalcRuleGrid&) = delete;
  TVPQCalcRuleGrid& operator=(const TVPQCalcRuleGrid&) = delete;

  // Lays the grid out by the file (read again only when the name changes; a file that cannot
  // be read raises naming it) and shows the view's rows; a nil view shows none.
  void Show(const std::string& settingsFile, const std::shared_ptr<zeb::IZEBView>& view);
  void Clear();
  // The rows shown, in grid order.
  std::vector<TVPQCalcRule> Rules() const;
  // The cell formats of column 2 in the row of the rule with that ID; false when no row
  // shows it.
  bool RuleTextAttribute(std::int32_t ruleID, grids::TCellAttributes asked,
                         grids::TCellAttrInfo& info) const;
  const std::string& SettingsFile() const { return FFile; }

 private:
  void Rebuild(std::unique_ptr<grids::TZEBGridSetting> setting);
  // In this order: the grid goes before the linker that binds it and the setting the linker
  // binds, and all of them before the control.
  std::unique_ptr<grids::TGridControlCore> FControl;
  std::unique_ptr<grids::TZEBGridSetting> FSetting;
  std::unique_ptr<grids::TZEBMultiViewLinker> FLinker;
  std::unique_ptr<grids::TZEBGridCore> FGrid;
  std::string FFile;
};

}  // namespace vpq
