/*
 * Drives the parametric element frame with a test window type: creating sub-elements kind by kind,
 * placing them in the model, refreshing them, and having them made for a newly added element. A
 * window's row carries its type number and sizes as text, and each sub-element row names its kind
 * in ParamSubID; BuildSubElements brings these together with the shape function registered for the
 * type. That function is one static object which records the calls it gets, so SetUp clears its
 * records before each test. Classes and functions are registered once for the suite, while the
 * shape hook is set and removed around each test.
 */
#include "model/param/param_element.h"

#include <gtest/gtest.h>

#include <numbers>

#include "geom/curve.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_container.h"
#include "model/core/edo_dao.h"
#include "model/elements/generic_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/element_section_builder.h"
#include "model/param/param_startup.h"
#include "model/param/section_fixture.h"

namespace mxt::test {
namespace {

// These kinds go into ParamSubID and are separate from element types: AddWindow stores side walls
// as type 0 and the other kinds as type 19.
constexpr int kTopSlab = 0, kBottomSlab = 1, kCeiling = 5, kSideWall = 9;

// The corner sits at the origin because sub-shapes are built in the window's local frame and moved
// into the model later by PlaceSubEDO.
std::unique_ptr<TMXTShape> RectShape(double w, double d) {
  auto face = std::make_unique<TMXTFaceShape>();
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({0, 0, w, d}));
  face->SetOutline(std::move(outline));
  return face;
}

std::unique_ptr<TMXTShape> Line(geom::THVNVector2d a, geom::THVNVector2d b) {
  auto line = std::make_unique<TMXTLineShape>();
  line->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
  return line;
}

// A window of width W and depth D: a top and a bottom slab, a ceiling under the top slab and
// two side walls.
class TTestWindowFunc : public TParamEDOFunc {
 public:
  // The ceiling takes the first top slab already built as its parent, so the top slab must come
  // earlier in the registered list of kinds. With no top slab the answer is null, and the ceiling
  // is then not created.
  TMXTElementDrawObj* GetSubParent(TMXTParamElementDrawObj& element, std::int32_t kind,
                                   int shapeIndex) const override {
    if (kind != kCeiling) return TParamEDOFunc::GetSubParent(element, kind, shapeIndex);
    const auto slabs = element.GetSubEDOsByParamSubID(kTopSlab);
    return slabs.empty() ? nullptr : slabs.front();
  }
  // Each returned shape becomes one sub-element, so a single side wall row yields two walls. With
  // W=1200 and D=600 they stand at x = 0 and x = 1200, in that order, and the placement test
  // relies on the second being the one at 1200.
  std::vector<std::unique_ptr<TMXTShape>> BuildSubShapes(
      std::int32_t kind, const zeb::IZEBRecord&, const TParamPolyInfo& info) const override {
    const double w = info.GetFloat("W"), d = info.GetFloat("D");
    std::vector<std::unique_ptr<TMXTShape>> shapes;
    if (kind == kSideWall) {
      shapes.push_back(Line({0, 0}, {0, d}));
      shapes.push_back(Line({w, 0}, {w, d}));
    } else {
      shapes.push_back(RectShape(w, d));
    }
    return shapes;
  }
  void SetSubElevations(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                        double parentBottom, const TParamPolyInfo&) const override {
    Elevations.push_back({kind, static_cast<int>(subs.size()), parentBottom});
  }
  void SetSubShapes(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                    const TParamPolyInfo&) const override {
    // No bottom elevation is passed to this method, so 0 fills the field, and expected shape calls
    // must carry 0 as well.
    Shapes.push_back({kind, static_cast<int>(subs.size()), 0});
  }
  struct TCall {
    int Kind, Count;
    double Bottom;
    // Lets whole vectors of calls be compared, so that the order of the kinds is checked along
    // with the counts.
    bool operator==(const TCall&) const = default;
  };
  // Mutable because the overrides are const and the object is reached through a const reference.
  mutable std::vector<TCall> Elevations, Shapes;
};

// The static object lives until the program ends, so the pointer handed over at registration stays
// valid for each test. Its records also carry over from one test to the next unless they are
// cleared.
const TTestWindowFunc& WindowFunc() {
  static const TTestWindowFunc func;
  return func;
}

class ParamFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MXTParamElementDrawObj::RegisterParamElementClasses();
    // Slabs and walls that keep their own sub-elements.
    for (int type : {0, 19})
      MXTElementDrawObj::RegisterEDOClass(
          MXTElementDrawObj::EDOClassOf<TMXTPlainModelEdo>("TMXTPlainModelEdo"), type);
    // Types no family uses: the start-up's own shape functions take the real ones.
    MXTParamElementDrawObj::RegisterParamEDOFunc(190, &WindowFunc());
    // The kinds are listed in the order they are built, with the top slab ahead of the ceiling
    // that needs it as a parent.
    auto info = std::make_shared<TParamElementInfo>();
    for (int kind : {kTopSlab, kBottomSlab, kCeiling, kSideWall})
      info->SubElements.push_back({kind, {}});
    MXTParamElementUtils::RegisterParamElementInfo(190, info);
    MXTParamElementUtils::RegisterParamElementInfo(191, info);  // a type without a function
  }
  void SetUp() override {
    WindowFunc().Elevations.clear();
    WindowFunc().Shapes.clear();
    // The hook checks whether there is data, not what it says: an empty stream gives no shape, and
    // any bytes give the same mirrored, quarter-turned point. The text "window" that AddWindow
    // stores as GeoData is therefore enough.
    MXTZEBLoadDAO::SetShapeHooks(
        {[](base::TStream& stream, std::shared_ptr<IPropValues>) -> std::unique_ptr<TMXTShape> {
           if (stream.Size() == 0) return nullptr;
           auto point = std::make_unique<TMXTPointShape>();
           point->SetInsertPoint3d({1000, 2000, 0});
           point->SetMirrored(true);
           point->SetAngle(std::numbers::pi / 2);
           return point;
         },
         nullptr, nullptr});
    Source.Model = Model;
  }
  // The hooks are set through a static call and do not belong to the fixture, so they would stay
  // in force after the test if not reset here.
  void TearDown() override { MXTZEBLoadDAO::SetShapeHooks({}); }

  // A window "PC-1" of the parametric type with rows for the kinds given.
  void AddWindow(int type, const std::vector<int>& kinds) {
    auto window = AddSectionElement(*Model, 1, 10, "PC-1", {});
    // For type 190 the text is "x+190+W=1200;D=600"; the shape function later reads the sizes by
    // name, as GetFloat("W") and GetFloat("D").
    window.Geo->SetValue("SectionInfo", MXTCommonUtils::TextToBlobDefault(
                                            "x+" + std::to_string(type) + "+W=1200;D=600"));
    window.EDO->SetValue("GeoData", base::Variant::FromBytes("window"));
    for (int kind : kinds) {
      const int type = kind == kSideWall ? 0 : 19;
      // The sub-element's name is the pattern for its kind with "%s" replaced by the window's
      // name. A pattern without "%s" would make replace throw std::out_of_range. The ids, 10 +
      // kind, stay clear of the window's own id 1.
      auto rows = AddSectionElement(
          *Model, 10 + kind, type,
          MXTParamElementUtils::SubNamePattern(10, kind).replace(
              MXTParamElementUtils::SubNamePattern(10, kind).find("%s"), 2, "PC-1"),
          {}, 1, false);
      rows.Element->SetAsInteger("ParamSubID", kind);
    }
  }

  TMXTParamElementDrawObj& WindowOf(TMXTEDOContainer& container) {
    auto* edo = container.LoadEDOByID(10);
    auto* window = dynamic_cast<TMXTParamElementDrawObj*>(edo);
    EXPECT_NE(window, nullptr);
    return *window;
  }

  std::shared_ptr<zeb::IZEBModel> Model = SectionModel();
  TMXTZEBDataSource Source;
};

