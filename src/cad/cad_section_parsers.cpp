/*
 * Turns a closed border into a section description by counting the edges of a simplified clone,
 * classing its corner turns and comparing edge lengths. Each parser first sets ShapeKind to its
 * free-polygon value, and a recognised shape overwrites it. If that value is still there at the
 * end, the border is written out as a free polygon, so a library failure ends the same way as an
 * unknown shape. Library shapes go through LibrarySection, or directly through ParaPoly for round
 * piles, and all of them share one lazily built evaluator per parser. Edge and corner numbers are
 * cyclic, and corner i lies between edges i-1 and i, which the index arithmetic in the column and
 * cap rules relies on.
 */
#include "cad/cad_section_parsers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "base/dialogs.h"
#include "base/math_utils.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_options.h"
#include "framework/sys_model_manager.h"
#include "geom/plane_common.h"
#include "geom/plane_seg.h"
#include "geom/transform2d.h"
#include "polygon/para_poly.h"

namespace mxt {

namespace {

using geom::Hvncommon2d;
using geom::THVNPolygon2d;
using geom::THVNVector2d;

constexpr double kSectionTol = base::kGeomTolerance;
// Drawn sizes are equal within pi millimetres; angles within one degree.
constexpr double kSectionLengthTol = 3.141592653589793;
// One degree in radians. It decides both whether a corner counts as right or straight and whether
// two directions agree.
constexpr double kSectionAngleTol = geom::kPi / 180.0;
constexpr double kSectionRectTol = 0.1;

std::string SectionFixed2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Rounds to a whole number because library parameter texts carry sizes as integers, so an edge of
// 399.7 is passed as 400.
std::string SectionInt(double v) {
  return std::to_string(Hvncommon2d::Round(v));
}

bool SectionSameLength(double a, double b) {
  return std::fabs(a - b) <= kSectionLengthTol;
}

bool SectionSameAngle(double a, double b) {
  return Hvncommon2d::IsSameAngle2PI(a, b, kSectionAngleTol);
}

// Even classes are the open ranges between the multiples of 90 degrees, odd classes the multiples
// themselves. The three tolerance tests must come first: a turn of 90.6 degrees is class 1, and
// without them it would fall into class 2. On a counter-clockwise border classes 0 to 2 are convex
// corners and 4 to 6 re-entrant ones, so a turn of 270 degrees (a right turn of 90) is class 5.
int SectionClass(double turn) {
  const double d = turn;
  const double q = geom::kHalfPi;
  auto at = [&](double v) { return std::fabs(d - v) <= kSectionAngleTol; };
  if (at(q)) return 1;
  if (at(2 * q)) return 3;
  if (at(3 * q)) return 5;
  if (d < q) return 0;
  if (d < 2 * q) return 2;
  if (d < 3 * q) return 4;
  return 6;
}

// Direction of an edge's chord.
double SectionEdgeAngle(const THVNPolygon2d& polygon, int k) {
  const auto s = polygon.EdgeSeg(k);
  return (s.B - s.A).Angle();
}

// "x,y[,r,k];..." vertices of an evaluated section text.
std::vector<THVNVector2d> SectionTextPoints(const std::string& text) {
  std::vector<THVNVector2d> points;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string vertex = text.substr(start, end - start);
    const std::size_t comma = vertex.find(',');
    if (comma != std::string::npos) {
      double x = 0, y = 0;
      std::string ys = vertex.substr(comma + 1);
      const std::size_t comma2 = ys.find(',');
      // Cuts off the optional arc fields: "100,200,50,1" yields the point (100, 200).
      if (comma2 != std::string::npos) ys.resize(comma2);
      if (base::TryStrToFloat(base::Trim(vertex.substr(0, comma)), x) &&
          base::TryStrToFloat(base::Trim(ys), y))
        points.push_back({x, y});
    }
    // When no ';' is left, end equals the text size, so this moves start past it and ends the
    // loop.
    start = end + 1;
  }
  return points;
}

}  // namespace

TMXTElementSectionInfoParser::TMXTElementSectionInfoParser(TMXTCADEdoContainer* container,
                                                           std::shared_ptr<zeb::IZEBModel> library)
    : FContainer(container), FLibrary(std::move(library)) {}

TMXTElementSectionInfoParser::~TMXTElementSectionInfoParser() = default;

void TMXTElementSectionInfoParser::Parse(const THVNPolygon2d&, TMXTComplexElemInfo&) {}

// Built on first use, so borders that need no library shape never load the library. The evaluator
// keeps the last polygon and its values between calls, which is why users check ParamPolyID after
// loading another one.
vde::TMXTParaPoly& TMXTElementSectionInfoParser::ParaPoly() {
  if (!FParaPoly) {
    if (!FLibrary) FLibrary = orva::TORVASysModelManager::Instance().GetSysModel("ParamPoly.ZEB");
    FParaPoly = std::make_unique<vde::TMXTParaPoly>(FLibrary);
  }
  return *FParaPoly;
}

// The fallback applies when there is no container or no options object. With options present, the
// result is whatever they return for the name.
std::int32_t TMXTElementSectionInfoParser::IntOption(const char* name,
                                                     std::int32_t otherwise) const {
  if (!FContainer || !FContainer->GetOptions()) return otherwise;
  return FContainer->GetOptions()->GetIntOption(name);
}

