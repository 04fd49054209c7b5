/*
 * Drives the welcome wizard and the what's-new window and records, through a small server, what
 * the wizard asks of the main form. Most tests set a run hook that takes the place of the modal
 * loop: it receives the dialog, clicks and inspects it, and its return value becomes the modal
 * result. The hook is shared state, so it must be set before the dialog is shown and is removed
 * after each test. One test sets no hook and lets the real loop run, feeding it through timers.
 */
#include "framework/gui/welcome_wizard.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/gui/hint_list_box.h"
#include "framework/gui/icons_module.h"
#include "framework/gui/startup.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/modal_run.h"
#include "framework/gui/qt_text.h"
#include "gui_test_util.h"

namespace orva {
namespace {

// A main form that fails to open any file named "bad…" and then forgets it, as the main
// form's recent list does.
class TServer : public IORVAAppWizardServer {
 public:
  bool NewProject() override {
    Calls.push_back("new");
    return NewAnswer;
  }
  bool OpenProjectDialog() override {
    Calls.push_back("dialog");
    return DialogAnswer;
  }
  bool OpenProject(const std::string& fileName) override {
    Calls.push_back("open " + fileName);
    if (fileName.rfind("/p/bad", 0) == 0) {
      // The name is dropped before the failure is answered, so the wizard already finds the
      // shorter list when it reloads.
      Recent.erase(std::remove(Recent.begin(), Recent.end(), fileName), Recent.end());
      return false;
    }
    return true;
  }
  void OpenLegalNotice() override { Calls.push_back("legal"); }
  std::string GetRecentFilesText() override {
    std::string text;
    // Each name ends with a line break, the last one included; the wizard must not show an empty
    // item for it.
    for (const std::string& file : Recent) text += file + "\r\n";
    return text;
  }

  std::vector<std::string> Recent;
  std::vector<std::string> Calls;
  // False stands for a user who backs out of the function, which must leave the wizard open.
  bool NewAnswer = false;
  bool DialogAnswer = false;
};

std::vector<std::string> Items(const TORVAAppWizardForm& form) {
  std::vector<std::string> items;
  for (int i = 0; i < form.RecentList()->count(); ++i) {
    items.push_back(FromQ(form.RecentList()->item(i)->text()));
  }
  return items;
}

class WelcomeWizardTest : public ::testing::Test {
 protected:
  // The hooks capture locals and the fixture by reference, so none may stay set for the next test.
  void TearDown() override { ORVAModal::SetRunHook(nullptr); }
  // Shows the wizard through the start-up entry; act runs while it is up and answers
  // whether it was closed (finished) meanwhile.
  void Show(const std::function<void(TORVAAppWizardForm&)>& act) {
    ORVAModal::SetRunHook([&](QDialog& dialog) {
      // The cast is unchecked: this hook may only see the wizard, which is what ShowAppWizard
      // runs.
      auto& form = static_cast<TORVAAppWizardForm&>(dialog);
      Caption = FromQ(form.windowTitle());
      int finished = 0;
      QObject::connect(&form, &QDialog::finished, [&finished] { ++finished; });
      act(form);
      // Read while the form still exists. The result returned next is fixed, so it says nothing
      // about whether the wizard closed itself.
      Closed = finished > 0;
      return base::kMrCancel;
    });
    ORVAAppWizardFrm::ShowAppWizard("KVT2011", FServer);
  }

