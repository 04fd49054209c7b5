/*
 * Tests the dormer element against the slab that carries it: the angle, bottom elevation and
 * rotation it takes from a sloping slab, the refusal of a flat one, its host type and its class
 * registration. Slab shapes come from one helper, so the expected elevations follow from a base of
 * 3000 and the chosen slope. The fixture fills the type dictionary in its constructor, and Add
 * then writes an element's rows before creating the object from them. DormerOn links dormer and
 * slab through a third element, the hole, and the parent and validation checks rest on that link.
 */
#include "model/param/param_dormer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/format.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/edo_validation.h"
#include "model/core/takeoff_fixture.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

class TPartEDO : public TMXTCustomModelEdo {};

// A 10 x 10 m slab whose top is 3000 along its bottom edge and rises by the slope (a
// plain plane when the slope is 0).
std::unique_ptr<TMXTFaceShape> SlabShape(double slope) {
  auto face = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({0, 0, 10000, 10000}));
  face->SetOutline(std::move(outline));
  if (slope != 0) {
    // The kind is set before the info is fetched because a dynamic_cast to a reference throws
    // std::bad_cast when the object is of another type.
    face->SetElevKind(fek::EdgeSlope);
    auto& info = dynamic_cast<TMXTEdgeElevInfo&>(face->GetFaceElevInfo());
    // Edge 0 is held at 3000 and the height grows with the distance from it: with slope 0.5, a
    // point 2000 away lies at 3000 + 2000 * 0.5 = 4000.
    info.SetEdgeIndex(0);
    info.SetSlope(slope);
    info.SetElev(3000);
  }
  return face;
}

// Items is declared after Model and so destroyed before it, which means the elements go while the
// fixture still holds the model.
class Dormer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TFaceElevInfoFactroy::RegisterFaceElevInfos(); }
  Dormer() {
    Model->SetState(zeb::TZEBState::Load);
    for (auto [id, code] :
         std::vector<std::pair<int, const char*>>{{11, "Dormer"}, {24, "SlabHole"}})
      AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", id}, {"Code", code}});
    Model->SetState(zeb::TZEBState::Ready);
  }
  // T picks the C++ class and type the number written to the rows; nothing here ties the two
  // together, so callers must pair them. The returned reference stays valid as Items grows, since
  // the vector moves the pointers and not the objects.
  template <class T>
  T& Add(int id, int type, TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape) {
    auto rows = AddElement(*Model, id, type, 1, "老虎窗" + std::to_string(id));
    auto edo = std::make_unique<T>();
    edo->Create(parent, std::move(shape), PropValuesOf(rows));
    T& result = *edo;
    Items.push_back(std::move(edo));
    return result;
  }
  // A dormer standing on the slab through its slab hole (a member placed in the slab).
  TMXTParamDormerEdo& DormerOn(TMXTElementDrawObj& slab, int id) {
    // The dormer is created without a parent, so GetParentEDO has to find the slab through the
    // hole. The hole takes id + 1, so callers must leave a gap: 10 and 20 give holes 11 and 21.
    auto& dormer = Add<TMXTParamDormerEdo>(id, 11, nullptr, std::make_unique<TMXTPointShape>());
    auto& hole = Add<TPartEDO>(id + 1, 24, &slab, nullptr);
    hole.SetRefKind(erk::Attached);
    hole.SetCompositeParent(&dormer);
    return dormer;
  }

  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
  std::vector<std::unique_ptr<TMXTElementDrawObj>> Items;
};

TEST_F(Dormer, PlacedOnASlopeTakesItsAngleAndTheSlabTopUnderIt) {
  const double slope = std::tan(std::numbers::pi / 6);
  TPartEDO slab;
  slab.Create(nullptr, SlabShape(slope), std::make_shared<TMapPropValues>());
  auto values = std::make_shared<TMapPropValues>();
  // The test keeps its own pointer to these values, so what the build writes can be read from the
  // map as well as through the getters.
  values->Floats["SlabAngle"] = 0;
  values->Floats["BottomElev"] = 0;
  TMXTParamDormerEdo dormer;
  auto point = std::make_unique<TMXTPointShape>();
  point->SetInsertPoint3d({1000, 2000, 0});
  dormer.Create(nullptr, std::move(point), values);
  EXPECT_DOUBLE_EQ(dormer.GetSlabAngle(), std::numbers::pi / 4);  // none set yet

  // tan(pi / 6) is about 0.57735, so at y = 2000 the slab top is 3000 + 1154.70 = 4154.70.
  MXTParamDormer::BuildDormerOnSlab(dormer, slab, false, {1000, 2000});
  EXPECT_NEAR(values->Floats["SlabAngle"], std::numbers::pi / 6, 1e-12);
  EXPECT_NEAR(dormer.GetSlabAngle(), std::numbers::pi / 6, 1e-12);
  EXPECT_NEAR(values->Floats["BottomElev"], 3000 + 2000 * slope, 1e-9);
  EXPECT_NEAR(dormer.GetBottomElev(), 3000 + 2000 * slope, 1e-9);
  // Its frame runs up the roof: its (0, -1) turned to the slope's fall line (-y), so not
  // turned at all here; a slab rising to the east turns it a quarter clockwise, its y east.
  EXPECT_NEAR(dynamic_cast<TMXTPointShape*>(dormer.GetShape())->GetAngle(), 0, 1e-12);
  TPartEDO east;
  auto eastShape = SlabShape(slope);
  {
    // The same square, but its points start at (0, 10000), which makes edge 0 the left side, x =
    // 0. With the helper's edge index and slope unchanged, the slab now rises with x: at x = 1000
    // it is at about 3577.35.
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    geom::THVNPolygon2d polygon;
    for (const geom::THVNVector2d p :
         {geom::THVNVector2d{0, 10000}, {0, 0}, {10000, 0}, {10000, 10000}})
      polygon.AddLinePoint(p);
    outline->Add(polygon);
    eastShape->SetOutline(std::move(outline));
  }
  east.Create(nullptr, std::move(eastShape), std::make_shared<TMapPropValues>());
  MXTParamDormer::BuildDormerOnSlab(dormer, east, false, {1000, 2000});
  EXPECT_NEAR(dynamic_cast<TMXTPointShape*>(dormer.GetShape())->GetAngle(), -std::numbers::pi / 2,
              1e-12);
  EXPECT_NEAR(values->Floats["BottomElev"], 3000 + 1000 * slope, 1e-9);
  MXTParamDormer::BuildDormerOnSlab(dormer, slab, false, {1000, 2000});

  // A flat slab gives a quarter pi.
  TPartEDO flat;
  flat.Create(nullptr, SlabShape(0), std::make_shared<TMapPropValues>());
  MXTParamDormer::BuildDormerOnSlab(dormer, flat, false, {1000, 2000});
  // Read from the map and not through GetSlabAngle, which also answers pi / 4 for a stored 0 and
  // so could not show that the build wrote the value.
  EXPECT_NEAR(values->Floats["SlabAngle"], std::numbers::pi / 4, 1e-12);
}

