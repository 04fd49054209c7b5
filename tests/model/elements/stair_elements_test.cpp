// Straight flights, spiral flights and stairs against hand-computed figures: start edges,
// step lines, bodies, the spiral's parameter checks, area stairs on their floor, the fill
// stipples and the registration of the three types.

#include "model/elements/stair_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_class_registry.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/element_model_startup.h"
#include "model/elements/element_test_helpers.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt::test {
namespace {

// Row values that also answer the element's geometry row.
class TStairValues : public TRowPropValues {
 public:
  // Null unless a test sets it, which stands for an element without a geometry row.
  std::shared_ptr<zeb::IZEBRecord> Geo;
  std::shared_ptr<zeb::IZEBRecord> GetGeoRecord() const override { return Geo; }
};

// Leaves Geo unset; the stair tests that need a geometry row assign it to the result before
// creating the element.
std::shared_ptr<TStairValues> StairValues(TTexts texts, TInts ints = {}, TFloats floats = {}) {
  auto values = std::make_shared<TStairValues>();
  values->Texts = std::move(texts);
  values->Integers = std::move(ints);
  values->Floats = std::move(floats);
  return values;
}

// Edge i runs from point i to the next and the last edge closes the outline, so the order of the
// points decides which edge number lies where. The outline isn't checked: a test may pass one that
// crosses itself.
std::unique_ptr<TMXTFaceShape> StairFace(std::vector<geom::THVNVector2d> points) {
  geom::THVNPolygon2d polygon;
  for (const auto& p : points) polygon.AddLinePoint(p);
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(polygon);
  auto shape = std::make_unique<TMXTFaceShape>();
  shape->SetOutline(std::move(outline));
  return shape;
}

template <class T>
std::unique_ptr<TOnFloor<T>> MakeStair(int type, std::unique_ptr<TMXTShape> shape,
                                       std::shared_ptr<TStairValues> values,
                                       std::shared_ptr<zeb::IZEBRecord> floor = nullptr) {
  auto edo = std::make_unique<TOnFloor<T>>();
  // Floor and type are set before Create, because the tests read elevations derived from the floor
  // as soon as the element is returned. A null floor is allowed and gives an element without a
  // floor row.
  edo->Floor = std::move(floor);
  edo->SetElementTypeID(type);
  edo->Create(nullptr, std::move(shape), std::move(values));
  return edo;
}

// A flight 1200 wide (edge 0) with a run of `run` along y, 1650 high in steps of 150.
std::unique_ptr<TOnFloor<TMXTFlightEDO>> Flight(std::vector<geom::THVNVector2d> points,
                                                double height = 1650, double step = 150) {
  // The bottom elevation is text in metres, so "3" becomes 3000, while the thickness, height and
  // step height are in millimetres.
  return MakeStair<TMXTFlightEDO>(30, StairFace(std::move(points)),
                                  StairValues({{"BottomElev", "3"}}, {{"Thickness", 120}},
                                              {{"Height", height}, {"StepHeight", step}}));
}

// Counter-clockwise from the origin: edge 0 is y = 0, edge 1 is x = w, edge 2 is y = run and edge
// 3 is x = 0.
std::vector<geom::THVNVector2d> Rectangle(double w, double run) {
  return {{0, 0}, {w, 0}, {w, run}, {0, run}};
}

// Needs a flight with a face shape. An edge without the attribute gives false just like an
// unmarked one, so a caller that must tell them apart has to check the attribute count too.
bool IsStart(TMXTFlightEDO& flight, int edge) {
  auto* face = dynamic_cast<TMXTFaceShape*>(flight.GetShape());
  auto* info = dynamic_cast<IRecStairsStartEdgeInfo*>(face->GetEdgeInfo(edge));
  return info && info->GetIsStart() != 0;
}

TEST(Flight, StartEdgeIsTheMarkedEdgeElseTheGuessedOne) {
  // Valid tells whether a start edge can be found. An outline of five sides gets −1, fails the
  // validity check and builds an empty body.
  struct TCase {
    const char* Name;
    std::vector<geom::THVNVector2d> Points;
    int Marked;  // the edge marked beforehand, -1 for none
    int Start;
    bool Valid;
  };
  const std::vector<TCase> cases = {
      {"rectangle without a mark", Rectangle(1200, 2800), -1, 0, true},
      {"rectangle marked on edge 2", Rectangle(1200, 2800), 2, 2, true},
      // Edges 1 and 3 parallel (x = 1000 and x = 0), edges 0 and 2 not.
      {"trapezoid", {{0, 0}, {1000, 0}, {1000, 2000}, {0, 1500}}, -1, 1, true},
      {"five sides", {{0, 0}, {1000, 0}, {1500, 800}, {1000, 1600}, {0, 1600}}, -1, -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto flight = Flight(c.Points);
    auto* face = dynamic_cast<TMXTFaceShape*>(flight->GetShape());
    ASSERT_EQ(face->GetEdgeInfoCount(), static_cast<int>(c.Points.size()))
        << "every edge has its start-edge attribute";
    // No edge may be marked yet: the guess is made when StartEdge is asked, not when the flight is
    // created.
    for (int i = 0; i < face->GetEdgeInfoCount(); ++i) EXPECT_FALSE(IsStart(*flight, i));
    if (c.Marked >= 0)
      dynamic_cast<IRecStairsStartEdgeInfo*>(face->GetEdgeInfo(c.Marked))->SetIsStart(1);
    // Must come before the checks below, since this call marks the guessed edge. A mark set
    // beforehand wins over the guess: the same rectangle gives 0 without one and 2 with edge 2
    // marked.
    EXPECT_EQ(flight->StartEdge(), c.Start);
    if (c.Start >= 0) {
      EXPECT_TRUE(IsStart(*flight, c.Start)) << "the guess is marked";
      EXPECT_EQ(flight->FindStartEdge(), c.Start);
    }
    TMXTElementDrawObj* other = nullptr;
    const auto faults = flight->CheckOwnValidity(other);
    EXPECT_EQ(faults.IsEmpty(), c.Valid);
    if (!c.Valid) {
      EXPECT_TRUE(faults.Contains(kErrInvalidShape));
      auto body = flight->Build3DBody(true, 0);
      // A flight that can't be built still returns a body, an empty one, so the pointer is checked
      // apart from its content.
      ASSERT_NE(body, nullptr);
      EXPECT_TRUE(body->IsEmpty());
    }
  }
}

TEST(Flight, BoxElevationsAndBodyOfElevenSteps) {
  auto flight = Flight(Rectangle(1200, 2800));
  EXPECT_DOUBLE_EQ(flight->GetBottomElev(), 3000);
  // The top is written back into the property values: 3000 + 1650 = 4650.
  EXPECT_DOUBLE_EQ(flight->GetPropValues()->GetFloat("TopElev"), 4650);
  const TMXTBox3d box = flight->GetBox();
  EXPECT_DOUBLE_EQ(box.MinZ, 3000);
  EXPECT_DOUBLE_EQ(box.MaxZ, 4650);
  EXPECT_DOUBLE_EQ(box.MaxY, 2800);
  // 11 steps of g = 2800/11 and h = 150; the underside 120 below the nosing line across the
  // slope (139.29 plumb) leaves the floor at x = 236.36: profile area
  // g·h·11·12/2 − (2800 − 236.36)(1650 − 139.29)/2 = 583539 mm², times the 1200 width.
  auto body = flight->Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  // The profile of 583539 mm² times 1200 is 0.700247e9 mm³. The 139.29 plumb comes from the slope
  // 150 / 254.55 = 0.589, as 120 · √(1 + 0.589²).
  EXPECT_NEAR(body->GetVolume() / 1e9, 0.700247, 1e-5);
  EXPECT_NEAR(body->Box().MinZ, 3000, 1e-6);
  EXPECT_NEAR(body->Box().MaxZ, 4650, 1e-6);
}

TEST(Flight, StepLinesMoveTheStartEdgeUpTheRun) {
  // Height 3000 in steps of 150: 19 lines; a run of 5000 moves each Round(5000/19) = 263.
  auto flight = Flight(Rectangle(1200, 5000), 3000, 150);
  double elevation = 0;
  auto lines = flight->GetAuxOutlineAt(elevation);
  ASSERT_NE(lines, nullptr);
  // 3000 / 150 makes 20 steps, and there is one line fewer than steps.
  ASSERT_EQ(lines->GetCount(), 19);
  // One millimetre above the top of the flight, 3000 + 3000 + 1.
  EXPECT_DOUBLE_EQ(elevation, 6001);
  // Each outline is the flight with only its start edge moved; the far end stays at 5000. The
  // first isn't moved at all and the last starts at 263 · 18 = 4734.
  for (int e = 0; e < 19; ++e) {
    const auto box = lines->GetItems(e).Box();
    EXPECT_NEAR(box.Y1, 263.0 * e, 1e-6) << e;
    EXPECT_NEAR(box.Y2, 5000, 1e-6) << e;
    EXPECT_NEAR(box.X2 - box.X1, 1200, 1e-6) << e;
  }
  // A clockwise outline moves its start edge inward just the same.
  auto clockwise = Flight({{0, 0}, {0, 5000}, {1200, 5000}, {1200, 0}}, 3000, 150);
  // With the points in this order edge 0 is the side x = 0, and y = 0 is edge 3, which is marked
  // so that the lines run along y as before.
  auto* face = dynamic_cast<TMXTFaceShape*>(clockwise->GetShape());
  dynamic_cast<IRecStairsStartEdgeInfo*>(face->GetEdgeInfo(3))->SetIsStart(1);  // y = 0
  lines = clockwise->GetAuxOutlineAt(elevation);
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->GetCount(), 19);
  EXPECT_NEAR(lines->GetItems(18).Box().Y1, 263.0 * 18, 1e-6);

  struct TNone {
    const char* Name;
    double Height, Step;
    bool Valid;
  };
  // No lines doesn't always mean a faulty flight. A step height of 0 and a single step of 150 in
  // 150 just have none to draw and stay valid, while 3000 / 0.001 asks for three million steps on
  // a run of 5000 and is a fault.
  for (auto c : std::vector<TNone>{{"step height 0", 3000, 0, true},
                                   {"a single step", 150, 150, true},
                                   {"more steps than millimetres", 3000, 0.001, false}}) {
    auto none = Flight(Rectangle(1200, 5000), c.Height, c.Step);
    EXPECT_EQ(none->GetAuxOutlineAt(elevation), nullptr) << c.Name;
    TMXTElementDrawObj* other = nullptr;
    EXPECT_EQ(none->CheckOwnValidity(other).IsEmpty(), c.Valid) << c.Name;
  }
}

// A half turn from radius 1000 to 1000 + 1200 = 2200. The heights are whole millimetres, passed as
// integers, unlike those of the straight flight.
std::unique_ptr<TOnFloor<TMXTSpiralFlightEDO>> Spiral(std::int32_t height, std::int32_t step,
                                                      std::int32_t thickness = 2000) {
  auto spiral = MakeStair<TMXTSpiralFlightEDO>(31, std::make_unique<TMXTFaceShape>(),
                                               StairValues({{"BottomElev", "0"}},
                                                           {{"Width", 1200},
                                                            {"InternalRadius", 1000},
                                                            {"ClockWise", 0},
                                                            {"StepHeight", step},
                                                            {"Thickness", thickness},
                                                            {"Height", height}},
                                                           {{"SpiralAngle", 180}}));
  // The face shape was created without an outline, so the flight is told of a change to its shape
  // before a test uses it.
  spiral->Changed(spiral->GetShape(), nullptr);
  return spiral;
}

// A row of a table with the fields the checks are asked about.
std::shared_ptr<zeb::IZEBRecord> SpiralRow() {
  // Built at the first call and kept for the rest of the run, so the rows handed out never lose
  // their model; each call adds one more row to the same table. The table must have every field
  // that a case below names.
  static auto model = [] {
    auto m = Engine()->CreateModel(false);
    auto schema = m->CreateDatabase("Business")->CreateTable("SpiralFlight_GEO")->Schema();
    Key(*schema, "ID");
    for (const char* name : {"StepHeight", "Height", "Thickness"}) Data(*schema, name, kInt);
    m->SetState(zeb::TZEBState::Ready);
    return m;
  }();
  return AddRow(*model->FindTable("Business", "SpiralFlight_GEO"), {{"StepHeight", 1}});
}

TEST(SpiralFlight, StepChecksNameTheFieldBeingEdited) {
  auto row = SpiralRow();
  struct TCase {
    std::int32_t Height, Step;  // current values
    const char* Field;
    const char* Value;
    bool Passes;
    const char* Message;
  };
  // The flight needs Round(Height / StepHeight − 1) to be at least 1, with the edited value in
  // place of the current one. Height 300 over steps of 150 gives 1 and passes; over steps of 300
  // it gives 0 and fails. A half rounds to even: 450 / 300 − 1 = 0.5 becomes 0. Text that is no
  // number is refused as well. In the last case the current 300 and 300 fail already, and as the
  // edited field is neither of the two, no message names it.
  for (auto c : std::vector<TCase>{
           {450, 150, "Height", "300", true, ""},
           {450, 300, "Height", "300", false, kMsgSpiralHeight},  // Round(0) = 0
           {300, 150, "Height", "450", true, ""},                 // Round(2) = 2
           {450, 150, "StepHeight", "0", false, kMsgSpiralStepHeight},
           {450, 150, "StepHeight", "abc", false, kMsgSpiralStepHeight},
           {450, 150, "StepHeight", "300", false, kMsgSpiralStepHeight},  // Round(0.5) = 0
           {450, 150, "StepHeight", "0.001", false, kMsgSpiralStepHeight},
           {300, 300, "Thickness", "100", false, ""}}) {
    auto spiral = Spiral(c.Height, c.Step);
    std::string message;
    EXPECT_EQ(
        spiral->CheckPropValue(*row->Field(c.Field), base::Variant(std::string(c.Value)), message),
        c.Passes)
        << c.Field << " " << c.Value;
    // Compared for passing cases too, where the message must be left empty.
    EXPECT_EQ(message, c.Message) << c.Field << " " << c.Value;
  }
  // One list serves both checks: the good flight must add nothing to it and the bad one exactly
  // one entry.
  TMXTCheckEDOErrList errors;
  EXPECT_TRUE(Spiral(450, 150)->CheckOwnParent(&errors));
  EXPECT_EQ(errors.Count(), 0);
  auto bad = Spiral(300, 300);
  EXPECT_FALSE(bad->CheckOwnParent(&errors));
  ASSERT_EQ(errors.Count(), 1);
  // Searched for within the message, so the entry may carry other text around it.
  EXPECT_NE(errors.GetMessage(0).find(kMsgSpiralParams), std::string::npos);
  // 300 / 300 − 1 = 0 leaves no valid steps, and the flight returns an empty body, not null.
  EXPECT_TRUE(bad->Build3DBody(true, 0)->IsEmpty());
}

TEST(SpiralFlight, BodyStepLinesAndFaceGroups) {
  // Half a turn between radii 1000 and 2200, 1800 high in 12 steps; a thickness of 2000
  // keeps the underside below the floor, so the body is the steps alone: the half ring
  // (π/2 · (2200² − 1000²)) times 1800 · 13/24 = 5.8811 m³ less the faceting of the arcs.
  auto spiral = Spiral(1800, 150);
  EXPECT_DOUBLE_EQ(spiral->GetPropValues()->GetFloat("TopElev"), 1800);
  // In m³. The half ring is 6031858 mm², and twelve treads at 150, 300 up to 1800 have a mean
  // height of 975, which is 1800 · 13/24.
  const double hand = 5.881061;
  auto plain = spiral->Build3DBody(false, 0);
  ASSERT_NE(plain, nullptr);
  ASSERT_FALSE(plain->IsEmpty());
  EXPECT_NEAR(plain->GetVolume() / 1e9, hand, hand * 0.01);
  // Flat facets may only lose volume against the true arcs, so the hand figure is an upper limit
  // and the 1 % above is room on the low side.
  EXPECT_LE(plain->GetVolume() / 1e9, hand + 1e-6);

  // The display body is the wider flight cut to the band: the same volume, its faces
  // grouped bottoms, inner sides, outer sides, treads, risers, then the two end risers.
  auto shown = spiral->Build3DBody(true, 0);
  ASSERT_NE(shown, nullptr);
  ASSERT_FALSE(shown->IsEmpty());
  EXPECT_NEAR(shown->GetVolume(), plain->GetVolume(), plain->GetVolume() * 0.01);
  ASSERT_TRUE(shown->SpiralFlightData().has_value());
  // Refers into the shown body, which must outlive it. Each group of faces starts right after the
  // last face of the one before, so inserting a group or changing the order shifts all the indices
  // behind it.
  const auto& d = *shown->SpiralFlightData();
  EXPECT_EQ(d.BottomFirst, 0);
  EXPECT_EQ(d.InnerFirst, d.BottomLast + 1);
  EXPECT_EQ(d.OuterFirst, d.InnerLast + 1);
  EXPECT_EQ(d.TreadFirst, d.OuterLast + 1);
  EXPECT_EQ(d.RiserFirst, d.TreadLast + 1);
  EXPECT_EQ(d.BottomRiser, shown->FaceCount() - 2);
  EXPECT_EQ(d.TopRiser, shown->FaceCount() - 1);
  // The top riser reaches the flight's top at 1800 and the bottom one starts at 0, each to within
  // a millimetre; swapping the two indices would fail here.
  EXPECT_GT(shown->FaceBox(d.TopRiser).MaxZ, 1799);
  EXPECT_LT(shown->FaceBox(d.BottomRiser).MinZ, 1);
  for (int i = d.TreadFirst; i <= d.TreadLast; ++i) EXPECT_GT(shown->FaceNormal(i).Z, 0);
  // Treads at twelve levels, however many facets the arcs give each.
  std::set<long> levels;
  // Rounding to whole millimetres lets the facets of one tread fall on one value, so the set holds
  // one entry per step.
  for (int i = d.TreadFirst; i <= d.TreadLast; ++i)
    levels.insert(std::lround(shown->FaceBox(i).MaxZ));
  EXPECT_EQ(levels.size(), 12u);

  double elevation = 0;
  auto lines = spiral->GetAuxOutlineAt(elevation);
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->GetCount(), 11);  // Round(1800 / 150 - 1)
  // One millimetre above the top at 1800, as for the straight flight.
  EXPECT_DOUBLE_EQ(elevation, 1801);
  // Each band spans 180/11 degrees of the ring.
  const double band = std::numbers::pi / 11 / 2 * (2200.0 * 2200 - 1000.0 * 1000);
  // The absolute value is taken so that the direction in which an outline runs doesn't matter.
  for (int i = 0; i < lines->GetCount(); ++i)
    EXPECT_NEAR(std::fabs(lines->GetItems(i).Area()), band, band * 1e-9) << i;
}

