#include "model/elements/foundation_elements.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "base/variant.h"
#include "engine/model.h"
#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/box_tree_service.h"
#include "model/core/common_utils.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/column_elements.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/foundation_elev_refs.h"
#include "model/elements/foundation_param_solids.h"
#include "model/elements/wall_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;
// The element-row values that also keep a geometry and a private record, take texts, and
// count how often the private record is written back.
class TFdValues : public TRowPropValues {
 public:
  std::shared_ptr<zeb::IZEBRecord> Geo, Private;
  std::set<std::string, std::less<>> PrivateNames;
  int Saves = 0;

  std::shared_ptr<zeb::IZEBRecord> GetGeoRecord() const override { return Geo; }
  std::shared_ptr<zeb::IZEBRecord> GetPropDataRecord() const override { return Private; }
  std::shared_ptr<zeb::IZEBRecord> FindRecordOfField(std::string_view name) const override {
    return PrivateNames.count(name) ? Private : nullptr;
  }
  void SavePropData(zeb::IZEBRecord&) override { ++Saves; }
  void SetString(std::string_view name, std::string_view value) override {
    Texts[std::string(name)] = std::string(value);
  }
};

using TProps = TElementProps;

class Foundations : public TElementsInModel<TFdValues> {
 protected:
  Foundations() : TElementsInModel({1, 26, 52, 53, 54, 80, 82, 83, 84}) {}

  template <class T>
  T& Add(int type, TProps props, std::unique_ptr<TMXTShape> shape,
         TMXTElementDrawObj* parent = nullptr, int floor = 1) {
    const int id = NextId;
    std::shared_ptr<TFdValues> values;
    T& edo =
        Make<T>(type, std::move(props), std::move(shape), parent, parent != nullptr, floor, values);
    Values[id] = values;
    return edo;
  }
  std::unique_ptr<TMXTLineShape> Line(THVNVector2d a, THVNVector2d b,
                                      const geom::THVNMultiPolygon2d* section = nullptr) {
    auto shape = std::make_unique<TMXTLineShape>(section);
    shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    return shape;
  }
  std::unique_ptr<TMXTPointShape> Point(const geom::THVNMultiPolygon2d* section, THVNVector2d at) {
    auto shape = std::make_unique<TMXTPointShape>(section, THVNVector2d(0, 0));
    shape->SetInsertPoint3d({at.X, at.Y, 0});
    return shape;
  }
  // A strip along x from the origin with its units (width, height, offset, bottom offset).
  TMXTStripFDEDO& Strip(double length, const char* start, const char* end,
                        std::vector<std::array<int, 4>> units, int width = 1000,
                        std::optional<double> axisOffset = std::nullopt) {
    TProps props{{{"StartPtBottomElev", start}, {"EndPtBottomElev", end}},
                 {{"Width", width}, {"Height", 500}}};
    if (axisOffset) props.Floats["AxisOffset"] = *axisOffset;
    auto& strip = Add<TMXTStripFDEDO>(kStripFDType, props, Line({0, 0}, {length, 0}));
    for (const auto& u : units) {
      auto section = Keep(RectOutline(0, 0, u[0], u[1]));
      Add<TMXTStripFDUnitEDO>(kStripFDUnitType,
                              {{}, {{"BottomElev", u[3]}}, {{"Offset", double(u[2])}}},
                              Line({0, 0}, {length, 0}, section), &strip);
    }
    return strip;
  }
  // An isolated foundation (or pile cap) of square units centred on a point.
  template <class T = TMXTIsolatedFDEDO, class TUnit = TMXTIsolatedFDUnitEDO>
  T& Stack(THVNVector2d at, std::vector<int> sizes, const char* bottom = "-1.5", int floor = 1) {
    auto own = Keep(RectOutline(-500, -500, 500, 500));
    auto& parent =
        Add<T>(std::is_same_v<T, TMXTPileCapEDO> ? kPileCapType : kIsolatedFDType,
               {{{"BottomElev", bottom}}, {{"Height", 600}}}, Point(own, at), nullptr, floor);
    int offset = 0;
    for (int size : sizes) {
      auto section = Keep(RectOutline(-size / 2.0, -size / 2.0, size / 2.0, size / 2.0));
      Add<TUnit>(std::is_same_v<TUnit, TMXTPileCapUnitEDO> ? kPileCapUnitType : kIsolatedFDUnitType,
                 {{}, {{"BottomElev", offset}, {"Height", 300}}}, Point(section, at), &parent,
                 floor);
      offset += 300;
    }
    return parent;
  }
  void Index() {
    for (auto& item : Items) BoxTree.Insert(item->GetBox(), item->GetEDOID());
  }
  std::string Text(TMXTElementDrawObj& edo, const char* name) {
    return dynamic_cast<TFdValues&>(*edo.GetPropValues()).Texts[name];
  }

