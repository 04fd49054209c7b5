/*
 * Keeps the process-wide UI service and the registry of open forms per module. TORVAUiService
 * creates its form, dock and toolbar centres when they are first asked for and owns them until
 * ReleaseInstance. A form's dock server is stored as a property on the form and decides where
 * RegisterForm puts it, so it must be set before the form is registered.
 */
#include "framework/gui/ui_service.h"

#include <QVariant>
#include <algorithm>

#include "engine/model.h"
#include "engine/table.h"
#include "framework/gui/toolbar_service.h"
#include "framework/sys_model_manager.h"

namespace orva {

namespace {

constexpr char kDockServerProperty[] = "orvaDockServer";

std::unique_ptr<TORVAUiService> GInstance;

}  // namespace

void TORVAFormCenter::RegisterForm(QWidget* form, int moduleId) {
  if (form == nullptr) return;
  auto& list = FModules[moduleId];
  // Entries whose form is gone test as null and are dropped before the search.
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& f) { return !f; }),
             list.end());
  if (std::find(list.begin(), list.end(), form) != list.end()) return;
  if (ORVAFormService::DockServerOf(form) != nullptr) {
    // Forms with a dock server go to the front, the latest first. Registering a form again leaves
    // its place unchanged.
    list.insert(list.begin(), form);
  } else {
    list.emplace_back(form);
  }
}

void TORVAFormCenter::UnregisterForm(QWidget* form) {
  // A form may be listed under several modules, so each list is searched.
  for (auto& [module, list] : FModules) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& f) { return f == form || !f; }),
        list.end());
  }
}

std::vector<QWidget*> TORVAFormCenter::GetModuleForms(int moduleId) const {
  std::vector<QWidget*> forms;
  const auto it = FModules.find(moduleId);
  if (it == FModules.end()) return forms;
  for (const auto& form : it->second) {
    // Forms that died since the last registration change are still listed as null entries and are
    // skipped here.
    if (form) forms.push_back(form);
  }
  return forms;
}

namespace ORVAFormService {

void SetDockServer(QWidget* form, QMainWindow* server) {
  form->setProperty(kDockServerProperty, QVariant::fromValue<QObject*>(server));
}

QMainWindow* DockServerOf(const QWidget* form) {
  if (form == nullptr) return nullptr;
  // The property holds a plain QObject pointer, so it is cast back; an unset property gives null.
  return qobject_cast<QMainWindow*>(form->property(kDockServerProperty).value<QObject*>());
}

}  // namespace ORVAFormService

TORVAUiService& TORVAUiService::Instance() {
  if (!GInstance) GInstance = std::make_unique<TORVAUiService>();
  return *GInstance;
}

void TORVAUiService::ReleaseInstance() {
  // References obtained earlier become invalid, and the next Instance call builds a new service
  // with empty centres.
  GInstance.reset();
}

TORVAUiService::~TORVAUiService() {
  // The explicit resets fix the order, toolbars first and forms last, whatever order the members
  // are declared in.
  FToolbarCenter.reset();
  FTBDockCenter.reset();
  FFormCenter.reset();
}

TORVAFormCenter& TORVAUiService::GetFormCenter() {
  if (!FFormCenter) FFormCenter = std::make_unique<TORVAFormCenter>();
  return *FFormCenter;
}

TORVATBDockCenter& TORVAUiService::GetTBDockCenter() {
  if (!FTBDockCenter) FTBDockCenter = std::make_unique<TORVATBDockCenter>();
  return *FTBDockCenter;
}

TORVAToolbarCenter& TORVAUiService::GetToolbarCenter() {
  if (!FToolbarCenter) {
    auto model = TORVAUserInfo::Instance().GetModel();
    // The table is looked up only on the first call, so TORVAUserInfo must have its model by then.
    FToolbarCenter = std::make_unique<TORVAToolbarCenter>(model->FindTable("DB", "ToolbarInfo"));
  }
  return *FToolbarCenter;
}

}  // namespace orva