TEST_F(Dormer, StandsOnlyOnASlopingSlabAndNeedsOne) {
  auto& sloping = Add<TPartEDO>(1, 19, nullptr, SlabShape(0.5));
  auto& flat = Add<TPartEDO>(2, 19, nullptr, SlabShape(0));
  auto& onSlope = DormerOn(sloping, 10);
  auto& onFlat = DormerOn(flat, 20);
  EXPECT_EQ(onSlope.GetParentEDO(), &sloping);
  EXPECT_EQ(onFlat.GetParentEDO(), &flat);
  // Both dormers report to this one list, so a count of 1 also shows that the accepted dormer
  // added nothing.
  TMXTCheckEDOErrList errors;
  // The slab hole's own checks pass here; the host decides.
  EXPECT_TRUE(onSlope.ValidateAndApply(false, false, &errors, {}));
  EXPECT_FALSE(onFlat.ValidateAndApply(false, false, &errors, {}));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.GetMessage(0), "老虎窗图元非法，不能布置在平板上");

  // Nothing under a free dormer: AfterDraw names it.
  auto& free = Add<TMXTParamDormerEdo>(30, 11, nullptr, std::make_unique<TMXTPointShape>());
  EXPECT_EQ(free.GetParentEDO(), nullptr);
  TMXTCheckEDOErrList none;
  EXPECT_FALSE(free.AfterDraw(&none));
  ASSERT_EQ(none.Count(), 1);
  EXPECT_EQ(none.GetMessage(0),
            base::Format("%s图元找不到父图元", {MXTElementDrawObj::GetElementDescription(free)}));
  EXPECT_TRUE(onSlope.AfterDraw(&none));
}

// The dormer answers its host types itself: a slab, whatever the reference dictionary lists
// for type 11; an element of type 11 of another class gets the dictionary's answer.
TEST_F(Dormer, AnswersTheSlabAsItsHostType) {
  auto dictionary = Engine()->CreateModel(false);
  auto db = dictionary->CreateDatabase("DB");
  auto types = db->CreateTable("ElementTypeDict")->Schema();
  Key(*types, "ID");
  Data(*types, "ElementTypeID", kInt);
  auto refs = db->CreateTable("ElementReferenceDict")->Schema();
  Key(*refs, "ID");
  Data(*refs, "ElementTypeID", kInt);
  Data(*refs, "ElementTypePID", kInt);
  Data(*refs, "RefType", kInt);
  dictionary->SetState(zeb::TZEBState::Ready);
  for (int type : {0, 11})
    AddRow(*dictionary->FindTable("DB", "ElementTypeDict"), {{"ElementTypeID", type}});
  auto table = dictionary->FindTable("DB", "ElementReferenceDict");
  // The row names type 0 as host of type 11, which differs from the dormer's own 19, so the
  // results show which source answered.
  AddRow(*table, {{"ElementTypeID", 11}, {"ElementTypePID", 0}, {"RefType", 1}});
  const TMXTEDOReferenceManager reference(table);

  TMXTParamDormerEdo dormer;
  dormer.SetElementTypeID(11);
  EXPECT_EQ(MXTEDOValidation::GetRelatedTypes(dormer, &reference), TMXTElementTypeSet{19});
  EXPECT_EQ(MXTEDOValidation::GetRelatedTypes(dormer, nullptr), TMXTElementTypeSet{19});
  TPartEDO other;
  other.SetElementTypeID(11);
  EXPECT_EQ(MXTEDOValidation::GetRelatedTypes(other, &reference), TMXTElementTypeSet{0});
  EXPECT_TRUE(MXTEDOValidation::GetRelatedTypes(other, nullptr).IsEmpty());
}

TEST_F(Dormer, RegisteredForTypeElevenBeforeTheFrame) {
  MXTParamElementDrawObj::RegisterParamElementClasses();
  // Registering again answers the class kept.
  const TMXTEDOClass* kept = MXTElementDrawObj::RegisterParamEDOClass(
      MXTElementDrawObj::EDOClassOf<TMXTParamElementDrawObj>("other"), 11);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Name, "TMXTParamDormerEdo");
}

}  // namespace
}  // namespace mxt::test
