#pragma once

// The drawing functions a vector drawing paints through. Every call takes world shapes and
// the transformation to the device; the device turns them into pixels (the QPainter device
// in polygon/gui) or records them (TRecordingDrawDevice, for tests).
//
// Colours are 0x00BBGGRR. Pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot,
// 5 none. Brush styles: 0 solid, 1 none, 2 horizontal, 3 vertical, 4 forward diagonal,
// 5 backward diagonal, 6 cross, 7 diagonal cross. Draw mode 0 paints, 1 inverts what lies
// below (the highlight that a second drawing takes away again).

#include <cstdint>
#include <string>

#include "geom/polygon.h"
#include "geom/transform2d.h"

namespace vde {

using TVDColor = std::int32_t;

inline constexpr TVDColor kVDBlue = 0xFF0000;
inline constexpr TVDColor kVDRed = 0x0000FF;
inline constexpr TVDColor kVDWhite = 0xFFFFFF;
// The highlight colour.
inline constexpr TVDColor kVDHighlight = 0xFFFFFF;

inline constexpr std::uint8_t kPenSolid = 0;
inline constexpr std::uint8_t kPenDot = 2;
inline constexpr std::uint8_t kBrushSolid = 0;
inline constexpr std::uint8_t kBrushClear = 1;

inline constexpr int kDrawModeCopy = 0;
inline constexpr int kDrawModeXor = 1;

// A pen: width in drawing units (0 or less is the thinnest line the device draws).
struct TVDPen {
  double Width = 0;
  std::uint8_t Style = kPenSolid;
  TVDColor Color = 0;
  bool operator==(const TVDPen&) const = default;
};

// A text to draw, scaled with the drawing: Height in drawing units, Angle in radians about
// InsertPt (counter-clockwise), lines separated by CR LF.
struct TVDTextSpec {
  std::string Text;
  geom::THVNVector2d InsertPt;
  double Angle = 0;
  double Height = 0;
  std::uint8_t HorzAlignment = 0;  // 0 left, 1 right, 2 centre of InsertPt
  std::uint8_t VertAlignment = 0;  // 0 below InsertPt, 1 above, 2 first line centred on it
  std::string FontName;
  std::uint8_t FontStyle = 0;  // bit 0 bold, bit 1 italic
  TVDColor Color = 0;
  bool Transparent = true;
  TVDColor BackColor = 0;
};

class IVectorDrawDevice {
 public:
  virtual ~IVectorDrawDevice() = default;
  // A solid rectangle without border.
  virtual void FillRect(const geom::THVNCoordTrans& trans, const geom::THVNBox2d& box,
                        TVDColor color) = 0;
  // A disc; border 0 leaves the outline undrawn, 1 draws it with the pen.
  virtual void FillCircle(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& center,
                          double radius, TVDColor fillColor, std::uint8_t brushStyle, int border,
                          const TVDPen& pen, int mode) = 0;
  virtual void FillPolygon(const geom::THVNCoordTrans& trans, const geom::THVNPolygon2d& polygon,
                           TVDColor fillColor, std::uint8_t brushStyle, int border,
                           const TVDPen& pen, int mode) = 0;
  // A diagonal cross of the given size centred on a point; lineFactor thickens the strokes.
  virtual void DrawCross(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& center,
                         double size, int lineFactor, const TVDPen& pen, int mode) = 0;
  virtual void DrawCircle(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& center,
                          double radius, const TVDPen& pen, int mode) = 0;
  // An open run of straight and arc edges (edge i leaves vertex i). A run of one vertex, or
  // of coinciding vertices, shows as a point.
  virtual void DrawPolyline(const geom::THVNCoordTrans& trans, const geom::THVNLines2d& run,
                            const TVDPen& pen, int mode) = 0;
  // wrapped: the text's lines are laid out one under the other; otherwise it is one line.
  virtual void DrawText(const geom::THVNCoordTrans& trans, const TVDTextSpec& text,
                        bool wrapped) = 0;
};

}  // namespace vde
