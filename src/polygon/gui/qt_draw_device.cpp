/*
 * Paints vector drawing primitives through a borrowed QPainter, after turning world coordinates
 * into device points with the transform passed to the call. Small helpers translate pen and brush
 * style numbers, colours and vertex runs into their Qt counterparts. Painter settings changed for
 * a shape are undone afterwards, by a TModeScope or by the save and restore in DrawText, so its
 * pen, brush or rotation does not reach the next one. InstallQtVectorTextMeasurer stands apart: it
 * registers a callback that hands out cached text measurers built on Qt fonts.
 */
#include "polygon/gui/qt_draw_device.h"

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "geom/plane_seg.h"
#include "geom/polygon.h"
#include "polygon/vector_drawing.h"
#include "ui/grids/gui/text_measurer.h"

namespace vde::gui {

namespace {

QPointF ToDevice(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& p) {
  const geom::THVNVector2d d = trans.WorldToDevice(p);
  return {d.X, d.Y};
}

Qt::PenStyle QtPenStyle(std::uint8_t style) {
  switch (style) {
    case 1:
      return Qt::DashLine;
    case 2:
      return Qt::DotLine;
    case 3:
      return Qt::DashDotLine;
    case 4:
      return Qt::DashDotDotLine;
    case 5:
      return Qt::NoPen;
    default:
      return Qt::SolidLine;
  }
}

// Solid is 0 and also the answer for unknown values, while 1 turns the fill off.
Qt::BrushStyle QtBrushStyle(std::uint8_t style) {
  switch (style) {
    case 1:
      return Qt::NoBrush;
    case 2:
      return Qt::HorPattern;
    case 3:
      return Qt::VerPattern;
    case 4:
      return Qt::FDiagPattern;
    case 5:
      return Qt::BDiagPattern;
    case 6:
      return Qt::CrossPattern;
    case 7:
      return Qt::DiagCrossPattern;
    default:
      return Qt::SolidPattern;
  }
}

// The pen width is in world units and scales with the zoom: 0.5 at 10 pixels a unit gives 5
// pixels. A width of one pixel or less, zero and negative ones included, falls back to the
// thinnest line, so zooming out does not make lines vanish.
QPen QtPen(const geom::THVNCoordTrans& trans, const TVDPen& pen) {
  QPen qpen(ToQColor(pen.Color));
  qpen.setStyle(QtPenStyle(pen.Style));
  const double width = pen.Width > 0 ? trans.WorldToDevice(pen.Width) : 0;
  qpen.setWidthF(width > 1 ? width : 0);  // 0 is Qt's one-pixel cosmetic pen
  qpen.setCapStyle(Qt::FlatCap);
  return qpen;
}

// Paints with mode 1 inverting what lies below, mode 0 over it; the painter is restored after.
class TModeScope {
 public:
  TModeScope(QPainter& painter, int mode) : FPainter(painter) {
    // Saving comes first, so that the destructor also takes back the pen, brush and render hints
    // set later in the scope.
    FPainter.save();
    if (mode == kDrawModeXor) {
      FPainter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    }
  }
  ~TModeScope() { FPainter.restore(); }

