#pragma once

// Module 102 ("计算规则") without its widgets: both sides' internal-quantity rules of one
// element type paired by description, the codes the type's quantity expressions use, and
// the difference lists the locate request and the differences view take.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zeb {
class IZEBDatabase;
}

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

// The codes the quantity expressions (table QtyCalcRule) of an element type use.
std::vector<std::string> UsedCodes(const zeb::IZEBDatabase* database, std::int32_t elementType);
// The internal-quantity rules (table InternalQtyCalcRule) of an element type whose code is
// among the used ones, in table order.
std::vector<TVPQCalcRule> RulesOf(const zeb::IZEBDatabase* database, std::int32_t elementType,
                                  const std::vector<std::string>& usedCodes);

// Pairs B's rules into A's list by description: a single A rule takes the B rule unless it
// is already paired (then the B rule is listed on its own); among several, the first free
// one with the same text, else the first free one; with none free the B rule is listed on
// its own. Differs: the texts differ (ASCII case ignored) or a side lacks the rule.
void PairRules(TVPQCalcRuleItemList& audit, const TVPQCalcRuleItemList& submit);
// The differing items of the paired list, in its order.
void CollectDiffs(const TVPQCalcRuleItemList& audit, TVPQCalcRuleItemList& diffs);

}  // namespace VPQCalcRules

}  // namespace vpq
