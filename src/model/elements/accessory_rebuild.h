#pragma once

// After a wall, insulating wall, pier, precast slab, parapet or insulating-wall unit has been
// drawn or had its properties changed, the geometry hanging on it follows: attached line
// elements move onto the host's new faces, piers onto the wall's side, a precast slab's
// outline takes its length and width, and ribbons and lintels along the host refit.

#include "geom/vector2d.h"

namespace mxt {

class TMXTElementDrawObj;
class TMXTLineShape;
class TMXTPointShape;
class TMXTWallAssociateLineEDO;

class TMXTRebuildAccessorialGeoProps {
 public:
  explicit TMXTRebuildAccessorialGeoProps(TMXTElementDrawObj* element) : FElement(element) {}

  // For a wall (0), insulating wall (1), pier (3), precast slab (20), parapet (69) or
  // insulating-wall unit (86): rebuilds what hangs on it. Anything else is left alone.
  static void RebuildForElement(TMXTElementDrawObj* element);
  void Execute();

  // The first corner and the edge directions kept, the first three edges Len, Width and Len
  // long; an outline that is not a quadrilateral is left as it is.
  static void RebuildPrecastSlabOutline(TMXTElementDrawObj& slab);
  // The host's attached piers and lines, then its ribbons and lintels.
  static void RebuildAttachedToLineHost(TMXTElementDrawObj& host);
  // Moves the line parallel to itself onto the host's face on the element's side.
  static void ReOffsetAttachedLine(const TMXTLineShape& host, TMXTLineShape& line,
                                   TMXTWallAssociateLineEDO& element);
  // Puts the pier against the host's face on its side, turned with the host (left) or
  // against it (right).
  static void RePlacePier(const TMXTLineShape& host, TMXTPointShape& pierShape,
                          TMXTElementDrawObj& pier);
  static void RebuildPierOnParent(TMXTElementDrawObj& pier);
  // Ribbon windows and openings parallel to the host that have a scene object are rebuilt.
  static void RefreshRibbonScenes(TMXTElementDrawObj& host);
  // Lintels parallel to the host that have a scene object refit to their openings.
  static void RefreshLintels(TMXTElementDrawObj& host);

 private:
  TMXTElementDrawObj* FElement;
};

}  // namespace mxt