  std::map<int, std::shared_ptr<TFdValues>> Values;
};

TEST_F(Foundations, StripUnitsSweepTheirSectionsAlongTheAxis) {
  auto& strip = Strip(6000, "-1.5", "-1.5", {{1000, 500, 0, 0}});
  auto* unit = dynamic_cast<TMXTStripFDUnitEDO*>(strip.GetSubEDO(0));
  ASSERT_NE(unit, nullptr);
  auto body = unit->Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() / kM3, 3.0, 1e-9);
  EXPECT_NEAR(body->Box().MinZ, -1500, 1e-6);
  EXPECT_NEAR(body->Box().MaxZ, -1000, 1e-6);
  // AxisOffset empty: half the width to the left of the axis.
  EXPECT_NEAR(body->Box().MaxY - body->Box().MinY, 1000, 1e-6);
  EXPECT_NEAR(std::fabs(body->Box().MinY), 500, 1e-6);
  // The strip's own body is its units'.
  EXPECT_EQ(strip.Build3DBody(false, 0), nullptr);
  // A unit without its strip has nothing to sweep along and answers the base box.
  auto& orphan = Add<TMXTStripFDUnitEDO>(kStripFDUnitType, {{}, {{"BottomElev", 0}}, {}},
                                         Line({0, 0}, {10, 0}, Keep(RectOutline(0, 0, 10, 10))));
  EXPECT_TRUE(orphan.Build3DBody(false, 0)->IsEmpty());
}

