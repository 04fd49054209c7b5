/*
 * Checks the face shape's elevations, 3D box, per-edge slots, validity, snapping and byte record,
 * including records that read as roof faces. The fixture hands its shapes one shared set of
 * property values, which supply the element's top, thickness and type. Shapes come from Face(),
 * which fills in a model for elevation kinds 0 to 6, or from Parse(), which reads bytes that a
 * saved shape or TRecord supplies. The element type steers which class a face record reads as, so
 * a test sets it before parsing.
 */
#include "model/geometry/face_shape.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "base/variant.h"
#include "model/geometry/roof_face_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt {
namespace {

using geom::THVNMultiPolygon2d;
using geom::THVNPolygon2d;
using geom::THVNVector2d;
using test::TMapPropValues;

// Property values that remember private writes.
class TRecordingPropValues : public TMapPropValues {
 public:
  // Keeps just the last write and does not touch the Floats map, so TopElev there is still 3000
  // after a shape has written a new one. The name is copied because a string_view does not own its
  // characters.
  void SetPrivateValue(std::string_view name, const base::Variant& value, bool) override {
    PrivateName = std::string(name);
    PrivateValue = value.AsDouble();
  }
  // Empty until something is written; a test clears it to watch for the next write.
  std::string PrivateName;
  double PrivateValue = 0;
};

// Takes one point per corner without repeating the first: six points give six edges. Edge i starts
// at point i, which the edge and vertex indices used in the tests rely on.
std::unique_ptr<THVNMultiPolygon2d> FaceOutline(const std::vector<THVNVector2d>& points) {
  auto outline = std::make_unique<THVNMultiPolygon2d>();
  THVNPolygon2d polygon;
  for (const auto& p : points) polygon.AddLinePoint(p);
  outline->Add(polygon);
  return outline;
}

// With x1 < x2 and y1 < y2 the corners run counterclockwise, so edge 0 lies along y = y1, vertex 2
// is opposite the first corner and vertex 3 is above it. The sloped models in Face() depend on
// this order.
std::unique_ptr<THVNMultiPolygon2d> Rect(double x1, double y1, double x2, double y2) {
  return FaceOutline({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}});
}

class FaceShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::RegisterShapeClasses();  // the start-up registration covers the face classes
    // GoogleTest makes a new fixture object for each test, so a type or elevation changed in these
    // maps does not carry over. Lengths are in millimetres.
    FValues = std::make_shared<TRecordingPropValues>();
    FValues->Floats = {{"TopElev", 3000}, {"Thickness", 120}};
    FValues->Integers = {{"ElementTypeID", 33}};
  }

  // A 4000 x 3000 face with the model of the kind set up as below.
  std::unique_ptr<TMXTFaceShape> Face(int kind) {
    auto face = std::make_unique<TMXTFaceShape>();
    face->SetPropValues(FValues);
    face->SetOutline(Rect(0, 0, 4000, 3000));
    // The kind decides the class of the elevation model, so it has to be set before the model is
    // fetched and cast. Kind 0 matches none of the branches below and takes its top from TopElev.
    face->SetElevKind(kind);
    TMXTFaceElevInfo& model = face->GetFaceElevInfo();
    // The sloped kinds all describe z = 3000 + y / 3 (1000 up over the 3000 depth).
    if (auto* m = dynamic_cast<TMXT3PtElevInfo*>(&model)) {
      // Each pair is a vertex index and its elevation. Vertices 0 and 1 are the ends of the edge
      // at y = 0, and vertex 3 is (0, 3000), so the plane climbs 1000 over a depth of 3000.
      m->GetPoint1() = {0, 3000};
      m->GetPoint2() = {1, 3000};
      m->GetPoint3() = {3, 4000};
    } else if (auto* m = dynamic_cast<TMXTEdgeVertexElevInfo*>(&model)) {
      // The whole edge at y = 0 is held at 3000, and vertex 2, at (4000, 3000), fixes the tilt.
      m->SetEdgeIndex(0);
      m->SetEdgeElev(3000);
      m->SetVertex({2, 4000});
    } else if (auto* m = dynamic_cast<TMXTEdgeElevInfo*>(&model)) {
      m->SetEdgeIndex(0);
      m->SetSlope(1.0 / 3);
      m->SetElev(3000);
    } else if (auto* m = dynamic_cast<TMXTArchElevInfo*>(&model)) {
      geom::THVNLine2d axis({0, 1500}, {4000, 1500});
      m->SetAxis(&axis);
      // The number counts as a radius only together with SetByRadius(true). At 1500 it equals the
      // distance from the axis to either long side, so the vault exactly spans the face.
      m->SetSpanOrRadius(1500);
      m->SetByRadius(true);
      m->SetBaseElev(3000);
    } else if (auto* m = dynamic_cast<TMXTSphereElevInfo*>(&model)) {
      m->SetCenter({2000, 1500});
      // The dome covers y from 500 to 2500 and x from 1000 to 3000, so the corners of the outline
      // lie outside it. The cone below has the same footprint.
      m->SetSpanOrRadius(1000);
      m->SetByRadius(true);
      m->SetBaseElev(3000);
    } else if (auto* m = dynamic_cast<TMXTConeElevInfo*>(&model)) {
      m->SetCenter({2000, 1500});
      m->SetRadius(1000);
      m->SetHeight(1000);
      m->SetBaseElev(3000);
    }
    return face;
  }

  // Reads with the fixture's property values: a TMXTFaceShape record gives a plain face under
  // element type 33 and a roof face under 67.
  std::unique_ptr<TMXTShape> Parse(const std::string& bytes) {
    return MXTShape::ParseShape(bytes, FValues);
  }

  std::shared_ptr<TRecordingPropValues> FValues;
};

TEST_F(FaceShapeTest, TopBottomAndBoxForEachElevationModel) {
  const double slopedCut = 120 * std::sqrt(10.0) / 3;  // thickness over the cosine of the slope
  // TopAt and BottomAt belong to the single point At, while Top and Bottom are the extremes over
  // the whole face. The box has its own expectations because its MinZ need not equal Bottom.
  struct TCase {
    int Kind;
    THVNVector2d At;
    double TopAt, BottomAt, Top, Bottom;
    TMXTBox3d Box;
  };
  // For the sloped kinds the top at y = 1500 is 3000 + 1500 / 3 = 3500. The thickness of 120 is
  // measured square to the slope, which makes the vertical cut about 126.49 and the lowest
  // underside about 2873.51. The box subtracts the plain 120 and starts at 2880. For the curved
  // kinds both Bottom and MinZ stay at the base of 3000.
  const std::vector<TCase> cases = {
      {0, {2000, 1500}, 3000, 2880, 3000, 2880, {0, 0, 2880, 4000, 3000, 3000}},
      {1,
       {2000, 1500},
       3500,
       3500 - slopedCut,
       4000,
       3000 - slopedCut,
       {0, 0, 2880, 4000, 3000, 4000}},
      {2,
       {2000, 1500},
       3500,
       3500 - slopedCut,
       4000,
       3000 - slopedCut,
       {0, 0, 2880, 4000, 3000, 4000}},
      {3,
       {2000, 1500},
       3500,
       3500 - slopedCut,
       4000,
       3000 - slopedCut,
       {0, 0, 2880, 4000, 3000, 4000}},
      // A vault of radius 1500 springing at the long sides, crown 4500 on the axis.
      {4, {2000, 1500}, 4500, 4380, 4500, 3000, {0, 0, 3000, 4000, 3000, 4500}},
      // A dome of radius 1000 and a cone 1000 high over radius 1000, both at the centre.
      {5, {2000, 1500}, 4000, 3880, 4000, 3000, {0, 0, 3000, 4000, 3000, 4000}},
      {6,
       {2000, 1500},
       4000,
       4000 - 120 * std::sqrt(2.0),
       4000,
       3000,
       {0, 0, 3000, 4000, 3000, 4000}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.Kind));
    auto face = Face(c.Kind);
    EXPECT_EQ(face->GetElevKind(), c.Kind);
    EXPECT_EQ(face->IsFlatTop(), c.Kind == 0);
    EXPECT_NEAR(face->GetTopElevAt(c.At), c.TopAt, 1e-6);
    EXPECT_NEAR(face->GetBottomElevAt(c.At), c.BottomAt, 1e-6);
    EXPECT_NEAR(face->GetTopElev(), c.Top, 1e-6);
    EXPECT_NEAR(face->GetBottomElev(), c.Bottom, 1e-6);
    const TMXTBox3d box = face->GetBox3d(face->Outline());
    EXPECT_NEAR(box.MinX, c.Box.MinX, 1e-6);
    EXPECT_NEAR(box.MinY, c.Box.MinY, 1e-6);
    EXPECT_NEAR(box.MinZ, c.Box.MinZ, 1e-6);
    EXPECT_NEAR(box.MaxX, c.Box.MaxX, 1e-6);
    EXPECT_NEAR(box.MaxY, c.Box.MaxY, 1e-6);
    EXPECT_NEAR(box.MaxZ, c.Box.MaxZ, 1e-6);
    EXPECT_DOUBLE_EQ(face->Outline().Area(), 12e6);
  }
}

