// The parametric stair: the seven layouts as tables of parts and elevations, the shape
// functions writing them into parts, the property writers, and the registration.

#include "model/param/param_stair.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/str_utils.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_dao.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/slab_elements.h"
#include "model/elements/stair_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/param_startup.h"
#include "model/param/section_fixture.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;
using MXTParamStair::BuildElevations;
using MXTParamStair::BuildLayout;

// Parameters "name=value;..." of a stair of the type.
TParamPolyInfo Info(int type, const std::string& params) {
  // The first piece of the text is ignored by the parser, so a plain x stands there; the type and
  // the parameters follow as second and third piece.
  return TParamPolyInfo("x+" + std::to_string(type) + "+" + params);
}

// Every parameter any layout reads, with plain values; a case replaces some.
std::string Params(const std::map<std::string, std::string>& own) {
  // The map sorts by name, so the assignments appear in the text in alphabetical order and not in
  // the order written here.
  std::map<std::string, std::string> all = {
      {"LTKD", "2400"},  {"TJKD", "100"},   {"TBKD", "280"},   {"TB1KD", "280"}, {"TB2KD", "300"},
      {"TB3KD", "250"},  {"N1", "10"},      {"N2", "8"},       {"N3", "6"},      {"TBGD", "150"},
      {"TB1GD", "150"},  {"TB2GD", "160"},  {"TB3GD", "170"},  {"PTCD", "1500"}, {"PT1CD", "1400"},
      {"PT2CD", "1300"}, {"BGZCD", "50"},   {"TL1KD", "200"},  {"TL2KD", "220"}, {"TL3KD", "240"},
      {"LGZCD", "100"},  {"LGZCD1", "110"}, {"LGZCD2", "120"}, {"T1KD", "1200"}, {"T2KD", "1100"},
      {"T3KD", "1000"}};
  // An own value replaces the default of the same name or adds a new one. A default can't be
  // removed this way, so the tests for missing parameters write their texts out by hand.
  for (const auto& [k, v] : own) all[k] = v;
  std::string text;
  for (const auto& [k, v] : all) text += (text.empty() ? "" : ";") + k + "=" + v;
  return text;
}

std::vector<int> KindsIn(const std::vector<MXTParamStair::TStairPart>& parts) {
  std::vector<int> kinds;
  for (const auto& p : parts) kinds.push_back(p.Kind);
  return kinds;
}

using TPts = std::vector<THVNVector2d>;

// Kinds 0 to 2 are flights, 3 and 4 landings, 5 to 7 beams. Type 255 lists kind 0 twice because
// its two flights share one kind; the other types give each flight a kind of its own. Flights and
// landings have four vertices, beams two end points. Type 256 has no layout and yields empty
// lists, not an exception.
TEST(ParamStairLayout, PartsOfEachType) {
  struct TCase {
    int Type;
    std::vector<int> Kinds;  // the parts in creation order
  };
  for (const auto& c : std::vector<TCase>{{255, {0, 0, 3, 5, 6, 7}},
                                          {257, {0, 1, 3, 4, 5, 6, 7}},
                                          {258, {0, 1, 3, 4, 5, 6, 7}},
                                          {259, {0, 1, 3, 5, 6}},
                                          {260, {0, 1, 3, 5, 6}},
                                          {261, {0, 5, 6}},
                                          {262, {0, 1, 2, 3, 4, 5}},
                                          {256, {}}}) {
    const auto parts = BuildLayout(c.Type, Info(c.Type, Params({})));
    EXPECT_EQ(KindsIn(parts), c.Kinds) << c.Type;
    for (const auto& p : parts)
      EXPECT_EQ(p.Points.size(), p.Kind >= 5 ? 2u : 4u) << c.Type << " kind " << p.Kind;
    // Elevations are matched to parts by position, so both lists need the same length for each
    // type.
    EXPECT_EQ(BuildElevations(c.Type, Info(c.Type, Params({})), 0).size(), parts.size()) << c.Type;
  }
}

