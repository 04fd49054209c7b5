#pragma once

// The main menu bar as a service for the project pages: items are added, inserted and
// removed by path (toolbar_utils.h), and every item a module adds is recorded under its
// module id so that all of them can be shown or hidden at once. Module id -1 records
// nothing.

#include <QPointer>
#include <map>
#include <string>
#include <vector>

class QAction;
class QMenuBar;
class QWidget;

namespace orva {

inline constexpr char kEditMenuCaption[] = "编辑(&E)";

class IORVAMenuService {
 public:
  virtual ~IORVAMenuService() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual QAction* AddItem(QAction* action, const std::string& parentPath,
                           const std::string& caption, int moduleId) = 0;
  virtual QAction* AddSubmenu(QAction* action, const std::string& parentPath,
                              const std::string& caption, int moduleId) = 0;
  virtual QAction* AddSeparator(const std::string& name, const std::string& parentPath) = 0;
  virtual QAction* InsertItem(QAction* action, const std::string& refPath, bool before,
                              const std::string& caption, int moduleId) = 0;
  virtual QAction* InsertSubmenu(QAction* action, const std::string& refPath, bool before,
                                 const std::string& caption, int moduleId) = 0;
  virtual QAction* InsertSeparator(const std::string& name, const std::string& refPath,
                                   bool before) = 0;
  virtual void RemoveActionItem(QAction* action) = 0;
  virtual void RemoveItem(const std::string& name) = 0;
  // Moves the items of the form's own menu bar, last to first, right after the menu
  // "编辑(&E)" and records them; the form's menu bar is hidden.
  virtual void MergeMenu(QWidget* form, int moduleId) = 0;
  virtual void ShowModuleItems(int moduleId, bool visible) = 0;
};

class TORVAMainMenuService : public IORVAMenuService {
 public:
  explicit TORVAMainMenuService(QMenuBar* menuBar);

  void BeginUpdate() override;
  void EndUpdate() override;
  QAction* AddItem(QAction* action, const std::string& parentPath, const std::string& caption,
                   int moduleId) override;
  QAction* AddSubmenu(QAction* action, const std::string& parentPath, const std::string& caption,
                      int moduleId) override;
  QAction* AddSeparator(const std::string& name, const std::string& parentPath) override;
  QAction* InsertItem(QAction* action, const std::string& refPath, bool before,
                      const std::string& caption, int moduleId) override;
  QAction* InsertSubmenu(QAction* action, const std::string& refPath, bool before,
                         const std::string& caption, int moduleId) override;
  QAction* InsertSeparator(const std::string& name, const std::string& refPath,
                           bool before) override;
  void RemoveActionItem(QAction* action) override;
  void RemoveItem(const std::string& name) override;
  void MergeMenu(QWidget* form, int moduleId) override;
  void ShowModuleItems(int moduleId, bool visible) override;

  // Forgets every recorded item (the items stay in the menu bar).
  void Clear();
  // The items recorded under a module, in recording order.
  std::vector<QAction*> ModuleItems(int moduleId) const;
  QMenuBar* MenuBar() const;

 private:
  QAction* Record(QAction* item, int moduleId);

  QPointer<QMenuBar> FMenuBar;
  std::map<int, std::vector<QPointer<QAction>>> FModules;
  int FUpdates = 0;
};

}  // namespace orva
