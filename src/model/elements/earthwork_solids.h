#pragma once

// Bodies of earthwork over a sloped bottom plane. The top is flat; each side rises from the
// bottom at its slope factor (horizontal run per unit of height), so its horizontal run at a
// point is the factor times the local height between the bottom plane and the top. The top
// outline is therefore the bottom outline offset by distances that vary along each edge.

#include <memory>
#include <vector>

#include "geom/offset.h"
#include "geom/polygon.h"
#include "geom/solid_plane.h"
#include "geom/solid_polyhedron.h"

namespace mxt {

// Offsets an outline lying on the bottom plane to the top: every point moves outward by
// factor x (top - bottom z at that point).
class TMXTSlopeEarthOffsetPolygon : public geom::THVNOffsetPolygon {
 public:
  TMXTSlopeEarthOffsetPolygon(const geom::THVNPlane3d& bottomPlane, double topElev)
      : FPlane(bottomPlane), FTopElev(topElev) {}

  // Negative where the bottom lies above the top or the factor is negative.
  double OffsetDistance(const geom::THVNVector2d& point, double factor) const;
  // The top outline of a counter-clockwise polygon: Offset, with every top edge that stems
  // from a straight edge checked to lie where that edge's slope puts it. The package's own
  // checks and its fallback (an offset built as a region) read the factors as distances,
  // which they are not here; a top they would give is refused (false, empty result).
  bool OffsetToTop(const geom::THVNPolygon2d& polygon, const std::vector<double>& factors,
                   geom::THVNPolygon2d& result, std::vector<int>& edgeMap);
  // The angles (degrees from the start, in the arc's sense) at which an arc of the sweep is
  // sampled: every 21 degrees and its end. Below 21 degrees only the end remains.
  static std::vector<double> ArcSampleAngles(double sweepDegrees);
  // The top pieces of an arc edge: one arc piece between each two neighbouring moved
  // samples, its radius fitted to the tangents there; none for an arc under 21 degrees.
  std::vector<std::unique_ptr<geom::THVNCustomLine2d>> OffsetArcEdge(const geom::THVNArc2d& arc,
                                                                     double factor) const;

 protected:
  bool CreateEdgeSegments(const geom::THVNCustomLine2d& edge,
                          std::vector<geom::THVNPolygonOffsetSeg2d>& segments,
                          double factor) override;

 private:
  geom::THVNVector2d MoveArcSample(const geom::THVNVector2d& centre, const geom::THVNVector2d& q,
                                   double factor, bool clockwise) const;

  const geom::THVNPlane3d& FPlane;
  double FTopElev;
};

// Builds the body of one bottom polygon or a bottom outline of several over the plane.
class TMXTSlopeEarthPolyBuilder {
 public:
  TMXTSlopeEarthPolyBuilder(const geom::THVNPlane3d& bottomPlane, double topElev)
      : FPlane(bottomPlane), FTopElev(topElev) {}

  // The body of a polygon with one raw slope factor per edge. failed is set when the
  // bottom reaches above the top (the answer is then the prism from the lowest bottom point
  // to the top), when the top outline cannot be made or the body cannot be built, and on
  // any error inside (nil body). A hole's body is the part its island keeps out: up to
  // where its slopes meet when they close below the top.
  std::unique_ptr<geom::THVNPolyhedron3d> BuildPolygon(const geom::THVNPolygon2d& polygon,
                                                       const std::vector<double>& factors,
                                                       bool isHole, bool flag, bool& failed);
  // Several polygons, factors in the multipolygon edge numbering: holes are subtracted,
  // further outer polygons united, largest first. failed when any polygon failed (or the
  // bottom reaches above the top: the prism of the outline is answered then).
  std::unique_ptr<geom::THVNPolyhedron3d> BuildMulti(const geom::THVNMultiPolygon2d& outlines,
                                                     const std::vector<double>& factors, bool flag,
                                                     bool& failed);
  // The outline lifted onto the bottom plane lies at or below the top; minZ is its lowest z.
  bool CheckBelowTop(const geom::THVNMultiPolygon2d& outline, double& minZ);
  double GetBottomMinZ() const { return FBottomMinZ; }
  // Top faces get index 2, bottom faces index 1.
  void SetFaceIndices(geom::THVNPolyhedron3d& body) const;

  // Drops from a bottom polygon the edges no top edge stems from (they vanished on the way
  // up): the neighbours of each such stretch are trimmed or extended to meet. The edge map
  // (top edge -> bottom edge) is renumbered with the polygon; a bottom edge that shrinks to
  // a point maps to -1.
  static void RepairBottomPolygon(geom::THVNPolygon2d& polygon, std::vector<int>& edgeMap);
  // Whether an island's top outline still faces its bottom: the line from the middle of the
  // longest mapped bottom edge to the middle of its top edge crosses no other edge of either
  // outline. False without a mapped edge.
  static bool IsHoleOffsetClean(const geom::THVNPolygon2d& polygon, const geom::THVNPolygon2d& top,
                                const std::vector<int>& edgeMap);

 private:
  std::unique_ptr<geom::THVNPolyhedron3d> BuildPolygonInner(const geom::THVNPolygon2d& polygon,
                                                            const std::vector<double>& factors,
                                                            bool isHole, bool& failed);
  // An island its slopes close below the top: its body up to the highest level at which
  // its top still faces its bottom (found by halving); nil when there is none.
  std::unique_ptr<geom::THVNPolyhedron3d> ClosingHole(const geom::THVNPolygon2d& polygon,
                                                      const std::vector<double>& factors) const;
  // The last resort for an island whose top cannot be joined to its bottom: its sides seen
  // from the top down, reaching below the lowest bottom point.
  std::unique_ptr<geom::THVNPolyhedron3d> MirroredHole(const geom::THVNPolygon2d& polygon,
                                                       const std::vector<double>& factors,
                                                       bool& failed) const;

  geom::THVNPlane3d FPlane;
  double FTopElev;
  double FBottomMinZ = 0;
};

}  // namespace mxt
