/*
 * Draws a parametric stair's railing as a chain of runs laid out from the stair's named
 * parameters. DrawParamStair fetches the parameters, DrawStairRailing selects the model-view stack
 * and dispatches on the type, and one layout per type or pair of types works out plan lines and
 * levels for two building blocks, the sloping flight and the level landing. Both blocks sweep a
 * handrail and then step the matrix from baluster to baluster under their own matrix guard. A
 * parameter that cannot be read raises an exception, which drops the remaining runs but keeps
 * those already drawn.
 */
#include "view/element/param_stair_edo_3d.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "base/exception.h"
#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "geom/solid_polyhedron.h"
#include "model/param/param_element.h"
#include "model/param/param_element_utils.h"
#include "view/gl/gl_canvas.h"
#include "view/scene/scene_object.h"

namespace view {

namespace {

using geom::THVNLine2d;
using geom::THVNVector2d;
using view::gl::TGLCanvas;

// The handrail's section: 60 wide, 70 high, hung from the middle of its top side.
constexpr double kRailWidth = 60;
constexpr double kRailHeight = 70;
// The railing stands this far above the treads it follows.
constexpr double kRailLift = 1000;
constexpr double kBalusterRadius = 15;
constexpr int kBalusterSlices = 10;
// A baluster stops short of the rail over it.
constexpr double kBalusterGap = 10;

// Keeps the canvas's model-view stack as found, also when a run stops half-way.
class TStairMatrixGuard {
 public:
  // PushMatrix acts on whichever stack is selected, so the model-view mode must be set before a
  // guard is made.
  explicit TStairMatrixGuard(TGLCanvas& canvas) : FCanvas(canvas) { FCanvas.PushMatrix(); }
  ~TStairMatrixGuard() { FCanvas.PopMatrix(); }
  TStairMatrixGuard(const TStairMatrixGuard&) = delete;
  TStairMatrixGuard& operator=(const TStairMatrixGuard&) = delete;

 private:
  TGLCanvas& FCanvas;
};

// Holds references only, so the canvas and the parameters must outlive it. Each run starts from
// the stair's own frame and restores it, so no run depends on the matrix left by another.
class TStairRailing {
 public:
  TStairRailing(TGLCanvas& canvas, const mxt::TParamPolyInfo& info)
      : FCanvas(canvas), FInfo(info) {}

  double F(const char* name) const { return FInfo.GetFloat(name); }
  // Widened to double so that counts mix with lengths; callers cast back to int for a loop count.
  double I(const char* name) const { return FInfo.GetInt(name); }

  // The rail section swept along the plan path from level a at its start to b at its end.
  void HandrailBar(const THVNLine2d& path, double a, double b) {
    geom::THVNPolygon2d rect;
    rect.AddLinePoint({0, 0});
    rect.AddLinePoint({kRailWidth, 0});
    rect.AddLinePoint({kRailWidth, kRailHeight});
    rect.AddLinePoint({0, kRailHeight});
    geom::THVNMultiPolygon2d section;
    section.Add(rect);
    const geom::THVNBox2d box = section.Box();
    // The box runs from (0, 0) to (60, 70), so ref is (30, 70): the bar is centred on the path and
    // its top lies at the given level plus kRailLift.
    const THVNVector2d ref{(box.X1 + box.X2) / 2, box.Y2};
    const geom::THVNPolyhedron3d solid = geom::THVNPolyhedron3d::Create(
        section, path, ref, a + kRailLift, b + kRailLift, false, 0, 2);
    // Cut into triangles before Begin, so a failure while building the solid leaves no primitive
    // open.
    geom::THVNTrigon3dArray trigons;
    solid.GetTrigons(trigons);
    if (trigons.empty()) return;
    FCanvas.Begin(view::gl::TGLPrimitive::Triangles);
    for (const geom::THVNTrigon3d& t : trigons) {
      FCanvas.Normal(t.Normal.X, t.Normal.Y, t.Normal.Z);
      for (const geom::THVNPoint3d* p : {&t.P1, &t.P2, &t.P3}) FCanvas.Vertex(p->X, p->Y, p->Z);
    }
    FCanvas.End();
  }