 private:
  QPainter& FPainter;
};

// A run of straight and arc edges in device points (arcs broken into short chords).
QPainterPath RunPath(const geom::THVNCoordTrans& trans, const geom::THVNVertex2dList& vertices,
                     bool closed) {
  QPainterPath path;
  const int n = static_cast<int>(vertices.size());
  if (n == 0) return path;
  path.moveTo(ToDevice(trans, vertices[0].Pt));
  // A closed run has one edge more than an open one: four vertices give edges 0 to 3 when closed,
  // the last wrapping to vertex 0 through the modulo, and 0 to 2 when open.
  const int edges = closed ? n : n - 1;
  std::vector<geom::THVNVector2d> points;
  for (int i = 0; i < edges; ++i) {
    const geom::THVNVertex2d& v = vertices[i];
    const geom::THVNVector2d& next = vertices[(i + 1) % n].Pt;
    const geom::detail::TSeg seg = geom::detail::VertexEdge(v, next);
    if (seg.Arc) {
      points.clear();
      // Chords no farther than half a pixel from the arc.
      const double chord = std::max(trans.DeviceToWorld(0.5), 1e-9);
      geom::detail::TessellateArc(seg, chord, geom::kPi / 36, 2048, points, false);
      for (const geom::THVNVector2d& p : points) path.lineTo(ToDevice(trans, p));
    } else {
      path.lineTo(ToDevice(trans, next));
    }
  }
  if (closed) path.closeSubpath();
  return path;
}

}  // namespace

// The lowest byte is red: 65280 is 0x00FF00, which gives red 0, green 255 and blue 0.
QColor ToQColor(TVDColor color) {
  const std::uint32_t c = static_cast<std::uint32_t>(color);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

void TQtDrawDevice::FillRect(const geom::THVNCoordTrans& trans, const geom::THVNBox2d& box,
                             TVDColor color) {
  const QPointF a = ToDevice(trans, {box.X1, box.Y1});
  const QPointF b = ToDevice(trans, {box.X2, box.Y2});
  // The transform may turn the y axis over, which would give the rectangle a negative height, so
  // it is normalized before filling.
  FPainter.fillRect(QRectF(a, b).normalized(), ToQColor(color));
}

void TQtDrawDevice::FillCircle(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& center,
                               double radius, TVDColor fillColor, std::uint8_t brushStyle,
                               int border, const TVDPen& pen, int mode) {
  TModeScope scope(FPainter, mode);
  // Antialiasing is off for XOR, since blended edge pixels would not return to their old colour
  // when the same shape is drawn a second time.
  FPainter.setRenderHint(QPainter::Antialiasing, mode != kDrawModeXor);
  FPainter.setBrush(QBrush(ToQColor(fillColor), QtBrushStyle(brushStyle)));
  FPainter.setPen(border ? QtPen(trans, pen) : QPen(Qt::NoPen));
  // A radius below half a pixel is raised to 0.5, so a tiny filled circle still leaves a dot;
  // DrawCircle has no such floor.
  const double r = std::max(trans.WorldToDevice(std::fabs(radius)), 0.5);
  FPainter.drawEllipse(ToDevice(trans, center), r, r);
}

void TQtDrawDevice::FillPolygon(const geom::THVNCoordTrans& trans,
                                const geom::THVNPolygon2d& polygon, TVDColor fillColor,
                                std::uint8_t brushStyle, int border, const TVDPen& pen, int mode) {
  if (polygon.IsEmpty()) return;
  TModeScope scope(FPainter, mode);
  FPainter.setRenderHint(QPainter::Antialiasing, mode != kDrawModeXor);
  FPainter.setBrush(QBrush(ToQColor(fillColor), QtBrushStyle(brushStyle)));
  FPainter.setPen(border ? QtPen(trans, pen) : QPen(Qt::NoPen));
  FPainter.drawPath(RunPath(trans, polygon.Vertices(), true));
}

void TQtDrawDevice::DrawCross(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& center,
                              double size, int lineFactor, const TVDPen& pen, int mode) {
  TModeScope scope(FPainter, mode);
  QPen qpen = QtPen(trans, pen);
  // The line width comes from lineFactor in device pixels, at least 1, and replaces the pen's
  // world width, so the stroke looks the same at any zoom.
  qpen.setWidthF(std::max<double>(lineFactor, 1));
  FPainter.setPen(qpen);
  const QPointF c = ToDevice(trans, center);
  const double h = trans.WorldToDevice(std::fabs(size)) / 2;
  FPainter.drawLine(QPointF(c.x() - h, c.y() - h), QPointF(c.x() + h, c.y() + h));
  FPainter.drawLine(QPointF(c.x() - h, c.y() + h), QPointF(c.x() + h, c.y() - h));
}

void TQtDrawDevice::DrawCircle(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& center,
                               double radius, const TVDPen& pen, int mode) {
  TModeScope scope(FPainter, mode);
  FPainter.setRenderHint(QPainter::Antialiasing, mode != kDrawModeXor);
  FPainter.setBrush(Qt::NoBrush);
  FPainter.setPen(QtPen(trans, pen));
  const double r = trans.WorldToDevice(std::fabs(radius));
  FPainter.drawEllipse(ToDevice(trans, center), r, r);
}

void TQtDrawDevice::DrawPolyline(const geom::THVNCoordTrans& trans, const geom::THVNLines2d& run,
                                 const TVDPen& pen, int mode) {
  if (run.Count() == 0) return;
  TModeScope scope(FPainter, mode);
  FPainter.setRenderHint(QPainter::Antialiasing, mode != kDrawModeXor);
  FPainter.setBrush(Qt::NoBrush);
  QPen qpen = QtPen(trans, pen);
  // A run whose vertices all coincide with the first has no length, and a flat cap would draw
  // nothing for it. It is painted as a dot with a round cap instead.
  bool isPoint = true;
  for (const geom::THVNVertex2d& v : run.Vertices()) {
    if (!v.Pt.IsEqualTo(run.Vertices().front().Pt, 1e-9)) isPoint = false;
  }
  if (isPoint) {
    qpen.setCapStyle(Qt::RoundCap);
    FPainter.setPen(qpen);
    FPainter.drawPoint(ToDevice(trans, run.Vertices().front().Pt));
    return;
  }
  FPainter.setPen(qpen);
  FPainter.drawPath(RunPath(trans, run.Vertices(), false));
}

void TQtDrawDevice::DrawText(const geom::THVNCoordTrans& trans, const TVDTextSpec& text,
                             bool wrapped) {
  const double height = trans.WorldToDevice(std::fabs(text.Height == 0 ? 1 : text.Height));
  // Too small to read, or so large that no line of it fits any window.
  if (!(height >= 1) || height > 32767) return;
  QFont font(QString::fromStdString(text.FontName));
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(height))));
  font.setBold((text.FontStyle & 1) != 0);
  font.setItalic((text.FontStyle & 2) != 0);
  const QFontMetricsF metrics(font);
  QStringList lines = QString::fromStdString(text.Text).split(QStringLiteral("\r\n"));
  if (!wrapped) lines = QStringList{lines.join(QLatin1Char(' '))};
  const double lineHeight = height;
  const double n = lines.size();
  double width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  // The box in device units about the insertion point (device y runs down).
  double left = 0;
  // With a width of 40, left is 0 for text that starts at the point, -40 for text that ends there
  // and -20 for centred text.
  if (text.HorzAlignment == 1) left = -width;
  if (text.HorzAlignment == 2) left = -width / 2;
  double top = 0;  // below the point
  if (text.VertAlignment == 1) top = -lineHeight * n;
  if (text.VertAlignment == 2) top = -lineHeight / 2;
  FPainter.save();
  FPainter.setRenderHint(QPainter::Antialiasing, true);
  FPainter.setRenderHint(QPainter::TextAntialiasing, true);
  // Translating before rotating makes the insertion point the origin, so the box turns about that
  // point. Qt turns clockwise for positive degrees, hence the minus sign: an Angle of pi / 2
  // becomes -90 and the text reads upwards.
  FPainter.translate(ToDevice(trans, text.InsertPt));
  FPainter.rotate(-text.Angle * 180.0 / geom::kPi);
  if (!text.Transparent) {
    FPainter.fillRect(QRectF(left, top, width, lineHeight * n), ToQColor(text.BackColor));
  }
  FPainter.setFont(font);
  FPainter.setPen(ToQColor(text.Color));
  for (int i = 0; i < lines.size(); ++i) {
    const QRectF box(left, top + i * lineHeight, width, lineHeight);
    const Qt::Alignment horizontal = text.HorzAlignment == 1   ? Qt::AlignRight
                                     : text.HorzAlignment == 2 ? Qt::AlignHCenter
                                                               : Qt::AlignLeft;
    FPainter.drawText(box, horizontal | Qt::AlignVCenter, lines[i]);
  }
  FPainter.restore();
}

void InstallQtVectorTextMeasurer() {
  // The measurer handed out belongs to the static map, so the receiver must not delete it. Entries
  // are not removed, which keeps the pointers valid until the map is destroyed at program end.
  SetVectorTextMeasurerSource([](const base::TTextFont& font) -> base::ITextMeasurer* {
    static std::map<QString, std::unique_ptr<grids::TQtTextMeasurer>> measurers;
    QFont qfont(QString::fromStdString(font.Name));
    qfont.setPixelSize(std::max(1, font.Height));
    qfont.setBold((font.Style & base::kFsBold) != 0);
    qfont.setItalic((font.Style & base::kFsItalic) != 0);
    // The key is built from the font's attributes, so a repeated request for the same font finds
    // the measurer made the first time.
    std::unique_ptr<grids::TQtTextMeasurer>& measurer = measurers[qfont.key()];
    if (!measurer) measurer = std::make_unique<grids::TQtTextMeasurer>(qfont);
    return measurer.get();
  });
}

}  // namespace vde::gui
