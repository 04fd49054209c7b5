#pragma once

// The shape functions of the parametric dormers and their sub-element descriptions and
// property writers: gable dormers (172, 173 and 176, 177), arched dormers (174, 178) and
// the triangular dormer (175).
//
// Local frame: origin at the front-left corner of the top slab, x across the dormer from
// left to right, y from the slab's front edge up the host roof, mm. The host roof passes
// through the dormer's bottom elevation along the centre line of the front wall and rises
// in +y with the host's slope α (the dormer's slab angle, a quarter pi while none is set).
//
// Every entry first checks that the parameter text holds each name the type reads, and
// raises naming the first missing one before it creates or writes anything. Where the
// type's formulas are undefined (B = 0, a slope at or near 0 or a right angle, an arch
// radius R below B1 + B/2, a triangular dormer with H1 = 0 or a zero run L), every outline
// and line of the dormer is written empty and no elevation is written: its sub-elements
// then fail their shape check, which reports the dormer. A kind whose list holds fewer
// sub-elements than its shapes (one removed by the user) gets the geometry of those it
// holds.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/param/param_element.h"

namespace mxt {

// The parameters of a dormer and the positions derived from them (mm, radians).
struct TDormerFrame {
  double B = 0, B1 = 0, B2 = 0, B3 = 0, B4 = 0, A = 0, H1 = 0, H2 = 0, H3 = 0, R = 0, b2 = 0;
  double Alpha = 0, C = 0;           // slope of the host and its cotangent
  double S = 0, Beta = 0, T = 0;     // gable slope, its angle, vertical slab thickness
  double XL0 = 0, XLc = 0, XLi = 0;  // left side wall: outer face, centre line, inner face
  double XM = 0;                     // ridge and centre line
  double XRi = 0, XRc = 0, XR0 = 0;  // right side wall: inner face, centre line, outer face
  double W = 0;                      // width of the top slab
  double YO = 0, YC = 0, YI = 0;     // front wall: outer face, centre line, inner face
};

class TDormerEdoFunc : public TParamEDOFunc {
 public:
  enum class TShapeClass { Face, Line, ParamWall, Point };

  // Wall faces and the window hang under the front wall, ceilings under the top slab, side
  // faces under the side walls; the slab hole is made without a parent.
  TMXTElementDrawObj* GetSubParent(TMXTParamElementDrawObj& element, std::int32_t kind,
                                   int shapeIndex) const override;
  // Walls yellow, slabs aqua, slab holes hidden.
  void AfterCreateSub(TMXTElementDrawObj& sub) const override;
  std::vector<std::unique_ptr<TMXTShape>> BuildSubShapes(std::int32_t kind,
                                                         const zeb::IZEBRecord& kindRecord,
                                                         const TParamPolyInfo& info) const override;
  void SetSubElevations(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                        double parentBottom, const TParamPolyInfo& info) const override;
  void SetSubShapes(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                    const TParamPolyInfo& info) const override;

  // The shapes BuildSubShapes makes for a kind, in order.
  virtual std::vector<TShapeClass> ShapesOf(std::int32_t kind) const = 0;
  virtual std::vector<const char*> ParamNames() const = 0;
  // The frame at slope alpha (radians).
  TDormerFrame FrameOf(const TParamPolyInfo& info, double alpha) const;
  virtual bool InDomain(const TDormerFrame& frame) const;
  // The dormer's slope: its slab angle, a quarter pi for an element that is no dormer.
  static double SlopeOf(const std::vector<TMXTElementDrawObj*>& subs);

 protected:
  virtual void Shapes(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                      const TDormerFrame& f) const = 0;
  virtual void Elevations(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs, double x,
                          const TDormerFrame& f) const = 0;
};

namespace MXTParamDormerFuncs {
// The shape functions of types 172-178, their sub-element descriptions and writers.
// Idempotent (the first registration of a type wins).
void Register();
// The plan radius of an arched outline edge of bulge h over half-width w: the circle whose
// chord sqrt(h² + w²) has a sagitta of a fifteenth of it.
double PlanArcRadius(double h, double w);
// The section text of a dormer window: the pentagon (-B/2, 0), (B/2, 0), (B/2, H2),
// (0, H1 + H2), (-B/2, H2) or the triangle (-B/2, 0), (B/2, 0), (0, H1), halves rounded to
// even, with the fixed tail.
std::string PentagonSectionText(std::int32_t b, std::int32_t h1, std::int32_t h2);
std::string TriangleSectionText(std::int32_t b, std::int32_t h1);
}  // namespace MXTParamDormerFuncs

}  // namespace mxt
