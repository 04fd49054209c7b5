// Showing a drawing's layers in a view: the scene objects the drawing makes, which of them
// show, the aggregates and the pictures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad/cad_display_fixture.h"
#include "view/element/scene_service.h"

namespace mxt {
namespace {

using test::TCADDrawingFixture;
using test::TCADTestView;

// The view's region reaches 100000 from the origin on every side, and the tests draw close to the
// origin. Whether an object shows therefore depends on its layer and on the hiding calls, not on
// where it lies.
class CADDrawingDisplay : public ::testing::Test, public TCADDrawingFixture {
 protected:
  CADDrawingDisplay() { View.ShowRegion(-100000, -100000, 100000, 100000); }
  // An aggregate without a scene object counts as not shown, just like a hidden one.
  bool AggregateShown(std::uint8_t kind) {
    IMXTSceneObject* object = Aggregate(kind).GetSceneObjectIfAny();
    return object && object->GetVisible();
  }
  // Being in the scene says nothing about being visible, so the tests check GetVisible separately.
  // The cast gives null for a missing object too.
  bool InViewScene(TMXTElementDrawObj* edo) {
    auto* object = dynamic_cast<view::scene::TGLBaseSceneObject*>(edo->GetSceneObjectIfAny());
    return object && object->Scene() == &View.SceneService().GetScene();
  }

  TCADTestView View;
};

TEST_F(CADDrawingDisplay, ShownLayersJoinTheViewsSceneAndAnEmptyListHidesAllButThePictures) {
  TMXTCADLineEDO* a = Line("A", 0, 0, 1000, 0);
  TMXTCADLineEDO* b = Line("B", 0, 0, 1000, 0);
  // No such file is needed: the checks concern the picture's scene object, not its pixels.
  TMXTCADImageEDO* picture = Drawing.GetImageEdos()->AddImage("/nonexistent/plan.png");

  Drawing.ApplyVisibleLayers(&View, {"A", ""});
  EXPECT_TRUE(InViewScene(a));
  EXPECT_TRUE(ObjectOf(a)->GetVisible());
  EXPECT_EQ(ObjectOf(b), nullptr) << "a hidden layer's objects need no scene object";
  for (std::uint8_t kind = 0; kind < 3; ++kind) {
    EXPECT_TRUE(AggregateShown(kind));
    EXPECT_TRUE(InViewScene(&Aggregate(kind)));
  }
  ASSERT_TRUE(InViewScene(picture));
  EXPECT_TRUE(picture->GetSceneObjectIfAny()->GetVisible());

  Drawing.ApplyVisibleLayers(&View, {"B"});
  // Leaving the list hides the object but keeps it, so it can still be asked for its flags.
  EXPECT_FALSE(ObjectOf(a)->GetVisible());
  EXPECT_FALSE(ObjectOf(a)->LayerShown);
  EXPECT_TRUE(ObjectOf(b)->GetVisible());

  Drawing.ApplyVisibleLayers(&View, {});
  EXPECT_FALSE(ObjectOf(a)->GetVisible());
  EXPECT_FALSE(ObjectOf(b)->GetVisible());
  EXPECT_FALSE(ObjectOf(b)->LayerShown);
  for (std::uint8_t kind = 0; kind < 3; ++kind) EXPECT_FALSE(AggregateShown(kind));
  EXPECT_TRUE(picture->GetSceneObjectIfAny()->GetVisible()) << "pictures stay shown";

  // The view's scene service hides every element's object at once but passes pictures by.
  Drawing.ApplyVisibleLayers(&View, {"A"});
  // Layer A has just been shown again, so the service has a visible object to hide.
  View.SceneService().HideModelObjects();
  EXPECT_FALSE(ObjectOf(a)->GetVisible());
  EXPECT_TRUE(picture->GetSceneObjectIfAny()->GetVisible());
}

TEST_F(CADDrawingDisplay, ShowingALayerStopsAtTheFirstObjectAlreadyShownFromItsEnd) {
  for (int i = 0; i < 5; ++i) Line("A", 0, i * 10, 1000, i * 10);
  int calls = 0;
  Drawing.SetItemCallback([&calls] { ++calls; });
  Drawing.SetLayerSceneVisible(&View, "A", true);
  // The callback runs once per object handled, which makes the count a measure of the work done.
  EXPECT_EQ(calls, 5);
  TMXTCADLineEDO* added = Line("A", 0, 100, 1000, 100);
  calls = 0;
  // The walk starts at the newest object and ends at the first one already shown, here after 1 of
  // 6. That relies on new objects joining the layer's end.
  Drawing.SetLayerSceneVisible(&View, "A", true);
  EXPECT_EQ(calls, 1) << "only the object added since";
  EXPECT_TRUE(InViewScene(added));
  calls = 0;
  Drawing.SetLayerSceneVisible(&View, "A", false);
  // Hiding has no such early stop and visits all six.
  EXPECT_EQ(calls, 6);
  Drawing.SetLayerSceneVisible(&View, "missing", true);
  // The callback refers to the local counter, so it is removed before the test returns.
  Drawing.SetItemCallback(nullptr);

  TMXTCADLineEDO* fresh = Line("C", 0, 0, 1, 1);
  Drawing.SetLayerSceneVisible(&View, "C", false);
  EXPECT_EQ(ObjectOf(fresh), nullptr) << "hiding makes no scene object";
}

TEST_F(CADDrawingDisplay, HidingAllSceneObjectsSetsTheLayerFlagsOnlyWhenAsked) {
  TMXTCADLineEDO* a = Line("A", 0, 0, 1000, 0);
  Drawing.ApplyVisibleLayers(&View, {"A"});
  ASSERT_TRUE(ObjectOf(a)->GetVisible());
  Drawing.HideAllSceneObjects(false, false);
  EXPECT_FALSE(ObjectOf(a)->GetVisible());
  // The object is hidden while its layer still counts as shown; only the second argument clears
  // that flag.
  EXPECT_TRUE(ObjectOf(a)->LayerShown);
  EXPECT_TRUE(Drawing.GetCullingReset());
  Drawing.HideAllSceneObjects(false, true);
  EXPECT_FALSE(ObjectOf(a)->LayerShown);
  // The line lies inside the view, so only the cleared layer flag can keep culling from showing
  // it.
  Drawing.UpdateViewCulling(&View, 0);
  EXPECT_FALSE(ObjectOf(a)->GetVisible()) << "its layer is no longer shown";
}

TEST_F(CADDrawingDisplay, ClearingTheDrawingEmptiesTheAggregatesAndKeepsThePictures) {
  Line("A", 0, 0, 5, 0);
  TMXTCADImageEDO* picture = Drawing.GetImageEdos()->AddImage("/nonexistent/plan.png");
  Drawing.ApplyVisibleLayers(&View, {"A"});
  // Without a member here, the zero after Clear would prove nothing.
  ASSERT_EQ(Aggregate(cadhk::Lines).GetMemberCount(), 1);
  Drawing.Clear();
  EXPECT_EQ(Aggregate(cadhk::Lines).GetMemberCount(), 0);
  EXPECT_EQ(Drawing.GetImageEdos()->GetCount(), 1);
  // The pointer is used after Clear, which works because pictures outlive the clearing.
  EXPECT_TRUE(InViewScene(picture));
  Drawing.UpdateViewCulling(&View, 0);  // nothing left to cull
  EXPECT_EQ(Aggregate(cadhk::Lines).GetMemberCount(), 0);
}

}  // namespace
}  // namespace mxt
