/*
 * Drives the options dialog through a run hook set in ORVAModal: the hook receives the dialog,
 * works its controls and returns the result the dialog is to end with. The checks afterwards read
 * the user's option table held by the TORVAUserInfo singleton, so they see what was kept or undone
 * and not what the widgets showed. Pages come from a registry of factories, which must be filled
 * before the dialog runs. The hook is shared by the whole process and captures locals of the test,
 * so it is taken away when each test ends. Later tests also cover the limits put on stored
 * numbers, the backup buttons and the call from the main form.
 */
#include "framework/gui/options_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/file_utils.h"
#include "framework/gui/file_options.h"
#include "framework/gui/main_form.h"
#include "framework/gui/modal_run.h"
#include "framework/gui/project_form_logic.h"
#include "framework/gui/qt_text.h"
#include "gui_test_util.h"

namespace orva {
namespace {

// The "文件" page of the dialog. The page class declares no meta-object of its own, so
// findChild<TORVAFileOptionFrame*> would answer the first widget of any class.
TORVAFileOptionFrame* FilePage(QWidget& dialog) {
  // findChildren walks the whole widget tree, and dynamic_cast then tests the real C++ type, which
  // needs no meta-object.
  for (QWidget* child : dialog.findChildren<QWidget*>())
    if (auto* page = dynamic_cast<TORVAFileOptionFrame*>(child)) return page;
  return nullptr;
}

// A page that allows defaults and counts its resets.
class TDefaultsPanel : public QWidget, public IORVAOptionPanel {
 public:
  // The counter is borrowed from the factory, so the factory must outlive the page.
  explicit TDefaultsPanel(QWidget* owner, int* resets) : QWidget(owner), FResets(resets) {}
  // Under Qt's ownership rule the sheet now deletes this page together with itself.
  void SetParent(QWidget* sheet) override { setParent(sheet); }
  void RestoreDefaults() override { ++*FResets; }
  bool CanRestoreDefaults() const override { return true; }

 private:
  int* FResets;
};

// Hands each page the address of one shared counter, so resets of several pages add up in Resets
// and can still be read after the dialog has gone.
class TDefaultsFactory : public IORVAOptionPanelFactory {
 public:
  IORVAOptionPanel* CreatePanel(QWidget* owner, const std::shared_ptr<zeb::IZEBModel>&,
                                const std::shared_ptr<zeb::IZEBModel>&) override {
    return new TDefaultsPanel(owner, &Resets);
  }
  int Resets = 0;
};

class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This is the first page in the registry; tests that register more find theirs at the tab
    // indexes after it.
    TORVAOptionForm::RegisterPanel("文件", std::make_shared<TORVAFileOptionPanelFactory>());
  }
  // A hook left in place would hold references to locals of a finished test.
  void TearDown() override { ORVAModal::SetRunHook(nullptr); }

  std::shared_ptr<zeb::IZEBModel> User() { return TORVAUserInfo::Instance().GetModel(); }
  std::shared_ptr<zeb::IZEBPropTable> Options() { return TORVAUserInfo::Instance().Options(); }
  // Joins the fields of the record into one string, each followed by a bar, so that two states can
  // be compared with a single check.
  std::string Snapshot() {
    auto record = Options()->PropRecord();
    std::string out;
    for (int f = 0; f < record->FieldCount(); ++f) out += record->GetAsString(f) + "|";
    return out;
  }
  // Runs the dialog; act edits its "文件" page, then the dialog ends with result.
  int Show(const std::function<int(TORVAOptionForm&, TORVAFileOptionFrame&)>& act) {
    // act is captured by reference, which is enough because the hook runs before ShowOptions
    // returns. Each call of Show installs a hook of its own.
    ORVAModal::SetRunHook([&act](QDialog& dialog) {
      // The cast is unchecked, so only a TORVAOptionForm may be run while this hook is set.
      auto& form = static_cast<TORVAOptionForm&>(dialog);
      auto* page = FilePage(form);
      if (page == nullptr) throw std::runtime_error("no page 文件");
      return act(form, *page);
    });
    return TORVAOptionForm::ShowOptions(User(), nullptr);
  }

  test::TGuiSandbox FBox;
};

