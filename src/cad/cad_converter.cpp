/*
 * Turns drawing-file entities into lines and texts inside a drawing container. HandleEntity picks
 * the calls for a record's type, with helpers first rewriting its geometry: bulges become radii
 * and arc types, sampled curves are thinned, justification bytes become alignments. The
 * converter's Add methods then scale points, radii and heights and hand the finished shapes to the
 * container. Geometry stays in file units until it reaches those methods, so scaling happens once.
 * Each Add method starts by clearing FCreated, so that list describes the latest call, not the
 * whole entity or import.
 */
#include "cad/cad_converter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_layer_names.h"
#include "geom/curve.h"
#include "geom/plane_common.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

using geom::THVNVector2d;

namespace {

// Compares each axis separately, so the match area is a square whose edge counts as equal. Callers
// pass unscaled points, which puts the tolerance in file units.
bool ConvSamePoint(const THVNVector2d& a, const THVNVector2d& b) {
  return std::abs(a.X - b.X) <= geom::kTolerance && std::abs(a.Y - b.Y) <= geom::kTolerance;
}

THVNVector2d ConvScaled(const THVNVector2d& p, double scale) {
  return {p.X * scale, p.Y * scale};
}

// Unit direction from a to b; the zero vector when they are closer than the tolerance.
THVNVector2d ConvUnitDirection(const THVNVector2d& a, const THVNVector2d& b) {
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  const double len = std::hypot(dx, dy);
  if (len < geom::kTolerance) return {0, 0};
  return {dx / len, dy / len};
}

// Recognises the zero vector that ConvUnitDirection returns for coincident points. A real unit
// vector has at least one component of about 0.707 or more, so it can't fall under this limit.
bool ConvTinyDirection(const THVNVector2d& d) {
  return std::abs(d.X) < 1e-7 && std::abs(d.Y) < 1e-7;
}

}  // namespace

// ---- the converter ----

TMXTCADConverter::TMXTCADConverter(TMXTCADEdoContainer* container, double textFactor, double scale,
                                   TMXTCADProgressSink progress)
    : FContainer(container),
      FScale(scale),
      FTextFactor(textFactor),
      FProgress(std::move(progress)) {}

void TMXTCADConverter::BeginImport(std::int32_t entityCount) {
  // At least 1, because Step divides by this value; an empty drawing would otherwise cause a
  // modulo by zero.
  FEntityMax = std::max<std::int32_t>(entityCount, 1);
  FCounter = 0;
  if (FProgress.Show) FProgress.Show(FEntityMax, "");
}

void TMXTCADConverter::Step() {
  ++FCounter;
  // The modulo keeps the position within 1 to FEntityMax even when more steps arrive than
  // BeginImport announced.
  FPosition = FCounter % FEntityMax + 1;
  if (FProgress.SetPosition) FProgress.SetPosition(FPosition, kCADProgressHint);
}

void TMXTCADConverter::AddLayer(const std::string& name, bool /*visible*/,
                                std::int32_t /*colour*/) {
  FCreated.clear();
  if (!FContainer || name.empty()) return;
  FContainer->FindOrCreateLayer(name, GetKnownLayerType(name));
  // Created holds drawing objects only; a layer is not one of them.
}

// Appends to FCreated without clearing it and uses FContainer unchecked. Callers must have cleared
// the list and tested the container, and must pass a curve that is already scaled.
void TMXTCADConverter::AddCurve(const std::string& layer,
                                std::unique_ptr<geom::THVNCustomLine2d> curve,
                                std::uint8_t lineStyle, std::int32_t colour, double lineWidth) {
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::move(curve));
  FCreated.push_back(FContainer->AddLine(layer, lineStyle, std::move(shape), colour, lineWidth));
}

