/*
 * Turns a dormer's parameters into the plan outlines, axes, elevations and row values of its
 * sub-elements, for the types 172 to 178. The geometry classes first make blank shapes in
 * BuildSubShapes; SetSubShapes and SetSubElevations then fill them, each working out a
 * TDormerFrame from the parameters and the host's slope and handing it to the type's own Shapes or
 * Elevations. The writer classes fill thicknesses and window sections into the rows. Register ties
 * one geometry object and one writer to each type. Parts are addressed by kind and index, so the
 * order in ShapesOf must agree with the code that fills them.
 */
#include "model/param/param_dormer_funcs.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "base/format.h"
#include "engine/record.h"
#include "model/core/common_utils.h"
#include "model/core/element_draw_obj.h"
#include "model/core/prop_values_intf.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/param_wall_shape.h"
#include "model/geometry/point_shape.h"
#include "model/param/element_section_builder.h"
#include "model/param/param_dormer.h"
#include "model/param/param_sub_writers.h"

namespace mxt {

namespace {

using geom::THVNVector2d;
using namespace MXTParamSubWriters;
using TSubs = std::vector<TMXTElementDrawObj*>;
using TShapeClass = TDormerEdoFunc::TShapeClass;

constexpr double kRoofingTol = 0.0010123456789;
constexpr std::int32_t kDormerType = 11;
// Element type IDs, not the part kinds listed below, although the numbers overlap.
constexpr int kRoofingWall = 0, kRoofingSlab = 19, kRoofingSlabHole = 24;

// The kinds are the sub-element IDs by which Nth finds parts and which Register lists. A kind that
// hangs under another part has a higher number than that part's kind, so ascending order brings
// parents first.
enum : std::int32_t {
  kTopSlab = 0,
  kFrontWall = 1,
  kSideWalls = 2,
  kFrontInner = 3,
  kFrontOuter = 4,
  kInnerCeiling = 5,
  kWindow = 6,
  kHole = 7,
  kEaveCeilings = 8,
  kSideInner = 9,
  kSideOuter = 10
};

// An index beyond the list gives null, and the helpers below pass over null, so a dormer with
// fewer parts than expected is filled as far as it goes.
TMXTElementDrawObj* At(const TSubs& subs, std::size_t i) {
  return i < subs.size() ? subs[i] : nullptr;
}

TMXTElementDrawObj* Nth(const TMXTParamElementDrawObj& element, std::int32_t kind, std::size_t i) {
  const auto list = element.GetSubEDOsByParamSubID(kind);
  return i < list.size() ? list[i] : nullptr;
}

void Axis(TMXTElementDrawObj* sub, THVNVector2d a, THVNVector2d b) {
  if (sub) SetAxis(*sub, a, b);
}

void Face(TMXTElementDrawObj* sub, const TPoints& points) {
  if (sub) SetFaceOutline(*sub, Polygon(points));
}

void Face(TMXTElementDrawObj* sub, const geom::THVNPolygon2d& polygon) {
  if (sub) SetFaceOutline(*sub, polygon);
}

// The three consecutive outline points from index first carry the elevations that Elev3 sets, in
// the same order. The left gable pane (0,0), (XM,0), (XM,yr), (0,y0) uses points 1 to 3, so its
// Elev3 call gives ridge, ridge, eave. Changing the order of an outline means changing its Elev3
// call too.
void Face3(TMXTElementDrawObj* sub, const TPoints& points, int first = 1) {
  if (sub) SetThreePointFace(*sub, Polygon(points), first, first + 1, first + 2);
}

void Elev3(TMXTElementDrawObj* sub, double e1, double e2, double e3) {
  if (sub) SetThreePointElevs(*sub, e1, e2, e3);
}

void Top(TMXTElementDrawObj* sub, double mm) {
  if (sub) WriteTopElev(*sub, mm);
}

void LineElev(TMXTElementDrawObj* sub, double startBottom, double endBottom, double startTop,
              double endTop) {
  if (sub) WriteLineElevs(*sub, startBottom, endBottom, startTop, endTop);
}

void Window(TMXTElementDrawObj* sub, THVNVector2d at) {
  auto* point = sub ? dynamic_cast<TMXTPointShape*>(sub->GetShape()) : nullptr;
  // A position that is not finite leaves the window where it was.
  if (point && std::isfinite(at.X) && std::isfinite(at.Y)) point->SetInsertPoint3d({at.X, at.Y, 0});
}

// The window's height above its floor: from the bottom given (mm).
void WindowElev(TMXTElementDrawObj* sub, double bottom, double sill) {
  // With a bottom of 6500, a floor at 6000 and a sill of 900 the window gets 1400.
  if (sub) WriteAboveFloorHeight(*sub, bottom - FloorElevation(*sub) + sill);
}

// The height of the vault circle above its centre at distance d from the centre line.
double Q(const TDormerFrame& f, double d) {
  // With R = 1000 and d = 600 this is 800. Beyond the radius the difference is held at 0, so the
  // root gives 0 and not NaN.
  return std::sqrt(std::max(0.0, f.R * f.R - d * d));
}

std::vector<TShapeClass> Repeat(TShapeClass shape, int count) {
  return std::vector<TShapeClass>(static_cast<std::size_t>(count), shape);
}

// Empty outlines and axes for a dormer outside its type's domain.
void ClearGeometry(const TSubs& subs) {
  // Window points have neither outline nor axis and keep their place.
  for (TMXTElementDrawObj* sub : subs) {
    if (dynamic_cast<TMXTFaceShape*>(sub->GetShape()))
      SetFaceOutline(*sub, {});
    else if (dynamic_cast<TMXTLineShape*>(sub->GetShape()))
      SetAxis(*sub, std::make_unique<geom::THVNLine2d>());
  }
}

// ---- gable dormers ----

// Types 172 and 173: two roof panes over a gable front wall and two side walls.
class TA1DormerEdoFunc : public TDormerEdoFunc {
 public:
  // Index 0 is the left half or side and index 1 the right one. The front wall comes in two halves
  // so that each has one straight sloping top; the four eave ceilings are ordered as
  // EaveCeilingShapes fills them.
  std::vector<TShapeClass> ShapesOf(std::int32_t kind) const override {
    switch (kind) {
      case kTopSlab:
      case kInnerCeiling:
        return Repeat(TShapeClass::Face, 2);
      case kFrontWall:
      case kSideWalls:
      case kFrontInner:
      case kFrontOuter:
      case kSideInner:
      case kSideOuter:
        return Repeat(TShapeClass::Line, 2);
      case kWindow:
        return {TShapeClass::Point};
      case kHole:
        return {TShapeClass::Face};
      case kEaveCeilings:
        return Repeat(TShapeClass::Face, 4);
      default:
        return {};
    }
  }
  std::vector<const char*> ParamNames() const override {
    return {"B", "B1", "B2", "B3", "B4", "A", "H1", "H2", "H3"};
  }

 protected:
  // The eave height of the side walls above the dormer's bottom.
  virtual double SideHeight(const TDormerFrame& f) const { return f.H2 + f.H3 - (f.B1 / 2) * f.S; }

