/*
 * Checks the parametric dormers of types 172 to 178: the shapes and elevations of their
 * sub-elements, their link to the slab below them and the properties written to their rows. A text
 * of sizes is parsed into a TParamPolyInfo, from which a type's functions build shapes, set them
 * and then set elevations. The tests go two ways: Build makes a whole dormer in a container, while
 * Loose runs the functions for one kind without any model. Plan lengths are in millimetres,
 * whereas elevations are written in metres. Sub-elements are addressed by their kind, 0 to 10.
 */
#include "model/param/param_dormer_funcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "base/exception.h"
#include "framework/framework_test_util.h"
#include "framework/sys_model_manager.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_container.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/multi_select_data.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/generic_elements.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/param_wall_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"
#include "model/param/element_section_builder.h"
#include "model/param/param_dormer.h"
#include "model/param/param_family_fixture.h"
#include "model/param/param_startup.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;
using TSubs = std::vector<TMXTElementDrawObj*>;

// The dormer of the examples: B 1000, B1 = B2 200, B3 = B4 300, A 100, H1 500, H2 1200,
// H3 300 (and R 1000 for the arched types), after the sizes given (the first of equal names
// counts).
std::string DormerText(int type, const std::string& sizes = "") {
  // Sizes given by the caller go in front, where they win over the defaults. For type 174 and
  // R=700 the text starts "x+174+R=700;B=1000" and the later R=1000 has no effect.
  return "x+" + std::to_string(type) + "+" + sizes + (sizes.empty() ? "" : ";") +
         "B=1000;B1=200;B2=200;B3=300;B4=300;A=100;H1=500;H2=1200;H3=300;R=1000+0,0";
}

std::vector<int> AllDormerKinds() {
  std::vector<int> kinds;
  for (int kind = 0; kind <= 10; ++kind) kinds.push_back(kind);
  return kinds;
}

const geom::THVNCustomLine2d* DormerAxisOf(const TMXTElementDrawObj& edo) {
  // Null means that the shape is not a line, so callers can run this over all sub-elements and
  // pick out the walls.
  auto* line = dynamic_cast<TMXTLineShape*>(edo.GetShape());
  return line ? line->GetLine() : nullptr;
}

const geom::THVNPolygon2d* OutlineOf(const TMXTElementDrawObj& edo) {
  // Returns the first polygon of a face, or null for another shape or a face without polygons. The
  // pointer belongs to the shape and must not be kept across a rebuild.
  auto* face = dynamic_cast<TMXTFaceShape*>(edo.GetShape());
  return face && face->Outline().GetCount() > 0 ? &face->Outline().GetItems(0) : nullptr;
}

// Property values that keep what is written, per element.
class TRecordValues : public TMapPropValues {
 public:
  // The transparent comparison lets a string_view be looked up without making a string first.
  std::map<std::string, base::Variant, std::less<>> Written;
  // Claims every field, so no write is held back for want of a column.
  bool HasField(std::string_view) const override { return true; }
  void SetValue(std::string_view name, const base::Variant& value) override {
    Written[std::string(name)] = value;
  }
  void SetString(std::string_view name, std::string_view value) override {
    Written[std::string(name)] = base::Variant(std::string(value));
  }
  double GetFloat(std::string_view name) const override {
    auto it = Written.find(name);
    return it == Written.end() ? 0 : it->second.AsDouble();
  }
  // Elevations are stored in metres, and this gives them back in millimetres. A field that was
  // never written yields NaN, which equals nothing, so a missing write fails the check; GetFloat
  // gives 0 in that case.
  double Mm(const char* name) const {
    auto it = Written.find(name);
    return it == Written.end() ? std::nan("") : it->second.AsDouble() * 1000;
  }
};

// Sub-elements of one kind outside any model, with the shapes the type builds for it.
struct TLooseKind {
  // Items own the drawing objects and Subs points at the same objects in the same order. The
  // objects are on the heap, so the pointers hold when the struct is returned.
  std::vector<std::unique_ptr<TMXTPlainModelEdo>> Items;
  std::vector<std::shared_ptr<TRecordValues>> Values;
  TSubs Subs;
};

TLooseKind Loose(int type, int kind, const TParamPolyInfo& info, const zeb::IZEBRecord& row) {
  // Follows the order that a real build needs: make the shapes, wrap each in a drawing object,
  // then set the geometry, then the elevations. The last two steps work on the whole list, as
  // sub-elements of one kind differ by their position in it.
  TLooseKind loose;
  const TParamEDOFunc* func = MXTParamElementDrawObj::FindParamEDOFunc(type);
  for (auto& shape : func->BuildSubShapes(kind, row, info)) {
    auto values = std::make_shared<TRecordValues>();
    auto edo = std::make_unique<TMXTPlainModelEdo>();
    edo->SetElementTypeID(MXTParamElementUtils::SubElementType(11, kind));
    edo->Create(nullptr, std::move(shape), values);
    loose.Subs.push_back(edo.get());
    loose.Items.push_back(std::move(edo));
    loose.Values.push_back(values);
  }
  func->SetSubShapes(kind, loose.Subs, info);
  func->SetSubElevations(kind, loose.Subs, 0, info);
  return loose;
}

