#pragma once

// What the quantity-expression viewer shows for one drawn element, apart from the window: the
// entries of its element and quantity choices, the lines of its expression text, the rows of
// its calculation-rule table, the radio buttons the bid mode allows, its panels and the small
// calculator. It reads the takeoff project, never changes it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/qty_calc_rule_matcher.h"

namespace zeb {
class IXIRNode;
class IXIRParser;
class IZEBDatabase;
class IZEBModel;
class IZEBRecord;
class IZEBTable;
}  // namespace zeb

namespace mxt {
class TMXT2008Project;
class TMXTEDOQtyManager;
class TMXTElementDrawObj;
}  // namespace mxt

namespace lur {

inline constexpr char kShowEDOExprCaption[] = "查看构件图元工程量计算式";
inline constexpr char kShowEDOExprAll[] = "[全部]";
inline constexpr char kShowEDOExprError[] = "???";
inline constexpr char kShowEDOExprNoQty[] = "图元不存在或者工程量为0";
inline constexpr char kShowEDOExprSchemaFile[] = "Config/QueryQty/ShowEDOExprSchema.ZEB";
inline constexpr char kShowEDOExprGridFile[] = "Config/QueryQty/ShowEDOExprSchema.GSF";
inline constexpr char kShowEDOExprRuleTable[] = "CalcRule";
inline constexpr char kShowEDOExprReportName[] = "ReportName";
inline constexpr char kShowEDOExprCalcRuleName[] = "CalcRuleName";
inline constexpr char kShowEDOExprDeductRelation[] = "DeductRelation";
inline constexpr char kShowEDOExprRuleID[] = "InternalQtyCalcRuleID";

// One line of the expression text; the quantity's name (bytes BoldStart to
// BoldStart + BoldLength) is bold.
struct TShowEDOExprLine {
  std::string Text;
  int BoldStart = -1;
  int BoldLength = 0;
};

namespace ShowEDOExpr {

// The text without its parts in "<" and ">" (nesting counted; an unclosed "<" drops the rest).
std::string RemoveNotes(std::string_view text);
// Replaces every "IIF(cond, yes, no)" (any case) by " (yes) " or " (no) " as holds answers
// for cond, until none is left; an empty text is "0". A malformed IIF (no comma, no closing
// parenthesis) ends the rewrite with the text as it stands.
std::string ResolveConditionals(std::string text,
                                const std::function<bool(const std::string& cond)>& holds);
// Drops every blank line that follows a blank line.
void CollapseBlankLines(std::vector<TShowEDOExprLine>& lines);
// What the calculator's result shows for its text (notes already removed): "" for a blank
// text, the value to 4 decimals, "???" when it cannot be computed. "pi" is 3.1416 and a "."
// that opens a number gets its "0".
std::string ManualResult(std::string_view text);

// The radio buttons' state for the project's bid mode (0 none, 1 bill only, 2 norm only,
// 3 both, the last kind chosen first).
struct TKindRadios {
  bool BillEnabled = true;
  bool NormEnabled = true;
  bool BillChecked = true;
  bool operator==(const TKindRadios&) const = default;
};
TKindRadios BidModeRadios(int bidMode, bool lastKindBill);
// The kind the last viewer closed with (bill when true); true when the program starts.
bool& LastKindBill();
// Element types whose position line is shown: swing windows, dormers, stairs, rooms, balconies.
bool ShowsPosition(std::int32_t elementTypeID);

}  // namespace ShowEDOExpr

// An entry of the element choice: the drawn elements of one element; empty for the first
// entry standing for the current element with its sub-elements.
struct TShowEDOExprEntity {
  std::string Text;
  std::vector<mxt::TMXTElementDrawObj*> EDOs;
};

// The visibility of the viewer's two bottom panels as the buttons switch them.
class TShowEDOExprPanels {
 public:
  bool RulePanelShown() const { return FRuleShown; }
  bool ManualPanelShown() const { return FManualShown; }
  bool RuleGridVisible() const { return FRuleGridVisible; }
  // "查看计算规则": hides the calculator, then switches the rule panel.
  void PressShowRules();
  // "显示手工算量"/"隐藏手工算量": hides the rule panel, shows the calculator on odd presses.
  void PressShowManual();
  std::string ManualCaption() const;
  // Another element or quantity: the rule panel goes unless rules show at once.
  void CheckRulePanel();
  // The comparison's formula tab takes the rule grid over.
  void HideRulePanel();
  void HideAll();

