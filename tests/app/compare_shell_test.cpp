// The shell with the comparison project registered, as the program starts it: a ".KVT"
// named on the command line opens with both takeoff projects.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <filesystem>

#include "app/program_wiring.h"
#include "base/file_utils.h"
#include "base/zip_file.h"
#include "compare/vpq_project.h"
#include "engine/engine.h"
#include "framework/app_info.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/project_form.h"
#include "framework/gui/qt_text.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/project_upgrader.h"
#include "projects/takeoff_project.h"
#include "samplegen/sample_compare.h"
#include "samplegen/sample_container.h"

namespace vpq {
namespace {

TEST(CompareShell, OpensTheSampleComparisonNamedOnTheCommandLine) {
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  const auto& sample = mxt::test::SampleOutput();
  const std::string kvt = (sample.ContainerFile("A").parent_path() / "Sample.KVT").string();
  mxt::test::InstallSampleRules(box);
  orva::KVT::SetProjectClass(orva::ORVAProjectClass<TVPQProject>());

  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt " + kvt);
  orva::TORVAMainForm* form = orva::KVT::MainForm();
  ASSERT_NE(form, nullptr);
  form->resize(1000, 700);
  form->show();
  QApplication::processEvents();
  EXPECT_TRUE(box.Dialogs().Records().empty());
  ASSERT_NE(form->ProjectForm(), nullptr);
  auto* project = dynamic_cast<TVPQProject*>(form->Logic().Project().get());
  ASSERT_NE(project, nullptr);
  EXPECT_EQ(project->GetFileName(), kvt);
  ASSERT_NE(project->GetProjectA(), nullptr);
  ASSERT_NE(project->GetProjectB(), nullptr);
  EXPECT_EQ(project->PathB(), (sample.ContainerFile("B")).string());
  // Both sides share their origin; no base point is recorded in the user's place.
  EXPECT_EQ(project->GetOriginOffset().X, 0);
  EXPECT_EQ(project->GetOriginOffset().Y, 0);
  EXPECT_TRUE(base::FileExists(project->GetWorkDir() + kBackupA));
  EXPECT_TRUE(base::FileExists(project->GetWorkDir() + kBackupB));

  orva::KVT::SetProjectClass(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

// The result page's toolbar (对比计算, 刷新) lies below the menu bar after the standard
// toolbar, shows with its page only, and keeps that place when the program starts again
// (the window's toolbar layout is saved at every close).
TEST(CompareShell, ResultToolbarKeepsItsPlaceAcrossRestarts) {
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  const auto& sample = mxt::test::SampleOutput();
  const std::string kvt = (sample.ContainerFile("A").parent_path() / "Sample.KVT").string();
  mxt::test::InstallSampleRules(box);
  for (int start = 0; start < 3; ++start) {
    app::InstallProgramWiring();
    orva::KVT::StartUp("/opt/kvt/tavelorix-kvt " + kvt);
    orva::TORVAMainForm* form = orva::KVT::MainForm();
    ASSERT_NE(form, nullptr);
    form->resize(1200, 800);
    form->show();
    QApplication::processEvents();
    auto* menu = form->findChild<QToolBar*>("tbMainMenu");
    auto* standard = form->findChild<QToolBar*>("tbStandard");
    auto* result = form->findChild<QToolBar*>("tbCompareResult");
    ASSERT_TRUE(menu && standard && result) << start;
    EXPECT_TRUE(result->isVisible()) << start;
    EXPECT_GE(result->y(), menu->y() + menu->height()) << start;
    EXPECT_EQ(result->y(), standard->y()) << start;
    EXPECT_GT(result->x(), standard->x()) << start;
    // Another comparison opened in its place shows it at the same place.
    if (start == 0) {
      const std::string copy = box / "Copy.KVT";
      std::filesystem::copy_file(kvt, copy);
      // The sample took its property conditions at its open; it is not saved.
      box.Dialogs().QueueAnswer(base::kMrNo);
      ASSERT_TRUE(form->WizardServer().OpenProject(copy)) << box.Dialogs().Texts().size();
      QApplication::processEvents();
      result = form->findChild<QToolBar*>("tbCompareResult");
      ASSERT_NE(result, nullptr);
      EXPECT_TRUE(result->isVisible());
      EXPECT_EQ(result->y(), standard->y());
      EXPECT_GT(result->x(), standard->x());
    }
    // Another page hides it; the result page brings it back.
    QToolBox* pages = form->NavBarForm()->Bar();
    for (const auto& [caption, shown] : {std::pair{"报表预览", false}, {"对比结果", true}}) {
      for (int i = 0; i < pages->count(); ++i)
        if (pages->itemText(i) == QString::fromUtf8(caption)) pages->setCurrentIndex(i);
      QApplication::processEvents();
      EXPECT_EQ(result->isVisible(), shown) << caption;
    }
    box.Dialogs().QueueAnswer(base::kMrNo);  // the conditions taken at the open stay unsaved
    ASSERT_TRUE(form->close());
    QApplication::processEvents();
    // What the program's next start finds: the saved settings, registries made anew.
    orva::KVT::ReleaseMainForms();
    orva::ORVAProjectFrm::Modules().Clear();
    orva::ORVARegistries::OptionPanels().Clear();
    orva::ORVARegistries::CompareConditionModules().Clear();
    orva::ORVARegistries::CompareResultModules().Clear();
  }
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

// A comparison whose side B holds a drawn element that cannot be built is refused; the
// message box names the side and shows the report of the elements at fault, open below it.
TEST(CompareShell, ARefusedSideShowsTheReportOfItsUnbuiltElements) {
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  mxt::test::InstallSampleRules(box);
  const std::filesystem::path output = box / "damaged";
  const std::filesystem::path generator =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "samplegen";
  ASSERT_EQ(
      std::system(
          (generator.string() + " --damage childshape " + output.string() + " >/dev/null").c_str()),
      0);
  app::InstallProgramWiring();
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  orva::TORVAMainForm* form = orva::KVT::MainForm();
  ASSERT_NE(form, nullptr);
  form->resize(1100, 750);
  form->move(0, 0);
  form->show();
  QApplication::processEvents();

  const auto answering = base::GetDialogService();
  base::SetDialogService(std::make_shared<orva::TORVAQtDialogService>());
  QString text, report;
  bool reportShown = false;
  QImage screen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (shown == nullptr || !shown->isVisible()) return;
    poll.stop();
    shown->move(form->geometry().center() - shown->rect().center());
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    text = shown->text();
    report = shown->detailedText();
    for (auto* edit : shown->findChildren<QTextEdit*>())
      reportShown = reportShown || (edit->isVisible() && edit->toPlainText() == report);
    screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1100, 750).toImage();
    shown->button(QMessageBox::Ok)->click();
  });
  poll.start(20);
  const std::string kvt = (output / "Sample.KVT").string();
  EXPECT_FALSE(form->WizardServer().OpenProject(kvt));
  poll.stop();
  base::SetDialogService(answering);
  EXPECT_EQ(form->ProjectForm(), nullptr);

  const std::string message = orva::FromQ(text);
  EXPECT_TRUE(message.starts_with("打开工程失败")) << message;
  EXPECT_NE(message.find((output / "B.MXT9").string()), std::string::npos) << message;
  EXPECT_NE(message.find("构件数据已损坏"), std::string::npos) << message;
  const std::string lines = orva::FromQ(report);
  EXPECT_TRUE(lines.starts_with("报告名称:创建图元阶段：错误图元列表")) << lines;
  // One finding: the damaged child's parent, whose row is to go (the child's fault is told
  // to it); no other element of the side fails.
  EXPECT_NE(lines.find("\n0:"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("\n1:"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" 删除数据 未修复"), std::string::npos) << lines;
  EXPECT_TRUE(reportShown) << "the report is open, not behind its button";
  ASSERT_FALSE(screen.isNull());
  if (const char* path = std::getenv("ZEB_SHELL_SCREENSHOT")) screen.save(QString::fromUtf8(path));

  ASSERT_TRUE(form->close());
  QApplication::processEvents();
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

// A comparison whose side B has a quantity part that is no store is refused; the message box
// names the side, the file the user picked, the part and what is wrong with it.
TEST(CompareShell, ARefusedQuantityPartIsNamedWithItsSideAndFile) {
  namespace fs = std::filesystem;
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  const auto& sample = mxt::test::SampleOutput();
  mxt::test::InstallSampleRules(box);
  const std::string folder = box / "B", a = box / "A.MXT9", b = box / "B.MXT9";
  fs::copy(sample.ContainerFile("B").parent_path() / "B", folder);
  std::string part = mxt::test::ReadBytes(folder + "/ProjData_ 1.Qty");
  part[1] ^= 0x20;
  orva::test::WriteAll(folder + "/ProjData_ 1.Qty", part);
  samplegen::PackTakeoffContainer(folder, b);
  fs::copy_file(sample.ContainerFile("A"), a);
  const std::string kvt = box / "S.KVT";
  samplegen::WriteComparisonProject(
      *zeb::ZEBEngineUtils::GetEngine(""),
      orva::ORVAAppInfo::Current()->GetCommonDataPath() + "/" + kTemplateFile,
      *mxt::test::LoadSampleModel("A"), {a, b, {}, {}}, box / "staging", kvt);

  app::InstallProgramWiring();
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  orva::TORVAMainForm* form = orva::KVT::MainForm();
  ASSERT_NE(form, nullptr);
  form->resize(1100, 750);
  form->move(0, 0);
  form->show();
  QApplication::processEvents();
  const auto answering = base::GetDialogService();
  base::SetDialogService(std::make_shared<orva::TORVAQtDialogService>());
  QString text;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (shown == nullptr || !shown->isVisible()) return;
    poll.stop();
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    text = shown->text();
    if (const char* path = std::getenv("ZEB_SHELL_SCREENSHOT"))
      shown->grab().save(QString::fromUtf8(path));
    shown->button(QMessageBox::Ok)->click();
  });
  poll.start(20);
  EXPECT_FALSE(form->WizardServer().OpenProject(kvt));
  poll.stop();
  base::SetDialogService(answering);
  EXPECT_EQ(form->ProjectForm(), nullptr);
  const std::string message = orva::FromQ(text);
  EXPECT_NE(message.find("送审工程[" + b +
                         "]文件格式错误：成员[ProjData_ 1.Qty]已损坏或不完整：文件头不是"
                         "工程量文件的标记"),
            std::string::npos)
      << message;

  ASSERT_TRUE(form->close());
  QApplication::processEvents();
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

// A comparison whose sides a build of data level 9.141 wrote (build 1700, the oldest line the
// comparison takes, its quantities in one file) opens with both sides upgraded in memory (the
// template of their rule from the rules archive); the side files stay as they were and the
// sides keep their own version stamps.
TEST(CompareShell, OlderSidesOpenUpgradedAndTheirFilesStayAsTheyWere) {
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  const std::filesystem::path output = box / "older";
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  ASSERT_EQ(std::system(((bin / "samplegen").string() + " --level 9.141 --build 1700 " +
                         output.string() + " >/dev/null")
                            .c_str()),
            0);
  mxt::test::InstallSampleRules(box, output / "config" / "HKEY_LOCAL_MACHINE.ini");
  base::TZipFile rules;
  for (const char* member : {"11.zeb", "12.zeb"})
    rules.AddFile((bin / "data" / "MXT" / "ProjData.ZEB").string(), member);
  rules.SaveAs(box / "CalcRules.cr");
  mxt::TMXTProjectUpgrader::SetTemplateArchive(box / "CalcRules.cr");
  const std::string sideA = mxt::test::ReadBytes(output / "A.MXT9");
  const std::string sideB = mxt::test::ReadBytes(output / "B.MXT9");

  app::InstallProgramWiring();
  // Count the upgrades the wiring's hook runs.
  int upgrades = 0;
  auto hooks = mxt::MXT2008Project::Hooks();
  hooks.UpgradeForComparison = [&upgrades, inner = hooks.UpgradeForComparison](
                                   zeb::IZEBModel& model, mxt::TMXT2008Project& side) {
    ++upgrades;
    inner(model, side);
  };
  mxt::MXT2008Project::SetHooks(hooks);
  const std::string kvt = (output / "Sample.KVT").string();
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt " + kvt);
  orva::TORVAMainForm* form = orva::KVT::MainForm();
  ASSERT_NE(form, nullptr);
  form->show();
  QApplication::processEvents();
  EXPECT_TRUE(box.Dialogs().Records().empty());
  auto* project = dynamic_cast<TVPQProject*>(form->Logic().Project().get());
  ASSERT_NE(project, nullptr);
  for (auto* side : {project->GetProjectA(), project->GetProjectB()}) {
    ASSERT_NE(side, nullptr);
    auto info = side->GetModel()->FindTable("Business", "ProjInfo")->Item(0);
    EXPECT_EQ(info->GetAsString("LastWriteDBVersion"), "9.141");
  }
  EXPECT_EQ(upgrades, 2);
  EXPECT_EQ(mxt::TMXTUpgradeProjectResultInfo::Instance().OldVersion, -1);

  box.Dialogs().QueueAnswer(base::kMrNo);  // the conditions taken at the open stay unsaved
  ASSERT_TRUE(form->close());
  QApplication::processEvents();
  EXPECT_EQ(mxt::test::ReadBytes(output / "A.MXT9"), sideA);
  EXPECT_EQ(mxt::test::ReadBytes(output / "B.MXT9"), sideB);
  mxt::TMXTProjectUpgrader::SetTemplateArchive("");
  mxt::MXT2008Project::SetHooks({});
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

}  // namespace
}  // namespace vpq