// Traced for type 255: the flights are (2400 - 100) / 2 = 1150 wide and 10 · 280 = 2800 long, so
// flight 1 spans y from 1250 to 2400. The landing runs from x = 2800 to 2800 + 1500 + 50 = 4350
// and reaches 50 past the stair on both sides. Beam 2 has its axis half its width of 220 before
// the flight, at x = -110, and extends 100 beyond each side.
TEST(ParamStairLayout, VerticesOfTheNamedCases) {
  struct TCase {
    const char* Name;
    int Type;
    std::map<std::string, std::string> Params;
    std::size_t Part;  // position in the layout
    TPts Points;
  };
  const std::vector<TCase> cases = {
      {"261 flight", 261, {{"LTKD", "1200"}}, 0, {{0, 1200}, {0, 0}, {2800, 0}, {2800, 1200}}},
      // A decimal width reads 0 as a whole number; the beams take it as it is.
      {"261 decimal width: flight",
       261,
       {{"LTKD", "1200.5"}},
       0,
       {{0, 0}, {0, 0}, {2800, 0}, {2800, 0}}},
      {"261 decimal width: beam 2",
       261,
       {{"LTKD", "1200.5"}, {"TL2KD", "200"}},
       2,
       {{2900, -100}, {2900, 1300.5}}},
      {"255 flight 1", 255, {}, 0, {{0, 2400}, {0, 1250}, {2800, 1250}, {2800, 2400}}},
      {"255 flight 2", 255, {}, 1, {{2800, 0}, {2800, 1150}, {0, 1150}, {0, 0}}},
      {"255 landing", 255, {}, 2, {{2800, -50}, {4350, -50}, {4350, 2450}, {2800, 2450}}},
      {"255 beam 2", 255, {}, 4, {{-110, -100}, {-110, 2500}}},
      // X0 = PT2CD + L2 = 1300 + 2400; c = 1250, w = 1150.
      {"257 flight 1", 257, {}, 0, {{3700, 1250}, {3700, 2400}, {900, 2400}, {900, 1250}}},
      {"257 flight 2", 257, {}, 1, {{3700, 0}, {3700, 1150}, {1300, 1150}, {1300, 0}}},
      {"257 landing 2", 257, {}, 3, {{1300, 0}, {1300, 1150}, {0, 1150}, {0, 0}}},
      {"258 flight 2", 258, {}, 1, {{2400, 0}, {2400, 1150}, {0, 1150}, {0, 0}}},
      {"258 landing 2", 258, {}, 3, {{3700, 0}, {3700, 1150}, {2400, 1150}, {2400, 0}}},
      {"259 flight 2", 259, {}, 1, {{1200, 3900}, {1200, 2800}, {3600, 2800}, {3600, 3900}}},
      {"259 beam 1", 259, {}, 3, {{-110, -100}, {1310, -100}}},
      {"259 decimal T1KD: flight 1",
       259,
       {{"T1KD", "1200.5"}},
       0,
       {{0, 0}, {0, 0}, {0, 2800}, {0, 2800}}},
      {"259 decimal T1KD: landing",
       259,
       {{"T1KD", "1200.5"}},
       2,
       {{-50, 2800}, {1200.5, 2800}, {1200.5, 3950}, {-50, 3950}}},
      {"260 flight 2", 260, {}, 1, {{6600, 0}, {6600, 2400}, {4200, 2400}, {4200, 0}}},
      {"260 beam 2", 260, {}, 4, {{6710, -100}, {6710, 2500}}},
      // X3 = L2 + T1KD = 2400 + 1200; L3 = 1500.
      {"262 flight 3", 262, {}, 2, {{4600, 2800}, {3600, 2800}, {3600, 1300}, {4600, 1300}}},
      {"262 landing 2", 262, {}, 4, {{3600, 2800}, {4650, 2800}, {4650, 3950}, {3600, 3950}}},
      {"262 beam 1", 262, {}, 5, {{-100, 1200}, {4700, 1200}}},
      {"262 decimal T1KD: landing 1",
       262,
       {{"T1KD", "1200.5"}},
       3,
       {{-50, 2800}, {1200.5, 2800}, {1200.5, 3950}, {-50, 3950}}},
  };
  for (const auto& c : cases) {
    const auto parts = BuildLayout(c.Type, Info(c.Type, Params(c.Params)));
    // Stops the test before parts[c.Part] would read past the end of a layout that is too short.
    ASSERT_LT(c.Part, parts.size()) << c.Name;
    const auto& points = parts[c.Part].Points;
    ASSERT_EQ(points.size(), c.Points.size()) << c.Name;
    for (std::size_t i = 0; i < points.size(); ++i)
      EXPECT_TRUE(points[i].IsEqualTo(c.Points[i], 1e-9))
          << c.Name << " vertex " << i << ": " << points[i].X << ", " << points[i].Y;
  }
}

