// The result page: its module tree, lazy modules, toolbar layouts and menus that follow the
// current module, the messages it passes on, its refresh command, and module 100 on the
// generated sample comparison.

#include "ui/results/gui/result_page.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTreeWidget>
#include <QWidget>
#include <cstdlib>

#include "base/exception.h"
#include "base/file_utils.h"
#include "compare/ext_command_log.h"
#include "compare/results/result_store.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/menu_service.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/project_form.h"
#include "framework/gui/toolbar_config.h"
#include "model/elements/element_model_startup.h"
#include "platform/command_log.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"
#include "recording_toolbar_config.h"
#include "ui/grids/gui/view_grid.h"
#include "ui/results/gui/proj_info_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_registration.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

using test::TRecordingToolbarConfig;

// Tests the result page at three depths: the module registry alone, a page built directly with
// recording services, and the generated sample opened through the program's start-up. The
// recording classes turn calls into short texts or numbers, and the tests compare whole lists, so
// an extra, missing or reordered call fails. RegisterModules puts a test module in the place of
// the difference analysis, and SamplePage registers it before the start-up so that the page picks
// it up. The comparison run, the run hooks and the project class are static settings, which are
// put back after use.
class TRecordingMenu : public orva::IORVAMenuService {
 public:
  void BeginUpdate() override {}
  void EndUpdate() override {}
  // Hands the action back, as the other calls that add or insert an action do, so the caller gets
  // something it can go on using; the separators give null.
  QAction* AddItem(QAction* action, const std::string&, const std::string&, int) override {
    return action;
  }
  QAction* AddSubmenu(QAction* action, const std::string&, const std::string&, int) override {
    return action;
  }
  QAction* AddSeparator(const std::string&, const std::string&) override { return nullptr; }
  QAction* InsertItem(QAction* action, const std::string&, bool, const std::string&, int) override {
    return action;
  }
  QAction* InsertSubmenu(QAction* action, const std::string&, bool, const std::string&,
                         int) override {
    return action;
  }
  QAction* InsertSeparator(const std::string&, const std::string&, bool) override {
    return nullptr;
  }
  void RemoveActionItem(QAction*) override {}
  void RemoveItem(const std::string&) override {}
  void MergeMenu(QWidget*, int) override {}
  void ShowModuleItems(int moduleId, bool visible) override {
    // A call with 1 and false is kept as "1 hidden", which is the form the tests compare.
    Shown.push_back(std::to_string(moduleId) + (visible ? " shown" : " hidden"));
  }
  Strings Shown;
};

// A module of its own toolbar layout that records keys and messages.
class TTestModule : public TVPQResultModule, public orva::IORVAMessageHandler {
 public:
  // 140 is the toolbar layout, not the module's id of 104; it is the number that turns up in
  // "apply 140" and "save 140".
  explicit TTestModule(QWidget* owner) : TVPQResultModule(new QWidget(owner), 140) {}
  // Setting Closable to false makes the page refuse to leave this module.
  bool CanClose() override { return Closable; }
  bool HandleKey(int key) override {
    Keys.push_back(key);
    // Answering true reports the key as handled, which the page passes on as the result of
    // HandleShortCut.
    return true;
  }
  void HandleMessage(int message, std::intptr_t, std::intptr_t) override {
    Messages->push_back(message);
  }
  bool Closable = true;
  std::vector<int> Keys;
  std::shared_ptr<std::vector<int>> Messages = std::make_shared<std::vector<int>>();
};

class TTestModuleFactory : public IVPQResultModuleFactory {
 public:
  std::shared_ptr<IVPQResultModuleUI> CreateModule(QWidget* owner,
                                                   std::shared_ptr<orva::IORVABaseProject>,
                                                   orva::TORVAToolbarConfig*) override {
    // Made is null until the page first asks for the module. Afterwards it shares ownership, so
    // the module's records can still be read when the page is gone.
    Made = std::make_shared<TTestModule>(owner);
    return Made;
  }
  std::shared_ptr<TTestModule> Made;
};

