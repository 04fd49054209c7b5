#pragma once

// The solid builders. Lengths and elevations in millimetres, angles in radians.
//
// Common rules:
// - Every builder answers the empty solid when it builds nothing: no outline, an outline
//   without area, a height or thickness not above the tolerance, non-finite input.
// - Outlines follow the multipolygon rules (polygon.h): polygon 0 and every counter-
//   clockwise polygon bound material, clockwise polygons are holes of the outer that holds
//   them. Arc edges are broken into chords by the rule of solid_tessellation.h.
// - Face indices: a side face carries the number of the outline or profile edge it stems
//   from (multipolygon numbering); tops, bottoms and end caps carry kNoFaceIndex.
// - "flag" is the callers' switch between calculation and display bodies; the builders
//   build the same solid either way.
// - Curved shells (arch, sphere, cone) are made as a solid of revolution or a sweep and
//   then cut to the plan outline by a Boolean intersection; an arch over one rectangle with
//   its sides along and across the axis is built cut at once, with the faces that cut gives.

#include <vector>

#include "geom/curve.h"
#include "geom/polygon.h"
#include "geom/solid_plane.h"
#include "geom/solid_polyhedron.h"

namespace geom {

// The outline from bottom up by height.
THVNPolyhedron3d MakePrism(const THVNMultiPolygon2d& outline, double bottom, double height,
                           bool flag = true);
THVNPolyhedron3d MakePrism(const THVNPolygon2d& outline, double bottom, double height,
                           bool flag = true);

// The outline between two planes (vertical sides), for example a flat bottom and a sloped
// top. Where the top plane comes down to the bottom plane the solid ends there.
THVNPolyhedron3d MakePrismBetweenPlanes(const THVNMultiPolygon2d& outline,
                                        const THVNPlane3d& bottom, const THVNPlane3d& top,
                                        bool flag = true);

// The layer of a thickness under a plane (below = true) or on it (below = false), over the
// plan outline, with vertical sides. The thickness is measured across the plane, along its
// normal, as a sloped slab's thickness is.
THVNPolyhedron3d MakePlaneLayer(const THVNMultiPolygon2d& outline, const THVNPlane3d& plane,
                                double thickness, bool flag = true, bool below = true);

// The polygon from bottom up by height whose top outline is the bottom one with each edge
// moved outward by its own offset (one per edge; missing offsets count 0). failed is set,
// and the empty solid answered, when the top outline cannot be made.
THVNPolyhedron3d MakeOffsetPrism(const THVNPolygon2d& polygon, double bottom, double height,
                                 const std::vector<double>& offsets, bool flag, bool& failed);

// The solid between a bottom polygon lying on a plane and a top polygon at an elevation;
// edgeMap gives for each top edge its source bottom edge, or -1 for an edge with none (a
// corner filled at the top). Side faces join each top edge to its source edge; bottom edges
// no top edge maps to close in triangles to the top. Empty for a map that does not run
// round the bottom in order.
THVNPolyhedron3d MakeLoft(const THVNPlane3d& bottomPlane, double topZ, const THVNPolygon2d& bottom,
                          const THVNPolygon2d& top, const std::vector<int>& edgeMap,
                          bool flag = true);

// The solid joining two horizontal convex outlines at two elevations (their convex hull):
// frustums, and the loft between a circle and a rectangle.
THVNPolyhedron3d MakeConvexLoft(const THVNPolygon2d& bottom, double bottomZ,
                                const THVNPolygon2d& top, double topZ);
// A pile with a tapered tip: the outline as a shaft of height p4 under top, and under the
// shaft a taper of height p3 down to a p1 x p2 rectangle about the centre of the outline's
// box (a point when both are 0). The taper is the convex hull of its two ends, so a
// concave outline tapers from its hull.
THVNPolyhedron3d MakeTaperedPrism(const THVNPolygon2d& outline, double p1, double p2, double p3,
                                  double p4, double top);
// A circle of a radius and a width x depth rectangle (turned by angle) about one plan
// centre, between z and z + height: the rectangle at the bottom and the circle on top when
// rectBelow is set (a column base), the other way round otherwise (a column cap).
THVNPolyhedron3d MakeRoundRectLoft(const THVNVector2d& centre, double radius, double width,
                                   double depth, double angle, double z, double height,
                                   bool rectBelow);

// A wall along a line or arc: the lateral interval [-axisOffset, width - axisOffset] of the
// curve (negative is left of its direction), bottom and top running linearly along the
// length from their start values to their end values. An end whose top is not above its
// bottom closes in an edge.
THVNPolyhedron3d MakeLineWall(const THVNCustomLine2d& curve, double width, double axisOffset,
                              double startBottom, double startTop, double endBottom, double endTop,
                              bool flag = true);

// A trench along an axis: a bottom of totalWidth over [-leftOffset, totalWidth - leftOffset]
// running linearly from startBottom to endBottom, the sides rising to the top at their
// slopes (run per unit of rise), the ends cut square to the axis.
THVNPolyhedron3d MakeTrench(const THVNCustomLine2d& axis, double startBottom, double endBottom,
                            double top, double leftOffset, double totalWidth, double leftSlope,
                            double rightSlope);

// A profile swept along a plan path. A profile point (x, y) goes to the point x - ref.x to
// the right of the path and y - ref.y above the elevation, which runs linearly from
// startElev to endElev along the path. Mode 0 (profile x across the path, y vertical) and
// mode 2 (elevation linear) are the only modes and are accepted as passed.
THVNPolyhedron3d MakeSweep(const THVNMultiPolygon2d& profile, const THVNCustomLine2d& path,
                           const THVNVector2d& refPoint, double startElev, double endElev,
                           bool flag = false, int modeA = 0, int modeB = 2);
// The same along an open chain of lines and arcs; corners are mitred.
THVNPolyhedron3d MakeSweep(const THVNMultiPolygon2d& profile, const THVNLines2d& path,
                           const THVNVector2d& refPoint, double startElev, double endElev,
                           bool flag = false, int modeA = 0, int modeB = 2);

// An outline in a plane frame (origin, x axis, y axis) swept along a straight 3D vector:
// the solid swept by the outline's area as it moves from the frame's plane by `along`
// (a slanted prism when along is not square to the plane). Empty when the three vectors do
// not span space.
THVNPolyhedron3d MakeSweep3d(const THVNMultiPolygon2d& outline, const THVNPoint3d& origin,
                             const THVNPoint3d& xAxis, const THVNPoint3d& yAxis,
                             const THVNPoint3d& along);

// The solid of revolution of a profile about the vertical axis through a plan point; the
// profile's x is the distance from the axis (not below 0), y the elevation. A profile that
// is open is closed by horizontal lines to the axis at its two ends.
THVNPolyhedron3d MakeRevolution(const THVNLines2d& profile, const THVNVector2d& axisPoint,
                                bool flag = true);

// Shells over a plan outline, each the layer between a round surface and the same surface
// moved by the thickness, cut to the outline:
// - the surface is raised by offset (radially outward for a dome, inward for a bowl), and
//   the shell is the thickness just below it, measured across the surface;
// - a positive radius curves upward (centre below, the upper half of the round), a negative
//   one is a vault curving downward (centre above, the lower half).
// With offset 0 these are also the slab bodies "outline under a cylinder, a sphere or a
// cone with a thickness".
// Arch: a cylinder about the horizontal line over the axis curve (its chord) at the centre
// elevation.
THVNPolyhedron3d MakeArchShell(const THVNMultiPolygon2d& outline, const THVNCustomLine2d& axis,
                               double thickness, double centreElev, double radius, double offset,
                               bool flag = true);
// Sphere about a plan centre at the centre elevation.
THVNPolyhedron3d MakeSphereShell(const THVNMultiPolygon2d& outline, const THVNVector2d& centre,
                                 double thickness, double centreElev, double radius, double offset,
                                 bool flag = true);
// Cone with its apex over the centre at baseElev + height and its base circle of baseRadius
// at baseElev (height negative for a downward cone); the thickness is measured across the
// cone's side.
THVNPolyhedron3d MakeConeShell(const THVNMultiPolygon2d& outline, const THVNVector2d& centre,
                               double thickness, double baseElev, double baseRadius, double height,
                               bool flag = true);
// The callers' combined form. The first switch selects the cone (its three values are base
// elevation, base radius, height); otherwise a sphere (centre elevation, radius, offset).
// The second switch marks a sphere without support: the cap rests on nothing, so it takes
// no offset (value3 is ignored). The callers pass (true, flag) for a cone, (false, flag) for
// a sphere with support and (flag, true) for one without; (true, true) is therefore read by
// its values: a cone has a height, so value3 = 0 there means the sphere without support.
THVNPolyhedron3d MakeRevolutionShell(const THVNMultiPolygon2d& outline, const THVNVector2d& centre,
                                     double thickness, double value1, double value2, double value3,
                                     bool cone, bool flag);

// A spiral slab: the band of radii [innerRadius, outerRadius] about the centre from angle a0
// to a1 (counter-clockwise when a1 > a0), its top rising linearly from bottom at a0 to top at
// a1, the thickness measured vertically below it.
THVNPolyhedron3d MakeSpiralSlab(double a0, double a1, double bottom, double top, double innerRadius,
                                double outerRadius, double thickness, const THVNVector2d& centre);
// A spiral flight of steps between the same radii and angles: Round((top - bottom) /
// stepHeight) steps of equal angle and rise, the last tread at top, the underside running
// thickness (vertically) below the line of the inner step corners and not below bottom.
THVNPolyhedron3d MakeSpiralFlight(double a0, double a1, double bottom, double top,
                                  double innerRadius, double outerRadius, double thickness,
                                  double stepHeight, const THVNVector2d& centre);
// A straight flight over a four-sided outline, rising from its start edge to the opposite
// edge: Round((top - bottom) / stepHeight) steps, the last tread at top, the underside
// parallel to the line of the inner step corners, thickness below it across the slope, and
// not below bottom. Empty for an outline that is not four-sided or a start edge out of range.
THVNPolyhedron3d MakeFlight(const THVNPolygon2d& outline, bool flag, double stepHeight, double top,
                            double bottom, double thickness, int startEdge);

}  // namespace geom
