// The shell with the comparison project registered, as the program starts it: a ".KVT"
// named on the command line opens with both takeoff projects.

#include <gtest/gtest.h>

#include <QApplication>

#include "base/file_utils.h"
#include "compare/vpq_project.h"
#include "framework/gui/gui_test_util.h"
#include "framework/gui/main_form.h"
#include "framework/gui/main_form_logic.h"
#include "model/elements/element_model_startup.h"
#include "projects/calc_rule_db_info.h"
#include "projects/container_fixture.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

TEST(CompareShell, OpensTheSampleComparisonNamedOnTheCommandLine) {
  mxt::MXTElementModelStartup::TScope elementModel;
  orva::test::TGuiSandbox box;
  const auto& sample = mxt::test::SampleOutput();
  const std::string kvt = (sample.ContainerFile("A").parent_path() / "Sample.KVT").string();
  orva::test::WriteAll(box / "config/HKEY_LOCAL_MACHINE.ini",
                       mxt::test::ReadBytes(sample.RuleSettings()));
  mxt::TMXTCalcRuleDBInfoService::SetInstance(nullptr);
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

}  // namespace
}  // namespace vpq