void TMXTCADConverter::AddLine(const std::string& layer, const THVNVector2d& startPt,
                               const THVNVector2d& endPt, std::uint8_t lineStyle,
                               std::int32_t colour, double lineWidth, std::int32_t /*valueA*/,
                               std::int32_t /*valueB*/) {
  FCreated.clear();
  // A line shorter than the tolerance on both axes is dropped, leaving FCreated empty. Callers
  // such as the solid and face cases may therefore pass coinciding corners.
  if (!FContainer || layer.empty() || ConvSamePoint(startPt, endPt)) return;
  AddCurve(
      layer,
      std::make_unique<geom::THVNLine2d>(ConvScaled(startPt, FScale), ConvScaled(endPt, FScale)),
      lineStyle, colour, lineWidth);
}

void TMXTCADConverter::AddArc(const std::string& layer, const THVNVector2d& /*centre*/,
                              const THVNVector2d& startPt, const THVNVector2d& endPt, double radius,
                              std::uint8_t arcType, std::uint8_t lineStyle, std::int32_t colour,
                              double lineWidth, std::int32_t /*valueA*/, std::int32_t /*valueB*/) {
  FCreated.clear();
  if (!FContainer || layer.empty() || ConvSamePoint(startPt, endPt)) return;
  // The centre is not needed: start, end and radius leave a few possible arcs, and the arc type
  // selects one by direction and by whether it exceeds half a turn.
  AddCurve(layer,
           std::make_unique<geom::THVNArc2d>(ConvScaled(startPt, FScale), radius * FScale,
                                             static_cast<geom::THVNArcType>(arcType),
                                             ConvScaled(endPt, FScale)),
           lineStyle, colour, lineWidth);
}

void TMXTCADConverter::AddCircle(const std::string& layer, const THVNVector2d& centre,
                                 double radius, std::uint8_t lineStyle, std::int32_t colour,
                                 double lineWidth, std::int32_t /*valueA*/,
                                 std::int32_t /*valueB*/) {
  FCreated.clear();
  if (!FContainer || layer.empty()) return;
  const THVNVector2d c = ConvScaled(centre, FScale);
  const double r = radius * FScale;
  // The circle becomes two half arcs that meet at its leftmost and rightmost points. With scale 1,
  // centre (5, 5) and radius 2 these are (3, 5) and (7, 5). Both halves run clockwise, one over
  // the top and one back underneath, so together they close the circle.
  const THVNVector2d left{c.X - r, c.Y};
  const THVNVector2d right{c.X + r, c.Y};
  std::vector<TMXTCADElementDrawObj*> made;
  AddCurve(layer, std::make_unique<geom::THVNArc2d>(left, r, geom::THVNArcType::CW, right),
           lineStyle, colour, lineWidth);
  made.push_back(FCreated.back());
  AddCurve(layer, std::make_unique<geom::THVNArc2d>(right, r, geom::THVNArcType::CW, left),
           lineStyle, colour, lineWidth);
  made.push_back(FCreated.back());
  FCreated = std::move(made);
}

void TMXTCADConverter::AddPolyline(const std::string& layer, const geom::THVNLines2d& vertices,
                                   std::uint8_t lineStyle, std::int32_t colour, double lineWidth,
                                   std::int32_t /*valueA*/, std::int32_t /*valueB*/) {
  FCreated.clear();
  if (!FContainer || layer.empty() || vertices.Count() < 2) return;
  std::vector<TMXTCADElementDrawObj*> made;
  const auto& list = vertices.Vertices();
  // Each vertex describes the segment that leaves it, so the last vertex only serves as an end
  // point. Every segment becomes a separate object, and segments of no length are skipped without
  // an entry in the result.
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    const auto& v = list[i];
    const THVNVector2d& next = list[i + 1].Pt;
    if (v.IsArc()) {
      // An arc back onto its own start has no chord to stand on.
      if (ConvSamePoint(v.Pt, next)) continue;
      AddCurve(layer,
               std::make_unique<geom::THVNArc2d>(ConvScaled(v.Pt, FScale), v.Radius * FScale,
                                                 v.ArcType, ConvScaled(next, FScale)),
               lineStyle, colour, lineWidth);
    } else {
      if (ConvSamePoint(v.Pt, next)) continue;
      AddCurve(
          layer,
          std::make_unique<geom::THVNLine2d>(ConvScaled(v.Pt, FScale), ConvScaled(next, FScale)),
          lineStyle, colour, lineWidth);
    }
    // AddCurve has just appended the new object, so it is the last entry. Collecting it in a
    // separate list keeps the objects in vertex order until they are handed back together.
    made.push_back(FCreated.back());
    FCreated.clear();
  }
  FCreated = std::move(made);
}