// An empty polygon also gives true, so callers test the vertex count themselves.
bool TMXTElementSectionInfoParser::IsAllLines(const THVNPolygon2d& polygon) {
  for (const auto& v : polygon.Vertices())
    if (v.Kind != geom::TVertexKind::Line) return false;
  return true;
}

THVNPolygon2d TMXTElementSectionInfoParser::Prepared(const THVNPolygon2d& polygon) {
  THVNPolygon2d p = polygon;
  // Normalising may drop vertices, so counts must be taken from the clone and not from the
  // caller's polygon. Orientation comes afterwards and is skipped if nothing is left.
  p.Normalize(kSectionTol);
  if (p.Count() > 0) p.SetStandardOrientation();
  return p;
}

// The index wraps both ways, so with six edges k = -1 means edge 5 and k = 8 means edge 2. The
// polygon must have at least one vertex, since the count is the divisor.
double TMXTElementSectionInfoParser::EdgeLength(const THVNPolygon2d& polygon, int k) {
  const int n = polygon.Count();
  return polygon.EdgeSeg(((k % n) + n) % n).Length();
}

// Subtracts the direction of the edge arriving at vertex i from that of the edge leaving it. Start
// tangents are used for both, which for a straight edge is its whole direction; the parsers here
// call this after IsAllLines has passed.
double TMXTElementSectionInfoParser::CornerTurn(const THVNPolygon2d& polygon, int i) {
  const int n = polygon.Count();
  const auto prev = polygon.EdgeSeg(((i - 1) % n + n) % n);
  const auto next = polygon.EdgeSeg((i % n + n) % n);
  const double turn = next.StartTangent().Angle() - prev.StartTangent().Angle();
  return Hvncommon2d::NormalAngle2PI_max2PI(turn, kSectionTol);
}

std::vector<int> TMXTElementSectionInfoParser::ClassifyCorners(const THVNPolygon2d& polygon,
                                                               int& rightCount) {
  std::vector<int> classes;
  rightCount = 0;
  for (int i = 0; i < polygon.Count(); ++i) {
    double t = CornerTurn(polygon, i);
    // A turn just below a full circle is a nearly straight corner with rounding noise. Without
    // this reset it would be class 6, a sharp re-entrant corner, instead of class 0.
    if (t >= geom::kTwoPi - kSectionTol) t = 0;
    classes.push_back(SectionClass(t));
    // Counts convex right corners; re-entrant ones (class 5) are left out. A plain L therefore has
    // a count of 5 and a plain T a count of 6.
    if (classes.back() == 1) ++rightCount;
  }
  return classes;
}

// The sizes are written on success alone. Because the longer side comes first, width and height do
// not tell which of edges 0 and 1 is which; a caller that needs the direction must compare the
// edges itself.
bool TMXTElementSectionInfoParser::RectangleSizes(const THVNPolygon2d& polygon, double& width,
                                                  double& height) {
  if (polygon.Count() != 4 || !IsAllLines(polygon) || !polygon.IsRectangle(kSectionRectTol))
    return false;
  const double e0 = EdgeLength(polygon, 0), e1 = EdgeLength(polygon, 1);
  width = e0;
  height = e1;
  if (Hvncommon2d::LessThan(e0, e1, kSectionTol)) std::swap(width, height);
  return true;
}

std::string TMXTElementSectionInfoParser::CustomPolygonText(const THVNPolygon2d& polygon, double& w,
                                                            double& h) {
  THVNPolygon2d moved = polygon;
  const auto box = moved.Box();
  // Shifts the clone so that its bounding box starts at the origin, which makes half the box size
  // the base point in local coordinates.
  geom::THVNMoveFunc2d::Move(moved, THVNVector2d{-box.X1, -box.Y1});
  w = box.X2 - box.X1;
  h = box.Y2 - box.Y1;
  // Appends two "100*count" fields and the box centre to the vertex text. A box of 400 by 600
  // gives 200 / 50 + 1 = 5 and 300 / 50 + 1 = 7, so the tail reads "+100*5+100*7+200.00,300.00".
  return moved.SaveToString() + "+100*" + std::to_string(Hvncommon2d::Round(w / 2) / 50 + 1) +
         "+100*" + std::to_string(Hvncommon2d::Round(h / 2) / 50 + 1) + "+" + SectionFixed2(w / 2) +
         "," + SectionFixed2(h / 2);
}

