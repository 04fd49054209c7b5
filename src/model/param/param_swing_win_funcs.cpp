/*
 * Turns the parameter text of a swing window into plan shapes, elevations and properties of its
 * sub-elements. One class per plan form, 179 and 183 to 189, computes the face outlines and axis
 * lines. TSwingWinParamEDOFunc, at the end, creates the shapes, fills them from Outline and Lines,
 * and writes the elevations, which follow one scheme in all forms. A sub-element is known by its
 * kind, 0 to 20, and a line also by its index, so the counts a form reports have to agree with its
 * Lines. Register enters the forms under their type numbers.
 */
#include "model/param/param_swing_win_funcs.h"

#include <cmath>
#include <limits>

#include "engine/record.h"
#include "model/core/element_draw_obj.h"
#include "model/geometry/face_shape.h"
#include "model/param/element_section_builder.h"
#include "model/param/param_sub_writers.h"

namespace mxt {

namespace {

using geom::THVNVector2d;
using TLines = std::vector<std::unique_ptr<geom::THVNCustomLine2d>>;
using namespace MXTParamSubWriters;

// A length of this size or less counts as zero in the InDomain checks, which keep such values out
// of the outlines' divisions.
constexpr double kSwingTol = 0.0010123456789;
// An elevation not written.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
// The same number as TMXTParamSwingWinEDO::kTypeID; here it selects the sub-element types and name
// patterns.
constexpr std::int32_t kSwingWinType = 10;
// An element type ID, compared with GetElementTypeID(). It is unrelated to the sub-element kind 19
// further down.
constexpr int kSwingSlab = 19;

// The sub-element kinds. Kinds 12 to 20 have no names and appear as bare numbers: lines along the
// faces of the boards, 12-14 for the side board, 15-17 for the right one and 18-20 for the left
// one.
enum : std::int32_t {
  kTopSlab = 0,
  kBottomSlab = 1,
  kWindow = 2,
  kOpening = 3,
  kBase = 4,
  kInnerCeiling = 5,
  kOuterCeiling = 6,
  kInnerFloor = 7,
  kOuterFloor = 8,
  kSideBoard = 9,
  kRightBoard = 10,
  kLeftBoard = 11,
  kLastKind = 20
};

// These kinds carry one polygon; the remaining ones are lines. The range test relies on the inner
// and outer ceilings and floors staying numbered 5 to 8 without a gap.
bool IsFaceKind(std::int32_t kind) {
  return kind == kTopSlab || kind == kBottomSlab || (kind >= kInnerCeiling && kind <= kOuterFloor);
}

std::unique_ptr<geom::THVNCustomLine2d> Seg(THVNVector2d a, THVNVector2d b) {
  return std::make_unique<geom::THVNLine2d>(a, b);
}

// Collects the curves in argument order, which later decides the sub-element each one goes to. A
// pack is used because an initializer list could not give up its move-only pointers.
template <class... T>
TLines LinesOf(T... lines) {
  TLines result;
  (result.push_back(std::move(lines)), ...);
  return result;
}

// Used on outlines listed clockwise, so that with positive sizes they come out counterclockwise
// like the others (x to the right, y up).
geom::THVNPolygon2d Reversed(geom::THVNPolygon2d polygon) {
  polygon.Reverse();
  return polygon;
}

// ---- the plan forms ----

class T179ParamEDOFunc : public TSwingWinParamEDOFunc {
 public:
  // The wall runs along y = 0, centred on x = 0, and the window projects towards positive y. CC is
  // halved because it spans both sides of the centre.
  geom::THVNPolygon2d Outline(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double cc = info.GetFloat("CC") / 2, ck = info.GetFloat("CK");
    // Overhangs of a slab: front (y), negative-x end, positive-x end.
    auto slab = [&](const char* front, const char* left, const char* right) {
      // With CC 1800, CK 600 and three overhangs of 100 the corners are (1000, 0), (1000, 700),
      // (-1000, 700) and (-1000, 0). There is no overhang at the wall line.
      const double x1 = info.GetFloat(front), x2 = info.GetFloat(left), x3 = info.GetFloat(right);
      return TPoints{{cc + x3, 0}, {cc + x3, ck + x1}, {-cc - x2, ck + x1}, {-cc - x2, 0}};
    };
    // The band between window and slab edge as a single outline without a hole: first the window's
    // edge clockwise from (-cc, 0) to (cc, 0), then the slab's edge counterclockwise back. The
    // closing edge lies on the wall line, so the inner points must stay in the opposite direction
    // to the outer ones.
    auto ring = [&](const char* front, const char* left, const char* right) {
      TPoints points{{-cc, 0}, {-cc, ck}, {cc, ck}, {cc, 0}};
      const TPoints outer = slab(front, left, right);
      points.insert(points.end(), outer.begin(), outer.end());
      return points;
    };
    switch (kind) {
      case kInnerCeiling:
      case kInnerFloor:
        return Polygon({{-cc, 0}, {cc, 0}, {cc, ck}, {-cc, ck}});
      case kBottomSlab:
        return Polygon(slab("X1", "X2", "X3"));
      case kTopSlab:
        return Polygon(slab("X4", "X5", "X6"));
      case kOuterCeiling:
        return Polygon(ring("X4", "X5", "X6"));
      case kOuterFloor:
        return Polygon(ring("X1", "X2", "X3"));
      default:
        return {};
    }
  }
  TLines Lines(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double cc = info.GetFloat("CC") / 2, ck = info.GetFloat("CK");
    // Left side, right side, front. The position in this list is the index of the window or base
    // piece, and the number of entries has to equal WindowLineCount().
    if (kind == kWindow || kind == kBase)
      return LinesOf(Seg({-cc, 0}, {-cc, ck}), Seg({cc, 0}, {cc, ck}), Seg({-cc, ck}, {cc, ck}));
    if (kind == kOpening) {
      const double dk = info.GetFloat("DK") / 2;
      return LinesOf(Seg({-dk, 0}, {dk, 0}));
    }
    return {};
  }