  test::TGuiSandbox FBox;
  TServer FServer;
  std::string Caption;
  bool Closed = false;
};

TEST_F(WelcomeWizardTest, RecentListOpensTheSelectedProjectAndComesBackAfterAFailure) {
  FServer.Recent = {"/p/bad.KVT", "/p/good.KVT"};
  Show([&](TORVAAppWizardForm& form) {
    EXPECT_EQ(Items(form), FServer.Recent);
    EXPECT_EQ(form.RecentList()->currentRow(), 0);
    EXPECT_TRUE(form.Action("acOpen")->isEnabled());
    // OK opens the selected row 0, the bad file. The server fails and forgets it, and the wizard
    // comes back with the good file moved up to row 0 and selected.
    form.OkButton()->click();
    EXPECT_EQ(Items(form), std::vector<std::string>{"/p/good.KVT"}) << "reloaded";
    EXPECT_EQ(form.RecentList()->currentRow(), 0);
    EXPECT_TRUE(form.isVisible()) << "shown again";
    // The signal is emitted directly in place of a real double click. This project opens, so the
    // wizard closes.
    emit form.RecentList()->itemDoubleClicked(form.RecentList()->item(0));
  });
  EXPECT_EQ(Caption, "欢迎使用KVT2011");
  EXPECT_TRUE(Closed);
  EXPECT_EQ(FServer.Calls, (std::vector<std::string>{"open /p/bad.KVT", "open /p/good.KVT"}));
}

TEST_F(WelcomeWizardTest, AnEmptyListLeavesOpenDisabledAndOkDoesNothing) {
  Show([&](TORVAAppWizardForm& form) {
    EXPECT_EQ(form.RecentList()->count(), 0);
    EXPECT_FALSE(form.Action("acOpen")->isEnabled());
    form.OkButton()->click();
    // Triggering a disabled action has no effect, so neither way of opening reaches the server.
    form.Action("acOpen")->trigger();
  });
  EXPECT_FALSE(Closed);
  EXPECT_TRUE(FServer.Calls.empty());
}

TEST_F(WelcomeWizardTest, FunctionsCloseTheWizardOnlyWhenTheyHappen) {
  struct TCase {
    const char* Action;
    bool Answer;
    bool Closes;
  };
  for (const TCase& c : {TCase{"acNewWizard", false, false}, TCase{"acNewWizard", true, true},
                         TCase{"acOpenDialog", false, false}, TCase{"acOpenDialog", true, true}}) {
    // Both answers get the same value, since only the function triggered asks for its own; the
    // single call counted below confirms that.
    FServer.NewAnswer = FServer.DialogAnswer = c.Answer;
    FServer.Calls.clear();
    Show([&](TORVAAppWizardForm& form) { form.Action(c.Action)->trigger(); });
    EXPECT_EQ(Closed, c.Closes) << c.Action << " " << c.Answer;
    EXPECT_EQ(FServer.Calls.size(), 1u);
  }
  FServer.Calls.clear();
  Show([&](TORVAAppWizardForm& form) { emit form.LegalLabel()->linkActivated("#"); });
  EXPECT_EQ(FServer.Calls, std::vector<std::string>{"legal"});
}

TEST_F(WelcomeWizardTest, OnScreenTheWizardOutlivesBeingHiddenForAFunction) {
  TORVAAppWizardForm form(FServer);
  bool visibleAfterStep = false;
  // RunModal blocks, so the step is queued beforehand and runs once the loop is going.
  QTimer::singleShot(0, &form, [&] {
    // NewAnswer is false, so the wizard hides for the function and then returns. Hiding a QDialog
    // normally ends its exec() loop; here the loop has to go on until done is called.
    form.Action("acNewWizard")->trigger();
    // Still running: a later event reaches the wizard and ends it.
    QTimer::singleShot(0, &form, [&] {
      visibleAfterStep = form.isVisible();
      form.done(base::kMrOk);
    });
  });
  EXPECT_EQ(form.RunModal(), base::kMrOk);
  EXPECT_TRUE(visibleAfterStep);
  EXPECT_EQ(FServer.Calls, std::vector<std::string>{"new"});
}

TEST_F(WelcomeWizardTest, OnScreenTheRecentListFitsTheWizardOfItsStatedSize) {
  // A long path with wide characters tries the width, and six entries try the height.
  FServer.Recent = {"/home/用户/工程/一个很长的工程文件夹名称/综合楼-审核版本-2026年12月.KVT",
                    "/p/b.KVT", "/p/c.KVT", "/p/d.KVT", "/p/e.KVT", "/p/f.KVT"};
  // Created before the wizard, whose actions take their icons from it.
  ORVAIconsDM::CreateIconsModule();
  ORVAModal::SetRunHook([&](QDialog& dialog) {
    auto& form = static_cast<TORVAAppWizardForm&>(dialog);
    form.show();
    // Lets the layout settle, as the geometry is not final until the pending events have run.
    QApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(366, 288));
    // Every control lies wholly inside its parent: nothing is cut off.
    for (QWidget* child : form.findChildren<QWidget*>()) {
      // A hidden control may have no valid geometry, and a window's geometry is in screen
      // coordinates, not its parent's.
      if (!child->isVisible() || child->isWindow()) continue;
      const QRect inParent = child->parentWidget()->rect();
      EXPECT_TRUE(inParent.contains(child->geometry()))
          << FromQ(child->objectName()) << " " << child->metaObject()->className();
    }
    const QRect list = QRect(form.RecentList()->mapTo(&form, QPoint()), form.RecentList()->size());
    EXPECT_GE(list.height(), 72) << "room for a few projects";
    EXPECT_FALSE(form.Action("acNewWizard")->icon().isNull()) << "the theme's icon";
    // Saves a picture only if the variable names a file; an ordinary run writes nothing.
    if (const char* path = std::getenv("ZEB_WIZARD_SCREENSHOT")) {
      form.grab().save(QString::fromUtf8(path));
    }
    return base::kMrCancel;
  });
  ORVAAppWizardFrm::ShowAppWizard("KVT2011", FServer);
}

TEST_F(WelcomeWizardTest, WhatsNewBrowserAndItsDoNotShowAgainSetting) {
  const std::string page = FBox / "新特性.htm";
  test::WriteAll(page, "<html><body><p>新功能</p></body></html>");
  struct TCase {
    std::string Page;
    std::string Caption;
    bool Bottom;
    std::string Title;
    bool Loaded;
  };
  // An empty caption falls back to the standard one. A missing page still opens the window, just
  // without the text.
  const std::vector<TCase> cases = {
      {page, "", true, kNewFunctionCaption, true},
      {FBox / "missing.htm", "新特性", false, "新特性", false},
  };
  for (const TCase& c : cases) {
    // Starts as true so that the check after the call fails if the hook did not run.
    bool checkedAtStart = true;
    ORVAModal::SetRunHook([&](QDialog& dialog) {
      auto& form = static_cast<TORVANewFunctionForm&>(dialog);
      EXPECT_EQ(FromQ(form.windowTitle()), c.Title);
      // isVisibleTo answers whether the panel would show along with the form, even while the form
      // itself is not on screen.
      EXPECT_EQ(form.BottomPanel()->isVisibleTo(&form), c.Bottom);
      EXPECT_EQ(form.Browser()->toPlainText().contains(ToQ("新功能")), c.Loaded);
      EXPECT_EQ(form.Browser()->contextMenuPolicy(), Qt::NoContextMenu);
      checkedAtStart = form.NotShowNext()->isChecked();
      form.NotShowNext()->click();
      return base::kMrOk;
    });
    EXPECT_FALSE(ORVANewFunctionFrm::GetNotShowNext());
    EXPECT_EQ(ORVANewFunctionFrm::ShowNewFunction(c.Page, c.Caption, c.Bottom), base::kMrOk);
    EXPECT_FALSE(checkedAtStart);
    EXPECT_TRUE(ORVANewFunctionFrm::GetNotShowNext()) << "written at the click";
    // Set back because the next round again expects the setting to be off at its start.
    ORVANewFunctionFrm::SetNotShowNext(false);
  }
  // The setting is shown as stored.
  ORVANewFunctionFrm::SetNotShowNext(true);
  ORVAModal::SetRunHook([](QDialog& dialog) {
    EXPECT_TRUE(static_cast<TORVANewFunctionForm&>(dialog).NotShowNext()->isChecked());
    return base::kMrCancel;
  });
  ORVANewFunctionFrm::ShowNewFunction(page, "", true);
}

}  // namespace
}  // namespace orva