// A floor at 3.0 m, 3.0 m high, and the stair's geometry rows.
struct TStairRows {
  // The tables and fields are laid out first, then the model is set to Ready, and only after that
  // are rows added.
  TStairRows() {
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    auto floor = db->CreateTable("Floor")->Schema();
    Key(*floor, "ID");
    Data(*floor, "StructuralElevation", kFloat);
    Data(*floor, "Height", kFloat);
    auto geo = db->CreateTable("Stair_GEO")->Schema();
    Key(*geo, "ID");
    Data(*geo, "InsertPt", kBlob);
    Model->SetState(zeb::TZEBState::Ready);
    // Floor figures are in metres: 3.0 is read by the stair as 3000.
    Floor = AddRow(*Model->FindTable("Business", "Floor"),
                   {{"ID", 2}, {"StructuralElevation", 3.0}, {"Height", 3.0}});
  }
  // Without an insertion point the field is left unset, which is what tells an area stair from a
  // stair of parts.
  std::shared_ptr<zeb::IZEBRecord> Geo(bool insertPoint) {
    auto row = AddRow(*Model->FindTable("Business", "Stair_GEO"), {});
    if (insertPoint) {
      // Stored as the raw bytes of three doubles, in the order x, y, z.
      const double xyz[3] = {1000, 2000, 0};
      row->SetValue("InsertPt", base::Variant::FromBytes(
                                    std::string(reinterpret_cast<const char*>(xyz), sizeof xyz)));
    }
    return row;
  }
  // Declared before Floor, so it is destroyed after it.
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBRecord> Floor;
};

