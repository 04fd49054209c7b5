/*
 * Checks earthwork elements (excavations, pits, trenches and their backfills) and the builders of
 * sloped-bottom solids against volumes, outlines and messages worked out by hand. Most element
 * tests set up an in-memory project whose rule tables hold the slope and working-face switches,
 * feed an element from a shape and map-backed property values, and then compare its body for
 * quantity work with its body for drawing. The solids tests mostly skip the project and hand a
 * bottom plane and a top level straight to the builder. Elevation texts and the ground elevation
 * are in metres while depths and geometry are in millimetres, so "-2" with Depth 2000 puts the top
 * at 0. Volumes are divided by kM3 to compare cubic metres.
 */
#include "model/elements/earthwork_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <type_traits>

#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_validation.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/earthwork_solids.h"
#include "model/elements/element_test_helpers.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// Property values held in plain maps, so a test can give an element its inputs without a geometry
// table, change them after the element exists and read back what the element wrote. Numbers live
// in the inherited Integers and Floats, texts in the map added here.
class TEarthValues : public TMapPropValues {
 public:
  // A text that was not given reads as an empty string; HasField is what tells a missing property
  // from an empty one.
  std::string GetStoredString(std::string_view name) const override {
    auto it = Texts.find(name);
    return it == Texts.end() ? std::string() : it->second;
  }
  // A name counts as present if either the text map or the base class knows it. Tests leave a name
  // such as "Depth" out of all the maps to stand for a null property.
  bool HasField(std::string_view name) const override {
    return Texts.count(name) || TMapPropValues::HasField(name);
  }
  // Integer properties read as numbers too, as the engine's fields do.
  double GetStoredFloat(std::string_view name) const override {
    // Floats wins over Integers for the same name. {"Depth", 2000} given as an integer therefore
    // reads as 2000.0 until something stores a float under "Depth"; a name found in neither map is
    // left to GetFloat.
    auto it = Integers.find(name);
    return Floats.count(name) || it == Integers.end() ? GetFloat(name) : it->second;
  }
  // Writes land in Floats even when the name was given as an integer. Since GetStoredFloat looks
  // there first, the next read as a number returns the written value, and tests can inspect Floats
  // directly.
  void SetValue(std::string_view name, const base::Variant& value) override {
    Floats[std::string(name)] = value.AsDouble();
  }
  // The transparent comparator std::less<> lets find and count take a string_view without building
  // a std::string first.
  std::map<std::string, std::string, std::less<>> Texts;
};

// A project with both calculation-rule tables of earthwork switches, its ground elevation
// and bid mode, elements and the backfill layer table.
struct TEarthProject {
  std::shared_ptr<zeb::IZEBModel> Model;

  // The order of the names is a contract with the constructor, which matches its vectors to them
  // by index: 0 and 1 are slope and working face of the mass excavation, 2 and 3 of the pit, 4 and
  // 5 of the trench.
  static const std::vector<const char*>& Switches() {
    static const std::vector<const char*> names{
        "ExcavateEarthSlopeCalcMethod", "ExcavatedEarthWorkWorkingFaceCalcMethod",
        "PitEarthSlopeCalcMethod",      "PitEarthWorkWorkingFaceCalcMethod",
        "DitchEarthSlopeCalcMethod",    "DitchEarthWorkWorkingFaceCalcMethod"};
    return names;
  }

  // bq and norm: one value per switch, in the order of Switches().
  TEarthProject(int bidMode, std::vector<int> bq, std::vector<int> norm, double ground = 0) {
    RegisterShapeClasses();
    // The model is built in three steps: tables and columns first, rows once the state is Load,
    // and Ready at the end, after which tests add their elements.
    Model = Engine()->CreateModel(true);
    auto db = Model->CreateDatabase("Business");
    auto info = db->CreateTable("ProjInfo")->Schema();
    Key(*info, "ID");
    Data(*info, "GroundElev", kFloat);
    Data(*info, "BidMode", kInt);
    auto element = db->CreateTable("Element")->Schema();
    Key(*element, "ElementID");
    Data(*element, "ElementTypeID", kInt);
    Data(*element, "Description", kShort);
    Ref(*element, "ElementPID", "Element");
    Ref(*element, "ElementParamPID", "Element");
    Data(*element, "UnitFlag", kBool);
    Data(*element, "IsParam", kBool);
    auto layers = db->CreateTable("ExcavatedEarthBackfillUnit_GEO")->Schema();
    Key(*layers, "ID");
    Ref(*layers, "ElementID", "Element");
    Data(*layers, "Depth", kFloat);
    // Both rule databases get a table of the same name with the same columns, so what separates
    // them is the database name alone, and a test can fill them with opposite values.
    for (const char* name : {"BQCalcRule", "NormCalcRule"}) {
      auto setting = Model->CreateDatabase(name)->CreateTable("EarthworkCalcSetting")->Schema();
      Key(*setting, "ID");
      for (const char* field : Switches()) Data(*setting, field, kInt);
    }
    Model->SetState(zeb::TZEBState::Load);
    AddRow(*Model->FindTable("Business", "ProjInfo"),
           {{"ID", 1}, {"GroundElev", ground}, {"BidMode", bidMode}});
    for (auto [name, values] : {std::pair{"BQCalcRule", bq}, std::pair{"NormCalcRule", norm}}) {
      auto table = Model->FindTable(name, "EarthworkCalcSetting");
      auto row = table->NewRecord();
      row->SetID(1);
      // The bound is the number of switches, and at() throws when a vector is shorter, so a test
      // that passes too few values fails at once instead of leaving columns null.
      for (std::size_t i = 0; i < Switches().size(); ++i)
        row->SetValue(Switches()[i], base::Variant(values.at(i)));
      table->Append(row);
    }
    Model->SetState(zeb::TZEBState::Ready);
  }

  // Adds an element row and returns it for use as the record behind the property values. The types
  // used below are 40 excavation, 41 trench, 42 pit, 43 excavation backfill, 44 trench backfill,
  // 45 pit backfill and 87 backfill layer.
  std::shared_ptr<zeb::IZEBRecord> Element(int id, int type, int parent = 0, bool unit = false) {
    auto table = Model->FindTable("Business", "Element");
    auto row = table->NewRecord();
    row->SetID(id);
    row->SetValue("ElementTypeID", base::Variant(type));
    row->SetValue("UnitFlag", base::Variant(unit));
    // Parent 0 means no parent: "ElementPID" is left null rather than pointing at a row 0.
    if (parent) row->SetValue("ElementPID", base::Variant(parent));
    return table->Append(row);
  }
  // Gives the unit element elementID its depth in the layer table. That element row should exist
  // already, because "ElementID" is a reference to it.
  void Layer(int elementID, double depth) {
    AddRow(*Model->FindTable("Business", "ExcavatedEarthBackfillUnit_GEO"),
           {{"ElementID", elementID}, {"Depth", depth}});
  }
};

// The maps are taken by value and moved in. The result is shared, so a test that keeps its pointer
// can alter the maps after the element was made; the element notices such a change once CacheProps
// runs.
std::shared_ptr<TEarthValues> EarthValues(std::shared_ptr<zeb::IZEBRecord> row,
                                          std::map<std::string, std::string, std::less<>> texts,
                                          std::map<std::string, std::int32_t, std::less<>> ints,
                                          std::map<std::string, double, std::less<>> floats = {}) {
  auto values = std::make_shared<TEarthValues>();
  values->ElementRecord = std::move(row);
  values->Texts = std::move(texts);
  values->Integers = std::move(ints);
  values->Floats = std::move(floats);
  return values;
}

// Adds the polygons in the order given, which also fixes the order of the edges: those of the
// first polygon come before those of the second. The face takes ownership of the outline.
std::unique_ptr<TMXTFaceShape> EarthFace(std::vector<geom::THVNPolygon2d> polygons) {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  for (auto& p : polygons) outline->Add(p);
  auto face = std::make_unique<TMXTFaceShape>();
  face->SetOutline(std::move(outline));
  return face;
}

// Takes the low corner, then the high one. The box runs counter-clockwise, with edge 0 along y =
// y1 and edge 1 along x = x2; tests that give one edge its own width or factor rely on this, and
// so do those that call Reverse to get an island.
geom::THVNPolygon2d EarthBox(double x1, double y1, double x2, double y2) {
  return geom::THVNPolygon2d::FromBox({x1, y1, x2, y2});
}

