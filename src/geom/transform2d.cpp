/*
 * Moves, rotates and mirrors points, curves, polygons and multipolygons in place, and converts
 * between plan and device coordinates. Curve edits go through MapCurve, and polygon rotation and
 * mirroring through MapPolygon, which take a point map and a flag telling whether that map
 * reverses orientation. The multipolygon versions repeat the polygon version on each item.
 * ZoomAll, Pan, SetScale and SetCoordTransParam change a shared zoom and anchor pair, which the
 * two conversions then read.
 */
#include "geom/transform2d.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace geom {

namespace {

// A reflection reverses the turning direction but not the length of an arc, so major kinds map to
// major kinds. A kind outside the four comes back unchanged.
THVNArcType SwapArcSense(THVNArcType t) {
  switch (t) {
    case THVNArcType::CCW:
      return THVNArcType::CW;
    case THVNArcType::CW:
      return THVNArcType::CCW;
    case THVNArcType::CCWMajor:
      return THVNArcType::CWMajor;
    case THVNArcType::CWMajor:
      return THVNArcType::CCWMajor;
    default:
      return t;
  }
}

// Applies a point map to a curve; a reflection also swaps an arc's sense.
void MapCurve(THVNCustomLine2d& curve, const std::function<THVNVector2d(const THVNVector2d&)>& f,
              bool reflect) {
  // The arc is rebuilt from its mapped ends and its old radius, so f must preserve distances; a
  // scaling map would leave the radius wrong for the new ends.
  if (auto* arc = dynamic_cast<THVNArc2d*>(&curve)) {
    THVNArc2d moved(f(arc->StartPt()), arc->Radius(),
                    reflect ? SwapArcSense(arc->Kind()) : arc->Kind(), f(arc->EndPt()));
    *arc = moved;
    return;
  }
  curve.SetExactVertex(f(curve.StartPt()), f(curve.EndPt()));
}

void MapPolygon(THVNPolygon2d& polygon, const std::function<THVNVector2d(const THVNVector2d&)>& f,
                bool reflect) {
  for (THVNVertex2d& v : polygon.Vertices()) {
    v.Pt = f(v.Pt);
    if (reflect) v.ArcType = SwapArcSense(v.ArcType);
  }
  // A reflection turned the orientation over: reversing the order turns it back.
  if (reflect) polygon.Reverse();
}

}  // namespace

void THVNMoveFunc2d::Move(THVNCustomLine2d& curve, const THVNVector2d& v) {
  MapCurve(
      curve, [&](const THVNVector2d& p) { return p + v; }, false);
}

void THVNMoveFunc2d::Move(THVNPolygon2d& polygon, const THVNVector2d& v) {
  // A translation leaves arc senses and orientation alone, so only the points change. v is read
  // again for each vertex and must not refer to one of this polygon's own points.
  for (THVNVertex2d& x : polygon.Vertices()) x.Pt += v;
}

void THVNMoveFunc2d::Move(THVNMultiPolygon2d& polygon, const THVNVector2d& v) {
  for (int i = 0; i < polygon.GetCount(); ++i) Move(polygon.GetItems(i), v);
}

void THVNRotateFunc2d::Rotate(THVNVector2d& p, const THVNVector2d& center, double angle, bool ccw) {
  // Turns the offset from the centre, then adds the centre back: (2, 1) about (1, 1) by a
  // counter-clockwise quarter turn has offset (1, 0), which becomes (0, 1) and gives (1, 2).
  p = center + (p - center).Rotate(ccw ? angle : -angle);
}

void THVNRotateFunc2d::Rotate(THVNCustomLine2d& curve, const THVNVector2d& center, double angle,
                              bool ccw) {
  double a = ccw ? angle : -angle;
  MapCurve(
      curve, [&](const THVNVector2d& p) { return center + (p - center).Rotate(a); }, false);
}

void THVNRotateFunc2d::Rotate(THVNPolygon2d& polygon, const THVNVector2d& center, double angle,
                              bool ccw) {
  double a = ccw ? angle : -angle;
  MapPolygon(
      polygon, [&](const THVNVector2d& p) { return center + (p - center).Rotate(a); }, false);
}