  void Shapes(std::int32_t kind, const TSubs& subs, const TDormerFrame& f) const override {
    // The pane falls by S for each millimetre outward, and a side wall's axis lies B1 / 2 outside
    // the opening. With B = 1200 and H1 = 600, S is 1; B1 = 200, H2 = 1000 and H3 = 300 then give
    // 1300 - 100 = 1200.
    const double c = f.C, hs = SideHeight(f);
    switch (kind) {
      // The two halves meet under the ridge at XM; the wall and its two faces differ only in their
      // y.
      case kFrontWall:
      case kFrontInner:
      case kFrontOuter: {
        const double y = kind == kFrontWall ? f.YC : kind == kFrontInner ? f.YI : f.YO;
        Axis(At(subs, 0), {f.XLc, y}, {f.XM, y});
        Axis(At(subs, 1), {f.XM, y}, {f.XRc, y});
        break;
      }
      case kSideWalls:
      case kSideInner:
      case kSideOuter: {
        // A side wall runs back until the roof has risen by the wall's own height, a plan length
        // of C times hs. For hs = 1200 that is 1200 at a slope of 45 degrees and about 2078 at 30
        // degrees.
        const double xl = kind == kSideWalls ? f.XLc : kind == kSideInner ? f.XLi : f.XL0;
        const double xr = kind == kSideWalls ? f.XRc : kind == kSideInner ? f.XRi : f.XR0;
        Axis(At(subs, 0), {xl, f.YC}, {xl, f.YC + c * hs});
        Axis(At(subs, 1), {xr, f.YC}, {xr, f.YC + c * hs});
        break;
      }
      case kTopSlab:
        TopSlabShapes(subs, f);
        break;
      case kInnerCeiling:
        InnerCeilingShapes(subs, f);
        break;
      case kEaveCeilings:
        EaveCeilingShapes(subs, f);
        break;
      case kWindow:
        Window(At(subs, 0), {f.XM, f.YC});
        break;
      case kHole: {
        // The hole's lengths are measured along the slope, not in plan: d0 and d1 are what the
        // division by cos(Alpha) adds. With cos(Alpha) = 0.8, C is 4/3; H2 + H3 = 900 gives c0 =
        // 1200 and d0 = 300, so the sides run from YI - 150 to YI + 1350, 1500 in all. With H1 =
        // 300, c1 = 1600 and d1 = 400 put the point at YI + 1850, 2000 behind the front side.
        const double c0 = c * (f.H2 + f.H3), d0 = c0 / std::cos(f.Alpha) - c0;
        const double c1 = c * (f.H1 + f.H2 + f.H3), d1 = c1 / std::cos(f.Alpha) - c1;
        Face(At(subs, 0), TPoints{{f.XLi, f.YI - d0 / 2},
                                  {f.XRi, f.YI - d0 / 2},
                                  {f.XRi, f.YI + c0 + d0 / 2},
                                  {f.XM, f.YI + c1 + d1 - d0 / 2},
                                  {f.XLi, f.YI + c0 + d0 / 2}});
        break;
      }
      default:
        break;
    }
  }

  void Elevations(std::int32_t kind, const TSubs& subs, double x,
                  const TDormerFrame& f) const override {
    // Here x is the elevation of the dormer's bottom, not a plan coordinate.
    const double hs = SideHeight(f), ridge = x + f.H1 + f.H2 + f.H3;
    switch (kind) {
      case kFrontWall:
      case kFrontInner:
      case kFrontOuter: {
        // Walls stand on the roof line, the faces reach half the wall's thickness lower.
        const TMXTElementDrawObj* first = At(subs, 0);
        const double bottom = first && first->GetElementTypeID() == kRoofingWall ? x : x - f.B2 / 2;
        LineElev(At(subs, 0), bottom, bottom, x + hs, ridge);
        LineElev(At(subs, 1), bottom, bottom, ridge, x + hs);
        break;
      }
      case kSideWalls:
      case kSideInner:
      case kSideOuter:
        // A side wall is a triangle in elevation: its top is level and its bottom climbs with the
        // roof, so the height shrinks from hs at the front to 0 at the back, where Shapes ends the
        // axis.
        for (TMXTElementDrawObj* sub : subs) LineElev(sub, x, x + hs, x + hs, x + hs);
        break;
      case kTopSlab:
        TopSlabElevations(subs, x, f);
        break;
      case kInnerCeiling:
        InnerCeilingElevations(subs, x, f);
        break;
      case kEaveCeilings:
        EaveCeilingElevations(subs, x, f);
        break;
      case kWindow:
        WindowElev(At(subs, 0), x, f.H3);
        break;
      default:
        break;
    }
  }

