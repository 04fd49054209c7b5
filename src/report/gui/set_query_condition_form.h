#pragma once

// "设置分类条件及工程量输出": the classification terms of an element type in a grid (their
// order, whether each is used, the size ranges of the term that has them) and a tree of the
// quantities the classified table outputs. Edits go to the takeoff project's rows at once, in
// memory; Cancel undoes them.

#include <functional>
#include <memory>
#include <string>

#include <QDialog>

#include "report/classified_range_settings.h"
#include "report/query_condition_settings.h"

class QGroupBox;
class QPushButton;

namespace orva {
class TORVATreeNode;
class TORVATreeView;
}  // namespace orva

namespace grids {
class TRichTreeView;
class TZEBGrid;
class TZEBGridSetting;
class TZEBMultiViewLinker;
}  // namespace grids

namespace lur {

class TSetQueryConditionAndQtyFrom : public QDialog {
  Q_OBJECT

 public:
  // settingFile: the terms' grid layout; unitLookup gives the range dialog its unit.
  TSetQueryConditionAndQtyFrom(std::int32_t entType, std::int32_t showQtyType, bool billQtys,
                               std::shared_ptr<zeb::IZEBDatabase> database,
                               TQueryConditionUnitLookup unitLookup = {}, QWidget* owner = nullptr,
                               const std::string& settingFile = DefaultSettingFile());
  ~TSetQueryConditionAndQtyFrom() override;

  static std::string DefaultSettingFile();

  void acMoveUpExecute();
  void acMoveDownExecute();
  void acSetRangeExecute();
  // Enables the buttons for the grid's current row.
  void UpdateButtons();
  void btnCancleClick();

  TQueryConditionSettings& Settings() { return FSettings; }
  // The term row the grid's cursor is on, -1 for none.
  int CurrentIndex() const;
  void SetCurrentIndex(int index);
  grids::TZEBGrid* Grid() const { return FGrid; }
  grids::TRichTreeView* QtyTree() const { return tvQtyType; }
  orva::TORVATreeNode* RootNode() const { return FRoot; }
  orva::TORVATreeNode* QtyNode(int index) const;
  QPushButton* SetRangeButton() const { return btnSetRange; }
  QPushButton* MoveUpButton() const { return btnMoveUp; }
  QPushButton* MoveDownButton() const { return btnMoveDown; }
  QPushButton* OkButton() const { return btnOK; }
  QPushButton* CancelButton() const { return btnCancle; }
  // The range dialog as shown, before it runs (tests answer it).
  std::function<int(QDialog& dialog)> OnRunRangeDialog;

 protected:
  void done(int result) override;

 private:
  void BuildTree();
  void CheckStateChanged(orva::TORVATreeNode* node);

  TClassifiedSettingsEditScope FEditScope;
  TQueryConditionSettings FSettings;
  TQueryConditionUnitLookup FUnitLookup;
  QGroupBox* gbClass;
  QWidget* plClassgfiedsetting;
  grids::TZEBGrid* FGrid = nullptr;
  std::unique_ptr<grids::TZEBGridSetting> FSetting;
  std::unique_ptr<grids::TZEBMultiViewLinker> FLinker;
  QPushButton* btnSetRange;
  QPushButton* btnMoveUp;
  QPushButton* btnMoveDown;
  QWidget* plQtySetting;
  grids::TRichTreeView* tvQtyType;
  std::unique_ptr<orva::TORVATreeView> FTree;
  orva::TORVATreeNode* FRoot = nullptr;
  QPushButton* btnOK;
  QPushButton* btnCancle;
  bool FClosed = false;
};

}  // namespace lur