// The members are declared so that the container goes first at the end of a test, before the data
// source, the model and the registered classes that its objects rely on.
class Dormers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TFaceElevInfoFactroy::RegisterFaceElevInfos(); }
  Dormers() {
    // These element types get a plain drawing class, so sub-elements can be made without the real
    // classes for them.
    for (int type : {0, 5, 19, 24, 34, 36})
      StandIns.Set(MXTElementDrawObj::EDOClassOf<TMXTPlainModelEdo>("TMXTPlainModelEdo"), type);
    Source.Model = Model;
  }

  TMXTParamDormerEdo& Build(int type, const std::string& sizes = "",
                            const std::vector<int>& kinds = AllDormerKinds()) {
    // Each call starts with a fresh model. A test that builds several dormers resets Container in
    // between, so that the old objects go while their own model is still there.
    Model = FamilyModel();
    Source.Model = Model;
    Rows = AddFamilyElement(*Model, 11, DormerText(type, sizes), kinds, "LHC-1");
    // A stored slab angle of 0 makes the dormer fall back on 45 degrees, which the expected
    // numbers below rest on.
    Rows.Element.Geo->SetAsFloat("SlabAngle", 0);
    Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "", nullptr,
                                                   std::make_shared<TColourStyles>());
    // Adding the dormer also makes its sub-elements, for those kinds that have a row in the model.
    auto* edo = Container->AddNewEDO(1, 1, std::make_unique<TMXTPointShape>(), nullptr);
    auto* dormer = dynamic_cast<TMXTParamDormerEdo*>(edo);
    EXPECT_NE(dormer, nullptr);
    return *dormer;
  }

  MXTParamModelStartup::TScope Startup;
  TEDOClassStandIns StandIns;
  std::shared_ptr<zeb::IZEBModel> Model = FamilyModel();
  TMXTZEBDataSource Source;
  TFamilyRows Rows;
  std::unique_ptr<TMXTEDOContainer> Container;
};

TEST_F(Dormers, EachTypeCreatesTheKindsOfItsTable) {
  // The position in each list is the kind. Type 175, for example, has 0 at kinds 2, 9 and 10, so
  // it makes no sub-elements of those kinds.
  const std::map<int, std::vector<int>> counts = {
      {172, {2, 2, 2, 2, 2, 2, 1, 1, 4, 2, 2}}, {173, {2, 2, 2, 2, 2, 2, 1, 1, 4, 2, 2}},
      {174, {1, 2, 2, 1, 1, 0, 1, 1, 0, 2, 2}}, {175, {2, 2, 0, 2, 2, 2, 1, 1, 2, 0, 0}},
      {176, {4, 2, 2, 2, 2, 2, 1, 1, 4, 2, 2}}, {177, {4, 2, 2, 2, 2, 2, 1, 1, 4, 2, 2}},
      {178, {3, 2, 2, 1, 1, 0, 1, 1, 2, 2, 2}}};
  for (const auto& [type, expected] : counts) {
    SCOPED_TRACE(type);
    auto& dormer = Build(type);
    for (int kind = 0; kind <= 10; ++kind)
      EXPECT_EQ(dormer.GetSubEDOsByParamSubID(kind).size(),
                static_cast<std::size_t>(expected[kind]))
          << "kind " << kind;
    // The window hangs under the front wall.
    EXPECT_EQ(dormer.GetSubEDOsByParamSubID(6).at(0)->GetParentEDO(),
              dormer.GetSubEDOsByParamSubID(1).at(0));
    // Drops this dormer before the next round replaces the model.
    Container.reset();
  }
}

TEST_F(Dormers, AGableDormerAtAQuarterPi) {
  auto& dormer = Build(172);
  EXPECT_DOUBLE_EQ(dormer.GetSlabAngle(), std::numbers::pi / 4) << "stored 0";
  const auto front = dormer.GetSubEDOsByParamSubID(1);
  ASSERT_EQ(front.size(), 2u);
  // The front wall is made of two halves that meet at x = 1000, midway between the ends at 400 and
  // 1600.
  EXPECT_EQ(DormerAxisOf(*front[0])->StartPt(), THVNVector2d(400, 400));
  EXPECT_EQ(DormerAxisOf(*front[0])->EndPt(), THVNVector2d(1000, 400));
  EXPECT_EQ(DormerAxisOf(*front[1])->StartPt(), THVNVector2d(1000, 400));
  EXPECT_EQ(DormerAxisOf(*front[1])->EndPt(), THVNVector2d(1600, 400));
  const auto sides = dormer.GetSubEDOsByParamSubID(2);
  // A side wall runs back until the roof reaches its top: 1400 high at 45 degrees means 1400 long,
  // from y = 400 to 1800.
  EXPECT_TRUE(DormerAxisOf(*sides[0])->EndPt().IsEqualTo({400, 1800}, 1e-9));
  EXPECT_TRUE(DormerAxisOf(*sides[1])->EndPt().IsEqualTo({1600, 1800}, 1e-9));
  auto* window = dynamic_cast<TMXTPointShape*>(dormer.GetSubEDOsByParamSubID(6)[0]->GetShape());
  EXPECT_EQ(window->GetInsertPoint2d(), THVNVector2d(1000, 400));
  EXPECT_EQ(window->GetInsertPointZ(), 0);
  // The side walls rise hE = 1400 above the dormer's bottom, their bottom along the roof.
  const auto& wall = Rows.Kinds[2].Geo;
  EXPECT_NEAR(std::stod(wall->GetAsString("EndPtTopElev")) -
                  std::stod(wall->GetAsString("StartPtBottomElev")),
              1.4, 1e-12);
  // At the far end the wall's bottom has climbed with the roof to the height of its top, so the
  // wall ends there with no height.
  EXPECT_EQ(wall->GetAsString("EndPtBottomElev"), wall->GetAsString("EndPtTopElev"));
  // Walls yellow, slabs aqua, the slab hole hidden.
  EXPECT_EQ(StyleOf(*front[0])->Solid, 0x0000FFFF);
  // Colours hold red in the lowest byte, as the yellow and aqua values show.
  EXPECT_EQ(StyleOf(*dormer.GetSubEDOsByParamSubID(0)[0])->Border, 0x00FFFF00);
  EXPECT_EQ(StyleOf(*dormer.GetSubEDOsByParamSubID(3)[0])->Border, -1);
}

