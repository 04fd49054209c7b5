#include "model/elements/deduction.h"

#include <gtest/gtest.h>

#include "geom/curve.h"
#include "geom/solid_boolean.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/services_fixture.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/model_wiring.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

// A model element whose body is its outline between the shape's bottom and top.
class TPrismEDO : public TMXTCustomModelEdo {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool, double) override {
    ++Builds;
    auto* shape = GetShape();
    return std::make_unique<geom::THVNPolyhedron3d>(geom::MakePrism(
        *shape->GetOutline(), shape->GetBottomElev(), shape->GetTopElev() - shape->GetBottomElev()));
  }
  int Builds = 0;
};

// A shell under an arch along y through x = 3000 at the centre elevation, cut to the outline (a
// rectangle), alike for every option. The outline is given with a point in the middle of its
// second side, so that the kernel cuts the arch: the solid is a Boolean's result, as an arched
// slab's over a plan other than a rectangle along its axis is.
class TShellEDO : public TPrismEDO {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool, double) override {
    ++Builds;
    return std::make_unique<geom::THVNPolyhedron3d>(Shell(*GetShape()->GetOutline(), Centre));
  }
  bool SameOwnBodyForEveryOption() const override { return true; }
  static geom::THVNPolyhedron3d Shell(const geom::THVNMultiPolygon2d& outline, double centre) {
    const geom::THVNBox2d box = outline.Box();
    geom::THVNPolygon2d plan;
    for (const geom::THVNVector2d& p :
         {geom::THVNVector2d{box.X1, box.Y1}, geom::THVNVector2d{box.X2, box.Y1},
          geom::THVNVector2d{box.X2, (box.Y1 + box.Y2) / 2}, geom::THVNVector2d{box.X2, box.Y2},
          geom::THVNVector2d{box.X1, box.Y2}})
      plan.AddLinePoint(p);
    geom::THVNMultiPolygon2d cut;
    cut.Add(plan);
    return geom::MakeArchShell(cut, geom::THVNLine2d({3000, 0}, {3000, 6000}), 200, centre, 1000,
                               0);
  }
  double Centre = 2000;
};

class Deduction : public ::testing::Test {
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
    auto subtract = db->CreateTable("ElementSubtractDict")->Schema();
    Key(*subtract, "ID");
    Data(*subtract, "ElementTypeID1", kInt);
    Data(*subtract, "ElementTypeID2", kInt);
    Data(*subtract, "Relation", kInt);
    Dictionary->SetState(zeb::TZEBState::Ready);
    for (int type : {0, 4, 19, 25, 34})
      AddRow(*db->TableByName("ElementTypeDict"), {{"ElementTypeID", type}, {"Code", "T"}});
    // Walls lose doors, slabs columns; a ceiling takes over what its slab loses.
    for (auto [a, b, relation] : std::vector<std::tuple<int, int, int>>{{0, 4, 0}, {19, 25, 0},
                                                                        {34, 19, 1}})
      AddRow(*db->TableByName("ElementSubtractDict"),
             {{"ElementTypeID1", a}, {"ElementTypeID2", b}, {"Relation", relation}});
    MXTElementDrawObj::InitReferenceManager(db->TableByName("ElementReferenceDict"));
    TMXTCustomModelEdo::SetBoxTreeResolver([this](const TMXTElementDrawObj&) { return &BoxTree; });
  }
  void TearDown() override {
    TMXTCustomModelEdo::SetBoxTreeResolver(nullptr);
    MXTElementDrawObj::FreeReferenceManagers();
  }

  template <class T = TPrismEDO>
  T& Add(int id, int type, std::unique_ptr<TMXTShape> shape, TMXTElementDrawObj* parent = nullptr) {
    auto rows = AddElement(*Model, id, type, 1, "E" + std::to_string(id));
    auto edo = std::make_unique<T>();
    edo->Create(parent, std::move(shape), PropValuesOf(rows));
    BoxTree.Insert(edo->GetBox(), edo->GetEDOID());
    Items.push_back(std::move(edo));
    return static_cast<T&>(*Items.back());
  }
  static double Volume(TMXTCustomModelEdo& edo, bool plain = false) {
    auto body = edo.BuildCalcBody(plain, false, 0);
    return body ? body->GetVolume() : -1;
  }

  std::shared_ptr<zeb::IZEBModel> Dictionary;
  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  TMXTEDOBoxTreeService BoxTree{Model};
  std::vector<std::unique_ptr<TMXTElementDrawObj>> Items;
};