// A flight with N steps rises N + 1 times, hence 11 · 150 for N1=10. The entries follow the order
// of the parts, with flights given by their bottom and landings and beams by their top. Types 257
// and 258 differ in the fourth entry: landing 2 lies at the upper end of flight 2 in 257, but
// level with landing 1 in 258.
TEST(ParamStairLayout, ElevationsOfEachType) {
  // B = 3000; H (255) = 11 · 150; H1 = 11 · 150 = 1650, H2 = 9 · 160 = 1440, H3 = 7 · 170.
  struct TCase {
    int Type;
    std::vector<double> Elevations;
  };
  const double B = 3000, H = 1650, H1 = 1650, H2 = 1440, H3 = 1190;
  for (const auto& c :
       std::vector<TCase>{{255, {B, B + H, B + H, B + H, B + 2 * H, B + H}},
                          {257, {B, B + H1, B + H1, B + H1 + H2, B + H1, B + H1 + H2, B + H1}},
                          {258, {B, B + H1, B + H1, B + H1, B + H1, B + H1 + H2, B + H1}},
                          {259, {B, B + H1, B + H1, B, B + H1 + H2}},
                          {260, {B, B + H1, B + H1, B, B + H1 + H2}},
                          {261, {B, B, B + H1}},
                          {262, {B, B + H1, B + H1 + H2, B + H1, B + H1 + H2, B + H1 + H2 + H3}}}) {
    const auto elevations = BuildElevations(c.Type, Info(c.Type, Params({})), B);
    ASSERT_EQ(elevations.size(), c.Elevations.size()) << c.Type;
    for (std::size_t i = 0; i < elevations.size(); ++i)
      EXPECT_NEAR(elevations[i], c.Elevations[i], 1e-9) << c.Type << " part " << i;
  }
  // The texts as written: metres.
  const auto e255 = BuildElevations(255, Info(255, Params({})), B);
  // Elevations are computed in millimetres and written in metres without trailing zeros: 3000 +
  // 1650 = 4650 becomes 4.65, and 3000 + 2 · 1650 = 6300 becomes 6.3.
  EXPECT_EQ(MXTParamStair::ElevationText(e255[1]), "4.65");
  EXPECT_EQ(MXTParamStair::ElevationText(e255[4]), "6.3");
}

// Values that keep what is written, answer the part's geometry row and private record.
class TPartValues : public TRowPropValues {
 public:
  std::map<std::string, std::string> Written;
  std::shared_ptr<zeb::IZEBRecord> Geo, PropData;
  int Saves = 0;
  // Records the text form and leaves the geometry row untouched, so a test can tell a value handed
  // to the part from one that was already stored in its row.
  void SetValue(std::string_view name, const base::Variant& value) override {
    Written[std::string(name)] = value.AsString();
  }
  std::shared_ptr<zeb::IZEBRecord> GetGeoRecord() const override { return Geo; }
  std::shared_ptr<zeb::IZEBRecord> GetPropDataRecord() const override { return PropData; }
  // Just counts the call; the new values are read from the PropData record itself.
  void SavePropData(zeb::IZEBRecord&) override { ++Saves; }
};

// Geometry rows of flights, slabs and beams, and the beams' private records.
struct TPartRows {
  // The tables are defined before the model is set to Ready, and rows are added by Row afterwards.
  TPartRows() {
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    auto table = [&db](const char* name,
                       std::vector<std::pair<const char*, zeb::TZEBDataType>> fields) {
      auto schema = db->CreateTable(name)->Schema();
      Key(*schema, "ID");
      for (auto [field, type] : fields) Data(*schema, field, type);
    };
    table("Flight_GEO", {{"StepHeight", kFloat}, {"Thickness", kInt}, {"Height", kFloat}});
    table("Slab_GEO", {{"Thickness", kInt}});
    table("Beam_GEO", {{"SectionTypeID", kInt},
                       {"SectionWidth", kInt},
                       {"SectionHeight", kInt},
                       {"EndPtGradChangeHeight", kInt}});
    table("BeamProp", {{"StartPtTopElev", kShort}, {"EndPtTopElev", kShort}});
    Model->SetState(zeb::TZEBState::Ready);
  }
  // The new row gets no field values, so a field a writer leaves alone can be recognised by
  // IsNull.
  std::shared_ptr<zeb::IZEBRecord> Row(const char* table) {
    return AddRow(*Model->FindTable("Business", table), {});
  }
  std::shared_ptr<zeb::IZEBModel> Model;
};

