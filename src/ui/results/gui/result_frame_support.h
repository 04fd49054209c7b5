#pragma once

// What the windows of the result tables share: the comparison's data pool, the grid's images
// (sort glyphs and the attachment glyph) and the dialogs they hand their table.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "ui/results/result_table_support.h"

class QWidget;

namespace grids {
class TMirokViewGrid;
}
namespace orva {
class IORVABaseProject;
}
namespace mxt {
class TMXT2008Project4VPQ;
}
namespace zeb {
class IZEBModel;
class IZEBRecord;
}  // namespace zeb

namespace vpq {

class IVPQProject;
class TVPQCompareDataPool;

namespace VPQResultFrame {

// The empty frame a result window is built on, carrying the window's object name.
QWidget* NewFrame(QWidget* owner, const char* objectName);

// The takeoff project of side A or B, or its model; null without a project.
mxt::TMXT2008Project4VPQ* TakeoffOf(IVPQProject* project, bool sideA);
std::shared_ptr<zeb::IZEBModel> SideModelOf(IVPQProject* project, bool sideA);

// The record's integer field; -1 where the record has no such field.
std::int32_t IntField(const zeb::IZEBRecord& record, const char* name);

// Raises when the project is no comparison with result data.
TVPQCompareDataPool& PoolOf(orva::IORVABaseProject* project);

// The grid's images by name: the shared sort glyphs, then the attachment glyph ("attach").
class TGridImages {
 public:
  explicit TGridImages(grids::TMirokViewGrid& grid);
  std::int32_t IndexOf(const std::string& name) const;

 private:
  std::map<std::string, std::int32_t> FIndex;
};

// The memo dialog, the attached-files form, the workbook export of the grid and the images.
void SetDialogHooks(VPQResultTable::TDialogHooks& hooks, QWidget* parent,
                    grids::TMirokViewGrid& grid, std::shared_ptr<orva::IORVABaseProject> project,
                    std::shared_ptr<TGridImages> images);

}  // namespace VPQResultFrame

}  // namespace vpq