TEST_F(Foundations, TrenchUnitsHangFromTheTrenchBottom) {
  auto& trench =
      Add<TMXTTrenchEDO>(kTrenchType, {{{"BottomElev", "-2"}}, {{"Width", 1200}, {"Height", 800}}},
                         Line({0, 0}, {5000, 0}));
  auto& low =
      Add<TMXTTrenchUnitEDO>(kTrenchUnitType, {{}, {{"BottomElev", 0}}, {{"Offset", 0}}},
                             Line({0, 0}, {5000, 0}, Keep(RectOutline(0, 0, 1200, 300))), &trench);
  auto& high =
      Add<TMXTTrenchUnitEDO>(kTrenchUnitType, {{}, {{"BottomElev", 300}}, {{"Offset", 100}}},
                             Line({0, 0}, {5000, 0}, Keep(RectOutline(0, 0, 800, 500))), &trench);
  auto read = [](TMXTElementDrawObj& edo, const char* name) {
    return edo.GetPropValues()->GetFloat(name);
  };
  EXPECT_EQ(read(trench, "EndPtTopElev"), -1200);
  EXPECT_EQ(read(high, "BottomElev"), -1700);
  EXPECT_EQ(read(high, "EndPtTopElev"), -1200);
  // m = min(0 - 600, 100 - 400) = -600 against the trench's axis offset 600.
  EXPECT_EQ(read(low, "AxisOffset"), 600);
  EXPECT_EQ(read(high, "AxisOffset"), 600 + 400 - 100 - 600);
  auto body = high.Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() / kM3, 5 * 0.8 * 0.5, 1e-9);
  EXPECT_NEAR(body->Box().MinZ, -1700, 1e-6);
  // Its centre 100 right of the lower unit's (right of +x is -y): y from -500 to 300.
  EXPECT_NEAR(body->Box().MinY, -500, 1e-6);
  EXPECT_NEAR(body->Box().MaxY, 300, 1e-6);
  // The box: the trench's own box, moved up by the unit's offset.
  high.SetBoxDirty(true);
  EXPECT_NEAR(high.GetBox().MinZ, -1700, 1e-6);
  EXPECT_NEAR(high.GetBox().MaxZ, -900, 1e-6);
  // Parallel trenches over the same ground are related; crossing ones are not (through the
  // shared relation, which asks the class).
  auto& twin =
      Add<TMXTTrenchEDO>(kTrenchType, {{{"BottomElev", "-2"}}, {{"Width", 1200}, {"Height", 800}}},
                         Line({0, 0}, {5000, 0}));
  Add<TMXTTrenchUnitEDO>(kTrenchUnitType, {{}, {{"BottomElev", 0}}, {{"Offset", 0}}},
                         Line({0, 0}, {5000, 0}, Keep(RectOutline(0, 0, 1200, 300))), &twin);
  auto& across =
      Add<TMXTTrenchEDO>(kTrenchType, {{{"BottomElev", "-2"}}, {{"Width", 1200}, {"Height", 800}}},
                         Line({2500, -2000}, {2500, 2000}));
  Add<TMXTTrenchUnitEDO>(kTrenchUnitType, {{}, {{"BottomElev", 0}}, {{"Offset", 0}}},
                         Line({2500, -2000}, {2500, 2000}, Keep(RectOutline(0, 0, 1200, 300))),
                         &across);
  EXPECT_TRUE(MXTEDOValidation::GetRelation(trench, twin));
  EXPECT_FALSE(MXTEDOValidation::GetRelation(trench, across));
}

