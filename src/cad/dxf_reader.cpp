// DXF text form, as read here: a sequence of group pairs, each two lines (an integer group
// code, then its value), ending with the pair 0/EOF. Sections (0/SECTION, 2/name ...
// 0/ENDSEC): HEADER ($ACADVER gives the version, $DWGCODEPAGE the 8-bit code page of files
// before AC1021, which are UTF-8), TABLES (LTYPE, LAYER), BLOCKS (0/BLOCK ... 0/ENDBLK),
// ENTITIES. A file starting with the 22-byte sentinel "AutoCAD Binary DXF\r\n\x1a\0" is the
// binary form; one starting with a version tag such as "AC1015" is a DWG drawing.
//
// dxflib parses the pairs. It is handed one sanitised pair at a time: texts decoded to UTF-8
// and cut to its line length, comments left out, and the counts it sizes its arrays by
// (LWPOLYLINE 90, SPLINE 72/73/74, LEADER 76) rewritten to the number of items the entity
// really carries, ahead of them, so that a bad count can neither overrun an array nor make
// it allocate without bound. The adapter sees every pair first, for the values dxflib's
// typed data lacks (a dimension's block name, the paper-space flag, attribute flags).

#include "cad/dxf_reader.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "base/dialogs.h"
#include "base/encoding.h"
#include "base/format.h"
#include "base/str_utils.h"