// The program's registrations, with a test module as the difference analysis: the test module
// comes first, behind stand-ins that keep the tree's order, and the program's factories take
// the stand-ins' places.
std::shared_ptr<TTestModuleFactory> RegisterModules() {
  auto& results = orva::ORVARegistries::CompareResultModules();
  auto pending = [](const char* name) { return std::make_shared<orva::TORVAPendingFactory>(name); };
  // The order of registration is the order of the tree and does not follow the ids: index 1 is
  // module 103, index 3 is module 101 and index 4 is module 104.
  results.Register(100, "工程信息", 1, pending("TORVAProjInfoCompareResultModuleFactory"));
  results.Register(103, "计算设置", 0, pending("TORVACalcSettingCompareResultModuleFactory"));
  results.Register(102, "计算规则", 0, pending("TORVACalcRuleCompareResultModuleFactory"));
  results.Register(101, "楼层设置", 0, pending("TORVAFloorCompareResultModuleFactory"));
  auto test = std::make_shared<TTestModuleFactory>();
  // This is a finished factory and not a pending one, so the registration that follows leaves it
  // in place.
  results.Register(104, "量差分析", 0, test);
  VPQResultPage::RegisterFactories();
  return test;
}

// Reads the first column of the top level only; child nodes would not appear in the list.
Strings NodeTexts(const QTreeWidget& tree) {
  Strings texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    texts.push_back(tree.topLevelItem(i)->text(0).toStdString());
  return texts;
}

TEST(ResultPage, ProgramRegistersTheModulesInTreeOrderWithTheFactoriesBuilt) {
  orva::test::TGuiSandbox box;
  VPQResultPage::RegisterFactories();
  const auto& results = orva::ORVARegistries::CompareResultModules();
  std::vector<int> ids;
  std::vector<bool> pending;
  for (const auto& entry : results.Entries()) {
    ids.push_back(entry.ID);
    // A pending factory merely holds a place in the order, so a true here would mean a module the
    // program never supplied.
    pending.push_back(dynamic_cast<orva::TORVAPendingFactory*>(entry.Factory.get()) != nullptr);
  }
  EXPECT_EQ(ids, (std::vector<int>{100, 103, 102, 101, 104}));
  EXPECT_EQ(pending, (std::vector<bool>{false, false, false, false, false}));
  // For module 104 the exact factory type is checked too, because other tests put their own
  // factory under that id.
  EXPECT_NE(dynamic_cast<TORVAEDOQtyCompareResultModuleFactory*>(
                results.Item(results.IndexOfID(kQtyCompareModuleID)).Factory.get()),
            nullptr);
}

