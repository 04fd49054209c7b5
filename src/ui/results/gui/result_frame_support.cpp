/*
 * Gives the result table windows their common groundwork: getting from a project to one side's
 * takeoff model or to the comparison's data pool, loading glyphs into a grid and wiring a table's
 * dialog hooks. A window builds TGridImages on its grid first and then passes it to
 * SetDialogHooks, whose ImageIndex hook answers from it. The lookups by side, field or image name
 * answer null or -1 on a miss, while PoolOf throws.
 */
#include "ui/results/gui/result_frame_support.h"

#include <QPixmap>
#include <QWidget>

#include "base/exception.h"
#include "compare/vpq_project.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "framework/base_project.h"
#include "framework/gui/icons_module.h"
#include "projects/takeoff_project.h"
#include "report/grid_excel_export.h"
#include "ui/grids/gui/memo_dialog.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/attach_form.h"
#include "ui/results/gui/grid_export_dialog.h"
#include "ui/results/gui/grid_images.h"

namespace vpq::VPQResultFrame {

QWidget* NewFrame(QWidget* owner, const char* objectName) {
  auto* frame = new QWidget(owner);
  frame->setObjectName(objectName);
  return frame;
}

mxt::TMXT2008Project4VPQ* TakeoffOf(IVPQProject* project, bool sideA) {
  if (project == nullptr) return nullptr;
  return sideA ? project->GetProjectA() : project->GetProjectB();
}

std::shared_ptr<zeb::IZEBModel> SideModelOf(IVPQProject* project, bool sideA) {
  auto* takeoff = TakeoffOf(project, sideA);
  return takeoff ? takeoff->GetModel() : nullptr;
}

std::int32_t IntField(const zeb::IZEBRecord& record, const char* name) {
  auto field = record.Field(name);
  return field ? field->GetAsInteger() : -1;
}

// A null project, one of another type, one without an implementation and one without a pool all
// end in the same exception, so callers can use the reference unchecked.
TVPQCompareDataPool& PoolOf(orva::IORVABaseProject* project) {
  auto* vpqProject = dynamic_cast<IVPQProject*>(project);
  TVPQProject* impl = vpqProject != nullptr ? vpqProject->GetImplementation() : nullptr;
  if (impl == nullptr || impl->GetCompareDataPool() == nullptr)
    throw base::Exception("对比工程没有对比数据");
  return *impl->GetCompareDataPool();
}

TGridImages::TGridImages(grids::TMirokViewGrid& grid) {
  // The shared icon of the name, else the glyph the program ships in its image folder.
  const auto* icons = orva::ORVAIconsDM::IconsModule();
  for (const char* name : {"AscSort", "DecSort", "NoSort"}) {
    const int index = icons != nullptr ? icons->IndexOfIcon(name) : -1;
    QPixmap glyph = index >= 0 ? icons->Icon(index).pixmap(16, 16) : VPQCommon::ProgramGlyph(name);
    // An index is the list's size just before the append, so a skipped glyph leaves no gap: on an
    // empty list without a DecSort glyph, AscSort is 0, NoSort is 1 and DecSort stays unknown.
    if (glyph.isNull()) continue;
    FIndex[name] = static_cast<std::int32_t>(grid.Images().size());
    grid.Images().append(glyph);
  }
  // Only growth of the list tells that the attachment glyph was loaded; with three glyphs already
  // there it gets index 3.
  const auto before = grid.Images().size();
  VPQCommon::LoadAttachImage(grid);
  if (grid.Images().size() > before) FIndex["attach"] = static_cast<std::int32_t>(before);
}

std::int32_t TGridImages::IndexOf(const std::string& name) const {
  const auto it = FIndex.find(name);
  return it == FIndex.end() ? -1 : it->second;
}

// The hooks share ownership of project and images, but hold the grid by reference and the parent
// as a bare pointer, so both must outlive any use of ExportGrid.
void SetDialogHooks(VPQResultTable::TDialogHooks& hooks, QWidget* parent,
                    grids::TMirokViewGrid& grid, std::shared_ptr<orva::IORVABaseProject> project,
                    std::shared_ptr<TGridImages> images) {
  hooks.EditMemo = [](const std::string& title, std::string& text, bool readOnly) {
    return grids::TMemoDialog::EditMemo(title, text, readOnly);
  };
  hooks.EditAttachments = [project](std::string& reference) {
    if (auto* vpqProject = dynamic_cast<IVPQProject*>(project.get()))
      TVPQAttachfrm::Execute(*vpqProject, reference);
  };
  hooks.ExportGrid = [parent, &grid, project](const std::string& proposal,
                                              const std::string& sheet) {
    VPQCommon::ExportGridWithDialog(parent, grid,
                                    report::ORVAPQExportGridToExcel::InFolderOf(
                                        project ? project->GetFileName() : "", proposal),
                                    sheet);
  };
  hooks.ImageIndex = [images](const std::string& name) { return images->IndexOf(name); };
}

}  // namespace vpq::VPQResultFrame
