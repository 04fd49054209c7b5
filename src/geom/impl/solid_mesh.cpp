#include "geom/impl/solid_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <unordered_map>

#include "geom/solid_polyhedron.h"

namespace geom::detail {

namespace {

std::uint64_t EdgeKey(int a, int b) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) |
         static_cast<std::uint32_t>(b);
}

// Plan coordinates of a face: the two axes other than the normal's largest.
THVNVector2d Project(const THVNPoint3d& p, int drop) {
  switch (drop) {
    case 0:
      return {p.Y, p.Z};
    case 1:
      return {p.Z, p.X};
    default:
      return {p.X, p.Y};
  }
}

int DominantAxis(const THVNPoint3d& n) {
  double ax = std::fabs(n.X), ay = std::fabs(n.Y), az = std::fabs(n.Z);
  if (ax >= ay && ax >= az) return 0;
  if (ay >= az) return 1;
  return 2;
}

THVNPoint3d TriNormal(const THVNPoint3d& a, const THVNPoint3d& b, const THVNPoint3d& c) {
  return (b - a).CrossProduct(c - a);
}

// A single loop whose every corner turns the same way, clearly: a fan covers it.
bool IsStrictlyConvex(const std::vector<THVNPoint3d>& pts, const std::vector<int>& loop,
                      const THVNPoint3d& normal) {
  std::size_t k = loop.size();
  double scale = 0;
  for (std::size_t i = 0; i < k; ++i)
    scale = std::max(scale, (pts[loop[(i + 1) % k]] - pts[loop[i]]).Length());
  double eps = 1e-9 * scale * scale;
  for (std::size_t i = 0; i < k; ++i) {
    const THVNPoint3d& a = pts[loop[(i + k - 1) % k]];
    const THVNPoint3d& b = pts[loop[i]];
    const THVNPoint3d& c = pts[loop[(i + 1) % k]];
    if (!((b - a).CrossProduct(c - b).InnerProduct(normal) > eps)) return false;
  }
  return true;
}

}  // namespace

void TriangulateFace(const THVNPolyhedron3d& solid, int face,
                     std::vector<std::array<int, 3>>& tris) {
  tris.clear();
  const THVNFace3d& f = solid.Face(face);
  const std::vector<THVNPoint3d>& pts = solid.Vertices();
  const THVNPoint3d& n = f.Plane.Normal();
  if (f.Loops.empty()) return;
  if (f.Loops.size() == 1 && f.Loops[0].size() == 3) {
    tris.push_back({f.Loops[0][0], f.Loops[0][1], f.Loops[0][2]});
    return;
  }
  if (f.Loops.size() == 1 && IsStrictlyConvex(pts, f.Loops[0], n)) {
    const auto& loop = f.Loops[0];
    for (std::size_t j = 1; j + 1 < loop.size(); ++j)
      tris.push_back({loop[0], loop[j], loop[j + 1]});
    return;
  }
  int drop = DominantAxis(n);
  std::vector<std::vector<THVNVector2d>> loops2d;
  std::vector<int> numbers;
  for (const auto& loop : f.Loops) {
    loops2d.emplace_back();
    for (int v : loop) {
      loops2d.back().push_back(Project(pts[v], drop));
      numbers.push_back(v);
    }
  }
  std::vector<std::array<int, 3>> local;
  if (TriangulateRegion(loops2d, local)) {
    for (const auto& t : local) {
      std::array<int, 3> tri{numbers[t[0]], numbers[t[1]], numbers[t[2]]};
      if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
      if (TriNormal(pts[tri[0]], pts[tri[1]], pts[tri[2]]).InnerProduct(n) < 0)
        std::swap(tri[1], tri[2]);
      tris.push_back(tri);
    }
    return;
  }
  // Crossing loops: nothing sound exists; a fan of the outer loop at least covers it.
  const auto& loop = f.Loops[0];
  for (std::size_t j = 1; j + 1 < loop.size(); ++j) tris.push_back({loop[0], loop[j], loop[j + 1]});
}