// Follows the three calls a stair's parts go through: BuildSubShapes supplies one shape for each
// part of a kind, SetSubShapes fills in the geometry, and SetSubElevations writes the heights. At
// the end a text with a missing parameter goes through the last two, to show that a refused call
// leaves the parts as they were.
TEST(ParamStairShapes, FlightsLandingsAndBeamsOfAType255Stair) {
  TPartRows rows;
  const auto info = Info(255, Params({}));
  static const T255ParamEDOFunc func;
  std::vector<std::unique_ptr<TMXTElementDrawObj>> keep;
  // Wraps a shape into a part with its own recorded values and a new geometry row. Ownership goes
  // to keep, which has to outlive the raw pointers returned here. A flight's row gets the height
  // 1650 up front, because SetSubShapes is expected to pass that stored height on.
  auto part = [&](auto edo, std::unique_ptr<TMXTShape> shape, const char* geoTable) {
    auto values = std::make_shared<TPartValues>();
    values->Geo = rows.Row(geoTable);
    if (std::string(geoTable) == "Flight_GEO") values->Geo->SetAsFloat("Height", 1650);
    if (std::string(geoTable) == "Beam_GEO") values->PropData = rows.Row("BeamProp");
    edo->Create(nullptr, std::move(shape), values);
    auto* raw = edo.get();
    keep.push_back(std::move(edo));
    return std::make_pair(raw, values);
  };
  // The table keeps no owner of a row it hands back: the test holds it for the calls below.
  const auto anyRowHolder = rows.Row("Slab_GEO");
  const zeb::IZEBRecord& anyRow = *anyRowHolder;
  auto flightShapes = func.BuildSubShapes(0, anyRow, info);
  ASSERT_EQ(flightShapes.size(), 2u) << "two flights of kind 0";
  auto [f1, v1] = part(std::make_unique<TMXTFlightEDO>(), std::move(flightShapes[0]), "Flight_GEO");
  auto [f2, v2] = part(std::make_unique<TMXTFlightEDO>(), std::move(flightShapes[1]), "Flight_GEO");
  auto landingShapes = func.BuildSubShapes(3, anyRow, info);
  ASSERT_EQ(landingShapes.size(), 1u);
  auto [landing, lv] =
      part(std::make_unique<TMXTSlabEDO>(), std::move(landingShapes[0]), "Slab_GEO");
  auto beamShapes = func.BuildSubShapes(6, anyRow, info);
  ASSERT_EQ(beamShapes.size(), 1u);
  ASSERT_NE(dynamic_cast<TMXTLineShape*>(beamShapes[0].get()), nullptr);
  // The beam's line is held by a TMXTFlightEDO; the checks below look at its line shape and its
  // private record alone.
  auto [beam, bv] = part(std::make_unique<TMXTFlightEDO>(), std::move(beamShapes[0]), "Beam_GEO");
  EXPECT_TRUE(func.BuildSubShapes(4, anyRow, info).empty()) << "255 has no second landing";

  // Both flights of kind 0 are passed in one call, and their position in the list decides which
  // part of the layout they receive: f1 gets the upper strip from 1250 to 2400, f2 the lower one
  // from 0 to 1150.
  func.SetSubShapes(0, {f1, f2}, info);
  func.SetSubShapes(3, {landing}, info);
  func.SetSubShapes(6, {beam}, info);
  auto* face = dynamic_cast<TMXTFaceShape*>(f1->GetShape());
  const auto box = face->Outline().Box();
  EXPECT_DOUBLE_EQ(box.Y1, 1250);
  EXPECT_DOUBLE_EQ(box.Y2, 2400);
  EXPECT_DOUBLE_EQ(box.X2, 2800);
  ASSERT_EQ(face->GetEdgeInfoCount(), 4);
  // Edge 0 runs from (0, 2400) to (0, 1250), at the low end of flight 1. Exactly this one may
  // carry the start mark, since FindStartEdge below has to come back with index 0.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(dynamic_cast<IRecStairsStartEdgeInfo*>(face->GetEdgeInfo(i))->GetIsStart(), i == 0)
        << "the first edge starts the flight: " << i;
  EXPECT_EQ(static_cast<TMXTFlightEDO*>(f1)->FindStartEdge(), 0);
  EXPECT_EQ(v1->Written["Height"], "1650") << "the height is handed on to the flight";
  EXPECT_DOUBLE_EQ(dynamic_cast<TMXTFaceShape*>(f2->GetShape())->Outline().Box().Y2, 1150);
  EXPECT_DOUBLE_EQ(dynamic_cast<TMXTFaceShape*>(landing->GetShape())->Outline().Box().X1, 2800);
  auto* axis = dynamic_cast<TMXTLineShape*>(beam->GetShape())->GetLine();
  ASSERT_NE(axis, nullptr);
  EXPECT_TRUE(axis->StartPt().IsEqualTo({-110, -100}, 1e-9));

  // B = 3000: flight 2 and the landing at 4.65, beam 2's tops at 6.3.
  func.SetSubElevations(0, {f1, f2}, 3000, info);
  func.SetSubElevations(3, {landing}, 3000, info);
  func.SetSubElevations(6, {beam}, 3000, info);
  // Each kind of part takes its elevation in another place: a flight as BottomElev and a landing
  // as TopElev through its values, a beam as two top elevations in its private record.
  EXPECT_EQ(v1->Written["BottomElev"], "3");
  EXPECT_EQ(v2->Written["BottomElev"], "4.65");
  EXPECT_EQ(lv->Written["TopElev"], "4.65");
  EXPECT_EQ(bv->PropData->GetAsString("StartPtTopElev"), "6.3");
  EXPECT_EQ(bv->PropData->GetAsString("EndPtTopElev"), "6.3");
  // Both ends are changed in the record first and then saved together, so one save is expected and
  // not two.
  EXPECT_EQ(bv->Saves, 1);

  // A text without TJKD: nothing is written, and the name is in the message.
  const auto broken = Info(255, "LTKD=1000;N1=5;TBKD=200;TBGD=150");
  // Emptied so that the check at the end shows that neither of the two refused calls wrote
  // anything.
  v2->Written.clear();
  // A try block instead of EXPECT_THROW, because the message has to be looked at too: it must name
  // the missing parameter.
  try {
    func.SetSubShapes(0, {f1, f2}, broken);
    ADD_FAILURE() << "a missing parameter must be refused";
  } catch (const base::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("TJKD"), std::string::npos) << e.what();
  }
  // With LTKD=1000 in the broken text, a partly executed call would have changed the flight's
  // outline. It still ends at 1150, so the parameters are read before any part is touched.
  EXPECT_DOUBLE_EQ(dynamic_cast<TMXTFaceShape*>(f2->GetShape())->Outline().Box().Y2, 1150);
  // The elevations are refused as well, although N1 and TBGD, from which the rise is calculated,
  // are present in the text.
  EXPECT_THROW(func.SetSubElevations(0, {f1, f2}, 0, broken), base::Exception);
  EXPECT_TRUE(v2->Written.empty());
}

