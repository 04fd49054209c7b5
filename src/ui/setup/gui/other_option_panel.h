#pragma once

// The options dialog's page "其它": two user settings of the modelling views, written into
// the user settings model (DB.Options, first row) as soon as a box is clicked.

#include <QWidget>
#include <memory>

#include "framework/gui/options_dialog.h"

class QGroupBox;

namespace zeb {
class IZEBTable;
}

namespace grids {
class TZEBCheckBox;
class TZEBRecordDataSource;
}  // namespace grids

namespace setup {

inline constexpr char kOtherOptionsCaption[] = "其它";

class TVPQOtherOptionFrame : public QWidget, public orva::IORVAOptionPanel {
 public:
  TVPQOtherOptionFrame(QWidget* owner, std::shared_ptr<zeb::IZEBTable> optionsTable);
  ~TVPQOtherOptionFrame() override;

  void SetParent(QWidget* sheet) override;
  // Unticks both boxes.
  void RestoreDefaults() override;
  bool CanRestoreDefaults() const override { return false; }

  grids::TZEBCheckBox* ShowEntName() const { return FShowEntName; }
  grids::TZEBCheckBox* ShowEdoNameWithID() const { return FShowEdoNameWithID; }

 private:
  std::shared_ptr<zeb::IZEBTable> FOptionsTable;
  std::unique_ptr<grids::TZEBRecordDataSource> FSource;
  grids::TZEBCheckBox* FShowEntName = nullptr;
  grids::TZEBCheckBox* FShowEdoNameWithID = nullptr;
};

class TORVAOtherOptionPanelFactory : public orva::IORVAOptionPanelFactory {
 public:
  // The page over UserModel's DB.Options; the system model is not read.
  orva::IORVAOptionPanel* CreatePanel(QWidget* owner,
                                      const std::shared_ptr<zeb::IZEBModel>& userModel,
                                      const std::shared_ptr<zeb::IZEBModel>& sysModel) override;
};

}  // namespace setup