 private:
  bool FRuleShown = false;
  bool FManualShown = false;
  bool FRuleFlag = false;
  bool FRuleGridVisible = true;
  int FManualPresses = 0;
};

class TShowEDOQtyExprCore {
 public:
  // The rule model is loaded from schemaFile; a missing or unreadable file raises. business
  // is the project's "Business" database; nothing is owned but the rule model.
  TShowEDOQtyExprCore(mxt::TMXT2008Project* project, std::shared_ptr<zeb::IZEBDatabase> business,
                      mxt::TMXTEDOQtyManager* qtyStore, const std::string& schemaFile);
  ~TShowEDOQtyExprCore();
  TShowEDOQtyExprCore(const TShowEDOQtyExprCore&) = delete;
  TShowEDOQtyExprCore& operator=(const TShowEDOQtyExprCore&) = delete;

  // The radio buttons as the project's bid mode sets them at creation.
  ShowEDOExpr::TKindRadios InitialRadios() const;

  // Fills the choices for the element and selects the first entries; false (nothing changed)
  // when it is the element shown already.
  bool ShowEDO(mxt::TMXTElementDrawObj* edo);
  mxt::TMXTElementDrawObj* CurrentEDO() const { return FCurrentEDO; }

  const std::vector<TShowEDOExprEntity>& Entities() const { return FEntities; }
  int EntityIndex() const { return FEntityIndex; }
  // "[全部]" first, then "name(unit)" per quantity.
  std::vector<std::string> QtyEntries() const;
  int QtyIndex() const { return FQtyIndex; }

  // The user's choices; each refills what depends on it and redraws. SetBill answers
  // whether it chose again the quantity last chosen in the other kind.
  void SelectEntity(int index);
  void SelectQty(int index);
  bool SetBill(bool bill);
  bool IsBill() const { return FBill; }
  // Detailed expressions; redraws keeping the rule table.
  void SetDetailMode(bool detail);
  bool DetailMode() const { return FDetailMode; }
  // Shows the notes in "<...>" of expressions (the system option); applies at the next
  // redraw.
  void SetShowDescriptions(bool show) { FShowDescriptions = show; }

  // Draws the expression text of the choices again; the rules behind the quantities are
  // collected into the rule table unless keepRules.
  const std::vector<TShowEDOExprLine>& Redraw(bool keepRules);
  const std::vector<TShowEDOExprLine>& Lines() const { return FLines; }

  // "CalcRule" with ReportName, CalcRuleName, DeductRelation, InternalQtyCalcRuleID.
  const std::shared_ptr<zeb::IZEBModel>& RuleModel() const { return FRuleModel; }
  std::shared_ptr<zeb::IZEBTable> RuleTable() const;

  // The element's description, with its parent's in brackets.
  static std::string NameText(const mxt::TMXTElementDrawObj& edo);

 private:
  using TQty = TMXTReportQtyRecordObj;
  void CollectEntities(mxt::TMXTElementDrawObj& edo);
  void AddEntity(mxt::TMXTElementDrawObj* edo, bool append);
  void FillQtys();
  std::vector<TQty> ReadQtys(mxt::TMXTElementDrawObj& edo, const std::string* code) const;
  void AddLine(std::vector<TShowEDOExprLine>& lines, const TQty& qty) const;
  void AddHeader(std::vector<TShowEDOExprLine>& lines, mxt::TMXTElementDrawObj& edo) const;
  void AddPosition(std::vector<TShowEDOExprLine>& lines, mxt::TMXTElementDrawObj& edo) const;
  void CollectRules(mxt::TMXTElementDrawObj& edo, const TQty& qty);
  std::string ResolveFor(mxt::TMXTElementDrawObj& edo, const std::string& expr) const;

  mxt::TMXT2008Project* FProject = nullptr;
  std::shared_ptr<zeb::IZEBDatabase> FBusiness;
  mxt::TMXTEDOQtyManager* FQtyStore = nullptr;
  std::shared_ptr<zeb::IZEBModel> FRuleModel;
  std::unique_ptr<TMXTQtyCalcRuleMatcher> FRuleMatcher;
  std::unique_ptr<TMXTQtyCalcRuleMatcher> FInternalRuleMatcher;
  std::shared_ptr<zeb::IXIRParser> FExprParser;
  mxt::TMXTElementDrawObj* FCurrentEDO = nullptr;
  std::vector<TShowEDOExprEntity> FEntities;
  int FEntityIndex = -1;
  std::vector<TQty> FQtys;
  int FQtyIndex = 0;
  bool FBill = true;
  bool FDetailMode = false;
  bool FShowDescriptions = false;
  std::string FLastQtyName = kShowEDOExprAll;
  std::vector<TShowEDOExprLine> FLines;
};

}  // namespace lur