// The stored height of a flight is (N + 1) times the step height: N2=12 and TB2GD=150 give 13 ·
// 150 = 1950. A count of 12.5 reads 0 as a whole number and leaves a single rise of 150. Several
// cases also set a similarly named parameter to 1, so a writer that reads the wrong name shows up
// in the result.
TEST(ParamStairWriters, PropertiesOfEachKind) {
  TPartRows rows;
  struct TCase {
    const char* Name;
    const TParamElementFunc* Writer;
    int Kind;
    const char* Table;
    std::map<std::string, std::string> Params;
    std::map<std::string, double> Expected;  // empty: nothing written
  };
  // Static, because the table below keeps pointers to these writers.
  static const T255StairFunc w255;
  static const T257StairFunc w257;
  static const T259StairFunc w259;
  static const T260StairFunc w260;
  static const T261StairFunc w261;
  static const T262StairFunc w262;
  const std::vector<TCase> cases = {
      {"257 flight 2",
       &w257,
       1,
       "Flight_GEO",
       {{"TB2GD", "150"}, {"TB2HD", "120"}, {"N2", "12"}},
       {{"StepHeight", 150}, {"Thickness", 120}, {"Height", 1950}}},
      {"255 flight reads TBGD, TBHD, N1",
       &w255,
       0,
       "Flight_GEO",
       {{"TBGD", "160"}, {"TBHD", "100"}, {"N1", "9"}, {"TB1GD", "1"}, {"TB1HD", "1"}},
       {{"StepHeight", 160}, {"Thickness", 100}, {"Height", 1600}}},
      {"decimal thickness and count read 0",
       &w257,
       0,
       "Flight_GEO",
       {{"TB1GD", "150"}, {"TB1HD", "120.5"}, {"N1", "12.5"}},
       {{"StepHeight", 150}, {"Thickness", 0}, {"Height", 150}}},
      {"259 landing: PTBHD",
       &w259,
       3,
       "Slab_GEO",
       {{"PTBHD", "110"}, {"PTB1HD", "1"}},
       {{"Thickness", 110}}},
      {"260 landing: PTB1HD",
       &w260,
       3,
       "Slab_GEO",
       {{"PTBHD", "1"}, {"PTB1HD", "130"}},
       {{"Thickness", 130}}},
      {"262 landing 2: PTB2HD", &w262, 4, "Slab_GEO", {{"PTB2HD", "140"}}, {{"Thickness", 140}}},
      {"beam",
       &w257,
       7,
       "Beam_GEO",
       {{"TL3KD", "250"}, {"TL3GD", "400"}},
       {{"SectionTypeID", 0},
        {"SectionWidth", 250},
        {"SectionHeight", 400},
        {"EndPtGradChangeHeight", 400}}},
      {"262 has one beam", &w262, 6, "Beam_GEO", {{"TL2KD", "250"}, {"TL2GD", "400"}}, {}},
      {"261 has no landing", &w261, 3, "Slab_GEO", {{"PTBHD", "100"}, {"PTB1HD", "100"}}, {}},
  };
  for (const auto& c : cases) {
    TParamSubRows sub;
    sub.Geo = rows.Row(c.Table);
    std::string text;
    for (const auto& [k, v] : c.Params) text += (text.empty() ? "" : ";") + k + "=" + v;
    // The type in the text is 0 throughout: which parameters are read depends on the writer object
    // and the kind, not on the type in the text.
    c.Writer->WriteSubProps(c.Kind, sub, TParamPolyInfo("x+0+" + text));
    // Starts at 1 to skip the key field ID. The remaining fields are checked in both directions:
    // an expected one must hold its value, and one that is not expected must still be null.
    for (int i = 1; i < sub.Geo->FieldCount(); ++i) {
      const std::string field = sub.Geo->Field(i)->Name();
      auto it = c.Expected.find(field);
      if (it == c.Expected.end()) {
        EXPECT_TRUE(sub.Geo->IsNull(field)) << c.Name << ": " << field;
      } else {
        EXPECT_DOUBLE_EQ(sub.Geo->GetAsFloat(field), it->second) << c.Name << ": " << field;
      }
    }
  }
  // A missing parameter: nothing written.
  TParamSubRows sub;
  sub.Geo = rows.Row("Flight_GEO");
  // TB2HD is missing here. StepHeight has to stay null although its own parameter TB2GD is
  // present, so the writer must read what it needs before it writes the first field.
  EXPECT_THROW(w257.WriteSubProps(1, sub, TParamPolyInfo("x+0+TB2GD=150;N2=12")), base::Exception);
  EXPECT_TRUE(sub.Geo->IsNull("StepHeight"));
  // The kind tables.
  for (int kind = 0; kind < 8; ++kind)
    EXPECT_EQ(w262.GetSubElementType(kind), kind < 3 ? 30 : kind < 5 ? 19 : 15) << kind;
  EXPECT_EQ(w255.GetSubNamePattern(6), "楼梯_%s_梯梁2");
}