template <class T>
std::unique_ptr<T> MakeEarth(std::unique_ptr<TMXTShape> shape, std::shared_ptr<IPropValues> values,
                             TMXTElementDrawObj* parent = nullptr) {
  // Create comes first because AfterLoad works on the shape and values it hands over; among other
  // things it fills in edge widths that are still negative. Backfill layers pass a null shape and
  // a parent instead.
  auto edo = std::make_unique<T>();
  edo->Create(parent, std::move(shape), std::move(values));
  edo->AfterLoad();
  return edo;
}

// The 10000 x 6000 excavation at -2000, Depth 2000, working face 300, slope 0.5.
std::unique_ptr<TMXTExcavatedEarthEDO> Excavation(TEarthProject& project, double slope = 0.5,
                                                  int workingFace = 300) {
  // The top is not given but follows from bottom and depth: -2000 + 2000 = 0.
  return MakeEarth<TMXTExcavatedEarthEDO>(
      EarthFace({EarthBox(0, 0, 10000, 6000)}),
      EarthValues(project.Element(1, 40), {{"BottomElev", "-2"}},
                  {{"Depth", 2000}, {"WorkingFaceWidth", workingFace}}, {{"SlopeFactor", slope}}));
}

// Returns -1 when there is no body at all, so that a missing body cannot pass for an empty one.
// Tests that expect 0 thereby also check that a body came back.
double EarthVolume(TMXTCustomModelEdo& edo, bool forCalc) {
  auto body = edo.Build3DBody(forCalc, 0);
  return body ? body->GetVolume() : -1;
}

// A frustum between a w0 x h0 bottom and a w1 x h1 top, height z: the prismatoid rule.
double Frustum(double w0, double h0, double w1, double h1, double z) {
  // The rule is exact here because both sides change linearly with height, which makes the section
  // area quadratic. For 10600 x 6600 to 12600 x 8600 over 2000 the areas are 69.96, 88.16
  // (mid-height) and 108.36 m2, so (69.96 + 4 * 88.16 + 108.36) * 2 / 6 = 176.99 m3. The result
  // itself is in cubic millimetres.
  return z / 6 * (w0 * h0 + 4 * ((w0 + w1) / 2) * ((h0 + h1) / 2) + w1 * h1);
}

TEST(EarthworkElements, ExcavationSlopesAndWorkingFacesFollowTheSettingsInQuantityWorkOnly) {
  // Bid mode 1 reads "BQCalcRule", any other mode "NormCalcRule"; the other table is set
  // the opposite way so that a wrong pick shows.
  struct TCase {
    int BidMode;
    int Slope, Face;
    double CalcM3;
  };
  // The working face adds 300 on each side of 10000 x 6000, giving the 10600 x 6600 bottom; slope
  // 0.5 over 2000 then adds 1000 on each side for the top.
  const double full = Frustum(10600, 6600, 12600, 8600, 2000) / kM3;  // 176.99
  // Pins the Frustum helper to a number worked by hand, since many expectations in the other tests
  // rest on it.
  EXPECT_NEAR(full, 176.99, 0.005);
  for (const auto& c : std::vector<TCase>{
           {1, 1, 1, full},
           {3, 1, 1, full},
           {1, 1, 0, Frustum(10000, 6000, 12000, 8000, 2000) / kM3},  // 154.67
           {1, 0, 1, 120},  // the working face of a mass excavation goes with its slope
           {3, 0, 0, 120}}) {
    SCOPED_TRACE(testing::Message() << c.BidMode << " " << c.Slope << c.Face);
    const std::vector<int> chosen{c.Slope, c.Face, 0, 0, 0, 0};
    // Just the two mass-excavation switches are flipped. The pit and trench switches stay 0 in
    // both tables, so they cannot account for a difference.
    const std::vector<int> other{1 - c.Slope, 1 - c.Face, 0, 0, 0, 0};
    TEarthProject project(c.BidMode, c.BidMode == 1 ? chosen : other,
                          c.BidMode == 1 ? other : chosen);
    auto edo = Excavation(project);
    EXPECT_EQ(edo->GetSlopeCalcMethod(), c.Slope == 1);
    EXPECT_NEAR(EarthVolume(*edo, true) / kM3, c.CalcM3, 1e-6);
    // Drawing keeps both, and so do outline and box.
    EXPECT_NEAR(EarthVolume(*edo, false) / kM3, full, 1e-6);
    auto calc = edo->GetCalcOutline2d();
    const geom::THVNBox2d plan = calc->Box();
    EXPECT_NEAR(plan.Width(), 12600, 1e-6);
    EXPECT_NEAR(plan.Height(), 8600, 1e-6);
    // The left side moves out by the working face and the slope together: 300 + 1000.
    EXPECT_NEAR(plan.X1, -1300, 1e-6);
    // The plain outline includes the working face but not the slope: 10000 + 2 * 300.
    EXPECT_NEAR(edo->GetOutline2d()->Box().Width(), 10600, 1e-6);
    // Marked dirty so that the box is worked out from the present state and not taken from an
    // earlier one.
    edo->SetBoxDirty(true);
    const TMXTBox3d box = edo->GetBox();
    EXPECT_NEAR(box.MinZ, -2000, 1e-9);
    EXPECT_NEAR(box.MaxZ, 0, 1e-9);
    EXPECT_NEAR(box.MaxX - box.MinX, 12600, 1e-6);
    // Holds for the cases with the slope switch off too: leaving the slope out by setting is not
    // the same as dropping one that no body can have.
    EXPECT_FALSE(edo->SlopeDropped());
  }
}

TEST(EarthworkElements, AClockwiseSecondPolygonIsTakenOut) {
  TEarthProject project(1, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1});
  geom::THVNPolygon2d island = EarthBox(4000, 2000, 6000, 4000);
  // A box runs counter-clockwise, so reversing it gives the clockwise direction that marks a
  // polygon as an island.
  island.Reverse();
  auto edo = MakeEarth<TMXTExcavatedEarthEDO>(
      EarthFace({EarthBox(0, 0, 10000, 6000), island}),
      EarthValues(project.Element(1, 40), {{"BottomElev", "-2"}},
                  {{"Depth", 2000}, {"WorkingFaceWidth", 0}}, {{"SlopeFactor", 0}}));
  // 10 x 6 x 2 less the 2 x 2 x 2 island.
  EXPECT_NEAR(EarthVolume(*edo, true) / kM3, 112, 1e-6);
}

TEST(EarthworkElements, DepthReadsTheGroundWhenNullAndMustBePositive) {
  TEarthProject project(1, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, -0.3);
  // "Depth" is absent here, so it is taken from the ground: -300 - (-2300) = 2000. The top then
  // lies at the ground, -300, and not at 0.
  auto fromGround = MakeEarth<TMXTExcavatedEarthEDO>(
      EarthFace({EarthBox(0, 0, 10000, 6000)}),
      EarthValues(project.Element(1, 40), {{"BottomElev", "-2.3"}}, {{"WorkingFaceWidth", 0}}));
  EXPECT_NEAR(fromGround->GetDepth(), 2000, 1e-9);
  EXPECT_NEAR(fromGround->GetTopElev(), -300, 1e-9);

  // A stored 0 is not null. Had it been replaced from the ground, the depth would be -300 + 2000 =
  // 1700 and the check would pass.
  auto flat = MakeEarth<TMXTExcavatedEarthEDO>(
      EarthFace({EarthBox(0, 0, 10000, 6000)}),
      EarthValues(project.Element(2, 40), {{"BottomElev", "-2"}}, {{"Depth", 0}}));
  TMXTCheckEDOErrList errors;
  EXPECT_FALSE(flat->CheckOwnParent(&errors));
  EXPECT_EQ(errors.GetMessages(), std::vector<std::string>{kMsgEarthDepthInvalid});
  EXPECT_FALSE(fromGround->CanApplySlopeFactor(-0.1));
  EXPECT_TRUE(fromGround->CanApplySlopeFactor(0.5));
}

TEST(EarthworkElements, AnEmptyDepthTextShowsTheDepthWorkedWith) {
  // Ground -0.30025 m over a bottom at -2.3 m: a null Depth works with 1999.75.
  TEarthProject project(1, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, -0.30025);
  auto edo = MakeEarth<TMXTExcavatedEarthEDO>(
      EarthFace({EarthBox(0, 0, 10000, 6000)}),
      EarthValues(project.Element(1, 40), {{"BottomElev", "-2.3"}}, {{"WorkingFaceWidth", 0}}));
  // GetCalcPropText is asked about a record's field, and the project has no table with these
  // columns. A second small model supplies a row whose fields carry the two names under test.
  auto model = Engine()->CreateModel(true);
  auto schema = model->CreateDatabase("Business")->CreateTable("Shown")->Schema();
  Key(*schema, "ID");
  Data(*schema, "depth", kInt);
  Data(*schema, "Thickness", kInt);
  model->SetState(zeb::TZEBState::Load);
  auto row = AddRow(*model->FindTable("Business", "Shown"), {{"ID", 1}});
  struct TCase {
    const char* Field;
    std::string Text, Shown;
  };
  for (const auto& c : std::vector<TCase>{{"depth", "", "1999.8"},
                                          {"depth", "2000", "2000"},  // a stored text stays
                                          {"Thickness", "", ""}}) {
    std::string text = c.Text;
    // The text goes in and out through the same variable. It is replaced only when it comes in
    // empty and the field is the depth, and then with one decimal: 1999.75 becomes 1999.8.
    edo->GetCalcPropText(*row->Field(c.Field), text);
    EXPECT_EQ(text, c.Shown) << c.Field << " " << c.Text;
  }
}

