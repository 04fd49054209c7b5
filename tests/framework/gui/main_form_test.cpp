// The shell through its windows: start-up and its registrations, the main form's actions
// from opening a project to reopening it, the actions' states, and the layouts of toolbars
// and docked forms kept in UserInfo.ZEB.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <cstdlib>
#include <set>

#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "framework/app_info.h"
#include "framework/gui/dialog_service.h"
#include "framework/gui/form_config.h"
#include "framework/gui/main_form.h"
#include "framework/gui/menu_service.h"
#include "framework/gui/project_form.h"
#include "framework/gui/project_form_logic.h"
#include "framework/gui/qt_text.h"
#include "framework/gui/recent_files.h"
#include "framework/gui/status_bar_service.h"
#include "framework/gui/toolbar_config.h"
#include "framework/gui/toolbar_service.h"
#include "framework/gui/toolbar_utils.h"
#include "framework/gui/welcome_wizard.h"
#include "gui_test_util.h"
#include "platform/command_log.h"

namespace orva {
namespace {

// Joins each ID and caption without a separator, so one vector comparison checks number, text and
// order together: an entry with ID 100 and caption 工程信息 becomes "100工程信息".
std::vector<std::string> Captions(const TORVAFactoryRegistry& registry) {
  std::vector<std::string> captions;
  for (const auto& entry : registry.Entries())
    captions.push_back(std::to_string(entry.ID) + entry.Caption);
  return captions;
}

// Lists the object names in the order of the container's actions, which for a menu is the order
// shown, so a caller can look at an item's neighbours.
std::vector<std::string> ItemNames(QWidget* container) {
  std::vector<std::string> names;
  for (QAction* item : container->actions()) names.push_back(FromQ(TORVAToolbarOpr::NameOf(item)));
  return names;
}

// Googletest builds a new fixture for each test, so the sandbox exists before a test body calls
// Start and is destroyed after the body ends. The main form belongs to the shell: Start only hands
// out a reference to what KVT::MainForm() returns, and that reference must not be used once the
// form has been closed down.
class MainFormTest : public ::testing::Test {
 protected:
  // Start-up as the program runs it, with a command line.
  TORVAMainForm& Start(const std::string& commandLine = "kvt -s") {
    // StartUp has to run first, as the form asked for on the next line is the one it sets up. A
    // file named in commandLine is opened in here, before the form gets its size.
    KVT::StartUp(commandLine);
    TORVAMainForm* form = KVT::MainForm();
    form->resize(1000, 700);
    form->show();
    // Delivers the pending show and layout events, so toolbar areas and positions read by the
    // tests are settled.
    QApplication::processEvents();
    return *form;
  }
  // Answers the next file dialog with fileName (nothing: cancel).
  void AnswerDialog(std::optional<std::string> fileName) {
    // The hook copies fileName because it runs after this function has returned. Returning false
    // plays the user's cancel; returning true accepts the name just set.
    ORVADialogs::SetDialogHook([fileName](TORVAFileDialog& dialog) {
      if (!fileName) return false;
      dialog.SetFileName(*fileName);
      return true;
    });
  }
  // Runs an action as a user would, through its QAction. The states are refreshed before, because
  // trigger() does nothing on a disabled action, and again after, so a test can check isEnabled
  // and isVisible straight away.
  static void Trigger(TORVAMainForm& form, const char* action) {
    form.UpdateActions();
    form.Action(action)->trigger();
    QApplication::processEvents();
    form.UpdateActions();
  }

  test::TGuiSandbox FBox;
};

TEST_F(MainFormTest, StartUpRegistersInOrderAndOpensTheFileArgument) {
  // The project has to be on disk before Start, because the command line makes start-up open it.
  const std::string tower = FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT");
  TORVAMainForm& form = Start("/opt/kvt/tavelorix-kvt Tower.KVT");

  EXPECT_EQ(Captions(ORVARegistries::OptionPanels()), (std::vector<std::string>{"0文件", "0其它"}));
  EXPECT_EQ(Captions(ORVARegistries::CompareConditionModules()),
            (std::vector<std::string>{"100工程信息", "102楼层设置", "103属性设置"}));
  EXPECT_EQ(Captions(ORVARegistries::CompareResultModules()),
            (std::vector<std::string>{"100工程信息", "103计算设置", "102计算规则", "101楼层设置",
                                      "104量差分析"}));
  EXPECT_EQ(ORVARegistries::CompareResultModules().Item(0).Flag, 1);
  std::vector<std::string> pages;
  for (const auto& entry : ORVAProjectFrm::Modules().Entries()) {
    pages.push_back(std::to_string(entry.ID) + entry.Caption);
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"0对比条件", "1对比结果", "3报表预览"}));
  KVT::RegisterModules();
  EXPECT_EQ(ORVAProjectFrm::Modules().Count(), 3) << "a second registration changes nothing";
  // The ids are compared in the order returned, which is not numeric: 5 comes before 4, and 7
  // before 6.
  EXPECT_EQ(ORVACursors::RegisteredIds(), (std::vector<int>{1, 2, 5, 4, 7, 6, 3, 8, 10, 11}));

  EXPECT_EQ(FromQ(form.windowTitle()).rfind("Tavelorix—KVT KVT2011", 0), 0u);
  // The next check finds another item under the same miTools menu, so a null here means that this
  // item is missing and not that the whole path failed to resolve.
  EXPECT_EQ(TORVAToolbarOpr::FindByPath(form.MainMenu(), "miTools|miPolygonMgr"), nullptr);
  EXPECT_NE(TORVAToolbarOpr::FindByPath(form.MainMenu(), "miTools|miCalculator"), nullptr);

