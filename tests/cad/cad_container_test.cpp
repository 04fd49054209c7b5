/*
 * Checks the drawing container by putting lines and texts on named layers through the fixture and
 * reading them back through ids, layers, the bounding box and region queries. Objects enter
 * through the helpers, a merge or RegisterEdo, and every route has to leave the id lookup, the
 * layer lists and the region index in agreement. The fixture's Floors and Model supply the current
 * floor, which gives the drawing its elevation. Callbacks count the notifications, so a test
 * installs them after its set-up and sees only the operation under test.
 */
#include "cad/cad_container.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "cad/cad_fixture.h"

namespace mxt::test {
namespace {

using CADContainerTest = TCADDrawingTest;

TEST_F(CADContainerTest, FindsObjectsByTheirNegativeIdsOnly) {
  TMXTCADLineEDO* line = Line("A", 0, 0, 10, 0);
  TMXTCADTextEDO* text = Text("B", "ab", 0, 0);
  // The misses cover zero, a positive number and a negative id far below the line's own.
  for (const std::int32_t id : {0, 5, line->GetEDOID() - 1000})
    EXPECT_EQ(Drawing->FindEdoByID(id), nullptr) << id;
  EXPECT_EQ(Drawing->FindEdoByID(line->GetEDOID()), line);
  EXPECT_EQ(Drawing->FindEdoByID(text->GetEDOID()), text);
  // The id is copied first so that the lookup after Delete needs nothing from the text.
  const std::int32_t gone = text->GetEDOID();
  text->Delete();
  EXPECT_EQ(Drawing->FindEdoByID(gone), nullptr);
  EXPECT_EQ(Drawing->GetEdoCount(), 1);
  // Layer B outlives its last object and answers with an empty list, while a name that is no layer
  // answers null, so callers have to tell the two apart.
  EXPECT_EQ(Drawing->GetLayerEdos("B")->size(), 0u);
  EXPECT_EQ(Drawing->GetLayerEdos("C"), nullptr);
}

TEST_F(CADContainerTest, BoxUnitesAllObjectsAndIsAUnitBoxWhenEmpty) {
  const TMXTBox3d empty = Drawing->GetBox3d();
  EXPECT_EQ(empty, (TMXTBox3d{0, 0, 0, 1, 1, 1}));
  Line("A", -5, 2, 10, 2);
  Text("B", "ab", 20, 30);  // 4 wide, 3 high, bottom left
  const TMXTBox3d box = Drawing->GetBox3d();
  // X runs from the line's -5 to the text's 20 + 4 = 24, Y from the line's 2 to the text's 30 + 3
  // = 33. Z starts at the floor elevation of 3300.
  EXPECT_EQ(box, (TMXTBox3d{-5, 2, 3300, 24, 33, 3302}));
}

TEST_F(CADContainerTest, FloorElevationFollowsTheCurrentFloor) {
  EXPECT_EQ(Drawing->GetFloorID(), 1);
  EXPECT_DOUBLE_EQ(Drawing->GetFloorElevation(), 3300);
  // Only the current floor is assigned and the drawing is not told, so the elevation cannot be a
  // value kept from the call above.
  Floors->Floor = Model->FindTable("Business", "Floor")->ByID(2);
  EXPECT_DOUBLE_EQ(Drawing->GetFloorElevation(), 0);
  // A floor record the Floor table does not hold.
  auto other = Engine()->CreateModel(false);
  auto schema = other->CreateDatabase("Business")->CreateTable("Floor")->Schema();
  Key(*schema, "FloorID");
  other->SetState(zeb::TZEBState::Ready);
  Floors->Floor = AddRow(*other->FindTable("Business", "Floor"), {{"ID", 77}});
  EXPECT_EQ(Drawing->GetFloorID(), 77);
  EXPECT_EQ(Drawing->GetFloorElevation(), 0);
  Floors->Floor = nullptr;
  // No floor shows in the id alone: the elevation of 0 is also what floor 2 and the unlisted floor
  // 77 give.
  EXPECT_EQ(Drawing->GetFloorID(), -1);
  EXPECT_EQ(Drawing->GetFloorElevation(), 0);
  EXPECT_EQ(Drawing->GetOptions()->GetStrOption("CADDoorCode"), "M");
}

TEST_F(CADContainerTest, MergeMovesObjectsOntoLayersOfTheSameName) {
  Drawing->FindOrCreateLayer("A", cadlt::ColumnBorder);
  Line("A", 0, 0, 1, 0);
  auto import = NewDrawing(true);
  TMXTCADLineEDO* l1 = Line("A", 0, 10, 1, 10, import.get());
  TMXTCADTextEDO* t1 = Text("A", "KZ1", 0, 20, 3, import.get());
  TMXTCADLineEDO* l2 = Line("N", 0, 30, 1, 30, import.get());
  // O is only an origin and holds no object, so the merge does not bring it over. The origin of l2
  // becomes N, the layer it lands on; otherwise it would still point into the import, which is
  // freed below.
  l2->SetOriginLayer(import->FindOrCreateLayer("O", 0));
  int items = 0;
  Drawing->SetItemCallback([&] { ++items; });
  int changes = 0;
  Drawing->GetLayers()->SetOnChange([&](bool) { ++changes; });

  Drawing->MergeFrom(*import);
  EXPECT_EQ(items, 3);
  EXPECT_EQ(changes, 1) << "one change for the whole merge";
  EXPECT_EQ(import->GetLayers()->GetCount(), 0);
  EXPECT_EQ(import->GetEdoCount(), 0);
  TMXTCADLayer* a = Drawing->GetLayers()->FindLayer("A");
  EXPECT_EQ(a->GetLayerType(), cadlt::ColumnBorder);
  // One line was here before and l1 and t1 join it.
  EXPECT_EQ(a->GetCount(), 3);
  for (TMXTCADElementDrawObj* edo : std::vector<TMXTCADElementDrawObj*>{l1, t1}) {
    EXPECT_EQ(edo->GetCADLayer(), a);
    EXPECT_EQ(edo->GetOriginLayer(), a);
    EXPECT_EQ(edo->GetCADContainer(), Drawing.get());
  }
  EXPECT_EQ(l2->GetOriginLayer(), Drawing->GetLayers()->FindLayer("N"));
  EXPECT_EQ(Drawing->GetLayerNames(), (std::vector<std::string>{"A", "N"}));
  // The merged objects are in this drawing's index; the import kept none.
  EXPECT_EQ(Drawing->FindEdosInRect({-1, 5, 5, 35}, 0, true).size(), 3u);
  import.reset();  // freeing the emptied import leaves the merged objects alone
  EXPECT_EQ(Drawing->GetEdoCount(), 4);
}

TEST_F(CADContainerTest, ClearKeepsPicturesAndTagsReachEveryObject) {
  Line("A", 0, 0, 1, 0);
  Text("B", "x", 0, 0);
  Drawing->SetAllTags(3);
  for (const char* layer : {"A", "B"})
    EXPECT_EQ((*Drawing->GetLayerEdos(layer))[0]->GetTag(), 3) << layer;
  Drawing->GetImageEdos()->AddImage("plan.png");
  Drawing->Clear();
  EXPECT_EQ(Drawing->GetEdoCount(), 0);
  EXPECT_EQ(Drawing->GetImageEdos()->GetCount(), 1);
  EXPECT_TRUE(Drawing->GetCullingReset());
}

TEST_F(CADContainerTest, RegionQueriesFilterByLayerType) {
  Drawing->FindOrCreateLayer("轴", cadlt::Axis);
  Drawing->FindOrCreateLayer("柱", cadlt::ColumnBorder);
  Line("轴", 0, 0, 100, 0);
  Line("柱", 10, -5, 10, 5);
  Text("图", "x", 50, 50);
  // The rectangle ends at x = 60 while the axis line runs on to 100, so touching the region is
  // enough to be found. The text at (50, 50) lies above it.
  const geom::THVNBox2d rect{-1, -10, 60, 10};
  EXPECT_EQ(Drawing->FindEdosInRect(rect, 0, true).size(), 2u);
  // An empty type mask matches nothing by itself; the same mask with true as the last argument
  // lifts the filter.
  EXPECT_TRUE(Drawing->FindEdosInRect(rect, 0, false).empty());
  EXPECT_EQ(Drawing->FindEdosInRect(rect, CADLayerTypeBit(cadlt::ColumnBorder), false).size(), 1u);
  EXPECT_EQ(
      Drawing
          ->FindEdosInRect(
              rect, CADLayerTypeBit(cadlt::Axis) | CADLayerTypeBit(cadlt::ColumnBorder), false)
          .size(),
      2u);
  // A type without a bit gives the empty mask, which selects nothing.
  EXPECT_EQ(CADLayerTypeBit(40), 0u);
  // A drawing without index answers no region.
  auto loose = NewDrawing(true);
  Line("A", 0, 0, 1, 0, loose.get());
  EXPECT_TRUE(loose->FindEdosInRect(rect, 0, true).empty());
}

TEST_F(CADContainerTest, VisibleObjectsInARectAreThoseOfShownLayers) {
  TMXTElementDrawObj* shown = Line("轴", 0, 0, 100, 0);
  Line("柱", 10, -5, 10, 5);
  Drawing->SetVisibleLayerNames({"轴"});
  // The picking rectangle's corners come in screen order: any order is one box.
  for (const auto& [x1, y1, x2, y2] :
       {std::array{-1.0, -10.0, 60.0, 10.0}, std::array{60.0, 10.0, -1.0, -10.0},
        std::array{-1.0, 10.0, 60.0, -10.0}}) {
    const auto found = Drawing->FindVisibleEdosInRect(x1, y1, x2, y2);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(), shown);
  }
  // An empty list of names hides every layer rather than lifting the filter.
  Drawing->SetVisibleLayerNames({});
  EXPECT_TRUE(Drawing->FindVisibleEdosInRect(-1, -10, 60, 10).empty());
}

TEST_F(CADContainerTest, MovingTheDrawingMovesEveryObjectAndItsIndex) {
  Line("A", 0, 0, 10, 0);
  Text("B", "ab", 0, 0);
  int items = 0;
  Drawing->SetItemCallback([&] { ++items; });
  Drawing->MoveBy({1000, 500});
  EXPECT_EQ(items, 2);
  EXPECT_TRUE(Drawing->FindEdosInRect({-1, -1, 11, 11}, 0, true).empty());
  EXPECT_EQ(Drawing->FindEdosInRect({999, 499, 1011, 511}, 0, true).size(), 2u);
}

TEST_F(CADContainerTest, ObjectsWithoutALayerOfTheDrawingAreRefused) {
  auto other = NewDrawing(false);
  auto* line = new TMXTCADLineEDO(0, CADSegment(0, 0, 1, 0), other->FindOrCreateLayer("X", 0));
  // A refused object stays with the caller: this line is then registered with the drawing that has
  // its layer, and the loose text is deleted by the test.
  EXPECT_THROW(Drawing->RegisterEdo(line), EMXTCADObjectError);
  other->RegisterEdo(line);
  EXPECT_EQ(other->GetEdoCount(), 1);
  auto* loose = new TMXTCADTextEDO(0, CADTextPlace(0, 0), nullptr);
  EXPECT_THROW(Drawing->RegisterEdo(loose), EMXTCADObjectError);
  delete loose;
  EXPECT_EQ(Drawing->GetEdoCount(), 0);
}

}  // namespace
}  // namespace mxt::test