// The outputs are assigned after the last failure exit, so on false the caller's section text,
// angle and insertion point are unchanged and the free-polygon fallback can go ahead.
bool TMXTElementSectionInfoParser::LibrarySection(std::int32_t id, const std::string& params,
                                                  const THVNPolygon2d& border, int r,
                                                  std::string& sectionInfo, double& angle,
                                                  THVNVector2d& insertPoint) {
  auto& poly = ParaPoly();
  poly.SetParamPoly(params, id);
  if (poly.ParamPolyID() != id) return false;  // the library lacks the polygon (prompted)
  // Values are assigned by position only when the counts agree; a library row with other
  // parameters would silently keep its defaults and give a section of the wrong size.
  const auto fields = static_cast<std::size_t>(std::count(params.begin(), params.end(), ';') + 1);
  if (poly.Params().size() != fields) {
    base::ShowPrompt("参数化截面[" + std::to_string(id) + "]的参数个数与识别出的尺寸个数不符");
    return false;
  }
  std::string section, point;
  // A section the library cannot evaluate (already prompted) must not be placed by a
  // made-up origin: the caller keeps the border as a free polygon.
  if (!poly.GetSectionPolyText(section) || section.empty() || !poly.GetInsertPointText(point))
    return false;
  THVNVector2d ins;
  const auto points = SectionTextPoints(point);
  if (!points.empty()) ins = points.front();
  // Every library section starts at its rotation edge, so its first vertex lands on the
  // border's edge start. (Its lowest vertex would not do: a leaning T's stem hangs below the
  // flange whose underside is the rotation edge.)
  THVNVector2d low;
  const auto vertices = SectionTextPoints(section);
  if (!vertices.empty()) low = vertices.front();
  const int n = border.Count();
  const int edge = ((r % n) + n) % n;
  const THVNVector2d a = border.Point(edge);
  angle = SectionEdgeAngle(border, edge);
  THVNVector2d turned = low;
  // The section is turned about its own insertion point, so the first vertex has to be turned
  // before the shift is measured. With ins (200, 300), first vertex (0, 0), a quarter turn
  // counter-clockwise and edge start (1000, 1000), the vertex turns to (500, 100) and the
  // insertion point becomes (700, 1200).
  geom::THVNRotateFunc2d::Rotate(turned, ins, angle);
  insertPoint = ins + a - turned;
  sectionInfo = section + "+" + std::to_string(id) + "+" + params + "+" + SectionFixed2(ins.X) +
                "," + SectionFixed2(ins.Y);
  return true;
}

// --- pile caps and isolated foundations ---

void TMXTPileCapInfoParser::ParseSection(const THVNPolygon2d& polygon,
                                         TMXTCADEdoContainer* container,
                                         TMXTComplexElemInfo& info) {
  // Each call uses a fresh parser, so evaluator state does not carry over from one border to the
  // next.
  TMXTPileCapInfoParser parser(container);
  parser.Parse(polygon, info);
}

std::int32_t TMXTPileCapInfoParser::GetHeight() const {
  return IntOption("CADPileCapHeight", 500);
}

namespace {

// Fills the free-polygon result: no rotation, and the base point at the centre of the bounding
// box. InsertPoint is left alone, and IsParametric stays 0 as the caller set it.
void SectionComplexCustom(const THVNPolygon2d& p, TMXTComplexElemInfo& info,
                          std::string (*text)(const THVNPolygon2d&, double&, double&)) {
  double w = 0, h = 0;
  info.ShapeKind = 1;
  info.Angle = 0;
  info.SectionInfo = text(p, w, h);
  info.BasePoint = {w / 2, h / 2};
  info.Width = w;
  info.Height = h;
}

}  // namespace

void TMXTPileCapInfoParser::Parse(const THVNPolygon2d& polygon, TMXTComplexElemInfo& info) {
  const THVNPolygon2d p = Prepared(polygon);
  info.ShapeKind = 1;
  info.IsParametric = 0;
  const int n = p.Count();
  if (n > 0 && IsAllLines(p)) {
    auto e = [&](int k) { return EdgeLength(p, k); };
    const std::string h = std::to_string(GetHeight());
    // Sets the shape kind only when the library delivered the section. On failure ShapeKind
    // remains 1, which sends the border to the fallback at the end.
    auto library = [&](std::uint8_t kind, std::int32_t id, const std::string& params, int r) {
      if (LibrarySection(id, params, p, r, info.SectionInfo, info.Angle, info.InsertPoint)) {
        info.ShapeKind = kind;
        info.IsParametric = 1;
      }
    };
    if (n == 4) {
      // A four-sided border that is no rectangle keeps ShapeKind 1 and becomes a free polygon.
      if (RectangleSizes(p, info.Width, info.Height)) {
        info.ShapeKind = 0;
        info.BasePoint = {0, 0};
        info.SectionInfo.clear();
      }
    } else if (n == 5) {
      bool equal = true;
      for (int k = 1; k < 5; ++k) equal = equal && SectionSameLength(e(k), e(0));
      if (equal) {
        // The library takes a size derived from the edge, not the edge itself: an edge of 2000
        // gives a = 3077.
        library(4, MXTSectionPolyIDs::kPentagonCap,
                "a(mm)=" + SectionInt(1.5385 * e(0)) + ";h(mm)=" + h, 0);
      }
    } else if (n == 6) {
      bool allEqual = true;
      for (int k = 1; k < 6; ++k) allEqual = allEqual && SectionSameLength(e(k), e(0));
      bool sameTurns = true;
      const double t0 = CornerTurn(p, 0);
      for (int k = 1; k < 6; ++k) sameTurns = sameTurns && SectionSameAngle(CornerTurn(p, k), t0);
      int rights = 0;
      const auto cls = ClassifyCorners(p, rights);
      auto c = [&](int i) { return cls[((i % 6) + 6) % 6]; };
      // Equal edges must be tested before the alternating pattern, because a regular hexagon
      // satisfies that one too.
      if (allEqual) {
        library(5, MXTSectionPolyIDs::kHexagonCap,
                "a(mm)=" + SectionInt(1.7326 * e(0)) + ";h(mm)=" + h, 0);
      } else if (sameTurns && SectionSameLength(e(2), e(0)) && SectionSameLength(e(4), e(0)) &&
                 SectionSameLength(e(3), e(1)) && SectionSameLength(e(5), e(1))) {
        // Edges 0, 2, 4 share one length and edges 1, 3, 5 another, with equal turns throughout.
        // For lengths 400 and 800, a = 600 / 0.5774, rounded to 1039, and b = 400.
        library(3, MXTSectionPolyIDs::kAlternateHexagonCap,
                "a(mm)=" + SectionInt((e(0) + e(1)) / 2 / 0.5774) + ";b(mm)=" + SectionInt(e(0)) +
                    ";h(mm)=" + h,
                0);
      } else if (rights == 2) {
        for (int i = 0; i < 6; ++i) {
          // Looks for the base: edge i with a right corner at both ends and sides i+1 and i+5 of
          // equal length. Edge i+3 is then the opposite top, and i+2 and i+4 are the slanted
          // shoulders.
          if (c(i) == 1 && c(i + 1) == 1 && SectionSameLength(e(i + 5), e(i + 1))) {
            const double half = (e(i) - e(i + 3)) / 2;
            // Shoulder height by Pythagoras from the slanted edge and half the difference of base
            // and top. Base 1000, top 400 and slant 500 give half = 300 and b = 400.
            const double b = Hvncommon2d::Safe_Sqrt(e(i + 2) * e(i + 2) - half * half);
            library(6, MXTSectionPolyIDs::kShoulderedCap,
                    "a(mm)=" + SectionInt(e(i + 3)) + ";b(mm)=" + SectionInt(b) + ";c(mm)=" +
                        SectionInt(e(i + 1)) + ";d(mm)=" + SectionInt(e(i)) + ";h(mm)=" + h,
                    i);
            break;
          }
        }
      }
    }
  }
  if (info.ShapeKind == 1) SectionComplexCustom(p, info, &CustomPolygonText);
}