TEST_F(Deduction, WallMinusItsDoor) {
  auto& wall = Add(1, 0, std::make_unique<TTestFaceShape>(Rect(0, 0, 4000, 240), 0, 3000));
  auto& door = Add(2, 4,
                   std::make_unique<TTestPointShape>(geom::THVNVector2d(2000, 120), 900, 400, 0,
                                                     2100),
                   &wall);
  const double full = 4000.0 * 240 * 3000;
  const double opening = 900.0 * 240 * 2100;
  EXPECT_NEAR(Volume(wall), full - opening, 1);
  EXPECT_NEAR(Volume(wall, true), full, 1);
  EXPECT_NEAR(Volume(door), 900.0 * 400 * 2100, 1);  // nothing deducts from a door

  // The door's change reaches the wall, whose cached body is dropped.
  EXPECT_TRUE(wall.HasCachedCalcBody());
  EXPECT_EQ(door.CollectRelatedEDOs(door.GetBox(), door.GetBox()),
            std::vector<TMXTElementDrawObj*>{&wall});
  // A door marked -1 is never deducted.
  door.SetTag(-1);
  door.UpdateRelatedEDOs(door.GetBox(), door.GetBox());
  EXPECT_FALSE(wall.HasCachedCalcBody());
  EXPECT_NEAR(Volume(wall), full, 1);
}

TEST_F(Deduction, SlabMinusColumnAndTheCachedBody) {
  auto& slab = Add(3, 19, std::make_unique<TTestFaceShape>(Rect(0, 0, 6000, 6000), 2880, 3000));
  auto columnShape = std::make_unique<TTestPointShape>(geom::THVNVector2d(3000, 3000), 400, 400,
                                                       0, 3000);
  auto* shape = columnShape.get();
  auto& column = Add(4, 25, std::move(columnShape));
  const double full = 6000.0 * 6000 * 120;
  EXPECT_NEAR(Volume(slab), full - 400.0 * 400 * 120, 1);
  const int builds = slab.Builds;
  EXPECT_NEAR(Volume(slab), full - 400.0 * 400 * 120, 1);
  EXPECT_EQ(slab.Builds, builds);  // same inputs: the cached body
  // The column moves away: the neighbourhood differs, so the body is built again.
  BoxTree.Remove(column.GetEDOID());
  geom::THVNMultiPolygon2d away;
  away.Add(Rect(9000, 9000, 9400, 9400));
  shape->SetOutline(away);
  column.SetBoxDirty(true);
  BoxTree.Insert(column.GetBox(), column.GetEDOID());
  EXPECT_NEAR(Volume(slab), full, 1);
  EXPECT_GT(slab.Builds, builds);
}

