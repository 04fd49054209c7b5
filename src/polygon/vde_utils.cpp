/*
 * Turns numbers, points, lines and vertex lists into the separated texts of XML attributes and
 * back, and picks the key table for a document version. Writers build on FormatVDEFloat, readers
 * on VDEField and ParseVDEFloat, so an absent or unreadable number becomes 0 instead of an error.
 * TextToVertex can refuse an entry, which TextToVertices then drops. TrimLineEnds stands apart and
 * works on curve segments alone.
 */
#include "polygon/vde_utils.h"

#include <charconv>
#include <cmath>

#include "base/base64.h"
#include "base/encoding.h"
#include "base/format.h"

namespace vde {

namespace {

// The entries are matched to the fields of TVDXmlKeys by position, so a new key must go to the
// same place in the struct and in both tables. "FS" names both the fill style and the font style,
// so one element cannot carry both.
constexpr TVDXmlKeys kShortKeys{"DI", "DIT", "ID",   "LID",  "Cl",  "IP", "PS",   "PST",
                                "Ln", "CP",  "R",    "LT",   "LW",  "LS", "Poly", "PL",
                                "FS", "T",   "A",    "FN",   "FH",  "FS", "Tp",   "BC",
                                "HA", "VA",  "SMST", "EMST", "SMS", "EMS"};
constexpr TVDXmlKeys kLongKeys{
    "Item",          "ItemType",      "ID",         "LayerID",   "Color",       "InsertPt",
    "PointSize",     "PointStyle",    "Line",       "CenterPt",  "Radius",      "LineType",
    "LineWidth",     "LineStyle",     "XPoly",      "Polyline",  "FillStyle",   "Text",
    "Angle",         "FontName",      "FontHeight", "FontStyle", "Transparent", "BackColor",
    "HorzAlignment", "VertAlignment", "SMST",       "EMST",      "SMS",         "EMS"};

}  // namespace

const TVDXmlKeys& ShortXmlKeys() {
  return kShortKeys;
}

const TVDXmlKeys& LongXmlKeys() {
  return kLongKeys;
}

const TVDXmlKeys& XmlKeysForVersion(std::string_view version) {
  // The version is compared as text: "1.10" or " 1.0" selects the short names.
  return version == "1.0" || version == "1.1" ? kLongKeys : kShortKeys;
}

std::string FormatVDEFloat(double value) {
  if (!std::isfinite(value)) return "0";
  std::string text = base::FormatFloat("0.######", value);
  // A small negative such as -0.0000001 rounds to zero but may keep its sign.
  if (text == "-0") text = "0";
  return text;
}

double ParseVDEFloat(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // from_chars accepts a minus sign but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number: "12abc" gives 0, not 12. The finite check is needed because
  // from_chars also accepts "inf" and "nan".
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

// Drops n - 1 fields from the front, then cuts at the next separator: for "3,4,5" and n = 2 it
// drops "3," and returns "4". The result points into the caller's text and must not outlive it.
std::string_view VDEField(std::string_view text, int n, char separator) {
  for (int i = 1; i < n; ++i) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) return {};
    text.remove_prefix(at + 1);
  }
  const std::size_t at = text.find(separator);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

std::string VectorToText(const geom::THVNVector2d& p) {
  return FormatVDEFloat(p.X) + "," + FormatVDEFloat(p.Y);
}

geom::THVNVector2d TextToVector(std::string_view text) {
  return {ParseVDEFloat(VDEField(text, 1, ',')), ParseVDEFloat(VDEField(text, 2, ','))};
}

std::string LineToText(const geom::THVNVector2d& start, const geom::THVNVector2d& end) {
  return VectorToText(start) + "," + VectorToText(end);
}

void TextToLine(std::string_view text, geom::THVNVector2d& start, geom::THVNVector2d& end) {
  start = {ParseVDEFloat(VDEField(text, 1, ',')), ParseVDEFloat(VDEField(text, 2, ','))};
  // Missing fields read as 0, so "1,2,3" gives the end point (3, 0).
  end = {ParseVDEFloat(VDEField(text, 3, ',')), ParseVDEFloat(VDEField(text, 4, ','))};
}

std::string VertexToText(const geom::THVNVertex2d& vertex) {
  const bool arc = vertex.IsArc();
  return VectorToText(vertex.Pt) + "," + FormatVDEFloat(arc ? vertex.Radius : 0) + "," +
         std::to_string(arc ? static_cast<int>(vertex.ArcType) : 0);
}

bool TextToVertex(std::string_view text, geom::THVNVertex2d& vertex) {
  const geom::THVNVector2d p = TextToVector(text);
  const double r = ParseVDEFloat(VDEField(text, 3, ','));
  const std::string_view typeText = VDEField(text, 4, ',');
  int type = 0;
  auto [ptr, ec] = std::from_chars(typeText.data(), typeText.data() + typeText.size(), type);
  // An absent or unreadable type counts as a line, so "5,6" is a line vertex at (5, 6). A readable
  // number outside 0 to 4 is refused and leaves the vertex untouched.
  if (ec != std::errc() || ptr != typeText.data() + typeText.size()) type = 0;
  if (type == 0) {
    vertex = geom::THVNVertex2d::Line(p);
    return true;
  }
  if (type >= 1 && type <= 4) {
    vertex = geom::THVNVertex2d::Arc(p, static_cast<geom::THVNArcType>(type), r);
    return true;
  }
  return false;
}

std::string VerticesToText(const geom::THVNVertex2dList& vertices) {
  std::string text;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    if (i > 0) text += ';';
    text += VertexToText(vertices[i]);
  }
  return text;
}

geom::THVNVertex2dList TextToVertices(std::string_view text) {
  geom::THVNVertex2dList vertices;
  while (!text.empty()) {
    const std::size_t at = text.find(';');
    // With no further ';', at is npos and substr takes all that is left.
    const std::string_view entry = text.substr(0, at);
    geom::THVNVertex2d vertex;
    if (!entry.empty() && TextToVertex(entry, vertex)) vertices.push_back(vertex);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return vertices;
}

std::string EncodeXMLText(bool flag, const std::string& text) {
  return flag ? base::Base64Encode(base::Utf8ToGbk(text)) : text;
}

std::string DecodeXMLText(bool flag, const std::string& text) {
  if (!flag) return text;
  std::string bytes;
  if (!base::Base64Decode(text, bytes)) return text;
  return base::GbkToUtf8(bytes);
}

geom::detail::TSeg TrimLineEnds(const geom::detail::TSeg& segment, double startCut, double endCut) {
  const double length = segment.Length();
  // With length 10, cuts of 2 and 3 keep the stretch from 2 to 7; cuts of 6 and 4 leave a
  // zero-length line at the midpoint, even for an arc.
  if (length <= startCut + endCut) {
    const geom::THVNVector2d mid = segment.MidPoint();
    return geom::detail::TSeg::Line(mid, mid);
  }
  if (segment.Arc && segment.R == 0) return segment;
  return segment.Sub(startCut, length - endCut);
}

}  // namespace vde
