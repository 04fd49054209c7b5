// Comparisons of sides that builds of the older data levels the comparison takes wrote, made
// the user's way: 新建 with both files, 对比计算 with its defaults. Both sides open upgraded in
// memory, the planted differences come out with their planted reasons, and the side files stay
// as they were. APP_SCREENSHOTS names a folder for a picture of each level's element table.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "base/dialogs.h"
#include "base/zip_file.h"
#include "compare/gui/compare_calc_form.h"
#include "compare/run_entry.h"
#include "compare/vpq_project.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/gui/file_dialogs.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "framework/gui/project_form.h"
#include "framework/gui/startup.h"
#include "framework/gui/welcome_wizard.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/project_upgrader.h"
#include "ui/results/gui/ent_report_module_table.h"
#include "ui/results/gui/ent_report_qty_frame.h"
#include "ui/results/gui/qty_compare_frame.h"
#include "ui/results/gui/result_page.h"
#include "ui/setup/gui/calc_qty_form.h"
#include "ui/setup/gui/floor_match_form.h"
#include "ui/setup/gui/new_proj_form.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;
using shelltest::Shoot;
using shelltest::ShowPage;
using shelltest::WhenShown;

// Presses "确定" of the run's progress dialog once the run has ended.
void PressOkAfterOlderRun(bool& ended, int tries = 3000) {
  // The timer fires inside the progress dialog's own event loop, so the polling goes on while the
  // click that started the run is still blocked. 3000 tries at 50 ms give up after 150 seconds or
  // a little more. The flag is held by reference and must outlive the last pending timer.
  QTimer::singleShot(50, [&ended, tries] {
    // With no modal window, or a different one on top, the cast gives null and the poll tries
    // again.
    auto* form = dynamic_cast<TVPQCompareCalcProcessForm*>(QApplication::activeModalWidget());
    if (form != nullptr && form->Ended()) {
      // Set for a failed run too: failure is reported below without stopping, and the dialog is
      // still closed so that the blocked caller can return.
      ended = true;
      EXPECT_TRUE(form->Success()) << form->Message();
      form->BtnEndCalculutor()->click();
    } else if (tries > 0) {
      PressOkAfterOlderRun(ended, tries - 1);
    } else {
      ADD_FAILURE() << "the run did not end";
    }
  });
}

// The reasons the element table gives each element of a type: its own and its drawn rows'.
std::map<std::string, std::set<std::string>> OlderLevelReasons(TVPQEntReportQtyGridFrame& ent,
                                                               const std::string& type) {
  // Grid positions: the side-A caption's column, the reason's column, and the first row below the
  // headings.
  constexpr std::int32_t kCaptionA = 1, kReason = 3, kFirstBodyRow = 3;
  ent.ChangeToEntType(type);
  ent.ExpandTo(3);
  auto& provider = ent.Table().GetProvider();
  std::map<std::string, std::set<std::string>> byName;
  // The element row last passed. Drawn rows follow their element, so their reasons are filed under
  // this name.
  std::string element;
  for (std::int32_t row = kFirstBodyRow; row < ent.Grid()->RowCount(); ++row) {
    const TVPQGridLevel level = provider.GetRowLevel(row);
    if (level == TVPQGridLevel::glElement) {
      const std::string caption = ent.Table().QueryCellValue(kCaptionA, row);
      // The caption is cut at its first bracket, so "Q-1[x]" gives "Q-1". Without a bracket, find
      // returns npos and the whole caption is kept.
      element = caption.substr(0, caption.find('['));
    } else if (level != TVPQGridLevel::glEDO) {
      continue;
    }
    const std::string reason = ent.Table().QueryCellValue(kReason, row);
    // An element whose rows give no reason gets no entry at all, so a type without differences
    // returns an empty map. The set folds a reason repeated over several drawn rows into one.
    if (!reason.empty()) byName[element].insert(reason);
  }
  return byName;
}