TEST_F(Dormers, GableFormulasOfTheWallsSlabsAndCeilings) {
  const TParamPolyInfo info(DormerText(172));
  // The row only fills the argument that BuildSubShapes asks for. The geometry comes from the
  // parsed sizes.
  auto anyRow = AddFamilyElement(*Model, 11, DormerText(172), {}, "X").Element.Element;
  // Front wall halves: the outer ends at hE, the ridge at H1 + H2 + H3; faces half the
  // front wall lower.
  auto walls = Loose(172, 1, info, *anyRow);
  EXPECT_DOUBLE_EQ(walls.Values[0]->Mm("StartPtBottomElev"), 0);
  EXPECT_DOUBLE_EQ(walls.Values[0]->Mm("StartPtTopElev"), 1400);
  EXPECT_DOUBLE_EQ(walls.Values[0]->Mm("EndPtTopElev"), 2000);
  EXPECT_DOUBLE_EQ(walls.Values[1]->Mm("StartPtTopElev"), 2000);
  EXPECT_DOUBLE_EQ(walls.Values[1]->Mm("EndPtTopElev"), 1400);
  auto faces = Loose(172, 3, info, *anyRow);
  EXPECT_DOUBLE_EQ(faces.Values[1]->Mm("EndPtBottomElev"), -100);
  EXPECT_EQ(DormerAxisOf(*faces.Subs[1])->EndPt(), THVNVector2d(1600, 500));

  // Roof panes: t = 100 √2 at β = 45°; ridge line y 2541.42, eave edge y 1708.09.
  const double t = 100 * std::numbers::sqrt2;
  auto slab = Loose(172, 0, info, *anyRow);
  const auto* pane = OutlineOf(*slab.Subs[0]);
  ASSERT_EQ(pane->Count(), 4);
  EXPECT_TRUE(pane->Point(2).IsEqualTo({1000, 400 + 2000 + t}, 1e-9));
  EXPECT_TRUE(pane->Point(3).IsEqualTo({0, 400 + 1500 + t - 400 * (500.0 / 600)}, 1e-9));
  auto* face = dynamic_cast<TMXTFaceShape*>(slab.Subs[0]->GetShape());
  auto& model = dynamic_cast<TMXT3PtElevInfo&>(face->GetFaceElevInfo());
  EXPECT_EQ(model.GetPoint1().Index, 1);
  EXPECT_EQ(model.GetPoint3().Index, 3);
  // The heights held by the elevation model are in millimetres, 2141.42 at the ridge and 1241.42
  // at the eave. The written TopElev is in metres, which is why it is read through Mm.
  EXPECT_DOUBLE_EQ(model.GetPoint1().Elevation, 2000 + t);
  EXPECT_DOUBLE_EQ(model.GetPoint3().Elevation, 1500 + t - 400);
  EXPECT_NEAR(slab.Values[1]->Mm("TopElev"), 1500 + t - 400, 1e-9);

  // The slab hole at c = 1: c0 1500, d0 = 1500 (√2 - 1).
  auto hole = Loose(172, 7, info, *anyRow);
  // 1500 x 0.41421 is about 621.32, and half of it is taken off 500, so the hole's first corner
  // lies at y = 189.34.
  const double d0 = 1500 * (std::numbers::sqrt2 - 1);
  EXPECT_TRUE(OutlineOf(*hole.Subs[0])->Point(0).IsEqualTo({500, 500 - d0 / 2}, 1e-9));
  EXPECT_EQ(dynamic_cast<TMXTFaceShape*>(hole.Subs[0]->GetShape())->GetElevKind(), 0);

  // Type 176: level side walls ending at y 1900 with tops 1500; the flat strips stay plane.
  const TParamPolyInfo b1(DormerText(176));
  // The rule for the length is that of type 172 with another height: 1500 at 45 degrees takes the
  // wall from y = 400 to 1900.
  auto sides = Loose(176, 2, b1, *anyRow);
  EXPECT_TRUE(DormerAxisOf(*sides.Subs[1])->EndPt().IsEqualTo({1600, 1900}, 1e-9));
  EXPECT_DOUBLE_EQ(sides.Values[1]->Mm("EndPtTopElev"), 1500);
  EXPECT_DOUBLE_EQ(sides.Values[1]->Mm("StartPtBottomElev"), 0);
  auto strips = Loose(176, 0, b1, *anyRow);
  ASSERT_EQ(strips.Subs.size(), 4u);
  EXPECT_EQ(dynamic_cast<TMXTFaceShape*>(strips.Subs[0]->GetShape())->GetElevKind(), 0);
  EXPECT_EQ(dynamic_cast<TMXTFaceShape*>(strips.Subs[1]->GetShape())->GetElevKind(), 1);
  EXPECT_DOUBLE_EQ(strips.Values[3]->Mm("TopElev"), 1600);
}

