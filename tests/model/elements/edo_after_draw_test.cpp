/*
 * Checks the step that follows drawing: an attached element gets a parent EDO, or the call returns
 * false and leaves a message with its ID. The fixture supplies a dictionary of host types, a model
 * and a box tree, and its helpers add walls and windows to them. Context hands the box tree and
 * the table of drawn rows to the call under test, so walls are inserted before a window is placed.
 * The last test runs the same step over the members of a composite.
 */
#include "model/elements/edo_after_draw.h"

#include <gtest/gtest.h>

#include "model/core/box_tree_service.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/services_fixture.h"
#include "model/elements/composite_elements.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

class AfterDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dictionary = Engine()->CreateModel(false);
    auto db = Dictionary->CreateDatabase("DB");
    auto types = db->CreateTable("ElementTypeDict")->Schema();
    Key(*types, "ID");
    Data(*types, "ElementTypeID", kInt);
    Data(*types, "Code", kShort);
    auto refs = db->CreateTable("ElementReferenceDict")->Schema();
    Key(*refs, "ID");
    Data(*refs, "ElementTypeID", kInt);
    Data(*refs, "ElementTypePID", kInt);
    Data(*refs, "RefType", kInt);
    Dictionary->SetState(zeb::TZEBState::Ready);
    for (int type : {0, 5, 25})
      AddRow(*db->TableByName("ElementTypeDict"), {{"ElementTypeID", type}, {"Code", "T"}});
    // The single reference row: type 5, used by Window, has type 0, used by Wall, as its parent
    // type.
    AddRow(*db->TableByName("ElementReferenceDict"),
           {{"ElementTypeID", 5}, {"ElementTypePID", 0}, {"RefType", 1}});
    MXTElementDrawObj::InitReferenceManager(db->TableByName("ElementReferenceDict"));
  }
  // The reference manager is set through a static call and outlives the fixture object, so it is
  // freed here before another test brings its own dictionary.
  void TearDown() override { MXTElementDrawObj::FreeReferenceManagers(); }

  // Adds a wall from a to b and enters its box in the tree under the same ID, which is what ties a
  // hit in the tree to the element.
  TServiceEDO& Wall(int id, THVNVector2d a, THVNVector2d b) {
    auto& edo = Elements.Add(
        {.ID = id, .Type = 0, .Floor = 1, .Shape = std::make_unique<TTestLineShape>(a, b, 200, 0, 3000)});
    BoxTree.Insert(edo.GetBox(), id);
    return edo;
  }
  // Adds an attached element of type 5 without entering it in the box tree; only walls are put
  // there by these helpers. Elements keeps ownership and the caller gets a reference.
  TServiceEDO& Window(int id, THVNVector2d at) {
    auto& edo = Elements.Add({.ID = id,
                              .Type = 5,
                              .Floor = 1,
                              .Shape = std::make_unique<TTestPointShape>(at, 900, 200, 900, 2400)});
    edo.SetRefKind(erk::Attached);
    return edo;
  }
  TMXTEDOCheckContext Context() {
    return {&BoxTree, Model->FindTable("Business", "ElementDrawObj").get()};
  }

  std::shared_ptr<zeb::IZEBModel> Dictionary;
  // Elements and BoxTree are built from Model, and members are initialized in the order of
  // declaration, so Model has to stay above them.
  std::shared_ptr<zeb::IZEBModel> Model = ServiceModel({{1, 0, 0, 3}}, false);
  TElements Elements{Model};
  TMXTEDOBoxTreeService BoxTree{Model};
};

// Both walls pass through the window's point (1000, 0), so distance cannot decide between them.
// The crossing wall is also added first, so code that took the first hit would fail here.
TEST_F(AfterDrawTest, OpeningTakesTheWallAlongItsAngle) {
  Wall(1, {1000, -2000}, {1000, 2000});  // crosses the window square to it
  auto& along = Wall(2, {-2000, 0}, {3000, 0});
  auto& window = Window(3, {1000, 0});
  TMXTCheckEDOErrList messages;
  EXPECT_TRUE(MXTEDOAfterDraw::AfterDraw(window, &messages, nullptr, false, Context()));
  EXPECT_EQ(window.GetParentEDO(), &along);
  EXPECT_EQ(messages.Count(), 0);
  // With a host already there is nothing to do.
  EXPECT_TRUE(MXTEDOAfterDraw::AfterDraw(window, &messages, nullptr, false, Context()));
}

