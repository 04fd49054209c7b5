// Axis-grid elements and auxiliary axes over their rows: the grid through its geometry row
// and side tables, the GeoData tails both write, axis elements and dimension rows, and the
// definitions of auxiliary axes with what moves and clones do to them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/record_list.h"
#include "model/core/common_utils.h"
#include "model/core/edo_prop_values.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/assit_axis.h"
#include "model/elements/axis_grid_element.h"
#include "model/elements/axis_grid_texts.h"
#include "model/elements/element_model_startup.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_factory.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

const char* const kSides[4] = {"TopBay", "BottomBay", "LeftDepth", "RightDepth"};

struct TAxisRow {
  int ID;
  double Dist;
  int Level;
  const char* No;
};
using TSideRows = std::vector<std::vector<TAxisRow>>;  // by side 0 to 3

std::vector<std::string> Names(const TMXTAxisList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetItem(i).GetName());
  return names;
}

class AxisElements : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MXTElementModelStartup::Initialize(); }

  AxisElements() {
    Model->SetState(zeb::TZEBState::Design);
    auto db = Model->DatabaseByName("Business");
    auto geo = db->CreateTable("AxisGrid_GEO")->Schema();
    Key(*geo, "ID");
    Ref(*geo, "ElementID", "Element");
    for (const char* f : {"Angle", "InsertPtX", "InsertPtY", "StartRadius", "IncludedAngle"})
      Data(*geo, f, kFloat);
    Data(*geo, "Type", kInt);
    Data(*geo, "ClockWise", kBool);
    for (const char* side : kSides) {
      auto rows = db->CreateTable(side)->Schema();
      Key(*rows, "DetailID");
      Ref(*rows, "AxisGridID", "AxisGrid_GEO");
      Data(*rows, "ID", kInt);
      Data(*rows, "AxisDist", kFloat);
      Data(*rows, "Level", kInt);
      Data(*rows, "AxisNo", kShort);
    }
    auto aux = db->CreateTable("AssitAxis_GEO")->Schema();
    Key(*aux, "ID");
    Ref(*aux, "ElementID", "Element");
    Model->SetState(zeb::TZEBState::Ready);
    AddRow(*Model->FindTable("Business", "ElementTypeDict"), {{"ID", 75}, {"Code", "AssitAxis"}});
  }

  // The Element, geometry and side rows of a grid; its drawn object (id * 10) holds gridData.
  TElementRows GridRows(int id, int kind, const TSideRows& sides, const std::string& geoData,
                        bool clockWise = false) {
    TElementRows rows = AddElement(*Model, id, ett::AxisGrid, 1, "轴网" + std::to_string(id));
    rows.Geo = AddRow(*Model->FindTable("Business", "AxisGrid_GEO"), {{"ElementID", id},
                                                                      {"Type", kind},
                                                                      {"Angle", 0.0},
                                                                      {"InsertPtX", 0.0},
                                                                      {"InsertPtY", 0.0},
                                                                      {"StartRadius", 1000.0},
                                                                      {"ClockWise", clockWise},
                                                                      {"IncludedAngle", 0.0}});
    for (std::size_t side = 0; side < sides.size(); ++side)
      for (const auto& r : sides[side]) {
        // "ID" is a plain field of the side rows (the fixture's AddRow would set the key).
        auto row =
            AddRow(*Model->FindTable("Business", kSides[side]), {{"AxisGridID", rows.Geo->ID()},
                                                                 {"AxisDist", r.Dist},
                                                                 {"Level", r.Level},
                                                                 {"AxisNo", r.No}});
        row->SetAsInteger("ID", r.ID);
      }
    rows.EDO->SetValue("GeoData", base::Variant::FromBytes(geoData));
    return rows;
  }

  template <class T>
  std::unique_ptr<T> Load(const TElementRows& rows) {
    auto values = std::make_shared<TMXTZEBEDOPropValues>(rows.EDO, rows.Element, nullptr);
    auto shape = MXTShape::ParseShape(rows.EDO->GetValue("GeoData").AsBytes(), values);
    auto edo = std::make_unique<T>();
    edo->Create(nullptr, std::move(shape), values);
    return edo;
  }

  static std::string Saved(const TMXTElementDrawObj& edo) {
    base::TMemoryStream stream;
    edo.SaveShapeToStream(stream);
    return stream.ToString();
  }

  // A point shape at (x, y), turned by degrees, then an info record per key given.
  static std::string GridData(THVNVector2d at, double degrees, std::vector<TMXTAxisEDOInfo> infos,
                              bool mirrored = false) {
    base::TMemoryStream stream;
    TMXTPointShape shape;
    shape.SetInsertPoint3d({at.X, at.Y, 0});
    shape.SetAngle(degrees * geom::kPi / 180);
    shape.SetMirrored(mirrored);
    shape.SaveToStream(stream);
    base::TBinaryWriter(stream).WriteInt32(static_cast<std::int32_t>(infos.size()));
    for (const auto& info : infos) info.SaveToStream(stream);
    return stream.ToString();
  }

  // A line shape from a to b, then the auxiliary axis's tail written by hand.
  static std::string AuxData(THVNVector2d a, THVNVector2d b, const std::string& name,
                             const std::string& definition, int kind,
                             std::vector<THVNVector2d> segments = {}) {
    base::TMemoryStream stream;
    TMXTLineShape line;
    line.SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    line.SaveToStream(stream);
    base::TBinaryWriter w(stream);
    w.WriteInt32(-1);
    w.WriteUInt8(1);
    w.WriteUInt8(2);
    w.WriteInt32(static_cast<std::int32_t>(segments.size()));
    for (const auto& p : segments) {
      w.WriteDouble(p.X);
      w.WriteDouble(p.Y);
    }
    for (const std::string& text : {name, definition}) {
      const std::string bytes = base::Utf8ToGbk(text);
      w.WriteInt32(static_cast<std::int32_t>(bytes.size()));
      w.WriteBytes(bytes);
    }
    w.WriteInt32(kind);
    return stream.ToString();
  }

  TElementRows AuxRows(int id, const std::string& data) {
    TElementRows rows = AddElement(*Model, id, ett::AssitAxis, 1, "辅轴");
    rows.EDO->SetValue("GeoData", base::Variant::FromBytes(data));
    return rows;
  }

  // 1, 2, 3 at 0, 3000, 6000 below; 1 and 3 above; A, B at 0, 4000 left (B of level 2).
  const TSideRows kPlain = {{{7, 0, 1, "1"}, {8, 6000, 1, "3"}},
                            {{1, 0, 1, "1"}, {2, 3000, 1, "2"}, {3, 3000, 1, "3"}},
                            {{1, 0, 1, "A"}, {2, 4000, 2, "B"}},
                            {}};
  std::shared_ptr<zeb::IZEBModel> Model = TakeoffModel();
};

