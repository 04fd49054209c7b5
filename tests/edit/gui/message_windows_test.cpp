// The check message window and the modelling progress window as the user sees them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/shell_test_util.h"
#include "edit/gui/model_progress_form.h"
#include "edit/gui/multi_line_msg_form.h"
#include "edit/multi_line_msg.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/progress_form.h"
#include "model/core/check_error_list.h"
#include "model/core/project_model_state.h"

namespace {

namespace progress = mxt::MXTProgressFrm;

// Runs check on the modal window once it shows, then closes it with its button.
void OnModalMsgWindow(const std::function<void(mxt::TShowMultiLineMsgForm&)>& check, bool* seen) {
  // The callback runs after this function has returned, so it holds its own copy of check. It
  // holds only the pointer seen, whose target must live until the window has been closed.
  vpq::shelltest::WhenShown<mxt::TShowMultiLineMsgForm>(
      [check, seen](mxt::TShowMultiLineMsgForm& form) {
        *seen = true;
        check(form);
        // The click ends the modal window; without it the call that opened the window would not
        // return.
        QTest::mouseClick(form.CloseButton(), Qt::LeftButton);
      });
}

// Of the three messages added, the second does not reach the memo; the other two keep their order
// and each ends with a newline. The empty caption passed to ShowErrList gives way to the default
// title.
TEST(MessageWindow, ShowsTheCollectedMessagesUnderTheDefaultCaption) {
  orva::test::TGuiSandbox box;
  mxt::InstallMultiLineMsgForm();
  mxt::TMXTCheckEDOErrList list;
  list.Add("标高非法");
  list.Add("墙面墙裙装修不能布置在虚墙上");
  list.Add("区域不允许完全重叠");
  bool seen = false;
  OnModalMsgWindow(
      [](mxt::TShowMultiLineMsgForm& form) {
        EXPECT_EQ(form.windowTitle().toStdString(), "提示信息");
        EXPECT_EQ(form.Memo()->toPlainText().toStdString(), "标高非法\n区域不允许完全重叠\n");
        EXPECT_TRUE(form.Memo()->isReadOnly());
        EXPECT_TRUE(form.ButtonPanel()->isVisible());
        EXPECT_FALSE(form.ShowVirtualWallBox()->isVisible());
        vpq::shelltest::Shoot(form, "multi_line_msg_form");
      },
      &seen);
  // Blocks until the callback above has closed the window, so the local variable seen is still
  // alive when it is set and is final on the next line.
  mxt::MXTShowMultiLineMsg::ShowErrList(nullptr, list, "", true);
  EXPECT_TRUE(seen);
  // The hook is global, so it is removed again; otherwise later tests in this process would open
  // real windows.
  mxt::MXTShowMultiLineMsg::SetShowMultiLineMsgHook(nullptr);
}

class ModelProgress : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves a test early, so no form and no disabled window is carried
  // into the next test. Closing twice does no harm, as the second test shows.
  ~ModelProgress() override { progress::CloseProgress(); }
  orva::test::TGuiSandbox Box;
};

TEST_F(ModelProgress, ASecondShowKeepsOneFormAndRestartsTheBar) {
  QWidget mainWindow;
  mainWindow.show();
  progress::ShowProgress(10, "正在识别");
  QWidget* form = progress::ProgressForm();
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(mainWindow.isEnabled());
  EXPECT_EQ(form->size(), QSize(388, 74));
  progress::SetProgress(7, "第7步");
  vpq::shelltest::Shoot(*form, "model_progress_form");
  EXPECT_EQ(progress::ProgressBar()->value(), 7);
  EXPECT_EQ(progress::HintLabel()->text().toStdString(), "第7步");

  // Shown again without a close in between: the form stays the same object, the bar goes from 7 of
  // 10 to 0 of 20, and the label takes the new text.
  progress::ShowProgress(20, "正在导入");
  EXPECT_EQ(progress::ProgressForm(), form);
  EXPECT_EQ(progress::ProgressBar()->value(), 0);
  EXPECT_EQ(progress::ProgressBar()->maximum(), 20);
  EXPECT_EQ(progress::HintLabel()->text().toStdString(), "正在导入");

  // One close ends both shows, so calls to ShowProgress are not counted.
  progress::CloseProgress();
  EXPECT_EQ(progress::ProgressForm(), nullptr);
  EXPECT_TRUE(mainWindow.isEnabled());
}

TEST_F(ModelProgress, CloseWithoutAFormDoesNothingAndTheUserCannotCloseIt) {
  QWidget mainWindow;
  mainWindow.show();
  progress::CloseProgress();
  EXPECT_EQ(progress::ProgressForm(), nullptr);
  EXPECT_TRUE(mainWindow.isEnabled());

  progress::ShowProgress(3, "正在识别");
  // QWidget::close sends the same close event as the title bar's button, and the form has to
  // refuse it and stay visible.
  progress::ProgressForm()->close();
  EXPECT_NE(progress::ProgressForm(), nullptr);
  EXPECT_TRUE(progress::ProgressForm()->isVisible());
  // A window that comes up while the work runs takes no input either.
  QWidget lateWindow;
  lateWindow.show();
  // The late window is checked after a progress step, by which time it must be disabled like the
  // one that was open from the start.
  progress::SetProgress(1, "");
  EXPECT_FALSE(lateWindow.isEnabled());
  EXPECT_FALSE(mainWindow.isEnabled());
  // The comparison's progress window is a window of its own.
  EXPECT_EQ(orva::ORVAProgressFrm::ProgressForm(), nullptr);
  // Closing has to enable both windows again, including the one that appeared after ShowProgress.
  progress::CloseProgress();
  EXPECT_TRUE(lateWindow.isEnabled());
  EXPECT_TRUE(mainWindow.isEnabled());
}

}  // namespace
