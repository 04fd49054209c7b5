#pragma once

// The message boxes of the running program: base's dialog service over QMessageBox, and the
// application object that shows any exception escaping an event handler as a prompt with
// its message only (Qt cannot carry exceptions through its event loop).
//
// A box asked for on another thread (the comparison runs on one) is shown by the GUI thread;
// the asking thread waits for the answer. Questions are captioned "确认"; prompts and errors
// carry the program's title.

#include <QApplication>
#include <functional>
#include <string>

#include "base/dialogs.h"

namespace orva {

class TORVAQtDialogService : public base::IDialogService {
 public:
  void ShowPrompt(const std::string& text) override;
  void ShowError(const std::string& text) override;
  int ConfirmDlg(const std::string& text, int flags, int buttons) override;
  // Honours the caption and every flag: buttons, icon, default button, stay-on-top.
  int MessageBox(const std::string& text, const std::string& caption, int flags) override;
  // An information box with the report open in its detail area.
  void ShowReport(const std::string& text, const std::string& report) override;
};

class TORVAApplication : public QApplication {
 public:
  TORVAApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

namespace ORVAGuard {

// Runs action; an exception is shown with its message (base::ShowPrompt) and swallowed.
// Answers false when one was caught.
bool Run(const std::function<void()>& action);

}  // namespace ORVAGuard

}  // namespace orva
