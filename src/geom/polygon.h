#pragma once

// Closed outlines with straight and arc edges, lists of them, and open vertex chains.
//
// Edge numbering: edge i of a polygon leaves vertex i and ends at vertex i + 1, the last
// edge closing back to vertex 0; a vertex carries the data of its outgoing edge. In a
// multipolygon the edges are counted through polygon 0, then polygon 1, and so on. Edge
// attributes and edge maps hang on these numbers, so nothing here renumbers silently:
// operations that rebuild outlines say how numbers move or return an edge map.
//
// Orientation: counter-clockwise is positive area. Outer boundaries run counter-clockwise,
// holes clockwise. In a multipolygon polygon 0 is always an outer boundary; a further
// polygon is a hole when it runs clockwise, another outer boundary otherwise.
//
// Ellipse-arc vertices are kept, streamed and written as text, but every computation takes
// their edge as the straight chord: only drawings and texts use them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geom/curve.h"
#include "geom/plane_seg.h"

namespace base {
class TStream;
}

namespace geom {

enum class TVertexKind : std::uint8_t { Line = 0, Arc = 1, EllipseArc = 2 };

// One vertex and the edge that leaves it. The three vertex classes of the callers
// (line vertex, arc vertex, ellipse-arc vertex) are this one value type with a kind.
struct THVNVertex2d {
  THVNVector2d Pt;
  TVertexKind Kind = TVertexKind::Line;
  THVNArcType ArcType = THVNArcType::None;
  double Radius = 0;
  double Radius2 = 0;  // second radius of an ellipse arc

  static THVNVertex2d Line(const THVNVector2d& p) {
    return {p, TVertexKind::Line, THVNArcType::None, 0, 0};
  }
  static THVNVertex2d Arc(const THVNVector2d& p, THVNArcType type, double radius) {
    return {p, TVertexKind::Arc, type, radius, 0};
  }
  static THVNVertex2d EllipseArc(const THVNVector2d& p, THVNArcType type, double r1, double r2) {
    return {p, TVertexKind::EllipseArc, type, r1, r2};
  }
  // The outgoing edge is a circular arc (kind Arc and a type other than None).
  bool IsArc() const { return Kind == TVertexKind::Arc && ArcType != THVNArcType::None; }
  bool operator==(const THVNVertex2d&) const = default;
};
using THVNVertex2dList = std::vector<THVNVertex2d>;

class THVNPolygon2d {
 public:
  THVNPolygon2d() = default;
  explicit THVNPolygon2d(THVNVertex2dList vertices) : FVertices(std::move(vertices)) {}

  void AddLinePoint(const THVNVector2d& p) { FVertices.push_back(THVNVertex2d::Line(p)); }
  void AddArcPoint(const THVNVector2d& p, THVNArcType type, double radius) {
    FVertices.push_back(THVNVertex2d::Arc(p, type, radius));
  }
  void AddEllipseArcPoint(const THVNVector2d& p, THVNArcType type, double r1, double r2) {
    FVertices.push_back(THVNVertex2d::EllipseArc(p, type, r1, r2));
  }
  void Clear() { FVertices.clear(); }

  int Count() const { return static_cast<int>(FVertices.size()); }
  bool IsEmpty() const { return FVertices.empty(); }
  const THVNVertex2d& Vertex(int i) const { return FVertices.at(i); }
  THVNVertex2d& Vertex(int i) { return FVertices.at(i); }
  const THVNVertex2dList& Vertices() const { return FVertices; }
  THVNVertex2dList& Vertices() { return FVertices; }
  THVNVector2d Point(int i) const { return FVertices.at(Wrap(i)).Pt; }

  // One edge per vertex (0 for an empty polygon). i is taken modulo the count.
  int GetEdgeCount() const { return Count(); }
  std::unique_ptr<THVNCustomLine2d> GetEdge(int i) const;
  detail::TSeg EdgeSeg(int i) const;
  std::vector<detail::TSeg> EdgeSegs() const;

  // Signed area with arcs (counter-clockwise positive) and perimeter with arc lengths.
  double Area() const;
  double Perimeter() const;
  THVNBox2d Box() const;

