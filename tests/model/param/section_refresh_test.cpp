// Sections rebuilt for one row read the shipped SysInfo.ZEB and ParamPoly.ZEB.

#include <gtest/gtest.h>

#include "framework/framework_test_util.h"
#include "framework/sys_model_manager.h"
#include "model/core/multi_select_data.h"
#include "model/param/element_section_builder.h"
#include "model/param/section_fixture.h"

namespace mxt::test {
namespace {

using MXTElementSectionBuilder::RefreshElementSection;
using MXTElementSectionBuilder::SectionOf;

// Gives each test its own model with the system models installed. Sections hang on the element
// rows of that model, so they must be freed before the fixture's members go.
class SectionRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops a manager that an earlier test in this process may have left, so the install starts
    // afresh.
    orva::TORVASysModelManager::ReleaseInstance();
    orva::TORVASysModelManager::InstallSysModels();
    Source.Model = Model;
  }
  void TearDown() override {
    MXTElementSectionBuilder::FreeSections(Source);
    orva::TORVASysModelManager::ReleaseInstance();
  }

  orva::test::TSandbox Box;
  std::shared_ptr<zeb::IZEBModel> Model = SectionModel();
  TMXTZEBDataSource Source;
};

TEST_F(SectionRefresh, ParametricPolygonsTakeTheirOuterOutlineAndLibraryName) {
  // A square with a spur into it, written clockwise, placed at (50, 60).
  auto column = AddSectionElement(
      *Model, 1, 25, "KZ1",
      {{"SectionTypeID", 3},
       {"SectionInfo",
        "0,0,0,0;0,600,0,0;300,600,0,0;300,300,0,0;300,600,0,0;600,600,0,0;600,0,0,0+1++50,60"}});
  RefreshElementSection(column.Element);
  const auto* section = SectionOf(*column.Element);
  ASSERT_NE(section, nullptr);
  // The name is neither in the section text nor the element's own KZ1, so it has to come from the
  // library.
  EXPECT_EQ(section->GetName(), "L形柱");
  // The pair at the end of the text becomes the section's point. The outline is not shifted by it,
  // as the vertex (600, 0) below shows.
  EXPECT_EQ(section->GetPoint(), geom::THVNVector2d(50, 60));
  const auto& outline = section->GetPolygon()->GetItems(0);
  EXPECT_NEAR(outline.Area(), 360000, 1e-6) << "counter-clockwise, without the spur";
  // (300, 300) is the tip of the spur. The area alone would not reveal it, since a spur encloses
  // nothing.
  for (int i = 0; i < outline.Count(); ++i)
    EXPECT_FALSE(outline.Point(i).IsEqualTo({300, 300})) << i;
  // Turning the text counter-clockwise made (600, 0) its first vertex; the outline keeps it.
  EXPECT_EQ(outline.Point(0), geom::THVNVector2d(600, 0));
  EXPECT_EQ(column.Geo->GetAsInteger("Area"), 360000);
  // Four sides of 600. Going down the spur and back would add 2 x 300 and give 3000.
  EXPECT_EQ(column.Geo->GetAsInteger("Perimeter"), 2400);
}

TEST_F(SectionRefresh, StripFoundationSectionsComeFromTheirParameters) {
  // The part before the first plus sign, which holds the points in the column test, is empty here:
  // the outline is worked out from B, H and N.
  auto strip = AddSectionElement(*Model, 1, 51, "TJ1",
                                 {{"SectionTypeID", 3}, {"SectionInfo", "+10+B=240;H=1000;N=3+"}});
  RefreshElementSection(strip.Element);
  const auto* section = SectionOf(*strip.Element);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->GetName(), "砖大放脚（间隔）");
  // The wall plus three steps on each side: 240 + 2 x 3 x 62.5 = 615.
  EXPECT_EQ(strip.Geo->GetAsInteger("SectionWidth"), 615);
  EXPECT_EQ(strip.Geo->GetAsInteger("SectionHeight"), 1000);
  // The wall 240 x 1000 and the steps 2 x 62.5 wide on each side: 126 + 189 + 315 high.
  EXPECT_EQ(strip.Geo->GetAsInteger("Area"), 240000 + 2 * 62.5 * (126 + 189 + 315));
}

TEST_F(SectionRefresh, PilesOfParametricSectionsGetNoVolume) {
  auto pile = AddSectionElement(*Model, 1, 54, "ZH1",
                                {{"SectionTypeID", 3},
                                 {"SectionInfo", "0,0,0,0;300,0,0,0;300,300,0,0+2++"},
                                 {"Height", 10000.0}});
  // The row has to exist before the refresh, otherwise there would be no place where a volume
  // could show up.
  auto mxt = AddRow(*Model->FindTable("Business", "Pile_MXT"), {{"ElementID", 1}});
  RefreshElementSection(pile.Element);
  ASSERT_NE(SectionOf(*pile.Element), nullptr);
  // The three points form a right triangle with legs of 300: 300 x 300 / 2 = 45000.
  EXPECT_EQ(pile.Geo->GetAsInteger("Area"), 45000);
  EXPECT_TRUE(mxt->IsNull("Volume"));
}

TEST_F(SectionRefresh, ARebuiltSectionKeepsItsObjectAndALostOneIsFreed) {
  auto beam = AddSectionElement(
      *Model, 1, 15, "KL1",
      {{"SectionTypeID", 0}, {"SectionWidth", 300}, {"SectionHeight", 600}, {"AxisOffset", 300.0}});
  RefreshElementSection(beam.Element);
  const auto* first = SectionOf(*beam.Element);
  ASSERT_NE(first, nullptr);
  // The axis offset of 300 equals the old width but exceeds the new one, so the next refresh has
  // to clear it.
  beam.Geo->SetAsInteger("SectionWidth", 250);
  RefreshElementSection(beam.Element);
  EXPECT_EQ(SectionOf(*beam.Element), first) << "shapes keep pointing at it";
  // Read through the old pointer on purpose: the new outline must have gone into the same object.
  EXPECT_NEAR(first->GetPolygon()->Box().Width(), 250, 1e-9);
  EXPECT_TRUE(beam.Geo->IsNull("AxisOffset")) << "an offset beyond the new width";
  // With this type and no polygon text the beam ends up without a section. The old object is
  // freed, so first must not be read after the refresh.
  beam.Geo->SetAsInteger("SectionTypeID", 4);
  RefreshElementSection(beam.Element);
  EXPECT_EQ(SectionOf(*beam.Element), nullptr);
}

}  // namespace
}  // namespace mxt::test
