/*
 * Owns one module and its action list: CreateActionsModule builds it at most once, ActionsModule
 * lends a pointer that is null before creation and after release, and ReleaseActionsModule
 * destroys the module together with its child actions.
 */
#include "framework/gui/app_actions_module.h"

#include <memory>

#include "framework/gui/icons_module.h"

namespace orva {

namespace {

std::unique_ptr<TVPQAppActionsModule> GModule;

}  // namespace

TVPQAppActionsModule::TVPQAppActionsModule() {
  setObjectName("VPQAppActionsModule");
  auto* action = new QAction("导出差异文件(&J)...", this);
  action->setObjectName("acExportDiscrepancyFile");
  action->setProperty("category", "Tools");
  action->setStatusTip("标准图集维护");
  action->setToolTip("标准图集维护");
  connect(action, &QAction::triggered, this, [] {});
  FActions.push_back(action);
  // Images are assigned only if the icons module already exists, so it has to be created first.
  if (TORVAIconsModule* icons = ORVAIconsDM::IconsModule()) icons->AssignActionImages(FActions);
}

namespace VPQAppActions {

TVPQAppActionsModule* ActionsModule() {
  return GModule.get();
}

void CreateActionsModule() {
  if (!GModule) GModule = std::make_unique<TVPQAppActionsModule>();
}

void ReleaseActionsModule() {
  GModule.reset();
}

}  // namespace VPQAppActions

}  // namespace orva
