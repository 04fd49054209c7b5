/*
 * Turns each line item into a flat list of primitives and uses that list to draw marked lines, to
 * compute the bounding box and to hit-test. BuildGeometry gets the segments through the virtual
 * SegmentCount and Segment and puts the end marks around them; DrawLines then finds the marks by
 * their position in the list. CalcBox stores the list's extent in FBox, which the hit tests read,
 * so the box must be refreshed after a geometry change; the setters do this through Changed(true).
 * Items whose two mark styles are zero are drawn straight from PlainRun.
 */
#include "polygon/vector_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/str_utils.h"
#include "geom/intersect.h"
#include "geom/position.h"
#include "polygon/vde_utils.h"

namespace vde {

using geom::THVNVector2d;
using geom::detail::TSeg;

namespace {

bool HasMark(std::uint8_t style, std::int16_t size) {
  // Sizes may be negative, because the tick, hook and bar use the sign to choose a side; only zero
  // means no mark. BuildGeometry and DrawLines both ask this function, so they agree on which
  // primitives are marks.
  return style >= kMarkArrow && style <= kMarkBar && size != 0;
}

TVDPrimitive SegPrimitive(const TSeg& seg) {
  TVDPrimitive primitive;
  primitive.Seg = seg;
  return primitive;
}

TVDPrimitive CirclePrimitive(const THVNVector2d& center, double radius) {
  TVDPrimitive primitive;
  primitive.IsCircle = true;
  primitive.Center = center;
  primitive.Radius = radius;
  return primitive;
}

bool IsStraight(const TSeg& seg) {
  // An arc with almost no radius counts as straight, so the arrow takes its direction from the
  // chord.
  return !seg.Arc || seg.R < 1e-7;
}

// The three edges of an arrow head with its tip at the start (atStart) or end of segment.
void BuildArrowHead(const TSeg& segment, bool atStart, std::int16_t startMarkSize,
                    std::int16_t lineWidth, std::int16_t endMarkSize,
                    std::vector<TVDPrimitive>& out) {
  const double L = std::abs(static_cast<int>(atStart ? startMarkSize : endMarkSize));
  // The head is L long and reaches h to each side of its axis. Size 30 with line width 6 gives h =
  // 10 + 6 = 16, so the base always stays wider than the line.
  double h = L / 3;
  if (lineWidth > 0) h += lineWidth;
  const THVNVector2d p = atStart ? segment.A : segment.B;
  // d points from the tip back into the line, which is why the straight case adds half a turn at
  // the end.
  double d;
  if (IsStraight(segment)) {
    d = (segment.B - segment.A).Angle();
    if (!atStart) d += geom::kPi;
  } else {
    // On an arc the head is aimed at the point L along the curve from the tip, so it follows the
    // bend better than the tangent would.
    const THVNVector2d q = segment.PointAtLength(atStart ? L : segment.Length() - L);
    d = (q - p).Angle();
  }
  // A base corner lies L along d and h to the side. For L = 30 and h = 10 that is a distance of
  // about 31.6 at 18.4 degrees from the axis.
  const double reach = std::sqrt(L * L + h * h);
  const double theta = std::atan2(h, L);
  const THVNVector2d left = p + THVNVector2d(std::cos(d + theta), std::sin(d + theta)) * reach;
  const THVNVector2d right = p + THVNVector2d(std::cos(d - theta), std::sin(d - theta)) * reach;
  // The edges run from the tip to left, to right and back. TrianglePolygon reads only their start
  // points and depends on this order.
  out.push_back(SegPrimitive(TSeg::Line(p, left)));
  out.push_back(SegPrimitive(TSeg::Line(left, right)));
  out.push_back(SegPrimitive(TSeg::Line(right, p)));
}

// The unit direction of the segment at its start or end, and the side direction n.
void MarkFrame(const TSeg& segment, bool atStart, THVNVector2d& t, THVNVector2d& n) {
  t = atStart ? segment.StartTangent() : segment.EndTangent();
  // The flag differs between the ends, so marks of equal size at the two ends of a straight line
  // fall on opposite sides.
  n = atStart ? t.RotateHalfPi(false) : t.RotateHalfPi(true);
}

TSeg BuildTickMark(const TSeg& segment, bool atStart, double s) {
  THVNVector2d t, n;
  MarkFrame(segment, atStart, t, n);
  const THVNVector2d p = atStart ? segment.A : segment.B;
  // The tick is centred on the end point and slants 45 degrees to the line; the sign of s picks
  // the slant. Size 10 reaches 5 units each way.
  const THVNVector2d u = t.Rotate(s > 0 ? -geom::kPi / 4 : geom::kPi / 4);
  return TSeg::Line(p + u * (s / 2), p - u * (s / 2));
}

// The half circle from P and the stroke from its far end.
void BuildHookMark(const TSeg& segment, bool atStart, double s, TSeg& halfCircle, TSeg& stroke) {
  THVNVector2d t, n;
  MarkFrame(segment, atStart, t, n);
  const THVNVector2d p = atStart ? segment.A : segment.B;
  // The size is the diameter, laid sideways from the end point: s = 10 gives a radius of 5 and a
  // stroke 5 long.
  const THVNVector2d a = p + n * s;
  geom::THVNArcType kind;
  // A negative s moves the far end to the other side, so the turning sense flips with it;
  // otherwise the half circle would bulge the opposite way along the line.
  if (atStart) {
    kind = s >= 0 ? geom::THVNArcType::CCW : geom::THVNArcType::CW;
  } else {
    kind = s >= 0 ? geom::THVNArcType::CW : geom::THVNArcType::CCW;
  }
  halfCircle = TSeg::ArcOf(p, a, std::abs(s) / 2, kind);
  stroke = TSeg::Line(a, a - t * (std::abs(s) / 2));
}

TSeg BuildBarMark(const TSeg& segment, bool atStart, double s) {
  THVNVector2d t, n;
  MarkFrame(segment, atStart, t, n);
  const THVNVector2d p = atStart ? segment.A : segment.B;
  // Unlike the tick, the bar starts at the end point and extends to one side only, chosen by the
  // sign of s.
  return TSeg::Line(p, p + n * s);
}

// DrawLines counts on how many primitives are added here: three for an arrow, two for a hook and
// one for a circle, tick or bar. An unknown style adds nothing.
void AddMark(const TSeg& segment, bool atStart, std::uint8_t style, std::int16_t size,
             std::int16_t startMarkSize, std::int16_t endMarkSize, std::int16_t lineWidth,
             std::vector<TVDPrimitive>& out) {
  const double s = size;
  const THVNVector2d p = atStart ? segment.A : segment.B;
  switch (style) {
    case kMarkArrow:
      BuildArrowHead(segment, atStart, startMarkSize, lineWidth, endMarkSize, out);
      break;
    case kMarkCircle:
      // The division is done on integers, so sizes 4 and 5 both give radius 2.
      out.push_back(CirclePrimitive(p, std::abs(static_cast<int>(size)) / 2));
      break;
    case kMarkTick:
      out.push_back(SegPrimitive(BuildTickMark(segment, atStart, s)));
      break;
    case kMarkHook: {
      TSeg halfCircle, stroke;
      BuildHookMark(segment, atStart, s, halfCircle, stroke);
      if (atStart) {
        // Reversed, so that the run ends at P.
        out.push_back(SegPrimitive(stroke.Reversed()));
        out.push_back(SegPrimitive(halfCircle.Reversed()));
      } else {
        // At the end the half circle comes first because it starts at P, where the last segment
        // stops.
        out.push_back(SegPrimitive(halfCircle));
        out.push_back(SegPrimitive(stroke));
      }
      break;
    }
    case kMarkBar: {
      const TSeg bar = BuildBarMark(segment, atStart, s);
      // As with the hook, a bar at the start must lead into P so that it joins the line in one
      // unbroken run.
      out.push_back(SegPrimitive(atStart ? bar.Reversed() : bar));
      break;
    }
    default:
      break;
  }
}

// Expects the three edges from BuildArrowHead at first, so first + 2 must be a valid index.
geom::THVNPolygon2d TrianglePolygon(const std::vector<TVDPrimitive>& primitives, int first) {
  geom::THVNPolygon2d triangle;
  for (int i = first; i < first + 3; ++i) triangle.AddLinePoint(primitives[i].Seg.A);
  return triangle;
}

// The run of primitives first to last, each adding its start (an arc as an arc vertex) and
// the last also its end.
geom::THVNLines2d BuildMarkPath(const std::vector<TVDPrimitive>& primitives, int first, int last) {
  // Since only start points are taken, each primitive must begin where the one before it ends, or
  // the shape would change. The range must not contain circles, because only Seg is read.
  geom::THVNLines2d run;
  for (int i = first; i <= last; ++i) {
    const TSeg& seg = primitives[i].Seg;
    if (seg.Arc) {
      run.AddArcPoint(seg.A, seg.Kind(), seg.R);
    } else {
      run.AddLinePoint(seg.A);
    }
    if (i == last) run.AddLinePoint(seg.B);
  }
  return run;
}

// The band of a segment with the given width, centred on it.
geom::THVNPolygon2d ThickOutline(const TSeg& seg, double width) {
  // A segment of nearly zero length has no direction to build a band on, so it becomes its box
  // grown by half the width. A band with fewer than three vertices ends in the same fallback.
  if (seg.Length() > geom::kTolerance) {
    std::unique_ptr<geom::THVNCustomLine2d> curve = geom::MakeCurve(seg);
    geom::THVNPolygon2d band = geom::THVNPolygon2d::BandPolygon(*curve, width, width / 2);
    if (band.Count() >= 3) return band;
  }
  return geom::THVNPolygon2d::FromBox(seg.Box().Offset(width / 2));
}

// P on the band of half width half about a segment (square ends).
bool OnBand(const TSeg& seg, const THVNVector2d& p, double half) {
  const double length = seg.Length();
  // Without a length there is no direction either, so the test becomes a disc around the point.
  if (length <= geom::kTolerance) return p.DistanceTo(seg.A) <= half;
  // Points before the start or past the end are rejected by their position along the segment,
  // which makes the ends square. The half width counts only for the distance from the segment.
  const double at = seg.LengthAt(p);
  if (at < -geom::kTolerance || at > length + geom::kTolerance) return false;
  return seg.Distance(p, true) <= half;
}

}  // namespace

// ---- Line base ----

void TVectorLineBase::Init(TVectorDrawing* drawing, std::int32_t id, TVDColor color,
                           std::int16_t lineWidth, std::uint8_t lineStyle,
                           std::int16_t startMarkSize, std::int16_t endMarkSize,
                           std::uint8_t startMarkStyle, std::uint8_t endMarkStyle) {
  TVectorDrawingItem::Init(drawing, id, color);
  // These fields are set without the setters, so nothing here recomputes the box for them. The
  // constructors call CalcBox themselves once the end points are in place.
  FLineWidth = lineWidth;
  FLineStyle = lineStyle;
  FStartMarkSize = startMarkSize;
  FEndMarkSize = endMarkSize;
  FStartMarkStyle = startMarkStyle;
  FEndMarkStyle = endMarkStyle;
}

// Builds a new list on each call. Two segments with an arrow at the start and a hook at the end
// give 3 + 2 + 2 = 7 primitives. Without segments there are no marks either, since a mark is
// placed on the first or last segment.
std::vector<TVDPrimitive> TVectorLineBase::BuildGeometry() const {
  std::vector<TVDPrimitive> primitives;
  const int count = SegmentCount();
  if (count <= 0) return primitives;
  if (HasMark(FStartMarkStyle, FStartMarkSize)) {
    AddMark(FirstSegment(), true, FStartMarkStyle, FStartMarkSize, FStartMarkSize, FEndMarkSize,
            FLineWidth, primitives);
  }
  for (int i = 0; i < count; ++i) primitives.push_back(SegPrimitive(Segment(i)));
  if (HasMark(FEndMarkStyle, FEndMarkSize)) {
    AddMark(LastSegment(), false, FEndMarkStyle, FEndMarkSize, FStartMarkSize, FEndMarkSize,
            FLineWidth, primitives);
  }
  return primitives;
}

// Draws arrows, circles and ticks on their own and moves first and last past them. Hooks and bars
// stay inside that range and are drawn in one polyline with the segments. The trimming changes a
// local list, so the box and the hit tests still use the full segments.
void TVectorLineBase::DrawLines(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans, int mode,
                                std::uint8_t penStyle, TVDColor colour) const {
  std::vector<TVDPrimitive> primitives = BuildGeometry();
  if (primitives.empty()) return;
  const TVDPen pen{double(FLineWidth), penStyle, colour};
  const TVDPen fillPen{0, kPenSolid, colour};
  int first = 0;
  int last = static_cast<int>(primitives.size()) - 1;
  if (HasMark(FStartMarkStyle, FStartMarkSize)) {
    if (FStartMarkStyle == kMarkArrow) {
      dc.FillPolygon(trans, TrianglePolygon(primitives, 0), colour, kBrushSolid, 0, fillPen, mode);
      // The first segment follows the three arrow edges, hence index 3. It loses two thirds of the
      // arrow size so that a wide line does not show beside the tip: with size 30 it starts 20
      // units in, covered by the head.
      primitives[3].Seg =
          TrimLineEnds(primitives[3].Seg, 2.0 * std::abs(static_cast<int>(FStartMarkSize)) / 3, 0);
      first = 3;
    } else if (FStartMarkStyle == kMarkCircle) {
      dc.FillCircle(trans, primitives[0].Center, primitives[0].Radius, colour, kBrushSolid, 0,
                    fillPen, mode);
      first = 1;
    } else if (FStartMarkStyle == kMarkTick) {
      // A tick crosses the end point instead of meeting it, so it cannot be part of the continuous
      // run.
      dc.DrawPolyline(trans, BuildMarkPath(primitives, 0, 0), pen, mode);
      first = 1;
    }
  }
  const int count = static_cast<int>(primitives.size());
  if (HasMark(FEndMarkStyle, FEndMarkSize)) {
    if (FEndMarkStyle == kMarkArrow) {
      dc.FillPolygon(trans, TrianglePolygon(primitives, count - 3), colour, kBrushSolid, 0, fillPen,
                     mode);
      // The last segment stands just before the three arrow edges. With one segment and two arrows
      // count is 7, so this is primitives[3] again and the segment already trimmed at its start is
      // now trimmed at its end.
      primitives[count - 4].Seg = TrimLineEnds(primitives[count - 4].Seg, 0,
                                               2.0 * std::abs(static_cast<int>(FEndMarkSize)) / 3);
      last = count - 4;
    } else if (FEndMarkStyle == kMarkCircle) {
      dc.FillCircle(trans, primitives[count - 1].Center, primitives[count - 1].Radius, colour,
                    kBrushSolid, 0, fillPen, mode);
      last = count - 2;
    } else if (FEndMarkStyle == kMarkTick) {
      dc.DrawPolyline(trans, BuildMarkPath(primitives, count - 1, count - 1), pen, mode);
      last = count - 2;
    }
  }
  if (first <= last) dc.DrawPolyline(trans, BuildMarkPath(primitives, first, last), pen, mode);
}

std::uint8_t TVectorLineBase::SelectionPenStyle(const geom::THVNCoordTrans& trans) const {
  // Width -1 is dotted at any scale. Other negative widths skip the scale test too and keep the
  // item's own style.
  if (FLineWidth == -1) return kPenDot;
  if (FLineWidth >= 0 && trans.WorldToDevice(double(FLineWidth)) <= 1) return kPenDot;
  return FLineStyle;
}

void TVectorLineBase::Draw(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  // Only the styles are checked here. A style with size 0 still goes through DrawLines, where
  // HasMark leaves the mark out and just the segments are drawn.
  if (FStartMarkStyle != 0 || FEndMarkStyle != 0) {
    DrawLines(dc, trans, kDrawModeCopy, FLineStyle, Color());
  } else if (SegmentCount() > 0) {
    dc.DrawPolyline(trans, PlainRun(), {double(FLineWidth), FLineStyle, Color()}, kDrawModeCopy);
  }
}

void TVectorLineBase::DrawSelected(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  const std::uint8_t style = SelectionPenStyle(trans);
  if (FStartMarkStyle != 0 || FEndMarkStyle != 0) {
    DrawLines(dc, trans, kDrawModeCopy, style, kVDBlue);
  } else if (SegmentCount() > 0) {
    dc.DrawPolyline(trans, PlainRun(), {double(FLineWidth), style, kVDBlue}, kDrawModeCopy);
  }
}

// Uses the item's own line style with XOR drawing, so that repeating the identical call cancels
// the highlight.
void TVectorLineBase::DrawHighlight(IVectorDrawDevice& dc, const geom::THVNCoordTrans& trans) {
  if (FStartMarkStyle != 0 || FEndMarkStyle != 0) {
    DrawLines(dc, trans, kDrawModeXor, FLineStyle, kVDHighlight);
  } else if (SegmentCount() > 0) {
    dc.DrawPolyline(trans, PlainRun(), {double(FLineWidth), FLineStyle, kVDHighlight},
                    kDrawModeXor);
  }
}

geom::THVNBox2d TVectorLineBase::PrimitiveBox(const TVDPrimitive& primitive) const {
  // Zero and negative widths add no thickness to the box.
  const double w = FLineWidth > 0 ? FLineWidth : 0;
  if (primitive.IsCircle) {
    const double reach = primitive.Radius + w / 2;
    return {primitive.Center.X - reach, primitive.Center.Y - reach, primitive.Center.X + reach,
            primitive.Center.Y + reach};
  }
  // The box is taken from the band because its square ends do not grow lengthwise: a horizontal
  // segment 100 long and 10 wide gives 100 by 10, where growing the segment's box by 5 all round
  // would give 110 by 10.
  if (w > 0) return ThickOutline(primitive.Seg, w).Box();
  return primitive.Seg.Box();
}

void TVectorLineBase::CalcBox() {
  const std::vector<TVDPrimitive> primitives = BuildGeometry();
  if (primitives.empty()) {
    // An item without segments gets a zero box at the origin.
    FBox = {0, 0, 0, 0};
    return;
  }
  geom::THVNBox2d box;
  for (const TVDPrimitive& primitive : primitives) box.Add(PrimitiveBox(primitive));
  FBox = box;
}

bool TVectorLineBase::HitTestSegmentPoint(const TVDPrimitive& primitive, const THVNVector2d& p,
                                          double tolerance) const {
  const double w = std::max<double>(FLineWidth, 0);
  if (primitive.IsCircle) {
    const double d = p.DistanceTo(primitive.Center);
    // A circle is hit along its rim: radius 10, width 2 and tolerance 1 accept distances from 8 to
    // 12.
    return primitive.Radius - w / 2 - tolerance <= d && d <= primitive.Radius + w / 2 + tolerance;
  }
  return OnBand(primitive.Seg, p, w / 2 + tolerance);
}

bool TVectorLineBase::HitTestSegmentRect(const TVDPrimitive& primitive, const THVNVector2d& p1,
                                         const THVNVector2d& p2, double tolerance) const {
  // A rectangle shrunk to a point is treated as a click, and this is the one case here that uses
  // tolerance.
  if (p1.IsEqualTo(p2, kVDTolerance)) return HitTestSegmentPoint(primitive, p1, tolerance);
  const geom::THVNBox2d rect{std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), std::max(p1.X, p2.X),
                             std::max(p1.Y, p2.Y)};
  const geom::TPolyPosition position =
      geom::THVNPositionFunc2d::BoxBoxPosition(FBox, rect, kVDTolerance);
  // The order of the corners selects the mode. With p1 left of p2 the box of the whole item
  // decides, so the answer is the same for each primitive; otherwise it is enough that this
  // primitive meets the rectangle.
  if (p1.X < p2.X) return geom::IsWithin(position);
  if (position == geom::TPolyPosition::Apart) return false;
  // A width of at least 1 gives thin lines an area that can be intersected.
  const geom::THVNPolygon2d shape =
      primitive.IsCircle ? geom::THVNPolygon2d::FromCircle(primitive.Center, primitive.Radius)
                         : ThickOutline(primitive.Seg, std::max<double>(FLineWidth, 1));
  // A rectangle this thin has no usable area as a polygon, so its diagonal is tested as a line.
  if (std::fabs(p1.X - p2.X) <= 0.001 || std::fabs(p1.Y - p2.Y) <= 0.001) {
    return !geom::THVNIntersectFunc2d::Intersect(geom::THVNLine2d(p1, p2), shape).empty();
  }
  return !geom::THVNIntersectFunc2d::Intersect(shape, geom::THVNPolygon2d::FromBox(rect)).empty();
}