void THVNRotateFunc2d::Rotate(THVNMultiPolygon2d& polygon, const THVNVector2d& center, double angle,
                              bool ccw) {
  for (int i = 0; i < polygon.GetCount(); ++i) Rotate(polygon.GetItems(i), center, angle, ccw);
}

namespace {
// The returned map holds copies of a and u, so it stays valid after the arguments are gone and
// does not shift while the object being mirrored changes.
std::function<THVNVector2d(const THVNVector2d&)> Reflector(const THVNVector2d& a,
                                                           const THVNVector2d& b) {
  THVNVector2d u = (b - a).Normal();
  return [a, u](const THVNVector2d& p) {
    // A zero u means that a and b give no direction; without this test the formula below would
    // yield 2a - p, a half turn about a.
    if (u.X == 0 && u.Y == 0) return p;
    THVNVector2d d = p - a;
    // The foot is the projection of p on the line. For the X axis and p = (3, 4), the inner
    // product is 3, the foot (3, 0) and the result (3, -4).
    THVNVector2d foot = a + u * d.InnerProduct(u);
    return foot * 2.0 - p;
  };
}
}  // namespace

void THVNMirrorFunc2d::Mirror(THVNVector2d& p, const THVNVector2d& a, const THVNVector2d& b) {
  p = Reflector(a, b)(p);
}

void THVNMirrorFunc2d::Mirror(THVNCustomLine2d& curve, const THVNVector2d& a,
                              const THVNVector2d& b) {
  MapCurve(curve, Reflector(a, b), true);
}

void THVNMirrorFunc2d::Mirror(THVNPolygon2d& polygon, const THVNVector2d& a,
                              const THVNVector2d& b) {
  MapPolygon(polygon, Reflector(a, b), true);
}

void THVNMirrorFunc2d::Mirror(THVNMultiPolygon2d& polygon, const THVNVector2d& a,
                              const THVNVector2d& b) {
  for (int i = 0; i < polygon.GetCount(); ++i) Mirror(polygon.GetItems(i), a, b);
}

// --- THVNCoordTrans -----------------------------------------------------------------------

void THVNCoordTrans::ZoomAll(const THVNBox2d& world, double deviceWidth, double deviceHeight) {
  // The negated comparisons also refuse NaN sizes.
  if (world.IsEmpty() || !(deviceWidth > 0) || !(deviceHeight > 0)) return;
  double w = world.Width(), h = world.Height();
  double zx = w > 0 ? deviceWidth / w : 0, zy = h > 0 ? deviceHeight / h : 0;
  // The smaller ratio makes both sides fit: a 1000 x 500 world on a 200 x 200 device gives 0.2 and
  // 0.4, so 0.2. A flat box has one ratio at 0, and the larger picks the usable one. A single
  // point gives 0 for both, which keeps the old zoom but still centres.
  double z = (zx > 0 && zy > 0) ? std::min(zx, zy) : std::max(zx, zy);
  if (z > 0 && std::isfinite(z)) FZoom = z;
  FWorld = world.Center();
  FDevice = {deviceWidth * 0.5, deviceHeight * 0.5};
}

void THVNCoordTrans::Pan(double dx, double dy) {
  if (std::isfinite(dx) && std::isfinite(dy)) FDevice += THVNVector2d{dx, dy};
}

void THVNCoordTrans::SetScale(double factor) {
  if (factor > 0 && std::isfinite(factor)) FZoom *= factor;
}

void THVNCoordTrans::SetCoordTransParam(const THVNVector2d& world, const THVNVector2d& device) {
  FWorld = world;
  FDevice = device;
}

THVNVector2d THVNCoordTrans::WorldToDevice(const THVNVector2d& w) const {
  // Y is subtracted because device y grows downwards. With world (0, 0) anchored at device (100,
  // 100) and zoom 0.5, the point (10, 20) lands on (105, 90).
  return {FDevice.X + (w.X - FWorld.X) * FZoom, FDevice.Y - (w.Y - FWorld.Y) * FZoom};
}

THVNVector2d THVNCoordTrans::DeviceToWorld(const THVNVector2d& d) const {
  return {FWorld.X + (d.X - FDevice.X) / FZoom, FWorld.Y - (d.Y - FDevice.Y) / FZoom};
}

}  // namespace geom
