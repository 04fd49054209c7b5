/*
 * Connects the questions that drawing commands ask to Qt windows. InstallCadCommandDialogs hands
 * functions to MXTCadCommandHooks, so a command reaches a dialog through a hook and not through
 * the form itself. The two local functions take their last argument as the proposed answer and
 * overwrite it with the user's.
 */
#include "cad/gui/cad_command_dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <string>

#include "cad/cad_command_hooks.h"
#include "cad/gui/cad_identify_feedback.h"
#include "cad/gui/cad_option_form.h"
#include "cad/gui/cad_scale_form.h"
#include "cad/gui/cad_sel_known_layer_form.h"
#include "cad/gui/search_replace_form.h"
#include "framework/gui/file_dialogs.h"

namespace mxt::gui {

namespace {

// On cancel fileName keeps the caller's value and the answer is false.
bool AskCadFile(const MXTCadCommandHooks::TMXTCadFileQuestion& question, std::string& fileName) {
  const auto kind =
      question.Save ? orva::TORVAFileDialog::EKind::Save : orva::TORVAFileDialog::EKind::Open;
  orva::TORVAFileDialog dialog(kind, QApplication::activeWindow(), question.PathKey, {});
  dialog.SetTitle(question.Title);
  dialog.SetFilter(question.Filter);
  dialog.SetDefaultExt(question.DefaultExt);
  // The file the command offers (the last one imported) comes up chosen.
  if (!fileName.empty()) dialog.SetFileName(fileName);
  if (!dialog.Execute()) return false;
  fileName = dialog.FileName();
  return !fileName.empty();
}

bool AskCadValue(const std::string& caption, const std::string& prompt, std::string& value) {
  bool ok = false;
  // Qt converts to and from std::string as UTF-8. The ok flag is what tells Cancel from an empty
  // entry, which is accepted as an answer.
  const QString text = QInputDialog::getText(
      QApplication::activeWindow(), QString::fromStdString(caption), QString::fromStdString(prompt),
      QLineEdit::Normal, QString::fromStdString(value), &ok);
  if (!ok) return false;
  value = text.toStdString();
  return true;
}

}  // namespace

void InstallCadCommandDialogs() {
  MXTCadCommandHooks::SetAskFile(AskCadFile);
  MXTCadCommandHooks::SetInputBox(AskCadValue);
  MXTCadCommandHooks::SetAskScale(TMXTCadScaleForm::Execute);
  MXTCadCommandHooks::SetShowCADOptions(TMXTCADOptionFrm::Execute);
  // The form is looked up when the hook is called, not at installation.
  MXTCadCommandHooks::SetKnownLayerChooser([]() -> MXTCadCommandHooks::IMXTCADKnownLayerChooser* {
    return TMXTCADSelKnownLayerForm::Instance();
  });
  InstallSearchAndReplaceForm();
  InstallCadIdentifyFeedback();
}

}  // namespace mxt::gui