// One case of the suite: the level and build handed to the sample generator. The level is also
// what the opened sides are expected to report.
struct TOlderLevel {
  const char* Level;
  const char* Build;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It makes a failing case print as 9.141/1700 rather than as raw bytes.
void PrintTo(const TOlderLevel& level, std::ostream* out) {
  *out << level.Level << "/" << level.Build;
}

// Generates a fresh pair of sides in the sandbox for each parameter, then installs the program's
// wiring. The hooks are process-wide, so what SetUp installs must be taken back in TearDown.
class OlderLevels : public ::testing::TestWithParam<TOlderLevel> {
 protected:
  void SetUp() override {
    // The generator and the data folder are found beside the test binary, whatever the working
    // directory is.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    const TOlderLevel& level = GetParam();
    const std::string command = (bin / "samplegen").string() + " --level " + level.Level +
                                " --build " + level.Build + " " + Output.string() + " >/dev/null";
    // A fatal failure here skips the test body, but TearDown still runs, so it must cope with
    // hooks that were not set.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    mxt::test::InstallSampleRules(Box, Output / "config" / "HKEY_LOCAL_MACHINE.ini");
    // The rule templates the sides are upgraded to, as the program's rules archive holds them.
    base::TZipFile rules;
    // The same source file is packed twice, once under each member name.
    for (const char* member : {"11.zeb", "12.zeb"})
      rules.AddFile((bin / "data" / "MXT" / "ProjData.ZEB").string(), member);
    rules.SaveAs(Box / "CalcRules.cr");
    // The archive has to be saved before the upgrader is pointed at it.
    mxt::TMXTProjectUpgrader::SetTemplateArchive(Box / "CalcRules.cr");
    app::InstallProgramWiring();
    orva::KVT::SetAppWizard(&orva::ORVAAppWizardFrm::ShowAppWizard);
  }
  void TearDown() override {
    orva::ORVADialogs::SetDialogHook(nullptr);
    orva::KVT::SetAppWizard(nullptr);
    orva::KVT::SetNewProjectExecutor(nullptr);
    orva::KVT::SetReportPageFactory(nullptr);
    orva::KVT::SetProjectClass(nullptr);
    TVPQCompareResultPage::SetComparisonRun(nullptr);
    SetRunHooks({});
    mxt::TMXTProjectUpgrader::SetTemplateArchive("");
    mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
  }

