#pragma once

// "对比计算": the floor pairs to compute, ticked by the user before a comparison run, with the
// way to the base points and to the floor matching.

#include <memory>
#include <string>
#include <vector>

#include "framework/gui/base_form.h"
#include "framework/tree_utils.h"
#include "ui/setup/calc_qty.h"

class QPushButton;

namespace grids {
class TRichTreeView;
}
namespace vpq {
class TVPQProject;
}

namespace setup {

class TVPQCalcQtyForm : public orva::TORVADialog2BaseForm {
 public:
  TVPQCalcQtyForm(QWidget* parent, vpq::TVPQProject& project);
  ~TVPQCalcQtyForm() override;

  // Shows the dialog for the project. On OK floors holds the key of each ticked pair in list
  // order and both run flags are set; on Cancel nothing is written. Answers the modal result.
  static int Execute(const std::vector<std::string>& callerList, bool& runFlag1, bool& runFlag2,
                     std::vector<std::string>& floors, vpq::TVPQProject& project);
  // The run's question for the pairs to compute (the shape the run entry asks for): true on
  // OK.
  static bool ChooseFloors(vpq::TVPQProject& project, std::vector<std::string>& floors,
                           bool& runFlag1, bool& runFlag2);

  void FillFloors();
  std::vector<std::string> TickedKeys() const;
  void SetTicked(int row, bool ticked);
  // The enabled state of "计算" follows the ticks, as the idle check would set it.
  void UpdateActions();

  grids::TRichTreeView* Floors() const { return FFloors; }
  QPushButton* BtnSelAll() const { return FBtnSelAll; }
  QPushButton* BtnClear() const { return FBtnClear; }
  QPushButton* BtnSetOriginPoint() const { return FBtnSetOriginPoint; }
  QPushButton* BtnFloorMatch() const { return FBtnFloorMatch; }

  // The floor-match dialog shown by "楼层匹配"; tests replace it (answers the modal result).
  static void SetFloorMatchRunner(std::function<int(QWidget*, vpq::TVPQProject&)> runner);

 private:
  void Calculate();
  void FloorMatch();

  vpq::TVPQProject& FProject;
  TVPQCalcQty FLogic;
  std::vector<std::string> FCallerList;
  orva::TORVATreeView FTree;
  std::vector<std::pair<orva::TORVATreeNode*, std::string>> FNodes;  // list order, with keys
  grids::TRichTreeView* FFloors;
  QPushButton* FBtnSelAll;
  QPushButton* FBtnClear;
  QPushButton* FBtnSetOriginPoint;
  QPushButton* FBtnFloorMatch;
};

}  // namespace setup
