// Booleans and contact tests of closed triangle meshes by corefinement with exact
// predicates and exact constructions. The only file that includes the corefinement headers
// (slow to compile).
//
// Results are rounded to doubles for our solids, and rounding can leave two near-flat
// triangles crossing each other; an operation on such a result would fail, or carry the
// crossing on. Each result therefore also keeps its exact mesh, and a later operation runs
// on it. Rounding would also tilt the triangles of a face apart by a hair: faces snapped
// flush with it would then cross some of them at a hair's angle, leaving faces of no width
// and corners the result cannot be read by. The rounded mesh is tried only when the exact
// one fails.

// Interval arithmetic relies on the rounding mode it sets; keep the compiler from folding
// floating-point operations across those changes. Clang (the fuzz build) knows neither
// pragma; the kernel guards its rounding there itself.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("rounding-math")
// The kernel's lazy constructions trip a false maybe-uninitialized warning when inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/connected_components.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/manifoldness.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "geom/impl/solid_mesh.h"

namespace geom::detail {

namespace PMP = CGAL::Polygon_mesh_processing;
using K = CGAL::Exact_predicates_exact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;
using FaceIndex = Mesh::Face_index;
using SourceMap = Mesh::Property_map<FaceIndex, int>;
// Plain doubles, for testing operands whose points are all doubles.
using KPlain = CGAL::Exact_predicates_inexact_constructions_kernel;
using PlainMesh = CGAL::Surface_mesh<KPlain::Point_3>;

class TExactMesh {
 public:
  Mesh M;
  // The mesh as the kernel gave it, before DropNeedlessVertices thinned M (none when nothing
  // was dropped). Rounding keeps more of its triangles apart than of M's long ones, which
  // is what the rounded attempts need.
  std::unique_ptr<Mesh> Full;
};

namespace {

constexpr const char* kSourceName = "f:source";

template <class TMesh>
bool SoundMesh(const TMesh& mesh) {
  for (auto f : mesh.faces()) {
    auto h = mesh.halfedge(f);
    if (CGAL::collinear(mesh.point(mesh.source(h)), mesh.point(mesh.target(h)),
                        mesh.point(mesh.target(mesh.next(h)))))
      return false;
  }
  return !PMP::does_self_intersect(mesh);
}

// The mesh again with plain double points, when every coordinate is a double exactly (an
// operand made from a solid's vertices, not snapped): the double kernel's predicates are
// exact too and then answer as the lazy kernel's would, without building its numbers.
// False when some coordinate is no double.
bool PlainCopy(const Mesh& mesh, PlainMesh& plain) {
  std::vector<PlainMesh::Vertex_index> number(
      mesh.number_of_vertices() + mesh.number_of_removed_vertices(), PlainMesh::null_vertex());
  plain.reserve(mesh.number_of_vertices(), mesh.number_of_edges(), mesh.number_of_faces());
  for (Mesh::Vertex_index v : mesh.vertices()) {
    // An interval of one value holds the exact coordinate: it is that double.
    const auto& a = mesh.point(v).approx();
    if (a.x().inf() != a.x().sup() || a.y().inf() != a.y().sup() || a.z().inf() != a.z().sup())
      return false;
    number[v] = plain.add_vertex(KPlain::Point_3(a.x().inf(), a.y().inf(), a.z().inf()));
  }
  for (FaceIndex f : mesh.faces()) {
    std::array<PlainMesh::Vertex_index, 3> t;
    std::size_t k = 0;
    for (Mesh::Vertex_index u : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
      if (k == 3) return false;
      t[k++] = number[u];
    }
    if (k != 3 || plain.add_face(t[0], t[1], t[2]) == PlainMesh::null_face()) return false;
  }
  return true;
}

// What corefinement needs of an operand, which it does not check itself (it may crash on
// less): no flat triangle, and no two triangles crossing.
bool Sound(const Mesh& mesh) {
  PlainMesh plain;
  if (PlainCopy(mesh, plain)) return SoundMesh(plain);
  return SoundMesh(mesh);
}

// Builds the kernel's mesh; false when the triangles do not form a closed manifold surface.
bool ToMesh(const TTriMesh& in, int operand, Mesh& mesh) {
  mesh.reserve(static_cast<Mesh::size_type>(in.Points.size()),
               static_cast<Mesh::size_type>(in.Tris.size() * 3 / 2),
               static_cast<Mesh::size_type>(in.Tris.size()));
  SourceMap source = mesh.add_property_map<FaceIndex, int>(kSourceName, -1).first;
  std::vector<Mesh::Vertex_index> v(in.Points.size());
  for (std::size_t i = 0; i < in.Points.size(); ++i)
    v[i] = mesh.add_vertex(K::Point_3(in.Points[i].X, in.Points[i].Y, in.Points[i].Z));
  for (std::size_t t = 0; t < in.Tris.size(); ++t) {
    const auto& tri = in.Tris[t];
    FaceIndex f = mesh.add_face(v[tri[0]], v[tri[1]], v[tri[2]]);
    if (f == Mesh::null_face()) return false;
    source[f] = in.Source[t] * 2 + operand;
  }
  return !mesh.is_empty() && CGAL::is_closed(mesh) && Sound(mesh);
}

// A copy of an exact result as an operand: its face numbers tagged with the operand; with
// full set, of the mesh as the kernel gave it. With round set, the points are rounded to
// doubles; false when that folds the surface (a triangle flat or crossing another), which
// the exact copy never does.
bool ToMesh(const TExactMesh& in, int operand, bool round, Mesh& mesh, bool full = false) {
  mesh = full && in.Full ? *in.Full : in.M;
  auto [source, found] = mesh.property_map<FaceIndex, int>(kSourceName);
  if (!found) source = mesh.add_property_map<FaceIndex, int>(kSourceName, -1).first;
  for (FaceIndex f : mesh.faces()) source[f] = source[f] * 2 + operand;
  if (!round) return true;
  for (Mesh::Vertex_index v : mesh.vertices()) {
    const K::Point_3& p = mesh.point(v);
    mesh.point(v) =
        K::Point_3(CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z()));
  }
  return Sound(mesh);
}

// Drops the parts of a result that bound no volume worth the name: pieces thinner than the
// tolerance (2 V / S, the thickness of a slab), such as the flat pair of faces where two
// solids only touch.
void DropFlatComponents(Mesh& mesh, double thickness) {
  auto component = mesh.add_property_map<FaceIndex, std::size_t>("f:component", 0).first;
  std::size_t n = PMP::connected_components(mesh, component);
  if (n == 0) {
    mesh.remove_property_map(component);
    return;
  }
  std::vector<double> volume(n, 0.0), area(n, 0.0);
  bool first = true;
  double ox = 0, oy = 0, oz = 0;
  for (FaceIndex f : mesh.faces()) {
    double c[3][3];
    int k = 0;
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
      if (k == 3) break;
      const K::Point_3& p = mesh.point(v);
      if (first)
        ox = CGAL::to_double(p.x()), oy = CGAL::to_double(p.y()), oz = CGAL::to_double(p.z());
      first = false;
      c[k][0] = CGAL::to_double(p.x()) - ox;
      c[k][1] = CGAL::to_double(p.y()) - oy;
      c[k][2] = CGAL::to_double(p.z()) - oz;
      ++k;
    }
    if (k != 3) continue;
    double u[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    double w[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
    double x[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    std::size_t i = component[f];
    area[i] += std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) / 2;
    double b[3] = {c[1][1] * c[2][2] - c[1][2] * c[2][1], c[1][2] * c[2][0] - c[1][0] * c[2][2],
                   c[1][0] * c[2][1] - c[1][1] * c[2][0]};
    volume[i] += (c[0][0] * b[0] + c[0][1] * b[1] + c[0][2] * b[2]) / 6;
  }
  std::vector<char> drop(n, 0);
  bool any = false;
  for (std::size_t i = 0; i < n; ++i)
    if (!(area[i] > 0) || !(2 * std::fabs(volume[i]) / area[i] > thickness))
      drop[i] = 1, any = true;
  if (!any) {
    mesh.remove_property_map(component);
    return;
  }
  // The kept faces into a new mesh: removing faces in place could take a vertex a kept
  // part still uses.
  Mesh kept;
  SourceMap from = mesh.property_map<FaceIndex, int>(kSourceName).first;
  SourceMap to = kept.add_property_map<FaceIndex, int>(kSourceName, -1).first;
  std::vector<Mesh::Vertex_index> number(
      mesh.number_of_vertices() + mesh.number_of_removed_vertices(), Mesh::null_vertex());
  for (FaceIndex f : mesh.faces()) {
    if (drop[component[f]]) continue;
    std::array<Mesh::Vertex_index, 3> v;
    int k = 0;
    for (Mesh::Vertex_index u : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
      if (k == 3) break;
      if (number[u] == Mesh::null_vertex()) number[u] = kept.add_vertex(mesh.point(u));
      v[k++] = number[u];
    }
    FaceIndex g = kept.add_face(v[0], v[1], v[2]);
    if (g == Mesh::null_face()) throw std::runtime_error("result is not a manifold");
    to[g] = from[f];
  }
  mesh = std::move(kept);
}

void FromMesh(const Mesh& mesh, TTriMesh& out) {
  out = TTriMesh{};
  auto [source, hasSource] = mesh.property_map<FaceIndex, int>(kSourceName);
  std::vector<int> number(mesh.number_of_vertices() + mesh.number_of_removed_vertices(), -1);
  for (Mesh::Vertex_index v : mesh.vertices()) {
    const K::Point_3& p = mesh.point(v);
    number[v] = static_cast<int>(out.Points.size());
    out.Points.push_back({CGAL::to_double(p.x()), CGAL::to_double(p.y()), CGAL::to_double(p.z())});
  }
  for (FaceIndex f : mesh.faces()) {
    std::array<int, 3> tri{};
    int k = 0;
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
      if (k < 3) tri[k] = number[v];
      ++k;
    }
    if (k != 3) continue;
    out.Tris.push_back(tri);
    out.Source.push_back(hasSource ? source[f] : -1);
  }
}

// The visitor is copied by value into the algorithm, so its state lives outside.
struct TSourceState {
  int Current = -1;
  const Mesh* A = nullptr;
  SourceMap MapA, MapB;
  SourceMap& Of(const Mesh& mesh) { return &mesh == A ? MapA : MapB; }
};

// Keeps each result triangle's source: a split face hands its source to its pieces, a
// copied face to its copy.
struct TSourceVisitor : PMP::Corefinement::Default_visitor<Mesh> {
  TSourceState* State = nullptr;

