#pragma once

// An octree of leaves with axis-aligned boxes, queried by view frustum. A leaf is filed in the
// deepest node that wholly contains its box; a node splits when it holds more leaves than the
// threshold and is above the depth limit. A leaf outside the bounds makes the tree grow to fit
// every leaf (and files all leaves anew).

#include <array>
#include <memory>
#include <vector>

#include "view/scene/scene_math.h"

namespace view::scene {

class TOctreeSpacePartition;

class TSpacePartitionLeaf {
 public:
  explicit TSpacePartitionLeaf(TOctreeSpacePartition& partition) : FPartition(&partition) {}
  virtual ~TSpacePartitionLeaf() = default;
  TSpacePartitionLeaf(const TSpacePartitionLeaf&) = delete;
  TSpacePartitionLeaf& operator=(const TSpacePartitionLeaf&) = delete;

  // Computes the cached box and sphere (the tree calls it when it files the leaf anew).
  virtual void UpdateCachedAABBAndBSphere() {}
  // The tree files the leaf anew after its box changed.
  void Changed();

  TOctreeSpacePartition& Partition() const { return *FPartition; }
  std::array<float, 3> Min{0, 0, 0}, Max{0, 0, 0};
  std::array<float, 3> SphereCenter{0, 0, 0};
  float SphereRadius = 0;
  TAABB Box() const { return {{Min[0], Min[1], Min[2]}, {Max[0], Max[1], Max[2]}}; }

 private:
  friend class TOctreeSpacePartition;
  TOctreeSpacePartition* FPartition;
  struct TOctreeNode* FNode = nullptr;
};

enum class TGrowMethod { IncreaseToFitAll };

class TOctreeSpacePartition {
 public:
  TOctreeSpacePartition(const TVec3& low, const TVec3& high, int maxTreeDepth, int leafThreshold,
                        TGrowMethod grow = TGrowMethod::IncreaseToFitAll);
  ~TOctreeSpacePartition();
  TOctreeSpacePartition(const TOctreeSpacePartition&) = delete;
  TOctreeSpacePartition& operator=(const TOctreeSpacePartition&) = delete;

  // Takes the leaf, computes its box and files it.
  TSpacePartitionLeaf* AddLeaf(std::unique_ptr<TSpacePartitionLeaf> leaf);
  // Frees the leaf.
  void RemoveLeaf(TSpacePartitionLeaf* leaf);
  // Computes the leaf's box again (unless told its cached box is already new) and files it
  // where it now belongs.
  void LeafChanged(TSpacePartitionLeaf* leaf, bool recompute = true);
  void Clear();

  int LeafCount() const { return static_cast<int>(FLeaves.size()); }
  const TAABB& Bounds() const { return FBounds; }
  int MaxTreeDepth() const { return FMaxDepth; }
  int LeafThreshold() const { return FThreshold; }
  // The depth of the deepest node (0 for the root alone).
  int Depth() const;

  // The leaves whose boxes may meet the frustum, in tree order.
  std::vector<TSpacePartitionLeaf*> QueryFrustum(const TFrustum& frustum) const;

 private:
  void File(TSpacePartitionLeaf* leaf);
  void Unfile(TSpacePartitionLeaf* leaf);
  void Rebuild();

  TAABB FBounds;
  int FMaxDepth;
  int FThreshold;
  bool FGrowing = false;
  std::unique_ptr<struct TOctreeNode> FRoot;
  std::vector<std::unique_ptr<TSpacePartitionLeaf>> FLeaves;
};

}  // namespace view::scene
