#pragma once

// The floor and element check trees: a frame with a toolbar (expand, collapse, select all,
// select none) over a check-box tree built level by level from records of a model, for the
// forms that work floor by floor. TMXTFloorTreeFrame fills it with the regions and floors of a
// takeoff model, with their icons and, on request, each floor's elevation range.

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "edit/floor_tree.h"

class QAction;
class QMenu;
class QToolBar;
class QTreeWidgetItem;

namespace grids {
class TRichTreeView;
}

namespace orva {
class TORVAIconsModule;
}

namespace mxt {

class TMXTFloorElementBaseFrame : public QWidget {
 public:
  using TRecordPtr = TMXTFloorElementTree::TRecordPtr;
  using TNodeEvent = std::function<void(orva::TORVATreeNode* node, const TRecordPtr& record)>;

  explicit TMXTFloorElementBaseFrame(QWidget* parent = nullptr);
  ~TMXTFloorElementBaseFrame() override;

  // Icons of the tree from the program's icons module; expand actions shown, select and
  // same-name actions hidden.
  virtual void InitFrame();

  bool SetLevels(TMXTViewConfigDynArray levels, const std::string& title);
  bool BuildRegionFloorLevels(std::shared_ptr<zeb::IZEBView> regions,
                              std::shared_ptr<zeb::IZEBView> floors, const std::string& title,
                              bool collapseSingleRegion);
  void ExpandAll();
  void CollapseAll();
  void CheckAll();
  void UncheckAll();
  std::shared_ptr<zeb::IZEBRecordList> GetCheckedRecords(int level) const;
  std::shared_ptr<zeb::IZEBRecordList> GetCheckedFloors() const;
  void ShowCheckboxes(bool flag);
  void ShowExpandActions(bool flag);
  void ShowSelectActions(bool flag);
  void ShowSameNameActions(bool flag);
  void ShowToolbar(bool flag);
  void SetKeepEmptyBranches(bool flag) { FTree.SetKeepEmptyBranches(flag); }

  const std::string& Title() const { return FTree.Title(); }
  bool HasRoot() const { return FTree.HasRoot(); }
  TMXTFloorElementTree& Tree() { return FTree; }
  grids::TRichTreeView* TreeView() const { return FTreeView; }
  QToolBar* Toolbar() const { return FToolbar; }
  QMenu* PopupMenu() const { return FPopup; }
  QAction* ExpandAllAction() const { return FExpandAll; }
  QAction* CollapseAllAction() const { return FCollapseAll; }
  QAction* SelectAllAction() const { return FSelectAll; }
  QAction* NoSelectAllAction() const { return FNoSelectAll; }
  QAction* SelectSameNameAction() const { return FSelectSameName; }
  QAction* NoSelectSameNameAction() const { return FNoSelectSameName; }
  QAction* SameNameSeparator() const { return FSeparator; }
  // The tree item of a node.
  QTreeWidgetItem* ItemOf(const orva::TORVATreeNode* node) const;

  std::function<bool(const TRecordPtr& record, std::string& text)> OnGetNodeText;
  std::function<void(const TRecordPtr& record, int& imageIndex, int& selectedIndex)>
      OnGetNodeImages;
  TNodeEvent OnNodeClick;
  TNodeEvent OnNodeDblClick;
  TNodeEvent OnChange;
  TNodeEvent OnStateChanged;
  std::function<void(const TRecordPtr& record, const std::string& text)> OnEdited;
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>
      OnMouseDown;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  orva::TORVAIconsModule* Icons() const { return FIcons; }
  // Runs build, which fills the tree anew, and shows the result; no change is told meanwhile.
  bool Rebuild(const std::function<bool()>& build);

 private:
  // Shows the tree again from its nodes, with their icons.
  void ShowTree();
  void UpdateIcon(QTreeWidgetItem* item);
  orva::TORVATreeNode* NodeOfItem(const QTreeWidgetItem* item) const;
  void UpdateSeparator();

  TMXTFloorElementTree FTree;
  grids::TRichTreeView* FTreeView;
  QToolBar* FToolbar;
  QMenu* FPopup;
  QAction* FExpandAll;
  QAction* FCollapseAll;
  QAction* FSelectAll;
  QAction* FNoSelectAll;
  QAction* FSelectSameName;
  QAction* FNoSelectSameName;
  QAction* FSeparator;
  orva::TORVAIconsModule* FIcons = nullptr;
  bool FSelectShown = false;
  bool FSameNameShown = false;
  bool FRebuilding = false;
};

class TMXTFloorTreeFrame : public TMXTFloorElementBaseFrame {
 public:
  explicit TMXTFloorTreeFrame(QWidget* parent = nullptr);

  // The region elements and every floor of a takeoff model.
  bool BuildFromModel(zeb::IZEBModel& model, bool collapseSingleRegion, const std::string& title);
  // Floor captions with their elevation range; off after construction.
  bool ShowElevations() { return Tree().ShowElevations(); }
  void SetShowElevations(bool value) { Tree().SetShowElevations(value); }

 private:
  void NodeImages(const TRecordPtr& record, int& imageIndex, int& selectedIndex);
  // The icon of an image file named in the element type dictionary; -1 when none.
  int IconOfFile(const std::string& fileName);
};

}  // namespace mxt
