#pragma once

// "查看构件图元工程量计算式": the report quantities of one drawn element with their
// calculation expressions, on request the calculation rules behind them and a small
// calculator. Stays on top, shows modeless and hides when closed; its logic is
// TShowEDOQtyExprCore.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "report/show_edo_expr.h"
#include "report/show_edo_strategy.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTextEdit;
class QWidget;

namespace grids {
class TZEBGrid;
class TZEBGridSetting;
class TZEBMultiViewLinker;
}  // namespace grids

namespace lur {

class TShowEDOQtyExprForm : public QDialog, public vpq::IVPQShowEdoExprWindow {
  Q_OBJECT

 public:
  // Raises when the rule schema or its grid setting cannot be read.
  TShowEDOQtyExprForm(QWidget* owner, bool showRulesAtOnce, std::uint8_t tag,
                      mxt::TMXTEDOQtyManager* qtyManager, mxt::TMXT2008Project* project,
                      std::shared_ptr<zeb::IZEBDatabase> businessDatabase);
  ~TShowEDOQtyExprForm() override;

  void ShowEDO(mxt::TMXTElementDrawObj* edo) override;
  void HideRulePanel() override;
  // "图元不存在或者工程量为0".
  void ShowNoQtyPrompt();

  // The window as the strategy sees it.
  bool IsShown() const override { return isVisible(); }
  std::string Caption() const override;
  vpq::TVPQShowEdoFormAppearance Bounds() const override;
  void SetCaptionText(const std::string& caption) override;
  void SetWindowBounds(int left, int top, int width, int height) override;
  void ShowWindow() override;
  void HideWindow() override;

  std::function<void()> OnFormClose;
  std::function<void()> OnFormShow;

  TShowEDOQtyExprCore& Core() { return *FCore; }
  QRadioButton* BillButton() const { return rbtnBQ; }
  QRadioButton* NormButton() const { return rbtnNorm; }
  QComboBox* EntityBox() const { return cbEntity; }
  QComboBox* QuantityBox() const { return cbQuantity; }
  QTextEdit* ExprEdit() const { return reAutoExpr; }
  QPushButton* ShowRulesButton() const { return btnShowCalcRule; }
  QPushButton* DetailButton() const { return btnShowHideDetailExpr; }
  QPushButton* ManualButton() const { return btnShowManualExpr; }
  QPlainTextEdit* ManualEdit() const { return mmoManualExpr; }
  QLineEdit* ManualResult() const { return edtManualResult; }
  QWidget* RulePanel() const { return pnlBtm; }
  QWidget* ManualPanel() const { return pnlManualExpr; }
  grids::TZEBGrid* RuleGrid() const { return FRuleGrid; }

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildLayout();
  void FillEntityBox();
  void FillQuantityBox();
  void DrawLines();
  void ApplyPanels();
  void rbtnBQClick();
  void cbEntityChange();
  void cbQuantityChange();
  void btnShowCalcRuleClick();
  void btnShowHideDetailExprClick();
  void btnShowManualExprClick();
  void btnResetClick();
  void mmoManualExprChange();

  std::unique_ptr<TShowEDOQtyExprCore> FCore;
  TShowEDOExprPanels FPanels;
  bool FShowRulesAtOnce = false;
  std::uint8_t FTag = 0;
  bool FFilling = false;
  std::unique_ptr<grids::TZEBGridSetting> FGridSetting;
  std::unique_ptr<grids::TZEBMultiViewLinker> FLinker;
  grids::TZEBGrid* FRuleGrid = nullptr;

  QRadioButton* rbtnBQ = nullptr;
  QRadioButton* rbtnNorm = nullptr;
  QComboBox* cbEntity = nullptr;
  QComboBox* cbQuantity = nullptr;
  QTextEdit* reAutoExpr = nullptr;
  QPushButton* btnShowCalcRule = nullptr;
  QPushButton* btnShowHideDetailExpr = nullptr;
  QPushButton* btnShowManualExpr = nullptr;
  QPushButton* btnClose = nullptr;
  QWidget* pnlManualExpr = nullptr;
  QPlainTextEdit* mmoManualExpr = nullptr;
  QPushButton* btnReset = nullptr;
  QLineEdit* edtManualResult = nullptr;
  QWidget* pnlBtm = nullptr;
  QWidget* pnlCalcRule = nullptr;
  QSplitter* FSplitter = nullptr;
  int FManualHeight = 120;
  int FRuleHeight = 160;
};

// The expression strategy's maker of the viewer: a top-level window without a Qt parent, so
// that the strategy owning it frees it.
vpq::TVPQShowEdoExprWindowMaker ShowEDOExprWindowMaker();

}  // namespace lur