bool TVectorLineBase::HitTestPoint(const THVNVector2d& p, double tolerance) const {
  // The stored box spares building the geometry for distant points, so a stale FBox would lose
  // hits.
  if (!FBox.Contains(p, kVDTolerance)) return false;
  for (const TVDPrimitive& primitive : BuildGeometry()) {
    if (HitTestSegmentPoint(primitive, p, tolerance)) return true;
  }
  return false;
}

bool TVectorLineBase::HitTestRect(const THVNVector2d& p1, const THVNVector2d& p2,
                                  double tolerance) const {
  for (const TVDPrimitive& primitive : BuildGeometry()) {
    if (HitTestSegmentRect(primitive, p1, p2, tolerance)) return true;
  }
  return false;
}

void TVectorLineBase::GetPropText(int index, std::string& text) const {
  switch (index) {
    // Indices 4 to 9 must stay in step with SetPropText and with the bits of GetPropMask.
    case 4:
      text = std::to_string(FLineWidth);
      break;
    case 5:
      text = std::to_string(FLineStyle);
      break;
    case 6:
      text = std::to_string(FStartMarkStyle);
      break;
    case 7:
      text = std::to_string(FEndMarkStyle);
      break;
    case 8:
      text = std::to_string(FStartMarkSize);
      break;
    case 9:
      text = std::to_string(FEndMarkSize);
      break;
    default:
      TVectorDrawingItem::GetPropText(index, text);
  }
}