  void before_subface_creations(FaceIndex f, Mesh& mesh) { State->Current = State->Of(mesh)[f]; }
  void after_subface_created(FaceIndex f, Mesh& mesh) { State->Of(mesh)[f] = State->Current; }
  void after_face_copy(FaceIndex from, const Mesh& fromMesh, FaceIndex to, Mesh& toMesh) {
    State->Of(toMesh)[to] = State->Of(fromMesh)[from];
  }
};

// Squared distance from p to the triangle a, b, c (closest point by regions).
double TriangleDistance2(const double p[3], const double a[3], const double b[3],
                         const double c[3]) {
  auto sub = [](const double* x, const double* y, double* r) {
    r[0] = x[0] - y[0], r[1] = x[1] - y[1], r[2] = x[2] - y[2];
  };
  auto dot = [](const double* x, const double* y) {
    return x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
  };
  double ab[3], ac[3], ap[3], bp[3], cp[3];
  sub(b, a, ab), sub(c, a, ac), sub(p, a, ap);
  auto dist2 = [&](const double* q) {
    double d[3];
    sub(p, q, d);
    return dot(d, d);
  };
  auto onEdge = [&](const double* o, const double* e, double t) {
    double q[3] = {o[0] + e[0] * t, o[1] + e[1] * t, o[2] + e[2] * t};
    return dist2(q);
  };
  double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return dist2(a);
  sub(p, b, bp);
  double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return dist2(b);
  double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return onEdge(a, ab, d1 / (d1 - d3));
  sub(p, c, cp);
  double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return dist2(c);
  double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return onEdge(a, ac, d2 / (d2 - d6));
  double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    double bc[3];
    sub(c, b, bc);
    return onEdge(b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  double den = 1 / (va + vb + vc), v = vb * den, w = vc * den;
  double q[3] = {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w,
                 a[2] + ab[2] * v + ac[2] * w};
  return dist2(q);
}

using EK = K::Exact_kernel;
using ET = EK::FT;

// A plane a x + b y + c z + d = 0 of exact numbers, through three exact points.
struct TExactPlane {
  ET N[3], D;
  int Axis = 0;  // the normal's largest component
  TExactPlane(const EK::Point_3& p, const EK::Point_3& q, const EK::Point_3& r) {
    const ET ux = q.x() - p.x(), uy = q.y() - p.y(), uz = q.z() - p.z();
    const ET wx = r.x() - p.x(), wy = r.y() - p.y(), wz = r.z() - p.z();
    N[0] = uy * wz - uz * wy;
    N[1] = uz * wx - ux * wz;
    N[2] = ux * wy - uy * wx;
    D = -(N[0] * p.x() + N[1] * p.y() + N[2] * p.z());
    for (int k = 1; k < 3; ++k)
      if (CGAL::abs(N[k]) > CGAL::abs(N[Axis])) Axis = k;
  }
  bool HasOn(const EK::Point_3& p) const {
    return CGAL::is_zero(N[0] * p.x() + N[1] * p.y() + N[2] * p.z() + D);
  }
};

// A point on every one of one, two or three planes near `start`, with coordinates as short
// as exact numbers allow: `start`'s coordinates are kept where the planes leave them free,
// and the others solved for (the largest component of the normal, or of the direction of
// the line two planes meet in, divides). An orthogonal projection would divide by sums of
// squares instead, and every later exact predicate on the point would pay for their length.
// False when the planes meet in no single line or point.
bool PointOn(const std::vector<const TExactPlane*>& planes, const EK::Point_3& start,
             EK::Point_3& out) {
  ET c[3] = {start.x(), start.y(), start.z()};
  if (planes.size() == 1) {
    const TExactPlane& e = *planes[0];
    const int k = e.Axis, i = (k + 1) % 3, j = (k + 2) % 3;
    c[k] = -(e.N[i] * c[i] + e.N[j] * c[j] + e.D) / e.N[k];
  } else if (planes.size() == 2) {
    const TExactPlane &e = *planes[0], &f = *planes[1];
    const ET u[3] = {e.N[1] * f.N[2] - e.N[2] * f.N[1], e.N[2] * f.N[0] - e.N[0] * f.N[2],
                     e.N[0] * f.N[1] - e.N[1] * f.N[0]};
    int k = 0;
    for (int m = 1; m < 3; ++m)
      if (CGAL::abs(u[m]) > CGAL::abs(u[k])) k = m;
    if (CGAL::is_zero(u[k])) return false;
    // The line's direction is largest along k: keep that coordinate, solve for i and j.
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    const ET r1 = -(e.D + e.N[k] * c[k]), r2 = -(f.D + f.N[k] * c[k]);
    // u[k] = e_i f_j - e_j f_i, the determinant of the 2 x 2 system.
    c[i] = (r1 * f.N[j] - r2 * e.N[j]) / u[k];
    c[j] = (e.N[i] * r2 - f.N[i] * r1) / u[k];
  } else {
    const TExactPlane &e = *planes[0], &f = *planes[1], &g = *planes[2];
    auto det = [](const ET* a, const ET* b, const ET* d) {
      return a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
             a[2] * (b[0] * d[1] - b[1] * d[0]);
    };
    const ET m = det(e.N, f.N, g.N);
    if (CGAL::is_zero(m)) return false;
    const ET r[3] = {-e.D, -f.D, -g.D};
    for (int k = 0; k < 3; ++k) {
      ET a[3] = {e.N[0], e.N[1], e.N[2]}, b[3] = {f.N[0], f.N[1], f.N[2]},
         d[3] = {g.N[0], g.N[1], g.N[2]};
      a[k] = r[0], b[k] = r[1], d[k] = r[2];
      c[k] = det(a, b, d) / m;
    }
  }
  out = EK::Point_3(c[0], c[1], c[2]);
  return true;
}

// Moves the vertices of `mesh` that lie within tol of a triangle of `target` onto that
// triangle's plane exactly (onto the line or point where two or three such planes meet).
// Faces of the operands that are meant to coincide (an opening flush with the wall's face)
// then coincide exactly instead of crossing at a hair's angle, which would leave slivers
// and edges the result cannot be built along. A plane counts for a vertex when the vertex
// is near its triangle, or when a whole face of `mesh` through the vertex lies near it (an
// opening wider than the wall it cuts): a vertex moved onto the far extension of some
// unrelated plane would tilt its own face against the faces it should lie in. No vertex
// moves farther than twice tol. Answers whether any vertex moved.
bool SnapToPlanes(Mesh& mesh, const Mesh& target, double tol) {
  bool moved = false;
  struct TPlane {
    double N[3], D;
    double P[3][3];
    Mesh::Face_index F;
  };
  std::vector<TPlane> planes;
  for (FaceIndex f : target.faces()) {
    auto h = target.halfedge(f);
    const K::Point_3* c[3] = {&target.point(target.source(h)), &target.point(target.target(h)),
                              &target.point(target.target(target.next(h)))};
    TPlane pl{};
    pl.F = f;
    for (int k = 0; k < 3; ++k)
      pl.P[k][0] = CGAL::to_double(c[k]->x()), pl.P[k][1] = CGAL::to_double(c[k]->y()),
      pl.P[k][2] = CGAL::to_double(c[k]->z());
    double u[3] = {pl.P[1][0] - pl.P[0][0], pl.P[1][1] - pl.P[0][1], pl.P[1][2] - pl.P[0][2]};
    double w[3] = {pl.P[2][0] - pl.P[0][0], pl.P[2][1] - pl.P[0][1], pl.P[2][2] - pl.P[0][2]};
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(len > 0)) continue;
    for (int k = 0; k < 3; ++k) pl.N[k] = n[k] / len;
    pl.D = pl.N[0] * pl.P[0][0] + pl.N[1] * pl.P[0][1] + pl.N[2] * pl.P[0][2];
    planes.push_back(pl);
  }
  // The vertices of each face of `mesh` (triangles of one source face), and the faces of
  // each vertex, by position: the test below looks them up for many planes of each vertex.
  std::size_t vertexSlots = 0;
  for (Mesh::Vertex_index u : mesh.vertices())
    vertexSlots = std::max(vertexSlots, static_cast<std::size_t>(u) + 1);
  auto [source, hasSource] = mesh.property_map<FaceIndex, int>(kSourceName);
  std::map<int, std::size_t> faceSlot;
  std::vector<std::vector<Mesh::Vertex_index>> faceVertices;
  std::vector<std::vector<std::size_t>> facesAt(vertexSlots);
  int loose = -2;
  for (FaceIndex f : mesh.faces()) {
    int id = hasSource && source[f] >= 0 ? source[f] : loose--;
    const auto [slot, added] = faceSlot.try_emplace(id, faceVertices.size());
    if (added) faceVertices.emplace_back();
    auto& list = faceVertices[slot->second];
    for (Mesh::Vertex_index u : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
      if (std::find(list.begin(), list.end(), u) != list.end()) continue;
      list.push_back(u);
      facesAt[static_cast<std::size_t>(u)].push_back(slot->second);
    }
  }
  // The vertices' coordinates as doubles, kept between uses: a face of many vertices (the
  // end of a faceted vault) lies near the planes of many target triangles, and converting
  // each lazy coordinate anew costs allocations every time. The conversion depends only on
  // the coordinate's current approximation, so a kept value stands while that is unchanged
  // (computing a vertex's exact value narrows it); one whose conversion narrowed it is not
  // kept.
  struct TPlain {
    double Bounds[6];
    double C[3];
    bool Kept = false;
  };
  std::vector<TPlain> plain(vertexSlots);
  auto boundsOf = [&](Mesh::Vertex_index u, double b[6]) {
    const auto& a = mesh.point(u).approx();
    b[0] = a.x().inf(), b[1] = a.x().sup(), b[2] = a.y().inf(), b[3] = a.y().sup(),
    b[4] = a.z().inf(), b[5] = a.z().sup();
  };
  auto coordinatesOf = [&](Mesh::Vertex_index u) -> const double* {
    TPlain& c = plain[static_cast<std::size_t>(u)];
    double before[6];
    boundsOf(u, before);
    if (c.Kept && std::equal(before, before + 6, c.Bounds)) return c.C;
    const K::Point_3& q = mesh.point(u);
    c.C[0] = CGAL::to_double(q.x());
    c.C[1] = CGAL::to_double(q.y());
    c.C[2] = CGAL::to_double(q.z());
    boundsOf(u, c.Bounds);
    c.Kept = std::equal(before, before + 6, c.Bounds);
    return c.C;
  };
  auto faceNear = [&](Mesh::Vertex_index v, const TPlane& pl) {
    for (std::size_t face : facesAt[static_cast<std::size_t>(v)]) {
      bool all = true;
      for (Mesh::Vertex_index u : faceVertices[face]) {
        if (!all) break;
        const double* c = coordinatesOf(u);
        all = std::fabs(pl.N[0] * c[0] + pl.N[1] * c[1] + pl.N[2] * c[2] - pl.D) <= tol;
      }
      if (all) return true;
    }
    return false;
  };
  // Exact planes of the target's triangles, made when first needed.
  std::vector<std::unique_ptr<TExactPlane>> exactPlanes(planes.size());
  auto exactPlane = [&](std::size_t i) -> const TExactPlane& {
    if (!exactPlanes[i]) {
      auto h = target.halfedge(planes[i].F);
      exactPlanes[i] = std::make_unique<TExactPlane>(
          CGAL::exact(target.point(target.source(h))), CGAL::exact(target.point(target.target(h))),
          CGAL::exact(target.point(target.target(target.next(h)))));
    }
    return *exactPlanes[i];
  };
  for (Mesh::Vertex_index v : mesh.vertices()) {
    const EK::Point_3 start = CGAL::exact(mesh.point(v));
    const double x = CGAL::to_double(start.x()), y = CGAL::to_double(start.y()),
                 z = CGAL::to_double(start.z());
    std::vector<const TExactPlane*> chosen;
    std::vector<const TPlane*> chosenD;
    EK::Point_3 p = start;
    for (std::size_t i = 0; i < planes.size(); ++i) {
      const TPlane& pl = planes[i];
      if (chosen.size() == 3) break;
      if (!(std::fabs(pl.N[0] * x + pl.N[1] * y + pl.N[2] * z - pl.D) <= tol)) continue;
      // A plane along one the vertex already keeps is passed over before the nearness tests:
      // the many triangles of a face flush with the vertex's own would each walk its faces.
      bool parallel = false;
      for (const TPlane* c : chosenD)
        parallel |= std::fabs(c->N[0] * pl.N[0] + c->N[1] * pl.N[1] + c->N[2] * pl.N[2]) > 1 - 1e-9;
      if (parallel) continue;
      const double at[3] = {x, y, z};
      if (!(TriangleDistance2(at, pl.P[0], pl.P[1], pl.P[2]) <= tol * tol) && !faceNear(v, pl))
        continue;
      const TExactPlane& e = exactPlane(i);
      if (e.HasOn(p)) {  // already on it: it holds the vertex from now on
        chosen.push_back(&e);
        chosenD.push_back(&pl);
        continue;
      }
      chosen.push_back(&e);
      EK::Point_3 moved;
      if (!PointOn(chosen, start, moved)) {
        chosen.pop_back();
        continue;
      }
      double dx = CGAL::to_double(moved.x()) - x, dy = CGAL::to_double(moved.y()) - y,
             dz = CGAL::to_double(moved.z()) - z;
      if (!(dx * dx + dy * dy + dz * dz <= 4 * tol * tol)) {
        chosen.pop_back();
        continue;
      }
      p = moved;
      chosenD.push_back(&pl);
    }
    if (chosen.empty()) continue;
    if (p != start) {
      mesh.point(v) = K::Point_3(K::FT(p.x()), K::FT(p.y()), K::FT(p.z()));
      plain[static_cast<std::size_t>(v)].Kept = false;
    }
    moved = true;
  }
  return moved;
}

// One attempt on prepared meshes; the result replaces ma.
bool Corefine(Mesh& ma, Mesh& mb, TMeshOp op) {
  try {
    TSourceState state;
    state.A = &ma;
    state.MapA = ma.property_map<FaceIndex, int>(kSourceName).first;
    state.MapB = mb.property_map<FaceIndex, int>(kSourceName).first;
    TSourceVisitor visitor;
    visitor.State = &state;
    auto np = CGAL::parameters::visitor(visitor).throw_on_self_intersection(true);
    switch (op) {
      case TMeshOp::Intersect:
        return PMP::corefine_and_compute_intersection(ma, mb, ma, np);
      case TMeshOp::Union:
        return PMP::corefine_and_compute_union(ma, mb, ma, np);
      case TMeshOp::Subtract:
        return PMP::corefine_and_compute_difference(ma, mb, ma, np);
    }
  } catch (const std::exception&) {
  }
  return false;
}

}  // namespace

