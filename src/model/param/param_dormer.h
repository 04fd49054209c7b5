#pragma once

// The parametric dormer (type 11): it stands on a sloping roof slab, its host, which it
// reaches through its slab-hole sub-element. The slab's slope and the slab top under the
// dormer are the angle and the bottom elevation its shape functions build from; a dormer may
// stand only on a sloping plane slab.

#include <cstdint>
#include <memory>

#include "geom/vector2d.h"
#include "model/core/edo_validation.h"
#include "model/param/param_element.h"

namespace mxt {

inline constexpr char kMsgDormerOnFlatSlab[] = "老虎窗图元非法，不能布置在平板上";
inline constexpr char kMsgDormerOnCurvedSlab[] = "老虎窗图元非法，不能布置在拱板上";
inline constexpr char kMsgDormerHostNotFound[] = "%s图元找不到父图元";
inline constexpr int kDormerHostType = 19;

class TMXTParamDormerEdo : public TMXTParamElementDrawObj, public IMXTOwnRelatedTypes {
 public:
  // Its host is a slab: {19}, whatever the reference dictionary lists for type 11.
  TMXTElementTypeSet GetOwnRelatedTypes() const override { return {kDormerHostType}; }
  // A dormer needs a host: reference kind 1.
  void Create(TMXTElementDrawObj* parent, std::unique_ptr<TMXTShape> shape,
              std::shared_ptr<IPropValues> propValues) override;
  // A new shape, or a change of kind 0 or 4, re-shapes the sub-elements and puts them on
  // the host again.
  void Changed(TMXTUpdateAbleObject* sender, const void* info) override;
  // The host: the parent of the slab-hole sub-element (the base's without one).
  TMXTElementDrawObj* GetParentEDO() const override;
  void SetParentEDO(TMXTElementDrawObj* parent) override;
  // Ceilings and wall faces of the dormer's parts stay hidden too.
  void SetSceneVisible(bool value) override;
  // "SlabAngle" and "BottomElev"; a new bottom re-elevates the sub-elements.
  void CacheProps(IPropValues* propValues) override;
  // "BottomElev" answers GetBottomElev: the bottom the parts stand on, not the lowest
  // part's (the front faces reach below the walls), or every rebuild would sink them.
  double BottomElevProp() override { return GetBottomElev(); }

  // The sub-elements' checks, then the host: a flat or curved slab top is refused.
  bool ValidateAndApply(bool checkFlag, bool overlapFlag, TMXTCheckEDOErrList* errors,
                        const TMXTEDOCheckContext& context);
  // Links a sloping slab found under the insertion point when the dormer has no host;
  // false, with the message listed, when none is found.
  bool AfterDraw(TMXTCheckEDOErrList* errors);
  // The first sloping slab of the dormer's floor or a floor shown with it whose box holds
  // the insertion point; nil when none.
  TMXTElementDrawObj* FindHostSlab() const;

  // The slab's slope (radians); pi/4 while none is set.
  double GetSlabAngle() const;
  void SetSlabAngle(double angle) { FSlabAngle = angle; }
  // The cached bottom, else the floor's structural elevation (mm).
  double GetBottomElev() const;
  void SetCachedBottomElev(double value) { FCachedBottomElev = value; }

 private:
  TMXTElementDrawObj* SlabHole() const;

  double FSlabAngle = 0;
  double FCachedBottomElev = 0;
};

namespace MXTParamDormer {
// Turns the dormer to the slab's slope, takes the slope as "SlabAngle" and the slab top at
// the dormer's reference point as "BottomElev", and builds the sub-elements again.
void BuildDormerOnSlab(TMXTParamDormerEdo& dormer, TMXTElementDrawObj& slab, bool placedByLine,
                       const geom::THVNVector2d& insertPoint);
}  // namespace MXTParamDormer

}  // namespace mxt
