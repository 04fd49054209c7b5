#pragma once

// "CAD识别选项": the project's CADOptions record in a record grid laid out by the option
// grid setting, grouped under its group rows, with the hint of the current row below and a
// button that restores the defaults. OK checks the codes first; Cancel puts back every value
// from before the dialog (see cad/cad_option_logic.h).

#include <memory>

#include "cad/cad_option_logic.h"
#include "framework/gui/base_form.h"

class QLabel;
class QPushButton;

namespace grids {
class TZEBRecordGrid;
class TZEBRecordGridSetting;
}  // namespace grids

namespace mxt::gui {

class TMXTCADOptionFrm : public orva::TORVADialog2BaseForm {
 public:
  // record, setting and options are not owned and must outlive the dialog.
  TMXTCADOptionFrm(const std::shared_ptr<zeb::IZEBRecord>& record,
                   grids::TZEBRecordGridSetting& setting, TMXTCADOptions& options,
                   QWidget* parent = nullptr);
  ~TMXTCADOptionFrm() override;

  // Shows the dialog modal; true when it ended with OK, else every field is as before.
  static bool Execute(const std::shared_ptr<zeb::IZEBRecord>& record,
                      grids::TZEBRecordGridSetting& setting, TMXTCADOptions& options);

  grids::TZEBRecordGrid* grgOptionsGrid() const { return FGrid; }
  QLabel* lblFormatHint() const { return FHint; }
  QPushButton* btnOK() const { return OkButton(); }
  QPushButton* btnCancel() const { return CancelButton(); }
  QPushButton* btnResetItem() const { return FReset; }

  void done(int result) override;

 private:
  void OKClick();
  void ResetItemClick();

  std::shared_ptr<zeb::IZEBRecord> FRecord;
  grids::TZEBRecordGridSetting& FSetting;
  TMXTCADOptionLogic FLogic;
  grids::TZEBRecordGrid* FGrid = nullptr;
  QLabel* FHint = nullptr;
  QPushButton* FReset = nullptr;
  bool FFinished = false;
};

}  // namespace mxt::gui
