// The octree container: leaf boxes of elements on standard floors and of objects without an
// element, drawing order with blended objects, re-filing only on real box changes, fresh
// leaves after removal, and frustum queries equal to a brute-force scan.

#include "view/scene/space_partition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "model/core/services_fixture.h"
#include "scene_test_util.h"

namespace view::scene {
namespace {

using test::AddTopCamera;
using test::RecordFrame;

// A box object that notes when it draws and how often its box is asked.
class TBoxObj : public TMXTAdvancedSceneObj {
 public:
  // The log is borrowed and may be null, as in the leaf test, where nothing is drawn; otherwise it
  // must outlive every frame that draws the object.
  TBoxObj(std::array<double, 3> low, std::array<double, 3> high, std::vector<int>* log, int id)
      : Low(low), High(high), FLog(log), FId(id) {}
  // Counting each read lets a test tell a mere comparison (one read) from a re-filing (two); the
  // counter is mutable because this override is const.
  void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const override {
    ++BoxAsked;
    low = Low;
    high = High;
  }
  void BuildList(TGLRenderContext&) override {
    if (FLog) FLog->push_back(FId);
  }
  std::array<double, 3> Low, High;
  mutable int BoxAsked = 0;

 private:
  std::vector<int>* FLog;
  int FId;
};

// Widening singles to doubles is exact, so the result can be compared with == as long as the
// expected corners are whole numbers a single can hold.
std::array<double, 6> LeafBox(const TGLSpacePartitionLeaf& leaf) {
  return {leaf.Min[0], leaf.Min[1], leaf.Min[2], leaf.Max[0], leaf.Max[1], leaf.Max[2]};
}

TEST(SpacePartitionLeafTest, StandardFloorsRaiseTheTopAndObjectsWithoutElementsSpanAFloor) {
  struct TCase {
    const char* Name;
    int StdCount;  // 0: no element
    double Height;
    std::array<double, 6> Expect;
  };
  // Two further floors of 3.0 m add 6000 to the top, 2900 to 8900, and leave the bottom at 100.
  // Without an element the object's own z range gives way to 0 to 9000.
  const TCase cases[] = {
      {"one floor", 1, 3.0, {0, 0, 100, 500, 400, 2900}},
      {"three standard floors", 3, 3.0, {0, 0, 100, 500, 400, 2900 + 6000}},
      {"no element", 0, 3.0, {0, 0, 0, 500, 400, 9000}},
  };
  for (const auto& c : cases) {
    // The floor row needs a count of at least one, so the case without an element, marked by 0,
    // still gets a floor.
    auto model = mxt::test::ServiceModel({{1, 0, 0, c.Height, std::max(c.StdCount, 1)}}, false);
    mxt::test::TElements elements{model};
    // Declared after the model and the elements, so it is destroyed first and its object's EDOLink
    // does not outlive them.
    TMXTSpacePartitionSceneObjContainer container;
    auto* obj = container.AddChild(std::make_unique<TBoxObj>(
        std::array<double, 3>{0, 0, 100}, std::array<double, 3>{500, 400, 2900}, nullptr, 1));
    if (c.StdCount > 0) obj->EDOLink = &elements.Add({.ID = 5, .Type = 1, .Floor = 1});
    auto* leaf = TGLSpacePartitionLeaf::Create(*container.Octree(), *obj);
    EXPECT_EQ(obj->Leaf, leaf) << c.Name;
    EXPECT_EQ(LeafBox(*leaf), c.Expect) << c.Name;
    const auto& e = c.Expect;
    // One floor gives (100 + 2900) / 2 = 1500, three give 4500. The radius is half the box's
    // diagonal, about 1436 for one floor.
    EXPECT_FLOAT_EQ(leaf->SphereCenter[2], static_cast<float>((e[2] + e[5]) / 2)) << c.Name;
    EXPECT_NEAR(leaf->SphereRadius,
                std::sqrt((e[3] - e[0]) * (e[3] - e[0]) + (e[4] - e[1]) * (e[4] - e[1]) +
                          (e[5] - e[2]) * (e[5] - e[2])) /
                    2,
                0.01)
        << c.Name;
  }
}

// A scene with one container and a camera from above. The scene owns camera and container; the
// buffer points at the scene and the objects at Log, so a fixture must stay where it was built.
struct TContainerScene {
  TGLScene Scene;
  TGLSceneBuffer Buffer;
  TGLCamera* Camera;
  TMXTSpacePartitionSceneObjContainer* Container;
  std::vector<int> Log;

