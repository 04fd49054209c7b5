#pragma once

// The scene container that keeps its children in an octree and draws only those whose leaf
// boxes meet the view frustum, blended ones far to near after the others. A child takes part
// when its container has filed a leaf for it; the container frees the leaf when the child
// leaves it.
//
// A leaf's box is its object's local box; an element on a standard floor that stands for n
// equal floors covers all of them (the top raised by (n - 1) x floor height); an object
// without an element record stands from z 0 to 9000.

#include <array>
#include <memory>

#include "view/scene/custom_scene_obj.h"
#include "view/scene/octree.h"

namespace view::scene {

class TGLSpacePartitionLeaf : public TSpacePartitionLeaf {
 public:
  // Files a leaf for the object in the container's octree and sets the object's leaf.
  static TGLSpacePartitionLeaf* Create(TOctreeSpacePartition& octree,
                                       IMXTPartitionedObject& object);

  IMXTPartitionedObject& Object() const { return *FObject; }
  // From the object's own local box (the tree's own bound update: no re-filing).
  void UpdateCachedAABBAndBSphere() override { UpdateBounds(); }
  void UpdateBounds();
  // From the given box, then filed anew.
  void UpdateBoundsFrom(const std::array<double, 3>& low, const std::array<double, 3>& high);
  // The object's local box differs from the cached one by more than 0.001.
  bool BoundsChanged() const;

 private:
  TGLSpacePartitionLeaf(TOctreeSpacePartition& octree, IMXTPartitionedObject& object)
      : TSpacePartitionLeaf(octree), FObject(&object) {}
  void ComputeFrom(const std::array<double, 3>& low, const std::array<double, 3>& high);
  IMXTPartitionedObject* FObject;
};

class TMXTSpacePartitionSceneObjContainer : public TGLDummyCube {
 public:
  TMXTSpacePartitionSceneObjContainer();
  ~TMXTSpacePartitionSceneObjContainer() override;

  TOctreeSpacePartition* Octree() const { return FOctree.get(); }
  void NotifyChange(TGLBaseSceneObject* sender) override;
  void DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;

 protected:
  void ChildRemoved(TGLBaseSceneObject* child) override;

 private:
  std::unique_ptr<TOctreeSpacePartition> FOctree;
};

}  // namespace view::scene