  virtual void TopSlabShapes(const TSubs& subs, const TDormerFrame& f) const {
    // The depth is ye at the side wall's axis and yr at the ridge; k is the change per millimetre
    // between them, and yd carries it on to the pane's outer edge at x = 0. With C = 1, H1 = 600,
    // B = 1000, B1 = 200 and B3 = 300, k is 600 / 600 = 1, so ye = 1700 gives yd = 1300.
    const double ye = f.YC + f.C * (f.H2 + f.H3 + f.T);
    const double yr = f.YC + f.C * (f.H1 + f.H2 + f.H3 + f.T);
    const double k = (yr - ye) / ((f.B1 + f.B) / 2);
    const double yd = ye - (f.B3 + f.B1 / 2) * k;
    const double y0 = yd >= 0 ? yd : 0;  // the front edge bounds the panes
    Face3(At(subs, 0), {{0, 0}, {f.XM, 0}, {f.XM, yr}, {0, y0}});
    Face3(At(subs, 1), {{f.XM, 0}, {f.W, 0}, {f.W, y0}, {f.XM, yr}});
  }
  virtual void TopSlabElevations(const TSubs& subs, double x, const TDormerFrame& f) const {
    // Pane 0 is given ridge, ridge, eave and pane 1 eave, eave, ridge, because their outlines run
    // round in opposite senses from the ridge; the single top elevation written afterwards is the
    // eave's.
    const double er = x + f.H1 + f.H2 + f.H3 + f.T;
    const double ee = x + f.H2 + f.H3 + f.T - (f.B3 + f.B1 / 2) * f.S;
    Elev3(At(subs, 0), er, er, ee);
    Elev3(At(subs, 1), ee, ee, er);
    Top(At(subs, 0), ee);
    Top(At(subs, 1), ee);
  }
  virtual void InnerCeilingShapes(const TSubs& subs, const TDormerFrame& f) const {
    const double ridge = f.YC + f.C * (f.A / 2 + f.H1 + f.H2 + f.H3);
    const double eave = f.YO + f.C * (f.H2 + f.H3);
    Face3(At(subs, 0), {{f.XLi, f.YI}, {f.XM, f.YI}, {f.XM, ridge}, {f.XLi, eave}});
    Face3(At(subs, 1), {{f.XM, f.YI}, {f.XRi, f.YI}, {f.XRi, eave}, {f.XM, ridge}});
  }
  virtual void InnerCeilingElevations(const TSubs& subs, double x, const TDormerFrame& f) const {
    const double high = x + f.A + f.H1 + f.H2 + f.H3, low = x + f.A + f.H2 + f.H3;
    Elev3(At(subs, 0), high, high, low);
    Elev3(At(subs, 1), low, low, high);
    Top(At(subs, 0), low);
    Top(At(subs, 1), low);
  }
  virtual void EaveCeilingShapes(const TSubs& subs, const TDormerFrame& f) const {
    // Parts 0 and 2 lie beside the left and right walls, parts 1 and 3 in front of the front wall.
    // GetSubParent relies on this order when it hangs the first two under the left pane and the
    // others under the right one.
    const double ye0 = f.YO + f.C * (f.H2 + f.H3);
    const double yr0 = f.YO + f.C * (f.H1 + f.H2 + f.H3);
    const double k0 = (yr0 - ye0) / (f.B1 + f.B / 2);
    const double yd0 = ye0 - f.B3 * k0;
    Face3(At(subs, 0), {{0, 0}, {f.XLc, 0}, {f.XLc, ye0}, {0, yd0}});
    Face3(At(subs, 1), {{f.XLc, 0}, {f.XM, 0}, {f.XM, f.YO}, {f.XLc, f.YO}});
    Face3(At(subs, 2), {{f.XRc, 0}, {f.W, 0}, {f.W, yd0}, {f.XRc, ye0}});
    Face3(At(subs, 3), {{f.XM, 0}, {f.XRc, 0}, {f.XRc, f.YO}, {f.XM, f.YO}});
  }
  virtual void EaveCeilingElevations(const TSubs& subs, double x, const TDormerFrame& f) const {
    const double e = x + f.A + f.H2 + f.H3, edge = e - f.B3 * f.S;
    for (std::size_t i = 0; i < 4; ++i) {
      if (i % 2 == 0)
        Elev3(At(subs, i), e, e, edge);
      else
        Elev3(At(subs, i), edge, edge, e);
      Top(At(subs, i), edge);
    }
  }
};

// Types 176 and 177: level side walls, the top slab in four parts (two flat strips over
// the side walls and two panes between them).
class TB1DormerEdoFunc : public TA1DormerEdoFunc {
 public:
  TMXTElementDrawObj* GetSubParent(TMXTParamElementDrawObj& element, std::int32_t kind,
                                   int shapeIndex) const override {
    // A negative index counts as 0; cast as it is, it would become a huge unsigned number.
    const auto i = static_cast<std::size_t>(std::max(shapeIndex, 0));
    // Slab parts 0 and 3 are the flat strips, so the two inner ceilings belong to the panes 1 and
    // 2, while each eave ceiling goes under the slab part of its own number.
    if (kind == kInnerCeiling) return Nth(element, kTopSlab, i == 0 ? 1 : 2);
    if (kind == kEaveCeilings) return i <= 3 ? Nth(element, kTopSlab, i) : nullptr;
    return TA1DormerEdoFunc::GetSubParent(element, kind, shapeIndex);
  }
  std::vector<TShapeClass> ShapesOf(std::int32_t kind) const override {
    return kind == kTopSlab ? Repeat(TShapeClass::Face, 4) : TA1DormerEdoFunc::ShapesOf(kind);
  }

 protected:
  // The slab is flat over the side walls, so nothing is taken off for the pane's fall as in the
  // gable types; the inherited wall shapes and elevations pick this height up through the virtual
  // call.
  double SideHeight(const TDormerFrame& f) const override { return f.H2 + f.H3; }

  void TopSlabShapes(const TSubs& subs, const TDormerFrame& f) const override {
    const double ye = f.YC + f.C * (f.H2 + f.H3 + f.T);
    const double yr = f.YC + f.C * (f.H1 + f.H2 + f.H3 + f.T);
    // The panes reach past the wall's inner face by the sideways part of their thickness, measured
    // square to the slope: A = 120 at a Beta of 30 degrees gives w = 60.
    const double w = f.A * std::sin(f.Beta);
    Face(At(subs, 0), TPoints{{0, 0}, {f.XLi, 0}, {f.XLi, ye}, {0, ye}});
    Face3(At(subs, 1), {{f.XLi - w, 0}, {f.XM, 0}, {f.XM, yr}, {f.XLi - w, ye}});
    Face3(At(subs, 2), {{f.XM, 0}, {f.XRi + w, 0}, {f.XRi + w, ye}, {f.XM, yr}});
    Face(At(subs, 3), TPoints{{f.XRi, 0}, {f.W, 0}, {f.W, ye}, {f.XRi, ye}});
  }
  void TopSlabElevations(const TSubs& subs, double x, const TDormerFrame& f) const override {
    const double flat = x + f.A + f.H2 + f.H3, ridge = x + f.H1 + f.H2 + f.H3 + f.T;
    // The flat strips need nothing more than this level top; the two panes between them get their
    // three point elevations afterwards.
    for (std::size_t i = 0; i < 4; ++i) Top(At(subs, i), flat);
    Elev3(At(subs, 1), ridge, ridge, flat);
    Elev3(At(subs, 2), flat, flat, ridge);
  }
  void InnerCeilingShapes(const TSubs& subs, const TDormerFrame& f) const override {
    const double ridge = f.YC + f.C * (f.H1 + f.H2 + f.H3), eave = f.YC + f.C * (f.H2 + f.H3);
    Face3(At(subs, 0), {{f.XLi, f.YI}, {f.XM, f.YI}, {f.XM, ridge}, {f.XLi, eave}});
    Face3(At(subs, 1), {{f.XM, f.YI}, {f.XRi, f.YI}, {f.XRi, eave}, {f.XM, ridge}});
  }
  void InnerCeilingElevations(const TSubs& subs, double x, const TDormerFrame& f) const override {
    const double high = x + f.H1 + f.H2 + f.H3, low = x + f.H2 + f.H3;
    Elev3(At(subs, 0), high, high, low);
    Elev3(At(subs, 1), low, low, high);
  }
  void EaveCeilingShapes(const TSubs& subs, const TDormerFrame& f) const override {
    const double ye0 = f.YO + f.C * (f.H2 + f.H3), w = f.A * std::sin(f.Beta);
    Face(At(subs, 0), TPoints{{0, 0}, {f.XLi, 0}, {f.XLi, ye0}, {0, ye0}});
    Face3(At(subs, 1), {{f.XLi - w, 0}, {f.XM, 0}, {f.XM, f.YO}, {f.XLi - w, f.YO}});
    Face3(At(subs, 2), {{f.XM, 0}, {f.XRi + w, 0}, {f.XRi + w, f.YO}, {f.XM, f.YO}});
    Face(At(subs, 3), TPoints{{f.XRi, 0}, {f.W, 0}, {f.W, ye0}, {f.XRi, ye0}});
  }
  // Their three-point models keep what a new model starts with.
  void EaveCeilingElevations(const TSubs&, double, const TDormerFrame&) const override {}
};

// ---- arched dormers ----

// Type 174: a barrel vault over a front wall whose upper part is a circular segment.
class TA3DormerEdoFunc : public TDormerEdoFunc {
 public:
  // The front wall has two parts on one axis, the straight wall and the vault's segment above it,
  // while its faces have one line each. Inner and eave ceilings fall to the default and get no
  // shape.
  std::vector<TShapeClass> ShapesOf(std::int32_t kind) const override {
    switch (kind) {
      case kTopSlab:
        return {TShapeClass::Face};
      case kFrontWall:
      case kSideWalls:
        return Repeat(TShapeClass::ParamWall, 2);
      case kFrontInner:
      case kFrontOuter:
        return {TShapeClass::Line};
      case kWindow:
        return {TShapeClass::Point};
      case kHole:
        return {TShapeClass::Face};
      case kSideInner:
      case kSideOuter:
        return Repeat(TShapeClass::Line, 2);
      default:
        return {};
    }
  }
  std::vector<const char*> ParamNames() const override {
    return {"B", "B1", "B2", "B3", "B4", "A", "H1", "H2", "R"};
  }
  bool InDomain(const TDormerFrame& f) const override {
    // The radius must span half the width over the walls' outer faces, or the circle would not
    // reach them: B = 1200 and B1 = 200 need an R of at least 800.
    return TDormerEdoFunc::InDomain(f) && f.R >= f.B1 + f.B / 2 - kRoofingTol && f.W > kRoofingTol;
  }