  // The bare name was looked for in the projects folder; the pages were registered before.
  ASSERT_NE(form.ProjectForm(), nullptr);
  // The command line held only "Tower.KVT", while the project reports the full path it was
  // resolved to.
  EXPECT_EQ(form.Logic().Project()->GetFileName(), tower);
  ASSERT_NE(form.NavBarForm(), nullptr);
  EXPECT_EQ(form.NavBarForm()->Bar()->count(), 3);
  EXPECT_EQ(FromQ(form.NavBarForm()->Bar()->itemText(2)), "报表预览");
  EXPECT_EQ(form.GetCurrentModuleId(), 1) << "a saved project opens on the results page";
  EXPECT_NE(FromQ(form.windowTitle()).find("[Tower]"), std::string::npos);
}

// Starts the shell once and then feeds further command lines straight to the two functions that
// interpret them. Options change only the caller window and the wizard decision here; no row may
// open a project or raise a dialog.
TEST_F(MainFormTest, CommandLineOptionsAndTheWizardDecision) {
  Start("kvt -s");
  // The caller is taken only from the form --gbc=number. A value that is not a number, an empty
  // one, one after a space, or a single dash leaves it at 0. The wizard is held back by -s and by
  // the file argument, even if that file is missing; the separate word 1234 does not hold it back.
  const struct {
    const char* Line;
    std::int64_t Caller;
    bool Wizard;
  } cases[] = {
      {"kvt", 0, true},           {"kvt -s", 0, false},          {"kvt --gbc=1234", 1234, true},
      {"kvt --gbc=abc", 0, true}, {"kvt --gbc=", 0, true},       {"kvt --gbc 1234", 0, true},
      {"kvt -gbc=5", 0, true},    {"kvt missing.KVT", 0, false},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so that 1234 accepted in the third row cannot show up in the fourth,
    // which expects 0.
    ORVAProjectFrm::SetCallerWindow(0);
    KVT::HandleCommandLine(c.Line);
    EXPECT_EQ(ORVAProjectFrm::CallerWindow(), c.Caller) << c.Line;
    EXPECT_EQ(KVT::ShouldShowWizard(c.Line), c.Wizard) << c.Line;
  }
  EXPECT_EQ(KVT::MainForm()->ProjectForm(), nullptr) << "a missing file is ignored";
  EXPECT_TRUE(FBox.Dialogs().Records().empty());
}

// Follows one quantity through a whole session. It goes from 1.5 to 10 and 20 by two edits, back
// and forth by undo and redo, and is saved as 10, which is the value the reopened file must give.
TEST_F(MainFormTest, OpenChangeUndoRedoSaveAndReopenThroughTheActions) {
  const std::string tower = FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT");
  TORVAMainForm& form = Start();
  AnswerDialog(tower);
  Trigger(form, "acOpen");
  ASSERT_NE(form.ProjectForm(), nullptr);
  auto project = form.Logic().Project();
  EXPECT_EQ(form.Logic().RecentFiles().Items(), (std::vector<std::string>{tower}));
  // Nothing has been changed since the open, so there is nothing to save yet.
  EXPECT_FALSE(form.Action("acSave")->isEnabled());

  // Each edit makes one undo command, so two commands are waiting after the second edit, with the
  // quantity at 20.
  test::EditQty(*project, 10);
  test::EditQty(*project, 20);
  form.UpdateActions();
  EXPECT_TRUE(form.Action("acSave")->isEnabled());
  EXPECT_TRUE(form.Action("acUndo")->isEnabled());
  EXPECT_FALSE(form.Action("acRedo")->isEnabled());

  // The argument picks the list: false fills it with the commands to undo, true stands for redo,
  // as in UndoListClick further down.
  form.FillUndoList(false);
  EXPECT_EQ(form.UndoList()->count(), 2);
  EXPECT_EQ(form.UndoList()->currentRow(), 0);
  // Rows count from 0 and a row stands for itself and those above it, so selecting row 1 means two
  // commands. The label follows the selection without another call.
  form.UndoList()->setCurrentRow(1);
  EXPECT_EQ(FromQ(form.UndoLabel()->text()), "撤消 2 条命令");

  Trigger(form, "acUndo");
  EXPECT_EQ(test::Qty(*project), 10);
  EXPECT_TRUE(form.Action("acRedo")->isEnabled());
  Trigger(form, "acRedo");
  EXPECT_EQ(test::Qty(*project), 20);
  // Undoes rows 0 and 1 in one step: 20 goes back to 10 and then to 1.5. The redo click on row 0
  // then repeats one command and ends at 10.
  form.UndoListClick(false, 1);
  EXPECT_EQ(test::Qty(*project), 1.5) << "row 1 of the drop-down undoes two commands";
  form.UndoListClick(true, 0);
  EXPECT_EQ(test::Qty(*project), 10);

  // The quantity is 10 here with one command still to redo, so the file receives 10 and not the
  // last edited value 20.
  Trigger(form, "acSave");
  EXPECT_FALSE(project->IsModified());
  EXPECT_FALSE(form.Action("acSave")->isEnabled());
  EXPECT_TRUE(FBox.Dialogs().Records().empty()) << "a saved project is saved under its name";

  Trigger(form, "acClose");
  EXPECT_EQ(form.ProjectForm(), nullptr);
  EXPECT_EQ(form.NavBarForm(), nullptr);
  EXPECT_FALSE(form.Action("acSave")->isVisible());

  form.WizardServer().OpenProject(tower);
  ASSERT_NE(form.Logic().Project(), nullptr);
  EXPECT_EQ(test::Qty(*form.Logic().Project()), 10) << "the saved change came back";
  // Asking for the file that is already open gives false, but the project stays open, so false
  // does not mean here that no project is there.
  EXPECT_FALSE(form.WizardServer().OpenProject(tower)) << "the file is open already";
  EXPECT_EQ(form.Logic().Project()->GetFileName(), tower);
}

// Plays the user's part of creating a project. It supplies a model and a bare name without folder
// or extension; the .KVT ending seen later in the save dialog is added by the shell.
class TNewProject : public IORVANewProjectFormExecutor {
 public:
  // The results travel through the two reference parameters, and true tells the caller that they
  // are filled in.
  bool Execute(std::shared_ptr<zeb::IZEBModel>& model, std::string& fileName) override {
    model = test::TGuiSandbox::ProjectModel("新办公楼");
    fileName = "新办公楼";
    return true;
  }
};

