#include "framework/gui/dialog_service.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <exception>

#include "framework/gui/qt_text.h"

namespace orva {

namespace {

QString Title() {
  return QApplication::applicationDisplayName().isEmpty() ? QApplication::applicationName()
                                                          : QApplication::applicationDisplayName();
}

QWidget* Parent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// Runs show on the GUI thread and answers its result; a caller on another thread waits.
int OnGuiThread(const std::function<int()>& show) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() == app->thread()) return show();
  int result = base::kMrCancel;
  QMetaObject::invokeMethod(
      app, [&] { result = show(); }, Qt::BlockingQueuedConnection);
  return result;
}

QMessageBox::StandardButtons ButtonsOf(int flags) {
  switch (flags & base::kMbButtonMask) {
    case base::kMbOk:
      return QMessageBox::Ok;
    case base::kMbOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case base::kMbYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    default:
      return QMessageBox::Yes | QMessageBox::No;
  }
}

QMessageBox::Icon IconOf(int flags) {
  switch (flags & base::kMbIconMask) {
    case base::kMbIconError:
      return QMessageBox::Critical;
    case base::kMbIconQuestion:
      return QMessageBox::Question;
    case base::kMbIconWarning:
      return QMessageBox::Warning;
    case base::kMbIconInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int ShowBox(const QString& text, const QString& caption, int flags) {
  QMessageBox box(IconOf(flags), caption, text, ButtonsOf(flags), Parent());
  // The buttons in the order the box shows them; the default is the n-th of them.
  QList<QAbstractButton*> order;
  for (const auto button : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::No,
                            QMessageBox::Cancel}) {
    if (QAbstractButton* b = box.button(button)) order.push_back(b);
  }
  const int defaultIndex = (flags & base::kMbDefButtonMask) >> 8;
  if (defaultIndex < order.size()) {
    box.setDefaultButton(qobject_cast<QPushButton*>(order[defaultIndex]));
  }
  if ((flags & base::kMbTopMost) != 0) {
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
  }
  switch (box.exec()) {
    case QMessageBox::Yes:
      return base::kMrYes;
    case QMessageBox::No:
      return base::kMrNo;
    case QMessageBox::Ok:
      return base::kMrOk;
    default:
      // Closing the box answers the safe choice.
      return (flags & base::kMbButtonMask) == base::kMbYesNo ? base::kMrNo : base::kMrCancel;
  }
}

// The prompt with its report in the box's detail area, shown open: the report is what the
// user needs to act on, not something to find behind a button.
int ShowReportBox(const QString& text, const QString& report) {
  QMessageBox box(QMessageBox::Information, Title(), text, QMessageBox::Ok, Parent());
  box.setDetailedText(report);
  for (QAbstractButton* button : box.buttons())
    if (box.buttonRole(button) == QMessageBox::ActionRole) {
      button->click();
      break;
    }
  // Wide enough for a report line (an element, its floor, the repair and its place).
  if (auto* area = box.findChild<QTextEdit*>()) area->setMinimumSize(640, 180);
  box.exec();
  return base::kMrOk;
}

}  // namespace

void TORVAQtDialogService::ShowReport(const std::string& text, const std::string& report) {
  if (report.empty()) {
    ShowPrompt(text);
    return;
  }
  const QString qText = ToQ(text);
  const QString qReport = ToQ(report);
  OnGuiThread([&] { return ShowReportBox(qText, qReport); });
}

void TORVAQtDialogService::ShowPrompt(const std::string& text) {
  MessageBox(text, FromQ(Title()), base::kMbOk | base::kMbIconInformation);
}

void TORVAQtDialogService::ShowError(const std::string& text) {
  MessageBox(text, FromQ(Title()), base::kMbOk | base::kMbIconError);
}

int TORVAQtDialogService::ConfirmDlg(const std::string& text, int flags, int buttons) {
  // A question without icon flags still shows the question mark.
  if ((flags & base::kMbIconMask) == 0) flags |= base::kMbIconQuestion;
  return MessageBox(text, base::kConfirmCaption,
                    (flags & ~base::kMbButtonMask) | base::FlagsOfButtonSet(buttons));
}

int TORVAQtDialogService::MessageBox(const std::string& text, const std::string& caption,
                                     int flags) {
  const QString qText = ToQ(text);
  const QString qCaption = ToQ(caption);
  return OnGuiThread([&] { return ShowBox(qText, qCaption, flags); });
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
