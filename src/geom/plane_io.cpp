// Streams and text forms of plane objects.
//
// Byte layouts (little-endian):
//
// Point                     offset  size
//   x                       0       8   f64
//   y                       8       8   f64
//
// Line (kind written by the caller)
//   start                   0       16  point
//   end                     16      16  point
// Arc (kind written by the caller)
//   start                   0       16  point
//   end                     16      16  point
//   radius                  32      8   f64
//   arc kind                40      1   u8 (0..4)
//
// Polygon
//   layout version          0       1   u8 = 1
//   vertex count n          1       4   i32 >= 0
//   n vertices              5       26 each (34 for an ellipse arc):
//     x, y                          16  f64, f64
//     vertex kind                   1   u8: 0 line, 1 arc, 2 ellipse arc
//     arc kind                      1   u8 (0..4)
//     radius                        8   f64
//     second radius                 8   f64, ellipse arcs only
//
// Multipolygon
//   layout version          0       1   u8 = 1
//   polygon count m         1       4   i32 >= 0
//   m polygons              5       ... each in the polygon layout
//
// Texts: numbers in the shortest decimal form that reads back to the same double, "." as
// the decimal separator.
//   point    "x,y"
//   curve    "(x1,y1,x2,y2,radius,ArcTypeName)"
//   polygon  "(x,y,r,ArcTypeName),(x,y,r,ArcTypeName),..." with "(x,y,r1,r2,ArcTypeName,Ellipse)"
//            for an ellipse-arc vertex

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "base/stream.h"
#include "geom/curve.h"
#include "geom/polygon.h"