TEST_F(FaceShapeTest, SlopedTopOverAnArcRisesToTheArcsSteepestPoint) {
  // A half disc over the diameter (0,0)-(4000,0), rising 0.5 to the left of the diameter:
  // the vertices stand at 3000, the top of the arc at 3000 + 0.5 * 2000.
  auto outline = std::make_unique<THVNMultiPolygon2d>();
  THVNPolygon2d halfDisc;
  // A point carries the data of the edge that leaves it, so edge 0 is the arc from (4000, 0) over
  // (2000, 2000) to (0, 0), and edge 1 is the diameter back to the start.
  halfDisc.AddArcPoint({4000, 0}, geom::THVNArcType::CCW, 2000);
  halfDisc.AddLinePoint({0, 0});
  outline->Add(halfDisc);
  auto face = Face(0);
  face->SetOutline(std::move(outline));
  face->SetElevKind(3);
  // The static_cast holds only because kind 3 was set just before; another kind would give a model
  // of a different class.
  auto& model = static_cast<TMXTEdgeElevInfo&>(face->GetFaceElevInfo());
  model.SetEdgeIndex(1);
  model.SetSlope(0.5);
  model.SetElev(3000);
  // A search over the vertices alone would give 3000, as both lie on the diameter. The 4000 can
  // only come from a point inside the arc.
  EXPECT_NEAR(face->GetTopElev(), 4000, 1e-6);
  EXPECT_NEAR(face->GetBox3d(face->Outline()).MaxZ, 4000, 1e-6);
  EXPECT_NEAR(face->GetBox3d(face->Outline()).MinZ, 2880, 1e-6);
}