void TVectorLineBase::SetPropText(int index, const std::string& text) {
  // The range is checked first because shifting a 32-bit value by a negative count or by 32 or
  // more is undefined. Indices whose mask bit is clear, such as 2 and 3 with the mask 0x3F3, are
  // ignored.
  if (index < 0 || index > 31 || !(GetPropMask() & (1u << index))) return;
  switch (index) {
    case 4:
      SetLineWidth(static_cast<std::int16_t>(base::StrToInt(text)));
      break;
    case 5:
      // The cast narrows the parsed number, so 256 would be stored as style 0.
      SetLineStyle(static_cast<std::uint8_t>(base::StrToInt(text)));
      break;
    case 6:
      SetStartMarkStyle(static_cast<std::uint8_t>(base::StrToInt(text)));
      break;
    case 7:
      SetEndMarkStyle(static_cast<std::uint8_t>(base::StrToInt(text)));
      break;
    case 8:
      SetStartMarkSize(static_cast<std::int16_t>(base::StrToInt(text)));
      break;
    case 9:
      SetEndMarkSize(static_cast<std::int16_t>(base::StrToInt(text)));
      break;
    default:
      TVectorDrawingItem::SetPropText(index, text);
  }
}

void TVectorLineBase::Assign(const TVectorDrawingItem& source) {
  // A source of another kind skips this block and passes on only what the base class copies.
  if (auto* line = dynamic_cast<const TVectorLineBase*>(&source)) {
    FLineWidth = line->FLineWidth;
    FLineStyle = line->FLineStyle;
    FStartMarkSize = line->FStartMarkSize;
    FEndMarkSize = line->FEndMarkSize;
    FStartMarkStyle = line->FStartMarkStyle;
    FEndMarkStyle = line->FEndMarkStyle;
  }
  TVectorDrawingItem::Assign(source);
}