  mxt::MXTElementModelStartup::TScope ElementModel;
  mutable orva::test::TGuiSandbox Box;
  // Initialised from Box, so it must stay declared after it.
  fs::path Output = Box / "older";
};

// The dialogs are modal, so the handler for a dialog is armed before the call that opens it, and
// results are asserted once that call has returned.
TEST_P(OlderLevels, PairsCompareThroughNewWithThePlantedReasons) {
  const std::string a = (Output / "A.MXT9").string(), b = (Output / "B.MXT9").string();
  // Read before the program opens the files, to compare with their bytes at the end.
  const std::string sides = mxt::test::ReadBytes(a) + mxt::test::ReadBytes(b);

  // ---- 新建 from the welcome wizard with both older files ----
  auto answers = std::make_shared<std::deque<std::string>>(std::deque<std::string>{a, b});
  // File dialogs are answered in order, A then B, and a third would be cancelled. The queue is
  // shared by value because the hook stays installed until TearDown, after this body's locals are
  // gone.
  orva::ORVADialogs::SetDialogHook([answers](orva::TORVAFileDialog& dialog) {
    if (answers->empty()) return false;
    dialog.SetFileName(answers->front());
    answers->pop_front();
    return true;
  });
  bool formShown = false;
  WhenShown<orva::TORVAAppWizardForm>([&](orva::TORVAAppWizardForm& wizard) {
    WhenShown<setup::TVPQNewProjForm>([&](setup::TVPQNewProjForm& form) {
      formShown = true;
      // A must be opened before B to match the order of the queued names.
      form.BtnOpenA()->click();
      form.BtnOpenB()->click();
      form.BtnFinish()->click();
    });
    wizard.Action("acNewWizard")->trigger();
  });
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt");
  ASSERT_TRUE(formShown);
  orva::TORVAMainForm* shell = orva::KVT::MainForm();
  ASSERT_NE(shell, nullptr);
  shell->resize(1400, 860);
  shell->show();
  QApplication::processEvents();
  auto* project = dynamic_cast<TVPQProject*>(shell->Logic().Project().get());
  const auto prompts = Box.Dialogs().Texts();
  ASSERT_NE(project, nullptr) << (prompts.empty() ? "" : prompts.back());
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(prompts.empty()) << prompts.front();
  for (auto* side : {project->GetProjectA(), project->GetProjectB()}) {
    ASSERT_NE(side, nullptr);
    // The upgrade in memory leaves this field at the level the file was written with, 9.141 in the
    // first case.
    EXPECT_EQ(side->GetModel()
                  ->FindTable("Business", "ProjInfo")
                  ->Item(0)
                  ->GetAsString("LastWriteDBVersion"),
              GetParam().Level);
  }

  // ---- 对比计算 with its defaults ----
  ShowPage(*shell, "对比结果");
  QApplication::processEvents();
  auto page =
      std::dynamic_pointer_cast<TVPQCompareResultPage>(shell->ProjectForm()->GetCurrentModule());
  ASSERT_TRUE(page);
  QAction* calc = nullptr;
  for (QAction* action : page->Toolbar()->actions())
    if (action->objectName() == "acCalcQuantity") calc = action;
  ASSERT_NE(calc, nullptr);
  Box.Dialogs().QueueAnswer(base::kMrNo);  // "是否检查基准点": the sample shares its origin
  bool ended = false;
  WhenShown<setup::TVPQCalcQtyForm>([&](setup::TVPQCalcQtyForm& dialog) {
    WhenShown<setup::TVPQFloorMatchForm>(
        [&](setup::TVPQFloorMatchForm& match) { match.BtnOK()->click(); });
    dialog.BtnFloorMatch()->click();
    dialog.BtnSelAll()->click();
    // Armed before OK is clicked, since that click runs the comparison and does not return until
    // the progress dialog closes.
    PressOkAfterOlderRun(ended);
    dialog.OkButton()->click();
  });
  calc->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(ended);

  // ---- the planted differences with their planted reasons ----
  ASSERT_TRUE(page->SelectModule(4));
  QApplication::processEvents();
  auto* module = dynamic_cast<TVPQEDOQtyCompareResultFrm*>(page->FindModule(104).get());
  ASSERT_NE(module, nullptr);
  module->GetControl()
      ->findChild<QGroupBox*>("rgSumType")
      ->findChildren<QRadioButton*>()
      .at(1)
      ->click();  // 分量差异表
  auto* table = dynamic_cast<TVPQEntReportModuleTable*>(module->Table(TVPQTablePart::tpElement));
  ASSERT_NE(table, nullptr);
  TVPQEntReportQtyGridFrame& ent = *table->Frame();
  // Compared as whole maps: an extra element or an extra reason fails as much as a missing one,
  // and the empty entry demands no reasons at all.
  const std::map<std::string, std::map<std::string, std::set<std::string>>> planted = {
      {"建筑面积", {}},
      {"散水", {{"散水-南", {"示意图"}}}},
      {"台阶", {{"台阶-入口", {"属性"}}}},
      {"挑檐", {{"挑檐-北", {"属性"}}}},
      {"雨篷", {{"雨篷-入口", {"示意图"}}}},
      {"保温层", {{"保温层-1-0", {"属性"}}}},
      {"桩", {{"ZH-KZ1-0-0", {"属性"}}}}};
  for (const auto& [type, reasons] : planted)
    EXPECT_EQ(OlderLevelReasons(ent, type), reasons) << type;
  // Columns and walls are checked for the named elements and reasons alone; others may appear
  // beside them.
  const auto columns = OlderLevelReasons(ent, "柱");
  ASSERT_TRUE(columns.count("KZ-A独有"));
  EXPECT_TRUE(columns.at("KZ-A独有").count("位置不匹配"));
  const auto walls = OlderLevelReasons(ent, "墙");
  // Taken here because the call above has left the table on walls.
  Shoot(*shell, (std::string("older_") + GetParam().Level + "_walls").c_str());
  ASSERT_TRUE(walls.count("Q-屋面"));
  EXPECT_TRUE(walls.at("Q-屋面").count("属性"));
  ASSERT_TRUE(walls.count("Q-南1"));
  EXPECT_TRUE(walls.at("Q-南1").count("属性"));

  // The page goes with the window: let go of it first.
  page.reset();
  Box.Dialogs().QueueAnswer(base::kMrNo);  // the comparison itself stays unsaved
  ASSERT_TRUE(shell->close());
  QApplication::processEvents();
  // Read after the window has closed, so a write made on closing would show as well.
  EXPECT_EQ(mxt::test::ReadBytes(a) + mxt::test::ReadBytes(b), sides)
      << "the side files stay as they were";
}

// The levels the comparison takes below today's: a build before 1858 with its quantities in
// one file, the first split build, a later one.
INSTANTIATE_TEST_SUITE_P(Accepted, OlderLevels,
                         ::testing::Values(TOlderLevel{"9.141", "1700"},
                                           TOlderLevel{"9.142", "1858"},
                                           TOlderLevel{"9.143", "2600"}),
                         [](const ::testing::TestParamInfo<TOlderLevel>& info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so 9.141 with 1700 becomes L9_141_1700.
                           std::string name =
                               std::string("L") + info.param.Level + "_" + info.param.Build;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace vpq
