/*
 * Checks what an element derives from its shape and its host: the cached box, the description
 * text, the position relative to another outline and the outline grown by a brick mould. Small
 * test shapes answer as point, line or both, as the description texts ask for these. Tests with
 * hosted elements first set up the shared reference manager, since an element takes its kind from
 * it when it is made; TearDown frees it again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_draw_obj.h"
#include "model/core/shape_kinds.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

// A plan shape of a given outline that answers as a point shape (insertion point) or as a
// line shape (axis), as the element texts ask.
class TKindShape : public TTestShape, public IMXTPointShape, public IMXTLineShape {
 public:
  geom::THVNVector2d Insert;
  std::unique_ptr<geom::THVNLine2d> Axis;
  std::unique_ptr<geom::THVNMultiPolygon2d> Outline;

  // A missing Outline falls back to the plain test shape, whereas an Outline that is set but empty
  // is returned as it is. The box test depends on this difference.
  const geom::THVNMultiPolygon2d* GetOutline() override {
    return Outline ? Outline.get() : TTestShape::GetOutline();
  }
  geom::THVNVector2d GetInsertPoint2d() const override { return Insert; }
  double GetAngle() const override { return 0; }
  const geom::THVNCustomLine2d* GetLine() const override { return Axis.get(); }
  std::unique_ptr<geom::THVNCustomLine2d> GetLeftEdgeLine() const override { return nullptr; }
  std::unique_ptr<geom::THVNCustomLine2d> GetRightEdgeLine() const override { return nullptr; }
  std::unique_ptr<geom::THVNCustomLine2d> GetCenterLine() const override { return nullptr; }
};

// Only line-like: its axis is the wall line.
class TWallShape : public TTestShape, public IMXTLineShape {
 public:
  // The wall starts at the origin and runs along positive x. Distances are therefore measured from
  // (0, 0), and positive y is its left side.
  geom::THVNLine2d Axis{{0, 0}, {6000, 0}};
  const geom::THVNCustomLine2d* GetLine() const override { return &Axis; }
  std::unique_ptr<geom::THVNCustomLine2d> GetLeftEdgeLine() const override { return nullptr; }
  std::unique_ptr<geom::THVNCustomLine2d> GetRightEdgeLine() const override { return nullptr; }
  std::unique_ptr<geom::THVNCustomLine2d> GetCenterLine() const override { return nullptr; }
};

// Only point-like.
class TPlacedShape : public TTestShape, public IMXTPointShape {
 public:
  geom::THVNVector2d Insert;
  geom::THVNVector2d GetInsertPoint2d() const override { return Insert; }
  double GetAngle() const override { return 0; }
};

class TMouldEDO : public TTestEDO {
 public:
  bool HasBrickMold() const override { return true; }
};

class ElementShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { Model = TakeoffModel(); }
  void TearDown() override { MXTElementDrawObj::FreeReferenceManagers(); }

  // Doors and the other wall-hosted kinds hang on walls.
  void InitHostedOnWalls(const std::vector<int>& types) {
    // Each given type gets a reference row with parent 0 and RefType 1, which makes its elements
    // attached ones. Call this before creating them, because the kind is fixed when an element is
    // made.
    auto model = Engine()->CreateModel(false);
    auto db = model->CreateDatabase("DB");
    auto typeSchema = db->CreateTable("ElementTypeDict")->Schema();
    Key(*typeSchema, "ID");
    Data(*typeSchema, "ElementTypeID", kInt);
    Data(*typeSchema, "Code", kShort);
    auto refs = db->CreateTable("ElementReferenceDict")->Schema();
    Key(*refs, "ID");
    Data(*refs, "ElementTypeID", kInt);
    Data(*refs, "ElementTypePID", kInt);
    Data(*refs, "RefType", kInt);
    model->SetState(zeb::TZEBState::Ready);
    AddRow(*db->TableByName("ElementTypeDict"), {{"ElementTypeID", 0}});
    for (int t : types) {
      AddRow(*db->TableByName("ElementTypeDict"), {{"ElementTypeID", t}});
      AddRow(*db->TableByName("ElementReferenceDict"),
             {{"ElementTypeID", t}, {"ElementTypePID", 0}, {"RefType", 1}});
    }
    // The manager outlives this function, so the fixture keeps the system model as well. TearDown
    // frees the manager before the members go.
    SysModel = model;
    MXTElementDrawObj::InitReferenceManager(db->TableByName("ElementReferenceDict"));
  }

  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBModel> SysModel;
};

TEST_F(ElementShapeTest, ShapeWithoutVerticesKeepsThePreviousBox) {
  auto rows = AddElement(*Model, 1, 0, 1, "Q1");
  auto shape = std::make_unique<TKindShape>();
  // MakeEDO takes over the shape, so this plain pointer is the way to change it afterwards. It is
  // valid only as long as the shape lives.
  TKindShape* raw = shape.get();
  auto edo = MakeEDO(rows, nullptr, nullptr, std::move(shape));
  const TMXTBox3d first = edo->GetBox();
  EXPECT_EQ(first, (TMXTBox3d{0, 0, 0, 1000, 200, 3000}));
  const auto reports = edo->PrevBoxes.size();

  raw->Outline = std::make_unique<geom::THVNMultiPolygon2d>();
  raw->Outline->Add(std::make_unique<geom::THVNPolygon2d>());  // one polygon, no vertex
  // Without this mark the cached box would be returned and the empty outline would not be looked
  // at.
  edo->SetBoxDirty(true);
  EXPECT_EQ(edo->GetBox(), first);
  raw->Outline = std::make_unique<geom::THVNMultiPolygon2d>();  // no polygon at all
  edo->SetBoxDirty(true);
  EXPECT_EQ(edo->GetBox(), first);
  EXPECT_EQ(edo->PrevBoxes.size(), reports);  // nothing moved, nothing reported
}

TEST_F(ElementShapeTest, WallHostedElementsDescribeTheirPlaceOnTheWall) {
  InitHostedOnWalls({3, 4, 36});
  auto wallRows = AddElement(*Model, 1, 0, 1, "Q1");
  auto wall = MakeEDO(wallRows, nullptr, nullptr, std::make_unique<TWallShape>());

  auto doorShape = std::make_unique<TPlacedShape>();
  // The third decimal shows the rounding: 1500.256 becomes 1500.26 in the text.
  doorShape->Insert = {1500.256, 0};
  auto doorRows = AddElement(*Model, 2, 4, 1, "M1");
  auto door = MakeEDO(doorRows, nullptr, wall.get(), std::move(doorShape));
  ASSERT_EQ(door->GetRefKind(), erk::Attached);
  EXPECT_EQ(door->GetDescriptionText(),
            "构件名称：M1\r\n"
            "中心点距墙起点距离: 1500.26\r\n");

  // A pier tells its side and distance, a type-36 element only its side; a line-shaped
  // element is placed by its axis start.
  struct TCase {
    int Type;
    geom::THVNVector2d At;
    std::string Expected;
  };
  // The side follows from the sign of y, and a point on the axis counts as left. The distance is
  // the straight line from the wall's start, not the length along it: the root of 2000² + 120² is
  // 2003.60.
  const std::vector<TCase> cases = {
      {3, {2000, 120}, "构件名称：P\r\n方向：墙的左边\r\n中心点距墙起点距离: 2003.60\r\n"},
      {3, {2000, -120}, "构件名称：P\r\n方向：墙的右边\r\n中心点距墙起点距离: 2003.60\r\n"},
      {36, {10, 0}, "构件名称：P\r\n方向：墙的左边\r\n"},
  };
  for (int t : {3, 36})
    AddRow(*Model->FindTable("Business", "ElementTypeDict"),
           {{"ID", t}, {"Code", "T"}, {"CNCode", "T"}, {"Description", "T"}});
  int id = 10;
  for (const TCase& c : cases) {
    auto shape = std::make_unique<TKindShape>();
    shape->Insert = c.At;
    // The axis starts at the insertion point, so the expected place is the same whether the point
    // or the axis is read.
    shape->Axis = std::make_unique<geom::THVNLine2d>(c.At, c.At + geom::THVNVector2d{0, 1});
    auto hosted =
        MakeEDO(AddElement(*Model, ++id, c.Type, 1, "P"), nullptr, wall.get(), std::move(shape));
    EXPECT_EQ(hosted->GetDescriptionText(), c.Expected) << c.Type;
  }

  // Without a host the shape's own description stays.
  auto loose = MakeEDO(AddElement(*Model, 3, 4, 1, "M2"), nullptr, nullptr,
                       std::make_unique<TPlacedShape>());
  EXPECT_EQ(loose->GetDescriptionText(), "test shape");
  // A wall itself is no hosted kind.
  EXPECT_EQ(wall->GetDescriptionText(), "test shape");
}

TEST(AuxAxisDescription, DefinitionCutAtTheFirstSemicolonForKindsOneThreeAndFour) {
  class TAxis : public TTestEDO, public IMXTAuxAxisDefinition {
   public:
    std::uint8_t GetAxisKind() const override { return Kind; }
    const std::string& GetDefinition() const override { return Definition; }
    std::uint8_t Kind = 0;
    std::string Definition = "平行辅轴;A@3000";
  };
  TAxis axis;
  axis.SetElementTypeID(75);
  // Kinds 1, 3 and 4 lose the semicolon and what follows, so A@3000 disappears; 0 and 2 keep the
  // whole definition. The kind is an int here because a std::uint8_t would be printed as a
  // character in a failure message.
  for (auto [kind, text] : std::vector<std::pair<int, const char*>>{{0, "平行辅轴;A@3000"},
                                                                    {1, "平行辅轴"},
                                                                    {2, "平行辅轴;A@3000"},
                                                                    {3, "平行辅轴"},
                                                                    {4, "平行辅轴"}}) {
    axis.Kind = static_cast<std::uint8_t>(kind);
    EXPECT_EQ(axis.GetDescriptionText(), text) << kind;
  }
}

TEST_F(ElementShapeTest, PositionAndBrickMouldOutline) {
  auto a = MakeEDO(AddElement(*Model, 1, 0, 1, "Q1"), nullptr, nullptr,
                   std::make_unique<TTestShape>(1000));
  auto b = MakeEDO(AddElement(*Model, 2, 0, 1, "Q2"), nullptr, nullptr,
                   std::make_unique<TTestShape>(500));
  // The 500 mm outline lies inside the 1000 mm one and shares part of its edge. Swapping the two
  // elements mirrors the answer from inside to contains.
  EXPECT_EQ(b->PositionTo(*a), geom::TPolyPosition::InsideTouching);
  EXPECT_EQ(a->PositionTo(*b), geom::TPolyPosition::ContainsTouching);

  // Without a mould the outline itself; with one, 100 mm all round whatever its thickness.
  EXPECT_DOUBLE_EQ(a->GetOffsetOutline()->Area(), 1000 * 200);
  auto mould = std::make_unique<TMouldEDO>();
  mould->Create(nullptr, std::make_unique<TTestShape>(1000),
                PropValuesOf(AddElement(*Model, 3, 0, 1, "Q3")));
  auto grown = mould->GetOffsetOutline();
  ASSERT_EQ(grown->GetCount(), 1);
  // The outline of 1000 by 200 grows by 100 at both ends of each direction, giving 1200 by 400, or
  // 480000 mm².
  EXPECT_NEAR(grown->Area(), 1200.0 * 400, 1e-6);
  EXPECT_FALSE(grown->GetItems(0).IsClockwise());
}

}  // namespace
}  // namespace mxt::test
