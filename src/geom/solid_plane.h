#pragma once

// Planes in space.

#include "geom/solid_point.h"

namespace base {
class TStream;
}

namespace geom {

// Tolerance of plane parallelism and of plane cuts.
inline constexpr double kPlaneTolerance = 0.000010123456789;

// A plane through a point with a unit normal. The two error coefficients travel with the
// plane for the callers (0 for exact planes, the tolerance for cut planes); no test here
// reads them.
class THVNPlane3d {
 public:
  // The horizontal plane z = 0 with normal (0, 0, 1).
  THVNPlane3d() = default;
  // The normal is normalised; a zero or non-finite normal gives an invalid plane.
  THVNPlane3d(const THVNPoint3d& point, const THVNPoint3d& normal, double error1 = 0,
              double error2 = 0);
  // Through p0 with normal (p1 - p0) x (p2 - p1); invalid for collinear points.
  static THVNPlane3d FromPoints(const THVNPoint3d& p0, const THVNPoint3d& p1,
                                const THVNPoint3d& p2);

  const THVNPoint3d& Point() const { return FPoint; }
  const THVNPoint3d& Normal() const { return FNormal; }
  double Error1() const { return FError1; }
  double Error2() const { return FError2; }
  // A plane with a usable normal.
  bool IsValid() const { return FValid; }

  // Signed distance, positive on the side the normal points to.
  double GetDistance(const THVNPoint3d& p) const { return (p - FPoint).InnerProduct(FNormal); }
  // The normals are parallel (either sense): |n1 x n2| within tol.
  bool IsParallelism(const THVNPlane3d& other, double tol = kPlaneTolerance) const;
  // Same plane with the same sense of normal within tol.
  bool IsSamePlane(const THVNPlane3d& other, double tol = kTolerance) const;
  // The plane's elevation above a plan point; false for a vertical plane.
  bool ZAt(double x, double y, double& z) const;
  // Moves the plane's point by d along the normal.
  void MovePoint(double d) { FPoint += FNormal * d; }
  void SetPoint(const THVNPoint3d& p) { FPoint = p; }
  // Turns the normal around (the point stays).
  void Reverse() { FNormal = -FNormal; }
  THVNPlane3d Reversed() const {
    THVNPlane3d r = *this;
    r.Reverse();
    return r;
  }
  // Where the line through p along dir meets the plane; false when it runs parallel.
  bool IntersectLine(const THVNPoint3d& p, const THVNPoint3d& dir, THVNPoint3d& result) const;
  // The foot of p on the plane.
  THVNPoint3d Project(const THVNPoint3d& p) const { return p - FNormal * GetDistance(p); }
  // The x axis of the plane's own frame (texture axes): horizontal and in the plane, so
  // that (x axis, normal x x axis, normal) is right-handed; (1, 0, 0) for a horizontal plane.
  THVNPoint3d XAxis() const;
  THVNPoint3d YAxis() const { return FNormal.CrossProduct(XAxis()); }

  // Plane stream: u8 layout version (1), point (3 x f64), unit normal (3 x f64), the two
  // error coefficients (2 x f64), u8 valid flag.
  void SaveToStream(base::TStream& stream) const;
  void LoadFromStream(base::TStream& stream);

 private:
  friend class THVNPackedPolyhedron3d;  // puts planes back bit for bit

  THVNPoint3d FPoint;
  THVNPoint3d FNormal{0, 0, 1};
  double FError1 = 0;
  double FError2 = 0;
  bool FValid = true;
};

}  // namespace geom