 protected:
  // The height above the bottom at which the vault starts over the side walls.
  static double He(const TDormerFrame& f) { return f.H1 + f.H2; }

  void Shapes(std::int32_t kind, const TSubs& subs, const TDormerFrame& f) const override {
    // Where the roof, rising from the wall's axis or from its outer face, reaches the vault's
    // start.
    const double yc = f.YC + f.C * He(f), yo = f.YO + f.C * He(f);
    switch (kind) {
      case kFrontWall: {
        Axis(At(subs, 0), {f.XLc, f.YC}, {f.XRc, f.YC});
        // The same axis as the lower part: the two are told apart by the elevations, which stack
        // this one on top of it.
        Axis(At(subs, 1), {f.XLc, f.YC}, {f.XRc, f.YC});
        // The vault's segment in the wall's elevation: x across, y the height.
        if (auto* wall = At(subs, 1) ? dynamic_cast<TMXTParamWallShape*>(At(subs, 1)->GetShape())
                                     : nullptr) {
          geom::THVNPolygon2d profile;
          profile.AddLinePoint({f.XL0, He(f)});
          profile.AddArcPoint({f.XR0, He(f)}, geom::THVNArcType::CCW, f.R);
          auto polygon = std::make_unique<geom::THVNMultiPolygon2d>();
          polygon->Add(profile);
          wall->SetSecondPolygon(std::move(polygon));
          // The second line crosses the wall at its middle, from the outer face to the inner one.
          wall->SetSecondLine(std::make_unique<geom::THVNLine2d>(THVNVector2d{f.XM, f.YO},
                                                                 THVNVector2d{f.XM, f.YI}));
          wall->SetHasExtra(true);
        }
        break;
      }
      case kFrontInner:
        Axis(At(subs, 0), {f.XLc, f.YI}, {f.XRc, f.YI});
        break;
      case kFrontOuter:
        Axis(At(subs, 0), {f.XLc, f.YO}, {f.XRc, f.YO});
        break;
      case kSideWalls:
        Axis(At(subs, 0), {f.XLc, f.YC}, {f.XLc, yc});
        Axis(At(subs, 1), {f.XRc, f.YC}, {f.XRc, yc});
        break;
      case kSideInner:
        Axis(At(subs, 0), {f.XLi, f.YC}, {f.XLi, yo});
        Axis(At(subs, 1), {f.XRi, f.YC}, {f.XRi, yo});
        break;
      case kSideOuter:
        Axis(At(subs, 0), {f.XL0, f.YC}, {f.XL0, yo});
        Axis(At(subs, 1), {f.XR0, f.YC}, {f.XR0, yo});
        break;
      case kWindow:
        Window(At(subs, 0), {f.XM, f.YC});
        break;
      case kHole: {
        // This is the depth the vault's trace on the roof gains between the opening's edge and its
        // middle. With R = 1000, B = 1200, A = 100 and C = 1, Q is 800 and h is 100 + 1000 - 800 =
        // 300.
        const double h = (f.A + f.R - Q(f, f.B / 2)) * f.C;
        const double r = MXTParamDormerFuncs::PlanArcRadius(h, f.B / 2);
        geom::THVNPolygon2d hole;
        hole.AddLinePoint({f.XLi, f.YI});
        hole.AddLinePoint({f.XRi, f.YI});
        // The back edge is drawn as two arcs of equal radius that meet on the centre line, the
        // right one first, so that the outline goes round in one direction.
        hole.AddArcPoint({f.XRi, yo}, geom::THVNArcType::CCW, r);
        hole.AddArcPoint({f.XM, yo + h}, geom::THVNArcType::CCW, r);
        hole.AddLinePoint({f.XLi, yo});
        Face(At(subs, 0), hole);
        break;
      }
      case kTopSlab:
        TopSlabShapes(subs, f);
        break;
      default:
        break;
    }
  }

  void Elevations(std::int32_t kind, const TSubs& subs, double x,
                  const TDormerFrame& f) const override {
    const double he = x + He(f);
    switch (kind) {
      case kFrontWall:
      case kFrontInner:
      case kFrontOuter: {
        const TMXTElementDrawObj* first = At(subs, 0);
        const bool walls = first && first->GetElementTypeID() == kRoofingWall;
        const double bottom = walls ? x : x - f.B2 / 2;
        LineElev(At(subs, 0), bottom, bottom, he, he);
        if (walls) {
          // The wall's upper part is as high as the circle rises between the outer faces and the
          // centre: R = 1000 and B1 + B / 2 = 800 give 1000 - 600 = 400. The faces have no second
          // line and skip this.
          const double top = he + f.R - Q(f, f.B1 + f.B / 2);
          LineElev(At(subs, 1), he, he, top, top);
        }
        break;
      }
      case kSideWalls:
      case kSideInner:
      case kSideOuter:
        // The bottom climbs with the roof to the vault's start, so the wall or face is a triangle
        // in elevation, as in the gable types.
        for (TMXTElementDrawObj* sub : subs) LineElev(sub, x, he, he, he);
        break;
      case kWindow:
        WindowElev(At(subs, 0), x, f.H2);
        break;
      case kTopSlab:
        TopSlabElevations(subs, x, f);
        break;
      default:
        break;
    }
  }