// A neighbour that deducts an element with a costly own solid takes the solid the element
// kept (no second build) while nothing changed; a change in place that resets the element, or
// a move its key sees, makes the deduction take the changed solid.
TEST_F(Deduction, APartnersKeptShellIsDeductedUntilTheShellChanges) {
  auto& slab = Add(3, 19, std::make_unique<TTestFaceShape>(Rect(0, 0, 6000, 6000), 2880, 3000));
  auto shellShape = std::make_unique<TTestFaceShape>(Rect(2000, 1000, 4000, 5000), 1800, 3000);
  auto* shape = shellShape.get();
  auto& shell = Add<TShellEDO>(4, 25, std::move(shellShape));
  // The slab less the shell as the geometry gives it, the shell's arch about centre.
  auto expected = [&](double centre) {
    geom::THVNMultiPolygon2d plan;
    plan.Add(Rect(0, 0, 6000, 6000));
    geom::THVNPolyhedron3d body = geom::MakePrism(plan, 2880, 120);
    EXPECT_TRUE(geom::THVNNewPolyBooleanOperator::BooleanOperate(
        body, TShellEDO::Shell(*shape->GetOutline(), centre), geom::TBoolOp::Subtract));
    return body.GetVolume();
  };
  const double full = 6000.0 * 6000 * 120;

  EXPECT_GT(Volume(shell), 0);
  EXPECT_EQ(shell.Builds, 1);
  ASSERT_TRUE(shell.HasCachedOwnBody());
  const double atFirst = expected(2000);
  EXPECT_LT(atFirst, full - 1e6);
  EXPECT_NEAR(Volume(slab), atFirst, 1);
  // Deducted and asked plain with a host thickness, the shell is not built again.
  EXPECT_NEAR(Volume(shell, true), Volume(shell), 1e-6);
  ASSERT_NE(shell.BuildCalcBody(true, false, 250), nullptr);
  EXPECT_EQ(shell.Builds, 1);

  // Changed in place within the same box: the change resets the shell, and the slab is built
  // again.
  shell.Centre = 1950;
  shell.ResetSceneObjects();
  EXPECT_FALSE(shell.HasCachedOwnBody());
  slab.ResetSceneObjects();
  const double lower = expected(1950);
  EXPECT_GT(lower, atFirst + 1e6);
  EXPECT_NEAR(Volume(slab), lower, 1);
  EXPECT_EQ(shell.Builds, 2);

  // Moved down with its box and entered again, without a reset: the kept solid's key no
  // longer holds.
  shell.Centre = 1900;
  BoxTree.Remove(shell.GetEDOID());
  shape->Bottom = 1700;
  shape->Top = 2900;
  shell.SetBoxDirty(true);
  BoxTree.Insert(shell.GetBox(), shell.GetEDOID());
  const double lowest = expected(1900);
  EXPECT_GT(lowest, lower + 1e6);
  EXPECT_NEAR(Volume(slab), lowest, 1);
  EXPECT_EQ(shell.Builds, 3);
}

TEST_F(Deduction, CeilingWithoutParentTakesWhatItsSlabLoses) {
  AddRow(*Model->FindTable("Business", "ElementTypeDict"),
         {{"ElementTypeID", 34}, {"Code", "Ceiling"}});
  Add(3, 19, std::make_unique<TTestFaceShape>(Rect(0, 0, 6000, 6000), 2880, 3000));
  Add(4, 25, std::make_unique<TTestPointShape>(geom::THVNVector2d(3000, 3000), 400, 400, 0, 3000));
  auto& ceiling = Add(5, 34, std::make_unique<TTestFaceShape>(Rect(0, 0, 6000, 6000), 2700, 2900));
  EXPECT_NEAR(Volume(ceiling), (6000.0 * 6000 - 400.0 * 400) * 200, 1);
  EXPECT_NEAR(Volume(ceiling, true), 6000.0 * 6000 * 200, 1);
}

TEST_F(Deduction, ElementsBeingDrawnAreDeductedAndDropTheCachedBody) {
  TMXTModelWiring wiring(
      Model, std::shared_ptr<IMXTEDOBoxTreeService>(std::shared_ptr<void>(), &BoxTree), nullptr);
  auto& slab = Add(3, 19, std::make_unique<TTestFaceShape>(Rect(0, 0, 6000, 6000), 2880, 3000));
  const double full = 6000.0 * 6000 * 120;
  EXPECT_NEAR(Volume(slab), full, 1);

  // A column being drawn: boxed and registered with its model, not in the stored tree.
  auto rows = AddElement(*Model, 4, 25, 1, "Z1");
  TPrismEDO column;
  column.Create(nullptr,
                std::make_unique<TTestPointShape>(geom::THVNVector2d(3000, 3000), 400, 400, 0, 3000),
                PropValuesOf(rows));
  auto& temps = wiring.GetTempEdos();
  temps.GetBoxTree().Insert(column.GetBox(), 99);
  temps.Register(99, &column);
  EXPECT_NEAR(Volume(slab), full - 400.0 * 400 * 120, 1);
  temps.GetBoxTree().Remove(99);
  temps.Unregister(99);
  EXPECT_NEAR(Volume(slab), full, 1);
}

