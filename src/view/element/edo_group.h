#pragma once

// Grouped floor rendering: element objects that look alike (same type, floor, colour,
// texture, stipple and mode) are captured once each and drawn together from one display
// list per group, repeated over the standard floors their floor stands for.

#include <memory>
#include <vector>

#include "view/element/edo_group_key.h"
#include "view/scene/scene_object.h"

namespace view {

class TMXTElementDrawObj3D;

// The frame looks straight down (the view's flags say so).
bool IsTopViewFrame(const scene::TGLRenderContext& ctx);

// How often an element's floor repeats and how far apart (mm): its floor record's
// StdFloorCount (at least 1) and Height x 1000.
void StandardFloorsOf(const TMXTElementDrawObj3D& object, int& count, double& step);

class TMXTEDOGroup {
 public:
  explicit TMXTEDOGroup(const TMXTEDOProperty& key) : FKey(key) {}
  ~TMXTEDOGroup();
  TMXTEDOGroup(const TMXTEDOGroup&) = delete;
  TMXTEDOGroup& operator=(const TMXTEDOGroup&) = delete;

  const TMXTEDOProperty& Key() const { return FKey; }
  const std::vector<TMXTElementDrawObj3D*>& Members() const { return FMembers; }
  int MemberCount() const { return static_cast<int>(FMembers.size()); }
  bool Dirty() const { return FDirty; }
  void SetDirty() { FDirty = true; }
  void MarkClean() { FDirty = false; }
  unsigned ListId() const { return FListId; }
  const scene::TAABB& Box() const { return FBox; }

  void Append(TMXTElementDrawObj3D& member);
  // The member at index leaves (dropped at the next render).
  void MarkRemoved(int index);
  // Drops the members that left, from the end; the others learn their new index.
  void DropRemoved();
  // Box of the members, each told its group and index.
  void Refresh();
  // The first member is drawn blended.
  bool IsBlendedGroup() const;

  void BuildGroupList(scene::TGLRenderContext& ctx);
  void CallGroupList(scene::TGLRenderContext& ctx);
  void DrawGroupGeometry(scene::TGLRenderContext& ctx);

 private:
  TMXTEDOProperty FKey;
  std::vector<TMXTElementDrawObj3D*> FMembers;
  std::vector<bool> FRemoved;
  bool FDirty = true;
  unsigned FListId = 0;
  unsigned FListGeneration = 0;
  scene::TGLScene* FListScene = nullptr;
  scene::TAABB FBox;
};

}  // namespace view
