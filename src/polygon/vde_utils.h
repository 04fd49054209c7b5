#pragma once

// The texts that carry numbers, points, lines and vertex lists inside XML attributes, the
// XML names of a drawing's items, and the shortening of segments under arrow heads.

#include <string>
#include <string_view>

#include "geom/curve.h"
#include "geom/plane_seg.h"
#include "geom/polygon.h"

namespace vde {

// Attribute and element names of one XML form. Documents of versions "1.0" and "1.1" use the
// long names, all others the short ones; the mark keys have no long names (old documents hold
// "MarkPos", "MarkSize" and "MarkStyle" instead).
struct TVDXmlKeys {
  const char* Item;
  const char* ItemType;
  const char* ID;
  const char* LayerID;
  const char* Color;
  const char* InsertPt;
  const char* PointSize;
  const char* PointStyle;
  const char* Line;
  const char* CenterPt;
  const char* Radius;
  const char* LineType;
  const char* LineWidth;
  const char* LineStyle;
  const char* XPoly;
  const char* Polyline;
  const char* FillStyle;
  const char* Text;
  const char* Angle;
  const char* FontName;
  const char* FontHeight;
  const char* FontStyle;
  const char* Transparent;
  const char* TextBackColor;
  const char* HorzAlignment;
  const char* VertAlignment;
  const char* StartMarkStyle;
  const char* EndMarkStyle;
  const char* StartMarkSize;
  const char* EndMarkSize;
};

// Names that are the same in every version.
inline constexpr char kVDXmlRoot[] = "TavelorixVectorDrawing";
inline constexpr char kVDXmlVersion[] = "Version";
inline constexpr char kVDXmlDrawingWidth[] = "DrawingWidth";
inline constexpr char kVDXmlDrawingHeight[] = "DrawingHeight";
inline constexpr char kVDXmlBackColor[] = "BackColor";
inline constexpr char kVDXmlRemark[] = "Remark";
inline constexpr char kVDXmlExtData[] = "ExtData";
inline constexpr char kVDXmlLayers[] = "Layers";
inline constexpr char kVDXmlLayer[] = "Layer";
inline constexpr char kVDXmlLayerName[] = "LayerName";
inline constexpr char kVDXmlLayerColor[] = "LayerColor";
inline constexpr char kVDXmlLayerVisible[] = "LayerVisible";
inline constexpr char kVDXmlDrawingItems[] = "DrawingItems";
inline constexpr char kVDXmlBlockTypeID[] = "BlockTypeID";
inline constexpr char kVDXmlBlockID[] = "BlcokID";  // spelt so in every stored document

const TVDXmlKeys& ShortXmlKeys();
const TVDXmlKeys& LongXmlKeys();
// The names of a document version.
const TVDXmlKeys& XmlKeysForVersion(std::string_view version);

// "0.######" with "." whatever the locale: at most six decimals, no trailing zeros.
std::string FormatVDEFloat(double value);
// A number written so; anything else reads as 0.
double ParseVDEFloat(std::string_view text);
// The n-th field (from 1) between separators; empty when there are fewer.
std::string_view VDEField(std::string_view text, int n, char separator);

std::string VectorToText(const geom::THVNVector2d& p);
geom::THVNVector2d TextToVector(std::string_view text);
std::string LineToText(const geom::THVNVector2d& start, const geom::THVNVector2d& end);
void TextToLine(std::string_view text, geom::THVNVector2d& start, geom::THVNVector2d& end);
// "x,y,r,t": a line vertex writes r and t as 0.
std::string VertexToText(const geom::THVNVertex2d& vertex);
// False when the type field is not 0 to 4.
bool TextToVertex(std::string_view text, geom::THVNVertex2d& vertex);
// Vertex texts joined by ";"; reading skips empty entries and entries of no vertex.
std::string VerticesToText(const geom::THVNVertex2dList& vertices);
geom::THVNVertex2dList TextToVertices(std::string_view text);

// Base64 of the text's GBK bytes when flag, else the text.
std::string EncodeXMLText(bool flag, const std::string& text);
// The decoded text when flag and the text is valid Base64, else the text unchanged.
std::string DecodeXMLText(bool flag, const std::string& text);

// Shortens a segment by startCut at its start and endCut at its end, along the curve; a
// segment not longer than both together shrinks to its midpoint.
geom::detail::TSeg TrimLineEnds(const geom::detail::TSeg& segment, double startCut, double endCut);

}  // namespace vde