// A class answering its host types itself is placed by them, not by the dictionary (which
// lists no host for type 25).
class TOwnHostsEDO : public TServiceEDO, public IMXTOwnRelatedTypes {
 public:
  // Names type 0, the type Wall creates, so the wall in the test qualifies as host without a
  // dictionary row.
  TMXTElementTypeSet GetOwnRelatedTypes() const override { return {0}; }
};

TEST_F(AfterDrawTest, AClassWithItsOwnHostTypesIsPlacedByThem) {
  auto& wall = Wall(1, {-2000, 0}, {3000, 0});
  auto& own = Elements.Add<TOwnHostsEDO>(
      {.ID = 3,
       .Type = 25,
       .Floor = 1,
       .Shape = std::make_unique<TTestPointShape>(THVNVector2d{1000, 0}, 200, 200, 0, 3000)});
  own.SetRefKind(erk::Attached);
  TMXTCheckEDOErrList messages;
  EXPECT_TRUE(MXTEDOAfterDraw::AfterDraw(own, &messages, nullptr, false, Context()));
  EXPECT_EQ(own.GetParentEDO(), &wall);
  // The same element type of a plain class needs no host.
  auto& plain = Elements.Add(
      {.ID = 4,
       .Type = 25,
       .Floor = 1,
       .Shape = std::make_unique<TTestPointShape>(THVNVector2d{1000, 0}, 200, 200, 0, 3000)});
  EXPECT_TRUE(MXTEDOAfterDraw::AfterDraw(plain, &messages, nullptr, false, Context()));
  // The element stands at the same point on the wall as the one before it, so a null parent means
  // that no host was taken although one was in reach.
  EXPECT_EQ(plain.GetParentEDO(), nullptr);
}

TEST_F(AfterDrawTest, NoHostIsReported) {
  // The wall has a permitted host type but begins 5000 away from the window in both x and y.
  Wall(1, {5000, 5000}, {9000, 5000});
  auto& window = Window(3, {0, 0});
  TMXTCheckEDOErrList messages;
  EXPECT_FALSE(MXTEDOAfterDraw::AfterDraw(window, &messages, nullptr, false, Context()));
  EXPECT_EQ(window.GetParentEDO(), nullptr);
  // The number after E is the element's ID, here 3.
  EXPECT_EQ(messages.GetMessages(), std::vector<std::string>{"E3图元绘制失败，绘制后没有父图元"});
}

TEST_F(AfterDrawTest, CompositeMembersFromLastToFirstFailureStops) {
  Wall(1, {-2000, 0}, {3000, 0});
  auto& placed = Window(3, {1000, 0});
  auto& astray = Window(4, {0, 5000});
  auto element = AddRow(*Model->FindTable("Business", "Element"),
                        {{"ID", 9}, {"ElementTypeID", 25}, {"FloorID", 1}, {"UnitFlag", false}});
  auto edoRow = AddRow(*Model->FindTable("Business", "ElementDrawObj"),
                       {{"ID", 9}, {"ElementID", 9}, {"FloorID", 1}, {"OtherInfo", 0}});
  TMXTCompositeElementEDO composite;
  composite.Create(nullptr, nullptr, std::make_shared<TMXTZEBEDOPropValues>(edoRow, element));
  // The order of joining matters: placed is the first member and astray the last. Going backwards,
  // E4 fails first and the walk ends, so placed has no parent although it stands on the wall.
  placed.SetCompositeParent(&composite);
  astray.SetCompositeParent(&composite);
  ASSERT_EQ(composite.GetMemberCount(), 2);

  TMXTCheckEDOErrList messages;
  EXPECT_FALSE(composite.AfterDraw(&messages, Context()));
  EXPECT_EQ(messages.GetMessages(), std::vector<std::string>{"E4图元绘制失败，绘制后没有父图元"});
  EXPECT_EQ(placed.GetParentEDO(), nullptr);  // never reached

  // With the failing member gone, the second call reaches placed, whose point (1000, 0) lies on
  // the wall's line.
  astray.SetCompositeParent(nullptr);
  EXPECT_TRUE(composite.AfterDraw(&messages, Context()));
  EXPECT_NE(placed.GetParentEDO(), nullptr);
  // The composite is a local that ends before the fixture's elements do, so its member is detached
  // while both exist.
  placed.SetCompositeParent(nullptr);
}

}  // namespace
}  // namespace mxt::test
