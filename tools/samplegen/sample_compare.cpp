#include "sample_compare.h"

#include <filesystem>
#include <string>

#include "compare/compare_qty_store.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "platform/engine_loader.h"
#include "sample_container.h"
#include "ui/setup/new_project.h"

namespace samplegen {

namespace {

namespace fs = std::filesystem;

}  // namespace

void ShiftPlan(TSamplePlan& plan, const TPoint& shift) {
  for (auto& element : plan.Elements)
    for (auto& point : element.Points) {
      point.X += shift.X;
      point.Y += shift.Y;
    }
  plan.Grid.Origin.X += shift.X;
  plan.Grid.Origin.Y += shift.Y;
}

base::TDateTime SampleCreationDate() {
  return base::EncodeDate(2026, 1, 5);
}

void WriteComparisonProject(zeb::IZEBEngine& engine, const std::string& templateFile,
                            const zeb::IZEBModel& /*sideModel*/, const TComparisonFiles& files,
                            const std::string& staging, const std::string& kvtFile) {
  fs::remove_all(staging);
  fs::create_directories(staging);
  // What a user does: 新建, pick the audit file, pick the submitted file, 完成.
  auto model = setup::TVPQNewProject::CreateComparison(
      {files.PathA, files.PathB, SampleCreationDate()}, templateFile);
  // Then the base points, as the set-base-point form hands them to the comparison.
  vpq::TVPQProject::WriteOrigin(*model, true, files.OriginA);
  vpq::TVPQProject::WriteOrigin(*model, false, files.OriginB);

  // The property conditions are the program's to fill: the comparison fills them from the
  // property sheets of its audit side when it first opens.
  model->TakePendingCommand();
  engine.GetSaver()->Save((fs::path(staging) / "ProjData.ZEB").string(), *model);

  vpq::TVPQCompareQtyManager store;
  store.Open((fs::path(staging) / vpq::kCompareQtyFile).string());
  store.Close();
  PackTakeoffContainer(staging, kvtFile);
}

}  // namespace samplegen