TEST_F(AxisElements, GridRecordsRoundTripWithIndicesAsIDs) {
  auto rows = GridRows(1, agk::Ortho, kPlain, GridData({}, 0, {}));
  auto grid = TMXTAxisFactroy::CreateGridFromRecord(rows.Geo);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetName(), "轴网1");
  EXPECT_EQ(grid->GetElementID(), 1);
  EXPECT_TRUE(grid->GetAutoFirstAxis());
  EXPECT_EQ(Names(*grid->GetAxisList(axs::BottomBay)), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(grid->GetAxisList(axs::TopBay)->GetItem(1).GetID(), 8);

  auto copy = GridRows(2, agk::Diagonal, {}, GridData({}, 0, {}));
  TMXTAxisFactroy::SaveGridToRecord(*grid, copy.Geo);
  EXPECT_EQ(copy.Geo->GetAsInteger("Type"), agk::Ortho);
  auto top = copy.Geo->Detail("TopBay");
  ASSERT_EQ(top->Count(), 2);
  EXPECT_EQ(top->Item(1)->GetAsInteger("ID"), 1);  // its index, not 8
  EXPECT_EQ(top->Item(1)->GetAsFloat("AxisDist"), 6000);
  auto again = TMXTAxisFactroy::CreateGridFromRecord(copy.Geo);
  EXPECT_EQ(again->GetAxisList(axs::TopBay)->GetItem(1).GetID(), 1);
  EXPECT_EQ(Names(*again->GetAxisList(axs::LeftDepth)), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(again->GetAxisList(axs::LeftDepth)->GetItem(1).GetLevel(), 2);
  // Saving again replaces the side rows.
  TMXTAxisFactroy::SaveGridToRecord(*again, copy.Geo);
  EXPECT_EQ(copy.Geo->Detail("BottomBay")->Count(), 3);

  // Arc bays are degrees in the rows and radians in the grid.
  auto arcRows = GridRows(3, agk::Arc, {{}, {{0, 0, 1, "1"}, {1, 45, 1, "2"}}, {{0, 0, 1, "A"}}},
                          GridData({}, 0, {}), true);
  auto arc = TMXTAxisFactroy::CreateGridFromRecord(arcRows.Geo);
  EXPECT_TRUE(arc->GetClockWise());
  EXPECT_EQ(arc->GetStartRadius(), 1000);
  EXPECT_NEAR(arc->GetAxisList(axs::BottomBay)->GetItem(1).GetSpacing(), geom::kPi / 4, 1e-12);
  TMXTAxisFactroy::SaveGridToRecord(*arc, arcRows.Geo);
  EXPECT_NEAR(arcRows.Geo->Detail("BottomBay")->Item(1)->GetAsFloat("AxisDist"), 45, 1e-9);

  auto unknown = GridRows(4, 7, kPlain, GridData({}, 0, {}));
  EXPECT_EQ(TMXTAxisFactroy::CreateGridFromRecord(unknown.Geo), nullptr);
  // An element of an unknown grid kind stays without axes.
  EXPECT_EQ(Load<TMXTAxisGridEDO>(unknown)->GetAxisCount(), 0);
}

TEST_F(AxisElements, GridElementBuildsAxesRowsAndItsTail) {
  // One info per axis in the order the element keeps them (sides 0 to 3, list order); bottom
  // axis 2 shows one piece.
  std::vector<TMXTAxisEDOInfo> infos;
  for (auto [key, sides] : std::vector<std::pair<int, int>>{
           {7, 3}, {8, 3}, {1001, 3}, {1002, 1}, {1003, 3}, {2001, 1}, {2002, 1}}) {
    TMXTAxisEDOInfo info;
    info.Key = key;
    info.AutoSides = key != 1002;
    info.DimSides = static_cast<std::uint8_t>(sides);
    if (key == 1002) info.Segments = {{3000, 500}, {3000, 2500}};
    infos.push_back(info);
  }
  auto rows = GridRows(1, agk::Ortho, kPlain, GridData({10000, 0}, 0, infos));
  auto edo = Load<TMXTAxisGridEDO>(rows);
  // Top 1 and 3 (with the bottom axes under them), bottom 2, A and B.
  ASSERT_EQ(edo->GetAxisCount(), 5);
  EXPECT_EQ(edo->GetBoundAxisCount(), 5);
  std::vector<std::string> axes;
  for (int i = 0; i < 5; ++i)
    axes.push_back(edo->GetAxisItem(i)->GetAxisName() + ":" +
                   std::to_string(edo->GetAxisItem(i)->GetDimSides()));
  EXPECT_EQ(axes, (std::vector<std::string>{"1:3", "3:3", "2:1", "A:1", "B:1"}));
  const TMXTAxisEDO& second = *edo->GetAxisItem(2);
  EXPECT_EQ(second.GetAxisName(), "2");
  EXPECT_EQ(second.GetFullCurve()->StartPt(), THVNVector2d(13000, 0));
  auto visible = second.GetVisibleCurve();
  EXPECT_EQ(visible->StartPt(), THVNVector2d(13000, 500));
  EXPECT_EQ(visible->EndPt(), THVNVector2d(13000, 2500));

  // Row of level 1 below: a span into 1, then 1-2 and 2-3; level 2 on the left: into A, A-B.
  const auto& bottom = edo->GetDimRows(axs::BottomBay);
  ASSERT_EQ(bottom.size(), 3u);
  EXPECT_EQ(bottom[0]->FirstAxis, nullptr);
  EXPECT_EQ(bottom[1]->FirstAxis->GetName(), "1");
  EXPECT_EQ(bottom[2]->SecondAxis->GetName(), "3");
  EXPECT_EQ(edo->GetSpacingBetweenAxes(*bottom[2]), 3000);
  const auto* span = bottom[1]->GetCurve();
  ASSERT_NE(span, nullptr);
  EXPECT_EQ(span->StartPt(), THVNVector2d(0, -1500));
  EXPECT_EQ(span->EndPt(), THVNVector2d(3000, -1500));
  const auto& left = edo->GetDimRows(axs::LeftDepth);
  std::vector<std::string> spans;
  for (const auto& r : left)
    spans.push_back(std::to_string(r->Level) + ":" +
                    (r->FirstAxis ? r->FirstAxis->GetName() : "-") + "-" +
                    r->SecondAxis->GetName());
  // A (its list's first axis, so of the list's top level 2) opens both levels.
  EXPECT_EQ(spans, (std::vector<std::string>{"1:--A", "2:--A", "1:A-B", "2:A-B"}));

  // The stored tail reads back byte for byte; setting the sides writes it.
  EXPECT_EQ(Saved(*edo), rows.EDO->GetValue("GeoData").AsBytes());
  edo->GetAxisItem(3)->SetDimSides(2);
  EXPECT_NE(rows.EDO->GetValue("GeoData").AsBytes(), GridData({10000, 0}, 0, infos));
  EXPECT_EQ(Load<TMXTAxisGridEDO>(rows)->GetAxisItem(3)->GetDimSides(), 2);
}

// Each level chains spans between the consecutive axes of at least that level, each row
// opening with a span that has no first axis.
TEST_F(AxisElements, DimensionRowsChainByLevel) {
  const TSideRows sides = {
      {},
      {{0, 0, 1, "1"}, {1, 3000, 1, "2"}},
      {{0, 0, 1, "A"}, {1, 2000, 1, "B"}, {2, 2000, 2, "C"}, {3, 1000, 1, "D"}},
      {}};
  auto edo = Load<TMXTAxisGridEDO>(GridRows(1, agk::Ortho, sides, GridData({}, 0, {})));
  std::vector<std::string> spans;
  for (const auto& r : edo->GetDimRows(axs::LeftDepth))
    spans.push_back(std::to_string(r->Level) + ":" +
                    (r->FirstAxis ? r->FirstAxis->GetName() : "-") + "-" +
                    r->SecondAxis->GetName() + "@" + std::to_string(static_cast<int>(r->Offset)));
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans, (std::vector<std::string>{"1:--A@1500", "1:A-B@1500", "1:B-C@1500", "1:C-D@1500",
                                             "2:--A@3000", "2:A-C@3000"}));
}

