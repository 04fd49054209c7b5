// Plates of a plan (floor area, courtyard, site levelling, apron, canopy, stair well), foot
// steps and eaves: elevations, boxes and bodies against hand-computed figures.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/solid_polyhedron.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements/insulating_layer_elements.h"
#include "model/elements/plate_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_calculator.h"
#include "model/geometry/line_shape.h"

namespace mxt::test {
namespace {

// Whatever is left out stays unset rather than zero, so PlateValues({}) makes a plate that has to
// work out its elevations from its type and its floor. Texts hold metres, such as "3.2", while the
// numbers asked of a plate come back in millimetres.
std::shared_ptr<TRowPropValues> PlateValues(TTexts texts, TInts ints = {}, TFloats floats = {}) {
  auto values = std::make_shared<TRowPropValues>();
  values->Texts = std::move(texts);
  values->Integers = std::move(ints);
  values->Floats = std::move(floats);
  return values;
}

// Floors of a project whose ground lies at -0.45 m: the first floor at 0, floor 2 at 3.0.
class TProject {
 public:
  // Without a ground elevation both the GroundElev column and the ProjInfo row are left out, so a
  // lookup finds an empty table that lacks the field, not a stored zero.
  TProject(bool withGround = true) {
    FModel = Engine()->CreateModel(false);
    auto db = FModel->CreateDatabase("Business");
    Data(*AddFloorTable(*db), "FirstFloorFlag", kBool);
    auto info = db->CreateTable("ProjInfo")->Schema();
    Key(*info, "ID");
    if (withGround) Data(*info, "GroundElev", kFloat);
    FModel->SetState(zeb::TZEBState::Ready);
    if (withGround)
      AddRow(*FModel->FindTable("Business", "ProjInfo"), {{"ID", 1}, {"GroundElev", -0.45}});
    auto floors = FModel->FindTable("Business", "Floor");
    // Elevations and heights are stored in metres: floor 1 spans 0 to 3000 mm and floor 2 spans
    // 3000 to 6000 mm. The two rows are handed to the plates as their floor.
    First = AddRow(*floors, {{"FloorID", 1},
                             {"StructuralElevation", 0.0},
                             {"Height", 3.0},
                             {"StdFloorCount", 1},
                             {"FirstFloorFlag", true}});
    Second = AddRow(*floors, {{"FloorID", 2},
                              {"StructuralElevation", 3.0},
                              {"Height", 3.0},
                              {"StdFloorCount", 1},
                              {"FirstFloorFlag", false}});
  }
  std::shared_ptr<zeb::IZEBRecord> First, Second;