TEST(ResultPage, CreatesModulesOnFirstChoiceAndSwitchesLayoutsOnlyBetweenLayoutIds) {
  orva::test::TGuiSandbox box;
  auto analysis = RegisterModules();
  TRecordingToolbarConfig toolbars;
  TRecordingMenu menu;
  std::vector<int> messages;
  {
    // The inner block ends the page's life before the last check, which looks for the message sent
    // when the page goes.
    TVPQCompareResultPage page(nullptr, kResultPageID, nullptr, &menu, nullptr, &toolbars);
    EXPECT_EQ(NodeTexts(*page.Tree()),
              (Strings{"工程信息", "计算设置", "计算规则", "楼层设置", "量差分析"}));
    EXPECT_EQ(page.CurrentModuleID(), 100);
    EXPECT_TRUE(page.FindModule(100));
    // The first module is made along with the page, the others wait until they are chosen; 999 is
    // registered nowhere and must simply not be found.
    for (int id : {101, 102, 103, 104, 999}) EXPECT_FALSE(page.FindModule(id)) << id;

    page.Activate();
    page.SetActive(true);
    page.AfterActivate();
    // The three activation calls together apply the layout once, not once per call.
    EXPECT_EQ(toolbars.Calls, (Strings{"apply 10"}));
    EXPECT_EQ(menu.Shown, (Strings{"1 hidden"}));

    // 100 to 103 share one layout.
    toolbars.Calls.clear();
    for (int index : {1, 2, 3}) EXPECT_TRUE(page.SelectModule(index));
    EXPECT_TRUE(page.FindModule(101) && page.FindModule(102) && page.FindModule(103));
    EXPECT_TRUE(toolbars.Calls.empty());
    // Module 101 is current here and does not take F7, so the page reports the key as not handled.
    EXPECT_FALSE(page.HandleShortCut(kKeyF7));

    EXPECT_TRUE(page.SelectModule(4));
    // The old layout has to be saved before the new one is applied; the other way round, the new
    // arrangement would be stored under 10.
    EXPECT_EQ(toolbars.Calls, (Strings{"save 10", "apply 140"}));
    EXPECT_EQ(menu.Shown.back(), "1 shown");
    EXPECT_TRUE(page.HandleShortCut(kKeyF7));
    EXPECT_EQ(analysis->Made->Keys, (std::vector<int>{kKeyF7}));

    // A module that cannot close keeps the node where it is.
    analysis->Made->Closable = false;
    EXPECT_FALSE(page.SelectModule(0));
    EXPECT_EQ(page.CurrentModuleID(), 104);
    // The refusal must also put the tree's current item back, or the tree would point at a module
    // that is not shown.
    EXPECT_EQ(page.Tree()->currentItem(), page.Tree()->topLevelItem(4));
    analysis->Made->Closable = true;
    toolbars.Calls.clear();
    EXPECT_TRUE(page.SelectModule(0));
    EXPECT_EQ(toolbars.Calls, (Strings{"save 140", "apply 10"}));
    EXPECT_EQ(menu.Shown.back(), "1 hidden");

    // Leaving the page saves the current layout.
    toolbars.Calls.clear();
    page.Deactivate();
    EXPECT_EQ(toolbars.Calls, (Strings{"save 10"}));
    EXPECT_FALSE(page.IsPageActive());

    // By now the page is inactive and module 100 is current, yet three of the four messages still
    // reach module 104; 2236 is not passed on.
    for (int message : {3026, 3028, 3027, 2236}) page.HandleMessage(message, 0, 0);
    // Copied while the page lives, since its end adds one more message to the same list.
    messages = *analysis->Made->Messages;
    EXPECT_EQ(messages, (std::vector<int>{3026, 3028, 3027}));
  }
  // The difference analysis hears that the page goes.
  EXPECT_EQ(analysis->Made->Messages->back(), kMsgPageClosing);
}

// The generated sample opened as the program opens it.
class SamplePage : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& sample = mxt::test::SampleOutput();
    // The comparison file lies in the same folder as side A's container.
    const std::string kvt = (sample.ContainerFile("A").parent_path() / "Sample.KVT").string();
    mxt::test::InstallSampleRules(Box);
    // Set before the start-up, because the project opened there has to be a TVPQProject for the
    // cast at the end of SetUp to succeed.
    orva::KVT::SetProjectClass(orva::ORVAProjectClass<TVPQProject>());
    // The page looks up its modules in the registry, so the test module must be there before the
    // file is opened.
    Analysis = RegisterModules();
    // The text has the shape of a command line: the program's path, then the file to open.
    orva::KVT::StartUp("/opt/kvt/tavelorix-kvt " + kvt);
    Form = orva::KVT::MainForm();
    ASSERT_NE(Form, nullptr);
    Form->resize(1100, 700);
    Form->show();
    // Lets events still waiting in the queue run before the project form is looked for.
    QApplication::processEvents();
    ASSERT_NE(Form->ProjectForm(), nullptr);
    // The cast may give null without failing SetUp, which is why the tests that use Page assert it
    // first.
    Page =
        std::dynamic_pointer_cast<TVPQCompareResultPage>(Form->ProjectForm()->GetCurrentModule());
    Project = dynamic_cast<TVPQProject*>(Form->Logic().Project().get());
  }
  void TearDown() override {
    // The fixture's share of the page is dropped before the static settings are cleared.
    Page.reset();
    // The run set by a test captures that test's locals by reference and must not be called once
    // they are gone.
    TVPQCompareResultPage::SetComparisonRun(nullptr);
    orva::KVT::SetProjectClass(nullptr);
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }
  TVPQProjInfoCompareResultFrm* ProjInfo() const {
    // The result belongs to the page's module, and it is null when module 100 has not been made.
    return dynamic_cast<TVPQProjInfoCompareResultFrm*>(Page->FindModule(100).get());
  }
  // Grid row 0 is the header, so the entry at rows[4] is grid row 5; a name that is not found
  // gives -1.
  std::int32_t GridRowOf(const std::string& name) const {
    const auto& rows = ProjInfo()->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].Name == name) return static_cast<std::int32_t>(i) + 1;
    return -1;
  }
  void SetDescription(mxt::TMXT2008Project4VPQ* side, const std::string& text) {
    TVPQSideEditScope edit(side->GetModel());  // a compared side is read-only but for edits
    side->GetModel()->FindTable("Business", "ProjInfo")->Item(0)->SetAsString("Description", text);
  }

  mxt::MXTElementModelStartup::TScope ElementModel;
  orva::test::TGuiSandbox Box;
  std::shared_ptr<TTestModuleFactory> Analysis;
  orva::TORVAMainForm* Form = nullptr;
  // Declared after Box and therefore destroyed before it, should TearDown not have released the
  // page already.
  std::shared_ptr<TVPQCompareResultPage> Page;
  TVPQProject* Project = nullptr;
};

