// A comparison whose side B was generated damaged, opened as the program opens it: the open
// is refused with the report of the drawn elements that could not be built.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "compare/sample_comparison.h"
#include "compare/vpq_project.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/detect_section.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;

class DamagedSide : public test::TSampleComparison {
 protected:
  // The open's hooks as the other tests of this program find them.
  void SetUp() override {
    test::TSampleComparison::SetUp();
    FHooks = mxt::MXT2008Project::Hooks();
  }
  void TearDown() override {
    mxt::MXT2008Project::SetHooks(FHooks);
    test::TSampleComparison::TearDown();
  }
  // Generates the sample with side B damaged by kind; the output folder.
  fs::path Generate(const std::string& kind) {
    const fs::path generator = fs::read_symlink("/proc/self/exe").parent_path() / "samplegen";
    const fs::path output = Box / kind;
    const std::string command =
        generator.string() + " --damage " + kind + " " + output.string() + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return output;
  }
  // The refusal's report of opening the comparison in output; "" when it opened.
  static std::string RefusalReport(const fs::path& output, std::string& message) {
    try {
      orva::ORVAProjectClass<TVPQProject>()(output / "Sample.KVT", nullptr, true, true);
    } catch (const orva::EORVAReportedException& e) {
      message = e.what();
      return e.Report();
    } catch (const std::exception& e) {
      message = e.what();
    }
    return "";
  }

 private:
  mxt::TMXTProjectHooks FHooks;
};

// A balcony (a composite) whose own shape does not decode, nor does that of its slab, one of
// its two parts: the slab's row is to be deleted, and the balcony waits until it is; its
// parapet, the other part, was built.
TEST_F(DamagedSide, ACompositeWhoseShapeDoesNotDecodeWaitsForItsParts) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  const fs::path output = Generate("compositeshape");

  // Only side B has the balcony: the drawn ids of the balcony and of its parts by name.
  std::map<std::string, std::string> ids;
  for (const char* side : {"A", "B"}) {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load((output / side / "ProjData.ZEB").string(), *model);
    auto draws = model->FindTable("Business", "ElementDrawObj");
    int balconies = 0;
    for (int i = 0; i < draws->Count(); ++i) {
      auto row = draws->Item(i);
      auto element = row->Ref("~ElementID");
      const bool balcony = element->GetAsInteger("ElementTypeID") == 66;
      balconies += balcony;
      if (balcony || !row->IsNull("CompositeEDOPID"))
        ids[element->GetAsString("Description")] = std::to_string(row->ID());
    }
    EXPECT_EQ(balconies, std::string(side) == "B" ? 1 : 0) << side;
  }
  ASSERT_EQ(ids.size(), 3u);

  std::string message;
  const std::string report = RefusalReport(output, message);
  EXPECT_NE(message.find((output / "B.MXT9").string()), std::string::npos) << message;
  EXPECT_NE(message.find("构件数据已损坏"), std::string::npos) << message;
  ASSERT_TRUE(report.starts_with("报告名称:创建图元阶段：错误图元列表\r\n")) << report;
  std::vector<std::string> findings;
  for (const auto& line : base::SplitString(report, '\n'))
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
      findings.push_back(line);
  ASSERT_EQ(findings.size(), 2u) << report;
  // The finding of a drawn element by its id, "" when none.
  auto findingOf = [&](const std::string& name) {
    for (const auto& line : findings)
      if (line.find(':' + ids.at(name) + ' ') != std::string::npos) return line;
    return std::string();
  };
  EXPECT_NE(findingOf("YT-1").find(" 阳台 YT-1 "), std::string::npos) << report;
  EXPECT_NE(findingOf("YT-1").find(" 建议先修复其他错误图元 未修复"), std::string::npos) << report;
  EXPECT_NE(findingOf("YT-1-板").find(" 板 YT-1-板 "), std::string::npos) << report;
  EXPECT_NE(findingOf("YT-1-板").find(" 删除数据 未修复"), std::string::npos) << report;
  EXPECT_EQ(findingOf("YT-1-栏板"), "") << report;
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

// A side holding a drawn element that names a missing element: declined, the comparison is
// refused with the engine's message; agreed, the reference is removed in the side's working
// copy and the comparison opens with that drawn element gone. The file stays as it was.
TEST_F(DamagedSide, ADanglingSideIsRepairedWithConsentAndTheComparisonOpens) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  mxt::InstallDetectHooks();
  const fs::path output = Generate("dangling");
  const std::string bytes = mxt::test::ReadBytes(output / "B.MXT9");
  int draws = 0;
  {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    auto model = engine->CreateModel(false);
    engine->GetLoader()->Load((output / "B" / "ProjData.ZEB").string(), *model);
    draws = model->FindTable("Business", "ElementDrawObj")->Count();
  }

  Dialogs->QueueAnswer(base::kMrNo);
  std::string message;
  EXPECT_EQ(RefusalReport(output, message), "");
  EXPECT_NE(message.find("[987654]在其主表中不存在"), std::string::npos) << message;
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("修复请点\"是\"，不修复请点\"否\""), std::string::npos)
      << Dialogs->Texts()[0];

  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  {
    auto opened = orva::ORVAProjectClass<TVPQProject>()(output / "Sample.KVT", nullptr, true, true);
    auto* project = dynamic_cast<TVPQProject*>(opened.get());
    ASSERT_NE(project, nullptr);
    ASSERT_NE(project->GetProjectB(), nullptr);
    EXPECT_EQ(project->GetProjectB()->GetModel()->FindTable("Business", "ElementDrawObj")->Count(),
              draws - 1);
  }
  EXPECT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_EQ(mxt::test::ReadBytes(output / "B.MXT9"), bytes);
}

}  // namespace
}  // namespace vpq

namespace vpq {
namespace {

// Side A holding the dangling reference and side B no archive at all: the open deals with A
// first, as it takes the sides one after the other (their models load side by side).
// Declined, A's failure is the refusal and B is never diagnosed; agreed, A opens repaired and
// B's container is the refusal.
TEST_F(DamagedSide, SideAIsDealtWithBeforeSideBsContainer) {
  mxt::MXTElementModelStartup::TScope elementModel;
  mxt::MXTParamModelStartup::TScope paramModel;
  mxt::InstallDetectHooks();
  const fs::path output = Generate("dangling");
  fs::copy_file(output / "B.MXT9", output / "A.MXT9", fs::copy_options::overwrite_existing);
  {
    std::ofstream broken(output / "B.MXT9", std::ios::binary | std::ios::trunc);
    broken << "not an archive";
  }

  Dialogs->QueueAnswer(base::kMrNo);
  std::string message;
  EXPECT_EQ(RefusalReport(output, message), "");
  EXPECT_NE(message.find("[987654]在其主表中不存在"), std::string::npos) << message;
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("修复请点\"是\"，不修复请点\"否\""), std::string::npos)
      << Dialogs->Texts()[0];

  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  message.clear();
  EXPECT_EQ(RefusalReport(output, message), "");
  EXPECT_EQ(message.find("987654"), std::string::npos) << message;
  EXPECT_NE(message.find((output / "B.MXT9").string()), std::string::npos) << message;
  ASSERT_GE(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts()[0].find("修复请点\"是\"，不修复请点\"否\""), std::string::npos)
      << Dialogs->Texts()[0];
}

}  // namespace
}  // namespace vpq