 protected:
  // Has to name each parameter that Outline and Lines read, because the common part checks this
  // list before it calls either of them.
  std::vector<const char*> PlanParamNames() const override {
    return {"CC", "CK", "X1", "X2", "X3", "X4", "X5", "X6", "DK"};
  }
  int WindowLineCount() const override { return 3; }
};

// Trapezoid: CTQC at the wall, CC at the front, depth CK.
class T183ParamEDOFunc : public TSwingWinParamEDOFunc {
 public:
  // Equal CTQC and CC would give a zero divisor in theta, and a zero CK would make theta 0 and so
  // sin(theta) a zero divisor. Outside the domain SetSubShapes writes empty shapes.
  bool InDomain(const TParamPolyInfo& info) const override {
    return std::abs(info.GetFloat("CTQC") - info.GetFloat("CC")) > kSwingTol &&
           std::abs(info.GetFloat("CK")) > kSwingTol;
  }
  geom::THVNPolygon2d Outline(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double h = info.GetFloat("CTQC") / 2, cc = info.GetFloat("CC") / 2;
    const double ck = info.GetFloat("CK");
    // The acute angle between a slanted side and the wall. The absolute value makes it serve both
    // a front narrower than the wall side and a wider one.
    const double theta = std::atan(ck / std::abs(h - cc));
    auto slab = [&](const char* overhang) {
      const double x = info.GetFloat(overhang);
      // Moving a slanted side outwards by x shifts its foot on the wall line by x / sin(theta),
      // while the front simply moves by x. With CTQC 3000, CC 1800, CK 600 and x 100, theta is 45
      // degrees, w0 about 1641.4 and y0 700.
      const double w0 = h + x / std::sin(theta), y0 = ck + x;
      // Follows the shifted side from the wall to depth y0. The half width shrinks on the way when
      // the wall side is the longer one and grows otherwise; in the example above wf is 1641.4 -
      // 700 = 941.4.
      const double wf = h >= cc ? w0 - y0 / std::tan(theta) : w0 + y0 / std::tan(theta);
      return TPoints{{w0, 0}, {wf, y0}, {-wf, y0}, {-w0, 0}};
    };
    // Listed clockwise, as the start of the band needs it; the inner ceiling and floor therefore
    // reverse it.
    const TPoints inner{{-h, 0}, {-cc, ck}, {cc, ck}, {h, 0}};
    auto ring = [&](const char* overhang) {
      TPoints points = inner;
      const TPoints outer = slab(overhang);
      points.insert(points.end(), outer.begin(), outer.end());
      return points;
    };
    switch (kind) {
      case kInnerCeiling:
      case kInnerFloor:
        return Reversed(Polygon(inner));
      case kBottomSlab:
        return Polygon(slab("X1"));
      case kTopSlab:
        return Polygon(slab("X2"));
      case kOuterCeiling:
        return Polygon(ring("X2"));
      case kOuterFloor:
        return Polygon(ring("X1"));
      default:
        return {};
    }
  }
  TLines Lines(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double h = info.GetFloat("CTQC") / 2, cc = info.GetFloat("CC") / 2;
    const double ck = info.GetFloat("CK");
    if (kind == kWindow || kind == kBase)
      return LinesOf(Seg({-h, 0}, {-cc, ck}), Seg({h, 0}, {cc, ck}), Seg({-cc, ck}, {cc, ck}));
    if (kind == kOpening) {
      const double dk = info.GetFloat("DK") / 2;
      return LinesOf(Seg({-dk, 0}, {dk, 0}));
    }
    return {};
  }

 protected:
  std::vector<const char*> PlanParamNames() const override {
    return {"CTQC", "CC", "CK", "X1", "X2", "DK"};
  }
  int WindowLineCount() const override { return 3; }
};

// Triangle: CTQC at the wall, apex (0, CK).
class T184ParamEDOFunc : public TSwingWinParamEDOFunc {
 public:
  // Both lengths end up in a divisor: h directly in theta, and CK through sin(theta), which is 0
  // when CK is 0.
  bool InDomain(const TParamPolyInfo& info) const override {
    return std::abs(info.GetFloat("CTQC")) > kSwingTol && std::abs(info.GetFloat("CK")) > kSwingTol;
  }
  geom::THVNPolygon2d Outline(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double h = info.GetFloat("CTQC") / 2, ck = info.GetFloat("CK");
    // The angle at the foot of the triangle, between its side and the wall.
    const double theta = std::atan(ck / h);
    auto slab = [&](const char* overhang, double& w0, double& ya) {
      const double x = info.GetFloat(overhang);
      // A side moved outwards by x cuts the wall line x / sin(theta) further out and the centre
      // line x / cos(theta) higher. With CTQC 2400, CK 900 and x 60, sin is 0.6 and cos 0.8, so w0
      // is 1200 + 100 = 1300 and ya is 900 + 75 = 975, which keeps the slope of 0.75.
      w0 = h + x / std::sin(theta);
      ya = ck + x / std::cos(theta);
    };
    double w0 = 0, ya = 0;
    switch (kind) {
      case kInnerCeiling:
      case kInnerFloor:
        return Polygon({{h, 0}, {0, ck}, {-h, 0}});
      case kBottomSlab:
      case kTopSlab:
        slab(kind == kBottomSlab ? "X1" : "X2", w0, ya);
        return Polygon({{w0, 0}, {0, ya}, {-w0, 0}});
      case kOuterCeiling:
      case kOuterFloor:
        slab(kind == kOuterFloor ? "X1" : "X2", w0, ya);
        // The outer triangle is walked counterclockwise from the right foot to the left one, then
        // the inner one back over its apex, which leaves a band open at the wall.
        return Polygon({{h, 0}, {w0, 0}, {0, ya}, {-w0, 0}, {-h, 0}, {0, ck}});
      default:
        return {};
    }
  }
  TLines Lines(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double h = info.GetFloat("CTQC") / 2, ck = info.GetFloat("CK");
    // Two pieces that meet at the apex, from the left foot to the right one.
    if (kind == kWindow || kind == kBase)
      return LinesOf(Seg({-h, 0}, {0, ck}), Seg({0, ck}, {h, 0}));
    if (kind == kOpening) {
      const double dk = info.GetFloat("DK") / 2;
      return LinesOf(Seg({-dk, 0}, {dk, 0}));
    }
    return {};
  }