  TContainerScene() {
    Camera = AddTopCamera(Scene, 0, 0, 0.01);
    Camera->SetPosition({0, 0, 20000});
    Buffer.Scene = &Scene;
    Buffer.Camera = Camera;
    Buffer.Width = 400;
    Buffer.Height = 300;
    Container = Scene.Objects().AddChild(std::make_unique<TMXTSpacePartitionSceneObjContainer>());
  }
  // Files the object by hand, since AddChild alone makes no leaf and an object without one is not
  // drawn. The box corners already include x and y.
  TBoxObj* Add(int id, double x, double y, bool blended) {
    auto* obj = Container->AddChild(
        std::make_unique<TBoxObj>(std::array<double, 3>{x - 100, y - 100, 0},
                                  std::array<double, 3>{x + 100, y + 100, 100}, &Log, id));
    obj->SetPosition({x, y, 0});
    if (blended) obj->Material.Blending = TGLBlendingMode::Transparency;
    TGLSpacePartitionLeaf::Create(*Container->Octree(), *obj);
    return obj;
  }
};

TEST(SpacePartitionContainerTest, BlendedObjectsDrawAfterTheOthersFarthestFirst) {
  TContainerScene s;
  // All four objects lie at the same depth below the camera, so only the straight distance ranks
  // them: about 21932 for id 2, 20224 for id 4 and 20025 for id 1.
  s.Camera->CameraStyle = TGLCameraStyle::Perspective;
  s.Camera->DepthOfView = 100000;
  s.Camera->SceneScale = 0.2;
  s.Add(1, 1000, 0, true);   // near the camera's foot
  s.Add(2, 9000, 0, true);   // farther
  s.Add(3, 5000, 0, false);  // opaque, between them
  s.Add(4, 3000, 0, true);
  RecordFrame(s.Buffer);
  // Object 3 is nearer than 2 but farther than 4, so its first place comes from being opaque, not
  // from its distance.
  EXPECT_EQ(s.Log, (std::vector<int>{3, 2, 4, 1}));
  // Without the sorting, the query's order and no postponing.
  s.Log.clear();
  s.Scene.ObjectsSorting = TGLObjectSorting::None;
  RecordFrame(s.Buffer);
  // Compared as sets, because the order in which the tree returns leaves is not fixed here.
  EXPECT_EQ(std::set<int>(s.Log.begin(), s.Log.end()), (std::set<int>{1, 2, 3, 4}));
}

TEST(SpacePartitionContainerTest, OnlyObjectsInTheFrustumOrVisibleDraw) {
  TContainerScene s;  // 400 x 300 pixels at 0.01: 40000 x 30000 mm around (0, 0)
  s.Add(1, 0, 0, false);
  // Well inside the view, so only its visibility can keep it from drawing.
  auto* hidden = s.Add(2, 1000, 0, false);
  s.Add(3, 50000, 0, false);  // outside
  hidden->SetVisible(false);
  RecordFrame(s.Buffer);
  EXPECT_EQ(s.Log, (std::vector<int>{1}));
}

TEST(SpacePartitionContainerTest, ColourChangesAreNotRefiledBoxChangesAre) {
  TContainerScene s;
  auto* obj = s.Add(1, 0, 0, false);
  // Filing in Add has already read the box, so the count starts again here.
  obj->BoxAsked = 0;
  obj->Material.FrontColor = {1, 0, 0, 1};
  obj->StructureChanged();
  EXPECT_EQ(obj->BoxAsked, 1);  // compared only
  obj->High[0] += 0.0005;       // within the tolerance
  obj->StructureChanged();
  EXPECT_EQ(obj->BoxAsked, 2);
  // Far from the origin, where the cached singles are coarser than the tolerance.
  obj->Low = {900000, 900000, 0};
  // Singles near 900000 are 0.0625 apart, so 900123.4 is kept as 900123.375. Compared with the
  // unrounded double, the unchanged box would seem moved by 0.025 and be re-filed at every call;
  // the single read at the second call shows it is not.
  obj->High = {900123.4, 900200, 100};
  obj->StructureChanged();
  EXPECT_EQ(obj->BoxAsked, 4);
  obj->StructureChanged();
  EXPECT_EQ(obj->BoxAsked, 5);
  obj->Low = {60000, 0, 0};
  obj->High = {60200, 200, 100};
  obj->StructureChanged();
  EXPECT_EQ(obj->BoxAsked, 7);  // compared, then filed anew from the new box
  EXPECT_FLOAT_EQ(obj->Leaf->Min[0], 60000);
  // Filed where it now is: a frustum round the new place finds it.
  RecordFrame(s.Buffer);
  // The view still ends at x = 20000 while the box now starts at 60000; a leaf left in its old
  // place would draw here.
  EXPECT_TRUE(s.Log.empty());
  s.Camera->SetPosition({60100, 100, 20000});
  RecordFrame(s.Buffer);
  EXPECT_EQ(s.Log, (std::vector<int>{1}));
}

TEST(SpacePartitionContainerTest, RemovingAChildFreesItsLeafAndAddingItAgainFilesAFreshOne) {
  TContainerScene s;
  auto* obj = s.Add(1, 0, 0, false);
  ASSERT_NE(obj->Leaf, nullptr);
  EXPECT_EQ(s.Container->Octree()->LeafCount(), 1);
  // The returned pointer keeps the object alive, so obj stays usable while it is out of the
  // container.
  auto taken = s.Container->Remove(obj);
  EXPECT_EQ(obj->Leaf, nullptr);
  EXPECT_EQ(s.Container->Octree()->LeafCount(), 0);
  s.Container->AddChild(std::move(taken));
  EXPECT_EQ(obj->Leaf, nullptr);  // not in the tree until a leaf is filed for it
  RecordFrame(s.Buffer);
  EXPECT_TRUE(s.Log.empty());
  TGLSpacePartitionLeaf::Create(*s.Container->Octree(), *obj);
  EXPECT_EQ(s.Container->Octree()->LeafCount(), 1);
  RecordFrame(s.Buffer);
  EXPECT_EQ(s.Log, (std::vector<int>{1}));
}

// A leaf with a fixed box.
class TFixedLeaf : public TSpacePartitionLeaf {
 public:
  // The box is complete before AddLeaf sees the leaf, which files it by these corners. A NaN
  // passes through the cast unchanged.
  TFixedLeaf(TOctreeSpacePartition& p, const TAABB& b) : TSpacePartitionLeaf(p) {
    for (int i = 0; i < 3; ++i) {
      Min[i] = static_cast<float>(i == 0 ? b.Min.X : i == 1 ? b.Min.Y : b.Min.Z);
      Max[i] = static_cast<float>(i == 0 ? b.Max.X : i == 1 ? b.Max.Y : b.Max.Z);
    }
  }
};

TEST(OctreeTest, FrustumQueriesEqualABruteForceScanAndTheTreeGrowsToFit) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-3e6, 3e6), size(10, 50000);  // beyond the bounds
  TOctreeSpacePartition tree({-1e6, -1e6, -1e6}, {1e6, 1e6, 1e6}, 6, 10);
  std::vector<TSpacePartitionLeaf*> leaves;
  for (int i = 0; i < 3000; ++i) {
    const TVec3 lo{pos(rng), pos(rng), pos(rng) / 10};
    // The tree takes ownership; the raw pointers serve the brute-force scan below.
    leaves.push_back(tree.AddLeaf(std::make_unique<TFixedLeaf>(
        tree, TAABB{lo, lo + TVec3{size(rng), size(rng), size(rng)}})));
  }
  // Low corners are drawn from -3e6 upward, so this asks for growth in steps that overshoot, not
  // an exact fit.
  EXPECT_LE(tree.Bounds().Min.X, -3e6);
  EXPECT_GE(tree.Bounds().Max.X, 3e6);
  EXPECT_GT(tree.Depth(), 1);
  EXPECT_LE(tree.Depth(), 6);
  std::uniform_real_distribution<double> angle(0, 6.283);
  for (int q = 0; q < 40; ++q) {
    TGLCamera camera;
    camera.CameraStyle = q % 2 ? TGLCameraStyle::Perspective : TGLCameraStyle::Orthogonal;
    // At 0.0005 the orthographic views cover 1.6e6 by 1.2e6 units, a part of the field, so queries
    // must both find and reject leaves.
    camera.SceneScale = q % 2 ? 1 : 0.0005;
    camera.DepthOfView = 2e6;
    camera.SetPosition({pos(rng), pos(rng), 5e5});
    camera.SetDirection({std::cos(angle(rng)), std::sin(angle(rng)), -0.5});
    camera.SetUp({0, 0, 1});
    // Projection times view gives planes in world coordinates, the ones the leaf boxes are in.
    const TFrustum f =
        TFrustum::FromMatrix(camera.ProjectionMatrix(800, 600) * camera.ViewMatrix());
    auto found = tree.QueryFrustum(f);
    std::vector<TSpacePartitionLeaf*> brute;
    // The same box test as reference means a difference can only come from the tree's walk.
    // Sorting both lists drops the order but keeps duplicates, so a leaf returned twice fails too.
    for (auto* leaf : leaves)
      if (f.IntersectsBox(leaf->Box())) brute.push_back(leaf);
    std::sort(found.begin(), found.end());
    std::sort(brute.begin(), brute.end());
    EXPECT_EQ(found, brute) << "query " << q;
  }
  tree.RemoveLeaf(leaves[0]);
  EXPECT_EQ(tree.LeafCount(), 2999);
  // A box without finite corners is held but never found, and does not stall the tree.
  const double nan = std::nan("");
  // Comparisons with NaN are false, so growing until such a box fits would never end.
  auto* odd = tree.AddLeaf(std::make_unique<TFixedLeaf>(tree, TAABB{{nan, 0, 0}, {1, 1, 1}}));
  auto* huge = tree.AddLeaf(std::make_unique<TFixedLeaf>(
      tree, TAABB{{-1e30, -1e30, 0}, {-1e29, -1e29, 1}}));  // far beyond: the tree grows
  EXPECT_EQ(tree.LeafCount(), 3001);
  TGLCamera wide;
  wide.CameraStyle = TGLCameraStyle::Orthogonal;
  // 800 x 600 pixels at this scale span 8e29 by 6e29 units, enough to reach the huge box's near
  // corner at -1e29.
  wide.SceneScale = 1e-27;
  wide.DepthOfView = 1e31;
  const auto all =
      tree.QueryFrustum(TFrustum::FromMatrix(wide.ProjectionMatrix(800, 600) * wide.ViewMatrix()));
  EXPECT_EQ(std::count(all.begin(), all.end(), odd), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), huge), 1);
}

}  // namespace
}  // namespace view::scene