TMeshStatus MeshBoolean(const TTriMesh* a, const TExactMesh* exactA, const TTriMesh* b,
                        const TExactMesh* exactB, TMeshOp op, double flatThickness,
                        TTriMesh& result, TExactMeshPtr* exactResult) {
  const double snapTol = flatThickness;
  try {
    auto out = std::make_shared<TExactMesh>();
    Mesh mb;
    // Each operand on its exact mesh when it has one (a Boolean result), else on its
    // triangles. With round set, an exact mesh is rounded to doubles; false when that folds
    // it.
    bool full = false;
    auto prepare = [&full](const TTriMesh* rounded, const TExactMesh* exact, int operand,
                           bool round, Mesh& m) {
      m = Mesh();  // also after m was moved from
      if (exact) return ToMesh(*exact, operand, round, m, full);
      return rounded && ToMesh(*rounded, operand, m);
    };
    // Attempts: exact meshes first; where needless vertices were dropped from one, the
    // kernel's own mesh exact too (whether the kernel refuses a result that meets itself
    // along an edge depends on how the faces around it are split, so the thinned mesh must
    // never succeed less often than the mesh it came from); then, where there are exact
    // meshes, the kernel's own ones rounded. Each with b snapped to a's planes, then a to
    // b's, then neither.
    // The operands are prepared (and checked) once per phase; each snap attempt works on
    // copies, the last one on the prepared meshes themselves.
    const bool anyExact = exactA != nullptr || exactB != nullptr;
    const bool anyFull = (exactA && exactA->Full) || (exactB && exactB->Full);
    Mesh preparedA, preparedB;
    int preparedPhase = -1;
    bool prepared = false;
    for (int attempt = 0; attempt < (anyExact ? 9 : 3); ++attempt) {
      const int phase = attempt / 3;
      if (phase == 1 && !anyFull) continue;
      const bool round = phase == 2;
      full = phase >= 1;
      const int snap = attempt % 3;
      if (phase != preparedPhase) {
        preparedPhase = phase;
        prepared =
            prepare(a, exactA, 0, round, preparedA) && prepare(b, exactB, 1, round, preparedB);
      }
      if (!prepared) {
        if (round) continue;
        return TMeshStatus::NotSolid;
      }
      // Snapping can fold a small triangle over; such an attempt is left out. One that moves
      // nothing is the unsnapped attempt still to come.
      if (snap == 0) {
        mb = preparedB;
        if (!SnapToPlanes(mb, preparedA, snapTol) || !Sound(mb)) continue;
        out->M = preparedA;
      } else if (snap == 1) {
        out->M = preparedA;
        if (!SnapToPlanes(out->M, preparedB, snapTol) || !Sound(out->M)) continue;
        mb = preparedB;
      } else {
        out->M = std::move(preparedA);
        mb = std::move(preparedB);
      }
      // An answer that is not a valid closed mesh (input beyond what the kernel copes with)
      // counts as a failed attempt. A surface pinched at a vertex (parts that meet at one
      // point, such as a hair-thin leftover where faces meant to coincide meet) is valid once
      // each part has its own copy of the vertex; a hair-thin part then goes below.
      bool done = Corefine(out->M, mb, op);
      if (done && !CGAL::is_valid_polygon_mesh(out->M))
        PMP::duplicate_non_manifold_vertices(out->M);
      if (done && CGAL::is_valid_polygon_mesh(out->M) && CGAL::is_closed(out->M)) {
        DropFlatComponents(out->M, flatThickness);
        // Compacted first: SetExactSources walks the faces in the order FromMesh rounds them.
        out->M.collect_garbage();
        FromMesh(out->M, result);
        if (exactResult) *exactResult = std::move(out);
        return TMeshStatus::Ok;
      }
    }
    return TMeshStatus::Failed;
  } catch (const std::exception&) {
    return TMeshStatus::Failed;
  }
}