 private:
  // Holds the model for as long as the project object lives. Each test that uses a project
  // declares it before its plates, so the plates are destroyed first.
  std::shared_ptr<zeb::IZEBModel> FModel;
};

// Builds an element of class T whose floor is simply the row given here, with no container needed.
// The floor and the type are set before Create, so that anything Create asks of the element
// already finds them. A null floor stands for an element on no floor.
template <class T>
std::unique_ptr<TOnFloor<T>> MakePlate(int type, std::unique_ptr<TMXTShape> shape,
                                       std::shared_ptr<TRowPropValues> values,
                                       std::shared_ptr<zeb::IZEBRecord> floor = nullptr) {
  auto edo = std::make_unique<TOnFloor<T>>();
  edo->Floor = std::move(floor);
  edo->SetElementTypeID(type);
  edo->Create(nullptr, std::move(shape), std::move(values));
  return edo;
}

// Each plate is asked for the same figure in three ways, as its elevations, its box and its body,
// because these differ on purpose for some types. A change to one of them must not be carried over
// to the others without checking this table.
TEST(PlateElements, ElevationsBoxesAndBodiesOfEachPlate) {
  TProject project;
  struct TCase {
    const char* Name;
    std::unique_ptr<TMXTHoriPlaneBaseEDO> Plate;
    double Bottom, Top;          // elevations the plate answers
    double BoxBottom, BoxTop;    // its box
    double BodyBottom, BodyTop;  // its body (the flag as the calculation passes it)
  };
  std::vector<TCase> cases;
  // The elevation comes from the stored text, 3.2 m giving 3200, and the plate is 2 thick. Its box
  // ignores that and spans the whole storey, from 3000 to 0.01 short of the next floor at 6000.
  cases.push_back(
      {"floor area",
       MakePlate<TMXTFloorAreaEDO>(58, BoxShape(0, 0, 6000, 4000),
                                   PlateValues({{"BottomElev", "3.2"}}), project.Second),
       3200, 3202, 3000, 5999.99, 3200, 3202});
  // With nothing stored the bottom is the floor's own 3000. The body lies 1 mm above the
  // elevations answered, at 3001 to 3003, and the box takes in the full storey up to 6000.
  cases.push_back(
      {"courtyard",
       MakePlate<TMXTCourtyardEDO>(59, BoxShape(0, 0, 6000, 4000), PlateValues({}), project.Second),
       3000, 3002, 3000, 6000, 3001, 3003});
  // 20 thick where the other plates without a stored thickness are 2, so the body holds 6000 x
  // 4000 x 20 = 0.48 m³.
  cases.push_back(
      {"stair well",
       MakePlate<TMXTStairWellEDO>(85, BoxShape(0, 0, 6000, 4000), PlateValues({}), project.Second),
       3000, 3020, 3000, 3020, 3000, 3020});
  // On the first floor the elevations follow the ground at -450, but the body built with the flag
  // lies at the floor's level, 0 to 2. The box reaches from -450 to 2 and so covers the body in
  // either position.
  cases.push_back(
      {"apron on the first floor",
       MakePlate<TMXTApronEDO>(61, BoxShape(0, 0, 6000, 4000), PlateValues({}), project.First),
       -450, -448, -450, 2, 0, 2});
  // Off the first floor the ground plays no part: elevations, box and body agree on the floor's
  // 3000.
  cases.push_back(
      {"apron higher up",
       MakePlate<TMXTApronEDO>(61, BoxShape(0, 0, 6000, 4000), PlateValues({}), project.Second),
       3000, 3002, 3000, 3002, 3000, 3002});
  cases.push_back({"site levelling on the first floor",
                   MakePlate<TMXTSiteLevelingEDO>(60, BoxShape(0, 0, 6000, 4000), PlateValues({}),
                                                  project.First),
                   -450, -448, -450, -448, -450, -448});
  // With no floor there is no way to the project's -0.45 m, so the bottom falls back to -300 even
  // though the project has a ground elevation.
  cases.push_back({"site levelling without a floor",
                   MakePlate<TMXTSiteLevelingEDO>(60, BoxShape(0, 0, 6000, 4000), PlateValues({})),
                   -300, -298, -300, -298, -300, -298});
  // Measured down from its top: 3600 less the stored thickness of 100 gives a bottom of 3500.
  cases.push_back({"canopy",
                   MakePlate<TMXTCanopyEDO>(65, BoxShape(0, 0, 6000, 4000),
                                            PlateValues({{"TopElev", "3.6"}}, {{"Thickness", 100}}),
                                            project.Second),
                   3500, 3600, 3500, 3600, 3500, 3600});
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TMXTHoriPlaneBaseEDO& plate = *c.Plate;
    EXPECT_DOUBLE_EQ(plate.GetBottomElev(), c.Bottom);
    EXPECT_DOUBLE_EQ(plate.GetTopElev(), c.Top);
    // The property values must give the computed figures too, also where nothing was stored: the
    // courtyard has no BottomElev text and still answers 3000 here, and its thickness reads as
    // 3002 - 3000 = 2.
    EXPECT_DOUBLE_EQ(plate.GetPropValues()->GetFloat("BottomElev"), c.Bottom);
    EXPECT_DOUBLE_EQ(plate.GetPropValues()->GetFloat("Thickness"), c.Top - c.Bottom);
    // Marked dirty so that the box is worked out from the present floor and values instead of
    // being taken from an earlier answer.
    plate.SetBoxDirty(true);
    const TMXTBox3d box = plate.GetBox();
    EXPECT_DOUBLE_EQ(box.MinZ, c.BoxBottom);
    // 5999.99 has no exact binary form, so the tops are compared with a tolerance while the
    // bottoms, whole millimetres, are compared as doubles.
    EXPECT_NEAR(box.MaxZ, c.BoxTop, 1e-9);
    auto body = plate.Build3DBody(true, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->Box().MinZ, c.BodyBottom, 1e-6);
    EXPECT_NEAR(body->Box().MaxZ, c.BodyTop, 1e-6);
    EXPECT_NEAR(VolumeM3(body), 6000 * 4000 * (c.BodyTop - c.BodyBottom) / 1e9, 1e-9);
  }
  // Without the flag the apron lies on the ground.
  auto apron =
      MakePlate<TMXTApronEDO>(61, BoxShape(0, 0, 6000, 4000), PlateValues({}), project.First);
  EXPECT_NEAR(apron->Build3DBody(false, 0)->Box().MinZ, -450, 1e-6);
}

TEST(PlateElements, AProjectWithoutAGroundElevationTakesMinusPointThree) {
  TProject project(false);
  auto apron =
      MakePlate<TMXTApronEDO>(61, BoxShape(0, 0, 1000, 1000), PlateValues({}), project.First);
  // The floor is there this time and it is the project that has no ground figure. The fallback is
  // the same -300 as for a plate on no floor.
  EXPECT_DOUBLE_EQ(apron->GetBottomElev(), -300);
  // No ground to fall to: the box is not raised.
  apron->SetBoxDirty(true);
  EXPECT_DOUBLE_EQ(apron->GetBox().MaxZ, -298);
}

// Two points on a line enclose no area. The canopy then answers a body that is empty but not null,
// so a caller has to test IsEmpty as well as the pointer; a foot step whose steps are too thin
// answers null instead.
TEST(PlateElements, AnInvalidOutlineGivesAnEmptyBody) {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  geom::THVNPolygon2d line;
  line.AddLinePoint({0, 0});
  line.AddLinePoint({1000, 0});
  outline->Add(line);
  auto shape = std::make_unique<TMXTFaceShape>();
  shape->SetOutline(std::move(outline));
  auto canopy = MakePlate<TMXTCanopyEDO>(65, std::move(shape),
                                         PlateValues({{"TopElev", "3.6"}}, {{"Thickness", 100}}));
  auto body = canopy->Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->IsEmpty());
}

