// One instance per user: a later start hands its command line to the running instance and
// ends, within this process and as a separate program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTimer>

#include "framework/app_file_utils.h"
#include "framework/gui/main_form.h"
#include "framework/gui/startup.h"
#include "framework/gui/unique_instance.h"
#include "framework/gui/welcome_wizard.h"
#include "gui_test_util.h"

namespace orva {
namespace {

// Runs events until done() or a few seconds have passed.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return done();
}

// Whether the screen shows the window's own picture where the window is (most pixels equal).
bool ShowsOnScreen(QWidget& window) {
  const QImage own = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
  const QImage screen = QGuiApplication::primaryScreen()
                            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
  if (screen.size() != own.size()) return false;
  int same = 0;
  int all = 0;
  for (int y = 0; y < own.height(); y += 4) {
    for (int x = 0; x < own.width(); x += 4, ++all) same += own.pixel(x, y) == screen.pixel(x, y);
  }
  return same * 10 >= all * 9;
}

class UniqueInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVAUniqueAppInstance::SetBringForward([this] { return HasMainForm; });
  }
  bool Start(const std::string& name) {
    return ORVAUniqueAppInstance::CheckUniqueInstance(
        name, [this](const std::string& line) { Received.push_back(line); }, "kvt");
  }

  test::TGuiSandbox FBox;
  bool HasMainForm = true;
  std::vector<std::string> Received;
};

TEST_F(UniqueInstanceTest, ALaterStartHandsOverAndGivesWay) {
  ASSERT_TRUE(Start("KVT test"));
  ASSERT_TRUE(ORVAUniqueAppInstance::Instance()->Listening());
  const std::string socket = ORVAUniqueAppInstance::InstanceSocketPath("KVT test");
  EXPECT_EQ(std::filesystem::status(socket).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A second guard of the same name, as a second program would make it.
  EXPECT_FALSE(ORVAUniqueAppInstance::CheckUniqueInstance(
      "KVT test", [](const std::string&) { FAIL() << "the second instance is not called"; },
      "kvt \"/p/My Projects/塔楼.KVT\""));
  ASSERT_TRUE(WaitFor([&] { return !Received.empty(); }));
  EXPECT_EQ(ORVAFileUtils::ParamOf(Received[0], 1), "/p/My Projects/塔楼.KVT");
  EXPECT_TRUE(FBox.Dialogs().Records().empty()) << "a start with a file shows no box";

  // Without a parameter the box comes, and the first instance still hears of it.
  EXPECT_FALSE(ORVAUniqueAppInstance::CheckUniqueInstance("KVT test", nullptr, "kvt"));
  EXPECT_EQ(FBox.Dialogs().Texts(), (std::vector<std::string>{kMsgAlreadyRunning}));
  ASSERT_TRUE(WaitFor([&] { return Received.size() == 2; }));
  EXPECT_EQ(Received[1], "kvt");

  // Before the main form exists a hand-over is dropped.
  HasMainForm = false;
  EXPECT_FALSE(ORVAUniqueAppInstance::CheckUniqueInstance("KVT test", nullptr, "kvt x.KVT"));
  WaitFor([] { return false; }, 300);
  EXPECT_EQ(Received.size(), 2u);

  // Another name is another instance.
  EXPECT_TRUE(ORVAUniqueAppInstance::CheckUniqueInstance("Other", nullptr, "kvt"));
}

TEST_F(UniqueInstanceTest, AHandOverDuringTheCallbackIsDropped) {
  std::vector<std::string> calls;
  TORVAUniqueAppInstance* self = nullptr;
  TORVAUniqueAppInstance guard(
      "KVT nested",
      [&](const std::string& line) {
        calls.push_back(line);
        self->HandOver("nested");
      },
      "kvt");
  self = &guard;
  self->HandOver("outer");
  self->HandOver("");
  self->HandOver("again");
  EXPECT_EQ(calls, (std::vector<std::string>{"outer", "again"}));
  EXPECT_TRUE(self->Enabled());
}

TEST_F(UniqueInstanceTest, TheProgramStartedAgainPassesItsFileAndEnds) {
  // The running program: its guard hands command lines to the start-up's handler.
  KVT::StartUp("kvt -s");
  ORVAUniqueAppInstance::SetBringForward([] { return KVT::MainForm() != nullptr; });
  ASSERT_TRUE(ORVAUniqueAppInstance::CheckUniqueInstance(ORVAAppInfo::kTitle,
                                                         &KVT::OnSecondInstance, "kvt -s"));
  const std::string tower = FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT");
  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  second.setProcessEnvironment(environment);
  // Given relative to its own folder: the running instance works in another one.
  second.setWorkingDirectory(QString::fromStdString(FBox.Root()));
  second.start(ZEB_PROGRAM_FILE,
               {QString::fromStdString(std::filesystem::relative(tower, FBox.Root()).string())});
  ASSERT_TRUE(second.waitForFinished(30000)) << "the second instance ends by itself";
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  ASSERT_TRUE(WaitFor([] { return KVT::MainForm()->Logic().Project() != nullptr; }));
  EXPECT_EQ(KVT::MainForm()->Logic().Project()->GetFileName(), tower);
  EXPECT_NE(KVT::MainForm()->ProjectForm(), nullptr);
}

TEST_F(UniqueInstanceTest, ASecondStartWhileTheWizardIsUpActivatesTheWizard) {
  KVT::StartUp("kvt -s");
  ORVAUniqueAppInstance::SetBringForward(&KVT::BringForward);
  ASSERT_TRUE(ORVAUniqueAppInstance::CheckUniqueInstance(ORVAAppInfo::kTitle,
                                                         &KVT::OnSecondInstance, "kvt -s"));
  ASSERT_FALSE(KVT::MainForm()->isVisible()) << "as at start-up: the wizard comes first";
  QWidget* wizard = nullptr;
  QWidget* activeAfterHandOver = nullptr;
  bool mainFormShown = false;
  bool wizardOnTop = false;
  QTimer::singleShot(0, [&] {
    wizard = QApplication::activeModalWidget();
    if (wizard == nullptr) return;
    EXPECT_FALSE(ORVAUniqueAppInstance::CheckUniqueInstance(ORVAAppInfo::kTitle, nullptr, "kvt"));
    mainFormShown = WaitFor([] { return KVT::MainForm()->isVisible(); });
    WaitFor([&] { return QApplication::activeWindow() == wizard; });
    activeAfterHandOver = QApplication::activeWindow();
    // What the screen shows where the wizard is: the wizard itself, not the main form.
    wizardOnTop = WaitFor([&] { return ShowsOnScreen(*wizard); });
    if (auto* dialog = qobject_cast<QDialog*>(wizard)) dialog->done(base::kMrCancel);
  });
  ORVAAppWizardFrm::ShowAppWizard(KVT::kWizardSuffix, KVT::MainForm()->WizardServer());
  ASSERT_NE(wizard, nullptr) << "the wizard is modal";
  EXPECT_TRUE(mainFormShown) << "the hand-over reached the running instance";
  EXPECT_EQ(activeAfterHandOver, wizard) << "the wizard keeps the input";
  EXPECT_TRUE(wizardOnTop) << "the wizard stays in front of the main form";
  EXPECT_EQ(FBox.Dialogs().Texts(), (std::vector<std::string>{kMsgAlreadyRunning}));
}

}  // namespace
}  // namespace orva