TEST(Stair, AnAreaStairIsATwentyMillimetrePlateOnItsFloor) {
  TStairRows rows;
  auto values = StairValues({});
  values->Geo = rows.Geo(false);
  auto stair = MakeStair<TMXTStairEDO>(29, StairFace(Rectangle(3000, 1200)), values, rows.Floor);
  EXPECT_FALSE(stair->HasInsertPoint());
  // These come straight from creating the stair: its floor's 3.0 m gives the bottom, and the fixed
  // thickness of 20 puts the top at 3020. The test supplied none of the three values.
  EXPECT_DOUBLE_EQ(values->GetFloat("BottomElev"), 3000);
  EXPECT_DOUBLE_EQ(values->GetFloat("TopElev"), 3020);
  EXPECT_DOUBLE_EQ(values->GetFloat("Thickness"), 20);
  const TMXTBox3d box = stair->GetBox();
  EXPECT_DOUBLE_EQ(box.MinZ, 3000);
  // The box takes in the whole floor height, 3000 + 3000, though the plate itself is only 20
  // thick.
  EXPECT_DOUBLE_EQ(box.MaxZ, 6000);
  EXPECT_DOUBLE_EQ(box.MaxX, 3000);
  auto body = stair->Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  // 3000 · 1200 · 20 = 72e6 mm³.
  EXPECT_NEAR(body->GetVolume() / 1e9, 0.072, 1e-9);
  EXPECT_NEAR(body->Box().MinZ, 3000, 1e-9);

  // Without a floor row the plate lies at 0.
  auto loose = MakeStair<TMXTStairEDO>(29, StairFace(Rectangle(3000, 1200)), StairValues({}));
  EXPECT_DOUBLE_EQ(loose->GetBaseElev(), 0);
  // With no floor height to reach up to, the box ends at the top of the plate.
  EXPECT_DOUBLE_EQ(loose->GetBoxTop(), 20);
  // A bad outline builds an empty solid.
  auto bent = MakeStair<TMXTStairEDO>(29, StairFace({{0, 0}, {1000, 1000}, {1000, 0}, {0, 1000}}),
                                      StairValues({}), rows.Floor);
  // These points cross each other like a bow tie. The stair doesn't rebuild such an outline but
  // returns a body with nothing in it.
  EXPECT_TRUE(bent->Build3DBody(true, 0)->IsEmpty());
}

