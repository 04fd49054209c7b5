/*
 * Drives composite and complex elements over rows of a takeoff model. The tests cover a delete
 * that must undo itself, the membership and order of sub-elements, boxes, the union of units'
 * outlines, cloning, and an insertion point read from a table. The fixture writes an element's row
 * first and then creates the element over it, so a test can compare objects with their records.
 * Children arrive through the parent given at creation, members through their reference kind and
 * composite parent, and much of what is checked is how these two routes combine.
 */
#include "model/elements/composite_elements.h"

#include <gtest/gtest.h>

#include <array>

#include "base/exception.h"
#include "base/stream.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/outline_memo.h"
#include "geom/polygon.h"
#include "model/elements/edo_transform.h"
#include "model/core/takeoff_fixture.h"

namespace mxt::test {
namespace {

// A member that can fail after its own deletion has run half-way.
class TMemberEDO : public TMXTCustomModelEdo {
 public:
  // The base deletion has finished its work by the time this throws, so the composite has to undo
  // a completed delete and not merely stop before one.
  void Delete(int flag) override {
    TMXTCustomModelEdo::Delete(flag);
    if (Fail) throw base::Exception("delete failed");
  }
  bool Fail = false;
};

class Composite : public ::testing::Test {
 protected:
  // The row goes in before the element because Create takes its property values from that row.
  // Items owns the element on the heap, so the returned reference stays good when later calls make
  // the vector grow.
  template <class T>
  T& Add(int id, int type, TMXTElementDrawObj* parent = nullptr) {
    auto rows = AddElement(*Model, id, type, 1, "E" + std::to_string(id));
    auto edo = std::make_unique<T>();
    edo->Create(parent, nullptr, PropValuesOf(rows));
    T& result = *edo;
    Items.push_back(std::move(edo));
    return result;
  }
  int EDORows() { return Model->FindTable("Business", "ElementDrawObj")->Count(); }

