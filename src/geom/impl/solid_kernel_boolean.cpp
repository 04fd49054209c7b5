// Booleans and contact tests of closed triangle meshes by corefinement with exact
// predicates and exact constructions. The only file that includes the corefinement headers
// (slow to compile).
//
// Results are rounded to doubles for our solids, and rounding can leave two near-flat
// triangles crossing each other; an operation on such a result would fail, or carry the
// crossing on. Each result therefore also keeps its exact mesh. An operand runs on its
// rounded coordinates (fast: no long rationals) when it has no exact mesh, or when its
// rounded surface does not cross itself; otherwise, or when the operation fails, on its
// exact mesh.

// Interval arithmetic relies on the rounding mode it sets; keep the compiler from folding
// floating-point operations across those changes.
#pragma GCC optimize("rounding-math")
// The kernel's lazy constructions trip a false maybe-uninitialized warning when inlined.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <exception>

#include "geom/impl/solid_mesh.h"

namespace geom::detail {

namespace PMP = CGAL::Polygon_mesh_processing;
using K = CGAL::Exact_predicates_exact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;
using FaceIndex = Mesh::Face_index;
using SourceMap = Mesh::Property_map<FaceIndex, int>;

class TExactMesh {
 public:
  Mesh M;
};

namespace {

constexpr const char* kSourceName = "f:source";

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
  return !mesh.is_empty() && CGAL::is_closed(mesh);
}

// A copy of an exact result as an operand: its face numbers tagged with the operand.
void ToMesh(const TExactMesh& in, int operand, Mesh& mesh) {
  mesh = in.M;
  auto [source, found] = mesh.property_map<FaceIndex, int>(kSourceName);
  if (!found) source = mesh.add_property_map<FaceIndex, int>(kSourceName, -1).first;
  for (FaceIndex f : mesh.faces()) source[f] = source[f] * 2 + operand;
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
                        const TExactMesh* exactB, TMeshOp op, TTriMesh& result,
                        TExactMeshPtr* exactResult) {
  try {
    auto out = std::make_shared<TExactMesh>();
    Mesh mb;
    // Each operand on its rounded surface when that is sound, else on its exact one.
    auto prepare = [](const TTriMesh* rounded, const TExactMesh* exact, int operand,
                      bool forceExact, Mesh& m) {
      m.clear();
      if (rounded && !forceExact) {
        if (ToMesh(*rounded, operand, m) && (!exact || !PMP::does_self_intersect(m))) return true;
        m.clear();
      }
      if (!exact) return false;
      ToMesh(*exact, operand, m);
      return true;
    };
    bool exactOnlyA = false, exactOnlyB = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!prepare(a, exactA, 0, exactOnlyA, out->M) || !prepare(b, exactB, 1, exactOnlyB, mb))
        return TMeshStatus::NotSolid;
      if (Corefine(out->M, mb, op)) {
        // Compacted first: SetExactSources walks the faces in the order FromMesh rounds them.
        out->M.collect_garbage();
        FromMesh(out->M, result);
        if (exactResult) *exactResult = std::move(out);
        return TMeshStatus::Ok;
      }
      // Once more with every exact mesh there is, unless that changes nothing.
      if ((exactA == nullptr || exactOnlyA) && (exactB == nullptr || exactOnlyB)) break;
      exactOnlyA = exactA != nullptr;
      exactOnlyB = exactB != nullptr;
    }
    return TMeshStatus::Failed;
  } catch (const std::exception&) {
    return TMeshStatus::Failed;
  }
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
