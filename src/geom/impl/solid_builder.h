#pragma once

// Shared machinery of the solid builders: plan rings broken into chords, and a collector of
// vertices and faces that welds coinciding points and drops collapsed faces.

#include <map>
#include <vector>

#include "geom/plane_seg.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"

namespace geom::detail {

// A closed plan ring of chords; piece i runs from Pts[i] to Pts[i + 1] (the last back to
// Pts[0]) and stems from source edge Edge[i].
struct TPlanRing {
  std::vector<THVNVector2d> Pts;
  std::vector<int> Edge;
  int Count() const { return static_cast<int>(Pts.size()); }
};

double RingArea(const TPlanRing& ring);
void ReverseRing(TPlanRing& ring);
bool PointInRing(const TPlanRing& ring, const THVNVector2d& p);
// The polygon's edges broken into chords by the solid rule; source edges numbered from
// firstEdge. Repeated points are dropped; fewer than three points give an empty ring.
TPlanRing RingOfPolygon(const THVNPolygon2d& polygon, int firstEdge);
// Points along one curve by the solid rule (or in exactly `pieces` equal steps when given),
// both ends included.
std::vector<THVNVector2d> CurvePoints(const TSeg& seg, int pieces = 0);
int CurvePieces(const TSeg& seg);

// An outer ring (counter-clockwise) with the holes (clockwise) inside it.
struct TPlanRegion {
  TPlanRing Outer;
  std::vector<TPlanRing> Holes;
};
// Polygon 0 and every counter-clockwise polygon are outer boundaries, the other polygons
// holes of the first outer that holds them; rings without area are dropped.
std::vector<TPlanRegion> RegionsOf(const THVNMultiPolygon2d& outline);
THVNBox2d RegionsBox(const std::vector<TPlanRegion>& regions);

class TSolidMaker {
 public:
  // A vertex; a point met before (exactly) gives the same number.
  int Vertex(const THVNPoint3d& p);
  // A planar face from loops of vertex numbers (outer counter-clockwise seen from outside);
  // its plane comes from the outer loop. Repeated neighbours are dropped, and loops left
  // with fewer than three vertices; a face without an outer loop is dropped.
  void Face(std::vector<std::vector<int>> loops, int index);
  // A four-sided face, split in two triangles when its corners are not in one plane.
  void Quad(int a, int b, int c, int d, int index);
  void Tri(int a, int b, int c, int index) { Face({{a, b, c}}, index); }
  // The solid; empty when it encloses no volume. A solid built inside out is turned.
  THVNPolyhedron3d Take();

 private:
  void Put(int vertex);

  THVNPolyhedron3d FSolid;
  // The vertices by their point, open-addressed (-1 free): a builder makes a lookup for
  // every corner of every face, which an ordered map would pay with a node each.
  std::vector<int> FSlots;
  std::size_t FCount = 0;
};

}  // namespace geom::detail
