/*
 * Asks the user for one file name, on screen through QFileDialog or through the installed hook,
 * and remembers the folder of a confirmed answer. The constructor looks up the starting folder,
 * the setters supply the rest, and Execute reads it all, so they must be called before it.
 * Whichever way the answer came, it has to pass the accept callback before the folder is stored.
 */
#include "framework/gui/file_dialogs.h"

#include <QFileDialog>

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "framework/gui/path_center.h"
#include "framework/gui/qt_text.h"

namespace orva {

namespace {

ORVADialogs::TDialogHook GHook;

}  // namespace

TORVAFileDialog::TORVAFileDialog(EKind kind, QWidget* owner, std::string pathKey,
                                 const std::string& defaultFolder)
    : FKind(kind), FOwner(owner), FPathKey(std::move(pathKey)) {
  // pathKey has been moved from by now, so the lookup must use the member.
  FInitialFolder = ORVADialogs::PathCenter().GetFolder(FPathKey, defaultFolder);
}

std::string TORVAFileDialog::QtFilter(const std::string& filter) {
  // Qt takes a filter's patterns from the parentheses of its text and separates them by
  // blanks only: "(*.dwg;*.dxf)" would be one pattern that matches no file. The pattern part
  // speaks for a text without parentheses.
  const auto patternList = [](const std::string& patterns) {
    std::string list;
    for (const std::string& pattern : base::SplitString(patterns, ';')) {
      for (const std::string& part : base::SplitString(pattern, ' ')) {
        const std::string trimmed = base::Trim(part);
        if (trimmed.empty()) continue;
        if (!list.empty()) list += ' ';
        list += trimmed;
      }
    }
    return list;
  };
  const std::vector<std::string> parts = base::SplitString(filter, '|');
  std::string result;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    if (!result.empty()) result += ";;";
    std::string text = parts[i];
    const std::size_t open = text.rfind('(');
    // Only the last parenthesised group counts, and only at the end of the text. In "a(*.x;*.z)"
    // open is 1 and the size is 10, so the 7 characters from position 2 are rewritten as "*.x
    // *.z".
    if (open != std::string::npos && !text.empty() && text.back() == ')') {
      text = text.substr(0, open + 1) + patternList(text.substr(open + 1, text.size() - open - 2)) +
             ")";
    } else if (i + 1 < parts.size() && !patternList(parts[i + 1]).empty()) {
      text += " (" + patternList(parts[i + 1]) + ")";
    }
    result += text;
  }
  return result;
}

bool TORVAFileDialog::Execute() {
  bool confirmed = false;
  if (GHook) {
    confirmed = GHook(*this);
  } else {
    QFileDialog dialog(FOwner, ToQ(FTitle), ToQ(FInitialFolder), ToQ(QtFilter(FFilter)));
    dialog.setAcceptMode(FKind == EKind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(FKind == EKind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!FDefaultExt.empty()) dialog.setDefaultSuffix(ToQ(FDefaultExt));
    if (!FFileName.empty()) dialog.selectFile(ToQ(FFileName));
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      const std::string chosen = FromQ(dialog.selectedFiles().first());
      // continue goes back to the loop condition, which runs the dialog again; cancelling there
      // leaves FFileName as it was.
      if (FAccept && !FAccept(chosen)) continue;
      FFileName = chosen;
      confirmed = true;
      break;
    }
  }
  // This is the only test a name set by the hook gets; a refusal makes the answer false and leaves
  // the remembered folder alone.
  if (confirmed && FAccept && !FAccept(FFileName)) confirmed = false;
  if (confirmed) ORVADialogs::PathCenter().SetFolder(FPathKey, base::ExtractFilePath(FFileName));
  return confirmed;
}

namespace ORVADialogs {

void SetDialogHook(TDialogHook hook) {
  GHook = std::move(hook);
}

}  // namespace ORVADialogs

}  // namespace orva