TEST(EarthworkElements, SlopeAnglesSetTheirCotangentCappedAt10) {
  TEarthProject project(1, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1});
  auto values = EarthValues(project.Element(1, 40), {{"BottomElev", "-2"}}, {{"Depth", 2000}},
                            {{"SlopeFactor", 0.2}});
  auto edo = MakeEarth<TMXTExcavatedEarthEDO>(EarthFace({EarthBox(0, 0, 10000, 6000)}), values);
  auto* shape = static_cast<TMXTFaceShape*>(edo->GetShape());
  // The number of edge infos has to match the four edges of the box before the loop can put one on
  // each.
  shape->SyncEdgeInfoCount();
  for (int i = 0; i < 4; ++i) shape->SetEdgeInfo(i, std::make_unique<TSlopeFactorEdgeInfo>());
  // A changed "SlopeFactor" goes onto every edge.
  values->Floats["SlopeFactor"] = 0.33;
  edo->CacheProps(values.get());
  // Reads the factors afresh on each call, so the same lambda serves after every change below.
  auto factors = [&] { return edo->GetSlopeFactors({0, 1, 2, 3}, false); };
  // The edges keep their factors as float, hence the comparison with 0.33 rounded to float; the
  // double 0.33 would not compare equal.
  EXPECT_EQ(factors(), std::vector<double>(4, static_cast<float>(0.33)));

  const double deg = geom::kPi / 180;
  // The angles are in radians, and cot 45° = 1. As all four edges end up alike, the common factor
  // is also written back to the element's own "SlopeFactor".
  edo->SetSlopeAngles({45 * deg, 45 * deg, 45 * deg, 45 * deg});
  for (double f : factors()) EXPECT_NEAR(f, 1.0, 1e-6);
  EXPECT_NEAR(values->Floats["SlopeFactor"], 1.0, 1e-6);
  edo->SetSlopeAngles({45 * deg, 3 * deg, 45 * deg, 45 * deg});
  EXPECT_NEAR(factors()[1], 10, 1e-6);                    // cot 3° = 19.1 is capped
  EXPECT_NEAR(values->Floats["SlopeFactor"], 1.0, 1e-6);  // the edges differ: unchanged

  // All edges negative: the element's factor (0.33, as last cached) stands in, without
  // being written back.
  for (int i = 0; i < 4; ++i)
    dynamic_cast<ISlopeFactorEdgeInfo*>(shape->GetEdgeInfo(i))->SetSlopeFactor(-1);
  // Exactly the double 0.33 this time, as it comes from the element and not from a float on an
  // edge. Floats already holds 1.0 from the angles, but CacheProps has not run since 0.33 was set.
  EXPECT_EQ(factors(), std::vector<double>(4, 0.33));
  EXPECT_FLOAT_EQ(dynamic_cast<ISlopeFactorEdgeInfo*>(shape->GetEdgeInfo(0))->GetSlopeFactor(), -1);
}

// ---- sloped bottoms ----

TEST(EarthworkSolids, TheTopEdgeRunsWithTheLocalHeight) {
  // Bottom z = x / 10: it rises 1000 along the 10000 edge; top at 2000, factor 0.5.
  geom::THVNPlane3d plane({0, 0, 0}, {-0.1, 0, 1});
  TMXTSlopeEarthOffsetPolygon offset(plane, 2000);
  // The distance is the local height times the factor: (2000 - 0) * 0.5 here, and (2000 - 1000) *
  // 0.5 at x = 10000 on the next line.
  EXPECT_NEAR(offset.OffsetDistance({0, 0}, 0.5), 1000, 1e-9);
  EXPECT_NEAR(offset.OffsetDistance({10000, 0}, 0.5), 500, 1e-9);
  geom::THVNPolygon2d top;
  std::vector<int> map;
  ASSERT_TRUE(offset.Offset(EarthBox(0, 0, 10000, 6000), std::vector<double>(4, 0.5), top, map,
                            false, true));
  // The sides move 1000 (x = 0) and 500 (x = 10000); the long edges tilt by 500 / 10000
  // and meet them at (-1000, -1050), (10500, -475), (10500, 6475) and (-1000, 7050).
  ASSERT_EQ(top.Count(), 4);
  // The edge along y = 0 becomes y = -1000 + 0.05x. At the moved sides x = -1000 and x = 10500
  // this gives -1050 and -475; the edge along y = 6000 mirrors it with 7050 and 6475.
  std::vector<THVNVector2d> expected{{-1000, -1050}, {10500, -475}, {10500, 6475}, {-1000, 7050}};
  for (const auto& e : expected) {
    // Each corner is searched for, so the test does not depend on which one the offset polygon
    // starts with.
    bool found = false;
    for (int i = 0; i < top.Count(); ++i) found = found || top.Point(i).IsEqualTo(e, 1e-6);
    EXPECT_TRUE(found) << e.X << "," << e.Y;
  }
}

TEST(EarthworkSolids, ArcsAreSampledEvery21Degrees) {
  struct TCase {
    double Sweep;
    std::vector<double> Angles;
    std::size_t Pieces;
  };
  geom::THVNPlane3d plane({0, 0, 0}, {0, 0, 1});
  TMXTSlopeEarthOffsetPolygon offset(plane, 1000);
  // The sweep is cut into as many pieces as it holds whole steps of 21°, and the last piece runs
  // on to the end of the arc. 90° holds four, so the sample at 84° is left out and the last piece
  // spans 63° to 90°. 15° holds none: the end angle is the sole sample and there are no pieces.
  for (const auto& c :
       std::vector<TCase>{{90, {0, 21, 42, 63, 90}, 4}, {42, {0, 21, 42}, 2}, {15, {15}, 0}}) {
    EXPECT_EQ(TMXTSlopeEarthOffsetPolygon::ArcSampleAngles(c.Sweep), c.Angles) << c.Sweep;
    const double a = c.Sweep * geom::kPi / 180;
    auto arc = geom::THVNArc2d::FromAngles({0, 0}, 5000, 0, a);
    auto pieces = offset.OffsetArcEdge(arc, 0.5);
    ASSERT_EQ(pieces.size(), c.Pieces) << c.Sweep;
    // A level bottom 1000 under the top: every sample moves 500 out from the centre.
    for (const auto& piece : pieces) {
      EXPECT_NEAR(piece->StartPt().Length(), 5500, 1e-6);
      EXPECT_NEAR(piece->EndPt().Length(), 5500, 1e-6);
    }
  }
}

// A mass excavation over a bottom plane through vertex 0 at -2000 rising along x to
// riseEnd at x = 10000.
// A face over a bottom plane through vertex 0 at -2000 rising along x to riseEnd at
// x = 10000.
std::unique_ptr<TMXTFaceShape> SlopedFace(double riseEnd) {
  auto face = EarthFace({EarthBox(0, 0, 10000, 6000)});
  // The kind must be set before the elevation info is fetched, because the cast below takes that
  // info to be the three-point one.
  face->SetElevKind(fek::ThreePoints);
  auto& model = static_cast<TMXT3PtElevInfo&>(face->GetFaceElevInfo());
  // Each point pairs a vertex index with an elevation. Vertices 1 and 2 are the two corners at x =
  // 10000, so giving both riseEnd tilts the plane along x and leaves it level along y.
  model.GetPoint1() = {0, -2000};
  model.GetPoint2() = {1, riseEnd};
  model.GetPoint3() = {2, riseEnd};
  return face;
}

template <class T = TMXTExcavatedEarthEDO>
std::unique_ptr<T> SlopedExcavation(TEarthProject& project, int id, double riseEnd, double slope) {
  // No "BottomElev" is given because the elevations come from the face. The top is the lowest
  // bottom point plus Depth, -2000 + 2000 = 0, whatever riseEnd is.
  return MakeEarth<T>(
      SlopedFace(riseEnd),
      EarthValues(project.Element(id, std::is_same_v<T, TMXTExcavatedEarthEDO> ? 40 : 43), {},
                  {{"Depth", 2000}, {"WorkingFaceWidth", 0}}, {{"SlopeFactor", slope}}));
}