namespace {

bool ClosedByNumbers(const TTriMesh& m) {
  std::unordered_map<std::uint64_t, int> count;
  count.reserve(m.Tris.size() * 3);
  for (const auto& t : m.Tris)
    for (int i = 0; i < 3; ++i)
      if (++count[EdgeKey(t[i], t[(i + 1) % 3])] > 1) return false;
  for (const auto& t : m.Tris)
    for (int i = 0; i < 3; ++i)
      if (!count.count(EdgeKey(t[(i + 1) % 3], t[i]))) return false;
  return true;
}

// Only the vertices the triangles use, numbered in first use; identical points merged
// when weld is set.
void Compact(TTriMesh& m, bool weld) {
  std::vector<int> number(m.Points.size(), -1);
  std::map<std::array<double, 3>, int> byPoint;
  std::vector<THVNPoint3d> pts;
  for (auto& t : m.Tris)
    for (int& v : t) {
      if (number[v] < 0) {
        if (weld) {
          const THVNPoint3d& p = m.Points[v];
          auto [it, added] = byPoint.try_emplace({p.X, p.Y, p.Z}, static_cast<int>(pts.size()));
          if (added) pts.push_back(p);
          number[v] = it->second;
        } else {
          number[v] = static_cast<int>(pts.size());
          pts.push_back(m.Points[v]);
        }
      }
      v = number[v];
    }
  m.Points = std::move(pts);
  // Welding can collapse a triangle to an edge.
  std::size_t k = 0;
  for (std::size_t i = 0; i < m.Tris.size(); ++i) {
    const auto& t = m.Tris[i];
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    m.Tris[k] = t;
    m.Source[k] = m.Source[i];
    ++k;
  }
  m.Tris.resize(k);
  m.Source.resize(k);
}

}  // namespace

bool SolidToMesh(const THVNPolyhedron3d& solid, TTriMesh& mesh) {
  mesh = TTriMesh{};
  for (const THVNPoint3d& p : solid.Vertices())
    if (!p.IsFinite()) return false;
  if (solid.ExactForm()) {
    // A Boolean result: the kernel's own triangles, closed by their vertex numbers.
    ExactTriangles(*solid.ExactForm(), mesh);
    return !mesh.Tris.empty() && ClosedByNumbers(mesh) && MeshVolume(mesh) > 0;
  }
  mesh.Points = solid.Vertices();
  std::vector<std::array<int, 3>> tris;
  for (int f = 0; f < solid.FaceCount(); ++f) {
    TriangulateFace(solid, f, tris);
    for (const auto& t : tris) {
      mesh.Tris.push_back(t);
      mesh.Source.push_back(f);
    }
  }
  Compact(mesh, false);
  // Coinciding vertices (rounded intersection points, hand-built faces) are welded when the
  // surface stays closed that way: left apart they would bound a crack or a flat sliver.
  TTriMesh welded = mesh;
  Compact(welded, true);
  if (welded.Points.size() < mesh.Points.size() && ClosedByNumbers(welded))
    mesh = std::move(welded);
  else if (!ClosedByNumbers(mesh))
    return false;
  double v = MeshVolume(mesh);
  if (!(std::fabs(v) > 0)) return false;
  if (v < 0)
    for (auto& t : mesh.Tris) std::swap(t[1], t[2]);
  return true;
}

