#pragma once

// What the formula tab shows for one side of a comparison: the report quantities of a drawn
// element as its takeoff project computed them (name, formula, detailed formula, quantity,
// unit) in the order of the project's quantity dictionary, the quantity expressions of the
// work items the difference table collected for the element, and per quantity which of its
// texts differ from the other side's quantity of the same name.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/results/result_intf.h"

namespace mxt {
class TMXTEDOQtyManager;
}

namespace zeb {
class IZEBModel;
}

namespace vpq {

// One report quantity as the formula grid shows it.
struct TVPQFormulaQty {
  double Qty = 0;
  std::string Expr;
  std::string DetailExpr;
  std::string Name;
  std::string Unit;
  std::int32_t ElementID = -1;
};
using TVPQFormulaQtys = std::vector<TVPQFormulaQty>;

// Per quantity: 0 the detailed formula differs, 1 the formula, 2 the quantity (to 4
// decimals), 3 the unit, 4 the other side has no quantity of that name.
using TVPQQtyDiffFlags = std::array<bool, 5>;

// Five columns with the formula, six with the work items' quantity expressions first, or no
// texts at all.
enum class TVPQFormulaMode : std::uint8_t { fmNone, fmDetail, fmExpr };
TVPQFormulaMode FormulaModeOf(std::uint8_t tableKind);

// Which calculation rules a takeoff project has: 1 bill and norm, 2 norm only, else 0.
std::int32_t RuleKindOf(const zeb::IZEBModel& model);
// The report table to read for the quantity kind: true the bill rules', false the norm
// rules'; empty when the project has no such rules.
std::optional<bool> ReportTableOf(TVPQQtyKind kind, std::int32_t ruleKind);

// One work item of an element with its code and quantity expression.
struct TVPQElementWorkRow {
  std::string Code;
  std::string QtyExpr;
};
// The bill (norm) work items of an element in a takeoff model, in table order: its work
// quantities' items in work mode 0, its work items in work mode 1, none otherwise.
std::vector<TVPQElementWorkRow> ElementWorkRows(const zeb::IZEBModel& model, std::int32_t workMode,
                                                std::int32_t elementID, bool isBill);
// The work mode of a takeoff project's information, -1 when it has none.
std::int32_t WorkModeOf(const zeb::IZEBModel& model);

// The takeoff project of one side as the formula tab reads it.
class TVPQFormulaSource {
 public:
  TVPQFormulaSource() = default;
  TVPQFormulaSource(std::shared_ptr<zeb::IZEBModel> model, mxt::TMXTEDOQtyManager* quantities);

  std::int32_t RuleKind() const { return FRuleKind; }
  std::int32_t WorkMode() const { return FWorkMode; }
  // The drawn element's report quantities for the kind, in display order: by the position of
  // their row in "QtyDict" (element type and code), quantities without a row last. The row
  // names the quantity, and gives its unit when the store has none.
  TVPQFormulaQtys ReadQtys(std::int32_t edoID, TVPQQtyKind kind) const;
  // Whether the element has work items with quantity expressions of the kind.
  bool HasExprRows(std::int32_t elementID, TVPQQtyKind kind) const;
  // The quantity expressions of the element's work items whose code is one of codes (split
  // at ","; an entry may join codes with "/"), once per matching entry, joined by ",".
  std::string ExprText(std::int32_t elementID, TVPQQtyKind kind, const std::string& codes) const;

 private:
  std::shared_ptr<zeb::IZEBModel> FModel;
  mxt::TMXTEDOQtyManager* FQuantities = nullptr;
  std::int32_t FRuleKind = 0;
  std::int32_t FWorkMode = -1;
};

// The flags of each of self's quantities against other's; all clear when either is empty.
std::vector<TVPQQtyDiffFlags> QtyDiffFlags(const TVPQFormulaQtys& self,
                                           const TVPQFormulaQtys& other);

// The quantity choice's entry of a quantity: name and unit in brackets.
std::string QtyEntryText(const TVPQFormulaQty& qty);
// The quantity as the grid shows it, 4 decimals.
std::string QtyText(double qty);

// The height a row gets for a formula text of that many characters (wide characters count
// twice): 12 per started 24 characters, rounded half to even, but 18 below two; current when
// the text fits one line.
std::int32_t FormulaRowHeight(std::string_view formula, std::int32_t current);

// Ordinary-mode entries of the element choice.
std::string ElementEntryText(const std::string& name, std::int32_t edoID,
                             const std::string& axisText);
std::string PartEntryText(const std::string& name, std::int32_t edoID);
// Finish-mode entries of a finish's drawn elements: "(id)axis".
std::string FinishEdoEntryText(std::int32_t edoID, const std::string& axisText);
// The id in a "(id)..." finish entry; empty when there is none.
std::optional<std::int32_t> FinishEntryID(std::string_view entry);
// The finish name of a stored room-finish text: its first ";" entry without the "^$" marks.
std::string FinishNameOf(std::string_view stored);

}  // namespace vpq
