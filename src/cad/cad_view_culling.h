#pragma once

// View culling of a CAD drawing. A floor's drawing easily holds a hundred thousand lines and
// texts, most only a few pixels long when the whole floor is in view; a scene object each
// would make the view crawl. After every view change the drawing decides, for each object in
// the visible region, whether it is large enough on screen to be drawn by its own scene
// object. The others are hidden and drawn in bulk by three aggregates: culled lines as plain
// segments, culled texts as one stroke each, the smallest objects as points; objects smaller
// still are not drawn at all. The thresholds adapt to how dense the view is.
//
// An aggregate's members are valid from one culling to the next: every culling empties them
// first, a clear of the drawing empties them, and an object freed while culled leaves them.
// GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/core/element_draw_obj.h"

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class TMXTCADEdoContainer;
class TMXTCADElementDrawObj;
class TMXTCADHideEdosContainer;

// Kinds of aggregate.
namespace cadhk {
inline constexpr std::uint8_t Lines = 0;
inline constexpr std::uint8_t TextStrokes = 1;
inline constexpr std::uint8_t Points = 2;
}  // namespace cadhk

// Screen sizes (pixels) below which a culled object goes to the points aggregate, and below
// which a culled line (text) is not drawn at all.
inline constexpr double kCADCullPointSize = 3.0;
inline constexpr double kCADCullLineMinSize = 1.6;
inline constexpr double kCADCullTextMinSize = 0.8;

// The culling thresholds of a drawing (pixels): an object smaller on screen than its kind's
// threshold is culled. They keep a distance of 4 between them.
struct TMXTCADCullThresholds {
  double Text = 12;
  double Line = 8;
  double Arc = 4;
};

// Adapts the thresholds to a view of count objects. mode 1 resets them, 2 lowers them (the
// view was magnified), 3 raises them (reduced); other modes keep them. The step of 0.4 grows
// with the count (one step per 10000 objects below 20000, one per 20000 from there), and the
// result is clamped to (10, 6, 2) below and (20, 16, 12) above.
TMXTCADCullThresholds AdjustCADCullThresholds(const TMXTCADCullThresholds& thresholds,
                                              std::int64_t count, std::uint8_t mode);

// One aggregate: the culled objects one kind of drawing shows. It is an element draw object of
// its own so that the scene handles it like the drawing's other objects; it has no rows.
class TMXTCADHideEdosElementDrawObj : public TMXTElementDrawObj {
 public:
  TMXTCADHideEdosElementDrawObj(std::uint8_t kind, TMXTCADHideEdosContainer* owner);
  ~TMXTCADHideEdosElementDrawObj() override;

  // Has the scene object rebuild.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  void SetFloor(std::int32_t /*floorID*/) override {}
  // The drawing's current floor, -1 without a drawing.
  std::int32_t GetFloorID() const override;
  std::int32_t GetEDOID() const override;
  std::string GetTypeCode() const override { return "HideCadEdo"; }
  std::unique_ptr<IMXTSceneObject> CreateSceneObject() override;
  std::int32_t ReadElementTypeID() const override;
  std::int32_t GetElementTypeID() const override { return ReadElementTypeID(); }

  std::uint8_t GetKind() const { return FKind; }
  TMXTCADHideEdosContainer* GetOwnerContainer() const { return FOwnerContainer; }
  // Tells the member's scene object which aggregate object draws it, so that a selection
  // change of the member redraws this aggregate.
  void AddMember(TMXTCADElementDrawObj* edo);
  bool RemoveMember(TMXTCADElementDrawObj* edo);
  bool HasMember(TMXTCADElementDrawObj* edo) const { return FIndex.count(edo) != 0; }
  void ClearMembers();
  int GetMemberCount() const { return static_cast<int>(FMembers.size()); }
  TMXTCADElementDrawObj* GetMember(int index) const { return FMembers.at(index); }
  // The drawing's floor elevation (millimetres), 0 without a drawing.
  double GetFloorElevation() const;

 private:
  void UnlinkMember(TMXTCADElementDrawObj& edo);

  TMXTCADHideEdosContainer* FOwnerContainer;
  std::uint8_t FKind;
  // Membership and removal are lookups; removal moves the last member into the gap.
  std::vector<TMXTCADElementDrawObj*> FMembers;
  std::unordered_map<TMXTCADElementDrawObj*, std::size_t> FIndex;
};

// The three aggregates of a drawing, kinds 0, 1 and 2 in that order.
class TMXTCADHideEdosContainer {
 public:
  explicit TMXTCADHideEdosContainer(TMXTCADEdoContainer* container);
  ~TMXTCADHideEdosContainer();
  TMXTCADHideEdosContainer(const TMXTCADHideEdosContainer&) = delete;
  TMXTCADHideEdosContainer& operator=(const TMXTCADHideEdosContainer&) = delete;

  TMXTCADEdoContainer* GetContainer() const { return FContainer; }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  TMXTCADHideEdosElementDrawObj* GetItem(int index) const { return FItems.at(index).get(); }
  // Files a culled object by its size on screen; answers the aggregate's kind, or -1 when
  // the object is too small to be drawn at all.
  int Add(TMXTCADElementDrawObj* edo, double screenSize);
  // Takes the object out of the first aggregate that holds it; false when none does.
  bool Remove(TMXTCADElementDrawObj* edo);
  void ClearAll();
  // Has every aggregate rebuild (nothing while disabled).
  void Refresh();
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }
  // Shows or hides the aggregates' scene objects, adding new ones to the view's scene.
  void ShowAll(view::scene::IMXTEdoEditorService* view, bool show);
  void SetSceneVisible(bool show);
  // Frozen aggregates ignore structure changes (neither rebuild nor move); thawing has them
  // move to the floor's elevation and rebuild.
  void FreezeAggregates();
  void ThawAggregates();
  double GetFloorElevation() const;

 private:
  TMXTCADEdoContainer* FContainer;
  std::vector<std::unique_ptr<TMXTCADHideEdosElementDrawObj>> FItems;
  bool FEnabled = true;
};

}  // namespace mxt
