/*
 * Collects the floors of two takeoff models, derives a group's check state from its rows, and
 * forwards a chooser run to a callback. The callback sits in one function-local static:
 * SetFloorAndEntTypeChooser replaces it, and ExecuteFloorAndEntTypeChooser calls it with a copy of
 * the run, completed from the project when neither model was given.
 */
#include "ui/setup/floor_type_chooser.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "compare/floor_pairs.h"
#include "compare/vpq_project_intf.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "projects/takeoff_project.h"

namespace setup {

namespace {

TVPQFloorAndEntTypeChooser& InstalledChooser() {
  static TVPQFloorAndEntTypeChooser chooser;
  return chooser;
}

}  // namespace

std::vector<TFloorInfo> CollectFloors(const zeb::IZEBModel* modelA, const zeb::IZEBModel* modelB) {
  std::vector<TFloorInfo> floors;
  std::unordered_set<std::string> seen;
  for (const zeb::IZEBModel* model : {modelA, modelB}) {
    auto table = model ? model->FindTable("Business", "Floor") : nullptr;
    if (!table) continue;
    auto rows =
        table->Select([](zeb::IZEBRecord& row) { return row.GetAsInteger("RegionID") == 0; });
    for (int i = 0; i < rows->Count(); ++i) {
      auto row = rows->Item(i);
      std::string code = row->GetAsString("Code");
      // Model A is walked first, so its row wins over B's with the same code; a code repeated
      // within one model is dropped too.
      if (!seen.insert(code).second) continue;
      floors.push_back(
          {row->GetAsString("Description"), std::move(code), row->GetAsInteger("StartFloorNo")});
    }
  }
  // Stable, so floors with equal start numbers keep A before B and their table order.
  std::stable_sort(floors.begin(), floors.end(), [](const TFloorInfo& a, const TFloorInfo& b) {
    return a.StartFloorNo < b.StartFloorNo;
  });
  return floors;
}

int GroupCheckState(const zeb::IZEBTable& groupDetail, std::int32_t groupID,
                    const mxt::TMXTElementTypeSet& types) {
  auto rows = groupDetail.Select(
      [groupID](zeb::IZEBRecord& row) { return row.GetAsInteger("ElementGroupID") == groupID; });
  int inSet = 0;
  for (int i = 0; i < rows->Count(); ++i)
    if (types.Contains(rows->Item(i)->GetAsInteger("ElementTypeID"))) ++inSet;
  // Tested before the full match, so a group without rows gives 0 instead of 1 (0 of 0). With 3 of
  // 5 rows in the set the result is 2.
  if (inSet == 0) return 0;
  return inSet == rows->Count() ? 1 : 2;
}

void TVPQChooserRun::FillFromProject() {
  if (!Project) return;
  if (auto* a = Project->GetProjectA()) ModelA = a->GetModel();
  if (auto* b = Project->GetProjectB()) ModelB = b->GetModel();
  // The closure keeps this raw pointer, so the project must outlive the run and its copies. The
  // container is asked at each call, not now.
  vpq::IVPQProject* project = Project;
  IsOneToOne = [project] {
    auto* floors = project->GetFloorContainer();
    return floors && floors->OneToOne();
  };
}

void SetFloorAndEntTypeChooser(TVPQFloorAndEntTypeChooser chooser) {
  InstalledChooser() = std::move(chooser);
}

int ExecuteFloorAndEntTypeChooser(const TVPQChooserRun& run) {
  const auto& chooser = InstalledChooser();
  // Calling an empty std::function would throw, hence the early answer.
  if (!chooser) return kChooserCancel;
  TVPQChooserRun filled = run;
  // A single preset model is enough to skip the fill; IsOneToOne then stays as the caller left it.
  if (filled.Project && !filled.ModelA && !filled.ModelB) filled.FillFromProject();
  return chooser(filled);
}

}  // namespace setup