  // A round baluster standing on the current origin, kBalusterGap short of h.
  void Baluster(double h) {
    const double height = h - kBalusterGap;
    FCanvas.Begin(view::gl::TGLPrimitive::TriangleStrip);
    for (int i = 0; i <= kBalusterSlices; ++i) {
      // The remainder turns the last step, i = 10, back into angle 0, so the strip closes on
      // exactly the vertices it began with.
      const double a = 2 * std::numbers::pi * (i % kBalusterSlices) / kBalusterSlices;
      const double s = std::sin(a), c = std::cos(a);
      FCanvas.Normal(s, c, 0);
      FCanvas.Vertex(kBalusterRadius * s, kBalusterRadius * c, 0);
      FCanvas.Vertex(kBalusterRadius * s, kBalusterRadius * c, height);
    }
    FCanvas.End();
  }

  // A flight of n treads of height s along baseline A from level z0, its rail on R: one
  // baluster in the middle of each tread, each a step above the one before.
  void FlightRun(const THVNLine2d& A, const THVNLine2d& R, int n, double s, double z0) {
    TStairMatrixGuard guard(FCanvas);
    FCanvas.Translate(0, 0, z0);
    const double total = (n + 1) * s;
    const double length = A.Length();
    // The divisions below need a positive length; the guard still restores the matrix on this
    // return.
    if (!(length > 0)) return;
    // Turns a rail end's distance along A into a rise. With n = 9, s = 150 and treads of 300, A is
    // 3000 long and rises 1500; an end 2850 along it gets 2850 * 1500 / 3000 = 1425, plus s =
    // 1575. That equals the step count times the height plus half a step, the level at which the
    // adjoining landing rail starts.
    const double t1 = geom::THVNPositionFunc2d::LengthAtPoint(A, R.StartPt()) * total / length;
    const double t2 = geom::THVNPositionFunc2d::LengthAtPoint(A, R.EndPt()) * total / length;
    HandrailBar(R, t1 + s, t2 + s);
    const double d = length / (n + 1);
    const THVNVector2d u = (A.EndPt() - A.StartPt()) * (1 / length);
    const THVNVector2d p = A.StartPt() + u * (d / 2);
    // The translations add up: the first baluster stands half a tread in and one step up, and the
    // loop adds n more. With the numbers above it ends at 150 + 75 + 1000 - 10 = 1215, ten below
    // the rail's top line at that point.
    FCanvas.Translate(p.X, p.Y, s);
    Baluster(s / 2 + kRailLift);
    for (int i = 0; i < n; ++i) {
      FCanvas.Translate(u.X * d, u.Y * d, s);
      Baluster(s / 2 + kRailLift);
    }
  }

  // A level rail along R at E + q with balusters at its start, middle and end.
  void LandingRun(const THVNLine2d& R, double E, double q) {
    TStairMatrixGuard guard(FCanvas);
    // Drawn before the translation because its levels already contain E. The layouts pass half a
    // step height as q, which carries the rail on at the level where the flight's rail ended.
    HandrailBar(R, E + q, E + q);
    const double length = R.Length();
    // Half the rail as a vector. A rail without length gives zero, so the three balusters coincide
    // and nothing is divided by zero.
    const THVNVector2d v =
        length > 0 ? (R.EndPt() - R.StartPt()) * (1 / length) * (length / 2) : THVNVector2d{};
    FCanvas.Translate(R.StartPt().X, R.StartPt().Y, E);
    Baluster(kRailLift + q);
    for (int i = 0; i < 2; ++i) {
      FCanvas.Translate(v.X, v.Y, 0);
      Baluster(kRailLift + q);
    }
  }

  void Draw(std::int32_t type);

 private:
  void Draw255();
  void Draw257Or258(bool is258);
  void Draw259Or262(bool is262);
  void Draw260();
  void Draw261();