TEST_F(Foundations, ElevationsAndOffsetsAsTheElementsReportThem) {
  // Units 300 above a foundation at -1.5 m, 400 thick.
  auto own = Keep(RectOutline(-500, -500, 500, 500));
  auto& isolated = Add<TMXTIsolatedFDEDO>(
      kIsolatedFDType, {{{"BottomElev", "-1.5"}}, {{"Height", 700}}}, Point(own, {0, 0}));
  auto& unit =
      Add<TMXTIsolatedFDUnitEDO>(kIsolatedFDUnitType, {{}, {{"BottomElev", 300}, {"Height", 400}}},
                                 Point(own, {0, 0}), &isolated);
  auto& pile = Add<TMXTPileEDO>(kPileType, {{{"TopElev", "-1.5"}}, {{"Height", 12000}}},
                                Point(own, {5000, 0}));
  // A strip falling 300 over 4000.
  auto& sloped = Strip(4000, "0", "-0.3", {{1000, 500, 0, 0}, {600, 300, 0, 500}});
  // Units 1000 and 600 wide at offsets 0 and 200 on a strip with AxisOffset A = 300.
  auto& pair = Strip(6000, "0", "0", {{1000, 500, 0, 0}, {600, 300, 200, 500}}, 1000, 300.0);
  auto read = [](TMXTElementDrawObj& edo, const char* name) {
    return edo.GetPropValues()->GetFloat(name);
  };
  struct TCase {
    const char* What;
    double Actual, Expected, Tol;
  };
  const std::vector<TCase> cases = {
      {"unit bottom", read(unit, "BottomElev"), -1200, 1e-9},
      {"unit top", read(unit, "TopElev"), -800, 1e-9},
      {"unit thickness", read(unit, "Thickness"), 400, 1e-9},
      {"foundation top", read(isolated, "TopElev"), -800, 1e-9},
      {"pile bottom", read(pile, "BottomElev"), -13500, 1e-9},
      {"sloped h'", read(sloped, "StartPtTopElev") - read(sloped, "StartPtBottomElev"), 501.40,
       0.005},
      {"sloped end h'", read(sloped, "EndPtTopElev") - read(sloped, "EndPtBottomElev"), 501.40,
       0.005},
      {"slope factor", sloped.GetSlopeFactor(), 1.0028, 0.00005},
      // A unit's offset above the strip grows with the slope too: 500 f.
      {"sloped upper unit bottom", read(*sloped.GetSubEDO(1), "EndPtBottomElev"),
       -300 + 500 * sloped.GetSlopeFactor(), 1e-9},
      {"sloped upper unit top", read(*sloped.GetSubEDO(1), "StartPtTopElev"),
       (500 + 300) * sloped.GetSlopeFactor(), 1e-9},
      {"first unit axis offset", read(*pair.GetSubEDO(0), "AxisOffset"), 300, 1e-9},
      {"second unit axis offset", read(*pair.GetSubEDO(1), "AxisOffset"), 300 - 400, 1e-9},
      {"second unit bottom", read(*pair.GetSubEDO(1), "StartPtBottomElev"), 500, 1e-9},
      {"below all units", pair.GetWidthAtElev(-1), -1, 0},
      {"in the lower unit", pair.GetWidthAtElev(200), 1000, 0},
      {"in the upper unit", pair.GetWidthAtElev(700), 600, 0},
      {"above all units", pair.GetWidthAtElev(5000), 600, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.Actual, c.Expected, c.Tol) << c.What;
  // A unit's box: the strip's box, from its offset above the lower bottom up to the section
  // height above the higher one.
  auto* upper = pair.GetSubEDO(1);
  upper->SetBoxDirty(true);
  EXPECT_NEAR(upper->GetBox().MinZ, 500, 1e-9);
  EXPECT_NEAR(upper->GetBox().MaxZ, 500 + 500, 1e-9);  // no SectionHeight: the top raised by 500
  // A level strip keeps the factor 1 and tops H above its bottoms.
  EXPECT_EQ(pair.GetSlopeFactor(), 1.0);
  EXPECT_EQ(read(pair, "EndPtTopElev"), 500);
  // An arc axis gets h' from its length but the factor 1.
  double h = 0, f = 0;
  TMXTStripFDEDO::SlopeOf(0, -300, 500, 4000, false, h, f);
  EXPECT_NEAR(h, 501.40, 0.005);
  EXPECT_EQ(f, 1.0);
  TMXTStripFDEDO::SlopeOf(0, -300, 500, 0, true, h, f);  // no length: no division
  EXPECT_EQ(h, 500);
  EXPECT_EQ(f, 1.0);
  // The sloped unit's body lies between the strip's bottoms and its tops.
  auto body = sloped.GetSubEDO(0)
                  ? dynamic_cast<TMXTCustomModelEdo*>(sloped.GetSubEDO(0))->Build3DBody(false, 0)
                  : nullptr;
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->IsEmpty());
  // The section stays upright as it is swept: a sheared prism of the section's area.
  EXPECT_NEAR(body->GetVolume() / kM3, 2.0, 1e-6);
}

TEST_F(Foundations, BoxesAndCoincidence) {
  auto& isolated = Stack({0, 0}, {2000, 1000});
  auto& cap = Stack<TMXTPileCapEDO, TMXTPileCapUnitEDO>({10000, 0}, {2000, 1000});
  isolated.SetBoxDirty(true);
  cap.SetBoxDirty(true);
  const TMXTBox3d box = isolated.GetBox();
  EXPECT_NEAR(box.MinX, -1000 - 150, 1e-6);
  EXPECT_NEAR(box.MaxY, 1000 + 150, 1e-6);
  EXPECT_NEAR(box.MinZ, -1500, 1e-6);
  EXPECT_NEAR(box.MaxZ, -900, 1e-6);
  EXPECT_NEAR(cap.GetBox().MinX, 9000, 1e-6);
  EXPECT_NEAR(cap.GetBox().MaxX, 11000, 1e-6);
  // The units stack from the foundation's bottom.
  auto* top = dynamic_cast<TMXTCustomModelEdo*>(isolated.GetSubEDO(1));
  ASSERT_NE(top, nullptr);
  auto body = top->Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() / kM3, 0.3, 1e-9);
  EXPECT_NEAR(body->Box().MinZ, -1200, 1e-6);

  auto& same = Stack({0, 0}, {2000, 1000});
  auto& shifted = Stack({500, 0}, {2000, 1000});
  EXPECT_TRUE(MXTEDOValidation::GetRelation(isolated, same));
  EXPECT_FALSE(MXTEDOValidation::GetRelation(isolated, shifted));
  auto& strip = Strip(6000, "0", "0", {{1000, 500, 0, 0}});
  auto& twin = Strip(6000, "0", "0", {{1000, 500, 0, 0}});
  auto& shorter = Strip(5000, "0", "0", {{1000, 500, 0, 0}});
  EXPECT_TRUE(MXTEDOValidation::GetRelation(strip, twin));
  EXPECT_FALSE(MXTEDOValidation::GetRelation(strip, shorter));
}