void TVectorLineBase::ApplyOldMarks(int markPos, std::int16_t markSize, std::uint8_t markStyle) {
  FStartMarkSize = markSize;
  FEndMarkSize = markSize;
  // The old numbering starts at 0 for the first mark, so 0 becomes kMarkArrow and 4 becomes
  // kMarkBar. Absence was expressed by markPos: 0 none, 1 start, 2 end, 3 both. Any other position
  // leaves the styles as they were, though both sizes are already set.
  const std::uint8_t style = static_cast<std::uint8_t>(markStyle + 1);
  switch (markPos) {
    case 0:
      FStartMarkStyle = 0;
      FEndMarkStyle = 0;
      break;
    case 1:
      FStartMarkStyle = style;
      FEndMarkStyle = 0;
      break;
    case 2:
      FStartMarkStyle = 0;
      FEndMarkStyle = style;
      break;
    case 3:
      FStartMarkStyle = style;
      FEndMarkStyle = style;
      break;
    default:
      break;
  }
}

// Generates setters that return early on an equal value, so that setting the same value again
// causes no recalculation or notification.
#define VDE_LINE_SETTER(Name, Type, Field, Recalc) \
  void TVectorLineBase::Set##Name(Type value) {    \
    if (Field == value) return;                    \
    Field = value;                                 \
    Changed(Recalc);                               \
  }
