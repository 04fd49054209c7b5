// The program shows the messages element operations collect in the check message window.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "edit/gui/multi_line_msg_form.h"
#include "edit/multi_line_msg.h"
#include "framework/gui/gui_test_util.h"
#include "model/core/check_error_list.h"

namespace {

// Adds two messages to an error list, passes it to ShowErrList with the program wiring installed,
// and reads the window's caption and text before closing it.
TEST(CheckMessagesShell, AnOperationsMessagesShowInOneWindow) {
  orva::test::TGuiSandbox box;
  app::InstallProgramWiring();
  mxt::TMXTCheckEDOErrList list;
  list.Add("标高非法");
  list.Add("区域不允许完全重叠");
  std::string caption, text;
  // Set up ahead of ShowErrList, because caption and text are checked as soon as that call
  // returns.
  vpq::shelltest::WhenShown<mxt::TShowMultiLineMsgForm>([&](mxt::TShowMultiLineMsgForm& form) {
    caption = form.windowTitle().toStdString();
    text = form.Memo()->toPlainText().toStdString();
    QTest::mouseClick(form.CloseButton(), Qt::LeftButton);
  });
  mxt::MXTShowMultiLineMsg::ShowErrList(nullptr, list, "转换构件", false);
  EXPECT_EQ(caption, "转换构件");
  EXPECT_EQ(text, "标高非法\n区域不允许完全重叠\n");
  // The hook is static, so it is cleared before another test runs.
  mxt::MXTShowMultiLineMsg::SetShowMultiLineMsgHook(nullptr);
}

}  // namespace