void TMXTCADConverter::AddHatch(const std::string& /*layer*/,
                                const geom::THVNMultiPolygon2d& /*polygons*/,
                                std::uint8_t /*lineStyle*/, std::int32_t /*colour*/,
                                double /*lineWidth*/, std::int32_t /*valueA*/,
                                std::int32_t /*valueB*/,
                                const std::vector<THVNVector2d>& /*seedPoints*/) {
  // Hatches are not imported.
  FCreated.clear();
}

void TMXTCADConverter::AddText(const std::string& layer, const std::string& text,
                               std::int32_t colour, const THVNVector2d& insertPt,
                               double /*widthFactor*/, double height, double angle,
                               std::uint8_t horzAlign, std::uint8_t vertAlign,
                               std::int32_t /*valueA*/, std::int32_t /*valueB*/) {
  FCreated.clear();
  if (!FContainer || layer.empty()) return;
  auto shape = std::make_unique<TMXTPointShape>(nullptr, THVNVector2d{0, 0});
  const THVNVector2d p = ConvScaled(insertPt, FScale);
  shape->SetInsertPoint3d({p.X, p.Y, 0});
  shape->SetAngle(angle);
  // The container takes the vertical alignment before the horizontal one, the reverse of this
  // method's own order; both are bytes, so a swap would compile unnoticed. The height is scaled
  // twice: 2.5 with scale 10 and text factor 0.8 gives 20.
  FCreated.push_back(FContainer->AddText(layer, text, std::move(shape), colour, vertAlign,
                                         horzAlign, height * FScale * FTextFactor));
}

// ---- the entity callback ----

namespace MXTCADConverterImpl {

// The text factor comes before the scale, and both are doubles, so the compiler won't catch
// swapped arguments. The container is not owned and must outlive the converter's use of it.
std::shared_ptr<ICADConverter> CreateCADConverter(TMXTCADEdoContainer* container, double textFactor,
                                                  double scale, TMXTCADProgressSink progress) {
  return std::make_shared<TMXTCADConverter>(container, textFactor, scale, std::move(progress));
}

std::uint8_t BulgeArcType(double bulge) {
  if (bulge > 1) return 3;
  if (bulge > 0) return 1;
  if (bulge > -1) return 2;
  return 4;
}

// Follows from the arc's height over its chord being chord * |bulge| / 2. A chord of 8 with bulge
// 0.5 gives 8 * 1.25 / 2 = 5. The bulge must not be 0; VertexChain tests that before calling.
double BulgeRadius(double chord, double bulge) {
  return chord * (1 + bulge * bulge) / (4 * std::abs(bulge));
}

geom::THVNLines2d VertexChain(const std::vector<TCADVertexRecord>& vertices, bool closed) {
  geom::THVNLines2d chain;
  const std::size_t n = vertices.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TCADVertexRecord& v = vertices[i];
    // The last vertex wraps to vertex 0, which gives the closing segment of a closed polyline its
    // chord.
    const TCADVertexRecord& next = vertices[i + 1 < n ? i + 1 : 0];
    const THVNVector2d p{v.X, v.Y};
    // The last vertex of an open polyline has no segment leaving it, so its bulge is ignored.
    const bool lastOfOpen = !closed && i + 1 == n;
    // A vertex marked as arc without bulge has no radius: it is taken as straight.
    if (!lastOfOpen && v.IsArc && v.Bulge != 0) {
      const double chord = std::hypot(next.X - v.X, next.Y - v.Y);
      chain.AddArcPoint(p, static_cast<geom::THVNArcType>(BulgeArcType(v.Bulge)),
                        BulgeRadius(chord, v.Bulge));
    } else {
      chain.AddLinePoint(p);
    }
  }
  // Repeating vertex 0 gives the closing segment an end point, because AddPolyline only joins
  // neighbours and never wraps. A single vertex is not repeated, and AddPolyline then drops the
  // chain as too short.
  if (closed && n > 1) chain.AddLinePoint({vertices[0].X, vertices[0].Y});
  return chain;
}

