/*
 * Puts items into one menu bar on behalf of modules and remembers which module added which. The
 * add and insert calls leave path handling to TORVAToolbarOpr and pass the resulting item through
 * Record, which files it under the module id in FModules; ShowModuleItems later walks that list.
 * Recorded items are held by QPointer, so an item destroyed elsewhere reads as null and is
 * skipped. BeginUpdate and EndUpdate must be paired, as they share one nesting counter.
 */
#include "framework/gui/menu_service.h"

#include <QMenuBar>

#include "framework/gui/qt_text.h"
#include "framework/gui/toolbar_utils.h"

namespace orva {

TORVAMainMenuService::TORVAMainMenuService(QMenuBar* menuBar) : FMenuBar(menuBar) {}

QMenuBar* TORVAMainMenuService::MenuBar() const {
  return FMenuBar.data();
}

// Calls may nest: Begin, Begin, End, End takes FUpdates through 1, 2, 1, 0, and painting is
// switched only at the first and last step.
void TORVAMainMenuService::BeginUpdate() {
  if (FUpdates++ == 0 && FMenuBar) FMenuBar->setUpdatesEnabled(false);
}

void TORVAMainMenuService::EndUpdate() {
  // A surplus call finds the counter at 0 and does nothing, so the count cannot go negative and
  // upset later pairs.
  if (FUpdates > 0 && --FUpdates == 0 && FMenuBar) FMenuBar->setUpdatesEnabled(true);
}

QAction* TORVAMainMenuService::Record(QAction* item, int moduleId) {
  if (item != nullptr && moduleId != -1) FModules[moduleId].emplace_back(item);
  return item;
}

QAction* TORVAMainMenuService::AddItem(QAction* action, const std::string& parentPath,
                                       const std::string& caption, int moduleId) {
  return Record(TORVAToolbarOpr::AddItem(FMenuBar, action, caption, parentPath), moduleId);
}

QAction* TORVAMainMenuService::AddSubmenu(QAction* action, const std::string& parentPath,
                                          const std::string& caption, int moduleId) {
  return Record(TORVAToolbarOpr::AddSubmenu(FMenuBar, action, caption, parentPath), moduleId);
}

QAction* TORVAMainMenuService::AddSeparator(const std::string& name,
                                            const std::string& parentPath) {
  // Separators carry no module id and are not recorded, so ShowModuleItems does not reach them.
  return TORVAToolbarOpr::AddSeparator(FMenuBar, name, parentPath);
}

QAction* TORVAMainMenuService::InsertItem(QAction* action, const std::string& refPath, bool before,
                                          const std::string& caption, int moduleId) {
  return Record(TORVAToolbarOpr::InsertItem(FMenuBar, action, caption, before, refPath), moduleId);
}

QAction* TORVAMainMenuService::InsertSubmenu(QAction* action, const std::string& refPath,
                                             bool before, const std::string& caption,
                                             int moduleId) {
  return Record(TORVAToolbarOpr::InsertSubmenu(FMenuBar, action, caption, before, refPath),
                moduleId);
}

QAction* TORVAMainMenuService::InsertSeparator(const std::string& name, const std::string& refPath,
                                               bool before) {
  return TORVAToolbarOpr::InsertSeparator(FMenuBar, name, before, refPath);
}

void TORVAMainMenuService::RemoveActionItem(QAction* action) {
  TORVAToolbarOpr::RemoveActionItem(FMenuBar, action);
}

void TORVAMainMenuService::RemoveItem(const std::string& name) {
  TORVAToolbarOpr::RemoveItem(FMenuBar, name);
}

void TORVAMainMenuService::MergeMenu(QWidget* form, int moduleId) {
  if (form == nullptr || !FMenuBar) return;
  auto* own = form->findChild<QMenuBar*>();
  if (own == nullptr) return;
  QAction* edit = nullptr;
  for (QAction* item : FMenuBar->actions()) {
    if (item->text() == kEditMenuCaption) edit = item;
  }
  // Taken before the loop, because removeAction shrinks the bar's own list.
  const QList<QAction*> items = own->actions();
  for (auto i = items.size(); i-- > 0;) {
    QAction* item = items.at(i);
    own->removeAction(item);
    // The place is looked up anew for each item, so it goes directly after the edit menu and in
    // front of those already moved. With File, Edit, Help and own items A, B the bar becomes File,
    // Edit, B, Help, then File, Edit, A, B, Help.
    const QList<QAction*> bar = FMenuBar->actions();
    const auto at = edit != nullptr ? bar.indexOf(edit) : -1;
    QAction* before = at >= 0 && at + 1 < bar.size() ? bar.at(at + 1) : nullptr;
    if (before != nullptr) {
      FMenuBar->insertAction(before, item);
    } else {
      FMenuBar->addAction(item);
    }
    // Recorded last to first, so ModuleItems lists merged items in reverse of their order on the
    // bar.
    Record(item, moduleId);
  }
  own->hide();
}

void TORVAMainMenuService::ShowModuleItems(int moduleId, bool visible) {
  const auto it = FModules.find(moduleId);
  // Leaving before BeginUpdate keeps the counter balanced.
  if (it == FModules.end()) return;
  BeginUpdate();
  for (const auto& item : it->second) {
    if (item) TORVAToolbarOpr::SetItemVisible(item, visible);
  }
  EndUpdate();
}

void TORVAMainMenuService::Clear() {
  FModules.clear();
}

std::vector<QAction*> TORVAMainMenuService::ModuleItems(int moduleId) const {
  std::vector<QAction*> items;
  const auto it = FModules.find(moduleId);
  if (it == FModules.end()) return items;
  for (const auto& item : it->second) {
    if (item) items.push_back(item);
  }
  return items;
}

}  // namespace orva
