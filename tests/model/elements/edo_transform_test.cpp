/*
 * Checks moving, rotating, mirroring and cloning of drawn elements against coordinates worked out
 * by hand. The fixture wraps a face, point or line shape in an element and keeps a handle on the
 * property values it passes in, so a test can set or read them afterwards. Move, Rotate and Mirror
 * change the element in place, so within a test each step starts from the result of the one
 * before. Clone returns a new element, and its test therefore uses elements backed by model rows.
 */
#include "model/elements/edo_transform.h"

#include <gtest/gtest.h>

#include <numbers>

#include "geom/curve.h"
#include "model/core/edo_class_registry.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_test_helpers.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// Map values that also hold texts.
class TTransformValues : public TMapPropValues {
 public:
  // A missing text reads as an empty string, not as an error.
  std::string GetString(std::string_view name) const override {
    auto it = Texts.find(name);
    return it == Texts.end() ? std::string() : it->second;
  }
  void SetString(std::string_view name, std::string_view value) override {
    Texts[std::string(name)] = std::string(value);
  }
  // A name held only as a text counts as present too; otherwise the numeric maps of the base class
  // decide.
  bool HasField(std::string_view name) const override {
    return Texts.count(name) || TMapPropValues::HasField(name);
  }
  // The transparent comparator lets find and count take a string_view without building a
  // std::string first.
  std::map<std::string, std::string, std::less<>> Texts;
};

// Reads the first polygon only. Points keep their stored order, so a position in the result is the
// same number as a vertex index in the outline.
std::vector<THVNVector2d> Vertices(const geom::THVNMultiPolygon2d& outline) {
  std::vector<THVNVector2d> points;
  const auto& first = outline.GetItems(0);
  for (int i = 0; i < first.Count(); ++i) points.push_back(first.Vertex(i).Pt);
  return points;
}

void ExpectNear(const THVNVector2d& actual, const THVNVector2d& expected) {
  EXPECT_NEAR(actual.X, expected.X, 1e-6);
  EXPECT_NEAR(actual.Y, expected.Y, 1e-6);
}

// Compares the bounding box alone: that fixes the place of an axis-parallel rectangle but says
// nothing about its vertex order.
void ExpectSameBox(const geom::THVNMultiPolygon2d& outline, double x1, double y1, double x2,
                   double y2) {
  auto box = outline.Box();
  EXPECT_NEAR(box.X1, x1, 1e-6);
  EXPECT_NEAR(box.Y1, y1, 1e-6);
  EXPECT_NEAR(box.X2, x2, 1e-6);
  EXPECT_NEAR(box.Y2, y2, 1e-6);
}

class Transform : public ::testing::Test {
 protected:
  void SetUp() override { RegisterShapeClasses(); }

  // The element takes over the shape, while the property values stay shared with the fixture. Top
  // elevation and thickness are the same for each element made here.
  std::unique_ptr<TTestEDO> Make(std::unique_ptr<TMXTShape> shape, int type,
                                 TMXTElementDrawObj* parent = nullptr) {
    auto edo = std::make_unique<TTestEDO>();
    auto values = std::make_shared<TTransformValues>();
    values->Floats = {{"TopElev", 3000}, {"Thickness", 120}};
    // This second owner is what lets a test reach the newest element's values through
    // Values.back().
    Values.push_back(values);
    edo->Create(parent, std::move(shape), values);
    edo->SetElementTypeID(type);
    return edo;
  }
  std::unique_ptr<TTestEDO> Face(double x1, double y1, double x2, double y2, int type = 19) {
    auto face = std::make_unique<TMXTFaceShape>();
    // The shape has values of its own before the outline is set; Make then creates the element
    // with a separate set.
    face->SetPropValues(std::make_shared<TTransformValues>());
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
    face->SetOutline(std::move(outline));
    return Make(std::move(face), type);
  }
  // The cast to a reference throws std::bad_cast for another kind of shape, so a wrong setup ends
  // the test at once.
  static TMXTFaceShape& FaceOf(TMXTElementDrawObj& edo) {
    return dynamic_cast<TMXTFaceShape&>(*edo.GetShape());
  }
  std::vector<std::shared_ptr<TTransformValues>> Values;
};

TEST(TransformIndex, MirroredEdgeSlots) {
  struct TCase {
    int I, N, J;
  };
  for (auto c : std::vector<TCase>{{0, 4, 2}, {1, 4, 1}, {2, 4, 0}, {3, 4, 3}, {0, 1, 0}, {5, 6, 5}})
    EXPECT_EQ(MXTEDOTransform::MirroredEdgeIndex(c.I, c.N), c.J) << c.I << " of " << c.N;
}

