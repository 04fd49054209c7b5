/*
 * Holds the module's view choices and decides from them which tabs, toolbar layout and panel
 * heights apply. A row change is stored first and then passed to the detail view registered for
 * the lower tab shown, so views must be registered before they can receive rows. The stored row
 * also serves resending and the CAD layer check.
 */
#include "ui/results/qty_compare_module.h"

namespace vpq {

TVPQModuleTabs ModuleTabsOfBidMode(std::int32_t bidMode) {
  TVPQModuleTabs tabs;
  // Mode 1 gives the bill tab with index 0, mode 2 the norm tab with index 1. Modes 3 to 5 show
  // the switch and leave its index at -1.
  tabs.NormTab = bidMode == 2;
  tabs.BillTab = !tabs.NormTab;
  tabs.BillOrNormVisible = bidMode >= 3 && bidMode <= 5;
  if (bidMode == 1) tabs.BillOrNormIndex = 0;
  if (bidMode == 2) tabs.BillOrNormIndex = 1;
  return tabs;
}

int TVPQQtyCompareModuleState::GetToolbarModuleID() const {
  // The element summary decides the layout whatever lower tab is chosen.
  if (UpperTab == TVPQUpperTab::utElement && SumType == TVPQSumType::stSummary)
    return kLayoutSummary;
  return LowerTab == TVPQLowerTab::ltMap ? kLayoutMap : kLayoutDetail;
}

bool TVPQQtyCompareModuleState::HasCurrentTable() const {
  return UpperTab != TVPQUpperTab::utElement || SumType == TVPQSumType::stDetail;
}

bool TVPQQtyCompareModuleState::CadLayerFormsApply() const {
  // The range test relies on the enum order from glFloor to glEDO.
  const auto level = FLast.Level;
  return LowerTab == TVPQLowerTab::ltMap && HasCurrentTable() && level >= TVPQGridLevel::glFloor &&
         level <= TVPQGridLevel::glEDO;
}

void TVPQQtyCompareModuleState::RegisterDetail(TVPQLowerTab tab, IVPQRowDetailIntf* view) {
  auto& slot = FDetails[static_cast<std::size_t>(tab)];
  if (slot == nullptr) slot = view;
}

IVPQRowDetailIntf* TVPQQtyCompareModuleState::Detail(TVPQLowerTab tab) const {
  return FDetails[static_cast<std::size_t>(tab)];
}

void TVPQQtyCompareModuleState::RowChanged(const TVPQLastRow& row) {
  // A view may trigger another row change while handling this one; that inner call returns before
  // it can overwrite FLast.
  if (FRowChanging) return;
  FRowChanging = true;
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{FRowChanging};
  FLast = row;
  if (IVPQRowDetailIntf* view = Detail(LowerTab)) {
    // The texts go first so the view already has them when it handles the row.
    view->SetSelectionTexts(SelectionTextA, SelectionTextB);
    view->RowChanged(row.Level, row.TableKind, row.QtyKind, row.KeyReader, row.FinishType,
                     row.NewRow);
  }
}

std::array<int, 2> TVPQQtyCompareModuleState::Maximize(int which, int top, int bottom) {
  if (which == 0 || which == 1) {
    FSavedTop = top;
    FSavedBottom = bottom;
    // Heights 300 and 200 with the upper half maximised give 495 and 5.
    const int sum = top + bottom;
    UpperMaximized = which == 0;
    LowerMaximized = which == 1;
    return UpperMaximized ? std::array<int, 2>{sum - kCollapsedPanelHeight, kCollapsedPanelHeight}
                          : std::array<int, 2>{kCollapsedPanelHeight, sum - kCollapsedPanelHeight};
  }
  // Restoring ignores the arguments and splits the saved sum evenly: 300 and 200 come back as 250
  // each. It therefore needs an earlier maximise.
  const int half = (FSavedTop + FSavedBottom) / 2;
  UpperMaximized = LowerMaximized = false;
  return {half, half};
}

}  // namespace vpq
