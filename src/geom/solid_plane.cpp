/*
 * Builds planes from a point and a normal, answers distance, elevation and line queries on them,
 * and streams them. Construction settles the unit normal that the queries rely on; they do not
 * look at the valid flag themselves, so callers test IsValid first.
 */
#include "geom/solid_plane.h"

#include <cmath>

#include "base/stream.h"

namespace geom {

THVNPlane3d::THVNPlane3d(const THVNPoint3d& point, const THVNPoint3d& normal, double error1,
                         double error2)
    : FPoint(point), FError1(error1), FError2(error2) {
  double l = normal.Length();
  FValid = l > 0 && std::isfinite(l) && point.IsFinite();
  // Falls back to the upright normal, so FNormal has unit length even in an invalid plane.
  FNormal = FValid ? normal * (1 / l) : THVNPoint3d{0, 0, 1};
}

THVNPlane3d THVNPlane3d::FromPoints(const THVNPoint3d& p0, const THVNPoint3d& p1,
                                    const THVNPoint3d& p2) {
  return THVNPlane3d(p0, (p1 - p0).CrossProduct(p2 - p1));
}

bool THVNPlane3d::IsParallelism(const THVNPlane3d& other, double tol) const {
  return FNormal.CrossProduct(other.FNormal).Length() <= tol;
}

bool THVNPlane3d::IsSamePlane(const THVNPlane3d& other, double tol) const {
  // Opposite normals also have a zero cross product; the positive inner product tells the two
  // senses apart.
  return FNormal.InnerProduct(other.FNormal) > 0 && IsParallelism(other, kPlaneTolerance) &&
         std::fabs(GetDistance(other.FPoint)) <= tol;
}

bool THVNPlane3d::ZAt(double x, double y, double& z) const {
  if (std::fabs(FNormal.Z) < 1e-12) return false;
  // With point (0, 0, 0) and normal (0.6, 0, 0.8), x = 4 gives z = -2.4 / 0.8 = -3.
  z = FPoint.Z - (FNormal.X * (x - FPoint.X) + FNormal.Y * (y - FPoint.Y)) / FNormal.Z;
  return std::isfinite(z);
}

bool THVNPlane3d::IntersectLine(const THVNPoint3d& p, const THVNPoint3d& dir,
                                THVNPoint3d& result) const {
  double den = dir.InnerProduct(FNormal);
  double len = dir.Length();
  // Scaling by len makes the parallel test independent of how long dir is.
  if (!(len > 0) || std::fabs(den) <= 1e-12 * len) return false;
  double t = -GetDistance(p) / den;
  THVNPoint3d r = p + dir * t;
  if (!r.IsFinite()) return false;
  result = r;
  return true;
}

THVNPoint3d THVNPlane3d::XAxis() const {
  // This is (0, 0, 1) x normal, hence horizontal; it vanishes when the normal is vertical.
  THVNPoint3d h{-FNormal.Y, FNormal.X, 0};
  if (h.Length() < 1e-12) return {1, 0, 0};
  return h.Normal();
}

void THVNPlane3d::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter w(stream);
  w.WriteUInt8(1);
  SavePointToStream(stream, FPoint);
  SavePointToStream(stream, FNormal);
  w.WriteDouble(FError1);
  w.WriteDouble(FError2);
  w.WriteBoolean(FValid);
}

void THVNPlane3d::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader r(stream);
  std::uint8_t version = r.ReadUInt8();
  if (version != 1) throw base::EReadError("Unknown plane layout " + std::to_string(version));
  THVNPoint3d point = LoadPoint3dFromStream(stream);
  THVNPoint3d normal = LoadPoint3dFromStream(stream);
  double e1 = r.ReadDouble();
  double e2 = r.ReadDouble();
  bool valid = r.ReadBoolean();
  // Taken as stored: normalising again could move the last bit.
  double l = normal.Length();
  if (valid && !(std::isfinite(l) && std::fabs(l - 1) < 1e-9))
    throw base::EReadError("Plane normal in the stream is not a unit vector");
  // Assigned only after the checks, so a rejected stream leaves the plane as it was.
  FPoint = point;
  FNormal = normal;
  FError1 = e1;
  FError2 = e2;
  FValid = valid;
}

}  // namespace geom
