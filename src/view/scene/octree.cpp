/*
 * Keeps each leaf in one owning flat list and files raw pointers to it in a tree of nodes, so a
 * leaf's lifetime does not depend on the tree's shape. Adding and changing a leaf both end in
 * File, which walks down from the root, splits crowded nodes and, for a box outside the bounds,
 * widens them and refiles everything through Rebuild. A leaf remembers its node, which lets Unfile
 * take it out without a search and without looking at its box. Queries walk the nodes and test
 * boxes against the frustum.
 */
#include "view/scene/octree.h"

#include <algorithm>
#include <cmath>

namespace view::scene {

// A node has either all eight children or none. Leaves are not owned here, and Parent is null for
// the root alone, which OctreeQuery relies on.
struct TOctreeNode {
  TAABB Box;
  int Depth = 0;
  TOctreeNode* Parent = nullptr;
  std::vector<TSpacePartitionLeaf*> Leaves;
  std::array<std::unique_ptr<TOctreeNode>, 8> Children;
  bool HasChildren() const { return Children[0] != nullptr; }
};

namespace {

// Touching faces count as inside, so a flat box lying on a middle plane fits two children; File
// then takes the first.
bool OctreeBoxInside(const TAABB& inner, const TAABB& outer) {
  return inner.Min.X >= outer.Min.X && inner.Min.Y >= outer.Min.Y && inner.Min.Z >= outer.Min.Z &&
         inner.Max.X <= outer.Max.X && inner.Max.Y <= outer.Max.Y && inner.Max.Z <= outer.Max.Z;
}

// Bit 0 of k picks the upper half in X, bit 1 in Y and bit 2 in Z. For a box 0..8 on each axis, k
// = 5 gives X 4..8, Y 0..4, Z 4..8.
TAABB OctreeChildBox(const TAABB& b, int k) {
  const TVec3 c = (b.Min + b.Max) * 0.5;
  TAABB r;
  r.Min = {k & 1 ? c.X : b.Min.X, k & 2 ? c.Y : b.Min.Y, k & 4 ? c.Z : b.Min.Z};
  r.Max = {k & 1 ? b.Max.X : c.X, k & 2 ? b.Max.Y : c.Y, k & 4 ? b.Max.Z : c.Z};
  return r;
}

// The box wholly inside every plane.
bool OctreeBoxWithin(const TFrustum& f, const TAABB& box) {
  for (const TPlaneEq& p : f.Planes) {
    // The corner lying farthest against the plane's normal; if even that one is on the inner side,
    // the whole box is.
    const TVec3 nearest{p.A >= 0 ? box.Min.X : box.Max.X, p.B >= 0 ? box.Min.Y : box.Max.Y,
                        p.C >= 0 ? box.Min.Z : box.Max.Z};
    if (p.Distance(nearest) < 0) return false;
  }
  return true;
}

int OctreeDepthOf(const TOctreeNode& n) {
  int d = n.Depth;
  if (n.HasChildren())
    for (const auto& c : n.Children) d = std::max(d, OctreeDepthOf(*c));
  return d;
}

void OctreeCollectAll(const TOctreeNode& n, std::vector<TSpacePartitionLeaf*>& out) {
  out.insert(out.end(), n.Leaves.begin(), n.Leaves.end());
  if (n.HasChildren())
    for (const auto& c : n.Children) OctreeCollectAll(*c, out);
}

void OctreeQuery(const TOctreeNode& n, const TFrustum& f, std::vector<TSpacePartitionLeaf*>& out) {
  // The root is not judged by its own box, because it may hold leaves that reach outside it.
  if (n.Parent && !f.IntersectsBox(n.Box)) return;
  // Below the root each leaf lies within its node's box, so a node wholly in view yields its
  // subtree without further tests.
  if (n.Parent && OctreeBoxWithin(f, n.Box)) {
    OctreeCollectAll(n, out);
    return;
  }
  for (TSpacePartitionLeaf* leaf : n.Leaves)
    if (f.IntersectsBox(leaf->Box())) out.push_back(leaf);
  if (n.HasChildren())
    for (const auto& c : n.Children) OctreeQuery(*c, f, out);
}

}  // namespace

void TSpacePartitionLeaf::Changed() {
  FPartition->LeafChanged(this);
}

// A depth limit below 0 becomes 0, where the root never splits, and a threshold below 1 becomes 1.
TOctreeSpacePartition::TOctreeSpacePartition(const TVec3& low, const TVec3& high, int maxTreeDepth,
                                             int leafThreshold, TGrowMethod)
    : FMaxDepth(std::max(maxTreeDepth, 0)), FThreshold(std::max(leafThreshold, 1)) {
  FBounds = {low, high};
  FRoot = std::make_unique<TOctreeNode>();
  FRoot->Box = FBounds;
}

TOctreeSpacePartition::~TOctreeSpacePartition() {
  Clear();
}

// Bounds that have grown stay grown. Leaf pointers handed out by AddLeaf are dead afterwards.
void TOctreeSpacePartition::Clear() {
  FRoot = std::make_unique<TOctreeNode>();
  FRoot->Box = FBounds;
  FLeaves.clear();
}

int TOctreeSpacePartition::Depth() const {
  return OctreeDepthOf(*FRoot);
}

TSpacePartitionLeaf* TOctreeSpacePartition::AddLeaf(std::unique_ptr<TSpacePartitionLeaf> leaf) {
  TSpacePartitionLeaf* raw = leaf.get();
  raw->FPartition = this;
  // The leaf must be in the list before File runs, since a growth measures and refiles the leaves
  // of this list.
  FLeaves.push_back(std::move(leaf));
  raw->UpdateCachedAABBAndBSphere();
  File(raw);
  return raw;
}

void TOctreeSpacePartition::RemoveLeaf(TSpacePartitionLeaf* leaf) {
  auto it =
      std::find_if(FLeaves.begin(), FLeaves.end(), [&](const auto& l) { return l.get() == leaf; });
  // The search compares addresses only, so a pointer that is not held is ignored.
  if (it == FLeaves.end()) return;
  // Taken out of its node first, because the erase frees the leaf.
  Unfile(leaf);
  FLeaves.erase(it);
}

void TOctreeSpacePartition::LeafChanged(TSpacePartitionLeaf* leaf, bool recompute) {
  Unfile(leaf);
  if (recompute) leaf->UpdateCachedAABBAndBSphere();
  File(leaf);
}

// Does nothing for a leaf that was kept out of the nodes. Emptied nodes are not merged; they last
// until Clear or Rebuild.
void TOctreeSpacePartition::Unfile(TSpacePartitionLeaf* leaf) {
  if (!leaf->FNode) return;
  auto& v = leaf->FNode->Leaves;
  v.erase(std::remove(v.begin(), v.end(), leaf), v.end());
  leaf->FNode = nullptr;
}

void TOctreeSpacePartition::File(TSpacePartitionLeaf* leaf) {
  const TAABB box = leaf->Box();
  const bool finite = std::isfinite(box.Min.X) && std::isfinite(box.Min.Y) &&
                      std::isfinite(box.Min.Z) && std::isfinite(box.Max.X) &&
                      std::isfinite(box.Max.Y) && std::isfinite(box.Max.Z);
  if (!finite) {
    // No bounds can hold a box without finite corners: it is kept out of the nodes, so no
    // frustum finds it.
    return;
  }
  // Set during Rebuild; without this branch a box that still does not fit would start another
  // growth from inside the first.
  if (FGrowing && !OctreeBoxInside(box, FBounds)) {
    // What a growth could not fit stays at the root, whose leaves are always tested one by
    // one.
    FRoot->Leaves.push_back(leaf);
    leaf->FNode = FRoot.get();
    return;
  }
  if (!OctreeBoxInside(box, FBounds)) {
    // Grow to fit every leaf, with room to spare so that the next few need no rebuild.
    TAABB all = FBounds;
    for (const auto& l : FLeaves) {
      const TAABB b = l->Box();
      // One infinite or NaN coordinate makes the sum non-finite, so such a leaf cannot spoil the
      // new bounds.
      if (!std::isfinite(b.Min.X + b.Min.Y + b.Min.Z + b.Max.X + b.Max.Y + b.Max.Z)) continue;
      all.Min = {std::min(all.Min.X, b.Min.X), std::min(all.Min.Y, b.Min.Y),
                 std::min(all.Min.Z, b.Min.Z)};
      all.Max = {std::max(all.Max.X, b.Max.X), std::max(all.Max.Y, b.Max.Y),
                 std::max(all.Max.Z, b.Max.Z)};
    }
    // A quarter of the extent is added on each side: bounds 0..100 with a leaf reaching 140 become
    // -35..175.
    const TVec3 margin = (all.Max - all.Min) * 0.25;
    FBounds = {all.Min - margin, all.Max + margin};
    // This files the current leaf too, as it is already in FLeaves.
    Rebuild();
    return;
  }
  TOctreeNode* node = FRoot.get();
  for (;;) {
    if (!node->HasChildren()) break;
    TOctreeNode* next = nullptr;
    for (auto& c : node->Children)
      if (OctreeBoxInside(box, c->Box)) {
        next = c.get();
        break;
      }
    // A box that straddles a middle plane fits no child and stays at this node.
    if (!next) break;
    node = next;
  }
  node->Leaves.push_back(leaf);
  leaf->FNode = node;
  if (!node->HasChildren() &&
      node->Depth<FMaxDepth&& static_cast<int>(node->Leaves.size())> FThreshold) {
    for (int k = 0; k < 8; ++k) {
      node->Children[k] = std::make_unique<TOctreeNode>();
      node->Children[k]->Box = OctreeChildBox(node->Box, k);
      node->Children[k]->Depth = node->Depth + 1;
      node->Children[k]->Parent = node;
    }
    std::vector<TSpacePartitionLeaf*> held;
    // Emptied before refiling, because File may put a leaf straight back into this node. It does
    // not split again, as it now has children; a child that receives too many splits in turn, down
    // to the depth limit.
    held.swap(node->Leaves);
    for (TSpacePartitionLeaf* l : held) {
      l->FNode = nullptr;
      File(l);
    }
  }
}

void TOctreeSpacePartition::Rebuild() {
  FRoot = std::make_unique<TOctreeNode>();
  FRoot->Box = FBounds;
  FGrowing = true;
  for (const auto& l : FLeaves) {
    // The old nodes are already freed, so the pointer is dropped before anything can follow it.
    l->FNode = nullptr;
    File(l.get());
  }
  FGrowing = false;
}

// A node's own leaves come before those of its children, and no leaf appears twice, as each is
// filed in one node at most.
std::vector<TSpacePartitionLeaf*> TOctreeSpacePartition::QueryFrustum(
    const TFrustum& frustum) const {
  std::vector<TSpacePartitionLeaf*> out;
  OctreeQuery(*FRoot, frustum, out);
  return out;
}

}  // namespace view::scene
