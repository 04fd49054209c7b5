#include "sample_compare.h"

#include <filesystem>
#include <string>

#include "compare/compare_qty_store.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/engine_loader.h"
#include "sample_container.h"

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

void WriteComparisonProject(zeb::IZEBEngine& engine, const std::string& templateFile,
                            const zeb::IZEBModel& /*sideModel*/, const TComparisonFiles& files,
                            const std::string& staging, const std::string& kvtFile) {
  fs::remove_all(staging);
  fs::create_directories(staging);
  auto model = engine.CreateModel(true);
  engine.GetLoader()->Load(templateFile, *model);
  model->SetState(zeb::TZEBState::Ready);

  auto info = model->FindTable("Business", "ProjInfo")->Item(0);
  info->SetAsString("Description", "样例对量工程");
  info->SetAsString("ProjectAPath", files.PathA);
  info->SetAsString("ProjectBPath", files.PathB);
  auto setting = model->FindTable("Business", "ProjSetting")->Item(0);
  setting->SetAsString("ProjectAIP", files.OriginA.UnParseString());
  setting->SetAsString("ProjectBIP", files.OriginB.UnParseString());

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