  // An arched face: the vault about the axis x = xM from the front edge to yc.
  static void Vault(TMXTElementDrawObj* sub, double xLeft, double xRight, const TDormerFrame& f) {
    auto* face = sub ? dynamic_cast<TMXTFaceShape*>(sub->GetShape()) : nullptr;
    if (!face) return;
    const double yc = f.YC + f.C * He(f);
    // The kind is set before the elevation info is asked for, as the cast below succeeds only on
    // an arch's info.
    face->SetElevKind(fek::Arch);
    double rho = f.A + f.R;
    if (auto* arch = dynamic_cast<TMXTArchElevInfo*>(&face->GetFaceElevInfo())) {
      arch->SetByRadius(true);
      arch->SetSpanOrRadius(f.A + f.R);
      const geom::THVNLine2d axis({f.XM, 0}, {f.XM, yc});
      arch->SetAxis(&axis);
      // The radius is read back, so the outline follows the value the arch really holds.
      rho = arch->GetSpanOrRadius();
    }
    // As for the hole, but measured from the walls' outer faces; the arc's half width is that of
    // the face being drawn, which is the whole slab in type 174 and the middle part in type 178.
    const double h = (rho - Q(f, f.B1 + f.B / 2)) * f.C;
    const double r = MXTParamDormerFuncs::PlanArcRadius(h, (xRight - xLeft) / 2);
    geom::THVNPolygon2d outline;
    outline.AddLinePoint({xLeft, 0});
    outline.AddLinePoint({xRight, 0});
    outline.AddArcPoint({xRight, yc}, geom::THVNArcType::CCW, r);
    outline.AddArcPoint({(xLeft + xRight) / 2, yc + h}, geom::THVNArcType::CCW, r);
    outline.AddLinePoint({xLeft, yc});
    SetFaceOutline(*sub, outline);
  }
  static void VaultElevation(TMXTElementDrawObj* sub, double x, const TDormerFrame& f) {
    auto* face = sub ? dynamic_cast<TMXTFaceShape*>(sub->GetShape()) : nullptr;
    auto* arch = face ? dynamic_cast<TMXTArchElevInfo*>(&face->GetFaceElevInfo()) : nullptr;
    // Vault has to have made the face an arch already; without an arch info no elevation is
    // written.
    if (!arch) return;
    // The base is the circle's centre, set so that a circle of radius R passes through the vault's
    // start at the outer faces. With He = 1500 and Q = 600 it lies 900 above the bottom, and R =
    // 1000 reaches 1900, the top of the front wall's segment.
    arch->SetBaseElev(x + He(f) - Q(f, f.B1 + f.B / 2));
    // The top is asked of the face only after the base is set, since it depends on it.
    WriteTopElev(*sub, face->GetTopElev());
  }

  virtual void TopSlabShapes(const TSubs& subs, const TDormerFrame& f) const {
    Vault(At(subs, 0), 0, f.W, f);
  }
  virtual void TopSlabElevations(const TSubs& subs, double x, const TDormerFrame& f) const {
    VaultElevation(At(subs, 0), x, f);
  }
};

// Type 178: the vault between the outer faces of the side walls, flat strips beside it.
class TB3DormerEdoFunc : public TA3DormerEdoFunc {
 public:
  TMXTElementDrawObj* GetSubParent(TMXTParamElementDrawObj& element, std::int32_t kind,
                                   int shapeIndex) const override {
    // Slab part 1 is the vault, so the two eave ceilings belong to the strips 0 and 2.
    if (kind == kEaveCeilings) return Nth(element, kTopSlab, shapeIndex == 0 ? 0 : 2);
    return TA3DormerEdoFunc::GetSubParent(element, kind, shapeIndex);
  }
  std::vector<TShapeClass> ShapesOf(std::int32_t kind) const override {
    if (kind == kTopSlab) return Repeat(TShapeClass::Face, 3);
    if (kind == kEaveCeilings) return Repeat(TShapeClass::Face, 2);
    return TA3DormerEdoFunc::ShapesOf(kind);
  }

 protected:
  void Shapes(std::int32_t kind, const TSubs& subs, const TDormerFrame& f) const override {
    if (kind != kEaveCeilings) {
      TA3DormerEdoFunc::Shapes(kind, subs, f);
      return;
    }
    const double yc = f.YC + f.C * He(f);
    // The outlines match the two flat strips of the top slab.
    Face(At(subs, 0), TPoints{{0, 0}, {f.XL0, 0}, {f.XL0, yc}, {0, yc}});
    Face(At(subs, 1), TPoints{{f.XR0, 0}, {f.W, 0}, {f.W, yc}, {f.XR0, yc}});
  }
  void TopSlabShapes(const TSubs& subs, const TDormerFrame& f) const override {
    const double yc = f.YC + f.C * He(f);
    Face(At(subs, 0), TPoints{{0, 0}, {f.XL0, 0}, {f.XL0, yc}, {0, yc}});
    Vault(At(subs, 1), f.XL0, f.XR0, f);
    Face(At(subs, 2), TPoints{{f.XR0, 0}, {f.W, 0}, {f.W, yc}, {f.XR0, yc}});
  }
  void TopSlabElevations(const TSubs& subs, double x, const TDormerFrame& f) const override {
    // The strips' tops lie one slab thickness above the vault's start.
    Top(At(subs, 0), x + f.A + He(f));
    Top(At(subs, 2), x + f.A + He(f));
    VaultElevation(At(subs, 1), x, f);
  }
};

// ---- the triangular dormer ----

// Type 175: a triangular front wall and two roof panes running back into the host roof.
class TA4DormerEdoFunc : public TDormerEdoFunc {
 public:
  TMXTElementDrawObj* GetSubParent(TMXTParamElementDrawObj& element, std::int32_t kind,
                                   int shapeIndex) const override {
    // The ceilings come in the same left and right order as the panes, one to each.
    if (kind == kEaveCeilings)
      return Nth(element, kTopSlab, static_cast<std::size_t>(std::max(shapeIndex, 0)));
    return TDormerEdoFunc::GetSubParent(element, kind, shapeIndex);
  }
  std::vector<TShapeClass> ShapesOf(std::int32_t kind) const override {
    switch (kind) {
      case kTopSlab:
      case kInnerCeiling:
      case kEaveCeilings:
        return Repeat(TShapeClass::Face, 2);
      case kFrontWall:
      case kFrontInner:
      case kFrontOuter:
        return Repeat(TShapeClass::Line, 2);
      case kWindow:
        return {TShapeClass::Point};
      case kHole:
        return {TShapeClass::Face};
      // This type has no side walls, so their kinds and those of their faces get no shape.
      default:
        return {};
    }
  }
  std::vector<const char*> ParamNames() const override {
    // "B2" and "b2" are two parameters that differ only in case; both are required, and FrameOf
    // keeps them apart by exact comparison.
    return {"B", "B1", "B2", "b2", "A", "H1", "H2"};
  }
  bool InDomain(const TDormerFrame& f) const override {
    // X0 divides by sin(Beta) and by the run. With H1 = 0, Beta is 0 and the dormer is refused
    // here, before Shapes could work with an infinite ridge position.
    return TDormerEdoFunc::InDomain(f) && std::abs(std::sin(f.Beta)) > kRoofingTol &&
           std::abs(Run(f)) > kRoofingTol;
  }

 protected:
  // The run of the panes behind the front wall, and the ridge line's x.
  static double Run(const TDormerFrame& f) { return f.C * (f.H1 + f.H2 + f.T); }
  static double X0(const TDormerFrame& f) {
    // The half opening is widened in the ratio of the whole depth to the run. B = 1200, B1 = 200,
    // b2 = 300 and a run of 1000 give 600 * 1400 / 1000 = 840, to which A / sin(Beta) is added.
    const double l = Run(f);
    return f.A / std::sin(f.Beta) + (f.B / 2) * (f.B1 / 2 + f.b2 + l) / l;
  }