TEST(EarthworkSolids, SlopedBottomBodies) {
  // With every switch off, quantity work gives vertical sides while drawing still shows the
  // slopes, so one element exercises both kinds of body.
  TEarthProject project(1, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
  // Rising 1000 over the outline under a top at 0.
  auto sloped = SlopedExcavation(project, 1, -1000, 0.5);
  EXPECT_NEAR(sloped->GetBottomElev(), -2000, 1e-6);
  auto body = sloped->Build3DBody(false, 0);
  ASSERT_TRUE(body);
  const auto& b = body->Box();
  // These limits are the corners worked out for the top edge offset above: the height is again
  // 2000 at x = 0 and 1000 at x = 10000.
  EXPECT_NEAR(b.MinX, -1000, 1e-6);
  EXPECT_NEAR(b.MaxX, 10500, 1e-6);
  EXPECT_NEAR(b.MinY, -1050, 1e-6);
  EXPECT_NEAR(b.MaxY, 7050, 1e-6);
  EXPECT_NEAR(b.MinZ, -2000, 1e-6);
  EXPECT_NEAR(b.MaxZ, 0, 1e-6);
  // Just a lower bound: the slopes must add something to the 90 m3 that stand between vertical
  // sides.
  EXPECT_GT(body->GetVolume(), 90 * kM3);
  // Quantity work with the slope switch off: vertical sides between bottom plane and top,
  // 10 x 6 x an average depth of 1.5.
  EXPECT_NEAR(EarthVolume(*sloped, true) / kM3, 90, 1e-6);
  TMXTCheckEDOErrList fine;
  EXPECT_TRUE(sloped->CheckOwnParent(&fine));

  // Rising 2500: the bottom passes the top; the body is the prism from the lowest bottom
  // point up to the top, and the check says why.
  auto above = SlopedExcavation(project, 2, 500, 0.5);
  EXPECT_NEAR(EarthVolume(*above, false) / kM3, 120, 1e-6);
  TMXTCheckEDOErrList errors;
  EXPECT_FALSE(above->CheckOwnParent(&errors));
  EXPECT_EQ(errors.GetMessages(), std::vector<std::string>{kMsgEarthBottomAboveTop});

  // A mass-excavation backfill over the same bottoms.
  auto backfill = SlopedExcavation<TMXTExcavateEarthBackfillEDO>(project, 3, -1000, 0.5);
  EXPECT_NEAR(backfill->GetBottomElev(), -2000, 1e-6);
  EXPECT_NEAR(EarthVolume(*backfill, true) / kM3, 90, 1e-6);
  EXPECT_NEAR(EarthVolume(*backfill, false), EarthVolume(*sloped, false), 1);
  TMXTCheckEDOErrList backfillFine, backfillErrors;
  EXPECT_TRUE(backfill->CheckOwnParent(&backfillFine));
  auto highBackfill = SlopedExcavation<TMXTExcavateEarthBackfillEDO>(project, 4, 500, 0.5);
  EXPECT_FALSE(highBackfill->CheckOwnParent(&backfillErrors));
  EXPECT_EQ(backfillErrors.GetMessages(), std::vector<std::string>{kMsgEarthBottomAboveTop});
}

TEST(EarthworkSolids, BuilderFallsBackToAPrismWhenTheBottomReachesTheTop) {
  geom::THVNPlane3d plane({0, 0, -2000}, {-0.25, 0, 1});  // -2000 at x = 0, +500 at 10000
  TMXTSlopeEarthPolyBuilder builder(plane, 0);
  // Starts at the opposite of what is expected, here and in the tests below, so that the builder
  // has to set the flag itself for the check to hold.
  bool failed = false;
  auto body = builder.BuildPolygon(EarthBox(0, 0, 10000, 6000), std::vector<double>(4, 0.5), false,
                                   true, failed);
  EXPECT_TRUE(failed);
  // A failure still yields a body; the flag is what tells the caller that it is the plain prism.
  ASSERT_TRUE(body);
  EXPECT_NEAR(body->GetVolume() / kM3, 120, 1e-6);
  geom::THVNMultiPolygon2d two;
  two.Add(EarthBox(0, 0, 10000, 6000));
  // At x = 20000 the bottom plane stands at 3000, so this second polygon lies wholly above the
  // top.
  two.Add(EarthBox(20000, 0, 21000, 1000));
  bool multiFailed = false;
  // There is one factor per edge across all the polygons, four for each box. The body is ignored
  // because the flag is what this call checks.
  builder.BuildMulti(two, std::vector<double>(8, 0.5), true, multiFailed);
  EXPECT_TRUE(multiFailed);
}

TEST(EarthworkSolids, SeveralPolygonsUniteAndIslandsAreTakenOut) {
  // A level bottom at -2000 under a top at 0.
  geom::THVNPlane3d plane({0, 0, -2000}, {0, 0, 1});
  struct TCase {
    double Factor;
    bool Island;
    double M3;
  };
  // The 10 x 6 outline with slope 0.5 widens to 12 x 8; the 4 x 4 island narrows to 2 x 2.
  const double outer = Frustum(10000, 6000, 12000, 8000, 2000) / kM3;
  const double island = Frustum(4000, 4000, 2000, 2000, 2000) / kM3;
  for (const auto& c :
       std::vector<TCase>{{0, true, 120 - 32}, {0.5, true, outer - island}, {0, false, 120 + 2}}) {
    SCOPED_TRACE(testing::Message() << c.Factor << c.Island);
    geom::THVNMultiPolygon2d outline;
    outline.Add(EarthBox(0, 0, 10000, 6000));
    geom::THVNPolygon2d second =
        c.Island ? EarthBox(3000, 1000, 7000, 5000) : EarthBox(20000, 0, 21000, 1000);
    // Direction alone decides between taking out and adding: the reversed box is an island, while
    // the separate box keeps its direction and is united with the first.
    if (c.Island) second.Reverse();
    outline.Add(second);
    TMXTSlopeEarthPolyBuilder builder(plane, 0);
    bool failed = true;
    auto body = builder.BuildMulti(outline, std::vector<double>(8, c.Factor), true, failed);
    EXPECT_FALSE(failed);
    ASSERT_TRUE(body);
    EXPECT_NEAR(body->GetVolume() / kM3, c.M3, 1e-6);
  }
}

TEST(EarthworkSolids, ANotchThatClosesAtTheTopStillBuilds) {
  // A 200 wide, 100 deep notch in the top edge closes under a 1000 outward offset.
  geom::THVNPolygon2d notched;
  // The corners run counter-clockwise, and the notch contributes three of the eight edges, which
  // is why eight factors are passed below.
  for (THVNVector2d p : {THVNVector2d(0, 0),
                         {10000, 0},
                         {10000, 6000},
                         {5100, 6000},
                         {5100, 5900},
                         {4900, 5900},
                         {4900, 6000},
                         {0, 6000}})
    notched.AddLinePoint(p);
  geom::THVNPlane3d plane({0, 0, -2000}, {0, 0, 1});
  TMXTSlopeEarthPolyBuilder builder(plane, 0);
  bool failed = true;
  auto body = builder.BuildPolygon(notched, std::vector<double>(8, 0.5), false, true, failed);
  ASSERT_TRUE(body);
  EXPECT_FALSE(failed);
  const double full = Frustum(10000, 6000, 12000, 8000, 2000);
  // The notch's sides close into a pyramid over its 200 x 100 floor: a third of its prism.
  EXPECT_NEAR(body->GetVolume(), full - 200.0 * 100 * 2000 / 3, 1e3);
  EXPECT_NEAR(body->Box().MaxY, 7000, 1e-6);
}

TEST(EarthworkSolids, TheBottomKeepsTheEdgesThatReachTheTop) {
  // Bottom edge i runs from point i to point i + 1. The indices absent from Map are the edges that
  // closed before reaching the top: 3, 4 and 5 for the notch. Repaired is the bottom without them,
  // and Renumbered is the same map expressed in the new edge numbers.
  struct TCase {
    const char* Name;
    std::vector<THVNVector2d> Bottom;
    std::vector<int> Map;  // top edge -> bottom edge
    std::vector<THVNVector2d> Repaired;
    std::vector<int> Renumbered;
  };
  const std::vector<TCase> cases{
      // The notch's three edges vanish; its neighbours lie on one line and meet halfway.
      {"notch",
       {{0, 0},
        {10000, 0},
        {10000, 6000},
        {5100, 6000},
        {5100, 5900},
        {4900, 5900},
        {4900, 6000},
        {0, 6000}},
       {0, 1, 2, 6, 7},
       {{0, 0}, {10000, 0}, {10000, 6000}, {5000, 6000}, {0, 6000}},
       {0, 1, 2, 3, 4}},
      // A cut corner: the neighbours are extended to meet.
      {"corner",
       {{0, 0}, {9000, 0}, {10000, 1000}, {10000, 6000}, {0, 6000}},
       {0, 2, 3, 4},
       {{0, 0}, {10000, 0}, {10000, 6000}, {0, 6000}},
       {0, 1, 2, 3}},
      // The same across the polygon's start: the last edge meets edge 1.
      {"wrapped",
       {{0, 1000}, {1000, 0}, {10000, 0}, {10000, 6000}, {0, 6000}},
       {1, 2, 3, 4},
       {{0, 0}, {10000, 0}, {10000, 6000}, {0, 6000}},
       {0, 1, 2, 3}},
      // Nothing vanished.
      {"kept",
       {{0, 0}, {1000, 0}, {0, 1000}},
       {0, 1, 2},
       {{0, 0}, {1000, 0}, {0, 1000}},
       {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    geom::THVNPolygon2d polygon;
    for (const auto& p : c.Bottom) polygon.AddLinePoint(p);
    // RepairBottomPolygon changes both of its arguments in place, hence the copy of the case's
    // map.
    std::vector<int> map = c.Map;
    TMXTSlopeEarthPolyBuilder::RepairBottomPolygon(polygon, map);
    // Stops the test here if the counts differ, since the loop below indexes the expected points
    // by the polygon's count.
    ASSERT_EQ(polygon.Count(), static_cast<int>(c.Repaired.size()));
    for (int i = 0; i < polygon.Count(); ++i)
      EXPECT_TRUE(polygon.Point(i).IsEqualTo(c.Repaired[static_cast<std::size_t>(i)], 1e-6)) << i;
    EXPECT_EQ(map, c.Renumbered);
  }

  // A vanished edge between a line and an arc: the arc is trimmed along its own circle,
  // about (10000, 5000) with radius sqrt(34e6), to where the line y = 0 meets it nearest.
  const double r = std::sqrt(34e6);
  const THVNVector2d centre(10000, 5000);
  const double a0 = -50 * geom::kPi / 180;
  geom::THVNPolygon2d arcEdged;
  arcEdged.AddLinePoint({0, 0});
  arcEdged.AddLinePoint({12500, 0});
  // The arc belongs to the edge that starts at this point, edge 2. The edge from (12500, 0) up to
  // here, edge 1, is the one missing from the map.
  arcEdged.AddArcPoint(centre + THVNVector2d(std::cos(a0), std::sin(a0)) * r,
                       geom::THVNArcType::CCW, r);
  arcEdged.AddLinePoint({10000 + r, 5000});
  arcEdged.AddLinePoint({0, 5000});
  std::vector<int> map{0, 2, 3, 4};
  TMXTSlopeEarthPolyBuilder::RepairBottomPolygon(arcEdged, map);
  ASSERT_EQ(arcEdged.Count(), 4);
  EXPECT_TRUE(arcEdged.Point(1).IsEqualTo({13000, 0}, 1e-6));
  EXPECT_EQ(map, (std::vector<int>{0, 1, 2, 3}));
  // With the vanished edge gone the arc has moved from index 2 to 1. The assertion that it is an
  // arc guards the casts after it.
  auto arc = arcEdged.GetEdge(1);
  ASSERT_TRUE(arc->IsArc());
  EXPECT_TRUE(static_cast<geom::THVNArc2d&>(*arc).CenterPt().IsEqualTo(centre, 1e-6));
  EXPECT_EQ(static_cast<geom::THVNArc2d&>(*arc).Kind(), geom::THVNArcType::CCW);
}

TEST(EarthworkSolids, AnIslandsTopMustStillFaceItsBottom) {
  const geom::THVNPolygon2d island = EarthBox(0, 0, 4000, 4000);
  geom::THVNPolygon2d turned;  // the shrunk top starting at its far corner
  // The top's edge 0 runs from (3000, 3000) to (1000, 3000), against the direction of the island's
  // edge 0 from (0, 0) to (4000, 0).
  for (THVNVector2d p : {THVNVector2d(3000, 3000), {1000, 3000}, {1000, 1000}, {3000, 1000}})
    turned.AddLinePoint(p);
  struct TCase {
    const char* Name;
    geom::THVNPolygon2d Top;
    std::vector<int> Map;
    bool Clean;
  };
  // A top equal to the bottom, as with vertical sides, still counts as clean. A clean result needs
  // at least one pairing to judge by, so an empty map and a map holding just -1, which refers to
  // no bottom edge, both come out false.
  for (const auto& c : std::vector<TCase>{
           {"shrunk", EarthBox(1000, 1000, 3000, 3000), {0, 1, 2, 3}, true},
           {"level", island, {0, 1, 2, 3}, true},
           // Bottom edge 0 (y = 0) paired with the top's far side.
           {"turned over", turned, {0, 1, 2, 3}, false},
           {"no map", EarthBox(1000, 1000, 3000, 3000), {}, false},
           {"only created edges", EarthBox(1000, 1000, 3000, 3000), {-1, -1, -1, -1}, false}}) {
    EXPECT_EQ(TMXTSlopeEarthPolyBuilder::IsHoleOffsetClean(island, c.Top, c.Map), c.Clean)
        << c.Name;
  }
}

TEST(EarthworkSolids, AnIslandItsSlopesCloseIsTakenOutUpToWhereTheyMeet) {
  // A square island in the 10 x 6 outline, level bottom 2000 under the top, slope 0.5: its
  // sides meet at half its side's length up; a wider island still has a top.
  geom::THVNPlane3d plane({0, 0, -2000}, {0, 0, 1});
  const double outer = Frustum(10000, 6000, 12000, 8000, 2000) / kM3;
  // At slope 0.5 a side moves in by half the height climbed, so opposite sides meet at a height
  // equal to the island's side. The pyramid is thus side² * side / 3, for example 1.8³ / 3 = 1.944
  // m3.
  auto pyramid = [](double side) { return side * side * side / 3 / kM3; };
  struct TCase {
    double Side;
    double IslandM3;
  };
  for (const auto& c : std::vector<TCase>{{1000, pyramid(1000)},
                                          {1800, pyramid(1800)},
                                          {2000, pyramid(2000)},  // meets at the top
                                          {2200, Frustum(2200, 2200, 200, 200, 2000) / kM3}}) {
    SCOPED_TRACE(c.Side);
    geom::THVNMultiPolygon2d outline;
    outline.Add(EarthBox(0, 0, 10000, 6000));
    geom::THVNPolygon2d island = EarthBox(4000, 2000, 4000 + c.Side, 2000 + c.Side);
    island.Reverse();
    outline.Add(island);
    TMXTSlopeEarthPolyBuilder builder(plane, 0);
    bool failed = true;
    auto body = builder.BuildMulti(outline, std::vector<double>(8, 0.5), true, failed);
    // An island that closes below the top is an ordinary result, not a failure of the builder.
    EXPECT_FALSE(failed);
    ASSERT_TRUE(body);
    EXPECT_NEAR(body->GetVolume() / kM3, outer - c.IslandM3, 1e-4);
  }
}

// ---- trench ----

std::unique_ptr<TMXTDitchEarthEDO> Trench(TEarthProject& project, int id, const char* start,
                                          const char* end, int depth) {
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(10000, 0)));
  // Working faces and slope factors are set to 0 explicitly, so the section is a plain 800 wide
  // rectangle and just the depth varies along the axis.
  auto values =
      EarthValues(project.Element(id, 41), {{"StartPtBottomElev", start}, {"EndPtBottomElev", end}},
                  {{"Depth", depth},
                   {"BottomWidth", 800},
                   {"LeftWorkingFaceWidth", 0},
                   {"RightWorkingFaceWidth", 0}},
                  {{"LeftSlopeFactor", 0}, {"RightSlopeFactor", 0}});
  // The band of the line shape reads the computed width and axis offset.
  values->Floats["Width"] = 800;
  // This must be in place before the element is created from the line shape.
  values->Floats["AxisOffset"] = 400;
  auto edo = MakeEarth<TMXTDitchEarthEDO>(std::move(shape), values);
  // Taken away again and re-cached so that the element itself sees a null offset and has to fall
  // back on half the bottom width.
  values->Floats.erase("AxisOffset");
  edo->CacheProps(values.get());
  return edo;
}

TEST(EarthworkElements, TrenchEndsAtTwoDepths) {
  TEarthProject project(1, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1});
  // Depth counts from the lower end: -2000 + 1500 = -500 is the top, which leaves 1000 at the
  // start and 1500 at the end.
  auto trench = Trench(project, 1, "-1.5", "-2", 1500);
  EXPECT_NEAR(trench->GetBottomElev(), -2000, 1e-9);
  EXPECT_NEAR(trench->GetTopElev(), -500, 1e-9);
  EXPECT_NEAR(trench->GetAxisOffset(), 400, 1e-9);  // null: half the bottom width
  geom::THVNLine2d axis({0, 0}, {10000, 0});
  const double expected = geom::MakeTrench(axis, -1500, -2000, -500, 400, 800, 0, 0).GetVolume();
  // Depth 1000 to 1500 along 10 m, 0.8 wide.
  EXPECT_NEAR(expected / kM3, 10, 1e-6);
  EXPECT_NEAR(EarthVolume(*trench, true), expected, 1);
  TMXTCheckEDOErrList fine;
  EXPECT_TRUE(trench->CheckOwnParent(&fine));

  // The lower end -3000 plus 1000 gives the top at -2000, below the start's bottom at -1500.
  auto high = Trench(project, 2, "-1.5", "-3", 1000);  // top -2000 lies under the start
  TMXTCheckEDOErrList errors;
  EXPECT_FALSE(high->CheckOwnParent(&errors));
  EXPECT_EQ(errors.GetMessages(), std::vector<std::string>{kMsgEarthBottomAboveTop});
  EXPECT_TRUE(high->CanApplySlopeFactor(0));
  EXPECT_FALSE(high->CanApplySlopeFactor(-0.5));
}