TEST_F(AxisElements, SwitchingClockWiseMirrorsSegmentsOnce) {
  TMXTAxisEDOInfo info;
  info.Key = 2000;
  info.AutoSides = false;
  info.Segments = {{1200, 0}, {1800, 0}};
  auto rows = GridRows(1, agk::Arc,
                       {{}, {{0, 0, 1, "1"}, {1, 90, 1, "2"}}, {{0, 0, 1, "A"}, {1, 1500, 1, "B"}}},
                       GridData({}, 0, {info}));
  auto edo = Load<TMXTAxisGridEDO>(rows);
  // Radial axes carry their labels on the far side; the span between them is an arc there.
  EXPECT_EQ(edo->GetAxisItem(0)->GetDimSides(), 2);
  const auto& outer = edo->GetDimRows(axs::TopBay);
  ASSERT_EQ(outer.size(), 2u);
  const auto* span = outer[1]->GetCurve();
  ASSERT_TRUE(span && span->IsArc());
  // Outside the outer circle (1000 + 1500) by the level's offset.
  EXPECT_NEAR(static_cast<const geom::THVNArc2d*>(span)->Radius(), 4000, 1e-9);
  EXPECT_TRUE(span->StartPt().IsEqualTo({4000, 0}));
  EXPECT_TRUE(span->EndPt().IsEqualTo({0, 4000}));
  EXPECT_NEAR(static_cast<const geom::THVNArc2d*>(span)->SweepAngle(), geom::kPi / 2, 1e-9);
  auto* arc = dynamic_cast<TMXTArcAxisGrid*>(edo->GetGrid());
  ASSERT_NE(arc, nullptr);
  arc->SetClockWise(true);
  edo->Changed(edo.get(), eck::Kind(eck::Refresh));
  edo->Changed(edo.get(), eck::Kind(eck::Refresh));
  EXPECT_EQ(edo->GetInfos().Find(2000)->Segments,
            (std::vector<THVNVector2d>{{-1200, 0}, {-1800, 0}}));
}