// Recalc is false for the line style alone, because a dash pattern does not alter the extent;
// width and marks do.
VDE_LINE_SETTER(EndMarkSize, std::int16_t, FEndMarkSize, true)
VDE_LINE_SETTER(EndMarkStyle, std::uint8_t, FEndMarkStyle, true)
VDE_LINE_SETTER(LineStyle, std::uint8_t, FLineStyle, false)
VDE_LINE_SETTER(LineWidth, std::int16_t, FLineWidth, true)
VDE_LINE_SETTER(StartMarkSize, std::int16_t, FStartMarkSize, true)
VDE_LINE_SETTER(StartMarkStyle, std::uint8_t, FStartMarkStyle, true)
#undef VDE_LINE_SETTER

// ---- Line ----

TVectorLine::TVectorLine(TVectorDrawing* drawing, std::int32_t id, TVDColor color,
                         std::int16_t lineWidth, std::uint8_t lineStyle, std::int16_t startMarkSize,
                         std::int16_t endMarkSize, std::uint8_t startMarkStyle,
                         std::uint8_t endMarkStyle, const THVNVector2d& start,
                         const THVNVector2d& end)
    : TVectorLineBase(drawing) {
  // CalcBox comes last because it reads the end points through Segment.
  Init(drawing, id, color, lineWidth, lineStyle, startMarkSize, endMarkSize, startMarkStyle,
       endMarkStyle);
  FStart = start;
  FEnd = end;
  CalcBox();
}