// ---- backfills ----

TEST(EarthworkElements, BackfillLayersStackFromTheBottom) {
  TEarthProject project(1, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
  // The backfill reaches from -3000 to -1000 over a plan of 4 x 3 = 12 m2, 24 m3 in all.
  auto backfill = MakeEarth<TMXTExcavateEarthBackfillEDO>(
      EarthFace({EarthBox(0, 0, 4000, 3000)}),
      EarthValues(project.Element(10, 43), {{"BottomElev", "-3"}},
                  {{"Depth", 2000}, {"WorkingFaceWidth", 0}}, {{"SlopeFactor", 0}}));
  // Rows A, B, C in query order; the last is the lowest layer.
  struct TLayer {
    int Id;
    int Depth;
    double Bottom, Top, M3;
  };
  // The depths add up to the full 2000. Each layer rests on the sum of those after it: 13 from
  // -3000 to -2200, 12 on top of it to -1500, 11 up to -1000. The volumes are 12 m2 times the
  // depth.
  const std::vector<TLayer> layers{
      {11, 500, -1500, -1000, 6.0}, {12, 700, -2200, -1500, 8.4}, {13, 800, -3000, -2200, 9.6}};
  // The units are children of element 10 with the unit flag set. They are all added before the
  // layer rows that refer to them.
  for (const auto& l : layers) project.Element(l.Id, 87, 10, true);
  for (const auto& l : layers) project.Layer(l.Id, l.Depth);
  EXPECT_NEAR(EarthVolume(*backfill, true) / kM3, 24, 1e-6);
  for (const auto& l : layers) {
    SCOPED_TRACE(l.Id);
    auto row = project.Model->FindTable("Business", "Element")->ByID(l.Id);
    // A unit has no shape of its own; its plan comes from the backfill passed as parent.
    auto unit = MakeEarth<TMXTExcavatedEarthBackfillUnitEDO>(
        nullptr, EarthValues(row, {}, {{"Depth", l.Depth}}), backfill.get());
    EXPECT_NEAR(unit->GetBottomElev(), l.Bottom, 1e-9);
    EXPECT_NEAR(unit->GetTopElev(), l.Top, 1e-9);
    auto body = unit->Build3DBody(true, 0);
    ASSERT_TRUE(body);
    EXPECT_NEAR(body->GetVolume() / kM3, l.M3, 1e-6);
    EXPECT_NEAR(body->Box().MinZ, l.Bottom, 1e-6);
    EXPECT_NEAR(body->Box().MaxZ, l.Top, 1e-6);
  }
  // A unit whose row the query does not give: above every layer, up to the backfill's top.
  auto stray = project.Element(20, 87, 10, false);
  auto lost = MakeEarth<TMXTExcavatedEarthBackfillUnitEDO>(
      nullptr, EarthValues(stray, {}, {{"Depth", 300}}), backfill.get());
  EXPECT_NEAR(lost->GetBottomElev(), -1000, 1e-9);
  EXPECT_NEAR(lost->GetTopElev(), -1000, 1e-9);
  // Without a backfill a unit has nothing to show.
  auto orphan = MakeEarth<TMXTExcavatedEarthBackfillUnitEDO>(
      nullptr, EarthValues(stray, {}, {{"Depth", 300}}));
  // An empty body, not a missing one, which EarthVolume would report as -1. The outline likewise
  // still holds one polygon.
  EXPECT_NEAR(EarthVolume(*orphan, true), 0, 1e-9);
  EXPECT_EQ(orphan->GetOutline2d()->GetCount(), 1);
}

TEST(EarthworkElements, BackfillSlopesAndWorkingFacesBySettings) {
  // Slope 0.5, working face 300 on a 4000 x 3000 backfill 2000 deep.
  struct TCase {
    int Slope, Face;
    bool ForCalc;
    double M3;
  };
  const double full = Frustum(4600, 3600, 6600, 5600, 2000) / kM3;
  // With the slope off, a working-face switch that is on has no effect and 4 x 3 x 2 = 24 remains,
  // the same dependence as for the excavation. The third case has both switches off and still
  // shows everything, because drawing ignores them.
  for (const auto& c :
       std::vector<TCase>{{1, 1, true, full},
                          {0, 1, true, 24},
                          {0, 0, false, full},
                          {1, 0, true, Frustum(4000, 3000, 6000, 5000, 2000) / kM3}}) {
    SCOPED_TRACE(testing::Message() << c.Slope << c.Face << c.ForCalc);
    TEarthProject project(1, {c.Slope, c.Face, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0});
    auto backfill = MakeEarth<TMXTExcavateEarthBackfillEDO>(
        EarthFace({EarthBox(0, 0, 4000, 3000)}),
        EarthValues(project.Element(10, 43), {{"BottomElev", "-3"}},
                    {{"Depth", 2000}, {"WorkingFaceWidth", 300}}, {{"SlopeFactor", 0.5}}));
    EXPECT_NEAR(EarthVolume(*backfill, c.ForCalc) / kM3, c.M3, 1e-6);
  }
}

TEST(EarthworkElements, RoomBackfillIsASlabUnderItsTop) {
  // Neither a record nor a project is given: top elevation and thickness are enough, and no ground
  // or rule table comes into it.
  auto room = MakeEarth<TMXTRoomBackfillEDO>(
      EarthFace({EarthBox(0, 0, 5000, 4000)}),
      EarthValues(nullptr, {{"TopElev", "-0.3"}}, {{"Thickness", 200}}));
  EXPECT_NEAR(room->GetBottomElev(), -500, 1e-9);
  room->SetBoxDirty(true);
  const TMXTBox3d box = room->GetBox();
  EXPECT_NEAR(box.MinZ, -500, 1e-9);
  EXPECT_NEAR(box.MaxZ, -300, 1e-9);
  EXPECT_NEAR(EarthVolume(*room, true) / kM3, 4, 1e-6);
}

TEST(EarthworkElements, PitAndPitBackfillWorkingFaces) {
  // The shapes are handed the address of this section, so it is static to outlive them. The count
  // check keeps a repeated run in the same process from adding the box twice.
  static geom::THVNMultiPolygon2d section;
  if (section.GetCount() == 0) section.Add(EarthBox(-1000, -1000, 1000, 1000));
  auto point = [] {
    auto shape = std::make_unique<TMXTPointShape>(&section, THVNVector2d(0, 0));
    // The section is drawn about the origin and this point places it in the plan.
    shape->SetInsertPoint3d({5000, 5000, 0});
    return shape;
  };
  // A 2000 x 2000 pit, 2000 deep, working face 300, slope 0.5; pit slope switch off, its
  // working-face switch on.
  TEarthProject project(1, {0, 0, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 0});
  auto values = [&](int id, int type) {
    return EarthValues(project.Element(id, type), {{"BottomElev", "-2"}},
                       {{"Depth", 2000}, {"WorkingFaceWidth", 300}}, {{"SlopeFactor", 0.5}});
  };
  auto pit = MakeEarth<TMXTPitEarthEDO>(point(), values(1, 42));
  EXPECT_NEAR(EarthVolume(*pit, false) / kM3, Frustum(2600, 2600, 4600, 4600, 2000) / kM3, 1e-6);
  // Quantity work: the working face without the slope.
  EXPECT_NEAR(EarthVolume(*pit, true) / kM3, 2.6 * 2.6 * 2, 1e-6);
  EXPECT_NEAR(pit->GetCalcOutline2d()->Box().Width(), 4600, 1e-6);

  // The pit backfill's working face follows its slope switch, even while drawing; its
  // slopes are those of its edges.
  auto backfillShape = point();
  // Even after clearing, the count is four, one for each edge of the section, so every edge can be
  // given its own factor.
  backfillShape->ClearEdgeInfos();
  ASSERT_EQ(backfillShape->GetEdgeInfoCount(), 4);
  for (int i = 0; i < 4; ++i) {
    auto info = std::make_unique<TSlopeFactorEdgeInfo>();
    info->SetSlopeFactor(0.5f);
    backfillShape->SetEdgeInfo(i, std::move(info));
  }
  auto backfill = MakeEarth<TMXTPitEarthBackfillEDO>(std::move(backfillShape), values(2, 45));
  // The slope switch is off, so the 300 working face is missing from the drawn body, while the
  // slopes still widen 2000 to 4000. In quantity work the slopes go as well, leaving 2 x 2 x 2 =
  // 8.
  EXPECT_NEAR(EarthVolume(*backfill, false) / kM3, Frustum(2000, 2000, 4000, 4000, 2000) / kM3,
              1e-6);
  EXPECT_NEAR(EarthVolume(*backfill, true) / kM3, 8, 1e-6);
}

TEST(EarthworkElements, BackfillSnapOutlinesCarryTheWorkingFaces) {
  static geom::THVNMultiPolygon2d section;
  if (section.GetCount() == 0) section.Add(EarthBox(-1000, -1000, 1000, 1000));
  struct TCase {
    int Type;
    int PitSlopeSwitch;
    double Width;
  };
  // Working face 300: the mass-excavation backfill's edge 1 carries 500; a pit backfill's
  // working face follows its slope switch even while drawing.
  for (const auto& c :
       std::vector<TCase>{{43, 0, 4000 + 300 + 500}, {45, 1, 2600}, {45, 0, 2000}}) {
    SCOPED_TRACE(testing::Message() << c.Type << " " << c.PitSlopeSwitch);
    // The third entry is the pit's slope switch. The mass-excavation case runs with all switches
    // at 0 and still expects its working faces in the snap outline.
    const std::vector<int> switches{0, 0, c.PitSlopeSwitch, 0, 0, 0};
    TEarthProject project(1, switches, switches);
    auto values = EarthValues(project.Element(1, c.Type), {{"BottomElev", "-2"}},
                              {{"Depth", 2000}, {"WorkingFaceWidth", 300}}, {{"SlopeFactor", 0.5}});
    std::unique_ptr<TMXTBackfillEDO> backfill;
    if (c.Type == 43) {
      auto face = EarthFace({EarthBox(0, 0, 4000, 3000)});
      face->SyncEdgeInfoCount();
      for (int i = 0; i < 4; ++i) {
        auto info = std::make_unique<TSlopeFactorEdgeInfo>();
        // Edge 1 is the side at x = 4000, so the width grows by 500 there and by 300 at the
        // opposite side.
        info->SetWorkingFaceWidth(i == 1 ? 500 : 300);
        face->SetEdgeInfo(i, std::move(info));
      }
      backfill = MakeEarth<TMXTExcavateEarthBackfillEDO>(std::move(face), values);
    } else {
      auto point = std::make_unique<TMXTPointShape>(&section, THVNVector2d(0, 0));
      point->SetInsertPoint3d({5000, 5000, 0});
      backfill = MakeEarth<TMXTPitEarthBackfillEDO>(std::move(point), values);
    }
    // The slopes are not part of this outline; they would add another 1000 on each side.
    auto snap = backfill->GetTopPolygon();
    ASSERT_EQ(snap->GetCount(), 1);
    EXPECT_NEAR(snap->Box().Width(), c.Width, 1e-6);
    // The drawn outline itself stays as drawn.
    EXPECT_NEAR(backfill->GetOutline2d()->Box().Width(), c.Type == 43 ? 4000 : 2000, 1e-6);
  }
}

TEST(EarthworkElements, TrenchBackfillWorkingFacesAndSlopes) {
  struct TCase {
    std::vector<int> Switches;
    bool ForCalc;
    double M3;
  };
  // A 10 m trench backfill, 800 wide and 1500 deep, working faces 200, slopes 0.5 on both
  // sides (750 over the depth); the ends stay square.
  for (const auto& c : std::vector<TCase>{
           {{0, 0, 0, 0, 0, 0}, false, 10 * 1.5 * (0.8 + 2.3) / 2},  // no working face
           {{0, 0, 0, 0, 0, 1}, true, 10 * 1.5 * 1.2},               // working faces, no slope
           {{0, 0, 0, 0, 1, 1}, true, 10 * 1.5 * (1.2 + 2.7) / 2}}) {
    SCOPED_TRACE(testing::Message() << c.Switches[4] << c.Switches[5] << c.ForCalc);
    TEarthProject project(1, c.Switches, c.Switches);
    // The second length of 1 mm is the degenerate axis handled at the end of the loop body.
    for (double length : {10000.0, 1.0}) {
      auto shape = std::make_unique<TMXTLineShape>();
      shape->SetLine(
          std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(length, 0)));
      // Both lengths add a row to the same project, so they need different ids.
      auto values = EarthValues(project.Element(length > 2 ? 1 : 2, 44),
                                {{"StartPtBottomElev", "-2"}, {"EndPtBottomElev", "-2"}},
                                {{"Depth", 1500},
                                 {"BottomWidth", 800},
                                 {"LeftWorkingFaceWidth", 200},
                                 {"RightWorkingFaceWidth", 200}},
                                {{"LeftSlopeFactor", 0.5}, {"RightSlopeFactor", 0.5}});
      values->Floats["Width"] = 800;
      values->Floats["AxisOffset"] = 400;
      auto backfill = MakeEarth<TMXTDitchEarthBackfillEDO>(std::move(shape), values);
      backfill->SetBoxDirty(true);
      if (length > 2) {
        EXPECT_NEAR(EarthVolume(*backfill, c.ForCalc) / kM3, c.M3, 1e-6);
        EXPECT_NEAR(backfill->GetBox().MinZ, -2000, 1e-9);
        continue;
      }
      // An axis too short to carry a trench: nothing to draw, the placeholder box.
      EXPECT_NEAR(EarthVolume(*backfill, c.ForCalc), 0, 1e-9);
      EXPECT_NEAR(backfill->GetBox().MaxX, 1, 1e-9);
      EXPECT_NEAR(backfill->GetBox().MinZ, 1000, 1e-9);
    }
  }
}