TEST_F(Transform, MoveAndRotateFaceWithItsSubElements) {
  auto slab = Face(0, 0, 4000, 3000);
  auto hole = Face(1000, 1000, 2000, 2000, 20);
  // Subs holds a plain pointer; the hole stays owned by this test.
  slab->Subs.push_back(hole.get());
  MXTEDOTransform::Move(*slab, {0.0001, 0}, false);  // below the tolerance: nothing moves
  ExpectSameBox(FaceOf(*hole).Outline(), 1000, 1000, 2000, 2000);
  MXTEDOTransform::Move(*slab, {1000, 500}, false);
  ExpectSameBox(FaceOf(*slab).Outline(), 1000, 500, 5000, 3500);
  ExpectSameBox(FaceOf(*hole).Outline(), 2000, 1500, 3000, 2500);
  // A moved element must drop its cached box, or later readers would get the old position.
  EXPECT_TRUE(slab->IsBoxDirty());
  // A quarter turn takes an offset (dx, dy) from the centre to (-dy, dx). The slab spans offsets 0
  // to 4000 by 0 to 3000, so it ends at x 1000-3000 = -2000 to 1000 and y 500 to 500+4000 = 4500.
  MXTEDOTransform::Rotate(*slab, {1000, 500}, kPi / 2);
  ExpectSameBox(FaceOf(*slab).Outline(), -2000, 500, 1000, 4500);
  ExpectSameBox(FaceOf(*hole).Outline(), -1000, 1500, 0, 2500);
}

TEST_F(Transform, MirrorFaceReindexesEdgesAndElevationReferences) {
  auto slab = Face(0, 0, 4000, 3000);
  auto& face = FaceOf(*slab);
  face.SetElevKind(1);
  // The three-point model is there only after the elevation kind was set to 1; the reference cast
  // would throw otherwise.
  auto& three = dynamic_cast<TMXT3PtElevInfo&>(face.GetFaceElevInfo());
  // Copied before the mirroring, which rewrites the outline that the references point into.
  auto before = Vertices(face.Outline());
  // Each reference is a vertex index with an elevation. Indexes 0, 1 and 3 are the corners
  // collected in refs below.
  three.GetPoint1() = {0, 3000};
  three.GetPoint2() = {1, 3000};
  three.GetPoint3() = {3, 4000};
  const THVNVector2d refs[3] = {before[0], before[1], before[3]};
  for (int i : {0, 1}) {
    auto info = std::make_unique<TFloorFinishEdgeInfo>();
    info->SetValue(10 + i);
    face.SetEdgeInfo(i, std::move(info));
  }
  MXTEDOTransform::Mirror(*slab, {0, 0}, {0, 1000});
  ExpectSameBox(face.Outline(), -4000, 0, 0, 3000);
  auto after = Vertices(face.Outline());
  const TMXTVertexElev* points[3] = {&three.GetPoint1(), &three.GetPoint2(), &three.GetPoint3()};
  for (int r = 0; r < 3; ++r) {
    THVNVector2d mirrored(-refs[r].X, refs[r].Y);
    // The new index itself is not prescribed: it only has to lead to the mirror image of the
    // corner it named before. The at() call throws if the index is out of range.
    ExpectNear(after.at(static_cast<std::size_t>(points[r]->Index)), mirrored);
  }
  // Slot 0 goes to 2, slot 1 stays.
  auto value = [&](int slot) {
    // An empty slot or another kind of info gives -1, which cannot be mistaken for the stored 10
    // or 11.
    auto info = dynamic_cast<TFloorFinishEdgeInfo*>(face.GetEdgeInfo(slot));
    return info ? info->GetValue() : -1;
  };
  EXPECT_EQ(value(2), 10);
  EXPECT_EQ(value(1), 11);
  // An info that changed its slot must still belong to this face.
  EXPECT_EQ(face.GetEdgeInfo(2)->GetObject()->GetOwner(), &face);
}