TEST(ParamStair, StartUpRegistersTheClassTheShapeFunctionsAndTheDescriptions) {
  // The scope carries out the registration the rest of the test relies on, so it has to stay alive
  // until the end.
  MXTParamModelStartup::TScope startup;
  // Tries to register another class for type 29, which is already taken by the start-up. The call
  // returns the class that stays in force, and that must still be the stair's own, not the one
  // named Other.
  const TMXTEDOClass* kept = MXTElementDrawObj::RegisterParamEDOClass(
      MXTElementDrawObj::EDOClassOf<TMXTParamElementDrawObj>("Other"), 29);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->Name, "TMXTParamStairEDO");
  for (int type : MXTParamStair::kStairTypes) {
    EXPECT_NE(MXTParamElementDrawObj::FindParamEDOFunc(type), nullptr) << type;
    const TParamElementInfo* info = MXTParamElementUtils::ParamElementInfo(type);
    ASSERT_NE(info, nullptr) << type;
    EXPECT_NE(info->ElementFunc, nullptr);
    std::vector<int> kinds;
    for (const auto& sub : info->SubElements) kinds.push_back(sub.Kind);
    // The registered sub-elements must have the same kinds in the same order as KindsOf, so the
    // two lists have to be changed together.
    EXPECT_EQ(kinds, MXTParamStair::KindsOf(type)) << type;
  }
  EXPECT_EQ(MXTParamElementDrawObj::FindParamEDOFunc(256), nullptr);
  EXPECT_EQ(MXTParamElementUtils::ParamElementInfo(256), nullptr);
  struct TNames {
    int Type, Kind;
    std::vector<std::string> Names;
  };
  for (const auto& c : std::vector<TNames>{{255, 3, {"PTCD"}},
                                           {255, 0, {}},
                                           {257, 4, {"PT2CD"}},
                                           {258, 3, {"PT1CD"}},
                                           {259, 3, {}},
                                           {260, 3, {"PT1CD"}},
                                           {261, 6, {"TL2KD", "TL2GD"}},
                                           {262, 5, {"TL1KD", "TL1GD"}},
                                           {262, 4, {}}}) {
    const TParamElementInfo* info = MXTParamElementUtils::ParamElementInfo(c.Type);
    ASSERT_NE(info, nullptr);
    // Without this flag a kind missing from the description would pass unnoticed, as the
    // comparison inside the loop would never run.
    bool found = false;
    for (const auto& sub : info->SubElements)
      if (sub.Kind == c.Kind) {
        found = true;
        EXPECT_EQ(sub.ParamNames, c.Names) << c.Type << " kind " << c.Kind;
      }
    EXPECT_TRUE(found) << c.Type << " kind " << c.Kind;
  }
}

