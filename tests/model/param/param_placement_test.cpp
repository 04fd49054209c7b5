/*
 * Checks how the shapes of sub-elements are carried from their local frame to the place of their
 * parametric element, and how a failing sub-element makes the whole element invalid. TWindow
 * builds one element with a line, a face and a point below it; Place sets mirror flag, angle and
 * insertion point on the element's own shape, and a separate placement call then changes the
 * sub-shapes. Placement overwrites those shapes, so a second call moves them again. Which
 * sub-elements take part is decided by their composite parent.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "geom/curve.h"
#include "geom/transform2d.h"
#include "model/core/check_error_list.h"
#include "model/elements/generic_elements.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/param_element.h"
#include "model/param/section_fixture.h"

namespace mxt::test {
namespace {

constexpr double kPlacementPi = std::numbers::pi;

// A window element with one line, one face and one point sub-element in its local frame.
struct TWindow {
  // The element is created first, because AddSub passes its address on as parent and composite
  // parent. Shape is taken as a raw pointer before the move, since the element owns the shape
  // afterwards and Place still needs to reach it.
  TWindow() {
    auto windowRows = AddSectionElement(*Model, 1, 10, "PC-1", {});
    auto shape = std::make_unique<TMXTPointShape>();
    Shape = shape.get();
    Element.Create(nullptr, std::move(shape), PropValuesOf(windowRows));

    auto line = std::make_unique<TMXTLineShape>();
    line->SetLine(
        std::make_unique<geom::THVNLine2d>(geom::THVNVector2d(0, 0), geom::THVNVector2d(500, 0)));
    Line = AddSub(2, 0, std::move(line));

    auto face = std::make_unique<TMXTFaceShape>();
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox({0, 0, 400, 200}));
    face->SetOutline(std::move(outline));
    for (int i = 0; i < 4; ++i) {
      // A separate id on each edge lets a test follow an attribute when the outline's edges change
      // their order.
      auto info = std::make_unique<TRoomEdgeInfo>();
      info->SetIds({i});  // A, B, C, D
      face->SetEdgeInfo(i, std::move(info));
    }
    Face = AddSub(3, 19, std::move(face));

    auto point = std::make_unique<TMXTPointShape>();
    point->SetInsertPoint3d({500, 100, 300});
    point->SetAngle(1.0);
    Point = AddSub(4, 25, std::move(point));
  }

  // Creates the Element row below element 1 and the object for it, then enrols the object with
  // SetCompositeParent. The returned pointer stays valid when Subs grows, since the vector moves
  // its unique_ptrs and not the objects they own.
  TMXTElementDrawObj* AddSub(int id, int type, std::unique_ptr<TMXTShape> shape) {
    auto rows = AddSectionElement(*Model, id, type, "sub", {}, 1);
    auto sub = std::make_unique<TMXTPlainModelEdo>();
    sub->Create(&Element, std::move(shape), PropValuesOf(rows));
    sub->SetCompositeParent(&Element);
    Subs.push_back(std::move(sub));
    return Subs.back().get();
  }

  // Touches the element's own shape alone; the sub-shapes stay in the local frame until one of the
  // placement functions is called.
  void Place(bool mirrored, double angle, geom::THVNVector2d at) {
    Shape->SetMirrored(mirrored);
    Shape->SetAngle(angle);
    Shape->SetInsertPoint3d({at.X, at.Y, 0});
  }

  std::shared_ptr<zeb::IZEBModel> Model = SectionModel();
  TMXTParamElementDrawObj Element;
  TMXTPointShape* Shape = nullptr;
  // Declared after Element, so these objects are destroyed before the parent they point to.
  std::vector<std::unique_ptr<TMXTElementDrawObj>> Subs;
  TMXTElementDrawObj *Line = nullptr, *Face = nullptr, *Point = nullptr;
};

void ExpectNear(const geom::THVNVector2d& actual, const geom::THVNVector2d& expected) {
  EXPECT_NEAR(actual.X, expected.X, 1e-9);
  EXPECT_NEAR(actual.Y, expected.Y, 1e-9);
}

// The order matters as soon as mirroring and turning are combined. The point (500, 100) mirrored
// is (-500, 100), a quarter turn makes it (-100, -500), and the move by (1000, 2000) gives (900,
// 1500). Turning before mirroring would put the line's end at (1000, 2500) instead of (1000,
// 1500).
TEST(Placement, SubShapesAreMirroredThenRotatedThenMoved) {
  struct TCase {
    bool Mirrored;
    double Angle;
    geom::THVNVector2d LineEnd, Point, FaceFirst;
  } cases[] = {
      {false, 0, {1500, 2000}, {1500, 2100}, {1000, 2000}},
      {true, 0, {500, 2000}, {500, 2100}, {1000, 2000}},
      // (500, 0) mirrored is (-500, 0), turned a quarter is (0, -500).
      {true, kPlacementPi / 2, {1000, 1500}, {900, 1500}, {1000, 2000}},
      {false, kPlacementPi / 2, {1000, 2500}, {900, 2500}, {1000, 2000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Mirrored << " " << c.Angle);
    // A new window for each case, because placement would otherwise add up on shapes that have
    // already been moved.
    TWindow w;
    w.Place(c.Mirrored, c.Angle, {1000, 2000});
    TMXTParamEDOFunc::PlaceSubEDO(w.Element);
    TMXTElementDrawObj *Line = w.Line, *Face = w.Face, *Point = w.Point;

    const auto* axis = static_cast<TMXTLineShape*>(Line->GetShape())->GetLine();
    ExpectNear(axis->StartPt(), {1000, 2000});
    ExpectNear(axis->EndPt(), c.LineEnd);
    auto* point = static_cast<TMXTPointShape*>(Point->GetShape());
    ExpectNear(point->GetInsertPoint2d(), c.Point);
    EXPECT_EQ(point->IsMirrored(), c.Mirrored);
    // The point was built with an angle of 1.0, which does not show up here: placement replaces
    // the angle by the element's and does not add to it.
    EXPECT_NEAR(point->GetOwnAngle(), c.Angle, 1e-12);
    // The face's corner at the local origin lands on the insertion point, area unchanged.
    const auto& outline = static_cast<TMXTFaceShape*>(Face->GetShape())->Outline();
    // The corner is searched for by position, since mirroring reorders the outline and its index
    // is not fixed.
    bool found = false;
    for (int i = 0; i < outline.GetItems(0).Count(); ++i)
      found = found || outline.GetItems(0).Point(i).IsEqualTo(c.FaceFirst, 1e-9);
    EXPECT_TRUE(found);
    EXPECT_NEAR(outline.Area(), 400 * 200, 1e-6);
  }
}

// Mirroring reverses the direction of the outline, so the edges change slots and the edge
// attributes have to move with them. Slot i ends up with the former edge (2 - i) modulo 4: slot 0
// holds edge 2, slot 1 edge 1, slot 2 edge 0 and slot 3 edge 3.
TEST(Placement, MirroredFaceKeepsEachAttributeOnItsEdge) {
  TWindow w;
  auto& face = static_cast<TMXTFaceShape&>(*w.Face->GetShape());
  // Edge i of the local outline, mirrored, with the attribute it carries.
  std::vector<std::pair<std::unique_ptr<geom::THVNCustomLine2d>, int>> before;
  for (int i = 0; i < 4; ++i) {
    auto edge = face.Outline().GetEdge(i);
    // The axis through (0, 0) and (0, 1) is the local Y axis, so x becomes -x. These copies must
    // be taken before TransformSubShape changes the outline itself.
    geom::THVNMirrorFunc2d::Mirror(*edge, {0, 0}, {0, 1});
    before.emplace_back(std::move(edge), i);
  }
  w.Place(true, 0, {0, 0});
  TMXTParamEDOFunc::TransformSubShape(*w.Face);

  std::vector<int> ids;
  for (int i = 0; i < 4; ++i)
    ids.push_back(static_cast<TRoomEdgeInfo*>(face.GetEdgeInfo(i))->GetIds().at(0));
  EXPECT_EQ(ids, (std::vector<int>{2, 1, 0, 3}));  // A, B, C, D become C, B, A, D
  for (int i = 0; i < 4; ++i) {
    auto edge = face.Outline().GetEdge(i);
    const auto& [source, id] = before[static_cast<std::size_t>(ids[static_cast<std::size_t>(i)])];
    // Start and end are compared crosswise, because the reversed outline runs along the same edge
    // in the opposite direction.
    EXPECT_TRUE(
        (edge->StartPt().IsEqualTo(source->EndPt()) && edge->EndPt().IsEqualTo(source->StartPt())))
        << "slot " << i << " holds the attribute of its own edge";
  }
}

TEST(Placement, OnlyOwnSubElementsArePlacedAndScenePlacementWithoutSubsDoesNothing) {
  TWindow w;
  // A sub-element that belongs to another composite stays where it is.
  w.Point->SetCompositeParent(nullptr);
  w.Place(false, 0, {1000, 2000});
  TMXTParamEDOFunc::PlaceSubEDO(w.Element);
  ExpectNear(static_cast<TMXTPointShape*>(w.Point->GetShape())->GetInsertPoint2d(), {500, 100});
  // Placing a sub-element alone places it once more: placement is not idempotent.
  TMXTParamEDOFunc::PlaceSubEDO(*w.Line);
  // The line's end went from (500, 0) to (1500, 2000) in the first call, and the second adds
  // (1000, 2000) again.
  ExpectNear(static_cast<TMXTLineShape*>(w.Line->GetShape())->GetLine()->EndPt(), {2500, 4000});

  auto rows = AddSectionElement(*w.Model, 9, 10, "PC-9", {});
  TMXTParamElementDrawObj empty;
  empty.Create(nullptr, std::make_unique<TMXTPointShape>(), PropValuesOf(rows));
  TMXTParamEDOFunc::SetSubScenePlacement(empty, true);
  EXPECT_EQ(empty.SubEDOCount(), 0);
  // The call on an element without sub-elements must not create a scene object as a side effect.
  EXPECT_EQ(empty.GetSceneObjectIfAny(), nullptr);
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

TEST(ParamValidation, TheFirstFailingSubElementIsReportedOnceForTheElement) {
  TWindow w;
  // A slab that needs a host and has none: its message names it.
  auto rows = AddSectionElement(*w.Model, 5, 19, "B-1", {}, 1);
  TMXTPlainModelEdo hostless;
  hostless.Create(nullptr, std::make_unique<TMXTFaceShape>(), PropValuesOf(rows));
  hostless.SetRefKind(1);
  // The slab now belongs to the window as a sub-element but still has no parent, which is the
  // state the validation has to refuse.
  hostless.SetCompositeParent(&w.Element);
  ASSERT_EQ(w.Element.GetSubEDO(w.Element.SubEDOCount() - 1), &hostless);

  TMXTCheckEDOErrList errors;
  EXPECT_FALSE(w.Element.ValidateAndApply(false, false, &errors, {}));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.GetMessage(0), "飘窗PC-1中的板图元不能没有父图元");
  EXPECT_TRUE(w.Element.IsInvalid());
  EXPECT_TRUE(w.Line->IsInvalid()) << "every own sub-element shares the mark";

  // Taking the slab out of the composite removes the cause, and the next validation has to clear
  // the marks the failed one left on the element and on its line.
  hostless.SetCompositeParent(nullptr);
  EXPECT_TRUE(w.Element.ValidateAndApply(false, false, &errors, {}));
  EXPECT_FALSE(w.Element.IsInvalid());
  EXPECT_FALSE(w.Line->IsInvalid());
}

}  // namespace
}  // namespace mxt::test
