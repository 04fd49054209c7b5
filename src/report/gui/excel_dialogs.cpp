/*
 * Asks the user where a workbook export goes. The three questions all start from one process-wide
 * folder; the project and folder questions store the confirmed place back through SetLastFolder,
 * while AskSaveFileName only reads it. A hook can take the place of the folder dialog, and its
 * answer then runs through the same checks as a real one.
 */
#include "report/gui/excel_dialogs.h"

#include <QFileDialog>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "framework/base_project.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/qt_text.h"
#include "report/grid_excel_export.h"

namespace report::ORVAPQExportGridToExcel {

namespace {

std::string GLastFolder;
TFolderDialogHook GFolderHook;

// An empty folder stays empty instead of becoming "/", because AskProjectExcelFileName takes
// emptiness to mean that nothing was chosen yet.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

const std::string& LastFolder() {
  return GLastFolder;
}

void SetLastFolder(const std::string& folder) {
  GLastFolder = WithSeparator(folder);
}

void SetFolderDialogHook(TFolderDialogHook hook) {
  GFolderHook = std::move(hook);
}

bool AskSaveFileName(std::string& fileName, QWidget* owner) {
  orva::TORVASaveDialog dialog(owner, kExcelPathKey, GLastFolder);
  dialog.SetFilter(kExcelFilter);
  dialog.SetFileName(fileName + kExcelExtension);
  if (!dialog.Execute()) return false;
  std::string chosen = dialog.FileName();
  // The extension is appended, not swapped: a name ending in some other extension keeps it and
  // gets the workbook's after it.
  if (!base::SameText(base::ExtractFileExt(chosen), kExcelExtension)) chosen += kExcelExtension;
  // The caller's name is replaced before the lock test, so after a refusal it holds the locked
  // path.
  fileName = chosen;
  if (base::FileExists(chosen) && base::IsFileLocked(chosen)) {
    base::ShowPrompt(kMsgCannotOverwrite);
    return false;
  }
  return true;
}

bool AskProjectExcelFileName(const orva::IORVABaseProject& project, const std::string& suffix,
                             std::string& fileName, QWidget* owner) {
  // Before any export the dialog starts in the comparison's folder.
  const std::string folder =
      GLastFolder.empty() ? base::ExtractFilePath(project.GetFileName()) : GLastFolder;
  orva::TORVASaveDialog dialog(owner, kExcelPathKey, folder);
  dialog.SetFilter(kExcelFilter);
  dialog.SetFileName(folder + project.GetDescription() + "_" + suffix);
  if (!dialog.Execute()) {
    fileName.clear();
    return false;
  }
  fileName = dialog.FileName();
  SetLastFolder(base::ExtractFilePath(fileName));
  return true;
}

bool ChooseExportFolder(std::string& folder, QWidget* owner) {
  std::string chosen;
  bool confirmed = false;
  if (GFolderHook) {
    confirmed = GFolderHook(GLastFolder, chosen);
  } else {
    const QString dir = QFileDialog::getExistingDirectory(owner, QString(), orva::ToQ(GLastFolder));
    confirmed = !dir.isEmpty();
    chosen = orva::FromQ(dir);
  }
  // A confirmed but empty answer, which a hook can give, counts as cancelled.
  if (!confirmed || chosen.empty()) {
    folder.clear();
    return false;
  }
  folder = chosen;
  SetLastFolder(chosen);
  return true;
}

}  // namespace report::ORVAPQExportGridToExcel