TEST_F(Foundations, ParamUnitsTakeTheirSolidsFromTheSection) {
  // A _GEO row whose section is parametric: the unit's body and box are the builder's solid.
  Model->SetState(zeb::TZEBState::Design);
  auto schema = Model->Database(0)->CreateTable("IsolatedFDUnit_GEO")->Schema();
  Key(*schema, "ID");
  Data(*schema, "SectionTypeID", kInt);
  Data(*schema, "SectionInfo", kBlob);
  Model->SetState(zeb::TZEBState::Ready);
  auto geo =
      AddRow(*Model->FindTable("Business", "IsolatedFDUnit_GEO"),
             {{"ID", 1},
              {"SectionTypeID", 3},
              {"SectionInfo",
               MXTCommonUtils::TextToBlobDefault("+1+2000;2000;1000;1000;300;400+1000,1000")}});
  auto own = Keep(RectOutline(-1000, -1000, 1000, 1000));
  auto& isolated = Add<TMXTIsolatedFDEDO>(
      kIsolatedFDType, {{{"BottomElev", "-1.5"}}, {{"Height", 700}}}, Point(own, {5000, 5000}));
  auto point = Point(own, {5000, 5000});
  point->SetBasePoint({1000, 1000});
  auto& unit = Add<TMXTIsolatedFDUnitEDO>(
      kIsolatedFDUnitType, {{}, {{"BottomElev", 0}, {"Height", 700}, {"SectionTypeID", 3}}, {}},
      std::move(point), &isolated);
  Values.rbegin()->second->Geo = geo;
  auto body = unit.Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() / kM3, 1.2 + 0.4 / 3 * 7, 1e-6);
  unit.SetBoxDirty(true);
  const TMXTBox3d box = unit.GetBox();
  EXPECT_NEAR(box.MinX, 4000, 1e-6);
  EXPECT_NEAR(box.MaxX, 6000, 1e-6);
  EXPECT_NEAR(box.MinZ, -1500, 1e-6);
  EXPECT_NEAR(box.MaxZ, -800, 1e-6);
  // SectionTypeID other than 3: the outline extruded over the unit's height.
  geo->SetAsInteger("SectionTypeID", 1);
  Values.rbegin()->second->Integers["SectionTypeID"] = 1;
  body = unit.Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume() / kM3, 2 * 2 * 0.7, 1e-6);
}

