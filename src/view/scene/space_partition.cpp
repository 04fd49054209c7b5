#include "view/scene/space_partition.h"

#include <algorithm>
#include <cmath>

#include "engine/record.h"
#include "model/core/element_draw_obj.h"

namespace view::scene {

namespace {
constexpr double kBoundsTolerance = 0.001;
constexpr double kOctreeExtent = 1000000;
constexpr int kOctreeMaxDepth = 6;
constexpr int kOctreeLeafThreshold = 10;
constexpr double kNoElementTop = 9000;
}  // namespace

TGLSpacePartitionLeaf* TGLSpacePartitionLeaf::Create(TOctreeSpacePartition& octree,
                                                     IMXTPartitionedObject& object) {
  // The object is known before the tree files the leaf, so the first box is its own.
  std::unique_ptr<TGLSpacePartitionLeaf> leaf(new TGLSpacePartitionLeaf(octree, object));
  auto* raw = static_cast<TGLSpacePartitionLeaf*>(octree.AddLeaf(std::move(leaf)));
  object.Leaf = raw;
  return raw;
}

namespace {
// The leaf box of an object's local box: raised over the standard floors its floor stands
// for, or a floor's usual span when it has no element record.
void LeafBoxOf(const IMXTPartitionedObject& object, std::array<double, 3>& lo,
               std::array<double, 3>& hi) {
  mxt::TMXTElementDrawObj* edo = object.PartitionEDO();
  if (edo && edo->GetEDORecord()) {
    if (auto floor = edo->GetFloorRecord()) {
      const double h = floor->GetAsFloat("Height") * 1000;
      const int n = floor->GetAsInteger("StdFloorCount");
      hi[2] += (n - 1) * h;
    }
  } else {
    lo[2] = 0;
    hi[2] = kNoElementTop;
  }
}
}  // namespace

void TGLSpacePartitionLeaf::ComputeFrom(const std::array<double, 3>& low,
                                        const std::array<double, 3>& high) {
  std::array<double, 3> lo = low, hi = high;
  LeafBoxOf(*FObject, lo, hi);
  for (int i = 0; i < 3; ++i) {
    Min[i] = static_cast<float>(lo[i]);
    Max[i] = static_cast<float>(hi[i]);
    SphereCenter[i] = static_cast<float>((lo[i] + hi[i]) / 2);
  }
  const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
  SphereRadius = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) / 2);
}

void TGLSpacePartitionLeaf::UpdateBounds() {
  std::array<double, 3> lo{}, hi{};
  FObject->GetLocalBox(lo, hi);
  ComputeFrom(lo, hi);
}

void TGLSpacePartitionLeaf::UpdateBoundsFrom(const std::array<double, 3>& low,
                                             const std::array<double, 3>& high) {
  ComputeFrom(low, high);
  // Filed anew where the given box belongs, not computed again from the object.
  Partition().LeafChanged(this, false);
}

bool TGLSpacePartitionLeaf::BoundsChanged() const {
  // Compared as the leaf would hold it: a box raised over standard floors (or given a
  // floor's span) is no change as long as the object's own box stays.
  std::array<double, 3> lo{}, hi{};
  FObject->GetLocalBox(lo, hi);
  LeafBoxOf(*FObject, lo, hi);
  // The cache holds singles: far from the origin they cannot keep 0.001, so the new box is
  // rounded as the cache would round it before the two are compared.
  for (int i = 0; i < 3; ++i)
    if (std::abs(static_cast<float>(lo[i]) - Min[i]) > kBoundsTolerance ||
        std::abs(static_cast<float>(hi[i]) - Max[i]) > kBoundsTolerance)
      return true;
  return false;
}

// ---- the container ----

TMXTSpacePartitionSceneObjContainer::TMXTSpacePartitionSceneObjContainer()
    : FOctree(std::make_unique<TOctreeSpacePartition>(
          TVec3{-kOctreeExtent, -kOctreeExtent, -kOctreeExtent},
          TVec3{kOctreeExtent, kOctreeExtent, kOctreeExtent}, kOctreeMaxDepth, kOctreeLeafThreshold,
          TGrowMethod::IncreaseToFitAll)) {}

TMXTSpacePartitionSceneObjContainer::~TMXTSpacePartitionSceneObjContainer() {
  // The children may outlive their leaves by a moment while the base frees them.
  for (int i = 0; i < Count(); ++i)
    if (auto* p = dynamic_cast<IMXTPartitionedObject*>(Child(i))) p->Leaf = nullptr;
  FOctree->Clear();
}

void TMXTSpacePartitionSceneObjContainer::NotifyChange(TGLBaseSceneObject* sender) {
  if (FOctree && sender && sender->Parent() == this)
    if (auto* object = dynamic_cast<IMXTPartitionedObject*>(sender))
      if (object->Leaf && object->Leaf->BoundsChanged()) FOctree->LeafChanged(object->Leaf);
  TGLDummyCube::NotifyChange(sender);
}

void TMXTSpacePartitionSceneObjContainer::ChildRemoved(TGLBaseSceneObject* child) {
  if (auto* object = dynamic_cast<IMXTPartitionedObject*>(child)) {
    if (object->Leaf && FOctree) FOctree->RemoveLeaf(object->Leaf);
    object->Leaf = nullptr;
  }
}

void TMXTSpacePartitionSceneObjContainer::DoRender(TGLRenderContext& ctx, bool renderSelf,
                                                   bool renderChildren) {
  if (renderSelf) BuildOrCallList(ctx);
  if (!renderChildren || !FOctree) return;
  // The frustum in the container's own frame, where its leaves' boxes are.
  TFrustum local = ctx.Frustum;
  const view::gl::TGLMatrix m = AbsoluteMatrix();
  if (!m.IsIdentity())
    for (TPlaneEq& p : local.Planes) {
      const TPlaneEq w = p;
      const double v[4] = {w.A, w.B, w.C, w.D};
      double r[4];
      for (int j = 0; j < 4; ++j)
        r[j] = v[0] * m(0, j) + v[1] * m(1, j) + v[2] * m(2, j) + v[3] * m(3, j);
      p = {r[0], r[1], r[2], r[3]};
    }
  const std::vector<TSpacePartitionLeaf*> leaves = FOctree->QueryFrustum(local);
  if (ctx.Sorting != TGLObjectSorting::RenderBlendedLast) {
    for (TSpacePartitionLeaf* leaf : leaves) {
      TGLBaseSceneObject& o =
          static_cast<TGLSpacePartitionLeaf*>(leaf)->Object().PartitionedSceneObject();
      if (o.GetVisible()) o.Render(ctx);
    }
    return;
  }
  std::vector<std::pair<double, TGLBaseSceneObject*>> blended;
  for (TSpacePartitionLeaf* leaf : leaves) {
    IMXTPartitionedObject& object = static_cast<TGLSpacePartitionLeaf*>(leaf)->Object();
    TGLBaseSceneObject& o = object.PartitionedSceneObject();
    if (!o.GetVisible()) continue;
    if (object.SortsWhenBlended() && o.Blended()) {
      const TVec3 d = o.AbsolutePosition() - ctx.CameraPosition;
      blended.emplace_back(Dot(d, d) + 1, &o);
    } else {
      o.Render(ctx);
    }
  }
  std::stable_sort(blended.begin(), blended.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = blended.rbegin(); it != blended.rend(); ++it) it->second->Render(ctx);
}

}  // namespace view::scene
