#pragma once

// Plan curves: straight segments and circular arcs, full circles, and an owning list.
//
// An arc is given, as the callers store it, by its start, its radius, its kind and its end;
// the centre follows. An impossible arc (radius not above 0.001, or below half the chord
// beyond the tolerance) reports IsValidateArc false and behaves as the straight segment
// between its ends in every computation.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geom/plane_codes.h"
#include "geom/plane_seg.h"
#include "geom/vector2d.h"

namespace base {
class TStream;
}

namespace geom {

class THVNCustomLine2d {
 public:
  virtual ~THVNCustomLine2d() = default;

  virtual bool IsArc() const = 0;
  virtual std::unique_ptr<THVNCustomLine2d> Clone() const = 0;

  const THVNVector2d& StartPt() const { return FStart; }
  const THVNVector2d& EndPt() const { return FEnd; }
  virtual void SetStartPt(const THVNVector2d& p) = 0;
  virtual void SetEndPt(const THVNVector2d& p) = 0;
  // Both ends at once (an arc keeps radius and kind).
  void SetExactVertex(const THVNVector2d& start, const THVNVector2d& end);

  double Length() const { return Seg().Length(); }
  // Unit tangents at the start, at the end, and at the projection of a point.
  THVNVector2d StartDirection() const { return Seg().StartTangent(); }
  THVNVector2d EndDirection() const { return Seg().EndTangent(); }
  THVNVector2d DirectionAt(const THVNVector2d& p) const;
  // The point halfway along the curve (also its reference point).
  THVNVector2d MiddlePt() const { return Seg().MidPoint(); }
  THVNVector2d RefPoint() const { return MiddlePt(); }
  // Direction angle from start to end, in (-pi, pi].
  double Angle() const { return (FEnd - FStart).Angle(); }
  THVNBox2d Box() const { return Seg().Box(); }

  // Runs the other way; an arc swaps its sense (kind 1 <-> 2, 3 <-> 4).
  virtual void Reverse() = 0;
  // Lengthens both ends (ExtendBoth), the start (ExtendBack) or the end (ExtendForward) by
  // d along the curve; a negative d shortens, at most down to a point. An arc grows along
  // its circle, up to just under a full turn.
  void ExtendBoth(double d);
  void ExtendBack(double d);
  void ExtendForward(double d);

  // Curve stream: start and end (4 doubles); an arc adds its radius (double) and kind
  // (byte). Which of the two it is, the caller writes outside.
  virtual void SaveToStream(base::TStream& stream) const = 0;
  virtual void LoadFromStream(base::TStream& stream) = 0;

  // The value form the algorithms work on (a straight segment for an invalid arc).
  virtual detail::TSeg Seg() const = 0;
  // Takes over the geometry of a value form of the same kind of curve.
  virtual void AssignSeg(const detail::TSeg& s) = 0;

 protected:
  THVNVector2d FStart, FEnd;

 private:
  void Extend(double atStart, double atEnd);
};

class THVNLine2d final : public THVNCustomLine2d {
 public:
  THVNLine2d() = default;  // the empty line (0, 0)-(0, 0)
  THVNLine2d(const THVNVector2d& start, const THVNVector2d& end) {
    FStart = start;
    FEnd = end;
  }

  bool IsArc() const override { return false; }
  std::unique_ptr<THVNCustomLine2d> Clone() const override {
    return std::make_unique<THVNLine2d>(*this);
  }
  void SetStartPt(const THVNVector2d& p) override { FStart = p; }
  void SetEndPt(const THVNVector2d& p) override { FEnd = p; }
  void Reverse() override { std::swap(FStart, FEnd); }
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  detail::TSeg Seg() const override { return detail::TSeg::Line(FStart, FEnd); }
  void AssignSeg(const detail::TSeg& s) override {
    FStart = s.A;
    FEnd = s.B;
  }
};

class THVNArc2d final : public THVNCustomLine2d {
 public:
  THVNArc2d() = default;
  THVNArc2d(const THVNVector2d& start, double radius, THVNArcType kind, const THVNVector2d& end);
  // The arc about a centre from start to end in the given sense; the radius is the start's
  // distance from the centre.
  static THVNArc2d FromCenter(const THVNVector2d& center, const THVNVector2d& start,
                              const THVNVector2d& end, bool ccw);
  // From centre, radius, start angle and signed sweep (positive counter-clockwise).
  static THVNArc2d FromAngles(const THVNVector2d& center, double radius, double startAngle,
                              double sweep);