TEST_F(AxisElements, NormalizedRotationDropsQuarterTurns) {
  struct TCase {
    double Degrees;
    bool Zero;
  };
  for (auto c : std::vector<TCase>{{0, true},
                                   {90, true},
                                   {180, true},
                                   {270, true},
                                   {90.05, true},
                                   {90.1, false},
                                   {30, false}}) {
    auto rows = GridRows(static_cast<int>(c.Degrees * 100) + 1, agk::Ortho, kPlain,
                         GridData({}, c.Degrees, {}));
    auto edo = Load<TMXTAxisGridEDO>(rows);
    EXPECT_EQ(edo->GetNormalizedRotation() == 0, c.Zero) << c.Degrees;
    EXPECT_NEAR(edo->GetRotationRadians(), c.Degrees * geom::kPi / 180, 1e-9);
    if (c.Degrees == 90.05) {
      EXPECT_EQ(edo->GetDescriptionText(), "轴网转角：90.05度");
    }
  }
  // Mirrored placement mirrors the x range of the extents in the grid frame.
  auto mirrored =
      Load<TMXTAxisGridEDO>(GridRows(99, agk::Ortho, kPlain, GridData({}, 0, {}, true)));
  const geom::THVNBox2d box = mirrored->GetAxisExtents(true, false);
  EXPECT_EQ(box.X1, -6000);
  EXPECT_EQ(box.X2, 0);
}