TEST_F(Dormers, ArchedAndTriangularForms) {
  auto anyRow = AddFamilyElement(*Model, 11, DormerText(174), {}, "X").Element.Element;
  const TParamPolyInfo arched(DormerText(174));
  // The upper front wall: the vault's segment as its profile, R - q(700) high.
  auto front = Loose(174, 1, arched, *anyRow);
  auto* upper = dynamic_cast<TMXTParamWallShape*>(front.Subs[1]->GetShape());
  ASSERT_NE(upper, nullptr);
  EXPECT_TRUE(upper->HasExtra());
  // Two vertices are enough for a segment, one side being the chord and the other the arc, whose
  // radius is R.
  EXPECT_EQ(upper->GetSecondPolygon().GetItems(0).Count(), 2);
  EXPECT_DOUBLE_EQ(upper->GetSecondPolygon().GetItems(0).Vertex(1).Radius, 1000);
  EXPECT_EQ(upper->GetSecondLine().StartPt(), THVNVector2d(1000, 300));
  // Here 700 is B1 + B / 2 = 200 + 500, half the span of the vault. It makes q about 714.14, so
  // the wall's top is 1700 + 1000 - 714.14 = 1985.86.
  const double q = std::sqrt(1000.0 * 1000 - 700.0 * 700);
  EXPECT_DOUBLE_EQ(front.Values[1]->Mm("StartPtBottomElev"), 1700);
  EXPECT_NEAR(front.Values[1]->Mm("EndPtTopElev"), 1700 + 1000 - q, 1e-9);
  // With R = B1 + B/2 the centre lies at the eaves and the arched part is R high.
  auto tight = Loose(174, 1, TParamPolyInfo(DormerText(174, "R=700")), *anyRow);
  // With R = 700 the root is 0, which is the smallest radius that still reaches across the span.
  // The top is then 1700 + 700 = 2400.
  EXPECT_DOUBLE_EQ(tight.Values[1]->Mm("EndPtTopElev"), 1700 + 700);
  // The vault: an arch model by radius A + R about the centre line.
  auto vault = Loose(174, 0, arched, *anyRow);
  auto* face = dynamic_cast<TMXTFaceShape*>(vault.Subs[0]->GetShape());
  auto& arch = dynamic_cast<TMXTArchElevInfo&>(face->GetFaceElevInfo());
  EXPECT_TRUE(arch.GetByRadius());
  // The arch is measured on the outer face, so its radius is R 1000 plus A 100. Its base is the
  // centre's height, 1700 - 714.14 = 985.86.
  EXPECT_DOUBLE_EQ(arch.GetSpanOrRadius(), 1100);
  EXPECT_NEAR(arch.GetBaseElev(), 1700 - q, 1e-9);
  EXPECT_EQ(arch.GetAxis()->StartPt(), THVNVector2d(1000, 0));
  EXPECT_TRUE(std::isfinite(vault.Values[0]->Mm("TopElev")));
  EXPECT_EQ(OutlineOf(*vault.Subs[0])->Count(), 5);
  // The value is the radius of an arc that rises 100 above that chord: (750 x 750 + 100 x 100) /
  // (2 x 100) = 2862.5.
  EXPECT_DOUBLE_EQ(MXTParamDormerFuncs::PlanArcRadius(900, 1200), 2862.5);  // chord 1500

  // 175: the window on the ridge line, the front wall halves of no height at their ends.
  const TParamPolyInfo triangular(DormerText(175));
  const double t = 100 * std::numbers::sqrt2, l = 500 + 1200 + t;
  // With t about 141.42, l is 1841.42 and x0 comes to about 722.88. The front wall halves and the
  // window share this point, so they are checked against the same value.
  const double x0 = t + 500 * (100 + 200 + l) / l;  // b2 reads as B2: names ignore case
  auto halves = Loose(175, 1, triangular, *anyRow);
  EXPECT_TRUE(DormerAxisOf(*halves.Subs[0])->EndPt().IsEqualTo({x0, 300}, 1e-9));
  // Top and bottom meet at the outer end of the first half, because the triangular front runs out
  // to nothing there.
  EXPECT_DOUBLE_EQ(halves.Values[0]->Mm("StartPtTopElev"),
                   halves.Values[0]->Mm("StartPtBottomElev"));
  EXPECT_DOUBLE_EQ(halves.Values[1]->Mm("EndPtTopElev"), 0);
  auto window = Loose(175, 6, triangular, *anyRow);
  EXPECT_TRUE(dynamic_cast<TMXTPointShape*>(window.Subs[0]->GetShape())
                  ->GetInsertPoint2d()
                  .IsEqualTo({x0, 300}, 1e-9));
}