TEST_F(FaceShapeTest, FlatnessOfEachModelAndEmptyOutlines) {
  // Each kind made level by its own parameter.
  for (int kind = 1; kind <= 6; ++kind) {
    auto face = Face(kind);
    TMXTFaceElevInfo& model = face->GetFaceElevInfo();
    if (auto* m = dynamic_cast<TMXT3PtElevInfo*>(&model)) m->GetPoint3().Elevation = 3000;
    // The edge stands at 3000, so a difference of 0.0005 still counts as level.
    if (auto* m = dynamic_cast<TMXTEdgeVertexElevInfo*>(&model)) m->SetVertex({2, 3000.0005});
    if (auto* m = dynamic_cast<TMXTEdgeElevInfo*>(&model)) m->SetSlope(0);
    if (auto* m = dynamic_cast<TMXTArchElevInfo*>(&model)) m->SetSpanOrRadius(0);
    if (auto* m = dynamic_cast<TMXTSphereElevInfo*>(&model)) m->SetByRadius(false);  // rise 0
    if (auto* m = dynamic_cast<TMXTConeElevInfo*>(&model)) m->SetHeight(0);
    EXPECT_TRUE(face->IsFlatTop()) << "kind " << kind;
  }

  TMXTFaceShape empty;
  empty.SetPropValues(FValues);
  // With no vertices there is no elevation to report, and the getters return extreme values:
  // 1.7e308 for the bottom and, for a sloped kind, -2147483647 for the top. Callers have to expect
  // these for an empty outline.
  EXPECT_EQ(empty.GetBottomElev(), 1.7e308);
  EXPECT_TRUE(empty.GetBox3d(empty.Outline()).IsUnset());
  empty.SetElevKind(1);
  EXPECT_EQ(empty.GetTopElev(), -2147483647.0);
  EXPECT_EQ(empty.GetBottomElev(), 1.7e308);
  // Kinds run from 0 to 6; the next number is refused with an exception.
  EXPECT_THROW(empty.SetElevKind(7), EMXTShapeError);
}

TEST_F(FaceShapeTest, LeavingACurvedTopKeepsItsBaseAsTheElementTop) {
  auto face = Face(4);
  // The base has to differ from the TopElev of 3000, or the change of kind would write nothing, as
  // the second half of this test shows.
  static_cast<TMXTArchElevInfo&>(face->GetFaceElevInfo()).SetBaseElev(3500);
  face->SetElevKind(0);
  EXPECT_EQ(FValues->PrivateName, "TopElev");
  EXPECT_DOUBLE_EQ(FValues->PrivateValue, 3.5);  // stored in metres
  EXPECT_EQ(face->GetElevKind(), 0);

  FValues->PrivateName.clear();
  auto same = Face(5);  // base 3000 equals TopElev: nothing to write
  same->SetElevKind(0);
  EXPECT_TRUE(FValues->PrivateName.empty());
}

TEST_F(FaceShapeTest, SlotsFollowTheOutline) {
  auto face = Face(0);
  // Six edges give six slots, and filling slots 1 and 5 puts one on each side of the coming cut to
  // four.
  face->SetOutline(
      FaceOutline({{0, 0}, {1000, 0}, {2000, 500}, {2000, 1000}, {1000, 1500}, {0, 1000}}));
  ASSERT_EQ(face->GetEdgeInfoCount(), 6);
  for (int i : {1, 5}) {
    auto info = std::make_unique<TFloorFinishEdgeInfo>();
    info->SetValue(i);
    face->SetEdgeInfo(i, std::move(info));
  }
  // Shrinking to four edges drops slots 4 and 5 with their contents, while slots 0 to 3 keep
  // theirs by index, even though the geometry is entirely different.
  face->SetOutline(Rect(0, 0, 10, 10));
  ASSERT_EQ(face->GetEdgeInfoCount(), 4);
  EXPECT_NE(face->GetEdgeInfo(1), nullptr);
  face->SetOutline(FaceOutline({{0, 0}, {10, 0}, {10, 10}, {5, 15}, {0, 10}, {-5, 5}}));
  ASSERT_EQ(face->GetEdgeInfoCount(), 6);
  EXPECT_EQ(face->GetEdgeInfo(5), nullptr);  // the freed slot comes back empty
  EXPECT_NE(face->GetEdgeInfo(1), nullptr);

  face->SetOutline(std::make_unique<THVNMultiPolygon2d>());  // no polygon: ignored
  EXPECT_EQ(face->Outline().GetEdgeCount(), 6);
  // The valid slots are 0 to 5. The index is checked even when the info passed in is null.
  EXPECT_THROW(face->SetEdgeInfo(6, nullptr), EMXTShapeError);
}

