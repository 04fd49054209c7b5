// 工具 → 自动捕捉设置 on the result page of the sample comparison, as the program wires it: the
// ticks the user confirms are kept in the settings record, a cancelled dialog keeps the old
// ones.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>

#include "app/program_wiring.h"
#include "app/shell_test_util.h"
#include "edit/gui/auto_snap_setting_form.h"
#include "engine/record.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/module_registry.h"
#include "framework/gui/toolbar_utils.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "ui/results/gui/result_page.h"

namespace vpq {
namespace {

using mxt::TTMXTAutoSnapEDOPointSettingForm;
using shelltest::Shoot;
using shelltest::ShowPage;
using shelltest::WhenShown;

// The entry of the tools menu, as the user finds it while the page is current.
QAction* AutoSnapMenuEntry(orva::TORVAMainForm& shell) {
  QAction* item = orva::TORVAToolbarOpr::FindByPath(shell.MainMenu(), "miTools|miAutoSnapSetting");
  return item != nullptr && item->isVisible() ? item : nullptr;
}

TEST(AutoSnapShell, TicksConfirmedWithOkAreKeptAndCancelKeepsThem) {
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  const auto& sample = mxt::test::SampleOutput();
  const std::string kvt = (sample.ContainerFile("A").parent_path() / "Sample.KVT").string();
  mxt::test::InstallSampleRules(box);
  app::InstallProgramWiring();
  orva::KVT::StartUp("/opt/kvt/tavelorix-kvt " + kvt);
  orva::TORVAMainForm* shell = orva::KVT::MainForm();
  ASSERT_NE(shell, nullptr);
  shell->resize(1200, 800);
  shell->show();
  QApplication::processEvents();
  ShowPage(*shell, "对比结果");
  // The entry shows with the quantity comparison of the page: the user picks that node.
  auto page =
      std::dynamic_pointer_cast<TVPQCompareResultPage>(shell->ProjectForm()->GetCurrentModule());
  ASSERT_TRUE(page);
  QAction* entry = nullptr;
  for (int i = 0; i < page->Tree()->topLevelItemCount() && entry == nullptr; ++i) {
    page->Tree()->setCurrentItem(page->Tree()->topLevelItem(i));
    QApplication::processEvents();
    entry = AutoSnapMenuEntry(*shell);
  }
  page.reset();  // the page belongs to the shell, which closes it
  ASSERT_NE(entry, nullptr) << "工具 has no 自动捕捉设置 on 对比结果";
  ASSERT_TRUE(entry->isEnabled());

  auto record = mxt::AutoSnapSettingRecord();
  ASSERT_NE(record, nullptr);
  ASSERT_FALSE(record->GetAsBoolean("VerticalPt")) << "the shipped setting leaves feet off";

  // Tick 垂足, OK.
  bool shown = false;
  WhenShown<TTMXTAutoSnapEDOPointSettingForm>([&](TTMXTAutoSnapEDOPointSettingForm& form) {
    shown = true;
    EXPECT_EQ(form.windowTitle().toStdString(), "自动捕捉设置");
    auto* foot = form.findChild<QCheckBox*>("ckVerticalPt");
    ASSERT_NE(foot, nullptr);
    EXPECT_FALSE(foot->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox*>("ckMidPt")->isChecked());
    foot->click();
    Shoot(form, "auto_snap_setting");
    form.OkButton()->click();
  });
  entry->trigger();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(record->GetAsBoolean("VerticalPt"));

  // Reopened: the tick is kept; untick 垂足 and 端点, Cancel.
  shown = false;
  WhenShown<TTMXTAutoSnapEDOPointSettingForm>([&](TTMXTAutoSnapEDOPointSettingForm& form) {
    shown = true;
    auto* foot = form.findChild<QCheckBox*>("ckVerticalPt");
    EXPECT_TRUE(foot->isChecked());
    foot->click();
    form.findChild<QCheckBox*>("ckEndPt")->click();
    form.CancelButton()->click();
  });
  entry->trigger();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(record->GetAsBoolean("VerticalPt"));
  EXPECT_TRUE(record->GetAsBoolean("EndPt"));

  // Once more: the record as it was before the cancel.
  shown = false;
  WhenShown<TTMXTAutoSnapEDOPointSettingForm>([&](TTMXTAutoSnapEDOPointSettingForm& form) {
    shown = true;
    EXPECT_TRUE(form.findChild<QCheckBox*>("ckVerticalPt")->isChecked());
    EXPECT_TRUE(form.findChild<QCheckBox*>("ckEndPt")->isChecked());
    form.CancelButton()->click();
  });
  entry->trigger();
  ASSERT_TRUE(shown);

  box.Dialogs().QueueAnswer(base::kMrNo);  // the conditions taken at the open stay unsaved
  shell->close();
  QApplication::processEvents();
  orva::KVT::ReleaseMainForms();
  orva::ORVAProjectFrm::Modules().Clear();
  orva::ORVARegistries::OptionPanels().Clear();
  orva::ORVARegistries::CompareConditionModules().Clear();
  orva::ORVARegistries::CompareResultModules().Clear();
  orva::KVT::SetNewProjectExecutor(nullptr);
  orva::KVT::SetReportPageFactory(nullptr);
  orva::KVT::SetProjectClass(nullptr);
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
}

}  // namespace
}  // namespace vpq
