#include "ui/results/gui/result_registration.h"

#include <memory>

#include "framework/gui/module_registry.h"
#include "framework/gui/module_ui.h"
#include "ui/results/gui/floor_compare_frame.h"
#include "ui/results/gui/proj_info_frame.h"
#include "ui/results/gui/result_page.h"

namespace vpq::VPQResultPage {

void RegisterFactories() {
  orva::ORVAProjectFrm::RegisterModule(
      0, "对比条件",
      std::make_shared<orva::TORVAEmptyPageFactory>("TVPQCompareConditionFormFactory"));
  orva::ORVAProjectFrm::RegisterModule(kResultPageID, kResultPageCaption,
                                       std::make_shared<TVPQCompareResultFormFactory>());
  orva::ORVARegistries::CompareResultModules().Register(
      kProjInfoModuleID, "工程信息", 1,
      std::make_shared<TORVAProjInfoCompareResultModuleFactory>());
  orva::ORVARegistries::CompareResultModules().Register(
      kFloorModuleID, "楼层设置", 0, std::make_shared<TORVAFloorCompareResultModuleFactory>());
}

}  // namespace vpq::VPQResultPage