TEST_F(FaceShapeTest, Validity) {
  // The holes below are all listed clockwise, opposite to the counterclockwise rectangle around
  // them.
  auto withHole = [](std::vector<THVNVector2d> hole) {
    auto outline = Rect(0, 0, 4000, 3000);
    THVNPolygon2d h;
    for (const auto& p : hole) h.AddLinePoint(p);
    outline->Add(h);
    return outline;
  };
  struct TCase {
    const char* What;
    std::function<std::unique_ptr<THVNMultiPolygon2d>()> Make;
    bool Valid;
  };
  const std::vector<TCase> cases = {
      {"rectangle", [] { return Rect(0, 0, 4000, 3000); }, true},
      {"vertex on a far edge",
       [] {
         // The vertex (2000, 0) lies on the edge from (0, 0) to (4000, 0), so the outline touches
         // itself there.
         return FaceOutline({{0, 0}, {4000, 0}, {4000, 3000}, {2000, 0}, {0, 3000}});
       },
       false},
      {"hole inside",
       [&] {
         return withHole({{1000, 1000}, {1000, 2000}, {2000, 2000}});
       },
       true},
      {"hole touching the boundary",
       [&] {
         return withHole({{0, 1000}, {1000, 2000}, {1000, 1000}});
       },
       true},
      {"hole crossing the boundary",
       [&] {
         return withHole({{-500, 1000}, {1000, 2000}, {1000, 1000}});
       },
       false},
  };
  for (const TCase& c : cases) {
    auto face = Face(0);
    face->SetOutline(c.Make());
    EXPECT_EQ(face->IsValid(), c.Valid) << c.What;
  }
  TMXTFaceShape empty;
  EXPECT_FALSE(empty.IsValid());
  // The face made on the next line has a good outline, so the elevation alone makes it invalid.
  FValues->Floats["TopElev"] = 2e7;  // beyond the elevation range
  EXPECT_FALSE(Face(0)->IsValid());
}

TEST_F(FaceShapeTest, SnapPointNearTheOutline) {
  auto face = Face(0);
  geom::THVNPoint3d out;
  // A point inside the outline is accepted even though it is 1500 from the nearest edge, and its Z
  // passes through unchanged.
  EXPECT_TRUE(face->SnapPoint3d({2000, 1500, 7}, out, 0.25));
  EXPECT_EQ(out.Z, 7);
  // This point is 0.5 outside the edge at y = 0, within a tolerance of 1 but not of 0.25.
  EXPECT_TRUE(face->SnapPoint3d({2000, -0.5, 0}, out, 1));
  EXPECT_FALSE(face->SnapPoint3d({2000, -0.5, 0}, out, 0.25));
}

TEST_F(FaceShapeTest, EveryModelRoundTripsAndClones) {
  for (int kind = 0; kind <= 6; ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    auto face = Face(kind);
    auto info = std::make_unique<TFloorFinishEdgeInfo>();
    info->SetValue(12.5);
    face->SetEdgeInfo(2, std::move(info));
    const std::string bytes = test::BytesOf(*face);
    auto read = Parse(bytes);
    auto* back = dynamic_cast<TMXTFaceShape*>(read.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetElevKind(), kind);
    EXPECT_EQ(back->GetStreamVersion(), 1);
    // Comparing the rewritten bytes covers the model parameters that the test does not read one by
    // one.
    EXPECT_EQ(test::BytesOf(*back), bytes);
    EXPECT_NEAR(back->GetTopElevAt({1000, 1000}), face->GetTopElevAt({1000, 1000}), 1e-9);
    auto* finish = dynamic_cast<TFloorFinishEdgeInfo*>(back->GetEdgeInfo(2));
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(finish->GetValue(), 12.5);
    EXPECT_EQ(back->GetEdgeInfo(0), nullptr);

    auto clone = face->Clone();
    EXPECT_EQ(test::BytesOf(*clone), bytes);
  }
}