TEST_F(AxisElements, AuxiliaryAxisTailReadsBackByteForByte) {
  const std::string data = AuxData({0, 500}, {6000, 500}, "1/A", "辅轴类型: 两点辅轴\r\n", 0,
                                   {{1000, 500}, {2000, 500}});
  auto rows = AuxRows(5, data);
  auto axis = Load<TMXTAssitAxisEDO>(rows);
  EXPECT_EQ(axis->GetAxisName(), "1/A");
  EXPECT_EQ(axis->GetDimSides(), 2);
  EXPECT_EQ(axis->GetSegmentCount(), 1);
  EXPECT_EQ(Saved(*axis), data);
  auto segment = axis->GetModelSegment(0);
  EXPECT_EQ(segment->StartPt(), THVNVector2d(1000, 500));
  EXPECT_EQ(axis->GetModelSegment(1), nullptr);

  // Lengths of 0 or below read as empty texts.
  std::string empty = AuxData({0, 0}, {1, 0}, "", "", 3);
  auto noTexts = Load<TMXTAssitAxisEDO>(AuxRows(6, empty));
  EXPECT_EQ(noTexts->GetAxisName(), "");
  EXPECT_EQ(noTexts->GetAxisKind(), 3);
}

class AuxDefinitions : public AxisElements {
 protected:
  AuxDefinitions() {
    Grid = Load<TMXTAxisGridEDO>(GridRows(1, agk::Ortho, kPlain, GridData({0, 0}, 0, {})));
    Other = Load<TMXTAssitAxisEDO>(AuxRows(2, AuxData({0, 7000}, {6000, 7000}, "X", "", 0)));
  }
  std::unique_ptr<TMXTAssitAxisEDO> Axis(int kind, const std::string& text) {
    auto axis = Load<TMXTAssitAxisEDO>(
        AuxRows(3 + Made++, AuxData({0, 2000}, {6000, 2000}, "1/A", "", kind)));
    axis->DescribeAxis(text);
    return axis;
  }
  static std::string Parallel(int grid, int side, int index, const char* disp = " DispPos: 1") {
    return "  基准轴线轴号: A\r\n  偏移值: 2000 ; GridID: " + std::to_string(grid) +
           " Type: " + std::to_string(side) + " Index: " + std::to_string(index) + disp;
  }
  std::unique_ptr<TMXTAxisGridEDO> Grid;    // EDO id 10
  std::unique_ptr<TMXTAssitAxisEDO> Other;  // EDO id 20
  int Made = 0;
};