// An element over property values without rows.
std::unique_ptr<TPrismEDO> Loose(int type, std::unique_ptr<TMXTShape> shape,
                                 std::map<std::string, double, std::less<>> floats = {},
                                 std::map<std::string, std::int32_t, std::less<>> integers = {},
                                 TMXTElementDrawObj* parent = nullptr) {
  auto values = std::make_shared<TMapPropValues>();
  values->Floats = std::move(floats);
  values->Integers = std::move(integers);
  auto edo = std::make_unique<TPrismEDO>();
  edo->SetElementTypeID(type);
  edo->Create(parent, std::move(shape), values);
  return edo;
}

std::unique_ptr<TMXTFaceShape> DeductFace(double x1, double y1, double x2, double y2) {
  auto face = std::make_unique<TMXTFaceShape>();
  geom::THVNMultiPolygon2d outline;
  outline.Add(Rect(x1, y1, x2, y2));
  face->SetOutline(std::make_unique<geom::THVNMultiPolygon2d>(outline));
  return face;
}

std::unique_ptr<TTestLineShape> DeductAxis(double x1, double y1, double x2, double y2) {
  return std::make_unique<TTestLineShape>(geom::THVNVector2d(x1, y1), geom::THVNVector2d(x2, y2),
                                          240, 0, 3000);
}

TEST(DeductionRules, WallKindsAndTheirFinishesCutEachOtherOnlyAsType253AndVirtual) {
  struct TCase {
    int KindA, KindB;  // -1: no Type property
    bool Applies;
  };
  for (auto c : std::vector<TCase>{{253, 255, true},
                                   {255, 253, true},
                                   {253, 253, false},
                                   {0, 255, false},
                                   {-1, 255, false}}) {
    auto kind = [](int k) {
      return k < 0 ? std::map<std::string, std::int32_t, std::less<>>{}
                   : std::map<std::string, std::int32_t, std::less<>>{{"Type", k}};
    };
    auto a = Loose(0, DeductAxis(0, 0, 4000, 0), {}, kind(c.KindA));
    auto b = Loose(0, DeductAxis(2000, -1000, 2000, 1000), {}, kind(c.KindB));
    EXPECT_EQ(MXTDeduction::DeductionApplies(*a, *b, nullptr), c.Applies)
        << c.KindA << "/" << c.KindB;
    // Finishes of the two walls follow their walls; finishes of no wall never cut.
    auto fa = Loose(36, DeductAxis(0, 130, 4000, 130), {}, {}, a.get());
    auto fb = Loose(36, DeductAxis(2130, -1000, 2130, 1000), {}, {}, b.get());
    EXPECT_EQ(MXTDeduction::DeductionApplies(*fa, *fb, nullptr), c.Applies)
        << c.KindA << "/" << c.KindB;
    auto loose = Loose(36, DeductAxis(2130, -1000, 2130, 1000));
    EXPECT_FALSE(MXTDeduction::DeductionApplies(*fa, *loose, nullptr));
  }
}

TEST(DeductionRules, OpeningMustRunAlongTheLineHost) {
  auto host = Loose(0, DeductAxis(0, 0, 4000, 0), {{"Thickness", 240}});
  auto crossing = Loose(0, DeductAxis(2000, -2000, 2000, 2000), {{"Thickness", 240}});
  auto door =
      Loose(4, std::make_unique<TTestPointShape>(geom::THVNVector2d(2000, 0), 900, 240, 0, 2100),
            {}, {}, host.get());
  EXPECT_TRUE(MXTDeduction::DeductionApplies(*host, *door, nullptr));
  // The crossing wall holds the door's point, but the door runs across it.
  EXPECT_FALSE(MXTDeduction::DeductionApplies(*crossing, *door, nullptr));
}