namespace geom {

namespace {

constexpr std::uint8_t kLayoutVersion = 1;
// The smallest vertex: 16 bytes of point, two kind bytes and 8 of radius. Ellipse arcs take 34, so
// this serves as a lower bound when a count is checked.
constexpr std::size_t kVertexBytes = 26;

// Strips spaces and control characters from both ends. The cast to unsigned keeps bytes of 0x80
// and above, as in UTF-8 text, from comparing as negative and being cut off.
std::string_view Trim(std::string_view t) {
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  return t;
}

// The parts are views into t, so the text must outlive them. Empty parts are kept: n separators
// give n + 1 parts, "1,,2" gives three, and an empty text gives one empty part, so callers can
// check the field count exactly.
std::vector<std::string_view> Split(std::string_view t, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = t.find(sep, start);
    parts.push_back(
        t.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

// Marked noreturn so that parsers can end in this call without returning a value.
[[noreturn]] void BadText(std::string_view what, std::string_view text) {
  throw base::EConvertError("'" + std::string(text) + "' is not a valid " + std::string(what));
}

// Refuses the byte before the cast, so no value outside the enumeration gets into a vertex or an
// arc from a stream.
THVNArcType ArcKindOf(std::uint8_t b) {
  if (b > 4) throw base::EReadError("invalid arc kind " + std::to_string(b));
  return static_cast<THVNArcType>(b);
}

void WriteVertex(base::TBinaryWriter& w, const THVNVertex2d& v) {
  w.WriteDouble(v.Pt.X);
  w.WriteDouble(v.Pt.Y);
  w.WriteUInt8(static_cast<std::uint8_t>(v.Kind));
  w.WriteUInt8(static_cast<std::uint8_t>(v.ArcType));
  w.WriteDouble(v.Radius);
  // The reader decides from the kind byte whether these 8 bytes follow, so the kind has to be
  // written before them and the condition must match the one in ReadVertex.
  if (v.Kind == TVertexKind::EllipseArc) w.WriteDouble(v.Radius2);
}

THVNVertex2d ReadVertex(base::TBinaryReader& r) {
  THVNVertex2d v;
  v.Pt.X = r.ReadDouble();
  v.Pt.Y = r.ReadDouble();
  std::uint8_t kind = r.ReadUInt8();
  // Checked before use, because the kind settles how many bytes belong to this vertex; a wrong one
  // would shift every vertex after it.
  if (kind > 2) throw base::EReadError("invalid vertex kind " + std::to_string(kind));
  v.Kind = static_cast<TVertexKind>(kind);
  v.ArcType = ArcKindOf(r.ReadUInt8());
  v.Radius = r.ReadDouble();
  if (v.Kind == TVertexKind::EllipseArc) v.Radius2 = r.ReadDouble();
  return v;
}

// Reads a count and refuses one that the rest of the stream cannot hold, before the caller loops
// over it. With 26 bytes each, 100 vertices need 2600 bytes; with 2599 left the count is refused.
// The product is formed in 64 bits so that a large count cannot overflow it. A negative Remaining
// skips this upper bound, leaving only the sign check.
std::int32_t ReadCount(base::TBinaryReader& r, std::size_t minBytesEach, std::string_view what) {
  std::int32_t n = r.ReadInt32();
  std::int64_t left = r.Stream().Remaining();
  if (n < 0 ||
      (left >= 0 && static_cast<std::int64_t>(n) * static_cast<std::int64_t>(minBytesEach) > left))
    throw base::EReadError("invalid " + std::string(what) + " count " + std::to_string(n));
  return n;
}

// Shared by the polygon and multipolygon loaders. It returns a fresh list instead of filling a
// member, so an exception part way through leaves the caller's object as it was.
THVNVertex2dList ReadPolygonBody(base::TBinaryReader& r) {
  std::uint8_t version = r.ReadUInt8();
  if (version != kLayoutVersion)
    throw base::EReadError("unknown polygon layout " + std::to_string(version));
  std::int32_t n = ReadCount(r, kVertexBytes, "vertex");
  THVNVertex2dList v;
  // ReadCount has already refused negative counts, which would convert to an enormous size here.
  v.reserve(n);
  for (std::int32_t i = 0; i < n; ++i) v.push_back(ReadVertex(r));
  return v;
}

}  // namespace

// --- numbers -----------------------------------------------------------------------------

std::string FloatToText(double value) {
  char buf[64];
  // Without a format or precision, to_chars picks the shortest text that reads back exactly and
  // ignores the locale. The longest such text, like -2.2250738585072014e-308, has 24 characters,
  // so the buffer has room to spare.
  auto res = std::to_chars(buf, buf + sizeof(buf), value);
  return std::string(buf, res.ptr);
}

double TextToFloat(std::string_view text) {
  std::string_view t = Trim(text);
  // from_chars accepts a leading minus but no plus, so the plus is dropped first.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  double v = 0;
  auto res = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text has to be consumed: "1.5mm" stops at "m" and is refused, as is a number outside
  // the range of a double. The texts "inf" and "nan" do pass, since from_chars reads them.
  if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size())
    throw base::EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

// --- points ------------------------------------------------------------------------------

std::string THVNVector2d::UnParseString() const {
  return FloatToText(X) + "," + FloatToText(Y);
}

THVNVector2d THVNVector2d::ParseString(std::string_view text) {
  auto parts = Split(text, ',');
  if (parts.size() != 2) BadText("point", text);
  return {TextToFloat(parts[0]), TextToFloat(parts[1])};
}

void SavePointToStream(base::TStream& stream, const THVNVector2d& p) {
  base::TBinaryWriter w(stream);
  w.WriteDouble(p.X);
  w.WriteDouble(p.Y);
}

THVNVector2d LoadPointFromStream(base::TStream& stream) {
  base::TBinaryReader r(stream);
  double x = r.ReadDouble();
  double y = r.ReadDouble();
  return {x, y};
}

// --- curves ------------------------------------------------------------------------------

void THVNLine2d::SaveToStream(base::TStream& stream) const {
  SavePointToStream(stream, FStart);
  SavePointToStream(stream, FEnd);
}

void THVNLine2d::LoadFromStream(base::TStream& stream) {
  // Both points are read before either member changes, so a read that throws cannot leave a line
  // with one new end and one old.
  THVNVector2d a = LoadPointFromStream(stream);
  THVNVector2d b = LoadPointFromStream(stream);
  FStart = a;
  FEnd = b;
}

void THVNArc2d::SaveToStream(base::TStream& stream) const {
  SavePointToStream(stream, FStart);
  SavePointToStream(stream, FEnd);
  base::TBinaryWriter w(stream);
  w.WriteDouble(FRadius);
  w.WriteUInt8(static_cast<std::uint8_t>(FKind));
}

void THVNArc2d::LoadFromStream(base::TStream& stream) {
  THVNVector2d a = LoadPointFromStream(stream);
  THVNVector2d b = LoadPointFromStream(stream);
  // Radius and kind follow the two points, in the order SaveToStream writes them, although the
  // constructor takes the end point last.
  base::TBinaryReader r(stream);
  double radius = r.ReadDouble();
  THVNArcType kind = ArcKindOf(r.ReadUInt8());
  *this = THVNArc2d(a, radius, kind, b);
}

std::string ArcTypeToString(THVNArcType kind) {
  switch (kind) {
    case THVNArcType::None:
      return "None";
    case THVNArcType::CCW:
      return "CCW";
    case THVNArcType::CW:
      return "CW";
    case THVNArcType::CCWMajor:
      return "CCWMajor";
    case THVNArcType::CWMajor:
      return "CWMajor";
  }
  // Reached only by a value outside the enumeration, which is written as its number.
  return std::to_string(static_cast<int>(kind));
}

// Takes a type name or a single digit from 0 to 4, so "3" and "CCWMajor" give the same kind.
THVNArcType StringToArcType(std::string_view text) {
  std::string_view t = Trim(text);
  // The index becomes the enumeration value, so the order here must follow the numbering of
  // THVNArcType.
  static const char* const kNames[] = {"None", "CCW", "CW", "CCWMajor", "CWMajor"};
  for (int k = 0; k < 5; ++k)
    if (base::SameText(t, kNames[k]) || (t.size() == 1 && t[0] == '0' + k))
      return static_cast<THVNArcType>(k);
  BadText("arc type", text);
}

std::string CurveToString(const THVNCustomLine2d& curve) {
  // A curve that is not an arc keeps these defaults, so the text has six fields either way. A line
  // from (0,0) to (10,0) gives "(0,0,10,0,0,None)".
  double radius = 0;
  THVNArcType kind = THVNArcType::None;
  if (const auto* arc = dynamic_cast<const THVNArc2d*>(&curve)) {
    radius = arc->Radius();
    kind = arc->Kind();
  }
  std::string out = "(";
  for (double v :
       {curve.StartPt().X, curve.StartPt().Y, curve.EndPt().X, curve.EndPt().Y, radius}) {
    out += FloatToText(v);
    out += ',';
  }
  out += ArcTypeToString(kind);
  out += ')';
  return out;
}

std::unique_ptr<THVNCustomLine2d> CurveFromString(std::string_view text) {
  std::string_view t = Trim(text);
  // The size test comes first because front and back must not be called on an empty view.
  if (t.size() < 2 || t.front() != '(' || t.back() != ')') BadText("curve", text);
  auto parts = Split(t.substr(1, t.size() - 2), ',');
  if (parts.size() != 6) BadText("curve", text);
  THVNVector2d a{TextToFloat(parts[0]), TextToFloat(parts[1])};
  THVNVector2d b{TextToFloat(parts[2]), TextToFloat(parts[3])};
  double radius = TextToFloat(parts[4]);
  THVNArcType kind = StringToArcType(parts[5]);
  // The radius field of a straight curve must still be a readable number, but its value is dropped
  // here.
  if (kind == THVNArcType::None) return std::make_unique<THVNLine2d>(a, b);
  return std::make_unique<THVNArc2d>(a, radius, kind, b);
}

// --- polygons ----------------------------------------------------------------------------

std::string THVNPolygon2d::SaveToString() const {
  std::string out;
  for (const THVNVertex2d& v : FVertices) {
    // The text is empty only before the first vertex, so this puts commas between vertices and
    // none at the ends.
    if (!out.empty()) out += ',';
    out += '(';
    for (double x : {v.Pt.X, v.Pt.Y, v.Radius}) {
      out += FloatToText(x);
      out += ',';
    }
    if (v.Kind == TVertexKind::EllipseArc) {
      out += FloatToText(v.Radius2);
      out += ',';
    }
    out += ArcTypeToString(v.ArcType);
    // The trailing word gives an ellipse arc six fields against four for the others, and
    // LoadFromString tells the two forms apart by that count and word.
    out += v.Kind == TVertexKind::EllipseArc ? ",Ellipse)" : ")";
  }
  return out;
}

// Consumes the text one bracketed vertex at a time into a local list, which replaces the old
// vertices only once the whole text has parsed. A blank text is valid and leaves the polygon
// without vertices.
void THVNPolygon2d::LoadFromString(std::string_view text) {
  THVNVertex2dList vertices;
  std::string_view rest = Trim(text);
  while (!rest.empty()) {
    if (rest.front() != '(') BadText("polygon", text);
    // The first closing bracket ends the vertex, as brackets do not nest in this form.
    std::size_t close = rest.find(')');
    if (close == std::string_view::npos) BadText("polygon", text);
    auto parts = Split(rest.substr(1, close - 1), ',');
    THVNVertex2d v;
    if (parts.size() == 4) {
      v.Pt = {TextToFloat(parts[0]), TextToFloat(parts[1])};
      v.Radius = TextToFloat(parts[2]);
      v.ArcType = StringToArcType(parts[3]);
      // The four-field form has no vertex kind of its own, so it is derived: "(0,0,0,None)"
      // becomes a line vertex and "(0,0,5,CCW)" an arc.
      v.Kind = v.ArcType == THVNArcType::None ? TVertexKind::Line : TVertexKind::Arc;
    } else if (parts.size() == 6 && base::SameText(Trim(parts[5]), "Ellipse")) {
      v.Pt = {TextToFloat(parts[0]), TextToFloat(parts[1])};
      v.Radius = TextToFloat(parts[2]);
      v.Radius2 = TextToFloat(parts[3]);
      v.ArcType = StringToArcType(parts[4]);
      v.Kind = TVertexKind::EllipseArc;
    } else {
      BadText("polygon", text);
    }
    vertices.push_back(v);
    rest = Trim(rest.substr(close + 1));
    if (!rest.empty()) {
      // Section texts of the property writers part their vertices by ";".
      if (rest.front() != ',' && rest.front() != ';') BadText("polygon", text);
      rest = Trim(rest.substr(1));
      // A separator promises another vertex, so a text ending in "," or ";" is refused.
      if (rest.empty()) BadText("polygon", text);
    }
  }
  FVertices = std::move(vertices);
}

void THVNPolygon2d::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter w(stream);
  w.WriteUInt8(kLayoutVersion);
  w.WriteInt32(static_cast<std::int32_t>(FVertices.size()));
  for (const THVNVertex2d& v : FVertices) WriteVertex(w, v);
}

void THVNPolygon2d::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader r(stream);
  // The assignment happens after the whole body is read, so a failed load keeps the old vertices.
  FVertices = ReadPolygonBody(r);
}

void THVNMultiPolygon2d::SaveToStream(base::TStream& stream) const {
  base::TBinaryWriter w(stream);
  w.WriteUInt8(kLayoutVersion);
  w.WriteInt32(GetCount());
  // Each polygon writes its own version byte and count, which ReadPolygonBody expects when the
  // multipolygon is loaded again.
  for (const auto& p : FItems) p->SaveToStream(stream);
}

void THVNMultiPolygon2d::LoadFromStream(base::TStream& stream) {
  base::TBinaryReader r(stream);
  std::uint8_t version = r.ReadUInt8();
  if (version != kLayoutVersion)
    throw base::EReadError("unknown multipolygon layout " + std::to_string(version));
  // An empty polygon still takes 5 bytes, one of version and four of count, so 20 remaining bytes
  // allow at most 4 polygons.
  std::int32_t n = ReadCount(r, 5, "polygon");
  std::vector<std::unique_ptr<THVNPolygon2d>> items;
  for (std::int32_t i = 0; i < n; ++i)
    items.push_back(std::make_unique<THVNPolygon2d>(ReadPolygonBody(r)));
  // Swapped in last, so polygons already held survive a load that throws; on success they are
  // destroyed, and pointers to them become invalid.
  FItems = std::move(items);
}

}  // namespace geom