 protected:
  std::vector<const char*> PlanParamNames() const override {
    return {"CTQC", "CK", "X1", "X2", "DK"};
  }
  int WindowLineCount() const override { return 2; }
};

// Circular segment: chord CTQC on the wall, rise CK.
class T185ParamEDOFunc : public TSwingWinParamEDOFunc {
 public:
  // The radius of the circle through (w, 0), (0, b) and (-w, 0).
  static double Radius(double w, double b) { return (b * b + w * w) / (2 * b); }

  // Radius divides by the rise, which is CK for the window and CK plus the overhang for each slab.
  // A negative overhang as large as CK would make the slab's rise zero.
  bool InDomain(const TParamPolyInfo& info) const override {
    const double ck = info.GetFloat("CK");
    return std::abs(ck) > kSwingTol && std::abs(ck + info.GetFloat("X1")) > kSwingTol &&
           std::abs(ck + info.GetFloat("X2")) > kSwingTol;
  }
  geom::THVNPolygon2d Outline(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double h = info.GetFloat("CTQC") / 2, ck = info.GetFloat("CK");
    // With a half chord of 1200 and a rise of 400 the radius is (160000 + 1440000) / 800 = 2000,
    // which puts the centre at y = -1600.
    const double r = Radius(h, ck);
    auto slab = [&](const char* overhang, geom::THVNPolygon2d& polygon) {
      const double x = info.GetFloat(overhang);
      // The overhang is added at the wall line and at the crown, and a new radius is worked out
      // from both, so the slab's edge is not concentric with the window. In the example above x
      // 100 gives w 1300, b 500 and a radius of 1940, not 2100.
      const double w = h + x, b = ck + x, rs = Radius(w, b);
      // An arc point starts an arc that ends at the next point. The slab's edge is two arcs
      // meeting at the crown, and the line point closes it along the wall.
      polygon.AddArcPoint({w, 0}, geom::THVNArcType::CCW, rs);
      polygon.AddArcPoint({0, b}, geom::THVNArcType::CCW, rs);
      polygon.AddLinePoint({-w, 0});
    };
    geom::THVNPolygon2d polygon;
    switch (kind) {
      case kInnerCeiling:
      case kInnerFloor:
        // One arc over the whole chord, then the straight edge back along the wall.
        polygon.AddArcPoint({h, 0}, geom::THVNArcType::CCW, r);
        polygon.AddLinePoint({-h, 0});
        break;
      case kBottomSlab:
        slab("X1", polygon);
        break;
      case kTopSlab:
        slab("X2", polygon);
        break;
      case kOuterCeiling:
      case kOuterFloor:
        // The window's arc is taken clockwise here, against the slab's arcs that follow, so that
        // both together enclose just the band between them.
        polygon.AddArcPoint({-h, 0}, geom::THVNArcType::CW, r);
        polygon.AddLinePoint({h, 0});
        slab(kind == kOuterFloor ? "X1" : "X2", polygon);
        break;
      default:
        break;
    }
    return polygon;
  }
  TLines Lines(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double h = info.GetFloat("CTQC") / 2, ck = info.GetFloat("CK");
    const double r = Radius(h, ck);
    // Two arcs of the same radius, split at the crown (0, CK), so the window has two pieces. They
    // run clockwise because they go from negative to positive x over the crown.
    if (kind == kWindow || kind == kBase)
      return LinesOf(std::make_unique<geom::THVNArc2d>(THVNVector2d{-h, 0}, r,
                                                       geom::THVNArcType::CW, THVNVector2d{0, ck}),
                     std::make_unique<geom::THVNArc2d>(THVNVector2d{0, ck}, r,
                                                       geom::THVNArcType::CW, THVNVector2d{h, 0}));
    if (kind == kOpening) {
      const double dk = info.GetFloat("DK") / 2;
      return LinesOf(Seg({-dk, 0}, {dk, 0}));
    }
    return {};
  }