void TMXTIsolatedFDInfoParser::ParseSection(const THVNPolygon2d& polygon,
                                            TMXTCADEdoContainer* container,
                                            TMXTComplexElemInfo& info) {
  TMXTIsolatedFDInfoParser parser(container);
  parser.Parse(polygon, info);
}

std::int32_t TMXTIsolatedFDInfoParser::GetHeight() const {
  return IntOption("CADIsolatedFDHeight", 500);
}

// Recognises rectangles alone; any other border, including a regular one, becomes a free polygon.
void TMXTIsolatedFDInfoParser::Parse(const THVNPolygon2d& polygon, TMXTComplexElemInfo& info) {
  const THVNPolygon2d p = Prepared(polygon);
  info.ShapeKind = 1;
  info.IsParametric = 0;
  if (p.Count() == 4 && RectangleSizes(p, info.Width, info.Height)) {
    info.ShapeKind = 0;
    info.BasePoint = {0, 0};
    info.SectionInfo.clear();
  }
  if (info.ShapeKind == 1) SectionComplexCustom(p, info, &CustomPolygonText);
}

// --- piles ---

namespace {

// Two arc edges about one centre: the centre and the first arc's radius.
bool SectionTwoArcCircle(const THVNPolygon2d& p, double& radius) {
  if (p.Count() != 2 || !p.Vertex(0).IsArc() || !p.Vertex(1).IsArc()) return false;
  const auto a = p.EdgeSeg(0), b = p.EdgeSeg(1);
  if (!a.Arc || !b.Arc) return false;
  if (a.C.DistanceTo(b.C) > kSectionTol) return false;
  radius = a.R;
  return true;
}

// Finds a parameter by its code because its position in the library row is not assumed. Returns -1
// when the code is absent.
int SectionParamIndex(vde::TMXTParaPoly& poly, const char* code) {
  for (std::size_t i = 0; i < poly.Params().size(); ++i)
    if (base::SameText(base::Trim(poly.Params()[i].ParamCode), code)) return static_cast<int>(i);
  return -1;
}

}  // namespace

void TMXTPileInfoParser::ParseSection(const THVNPolygon2d& polygon, TMXTCADEdoContainer* container,
                                      const std::string& labelInfo, TMXTPileInfo& info) {
  TMXTPileInfoParser parser(container);
  parser.ParsePile(polygon, labelInfo, info);
}