// Covers the life of a project that has no file of its own yet: it is open and shown, but stays
// out of the recent list until the first save gives it a lasting path.
TEST_F(MainFormTest, ANewProjectJoinsTheRecentListOnlyOnceSavedUnderAName) {
  TORVAMainForm& form = Start();
  Trigger(form, "acNew");
  EXPECT_EQ(form.ProjectForm(), nullptr) << "no executor, no new project";
  // The same action is triggered again with only the executor added, so the executor alone makes
  // the difference between nothing happening and a new project.
  form.SetNewProjectExecutor(std::make_shared<TNewProject>());
  Trigger(form, "acNew");
  ASSERT_NE(form.ProjectForm(), nullptr);
  auto project = form.Logic().Project();
  EXPECT_TRUE(project->IsNew());
  EXPECT_EQ(form.GetCurrentModuleId(), 0) << "a new project opens on the conditions page";
  EXPECT_TRUE(form.Logic().RecentFiles().Items().empty());
  // GetFileName still gives a path while the project is open, but no file exists there, so the
  // path must not be taken as proof of a saved file.
  EXPECT_FALSE(base::FileExists(project->GetFileName())) << "the temporary container is gone";

  const std::string target = FBox.ProjectsPath() + "新办公楼.KVT";
  std::string offered;
  // Notes the name the dialog proposes before overwriting it with the target. The hook holds
  // references to this test's locals, so it must be set before the save is triggered and is meant
  // for this test only.
  ORVADialogs::SetDialogHook([&](TORVAFileDialog& dialog) {
    offered = dialog.FileName();
    dialog.SetFileName(target);
    return true;
  });
  Trigger(form, "acSave");
  EXPECT_EQ(offered, "新办公楼.KVT") << "the first save of a new project asks for a name";
  EXPECT_TRUE(base::FileExists(target));
  EXPECT_EQ(form.Logic().RecentFiles().Items(), (std::vector<std::string>{target}));
  EXPECT_NE(FromQ(form.windowTitle()).find("[新办公楼]"), std::string::npos);
}

// The recent-file list is in the settings as soon as it changes: a program killed before a
// normal exit (nothing closed, no close handlers run) keeps it.
TEST_F(MainFormTest, TheRecentListIsSavedWhenItChangesNotOnlyAtExit) {
  const std::string tower = FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT");
  const std::string annex = FBox.MakeProject(FBox.ProjectsPath() + "Annex.KVT");
  TORVAMainForm& form = Start();
  // Loads the stored settings into a fresh list at each call, so the checks see what has been
  // written and not what the form holds in memory.
  const auto stored = [] {
    TORVARecentFiles read;
    read.LoadFromRegistry(ORVAAppInfo::Current()->GetSubKey("RecentFiles"));
    return read.Items();
  };
  ASSERT_TRUE(form.WizardServer().OpenProject(tower));
  EXPECT_EQ(stored(), (std::vector<std::string>{tower}));
  ASSERT_TRUE(form.WizardServer().OpenProject(annex));
  // The newest file goes to the front. The second open took place with the first project still
  // open.
  EXPECT_EQ(stored(), (std::vector<std::string>{annex, tower}));
}

TEST_F(MainFormTest, OpenNotepadDocumentsKeepTheProgramRunning) {
  TORVAMainForm& form = Start();
  ASSERT_TRUE(form.WizardServer().OpenProject(FBox.MakeProject(FBox.ProjectsPath() + "T.KVT")));
  // Reports a path as open in the editor unless it ends with kNotepadTxt; EndsText takes the
  // ending first and the text second. Two of the documents asked about pass this test, which gives
  // the two prompts expected below.
  form.Logic().IsNotepadFileOpen = [](const std::string& path) {
    return !base::EndsText(kNotepadTxt, path);
  };
  // close() returns false when the form refuses the close event, and the project must then still
  // be open.
  EXPECT_FALSE(form.close());
  EXPECT_EQ(FBox.Dialogs().Texts(), (std::vector<std::string>(2, kMsgNotepadOpen)))
      << "one prompt per open document";
  EXPECT_NE(form.Logic().Project(), nullptr);
}

// Alters the shipped default in memory, adds a stray zone record to the user's tables and then
// reverts. Both tables must come out equal to the default, and the window must follow at once.
TEST_F(MainFormTest, TheDefaultStyleReplacesTheUsersLayoutTables) {
  TORVAMainForm& form = Start();
  // The change is made on the model that the system model manager hands out, so the revert has to
  // read its defaults from that same model to see dkBottom.
  auto sys = TORVASysModelManager::Instance().GetSysModel(kSysInfoFile);
  auto shipped = sys->FindTable("DB", "RBXToolbarInfo");
  // The shipped default here docks the standard toolbar at the bottom.
  for (int i = 0; i < shipped->Count(); ++i)
    if (shipped->Item(i)->GetAsString("ToolbarName") == "tbStandard")
      shipped->Item(i)->SetAsString("DockName", "dkBottom");
  auto user = TORVAUserInfo::Instance().GetModel();
  auto forms = user->FindTable("DB", "FormInfo");
  // A record that the default does not have. The count of 0 after the revert shows that old rows
  // are removed and not merely overwritten.
  auto zone = forms->NewRecord();
  zone->SetAsString("DockFormName", "Old");
  forms->Append(zone);
  Trigger(form, "acRevertToRBX");
  EXPECT_EQ(forms->Count(), 0) << "the shipped default has no zones";
  auto toolbars = user->FindTable("DB", "ToolbarInfo");
  // The loop below indexes both tables with one counter, so their sizes must agree before it
  // starts.
  ASSERT_EQ(toolbars->Count(), shipped->Count());
  for (int i = 0; i < toolbars->Count(); ++i)
    EXPECT_EQ(toolbars->Item(i)->GetAsString("DockName"),
              shipped->Item(i)->GetAsString("DockName"));
  // The live toolbar is checked as well as the table: the revert applies the layout without a
  // restart.
  EXPECT_EQ(form.toolBarArea(form.StandardToolbar()), Qt::BottomToolBarArea);
}

