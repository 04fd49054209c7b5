/*
 * Keeps two registries: named docks, each a toolbar area of a window, and toolbars, held both by
 * name and in a list per module. Entries are guarded pointers that turn null when the window or
 * toolbar is deleted, so lookups skip or return null for them and they are purged on later calls.
 * Registering a toolbar reads the table once to fill the module lists; records added afterwards
 * need an explicit registration for their module.
 */
#include "framework/gui/toolbar_service.h"

#include <algorithm>

#include "base/str_utils.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/toolbar_utils.h"

namespace orva {

void TORVATBDockCenter::RegisterDock(const std::string& name, QMainWindow* window,
                                     Qt::ToolBarArea area, int moduleId) {
  // Dropping docks of deleted windows first frees their names for a new window.
  FDocks.erase(
      std::remove_if(FDocks.begin(), FDocks.end(), [](const auto& d) { return !d.Window; }),
      FDocks.end());
  if (FindDockInfo(name) != nullptr) return;
  FDocks.push_back({name, window, area, moduleId});
}

void TORVATBDockCenter::UnregisterDock(const std::string& name) {
  FDocks.erase(std::remove_if(FDocks.begin(), FDocks.end(),
                              [&](const auto& d) { return base::SameText(d.Name, name); }),
               FDocks.end());
}

// The pointer leads into the vector, so it holds only until a dock is registered or unregistered.
// An empty name is how a floating toolbar is recorded and matches nothing.
const TORVATBDockInfo* TORVATBDockCenter::FindDockInfo(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (const auto& dock : FDocks) {
    if (dock.Window && base::SameText(dock.Name, name)) return &dock;
  }
  return nullptr;
}

QMainWindow* TORVATBDockCenter::GetDock(const std::string& name) const {
  const TORVATBDockInfo* info = FindDockInfo(name);
  return info != nullptr ? info->Window.data() : nullptr;
}

std::string TORVATBDockCenter::DockNameOf(const QMainWindow* window, Qt::ToolBarArea area) const {
  for (const auto& dock : FDocks) {
    if (dock.Window == window && dock.Area == area) return dock.Name;
  }
  return {};
}

// A window with several docks is switched once per dock. The flag is not counted, so the repeats
// change nothing.
void TORVATBDockCenter::BeginUpdateAll() {
  for (const auto& dock : FDocks) {
    if (dock.Window) dock.Window->setUpdatesEnabled(false);
  }
}

void TORVATBDockCenter::EndUpdateAll() {
  for (auto it = FDocks.rbegin(); it != FDocks.rend(); ++it) {
    if (it->Window) it->Window->setUpdatesEnabled(true);
  }
}

TORVAToolbarCenter::TORVAToolbarCenter(std::shared_ptr<zeb::IZEBTable> table)
    : FTable(std::move(table)) {}

void TORVAToolbarCenter::RegisterToolbar(QToolBar* toolbar) {
  if (toolbar == nullptr) return;
  const std::string name = FromQ(toolbar->objectName());
  const std::string key = base::UpperCase(name);
  // A live toolbar keeps its name and a second one is ignored; an entry whose toolbar was deleted
  // is replaced.
  if (const auto it = FToolbars.find(key); it != FToolbars.end() && it->second) return;
  FToolbars[key] = toolbar;
  if (!TORVAToolbarOpr::IsMenuBar(toolbar)) TORVAToolbarOpr::TrimToolbarCaptions(toolbar);
  if (!FTable) return;
  const auto records = FTable->Select([&](zeb::IZEBRecord& record) {
    return base::SameText(record.GetAsString("ToolbarName"), name);
  });
  for (int i = 0; i < records->Count(); ++i) {
    AddToModule(toolbar, records->Item(i)->GetAsInteger("ModuleID"));
  }
}

// Leaves the name registry alone, so ToolbarByName does not find a toolbar registered only here.
void TORVAToolbarCenter::RegisterModuleToolbar(QToolBar* toolbar, int moduleId) {
  if (toolbar == nullptr) return;
  if (!TORVAToolbarOpr::IsMenuBar(toolbar)) TORVAToolbarOpr::TrimToolbarCaptions(toolbar);
  AddToModule(toolbar, moduleId);
}

void TORVAToolbarCenter::AddToModule(QToolBar* toolbar, int moduleId) {
  auto& list = FModules[moduleId];
  // Compares pointers, not names, so a list can hold two toolbars of the same name.
  if (std::find(list.begin(), list.end(), toolbar) == list.end()) list.emplace_back(toolbar);
}

// Also clears entries of toolbars deleted earlier. Module lists stay even when emptied, so
// GetModuleToolbars still returns them.
void TORVAToolbarCenter::UnregisterToolbar(QToolBar* toolbar) {
  for (auto it = FToolbars.begin(); it != FToolbars.end();) {
    it = (it->second == toolbar || !it->second) ? FToolbars.erase(it) : std::next(it);
  }
  for (auto& [module, list] : FModules) {
    list.erase(
        std::remove_if(list.begin(), list.end(), [&](const auto& t) { return t == toolbar || !t; }),
        list.end());
  }
}

// Entries may be null after a toolbar's deletion, so callers have to test each one.
const std::vector<QPointer<QToolBar>>* TORVAToolbarCenter::GetModuleToolbars(int moduleId) const {
  const auto it = FModules.find(moduleId);
  return it != FModules.end() ? &it->second : nullptr;
}

QToolBar* TORVAToolbarCenter::FindToolbar(const std::string& name, int moduleId) const {
  const auto* list = GetModuleToolbars(moduleId);
  if (list == nullptr) return nullptr;
  // Searching from the back lets the toolbar added last win over an older one of the same name.
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    if (*it && base::SameText(FromQ((*it)->objectName()), name)) return *it;
  }
  return nullptr;
}

QToolBar* TORVAToolbarCenter::ToolbarByName(const std::string& name) const {
  const auto it = FToolbars.find(base::UpperCase(name));
  return it != FToolbars.end() ? it->second.data() : nullptr;
}

}  // namespace orva
