#pragma once

// The modules of the compare-condition page: "工程信息" (project-information items in their
// groups), "楼层设置" (floor settings) and "属性设置" (element properties per element type,
// chosen in a type tree). Each is a database grid of check boxes over the comparison model's
// condition rows with 全部选择, 全部取消 and 恢复默认; only NeedCompare takes input, and every
// change is one undoable step of the comparison project.

#include <QWidget>
#include <memory>
#include <string>

#include "ui/setup/compare_condition.h"
#include "ui/setup/gui/compare_condition_page.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zeb {
class TZEBForm;
class TZEBDBDataSource;
class TZEBViewProxy;
class IZEBView;
}  // namespace zeb

namespace grids {
class TZEBDBGrid;
}

namespace setup {

inline constexpr char kCaptionSelectAll[] = "全部选择";
inline constexpr char kCaptionSelectNone[] = "全部取消";
inline constexpr char kCaptionSetDefault[] = "恢复默认";
inline constexpr char kCaptionAllTypesDefault[] = "全部构件恢复默认";
inline constexpr char kCaptionExpandAll[] = "全部展开";
inline constexpr char kCaptionCollapseAll[] = "全部折叠";

enum class TVPQBulkAction : std::uint8_t { baSelectAll, baSelectNone, baSetDefault };

// What the three modules share: the grid over the comparison model, its three bulk actions
// in a popup menu, its edits and bulk changes logged as undoable commands.
class TVPQConditionGridFrame : public QWidget {
 public:
  TVPQConditionGridFrame(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project);
  ~TVPQConditionGridFrame() override;

  grids::TZEBDBGrid* Grid() const { return FGrid; }
  QAction* Action(TVPQBulkAction action) const;
  // Runs a bulk action as the menu does: one undoable step, also when it fails.
  void RunBulk(TVPQBulkAction action);
  // Redraws the grid from the model (after undo and redo).
  void RefreshGrid();
  orva::IORVABaseProject& Project() const { return *FProject; }

 protected:
  // The change of a bulk action on the rows the module covers.
  virtual void BulkChange(TVPQBulkAction action) = 0;
  void LoadGridSetting(const char* file);
  zeb::TZEBForm& Components() const { return *FComponents; }
  zeb::TZEBDBDataSource* DataSource() const { return FSource; }
  QMenu* Popup() const { return FPopup; }

  std::shared_ptr<orva::IORVABaseProject> FProject;

 private:
  std::unique_ptr<zeb::TZEBForm> FComponents;
  zeb::TZEBDBDataSource* FSource = nullptr;
  grids::TZEBDBGrid* FGrid = nullptr;
  QMenu* FPopup = nullptr;
  QAction* FActions[3] = {nullptr, nullptr, nullptr};
};

// Module 100: groups and their items; a group is ticked exactly when all its items are.
class TVPQProjInfoCompareConditionFrm : public TVPQConditionGridFrame {
 public:
  TVPQProjInfoCompareConditionFrm(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project);
  ~TVPQProjInfoCompareConditionFrm() override;

 protected:
  void BulkChange(TVPQBulkAction action) override;

 private:
  void LoadConditions();
  zeb::TZEBViewProxy* FGroups = nullptr;
  zeb::TZEBViewProxy* FItems = nullptr;
};

// Module 102.
class TVPQFloorCompareConditionFrm : public TVPQConditionGridFrame {
 public:
  TVPQFloorCompareConditionFrm(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
                               orva::TORVAToolbarConfig* toolbarConfig);
  ~TVPQFloorCompareConditionFrm() override;
  QLabel* Hint() const { return FHint; }

 protected:
  void BulkChange(TVPQBulkAction action) override;

 private:
  orva::TORVAToolbarConfig* FToolbarConfig;
  zeb::TZEBViewProxy* FRows = nullptr;
  QLabel* FHint = nullptr;
};

// Module 103: the element types in their groups on the left, the chosen type's properties on
// the right.
class TVPQPropertyCompareConditionFrame : public TVPQConditionGridFrame {
 public:
  TVPQPropertyCompareConditionFrame(QWidget* owner, orva::TORVAToolbarConfig* toolbarConfig,
                                    std::shared_ptr<orva::IORVABaseProject> project);
  ~TVPQPropertyCompareConditionFrame() override;

  QTreeWidget* Tree() const { return FTree; }
  QPushButton* DefaultButton() const { return FDefault; }
  // The node of an element type (or a group when level 0), nil when the tree has none.
  QTreeWidgetItem* FindNode(std::int32_t id, int level) const;
  // The rows the grid shows now.
  TRecords ShownRows() const;
  // "全部构件恢复默认": every row of every type back to its default, one undoable step.
  void ResetAllTypes();
  void ExpandAll();
  void CollapseAll();

 protected:
  void BulkChange(TVPQBulkAction action) override;

 private:
  void BuildTree();
  void ShowRows(bool all, std::int32_t typeId = 0);
  void NodeChanged(QTreeWidgetItem* current);

  orva::TORVAToolbarConfig* FToolbarConfig;
  zeb::TZEBViewProxy* FRows = nullptr;
  std::shared_ptr<zeb::IZEBView> FView;
  QTreeWidget* FTree = nullptr;
  QPushButton* FDefault = nullptr;
};

// The module each frame gives the page: the frame comes to the front and is enabled while
// shown, goes to the back and is disabled otherwise; undo and redo redraw its grid.
class TVPQConditionModule : public IVPQConditionModuleUI {
 public:
  explicit TVPQConditionModule(TVPQConditionGridFrame* frame);
  ~TVPQConditionModule() override;
  void Init() override {}
  bool CanClose() override { return true; }
  void Deactivate() override;
  void Activate() override;
  void AfterActivate() override {}
  void SetActive(bool) override {}
  void Refresh() override {}
  QWidget* GetControl() override;
  int GetLayoutID() override { return 0; }
  void AfterUndoRedo() override;
  TVPQConditionGridFrame* Frame() const;

 private:
  QPointer<TVPQConditionGridFrame> FFrame;
};

class TORVAProjInfoCompareConditionModuleFactory : public IVPQConditionModuleFactory {
 public:
  std::shared_ptr<IVPQConditionModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) override;
};

class TORVAFloorCompareConditionModuleFactory : public IVPQConditionModuleFactory {
 public:
  std::shared_ptr<IVPQConditionModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) override;
};

class TORVAPropertyCompareConditionModuleFactory : public IVPQConditionModuleFactory {
 public:
  std::shared_ptr<IVPQConditionModuleUI> CreateModule(
      QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project,
      orva::TORVAToolbarConfig* toolbarConfig) override;
};

}  // namespace setup