TEST_F(MainFormTest, ClosingAChangedProjectAsksAndCancelKeepsIt) {
  const std::string tower = FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT");
  TORVAMainForm& form = Start();
  ASSERT_TRUE(form.WizardServer().OpenProject(tower));
  // The edit makes the project modified, which is what brings up the question on closing.
  test::EditQty(*form.Logic().Project(), 42);
  // The answer is queued before the action is triggered, because the question is asked and
  // answered while the trigger is still running.
  FBox.Dialogs().QueueAnswer(base::kMrCancel);
  Trigger(form, "acClose");
  EXPECT_NE(form.ProjectForm(), nullptr);
  EXPECT_EQ(FBox.Dialogs().Texts(), (std::vector<std::string>{kMsgQuerySave}));
  // Closing the whole form asks again, since the cancelled attempt left the change in place. With
  // No the change is dropped and the form may close.
  FBox.Dialogs().QueueAnswer(base::kMrNo);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(form.Logic().Project(), nullptr);
}

// Tries two kinds of failure, a file with the wrong content and a file that does not exist, first
// without an open project and then with one. Each attempt gives false and exactly one message.
TEST_F(MainFormTest, AFailedOpenIsReportedAndKeepsTheProjectOpenBefore) {
  TORVAMainForm& form = Start();
  const std::string broken = FBox.ProjectsPath() + "Broken.KVT";
  base::AtomicWriteFile(broken, "not a container");
  const std::string good = FBox.MakeProject(FBox.ProjectsPath() + "Good.KVT");
  // Put on the recent list by hand, so that its removal by the failed open can be seen.
  form.AddRecentFile(broken);
  EXPECT_FALSE(form.WizardServer().OpenProject(broken));
  EXPECT_FALSE(form.WizardServer().OpenProject(FBox.ProjectsPath() + "Missing.KVT"));
  ASSERT_EQ(FBox.Dialogs().Texts().size(), 2u);
  // The ending to look for comes first in EndsText. Only the end of the message is compared; the
  // second message is checked for the file name alone.
  EXPECT_TRUE(base::EndsText("，请打开后缀为KVT的工程文件", FBox.Dialogs().Texts()[0]))
      << FBox.Dialogs().Texts()[0];
  EXPECT_NE(FBox.Dialogs().Texts()[1].find("Missing.KVT"), std::string::npos);
  EXPECT_EQ(form.ProjectForm(), nullptr);
  EXPECT_EQ(form.Logic().Project(), nullptr);
  EXPECT_TRUE(form.Logic().RecentFiles().Items().empty()) << "the broken file left the list";
  EXPECT_TRUE(form.WizardServer().OpenProject(good)) << "a failed open leaves the form usable";

  // With a project open, a damaged or missing file leaves it open and shown.
  form.AddRecentFile(broken);
  // Drops the two messages of the first half, so the count of 2 below covers only the attempts
  // made with a project open.
  FBox.Dialogs().ClearRecords();
  EXPECT_FALSE(form.WizardServer().OpenProject(broken));
  EXPECT_FALSE(form.WizardServer().OpenProject(FBox.ProjectsPath() + "Missing.KVT"));
  EXPECT_EQ(FBox.Dialogs().Texts().size(), 2u);
  // The earlier project has to survive in both places, in the logic and as the visible project
  // form; the checks below cover its file name and the form.
  ASSERT_NE(form.Logic().Project(), nullptr);
  EXPECT_EQ(form.Logic().Project()->GetFileName(), good);
  EXPECT_NE(form.ProjectForm(), nullptr);
}

// A project whose open passes its failure on as a plain exception (as the comparison does):
// a reason that already names its file in brackets is not bracketed again.
TEST_F(MainFormTest, APlainOpenFailureIsShownWithItsReasonOnce) {
  // Opens through the ordinary project class but turns whatever standard exception comes out into
  // a base::Exception with the same text. The shell then has only the message to go by and no
  // longer the exception's own type.
  KVT::SetProjectClass([](const std::string& fileName,
                          const std::shared_ptr<IORVAProgressBarIntf>& progress, bool fresh,
                          bool noUpgrade) -> std::shared_ptr<IORVABaseProject> {
    try {
      return ORVAProjectClass<TORVABaseProject>()(fileName, progress, fresh, noUpgrade);
    } catch (const std::exception& e) {
      throw base::Exception(e.what());
    }
  });
  TORVAMainForm& form = Start();
  const std::string broken = FBox.ProjectsPath() + "Broken.KVT";
  base::AtomicWriteFile(broken, "not a container");
  EXPECT_FALSE(form.WizardServer().OpenProject(broken));
  // Passing null takes the replacement out again as soon as the open has run, ahead of the check
  // on its result.
  KVT::SetProjectClass(nullptr);
  // The expected text is a heading, a line break, the path in one pair of brackets and the reason.
  // Bracketing the file a second time would break this exact comparison.
  EXPECT_EQ(FBox.Dialogs().Texts(),
            (std::vector<std::string>{"打开工程失败\r\n[" + broken + "]文件格式错误"}));
}