std::vector<THVNVector2d> ThinPoints(const std::vector<THVNVector2d>& points, bool closed) {
  std::vector<THVNVector2d> kept;
  // Up to two points leave nothing to thin. A closed pair A, B comes back as A, B, A.
  if (points.size() <= 2) {
    kept = points;
    if (closed && !points.empty()) kept.push_back(points[0]);
    return kept;
  }
  constexpr double kSinFiveDegrees = 0.08715574;
  kept.push_back(points[0]);
  THVNVector2d d = ConvUnitDirection(points[0], points[1]);
  // When the first two points coincide there is no starting direction, so a diagonal stands in. A
  // zero vector would make every cross product below 0, and no turn would ever be noticed.
  if (ConvTinyDirection(d)) d = {std::numbers::sqrt2 / 2, std::numbers::sqrt2 / 2};
  THVNVector2d prev = points[1];
  for (std::size_t i = 2; i < points.size(); ++i) {
    const THVNVector2d& c = points[i];
    const THVNVector2d e = ConvUnitDirection(prev, c);
    // Skipping a repeated point leaves prev where it was, so the next direction is still measured
    // from a distinct point.
    if (ConvTinyDirection(e)) continue;
    // The cross product of two unit vectors is the sine of the angle between them. The reference d
    // changes only when a point is kept, so slow bends add up: segments heading 0, 2, 4 and 6
    // degrees keep the point where the 6 degree one begins, although no single turn reaches 5.
    if (std::abs(d.X * e.Y - d.Y * e.X) >= kSinFiveDegrees) {
      kept.push_back(prev);
      d = e;
    }
    prev = c;
  }
  // The end point is kept whatever the direction. If a closed curve already ends on its first
  // point, the point added next makes a segment of no length, which AddPolyline skips.
  kept.push_back(points.back());
  if (closed) kept.push_back(points[0]);
  return kept;
}

std::uint8_t HorzAlignOf(std::uint8_t horzJust) {
  switch (horzJust) {
    case 0:
    case 3:
    case 5:
      return 0;
    case 1:
    case 4:
      return 2;
    default:
      return 1;
  }
}

// The vertical byte decides when it is 1, 2 or 3. For other values the horizontal byte is
// consulted: 4 gives 2, and everything else gives 1.
std::uint8_t VertAlignOf(std::uint8_t horzJust, std::uint8_t vertJust) {
  switch (vertJust) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 0;
    default:
      return horzJust == 4 ? 2 : 1;
  }
}

namespace {

void ConvStraightChain(ICADConverter& converter, const TCADEntityRecord& r,
                       const std::vector<THVNVector2d>& points) {
  geom::THVNLines2d chain;
  for (const THVNVector2d& p : points) chain.AddLinePoint(p);
  converter.AddPolyline(r.Layer, chain, r.LineStyle, r.Colour, r.LineWidth, r.ValueA, r.ValueB);
}

void ConvLineOf(ICADConverter& converter, const TCADEntityRecord& r, const THVNVector2d& a,
                const THVNVector2d& b) {
  converter.AddLine(r.Layer, a, b, r.LineStyle, r.Colour, r.LineWidth, r.ValueA, r.ValueB);
}

void ConvTextOf(ICADConverter& converter, const TCADEntityRecord& r) {
  // For texts the record's Radius holds the height. Blank texts and heights of 0.01 or less,
  // measured before scaling, create nothing; the absolute value lets negative heights through.
  if (base::Trim(r.Text).empty() || std::abs(r.Radius) <= 0.01) return;
  converter.AddText(r.Layer, r.Text, r.Colour, r.Points[0], r.WidthFactor, r.Radius,
                    r.TextAngle * std::numbers::pi / 180.0, HorzAlignOf(r.HorzJust),
                    VertAlignOf(r.HorzJust, r.VertJust), r.ValueA, r.ValueB);
}

// Treats the arc as running counter-clockwise from start to end, so it returns only 1 (up to half
// a turn) or 3 (more). Start at 90 degrees and end at 0 gives -90, which becomes 270 and so 3.
std::uint8_t ConvArcTypeOf(const THVNVector2d& centre, const THVNVector2d& start,
                           const THVNVector2d& end) {
  const double a0 = std::atan2(start.Y - centre.Y, start.X - centre.X);
  const double a1 = std::atan2(end.Y - centre.Y, end.X - centre.X);
  double sweep = std::fmod(a1 - a0, 2 * std::numbers::pi);
  // fmod keeps the sign of its first argument, so a negative difference needs one full turn added
  // to become the counter-clockwise sweep.
  if (sweep < 0) sweep += 2 * std::numbers::pi;
  // The tolerance keeps an exact half circle at type 1 despite rounding in atan2.
  return sweep < std::numbers::pi + geom::kTolerance ? 1 : 3;
}

}  // namespace

