// A comparison whose side B is a cut archive, opened through the main form as the program
// opens it: the detection's own box tells why, its help button opens the shipped page, and
// the open is refused afterwards.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_wiring.h"
#include "base/dialogs.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/qt_text.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/detect_section.h"
#include "projects/gui/detect_form.h"
#include "projects/takeoff_project.h"

namespace mxt::gui {
namespace {

namespace fs = std::filesystem;

// Builds a damaged comparison with the samplegen tool, starts the shell without a project and
// opens the comparison through the wizard server. While that call runs, a timer watches for the
// active modal widget, records what each box shows and presses its buttons. The recorded texts,
// button captions, help file and screen image are checked only after the open has returned false.
// The dialog service, help opener and project hooks are shared by the whole process, so each is
// put back or cleared before the end.
TEST(DetectForm, ACutSideIsExplainedWithItsHelpPageBeforeTheOpenIsRefused) {
  MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  test::InstallSampleRules(box);
  const fs::path output = box / "damaged";
  // The generator is looked up beside the running test binary, so the working directory does not
  // matter.
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  ASSERT_EQ(std::system(
                ((bin / "samplegen").string() + " --damage cut " + output.string() + " >/dev/null")
                    .c_str()),
            0);
  app::InstallProgramWiring();
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  orva::TORVAMainForm* form = orva::KVT::MainForm();
  ASSERT_NE(form, nullptr);
  form->resize(1100, 750);
  form->move(0, 0);
  form->show();
  QApplication::processEvents();

  std::vector<std::string> opened;
  // Records the path a help click asks for; the lambda refers to a local vector, so it is removed
  // again once the open is over.
  TDetectForm::SetHelpOpener([&](const std::string& file) { opened.push_back(file); });
  const auto answering = base::GetDialogService();
  // Real Qt boxes are needed here, since the timer finds the refusal as a QMessageBox.
  base::SetDialogService(std::make_shared<orva::TORVAQtDialogService>());
  std::string detectText, caption, refusal;
  std::vector<std::string> buttons;
  QImage screen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* shown = QApplication::activeModalWidget();
    if (shown == nullptr || !shown->isVisible()) return;
    if (auto* detect = qobject_cast<TDetectForm*>(shown)) {
      // Later ticks leave an already handled box alone, so its buttons are not listed twice and
      // help is not opened again.
      if (!detectText.empty()) return;
      detect->move(form->geometry().center() - detect->rect().center());
      // Gives the moved box time to paint before the screen is grabbed.
      for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
      detectText = orva::FromQ(detect->TextLabel()->text());
      caption = orva::FromQ(detect->windowTitle());
      for (auto* button : detect->findChildren<QPushButton*>())
        buttons.push_back(orva::FromQ(button->text()));
      screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1100, 750).toImage();
      detect->HelpButton()->click();
      detect->ConfirmButton()->click();
    } else if (auto* message = qobject_cast<QMessageBox*>(shown)) {
      // The timer keeps running after the detection box, because the refusal also has to be
      // answered before OpenProject can return.
      refusal = orva::FromQ(message->text());
      message->button(QMessageBox::Ok)->click();
    }
  });
  poll.start(20);
  EXPECT_FALSE(form->WizardServer().OpenProject((output / "Sample.KVT").string()));
  poll.stop();
  base::SetDialogService(answering);
  TDetectForm::SetHelpOpener(nullptr);

  EXPECT_EQ(caption, "提示");
  EXPECT_EQ(detectText, DetectProblemText(2) + ", " + DetectAdviceText(2));
  EXPECT_EQ(buttons, (std::vector<std::string>{"确认", "文字帮助"}));
  // The page shipped beside the program.
  ASSERT_EQ(opened.size(), 1u) << refusal;
  EXPECT_EQ(opened[0], GetHelpFolder() + kDetectHelpPage);
  EXPECT_TRUE(fs::is_regular_file(opened[0])) << opened[0];
  EXPECT_TRUE(refusal.starts_with("打开工程失败")) << refusal;
  EXPECT_EQ(form->ProjectForm(), nullptr);
  ASSERT_FALSE(screen.isNull());
  if (const char* path = std::getenv("ZEB_DETECT_SCREENSHOT")) screen.save(QString::fromUtf8(path));

  ASSERT_TRUE(form->close());
  QApplication::processEvents();
  SetDetectMessageShower(nullptr);
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
  TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

}  // namespace
}  // namespace mxt::gui
