#pragma once

// "选择工程源文件": shown while a comparison opens and a takeoff file is no longer where it
// was. The user picks both files again; a changed file name is confirmed (and the comparison
// file backed up) before it is taken.

#include <string>

#include "framework/gui/base_form.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zeb {
class IZEBModel;
}

namespace setup {

inline constexpr char kMsgTakeoffMissing[] = "找不到%s文件，它原来在：%s";
inline constexpr char kMsgTakeoffMissingHint[] =
    "请把文件放回原来的位置，或点“浏览”选择它现在的位置。";

class TVPQSelectProjectFilesForm : public orva::TORVABaseForm {
 public:
  explicit TVPQSelectProjectFilesForm(QWidget* parent = nullptr);

  void SetProjectName(const std::string& folder) { FProjectFolder = folder; }
  const std::string& GetProjectName() const { return FProjectFolder; }
  // Also says which of the comparison's takeoff files are missing and where they were.
  void SetProject(zeb::IZEBModel* model);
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

  QLabel* LblMissing() const { return FLblMissing; }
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
  QLabel* FLblMissing;
  QLineEdit* FEdtProjA;
  QLineEdit* FEdtProjB;
  QPushButton* FBtnProjA;
  QPushButton* FBtnProjB;
  QPushButton* FBtnOK;
  QPushButton* FBtnCancel;
};

}  // namespace setup
