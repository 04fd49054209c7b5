// Start-up as a desktop user meets it: a damaged settings file, a failed start, a display
// that cannot be reached.

#include "framework/gui/startup.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <stdexcept>

#include "base/file_utils.h"
#include "engine/schema.h"
#include "framework/gui/main_form.h"
#include "framework/gui/project_form_logic.h"
#include "gui_test_util.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// The files beside UserInfo.ZEB that were put aside.
std::vector<std::string> PutAside(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // rfind with position 0 tests for a prefix. The length is checked before substr because size()
    // - 4 is unsigned and would wrap round for a shorter name, making substr throw.
    if (name.rfind(std::string(kUserInfoFile) + ".", 0) == 0 && name.size() > 4 &&
        name.substr(name.size() - 4) == ".bad") {
      files.push_back(entry.path().string());
    }
  }
  return files;
}

TEST(StartUpTest, ADamagedSettingsFileIsPutAsideReplacedAndTheProgramStarts) {
  // The shipped copy is used twice: its first half is the "cut short" case, and the whole of it is
  // what must stand in place of each damaged file.
  const std::string shipped = test::ReadAll(base::GetExePath() + "data/" + kUserInfoFile);
  struct TCase {
    const char* Name;
    std::string Content;
  };
  const std::vector<TCase> cases = {
      {"garbage", "this is not a model file"},
      {"empty", ""},
      {"cut short", shipped.substr(0, shipped.size() / 2)},
  };
  for (const TCase& c : cases) {
    // Each case gets a sandbox of its own, so the counts of files and messages below belong to
    // that case alone.
    test::TGuiSandbox box;
    const std::string folder = AppInfo->GetCommonDataPath();
    // The damage has to be on disk before OpenUserSettings runs, since that call does the checking
    // and replacing.
    test::WriteAll(folder + kUserInfoFile, c.Content);
    KVT::OpenUserSettings();
    const auto aside = PutAside(folder);
    // An assertion rather than an expectation, because aside[0] is read next.
    ASSERT_EQ(aside.size(), 1u) << c.Name;
    EXPECT_EQ(test::ReadAll(aside[0]), c.Content) << c.Name << ": the damaged file is kept";
    EXPECT_EQ(test::ReadAll(folder + kUserInfoFile), shipped) << c.Name;
    const auto texts = box.Dialogs().Texts();
    ASSERT_EQ(texts.size(), 1u) << c.Name;
    EXPECT_EQ(texts[0].rfind("用户设置文件无法读取", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find(aside[0]), std::string::npos) << "the message names the kept file";
    // And the program starts over the shipped settings.
    KVT::StartUp("kvt -s");
    EXPECT_NE(KVT::MainForm(), nullptr) << c.Name;
    // The fallback passed is 0, so a 7 can only have come from the stored options.
    EXPECT_EQ(ORVAUserOptions::ReadInt("BackupFileDays", 0), 7) << c.Name;
  }
  // A sound file is left alone and nothing is said.
  test::TGuiSandbox box;
  KVT::OpenUserSettings();
  EXPECT_TRUE(PutAside(AppInfo->GetCommonDataPath()).empty());
  EXPECT_TRUE(box.Dialogs().Texts().empty());
}

TEST(StartUpTest, AnOlderSystemModelIsUpgradedAndAnUnreadableOneNamed) {
  {
    // An older build's SysInfo.ZEB: its options only, one of them the user's.
    test::TGuiSandbox box;
    const std::string path = AppInfo->GetCommonDataPath() + kSysInfoFile;
    auto older = test::Engine()->CreateModel(false);
    auto options =
        older->CreateDatabase("DB")->CreateTable("Options", zeb::TZEBTableKind::Property);
    // The field has to be in the schema before a record can carry a value for it.
    options->Schema()->Fields().Add(zeb::TZEBFieldKind::fkNormalData, "BackupFileDays",
                                    zeb::TZEBDataType::dtInteger);
    // The record is built and appended while the model is in the Load state, and the model is set
    // to Ready before it is saved.
    older->SetState(zeb::TZEBState::Load);
    auto row = options->NewRecord();
    // A value other than the shipped 7, so that finding 30 after the upgrade shows the user's
    // setting was carried over and not reset.
    row->SetValue("BackupFileDays", 30);
    options->Append(row);
    older->SetState(zeb::TZEBState::Ready);
    test::Engine()->GetSaver()->Save(path, *older);

    KVT::OpenUserSettings();
    EXPECT_TRUE(box.Dialogs().Texts().empty());
    auto sys = TORVASysModelManager::Instance().GetSysModel(kSysInfoFile);
    EXPECT_EQ(sys->FindTable("DB", "Options")->Item(0)->GetAsInteger("BackupFileDays"), 30);
    // The older file was written without this table, so the table and its rows must come from the
    // upgrade.
    ASSERT_TRUE(sys->FindTable("DB", "CommandDict"));
    EXPECT_GT(sys->FindTable("DB", "CommandDict")->Count(), 0);
  }
  test::TGuiSandbox box;
  const std::string path = AppInfo->GetCommonDataPath() + kSysInfoFile;
  test::WriteAll(path, "not a model");
  KVT::OpenUserSettings();
  const auto texts = box.Dialogs().Texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("系统信息文件无法升级", 0), 0u) << texts[0];
  EXPECT_NE(texts[0].find(path), std::string::npos) << "the message names the file";
  // Unlike the damaged user settings, an unreadable system model is neither moved nor replaced:
  // the user is told and the file keeps its content.
  EXPECT_EQ(test::ReadAll(path), "not a model");
}

