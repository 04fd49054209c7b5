/*
 * Asks where to save a workbook, starting from a name derived from the proposal, and passes the
 * grid to the Excel exporter.
 */
#include "ui/results/gui/grid_export_dialog.h"

#include <QFileDialog>

#include "framework/gui/qt_text.h"
#include "report/grid_excel_export.h"

namespace vpq::VPQCommon {

bool ExportGridWithDialog(QWidget* parent, grids::TGridControlCore& grid,
                          const std::string& proposal, const std::string& sheet) {
  const std::string suggested = report::ORVAPQExportGridToExcel::GetExcelFileName(proposal);
  const std::string file = orva::FromQ(
      QFileDialog::getSaveFileName(parent, QString(), orva::ToQ(suggested), "Excel (*.xlsx)"));
  // An empty path means the dialog was cancelled; testing it first avoids an overwrite question
  // about no file.
  if (file.empty() || !report::ORVAPQExportGridToExcel::ConfirmOverwrite(file)) return false;
  return report::ORVAPQExportGridToExcel::ExportGridToExcel(grid, file, sheet);
}

}  // namespace vpq::VPQCommon