// The relation is directed: it says whether the plate asked takes account of the other one, so
// swapping the two may change the answer. The floor area relates to the courtyard inside it, but
// the courtyard does not relate to the area.
TEST(PlateElements, RelationsByTypeFloorAndOutline) {
  TProject project;
  auto area = MakePlate<TMXTFloorAreaEDO>(58, BoxShape(0, 0, 6000, 4000),
                                          PlateValues({{"BottomElev", "3"}}), project.Second);
  auto inside = MakePlate<TMXTCourtyardEDO>(59, BoxShape(1000, 1000, 2000, 2000), PlateValues({}),
                                            project.Second);
  auto apart = MakePlate<TMXTStairWellEDO>(85, BoxShape(7000, 0, 8000, 1000), PlateValues({}),
                                           project.Second);
  auto canopy = MakePlate<TMXTCanopyEDO>(65, BoxShape(5000, 0, 7000, 1000),
                                         PlateValues({{"TopElev", "3.6"}}, {{"Thickness", 100}}),
                                         project.Second);
  auto level = MakePlate<TMXTSiteLevelingEDO>(60, BoxShape(0, 0, 1000, 1000), PlateValues({}));
  // The relation is the element base's slot: asked through the base, the plate answers.
  const TMXTElementDrawObj& areaAsElement = *area;
  EXPECT_TRUE(areaAsElement.IsRelatedEDO(*inside));
  const TMXTElementDrawObj& courtyardAsElement = *inside;
  EXPECT_FALSE(courtyardAsElement.IsRelatedEDO(*area));
  EXPECT_TRUE(area->IsRelatedEDO(*inside));
  // The stair well starts at x 7000, clear of the area's edge at 6000, so the outlines share
  // nothing.
  EXPECT_FALSE(area->IsRelatedEDO(*apart));
  // The canopy covers x 5000 to 7000 and does overlap the area. The answer is no because of its
  // type, as the next check shows: the same pair asked the other way round is related.
  EXPECT_FALSE(area->IsRelatedEDO(*canopy));
  EXPECT_TRUE(canopy->IsRelatedEDO(*area));
  EXPECT_FALSE(canopy->IsRelatedEDO(*inside));
  EXPECT_TRUE(level->IsRelatedEDO(*level));
  EXPECT_FALSE(level->IsRelatedEDO(*area));
  // Exclusion is a separate question with its own answer: site levelling and the apron exclude the
  // floor area but not themselves.
  EXPECT_TRUE(level->ExcludesRelatedEDO(*area));
  EXPECT_FALSE(level->ExcludesRelatedEDO(*level));
  auto apron =
      MakePlate<TMXTApronEDO>(61, BoxShape(0, 0, 1000, 1000), PlateValues({}), project.First);
  EXPECT_TRUE(apron->ExcludesRelatedEDO(*area));
  EXPECT_FALSE(apron->ExcludesRelatedEDO(*apron));
}