TEST(EarthworkElements, LoadingFillsTheWidthsStillToBeTaken) {
  TEarthProject project(1, {1, 1, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0});
  auto edo = Excavation(project);
  auto* shape = static_cast<TMXTFaceShape*>(edo->GetShape());
  shape->SyncEdgeInfoCount();
  for (int i = 0; i < 4; ++i) {
    auto info = std::make_unique<TSlopeFactorEdgeInfo>();
    info->SetSlopeFactor(0.5f);
    // A negative width means that none has been taken yet; edge 1 has its own.
    info->SetWorkingFaceWidth(i == 1 ? 500 : -1);
    shape->SetEdgeInfo(i, std::move(info));
  }
  // Excavation already ran this once, before the edges had infos. Running it again lets it see the
  // -1 widths and put in the element's 300; the 500 is left alone.
  edo->AfterLoad();
  std::vector<double> widths;
  for (int i = 0; i < 4; ++i)
    widths.push_back(
        dynamic_cast<ISlopeFactorEdgeInfo*>(shape->GetEdgeInfo(i))->GetWorkingFaceWidth());
  EXPECT_EQ(widths, (std::vector<double>{300, 500, 300, 300}));
  // Edge 1 (x = 10000) reaches 200 further: 300 + 500 + the two slopes of 1000.
  EXPECT_NEAR(edo->GetCalcOutline2d()->Box().Width(), 12800, 1e-6);
}

