/*
 * Builds, measures, moves, merges and streams polyhedral solids kept as one vertex list and faces
 * whose loops hold numbers into it. Vertices go in before the faces that use them, since AddFace
 * checks the numbers and grows the box from them. Area, volume and closedness all rest on loop
 * direction, so code that mirrors a solid must also reverse its loops. Changes of geometry drop
 * FExact, which would otherwise describe the old shape. Rotate, Mirror and MirrorZ only work out a
 * matrix and a translation and leave the rest to Transform.
 */
#include "geom/solid_polyhedron.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/stream.h"
#include "geom/impl/solid_mesh.h"

namespace geom {

namespace {

// Sums the cross products of successive corners taken from the loop's first point, which keeps the
// terms small far from the origin. For a unit square the four terms are 0, 1, 1 and 0; half their
// sum gives length 1, the area. The direction follows the loop's sense, so a hole comes out
// opposite to its outer loop.
THVNPoint3d NewellNormal(const std::vector<THVNPoint3d>& pts, const std::vector<int>& loop) {
  THVNPoint3d n;
  std::size_t k = loop.size();
  if (k == 0) return n;
  const THVNPoint3d& o = pts[loop[0]];
  for (std::size_t i = 0; i < k; ++i) {
    THVNPoint3d a = pts[loop[i]] - o;
    THVNPoint3d b = pts[loop[(i + 1) % k]] - o;
    n += a.CrossProduct(b);
  }
  return n * 0.5;  // area vector
}

bool SamePlaneBits(const THVNPlane3d& a, const THVNPlane3d& b) {
  return a.Point() == b.Point() && a.Normal() == b.Normal() && a.Error1() == b.Error1() &&
         a.Error2() == b.Error2() && a.IsValid() == b.IsValid();
}

}  // namespace

// The exact form goes before the reference is handed out, because changes made through it cannot
// be seen here. The box is not updated either: call BuildBox after changing loops.
THVNFace3d& THVNPolyhedron3d::MutableFace(int i) {
  FExact.reset();
  return FFaces.at(i);
}

void THVNPolyhedron3d::Clear() {
  FExact.reset();
  FVertices.clear();
  FFaces.clear();
  FBox = HVNBox3d{};
  FSpiralFlight.reset();
}

// The box stays as it is until a face uses the vertex.
int THVNPolyhedron3d::AddVertex(const THVNPoint3d& p) {
  FExact.reset();
  FVertices.push_back(p);
  return static_cast<int>(FVertices.size()) - 1;
}

int THVNPolyhedron3d::AddFace(THVNFace3d face) {
  if (face.Loops.empty()) return -1;
  // All loops are checked before anything is changed, so a refused face leaves the box and the
  // face list as they were.
  for (const auto& loop : face.Loops) {
    if (loop.size() < 3) return -1;
    for (int v : loop)
      if (v < 0 || v >= VertexCount()) return -1;
  }
  for (const auto& loop : face.Loops)
    for (int v : loop) FBox.Add(FVertices[v]);
  FExact.reset();
  FFaces.push_back(std::move(face));
  return FaceCount() - 1;
}

int THVNPolyhedron3d::AddPlanarFace(const std::vector<THVNPoint3d>& points, int index) {
  if (points.size() < 3) return -1;
  return AddPlanarFace(THVNPlane3d::FromPoints(points[0], points[1], points[2]), points, index);
}

int THVNPolyhedron3d::AddPlanarFace(const THVNPlane3d& plane,
                                    const std::vector<THVNPoint3d>& points, int index) {
  if (points.size() < 3) return -1;
  THVNFace3d face;
  face.Plane = plane;
  face.Index = index;
  face.Loops.emplace_back();
  // Each point becomes a new vertex even where an equal one exists. A cube made of six such faces
  // has 24 vertices and no shared edges, so IsClosed answers false for it; faces meant to share
  // edges go through AddVertex and AddFace.
  for (const THVNPoint3d& p : points) face.Loops[0].push_back(AddVertex(p));
  return AddFace(std::move(face));
}

// Only vertices used by some loop count; a vertex without a face does not widen the box.
void THVNPolyhedron3d::BuildBox() {
  FBox = HVNBox3d{};
  for (const THVNFace3d& f : FFaces)
    for (const auto& loop : f.Loops)
      for (int v : loop) FBox.Add(FVertices[v]);
}

HVNBox3d THVNPolyhedron3d::FaceBox(int i) const {
  HVNBox3d b;
  for (const auto& loop : Face(i).Loops)
    for (int v : loop) b.Add(FVertices[v]);
  return b;
}

THVNPoint3d THVNPolyhedron3d::FaceBasePoint(int i) const {
  const THVNFace3d& f = Face(i);
  // AddFace refuses empty loops, but MutableFace and LoadFromStream can leave them.
  if (f.Loops.empty() || f.Loops[0].empty()) return {};
  return FVertices[f.Loops[0][0]];
}

// Each loop's area vector is measured along the face normal. Holes run the other way and so
// subtract: a 4 x 4 face with a 1 x 1 hole gives 16 - 1 = 15.
double THVNPolyhedron3d::FaceArea(int i) const {
  const THVNFace3d& f = Face(i);
  double a = 0;
  for (const auto& loop : f.Loops)
    a += NewellNormal(FVertices, loop).InnerProduct(f.Plane.Normal());
  return a;
}

// Triangles are appended and the array is not cleared, which lets GetTrigons gather all faces in
// one array.
void THVNPolyhedron3d::GetFaceTrigons(int i, THVNTrigon3dArray& trigons) const {
  std::vector<std::array<int, 3>> tris;
  detail::TriangulateFace(*this, i, tris);
  const THVNPoint3d& n = Face(i).Plane.Normal();
  for (const auto& t : tris)
    trigons.push_back({FVertices[t[0]], FVertices[t[1]], FVertices[t[2]], n});
}

void THVNPolyhedron3d::GetTrigons(THVNTrigon3dArray& trigons) const {
  for (int i = 0; i < FaceCount(); ++i) GetFaceTrigons(i, trigons);
}

double THVNPolyhedron3d::GetVolume() const {
  if (FFaces.empty()) return 0;
  // Fans from each loop's first vertex, measured from the box centre: the sum is the
  // signed volume of the closed surface, and the centre keeps the terms small.
  THVNPoint3d o = FBox.IsEmpty() ? THVNPoint3d{} : FBox.Center();
  double v = 0;
  for (const THVNFace3d& f : FFaces) {
    for (const auto& loop : f.Loops) {
      std::size_t k = loop.size();
      if (k < 3) continue;
      THVNPoint3d a = FVertices[loop[0]] - o;
      for (std::size_t j = 1; j + 1 < k; ++j) {
        THVNPoint3d b = FVertices[loop[j]] - o;
        THVNPoint3d c = FVertices[loop[j + 1]] - o;
        // This product is six times the signed volume of the tetrahedron o, a, b, c. In a unit
        // cube each of the 12 triangles gives 0.5, so the sum is 6 and the volume 1. On an open
        // surface the result depends on where o lies.
        v += a.InnerProduct(b.CrossProduct(c));
      }
    }
  }
  v /= 6;
  // Infinite or NaN coordinates end up here and give 0 instead of spreading to the caller.
  return std::isfinite(v) ? v : 0;
}

double THVNPolyhedron3d::GetSurfaceArea() const {
  double a = 0;
  for (int i = 0; i < FaceCount(); ++i) a += FaceArea(i);
  return a;
}

bool THVNPolyhedron3d::IsClosed() const {
  if (FFaces.empty()) return false;
  std::unordered_map<std::uint64_t, int> count;
  // Packs a directed edge into one number, a in the high half and b in the low, so that (1, 2) and
  // (2, 1) are different keys.
  auto key = [](int a, int b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
  };
  for (const THVNFace3d& f : FFaces)
    for (const auto& loop : f.Loops)
      for (std::size_t i = 0; i < loop.size(); ++i) {
        int a = loop[i], b = loop[(i + 1) % loop.size()];
        // A repeated vertex makes an edge of no length, which has no partner to look for.
        if (a == b) continue;
        // A second use in the same direction means that two faces disagree in sense or that more
        // than two meet at the edge.
        if (++count[key(a, b)] > 1) return false;
      }
  // Each directed edge now occurs once; what remains is to find its opposite.
  for (const auto& [k, n] : count) {
    int a = static_cast<int>(k >> 32), b = static_cast<int>(k & 0xffffffffu);
    auto it = count.find(key(b, a));
    if (it == count.end() || it->second != 1) return false;
  }
  return true;
}

void THVNPolyhedron3d::ResetFaceIndex(const THVNPlane3d& plane, int index, double tol) {
  if (!plane.IsValid()) return;
  for (THVNFace3d& f : FFaces) {
    // The sign test passes over faces that look the opposite way. Written as a negated comparison,
    // it also passes over a NaN normal, as the distance test below does for a NaN distance.
    if (!(f.Plane.Normal().InnerProduct(plane.Normal()) > 0) ||
        !f.Plane.IsParallelism(plane, kPlaneTolerance))
      continue;
    bool on = true;
    for (const auto& loop : f.Loops)
      for (int v : loop)
        if (!(std::fabs(plane.GetDistance(FVertices[v])) <= tol)) on = false;
    if (on) f.Index = index;
  }
}

// Groups faces by union-find over shared edges, triangulates them under their group's number and
// has the mesh code form the faces anew.
void THVNPolyhedron3d::MakeFacesSimple(double tol) {
  int n = FaceCount();
  if (n < 2) return;
  std::vector<int> root(n);
  for (int i = 0; i < n; ++i) root[i] = i;
  auto find = [&](int f) {
    while (root[f] != f) f = root[f] = root[root[f]];
    return f;
  };
  // Faces across each edge (by its two vertex numbers, either way round).
  std::unordered_map<std::uint64_t, int> firstFace;
  // Unlike the key in IsClosed, this one ignores direction, since neighbouring faces run along
  // their common edge in opposite senses.
  auto key = [](int a, int b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
           static_cast<std::uint32_t>(b);
  };
  for (int f = 0; f < n; ++f)
    for (const auto& loop : FFaces[f].Loops)
      for (std::size_t i = 0; i < loop.size(); ++i) {
        auto [it, added] = firstFace.try_emplace(key(loop[i], loop[(i + 1) % loop.size()]), f);
        // Only the first face met at an edge is remembered; later ones are compared with that
        // face.
        if (added || it->second == f) continue;
        int g = it->second;
        if (FFaces[f].Plane.IsSamePlane(FFaces[g].Plane, tol)) {
          int a = find(f), b = find(g);
          // The smaller number becomes the root, so a group's root is its first face. With 2 and 5
          // joined, joining 5 and 7 sets root[7] = 2.
          if (a != b) root[std::max(a, b)] = std::min(a, b);  // the first face leads
        }
      }
  bool any = false;
  for (int f = 0; f < n; ++f) any |= find(f) != f;
  // With nothing to merge the solid stays untouched, its exact form included.
  if (!any) return;
  detail::TTriMesh mesh;
  mesh.Points = FVertices;
  std::vector<std::array<int, 3>> tris;
  for (int f = 0; f < n; ++f) {
    detail::TriangulateFace(*this, f, tris);
    for (const auto& t : tris) {
      mesh.Tris.push_back(t);
      // The root stands as the source of the whole group, and the callback below turns it into
      // that face's plane, index and tag.
      mesh.Source.push_back(find(f));
    }
  }
  // Built aside because the callback still reads FFaces; the final move then replaces all members
  // of this solid.
  THVNPolyhedron3d merged;
  detail::MeshToSolid(
      mesh,
      [&](int source, detail::TFaceOrigin& o) {
        o.HasPlane = true;
        o.Plane = FFaces[source].Plane;
        o.Index = FFaces[source].Index;
        o.Tag = FFaces[source].Tag;
        return true;
      },
      merged);
  *this = std::move(merged);
}

bool THVNPolyhedron3d::ReorderFaces(const std::vector<int>& order) {
  if (order.size() != FFaces.size()) return false;
  std::vector<char> seen(order.size(), 0);
  for (int k : order) {
    // Equal size, numbers in range and no repeats together make a permutation. This is settled
    // before any face is moved out, as a repeated number would take an already emptied face.
    if (k < 0 || k >= FaceCount() || seen[k]) return false;
    seen[k] = 1;
  }
  FExact.reset();
  std::vector<THVNFace3d> faces;
  faces.reserve(order.size());
  // With order {2, 0, 1} the new face 0 is the old face 2. The positions held in FSpiralFlight are
  // not renumbered.
  for (int k : order) faces.push_back(std::move(FFaces[k]));
  FFaces = std::move(faces);
  return true;
}

void THVNPolyhedron3d::Move(const THVNPoint3d& v) {
  FExact.reset();
  for (THVNPoint3d& p : FVertices) p += v;
  for (THVNFace3d& f : FFaces) f.Plane.SetPoint(f.Plane.Point() + v);
  BuildBox();
}

void THVNPolyhedron3d::Rotate(const THVNVector2d& centre, double angle) {
  THVNPoint3d c{centre, 0};
  THVNMatrix m = THVNMatrix::Rotation({0, 0, 1}, std::cos(angle), std::sin(angle));
  // The translation c - m c keeps the centre in place. For centre (1, 0) and a quarter turn it is
  // (1, -1), and (2, 0) goes to (0, 2) and then to (1, 1).
  Transform(m, c - m.Apply(c));
}

void THVNPolyhedron3d::Rotate(const THVNPoint3d& point, const THVNPoint3d& axis, double cosA,
                              double sinA) {
  THVNMatrix m = THVNMatrix::Rotation(axis, cosA, sinA);
  Transform(m, point - m.Apply(point));
}

void THVNPolyhedron3d::Mirror(const THVNVector2d& a, const THVNVector2d& b) {
  THVNVector2d d = (b - a).Normal();
  // Two equal points define no line, and the solid is left as it is.
  if (d.IsZeroLength(0)) return;
  // Reflection across the line through a along d, acting in plan; z stays.
  THVNMatrix m;
  m.Set(0, 0, d.X * d.X - d.Y * d.Y);
  m.Set(0, 1, 2 * d.X * d.Y);
  m.Set(1, 0, 2 * d.X * d.Y);
  m.Set(1, 1, d.Y * d.Y - d.X * d.X);
  THVNPoint3d p{a, 0};
  Transform(m, p - m.Apply(p));
}

void THVNPolyhedron3d::MirrorZ(double c) {
  THVNMatrix m;
  m.Set(2, 2, -1);
  // z becomes 2c - z: with c = 3, a point at height 1 goes to 5.
  Transform(m, {0, 0, 2 * c});
}

bool THVNPolyhedron3d::Transform(const THVNMatrix& m, const THVNPoint3d& translation) {
  THVNMatrix inv;
  // The inverse comes first: it is needed for the normals, and a singular matrix is refused before
  // anything changes.
  if (!m.Inverse(inv)) return false;
  bool flips = m.Determinant() < 0;
  FExact.reset();
  for (THVNPoint3d& p : FVertices) p = m.Apply(p) + translation;
  for (THVNFace3d& f : FFaces) {
    // Normals go with the inverse transpose, which keeps them pointing out of the solid.
    const THVNPoint3d& n = f.Plane.Normal();
    // The transpose shows in reading inv by columns. Stretching x by 2 turns normal (1, 1, 0) into
    // (0.5, 1, 0), still square to the direction (1, -1, 0), which becomes (2, -1, 0).
    THVNPoint3d nn{inv.At(0, 0) * n.X + inv.At(1, 0) * n.Y + inv.At(2, 0) * n.Z,
                   inv.At(0, 1) * n.X + inv.At(1, 1) * n.Y + inv.At(2, 1) * n.Z,
                   inv.At(0, 2) * n.X + inv.At(1, 2) * n.Y + inv.At(2, 2) * n.Z};
    f.Plane =
        THVNPlane3d(m.Apply(f.Plane.Point()) + translation, nn, f.Plane.Error1(), f.Plane.Error2());
    // Mirroring turns the running sense of a loop seen from outside; reversing outer loops and
    // holes alike restores it, and with it the signs in FaceArea and GetVolume.
    if (flips)
      for (auto& loop : f.Loops) std::reverse(loop.begin(), loop.end());
  }
  BuildBox();
  return true;
}

// Equal points of the two solids stay separate vertices, so two closed solids that touch still
// pass IsClosed together. The other's spiral-flight data is not taken over.
void THVNPolyhedron3d::Append(const THVNPolyhedron3d& other) {
  FExact.reset();
  int base = VertexCount();
  FVertices.insert(FVertices.end(), other.FVertices.begin(), other.FVertices.end());
  for (THVNFace3d f : other.FFaces) {
    // Vertex numbers shift by the count before the append: with 8 vertices here, the other's
    // vertex 0 becomes 8.
    for (auto& loop : f.Loops)
      for (int& v : loop) v += base;
    FFaces.push_back(std::move(f));
  }
  FBox.Add(other.FBox);
}

// The order of writes is the format, and LoadFromStream must read in the same order, the fourteen
// spiral-flight numbers included. The exact form is not stored.
void THVNPolyhedron3d::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter w(stream);
  w.WriteUInt8(1);
  w.WriteInt32(VertexCount());
  for (const THVNPoint3d& p : FVertices) SavePointToStream(stream, p);
  w.WriteInt32(FaceCount());
  for (const THVNFace3d& f : FFaces) {
    f.Plane.SaveToStream(stream);
    w.WriteInt32(f.Index);
    w.WriteInt32(f.Tag);
    w.WriteInt32(static_cast<std::int32_t>(f.Loops.size()));
    for (const auto& loop : f.Loops) {
      w.WriteInt32(static_cast<std::int32_t>(loop.size()));
      for (int v : loop) w.WriteInt32(v);
    }
  }
  w.WriteBoolean(FSpiralFlight.has_value());
  if (FSpiralFlight) {
    const THVNSpiralFlightData& d = *FSpiralFlight;
    for (std::int32_t v : {d.BottomFirst, d.BottomLast, d.InnerFirst, d.InnerLast, d.OuterFirst,
                           d.OuterLast, d.TreadFirst, d.TreadLast, d.RiserFirst, d.RiserLast,
                           d.TopRiser, d.BottomRiser, d.UndersideFirst, d.UndersideLast})
      w.WriteInt32(v);
  }
  for (double v : {FBox.MinX, FBox.MinY, FBox.MinZ, FBox.MaxX, FBox.MaxY, FBox.MaxZ})
    w.WriteDouble(v);
}