TEST_F(AuxDefinitions, KindsResolveOrAreDropped) {
  // Kind 1: the grid's axis B, an auxiliary axis, with and without DispPos.
  auto parallel =
      Axis(1, Parallel(10, axs::LeftDepth, 1) + "@" + Parallel(20, 2, -1, "") + "@" +
                  Parallel(77, 2, 0) + "@" + Parallel(10, 2, 5) + "@" + Parallel(10, 2, -1));
  ASSERT_EQ(parallel->GetReferences().size(), 2u);
  const auto& first = *parallel->GetReferences()[0];
  EXPECT_EQ(first.DispPos, 1);
  EXPECT_EQ(first.Source, Grid->GetAxisItem(4));
  EXPECT_EQ(first.Curve->StartPt(), THVNVector2d(0, 4000));
  EXPECT_EQ(parallel->GetReferences()[1]->Source, Other.get());
  EXPECT_EQ(parallel->GetReferences()[1]->DispPos, 0);
  EXPECT_TRUE(parallel->GetDefinition().starts_with("辅轴类型: 平行辅轴\r\n"));
  // The bottom axis at 6000 has no element of its own: the top axis over it stands for it.
  auto under = Axis(1, Parallel(10, axs::BottomBay, 2));
  ASSERT_EQ(under->GetReferences().size(), 1u);
  EXPECT_EQ(under->GetReferences()[0]->Source, Grid->GetAxisItem(1));

  auto pointAngle = Axis(2, "点(100.5, -20) 角度: 30");
  ASSERT_EQ(pointAngle->GetReferences().size(), 1u);
  EXPECT_EQ(pointAngle->GetReferences()[0]->Point, THVNVector2d(100.5, -20));
  EXPECT_EQ(pointAngle->GetReferences()[0]->Value, 30);

  // Kind 3: axis 2 crosses this axis once; an index of a side without axes gives nothing.
  auto axisAngle = Axis(3, "(3000,2000) 角度: 45; GridID: 10 Type: 1 Index: 1");
  ASSERT_EQ(axisAngle->GetReferences().size(), 1u);
  EXPECT_EQ(axisAngle->GetReferences()[0]->Curve->StartPt(), THVNVector2d(3000, 0));
  EXPECT_TRUE(Axis(3, "(0,0) 角度: 45; GridID: 10 Type: 3 Index: 0")->GetReferences().empty());

  auto turned = Axis(4, "角度: 15; GridID: 10 Type: 2 Index: 1");
  ASSERT_EQ(turned->GetReferences().size(), 1u);
  EXPECT_EQ(turned->GetReferences()[0]->Value, 15);
  EXPECT_EQ(turned->GetReferences()[0]->Radius, 0);

  // A malformed number raises the conversion error.
  EXPECT_THROW(Axis(1, "GridID: 1x Type: 2 Index: 0"), base::EConvertError);
  EXPECT_THROW(Axis(2, "(a,0) 角度: 1"), base::EConvertError);
}

TEST_F(AuxDefinitions, MovingRewritesThePointOfItsDefinition) {
  auto axis = Axis(2, "点(0,0) 角度: 30");
  axis->EditSegments(-1, {{1000, 2000}, {2000, 2000}}, true, false, false);
  axis->Move({100, 0});
  EXPECT_EQ(axis->GetDefinition(), "辅轴类型: 点角辅轴\r\n点(100,0) 角度: 30");
  EXPECT_EQ(axis->GetFullCurve()->StartPt(), THVNVector2d(100, 2000));
  EXPECT_EQ(axis->GetSegmentPoints().front(), THVNVector2d(1100, 2000));
  ASSERT_EQ(axis->GetReferences().size(), 1u);
  EXPECT_EQ(axis->GetReferences()[0]->Point, THVNVector2d(100, 0));

  // A parallel axis moves its line, not its definition.
  auto parallel = Axis(1, Parallel(10, 2, 1));
  const std::string before = parallel->GetDefinition();
  parallel->Move({0, 100});
  EXPECT_EQ(parallel->GetDefinition(), before);
  EXPECT_EQ(parallel->GetFullCurve()->StartPt(), THVNVector2d(0, 2100));

  auto clone = axis->CloneAxis();
  EXPECT_EQ(clone->GetAxisName(), "1/A");
  EXPECT_EQ(clone->GetDimSides(), 2);
  EXPECT_EQ(clone->GetSegmentPoints(), axis->GetSegmentPoints());
  EXPECT_EQ(clone->GetAxisKind(), 2);
  EXPECT_EQ(clone->GetDefinition(), "");
  EXPECT_TRUE(clone->GetReferences().empty());
}

TEST_F(AuxDefinitions, SegmentEditsRemoveAppendAndMerge) {
  auto axis = Axis(0, "");
  axis->EditSegments(-1, {{1000, 2000}, {2000, 2000}, {4000, 2000}, {5000, 2000}}, true, false,
                     false);
  EXPECT_EQ(axis->GetSegmentCount(), 2);
  // Joining 1500-4500 makes one piece of 1000-5000.
  axis->EditSegments(-1, {{4500, 2000}, {1500, 2000}}, true, false, true);
  EXPECT_EQ(axis->GetSegmentPoints(), (std::vector<THVNVector2d>{{1000, 2000}, {5000, 2000}}));
  // A separate piece is added in order.
  axis->EditSegments(-1, {{5500, 2000}, {5800, 2000}}, true, false, true);
  EXPECT_EQ(axis->GetSegmentCount(), 2);
  axis->EditSegments(0, {}, true, false, false);
  EXPECT_EQ(axis->GetSegmentPoints(), (std::vector<THVNVector2d>{{5500, 2000}, {5800, 2000}}));
  axis->ClearSegments();
  EXPECT_EQ(axis->GetVisibleCurve()->Length(), 6000);
}

}  // namespace
}  // namespace mxt::test