TSeg TVectorLine::Segment(int /*index*/) const {
  return TSeg::Line(FStart, FEnd);
}

geom::THVNLines2d TVectorLine::PlainRun() const {
  geom::THVNLines2d run;
  run.AddLinePoint(FStart);
  run.AddLinePoint(FEnd);
  return run;
}

geom::THVNVector2d TVectorLine::GetHandle(int index) const {
  if (index == 0) return FStart;
  if (index == 1) return FEnd;
  // Any other index gives the midpoint. Segment is virtual, so for an arc this point lies on the
  // curve.
  return Segment(0).MidPoint();
}

void TVectorLine::SetLine(const THVNVector2d& start, const THVNVector2d& end) {
  FStart = start;
  FEnd = end;
  Changed(true);
}

void TVectorLine::Assign(const TVectorDrawingItem& source) {
  if (auto* line = dynamic_cast<const TVectorLine*>(&source)) {
    FStart = line->FStart;
    FEnd = line->FEnd;
  }
  TVectorLineBase::Assign(source);
}

void TVectorLine::Accept(IVectorItemVisitor& visitor) {
  visitor.VisitLine(*this);
  // The visitor receives a modifiable item, so the box is refreshed afterwards whether or not it
  // changed anything.
  Changed(true);
}

std::unique_ptr<TVDICoordData> TVectorLine::GetCoordData() const {
  return std::make_unique<TVDILineCoordData>(ID(), FStart, FEnd);
}

