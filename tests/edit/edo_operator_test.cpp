// The room operator: the rooms one of whose edges names an element, each once, among the rooms
// of a table whose outline is not apart from the element's, or through the box tree whatever
// the heights.

#include "edit/edo_operator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/table.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/room_element.h"
#include "model/elements/slab_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"

namespace mxt::test {
namespace {

class RoomOperator : public TElementsInModel<TRowPropValues> {
 protected:
  RoomOperator() : TElementsInModel({19, 32}) {}

  // A room over the box whose edges name the ids given per edge (none for the others).
  TMXTRoomEDO& Room(double x1, double y1, double x2, double y2,
                    std::vector<std::vector<std::int32_t>> names) {
    auto shape = std::make_unique<TMXTFaceShape>();
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
    shape->SetOutline(std::move(outline));
    shape->SyncEdgeInfoCount();
    for (int i = 0; i < shape->GetEdgeInfoCount(); ++i) {
      auto edge = std::make_unique<TRoomEdgeInfo>();
      if (i < static_cast<int>(names.size())) edge->SetIds(names[i]);
      shape->SetEdgeInfo(i, std::move(edge));
    }
    auto& room = Make<TMXTRoomEDO>(32, {}, std::move(shape), nullptr, false, 1, Values);
    BoxTree.Insert(room.GetBox(), room.GetEDOID());
    return room;
  }
  std::shared_ptr<TRowPropValues> Values;
  MXTElementModelStartup::TScope Startup;
};

TEST_F(RoomOperator, RoomsNamingTheElementEachOnceWhateverItsHeight) {
  // A thin slab standing 30 m up where two rooms meet stands for the wall they share: its own
  // box lies far above the rooms.
  auto shape = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({2880, -2000, 3120, 2000}));
  shape->SetOutline(std::move(outline));
  auto& wall = Make<TMXTSlabEDO>(
      19, TElementProps(TElementProps::TTexts{{"TopElev", "30"}}, {{"Thickness", 120}}),
      std::move(shape), nullptr, false, 1, Values);
  BoxTree.Insert(wall.GetBox(), wall.GetEDOID());
  ASSERT_GT(wall.GetBox().MinZ, 20000);
  const std::int32_t id = wall.GetEDOID();
  // The left room names it on two edges, the right one on one; a room far off names it on a
  // stale edge; one beside it names another element.
  auto& left = Room(0, -2000, 3000, 2000, {{id}, {id, 99}});
  auto& right = Room(3000, -2000, 6000, 2000, {{}, {}, {}, {id}});
  Room(50000, 0, 52000, 1000, {{id}});
  Room(3000, 0, 5000, 1000, {{99}});
  auto table = Model->FindTable("Business", "ElementDrawObj");
  struct TCase {
    const char* Name;
    zeb::IZEBTable* Table;
    bool AllRooms, UseOwnBox;
  };
  for (const TCase& c :
       std::vector<TCase>{{"in its own box", nullptr, false, true},
                          {"in its plan box", nullptr, false, false},
                          {"all rooms not apart", nullptr, true, false},
                          {"all rooms of the table given", table.get(), true, false}}) {
    SCOPED_TRACE(c.Name);
    std::vector<TMXTRoomEDO*> rooms;
    TMXTRoomOperator::CollectRoomsOfEDO(&wall, c.Table, c.AllRooms, c.UseOwnBox, rooms);
    std::sort(rooms.begin(), rooms.end());
    std::vector<TMXTRoomEDO*> expected{&left, &right};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rooms, expected);
  }
}

TEST_F(RoomOperator, TheInstalledCollectorIsTheOperator) {
  TMXTRoomOperator::InstallRoomCollector();
  auto shape = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({2880, -2000, 3120, 2000}));
  shape->SetOutline(std::move(outline));
  auto& wall = Make<TMXTSlabEDO>(
      19, TElementProps(TElementProps::TTexts{{"TopElev", "3"}}, {{"Thickness", 120}}),
      std::move(shape), nullptr, false, 1, Values);
  BoxTree.Insert(wall.GetBox(), wall.GetEDOID());
  auto& room = Room(0, -2000, 3000, 2000, {{}, {wall.GetEDOID()}});
  std::vector<TMXTRoomEDO*> rooms;
  MXTRoomElements::CollectRoomsOfEDO(&wall, rooms, 1, 0);
  EXPECT_EQ(rooms, std::vector<TMXTRoomEDO*>{&room});
  MXTRoomElements::SetRoomCollector(nullptr);
  rooms.clear();
  MXTRoomElements::CollectRoomsOfEDO(&wall, rooms, 1, 0);
  EXPECT_TRUE(rooms.empty());
}

}  // namespace
}  // namespace mxt::test