TEST_F(Dormers, RebuildsRepeatAndFollowTheHost) {
  auto& dormer = Build(172);
  // Collects the axis ends and outline corners of all kinds in a fixed order, so that two
  // snapshots can be compared as plain lists.
  auto snapshot = [&] {
    std::vector<THVNVector2d> points;
    for (int kind = 0; kind <= 10; ++kind)
      for (auto* sub : dormer.GetSubEDOsByParamSubID(kind)) {
        if (const auto* axis = DormerAxisOf(*sub)) {
          points.push_back(axis->StartPt());
          points.push_back(axis->EndPt());
        }
        if (const auto* outline = OutlineOf(*sub))
          for (int i = 0; i < outline->Count(); ++i) points.push_back(outline->Point(i));
      }
    return points;
  };
  const auto first = snapshot();
  // The rebuild runs twice, so that a function which works from the shape's present position
  // instead of from the sizes would show a shift.
  TMXTParamEDOFunc::UpdateSubShapes(dormer);
  TMXTParamEDOFunc::UpdateSubShapes(dormer);
  EXPECT_EQ(snapshot(), first);

  // A host sloping at 30 degrees: the side walls run hE cot 30° into the roof, however often
  // the dormer is put on it.
  auto slabShape = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({-5000, -5000, 5000, 5000}));
  slabShape->SetOutline(std::move(outline));
  slabShape->SetElevKind(fek::EdgeSlope);
  auto& slope = dynamic_cast<TMXTEdgeElevInfo&>(slabShape->GetFaceElevInfo());
  // The slab rises from its edge 0 with a slope given as a tangent, here that of 30 degrees, which
  // the dormer has to turn back into an angle.
  slope.SetEdgeIndex(0);
  slope.SetSlope(std::tan(std::numbers::pi / 6));
  slope.SetElev(3000);
  TMXTPlainModelEdo host;
  host.SetElementTypeID(19);
  host.Create(nullptr, std::move(slabShape), std::make_shared<TMapPropValues>());
  // The length must be 1400 x 1.73205, about 2424.87, in both rounds. Stretching the wall from its
  // last length would fail in the second.
  for (int round = 0; round < 2; ++round) {
    MXTParamDormer::BuildDormerOnSlab(dormer, host, false, {0, 0});
    EXPECT_NEAR(dormer.GetSlabAngle(), std::numbers::pi / 6, 1e-9);
    for (auto* side : dormer.GetSubEDOsByParamSubID(2))
      EXPECT_NEAR(DormerAxisOf(*side)->Length(), 1400 * std::sqrt(3.0), 1e-6) << round;
  }
}

