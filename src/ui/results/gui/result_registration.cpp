#include "ui/results/gui/result_registration.h"

#include <memory>

#include "framework/gui/module_registry.h"
#include "framework/gui/module_ui.h"
#include "ui/results/gui/floor_compare_frame.h"
#include "ui/results/gui/proj_info_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"

namespace vpq::VPQResultPage {

void RegisterFactories() {
  orva::ORVAProjectFrm::RegisterModule(
      0, "对比条件",
      std::make_shared<orva::TORVAEmptyPageFactory>("TVPQCompareConditionFormFactory"));
  orva::ORVAProjectFrm::RegisterModule(kResultPageID, kResultPageCaption,
                                       std::make_shared<TVPQCompareResultFormFactory>());
  // The modules in the order the page lists them; a pending one gives way to its module's
  // factory when that registers.
  auto& modules = orva::ORVARegistries::CompareResultModules();
  auto pending = [](const char* name) { return std::make_shared<orva::TORVAPendingFactory>(name); };
  modules.Register(kProjInfoModuleID, "工程信息", 1,
                   std::make_shared<TORVAProjInfoCompareResultModuleFactory>());
  modules.Register(103, "计算设置", 0, pending("TORVACalcSettingCompareResultModuleFactory"));
  modules.Register(102, "计算规则", 0, pending("TORVACalcRuleCompareResultModuleFactory"));
  modules.Register(kFloorModuleID, "楼层设置", 0,
                   std::make_shared<TORVAFloorCompareResultModuleFactory>());
  modules.Register(kQtyCompareModuleID, kQtyCompareCaption, 0,
                   std::make_shared<TORVAEDOQtyCompareResultModuleFactory>());
}

}  // namespace vpq::VPQResultPage