TEST_F(SamplePage, OpensOnTheProjectInformationOfBothSides) {
  ASSERT_TRUE(Page);
  EXPECT_EQ(Form->ProjectForm()->GetCurrentModuleId(), kResultPageID);
  EXPECT_EQ(NodeTexts(*Page->Tree()),
            (Strings{"工程信息", "计算设置", "计算规则", "楼层设置", "量差分析"}));
  EXPECT_EQ(Page->CurrentModuleID(), 100);
  for (int id : {101, 102, 103, 104}) EXPECT_FALSE(Page->FindModule(id)) << id;
  EXPECT_EQ(Page->StatusLabel()->text().toStdString(), "审核工程:[A]; 送审工程:[B]");

  auto* info = ProjInfo();
  ASSERT_NE(info, nullptr);
  ASSERT_FALSE(info->Rows().empty());
  EXPECT_EQ(info->Rows().front().Name, "工程信息");
  // More than 1 covers two things: -1 would mean the group is missing, and row 1 is already taken
  // by "工程信息".
  ASSERT_GT(GridRowOf("编制信息"), 1);
  auto* grid = info->Grid();
  EXPECT_EQ(grid->RowCount(), static_cast<std::int32_t>(info->Rows().size()) + 1);
  // The column comes first, then the row: column 1 holds the property names, 2 side A and 3 side
  // B.
  EXPECT_EQ(info->QueryCellValue(1, 0), "属性名称");
  const std::int32_t name = GridRowOf("工程名称");
  EXPECT_EQ(info->QueryCellValue(2, name), "样例工程");
  EXPECT_EQ(info->QueryCellValue(3, name), "样例工程");
  EXPECT_EQ(info->QueryCellValue(2, GridRowOf("清单规则")), "清单规则R9.0");
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS"))
    Form->grab().save(QString(dir) + "/result_page_sample.png");

  // The export asks for a workbook named after the project; cancelling writes nothing.
  std::string suggested;
  // An empty name from ChooseFile counts as cancelled, so the export returns false; the suggested
  // name is kept for the check below.
  info->ChooseFile = [&](const std::string& name) {
    suggested = name;
    return std::string();
  };
  EXPECT_FALSE(info->ExportProjectInfo());
  // The dialog starts in the comparison's folder.
  EXPECT_EQ(suggested, base::ExtractFilePath(Project->GetFileName()) +
                           base::ExtractFileNameOnly(Project->GetFileName()) + "工程信息.xlsx");
  const std::string workbook = Box / "info.xlsx";
  info->ChooseFile = [&](const std::string&) { return workbook; };
  EXPECT_TRUE(info->ExportProjectInfo());
  EXPECT_TRUE(base::FileExists(workbook));

  // A reload of the sources fills the rows again: a differing name shows, case alone not.
  SetDescription(Project->GetProjectA(), "Tower");
  SetDescription(Project->GetProjectB(), "tower");
  // The rows are read again on this message; changing the model alone is not what the test relies
  // on.
  Page->HandleMessage(kMsgReloadFinished, 0, 0);
  grids::TCellAttrInfo cell;
  info->QueryCellAttribute(2, name, 0, cell);
  EXPECT_NE(cell.BackColor, kDifferColor);
  // Side A keeps "Tower", so the two names now differ by more than case.
  SetDescription(Project->GetProjectB(), "Tower B");
  Page->HandleMessage(kMsgReloadFinished, 0, 0);
  // Cleared so that a colour left over from the first query cannot make the next check pass.
  cell = {};
  info->QueryCellAttribute(2, name, 0, cell);
  EXPECT_EQ(cell.BackColor, kDifferColor);
  if (const char* dir = std::getenv("RESULTS_SCREENSHOTS"))
    Form->grab().save(QString(dir) + "/result_page_differs.png");
}

