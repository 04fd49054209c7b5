/*
 * Builds single finish elements in memory and compares their elevations, boxes, volumes, faults
 * and relations with figures worked out by hand. A test fills a bag of property values, wraps it
 * with an outline or insertion point in an element, optionally under a slab or column, and then
 * asks that element for its body or its answer. Lengths are in millimetres, while the elevation
 * texts and the floor rows are in metres, so "3" stands beside 3000. Volumes are compared in cubic
 * metres. Curved slabs need the elevation kinds registered first, and the floor rows live in one
 * model shared by the tests that ask for them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/solid_polyhedron.h"
#include "model/core/shape_kinds.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/ceiling_elements.h"
#include "model/elements/column_elements.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/slab_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// Leaves Floats empty. A caller whose element must answer with a numeric elevation fills them in
// afterwards, as the slab and column helpers below do.
std::shared_ptr<TTextValues> FinishValues(TTexts texts, TInts ints = {}) {
  auto values = std::make_shared<TTextValues>();
  values->Texts = std::move(texts);
  values->Integers = std::move(ints);
  return values;
}

// The type id is set before Create, so it is in place for whatever Create does. The parent is a
// plain pointer and stays owned by the test, which declares the host first so that it is destroyed
// after its finish.
template <class T>
std::unique_ptr<T> MakeFinish(int type, std::unique_ptr<TMXTShape> shape,
                              std::shared_ptr<TTextValues> values,
                              TMXTElementDrawObj* parent = nullptr) {
  auto edo = std::make_unique<T>();
  edo->SetElementTypeID(type);
  edo->Create(parent, std::move(shape), std::move(values));
  return edo;
}

// A slab 6000 x 4000 with its top at 3.0 m.
std::unique_ptr<TMXTSlabEDO> FinishSlab(int thickness = 120) {
  // The top is given twice, as a text in metres and as a number in millimetres, and the two must
  // agree. With the default thickness the underside lies at 3000 - 120 = 2880, the figure the
  // ceiling tests start from.
  auto values = FinishValues({{"TopElev", "3"}}, {{"Thickness", thickness}});
  values->Floats = {{"TopElev", 3000}};
  return MakeFinish<TMXTSlabEDO>(19, BoxShape(0, 0, 6000, 4000), values);
}

TEST(FloorFinish, LayerIsAtLeast50ThickAndUpturnsRiseAlongTheirEdge) {
  struct TCase {
    int Thickness, NeedWaterProof;
    double Upturn;  // on a 6000 edge
    bool Plain;     // strip 100 wide, else 40
    double Volume;  // m³
  };
  // The products are multiplied as int before the division by 1e9. 6000 * 4000 * 80 is 1.92e9 and
  // still fits in 32 bits, but a thickness of 90 would overflow, so a thicker case needs a double
  // factor.
  for (const auto& c : std::vector<TCase>{
           {20, 1, 300, true, 1.2 + 0.18},
           {0, 1, 300, false, 1.2 + 6000 * 40 * 300 / 1e9},
           {80, 1, 0, true, 6000 * 4000 * 80 / 1e9},
           {20, 1, 0.0005, true, 1.2},  // below the tolerance: no upturn
           {20, 0, 300, true, 1.2},     // waterproofing off clears the height
           {20, 2, 300, true, 1.2},
       }) {
    SCOPED_TRACE(std::to_string(c.Thickness) + "/" + std::to_string(c.NeedWaterProof) + "/" +
                 std::to_string(c.Upturn));
    auto values = FinishValues(
        {{"TopElev", "0"}}, {{"Thickness", c.Thickness}, {"NeedCalcWaterProof", c.NeedWaterProof}});
    auto finish = MakeFinish<TMXTFloorFinishEDO>(33, BoxShape(0, 0, 6000, 4000), values);
    const double t = std::max(c.Thickness, 50);
    EXPECT_DOUBLE_EQ(finish->GetThickness(), t);
    EXPECT_DOUBLE_EQ(finish->GetBottomElev(), finish->GetTopElev() - t);
    // The edge records are fetched after the rebuild, and the test insists on four of them, each
    // of the floor finish kind, before it writes a height.
    finish->RebuildFaceShape();
    auto* face = finish->GetFaceShape();
    ASSERT_EQ(face->GetEdgeInfoCount(), 4);
    auto outline = finish->GetOutline2d();
    for (int i = 0; i < 4; ++i) {
      auto* edge = dynamic_cast<IFloorFinishEdgeInfo*>(face->GetEdgeInfo(i));
      ASSERT_NE(edge, nullptr);
      // The box has two opposite edges of 6000, two places apart in the outline, so one of them is
      // among the first two. The limit on i keeps the upturn to that single edge; with both raised
      // the added volume would double.
      if (std::fabs(outline->GetEdge(i)->Length() - 6000) < 1e-6 && i < 2) edge->SetValue(c.Upturn);
    }
    auto body = finish->Build3DBody(c.Plain, 0);
    EXPECT_NEAR(VolumeM3(body), c.Volume, 1e-6);
    // With waterproofing at 0 or 2 the heights read zero once the body has been built, so the
    // stored edge data is cleared and not merely left out of the volume.
    if (c.NeedWaterProof != 1) {
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dynamic_cast<IFloorFinishEdgeInfo*>(face->GetEdgeInfo(i))->GetValue(), 0);
    }
  }
}

// Two points make a line without area. Such an outline has to end in zero volume, even though the
// thickness and elevation are valid.
TEST(FloorFinish, InvalidOutlineGivesEmptyBody) {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  geom::THVNPolygon2d line;
  line.AddLinePoint({0, 0});
  line.AddLinePoint({1000, 0});
  outline->Add(line);
  auto shape = std::make_unique<TMXTFaceShape>();
  shape->SetOutline(std::move(outline));
  auto finish = MakeFinish<TMXTFloorFinishEDO>(
      33, std::move(shape), FinishValues({{"TopElev", "0"}}, {{"Thickness", 20}}));
  EXPECT_EQ(VolumeM3(finish->Build3DBody(true, 0)), 0);
}

// A 500 x 500 column centred on (1000, 2000), from 0 to 3000. The finishes made by the next helper
// use the same section and insertion point, so their rings fit round it.
std::unique_ptr<TMXTColumnEDO> FinishColumn() {
  auto shape = std::make_unique<TMXTPointShape>(&Square500(), THVNVector2d(0, 0));
  shape->SetInsertPoint3d({1000, 2000, 0});
  auto values = FinishValues({{"TopElev", "3"}, {"BottomElev", "0"}});
  values->Floats = {{"TopElev", 3000}, {"BottomElev", 0}};
  return MakeFinish<TMXTColumnEDO>(2, std::move(shape), values);
}

// Top and bottom are texts in metres, and no numeric values are supplied. The defaults cover the
// full height of the column above; other heights place the finish partly or wholly off it.
std::unique_ptr<TMXTIsolatedColumnFinishEDO> ColumnFinish(TMXTElementDrawObj* column, int thickness,
                                                          const char* top = "3",
                                                          const char* bottom = "0") {
  auto shape = std::make_unique<TMXTPointShape>(&Square500(), THVNVector2d(0, 0));
  shape->SetInsertPoint3d({1000, 2000, 0});
  return MakeFinish<TMXTIsolatedColumnFinishEDO>(
      39, std::move(shape),
      FinishValues({{"TopElev", top}, {"BottomElev", bottom}}, {{"Thickness", thickness}}), column);
}

// A thickness of 0 counts as 50, so the outer side is 500 + 2 * 50 = 600; with 100 it is 700. The
// ring is the outer square less the column: (600² - 500²) * 3000 / 1e9 = 0.33 m³, and 0.72 m³ for
// the thicker one.
TEST(IsolatedColumnFinish, RingAroundTheColumnBetweenItsElevations) {
  auto column = FinishColumn();
  struct TCase {
    int Thickness;
    double Outer;  // side of the ring's outer square
  };
  for (const auto& c : std::vector<TCase>{{0, 600}, {100, 700}}) {
    SCOPED_TRACE(c.Thickness);
    auto finish = ColumnFinish(column.get(), c.Thickness);
    auto body = finish->Build3DBody(true, 0);
    EXPECT_NEAR(VolumeM3(body), (c.Outer * c.Outer - 500.0 * 500) * 3000 / 1e9, 1e-6);
    // Marked dirty so that GetBox works from the finish as it now stands and not from a box
    // computed earlier.
    finish->SetBoxDirty(true);
    const auto box = finish->GetBox();
    EXPECT_NEAR(box.MinX, 1000 - c.Outer / 2, 1e-6);
    EXPECT_NEAR(box.MaxZ, 3000, 1e-6);
  }
  // Without column and own section there is no ring and no body.
  auto bare = MakeFinish<TMXTIsolatedColumnFinishEDO>(
      39, std::make_unique<TMXTPointShape>(),
      FinishValues({{"TopElev", "3"}, {"BottomElev", "0"}}));
  EXPECT_EQ(bare->BuildRing(), nullptr);
  EXPECT_EQ(VolumeM3(bare->Build3DBody(true, 0)), 0);
}

// Both finishes hang on the same column, so height alone decides. A shared elevation is not an
// overlap: 1 to 2 m on top of 0 to 1 m stays unrelated, while 0.5 to 1.5 m shares half a metre.
TEST(IsolatedColumnFinish, FinishesOfAColumnRelateWhenTheirHeightsOverlap) {
  auto column = FinishColumn();
  struct TCase {
    const char *Top, *Bottom;
    bool Related;
  };
  // Against a finish from 0 to 1 m.
  for (const auto& c : std::vector<TCase>{{"1.5", "0.5", true},  // overlapping
                                          {"2", "1", false},     // stacked exactly above
                                          {"3", "2", false}}) {  // apart
    SCOPED_TRACE(c.Top);
    auto first = ColumnFinish(column.get(), 0, "1", "0");
    auto second = ColumnFinish(column.get(), 100, c.Top, c.Bottom);
    EXPECT_EQ(second->GetOwnRelation(*first), c.Related);
  }
  // The column ends at 3 m and this finish starts at 4 m, which must put 33 in the returned set.
  // That number is a validity code here, not the element type used for floor finishes.
  auto above = ColumnFinish(column.get(), 0, "5", "4");  // wholly above its column
  TMXTElementDrawObj* other = nullptr;
  EXPECT_TRUE(above->CheckOwnValidity(other).Contains(33));
  auto within = ColumnFinish(column.get(), 0, "3", "0");
  EXPECT_TRUE(within->CheckOwnValidity(other).IsEmpty());
}

// Sharing some height with the host is enough: -500 to 2000 passes although it starts below the
// column. A finish without height fails, and so does one whose bottom is exactly at the host's
// top.
TEST(IsolatedColumnFinish, ElevationsMustStayWithinTheColumn) {
  struct TCase {
    double HostTop, HostBottom, Top, Bottom;
    bool Within;
  };
  for (const auto& c : std::vector<TCase>{{3000, 0, 3000, 0, true},
                                          {3000, 0, 1000, 1000, false},  // no height
                                          {3000, 0, 5000, 3000, false},  // bottom at the top
                                          {3000, 0, 6000, 4000, false},  // wholly above
                                          {3000, 0, 2000, -500, true}}) {
    EXPECT_EQ(TMXTIsolatedColumnFinishEDO::WithinHost(c.HostTop, c.HostBottom, c.Top, c.Bottom),
              c.Within)
        << c.Top << "/" << c.Bottom;
  }
}

TEST(Ceiling, HangsTenMillimetresUnderItsSlab) {
  auto slab = FinishSlab();
  auto ceiling =
      MakeFinish<TMXTCeilingEDO>(34, BoxShape(0, 0, 6000, 4000), FinishValues({}), slab.get());
  EXPECT_DOUBLE_EQ(ceiling->GetTopElev(), 2880);
  // The bottom elevation lies 1000 below the top and is not the underside of the plate. The body
  // is only 10 thick and ends at 2870, as the box shows further down.
  EXPECT_DOUBLE_EQ(ceiling->GetBottomElev(), 1880);
  EXPECT_DOUBLE_EQ(ceiling->GetThickness(), 10);
  auto body = ceiling->Build3DBody(true, 0);
  EXPECT_NEAR(VolumeM3(body), 6000 * 4000 * 10 / 1e9, 1e-9);
  EXPECT_NEAR(body->Box().MaxZ, 2880, 1e-6);
  EXPECT_NEAR(body->Box().MinZ, 2870, 1e-6);

  // Without a host and a floor: 3000, and no body.
  auto loose = MakeFinish<TMXTCeilingEDO>(34, BoxShape(0, 0, 6000, 4000), FinishValues({}));
  EXPECT_DOUBLE_EQ(loose->GetTopElev(), 3000);
  EXPECT_DOUBLE_EQ(loose->GetBottomElev(), 2000);
  EXPECT_EQ(VolumeM3(loose->Build3DBody(true, 0)), 0);
}

// Sharing part of the slab's area is enough to pass, but a common edge at x = 6000 has no area and
// counts as outside. On a fault the out argument names the slab; otherwise it stays null.
TEST(Ceiling, OutsideOrOnlyTouchingItsSlabIsFault1) {
  struct TCase {
    std::array<double, 4> Box;
    bool Fault;
  };
  for (const auto& c : std::vector<TCase>{{{0, 0, 6000, 4000}, false},
                                          {{3000, 0, 9000, 4000}, false},  // in part
                                          {{6000, 0, 9000, 4000}, true},   // touching
                                          {{7000, 0, 9000, 4000}, true}}) {
    auto slab = FinishSlab();
    auto ceiling = MakeFinish<TMXTCeilingEDO>(34, BoxShape(c.Box[0], c.Box[1], c.Box[2], c.Box[3]),
                                              FinishValues({}), slab.get());
    TMXTElementDrawObj* other = nullptr;
    EXPECT_EQ(ceiling->CheckOwnValidity(other).Contains(1), c.Fault) << c.Box[0];
    EXPECT_EQ(other, c.Fault ? slab.get() : nullptr);
  }
}

// The ceiling is always described by radius here, even when the slab gives span and rise. The
// first slab has radius 5000 and thickness 120, so the ceiling gets 5000 - 120 = 4880. In the
// second the base elevation is already the centre and stays at 3000, and the radius of -5000
// becomes -5010.
TEST(Ceiling, FollowsCurvedHostsByRadius) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  struct TCase {
    bool ByRadius;
    double SpanOrRadius, Rise;
    double Radius, Centre;
  };
  // Span 6000, rise 1000: R = (3000² + 1000²) / 2000 = 5000, centre 3000 + 1000 - 5000.
  for (const auto& c :
       std::vector<TCase>{{false, 6000, 1000, 4880, -1000}, {true, -5000, 0, -5010, 3000}}) {
    SCOPED_TRACE(c.SpanOrRadius);
    auto slab = FinishSlab();
    slab->GetFaceShape()->SetElevKind(fek::Arch);
    // The kind has to be set before this cast: it is a cast to a reference, which throws when the
    // slab holds another kind of elevation data.
    auto& arch = dynamic_cast<TMXTArchElevInfo&>(slab->GetFaceShape()->GetFaceElevInfo());
    arch.SetByRadius(c.ByRadius);
    arch.SetSpanOrRadius(c.SpanOrRadius);
    arch.SetRise(c.Rise);
    arch.SetBaseElev(3000);
    auto ceiling =
        MakeFinish<TMXTCeilingEDO>(34, BoxShape(0, 0, 6000, 4000), FinishValues({}), slab.get());
    // The slab's curve is complete before the ceiling is made, and this call carries it over.
    // Changes made to the slab afterwards would need another call.
    ceiling->SyncElevFromHost();
    ASSERT_EQ(ceiling->GetFaceShape()->GetElevKind(), fek::Arch);
    auto& own = dynamic_cast<TMXTArchElevInfo&>(ceiling->GetFaceShape()->GetFaceElevInfo());
    EXPECT_TRUE(own.GetByRadius());
    EXPECT_NEAR(own.GetSpanOrRadius(), c.Radius, 1e-9);
    EXPECT_NEAR(own.GetBaseElev(), c.Centre, 1e-9);
  }
}

// Under a dome slab (span 6000, rise 1000 from 3000: crown at 4000, underside crown at 3880)
// both bodies of the ceiling hang under the slab, the calculation body as the display body.
TEST(Ceiling, UnderADomeBothBodiesHangUnderTheSlab) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  auto slab = FinishSlab();
  slab->GetFaceShape()->SetElevKind(fek::Sphere);
  auto& dome = dynamic_cast<TMXTSphereElevInfo&>(slab->GetFaceShape()->GetFaceElevInfo());
  dome.SetCenter({3000, 2000});
  dome.SetByRadius(false);
  dome.SetSpanOrRadius(6000);
  dome.SetRise(1000);
  dome.SetBaseElev(3000);
  auto ceiling =
      MakeFinish<TMXTCeilingEDO>(34, BoxShape(0, 0, 6000, 4000), FinishValues({}), slab.get());
  ceiling->SyncElevFromHost();
  ASSERT_EQ(ceiling->GetFaceShape()->GetElevKind(), fek::Sphere);
  // The first argument chooses the body: false gives the display body, true the calculation body.
  auto shown = ceiling->Build3DBody(false, 0);
  auto calculated = ceiling->Build3DBody(true, 0);
  // Two empty bodies would agree with each other in the comparisons below, so the test stops here
  // unless there is a real volume.
  ASSERT_GT(VolumeM3(shown), 0);
  EXPECT_LE(shown->Box().MaxZ, 3880 + 1e-6);
  EXPECT_NEAR(calculated->Box().MaxZ, shown->Box().MaxZ, 1e-6);
  EXPECT_NEAR(VolumeM3(calculated), VolumeM3(shown), 1e-9);
}

// A cone without radius or without height has no slope to follow. The ceiling then keeps its plane
// and must still produce a body.
TEST(Ceiling, FlatOrPointlessConeHostKeepsAPlane) {
  TFaceElevInfoFactroy::RegisterFaceElevInfos();
  for (const auto& [radius, height] :
       std::vector<std::pair<double, double>>{{0, 1000}, {3000, 0}}) {
    auto slab = FinishSlab();
    slab->GetFaceShape()->SetElevKind(fek::Cone);
    auto& cone = dynamic_cast<TMXTConeElevInfo&>(slab->GetFaceShape()->GetFaceElevInfo());
    cone.SetRadius(radius);
    cone.SetHeight(height);
    cone.SetBaseElev(3000);
    auto ceiling =
        MakeFinish<TMXTCeilingEDO>(34, BoxShape(0, 0, 6000, 4000), FinishValues({}), slab.get());
    ceiling->SyncElevFromHost();
    EXPECT_EQ(ceiling->GetFaceShape()->GetElevKind(), fek::Plane) << radius << "/" << height;
    auto body = ceiling->Build3DBody(true, 0);
    EXPECT_GT(VolumeM3(body), 0);
  }
}

// The model is created on the first call and kept for the rest of the run, so rows pile up across
// tests. Elevation and height are in metres, and each floor is 3.0 high.
std::shared_ptr<zeb::IZEBRecord> FinishFloorRow(double elevation) {
  static std::shared_ptr<zeb::IZEBModel> model;
  if (!model) {
    model = Engine()->CreateModel(false);
    AddFloorTable(*model->CreateDatabase("Business"));
    model->SetState(zeb::TZEBState::Ready);
  }
  auto floors = model->FindTable("Business", "Floor");
  // Counting the rows gives 1, 2, 3 and so on. The ids stay unique only as long as no row is
  // removed from the table.
  const int id = floors->Count() + 1;
  return AddRow(
      *floors,
      {{"FloorID", id}, {"StructuralElevation", elevation}, {"Height", 3.0}, {"StdFloorCount", 1}});
}

// The floor at 3.0 m gives 3000, plus 2800 above it makes the underside 5800, and the plate of 10
// brings the top to 5810.
TEST(HungCeiling, PlateAtItsHeightAboveTheFloor) {
  auto values = FinishValues({}, {{"AboveFloorHeight", 2800}});
  auto ceiling = std::make_unique<TOnFloor<TMXTHungCeilingEDO>>();
  ceiling->SetElementTypeID(35);
  // The floor row is attached before Create, which is why this element is put together by hand:
  // MakeFinish calls Create before a caller could reach Floor.
  ceiling->Floor = FinishFloorRow(3.0);
  ceiling->Create(nullptr, BoxShape(0, 0, 6000, 4000), values);
  EXPECT_DOUBLE_EQ(ceiling->GetCalcBottomElev(), 5800);
  EXPECT_DOUBLE_EQ(ceiling->GetCalcTopElev(), 5810);
  ceiling->SetBoxDirty(true);
  const auto box = ceiling->GetBox();
  EXPECT_DOUBLE_EQ(box.MinZ, 5800);
  EXPECT_DOUBLE_EQ(box.MaxZ, 5810);
  // A ceiling with a floor row answers from the floor's top.
  auto loose = std::make_unique<TOnFloor<TMXTCeilingEDO>>();
  loose->Floor = FinishFloorRow(0);
  loose->Create(nullptr, BoxShape(0, 0, 6000, 4000), FinishValues({}));
  EXPECT_DOUBLE_EQ(loose->GetTopElev(), 3000);
}

// Lets a test choose the floor an element claims to be on without any floor row. FloorID is
// independent of the row in Floor, so the two may carry different ids.
template <class T>
class TFloorOf : public TOnFloor<T> {
 public:
  std::int32_t GetFloorID() const override { return FloorID; }
  std::int32_t FloorID = 1;
};

// Sets the floor number and type before Create and gives no parent. A floor row, where elevations
// depend on one, is left to the caller.
template <class T>
std::unique_ptr<TFloorOf<T>> OnFloor(int type, int floor, std::unique_ptr<TMXTShape> shape,
                                     std::shared_ptr<TTextValues> values) {
  auto edo = std::make_unique<TFloorOf<T>>();
  edo->FloorID = floor;
  edo->SetElementTypeID(type);
  edo->Create(nullptr, std::move(shape), std::move(values));
  return edo;
}

// Rooms and room finishes of another floor are never related to a floor finish, a column
// finish or a ceiling; other elements are left to the common rule.
TEST(RoomFinishRelations, FinishesLeaveOutRoomsAndFinishesOfOtherFloors) {
  std::vector<std::unique_ptr<TMXTElementDrawObj>> finishes;
  finishes.push_back(OnFloor<TMXTFloorFinishEDO>(33, 1, BoxShape(0, 0, 10, 10), FinishValues({})));
  finishes.push_back(OnFloor<TMXTIsolatedColumnFinishEDO>(39, 1, std::make_unique<TMXTPointShape>(),
                                                          FinishValues({})));
  finishes.push_back(OnFloor<TMXTCeilingEDO>(34, 1, BoxShape(0, 0, 10, 10), FinishValues({})));
  for (const auto& finish : finishes)
    for (int type : {19, 25, 32, 33, 34, 35, 36, 37, 38, 39})
      for (int floor : {1, 2}) {
        // The other element is always a ceiling object, whatever type id it carries, so the answer
        // has to come from the type id and the floor and not from the C++ class.
        auto other = OnFloor<TMXTCeilingEDO>(type, floor, BoxShape(0, 0, 10, 10), FinishValues({}));
        // Slab (19), column (25) and hung ceiling (35) are not held back by floor. The remaining
        // types in the list are, but only on floor 2, since the finishes stand on floor 1.
        const bool roomSide = type != 19 && type != 25 && type != 35;
        EXPECT_EQ(finish->ExcludesRelatedEDO(*other), roomSide && floor == 2)
            << finish->GetElementTypeID() << " / " << type << " on " << floor;
      }
}

// A hung ceiling 2800 above a floor at 0 (top 2810) names the slabs of its floor above it
// that share area with it; asked through the element base, as the hosts of the model ask.
TEST(RoomFinishRelations, HungCeilingRelatesToTheSlabsAboveIt) {
  auto hung = OnFloor<TMXTHungCeilingEDO>(35, 1, BoxShape(0, 0, 6000, 4000),
                                          FinishValues({}, {{"AboveFloorHeight", 2800}}));
  // Here the row arrives after Create, so the heights must be taken from it when the ceiling is
  // asked: 0 + 2800 + 10 = 2810.
  hung->Floor = FinishFloorRow(0);
  const TMXTElementDrawObj* ceiling = hung.get();
  struct TCase {
    const char* Name;
    int Type, Floor;
    double Top;
    std::array<double, 4> Box;
    bool Related;
  };
  // Each failing case breaks one condition and keeps the others: a top strictly above 2810, the
  // same floor, shared area, and a slab type. The precast slab shares only a corner of 1000 x
  // 1000, which is enough.
  for (const auto& c : std::vector<TCase>{
           {"slab above", 19, 1, 3000, {0, 0, 6000, 4000}, true},
           {"precast slab above, in part", 20, 1, 3000, {5000, 3000, 9000, 9000}, true},
           {"top level with the ceiling", 19, 1, 2810, {0, 0, 6000, 4000}, false},
           {"another floor", 19, 2, 3000, {0, 0, 6000, 4000}, false},
           {"only touching", 19, 1, 3000, {6000, 0, 9000, 4000}, false},
           {"not a slab", 25, 1, 3000, {0, 0, 6000, 4000}, false},
       }) {
    // The text is no number, so the height under test can only come from Floats.
    auto values = FinishValues({{"TopElev", "x"}});
    values->Floats = {{"TopElev", c.Top}};
    auto other = OnFloor<TMXTCeilingEDO>(c.Type, c.Floor,
                                         BoxShape(c.Box[0], c.Box[1], c.Box[2], c.Box[3]), values);
    EXPECT_EQ(ceiling->IsRelatedEDO(*other), c.Related) << c.Name;
    // A ceiling under a slab has no relations of its own beyond its kind's.
    const TMXTElementDrawObj& plain = *other;
    EXPECT_FALSE(plain.IsRelatedEDO(*hung)) << c.Name;
  }
}

}  // namespace
}  // namespace mxt::test
