// The project window's save side driven without a window: save and save as, the question
// on close, backups and their pruning, the save reminder, and the caller's notice.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <filesystem>
#include <fstream>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "engine/guards.h"
#include "framework/gui/project_form_logic.h"
#include "framework/gui/unique_instance.h"
#include "framework/progress_bar.h"
#include "gui_test_util.h"

namespace orva {
namespace {

namespace fs = std::filesystem;

// Stands in for the project window: the public fields set its answers and record what the logic
// asked of it. An empty Answer means that the user cancelled the file choice.
class THost : public IORVAProjectFormHost {
 public:
  bool CurrentPageCanClose() override { return CanClose; }
  std::optional<std::string> ChooseSaveFile(const std::string& suggested) override {
    Offered.push_back(suggested);
    return Answer;
  }
  void UpdateCaption() override { ++Captions; }
  void AfterSaveAs(const std::string& fileName) override { SavedAs.push_back(fileName); }
  bool IsModalActive() override { return Modal; }

  bool CanClose = true;
  bool Modal = false;
  std::optional<std::string> Answer;
  std::vector<std::string> Offered;
  std::vector<std::string> SavedAs;
  int Captions = 0;
};

// Keeps what the save reported. End clears only Running, so Max, Steps and Text can still be read
// when the save is over.
class TProgress : public IORVAProgressBarIntf {
 public:
  bool IsRunning() const override { return Running; }
  void Start(int max) override {
    Running = true;
    Max = max;
  }
  void End() override { Running = false; }
  void SetPosition(int) override {}
  void Step() override { ++Steps; }
  void ShowText(const std::string& text) override { Text = text; }
  bool Running = false;
  int Max = 0;
  int Steps = 0;
  std::string Text;
};

void SetOption(const std::string& name, const std::string& value) {
  TORVAUserInfo::Instance().Options()->WriteText(name, value);
}

class ProjectSaveTest : public ::testing::Test {
 protected:
  std::shared_ptr<IORVABaseProject> Open(const std::string& path) {
    return ORVAProjectClass<TORVABaseProject>()(path, nullptr, true, false);
  }
  // Searches below the backup path too, since the backups lie in subfolders of it.
  std::vector<std::string> BackupFiles() const {
    std::vector<std::string> files;
    base::FindFiles(AppInfo->GetBackupPath(), "*", files, true);
    return files;
  }

