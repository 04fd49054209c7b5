#pragma once

// Polyhedral solids: a vertex list and a list of planar faces.
//
// Faces. Each face lies in its plane, whose normal points out of the solid. Loop 0 is the
// outer boundary, running counter-clockwise seen from outside (against the normal); further
// loops are holes and run the other way. Loops hold vertex numbers; faces of a closed solid
// share their vertices, so every edge is used once in each direction.
//
// Face index. Every face carries an integer index of the callers' own meaning. The builders
// give a side face the number of the plan or profile edge it stems from (multipolygon
// numbering) and every other face (bottoms, tops, caps) kNoFaceIndex; a Boolean result keeps
// the index of the operand face each result face lies in; ResetFaceIndex sets it by plane.
// The position of a face in the list is separate from its index; ReorderFaces moves faces.
//
// Solids are values: copy, move, or Clone for an owned copy. The empty solid has no faces;
// every builder answers it when it builds nothing. No operation here throws on degenerate,
// infinite or NaN input; only a malformed stream raises base::EReadError.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "geom/solid_plane.h"
#include "geom/solid_point.h"

namespace base {
class TStream;
}

namespace geom {

class THVNCustomLine2d;
class THVNMultiPolygon2d;
namespace detail {
class TExactMesh;
}

inline constexpr int kNoFaceIndex = -1;

struct THVNFace3d {
  THVNPlane3d Plane;
  int Index = kNoFaceIndex;
  int Tag = 0;  // per-face custom data of the callers
  std::vector<std::vector<int>> Loops;
};

// A triangle with its three corners and the normal of the face it came from.
struct THVNTrigon3d {
  THVNPoint3d P1, P2, P3;
  THVNPoint3d Normal;
};
using THVNTrigon3dArray = std::vector<THVNTrigon3d>;

// The custom data of a spiral flight: first and last face position of each face group,
// -1 when a group is empty. The underside range (the last two fields) is what the 3D view
// reads: the faces whose normal points downwards.
struct THVNSpiralFlightData {
  std::int32_t BottomFirst = -1, BottomLast = -1;
  std::int32_t InnerFirst = -1, InnerLast = -1;
  std::int32_t OuterFirst = -1, OuterLast = -1;
  std::int32_t TreadFirst = -1, TreadLast = -1;
  std::int32_t RiserFirst = -1, RiserLast = -1;
  std::int32_t TopRiser = -1, BottomRiser = -1;
  std::int32_t UndersideFirst = -1, UndersideLast = -1;
  bool operator==(const THVNSpiralFlightData&) const = default;
};

class THVNPolyhedron3d {
 public:
  THVNPolyhedron3d() = default;  // the empty solid
  static THVNPolyhedron3d Create() { return {}; }
  // The section sweep in the callers' argument order (see MakeSweep in solid_constructors.h).
  static THVNPolyhedron3d Create(const THVNMultiPolygon2d& section, const THVNCustomLine2d& path,
                                 const THVNVector2d& refPoint, double startElev, double endElev,
                                 bool flag = false, int modeA = 0, int modeB = 2);
  std::unique_ptr<THVNPolyhedron3d> Clone() const {
    return std::make_unique<THVNPolyhedron3d>(*this);
  }

  bool IsEmpty() const { return FFaces.empty(); }
  void Clear();

  int VertexCount() const { return static_cast<int>(FVertices.size()); }
  const THVNPoint3d& Vertex(int i) const { return FVertices.at(i); }
  const std::vector<THVNPoint3d>& Vertices() const { return FVertices; }
  int AddVertex(const THVNPoint3d& p);
  // Room for this many vertices and faces in all, for builders that know the count.
  void Reserve(int vertices, int faces) {
    FVertices.reserve(static_cast<std::size_t>(vertices));
    FFaces.reserve(static_cast<std::size_t>(faces));
  }

  int FaceCount() const { return static_cast<int>(FFaces.size()); }
  const THVNFace3d& Face(int i) const { return FFaces.at(i); }
  // A face open to any change (its loops or plane too).
  THVNFace3d& MutableFace(int i);
  void SetFaceIndex(int i, int index) { FFaces.at(i).Index = index; }
  void SetFaceTag(int i, int tag) { FFaces.at(i).Tag = tag; }
  const std::vector<THVNFace3d>& Faces() const { return FFaces; }
  // Adds a face whose loops refer to existing vertices; -1 (nothing added) when a loop has
  // fewer than three vertices or a vertex number is out of range.
  int AddFace(THVNFace3d face);
  // Adds a face through the points: its plane passes through the first point with normal
  // (p1 - p0) x (p2 - p1), its one loop runs through the points, which are appended to the
  // vertex list. Fewer than three points add nothing (-1).
  int AddPlanarFace(const std::vector<THVNPoint3d>& points, int index = kNoFaceIndex);
  // The same with a given plane.
  int AddPlanarFace(const THVNPlane3d& plane, const std::vector<THVNPoint3d>& points,
                    int index = kNoFaceIndex);

  // Recomputes the box (the builders and transforms keep it current; hand-built faces call
  // this when done).
  void BuildBox();
  const HVNBox3d& Box() const { return FBox; }