namespace {

// Closest point of a triangle to p (the region test of Ericson, Real-Time Collision
// Detection, 5.1.5).
THVNPoint3d ClosestOnTriangle(const THVNPoint3d& p, const THVNPoint3d& a, const THVNPoint3d& b,
                              const THVNPoint3d& c) {
  THVNPoint3d ab = b - a, ac = c - a, ap = p - a;
  double d1 = ab.InnerProduct(ap), d2 = ac.InnerProduct(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  THVNPoint3d bp = p - b;
  double d3 = ab.InnerProduct(bp), d4 = ac.InnerProduct(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  THVNPoint3d cp = p - c;
  double d5 = ab.InnerProduct(cp), d6 = ac.InnerProduct(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  double den = va + vb + vc;
  if (!(std::fabs(den) > 0)) return a;
  return a + ab * (vb / den) + ac * (vc / den);
}

// Squared distance between two segments (Ericson 5.1.9).
double SegmentDistance2(const THVNPoint3d& p1, const THVNPoint3d& q1, const THVNPoint3d& p2,
                        const THVNPoint3d& q2) {
  THVNPoint3d d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  double a = d1.InnerProduct(d1), e = d2.InnerProduct(d2), f = d2.InnerProduct(r);
  double s = 0, t = 0;
  if (a <= 1e-300 && e <= 1e-300) return r.InnerProduct(r);
  if (a <= 1e-300) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    double c = d1.InnerProduct(r);
    if (e <= 1e-300) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      double b = d1.InnerProduct(d2), den = a * e - b * b;
      s = den > 0 ? std::clamp((b * f - c * e) / den, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  THVNPoint3d diff = (p1 + d1 * s) - (p2 + d2 * t);
  return diff.InnerProduct(diff);
}

HVNBox3d TriBox(const TTriMesh& m, int t) {
  HVNBox3d b;
  for (int v : m.Tris[t]) b.Add(m.Points[v]);
  return b;
}

}  // namespace

bool SurfacesWithin(const TTriMesh& a, const TTriMesh& b, double tol) {
  // Two closed surfaces come closest either at a vertex against a triangle or at two edges.
  double tol2 = tol * tol;
  std::vector<HVNBox3d> boxA(a.Tris.size()), boxB(b.Tris.size());
  for (std::size_t t = 0; t < a.Tris.size(); ++t) boxA[t] = TriBox(a, static_cast<int>(t));
  for (std::size_t t = 0; t < b.Tris.size(); ++t) boxB[t] = TriBox(b, static_cast<int>(t));
  for (std::size_t i = 0; i < a.Tris.size(); ++i)
    for (std::size_t j = 0; j < b.Tris.size(); ++j) {
      if (!boxA[i].Intersects(boxB[j], true, tol)) continue;
      const auto& ta = a.Tris[i];
      const auto& tb = b.Tris[j];
      for (int k = 0; k < 3; ++k) {
        const THVNPoint3d& pa = a.Points[ta[k]];
        THVNPoint3d qa = ClosestOnTriangle(pa, b.Points[tb[0]], b.Points[tb[1]], b.Points[tb[2]]);
        if ((qa - pa).InnerProduct(qa - pa) <= tol2) return true;
        const THVNPoint3d& pb = b.Points[tb[k]];
        THVNPoint3d qb = ClosestOnTriangle(pb, a.Points[ta[0]], a.Points[ta[1]], a.Points[ta[2]]);
        if ((qb - pb).InnerProduct(qb - pb) <= tol2) return true;
        for (int l = 0; l < 3; ++l)
          if (SegmentDistance2(a.Points[ta[k]], a.Points[ta[(k + 1) % 3]], b.Points[tb[l]],
                               b.Points[tb[(l + 1) % 3]]) <= tol2)
            return true;
      }
    }
  return false;
}

namespace {

double MeshArea(const TTriMesh& m) {
  double area = 0;
  for (const auto& t : m.Tris)
    area += TriNormal(m.Points[t[0]], m.Points[t[1]], m.Points[t[2]]).Length() / 2;
  return area;
}

double DistanceToSurface(const TTriMesh& m, const THVNPoint3d& p) {
  double best = std::numeric_limits<double>::infinity();
  for (const auto& t : m.Tris) {
    const THVNPoint3d q = ClosestOnTriangle(p, m.Points[t[0]], m.Points[t[1]], m.Points[t[2]]);
    best = std::min(best, (q - p).InnerProduct(q - p));
  }
  return std::sqrt(best);
}

// How often the surface winds round p: the triangles' solid angles seen from p (van
// Oosterom and Strackee) over 4 pi. 1 inside a closed outward surface, 0 outside; far from
// the surface, rounding moves it by a hair only.
double WindingNumber(const TTriMesh& m, const THVNPoint3d& p) {
  double sum = 0;
  for (const auto& t : m.Tris) {
    const THVNPoint3d a = m.Points[t[0]] - p, b = m.Points[t[1]] - p, c = m.Points[t[2]] - p;
    const double la = a.Length(), lb = b.Length(), lc = c.Length();
    const double turn = a.InnerProduct(b.CrossProduct(c));
    const double base = la * lb * lc + a.InnerProduct(b) * lc + a.InnerProduct(c) * lb +
                        b.InnerProduct(c) * la;
    sum += 2 * std::atan2(turn, base);
  }
  return sum / (4 * std::numbers::pi);
}

// The nearest triangle of m other than skip that the ray from o along dir reaches (its
// distance), or -1.
double RayHit(const TTriMesh& m, const THVNPoint3d& o, const THVNPoint3d& dir, std::size_t skip) {
  double best = -1;
  for (std::size_t i = 0; i < m.Tris.size(); ++i) {
    if (i == skip) continue;
    const auto& t = m.Tris[i];
    const THVNPoint3d& a = m.Points[t[0]];
    const THVNPoint3d e1 = m.Points[t[1]] - a, e2 = m.Points[t[2]] - a;
    const THVNPoint3d pv = dir.CrossProduct(e2);
    const double det = e1.InnerProduct(pv);
    if (!(std::fabs(det) > 0)) continue;
    const THVNPoint3d tv = o - a;
    const double u = tv.InnerProduct(pv) / det;
    if (u < 0 || u > 1) continue;
    const THVNPoint3d qv = tv.CrossProduct(e1);
    const double v = dir.InnerProduct(qv) / det;
    if (v < 0 || u + v > 1) continue;
    const double along = e2.InnerProduct(qv) / det;
    if (along > 0 && (best < 0 || along < best)) best = along;
  }
  return best;
}

}  // namespace

bool CommonPartSurelyThicker(const TTriMesh& a, const TTriMesh& b, double thickness) {
  // Every ball lies in the material of one part of the common solid. The parts the kernel
  // drops as thinner than thickness enclose at most thickness * S / 2 together, which bounds
  // both the balls lost with them and the hollows they leave behind; so the common part
  // keeps a volume of at least (balls - thickness * S), and 2 V / S > thickness once the
  // balls pass 1.5 thickness * S. Twice that covers the rounding of the answer's V and S.
  // Each ball keeps clear of both surfaces by more than the kernel may move a vertex when it
  // snaps faces together (twice thickness).
  const double area = MeshArea(a) + MeshArea(b);
  if (!(area > 0) || !(thickness > 0)) return false;
  const double needed = 3 * thickness * area;
  // The candidates: the middle of the solid straight in from a triangle's centre, the
  // largest triangles first (the broad faces of slabs and walls).
  struct TCandidate {
    const TTriMesh* Mesh;
    std::size_t Tri;
    double Size;  // the length of the triangle's normal: twice its area
  };
  std::vector<TCandidate> candidates;
  candidates.reserve(a.Tris.size() + b.Tris.size());
  for (const TTriMesh* m : {&a, &b})
    for (std::size_t i = 0; i < m->Tris.size(); ++i) {
      const auto& t = m->Tris[i];
      candidates.push_back(
          {m, i, TriNormal(m->Points[t[0]], m->Points[t[1]], m->Points[t[2]]).Length()});
    }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TCandidate& x, const TCandidate& y) { return x.Size > y.Size; });
  // A pair that needs more gives up soon: the exact answer costs no more than it would.
  constexpr std::size_t kTries = 32;
  struct TBall {
    THVNPoint3d Centre;
    double Radius;
  };
  std::vector<TBall> balls;
  double volume = 0;
  for (std::size_t k = 0; k < candidates.size() && k < kTries; ++k) {
    const TCandidate& c = candidates[k];
    if (!(c.Size > 0)) break;
    const auto& t = c.Mesh->Tris[c.Tri];
    const THVNPoint3d& p0 = c.Mesh->Points[t[0]];
    const THVNPoint3d& p1 = c.Mesh->Points[t[1]];
    const THVNPoint3d& p2 = c.Mesh->Points[t[2]];
    const THVNPoint3d inward = TriNormal(p0, p1, p2) * (-1 / c.Size);
    const THVNPoint3d centre = (p0 + p1 + p2) * (1.0 / 3);
    const double across = RayHit(*c.Mesh, centre, inward, c.Tri);
    if (!(across > 0)) continue;
    const THVNPoint3d p = centre + inward * (across / 2);
    const double radius =
        std::min(DistanceToSurface(a, p), DistanceToSurface(b, p)) - 3 * thickness;
    if (!(radius > 0)) continue;
    if (std::fabs(WindingNumber(a, p) - 1) > 0.25 || std::fabs(WindingNumber(b, p) - 1) > 0.25)
      continue;
    bool apart = true;
    for (const TBall& ball : balls)
      apart = apart && (ball.Centre - p).Length() >= ball.Radius + radius;
    if (!apart) continue;
    balls.push_back({p, radius});
    volume += 4 * std::numbers::pi / 3 * radius * radius * radius;
    if (volume > needed) return true;
  }
  return false;
}

double MeshVolume(const TTriMesh& mesh) {
  if (mesh.Points.empty()) return 0;
  const THVNPoint3d& o = mesh.Points[0];
  double v = 0;
  for (const auto& t : mesh.Tris) {
    THVNPoint3d a = mesh.Points[t[0]] - o, b = mesh.Points[t[1]] - o, c = mesh.Points[t[2]] - o;
    v += a.InnerProduct(b.CrossProduct(c));
  }
  return v / 6;
}

namespace {

// Drops from the loops each vertex that only passes along a straight edge between two
// faces: used once by each of them, between the same two neighbours, and in line with them.
// The kernel leaves such vertices where an edge of the other operand crossed a triangle's
// diagonal; they split no edge another face needs, and a reader that takes the solid layer
// by layer would find corners at heights where no face lies.
void DropPassingVertices(const std::vector<THVNPoint3d>& pts, std::vector<THVNFace3d>& faces) {
  struct TUse {
    int Face = -1, Loop = -1, At = -1, Count = 0;
  };
  std::unordered_map<int, std::array<TUse, 2>> uses;
  for (int f = 0; f < static_cast<int>(faces.size()); ++f)
    for (int l = 0; l < static_cast<int>(faces[f].Loops.size()); ++l) {
      const auto& loop = faces[f].Loops[l];
      for (int i = 0; i < static_cast<int>(loop.size()); ++i) {
        auto& u = uses[loop[i]];
        if (u[0].Count < 2) u[u[0].Count] = {f, l, i, 0};
        ++u[0].Count;
      }
    }
  std::vector<std::vector<std::vector<char>>> drop(faces.size());
  std::vector<std::vector<std::size_t>> left(faces.size());  // corners each loop keeps
  for (std::size_t f = 0; f < faces.size(); ++f) {
    drop[f].resize(faces[f].Loops.size());
    for (std::size_t l = 0; l < faces[f].Loops.size(); ++l) {
      drop[f][l].assign(faces[f].Loops[l].size(), 0);
      left[f].push_back(faces[f].Loops[l].size());
    }
  }
  auto neighbours = [&](const TUse& u) {
    const auto& loop = faces[u.Face].Loops[u.Loop];
    const int k = static_cast<int>(loop.size());
    return std::pair<int, int>{loop[(u.At + k - 1) % k], loop[(u.At + 1) % k]};
  };
  for (const auto& [v, u] : uses) {
    if (u[0].Count != 2 || u[0].Face == u[1].Face) continue;
    // Both loops keep three corners at least.
    if (left[u[0].Face][u[0].Loop] <= 3 || left[u[1].Face][u[1].Loop] <= 3) continue;
    auto [a, b] = neighbours(u[0]);
    auto [c, d] = neighbours(u[1]);
    if (a != d || b != c || a == b) continue;
    // In line with its neighbours and between them, up to the rounding of its coordinates.
    const THVNPoint3d &pa = pts[a], &pb = pts[b], &pv = pts[v];
    const THVNPoint3d ab = pb - pa, av = pv - pa;
    const double len2 = ab.InnerProduct(ab), t = av.InnerProduct(ab);
    const double scale =
        std::max({std::fabs(pa.X), std::fabs(pa.Y), std::fabs(pa.Z), std::sqrt(len2)});
    const double eps = 1e-12 * scale;
    if (!(t > 0 && t < len2) || !(ab.CrossProduct(av).Length() <= eps * std::sqrt(len2))) continue;
    for (const TUse& w : u) {
      drop[w.Face][w.Loop][w.At] = 1;
      --left[w.Face][w.Loop];
    }
  }
  for (std::size_t f = 0; f < faces.size(); ++f)
    for (std::size_t l = 0; l < faces[f].Loops.size(); ++l) {
      auto& loop = faces[f].Loops[l];
      std::size_t k = 0;
      for (std::size_t i = 0; i < loop.size(); ++i)
        if (!drop[f][l][i]) loop[k++] = loop[i];
      loop.resize(k);
    }
}

}  // namespace

void MeshToSolid(const TTriMesh& mesh,
                 const std::function<bool(int source, TFaceOrigin& origin)>& origin,
                 THVNPolyhedron3d& solid, std::vector<int>* faceOfTriangle, bool perTriangle) {
  solid = THVNPolyhedron3d{};
  const std::size_t nt = mesh.Tris.size();
  if (faceOfTriangle) faceOfTriangle->assign(nt, -1);
  std::unordered_map<std::uint64_t, int> owner;  // directed edge -> triangle
  owner.reserve(nt * 3);
  for (std::size_t t = 0; t < nt; ++t)
    for (int i = 0; i < 3; ++i)
      owner.emplace(EdgeKey(mesh.Tris[t][i], mesh.Tris[t][(i + 1) % 3]), static_cast<int>(t));

  // Patches: triangles of one source joined across shared edges.
  std::vector<int> patch(nt, -1);
  int patches = 0;
  std::vector<int> stack;
  auto across = [&](int t, int i) {  // the triangle on the other side of edge i of t
    auto it = owner.find(EdgeKey(mesh.Tris[t][(i + 1) % 3], mesh.Tris[t][i]));
    return it == owner.end() ? -1 : it->second;
  };
  for (std::size_t s = 0; s < nt; ++s) {
    if (patch[s] >= 0) continue;
    patch[s] = patches;
    stack.assign(1, static_cast<int>(s));
    while (!stack.empty()) {
      int t = stack.back();
      stack.pop_back();
      for (int i = 0; i < 3; ++i) {
        int o = across(t, i);
        if (!perTriangle && o >= 0 && patch[o] < 0 && mesh.Source[o] == mesh.Source[t]) {
          patch[o] = patches;
          stack.push_back(o);
        }
      }
    }
    ++patches;
  }

  std::vector<std::vector<int>> members(patches);
  for (std::size_t t = 0; t < nt; ++t) members[patch[t]].push_back(static_cast<int>(t));

  // The faces in mesh vertex numbers first: vertices that only pass along a straight edge
  // go before the solid is built.
  std::vector<THVNFace3d> faces;
  std::vector<int> facePatch;
  for (int p = 0; p < patches; ++p) {
    const std::vector<int>& tris = members[p];
    TFaceOrigin o;
    if (!origin(mesh.Source[tris[0]], o)) continue;
    auto isBoundary = [&](int t, int i) {
      int other = across(t, i);
      return other < 0 || patch[other] != p;
    };
    // Boundary edges of the patch, each walked once.
    std::unordered_map<std::uint64_t, char> used;
    std::vector<std::vector<int>> loops;
    for (int t : tris)
      for (int i = 0; i < 3; ++i) {
        if (!isBoundary(t, i)) continue;
        std::uint64_t startKey = EdgeKey(mesh.Tris[t][i], mesh.Tris[t][(i + 1) % 3]);
        if (used.count(startKey)) continue;
        std::vector<int> loop;
        int ct = t, ci = i;
        std::size_t guard = 0;
        bool closed = false;
        while (guard++ < nt * 3 + 3) {
          std::uint64_t k = EdgeKey(mesh.Tris[ct][ci], mesh.Tris[ct][(ci + 1) % 3]);
          if (used.count(k)) {
            closed = k == startKey;
            break;
          }
          used.emplace(k, 1);
          loop.push_back(mesh.Tris[ct][ci]);
          // Turn about the edge's end inside the patch until the next boundary edge.
          int nt2 = ct, ni = (ci + 1) % 3;
          std::size_t turns = 0;
          while (!isBoundary(nt2, ni) && turns++ < nt + 1) {
            int o2 = across(nt2, ni);
            // In the neighbour, the edge that leaves the same vertex.
            int j = 0;
            while (j < 3 && mesh.Tris[o2][j] != mesh.Tris[nt2][ni]) ++j;
            if (j == 3) break;
            nt2 = o2;
            ni = j;
          }
          ct = nt2;
          ci = ni;
        }
        if (closed && loop.size() >= 3) loops.push_back(std::move(loop));
      }
    if (loops.empty()) continue;
    // The loop of largest area is the outer one; the triangles run counter-clockwise seen
    // from outside, so its area vector also tells which way the face looks.
    std::vector<THVNPoint3d> area(loops.size());
    for (std::size_t l = 0; l < loops.size(); ++l) {
      const THVNPoint3d& q = mesh.Points[loops[l][0]];
      for (std::size_t j = 0; j < loops[l].size(); ++j)
        area[l] += (mesh.Points[loops[l][j]] - q)
                       .CrossProduct(mesh.Points[loops[l][(j + 1) % loops[l].size()]] - q);
    }
    std::size_t outer = 0;
    for (std::size_t l = 1; l < loops.size(); ++l)
      if (area[l].Length() > area[outer].Length()) outer = l;
    // A patch that rounding flattened to nothing still closes the surface: it keeps its
    // source's plane.
    if (!(area[outer].Length() > 0) && !o.HasPlane) continue;
    std::swap(loops[0], loops[outer]);
    if (!o.HasPlane)
      o.Plane = THVNPlane3d(mesh.Points[loops[0][0]], area[outer]);
    else if (area[outer].InnerProduct(o.Plane.Normal()) < 0)
      o.Plane.Reverse();
    THVNFace3d face;
    face.Plane = o.Plane;
    face.Index = o.Index;
    face.Tag = o.Tag;
    face.Loops = std::move(loops);
    faces.push_back(std::move(face));
    facePatch.push_back(p);
  }
  DropPassingVertices(mesh.Points, faces);
  std::vector<int> number(mesh.Points.size(), -1);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    for (auto& loop : faces[i].Loops)
      for (int& v : loop) {
        if (number[v] < 0) number[v] = solid.AddVertex(mesh.Points[v]);
        v = number[v];
      }
    int face = solid.AddFace(std::move(faces[i]));
    if (faceOfTriangle && face >= 0)
      for (int t : members[facePatch[i]]) (*faceOfTriangle)[t] = face;
  }
  solid.BuildBox();
}

}  // namespace geom::detail
