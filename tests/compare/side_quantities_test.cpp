// A side whose quantities cannot be read is refused by name, never compared as empty: the
// quantity files the side's build wrote must be among its members, and a side with drawn
// elements must yield quantities. Nothing is created in a side's working copy.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compare/collect_calc.h"
#include "compare/sample_comparison.h"
#include "compare/side_messages.h"
#include "framework/project_file_mgr.h"
#include "model/elements/element_model_startup.h"
#include "model/param/param_startup.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

namespace fs = std::filesystem;

class SideQuantities : public test::TSampleComparison {
 protected:
  static void SetUpTestSuite() {
    test::TSampleComparison::SetUpTestSuite();
    mxt::MXTElementModelStartup::Initialize();
    mxt::MXTParamModelStartup::Initialize();
  }
  static void TearDownTestSuite() {
    mxt::MXTParamModelStartup::Finalize();
    mxt::MXTElementModelStartup::Finalize();
  }
  std::string Refusal(const std::string& file) {
    try {
      Open(file)->Close();
      return "";
    } catch (const std::exception& e) {
      return e.what();
    }
  }
  // Side `side` of the sample as file name: the build its last help row names, and the
  // quantity members given (name and bytes) in place of the sample's when asked.
  struct TMember {
    const char* Name;
    std::string Bytes;
  };
  std::string SideAs(const std::string& name, const char* side, const char* build,
                     bool keepQuantities, const std::vector<TMember>& members = {}) {
    const fs::path folder = Box / ("side_" + name);
    return Side(
        name, side,
        [=](zeb::IZEBModel& model) {
          auto help = model.FindTable("Business", "HelpInfo");
          help->Item(help->Count() - 1)->SetAsString("SoftwareVersion", build);
          for (const TMember& member : members)
            std::ofstream(folder / member.Name, std::ios::binary) << member.Bytes;
        },
        keepQuantities);
  }
};

// Builds before 1858 kept one "ProjData.Qty"; a side that names such a build but holds
// today's split files (or an empty file), or names today's build over the one old file, has
// no quantities its reader can find. Each is refused naming the side, its file and the
// member, both sides at once when both are wrong.
TEST_F(SideQuantities, SideWithoutTheQuantityFilesOfItsBuildIsRefusedByName) {
  const std::string a = Side("A.MXT9", "A"), b = Side("B.MXT9", "B");
  const std::string oldA = SideAs("OldA.MXT9", "A", "9.1.0.1700", true);
  const std::string oldB = SideAs("OldB.MXT9", "B", "9.1.0.1700", true);
  const std::string emptyA =
      SideAs("EmptyA.MXT9", "A", "9.1.0.1700", false, {{"ProjData.Qty", ""}});
  const std::string emptyB =
      SideAs("EmptyB.MXT9", "B", "9.1.0.1700", false, {{"ProjData.Qty", ""}});
  // Today's build over the one file of the older builds (its first part, renamed).
  const fs::path oneFileFolder = Box / "side_OneFileB.MXT9";
  const std::string oneFileB = Side("OneFileB.MXT9", "B", [&](zeb::IZEBModel&) {
    fs::rename(oneFileFolder / "ProjData_ 0.Qty", oneFileFolder / "ProjData.Qty");
    for (int part = 1; part < 8; ++part)
      fs::remove(oneFileFolder / ("ProjData_ " + std::to_string(part) + ".Qty"));
  });
  struct TCase {
    std::string Kvt;
    std::vector<std::string> Named;  // in this order
    std::vector<std::string> NotNamed;
  };
  const TCase cases[] = {
      {Kvt("Both.KVT", oldA, oldB),
       {"审核工程", oldA, "“ProjData.Qty”不存在", "9.1.0.1700", "送审工程", oldB, "ProjData.Qty"},
       {}},
      {Kvt("Empty.KVT", emptyA, emptyB),
       {"审核工程", emptyA, "“ProjData.Qty”为空", "送审工程", emptyB, "“ProjData.Qty”为空"},
       {}},
      {Kvt("OneFile.KVT", a, oneFileB),
       {"送审工程", oneFileB, "“ProjData_ 0.Qty”等均不存在", "9.1.0.3100"},
       {"审核工程"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kvt);
    const std::string refusal = Refusal(c.Kvt);
    ASSERT_FALSE(refusal.empty()) << "compared as if it had no elements";
    std::size_t at = 0;
    for (const std::string& part : c.Named) {
      const std::size_t found = refusal.find(part, at);
      ASSERT_NE(found, std::string::npos) << part << " in " << refusal;
      at = found + part.size();
    }
    for (const std::string& part : c.NotNamed)
      EXPECT_EQ(refusal.find(part), std::string::npos) << refusal;
  }
  EXPECT_EQ(Refusal(Kvt("Today.KVT", a, b)), "");
}

// A side with drawn elements whose store holds no quantity at all (its files there but
// empty) fails the run with a message naming it; the other side's store is read from the
// parts it has, and a part it lacks is not made in its working copy.
TEST_F(SideQuantities, SideWithElementsAndNoQuantityFailsTheRunAndNoPartIsMade) {
  const std::string a = Side("A.MXT9", "A");
  const fs::path lacking = Box / "side_Lacking.MXT9";
  const std::string lackingA =
      Side("Lacking.MXT9", "A", [&](zeb::IZEBModel&) { fs::remove(lacking / "ProjData_ 7.Qty"); });
  const std::string emptyB =
      Side("Blank.MXT9", "B", {}, false, [](mxt::TMXTEDOQtyManager&, zeb::IZEBModel&) {});

  auto project = Open(Kvt("Blank.KVT", lackingA, emptyB));
  const std::string work = project->GetProjectA()->GetFileMgr()->WorkFolder();
  std::string message;
  EXPECT_FALSE(
      VPQCollectCalc::RunCollectCalc(*project, nullptr, true, PairCaptions(*project), message));
  const int drawn =
      project->GetProjectB()->GetModel()->FindTable("Business", "ElementDrawObj")->Count();
  ASSERT_GT(drawn, 0);
  EXPECT_EQ(message, base::Format(kMsgSideWithoutQty, {kSideNameB, emptyB, drawn}));
  EXPECT_TRUE(project->GetProjectA()->GetQtyManager().HoldsElementQuantities());
  EXPECT_FALSE(fs::exists(fs::path(work) / "ProjData_ 7.Qty"))
      << "a missing part stays missing in the side's working copy";
  EXPECT_EQ(project->GetProjectA()->GetFileMgr()->MemberImage("ProjData_ 7.Qty"), nullptr);
  // The parts it has are held in memory.
  EXPECT_NE(project->GetProjectA()->GetFileMgr()->MemberImage("ProjData_ 0.Qty"), nullptr);
  project->Close();

  // The same pair with today's store on both sides runs.
  auto whole = Open(Kvt("Whole.KVT", a, Side("B.MXT9", "B")));
  EXPECT_TRUE(VPQCollectCalc::RunCollectCalc(*whole, nullptr, true, PairCaptions(*whole), message))
      << message;
  whole->Close();
}

}  // namespace
}  // namespace vpq
