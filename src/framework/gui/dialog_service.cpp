#include "framework/gui/dialog_service.h"

#include <QMessageBox>
#include <exception>

#include "framework/gui/qt_text.h"

namespace orva {

namespace {

QString Title() {
  return QApplication::applicationDisplayName().isEmpty() ? QApplication::applicationName()
                                                          : QApplication::applicationDisplayName();
}

QWidget* Parent() {
  return QApplication::activeWindow();
}

}  // namespace

void TORVAQtDialogService::ShowPrompt(const std::string& text) {
  QMessageBox::information(Parent(), Title(), ToQ(text));
}

void TORVAQtDialogService::ShowError(const std::string& text) {
  QMessageBox::critical(Parent(), Title(), ToQ(text));
}

int TORVAQtDialogService::ConfirmDlg(const std::string& text, int /*flags*/, int buttons) {
  QMessageBox::StandardButtons set;
  switch (buttons) {
    case base::kDlgOk:
      set = QMessageBox::Ok;
      break;
    case base::kDlgYesNoCancel:
      set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
    case base::kDlgOkCancel:
      set = QMessageBox::Ok | QMessageBox::Cancel;
      break;
    default:
      set = QMessageBox::Yes | QMessageBox::No;
      break;
  }
  switch (QMessageBox::question(Parent(), Title(), ToQ(text), set)) {
    case QMessageBox::Yes:
      return base::kMrYes;
    case QMessageBox::No:
      return base::kMrNo;
    case QMessageBox::Ok:
      return base::kMrOk;
    case QMessageBox::Cancel:
      return base::kMrCancel;
    default:
      // Closing the box answers the safe choice.
      return buttons == base::kDlgYesNo ? base::kMrNo : base::kMrCancel;
  }
}

TORVAApplication::TORVAApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TORVAApplication::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  ORVAGuard::Run([&] { result = QApplication::notify(receiver, event); });
  return result;
}

namespace ORVAGuard {

bool Run(const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const std::exception& e) {
    base::ShowPrompt(std::string(e.what()));
  } catch (...) {
    base::ShowPrompt(std::string("未知错误"));
  }
  return false;
}

}  // namespace ORVAGuard

}  // namespace orva
