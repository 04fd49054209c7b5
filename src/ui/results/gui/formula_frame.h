#pragma once

// The "计算式" tab of the difference analysis: how the audit project (left) and the submitted
// project (right) computed the quantities of the drawn elements behind the current result
// row, each side with a choice of drawn element, a choice of quantity and a grid of names,
// formulas, quantities and units; texts that differ between the sides are highlighted.
//
// The module makes one view with the comparison project, puts it on its tab and calls it
// through IVPQRowDetailIntf whenever the upper table's row changes. The view reads the
// selection sets of both takeoff projects (the tables select the row's drawn elements there)
// and changes nothing.

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "compare/results/result_intf.h"
#include "ui/grids/cell_source.h"
#include "ui/results/formula_view.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace grids {
class TMirokViewGrid;
}

namespace mxt {
class TMXTElementDrawObj;
}

namespace vpq {

class IVPQProject;
class TORVAPQSyncScroll;

inline constexpr char kFormulaTabCaption[] = "计算式";
inline constexpr char kCaptionAllQtys[] = "[全部]";
inline constexpr char kCaptionShowDetail[] = "显示详细计算式";
inline constexpr char kCaptionHideDetail[] = "隐藏详细计算式";
inline constexpr char kLabelElementName[] = "构件名称：";
inline constexpr char kLabelFinishElement[] = "装修构件：";
inline constexpr char kNoExpression[] = "无";
// Highlighted cells: RGB(255, 255, 128).
inline constexpr grids::TColor kFormulaDiffColor = 0x0080FFFF;

class TVPQFormulaFrm : public QWidget, public IVPQRowDetailIntf {
 public:
  // project: the comparison project, kept for the view's life (not owned).
  TVPQFormulaFrm(QWidget* owner, IVPQProject* project);
  ~TVPQFormulaFrm() override;

  void RowChanged(TVPQGridLevel level, TVPQTableKind tableKind, TVPQQtyKind qtyKind,
                  const TVPQKeyReader& keyReader, std::int32_t finishElementType,
                  bool newRow) override;
  void SetSelectionTexts(const std::string& textA, const std::string& textB) override;
  void SetMaximized(bool value) override;
  // The module's maximise callback, called with pmLower and pmRestore.
  void SetMaximizeCallback(TVPQSetPanelMaximized callback) { FMaximize = std::move(callback); }

  // Page synchronisation of the two grids; on after creation.
  void SetSync();
  void CancelSync();
  bool SyncOn() const { return FSync != nullptr; }
  // Detailed formulas on or off for both sides.
  void ToggleDetailed();

  std::string CellValue(bool sideA, std::int32_t col, std::int32_t row) const;
  void CellAttribute(bool sideA, std::int32_t col, std::int32_t row,
                     grids::TCellAttrInfo& info) const;

  // The controls and the data, for the program's tests.
  QComboBox* ElementBox(bool sideA) const;
  QComboBox* FinishBox(bool sideA) const;
  QComboBox* QtyBox(bool sideA) const;
  QGroupBox* SideBox(bool sideA) const;
  QLabel* NameLabel(bool sideA) const;
  QLabel* HintLabel(bool sideA) const;
  QPushButton* DetailButton(bool sideA) const;
  grids::TMirokViewGrid* Grid(bool sideA) const;
  QAction* MaximizeAction() const { return FMaximizeAction; }
  const TVPQFormulaQtys& Qtys(bool sideA) const;
  const std::vector<TVPQQtyDiffFlags>& DiffFlags(bool sideA) const;
  const std::string& ExprText(bool sideA) const;
  TVPQFormulaMode Mode() const { return FMode; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TEntry;
  struct TSide;

  TSide& SideOf(bool sideA) const { return *FSides[sideA ? 0 : 1]; }
  void BuildSide(TSide& side, QWidget* parent);
  void ClearSide(TSide& side);
  void LayoutTop(TSide& side);
  void FillEntries(TSide& side);
  void FillFinishEntries(TSide& side);
  void LoadSide(TSide& side);
  void LoadEdo(TSide& side, mxt::TMXTElementDrawObj* edo, bool askCodes);
  void ElementChanged(TSide& side);
  void FinishChanged(TSide& side);
  void MatchFinish(const std::string& entryText);
  void QtyChanged(TSide& side);
  void FillQtyBox(TSide& side);
  void RefreshFlags();
  void ResetGrid(TSide& side);
  void RepaintGrids();
  // The quantity a data row shows, or nil.
  const TVPQFormulaQty* QtyAt(const TSide& side, std::int32_t row, std::size_t* index) const;
  std::string AxisText(bool sideA, std::int32_t edoID) const;
  std::string DisplayName(bool sideA, std::int32_t edoID) const;

  IVPQProject* FProject = nullptr;
  std::array<std::unique_ptr<TSide>, 2> FSides;
  TVPQGridLevel FLevel = TVPQGridLevel::glNone;
  TVPQFormulaMode FMode = TVPQFormulaMode::fmNone;
  TVPQQtyKind FQtyKind = TVPQQtyKind::qkBill;
  TVPQKeyReader FKeyReader;
  std::int32_t FFinishElementType = kNoFinishElementType;
  bool FShowDetailed = false;
  bool FSyncingQty = false;
  bool FMatching = false;
  std::string FTextA, FTextB;
  TVPQSetPanelMaximized FMaximize;
  QPointer<QSplitter> FSplitter;
  QPointer<QAction> FSetSync, FCancelSync, FMaximizeAction;
  std::unique_ptr<TORVAPQSyncScroll> FSync;
};

}  // namespace vpq
