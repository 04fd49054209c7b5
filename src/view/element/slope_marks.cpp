// Slope arrows, elevation marks and the values and ticks of special edges of face elements.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "geom/curve.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/shape_kinds.h"
#include "model/elements/element_bases.h"
#include "model/elements/floor_finish_elements.h"
#include "model/elements/stair_elements.h"
#include "model/geometry/edge_info.h"
#include "model/geometry/face_elev_info.h"
#include "model/geometry/face_shape.h"
#include "projects/takeoff_project.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/gl/gl_billboard.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/gl/shx_font_engine.h"

namespace view {

using gl::TGLCap;
using gl::TGLPrimitive;

namespace {

// These ids are compared with the element's type id and must agree with the model's numbering.
// IsAnnotatedType and HasPlanarSlope repeat several of them as bare numbers, so a change has to be
// made there too.
constexpr std::int32_t kPrecastSlabType = 20;
constexpr std::int32_t kSpiralSlabType = 21;
constexpr std::int32_t kFlightType = 30;
constexpr std::int32_t kSpiralFlightType = 31;
constexpr std::int32_t kFloorFinishType = 33;
constexpr std::int32_t kExcavatedEarthType = 40;
constexpr std::int32_t kRaftType = 48;
constexpr std::int32_t kBeddingType = 55;
constexpr std::int32_t kRoofType = 67;
constexpr std::int32_t kBackfillUnitType = 87;
// Raises marks above the surface they describe. It is part of the stored points, so code that
// reads an elevation back from such a point must subtract it.
constexpr double kMarkLift = 100;
constexpr double kArrowShare = 0.8;
// Bound on the cross product of two unit directions, which is the sine of their angle: 0.002 is
// about 0.11 degrees.
constexpr double kParallelTolerance = 0.002;
constexpr double kTickSpacing = 250;
constexpr double kTickLength = 150;
constexpr double kRidgeLift = 5;
// One degree in radians, the longest step when a ridge arc is drawn as chords.
constexpr double kRidgeArcStep = 0.0174532922;
constexpr std::uint32_t kWhite = 0xFFFFFF;

bool MarkOneOf(std::int32_t type, std::initializer_list<std::int32_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The gate of BuildSlopeAnnotations: a type missing here gets no marks, whatever the branches
// further down provide for.
bool IsAnnotatedType(std::int32_t type) {
  return MarkOneOf(type, {19, 20, 21, 30, 31, 33, 40, 43, 48, 55, 67, 87});
}

// A subset of the list above. The rest, 21, 30, 31, 33 and 55, are handled by branches of their
// own.
bool HasPlanarSlope(std::int32_t type) {
  return MarkOneOf(type, {19, 20, 40, 43, 48, 67, 87});
}

int Font3D() {
  return gl::SHXFontEngine::Instance().Font3DSize();
}

// The unit in which the marks are drawn, so that their lines grow with the font.
double TextSize() {
  return Font3D() * 0.6;
}

// Values of edges as the program writes numbers by default: no trailing zeros.
std::string ValueText(double value) {
  char text[64];
  // Gives "30" for 30.0 and "12.5" for 12.5.
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

// Null when the edge has no info or info of another kind, which callers read as no value. The two
// lookups below work alike, and all three need an index that is not negative.
const mxt::IRolledEdgeFactorEdgeInfo* RolledEdge(mxt::TMXTFaceShape& face, int edge) {
  if (edge >= face.GetEdgeInfoCount()) return nullptr;
  return dynamic_cast<const mxt::IRolledEdgeFactorEdgeInfo*>(face.GetEdgeInfo(edge));
}
const mxt::IFloorFinishEdgeInfo* FinishEdge(mxt::TMXTFaceShape& face, int edge) {
  if (edge >= face.GetEdgeInfoCount()) return nullptr;
  return dynamic_cast<const mxt::IFloorFinishEdgeInfo*>(face.GetEdgeInfo(edge));
}
const mxt::IRidgeLineEdgeInfo* RidgeEdge(mxt::TMXTFaceShape& face, int edge) {
  if (edge >= face.GetEdgeInfoCount()) return nullptr;
  return dynamic_cast<const mxt::IRidgeLineEdgeInfo*>(face.GetEdgeInfo(edge));
}

// The slope direction of three points (downhill when asked) and the level direction;
// false when the points are level or in one line.
bool SlopeOf(const geom::THVNPoint3d& p0, const geom::THVNPoint3d& p1, const geom::THVNPoint3d& p2,
             bool downhill, geom::THVNPoint3d& d, geom::THVNPoint3d& level) {
  const double tol = geom::kTolerance;
  // Three points at one height have no slope, so the caller draws no arrow.
  if (std::fabs(p0.Z - p1.Z) <= tol && std::fabs(p1.Z - p2.Z) <= tol) return false;
  const geom::THVNPoint3d n = (p1 - p0).CrossProduct(p2 - p1);
  // The normal crossed with the vertical is horizontal and lies in the plane, so it is the contour
  // direction. It is zero when the points are in one line, as the normal is then zero.
  level = n.CrossProduct(geom::THVNPoint3d(0, 0, 1));
  if (level.IsZeroLength()) return false;
  level = level.Normal();
  // This product always points uphill, whatever the order of the points. For (0,0,0), (1,0,0),
  // (1,1,1) the normal is (0,-1,1), level is (-1,0,0) and d is (0,1,1) before scaling, which
  // downhill turns round.
  d = level.CrossProduct(n);
  if (d.IsZeroLength()) return false;
  d = d.Normal();
  if (downhill && d.Z > 0) d = -d;
  return true;
}

// The extent of the outline along d through the centre; the centre moves to the middle of
// the chord. 0 when the line meets the outline in fewer than two points.
double ExtentAlongSlope(const geom::THVNMultiPolygon2d& outline, geom::THVNPoint3d& centre,
                        const geom::THVNPoint3d& d) {
  const geom::THVNVector2d plan(d.X, d.Y);
  const double planLength = plan.Length();
  // A vertical direction has no line in plan; written this way the test also catches a NaN.
  if (!(planLength > geom::kTolerance)) return 0;
  const geom::THVNVector2d c(centre.X, centre.Y);
  const geom::THVNLine2d line(c, c + plan.Normal());
  const auto hits = geom::THVNIntersectFunc2d::Intersect(line, outline, true);
  if (hits.size() < 2) return 0;
  double far = -1;
  geom::THVNVector2d a, b;
  // The two hits farthest apart are taken, so in a concave outline or one with holes the chord
  // spans the gaps.
  for (std::size_t i = 0; i < hits.size(); ++i)
    for (std::size_t j = i + 1; j < hits.size(); ++j)
      if (hits[i].DistanceTo(hits[j]) > far) {
        far = hits[i].DistanceTo(hits[j]);
        a = hits[i];
        b = hits[j];
      }
  const geom::THVNVector2d m = (a + b) * 0.5;
  const geom::THVNVector2d cm = c - m;
  const double away = cm.Length();
  const double alpha = away > geom::kTolerance ? plan.AngleBetween(cm) : 0;
  centre.X = m.X;
  centre.Y = m.Y;
  // The centre slides along the slope to its new place in plan. With d = (0.8, 0, -0.6) and the
  // old centre 2 units downhill of the chord's middle, alpha is 0 and the height rises by 2 * 0.6
  // / 0.8 = 1.5.
  centre.Z += -std::cos(alpha) * away * d.Z / planLength;
  // Turns the length in plan into the length on the slope: for the same d a chord of 8 gives 10.
  return far * d.Length() / planLength;
}

// Adds three strokes as point pairs, the shaft and two barbs, to be drawn as separate lines. The
// centre is the middle of the shaft and the head is at the end d points to.
void AddArrow(TMXTPointList& segments, const geom::THVNPoint3d& c, const geom::THVNPoint3d& d,
              const geom::THVNPoint3d& level, double length) {
  const geom::THVNPoint3d h = d.Normal() * (length / 2);
  const double planH = std::hypot(h.X, h.Y);
  // The barbs' sideways reach, shortened by the steepness as the shaft is in plan. A level arrow
  // of 1000 has its head 500 from the centre and barbs that end 100 back and 100 to each side.
  const double f = h.Length() > 0 ? 0.1 * length * planH / h.Length() : 0;
  segments.push_back(c - h);
  segments.push_back(c + h);
  for (double side : {1.0, -1.0}) {
    segments.push_back(c + h);
    segments.push_back(c + h * 0.8 + level * (side * f));
  }
}

// The face shape the element's annotations read: its own, a backfill unit's parent's.
mxt::TMXTFaceShape* AnnotatedFace(mxt::TMXTElementDrawObj& edo) {
  // The result is null when the shape is not a face shape, so callers must test it.
  mxt::TMXTElementDrawObj* from = &edo;
  if (edo.GetElementTypeID() == kBackfillUnitType && edo.GetParentEDO()) from = edo.GetParentEDO();
  return dynamic_cast<mxt::TMXTFaceShape*>(from->GetShape());
}

// A point inside the polygon near p: p itself, else the middle of the nearest chord of the
// polygon on the line through p parallel to the y axis.
geom::THVNVector2d InsidePoint(const geom::THVNVector2d& p, const geom::THVNPolygon2d& polygon) {
  if (geom::THVNPositionFunc2d::PointPosition(p, polygon) == geom::TPointPosition::Inside) return p;
  const geom::THVNLine2d vertical(p, p + geom::THVNVector2d(0, 1));
  auto hits = geom::THVNIntersectFunc2d::Intersect(vertical, polygon, true);
  std::sort(hits.begin(), hits.end(),
            [](const geom::THVNVector2d& a, const geom::THVNVector2d& b) { return a.Y < b.Y; });
  // Hits sorted by y bound the chords. With hits at 0, 3, 7 and 10 and p at 6 in the gap, the
  // middles are 1.5, 5 and 8.5; 5 is not inside, and 8.5 wins as the nearer of the others. If no
  // middle is inside, p is returned unchanged.
  double best = -1;
  geom::THVNVector2d out = p;
  for (std::size_t i = 0; i + 1 < hits.size(); ++i) {
    const geom::THVNVector2d mid = (hits[i] + hits[i + 1]) * 0.5;
    if (geom::THVNPositionFunc2d::PointPosition(mid, polygon) != geom::TPointPosition::Inside)
      continue;
    if (best < 0 || mid.DistanceTo(p) < best) {
      best = mid.DistanceTo(p);
      out = mid;
    }
  }
  return out;
}

// Moves a value text off its edge, to the outside of the line it is written at.
geom::THVNPoint3d OffsetTextPosition(geom::THVNPoint3d position, const geom::THVNCustomLine2d& edge,
                                     const std::string& text) {
  const double size = Font3D();
  // The width is only estimated, at one font size per character, without measuring the glyphs.
  const double w = static_cast<double>(text.size()) * size;
  // The edge's left normal at its reference point; its direction picks the shift, as the text
  // grows to the right from its position.
  const geom::THVNVector2d n = edge.DirectionAt(edge.RefPoint()).RotateHalfPi().Normal();
  const double tol = geom::kTolerance;
  if (n.X < -tol) {
    // Towards the left the text must clear its whole width, and with an upright normal half of it.
    // For "30" at font size 12, w is 24, which gives shifts of -20 and about -10; towards the
    // right a fixed 8 is enough.
    position.X += n.X * w / 1.2;
  } else if (std::fabs(n.X) <= tol) {
    position.X += -w / 2.4 + 0.01;
  } else {
    position.X += size * 0.8 / 1.2;
  }
  // Only a normal that points down needs a real shift, since the text stands above its position.
  position.Y += n.Y < -tol ? n.Y * size * 2.5 / 1.2 : 0.01;
  return position;
}

// Must be paired with EndMarkLines. The saved groups cover the enables, the line width and the
// current colour that are changed in between.
void BeginMarkLines(gl::TGLCanvas& c, float width, bool noDepth) {
  c.PushAttrib(gl::GLAttrib::kEnable | gl::GLAttrib::kLine | gl::GLAttrib::kCurrent);
  c.Disable(TGLCap::Lighting);
  if (noDepth) c.Disable(TGLCap::DepthTest);
  gl::GLDrawFuncLib::BeginInvertBlend(c);
  c.LineWidth(width);
}

void EndMarkLines(gl::TGLCanvas& c) {
  // The blend is ended before the pop, the reverse of the order in which the two were begun.
  gl::GLDrawFuncLib::EndInvertBlend(c);
  c.PopAttrib();
}

void DrawValueTexts(gl::TGLCanvas& c, const TMXTElevEntries& entries) {
  const double s = TextSize();
  for (const TMXTElevEntry& entry : entries) {
    // The text offset is given in the billboard's axes, so it stays beside the point from every
    // view direction.
    gl::GLBillboard::BeginBillboard(c, entry.Point);
    c.PushAttrib(gl::GLAttrib::kEnable);
    c.Disable(TGLCap::Lighting);
    c.Disable(TGLCap::DepthTest);
    gl::GLDrawFuncLib::BeginInvertBlend(c);
    gl::SHXFontEngine::Instance().DrawTextAt(
        c, ValueText(entry.Value), geom::THVNPoint3d(-s / 2, 1.1 * s, 0), 0, 1, kWhite, 0);
    gl::GLDrawFuncLib::EndInvertBlend(c);
    c.PopAttrib();
    gl::GLBillboard::EndBillboard(c);
  }
}

}  // namespace

// Makes the helper reachable from outside this unit. The centre is moved here too, so a caller
// that still needs the old one must keep a copy.
double SlopeExtentAlong(const geom::THVNMultiPolygon2d& outline, geom::THVNPoint3d& centre,
                        const geom::THVNPoint3d& d) {
  return ExtentAlongSlope(outline, centre, d);
}

std::string ElevationMarkText(double elevation) {
  char text[64];
  // Elevations are kept in thousandths of the printed unit: 3250 gives "3.250".
  std::snprintf(text, sizeof text, "%.3f", elevation / 1000);
  return text;
}

// Prepares what the draw methods below only read, so it has to run again after a change to the
// element. The branches go by type: flights, spirals, floor finishes, then faces with a planar
// slope.
void TMXTEDOPolyhedronObj3D::BuildSlopeAnnotations(bool noElevations, bool arrows) {
  FElevations.clear();
  FFloorFinishValues.clear();
  FRoofValues.clear();
  FSlopeSegments.clear();
  FSlopeSpiral = false;
  // The recorded list shows the old segments, so DrawSlopeMarks must not replay it.
  FSlopeListCompiled = false;
  if (!FEDO || !GetVisible() || FBodyBox.IsEmpty() || !IsAnnotatedType(FElementType)) return;
  if (FEDO->GetRefKind() == mxt::erk::CompositeMember && FEDO->IsNewEDO()) return;
  if (!FEDO->GetFloorRecord()) return;
  const std::int32_t type = FEDO->GetElementTypeID();

  if (type == kFlightType) {
    auto* flight = dynamic_cast<mxt::TMXTFlightEDO*>(FEDO);
    const geom::THVNMultiPolygon2d* outline =
        FEDO->GetShape() ? FEDO->GetShape()->GetOutline() : nullptr;
    // A start of -1 also stands for an element that is no flight, and the check below ends both
    // cases.
    const int start = flight ? flight->StartEdge() : -1;
    if (!flight || !outline || outline->GetCount() == 0 || start < 0) return;
    const geom::THVNPolygon2d& polygon = outline->GetItems(0);
    const mxt::TMXTBox3d box = FEDO->GetBox();
    const double bottom = flight->GetBottomElev(), top = flight->GetTopElev();
    geom::THVNPoint3d centre((box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2,
                             (bottom + top) / 2 + kMarkLift);
    auto startEdge = polygon.GetEdge(start);
    if (!startEdge) return;
    const geom::THVNVector2d along = (startEdge->EndPt() - startEdge->StartPt()).Normal();
    // The first straight edge parallel to the start edge is taken as the other end of the flight.
    // Only that one is tried; when it yields no slope there is no arrow.
    for (int e = 0; e < polygon.GetEdgeCount(); ++e) {
      if (e == start) continue;
      auto other = polygon.GetEdge(e);
      if (!other || other->IsArc()) continue;
      const geom::THVNVector2d dir = (other->EndPt() - other->StartPt()).Normal();
      // The absolute value accepts edges that run the opposite way, as facing sides of an outline
      // do.
      if (std::fabs(along.X * dir.Y - along.Y * dir.X) > kParallelTolerance) continue;
      geom::THVNPoint3d d, level;
      if (!SlopeOf({startEdge->StartPt(), bottom + kMarkLift},
                   {startEdge->EndPt(), bottom + kMarkLift}, {other->StartPt(), top}, false, d,
                   level))
        return;
      // The extent must come before AddArrow because it also moves the centre to the middle of the
      // chord.
      const double length = kArrowShare * ExtentAlongSlope(*outline, centre, d);
      if (arrows && length > 0) AddArrow(FSlopeSegments, centre, d, level, length);
      return;
    }
    return;
  }

  if (type == kSpiralSlabType || type == kSpiralFlightType) {
    auto* spiral = dynamic_cast<mxt::TMXTSpiralBaseEdo*>(FEDO);
    if (!arrows || !spiral) return;
    const geom::THVNMultiPolygon2d& outline = spiral->BuildSpiralOutline();
    if (outline.GetCount() == 0) return;
    const geom::THVNPolygon2d& polygon = outline.GetItems(0);
    const int n = polygon.Count();
    // The last three points form the arrow head, so at least one more is needed for a shaft.
    if (n < 4) return;
    const double z = FBodyBox.MaxZ;
    auto at = [&polygon, z](int i) { return geom::THVNPoint3d(polygon.Point(i), z); };
    // The outline's points are read as an open path up to n - 3, from which two strokes go to the
    // last two points. With 10 points the path is 0 to 7 and the head is 7-8 and 7-9.
    for (int i = 0; i + 1 <= n - 3; ++i) {
      FSlopeSegments.push_back(at(i));
      FSlopeSegments.push_back(at(i + 1));
    }
    for (int last : {n - 2, n - 1}) {
      FSlopeSegments.push_back(at(n - 3));
      FSlopeSegments.push_back(at(last));
    }
    // Tells DrawSlopeMarks to switch off the depth test, so the body does not hide the arrow.
    FSlopeSpiral = true;
    return;
  }

  mxt::TMXTFaceShape* face = AnnotatedFace(*FEDO);
  const bool beddingFace = type == kBeddingType && face;
  // What is not a sloped face ends in this block. Only floor finishes leave something behind, the
  // values of their edges.
  if ((!HasPlanarSlope(type) && !beddingFace) || !FNoParamParent) {
    if (type != kFloorFinishType || !face) return;
    auto* finish = dynamic_cast<mxt::TMXTFloorFinishEDO*>(FEDO);
    const double thickness = finish ? finish->GetThickness() : 0;
    const geom::THVNMultiPolygon2d& outline = face->Outline();
    // The index runs over the edges of all polygons and is used for the edge infos as well, so
    // both must keep the same order.
    for (int e = 0; e < outline.GetEdgeCount(); ++e) {
      const mxt::IFloorFinishEdgeInfo* info = FinishEdge(*face, e);
      const double v = info ? info->GetValue() : 0;
      auto edge = outline.GetEdge(e);
      if (std::fabs(v) <= geom::kTolerance || !edge) continue;
      // The value stands halfway up its own height above the finish, less the lift: thickness 30
      // and value 150 give 30 + 75 - 100 = 5.
      const geom::THVNPoint3d at(edge->RefPoint(), thickness + v / 2 - kMarkLift);
      FFloorFinishValues.push_back({v, OffsetTextPosition(at, *edge, ValueText(v))});
    }
    return;
  }
  if (!face) return;
  const geom::THVNMultiPolygon2d& outline = face->Outline();

  if (type == kRoofType) {
    // Unlike the floor finish, a roof goes on from here to its elevation marks and arrow.
    for (int e = 0; e < outline.GetEdgeCount(); ++e) {
      const mxt::IRolledEdgeFactorEdgeInfo* info = RolledEdge(*face, e);
      const double v = info ? info->GetFactor() : 0;
      auto edge = outline.GetEdge(e);
      if (std::fabs(v) <= geom::kTolerance || !edge) continue;
      const geom::THVNPoint3d at(edge->RefPoint(), face->GetTopElevAt(edge->RefPoint()) + v / 2);
      FRoofValues.push_back({v, OffsetTextPosition(at, *edge, ValueText(v))});
    }
  }

  // Where the arrow and the flat top's mark stand.
  geom::THVNPoint3d centre;
  {
    const geom::THVNBox2d box = outline.Box();
    geom::THVNVector2d c((box.X1 + box.X2) / 2, (box.Y1 + box.Y2) / 2);
    // The box centre of an L-shaped outline can lie outside it, where a mark would float beside
    // the element. Rafts keep the box centre.
    if (type != kRaftType && outline.GetCount() > 0) c = InsidePoint(c, outline.GetItems(0));
    const double z = type == kBackfillUnitType ? face->GetTopElev() : face->GetTopElevAt(c);
    centre = geom::THVNPoint3d(c, z + kMarkLift);
  }
  const bool hasPolygon = outline.GetCount() > 0 && outline.GetItems(0).Count() >= 2;
  if (!noElevations && face->IsFlatTop() && hasPolygon) {
    // Takes the lift back out of the mark's height: a top at 3000 has its centre at 3100 and reads
    // 3000. For type 20 the figure is 50 above the sampled top, so the same slab reads 3050.
    double value = centre.Z - (type == kPrecastSlabType ? 50 : kMarkLift);
    if (type == kBackfillUnitType) value = face->GetTopElev();
    FElevations.push_back({value, centre});
    FSlopeText.clear();
    return;
  }
  if (outline.GetCount() == 0) return;
  const geom::THVNPolygon2d& polygon = outline.GetItems(0);
  const mxt::TMXTFaceElevInfo& model = face->GetFaceElevInfo();
  const bool entries = !noElevations && HasSlopedTop(true);
  const int kind = face->GetElevKind();
  // Three points of the top plane, from which the arrow follows whatever way the slope was
  // entered. The entries are collected apart and published at the end, only if elevations are
  // wanted.
  geom::THVNPoint3d p[3];
  std::vector<TMXTElevEntry> found;
  if (kind == mxt::fek::ThreePoints) {
    // The casts in these branches are unchecked and rely on the kind naming the class of the info.
    const auto& three = static_cast<const mxt::TMXT3PtElevInfo&>(model);
    const mxt::TMXTVertexElev* vertices[3] = {&three.GetPoint1(), &three.GetPoint2(),
                                              &three.GetPoint3()};
    for (int i = 0; i < 3; ++i) {
      // All three points get the same lift, which leaves the slope between them unchanged.
      p[i] =
          geom::THVNPoint3d(polygon.Point(vertices[i]->Index), vertices[i]->Elevation + kMarkLift);
      found.push_back({vertices[i]->Elevation, p[i]});
    }
  } else if (kind == mxt::fek::EdgeVertex) {
    const auto& ev = static_cast<const mxt::TMXTEdgeVertexElevInfo&>(model);
    auto edge = polygon.GetEdge(ev.GetEdgeIndex());
    if (!edge) return;
    const geom::THVNVector2d vertex = polygon.Point(ev.GetVertex().Index);
    // The edge is level, so its two ends share one elevation and the vertex alone gives the slope.
    p[0] = geom::THVNPoint3d(edge->StartPt(), ev.GetEdgeElev() + kMarkLift);
    p[1] = geom::THVNPoint3d(edge->EndPt(), ev.GetEdgeElev() + kMarkLift);
    p[2] = geom::THVNPoint3d(vertex, ev.GetVertex().Elevation + kMarkLift);
    found.push_back({ev.GetEdgeElev(), geom::THVNPoint3d(edge->MiddlePt(), ev.GetEdgeElev())});
    found.push_back(
        {ev.GetVertex().Elevation, geom::THVNPoint3d(vertex, ev.GetVertex().Elevation)});
  } else if (kind == mxt::fek::EdgeSlope) {
    const auto& es = static_cast<const mxt::TMXTEdgeElevInfo&>(model);
    auto edge = polygon.GetEdge(es.GetEdgeIndex());
    if (!edge) return;
    p[0] = geom::THVNPoint3d(edge->StartPt(), es.GetElev() + kMarkLift);
    p[1] = geom::THVNPoint3d(edge->EndPt(), es.GetElev() + kMarkLift);
    // One unit into the face from the edge's middle.
    const geom::THVNVector2d ref = edge->RefPoint();
    // The left normal is tried first and turned round when its end is not inside, so the outline
    // may run either way.
    geom::THVNVector2d inward = edge->DirectionAt(ref).RotateHalfPi();
    if (geom::THVNPositionFunc2d::PointPosition(ref + inward, polygon) !=
        geom::TPointPosition::Inside)
      inward = inward * -1.0;
    // The height is read from the face itself, so the sign and unit of the stored slope do not
    // matter here.
    p[2] = geom::THVNPoint3d(ref + inward, face->GetTopElevAt(ref + inward) + kMarkLift);
    // The edge gets the only elevation entry of this kind; the slope is written as text instead.
    found.push_back({es.GetElev(), geom::THVNPoint3d(edge->MiddlePt(), es.GetElev())});
  } else if (kind >= mxt::fek::Arch && kind <= mxt::fek::Cone) {
    if (noElevations) return;
    // Curved tops have no single slope and so no arrow. They get a mark at the centre and one at
    // each vertex.
    FElevations.push_back({face->GetTopElev(), centre});
    FSlopeText.clear();
    // A cone gets one mark on its rim only, at the first vertex of the first polygon.
    const int polygons =
        kind == mxt::fek::Cone ? std::min(1, outline.GetCount()) : outline.GetCount();
    for (int i = 0; i < polygons; ++i) {
      const geom::THVNPolygon2d& ring = outline.GetItems(i);
      const int vertices = kind == mxt::fek::Cone ? std::min(1, ring.Count()) : ring.Count();
      for (int v = 0; v < vertices; ++v) {
        const double z = face->GetTopElevAt(ring.Point(v));
        FElevations.push_back({z, geom::THVNPoint3d(ring.Point(v), z + kMarkLift)});
      }
    }
    return;
  } else {
    return;
  }

  geom::THVNPoint3d d, level;
  if (SlopeOf(p[0], p[1], p[2], true, d, level)) {
    if (type == kBackfillUnitType) {
      // Without its height the direction is level, so the arrow lies flat for this type.
      d.Z = 0;
      d = d.Normal();
    }
    // A copy, because the extent moves the point and the slope text below is still anchored at the
    // unmoved centre.
    geom::THVNPoint3d at = centre;
    const double length = kArrowShare * ExtentAlongSlope(outline, at, d);
    if (arrows && length > 0) AddArrow(FSlopeSegments, at, d, level, length);
  }
  if (!entries) return;
  if (kind == mxt::fek::EdgeSlope) {
    const auto& es = static_cast<const mxt::TMXTEdgeElevInfo&>(model);
    char text[64];
    // A slope of 0.02 is written as "0.0200".
    std::snprintf(text, sizeof text, "%.4f", es.GetSlope());
    FSlopeText = text;
    FSlopeAnchor = centre;
    const double s = TextSize();
    FSlopeOffset = geom::THVNPoint3d(-s, 0.1 * s, 0);
  }
  FElevations.insert(FElevations.end(), found.begin(), found.end());
}

void TMXTEDOPolyhedronObj3D::DrawSlopeMarks(scene::TGLRenderContext& ctx) {
  if (FSlopeSegments.empty()) return;
  gl::TGLCanvas& c = *ctx.Canvas;
  const bool useList = c.Mode() == gl::TGLMode::Draw && !ctx.ForceDirectDraw &&
                       !mxt::MXT2008Project::ImmediateDrawing();
  // A replay needs a list recorded since the last BuildSlopeAnnotations and a generation equal to
  // the context's; an id from another generation must not be called.
  if (useList && FSlopeListCompiled && FSlopeListId != 0 && FListGeneration == ctx.ListGeneration) {
    c.CallList(FSlopeListId);
    return;
  }
  // With a different generation no list is recorded and the lines are drawn directly below.
  if (useList && FListGeneration == ctx.ListGeneration) {
    if (FSlopeListId == 0) FSlopeListId = c.GenList();
    if (FSlopeListId != 0) c.NewList(FSlopeListId, true);
  }
  BeginMarkLines(c, 2, FSlopeSpiral);
  c.Begin(TGLPrimitive::Lines);
  for (const geom::THVNPoint3d& p : FSlopeSegments) c.Vertex(p.X, p.Y, p.Z);
  c.End();
  EndMarkLines(c);
  if (c.Mode() == gl::TGLMode::Compile && FSlopeListId != 0) {
    c.EndList();
    FSlopeListCompiled = true;
  }
}

void TMXTEDOPolyhedronObj3D::DrawElevationMarks(scene::TGLRenderContext& ctx) {
  gl::TGLCanvas& c = *ctx.Canvas;
  const double s = TextSize();
  for (const TMXTElevEntry& entry : FElevations) {
    gl::GLBillboard::BeginBillboard(c, entry.Point);
    BeginMarkLines(c, 1, true);
    // Four strokes from eight points: a base line, the two sides of a triangle standing on its tip
    // at the marked point, and a shelf from -0.66 s to 7 s that closes the triangle and carries
    // the text.
    c.Begin(TGLPrimitive::Lines);
    c.Vertex(-s, 0, 0);
    c.Vertex(s, 0, 0);
    c.Vertex(0, 0, 0);
    c.Vertex(-0.66 * s, s, 0);
    c.Vertex(-0.66 * s, s, 0);
    c.Vertex(7 * s, s, 0);
    c.Vertex(0.66 * s, s, 0);
    c.Vertex(0, 0, 0);
    c.End();
    gl::SHXFontEngine::Instance().DrawTextAt(
        c, ElevationMarkText(entry.Value), geom::THVNPoint3d(-s / 2, 1.1 * s, 0), 0, 1, kWhite, 0);
    EndMarkLines(c);
    gl::GLBillboard::EndBillboard(c);
  }
  // The slope text is drawn once per element, not once per entry, and only when
  // BuildSlopeAnnotations has set one.
  if (FSlopeText.empty()) return;
  gl::GLBillboard::BeginBillboard(c, FSlopeAnchor);
  c.PushAttrib(gl::GLAttrib::kEnable);
  c.Disable(TGLCap::Lighting);
  c.Disable(TGLCap::DepthTest);
  gl::SHXFontEngine::Instance().DrawTextAt(c, FSlopeText, FSlopeOffset, 0, 1, kWhite, 0);
  c.PopAttrib();
  gl::GLBillboard::EndBillboard(c);
}

void TMXTEDOPolyhedronObj3D::DrawFloorFinishEdgeValues(scene::TGLRenderContext& ctx) {
  DrawValueTexts(*ctx.Canvas, FFloorFinishValues);
}

void TMXTEDOPolyhedronObj3D::DrawRoofEdgeValues(scene::TGLRenderContext& ctx) {
  DrawValueTexts(*ctx.Canvas, FRoofValues);
}

// Reads the edges afresh on each call instead of using prepared lists. The top view shows ticks
// along the edges, other views only the ridges of roofs as thick lines.
void TMXTEDOPolyhedronObj3D::DrawEdgeMarks(scene::TGLRenderContext& ctx, std::int32_t elementType,
                                           bool topView) {
  if (!FEDO || !GetVisible() || FEDO->IsNewEDO()) return;
  auto* face = dynamic_cast<mxt::TMXTFaceShape*>(FEDO->GetShape());
  if (!face) return;
  const bool roof = elementType == kRoofType;
  if (!roof && elementType != kFloorFinishType) return;
  gl::TGLCanvas& c = *ctx.Canvas;
  const geom::THVNMultiPolygon2d& outline = face->Outline();
  if (topView) {
    BeginMarkLines(c, 1, true);
    c.Begin(TGLPrimitive::Lines);
    for (int e = 0; e < outline.GetEdgeCount(); ++e) {
      auto edge = outline.GetEdge(e);
      if (!edge) continue;
      bool ticks = false;
      if (roof) {
        const mxt::IRolledEdgeFactorEdgeInfo* info = RolledEdge(*face, e);
        ticks = info && info->GetFactor() > 0;
      } else {
        const mxt::IFloorFinishEdgeInfo* info = FinishEdge(*face, e);
        ticks = info && info->GetValue() > 0;
      }
      // Ridge strokes belong to roofs only. An edge with both a factor and a ridge gets both kinds
      // of stroke at the same places.
      const mxt::IRidgeLineEdgeInfo* ridge = roof ? RidgeEdge(*face, e) : nullptr;
      const bool strokes = ridge && ridge->GetIsRidge() != 0;
      if (!ticks && !strokes) continue;
      // Ticks stand at every 250 but not at the edge's ends. A length of 1100 gives round(4.4) - 1
      // = 3 ticks, at 250, 500 and 750; one of 300 gives none.
      const long long n = geom::Hvncommon2d::Round(edge->Length() / kTickSpacing) - 1;
      for (long long k = 1; k <= n; ++k) {
        std::unique_ptr<geom::THVNCustomLine2d> part = edge->Clone();
        // A negative extension cuts the copy so that it ends at the tick. For k = 2 on a length of
        // 1100 it takes off 600 and leaves 500. Arcs need no case of their own, as the end
        // direction follows the curve.
        part->ExtendForward(-(edge->Length() - kTickSpacing * static_cast<double>(k)));
        const geom::THVNVector2d at = part->EndPt();
        const geom::THVNVector2d dir = part->EndDirection();
        const double z = face->GetTopElevAt(at);
        auto stroke = [&c, &at, z](const geom::THVNVector2d& d) {
          c.Vertex(at.X, at.Y, z);
          c.Vertex(at.X + d.X * kTickLength, at.Y + d.Y * kTickLength, z);
        };
        // The perpendicular stroke goes to the left of the edge's direction.
        if (ticks) stroke(dir.RotateHalfPi());
        if (strokes) {
          // Two strokes at 45 degrees to either side form a V that opens along the edge.
          stroke(dir.Rotate(std::numbers::pi / 4));
          stroke(dir.Rotate(-std::numbers::pi / 4));
        }
      }
    }
    c.End();
    EndMarkLines(c);
    return;
  }
  if (!roof) return;
  c.PushAttrib(gl::GLAttrib::kEnable | gl::GLAttrib::kLine | gl::GLAttrib::kCurrent);
  c.Disable(TGLCap::Lighting);
  c.Disable(TGLCap::DepthTest);
  c.Color(0.13333334, 0.54509807, 0.13333334);
  c.LineWidth(8);
  for (int e = 0; e < outline.GetEdgeCount(); ++e) {
    const mxt::IRidgeLineEdgeInfo* ridge = RidgeEdge(*face, e);
    auto edge = outline.GetEdge(e);
    if (!ridge || ridge->GetIsRidge() == 0 || !edge) continue;
    // The height is sampled from the face at each point, so the line follows a sloped roof.
    auto vertex = [&c, face](const geom::THVNVector2d& p) {
      c.Vertex(p.X, p.Y, face->GetTopElevAt(p) + kRidgeLift);
    };
    if (!edge->IsArc()) {
      c.Begin(TGLPrimitive::Lines);
      vertex(edge->StartPt());
      vertex(edge->EndPt());
      c.End();
      continue;
    }
    const auto& arc = static_cast<const geom::THVNArc2d&>(*edge);
    const geom::THVNVector2d centreAt = arc.CenterPt();
    const double radius = arc.Radius();
    const double a0 = (arc.StartPt() - centreAt).Angle();
    const double sweep = arc.Seg().Sweep;
    // A sweep of 0.5 takes 29 steps. The minimum of 1 keeps a tiny or zero sweep from dividing by
    // zero below.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / kRidgeArcStep)));
    c.Begin(TGLPrimitive::LineStrip);
    for (int i = 0; i <= steps; ++i) {
      // The sign of the sweep carries the sense of the arc, and the last step lands on its end
      // point.
      const double a = a0 + sweep * i / steps;
      vertex(centreAt + geom::THVNVector2d(std::cos(a), std::sin(a)) * radius);
    }
    c.End();
  }
  c.PopAttrib();
}

}  // namespace view