TEST_F(Transform, PointElementTurnsAndMirrors) {
  auto shape = std::make_unique<TMXTPointShape>();
  shape->SetInsertPoint3d({1000, 0, 50});
  auto column = Make(std::move(shape), 25);
  auto& point = dynamic_cast<TMXTPointShape&>(*column->GetShape());
  // Two quarter turns take (1000, 0) over (0, 1000) to (-1000, 0). The own angle adds up to pi and
  // the height stays at 50.
  MXTEDOTransform::Rotate(*column, {0, 0}, kPi / 2);
  MXTEDOTransform::Rotate(*column, {0, 0}, kPi / 2);
  EXPECT_NEAR(point.GetOwnAngle(), kPi, 1e-9);
  ExpectNear(point.GetInsertPoint2d(), {-1000, 0});
  EXPECT_DOUBLE_EQ(point.GetInsertPointZ(), 50);

  point.SetAngle(0);
  point.SetInsertPoint3d({1000, 500, 50});
  // Foot on the axis x = 0 lies straight left: a quarter turn from (0, 1000).
  MXTEDOTransform::Mirror(*column, {0, 0}, {0, 1000});
  ExpectNear(point.GetInsertPoint2d(), {-1000, 500});
  EXPECT_TRUE(point.IsMirrored());
  // The new angle is twice the foot's angle less the old one: 2 * pi/2 - 0 = pi.
  EXPECT_NEAR(point.GetOwnAngle(), kPi, 1e-9);
  // From the right of a horizontal axis the foot lies straight up: angle 0, 2*0 - 0.3.
  point.SetAngle(0.3);
  point.SetInsertPoint3d({0, -200, 0});
  MXTEDOTransform::Mirror(*column, {-1000, 0}, {1000, 0});
  ExpectNear(point.GetInsertPoint2d(), {0, 200});
  // A second mirroring takes the flag back, since two reflections make a plain rotation.
  EXPECT_FALSE(point.IsMirrored());
  EXPECT_NEAR(point.GetOwnAngle(), -0.3, 1e-9);
}

// Across x = 2000 the start 0 lands on 4000 and the end 1000 on 3000. The axis is then reversed
// and runs from 3000 to 4000 again, so the end texts must change places for each elevation to stay
// at its physical end.
TEST_F(Transform, MirrorLineReversesAxisAndSwapsEndTexts) {
  struct TCase {
    const char *Start, *End;
  };
  for (auto c : std::vector<TCase>{{"3000", "2800"}, {"3000", "3000"}}) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(1000, 0)));
    auto beam = Make(std::move(shape), 15);
    auto& values = *Values.back();
    values.Texts = {{"StartPtTopElev", c.Start}, {"EndPtTopElev", c.End}};
    MXTEDOTransform::Mirror(*beam, {2000, 0}, {2000, 1000});
    auto axis = dynamic_cast<TMXTLineShape&>(*beam->GetShape()).GetLine();
    ExpectNear(axis->StartPt(), {3000, 0});
    ExpectNear(axis->EndPt(), {4000, 0});
    EXPECT_EQ(values.Texts["StartPtTopElev"], c.End);
    EXPECT_EQ(values.Texts["EndPtTopElev"], c.Start);
  }
}

TEST(TransformClone, AttachedElementsGoAlongOnlyWhenAsked) {
  TEDOClassStandIns standIns;
  // Both types used below, 0 for the wall and 4 for the door, are created as TTestEDO.
  for (int type : {0, 4}) standIns.Set(MXTElementDrawObj::EDOClassOf<TTestEDO>("TTestEDO"), type);
  auto model = TakeoffModel();
  auto wallRows = AddElement(*model, 1, 0, 1, "Q1");
  auto doorRows = AddElement(*model, 2, 4, 1, "M1");
  auto wall = MakeEDO(wallRows, nullptr, nullptr, std::make_unique<TTestShape>(2000));
  auto door = MakeEDO(doorRows, nullptr, wall.get(), std::make_unique<TTestShape>(900));
  door->SetRefKind(1);
  wall->Subs.push_back(door.get());
  wall->SetUserData(7);

  std::vector<std::unique_ptr<TMXTElementDrawObj>> subs;
  // With the last flag false the door stays behind although it is listed in the wall's Subs.
  auto copy = MXTEDOTransform::Clone(*wall, nullptr, false, true, false, &subs);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy.get(), wall.get());
  // The copy needs a shape of its own, or changing one element would change the other.
  EXPECT_NE(copy->GetShape(), wall->GetShape());
  EXPECT_EQ(copy->GetShape()->GetOutline()->Box().X2, 2000);
  EXPECT_EQ(copy->GetUserData(), 7);
  EXPECT_TRUE(copy->GetEDORecord()->IsNull("EDOPID"));
  EXPECT_TRUE(subs.empty());

  // Only the last flag differs from the first call. The copied door arrives in subs, which owns
  // it, and its parent is the new wall instead of the original.
  auto all = MXTEDOTransform::Clone(*wall, nullptr, false, true, true, &subs);
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0]->GetParentEDO(), all.get());
  EXPECT_EQ(subs[0]->GetShape()->GetOutline()->Box().X2, 900);
}

}  // namespace
}  // namespace mxt::test