// Edits through the controls, as a user would.
int EditEverything(TORVAFileOptionFrame& page, int result) {
  page.CheckBox("AutoSave")->setChecked(false);
  page.CheckBox("ShowFullProjectPathInCaption")->setChecked(true);
  QLineEdit* amount = page.Edit("RecentOpenedFileAmount");
  amount->setText("9");
  // Qt does not emit textEdited for setText, only for typing, so the signal is sent by hand to
  // make the page take the change as the user's.
  emit amount->textEdited("9");
  // Given without a closing slash; the test below expects the stored path to have one.
  page.SetBackupFolder("/tmp/备份");
  return result;
}

TEST_F(OptionsDialogTest, OkKeepsTheEditsAndEveryOtherEndUndoesThem) {
  const std::string before = Snapshot();
  struct TCase {
    const char* Name;
    std::function<int(TORVAOptionForm&, TORVAFileOptionFrame&)> Act;
    int Result;
  };
  const std::vector<TCase> cases = {
      {"cancel", [](TORVAOptionForm&, TORVAFileOptionFrame& p) {
         return EditEverything(p, base::kMrCancel);
       }, base::kMrCancel},
      {"closed", [](TORVAOptionForm&, TORVAFileOptionFrame& p) {
         return EditEverything(p, base::kMrNone);
       }, base::kMrNone},
      {"error", [](TORVAOptionForm&, TORVAFileOptionFrame& p) -> int {
         // The edits are made first, so the exception strikes with changes pending. The kMrOk
         // passed here is discarded: ShowOptions is expected to answer kMrCancel.
         EditEverything(p, base::kMrOk);
         throw std::runtime_error("boom");
       }, base::kMrCancel},
  };
  // These endings all have to restore the same state, so the cases need no reset between them. The
  // OK run comes last because it changes the settings for good.
  for (const TCase& c : cases) {
    EXPECT_EQ(Show(c.Act), c.Result) << c.Name;
    EXPECT_EQ(Snapshot(), before) << c.Name;
  }
  EXPECT_EQ(Show([](TORVAOptionForm&, TORVAFileOptionFrame& p) {
              return EditEverything(p, base::kMrOk);
            }),
            base::kMrOk);
  EXPECT_FALSE(Options()->ReadBoolean("AutoSave"));
  EXPECT_TRUE(Options()->ReadBoolean("ShowFullProjectPathInCaption"));
  EXPECT_EQ(Options()->PropRecord()->GetAsInteger("RecentOpenedFileAmount"), 9);
  EXPECT_EQ(Options()->ReadText("BackupFilePath"), "/tmp/备份/");
  // The model is no longer inside a transaction: a later edit is not undone by anything.
  EXPECT_FALSE(User()->InUpdate());
}

TEST_F(OptionsDialogTest, PagesFollowTheTableAndDefaultsShowOnlyWhereAllowed) {
  auto defaults = std::make_shared<TDefaultsFactory>();
  TORVAOptionForm::RegisterPanel("其它", defaults);
  TORVAOptionForm::RegisterPanel("其它", defaults);
  // Answers are used up in the order they are queued, so the first click on the defaults button
  // gets No and the second Yes.
  FBox.Dialogs().QueueAnswer(base::kMrNo);
  FBox.Dialogs().QueueAnswer(base::kMrYes);
  Show([](TORVAOptionForm& form, TORVAFileOptionFrame& page) {
    EXPECT_EQ(form.Pages()->count(), 3) << "the same factory twice gives two pages";
    EXPECT_EQ(FromQ(form.Pages()->tabText(0)), "文件");
    // isHidden reads the widget's own state, while isVisible would also be false for a button in a
    // window that is not on screen.
    EXPECT_TRUE(form.SetDefaultButton()->isHidden());
    EXPECT_TRUE(page.Edit("AutoSaveInterval")->isEnabled());
    page.CheckBox("AutoSave")->setChecked(false);
    EXPECT_FALSE(page.Edit("AutoSaveInterval")->isEnabled());
    // Index 0 is the file page, so 2 is the second of the two pages made by the same factory.
    form.Pages()->setCurrentIndex(2);
    EXPECT_FALSE(form.SetDefaultButton()->isHidden());
    form.SetDefaultClick();  // answered No
    form.SetDefaultClick();  // answered Yes
    return base::kMrCancel;
  });
  // Both added pages share this counter. One reset from two clicks means that No was respected and
  // that Yes reached a single page.
  EXPECT_EQ(defaults->Resets, 1);
  EXPECT_EQ(FBox.Dialogs().Texts(),
            (std::vector<std::string>(2, kMsgConfirmRestoreDefaults)));
}