TEST_F(Foundations, BrickMouldsRingTheUnits) {
  auto own = Keep(RectOutline(-500, -500, 500, 500));
  auto& isolated = Add<TMXTIsolatedFDEDO>(
      kIsolatedFDType, {{{"BottomElev", "0"}}, {{"Height", 300}}}, Point(own, {0, 0}));
  for (int thickness : {0, 120}) {
    SCOPED_TRACE(thickness);
    auto& unit = Add<TMXTIsolatedFDUnitEDO>(
        kIsolatedFDUnitType,
        {{}, {{"BottomElev", 0}, {"Height", 300}, {"BrickMoldThickness", thickness}}},
        Point(own, {0, 0}), &isolated);
    auto moulds = unit.BuildBrickMoldBodies(false);
    // Without a shown thickness (no schema says so) the unit reports none.
    EXPECT_EQ(unit.GetBrickMoldThickness(), 0);
    if (thickness == 0) {
      EXPECT_TRUE(moulds.empty());
      continue;
    }
    ASSERT_EQ(moulds.size(), 1u);
    // A mitred ring: (1240² - 1000²) x 300.
    EXPECT_NEAR(moulds[0]->GetVolume() / kM3, (1240.0 * 1240 - 1000.0 * 1000) * 300 / kM3, 1e-6);
  }
  // A level strip unit with a rectangular section: the ring round its plan.
  auto& strip = Strip(6000, "0", "0", {});
  auto& unit =
      Add<TMXTStripFDUnitEDO>(kStripFDUnitType,
                              {{},
                               {{"BottomElev", 0},
                                {"BrickMoldThickness", 120},
                                {"SectionTypeID", 0},
                                {"SectionHeight", 500}},
                               {}},
                              Line({0, 0}, {6000, 0}, Keep(RectOutline(0, 0, 1000, 500))), &strip);
  EXPECT_FALSE(unit.HasBrickMold());
  auto moulds = unit.BuildBrickMoldBodies(false);
  ASSERT_EQ(moulds.size(), 1u);
  EXPECT_NEAR(moulds[0]->GetVolume() / kM3, (6240.0 * 1240 - 6000.0 * 1000) * 500 / kM3, 1e-6);
  EXPECT_TRUE(unit.HasBrickMold());
}

TEST_F(Foundations, PileCapUnitsWithParamSections) {
  Model->SetState(zeb::TZEBState::Design);
  auto schema = Model->Database(0)->CreateTable("PileCapUnit_GEO")->Schema();
  Key(*schema, "ID");
  Data(*schema, "SectionTypeID", kInt);
  Data(*schema, "SectionInfo", kBlob);
  Model->SetState(zeb::TZEBState::Ready);
  auto own = Keep(RectOutline(-500, -500, 500, 500));
  auto& cap = Add<TMXTPileCapEDO>(kPileCapType, {{{"BottomElev", "0"}}, {{"Height", 300}}},
                                  Point(own, {0, 0}));
  // The brick mould of a type-57 section rings its solid's plan (1500²); a type-60 section
  // rings the unit's own outline (1000²).
  struct TCase {
    const char* Info;
    double Side;
  };
  int id = 1;
  for (const auto& c :
       std::vector<TCase>{{"+57+1500;500;500;0;300+750,750", 1500}, {"+60+1500;300+0,0", 1000}}) {
    SCOPED_TRACE(c.Info);
    auto geo = AddRow(*Model->FindTable("Business", "PileCapUnit_GEO"),
                      {{"ID", id++},
                       {"SectionTypeID", 3},
                       {"SectionInfo", MXTCommonUtils::TextToBlobDefault(c.Info)}});
    auto& unit = Add<TMXTPileCapUnitEDO>(
        kPileCapUnitType,
        {{},
         {{"BottomElev", 0}, {"Height", 300}, {"SectionTypeID", 3}, {"BrickMoldThickness", 120}}},
        Point(own, {0, 0}), &cap);
    Values.rbegin()->second->Geo = geo;
    auto moulds = unit.BuildBrickMoldBodies(false);
    ASSERT_EQ(moulds.size(), 1u);
    const double outer = c.Side + 240;
    EXPECT_NEAR(moulds[0]->GetVolume() / kM3, (outer * outer - c.Side * c.Side) * 300 / kM3, 1e-6);
  }
  // A mirrored type-56 unit (no slab under it: the transition alone) starts its sides at
  // vertex 4 of its placed outline and vertex 2 of its top: the kit's mirror renumbers a
  // polygon (vertex k becomes n - 1 - k), so that is outline vertex 1 and top vertex 1
  // mirrored, and the solid is the mirror image of the unmirrored one.
  auto shape = Point(own, {0, 0});
  auto* point = shape.get();
  auto& unit56 = Add<TMXTPileCapUnitEDO>(
      kPileCapUnitType, {{}, {{"BottomElev", 0}, {"Height", 800}}}, std::move(shape), &cap);
  auto build = [&](bool mirror) {
    point->SetMirrored(mirror);
    TMXTPileCapParamPolyhedron3dBuilder builder(&unit56);
    builder.SetSectionInfo(
        "500,0,0,0;1500,0,0,0;2000,1000,0,0;1500,2000,0,0;500,2000,0,0;0,1000,0,0+56+"
        "0;0;600;800;500;0+1000,1000");
    return builder.BuildSolid();
  };
  // The outline's edges 0-1 and 3-4 run along the top's, so that the four-cornered sides are
  // flat.
  auto plain = build(false);
  auto mirrored = build(true);
  ASSERT_TRUE(plain && mirrored);
  ASSERT_EQ(mirrored->FaceCount(), 10);  // eight sides, the top, the bottom
  const auto& first = mirrored->Vertex(mirrored->Face(0).Loops.at(0).at(0));
  EXPECT_NEAR(first.X, -1500, 1e-6);
  EXPECT_NEAR(first.Y, 0, 1e-6);
  EXPECT_NEAR(first.Z, 0, 1e-6);
  const auto& corner = mirrored->Vertex(mirrored->Face(0).Loops.at(0).at(3));
  EXPECT_NEAR(corner.X, -1400, 1e-6);
  EXPECT_NEAR(corner.Y, 700, 1e-6);
  EXPECT_NEAR(corner.Z, 500, 1e-6);
  EXPECT_NEAR(mirrored->GetVolume(), plain->GetVolume(), plain->GetVolume() * 1e-9);
  EXPECT_NEAR(mirrored->Box().MinX, -plain->Box().MaxX, 1e-6);
  EXPECT_NEAR(mirrored->Box().MaxZ, 500, 1e-6);
}