// The slab hole is made without a parent: the dormer keeps it, once, until the slab under
// the dormer adopts it, and then still reaches its host through it. Rebuilds keep the one
// hole; deleting the dormer takes the hole out of the slab.
TEST_F(Dormers, TheSlabHoleIsTheDormersOwnAndLinksTheHost) {
  auto& dormer = Build(172);
  const auto holes = dormer.GetSubEDOsByParamSubID(7);
  ASSERT_EQ(holes.size(), 1u);
  TMXTElementDrawObj* hole = holes[0];
  // An object has two separate links, to its parent and to the composite it is part of. The new
  // hole has only the second one, and the slab fills the first later.
  EXPECT_EQ(hole->GetParentEDO(), nullptr);
  EXPECT_EQ(hole->GetCompositeParent(), &dormer);
  // Counts how often the hole appears among the dormer's own members, each match adding one. The
  // count has to stay at 1 through adoption and rebuilds.
  auto listed = [&] {
    int count = 0;
    for (int i = 0; i < dormer.SubEDOCount(); ++i) count += dormer.GetSubEDO(i) == hole;
    return count;
  };
  EXPECT_EQ(listed(), 1);
  // Saved with the dormer: its row is in the model, naming the dormer as its composite.
  auto edoTable = Model->FindTable("Business", "ElementDrawObj");
  auto holeRow = edoTable->ByID(hole->GetEDOID());
  ASSERT_NE(holeRow, nullptr);
  EXPECT_EQ(holeRow->GetAsInteger("CompositeEDOPID"), dormer.GetEDOID());
  EXPECT_EQ(dormer.GetParentEDO(), nullptr);
  // A part of an attached type hanging under the dormer itself is reached through its row
  // only, never listed a second time as a member.
  TMXTElementDrawObj* wall = dormer.GetSubEDOsByParamSubID(1).at(0);
  wall->SetRefKind(erk::Attached);
  dormer.RegisterMember(wall);
  EXPECT_EQ(dormer.GetSubEDOsByParamSubID(1).size(), 2u);
  // The wall goes to the top-level kind before the dormer is put on a slab, so the steps below do
  // not run with an attached wall.
  wall->SetRefKind(erk::TopLevel);

  // A slab sloping at 30 degrees under the insertion point.
  auto elements = Model->FindTable("Business", "Element");
  // The slab needs its element row and its Slab_GEO row in the model before a drawing object can
  // be added for element 500.
  AddRow(*elements, {{"ID", 500},
                     {"ElementTypeID", 19},
                     {"FloorID", 1},
                     {"Description", "B-1"},
                     {"UnitFlag", false}});
  AddRow(*Model->FindTable("Business", "Slab_GEO"), {{"ElementID", 500}});
  auto slabShape = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({-5000, -5000, 5000, 5000}));
  slabShape->SetOutline(std::move(outline));
  slabShape->SetElevKind(fek::EdgeSlope);
  auto& slope = dynamic_cast<TMXTEdgeElevInfo&>(slabShape->GetFaceElevInfo());
  slope.SetEdgeIndex(0);
  slope.SetSlope(std::tan(std::numbers::pi / 6));
  slope.SetElev(3000);
  auto* slab = Container->AddNewEDO(500, 1, std::move(slabShape), nullptr);

  TMXTCheckEDOErrList errors;
  // AfterDraw is the step that finds the slab under the dormer. The slab becomes the hole's
  // parent, and the dormer then reports the same parent, reached through the hole.
  EXPECT_TRUE(dormer.AfterDraw(&errors));
  EXPECT_EQ(errors.Count(), 0);
  EXPECT_EQ(hole->GetParentEDO(), slab);
  EXPECT_EQ(dormer.GetParentEDO(), slab);
  EXPECT_EQ(holeRow->GetAsInteger("EDOPID"), slab->GetEDOID());
  ASSERT_EQ(slab->SubEDOCount(), 1);
  EXPECT_EQ(slab->GetSubEDO(0), hole);
  // Putting the dormer on the same slab again must keep the very same hole object rather than make
  // a second one.
  MXTParamDormer::BuildDormerOnSlab(dormer, *slab, false, {0, 0});
  EXPECT_EQ(dormer.GetSubEDOsByParamSubID(7), holes);
  EXPECT_EQ(listed(), 1);
  EXPECT_EQ(dormer.GetParentEDO(), slab);

  // The parts are collected before the deletion, as the dormer's lists cannot be relied on
  // afterwards. The hole is among them as kind 7.
  std::vector<TMXTElementDrawObj*> parts = {&dormer};
  for (int kind = 0; kind <= 10; ++kind)
    for (auto* sub : dormer.GetSubEDOsByParamSubID(kind)) parts.push_back(sub);
  dormer.Delete(0);
  // The slab must lose its hole as well. Otherwise the opening would stay in the slab after the
  // dormer is gone.
  EXPECT_EQ(slab->SubEDOCount(), 0);
  EXPECT_TRUE(holeRow->IsDeleted());
  // Deleted elements stay the container's to free.
  for (auto* part : parts) EXPECT_TRUE(part->IsDeleted());
}

TEST_F(Dormers, OpenDomainsGiveNoOutlineAndAMessageOnTheDormer) {
  struct TCase {
    int Type;
    const char* Sizes;
    double Angle;  // a slab angle set after the build, 0 for none
  };
  // The sizes leave the range where the formulas have a result. With R = 500 or 699 the radius is
  // below the half span of 700, so the root would be taken of a negative number. For type 175, H2
  // = -500 with A = 0 makes the length l = 500 - 500 + 0 = 0, which is a divisor.
  for (const TCase& c : std::vector<TCase>{{172, "B=0", 0},
                                           {176, "B=0", 0},
                                           {172, "", std::numbers::pi / 2},
                                           {174, "R=500", 0},
                                           {178, "R=699", 0},
                                           {175, "H1=0", 0},
                                           {175, "H2=-500;A=0", 0}}) {
    SCOPED_TRACE(std::to_string(c.Type) + " " + c.Sizes);
    auto& dormer = Build(c.Type, c.Sizes);
    // The angle cannot come from the text of sizes, so it is set on the finished dormer and a
    // rebuild brings the shapes in line with it.
    if (c.Angle != 0) {
      dormer.SetSlabAngle(c.Angle);
      TMXTParamEDOFunc::UpdateSubShapes(dormer);
    }
    for (int kind = 0; kind <= 10; ++kind)
      for (auto* sub : dormer.GetSubEDOsByParamSubID(kind)) {
        // Not every sub-element has an outline or an axis. Where there is one it must be empty or
        // of no length, so that no half-computed shape is left behind.
        if (const auto* outline = OutlineOf(*sub)) {
          EXPECT_EQ(outline->Count(), 0) << kind;
        }
        if (const auto* axis = DormerAxisOf(*sub)) {
          EXPECT_EQ(axis->Length(), 0) << kind;
        }
      }
    // Elevations are stored as text, so a result that is not a number would show up as the words
    // nan or inf.
    for (int kind : {1, 3})
      for (const char* field : kElevFields) {
        const std::string text = Rows.Kinds[kind].Geo->GetAsString(field);
        EXPECT_EQ(text.find("nan"), std::string::npos) << kind << field;
        EXPECT_EQ(text.find("inf"), std::string::npos) << kind << field;
      }
    TMXTCheckEDOErrList errors;
    EXPECT_FALSE(dormer.ValidateAndApply(true, false, &errors, {}));
    // Several sub-elements are affected at once, yet there is one message, which names the dormer
    // by its description LHC-1.
    ASSERT_EQ(errors.Count(), 1);
    EXPECT_EQ(errors.GetMessage(0), "老虎窗LHC-1中的图形不合法");
    Container.reset();
  }
}