// Checks two things that drive the action states: whether a project is open decides visibility,
// and the editor's selection, read-only flag and the clipboard decide cut, copy and paste.
TEST_F(MainFormTest, ActionStatesFollowTheProjectAndTheFocusedEditor) {
  TORVAMainForm& form = Start();
  form.UpdateActions();
  for (const char* name : {"acSave", "acSaveAs", "acClose", "acUndo", "acRedo", "acNotepad"}) {
    EXPECT_FALSE(form.Action(name)->isVisible()) << name;
  }
  // The menu item is looked up once and kept; the same item must change from hidden to visible
  // after the project is opened.
  QAction* edit = TORVAToolbarOpr::FindByPath(form.MainMenu(), "miEdit");
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(edit->isVisible()) << "the edit menu waits for a project";
  ASSERT_TRUE(form.WizardServer().OpenProject(FBox.MakeProject(FBox.ProjectsPath() + "T.KVT")));
  form.UpdateActions();
  for (const char* name : {"acSave", "acSaveAs", "acClose", "acUndo", "acRedo", "acNotepad"}) {
    EXPECT_TRUE(form.Action(name)->isVisible()) << name;
  }
  EXPECT_TRUE(edit->isVisible());
  // Visible and enabled are separate states: with a project open the undo action is shown, but it
  // stays grey until there is a command to undo.
  EXPECT_FALSE(form.Action("acUndo")->isEnabled());
  EXPECT_FALSE(form.Action("acMergeProject")->isEnabled()) << "no work behind it yet";

  // Parented to the project form, which therefore deletes it; the test must not do so itself.
  auto* editor = new QLineEdit(form.ProjectForm());
  editor->setText("abc");
  editor->show();
  // Cut needs a selection and a writable editor, copy needs only the selection, paste needs text
  // on the clipboard and a writable editor. In the last row, selected but read-only with "x" on
  // the clipboard, only copy is left.
  const struct {
    bool Select;
    bool ReadOnly;
    const char* Clipboard;
    bool Cut, Copy, Paste;
  } cases[] = {
      {false, false, "", false, false, false},
      {false, false, "x", false, false, true},
      {true, false, "", true, true, false},
      {true, true, "x", false, true, false},
  };
  for (const auto& c : cases) {
    // Clears the selection left by the row before, so that each row starts from the same state.
    editor->deselect();
    if (c.Select) editor->selectAll();
    editor->setReadOnly(c.ReadOnly);
    QGuiApplication::clipboard()->setText(c.Clipboard);
    // The editor is handed over directly, so the result does not depend on which widget has the
    // keyboard focus during the test run.
    form.UpdateActionsFor(editor);
    EXPECT_EQ(form.Action("acCut")->isEnabled(), c.Cut);
    EXPECT_EQ(form.Action("acCopy")->isEnabled(), c.Copy);
    EXPECT_EQ(form.Action("acPaste")->isEnabled(), c.Paste);
  }
}