void ExactTriangles(const TExactMesh& mesh, TTriMesh& out) {
  FromMesh(mesh.M, out);
}

void SetExactSources(TExactMesh& mesh, const std::vector<int>& faceOfTriangle) {
  auto [source, found] = mesh.M.property_map<FaceIndex, int>(kSourceName);
  if (!found) return;
  std::size_t k = 0;
  for (FaceIndex f : mesh.M.faces()) {
    if (mesh.M.degree(f) != 3) continue;  // FromMesh skipped it too
    source[f] = k < faceOfTriangle.size() ? faceOfTriangle[k] : -1;
    ++k;
  }
}

namespace {

// Removes the vertices of an exact result that shape nothing: a vertex inside a flat face,
// or on a straight edge between two flat faces. The kernel leaves many where it split
// triangles, and their coordinates grow longer with every operation that splits again (a
// point where one cut's edge crossed an earlier split, and so on), which every later exact
// predicate pays for. Each removal folds the vertex onto a neighbour in its face's plane
// (onto the next vertex along the edge for one on an edge) and is made only when exact
// predicates prove the surface unchanged as a point set: every face around the vertex flat,
// the edge straight with the vertex between its neighbours, every triangle left turned as
// before and none of no area. Volumes and faces stay the same.
void DropNeedless(TExactMesh& exact) {
  Mesh& mesh = exact.M;
  // Not a structured binding: the lambdas below capture the map, which clang before 16 refuses
  // for bindings (the fuzz build uses clang).
  const auto sourceMap = mesh.property_map<FaceIndex, int>(kSourceName);
  if (!sourceMap.second) return;
  const auto& source = sourceMap.first;
  // Faces proven flat: every vertex of the face's triangles on the plane of its first.
  std::map<int, bool> flat;
  {
    std::map<int, std::vector<FaceIndex>> faces;
    for (FaceIndex f : mesh.faces())
      if (source[f] >= 0) faces[source[f]].push_back(f);
    for (const auto& [id, list] : faces) {
      auto h = mesh.halfedge(list.front());
      const Mesh::Vertex_index r[3] = {mesh.source(h), mesh.target(h), mesh.target(mesh.next(h))};
      const K::Point_3 &p = mesh.point(r[0]), &q = mesh.point(r[1]), &t = mesh.point(r[2]);
      bool ok = !CGAL::collinear(p, q, t);
      std::vector<Mesh::Vertex_index> seen(r, r + 3);
      for (std::size_t i = 1; ok && i < list.size(); ++i)
        for (Mesh::Vertex_index u : CGAL::vertices_around_face(mesh.halfedge(list[i]), mesh)) {
          if (std::find(seen.begin(), seen.end(), u) != seen.end()) continue;
          seen.push_back(u);
          if (!(ok = CGAL::coplanar(p, q, t, mesh.point(u)))) break;
        }
      flat[id] = ok;
    }
  }
  auto isFlat = [&](FaceIndex f) {
    auto it = flat.find(source[f]);
    return it != flat.end() && it->second;
  };
  // Whether folding v onto u along halfedge vu (v to u) leaves the surface as it was.
  auto canFold = [&](Mesh::Halfedge_index vu) {
    const Mesh::Vertex_index v = mesh.source(vu), u = mesh.target(vu);
    if (!CGAL::Euler::does_satisfy_link_condition(mesh.edge(vu), mesh)) return false;
    const K::Point_3 &pv = mesh.point(v), &pu = mesh.point(u);
    for (Mesh::Halfedge_index h : CGAL::halfedges_around_source(vu, mesh)) {
      const Mesh::Vertex_index x = mesh.target(h), y = mesh.target(mesh.next(h));
      if (x == u || y == u) continue;  // one of the two triangles the fold removes
      // The triangle v x y becomes u x y: u must lie on v's side of x y.
      const K::Point_3 &px = mesh.point(x), &py = mesh.point(y);
      if (CGAL::collinear(px, py, pv) ||
          CGAL::coplanar_orientation(px, py, pv, pu) != CGAL::POSITIVE)
        return false;
    }
    return true;
  };
  exact.Full = std::make_unique<Mesh>(mesh);
  bool folded = false;
  bool again = true;
  for (int pass = 0; again && pass < 8; ++pass) {
    again = false;
    std::vector<Mesh::Vertex_index> vertices(mesh.vertices().begin(), mesh.vertices().end());
    for (Mesh::Vertex_index v : vertices) {
      if (mesh.is_removed(v) || mesh.halfedge(v) == Mesh::null_halfedge()) continue;
      // The faces around v in turn, and where they change (the edges v lies between).
      std::vector<Mesh::Halfedge_index> around, creases;
      for (Mesh::Halfedge_index h : CGAL::halfedges_around_source(v, mesh)) around.push_back(h);
      bool ok = around.size() >= 3;
      for (std::size_t i = 0; ok && i < around.size(); ++i) {
        const FaceIndex f = mesh.face(around[i]);
        ok = f != Mesh::null_face() && isFlat(f);
        // around[i] leaves v with face(around[i]) on its left and the face before on its right.
        const FaceIndex before = mesh.face(mesh.opposite(around[i]));
        if (ok && (before == Mesh::null_face() || source[before] != source[f]))
          creases.push_back(around[i]);
      }
      if (!ok || (creases.size() != 0 && creases.size() != 2)) continue;
      std::vector<Mesh::Halfedge_index> candidates;
      if (creases.empty()) {
        candidates = around;
      } else {
        const K::Point_3 &a = mesh.point(mesh.target(creases[0])),
                         &b = mesh.point(mesh.target(creases[1]));
        if (!CGAL::collinear(a, mesh.point(v), b) ||
            !CGAL::collinear_are_strictly_ordered_along_line(a, mesh.point(v), b))
          continue;
        candidates = creases;
      }
      for (Mesh::Halfedge_index vu : candidates) {
        if (!canFold(vu)) continue;
        const K::Point_3 at = mesh.point(mesh.target(vu));
        const Mesh::Vertex_index kept = CGAL::Euler::collapse_edge(mesh.edge(vu), mesh);
        mesh.point(kept) = at;
        again = folded = true;
        break;
      }
    }
  }
  mesh.collect_garbage();
  if (!folded) exact.Full.reset();
}

}  // namespace

void DropNeedlessVertices(TExactMesh& exact) {
  try {
    DropNeedless(exact);
  } catch (const std::exception&) {
    // Nothing dropped: the mesh as the kernel gave it.
    if (exact.Full) exact.M = std::move(*exact.Full);
    exact.Full.reset();
  }
}

TMeshStatus MeshesMeet(const TTriMesh& a, const TTriMesh& b, bool& meet) {
  try {
    Mesh ma, mb;
    if (!ToMesh(a, 0, ma) || !ToMesh(b, 1, mb)) return TMeshStatus::NotSolid;
    meet = PMP::do_intersect(ma, mb, CGAL::parameters::do_overlap_test_of_bounded_sides(true),
                             CGAL::parameters::do_overlap_test_of_bounded_sides(true));
    return TMeshStatus::Ok;
  } catch (const std::exception&) {
    return TMeshStatus::Failed;
  }
}

}  // namespace geom::detail