// The little-endian bytes of a record, written field by field.
struct TRecord {
  // Must be declared before Writer: members are initialised in declaration order, and Writer is
  // built on Stream.
  base::TMemoryStream Stream;
  base::TBinaryWriter Writer{Stream};
  // A name is stored as one length byte followed by its characters, so it can hold at most 255 of
  // them.
  TRecord& Name(std::string_view name) {
    Writer.WriteUInt8(static_cast<std::uint8_t>(name.size()));
    Writer.WriteBytes(name);
    return *this;
  }
  // The comma operator runs the write and then yields the record, which lets the calls be chained.
  TRecord& U8(std::uint8_t v) { return Writer.WriteUInt8(v), *this; }
  TRecord& I32(std::int32_t v) { return Writer.WriteInt32(v), *this; }
  TRecord& U32(std::uint32_t v) { return Writer.WriteUInt32(v), *this; }
  TRecord& F64(double v) { return Writer.WriteDouble(v), *this; }
  // Multipolygon of one straight-edged polygon.
  TRecord& Polygon(const std::vector<THVNVector2d>& points) {
    // Takes 10 bytes ahead of the points and 26 for each point, so a triangle needs 10 + 3 * 26 =
    // 88 bytes.
    U8(1).I32(1).U8(1).I32(static_cast<std::int32_t>(points.size()));
    for (const auto& p : points) F64(p.X).F64(p.Y).U8(0).U8(0).F64(0);
    return *this;
  }
  std::string Bytes() const { return Stream.ToString(); }
};

TEST_F(FaceShapeTest, HandWrittenRecordReadsAndWritesBackByteForByte) {
  // The record runs through class name, version tag, outline, elevation model, entry count and
  // entries. For this element type an entry is a slot index followed directly by its value. The
  // plane's 3000 matches the fixture's TopElev, which the comparison of the written bytes needs.
  TRecord record;
  record.Name("TMXTFaceShape")
      .U32(0xDCBA0001)
      .Polygon({{0, 0}, {6000, 0}, {0, 4000}})
      .Name("TMXTPlaneElevInfo")
      .F64(3000)  // the plane writes the element's current top
      .I32(1)
      .I32(1)
      .F64(2.5);  // floor finish value of edge 1
  auto shape = Parse(record.Bytes());
  auto* face = dynamic_cast<TMXTFaceShape*>(shape.get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->Outline().GetEdgeCount(), 3);
  EXPECT_DOUBLE_EQ(face->Outline().Area(), 12e6);
  auto* finish = dynamic_cast<TFloorFinishEdgeInfo*>(face->GetEdgeInfo(1));
  ASSERT_NE(finish, nullptr);
  EXPECT_EQ(finish->GetValue(), 2.5);
  EXPECT_EQ(test::BytesOf(*face), record.Bytes());

  // Every truncation is refused with a read error, never a crash.
  const std::string bytes = record.Bytes();
  // Covers each proper prefix, including the empty one. The loop stops short of the full length
  // because the whole record reads without error.
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(Parse(bytes.substr(0, n)), base::EReadError) << n << " bytes";
}

TEST_F(FaceShapeTest, ParametricSlabRecordsReadAsPlainFaces) {
  FValues->Integers["ElementTypeID"] = 67;  // even where a face factory would pick a roof
  TRecord record;
  record.Name("TMXTParamSlabShape")
      .U32(0xDCBA0001)
      .Polygon({{0, 0}, {6000, 0}, {0, 4000}})
      .Name("TMXTPlaneElevInfo")
      .F64(3000)
      .I32(0);
  auto shape = Parse(record.Bytes());
  ASSERT_NE(shape, nullptr);
  // Applied to a reference to a polymorphic class, typeid gives the class of the object itself. A
  // dynamic_cast would also accept a derived class, so it could not prove that the face is plain.
  const TMXTShape& read = *shape;
  EXPECT_EQ(typeid(read), typeid(TMXTFaceShape));
  EXPECT_DOUBLE_EQ(dynamic_cast<const TMXTFaceShape&>(read).Outline().Area(), 12e6);
}