TEST_F(ParamFrame, SubElementsAreCreatedKindByKindAndPlacedIntoTheModelFrame) {
  AddWindow(190, {kTopSlab, kCeiling, kSideWall});  // no bottom slab row
  TMXTEDOContainer container(Source, true, nullptr, "", nullptr);
  auto& window = WindowOf(container);
  EXPECT_EQ(window.GetStoredRefKind(), 0);

  ASSERT_TRUE(TMXTParamEDOFunc::BuildSubElements(window));
  using TCall = TTestWindowFunc::TCall;
  // Four kinds are registered but three calls are expected, because the bottom slab has no row.
  // The side wall's single row counts 2, one for each line.
  EXPECT_EQ(WindowFunc().Shapes,
            (std::vector<TCall>{{kTopSlab, 1, 0}, {kCeiling, 1, 0}, {kSideWall, 2, 0}}));
  ASSERT_EQ(window.GetSubEDOsByParamSubID(kSideWall).size(), 2u);
  EXPECT_TRUE(window.GetSubEDOsByParamSubID(kBottomSlab).empty());
  const auto slabs = window.GetSubEDOsByParamSubID(kTopSlab);
  const auto ceilings = window.GetSubEDOsByParamSubID(kCeiling);
  ASSERT_EQ(ceilings.size(), 1u);
  EXPECT_EQ(ceilings[0]->GetParentEDO(), slabs.at(0)) << "found through the top slab";
  EXPECT_EQ(ceilings[0]->GetCompositeParent(), &window);

  // Built in the local frame; placing maps (1200, 0)-(1200, 600) by mirror, a quarter turn
  // and the move to (1000, 2000).
  const auto walls = window.GetSubEDOsByParamSubID(kSideWall);
  auto* axis = static_cast<TMXTLineShape*>(walls[1]->GetShape())->GetLine();
  EXPECT_EQ(axis->StartPt(), geom::THVNVector2d(1200, 0));
  TMXTParamEDOFunc::PlaceSubEDO(window);
  // The line is fetched again so that the check reads what the wall holds after placing. Its start
  // (1200, 0) is mirrored to (-1200, 0), turned to (0, -1200) and moved to (1000, 800); its end
  // (1200, 600) goes through (-1200, 600) and (-600, -1200) to (400, 800).
  axis = static_cast<TMXTLineShape*>(walls[1]->GetShape())->GetLine();
  EXPECT_TRUE(axis->StartPt().IsEqualTo({1000, 800}, 1e-9));
  EXPECT_TRUE(axis->EndPt().IsEqualTo({400, 800}, 1e-9));
  // The quarter turn swaps the sides: the local 1200 x 600 rectangle becomes 600 wide and 1200
  // high, from (400, 800) to (1000, 2000).
  const auto box = static_cast<TMXTFaceShape*>(ceilings[0]->GetShape())->Outline().Box();
  EXPECT_NEAR(box.X1, 400, 1e-9);
  EXPECT_NEAR(box.Y1, 800, 1e-9);
  EXPECT_NEAR(box.X2, 1000, 1e-9);
  EXPECT_NEAR(box.Y2, 2000, 1e-9);

  // Refreshing walks the existing sub-elements only.
  WindowFunc().Elevations.clear();
  TMXTParamEDOFunc::UpdateSubElevations(window);
  EXPECT_EQ(WindowFunc().Elevations,
            (std::vector<TCall>{{kTopSlab, 1, 0}, {kCeiling, 1, 0}, {kSideWall, 2, 0}}));
  for (auto* sub : window.GetSubEDOsByParamSubID(kTopSlab)) container.AddEDO(*sub);
  for (int kind : {kCeiling, kSideWall})
    for (auto* sub : window.GetSubEDOsByParamSubID(kind)) container.AddEDO(*sub);
}

