#pragma once

// Result module 100 ("工程信息"): the project information of the audit and the submitted
// project side by side in a read-only tree grid, differing compared values on pale yellow,
// and the export of the grid to a workbook.

#include <QPointer>
#include <memory>
#include <vector>

#include "framework/gui/module_ui.h"
#include "ui/grids/cell_source.h"
#include "ui/results/gui/result_module.h"
#include "ui/results/proj_info_rows.h"

class QPushButton;

namespace grids {
class TMirokViewGrid;
}

namespace vpq {

inline constexpr int kProjInfoModuleID = 100;
inline constexpr char kCaptionExportExcel[] = "导出到Excel";
inline constexpr char kProjInfoSheet[] = "工程信息";
// Rows of differing compared values.
inline constexpr grids::TColor kDifferColor = 0x0080FFFF;

class TVPQProjInfoCompareResultFrm : public TVPQResultModule,
                                     public orva::IORVAMessageHandler,
                                     public grids::IGridCellSource {
 public:
  TVPQProjInfoCompareResultFrm(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project);

  // 3025, the source projects were reloaded: the rows are read again.
  void HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;

  // Reads the rows from the project.
  void FillRows();
  // Asks for a workbook and writes the grid to it; false when nothing was written.
  bool ExportProjectInfo();

  const std::vector<TVPQProjInfoRow>& Rows() const { return FRows; }
  grids::TMirokViewGrid* Grid() const;
  QPushButton* ExportButton() const;
  // Chooses the workbook's file (default: the project's name and "工程信息"); empty cancels.
  std::function<std::string(const std::string& suggested)> ChooseFile;

  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override;
  bool IsReadOnlyCell(std::int32_t, std::int32_t) override { return true; }
  std::int32_t QueryRowLevel(std::int32_t row) override;

 private:
  const TVPQProjInfoRow* RowAt(std::int32_t gridRow) const;

  std::shared_ptr<orva::IORVABaseProject> FProject;
  std::vector<TVPQProjInfoRow> FRows;
  QPointer<grids::TMirokViewGrid> FGrid;
  QPointer<QPushButton> FExport;
};

class TORVAProjInfoCompareResultModuleFactory : public IVPQResultModuleFactory {
 public:
  std::shared_ptr<IVPQResultModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) override;
};

}  // namespace vpq