 protected:
  std::vector<const char*> PlanParamNames() const override {
    return {"CTQC", "CK", "X1", "X2", "DK"};
  }
  int WindowLineCount() const override { return 2; }
};

// Corner forms 186-188: the window wraps a building corner at O; its main part runs along
// x up to CC1 - CC2, the wing lies at x < 0 between y = CK1 - CK2 and y = CK1.
class TCornerParamEDOFunc : public TSwingWinParamEDOFunc {
 public:
  // The parameters and corner points of the inner outline. CC1 is the full length of the front
  // with the wing's CC2 included, and CK1 the full depth with the wing's CK2 included.
  struct TCorner {
    double CC1, CC2, CK1, CK2;
    THVNVector2d A, B, C, D, E, O;
  };
  static TCorner CornerOf(const TParamPolyInfo& info) {
    TCorner k;
    k.CC1 = info.GetFloat("CC1");
    k.CC2 = info.GetFloat("CC2");
    k.CK1 = info.GetFloat("CK1");
    k.CK2 = info.GetFloat("CK2");
    // With CC1 2400, CC2 600, CK1 1500 and CK2 600 the points are A (0, 900), B (-600, 900), C
    // (-600, 1500), D (1800, 1500) and E (1800, 0).
    k.A = {0, k.CK1 - k.CK2};
    k.B = {-k.CC2, k.CK1 - k.CK2};
    k.C = {-k.CC2, k.CK1};
    k.D = {k.CC1 - k.CC2, k.CK1};
    k.E = {k.CC1 - k.CC2, 0};
    k.O = {0, 0};
    return k;
  }

 protected:
  // The inner outline and the opening's two legs, alike in the three forms.
  geom::THVNPolygon2d InnerOutline(const TCorner& k) const {
    // A to O go round clockwise, hence the reversal. The edges E-O and O-A are the wall sides,
    // which get no window line in these forms.
    return Reversed(Polygon({k.A, k.B, k.C, k.D, k.E, k.O}));
  }
  TLines OpeningLegs(const TParamPolyInfo& info) const {
    // The legs meet at O: one comes up the y axis over the length D2, the other goes along the x
    // axis over D1. They are two pieces, as OpeningPieceCount() says.
    return LinesOf(Seg({0, -info.GetFloat("D2")}, {0, 0}), Seg({0, 0}, {info.GetFloat("D1"), 0}));
  }
  int OpeningPieceCount() const override { return 2; }
};

// Form 186 has windows on all four free edges, from A round to E, and one overhang that is the
// same along all of them.
class T186ParamEDOFunc : public TCornerParamEDOFunc {
 public:
  geom::THVNPolygon2d Outline(std::int32_t kind, const TParamPolyInfo& info) const override {
    const TCorner k = CornerOf(info);
    // X1 belongs to the bottom slab and the floor band, X2 to the top slab and the ceiling band,
    // so a slab and its band share their outer edge.
    auto x = [&](std::int32_t forKind) {
      return info.GetFloat(forKind == kBottomSlab || forKind == kOuterFloor ? "X1" : "X2");
    };
    switch (kind) {
      case kInnerCeiling:
      case kInnerFloor:
        return InnerOutline(k);
      case kBottomSlab:
      case kTopSlab: {
        const double o = x(kind);
        // The free edges move out by o while the points on the axes stay on them. With the sizes
        // given at CornerOf and o 100 the corners are (0, 800), (-700, 800), (-700, 1600), (1900,
        // 1600), (1900, 0) and O.
        return Reversed(Polygon({{0, k.CK1 - k.CK2 - o},
                                 {-k.CC2 - o, k.CK1 - k.CK2 - o},
                                 {-k.CC2 - o, k.CK1 + o},
                                 {k.CC1 - k.CC2 + o, k.CK1 + o},
                                 {k.CC1 - k.CC2 + o, 0},
                                 k.O}));
      }
      case kOuterCeiling:
      case kOuterFloor: {
        const double o = x(kind);
        // From A to E along the window, then back along the slab's edge to the y axis, where the
        // outline closes between y = CK1 - CK2 - o and A.
        return Polygon({k.A,
                        k.B,
                        k.C,
                        k.D,
                        k.E,
                        {k.CC1 - k.CC2 + o, 0},
                        {k.CC1 - k.CC2 + o, k.CK1 + o},
                        {-k.CC2 - o, k.CK1 + o},
                        {-k.CC2 - o, k.CK1 - k.CK2 - o},
                        {0, k.CK1 - k.CK2 - o}});
      }
      default:
        return {};
    }
  }
  TLines Lines(std::int32_t kind, const TParamPolyInfo& info) const override {
    const TCorner k = CornerOf(info);
    // One continuous chain from A to E, so each piece starts where the one before it ends.
    if (kind == kWindow || kind == kBase)
      return LinesOf(Seg(k.A, k.B), Seg(k.B, k.C), Seg(k.C, k.D), Seg(k.D, k.E));
    if (kind == kOpening) return OpeningLegs(info);
    return {};
  }