void TMXTPileInfoParser::ParsePile(const THVNPolygon2d& polygon, const std::string& labelInfo,
                                   TMXTPileInfo& info) {
  const THVNPolygon2d p = Prepared(polygon);
  info.ShapeKind = 1;
  info.IsParametric = 0;
  info.Angle = 0;
  double r = 0;
  if (SectionTwoArcCircle(p, r)) {
    auto& poly = ParaPoly();
    try {
      // A failed load is reported but does not stop the parse. The id check that follows notices
      // that the polygon is not the current one, and the border ends as a free polygon.
      poly.LoadPoly(MXTSectionPolyIDs::kRoundPile);
    } catch (const std::exception& e) {
      base::ShowPrompt(e.what());
    }
    // Each lookup runs only if the one before succeeded, so a non-negative iE proves that the
    // polygon is loaded and that all three parameters exist.
    const int iH =
        poly.ParamPolyID() == MXTSectionPolyIDs::kRoundPile ? SectionParamIndex(poly, "H") : -1;
    const int iD = iH >= 0 ? SectionParamIndex(poly, "D") : -1;
    const int iE = iD >= 0 ? SectionParamIndex(poly, "E") : -1;
    if (iE >= 0) {
      const std::int32_t e =
          static_cast<std::int32_t>(base::StrToInt64Def(base::Trim(poly.Params()[iE].Value), 0));
      // The label's height has priority over the option. A blank label falls back to the option,
      // or to 0 when there are no options.
      const std::int64_t height = base::Trim(labelInfo).empty()
                                      ? IntOption("CADPileHeight", 0)
                                      : base::StrToInt(base::Trim(labelInfo));
      // The drawn circle is the outer one, and E, read from the library's own value, is taken off
      // on both sides. A radius of 400 with E = 100 gives D = 800 - 200 = 600, while Width and
      // Height further down keep the full 800.
      const std::int64_t diameter = 2 * Hvncommon2d::Round(r) - 2 * static_cast<std::int64_t>(e);
      std::string message, section, point;
      auto evaluate = [&] {
        poly.Params()[iH].Value = std::to_string(height);
        poly.Params()[iD].Value = std::to_string(diameter);
        // A pile the library cannot evaluate (already prompted) stays a free polygon.
        return poly.GetSectionPolyText(section) && !section.empty() &&
               poly.GetInsertPointText(point);
      };
      // Both values are checked before either is assigned, and the texts are requested after the
      // assignment, since they depend on the new values. If any step fails, ShapeKind stays 1.
      if (poly.CheckParamValue(iH, std::to_string(height), message) &&
          poly.CheckParamValue(iD, std::to_string(diameter), message) && evaluate()) {
        const auto points = SectionTextPoints(point);
        info.BasePoint = points.empty() ? THVNVector2d{} : points.front();
        info.ShapeKind = 2;
        info.SectionInfo = section + "+" + std::to_string(MXTSectionPolyIDs::kRoundPile) + "+" +
                           poly.GetParamValuesText() + "+" + SectionFixed2(info.BasePoint.X) + "," +
                           SectionFixed2(info.BasePoint.Y);
        vde::TPileRetVal values;
        // Without return values from the evaluator, RetValues keeps what the caller passed in; the
        // pile is still recognised.
        if (poly.GetPileRetVals(values)) {
          info.RetValues = {values.Length,          values.Volume,         values.EarthVolume,
                            values.ShellVolume,     values.HardRockVolume, values.LooseRockVolume,
                            values.LooseEarthVolume};
        }
        info.Width = info.Height = 2 * r;
        info.ParamE = e;
      }
    }
  } else if (p.Count() == 4 && RectangleSizes(p, info.Width, info.Height)) {
    info.ShapeKind = 0;
    info.BasePoint = {0, 0};
    info.SectionInfo.clear();
  }
  if (info.ShapeKind == 1) {
    double w = 0, h = 0;
    info.SectionInfo = CustomPolygonText(p, w, h);
    info.BasePoint = {w / 2, h / 2};
    info.Width = w;
    info.Height = h;
  }
}

// --- columns ---

void TMXTColumnInfoParser::ParseSection(const THVNPolygon2d& polygon, std::uint8_t codeKind,
                                        TMXTColumnInfo& info) {
  info.CodeKind = codeKind;
  info.Mirrored = 0;
  // Column parsing reads no options, so no container is needed.
  TMXTColumnInfoParser parser(nullptr);
  parser.ParseColumn(polygon, info);
}

