/*
 * Hooks the compare-condition page into the project frame, gives that page its three modules, and
 * sets the factory for the other-option panel, all in one function that only hands over factories
 * and creates no widget itself.
 */
#include <memory>

#include "framework/gui/module_registry.h"
#include "framework/gui/module_ui.h"
#include "framework/gui/startup.h"
#include "ui/setup/gui/compare_condition_page.h"
#include "ui/setup/gui/condition_modules.h"
#include "ui/setup/gui/other_option_panel.h"

namespace setup {

void RegisterConditionPage() {
  // Page 0 comes first so that the pages keep their order 0, 1, 3.
  orva::ORVAProjectFrm::RegisterModule(kConditionPageID, kConditionPageCaption,
                                       std::make_shared<TVPQCompareConditionFormFactory>());
  // Function-local statics are built on the first call and shared afterwards, so a repeated call
  // would pass the same module factories again.
  static const auto projInfo = std::make_shared<TORVAProjInfoCompareConditionModuleFactory>();
  static const auto floor = std::make_shared<TORVAFloorCompareConditionModuleFactory>();
  static const auto property = std::make_shared<TORVAPropertyCompareConditionModuleFactory>();
  VPQCompareContidionFrm::RegisterModule(kProjInfoConditionID, "工程信息", projInfo, true);
  VPQCompareContidionFrm::RegisterModule(kFloorConditionID, "楼层设置", floor, false);
  VPQCompareContidionFrm::RegisterModule(kPropertyConditionID, "属性设置", property, false);
  static const auto other = std::make_shared<TORVAOtherOptionPanelFactory>();
  orva::KVT::SetOtherOptionPanelFactory(other);
}

}  // namespace setup
