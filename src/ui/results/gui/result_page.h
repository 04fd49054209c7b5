#pragma once

// The result page of the project form ("对比结果"): the registered result modules as a tree
// in the navigation bar, each module made the first time its node is chosen and kept until
// the page goes; exactly one module is current, and toolbars and menus follow it. The page
// carries the comparison run ("对比计算(&C)...") and the reload of changed source projects
// ("刷新"), and passes the project form's messages on to the modules it made.

#include <QAction>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/run_entry.h"
#include "compare/vpq_project_intf.h"
#include "framework/gui/module_ui.h"
#include "ui/results/gui/result_module.h"
#include "ui/setup/calc_qty.h"

class QAction;
class QLabel;
class QMenuBar;
class QStackedWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace vpq {

class IVPQProject;

inline constexpr int kResultPageID = 1;
inline constexpr char kResultPageCaption[] = "对比结果";
inline constexpr char kCaptionCalcQuantity[] = "对比计算(&C)...";
inline constexpr char kCaptionRefresh[] = "刷新";
inline constexpr char kCaptionAutoSnap[] = "自动捕捉设置";
inline constexpr char kCaptionCompareMenu[] = "对比计算(&Q)";
inline constexpr char kCaptionGlobalToolbar[] = "全局工具栏";
inline constexpr char kMsgNothingChanged[] = "没有工程数据发生改变,是否继续刷新工程数据?";
inline constexpr char kMsgRefreshDone[] = "刷新成功!";
inline constexpr int kKeyF7 = 118;

// Messages the page passes on to its modules.
inline constexpr int kMsgBeforeRunComparison = kNoticeRunStarting;
inline constexpr int kMsgAfterRunComparison = kNoticeRunEnded;
inline constexpr int kMsgReloadFinished = kNoticeFloorsChecked;
inline constexpr int kMsgPageClosing = 2245;

// How a comparison run ended: none took place (nothing to do, or the user cancelled), it
// ran, or it failed (and said so itself).
enum class TVPQRunOutcome : std::uint8_t { roNotRun, roRan, roFailed };
// Runs a comparison of the project: checkChanges asks first whether the sources changed;
// progress, when given, shows a reload.
using TVPQComparisonRun = std::function<TVPQRunOutcome(IVPQProject& project, bool checkChanges,
                                                       orva::IORVAProgressBarIntf* progress)>;

class TVPQCompareResultPage : public orva::IORVAProjectModuleUI, public orva::IORVAMessageHandler {
 public:
  TVPQCompareResultPage(QWidget* owner, int pageId, std::shared_ptr<orva::IORVABaseProject> project,
                        orva::IORVAMenuService* menuService, orva::IORVAProgressBarIntf* progress,
                        orva::TORVAToolbarConfig* toolbarConfig);
  ~TVPQCompareResultPage() override;
  TVPQCompareResultPage(const TVPQCompareResultPage&) = delete;
  TVPQCompareResultPage& operator=(const TVPQCompareResultPage&) = delete;

  // Made by the project form.
  void Init() override {}
  bool CanClose() override;
  void Deactivate() override;
  void Activate() override;
  void AfterActivate() override;
  void SetActive(bool active) override;
  void Refresh() override;
  QWidget* GetControl() override;
  int GetLayoutID() override;
  // The module tree.
  QWidget* GetNavBarControl() override;
  // The project names.
  QWidget* GetStatusControl() override;
  void HandleMessage(int message, std::intptr_t wParam, std::intptr_t lParam) override;

  // The module of that id made by this page, nil when none.
  std::shared_ptr<IVPQResultModuleUI> FindModule(int moduleId) const;
  // The message to every module made so far, in table order.
  void BroadcastToModules(int message);
  // Chooses the node of the index as the user does; false when the current module kept it.
  bool SelectModule(int index);
  // The module id of the current node, -1 when none.
  int CurrentModuleID() const;
  int ModuleCount() const { return static_cast<int>(FSlots.size()); }
  // F7 goes to the difference analysis when it is current; true when a module used the key.
  bool HandleShortCut(int key);

  // "对比计算(&C)...": a run with the change check, showing a reload on the page's progress.
  void CalcQuantity();
  // "刷新": reloads the changed source projects (asking first when none changed); with the
  // difference analysis current, a run follows.
  void RefreshProjects();

  QTreeWidget* Tree() const;
  QLabel* StatusLabel() const;
  QAction* CalcAction() const { return FCalcAction; }
  QAction* RefreshAction() const { return FRefreshAction; }
  QToolBar* Toolbar() const;
  bool IsPageActive() const { return FActive; }

  // The run the page's commands start; none until the comparison engine is built in.
  static void SetComparisonRun(TVPQComparisonRun run);

 private:
  struct TSlot {
    int ID = 0;
    std::string Caption;
    bool IsDefault = false;
    std::shared_ptr<orva::IORVAFactory> Factory;
    std::shared_ptr<IVPQResultModuleUI> Module;
    QWidget* Panel = nullptr;
  };

  void CreateActions(int pageId);
  void BuildTree();
  void ShowProjectNames();
  void CurrentNodeChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  bool SwitchTo(int index);
  std::shared_ptr<IVPQResultModuleUI> CreateModule(TSlot& slot);
  IVPQResultModuleUI* Current() const;
  void ApplyLayout(int layoutId);
  TVPQRunOutcome Run(bool checkChanges, orva::IORVAProgressBarIntf* progress);

  std::shared_ptr<orva::IORVABaseProject> FProject;
  // The comparison's base-point form, kept while the page lives.
  std::shared_ptr<setup::IVPQSetOriginPointForm> FOriginForm;
  orva::IORVAMenuService* FMenuService;
  orva::IORVAProgressBarIntf* FProgress;
  orva::TORVAToolbarConfig* FToolbarConfig;
  int FPageID;
  std::vector<TSlot> FSlots;
  int FCurrent = -1;
  bool FActive = false;
  int FCurrentToolbarModuleID;
  bool FBuilding = false;
  QPointer<QWidget> FForm;
  QStackedWidget* FStack = nullptr;
  QPointer<QTreeWidget> FTree;
  QPointer<QLabel> FStatus;
  QPointer<QToolBar> FToolbar;
  QMenuBar* FMenuBar = nullptr;
  QAction* FCalcAction = nullptr;
  QAction* FRefreshAction = nullptr;
  // The main menu holds it; the form may be gone before the page.
  QPointer<QAction> FSnapAction;
};

class TVPQCompareResultFormFactory : public orva::IORVAProjectModuleFactory {
 public:
  std::shared_ptr<orva::IORVAProjectModuleUI> Create(
      QWidget* ownerForm, int moduleId, orva::TORVAToolbarConfig* toolbarConfig,
      orva::IORVAProgressBarIntf* progress, orva::IORVAMenuService* menuService,
      std::shared_ptr<orva::IORVABaseProject> project) override;
};

}  // namespace vpq