// CodeKind in info is an input and must be set before the call, as ParseSection does. It decides
// how a rectangle is stored.
void TMXTColumnInfoParser::ParseColumn(const THVNPolygon2d& polygon, TMXTColumnInfo& info) {
  const THVNPolygon2d p = Prepared(polygon);
  info.ShapeKind = 16;
  info.IsParametric = 0;
  double radius = 0;
  const int n = p.Count();
  auto e = [&](int k) { return EdgeLength(p, k); };
  auto library = [&](std::uint8_t kind, std::int32_t id, const std::string& params, int r) {
    if (LibrarySection(id, params, p, r, info.SectionInfo, info.Angle, info.InsertPoint)) {
      info.ShapeKind = kind;
      info.IsParametric = 1;
    }
  };
  auto degrees = [&](int i) {
    const double t = Hvncommon2d::NormalAnglePI(CornerTurn(p, i), kSectionTol);
    return SectionFixed2(Hvncommon2d::RadianToDegree(t));
  };
  // Accepts the border if all its turns agree within a degree, and takes the size from edge 0.
  // Otherwise it returns without touching info, leaving the fallback in force.
  auto regular = [&](std::int32_t id) {
    const double t0 = CornerTurn(p, 0);
    for (int k = 1; k < n; ++k)
      if (!SectionSameAngle(CornerTurn(p, k), t0)) return;
    library(12, id, "a(mm)=" + SectionInt(e(0)), 0);
  };
  auto I = [](double v) { return SectionInt(v); };
  if (SectionTwoArcCircle(p, radius)) {
    info.ShapeKind = 1;
    info.Width = radius;
    info.BasePoint = {0, 0};
  } else if (n > 0 && IsAllLines(p)) {
    int rights = 0;
    const auto cls = ClassifyCorners(p, rights);
    auto c = [&](int i) { return cls[((i % n) + n) % n]; };
    if (n == 4) {
      double w = 0, h = 0;
      if (RectangleSizes(p, w, h)) {
        if (info.CodeKind == 2) {
          // Picks the longer edge as rotation edge, to match RectangleSizes, which reports the
          // longer side as w. Edges of 400 and 600 give r = 1, b1 = b2 = 300 and h1 = h2 = 200.
          const int r = Hvncommon2d::LessThan(e(0), e(1), kSectionTol) ? 1 : 0;
          library(15, MXTSectionPolyIDs::kRectColumn,
                  "b1(mm)=" + I(w / 2) + ";b2(mm)=" + I(w / 2) + ";h1(mm)=" + I(h / 2) +
                      ";h2(mm)=" + I(h / 2),
                  r);
          // Set even if the library failed; in that case the free-polygon fallback overwrites both
          // with the box sizes.
          info.Width = w;
          info.Height = h;
        } else {
          info.ShapeKind = 0;
          info.Width = w;
          info.Height = h;
          info.BasePoint = {0, 0};
          info.SectionInfo.clear();
        }
      }
    } else if (n == 6) {
      if (rights > 3) {
        // Finds the first corner that is not a convex right one; its class tells the kind of L.
        int b = 0;
        while (b < 6 && c(b) == 1) ++b;
        int kind = 0, s = 0;
        if (b < 6) {
          // Brings the numbering to one form, with s at the outer corner of the bend and s+3 at
          // the inner one. Convex classes 0 and 2 mean b is already the outer corner; re-entrant
          // classes 4 to 6 mean it is the inner one, so s lies three further on. For corners
          // 1,1,5,1,1,1, b = 2 and s = 5, and a, b, c, d are then edges 3, 1, 2 and 0.
          switch (c(b)) {
            case 0:
              kind = 4, s = b;
              break;
            case 2:
              kind = 3, s = b;
              break;
            case 4:
              kind = 3, s = b + 3;
              break;
            case 5:
              kind = 2, s = b + 3;
              break;
            case 6:
              kind = 4, s = b + 3;
              break;
            default:
              break;
          }
        }
        const std::string abcd = "a(mm)=" + I(e(s + 4)) + ";b(mm)=" + I(e(s + 2)) +
                                 ";c(mm)=" + I(e(s + 3)) + ";d(mm)=" + I(e(s + 1));
        if (kind == 2) {
          library(2, MXTSectionPolyIDs::kLColumn, abcd, s);
        } else if (kind == 3) {
          library(3, MXTSectionPolyIDs::kBentLColumn, abcd + ";jd(度)=" + degrees(s + 3), s);
        } else if (kind == 4) {
          // This shape is described by its centre lines: each arm width is split into two halves,
          // and each arm length is the mean of its outer and inner edge. Edges of 1000 and 700
          // give 850.
          const std::string half4 = I(e(s + 4) / 2), half1 = I(e(s + 1) / 2);
          library(4, MXTSectionPolyIDs::kSkewLColumn,
                  "c1(mm)=" + half4 + ";c2(mm)=" + half4 + ";c3(mm)=" + half1 + ";c4(mm)=" + half1 +
                      ";L1(mm)=" + I((e(s + 3) + e(s + 5)) / 2) +
                      ";L2(mm)=" + I((e(s) + e(s + 2)) / 2) + ";jd(度)=" + degrees(s + 3),
                  s);
        }
      }
      // Also reached when an L was recognised but the library could not supply it.
      if (info.ShapeKind == 16) regular(MXTSectionPolyIDs::kHexagonColumn);
    } else if (n == 8) {
      if (rights == 6) {
        int s = -1;
        char pattern = 0;
        for (int i = 0; i < 8 && !pattern; ++i) {
          const int k = c(i);
          if (k < 4) continue;
          if (k == 6) break;
          // A T has its re-entrant corners three apart one way round and five the other. Both
          // choices of s put them at s+3 and s+6, so edge s is the flange's long face, s+1 and s+7
          // its ends and s+4 the end of the stem. With re-entrant corners 1 and 4, s = 6. A
          // distance of four instead means a Z, with re-entrant corners at s and s+4.
          if (k == 4) {
            if (c(i + 3) == 6)
              s = i + 5, pattern = 7;
            else if (c(i + 5) == 6)
              s = i + 2, pattern = 7;
          } else if (k == 5) {
            if (c(i + 3) == 5)
              s = i + 5, pattern = 5;
            else if (c(i + 5) == 5)
              s = i + 2, pattern = 5;
            else if (c(i + 4) == 5)
              s = i, pattern = 10;
          }
        }
        if (pattern == 5) {
          // Equal flange ends mean one flange thickness. If they differ, the uneven T takes the
          // thickness of each side separately.
          if (SectionSameLength(e(s + 1), e(s + 7))) {
            library(5, MXTSectionPolyIDs::kTColumn,
                    "a(mm)=" + I(e(s + 2)) + ";b(mm)=" + I(e(s + 4)) + ";c(mm)=" + I(e(s + 6)) +
                        ";d(mm)=" + I(e(s + 5)) + ";e(mm)=" + I(e(s + 7)),
                    s + 4);
          } else {
            library(6, MXTSectionPolyIDs::kUnevenTColumn,
                    "a(mm)=" + I(e(s + 6)) + ";b(mm)=" + I(e(s + 4)) + ";c(mm)=" + I(e(s + 2)) +
                        ";d(mm)=" + I(e(s + 7)) + ";e(mm)=" + I(e(s + 5)) + ";f(mm)=" + I(e(s + 1)),
                    s);
          }
        } else if (pattern == 7) {
          // A leaning T is accepted with equal flange ends only; otherwise the border becomes a
          // free polygon.
          if (SectionSameLength(e(s + 1), e(s + 7))) {
            library(7, MXTSectionPolyIDs::kBentTColumn,
                    "a(mm)=" + I(e(s + 2)) + ";b(mm)=" + I(e(s + 4)) + ";c(mm)=" + I(e(s + 6)) +
                        ";d(mm)=" + I(e(s + 3)) + ";e(mm)=" + I(e(s + 7)) +
                        ";jd(度)=" + degrees(s + 6),
                    s + 6);
          }
        } else if (pattern == 10) {
          // Chooses between the two Z polygons by which of two parallel edges is shorter; each has
          // its own parameter order and rotation edge. With e(s) = 300 and e(s+2) = 800, d = 300
          // and e = 800 - 300 = 500.
          if (Hvncommon2d::LessThan(e(s), e(s + 2), kSectionTol)) {
            const double a = e(s + 5), d = e(s);
            library(10, MXTSectionPolyIDs::kShortZColumn,
                    "a(mm)=" + I(a) + ";b(mm)=" + I(e(s + 7) - a) + ";c(mm)=" + I(e(s + 1)) +
                        ";d(mm)=" + I(d) + ";e(mm)=" + I(e(s + 2) - d) + ";f(mm)=" + I(e(s + 4)),
                    s + 1);
          } else {
            const double a = e(s + 2), d = e(s + 7);
            library(11, MXTSectionPolyIDs::kZColumn,
                    "a(mm)=" + I(a) + ";b(mm)=" + I(e(s) - a) + ";c(mm)=" + I(e(s + 6)) +
                        ";d(mm)=" + I(d) + ";e(mm)=" + I(e(s + 5) - d) + ";f(mm)=" + I(e(s + 3)),
                    s + 6);
          }
        }
      }
      if (info.ShapeKind == 16) regular(MXTSectionPolyIDs::kOctagonColumn);
    } else if (n == 12) {
      if (rights == 8) {
        int i = 0;
        while (i < 12 && c(i) < 4) ++i;
        // Re-entrant right corners three apart all the way round leave four arms of three edges
        // each: side, end, side.
        if (i < 12 && c(i) == 5 && c(i + 3) == 5 && c(i + 6) == 5 && c(i + 9) == 5) {
          // A cross; one with slanted re-entrant corners (classes 4 and 6) is not built.
          const int s = i;
          const double L0 = e(s + 11), L1 = e(s + 1), L2 = e(s + 3), L3 = e(s + 2), L4 = e(s + 4),
                       L5 = e(s + 6);
          // Requires both sides of each arm to be equal and opposite arm ends to have equal
          // widths, since the library shape has one parameter for each such pair. A cross that
          // misses this can still be tried as an H below.
          if (SectionSameLength(e(s + 9), L0) && SectionSameLength(e(s + 7), L1) &&
              SectionSameLength(e(s + 5), L2) && SectionSameLength(e(s), L3) &&
              SectionSameLength(e(s + 10), L4) && SectionSameLength(e(s + 8), L5)) {
            library(8, MXTSectionPolyIDs::kCrossColumn,
                    "a(mm)=" + I(L0) + ";b(mm)=" + I(L1) + ";c(mm)=" + I(L2) + ";d(mm)=" + I(L3) +
                        ";e(mm)=" + I(L4) + ";f(mm)=" + I(L5),
                    s + 1);
          }
        }
      }
      if (info.ShapeKind == 16 && rights > 3) {
        int s = -1;
        // Looks for two pairs of neighbouring re-entrant corners, half the border apart. If the
        // border starts at the second corner of a pair, the test fails there and succeeds at the
        // other pair.
        for (int i = 0; i < 12; ++i) {
          if (c(i) == 1) continue;
          if (c(i) != 5) break;
          if (c(i + 1) == 5 && c(i + 6) == 5 && c(i + 7) == 5) {
            // Makes edge s the outer face of one flange and s+6 that of the other, with the web
            // sides at s+3 and s+9.
            s = i + 9;
            break;
          }
        }
        if (s >= 0) {
          // A and B are the flange thicknesses and C the flange width. D is the web thickness, the
          // width less both overhangs: 400 - 2 * 150 = 100. E is the total depth, web plus
          // flanges: 500 + 50 + 50 = 600.
          const double A = e(s + 5), B = e(s + 1), C = e(s), D = C - 2 * e(s + 2),
                       E = e(s + 3) + A + B;
          if (SectionSameLength(e(s + 6), C) && SectionSameLength(e(s + 11), B) &&
              SectionSameLength(e(s + 7), A) && SectionSameLength(e(s + 8), e(s + 4))) {
            library(14, MXTSectionPolyIDs::kHColumn,
                    "a(mm)=" + I(A) + ";b(mm)=" + I(B) + ";c(mm)=" + I(C) + ";d(mm)=" + I(D) +
                        ";e(mm)=" + I(E),
                    s);
          }
        }
      }
    }
  }
  // Replaces whatever an unsuccessful attempt left in Width and Height, and clears the angle for
  // the unrotated polygon.
  if (info.ShapeKind == 16) {
    double w = 0, h = 0;
    info.Angle = 0;
    info.SectionInfo = CustomPolygonText(p, w, h);
    info.BasePoint = {w / 2, h / 2};
    info.Width = w;
    info.Height = h;
  }
}

