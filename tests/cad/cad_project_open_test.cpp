#include <gtest/gtest.h>

#include "cad/cad_container.h"
#include "cad/cad_fixture.h"
#include "cad/cad_wiring.h"
#include "compare/sample_comparison.h"
#include "model/core/edo_container.h"
#include "model/core/project_model_state.h"
#include "projects/project_state.h"
#include "projects/takeoff_project.h"

namespace vpq::test {
namespace {

// Both sides of the generated sample, opened as the program opens a comparison, each with
// its own CAD drawing.
class CADProjectOpenTest : public TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    Saved = mxt::MXT2008Project::Hooks();
    mxt::MXTCADWiring::InstallCADContainerHook();
  }
  void TearDown() override {
    mxt::MXT2008Project::SetHooks(Saved);
    TSampleComparison::TearDown();
  }
  mxt::TMXTProjectHooks Saved;
};

TEST_F(CADProjectOpenTest, EverySideOfAComparisonGetsItsOwnDrawing) {
  const std::string a = Side("A.MXT9", "A");
  const std::string b = Side("B.MXT9", "B");
  auto comparison = Open(Kvt("cad.KVT", a, b));
  std::vector<mxt::TMXTCADEdoContainer*> drawings;
  for (mxt::TMXT2008Project4VPQ* side : {comparison->GetProjectA(), comparison->GetProjectB()}) {
    ASSERT_NE(side, nullptr);
    mxt::TMXTCADEdoContainer* drawing = mxt::MXTCADWiring::CADContainerOf(*side);
    ASSERT_NE(drawing, nullptr) << side->GetFileName();
    drawings.push_back(drawing);
    EXPECT_EQ(side->GetEDOContainer()->GetCADContainer(), drawing);
    EXPECT_EQ(drawing->GetEDOContainer(), side->GetEDOContainer());
    EXPECT_EQ(drawing->GetEdoCount(), 0);
    // The sample's options and the side's current floor.
    EXPECT_EQ(drawing->GetOptions()->GetCodeList("CADKLCode"),
              (std::vector<std::string>{"KL", "WKL"}));
    EXPECT_EQ(drawing->GetOptions()->GetIntOption("CADWinAboveFloorHeight"), 900);
    std::string message;
    EXPECT_TRUE(drawing->GetOptions()->Validate(message)) << message;
    const auto floor = side->GetProjectState()->GetModelState()->GetCurFloorRecord();
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(drawing->GetFloorID(), floor->ID());
    EXPECT_DOUBLE_EQ(drawing->GetFloorElevation(), floor->GetAsFloat("StructuralElevation") * 1000);

    // A CAD object handed to the element container lands in the drawing, on no row.
    const int rows = side->GetModel()->FindTable("Business", "ElementDrawObj")->Count();
    auto* line = drawing->CreateLine("图层1", 0, mxt::test::CADSegment(0, 0, 1000, 0), 255, 0);
    side->GetEDOContainer()->AddEDO(*line);
    EXPECT_EQ(drawing->FindEdoByID(line->GetEDOID()), line);
    EXPECT_EQ(line->GetCADContainer(), drawing);
    EXPECT_EQ(side->GetModel()->FindTable("Business", "ElementDrawObj")->Count(), rows);
    EXPECT_FALSE(side->IsModified());
  }
  EXPECT_NE(drawings[0], drawings[1]);
  comparison.reset();  // the drawings go with their sides
}

}  // namespace
}  // namespace vpq::test