TEST(Stair, AStairOfPartsHasAnInsertPointAndOverlapsNothing) {
  TStairRows rows;
  auto placed = StairValues({});
  placed->Geo = rows.Geo(true);
  auto stair = MakeStair<TMXTStairEDO>(29, std::make_unique<TMXTPointShape>(), placed, rows.Floor);
  EXPECT_TRUE(stair->HasInsertPoint());
  auto areaValues = StairValues({});
  areaValues->Geo = rows.Geo(false);
  auto area = MakeStair<TMXTStairEDO>(29, StairFace(Rectangle(3000, 1200)), areaValues, rows.Floor);
  // Same outline, values and floor as the stair before it, so the two lie exactly on each other
  // and must be found to relate.
  auto twin = MakeStair<TMXTStairEDO>(29, StairFace(Rectangle(3000, 1200)), areaValues, rows.Floor);
  // The insertion point alone makes the difference: a stair of parts reports no relation even with
  // an area stair on its own floor.
  EXPECT_FALSE(stair->GetOwnRelation(*area));
  EXPECT_TRUE(area->GetOwnRelation(*twin)) << "area stairs relate as other elements do";
  // No geometry row at all: no insertion point.
  auto bare = MakeStair<TMXTStairEDO>(29, StairFace(Rectangle(3000, 1200)), StairValues({}));
  EXPECT_FALSE(bare->HasInsertPoint());
}