// --- matching and growing ---

bool TMXTElementSectionInfoParser::MatchPolygons(const THVNPolygon2d& section,
                                                 const THVNPolygon2d& border,
                                                 const THVNVector2d& basePoint,
                                                 THVNVector2d& insertPoint, double& angle,
                                                 bool& mirrored) {
  THVNPolygon2d s = section, b = border;
  s.Normalize(kSectionTol);
  b.Normalize(kSectionTol);
  const int n = b.Count();
  mirrored = false;
  if (n == 0 || s.Count() != n) return false;
  // Cheap comparisons that reject most unlike shapes before the edge search. Areas are compared by
  // absolute value because the two polygons may still run in opposite directions.
  if (std::fabs(s.Perimeter() - b.Perimeter()) > 0.05 * b.Perimeter()) return false;
  if (std::fabs(std::fabs(s.Area()) - std::fabs(b.Area())) > 0.01 * std::fabs(b.Area()))
    return false;
  // Edges are compared in sequence, so both polygons must run the same way round. Only the border
  // clone is reversed, and k therefore refers to its current order.
  auto orient = [&] {
    if (b.IsClockwise() != s.IsClockwise()) b.Reverse();
  };
  // Tries each border edge k as the partner of section edge 0. The rotation found there must hold
  // for every other edge pair as well, which tells a rotated copy from a shape that merely has the
  // same lengths. A symmetric shape fits at several k, and the lowest one is used.
  auto find = [&]() -> int {
    for (int k = 0; k < n; ++k) {
      const double turn = SectionEdgeAngle(b, k) - SectionEdgeAngle(s, 0);
      bool all = true;
      for (int j = 0; j < n && all; ++j) {
        const auto es = s.EdgeSeg(j), eb = b.EdgeSeg((k + j) % n);
        all = es.Arc == eb.Arc && SectionSameLength(es.Length(), eb.Length()) &&
              SectionSameAngle(SectionEdgeAngle(b, (k + j) % n) - SectionEdgeAngle(s, j), turn);
      }
      if (all) return k;
    }
    return -1;
  };
  orient();
  int k = find();
  if (k < 0) {
    geom::THVNMirrorFunc2d::Mirror(s, basePoint, basePoint + THVNVector2d{0, 1000});
    // Mirroring reverses the section's direction, so the border must be aligned again before the
    // second search.
    orient();
    k = find();
    if (k < 0) return false;
    mirrored = true;
  }
  // A difference of two directions that is not reduced to one full turn, so it may be negative. On
  // failure angle and insertPoint are not written.
  angle = SectionEdgeAngle(b, k) - SectionEdgeAngle(s, 0);
  geom::THVNRotateFunc2d::Rotate(s, basePoint, angle);
  // Rotation about the base point leaves that point in place, so the remaining offset between
  // matched vertices is exactly how far it must move. The section must be rotated before this
  // difference is taken.
  insertPoint = basePoint + (b.Point(k) - s.Point(0));
  return true;
}