TEST(EarthworkElements, RelatedOnlyToWhatLiesExactlyWhereTheyLie) {
  TEarthProject project(1, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1});
  // Gives each element made by the lambda its own row id in the shared project.
  int id = 0;
  auto make = [&](int type, double x, int depth) -> std::unique_ptr<TMXTCustomModelEdo> {
    // "Thickness" is the depth the element registers; the face shape reads it.
    auto values = EarthValues(project.Element(++id, type), {{"BottomElev", "-2"}},
                              {{"Depth", depth}, {"WorkingFaceWidth", 300}},
                              {{"SlopeFactor", 0.5}, {"Thickness", depth}});
    auto face = EarthFace({EarthBox(x, 0, x + 10000, 6000)});
    if (type == 40) return MakeEarth<TMXTExcavatedEarthEDO>(std::move(face), values);
    return MakeEarth<TMXTExcavateEarthBackfillEDO>(std::move(face), values);
  };
  struct TCase {
    int Type;
    double X;
    int Depth;
    bool Related;
  };
  // Both kinds are tried as the first element, so excavation against backfill is checked in both
  // orders.
  for (int type : {40, 43}) {
    auto own = make(type, 0, 2000);
    // The first and last cases lie in exactly the same place, and being an excavation or a
    // backfill makes no difference. A depth of 1500 over the same bottom puts the top at -500
    // instead of 0.
    for (const auto& c : std::vector<TCase>{{type, 0, 2000, true},
                                            {type, 1000, 2000, false},  // overlapping only
                                            {type, 0, 1500, false},     // another top
                                            {type == 40 ? 43 : 40, 0, 2000, true}}) {
      SCOPED_TRACE(testing::Message()
                   << type << " against " << c.Type << " at " << c.X << ", " << c.Depth);
      auto other = make(c.Type, c.X, c.Depth);
      EXPECT_EQ(MXTEDOValidation::GetRelation(*own, *other), c.Related);
      // The overlap alone would relate them as elements commonly are.
      if (c.X != 0) {
        // Shows that the false result comes from the stricter rule for earthwork and not from the
        // two boxes failing to touch.
        EXPECT_TRUE(MXTEDOValidation::CommonRelation(*own, *other));
      }
    }
  }
}