 protected:
  std::vector<const char*> PlanParamNames() const override {
    return {"CC1", "CC2", "CK1", "CK2", "X1", "X2", "D1", "D2"};
  }
  int WindowLineCount() const override { return 4; }
};

// As 186 with a side board of thickness CBH at the positive-x end.
class T187ParamEDOFunc : public TCornerParamEDOFunc {
 public:
  geom::THVNPolygon2d Outline(std::int32_t kind, const TParamPolyInfo& info) const override {
    const TCorner k = CornerOf(info);
    const double cbh = info.GetFloat("CBH");
    auto x = [&](std::int32_t forKind) {
      return info.GetFloat(forKind == kBottomSlab || forKind == kOuterFloor ? "X1" : "X2");
    };
    switch (kind) {
      case kInnerCeiling:
      case kInnerFloor:
        return InnerOutline(k);
      case kBottomSlab:
      case kTopSlab: {
        const double o = x(kind);
        // At the positive-x end the slab reaches over the board by its thickness CBH and takes no
        // overhang there; the other free edges keep the overhang o.
        return Reversed(Polygon({{0, k.CK1 - k.CK2 - o},
                                 {-k.CC2 - o, k.CK1 - k.CK2 - o},
                                 {-k.CC2 - o, k.CK1 + o},
                                 {k.CC1 - k.CC2 + cbh, k.CK1 + o},
                                 {k.CC1 - k.CC2 + cbh, 0},
                                 k.O}));
      }
      case kOuterCeiling:
      case kOuterFloor: {
        const double o = x(kind);
        // The band stops at the board's inner face, x = CC1 - CC2, because the board stands on the
        // slab beyond it. It therefore has no part along D-E.
        return Polygon({k.A,
                        k.B,
                        k.C,
                        k.D,
                        {k.CC1 - k.CC2, k.CK1 + o},
                        {-k.CC2 - o, k.CK1 + o},
                        {-k.CC2 - o, k.CK1 - k.CK2 - o},
                        {0, k.CK1 - k.CK2 - o}});
      }
      default:
        return {};
    }
  }
  TLines Lines(std::int32_t kind, const TParamPolyInfo& info) const override {
    const TCorner k = CornerOf(info);
    const double cbh = info.GetFloat("CBH"), x2 = info.GetFloat("X2");
    const double end = k.CC1 - k.CC2;
    switch (kind) {
      case kWindow:
      case kBase:
        // The edge D-E has no window, since the side board closes that end.
        return LinesOf(Seg(k.A, k.B), Seg(k.B, k.C), Seg(k.C, k.D));
      case kOpening:
        return OpeningLegs(info);
      case kSideBoard:
        // The axis runs through the middle of the board's thickness and ends at the top slab's
        // front edge, CK1 + X2. With the inner face at 1800 and CBH 200 it lies at x = 1900.
        return LinesOf(Seg({end + cbh / 2, 0}, {end + cbh / 2, k.CK1 + x2}));
      // Kinds 12 and 13 split the board's inner face at the window's front line: 12 lies inside
      // the window, 13 is the stretch outside under the overhang. Kind 14 is the whole outer face.
      case 12:
        return LinesOf(Seg({end, 0}, {end, k.CK1}));
      case 13:
        return LinesOf(Seg({end, k.CK1}, {end, k.CK1 + x2}));
      case 14:
        return LinesOf(Seg({end + cbh, 0}, {end + cbh, k.CK1 + x2}));
      default:
        return {};
    }
  }

 protected:
  std::vector<const char*> PlanParamNames() const override {
    return {"CC1", "CC2", "CK1", "CK2", "X1", "X2", "D1", "D2", "CBH"};
  }
  int WindowLineCount() const override { return 3; }
};

// As 186 with a right board (YCBH) at the positive-x end and a left board (ZCBH) below the
// wing's inner edge.
class T188ParamEDOFunc : public TCornerParamEDOFunc {
 public:
  geom::THVNPolygon2d Outline(std::int32_t kind, const TParamPolyInfo& info) const override {
    const TCorner k = CornerOf(info);
    const double ycbh = info.GetFloat("YCBH"), zcbh = info.GetFloat("ZCBH");
    auto x = [&](std::int32_t forKind) {
      return info.GetFloat(forKind == kBottomSlab || forKind == kOuterFloor ? "X1" : "X2");
    };
    switch (kind) {
      case kInnerCeiling:
      case kInnerFloor:
        return InnerOutline(k);
      case kBottomSlab:
      case kTopSlab: {
        const double o = x(kind);
        // Each board replaces the overhang at its end: the slab reaches out by ZCBH below the wing
        // and by YCBH at positive x. The overhang o is left at the front and at the wing's far end
        // only.
        return Reversed(Polygon({{0, k.CK1 - k.CK2 - zcbh},
                                 {-k.CC2 - o, k.CK1 - k.CK2 - zcbh},
                                 {-k.CC2 - o, k.CK1 + o},
                                 {k.CC1 - k.CC2 + ycbh, k.CK1 + o},
                                 {k.CC1 - k.CC2 + ycbh, 0},
                                 k.O}));
      }
      case kOuterCeiling:
      case kOuterFloor: {
        const double o = x(kind);
        // The band covers just the two window edges B-C and C-D. It ends flush with the boards'
        // inner faces, at y = CK1 - CK2 and x = CC1 - CC2.
        return Polygon({k.B,
                        k.C,
                        k.D,
                        {k.CC1 - k.CC2, k.CK1 + o},
                        {-k.CC2 - o, k.CK1 + o},
                        {-k.CC2 - o, k.CK1 - k.CK2}});
      }
      default:
        return {};
    }
  }
  TLines Lines(std::int32_t kind, const TParamPolyInfo& info) const override {
    const TCorner k = CornerOf(info);
    const double ycbh = info.GetFloat("YCBH"), zcbh = info.GetFloat("ZCBH");
    const double x2 = info.GetFloat("X2");
    const double end = k.CC1 - k.CC2, wing = k.CK1 - k.CK2;
    switch (kind) {
      case kWindow:
      case kBase:
        return LinesOf(Seg(k.B, k.C), Seg(k.C, k.D));
      case kOpening:
        return OpeningLegs(info);
      case kRightBoard:
        // As the side board of 187, with the thickness YCBH.
        return LinesOf(Seg({end + ycbh / 2, 0}, {end + ycbh / 2, k.CK1 + x2}));
      case kLeftBoard:
        // Lies half a thickness below the wing's inner edge and runs from x = 0 to the top slab's
        // edge at -CC2 - X2. With wing 900 and ZCBH 200 that is y = 800.
        return LinesOf(Seg({0, wing - zcbh / 2}, {-k.CC2 - x2, wing - zcbh / 2}));
      case 15:
        return LinesOf(Seg({end, 0}, {end, k.CK1}));
      case 16:
        return LinesOf(Seg({end, k.CK1}, {end, k.CK1 + x2}));
      case 17:
        return LinesOf(Seg({end + ycbh, 0}, {end + ycbh, k.CK1 + x2}));
      case 18:
        // Kinds 18 to 20 repeat the scheme of 15 to 17 along the left board: the inner face within
        // the window, its stretch beyond the window, and the whole outer face at wing - ZCBH.
        return LinesOf(Seg({0, wing}, {-k.CC2, wing}));
      case 19:
        return LinesOf(Seg({-k.CC2, wing}, {-k.CC2 - x2, wing}));
      case 20:
        return LinesOf(Seg({0, wing - zcbh}, {-k.CC2 - x2, wing - zcbh}));
      default:
        return {};
    }
  }

