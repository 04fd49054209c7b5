/*
 * Checks how a comparison project stores the CAD drawings of its two sides and offers them again
 * on opening. The fixture opens a comparison of projects A and B with the CAD container hook
 * installed, which gives each side a drawing. Tests draw on a side, mark it through option 3,
 * write the files by BeforeClose or SaveCADI, and then call AfterOpen with a queued answer. The
 * results are read from the drawings, the side's model state, the files on disk and the recorded
 * dialogs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_fixture.h"
#include "cad/cad_wiring.h"
#include "compare/sample_comparison.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"

namespace vpq::test {
namespace {

// Which side's drawing file the open offers, what a drawing file that cannot be read does to
// its side, and when a side writes nothing.
class CADSideFilesTest : public TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    // The hooks are global, so they are saved before the container hook is installed, and that
    // happens before the project is opened.
    Saved = mxt::MXT2008Project::Hooks();
    mxt::MXTCADWiring::InstallCADContainerHook();
    Comparison = Open(Kvt("side.KVT", Side("A.MXT9", "A"), Side("B.MXT9", "B")));
  }
  void TearDown() override {
    // The comparison goes first, while the hooks it was opened with are still in place.
    Comparison.reset();
    mxt::MXT2008Project::SetHooks(Saved);
    TSampleComparison::TearDown();
  }
  mxt::TMXT2008Project4VPQ* SideOf(bool sideA) const {
    return sideA ? Comparison->GetProjectA() : Comparison->GetProjectB();
  }
  mxt::TMXTCADEdoContainer& Drawing(bool sideA) const {
    return *mxt::MXTCADWiring::CADContainerOf(*SideOf(sideA));
  }
  std::shared_ptr<mxt::TMXTProjectModelState> State(bool sideA) const {
    return SideOf(sideA)->GetProjectState()->GetModelState();
  }
  // A line on its own layer, the side marked as holding an identification drawing.
  void Draw(bool sideA, const std::string& layer) {
    Drawing(sideA).AddLine(layer, 0, mxt::test::CADSegment(0, 0, 100, 0), 0xFF, 0);
    // SaveCADI writes nothing for a side without this mark, however much is drawn on it.
    State(sideA)->SetOption(3, true);
  }
  int Questions() const {
    int asked = 0;
    // Each condition adds 0 or 1, so other confirmations and plain messages are not counted.
    for (const auto& record : Dialogs->Records())
      asked += record.Kind == base::TAnsweringDialogService::EKind::Confirm &&
               record.Text == kMsgLoadSideDrawing;
    return asked;
  }

  mxt::TMXTProjectHooks Saved;
  std::shared_ptr<TVPQProject> Comparison;
};

TEST_F(CADSideFilesTest, OnlySideAsFileIsOfferedWhenBothSidesHaveOne) {
  Draw(true, "A层");
  Draw(false, "B层");
  Comparison->BeforeClose();
  for (const bool sideA : {true, false})
    EXPECT_TRUE(base::FileExists(Comparison->SideDrawingFile(sideA))) << sideA;
  // Emptying both drawings ensures that objects counted later were read from a file.
  Drawing(true).Clear();
  Drawing(false).Clear();
  Dialogs->QueueAnswer(base::kMrYes);
  Comparison->AfterOpen(Comparison->GetFileName());
  EXPECT_EQ(Questions(), 1);
  EXPECT_EQ(Drawing(true).GetEdoCount(), 1);
  EXPECT_EQ(Drawing(false).GetEdoCount(), 0);

  // Without side A's file, side B's is offered.
  std::filesystem::remove(Comparison->SideDrawingFile(true));
  // Clears the first round's question so that the count below starts from zero.
  Dialogs->ClearRecords();
  Dialogs->QueueAnswer(base::kMrYes);
  Comparison->AfterOpen(Comparison->GetFileName());
  EXPECT_EQ(Questions(), 1);
  ASSERT_NE(Drawing(false).GetLayers()->FindLayer("B层"), nullptr);
  EXPECT_EQ(Drawing(false).GetEdoCount(), 1);
}

TEST_F(CADSideFilesTest, ADrawingFileThatCannotBeReadLeavesItsSideUnmarked) {
  const std::string file = Comparison->SideDrawingFile(true);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  // The explicit length keeps the zero bytes, at which a plain C string would end. The literal is
  // split because the 2 would otherwise be read as part of the last hex escape.
  mxt::test::WriteBytes(file, std::string("\x03\x00\x00\x00"
                                          "2.0",
                                          7));
  Dialogs->QueueAnswer(base::kMrYes);
  Comparison->AfterOpen(Comparison->GetFileName());
  ASSERT_EQ(Dialogs->Texts().size(), 2u);
  EXPECT_NE(Dialogs->Texts()[1].find(file), std::string::npos) << Dialogs->Texts()[1];
  EXPECT_EQ(Drawing(true).GetLayers()->GetCount(), 0);
  EXPECT_FALSE(State(true)->GetOption(3));
  EXPECT_FALSE(State(true)->GetFlagF());
  // Not marked, the side does not write its empty drawing over the file.
  EXPECT_FALSE(Comparison->SaveCADI(true));
  EXPECT_EQ(mxt::test::ReadBytes(file).size(), 7u);
}

TEST_F(CADSideFilesTest, ASideWritesOnlyAMarkedDrawingWithObjects) {
  Drawing(true).AddLine("A层", 0, mxt::test::CADSegment(0, 0, 100, 0), 0xFF, 0);
  EXPECT_FALSE(Comparison->SaveCADI(true));  // not marked as an identification drawing
  Drawing(false).FindOrCreateLayer("空层", 0);
  State(false)->SetOption(3, true);
  EXPECT_FALSE(Comparison->SaveCADI(false));  // a layer, but nothing on it
  // The refused saves must not even create the attachment folder.
  EXPECT_FALSE(base::DirectoryExists(Comparison->GetAttachFolder()));
  EXPECT_TRUE(Dialogs->Texts().empty());
}

}  // namespace
}  // namespace vpq::test
