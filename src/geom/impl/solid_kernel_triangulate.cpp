// Constrained triangulation of plane regions with holes (exact predicates). Kept apart from
// the Boolean kernel so the two heavy files compile side by side.

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <exception>
#include <list>

#include "geom/impl/solid_mesh.h"

namespace geom::detail {
namespace {

using KTri = CGAL::Exact_predicates_inexact_constructions_kernel;
// Nesting counts the constrained edges crossed on the way in from the infinite face, and -1 means
// not reached yet. Odd counts are material, so a square with a hole gives 0 outside, 1 in the ring
// and 2 in the hole. An unreached face is not inside either, since -1 % 2 is -1.
struct TFaceInfo {
  int Nesting = -1;
  bool Inside() const { return Nesting % 2 == 1; }
};
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, KTri>;
using Fbb = CGAL::Triangulation_face_base_with_info_2<TFaceInfo, KTri>;
using Fb = CGAL::Constrained_triangulation_face_base_2<KTri, Fbb>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
// Constraints that cross where no vertex is throw, and the caller falls back.
using CDT = CGAL::Constrained_Delaunay_triangulation_2<
    KTri, Tds, CGAL::No_constraint_intersection_requiring_constructions_tag>;

// Flood fill that gives index to each unmarked face reachable from start without crossing a
// constraint. Constrained edges leading to unmarked faces go to border, from which the caller
// starts the next level.
void MarkDomains(CDT& cdt, CDT::Face_handle start, int index, std::list<CDT::Edge>& border) {
  if (start->info().Nesting != -1) return;
  std::list<CDT::Face_handle> queue;
  queue.push_back(start);
  while (!queue.empty()) {
    CDT::Face_handle fh = queue.front();
    queue.pop_front();
    // Two neighbours can queue the same face before it is marked.
    if (fh->info().Nesting != -1) continue;
    fh->info().Nesting = index;
    for (int i = 0; i < 3; ++i) {
      CDT::Edge e(fh, i);
      CDT::Face_handle n = fh->neighbor(i);
      if (n->info().Nesting == -1) {
        if (cdt.is_constrained(e))
          border.push_back(e);
        else
          queue.push_back(n);
      }
    }
  }
}

}  // namespace

// The indices in tris count the points of all loops in sequence: after an outer loop of 4 points,
// a hole's first point is 4. Parity decides what is inside, so the direction of the loops does not
// matter.
bool TriangulateRegion(const std::vector<std::vector<THVNVector2d>>& loops,
                       std::vector<std::array<int, 3>>& tris) {
  tris.clear();
  try {
    CDT cdt;
    std::vector<CDT::Vertex_handle> handles;
    for (const auto& loop : loops) {
      int n = static_cast<int>(loop.size());
      std::size_t first = handles.size();
      // Inserting a point equal to an earlier one returns the existing vertex, so handles keeps
      // one entry per input point and first + i stays valid.
      for (int i = 0; i < n; ++i)
        handles.push_back(cdt.insert(KTri::Point_2(loop[i].X, loop[i].Y)));
      if (n < 2) continue;
      for (int i = 0; i < n; ++i) {
        CDT::Vertex_handle a = handles[first + i], b = handles[first + (i + 1) % n];
        // Consecutive equal points share a handle and have no edge to constrain.
        if (a != b) cdt.insert_constraint(a, b);
      }
    }
    // Vertex numbers: the first loop point that produced the vertex.
    for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) v->info() = -1;
    for (std::size_t k = 0; k < handles.size(); ++k)
      if (handles[k]->info() < 0) handles[k]->info() = static_cast<int>(k);
    // Infinite faces need the reset too, because the fill starts from one.
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info().Nesting = -1;
    std::list<CDT::Edge> border;
    MarkDomains(cdt, cdt.infinite_face(), 0, border);
    while (!border.empty()) {
      CDT::Edge e = border.front();
      border.pop_front();
      CDT::Face_handle n = e.first->neighbor(e.second);
      // Several border edges can lead to the same region, which an earlier one may have marked
      // already.
      if (n->info().Nesting == -1) MarkDomains(cdt, n, e.first->info().Nesting + 1, border);
    }
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
      if (!f->info().Inside()) continue;
      std::array<int, 3> t{f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()};
      if (t[0] < 0 || t[1] < 0 || t[2] < 0) return false;
      tris.push_back(t);  // counter-clockwise in the plane
    }
    return true;
  } catch (const std::exception&) {
    tris.clear();
    return false;
  }
}

}  // namespace geom::detail
