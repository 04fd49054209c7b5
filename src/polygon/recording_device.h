/*
 * Turns each drawing call into one TVDRecord appended to a list, so the list holds the calls in
 * painting order. The overrides ignore the transform, so coordinates and sizes stay as the caller
 * passed them and are not converted to device points. A reader walks the list, looks at the kind
 * of each record first and then at the fields that kind fills.
 */
#pragma once

// A drawing device that keeps every call instead of drawing: what a drawing paints can be
// checked without a window.

#include <string>
#include <vector>

#include "polygon/draw_device.h"

namespace vde {

// One flat struct serves all the kinds, so a field outside the current kind still reads as its
// default: a FillRect record has Size 0, which says nothing about what was drawn.
struct TVDRecord {
  enum class EKind { FillRect, FillCircle, FillPolygon, Cross, Circle, Polyline, Text };
  EKind Kind = EKind::FillRect;
  geom::THVNBox2d Box;          // FillRect
  geom::THVNVector2d Center;    // FillCircle, Cross, Circle
  double Size = 0;              // radius (circles) or size (cross)
  int LineFactor = 0;           // Cross
  TVDColor FillColor = 0;       // FillRect, FillCircle, FillPolygon
  std::uint8_t BrushStyle = 0;  // FillCircle, FillPolygon
  int Border = 0;               // FillCircle, FillPolygon
  // Pen and Mode are filled for every kind except FillRect and Text, whose calls carry neither.
  TVDPen Pen;
  int Mode = 0;
  geom::THVNPolygon2d Polygon;  // FillPolygon
  geom::THVNLines2d Run;        // Polyline
  TVDTextSpec Text;             // Text
  bool Wrapped = false;         // Text
};

class TRecordingDrawDevice : public IVectorDrawDevice {
 public:
  // Like the other overrides, starts from a fresh record, so no field carries over from the call
  // before.
  void FillRect(const geom::THVNCoordTrans&, const geom::THVNBox2d& box, TVDColor color) override {
    TVDRecord r;
    r.Kind = TVDRecord::EKind::FillRect;
    r.Box = box;
    r.FillColor = color;
    Records.push_back(std::move(r));
  }
  void FillCircle(const geom::THVNCoordTrans&, const geom::THVNVector2d& center, double radius,
                  TVDColor fillColor, std::uint8_t brushStyle, int border, const TVDPen& pen,
                  int mode) override {
    TVDRecord r;
    r.Kind = TVDRecord::EKind::FillCircle;
    r.Center = center;
    r.Size = radius;
    r.FillColor = fillColor;
    r.BrushStyle = brushStyle;
    r.Border = border;
    r.Pen = pen;
    r.Mode = mode;
    Records.push_back(std::move(r));
  }
  void FillPolygon(const geom::THVNCoordTrans&, const geom::THVNPolygon2d& polygon,
                   TVDColor fillColor, std::uint8_t brushStyle, int border, const TVDPen& pen,
                   int mode) override {
    TVDRecord r;
    r.Kind = TVDRecord::EKind::FillPolygon;
    r.Polygon = polygon;
    r.FillColor = fillColor;
    r.BrushStyle = brushStyle;
    r.Border = border;
    r.Pen = pen;
    r.Mode = mode;
    Records.push_back(std::move(r));
  }
  void DrawCross(const geom::THVNCoordTrans&, const geom::THVNVector2d& center, double size,
                 int lineFactor, const TVDPen& pen, int mode) override {
    TVDRecord r;
    r.Kind = TVDRecord::EKind::Cross;
    r.Center = center;
    // Size also holds the radius of the circle kinds: a 5 is a cross size here but a radius in a
    // Circle record, so check Kind before comparing.
    r.Size = size;
    r.LineFactor = lineFactor;
    r.Pen = pen;
    r.Mode = mode;
    Records.push_back(std::move(r));
  }
  void DrawCircle(const geom::THVNCoordTrans&, const geom::THVNVector2d& center, double radius,
                  const TVDPen& pen, int mode) override {
    TVDRecord r;
    r.Kind = TVDRecord::EKind::Circle;
    r.Center = center;
    r.Size = radius;
    r.Pen = pen;
    r.Mode = mode;
    Records.push_back(std::move(r));
  }
  void DrawPolyline(const geom::THVNCoordTrans&, const geom::THVNLines2d& run, const TVDPen& pen,
                    int mode) override {
    TVDRecord r;
    r.Kind = TVDRecord::EKind::Polyline;
    r.Run = run;
    r.Pen = pen;
    r.Mode = mode;
    Records.push_back(std::move(r));
  }
  void DrawText(const geom::THVNCoordTrans&, const TVDTextSpec& text, bool wrapped) override {
    TVDRecord r;
    r.Kind = TVDRecord::EKind::Text;
    r.Text = text;
    r.Wrapped = wrapped;
    Records.push_back(std::move(r));
  }

  // Gains one entry per call and is not emptied by the class; to inspect a second paint alone,
  // clear it before that paint.
  std::vector<TVDRecord> Records;
};

}  // namespace vde