  THVNPoint3d FaceNormal(int i) const { return Face(i).Plane.Normal(); }
  HVNBox3d FaceBox(int i) const;
  // The first vertex of the outer loop.
  THVNPoint3d FaceBasePoint(int i) const;
  double FaceArea(int i) const;
  // The face cut into triangles, each with the face's normal.
  void GetFaceTrigons(int i, THVNTrigon3dArray& trigons) const;
  void GetTrigons(THVNTrigon3dArray& trigons) const;
  // Enclosed volume (positive for a solid with outward normals); 0 for the empty solid.
  double GetVolume() const;
  double GetSurfaceArea() const;
  // Every edge is used exactly once in each direction.
  bool IsClosed() const;

  // Faces lying in the plane (same sense of normal, every vertex within tol) get the index.
  void ResetFaceIndex(const THVNPlane3d& plane, int index, double tol = kTolerance);
  // Face i unfolded into its own plane: its loops in the plane's frame (x axis XAxis, y axis
  // YAxis, origin the face's base point), the outer loop counter-clockwise and holes
  // clockwise. False (empty) for a face with fewer than three vertices.
  bool UnfoldFace(int i, THVNMultiPolygon2d& out) const;
  // The plan projection: the union of the plan shadows of all faces that are not vertical.
  // False when the union cannot be formed (out is then not to be trusted).
  bool GetPlanProjection(THVNMultiPolygon2d& out, double tol = kTolerance) const;
  // Merges neighbouring faces that lie in one plane (within tol) into one face, which keeps
  // the index and tag of the first of them. Faces that meet only where one has a vertex
  // the other lacks stay apart.
  void MakeFacesSimple(double tol = kTolerance);
  // Puts the faces in a new order: order[k] is the old position of the new face k. False,
  // changing nothing, unless order is a permutation of the positions.
  bool ReorderFaces(const std::vector<int>& order);
  const std::optional<THVNSpiralFlightData>& SpiralFlightData() const { return FSpiralFlight; }
  void SetSpiralFlightData(std::optional<THVNSpiralFlightData> data) {
    FSpiralFlight = std::move(data);
  }

  void Move(const THVNPoint3d& v);
  // Counter-clockwise about the vertical axis through a plan point.
  void Rotate(const THVNVector2d& centre, double angle);
  // About an axis through a point, by the angle of the given cosine and sine.
  void Rotate(const THVNPoint3d& point, const THVNPoint3d& axis, double cosA, double sinA);
  // Mirror about the vertical plane through the plan line a-b; about the plane z = c.
  void Mirror(const THVNVector2d& a, const THVNVector2d& b);
  void MirrorZ(double c);
  // p -> m p + translation. A mirroring matrix (negative determinant) turns the faces so
  // that normals still point outwards. False, changing nothing, for a singular matrix.
  bool Transform(const THVNMatrix& m, const THVNPoint3d& translation = {});

  // Adds the other's faces (and vertices) as they are: a union only for solids apart.
  void Append(const THVNPolyhedron3d& other);

  // The two share volume; with touch, sharing only boundary (a face, an edge, a point, or a
  // gap thinner than the tolerance) counts too. Volume is shared when the common part is
  // thicker than the tolerance. A solid whose faces do not close bounds no volume; the two
  // boxes decide for it.
  bool IsIntersectant(const THVNPolyhedron3d& other, bool touch) const;
  // The part on the negative side of the plane's normal and the part on the positive side.
  // A solid lying within tol of one side goes whole to that side. False (both empty) when
  // the cut fails.
  [[nodiscard]] bool Cut(const THVNPlane3d& plane, double tol, THVNPolyhedron3d& negative,
                         THVNPolyhedron3d& positive) const;
  // The part between two plan lines: for each line the side that holds the other line's
  // middle point is kept (each line cuts along the vertical plane through it, extended).
  THVNPolyhedron3d CutByPlanLines(const THVNCustomLine2d& first,
                                  const THVNCustomLine2d& second) const;

  // Polyhedron stream:
  //   u8 layout version (1)
  //   i32 vertex count, then per vertex 3 x f64
  //   i32 face count, then per face: the plane stream (solid_plane.h), i32 index, i32 tag,
  //     i32 loop count, per loop i32 vertex count and that many i32 vertex numbers
  //   u8 1 when spiral-flight data follows (14 x i32), else 0
  //   the box, 6 x f64 (min x, y, z, max x, y, z)
  void SaveToStream(base::TStream& stream) const;
  // Reads what SaveToStream writes; a malformed stream raises base::EReadError and leaves
  // the solid unchanged.
  void LoadFromStream(base::TStream& stream);

  // Same vertices, faces and data, bit for bit.
  bool operator==(const THVNPolyhedron3d& o) const;

  // The exact form a Boolean left with this solid (see impl/solid_mesh.h); any change of
  // vertices or faces drops it. For the Boolean kernel only.
  const std::shared_ptr<detail::TExactMesh>& ExactForm() const { return FExact; }
  void SetExactForm(std::shared_ptr<detail::TExactMesh> exact) { FExact = std::move(exact); }

 private:
  friend class THVNPackedPolyhedron3d;  // packs and unpacks the members as they are

  std::vector<THVNPoint3d> FVertices;
  std::vector<THVNFace3d> FFaces;
  HVNBox3d FBox;
  std::optional<THVNSpiralFlightData> FSpiralFlight;
  std::shared_ptr<detail::TExactMesh> FExact;
};

}  // namespace geom