 protected:
  std::vector<const char*> PlanParamNames() const override {
    return {"CC1", "CC2", "CK1", "CK2", "X1", "X2", "D1", "D2", "YCBH", "ZCBH"};
  }
  int WindowLineCount() const override { return 2; }
  int RightBoardCount() const override { return 1; }
  int LeftBoardCount() const override { return 1; }
};

// Corner quadrant: the window over x from 0 to CC1 and y from 0 to CK1.
class T189ParamEDOFunc : public TSwingWinParamEDOFunc {
 public:
  // The walls lie along x = 0 and y = 0. The window has two free edges, which meet at (CC1, CK1).
  geom::THVNPolygon2d Outline(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double cc = info.GetFloat("CC1"), ck = info.GetFloat("CK1");
    auto x = [&](std::int32_t forKind) {
      return info.GetFloat(forKind == kBottomSlab || forKind == kOuterFloor ? "X1" : "X2");
    };
    switch (kind) {
      case kInnerCeiling:
      case kInnerFloor:
        return Reversed(Polygon({{0, ck}, {cc, ck}, {cc, 0}, {0, 0}}));
      case kBottomSlab:
      case kTopSlab: {
        const double o = x(kind);
        // Only the free edges move out, so the slab still starts at x = 0 and y = 0. With CC1
        // 1200, CK1 900 and o 100 its far corner is (1300, 1000).
        return Reversed(Polygon({{0, ck + o}, {cc + o, ck + o}, {cc + o, 0}, {0, 0}}));
      }
      case kOuterCeiling:
      case kOuterFloor: {
        const double o = x(kind);
        // An L-shaped band: along the window to (cc, 0), then back along the slab's edge to the y
        // axis.
        return Polygon({{0, ck}, {cc, ck}, {cc, 0}, {cc + o, 0}, {cc + o, ck + o}, {0, ck + o}});
      }
      default:
        return {};
    }
  }
  TLines Lines(std::int32_t kind, const TParamPolyInfo& info) const override {
    const double cc = info.GetFloat("CC1"), ck = info.GetFloat("CK1");
    if (kind == kWindow || kind == kBase)
      return LinesOf(Seg({0, ck}, {cc, ck}), Seg({cc, ck}, {cc, 0}));
    if (kind == kOpening) return LinesOf(Seg({0, 0}, {info.GetFloat("D1"), 0}));
    return {};
  }

