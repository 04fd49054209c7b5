#pragma once

// Triangle meshes between our solids and the exact-predicate kernel. Nothing of the kernel
// shows here: its headers compile slowly and stay in the two kernel .cpp files.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "geom/solid_plane.h"

#include "geom/solid_point.h"
#include "geom/vector2d.h"

namespace geom {
class THVNPolyhedron3d;
}

namespace geom::detail {

struct TTriMesh {
  std::vector<THVNPoint3d> Points;
  std::vector<std::array<int, 3>> Tris;
  std::vector<int> Source;  // per triangle: the number of the face it lies in
};

enum class TMeshOp { Intersect, Union, Subtract };

enum class TMeshStatus {
  Ok,
  NotSolid,  // an operand is not a closed, manifold surface
  Failed     // the kernel gave up (self-intersecting input and the like)
};

// The kernel's exact mesh of a Boolean result, kept with the result so that a later
// operation on it can run on exact coordinates when the rounded ones fail (rounding can
// fold near-flat triangles into each other). Its triangles carry the result's face numbers.
class TExactMesh;
using TExactMeshPtr = std::shared_ptr<TExactMesh>;

// a op b of two closed meshes with outward triangles. Result triangles carry the source
// 2 f for a's face f and 2 f + 1 for b's. An operand is given as triangles or as an exact
// mesh. An operand with an exact mesh runs on that mesh's own triangles (exact first, then
// rounded to doubles where that keeps them apart), never on a new triangulation of its
// faces. Parts of the result thinner than flatThickness are dropped. exactResult, when
// given, receives the exact result.
TMeshStatus MeshBoolean(const TTriMesh* a, const TExactMesh* exactA, const TTriMesh* b,
                        const TExactMesh* exactB, TMeshOp op, double flatThickness,
                        TTriMesh& result, TExactMeshPtr* exactResult = nullptr);
// Relabels the exact result's triangles (in the order MeshBoolean rounded them) with the
// face numbers of the solid made from them.
void SetExactSources(TExactMesh& mesh, const std::vector<int>& faceOfTriangle);
// Removes the exact result's vertices inside flat faces and on straight edges where exact
// tests prove the surface unchanged: they only lengthen the numbers of later operations.
// Call after SetExactSources; the face numbers stay with the triangles left.
void DropNeedlessVertices(TExactMesh& mesh);
// The triangles of an exact mesh rounded to doubles, with their face numbers.
void ExactTriangles(const TExactMesh& mesh, TTriMesh& out);
// The surfaces share a point, or one closed mesh lies inside the other.
TMeshStatus MeshesMeet(const TTriMesh& a, const TTriMesh& b, bool& meet);

// Triangles of a plane region bounded by loops (outer and holes, any orientation), as
// numbers into the loops' points counted through loop 0, then loop 1, and so on. False when
// the loops cross each other or themselves.
bool TriangulateRegion(const std::vector<std::vector<THVNVector2d>>& loops,
                       std::vector<std::array<int, 3>>& tris);

// The triangles of one face as vertex numbers, turned like the face (counter-clockwise
// seen from outside).
void TriangulateFace(const THVNPolyhedron3d& solid, int face,
                     std::vector<std::array<int, 3>>& tris);

// Every face triangulated; coinciding vertices are welded when the faces do not close by
// their vertex numbers alone. False when the faces do not form a closed surface.
bool SolidToMesh(const THVNPolyhedron3d& solid, TTriMesh& mesh);

// Some point of one mesh's surface lies within tol of the other's.
bool SurfacesWithin(const TTriMesh& a, const TTriMesh& b, double tol);

// Whether the common part of two closed meshes with outward triangles is proven thicker than
// thickness, as the kernel's common part is judged (2 V / S): balls found inside both, well
// clear of both surfaces, bound V from below, and the two surfaces together bound S from
// above. The margins hold when the kernel moves vertices by up to twice thickness and drops
// parts thinner than it. False says nothing: the exact common part decides.
bool CommonPartSurelyThicker(const TTriMesh& a, const TTriMesh& b, double thickness);

// Signed volume of a closed triangle mesh.
double MeshVolume(const TTriMesh& mesh);

// What a result face inherits from the face its triangles came from.
struct TFaceOrigin {
  bool HasPlane = false;  // else the plane is taken from the face's own outer loop
  THVNPlane3d Plane;
  int Index = -1;
  int Tag = 0;
};
// Triangles with one source become the faces of that source: one face per edge-connected
// patch, its outer loop first, then its holes. Vertices that split an edge stay in the
// loops, so neighbouring faces keep sharing their edges; a vertex only two faces use, in
// line with its neighbours along their common edge, goes. origin answers false for a source
// whose triangles are to be dropped.
// faceOfTriangle, when given, receives each triangle's face number in the solid (-1 for
// a dropped one). With perTriangle set, every triangle is a face of its own.
void MeshToSolid(const TTriMesh& mesh,
                 const std::function<bool(int source, TFaceOrigin& origin)>& origin,
                 THVNPolyhedron3d& solid, std::vector<int>* faceOfTriangle = nullptr,
                 bool perTriangle = false);

}  // namespace geom::detail