void TVectorLine::SetCoordData(const TVDICoordData& data) {
  // Data of another type is ignored. Only the coordinates are stored; FBox is not recomputed here.
  if (auto* line = dynamic_cast<const TVDILineCoordData*>(&data)) {
    FStart = line->Start;
    FEnd = line->End;
  }
}

// ---- Arc ----

TVectorArc::TVectorArc(TVectorDrawing* drawing, std::int32_t id, TVDColor color,
                       std::int16_t lineWidth, std::uint8_t lineStyle, std::int16_t startMarkSize,
                       std::int16_t endMarkSize, std::uint8_t startMarkStyle,
                       std::uint8_t endMarkStyle, const THVNVector2d& start,
                       const THVNVector2d& end, double radius, std::uint8_t arcType)
    : TVectorLine(drawing) {
  // The plain TVectorLine constructor was used above, so the box is computed once, here, when the
  // virtual Segment already resolves to the arc's version and the radius is set.
  Init(drawing, id, color, lineWidth, lineStyle, startMarkSize, endMarkSize, startMarkStyle,
       endMarkStyle);
  FStart = start;
  FEnd = end;
  FRadius = radius;
  FArcType = arcType;
  CalcBox();
}

TSeg TVectorArc::Segment(int /*index*/) const {
  // Type 0 and types above 4 are treated as the straight line between the ends, which also keeps
  // the cast below within 1 to 4.
  if (FArcType == 0 || FArcType > 4) return TSeg::Line(FStart, FEnd);
  return TSeg::ArcOf(FStart, FEnd, FRadius, static_cast<geom::THVNArcType>(FArcType));
}

geom::THVNLines2d TVectorArc::PlainRun() const {
  geom::THVNLines2d run;
  // Kind and radius are read back from the segment, not from the fields, so the unmarked arc has
  // the same shape as the one in BuildGeometry.
  const TSeg seg = Segment(0);
  if (seg.Arc) {
    run.AddArcPoint(FStart, seg.Kind(), seg.R);
  } else {
    run.AddLinePoint(FStart);
  }
  run.AddLinePoint(FEnd);
  return run;
}

geom::THVNArc2d TVectorArc::GetArc() const {
  // A type above 4 is handed out as 0, matching the straight fallback in Segment; the radius is
  // passed on unchanged.
  return geom::THVNArc2d(FStart, FRadius,
                         static_cast<geom::THVNArcType>(FArcType <= 4 ? FArcType : 0), FEnd);
}

void TVectorArc::SetArc(const THVNVector2d& start, const THVNVector2d& end, double radius,
                        std::uint8_t arcType) {
  FStart = start;
  FEnd = end;
  // Type 0 is straight, so no radius is kept for it.
  FRadius = arcType == 0 ? 0 : radius;
  FArcType = arcType;
  Changed(true);
}

