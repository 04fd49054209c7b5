/*
 * Asks for the two takeoff files of a new comparison and writes them into a model made beforehand.
 * Execute creates that model, binds the three edits to its first ProjInfo row and runs the dialog.
 * Each browsed file is checked and then stored through the model, so the bound edits act as a
 * display of the row. The finish button accepts the dialog only after CanFinish has passed.
 * Without a model the edits themselves carry the picks.
 */
#include "ui/setup/gui/new_proj_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/app_file_utils.h"
#include "ui/grids/gui/bound_controls.h"
#include "ui/grids/record_data_source.h"
#include "ui/setup/gui/setup_forms.h"
#include "ui/setup/new_project.h"

namespace setup {

// Builds the window without a model. The edits get their field names and data source only in
// BindProjInfo, so that call has to follow before they can show a row.
TVPQNewProjForm::TVPQNewProjForm(QWidget* parent)
    : orva::TORVABaseForm(parent), FProjInfo(std::make_unique<grids::TZEBRecordDataSource>()) {
  setWindowTitle(QString::fromUtf8("新建工程"));
  auto* root = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  FImgLeft = new QLabel(this);
  FImgLeft->setObjectName("imgLeft");
  FImgLeft->setFixedWidth(160);
  FImgLeft->setScaledContents(true);
  FImgLeft->setAutoFillBackground(true);
  FImgLeft->setStyleSheet("background: white");
  const std::string picture = orva::ORVAFileUtils::GetSupportPath() + "NewProjBG.bmp";
  // Without the bitmap the label stays a plain white strip, 160 pixels wide.
  if (base::FileExists(picture)) FImgLeft->setPixmap(QPixmap(QString::fromStdString(picture)));
  body->addWidget(FImgLeft);

  auto* notebook = new QTabWidget(this);
  notebook->setObjectName("nbProjInfo");
  auto* page = new QWidget(notebook);
  auto* grid = new QGridLayout(page);
  // The edit is taken by reference, so each call fills one of the form's members. A null browse
  // means a row without a button, as for the project name, which comes from the audit file.
  auto addRow = [&](int row, const char* caption, grids::TZEBEdit*& edit, QPushButton** browse) {
    grid->addWidget(new QLabel(QString::fromUtf8(caption), page), row, 0);
    // Bound to a field of the comparison's ProjInfo row; only the browse actions set their
    // text, so they stay disabled and read-only with a record too.
    edit = new grids::TZEBEdit(page);
    edit->SetEnableExpr("False");
    edit->SetReadOnlyExpr("True");
    edit->setMinimumWidth(320);
    grid->addWidget(edit, row, 1);
    if (browse) {
      *browse = new QPushButton(QString::fromUtf8("浏览"), page);
      grid->addWidget(*browse, row, 2);
    }
  };
  addRow(0, "审核工程:", FEdtProjectA, &FBtnOpenA);
  addRow(1, "送审工程:", FEdtProjectB, &FBtnOpenB);
  addRow(2, "工程名称:", FEdtProjName, nullptr);
  auto* tips = new QLabel(QString::fromUtf8(kNewProjectTips).replace("\r\n", "\n"), page);
  tips->setObjectName("lblTips");
  grid->addWidget(tips, 3, 0, 1, 3);
  // The empty row 4 takes the spare height and keeps rows 0 to 3 together at the top.
  grid->setRowStretch(4, 1);
  notebook->addTab(page, QString::fromUtf8("工程名称"));
  body->addWidget(notebook, 1);
  root->addLayout(body, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  FBtnFinish = new QPushButton(QString::fromUtf8("完成(&F)"), this);
  FBtnCancel = new QPushButton(QString::fromUtf8("取消"), this);
  buttons->addWidget(FBtnFinish);
  buttons->addWidget(FBtnCancel);
  root->addLayout(buttons);

  connect(FBtnOpenA, &QPushButton::clicked, this, [this] { OpenProject(true); });
  connect(FBtnOpenB, &QPushButton::clicked, this, [this] { OpenProject(false); });
  // The checks run before accept(), so a refusal leaves the dialog open with its picks.
  connect(FBtnFinish, &QPushButton::clicked, this, [this] {
    if (CanFinish()) accept();
  });
  connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the header only declares the data source's type, and the unique_ptr needs
// the complete type to delete it.
TVPQNewProjForm::~TVPQNewProjForm() = default;

int TVPQNewProjForm::Execute(std::string& projectName, std::shared_ptr<zeb::IZEBModel>& model) {
  projectName.clear();
  // Made before the form exists, so an exception from here leaves no half-built window behind.
  model = TVPQNewProject::NewComparisonModel();
  TVPQNewProjForm form;
  form.BindProjInfo(model);
  const int result = form.exec() == QDialog::Accepted ? base::kMrOk : base::kMrCancel;
  // The name is read only on OK; after Cancel the caller gets the empty string set above.
  if (result == base::kMrOk) projectName = form.FEdtProjName->text().toStdString();
  return result;
}

// A null model, a missing table or an empty one gives the source a null record. The edits are
// attached to it all the same.
void TVPQNewProjForm::BindProjInfo(std::shared_ptr<zeb::IZEBModel> model) {
  FModel = std::move(model);
  auto table = FModel ? FModel->FindTable("Business", "ProjInfo") : nullptr;
  FProjInfo->SetRecord(table && table->Count() > 0 ? table->Item(0) : nullptr);
  for (auto [edit, field] :
       {std::pair{FEdtProjectA, "ProjectAPath"}, std::pair{FEdtProjectB, "ProjectBPath"},
        std::pair{FEdtProjName, "Description"}}) {
    edit->SetFieldName(field);
    edit->SetDataSource(FProjInfo.get());
  }
}

void TVPQNewProjForm::SetText(QLineEdit* edit, const char* field, const std::string& text) {
  edit->setText(QString::fromStdString(text));
  // The edits stand for fields of the model: what they show is what the model holds.
  if (FModel) TVPQNewProject::SetProjInfo(*FModel, field, text);
}

void TVPQNewProjForm::OpenProject(bool auditSide) {
  std::string file;
  // When no file is chosen, the earlier picks stay untouched.
  if (!ChooseTakeoffFile(this, "打开工程", "", file)) return;
  // A wrong file is refused here, one message, the dialog and the other pick staying.
  try {
    TVPQNewProject::CheckTakeoffFile(file, auditSide);
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return;
  }
  if (!FModel) {
    // Without a model the edits alone hold the picks.
    if (auditSide) {
      SetText(FEdtProjectA, "ProjectAPath", file);
      // Only the audit file names the comparison; picking the submitted file leaves the name as it
      // is.
      SetText(FEdtProjName, "Description", TVPQNewProject::ProjectNameOf(file));
    } else {
      SetText(FEdtProjectB, "ProjectBPath", file);
    }
    return;
  }
  // The pick is the model's (as the sample generator makes it too); the bound edits show it.
  TVPQNewProject::PickFile(*FModel, auditSide, file);
}

// Each check reports failure by throwing, so the first one that fails ends the sequence, gives one
// message and returns false.
bool TVPQNewProjForm::CanFinish() {
  try {
    if (FModel)
      TVPQNewProject::Finish(*FModel);
    else
      TVPQNewProject::ValidateFiles(FEdtProjectA->text().toStdString(),
                                    FEdtProjectB->text().toStdString());
    // A file replaced since it was picked is still refused before the comparison opens it.
    TVPQNewProject::CheckTakeoffFile(FEdtProjectA->text().toStdString(), true);
    // Checked after the audit file; if both are bad, only the audit side's message appears.
    TVPQNewProject::CheckTakeoffFile(FEdtProjectB->text().toStdString(), false);
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(e.what());
    return false;
  }
}

void TVPQNewProjForm::showEvent(QShowEvent* event) {
  orva::TORVABaseForm::showEvent(event);
  // Runs on each show event, so the stamp follows the showing of the window rather than the making
  // of the model.
  if (FModel) TVPQNewProject::StampCreationDate(*FModel);
}

bool TVPQNewProjectFormExecutor::Execute(std::shared_ptr<zeb::IZEBModel>& model,
                                         std::string& fileName) {
  // Cleared first, so that no old value survives if Execute throws. After Cancel the model is set
  // although the answer is false, so callers must go by the returned value.
  model.reset();
  fileName.clear();
  return TVPQNewProjForm::Execute(fileName, model) == base::kMrOk;
}

}  // namespace setup