TEST_F(SamplePage, RefreshTellsSuccessOnlyWhenNoRunFailed) {
  ASSERT_TRUE(Page);
  ASSERT_TRUE(Page->SelectModule(4));
  // Outcome is what the run returns, unless Throws is set, in which case the exception leaves the
  // run before it can return.
  struct TCase {
    TVPQRunOutcome Outcome;
    bool Throws;
    Strings Prompts;
  } cases[] = {
      {TVPQRunOutcome::roNotRun, false, {"刷新成功!"}},
      {TVPQRunOutcome::roRan, false, {}},
      {TVPQRunOutcome::roFailed, false, {}},
      {TVPQRunOutcome::roRan, true, {"刷新失败，原因：boom"}},
  };
  for (const auto& c : cases) {
    int runs = 0;
    // Set anew on each turn, because the function refers to this turn's counter and case.
    TVPQCompareResultPage::SetComparisonRun(
        [&](IVPQProject&, bool checkChanges, orva::IORVAProgressBarIntf* progress) {
          ++runs;
          // The page checks for changed sources itself and may ask the user, so the run is told
          // not to check again and gets no progress bar.
          EXPECT_FALSE(checkChanges);
          EXPECT_EQ(progress, nullptr);
          if (c.Throws) throw base::Exception("boom");
          return c.Outcome;
        });
    // Worked out before the refresh: with unchanged sources the page first asks whether to go on,
    // which adds one dialog record that is not a prompt.
    const bool asks = Project->CheckSourceChanges() == scNone;
    Box.Dialogs().ClearRecords();
    Box.Dialogs().QueueAnswer(base::kMrYes);
    Page->RefreshProjects();
    // Keeps the prompts and leaves out the question, so the expected texts are the same whether or
    // not the page asked.
    Strings prompts;
    for (const auto& record : Box.Dialogs().Records())
      if (record.Kind == base::TAnsweringDialogService::EKind::Prompt)
        prompts.push_back(record.Text);
    EXPECT_EQ(prompts, c.Prompts);
    EXPECT_EQ(runs, 1);
    // Counts the remaining records: with one prompt and a question there are 2, with no prompt and
    // no question 0.
    EXPECT_EQ(Box.Dialogs().Records().size(), prompts.size() + (asks ? 1 : 0));
    // The wait cursor must be gone after each outcome, including the run that throws.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  // Nothing changed and the answer No: nothing happens.
  if (Project->CheckSourceChanges() == scNone) {
    Box.Dialogs().ClearRecords();
    Box.Dialogs().QueueAnswer(base::kMrNo);
    int runs = 0;
    TVPQCompareResultPage::SetComparisonRun([&](IVPQProject&, bool, orva::IORVAProgressBarIntf*) {
      ++runs;
      return TVPQRunOutcome::roNotRun;
    });
    Page->RefreshProjects();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Box.Dialogs().Texts(), (Strings{kMsgNothingChanged}));
  }
}