void TVectorArc::Assign(const TVectorDrawingItem& source) {
  // From a plain line only the end points are taken over, by the call below, and this arc keeps
  // its radius and type.
  if (auto* arc = dynamic_cast<const TVectorArc*>(&source)) {
    FRadius = arc->FRadius;
    FArcType = arc->FArcType;
  }
  TVectorLine::Assign(source);
}

void TVectorArc::Accept(IVectorItemVisitor& visitor) {
  visitor.VisitArc(*this);
  Changed(true);
}

std::unique_ptr<TVDICoordData> TVectorArc::GetCoordData() const {
  return std::make_unique<TVDIArcCoordData>(ID(), GetArc());
}

void TVectorArc::SetCoordData(const TVDICoordData& data) {
  if (auto* arc = dynamic_cast<const TVDIArcCoordData*>(&data)) {
    FStart = arc->Arc.StartPt();
    FEnd = arc->Arc.EndPt();
    FRadius = arc->Arc.Radius();
    FArcType = static_cast<std::uint8_t>(arc->Arc.Kind());
  }
}

// ---- Polyline ----

void TVectorPolyline::RebuildCache() const {
  // Empties each slot as well as resizing the cache. The max keeps an empty vertex list from
  // giving a size of -1.
  FSegments.assign(static_cast<std::size_t>(std::max(FVertices.Count() - 1, 0)), std::nullopt);
}

int TVectorPolyline::SegmentCount() const {
  return std::max(FVertices.Count() - 1, 0);
}

TSeg TVectorPolyline::Segment(int index) const {
  // This catches only a changed count. Code that replaces the vertices with the same number of
  // others must call RebuildCache itself, or old segments would be returned.
  if (FSegments.size() != static_cast<std::size_t>(SegmentCount())) RebuildCache();
  std::optional<TSeg>& cached = FSegments.at(index);
  if (!cached) {
    // A vertex describes the segment that leaves it, so the arc data of the last vertex is not
    // used.
    const geom::THVNVertex2d& v = FVertices.Vertices()[index];
    const THVNVector2d& next = FVertices.Vertices()[index + 1].Pt;
    cached = v.IsArc() ? TSeg::ArcOf(v.Pt, next, v.Radius, v.ArcType) : TSeg::Line(v.Pt, next);
  }
  return *cached;
}

int TVectorPolyline::GetHandleCount() const {
  int count = FVertices.Count();
  // Each arc segment adds a midpoint handle after the vertex handles. The last vertex is left out
  // because no segment starts there.
  for (int i = 0; i + 1 < FVertices.Count(); ++i) {
    if (FVertices.Vertices()[i].IsArc()) ++count;
  }
  return count;
}

geom::THVNVector2d TVectorPolyline::GetHandle(int index) const {
  const int n = FVertices.Count();
  if (index < n) return FVertices.Vertices()[index].Pt;
  // k counts down over the arc segments only. With 4 vertices and arcs at segments 0 and 2, index
  // 5 gives k = 1, passes segment 0 and returns the midpoint of segment 2.
  int k = index - n;
  for (int i = 0; i + 1 < n; ++i) {
    if (!FVertices.Vertices()[i].IsArc()) continue;
    if (k-- == 0) return Segment(i).MidPoint();
  }
  return {};
}

void TVectorPolyline::SetVertices(const geom::THVNLines2d& vertices) {
  FVertices = vertices;
  // The cache must be emptied before Changed, because recomputing the box reads the segments.
  RebuildCache();
  Changed(true);
}

void TVectorPolyline::Assign(const TVectorDrawingItem& source) {
  if (auto* polyline = dynamic_cast<const TVectorPolyline*>(&source)) {
    FVertices = polyline->FVertices;
    RebuildCache();
  }
  TVectorLineBase::Assign(source);
}

void TVectorPolyline::Accept(IVectorItemVisitor& visitor) {
  // No Changed call follows here; a visitor that replaces the points through SetVertices triggers
  // it there.
  visitor.VisitPolyline(*this);
}

std::unique_ptr<TVDICoordData> TVectorPolyline::GetCoordData() const {
  return std::make_unique<TVDIPolylineCoordData>(ID(), FVertices);
}

void TVectorPolyline::SetCoordData(const TVDICoordData& data) {
  if (auto* polyline = dynamic_cast<const TVDIPolylineCoordData*>(&data)) {
    FVertices = polyline->Vertices;
    // Needed even when the number of points is the same, since Segment compares only sizes.
    RebuildCache();
  }
}

}  // namespace vde