namespace mxt {

namespace {

using geom::THVNVector2d;

// The length is given because the text holds a NUL as its last byte; a view built from the literal
// alone would stop before it and be 21 bytes long.
constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};
// dxflib reads lines into buffers of 1024 bytes.
constexpr std::size_t kDxfMaxValueBytes = 1000;

// The message is a format with one slot, the file name. Being noreturn, a call ends the reading at
// that point, so callers need no return after it.
[[noreturn]] void RefuseDxf(const char* fmt, const std::string& fileName) {
  throw EMXTCADImportError(base::Format(fmt, {fileName}));
}

// ---- the refusals, before anything is read ----

bool IsDWGTag(std::string_view bytes) {
  // "AC1012" ... "AC1032", and the early "AC2.10" and "MC0.0" tags.
  if (bytes.size() >= 6 && bytes.substr(0, 2) == "AC" &&
      std::all_of(bytes.begin() + 2, bytes.begin() + 6,
                  [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
    return true;
  // substr from position 0 cuts to what is there and does not throw, so a file shorter than the
  // tag, even an empty one, compares unequal.
  return bytes.substr(0, 5) == "MC0.0";
}

// ---- group pairs ----

struct TDxfPair {
  // The pairs do not own their text: Value points into the bytes given to SplitDxfPairs, which
  // must outlive the vector.
  int Code = 0;
  std::string_view Value;
};

// The file is split at line feeds, so the carriage return of a CRLF ending is still at the back
// here. Outer blanks go too, from codes (often written right-aligned, as in "  0") and from values
// alike. The result is a view into the same bytes.
std::string_view StripDxfLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Splits the file into pairs; raises when a code line is not an integer or the file does
// not end with 0/EOF.
std::vector<TDxfPair> SplitDxfPairs(std::string_view bytes, const std::string& fileName) {
  std::vector<TDxfPair> pairs;
  // A rough guess of twelve bytes a pair to save regrowing; a wrong guess costs memory or time,
  // not correctness.
  pairs.reserve(bytes.size() / 12);
  std::size_t pos = 0;
  int lineNo = 0;
  // Gives the next line without its line feed and moves pos behind it. A last line with no line
  // feed still counts as a line; false means the bytes are used up.
  auto nextLine = [&](std::string_view& line) {
    if (pos >= bytes.size()) return false;
    const std::size_t nl = bytes.find('\n', pos);
    const std::size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    line = bytes.substr(pos, end - pos);
    pos = nl == std::string_view::npos ? bytes.size() : nl + 1;
    ++lineNo;
    return true;
  };
  std::string_view codeLine;
  std::string_view valueLine;
  while (nextLine(codeLine)) {
    const std::string_view code = StripDxfLine(codeLine);
    if (code.empty() && pos >= bytes.size()) break;  // blank lines at the very end
    // A code without a value line means the file was cut in the middle of a pair.
    if (!nextLine(valueLine)) RefuseDxf(MXTDXFReader::kIncompleteMessage, fileName);
    int value = 0;
    const char* first = code.data();
    const char* last = code.data() + code.size();
    // from_chars takes a minus sign but no plus, so a leading plus is passed over by hand.
    if (first != last && *first == '+') ++first;
    // The number must fill the whole line: with "10x" the parse stops at the x, ptr differs from
    // last, and the file is refused. After a pair is read lineNo is that of its value, so the
    // message gives lineNo - 1, the code's own line: 1 for the first pair.
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (code.empty() || ec != std::errc() || ptr != last)
      throw EMXTCADImportError(
          base::Format(MXTDXFReader::kBadGroupMessage, {fileName, lineNo - 1}));
    pairs.push_back({value, StripDxfLine(valueLine)});
  }
  // The end mark must be the very last pair. It tells a whole file from one truncated between two
  // pairs, which would otherwise parse without complaint.
  if (pairs.empty() || pairs.back().Code != 0 || pairs.back().Value != "EOF")
    RefuseDxf(MXTDXFReader::kIncompleteMessage, fileName);
  return pairs;
}

// ---- affine maps of the plane ----

struct TDxfAffine {
  // The default is the identity, so a fresh TDxfAffine can start any chain. The images of the unit
  // vectors are (A, C) and (B, D), the columns of the matrix.
  double A = 1, B = 0, C = 0, D = 1, Tx = 0, Ty = 0;  // x' = A x + B y + Tx, y' = C x + D y + Ty

  THVNVector2d Apply(const THVNVector2d& p) const {
    return {A * p.X + B * p.Y + Tx, C * p.X + D * p.Y + Ty};
  }
  // For directions, which a shift must not change; Apply is for positions.
  THVNVector2d ApplyLinear(const THVNVector2d& v) const {
    return {A * v.X + B * v.Y, C * v.X + D * v.Y};
  }
  // Negative when the map mirrors, zero when it flattens the plane to a line, as for an entity
  // seen edge-on.
  double Det() const { return A * D - B * C; }
  // Equal scale in every direction (with or without mirroring).
  bool IsSimilar() const {
    // The two columns must be equally long and at right angles. The tolerance is relative to their
    // squared length, so tiny and huge scales are judged alike. ScaleBy(2, -2) gives 4 and 4 with
    // product 0 and passes; ScaleBy(2, 1) gives 4 and 1 and fails.
    const double sx = A * A + C * C;
    const double sy = B * B + D * D;
    const double tol = 1e-9 * std::max(sx, sy);
    return std::abs(sx - sy) <= tol && std::abs(A * B + C * D) <= tol;
  }
  // The factor for lengths when IsSimilar holds: ScaleBy(2, -2) has determinant -4 and scale 2.
  // For other maps it is a mean that fits no single direction.
  double Scale() const { return std::sqrt(std::abs(Det())); }
  // this after other.
  TDxfAffine Then(const TDxfAffine& o) const {
    // The argument acts first and this map second, so a chain of calls reads from the outermost
    // map to the innermost. Translate(10, 0).Then(ScaleBy(2, 2)) takes (1, 0) to (2, 0) and then
    // to (12, 0); swapping the two would give (22, 0).
    TDxfAffine r;
    r.A = A * o.A + B * o.C;
    r.B = A * o.B + B * o.D;
    r.C = C * o.A + D * o.C;
    r.D = C * o.B + D * o.D;
    r.Tx = A * o.Tx + B * o.Ty + Tx;
    r.Ty = C * o.Tx + D * o.Ty + Ty;
    return r;
  }
  static TDxfAffine Translate(double x, double y) {
    TDxfAffine t;
    t.Tx = x;
    t.Ty = y;
    return t;
  }
  static TDxfAffine Rotate(double angle) {
    TDxfAffine t;
    t.A = std::cos(angle);
    t.B = -std::sin(angle);
    t.C = std::sin(angle);
    t.D = std::cos(angle);
    return t;
  }
  static TDxfAffine ScaleBy(double sx, double sy) {
    TDxfAffine t;
    t.A = sx;
    t.D = sy;
    return t;
  }
};

struct TDxfVec3 {
  double X = 0, Y = 0, Z = 0;
};

TDxfVec3 DxfCross(const TDxfVec3& a, const TDxfVec3& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

TDxfVec3 DxfNormalised(const TDxfVec3& v) {
  const double len = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
  // The negated comparison also catches a NaN length. A missing, zero or overflowing direction
  // becomes the plain upward normal, so the callers can rely on a unit vector.
  if (!(len > 1e-12) || !std::isfinite(len)) return {0, 0, 1};
  return {v.X / len, v.Y / len, v.Z / len};
}

// The entity's own plane (extrusion n, elevation z) seen from above: the arbitrary axis rule
// of the format. An extrusion (0, 0, -1) mirrors x.
TDxfAffine OCSToWorld(const TDxfVec3& extrusion, double elevation) {
  const TDxfVec3 n = DxfNormalised(extrusion);
  // By far the commonest case: the entity lies flat, and its elevation has no effect when seen
  // from above.
  if (std::abs(n.X) < 1e-12 && std::abs(n.Y) < 1e-12 && n.Z > 0) {
    TDxfAffine t;
    return t;
  }
  // Near the z axis a cross product with z would be almost zero and its direction unsteady, so the
  // y axis serves there instead. For (0, 0, -1) this gives ax = (-1, 0, 0) and ay = (0, 1, 0),
  // hence A = -1 and D = 1.
  constexpr double kLimit = 1.0 / 64;
  const TDxfVec3 ax =
      DxfNormalised(std::abs(n.X) < kLimit && std::abs(n.Y) < kLimit ? DxfCross({0, 1, 0}, n)
                                                                     : DxfCross({0, 0, 1}, n));
  const TDxfVec3 ay = DxfNormalised(DxfCross(n, ax));
  TDxfAffine t;
  // Dropping the z parts of the axes is the view from above. A tilted plane thereby gets unequal
  // scales, which IsSimilar reports and TransformDxfRecord answers by sampling curves.
  t.A = ax.X;
  t.B = ay.X;
  t.C = ax.Y;
  t.D = ay.Y;
  const double z = std::isfinite(elevation) ? elevation : 0;
  // The elevation runs along the normal, so it shifts the plan view only when the normal leans.
  t.Tx = z * n.X;
  t.Ty = z * n.Y;
  return t;
}

// ---- items: entities as read, in their block's (or the world's) coordinates ----

enum class EDxfItemKind { Record, Insert };

// One entity between the two stages: the adapter's callbacks fill it in the file's coordinates,
// with layer, colour and line type still unresolved, and Emit resolves and places it. Items in a
// block are kept this way because the result depends on the reference that draws them.
struct TDxfItem {
  EDxfItemKind Kind = EDxfItemKind::Record;
  TCADEntityRecord Record;  // EntityType 0: an entity that is counted and skipped
  // True when the coordinates are in the entity's own plane and must go through OCSToWorld with
  // Extrusion and Elevation; false when they are world coordinates already.
  bool OCS = false;
  TDxfVec3 Extrusion{0, 0, 1};
  double Elevation = 0;
  std::string Layer;
  int Colour = 256;  // index; 256 by layer, 0 by block
  // A 24-bit colour with red in the high byte, or -1 for none. Emit prefers it to the index,
  // except for an entity coloured by layer.
  int Colour24 = -1;
  std::string Linetype;
  // A block reference.
  std::string Block;
  THVNVector2d InsertPt;
  double ScaleX = 1, ScaleY = 1, Angle = 0;  // angle in degrees
  int Cols = 1, Rows = 1;
  double ColSpacing = 0, RowSpacing = 0;
  // A part (a polyline's vertex) had a coordinate that is not a finite number.
  bool Bad = false;
  bool PaperSpace = false;
};

struct TDxfBlock {
  // The point of the block that lands on the insertion point of a reference; Emit subtracts it
  // before scaling and turning.
  THVNVector2d Base;
  std::vector<TDxfItem> Items;
};

// The layer as delivered, plus its line type, which is needed only to resolve entities drawn by
// layer.
struct TLayerInfo {
  TMXTDXFLayer Layer;
  std::string Linetype;
};

bool DxfFinite(const THVNVector2d& p) {
  return std::isfinite(p.X) && std::isfinite(p.Y);
}

// Run after the transformation, since finite input can still overflow there: a coordinate of 1e300
// in a block scaled by 1e10 becomes infinite. Emit drops and counts such a record.
bool DxfRecordFinite(const TCADEntityRecord& r) {
  for (const auto& p : r.Points)
    if (!DxfFinite(p)) return false;
  if (!std::isfinite(r.Radius) || !std::isfinite(r.TextAngle) || !std::isfinite(r.WidthFactor))
    return false;
  for (const auto& v : r.Vertices)
    if (!std::isfinite(v.X) || !std::isfinite(v.Y) || !std::isfinite(v.Bulge)) return false;
  for (const auto& p : r.PointList)
    if (!DxfFinite(p)) return false;
  for (const auto& list : r.PointLists)
    for (const auto& p : list)
      if (!DxfFinite(p)) return false;
  for (const auto& loop : r.HatchLoops)
    for (const auto& v : loop)
      if (!std::isfinite(v.X) || !std::isfinite(v.Y)) return false;
  return true;
}

// Points along a counter-clockwise arc, both ends included.
void SampleDxfArc(const THVNVector2d& c, double r, double a0, double sweep,
                  std::vector<THVNVector2d>& out, std::size_t maxPoints) {
  constexpr double kStep = 7.5 * std::numbers::pi / 180;
  // Steps of at most 7.5 degrees unless the limit forbids it, and at least two. A sweep of 20
  // degrees gives ceil(2.67) = 3 steps and so 4 points, as both ends are written. A negative sweep
  // works too and runs clockwise. The points are appended to what out already holds.
  std::size_t n = static_cast<std::size_t>(std::ceil(std::abs(sweep) / kStep));
  n = std::clamp<std::size_t>(n, 2, std::max<std::size_t>(2, maxPoints));
  for (std::size_t i = 0; i <= n; ++i) {
    const double a = a0 + sweep * static_cast<double>(i) / static_cast<double>(n);
    out.push_back({c.X + r * std::cos(a), c.Y + r * std::sin(a)});
  }
}

// The arc of a bulge from p to q: centre, radius, start angle and signed sweep (positive
// counter-clockwise). The centre lies off the chord's middle by half the chord over the
// tangent of half the sweep, to the left for a counter-clockwise sweep below half a turn.
void DxfBulgeArc(const THVNVector2d& p, const THVNVector2d& q, double bulge, THVNVector2d& c,
                 double& r, double& a0, double& sweep) {
  // The bulge is the tangent of a quarter of the sweep. From (0, 0) to (2, 0) with bulge 0.4142
  // the sweep is 90 degrees, the radius 2 / (2 sin 45) = 1.414, h = 1 and the centre (1, 1). The
  // two points must differ and the bulge must not be 0, since both the chord and the sine are
  // divided by.
  sweep = 4 * std::atan(bulge);
  const double chord = std::hypot(q.X - p.X, q.Y - p.Y);
  r = chord / (2 * std::sin(std::abs(sweep) / 2));
  const THVNVector2d mid{(p.X + q.X) / 2, (p.Y + q.Y) / 2};
  const THVNVector2d left{-(q.Y - p.Y) / chord, (q.X - p.X) / chord};
  const double h = chord / 2 / std::tan(sweep / 2);
  c = {mid.X + left.X * h, mid.Y + left.Y * h};
  a0 = std::atan2(p.Y - c.Y, p.X - c.X);
}

// A record moved by an affine map; curves a non-uniform map would distort are sampled.
void TransformDxfRecord(TCADEntityRecord& r, const TDxfAffine& m, std::size_t maxPoints) {
  // Similar maps keep circles round and bulges valid, so the record keeps its type and only its
  // numbers change. Any other map turns a circle or an arc into a Curve of sampled points.
  const bool similar = m.IsSimilar();
  const bool mirrored = m.Det() < 0;
  const double s = m.Scale();
  switch (r.EntityType) {
    case cadent::Circle:
      if (similar) {
        r.Points[0] = m.Apply(r.Points[0]);
        r.Radius *= s;
      } else {
        std::vector<THVNVector2d> pts;
        // The samples are taken on the undistorted circle and mapped afterwards, so they lie
        // exactly on the resulting ellipse. The last one repeats the first and is removed, as
        // Closed already joins the ends.
        SampleDxfArc(r.Points[0], r.Radius, 0, 2 * std::numbers::pi, pts, maxPoints);
        pts.pop_back();
        for (auto& p : pts) p = m.Apply(p);
        r.PointList = std::move(pts);
        r.Closed = true;
        r.EntityType = cadent::Curve;
      }
      return;
    case cadent::Arc:
      if (similar) {
        for (int i = 0; i < 3; ++i) r.Points[i] = m.Apply(r.Points[i]);
        // An arc is understood to run counter-clockwise from Points[1] to Points[2], and mirroring
        // reverses the sense. The quarter from (1, 0) to (0, 1) mirrored in x must start at (0, 1)
        // and end at (-1, 0).
        if (mirrored) std::swap(r.Points[1], r.Points[2]);
        r.Radius *= s;
      } else {
        const THVNVector2d c = r.Points[0];
        const double a0 = std::atan2(r.Points[1].Y - c.Y, r.Points[1].X - c.X);
        // atan2 differences may come out negative, so full turns are added until the sweep is
        // positive. Coinciding start and end angles thus mean a full turn, not an empty arc.
        double sweep = std::atan2(r.Points[2].Y - c.Y, r.Points[2].X - c.X) - a0;
        while (sweep <= 0) sweep += 2 * std::numbers::pi;
        std::vector<THVNVector2d> pts;
        SampleDxfArc(c, r.Radius, a0, sweep, pts, maxPoints);
        for (auto& p : pts) p = m.Apply(p);
        r.PointList = std::move(pts);
        r.Closed = false;
        r.EntityType = cadent::Curve;
      }
      return;
    case cadent::Polyline: {
      if (!similar) {
        // Arc segments become their sampled points.
        std::vector<TCADVertexRecord> straight;
        const std::size_t n = r.Vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
          const TCADVertexRecord& v = r.Vertices[i];
          straight.push_back({v.X, v.Y, 0, false});
          // The last vertex has a segment only when the polyline is closed, and that segment leads
          // back to vertex 0. On an open polyline a bulge there is ignored.
          const bool hasNext = i + 1 < n || r.Closed;
          if (!hasNext || !v.IsArc || v.Bulge == 0) continue;
          const TCADVertexRecord& w = r.Vertices[i + 1 < n ? i + 1 : 0];
          THVNVector2d c;
          double rad = 0, a0 = 0, sweep = 0;
          DxfBulgeArc({v.X, v.Y}, {w.X, w.Y}, v.Bulge, c, rad, a0, sweep);
          std::vector<THVNVector2d> pts;
          SampleDxfArc(c, rad, a0, sweep, pts, maxPoints);
          // The first and last samples are skipped because they are the two vertices themselves:
          // the one was pushed above and the other follows in the next round, or is vertex 0 on
          // the closing segment.
          for (std::size_t k = 1; k + 1 < pts.size(); ++k)
            straight.push_back({pts[k].X, pts[k].Y, 0, false});
          if (straight.size() > maxPoints) break;
        }
        r.Vertices = std::move(straight);
      }
      // Runs for both cases, so the sampled points above must still be in the old coordinates. The
      // size of a bulge does not change under a similar map, but its sign gives the side of the
      // chord and so flips with mirroring.
      for (auto& v : r.Vertices) {
        const THVNVector2d p = m.Apply({v.X, v.Y});
        v.X = p.X;
        v.Y = p.Y;
        if (mirrored) v.Bulge = -v.Bulge;
      }
      return;
    }
    case cadent::Text:
    case cadent::MText:
    case cadent::Attrib: {
      const double a = r.TextAngle * std::numbers::pi / 180;
      // The baseline direction is mapped as a vector, and its image gives the new angle.
      const THVNVector2d dir = m.ApplyLinear({std::cos(a), std::sin(a)});
      const double len = std::hypot(dir.X, dir.Y);
      r.Points[0] = m.Apply(r.Points[0]);
      if (len > 0) {
        r.TextAngle = std::atan2(dir.Y, dir.X) * 180 / std::numbers::pi;
        // Radius is the text height here. The determinant is the change of area and len the change
        // along the baseline, so their quotient is the change across it. With ScaleBy(2, 1), angle
        // 0 and height 5 it is 5 * 2 / 2 = 5: stretching the line leaves the height alone.
        r.Radius *= std::abs(m.Det()) / len;
      }
      return;
    }
    case cadent::Hatch:
      for (auto& loop : r.HatchLoops)
        for (auto& v : loop) {
          const THVNVector2d p = m.Apply({v.X, v.Y});
          v.X = p.X;
          v.Y = p.Y;
        }
      return;
    default:
      // Lines, solids, faces and curves consist of plain points, so mapping each of them is exact
      // for any affine map.
      for (auto& p : r.Points) p = m.Apply(p);
      for (auto& p : r.PointList) p = m.Apply(p);
      for (auto& list : r.PointLists)
        for (auto& p : list) p = m.Apply(p);
      return;
  }
}

// ---- B-splines ----

// Points of a (rational) B-spline; the control polygon when its knots do not fit.
std::vector<THVNVector2d> SampleDxfSpline(int degree, const std::vector<double>& knots,
                                          const std::vector<THVNVector2d>& ctrl,
                                          const std::vector<double>& weights,
                                          std::size_t maxPoints) {
  const std::size_t n = ctrl.size();
  if (n < 2) return ctrl;
  const std::size_t p = static_cast<std::size_t>(degree);
  // The degree is tested first, so a negative one is not used in the size sum. A B-spline needs as
  // many knots as control points plus degree plus one: a cubic with 4 points has 8.
  bool valid = degree >= 1 && degree <= 11 && knots.size() == n + p + 1;
  for (std::size_t i = 1; valid && i < knots.size(); ++i)
    if (!(knots[i] >= knots[i - 1])) valid = false;
  // Besides an empty parameter range this rules out having no more points than the degree: with n
  // <= p and rising knots, knots[n] cannot exceed knots[p]. The indexing of ctrl below relies on
  // it.
  if (valid && !(knots[n] > knots[p])) valid = false;
  if (!valid) return ctrl;
  // Without one weight for each control point the weights are ignored and each point counts 1.
  const bool rational = weights.size() == n;
  const std::size_t perSpan = 8;
  std::vector<THVNVector2d> out;
  // The curve exists only between knots[p] and knots[n]. For the cubic knots 0,0,0,0,1,1,1,1 with
  // 4 points that is 0 to 1, cut into 4 * 8 = 32 steps and so 33 points.
  const double t0 = knots[p];
  const double t1 = knots[n];
  const std::size_t samples =
      std::min<std::size_t>(std::max<std::size_t>(n * perSpan, 2), maxPoints);
  std::vector<double> dx(p + 1), dy(p + 1), dw(p + 1);
  for (std::size_t s = 0; s <= samples; ++s) {
    double t = t0 + (t1 - t0) * static_cast<double>(s) / static_cast<double>(samples);
    // Set outright so that rounding cannot leave the last point beside the end of the curve. The
    // span search stops at n - 1, so the end value uses the last span rather than one past it.
    if (s == samples) t = t1;
    // The span holding t.
    std::size_t k = p;
    while (k + 1 < n && knots[k + 1] <= t) ++k;
    for (std::size_t j = 0; j <= p; ++j) {
      const std::size_t i = k - p + j;
      const double w = rational ? weights[i] : 1.0;
      // The points are multiplied by their weights and the sums divided by the summed weight at
      // the end, which is what makes the rational curve come out right.
      dx[j] = ctrl[i].X * w;
      dy[j] = ctrl[i].Y * w;
      dw[j] = w;
    }
    for (std::size_t r = 1; r <= p; ++r)
      for (std::size_t j = p; j >= r; --j) {
        // De Boor's scheme in place: j runs downwards so that entry j - 1 still holds the value of
        // the previous round when entry j is formed. Repeated knots give a zero denominator, and
        // alpha is then taken as 0.
        const std::size_t i = k - p + j;
        const double den = knots[i + p - r + 1] - knots[i];
        const double alpha = den > 0 ? (t - knots[i]) / den : 0;
        dx[j] = (1 - alpha) * dx[j - 1] + alpha * dx[j];
        dy[j] = (1 - alpha) * dy[j - 1] + alpha * dy[j];
        dw[j] = (1 - alpha) * dw[j - 1] + alpha * dw[j];
      }
    if (dw[p] != 0) out.push_back({dx[p] / dw[p], dy[p] / dw[p]});
  }
  return out;
}

// ---- the creation adapter ----

class TDXFAdapter : public DL_CreationAdapter {
 public:
  // Works in two stages. While the pairs stream in, the callbacks store layers, line types, blocks
  // and model items; Expand then turns the model items into records and must come after Finish.
  // The split lets a reference name a block that has not been read yet.
  TDXFAdapter(const TMXTDXFLimits& limits, bool withHatches)
      : FLimits(limits), FWithHatches(withHatches) {}

  // Every pair, before dxflib sees it.
  void OnPair(int code, const std::string& value) {
    if (code == 0) {
      // dxflib reports an entity once the next 0 pair arrives, and OnPair sees that pair first.
      // Moving FCur to FDone here means the callbacks find the values of the entity they report in
      // FDone, while FCur starts to collect the next one.
      FDone = std::move(FCur);
      FCur.clear();
      FDoneBad = FCurBad;
      FCurBad = false;
      FSectionNext = value == "SECTION";
      return;
    }
    // dxflib reads what does not parse as 0: a coordinate that is not a finite number
    // drops its entity instead.
    if ((code >= 10 && code <= 59) || (code >= 210 && code <= 239)) {
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      // Text that does not start with a number, an empty value, and "nan", "inf" or an overflowing
      // "1e999" all mark the entity. Its item carries the mark as Bad and Put counts it as
      // dropped.
      if (!std::isfinite(v) || end == value.c_str()) FCurBad = true;
    }
    // FSection stays set until the next section is named, not merely until ENDSEC: the last entity
    // of a section is reported at the ENDSEC pair and must still be accepted.
    if (code == 2 && FSectionNext) {
      FSection = value;
      FSectionNext = false;
    }
    switch (code) {
      case 2:
      case 11:
      case 21:
      case 66:
      case 67:
      case 70:
        // If a code repeats within an entity, the last value stands.
        FCur[code] = value;
        break;
      default:
        break;
    }
  }

  // Room for as many model items as the file has entities at most.
  void Reserve(std::size_t entities) { FModel.reserve(entities); }
  // Finishes what is still open at the end of the file.
  void Finish() { FlushOpen(); }

  // ---- tables ----
  void addLayer(const DL_LayerData& data) override {
    const DL_Attributes attr = getAttributes();
    TLayerInfo info;
    info.Layer.Name = data.name;
    const int colour = attr.getColor();
    info.Layer.Colour = MXTDXFReader::ACIColour(std::abs(colour));
    // A negative colour index marks a layer switched off, which is why the absolute value is used
    // for the colour above. Bit 1 of the flags is a frozen layer.
    info.Layer.Visible = colour >= 0 && !data.off && (data.flags & 1) == 0;
    info.Linetype = attr.getLinetype();
    const std::string key = base::UpperCase(data.name);
    // The first definition of a name wins, without regard to case. FLayerIndex holds positions in
    // FLayers, so layers must not be removed or reordered.
    if (FLayerIndex.count(key)) return;
    FLayerIndex[key] = FLayers.size();
    FLayers.push_back(std::move(info));
  }
  void addLinetype(const DL_LinetypeData& data) override {
    FCurrentLinetype = base::UpperCase(data.name);
    FLinetypes[FCurrentLinetype];
  }
  void addLinetypeDash(double length) override {
    auto it = FLinetypes.find(FCurrentLinetype);
    if (it != FLinetypes.end() && it->second.size() < 64) it->second.push_back(length);
  }

  // ---- blocks ----
  void addBlock(const DL_BlockData& data) override {
    FlushOpen();
    const std::string key = base::UpperCase(data.name);
    // The pointer stays valid while further blocks are added, since an unordered_map does not move
    // its elements. A block defined again under the same name replaces the earlier contents.
    FBlock = &FBlocks[key];
    FBlock->Items.clear();
    FBlock->Base = {data.bpx, data.bpy};
  }
  void endBlock() override {
    // Must come before FBlock is reset, or a polyline still open at the end of the block would
    // land in the model.
    FlushOpen();
    FBlock = nullptr;
  }

  // ---- entities ----
  void addPoint(const DL_PointData&) override { Skipped(); }
  void addXLine(const DL_XLineData&) override { Skipped(); }
  void addRay(const DL_RayData&) override { Skipped(); }
  void addLeader(const DL_LeaderData&) override {
    Skipped();
    FOpen = EOpen::Leader;
  }
  void addImage(const DL_ImageData&) override { Skipped(); }

  void addLine(const DL_LineData& d) override {
    TDxfItem item = NewItem(cadent::Line, false);
    item.Record.Points[0] = {d.x1, d.y1};
    item.Record.Points[1] = {d.x2, d.y2};
    Put(std::move(item));
  }
  void addArc(const DL_ArcData& d) override {
    TDxfItem item = NewItem(cadent::Arc, true);
    item.Elevation = d.cz;
    const double a1 = d.angle1 * std::numbers::pi / 180;
    const double a2 = d.angle2 * std::numbers::pi / 180;
    item.Record.Points[0] = {d.cx, d.cy};
    item.Record.Points[1] = {d.cx + d.radius * std::cos(a1), d.cy + d.radius * std::sin(a1)};
    item.Record.Points[2] = {d.cx + d.radius * std::cos(a2), d.cy + d.radius * std::sin(a2)};
    item.Record.Radius = d.radius;
    Put(std::move(item));
  }
  void addCircle(const DL_CircleData& d) override {
    TDxfItem item = NewItem(cadent::Circle, true);
    item.Elevation = d.cz;
    item.Record.Points[0] = {d.cx, d.cy};
    item.Record.Radius = d.radius;
    Put(std::move(item));
  }
  void addEllipse(const DL_EllipseData& d) override {
    TDxfItem item = NewItem(cadent::Curve, false);
    // Centre and major axis are world coordinates, hence OCS false. The minor axis is the normal
    // crossed with the major axis, times the ratio. A normal of (0, 0, -1) turns it to the other
    // side, so the angles then run clockwise in plan.
    const TDxfVec3 n =
        DxfNormalised({getExtrusion()->getDirection()[0], getExtrusion()->getDirection()[1],
                       getExtrusion()->getDirection()[2]});
    const TDxfVec3 major{d.mx, d.my, d.mz};
    const TDxfVec3 minor3 = DxfCross(n, major);
    const THVNVector2d c{d.cx, d.cy};
    double a1 = d.angle1;
    double a2 = d.angle2;
    if (!std::isfinite(a1) || !std::isfinite(a2) || !std::isfinite(d.ratio)) return Skipped();
    while (a2 <= a1) a2 += 2 * std::numbers::pi;
    // The angles are parameters of the ellipse, not directions, so a unit circle is sampled and
    // stretched along the two axes. With major (2, 0, 0) and ratio 0.5 the parameter of 90 degrees
    // gives centre + (0, 1). A full ellipse loses its repeated last point and is marked closed.
    const double sweep = std::min(a2 - a1, 2 * std::numbers::pi);
    const bool full = sweep > 2 * std::numbers::pi - 1e-9;
    std::vector<THVNVector2d> unit;
    SampleDxfArc({0, 0}, 1, a1, sweep, unit, FLimits.MaxVertices);
    if (full) unit.pop_back();
    for (const auto& u : unit)
      item.Record.PointList.push_back({c.X + u.X * major.X + u.Y * d.ratio * minor3.X,
                                       c.Y + u.X * major.Y + u.Y * d.ratio * minor3.Y});
    item.Record.Closed = full;
    Put(std::move(item));
  }
  void addTrace(const DL_TraceData& d) override { AddFourPoints(cadent::Solid, d, true); }
  void addSolid(const DL_SolidData& d) override { AddFourPoints(cadent::Solid, d, true); }
  void add3dFace(const DL_3dFaceData& d) override { AddFourPoints(cadent::Face, d, false); }

  void addPolyline(const DL_PolylineData& d) override {
    FlushOpen();
    // Meshes are not plan lines.
    if (d.flags & (16 | 64)) {
      // Skipped closes whatever is open and resets FOpen, so the Skip state has to be set after
      // it. In that state addVertex ignores the vertices of the mesh that follow.
      Skipped();
      FOpen = EOpen::Skip;
      return;
    }
    // Flag 8 is a 3D polyline, whose vertices are world coordinates; others lie in the entity's
    // own plane. The item stays open in FPoly until FlushOpen stores it.
    FPoly = NewItem(cadent::Polyline, (d.flags & 8) == 0);
    FPoly.Elevation = getExtrusion()->getElevation();
    FPoly.Record.Closed = (d.flags & 1) != 0;
    FOpen = EOpen::Polyline;
  }
  void addVertex(const DL_VertexData& d) override {
    if (FOpen != EOpen::Polyline) return;
    // In a POLYLINE each vertex is an entity of its own, so a bad coordinate shows up only now,
    // after FPoly was made. The test stands ahead of the limit so that a bad vertex beyond it
    // still drops the polyline.
    if (FDoneBad) FPoly.Bad = true;
    if (FPoly.Record.Vertices.size() >= FLimits.MaxVertices) return;
    const bool arc = std::abs(d.bulge) > 1e-12;
    FPoly.Record.Vertices.push_back({d.x, d.y, arc ? d.bulge : 0, arc});
  }

  void addSpline(const DL_SplineData& d) override {
    FlushOpen();
    // Attributes are taken now, while dxflib still holds those of this spline. Points and knots
    // arrive by the callbacks below, and FlushOpen computes the curve when all are in.
    FSpline = NewItem(cadent::Curve, false);
    FSpline.Record.Closed = (d.flags & 1) != 0;
    FSplineDegree = static_cast<int>(d.degree);
    FKnots.clear();
    FCtrl.clear();
    FWeights.clear();
    FFit.clear();
    FOpen = EOpen::Spline;
  }
  void addControlPoint(const DL_ControlPointData& d) override {
    if (FOpen != EOpen::Spline || FCtrl.size() >= FLimits.MaxVertices) return;
    FCtrl.push_back({d.x, d.y});
    // Grows together with FCtrl, so that weight i belongs to point i.
    FWeights.push_back(d.w);
  }
  void addFitPoint(const DL_FitPointData& d) override {
    if (FOpen != EOpen::Spline || FFit.size() >= FLimits.MaxVertices) return;
    FFit.push_back({d.x, d.y});
  }
  void addKnot(const DL_KnotData& d) override {
    if (FOpen != EOpen::Spline || FKnots.size() >= FLimits.MaxVertices) return;
    FKnots.push_back(d.k);
  }

  void addHatch(const DL_HatchData&) override {
    FlushOpen();
    FHatch = NewItem(cadent::Hatch, true);
    FOpen = EOpen::Hatch;
  }
  void addHatchLoop(const DL_HatchLoopData&) override {
    if (FOpen == EOpen::Hatch) FHatch.Record.HatchLoops.emplace_back();
  }
  void addHatchEdge(const DL_HatchEdgeData& e) override {
    if (FOpen != EOpen::Hatch || FHatch.Record.HatchLoops.empty()) return;
    auto& loop = FHatch.Record.HatchLoops.back();
    if (loop.size() >= FLimits.MaxVertices) return;
    if (e.type == 0) {
      for (const auto& v : e.vertices)
        if (v.size() >= 2) loop.push_back({v[0], v[1], v.size() > 2 ? v[2] : 0, false});
    } else if (e.type == 1) {
      // Just the start is stored: in a closed loop the end of a line edge is the start of the next
      // edge.
      loop.push_back({e.x1, e.y1, 0, false});
    } else if (e.type == 2) {
      loop.push_back(
          {e.cx + e.radius * std::cos(e.angle1), e.cy + e.radius * std::sin(e.angle1), 0, false});
    }
  }

  void endEntity() override { FlushOpen(); }

  void addText(const DL_TextData& d) override { AddTextData(cadent::Text, d); }
  void addAttribute(const DL_AttributeData& d) override {
    // Invisible attributes are not drawn.
    if (IntOf(FDone, 70) & 1) return Skipped();
    AddTextData(cadent::Attrib, d);
  }
  void addMTextChunk(const std::string& text) override {
    // Long texts arrive as chunks followed by the final piece in addMText. The limit is checked
    // before appending, so at most one chunk goes past 1 MiB.
    if (FMTextChunks.size() < (1u << 20)) FMTextChunks += text;
  }
  void addMText(const DL_MTextData& d) override {
    FlushOpen();
    std::string text = FMTextChunks + d.text;
    // Emptied before the test that may return, or the chunks of a rejected text would be put in
    // front of the next one.
    FMTextChunks.clear();
    if (!Accepting()) return;
    double angle = d.angle;
    // A direction vector takes precedence over the angle; (0, 1) gives 90 degrees. A zero vector
    // has no direction and leaves the angle as it was.
    if (FDone.count(11) || FDone.count(21)) {
      const double dx = RealOf(FDone, 11);
      const double dy = RealOf(FDone, 21);
      if (dx != 0 || dy != 0) angle = std::atan2(dy, dx);
    }
    const std::vector<std::string> paragraphs =
        MXTDXFReader::MTextParagraphs(MXTDXFReader::DecodeSpecialCodes(text));
    // Attachment points number 1 to 9 by rows from top left. 5 gives h = 1 and v = 2, the middle;
    // 7 gives h = 0 and v = 1, bottom left. Values out of range are clamped.
    const int attach = std::clamp(d.attachmentPoint, 1, 9);
    const std::uint8_t h = static_cast<std::uint8_t>((attach - 1) % 3);
    const std::uint8_t v = static_cast<std::uint8_t>(3 - (attach - 1) / 3);
    const double spacing =
        d.height * 5.0 / 3.0 * (d.lineSpacingFactor > 0 ? d.lineSpacingFactor : 1);
    const double n = static_cast<double>(paragraphs.size());
    // Each paragraph becomes an item of its own, shifted across the baseline so that the block as
    // a whole sits at the attachment point. Three paragraphs have offsets 0, -1, -2 from the top,
    // 1, 0, -1 from the middle and 2, 1, 0 from the bottom.
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
      double offset = 0;  // upwards, in line spacings
      if (v == 3)
        offset = -static_cast<double>(k);
      else if (v == 2)
        offset = (n - 1) / 2 - static_cast<double>(k);
      else
        offset = n - 1 - static_cast<double>(k);
      TDxfItem item = NewItem(cadent::MText, false);
      item.Record.Text = paragraphs[k];
      item.Record.Points[0] = {d.ipx - std::sin(angle) * offset * spacing,
                               d.ipy + std::cos(angle) * offset * spacing};
      item.Record.Radius = d.height;
      item.Record.TextAngle = angle * 180 / std::numbers::pi;
      item.Record.HorzJust = h;
      item.Record.VertJust = v;
      Put(std::move(item));
    }
  }

  void addInsert(const DL_InsertData& d) override {
    TDxfItem item = NewItem(0, true);
    item.Kind = EDxfItemKind::Insert;
    // Kept by name and looked up in Emit. Names are upper-cased here and in addBlock, so the
    // lookup ignores case.
    item.Block = base::UpperCase(d.name);
    item.InsertPt = {d.ipx, d.ipy};
    item.Elevation = d.ipz;
    item.ScaleX = d.sx;
    item.ScaleY = d.sy;
    item.Angle = d.angle;
    // A count of 0 or less would draw nothing; a plain reference is an array of one cell.
    item.Cols = std::max(1, d.cols);
    item.Rows = std::max(1, d.rows);
    item.ColSpacing = d.colSp;
    item.RowSpacing = d.rowSp;
    Put(std::move(item));
  }

  void addDimAlign(const DL_DimensionData&, const DL_DimAlignedData&) override { AddDimension(); }
  void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { AddDimension(); }
  void addDimRadial(const DL_DimensionData&, const DL_DimRadialData&) override { AddDimension(); }
  void addDimDiametric(const DL_DimensionData&, const DL_DimDiametricData&) override {
    AddDimension();
  }
  void addDimAngular(const DL_DimensionData&, const DL_DimAngular2LData&) override {
    AddDimension();
  }
  void addDimAngular3P(const DL_DimensionData&, const DL_DimAngular3PData&) override {
    AddDimension();
  }
  void addDimOrdinate(const DL_DimensionData&, const DL_DimOrdinateData&) override {
    AddDimension();
  }

  // ---- the result ----
  TMXTDXFDrawing Expand(const std::string& fileName) {
    TMXTDXFDrawing drawing;
    drawing.Dropped = FDropped;
    for (const auto& info : FLayers) drawing.Layers.push_back(info.Layer);
    TContext top;
    drawing.Entities.reserve(FModel.size());
    // The model's own items are used once: their records move into the result.
    for (TDxfItem& item : FModel) Emit(item, TDxfAffine(), top, 0, drawing, fileName, true);
    FModel.clear();
    return drawing;
  }

 private:
  enum class EOpen { None, Polyline, Spline, Hatch, Leader, Skip };
  using TValues = std::map<int, std::string>;

  // What a block's contents inherit from the reference that draws them. The defaults apply at the
  // top level, where there is no reference.
  struct TContext {
    std::string Layer;  // the reference's layer; empty at the top
    int Colour = 7;     // what "by block" resolves to
    int Colour24 = -1;
    std::string Linetype = "CONTINUOUS";
  };

  static int IntOf(const TValues& values, int code) {
    auto it = values.find(code);
    if (it == values.end()) return 0;
    int v = 0;
    // A value that does not parse leaves v at 0, the same answer as for a missing code.
    std::from_chars(it->second.data(), it->second.data() + it->second.size(), v);
    return v;
  }
  static double RealOf(const TValues& values, int code) {
    auto it = values.find(code);
    if (it == values.end()) return 0;
    return std::strtod(it->second.c_str(), nullptr);
  }

  // Entities of the model space and of blocks are kept; paper space and loose entities
  // between sections are not.
  bool Accepting() const {
    if (FBlock) return true;
    return base::SameText(FSection, "ENTITIES");
  }

  TDxfItem NewItem(std::uint16_t type, bool ocs) {
    TDxfItem item;
    item.Record.EntityType = type;
    item.OCS = ocs;
    const DL_Attributes attr = getAttributes();
    item.Layer = attr.getLayer();
    item.Colour = attr.getColor();
    item.Colour24 = attr.getColor24();
    item.Linetype = attr.getLinetype();
    const double* dir = getExtrusion()->getDirection();
    item.Extrusion = {dir[0], dir[1], dir[2]};
    // Taken from FDone and so only right inside the callback for the entity that has just ended.
    item.Bad = FDoneBad;
    item.PaperSpace = IntOf(FDone, 67) == 1;
    return item;
  }

  void Put(TDxfItem item) {
    // Paper-space items vanish without being counted; Bad ones are counted in FDropped. The owner
    // is the open block if there is one, otherwise the model.
    if (item.PaperSpace || !Accepting()) return;
    if (item.Bad) {
      ++FDropped;
      return;
    }
    if (FBlock)
      FBlock->Items.push_back(std::move(item));
    else
      FModel.push_back(std::move(item));
  }

  void Skipped() {
    FlushOpen();
    // Type 0 keeps the entity in the count of the drawing although nothing of it is drawn. It
    // passes through Put, so entities in paper space are left out here as well.
    Put(NewItem(0, false));
  }

  void AddFourPoints(std::uint16_t type, const DL_TraceData& d, bool ocs) {
    TDxfItem item = NewItem(type, ocs);
    item.Elevation = d.z[0];
    for (int i = 0; i < 4; ++i) item.Record.Points[i] = {d.x[i], d.y[i]};
    Put(std::move(item));
  }

  void AddTextData(std::uint16_t type, const DL_TextData& d) {
    FlushOpen();
    TDxfItem item = NewItem(type, true);
    item.Elevation = d.ipz;
    const int h = d.hJustification;
    const int v = d.vJustification;
    // Left-baseline text and the aligned (3) and fit (5) kinds are placed by the insertion point;
    // other justifications by the alignment point, since the insertion point then need not match
    // the justification.
    const bool atInsertion = (h == 0 && v == 0) || h == 3 || h == 5;
    item.Record.Points[0] = atInsertion ? THVNVector2d{d.ipx, d.ipy} : THVNVector2d{d.apx, d.apy};
    item.Record.Radius = d.height;
    item.Record.WidthFactor = d.xScaleFactor;
    item.Record.TextAngle = d.angle * 180 / std::numbers::pi;
    item.Record.HorzJust = static_cast<std::uint8_t>(std::clamp(h, 0, 255));
    item.Record.VertJust = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    item.Record.Text = MXTDXFReader::DecodeSpecialCodes(d.text);
    Put(std::move(item));
  }

  void AddDimension() {
    FlushOpen();
    auto it = FDone.find(2);
    // Without a block holding its drawn form a dimension cannot be shown and is counted as
    // skipped.
    if (it == FDone.end() || it->second.empty()) return Skipped();
    TDxfItem item = NewItem(0, true);
    // A dimension becomes a reference to its block with the default insertion point, scale and
    // angle, so the block's coordinates are used as they are within the plane of the extrusion.
    item.Kind = EDxfItemKind::Insert;
    item.Block = base::UpperCase(it->second);
    Put(std::move(item));
  }

  void FlushOpen() {
    // Clearing the state first makes a second call do nothing. That matters because several
    // callbacks flush and then call Skipped, which flushes again.
    const EOpen open = FOpen;
    FOpen = EOpen::None;
    switch (open) {
      case EOpen::Polyline:
        Put(std::move(FPoly));
        FPoly = TDxfItem();
        break;
      case EOpen::Spline: {
        TCADEntityRecord& r = FSpline.Record;
        if (!FCtrl.empty())
          r.PointList =
              SampleDxfSpline(FSplineDegree, FKnots, FCtrl, FWeights, FLimits.MaxVertices);
        else
          r.PointList = FFit;
        Put(std::move(FSpline));
        FSpline = TDxfItem();
        break;
      }
      case EOpen::Hatch:
        // When hatches are not wanted they are discarded here without being counted.
        if (FWithHatches) Put(std::move(FHatch));
        FHatch = TDxfItem();
        break;
      default:
        break;
    }
  }

  // Resolves layer, colour and line type, then moves the record into the world (or expands
  // the block reference). With take, the item's record is used up.
  void Emit(TDxfItem& item, const TDxfAffine& m, const TContext& ctx, int depth,
            TMXTDXFDrawing& drawing, const std::string& fileName, bool take) {
    // Contents on layer "0" take the layer of the reference. At the top level ctx.Layer is empty
    // and "0" stays "0".
    const std::string layer = (item.Layer == "0" && !ctx.Layer.empty()) ? ctx.Layer : item.Layer;
    const TLayerInfo* info = FindLayer(layer);
    int colour = item.Colour;
    int colour24 = item.Colour24;
    std::int32_t rgb = 0;
    if (colour == 256) {
      rgb = info ? info->Layer.Colour : MXTDXFReader::ACIColour(7);
    } else if (colour == 0) {
      colour = ctx.Colour;
      colour24 = ctx.Colour24;
    }
    // Tests the item's own colour, because colour may meanwhile hold the inherited one. The result
    // has red in the low byte, so the 24-bit value is turned round: 0xFF8000 becomes 0x0080FF.
    if (item.Colour != 256) {
      rgb = colour24 >= 0
                ? (((colour24 & 0xFF) << 16) | (colour24 & 0xFF00) | ((colour24 >> 16) & 0xFF))
                : MXTDXFReader::ACIColour(std::abs(colour));
    }
    std::string linetype = base::UpperCase(item.Linetype);
    if (linetype.empty() || linetype == "BYLAYER")
      linetype = info ? base::UpperCase(info->Linetype) : "CONTINUOUS";
    else if (linetype == "BYBLOCK")
      linetype = ctx.Linetype;

    // The entity's own plane acts first, then the map of the enclosing references.
    const TDxfAffine local = item.OCS ? m.Then(OCSToWorld(item.Extrusion, item.Elevation)) : m;
    if (item.Kind == EDxfItemKind::Insert) {
      auto it = FBlocks.find(item.Block);
      // The depth limit also ends blocks that refer to themselves, directly or through others. A
      // reference to an unknown block delivers nothing.
      if (it == FBlocks.end() || depth >= FLimits.MaxNesting) return;
      if (!(std::isfinite(item.ScaleX) && std::isfinite(item.ScaleY) && item.ScaleX != 0 &&
            item.ScaleY != 0 && std::isfinite(item.Angle) && DxfFinite(item.InsertPt)))
        return;
      TDxfBlock& block = it->second;
      TContext inner;
      inner.Layer = layer;
      inner.Colour = colour == 256 ? 256 : colour;
      inner.Colour24 = colour24;
      // Already resolved, so nested contents drawn by block get a real line type name and not
      // "BYBLOCK" again.
      inner.Linetype = linetype;
      if (colour == 256) {
        // "By block" inside a reference drawn by layer takes the layer's colour.
        inner.Colour = 7;
        // Swaps the bytes back to red-high order, the form Colour24 has. It is not negative, so it
        // outweighs the index 7 when the contents are resolved.
        inner.Colour24 = (((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
      }
      const double angle = item.Angle * std::numbers::pi / 180;
      const int cols = std::min(item.Cols, 10000);
      const int rows = std::min(item.Rows, 10000);
      for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
          // References of empty blocks deliver nothing, yet nested arrays of them could
          // take without bound: every placement counts against the entity limit.
          if (++FPlacements > FLimits.MaxEntities)
            throw EMXTCADImportError(
                base::Format(MXTDXFReader::kTooManyMessage,
                             {fileName, static_cast<std::int64_t>(FLimits.MaxEntities)}));
          // The grid turns with the reference but is not scaled by it. Three columns 5 apart at 90
          // degrees stand at (0, 0), (0, 5) and (0, 10) from the insertion point.
          const THVNVector2d cell =
              TDxfAffine::Rotate(angle).Apply({c * item.ColSpacing, r * item.RowSpacing});
          // Read from the bottom up: take off the base point, scale, turn, move to the cell, then
          // apply the outer map. With base (1, 0), scale 2, angle 90 and insertion (10, 0) the
          // block point (2, 0) goes to (1, 0), (2, 0), (0, 2) and ends at (10, 2).
          const TDxfAffine ref =
              local.Then(TDxfAffine::Translate(item.InsertPt.X + cell.X, item.InsertPt.Y + cell.Y))
                  .Then(TDxfAffine::Rotate(angle))
                  .Then(TDxfAffine::ScaleBy(item.ScaleX, item.ScaleY))
                  .Then(TDxfAffine::Translate(-block.Base.X, -block.Base.Y));
          for (TDxfItem& child : block.Items)
            Emit(child, ref, inner, depth + 1, drawing, fileName, false);
        }
      return;
    }
    if (drawing.Entities.size() >= FLimits.MaxEntities)
      throw EMXTCADImportError(
          base::Format(MXTDXFReader::kTooManyMessage,
                       {fileName, static_cast<std::int64_t>(FLimits.MaxEntities)}));
    // A block may be placed many times, so its items are copied; only the model's own records may
    // be moved from.
    TCADEntityRecord record = take ? std::move(item.Record) : item.Record;
    record.Layer = layer;
    record.Colour = rgb;
    auto lt = FLinetypes.find(linetype);
    record.LineStyle = MXTDXFReader::LineStyleOf(
        linetype, lt == FLinetypes.end() ? std::vector<double>() : lt->second);
    // Layer, colour and style are set before this, but the finite test has to follow it, as the
    // map can overflow.
    TransformDxfRecord(record, local, FLimits.MaxVertices);
    if (!DxfRecordFinite(record)) {
      ++drawing.Dropped;
      return;
    }
    drawing.Entities.push_back(std::move(record));
  }

  const TLayerInfo* FindLayer(const std::string& name) const {
    auto it = FLayerIndex.find(base::UpperCase(name));
    return it == FLayerIndex.end() ? nullptr : &FLayers[it->second];
  }

  TMXTDXFLimits FLimits;
  bool FWithHatches;
  TValues FCur;
  TValues FDone;
  bool FCurBad = false;
  bool FDoneBad = false;
  std::size_t FDropped = 0;
  std::size_t FPlacements = 0;
  std::string FSection;
  bool FSectionNext = false;
  std::vector<TLayerInfo> FLayers;
  std::unordered_map<std::string, std::size_t> FLayerIndex;
  std::unordered_map<std::string, std::vector<double>> FLinetypes;
  std::string FCurrentLinetype;
  std::unordered_map<std::string, TDxfBlock> FBlocks;
  // The block being read, or null outside blocks; points into FBlocks.
  TDxfBlock* FBlock = nullptr;
  std::vector<TDxfItem> FModel;
  // Which of FPoly, FSpline and FHatch is being filled, if any. Callbacks that add parts check it
  // and ignore parts that belong to nothing open.
  EOpen FOpen = EOpen::None;
  TDxfItem FPoly;
  TDxfItem FSpline;
  int FSplineDegree = 3;
  std::vector<double> FKnots;
  std::vector<THVNVector2d> FCtrl;
  std::vector<double> FWeights;
  std::vector<THVNVector2d> FFit;
  TDxfItem FHatch;
  std::string FMTextChunks;
};

// ---- sanitising the pairs for dxflib ----

// The version and code page of the header.
void ScanDxfHeader(const std::vector<TDxfPair>& pairs, std::string& version,
                   std::string& codePage) {
  // A variable is a 9 pair with its name, followed by the pair with its value. The scan stops at
  // the first ENDSEC, so both strings stay empty when the first section does not set them.
  for (std::size_t i = 0; i + 1 < pairs.size(); ++i) {
    if (pairs[i].Code == 0 && pairs[i].Value == "ENDSEC") return;
    if (pairs[i].Code != 9) continue;
    if (pairs[i].Value == "$ACADVER") version = std::string(pairs[i + 1].Value);
    if (pairs[i].Value == "$DWGCODEPAGE") codePage = std::string(pairs[i + 1].Value);
  }
}

class TDxfTextDecoder {
 public:
  TDxfTextDecoder(const std::string& version, const std::string& codePage)
      : FUtf8(version.size() >= 6 && version.compare(0, 2, "AC") == 0 &&
              version.substr(2) >= "1021"),
        FCodePage(codePage) {}

  std::string Decode(std::string_view value) const {
    std::string text;
    const bool high = std::any_of(value.begin(), value.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (!high)
      text = std::string(value);
    else if (FUtf8 && base::IsValidUtf8(value))
      text = std::string(value);
    else if (FUtf8)
      text = base::GbkToUtf8(value);
    else
      text = MXTDXFReader::DecodeCodePage(value, FCodePage);
    // Escapes are decoded before the cut, so that the limit applies to the final length and no
    // escape is split.
    if (text.find('\\') != std::string::npos) text = DecodeEscapes(text);
    if (text.size() > kDxfMaxValueBytes) {
      // Steps back while the first byte to go is a continuation byte. If a three-byte character
      // starts at 999, byte 1000 is a continuation, the cut moves to 999 and the whole character
      // goes.
      std::size_t cut = kDxfMaxValueBytes;
      while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
      text.resize(cut);
    }
    return text;
  }

 private:
  // The double-byte character of "\M+nXXXX" (n names its code page); "" when it is none.
  static std::string MultiByteEscape(const std::string& text, std::size_t i) {
    static const char* const kPages[] = {"ANSI_932", "ANSI_950", "ANSI_949", "ANSI_1361",
                                         "ANSI_936"};
    if (i + 8 > text.size() || text.compare(i, 3, "\\M+") != 0) return "";
    // The digits 1 to 5 pick from kPages; anything else falls outside 0 to 4 and is refused.
    // "\M+5B0A1" picks ANSI_936 with the bytes B0 A1. All four hex digits must be present, and the
    // lead byte must be 0x80 or above.
    const int page = text[i + 3] - '1';
    unsigned code = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + i + 4, text.data() + i + 8, code, 16);
    if (page < 0 || page > 4 || ec != std::errc() || ptr != text.data() + i + 8 || code < 0x8000)
      return "";
    const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return MXTDXFReader::DecodeCodePage(std::string_view(bytes, 2), kPages[page]);
  }

  // "\U+XXXX" and "\M+nXXXX" of any string (layer and block names too); control characters
  // stay escaped.
  static std::string DecodeEscapes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      const std::string multiByte = MultiByteEscape(text, i);
      if (!multiByte.empty()) {
        out += multiByte;
        i += 8;
        continue;
      }
      if (i + 7 <= text.size() && text[i] == '\\' && (text[i + 1] == 'U' || text[i + 1] == 'u') &&
          text[i + 2] == '+') {
        unsigned cp = 0;
        const auto [ptr, ec] = std::from_chars(text.data() + i + 3, text.data() + i + 7, cp, 16);
        // A decoded line feed would split the value in two when the pair is written out for
        // dxflib, and each later line of it would be misread. Halves of surrogate pairs are no
        // characters and stay as text too.
        if (ec == std::errc() && ptr == text.data() + i + 7 && cp >= 0x20 &&
            !(cp >= 0xD800 && cp <= 0xDFFF)) {
          out += MXTDXFReader::DecodeSpecialCodes(text.substr(i, 7));
          i += 7;
          continue;
        }
      }
      out += text[i++];
    }
    return out;
  }

  bool FUtf8;
  std::string FCodePage;
};

// Feeds the pairs to dxflib through the adapter.
void StreamDxfPairs(const std::vector<TDxfPair>& pairs, TDXFAdapter& adapter) {
  std::string version;
  std::string codePage;
  ScanDxfHeader(pairs, version, codePage);
  const TDxfTextDecoder decoder(version, codePage);
  // Each entity begins with a 0 pair, so their number bounds the model items that come from one
  // pair each.
  adapter.Reserve(static_cast<std::size_t>(
      std::count_if(pairs.begin(), pairs.end(), [](const TDxfPair& p) { return p.Code == 0; })));

  DL_Dxf dxf;
  {
    // Sets dxflib's parsing state up.
    std::istringstream empty;
    dxf.in(empty, &adapter);
  }
  std::istringstream stream;
  std::string text;
  auto feed = [&](int code, const std::string& value) {
    // The adapter must go first: on a 0 pair dxflib calls back for the entity just ended, and
    // those callbacks read what OnPair has put in FDone.
    adapter.OnPair(code, value);
    text.clear();
    text += std::to_string(code);
    text += '\n';
    text += value;
    text += '\n';
    stream.str(text);
    // Reading the previous pair may have left the end-of-file flag set, and new text alone does
    // not clear it.
    stream.clear();
    dxf.readDxfGroups(stream, &adapter);
  };

  std::string entity;
  bool seenVertex = false;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const int code = pairs[i].Code;
    if (code == 999 || code < 0 || code >= 1100) continue;
    const std::string value = decoder.Decode(pairs[i].Value);
    if (code == 0) {
      feed(code, value);
      entity = value;
      seenVertex = false;
      if (entity == "LWPOLYLINE" || entity == "SPLINE" || entity == "LEADER") {
        // The counts dxflib sizes its arrays by: what the entity really holds.
        int c10 = 0, c11 = 0, c40 = 0;
        // Looks ahead to the next 0 pair. Each entity's pairs are visited just once more, so the
        // work stays proportional to the file. A polyline with four 10 pairs is announced as 90/4
        // even if the file says a million.
        for (std::size_t k = i + 1; k < pairs.size() && pairs[k].Code != 0; ++k) {
          c10 += pairs[k].Code == 10;
          c11 += pairs[k].Code == 11;
          c40 += pairs[k].Code == 40;
        }
        if (entity == "LWPOLYLINE") {
          feed(90, std::to_string(c10));
        } else if (entity == "SPLINE") {
          feed(72, std::to_string(c40));
          feed(73, std::to_string(c10));
          feed(74, std::to_string(c11));
        } else {
          feed(76, std::to_string(c10));
        }
      }
      continue;
    }
    if (entity == "LWPOLYLINE") {
      // The file's own count is dropped, as it would override the true one fed above; the same
      // holds for the splines and leaders below.
      if (code == 90) continue;
      // A bulge ahead of the first vertex belongs to none.
      if (code == 42 && !seenVertex) continue;
      if (code == 10) seenVertex = true;
    } else if (entity == "SPLINE") {
      if (code == 72 || code == 73 || code == 74) continue;
    } else if (entity == "LEADER") {
      if (code == 76) continue;
    }
    feed(code, value);
  }
  // Stores an entity still open when the pairs run out; Expand would not see it otherwise.
  adapter.Finish();
}

}  // namespace

namespace MXTDXFReader {

TMXTDXFDrawing ReadBytes(std::string_view bytes, const std::string& fileName, bool withHatches,
                         const TMXTDXFLimits& limits) {
  // The refusals go from cheap to costly: the name, the size, then the first bytes. None of them
  // needs the file split into pairs.
  if (base::EndsText(".dwg", fileName)) RefuseDxf(kDWGMessage, fileName);
  if (bytes.size() > limits.MaxFileBytes)
    throw EMXTCADImportError(base::Format(
        kTooLargeMessage, {fileName, static_cast<std::int64_t>(limits.MaxFileBytes >> 20)}));
  if (IsDWGTag(bytes)) RefuseDxf(kDWGMessage, fileName);
  // Comparing a prefix cut to the sentinel's length works for shorter input too, which is then
  // unequal.
  if (bytes.substr(0, kBinarySentinel.size()) == kBinarySentinel)
    RefuseDxf(kBinaryDXFMessage, fileName);
  // A byte-order mark some writers put ahead of a UTF-8 file is no part of the first group.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // The pairs are views into bytes, which the caller has to keep until this returns. The drawing
  // holds its own strings and does not depend on them.
  const std::vector<TDxfPair> pairs = SplitDxfPairs(bytes, fileName);
  TDXFAdapter adapter(limits, withHatches);
  StreamDxfPairs(pairs, adapter);
  return adapter.Expand(fileName);
}

TMXTDXFDrawing ReadFile(const std::string& fileName, bool withHatches,
                        const TMXTDXFLimits& limits) {
  // Tested ahead of opening, so a .dwg name gets the message about drawings even if the file
  // cannot be opened.
  if (base::EndsText(".dwg", fileName)) RefuseDxf(kDWGMessage, fileName);
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
    throw EMXTCADImportError(base::Format(kUnreadableMessage, {fileName, "文件不存在或不能打开"}));
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure, for instance when the input cannot be positioned.
  if (size < 0)
    throw EMXTCADImportError(base::Format(kUnreadableMessage, {fileName, "文件不能读取"}));
  // Must precede the allocation below, so that a huge file is refused before memory is taken for
  // it. The shift by 20 turns bytes into the mebibytes of the message.
  if (static_cast<std::uint64_t>(size) > limits.MaxFileBytes)
    throw EMXTCADImportError(base::Format(
        kTooLargeMessage, {fileName, static_cast<std::int64_t>(limits.MaxFileBytes >> 20)}));
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), size))
    throw EMXTCADImportError(base::Format(kUnreadableMessage, {fileName, "文件不能读取"}));
  return ReadBytes(bytes, fileName, withHatches, limits);
}

}  // namespace MXTDXFReader

namespace MXTCADConverterImpl {

bool ImportCADFile(ICADConverter& converter, const std::string& fileName, bool importHatch) {
  TMXTDXFDrawing drawing;
  try {
    // The whole file is read and expanded before the converter hears of it, so a refused file
    // leaves the converter untouched.
    drawing = MXTDXFReader::ReadFile(fileName, importHatch);
  } catch (const EMXTCADImportError& e) {
    // Refusals carry a text meant for the user and are shown.
    base::ShowError(e.Message());
    return false;
  } catch (const std::exception&) {
    // A failure inside the reading answers false, as any failure of the enumeration does.
    return false;
  }
  try {
    // The count announced includes the entities of type 0, and is capped at what the 32-bit
    // parameter can hold.
    converter.BeginImport(
        static_cast<std::int32_t>(std::min<std::size_t>(drawing.Entities.size(), INT32_MAX)));
    for (const TMXTDXFLayer& layer : drawing.Layers)
      converter.AddLayer(layer.Name, true, layer.Colour);
    // After the layers, so that the table has been handed over before the first entity that names
    // one.
    for (const TCADEntityRecord& record : drawing.Entities) HandleEntity(record, converter);
    converter.EndImport();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace MXTCADConverterImpl

}  // namespace mxt