// Lets a test decide which floor record an element sees, including none, without storing the
// element in a model.
template <class T>
class TOnFloor : public T {
 public:
  std::shared_ptr<zeb::IZEBRecord> GetFloorRecord() const override { return Floor; }
  std::shared_ptr<zeb::IZEBRecord> Floor;
};

// With a floor the stair takes its bottom from the BottomElev text, 3.6 m read as 3600 mm. Without
// one the same text is passed over by GetBottomElev, and the z of the insertion point, 750,
// counts.
TEST(ParamStair, BottomElevationFromTheFloorOrTheInsertionPoint) {
  TPartRows rows;
  auto make = [](std::shared_ptr<zeb::IZEBRecord> floor, const char* bottom) {
    auto stair = std::make_unique<TOnFloor<TMXTParamStairEDO>>();
    // The floor is set before Create and LoadProps, so it is already in place when the properties
    // are read.
    stair->Floor = std::move(floor);
    stair->SetElementTypeID(29);
    auto point = std::make_unique<TMXTPointShape>();
    point->SetInsertPoint3d({100, 200, 750});
    auto values = std::make_shared<TRowPropValues>();
    values->Texts = {{"BottomElev", bottom}};
    stair->Create(nullptr, std::move(point), values);
    stair->LoadProps(values.get());
    return stair;
  };
  // A slab row serves as the floor here. It has no elevation field, so the 3600 can come from the
  // BottomElev text alone.
  auto onFloor = make(rows.Row("Slab_GEO"), "3.6");
  EXPECT_DOUBLE_EQ(onFloor->GetBottomElevField(), 3600);
  EXPECT_DOUBLE_EQ(onFloor->GetBottomElev(), 3600);
  EXPECT_DOUBLE_EQ(onFloor->GetPropValues()->GetFloat("BottomElev"), 3600);
  auto loose = make(nullptr, "3.6");
  EXPECT_DOUBLE_EQ(loose->GetBottomElev(), 750) << "the insertion point's z";
}

