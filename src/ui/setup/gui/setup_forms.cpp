/*
 * Connects the set-up dialogs to the shell and the comparison project through registered hooks and
 * executors. Both overloads set the same file-selection hook; one gives the new-project executor
 * to a main form at hand, the other leaves it with orva::KVT and also installs the floor and
 * element-type chooser.
 */
#include "ui/setup/gui/setup_forms.h"

#include "compare/vpq_project.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/main_form.h"
#include "framework/gui/startup.h"
#include "ui/setup/gui/floor_type_chooser_form.h"
#include "ui/setup/gui/new_proj_form.h"
#include "ui/setup/gui/select_project_files_form.h"
#include "ui/setup/new_project.h"

namespace setup {

void RegisterSetupForms(orva::TORVAMainForm& mainForm) {
  mainForm.SetNewProjectExecutor(std::make_shared<TVPQNewProjectFormExecutor>());
  vpq::TVPQProject::SetSelectFilesHook(&TVPQSelectProjectFilesForm::Select);
}

void RegisterSetupForms() {
  vpq::TVPQProject::SetSelectFilesHook(&TVPQSelectProjectFilesForm::Select);
  orva::KVT::SetNewProjectExecutor(std::make_shared<TVPQNewProjectFormExecutor>());
  TVPQSelectFloorAndEntTypeForm::Install();
}

bool ChooseTakeoffFile(QWidget* owner, const char* title, const std::string& startFolder,
                       std::string& file) {
  orva::TORVAOpenDialog dialog(owner, kProjectPathKey, startFolder);
  dialog.SetDefaultExt(kTakeoffExt);
  dialog.SetTitle(title);
  dialog.SetFilter(kTakeoffFilter);
  // On cancel the function returns before file is assigned, so the caller's string keeps its old
  // value.
  if (!dialog.Execute()) return false;
  file = dialog.FileName();
  return true;
}

}  // namespace setup