TEST_F(Foundations, WidthAndAxisOffsetEditsAreChecked) {
  static std::shared_ptr<zeb::IZEBModel> editModel;
  if (!editModel) {
    editModel = Engine()->CreateModel(false);
    auto table = editModel->CreateDatabase("Business")->CreateTable("Props")->Schema();
    Key(*table, "ID");
    Data(*table, "Width", kShort);
    Data(*table, "AxisOffset", kShort);
    editModel->SetState(zeb::TZEBState::Ready);
    AddRow(*editModel->FindTable("Business", "Props"), {{"ID", 1}});
  }
  auto row = editModel->FindTable("Business", "Props")->Item(0);
  struct TCase {
    std::optional<double> AxisOffset;
    const char* Field;
    const char* Text;
    const char* Message;  // nil: accepted
  };
  const std::vector<TCase> cases = {
      {400, "Width", "300", "输入数据非法,厚度不能小于图元轴线距左边线距离。"},
      {400, "Width", "400", nullptr},
      {400, "Width", "4o0", "输入数据非法,厚度不能小于图元轴线距左边线距离。"},
      {std::nullopt, "Width", "300", nullptr},
      {400, "AxisOffset", "1001", "输入数据非法,轴线距左边线距离不能大于图元的厚度。"},
      {400, "AxisOffset", "1000", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + "=" + c.Text);
    auto& strip = Strip(6000, "0", "0", {}, 1000, c.AxisOffset);
    std::string message;
    EXPECT_EQ(
        strip.CheckPropValue(*row->Field(c.Field), base::Variant(std::string(c.Text)), message),
        c.Message == nullptr);
    EXPECT_EQ(message, c.Message ? c.Message : "");
  }
}