// ---- stored rows ----

// Every value of every row of every table.
std::string EarthDigest(zeb::IZEBModel& model) {
  // Two digests are equal only if every table has the same rows in the same order with the same
  // text in each field, so a stray added row shows as well as a changed value.
  std::ostringstream out;
  for (int d = 0; d < model.DatabaseCount(); ++d) {
    auto db = model.Database(d);
    for (int t = 0; t < db->TableCount(); ++t) {
      auto table = db->Table(t);
      for (int r = 0; r < table->Count(); ++r) {
        auto row = table->Item(r);
        out << db->Name() << "." << table->Name() << "#" << row->ID();
        // Nulls are written out as a word, so a null that turned into 0 or an empty text would
        // change the digest.
        for (int f = 0; f < row->FieldCount(); ++f)
          out << "|" << (row->IsNull(f) ? "null" : row->GetAsString(f));
        out << "\n";
      }
    }
  }
  return out.str();
}

TEST(EarthworkElements, BuildingBodiesLeavesTheModelAsItWas) {
  // Here the property values are backed by real rows rather than by maps, so anything an element
  // writes while building would show up in the tables.
  auto model = Engine()->CreateModel(true);
  auto db = model->CreateDatabase("Business");
  AddTypeTable(*db);
  AddFloorTable(*db);
  AddElementTable(*db);
  AddEDOTable(*db);
  auto info = db->CreateTable("ProjInfo")->Schema();
  Key(*info, "ID");
  Data(*info, "GroundElev", kFloat);
  Data(*info, "BidMode", kInt);
  auto geo = db->CreateTable("ExcavatedEarth_GEO")->Schema();
  Key(*geo, "ID");
  Ref(*geo, "ElementID", "Element");
  Data(*geo, "BottomElev", kShort);
  Data(*geo, "Depth", kInt);
  Data(*geo, "SlopeFactor", kFloat);
  Data(*geo, "WorkingFaceWidth", kInt);
  // One rule database is enough, because the bid mode stored below is 3 and reads "NormCalcRule".
  auto setting = model->CreateDatabase("NormCalcRule")->CreateTable("EarthworkCalcSetting");
  Key(*setting->Schema(), "ID");
  for (const char* field : TEarthProject::Switches()) Data(*setting->Schema(), field, kInt);
  model->SetState(zeb::TZEBState::Load);
  AddRow(*model->FindTable("Business", "ElementTypeDict"),
         {{"ID", 40}, {"Code", "ExcavatedEarth"}});
  AddRow(*model->FindTable("Business", "Floor"), {{"ID", 1}, {"StructuralElevation", 0.0}});
  AddRow(*model->FindTable("Business", "ProjInfo"),
         {{"ID", 1}, {"GroundElev", 0.0}, {"BidMode", 3}});
  AddRow(*model->FindTable("NormCalcRule", "EarthworkCalcSetting"),
         {{"ID", 1},
          {"ExcavateEarthSlopeCalcMethod", 1},
          {"ExcavatedEarthWorkWorkingFaceCalcMethod", 1}});
  // A slope so steep inward that its sides cross below the top: no body can have it.
  struct TRow {
    int Id;
    // At -10 each side moves in ten for every one it climbs. The 6600 wide bottom is closed after
    // 3300 / 10 = 330, far below the top at 2000.
    double Slope;
  } rows[] = {{1, 0.5}, {2, -10}};
  std::vector<std::unique_ptr<TMXTExcavatedEarthEDO>> edos;
  for (auto r : rows) {
    TElementRows element;
    element.Element =
        AddRow(*model->FindTable("Business", "Element"),
               {{"ID", r.Id}, {"ElementTypeID", 40}, {"FloorID", 1}, {"UnitFlag", false}});
    AddRow(*model->FindTable("Business", "ExcavatedEarth_GEO"), {{"ElementID", r.Id},
                                                                 {"BottomElev", "-2"},
                                                                 {"Depth", 2000},
                                                                 {"SlopeFactor", r.Slope},
                                                                 {"WorkingFaceWidth", 300}});
    element.EDO = AddRow(*model->FindTable("Business", "ElementDrawObj"),
                         {{"ID", r.Id * 10}, {"ElementID", r.Id}, {"FloorID", 1}});
    edos.push_back(MakeEarth<TMXTExcavatedEarthEDO>(EarthFace({EarthBox(0, 0, 10000, 6000)}),
                                                    PropValuesOf(element)));
  }
  model->SetState(zeb::TZEBState::Ready);
  // Taken once the model is Ready and the elements exist, so that loading itself is not counted as
  // a change.
  const std::string before = EarthDigest(*model);
  // Both modes are needed: read-only shows that building works where edits are refused, and
  // writable shows that it makes none where they would go through.
  for (bool readOnly : {true, false}) {
    model->SetReadOnly(readOnly);
    for (auto& edo : edos) {
      edo->Build3DBody(true, 0);
      edo->Build3DBody(false, 0);
      edo->GetCalcOutline2d();
      edo->GetOutline2d();
      edo->SetBoxDirty(true);
      edo->GetBox();
      TMXTCheckEDOErrList errors;
      edo->CheckOwnParent(&errors);
    }
  }
  EXPECT_EQ(EarthDigest(*model), before);
  EXPECT_NEAR(EarthVolume(*edos[0], true) / kM3, Frustum(10600, 6600, 12600, 8600, 2000) / kM3,
              1e-6);
  // The steep slope: the body stands without it, and the check says so.
  EXPECT_NEAR(EarthVolume(*edos[1], true) / kM3, 10.6 * 6.6 * 2, 1e-6);
  EXPECT_TRUE(edos[1]->SlopeDropped());
  TMXTCheckEDOErrList errors;
  EXPECT_FALSE(edos[1]->CheckOwnParent(&errors));
  EXPECT_EQ(errors.GetMessages(), std::vector<std::string>{kMsgEarthSlopeDropped});
  // Resetting the factors is an edit: refused while the model is read-only.
  model->SetReadOnly(true);
  edos[1]->ResetSlopeFactors();
  EXPECT_EQ(EarthDigest(*model), before);
  model->SetReadOnly(false);
  edos[1]->ResetSlopeFactors();
  // Item counts from 0, so this is the row of the second excavation. The reset has to reach the
  // stored row and not just the element.
  EXPECT_EQ(model->FindTable("Business", "ExcavatedEarth_GEO")->Item(1)->GetAsFloat("SlopeFactor"),
            0);
}

}  // namespace
}  // namespace mxt::test
