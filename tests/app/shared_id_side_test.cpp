// A comparison made the user's way, 新建 with both files, where the submitted side holds an
// element saved twice under one id: the open is refused with a box that names the side's file
// and the repeated id, with the report of the check for shared ids open below it. No
// comparison opens, and the side's file stays as it was. APP_SCREENSHOTS names a folder for a
// picture of the box.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "base/dialogs.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/startup.h"
#include "framework/gui/welcome_wizard.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"
#include "ui/setup/gui/new_proj_form.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;
using shelltest::WhenShown;

TEST(SharedIdSide, NewWithASideWhoseElementsShareAnIdShowsTheirReport) {
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  const fs::path output = box / "sameid";
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  const std::string command =
      (bin / "samplegen").string() + " --damage sameid " + output.string() + " >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  mxt::test::InstallSampleRules(box, output / "config" / "HKEY_LOCAL_MACHINE.ini");
  app::InstallProgramWiring();
  orva::KVT::SetAppWizard(&orva::ORVAAppWizardFrm::ShowAppWizard);
  const std::string a = (output / "A.MXT9").string(), b = (output / "B.MXT9").string();
  const std::string sides = mxt::test::ReadBytes(a) + mxt::test::ReadBytes(b);

  // The box the refusal comes in, as the user sees it.
  const auto answering = base::GetDialogService();
  base::SetDialogService(std::make_shared<orva::TORVAQtDialogService>());
  QString text, report;
  bool reportShown = false;
  orva::TORVAAppWizardForm* welcome = nullptr;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (shown == nullptr || !shown->isVisible()) return;
    poll.stop();
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    text = shown->text();
    report = shown->detailedText();
    for (auto* edit : shown->findChildren<QTextEdit*>())
      reportShown = reportShown || (edit->isVisible() && edit->toPlainText() == report);
    shelltest::Shoot(*shown, "shared_id_refusal");
    shown->button(QMessageBox::Ok)->click();
    // The welcome wizard stays after a failed 新建: the user closes it.
    if (welcome) QTimer::singleShot(50, welcome, [welcome] { welcome->reject(); });
  });

  // ---- 新建 from the welcome wizard with both files ----
  auto answers = std::make_shared<std::deque<std::string>>(std::deque<std::string>{a, b});
  orva::ORVADialogs::SetDialogHook([answers](orva::TORVAFileDialog& dialog) {
    if (answers->empty()) return false;
    dialog.SetFileName(answers->front());
    answers->pop_front();
    return true;
  });
  bool formShown = false;
  WhenShown<orva::TORVAAppWizardForm>([&](orva::TORVAAppWizardForm& wizard) {
    welcome = &wizard;
    WhenShown<setup::TVPQNewProjForm>([&](setup::TVPQNewProjForm& form) {
      formShown = true;
      form.BtnOpenA()->click();
      form.BtnOpenB()->click();
      poll.start(20);
      form.BtnFinish()->click();
    });
    wizard.Action("acNewWizard")->trigger();
  });
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  poll.stop();
  base::SetDialogService(answering);
  ASSERT_TRUE(formShown);
  orva::TORVAMainForm* shell = orva::KVT::MainForm();
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->Logic().Project(), nullptr) << "no comparison opens";

  const std::string message = orva::FromQ(text);
  EXPECT_TRUE(message.starts_with("打开工程失败")) << message;
  EXPECT_NE(message.find(b), std::string::npos) << message;
  EXPECT_NE(message.find("表[Element]中字段[ElementID]数据不唯一"), std::string::npos) << message;
  const std::string lines = orva::FromQ(report);
  EXPECT_TRUE(lines.starts_with(std::string("报告名称:") + mxt::kDuplicateIDCaption)) << lines;
  EXPECT_NE(lines.find("检测范围:" + b), std::string::npos) << lines;
  EXPECT_NE(lines.find("序号，构件类型，构件名称，区域楼层，修复方式，修复状态"), std::string::npos)
      << lines;
  // One finding: the first of the two rows, to be repaired by deleting the repeat.
  EXPECT_NE(lines.find("\n0:"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("\n1:"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" 删除重复构件ID 未修复"), std::string::npos) << lines;
  EXPECT_TRUE(reportShown) << "the report is open, not behind its button";
  EXPECT_EQ(mxt::test::ReadBytes(a) + mxt::test::ReadBytes(b), sides)
      << "the side files stay as they were";

  shell->close();
  QApplication::processEvents();
  orva::ORVADialogs::SetDialogHook(nullptr);
  orva::KVT::SetAppWizard(nullptr);
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

}  // namespace
}  // namespace vpq