  void Shapes(std::int32_t kind, const TSubs& subs, const TDormerFrame& f) const override {
    const double x0 = X0(f), l = Run(f);
    switch (kind) {
      case kFrontWall:
      case kFrontInner:
      case kFrontOuter: {
        const double y = kind == kFrontWall    ? f.B2 + f.B1 / 2
                         : kind == kFrontInner ? f.B1 + f.B2
                                               : f.B2;
        Axis(At(subs, 0), {x0 - f.B / 2, y}, {x0, y});
        Axis(At(subs, 1), {x0, y}, {x0 + f.B / 2, y});
        break;
      }
      case kTopSlab: {
        const double back = f.B1 / 2 + f.B2 + l;
        // These outlines are triangles, so the elevation points start at index 0; the default
        // start of 1 would ask for a fourth point. The right pane mirrors the left one about x0,
        // which makes the slab 2 * x0 wide.
        Face3(At(subs, 0), {{0, 0}, {x0, 0}, {x0, back}}, 0);
        Face3(At(subs, 1), {{x0, 0}, {2 * x0, 0}, {x0, back}}, 0);
        break;
      }
      case kInnerCeiling: {
        const double y = f.B1 + f.B2;
        Face3(At(subs, 0), {{x0 - f.B / 2, y}, {x0, y}, {x0, y + l}}, 0);
        Face3(At(subs, 1), {{x0, y}, {x0 + f.B / 2, y}, {x0, y + l}}, 0);
        break;
      }
      case kEaveCeilings:
        Face3(At(subs, 0), {{0, 0}, {x0, 0}, {x0, f.B2}, {x0 - f.B / 2, f.B2}}, 0);
        Face3(At(subs, 1), {{x0, 0}, {2 * x0, 0}, {x0 + f.B / 2, f.B2}, {x0, f.B2}}, 0);
        break;
      case kWindow:
        Window(At(subs, 0), {x0, f.B2 + f.B1 / 2});
        break;
      case kHole:
        Face(At(subs, 0), TPoints{{x0 - f.B / 2 + f.A, f.B1 + f.B2},
                                  {x0 + f.B / 2 - f.A, f.B1 + f.B2},
                                  {x0, f.B1 + f.b2 + f.C * (f.H1 + f.H2)}});
        break;
      default:
        break;
    }
  }

  void Elevations(std::int32_t kind, const TSubs& subs, double x,
                  const TDormerFrame& f) const override {
    const double l = Run(f), apex = x + f.H1 + f.H2;
    switch (kind) {
      case kFrontWall:
      case kFrontInner:
      case kFrontOuter:
        // The wall has no height at its two ends and its full height in the middle, so each half
        // is a triangle.
        LineElev(At(subs, 0), x, x, x, apex);
        LineElev(At(subs, 1), x, x, apex, x);
        break;
      case kTopSlab: {
        const double top = apex + f.T;
        // The elevation of the pane's outer front corner, which lies below the dormer's bottom.
        // With H1 + H2 = 1000 and a depth to run ratio of 1.4, the fall is 1400, and 1000 of it is
        // above the bottom, so the corner is at x - 400.
        const double eb = x - ((f.H1 + f.H2) * (f.B1 / 2 + f.b2 + l) / l - f.H1 - f.H2);
        Top(At(subs, 0), top);
        Top(At(subs, 1), top);
        Elev3(At(subs, 0), eb, top, top);
        Elev3(At(subs, 1), top, eb, top);
        break;
      }
      case kWindow:
        if (TMXTElementDrawObj* window = At(subs, 0)) {
          // From the start bottom of the front wall half the window stands in.
          const TMXTElementDrawObj* wall = window->GetParentEDO();
          const auto& values = wall ? wall->GetPropValues() : nullptr;
          // The wall's current value is used, so its elevations have to be written before the
          // window's; the kinds' order in Register puts the wall first. Without a parent or its
          // values the dormer's bottom serves.
          const double bottom = values ? values->GetFloat("StartPtBottomElev") : x;
          WindowElev(window, bottom, f.H2);
        }
        break;
      default:
        break;
    }
  }
};

// ---- property writers ----

std::string SectionText(const std::vector<std::int32_t>& values) {
  // Takes the coordinates in x, y pairs. {-600, 0, 600, 0, 0, 500} becomes
  // "(-600,0,0,0);(600,0,0,0);(0,500,0,0)" followed by the fixed tail; a last value without a
  // partner is left out.
  std::string text;
  for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
    if (!text.empty()) text += ";";
    text += "(" + std::to_string(values[i]) + "," + std::to_string(values[i + 1]) + ",0,0)";
  }
  return text + "+100*10+100*10+0,0";
}

class TDormerElementFunc : public TParamElementFunc {
 public:
  std::int32_t GetSubElementType(std::int32_t kind) const override {
    // The lookup goes by the dormer's element type, 11, and not by its type number from 172 to
    // 178, so these types share their parts' types and names.
    return MXTParamElementUtils::SubElementType(kDormerType, kind);
  }
  std::string GetSubNamePattern(std::int32_t kind) const override {
    return MXTParamElementUtils::SubNamePattern(kDormerType, kind);
  }

