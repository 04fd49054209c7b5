/*
 * Compares the information of two takeoff projects row by row in one grid and exports that grid to
 * Excel. FillRows builds the row list from the comparison model and the models of both sides, then
 * sizes the grid; the module is the grid's own cell source, so text, colour and tree level are
 * looked up in that list when the grid asks. A notice that the floors were checked rebuilds the
 * rows, and ExportProjectInfo writes out the same grid.
 */
#include "ui/results/gui/proj_info_frame.h"

#include <QFileDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "framework/base_project.h"
#include "framework/gui/qt_text.h"
#include "projects/takeoff_project.h"
#include "report/grid_excel_export.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/result_frame_support.h"

namespace vpq {

namespace {

constexpr const char* kHeadings[] = {"", "属性名称", "审核工程", "送审工程"};

// A template because it is used with the comparison project and with the takeoff projects, whose
// pointer types differ. A null project gives a null model, so callers need not test first.
template <typename TProject>
std::shared_ptr<zeb::IZEBModel> InfoModelOf(TProject* project) {
  return project != nullptr ? project->GetModel() : nullptr;
}

}  // namespace

TVPQProjInfoCompareResultFrm::TVPQProjInfoCompareResultFrm(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project)
    : TVPQResultModule(VPQResultFrame::NewFrame(owner, "VPQProjInfoCompareResultFrm"),
                       kResultLayoutID),
      FProject(std::move(project)) {
  QWidget* frame = GetControl();
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  FGrid = new grids::TMirokViewGrid(frame);
  FGrid->setObjectName("gvgProjectInfo");
  FGrid->SetSource(this);
  FGrid->SetColCount(4);
  FGrid->SetColWidth(1, 200);
  FGrid->SetColWidth(2, 250);
  FGrid->SetColWidth(3, 250);
  FGrid->SetTreeLineCol(1);
  FGrid->SetShowTree(true);
  layout->addWidget(FGrid, 1);
  auto* panel = new QWidget(frame);
  panel->setObjectName("pnlExportProject");
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->addStretch(1);
  FExport = new QPushButton(orva::ToQ(kCaptionExportExcel), panel);
  FExport->setObjectName("btnExportProject");
  panelLayout->addWidget(FExport);
  layout->addWidget(panel);
  QObject::connect(FExport, &QPushButton::clicked, [this] { ExportProjectInfo(); });
  // Comes last because it sizes the grid, which must exist and have its source by then.
  FillRows();
}

grids::TMirokViewGrid* TVPQProjInfoCompareResultFrm::Grid() const {
  return FGrid;
}

QPushButton* TVPQProjInfoCompareResultFrm::ExportButton() const {
  return FExport;
}

void TVPQProjInfoCompareResultFrm::FillRows() {
  FRows.clear();
  if (auto model = InfoModelOf(FProject.get())) {
    auto* vpqProject = dynamic_cast<IVPQProject*>(FProject.get());
    // A side that is not loaded is passed on as a null model; the rows are still built from the
    // comparison model and the other side.
    auto modelA = vpqProject ? InfoModelOf(vpqProject->GetProjectA()) : nullptr;
    auto modelB = vpqProject ? InfoModelOf(vpqProject->GetProjectB()) : nullptr;
    FRows =
        BuildProjInfoRows(*model, modelA.get(), modelB.get(), TVPQInstalledNames::FromMachine());
  }
  // FGrid turns null when Qt deletes the widget. The rows are refreshed regardless, and only the
  // work on the grid is skipped.
  if (!FGrid) return;
  FGrid->BeginUpdate();
  // One row more than the data for the headings: 12 information rows make 13 grid rows, and no
  // rows leave the headings alone.
  FGrid->SetRowCount(static_cast<std::int32_t>(FRows.size()) + 1);
  FGrid->SetFixedRows(1);
  FGrid->EndUpdate();
  FGrid->Repaint();
}

void TVPQProjInfoCompareResultFrm::HandleMessage(int message, std::intptr_t, std::intptr_t) {
  if (message == kNoticeFloorsChecked) FillRows();
}

// Grid row 1 is FRows[0]. The heading row and rows past the end give null, which the callers test
// before reading.
const TVPQProjInfoRow* TVPQProjInfoCompareResultFrm::RowAt(std::int32_t gridRow) const {
  if (gridRow < 1 || gridRow > static_cast<std::int32_t>(FRows.size())) return nullptr;
  return &FRows[static_cast<std::size_t>(gridRow - 1)];
}

std::string TVPQProjInfoCompareResultFrm::QueryCellValue(std::int32_t col, std::int32_t row) {
  if (col < 0 || col > 3) return {};
  if (row == 0) return kHeadings[col];
  const TVPQProjInfoRow* info = RowAt(row);
  if (info == nullptr) return {};
  switch (col) {
    case 0:
      return std::to_string(row);
    case 1:
      return info->Name;
    case 2:
      return info->ValueA;
    default:
      return info->ValueB;
  }
}

void TVPQProjInfoCompareResultFrm::QueryCellAttribute(std::int32_t col, std::int32_t row,
                                                      grids::TCellAttributes,
                                                      grids::TCellAttrInfo& info) {
  if (row < 1) return;
  if (col == 1) info.BackColor = grids::kClInfoBk;
  const TVPQProjInfoRow* data = RowAt(row);
  // Set after the name column's background, so a differing row is coloured across all its columns,
  // the name included. Bold for headings is independent of the colour.
  if (data != nullptr && data->Differs) info.BackColor = kDifferColor;
  if (data != nullptr && data->IsHeading) info.FontStyle = grids::kFsBold;
}

std::int32_t TVPQProjInfoCompareResultFrm::QueryRowLevel(std::int32_t row) {
  const TVPQProjInfoRow* data = RowAt(row);
  // Headings are the roots of the tree and other rows sit one level below them, so the rows after
  // a heading belong to it until the next heading.
  return data != nullptr && data->IsHeading ? 0 : 1;
}

bool TVPQProjInfoCompareResultFrm::ExportProjectInfo() {
  if (!FGrid) return false;
  std::string base = FProject ? base::ExtractFileNameOnly(FProject->GetFileName()) : "";
  // The proposal combines the project's file name and the sheet name: a project file called Tower
  // leads to a name built from "Tower工程信息", passed through InFolderOf with the project's path.
  const std::string suggested =
      report::ORVAPQExportGridToExcel::GetExcelFileName(report::ORVAPQExportGridToExcel::InFolderOf(
          FProject ? FProject->GetFileName() : "", base + kProjInfoSheet));
  std::string file;
  // A set ChooseFile replaces the save dialog; an empty answer from either one cancels the export.
  if (ChooseFile) {
    file = ChooseFile(suggested);
  } else {
    file = orva::FromQ(QFileDialog::getSaveFileName(GetControl(), QString(), orva::ToQ(suggested),
                                                    "Excel (*.xlsx)"));
  }
  if (file.empty() || !report::ORVAPQExportGridToExcel::ConfirmOverwrite(file)) return false;
  return report::ORVAPQExportGridToExcel::ExportGridToExcel(*FGrid, file, kProjInfoSheet);
}

std::shared_ptr<IVPQResultModuleUI> TORVAProjInfoCompareResultModuleFactory::CreateModule(
    QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
    orva::TORVAToolbarConfig* /*toolbarConfig*/) {
  // Each call makes a new module, and the toolbar configuration is not used.
  return std::make_shared<TVPQProjInfoCompareResultFrm>(owner, std::move(project));
}

}  // namespace vpq