// A stored stair of type 261 whose flight is stored under it. Sides of a comparison are built
// while their models load: the stair then keeps its parts' stored elevations, however its own
// bottom says otherwise; once the model is open for change, it moves them.
TEST(ParamStairInModel, NoWriteBackIntoItsPartsWhileItsModelLoads) {
  MXTElementModelStartup::TScope elementModel;
  MXTParamModelStartup::TScope params;
  // Replaces the reading of stored geometry: non-empty data becomes a plain point shape and empty
  // data no shape. The content is not interpreted, which is why the bytes stored for the stair
  // below just have to be there.
  MXTZEBLoadDAO::SetShapeHooks(
      {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
         if (stream.Size() == 0) return nullptr;
         return std::make_unique<TMXTPointShape>();
       },
       nullptr, nullptr});
  auto model = SectionModel();
  auto db = model->DatabaseByName("Business");
  // The model is switched to Design for adding the two geometry tables and back to Ready before
  // rows are put into them.
  model->SetState(zeb::TZEBState::Design);
  for (auto [table, fields] :
       std::vector<std::pair<const char*, std::vector<std::pair<const char*, zeb::TZEBDataType>>>>{
           {"Stair_GEO", {{"SectionInfo", kBlob}, {"BottomElev", kShort}}},
           {"Flight_GEO",
            {{"StepHeight", kFloat},
             {"Thickness", kInt},
             {"Height", kFloat},
             {"BottomElev", kShort}}}}) {
    auto schema = db->CreateTable(table)->Schema();
    Key(*schema, "ID");
    Ref(*schema, "ElementID", "Element");
    for (auto [field, type] : fields) Data(*schema, field, type);
  }
  model->SetState(zeb::TZEBState::Ready);
  auto types = model->FindTable("Business", "ElementTypeDict");
  AddRow(*types, {{"ID", 29}, {"Code", "Stair"}, {"Description", "楼梯"}});
  AddRow(*types, {{"ID", 30}, {"Code", "Flight"}, {"Description", "梯段"}});
  auto elements = model->FindTable("Business", "Element");
  AddRow(*elements, {{"ID", 1}, {"ElementTypeID", 29}, {"FloorID", 1}, {"Description", "LT-1"}});
  AddRow(*model->FindTable("Business", "ElementDrawObj"),
         {{"ID", 10},
          {"ElementID", 1},
          {"FloorID", 1},
          {"OtherInfo", 0},
          {"GeoData", base::Variant::FromBytes("stair")}});
  auto stairGeo = AddRow(*model->FindTable("Business", "Stair_GEO"), {{"ElementID", 1}});
  // Type 261 has one flight and two beams. A row is stored below for the flight alone, so that is
  // the part the test follows.
  stairGeo->SetValue("SectionInfo", MXTCommonUtils::TextToBlobDefault("x+261+" + Params({})));
  stairGeo->SetAsString("BottomElev", "0");
  // The row has to match in three ways to count as the stair's flight: its name follows the
  // pattern for kind 0 with LT-1 filled in, ElementParamPID points to element 1, and ParamSubID is
  // the kind.
  AddRow(*elements,
         {{"ID", 2},
          {"ElementTypeID", 30},
          {"FloorID", 1},
          {"Description", base::StringReplace(MXTParamElementUtils::SubNamePattern(29, 0), "%s",
                                              "LT-1", false, false)},
          {"ElementParamPID", 1},
          {"ParamSubID", 0}});
  AddRow(*model->FindTable("Business", "Flight_GEO"), {{"ElementID", 2}, {"BottomElev", "0"}});

  TMXTZEBDataSource source;
  source.Model = model;
  TMXTEDOContainer container(source, true, nullptr, "", nullptr);
  // 10 is the ID of the draw object row; the element it belongs to has the ID 1.
  auto* stair = dynamic_cast<TMXTParamStairEDO*>(container.LoadEDOByID(10));
  ASSERT_NE(stair, nullptr);
  // The parts have to be built before they can be asked for by their kind in the next step.
  ASSERT_TRUE(TMXTParamEDOFunc::BuildSubElements(*stair));
  const auto flights = stair->GetSubEDOsByParamSubID(0);
  ASSERT_EQ(flights.size(), 1u);
  container.AddEDO(*flights[0]);
  // The flight as its side stored it, away from where the stair would put it.
  auto flightRow = model->FindTable("Business", "Flight_GEO")->Item(0);
  // 9 can't result from the stair in this test. Its flight starts at the stair's own bottom, which
  // is set to 3 and later to 3.6, so any write-back would replace the 9 and be noticed.
  flightRow->SetAsString("BottomElev", "9");

  // The row is changed behind the stair's back; the stair notices it when ReloadProps reads the
  // row again.
  stairGeo->SetAsString("BottomElev", "3");
  // This state is what holds back the write to the flight. The stair's own field still has to
  // follow its row, since reading is not affected.
  model->SetState(zeb::TZEBState::Load);
  MXTElementDrawObj::ReloadProps(*stair);
  EXPECT_DOUBLE_EQ(stair->GetBottomElevField(), 3000) << "the stair reads its own row";
  EXPECT_EQ(flightRow->GetAsString("BottomElev"), "9") << "its flight keeps what is stored";

  model->SetState(zeb::TZEBState::Ready);
  // A new value, so that the second reload again finds a bottom that differs from the one the
  // stair holds.
  stairGeo->SetAsString("BottomElev", "3.6");
  MXTElementDrawObj::ReloadProps(*stair);
  EXPECT_NE(flightRow->GetAsString("BottomElev"), "9") << "open for change, it re-elevates";
  // Takes the hooks out again, so that they don't affect the loading of shapes in tests that run
  // later in the same process.
  MXTZEBLoadDAO::SetShapeHooks({});
}

}  // namespace
}  // namespace mxt::test