TEST(StartUpTest, AFailedStartIsShownInABox) {
  test::TGuiSandbox box;
  // The shipped copy is missing as well: nothing can replace the damaged file.
  test::WriteAll(AppInfo->GetCommonDataPath() + kUserInfoFile, "damaged");
  // The argument names the folder the replacement is taken from; an empty one makes the second
  // step fail after the damaged file has already been put aside.
  const std::string noShipped = box / "empty/";
  base::ForceDirectories(noShipped);
  try {
    TORVAUserInfo::OpenOrReplaceDamaged(noShipped);
    // FAIL returns from the test, so the checks after the handler are reached only when something
    // was thrown.
    FAIL() << "nothing to open";
  } catch (...) {
    // The exception has to be fetched inside the handler; outside it std::current_exception()
    // gives a null pointer.
    KVT::ReportStartUpFailure(std::current_exception());
  }
  const auto records = box.Dialogs().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, base::TAnsweringDialogService::EKind::Error);
  EXPECT_EQ(records[0].Text.rfind("程序无法启动：\r\n", 0), 0u) << records[0].Text;
  EXPECT_EQ(PutAside(AppInfo->GetCommonDataPath()).size(), 1u) << "the damaged file is kept";
}

// The program itself, started with the environment given.
struct TRun {
  bool Finished = false;
  // Stays -1 when the program had to be stopped, as a killed process has no exit code of its own
  // to report.
  int ExitCode = -1;
  std::string Errors;
};

// Starts the real program and waits up to waitMs for it to end. The change function edits a copy
// of the environment, so the test process keeps its own variables.
TRun RunProgram(const std::function<void(QProcessEnvironment&)>& change, int waitMs,
                const QStringList& args = {}) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  change(environment);
  program.setProcessEnvironment(environment);
  program.start(ZEB_PROGRAM_FILE, args);
  TRun run;
  // False when the time runs out and also when the program could not be started.
  run.Finished = program.waitForFinished(waitMs);
  if (!run.Finished) {
    program.kill();
    // The second wait lets the killed process really end before its error output is read and the
    // QProcess is destroyed, which must not happen to a running one.
    program.waitForFinished();
  } else {
    run.ExitCode = program.exitCode();
  }
  run.Errors = program.readAllStandardError().toStdString();
  return run;
}

TEST(StartUpTest, AnUnreachableDisplayGetsTheClearMessage) {
  test::TGuiSandbox box;
  const TRun run = RunProgram(
      [](QProcessEnvironment& environment) {
        // Either of these variables could lead Qt to a platform that does not use DISPLAY. With
        // both gone, the display that does not exist is the one tried.
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("DISPLAY", ":4321");
      },
      30000);
  ASSERT_TRUE(run.Finished);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Errors.find("the display \":4321\" cannot be reached"), std::string::npos)
      << run.Errors;
  // Qt's own report of a failed platform speaks of a plugin, so the word's absence shows that the
  // program noticed the problem before Qt did.
  EXPECT_EQ(run.Errors.find("plugin"), std::string::npos) << "not Qt's text: " << run.Errors;
}

TEST(StartUpTest, TheProgramPutsADamagedSettingsFileAsideAndTellsTheUser) {
  test::TGuiSandbox box;
  const std::string folder = AppInfo->GetCommonDataPath();
  test::WriteAll(folder + kUserInfoFile, "damaged");
  // The program tells the user in a box nobody here answers, and is stopped after a while.
  const TRun run = RunProgram(
      [](QProcessEnvironment& environment) { environment.insert("QT_QPA_PLATFORM", "offscreen"); },
#if defined(__SANITIZE_ADDRESS__)
      // The sanitizer build starts several times slower.
      20000,
#else
      4000,
#endif
      {"-s"});
  // Running out of time is the expected result here: the message box is waiting for an answer. The
  // two checks below show that the file had been replaced by then.
  EXPECT_FALSE(run.Finished) << "it runs on: " << run.Errors;
  EXPECT_EQ(PutAside(folder).size(), 1u);
  EXPECT_NE(test::ReadAll(folder + kUserInfoFile), "damaged");
}

}  // namespace
}  // namespace orva
