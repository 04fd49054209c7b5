#pragma once

// "新建工程": the audit and the submitted takeoff project files and the comparison's name,
// written into a comparison model made from the template; and the executor the main form
// runs for "新建".

#include <memory>
#include <string>

#include "framework/gui/base_form.h"
#include "framework/gui/main_form_logic.h"
#include "ui/grids/gui/bound_controls.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zeb {
class IZEBModel;
}

namespace grids {
class TZEBRecordDataSource;
}  // namespace grids

namespace setup {

class TVPQNewProjForm : public orva::TORVABaseForm {
 public:
  explicit TVPQNewProjForm(QWidget* parent = nullptr);
  ~TVPQNewProjForm() override;

  // Makes the model from the template (handed out at once, also on Cancel), shows the form
  // and answers its modal result; projectName is set on OK. A template that cannot be loaded
  // raises before any window shows.
  static int Execute(std::string& projectName, std::shared_ptr<zeb::IZEBModel>& model);

  // The three edits are bound to the first ProjInfo row of the model: whatever the form
  // puts into them is in the model at once, and they show what the model holds.
  void BindProjInfo(std::shared_ptr<zeb::IZEBModel> model);
  // "浏览" of a side: the chosen file goes into the side's edit and the model; the audit side
  // also names the project.
  void OpenProject(bool auditSide);
  // The checks behind "完成"; a failed check is shown and keeps the form open.
  bool CanFinish();

  QLineEdit* EdtProjectA() const { return FEdtProjectA; }
  QLineEdit* EdtProjectB() const { return FEdtProjectB; }
  QLineEdit* EdtProjName() const { return FEdtProjName; }
  QPushButton* BtnOpenA() const { return FBtnOpenA; }
  QPushButton* BtnOpenB() const { return FBtnOpenB; }
  QPushButton* BtnFinish() const { return FBtnFinish; }
  QPushButton* BtnCancel() const { return FBtnCancel; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetText(QLineEdit* edit, const char* field, const std::string& text);

  std::shared_ptr<zeb::IZEBModel> FModel;
  std::unique_ptr<grids::TZEBRecordDataSource> FProjInfo;
  QLabel* FImgLeft;
  grids::TZEBEdit* FEdtProjectA;
  grids::TZEBEdit* FEdtProjectB;
  grids::TZEBEdit* FEdtProjName;
  QPushButton* FBtnOpenA;
  QPushButton* FBtnOpenB;
  QPushButton* FBtnFinish;
  QPushButton* FBtnCancel;
};

class TVPQNewProjectFormExecutor : public orva::IORVANewProjectFormExecutor {
 public:
  bool Execute(std::shared_ptr<zeb::IZEBModel>& model, std::string& fileName) override;
};

}  // namespace setup
