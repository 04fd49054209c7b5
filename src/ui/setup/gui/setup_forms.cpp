#include "ui/setup/gui/setup_forms.h"

#include <QCoreApplication>
#include <QEvent>

#include "compare/vpq_project.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/main_form.h"
#include "framework/gui/startup.h"
#include "ui/setup/gui/new_proj_form.h"
#include "ui/setup/gui/select_project_files_form.h"
#include "ui/setup/new_project.h"

namespace setup {

namespace {

// Waits for the main form's first show, hands it the executor and goes away.
class TMainFormWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (orva::TORVAMainForm* form = orva::KVT::MainForm(); form && watched == form) {
        form->SetNewProjectExecutor(std::make_shared<TVPQNewProjectFormExecutor>());
        qApp->removeEventFilter(this);
        deleteLater();
      }
    }
    return false;
  }
};

void WatchForMainForm() {
  qApp->installEventFilter(new TMainFormWatcher(qApp));
}

}  // namespace

void RegisterSetupForms(orva::TORVAMainForm& mainForm) {
  mainForm.SetNewProjectExecutor(std::make_shared<TVPQNewProjectFormExecutor>());
  vpq::TVPQProject::SetSelectFilesHook(&TVPQSelectProjectFilesForm::Select);
}

void RegisterSetupForms() {
  vpq::TVPQProject::SetSelectFilesHook(&TVPQSelectProjectFilesForm::Select);
  if (QCoreApplication::instance())
    WatchForMainForm();
  else
    qAddPreRoutine(&WatchForMainForm);
}

bool ChooseTakeoffFile(QWidget* owner, const char* title, const std::string& startFolder,
                       std::string& file) {
  orva::TORVAOpenDialog dialog(owner, kProjectPathKey, startFolder);
  dialog.SetDefaultExt(kTakeoffExt);
  dialog.SetTitle(title);
  dialog.SetFilter(kTakeoffFilter);
  if (!dialog.Execute()) return false;
  file = dialog.FileName();
  return true;
}

}  // namespace setup