TEST_F(Dormers, AMissingParameterIsNamedBeforeAnythingIsMade) {
  // The text is written out here because DormerText adds an R to every dormer, and the point is
  // that type 174 lacks it.
  Rows = AddFamilyElement(*Model, 11,
                          "x+174+B=1000;B1=200;B2=200;B3=300;B4=300;A=100;H1=500;H2=1200+0,0",
                          AllDormerKinds(), "LHC-1");
  Container = std::make_unique<TMXTEDOContainer>(Source, true, nullptr, "", nullptr);
  try {
    Container->AddNewEDO(1, 1, std::make_unique<TMXTPointShape>(), nullptr);
    // Reached only if the call above does not throw, which would mean that the missing size went
    // unnoticed.
    FAIL() << "no error";
  } catch (const base::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("[R]"), std::string::npos) << e.what();
  }
  // The sizes are checked before the first row is made, so a failed call leaves no drawing object
  // behind in the model.
  EXPECT_EQ(Model->FindTable("Business", "ElementDrawObj")->Count(), 0);
}

TEST_F(Dormers, AKindWithFewerSubElementsThanShapesSetsThoseItHas) {
  auto& dormer = Build(172);
  auto eaves = dormer.GetSubEDOsByParamSubID(8);
  // Type 172 has four sub-elements of kind 8, and the list is cut to one. The functions must go by
  // the length of the list they are given, not by the number of shapes they compute.
  eaves.resize(1);
  const auto info = dormer.GetParamPolyInfo();
  const TParamEDOFunc* func = MXTParamElementDrawObj::FindParamEDOFunc(172);
  func->SetSubShapes(8, eaves, *info);
  func->SetSubElevations(8, eaves, 0, *info);
  EXPECT_EQ(OutlineOf(*eaves[0])->Count(), 4);
}

// The writers of the sub-element rows.
class DormerWriters : public Dormers {
 protected:
  // The manager is released before the models are installed, so a test does not start with what an
  // earlier one left there.
  void SetUp() override {
    orva::TORVASysModelManager::ReleaseInstance();
    orva::TORVASysModelManager::InstallSysModels();
  }
  void TearDown() override {
    // Writing a window builds its section at once, so the sections have to be freed here, while
    // the model still exists.
    MXTElementSectionBuilder::FreeSections(Source);
    orva::TORVASysModelManager::ReleaseInstance();
  }
  // Writes the properties of one kind into the rows made by the test, so Rows has to be filled
  // first. Repeated calls write over the same rows.
  void Write(int type, int kind, const std::string& sizes = "") {
    const TParamPolyInfo info(DormerText(type, sizes));
    const TElementRows& r = Rows.Kinds[kind];
    MXTParamElementUtils::ParamElementInfo(type)->ElementFunc->WriteSubProps(
        kind, {r.Element, r.Geo, r.Mxt}, info);
  }
  std::string SectionText(int kind) {
    return MXTCommonUtils::BlobToText(Rows.Kinds[kind].Geo->GetValue("SectionInfo"));
  }

  orva::test::TSandbox Box;
};

TEST_F(DormerWriters, WindowsAreDescribedByTheirType) {
  Rows = AddFamilyElement(*Model, 11, DormerText(172), AllDormerKinds(), "LHC-1");
  Write(172, 6, "B=900;H1=300;H2=1200");
  const auto& window = Rows.Kinds[6];
  // The outline stands on y = 0 with half the width, 450, on each side. The walls rise to H2 =
  // 1200 and the gable adds H1 = 300, giving the tip at 1500.
  EXPECT_EQ(SectionText(6),
            "(-450,0,0,0);(450,0,0,0);(450,1200,0,0);(0,1500,0,0);(-450,1200,0,0)"
            "+100*10+100*10+0,0");
  EXPECT_EQ(window.Geo->GetAsInteger("SectionTypeID"), 2);
  EXPECT_EQ(window.Mxt->GetAsInteger("FrameThickness"), 0);
  EXPECT_EQ(window.Geo->GetAsInteger("AboveFloorHeight"), 300);
  // The window's section is built from the text at once: 900 x 1200 under a 300 gable.
  const auto* section = MXTElementSectionBuilder::SectionOf(*window.Element);
  ASSERT_NE(section, nullptr);
  // The rectangle gives 1080000 and the gable 135000, together 1215000.
  EXPECT_NEAR(section->GetPolygon()->Area(), 900 * 1200 + 900 * 300 / 2, 1e-6);
  Write(176, 6, "B=901");
  // An odd width is halved in whole numbers: 901 gives 450, not 450.5.
  EXPECT_EQ(SectionText(6).substr(0, 30), "(-450,0,0,0);(450,0,0,0);(450,");
  Write(175, 6, "B=901;H1=600");
  // For type 175 the window is a plain triangle, 900 wide at the bottom and H1 = 600 high.
  EXPECT_EQ(SectionText(6), "(-450,0,0,0);(450,0,0,0);(0,600,0,0)+100*10+100*10+0,0");
  // 173: a rectangle of B by H2 above H3; 174: B by H1 above H2.
  Write(173, 6);
  EXPECT_EQ(window.Geo->GetAsInteger("SectionTypeID"), 0);
  EXPECT_EQ(window.Geo->GetAsInteger("OpeningWidth"), 1000);
  EXPECT_EQ(window.Geo->GetAsInteger("OpeningHeight"), 1200);
  EXPECT_EQ(window.Geo->GetAsInteger("AboveFloorHeight"), 300);
  // The section is fetched from the row again, as the pointer taken above dates from before the
  // later writes.
  EXPECT_NEAR(MXTElementSectionBuilder::SectionOf(*window.Element)->GetPolygon()->Area(),
              1000 * 1200, 1e-6);
  Write(178, 6);
  EXPECT_EQ(window.Geo->GetAsInteger("OpeningHeight"), 500);
  EXPECT_EQ(window.Geo->GetAsInteger("AboveFloorHeight"), 1200);
  Write(172, 7);
  EXPECT_EQ(Rows.Kinds[7].Geo->GetAsInteger("SectionTypeID"), 4);
  Write(172, 0, "A=120.5");
  EXPECT_EQ(Rows.Kinds[0].Geo->GetAsInteger("Thickness"), 0) << "a fraction reads as 0";
}