// Types into an edit key by key, as a user would, after emptying it; then leaves it.
void TypeAndLeave(QLineEdit& edit, const QString& text) {
  // With all the text selected, one Backspace empties the edit by the same path as a real key
  // press.
  edit.selectAll();
  QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(&edit, &erase);
  for (const QChar c : text) {
    // The key code is 0 because QLineEdit inserts the event's text. Sending one character at a
    // time lets the edit refuse one and still take the next: of "-5" only the 5 goes in.
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&edit, &key);
  }
  // Losing the focus is when QLineEdit lets a validator repair unacceptable text, so a number out
  // of range is put right here and not while typing.
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&edit, &leave);
}

TEST_F(OptionsDialogTest, NumbersOutsideTheLabelsRangeAreRefusedInTheDialog) {
  struct TCase {
    const char* Field;
    const char* Typed;
    const char* Shown;  // after leaving the edit: out of range goes to the nearest limit
    int Stored;
  };
  // Stored before: RecentOpenedFileAmount 4, AutoSaveInterval 10, BackupFileDays 7.
  const std::vector<TCase> cases = {
      {"BackupFileDays", "0", "1", 1},
      {"BackupFileDays", "15", "14", 14},
      {"BackupFileDays", "14", "14", 14},
      {"BackupFileDays", "x", "7", 7},  // no number: the stored value comes back
      {"AutoSaveInterval", "0", "1", 1},
      {"AutoSaveInterval", "400", "360", 360},
      {"AutoSaveInterval", "-5", "5", 5},  // no sign can be typed
      {"RecentOpenedFileAmount", "12", "1", 1},  // a second digit is refused
      {"RecentOpenedFileAmount", "9", "9", 9},
  };
  // Each case checks both the text left in the edit and the number stored after OK. For example,
  // 15 typed for BackupFileDays stays until the edit is left, then shows as 14, and 14 is stored.
  for (const TCase& c : cases) {
    std::string shown;
    EXPECT_EQ(Show([&](TORVAOptionForm&, TORVAFileOptionFrame& page) {
                TypeAndLeave(*page.Edit(c.Field), QString::fromLatin1(c.Typed));
                // Copied inside the hook, since the page belongs to the dialog and cannot be
                // relied on after Show returns.
                shown = FromQ(page.Edit(c.Field)->text());
                return base::kMrOk;
              }),
              base::kMrOk);
    EXPECT_EQ(shown, c.Shown) << c.Field << " typed " << c.Typed;
    EXPECT_EQ(Options()->PropRecord()->GetAsInteger(c.Field), c.Stored)
        << c.Field << " typed " << c.Typed;
    // Back to the shipped value for the next case.
    for (const char* field : {"RecentOpenedFileAmount", "AutoSaveInterval", "BackupFileDays"}) {
      // Every case ends with OK and so changes the table. The case that types "x" expects the
      // stored 7 to come back, which holds only if the earlier 14 has been replaced.
      Options()->PropRecord()->SetAsInteger(field, std::string(field) == "BackupFileDays" ? 7
                                                   : std::string(field) == "AutoSaveInterval"
                                                       ? 10
                                                       : 4);
    }
  }
}

TEST_F(OptionsDialogTest, StoredNumbersAreClampedWhereTheyAreRead) {
  struct TCase {
    const char* Field;
    const char* Stored;
    int Read;
  };
  const std::vector<TCase> cases = {
      {"BackupFileDays", "0", 1},       {"BackupFileDays", "-3", 1},
      {"BackupFileDays", "99", 14},     {"BackupFileDays", "7", 7},
      {"AutoSaveInterval", "0", 1},     {"AutoSaveInterval", "100000", 360},
      {"RecentOpenedFileAmount", "0", 1}, {"RecentOpenedFileAmount", "20", 9},
  };
  for (const TCase& c : cases) {
    Options()->WriteText(c.Field, c.Stored);
    // The 4 is the fallback. No case expects 4, so an answer taken from the fallback instead of
    // the stored text would fail.
    EXPECT_EQ(ORVAUserOptions::ReadInt(c.Field, 4), c.Read) << c.Field << "=" << c.Stored;
  }
  // What a settings file with "0" days once did: every backup of the project went, the new
  // one too.
  Options()->WriteText("BackupFileDays", "0");
  Options()->WriteText("BackupFilePath", FBox / "backups/");
  const std::string tower = FBox.MakeProject(FBox.ProjectsPath() + "Tower.KVT");
  // The least a host can be: pages may close, no file is ever chosen and no modal window is open.
  struct THost : IORVAProjectFormHost {
    bool CurrentPageCanClose() override { return true; }
    std::optional<std::string> ChooseSaveFile(const std::string&) override { return {}; }
    void UpdateCaption() override {}
    void AfterSaveAs(const std::string&) override {}
    bool IsModalActive() override { return false; }
  } host;
  auto project = ORVAProjectClass<TORVABaseProject>()(tower, nullptr, true, false);
  TORVAProjectFormLogic logic(project, nullptr, host);
  // Makes the backup and prunes the old ones with the stored 0 days, which must count as 1 for the
  // new file to survive.
  logic.BackupAfterSave(tower);
  std::vector<std::string> backups;
  base::FindFiles(FBox / "backups/Tower", "*.KVT", backups, true);
  EXPECT_EQ(backups.size(), 1u) << "the new backup stays";
  project->Close();
}

