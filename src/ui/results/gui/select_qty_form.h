#pragma once

// "选择工程量": the check-box tree of element groups, element types and their report
// quantities. The tree and every command are TVPQSelectQty's; the form shows them.

#include <QDialog>
#include <functional>
#include <memory>

#include "ui/results/select_qty.h"

class QAction;
class QPushButton;

namespace grids {
class TRichTreeView;
}
namespace lur {
class IVPQReportViewStateService;
}
namespace orva {
class IORVABaseProject;
}

namespace vpq {

class TVPQSelectQtyForm : public QDialog {
 public:
  // setModified marks the comparison modified when OK writes the choices.
  TVPQSelectQtyForm(std::shared_ptr<zeb::IZEBModel> model, std::shared_ptr<zeb::IZEBModel> defaults,
                    TVPQEntTypeQtyList types, int mode, bool firstEntry, std::int32_t qtyId,
                    const std::string& entTypeName, std::function<void()> setModified,
                    QWidget* parent = nullptr);

  // "选择工程量" of the report preview (mode 2) for the current report: the element types and
  // quantities of the element difference provider of the report's kind (bill or norm), the
  // shipped defaults for quantities without a stored choice. True when confirmed with OK.
  static bool ExecuteForReport(orva::IORVABaseProject& project,
                               lur::IVPQReportViewStateService& viewState, bool firstEntry,
                               QWidget* parent = nullptr);

  TVPQSelectQty& Logic() { return FLogic; }
  grids::TRichTreeView* TreeView() const { return FView; }
  QPushButton* SubmitButton() const { return FSubmit; }
  QPushButton* AbortButton() const { return FAbort; }
  QPushButton* DefaultButton() const { return FDefault; }
  // The context menu's actions in menu order: 全选, 全消, 展开, 折叠, 默认, and the two
  // same-name actions.
  const std::vector<QAction*>& MenuActions() const { return FActions; }
  // Enables the same-name actions while a quantity node is selected.
  void UpdateActions();

 private:
  void Run(const std::function<void()>& command);
  void ShowTree();

  TVPQSelectQty FLogic;
  std::function<void()> FSetModified;
  grids::TRichTreeView* FView;
  QPushButton *FSubmit, *FAbort, *FDefault;
  std::vector<QAction*> FActions;
};

}  // namespace vpq