TEST(Stair, FillStipplesMatchTheirBytes) {
  struct TCase {
    int Style;
    std::array<std::uint8_t, 8> Block;
  };
  const std::vector<TCase> cases = {
      {2, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}},
      {3, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
      {4, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},
      {5, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
      {6, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xFF}},
      {7, {0x41, 0x22, 0x14, 0x08, 0x14, 0x22, 0x41, 0x80}},
  };
  // The mask has 128 bytes, four to a row, and repeats the block every eight rows: bytes 0 to 3
  // all equal Block[0], bytes 4 to 7 Block[1], and byte 32 is Block[0] again.
  for (const auto& c : cases) {
    // Starts with the opposite of the expected answer, so the check fails if the call doesn't
    // write it.
    bool has = false;
    auto mask = MXTStairElements::GetFillStipple(c.Style, has);
    ASSERT_TRUE(mask.has_value()) << c.Style;
    EXPECT_TRUE(has);
    for (int i = 0; i < 128; ++i)
      EXPECT_EQ((*mask)[i], c.Block[(i / 4) % 8]) << c.Style << " " << i;
  }
  bool has = true;
  // Style 1 and an unknown style both return no mask, and only the flag tells them apart: false
  // for style 1, true for the others.
  EXPECT_FALSE(MXTStairElements::GetFillStipple(1, has).has_value());
  EXPECT_FALSE(has);
  // The flag is still false from the call above, so style 0 has to set it.
  for (int style : {0, 8, -1}) {
    EXPECT_FALSE(MXTStairElements::GetFillStipple(style, has).has_value());
    EXPECT_TRUE(has) << style;
  }
}

TEST(Stair, StartUpRegistersTheThreeStairClasses) {
  // Fills the class registry with the program's own classes; the numbers 29 to 31 are those the
  // tests above give to MakeStair.
  MXTElementModelStartup::Initialize();
  for (auto [type, name] : std::vector<std::pair<int, const char*>>{
           {29, "TMXTStairEDO"}, {30, "TMXTFlightEDO"}, {31, "TMXTSpiralFlightEDO"}}) {
    const TMXTEDOClass* edoClass = MXTElementDrawObj::EDOClassOfType(type);
    // Stops the test if a type has no class, before the name is read through the pointer.
    ASSERT_NE(edoClass, nullptr) << type;
    EXPECT_EQ(edoClass->Name, name);
  }
  // Closes what Initialize opened, once the class pointers are no longer used.
  MXTElementModelStartup::Finalize();
}

}  // namespace
}  // namespace mxt::test
