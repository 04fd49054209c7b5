/*
 * Lets the user point a comparison at its two takeoff files again. Select fills the form from the
 * caller's values, and SetProject lists the recorded files that cannot be found. The OK button
 * copies the edits into the path members before CanClose validates them, and the caller's paths
 * are replaced only when the dialog was accepted. The model is borrowed, not owned, and must
 * outlive the form.
 */
#include "ui/setup/gui/select_project_files_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/project_form_logic.h"
#include "ui/setup/gui/setup_forms.h"
#include "ui/setup/new_project.h"

namespace setup {

TVPQSelectProjectFilesForm::TVPQSelectProjectFilesForm(QWidget* parent)
    : orva::TORVABaseForm(parent) {
  setWindowTitle(QString::fromUtf8("选择工程源文件"));
  auto* root = new QVBoxLayout(this);
  FLblMissing = new QLabel(this);
  FLblMissing->setObjectName("lblMissing");
  FLblMissing->setWordWrap(true);
  // Lets the user copy an old path out of the message.
  FLblMissing->setTextInteractionFlags(Qt::TextSelectableByMouse);
  root->addWidget(FLblMissing);
  auto* grid = new QGridLayout;
  // Both pointers are references to members, so each call sets up one side's edit and button.
  auto addRow = [&](int row, const char* caption, QLineEdit*& edit, QPushButton*& browse) {
    grid->addWidget(new QLabel(QString::fromUtf8(caption), this), row, 0);
    edit = new QLineEdit(this);
    edit->setMinimumWidth(360);
    grid->addWidget(edit, row, 1);
    browse = new QPushButton(QString::fromUtf8("浏览"), this);
    grid->addWidget(browse, row, 2);
  };
  addRow(0, "审核工程：", FEdtProjA, FBtnProjA);
  addRow(1, "送审工程：", FEdtProjB, FBtnProjB);
  root->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  FBtnOK = new QPushButton(QString::fromUtf8("确定"), this);
  FBtnCancel = new QPushButton(QString::fromUtf8("取消"), this);
  buttons->addWidget(FBtnOK);
  buttons->addWidget(FBtnCancel);
  root->addLayout(buttons);

  connect(FBtnProjA, &QPushButton::clicked, this, [this] { Browse(true); });
  connect(FBtnProjB, &QPushButton::clicked, this, [this] { Browse(false); });
  // CanClose reads the members, not the edits, so the texts must be copied over first.
  connect(FBtnOK, &QPushButton::clicked, this, [this] {
    FAuditFile = FEdtProjA->text().toStdString();
    FSubmittedFile = FEdtProjB->text().toStdString();
    if (CanClose()) accept();
  });
  // Edits and members are both emptied, so nothing typed can be read back from the form after
  // Cancel.
  connect(FBtnCancel, &QPushButton::clicked, this, [this] {
    FEdtProjA->clear();
    FEdtProjB->clear();
    FAuditFile.clear();
    FSubmittedFile.clear();
    reject();
  });
}

// Accepts null: both sides then count as not recorded.
void TVPQSelectProjectFilesForm::SetProject(zeb::IZEBModel* model) {
  FModel = model;
  // The paths the comparison keeps in its project row; the user needs them to find the files.
  auto table = model ? model->FindTable("Business", "ProjInfo") : nullptr;
  auto row = table && table->Count() > 0 ? table->Item(0) : nullptr;
  std::string text;
  for (const auto& [side, field] :
       {std::pair{"审核工程", "ProjectAPath"}, std::pair{"送审工程", "ProjectBPath"}}) {
    const std::string stored =
        row && row->HasField(field) && !row->IsNull(field) ? row->GetAsString(field) : "";
    // A side whose file still exists adds no line. If the audit file is found and the submitted
    // one is not, the text is one line for the submitted side plus the hint.
    if (!stored.empty() && base::FileExists(stored)) continue;
    text += base::Format(kMsgTakeoffMissing, {side, stored.empty() ? "（未记录）" : stored});
    text += "\n";
  }
  if (!text.empty()) text += kMsgTakeoffMissingHint;
  FLblMissing->setText(QString::fromStdString(text));
  // Hidden when both files are found, so the label takes no room in the layout.
  FLblMissing->setVisible(!text.empty());
}

void TVPQSelectProjectFilesForm::SetAuditFile(const std::string& path) {
  FEdtProjA->setText(QString::fromStdString(path));
}

void TVPQSelectProjectFilesForm::SetSubmittedFile(const std::string& path) {
  FEdtProjB->setText(QString::fromStdString(path));
}

void TVPQSelectProjectFilesForm::Browse(bool auditSide) {
  // Side A starts in the comparison's folder when it is known; side B always does.
  const bool startInFolder = !auditSide || !FProjectFolder.empty();
  // Filled only when the chooser answers true; otherwise the side's edit keeps its text.
  std::string file;
  if (!ChooseTakeoffFile(this, auditSide ? "审核工程文件" : "送审工程文件",
                         startInFolder ? FProjectFolder : "", file))
    return;
  (auditSide ? FEdtProjA : FEdtProjB)->setText(QString::fromStdString(file));
}

// The path check comes first and throws on failure, so the user is asked about a changed name only
// for paths that passed. Without a model there is no such question and valid paths are enough.
bool TVPQSelectProjectFilesForm::CanClose() {
  try {
    TVPQNewProject::ValidateFiles(FAuditFile, FSubmittedFile);
    return !FModel || TVPQSelectProjectFiles::ConfirmNameChange(
                          *FModel, FAuditFile, FSubmittedFile, FProjectFile,
                          orva::ORVAUserOptions::ReadText("BackupFilePath"));
  } catch (const std::exception& e) {
    // Exceptions from the name confirmation end here too, so a failure there also keeps the form
    // open.
    base::ShowPrompt(e.what());
    return false;
  }
}

// The paths go in as the proposed texts and come out as the chosen ones. On false both still hold
// what the caller passed.
bool TVPQSelectProjectFilesForm::Select(const std::string& folder, zeb::IZEBModel& model,
                                        const std::string& fileName, std::string& pathA,
                                        std::string& pathB) {
  // Local to the call, so the borrowed model pointer cannot outlast the caller's reference.
  TVPQSelectProjectFilesForm form;
  form.SetProjectName(folder);
  form.SetProject(&model);
  form.SetDescription(fileName);
  form.SetAuditFile(pathA);
  form.SetSubmittedFile(pathB);
  if (form.exec() != QDialog::Accepted) return false;
  pathA = form.GetAuditFile();
  pathB = form.GetSubmittedFile();
  return true;
}

}  // namespace setup