TEST_F(ParamFrame, AfterStartUpANewParametricElementComesWithItsSubElements) {
  AddWindow(190, {kTopSlab, kSideWall});
  auto edos = Model->FindTable("Business", "ElementDrawObj");
  // Runs from the last row to the first, so that deleting one cannot shift the rows still to be
  // visited.
  for (int i = edos->Count() - 1; i >= 0; --i)  // a new window: no drawn object yet
    if (edos->Item(i)->GetAsInteger("ElementID") == 1) edos->Item(i)->Delete();
  // The scope has to exist before AddNewEDO is called, since this test never calls
  // BuildSubElements itself. Being declared before the container, it also outlives it.
  MXTParamModelStartup::TScope startup;
  EXPECT_GE(TMXTEDOIncLogHelper::HookCount(), 1);
  TMXTEDOContainer container(Source, true, nullptr, "", nullptr);
  TMXTElementDrawObj* edo = container.AddNewEDO(1, 1, std::make_unique<TMXTPointShape>(), nullptr);
  ASSERT_NE(edo, nullptr);
  auto* window = dynamic_cast<TMXTParamElementDrawObj*>(edo);
  ASSERT_NE(window, nullptr) << typeid(*edo).name();
  EXPECT_EQ(window->GetSubEDOsByParamSubID(kTopSlab).size(), 1u);
  EXPECT_EQ(window->GetSubEDOsByParamSubID(kSideWall).size(), 2u);
}

TEST_F(ParamFrame, WithoutTheTopSlabTheCeilingHasNoParentAndIsNotMade) {
  AddWindow(190, {kCeiling, kSideWall});
  TMXTEDOContainer container(Source, true, nullptr, "", nullptr);
  auto& window = WindowOf(container);
  // The build still succeeds: the ceiling has a row but gets a null parent from GetSubParent, so
  // it is left out while the side walls are made.
  ASSERT_TRUE(TMXTParamEDOFunc::BuildSubElements(window));
  EXPECT_TRUE(window.GetSubEDOsByParamSubID(kCeiling).empty());
  EXPECT_EQ(window.GetSubEDOsByParamSubID(kSideWall).size(), 2u);
  for (auto* sub : window.GetSubEDOsByParamSubID(kSideWall)) container.AddEDO(*sub);
}

TEST_F(ParamFrame, ATypeWithoutShapeFunctionGetsNoSubElements) {
  AddWindow(191, {kTopSlab, kSideWall});
  TMXTEDOContainer container(Source, true, nullptr, "", nullptr);
  auto& window = WindowOf(container);
  // Type 191 has the same list of kinds as 190 but no shape function, so the build returns false
  // and the refresh after it changes nothing.
  EXPECT_FALSE(TMXTParamEDOFunc::BuildSubElements(window));
  TMXTParamEDOFunc::UpdateSubShapes(window);
  EXPECT_EQ(window.SubEDOCount(), 0);
  EXPECT_TRUE(WindowFunc().Shapes.empty());
  // The sizes are still read from the section text, which does not depend on a shape function
  // being registered.
  EXPECT_EQ(window.GetParamPolyInfo()->GetFloat("W"), 1200);
}

}  // namespace
}  // namespace mxt::test
