#pragma once

// Moving, rotating and mirroring plane objects, and the world-to-device transform of plan
// drawings.

#include "geom/curve.h"
#include "geom/polygon.h"

namespace geom {

struct THVNMoveFunc2d {
  static void Move(THVNVector2d& p, const THVNVector2d& v) { p += v; }
  static void Move(THVNCustomLine2d& curve, const THVNVector2d& v);
  static void Move(THVNPolygon2d& polygon, const THVNVector2d& v);
  static void Move(THVNMultiPolygon2d& polygon, const THVNVector2d& v);
};

// Rotation about a centre by angle, counter-clockwise (clockwise when ccw is false).
struct THVNRotateFunc2d {
  static void Rotate(THVNVector2d& p, const THVNVector2d& center, double angle, bool ccw = true);
  static void Rotate(THVNCustomLine2d& curve, const THVNVector2d& center, double angle,
                     bool ccw = true);
  static void Rotate(THVNPolygon2d& polygon, const THVNVector2d& center, double angle,
                     bool ccw = true);
  static void Rotate(THVNMultiPolygon2d& polygon, const THVNVector2d& center, double angle,
                     bool ccw = true);
};

// Reflection in the line through two points (or a curve's chord line). A mirrored curve
// swaps its sense (arc kind 1 <-> 2, 3 <-> 4). A mirrored polygon keeps its orientation:
// its vertex order is reversed, so callers find named vertices again afterwards.
struct THVNMirrorFunc2d {
  static void Mirror(THVNVector2d& p, const THVNVector2d& a, const THVNVector2d& b);
  static void Mirror(THVNCustomLine2d& curve, const THVNVector2d& a, const THVNVector2d& b);
  static void Mirror(THVNPolygon2d& polygon, const THVNVector2d& a, const THVNVector2d& b);
  static void Mirror(THVNMultiPolygon2d& polygon, const THVNVector2d& a, const THVNVector2d& b);
  template <class T>
  static void Mirror(T& obj, const THVNCustomLine2d& axis) {
    Mirror(obj, axis.StartPt(), axis.EndPt());
  }
};

// World millimetres to device pixels (y down) and back: a zoom (pixels per millimetre)
// and an anchor, a world point that sits at a device point.
class THVNCoordTrans {
 public:
  // Fits the world box into a device area of that size, centred, keeping proportions.
  void ZoomAll(const THVNBox2d& world, double deviceWidth, double deviceHeight);
  // Shifts the picture by device pixels.
  void Pan(double dx, double dy);
  // Multiplies the zoom by factor about the anchored point (a factor not above 0 is ignored).
  void SetScale(double factor);
  // Anchors: the world point shows at the device point from now on.
  void SetCoordTransParam(const THVNVector2d& world, const THVNVector2d& device);
  double Zoom() const { return FZoom; }
  void SetZoom(double zoom) {
    if (zoom > 0) FZoom = zoom;
  }

  THVNVector2d WorldToDevice(const THVNVector2d& w) const;
  THVNVector2d DeviceToWorld(const THVNVector2d& d) const;
  double WorldToDevice(double length) const { return length * FZoom; }
  double DeviceToWorld(double length) const { return length / FZoom; }

 private:
  double FZoom = 1;
  THVNVector2d FWorld;   // anchor in world units
  THVNVector2d FDevice;  // where it shows
};

}  // namespace geom