// A layer of the given thickness along y = offset from x 1000 to 3000, spanning the floor
// row's height.
std::unique_ptr<TOnFloor<TMXTInsulatingLayerEDO>> PlateLayer(
    double offset, int thickness, std::shared_ptr<zeb::IZEBRecord> floor) {
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{1000, offset},
                                                    geom::THVNVector2d{3000, offset}));
  return MakePlate<TMXTInsulatingLayerEDO>(
      68, std::move(shape), PlateValues({}, {{"Thickness", thickness}}), std::move(floor));
}

TEST(PlateElements, AFloorAreaTakesTheInsulatingLayersCrossingItsFloorLevelNearItsOutline) {
  TProject project;
  // A floor from 1.5 m, 3 m high: its layers cross 3.0 m; the first floor's end there.
  auto floors = project.First->Table();
  auto middle = AddRow(*floors, {{"FloorID", 3},
                                 {"StructuralElevation", 1.5},
                                 {"Height", 3.0},
                                 {"StdFloorCount", 1},
                                 {"FirstFloorFlag", false}});
  auto area = MakePlate<TMXTFloorAreaEDO>(58, BoxShape(0, 0, 6000, 4000),
                                          PlateValues({{"BottomElev", "3"}}), project.Second);
  struct TCase {
    double Offset;
    std::shared_ptr<zeb::IZEBRecord> Floor;
    bool Related;
  };
  // Floor by floor the layers span 1500 to 4500, 0 to 3000 and 3000 to 6000. A layer that starts
  // at the area's level counts, while one that ends there does not, so a layer is not claimed by
  // the area lying on its top end.
  for (const auto& c : std::vector<TCase>{{-20, middle, true},
                                          {20, middle, true},
                                          {-60, middle, false},
                                          {-20, project.First, false},
                                          {-20, project.Second, true}}) {
    SCOPED_TRACE(std::to_string(c.Offset));
    auto layer = PlateLayer(c.Offset, 50, c.Floor);
    EXPECT_EQ(area->IsRelatedEDO(*layer), c.Related);
    // Holds for the unrelated layers as well: not being related is not the same as being excluded.
    EXPECT_FALSE(area->ExcludesRelatedEDO(*layer));
  }
}

// ---- foot steps ----

// 3000 x 2000 with its top at 0.45 m, steps along the edges given (width per edge index).
std::unique_ptr<TOnFloor<TMXTFootStepEDO>> FootStep(std::map<int, double> widths, int steps,
                                                    int height = 450, bool withCount = true) {
  TInts ints{{"Height", height}};
  // Leaving the count out differs from storing 0, and both cases are tried below.
  if (withCount) ints["StepCount"] = steps;
  auto step = MakePlate<TMXTFootStepEDO>(62, BoxShape(0, 0, 3000, 2000),
                                         PlateValues({{"TopElev", "0.45"}}, ints));
  // The widths are set on the edges of the rebuilt face, so the rebuild has to come first. Every
  // key must be an edge index of that face and its edge info must be of the foot step kind,
  // because the result of the cast is used at once.
  step->RebuildFaceShape();
  auto* face = step->GetFaceShape();
  for (auto [edge, width] : widths)
    dynamic_cast<IFootStepEdgeInfo*>(face->GetEdgeInfo(edge))->SetValue(width);
  return step;
}

// The index of the first edge of the 3000 x 2000 outline running along y = 0.
int PlateLongEdge(const TMXTElementDrawObj& edo) {
  auto outline = edo.GetOutline2d();
  for (int i = 0; i < outline->GetEdgeCount(); ++i) {
    auto edge = outline->GetEdge(i);
    if (std::fabs(edge->StartPt().Y) < 1e-9 && std::fabs(edge->EndPt().Y) < 1e-9) return i;
  }
  return -1;
}