TEST_F(FaceShapeTest, SurplusEntriesAreReadThroughBeforeTheRoofTail) {
  FValues->Integers["ElementTypeID"] = 67;
  TRecord record;
  record.Name("TMXTFaceShape")
      .U32(0xDCBA0001)
      .Polygon({{0, 0}, {6000, 0}, {0, 4000}})
      .Name("TMXTPlaneElevInfo")
      .F64(3000)
      .I32(5);
  // Each entry is a slot, a sub-kind and a value whose size depends on the sub-kind: a double for
  // 0, one byte for 1. The first three entries fill slots 0, 2 and 1, so entries need not come in
  // slot order.
  record.I32(0).I32(0).F64(0.75);  // rolled edge
  record.I32(2).I32(1).U8(1);      // ridge
  record.I32(1).I32(0).F64(0.5);
  // Three edges allow three entries, so the last two are dropped. They still have to be read at
  // their proper sizes, or the roof polygon after them would be read from the wrong position.
  record.I32(9).I32(0).F64(9.0);  // entries beyond the three edges
  record.I32(0).I32(1).U8(0);
  record.Polygon({{0, 0}, {8000, 0}, {8000, 8000}, {0, 8000}});  // the roof polygon
  auto shape = Parse(record.Bytes());
  auto* roof = dynamic_cast<TMXTRoofFaceShape*>(shape.get());
  ASSERT_NE(roof, nullptr);
  auto* rolled = dynamic_cast<IRolledEdgeFactorEdgeInfo*>(roof->GetEdgeInfo(0));
  ASSERT_NE(rolled, nullptr);
  EXPECT_EQ(rolled->GetFactor(), 0.75);  // not overwritten by the surplus entry for slot 0
  auto* ridge = dynamic_cast<IRidgeLineEdgeInfo*>(roof->GetEdgeInfo(2));
  ASSERT_NE(ridge, nullptr);
  EXPECT_EQ(ridge->GetIsRidge(), 1);
  ASSERT_NE(roof->GetRoofPolygon(), nullptr);
  EXPECT_DOUBLE_EQ(roof->GetRoofPolygon()->Area(), 64e6);

  // Written back: the three kept entries with their sub-kinds, then the roof polygon.
  auto again = Parse(test::BytesOf(*roof));
  auto* roof2 = dynamic_cast<TMXTRoofFaceShape*>(again.get());
  ASSERT_NE(roof2, nullptr);
  // The first rewrite is compared with the second, not with the hand-written record, which holds
  // two entries that are no longer kept.
  EXPECT_EQ(test::BytesOf(*roof2), test::BytesOf(*roof));
  EXPECT_NE(dynamic_cast<IRidgeLineEdgeInfo*>(roof2->GetEdgeInfo(2)), nullptr);
}

TEST_F(FaceShapeTest, RoofRecordWithoutTailTakesItsOutline) {
  FValues->Integers["ElementTypeID"] = 67;
  TRecord record;  // version 0: no tag, entries without sub-kinds (rolled edges)
  record.Name("TMXTFaceShape")
      .Polygon({{0, 0}, {6000, 0}, {0, 4000}})
      .Name("TMXTPlaneElevInfo")
      .F64(3000)
      .I32(1)
      .I32(1)
      .F64(0.4);
  auto shape = Parse(record.Bytes());
  auto* roof = dynamic_cast<TMXTRoofFaceShape*>(shape.get());
  ASSERT_NE(roof, nullptr);
  ASSERT_NE(roof->GetRoofPolygon(), nullptr);
  EXPECT_EQ(*roof->GetRoofPolygon(), roof->Outline());
  EXPECT_NE(dynamic_cast<IRolledEdgeFactorEdgeInfo*>(roof->GetEdgeInfo(1)), nullptr);

  // The roof polygon that was taken from the outline follows the new one: 10 * 10 = 100.
  roof->SetOutline(Rect(0, 0, 10, 10));
  EXPECT_DOUBLE_EQ(roof->GetRoofPolygon()->Area(), 100);
}

}  // namespace
}  // namespace mxt