  bool IsArc() const override { return true; }
  std::unique_ptr<THVNCustomLine2d> Clone() const override {
    return std::make_unique<THVNArc2d>(*this);
  }
  void SetStartPt(const THVNVector2d& p) override;
  void SetEndPt(const THVNVector2d& p) override;
  void Reverse() override;
  void SaveToStream(base::TStream& stream) const override;
  void LoadFromStream(base::TStream& stream) override;
  detail::TSeg Seg() const override { return FSeg; }
  void AssignSeg(const detail::TSeg& s) override;

  THVNVector2d CenterPt() const { return FSeg.Arc ? FSeg.C : FStart.MiddlePoint(FEnd); }
  double Radius() const { return FRadius; }
  void SetRadius(double radius);
  THVNArcType Kind() const { return FKind; }
  void SetKind(THVNArcType kind);
  bool Clockwise() const { return FKind == THVNArcType::CW || FKind == THVNArcType::CWMajor; }
  // Unsigned sweep (0 for an invalid arc); start and end angles about the centre.
  double SweepAngle() const;
  double StartAngle() const { return FSeg.A0; }
  double EndAngle() const { return FSeg.A0 + FSeg.Sweep; }
  // False for an impossible arc: radius not above 0.001, or 2r < chord - tol.
  bool IsValidateArc(double tol = kTolerance) const;
  bool IsValidaty(double tol = kTolerance) const { return IsValidateArc(tol); }

 private:
  void Update();

  double FRadius = 0;
  THVNArcType FKind = THVNArcType::CCW;
  detail::TSeg FSeg;
};

// A full circle.
class THVNCircle2d {
 public:
  THVNCircle2d() = default;
  THVNCircle2d(const THVNVector2d& center, double radius) : FCenter(center), FRadius(radius) {}
  const THVNVector2d& Center() const { return FCenter; }
  double Radius() const { return FRadius; }
  void SetCenter(const THVNVector2d& c) { FCenter = c; }
  void SetRadius(double r) { FRadius = r; }
  double Area() const { return kPi * FRadius * FRadius; }
  double Perimeter() const { return kTwoPi * FRadius; }
  THVNBox2d Box() const {
    return {FCenter.X - FRadius, FCenter.Y - FRadius, FCenter.X + FRadius, FCenter.Y + FRadius};
  }

 private:
  THVNVector2d FCenter;
  double FRadius = 0;
};

// An owning list of curves.
class THVNSeg2dList {
 public:
  THVNSeg2dList() = default;
  THVNSeg2dList(const THVNSeg2dList& o) { *this = o; }
  THVNSeg2dList& operator=(const THVNSeg2dList& o);
  THVNSeg2dList(THVNSeg2dList&&) = default;
  THVNSeg2dList& operator=(THVNSeg2dList&&) = default;

  // Takes ownership; a null curve is ignored.
  void Add(std::unique_ptr<THVNCustomLine2d> curve);
  int Count() const { return static_cast<int>(FItems.size()); }
  THVNCustomLine2d& Items(int i) const { return *FItems.at(i); }
  void Delete(int i) { FItems.erase(FItems.begin() + i); }
  std::unique_ptr<THVNCustomLine2d> Extract(int i);
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<THVNCustomLine2d>> FItems;
};

// A new line or arc of a value form.
std::unique_ptr<THVNCustomLine2d> MakeCurve(const detail::TSeg& s);

// The arc from start to end of the given type whose value is its radius; the straight line
// when the type is None or the radius is impossible for the chord.
std::unique_ptr<THVNCustomLine2d> ArcFromTwoPoints(const THVNVector2d& start,
                                                   const THVNVector2d& end, THVNArcType type,
                                                   double value, double tol = kTolerance);
// The arc from p1 through p2 to p3; the straight line p1-p3 when the three are collinear
// within tol (or two of them coincide).
std::unique_ptr<THVNCustomLine2d> ArcFromThreePoints(const THVNVector2d& p1, const THVNVector2d& p2,
                                                     const THVNVector2d& p3,
                                                     double tol = kTolerance);

// Arc kind names in texts: "None", "CCW", "CW", "CCWMajor", "CWMajor"; read without regard
// to case, and "0" to "4" are read too. Anything else raises base::EConvertError.
std::string ArcTypeToString(THVNArcType kind);
THVNArcType StringToArcType(std::string_view text);

// Curve text "(x1,y1,x2,y2,radius,ArcTypeName)": kind None gives a line, any other an arc
// (start, radius, kind, end). A malformed text raises base::EConvertError.
std::string CurveToString(const THVNCustomLine2d& curve);
std::unique_ptr<THVNCustomLine2d> CurveFromString(std::string_view text);

// Shortest decimal text that reads back to the same double ("." as separator).
std::string FloatToText(double value);
// Reads a decimal number, blanks around allowed; raises base::EConvertError.
double TextToFloat(std::string_view text);

}  // namespace geom
