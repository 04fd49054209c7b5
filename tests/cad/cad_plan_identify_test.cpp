/*
 * Runs the automatic column and pile-cap commands on a floor plan drawing and compares what they
 * place with the sample data that describes the same plan. The fixture strips the floor and reads
 * the drawing; a test then takes a digest of the model and the number of undo steps, runs the
 * command and looks up an element for each expected point. Two of the tests run the command again
 * and undo it, comparing digests to show that nothing is added twice and nothing is left behind.
 * The tests are compiled only where ZEB_PLANS_DIR is defined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "cad/cad_plan_identify_fixture.h"
#include "engine/record.h"
#include "model/core/model_db_utils.h"
#include "model/geometry/point_shape.h"

#ifdef ZEB_PLANS_DIR
namespace mxt::test {
namespace {

// Where an element stands and how far it reaches, in plan.
struct TPlanPlace {
  geom::THVNVector2d At;
  TMXTBox3d Box;
};

// An element whose shape is not a point shape gets the origin as its place, so only the box means
// anything for it.
TPlanPlace PlanPlaceOf(TMXTElementDrawObj& edo) {
  const auto* shape = dynamic_cast<TMXTPointShape*>(edo.GetShape());
  return {shape ? shape->GetInsertPoint2d() : geom::THVNVector2d{}, edo.GetBox()};
}

TEST_F(TCADPlanIdentifyTest, TheColumnsOfThePlanLandOnTheirOutlinesInOneUndoStep) {
  const auto columns = SampleColumns();
  ASSERT_FALSE(columns.empty());
  ASSERT_TRUE(OnFloor({kColumnTypeID, kTieColumnTypeID}).empty());
  const std::string stripped = Digest();
  const std::size_t steps = Steps().size();

  // Each of the sample's columns on its point, of its size, of a type of its name.
  Run("TMXTAutoIdentifyColumnAction");
  // Types and columns must come as one step, or the single undo at the end could not restore the
  // floor.
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_NE(Steps().front().find("自动识别柱"), std::string::npos);
  const auto placed = OnFloor({kColumnTypeID, kTieColumnTypeID});
  // The equal count, together with the search by point below, rules out columns placed where the
  // sample has none.
  EXPECT_EQ(placed.size(), columns.size());
  for (const auto* column : columns) {
    SCOPED_TRACE(column->Name);
    // The sample's columns are square, so this one side serves for width, height and both extents
    // of the box.
    const double side = std::stod(column->Geo.at("SectionWidth"));
    TMXTElementDrawObj* found = nullptr;
    for (TMXTElementDrawObj* edo : placed)
      if (PlanPlaceOf(*edo).At.IsEqualTo({column->Points[0].X, column->Points[0].Y}, 1e-3))
        found = edo;
    ASSERT_NE(found, nullptr) << "no column at its point";
    const TRecordPtr type = TypeOf(*found);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetAsString("Description"), column->Name);
    const TRecordPtr geo = MXTModelDBUtils::GetElementGeoRecord(type);
    ASSERT_NE(geo, nullptr);
    EXPECT_EQ(geo->GetAsInteger("SectionWidth"), side);
    EXPECT_EQ(geo->GetAsInteger("SectionHeight"), side);
    // The column covers its drawn square (its box keeps a millimetre's margin).
    const TPlanPlace place = PlanPlaceOf(*found);
    // A margin of 1 mm on both sides adds 2 to the side, which the tolerance of 2.5 takes in.
    EXPECT_NEAR(place.Box.MaxX - place.Box.MinX, side, 2.5);
    EXPECT_NEAR(place.Box.MaxY - place.Box.MinY, side, 2.5);
  }
  const std::string identified = Digest();

  const std::size_t before = Steps().size();
  Run("TMXTAutoIdentifyColumnAction");
  EXPECT_TRUE(Digest() == identified) << "a second run adds nothing";
  // A run that changes nothing may still log a step. It is undone here so that the next undo
  // reaches the first run.
  if (Steps().size() > before) Log()->Undo();
  EXPECT_EQ(OnFloor({kColumnTypeID, kTieColumnTypeID}).size(), columns.size());

  Log()->Undo();
  EXPECT_TRUE(Digest() == stripped) << "undo restores the floor";
  EXPECT_TRUE(OnFloor({kColumnTypeID, kTieColumnTypeID}).empty());
  // Each model change that was opened has been closed again.
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

// With no column type of the floor named as the labels, each column gets a new type, which
// stands from the floor's bottom to its top as a fresh column type of the project does.
TEST_F(TCADPlanIdentifyTest, ColumnsOfNewTypesStandFromTheFloorsBottomToItsTop) {
  const auto columns = SampleColumns();
  ASSERT_FALSE(columns.empty());
  auto elements = Model->FindTable("Business", "Element");
  for (int i = 0; i < elements->Count(); ++i) {
    auto row = elements->Item(i);
    // Only this floor's column types are renamed; after that no label finds a type of its name.
    if (row->GetAsInteger("FloorID") == kPlanFloor &&
        row->GetAsInteger("ElementTypeID") == kColumnTypeID)
      row->SetAsString("Description", "旧-" + row->GetAsString("Description"));
  }
  // Takes the renaming out of the pending changes, so that it does not become part of the
  // command's step.
  Model->TakePendingCommand();

  Run("TMXTAutoIdentifyColumnAction");
  const auto placed = OnFloor({kColumnTypeID, kTieColumnTypeID});
  EXPECT_EQ(placed.size(), columns.size());
  for (TMXTElementDrawObj* edo : placed) {
    const TRecordPtr type = TypeOf(*edo);
    ASSERT_NE(type, nullptr);
    SCOPED_TRACE(type->GetAsString("Description"));
    // Searching backwards from position 0 tests only for the prefix, so a column that took a
    // renamed type fails here.
    EXPECT_EQ(type->GetAsString("Description").rfind("旧-", 0), std::string::npos);
    const TRecordPtr geo = MXTModelDBUtils::GetElementGeoRecord(type);
    ASSERT_NE(geo, nullptr);
    // The elevations are kept as expressions for the floor's top and bottom, not as numbers; the
    // box below shows what they come to.
    EXPECT_EQ(geo->GetAsString("TopElev"), "层顶标高");
    EXPECT_EQ(geo->GetAsString("BottomElev"), "层底标高");
    // The first floor: 0 to 3.6 m.
    EXPECT_NEAR(edo->GetBox().MinZ, 0, 1e-3);
    EXPECT_NEAR(edo->GetBox().MaxZ, 3600, 1e-3);
  }
}

TEST_F(TCADPlanIdentifyTest, ThePileCapsOfThePlanLandOnTheirOutlinesInOneUndoStep) {
  const auto corners = GridCorners();
  ASSERT_EQ(corners.size(), 4u);
  ASSERT_TRUE(OnFloor({kPileCapType}).empty());
  const std::string stripped = Digest();
  const std::size_t steps = Steps().size();

  // One pile cap on each drawn 1600 square at the grid's corners, named by its label.
  Run("TMXTAutoIdentifyPileCapAction");
  ASSERT_EQ(Steps().size(), steps + 1);
  EXPECT_NE(Steps().front().find("自动识别桩承台"), std::string::npos);
  EXPECT_EQ(Prompts().back(), "识别完毕，共识别到桩承台 4 个");
  const auto caps = OnFloor({kPileCapType});
  ASSERT_EQ(caps.size(), corners.size());
  // Counts how often each label was used, since the test does not fix which corner bears which
  // name.
  std::map<std::string, int> names;
  for (const auto& corner : corners) {
    SCOPED_TRACE(std::to_string(corner.X) + "," + std::to_string(corner.Y));
    TMXTElementDrawObj* found = nullptr;
    for (TMXTElementDrawObj* edo : caps)
      if (PlanPlaceOf(*edo).At.IsEqualTo(corner, 1e-3)) found = edo;
    ASSERT_NE(found, nullptr) << "no pile cap on the outline";
    const TMXTBox3d box = found->GetBox();
    // Half of the 1600 square lies on each side of the corner, hence 800.
    EXPECT_NEAR(box.MinX, corner.X - 800, 1e-3);
    EXPECT_NEAR(box.MaxX, corner.X + 800, 1e-3);
    EXPECT_NEAR(box.MinY, corner.Y - 800, 1e-3);
    EXPECT_NEAR(box.MaxY, corner.Y + 800, 1e-3);
    ++names[TypeOf(*found)->GetAsString("Description")];
  }
  EXPECT_EQ(names, (std::map<std::string, int>{{"CT1", 1}, {"CT2", 1}, {"CT3", 1}, {"CT4", 1}}));
  const std::string identified = Digest();

  const std::size_t before = Steps().size();
  Run("TMXTAutoIdentifyPileCapAction");
  EXPECT_TRUE(Digest() == identified) << "a second run adds nothing";
  // Outlines that already carry a pile cap are not counted again, so the second run reports none
  // found.
  EXPECT_EQ(Prompts().back(), "识别完毕，未识别到任何的桩承台构件图元");
  if (Steps().size() > before) Log()->Undo();
  EXPECT_EQ(OnFloor({kPileCapType}).size(), corners.size());

  Log()->Undo();
  EXPECT_TRUE(Digest() == stripped) << "undo restores the floor";
  EXPECT_TRUE(OnFloor({kPileCapType}).empty());
  EXPECT_EQ(MXTEDOCommon::ModelChangeDepth(), 0);
}

}  // namespace
}  // namespace mxt::test
#endif
