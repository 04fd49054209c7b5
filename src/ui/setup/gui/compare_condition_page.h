#pragma once

// The compare-condition page of the project form ("对比条件"): the registered condition
// modules as a tree in the navigation bar, each module made the first time its node is
// chosen and kept until the page goes; the chosen module fills the page. The status shows
// the two takeoff projects' names.

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/module_ui.h"

class QLabel;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace setup {

inline constexpr int kConditionPageID = 0;
inline constexpr char kConditionPageCaption[] = "对比条件";
inline constexpr char kConditionFormCaption[] = "对比设置";
inline constexpr int kProjInfoConditionID = 100;
inline constexpr int kFloorConditionID = 102;
inline constexpr int kPropertyConditionID = 103;

// A module of the page; after an undo or redo of the main form the shown module hears it.
class IVPQConditionModuleUI : public orva::IORVAModuleUI {
 public:
  virtual void AfterUndoRedo() = 0;
};

class IVPQConditionModuleFactory : public orva::IORVAFactory {
 public:
  // owner: the page's form; the module's control is made with it as parent.
  virtual std::shared_ptr<IVPQConditionModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) = 0;
};

namespace VPQCompareContidionFrm {

// Appends a module to the page's registry (ORVARegistries::CompareConditionModules); an entry
// with the same factory or id stays as it is, except that a pending entry of the id takes the
// factory. Pages made before see nothing of it. Answers the entry's index.
int RegisterModule(int moduleId, const std::string& caption,
                   std::shared_ptr<IVPQConditionModuleFactory> factory, bool isDefault);

}  // namespace VPQCompareContidionFrm

class TVPQCompareConditionForm : public orva::IORVAProjectModuleUI,
                                 public orva::IORVAMessageHandler {
 public:
  TVPQCompareConditionForm(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
                           orva::TORVAToolbarConfig* toolbarConfig);
  ~TVPQCompareConditionForm() override;
  TVPQCompareConditionForm(const TVPQCompareConditionForm&) = delete;
  TVPQCompareConditionForm& operator=(const TVPQCompareConditionForm&) = delete;

  void Init() override {}
  bool CanClose() override;
  void Deactivate() override;
  void Activate() override;
  void AfterActivate() override;
  void SetActive(bool active) override;
  void Refresh() override {}
  QWidget* GetControl() override;
  int GetLayoutID() override { return 0; }
  QWidget* GetNavBarControl() override;
  QWidget* GetStatusControl() override;

  // The run notices (starting, ended) reach the database grids of every module made: none of
  // them reads the comparison while a run changes it.
  void HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;
  // Passed to the shown module.
  void AfterUndoRedo();
  // Chooses the node of the index as the user does; false when the shown module kept it.
  bool SelectModule(int index);
  // The module id of the shown node, -1 when none.
  int CurrentModuleID() const;
  // The module of that id made by this page, nil when none.
  std::shared_ptr<IVPQConditionModuleUI> FindModule(int moduleId) const;
  // How many modules this page has made.
  int CreatedModuleCount() const;
  int ModuleCount() const { return static_cast<int>(FSlots.size()); }
  QTreeWidget* Tree() const;
  QLabel* StatusLabel() const;
  QStackedWidget* Pages() const { return FPages; }

 private:
  struct TSlot {
    int ID = 0;
    std::string Caption;
    bool IsDefault = false;
    std::shared_ptr<orva::IORVAFactory> Factory;
    std::shared_ptr<IVPQConditionModuleUI> Module;
    QWidget* Panel = nullptr;
  };

  void BuildTree();
  void ShowProjectNames();
  void CurrentNodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  bool SwitchTo(int index);
  IVPQConditionModuleUI* Current() const;
  void UndoEnded(void* sender);

  std::shared_ptr<orva::IORVABaseProject> FProject;
  orva::TORVAToolbarConfig* FToolbarConfig;
  std::vector<TSlot> FSlots;
  int FCurrent = -1;
  bool FUndoWatched = false;
  QPointer<QWidget> FForm;
  QStackedWidget* FPages = nullptr;
  QPointer<QTreeWidget> FTree;
  QPointer<QLabel> FStatus;
};

class TVPQCompareConditionFormFactory : public orva::IORVAProjectModuleFactory {
 public:
  std::shared_ptr<orva::IORVAProjectModuleUI> Create(
      QWidget* ownerForm, int moduleId, orva::TORVAToolbarConfig* toolbarConfig,
      orva::IORVAProgressBarIntf* progress, orva::IORVAMenuService* menuService,
      std::shared_ptr<orva::IORVABaseProject> project) override;
};

// Called by the program before the shell's start-up: page 0 with its three modules, and the
// options panel "其它".
void RegisterConditionPage();

}  // namespace setup
