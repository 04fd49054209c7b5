#pragma once

// "楼层匹配": the floor relation as a grid of rows, the floors of both sides as check-box
// trees, and the buttons that add a setting, restore the default and save the relation.

#include <memory>
#include <vector>

#include "framework/gui/base_form.h"
#include "framework/tree_utils.h"
#include "ui/grids/cell_source.h"
#include "ui/setup/floor_match.h"

class QPushButton;

namespace grids {
class TMirokViewGrid;
class TRichTreeView;
}  // namespace grids
namespace vpq {
class TVPQProject;
}

namespace setup {

class TVPQFloorMatchForm : public orva::TORVABaseForm, public grids::IGridCellSource {
 public:
  TVPQFloorMatchForm(QWidget* parent, vpq::TVPQProject& project);
  ~TVPQFloorMatchForm() override;

  TVPQFloorMatch& Match() { return *FMatch; }
  grids::TMirokViewGrid* Grid() const { return FGrid; }
  grids::TRichTreeView* TreeA() const { return FTreeA; }
  grids::TRichTreeView* TreeB() const { return FTreeB; }
  QPushButton* BtnRecoverDefault() const { return FBtnRecoverDefault; }
  QPushButton* BtnOK() const { return FBtnOK; }
  QPushButton* BtnCancel() const { return FBtnCancel; }
  QPushButton* BtnAddSetting() const { return FBtnAddSetting; }
  QPushButton* BtnCancelSetting() const { return FBtnCancelSetting; }
  // Ticks a floor of a tree as the user would.
  void SetTicked(bool sideA, std::int32_t floorID, bool ticked);

  // The grid's owner.
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override;
  bool IsReadOnlyCell(std::int32_t, std::int32_t) override { return true; }
  void CurrentMoved(const grids::TGridCoord&, const grids::TGridCoord&,
                    grids::TMoveReason) override;
  void SelectionChanged() override;

 protected:
  // The name columns share the grid's width.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TSide {
    orva::TORVATreeView Tree;
    std::vector<std::pair<orva::TORVATreeNode*, std::int32_t>> Nodes;  // tree order
  };
  void FillTree(TSide& side, bool sideA);
  std::vector<std::int32_t> Ticked(const TSide& side) const;
  void ShowRows();
  void SyncTrees();
  void AddSetting();
  void Save();
  void FitColumns();

  vpq::TVPQProject& FProject;
  std::unique_ptr<TVPQFloorMatch> FMatch;
  TSide FSideA, FSideB;
  grids::TMirokViewGrid* FGrid;
  grids::TRichTreeView* FTreeA;
  grids::TRichTreeView* FTreeB;
  QPushButton* FBtnRecoverDefault;
  QPushButton* FBtnOK;
  QPushButton* FBtnCancel;
  QPushButton* FBtnAddSetting;
  QPushButton* FBtnCancelSetting;
};

}  // namespace setup