bool TMXTElementSectionInfoParser::GrowCircle(THVNPolygon2d& polygon, double distance) {
  if (polygon.Count() != 2 || !polygon.Vertex(0).IsArc() || !polygon.Vertex(1).IsArc())
    return false;
  // Works on a clone that is copied back at the end, so every false return leaves the argument
  // unchanged. On success the caller's polygon is also left in standard orientation.
  THVNPolygon2d p = polygon;
  p.SetStandardOrientation();
  const THVNVector2d a = p.Point(0), b = p.Point(1);
  const THVNVector2d d = b - a;
  // Coinciding vertices give no direction to move along, and the division below would be by zero.
  if (d.IsZeroLength(kSectionTol)) return false;
  const THVNVector2d u = d * (1.0 / d.Length());
  // Moves both vertices apart along their common line and enlarges both radii by the same amount.
  // Vertices at (-100, 0) and (100, 0) with radius 100, grown by 20, become (-120, 0) and (120, 0)
  // with radius 120.
  p.Vertex(0).Pt = a - u * distance;
  p.Vertex(1).Pt = b + u * distance;
  p.Vertex(0).Radius += distance;
  p.Vertex(1).Radius += distance;
  for (int i = 0; i < 2; ++i) {
    const auto& v = p.Vertex(i);
    // Confirms that each new vertex pair and radius still form an arc before the result is
    // accepted.
    if (!geom::detail::TSeg::ArcOf(v.Pt, p.Point(i + 1), v.Radius, v.ArcType).Arc) return false;
  }
  polygon = p;
  return true;
}

}  // namespace mxt