void THVNPolyhedron3d::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader r(stream);
  std::uint8_t version = r.ReadUInt8();
  if (version != 1) throw base::EReadError("Unknown solid layout " + std::to_string(version));
  // A count must fit in what is left of the stream before anything is allocated for it.
  auto readCount = [&](std::size_t minBytesEach, const char* what) {
    // The product is taken in 64 bits because a large count times the item size overflows 32. A
    // count of 1000 vertices needs 24000 bytes left; a negative Remaining skips the size check.
    std::int32_t n = r.ReadInt32();
    std::int64_t remaining = stream.Remaining();
    if (n < 0 ||
        (remaining >= 0 &&
         static_cast<std::int64_t>(n) * static_cast<std::int64_t>(minBytesEach) > remaining))
      throw base::EReadError(std::string("Bad ") + what + " count in a solid stream");
    return n;
  };
  // Everything is read into s and moved over at the end, so an exception on the way leaves this
  // solid as it was.
  THVNPolyhedron3d s;
  int nv = readCount(24, "vertex");
  s.FVertices.reserve(nv);
  for (int i = 0; i < nv; ++i) s.FVertices.push_back(LoadPoint3dFromStream(stream));
  int nf = readCount(70, "face");
  s.FFaces.reserve(nf);
  for (int i = 0; i < nf; ++i) {
    THVNFace3d f;
    f.Plane.LoadFromStream(stream);
    f.Index = r.ReadInt32();
    f.Tag = r.ReadInt32();
    int nl = readCount(4, "loop");
    f.Loops.resize(nl);
    for (auto& loop : f.Loops) {
      int k = readCount(4, "loop vertex");
      loop.resize(k);
      for (int& v : loop) {
        v = r.ReadInt32();
        // Later code indexes FVertices with these numbers unchecked, so a bad one must stop here.
        if (v < 0 || v >= nv)
          throw base::EReadError("Vertex number out of range in a solid stream");
      }
    }
    s.FFaces.push_back(std::move(f));
  }
  if (r.ReadBoolean()) {
    THVNSpiralFlightData d;
    for (std::int32_t* v :
         {&d.BottomFirst, &d.BottomLast, &d.InnerFirst, &d.InnerLast, &d.OuterFirst, &d.OuterLast,
          &d.TreadFirst, &d.TreadLast, &d.RiserFirst, &d.RiserLast, &d.TopRiser, &d.BottomRiser,
          &d.UndersideFirst, &d.UndersideLast})
      *v = r.ReadInt32();
    s.FSpiralFlight = d;
  }
  for (double* v :
       {&s.FBox.MinX, &s.FBox.MinY, &s.FBox.MinZ, &s.FBox.MaxX, &s.FBox.MaxY, &s.FBox.MaxZ})
    *v = r.ReadDouble();
  *this = std::move(s);
}

// Order counts: the same faces listed differently compare unequal. The exact form takes no part.
bool THVNPolyhedron3d::operator==(const THVNPolyhedron3d& o) const {
  if (FVertices != o.FVertices || FFaces.size() != o.FFaces.size() ||
      FSpiralFlight != o.FSpiralFlight || !(FBox == o.FBox))
    return false;
  for (std::size_t i = 0; i < FFaces.size(); ++i) {
    const THVNFace3d& a = FFaces[i];
    const THVNFace3d& b = o.FFaces[i];
    if (!SamePlaneBits(a.Plane, b.Plane) || a.Index != b.Index || a.Tag != b.Tag ||
        a.Loops != b.Loops)
      return false;
  }
  return true;
}

}  // namespace geom
