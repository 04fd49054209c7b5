#pragma once

// The drawing device of vector drawings over a QPainter, and the text measurer that lays out
// text outlines with Qt's font metrics.

#include "polygon/draw_device.h"

class QPainter;
class QColor;

namespace vde::gui {

// Turns 0x00BBGGRR into a Qt colour.
QColor ToQColor(TVDColor color);

class TQtDrawDevice : public IVectorDrawDevice {
 public:
  explicit TQtDrawDevice(QPainter& painter) : FPainter(painter) {}

  void FillRect(const geom::THVNCoordTrans& trans, const geom::THVNBox2d& box,
                TVDColor color) override;
  void FillCircle(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& center,
                  double radius, TVDColor fillColor, std::uint8_t brushStyle, int border,
                  const TVDPen& pen, int mode) override;
  void FillPolygon(const geom::THVNCoordTrans& trans, const geom::THVNPolygon2d& polygon,
                   TVDColor fillColor, std::uint8_t brushStyle, int border, const TVDPen& pen,
                   int mode) override;
  void DrawCross(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& center, double size,
                 int lineFactor, const TVDPen& pen, int mode) override;
  void DrawCircle(const geom::THVNCoordTrans& trans, const geom::THVNVector2d& center,
                  double radius, const TVDPen& pen, int mode) override;
  void DrawPolyline(const geom::THVNCoordTrans& trans, const geom::THVNLines2d& run,
                    const TVDPen& pen, int mode) override;
  void DrawText(const geom::THVNCoordTrans& trans, const TVDTextSpec& text, bool wrapped) override;

 private:
  QPainter& FPainter;
};

// Text outlines measure with Qt's metrics of the text's font from now on.
void InstallQtVectorTextMeasurer();

}  // namespace vde::gui