 protected:
  // Kinds 0, 1, 2 and 7, alike in every type but 175.
  static bool WriteCommon(std::int32_t kind, const TParamSubRows& rows,
                          const TParamPolyInfo& info) {
    switch (kind) {
      case kTopSlab:
        RequireParams(info, {"A"});
        SetRowValue(rows, "Thickness", base::Variant(info.GetInt("A")));
        return true;
      case kFrontWall:
      case kSideWalls: {
        // The thicknesses follow the frame: the front wall's faces lie B2 apart in y and the side
        // walls' faces B1 apart in x.
        const char* name = kind == kFrontWall ? "B2" : "B1";
        RequireParams(info, {name});
        SetRowValue(rows, "Thickness", base::Variant(info.GetInt(name)));
        WriteConcreteWall(rows);
        return true;
      }
      case kHole:
        // Type 4 is not among the section types for which a section is built, so the hole's
        // outline comes from its shape alone.
        SetRowValue(rows, "SectionTypeID", base::Variant(4));
        return true;
      default:
        return false;
    }
  }
  // A window given by a section text, or a rectangle of the opening's width and height.
  static void WriteWindow(const TParamSubRows& rows, std::int32_t aboveFloor,
                          std::int32_t sectionType, const std::string& sectionText,
                          std::int32_t width, std::int32_t height) {
    SetRowValue(rows, "FrameThickness", base::Variant(0));
    SetRowValue(rows, "AboveFloorHeight", base::Variant(aboveFloor));
    SetRowValue(rows, "SectionTypeID", base::Variant(sectionType));
    // Only the values that the section type uses are written; the callers pass zeros or an empty
    // text for the others.
    if (sectionType == 2) {
      SetRowValue(rows, "SectionInfo", MXTCommonUtils::TextToBlobDefault(sectionText));
    } else {
      SetRowValue(rows, "OpeningHeight", base::Variant(height));
      SetRowValue(rows, "OpeningWidth", base::Variant(width));
    }
    // Has to come last, because the section is rebuilt from the row values written above. Without
    // it the window would keep the section of its earlier size.
    if (rows.Element) MXTElementSectionBuilder::RefreshElementSection(rows.Element);
  }
};

// 172 and 176: the pentagon window.
class TA1DormerElementFunc : public TDormerElementFunc {
 public:
  void WriteSubProps(std::int32_t kind, const TParamSubRows& rows,
                     const TParamPolyInfo& info) const override {
    // WriteCommon answers true when it has dealt with the kind. Of the others only the window has
    // values to write; faces and ceilings are left alone.
    if (WriteCommon(kind, rows, info) || kind != kWindow) return;
    RequireParams(info, {"B", "H1", "H2", "H3"});
    WriteWindow(rows, info.GetInt("H3"), 2,
                MXTParamDormerFuncs::PentagonSectionText(info.GetInt("B"), info.GetInt("H1"),
                                                         info.GetInt("H2")),
                0, 0);
  }
};
class TB1DormerElementFunc : public TA1DormerElementFunc {};

// 173 and 177: a rectangle of B by H2.
class TA2DormerElementFunc : public TDormerElementFunc {
 public:
  void WriteSubProps(std::int32_t kind, const TParamSubRows& rows,
                     const TParamPolyInfo& info) const override {
    if (WriteCommon(kind, rows, info) || kind != kWindow) return;
    RequireParams(info, {"B", "H2", "H3"});
    // The opening starts at H3, the same sill height that the gable types' Elevations adds to the
    // dormer's bottom.
    WriteWindow(rows, info.GetInt("H3"), 0, {}, info.GetInt("B"), info.GetInt("H2"));
  }
};
class TB2DormerElementFunc : public TA2DormerElementFunc {};

// 174 and 178: a rectangle of B by H1 above the sill H2.
class TA3DormerElementFunc : public TDormerElementFunc {
 public:
  void WriteSubProps(std::int32_t kind, const TParamSubRows& rows,
                     const TParamPolyInfo& info) const override {
    if (WriteCommon(kind, rows, info) || kind != kWindow) return;
    RequireParams(info, {"B", "H1", "H2"});
    WriteWindow(rows, info.GetInt("H2"), 0, {}, info.GetInt("B"), info.GetInt("H1"));
  }
};
class TB3DormerElementFunc : public TA3DormerElementFunc {};

// 175: the triangle window; its one front wall is B1 thick.
class TA4DormerElementFunc : public TDormerElementFunc {
 public:
  void WriteSubProps(std::int32_t kind, const TParamSubRows& rows,
                     const TParamPolyInfo& info) const override {
    switch (kind) {
      case kTopSlab:
      case kHole:
        WriteCommon(kind, rows, info);
        break;
      // Not left to WriteCommon, which would take B2: in this type B2 is the distance from the
      // front edge to the wall's outer face, and B1 is the thickness.
      case kFrontWall:
        RequireParams(info, {"B1"});
        SetRowValue(rows, "Thickness", base::Variant(info.GetInt("B1")));
        WriteConcreteWall(rows);
        break;
      case kWindow:
        RequireParams(info, {"B", "H1", "H2"});
        WriteWindow(rows, info.GetInt("H2"), 2,
                    MXTParamDormerFuncs::TriangleSectionText(info.GetInt("B"), info.GetInt("H1")),
                    0, 0);
        break;
      default:
        break;
    }
  }
};

std::shared_ptr<TParamElementInfo> DormerInfo(const TParamElementFunc& writer,
                                              const std::vector<std::int32_t>& kinds,
                                              const char* frontWall, const char* windowHeight) {
  auto info = std::make_shared<TParamElementInfo>();
  // A plain pointer is kept, so the writer has to outlive the info; Register passes static
  // objects.
  info->ElementFunc = &writer;
  for (std::int32_t kind : kinds) {
    std::vector<std::string> names;
    if (kind == kTopSlab)
      names = {"A"};
    else if (kind == kFrontWall)
      names = {frontWall};
    else if (kind == kSideWalls)
      names = {"B1"};
    else if (kind == kWindow)
      names = {"B", windowHeight};
    info->SubElements.push_back({kind, std::move(names)});
  }
  return info;
}

}  // namespace

// ---- the common part ----

TMXTElementDrawObj* TDormerEdoFunc::GetSubParent(TMXTParamElementDrawObj& element,
                                                 std::int32_t kind, int shapeIndex) const {
  const auto i = static_cast<std::size_t>(std::max(shapeIndex, 0));
  switch (kind) {
    case kFrontInner:
    case kFrontOuter:
    case kWindow:
      return Nth(element, kFrontWall, i);
    case kInnerCeiling:
      return Nth(element, kTopSlab, i);
    case kHole:
      // The hole does not hang under the dormer. Its parent is the host slab, and
      // TMXTParamDormerEdo reaches its host through it.
      return nullptr;
    case kEaveCeilings:
      // Four ceilings share two panes: indices 0 and 1 go to the left pane, higher ones to the
      // right.
      return Nth(element, kTopSlab, i <= 1 ? 0 : 1);
    case kSideInner:
    case kSideOuter:
      return Nth(element, kSideWalls, i);
    default:
      // Slabs, front walls and side walls hang directly under the dormer.
      return &element;
  }
}

void TDormerEdoFunc::AfterCreateSub(TMXTElementDrawObj& sub) const {
  // The choice goes by element type and not by kind, so all parts of one element type are treated
  // alike.
  switch (sub.GetElementTypeID()) {
    case kRoofingWall:
      PaintStyle(sub, kDormerWallColour);
      break;
    case kRoofingSlab:
      PaintStyle(sub, kDormerSlabColour);
      break;
    case kRoofingSlabHole:
      sub.SetSceneVisible(false);
      break;
    default:
      break;
  }
}

std::vector<std::unique_ptr<TMXTShape>> TDormerEdoFunc::BuildSubShapes(
    std::int32_t kind, const zeb::IZEBRecord& kindRecord, const TParamPolyInfo& info) const {
  RequireParams(info, ParamNames());
  std::vector<std::unique_ptr<TMXTShape>> shapes;
  // The shapes are blank and come in the order of ShapesOf; SetSubShapes and SetSubElevations find
  // them again by this index. A kind without shapes gives an empty list.
  for (TShapeClass shape : ShapesOf(kind)) {
    switch (shape) {
      case TShapeClass::Face:
        shapes.push_back(NewFace());
        break;
      case TShapeClass::Line:
        shapes.push_back(NewLine());
        break;
      case TShapeClass::ParamWall:
        shapes.push_back(NewParamWall());
        break;
      case TShapeClass::Point:
        shapes.push_back(NewPoint(kindRecord));
        break;
    }
  }
  return shapes;
}

double TDormerEdoFunc::SlopeOf(const std::vector<TMXTElementDrawObj*>& subs) {
  // The slope is taken from the dormer that owns the first part, so a part outside a dormer is
  // shaped for 45 degrees.
  const auto* dormer =
      subs.empty() ? nullptr
                   : dynamic_cast<const TMXTParamDormerEdo*>(subs.front()->GetCompositeParent());
  return dormer ? dormer->GetSlabAngle() : std::numbers::pi / 4;
}