 protected:
  std::vector<const char*> PlanParamNames() const override {
    return {"CC1", "CK1", "X1", "X2", "D1"};
  }
  int WindowLineCount() const override { return 2; }
};

// ---- the property writer ----

class TSwingWinElementFunc : public TParamElementFunc {
 public:
  // Writes the properties that depend on the kind alone and not on the plan form. Each branch that
  // reads parameters checks them first, so a missing name raises before that branch writes a
  // field.
  void WriteSubProps(std::int32_t kind, const TParamSubRows& rows,
                     const TParamPolyInfo& info) const override {
    auto integer = [&](const char* name) { return base::Variant(info.GetInt(name)); };
    switch (kind) {
      case kTopSlab:
        RequireParams(info, {"H2"});
        SetRowValue(rows, "Thickness", integer("H2"));
        break;
      case kBottomSlab:
        RequireParams(info, {"H1"});
        SetRowValue(rows, "Thickness", integer("H1"));
        break;
      case kWindow:
        SetRowValue(rows, "FrameThickness", base::Variant(5));
        break;
      case kBase:
        // ZK is not among ParamNames(), so this is where its presence is checked.
        RequireParams(info, {"ZK", "ZG"});
        SetRowValue(rows, "SectionTypeID", base::Variant(0));
        SetRowValue(rows, "SectionWidth", integer("ZK"));
        SetRowValue(rows, "SectionHeight", integer("ZG"));
        // Comes last so that the section type, width and height have already been written.
        if (rows.Element) MXTElementSectionBuilder::RefreshElementSection(rows.Element);
        break;
      case kSideBoard:
      case kRightBoard:
      case kLeftBoard: {
        // The three boards differ only in the parameter that gives their thickness.
        const char* name = kind == kSideBoard ? "CBH" : kind == kRightBoard ? "YCBH" : "ZCBH";
        RequireParams(info, {name});
        SetRowValue(rows, "Thickness", integer(name));
        SetRowValue(rows, "Type", base::Variant(0));
        auto dict = rows.Element ? DictionaryOf(*rows.Element, "MaterialDict") : nullptr;
        const std::string material = RowText(rows, "Material");
        const std::string normal = NormaliseWallMaterial(dict.get(), material);
        // Written only when the name really changes, so a material that already names concrete
        // leaves the field untouched.
        if (normal != material) SetRowValue(rows, "Material", base::Variant(normal));
        break;
      }
      // The board faces inside the window get 0; their stretches beyond it and the outer faces get
      // 1.
      case 12:
      case 15:
      case 18:
        SetRowValue(rows, "InnerOuterFlag", base::Variant(0));
        break;
      case 13:
      case 14:
      case 16:
      case 17:
      case 19:
      case 20:
        SetRowValue(rows, "InnerOuterFlag", base::Variant(1));
        break;
      default:
        break;
    }
  }
  std::int32_t GetSubElementType(std::int32_t kind) const override {
    return MXTParamElementUtils::SubElementType(kSwingWinType, kind);
  }
  std::string GetSubNamePattern(std::int32_t kind) const override {
    return MXTParamElementUtils::SubNamePattern(kSwingWinType, kind);
  }
};

// One constant writer serves all the forms. It is static because the info objects keep a plain
// pointer to it.
const TSwingWinElementFunc& SwingWinWriter() {
  static const TSwingWinElementFunc writer;
  return writer;
}

// The kinds 0-20 in order, with the parameters each depends on.
std::shared_ptr<TParamElementInfo> SwingWinInfo(bool rectangle) {
  auto info = std::make_shared<TParamElementInfo>();
  info->ElementFunc = &SwingWinWriter();
  // Parents have lower numbers than their children (0 before 5 and 6, 9 to 11 before 12 to 20), so
  // this order lists a parent ahead of its children.
  for (std::int32_t kind = 0; kind <= kLastKind; ++kind) {
    std::vector<std::string> names;
    switch (kind) {
      case kTopSlab:
      case kInnerCeiling:
        names = {"H2"};
        break;
      case kBase:
        names = {"ZK", "ZG"};
        break;
      case kOuterCeiling:
        // The rectangle has separate overhangs for each end and slab, X4 to X6 for the top; the
        // other forms have one per slab, X2 for the top.
        names = rectangle ? std::vector<std::string>{"H2", "X4", "X5", "X6"}
                          : std::vector<std::string>{"H2", "X2"};
        break;
      case kOuterFloor:
        names =
            rectangle ? std::vector<std::string>{"X1", "X2", "X3"} : std::vector<std::string>{"X1"};
        break;
      case kSideBoard:
      case 12:
      case 14:
        names = {"CBH"};
        break;
      case 13:
        // The length of this line is X2 itself. In the rectangle X2 is an end overhang of the
        // bottom slab, so it is left out there; kinds 16 and 19 follow the same rule.
        names = rectangle ? std::vector<std::string>{"CBH"} : std::vector<std::string>{"CBH", "X2"};
        break;
      case kRightBoard:
      case 15:
      case 17:
        names = {"YCBH"};
        break;
      case 16:
        names =
            rectangle ? std::vector<std::string>{"YCBH"} : std::vector<std::string>{"YCBH", "X2"};
        break;
      case kLeftBoard:
      case 18:
      case 20:
        names = {"ZCBH"};
        break;
      case 19:
        names =
            rectangle ? std::vector<std::string>{"ZCBH"} : std::vector<std::string>{"ZCBH", "X2"};
        break;
      default:
        break;
    }
    info->SubElements.push_back({kind, std::move(names)});
  }
  return info;
}

}  // namespace

// ---- the common part ----

TMXTElementDrawObj* TSwingWinParamEDOFunc::GetSubParent(TMXTParamElementDrawObj& element,
                                                        std::int32_t kind, int shapeIndex) const {
  // Ceilings hang on the top slab and the face lines on their board. The rest, floors included,
  // belong to the window element itself, which -1 stands for.
  std::int32_t parentKind = -1;
  if (kind == kInnerCeiling || kind == kOuterCeiling)
    parentKind = kTopSlab;
  else if (kind >= 12 && kind <= 14)
    parentKind = kSideBoard;
  else if (kind >= 15 && kind <= 17)
    parentKind = kRightBoard;
  else if (kind >= 18 && kind <= 20)
    parentKind = kLeftBoard;
  if (parentKind < 0) return &element;
  const auto parents = element.GetSubEDOsByParamSubID(parentKind);
  // The n-th child shape goes to the n-th parent of that kind. The result is null when there is no
  // such parent, for example when a form has no board.
  return shapeIndex >= 0 && shapeIndex < static_cast<int>(parents.size()) ? parents[shapeIndex]
                                                                          : nullptr;
}

void TSwingWinParamEDOFunc::AfterCreateSub(TMXTElementDrawObj& sub) const {
  if (sub.GetElementTypeID() == kSwingSlab) PaintStyle(sub, kSwingWinSlabColour);
}

std::vector<const char*> TSwingWinParamEDOFunc::ParamNames() const {
  // The five height parameters that SetSubElevations needs in each form, followed by the form's
  // own plan parameters.
  std::vector<const char*> names = {"H1", "ZG", "CG", "H2", "DG"};
  for (const char* name : PlanParamNames()) names.push_back(name);
  return names;
}

std::vector<std::unique_ptr<TMXTShape>> TSwingWinParamEDOFunc::BuildSubShapes(
    std::int32_t kind, const zeb::IZEBRecord& kindRecord, const TParamPolyInfo& info) const {
  // Checked before a shape is made, so an incomplete text raises instead of giving a partial set.
  RequireParams(info, ParamNames());
  std::vector<std::unique_ptr<TMXTShape>> shapes;
  // Window and base lines get the kind's record for their section; openings, boards and face lines
  // get none.
  auto lines = [&](int count, const zeb::IZEBRecord* sectionRow) {
    for (int i = 0; i < count; ++i) shapes.push_back(NewLine(sectionRow));
  };
  if (IsFaceKind(kind))
    shapes.push_back(NewFace());
  else if (kind == kWindow || kind == kBase)
    lines(WindowLineCount(), &kindRecord);
  else if (kind == kOpening)
    lines(OpeningPieceCount(), nullptr);
  else if (kind == kSideBoard)
    lines(1, nullptr);
  else if (kind == kRightBoard)
    lines(RightBoardCount(), nullptr);
  else if (kind == kLeftBoard)
    lines(LeftBoardCount(), nullptr);
  else if (kind > kLeftBoard && kind <= kLastKind)
    lines(1, nullptr);
  return shapes;
}

void TSwingWinParamEDOFunc::SetSubShapes(std::int32_t kind,
                                         const std::vector<TMXTElementDrawObj*>& subs,
                                         const TParamPolyInfo& info) const {
  RequireParams(info, ParamNames());
  // The parameter check above comes first, so an incomplete text raises even when there is nothing
  // to fill.
  if (subs.empty() || kind < 0 || kind > kLastKind) return;
  const bool inDomain = InDomain(info);
  if (IsFaceKind(kind)) {
    // Outline is evaluated only inside the domain, which its divisions rely on. Otherwise the
    // empty polygon replaces the earlier outline, so no outdated face remains.
    SetFaceOutline(*subs.front(), inDomain ? Outline(kind, info) : geom::THVNPolygon2d());
    return;
  }
  TLines lines = Lines(kind, info);
  // Pairs curves and sub-elements by index and stops at the shorter list; a surplus sub-element
  // keeps its axis. Lines has already run outside the domain too, but its curves are then dropped
  // for empty lines.
  for (std::size_t i = 0; i < lines.size() && i < subs.size(); ++i)
    SetAxis(*subs[i], inDomain ? std::move(lines[i]) : std::make_unique<geom::THVNLine2d>());
}

void TSwingWinParamEDOFunc::SetSubElevations(std::int32_t kind,
                                             const std::vector<TMXTElementDrawObj*>& subs,
                                             double parentBottom,
                                             const TParamPolyInfo& info) const {
  RequireParams(info, ParamNames());
  const double e = parentBottom;
  const double h1 = info.GetFloat("H1"), zg = info.GetFloat("ZG"), cg = info.GetFloat("CG");
  // Heights build up from here. With parentBottom 3000, H1 100, ZG 500, CG 1500 and H2 100, the
  // floor top is 3100, the window reaches from 3600 to 5100 and the top slab ends at 5200.
  const double floorTop = h1 + e;  // the bottom slab's top
  for (TMXTElementDrawObj* sub : subs) {
    switch (kind) {
      case kTopSlab:
        WriteTopElev(*sub, floorTop + zg + cg + info.GetFloat("H2"));
        break;
      case kBottomSlab:
      case kInnerFloor:
      case kOuterFloor:
        // The floor faces share the bottom slab's top, so all three get the same elevation.
        WriteTopElev(*sub, floorTop);
        break;
      case kWindow:
        WriteLineElevs(*sub, floorTop + zg, floorTop + zg, floorTop + zg + cg, floorTop + zg + cg);
        break;
      case kOpening: {
        // DG is measured from the bottom slab's top and not from the window's sill: a DG of 2000
        // gives 5100 in the example above.
        const double top = floorTop + info.GetFloat("DG");
        WriteLineElevs(*sub, floorTop, floorTop, top, top);
        break;
      }
      case kBase:
        // Only the bottom is set: the base stands on the slab, and its height ZG is written as the
        // section height by WriteSubProps.
        WriteLineElevs(*sub, floorTop, floorTop, kNoValue, kNoValue);
        break;
      case kSideBoard:
      case kRightBoard:
      case kLeftBoard:
        // The boards fill the whole height between the two slabs, from the floor top to the
        // window's top.
        WriteLineElevs(*sub, floorTop, floorTop, floorTop + cg + zg, floorTop + cg + zg);
        break;
      // Ceilings and the board face lines get no elevation here.
      default:
        break;
    }
  }
}

namespace MXTParamSwingWin {

void Register() {
  // Static because the registry is handed plain pointers to these objects, which therefore have to
  // outlive this call.
  static const T179ParamEDOFunc f179;
  static const T183ParamEDOFunc f183;
  static const T184ParamEDOFunc f184;
  static const T185ParamEDOFunc f185;
  static const T186ParamEDOFunc f186;
  static const T187ParamEDOFunc f187;
  static const T188ParamEDOFunc f188;
  static const T189ParamEDOFunc f189;
  const std::pair<std::int32_t, const TParamEDOFunc*> funcs[] = {
      {179, &f179}, {183, &f183}, {184, &f184}, {185, &f185},
      {186, &f186}, {187, &f187}, {188, &f188}, {189, &f189}};
  for (const auto& [type, func] : funcs) {
    MXTParamElementDrawObj::RegisterParamEDOFunc(type, func);
    // Each type gets its own info object; only 179 has the rectangle's parameter names.
    MXTParamElementUtils::RegisterParamElementInfo(type, SwingWinInfo(type == 179));
  }
}

}  // namespace MXTParamSwingWin

}  // namespace mxt
