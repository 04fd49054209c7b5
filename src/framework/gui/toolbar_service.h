#pragma once

// Registries of toolbar docks and toolbars. A dock is one toolbar area of a QMainWindow,
// registered under a name ("dkTop", ...) for a module; a toolbar belongs to the modules
// (project pages; -1 the main window) whose records in "ToolbarInfo" name it, or for which
// it was registered explicitly. Both registries forget a window or toolbar that is deleted.

#include <QMainWindow>
#include <QPointer>
#include <QToolBar>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zeb {
class IZEBTable;
}

namespace orva {

struct TORVATBDockInfo {
  std::string Name;
  QPointer<QMainWindow> Window;
  Qt::ToolBarArea Area = Qt::TopToolBarArea;
  int ModuleID = -1;
};

class TORVATBDockCenter {
 public:
  // Adds the dock unless a dock of that name is registered.
  void RegisterDock(const std::string& name, QMainWindow* window, Qt::ToolBarArea area,
                    int moduleId);
  void UnregisterDock(const std::string& name);
  // nil when unknown.
  const TORVATBDockInfo* FindDockInfo(const std::string& name) const;
  QMainWindow* GetDock(const std::string& name) const;
  // The registered name of a window's area, "" when none.
  std::string DockNameOf(const QMainWindow* window, Qt::ToolBarArea area) const;
  // Holds repainting of every registered dock's window; the ends run in reverse order.
  void BeginUpdateAll();
  void EndUpdateAll();
  int Count() const { return static_cast<int>(FDocks.size()); }

 private:
  std::vector<TORVATBDockInfo> FDocks;
};

class TORVAToolbarCenter {
 public:
  // table: "ToolbarInfo" of the user settings; may be nil (no records).
  explicit TORVAToolbarCenter(std::shared_ptr<zeb::IZEBTable> table);

  // Once per toolbar name: records it, trims its captions unless it holds the menu bar, and
  // adds it to the list of the module of every "ToolbarInfo" record that names it.
  void RegisterToolbar(QToolBar* toolbar);
  void RegisterModuleToolbar(QToolBar* toolbar, int moduleId);
  void UnregisterToolbar(QToolBar* toolbar);
  // nil when the module has no list.
  const std::vector<QPointer<QToolBar>>* GetModuleToolbars(int moduleId) const;
  // The last toolbar of that name in the module's list, or nil.
  QToolBar* FindToolbar(const std::string& name, int moduleId) const;
  // The registered toolbar of that name, or nil.
  QToolBar* ToolbarByName(const std::string& name) const;
  const std::shared_ptr<zeb::IZEBTable>& Table() const { return FTable; }

 private:
  void AddToModule(QToolBar* toolbar, int moduleId);

  std::shared_ptr<zeb::IZEBTable> FTable;
  std::map<std::string, QPointer<QToolBar>> FToolbars;  // by upper-case name
  std::map<int, std::vector<QPointer<QToolBar>>> FModules;
};

}  // namespace orva
