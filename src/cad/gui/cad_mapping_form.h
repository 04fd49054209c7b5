#pragma once

// The column mapping dialog of a drawn table: the table read from the drawing as an editable
// grid, whose yellow first row assigns every column to a field of the element type the
// schedule creates. Rows and columns can be deleted, copied and merged (from the buttons or the
// grid's popup menu), cells edited, ranges filled by dragging the selection's corner, texts
// found and replaced ("批量替换"), and each row's floors chosen in the floor dialog. OK refuses a
// mapping with no column mapped or a field chosen twice. Its behaviour is
// TMXTTableMappingLogic (cad/cad_mapping_logic.h); this is its window.

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_mapping_logic.h"
#include "cad/cad_table_identifier.h"
#include "framework/gui/base_form.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace grids {
class TMirokViewGrid;
}

namespace zeb {
class IZEBModel;
}

namespace mxt::gui {

class TMappingForm : public orva::TORVADialog2BaseForm, public IMXTTableMappingDialog {
 public:
  TMappingForm(QWidget* parent, std::shared_ptr<zeb::IZEBModel> sysModel,
               std::shared_ptr<zeb::IZEBModel> projectModel);
  ~TMappingForm() override;

  // IMXTTableMappingDialog
  void SetCaption(const std::string& caption) override;
  std::vector<std::string>& TypeNames() override { return FLogic->TypeNames; }
  void Bind(TMXTCADTableIdentifier* identifier) override;
  std::vector<std::string>& FieldNames() override { return FLogic->FieldNames; }
  std::vector<int>& Mapping() override { return FLogic->Mapping; }
  void SetFieldFilter(TMXTTableFieldFilter filter) override;
  void ShowRegions(const std::vector<std::string>& regions, const std::string& selected) override;
  void HideRegions() override;
  bool RegionsShown() const override;
  std::string RegionText() const override;
  bool ExecuteModal() override;

  // The replace target's change handler: focuses the found cell.
  void FocusFoundCell(int row, int col) { FLogic->FocusFoundCell(row, col); }
  // OK: closes with the OK result when the mapping is valid, else says "错误的对应关系！".
  void BtnOKClick();
  // Enables the actions as the grid stands.
  void UpdateActions();

  TMXTTableMappingLogic& Logic() const { return *FLogic; }
  grids::TMirokViewGrid* Grid() const { return FGrid; }
  QComboBox* SelRegionBox() const { return FSelRegion; }
  QMenu* PopupMenu() const { return FPopup; }
  QLabel* HintLabel() const { return FHint; }
  QAction* acDelRow() const { return FAcDelRow; }
  QAction* acDelCol() const { return FAcDelCol; }
  QAction* acCopyRow() const { return FAcCopyRow; }
  QAction* acCopyCol() const { return FAcCopyCol; }
  QAction* acMergeRow() const { return FAcMergeRow; }
  QAction* acMergeCol() const { return FAcMergeCol; }
  QAction* acReplace() const { return FAcReplace; }
  QPushButton* btnReplace() const { return FBtnReplace; }

 private:
  QAction* AddAction(const char* name, const char* caption, bool (TMXTTableMappingLogic::*run)());
  void ChangeDone();

  std::shared_ptr<zeb::IZEBModel> FSysModel;
  std::shared_ptr<zeb::IZEBModel> FProjectModel;
  grids::TMirokViewGrid* FGrid = nullptr;
  std::unique_ptr<TMXTTableMappingLogic> FLogic;
  QLabel* FHint = nullptr;
  QComboBox* FSelRegion = nullptr;
  QMenu* FPopup = nullptr;
  QAction* FAcDelRow = nullptr;
  QAction* FAcDelCol = nullptr;
  QAction* FAcCopyRow = nullptr;
  QAction* FAcCopyCol = nullptr;
  QAction* FAcMergeRow = nullptr;
  QAction* FAcMergeCol = nullptr;
  QAction* FAcReplace = nullptr;
  QPushButton* FBtnReplace = nullptr;
};

// Makes the table identifiers show this dialog.
void InstallTableMappingDialog();

}  // namespace mxt::gui