TEST(FootStep, StepsAreCutBackFromTheirEdgeAndMustFit) {
  // In the Volume column -2 means that no body may be built, and -1 that a body must be there but
  // its volume is not compared.
  constexpr double kNoBody = -2;
  auto probe = FootStep({}, 3);
  const int a = PlateLongEdge(*probe);
  // The outline has four edges, so two further on, wrapping round, is the opposite long edge.
  const int b = (a + 2) % 4;
  struct TCase {
    const char* Name;
    std::map<int, double> Widths;
    int Steps, Height;
    bool WithCount;
    double Volume;  // m³
    bool Fits;
  };
  // With 3 steps of 450 / 3 = 150 each and a width of 300, the layers are 2000, 1700 and 1400
  // deep: 5100 x 150 x 3000 = 2.295 m³. One step, or a count that is missing, zero or negative,
  // gives the full block of 2.7 m³. Opposite widths of 500.5 are set back twice on each side, 4 x
  // 500.5 = 2002, which is more than the depth of 2000, so the steps no longer fit.
  for (const auto& c : std::vector<TCase>{
           {"one stepped long edge", {{a, 300}}, 3, 450, true, 2.295, true},
           {"negative width as stored", {{a, -300}}, 3, 450, true, -1, true},
           {"one step", {{a, 300}}, 1, 450, true, 2.7, true},
           {"no step count", {{a, 300}}, 3, 450, false, 2.7, true},
           {"step count 0", {{a, 300}}, 0, 450, true, 2.7, true},
           {"negative step count", {{a, 300}}, -2, 450, true, 2.7, true},
           {"more steps than millimetres", {{a, 1}}, 451, 450, true, kNoBody, false},
           {"no height, one step", {}, 1, 0, true, 0.012, true},
           {"no height, more steps than millimetres", {}, 3, 0, true, 0.012, false},
           {"opposite edges apart",
            {{a, 400}, {b, 400}},
            3,
            450,
            true,
            (2000 + 1200 + 400) * 150 * 3000 / 1e9,
            true},
           {"opposite edges meeting", {{a, 500.5}, {b, 500.5}}, 3, 450, true, -1, false},
           {"opposite edges crossing", {{a, 800}, {b, 800}}, 3, 450, true, -1, false},
       }) {
    SCOPED_TRACE(c.Name);
    auto step = FootStep(c.Widths, c.Steps, c.Height, c.WithCount);
    EXPECT_DOUBLE_EQ(step->GetTopElev(), 450);
    // A height of 0 counts as 2 mm, which gives 3000 x 2000 x 2 = 0.012 m³ in the cases without
    // height. Three steps do not fit into those 2 mm, yet the body is still built there because no
    // edge is stepped.
    EXPECT_DOUBLE_EQ(step->GetBottomElev(), 450 - (c.Height == 0 ? 2 : c.Height));
    EXPECT_EQ(step->CheckSteps(), c.Fits);
    TMXTElementDrawObj* other = nullptr;
    const auto faults = step->CheckOwnValidity(other);
    // The validity check has to agree with CheckSteps, and a fault names the foot step itself as
    // the element concerned.
    EXPECT_EQ(faults.IsEmpty(), c.Fits);
    if (!c.Fits) {
      EXPECT_EQ(other, step.get());
    }
    auto body = step->Build3DBody(true, 0);
    EXPECT_EQ(body == nullptr, c.Volume == kNoBody);
    // A step count or height of 0 must not turn into NaN coordinates. A missing body passes here,
    // as it has been dealt with by the check before.
    EXPECT_FALSE(std::isnan(body ? body->Box().MinZ : 0));
    if (c.Volume >= 0) {
      EXPECT_NEAR(VolumeM3(body), c.Volume, 1e-6);
    }
  }
}

TEST(FootStep, PlanStepLinesAreBandsAtEachSetBack) {
  // Built once without widths only to learn the edge's index, then again with that edge stepped.
  auto step = FootStep({}, 3);
  const int a = PlateLongEdge(*step);
  step = FootStep({{a, 300}}, 3);
  double elevation = 0;
  auto lines = step->GetAuxOutlineAt(elevation);
  ASSERT_NE(lines, nullptr);
  // The elevation is handed back through the argument: 1 mm above the top at 450.
  EXPECT_DOUBLE_EQ(elevation, 451);
  ASSERT_EQ(lines->GetCount(), 2);
  for (int k = 0; k < 2; ++k) {
    const auto box = lines->GetItems(k).Box();
    // Three steps have two set-backs. Each band starts at the edge itself and not at the previous
    // set-back, so the second covers the first: 3000 x 300, then 3000 x 600. The area is taken
    // without its sign so that the winding of the outline does not matter.
    EXPECT_NEAR(std::fabs(lines->GetItems(k).Area()), 3000.0 * 300 * (k + 1), 1e-3);
    EXPECT_NEAR(box.Y1, 0, 1e-6);
    EXPECT_NEAR(box.Y2, 300.0 * (k + 1), 1e-6);
  }
  // One step draws no lines.
  step = FootStep({{a, 300}}, 1);
  lines = step->GetAuxOutlineAt(elevation);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->GetCount(), 0);
}