TEST_F(DormerWriters, WallsAreConcrete) {
  Rows = AddFamilyElement(*Model, 11, DormerText(172), AllDormerKinds(), "LHC-1");
  struct TCase {
    const char* Material;
    const char* Expected;
  };
  for (const TCase& c : std::vector<TCase>{
           {"C30混凝土", "C30混凝土"}, {"混凝土砌块", "现浇混凝土"}, {"砖", "现浇混凝土"}}) {
    Rows.Kinds[1].Mxt->SetAsString("Material", c.Material);
    // Each round starts with type 3 again, so the check for type 1 cannot pass on what the round
    // before wrote.
    Rows.Kinds[1].Geo->SetAsInteger("Type", 3);
    Write(172, 1);
    // A material that names concrete is kept. Concrete blocks contain the same word but count as
    // masonry, so they are replaced just as brick is.
    EXPECT_EQ(Rows.Kinds[1].Mxt->GetAsString("Material"), c.Expected);
    EXPECT_EQ(Rows.Kinds[1].Geo->GetAsInteger("Type"), 1) << "the first concrete wall type";
    EXPECT_EQ(Rows.Kinds[1].Geo->GetAsInteger("Thickness"), 200);
  }
  Write(175, 1, "B1=240");
  EXPECT_EQ(Rows.Kinds[1].Geo->GetAsInteger("Thickness"), 240);
  // Without concrete wall rows the type and material stay.
  for (const char* name : {"TypeDict", "MaterialDict"}) {
    auto dict = Model->FindTable("Business", name);
    // Runs from the last row down, so that removing a row cannot shift one that is still to be
    // visited.
    for (int i = dict->Count() - 1; i >= 0; --i) dict->Item(i)->Delete();
  }
  Rows.Kinds[2].Mxt->SetAsString("Material", "砌块");
  Rows.Kinds[2].Geo->SetAsInteger("Type", 3);
  Write(172, 2);
  EXPECT_EQ(Rows.Kinds[2].Mxt->GetAsString("Material"), "砌块");
  EXPECT_EQ(Rows.Kinds[2].Geo->GetAsInteger("Type"), 3);
  // The thickness does not depend on the dictionaries and is written even when no concrete type
  // can be found.
  EXPECT_EQ(Rows.Kinds[2].Geo->GetAsInteger("Thickness"), 200);
}

TEST_F(DormerWriters, DescriptionsListTheKindsOfEachType) {
  for (int type = 172; type <= 178; ++type) {
    const TParamElementInfo* info = MXTParamElementUtils::ParamElementInfo(type);
    ASSERT_NE(info, nullptr) << type;
    std::vector<int> kinds;
    for (const auto& sub : info->SubElements) kinds.push_back(sub.Kind);
    // Type 175 has no kinds 2, 9 and 10, in line with the zeros in its table of counts.
    EXPECT_EQ(kinds, type == 175 ? std::vector<int>({0, 1, 3, 4, 5, 6, 7, 8}) : AllDormerKinds());
    // The list is addressed by position, not by kind. Without kind 2 the window, kind 6, moves
    // from place 6 to place 5.
    const auto& window = info->SubElements[type == 175 ? 5 : 6].ParamNames;
    // The flag also covers the triangular type 175. In these three types the window's height is
    // H1, in the others H2.
    const bool arched = type == 174 || type == 175 || type == 178;
    EXPECT_EQ(window, std::vector<std::string>({"B", arched ? "H1" : "H2"})) << type;
    EXPECT_EQ(info->ElementFunc->GetSubElementType(7), 24);
    EXPECT_EQ(info->ElementFunc->GetSubNamePattern(10), "老虎窗_%s_侧立面外墙面");
  }
}

}  // namespace
}  // namespace mxt::test
