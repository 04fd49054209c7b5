#pragma once

// Parametric swing (bay) windows: the shape functions of the eight plan forms (179 a
// rectangle, 183 a trapezoid, 184 a triangle, 185 a circular segment, 186 to 189 corner
// forms), the descriptions of their 21 sub-element kinds and the property writer of the
// kinds' rows.
//
// Geometry is built in the window's local frame: origin at the insertion point on the wall
// line, x along the wall, y outwards, mm. Elevations are measured from the window's bottom
// elevation e: the bottom slab's top lies H1 above e, the base (ZG) on it, the window (CG)
// on the base and the top slab (H2) on the window.
//
// Every entry first checks that the parameter text holds each name the type reads, and
// raises naming the first missing one before it creates or writes anything. Where the
// type's formulas are undefined (183 with CTQC = CC or CK = 0, 184 with CTQC = 0 or
// CK = 0, 185 with a zero rise CK or CK + X), every outline and line of the element is
// written empty: its sub-elements then fail their shape check, which reports the element.
// A kind whose list holds fewer sub-elements than its shapes (one removed by the user)
// gets the geometry of the ones it holds.

#include <cstdint>
#include <memory>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "model/param/param_element.h"

namespace mxt {

class TSwingWinParamEDOFunc : public TParamEDOFunc {
 public:
  // Ceilings (5, 6) hang under the top slab, the wall faces 12-14, 15-17 and 18-20 under
  // the side, right and left board; nil when that part was not made.
  TMXTElementDrawObj* GetSubParent(TMXTParamElementDrawObj& element, std::int32_t kind,
                                   int shapeIndex) const override;
  // Slabs take the colour 13642709.
  void AfterCreateSub(TMXTElementDrawObj& sub) const override;
  std::vector<std::unique_ptr<TMXTShape>> BuildSubShapes(std::int32_t kind,
                                                         const zeb::IZEBRecord& kindRecord,
                                                         const TParamPolyInfo& info) const override;
  void SetSubElevations(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                        double parentBottom, const TParamPolyInfo& info) const override;
  void SetSubShapes(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                    const TParamPolyInfo& info) const override;

  // Every name the type's shapes and elevations read.
  std::vector<const char*> ParamNames() const;
  // False where the type's formulas are undefined.
  virtual bool InDomain(const TParamPolyInfo& /*info*/) const { return true; }
  // The outline of a face kind (0, 1, 5, 6, 7, 8) and the lines of a line kind (2, 3, 4,
  // 9-20); no lines: the type gives that kind no geometry.
  virtual geom::THVNPolygon2d Outline(std::int32_t kind, const TParamPolyInfo& info) const = 0;
  virtual std::vector<std::unique_ptr<geom::THVNCustomLine2d>> Lines(
      std::int32_t kind, const TParamPolyInfo& info) const = 0;

 protected:
  virtual std::vector<const char*> PlanParamNames() const = 0;
  virtual int WindowLineCount() const = 0;
  virtual int OpeningPieceCount() const { return 1; }
  virtual int RightBoardCount() const { return 0; }
  virtual int LeftBoardCount() const { return 0; }
};

namespace MXTParamSwingWin {
// The shape functions of types 179, 183-189, their sub-element descriptions and writer.
// Idempotent (the first registration of a type wins).
void Register();
}  // namespace MXTParamSwingWin

}  // namespace mxt