// ---- eaves ----

const geom::THVNMultiPolygon2d& Section600x200() {
  static const geom::THVNMultiPolygon2d section = [] {
    geom::THVNMultiPolygon2d m;
    m.Add(geom::THVNPolygon2d::FromBox({0, 0, 600, 200}));
    return m;
  }();
  return section;
}

// An eave along x from the origin, on no floor, with its top given in metres at either end. Extra
// floats may be passed in, but SectionHeight is always set to 200 to match the section.
std::unique_ptr<TOnFloor<TMXTEaveEDO>> LineEave(double length, const std::string& startTop,
                                                const std::string& endTop, TFloats floats = {}) {
  auto shape = std::make_unique<TMXTLineShape>(&Section600x200());
  shape->SetLine(
      std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{0, 0}, geom::THVNVector2d{length, 0}));
  floats["SectionHeight"] = 200;
  return MakePlate<TMXTEaveEDO>(
      64, std::move(shape),
      PlateValues({{"StartPtTopElev", startTop}, {"EndPtTopElev", endTop}}, {{"SectionWidth", 600}},
                  floats));
}

TEST(Eave, LineEavesHangTheirSectionAcrossTheSlope) {
  struct TCase {
    const char* Name;
    double Length;
    const char* StartTop;
    const char* EndTop;
    double SlopeFactor;
  };
  // Rising 3000 over 4000 makes the slope 5000 long, so the factor is 5000 / 4000 = 1.25, and
  // falling gives the same. Without length there is nothing to divide by and the factor stays 1.
  for (const auto& c : std::vector<TCase>{{"level", 4000, "3", "3", 1},
                                          {"rising 3000 over 4000", 4000, "3", "6", 1.25},
                                          {"falling", 4000, "6", "3", 1.25},
                                          {"sloping without length", 0, "3", "6", 1}}) {
    SCOPED_TRACE(c.Name);
    auto eave = LineEave(c.Length, c.StartTop, c.EndTop);
    EXPECT_DOUBLE_EQ(eave->GetSlopeFactor(), c.SlopeFactor);
    const auto& values = *eave->GetPropValues();
    // The section stands square to the slope, so its height measured vertically grows with the
    // factor: 200 x 1.25 = 250 below the top at each end.
    const double hang = 200 * c.SlopeFactor;
    EXPECT_DOUBLE_EQ(values.GetFloat("StartPtBottomElev"),
                     values.GetFloat("StartPtTopElev") - hang);
    EXPECT_DOUBLE_EQ(values.GetFloat("EndPtBottomElev"), values.GetFloat("EndPtTopElev") - hang);
    EXPECT_DOUBLE_EQ(eave->GetTopElev(), 6000 - (c.StartTop == c.EndTop ? 3000 : 0));
    EXPECT_DOUBLE_EQ(eave->GetBottomElev(), 3000 - hang);
    EXPECT_DOUBLE_EQ(values.GetFloat("Width"), 600);
    // With no offset stored the axis runs through the middle of the section, 600 / 2.
    EXPECT_DOUBLE_EQ(values.GetFloat("AxisOffset"), 300);
    EXPECT_FALSE(std::isnan(eave->GetBottomElev()));
  }
  // Level, 600 x 200 along 4000 straddling the line: 0.48 m³ either way.
  auto eave = LineEave(4000, "3", "3");
  for (bool plain : {true, false}) {
    auto body = eave->Build3DBody(plain, 0);
    EXPECT_NEAR(VolumeM3(body), 0.48, 1e-6);
    EXPECT_NEAR(body->Box().MinY, -300, 1e-6);
    EXPECT_NEAR(body->Box().MaxZ, 3000, 1e-6);
  }
  // A stored axis offset wins over half the section width: the left edge (+y) 100 off.
  eave = LineEave(4000, "3", "3", {{"AxisOffset", 100}});
  EXPECT_DOUBLE_EQ(eave->GetAxisOffset(), 100);
  EXPECT_NEAR(eave->Build3DBody(true, 0)->Box().MaxY, 100, 1e-6);
}

