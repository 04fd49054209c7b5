#pragma once

// The parametric stair (element type 29 with parametric sub-element rows). Its parts are
// ordinary elements: flights (30), landing slabs (19) and stair beams (15), one kind each
// ("ParamSubID"): flights 0..2, landings 3 and 4, beams 5..7. Which parts a stair has and
// where they lie follows from its parametric type (255, 257..262; there is no 256) and its
// named parameters:
//
//   LTKD overall width, TJKD gap between side-by-side flights, TBKD / TBnKD tread depth,
//   Nn tread count, TBGD / TBnGD step height, TBHD / TBnHD flight thickness, PTCD / PTnCD
//   landing length, PTBHD / PTBnHD landing thickness, BGZCD landing overhang, TLnKD / TLnGD
//   beam width and height, LGZCD (LGZCD1, LGZCD2 for type 259) beam overhang, TnKD flight
//   width (types 259, 262). Type 255 has one tread count, depth and step height for its two
//   flights of kind 0.
//
// Some values are read as whole numbers (a text such as "1200.5" reads 0 there) and some as
// decimals, each where the layout uses it, so that one parameter may be read both ways.
//
// Every parameter a layout or a writer reads is read before anything is written: a stair
// whose parameter text lacks one raises with the parameter's name and changes nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/vector2d.h"
#include "model/param/param_element.h"

namespace mxt {

class TMXTParamStairEDO : public TMXTParamElementDrawObj {
 public:
  // Loads as the frame does, then evaluates "BottomElev"; a changed value is kept and, in a
  // stored element of a model open for change, re-elevates the parts.
  void LoadProps(IPropValues* propValues) override;
  // "BottomElev" answers GetBottomElev.
  void RegisterCalcProps() override;
  // With a floor row the evaluated bottom elevation, else the insertion point's z (mm).
  double GetBottomElev() const;
  double GetBottomElevField() const { return FBottomElev; }

 private:
  bool IsModelOpenForChange() const;

  double FBottomElev = 0;
};

namespace MXTParamStair {

inline constexpr std::int32_t kStairTypes[] = {255, 257, 258, 259, 260, 261, 262};

// The plan geometry of one part, in the stair's local frame.
struct TStairPart {
  std::int32_t Kind = 0;
  std::vector<geom::THVNVector2d> Points;  // four vertices, or a beam's two line ends
};

// The kinds of a stair type in creation order; empty for another type.
std::vector<std::int32_t> KindsOf(std::int32_t stairType);
bool HasKind(std::int32_t stairType, std::int32_t kind);
// Every part of the type's layout, kind by kind in creation order (type 255: two flights of
// kind 0). Raises, naming the parameter, when one is missing.
std::vector<TStairPart> BuildLayout(std::int32_t stairType, const TParamPolyInfo& info);
// The parts' elevations (mm) in the same order as BuildLayout: a flight's bottom, a
// landing's top, a beam's top. B is the stair's bottom.
std::vector<double> BuildElevations(std::int32_t stairType, const TParamPolyInfo& info,
                                    double bottom);
// The text an elevation (mm) is written as: metres, general format.
std::string ElevationText(double millimetres);

// Registers the stair's parametric class for type 29; RegisterParamElementClasses calls it
// ahead of the frame's own class.
void RegisterParamStairClass();
// The shape functions and the sub-element descriptions of the seven stair types.
void RegisterStairShapeFuncs();
void RegisterStairElementInfos();

}  // namespace MXTParamStair

// The shape function of a stair type: makes empty shapes, writes the parts' plan geometry
// and elevations from the type's layout.
template <std::int32_t Type>
class TStairParamEDOFunc : public TParamEDOFunc {
 public:
  std::vector<std::unique_ptr<TMXTShape>> BuildSubShapes(std::int32_t kind,
                                                         const zeb::IZEBRecord& kindRecord,
                                                         const TParamPolyInfo& info) const override;
  void SetSubElevations(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                        double parentBottom, const TParamPolyInfo& info) const override;
  void SetSubShapes(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                    const TParamPolyInfo& info) const override;
};

using T255ParamEDOFunc = TStairParamEDOFunc<255>;
using T257ParamEDOFunc = TStairParamEDOFunc<257>;
using T258ParamEDOFunc = TStairParamEDOFunc<258>;
using T259ParamEDOFunc = TStairParamEDOFunc<259>;
using T260ParamEDOFunc = TStairParamEDOFunc<260>;
using T261ParamEDOFunc = TStairParamEDOFunc<261>;
using T262ParamEDOFunc = TStairParamEDOFunc<262>;

// The stair family's kind tables: element type 30, 30, 30, 19, 19, 15, 15, 15 for kinds
// 0..7 and the stair name patterns.
class TStairElementFunc : public TParamElementFunc {
 public:
  std::int32_t GetSubElementType(std::int32_t kind) const override;
  std::string GetSubNamePattern(std::int32_t kind) const override;
};

// The property writer of a stair type: a flight's step height, thickness and height, a
// landing's thickness, a beam's section, each into the part's geometry row. A kind the type
// does not list writes nothing.
template <std::int32_t Type>
class TStairTypeFunc : public TStairElementFunc {
 public:
  void WriteSubProps(std::int32_t kind, const TParamSubRows& rows,
                     const TParamPolyInfo& info) const override;
};

using T255StairFunc = TStairTypeFunc<255>;
using T257StairFunc = TStairTypeFunc<257>;
using T258StairFunc = TStairTypeFunc<258>;
using T259StairFunc = TStairTypeFunc<259>;
using T260StairFunc = TStairTypeFunc<260>;
using T261StairFunc = TStairTypeFunc<261>;
using T262StairFunc = TStairTypeFunc<262>;

}  // namespace mxt