TEST_F(Foundations, WallsAndColumnsStandingOnAFoundationTakeItsBottom) {
  // The dictionary naming the types whose bottom follows a foundation, empty for now.
  Model->SetState(zeb::TZEBState::Design);
  auto schema = Model->Database(0)->CreateTable("RefElevTypeDict")->Schema();
  Key(*schema, "ID");
  Data(*schema, "ElementTypeSet", kShort);
  Model->SetState(zeb::TZEBState::Ready);
  auto column400 = Keep(RectOutline(-200, -200, 200, 200));
  auto column = [&](THVNVector2d at, const char* bottom, int floor = 1) -> TMXTColumnEDO& {
    return Add<TMXTColumnEDO>(25, {{{"BottomElev", bottom}, {"TopElev", "3"}}, {}, {}},
                              Point(column400, at), nullptr, floor);
  };
  auto& standing = column({0, 0}, "层底标高");
  auto& blank = column({300, 300}, "层底标高 ");  // another text
  auto& number = column({-300, 300}, "-0.5");
  auto& upstairs = column({0, 0}, "层底标高", 2);
  auto& beside = column({5000, 0}, "层底标高");
  auto& wall = Add<TMXTWallEDO>(0,
                                {{{"StartPtBottomElev", "层底标高"},
                                  {"EndPtBottomElev", "-0.5"},
                                  {"StartPtTopElev", "3"},
                                  {"EndPtTopElev", "3"}},
                                 {{"Thickness", 240}},
                                 {}},
                                Line({-3000, 0}, {3000, 0}));
  auto& wallValues = *Values.rbegin()->second;
  wallValues.Private = wallValues.EDO;  // the bottoms kept with the element
  wallValues.PrivateNames = {"StartPtBottomElev", "EndPtBottomElev"};
  auto& foundation = Stack({0, 0}, {2000});
  Index();

  // Not while the model loads, nor in a read-only model.
  for (int mode : {0, 1}) {
    if (mode == 0) Model->SetState(zeb::TZEBState::Load);
    if (mode == 1) Model->SetReadOnly(true);
    foundation.UpdateRelatedElevRefs(1);
    EXPECT_EQ(Text(standing, "BottomElev"), "层底标高");
    EXPECT_EQ(Text(wall, "StartPtBottomElev"), "层底标高");
    Model->SetState(zeb::TZEBState::Ready);
    Model->SetReadOnly(false);
  }

  foundation.UpdateRelatedElevRefs(1);
  EXPECT_EQ(Text(standing, "BottomElev"), "基础底标高");
  EXPECT_EQ(Text(blank, "BottomElev"), "层底标高 ");
  EXPECT_EQ(Text(number, "BottomElev"), "-0.5");
  EXPECT_EQ(Text(upstairs, "BottomElev"), "层底标高");
  EXPECT_EQ(Text(beside, "BottomElev"), "层底标高");
  EXPECT_EQ(Text(wall, "StartPtBottomElev"), "基础底标高");
  EXPECT_EQ(Text(wall, "EndPtBottomElev"), "-0.5");
  EXPECT_EQ(wallValues.Saves, 1);
  // Nothing left to change: no second write.
  foundation.UpdateRelatedElevRefs(1);
  EXPECT_EQ(wallValues.Saves, 1);

  // The other way round: a column placed on the foundation, when the model names the
  // foundation types whose bottom its elements follow.
  auto& placed = column({200, -200}, "层底标高");
  BoxTree.Insert(placed.GetBox(), placed.GetEDOID());
  placed.UpdateRelatedElevRefs(1);
  EXPECT_EQ(Text(placed, "BottomElev"), "层底标高");  // no RefElevTypeDict row
  AddRow(*Model->FindTable("Business", "RefElevTypeDict"),
         {{"ID", 6}, {"ElementTypeSet", "51,x,52,999"}});
  EXPECT_EQ(MXTFoundationElevRefs::FoundationTypes(placed), (TMXTElementTypeSet{51, 52}));
  placed.UpdateRelatedElevRefs(2);  // another floor
  EXPECT_EQ(Text(placed, "BottomElev"), "层底标高");
  placed.UpdateRelatedElevRefs(1);
  EXPECT_EQ(Text(placed, "BottomElev"), "基础底标高");
  beside.UpdateRelatedElevRefs(1);  // stands beside it
  EXPECT_EQ(Text(beside, "BottomElev"), "层底标高");
}

}  // namespace
}  // namespace mxt::test