  std::unique_ptr<THVNPolygon2d> Clone() const { return std::make_unique<THVNPolygon2d>(*this); }
  void Assign(const THVNPolygon2d& o) { FVertices = o.FVertices; }

  // Rotates the vertex order so that vertex i becomes vertex 0 (edge k becomes k - i).
  void SetStartIndex(int i);
  // The hole test: true when the polygon runs clockwise.
  bool IsClockwise() const { return Area() < 0; }
  // Runs the other way: vertex k becomes vertex n - 1 - k and old edge j becomes edge
  // n - 2 - j (mod n), each arc with its sense swapped.
  void Reverse();
  // Turns the polygon counter-clockwise when it is clockwise.
  void SetStandardOrientation() {
    if (IsClockwise()) Reverse();
  }

  // All edges arcs of one circle in one sense, a full turn together.
  bool IsCircle(THVNVector2d* center = nullptr, double* radius = nullptr,
                double tol = kTolerance) const;
  // Four straight edges forming a rectangle (opposite sides and diagonals equal within tol).
  bool IsRectangle(double tol = kTolerance) const;

  // Tidy-up: drops repeated vertices and straight vertices on the line of their neighbours,
  // merges consecutive arcs of one circle and sense, turns impossible arcs straight, and
  // keeps the orientation. Edge numbers change where vertices go.
  void Normalize(double tol = kTolerance);

  // The rectangle of the given size centred on a point, turned by angle (counter-clockwise).
  static THVNPolygon2d FromRect(const THVNVector2d& center, double width, double height,
                                double angle = 0);
  static THVNPolygon2d FromBox(const THVNBox2d& box);
  // A circle of two half-circle arc vertices (at angle 0 and pi); clockwise when hole.
  static THVNPolygon2d FromCircle(const THVNVector2d& center, double radius, bool hole = false);
  // The band over the lateral interval [-axisOffset, width - axisOffset] of a curve
  // (negative is left of its direction); the ends are square cuts, an arc gives two
  // concentric arc edges. Counter-clockwise; edges: the right side (0), the end cut (1),
  // the left side reversed (2), the start cut (3). Empty when an arc side would reach past
  // the centre. The flag is accepted for the callers and changes nothing.
  static THVNPolygon2d BandPolygon(const THVNCustomLine2d& curve, double width, double axisOffset,
                                   bool flag = false);
  // The band of leftWidth on the left and rightWidth on the right.
  static THVNPolygon2d BandPolygon2(const THVNCustomLine2d& curve, double leftWidth,
                                    double rightWidth) {
    return BandPolygon(curve, leftWidth + rightWidth, leftWidth);
  }
  // The outline a, line to b's end, b reversed, line back to a's start; counter-clockwise.
  static THVNPolygon2d PolygonBetween(const THVNCustomLine2d& a, const THVNCustomLine2d& b);

  // Text "(x,y,r,ArcTypeName),(...)". An ellipse-arc vertex is "(x,y,r1,r2,ArcTypeName,Ellipse)":
  // it keeps the vertex's sense too, so that the text reads back what was written.
  std::string SaveToString() const;
  // Reads what SaveToString writes; an empty text gives an empty polygon. A malformed text
  // raises base::EConvertError and leaves the polygon unchanged.
  void LoadFromString(std::string_view text);
  // Polygon stream: u8 layout version (1), i32 vertex count, per vertex f64 x, f64 y,
  // u8 vertex kind, u8 arc kind, f64 radius, and f64 second radius for an ellipse arc.
  void SaveToStream(base::TStream& stream) const;
  void LoadFromStream(base::TStream& stream);

  bool operator==(const THVNPolygon2d&) const = default;

 private:
  int Wrap(int i) const {
    int n = Count();
    int r = i % n;
    return r < 0 ? r + n : r;
  }

  THVNVertex2dList FVertices;
};

class THVNMultiPolygon2d {
 public:
  THVNMultiPolygon2d() = default;
  THVNMultiPolygon2d(const THVNMultiPolygon2d& o) { Assign(o); }
  THVNMultiPolygon2d& operator=(const THVNMultiPolygon2d& o) {
    if (this != &o) Assign(o);
    return *this;
  }
  THVNMultiPolygon2d(THVNMultiPolygon2d&&) = default;
  THVNMultiPolygon2d& operator=(THVNMultiPolygon2d&&) = default;