// An eave with an outline in place of a line is a plate hung from its top: 3000 - 120 = 2880. The
// two eaves compared at the end overlap in plan and in height, so it is the kind of shape that
// keeps them unrelated.
TEST(Eave, FaceEavesArePlatesAndNeverRelateToLineEaves) {
  auto face = MakePlate<TMXTEaveEDO>(64, BoxShape(0, 0, 4000, 600),
                                     PlateValues({{"TopElev", "3"}}, {{"Thickness", 120}}));
  EXPECT_DOUBLE_EQ(face->GetBottomElev(), 2880);
  EXPECT_DOUBLE_EQ(face->GetPropValues()->GetFloat("BottomElev"), 2880);
  EXPECT_NEAR(VolumeM3(face->Build3DBody(true, 0)), 4000 * 600 * 120 / 1e9, 1e-9);
  auto line = LineEave(4000, "3", "3");
  EXPECT_FALSE(face->GetOwnRelation(*line));
  EXPECT_FALSE(line->GetOwnRelation(*face));
}

// Eaves with rows in a takeoff model that find their neighbours through its box tree.
class EaveInModel : public TElementsInModel<TRowPropValues> {
 protected:
  EaveInModel() : TElementsInModel({64}) {}
  void SetUp() override {
    // The base fixture is set up first. The resolver is shared by all line calculations and
    // ignores which element asks: each one is given this fixture's box tree.
    TElementsInModel::SetUp();
    MXTLineCalculatorImpl::SetBoxTreeResolver(
        [this](const TMXTElementDrawObj&) { return &BoxTree; });
  }
  void TearDown() override {
    // Cleared before the fixture goes, since the resolver holds a pointer to it and would
    // otherwise be left for later tests to call.
    MXTLineCalculatorImpl::SetBoxTreeResolver(nullptr);
    TElementsInModel::TearDown();
  }
  TMXTEaveEDO& Eave(geom::THVNVector2d a, geom::THVNVector2d b) {
    auto shape = std::make_unique<TMXTLineShape>(&Section600x200());
    shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    std::shared_ptr<TRowPropValues> values;
    auto& eave = Make<TMXTEaveEDO>(
        64,
        TElementProps(TElementProps::TTexts{{"StartPtTopElev", "3"}, {"EndPtTopElev", "3"}},
                      {{"SectionWidth", 600}, {"ElementTypeID", 64}}, {{"SectionHeight", 200}}),
        std::move(shape), nullptr, false, 1, values);
    // The tree is filled by hand, under the element's ID. An eave is found as a neighbour only
    // once it has been inserted, so all eaves of a joint must be made before a body is asked for.
    BoxTree.Insert(eave.GetBox(), eave.GetEDOID());
    return eave;
  }
};

TEST_F(EaveInModel, EavesJoinedAtBothEndsAreCutAtTheirJoints) {
  // A ring of four eaves round a 4000 square, each 600 wide on its axis.
  std::vector<TMXTEaveEDO*> ring{&Eave({0, 0}, {4000, 0}), &Eave({4000, 0}, {4000, 4000}),
                                 &Eave({4000, 4000}, {0, 4000}), &Eave({0, 4000}, {0, 0})};
  // The first eave meets the fourth at the origin and the second at (4000, 0), so both of its ends
  // are joined.
  auto joined = ring[0]->Build3DBody(false, 0);
  ASSERT_NE(joined, nullptr);
  // Mitred: out to the outer corners at -300 and 4300, the same 0.48 m³ as a plain sweep.
  EXPECT_NEAR(joined->Box().MinX, -300, 1e-3);
  EXPECT_NEAR(joined->Box().MaxX, 4300, 1e-3);
  // The mitres add outside what they take off inside: the outer side is 4600 long and the inner
  // 3400, on average 4000, which leaves 0.6 x 0.2 x 4 = 0.48 m³.
  EXPECT_NEAR(VolumeM3(joined), 0.48, 1e-6);
  // The plain sweep stops at the line's ends.
  auto plain = ring[0]->Build3DBody(true, 0);
  EXPECT_NEAR(plain->Box().MinX, 0, 1e-6);
  EXPECT_NEAR(plain->Box().MaxX, 4000, 1e-6);
}

}  // namespace
}  // namespace mxt::test
