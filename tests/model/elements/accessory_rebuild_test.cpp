// What hangs on a wall or a precast slab follows it after a change.

#include "model/elements/accessory_rebuild.h"

#include <gtest/gtest.h>

#include <numbers>

#include "engine/model.h"
#include "geom/curve.h"
#include "model/elements/slab_elements.h"
#include "model/elements/wall_elements.h"
#include "model/elements/wall_finish_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

class AccessoryRebuild : public TElementsInModel<TRowPropValues> {
 protected:
  AccessoryRebuild() : TElementsInModel({3, 19, 20, 36}) {}

  template <class T>
  T& Add(int type, TElementProps props, std::unique_ptr<TMXTShape> shape,
         TMXTElementDrawObj* parent, std::shared_ptr<TRowPropValues>* out = nullptr) {
    std::shared_ptr<TRowPropValues> values;
    T& edo = Make<T>(type, std::move(props), std::move(shape), parent, false, 1, values);
    if (out) *out = values;
    return edo;
  }
  std::unique_ptr<TMXTLineShape> Line(THVNVector2d a, THVNVector2d b) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    return shape;
  }
  std::unique_ptr<TMXTFaceShape> Face(std::vector<THVNVector2d> points) {
    auto shape = std::make_unique<TMXTFaceShape>();
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    geom::THVNPolygon2d polygon;
    for (const auto& p : points) polygon.AddLinePoint(p);
    outline->Add(polygon);
    shape->SetOutline(std::move(outline));
    return shape;
  }
  static std::vector<THVNVector2d> Corners(const TMXTElementDrawObj& edo) {
    std::vector<THVNVector2d> corners;
    const auto& polygon = dynamic_cast<TMXTFaceShape*>(edo.GetShape())->Outline().GetItems(0);
    for (int i = 0; i < polygon.Count(); ++i) corners.push_back(polygon.Point(i));
    return corners;
  }
};

TEST_F(AccessoryRebuild, APrecastSlabTakesItsLengthAndWidth) {
  // Drawn 3000 x 600 from its first corner (1000, 500) along x, then up.
  auto rectangle = [&] { return Face({{1000, 500}, {4000, 500}, {4000, 1100}, {1000, 1100}}); };
  auto& slab = Add<TMXTPrecastSlabEDO>(
      20, {{}, {{"Len", 3600}, {"Width", 600}, {"ElementTypeID", 20}}, {}}, rectangle(), nullptr);
  TMXTRebuildAccessorialGeoProps::RebuildForElement(&slab);
  EXPECT_EQ(Corners(slab),
            (std::vector<THVNVector2d>{{1000, 500}, {4600, 500}, {4600, 1100}, {1000, 1100}}));
  // A cast slab is no type the rebuild handles; a pentagon is no outline it can size.
  auto& cast = Add<TMXTSlabEDO>(
      19, {{}, {{"Len", 3600}, {"Width", 600}, {"ElementTypeID", 19}}, {}}, rectangle(), nullptr);
  TMXTRebuildAccessorialGeoProps::RebuildForElement(&cast);
  EXPECT_EQ(Corners(cast)[1], THVNVector2d(4000, 500));
  auto& pentagon = Add<TMXTPrecastSlabEDO>(
      20, {{}, {{"Len", 3600}, {"Width", 600}, {"ElementTypeID", 20}}, {}},
      Face({{0, 0}, {3000, 0}, {3000, 600}, {1500, 900}, {0, 600}}), nullptr);
  TMXTRebuildAccessorialGeoProps::RebuildForElement(&pentagon);
  EXPECT_EQ(Corners(pentagon).size(), 5u);
  EXPECT_EQ(Corners(pentagon)[1], THVNVector2d(3000, 0));
  TMXTRebuildAccessorialGeoProps::RebuildForElement(nullptr);  // nothing to do
}

TEST_F(AccessoryRebuild, FinishesAndPiersFollowTheFacesOfAThickenedWall) {
  std::shared_ptr<TRowPropValues> wallValues;
  auto& wall = Add<TMXTWallEDO>(0,
                                {{{"StartPtBottomElev", "0"},
                                  {"EndPtBottomElev", "0"},
                                  {"StartPtTopElev", "3"},
                                  {"EndPtTopElev", "3"}},
                                 {{"Thickness", 240}},
                                 {}},
                                Line({0, 0}, {6000, 0}), nullptr, &wallValues);
  auto finish = [&](THVNVector2d a, THVNVector2d b) -> TMXTWallFaceFinishEDO& {
    auto& edo = Add<TMXTWallFaceFinishEDO>(36,
                                           {{{"StartPtTopElev", "3"},
                                             {"EndPtTopElev", "3"},
                                             {"StartPtBottomElev", "0"},
                                             {"EndPtBottomElev", "0"}},
                                            {{"Thickness", 20}},
                                            {}},
                                           Line(a, b), &wall);
    edo.SetRefKind(1);
    return edo;
  };
  auto& left = finish({0, 120}, {6000, 120});
  auto& right = finish({6000, -120}, {0, -120});  // drawn against the wall's direction
  // Piers 500 wide and 240 deep standing on their section's top edge.
  auto pier = [&](THVNVector2d at) -> TMXTPierEDO& {
    auto shape = std::make_unique<TMXTPointShape>(Keep(RectOutline(-250, -120, 250, 120)),
                                                  THVNVector2d(0, 120));
    shape->SetInsertPoint3d({at.X, at.Y, 0});
    auto& edo = Add<TMXTPierEDO>(3, {{{"TopElev", "3"}, {"BottomElev", "0"}}, {}, {}},
                                 std::move(shape), &wall);
    edo.SetRefKind(1);
    return edo;
  };
  auto& pierLeft = pier({2000, 300});
  auto& pierRight = pier({4000, -300});
  ASSERT_EQ(wall.SubEDOCount(), 4);

  wallValues->Integers["Thickness"] = 370;
  MXTElementDrawObj::ReloadProps(wall);
  TMXTRebuildAccessorialGeoProps::RebuildForElement(&wall);
  auto lineOf = [](TMXTElementDrawObj& edo) {
    return dynamic_cast<TMXTLineShape*>(edo.GetShape())->GetLine();
  };
  EXPECT_NEAR(lineOf(left)->StartPt().Y, 185, 1e-6);
  EXPECT_NEAR(lineOf(left)->EndPt().Y, 185, 1e-6);
  EXPECT_NEAR(lineOf(right)->StartPt().Y, -185, 1e-6);
  EXPECT_NEAR(lineOf(right)->StartPt().X, 6000, 1e-6);  // its own direction kept
  auto* leftShape = dynamic_cast<TMXTPointShape*>(pierLeft.GetShape());
  auto* rightShape = dynamic_cast<TMXTPointShape*>(pierRight.GetShape());
  // Against the new faces: the left one turned with the wall, the right one against it.
  EXPECT_TRUE(leftShape->GetInsertPoint2d().IsEqualTo({2000, 185}, 1e-6));
  EXPECT_NEAR(leftShape->GetAngle(), 0, 1e-12);
  EXPECT_TRUE(rightShape->GetInsertPoint2d().IsEqualTo({4000, -185}, 1e-6));
  EXPECT_NEAR(rightShape->GetAngle(), std::numbers::pi, 1e-12);
}

}  // namespace
}  // namespace mxt::test