  // Members are destroyed in reverse order, so the sandbox outlives the host and the progress. The
  // logic objects are locals of the tests and are gone before all three.
  test::TGuiSandbox FBox;
  THost FHost;
  TProgress FProgress;
};

TEST_F(ProjectSaveTest, ANewProjectAsksForANameAndIsBackedUp) {
  auto project = Open(FBox.MakeProject(FBox / "tmp/~new1.KVT", "办公楼"));
  TORVAProjectFormLogic logic(project, &FProgress, FHost);
  EXPECT_EQ(logic.PageCaption(), "办公楼") << "a new project shows its description";

  EXPECT_FALSE(logic.Save()) << "cancelled";
  // The offered name is built from the project's description, not from its temporary file name.
  ASSERT_EQ(FHost.Offered, (std::vector<std::string>{"办公楼.KVT"}));

  // The extra dot is deliberate: it must turn into an underscore in the backup's names, yet stay
  // in the caption.
  const std::string target = FBox.ProjectsPath() + "Office.Tower.KVT";
  FHost.Answer = target;
  ASSERT_TRUE(logic.Save());
  EXPECT_TRUE(base::FileExists(target));
  EXPECT_FALSE(project->IsNew());
  EXPECT_EQ(FHost.SavedAs, (std::vector<std::string>{target}));
  EXPECT_EQ(FHost.Captions, 1);
  EXPECT_FALSE(FProgress.Running) << "the progress ends";
  EXPECT_EQ(FProgress.Max, 4);
  EXPECT_EQ(FProgress.Text, "正在保存工程: Office.Tower.KVT");
  const auto backups = BackupFiles();
  ASSERT_EQ(backups.size(), 1u);
  const std::string name = base::ExtractFileName(backups[0]);
  EXPECT_TRUE(name.rfind("Office_Tower-", 0) == 0) << name;
  EXPECT_TRUE(base::EndsText("-保存.KVT", name)) << name;
  // Two steps up from the file, past one folder in between, lies the project's own backup folder.
  EXPECT_EQ(fs::path(backups[0]).parent_path().parent_path().filename(), "Office_Tower");
  EXPECT_EQ(logic.PageCaption(), "Office.Tower");
}

TEST_F(ProjectSaveTest, SavingFollowsChangesPagesAndTheUsersAnswer) {
  const std::string path = FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT");
  auto project = Open(path);
  TORVAProjectFormLogic logic(project, &FProgress, FHost);
  // With no changes Save still answers true, as there is nothing left to lose, but it makes no
  // backup.
  EXPECT_TRUE(logic.Save()) << "nothing to save";
  EXPECT_TRUE(BackupFiles().empty());
  EXPECT_TRUE(logic.QuerySaveOnClose()) << "no question without changes";
  EXPECT_TRUE(FBox.Dialogs().Records().empty());

  test::EditQty(*project, 7);
  // The change stays pending while the page refuses, so the questions below still have something
  // to ask about.
  FHost.CanClose = false;
  EXPECT_FALSE(logic.Save()) << "a page that cannot close blocks the save";
  FHost.CanClose = true;

  // Cancel answers false, which keeps the window open. No answers true and leaves the change in
  // place, so the third question can be asked without another edit. Yes saves and clears it.
  FBox.Dialogs().QueueAnswer(base::kMrCancel);
  EXPECT_FALSE(logic.QuerySaveOnClose());
  FBox.Dialogs().QueueAnswer(base::kMrNo);
  EXPECT_TRUE(logic.QuerySaveOnClose());
  EXPECT_TRUE(project->IsModified()) << "No closes without saving";
  FBox.Dialogs().QueueAnswer(base::kMrYes);
  EXPECT_TRUE(logic.QuerySaveOnClose());
  EXPECT_FALSE(project->IsModified());
  EXPECT_EQ(FBox.Dialogs().Texts(), (std::vector<std::string>(3, std::string(kMsgQuerySave))));
  EXPECT_TRUE(FHost.Offered.empty()) << "a saved project keeps its name";

  // The Yes above cleared the modified state, so a fresh change is needed before the automatic
  // save can be seen.
  test::EditQty(*project, 8);
  SetOption("AutoSaveWhenClose", "True");
  FBox.Dialogs().ClearRecords();
  EXPECT_TRUE(logic.QuerySaveOnClose());
  EXPECT_TRUE(FBox.Dialogs().Records().empty()) << "saved without a question";
  EXPECT_FALSE(project->IsModified());

  // The notepad lives outside the log: a project with one is saved though unchanged.
  for (const char* name : {kNotepadTxt, kNotepadDoc, kNotepadXls}) {
    std::ofstream(project->GetWorkDir() + name) << "note";
  }
  // Earlier saves have already moved the counter, so only the difference counts: one save adds two
  // steps.
  const int steps = FProgress.Steps;
  EXPECT_TRUE(logic.QuerySaveOnClose());
  EXPECT_EQ(FProgress.Steps, steps + 2) << "saved";
}

TEST_F(ProjectSaveTest, AFailedSaveIsReportedAndSendsNoNotice) {
  auto project = Open(FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT"));
  TORVAProjectFormLogic logic(project, &FProgress, FHost);
  // The same number must be used for the socket name below, as it ties the notice to its receiver.
  ORVAProjectFrm::SetCallerWindow(4711);
  QLocalServer caller;
  // The server has to listen before the save, or the notice would find nobody to connect to.
  ASSERT_TRUE(caller.listen(
      QString::fromStdString(ORVAUniqueAppInstance::SaveNotificationSocketPath(4711))));

  test::EditQty(*project, 3);
  // The folders of this path do not exist, so the file cannot be written.
  const std::string blocked = FBox / "no-such-folder/sub/Tower.KVT";
  EXPECT_FALSE(logic.SaveProject(blocked));
  // Asserted, not just expected, because the next check reads element 0.
  ASSERT_EQ(FBox.Dialogs().Texts().size(), 1u);
  EXPECT_EQ(FBox.Dialogs().Texts()[0].rfind("工程保存失败\r\n[", 0), 0u)
      << FBox.Dialogs().Texts()[0];
  EXPECT_TRUE(project->IsModified());
  EXPECT_FALSE(FProgress.Running);
  // The failed save is tried first, while no connection can be waiting, so one arriving here could
  // come only from it.
  EXPECT_FALSE(caller.waitForNewConnection(100)) << "no notice after a failed save";

  ASSERT_TRUE(logic.SaveProject(project->GetFileName()));
  ASSERT_TRUE(caller.waitForNewConnection(2000));
  // The socket is a child of the server, which deletes it.
  QLocalSocket* peer = caller.nextPendingConnection();
  // A local socket may deliver the block in pieces, so they are gathered until 512 bytes are there
  // or nothing more comes in time.
  QByteArray block;
  while (block.size() < 512 && peer->waitForReadyRead(2000)) block += peer->readAll();
  ASSERT_EQ(block.size(), 512);
  // Building the string from a char pointer stops at the first zero byte, so only the name at the
  // front of the block is compared.
  EXPECT_EQ(std::string(block.constData()), project->GetFileName());
}

// A save the file layer refuses names the file meant (not the temporary one beside it), the
// cause and what to do, in the program's language; the old file stays.
TEST_F(ProjectSaveTest, ARefusedSaveNamesTheFileAndWhatToDo) {
  auto project = Open(FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT"));
  TORVAProjectFormLogic logic(project, &FProgress, FHost);
  test::EditQty(*project, 3);
  struct TCase {
    std::string Target;
    std::string Message;
  };
  std::vector<TCase> cases;
  // A folder in the way of the file: any user, root too, is refused.
  const std::string inTheWay = FBox / "taken/Tower.KVT";
  fs::create_directories(inTheWay);
  cases.push_back({inTheWay, base::Format(kMsgSaveNameIsFolder, {inTheWay})});
  // Root may write whatever the permission bits say, so the read-only case would not fail for it.
  if (::getuid() != 0) {
    const std::string folder = FBox / "readonly/";
    fs::create_directories(folder);
    // Read and execute let the folder be listed and entered, but without write no file can be
    // created in it.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({folder + "Tower.KVT",
                     base::Format(kMsgSaveFolderReadOnly, {folder + "Tower.KVT", folder})});
  }
  for (const TCase& c : cases) {
    FBox.Dialogs().ClearRecords();
    EXPECT_FALSE(logic.SaveProject(c.Target)) << c.Target;
    ASSERT_EQ(FBox.Dialogs().Texts().size(), 1u) << c.Target;
    const std::string said = FBox.Dialogs().Texts()[0];
    EXPECT_EQ(said, c.Message);
    EXPECT_EQ(said.find('{'), std::string::npos) << "no temporary file named";
    // The change must survive each refusal; it is also what the next case tries to save.
    EXPECT_TRUE(project->IsModified());
  }
  if (::getuid() != 0) fs::permissions(FBox / "readonly", fs::perms::owner_all);
}

TEST_F(ProjectSaveTest, PruningKeepsTheNewestDatedEntries) {
  const std::string folder = FBox / "backups/Tower";
  // The folders are created out of date order, so pruning by order of creation would keep the
  // wrong ones.
  for (const char* name : {"2024-01-05", "2024-03-01", "2023-12-31", "2024-02-10", "2024-01-20"}) {
    fs::create_directories(folder + "/" + name);
    std::ofstream(folder + "/" + name + "/Tower-" + name + "-10-20-30-保存.KVT") << "x";
  }
  fs::create_directories(folder + "/notes");
  // directory_iterator gives no fixed order, so the names are sorted before they are compared.
  const auto left = [&folder] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Of the five dated folders the three latest stay, so 2023-12-31 and 2024-01-05 go. The folder
  // notes neither counts nor is removed.
  TORVAProjectFormLogic::CleanBackups(folder, 3);
  EXPECT_EQ(left(), (std::vector<std::string>{"2024-01-20", "2024-02-10", "2024-03-01", "notes"}))
      << "a folder that backups did not make stays";
  // A limit of 0 acts like 1, so the folder of 2024-03-01 remains.
  TORVAProjectFormLogic::CleanBackups(folder, 0);
  EXPECT_EQ(left(), (std::vector<std::string>{"2024-03-01", "notes"}))
      << "the newest backup always stays";
}

TEST_F(ProjectSaveTest, TheReminderAsksAfterTheIntervalOnlyWhenThereIsSomethingToSave) {
  auto project = Open(FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT"));
  TORVAProjectFormLogic logic(project, &FProgress, FHost);
  std::vector<bool> timer;
  // Set after the logic was built, so the list holds only changes from here on and not the first
  // start of the timer.
  logic.OnTimerChanged = [&](bool running) { timer.push_back(running); };
  ASSERT_TRUE(logic.TimerEnabled());
  // Under the stored options 600 ticks make one interval. The last of them finds no changes and
  // sets the count back to 0.
  for (int i = 0; i < 600; ++i) logic.AutoSaveTick();
  EXPECT_EQ(logic.TickCount(), 0) << "nothing to save: the count starts again";
  EXPECT_TRUE(FBox.Dialogs().Records().empty());

  test::EditQty(*project, 5);
  // One tick short of the interval, so nothing may be asked yet.
  for (int i = 0; i < 599; ++i) logic.AutoSaveTick();
  EXPECT_TRUE(FBox.Dialogs().Records().empty());
  FHost.Modal = true;
  // This is the 600th tick, so the question is due but held back by the modal window. The count is
  // not lost: the very next tick after the window closes asks, not one 600 ticks later.
  logic.AutoSaveTick();
  EXPECT_TRUE(FBox.Dialogs().Records().empty()) << "a modal window makes it wait";
  FHost.Modal = false;
  FBox.Dialogs().QueueAnswer(base::kMrYes);
  logic.AutoSaveTick();
  EXPECT_EQ(FBox.Dialogs().Texts(), (std::vector<std::string>{kMsgSaveReminder}));
  EXPECT_FALSE(project->IsModified());
  EXPECT_EQ(timer, (std::vector<bool>{false, true})) << "stopped while asking, then restarted";

  SetOption("AutoSave", "False");
  // Tells the logic to take up the changed setting, which here switches the reminder off.
  logic.OptionsChanged();
  EXPECT_FALSE(logic.TimerEnabled());
}

}  // namespace
}  // namespace orva
