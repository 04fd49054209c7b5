#pragma once

// The state of the difference-analysis module (量差分析) without its window: which upper
// tables the bid mode offers, which toolbar layout a view uses, the routing of the upper
// table's row to the one detail tab shown, and the heights of the two halves when one of
// them is maximised.

#include <array>
#include <cstdint>
#include <string>

#include "compare/results/result_intf.h"

namespace vpq {

inline constexpr int kLayoutSummary = 140;  // 总量差异表 shown
inline constexpr int kLayoutMap = 141;      // 示意图 shown below a detail table
inline constexpr int kLayoutDetail = 142;   // another detail tab shown
// What the maximised half leaves of the other.
inline constexpr int kCollapsedPanelHeight = 5;

enum class TVPQUpperTab : std::uint8_t { utElement = 0, utNorm = 1, utBill = 2 };
enum class TVPQLowerTab : std::uint8_t { ltMap = 0, ltProp = 1, ltFormula = 2, ltWork = 3 };
inline constexpr int kLowerTabCount = 4;
// 总量差异表 / 分量差异表 of the element tab.
enum class TVPQSumType : std::uint8_t { stSummary = 0, stDetail = 1 };

// The upper tabs and the bill/norm switch a bid mode gives.
struct TVPQModuleTabs {
  bool NormTab = false;
  bool BillTab = true;
  bool BillOrNormVisible = false;
  // The switch's index the mode sets (-1 leaves it).
  int BillOrNormIndex = -1;
};
TVPQModuleTabs ModuleTabsOfBidMode(std::int32_t bidMode);

// The arguments of one row change.
struct TVPQLastRow {
  TVPQGridLevel Level = TVPQGridLevel::glNone;
  TVPQTableKind TableKind = TVPQTableKind::tkElement;
  TVPQQtyKind QtyKind = TVPQQtyKind::qkBill;
  TVPQKeyReader KeyReader;
  std::int32_t FinishType = kNoFinishElementType;
  bool NewRow = false;
};

class TVPQQtyCompareModuleState {
 public:
  TVPQUpperTab UpperTab = TVPQUpperTab::utElement;
  TVPQSumType SumType = TVPQSumType::stSummary;
  TVPQLowerTab LowerTab = TVPQLowerTab::ltMap;
  int CurrentToolbarModuleID = kLayoutSummary;
  bool UpperMaximized = false;
  bool LowerMaximized = false;
  std::string SelectionTextA = "[ ]", SelectionTextB = "[ ]";

  // 140 for the summary view, else 141 with 示意图 shown and 142 with another tab.
  int GetToolbarModuleID() const;
  // Whether a detail table (bill, norm or 分量差异表) is the upper view.
  bool HasCurrentTable() const;
  // The CAD layer forms apply: 示意图 shown under a detail table on a floor, element or
  // drawn-element row.
  bool CadLayerFormsApply() const;

  // A tab's detail view; a tab keeps the first one registered. Views are not owned.
  void RegisterDetail(TVPQLowerTab tab, IVPQRowDetailIntf* view);
  void UnregisterDetails() { FDetails.fill(nullptr); }
  IVPQRowDetailIntf* Detail(TVPQLowerTab tab) const;

  // Routes a row to the shown tab's detail view only and keeps it as the last row; a row
  // arriving while one is handled is ignored. A view that raises still clears the guard.
  void RowChanged(const TVPQLastRow& row);
  // After the user comes back to the module: the shown tab gets the last row again.
  void ResendLastRow() { RowChanged(FLast); }
  const TVPQLastRow& LastRow() const { return FLast; }
  bool RowChanging() const { return FRowChanging; }

  // The heights of the upper and the lower half after maximising one (0 upper, 1 lower) or
  // restoring (any other value); from the current heights.
  std::array<int, 2> Maximize(int which, int top, int bottom);

 private:
  std::array<IVPQRowDetailIntf*, kLowerTabCount> FDetails{};
  TVPQLastRow FLast;
  bool FRowChanging = false;
  int FSavedTop = 0, FSavedBottom = 0;
};

}  // namespace vpq
