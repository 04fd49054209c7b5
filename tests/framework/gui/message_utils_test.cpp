#include "framework/gui/message_utils.h"

#include <QDialog>
#include <gtest/gtest.h>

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
    QDialog dialog(form);
    dialog.setModal(true);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(ORVAMessage::IsModalActive());
  }
  QApplication::processEvents();
  EXPECT_FALSE(ORVAMessage::IsModalActive());
  form->setEnabled(false);
  EXPECT_TRUE(ORVAMessage::IsModalActive());
  form->setEnabled(true);
}

}  // namespace
}  // namespace orva