TDormerFrame TDormerEdoFunc::FrameOf(const TParamPolyInfo& info, double alpha) const {
  TDormerFrame f;
  for (const char* name : ParamNames()) {
    const double value = info.GetFloat(name);
    // Compared as a string, since == on two char pointers would compare addresses. Parameters that
    // the type does not name keep the value TDormerFrame starts with.
    const std::string n = name;
    if (n == "B")
      f.B = value;
    else if (n == "B1")
      f.B1 = value;
    else if (n == "B2")
      f.B2 = value;
    else if (n == "B3")
      f.B3 = value;
    else if (n == "B4")
      f.B4 = value;
    else if (n == "A")
      f.A = value;
    else if (n == "H1")
      f.H1 = value;
    else if (n == "H2")
      f.H2 = value;
    else if (n == "H3")
      f.H3 = value;
    else if (n == "R")
      f.R = value;
    else if (n == "b2")
      f.b2 = value;
  }
  f.Alpha = alpha;
  // C is the plan distance in which the roof rises by one unit: at 30 degrees it is 1.732, so a
  // height of 1000 is reached 1732 further back. The shapes use it to find where a part meets the
  // roof.
  f.C = 1 / std::tan(alpha);
  // B is not checked before this division. With B = 0 the floating-point result is infinite or
  // NaN, and InDomain refuses the frame, so a frame must pass InDomain before its values are used.
  f.S = f.H1 / (f.B / 2);
  f.Beta = std::atan(f.S);
  // The pane's thickness measured vertically: A = 100 at a Beta of 60 degrees gives 200.
  f.T = f.A / std::cos(f.Beta);
  // Stations across the dormer from the left edge: outer face, axis and inner face of the left
  // wall, the middle, then the right wall mirrored. B = 1200, B1 = 200 and B3 = 300 give 300, 400,
  // 500, 1100, 1700, 1800 and 1900 in a width of 2200.
  f.XL0 = f.B3;
  f.XLc = f.B3 + f.B1 / 2;
  f.XLi = f.B3 + f.B1;
  f.XM = f.B3 + f.B1 + f.B / 2;
  f.XRi = f.B3 + f.B1 + f.B;
  f.XRc = f.B3 + 3 * f.B1 / 2 + f.B;
  f.XR0 = f.B3 + 2 * f.B1 + f.B;
  f.W = f.B + 2 * (f.B1 + f.B3);
  // Stations of the front wall from the front edge: outer face, axis and inner face. B4 = 400 and
  // B2 = 200 give 400, 500 and 600.
  f.YO = f.B4;
  f.YC = f.B4 + f.B2 / 2;
  f.YI = f.B4 + f.B2;
  return f;
}

bool TDormerEdoFunc::InDomain(const TDormerFrame& f) const {
  // At a slope of 0, C would be infinite, and at pi/2 the roof would have no plan depth. A NaN
  // among the tested values fails its comparison and is refused as well.
  return f.B > kRoofingTol && f.B1 + f.B / 2 > kRoofingTol && f.Alpha > kRoofingTol &&
         f.Alpha < std::numbers::pi / 2 - kRoofingTol;
}

void TDormerEdoFunc::SetSubShapes(std::int32_t kind, const std::vector<TMXTElementDrawObj*>& subs,
                                  const TParamPolyInfo& info) const {
  RequireParams(info, ParamNames());
  if (subs.empty()) return;
  const TDormerFrame frame = FrameOf(info, SlopeOf(subs));
  // A dormer outside the domain loses its outlines and axes, so no part keeps the geometry of
  // earlier parameters.
  if (InDomain(frame))
    Shapes(kind, subs, frame);
  else
    ClearGeometry(subs);
}

void TDormerEdoFunc::SetSubElevations(std::int32_t kind,
                                      const std::vector<TMXTElementDrawObj*>& subs,
                                      double parentBottom, const TParamPolyInfo& info) const {
  RequireParams(info, ParamNames());
  if (subs.empty()) return;
  const TDormerFrame frame = FrameOf(info, SlopeOf(subs));
  // Outside the domain the elevations stay as they are; the outlines and axes have already been
  // emptied by SetSubShapes.
  if (InDomain(frame)) Elevations(kind, subs, parentBottom, frame);
}

namespace MXTParamDormerFuncs {

double PlanArcRadius(double h, double w) {
  // The arc spans the chord l from the edge to the centre line and bulges by l / 15, and the
  // radius follows from half the chord and that bulge. With h = 300 and w = 400, l is 500 and the
  // radius is (62500 + 1111.1) / 66.67, about 954.2. Both lengths at 0 would divide 0 by 0.
  const double l = std::sqrt(h * h + w * w);
  return ((l / 2) * (l / 2) + (l / 15) * (l / 15)) / (2 * l / 15);
}

std::string PentagonSectionText(std::int32_t b, std::int32_t h1, std::int32_t h2) {
  // Both halves are rounded to the even neighbour, so the outline stays symmetrical for an odd
  // width: 1201 gives -600 and 600, 1203 gives -602 and 602.
  const std::int32_t left = RoundHalfEven(-b / 2.0), right = RoundHalfEven(b / 2.0);
  // The points go counter-clockwise from the lower left: b = 1200, h1 = 600 and h2 = 1000 give
  // (-600,0), (600,0), (600,1000), (0,1600), (-600,1000).
  return SectionText({left, 0, right, 0, right, h2, 0, h1 + h2, left, h2});
}

std::string TriangleSectionText(std::int32_t b, std::int32_t h1) {
  // The base lies on y = 0 and the tip at (0, h1), so the insertion point is the middle of the
  // window's sill.
  return SectionText({RoundHalfEven(-b / 2.0), 0, RoundHalfEven(b / 2.0), 0, 0, h1});
}

void Register() {
  // Static, because the registries are given plain pointers to these objects, which must stay
  // valid after Register returns.
  static const TA1DormerEdoFunc a1;
  static const TA3DormerEdoFunc a3;
  static const TA4DormerEdoFunc a4;
  static const TB1DormerEdoFunc b1;
  static const TB3DormerEdoFunc b3;
  static const TA1DormerElementFunc wa1;
  static const TA2DormerElementFunc wa2;
  static const TA3DormerElementFunc wa3;
  static const TA4DormerElementFunc wa4;
  static const TB1DormerElementFunc wb1;
  static const TB2DormerElementFunc wb2;
  static const TB3DormerElementFunc wb3;
  // The full list also serves the arched types, where ShapesOf gives no shapes for the inner
  // ceilings and, in type 174, for the eave ceilings.
  const std::vector<std::int32_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Leaves out 2, 9 and 10, the side walls and their faces, which the triangular dormer does not
  // have.
  const std::vector<std::int32_t> triangular = {0, 1, 3, 4, 5, 6, 7, 8};
  struct TEntry {
    std::int32_t Type;
    const TParamEDOFunc* Func;
    std::shared_ptr<TParamElementInfo> Info;
  };
  // Types 172 and 173 share their geometry and differ in the window their writer makes, a pentagon
  // or a rectangle; 176 and 177 do the same. The last two names are the front wall's thickness and
  // the window's height parameter.
  const TEntry entries[] = {{172, &a1, DormerInfo(wa1, all, "B2", "H2")},
                            {173, &a1, DormerInfo(wa2, all, "B2", "H2")},
                            {174, &a3, DormerInfo(wa3, all, "B2", "H1")},
                            {175, &a4, DormerInfo(wa4, triangular, "B1", "H1")},
                            {176, &b1, DormerInfo(wb1, all, "B2", "H2")},
                            {177, &b1, DormerInfo(wb2, all, "B2", "H2")},
                            {178, &b3, DormerInfo(wb3, all, "B2", "H1")}};
  for (const TEntry& entry : entries) {
    // Both registrations use the same type number, so a new type needs a geometry object and a
    // writer in one entry.
    MXTParamElementDrawObj::RegisterParamEDOFunc(entry.Type, entry.Func);
    MXTParamElementUtils::RegisterParamElementInfo(entry.Type, entry.Info);
  }
}

}  // namespace MXTParamDormerFuncs

}  // namespace mxt