  // Declared before Items, so the elements are destroyed first and the fixture still holds the
  // model while they go.
  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  std::vector<std::unique_ptr<TMXTElementDrawObj>> Items;
};

TEST_F(Composite, FailedDeleteLeavesModelAndMembersAsBefore) {
  auto& composite = Add<TMXTCompositeElementEDO>(1, 10);
  auto& failing = Add<TMemberEDO>(2, 4);
  auto& member = Add<TMemberEDO>(3, 4);
  auto& part = Add<TMemberEDO>(4, 12, &composite);
  // These two have no parent; the attached kind and the composite parent make them members. The
  // part has the composite as its parent instead, which is why there are 2 members but 3
  // sub-elements.
  for (auto* m : {&failing, &member}) {
    m->SetRefKind(erk::Attached);
    m->SetCompositeParent(&composite);
  }
  failing.Fail = true;
  ASSERT_EQ(composite.GetMemberCount(), 2);
  ASSERT_EQ(composite.SubEDOCount(), 3);
  // Sub-elements are numbered with the children first and the members after them in the order they
  // joined: part 0, failing 1, member 2. An index past the end gives null.
  EXPECT_EQ(composite.GetSubEDO(0), &part);
  EXPECT_EQ(composite.GetSubEDO(2), &member);
  EXPECT_EQ(composite.GetSubEDO(3), nullptr);
  const int rows = EDORows();

  // The last member goes first and succeeds; the next one fails.
  EXPECT_THROW(composite.Delete(0), base::Exception);
  // By now one member was fully deleted and another half-way, so the row count shows whether both
  // records came back.
  EXPECT_EQ(EDORows(), rows);
  EXPECT_FALSE(composite.IsDeleted());
  EXPECT_FALSE(member.IsDeleted());
  EXPECT_FALSE(failing.IsDeleted());
  EXPECT_EQ(composite.GetMemberCount(), 2);
  EXPECT_EQ(member.GetCompositeParent(), &composite);
  // The link to the composite exists twice, as a pointer on the object and as an id in its record.
  // Restoring only one of them would leave the two in disagreement, so both are checked, here and
  // for the part below.
  EXPECT_EQ(member.GetEDORecord()->GetAsInteger("CompositeEDOPID"), composite.GetEDOID());
  EXPECT_EQ(part.GetParentEDO(), &composite);
  EXPECT_EQ(part.GetEDORecord()->GetAsInteger("EDOPID"), composite.GetEDOID());
  EXPECT_EQ(composite.SubEDOCount(), 3);

  // The failed attempt must not block a later one: the same composite now deletes, and four rows
  // go, its own, two members' and the part's.
  failing.Fail = false;
  composite.Delete(0);
  EXPECT_EQ(EDORows(), rows - 4);
  for (auto* edo : std::vector<TMXTElementDrawObj*>{&composite, &failing, &member, &part})
    EXPECT_TRUE(edo->IsDeleted());
  composite.Delete(0);  // a second delete does nothing
}

TEST_F(Composite, MembersAndSwaps) {
  auto& composite = Add<TMXTCompositeElementEDO>(1, 10);
  auto& wall = Add<TMemberEDO>(2, 0);
  auto& door = Add<TMemberEDO>(3, 4, &wall);
  auto& row = Add<TMemberEDO>(4, 12, &composite);
  wall.SetRefKind(erk::Attached);
  door.SetRefKind(erk::Attached);
  // The wall has to join before the door does, since the door is turned away as a member only
  // because its wall is already in.
  wall.SetCompositeParent(&composite);
  // A door whose wall already belongs to the composite is no member of its own.
  door.SetCompositeParent(&composite);
  EXPECT_EQ(composite.GetMemberCount(), 1);
  // A wall moving to another composite takes its door along.
  auto& other = Add<TMXTCompositeElementEDO>(5, 10);
  wall.SetCompositeParent(&other);
  // Only the wall was moved, yet the door reports the new composite too, while the count there
  // stays 1 because a hosted door is not listed separately.
  EXPECT_EQ(door.GetCompositeParent(), &other);
  EXPECT_EQ(composite.GetMemberCount(), 0);
  ASSERT_EQ(other.GetMemberCount(), 1);
  EXPECT_EQ(other.GetMember(0), &wall);

  wall.SetCompositeParent(&composite);
  auto& window = Add<TMemberEDO>(6, 12);
  window.SetRefKind(erk::Attached);
  window.SetCompositeParent(&composite);
  ASSERT_EQ(composite.SubEDOCount(), 3);  // one row, two members
  composite.SwapSubEDOs(0, 1);            // a row with a member: nothing
  EXPECT_EQ(composite.GetSubEDO(0), &row);
  EXPECT_EQ(composite.GetSubEDO(1), &wall);
  // Index 0 is the row, so 1 and 2 are the two members; a swap within the same group does take
  // effect.
  composite.SwapSubEDOs(1, 2);
  EXPECT_EQ(composite.GetSubEDO(1), &window);
  EXPECT_EQ(composite.GetSubEDO(2), &wall);
}

TEST_F(Composite, BoxesFromPartsOrFloor) {
  auto& composite = Add<TMXTCompositeElementEDO>(1, 10);
  // Floor 1: structural elevation 0 m, height 3.6 m; no outline: unbounded in plan.
  constexpr double kUnbounded = 2147483647;
  // With no parts the box comes from the floor: 0 m and 3.6 m become 0 and 3600 in Z.
  EXPECT_EQ(composite.CalcCompositeBox(),
            (TMXTBox3d{-kUnbounded, -kUnbounded, 0, kUnbounded, kUnbounded, 3600}));
  composite.GetEDORecord()->SetAsInteger("FloorID", 99);  // no such floor
  // When the floor cannot be found, the top falls back to 3000.
  EXPECT_EQ(composite.CalcCompositeBox().MaxZ, 3000);

  auto& part = Add<TMemberEDO>(2, 12, &composite);
  part.SetShape(std::make_unique<TTestShape>(1000, 2500));
  // Once a part has a shape, its box replaces the floor's range altogether, in plan as well as in
  // height.
  EXPECT_EQ(composite.CalcCompositeBox(), (TMXTBox3d{0, 0, 0, 1000, 200, 2500}));

  // A complex element's box covers its units only.
  auto& complex = Add<TMXTComplexElementEDO>(3, 51);
  auto& unit = Add<TMemberEDO>(4, 81, &complex);
  auto& other = Add<TMemberEDO>(5, 12, &complex);
  // Only this one is given the unit kind. The other child is far larger on purpose: if it were
  // counted, the box would reach 4000 and 9000.
  unit.SetRefKind(erk::Unit);
  unit.SetShape(std::make_unique<TTestShape>(500, 800));
  other.SetShape(std::make_unique<TTestShape>(4000, 9000));
  complex.SetBoxDirty(true);
  EXPECT_EQ(complex.GetBox(), (TMXTBox3d{0, 0, 0, 500, 200, 800}));
  EXPECT_EQ(complex.GetOutline2d()->Box().X2, 500);
}

// While a load keeps unions, a complex element's outline is still the union of its units as
// they are now: a unit that changed, went or came back gives a new union, never the kept one.
TEST_F(Composite, KeptUnionFollowsTheUnits) {
  auto& complex = Add<TMXTComplexElementEDO>(1, 51);
  auto& first = Add<TMemberEDO>(2, 81, &complex);
  auto& second = Add<TMemberEDO>(3, 81, &complex);
  first.SetRefKind(erk::Unit);
  second.SetRefKind(erk::Unit);
  auto firstShape = std::make_unique<TTestShape>(500);
  // Taken before the move, this reference still points at the shape that the first unit then owns.
  // Resizing through it changes the unit's geometry without any call on the unit or the complex
  // element.
  TTestShape& shape = *firstShape;
  first.SetShape(std::move(firstShape));
  second.SetShape(std::make_unique<TTestShape>(300));
  const auto fresh = [&] {
    auto outline = complex.GetOutline2d();
    // A missing outline becomes a default box, so a lost union shows up as a failed comparison and
    // not as a null dereference.
    const geom::THVNBox2d box = outline ? outline->Box() : geom::THVNBox2d{};
    return std::array<double, 4>{box.X1, box.Y1, box.X2, box.Y2};
  };
  // Measured before the scope below opens, to serve as the reference for the results obtained
  // while unions are kept.
  const std::array<double, 4> before = fresh();
  EXPECT_EQ(before[2], 500);

  const TMXTOutlineMemo::TScope load;
  EXPECT_EQ(fresh(), before);
  EXPECT_EQ(fresh(), before);  // the kept union
  shape.SetSize(800, 3000);
  EXPECT_EQ(fresh()[2], 800);
  second.SetRefKind(erk::Attached);
  // The first unit shrinks below the second's 300, so a second unit that was still counted would
  // show as 300 and not 200.
  shape.SetSize(200, 3000);
  EXPECT_EQ(fresh()[2], 200);  // the second unit no longer counts
  second.SetRefKind(erk::Unit);
  // The larger of 200 and 300: the returning unit sets the width again.
  EXPECT_EQ(fresh()[2], 300);
  shape.SetSize(500, 3000);
  EXPECT_EQ(fresh(), before);
}

TEST_F(Composite, CloneTakesPartsAndMembersAlong) {
  // Ties each class to an element type for the length of the test, so that the copies can be made
  // as the same classes as their originals.
  TEDOClassStandIns standIns;
  standIns.Set(MXTElementDrawObj::EDOClassOf<TMXTCompositeElementEDO>("TMXTCompositeElementEDO"),
               10);
  standIns.Set(MXTElementDrawObj::EDOClassOf<TMemberEDO>("TMemberEDO"), 12);
  auto& composite = Add<TMXTCompositeElementEDO>(1, 10);
  auto& part = Add<TMemberEDO>(2, 12, &composite);
  part.SetCompositeParent(&composite);
  auto& member = Add<TMemberEDO>(3, 12);
  member.SetRefKind(erk::Attached);
  member.SetCompositeParent(&composite);
  // The part also names the composite as its composite parent, but it is a child and was not
  // attached, so only the other element counts.
  ASSERT_EQ(composite.GetMemberCount(), 1);

  composite.SetInsertPt({100, 200, 300});

  // Receives and owns the copies of the sub-elements, the part's first and then the member's; the
  // composite's own copy is the return value.
  std::vector<std::unique_ptr<TMXTElementDrawObj>> parts;
  auto copy = MXTEDOTransform::Clone(composite, nullptr, false, true, false, &parts);
  ASSERT_NE(dynamic_cast<TMXTCompositeElementEDO*>(copy.get()), nullptr);
  const auto& point = static_cast<TMXTCompositeElementEDO&>(*copy).GetInsertPt();
  EXPECT_EQ((std::array<double, 3>{point.X, point.Y, point.Z}),
            (std::array<double, 3>{100, 200, 300}));
  EXPECT_FALSE(composite.GetCloning());
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->GetParentEDO(), copy.get());
  EXPECT_EQ(parts[0]->GetCompositeParent(), copy.get());
  EXPECT_EQ(parts[1]->GetCompositeParent(), copy.get());
  // The originals stay with the original.
  EXPECT_EQ(part.GetCompositeParent(), &composite);
  EXPECT_EQ(composite.GetMemberCount(), 1);
}

TEST_F(Composite, InsertionPointComesFromTheGeoRow) {
  auto db = Model->FindTable("Business", "Element")->Database();
  // The table is created in the design state, and the model goes back to ready before rows are
  // added.
  Model->SetState(zeb::TZEBState::Design);
  auto geo = db->CreateTable("SwingWin_GEO")->Schema();
  Key(*geo, "ID");
  Ref(*geo, "ElementID", "Element");
  Data(*geo, "InsertPt", kBlob);
  Model->SetState(zeb::TZEBState::Ready);
  base::TMemoryStream stream;
  base::TBinaryWriter writer(stream);
  // The blob holds three doubles in the order X, Y, Z.
  for (double v : {1500.0, -250.0, 900.0}) writer.WriteDouble(v);
  auto rows = AddElement(*Model, 1, 10, 1, "PC1");
  AddRow(*Model->FindTable("Business", "SwingWin_GEO"),
         {{"ElementID", 1}, {"InsertPt", MXTCommonUtils::StreamToBlob(stream)}});
  auto bare = AddElement(*Model, 2, 10, 1, "PC2");  // no _GEO row

  struct TCase {
    TElementRows Rows;
    std::array<double, 3> Point;
  };
  // The second case has no row to read, and its point stays at the origin.
  for (const auto& c : std::vector<TCase>{{rows, {1500, -250, 900}}, {bare, {0, 0, 0}}}) {
    TMXTCompositeElementEDO composite;
    composite.Create(nullptr, nullptr, PropValuesOf(c.Rows));
    const auto& p = composite.GetInsertPt();
    EXPECT_EQ((std::array<double, 3>{p.X, p.Y, p.Z}), c.Point);
  }
}

}  // namespace
}  // namespace mxt::test
