// The reject rules of a grid row, asked before a structural edit of the row (a delete, an
// insert, an insert of a child, a move, a level change): a rule of the matching type fits
// when each of its three-state values (0 any, 1 yes, 2 no) agrees with the edit and, for
// inserts, when it lists the target table; it rejects when its condition holds for the row.

#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/table.h"
#include "engine/view.h"
#include "ui/grids/custom_grid.h"
#include "ui/grids/grid_rules.h"
#include "ui/grids/multi_view_linker.h"

namespace grids {

bool TZEBCustomGridCore::RejectMatch(TZEBGridRuleType type, int row,
                                     const std::function<bool(TZEBGridRule&)>& filter) {
  TZEBCustomGridRules* rules = Handler().GetRules(-1, row);
  if (!rules) return false;
  for (TZEBGridRule* rule : rules->MatchList(type)) {
    if (!filter(*rule)) continue;
    if (rule->IsMatch(nullptr, nullptr, ValueCallback(), row, -1)) return true;
  }
  return false;
}

namespace {

bool AnyOr(std::int32_t ruleValue, bool probe) {
  return ruleValue == 0 || (ruleValue == 1) == probe;
}

// The target table's name as rules name it: "Db.Table" when the table is in a database.
std::string RuleTableName(zeb::IZEBView* view) {
  if (!view || !view->Table()) return {};
  std::shared_ptr<zeb::IZEBTable> table = view->Table();
  std::shared_ptr<zeb::IZEBDatabase> db = table->Database();
  return db ? db->Name() + "." + table->Name() : table->Name();
}

bool NameListed(const std::string& names, const std::string& name) {
  for (const std::string& item : SplitText(names, ';'))
    if (base::SameText(base::Trim(item), name)) return true;
  return false;
}

}  // namespace

bool TZEBCustomGridCore::MatchRejectDelete(int row, bool isTree) {
  return RejectMatch(TZEBGridRuleType::grtRejectDelete, row, [&](TZEBGridRule& rule) {
    return AnyOr(static_cast<TZEBRejectRule&>(rule).GetIsTree(), isTree);
  });
}

bool TZEBCustomGridCore::MatchRejectInsert(zeb::IZEBView* view, int row, bool isBefore, bool isTree,
                                           int level) {
  const std::string name = RuleTableName(view);
  return RejectMatch(TZEBGridRuleType::grtRejectInsert, row, [&](TZEBGridRule& rule) {
    auto& r = static_cast<TZEBRejectInsertRule&>(rule);
    return AnyOr(r.GetIsTree(), isTree) && AnyOr(r.GetIsBefore(), isBefore) &&
           (r.GetLevel() == -1 || r.GetLevel() == level) && NameListed(r.GetTableNames(), name);
  });
}

bool TZEBCustomGridCore::MatchRejectInsertChild(zeb::IZEBView* view, int row, bool isBefore,
                                                bool isTree) {
  const std::string name = RuleTableName(view);
  return RejectMatch(TZEBGridRuleType::grtRejectInsertChild, row, [&](TZEBGridRule& rule) {
    auto& r = static_cast<TZEBRejectInsertChildRule&>(rule);
    return AnyOr(r.GetIsTree(), isTree) && AnyOr(r.GetIsBefore(), isBefore) &&
           NameListed(r.GetTableNames(), name);
  });
}

bool TZEBCustomGridCore::MatchRejectMove(int row, bool isTree, bool isMoveUp, bool includeChild) {
  return RejectMatch(TZEBGridRuleType::grtRejectMove, row, [&](TZEBGridRule& rule) {
    auto& r = static_cast<TZEBRejectMoveRule&>(rule);
    return AnyOr(r.GetIsTree(), isTree) && AnyOr(r.GetIsMoveUp(), isMoveUp) &&
           AnyOr(r.GetIncludeChild(), includeChild);
  });
}

bool TZEBCustomGridCore::MatchRejectLevel(int row, bool isTree, bool isLevelUp, bool isFixPos) {
  return RejectMatch(TZEBGridRuleType::grtRejectLevel, row, [&](TZEBGridRule& rule) {
    auto& r = static_cast<TZEBRejectLevelRule&>(rule);
    return AnyOr(r.GetIsTree(), isTree) && AnyOr(r.GetIsLevelUp(), isLevelUp) &&
           AnyOr(r.GetIsFixPos(), isFixPos);
  });
}

}  // namespace grids