// Through the program's run entry: a run that fails (the engine says so in its own dialog) is
// never followed by "刷新成功!"; one the user cancels is.
TEST_F(SamplePage, RefreshAfterAFailedRunThroughTheRunEntryNeverTellsSuccess) {
  ASSERT_TRUE(Page);
  ASSERT_TRUE(Page->SelectModule(4));
  // Uses the program's own entry as the run, so that the outcome comes from its real path; the
  // hooks below replace the options dialog and the engine.
  TVPQCompareResultPage::SetComparisonRun(&VPQResultPage::RunThroughEntry);
  struct TCase {
    bool Confirmed;
    bool EngineAnswer;
    Strings Prompts;
  } cases[] = {
      {true, false, {}},
      {true, true, {}},
      {false, false, {"刷新成功!"}},
  };
  // A confirmed dialog starts the engine, and then no success is told whatever the engine answers.
  // A cancelled one leaves the engine untouched, which the page treats like a run that was not
  // needed and answers with "刷新成功!".
  for (const auto& c : cases) {
    int engineRuns = 0;
    TVPQRunHooks hooks;
    hooks.CalcDialog = [&](TVPQProject&, std::vector<std::string>& chosen, bool& flag1,
                           bool& flag2) {
      chosen.clear();
      // The choices are filled in for the cancelled case as well, so the difference rests on the
      // returned answer alone.
      flag1 = flag2 = true;
      return c.Confirmed;
    };
    hooks.RunEngine = [&](TVPQProject&, bool, const std::vector<std::string>&, bool) {
      ++engineRuns;
      return c.EngineAnswer;
    };
    // The hooks refer to this turn's counter and case, so they are replaced on each turn and
    // emptied after the loop.
    SetRunHooks(std::move(hooks));
    Box.Dialogs().ClearRecords();
    Box.Dialogs().QueueAnswer(base::kMrYes);
    Page->RefreshProjects();
    Strings prompts;
    for (const auto& record : Box.Dialogs().Records())
      if (record.Kind == base::TAnsweringDialogService::EKind::Prompt)
        prompts.push_back(record.Text);
    EXPECT_EQ(prompts, c.Prompts) << c.Confirmed << c.EngineAnswer;
    EXPECT_EQ(engineRuns, c.Confirmed ? 1 : 0);
  }
  SetRunHooks({});
}

TEST_F(SamplePage, EntriesGoThroughTheProjectsCombinedLog) {
  ASSERT_NE(Project, nullptr);
  auto store = TVPQResultStore::ForProject(*Project);
  auto remarks = store.Table("BillRemark");
  // The sample may already hold remarks, so the checks count from this number and not from zero.
  const int before = remarks->Count();
  store.SetKeyValueRow("BillRemark", "RemarkKey", "k", "RemarkValue", "r", false);
  // Writing the row does not name the step by itself; this call gives the caption, with the empty
  // old value shown as [] and the new one as [r].
  store.LogChange("备注", "", "r");
  std::vector<std::string> captions;
  Project->GetCommandLog()->GetUndoList(1, captions);
  EXPECT_EQ(captions, (Strings{"撤销<对比结果>[备注]值从[]到[r]的修改"}));
  EXPECT_EQ(remarks->Count(), before + 1);
  // Undoing through the project's log takes the stored row away again, which shows that the
  // results share that log.
  Project->GetCommandLog()->Undo();
  EXPECT_EQ(remarks->Count(), before);

  // Attachments change the project without an undo entry.
  Project->SetModified(false);
  store.SetKeyValueRow("BillAttach", "AttachKey", "k", "AttachValue", "1", false);
  // Lets go of the change waiting for a caption, so the attachment does not become an undo step.
  store.DropPending();
  store.SetModified();
  EXPECT_TRUE(Project->IsModified());
  // This also depends on the undo above, which took back the remark's entry and left nothing else
  // to undo.
  EXPECT_FALSE(Project->GetCommandLog()->CanUndo());
}

}  // namespace
}  // namespace vpq
