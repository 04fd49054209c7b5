#pragma once

// "选择工程源文件": shown while a comparison opens and a takeoff file is no longer where it
// was. The user picks both files again; a changed file name is confirmed (and the comparison
// file backed up) before it is taken.

#include <string>

#include "framework/gui/base_form.h"

class QLineEdit;
class QPushButton;

namespace zeb {
class IZEBModel;
}

namespace setup {

class TVPQSelectProjectFilesForm : public orva::TORVABaseForm {
 public:
  explicit TVPQSelectProjectFilesForm(QWidget* parent = nullptr);

  void SetProjectName(const std::string& folder) { FProjectFolder = folder; }
  const std::string& GetProjectName() const { return FProjectFolder; }
  void SetProject(zeb::IZEBModel* model) { FModel = model; }
  void SetDescription(const std::string& fileName) { FProjectFile = fileName; }
  void SetAuditFile(const std::string& path);
  void SetSubmittedFile(const std::string& path);
  const std::string& GetAuditFile() const { return FAuditFile; }
  const std::string& GetSubmittedFile() const { return FSubmittedFile; }

  void Browse(bool auditSide);
  // The checks of OK; false (after showing why, or when the user declines a name change)
  // keeps the form open.
  bool CanClose();

  // The comparison project's question for new paths, answered by this form.
  static bool Select(const std::string& folder, zeb::IZEBModel& model, const std::string& fileName,
                     std::string& pathA, std::string& pathB);

  QLineEdit* EdtProjA() const { return FEdtProjA; }
  QLineEdit* EdtProjB() const { return FEdtProjB; }
  QPushButton* BtnProjA() const { return FBtnProjA; }
  QPushButton* BtnProjB() const { return FBtnProjB; }
  QPushButton* BtnOK() const { return FBtnOK; }
  QPushButton* BtnCancel() const { return FBtnCancel; }

 private:
  std::string FProjectFolder;
  zeb::IZEBModel* FModel = nullptr;
  std::string FAuditFile, FSubmittedFile, FProjectFile;
  QLineEdit* FEdtProjA;
  QLineEdit* FEdtProjB;
  QPushButton* FBtnProjA;
  QPushButton* FBtnProjB;
  QPushButton* FBtnOK;
  QPushButton* FBtnCancel;
};

}  // namespace setup