// Plays two runs of the program. The first moves and restyles the standard toolbar and closes; the
// second must find that layout again from the file. After that the stored record is edited by hand
// to try floating and docking side by side.
TEST_F(MainFormTest, ToolbarLayoutsAreSavedToAndRestoredFromUserInfo) {
  {
    // The references to the first run's form and toolbar live only in this block, so none of them
    // can be used after ResetShell has taken the shell down.
    TORVAMainForm& form = Start();
    QToolBar* standard = form.StandardToolbar();
    form.addToolBar(Qt::BottomToolBarArea, standard);
    QApplication::processEvents();
    ASSERT_EQ(form.toolBarArea(standard), Qt::BottomToolBarArea);
    // Module -1 is the layout of the main window itself, and the record read back below carries
    // the same number.
    form.ToolbarConfig()->SetShowText(standard, -1, true);
    // The layout is written on closing, so the form has to accept the close for the second half to
    // have something to read.
    ASSERT_TRUE(form.close());
  }
  // Everything goes, as at the end of a run; only the files remain.
  test::ResetShell();
  // The application info is made anew after the reset. The table is read here, ahead of the second
  // Start, so the checks see what the first run left and not what a new form may have written.
  AppInfo = ORVAAppInfo::CreateAppInfo();
  auto table = TORVAUserInfo::Instance().GetModel()->FindTable("DB", "ToolbarInfo");
  auto record = table->Locate("ToolbarName", base::Variant(std::string("tbStandard")));
  ASSERT_NE(record, nullptr) << "written to UserInfo.ZEB";
  EXPECT_EQ(record->GetAsString("DockName"), "dkBottom");
  EXPECT_EQ(record->GetAsInteger("ModuleID"), -1);

  TORVAMainForm& form = Start();
  EXPECT_EQ(form.toolBarArea(form.StandardToolbar()), Qt::BottomToolBarArea);
  EXPECT_EQ(form.StandardToolbar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_EQ(form.toolBarArea(form.MainMenuToolbar()), Qt::TopToolBarArea);

  // A record naming no registered dock floats the toolbar at its place.
  record = table->Locate("ToolbarName", base::Variant(std::string("tbStandard")));
  record->SetAsString("DockName", "");
  record->SetAsInteger("Left", 140);
  record->SetAsInteger("Top", 120);
  record->SetAsBoolean("VisibleFlag", true);
  form.ToolbarConfig()->RestoreLayout(-1);
  QApplication::processEvents();
  EXPECT_TRUE(form.StandardToolbar()->isFloating());
  // Left becomes the x and Top the y position of the floating window.
  EXPECT_EQ(form.StandardToolbar()->pos(), QPoint(140, 120));
  // Saving straight after restoring must give the same record back: a floating toolbar keeps an
  // empty dock name and its place.
  form.ToolbarConfig()->SaveLayout(-1);
  EXPECT_EQ(record->GetAsString("DockName"), "");
  EXPECT_EQ(record->GetAsInteger("Left"), 140);

  // Back into the top dock, on the menu bar's row, behind it.
  record->SetAsString("DockName", "dkTop");
  record->SetAsInteger("DockRow", 0);
  record->SetAsInteger("DockPos", 600);
  form.ToolbarConfig()->RestoreLayout(-1);
  QApplication::processEvents();
  EXPECT_FALSE(form.StandardToolbar()->isFloating());
  EXPECT_EQ(form.toolBarArea(form.StandardToolbar()), Qt::TopToolBarArea);
  // An equal y puts both toolbars on one row, and the greater x puts the standard toolbar behind
  // the menu bar. DockPos 600 is not compared as an exact position.
  EXPECT_EQ(form.StandardToolbar()->y(), form.MainMenuToolbar()->y());
  EXPECT_GT(form.StandardToolbar()->x(), form.MainMenuToolbar()->x());
}

// Registers toolbars for a module and switches between layouts. Module 1 neither applies nor
// writes a layout, while restoring for module 0 goes by the records of module -1 and hides what
// they do not list.
TEST_F(MainFormTest, TheResultsPageKeepsItsToolbarsAndOtherPagesHideUnlistedOnes) {
  TORVAMainForm& form = Start();
  auto& toolbars = TORVAUiService::Instance().GetToolbarCenter();
  auto* pageBar = new QToolBar("页工具栏", &form);
  pageBar->setObjectName("tbPage");
  form.addToolBar(Qt::TopToolBarArea, pageBar);
  // Has the same object name as the first bar and is registered for the same module, so lookups by
  // name have to choose between the two.
  auto* twin = new QToolBar("页工具栏", &form);
  twin->setObjectName("tbPage");
  toolbars.RegisterModuleToolbar(pageBar, 3);
  toolbars.RegisterModuleToolbar(twin, 3);
  EXPECT_EQ(toolbars.FindToolbar("tbPage", 3), twin) << "the last of that name";
  // The standard toolbar is known to the service from start-up, so registering it again must not
  // lengthen the list for module -1.
  toolbars.RegisterToolbar(form.StandardToolbar());
  EXPECT_EQ(toolbars.GetModuleToolbars(-1)->size(), 2u) << "registered once per name";

  TORVAToolbarConfig* config = form.ToolbarConfig();
  // Moves the toolbar by hand first. If module 1 applied a stored layout, the toolbar would leave
  // the bottom area and the next check would fail.
  form.addToolBar(Qt::BottomToolBarArea, form.StandardToolbar());
  config->RestoreLayout(1);
  EXPECT_EQ(form.toolBarArea(form.StandardToolbar()), Qt::BottomToolBarArea)
      << "module 1 keeps whatever layout it finds";
  const int records = config->Table()->Count();
  config->SaveLayout(1);
  EXPECT_EQ(config->Table()->Count(), records) << "nor does it write one";

  // Shown explicitly, so that being hidden at the end can only come from the layouts restored
  // after this. It is hidden even though a lookup by its name now gives the twin.
  pageBar->show();
  config->RestoreLayout(3);
  config->RestoreLayout(0);
  EXPECT_TRUE(pageBar->isHidden()) << "no record of module -1 names it";
  EXPECT_FALSE(form.StandardToolbar()->isHidden());
}

// Moves the navigation bar to the other side, closes and reopens the project, and expects the new
// bar on that side. The bar is created anew with each project, so its place is found through the
// form's name in the table.
TEST_F(MainFormTest, DockedFormLayoutsAreSavedToAndRestoredFromUserInfo) {
  const std::string tower = FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT");
  TORVAMainForm& form = Start();
  ASSERT_TRUE(form.WizardServer().OpenProject(tower));
  QMainWindow* server = form.DockServer();
  TORVAProjectNavBarForm* bar = form.NavBarForm();
  // Fixes the starting side, so that finding the bar on the right later shows a restored layout
  // and not the default.
  ASSERT_EQ(server->dockWidgetArea(bar), Qt::LeftDockWidgetArea);
  server->addDockWidget(Qt::RightDockWidgetArea, bar);
  QApplication::processEvents();
  // Used for whatever question closing might raise, so that the close cannot be held up.
  FBox.Dialogs().SetDefaultAnswer(base::kMrNo);
  ASSERT_TRUE(form.CloseProject()) << "closing saves the layout of module -1";

  auto formInfo = TORVAUserInfo::Instance().GetModel()->FindTable("DB", "FormInfo");
  auto main = formInfo->Locate("DockFormName", base::Variant(std::string("ORVAMainForm")));
  auto nav = formInfo->Locate("DockFormName", base::Variant(std::string("ORVAProjectNavBarForm")));
  ASSERT_NE(main, nullptr);
  ASSERT_NE(nav, nullptr);
  EXPECT_FALSE(main->GetAsString("DockClientData").empty()) << "the dock server's state";
  EXPECT_EQ(nav->GetAsString("ParentName"), "ORVAMainForm");
  EXPECT_EQ(nav->GetAsString("LastDockSiteName"), "dpRight");
  TORVAUserInfo::Instance().Save();

  ASSERT_TRUE(form.WizardServer().OpenProject(tower));
  EXPECT_EQ(form.DockServer()->dockWidgetArea(form.NavBarForm()), Qt::RightDockWidgetArea)
      << "the new bar is put where the last one was";

  // A record whose parent is no top-level zone is never applied.
  nav->SetAsString("ParentName", "NoSuchForm");
  nav->SetAsBoolean("Visible", false);
  form.FormConfig()->LoadLayout(-1);
  // The record says not visible, yet the bar stays shown, because a record with an unknown parent
  // is skipped whole.
  EXPECT_FALSE(form.NavBarForm()->isHidden());
  // Only the parent's name is put back. The same record now takes effect and hides the bar, so the
  // parent was what had kept it from being applied.
  nav->SetAsString("ParentName", "ORVAMainForm");
  form.FormConfig()->LoadLayout(-1);
  EXPECT_TRUE(form.NavBarForm()->isHidden());
}

// Walks the status area through its pages. Start has to remember the page shown before, and End
// has to go back to it, or to the default page when the module shown meanwhile has no control.
TEST_F(MainFormTest, TheStatusAreaReturnsToThePageBeforeTheProgress) {
  TORVAMainForm& form = Start();
  TORVAStatusBarWapper& status = *form.StatusBarService();
  status.End();
  EXPECT_EQ(status.CurrentPage(), kDefaultStatusPage) << "End without Start does nothing";
  // Made without a parent. After RemoveControl it is the test's again, which is why it is deleted
  // at the end.
  auto* control = new QLabel("模块状态");
  // Adding a control does not show it; the page changes only with ShowControl, and the page is
  // named after the module number, here "3".
  status.AddControl(control, 3);
  EXPECT_EQ(status.CurrentPage(), kDefaultStatusPage);
  status.ShowControl(3);
  EXPECT_EQ(status.CurrentPage(), "3");
  status.Start(7);
  status.Step();
  // A second Start while one is running must not take the progress page as the page to return to;
  // End would then never get back to "3".
  status.Start(7);
  EXPECT_TRUE(status.IsRunning());
  EXPECT_EQ(status.ProgressBar()->maximum(), 7);
  status.End();
  EXPECT_EQ(status.CurrentPage(), "3");
  EXPECT_EQ(status.ProgressBar()->value(), 0);
  status.RemoveControl(3);
  EXPECT_EQ(status.CurrentPage(), kDefaultStatusPage);
  status.Start(4);
  // Module 1 has no status control, and it is chosen while the progress is running. End has no
  // page of that module to go to and uses the default one.
  status.ShowControl(1);
  status.End();
  EXPECT_EQ(status.CurrentPage(), kDefaultStatusPage)
      << "a progress ending on a module without a status control leaves the progress page";
  delete control;
}

// Adds and inserts items for one action, hides and shows them by module, and removes items by
// name. An item is tied both to its action's state and to its module's visibility, and the test
// makes sure the first does not override the second.
TEST_F(MainFormTest, MenuServiceAddsByPathAndShowsModuleItems) {
  TORVAMainForm& form = Start();
  IORVAMenuService& menu = *form.MenuService();
  auto* action = new QAction("导出(&E)...", &form);
  action->setObjectName("acExportReport");
  QAction* added = menu.AddItem(action, "miFile", "", 3);
  ASSERT_NE(added, nullptr);
  // The item's name is derived from the action's by exchanging the prefix: acExportReport gives
  // miExportReport.
  EXPECT_EQ(FromQ(added->objectName()), "miExportReport");
  // A path that leads nowhere still gives an item, and it follows the visibility of module 3 like
  // the one that was placed.
  QAction* lost = menu.AddItem(action, "miNoSuchMenu", "", 3);
  EXPECT_EQ(TORVAToolbarOpr::FindByPath(form.MainMenu(), "miFile|miExportReport"), added);
  // The true argument puts the item before miSave. It comes from the same action and so has the
  // same derived name, which is what the check on the neighbour looks for.
  menu.InsertItem(action, "miFile|miSave", true, "另一个", -1);
  const auto names = ItemNames(TORVAToolbarOpr::FindByPath(form.MainMenu(), "miFile")->menu());
  const auto save = std::find(names.begin(), names.end(), "miSave");
  // Stepping back from the iterator is allowed only if it is not the first one.
  ASSERT_NE(save, names.begin());
  EXPECT_EQ(*(save - 1), "miExportReport");

  menu.ShowModuleItems(3, false);
  EXPECT_FALSE(added->isVisible());
  EXPECT_FALSE(lost->isVisible());
  menu.ShowModuleItems(-1, false);
  // Changing a QAction makes it signal the change, and the item takes over the new state in
  // response. That must not bring back an item hidden for its module.
  action->setEnabled(false);
  EXPECT_FALSE(added->isVisible()) << "a change of the action does not show a hidden module item";
  menu.ShowModuleItems(3, true);
  EXPECT_TRUE(added->isVisible());
  // The item was hidden when the action was disabled; once shown again, it has to carry that
  // state.
  EXPECT_FALSE(added->isEnabled());

  // Items are removed by their bare name, without the menu path that the lookup needs.
  menu.RemoveItem("miCalculator");
  EXPECT_EQ(TORVAToolbarOpr::FindByPath(form.MainMenu(), "miTools|miCalculator"), nullptr);
  menu.RemoveItem("miNotepad");
  EXPECT_EQ(TORVAToolbarOpr::FindByPath(form.MainMenu(), "miTools|miNotepad"), nullptr)
      << "a submenu goes once its items are gone";
}

// With a project open (a module without a layout of its own) the entries still reach the
// main window's toolbar.
TEST_F(MainFormTest, ShowTextEntriesReachTheToolbarsWithAProjectOpen) {
  TORVAMainForm& form = Start();
  ASSERT_TRUE(form.WizardServer().OpenProject(FBox.MakeProject(FBox.ProjectsPath() + "T.KVT")));
  QApplication::processEvents();
  // Holds the test to its premise: with a project open the current module is a page's and not -1,
  // the module the standard toolbar is registered under.
  ASSERT_NE(form.GetCurrentModuleId(), -1);
  form.BuildViewMenu();
  std::vector<std::string> entries;
  // The flag is tested before it is updated, so the separator named misImageAndText is not
  // collected itself, only what follows it.
  bool afterSeparator = false;
  for (QAction* item : form.ShowTextMenu()->actions()) {
    if (afterSeparator) entries.push_back(FromQ(item->text()));
    afterSeparator = afterSeparator || item->objectName() == "misImageAndText";
  }
  EXPECT_EQ(entries, std::vector<std::string>{"工程工具栏(&0)"});
  EXPECT_TRUE(form.ShowTextMenu()->isEnabled());
  // The two styles are set one after the other, so neither check can pass merely because of the
  // style the toolbar started with.
  Trigger(form, "acAllTBShowImageOnly");
  EXPECT_EQ(form.StandardToolbar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
  Trigger(form, "acAllTBShowText");
  EXPECT_EQ(form.StandardToolbar()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

// Every help entry reaches a page the program ships, or says why it cannot.
TEST_F(MainFormTest, HelpEntriesOpenTheShippedPagesOrSayWhy) {
  TORVAMainForm& form = Start();
  std::vector<std::string> opened;
  // Replaces the real opening of documents: it notes the path and reports success, so no outside
  // program is started.
  form.DocumentOpener = [&](const std::string& path) {
    opened.push_back(path);
    return true;
  };
  const std::string help = base::ExtractFilePath(ORVAAppInfo::Current()->GetHelpFile());
  const std::pair<const char*, std::string> cases[] = {{"acHelp", help + "KVT2011帮助.html"},
                                                       {"acIndex", help + "KVT2011帮助索引.html"},
                                                       {"acFAQ", help + kTroubleshootingPage},
                                                       {"acCopyright", help + kLegalNoticeFile}};
  for (const auto& [action, page] : cases) {
    // Emptied for each entry, so the comparison with a one-element list also catches an entry that
    // opens two pages or none.
    opened.clear();
    ASSERT_TRUE(form.Action(action)->isEnabled()) << action;
    Trigger(form, action);
    EXPECT_EQ(opened, std::vector<std::string>{page}) << action;
    // The replaced opener takes whatever path it is given, so the existence of the page on disk is
    // checked separately.
    EXPECT_TRUE(base::FileExists(page)) << page;
  }
  EXPECT_TRUE(FBox.Dialogs().Texts().empty());

  // No support contact exists here: the entry is grey and says why.
  QAction* online = form.Action("acOnLineService");
  EXPECT_FALSE(online->isEnabled());
  EXPECT_EQ(FromQ(online->toolTip()), kHintNoOnlineService);

  // A page no program took, or one that is gone, is named.
  form.DocumentOpener = [](const std::string&) { return false; };
  Trigger(form, "acHelp");
  ASSERT_EQ(FBox.Dialogs().Texts().size(), 1u);
  EXPECT_NE(FBox.Dialogs().Texts()[0].find(help + "KVT2011帮助.html"), std::string::npos);
  EXPECT_NE(FBox.Dialogs().Texts()[0].find("默认程序"), std::string::npos);
  FBox.Dialogs().ClearRecords();
  // Calls the opener's caller directly with a path that does not exist. The message is then the
  // one for a missing page, not the one for a page that no program took.
  form.OpenDocument(help + "gone.html");
  EXPECT_EQ(FBox.Dialogs().Texts(),
            std::vector<std::string>{base::Format(kMsgHelpPageMissing, {help + "gone.html"})});

  // 视频帮助 shows the what's-new page in the program's own browser, not an empty window.
  QString shown;
  // Queued before the trigger, because the window is to be read and closed while the trigger's
  // events are being handled. The text is copied out before the close, so the check afterwards
  // does not touch the window.
  QTimer::singleShot(0, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* browser = dynamic_cast<TORVANewFunctionForm*>(window);
          browser && browser->isVisible()) {
        shown = browser->Browser()->toPlainText();
        if (const char* shot = std::getenv("HELP_SCREENSHOT")) browser->grab().save(shot);
        browser->close();
      }
    }
  });
  Trigger(form, "acAviHelp");
  EXPECT_TRUE(shown.contains(QStringLiteral("新特性"))) << FromQ(shown);
}

TEST_F(MainFormTest, ScreenshotOfTheMainFormWithAProject) {
  const std::string tower = FBox.MakeProject(FBox.ProjectsPath() + "综合楼.KVT", "综合楼");
  TORVAMainForm& form = Start();
  form.resize(1200, 760);
  ASSERT_TRUE(form.WizardServer().OpenProject(tower));
  form.Logic().RecentFiles().Add(tower);
  QApplication::processEvents();
  const QImage picture = form.grab().toImage();
  ASSERT_FALSE(picture.isNull());
  // Something is drawn where the menu bar is: it is not one plain colour.
  const QRect bar = form.MainMenu()->geometry().translated(form.MainMenu()->mapTo(&form, QPoint()));
  std::set<QRgb> colours;
  // Samples every second pixel along the middle of the menu bar. Background and one text colour
  // alone would give two colours, so more than two means that something was really drawn.
  for (int x = bar.left(); x < bar.right(); x += 2)
    colours.insert(picture.pixel(x, bar.center().y()));
  EXPECT_GT(colours.size(), 2u);
  // The picture is written only when the environment variable names a file; an ordinary run leaves
  // nothing behind.
  if (const char* path = std::getenv("ZEB_SCREENSHOT")) picture.save(QString::fromUtf8(path));
}

TEST_F(MainFormTest, ScreenshotOfTheShellAskingAQuestionOverAnOpenProject) {
  const std::string tower = FBox.MakeProject(FBox.ProjectsPath() + "综合楼.KVT", "综合楼");
  TORVAMainForm& form = Start();
  ASSERT_TRUE(form.WizardServer().OpenProject(tower));
  form.Logic().RecentFiles().Add(tower);
  form.resize(1100, 700);
  // The picture is taken from the screen area that starts at 0,0 and measures 1100 by 700, so the
  // form has to lie exactly there.
  form.move(0, 0);
  form.show();
  // The toolbar and menu actions carry the theme's icons.
  for (const char* name : {"acNew", "acOpen", "acSave", "acUndo", "acRedo", "acOption"}) {
    auto* action = form.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_FALSE(action->icon().isNull()) << name;
  }
  // Puts the real Qt dialogs in place of the sandbox's recorded answers, so an actual message box
  // appears and has to be pressed.
  base::SetDialogService(std::make_shared<TORVAQtDialogService>());
  QImage screen;
  QString yesText;
  QTimer poll;
  // ConfirmDlg does not return until the box is answered, so the work is done by a timer that
  // fires inside the box's own event loop. Until a visible box is up, the callback returns and
  // waits for the next tick.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    // Stopped before events are processed below, or the timer could fire again and enter this
    // callback a second time.
    poll.stop();
    box->move(form.geometry().center() - box->rect().center());
    // Twenty short rounds give the moved box and the form beneath it time to repaint before the
    // screen is copied.
    for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    screen = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1100, 700).toImage();
    yesText = box->button(QMessageBox::Yes)->text();
    // Pressing Cancel ends the box's loop, and ConfirmDlg then returns kMrCancel to the check
    // below.
    box->button(QMessageBox::Cancel)->click();
  });
  poll.start(20);
  EXPECT_EQ(base::ConfirmDlg(kMsgQuerySave, 0, base::kDlgYesNoCancel), base::kMrCancel);
  EXPECT_EQ(yesText, ToQ("是(&Y)"));
  ASSERT_FALSE(screen.isNull());
  if (const char* path = std::getenv("ZEB_SHELL_SCREENSHOT")) screen.save(QString::fromUtf8(path));
}

}  // namespace
}  // namespace orva
