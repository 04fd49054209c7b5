#pragma once

// The choice of tables for the batch export of difference tables ("设置批量导出"): a tree
// with check boxes of the summary tables, or of the element types under their groups, all
// ticked when it opens; OK writes the ticked names. And the batch export itself with the
// program's file question and progress window.

#include <QDialog>
#include <functional>
#include <string>

#include "report/batch_export.h"

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace report::gui {

class TVPQSetBatchExportForm : public QDialog {
  Q_OBJECT
 public:
  // entTypes: element types on the second level (else summary tables on the top level).
  explicit TVPQSetBatchExportForm(bool entTypes, QWidget* parent = nullptr);

  void FillSumTables();
  void FillEntTypes(const IVPQBatchExportFrame& frame);
  // Ticks every node; the first node becomes the top item and is selected.
  void SelectAll();
  void CancelAll();
  void ExpandAll();
  void CollapseAll();
  // The ticked (not partly ticked) nodes of the candidate level.
  void CollectTicked(TVPQTickedNames& tickedNames) const;

  QTreeWidget* Tree() const { return FTree; }
  QAction* ExpandAllAction() const { return FExpandAll; }
  QAction* CollapseAllAction() const { return FCollapseAll; }
  QAction* SelectAllAction() const { return FSelectAll; }
  QAction* CancelAllAction() const { return FCancelAll; }

  // Runs the dialog instead of exec() (tests); answers the modal result. Nil: exec().
  using TExecuteHook = std::function<int(TVPQSetBatchExportForm&)>;
  static void SetExecuteHook(TExecuteHook hook);
  int Run();

 private:
  void SetAllChecked(Qt::CheckState state);
  void MakeFirstCurrent();
  bool FEntTypes;
  QTreeWidget* FTree;
  QAction *FExpandAll, *FCollapseAll, *FSelectAll, *FCancelAll;
};

namespace VPQSetBatchExportFrm {

// True when confirmed with OK; tickedNames then holds the ticked tables. Cancel leaves it.
bool ChooseSumTables(IVPQBatchExportFrame& frame, TVPQTickedNames& tickedNames,
                     QWidget* parent = nullptr);
bool ChooseEntTypes(IVPQBatchExportFrame& frame, TVPQTickedNames& tickedNames,
                    QWidget* parent = nullptr);

}  // namespace VPQSetBatchExportFrm

// A batch export's progress in the program's progress window.
class TVPQBatchProgressWindow : public IVPQBatchProgress {
 public:
  void Show(std::int32_t max, const std::string& caption) override;
  void SetProgress(std::int32_t position, const std::string& text) override;
  void Hide() override;
};

// The batch exports with the save question and the program's progress window.
namespace VPQExportToExcelOperator {

bool ExportSumTables(IVPQBatchExportFrame& frame, const TVPQTickedNames& tickedNames,
                     const std::string& defaultFileName, std::function<void()> applySort);
bool ExportEntTypes(IVPQBatchExportFrame& frame, const TVPQTickedNames& tickedNames,
                    const std::string& defaultFileName, std::function<void()> applySort,
                    std::function<void()> applyFilters);

}  // namespace VPQExportToExcelOperator

}  // namespace report::gui
