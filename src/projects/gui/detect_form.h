#pragma once

// The box that tells the user why a takeoff file did not open (a damaged archive or model):
// the text, "确认" and "文字帮助", which opens the shipped help page on damaged archives.

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace mxt::gui {

class TDetectForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDetectForm(const std::string& text, QWidget* parent = nullptr);

  QLabel* TextLabel() const { return FText; }
  QPushButton* ConfirmButton() const { return FConfirm; }
  QPushButton* HelpButton() const { return FHelp; }

  // Shows the form modally over the active window; answers 1 for "确认", 2 when closed.
  static int Execute(const std::string& text);
  // How "文字帮助" opens the page (the desktop's viewer by default; tests watch it).
  using THelpOpener = std::function<void(const std::string& file)>;
  static void SetHelpOpener(THelpOpener opener);

 private:
  QLabel* FText;
  QPushButton* FConfirm;
  QPushButton* FHelp;
};

// Makes the form the detection's message box.
void InstallDetectForm();

}  // namespace mxt::gui