  TGLCanvas& FCanvas;
  const mxt::TParamPolyInfo& FInfo;
};

THVNLine2d StairLine(double x1, double y1, double x2, double y2) {
  return THVNLine2d({x1, y1}, {x2, y2});
}

void TStairRailing::Draw(std::int32_t type) {
  switch (type) {
    case 255:
      Draw255();
      break;
    case 257:
    case 258:
      Draw257Or258(type == 258);
      break;
    case 259:
    case 262:
      Draw259Or262(type == 262);
      break;
    case 260:
      Draw260();
      break;
    case 261:
      Draw261();
      break;
    default:
      break;  // no railing
  }
}

// Two opposite flights with a landing rail at either end. With LTKD 2600, TJKD 200 and LGJB 50, y1
// is 1450 and y2 is 1150. Each run starts where the rail before it ended, so a changed end point
// or level must be changed in its neighbour too.
void TStairRailing::Draw255() {
  const double y1 = (F("LTKD") + F("TJKD")) / 2 + F("LGJB");
  const double y2 = (F("LTKD") - F("TJKD")) / 2 - F("LGJB");
  const double w = F("TBKD"), n1 = F("N1"), h = F("TBGD");
  const int n = static_cast<int>(I("N1"));
  // The rail line is as long as the baseline but set back half a tread: with N1 = 9 and TBKD = 300
  // the baseline runs 0 to 3000 and the rail -150 to 2850.
  FlightRun(StairLine(0, y1, w * (n1 + 1), y1), StairLine(-w / 2, y1, w * (n1 + 0.5), y1), n, h, 0);
  LandingRun(StairLine(w * (n1 + 0.5), y1, w * (n1 + 0.5), y2), h * (n1 + 1), h / 2);
  FlightRun(StairLine(n1 * w, y2, -w, y2), StairLine(w * (n1 + 0.5), y2, -w / 2, y2), n, h,
            h * (n1 + 1));
  LandingRun(StairLine(-w / 2, y2, -w / 2, y1), (n1 + 1) * h * 2, h / 2);
}

// Both types share the first flight, the cross rail after it and the closing rail. The level
// stretch along y2 follows the second flight for 257 and precedes it for 258.
void TStairRailing::Draw257Or258(bool is258) {
  const double y1 = (F("LTKD") + F("TJKD")) / 2 + F("LGJB");
  const double y2 = (F("LTKD") - F("TJKD")) / 2 - F("LGJB");
  const double n1 = F("N1"), n2 = F("N2");
  const double w1 = F("TB1KD"), h1 = F("TB1GD"), w2 = F("TB2KD"), h2 = F("TB2GD");
  const double pt2 = F("PT2CD");
  const double x0 = pt2 + n2 * w2;
  const double l1 = n1 * w1;
  const double e1 = h1 * (n1 + 1);
  const double e2 = h2 * (n2 + 1) + e1;
  FlightRun(StairLine(x0 - l1, y1, x0 + w1, y1), StairLine(x0 - l1 - w1 / 2, y1, x0 + w1 / 2, y1),
            static_cast<int>(I("N1")), h1, 0);
  LandingRun(StairLine(x0 + w1 / 2, y1, x0 + w1 / 2, y2), e1, h1 / 2);
  if (!is258) {
    FlightRun(StairLine(x0, y2, pt2 - static_cast<int>(I("TB2KD")), y2),
              StairLine(x0 + w1 / 2, y2, pt2 - w2 / 2, y2), static_cast<int>(I("N2")), h2, e1);
    LandingRun(StairLine(pt2 - w2 / 2, y2, -w2 / 2, y2), e2, h2 / 2);
  } else {
    // With PT2CD 600, N2 8 and both tread widths 300, x0 is 3000 and this rail runs from 3150 back
    // to 2550, where the next flight's rail begins.
    LandingRun(StairLine(x0 + w1 / 2, y2, w2 * (n2 + 0.5), y2), e1, h1 / 2);
    FlightRun(StairLine(w2 * n2, y2, -w2, y2), StairLine(w2 / 2 + w2 * n2, y2, -w2 / 2, y2),
              static_cast<int>(I("N2")), h2, e1);
  }
  LandingRun(StairLine(-w2 / 2, y2, -w2 / 2, y1), e2, h2 / 2);
}

// The first flight climbs along y and the second turns along x; type 262 adds a third that runs
// back towards lower y, and a closing rail across.
void TStairRailing::Draw259Or262(bool is262) {
  const double lg = F("LGJB"), t1 = F("T1KD"), n1 = F("N1"), n2 = F("N2");
  const double w1 = F("TB1KD"), h1 = F("TB1GD"), w2 = F("TB2KD"), h2 = F("TB2GD");
  const double xr = t1 - lg;
  const double yr = lg + n1 * w1;
  const double e1 = h1 * (I("N1") + 1);
  FlightRun(StairLine(xr, 0, xr, w1 * (n1 + 1)), StairLine(xr, -w1 / 2, xr, w1 * (n1 + 0.5)),
            static_cast<int>(I("N1")), h1, 0);
  // The second rail starts where the first ends, or at (xr, yr) on the three-flight stair.
  const THVNVector2d start = is262 ? THVNVector2d{xr, yr} : THVNVector2d{xr, w1 * (n1 + 0.5)};
  FlightRun(StairLine(t1, yr, w2 * (n2 + 1) + t1, yr),
            StairLine(start.X, start.Y, w2 * (n2 + 1) + t1 - w2 / 2, yr), static_cast<int>(I("N2")),
            h2, e1);
  if (!is262) return;
  // Read only after two flights are drawn, so a stair lacking one of these values still shows
  // them.
  const double n3 = F("N3"), w3 = F("TB3KD"), h3 = F("TB3GD");
  const double x3 = lg + t1 + n2 * w2;
  const double y3 = n1 * w1 - w3 * (n3 + 1);
  FlightRun(StairLine(x3, n1 * w1, x3, y3), StairLine(x3, yr, x3, w3 / 2 + y3),
            static_cast<int>(I("N3")), h3, h2 * (I("N2") + 1) + e1);
  LandingRun(StairLine(x3, w3 / 2 + y3, xr, w3 / 2 + y3),
             h3 * (n3 + 1) + h2 * (n2 + 1) + h1 * (n1 + 1), h3 / 2);
}

// Two flights in one straight line with a level stretch between. With N1 9, PT1CD 1200 and both
// tread widths 300, x1 is 3900 and the level rails run from 2850 to 3750.
void TStairRailing::Draw260() {
  const double lg = F("LGJB"), n1 = F("N1"), n2 = F("N2");
  const double w1 = F("TB1KD"), h1 = F("TB1GD"), w2 = F("TB2KD"), h2 = F("TB2GD");
  const double x1 = F("PT1CD") + n1 * w1;
  // Both sides: the lines at y = LGJB, then moved across to LTKD - LGJB.
  const double across = I("LTKD") - 2 * lg;
  auto side = [](double x1s, double x2s, double y, double dy) {
    return StairLine(x1s, y + dy, x2s, y + dy);
  };
  for (double dy : {0.0, across}) {
    FlightRun(side(0, w1 * (n1 + 1), lg, dy), side(-w1 / 2, w1 * (n1 + 0.5), lg, dy),
              static_cast<int>(I("N1")), h1, 0);
  }
  for (double dy : {0.0, across})
    LandingRun(side(w1 * (n1 + 0.5), x1 - w2 / 2, lg, dy), h1 * (n1 + 1), h1 / 2);
  for (double dy : {0.0, across}) {
    FlightRun(side(x1, w2 * (n2 + 1) + x1, lg, dy),
              side(x1 - w2 / 2, w2 * (n2 + 1) + x1 - w2 * 0.5, lg, dy), static_cast<int>(I("N2")),
              h2, h1 * (n1 + 1));
  }
}

void TStairRailing::Draw261() {
  const double y = F("LTKD") - F("LGJB");
  const double w1 = F("TB1KD"), n1 = F("N1");
  FlightRun(StairLine(0, y, w1 * (n1 + 1), y), StairLine(-w1 / 2, y, w1 * (n1 + 0.5), y),
            static_cast<int>(I("N1")), F("TB1GD"), 0);
}

}  // namespace

// True also when there is nothing to draw: no parametric element, no canvas or no parameters.
bool DrawParamStair(const mxt::TMXTElementDrawObj& stair, scene::TGLRenderContext& ctx) {
  const auto* param = dynamic_cast<const mxt::TMXTParamElementDrawObj*>(&stair);
  if (!param || !ctx.Canvas) return true;
  const std::unique_ptr<mxt::TParamPolyInfo> info = param->GetParamPolyInfo();
  return !info || DrawStairRailing(*info, *ctx.Canvas);
}

bool DrawStairRailing(const mxt::TParamPolyInfo& info, TGLCanvas& canvas) {
  // Selected before the first run because the guards push and pop the current stack; the mode
  // stays model-view afterwards.
  canvas.MatrixMode(view::gl::TGLMatrixMode::ModelView);
  try {
    TStairRailing(canvas, info).Draw(info.GetType());
  } catch (const base::Exception&) {
    // A damaged parameter text: the railing ends with the runs drawn so far.
    return false;
  }
  return true;
}

}  // namespace view
