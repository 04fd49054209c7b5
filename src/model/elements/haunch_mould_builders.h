#pragma once

// Solids that beams, foundation beams and strip foundation units add to their bodies:
// - haunch wedges under a beam's bottom face (above a foundation beam's top face), one per
//   haunch record of the line shape, tilted with the beam's slope;
// - brick moulds of strip foundation units: walls of brick thickness standing against the
//   vertical faces of the unit's section, a closed ring round a plan outline or side walls
//   along the axis;
// - brick moulds of beams: walls of brick thickness along the faces of the cross-section,
//   swept along the element's edge lines.
//
// The builders hold no state; every solid returned belongs to the caller. The flag byte is
// the callers' switch between calculation and display bodies and is passed to the solid
// constructors unchanged.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"

namespace mxt {

class TMXTLineShape;

using TPolyhedronList = std::vector<std::unique_ptr<geom::THVNPolyhedron3d>>;

// One usable haunch during a build.
struct TMXTHaunchedPoly3dInfo {
  std::unique_ptr<geom::THVNCustomLine2d> Segment;  // the part of the axis it covers
  double Elevation = 0;  // of the face it hangs from (stands on), at Position
  double Depth = 0;
  double Angle = 0;         // tilt, radians
  std::uint8_t Side = 0;    // 0: the haunch lies before Position (Flag set); 1: after it
  double ArcAllowance = 0;  // extra height and width for sloped arc beams
};

class TMXTHaunchedBeamPolyhedronBuilder {
 public:
  // Haunches of a beam, hanging below its bottom face.
  static TPolyhedronList BuildBeamHaunches(const TMXTLineShape& shape, std::uint8_t flag);
  // Haunches of a foundation beam, standing on its top face.
  static TPolyhedronList BuildFDBeamHaunches(const TMXTLineShape& shape, std::uint8_t flag);

  // startValue at 0, linear to endValue at length.
  static double InterpolateElev(double startValue, double endValue, double length, double p);
  // 0 for a straight or level axis; at least 20 for a sloped arc.
  static double ArcSlopeAllowance(const TMXTLineShape& shape);
  static std::vector<TMXTHaunchedPoly3dInfo> CollectHaunches(const TMXTLineShape& shape,
                                                             bool upward);
  static std::unique_ptr<geom::THVNPolyhedron3d> BuildHaunchPrism(
      const TMXTHaunchedPoly3dInfo& info, bool upward, double width, double axisOffset,
      std::uint8_t flag);
  // Rotates about the axis's horizontal normal at the pivot, through (pivot, elevation).
  static void TiltHaunchSolid(const geom::THVNCustomLine2d& axis, const geom::THVNVector2d& pivot,
                              double angle, double elevation, geom::THVNPolyhedron3d& solid);

 private:
  static TPolyhedronList BuildHaunchSolids(const TMXTLineShape& shape, bool upward,
                                           std::uint8_t flag);
};

class TMXTStripUnitBrickMoldBuilder {
 public:
  // A ring of brick thickness round the plan polygon, from base up by height. An outline of
  // no area, or an offset that fails, gives the empty solid.
  static std::unique_ptr<geom::THVNPolyhedron3d> BuildRingMould(std::int32_t thickness,
                                                                std::int32_t height, double base,
                                                                const geom::THVNPolygon2d& plan,
                                                                std::uint8_t flag);
  // One ring for the section kinds with a mould (6, 103, 137, 138, 139, 171), its height
  // from the section's parameters; no solid for other kinds or a kind-6 section with a != b.
  static TPolyhedronList BuildSectionMould(const std::string& sectionInfo, std::int32_t thickness,
                                           double base, const geom::THVNCustomLine2d& axis,
                                           const geom::THVNPolygon2d& plan, std::uint8_t flag);
  // Walls against the risers of each horizontal step of the section (x across the axis, y
  // up): a ring when both risers of a step are equal, else a wall on each riser. The side
  // lines p and q may be nil.
  static TPolyhedronList BuildSideMoulds(const geom::THVNPolygon2d& section, double& centreX,
                                         const geom::THVNCustomLine2d& axis, std::int32_t thickness,
                                         double base, bool& ringMade, std::uint8_t flag,
                                         const geom::THVNCustomLine2d* q,
                                         const geom::THVNCustomLine2d* p);
};

// Brick moulds of a beam or foundation beam.
class TMXTBeamBrickMoldBuilder {
 public:
  // section: the cross-section (x across, y up), its first polygon used. sectionInfo: the
  // element's "SectionInfo" (used for section type 3). e1, e2: the elevations at the start
  // and end of the paths. Parameters that are no numbers raise base::EConvertError.
  static TPolyhedronList BuildBeamBrickMoulds(const geom::THVNCustomLine2d& left,
                                              const geom::THVNCustomLine2d& right,
                                              std::int32_t thickness, std::uint8_t flag,
                                              const geom::THVNMultiPolygon2d& section,
                                              const std::string& sectionInfo,
                                              std::int32_t sectionType, double e1, double e2);

  // The band over the profile line (width1 wide, width2 its axis offset, as
  // THVNPolygon2d::BandPolygon reads them) swept along the path, its top-right (corner side
  // 0) or top-left (1) corner on the path.
  static std::unique_ptr<geom::THVNPolyhedron3d> BuildMouldPiece(
      const geom::THVNCustomLine2d& path, const geom::THVNCustomLine2d& profileLine, int cornerSide,
      double width1, double width2, double elevation1, double elevation2, std::uint8_t flag);

  static bool IsLSection(const geom::THVNPolygon2d& polygon, int& index);
  // From the direction of edge i - 1 to that of edge i, in [0, 2pi).
  static double VertexTurnAngle(const geom::THVNPolygon2d& polygon, int i);
  static int FirstLeftHorizontalEdge(const geom::THVNPolygon2d& polygon);
};

}  // namespace mxt
