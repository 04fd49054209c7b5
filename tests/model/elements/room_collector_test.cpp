// The rooms an element bounds, as walls, columns and parapets ask for them when they change
// or go: the rooms one of whose edges names the element, each once, found through the box
// tree over every height or among all rooms of the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "model/elements/column_elements.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/room_element.h"
#include "model/elements/slab_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt::test {
namespace {

class RoomCollector : public TElementsInModel<TRowPropValues> {
 protected:
  RoomCollector() : TElementsInModel({19, 25, 32}) {}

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

TEST_F(RoomCollector, RoomsWhoseEdgesNameTheElementEachOnce) {
  // A small slab where two rooms meet stands for the wall or column they share.
  auto shape = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({2900, -100, 3100, 100}));
  shape->SetOutline(std::move(outline));
  auto& column = Make<TMXTSlabEDO>(
      19, TElementProps(TElementProps::TTexts{{"TopElev", "3"}}, {{"Thickness", 120}}),
      std::move(shape), nullptr, false, 1, Values);
  BoxTree.Insert(column.GetBox(), column.GetEDOID());
  const std::int32_t id = column.GetEDOID();
  // Two rooms on either side name it, one of them on two edges; one beside it names another
  // element; one far off names it on a stale edge.
  auto& left = Room(0, -2000, 3000, 2000, {{}, {id, 99}, {}, {id}});
  auto& right = Room(3000, -2000, 6000, 2000, {{}, {}, {}, {id}});
  Room(3000, 0, 5000, 1000, {{99}});
  auto& far = Room(50000, 0, 52000, 1000, {{id}});
  struct TCase {
    const char* Name;
    int AllRooms, UseOwnBox;
    std::vector<TMXTRoomEDO*> Expected;
  };
  for (const TCase& c : std::vector<TCase>{{"in the box tree", 0, 1, {&left, &right}},
                                           {"in the plan box", 0, 0, {&left, &right}},
                                           {"all rooms not apart", 1, 0, {&left, &right}}}) {
    SCOPED_TRACE(c.Name);
    std::vector<TMXTRoomEDO*> rooms;
    MXTRoomElements::CollectRoomsOfEDO(&column, rooms, c.AllRooms, c.UseOwnBox);
    std::sort(rooms.begin(), rooms.end());
    auto expected = c.Expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(rooms, expected);
  }
  (void)far;
}

// A column that goes takes the rooms it bounds with it; rooms it does not bound stay.
TEST_F(RoomCollector, ADeletedColumnTakesTheRoomsItBounds) {
  auto shape = std::make_unique<TMXTPointShape>(Keep(RectOutline(-200, -200, 200, 200)),
                                                geom::THVNVector2d(0, 0));
  shape->SetInsertPoint3d({3000, 0, 0});
  auto& column = Make<TMXTColumnEDO>(
      25, TElementProps(TElementProps::TTexts{{"TopElev", "3"}, {"BottomElev", "0"}}),
      std::move(shape), nullptr, false, 1, Values);
  BoxTree.Insert(column.GetBox(), column.GetEDOID());
  const std::int32_t id = column.GetEDOID();
  auto& left = Room(0, -2000, 3000, 2000, {{}, {id}});
  auto& right = Room(3000, -2000, 6000, 2000, {{}, {}, {}, {id}});
  auto& other = Room(3000, 0, 5000, 1000, {{99}});
  column.Delete(0);
  EXPECT_TRUE(column.IsDeleted());
  EXPECT_TRUE(left.IsDeleted());
  EXPECT_TRUE(right.IsDeleted());
  EXPECT_FALSE(other.IsDeleted());
}

}  // namespace
}  // namespace mxt::test