TEST(DeductionRules, RibbonsSlabOpeningsAndRoofs) {
  auto wall = Loose(0, DeductAxis(0, 0, 6000, 0), {{"Thickness", 240}});
  struct TRibbon {
    double Y0, Y1;  // a ribbon window's axis from (1000, Y0) to (5000, Y1)
    bool Applies;
  };
  for (auto c : std::vector<TRibbon>{{0, 0, true}, {240, 240, false}, {-500, 500, false}}) {
    auto ribbon = Loose(8, DeductAxis(1000, c.Y0, 5000, c.Y1));
    EXPECT_EQ(MXTDeduction::DeductionApplies(*wall, *ribbon, nullptr), c.Applies)
        << c.Y0 << " " << c.Y1;
  }

  // A slab hole cuts the slab whose face its host slab shares, not one a floor higher.
  auto slab = Loose(19, DeductFace(0, 0, 6000, 6000), {{"TopElev", 3000}, {"Thickness", 120}});
  auto above = Loose(19, DeductFace(0, 0, 6000, 6000), {{"TopElev", 6000}, {"Thickness", 120}});
  auto hole = Loose(24, DeductFace(1000, 1000, 2000, 2000), {}, {}, slab.get());
  EXPECT_TRUE(MXTDeduction::DeductionApplies(*slab, *hole, nullptr));
  EXPECT_FALSE(MXTDeduction::DeductionApplies(*above, *hole, nullptr));
  EXPECT_TRUE(MXTDeduction::SlabsCoplanar(slab.get(), slab.get()));
  EXPECT_FALSE(MXTDeduction::SlabsCoplanar(slab.get(), nullptr));
  EXPECT_EQ(MXTDeduction::GetHostThickness(slab.get(), 7), 120);

  // A roof takes out a slab lying in its face only.
  auto roof = Loose(67, DeductFace(0, 0, 6000, 6000), {{"TopElev", 3000}, {"Thickness", 100}});
  EXPECT_TRUE(MXTDeduction::DeductionApplies(*roof, *slab, nullptr));
  EXPECT_FALSE(MXTDeduction::DeductionApplies(*roof, *above, nullptr));
}

TEST(DeductionRules, AngleAtIntersection) {
  const geom::THVNLine2d x(geom::THVNVector2d(0, 0), geom::THVNVector2d(10, 0));
  const geom::THVNLine2d y(geom::THVNVector2d(5, -5), geom::THVNVector2d(5, 5));
  const geom::THVNLine2d parallel(geom::THVNVector2d(0, 3), geom::THVNVector2d(10, 3));
  EXPECT_NEAR(std::fabs(MXTDeduction::AngleAtIntersection(&x, &y)), std::numbers::pi / 2, 1e-9);
  EXPECT_EQ(MXTDeduction::AngleAtIntersection(&x, &parallel), 0);
  EXPECT_EQ(MXTDeduction::AngleAtIntersection(&x, nullptr), 0);
}

TEST(DeductionRules, FloorFinishOpeningDepth) {
  struct TCase {
    double Thickness, Depth;
  };
  for (auto c : std::vector<TCase>{{240, 40}, {244, 40}, {250, 42}, {0, 10}})
    EXPECT_EQ(MXTDeduction::FloorFinishOpeningDepth(c.Thickness), c.Depth) << c.Thickness;
}

TEST(DeductionRules, SlopeDistance) {
  const geom::THVNPoint3d up{0, 0, 1};
  EXPECT_NEAR(MXTDeduction::SlopeDistance({0, 0, 100}, up, {500, 500, 250}, up), 150, 1e-9);
  EXPECT_NEAR(MXTDeduction::SlopeDistance({0, 0, 100}, up, {0, 0, 40}, {0, 0, -2}), -60, 1e-9);
  const double s6 = std::sin(6 * std::numbers::pi / 180), c6 = std::cos(6 * std::numbers::pi / 180);
  EXPECT_EQ(MXTDeduction::SlopeDistance({0, 0, 0}, up, {0, 0, 10}, {0, s6, c6}), 1.7e308);
}

}  // namespace
}  // namespace mxt::test
