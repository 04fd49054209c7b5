/*
 * Checks when the shell counts as modal, and that message boxes keep their look and answers when a
 * worker thread asks for them. The modal test takes the main form through being absent, shown,
 * covered by a dialog and disabled. In the box test a timer on the GUI thread inspects the box and
 * presses a button, while the worker waits inside its call and the test's loop keeps events
 * running. The timer is therefore set before the worker starts, and the worker is joined before
 * the variables it writes to go out of scope.
 */
#include "framework/gui/message_utils.h"

#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "framework/gui/dialog_service.h"
#include "framework/gui/qt_text.h"
#include "framework/tree_utils.h"

#include "framework/gui/main_form.h"
#include "gui_test_util.h"

namespace orva {
namespace {

TEST(MessageUtils, ModalStateFollowsDialogsAndTheMainForm) {
  test::TGuiSandbox box;
  EXPECT_TRUE(ORVAMessage::IsModalActive()) << "no form at all";
  KVT::CreateMainForms();
  TORVAMainForm* form = KVT::MainForm();
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(ORVAMessage::IsModalActive());
  {
    // The dialog lives only in this block; its destruction ends the modal state checked after it.
    QDialog dialog(form);
    dialog.setModal(true);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(ORVAMessage::IsModalActive());
  }
  QApplication::processEvents();
  EXPECT_FALSE(ORVAMessage::IsModalActive());
  // A disabled main form counts as modal although no dialog is open.
  form->setEnabled(false);
  EXPECT_TRUE(ORVAMessage::IsModalActive());
  form->setEnabled(true);
}

// Runs look on the box once the GUI thread shows it (inside the box's own event loop).
void WhenBoxShows(const std::function<void(QMessageBox&)>& look) {
  // Created on the heap because it has to go on ticking after this function returns; it deletes
  // itself once a box was found.
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, look] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // Stopped before look runs, so one box is examined only once.
      timer->stop();
      timer->deleteLater();
      look(*box);
    }
  });
  timer->start(10);
}

TEST(MessageUtils, BoxesKeepTheirConventionsAndComeFromTheGuiThreadForAnyCaller) {
  test::TGuiSandbox sandbox;
  base::SetDialogService(std::make_shared<TORVAQtDialogService>());
  // One row is one question: the call that asks it, the look expected of the box, the button to
  // press and the answer that must reach the caller.
  struct TCase {
    const char* Name;
    std::function<int()> Ask;
    QString Caption;
    QMessageBox::Icon Icon;
    std::vector<QMessageBox::StandardButton> Buttons;  // in the order shown
    QMessageBox::StandardButton Default;
    QMessageBox::StandardButton Press;
    int Answer;
  };
  // The number passed to ShowMessageBox picks the default button: 2 gives the second, No, and 0
  // gives the first, Yes. In the last row the flags for buttons, icon, default and staying on top
  // are joined into one value.
  const std::vector<TCase> cases = {
      {"question, second default", [] { return ORVAMessage::ShowMessageBox("继续？", true, 2); },
       "确认", QMessageBox::Question,
       {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::No,
       QMessageBox::Cancel, base::kMrCancel},
      {"question, first default", [] { return ORVAMessage::ShowMessageBox("删除？", false, 0); },
       "确认", QMessageBox::Question, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Yes,
       QMessageBox::Yes, base::kMrYes},
      {"own caption", [] {
         return ORVAMessage::ShowModalMessage(
             "文件已存在", "提示",
             base::kMbOkCancel | base::kMbIconWarning | base::kMbDefButton2 | base::kMbTopMost);
       },
       "提示", QMessageBox::Warning, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Cancel,
       QMessageBox::Ok, base::kMrOk},
  };
  for (const TCase& c : cases) {
    // Written by the worker and read by the GUI thread, hence atomic; -1 stands for no answer yet.
    std::atomic<int> answer{-1};
    bool seen = false;
    WhenBoxShows([&](QMessageBox& box) {
      seen = true;
      EXPECT_EQ(box.thread(), QApplication::instance()->thread()) << c.Name;
      EXPECT_EQ(box.windowTitle(), c.Caption) << c.Name;
      EXPECT_EQ(box.icon(), c.Icon) << c.Name;
      EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint) << c.Name;
      std::vector<QMessageBox::StandardButton> buttons;
      for (auto* button : box.buttons()) buttons.push_back(box.standardButton(button));
      // Both lists are sorted, because Qt arranges the buttons by the platform's layout and only
      // the set of them matters here.
      std::sort(buttons.begin(), buttons.end());
      auto expected = c.Buttons;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(buttons, expected) << c.Name;
      EXPECT_EQ(box.defaultButton(), box.button(c.Default)) << c.Name;
      // Qt's own button texts are Chinese.
      EXPECT_TRUE(box.button(c.Press)->text().contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]")))
          << c.Name << ": " << FromQ(box.button(c.Press)->text());
      EXPECT_EQ(answer.load(), -1) << c.Name << ": the worker waits for the answer";
      box.button(c.Press)->click();
    });
    // Asked on a worker thread, as the comparison asks; the GUI thread keeps running events.
    std::thread worker([&] { answer = c.Ask(); });
    QElapsedTimer clock;
    clock.start();
    // Ends on the answer or after ten seconds, so a box that never appears fails the test instead
    // of hanging it.
    while (answer.load() == -1 && clock.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (answer.load() == -1) {
      // Never shown: close whatever is up so the worker can end.
      if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    }
    // A thread that is still joinable when destroyed ends the program, and the worker refers to
    // answer and the row, so it has to finish within this pass.
    worker.join();
    EXPECT_TRUE(seen) << c.Name;
    EXPECT_EQ(answer.load(), c.Answer) << c.Name;
  }
}

}  // namespace
}  // namespace orva