  // Takes ownership; a null polygon is ignored. Returns the stored polygon.
  THVNPolygon2d& Add(std::unique_ptr<THVNPolygon2d> polygon);
  THVNPolygon2d& Add(const THVNPolygon2d& polygon) { return Add(polygon.Clone()); }
  int GetCount() const { return static_cast<int>(FItems.size()); }
  THVNPolygon2d& GetItems(int i) const { return *FItems.at(i); }
  void Delete(int i) { FItems.erase(FItems.begin() + i); }
  std::unique_ptr<THVNPolygon2d> Extract(int i);
  void Clear() { FItems.clear(); }
  std::unique_ptr<THVNMultiPolygon2d> Clone() const {
    return std::make_unique<THVNMultiPolygon2d>(*this);
  }
  void Assign(const THVNMultiPolygon2d& o);

  // Polygon 0 is always outer; another is a hole when it runs clockwise.
  bool IsHoleAt(int i) const { return i > 0 && GetItems(i).IsClockwise(); }
  THVNBox2d Box() const;
  // Outer areas minus hole areas (both taken absolute).
  double Area() const;
  double Perimeter() const;

  // Edges counted through the polygons in order.
  int GetEdgeCount() const;
  std::unique_ptr<THVNCustomLine2d> GetEdge(int k) const;
  detail::TSeg EdgeSeg(int k) const;
  // The polygon and its own edge number of edge k; false when k is out of range.
  bool LocateEdge(int k, int& polygon, int& edge) const;
  // The number of the first edge of polygon i.
  int FirstEdgeOf(int i) const;

  // A point strictly inside the region (inside an outer boundary, outside the holes),
  // preferring polygon 0 and a wide spot; false when there is none.
  bool InteriorPoint(THVNVector2d& point) const;

  // Multipolygon stream: u8 layout version (1), i32 polygon count, then each polygon in
  // the polygon stream layout.
  void SaveToStream(base::TStream& stream) const;
  void LoadFromStream(base::TStream& stream);

  bool operator==(const THVNMultiPolygon2d& o) const;

 private:
  std::vector<std::unique_ptr<THVNPolygon2d>> FItems;
};

// An open chain of line and arc vertices: edge i runs from vertex i to vertex i + 1, the
// last vertex's edge data is unused.
class THVNLines2d {
 public:
  THVNLines2d() = default;
  explicit THVNLines2d(THVNVertex2dList vertices) : FVertices(std::move(vertices)) {}
  void AddLinePoint(const THVNVector2d& p) { FVertices.push_back(THVNVertex2d::Line(p)); }
  void AddArcPoint(const THVNVector2d& p, THVNArcType type, double radius) {
    FVertices.push_back(THVNVertex2d::Arc(p, type, radius));
  }
  int Count() const { return static_cast<int>(FVertices.size()); }
  const THVNVertex2dList& Vertices() const { return FVertices; }
  THVNVertex2dList& Vertices() { return FVertices; }
  int GetEdgeCount() const { return Count() > 1 ? Count() - 1 : 0; }
  std::unique_ptr<THVNCustomLine2d> GetEdge(int i) const;
  detail::TSeg EdgeSeg(int i) const;
  double Length() const;
  THVNBox2d Box() const;
  std::unique_ptr<THVNLines2d> Clone() const { return std::make_unique<THVNLines2d>(*this); }

 private:
  THVNVertex2dList FVertices;
};

namespace detail {
// The edge of a vertex to the next point: an arc for a valid arc vertex, else straight.
TSeg VertexEdge(const THVNVertex2d& v, const THVNVector2d& next);
// The arc or line vertex that starts an edge of this shape.
THVNVertex2d VertexOfSeg(const TSeg& s);
// A polygon of value-form edges that follow each other.
THVNPolygon2d PolygonOfSegs(const std::vector<TSeg>& segs);
// Signed area enclosed by a closed chain of edges.
double AreaOfSegs(const std::vector<TSeg>& segs);
}  // namespace detail

}  // namespace geom
