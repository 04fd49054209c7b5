#pragma once

// The modal dialog in which the user ticks the floors and the element types of a related or
// same-position display: the floors of both takeoff projects on the left (changeable only
// when every floor pair joins one floor of each side), the element types by element group on
// the right, "保留设置" below.

#include <memory>
#include <string>
#include <vector>

#include "framework/gui/base_form.h"
#include "framework/tree_utils.h"
#include "ui/setup/floor_type_chooser.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class QPushButton;

namespace grids {
class TRichTreeView;
class TZEBMultiViewLinker;
class TZEBTreeView;
}  // namespace grids

namespace zeb {
class IZEBRecord;
}

namespace setup {

class TVPQSelectFloorAndEntTypeForm : public orva::TORVABaseForm {
 public:
  explicit TVPQSelectFloorAndEntTypeForm(const TVPQChooserRun& run);
  ~TVPQSelectFloorAndEntTypeForm() override;

  // Makes, fills, shows and frees the dialog; answers its result (kChooserOK or
  // kChooserCancel).
  static int Execute(const TVPQChooserRun& run);
  // Installs Execute as the program's chooser.
  static void Install();

  void FillFloorTree();
  void FillTypeTree(const mxt::TMXTElementTypeSet& types);
  // The OK button's work: the checked types appended to TypeCodes, the checked floors'
  // Codes as FloorCodes.
  void StoreChoice();
  void RevertToDefault();
  // Every node of the type tree (or of the floor tree) checked or unchecked.
  void CheckAllTypes(bool checked);
  void CheckAllFloors(bool checked);

  grids::TRichTreeView* FloorTree() const { return FFloorTree; }
  grids::TZEBTreeView* TypeTree() const { return FTypeTree; }
  QCheckBox* KeepOption() const { return FKeepOption; }
  QPushButton* OkButton() const { return FOk; }
  QAction* RevertAction() const { return FRevert; }
  QMenu* TypeMenu() const { return FTypeMenu; }
  QMenu* FloorMenu() const { return FFloorMenu; }
  const std::vector<TFloorInfo>& Floors() const { return FFloors; }

 private:
  bool IsGroupRecord(const std::shared_ptr<zeb::IZEBRecord>& record) const;
  void GetNodeImages(const std::shared_ptr<zeb::IZEBRecord>& record, int& image, int& selected);
  int IconIndex(const std::string& fileName);
  // Keeps a group's box and its types' boxes in step after a click.
  void TypeItemChanged(class QTreeWidgetItem* item);

  TVPQChooserRun FRun;
  std::unique_ptr<grids::TZEBMultiViewLinker> FLinker;
  std::vector<TFloorInfo> FFloors;
  orva::TORVATreeView FFloorNodes;
  std::vector<orva::TORVATreeNode*> FFloorItems;  // in FFloors order
  grids::TRichTreeView* FFloorTree;
  grids::TZEBTreeView* FTypeTree;
  QCheckBox* FKeepOption;
  QPushButton* FOk;
  QPushButton* FCancel;
  QMenu* FFloorMenu;
  QMenu* FTypeMenu;
  QAction* FRevert;
  bool FSyncing = false;
};

}  // namespace setup
