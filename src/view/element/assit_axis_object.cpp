// The auxiliary axis's scene object and the container that draws the window overlay of all
// auxiliary axes of a view.

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/str_utils.h"
#include "geom/intersect.h"
#include "geom/plane_common.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/elements/assit_axis.h"
#include "view/element/axis_grid_objects.h"
#include "view/gl/gl_draw_func_lib.h"
#include "view/gl/shx_font_engine.h"

namespace view {

using geom::THVNVector2d;
using gl::TGLCap;

namespace {

// Model lengths: dimensions stand 1000 beyond the axis ends, which is also the radius of the angle
// arcs, arc texts lie 300 outside their arc, and ticks reach 300 to each side.
constexpr double kAuxOffset = 1000;
constexpr double kAuxTextOffset = 300;
constexpr double kAuxTickHalf = 300;
constexpr std::int32_t kAuxAxisType = 75;
constexpr std::int32_t kAuxSingleAxisType = 250;

// A unit direction; (0, -1) for a zero one.
THVNVector2d AuxUnitOr(const THVNVector2d& d) {
  return d.IsZeroLength() ? THVNVector2d{0, -1} : d.Normal();
}

std::string AuxDegrees(double radians) {
  return base::FormatFloat("0.####", radians * 180 / std::numbers::pi) + "°";
}

// Two points and a radius allow a short and a long clockwise arc; major takes the long one, for
// angles above 180 degrees.
std::unique_ptr<geom::THVNArc2d> AuxArc(const THVNVector2d& from, const THVNVector2d& to,
                                        double radius, bool major) {
  return std::make_unique<geom::THVNArc2d>(
      from, radius, major ? geom::THVNArcType::CWMajor : geom::THVNArcType::CW, to);
}

}  // namespace

TMXTGLSAssitAxis::TMXTGLSAssitAxis() = default;
TMXTGLSAssitAxis::~TMXTGLSAssitAxis() = default;

mxt::TMXTElementDrawObj* TMXTGLSAssitAxis::PartitionEDO() const {
  return FElement;
}

void TMXTGLSAssitAxis::AssignAxis(mxt::TMXTAssitAxisEDO* element) {
  FElement = element;
  // The curve and dimensions of the former element must not outlive it; BuildList makes both anew.
  FAxisCurve.reset();
  UpdateColor();
  FDrawInfos.clear();
  if (FService) ComputeExtent();
}

void TMXTGLSAssitAxis::SetScene(scene::IMXTEdoEditorService* service) {
  if (service == FService) return;
  FService = service;
  if (FService) ComputeExtent();
}

void TMXTGLSAssitAxis::SetSelected(bool value) {
  if (value == FSelected) return;
  FSelected = value;
  UpdateColor();
}

void TMXTGLSAssitAxis::StructureChanged() {
  // The extent is renewed before the base class is told of the change, so that the old box is gone
  // by then.
  ComputeExtent();
  TMXTAxisSceneObjectBase::StructureChanged();
}

// A new element's colour wins over the selection colour, and that over the element's own style.
// The closing StructureChanged also renews the extent.
void TMXTGLSAssitAxis::UpdateColor() {
  if (FElement && FElement->IsNewEDO())
    FColor = kAxisNewColor;
  else if (FSelected)
    FColor = kAxisSelectedColor;
  else
    FColor = AxisDrawing::StyleColor(FElement, kAssitAxisDefaultColor);
  StructureChanged();
}

// Makes the box from a band around the visible curve, lengthened at the labelled ends (1 start, 2
// end, 3 both). Without an element, a curve or a non-empty band the former box stays.
void TMXTGLSAssitAxis::ComputeExtent() {
  if (!FElement) return;
  auto curve = FElement->GetVisibleCurve();
  if (!curve) return;
  const int code = FElement->GetDimSides();
  int w = 0, h = 0;
  if (FService) {
    Viewport(w, h);
    // With a curve and leader of 7840 together and a view of 1000 x 800, e is 7840 * 16 / 784 =
    // 160.
    const double e = AxisDrawing::PixelScale(curve->Length() + FElement->GetDisplayLength(), w, h);
    if (code == 1 || code == 3) curve->ExtendBack(e);
    if (code == 2 || code == 3) curve->ExtendForward(e);
  }
  // Without a service w and h are still 0 here, and the band is then 2 wide.
  const double width = AxisDrawing::AuxBandWidth(code, !FElement->GetAxisName().empty(), w, h);
  const geom::THVNBox2d box =
      geom::THVNPolygon2d::BandPolygon(*curve, width, width / 2, false).Box();
  if (box.IsEmpty()) return;
  const double z = FElement->GetCachedElevation();
  FExtentLow = {box.X1, box.Y1, z};
  FExtentHigh = {box.X2, box.Y2, z + 1};
}

scene::TAABB TMXTGLSAssitAxis::LocalCullBox() const {
  return {{FExtentLow[0], FExtentLow[1], FExtentLow[2]},
          {FExtentHigh[0], FExtentHigh[1], FExtentHigh[2]}};
}

// Takes the curve over and works out where its text goes; an empty text is skipped later by
// DrawTexts.
void TMXTGLSAssitAxis::Add(std::unique_ptr<geom::THVNCustomLine2d> curve, std::string text) {
  TAssitAxisDrawDynInfo info;
  info.Text = std::move(text);
  if (const auto* arc = dynamic_cast<const geom::THVNArc2d*>(curve.get())) {
    // Beyond the arc's middle, away from its centre.
    const THVNVector2d m = arc->MiddlePt();
    // With the centre at (0, 0) and the middle at (0, 1000) the text goes to (0, 1300).
    info.TextPosition = m + (m - arc->CenterPt()).Normal() * kAuxTextOffset;
    info.TextAngle = 0;
  } else {
    // Read from left to right.
    double a = curve->Angle();
    // A line pointing left, such as one at 180 degrees, is turned round to 0 so its text is not
    // upside down. Both ranges are tested, so the angle may come as -180 too. Exactly 90 degrees
    // stays.
    if ((a > std::numbers::pi / 2 && a < 3 * std::numbers::pi / 2) ||
        (a > -3 * std::numbers::pi / 2 && a < -std::numbers::pi / 2))
      curve->Reverse();
    info.TextPosition = curve->MiddlePt();
    info.TextAngle = curve->Angle();
  }
  info.Curve = std::move(curve);
  FDrawInfos.push_back(std::move(info));
}

// Adds one dimension line for each labelled end, from the axis to its reference; code 0 adds none.
void TMXTGLSAssitAxis::AddParallelDimension(const geom::THVNCustomLine2d& axis,
                                            const geom::THVNCustomLine2d& reference, int code) {
  for (bool atStart : {true, false}) {
    if (atStart ? !(code == 1 || code == 3) : !(code == 2 || code == 3)) continue;
    // The start direction points into the axis, so it is reversed: d leads outwards at both ends.
    const THVNVector2d d =
        AuxUnitOr(atStart ? axis.StartDirection().InverseXY() : axis.EndDirection());
    const THVNVector2d from = (atStart ? axis.StartPt() : axis.EndPt()) + d * kAuxOffset;
    THVNVector2d to;
    if (axis.IsArc()) {
      // An arc pairs its ends with the ends of the reference, moved by the same d, instead of
      // dropping a perpendicular.
      to = (atStart ? reference.StartPt() : reference.EndPt()) + d * kAuxOffset;
    } else {
      // The foot of the perpendicular on the reference line.
      to = geom::THVNPositionFunc2d::ClosestPointTo(from, reference, true);
    }
    auto line = std::make_unique<geom::THVNLine2d>(from, to);
    // The length has to be read before Add takes the line; 3600.4 is shown as 3600.
    const double length = line->Length();
    Add(std::move(line), base::FloatToStr(std::round(length)));
  }
}

void TMXTGLSAssitAxis::AddPointAngleDimension(const geom::THVNCustomLine2d& axis,
                                              const THVNVector2d& p, double angleDegrees) {
  const double angle = angleDegrees * std::numbers::pi / 180;
  THVNVector2d u = axis.StartDirection();
  auto norm = [](double a) {
    a = std::fmod(a, 2 * std::numbers::pi);
    return a < 0 ? a + 2 * std::numbers::pi : a;
  };
  // An axis that bends has two directions; the one that fits the stored angle is used. Both angles
  // are brought into 0 to 360 degrees first, so -90 and 270 count as equal.
  if (std::abs(norm(u.Angle()) - norm(angle)) > 1e-6) u = axis.EndDirection();
  u = AuxUnitOr(u);
  // The arc runs clockwise around p from the axis's direction to the positive x direction. An axis
  // at 90 degrees gives a quarter circle, and the text is the measured sweep, not angleDegrees.
  auto arc = AuxArc(p + u * kAuxOffset, p + THVNVector2d{kAuxOffset, 0}, kAuxOffset,
                    angle > std::numbers::pi);
  const double sweep = arc->SweepAngle();
  Add(std::move(arc), AuxDegrees(sweep));
  // The zero line of the angle carries no text. With a single reference it makes the list two
  // long, which tells DrawDimensions to draw it.
  Add(std::make_unique<geom::THVNLine2d>(p, p + THVNVector2d{kAuxOffset, 0}), {});
}

void TMXTGLSAssitAxis::AddAxisAngleDimension(const geom::THVNCustomLine2d& axis,
                                             const geom::THVNCustomLine2d& reference,
                                             const THVNVector2d& p, double angleDegrees) {
  // The arc is centred at p unless the axis meets a straight reference in exactly one point.
  THVNVector2d c = p, p1, p2;
  bool crossing = false;
  if (!reference.IsArc() &&
      geom::THVNIntersectFunc2d::Intersect(axis, reference, geom::kTolerance, p1, p2) ==
          geom::TIntersectResult::OnePoint) {
    c = p1;
    crossing = true;
  }
  const THVNVector2d u = AuxUnitOr(axis.EndDirection());
  const THVNVector2d w = AuxUnitOr(reference.EndDirection());
  THVNVector2d from = c + u * kAuxOffset, to = c + w * kAuxOffset;
  const THVNVector2d referenceSide = to;
  // The arc is drawn clockwise, so for a negative angle such as -30 its ends are exchanged.
  // Otherwise the short clockwise arc through the same two points would have its centre on the far
  // side of the chord and not at c.
  if (angleDegrees > -180 && angleDegrees < 0) std::swap(from, to);
  auto arc = AuxArc(from, to, kAuxOffset, angleDegrees > 180);
  const double sweep = arc->SweepAngle();
  Add(std::move(arc), AuxDegrees(sweep));
  // No crossing means c is still p, so this helper line runs from p along the reference to 1000 +
  // 500 = 1500 and reaches past the arc.
  if (!crossing)
    Add(std::make_unique<geom::THVNLine2d>(p, referenceSide + w * (kAuxOffset / 2)), {});
}

void TMXTGLSAssitAxis::AddRotationDimension(const geom::THVNCustomLine2d& axis,
                                            const geom::THVNCustomLine2d& reference, double radius,
                                            double angleDegrees, int code) {
  THVNVector2d a, b;
  bool any = false;
  if (code == 1 || code == 3) {
    a = axis.StartPt() + AuxUnitOr(axis.StartDirection()) * kAuxOffset;
    b = reference.StartPt() + AuxUnitOr(reference.StartDirection()) * kAuxOffset;
    any = true;
  }
  // With code 3 this overwrites the start's points, so a single arc is added, at the end side.
  if (code == 2 || code == 3) {
    a = axis.EndPt() + AuxUnitOr(axis.EndDirection()) * kAuxOffset;
    b = reference.EndPt() + AuxUnitOr(reference.EndDirection()) * kAuxOffset;
    any = true;
  }
  if (!any) return;
  const double angle = angleDegrees * std::numbers::pi / 180;
  auto arc = AuxArc(a, b, radius + kAuxOffset, angle > std::numbers::pi);
  const double between = arc->StartDirection().AngleBetween(arc->EndDirection());
  Add(std::move(arc), AuxDegrees(std::numbers::pi - between));
}

// Fills FDrawInfos from the references by axis kind. It works on FAxisCurve, so BuildList must set
// that first; with none the list stays empty.
void TMXTGLSAssitAxis::BuildDimensions() {
  FDrawInfos.clear();
  if (!FElement) return;
  const geom::THVNCustomLine2d* axis = FAxisCurve.get();
  if (!axis) return;
  const auto& references = FElement->GetReferences();
  const int own = FElement->GetDimSides();
  switch (FElement->GetAxisKind()) {
    case 1:
      // Backwards, because RemoveReference below shortens the list: taking out entry 2 leaves 1
      // and 0 where they were.
      for (int i = static_cast<int>(references.size()) - 1; i >= 0; --i) {
        const mxt::TMXTAuxAxisReference& reference = *references[i];
        if (!reference.Valid) continue;
        // A reference whose element is gone is dropped from the parsed list only: the
        // stored definition stays, so nothing is written to the model.
        mxt::TMXTElementDrawObj* source = FElement->LiveSource(reference);
        const std::int32_t type = source ? source->GetElementTypeID() : 0;
        if (!source || (type != kAuxAxisType && type != kAuxSingleAxisType) || !reference.Curve) {
          FElement->RemoveReference(i);
          continue;
        }
        // A DispPos of 0 means no choice of its own; the element's sides apply.
        AddParallelDimension(*axis, *reference.Curve, reference.DispPos ? reference.DispPos : own);
      }
      break;
    case 2:
      for (const auto& reference : references)
        if (reference->Valid) AddPointAngleDimension(*axis, reference->Point, reference->Value);
      break;
    case 3:
      for (const auto& reference : references)
        if (reference->Valid && reference->Curve)
          AddAxisAngleDimension(*axis, *reference->Curve, reference->Point, reference->Value);
      break;
    case 4:
      for (const auto& reference : references)
        if (reference->Valid && reference->Curve)
          AddRotationDimension(*axis, *reference->Curve, reference->Radius, reference->Value,
                               reference->DispPos ? reference->DispPos : own);
      break;
    default:
      break;
  }
}

void TMXTGLSAssitAxis::DrawDimensions(gl::TGLCanvas& canvas, double z) {
  if (FDrawInfos.empty()) return;
  auto ticks = [&](const geom::THVNCustomLine2d& curve) {
    AxisDrawing::DrawTick(canvas, curve.StartPt(), curve.StartDirection(), kAuxTickHalf, z);
    AxisDrawing::DrawTick(canvas, curve.EndPt(), curve.EndDirection(), kAuxTickHalf, z);
  };
  // Kind 1 may hold many dimensions, each with ticks. The other kinds draw their first curve with
  // ticks and a second one only when there are exactly two, as a plain line.
  if (FElement->GetAxisKind() == 1) {
    for (const auto& info : FDrawInfos) {
      AxisDrawing::DrawCurve(canvas, *info.Curve, z);
      ticks(*info.Curve);
    }
    return;
  }
  AxisDrawing::DrawCurve(canvas, *FDrawInfos[0].Curve, z);
  if (FDrawInfos.size() == 2) AxisDrawing::DrawCurve(canvas, *FDrawInfos[1].Curve, z);
  ticks(*FDrawInfos[0].Curve);
}

void TMXTGLSAssitAxis::BuildList(scene::TGLRenderContext& ctx) {
  if (!FElement) return;
  gl::TGLCanvas& c = *ctx.Canvas;
  ComputeExtent();
  FAxisCurve = FElement->GetVisibleCurve();
  BuildDimensions();
  if (!FAxisCurve) return;
  const double z = FElement->GetCachedElevation();
  c.Color(0, 0.5, 0, 1);
  const int code = FElement->GetDimSides();
  // The leaders lead to the names, so an unnamed axis gets none.
  if (!FElement->GetAxisName().empty()) {
    const double l = FElement->GetDisplayLength();
    if (code == 1 || code == 3)
      AxisDrawing::DrawLeader(c, FAxisCurve->StartPt(),
                              AuxUnitOr(FAxisCurve->StartDirection().InverseXY()), l, z);
    if (code == 2 || code == 3)
      AxisDrawing::DrawLeader(c, FAxisCurve->EndPt(), AuxUnitOr(FAxisCurve->EndDirection()), l, z);
  }
  DrawDimensions(c, z);
  gl::SetWindowsColor(c, FColor, 1);
  // When the axis is divided into segments, those are drawn in place of the whole curve.
  const int pieces = FElement->GetSegmentCount();
  if (pieces > 0) {
    for (int i = 0; i < pieces; ++i)
      if (auto piece = FElement->GetModelSegment(i)) AxisDrawing::DrawCurve(c, *piece, z);
  } else {
    AxisDrawing::DrawCurve(c, *FAxisCurve, z);
  }
}

void TMXTGLSAssitAxis::DrawTexts(scene::TGLRenderContext& ctx) {
  // Emptied before any return, so that DrawLabelCircles cannot draw circles of a former frame.
  FLabels = {};
  if (!FElement || !FService || AxisDrawing::TextsOff(ctx)) return;
  gl::TGLCanvas& c = *ctx.Canvas;
  auto& engine = gl::SHXFontEngine::Instance();
  const int w = ctx.ViewportWidth, h = ctx.ViewportHeight;
  const double z = FElement->GetCachedElevation();
  for (const auto& info : FDrawInfos) {
    if (info.Text.empty()) continue;
    const auto s = FService->WorldToScreen({info.TextPosition.X, info.TextPosition.Y, z});
    c.PushMatrix();
    // Window y counts down and the drawing's y counts up: with h = 800, s[1] = 100 becomes 700.
    engine.DrawText(c, info.Text, kAxisTextSize, true, s[0], h - s[1], info.TextAngle);
    c.PopMatrix();
  }
  const int code = FElement->GetDimSides();
  const std::string name = FElement->GetAxisName();
  auto curve = FElement->GetVisibleCurve();
  if (code == 0 || name.empty() || !curve) return;
  for (bool atStart : {true, false}) {
    if (atStart ? !(code == 1 || code == 3) : !(code == 2 || code == 3)) continue;
    TAxisLabelRequest request;
    request.End = atStart ? curve->StartPt() : curve->EndPt();
    request.Direction =
        AuxUnitOr(atStart ? curve->StartDirection().InverseXY() : curve->EndDirection());
    request.LeaderLength = FElement->GetDisplayLength();
    request.Elevation = z;
    request.CurveBox = curve->Box();
    request.Arc = curve.get();
    request.AtStart = atStart;
    const TAxisScreenPoint place = AxisDrawing::PlaceLabel(*FService, w, h, request);
    if (!place.Placed()) continue;
    c.PushMatrix();
    engine.DrawText(c, name, kAxisTextSize, true, place.X, h - place.Y, 0);
    c.PopMatrix();
    // Slot 0 is the start, 1 the end; DrawLabelCircles reads them in the container's next pass.
    FLabels[atStart ? 0 : 1] = place;
  }
}

void TMXTGLSAssitAxis::DrawLabelCircles(scene::TGLRenderContext& ctx) {
  for (const TAxisScreenPoint& place : FLabels)
    if (place.Placed())
      gl::GLDrawFuncLib::DrawCircle(*ctx.Canvas, place.X, ctx.ViewportHeight - place.Y,
                                    kAxisLabelRadius);
}

// ---- container ----

void TMXTGLSAssitAxises::DoRender(scene::TGLRenderContext& ctx, bool renderSelf,
                                  bool renderChildren) {
  gl::TGLCanvas& c = *ctx.Canvas;
  c.PushMatrix();
  // PopAttrib undoes the changes to line width, lighting and depth test made below.
  c.PushAttrib(gl::GLAttrib::kEnable | gl::GLAttrib::kCurrent | gl::GLAttrib::kLine);
  c.LineWidth(1);
  c.Disable(TGLCap::Lighting);
  if (AxisDrawing::DepthTestOff(ctx)) c.Disable(TGLCap::DepthTest);
  // The axes draw themselves first: DrawTexts needs the dimensions that BuildList leaves behind.
  TMXTDummyCube::DoRender(ctx, renderSelf, renderChildren);
  if (!ctx.Picking && renderChildren && Count() > 0) {
    std::vector<TMXTGLSAssitAxis*> shown;
    for (int i = 0; i < Count(); ++i)
      if (auto* axis = dynamic_cast<TMXTGLSAssitAxis*>(Child(i)); axis && axis->GetVisible())
        shown.push_back(axis);
    gl::TGLOrth2DDrawGRD::BeginOrtho2D(c, ctx.ViewportWidth, ctx.ViewportHeight);
    c.Enable(TGLCap::Texture2D);
    const auto& color = gl::SHXFontEngine::Instance().DefaultTextColor;
    c.Color(color[0], color[1], color[2], color[3]);
    // All texts are drawn with the texture on, then all circles with it off, so the state changes
    // once and not for each axis.
    for (TMXTGLSAssitAxis* axis : shown) axis->DrawTexts(ctx);
    c.Disable(TGLCap::Texture2D);
    c.Color(0, 0.5, 0, 1);
    for (TMXTGLSAssitAxis* axis : shown) axis->DrawLabelCircles(ctx);
    gl::TGLOrth2DDrawGRD::EndOrtho2D(c);
  }
  c.PopAttrib();
  c.PopMatrix();
}

}  // namespace view