// Expects the reader to have filled the fields that belong to the entity type; unused ones are not
// looked at.
void HandleEntity(const TCADEntityRecord& r, ICADConverter& converter) {
  const auto& p = r.Points;
  switch (r.EntityType) {
    case cadent::Line:
      ConvLineOf(converter, r, p[0], p[1]);
      break;
    case cadent::Solid:
      // Solid corners are stored in zigzag order, so the outline runs 0, 1, 3, 2 and back to 0.
      // Joining them in index order would draw two crossing diagonals.
      ConvLineOf(converter, r, p[0], p[1]);
      ConvLineOf(converter, r, p[1], p[3]);
      ConvLineOf(converter, r, p[3], p[2]);
      ConvLineOf(converter, r, p[2], p[0]);
      break;
    case cadent::Circle:
      converter.AddCircle(r.Layer, p[0], r.Radius, r.LineStyle, r.Colour, r.LineWidth, r.ValueA,
                          r.ValueB);
      break;
    case cadent::Arc:
      converter.AddArc(r.Layer, p[0], p[1], p[2], r.Radius, ConvArcTypeOf(p[0], p[1], p[2]),
                       r.LineStyle, r.Colour, r.LineWidth, r.ValueA, r.ValueB);
      break;
    case cadent::Polyline:
    case cadent::Polyline2:
    case cadent::Polyline3:
      converter.AddPolyline(r.Layer, VertexChain(r.Vertices, r.Closed), r.LineStyle, r.Colour,
                            r.LineWidth, r.ValueA, r.ValueB);
      break;
    case cadent::Curve:
    case cadent::Curve2:
      ConvStraightChain(converter, r, ThinPoints(r.PointList, r.Closed));
      break;
    case cadent::Text:
    case cadent::MText:
    case cadent::Attrib:
    case cadent::Text2:
      ConvTextOf(converter, r);
      break;
    case cadent::Face:
      ConvLineOf(converter, r, p[0], p[1]);
      ConvLineOf(converter, r, p[1], p[2]);
      ConvLineOf(converter, r, p[2], p[3]);
      ConvLineOf(converter, r, p[3], p[0]);
      break;
    case cadent::PointLists:
      for (const auto& list : r.PointLists) {
        std::vector<THVNVector2d> points = list;
        // Works on a copy because the record is const. Two points are not closed, since that would
        // only draw the same line back again.
        if (r.Closed && points.size() > 2) points.push_back(points[0]);
        ConvStraightChain(converter, r, points);
      }
      break;
    case cadent::PointPairs:
      // Takes points two by two as separate lines; an odd point at the end is ignored, and an
      // empty list makes no call.
      for (std::size_t i = 0; i + 1 < r.PointList.size(); i += 2)
        ConvLineOf(converter, r, r.PointList[i], r.PointList[i + 1]);
      break;
    case cadent::Hatch:
      converter.AddHatch(r.Layer, geom::THVNMultiPolygon2d(), r.LineStyle, r.Colour, r.LineWidth,
                         r.ValueA, r.ValueB, r.SeedPoints);
      break;
    default:
      break;
  }
  // Runs for unknown types too, so the progress counts records rather than created objects.
  converter.Step();
}

}  // namespace MXTCADConverterImpl

}  // namespace mxt
