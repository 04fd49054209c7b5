#include "model/elements/deduction.h"

#include <gtest/gtest.h>

#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/services_fixture.h"
#include "model/elements/custom_model_element.h"
#include "model/elements/model_wiring.h"

namespace mxt::test {
namespace {

using namespace MXTDeduction;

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

  TPrismEDO& Add(int id, int type, std::unique_ptr<TMXTShape> shape,
                 TMXTElementDrawObj* parent = nullptr) {
    auto rows = AddElement(*Model, id, type, 1, "E" + std::to_string(id));
    auto edo = std::make_unique<TPrismEDO>();
    edo->Create(parent, std::move(shape), PropValuesOf(rows));
    BoxTree.Insert(edo->GetBox(), edo->GetEDOID());
    Items.push_back(std::move(edo));
    return static_cast<TPrismEDO&>(*Items.back());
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

TEST(DeductionRules, FloorFinishOpeningDepth) {
  struct TCase {
    double Thickness, Depth;
  };
  for (auto c : std::vector<TCase>{{240, 40}, {244, 40}, {250, 42}, {0, 10}})
    EXPECT_EQ(FloorFinishOpeningDepth(c.Thickness), c.Depth) << c.Thickness;
}

TEST(DeductionRules, SlopeDistance) {
  const geom::THVNPoint3d up{0, 0, 1};
  EXPECT_NEAR(SlopeDistance({0, 0, 100}, up, {500, 500, 250}, up), 150, 1e-9);
  EXPECT_NEAR(SlopeDistance({0, 0, 100}, up, {0, 0, 40}, {0, 0, -2}), -60, 1e-9);
  const double s6 = std::sin(6 * std::numbers::pi / 180), c6 = std::cos(6 * std::numbers::pi / 180);
  EXPECT_EQ(SlopeDistance({0, 0, 0}, up, {0, 0, 10}, {0, s6, c6}), 1.7e308);
}

}  // namespace
}  // namespace mxt::test
