#pragma once

// The insulating layer (type 68), a layer of insulation laid along one face of a wall: its
// line runs along a side of its host, its thickness is its width, and its height follows the
// host's top and bottom at its two ends (the floor's height without a host). And the balcony
// (type 66), a composite element whose geometry and members are those of the composite base.

#include <cstdint>
#include <memory>

#include "model/core/edo_validation.h"
#include "model/elements/composite_elements.h"
#include "model/elements/element_bases.h"

namespace mxt {

inline constexpr char kMsgInsulatingLayerElev[] = "保温层标高计算非法";

class TMXTInsulatingLayerEDO : public TMXTWallAssociateLineEDO, public IMXTOwnParentCheck {
 public:
  static constexpr std::int32_t kTypeID = 68;
  // The validity code of a layer on a virtual wall (the wall is at fault).
  static constexpr int kErrOnVirtualWall = 32;

  void RegisterCalcProps() override;
  // The band along the line between the elevations at both ends; empty when neither end
  // has height.
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double hostThickness) override;
  void CacheProps(IPropValues* propValues) override;
  // "保温层标高计算非法" when an end's top lies below its bottom or neither end has height.
  bool CheckOwnParent(TMXTCheckEDOErrList* errors) override;
  // The wall-attached checks, then a virtual host wall is at fault with code 32.
  TMXTEDOErrorSet CheckOwnValidity(TMXTElementDrawObj*& other) override;

  double GetWidth() const { return FThickness; }
  // The layer lies on the outer side of the wall face: Thickness, 0, or half on the line.
  double GetAxisOffset() const;
  double GetStartTop() const;
  double GetStartBottom() const;
  double GetEndTop() const;
  double GetEndBottom() const;

 private:
  // The host's elevation at an end of the line, or the floor's bottom or top.
  double ElevAt(bool atEnd, bool top) const;

  double FThickness = 0;
};

// Nothing of its own: the composite base with its validity check unchanged. Its
// "BalconyIsClosed" tells the splitting whether the balcony is open.
class TMXTBalconyEDO : public TMXTCompositeElementEDO {
 public:
  static constexpr std::int32_t kTypeID = 66;
};

namespace MXTInsulatingLayerElements {
// Types 66 and 68.
void RegisterInsulatingLayerClasses();
}  // namespace MXTInsulatingLayerElements

}  // namespace mxt