TEST_F(OptionsDialogTest, BackupFolderShownAndItsButtons) {
  const std::string fallback = AppInfo->GetBackupPath();
  // The folder gone/ is never created, so the page has to show the application's own backup path
  // instead.
  for (const std::string& stored : {std::string(), FBox / "gone/"}) {
    Options()->WriteText("BackupFilePath", stored);
    Show([&](TORVAOptionForm&, TORVAFileOptionFrame& page) {
      EXPECT_EQ(FromQ(page.Edit("BackupFilePath")->text()), fallback) << stored;
      // The missing folder is put into the edit by hand, because the page itself has just shown
      // the fallback.
      page.Edit("BackupFilePath")->setText(ToQ(FBox / "gone/"));
      page.OpenBackupClick();
      return base::kMrCancel;
    });
  }
  EXPECT_EQ(FBox.Dialogs().Texts(), (std::vector<std::string>(2, kMsgFolderMissing)));
  const std::string folder = FBox / "backup/";
  base::ForceDirectories(folder);
  test::WriteAll(folder + "a.KVT", "x");
  test::WriteAll(folder + "keep.txt", "x");
  Options()->WriteText("BackupFilePath", folder);
  // Drops the two messages about the missing folder, so the final list holds only those of the
  // clear button.
  FBox.Dialogs().ClearRecords();
  FBox.Dialogs().QueueAnswer(base::kMrNo);
  FBox.Dialogs().QueueAnswer(base::kMrYes);
  Show([&](TORVAOptionForm&, TORVAFileOptionFrame& page) {
    EXPECT_EQ(FromQ(page.Edit("BackupFilePath")->text()), folder);
    page.ClearBackupClick();
    EXPECT_TRUE(base::FileExists(folder + "a.KVT")) << "answered No";
    page.ClearBackupClick();
    return base::kMrCancel;
  });
  EXPECT_FALSE(base::FileExists(folder + "a.KVT"));
  EXPECT_TRUE(base::FileExists(folder + "keep.txt"));
  // No leaves just the question; Yes leaves the question and then the notice that the backups were
  // cleared. That makes three texts for two clicks.
  EXPECT_EQ(FBox.Dialogs().Texts(),
            (std::vector<std::string>{kMsgConfirmClearBackup, kMsgConfirmClearBackup,
                                      kMsgBackupCleared}));
}

TEST_F(OptionsDialogTest, TheMainFormRunsTheDialogOverTheUserSettings) {
  // Removes the page that SetUp registered, so the count below shows only what RegisterModules
  // adds.
  ORVARegistries::OptionPanels().Clear();
  KVT::CreateMainForms();
  KVT::RegisterModules();
  int pages = 0;
  int answer = base::kMrCancel;
  ORVAModal::SetRunHook([&](QDialog& dialog) {
    auto& form = static_cast<TORVAOptionForm&>(dialog);
    pages = form.Pages()->count();
    auto* page = FilePage(form);
    if (page == nullptr) throw std::runtime_error("no page 文件");
    // answer is captured by reference, so changing it between the two runs is enough to turn
    // Cancel into OK with the same hook.
    return EditEverything(*page, answer);
  });
  const std::string before = Snapshot();
  EXPECT_FALSE(KVT::MainForm()->OptionsDialog());
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(pages, 1) << "the page 其它 is not built yet";
  answer = base::kMrOk;
  EXPECT_TRUE(KVT::MainForm()->OptionsDialog());
  EXPECT_EQ(Options()->PropRecord()->GetAsInteger("RecentOpenedFileAmount"), 9);
}

}  // namespace
}  // namespace orva
